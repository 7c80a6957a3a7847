// Device enumeration against a recording call table that plays a library
// with scripted PCI controllers and remote devices.
#include "commands/NexaDeviceSource.h"

#include <gtest/gtest.h>

#include <cstring>

#include "commands/FakeCallTable.h"

namespace {

// Drives the device source, its local and remote iterators, the two match functions and the owned
// context against a scripted library. Handlers in the fixture's SetUp read pci_ and remote_ at the
// time of the call, so a test fills these lists before it makes an iterator. The handlers write
// their answers into the ControllerContext passed by the code under test and return 1 for a hit or
// 0 for the end. Handles come from nextHandle_, and the fake table records the calls, so tests can
// check both what was found and which library slots were used to find it.
constexpr uint16_t kHost = 1;
constexpr int32_t kArrayClass = 0x010400;
constexpr int32_t kCissSubsystem = 0x0E114080;

struct PciController {
    uint32_t subsystem;
    uint16_t vendor, device;
};

struct RemoteDevice {
    uint8_t type;
    const char* vendor;
    const char* product;
    // Zero means the library has no handle for the device yet; the GetTarget handler copies this
    // into hController, from which the new-device iterators tell old from new.
    uint16_t registeredHandle = 0;
    // A nonzero value marks a device that logged in again, which makes a registered device count
    // for the relogged walk.
    uint32_t relogin = 0;
};

class RecordingSetup : public NexaDeviceSetup {
public:
    // Keeps the handles in call order, so a test can compare them with the handles the iterator
    // yielded.
    int Setup(uint16_t handle) override {
        handles.push_back(handle);
        return 1;
    }
    std::vector<uint16_t> handles;
};

DeviceMatchRecord PciRecord(int32_t pciClass, int16_t vendor, int16_t device, int32_t subsystem,
                            NexaDeviceSetup* setup, uint8_t type = 0) {
    // Value initialisation zeroes the inquiry names, so a PCI record carries no vendor or product
    // text.
    DeviceMatchRecord record{};
    record.boardId = kMatchAny;
    record.pciClass = pciClass;
    record.pciVendor = vendor;
    record.pciDevice = device;
    record.pciSubsystem = subsystem;
    record.scsiType = type;
    record.creator = setup;
    return record;
}

// The PCI fields are wildcards here, leaving type and names to decide. The copy stops at the field
// length and takes no terminator: a short name such as FFFF leaves zeros behind it, while a name
// of full width fills its field to the last byte.
DeviceMatchRecord RemoteRecord(uint8_t type, const char* vendor, const char* product, NexaDeviceSetup* setup) {
    DeviceMatchRecord record = PciRecord(kMatchAny, kMatchAny, kMatchAny, kMatchAny, setup, type);
    std::memcpy(record.inquiryVendor, vendor, strnlen(vendor, kInquiryVendorLength));
    std::memcpy(record.inquiryProduct, product, strnlen(product, kInquiryProductLength));
    return record;
}

class NexaDeviceSourceTest : public testing::Test {
protected:
    void SetUp() override {
        // Plays an indexed search: the index counts just the controllers that pass the subsystem
        // filter. With subsystems 4080, 4040, 4080 and 0x0E114080 wanted, index 0 gives the first
        // controller, index 1 the third, and index 2 returns 0.
        fake_.SetHandler(kSlotFindPciIdX, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* context = reinterpret_cast<ControllerContext*>(a[1]);
            const auto index = uint8_t(a[2]);
            const auto wanted = uint32_t(a[4]);
            int n = 0;
            for (const PciController& c : pci_) {
                // A record's wildcard of -1 arrives here as 0xFFFFFFFF once cast to 32 bits, and
                // then no controller is filtered out.
                if (wanted != 0xFFFFFFFFu && c.subsystem != wanted) continue;
                if (n++ != index) continue;
                context->device.pci = {c.subsystem, c.vendor, c.device};
                context->dwSlotType = kNexaSlotPci;
                return 1;
            }
            return 0;
        });
        // Hands out a fresh number per call, beginning at 150, so an unwanted second registration
        // shows up as a gap in the handles.
        fake_.SetHandler(kSlotRegisterCtlrContext, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* context = reinterpret_cast<ControllerContext*>(a[0]);
            context->hController = nextHandle_++;
            return context->hController;
        });
        fake_.SetResult(kSlotMakeHost, 1);
        // The index runs over remote_ without a filter, since matching is left to the iterator. An
        // index past the list returns 0, which ends the walk.
        fake_.SetHandler(kSlotGetTarget, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* context = reinterpret_cast<ControllerContext*>(a[2]);
            const auto index = size_t(a[3]);
            if (index >= remote_.size()) return 0;
            const RemoteDevice& d = remote_[index];
            context->dwInterfaceType = kNexaInterfaceFibreArray;
            context->hController = d.registeredHandle;
            context->dwRelogin = d.relogin;
            context->device.fibreTarget.bDeviceType = d.type;
            // Copies a fixed 8 and then 16 bytes, so scripted names must be padded with spaces to
            // at least these widths; a shorter literal would be read past its end.
            std::memcpy(context->device.fibreTarget.abVendor, d.vendor, 8);
            std::memcpy(context->device.fibreTarget.abProduct, d.product, 16);
            return 1;
        });
    }
    // Several tests call this as a temporary and go on using the iterator after it is gone, so an
    // iterator must not refer back into its source.
    NexaDeviceSource Source() const { return NexaDeviceSource(fake_.Table().data(), kHost); }
    // Takes the iterator by value and compares before it dereferences, so an iterator that is
    // already at its end gives an empty list.
    template <class Iterator>
    std::vector<uint16_t> Walk(Iterator it, const Iterator& end) {
        std::vector<uint16_t> handles;
        for (; it != end; it.Advance()) handles.push_back((*it).GetHandle());
        return handles;
    }

    FakeCallTable fake_;
    std::vector<PciController> pci_;
    std::vector<RemoteDevice> remote_;
    uint16_t nextHandle_ = 150;
    RecordingSetup setup_;
};

