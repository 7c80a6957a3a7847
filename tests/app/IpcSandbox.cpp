// Private IPC and network namespaces, key files and clean-up for the daemon tests.
#include "IpcSandbox.h"

#include <dirent.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

// Moves the test process into its own IPC and network namespaces, makes the temporary folders with
// the four key files, and finds and kills what a test leaves running. Processes belong to the
// sandbox when their /proc namespace link equals the one the constructor recorded, so both the
// clean-up and the waits rest on Processes().
const char* const kKeyFileNames[4] = {"VLMSBX_MUTEX", "VLMSBX_STOP_TRIGGER", "VLMSBX_FRONT_PROCESS_STOP_TRIGGER",
                                      "VLMSBX_STOP_PROCESS_RUNNING"};

namespace {

std::string IpcNamespaceOf(const std::string& pid) {
    char link[128];
    const std::string path = "/proc/" + pid + "/ns/ipc";
    const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    // readlink() adds no terminator, so the length bounds the string. An empty result stands for a
    // process that has gone or cannot be read.
    return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
}

// The loopback interface of a new network namespace starts down.
bool BringUpLoopback() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // Reads the flags first, so that setting IFF_UP keeps the others.
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP;
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    close(fd);
    return up;
}

// A folder that another user may search, as the non-root cases need.
std::string MakeTempDir(const char* pattern) {
    std::string path = std::string("/tmp/") + pattern;
    // mkdtemp() writes the final name over the XXXXXX in place and makes the folder with mode
    // 0700, hence the chmod below.
    if (mkdtemp(path.data()) == nullptr) {
        return {};
    }
    chmod(path.c_str(), 0755);
    return path;
}

}  // namespace

IpcSandbox::IpcSandbox() {
    // Its own network too: the daemon's fixed ports must not meet another
    // test's server.
    if (unshare(CLONE_NEWIPC | CLONE_NEWNET) != 0) {
        error_ = std::string("unshare failed (the tests run as root): ") + std::strerror(errno);
        return;
    }
    if (!BringUpLoopback()) {
        error_ = std::string("cannot bring up the loopback interface: ") + std::strerror(errno);
        return;
    }
    // Recorded only after the move. If unshare failed it stays empty, and the destructor then
    // finds no processes to kill in the caller's original namespace.
    namespaceLink_ = IpcNamespaceOf("self");
    lockDir_ = MakeTempDir("vlmsbxqn-locks-XXXXXX");
    installDir_ = MakeTempDir("vlmsbxqn-inst-XXXXXX");
    if (lockDir_.empty() || installDir_.empty()) {
        error_ = "cannot make the temporary folders";
        return;
    }
    for (const char* name : kKeyFileNames) {
        std::ofstream(lockDir_ + "/" + name).put('\n');
    }
}

IpcSandbox::~IpcSandbox() {
    // Comes before the files and folders are removed, so that running processes do not lose them
    // or make new ones. rmdir() takes only empty folders, so the key files go first.
    KillProcesses();
    if (!lockDir_.empty()) {
        RemoveKeyFiles();
        rmdir(lockDir_.c_str());
    }
    if (!installDir_.empty()) {
        rmdir(installDir_.c_str());
    }
}

std::vector<std::string> IpcSandbox::Environment() const {
    return {"SBXQN_LOCK_FILES_DIR=" + lockDir_ + "/", "SBXQN_BIN_INSTALLATION_DIR=" + installDir_ + "/"};
}

void IpcSandbox::RemoveKeyFiles() {
    for (const char* name : kKeyFileNames) {
        RemoveKeyFile(name);
    }
}

void IpcSandbox::RemoveKeyFile(const char* name) { unlink((lockDir_ + "/" + name).c_str()); }

std::vector<pid_t> IpcSandbox::Processes() const {
    std::vector<pid_t> pids;
    // An empty link would equal that of any process whose link cannot be read.
    if (namespaceLink_.empty()) {
        return pids;
    }
    const pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return pids;
    }
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        // Picks the process folders: "1234" is used up to its end, "sys" is not.
        const long pid = std::strtol(entry->d_name, &end, 10);
        // An ended process has left its namespaces, so it is not listed.
        if (*end == '\0' && pid > 0 && pid != self && IpcNamespaceOf(entry->d_name) == namespaceLink_) {
            pids.push_back(static_cast<pid_t>(pid));
        }
    }
    closedir(proc);
    return pids;
}

bool IpcSandbox::WaitUntilEmpty(int milliseconds) const {
    for (int waited = 0; waited < milliseconds; waited += 10) {
        if (Processes().empty()) {
            return true;
        }
        usleep(10 * 1000);
    }
    // One last look after the final sleep; with 0 milliseconds it is the only one.
    return Processes().empty();
}

void IpcSandbox::KillProcesses() const {
    for (pid_t pid : Processes()) {
        kill(pid, SIGKILL);
    }
    // Signals act with a delay, so this waits until the processes are really gone.
    WaitUntilEmpty(5000);
}

int IpcSandbox::SemaphoreSetCount() const {
    std::ifstream table("/proc/sysvipc/sem");
    std::string line;
    // A heading and two sets are three lines and give 2; an unreadable table gives -1.
    int count = -1;  // the heading line
    while (std::getline(table, line)) {
        ++count;
    }
    return count;
}
