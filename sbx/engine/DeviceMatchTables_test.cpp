// The device-match tables over the command layer's fake call table: which row
// each device is offered to, the host adapters the real creators list, and
// the creator slots emptied on every exit from a walk.
#include "engine/DeviceMatchTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "commands/devices/NexaDeviceSource.h"
#include "commands/devices/NexaFakeDevices.h"
#include "engine/DeviceCreators.h"
#include "engine/DeviceWalk.h"
#include "nexa/MakerInquiryIds.h"

namespace {

// {row, handle} of every device a walk offered.
using Offers = std::vector<std::pair<int, NEXA_HANDLE>>;

// Takes the place of a real creator and notes which row was offered which handle. The recorders of
// one walk append to the same list, so it also keeps the order of offers across rows. The list is
// held by reference and must outlive the recorder.
class RowRecorder : public NexaDeviceSetup {
public:
    RowRecorder(int row, Offers& offers) : row_(row), offers_(offers) {}
    void Setup(NEXA_HANDLE handle) override { offers_.push_back({row_, handle}); }

private:
    int row_;
    Offers& offers_;
};

// Runs the real tables and walk over a fake call table, with devices described by plain lists that
// each test sets. The tables are global, so a test must leave their creator slots empty for the
// next one.
class DeviceMatchTablesTest : public ::testing::Test {
protected:
    // The host and adapter handles lie outside the range given to registered devices, so a mix-up
    // would show in the expected offers.
    static constexpr NEXA_HANDLE kHost = 1;
    static constexpr NEXA_HANDLE kAdapter = 90;

    DeviceMatchTablesTest() {
        // The library knows a device it registered before: one handle per
        // PCI device (100 on), 200 for an EISA board.
        fake.SetHandler(kSlotRegisterCtlrContext, [](const std::vector<uint64_t>& a) -> int64_t {
            // The first argument carries the address of the caller's context, so the handle
            // written here lands directly in the caller's structure.
            auto* context = reinterpret_cast<ControllerContext*>(a[0]);
            // The handle depends on the slot alone: the second PCI device, in slot 1, gets 101
            // each time it is registered. That is why one device shows the same handle in each row
            // it matches.
            context->hController = NEXA_HANDLE(context->dwSlotType == kNexaSlotPci ? 100 + context->wSlot : 200);
            return context->hController;
        });
    }

    // Each call builds a new source on the same call table, so the start and end of a walk come
    // from separate source objects.
    NexaDeviceSource Source() const { return NexaDeviceSource(devices.Table(), kHost); }

    // Puts a recorder into every row, walks, and empties the rows again.
    template <size_t N>
    Offers Walk(DeviceMatchRecord (&table)[N], bool remote = false) {
        // Declared before the recorders, which refer to it and so must be destroyed first.
        Offers offers;
        std::vector<std::unique_ptr<RowRecorder>> recorders;
        for (size_t i = 0; i < N; ++i) {
            recorders.push_back(std::make_unique<RowRecorder>(int(i), offers));
            // The address stays valid while the vector grows, since growth moves the owning
            // pointers and not the recorders.
            table[i].creator = recorders.back().get();
        }
        if (remote)
            WalkDevices(Source().Remote(kAdapter, table, table + N), Source().RemoteEnd(), DiscoverAll());
        else
            WalkDevices(Source().Local(table, table + N), Source().LocalEnd(), DiscoverAll());
        // The recorders die on return, so the rows must let go of them here.
        for (DeviceMatchRecord& row : table) row.creator = nullptr;
        return offers;
    }

