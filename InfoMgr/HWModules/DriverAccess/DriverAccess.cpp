// Routes the driver calls to the operating system or, when VLM_SIM_MACHINE is
// set, to the simulator library loaded at run time.
#include "DriverAccess.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RealPci.h"

namespace vlm::drv {
namespace {

// The simulator library and its entry points; loaded once per process when
// the machine variable is set, kept until the process ends.
class SimulatorBinding {
 public:
  static SimulatorBinding& ProcessWide() {
    static SimulatorBinding binding;
    return binding;
  }

  bool Active() const { return active_; }
  // False when the variable is set but the library could not be bound.
  bool Bound() const { return open_ != nullptr; }

  decltype(&VlmSimOpen) open_ = nullptr;
  decltype(&VlmSimClose) close_ = nullptr;
  decltype(&VlmSimIoctl) ioctl_ = nullptr;
  decltype(&VlmSimPciRoutes) routes_ = nullptr;
  decltype(&VlmSimPciConfig) config_ = nullptr;

 private:
  SimulatorBinding() {
    const char* machine = std::getenv(VLMSIM_MACHINE_ENV);
    active_ = machine != nullptr && machine[0] != '\0';
    if (!active_) return;
    handle_ = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) handle_ = dlopen(VLMSIM_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      std::fprintf(stderr, "%s: %s\n", VLMSIM_LIBRARY_NAME, dlerror());
      return;
    }
    auto o = reinterpret_cast<decltype(open_)>(dlsym(handle_, "VlmSimOpen"));
    auto c = reinterpret_cast<decltype(close_)>(dlsym(handle_, "VlmSimClose"));
    auto i = reinterpret_cast<decltype(ioctl_)>(dlsym(handle_, "VlmSimIoctl"));
    auto r = reinterpret_cast<decltype(routes_)>(dlsym(handle_, "VlmSimPciRoutes"));
    auto h = reinterpret_cast<decltype(config_)>(dlsym(handle_, "VlmSimPciConfig"));
    if (o == nullptr || c == nullptr || i == nullptr || r == nullptr || h == nullptr) {
      std::fprintf(stderr, "%s: missing entry points\n", VLMSIM_LIBRARY_NAME);
      return;
    }
    open_ = o;
    close_ = c;
    ioctl_ = i;
    routes_ = r;
    config_ = h;
  }
  // The library stays loaded: descriptors it handed out may outlive any owner.
  ~SimulatorBinding() = default;

  // The simulator sits beside the deliverable that holds this code.
  static std::string LibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&SimulatorBinding::ProcessWide), &info) == 0 ||
        info.dli_fname == nullptr)
      return VLMSIM_LIBRARY_NAME;
    std::string self = info.dli_fname;
    const auto slash = self.rfind('/');
    if (slash == std::string::npos) return VLMSIM_LIBRARY_NAME;
    return self.substr(0, slash + 1) + VLMSIM_LIBRARY_NAME;
  }

  bool active_ = false;
  void* handle_ = nullptr;
};

SimulatorBinding* Simulator() {
  SimulatorBinding& sim = SimulatorBinding::ProcessWide();
  return sim.Active() ? &sim : nullptr;
}

}  // namespace

bool IsSimulated() { return Simulator() != nullptr; }

int Open(const char* path, int flags) {
  if (path == nullptr) {
    errno = EFAULT;
    return -1;
  }
  if (SimulatorBinding* sim = Simulator()) {
    if (!sim->Bound()) {
      errno = ENODEV;
      return -1;
    }
    return sim->open_(path, flags);
  }
  return ::open(path, flags | O_CLOEXEC);
}

int Close(int fd) {
  if (SimulatorBinding* sim = Simulator()) {
    if (!sim->Bound()) {
      errno = EBADF;
      return -1;
    }
    return sim->close_(fd);
  }
  return ::close(fd);
}

int Ioctl(int fd, unsigned long request, void* arg) {
  if (SimulatorBinding* sim = Simulator()) {
    if (!sim->Bound()) {
      errno = EBADF;
      return -1;
    }
    return sim->ioctl_(fd, request, arg);
  }
  return ::ioctl(fd, request, arg);
}

PciStatus ReadPciRoutes(std::vector<PciRoute>& routes) {
  routes.clear();
  if (SimulatorBinding* sim = Simulator()) {
    if (!sim->Bound()) return PciStatus::kNoAccess;
    const int count = sim->routes_(nullptr, 0);
    if (count < 0) return PciStatus::kNoTable;
    routes.resize(size_t(count));
    const int again = sim->routes_(routes.data(), count);
    routes.resize(size_t(std::max(0, std::min(again, count))));
    return PciStatus::kOk;
  }
  return ReadRealPciRoutes(routes);
}

bool ReadPciConfig(int bus, int devfn, PciConfigHeader& header) {
  std::memset(header.bytes, 0xFF, sizeof header.bytes);
  if (SimulatorBinding* sim = Simulator()) {
    if (!sim->Bound()) return false;
    return sim->config_(bus, devfn, header.bytes) == 0 && header.VendorId() != 0xFFFF;
  }
  return ReadRealPciConfig(bus, devfn, header);
}

}  // namespace vlm::drv
