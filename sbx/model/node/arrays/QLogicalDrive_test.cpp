// Logical drives over the command layer's fake call table, for what the
// simulated controller never reports (uninitialised parity, status codes of
// its own choosing, snapshot conditions, a large-size flag without a size):
// the faults of a drive read from the controller, its configuration fields,
// its sizes and geometry, its status tests and its change classification.
#include "model/node/arrays/QLogicalDrive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "commands/binding/FakeCallTable.h"
#include "commands/cache/QCache.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/keys/QNumberSource.h"
#include "model/keys/QSortedContainer.h"
#include "model/node/arrays/TestLogicalDriveContext.h"

namespace {

constexpr unsigned short H = 77;
constexpr uint16_t kOwner = 5;

// memcpy and not a cast store, since offsets used below such as 46, 66 and 78 are not aligned for
// their types. The value goes in host byte order, and at plus its size must stay within b.
void Put16(std::vector<uint8_t>& b, int at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void Put32(std::vector<uint8_t>& b, int at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void Put64(std::vector<uint8_t>& b, int at, uint64_t v) { std::memcpy(&b[at], &v, 8); }

// A drive's configuration as the fake controller reports it; seven targets
// per bus, so the data drives are a 32-bit mask.
struct Config {
    uint8_t raid = 3;
    uint32_t drives = 0x7;  // bus 0, targets 0 to 2
    uint16_t stripe = 32;
    uint16_t os = 0xFD00;
    uint8_t extra = 0;
    uint8_t heads = 128, sectors = 32;
    uint16_t cylinders = 1000;
    // Not what 4096000 blocks come to: RAID code 3 over three drives leaves two for data, or
    // 2048000 each. A 64000 read back therefore came from the block and was not computed.
    uint32_t perDrive = 64000;
    uint32_t blocks = 4096000;
    uint64_t big = 0;
    uint8_t bigValid = 0;
    uint32_t offset = 0;
    uint8_t volumeType = 0;
    uint32_t spares = 0;

    // Lays the fields out at the byte offsets of the 512-byte answer that the configuration
    // handler copies out. Bytes without a field here stay zero.
    std::vector<uint8_t> Block() const {
        std::vector<uint8_t> b(512, 0);
        uint32_t count = 0;
        // Clears the lowest set bit on each pass, so the passes count the drives: 0x7, 0x6, 0x4, 0
        // gives 3. A mask of 0 gives 0.
        for (uint32_t m = drives; m != 0; m &= m - 1) ++count;
        Put16(b, 10, static_cast<uint16_t>(count));
        b[12] = raid;
        Put64(b, 16, big);
        DiskGeometry geometry;
        geometry.Set(heads, sectors, cylinders);
        std::memcpy(&b[30], geometry.GetBytes(), DiskGeometry::kSize);
        Put32(b, 46, drives);
        Put16(b, 50, stripe);
        Put32(b, 52, spares);
        Put16(b, 62, os);
        b[65] = extra;
        Put32(b, 66, offset);
        Put32(b, 74, blocks);
        Put32(b, 78, perDrive);
        b[87] = bigValid;
        b[228] = volumeType;
        return b;
    }
};

// Answers the controller's calls from the members below. The handlers capture this and look at the
// members when a call arrives, not when SetUp runs, so a test sets the members first and then
// builds a drive. Answers already cached do not follow a later change, which is why the loops call
// Reread for each case.
class LogicalDriveFakeTest : public FakeBusTest {
protected:
    void SetUp() override {
        fake_.SetResult(kSlotisActive, 1);
        fake_.SetFill(kSlotIdentifyController, 1, 512, 0, 0);
        fake_.SetHandler(kSlotSenseConfiguration, [this](const std::vector<uint64_t>& a) -> int64_t {
            // A number without an entry gets 512 zero bytes and the result 0, so it reads as an
            // empty configuration and not as a failed call.
            auto it = configs_.find(int(a[1]));
            std::vector<uint8_t> block = it == configs_.end() ? std::vector<uint8_t>(512, 0) : it->second;
            std::memcpy(reinterpret_cast<void*>(a[2]), block.data(), 512);
            return 0;
        });
        fake_.SetHandler(kSlotSenseLogDrvStatus, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* r = reinterpret_cast<uint8_t*>(a[2]);
            std::memset(r, 0, 1024);
            auto it = statuses_.find(int(a[1]));
            // The status is kept per drive and defaults to 0, while the condition byte at 1001 is
            // one value for whichever drive is asked about.
            r[0] = it == statuses_.end() ? 0 : it->second;
            r[1001] = condition_;
            return 0;
        });
        fake_.SetHandler(kSlotSenseSurfaceStatus, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* r = reinterpret_cast<uint8_t*>(a[1]);
            std::memset(r, 0, 1536);
            for (int i = 0; i < 8; ++i) r[230 + i] = parityReady_ ? 1 : 0;
            return 0;
        });
        fake_.SetHandler(kSlotSenseCacheStatus, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* r = reinterpret_cast<uint8_t*>(a[1]);
            std::memset(r, 0, 512);
            std::memcpy(r, &disabledMask_, 4);
            r[210] = accelerator_ ? 1 : 0;
            return 0;
        });
        source_.SetOwner(kOwner);
        QLogicalDrive::SetNumberSource(&source_);
        cache_ = std::make_unique<QCache>(bus_, H, 4, 64, 32, 32, QCommandCapabilitySet(QCommandCapabilitySet::Map{}));
    }
    void TearDown() override {
        // Both calls reset state that lives outside the fixture. Left set, it could point to
        // source_ or cache_ after they are destroyed and reach the next test.
        QLogicalDrive::ClearNumberSource();
        QCurrentCache::Set(nullptr);
    }

