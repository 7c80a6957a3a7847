// The local families' answers.
#include "model/node/families/LocalControllers.h"

#include <cstdlib>
#include <iterator>
#include <typeinfo>

#include "atoms/ControllerFields.h"
#include "atoms/RedundancyAccessFields.h"
#include "commands/binding/QBusInterface.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/keys/DKey.h"
#include "model/parts/FirmwareRevision.h"
#include "model/devices/QHostController.h"

namespace {

// Either of the two low bits is enough: a modes value of 1, 2 or 3 passes the mask, while 4 gives
// zero.
constexpr unsigned char kRedundancySupportBits = 0x03;
constexpr uint64_t kLargeCache = 0x1000000;  // 16 MiB
constexpr unsigned kAlwaysLargeShift = 40;   // any non-zero 16-bit total is 16 MiB or more
constexpr const char* kLargeCacheFirmware = "1.50";

// The list only points at the array and the default, with its end one past the last preset. Both
// must outlive it, which the namespace-scope constants here do. N is deduced from the array, so a
// preset can be added without touching a count.
template <size_t N>
CacheRatioPresetList ListOf(const QCacheRatio (&presets)[N], const QCacheRatio& defaultRatio) {
    return CacheRatioPresetList{std::begin(presets), std::end(presets), &defaultRatio};
}

// The presets of the first families, which have no names of their own.
const QCacheRatio kQuarterPresets[] = {QCacheRatio(0, 100), QCacheRatio(25, 75), QCacheRatio(50, 50),
                                       QCacheRatio(75, 25), QCacheRatio(100, 0)};
// A ratio is written as read percent, then write percent. The default equals one of the presets of
// its list, and this holds for each list in these definitions, so keep the two in step when
// changing either.
const QCacheRatio kQuarterDefault(50, 50);
const QCacheRatio kAllReadPresets[] = {QCacheRatio(100, 0)};
const QCacheRatio kAllReadDefault(100, 0);
// The constexpr family rows below store only the address of such a list. That is a constant even
// though the list itself is not constexpr.
const CacheRatioPresetList kQuarterList = ListOf(kQuarterPresets, kQuarterDefault);
const CacheRatioPresetList kAllReadList = ListOf(kAllReadPresets, kAllReadDefault);

}  // namespace

// The named families use one of two shapes: all read only, with that as the default, or five
// quarter steps with 50/50 as the default.
const QCacheRatio DremontCacheRatioPresets[] = {QCacheRatio(100, 0)};
const QCacheRatio DremontDefaultCacheRatio(100, 0);
const QCacheRatio OskrinCacheRatioPresets[] = {QCacheRatio(0, 100), QCacheRatio(25, 75), QCacheRatio(50, 50),
                                               QCacheRatio(75, 25), QCacheRatio(100, 0)};
const QCacheRatio OskrinDefaultCacheRatio(50, 50);
const QCacheRatio SulvaneCacheRatioPresets[] = {QCacheRatio(100, 0)};
const QCacheRatio SulvaneDefaultCacheRatio(100, 0);
const QCacheRatio HalvynCacheRatioPresets[] = {QCacheRatio(0, 100), QCacheRatio(25, 75), QCacheRatio(50, 50),
                                               QCacheRatio(75, 25), QCacheRatio(100, 0)};
const QCacheRatio HalvynDefaultCacheRatio(50, 50);
const QCacheRatio GriselCacheRatioPresets[] = {QCacheRatio(0, 100), QCacheRatio(25, 75), QCacheRatio(50, 50),
                                               QCacheRatio(75, 25), QCacheRatio(100, 0)};
const QCacheRatio GriselDefaultCacheRatio(50, 50);
const QCacheRatio YothCacheRatioPresets[] = {QCacheRatio(100, 0)};
const QCacheRatio YothDefaultCacheRatio(100, 0);

