// The simulator library's exported entry points and the process's descriptors.
#include "Simulator.h"

#include "LpfcDriver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Gives a process open, close and ioctl calls on simulated device nodes, plus queries of the
// machine's PCI layout. The exported C functions forward to one process-wide Simulator. An open
// matches the path to a driver, checks it against the machine and files a real /dev/null
// descriptor with its node; later calls find the node by that descriptor. Machine access goes
// through Transact, whose callback returns whether it changed the machine. nodes_mutex_ guards the
// node tables and the spare descriptors, and is held during open checks but released before driver
// calls.
#define VLMSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace vlmsim {

Simulator::Simulator(std::string machine_path, std::string journal_path)
    : store_(std::move(machine_path)), journal_(std::move(journal_path)) {}

Simulator& Simulator::ProcessWide() {
    // A function-local static is built once even when threads race here. The environment is read
    // at that moment, so later changes to the variables have no effect.
    static Simulator simulator(
        [] {
            const char* machine = std::getenv(VLMSIM_MACHINE_ENV);
            return std::string(machine != nullptr ? machine : "");
        }(),
        [] {
            const char* journal = std::getenv(VLMSIM_JOURNAL_ENV);
            return std::string(journal != nullptr ? journal : "");
        }());
    return simulator;
}

bool Simulator::Transact(const std::function<bool(Machine&)>& work, std::optional<size_t> touched) {
    if (store_.Path().empty()) {
        errno = ENODEV;
        return false;
    }
    std::string error;
    if (store_.Transact(work, error, touched)) return true;
    // The store's message is printed for the first failure only. errno is set after the printing,
    // which may change it.
    if (!reported_) std::fprintf(stderr, "%s: %s\n", VLMSIM_LIBRARY_NAME, error.c_str());
    reported_ = true;
    errno = ENODEV;
    return false;
}

// Counts this process's descriptors on the same controller and disk. The caller must hold
// nodes_mutex_. During an open the new descriptor is not yet counted; during an ioctl the calling
// one is.
int Simulator::OpensOf(const CcissNode& node) const {
    return int(std::count_if(nodes_.begin(), nodes_.end(), [&](const auto& entry) {
        return entry.second.controller == node.controller && entry.second.disk == node.disk;
    }));
}

int Simulator::OpensOf(const IdaNode& node) const {
    return int(std::count_if(ida_nodes_.begin(), ida_nodes_.end(), [&](const auto& entry) {
        return entry.second.controller == node.controller && entry.second.disk == node.disk;
    }));
}

// A failed open gives a line such as "open path=/x flags=0x2 result=-1 errno=2"; the errno part is
// left out on success.
void Simulator::RecordOpen(const std::string& name, int flags, int fd, int error) {
    if (!journal_.Enabled()) return;
    char flags_text[16];
    std::snprintf(flags_text, sizeof flags_text, "0x%x", flags);
    journal_.Record("open path=" + name + " flags=" + flags_text + " result=" + std::to_string(fd) +
                    (fd < 0 ? " errno=" + std::to_string(error) : ""));
}

int Simulator::OpenIda(const std::string& name, const IdaNode& node, int flags) {
    int error = ENOENT;
    {
        // The lock ends with this block because OpenNode takes the same mutex, which is not
        // recursive.
        std::lock_guard<std::mutex> guard(nodes_mutex_);
        const int opens = OpensOf(node);
        error = OpenError([&](Machine& m) { return IdaOpenError(m, node, flags, opens); });
    }
    const int fd = error == 0 ? OpenNode(error, [&](int opened) { ida_nodes_[opened] = node; }) : -1;
    RecordOpen(name, flags, fd, error);
    // Set last, since writing the journal may change errno.
    if (fd < 0) errno = error;
    return fd;
}

int Simulator::IoctlIda(int fd, unsigned long request, void* arg) {
    IdaNode node;
    int opens = 0;
    {
        std::lock_guard<std::mutex> guard(nodes_mutex_);
        auto it = ida_nodes_.find(fd);
        if (it == ida_nodes_.end()) {
            errno = EBADF;
            return -1;
        }
        // Node and open count are copied under the lock, so the driver call can run without it
        // even if another thread closes the descriptor meanwhile.
        node = it->second;
        opens = OpensOf(node);
    }
    return Finish(CallDriver(
        [&](Machine& m) { return IdaIoctl(m, node, opens, request, arg, int64_t(std::time(nullptr)), kLocalHost); },
        [&] { return "ioctl node=" + IdaNodeName(node) + " request=" + IdaRequestName(request); }));
}

