// The base personality: cache ratios and splits, presets, identity keys, the
// location rules, the lock answers and the dual-parity test, over a command
// cache on a fake command library.
#include "model/node/families/QAbstractController.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "commands/binding/FakeCallTable.h"
#include "commands/cache/QCache.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/parts/QCacheRatio.h"
#include "model/devices/QHostController.h"
#include "model/keys/SlotNumber.h"
#include "values/STRING.h"

namespace {

// A local family whose location, presets and table the test chooses.
class TestPersonality : public QAbstractController {
public:
    // The overrides read these fields at each call, so a test may change them on a living object.
    uint16_t slot = 3;
    bool pciLocation = false;
    bool external = false;
    bool ssp2 = false;
    std::vector<QCacheRatio> presets;

    int GetControllerType() const override { return 0; }
    bool IsExternal() const override { return external; }
    bool IsFibreAttached() const override { return false; }
    SlotNumber GetHostSlotNumber() const override { return SlotNumber(); }
    const QCacheRatio* GetCacheRatioPresetsBegin() const override { return presets.data(); }
    // With no presets this equals the begin pointer, whatever data() returns for an empty vector,
    // so the range is empty.
    const QCacheRatio* GetCacheRatioPresetsEnd() const override { return presets.data() + presets.size(); }
    QCacheRatio GetDefaultCacheRatio() const override { return QCacheRatio(50, 50); }
    bool IsSupportedHardware() const override { return true; }
    bool IsSameFamily(const QAbstractController* other) const override {
        // The cast yields null for a null pointer as well as for a foreign class, so GetKey is not
        // reached through either.
        return dynamic_cast<const TestPersonality*>(other) != nullptr && other->GetKey() == GetKey();
    }
    // Copies through the copy constructor of the base, which is how the clone comes to share the
    // key.
    std::unique_ptr<QAbstractController> Clone() const override { return std::make_unique<TestPersonality>(*this); }
    SlotNumber GetSlotNumber() const override { return SlotNumber(slot); }
    bool HasPciLocation() const override { return pciLocation; }
    uint32_t GetPciLocation() const override { return pciLocation ? 0x0600 : 0xFFFFFFFF; }
    bool SupportsSsp2() const override { return ssp2; }
};

// A family that offers a table of its own.
class TamskLikePersonality : public TestPersonality {
public:
    // Overrides only the creation, so a test can see whether GetRaidTable picks it up.
    std::unique_ptr<ControllerRaidTable> CreateRaidTable() const override { return std::make_unique<TamskRaidTable>(); }
};

constexpr unsigned short kHandle = 150;

class PersonalityTest : public FakeBusTest {
protected:
    void SetUp() override {
        // The handlers capture the fixture and read its fields when a command runs, not here; a
        // test sets a field and the next command replies with it. The second argument carries the
        // address of the reply buffer.
        fake_.SetHandler(kSlotIdentifyController, [this](const std::vector<uint64_t>& args) {
            unsigned char* reply = reinterpret_cast<unsigned char*>(args[1]);
            std::memset(reply, 0, 512);
            reply[116] = identify116_;
            reply[117] = identify117_;
            return 0;
        });
        fake_.SetHandler(kSlotSenseCacheStatus, [this](const std::vector<uint64_t>& args) {
            unsigned char* reply = reinterpret_cast<unsigned char*>(args[1]);
            std::memset(reply, 0, 512);
            // Low byte first: a reserved size of 500 (0x01F4) is stored as 0xF4, then 0x01.
            reply[218] = uint8_t(reserved_);
            reply[219] = uint8_t(reserved_ >> 8);
            return 0;
        });
        // The personalities are given no cache; the atoms they read find this one as the current
        // cache.
        QCurrentCache::Set(&cache_);
        // Forgets whatever the setup sent, so a test can claim that its own steps sent nothing.
        fake_.ClearCalls();
    }
    // The cache is a member of the fixture and dies with it, so the global pointer must not
    // outlast the test.
    void TearDown() override { QCurrentCache::Set(nullptr); }

