// The PCI identity record: the two orders of the subsystem halves; the drive
// use record: the name cut to keep a NUL and which use wins.
#include "HostRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vlm::ciss {
namespace {

// Builds the record from one PCI look-up in both subsystem orders; the other fields must not
// change with the order.
TEST(HostRecords, PciIdentityPutsTheSubsystemVendorInTheHalfAsked) {
    // Subsystem vendor and device differ, so swapped halves cannot pass unnoticed. The vendor ID
    // equals the subsystem vendor here, so the device ID is what tells the two pairs apart.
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

// Covers the three status values and a name too long for its field.
TEST(HostRecords, DriveDetailsKeepANulAndPutOtherOpenersFirst) {
    // 30 characters do not fit the 24-byte field; 23 must remain, followed by the NUL.
    const std::string longName(30, 'x');
    struct Case {
        std::string node;
        int opens;
        int parts;
        std::string name;
        IM_WORD status;
    } cases[] = {
        {"/dev/cciss/c0d1", 1, 0, "/dev/cciss/c0d1", 0},
        {"/dev/ida/c0d0", 1, 2, "/dev/ida/c0d0", kDriveHasPartitions},
        {"/dev/ida/c0d0", 2, 2, "/dev/ida/c0d0", kDriveOpenedElsewhere},
        {longName, 0, 0, longName.substr(0, 23), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node + " opens " + std::to_string(c.opens) + " parts " + std::to_string(c.parts));
        const IM_DRIVE_DETAILS details = DriveDetails(c.node, c.opens, c.parts);
        const char* name = reinterpret_cast<const char*>(details.abDriveAccessName);
        // strnlen keeps the read inside the field. If the NUL were overwritten, the name would
        // come out 24 long and the comparison would fail.
        EXPECT_EQ(std::string(name, strnlen(name, sizeof details.abDriveAccessName)), c.name);
        EXPECT_EQ(details.wDriveStatus, c.status);
    }
}

}  // namespace
}  // namespace vlm::ciss
