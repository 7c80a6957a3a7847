// The personalities of the controller families that sit in a slot of the
// host (or on its system board), each a thin class over its row of one
// table of the families' answers, and the default personality.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/node/families/QAbstractController.h"
#include "model/parts/QCacheRatio.h"
#include "model/keys/SlotNumber.h"

class QBusInterface;

// The cache-ratio choices of a family, one process-wide array each, with
// its default beside it.
struct CacheRatioPresetList {
    const QCacheRatio* begin;
    const QCacheRatio* end;
    const QCacheRatio* defaultRatio;
};

extern const CacheRatioPresetList DremontCacheRatioPresetList;
extern const CacheRatioPresetList OskrinCacheRatioPresetList;
extern const CacheRatioPresetList SulvaneCacheRatioPresetList;
extern const CacheRatioPresetList HalvynCacheRatioPresetList;
extern const CacheRatioPresetList GriselCacheRatioPresetList;
extern const CacheRatioPresetList YothCacheRatioPresetList;

// The write share of writeSize in totalSize snapped to a quarter: 0 below
// 12.5 %, 25 below 37.5 %, 50 below 62.5 %, 75 below 87.5 %, else 100; a
// share on a boundary goes up. An empty total reads all.
QCacheRatio QuarterSnappedCacheRatio(uint16_t writeSize, uint16_t totalSize);

// No family known: no presets, no slot, no location.
class QDefaultController : public QAbstractController {
public:
    QDefaultController() = default;
    QDefaultController(QBusInterface*, const uint16_t&) {}
    QDefaultController(const QDefaultController&) = default;
    QDefaultController& operator=(const QDefaultController&) = default;
    ~QDefaultController() override;

    int GetControllerType() const override { return 0; }
    bool IsExternal() const override { return false; }
    bool HasMinimumFirmware() const override { return false; }
    bool IsFibreAttached() const override { return false; }
    SlotNumber GetHostSlotNumber() const override { return SlotNumber(); }
    const QCacheRatio* GetCacheRatioPresetsBegin() const override { return nullptr; }
    const QCacheRatio* GetCacheRatioPresetsEnd() const override { return nullptr; }
    QCacheRatio GetDefaultCacheRatio() const override { return QCacheRatio(0, 0); }
    QCacheRatio GetFailSafeCacheRatio() const override { return QCacheRatio(0, 0); }
    bool IsSupportedHardware() const override { return true; }
    bool IsSameFamily(const QAbstractController* other) const override;
    std::unique_ptr<QAbstractController> Clone() const override;

    SlotNumber GetSlotNumber() const override { return SlotNumber(); }
    bool HasPciLocation() const override { return false; }
    uint32_t GetPciLocation() const override;
};

// One yes-or-no answer of a local family: the base personality's, a fixed
// one, or whether the firmware revision reaches a threshold.
struct FamilyGate {
    enum class Kind : uint8_t {
        kBase,
        kFixed,
        kFromRevision,  // the revision as a single-precision number >= revision
        kFromText,      // strcmp of the revision text with text >= 0
        kFromNumber,    // the revision as a double >= atof(text)
    };
    Kind kind = Kind::kBase;
    bool fixed = false;
    float revision = 0;
    const char* text = nullptr;
};

// How a family turns a cache allocation into a ratio.
enum class FamilyCacheRatio : uint8_t {
    kBase,
    kQuarterSnapped,           // QuarterSnappedCacheRatio
    kQuarterSnappedWithCache,  // snapped while the cache is usable, else the base ratio
    kReported,                 // the read and write percent the controller reports
};

// When a family's cache is usable.
enum class FamilyUsableCache : uint8_t {
    kBase,
    kAlways,
    kUnlessAllReserved,  // the reserved size differs from the total
    kNoneReserved,       // the reserved size is 0
};

// The local families in the order of the local controller table of discovery.
enum class LocalFamilyId : uint8_t {
    kEisaBrindel,
    kPciBrindel,
    kBrindel3,
    kSulvane,
    kGrisel,
    kPruve,
    kYoth,
    kTazmel,
    kWelkant,
    kDremont,
    kOskrin,
    kTamsk,
    kPelgran,
    kHalvyn,
    kQuillmere,
    kVostrel,
};
inline constexpr size_t kLocalFamilyCount = 16;

using RaidTableMaker = std::unique_ptr<ControllerRaidTable> (*)(const QAbstractController&);

