// The chain harness of the command layer: temporary folder, child processes
// and the registration of a controller through the call table.
#include "CommandChain.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr char kPluginName[] = "libvlmcissimgr.so";
constexpr char kSimulatorName[] = "libvlmsim.so";
constexpr const char* kPreloaded[] = {"libvlmimgr.so", "libNexa.so"};
constexpr uint32_t kArrayControllerClass = 0x010400;
constexpr uint32_t kAnySubsystem = 0xFFFFFFFF;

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

}  // namespace

void CommandChainTest::SetUp() {
    char pattern[] = "/tmp/commands-chain-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    // The plug-in is named by its path in this folder, beside the simulator it loads.
    for (const char* name : {kPluginName, kSimulatorName})
        std::filesystem::create_symlink(BinDir() + "/" + name, dir_ + "/" + name);
    const std::string config = dir_ + "/vlmimcfg.fil";
    std::ofstream(config) << "[kInfoMgrObjectHostArray]\n" << dir_ << "/" << kPluginName << "\n";
    ASSERT_EQ(chmod(config.c_str(), 0644), 0);
    machine_ = dir_ + "/machine.txt";
    journal_ = dir_ + "/journal.txt";
}

void CommandChainTest::TearDown() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

void CommandChainTest::InChild(const std::function<void()>& scenario) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("IM_CFGFILE_PATH", dir_.c_str(), 1);
        setenv("VLM_SIM_MACHINE", machine_.c_str(), 1);
        setenv("VLM_SIM_JOURNAL", journal_.c_str(), 1);
        // Under the sanitizers dlopen runs from the sanitizer's own library,
        // so a bare name is not looked for along this program's run path:
        // load the chain from bin/ first, and the bare names find it loaded.
        for (const char* name : kPreloaded) {
            if (dlopen((BinDir() + "/" + name).c_str(), RTLD_LAZY | RTLD_GLOBAL) == nullptr) {
                std::fprintf(stderr, "cannot load %s from %s: %s\n", name, BinDir().c_str(), dlerror());
                _exit(2);
            }
        }
        scenario();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the scenario's process ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the scenario failed in its process (see above)";
}

std::string CommandChainTest::Machine() const { return ReadFile(machine_); }

void CommandChainTest::WriteMachine(const std::string& text) const { std::ofstream(machine_) << text; }

std::string CommandChainTest::Journal() const { return ReadFile(journal_); }

NEXA_HANDLE CommandChainTest::OpenController(QBusInterface& bus, int index) {
    const NexaSlotFunction* table = bus.GetCallTable();
    if (table == nullptr) return 0;
    ControllerContext context;
    std::memset(&context, 0, sizeof context);
    context.wSlot = kNexaUnknownSlot;
    context.lPortAddress = -1;
    context.dwActive = 1;
    context.pCallTable = table;
    reinterpret_cast<PFN_SetupContext>(table[kSlotSetupContext])(bus.GetHostHandle(), &context, 0);
    auto find = reinterpret_cast<PFN_FindPciIdX>(table[kSlotFindPciIdX]);
    if (find(bus.GetHostHandle(), &context, static_cast<uint8_t>(index), kArrayControllerClass, kAnySubsystem) != 1)
        return 0;
    return reinterpret_cast<PFN_RegisterCtlrContext>(table[kSlotRegisterCtlrContext])(&context);
}
