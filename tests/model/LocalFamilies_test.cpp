// The local controller families over the real chain: each family's type
// code, presets and gates with the firmware text of a simulated controller,
// the cache-status rules with `stored` cache-status blocks, and the slot,
// lock and family identity of personalities built on the controllers.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "FamilyChain.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/keys/DKey.h"
#include "model/keys/KeyGenerator.h"
#include "model/node/families/LocalControllers.h"
#include "model/parts/QCacheRatio.h"
#include "model/devices/QHostController.h"

namespace {

using Make = std::unique_ptr<QAbstractController> (*)(QBusInterface*, uint16_t);

// Each instantiation has the signature of Make, so a table row can name a class as a plain
// function pointer. A call builds a fresh personality on the given bus and handle, and the caller
// owns it.
template <class T>
std::unique_ptr<QAbstractController> MakeFamily(QBusInterface* bus, uint16_t handle) {
    return std::make_unique<T>(bus, handle);
}

using Gates = std::vector<GateRow<QAbstractController>>;
// Fixes the class for GATE_OF, so a row gives only the firmware text, the query and the expected
// answer.
#define GATE(firmware, op, expected) GATE_OF(QAbstractController, firmware, op, expected)

using Presets = std::vector<QCacheRatio>;
// The read share comes first, the write share second, and each pair adds up to 100. The list runs
// from all write to all read in steps of 25.
const Presets kQuarters = {{0, 100}, {25, 75}, {50, 50}, {75, 25}, {100, 0}};
// The one preset expected where no usable cache can be divided, with everything on the read side.
const Presets kAllRead = {{100, 0}};
using Codes = std::vector<int>;
const Codes kBaseCodes = {0, 1, 2, 3};
// Lacks code 1. Several families still have that code in the table they create but not in the one
// they offer, which is why a row keeps two lists.
const Codes kWithoutRaid4 = {0, 2, 3};
// Adds code 5. It occurs among createCodes only: no row expects it in offeredCodes, because the
// rows are checked with dual parity switched off.
const Codes kWithDualParity = {0, 1, 2, 3, 5};

// The expected answers of one family. Type, presets, ratio and codes hold one value per family and
// are checked on one personality, while gates and migration name the firmware they apply to.
struct Family {
    const char* name;
    // Called once for each firmware text of the row, so the table itself holds no personality and
    // needs no bus.
    Make make;
    // No two rows share a code, so the number also tells which family is at fault when a check
    // fails.
    int type;
    Presets presets;  // with a cache of 8192 units and nothing reserved
    // Goes with the presets in each row: 50/50 beside the quarters, 100/0 where all read is the
    // one choice, and 0/0 for the default family, whose list is empty.
    QCacheRatio defaultRatio;
    // createCodes is held against CreateRaidTable and offeredCodes against GetRaidTable. Tamsk,
    // for example, creates 0, 1, 2, 3 and offers 0, 2, 3.
    Codes createCodes, offeredCodes;  // dual parity switched off
    // Two rows on neighbouring versions pin the firmware at which an answer flips:
    // CanBlinkDriveTrays is true at 1.50 and false at 1.49. A single row pins the answer for its
    // own version only, so a new threshold needs both sides.
    Gates gates;
    // Each row has a firmware, a flag and a version. For Tamsk the flag is true with 2.04 at
    // firmware 2.00 and 2.03, and false with 0 once the firmware is 2.04. An empty list leaves the
    // family's migration answers unchecked.
    std::vector<MigrationRow> migration;
};

// The local static is built at the first call, which comes from a running test. By then the
// namespace lists that the rows copy have been initialized. The returned reference stays valid for
// all later calls.
const std::vector<Family>& Families() {
    static const std::vector<Family> families = {
        {"default",
         MakeFamily<QDefaultController>,
         0,
         {},
         {0, 0},
         kBaseCodes,
         kBaseCodes,
         {GATE("2.00", HasMinimumFirmware, false), GATE("2.00", IsExpansionSupported, false)},
         {{"2.00", true, 0}}},
        {"PCI Brindel",
         MakeFamily<QPciBrindelController>,
         3,
         kQuarters,
         {50, 50},
         kBaseCodes,
         kBaseCodes,
         {GATE("1.50", CanBlinkDriveTrays, true), GATE("1.49", CanBlinkDriveTrays, false),
          GATE("1.50", HasIdentifyByte40, true), GATE("1.49", HasIdentifyByte40, false),
          GATE("1.49", IsExpansionAllowedNow, true), GATE("1.50", IsRaidMigrationSupported, false),
          GATE("1.50", AllowsCreateOptionFlag, false)},
         {}},
        {"EISA Brindel",
         MakeFamily<QEisaBrindelController>,
         2,
         kQuarters,
         {50, 50},
         kBaseCodes,
         kBaseCodes,
         {GATE("1.50", CanBlinkDriveTrays, true), GATE("1.49", HasIdentifyByte40, false)},
         {}},
        {"Brindel3",
         MakeFamily<QPciBrindel3Controller>,
         4,
         kQuarters,
         {50, 50},
         kBaseCodes,
         kBaseCodes,
         {GATE("2.70", IsRaidMigrationAllowedNow, true), GATE("2.69", IsRaidMigrationAllowedNow, false),
          GATE("2.70", IsStripeSizeMigrationAllowedNow, true), GATE("2.69", IsStripeSizeMigrationAllowedNow, false),
          GATE("2.70", IsExtensionAllowedNow, true), GATE("2.69", IsExtensionAllowedNow, false),
          GATE("2.69", IsExpansionAllowedNow, true), GATE("3.14", SupportsRedundantControllers, true),
          GATE("3.13", SupportsRedundantControllers, false), GATE("3.00", HasParameterBit125, true),
          GATE("2.99", HasParameterBit125, false)},
         {}},
        {"Tazmel",
         MakeFamily<QPciTazmelController>,
         10,
         kQuarters,
         {50, 50},
         kBaseCodes,
         kBaseCodes,
         {GATE("1.00", IsRaidMigrationAllowedNow, true), GATE("1.00", HasParameterBit125, true),
          GATE("1.50", HasMinimumFirmware, true), GATE("1.49", HasMinimumFirmware, false),
          GATE("1.00", ReadsControllerDriveBitmap, false)},
         {}},
        {"Tamsk",
         MakeFamily<QPciTamskController>,
         14,
         kQuarters,
         {50, 50},
         kBaseCodes,
         kWithoutRaid4,
         {GATE("2.34", PassesFirmwareCheck, true), GATE("2.33", PassesFirmwareCheck, false),
          GATE("2.00", GetSpareFlag, true), GATE("2.00", UsesCacheForTransformations, true)},
         {{"2.00", true, 2.04f}, {"2.03", true, 2.04f}, {"2.04", false, 0}}},
        {"Quillmere",
         MakeFamily<QPciQuillmereController>,
         19,
         kQuarters,
         {50, 50},
         kWithDualParity,
         kWithoutRaid4,
         {GATE("1.00", PassesFirmwareCheck, true), GATE("1.00", GetInformationFlag, false),
          GATE("1.00", IsExtensionAllowedNow, true)},
         {{"1.00", false, 0}}},
        {"Vostrel",
         MakeFamily<QPciVostrelController>,
         20,
         kQuarters,
         {50, 50},
         kWithDualParity,
         kWithoutRaid4,
         {GATE("1.00", PassesFirmwareCheck, true)},
         {{"1.00", false, 0}}},
        {"Pruve",
         MakeFamily<QPciPruveController>,
         8,
         kAllRead,
         {100, 0},
         kBaseCodes,
         kBaseCodes,
         {GATE("2.00", HasMinimumFirmware, false), GATE("2.00", IsExpansionSupported, false)},
         {}},
        {"Welkant",
         MakeFamily<QPciWelkantController>,
         11,
         kQuarters,
         {50, 50},
         kBaseCodes,
         kBaseCodes,
         {GATE("1.00", IsExtensionAllowedNow, true), GATE("1.00", HasParameterBit125, true),
          GATE("1.00", SupportsRedundantControllers, false)},
         {}},
        {"Pelgran",
         MakeFamily<QPciPelgranController>,
         15,
         kAllRead,
         {100, 0},
         kBaseCodes,
         kWithoutRaid4,
         {GATE("2.34", PassesFirmwareCheck, true), GATE("2.33", PassesFirmwareCheck, false)},
         {{"2.03", true, 2.04f}, {"2.04", false, 0}}},
        {"Dremont",
         MakeFamily<QPciDremontController>,
         12,
         kAllRead,
         {100, 0},
         kBaseCodes,
         kWithoutRaid4,
         {GATE("1.19", IsRaidMigrationAllowedNow, true), GATE("1.18", IsRaidMigrationAllowedNow, false),
          GATE("1.19", IsStripeSizeMigrationAllowedNow, true), GATE("1.18", IsStripeSizeMigrationAllowedNow, false),
          GATE("1.18", IsExpansionAllowedNow, true), GATE("1.18", IsExtensionAllowedNow, true),
          GATE("1.18", HasUsableCache, false)},
         {{"1.18", true, 0}}},
        {"Oskrin",
         MakeFamily<QPciOskrinController>,
         13,
         kQuarters,
         {50, 50},
         kWithDualParity,
         kWithoutRaid4,
         {GATE("2.60", SupportsFeatureReport, true), GATE("2.59", SupportsFeatureReport, false),
          GATE("1.59", ReadsControllerDriveBitmap, true), GATE("1.58", ReadsControllerDriveBitmap, false),
          GATE("1.58", SupportsLogicalDriveReorder, true)},
         {{"2.85", true, 2.86f}, {"2.86", false, 0}}},
        {"Sulvane",
         MakeFamily<QSulvaneController>,
         6,
         kAllRead,
         {100, 0},
         kBaseCodes,
         kBaseCodes,
         {GATE("2.00", HasMinimumFirmware, false), GATE("2.00", IsExpansionSupported, false),
          GATE("2.00", HasIdentifyByte40, false)},
         {{"2.00", true, 0}}},
        {"Halvyn",
         MakeFamily<QPciHalvynController>,
         17,
         kQuarters,
         {50, 50},
         kBaseCodes,
         kWithoutRaid4,
         {GATE("2.34", PassesFirmwareCheck, true), GATE("2.33", PassesFirmwareCheck, false)},
         {{"2.03", true, 2.04f}, {"2.04", false, 0}}},
        {"Grisel",
         MakeFamily<QPciGriselController>,
         7,
         kQuarters,
         {50, 50},
         kBaseCodes,
         kBaseCodes,
         {GATE("2.70", IsRaidMigrationAllowedNow, true), GATE("2.69", IsRaidMigrationAllowedNow, false),
          GATE("2.70", IsStripeSizeMigrationAllowedNow, true), GATE("2.69", IsStripeSizeMigrationAllowedNow, false),
          GATE("2.70", IsExtensionAllowedNow, true), GATE("2.69", IsExtensionAllowedNow, false),
          GATE("2.69", IsExpansionAllowedNow, true)},
         {}},
        {"Yoth",
         MakeFamily<QPciYothController>,
         9,
         kAllRead,
         {100, 0},
         kBaseCodes,
         kBaseCodes,
         {GATE("1.00", HasUsableCache, false), GATE("1.00", ReadsControllerDriveBitmap, true)},
         {}},
    };
    return families;
}

// Adds nothing to its base; it gives the tests of this file a suite name of their own.
class LocalFamiliesTest : public FamilyChainTest {};

// For each family a machine is written with one controller per firmware text, and a personality of
// the family is built on each controller. The common answers are then asked of the first
// personality and the gates of all of them together.
TEST_F(LocalFamiliesTest, EachFamilyAnswersItsTableWithTheControllersFirmware) {
    for (const Family& family : Families()) {
        // The expectations below are the same lines for each family, so the trace is what tells
        // the failing row.
        SCOPED_TRACE(family.name);
        // One controller per firmware text the family's rows name.
        const std::vector<std::string> firmwares = FirmwareTexts("2.00", family.gates, family.migration);
        std::string machine;
        // The position in firmwares becomes the controller's number. The handles are indexed the
        // same way below, so the order must not change between the two loops.
        for (size_t i = 0; i < firmwares.size(); ++i) machine += Controller(int(i), firmwares[i]);
        OnLocal(machine, firmwares.size(), [&](LocalControllers& controllers) {
            std::vector<std::unique_ptr<QAbstractController>> personalities;
            // Keeps personalities in step with firmwares: entry i runs on the controller that
            // reports text i.
            for (size_t i = 0; i < firmwares.size(); ++i)
                personalities.push_back(family.make(controllers.bus, controllers.handles[i]));
            // The following answers have a single expected value per row with no firmware
            // attached, so one personality is enough for them.
            const QAbstractController& first = *personalities[0];
            EXPECT_EQ(first.GetControllerType(), family.type);
            EXPECT_FALSE(first.IsExternal());
            EXPECT_FALSE(first.IsFibreAttached());
            EXPECT_FALSE(first.HasHostSlotNumber());
            EXPECT_TRUE(first.GetHostSlotNumber().IsNone());
            EXPECT_TRUE(first.IsSupportedHardware());
            EXPECT_EQ(first.GetMaxHostConnections(), 0);
            // Ratios are compared as text such as 50/50, which keeps a failure message readable.
            EXPECT_EQ(PresetTexts(first), RatioTexts(family.presets));
            EXPECT_EQ(RatioText(first.GetDefaultCacheRatio()), RatioText(family.defaultRatio));
            EXPECT_EQ(CodesOf(*first.CreateRaidTable()), family.createCodes);
            EXPECT_EQ(CodesOf(*first.GetRaidTable()), family.offeredCodes);
            // Receives personalities and firmwares as parallel lists and finds the personality for
            // a gate row through its firmware text, so both must have the same length and order.
            CheckGates(personalities, firmwares, controllers.caches, family.gates, family.migration);
        });
    }
}

// Each case gets its own controller with its own cache status. The test then compares four answers
// that depend on it: whether the cache is usable, the presets, the default ratio and the ratio
// computed from sizes.
TEST_F(LocalFamiliesTest, CacheStatusDecidesTheUsableCacheAndItsPresets) {
    struct Case {
        const char* name;
        Make make;
        // The size of the cache comes first and the reserved part second, both in the same units:
        // {8192, 16} is a cache with 16 of its 8192 units reserved.
        CacheStatus status;
        // Tamsk keeps a usable cache with 16 of 8192 units reserved and loses it when all are.
        // Quillmere and Vostrel already lose it at 16.
        bool usable;
        Presets presets;
        QCacheRatio defaultRatio;
        // The answer to a read size of 300 and a write size of 700 out of 1000. Tamsk with a
        // usable cache snaps the 70 percent for writes to 75 and answers 25/75; without one it
        // stays at 30/70.
        QCacheRatio ratioOf300And700In1000;
    };
    // For Quillmere and Vostrel the last two numbers of the status come back as the computed
    // ratio. The Vostrel row shows it: its status ends in 75, 25 and the answer is 75/25, although
    // the sizes passed in would give 30/70.
    const Case cases[] = {
        // Without a usable cache the base ratio stands, else it is snapped.
        {"Tamsk, all reserved", MakeFamily<QPciTamskController>, {8192, 8192}, false, kAllRead, {100, 0}, {30, 70}},
        {"Tamsk, some reserved", MakeFamily<QPciTamskController>, {8192, 16}, true, kQuarters, {50, 50}, {25, 75}},
        {"Quillmere, none reserved",
         MakeFamily<QPciQuillmereController>,
         {8192, 0, 4, 0, 30, 70},
         true,
         kQuarters,
         {50, 50},
         {30, 70}},
        {"Quillmere, some reserved",
         MakeFamily<QPciQuillmereController>,
         {8192, 16, 4, 0, 100, 0},
         false,
         kAllRead,
         {100, 0},
         {100, 0}},
        {"Vostrel, some reserved",
         MakeFamily<QPciVostrelController>,
         {8192, 16, 4, 0, 75, 25},
         false,
         kAllRead,
         {100, 0},
         {75, 25}},
    };
    std::string machine;
    // All controllers report firmware 2.50, so a difference between the cases can come from the
    // cache status alone.
    for (size_t i = 0; i < std::size(cases); ++i)
        machine += Controller(int(i), "2.50", CacheStatusLine(cases[i].status));
    OnLocal(machine, std::size(cases), [&](LocalControllers& controllers) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            // Switches to controller i before its personality is built and asked. The cases differ
            // in little but their status, so answers taken from another controller would fail the
            // rows.
            controllers.Activate(i);
            const auto personality = c.make(controllers.bus, controllers.handles[i]);
            EXPECT_EQ(personality->HasUsableCache(), c.usable);
            EXPECT_EQ(PresetTexts(*personality), RatioTexts(c.presets));
            EXPECT_EQ(RatioText(personality->GetDefaultCacheRatio()), RatioText(c.defaultRatio));
            EXPECT_EQ(RatioText(personality->ComputeCacheRatio(300, 700, 1000)), RatioText(c.ratioOf300And700In1000));
        }
    });
}

