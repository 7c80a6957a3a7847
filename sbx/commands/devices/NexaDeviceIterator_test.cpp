// Device iterators over a fake command library: the local walk (EISA, then
// PCI), the remote walks behind a host controller, dereferencing and copies.
#include "commands/devices/NexaDeviceIterator.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "commands/devices/NexaDeviceSource.h"
#include "commands/devices/NexaFakeDevices.h"

namespace {

using Log = std::vector<std::pair<std::string, NEXA_HANDLE>>;

// Tests fill the fake library with boards, controllers or targets, build match rows that point at
// recording setups, and walk an iterator over them. Dereferencing registers a new device, and
// calling Setup on the result appends the row's name and the handle to one shared log, so a single
// comparison checks which row took which device and in what order. New handles are expected to
// count up from 150 and so show the order of registration. The devices must be listed before an
// iterator is built, because building it already moves it onto its first match.
class RecordingSetup : public NexaDeviceSetup {
public:
    RecordingSetup(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    void Setup(NEXA_HANDLE handle) override { log_.push_back({name_, handle}); }

private:
    std::string name_;
    // Held by reference, so setups write into one log in call order; the log has to outlive them.
    Log& log_;
};

// Sets only the class and the subsystem; the other ids keep the values of AnyDeviceRow. A row
// needs a class other than kMatchAnyId to take part in the PCI walk at all.
DeviceMatchRecord PciRow(NexaDeviceSetup* setup, int32_t pciClass, int32_t subsystem) {
    DeviceMatchRecord r = AnyDeviceRow(setup);
    r.pciClass = pciClass;
    r.pciSubsystem = subsystem;
    return r;
}

// Leaves the PCI class as AnyDeviceRow set it, which makes the PCI walk skip the row.
DeviceMatchRecord EisaRow(NexaDeviceSetup* setup, int32_t boardId) {
    DeviceMatchRecord r = AnyDeviceRow(setup);
    r.boardId = boardId;
    return r;
}

class NexaDeviceIteratorTest : public ::testing::Test {
protected:
    static constexpr NEXA_HANDLE kHost = 1;
    static constexpr NEXA_HANDLE kHostController = 150;

    NexaDeviceSource Source() const { return NexaDeviceSource(devices.Table(), kHost); }

    // The walk discovery does: skip handle 0, set up the rest.
    template <class Iterator>
    void Walk(Iterator it, const Iterator& end) {
        // The iterator is taken by value, so the caller's own stays where it was. The guard ends a
        // walk that never reaches its end after 1000 steps, and the test then fails on its log
        // instead of hanging.
        for (int guard = 0; it != end && guard < 1000; ++guard, it.Advance()) {
            const NexaFoundDevice found = *it;
            if (found.GetHandle() != 0) found.Setup();
        }
    }

    // The device kinds SetupContext was told, in call order.
    std::vector<uint64_t> SetupKinds() const {
        std::vector<uint64_t> kinds;
        // SetupContext is called with the host, the record and the kind, so the kind is argument
        // 2.
        for (const FakeCallTable::Call& call : fake.Calls())
            if (call.slot == kSlotSetupContext) kinds.push_back(call.args[2]);
        return kinds;
    }

