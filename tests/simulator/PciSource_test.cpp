// The PCI routing table and configuration headers of the simulated machine,
// read through the seam as the PCI reader reads them.
#include "DriverAccess.h"
#include "SeamFixture.h"

namespace vlmsim::testing {
namespace {

// Each test writes a machine description, then checks what the driver's PCI calls return for it. A
// valid description is followed from its routing table to the configuration headers at chosen bus
// and devfn pairs; a malformed one must yield neither routes nor a device node.
class PciSource : public SeamTest {};

TEST_F(PciSource, RoutingTableNamesBridgesAndControllersNotBehindThem) {
    WriteMachine(R"([machine]
bridge = bus=0 devfn=0x30 slot=5 secondary=9
[controller 0]
pci = bus=6 devfn=0x00 slot=2
[controller 1]
pci = bus=9 devfn=0x08 slot=7
identity = vendor=0x0E11 device=0x0047 class=0x010400 subsystem=0x0E11409A
)");
    std::vector<vlm::drv::PciRoute> routes;
    ASSERT_EQ(vlm::drv::ReadPciRoutes(routes), vlm::drv::PciStatus::kOk);
    // Three devices give two routes: controller 1 sits on bus 9, the bridge's secondary bus, so
    // its slot 7 must not appear.
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].bus, 0);
    EXPECT_EQ(routes[0].devfn, 0x30);
    EXPECT_EQ(routes[0].slot, 5);
    EXPECT_EQ(routes[1].bus, 6);
    EXPECT_EQ(routes[1].devfn, 0x00);
    EXPECT_EQ(routes[1].slot, 2);

    struct Case {
        int bus, devfn;
        bool present;
        uint16_t vendor, device, sub_vendor, sub_device;
        uint32_t class_code;
    };
    // Controller 0 has no identity line, so its row expects default IDs; nothing is at 9:0x10.
    const Case cases[] = {
        {6, 0x00, true, 0x0E11, 0x0046, 0x0E11, 0x4080, 0x010400},
        {9, 0x08, true, 0x0E11, 0x0047, 0x0E11, 0x409A, 0x010400},
        {0, 0x30, true, 0x8086, 0x0330, 0, 0, 0x060400},
        {9, 0x10, false, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bus << ":" << c.devfn);
        vlm::drv::PciConfigHeader header;
        // Fields are compared even when this returns false, so an absent device must still read as
        // all ones.
        EXPECT_EQ(vlm::drv::ReadPciConfig(c.bus, c.devfn, header), c.present);
        EXPECT_EQ(header.VendorId(), c.vendor);
        EXPECT_EQ(header.DeviceId(), c.device);
        EXPECT_EQ(header.ClassCode(), c.class_code);
        // The bridge row's zero subsystem IDs are placeholders, never compared.
        if (c.class_code == 0x060400) {
            EXPECT_TRUE(header.IsBridge());
            EXPECT_EQ(header.SecondaryBus(), 9);
        } else {
            // The subsystem value 0x0E11409A splits into vendor 0x0E11 (high half) and device
            // 0x409A (low half).
            EXPECT_EQ(header.SubVendorId(), c.sub_vendor);
            EXPECT_EQ(header.SubDeviceId(), c.sub_device);
        }
    }
}

TEST_F(PciSource, UnreadableMachineFileGivesNoRoutingTable) {
    WriteMachine("[controller 0]\nbuses = many\n");
    std::vector<vlm::drv::PciRoute> routes;
    // A parse failure must be distinguishable from a machine with no routes, hence the status
    // check beside the empty list.
    EXPECT_EQ(vlm::drv::ReadPciRoutes(routes), vlm::drv::PciStatus::kNoTable);
    EXPECT_TRUE(routes.empty());
    EXPECT_EQ(OpenNode(), -1);
}

}  // namespace
}  // namespace vlmsim::testing