// A conflict needs both conditions, a cache of at least 16 MiB and firmware older than 1.50. The
// cases vary one of them at a time around the limit.
TEST_F(LocalFamiliesTest, BrindelNeedsFirmware150ForACacheOf16MiBAndMore) {
    struct Case {
        const char* name;
        // The third number is a shift: the size is the first number times two to that power, in
        // KiB. 1024 with shift 4 makes 16384 KiB, which is 16 MiB, and 1023 makes 16368 KiB, just
        // below the limit.
        CacheStatus status;
        const char* firmware;
        bool conflict;
    };
    // The two large rows guard the arithmetic. 0x4000 with shift 8 is 4 GiB, which as a count of
    // bytes no longer fits 32 bits, and 1 with shift 60 does not fit 64 bits. Both must still
    // count as large and not wrap round to a small size.
    const Case cases[] = {
        {"16 MiB", {1024, 0, 4}, "1.42", true},
        {"just below 16 MiB", {1023, 0, 4}, "1.42", false},
        {"8 MiB", {512, 0, 4}, "1.42", false},
        {"16 MiB, firmware 1.50", {1024, 0, 4}, "1.50", false},
        {"4 GiB", {0x4000, 0, 8}, "1.42", true},
        {"no cache", {0, 0, 4}, "1.42", false},
        {"shift beyond 64 bits", {1, 0, 60}, "1.42", true},
    };
    std::string machine;
    for (size_t i = 0; i < std::size(cases); ++i)
        machine += Controller(int(i), cases[i].firmware, CacheStatusLine(cases[i].status));
    OnLocal(machine, std::size(cases), [&](LocalControllers& controllers) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            controllers.Activate(i);
            // Both Brindel classes are built on the same controller and must agree, since the rule
            // is the same for the PCI and the EISA family.
            const QPciBrindelController pci(controllers.bus, controllers.handles[i]);
            const QEisaBrindelController eisa(controllers.bus, controllers.handles[i]);
            EXPECT_EQ(pci.HasCacheFirmwareConflict(), cases[i].conflict);
            EXPECT_EQ(eisa.HasCacheFirmwareConflict(), cases[i].conflict);
            // Tazmel answers false on each of these controllers, also on those where the Brindel
            // families report a conflict.
            EXPECT_FALSE(QPciTazmelController(controllers.bus, controllers.handles[i]).HasCacheFirmwareConflict());
        }
    });
}