// The answers of one local family, one row of the family table; each field
// names the operation it answers, and a field left out keeps the base answer.
struct LocalFamily {
    LocalFamilyId id;
    int type;                                                   // GetControllerType
    const CacheRatioPresetList* presets;                        // the presets with a usable cache
    const CacheRatioPresetList* presetsWithoutCache = nullptr;  // without one; nullptr: the same
    bool checksLockState = true;                                // IsValid
    FamilyCacheRatio cacheRatio = FamilyCacheRatio::kBase;      // ComputeCacheRatio
    FamilyUsableCache usableCache = FamilyUsableCache::kBase;   // HasUsableCache
    FamilyGate minimumFirmware = {};                            // HasMinimumFirmware
    FamilyGate blinkTrays = {};                                 // CanBlinkDriveTrays
    FamilyGate identifyByte40 = {};                             // HasIdentifyByte40
    FamilyGate createOption = {};                               // AllowsCreateOptionFlag
    RaidTableMaker createRaidTable = nullptr;                   // CreateRaidTable
    RaidTableMaker raidTable = nullptr;                         // GetRaidTable
    FamilyGate parameterBit125 = {};                            // HasParameterBit125
    FamilyGate redundantControllers = {};                       // SupportsRedundantControllers
    FamilyGate driveBitmap = {};                                // ReadsControllerDriveBitmap
    FamilyGate cacheForTransformations = {};                    // UsesCacheForTransformations
    FamilyGate expansion = {}, expansionNow = {};               // IsExpansionSupported, ...AllowedNow
    FamilyGate raidMigration = {}, raidMigrationNow = {};       // IsRaidMigrationSupported, ...AllowedNow
    FamilyGate stripeMigration = {}, stripeMigrationNow = {};   // IsStripeSizeMigrationSupported, ...AllowedNow
    FamilyGate extension = {}, extensionNow = {};               // IsExtensionSupported, ...AllowedNow
    // GetRequiredMigrationFirmware: fixed false answers false with 0; a
    // revision threshold answers true with it while the firmware is below.
    FamilyGate migrationFirmware = {};
    FamilyGate informationFlag = {};      // GetInformationFlag
    FamilyGate arrayFeatureFlag = {};     // GetArrayFeatureFlag
    FamilyGate spareFlag = {};            // GetSpareFlag
    FamilyGate logicalDriveReorder = {};  // SupportsLogicalDriveReorder
    FamilyGate featureReport = {};        // SupportsFeatureReport
    FamilyGate firmwareCheck = {};        // PassesFirmwareCheck
};

// The row of a family in the family table.
const LocalFamily& LocalFamilyRow(LocalFamilyId id);

