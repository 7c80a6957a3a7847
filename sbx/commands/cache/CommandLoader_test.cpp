// The command loader against a recording call table that answers like a
// controller of a chosen firmware revision.
#include "commands/cache/CommandLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "commands/binding/FakeCallTable.h"
#include "commands/cache/QCache.h"

namespace {

constexpr unsigned short H = 150;

bool Has(const std::vector<int>& codes, int code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); }

// Ties a real QCache to the fake call table. A test fixes the revision with Identify, builds the
// cache with MakeCache, runs load steps, then checks loaded codes, recorded calls and the cache's
// capability set.
class CommandLoaderTest : public FakeBusTest {
protected:
    void SetUp() override {
        // The slots loading calls, each answering zeros in its buffer.
        struct Answer {
            NexaSlot slot;
            // Zero-based position of the output buffer among the call's arguments:
            // kSlotIdentifyLogicalDrive has the drive number at 1 and its buffer at 2.
            int argument;
            int length;
        };
        const Answer replies[] = {
            {kSlotSenseControllerParams, 1, 512},
            {kSlotSenseRedControllerParams, 1, 512},
            {kSlotSenseSubsystemInfo, 1, 512},
            {kSlotSenseDriveTrayLEDs, 1, 512},
            {kSlotSenseCacheStatus, 1, 512},
            {kSlotSenseSurfaceStatus, 1, 1536},
            {kSlotIdentifyLogicalDrive, 2, 512},
            {kSlotSenseLogDrvStatus, 2, 1024},
            {kSlotSenseConfiguration, 2, 512},
            {kSlotIdentifyPhysicalDrive2, 2, 116},
            {kSlotSenseExpansionConfiguration, 1, 40},
            {kSlotGetWorldWideNameList, 1, 2040},
            {kSlotReportACL, 4, 64 * 17},
            {kSlotReorderLogicalDrives, 1, 32},
            {kSlotReadLogDrvInfo, 2, 26},
            {kSlotSCSIInquiry, 1, 56},
            {kSlotReportFeatures, 2, 8756},
            {kSlotSetSurfaceDelay, 1, 512},
            {kSlotPassThroughSpecialInquiry, 2, 113},
        };
        // kSlotIdentifyController has no row here, so a test has to call Identify before it loads
        // anything that depends on the revision.
        for (const Answer& r : replies) Reply(r.slot, r.argument, r.length, 0);
        fake_.SetResult(kSlotisActive, 1);
    }
    // A test's local cache is already destroyed when TearDown runs, so the current-cache pointer
    // is cleared before the next test can reach it.
    void TearDown() override { QCurrentCache::Set(nullptr); }

    void Reply(NexaSlot slot, int argument, int length, int result) {
        fake_.SetFill(slot, argument, length, 0, result);
    }
    // The buffer is filled even when result is nonzero, so a failure shows in the result alone.
    // The handler keeps the revision pointer, not a copy, so the text has to outlive the calls;
    // string literals do.
    void Identify(const char* revision, int result = 0) {
        fake_.SetHandler(kSlotIdentifyController, [=](const std::vector<uint64_t>& a) {
            auto* data = reinterpret_cast<unsigned char*>(a[1]);
            std::memset(data, 0, 512);
            // Copies four characters without a terminating zero, so a revision needs the form
            // 2.50.
            std::memcpy(data + 5, revision, 4);
            return result;
        });
    }
    // Builds a cache of 2 buses, 16 targets, 32 logical drives and 32 bus entries and makes it
    // current. The returned pointer is the owner, so the caller has to keep it while a loader
    // works on the cache.
    std::unique_ptr<QCache> MakeCache() {
        auto cache = std::make_unique<QCache>(bus_, H, 2, 16, 32, 32,
                                              ControllerCommandCapabilityMap().GetCapabilitySet(0, "0.00", {1}));
        QCurrentCache::Set(cache.get());
        return cache;
    }
};

