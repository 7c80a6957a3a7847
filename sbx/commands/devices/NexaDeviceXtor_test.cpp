// The extractors' match tests, the shared blank context and the bound of a
// target walk that the library never ends.
#include "commands/devices/NexaDeviceXtor.h"

#include <gtest/gtest.h>

#include <memory>

#include "commands/devices/NexaFakeDevices.h"

namespace {

// Checks how device-match rows are compared with found devices, and how the extractors behave over
// their lives. The two match tests are tables of cases: a helper builds the row, the controller
// context is filled by hand or through the fake library, and the static Matches judges the pair.
// The other two tests build real extractors over a fake call table, because they watch the shared
// blank context come and go and count the steps of a target walk.
DeviceMatchRecord PciRow(int32_t pciClass, int16_t vendor, int16_t device, int32_t subsystem) {
    DeviceMatchRecord r = AnyDeviceRow();
    r.pciClass = pciClass;
    r.pciVendor = vendor;
    r.pciDevice = device;
    r.pciSubsystem = subsystem;
    return r;
}

// The row has no setup object, since Matches gets only the row and a context and nothing here is
// set up.
DeviceMatchRecord RemoteRow(uint8_t type, const char* vendor, const char* product) {
    return RemoteDeviceRow(nullptr, type, vendor, product);
}

// Vendor and device are a wildcard only when both are -1. A lone -1 is compared like a real id, so
// a row of vendor -1 and device 0x0046 must refuse 0x0E11/0x0046. No class is put in the context,
// so a row that names only a class has to accept whatever it is given.
TEST(NexaPciDeviceXtor, MatchesByVendorDeviceAndSubsystemWithWildcards) {
    struct Case {
        const char* name;
        DeviceMatchRecord row;
        uint16_t vendor, device;
        uint32_t subsystem;
        bool expected;
    };
    // PciRow takes ids as signed 16-bit values, so 0x9005 arrives as -28667 while the context
    // holds 36869. Compared as plain integers the two would differ; the last case therefore
    // demands a comparison of the 16 bits.
    const Case cases[] = {
        {"all equal", PciRow(0x010400, 0x0E11, 0x0046, 0x0E114080), 0x0E11, 0x0046, 0x0E114080, true},
        {"subsystem differs", PciRow(0x010400, 0x0E11, 0x0046, 0x0E114080), 0x0E11, 0x0046, 0x0E114082, false},
        {"any vendor and device, subsystem equal", PciRow(0x010400, -1, -1, 0x0E114080), 0, 0, 0x0E114080, true},
        {"any vendor and device, subsystem differs", PciRow(0x010400, -1, -1, 0x0E114080), 0, 0, 0x0E114082, false},
        {"any vendor only is no wildcard", PciRow(0x010400, -1, 0x0046, 0x0E114080), 0x0E11, 0x0046, 0x0E114080, false},
        {"vendor and device equal, any subsystem", PciRow(0x010400, 0x0E11, 0x0046, -1), 0x0E11, 0x0046, 7, true},
        {"vendor differs, any subsystem", PciRow(0x010400, 0x0E11, 0x0046, -1), 0x0E12, 0x0046, 7, false},
        {"class only takes any controller", PciRow(0x0C0400, -1, -1, -1), 0x10DF, 0xF095, 0xF09510DF, true},
        {"vendor above 0x7FFF compares as its bits", PciRow(0x010400, int16_t(0x9005), 0x0285, -1), 0x9005, 0x0285, 0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerContext context{};
        context.device.pci.wVendorId = c.vendor;
        context.device.pci.wDeviceId = c.device;
        context.device.pci.dwSubsystemId = c.subsystem;
        EXPECT_EQ(NexaPciDeviceXtor::Matches(c.row, context), c.expected);
    }
}

// Both texts are compared exactly, upper and lower case and the last character included. "FFFF" is
// a wildcard only when it stands in both texts, and even then a row with a definite type still
// refuses targets of another type.
TEST(NexaFcDeviceXtor, MatchesInquiryTextsTypeAndWildcardRows) {
    struct Case {
        const char* name;
        DeviceMatchRecord row;
        FakeTarget target;
        bool expected;
    };
    // The interface type decides which part of the context holds the type and texts, so the exact
    // and wildcard cases come in both layouts. A Matches that read only the Fibre Channel fields
    // would fail the host-array ones.
    const Case cases[] = {
        {"Fibre Channel target",
         RemoteRow(12, "TARVEX  ", "QBX7700         "),
         {kNexaInterfaceFibreArray, 12, "TARVEX  ", "QBX7700         "},
         true},
        {"device behind a host-array controller",
         RemoteRow(12, "TARVEX  ", "ARRAY CONTROLLER"),
         {kNexaInterfaceCiss, 12, "TARVEX  ", "ARRAY CONTROLLER"},
         true},
        {"other type",
         RemoteRow(12, "TARVEX  ", "QBX7700         "),
         {kNexaInterfaceFibreArray, 0, "TARVEX  ", "QBX7700         "},
         false},
        {"any type",
         RemoteRow(kMatchAnyType, "Tarvex  ", "QBX Fabric Sw 4 "),
         {kNexaInterfaceFibreArray, 3, "Tarvex  ", "QBX Fabric Sw 4 "},
         true},
        {"vendor case counts",
         RemoteRow(kMatchAnyType, "Tarvex  ", "QBX Fabric Sw 4 "),
         {kNexaInterfaceFibreArray, 3, "TARVEX  ", "QBX Fabric Sw 4 "},
         false},
        {"product differs in its last character",
         RemoteRow(12, "TARVEX  ", "DISK TOWER 6200 "),
         {kNexaInterfaceFibreArray, 12, "TARVEX  ", "DISK TOWER 6200S"},
         false},
        {"wildcard of any type",
         RemoteRow(kMatchAnyType, "FFFF", "FFFF"),
         {kNexaInterfaceFibreArray, 5, "OTHER   ", "SOMETHING       "},
         true},
        {"wildcard of one type, target of it",
         RemoteRow(12, "FFFF", "FFFF"),
         {kNexaInterfaceFibreArray, 12, "OTHER   ", "SOMETHING       "},
         true},
        {"wildcard of one type, target of another",
         RemoteRow(12, "FFFF", "FFFF"),
         {kNexaInterfaceFibreArray, 8, "OTHER   ", "SOMETHING       "},
         false},
        {"wildcard of one type, host-array device of it",
         RemoteRow(12, "FFFF", "FFFF"),
         {kNexaInterfaceCiss, 12, "OTHER   ", "SOMETHING       "},
         true},
        {"wildcard of one type, host-array device of another",
         RemoteRow(12, "FFFF", "FFFF"),
         {kNexaInterfaceCiss, 8, "OTHER   ", "SOMETHING       "},
         false},
        {"wildcard vendor only",
         RemoteRow(kMatchAnyType, "FFFF", "QBX7700         "),
         {kNexaInterfaceFibreArray, 12, "TARVEX  ", "SOMETHING       "},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCallTable fake;
        NexaFakeDevices devices(fake);
        devices.targets = {c.target};
        ControllerContext context{};
        PFN_GetTarget getTarget = reinterpret_cast<PFN_GetTarget>(devices.Table()[kSlotGetTarget]);
        // The fake reads just the context address and the index, so the handles 1 and 150 are
        // arbitrary. The check is fatal because an unfilled context would make the comparison
        // below meaningless.
        ASSERT_EQ(getTarget(1, 150, &context, 0), 1);
        EXPECT_EQ(NexaFcDeviceXtor::Matches(c.row, context), c.expected);
    }
}

TEST(NexaDeviceXtor, SharedBlankContextLivesAsLongAsTheExtractors) {
    FakeCallTable fake;
    const NexaSlotFunction* table = fake.Table().data();
    // This holds only if no extractor from another test is still alive, since the context is
    // shared between them.
    EXPECT_EQ(NexaDeviceXtor::SharedBlankContext(), nullptr);
    {
        NexaNullDeviceXtor none;
        EXPECT_EQ(NexaDeviceXtor::SharedBlankContext(), nullptr) << "made only with a call table";
        auto pci = std::make_unique<NexaPciDeviceXtor>(1, nullptr, 0, table);
        const NexaContext* blank = NexaDeviceXtor::SharedBlankContext();
        ASSERT_NE(blank, nullptr);
        EXPECT_EQ(blank->Record().wSlot, kNexaUnknownSlot);
        EXPECT_EQ(blank->Record().lPortAddress, -1);
        EXPECT_EQ(blank->Record().dwActive, 1u);
        EXPECT_EQ(blank->Record().pCallTable, table);
        // The clone is made before the original goes, so there is never a moment without a holder.
        // The pointer must then stay the same, not merely be non-null.
        std::unique_ptr<NexaDeviceXtor> copy = pci->Clone();
        pci.reset();
        EXPECT_EQ(NexaDeviceXtor::SharedBlankContext(), blank) << "kept while an extractor lives";
    }
    EXPECT_EQ(NexaDeviceXtor::SharedBlankContext(), nullptr) << "freed by the last extractor";
    // After the last release a new extractor has to build the blank context again.
    NexaEisaDeviceXtor next(1, nullptr, 0, table);
    EXPECT_NE(NexaDeviceXtor::SharedBlankContext(), nullptr);
}

// The single wildcard row accepts every target and the fake repeats its one target at every index,
// so nothing but the extractor's own position limit can stop the walk.
TEST(NexaFcDeviceXtor, TargetWalkEndsWithinAByteOfPositions) {
    FakeCallTable fake;
    NexaFakeDevices devices(fake);
    devices.endlessTargets = true;
    devices.targets = {{kNexaInterfaceFibreArray, 12, "TARVEX  ", "QBX7700         "}};
    const DeviceMatchRecord row = RemoteRow(kMatchAnyType, "FFFF", "FFFF");
    NexaFcDeviceXtor xtor(1, &row, 1, devices.Table(), 150);
    NexaContext context(devices.Table());
    uint8_t index = 0;
    // The cap of 1000 turns an unbounded walk into a failed count instead of a hanging test.
    int found = 0;
    while (xtor.Next(context, index) && found < 1000) ++found;
    // Positions 0 to 254 give one device each, so 255 are found before Next answers false.
    EXPECT_EQ(found, kLastTargetPosition + 1);
}

}  // namespace
