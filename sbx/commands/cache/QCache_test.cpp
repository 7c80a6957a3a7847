// The command cache over a recording call table: reads only when needed,
// invalidation, independent copies, faults and the send members.
#include "commands/cache/QCache.h"

#include <gtest/gtest.h>

#include <cstring>

#include "commands/binding/FakeCallTable.h"

namespace {

// The handle given to the caches in these tests. Where a test looks at recorded arguments it sits
// at index 0, so index 1 is the first argument after it.
constexpr unsigned short H = 150;

// Fixture whose caches work over the fake call table, so a test can script what each library slot
// answers and then count the calls that reached it.
class QCacheTest : public FakeBusTest {
protected:
    void SetUp() override {
        // Every read slot answers zeros and success unless a test says otherwise.
        Answer(kSlotIdentifyController, 1, 512, 0);
        Answer(kSlotSenseConfiguration, 2, 512, 0);
        Answer(kSlotSenseCacheStatus, 1, 512, 0);
        Answer(kSlotManageMnPParameters, 3, 128, 0);
        fake_.ClearCalls();
    }
    // Scripts one slot: argument is the zero-based position of the output pointer in the call,
    // length the bytes written there. IdentifyController(handle, data) has its buffer at 1;
    // SenseConfiguration also takes a drive, which moves it to 2. A result other than 0 stands for
    // a failed call.
    void Answer(NexaSlot slot, int argument, int length, int result, unsigned char fill = 0) {
        fake_.SetFill(slot, argument, length, fill, result);
    }
    // Lists the fault codes in recorded order without clearing them, so a later call in the same
    // test sees the earlier faults as well.
    std::vector<int> Faults(const QCache& cache) const {
        std::vector<int> codes;
        for (QErrorListIterator it = cache.GetFaults(); it.HasCurrent(); ++it) codes.push_back(it.Current()->GetCode());
        return codes;
    }
    // The cache is returned as a temporary and built directly in the caller's variable, so the
    // copy constructor is not involved here.
    QCache MakeCache(uint16_t buses = kDefaultCacheBuses) {
        return QCache(bus_, H, buses, kDefaultCacheTargets, kDefaultCacheLogicalDrives, kDefaultCacheBusEntries,
                      QCommandCapabilitySet(QCommandCapabilitySet::Map{{1, 104}}));
    }
};

// Fetch copies the held command into the caller's, so the first fetch pays for the read and the
// second finds valid data. Invalidate makes the third fetch pay again, hence two calls in total.
TEST_F(QCacheTest, TwoFetchesCostOneCallAndInvalidateForcesTheNext) {
    QCache cache = MakeCache();
    QCmdIdController first, second;
    cache.Fetch(first);
    cache.Fetch(second);
    EXPECT_EQ(fake_.CallsOf(kSlotIdentifyController), 1);
    EXPECT_TRUE(second.IsDataValid());
    cache.Invalidate();
    EXPECT_FALSE(second.IsDataValid());  // copies share the reset buffer
    QCmdIdController third;
    cache.Fetch(third);
    EXPECT_EQ(fake_.CallsOf(kSlotIdentifyController), 2);
}

// A failed read leaves the held data invalid, so the second fetch tries again instead of reusing
// the failure, and the list holds 516 twice.
TEST_F(QCacheTest, FetchWithoutTheLibraryRecords516EachTime) {
    QHostContext unknown(7, "", "");
    QBusInterface absent(unknown);
    QCache cache(absent, H, 4, 64, 32, 32, QCommandCapabilitySet(QCommandCapabilitySet::Map{}));
    QCmdIdController command;
    cache.Fetch(command);
    EXPECT_FALSE(command.IsDataValid());
    cache.Fetch(command);
    EXPECT_EQ(Faults(cache), (std::vector<int>{516, 516}));
}

// The single configuration read comes from the first fetch. The store keeps valid data, and the
// copied cache took over valid data too, so neither later fetch calls the library.
TEST_F(QCacheTest, StoredChangeIsFetchedWithoutTheControllerAndACopyMadeBeforeKeepsTheOld) {
    QCache cache = MakeCache();
    QCmdSetLogDrvConfig config(3);
    cache.Fetch(config);
    QCache before(cache);
    config.SetCursor(10).Put(uint16_t{2});
    cache.Store(config);
    QCmdSetLogDrvConfig again(3), old(3);
    cache.Fetch(again);
    before.Fetch(old);
    // oldValue starts at 9 so that the expected 0 can only come from the buffer, not from a Get
    // that did nothing.
    uint16_t value = 0, oldValue = 9;
    again.SetCursor(10).Get(value);
    old.SetCursor(10).Get(oldValue);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(oldValue, 0);
    EXPECT_EQ(fake_.CallsOf(kSlotSenseConfiguration), 1);
}

// Putting bytes into a command does not make its data valid. After the failed read the stored copy
// therefore still counts as unread, and the next fetch replaces the edit with the controller's
// bytes.
TEST_F(QCacheTest, StoreOfACommandWhoseReadFailedIsReadAgainOnTheNextFetch) {
    Answer(kSlotSenseConfiguration, 2, 512, 1);
    QCache cache = MakeCache();
    QCmdSetLogDrvConfig config(0);
    cache.Fetch(config);
    config.SetCursor(10).Put(uint16_t{2});
    cache.Store(config);
    // The fill differs from the 2 put above, so 0x07 at offset 10 proves a fresh read.
    Answer(kSlotSenseConfiguration, 2, 512, 0, 0x07);
    QCmdSetLogDrvConfig again(0);
    cache.Fetch(again);
    uint8_t byte = 0;
    again.SetCursor(10).Get(byte);
    EXPECT_EQ(byte, 0x07);
    EXPECT_EQ(fake_.CallsOf(kSlotSenseConfiguration), 2);
}

// Two reads are expected, one for drive 0 and one for drive 3, both through the source. The copy
// serves drive 3 from what it copied, and storing 0x55 there must leave the source's byte at 0.
TEST_F(QCacheTest, CopiedCacheHasItsOwnCommands) {
    QCache source = MakeCache();
    QCmdSetLogDrvConfig d0(0), d3(3);
    source.Fetch(d0);
    source.Fetch(d3);
    QCache copy(source);
    QCmdSetLogDrvConfig changed(3);
    copy.Fetch(changed);
    changed.SetCursor(0).Put(uint8_t{0x55});
    copy.Store(changed);
    QCmdSetLogDrvConfig fromSource(3);
    source.Fetch(fromSource);
    uint8_t byte = 0xFF;
    fromSource.SetCursor(0).Get(byte);
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(fake_.CallsOf(kSlotSenseConfiguration), 2);
}

// Two independent causes are checked: the library reporting the controller inactive, and a fault
// 518 in the list while it is still reported active.
TEST_F(QCacheTest, ControllerIsUnavailableWhenInactiveOrAfterFault518) {
    QCache cache = MakeCache();
    fake_.SetResult(kSlotisActive, 1);
    EXPECT_FALSE(cache.IsControllerUnavailable());
    fake_.SetResult(kSlotisActive, 0);
    EXPECT_TRUE(cache.IsControllerUnavailable());
    fake_.SetResult(kSlotisActive, 1);
    // Result 2 of this slot is what records fault 518.
    Answer(kSlotSenseCacheStatus, 1, 512, 2);
    QCmdSenseCacheStatus status;
    cache.Fetch(status);
    EXPECT_TRUE(cache.IsControllerUnavailable());
}

TEST_F(QCacheTest, DirectAtomsSeeTheCurrentCacheAndItsState) {
    // The current cache is one pointer for the whole process, so the test sets its own starting
    // state.
    QCurrentCache::Set(nullptr);
    {
        QCachedDirectDataAtom none(nullptr);
        EXPECT_TRUE(none.IsCacheUnusable());
        EXPECT_FALSE(none.IsCacheValid());
    }
    fake_.SetResult(kSlotisActive, 1);
    QCache a = MakeCache(), b = MakeCache();
    QCurrentCache::Set(&a);
    {
        // A null argument leaves the current cache as it is; only a non-null one switches it.
        QCachedDirectDataAtom keeps(nullptr);
        EXPECT_EQ(QCurrentCache::Get(), &a);
        EXPECT_FALSE(keeps.IsCacheUnusable());
        QCachedDirectDataAtom switches(&b);
        EXPECT_EQ(QCurrentCache::Get(), &b);
        switches.SetValueRead(true);
        EXPECT_TRUE(switches.TakeValueRead());
        // TakeValueRead clears the mark as it returns it, so a second take gives false.
        EXPECT_FALSE(switches.TakeValueRead());
    }
    // The switch outlives the atom that made it: its destructor does not restore the previous
    // cache.
    EXPECT_EQ(QCurrentCache::Get(), &b);
    b.SendCtlrParameters();  // never read: fault 517
    QCachedDirectDataAtom faulty(nullptr);
    EXPECT_TRUE(faulty.IsCacheUnusable());
    // a and b are locals; without this reset the process-wide pointer would dangle once the test
    // ends.
    QCurrentCache::Set(nullptr);
}

// A send never reads on its own. For a drive not yet fetched it records 517 and makes no call;
// after a fetch and a store it writes once.
TEST_F(QCacheTest, SendWritesAChangedHeldCommandOnceAndNothingUnread) {
    QCache cache = MakeCache();
    cache.SendSetLogDrvConfig(3);
    EXPECT_EQ(fake_.CallsOf(kSlotSetConfiguration), 0);
    EXPECT_EQ(Faults(cache), std::vector<int>{517});
    cache.ClearFaults();
    QCmdSetLogDrvConfig config(3);
    cache.Fetch(config);
    config.SetCursor(10).Put(uint16_t{2});
    cache.Store(config);
    cache.SendSetLogDrvConfig(3);
    ASSERT_EQ(fake_.CallsOf(kSlotSetConfiguration), 1);
    EXPECT_EQ(fake_.Calls().back().args[1], 3u);
    // No further fetch is needed: what the cache already holds for drive 3 is enough for this
    // send.
    cache.SendChangeLogDrvConfig(3);
    EXPECT_EQ(fake_.CallsOf(kSlotChangeConfiguration), 1);
}

// QCmdSetCacheConfig marks itself valid even when its source is not, so its own state could not
// stop this send. The unread cache status has to.
TEST_F(QCacheTest, SendCacheConfigOfAnUnreadStatusSendsNothingAndRecords517) {
    QCache cache = MakeCache();
    cache.SendCacheConfig();
    EXPECT_EQ(fake_.CallsOf(kSlotSetCacheConfiguration), 0);
    EXPECT_EQ(Faults(cache), std::vector<int>{517});
}

// Bus and target alone find the held command. It is created with index 5, sent with 9, and then
// fetched through a command carrying 0, which comes back with 9 because Fetch overwrites the
// caller's whole command.
TEST_F(QCacheTest, SendMnPParametersUsesAndKeepsTheGivenIndex) {
    QCache cache = MakeCache();
    QCmdMnPParameters created(1, 2, 5);
    cache.Fetch(created);
    // The fetch went through the same slot; dropping its call leaves only the send's to inspect.
    fake_.ClearCalls();
    cache.SendMnPParameters(1, 2, 9);
    ASSERT_FALSE(fake_.Calls().empty());
    EXPECT_EQ(fake_.Calls().back().slot, kSlotManageMnPParameters);
    EXPECT_EQ(fake_.Calls().back().args[1], 9u);
    QCmdMnPParameters held(1, 2, 0);
    cache.Fetch(held);
    EXPECT_EQ(held.GetDriveIndex(), 9);
}

TEST_F(QCacheTest, ProbeReportsFailureInResultOkAndOneFault) {
    // 4 is a real failure here, unlike 7, which the command accepts as a controller without a
    // feature report.
    fake_.SetResult(kSlotReportFeatures, 4);
    QCache cache = MakeCache();
    // Starts true so that the false below must have been written by the probe.
    bool ok = true;
    EXPECT_FALSE(cache.TryReadController(QCmdReportFeatures::kCode, ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(Faults(cache), std::vector<int>{517});
}

// Counts are exclusive limits: with 4 buses the last valid one is 3, and with 32 logical drives
// the last is 31. The probe, the fetch and the store each add one 517, and none of them reaches
// the library.
TEST_F(QCacheTest, KeysBeyondTheCacheDimensionsAreRefusedWith517) {
    QCache cache = MakeCache(4);
    bool ok = true;
    EXPECT_FALSE(cache.TryReadPhysicalDrive(QCmdIdPhysicalDrive::kCode, 4, 0, ok));
    EXPECT_FALSE(ok);
    QCmdSetLogDrvConfig beyond(32);
    cache.Fetch(beyond);
    cache.Store(beyond);
    EXPECT_FALSE(beyond.IsDataValid());
    EXPECT_EQ(Faults(cache), (std::vector<int>{517, 517, 517}));
    EXPECT_EQ(fake_.CallsOf(kSlotIdentifyPhysicalDrive2) + fake_.CallsOf(kSlotSenseConfiguration), 0);
}

TEST_F(QCacheTest, StoringOneDrivesInfoReplacesOnlyThatDrive) {
    fake_.SetHandler(kSlotReadLogDrvInfo, [](const std::vector<uint64_t>& a) {
        // Fills each drive's answer with its own byte, 0x30 plus the drive number: drive 4 gets
        // 0x34 and drive 5 gets 0x35, so a mix-up between drives would show.
        std::memset(reinterpret_cast<void*>(a[2]), 0x30 + int(a[1]), 26);
        return 0;
    });
    QCache cache = MakeCache();
    QCmdLogDrvInfo four(4), five(5);
    cache.Fetch(four);
    cache.Fetch(five);
    four.SetCursor(0).Put(uint8_t{'X'});
    cache.Store(four);
    QCmdLogDrvInfo again4(4), again5(5);
    cache.Fetch(again4);
    cache.Fetch(again5);
    uint8_t b4 = 0, b5 = 0;
    again4.SetCursor(0).Get(b4);
    again5.SetCursor(0).Get(b5);
    EXPECT_EQ(b4, 'X');
    EXPECT_EQ(b5, 0x35);
}

TEST_F(QCacheTest, SectorStoreLeavesTheCacheAloneAndWorldWideNameWithoutLibraryIsZeroed) {
    QCache cache = MakeCache();
    QCmdLogicalDriveSector sector(0, 9);
    cache.Store(sector);
    EXPECT_FALSE(cache.HasFaults());

    QHostContext unknown(7, "", "");
    QBusInterface absent(unknown);
    QCache offline(absent, H, 4, 64, 32, 32, QCommandCapabilitySet(QCommandCapabilitySet::Map{}));
    char name[20];
    // Filled with 'x' so that the zeros checked below must have been written, over all 20 bytes,
    // despite the failure result 255.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(offline.GetWorldWideName(name, sizeof name), 255);
    EXPECT_EQ(std::string(name, sizeof name), std::string(sizeof name, '\0'));
}

TEST_F(QCacheTest, WorldWideNameNeverWritesPastTheCallersLength) {
    QCache cache = MakeCache();
    // The library writes its 16 digits and the terminator whatever the room.
    fake_.SetHandler(kSlotGetWorldWideName, [](const std::vector<uint64_t>& args) {
        std::memcpy(reinterpret_cast<char*>(args[1]), "2100000000AABBCC", kWorldWideNameTextSize);
        return 0;
    });
    struct Case {
        int length;
        const char* text;
    };
    // Shorter than, equal to and longer than the 17 bytes of the full text. With room for 8 the
    // name is cut to 7 characters, leaving one for the terminator.
    const Case cases[] = {{8, "2100000"}, {17, "2100000000AABBCC"}, {24, "2100000000AABBCC"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Four guard bytes follow the caller's length; they must still read "xxxx" after the call.
        std::vector<char> room(size_t(c.length) + 4, 'x');
        EXPECT_EQ(cache.GetWorldWideName(room.data(), c.length), 0);
        EXPECT_STREQ(room.data(), c.text);
        EXPECT_EQ(std::string(room.data() + c.length, 4), "xxxx");
    }
}

// Fetch is constrained in its declaration, so an unsupported class makes this concept false
// instead of breaking the build.
template <class T>
concept Fetchable = requires(QCache& cache, T& command) {
    cache.Fetch(command);
};
template <class T>
concept Storable = requires(QCache& cache, T& command) {
    cache.Store(command);
};
template <class T>
concept RangeFetchable = requires(QCache& cache, T& command) {
    cache.FetchRange(command, 0, 1);
};

// The checks are static assertions, so a violation stops compilation and the test has nothing to
// do at run time.
TEST(QCacheCompile, OnlyClassesTheCacheHoldsCanBeFetchedOrStored) {
    // Without a holder a call could only record a fault and read nothing.
    static_assert(!Fetchable<QCmdLogicalDriveSector> && !RangeFetchable<QCmdLogicalDriveSector>);
    static_assert(!Fetchable<QCmdPhysDrvBR> && !Storable<QCmdPhysDrvBR>);
    static_assert(!Fetchable<QCmdSsp2Disable> && !Storable<QCmdPhysDrvFactoryInit>);
    // The plain overload for sectors accepts this call; the constrained template is not needed for
    // it.
    static_assert(Storable<QCmdLogicalDriveSector>, "a sector store is an explicit no-op");
    static_assert(Fetchable<QCmdIdController> && Fetchable<QCmdSetLogDrvConfig> && Fetchable<QCmdMnPParameters>);
    static_assert(Fetchable<QCmdPassThroughSpecialInquiry> && RangeFetchable<QCmdSenseBusParameters>);
}

}  // namespace
