// Device enumeration on the simulated machine through the real chain: the
// local controller by its PCI identity, and the external controller behind
// it with its inquiry identity.
#include "CommandChain.h"

#include <cstring>

#include "commands/devices/NexaDeviceSource.h"

namespace {

// Stands in for real device setup and only counts. One instance is shared by all records of the
// test, so the total covers every case.
class CountingSetup : public NexaDeviceSetup {
public:
    void Setup(NEXA_HANDLE) override { ++calls; }
    int calls = 0;
};

DeviceMatchRecord Record(int32_t pciClass, int32_t subsystem, uint8_t type, const char* vendor, const char* product,
                         NexaDeviceSetup* setup) {
    DeviceMatchRecord record{};
    record.boardId = kMatchAnyId;
    record.pciClass = pciClass;
    record.pciVendor = kMatchAnyPciId;
    record.pciDevice = kMatchAnyPciId;
    record.pciSubsystem = subsystem;
    record.scsiType = type;
    // At most the field's length is copied and no terminator is added. A shorter text leaves the
    // rest at the zeros set by the initializer, and an empty one copies nothing.
    std::memcpy(record.inquiryVendor, vendor, strnlen(vendor, kInquiryVendorLength));
    std::memcpy(record.inquiryProduct, product, strnlen(product, kInquiryProductLength));
    record.creator = setup;
    return record;
}

class DeviceEnumerationTest : public CommandChainTest {};

TEST_F(DeviceEnumerationTest, LocalControllerAndTheExternalControllerBehindIt) {
    // Building the interface is enough to make the simulator write its default machine, which the
    // test then extends with a remote controller before the second process starts.
    InChild([] {  // the default machine
        QHostContext host;
        QBusInterface bus(host);
    });
    WriteMachine(Machine() +
                 "\n[controller 0 remote 0]\naddress = bus=0 target=8\ninquiry = product=\"QBX7700         \"\n");
    InChild([] {
        QHostContext host;
        QBusInterface bus(host);
        ASSERT_TRUE(bus.IsLoaded());
        NexaDeviceSource source(bus.GetCallTable(), bus.GetHostHandle());
        CountingSetup setup;
        struct Case {
            const char* name;
            DeviceMatchRecord record;
            int found;
        };
        const Case cases[] = {
            {"by subsystem", Record(0x010400, 0x0E114080, 0, "", "", &setup), 1},
            {"any controller of the class", Record(0x010400, kMatchAnyId, 0, "", "", &setup), 1},
            {"another subsystem", Record(0x010400, 0x0E114040, 0, "", "", &setup), 0},
        };
        // Kept across the cases. The last case finds nothing, so the handle from the second one
        // remains and serves the remote search below.
        NEXA_HANDLE controller = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            int found = 0;
            // A single record is passed as a range of one, from its address to one past it.
            for (auto it = source.Local(&c.record, &c.record + 1); it != source.LocalEnd(); it.Advance()) {
                NexaFoundDevice device = *it;
                EXPECT_NE(device.GetHandle(), 0);
                controller = device.GetHandle();
                device.Setup();
                ++found;
            }
            EXPECT_EQ(found, c.found);
        }
        // The three cases find 1, 1 and 0 devices, and each device found is set up once, which
        // makes 2.
        EXPECT_EQ(setup.calls, 2);
        ASSERT_NE(controller, 0);

        // Matches on no particular class, subsystem or type. The device found below is TARVEX
        // QBX7700, so the FFFF texts do not restrict the match either.
        const DeviceMatchRecord remote[] = {
            Record(kMatchAnyId, kMatchAnyId, kMatchAnyType, "FFFF", "FFFF", &setup),
        };
        auto it = source.Remote(controller, std::begin(remote), std::end(remote));
        ASSERT_TRUE(it != source.RemoteEnd());
        const NEXA_HANDLE device = (*it).GetHandle();
        ASSERT_NE(device, 0);
        // The arrays are exactly as long as the inquiry fields and leave no room for a terminator,
        // so the strings below are built with explicit lengths. Padding spaces are part of the
        // comparison: QBX7700 plus nine spaces makes 16.
        char vendor[8] = {}, product[16] = {};
        EXPECT_EQ(bus.VendorId(device, vendor), 0);
        EXPECT_EQ(bus.ProductId(device, product), 0);
        EXPECT_EQ(std::string(vendor, 8), "TARVEX  ");
        EXPECT_EQ(std::string(product, 16), "QBX7700         ");
        it.Advance();
        // The end after one step proves that the machine's single remote controller is reported
        // once.
        EXPECT_TRUE(it == source.RemoteEnd());
    });
}

}  // namespace
