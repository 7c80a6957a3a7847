// Slot number and PCI identity of a controller, looked up in the PCI
// interrupt-routing table and the configuration headers; shared by the plug-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "DriverAccess.h"

// The answer: the slot of the routing-table entry that matched and the identity
// read from the device's configuration header.
struct CtlrDetails_t {
    uint32_t SlotNumber;  // 0 = system board
    uint16_t VendorID;
    uint16_t DeviceID;
    uint32_t ClassCode;  // base class x 65536 + sub-class x 256 + programming interface
    uint16_t SubVendorID;
    uint16_t SubDeviceID;
};
using CTLRDETAILS = CtlrDetails_t;
using pCTLRDETAILS = CtlrDetails_t*;
static_assert(sizeof(CtlrDetails_t) == 16);
static_assert(offsetof(CtlrDetails_t, VendorID) == 4);
static_assert(offsetof(CtlrDetails_t, DeviceID) == 6);
static_assert(offsetof(CtlrDetails_t, ClassCode) == 8);
static_assert(offsetof(CtlrDetails_t, SubVendorID) == 12);
static_assert(offsetof(CtlrDetails_t, SubDeviceID) == 14);

// Which driver is asked for the PCI location of an open controller node.
enum class PciInfoDriver { kCiss, kIda };

// By PCI location (device x 8 + function). 0 with the record filled, else -1
// with the record untouched; every failure prints its line on standard output.
int GetSlotAndCtlrDetails(int Bus, int DevFn, CtlrDetails_t* CtlrDetails);

// By the open controller node (a descriptor of vlm::drv::Open): the driver
// reports the location. Same result; prints nothing.
int GetSlotAndCtlrDetails(int fd, CtlrDetails_t* CtlrDetails, PciInfoDriver driver = PciInfoDriver::kCiss);

namespace vlm::pci {

// Where the routing table and the configuration headers come from.
class RoutingSource {
public:
    virtual ~RoutingSource() = default;
    virtual drv::PciStatus ReadRoutes(std::vector<drv::PciRoute>& routes) const = 0;
    // False (header all 0xFF) when no device answers at (bus, devfn).
    virtual bool ReadConfig(int bus, int devfn, drv::PciConfigHeader& header) const = 0;
};

// The source behind the driver-access seam.
const RoutingSource& SeamRoutingSource();

// The look-up over any source; failure lines go to `failures` when it is set.
int FindSlotAndCtlrDetails(const RoutingSource& source, int bus, int devfn, CtlrDetails_t* details,
                           std::FILE* failures);

}  // namespace vlm::pci