// The context holds one controller's ids, and the rows vary the record around them. The last row
// fixes a rule that is easy to lose: a record without a PCI class matches nothing, even when its
// other fields are wildcards.
TEST(NexaPciMatchTest, RecordsMatchByIdsSubsystemOrWildcards) {
    ControllerContext context{};
    context.device.pci = {0x0E114080, 0x0E11, 0x0046};
    struct Case {
        const char* name;
        DeviceMatchRecord record;
        bool matches;
    };
    const Case cases[] = {
        {"ids and subsystem", PciRecord(kArrayClass, 0x0E11, 0x0046, kCissSubsystem, nullptr), true},
        {"any ids, same subsystem", PciRecord(kArrayClass, -1, -1, kCissSubsystem, nullptr), true},
        {"same ids, any subsystem", PciRecord(kArrayClass, 0x0E11, 0x0046, -1, nullptr), true},
        {"class with everything any", PciRecord(kArrayClass, -1, -1, -1, nullptr), true},
        {"other subsystem", PciRecord(kArrayClass, -1, -1, 0x0E114040, nullptr), false},
        {"other device", PciRecord(kArrayClass, 0x0E11, 0x0047, kCissSubsystem, nullptr), false},
        {"no class, everything any", PciRecord(-1, -1, -1, -1, nullptr), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NexaPciDeviceXtor::Matches(c.record, context), c.matches);
    }
}

// Both contexts leave dwInterfaceType at zero, so type and names must decide the match. Type 255
// stands for any type, and FFFF for any name, but FFFF does not lift the type check: type 0x03
// still fails against 0x0C. QBX7700S differs from QBX7700 in the eighth character alone, so
// comparing a prefix would not do.
TEST(NexaRemoteMatchTest, RecordsMatchByInquiryIdentityOrFFFF) {
    ControllerContext fibre{};
    fibre.device.fibreTarget.bDeviceType = 0x0C;
    std::memcpy(fibre.device.fibreTarget.abVendor, "TARVEX  ", 8);
    std::memcpy(fibre.device.fibreTarget.abProduct, "QBX7700         ", 16);
    ControllerContext scsi{};
    scsi.device.scsi.bDeviceType = 0x01;
    std::memcpy(scsi.device.scsi.abVendor, "TARVEX  ", 8);
    std::memcpy(scsi.device.scsi.abProduct, "DISK TOWER 6200 ", 16);
    struct Case {
        const char* name;
        DeviceMatchRecord record;
        const ControllerContext* context;
        bool matches;
    };
    const Case cases[] = {
        {"fibre identity", RemoteRecord(0x0C, "TARVEX  ", "QBX7700         ", nullptr), &fibre, true},
        {"fibre identity, any type", RemoteRecord(255, "TARVEX  ", "QBX7700         ", nullptr), &fibre, true},
        {"fibre, other product", RemoteRecord(0x0C, "TARVEX  ", "QBX7700S        ", nullptr), &fibre, false},
        {"fibre, other type", RemoteRecord(0x03, "TARVEX  ", "QBX7700         ", nullptr), &fibre, false},
        {"FFFF any type", RemoteRecord(255, "FFFF", "FFFF", nullptr), &fibre, true},
        {"FFFF of the type", RemoteRecord(0x0C, "FFFF", "FFFF", nullptr), &fibre, true},
        {"FFFF of another type", RemoteRecord(0x03, "FFFF", "FFFF", nullptr), &fibre, false},
        {"device behind an array controller", RemoteRecord(0x01, "TARVEX  ", "DISK TOWER 6200 ", nullptr), &scsi, true},
        {"that device, other vendor", RemoteRecord(0x01, "OTHER   ", "DISK TOWER 6200 ", nullptr), &scsi, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NexaFcDeviceXtor::Matches(c.record, *c.context), c.matches);
    }
}

