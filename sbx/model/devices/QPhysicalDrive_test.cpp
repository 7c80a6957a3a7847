// Physical drives over the command layer's fake call table, for identify
// data the simulated controller never reports: transfer flags, enclosure
// positions and bus parameters; and the drive as a value.
#include "model/devices/QPhysicalDrive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/binding/FakeCallTable.h"
#include "commands/cache/QCache.h"
#include "model/devices/TestPathContext.h"

namespace {

constexpr unsigned short H = 77;

// The identify reply of every drive, with the bytes a case sets.
struct Identify {
    unsigned char inquiryBits = 0;  // 100
    unsigned char flags = 0;        // 103
    unsigned char flags2 = 0;       // 106
    // 255 means no box, and likewise no bay below, so a case that sets neither describes a drive
    // without a position.
    unsigned char box = 255;        // 114
    unsigned char bay = 255;        // 115
};

class PhysicalDriveFakeTest : public FakeBusTest {
protected:
    void SetUp() override {
        fake_.SetFill(kSlotIdentifyController, 1, 512, 0, 0);
        // The handler reads identify_ when the command is issued, so a case must fill it before it
        // builds its drive.
        fake_.SetHandler(kSlotIdentifyPhysicalDrive2, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* r = reinterpret_cast<unsigned char*>(a[2]);
            std::memset(r, 0, 116);
            // The block size is stored low byte first: 0x00, 0x02 is 0x0200, or 512. The block
            // count stays 0 from the memset.
            r[2] = 0x00, r[3] = 0x02;  // 512-byte blocks
            // Copies 13 characters without a terminator; the rest of the 40-byte model field is
            // already zero.
            std::memcpy(r + 12, "TARVEX  DRIVE", 13);
            r[100] = identify_.inquiryBits;
            r[103] = identify_.flags;
            r[106] = identify_.flags2;
            r[114] = identify_.box;
            r[115] = identify_.bay;
            return 0;
        });
        fake_.SetHandler(kSlotSenseBusParameters, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* r = reinterpret_cast<unsigned char*>(a[3]);
            std::memset(r, 0, 512);
            // Bit 2 of byte 265 is what tells that the box on this bus reports bays.
            r[265] = busReportsBays_ ? 0x04 : 0;
            return 0;
        });
    }
    // The caches are local to the tests, so the shared current-cache pointer is cleared before the
    // next test can meet one that is gone.
    void TearDown() override { QCurrentCache::Set(nullptr); }

    std::unique_ptr<QCache> NewCache() {
        return std::make_unique<QCache>(bus_, H, 4, 64, 32, 32, QCommandCapabilitySet(QCommandCapabilitySet::Map{}));
    }

    Identify identify_;
    bool busReportsBays_ = false;
};

// Keeps the slots in the order they are called.
class RecordingReceiver : public QPhysDrivePropertyReceiver {
public:
    // Recording order and value together as text lets one comparison check both.
    void ReceiveTransferMode(int mode) override { calls.push_back("mode " + std::to_string(mode)); }
    void ReceiveWide(bool wide) override { calls.push_back(wide ? "wide" : "narrow"); }
    void ReceiveWideActive(bool active) override { calls.push_back(active ? "active" : "inactive"); }
    std::vector<std::string> calls;
};

