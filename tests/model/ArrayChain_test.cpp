// Arrays on the example machine's first controller through the real chain:
// the groups of its configuration read into arrays, a drive map naming drives
// the controller lacks, and the trays an array lights.
#include <memory>
#include <string>
#include <vector>

#include "AtomChain.h"
#include "ChainMachine.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/controller/ControllerServices.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/TestArrayContext.h"

namespace {

using Caches = std::vector<std::unique_ptr<QCache>>;

// Each test reads its arrays by hand from a cache over the example machine's text. The drives
// handed to an array come from ControllerDrives, so they are the same in every test.
class ArrayChainTest : public AtomChainTest {
protected:
    void SetUp() override {
        AtomChainTest::SetUp();
        example_ = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
        // A fatal assertion in SetUp keeps the test body from running, so an unreadable machine
        // file shows up here and not as odd drive counts later.
        ASSERT_FALSE(example_.empty());
    }

    // The controller's drives as the example machine describes them.
    static QContainer<QPhysicalDrive> ControllerDrives(const ContextCapsule& context) {
        QContainer<QPhysicalDrive> drives;
        // Two buses of four targets, with 1:3 as the one failed drive. A bit of a drive map
        // outside these positions counts as a drive the controller lacks.
        for (uint8_t bus = 0; bus < 2; ++bus)
            for (uint8_t target = 0; target < 4; ++target)
                drives.Add(QPhysicalDrive(context, bus, target, 1, 0, bus == 1 && target == 3));
        return drives;
    }

    // The array of one logical drive of the configuration, over its drive map
    // or the one given.
    std::unique_ptr<QArray> ReadGroup(const ArrayPathContext& context, uint8_t number,
                                      const QDriveBitmap* map = nullptr) const {
        // The group holds just the logical drive asked for. A given map replaces the array's
        // drives only: the logical drive keeps the map it read from the configuration, so a test
        // can make the two disagree.
        QLabelledContainer<QLogicalDrive> group;
        group.Add(QLogicalDrive(context, DKey(1), table_, number, false, false));
        const QDriveBitmap bitmap = map ? *map : group.Get(number)->GetDriveBitmap();
        return std::make_unique<QArray>(context, DKey(1), bitmap, ControllerDrives(context), group, table_, false);
    }

    std::string example_;
    ControllerRaidTable table_;
};

TEST_F(ArrayChainTest, TheConfigurationsGroupsBecomeArrays) {
    WithCaches(example_, 1, [this](Caches& caches) {
        QCache* cache = caches[0].get();
        const PersonalityControllerServices services(QDefaultController(), cache);
        const ArrayPathContext context(cache, &services);
        struct Case {
            uint8_t logicalDrive;
            uint16_t dataDrives;
            uint64_t capacity;
        };
        // Capacity is the data drive count times the blocks of one drive: three of 71132960 make
        // 213398880 for logical drive 0, two of 143374000 make 286748000 for logical drive 1.
        for (const Case& c : std::vector<Case>{{0, 3, 3ull * 71132960}, {1, 2, 2ull * 143374000}}) {
            SCOPED_TRACE(int(c.logicalDrive));
            const auto array = ReadGroup(context, c.logicalDrive);
            EXPECT_TRUE(array->IsValid());
            EXPECT_EQ(array->GetDataDriveCount(), c.dataDrives);
            EXPECT_FALSE(array->GetFaultList().HasErrors());
            EXPECT_EQ(array->GetCapacity(), c.capacity);
            uint64_t used = 0;
            array->GetLogicalDrives().Get(c.logicalDrive)->GetRawSize(used);
            EXPECT_EQ(array->GetUsedSize(), used);
            // Without this check the equality above would also hold if both sizes stayed at zero.
            EXPECT_GT(used, 0u);
            QError error;
            EXPECT_TRUE(array->GetLogicalDrives().Get(c.logicalDrive)->PassesTransformationRule(error))
                << error.GetCode();
        }
    });
}

TEST_F(ArrayChainTest, DrivesTheControllerLacksAreRecordedOneByOne) {
    WithCaches(example_, 1, [this](Caches& caches) {
        QCache* cache = caches[0].get();
        const PersonalityControllerServices services(QDefaultController(), cache);
        const ArrayPathContext context(cache, &services);
        QLogicalDrive drive(context, DKey(1), table_, 0, false, false);
        QDriveBitmap map = drive.GetDriveBitmap();
        // ControllerDrives stops at target 3, so 0:5 and 1:7 find no drive. Each adds its own
        // fault 516, while the data drive count stays at the three drives that exist.
        map.Set(0, 5);
        map.Set(1, 7);
        const auto array = ReadGroup(context, 0, &map);
        EXPECT_EQ(array->GetDataDriveCount(), 3);
        std::vector<int> codes;
        for (QErrorListIterator it = array->GetFaults(); it.HasCurrent(); ++it)
            codes.push_back(it.Current()->GetCode());
        EXPECT_EQ(codes, (std::vector<int>{516, 516}));
    });
}

TEST_F(ArrayChainTest, AnArrayLightsTheTraysOfItsHealthyDrives) {
    WithCaches(example_, 1, [this](Caches& caches) {
        QCache* cache = caches[0].get();
        const PersonalityControllerServices services(QDefaultController(), cache);
        const ArrayPathContext context(cache, &services);
        QLogicalDrive drive(context, DKey(1), table_, 1, false, false);
        QDriveBitmap map = drive.GetDriveBitmap();
        map.Set(1, 3);  // the failed drive stays dark
        const auto array = ReadGroup(context, 1, &map);
        // Emptied after the array is read and right before the blink, so that the single write
        // expected below can only come from BlinkDrives.
        ClearJournal();
        array->BlinkDrives(4);
        std::vector<SentCommand> writes;
        for (const SentCommand& c : SentCommands(JournalLines()))
            if (c.bmic && c.write) writes.push_back(c);
        ASSERT_EQ(writes.size(), 1u);
        const std::vector<unsigned char>& data = writes[0].data;
        ASSERT_GE(data.size(), 8u);
        EXPECT_EQ(data[0], 40);
        std::vector<int> lit;
        // From byte 8 on, the position gives the drive: a nonzero byte at i stands for device
        // index i - 8. Comparing the whole list also proves that 1:3, though in the map, is not
        // lit.
        for (size_t i = 8; i < data.size(); ++i)
            if (data[i]) lit.push_back(int(i - 8));
        EXPECT_EQ(lit, (std::vector<int>{MakeDriveIndex(1, 0, *cache), MakeDriveIndex(1, 1, *cache)}));
    });
}

}  // namespace