    // The fake devices are built on the call table and the setups refer to the log, so the table
    // and the log are declared before their users and destroyed after them.
    FakeCallTable fake;
    NexaFakeDevices devices{fake};
    Log log;
    RecordingSetup a{"a", log}, b{"b", log}, c{"c", log};
};

TEST_F(NexaDeviceIteratorTest, LocalWalkYieldsEachRowsControllersInEnumerationOrder) {
    devices.pci = {{0x010400, 0x0E114080}, {0x010400, 0x0E114082}, {0x010400, 0x0E114080}};
    const DeviceMatchRecord rows[] = {PciRow(&a, 0x010400, 0x0E114080), PciRow(&b, 0x010400, 0x0E114082)};
    // The PCI walk finishes one row before it starts the next. Row a therefore takes the first and
    // third controllers as 150 and 151, and row b gets the second one last, as 152.
    Walk(Source().Local(std::begin(rows), std::end(rows)), Source().LocalEnd());
    EXPECT_EQ(log, (Log{{"a", 150}, {"a", 151}, {"b", 152}}));
    EXPECT_EQ(SetupKinds(), (std::vector<uint64_t>{kSetupPciDevice, kSetupPciDevice, kSetupPciDevice}));
}

TEST_F(NexaDeviceIteratorTest, ClassOnlyRowAsksForTheClassAndTakesEachControllerOfIt) {
    devices.pci = {{0x0C0400, 0xF09510DF}, {0x010400, 0x0E114080}, {0x0C0400, 0x0E11A0FC}};
    const DeviceMatchRecord rows[] = {PciRow(&a, 0x0C0400, kMatchAnyId)};
    Walk(Source().Local(std::begin(rows), std::end(rows)), Source().LocalEnd());
    EXPECT_EQ(log, (Log{{"a", 150}, {"a", 151}}));
    for (const FakeCallTable::Call& call : fake.Calls())
        if (call.slot == kSlotFindPciIdX) {
            // FindPciIdX receives the host, the record, the position, the class and the subsystem.
            // The open subsystem goes out as all one bits, so arguments 3 and 4 show that only the
            // class narrows the search.
            EXPECT_EQ(call.args[3], 0x0C0400u);
            EXPECT_EQ(call.args[4], 0xFFFFFFFFu);
        }
}

TEST_F(NexaDeviceIteratorTest, LocalWalkWithoutPciRowsIsAtItsEndAtOnce) {
    devices.pci = {{0x010400, 0x0E114080}};
    // Row b names a subsystem that is present but leaves the class open, and the PCI walk passes
    // over such a row without asking the library.
    const DeviceMatchRecord rows[] = {EisaRow(&a, 0x0E114030), PciRow(&b, kMatchAnyId, 0x0E114080)};
    NexaLocalDeviceIterator it = Source().Local(std::begin(rows), std::end(rows));
    EXPECT_TRUE(it == Source().LocalEnd());
    // Building the iterator has already tried the EISA slots from 0 to the last one, which makes
    // one call more than the last slot's number.
    EXPECT_EQ(fake.CallsOf(kSlotGetEisaId), static_cast<int>(kLastEisaSlot) + 1);
    EXPECT_EQ(fake.CallsOf(kSlotFindPciIdX), 0);
}

TEST_F(NexaDeviceIteratorTest, EisaBoardsComeBeforePciControllers) {
    devices.eisa = {{3, 0x0E114030}, {9, 0x12345678}};
    devices.pci = {{0x010400, 0x0E114080}};
    // The PCI row stands first on purpose: the bus decides the order, not the table. The board in
    // slot 9 has an id that no row names, so it leaves no entry in the log.
    const DeviceMatchRecord rows[] = {PciRow(&b, 0x010400, 0x0E114080), EisaRow(&a, 0x0E114030)};
    Walk(Source().Local(std::begin(rows), std::end(rows)), Source().LocalEnd());
    EXPECT_EQ(log, (Log{{"a", 150}, {"b", 151}}));
    EXPECT_EQ(SetupKinds(), (std::vector<uint64_t>{kSetupEisaDevice, kSetupPciDevice}));
}

TEST_F(NexaDeviceIteratorTest, DaughterBoardRowYieldsTheControllerOnlyWithTheBoard) {
    struct Case {
        int boardAnswer;
        NEXA_HANDLE expectedHandle;
        Log expectedLog;
    };
    // Without the daughter board the iterator still stands on the controller, but dereferencing
    // gives handle 0 and the walk skips the setup. With the board the handle is 150.
    const Case cases[] = {{0, 0, {}}, {1, 150, {{"a", 150}}}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.boardAnswer);
        log.clear();
        // The fake lives through both cases, so the log and the handle counter are set back to let
        // each case start from 150.
        devices.nextHandle = 150;
        devices.daughterBoardAnswer = t.boardAnswer;
        devices.pci = {{0x010400, 0x0E114080}};
        DeviceMatchRecord row = PciRow(&a, 0x010400, 0x0E114080);
        row.scsiType = kMatchNeedsFibreDaughterBoard;
        NexaLocalDeviceIterator it = Source().Local(&row, &row + 1);
        EXPECT_EQ((*it).GetHandle(), t.expectedHandle);
        // The walk runs on a copy made after the dereference above. The copy carries the handle
        // along, so the log shows 150 again and not 151.
        Walk(it, Source().LocalEnd());
        EXPECT_EQ(log, t.expectedLog);
    }
}

TEST_F(NexaDeviceIteratorTest, DereferenceRegistersTheContextOnceAndReusesItsHandle) {
    devices.pci = {{0x010400, 0x0E114080}};
    fake.SetHandler(kSlotRegisterCtlrContext, [](const std::vector<uint64_t>& args) -> int64_t {
        auto* context = reinterpret_cast<ControllerContext*>(args[0]);
        EXPECT_EQ(context->wSignature, kControllerContextSignature);
        EXPECT_EQ(context->wVersion, kControllerContextVersion);
        // The handler stores the handle in the context as well as returning it. The second
        // dereference finds it there and does not register the device again.
        context->hController = 170;
        return 170;
    });
    const DeviceMatchRecord row = PciRow(&a, 0x010400, 0x0E114080);
    NexaLocalDeviceIterator it = Source().Local(&row, &row + 1);
    EXPECT_EQ((*it).GetHandle(), 170);
    EXPECT_EQ((*it).GetHandle(), 170);
    EXPECT_EQ(fake.CallsOf(kSlotRegisterCtlrContext), 1);
}

TEST_F(NexaDeviceIteratorTest, AdvancingACopyLeavesTheOriginalOnItsDevice) {
    devices.pci = {{0x010400, 0x0E114080}, {0x010400, 0x0E114082}};
    const DeviceMatchRecord rows[] = {PciRow(&a, 0x010400, 0x0E114080), PciRow(&b, 0x010400, 0x0E114082)};
    NexaLocalDeviceIterator it = Source().Local(std::begin(rows), std::end(rows));
    // The copy has its own extractor and its own current device. Advancing it onto row b's
    // controller must leave the original on row a's.
    NexaLocalDeviceIterator copy(it);
    copy.Advance();
    (*it).Setup();
    (*copy).Setup();
    copy.Advance();
    EXPECT_TRUE(copy == Source().LocalEnd());
    EXPECT_FALSE(it == Source().LocalEnd());
    NexaLocalDeviceIterator assigned;
    // Assignment takes over the position too. The assigned iterator advances onto the second
    // controller by itself and registers it anew, which is why row b appears twice, with handles
    // 151 and 152.
    assigned = it;
    assigned.Advance();
    (*assigned).Setup();
    EXPECT_EQ(log, (Log{{"a", 150}, {"b", 151}, {"b", 152}}));
}

TEST_F(NexaDeviceIteratorTest, RunningIteratorEqualsNoOtherIteratorAndEndsAreEqual) {
    devices.pci = {{0x010400, 0x0E114080}};
    const DeviceMatchRecord row = PciRow(&a, 0x010400, 0x0E114080);
    NexaLocalDeviceIterator it = Source().Local(&row, &row + 1);
    // Equality means that both sides are at their end, so a running iterator differs even from
    // itself. A walk needs no more than that to compare with an end iterator.
    EXPECT_FALSE(it == it);
    EXPECT_TRUE(it != Source().LocalEnd());
    EXPECT_TRUE(Source().LocalEnd() == Source().LocalEnd());
    EXPECT_EQ((*Source().LocalEnd()).GetHandle(), 0);
}

TEST_F(NexaDeviceIteratorTest, WithoutALibraryIteratorsAreAtTheirEndAndCallNothing) {
    devices.pci = {{0x010400, 0x0E114080}};
    devices.targets = {{kNexaInterfaceFibreArray, 12, "TARVEX  ", "QBX7700         "}};
    const DeviceMatchRecord rows[] = {PciRow(&a, 0x010400, 0x0E114080),
                                      RemoteDeviceRow(&b, kMatchAnyType, "FFFF", "FFFF")};
    // With a null table the iterators must be at their end straight after construction, without a
    // single library call, although matching devices are listed.
    const NexaDeviceSource none(nullptr, kHost);
    EXPECT_TRUE(none.Local(std::begin(rows), std::end(rows)) == none.LocalEnd());
    EXPECT_TRUE(none.Remote(kHostController, std::begin(rows), std::end(rows)) == none.RemoteEnd());
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(NexaDeviceIteratorTest, RemoteWalkOffersEachTargetToItsFirstMatchingRow) {
    devices.targets = {
        {kNexaInterfaceFibreArray, 12, "TARVEX  ", "QBX7700         "},
        {kNexaInterfaceCiss, 12, "TARVEX  ", "ARRAY CONTROLLER"},
        {kNexaInterfaceFibreArray, 12, "TARVEX  ", "NOT IN THE TABLE"},
        {kNexaInterfaceFibreArray, 12, "TARVEX  ", "ARRAY CONTROLLER"},
    };
    // Rows a and c both fit the array controllers, but a comes first and takes them, so c never
    // appears in the log. The third target fits no row and is passed over.
    const DeviceMatchRecord rows[] = {RemoteDeviceRow(&a, 12, "TARVEX  ", "ARRAY CONTROLLER"),
                                      RemoteDeviceRow(&b, 12, "TARVEX  ", "QBX7700         "),
                                      RemoteDeviceRow(&c, kMatchAnyType, "TARVEX  ", "ARRAY CONTROLLER")};
    Walk(Source().Remote(kHostController, std::begin(rows), std::end(rows)), Source().RemoteEnd());
    EXPECT_EQ(log, (Log{{"b", 150}, {"a", 151}, {"a", 152}}));
    // The second target has the CISS interface and is set up as a host array device, while the two
    // fibre targets get the other kind.
    EXPECT_EQ(SetupKinds(), (std::vector<uint64_t>{kSetupFibreTarget, kSetupHostArrayDevice, kSetupFibreTarget}));
    ASSERT_EQ(fake.Calls()[0].slot, kSlotMakeHost);
    EXPECT_EQ(fake.Calls()[0].args, (std::vector<uint64_t>{kHost, kHostController}));
    std::vector<uint64_t> indexes;
    for (const FakeCallTable::Call& call : fake.Calls())
        if (call.slot == kSlotGetTarget) {
            EXPECT_EQ(call.args[1], kHostController);
            indexes.push_back(call.args[3]);
        }
    // Four targets take five requests: indexes 0 to 3 answer with a target, and the failure at
    // index 4 ends the walk.
    EXPECT_EQ(indexes, (std::vector<uint64_t>{0, 1, 2, 3, 4}));
}

TEST_F(NexaDeviceIteratorTest, WildcardRowOfAnyTypeTakesEveryRemoteDevice) {
    devices.targets = {{kNexaInterfaceFibreArray, 12, "TARVEX  ", "QBX7700         "},
                       {kNexaInterfaceFibreArray, 3, "Tarvex  ", "QBX Fabric Sw 4 "},
                       {kNexaInterfaceCiss, 0, "VENDOR  ", "DISK            "}};
    // The targets differ in type, vendor and interface, and the last one uses the other record
    // layout, yet the one row takes them all.
    const DeviceMatchRecord row = RemoteDeviceRow(&a, kMatchAnyType, "FFFF", "FFFF");
    Walk(Source().Remote(kHostController, &row, &row + 1), Source().RemoteEnd());
    EXPECT_EQ(log, (Log{{"a", 150}, {"a", 151}, {"a", 152}}));
}

TEST_F(NexaDeviceIteratorTest, ControllerThatCannotHostHasNoRemoteDevices) {
    // MakeHost answers 0, so no host controller is kept and no target may be asked for.
    devices.makeHostAnswer = 0;
    devices.targets = {{kNexaInterfaceFibreArray, 12, "TARVEX  ", "QBX7700         "}};
    const DeviceMatchRecord row = RemoteDeviceRow(&a, kMatchAnyType, "FFFF", "FFFF");
    NexaRemoteNewDeviceIterator fresh(kHost, devices.Table(), kHostController, &row, &row + 1);
    EXPECT_FALSE(fresh.HasHostController());
    EXPECT_TRUE(Source().Remote(kHostController, &row, &row + 1) == Source().RemoteEnd());
    EXPECT_EQ(fake.CallsOf(kSlotGetTarget), 0);
}

TEST_F(NexaDeviceIteratorTest, RegisteredTargetKeepsItsHandleAndIsNotSetUpAgain) {
    FakeTarget known{kNexaInterfaceFibreArray, 12, "TARVEX  ", "QBX7700         "};
    known.handle = 160;
    devices.targets = {known};
    const DeviceMatchRecord row = RemoteDeviceRow(&a, 12, "TARVEX  ", "QBX7700         ");
    Walk(Source().Remote(kHostController, &row, &row + 1), Source().RemoteEnd());
    // A device that already has a handle is still handed to its setup, under that handle; only the
    // library's context setup and registration are left out.
    EXPECT_EQ(log, (Log{{"a", 160}}));
    EXPECT_EQ(fake.CallsOf(kSlotSetupContext), 0);
    EXPECT_EQ(fake.CallsOf(kSlotRegisterCtlrContext), 0);
}

TEST_F(NexaDeviceIteratorTest, NewDeviceWalksPassOverRegisteredDevicesUnlessTheyLoggedInAgain) {
    FakeTarget fresh{kNexaInterfaceFibreArray, 12, "TARVEX  ", "QBX7700         "};
    FakeTarget known = fresh;
    known.handle = 160;
    FakeTarget relogged = fresh;
    relogged.handle = 161;
    relogged.relogin = 1;
    // The three targets cover the cases: registered, not yet registered, and registered but logged
    // in again.
    devices.targets = {known, fresh, relogged};
    const DeviceMatchRecord row = RemoteDeviceRow(&a, 12, "TARVEX  ", "QBX7700         ");

    Walk(NexaRemoteNewDeviceIterator(kHost, devices.Table(), kHostController, &row, &row + 1),
         NexaRemoteNewDeviceIterator());
    EXPECT_EQ(log, (Log{{"a", 150}}));
    EXPECT_EQ(fake.CallsOf(kSlotDropHandled), 0);

    log.clear();
    fake.ClearCalls();
    NexaRemoteNewAndReloggedDeviceIterator it(kHost, devices.Table(), kHostController, &row, &row + 1);
    EXPECT_TRUE(it.HasHostController());
    Walk(it, NexaRemoteNewAndReloggedDeviceIterator());
    // The fake's target list still shows the second target without a handle, so this walk
    // registers it again, as 151. The relogged device keeps 161, and the plain registered one,
    // 160, is passed over.
    EXPECT_EQ(log, (Log{{"a", 151}, {"a", 161}}));
    // Only the relogged device has its old handling dropped, once and by its own handle.
    ASSERT_EQ(fake.CallsOf(kSlotDropHandled), 1);
    for (const FakeCallTable::Call& call : fake.Calls()) {
        if (call.slot == kSlotDropHandled) {
            EXPECT_EQ(call.args, (std::vector<uint64_t>{161}));
        }
    }
}

TEST_F(NexaDeviceIteratorTest, IteratorKeepsItsOwnCopyOfTheRows) {
    devices.pci = {{0x010400, 0x0E114080}, {0x010400, 0x0E114080}};
    DeviceMatchRecord row = PciRow(&a, 0x010400, 0x0E114080);
    NexaLocalDeviceIterator it = Source().Local(&row, &row + 1);
    // The caller's row changes after the iterator is built. If the iterator still read it, the
    // second controller would no longer match and the log would stop at 150.
    row = PciRow(&b, 0x010400, 0x0E114082);
    Walk(it, Source().LocalEnd());
    EXPECT_EQ(log, (Log{{"a", 150}, {"a", 151}}));
}

}  // namespace
