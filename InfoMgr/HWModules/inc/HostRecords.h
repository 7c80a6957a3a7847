// The host-controller records every device plug-in answers: the enumeration's
// details and the PCI identity, built from the slot and PCI look-up.
#pragma once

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

}  // namespace vlm::ciss
