// The only way the device plug-ins and the PCI reader reach the operating
// system: device nodes, ioctls and the PCI routing table with configuration
// headers. Real system calls by default; the simulator when VLM_SIM_MACHINE is set.
#pragma once

#include <cstdint>
#include <vector>

#include "vlmsim/VlmSim.h"

namespace vlm::drv {

// Same contracts as open(2), close(2) and ioctl(2): -1 with errno on failure.
int Open(const char* path, int flags);
int Close(int fd);
int Ioctl(int fd, unsigned long request, void* arg);

// True when the calls above go to the simulated machine.
bool IsSimulated();

// Owns one descriptor from Open and closes it through Close.
class Node {
public:
    Node() = default;
    Node(const char* path, int flags) : fd_(Open(path, flags)) {}
    ~Node() { Reset(); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    Node(Node&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Node& operator=(Node&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    int Ioctl(unsigned long request, void* arg) const { return drv::Ioctl(fd_, request, arg); }
    // Closes now; returns Close's result (0 when nothing was open).
    int Reset() {
        int rc = 0;
        if (fd_ >= 0) rc = Close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_ = -1;
};

// One PCI interrupt-routing-table entry: bus, device-function (device x 8 +
// function) and slot number (0 = system board).
using PciRoute = VlmSimPciRoute;

// The standard 64-byte PCI configuration header, little-endian fields.
struct PciConfigHeader {
    static constexpr int kSize = VLMSIM_PCI_HEADER_SIZE;
    uint8_t bytes[kSize] = {};

    uint16_t Word(int offset) const { return uint16_t(bytes[offset] | bytes[offset + 1] << 8); }
    uint16_t VendorId() const { return Word(0); }
    uint16_t DeviceId() const { return Word(2); }
    uint8_t ProgIf() const { return bytes[9]; }
    uint8_t SubClass() const { return bytes[10]; }
    uint8_t BaseClass() const { return bytes[11]; }
    // Base class x 65536 + sub-class x 256 + programming interface.
    uint32_t ClassCode() const { return uint32_t(BaseClass()) << 16 | uint32_t(SubClass()) << 8 | ProgIf(); }
    uint16_t SubVendorId() const { return Word(44); }
    uint16_t SubDeviceId() const { return Word(46); }
    bool IsBridge() const { return BaseClass() == 6 && SubClass() == 4; }
    // Secondary bus of a PCI-to-PCI bridge.
    uint8_t SecondaryBus() const { return bytes[25]; }
};
static_assert(sizeof(PciConfigHeader) == 64);

// Why the routing table could not be read.
enum class PciStatus {
    kOk,
    kNoAccess,  // the firmware area cannot be read (not root, no /dev/mem)
    kNoTable,   // no routing table in the firmware area
};

// The whole routing table in table order. On a real machine the table is
// parsed as data from the firmware area (never executed).
PciStatus ReadPciRoutes(std::vector<PciRoute>& routes);

// The configuration header of (bus, devfn): true when a device answers there
// (vendor id not 0xFFFF); otherwise false and the header is all 0xFF. On a
// real machine it comes from sysfs (PCI domain 0).
bool ReadPciConfig(int bus, int devfn, PciConfigHeader& header);

}  // namespace vlm::drv