    QCache cache_{bus_,
                  kHandle,
                  kDefaultCacheBuses,
                  kDefaultCacheTargets,
                  kDefaultCacheLogicalDrives,
                  kDefaultCacheBusEntries,
                  QCommandCapabilitySet(QCommandCapabilitySet::Map{{1, 104}})};
    // Fed to the handlers above. After a change the cache has to be invalidated, or an earlier
    // reply may still answer.
    uint16_t reserved_ = 0;
    unsigned char identify116_ = 0;
    unsigned char identify117_ = 0;
};

TEST_F(PersonalityTest, CacheRatioFloorsReadAndCeilsWriteToTens) {
    struct Case {
        uint16_t read, write, total;
        int readPercent, writePercent;
    };
    // 333 of 1000 is 3.33 tenths and goes down to 30, 667 is 6.67 and goes up to 70. The row with
    // 65535 would show a product held in 16 bits, since 655350 does not fit there.
    const Case cases[] = {
        {512, 512, 1024, 50, 50}, {300, 700, 1000, 30, 70}, {333, 667, 1000, 30, 70},  {0, 1000, 1000, 0, 100},
        {999, 1, 1000, 90, 10},   {1, 2, 3, 30, 70},        {65535, 0, 65535, 100, 0},
    };
    const TestPersonality personality;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.read << "/" << c.write << "/" << c.total);
        const QCacheRatio ratio = personality.ComputeCacheRatio(c.read, c.write, c.total);
        EXPECT_EQ(ratio.GetReadPercent(), c.readPercent);
        EXPECT_EQ(ratio.GetWritePercent(), c.writePercent);
    }
    // No total to divide by: no ratio.
    EXPECT_TRUE(personality.ComputeCacheRatio(10, 10, 0) == QCacheRatio(0, 0));
}

TEST_F(PersonalityTest, ACacheSplitMustFitTheTotalAndLeaveRoomForWriting) {
    struct Case {
        uint16_t read, write, total, reserved;
        bool valid;
    };
    // The rows with nothing to allocate pass whatever the total and reserved size. Reserved sizes
    // of 90 and 91 sit on either side of the limit for a write size of 10, and a read-only split
    // passes even with 200 reserved of 100. The last row adds up to 65536, which would look like 0
    // in 16 bits.
    const Case cases[] = {
        {0, 0, 0, 0, true},      {0, 0, 100, 500, true},         {0, 0, 0, 65535, true},    {10, 10, 100, 0, true},
        {10, 10, 100, 90, true}, {10, 10, 100, 91, false},       {10, 10, 100, 200, false}, {10, 0, 100, 200, true},
        {60, 50, 100, 0, false}, {40000, 40000, 1000, 0, false}, {65535, 1, 100, 0, false},
    };
    const TestPersonality personality;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.read << "/" << c.write << "/" << c.total << " reserved " << c.reserved);
        reserved_ = c.reserved;
        // Makes the next check fetch the cache status again and so see the new reserved size.
        cache_.Invalidate();
        EXPECT_EQ(personality.IsCacheAllocationValid(c.read, c.write, c.total), c.valid);
    }
}

TEST_F(PersonalityTest, PresetsAreTheRangeTheFamilyOffers) {
    TestPersonality none;
    EXPECT_EQ(none.GetCacheRatioPresetsBegin(), none.GetCacheRatioPresetsEnd());
    // Includes the ratio 0/0, so an empty list does not match even an empty ratio.
    for (const QCacheRatio& ratio : {QCacheRatio(0, 0), QCacheRatio(50, 50), QCacheRatio(100, 0)})
        EXPECT_FALSE(none.IsCacheRatioPreset(ratio));

    TestPersonality two;
    two.presets = {QCacheRatio(50, 50), QCacheRatio(75, 25)};
    EXPECT_TRUE(two.IsCacheRatioPreset(QCacheRatio(75, 25)));
    EXPECT_TRUE(two.IsCacheRatioPreset(QCacheRatio(50, 50)));
    EXPECT_FALSE(two.IsCacheRatioPreset(QCacheRatio(25, 75)));
}

// The exact key values depend on the order of construction: each new personality takes the next
// number, while clones and assignments take none.
TEST_F(PersonalityTest, PersonalitiesKeepTheirKeysAndClonesShareThem) {
    auto first = std::make_unique<TestPersonality>();
    auto second = std::make_unique<TestPersonality>();
    EXPECT_EQ(first->GetKey().GetValue(), 1);
    EXPECT_EQ(second->GetKey().GetValue(), 2);
    EXPECT_TRUE(first->HasKey());
    EXPECT_TRUE(first->IsValid());

    // Key 2 is now held by two objects, so the reset further down does not release it.
    const std::unique_ptr<QAbstractController> clone = second->Clone();
    EXPECT_EQ(clone->GetKey().GetValue(), 2);
    EXPECT_TRUE(clone->IsSameFamily(second.get()));
    EXPECT_FALSE(clone->IsSameFamily(first.get()));

    // The clone keeps the key alive after its source is gone.
    second.reset();
    const TestPersonality third;
    EXPECT_EQ(third.GetKey().GetValue(), 3);
    // Gets a key of its own first; the assignment then replaces it with the 2 of the clone.
    TestPersonality assigned;
    assigned = static_cast<const TestPersonality&>(*clone);
    EXPECT_EQ(assigned.GetKey().GetValue(), 2);
}