// The middle controller has subsystem 4040 and is passed over without using up a handle, which is
// why the two matches get 150 and 151.
TEST_F(NexaDeviceSourceTest, LocalIteratorYieldsEveryMatchingControllerInLibraryOrder) {
    pci_ = {{0x0E114080, 0x0E11, 0x0046}, {0x0E114040, 0x0E11, 0x0046}, {0x0E114080, 0x0E11, 0x0046}};
    const DeviceMatchRecord records[] = {PciRecord(kArrayClass, -1, -1, kCissSubsystem, &setup_)};
    NexaDeviceSource source = Source();
    auto it = source.Local(std::begin(records), std::end(records));
    std::vector<uint16_t> handles;
    for (; it != NexaDeviceSource::LocalEnd(); it.Advance()) {
        NexaFoundDevice found = *it;
        EXPECT_EQ((*it).GetHandle(), found.GetHandle());  // a second dereference registers nothing new
        // Setup must reach the record's creator with the handle just registered; the last check
        // compares the two lists.
        found.Setup();
        handles.push_back(found.GetHandle());
    }
    EXPECT_EQ(handles, (std::vector<uint16_t>{150, 151}));
    EXPECT_EQ(setup_.handles, handles);
}

TEST_F(NexaDeviceSourceTest, RecordsWithoutAPciClassFindNothing) {
    pci_ = {{0x0E114080, 0x0E11, 0x0046}};
    const DeviceMatchRecord records[] = {PciRecord(-1, -1, -1, kCissSubsystem, &setup_)};
    auto it = Source().Local(std::begin(records), std::end(records));
    // The comparison is needed before the call list is read, but the search itself has already run
    // when Local returns its iterator.
    EXPECT_TRUE(it == NexaDeviceSource::LocalEnd());
    // Sixteen EISA slots asked, and no PCI scan for a record without a class.
    EXPECT_EQ(fake_.SlotsCalled(), std::vector<int>(16, kSlotGetEisaId));
}

// The wildcard record would match a PCI controller, so the immediate end can come only from the
// null table and not from a record that finds nothing.
TEST_F(NexaDeviceSourceTest, WithoutACallTableTheIteratorsEndAtOnce) {
    const DeviceMatchRecord records[] = {PciRecord(kArrayClass, -1, -1, -1, &setup_)};
    NexaDeviceSource unloaded(nullptr, 0);
    EXPECT_TRUE(unloaded.Local(std::begin(records), std::end(records)) == NexaDeviceSource::LocalEnd());
    EXPECT_TRUE(unloaded.Remote(150, std::begin(records), std::end(records)) == NexaDeviceSource::RemoteEnd());
    EXPECT_TRUE(fake_.Calls().empty());
}