    // The order of these two matters: devices is initialised from fake.
    FakeCallTable fake;
    NexaFakeDevices devices{fake};
};

// Local matching does not stop at the first hit, so the expected lists may name one device several
// times.
TEST_F(DeviceMatchTablesTest, LocalDevicesAreOfferedToEveryRowTheyMatchUnderOneHandle) {
    struct Case {
        const char* name;
        std::vector<FakeEisaBoard> eisa;
        std::vector<FakePciController> pci;
        Offers local;
        Offers adapters;
    };
    // The offers follow from the row values: class 0x0C0400 with subsystem 0xF0950E11 fits adapter
    // row 3 exactly and row 10 through its wildcard, giving {3, 100} and {10, 100}. Subsystem
    // 0x0E11FFFF has the class of many rows but the subsystem of none, so both lists stay empty.
    const Case cases[] = {
        {"Fibre Channel adapter of row 3: also the generic row",
         {},
         {{0x0C0400, 0xF0950E11}},
         {},
         {{3, 100}, {10, 100}}},
        {"Fibre Channel adapter of row 4", {}, {{0x0C0400, 0xF09510DF}}, {}, {{4, 100}, {10, 100}}},
        {"another Fibre Channel adapter: the generic row only", {}, {{0x0C0400, 0x10770100}}, {}, {{10, 100}}},
        {"CISS controller: a local controller and a host adapter",
         {},
         {{0x010400, 0x0E114080}},
         {{11, 100}},
         {{5, 100}}},
        {"the last CISS family", {}, {{0x010400, 0x0E11409B}}, {{15, 100}}, {{9, 100}}},
        {"ida controller: a local controller only", {}, {{0x010400, 0x0E114040}}, {{6, 100}}, {}},
        // Row 0 holds the same value as its board id but is no PCI row.
        {"PCI subsystem of the EISA row", {}, {{0x018000, 0x0E114030}}, {{1, 100}}, {}},
        {"EISA controller", {{0, 0x0E114030}}, {}, {{0, 200}}, {}},
        {"EISA adapter", {{0, 0x0E117200}}, {}, {}, {{0, 200}}},
        {"unknown subsystem of the RAID class", {}, {{0x010400, 0x0E11FFFF}}, {}, {}},
        {"two controllers of one row, in enumeration order",
         {},
         {{0x010400, 0x0E11409A}, {0x010400, 0x0E11409A}},
         {{14, 100}, {14, 101}},
         {{8, 100}, {8, 101}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are replaced for each case, so no device of an earlier case remains.
        devices.eisa = c.eisa;
        devices.pci = c.pci;
        // The same devices go through both tables, which shows that a CISS controller keeps handle
        // 100 whether it is found as a controller or as an adapter.
        EXPECT_EQ(Walk(LocalControllerTable), c.local);
        EXPECT_EQ(Walk(HostAdapterTable), c.adapters);
    }
}

// Unlike a local device, a remote target is expected in one row at most.
TEST_F(DeviceMatchTablesTest, RemoteTargetGoesToTheFirstRowWithItsTypeAndExactTexts) {
    struct Case {
        const char* name;
        uint8_t type;
        std::string vendor, product;
        std::vector<int> rows;
    };
    // The near misses show that the texts are compared over their full width and by case. A
    // product one blank short fails, and so does "VANTRA KM      X", which differs in the last of
    // its 16 characters. The switch is found with type 3 as well as 12, because its row accepts
    // any type.
    const Case cases[] = {
        {"QBX7700", 12, "TARVEX  ", "QBX7700         ", {1}},
        {"array controller", 12, "TARVEX  ", "ARRAY CONTROLLER", {0}},
        {"tower", 12, "TARVEX  ", "DISK TOWER 6200 ", {2}},
        {"tower S", 12, "TARVEX  ", "DISK TOWER 6200S", {7}},
        {"cluster", 12, "TARVEX  ", "VT CLUSTER 3300 ", {6}},
        {"a maker's product the table lacks", 12, "TARVEX  ", "QBX7700S        ", {}},
        {"unknown product", 12, "TARVEX  ", "QBX9999         ", {}},
        {"trailing blank missing", 12, "TARVEX  ", "QBX7700        ", {}},
        {"trailing blank replaced", 12, "TARVEX  ", "VANTRA KM      X", {}},
        {"another peripheral type", 0, "TARVEX  ", "QBX7700         ", {}},
        {"mixed-case vendor of a controller", 12, "Tarvex  ", "QBX7700         ", {}},
        {"switch", 3, "Tarvex  ", "QBX Fabric Sw 4 ", {3}},
        {"switch of any type", 12, "Tarvex  ", "QBX Fabric Sw 4 ", {3}},
        {"switch with the upper-case vendor", 3, "TARVEX  ", "QBX Fabric Sw 4 ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected rows are the same for both interfaces, so the interface a target is reached
        // through must not affect the match.
        for (uint32_t interface : {kNexaInterfaceCiss, kNexaInterfaceFibreArray}) {
            devices.targets = {{interface, c.type, c.vendor, c.product}};
            std::vector<int> rows;
            // The handle is dropped, as the cases state just the row.
            for (const auto& offer : Walk(RemoteDeviceTable, true)) rows.push_back(offer.first);
            EXPECT_EQ(rows, c.rows) << "interface " << interface;
        }
    }
}

// Checks the stored bytes rather than the matching, so a wrongly copied text shows up here
// directly.
TEST_F(DeviceMatchTablesTest, RemoteRowsUseTheMakersIdentifiers) {
    for (const DeviceMatchRecord& row : RemoteDeviceTable) {
        // The wildcard type marks the switch row, whose vendor text is not the maker's.
        if (row.scsiType == kMatchAnyType) continue;  // the switch row
        EXPECT_EQ(std::memcmp(row.inquiryVendor, maker::kVendorId, kInquiryVendorLength), 0);
        // The byte after the product text must be zero so that the field can be read as a C
        // string; it comes from the clearing in Fill.
        EXPECT_EQ(row.inquiryProduct[kInquiryProductLength], '\0');
    }
    // A shorter identifier would make the fixed-length copy in Fill read past its end.
    for (const char* product : maker::kProductIds) EXPECT_EQ(std::strlen(product), maker::kProductIdLength);
}

// Uses the factories of the real table instead of recorders, so it also checks that row positions
// and creator classes agree.
TEST_F(DeviceMatchTablesTest, RealAdapterCreatorsListADeviceOncePerMatchingRow) {
    // The first device gets handle 100 and fits rows 3 and 10; the second gets 101 and fits row 8.
    devices.pci = {{0x0C0400, 0xF0950E11}, {0x010400, 0x0E11409A}};
    QHostContext host;
    FakeBusInterface bus(host, fake);
    HostAdapterList adapters;
    // The adapter factories read no other target than these two, so the rest may stay null.
    CreatorTargets targets;
    targets.bus = &bus;
    targets.adapters = &adapters;
    {
        // The inner block ends the life of the creators before the slots are checked again below,
        // while the adapters they listed stay.
        TableCreators creators(std::begin(HostAdapterTable), std::end(HostAdapterTable), kHostAdapterCreators, targets);
        for (const DeviceMatchRecord& row : HostAdapterTable) EXPECT_NE(row.creator, nullptr);
        WalkDevices(Source().Local(std::begin(HostAdapterTable), std::end(HostAdapterTable)), Source().LocalEnd(),
                    DiscoverAll());
    }
    std::vector<std::pair<int, uint16_t>> listed;
    for (const QHostControllerPtr& adapter : adapters) listed.push_back({adapter.GetType(), adapter.GetHandle()});
    // The order shows that the walk goes row by row, not device by device: row 3 lists 100, row 8
    // lists 101, and row 10 then lists 100 again.
    EXPECT_EQ(listed, (std::vector<std::pair<int, uint16_t>>{{QHostControllerType::kPciEmulexHostController, 100},
                                                             {QHostControllerType::kPciCiss11HostController, 101},
                                                             {QHostControllerType::kGenericHostController, 100}}));
    for (const DeviceMatchRecord& row : HostAdapterTable) EXPECT_EQ(row.creator, nullptr);
}

// Stands for a creator whose model object cannot be built: the error arises in the middle of a
// walk, once a device is offered.
class ThrowingSetup : public NexaDeviceSetup {
public:
    void Setup(NEXA_HANDLE) override { throw std::runtime_error("model object not built"); }
};

// Ignores the targets, which lets the test pass an empty CreatorTargets.
std::unique_ptr<NexaDeviceSetup> MakeThrowing(const CreatorTargets&) { return std::make_unique<ThrowingSetup>(); }

// Kept at namespace scope because a CreatorFactory is a plain function pointer and can carry no
// state of its own.
int madeBeforeFailing = 0;
std::unique_ptr<NexaDeviceSetup> MakeThenFail(const CreatorTargets&) {
    // The test is made before the decrement: from 3, the calls see 3, 2, 1 and 0, so three
    // creators are made and the fourth call throws.
    if (madeBeforeFailing-- == 0) throw std::runtime_error("no creator");
    return std::make_unique<ThrowingSetup>();
}

// Covers two ways out: an error during the walk, where the destructor of TableCreators empties the
// rows, and an error in its constructor, where no destructor runs.
TEST_F(DeviceMatchTablesTest, AnErrorLeavingAWalkLeavesEveryRowEmpty) {
    // This device matches local row 11; without a match Setup would not be called and nothing
    // would be thrown.
    devices.pci = {{0x010400, 0x0E114080}};
    // One factory per row is needed, since the constructor indexes the array by row.
    const std::vector<CreatorFactory> throwing(kLocalControllerRows, MakeThrowing);
    EXPECT_THROW(
        {
            TableCreators creators(std::begin(LocalControllerTable), std::end(LocalControllerTable), throwing.data(),
                                   CreatorTargets());
            WalkDevices(Source().Local(std::begin(LocalControllerTable), std::end(LocalControllerTable)),
                        Source().LocalEnd(), DiscoverAll());
        },
        std::runtime_error);
    for (const DeviceMatchRecord& row : LocalControllerTable) EXPECT_EQ(row.creator, nullptr);

    // A creator that cannot be made leaves no slot set either.
    madeBeforeFailing = 3;
    // With eight rows the failure comes at the fourth, before the constructor reaches the loop
    // that sets the slots.
    const std::vector<CreatorFactory> failing(kRemoteDeviceRows, MakeThenFail);
    EXPECT_THROW(
        TableCreators(std::begin(RemoteDeviceTable), std::end(RemoteDeviceTable), failing.data(), CreatorTargets()),
        std::runtime_error);
    for (const DeviceMatchRecord& row : RemoteDeviceTable) EXPECT_EQ(row.creator, nullptr);
}

// A source with a null call table must yield an empty walk, even for a device that would match.
TEST_F(DeviceMatchTablesTest, WithoutACommandLibraryNoRowIsOffered) {
    devices.pci = {{0x010400, 0x0E114080}};
    Offers offers;
    RowRecorder recorder(0, offers);
    // One recorder can serve the whole table because no offer is expected and its row number does
    // not matter.
    for (DeviceMatchRecord& row : LocalControllerTable) row.creator = &recorder;
    const NexaDeviceSource none(nullptr, kHost);
    WalkDevices(none.Local(std::begin(LocalControllerTable), std::end(LocalControllerTable)), none.LocalEnd(),
                DiscoverAll());
    WalkDevices(none.Remote(kAdapter, std::begin(RemoteDeviceTable), std::end(RemoteDeviceTable)), none.RemoteEnd(),
                DiscoverAll());
    // The recorder is local to this test, so the global table must not keep its address.
    for (DeviceMatchRecord& row : LocalControllerTable) row.creator = nullptr;
    EXPECT_TRUE(offers.empty());
    EXPECT_TRUE(fake.Calls().empty());
}

}  // namespace

namespace {

// The real controller creators over the fake library: a handle already held
// builds nothing, and an external controller the library reports inactive
// is not kept while a local one is.
class ControllerCreatorsTest : public DeviceMatchTablesTest {
protected:
    // Walks the local table, then the remote table behind `kAdapter`.
    void Discover(DiscoveredControllers& controllers) {
        // One set of targets serves both walks; adapters stays null because neither table here
        // lists host adapters.
        CreatorTargets targets;
        targets.bus = &bus_;
        targets.controllers = &controllers;
        targets.switches = &switches_;
        targets.hostAdapter = &adapter_;
        targets.context = &context_;
        {
            // The block removes the local creators before those of the remote table are made, as
            // each set is meant for one walk.
            TableCreators creators(std::begin(LocalControllerTable), std::end(LocalControllerTable),
                                   kLocalControllerCreators, targets);
            WalkDevices(Source().Local(std::begin(LocalControllerTable), std::end(LocalControllerTable)),
                        Source().LocalEnd(), DiscoverAll());
        }
        TableCreators creators(std::begin(RemoteDeviceTable), std::end(RemoteDeviceTable), kRemoteDeviceCreators,
                               targets);
        WalkDevices(Source().Remote(kAdapter, std::begin(RemoteDeviceTable), std::end(RemoteDeviceTable)),
                    Source().RemoteEnd(), DiscoverAll());
    }

    void TearDown() override { QCurrentCache::Set(nullptr); }

    // The bus is built from the host context, so host_ has to be declared before it.
    QHostContext host_;
    FakeBusInterface bus_{host_, fake};
    SwitchList switches_;
    QHostControllerPtr adapter_;
    OnePathContext context_;
};

// Passing the same map to a second discovery is what tests the check for a handle already held.
TEST_F(ControllerCreatorsTest, InactiveExternalControllerIsDroppedAndAHeldHandleIsLeftAlone) {
    devices.pci = {{0x010400, 0x0E114080}};
    // The last value is the handle the target is found under, kept apart from the local
    // controller's 100.
    devices.targets = {{kNexaInterfaceCiss, 12, "TARVEX  ", "QBX7700         ", 160}};
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        // This answer decides whether the external controller is kept; the local creator adds its
        // controller without asking whether it is unavailable.
        fake.SetResult(kSlotisActive, active ? 1 : 0);
        DiscoveredControllers controllers;
        Discover(controllers);
        ASSERT_EQ(controllers.count(100), 1u);  // the local one, whatever the library says
        EXPECT_EQ(controllers.count(160), active ? 1u : 0u);
        // The second walk builds nothing for the handle held: no command reaches it.
        fake.ClearCalls();
        Discover(controllers);
        // When inactive, 160 was never stored, so the second discovery builds it again and drops
        // it again, and the size stays 1. When active, both handles are held and it stays 2.
        EXPECT_EQ(controllers.size(), active ? 2u : 1u);
        int commandsToHeld = 0;
        // Registration is left out because the walk registers a device before the creator can see
        // that its handle is held. What counts is a command whose first argument is handle 100,
        // which building the controller again would send.
        for (const FakeCallTable::Call& call : fake.Calls())
            if (call.slot != kSlotRegisterCtlrContext && !call.args.empty() && call.args[0] == 100) ++commandsToHeld;
        EXPECT_EQ(commandsToHeld, 0);
    }
}

}  // namespace
