// The records every device plug-in answers: the host-controller enumeration's
// details, the PCI identity built from the slot and PCI look-up, and the use
// of a logical drive's node.
#pragma once

#include <string>

#include "ReadIRQTable.h"
#include "infomgr/IMPlugin.h"

namespace vlm::ciss {

inline constexpr IM_DWORD kPciBusType = 2;

// Which half of dwPciSubsystemID holds the subsystem vendor.
enum class SubsystemVendorHalf { kHigh, kLow };

// An active host controller.
IM_HC_DETAILS HostControllerDetails(IM_DWORD busType, uint32_t slot, IM_DWORD id, IM_WORD function);

// Bus type, slot and PCI identity; the serial number stays zero.
IM_HOST_DEVICE_INFO PciHostDeviceInfo(IM_DWORD busType, const CtlrDetails_t& pci, SubsystemVendorHalf vendorHalf);

inline constexpr IM_WORD kDriveOpenedElsewhere = 1;
inline constexpr IM_WORD kDriveHasPartitions = 2;

// The node `node` holding a logical drive, cut to leave a NUL, and its use:
// opened by another than the asker (`opens` > 1), else partitioned, else 0.
IM_DRIVE_DETAILS DriveDetails(const std::string& node, int opens, int parts);

}  // namespace vlm::ciss
