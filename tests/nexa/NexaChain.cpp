// The chain harness of the libNexa tests.
#include "NexaChain.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr char kPluginName[] = "libvlmcissimgr.so";
constexpr char kSimulatorName[] = "libvlmsim.so";
constexpr std::uint32_t kArrayControllerClass = 0x010400;

std::string BinDir() {
  if (const char* dir = std::getenv("VLM_BIN_DIR")) return dir;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

}  // namespace

void NexaChainTest::SetUp() {
  char pattern[] = "/tmp/nexa-chain-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  // The plug-in is named by path, beside the simulator as in bin/.
  for (const char* name : {kPluginName, kSimulatorName}) {
    std::filesystem::create_symlink(BinDir() + "/" + name, dir_ + "/" + name);
  }
  std::ofstream(dir_ + "/vlmimcfg.fil") << "[kInfoMgrObjectHostArray]\n" << dir_ << "/" << kPluginName << "\n";
  machine_ = dir_ + "/machine.txt";
  journal_ = dir_ + "/journal.txt";
}

void NexaChainTest::TearDown() {
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

void NexaChainTest::WriteMachine(const std::string& text) { std::ofstream(machine_) << text; }

void NexaChainTest::InChild(const std::function<void(NexaLibrary&)>& scenario) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("IM_CFGFILE_PATH", dir_.c_str(), 1);
    setenv("VLM_SIM_MACHINE", machine_.c_str(), 1);
    setenv("VLM_SIM_JOURNAL", journal_.c_str(), 1);
    // Under the sanitizers libNexa's own open by bare name goes through the sanitizer's
    // interceptor, which does not search libNexa's run path: the manager of bin/ is
    // loaded first, so that the open finds it loaded.
    if (dlopen((BinDir() + "/libvlmimgr.so").c_str(), RTLD_NOW) == nullptr) {
      std::fprintf(stderr, "cannot load libvlmimgr.so from %s: %s\n", BinDir().c_str(), dlerror());
      _exit(2);
    }
    NexaLibrary nexa;
    void* library = dlopen((BinDir() + "/libNexa.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    auto load = library == nullptr ? nullptr : reinterpret_cast<PFN_LoadCallTable>(dlsym(library, "LoadCallTable"));
    if (load == nullptr || load(kNexaTableVersion512, nexa.table) != 1) {
      std::fprintf(stderr, "cannot load libNexa.so from %s: %s\n", BinDir().c_str(), dlerror());
      _exit(2);
    }
    HostContext host{};
    host.wSignature = kHostContextSignature;
    host.wVersion = kHostContextVersion;
    nexa.host = static_cast<NEXA_HANDLE>(CHAIN(RegisterHostContext)(&host));
    if (nexa.host == 0) {
      std::fprintf(stderr, "the host did not register\n");
      _exit(3);
    }
    scenario(nexa);
    CHAIN(UnRegisterHostContext)(nexa.host);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the scenario's process ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the scenario failed in its process (see above)";
}

std::vector<std::string> NexaChainTest::JournalLinesWith(const std::vector<std::string>& parts) const {
  std::vector<std::string> out;
  std::ifstream in(journal_);
  for (std::string line; std::getline(in, line);) {
    bool all = true;
    for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
    if (all) out.push_back(line);
  }
  return out;
}

NEXA_HANDLE RegisterPciController(NexaLibrary& nexa, std::uint8_t index) {
  ControllerContext c{};
  c.wSlot = kNexaUnknownSlot;
  c.lPortAddress = -1;
  c.dwActive = 1;
  if (CHAIN(FindPciIdX)(nexa.host, &c, index, kArrayControllerClass, 0xFFFFFFFF) != 1) return 0;
  if (c.hController != 0) return c.hController;
  CHAIN(SetupContext)(nexa.host, &c, 2);
  c.wSignature = kControllerContextSignature;
  c.wVersion = kControllerContextVersion;
  return CHAIN(RegisterCtlrContext)(&c);
}
