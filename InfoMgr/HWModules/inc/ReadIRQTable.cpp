// Matches a PCI location against the routing table: directly, or behind a
// PCI-to-PCI bridge whose entry lends its slot. Firmware is read as data only.
#include "ReadIRQTable.h"

#include <linux/cciss_ioctl.h>

#include <cstdint>

#include "ida/IdaIoctl.h"

namespace vlm::pci {
namespace {

// Failure lines of the location form.
constexpr char kNoAccessLine[] = "Unable to open /dev/mem device node \n";
constexpr char kNoDirectoryLine1[] = "PCIBiosDetect: Could not seek to memory address %x !\n";
constexpr char kNoDirectoryLine2[] = "Could not detect PCI Bios space in the memory!\n";
// The failure line prints this with %x, so it reads f0000, without a prefix.
constexpr unsigned kBiosAreaStart = 0xF0000;

// A PCI bus addresses 32 devices of 8 functions each, so function 0 of device d has devfn d * 8,
// from 0 to 248.
constexpr int kDevicesPerBus = 32;

// Holds no state and only forwards to the driver-access functions; the matching code sees just the
// RoutingSource interface, so a scripted table can take its place.
class SeamSource final : public RoutingSource {
public:
    drv::PciStatus ReadRoutes(std::vector<drv::PciRoute>& routes) const override { return drv::ReadPciRoutes(routes); }
    bool ReadConfig(int bus, int devfn, drv::PciConfigHeader& header) const override {
        return drv::ReadPciConfig(bus, devfn, header);
    }
};

// The slot is passed in because a configuration header carries none: for a device behind a bridge
// it is the slot of the bridge's entry. Every field is written, so nothing of an earlier candidate
// survives.
void Fill(const drv::PciConfigHeader& header, uint8_t slot, CtlrDetails_t* details) {
    details->SlotNumber = slot;
    details->VendorID = header.VendorId();
    details->DeviceID = header.DeviceId();
    details->ClassCode = header.ClassCode();
    details->SubVendorID = header.SubVendorId();
    details->SubDeviceID = header.SubDeviceId();
}

}  // namespace

const RoutingSource& SeamRoutingSource() {
    static const SeamSource source;
    return source;
}

int FindSlotAndCtlrDetails(const RoutingSource& source, int bus, int devfn, CtlrDetails_t* details,
                           std::FILE* failures) {
    if (details == nullptr) return -1;
    std::vector<drv::PciRoute> routes;
    switch (source.ReadRoutes(routes)) {
        case drv::PciStatus::kOk: break;
        case drv::PciStatus::kNoAccess:
            if (failures != nullptr) std::fputs(kNoAccessLine, failures);
            return -1;
        case drv::PciStatus::kNoTable:
            if (failures != nullptr) {
                std::fprintf(failures, kNoDirectoryLine1, kBiosAreaStart);
                std::fputs(kNoDirectoryLine2, failures);
            }
            return -1;
    }

    // The whole table is scanned: a later entry, direct or through another
    // bridge, overwrites an answer found behind a bridge.
    bool identified = false;
    // Matches collect here and reach the caller's record only at the end, which keeps that record
    // untouched on failure.
    CtlrDetails_t answer{};
    for (const drv::PciRoute& route : routes) {
        drv::PciConfigHeader header;
        source.ReadConfig(route.bus, route.devfn, header);
        // A direct match is final and ends the scan, so the first direct entry wins: with entries
        // for bus 0, devfn 0x20 in slot 0 and later in slot 7, the answer is slot 0.
        if (route.bus == bus && route.devfn == devfn) {
            Fill(header, route.slot, &answer);
            identified = true;
            break;
        }
        if (!header.IsBridge()) continue;
        const int secondary = header.SecondaryBus();
        // Only function 0 of each device behind the bridge is tried.
        for (int d = 0; d < kDevicesPerBus; ++d) {
            drv::PciConfigHeader behind;
            if (!source.ReadConfig(secondary, d * 8, behind)) continue;
            // The break leaves only the device loop, so later routing entries are still examined.
            // On bus 5, devfn 0x08 matches at d = 1, while 0x09 is no multiple of 8 and cannot
            // match here.
            if (secondary == bus && d * 8 == devfn) {
                Fill(behind, route.slot, &answer);
                identified = true;
                break;
            }
        }
    }
    if (!identified) return -1;
    *details = answer;
    return 0;
}

}  // namespace vlm::pci

// Only a failure to read the routing table prints a line; a location that matches no entry returns
// -1 silently.
int GetSlotAndCtlrDetails(int Bus, int DevFn, CtlrDetails_t* CtlrDetails) {
    return vlm::pci::FindSlotAndCtlrDetails(vlm::pci::SeamRoutingSource(), Bus, DevFn, CtlrDetails, stdout);
}

// The two drivers have their own request code and record, hence the separate branches, which only
// yield bus and devfn for the common look-up. A refused request returns before the caller's record
// is touched.
int GetSlotAndCtlrDetails(int fd, CtlrDetails_t* CtlrDetails, PciInfoDriver driver) {
    int bus = 0;
    int devfn = 0;
    if (driver == PciInfoDriver::kCiss) {
        cciss_pci_info_struct info{};
        if (vlm::drv::Ioctl(fd, CCISS_GETPCIINFO, &info) < 0) return -1;
        bus = info.bus;
        devfn = info.dev_fn;
    } else {
        vlm::ida::IdaPciInfo info{};
        if (vlm::drv::Ioctl(fd, vlm::ida::IDAGETPCIINFO, &info) < 0) return -1;
        bus = info.bus;
        devfn = info.dev_fn;
    }
    return vlm::pci::FindSlotAndCtlrDetails(vlm::pci::SeamRoutingSource(), bus, devfn, CtlrDetails, nullptr);
}