int Simulator::OpenError(const std::function<int(Machine&)>& check) {
    int error = 0;
    // The callback returns false because a check only reads. When it could not run, error would
    // still be 0 and the open would seem allowed, hence the ENODEV.
    if (!Transact([&](Machine& m) {
            error = check(m);
            return false;
        }))
        error = ENODEV;
    return error;
}

// The driver's own changed flag decides what the store is told. `unreachable` is a function so
// that its text is built only when the machine cannot be used and the journal is on.
DriverCall Simulator::CallDriver(const std::function<DriverCall(Machine&)>& run,
                                 const std::function<std::string()>& unreachable, std::optional<size_t> touched) {
    DriverCall call;
    if (!Transact(
            [&](Machine& m) {
                call = run(m);
                return call.changed;
            },
            touched)) {
        call.journal = journal_.Enabled() ? unreachable() : std::string();
        Fail(call, ENODEV);
    }
    return call;
}

int Simulator::Finish(const DriverCall& call) {
    // Journaling comes before errno is set, so it cannot disturb the value the caller sees.
    journal_.Record(call.journal);
    if (call.result < 0) errno = call.error;
    return call.result;
}

int Simulator::OpenNode(int& error, const std::function<void(int)>& keep) {
    // A real descriptor reserves the number, so it never clashes with others.
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
    } else {
        std::lock_guard<std::mutex> guard(nodes_mutex_);
        // `keep` runs with nodes_mutex_ held, so it must not call anything that takes that lock.
        keep(fd);
    }
    return fd;
}

// Tries a spare descriptor first, then a copy of the held one, then opens /dev/null anew. It takes
// nodes_mutex_ itself, so callers must not hold it.
int Simulator::ReserveDescriptor() {
    std::lock_guard<std::mutex> guard(nodes_mutex_);
    if (!spare_fds_.empty()) {
        const int fd = spare_fds_.back();
        spare_fds_.pop_back();
        return fd;
    }
    if (null_fd_ >= 0) {
        // Picks the lowest free number and sets close-on-exec, which a plain dup would not do.
        const int fd = ::fcntl(null_fd_, F_DUPFD_CLOEXEC, 0);
        // Only EBADF means the held descriptor is gone. Other failures, such as too many open
        // files, are returned with their errno.
        if (fd >= 0 || errno != EBADF) return fd;
    }
    // First use, or the held one was closed behind our back.
    null_fd_ = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd_ < 0) return -1;
    // A copy is returned even on first use; handing out null_fd_ itself would let closing a node
    // close the held descriptor.
    return ::fcntl(null_fd_, F_DUPFD_CLOEXEC, 0);
}

int Simulator::Open(const char* path, int flags) {
    // The cciss nodes first: they are opened most, and no other driver's node parses as one.
    auto node = ParseCcissNode(path);
    if (!node) {
        if (IsLpfcDevice(path)) return OpenLpfc(flags);
        // True means the path belongs to these drivers, so fd is the final result even when it is
        // -1.
        if (int fd = 0; OpenQla(path, flags, fd)) return fd;
        if (auto ida = ParseIdaNode(path)) return OpenIda(path, *ida, flags);
    }
    const std::string name = path != nullptr ? path : "";
    // Stays ENOENT when no driver recognises the path.
    int error = ENOENT;
    if (node) {
        std::lock_guard<std::mutex> guard(nodes_mutex_);
        const int opens = OpensOf(*node);
        error = OpenError([&](Machine& m) { return CcissOpenError(m, *node, flags, opens); });
    }
    int fd = -1;
    if (node && error == 0) {
        // A real descriptor reserves the number, so it never clashes with others:
        // a copy of one held open, which costs no path look-up.
        fd = ReserveDescriptor();
        if (fd < 0) {
            error = errno;
        } else {
            // ReserveDescriptor has released the lock by now, so filing the node takes it again.
            std::lock_guard<std::mutex> guard(nodes_mutex_);
            nodes_[fd] = *node;
        }
    }
    RecordOpen(name, flags, fd, error);
    if (fd < 0) errno = error;
    return fd;
}

