// Child processes of the tests: fork, exec with a merged environment, pipes
// for the two output streams and a bounded wait.
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// Runs a program with both output streams on pipes and gathers its output and status within a time
// limit. The constructor forks and keeps the read ends; Wait drains them, then reaps the child
// through Reap. The flag reaped_ guards the process id: once it is set, the id is neither waited
// for nor signalled again, as the system may have reused it.
extern char** environ;

namespace {

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& o : overrides) {
            // Compares with the '=' included, so an override of PATHS does not replace PATH.
            replaced = replaced || o.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!replaced) {
            merged.push_back(text);
        }
    }
    merged.insert(merged.end(), overrides.begin(), overrides.end());
    return merged;
}

std::vector<char*> CStrings(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts) {
        // The pointers lead into the caller's strings, which must stay alive and unchanged until
        // the exec.
        pointers.push_back(t.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    std::vector<std::string> args = argv;
    std::vector<std::string> env = MergedEnvironment(environment);
    std::vector<char*> argPointers = CStrings(args);
    std::vector<char*> envPointers = CStrings(env);
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        // dup2 clears close-on-exec on the copy, so streams 1 and 2 survive the exec while the
        // pipe's own numbers close.
        dup2(out[1], 1);
        dup2(err[1], 2);
        execvpe(argPointers[0], argPointers.data(), envPointers.data());
        // Reached only when the exec failed; 127 is also what a shell gives for a command it
        // cannot find.
        _exit(127);
    }
    // While the parent holds a write end, read() would never report the end of the stream.
    close(out[1]);
    close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
    if (pid_ < 0) {
        // There is no child, and kill() with -1 would address every process the caller may signal.
        reaped_ = true;
    }
}

ChildProcess::~ChildProcess() {
    if (!reaped_) {
        kill(pid_, SIGKILL);
        Reap(0);
    }
    if (outFd_ >= 0) {
        close(outFd_);
    }
    if (errFd_ >= 0) {
        close(errFd_);
    }
}

void ChildProcess::Reap(int options) {
    if (reaped_) {
        return;
    }
    int status = 0;
    pid_t rc;
    do {
        rc = waitpid(pid_, &status, options);
    } while (rc < 0 && errno == EINTR);
    // With WNOHANG a result of 0 means still running and leaves the state as it is.
    if (rc == pid_ || rc < 0) {
        reaped_ = true;
        waitStatus_ = status;
    }
}

bool ChildProcess::Running() {
    Reap(WNOHANG);
    return !reaped_;
}

ChildResult ChildProcess::Wait(std::chrono::milliseconds timeout) {
    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Both streams are drained side by side; reading one to its end first could block a child
    // whose other pipe is full.
    int* fds[2] = {&outFd_, &errFd_};
    std::string* sinks[2] = {&result.out, &result.err};
    while (outFd_ >= 0 || errFd_ >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd polls[2];
        for (int i = 0; i < 2; ++i) {
            // poll() skips a negative number and leaves its revents at 0, so a closed stream needs
            // no special case.
            polls[i] = {*fds[i], POLLIN, 0};
        }
        if (poll(polls, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (*fds[i] < 0 || polls[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(*fds[i], buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(*fds[i]);
                *fds[i] = -1;
            }
        }
    }
    // The streams may close before the process ends.
    while (!result.timedOut && Running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            break;
        }
        usleep(1000);
    }
    if (result.timedOut && !reaped_) {
        // A child that has ended but is not yet reaped ignores the signal, and Reap still gets its
        // own exit status.
        kill(pid_, SIGKILL);
        Reap(0);
    }
    if (WIFEXITED(waitStatus_)) {
        result.status = WEXITSTATUS(waitStatus_);
    } else if (WIFSIGNALED(waitStatus_)) {
        // A child killed by SIGKILL, signal 9, gives 137.
        result.status = 128 + WTERMSIG(waitStatus_);
    }
    return result;
}

ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                     std::chrono::milliseconds timeout) {
    ChildProcess child(argv, environment);
    return child.Wait(timeout);
}