TEST_F(LocalFamiliesTest, WelkantSupportsRedundantControllersWhenTheParametersSaySo) {
    // The values and the answers in expected are parallel arrays. Values 1 to 3 mean support while
    // 0 and 4 do not, so a test for nonzero would fail the last row.
    const int supported[] = {0, 1, 2, 3, 4};
    const bool expected[] = {false, true, true, true, false};
    std::string machine;
    // Mode and status stay 0 and the firmware stays the same, so the supported value is all that
    // varies.
    for (size_t i = 0; i < std::size(supported); ++i)
        machine +=
            Controller(int(i), "2.50", "redundancy = supported=" + std::to_string(supported[i]) + " mode=0 status=0\n");
    OnLocal(machine, std::size(supported), [&](LocalControllers& controllers) {
        for (size_t i = 0; i < std::size(supported); ++i) {
            SCOPED_TRACE(supported[i]);
            controllers.Activate(i);
            EXPECT_EQ(QPciWelkantController(controllers.bus, controllers.handles[i]).SupportsRedundantControllers(),
                      expected[i]);
        }
    });
}

// The write share is rounded to the nearest quarter and the read share is the rest to 100. A share
// exactly halfway goes to the larger write share.
TEST_F(LocalFamiliesTest, SnappingFamiliesRoundTheWriteShareToAQuarter) {
    struct Case {
        uint16_t write, total;
        QCacheRatio expected;
    };
    // The rows sit on both sides of the midpoints 12.5, 37.5, 62.5 and 87.5 percent. 125 of 1000
    // is exactly 12.5 and becomes 25, giving 75/25; 124 of 1000 falls to 0, giving 100/0. With a
    // total of 1024 the same first step lies between 127 and 128.
    const Case cases[] = {
        {125, 1000, {75, 25}},  {124, 1000, {100, 0}}, {0, 1000, {100, 0}},   {1000, 1000, {0, 100}},
        {128, 1024, {75, 25}},  {127, 1024, {100, 0}}, {896, 1024, {0, 100}}, {895, 1024, {25, 75}},
        {1024, 1024, {0, 100}}, {375, 1000, {50, 50}}, {625, 1000, {25, 75}}, {624, 1000, {50, 50}},
    };
    // These are the families whose table row has the quarters as presets, apart from Quillmere and
    // Vostrel, which answer with the ratio of their cache status.
    const Make snapping[] = {
        MakeFamily<QPciBrindelController>, MakeFamily<QEisaBrindelController>, MakeFamily<QPciBrindel3Controller>,
        MakeFamily<QPciTazmelController>,  MakeFamily<QPciTamskController>,    MakeFamily<QPciWelkantController>,
        MakeFamily<QPciOskrinController>,  MakeFamily<QPciHalvynController>,   MakeFamily<QPciGriselController>};
    // One controller serves all the families here, as only the sizes passed in change from case to
    // case.
    OnLocal(Controller(0, "2.50"), 1, [&](LocalControllers& controllers) {
        for (const Make make : snapping) {
            const auto personality = make(controllers.bus, controllers.handles[0]);
            // A function pointer has no printable name, so the type code identifies the family in
            // a failure.
            SCOPED_TRACE(personality->GetControllerType());
            for (const Case& c : cases) {
                SCOPED_TRACE(std::to_string(c.write) + " of " + std::to_string(c.total));
                // The read size plays no part.
                EXPECT_EQ(RatioText(personality->ComputeCacheRatio(7, c.write, c.total)), RatioText(c.expected));
            }
        }
        // The families that keep the base rule round to tens.
        const QPciDremontController dremont(controllers.bus, controllers.handles[0]);
        // 667 of 1000 is 66.7 percent, which becomes 70 and leaves 30 for reads. A family that
        // snaps would have answered 25/75.
        EXPECT_EQ(RatioText(dremont.ComputeCacheRatio(333, 667, 1000)), "30/70");
    });
}