int Simulator::Close(int fd) {
    // The helpers return whether the descriptor is theirs and pass the outcome through result, so
    // a failed close is not tried on the other tables.
    if (int result = 0; CloseLpfc(fd, result)) return result;
    if (int result = 0; CloseQla(fd, result)) return result;
    bool known = false;
    bool kept = false;
    {
        std::lock_guard<std::mutex> guard(nodes_mutex_);
        // A descriptor is in one table at most. cciss and ida descriptors are both plain /dev/null
        // ones, so either can become a spare.
        known = nodes_.erase(fd) != 0 || ida_nodes_.erase(fd) != 0;
        // A few closed node descriptors stay open, to be handed out again.
        kept = known && spare_fds_.size() < kSpareDescriptors;
        if (kept) spare_fds_.push_back(fd);
    }
    // With 16 spares already held, the next descriptor is really closed. An unknown one is refused
    // with EBADF and left open, as it may belong to the rest of the process.
    const int result = kept ? 0 : known ? ::close(fd) : -1;
    if (journal_.Enabled()) journal_.Record("close fd=" + std::to_string(fd) + " result=" + std::to_string(result));
    if (!known) errno = EBADF;
    return result;
}

int Simulator::Ioctl(int fd, unsigned long request, void* arg) {
    if (int result = 0; IoctlLpfc(fd, request, arg, result)) return result;
    if (int result = 0; IoctlQla(fd, request, arg, result)) return result;
    bool ida = false;
    {
        std::lock_guard<std::mutex> guard(nodes_mutex_);
        ida = ida_nodes_.count(fd) != 0;
    }
    // IoctlIda looks the descriptor up again under its own lock, so a close in between ends in
    // EBADF.
    if (ida) return IoctlIda(fd, request, arg);
    CcissNode node;
    int opens = 0;
    {
        std::lock_guard<std::mutex> guard(nodes_mutex_);
        auto it = nodes_.find(fd);
        if (it == nodes_.end()) {
            errno = EBADF;
            return -1;
        }
        node = it->second;
        opens = OpensOf(node);
    }
    const bool journaled = journal_.Enabled();
    // A cciss call changes no controller but the one of its node.
    return Finish(CallDriver(
        [&](Machine& m) {
            return CcissIoctl(m, node, opens, request, arg, int64_t(std::time(nullptr)), kLocalHost, journaled);
        },
        [&] { return "ioctl node=" + CcissNodeName(node) + " request=" + CcissRequestName(request); },
        node.controller >= 0 ? std::optional<size_t>(size_t(node.controller)) : std::nullopt));
}

// Returns the number of routes, not of entries written: six routes with capacity 4 fill four
// entries and return 6. With capacity 0 nothing is written, so a caller can ask for the size
// first.
int Simulator::PciRoutes(VlmSimPciRoute* entries, int capacity) {
    std::vector<VlmSimPciRoute> routes;
    if (!Transact([&](Machine& m) {
            routes = PciRoutesOf(m);
            return false;
        }))
        return -1;
    for (int i = 0; i < capacity && i < int(routes.size()); ++i) entries[i] = routes[size_t(i)];
    return int(routes.size());
}

int Simulator::PciConfig(int bus, int devfn, uint8_t header[VLMSIM_PCI_HEADER_SIZE]) {
    bool found = false;
    // All ones is what reading an empty PCI slot yields; it also stays in place when the machine
    // cannot be used.
    std::memset(header, 0xFF, VLMSIM_PCI_HEADER_SIZE);
    if (!Transact([&](Machine& m) {
            found = PciHeaderOf(m, bus, devfn, header);
            return false;
        }))
        return -1;
    return found ? 0 : -1;
}