const CacheRatioPresetList DremontCacheRatioPresetList = ListOf(DremontCacheRatioPresets, DremontDefaultCacheRatio);
const CacheRatioPresetList OskrinCacheRatioPresetList = ListOf(OskrinCacheRatioPresets, OskrinDefaultCacheRatio);
const CacheRatioPresetList SulvaneCacheRatioPresetList = ListOf(SulvaneCacheRatioPresets, SulvaneDefaultCacheRatio);
const CacheRatioPresetList HalvynCacheRatioPresetList = ListOf(HalvynCacheRatioPresets, HalvynDefaultCacheRatio);
const CacheRatioPresetList GriselCacheRatioPresetList = ListOf(GriselCacheRatioPresets, GriselDefaultCacheRatio);
const CacheRatioPresetList YothCacheRatioPresetList = ListOf(YothCacheRatioPresets, YothDefaultCacheRatio);

// Rounds the write share to the nearest quarter. The limits lie midway between quarters, and a
// share exactly on a limit goes up: 48 of 128 is 0.375, which is not below 0.375, so it becomes
// 0.5 and the result is 50/50. 15 of 128 is about 0.117 and gives 100/0.
QCacheRatio QuarterSnappedCacheRatio(uint16_t writeSize, uint16_t totalSize) {
    // Without this exit a zero total would give NaN or infinity. Every comparison below would then
    // fail, and the fraction would stay at 1.0, meaning all write instead of all read.
    if (totalSize == 0) return QCacheRatio(100, 0);
    const double share = double(writeSize) / double(totalSize);
    double fraction = 1.0;
    if (share < 0.125)
        fraction = 0.0;
    else if (share < 0.375)
        fraction = 0.25;
    else if (share < 0.625)
        fraction = 0.5;
    else if (share < 0.875)
        fraction = 0.75;
    // Quarters are exact in binary, so the product is exactly 0, 25, 50, 75 or 100 and the cast
    // cuts nothing off. Read is the remainder, which keeps the sum at 100.
    const int32_t write = int32_t(fraction * 100);
    return QCacheRatio(100 - write, write);
}

// QDefaultController

QDefaultController::~QDefaultController() = default;

// The cast yields null for a null argument, so that answers false. It also accepts classes derived
// from this one and compares neither slot nor key, unlike QLocalController's version.
bool QDefaultController::IsSameFamily(const QAbstractController* other) const {
    return dynamic_cast<const QDefaultController*>(other) != nullptr;
}

std::unique_ptr<QAbstractController> QDefaultController::Clone() const {
    return std::make_unique<QDefaultController>(*this);
}

uint32_t QDefaultController::GetPciLocation() const { return kNoPciLocation; }

