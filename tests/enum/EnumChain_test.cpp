// The device iterators on the simulated machine, through the command library,
// the information manager and the CISS plug-in. Each scenario runs in a child
// process of its own, so the library's handles start afresh at 150.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ChainMachine.h"
#include "commands/devices/NexaDeviceSource.h"
#include "commands/binding/QBusInterface.h"

namespace {

// Two controllers of different subsystems; behind the first an external
// controller at bus 0, target 1 of its physical LUN list.
constexpr char kMachine[] = R"(
[machine]
driver-version = 2.4.50

[controller 0]
pci = bus=6 devfn=0x00 slot=2
identity = vendor=0x0E11 device=0x0046 class=0x010400 subsystem=0x0E114080
serial = "PVX2A0C4D1"
drive = bus=0 target=0 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT00017" firmware="HPB7"

[controller 0 remote 0]
address = bus=0 target=1
inquiry = vendor="TARVEX  " product="QBX7700         " type=0x0C
serial = "QBX0REMOTE"

[controller 1]
pci = bus=9 devfn=0x00 slot=5
identity = vendor=0x0E11 device=0x0046 class=0x010400 subsystem=0x0E114082
serial = "PVX2A0C4D2"
)";

// These three values repeat the class and subsystem numbers written in kMachine. A change to the
// machine text must be made here too, or the rows built from them stop matching.
constexpr int32_t kRaidClass = 0x010400;
constexpr int32_t kFirstSubsystem = 0x0E114080;
constexpr int32_t kSecondSubsystem = 0x0E114082;

using Log = std::vector<std::pair<std::string, NEXA_HANDLE>>;

// Stands in for real device set-up by appending its name and the handle to a log. Several setups
// share one log, so the log shows which row found which handle and in what order. It keeps a
// reference, so the log must outlive it.
class RecordingSetup : public NexaDeviceSetup {
public:
    RecordingSetup(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    void Setup(NEXA_HANDLE handle) override { log_.push_back({name_, handle}); }

private:
    std::string name_;
    Log& log_;
};

// Vendor, device and board id are set to match anything, so class and subsystem alone decide a
// local match. Fields not named here stay zero. The record stores a plain pointer to the setup,
// which must stay alive during the walk.
DeviceMatchRecord Row(NexaDeviceSetup* setup, int32_t pciClass, int32_t subsystem) {
    DeviceMatchRecord r{};
    r.boardId = kMatchAnyId;
    r.pciClass = pciClass;
    r.pciVendor = kMatchAnyPciId;
    r.pciDevice = kMatchAnyPciId;
    r.pciSubsystem = subsystem;
    r.creator = setup;
    return r;
}

// The copies carry no terminator, so a string may be as long as its inquiry field but no longer.
// The callers pad with blanks to 8 and 16 characters, because the device's own strings are padded
// that way.
DeviceMatchRecord RemoteRow(NexaDeviceSetup* setup, uint8_t type, const char* vendor, const char* product) {
    DeviceMatchRecord r = Row(setup, kMatchAnyId, kMatchAnyId);
    r.scsiType = type;
    std::memcpy(r.inquiryVendor, vendor, std::strlen(vendor));
    std::memcpy(r.inquiryProduct, product, std::strlen(product));
    return r;
}

// The walk discovery does: skip handle 0, set up the rest.
template <class Iterator>
void Walk(Iterator it, const Iterator& end) {
    // The iterator is a copy, so the caller's own stays where it was. The guard ends the loop
    // after 1000 steps, so an iterator that never equals the end fails the test's expectations
    // instead of hanging the child.
    for (int guard = 0; it != end && guard < 1000; ++guard, it.Advance()) {
        const NexaFoundDevice found = *it;
        if (found.GetHandle() != 0) found.Setup();
    }
}

class EnumChainTest : public vlm::support::ChainMachineTest {
protected:
    EnumChainTest() : ChainMachineTest("enum-chain") {}
    void SetUp() override {
        // A fatal failure inside the base set-up would return from that function alone; the
        // wrapper makes this one return as well, before the machine is written.
        ASSERT_NO_FATAL_FAILURE(ChainMachineTest::SetUp());
        WriteMachine(kMachine);
    }