TEST_F(PhysicalDriveFakeTest, TransferPropertiesFromTheFlagBytes) {
    struct Case {
        const char* name;
        unsigned char inquiryBits, flags, flags2;
        std::vector<std::string> calls;
    };
    // Some rows fix which flag wins: bit 0 of byte 106 gives mode 4 although bit 7 of byte 103 is
    // also set, and 0x09 in byte 106 gives 5, so bit 3 beats bit 0. 0x9F is every inquiry bit
    // except 5 and 6, the two that mean wide.
    const Case cases[] = {
        {"no flags", 0, 0, 0, {"mode 0", "narrow", "inactive"}},
        {"bit 3 of 103", 0, 0x08, 0, {"mode 1", "narrow", "inactive"}},
        {"bits 3 and 6 of 103", 0, 0x48, 0, {"mode 2", "narrow", "inactive"}},
        {"bit 7 of 103", 0, 0x80, 0, {"mode 3", "narrow", "inactive"}},
        {"bit 0 of 106", 0, 0x80, 0x01, {"mode 4", "narrow", "inactive"}},
        {"bit 3 of 106 before bit 0", 0, 0, 0x09, {"mode 5", "narrow", "inactive"}},
        {"wide 16", 0x20, 0, 0, {"mode 0", "wide", "inactive"}},
        {"wide 32", 0x40, 0, 0, {"mode 0", "wide", "inactive"}},
        {"other inquiry bits", 0x9F, 0, 0, {"mode 0", "narrow", "inactive"}},
        {"wide active", 0, 0x04, 0, {"mode 0", "narrow", "active"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        identify_ = Identify{c.inquiryBits, c.flags, c.flags2};
        // A new cache for each case, so that no identify reply kept from the previous case is
        // used.
        auto cache = NewCache();
        // The temporary context ends with this statement, which is fine because the drive holds a
        // clone. The cache itself must outlive the drive.
        const QPhysicalDrive drive(DevicePathContext(cache.get()), 1, 2, 9, 0, false);
        RecordingReceiver receiver;
        drive.ReportProperties(receiver);
        EXPECT_EQ(receiver.calls, c.calls);
    }
}

TEST_F(PhysicalDriveFakeTest, LocationNeedsFamilySupportABoxThatReportsBaysAndABay) {
    struct Case {
        const char* name;
        int locationSupport;
        unsigned char box, bay;
        bool busReportsBays;
        bool has;
        int busReads;
    };
    // Each row but the last takes away one condition. With no family support or no box the bus is
    // not asked at all; once there is a box to ask about, it is asked even if the drive has no
    // bay.
    const Case cases[] = {
        {"family without positions", 0, 1, 3, true, false, 0},
        {"no box", 1, 255, 3, true, false, 0},
        {"box without bays", 1, 1, 3, false, false, 1},
        {"no bay", 1, 1, 255, true, false, 1},
        {"box and bay", 1, 1, 3, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        identify_ = Identify{};
        identify_.box = c.box;
        identify_.bay = c.bay;
        busReportsBays_ = c.busReportsBays;
        auto cache = NewCache();
        const QPhysicalDrive drive(DevicePathContext(cache.get()), 1, 2, 9, c.locationSupport, false);
        // Forgets the calls made by the constructor, so the count below covers the location
        // queries alone.
        fake_.ClearCalls();
        EXPECT_EQ(drive.HasLocation(), c.has);
        uint8_t box = 0, bay = 0;
        drive.GetBoxNumber(box);
        drive.GetBayNumber(bay);
        // The box and bay numbers come through even where HasLocation is false, as in the first
        // row with 1 and 3.
        EXPECT_EQ(box, c.box);
        EXPECT_EQ(bay, c.bay);
        // Three queries cost at most one read of the bus parameters, since the cache keeps the
        // reply.
        EXPECT_EQ(fake_.CallsOf(kSlotSenseBusParameters), c.busReads);
    }
}

TEST(QPhysicalDriveValue, EqualityOrderAndCopies) {
    // This context has no cache, so these drives read nothing, and the comparisons rest on address
    // and controller key.
    const DevicePathContext context;
    const QPhysicalDrive a(context, 1, 2, 7, 0, false), sameElsewhere(context, 1, 2, 8, 0, false),
        same(context, 1, 2, 7, 0, false), next(context, 1, 3, 7, 0, false);
    EXPECT_TRUE(a == same);
    EXPECT_FALSE(a == sameElsewhere) << "another controller's drive";
    EXPECT_TRUE(a < next);
    EXPECT_FALSE(next < a);
    EXPECT_EQ(a.GetDeviceIndex(), 18);

    // Each copy's context names the copy, never its source.
    QPhysicalDrive copy(a);
    // Starts empty, so the assignment has to bring in a context where there was none.
    QPhysicalDrive assigned;
    assigned = a;
    for (const QPhysicalDrive* drive : std::vector<const QPhysicalDrive*>{&a, &copy, &assigned}) {
        auto clone = drive->GetContext();
        auto* part = dynamic_cast<PhysicalDriveContext*>(clone.get());
        ASSERT_NE(part, nullptr);
        // Compares addresses: an equal drive at another address, such as the source of the copy,
        // would fail here.
        EXPECT_EQ(part->GetPhysicalDrive(), drive);
    }
    EXPECT_EQ(QPhysicalDrive().GetContext(), nullptr);
}

TEST(QPhysicalDriveValue, FaultsKeysAndStampWithoutCache) {
    const DevicePathContext context;
    // The failure fault is recorded even without a cache, because it comes from the constructor
    // argument.
    QPhysicalDrive failed(context, 1, 2, 7, 0, true);
    EXPECT_TRUE(failed.IsFailed());
    EXPECT_FALSE(failed.IsHealthy());
    EXPECT_EQ(failed.GetHeads(), 0);
    EXPECT_EQ(failed.GetSectorsPerTrack(), 0);
    QError keys;
    keys.AddControllerKey(7);
    keys.AddArrayKey(3);
    failed.AddFaultKeys(keys);
    const QError* fault = failed.GetFaults().Current();
    // 18 is the device index of bus 1, target 2. AddFaultKeys added it, while keys 7 and 3 came
    // from the caller.
    EXPECT_EQ(fault->GetPhysicalDriveKeys(), QCodeSet::Codes{18});
    EXPECT_EQ(fault->GetControllerKeys(), QCodeSet::Codes{7});
    EXPECT_EQ(fault->GetArrayKeys(), QCodeSet::Codes{3});

    QPhysicalDrive noCache(context, 0, 1, 7, 0, false);
    // Healthy and valid are separate: there is no fault yet, but a drive without a cache is not
    // valid. Stamp then adds fault 275 instead of sending anything.
    EXPECT_TRUE(noCache.IsHealthy());
    EXPECT_FALSE(noCache.IsValid());
    noCache.Stamp();
    EXPECT_TRUE(noCache.GetFaultList().Contains(kFaultDriveStamp));
}

}  // namespace