namespace {

// Fixed gates ignore the firmware: Passes hands back the second member as it stands.
constexpr FamilyGate kYes{FamilyGate::Kind::kFixed, true};
constexpr FamilyGate kNo{FamilyGate::Kind::kFixed, false};
// The threshold is inclusive and kept in single precision, to be compared with FirmwareAsSingle.
constexpr FamilyGate FromRevision(float revision) { return {FamilyGate::Kind::kFromRevision, false, revision}; }
// Only the pointer is stored, so the text must live as long as the gate; the rows pass string
// literals.
constexpr FamilyGate FromText(const char* revision) { return {FamilyGate::Kind::kFromText, false, 0, revision}; }
// Uses the same text member as FromText, but Passes parses it and compares numbers. The kind alone
// decides how the text is read, so the two are not interchangeable.
constexpr FamilyGate FromNumber(const char* revision) { return {FamilyGate::Kind::kFromNumber, false, 0, revision}; }

// The controller is not needed here. The parameter is there so that this maker and
// DualParityTableOf have the same signature and fit the same row members.
template <class Table>
std::unique_ptr<ControllerRaidTable> TableOf(const QAbstractController&) {
    return std::make_unique<Table>();
}

// The fully supported tables add dual parity when the controller has it on.
template <class Table>
std::unique_ptr<ControllerRaidTable> DualParityTableOf(const QAbstractController& controller) {
    // The setting is read each time a table is made, so a new table follows the controller's state
    // at that moment. With false the table has codes 0, 2 and 3; with true it also has 5.
    return std::make_unique<Table>(controller.IsDoubleParityShieldEnabled());
}

// The Brindel families: HasCacheFirmwareConflict is QBrindelController's own.
constexpr LocalFamily kBrindel{
    .id = LocalFamilyId::kPciBrindel,
    .type = 3,
    .presets = &kQuarterList,
    .checksLockState = false,
    .cacheRatio = FamilyCacheRatio::kQuarterSnapped,
    .usableCache = FamilyUsableCache::kAlways,
    .blinkTrays = FromText("1.50"),
    .identifyByte40 = FromText("1.50"),
    .expansion = kYes,
    .expansionNow = kYes,
};

// Usable cache when none is reserved; the ratio is the one the controller
// reports. The Vostrel family answers as Quillmere but for its type code.
constexpr LocalFamily kQuillmere{
    .id = LocalFamilyId::kQuillmere,
    .type = 19,
    .presets = &kQuarterList,
    .presetsWithoutCache = &kAllReadList,
    .cacheRatio = FamilyCacheRatio::kReported,
    .usableCache = FamilyUsableCache::kNoneReserved,
    .identifyByte40 = kYes,
    .createOption = kYes,
    .createRaidTable = TableOf<QuillmereRaidTable>,
    .raidTable = DualParityTableOf<FullySupportedQuillmereRaidTable>,
    .driveBitmap = kYes,
    .cacheForTransformations = kYes,
    .expansion = kYes,
    .expansionNow = kYes,
    .raidMigration = kYes,
    .raidMigrationNow = kYes,
    .stripeMigration = kYes,
    .stripeMigrationNow = kYes,
    .extension = kYes,
    .extensionNow = kYes,
    .migrationFirmware = kNo,
    .informationFlag = kNo,
    .arrayFeatureFlag = kYes,
    .spareFlag = kYes,
    .firmwareCheck = kYes,
};

// The row is taken by value, so the source row stays as it was and only the copy gets the new id
// and type. Variant(kBrindel, LocalFamilyId::kEisaBrindel, 2) thus shares each gate with kBrindel,
// and a change to kBrindel reaches both families.
constexpr LocalFamily Variant(LocalFamily family, LocalFamilyId id, int type) {
    family.id = id;
    family.type = type;
    return family;
}

// LocalFamilyRow uses the id as the index, so rows must stand in id order. The type code is no
// index, as its numbers have gaps: kOskrin has type 13 but index 10. Within a row the initializers
// must follow the member order of LocalFamily. A capability and its "Now" twin are separate gates,
// so a family can have one from the start and allow it only from some firmware on.
constexpr LocalFamily kLocalFamilies[] = {
    Variant(kBrindel, LocalFamilyId::kEisaBrindel, 2),
    kBrindel,
    // Every transformation; migration and extension from firmware 2.7 on.
    {
        .id = LocalFamilyId::kBrindel3,
        .type = 4,
        .presets = &kQuarterList,
        .cacheRatio = FamilyCacheRatio::kQuarterSnapped,
        .usableCache = FamilyUsableCache::kAlways,
        .identifyByte40 = kYes,
        .createOption = kYes,
        .parameterBit125 = FromText("3.00"),
        .redundantControllers = FromNumber("3.14"),
        .expansion = kYes,
        .expansionNow = kYes,
        .raidMigration = kYes,
        .raidMigrationNow = FromRevision(2.7f),
        .stripeMigration = kYes,
        .stripeMigrationNow = FromRevision(2.7f),
        .extension = kYes,
        .extensionNow = FromRevision(2.7f),
    },
    // Never enough firmware for the model; every capability at the base.
    {
        .id = LocalFamilyId::kSulvane,
        .type = 6,
        .presets = &SulvaneCacheRatioPresetList,
        .minimumFirmware = kNo,
    },
    // Migration and extension from firmware 2.7 on.
    {
        .id = LocalFamilyId::kGrisel,
        .type = 7,
        .presets = &GriselCacheRatioPresetList,
        .cacheRatio = FamilyCacheRatio::kQuarterSnapped,
        .usableCache = FamilyUsableCache::kAlways,
        .identifyByte40 = kYes,
        .createOption = kYes,
        .parameterBit125 = kYes,
        .expansion = kYes,
        .expansionNow = kYes,
        .raidMigration = kYes,
        .raidMigrationNow = FromRevision(2.7f),
        .stripeMigration = kYes,
        .stripeMigrationNow = FromRevision(2.7f),
        .extension = kYes,
        .extensionNow = FromRevision(2.7f),
    },
    // Only all-read caching and never enough firmware for the model.
    {
        .id = LocalFamilyId::kPruve,
        .type = 8,
        .presets = &kAllReadList,
        .minimumFirmware = kNo,
    },
    {
        .id = LocalFamilyId::kYoth,
        .type = 9,
        .presets = &YothCacheRatioPresetList,
        .identifyByte40 = kYes,
        .createOption = kYes,
        .driveBitmap = kYes,
        .cacheForTransformations = kYes,
        .expansion = kYes,
        .expansionNow = kYes,
        .raidMigration = kYes,
        .raidMigrationNow = kYes,
        .stripeMigration = kYes,
        .stripeMigrationNow = kYes,
        .extension = kYes,
        .extensionNow = kYes,
    },
    {
        .id = LocalFamilyId::kTazmel,
        .type = 10,
        .presets = &kQuarterList,
        .cacheRatio = FamilyCacheRatio::kQuarterSnapped,
        .usableCache = FamilyUsableCache::kAlways,
        .identifyByte40 = kYes,
        .createOption = kYes,
        .parameterBit125 = kYes,
        .expansion = kYes,
        .expansionNow = kYes,
        .raidMigration = kYes,
        .raidMigrationNow = kYes,
        .stripeMigration = kYes,
        .stripeMigrationNow = kYes,
        .extension = kYes,
        .extensionNow = kYes,
    },
    // SupportsRedundantControllers is QPciWelkantController's own.
    {
        .id = LocalFamilyId::kWelkant,
        .type = 11,
        .presets = &kQuarterList,
        .cacheRatio = FamilyCacheRatio::kQuarterSnapped,
        .usableCache = FamilyUsableCache::kAlways,
        .identifyByte40 = kYes,
        .createOption = kYes,
        .parameterBit125 = kYes,
        .expansion = kYes,
        .expansionNow = kYes,
        .raidMigration = kYes,
        .raidMigrationNow = kYes,
        .stripeMigration = kYes,
        .stripeMigrationNow = kYes,
        .extension = kYes,
        .extensionNow = kYes,
    },
    // RAID and stripe-size migration from firmware 1.19 on.
    {
        .id = LocalFamilyId::kDremont,
        .type = 12,
        .presets = &DremontCacheRatioPresetList,
        .identifyByte40 = kYes,
        .createOption = kYes,
        .raidTable = TableOf<DremontRaidTable>,
        .cacheForTransformations = kYes,
        .expansion = kYes,
        .expansionNow = kYes,
        .raidMigration = kYes,
        .raidMigrationNow = FromRevision(1.19f),
        .stripeMigration = kYes,
        .stripeMigrationNow = FromRevision(1.19f),
        .extension = kYes,
        .extensionNow = kYes,
    },
    {
        .id = LocalFamilyId::kOskrin,
        .type = 13,
        .presets = &OskrinCacheRatioPresetList,
        .cacheRatio = FamilyCacheRatio::kQuarterSnapped,
        .usableCache = FamilyUsableCache::kAlways,
        .identifyByte40 = kYes,
        .createOption = kYes,
        .createRaidTable = TableOf<OskrinRaidTable>,
        .raidTable = DualParityTableOf<FullySupportedOskrinRaidTable>,
        .parameterBit125 = kYes,
        .driveBitmap = FromRevision(1.59f),
        .expansion = kYes,
        .expansionNow = kYes,
        .raidMigration = kYes,
        .raidMigrationNow = kYes,
        .stripeMigration = kYes,
        .stripeMigrationNow = kYes,
        .extension = kYes,
        .extensionNow = kYes,
        .migrationFirmware = FromRevision(2.86f),
        .arrayFeatureFlag = kYes,
        .spareFlag = kYes,
        .logicalDriveReorder = kYes,
        .featureReport = FromRevision(2.6f),
    },
    // Usable cache while not all of it is reserved; only all-read without.
    {
        .id = LocalFamilyId::kTamsk,
        .type = 14,
        .presets = &kQuarterList,
        .presetsWithoutCache = &kAllReadList,
        .cacheRatio = FamilyCacheRatio::kQuarterSnappedWithCache,
        .usableCache = FamilyUsableCache::kUnlessAllReserved,
        .identifyByte40 = kYes,
        .createOption = kYes,
        .raidTable = TableOf<TamskRaidTable>,
        .driveBitmap = kYes,
        .cacheForTransformations = kYes,
        .expansion = kYes,
        .expansionNow = kYes,
        .raidMigration = kYes,
        .raidMigrationNow = kYes,
        .stripeMigration = kYes,
        .stripeMigrationNow = kYes,
        .extension = kYes,
        .extensionNow = kYes,
        .migrationFirmware = FromRevision(2.04f),
        .arrayFeatureFlag = kYes,
        .spareFlag = kYes,
        .firmwareCheck = FromRevision(2.34f),
    },
    {
        .id = LocalFamilyId::kPelgran,
        .type = 15,
        .presets = &kAllReadList,
        .identifyByte40 = kYes,
        .createOption = kYes,
        .raidTable = TableOf<PelgranRaidTable>,
        .driveBitmap = kYes,
        .cacheForTransformations = kYes,
        .expansion = kYes,
        .expansionNow = kYes,
        .raidMigration = kYes,
        .raidMigrationNow = kYes,
        .stripeMigration = kYes,
        .stripeMigrationNow = kYes,
        .extension = kYes,
        .extensionNow = kYes,
        .migrationFirmware = FromRevision(2.04f),
        .arrayFeatureFlag = kYes,
        .spareFlag = kYes,
        .firmwareCheck = FromRevision(2.34f),
    },
    {
        .id = LocalFamilyId::kHalvyn,
        .type = 17,
        .presets = &HalvynCacheRatioPresetList,
        .cacheRatio = FamilyCacheRatio::kQuarterSnapped,
        .usableCache = FamilyUsableCache::kAlways,
        .identifyByte40 = kYes,
        .createOption = kYes,
        .raidTable = TableOf<HalvynRaidTable>,
        .driveBitmap = kYes,
        .expansion = kYes,
        .expansionNow = kYes,
        .raidMigration = kYes,
        .raidMigrationNow = kYes,
        .stripeMigration = kYes,
        .stripeMigrationNow = kYes,
        .extension = kYes,
        .extensionNow = kYes,
        .migrationFirmware = FromRevision(2.04f),
        .arrayFeatureFlag = kYes,
        .spareFlag = kYes,
        .firmwareCheck = FromRevision(2.34f),
    },
    kQuillmere,
    Variant(kQuillmere, LocalFamilyId::kVostrel, 20),
};
// An id added without its row, or a row without its id, stops the build here instead of leading to
// a read past the table.
static_assert(std::size(kLocalFamilies) == kLocalFamilyCount);

// The count alone would not notice two swapped rows. This compares each row's id with its
// position, which also catches a repeated id.
constexpr bool RowsInIdOrder() {
    for (size_t i = 0; i < std::size(kLocalFamilies); ++i)
        if (size_t(kLocalFamilies[i].id) != i) return false;
    return true;
}
static_assert(RowsInIdOrder());

}  // namespace

