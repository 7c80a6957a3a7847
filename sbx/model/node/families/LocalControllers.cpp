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

constexpr unsigned char kRedundancySupportBits = 0x03;
constexpr uint64_t kLargeCache = 0x1000000;  // 16 MiB
constexpr unsigned kAlwaysLargeShift = 40;    // any non-zero 16-bit total is 16 MiB or more
constexpr const char* kLargeCacheFirmware = "1.50";
constexpr const char* kTrayFirmware = "1.50";
constexpr const char* kBit125Firmware = "3.00";
constexpr const char* kRedundancyFirmware = "3.14";
constexpr float kBrindel3TransformFirmware = 2.7f;
constexpr float kTamskMigrationFirmware = 2.04f;
constexpr float kTamskFirmwareCheck = 2.34f;
constexpr float kDremontMigrationFirmware = 1.19f;
constexpr float kOskrinBitmapFirmware = 1.59f;
constexpr float kOskrinMigrationFirmware = 2.86f;
constexpr float kOskrinFeatureReportFirmware = 2.6f;
constexpr float kHalvynMigrationFirmware = 2.04f;
constexpr float kHalvynFirmwareCheck = 2.34f;
constexpr float kGriselTransformFirmware = 2.7f;

template <size_t N>
CacheRatioPresetList ListOf(const QCacheRatio (&presets)[N], const QCacheRatio& defaultRatio) {
    return CacheRatioPresetList{std::begin(presets), std::end(presets), &defaultRatio};
}

// The presets of the first families, which have no names of their own.
const QCacheRatio kQuarterPresets[] = {QCacheRatio(0, 100), QCacheRatio(25, 75), QCacheRatio(50, 50),
                                       QCacheRatio(75, 25), QCacheRatio(100, 0)};
const QCacheRatio kQuarterDefault(50, 50);
const QCacheRatio kAllReadPresets[] = {QCacheRatio(100, 0)};
const QCacheRatio kAllReadDefault(100, 0);
const CacheRatioPresetList kQuarterList = ListOf(kQuarterPresets, kQuarterDefault);
const CacheRatioPresetList kAllReadList = ListOf(kAllReadPresets, kAllReadDefault);

}  // namespace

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

QCacheRatio QuarterSnappedCacheRatio(uint16_t writeSize, uint16_t totalSize) {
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
    const int32_t write = int32_t(fraction * 100);
    return QCacheRatio(100 - write, write);
}

// QDefaultController

QDefaultController::~QDefaultController() = default;

bool QDefaultController::IsSameFamily(const QAbstractController* other) const {
    return dynamic_cast<const QDefaultController*>(other) != nullptr;
}

std::unique_ptr<QAbstractController> QDefaultController::Clone() const {
    return std::make_unique<QDefaultController>(*this);
}

uint32_t QDefaultController::GetPciLocation() const { return kNoPciLocation; }

// QLocalController

QLocalController::QLocalController(QBusInterface* bus, const uint16_t& device)
    : slotNumber_(bus ? bus->DeviceSlot(device) : kNotLoadedDeviceValue) {}

QLocalController::~QLocalController() = default;

bool QLocalController::IsValid() const {
    return QAbstractController::IsValid() && (lockState_ == 0 || lockState_ == 2);
}

const QCacheRatio* QLocalController::GetCacheRatioPresetsBegin() const { return GetPresetList().begin; }

const QCacheRatio* QLocalController::GetCacheRatioPresetsEnd() const { return GetPresetList().end; }

QCacheRatio QLocalController::GetDefaultCacheRatio() const { return *GetPresetList().defaultRatio; }

bool QLocalController::IsSameFamily(const QAbstractController* other) const {
    if (other == nullptr || typeid(*other) != typeid(*this)) return false;
    const auto& local = static_cast<const QLocalController&>(*other);
    return local.slotNumber_ == slotNumber_ && other->GetKey() == GetKey();
}

uint32_t QLocalController::GetPciLocation() const { return kNoPciLocation; }

// The Brindel families

QBrindelController::~QBrindelController() = default;

QCacheRatio QBrindelController::ComputeCacheRatio(uint16_t, uint16_t writeSize, uint16_t totalSize) const {
    return QuarterSnappedCacheRatio(writeSize, totalSize);
}

bool QBrindelController::HasCacheFirmwareConflict() const {
    // Counted in 64 bits: caches of 4 GiB and more must not wrap to a small size.
    const uint64_t total = CacheTotalSizeAtom().Value();
    const unsigned shift = CacheSizeShiftAtom().Value() + 10u;
    const bool large = total != 0 && (shift >= kAlwaysLargeShift || (total << shift) >= kLargeCache);
    return large && CompareFirmwareText(kLargeCacheFirmware) < 0;
}

bool QBrindelController::CanBlinkDriveTrays() const { return CompareFirmwareText(kTrayFirmware) >= 0; }

bool QBrindelController::HasIdentifyByte40() const { return CompareFirmwareText(kTrayFirmware) >= 0; }

const CacheRatioPresetList& QBrindelController::GetPresetList() const { return kQuarterList; }

