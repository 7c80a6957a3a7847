// The simulated machine under the real chain (libNexa, libvlmimgr, the CISS
// plug-in, the simulator) for the tests that span deliverables: a temporary
// configuration folder, the machine file and journal, and child processes.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace vlm::support {

// The folder of the deliverables: VLM_BIN_DIR under ctest, else bin/ beside tests/.
std::string BinDir();

// The whole text of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The names a shared library defines in its dynamic symbol table; a failure to
// list them fails the calling test (wrap the call in ASSERT_NO_FATAL_FAILURE).
void ReadExportedNames(const std::string& library, std::set<std::string>* names);

// Loads a library of bin/ by its full path for the rest of this process, or ends
// the process with status 2 after saying why: for scenarios in a child process.
// Under the sanitizers dlopen runs from the sanitizer's own library, so a bare
// name is not looked for along the opener's run path ($ORIGIN): loading the chain
// from bin/ first lets the chain's own opens by bare name find it loaded.
void* RequireFromBin(const char* name, int flags);
void PreloadFromBin(std::initializer_list<const char*> names, int flags);
// The command library and the manager it opens, for a caller that opens the
// command library by bare name as the command layer does.
void PreloadChain();

// Moves the calling process into mount and IPC namespaces of its own with an
// empty tmpfs over /tmp, for tests of what lives under fixed names there and
// under fixed semaphore keys; "" on success, else why not. Call it before
// anything is made in /tmp (from a static initializer of the test program).
std::string EnterPrivateTmp();

// How a child process ended.
struct ChildOutcome {
    bool ran = false;    // it was started and waited for
    int exitCode = -1;   // its exit status; 128 + the signal when a signal ended it
    int signal = 0;      // the signal that ended it; 0 when it exited
    std::string output;  // its standard output, when captured
};

enum class ChildOutput { kInherited, kCaptured };

// Runs body in a forked child that exits with what body returns.
ChildOutcome RunInChild(const std::function<int()>& body, ChildOutput output = ChildOutput::kInherited);

// Runs the scenario in a forked child, so that every scenario starts with fresh
// libraries; the scenario's failures in the child, and a child that fails to
// exit cleanly, fail the calling test.
void ExpectPassesInChild(const std::function<void()>& scenario);

// A temporary folder that root owns and others may read (mode 0755), removed
// with this object. A folder that cannot be made fails the calling test.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool Made() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    std::string In(const std::string& name) const { return path_ + "/" + name; }

    // Writes the information manager's vlmimcfg.fil; the manager accepts only a
    // file that group and others cannot write, as 0644.
    void WriteConfig(const std::string& text, mode_t mode = 0644) const;
    // Links these files of bin/ into the folder under their own names.
    void LinkFromBin(std::initializer_list<const char*> names) const;

private:
    std::string path_;
};

// A simulated machine in a temporary folder: the configuration file that names
// the plug-ins (the CISS plug-in unless told otherwise), the machine file the simulator reads and saves, and the
// journal of the driver calls it records.
class ChainMachine {
public:
    // How the configuration file names the plug-in.
    enum class Plugin {
        kInFolder,  // by its path in the folder, beside a link to the simulator, as in bin/
        kBareName,  // by bare name, for the manager to find beside itself
    };

    // The configuration names `plugins` (files of bin/) in the host-array class.
    explicit ChainMachine(const std::string& prefix, std::vector<std::string> plugins = {"libvlmcissimgr.so"})
        : folder_(prefix), plugins_(std::move(plugins)) {}

    // Writes the configuration; failures fail the calling test.
    void Prepare(Plugin plugin = Plugin::kInFolder) const;
    // Also names a Fibre Channel plug-in of bin/ (linked into the folder) in
    // the configuration that Prepare wrote; a second one joins the section.
    void AddFibreChannelPlugin(const char* plugin) const;
    // Points the chain at this machine (IM_CFGFILE_PATH, VLM_SIM_MACHINE,
    // VLM_SIM_JOURNAL): for the child process of a scenario.
    void Export() const;

    const std::string& Folder() const { return folder_.Path(); }
    std::string MachinePath() const { return folder_.In("machine.txt"); }
    std::string JournalPath() const { return folder_.In("journal.txt"); }

    // The machine file in the simulator's format. Until a scenario has run
    // there is none, and the simulator writes its default machine.
    void WriteMachine(const std::string& text) const;
    std::string Machine() const;

    // The journal the simulator wrote, and its lines.
    std::string Journal() const;
    std::vector<std::string> JournalLines() const;
    // Journal lines that hold every one of the parts.
    std::vector<std::string> JournalLinesWith(const std::vector<std::string>& parts) const;
    void ClearJournal() const;

private:
    TempFolder folder_;
    std::vector<std::string> plugins_;
};

// A test over a machine of its own in /tmp/<prefix>-XXXXXX; RunScenario() runs
// each scenario in a child process pointed at that machine.
class ChainMachineTest : public testing::Test, public ChainMachine {
protected:
    explicit ChainMachineTest(const std::string& prefix, Plugin plugin = Plugin::kInFolder,
                              std::vector<std::string> plugins = {"libvlmcissimgr.so"})
        : ChainMachine(prefix, std::move(plugins)), plugin_(plugin) {}
    void SetUp() override;

    void RunScenario(const std::function<void()>& scenario) const;

private:
    Plugin plugin_;
};

}  // namespace vlm::support