    // A drive the controller holds at that number.
    std::unique_ptr<QLogicalDrive> Existing(uint8_t number, const Config& config, bool largeVolumes = false,
                                            bool inPlace = false) {
        // Stored before the drive is built, so that a configuration read through the cache, even
        // one made by the constructor, finds this block. It stays in configs_ across Reread until
        // the same number is given again.
        configs_[number] = config.Block();
        return std::make_unique<QLogicalDrive>(LogicalDrivePathContext(cache_.get()), DKey(1), table_, number,
                                               largeVolumes, inPlace);
    }
    std::unique_ptr<QLogicalDrive> New() {
        return std::make_unique<QLogicalDrive>(LogicalDrivePathContext(cache_.get()), DKey(1), table_, false);
    }
    // A fresh cache, so that the next reads see the fake's current answers.
    void Reread() {
        // The old cache is destroyed here, and drives built earlier were given a pointer to it.
        // Drives that a test goes on to read must be built after this call.
        cache_ = std::make_unique<QCache>(bus_, H, 4, 64, 32, 32, QCommandCapabilitySet(QCommandCapabilitySet::Map{}));
    }
    static std::vector<int> Codes(const QLogicalDrive& drive) {
        std::vector<int> codes;
        // The codes keep the order of the fault list, and tests compare whole vectors, so {272,
        // 785} would not match {785, 272}.
        for (QErrorListIterator it = drive.GetFaults(); it.HasCurrent(); ++it) codes.push_back(it.Current()->GetCode());
        return codes;
    }
    unsigned long CachedDisabledMask() { return CacheDisableMaskAtom(cache_.get()).Value(); }

    std::map<int, std::vector<uint8_t>> configs_;
    std::map<int, uint8_t> statuses_;
    uint8_t condition_ = 0;
    bool parityReady_ = true;
    bool accelerator_ = true;
    uint32_t disabledMask_ = 0;
    ControllerRaidTable table_;
    QLogicalDriveNumberSource source_;
    std::unique_ptr<QCache> cache_;
};

