// The PCI identity record: the two orders of the subsystem halves.
#include "HostRecords.h"

#include <gtest/gtest.h>

namespace vlm::ciss {
namespace {

TEST(HostRecords, PciIdentityPutsTheSubsystemVendorInTheHalfAsked) {
    const CtlrDetails_t pci{5, 0x0E11, 0xB060, 0x010400, 0x0E11, 0x4070};
    struct Case {
        SubsystemVendorHalf half;
        IM_DWORD subsystem;
    } cases[] = {{SubsystemVendorHalf::kHigh, 0x0E114070}, {SubsystemVendorHalf::kLow, 0x40700E11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subsystem);
        const IM_HOST_DEVICE_INFO info = PciHostDeviceInfo(kPciBusType, pci, c.half);
        EXPECT_EQ(info.dwBusType, kPciBusType);
        EXPECT_EQ(info.wSlotNumber, 5);
        EXPECT_EQ(info.type.stPciDevInfo.wPciVendorID, 0x0E11);
        EXPECT_EQ(info.type.stPciDevInfo.wPciDeviceID, 0xB060);
        EXPECT_EQ(info.type.stPciDevInfo.dwPciClassCode, 0x010400u);
        EXPECT_EQ(info.type.stPciDevInfo.dwPciSubsystemID, c.subsystem);
    }
}

}  // namespace
}  // namespace vlm::ciss
