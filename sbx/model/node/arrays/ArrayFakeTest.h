// The fake controller of the array tests: drives of chosen sizes, logical
// drives of chosen configurations, expansion-configuration states and a
// family whose RAID tables a test chooses.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "atoms/ControllerReference.h"
#include "commands/binding/FakeCallTable.h"
#include "commands/cache/QCache.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/controller/ControllerServices.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/arrays/QArray.h"
#include "model/keys/QNumberSource.h"
#include "model/node/arrays/TestArrayContext.h"

namespace array_test {

inline constexpr unsigned short H = 77;
inline constexpr uint16_t kOwner = 5;
inline constexpr uint16_t kTargets = 7;  // the fake controller has no extended targets

// The copy goes through memcpy because offsets such as 46 are not aligned for a 32-bit write. The
// bytes land in host order, and nothing checks the range, so `at` plus the size must stay inside
// the buffer.
inline void Put16(std::vector<uint8_t>& b, int at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
inline void Put32(std::vector<uint8_t>& b, int at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// One bit per drive, with kTargets bits for each bus: Bit(0, 3) is 1 << 3, and Bit(1, 2) is 1 <<
// 9. The shift must stay below 32, so bus 4 has room for targets 0 to 3 only.
inline uint32_t Bit(unsigned bus, unsigned target) { return 1u << (bus * kTargets + target); }

// A logical drive's configuration as the fake controller reports it.
struct Config {
    // The defaults agree with each other: 128 heads * 32 sectors * 16 cylinders gives 65536
    // blocks, which is also two drives' share of 32768. A test that changes one of these fields
    // has to keep the others in step if it relies on that.
    uint8_t raid = 3;
    uint32_t drives = Bit(0, 0) | Bit(0, 1) | Bit(0, 2);
    uint16_t stripe = 32;
    uint8_t heads = 128, sectors = 32;
    uint16_t cylinders = 16;
    uint32_t perDrive = 32768;  // 0: a drive that is not configured
    uint32_t blocks = 65536;
    uint32_t offset = 0;
    uint32_t spares = 0;

    std::vector<uint8_t> Block() const {
        std::vector<uint8_t> b(512, 0);
        uint32_t count = 0;
        // Each pass clears the lowest set bit, so the loop runs once per drive: the default mask
        // 0b111 gives a count of 3. The stored count therefore follows from the mask and cannot
        // disagree with it.
        for (uint32_t m = drives; m != 0; m &= m - 1) ++count;
        Put16(b, 10, static_cast<uint16_t>(count));
        b[12] = raid;
        DiskGeometry geometry;
        geometry.Set(heads, sectors, cylinders);
        std::memcpy(&b[30], geometry.GetBytes(), DiskGeometry::kSize);
        Put32(b, 46, drives);
        Put16(b, 50, stripe);
        Put32(b, 52, spares);
        Put16(b, 62, 0xFD00);
        Put32(b, 66, offset);
        Put32(b, 74, blocks);
        Put32(b, 78, perDrive);
        return b;
    }
};

// A family whose RAID tables and transformation source a test chooses.
class TestPersonality : public QDefaultController {
public:
    std::unique_ptr<QAbstractController> Clone() const override { return std::make_unique<TestPersonality>(*this); }
    // Both table getters return a clone, so a caller that alters its table does not alter the one
    // the test set up.
    std::unique_ptr<ControllerRaidTable> CreateRaidTable() const override { return family->Clone(); }
    std::unique_ptr<ControllerRaidTable> GetRaidTable() const override { return offered->Clone(); }
    bool UsesCacheForTransformations() const override { return *usesCache; }

    // These are shared pointers so that a copy made by Clone refers to the same objects. A test
    // can change a table or the flag through its own personality_ and the clones see the change.
    std::shared_ptr<ControllerRaidTable> family = std::make_shared<ControllerRaidTable>();
    std::shared_ptr<ControllerRaidTable> offered = std::make_shared<ControllerRaidTable>();
    std::shared_ptr<bool> usesCache = std::make_shared<bool>(true);
};

// Bus and target are enough to describe a drive, as in {0, 3}; the rest then defaults to a healthy
// drive of 100000 blocks with none reserved.
struct DriveSpec {
    uint8_t bus, target;
    uint32_t blocks = 100000;
    uint32_t reserved = 0;
    bool failed = false;
};

class ArrayFakeTest : public FakeBusTest {
protected:
    void SetUp() override { MakeCache(4); }
    // The number sources are members of this fixture but are registered globally, as is the
    // current cache. They are unregistered here, before the fixture's members are destroyed, so
    // that the next test does not reach a dead object.
    void TearDown() override {
        QArray::ClearNumberSource();
        QLogicalDrive::ClearNumberSource();
        QCurrentCache::Set(nullptr);
    }

    // A fresh cache: the cache keeps what it read of drives and configurations.
    void MakeCache(uint16_t buses) {
        fake_.SetResult(kSlotisActive, 1);
        fake_.SetFill(kSlotIdentifyController, 1, 512, 0, 0);
        // Argument 1 is the drive index and argument 2 the reply buffer. The sizes are looked up
        // when the call is made, so sizes_ must hold the drive before its first read; an index not
        // in the map reports zero blocks.
        fake_.SetHandler(kSlotIdentifyPhysicalDrive2, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* r = reinterpret_cast<uint8_t*>(a[2]);
            std::memset(r, 0, 116);
            r[3] = 0x02;  // 512-byte blocks
            const auto it = sizes_.find(int(a[1]));
            if (it != sizes_.end()) {
                std::memcpy(r + 4, &it->second.first, 4);
                std::memcpy(r + 8, &it->second.second, 4);
            }
            return 0;
        });
        fake_.SetHandler(kSlotSenseConfiguration, [this](const std::vector<uint64_t>& a) -> int64_t {
            const auto it = configs_.find(int(a[1]));
            // A number without an entry answers with zeros, which includes a zero size per drive
            // and so reads as a drive that is not configured. Stored blocks must hold 512 bytes,
            // since that many are copied.
            const std::vector<uint8_t> block = it == configs_.end() ? std::vector<uint8_t>(512, 0) : it->second;
            std::memcpy(reinterpret_cast<void*>(a[2]), block.data(), 512);
            return 0;
        });
        fake_.SetFill(kSlotSenseLogDrvStatus, 2, 1024, 0, 0);
        fake_.SetFill(kSlotSenseCacheStatus, 1, 512, 0, 0);
        fake_.SetHandler(kSlotSenseSurfaceStatus, [](const std::vector<uint64_t>& a) -> int64_t {
            auto* r = reinterpret_cast<uint8_t*>(a[1]);
            std::memset(r, 1, 1536);
            return 0;
        });
        fake_.SetHandler(kSlotSenseExpansionConfiguration, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* r = reinterpret_cast<uint8_t*>(a[1]);
            std::memset(r, 0, 40);
            std::memcpy(r + 4, &expansionMemory_, 4);
            // The 32 states start at byte 8 and fill the 40-byte reply exactly. Both fields are
            // read at call time, so a test may set them after MakeCache but before the cache reads
            // them.
            std::memcpy(r + 8, states_, 32);
            return 0;
        });
        cache_ = std::make_unique<QCache>(bus_, H, buses, 64, 32, 32,
                                          QCommandCapabilitySet(QCommandCapabilitySet::Map{{2, 1}}));
        // The services are given the cache's raw pointer, so they are rebuilt with each new cache.
        // Drives and arrays made from an earlier Context() were given the old pointers and should
        // not be used after another MakeCache.
        services_ = std::make_unique<PersonalityControllerServices>(personality_, cache_.get());
    }

    ArrayPathContext Context() const { return ArrayPathContext(cache_.get(), services_.get()); }

    // Only tests that call this get registered numbers. It has to run before the arrays and
    // logical drives are made, because an array takes its number and owner key from the source in
    // its constructor.
    void UseSources() {
        arrays_.SetOwner(kOwner);
        drives_.SetOwner(kOwner);
        QArray::SetNumberSource(&arrays_);
        QLogicalDrive::SetNumberSource(&drives_);
    }

    // The controller's drives, each with its identify sizes.
    QContainer<QPhysicalDrive> ControllerDrives(const std::vector<DriveSpec>& specs) {
        QContainer<QPhysicalDrive> drives;
        for (const DriveSpec& s : specs) {
            // The sizes are entered before the drive is made, so that any identify read from then
            // on finds them.
            sizes_[MakeDriveIndex(s.bus, s.target, *cache_)] = {s.blocks, s.reserved};
            drives.Add(QPhysicalDrive(Context(), s.bus, s.target, 1, 0, s.failed));
        }
        return drives;
    }

    // An array read from the configuration of these logical drives.
    std::unique_ptr<QArray> Read(const std::vector<DriveSpec>& specs, uint32_t dataMask,
                                 const std::map<uint8_t, Config>& configs) {
        // A drive in specs but outside dataMask is known to the controller without being a data
        // drive; it becomes a spare only if a configuration names it in its spares. A bit in
        // dataMask without a drive in specs makes the array record a missing drive.
        const QContainer<QPhysicalDrive> drives = ControllerDrives(specs);
        QLabelledContainer<QLogicalDrive> group;
        for (const auto& [number, config] : configs) {
            // The block has to be in place before the logical drive is constructed, as the drive
            // gets its configuration through the cache. Entries of an earlier call stay unless the
            // same number is used again.
            configs_[number] = config.Block();
            group.Add(QLogicalDrive(Context(), DKey(1), table_, number, false, true));
        }
        QDriveBitmap bitmap(kTargets, QDriveBitmap::kMaskBuses);
        bitmap.SetBits(dataMask, 0);
        return std::make_unique<QArray>(Context(), DKey(1), bitmap, drives, group, table_, false);
    }

    // The fourth drive, (0, 3), is left out of the data mask, so a test can use it as a spare or
    // add it later. With one default Config, each data drive has 100000 - 32768 = 67232 blocks
    // free.
    std::unique_ptr<QArray> ThreeDriveArray(const std::map<uint8_t, Config>& configs) {
        return Read({{0, 0}, {0, 1}, {0, 2}, {0, 3}}, Bit(0, 0) | Bit(0, 1) | Bit(0, 2), configs);
    }

public:
    QPhysicalDrive NewDrive(uint8_t bus, uint8_t target, uint32_t blocks = 100000, bool failed = false) {
        sizes_[MakeDriveIndex(bus, target, *cache_)] = {blocks, 0};
        return QPhysicalDrive(Context(), bus, target, 1, 0, failed);
    }

protected:
    // The result of Get is dereferenced unchecked, so the array must hold a logical drive of this
    // number.
    static QLogicalDrive& Drive(QArray& array, uint16_t number) { return *array.GetLogicalDrives().Get(number); }
    static std::vector<int> Codes(const QErrorList& list) {
        std::vector<int> codes;
        for (QErrorListIterator it = list.GetIterator(); it.HasCurrent(); ++it)
            codes.push_back(it.Current()->GetCode());
        return codes;
    }

public:
    // Members are destroyed in reverse order, so the services go before the cache and the
    // personality they were built from. Keep that order when adding members.
    TestPersonality personality_;
    std::unique_ptr<QCache> cache_;
    std::unique_ptr<PersonalityControllerServices> services_;
    ControllerRaidTable table_;
    QArrayNumberSource arrays_;
    QLogicalDriveNumberSource drives_;
    // Keyed by drive index; the pair holds the total blocks first and the reserved blocks second.
    std::map<int, std::pair<uint32_t, uint32_t>> sizes_;
    std::map<int, std::vector<uint8_t>> configs_;
    uint32_t expansionMemory_ = 32;  // reported as 64 blocks
    uint8_t states_[32] = {};
};

}  // namespace array_test