std::unique_ptr<QAbstractController> QPciBrindelController::Clone() const {
    return std::make_unique<QPciBrindelController>(*this);
}

std::unique_ptr<QAbstractController> QEisaBrindelController::Clone() const {
    return std::make_unique<QEisaBrindelController>(*this);
}

// QPciBrindel3Controller

QCacheRatio QPciBrindel3Controller::ComputeCacheRatio(uint16_t, uint16_t writeSize, uint16_t totalSize) const {
    return QuarterSnappedCacheRatio(writeSize, totalSize);
}

bool QPciBrindel3Controller::HasParameterBit125() const { return CompareFirmwareText(kBit125Firmware) >= 0; }

bool QPciBrindel3Controller::SupportsRedundantControllers() const {
    return FirmwareAsDouble() >= std::atof(kRedundancyFirmware);
}

bool QPciBrindel3Controller::IsRaidMigrationAllowedNow() const {
    return FirmwareAsSingle() >= kBrindel3TransformFirmware;
}

bool QPciBrindel3Controller::IsStripeSizeMigrationAllowedNow() const {
    return FirmwareAsSingle() >= kBrindel3TransformFirmware;
}

bool QPciBrindel3Controller::IsExtensionAllowedNow() const { return FirmwareAsSingle() >= kBrindel3TransformFirmware; }

std::unique_ptr<QAbstractController> QPciBrindel3Controller::Clone() const {
    return std::make_unique<QPciBrindel3Controller>(*this);
}

const CacheRatioPresetList& QPciBrindel3Controller::GetPresetList() const { return kQuarterList; }

// QPciTazmelController

QCacheRatio QPciTazmelController::ComputeCacheRatio(uint16_t, uint16_t writeSize, uint16_t totalSize) const {
    return QuarterSnappedCacheRatio(writeSize, totalSize);
}

std::unique_ptr<QAbstractController> QPciTazmelController::Clone() const {
    return std::make_unique<QPciTazmelController>(*this);
}

const CacheRatioPresetList& QPciTazmelController::GetPresetList() const { return kQuarterList; }

// QPciTamskController