TEST_F(PersonalityTest, SlotAndLocationRules) {
    struct Case {
        uint16_t slot;
        bool pciLocation;
        bool embedded, unknown, hasSlot;
    };
    // Slot 255 reads as none: without a PCI location the place is unknown, with one it is known
    // but still has no slot number. Slot 0 stays embedded even with a PCI location, so the two are
    // not exclusive.
    const Case cases[] = {
        {3, false, false, false, true}, {0, false, true, false, false},   {255, false, false, true, false},
        {3, true, false, false, false}, {255, true, false, false, false}, {0, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " pci " << c.pciLocation);
        TestPersonality personality;
        personality.slot = c.slot;
        personality.pciLocation = c.pciLocation;
        EXPECT_EQ(personality.IsEmbedded(), c.embedded);
        EXPECT_EQ(personality.IsLocationUnknown(), c.unknown);
        EXPECT_EQ(personality.HasSlotNumber(), c.hasSlot);
    }
}

TEST_F(PersonalityTest, BaseAnswersThatDependOnOtherSlots) {
    TestPersonality local;
    EXPECT_EQ(local.GetMaxHostConnections(), 0);
    TestPersonality external;
    external.external = true;
    EXPECT_EQ(external.GetMaxHostConnections(), 24);

    EXPECT_FALSE(local.SupportsSsp());
    // Only the second of the two answers is switched on, which must be enough for the combined
    // one.
    local.ssp2 = true;
    EXPECT_TRUE(local.SupportsSsp());

    // Starts at a value other than 0 to show that the call really writes its output.
    float version = 7.5f;
    EXPECT_TRUE(local.GetRequiredMigrationFirmware(version));
    EXPECT_EQ(version, 0.0f);
    EXPECT_TRUE(local.GetFailSafeCacheRatio() == QCacheRatio(100, 0));
    EXPECT_EQ(local.GetModelName().GetLength(), 0);

    const QHostControllerPtr host = local.GetHostController();
    EXPECT_EQ(host.GetType(), QHostControllerType::kSystemBoardHostController);
    EXPECT_FALSE(host.HasSlotNumber());

    // The offered table is the family's own unless the family says otherwise.
    EXPECT_TRUE(local.GetRaidTable()->HasLevel(1));
    EXPECT_FALSE(TamskLikePersonality().GetRaidTable()->HasLevel(1));
}

TEST_F(PersonalityTest, LocalFamiliesHaveNoLock) {
    TestPersonality personality;
    // Called through the interface, as a caller that knows only QLockable would do it.
    QLockable& lock = personality;
    lock.Lock();
    lock.Reclaim();
    lock.Renew();
    lock.Unlock();
    EXPECT_EQ(lock.PollLockState(), 2);
    EXPECT_EQ(lock.GetLockState(), 2);
    EXPECT_TRUE(lock.IsValid());
    // Neither the lock operations nor IsValid may send a command; the list was emptied at the end
    // of SetUp, so any entry would come from this test.
    EXPECT_TRUE(fake_.Calls().empty());
}

TEST_F(PersonalityTest, DualParityNeedsTheThreeLowBitsAndAMarkFromC0ToC9) {
    struct Case {
        unsigned char byte116, byte117;
        bool enabled;
    };
    // 0xC0 and 0xC9 are the ends of the accepted range, 0xBF and 0xCA their outer neighbours. 0xFF
    // shows that higher bits do not matter, 0x06 that one missing low bit is enough to fail.
    const Case cases[] = {
        {0x07, 0xC9, true},  {0x07, 0xC0, true},  {0xFF, 0xC5, true},  {0x07, 0xCA, false},
        {0x06, 0xC9, false}, {0x07, 0xBF, false}, {0x00, 0x00, false},
    };
    const TestPersonality personality;
    for (const Case& c : cases) {
        // The casts print the bytes as hex numbers; an unsigned char would be streamed as a
        // character.
        SCOPED_TRACE(testing::Message() << std::hex << int(c.byte116) << " " << int(c.byte117));
        identify116_ = c.byte116;
        identify117_ = c.byte117;
        // Without this the second row could be judged on the identify reply of the first.
        cache_.Invalidate();
        EXPECT_EQ(personality.IsDoubleParityShieldEnabled(), c.enabled);
    }
}

}  // namespace