// For type 5, codes 15 and 32 are bounded by 2.50 and 4.00: both ends load, while 2.49 and 4.01,
// one step outside, do not. Code 4 loads at all four revisions.
TEST_F(CommandLoaderTest, RevisionBoundsAreInclusiveAndAZeroMaximumIsNoLimit) {
    struct Case {
        const char* revision;
        bool loaded;
    };
    for (const Case& c : {Case{"2.49", false}, Case{"2.50", true}, Case{"4.00", true}, Case{"4.01", false}}) {
        SCOPED_TRACE(c.revision);
        Identify(c.revision);
        auto cache = MakeCache();
        CommandLoader loader(0, 5, cache.get());
        loader.LoadControllerCommands();
        loader.LoadLogicalDriveCommands();
        // A record left out because of its revision is not a fault, so this holds for 2.49 and
        // 4.01 too.
        EXPECT_FALSE(loader.HasFaults());
        EXPECT_EQ(Has(loader.GetLoadedCodes(), 15), c.loaded);
        EXPECT_EQ(Has(loader.GetLoadedCodes(), 32), c.loaded);  // a logical-drive command, loaded with the drives
        EXPECT_TRUE(Has(loader.GetLoadedCodes(), 4));           // type 5 has no lower bound for it
    }
}

TEST_F(CommandLoaderTest, MinimumRevisionOfAFamilyRowDecides) {
    for (const char* revision : {"1.49", "1.50"}) {
        SCOPED_TRACE(revision);
        Identify(revision);
        auto cache = MakeCache();
        CommandLoader loader(0, 3, cache.get());
        loader.LoadControllerCommands();
        EXPECT_EQ(Has(loader.GetLoadedCodes(), 2), std::string(revision) == "1.50");
        // The capability set follows the loaded codes when a step ends without faults, so the
        // cache supports the command exactly when code 2 was loaded.
        EXPECT_EQ(cache->Supports(QCmdBlinkDriveTrayLEDs()), std::string(revision) == "1.50");
    }
}

// The failing identify still delivers 2.50 in its buffer, yet the flags stay 0, so the loader goes
// by the result. Records without a revision condition load all the same: 5, 6 and 11 in the
// controller step, then 26, 28 and 31 in the logical-drive step.
TEST_F(CommandLoaderTest, FailedIdentifyRefusesEveryRecordThatNeedsTheRevision) {
    Identify("2.50", 1);
    auto cache = MakeCache();
    CommandLoader loader(0, 5, cache.get());
    loader.LoadControllerCommands();
    loader.LoadLogicalDriveCommands();
    EXPECT_EQ(loader.GetFlags(), 0u);
    EXPECT_EQ(loader.GetLoadedCodes(), (std::vector<int>{5, 6, 11, 26, 28, 31}));
}

TEST_F(CommandLoaderTest, ARepeatedLoadKeepsEachCodeOnceInLoadOrder) {
    Identify("2.50", 1);
    auto cache = MakeCache();
    CommandLoader loader(0, 5, cache.get());
    loader.LoadLogicalDriveCommands();
    cache->ClearFaults();
    // Empties the held commands, so the second load has to read from the controller again instead
    // of finding its data already there.
    cache->Invalidate();
    loader.LoadLogicalDriveCommands();
    EXPECT_EQ(loader.GetLoadedCodes(), (std::vector<int>{26, 28, 31}));
}

TEST_F(CommandLoaderTest, AFailingUnitEndsItsRecordAndTheWalkGoesOn) {
    Identify("2.50");
    fake_.SetHandler(kSlotIdentifyLogicalDrive, [](const std::vector<uint64_t>& a) {
        std::memset(reinterpret_cast<void*>(a[2]), 0, 512);
        return a[1] == 5 ? 1 : 0;
    });
    auto cache = MakeCache();
    CommandLoader loader(0, 14, cache.get());
    loader.LoadControllerCommands();
    // Taken between the two steps, because the controller step can itself replace the capability
    // set.
    const bool before = cache->Supports(QCmdSenseLogDrvStatus(0));
    fake_.ClearCalls();
    loader.LoadLogicalDriveCommands();
    EXPECT_EQ(fake_.CallsOf(kSlotIdentifyLogicalDrive), 6);  // drives 0 to 5
    // The failure at drive 5 ends the identify record after 6 calls, but the status record still
    // covers all 32 drives of the cache.
    EXPECT_EQ(fake_.CallsOf(kSlotSenseLogDrvStatus), 32);
    EXPECT_FALSE(Has(loader.GetLoadedCodes(), 26));
    EXPECT_TRUE(Has(loader.GetLoadedCodes(), 28));
    EXPECT_TRUE(loader.HasFaults());
    // The step left faults: the capability set is still the one from before it.
    EXPECT_EQ(cache->Supports(QCmdSenseLogDrvStatus(0)), before);
    EXPECT_FALSE(before);
}