// The id must be one of the table's ids, as it is used directly as an index. The returned row has
// static lifetime, so the reference can be kept.
const LocalFamily& LocalFamilyRow(LocalFamilyId id) { return kLocalFamilies[size_t(id)]; }

// QLocalController

QLocalController::QLocalController(QBusInterface* bus, const uint16_t& device)
    : slotNumber_(bus ? bus->DeviceSlot(device) : kNotLoadedDeviceValue) {}

QLocalController::~QLocalController() = default;

// The base check applies to every family. Where the row asks for it, the lock state must also be 0
// or 2, so a controller with lock state 1 is invalid there. The two Brindel rows turn this off and
// accept any lock state the base accepts.
bool QLocalController::IsValid() const {
    if (!Family().checksLockState) return QAbstractController::IsValid();
    return QAbstractController::IsValid() && (lockState_ == 0 || lockState_ == 2);
}

// Turns a gate into yes or no for the firmware the controller has now. Each threshold is
// inclusive, so firmware equal to the named revision passes.
bool QLocalController::Passes(const FamilyGate& gate) const {
    switch (gate.kind) {
        case FamilyGate::Kind::kFixed: return gate.fixed;
        // Both sides should stay in single precision. 2.7f is slightly more than the double 2.7,
        // so a double reading of 2.7 would fall just short of the threshold.
        case FamilyGate::Kind::kFromRevision: return FirmwareAsSingle() >= gate.revision;
        case FamilyGate::Kind::kFromText: return CompareFirmwareText(gate.text) >= 0;
        // The text is parsed to a double to match FirmwareAsDouble; a float threshold could round
        // to a different value at the limit.
        case FamilyGate::Kind::kFromNumber: return FirmwareAsDouble() >= std::atof(gate.text);
        case FamilyGate::Kind::kBase: break;
    }
    // A gate of the base kind has no answer of its own. The capability methods below therefore
    // give Answer a lambda that asks the base class.
    return false;
}