// A family in a slot of the host, answering from its row of the family
// table: the slot is asked once at construction (0 when the command library
// is not loaded); the lock state is 2 until Lock sets it to 0.
class QLocalController : public QAbstractController {
public:
    ~QLocalController() override;
    // The base test, and a lock state of 0 or 2 where the row checks it.
    bool IsValid() const override;
    int GetControllerType() const override { return Family().type; }
    bool IsExternal() const override { return false; }
    bool HasMinimumFirmware() const override;
    bool IsFibreAttached() const override { return false; }
    SlotNumber GetHostSlotNumber() const override { return SlotNumber(); }
    const QCacheRatio* GetCacheRatioPresetsBegin() const override;
    const QCacheRatio* GetCacheRatioPresetsEnd() const override;
    QCacheRatio GetDefaultCacheRatio() const override;
    QCacheRatio ComputeCacheRatio(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const override;
    bool HasUsableCache() const override;
    bool CanBlinkDriveTrays() const override;
    bool HasIdentifyByte40() const override;
    bool IsSupportedHardware() const override { return true; }
    bool AllowsCreateOptionFlag() const override;
    std::unique_ptr<ControllerRaidTable> CreateRaidTable() const override;
    std::unique_ptr<ControllerRaidTable> GetRaidTable() const override;
    bool HasParameterBit125() const override;
    bool SupportsRedundantControllers() const override;
    bool ReadsControllerDriveBitmap() const override;
    bool UsesCacheForTransformations() const override;
    bool IsExpansionSupported() const override;
    bool IsExpansionAllowedNow() const override;
    bool IsRaidMigrationSupported() const override;
    bool IsRaidMigrationAllowedNow() const override;
    bool IsStripeSizeMigrationSupported() const override;
    bool IsStripeSizeMigrationAllowedNow() const override;
    bool IsExtensionSupported() const override;
    bool IsExtensionAllowedNow() const override;
    bool GetRequiredMigrationFirmware(float& version) const override;
    bool GetInformationFlag() const override;
    bool GetArrayFeatureFlag() const override;
    bool GetSpareFlag() const override;
    bool SupportsLogicalDriveReorder() const override;
    bool SupportsFeatureReport() const override;
    bool PassesFirmwareCheck() const override;
    // The same class, slot and identity key.
    bool IsSameFamily(const QAbstractController* other) const override;

    int PollLockState() override { return lockState_; }
    int GetLockState() override { return lockState_; }
    void Lock() override { lockState_ = 0; }

    SlotNumber GetSlotNumber() const override { return slotNumber_; }
    bool HasPciLocation() const override { return false; }
    uint32_t GetPciLocation() const override;

protected:
    QLocalController(QBusInterface* bus, const uint16_t& device);
    QLocalController(const QLocalController&) = default;
    QLocalController& operator=(const QLocalController&) = default;

    virtual const LocalFamily& Family() const = 0;
    // The row's gate, or the base answer where the row keeps it.
    template <class BaseAnswer>
    bool Answer(const FamilyGate& gate, BaseAnswer base) const {
        return gate.kind == FamilyGate::Kind::kBase ? base() : Passes(gate);
    }

    SlotNumber slotNumber_;
    int32_t lockState_ = 2;

private:
    bool Passes(const FamilyGate& gate) const;
    // The presets the row gives for the cache as it is now.
    const CacheRatioPresetList& PresetList() const;
};

// A family class over its row: the row answers, the class gives the family
// a type of its own, which Clone copies and IsSameFamily compares.
template <class Self, LocalFamilyId Id, class Base = QLocalController>
class LocalFamilyController : public Base {
public:
    LocalFamilyController(QBusInterface* bus, const uint16_t& device) : Base(bus, device) {}
    std::unique_ptr<QAbstractController> Clone() const override {
        return std::make_unique<Self>(static_cast<const Self&>(*this));
    }

protected:
    const LocalFamily& Family() const override { return LocalFamilyRow(Id); }
};

// The Brindel families differ only in their type code.
class QBrindelController : public QLocalController {
public:
    ~QBrindelController() override;
    // A cache of 16 MiB or more needs firmware 1.50.
    bool HasCacheFirmwareConflict() const override;

protected:
    using QLocalController::QLocalController;
    QBrindelController(const QBrindelController&) = default;
    QBrindelController& operator=(const QBrindelController&) = default;
};

class QPciBrindelController
    : public LocalFamilyController<QPciBrindelController, LocalFamilyId::kPciBrindel, QBrindelController> {
public:
    using LocalFamilyController::LocalFamilyController;
};

class QEisaBrindelController
    : public LocalFamilyController<QEisaBrindelController, LocalFamilyId::kEisaBrindel, QBrindelController> {
public:
    using LocalFamilyController::LocalFamilyController;
};

class QPciBrindel3Controller : public LocalFamilyController<QPciBrindel3Controller, LocalFamilyId::kBrindel3> {
public:
    using LocalFamilyController::LocalFamilyController;
};

class QPciTazmelController : public LocalFamilyController<QPciTazmelController, LocalFamilyId::kTazmel> {
public:
    using LocalFamilyController::LocalFamilyController;
};

class QPciTamskController : public LocalFamilyController<QPciTamskController, LocalFamilyId::kTamsk> {
public:
    using LocalFamilyController::LocalFamilyController;
};

class QPciQuillmereController : public LocalFamilyController<QPciQuillmereController, LocalFamilyId::kQuillmere> {
public:
    using LocalFamilyController::LocalFamilyController;
};

class QPciVostrelController
    : public LocalFamilyController<QPciVostrelController, LocalFamilyId::kVostrel, QPciQuillmereController> {
public:
    using LocalFamilyController::LocalFamilyController;
};

class QPciPruveController : public LocalFamilyController<QPciPruveController, LocalFamilyId::kPruve> {
public:
    using LocalFamilyController::LocalFamilyController;
};

// Redundant controllers when the redundancy parameters say so.
class QPciWelkantController : public LocalFamilyController<QPciWelkantController, LocalFamilyId::kWelkant> {
public:
    using LocalFamilyController::LocalFamilyController;
    bool SupportsRedundantControllers() const override;
};

class QPciPelgranController : public LocalFamilyController<QPciPelgranController, LocalFamilyId::kPelgran> {
public:
    using LocalFamilyController::LocalFamilyController;
};

class QPciDremontController : public LocalFamilyController<QPciDremontController, LocalFamilyId::kDremont> {
public:
    using LocalFamilyController::LocalFamilyController;
};

class QPciOskrinController : public LocalFamilyController<QPciOskrinController, LocalFamilyId::kOskrin> {
public:
    using LocalFamilyController::LocalFamilyController;
};

class QSulvaneController : public LocalFamilyController<QSulvaneController, LocalFamilyId::kSulvane> {
public:
    using LocalFamilyController::LocalFamilyController;
};

class QPciHalvynController : public LocalFamilyController<QPciHalvynController, LocalFamilyId::kHalvyn> {
public:
    using LocalFamilyController::LocalFamilyController;
};

class QPciGriselController : public LocalFamilyController<QPciGriselController, LocalFamilyId::kGrisel> {
public:
    using LocalFamilyController::LocalFamilyController;
};

class QPciYothController : public LocalFamilyController<QPciYothController, LocalFamilyId::kYoth> {
public:
    using LocalFamilyController::LocalFamilyController;
};
