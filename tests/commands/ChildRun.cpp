// Runs a program as a child with a chosen environment and collects its output.
#include "ChildRun.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

extern char** environ;

namespace {

// Owns the two ends of a pipe.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() {
        // Both ends are set to -1 on failure, which the destructor skips and RunChild tests for.
        if (pipe(fds) != 0) fds[0] = fds[1] = -1;
    }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    // Marking the end as closed keeps the destructor from closing the same number again, when it
    // might already belong to another file.
    void CloseWrite() {
        if (fds[1] >= 0) close(fds[1]);
        fds[1] = -1;
    }
};

bool IsUnset(const char* entry, const std::vector<std::string>& unset) {
    return std::any_of(unset.begin(), unset.end(), [entry](const std::string& name) {
        // The '=' test makes the whole name match: unsetting HOME drops HOME=/root but keeps
        // HOMEPAGE=x.
        return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
    });
}

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& set, const std::vector<std::string>& unset) {
    ChildResult result;
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        if (!IsUnset(*e, unset)) envStrings.emplace_back(*e);
    // These are appended, not merged. To replace an inherited variable, name it in `unset` too, or
    // the child receives both entries.
    envStrings.insert(envStrings.end(), set.begin(), set.end());
    std::vector<char*> env;
    // Pointers are taken only once the list is complete, because a later insertion could move the
    // strings.
    for (auto& s : envStrings) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    Pipe out;
    if (out.fds[0] < 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out.fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, out.fds[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before the read loop, which otherwise would never
    // see end of file.
    out.CloseWrite();
    if (spawned != 0) return result;
    char chunk[4096];
    ssize_t n;
    while ((n = read(out.fds[0], chunk, sizeof chunk)) > 0) result.output.append(chunk, size_t(n));
    int status = 0;
    // Waiting comes after the output is drained, since a child blocked on a full pipe would never
    // exit. A child ended by a signal keeps the status -1.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    return result;
}
