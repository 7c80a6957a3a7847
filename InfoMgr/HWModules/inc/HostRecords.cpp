// The host-controller and drive-use records shared by the device plug-ins.
#include "HostRecords.h"

#include <algorithm>
#include <cstring>

namespace vlm::ciss {
namespace {

// The wState value every record from HostControllerDetails carries.
constexpr IM_WORD kHostControllerActive = 1;

}  // namespace

// The record starts zeroed, so fields not set here read as 0. The slot is narrowed to the width of
// IM_WORD.
IM_HC_DETAILS HostControllerDetails(IM_DWORD busType, uint32_t slot, IM_DWORD id, IM_WORD function) {
    IM_HC_DETAILS hc{};
    hc.dwBusType = busType;
    hc.wSlotNumber = IM_WORD(slot);
    hc.dwID = id;
    hc.wFunctionNumber = function;
    hc.wState = kHostControllerActive;
    return hc;
}

IM_HOST_DEVICE_INFO PciHostDeviceInfo(IM_DWORD busType, const CtlrDetails_t& pci, SubsystemVendorHalf vendorHalf) {
    IM_HOST_DEVICE_INFO info{};
    info.dwBusType = busType;
    info.wSlotNumber = IM_WORD(pci.SlotNumber);
    info.type.stPciDevInfo.wPciVendorID = pci.VendorID;
    info.type.stPciDevInfo.wPciDeviceID = pci.DeviceID;
    info.type.stPciDevInfo.dwPciClassCode = pci.ClassCode;
    // The half to be moved up is widened to IM_DWORD before the shift. Vendor 0x0E11 and device
    // 0x4070 give 0x0E114070 with the vendor high and 0x40700E11 with it low.
    info.type.stPciDevInfo.dwPciSubsystemID = vendorHalf == SubsystemVendorHalf::kHigh
                                                  ? IM_DWORD(pci.SubVendorID) << 16 | pci.SubDeviceID
                                                  : IM_DWORD(pci.SubDeviceID) << 16 | pci.SubVendorID;
    return info;
}

IM_DRIVE_DETAILS DriveDetails(const std::string& node, int opens, int parts) {
    IM_DRIVE_DETAILS details{};
    // At most one byte less than the field is copied into a zeroed record, so the last byte stays
    // NUL however long the node name is.
    std::memcpy(details.abDriveAccessName, node.c_str(), std::min(node.size(), sizeof details.abDriveAccessName - 1));
    // One open is the asker's own. The open count is tested first, so a partitioned drive with two
    // opens reports 1, not 2.
    details.wDriveStatus = opens > 1 ? kDriveOpenedElsewhere : parts != 0 ? kDriveHasPartitions : 0;
    return details;
}

}  // namespace vlm::ciss
