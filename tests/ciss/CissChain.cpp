// The chain harness: temporary folder, child processes and request helpers.
#include "CissChain.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vlm::ciss::chain {
namespace {

constexpr char kPluginName[] = "libvlmcissimgr.so";
constexpr char kSimulatorName[] = "libvlmsim.so";

template <typename F>
bool Bind(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(library, name));
  return f != nullptr;
}

}  // namespace

std::string BinDir() {
  if (const char* dir = std::getenv("VLM_BIN_DIR")) return dir;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

INFOMGR_HANDLE InfoMgrApi::OpenHostArray() const {
  INFOMGR_HANDLE h = nullptr;
  if (OpenObject(nullptr, kInfoMgrObjectHostArray, &h, nullptr, nullptr) != INFOMGR_STATUS_SUCCESS) return nullptr;
  return h;
}

INFOMGR_HANDLE InfoMgrApi::Child(INFOMGR_HANDLE parent, INFOMGR_OBJECT_TYPE type, int index) const {
  INFOMGR_HANDLE h = nullptr;
  if (EnumObject(parent, type, index, &h, nullptr, nullptr) != INFOMGR_STATUS_SUCCESS) return nullptr;
  return h;
}

std::vector<INFOMGR_HANDLE> InfoMgrApi::Children(INFOMGR_HANDLE parent, INFOMGR_OBJECT_TYPE type) const {
  std::vector<INFOMGR_HANDLE> out;
  for (int i = 0; INFOMGR_HANDLE h = Child(parent, type, i); ++i) out.push_back(h);
  return out;
}

BmicResult SendBmic(const InfoMgrApi& api, INFOMGR_HANDLE h, uint8_t command, uint8_t unit, uint32_t details,
                    size_t size, IM_DWORD direction, IM_DWORD senseRoom) {
  BmicResult r;
  r.data.assign(size, 0);
  r.sense.assign(64, 0xEE);
  r.request.bCommand = command;
  r.request.bLUN = unit;
  r.request.dwDetails = details;
  r.request.pIOBuffer = r.data.empty() ? nullptr : r.data.data();
  r.request.dwIOBufferSize = IM_DWORD(size);
  r.request.pBMICResult = r.sense.data();
  r.request.dwBMICResultSize = senseRoom;
  IM_DWORD length = sizeof r.request;
  r.status = api.ControlObject(h, kInfoMgrControlBmic, direction, &r.request, &length, nullptr, 0);
  return r;
}

ScsiResult SendScsi(const InfoMgrApi& api, INFOMGR_HANDLE h, std::vector<uint8_t> cdb, size_t size,
                    IM_DWORD direction, IM_DWORD senseRoom) {
  ScsiResult r;
  r.data.assign(size, 0);
  r.sense.assign(64, 0xEE);
  r.request.pCDB = cdb.data();
  r.request.bCDBSize = IM_BYTE(cdb.size());
  r.request.pIOBuffer = r.data.empty() ? nullptr : r.data.data();
  r.request.dwIOBufferSize = IM_DWORD(size);
  r.request.pSCSIResult = r.sense.data();
  r.request.dwSCSIResultSize = senseRoom;
  IM_DWORD length = sizeof r.request;
  r.status = api.ControlObject(h, kInfoMgrControlScsi, direction, &r.request, &length, nullptr, 0);
  return r;
}

void CissChainTest::SetUp() {
  char pattern[] = "/tmp/ciss-chain-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  // A plug-in name without a folder is looked for along the loader's search
  // path, which a running process cannot change: the configuration names the
  // plug-in by a short path in the test folder, beside the simulator, as in bin/.
  for (const char* name : {kPluginName, kSimulatorName})
    std::filesystem::create_symlink(BinDir() + "/" + name, dir_ + "/" + name);
  const std::string config = dir_ + "/vlmimcfg.fil";
  std::ofstream(config) << "[kInfoMgrObjectHostArray]\n" << dir_ << "/" << kPluginName << "\n";
  ASSERT_EQ(chmod(config.c_str(), 0644), 0);
  machine_ = dir_ + "/machine.txt";
  journal_ = dir_ + "/journal.txt";
}

void CissChainTest::TearDown() {
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

void CissChainTest::WriteMachine(const std::string& text) { std::ofstream(machine_) << text; }

void CissChainTest::InChild(const std::function<void(const InfoMgrApi&)>& scenario) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("IM_CFGFILE_PATH", dir_.c_str(), 1);
    setenv("VLM_SIM_MACHINE", machine_.c_str(), 1);
    setenv("VLM_SIM_JOURNAL", journal_.c_str(), 1);
    InfoMgrApi api;
    void* library = dlopen((BinDir() + "/libvlmimgr.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    bool bound = library != nullptr && Bind(library, "InfoMgrInitStatus", api.InitStatus) &&
                 Bind(library, "InfoMgrOpenObject", api.OpenObject) &&
                 Bind(library, "InfoMgrCloseObject", api.CloseObject) &&
                 Bind(library, "InfoMgrEnumObject", api.EnumObject) &&
                 Bind(library, "InfoMgrGetObjectInfo", api.GetObjectInfo) &&
                 Bind(library, "InfoMgrSetObjectInfo", api.SetObjectInfo) &&
                 Bind(library, "InfoMgrControlObject", api.ControlObject);
    if (!bound) {
      std::fprintf(stderr, "cannot load libvlmimgr.so from %s: %s\n", BinDir().c_str(), dlerror());
      std::fflush(stderr);
      _exit(2);
    }
    scenario(api);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the scenario's process ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the scenario failed in its process (see above)";
}

std::string CissChainTest::Journal() const {
  std::ifstream in(journal_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> CissChainTest::JournalLines() const {
  std::vector<std::string> lines;
  std::istringstream in(Journal());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> CissChainTest::JournalLinesWith(const std::vector<std::string>& parts) const {
  std::vector<std::string> out;
  for (const std::string& line : JournalLines()) {
    bool all = true;
    for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
    if (all) out.push_back(line);
  }
  return out;
}

void CissChainTest::ClearJournal() const { std::ofstream(journal_, std::ios::trunc); }

}  // namespace vlm::ciss::chain
