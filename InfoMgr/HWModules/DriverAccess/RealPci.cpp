// Reads the PCI routing table from the firmware area of physical memory as
// plain data (no firmware code runs) and configuration headers from sysfs.
#include "RealPci.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace vlm::drv {
namespace {

constexpr char kMemoryDevice[] = "/dev/mem";
// The area is the last 64 KiB below 1 MiB: 0xF0000 + 0x10000 = 0x100000.
constexpr off_t kFirmwareBase = 0xF0000;
constexpr size_t kFirmwareSize = 0x10000;
constexpr char kTableSignature[] = "$PIR";
constexpr size_t kTableHeaderSize = 32;
constexpr size_t kEntrySize = 16;
constexpr size_t kEntrySlot = 14;

// A descriptor closed when it goes out of scope.
class UniqueFd {
public:
    // Takes ownership; a negative value from a failed open is allowed and is not closed.
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to `size` bytes at `offset`; returns the count read.
size_t ReadAt(int fd, uint8_t* out, size_t size, off_t offset) {
    size_t done = 0;
    // `pread` may deliver less than asked, so it is repeated from where it stopped. End of file
    // and errors both end the loop, and callers judge by the count.
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, offset + off_t(done));
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

}  // namespace

// Appends to `routes` without clearing it, and only after a candidate passed every check, so a
// false result leaves it as it was.
bool ParsePciRoutingTable(const uint8_t* area, size_t size, std::vector<PciRoute>& routes) {
    for (size_t at = 0; at + kTableHeaderSize <= size; at += 16) {
        if (std::memcmp(area + at, kTableSignature, 4) != 0) continue;
        const size_t length = size_t(area[at + 6] | area[at + 7] << 8);
        // The signature may turn up by chance, so a bad candidate is skipped and the search goes
        // on. A table of 5 entries has length 32 + 5 x 16 = 112.
        if (length < kTableHeaderSize || at + length > size || (length - kTableHeaderSize) % kEntrySize != 0) continue;
        uint8_t sum = 0;
        // All bytes of the table, header included, must add up to 0 modulo 256: a total of 0x1300
        // passes, 0x1301 does not.
        for (size_t i = 0; i < length; ++i) sum = uint8_t(sum + area[at + i]);
        if (sum != 0) continue;
        for (size_t e = at + kTableHeaderSize; e < at + length; e += kEntrySize)
            routes.push_back(PciRoute{area[e], area[e + 1], area[e + kEntrySlot], 0});
        return true;
    }
    return false;
}

PciStatus ReadRealPciRoutes(std::vector<PciRoute>& routes) {
    UniqueFd mem(::open(kMemoryDevice, O_RDONLY | O_CLOEXEC));
    if (mem.get() < 0) return PciStatus::kNoAccess;
    std::vector<uint8_t> area(kFirmwareSize);
    const size_t got = ReadAt(mem.get(), area.data(), area.size(), kFirmwareBase);
    // Opening the device can succeed while reading it is refused, which is also lack of access.
    // After a partial read only the bytes obtained are parsed.
    if (got == 0) return PciStatus::kNoAccess;
    return ParsePciRoutingTable(area.data(), got, routes) ? PciStatus::kOk : PciStatus::kNoTable;
}

// Bus 2 with devfn 0x1A gives "0000:02:03.2": 0x1A >> 3 is device 3, and the low three bits are
// function 2.
std::string PciConfigPath(int bus, int devfn) {
    char path[64];
    std::snprintf(path, sizeof path, "/sys/bus/pci/devices/0000:%02x:%02x.%x/config", bus & 0xFF, (devfn >> 3) & 0x1F,
                  devfn & 7);
    return path;
}

bool ReadRealPciConfig(int bus, int devfn, PciConfigHeader& header) {
    std::memset(header.bytes, 0xFF, sizeof header.bytes);
    UniqueFd config(::open(PciConfigPath(bus, devfn).c_str(), O_RDONLY | O_CLOEXEC));
    if (config.get() < 0) return false;
    // Read into a local and copied only when complete and valid, so that each failure leaves the
    // caller's header all 0xFF.
    PciConfigHeader read;
    if (ReadAt(config.get(), read.bytes, sizeof read.bytes, 0) != sizeof read.bytes) return false;
    if (read.VendorId() == 0xFFFF) return false;
    header = read;
    return true;
}

}  // namespace vlm::drv