// Without the board the iterator still stands on the controller, and it is the dereferenced device
// that is empty: handle 0 and no setup. Code that walks such records therefore has to check the
// handle and cannot rely on reaching the end.
TEST_F(NexaDeviceSourceTest, DaughterBoardRecordYieldsNothingWithoutTheBoard) {
    pci_ = {{0x0E114080, 0x0E11, 0x0046}};
    const DeviceMatchRecord records[] = {
        PciRecord(kArrayClass, -1, -1, kCissSubsystem, &setup_, kNeedsDaughterBoard)};
    for (int installed : {0, 1}) {
        SCOPED_TRACE(installed);
        fake_.SetResult(kSlotisCISSFCDaughterBoardInstalled, installed);
        auto it = Source().Local(std::begin(records), std::end(records));
        ASSERT_TRUE(it != NexaDeviceSource::LocalEnd());
        NexaFoundDevice found = *it;
        EXPECT_EQ(found.GetHandle() != 0, installed == 1);
        EXPECT_EQ(found.GetSetup() != nullptr, installed == 1);
    }
}

// A copy must own its context and position. Both begin on device 0x0046; two steps take the copy
// over 0x0047 to the end, while the original still reads 0x0046.
TEST_F(NexaDeviceSourceTest, AdvancingACopyLeavesTheOriginalOnItsDevice) {
    pci_ = {{0x0E114080, 0x0E11, 0x0046}, {0x0E114080, 0x0E11, 0x0047}};
    const DeviceMatchRecord records[] = {PciRecord(kArrayClass, -1, -1, kCissSubsystem, &setup_)};
    auto original = Source().Local(std::begin(records), std::end(records));
    auto copy = original;
    copy.Advance();
    ASSERT_TRUE(copy != NexaDeviceSource::LocalEnd());
    EXPECT_EQ(original.GetContext()->device.pci.wDeviceId, 0x0046);
    EXPECT_EQ(copy.GetContext()->device.pci.wDeviceId, 0x0047);
    copy.Advance();
    EXPECT_TRUE(copy == NexaDeviceSource::LocalEnd());
    EXPECT_TRUE(original != NexaDeviceSource::LocalEnd());
}

// The wildcard record takes the three devices, and the full identity takes one, because the third
// product has an extra S.
TEST_F(NexaDeviceSourceTest, RemoteIteratorYieldsMatchingDevicesBehindAHost) {
    remote_ = {{0x0C, "TARVEX  ", "QBX7700         "}, {0x01, "OTHER   ", "SOMETHING       "},
               {0x0C, "TARVEX  ", "QBX7700S        "}};
    const DeviceMatchRecord any[] = {RemoteRecord(255, "FFFF", "FFFF", &setup_)};
    const DeviceMatchRecord arrays[] = {RemoteRecord(0x0C, "TARVEX  ", "QBX7700         ", &setup_)};
    NexaDeviceSource source = Source();
    EXPECT_EQ(Walk(source.Remote(150, std::begin(any), std::end(any)), NexaDeviceSource::RemoteEnd()).size(), 3u);
    EXPECT_EQ(Walk(source.Remote(150, std::begin(arrays), std::end(arrays)), NexaDeviceSource::RemoteEnd()).size(), 1u);
    // With no host made, the iterator equals the end just as it would after finding nothing;
    // HasHostController tells these two apart.
    fake_.SetResult(kSlotMakeHost, 0);
    auto refused = source.Remote(150, std::begin(any), std::end(any));
    EXPECT_TRUE(refused == NexaDeviceSource::RemoteEnd());
    EXPECT_FALSE(refused.HasHostController());
}

TEST_F(NexaDeviceSourceTest, NewDeviceIteratorsPassOverRegisteredDevicesUnlessTheyLoggedInAgain) {
    // One device per state: registered as 160 without a new login, not registered, and registered
    // as 161 with a new login.
    remote_ = {{0x0C, "TARVEX  ", "QBX7700         ", 160, 0},
               {0x0C, "TARVEX  ", "QBX7700         ", 0, 0},
               {0x0C, "TARVEX  ", "QBX7700         ", 161, 1}};
    const DeviceMatchRecord any[] = {RemoteRecord(255, "FFFF", "FFFF", &setup_)};
    NexaDeviceSource source = Source();
    // The plain walk yields the unregistered device alone, which gets handle 150.
    EXPECT_EQ(Walk(source.RemoteNew(150, std::begin(any), std::end(any)), NexaRemoteNewDeviceIterator()),
              (std::vector<uint16_t>{150}));
    // Clears the first walk's calls, so the drops counted below belong to the second walk. The
    // fake does not remember registrations, so the middle device counts as new again and takes 200
    // from the reset counter.
    fake_.ClearCalls();
    nextHandle_ = 200;
    // The device that logged in again keeps its handle 161 instead of being registered anew.
    EXPECT_EQ(Walk(source.RemoteNewAndRelogged(150, std::begin(any), std::end(any)),
                   NexaRemoteNewAndReloggedDeviceIterator()),
              (std::vector<uint16_t>{200, 161}));
    std::vector<uint64_t> dropped;
    for (const auto& call : fake_.Calls())
        if (call.slot == kSlotDropHandled) dropped.push_back(call.args[0]);
    // The login mark is taken back once, for 161 and not for the newly registered 200.
    EXPECT_EQ(dropped, std::vector<uint64_t>{161});
}