TEST_F(LogicalDriveFakeTest, FaultsOfADriveReadFromTheController) {
    struct Case {
        const char* name;
        uint8_t status;
        uint8_t raid;
        bool parityReady;
        uint8_t volumeType;
        uint8_t condition;
        uint8_t bigValid;
        std::vector<int> faults;
        uint32_t size;
    };
    // Status 3 gives 272 and status 1 gives 271. Uninitialised parity adds 785 to the degraded
    // drive of RAID code 3, but not to the failed one and not to code 0. The condition counts for
    // volume types 0x80 and 1 but not for type 0. In the last row the flag is set while big stays
    // 0, so the size comes from the 32-bit block count and 789 is added.
    const Case cases[] = {
        {"degraded RAID 5 whose parity is not initialised", 3, 3, false, 0, 0, 0, {272, 785}, 4096000},
        {"failed RAID 5: never 785", 1, 3, false, 0, 0, 0, {271}, 4096000},
        {"healthy RAID 0 without parity", 0, 0, false, 0, 0, 0, {}, 4096000},
        {"source volume in condition 0x84", 0, 0, true, 0x80, 0x84, 0, {309}, 4096000},
        {"source volume in condition 0x83", 0, 0, true, 0x80, 0x83, 0, {}, 4096000},
        {"resource volume in condition 0x8C", 0, 0, true, 1, 0x8C, 0, {315}, 4096000},
        {"data volume: its condition is not read", 0, 0, true, 0, 0x84, 0, {}, 4096000},
        {"large-volume flag without a 64-bit size", 0, 0, true, 0, 0, 1, {789}, 4096000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reread();
        statuses_[0] = c.status;
        parityReady_ = c.parityReady;
        condition_ = c.condition;
        Config config;
        config.raid = c.raid;
        config.volumeType = c.volumeType;
        config.bigValid = c.bigValid;
        const auto drive = Existing(0, config);
        EXPECT_EQ(Codes(*drive), c.faults);
        EXPECT_EQ(drive->GetSize(), c.size);
        uint8_t configured = 0;
        drive->IsConfigured(configured);
        EXPECT_EQ(configured, 1);
    }
}

TEST_F(LogicalDriveFakeTest, RaidCodeKeepsOneParityFaultAndTheLevelsStripe) {
    parityReady_ = false;
    Config config;
    config.raid = 0;
    config.stripe = 256;
    const auto drive = Existing(0, config);
    ASSERT_EQ(Codes(*drive), std::vector<int>{});
    struct Step {
        uint8_t raid;
        int faults785;
        uint16_t stripe;
    };
    // One drive takes the steps in order: 785 appears with code 3, is not doubled by a second 3,
    // goes with code 2, comes back with 3 and goes again with 0. Each step ends at the default
    // stripe of its code, whatever size was set before.
    const Step steps[] = {
        {3, 1, table_.GetDefaultStripeSize(3)},
        {3, 1, table_.GetDefaultStripeSize(3)},  // the same code changes nothing
        {2, 0, table_.GetDefaultStripeSize(2)},
        {3, 1, table_.GetDefaultStripeSize(3)},
        {0, 0, table_.GetDefaultStripeSize(0)},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(int(s.raid));
        drive->SetRaidCode(s.raid);
        const std::vector<int> codes = Codes(*drive);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 785), s.faults785);
        uint16_t stripe = 0;
        drive->GetStripeSize(stripe);
        EXPECT_EQ(stripe, s.stripe);
    }
    // A drive being created has no parity to wait for.
    const auto created = New();
    created->SetRaidCode(3);
    EXPECT_TRUE(created->HasNoFaults());
}

