// The chain tests' shared fixture: temporary folder, configuration, machine
// file and journal, libraries loaded from bin/, and scenarios in child processes.
#include "ChainMachine.h"

#include <fcntl.h>

#include <dlfcn.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vlm::support {
namespace {

// Builds a throwaway machine on disk and runs scenarios against it in forked children. A
// TempFolder holds the configuration, library links, machine file and journal; Prepare() writes
// the configuration and has to run before AddFibreChannelPlugin(), which rereads and extends it.
// Export() points a process at that folder through its environment, and RunScenario() calls it
// inside the child, so the test program's own environment stays as it was. A child's failures come
// back as an exit status, while the files it leaves can be read by the parent afterwards.
constexpr char kConfigName[] = "vlmimcfg.fil";
constexpr char kConfigSection[] = "[kInfoMgrObjectHostArray]\n";
constexpr char kSimulatorName[] = "libvlmsim.so";
constexpr mode_t kFolderMode = 0755;
// Differs from 1, the status a child of ExpectPassesInChild() gives for a failed scenario.
constexpr int kCannotLoad = 2;

// Owns the two ends of a pipe.
class Pipe {
public:
    bool Open() { return pipe(fds_) == 0; }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    int Read() const { return fds_[0]; }
    int Write() const { return fds_[1]; }
    void CloseRead() { Close(fds_[0]); }
    void CloseWrite() { Close(fds_[1]); }

private:
    // Resetting to -1 makes a second close do nothing, so RunInChild() can close an end early and
    // the destructor can still run over both.
    static void Close(int& fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
};

}  // namespace

// Without the variable, a program at /x/tests/demo gives /x/bin: one parent step drops the file
// name, the next drops its folder.
std::string BinDir() {
    if (const char* dir = std::getenv("VLM_BIN_DIR")) return dir;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void ReadExportedNames(const std::string& library, std::set<std::string>* names) {
    const std::string command = "nm -D --defined-only " + library;
    FILE* nm = popen(command.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, nm) != nullptr) {
        // The name is the last word of the line: "0000000000001139 T Foo" gives "Foo". The newline
        // has to go first or it would become part of the name.
        std::string s(line);
        s.erase(s.find_last_not_of('\n') + 1);
        names->insert(s.substr(s.rfind(' ') + 1));
    }
    // pclose returns the status of nm; without this check a failed listing would look like a
    // library that exports nothing.
    ASSERT_EQ(pclose(nm), 0);
}

// The handle is never closed: the library stays loaded until the child ends.
void* RequireFromBin(const char* name, int flags) {
    void* library = dlopen((BinDir() + "/" + name).c_str(), flags);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s from %s: %s\n", name, BinDir().c_str(), dlerror());
        std::fflush(stderr);
        // Ends the child without the exit handlers and static destructors it inherited from the
        // parent, which is why stderr is flushed by hand.
        _exit(kCannotLoad);
    }
    return library;
}

void PreloadFromBin(std::initializer_list<const char*> names, int flags) {
    for (const char* name : names) RequireFromBin(name, flags);
}

void PreloadChain() { PreloadFromBin({"libvlmimgr.so", "libNexa.so"}, RTLD_LAZY | RTLD_GLOBAL); }

// Stops at the first step that fails and does not undo earlier ones, so after a non-empty result
// the process may already be in its new namespaces.
std::string EnterPrivateTmp() {
    if (unshare(CLONE_NEWNS | CLONE_NEWIPC) != 0) return std::string("unshare: ") + std::strerror(errno);
    // Mounts made here must not reach the machine's own namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("making / private: ") + std::strerror(errno);
    // A build tree that lies under /tmp (a checkout there) stays reachable: its top folder is bound
    // back into the fresh tmpfs through a descriptor of the old /tmp.
    std::string keep;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    // For /tmp/build/tests/demo the next slash is at index 10, so 5 characters from index 5 are
    // kept: "build".
    if (exe.rfind("/tmp/", 0) == 0) keep = exe.substr(5, exe.find('/', 5) - 5);
    // Must be opened before the mount: afterwards the path /tmp leads to the tmpfs, and only this
    // descriptor still reaches the old folder.
    const int oldTmp = open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) {
        if (oldTmp >= 0) close(oldTmp);
        return std::string("tmpfs over /tmp: ") + std::strerror(errno);
    }
    std::string failure;
    if (!keep.empty() && oldTmp >= 0) {
        const std::string source = "/proc/self/fd/" + std::to_string(oldTmp) + "/" + keep;
        const std::string target = "/tmp/" + keep;
        if (mkdir(target.c_str(), 0755) != 0 ||
            mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            failure = std::string("binding the build tree back: ") + std::strerror(errno);
    }
    if (oldTmp >= 0) close(oldTmp);
    return failure;
}

// When the pipe, the fork or the wait fails, the outcome is returned with ran still false, so
// callers check that before the other fields.
ChildOutcome RunInChild(const std::function<int()>& body, ChildOutput output) {
    ChildOutcome outcome;
    Pipe out;
    const bool captured = output == ChildOutput::kCaptured;
    if (captured && !out.Open()) return outcome;
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) return outcome;
    if (pid == 0) {
        if (captured) {
            dup2(out.Write(), STDOUT_FILENO);
            out.CloseRead();
            out.CloseWrite();
        }
        const int code = body();
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit does not unwind the stack or run static destructors, so the child leaves the
        // parent's TempFolder on disk.
        _exit(code);
    }
    if (captured) {
        // The parent's own write end has to be closed or read would never report the end. Reading
        // comes before waitpid, since a child blocked on a full pipe would not exit.
        out.CloseWrite();
        char buffer[4096];
        for (ssize_t n; (n = read(out.Read(), buffer, sizeof buffer)) > 0;) outcome.output.append(buffer, size_t(n));
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return outcome;
    outcome.ran = true;
    if (WIFEXITED(status)) {
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
        outcome.exitCode = 128 + outcome.signal;
    }
    return outcome;
}

