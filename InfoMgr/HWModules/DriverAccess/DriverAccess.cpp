// Routes the driver calls to the operating system or, when VLM_SIM_MACHINE is
// set, to the simulator library loaded at run time.
#include "DriverAccess.h"

#include <dlfcn.h>
#include <link.h>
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
    // Built at the first call into the seam, which is also when the environment is read. Changing
    // the variable later in the process has no effect.
    static SimulatorBinding& ProcessWide() {
        static SimulatorBinding binding;
        return binding;
    }

    bool Active() const { return active_; }
    // False when the variable is set but the library could not be bound.
    bool Bound() const { return open_ != nullptr; }

    // The five pointers are set together or not at all, which is why `Bound` needs to test only
    // this one.
    decltype(&VlmSimOpen) open_ = nullptr;
    decltype(&VlmSimClose) close_ = nullptr;
    decltype(&VlmSimIoctl) ioctl_ = nullptr;
    decltype(&VlmSimPciRoutes) routes_ = nullptr;
    decltype(&VlmSimPciConfig) config_ = nullptr;

private:
    SimulatorBinding() {
        const char* machine = std::getenv(VLMSIM_MACHINE_ENV);
        // A variable set to an empty string counts as unset and leaves the real system calls in
        // use.
        active_ = machine != nullptr && machine[0] != '\0';
        if (!active_) return;
        for (const std::string& path : LibraryPaths()) {
            handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle_ != nullptr) break;
        }
        // The bare name comes last and leaves the search to the dynamic loader.
        if (handle_ == nullptr) handle_ = dlopen(VLMSIM_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            std::fprintf(stderr, "%s: %s\n", VLMSIM_LIBRARY_NAME, dlerror());
            return;
        }
        // The symbols are gathered in locals and stored only when all five are found. With one
        // missing, the binding stays active but unbound, so the seam's calls fail instead of
        // reaching the real hardware.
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

    // Where the dynamic loader would look for a library of the deliverable
    // that holds this code: beside it, then in its run path ($ORIGIN expanded).
    // Searched here because an interposed dlopen may not see the caller's path.
    static std::vector<std::string> LibraryPaths() {
        std::vector<std::string> paths;
        Dl_info info{};
        link_map* map = nullptr;
        // The address of a function of this class identifies the loaded object that holds this
        // code, whether program or shared library. `dladdr1` returns 0 on failure, and then only
        // the loader's own search remains.
        if (dladdr1(reinterpret_cast<void*>(&SimulatorBinding::ProcessWide), &info, reinterpret_cast<void**>(&map),
                    RTLD_DL_LINKMAP) == 0)
            return paths;
        std::string origin = info.dli_fname != nullptr ? info.dli_fname : "";
        // A name without a slash gives no directory to search, so the path of the running
        // executable is used instead. `readlink` writes no terminator, hence the string is built
        // from the returned length.
        if (origin.empty() || origin.find('/') == std::string::npos) {
            char self[4096];
            const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
            origin = n > 0 ? std::string(self, size_t(n)) : "";
        }
        // Cuts the file name off: "/opt/x/libA.so" becomes "/opt/x". Without a slash the origin
        // becomes empty.
        origin = origin.substr(0, origin.rfind('/') == std::string::npos ? 0 : origin.rfind('/'));
        paths.push_back(origin + "/" VLMSIM_LIBRARY_NAME);
        if (map == nullptr || map->l_ld == nullptr) return paths;
        const char* strings = nullptr;
        std::vector<uintptr_t> entries;
        // Run-path entries are offsets into the string table, whose own entry may come later in
        // the section, so they are collected first and resolved after the loop.
        for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
            if (d->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
            if (d->d_tag == DT_RUNPATH || d->d_tag == DT_RPATH) entries.push_back(d->d_un.d_val);
        }
        if (strings == nullptr) return paths;
        if (reinterpret_cast<uintptr_t>(strings) < map->l_addr) strings += map->l_addr;  // not yet relocated
        for (uintptr_t offset : entries) {
            std::string list = strings + offset;
            size_t start = 0;
            // Walks a colon-separated list. For "$ORIGIN/../lib:/opt/x" (21 characters) the first
            // entry ends at 14, the second runs from 15 to 21, and `start` becomes 22, which ends
            // the loop.
            while (start <= list.size()) {
                size_t end = list.find(':', start);
                if (end == std::string::npos) end = list.size();
                std::string dir = list.substr(start, end - start);
                for (size_t at; (at = dir.find("$ORIGIN")) != std::string::npos;) dir.replace(at, 7, origin);
                // An empty entry, as from two colons in a row, is skipped; it would otherwise name
                // a file in the root directory.
                if (!dir.empty()) paths.push_back(dir + "/" VLMSIM_LIBRARY_NAME);
                start = end + 1;
            }
        }
        return paths;
    }

    bool active_ = false;
    // Can be set while `Bound` is false, when the library loaded but lacked an entry point.
    void* handle_ = nullptr;
};

// Null means real system calls. A non-null result may still be unbound, so callers must check
// `Bound` before using a pointer.
SimulatorBinding* Simulator() {
    SimulatorBinding& sim = SimulatorBinding::ProcessWide();
    return sim.Active() ? &sim : nullptr;
}

}  // namespace

bool IsSimulated() { return Simulator() != nullptr; }

// The null check comes before the choice of route, so both report `EFAULT`.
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
    // Close-on-exec keeps device descriptors out of programs the host process starts. The
    // simulator gets the caller's flags unchanged.
    return ::open(path, flags | O_CLOEXEC);
}

// An unbound simulator never handed out a descriptor, so any number passed here is a bad one. The
// same holds for `Ioctl`.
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
        // The first call asks for the count, the second fills the vector. The final size is the
        // second answer held between 0 and `count`: with 5 announced, an answer of 3 leaves 3
        // entries, 7 leaves 5 and -1 leaves none.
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
    // Filled before anything can fail, so the unbound return leaves a header whose vendor id reads
    // 0xFFFF, meaning no device.
    std::memset(header.bytes, 0xFF, sizeof header.bytes);
    if (SimulatorBinding* sim = Simulator()) {
        if (!sim->Bound()) return false;
        // A successful call alone is not enough: a vendor id of 0xFFFF also counts as no device.
        return sim->config_(bus, devfn, header.bytes) == 0 && header.VendorId() != 0xFFFF;
    }
    return ReadRealPciConfig(bus, devfn, header);
}

}  // namespace vlm::drv