TEST_F(CommandLoaderTest, CodesLoadOnlyInTheOperationOfTheirUnitClass) {
    Identify("3.00");
    auto cache = MakeCache();
    CommandLoader loader(0, 13, cache.get());
    loader.LoadControllerCommands();
    EXPECT_TRUE(Has(loader.GetLoadedCodes(), 19));
    EXPECT_FALSE(Has(loader.GetLoadedCodes(), 26));
    EXPECT_TRUE(cache->Supports(QCmdReorderLogicalDrives()));
    EXPECT_TRUE(cache->Supports(QCmdSetSurfaceDelay()));  // from the common block
}

// Codes 24 and 25 need both the fibre array interface and revision 2.15 or later: 2.14 fails the
// second condition, and the Ciss interface fails the first even at 3.02. Code 14 loads in all four
// cases.
TEST_F(CommandLoaderTest, HostModesLoadOnlyForAFibreChannelArrayController) {
    struct Case {
        const char* name;
        uint32_t interfaceType;
        const char* revision;
        bool loaded;
    };
    const Case cases[] = {
        {"on the fabric", kNexaInterfaceFibreArray, "3.02", true},
        {"at the first revision with host modes", kNexaInterfaceFibreArray, "2.15", true},
        {"before host modes", kNexaInterfaceFibreArray, "2.14", false},
        {"behind a host-array controller", kNexaInterfaceCiss, "3.02", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Identify(c.revision);
        fake_.SetResult(kSlotDeviceInterface, c.interfaceType);
        fake_.SetResult(kSlotSSP2ReportACL, 7);
        fake_.SetResult(kSlotReadServerNameMapping, 7);
        fake_.SetResult(kSlotReportHostModes, 7);
        fake_.SetResult(kSlotReportHostAttributes, 7);
        fake_.ClearCalls();
        auto cache = MakeCache();
        CommandLoader loader(0, 16, cache.get());
        loader.LoadControllerCommands();
        loader.LoadHostCommands();
        EXPECT_FALSE(loader.HasFaults());
        EXPECT_TRUE(Has(loader.GetLoadedCodes(), 14));
        EXPECT_EQ(Has(loader.GetLoadedCodes(), 24), c.loaded);
        EXPECT_EQ(Has(loader.GetLoadedCodes(), 25), c.loaded);
        // Checks that the call itself is held back, not just that its code is missing from the
        // list.
        EXPECT_EQ(fake_.CallsOf(kSlotReportHostModes), c.loaded ? 1 : 0);
    }
}

TEST_F(CommandLoaderTest, EmptyUnitRangesRunNothing) {
    Identify("3.00");
    auto cache = MakeCache();
    CommandLoader loader(0, 14, cache.get());
    loader.LoadControllerCommands();
    fake_.ClearCalls();
    const QDriveBitmap none(16, 2);
    loader.LoadPhysicalDriveCommands(none.Begin(), none.End());
    const std::set<uint8_t> noDrives;
    loader.LoadLogicalDriveListCommands(noDrives.begin(), noDrives.end());
    // A code needs at least one unit to answer before it counts as loaded, so an empty range
    // leaves it out.
    EXPECT_FALSE(Has(loader.GetLoadedCodes(), 36));
    EXPECT_FALSE(Has(loader.GetLoadedCodes(), 27));
    for (const auto& call : fake_.Calls()) EXPECT_EQ(call.slot, kSlotIdentifyController);  // revision reads only
}

TEST_F(CommandLoaderTest, PhysicalDrivesAreTriedAtTheirBitmapPositions) {
    Identify("3.00");
    auto cache = MakeCache();
    CommandLoader loader(0, 14, cache.get());
    loader.LoadControllerCommands();
    QDriveBitmap drives(16, 2);
    // With 7 targets per bus, bus 0 target 3 gives 0 * 7 + 3 = 3, and bus 1 target 0 below gives 1
    // * 7 + 0 = 7.
    drives.Set(0, 3);
    drives.Set(1, 0);
    fake_.ClearCalls();
    loader.LoadPhysicalDriveCommands(drives.Begin(), drives.End());
    std::vector<uint64_t> indexes;
    for (const auto& call : fake_.Calls())
        if (call.slot == kSlotIdentifyPhysicalDrive2) indexes.push_back(call.args[1]);
    EXPECT_EQ(indexes, (std::vector<uint64_t>{3, 7}));  // no extended addressing: 7 targets a bus
    EXPECT_TRUE(Has(loader.GetLoadedCodes(), 36));
}

// The first constructor argument picks the record set: 1 loads identify alone, 2 a longer list in
// table order rather than by number, and 3 is unknown. The loaders share a cache but keep separate
// code lists.
TEST_F(CommandLoaderTest, KindsOneAndTwoAndAnUnknownKind) {
    Identify("3.00");
    auto cache = MakeCache();
    CommandLoader identifyOnly(1, 14, cache.get());
    identifyOnly.LoadControllerCommands();
    EXPECT_EQ(identifyOnly.GetLoadedCodes(), std::vector<int>{1});
    CommandLoader basic(2, 5, cache.get());
    basic.LoadControllerCommands();
    EXPECT_EQ(basic.GetLoadedCodes(), (std::vector<int>{1, 5, 9, 4, 13, 20}));
    CommandLoader unknown(3, 5, cache.get());
    EXPECT_FALSE(unknown.IsValid());
    unknown.LoadControllerCommands();
    EXPECT_TRUE(unknown.GetLoadedCodes().empty());
    CommandLoader defaultFamily(0, 0, cache.get());
    defaultFamily.LoadControllerCommands();
    EXPECT_TRUE(defaultFamily.GetLoadedCodes().empty());
}

}  // namespace