// Reaches the lock state of a family to damage it.
template <class T>
class Damaged : public T {
public:
    // The state is set after the base constructor has run, so it replaces the initial one. The
    // member is reached through this because the base class depends on T.
    Damaged(QBusInterface* bus, uint16_t handle, int32_t lockState) : T(bus, handle) { this->lockState_ = lockState; }
};

TEST_F(LocalFamiliesTest, SlotLockAndFamilyOfPersonalitiesOnTheControllers) {
    // The last argument is the slot: controller 0 sits in slot 3 and controller 1 in slot 4. The
    // slot expectations and the rows with another slot rely on this difference.
    const std::string machine = Controller(0, "2.50", "", 3) + Controller(1, "2.50", "", 4);
    OnLocal(machine, 2, [&](LocalControllers& c) {
        QPciTazmelController tazmel(c.bus, c.handles[0]);
        EXPECT_EQ(tazmel.GetSlotNumber().GetValue(), 3);
        EXPECT_TRUE(tazmel.HasSlotNumber());
        EXPECT_FALSE(tazmel.HasPciLocation());
        // The value that goes with HasPciLocation being false; the default personality below
        // answers the same.
        EXPECT_EQ(tazmel.GetPciLocation(), 0xFFFFFFFFu);
        EXPECT_FALSE(tazmel.IsEmbedded());

        // Lock state: 2 until Lock, which alone changes it.
        EXPECT_EQ(tazmel.PollLockState(), 2);
        tazmel.Reclaim();
        tazmel.Unlock();
        tazmel.Renew();
        EXPECT_EQ(tazmel.GetLockState(), 2);
        tazmel.Lock();
        EXPECT_EQ(tazmel.GetLockState(), 0);
        EXPECT_EQ(tazmel.PollLockState(), 0);
        EXPECT_TRUE(tazmel.IsValid());
        // Cloned after Lock on purpose: the copy must carry state 0, where a newly built
        // personality would start with 2.
        const auto clone = tazmel.Clone();
        EXPECT_EQ(clone->GetLockState(), 0);
        EXPECT_EQ(clone->GetKey(), tazmel.GetKey());

        // Without the command library the controller counts as embedded.
        const QPciOskrinController unbound(nullptr, c.handles[0]);
        // With no bus the slot comes out as 0, though a personality with a bus on the same
        // controller reads 3.
        EXPECT_EQ(unbound.GetSlotNumber().GetValue(), 0);
        EXPECT_TRUE(unbound.IsEmbedded());

        // Names with OtherSlot stand on controller 1 and the rest on controller 0, so a pair can
        // differ in its slot while class and key agree.
        QPciTazmelController tazmelShared(c.bus, c.handles[0]), tazmelOtherSlot(c.bus, c.handles[1]);
        QPciWelkantController welkant(c.bus, c.handles[0]);
        QPciOskrinController oskrin(c.bus, c.handles[0]), oskrinAgain(c.bus, c.handles[0]);
        QPciOskrinController oskrinShared(c.bus, c.handles[0]), oskrinSharedToo(c.bus, c.handles[0]);
        QPciOskrinController oskrinOtherSlot(c.bus, c.handles[1]);
        QPciHalvynController halvyn(c.bus, c.handles[0]);
        QPciQuillmereController quillmere(c.bus, c.handles[0]);
        QPciVostrelController vostrel(c.bus, c.handles[0]);
        QPciBrindelController pciBrindel(c.bus, c.handles[0]);
        QEisaBrindelController eisaBrindel(c.bus, c.handles[0]);
        // One default personality has neither bus nor handle and the other stands on a controller.
        // They still count as the same family, so the default class does not look at either.
        QDefaultController none, noneToo(c.bus, c.handles[1]);
        // One key for all but the first two Oskrin personalities.
        KeyTaker shared;
        // The generator hands its key to an object, so a KeyTaker receives one, and its key_ is
        // then given to the personalities below.
        KeyGenerator().AssignKey(shared);
        for (QAbstractController* personality : std::initializer_list<QAbstractController*>{
                 &tazmelShared, &tazmelOtherSlot, &welkant, &oskrinShared, &oskrinSharedToo, &oskrinOtherSlot, &halvyn,
                 &quillmere, &vostrel, &pciBrindel, &eisaBrindel})
            personality->SetKey(shared.key_);
        // asked is a reference as it has to exist, while other is a pointer because one row passes
        // null, which must answer false.
        struct Case {
            const char* name;
            const QAbstractController& asked;
            const QAbstractController* other;
            bool same;
        };
        // The question goes to the class of asked, so Quillmere and Vostrel are tried in both
        // directions. The two plain Oskrin rows differ in the key alone, and the one with another
        // slot shows that a common key is not enough.
        const Case cases[] = {
            {"a clone", tazmel, clone.get(), true},
            {"Tazmel in another slot", tazmelShared, &tazmelOtherSlot, false},
            {"Tazmel and Welkant", tazmelShared, &welkant, false},
            {"Oskrin with another key", oskrin, &oskrinAgain, false},
            {"Oskrin with one key", oskrinShared, &oskrinSharedToo, true},
            {"Oskrin with one key in another slot", oskrinShared, &oskrinOtherSlot, false},
            {"Oskrin and Halvyn", oskrinShared, &halvyn, false},
            {"Quillmere and Vostrel", quillmere, &vostrel, false},
            {"Vostrel and Quillmere", vostrel, &quillmere, false},
            {"PCI and EISA Brindel", pciBrindel, &eisaBrindel, false},
            {"two default personalities", none, &noneToo, true},
            {"default and Tazmel", none, &tazmel, false},
            {"nothing", tazmel, nullptr, false},
        };
        for (const Case& row : cases) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(row.asked.IsSameFamily(row.other), row.same);
        }

        // The default personality has no slot at all, which differs from the slot 0 that the
        // Oskrin personality without a bus reports.
        EXPECT_TRUE(none.GetSlotNumber().IsNone());
        EXPECT_FALSE(none.HasSlotNumber());
        EXPECT_FALSE(none.HasPciLocation());
        EXPECT_EQ(none.GetPciLocation(), 0xFFFFFFFFu);
        EXPECT_EQ(RatioText(none.GetFailSafeCacheRatio()), "0/0");
        EXPECT_EQ(RatioText(tazmel.GetFailSafeCacheRatio()), "100/0");
        // Begin equals end for an empty list, so no ratio is a preset, not even the 0/0 that this
        // family gives as its default.
        EXPECT_TRUE(none.GetCacheRatioPresetsBegin() == none.GetCacheRatioPresetsEnd());
        EXPECT_FALSE(none.IsCacheRatioPreset(QCacheRatio(0, 0)));
    });
}