std::vector<VlmSimPciRoute> PciRoutesOf(const Machine& m) {
    std::vector<VlmSimPciRoute> routes;
    // Masking with 0xF8 drops the function number: devfn 0x21, device 4 function 1, becomes 0x20.
    for (const Bridge& b : m.bridges) routes.push_back({uint8_t(b.bus), uint8_t(b.devfn & 0xF8), uint8_t(b.slot), 0});
    for (const Controller& c : m.controllers) {
        if (c.absent) continue;
        // A controller on a bridge's secondary bus gets no entry of its own; the bridge's entry
        // already gives the slot.
        const bool behind =
            std::any_of(m.bridges.begin(), m.bridges.end(), [&](const Bridge& b) { return b.secondary == c.pci_bus; });
        if (!behind) routes.push_back({uint8_t(c.pci_bus), uint8_t(c.pci_devfn & 0xF8), uint8_t(c.slot), 0});
    }
    AddFcRoutes(m, routes);
    // Stable, so entries with equal bus and devfn keep the order in which they were added, bridges
    // first.
    std::stable_sort(routes.begin(), routes.end(), [](const VlmSimPciRoute& a, const VlmSimPciRoute& b) {
        return a.bus != b.bus ? a.bus < b.bus : a.devfn < b.devfn;
    });
    return routes;
}

// The first match wins: controllers, then Fibre Channel adapters, then bridges. Unlike the routes,
// devfn must match with its function number.
bool PciHeaderOf(const Machine& m, int bus, int devfn, uint8_t header[VLMSIM_PCI_HEADER_SIZE]) {
    std::memset(header, 0, VLMSIM_PCI_HEADER_SIZE);
    for (const Controller& c : m.controllers) {
        if (c.absent || c.pci_bus != bus || c.pci_devfn != devfn) continue;
        PutLe16(&header[0], c.vendor);
        PutLe16(&header[2], c.device);
        PutLe16(&header[4], 0x0147);  // I/O, memory, bus master, parity, SERR
        // The class code is stored lowest byte first: 0x010400 puts 00, 04, 01 in bytes 9 to 11.
        header[9] = uint8_t(c.class_code);
        header[10] = uint8_t(c.class_code >> 8);
        header[11] = uint8_t(c.class_code >> 16);
        header[14] = 0x00;
        // The upper half is the subsystem vendor and the lower half the subsystem id: 0x12345678
        // is stored as 34 12 78 56.
        PutLe16(&header[44], c.subsystem >> 16);
        PutLe16(&header[46], c.subsystem & 0xFFFF);
        header[61] = 1;  // interrupt pin A
        return true;
    }
    if (FcPciHeader(m, bus, devfn, header)) return true;
    for (const Bridge& b : m.bridges) {
        if (b.bus != bus || b.devfn != devfn) continue;
        PutLe16(&header[0], b.vendor);
        PutLe16(&header[2], b.device);
        PutLe16(&header[4], 0x0147);
        // Subclass 0x04 of base class 0x06 marks a PCI-to-PCI bridge.
        header[10] = 0x04;
        header[11] = 0x06;
        header[14] = 0x01;  // PCI-to-PCI bridge layout
        // Primary, secondary and subordinate bus. The last two are equal, so the header claims no
        // further buses behind the secondary one.
        header[24] = uint8_t(b.bus);
        header[25] = uint8_t(b.secondary);
        header[26] = uint8_t(b.secondary);
        return true;
    }
    // Replaces the zeros set at the start, which would otherwise look like a device with vendor 0.
    std::memset(header, 0xFF, VLMSIM_PCI_HEADER_SIZE);
    return false;
}

}  // namespace vlmsim

// The first exported call of any kind creates the simulator, so no separate set-up call is needed.
VLMSIM_EXPORT int VlmSimOpen(const char* path, int flags) { return vlmsim::Simulator::ProcessWide().Open(path, flags); }
VLMSIM_EXPORT int VlmSimClose(int fd) { return vlmsim::Simulator::ProcessWide().Close(fd); }
VLMSIM_EXPORT int VlmSimIoctl(int fd, unsigned long request, void* arg) {
    return vlmsim::Simulator::ProcessWide().Ioctl(fd, request, arg);
}
VLMSIM_EXPORT int VlmSimPciRoutes(VlmSimPciRoute* entries, int capacity) {
    return vlmsim::Simulator::ProcessWide().PciRoutes(entries, capacity);
}
VLMSIM_EXPORT int VlmSimPciConfig(int bus, int devfn, uint8_t header[VLMSIM_PCI_HEADER_SIZE]) {
    return vlmsim::Simulator::ProcessWide().PciConfig(bus, devfn, header);
}