TEST_F(LogicalDriveFakeTest, GeometryCodeAsReported) {
    struct Case {
        uint16_t os;
        uint8_t extra;
        uint16_t reported;
    };
    // Code 2 is reported as 0x501 when the extra byte has bit 6 set and bit 3 clear: 0x40 and 0xC0
    // qualify, 0x48 does not. Codes 3 and 0xFD00 stay as they are with the same extra byte 0x40.
    const Case cases[] = {{2, 0x40, 0x501}, {2, 0xC0, 0x501}, {2, 0x48, 2}, {3, 0x40, 3}, {0xFD00, 0x40, 0xFD00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        Reread();
        Config config;
        config.os = c.os;
        config.extra = c.extra;
        const auto drive = Existing(0, config);
        EXPECT_EQ(drive->GetGeometryCode(), c.reported);
    }
}

TEST_F(LogicalDriveFakeTest, AcceleratorMapBitsOfTheDrive) {
    struct Case {
        const char* name;
        bool accelerator;
        uint8_t number;
        uint8_t enable;
        unsigned long mask;  // after the change, from 0x60 (drives 5 and 6 off)
        uint8_t enabled;
    };
    // A set bit means off, so enabling drive 5 turns 0x60 into 0x40 and disabling drive 0 turns it
    // into 0x61. Drive 40 has no bit in a 32-bit mask, and without an accelerator no change is
    // taken: in both rows the mask stays 0x60 and the drive reads as off.
    const Case cases[] = {
        {"drive 5 on clears bit 5", true, 5, 1, 0x40, 1}, {"drive 6 off keeps bit 6", true, 6, 0, 0x60, 0},
        {"drive 0 off sets bit 0", true, 0, 0, 0x61, 0},  {"drive 40 is beyond the map", true, 40, 1, 0x60, 0},
        {"no accelerator", false, 5, 1, 0x60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reread();
        accelerator_ = c.accelerator;
        disabledMask_ = 0x60;
        const auto drive = Existing(c.number, Config());
        drive->SetArrayAcceleratorEnabled(c.enable);
        EXPECT_EQ(CachedDisabledMask(), c.mask);
        // 9 is neither answer, so a call that leaves its output alone fails the test. The presets
        // of 9 in later tests serve the same way.
        uint8_t enabled = 9;
        drive->GetArrayAcceleratorEnabled(enabled);
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST_F(LogicalDriveFakeTest, RaidOnePlusZeroByDriveCount) {
    struct Case {
        uint8_t raid;
        uint32_t drives;
        uint8_t raid10;
    };
    // The code alone does not decide: code 2 over two or three drives is not RAID 1+0, over four
    // it is. Code 3 over the same four is not.
    const Case cases[] = {{2, 0x3, 0}, {2, 0x7, 0}, {2, 0xF, 1}, {3, 0xF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drives);
        Reread();
        Config config;
        config.raid = c.raid;
        config.drives = c.drives;
        uint8_t raid10 = 9;
        Existing(0, config)->IsRaid10(raid10);
        EXPECT_EQ(raid10, c.raid10);
    }
}

TEST_F(LogicalDriveFakeTest, SizePerDriveByLevelStripeAndDrives) {
    struct Case {
        const char* name;
        uint8_t raid;
        uint64_t drives;
        uint16_t stripe;
        uint32_t size;
        uint32_t perDrive;
    };
    // Sizes are shared out in whole stripes, rounded up. Four drives of code 3 hold three of data:
    // 960 / (3 x 32) is 10 stripes, or 320; 1000 makes it 10.4, so 11 stripes, or 352. With two
    // drives counted, 1000 / (2 x 32) becomes 16 stripes, or 512. Code 2 over two drives is not
    // rounded: 1000 stays, where stripes of 128 would give 1024. A stripe of 0 or an empty map
    // gives 0 instead of a division by zero.
    const Case cases[] = {
        {"RAID 5 over 4, whole stripes", 3, 0xF, 32, 960, 320},
        {"RAID 5 over 4, rounded up", 3, 0xF, 32, 1000, 352},
        {"RAID 1 over 2 keeps the remainder", 2, 0x3, 128, 1000, 1000},
        {"RAID 5 over 2 has no data drives: the drive count counts", 3, 0x3, 32, 1000, 512},
        {"a code without a level counts every drive", 9, 0x3, 32, 1000, 512},
        {"no stripe", 3, 0xF, 0, 1000, 0},
        {"no drives", 3, 0, 32, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDriveBitmap drives(7, 4);
        drives.SetBits(static_cast<uint32_t>(c.drives), 0);
        EXPECT_EQ(QLogicalDrive::ComputeSizePerDrive(c.raid, c.stripe, c.size, drives), c.perDrive);
    }
    QDriveBitmap four(7, 4);
    four.SetBits(0xF, 0);
    // 0xFD00 fits 20000000 sectors as 255 x 63 x 1244.
    EXPECT_EQ(QLogicalDrive::FitSizeForGeometryCode(0xFE00, 20000000), 19984860u);
    // The raw size starts from the fitted size, not the requested one. 19984860 / 96 rounds up to
    // 208176 stripes of 32, or 6661632 per drive; the unfitted 20000000 would give 6666688.
    EXPECT_EQ(QLogicalDrive::ComputeRawSize(3, 32, 20000000, four, 0xFE00),
              4ull * QLogicalDrive::ComputeSizePerDrive(3, 32, 19984860, four));
}

TEST_F(LogicalDriveFakeTest, SizeCacheFollowsItsChanges) {
    // The controller's size per drive is not what the model would compute,
    // so a recomputation shows.
    Config config;
    config.perDrive = 12345;
    struct Case {
        const char* name;
        std::function<void(QLogicalDrive&)> change;
        bool recomputed;
    };
    // Setting the same stripe size or RAID code leaves the controller's 12345 in place, while a
    // requested size triggers the computation even when it is the size already held. An empty map
    // has no drives to divide by, and the old value stays.
    const Case cases[] = {
        {"nothing", [](QLogicalDrive&) {}, false},
        {"the same stripe size", [](QLogicalDrive& d) { d.SetStripeSize(32); }, false},
        {"another stripe size", [](QLogicalDrive& d) { d.SetStripeSize(64); }, true},
        {"the same RAID code", [](QLogicalDrive& d) { d.SetRaidCode(3); }, false},
        {"the same requested size", [](QLogicalDrive& d) { d.SetRequestedSize(4096000); }, true},
        {"an empty data-drive map keeps the size per drive",
         [](QLogicalDrive& d) { d.SetDriveBitmap(d.NewControllerBitmap()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reread();
        const auto drive = Existing(0, config);
        c.change(*drive);
        EXPECT_EQ(drive->GetSizePerDrive() != 12345u, c.recomputed);
    }
    Reread();
    const auto drive = Existing(0, config);
    drive->SetDriveBitmap(drive->NewControllerBitmap());
    // Starts at 1 so that the zero must be written. The size per drive is kept for an empty map,
    // but over no drives the raw size is 0.
    uint64_t raw = 1;
    drive->GetRawSize(raw);
    EXPECT_EQ(raw, 0u);
}

TEST_F(LogicalDriveFakeTest, LargeVolumeFieldsAtTheBiosLimit) {
    struct Case {
        uint32_t requested;
        uint64_t big;
        uint8_t valid;
    };
    // 1052819775 equals 255 x 63 x 65535. At that size the 64-bit fields are cleared; one block
    // more fills in the size and sets the valid flag.
    const Case cases[] = {{1052819775u, 0, 0}, {1052819776u, 1052819776u, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        Reread();
        const auto drive = New();
        const uint8_t n = drive->GetNumber();
        // A stale value, so that the smaller size has to clear the field and cannot pass on a zero
        // that was there before.
        BigBlocksOnVolumeAtom(n, cache_.get()) = 77ull;
        drive->SetRequestedSize(c.requested).RefreshAfterChange();
        EXPECT_EQ(drive->GetSize(), c.requested);
        EXPECT_EQ(BigBlocksOnVolumeAtom(n, cache_.get()).Value(), c.big);
        EXPECT_EQ(BigBlocksValidAtom(n, cache_.get()).Value(), c.valid);
    }
}

TEST_F(LogicalDriveFakeTest, GrowingInPlaceKeepsHeadsAndSectors) {
    struct Case {
        const char* name;
        bool inPlace;
        uint16_t newCode;  // 0: unchanged
        uint32_t size;
        bool kept;  // else fitted freely
    };
    // The recorded size is 128 x 32 x 1000 blocks. Heads and sectors are kept in the row where the
    // drive was built in place, grows past the recorded size and keeps its geometry code. Each of
    // the other rows breaks one of these conditions.
    const Case cases[] = {
        {"in place, grown", true, 0, 128 * 32 * 2000, true},
        {"in place, below the recorded size", true, 0, 128 * 32 * 500, false},
        {"not in place", false, 0, 128 * 32 * 2000, false},
        {"in place with another code", true, 0xFE00, 128 * 32 * 2000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reread();
        Config config;
        config.blocks = 128 * 32 * 1000;
        const auto drive = Existing(0, config, false, c.inPlace);
        if (c.newCode != 0) drive->SetGeometryCode(c.newCode);
        drive->SetRequestedSize(c.size);
        DiskGeometry free;
        free.FitSize(c.size, c.newCode != 0 ? c.newCode : uint16_t{0xFD00});
        // If the free fit also came to 128 heads, a kept geometry could not be told from a fitted
        // one.
        ASSERT_NE(free.GetHeads(), 128);
        uint8_t heads = 0, sectors = 0;
        drive->GetHeads(heads).GetSectorsPerTrack(sectors);
        EXPECT_EQ(heads, c.kept ? 128 : free.GetHeads());
        EXPECT_EQ(sectors, c.kept ? 32 : free.GetSectors());
        // The recorded geometry stays as read.
        EXPECT_EQ(drive->GetRecordedHeads(), 128);
        EXPECT_EQ(drive->GetRecordedMaximumSize(), 128u * 32 * 1000);
        EXPECT_TRUE(drive->IsSizeChanged());
    }
}

TEST_F(LogicalDriveFakeTest, MaximumSizeOfALargeVolume) {
    Config config;
    config.bigValid = 1;
    config.big = 2000000000ull;
    // Built as able to hold large volumes, the drive takes its size from the 64-bit field,
    // 2000000000, and not from the 4096000 in the 32-bit one. With a size behind the flag there is
    // no 789.
    const auto capable = Existing(0, config, true);
    EXPECT_EQ(capable->GetMaximumSize(), uint64_t{LargeLogicalDriveLimit});
    EXPECT_EQ(capable->GetSize(), 2000000000u);
    EXPECT_TRUE(capable->HasNoFaults());
    Reread();
    const auto plain = Existing(0, config, false);
    EXPECT_EQ(plain->GetMaximumSize(), 128ull * 32 * GetMaximumCylinders(0xFD00));
}

TEST_F(LogicalDriveFakeTest, InaccessibleStatusesAnswerNoToTheDiskTests) {
    struct Case {
        uint8_t status;
        bool accessible;
    };
    const Case cases[] = {{0, true},  {1, false}, {2, false},  {3, true},
                          {6, false}, {7, false}, {11, false}, {12, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        Reread();
        statuses_[0] = c.status;
        const auto drive = Existing(0, Config());
        EXPECT_EQ(drive->IsAccessible(), c.accessible);
        if (c.accessible) continue;
        // Drops the calls made so far, so the count below belongs to the three disk tests alone.
        // Zero reads shows that the answers come from the status and not from a failed read.
        fake_.ClearCalls();
        uint8_t boot = 9, blocks = 9;
        uint16_t partitions = 9;
        drive->HasBootSignature(boot).HasPartitions(partitions).HasSwvrSectors(blocks);
        EXPECT_EQ(boot, 0);
        EXPECT_EQ(partitions, 0);
        EXPECT_EQ(blocks, 0);
        EXPECT_EQ(fake_.CallsOf(kSlotReadLogDrv), 0);
    }
}

TEST_F(LogicalDriveFakeTest, FaultPredicatesByStatus) {
    struct Case {
        uint8_t status;
        bool expanding, rebuilding, blocking;
    };
    // No row sets more than one of the three answers. The two fault codes in a predicate's name
    // are not told apart: statuses 10 and 12 both give the first answer, 4 and 5 the second.
    const Case cases[] = {{10, true, false, false}, {12, true, false, false}, {4, false, true, false},
                          {5, false, true, false},  {1, false, false, true},  {6, false, false, true},
                          {7, false, false, true},  {0, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        Reread();
        statuses_[0] = c.status;
        const auto drive = Existing(0, Config());
        EXPECT_EQ(drive->HasFault775Or777(), c.expanding);
        EXPECT_EQ(drive->HasFault776Or778(), c.rebuilding);
        EXPECT_EQ(drive->HasMigrationBlockingFault(), c.blocking);
    }
}

// Builds a status byte from bit numbers: {0, 5} gives 0x21. The numbers must be 0 to 7, since the
// cast drops anything higher.
constexpr uint8_t Bits(std::initializer_list<int> bits) {
    uint8_t b = 0;
    for (int bit : bits) b = static_cast<uint8_t>(b | 1 << bit);
    return b;
}

TEST_F(LogicalDriveFakeTest, ChangesOfAnExistingDriveAreClassified) {
    struct Case {
        const char* name;
        std::function<void(QLogicalDrive&, QCache*)> change;
        uint8_t status;
        std::list<int> state;
    };
    // Bit 0 is set in each row, and the changes add bit 1, 4, 5 or 7. The state list holds 0 for
    // the unchanged drive and 2 for a changed one, whichever bit was added.
    const Case cases[] = {
        {"unchanged", [](QLogicalDrive&, QCache*) {}, Bits({0}), {0}},
        {"one data drive removed",
         [](QLogicalDrive& d, QCache*) {
             QDriveBitmap drives = d.GetDriveBitmap();
             drives.SetBits(0x3, 0);
             d.SetDriveBitmap(drives);
         },
         Bits({0, 1}),
         {2}},
        {"only the spare map",
         [](QLogicalDrive& d, QCache*) {
             QDriveBitmap spares = d.NewControllerBitmap();
             // Bus 1 lies outside the data drives, which are on bus 0, so the spare does not
             // overlap them.
             spares.Set(1, 0);
             d.SetSpareBitmap(spares);
         },
         Bits({0, 5}),
         {2}},
        {"only the geometry code", [](QLogicalDrive& d, QCache*) { d.SetGeometryCode(0xFE00); }, Bits({0, 5}), {2}},
        {"accelerator off", [](QLogicalDrive& d, QCache*) { d.SetArrayAcceleratorEnabled(0); }, Bits({0, 7}), {2}},
        {"owner flag changed",
         [](QLogicalDrive& d, QCache* cache) { SnapshotVolumeTypeAtom(d.GetNumber(), cache) = kSnapshotSourceVolume; },
         Bits({0, 1}),
         {2}},
        {"drive count written 0",
         [](QLogicalDrive& d, QCache* cache) {
             // Written into the cache past the drive's setters. The resulting bit 4 is the one
             // that MarkDeleted sets in the next test.
             LogicalDriveDriveCountAtom(d.GetNumber(), cache) = static_cast<unsigned short>(0);
         },
         Bits({0, 4}),
         {2}},
        {"the layout changed, no rule accepts it",
         [](QLogicalDrive& d, QCache*) { d.SetStripeSize(64); },
         Bits({0, 5}),
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reread();
        const auto drive = Existing(0, Config());
        c.change(*drive, cache_.get());
        std::list<int> state;
        drive->GetChangeState(state);
        EXPECT_EQ(drive->GetSummary().GetStatus(), c.status);
        EXPECT_EQ(state, c.state);
        uint8_t changed = 9, recreate = 9;
        drive->IsChanged(changed).NeedsRecreation(recreate);
        // Anything beyond bit 0 counts as changed, but bit 1 is what asks for recreation: Bits({0,
        // 1}) is 3 and gives 1 after the shift and mask, while Bits({0, 5}) is 33 and gives 0.
        EXPECT_EQ(changed, c.status != Bits({0}) ? 1 : 0);
        EXPECT_EQ(recreate, (c.status >> 1) & 1);
        EXPECT_FALSE(drive->IsTransformed());
    }
}

TEST_F(LogicalDriveFakeTest, NewAndDeletedDrivesAndTheSummaryOrder) {
    const auto created = New();
    std::list<int> state;
    created->GetChangeState(state);
    EXPECT_EQ(created->GetSummary().GetStatus(), Bits({0, 2}));
    EXPECT_EQ(state, std::list<int>{1});
    EXPECT_EQ(created->GetSummary().GetNumber(), created->GetNumber());

    Reread();  // the new drive took number 0 in the old cache
    Config first;
    // The offsets run against the numbers, 2048 for drive 0 and 512 for drive 1, so an order by
    // number or by insertion would fail below.
    first.offset = 2048;
    Config second;
    second.offset = 512;
    const auto a = Existing(0, first);
    const auto b = Existing(1, second);
    QLogicalDriveSummary deleted = a->GetSummary();
    deleted.MarkDeleted();
    EXPECT_EQ(deleted.GetStatus(), Bits({0, 4}));
    // A summary never filled in has status 0 and stays there: MarkDeleted adds no bit to it.
    QLogicalDriveSummary never;
    never.MarkDeleted();
    EXPECT_EQ(never.GetStatus(), 0);

    EXPECT_EQ(a->GetSummary().GetSortValue(), 2048);
    EXPECT_EQ(b->GetSummary().GetSortValue(), 512);
    QSortedContainer<QLogicalDriveSummary> summaries;
    summaries.Add(a->GetSummary());
    summaries.Add(b->GetSummary());
    ASSERT_NE(summaries.At(0), nullptr);
    EXPECT_EQ(summaries.At(0)->GetNumber(), 1);
    EXPECT_EQ(summaries.At(1)->GetNumber(), 0);
}

TEST_F(LogicalDriveFakeTest, RecordedValuesOfExistingAndNewDrives) {
    const auto existing = Existing(0, Config());
    // For a drive read from the controller, the recorded values stay at what the configuration
    // block said, stripe 32 and code 3, whatever these setters do afterwards.
    existing->SetStripeSize(64);
    EXPECT_EQ(existing->GetRecordedStripeSize(), 32);
    EXPECT_EQ(existing->GetRecordedRaidCode(), 3);
    existing->SetRaidCode(0);
    EXPECT_EQ(existing->GetRecordedRaidCode(), 3);
    EXPECT_EQ(existing->GetRecordedSizePerDrive(), 64000u);
    EXPECT_EQ(existing->GetRecordedDriveBitmap().GetBits(), 0x7u);

    const auto created = New();
    // With nothing recorded on the controller, a new drive answers with its current values, so the
    // recorded ones follow the setters.
    created->SetStripeSize(64);
    EXPECT_EQ(created->GetRecordedStripeSize(), 64);
    created->SetRaidCode(2);
    EXPECT_EQ(created->GetRecordedRaidCode(), 2);
}

}  // namespace