// This and the end getter each choose the list anew. For a family with a second list the choice
// depends on the cache sizes, so these must not change between the two calls, or the pointers
// would belong to different arrays.
const QCacheRatio* QLocalController::GetCacheRatioPresetsBegin() const { return PresetList().begin; }

const QCacheRatio* QLocalController::GetCacheRatioPresetsEnd() const { return PresetList().end; }

// Taken from the same list as the presets, so a controller that drops to all read without usable
// cache also gets 100/0 as its default.
QCacheRatio QLocalController::GetDefaultCacheRatio() const { return *PresetList().defaultRatio; }

// Picks the list that the three getters above share. The null test comes first, so families with a
// single list never ask about the cache here. A Quillmere controller with any cache reserved has
// no usable cache and gets the all-read list.
const CacheRatioPresetList& QLocalController::PresetList() const {
    const LocalFamily& family = Family();
    if (family.presetsWithoutCache != nullptr && !HasUsableCache()) return *family.presetsWithoutCache;
    return *family.presets;
}

// The row decides how much of the input counts: snapping uses the write and total sizes, the
// reported kind uses none of the three, and the base kind passes them all on.
QCacheRatio QLocalController::ComputeCacheRatio(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const {
    switch (Family().cacheRatio) {
        case FamilyCacheRatio::kQuarterSnapped: return QuarterSnappedCacheRatio(writeSize, totalSize);
        case FamilyCacheRatio::kQuarterSnappedWithCache: {
            const QCacheRatio ratio = QAbstractController::ComputeCacheRatio(readSize, writeSize, totalSize);
            // Snapping applies only while there is usable cache; otherwise the base class's ratio
            // stands. For Tamsk that is the case when the reserved size equals the total.
            return HasUsableCache() ? QuarterSnappedCacheRatio(writeSize, totalSize) : ratio;
        }
        case FamilyCacheRatio::kReported:
            // The percentages are passed on without rounding, so the result need not match one of
            // the presets.
            return QCacheRatio(CacheReadPercentAtom().Value(), CacheWritePercentAtom().Value());
        case FamilyCacheRatio::kBase: break;
    }
    return QAbstractController::ComputeCacheRatio(readSize, writeSize, totalSize);
}

// Feeds both the choice of presets and the Tamsk ratio, so a change here moves both. With a total
// of 64 and 16 reserved, the kUnlessAllReserved kind says yes and kNoneReserved says no.
bool QLocalController::HasUsableCache() const {
    switch (Family().usableCache) {
        case FamilyUsableCache::kAlways: return true;
        case FamilyUsableCache::kUnlessAllReserved:
            // Equality also covers a controller without cache: total 0 and reserved 0 give no
            // usable cache.
            return CacheTotalSizeAtom().Value() != CacheReservedSizeAtom().Value();
        case FamilyUsableCache::kNoneReserved: return CacheReservedSizeAtom().Value() == 0;
        case FamilyUsableCache::kBase: break;
    }
    return QAbstractController::HasUsableCache();
}

// Uses a different row member from GetRaidTable, and a row may fill just one. Dremont sets only
// raidTable, so this call goes to the base class for it. For Quillmere this table holds RAID 4 and
// dual parity, while GetRaidTable's leaves out RAID 4 and has dual parity only when enabled.
std::unique_ptr<ControllerRaidTable> QLocalController::CreateRaidTable() const {
    const RaidTableMaker make = Family().createRaidTable;
    return make ? make(*this) : QAbstractController::CreateRaidTable();
}

// A family's maker builds a new table on each call and the caller owns it, so editing the result
// does not affect later calls.
std::unique_ptr<ControllerRaidTable> QLocalController::GetRaidTable() const {
    const RaidTableMaker make = Family().raidTable;
    return make ? make(*this) : QAbstractController::GetRaidTable();
}

bool QLocalController::GetRequiredMigrationFirmware(float& version) const {
    const FamilyGate& gate = Family().migrationFirmware;
    switch (gate.kind) {
        case FamilyGate::Kind::kFromRevision: return RequiresFirmwareBelow(gate.revision, version);
        // The version is set even when the answer is no, so a caller's variable does not keep an
        // old value. Quillmere's kNo gives 0 and false.
        case FamilyGate::Kind::kFixed: version = 0.0f; return gate.fixed;
        default: return QAbstractController::GetRequiredMigrationFirmware(version);
    }
}

// This and the capability methods below share one pattern: the row's gate, plus a lambda for the
// base class's answer. The lambda must name QAbstractController, because a plain call would
// dispatch back to this override and recurse without end. Sulvane and Pruve have a fixed no here,
// whatever their firmware.
bool QLocalController::HasMinimumFirmware() const {
    return Answer(Family().minimumFirmware, [this] { return QAbstractController::HasMinimumFirmware(); });
}

// Only the Brindel rows set this gate, so firmware 1.50 itself already passes for them and the
// other families get the base answer.
bool QLocalController::CanBlinkDriveTrays() const {
    return Answer(Family().blinkTrays, [this] { return QAbstractController::CanBlinkDriveTrays(); });
}

bool QLocalController::HasIdentifyByte40() const {
    return Answer(Family().identifyByte40, [this] { return QAbstractController::HasIdentifyByte40(); });
}

bool QLocalController::AllowsCreateOptionFlag() const {
    return Answer(Family().createOption, [this] { return QAbstractController::AllowsCreateOptionFlag(); });
}

bool QLocalController::HasParameterBit125() const {
    return Answer(Family().parameterBit125, [this] { return QAbstractController::HasParameterBit125(); });
}

// Brindel3 is the only row with this gate, from 3.14 on. QPciWelkantController overrides the
// method, so a gate added to the Welkant row would have no effect on that class.
bool QLocalController::SupportsRedundantControllers() const {
    return Answer(Family().redundantControllers,
                  [this] { return QAbstractController::SupportsRedundantControllers(); });
}

// Oskrin's answer depends on firmware, from 1.59 on; the other rows that set this gate have a
// fixed yes.
bool QLocalController::ReadsControllerDriveBitmap() const {
    return Answer(Family().driveBitmap, [this] { return QAbstractController::ReadsControllerDriveBitmap(); });
}

bool QLocalController::UsesCacheForTransformations() const {
    return Answer(Family().cacheForTransformations,
                  [this] { return QAbstractController::UsesCacheForTransformations(); });
}

bool QLocalController::IsExpansionSupported() const {
    return Answer(Family().expansion, [this] { return QAbstractController::IsExpansionSupported(); });
}

// Does not consult IsExpansionSupported; each of the two reads its own gate. A new row has to set
// both.
bool QLocalController::IsExpansionAllowedNow() const {
    return Answer(Family().expansionNow, [this] { return QAbstractController::IsExpansionAllowedNow(); });
}

bool QLocalController::IsRaidMigrationSupported() const {
    return Answer(Family().raidMigration, [this] { return QAbstractController::IsRaidMigrationSupported(); });
}

// For Dremont with firmware 1.18 migration is supported but not allowed now; from 1.19 on both are
// true.
bool QLocalController::IsRaidMigrationAllowedNow() const {
    return Answer(Family().raidMigrationNow, [this] { return QAbstractController::IsRaidMigrationAllowedNow(); });
}

bool QLocalController::IsStripeSizeMigrationSupported() const {
    return Answer(Family().stripeMigration, [this] { return QAbstractController::IsStripeSizeMigrationSupported(); });
}

// Its gate is separate from the RAID migration one even where the thresholds agree, so changing a
// family's limit means editing both.
bool QLocalController::IsStripeSizeMigrationAllowedNow() const {
    return Answer(Family().stripeMigrationNow,
                  [this] { return QAbstractController::IsStripeSizeMigrationAllowedNow(); });
}

bool QLocalController::IsExtensionSupported() const {
    return Answer(Family().extension, [this] { return QAbstractController::IsExtensionSupported(); });
}

// Need not follow the migration gates: Dremont allows extension with any firmware although its
// migrations wait for 1.19, while Brindel3 and Grisel hold all three back until 2.7.
bool QLocalController::IsExtensionAllowedNow() const {
    return Answer(Family().extensionNow, [this] { return QAbstractController::IsExtensionAllowedNow(); });
}

// Quillmere and Vostrel have a fixed no, which overrules the base class. That differs from leaving
// the gate out, as the other rows do.
bool QLocalController::GetInformationFlag() const {
    return Answer(Family().informationFlag, [this] { return QAbstractController::GetInformationFlag(); });
}

bool QLocalController::GetArrayFeatureFlag() const {
    return Answer(Family().arrayFeatureFlag, [this] { return QAbstractController::GetArrayFeatureFlag(); });
}

bool QLocalController::GetSpareFlag() const {
    return Answer(Family().spareFlag, [this] { return QAbstractController::GetSpareFlag(); });
}

bool QLocalController::SupportsLogicalDriveReorder() const {
    return Answer(Family().logicalDriveReorder, [this] { return QAbstractController::SupportsLogicalDriveReorder(); });
}

// Set for Oskrin alone, from 2.6 on, whereas its logical drive reorder gate is a fixed yes.
bool QLocalController::SupportsFeatureReport() const {
    return Answer(Family().featureReport, [this] { return QAbstractController::SupportsFeatureReport(); });
}

// Tamsk, Pelgran and Halvyn pass from 2.34 on; Quillmere and Vostrel pass with any firmware.
bool QLocalController::PassesFirmwareCheck() const {
    return Answer(Family().firmwareCheck, [this] { return QAbstractController::PassesFirmwareCheck(); });
}

// Stricter than sharing a family: the class must be exactly the same, and slot and key must match
// too. Two controllers of one class in different slots are not the same here.
bool QLocalController::IsSameFamily(const QAbstractController* other) const {
    // The null test must come first, since typeid on a dereferenced null pointer throws. The exact
    // type match is what makes the static_cast below valid.
    if (other == nullptr || typeid(*other) != typeid(*this)) return false;
    const auto& local = static_cast<const QLocalController&>(*other);
    return local.slotNumber_ == slotNumber_ && other->GetKey() == GetKey();
}

uint32_t QLocalController::GetPciLocation() const { return kNoPciLocation; }

// The families' own answers

QBrindelController::~QBrindelController() = default;

// Reports a conflict when the cache is 16 MiB or more and the firmware is older than 1.50. With a
// size shift of 0, a total of 16384 shifted by 10 is exactly 16 MiB and counts as large, while
// 16383 does not.
bool QBrindelController::HasCacheFirmwareConflict() const {
    // Counted in 64 bits: caches of 4 GiB and more must not wrap to a small size.
    const uint64_t total = CacheTotalSizeAtom().Value();
    // The added 10 makes the total count in KiB at a size shift of 0, and each further step
    // doubles the unit.
    const unsigned shift = CacheSizeShiftAtom().Value() + 10u;
    // The order matters. A zero total has to drop out first, or a big shift alone would make it
    // large. The cut-off then keeps the real shift at 39 or less, so a 16-bit total stays below
    // 2^55 and cannot overflow.
    const bool large = total != 0 && (shift >= kAlwaysLargeShift || (total << shift) >= kLargeCache);
    // Firmware equal to 1.50 is no conflict, and the firmware is compared only when the cache is
    // large.
    return large && CompareFirmwareText(kLargeCacheFirmware) < 0;
}

// Decides from the modes the controller reports, not from firmware or the family row.
bool QPciWelkantController::SupportsRedundantControllers() const {
    return (RedundancyModesAtom().Value() & kRedundancySupportBits) != 0;
}