QCacheRatio QPciTamskController::ComputeCacheRatio(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const {
    const QCacheRatio ratio = QAbstractController::ComputeCacheRatio(readSize, writeSize, totalSize);
    return HasUsableCache() ? QuarterSnappedCacheRatio(writeSize, totalSize) : ratio;
}

bool QPciTamskController::HasUsableCache() const {
    return CacheTotalSizeAtom().Value() != CacheReservedSizeAtom().Value();
}

std::unique_ptr<ControllerRaidTable> QPciTamskController::GetRaidTable() const {
    return std::make_unique<TamskRaidTable>();
}

bool QPciTamskController::GetRequiredMigrationFirmware(float& version) const {
    return RequiresFirmwareBelow(kTamskMigrationFirmware, version);
}

bool QPciTamskController::PassesFirmwareCheck() const { return FirmwareAsSingle() >= kTamskFirmwareCheck; }

std::unique_ptr<QAbstractController> QPciTamskController::Clone() const {
    return std::make_unique<QPciTamskController>(*this);
}

const CacheRatioPresetList& QPciTamskController::GetPresetList() const {
    return HasUsableCache() ? kQuarterList : kAllReadList;
}

// QPciQuillmereController and QPciVostrelController

QPciQuillmereController::~QPciQuillmereController() = default;

QCacheRatio QPciQuillmereController::ComputeCacheRatio(uint16_t, uint16_t, uint16_t) const {
    return QCacheRatio(CacheReadPercentAtom().Value(), CacheWritePercentAtom().Value());
}

bool QPciQuillmereController::HasUsableCache() const { return CacheReservedSizeAtom().Value() == 0; }

std::unique_ptr<ControllerRaidTable> QPciQuillmereController::CreateRaidTable() const {
    return std::make_unique<QuillmereRaidTable>();
}

std::unique_ptr<ControllerRaidTable> QPciQuillmereController::GetRaidTable() const {
    return std::make_unique<FullySupportedQuillmereRaidTable>(IsDoubleParityShieldEnabled());
}

bool QPciQuillmereController::GetRequiredMigrationFirmware(float& version) const {
    version = 0.0f;
    return false;
}

std::unique_ptr<QAbstractController> QPciQuillmereController::Clone() const {
    return std::make_unique<QPciQuillmereController>(*this);
}

const CacheRatioPresetList& QPciQuillmereController::GetPresetList() const {
    return HasUsableCache() ? kQuarterList : kAllReadList;
}

std::unique_ptr<QAbstractController> QPciVostrelController::Clone() const {
    return std::make_unique<QPciVostrelController>(*this);
}

// QPciPruveController

std::unique_ptr<QAbstractController> QPciPruveController::Clone() const {
    return std::make_unique<QPciPruveController>(*this);
}

const CacheRatioPresetList& QPciPruveController::GetPresetList() const { return kAllReadList; }

// QPciWelkantController

QCacheRatio QPciWelkantController::ComputeCacheRatio(uint16_t, uint16_t writeSize, uint16_t totalSize) const {
    return QuarterSnappedCacheRatio(writeSize, totalSize);
}

bool QPciWelkantController::SupportsRedundantControllers() const {
    return (RedundancyModesAtom().Value() & kRedundancySupportBits) != 0;
}

std::unique_ptr<QAbstractController> QPciWelkantController::Clone() const {
    return std::make_unique<QPciWelkantController>(*this);
}

const CacheRatioPresetList& QPciWelkantController::GetPresetList() const { return kQuarterList; }

// QPciPelgranController

std::unique_ptr<ControllerRaidTable> QPciPelgranController::GetRaidTable() const {
    return std::make_unique<PelgranRaidTable>();
}

bool QPciPelgranController::GetRequiredMigrationFirmware(float& version) const {
    return RequiresFirmwareBelow(kTamskMigrationFirmware, version);
}

bool QPciPelgranController::PassesFirmwareCheck() const { return FirmwareAsSingle() >= kTamskFirmwareCheck; }

std::unique_ptr<QAbstractController> QPciPelgranController::Clone() const {
    return std::make_unique<QPciPelgranController>(*this);
}

const CacheRatioPresetList& QPciPelgranController::GetPresetList() const { return kAllReadList; }

// QPciDremontController

std::unique_ptr<ControllerRaidTable> QPciDremontController::GetRaidTable() const {
    return std::make_unique<DremontRaidTable>();
}

bool QPciDremontController::IsRaidMigrationAllowedNow() const {
    return FirmwareAsSingle() >= kDremontMigrationFirmware;
}

bool QPciDremontController::IsStripeSizeMigrationAllowedNow() const {
    return FirmwareAsSingle() >= kDremontMigrationFirmware;
}

std::unique_ptr<QAbstractController> QPciDremontController::Clone() const {
    return std::make_unique<QPciDremontController>(*this);
}

// QPciOskrinController

QCacheRatio QPciOskrinController::ComputeCacheRatio(uint16_t, uint16_t writeSize, uint16_t totalSize) const {
    return QuarterSnappedCacheRatio(writeSize, totalSize);
}

std::unique_ptr<ControllerRaidTable> QPciOskrinController::CreateRaidTable() const {
    return std::make_unique<OskrinRaidTable>();
}

std::unique_ptr<ControllerRaidTable> QPciOskrinController::GetRaidTable() const {
    return std::make_unique<FullySupportedOskrinRaidTable>(IsDoubleParityShieldEnabled());
}

bool QPciOskrinController::ReadsControllerDriveBitmap() const { return FirmwareAsSingle() >= kOskrinBitmapFirmware; }

bool QPciOskrinController::GetRequiredMigrationFirmware(float& version) const {
    return RequiresFirmwareBelow(kOskrinMigrationFirmware, version);
}

bool QPciOskrinController::SupportsFeatureReport() const { return FirmwareAsSingle() >= kOskrinFeatureReportFirmware; }

std::unique_ptr<QAbstractController> QPciOskrinController::Clone() const {
    return std::make_unique<QPciOskrinController>(*this);
}

// QSulvaneController

std::unique_ptr<QAbstractController> QSulvaneController::Clone() const {
    return std::make_unique<QSulvaneController>(*this);
}

// QPciHalvynController

QCacheRatio QPciHalvynController::ComputeCacheRatio(uint16_t, uint16_t writeSize, uint16_t totalSize) const {
    return QuarterSnappedCacheRatio(writeSize, totalSize);
}

std::unique_ptr<ControllerRaidTable> QPciHalvynController::GetRaidTable() const {
    return std::make_unique<HalvynRaidTable>();
}

bool QPciHalvynController::GetRequiredMigrationFirmware(float& version) const {
    return RequiresFirmwareBelow(kHalvynMigrationFirmware, version);
}

bool QPciHalvynController::PassesFirmwareCheck() const { return FirmwareAsSingle() >= kHalvynFirmwareCheck; }

std::unique_ptr<QAbstractController> QPciHalvynController::Clone() const {
    return std::make_unique<QPciHalvynController>(*this);
}

// QPciGriselController

QCacheRatio QPciGriselController::ComputeCacheRatio(uint16_t, uint16_t writeSize, uint16_t totalSize) const {
    return QuarterSnappedCacheRatio(writeSize, totalSize);
}

bool QPciGriselController::IsRaidMigrationAllowedNow() const { return FirmwareAsSingle() >= kGriselTransformFirmware; }

bool QPciGriselController::IsStripeSizeMigrationAllowedNow() const {
    return FirmwareAsSingle() >= kGriselTransformFirmware;
}

bool QPciGriselController::IsExtensionAllowedNow() const { return FirmwareAsSingle() >= kGriselTransformFirmware; }

std::unique_ptr<QAbstractController> QPciGriselController::Clone() const {
    return std::make_unique<QPciGriselController>(*this);
}

// QPciYothController

std::unique_ptr<QAbstractController> QPciYothController::Clone() const {
    return std::make_unique<QPciYothController>(*this);
}