namespace {

TEST_F(CommandLoaderTest, ControllerLoadFunctorAddsACodeOnceAndRunsTheActionEachTime) {
    Identify("3.00");
    auto cache = MakeCache();
    std::vector<int> codes;
    unsigned flags = 0;
    ControllerCommandLoadFunctor load(&codes, &flags, cache.get());
    EXPECT_TRUE(load.IsValid());
    const CommandLoadRecord& identify = FindCommandLoadSet(1)->mainList[0];
    EXPECT_TRUE(load(identify));
    // The copy writes to the same list through its pointer, so code 1 is not added a second time;
    // the action runs again but finds identify already held.
    ControllerCommandLoadFunctor copy(load);
    EXPECT_TRUE(copy(identify));
    EXPECT_EQ(codes, std::vector<int>{1});
    EXPECT_EQ(flags, kFirmwareRevisionKnown);
    EXPECT_EQ(fake_.CallsOf(kSlotIdentifyController), 1);  // not sent again

    fake_.SetResult(kSlotSenseControllerParams, 1);
    fake_.SetHandler(kSlotSenseControllerParams, nullptr);
    const CommandLoadRecord& parameters = FindCommandLoadSet(2)->mainList[1];
    // A failing action returns false and leaves the list as it was, while its fault stays in the
    // cache for a later check.
    EXPECT_FALSE(load(parameters));
    EXPECT_EQ(codes, std::vector<int>{1});
    EXPECT_TRUE(cache->HasFaults());

    EXPECT_FALSE(ControllerCommandLoadFunctor(nullptr, &flags, cache.get()).IsValid());
    EXPECT_FALSE(ControllerCommandLoadFunctor(&codes, &flags, nullptr).IsValid());
}

}  // namespace