    // Runs the scenario with the library loaded and the host registered.
    void InChild(const std::function<void(QBusInterface&, const NexaDeviceSource&)>& scenario) const {
        // The bus is built from the host, and the device source from the bus's call table and host
        // handle, so they are made in this order and all live until the scenario returns.
        RunScenario([&scenario] {
            vlm::support::PreloadChain();
            QHostContext host;
            QBusInterface bus(host);
            EXPECT_TRUE(bus.IsLoaded());
            EXPECT_NE(bus.GetHostHandle(), 0) << "the host is registered";
            // The two expectations above do not stop the child, so this check keeps the scenario
            // from running with a library that did not load or a host handle of 0.
            if (!testing::Test::HasFailure()) scenario(bus, NexaDeviceSource(bus.GetCallTable(), bus.GetHostHandle()));
        });
    }
};

TEST_F(EnumChainTest, LocalWalkFindsEachControllerOfItsRowAndReusesHandlesAcrossRows) {
    InChild([](QBusInterface& bus, const NexaDeviceSource& source) {
        Log log;
        RecordingSetup first("first", log), second("second", log), anyRaid("any RAID", log);
        const DeviceMatchRecord rows[] = {Row(&first, kRaidClass, kFirstSubsystem),
                                          Row(&second, kRaidClass, kSecondSubsystem),
                                          Row(&anyRaid, kRaidClass, kMatchAnyId)};
        Walk(source.Local(std::begin(rows), std::end(rows)), source.LocalEnd());
        // Row order comes before controller order: the first two rows find one controller each,
        // then the third row finds both again. It gets 150 and 151 once more, not 152 and 153.
        EXPECT_EQ(log, (Log{{"first", 150}, {"second", 151}, {"any RAID", 150}, {"any RAID", 151}}));
        EXPECT_EQ(bus.DeviceSlot(150), 2);
        EXPECT_EQ(bus.DeviceSlot(151), 5);
        EXPECT_EQ(bus.DeviceBus(150), kNexaSlotPci);
    });
}

TEST_F(EnumChainTest, RowsWithoutAMatchingControllerFindNothing) {
    InChild([](QBusInterface&, const NexaDeviceSource& source) {
        Log log;
        RecordingSetup setup("setup", log);
        // The rows fail for different reasons: a subsystem no controller has, a class no
        // controller has, and a wildcard in the class field. The last has the right subsystem, so
        // kMatchAnyId is expected not to work as a wildcard for the class of a local row.
        const DeviceMatchRecord rows[] = {Row(&setup, kRaidClass, 0x0E114083), Row(&setup, 0x0C0400, kMatchAnyId),
                                          Row(&setup, kMatchAnyId, kFirstSubsystem)};
        EXPECT_TRUE(source.Local(std::begin(rows), std::end(rows)) == source.LocalEnd());
        EXPECT_TRUE(log.empty());
    });
}

TEST_F(EnumChainTest, DaughterBoardRowPassesOverAControllerWithoutTheBoard) {
    InChild([](QBusInterface&, const NexaDeviceSource& source) {
        Log log;
        RecordingSetup setup("setup", log);
        DeviceMatchRecord row = Row(&setup, kRaidClass, kFirstSubsystem);
        row.scsiType = kMatchNeedsFibreDaughterBoard;
        NexaLocalDeviceIterator it = source.Local(&row, &row + 1);
        ASSERT_TRUE(it != source.LocalEnd()) << "the controller matches the row";
        // The iterator stands on the controller, since its class and subsystem match, but yields
        // handle 0 for want of the board. That is the entry Walk must skip, hence the empty log
        // below.
        EXPECT_EQ((*it).GetHandle(), 0);
        Walk(it, source.LocalEnd());
        EXPECT_TRUE(log.empty());
    });
}

TEST_F(EnumChainTest, AdvancingACopyLeavesTheOriginalOnItsController) {
    InChild([](QBusInterface& bus, const NexaDeviceSource& source) {
        Log log;
        RecordingSetup setup("any RAID", log);
        const DeviceMatchRecord row = Row(&setup, kRaidClass, kMatchAnyId);
        NexaLocalDeviceIterator it = source.Local(&row, &row + 1);
        NexaLocalDeviceIterator copy(it);
        copy.Advance();
        // The copy is read before the original, so the test assumes nothing about which controller
        // gets which number and identifies them by slot: 2 for the first, 5 for the second.
        const NEXA_HANDLE second = (*copy).GetHandle();
        const NEXA_HANDLE first = (*it).GetHandle();
        EXPECT_EQ(bus.DeviceSlot(first), 2);
        EXPECT_EQ(bus.DeviceSlot(second), 5);
        copy.Advance();
        EXPECT_TRUE(copy == source.LocalEnd());
        EXPECT_TRUE(it != source.LocalEnd());
    });
}

TEST_F(EnumChainTest, RemoteWalkFindsTheExternalControllerWithItsInquiryIdentity) {
    InChild([](QBusInterface& bus, const NexaDeviceSource& source) {
        Log log;
        RecordingSetup local("local", log), array("array", log), enclosure("enclosure", log), any("any", log);
        const DeviceMatchRecord locals[] = {Row(&local, kRaidClass, kMatchAnyId)};
        // The local walk comes first because the remote walk starts from a controller's handle;
        // the log confirms that 150 is in use before it is passed on.
        Walk(source.Local(std::begin(locals), std::end(locals)), source.LocalEnd());
        ASSERT_EQ(log, (Log{{"local", 150}, {"local", 151}}));

        log.clear();
        // Both rows have the device's type, 12 or 0x0C, and its vendor. They differ in the product
        // alone, so a log with one entry proves that the product is compared.
        const DeviceMatchRecord remotes[] = {RemoteRow(&array, 12, "TARVEX  ", "ARRAY CONTROLLER"),
                                             RemoteRow(&enclosure, 12, "TARVEX  ", "QBX7700         ")};
        Walk(source.Remote(150, std::begin(remotes), std::end(remotes)), source.RemoteEnd());
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].first, "enclosure");
        const NEXA_HANDLE remote = log[0].second;
        EXPECT_GT(remote, 151);
        char vendor[kInquiryVendorLength + 1] = {};
        char product[kInquiryProductLength + 1] = {};
        EXPECT_EQ(bus.VendorId(remote, vendor), 0);
        EXPECT_EQ(bus.ProductId(remote, product), 0);
        EXPECT_STREQ(vendor, "TARVEX  ");
        EXPECT_STREQ(product, "QBX7700         ");

        // A second walk meets the device registered: same handle, no new one.
        log.clear();
        // Here "FFFF" has to match a device whose vendor and product are quite different, so it
        // acts as the wildcard for the inquiry strings.
        const DeviceMatchRecord wildcard[] = {RemoteRow(&any, kMatchAnyType, "FFFF", "FFFF")};
        Walk(source.Remote(150, std::begin(wildcard), std::end(wildcard)), source.RemoteEnd());
        EXPECT_EQ(log, (Log{{"any", remote}}));

        log.clear();
        // The rows are the ones that just matched behind 150, so an empty log can come from the
        // controller but not from the rows.
        Walk(source.Remote(151, std::begin(wildcard), std::end(wildcard)), source.RemoteEnd());
        EXPECT_TRUE(log.empty()) << "nothing behind the second controller";
    });
}

}  // namespace