// GoogleTest records failures in process memory, so the child's have to be turned into a status.
// The child also inherits a copy of the results so far: a failure recorded by the test before the
// fork makes the scenario count as failed.
void ExpectPassesInChild(const std::function<void()>& scenario) {
    const ChildOutcome outcome = RunInChild([&scenario] {
        scenario();
        return testing::Test::HasFailure() ? 1 : 0;
    });
    ASSERT_TRUE(outcome.ran) << "the scenario's process could not be started or waited for";
    ASSERT_EQ(outcome.signal, 0) << "the scenario's process ended by signal " << outcome.signal;
    EXPECT_EQ(outcome.exitCode, 0) << "the scenario failed in its process (see above)";
}

TempFolder::TempFolder(const std::string& prefix) {
    // mkdtemp fills in the name inside this string. On failure path_ stays empty, which makes
    // Made() false and leaves the destructor nothing to remove.
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make " << pattern;
        return;
    }
    path_ = pattern;
    // Readable by others, as a configuration folder of root's would be.
    EXPECT_EQ(chmod(path_.c_str(), kFolderMode), 0) << path_;
}

TempFolder::~TempFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
}

void TempFolder::WriteConfig(const std::string& text, mode_t mode) const {
    ASSERT_TRUE(Made());
    const std::string file = In(kConfigName);
    // The unnamed stream is closed at the end of this statement, so the text is on file before the
    // mode changes. An explicit chmod gives the exact mode whatever the umask.
    std::ofstream(file) << text;
    ASSERT_EQ(chmod(file.c_str(), mode), 0) << file;
}

void TempFolder::LinkFromBin(std::initializer_list<const char*> names) const {
    ASSERT_TRUE(Made());
    for (const char* name : names) {
        std::error_code error;
        // Fails when the name already exists, so a folder takes each link once; a second Prepare()
        // with kInFolder on the same machine would therefore fail.
        std::filesystem::create_symlink(BinDir() + "/" + name, In(name), error);
        ASSERT_FALSE(error) << "cannot link " << name << ": " << error.message();
    }
}

void ChainMachine::Prepare(Plugin plugin) const {
    ASSERT_TRUE(folder_.Made());
    std::string config = kConfigSection;
    if (plugin == Plugin::kBareName) {
        for (const std::string& name : plugins_) config += name + "\n";
        ASSERT_NO_FATAL_FAILURE(folder_.WriteConfig(config));
        return;
    }
    // A plug-in name without a folder is looked for along the loader's search
    // path, which a running process cannot change: the file names the plug-in
    // by a short path in this folder, beside the simulator, as in bin/.
    ASSERT_NO_FATAL_FAILURE(folder_.LinkFromBin({kSimulatorName}));
    for (const std::string& name : plugins_) {
        ASSERT_NO_FATAL_FAILURE(folder_.LinkFromBin({name.c_str()}));
        config += folder_.In(name) + "\n";
    }
    ASSERT_NO_FATAL_FAILURE(folder_.WriteConfig(config));
}

// Needs the configuration from Prepare(). The Fibre Channel section is added at the end of the
// file, so a later plug-in's line appended there still falls inside it.
void ChainMachine::AddFibreChannelPlugin(const char* plugin) const {
    ASSERT_NO_FATAL_FAILURE(folder_.LinkFromBin({plugin}));
    // The manager reads one section per class: a second plug-in joins the first's.
    constexpr char kFibreSection[] = "[kInfoMgrObjectFibreChannel]\n";
    const std::string config = ReadFile(folder_.In(kConfigName));
    const bool listed = config.find(kFibreSection) != std::string::npos;
    ASSERT_NO_FATAL_FAILURE(folder_.WriteConfig(config + (listed ? "" : kFibreSection) + folder_.In(plugin) + "\n"));
}

void ChainMachine::Export() const {
    // The last argument replaces a value inherited from the caller's environment.
    setenv("IM_CFGFILE_PATH", Folder().c_str(), 1);
    setenv("VLM_SIM_MACHINE", MachinePath().c_str(), 1);
    setenv("VLM_SIM_JOURNAL", JournalPath().c_str(), 1);
}

void ChainMachine::WriteMachine(const std::string& text) const { std::ofstream(MachinePath()) << text; }

std::string ChainMachine::Machine() const { return ReadFile(MachinePath()); }

std::string ChainMachine::Journal() const { return ReadFile(JournalPath()); }

std::vector<std::string> ChainMachine::JournalLines() const {
    std::vector<std::string> lines;
    std::istringstream in(Journal());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> ChainMachine::JournalLinesWith(const std::vector<std::string>& parts) const {
    std::vector<std::string> out;
    for (const std::string& line : JournalLines()) {
        // Starts true, so an empty list of parts selects every line; otherwise the parts may stand
        // in any order within the line.
        bool all = true;
        for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
        if (all) out.push_back(line);
    }
    return out;
}

void ChainMachine::ClearJournal() const { std::ofstream(JournalPath(), std::ios::trunc); }

void ChainMachineTest::SetUp() { ASSERT_NO_FATAL_FAILURE(Prepare(plugin_)); }

void ChainMachineTest::RunScenario(const std::function<void()>& scenario) const {
    // Export() runs in the child and ahead of the scenario, so the variables are in place before
    // the scenario loads a library.
    ExpectPassesInChild([this, &scenario] {
        Export();
        scenario();
    });
}

}  // namespace vlm::support