TEST_F(LocalFamiliesTest, ALockStateOtherThan0Or2MakesALocalFamilyInvalid) {
    struct Case {
        int32_t lockState;
        bool valid;
    };
    // 0 and 2 are the states a personality has after and before Lock. The others lie between,
    // above and below them, so a range check from 0 to 2 would fail on 1.
    const Case cases[] = {{0, true}, {2, true}, {1, false}, {3, false}, {-1, false}};
    OnLocal(Controller(0, "2.50"), 1, [&](LocalControllers& c) {
        for (const Case& row : cases) {
            SCOPED_TRACE(row.lockState);
            // Each personality is a temporary with the state planted at construction; Lock is not
            // called, as it would overwrite the state.
            EXPECT_EQ(Damaged<QPciTazmelController>(c.bus, c.handles[0], row.lockState).IsValid(), row.valid);
            EXPECT_EQ(Damaged<QPciDremontController>(c.bus, c.handles[0], row.lockState).IsValid(), row.valid);
            EXPECT_EQ(Damaged<QPciVostrelController>(c.bus, c.handles[0], row.lockState).IsValid(), row.valid);
            // The Brindel families keep the base test.
            EXPECT_TRUE(Damaged<QPciBrindelController>(c.bus, c.handles[0], row.lockState).IsValid());
        }
    });
}

}  // namespace