TEST_F(NexaDeviceSourceTest, FibreWalkEndsEvenWhenTheLibraryNeverStops) {
    fake_.SetHandler(kSlotGetTarget, [](const std::vector<uint64_t>&) { return 1; });  // always another device
    // A record that matches nothing keeps the iterator searching, so its own limit has to stop it.
    const DeviceMatchRecord none[] = {RemoteRecord(0x0C, "NOBODY  ", "NOTHING         ", &setup_)};
    auto it = Source().Remote(150, std::begin(none), std::end(none));
    EXPECT_TRUE(it == NexaDeviceSource::RemoteEnd());
    int targets = 0;
    for (const auto& call : fake_.Calls()) targets += call.slot == kSlotGetTarget;
    // The search gives up after 256 targets.
    EXPECT_EQ(targets, 256);
}

// Covers the two interface types whose contexts hold a library reference, each with its own pair
// of clone and release slots.
TEST_F(NexaDeviceSourceTest, ContextCopiesTakeAndGiveBackTheLibrarysReferences) {
    struct Case {
        uint32_t interfaceType;
        NexaSlot clone, release;
    };
    const Case cases[] = {
        {kNexaInterfaceFibreHost, kSlotpCloneFcHostContext, kSlotDeleteFcHostContext},
        {kNexaInterfaceFibreArray, kSlotpCloneFcRootWrapper, kSlotDeleteFcRootWrapper},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interfaceType);
        // Differs from the original's 0x10, so the release list shows whose reference was given
        // back.
        fake_.SetResult(c.clone, 0x70);  // the clone hook hands out a reference of its own
        fake_.ClearCalls();
        {
            OwnedControllerContext original(fake_.Table().data());
            original.Get().dwInterfaceType = c.interfaceType;
            original.Get().hController = 152;
            // Both reference fields get the same value, which lets one body serve both cases; the
            // interface type picks the slot that is called.
            original.Get().pFcHostContext = reinterpret_cast<void*>(0x10);
            original.Get().device.fibreTarget.dwRootWrapper = 0x10;
            OwnedControllerContext copy(original);
            // One call in total: building and filling the original touches no library slot, and
            // the copy clones once.
            EXPECT_EQ(fake_.SlotsCalled(), std::vector<int>{c.clone});
            EXPECT_EQ(fake_.Calls()[0].args, (std::vector<uint64_t>{152, 0x10}));
        }
        // Each of the two gives back the reference it holds.
        std::vector<uint64_t> released;
        for (const auto& call : fake_.Calls())
            if (call.slot == c.release) released.push_back(call.args[1]);
        // Locals are destroyed in reverse order, so the copy releases 0x70 before the original
        // releases 0x10.
        EXPECT_EQ(released, (std::vector<uint64_t>{0x70, 0x10}));
    }
    // A fresh context is not all zeros: these fields have starting values that a plain memset
    // would lose.
    OwnedControllerContext blank(fake_.Table().data());
    EXPECT_EQ(blank.Get().wSlot, kNexaUnknownSlot);
    EXPECT_EQ(blank.Get().lPortAddress, -1);
    EXPECT_EQ(blank.Get().dwActive, 1u);
    EXPECT_EQ(blank.Get().pCallTable, fake_.Table().data());
}

TEST_F(NexaDeviceSourceTest, InactiveDeviceIteratorEndsOnTheStubsAnswer) {
    // Answers 255 both through the output argument and as the result. The iterator must take that
    // as the end at once while still counting as valid.
    fake_.SetHandler(kSlotGetNextInactiveDevice, [](const std::vector<uint64_t>& a) {
        *reinterpret_cast<uint32_t*>(a[1]) = 255;
        return 255;
    });
    QInactiveDevicesIterator inactive(fake_.Table().data());
    EXPECT_TRUE(inactive.IsValid());
    EXPECT_TRUE(inactive.IsDone());
}

}  // namespace
