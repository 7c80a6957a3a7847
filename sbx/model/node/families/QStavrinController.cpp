// The external controllers' answers.
#include "model/node/families/QStavrinController.h"

#include <cstdlib>
#include <cstring>

#include "atoms/ControllerFields.h"
#include "commands/binding/QBusInterface.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/keys/DKey.h"
#include "model/parts/FirmwareRevision.h"
#include "model/node/families/QStavrinLockFsm.h"
#include "values/STRING.h"

namespace {

constexpr uint16_t kUnusableCacheStatus = 4;
constexpr int kFirstStandardPreset = 1;
constexpr int kLastPreset = kStavrinPresetCount - 1;
// Points by which the writable share may exceed a standard preset without getting an entry of its
// own: 72 stays with (30, 70), while 73 adds (27, 73).
constexpr int32_t kCloseToStandard = 2;
constexpr int32_t kDefaultBelow = 50;
constexpr uint16_t kKetterelHostConnections = 20;
constexpr int kIdentifyLength = 512;
constexpr size_t kRevisionByte = 26;
constexpr unsigned char kUnsupportedRevision[] = {0x06, 0x13};

constexpr const char* kRedundancyFirmware = "2.10";
constexpr float kMigrationFirmware = 1.22f;
constexpr float kSspTooOldBelow = 2.5f;
constexpr float kSspTooNewAbove = 4.0f;
constexpr float kElMigrationFirmware = 2.26f;
constexpr float kElHostModesFirmware = 2.15f;
constexpr float kClBitmapFirmware = 1.3f;
constexpr float kClMigrationFirmware = 1.56f;
constexpr float kClSspTooOldBelow = 1.51f;

// The cache left for writing: the total less the reserved part, none when
// more is reserved than there is.
uint16_t WritableCache(uint16_t total, uint16_t reserved) { return total > reserved ? total - reserved : 0; }

// Compares the raw bytes at offsets 26 and 27 with 0x06 and 0x13. The field's buffer has to hold
// at least 28 bytes, because memcmp knows no length of its own.
template <class Atom>
bool IsUnsupportedRevision() {
    const STRING field = Atom().Value();
    return std::memcmp(field.GetBuffer() + kRevisionByte, kUnsupportedRevision, sizeof kUnsupportedRevision) == 0;
}

}  // namespace

// From entry 1 on the write shares must keep falling, because BuildCacheRatioPresets stops at the
// first one that is not above the maximum. Entry 0 needs a valid ratio too, since IsValid checks
// the whole table.
const QCacheRatio StavrinCacheRatioPresets[kStavrinPresetCount] = {
    QCacheRatio(0, 100), QCacheRatio(0, 100), QCacheRatio(10, 90), QCacheRatio(20, 80),
    QCacheRatio(30, 70), QCacheRatio(40, 60), QCacheRatio(50, 50), QCacheRatio(60, 40),
    QCacheRatio(70, 30), QCacheRatio(80, 20), QCacheRatio(90, 10), QCacheRatio(100, 0),
};
const QCacheRatio StavrinDefaultCacheRatio(50, 50);

QStavrinController::QStavrinController(QBusInterface* bus, const uint16_t& device, const QHostControllerPtr& host)
    : lockFsm_(std::make_unique<QStavrinLockFsm>()), busInterface_(bus), deviceHandle_(device), hostController_(host) {}

// The lock machine is duplicated, so the copy starts in the source's lock state and the two then
// change separately. The bus interface pointer is shared.
QStavrinController::QStavrinController(const QStavrinController& other)
    : QAbstractController(other),
      lockFsm_(std::make_unique<QStavrinLockFsm>(*other.lockFsm_)),
      busInterface_(other.busInterface_),
      deviceHandle_(other.deviceHandle_),
      hostController_(other.hostController_) {
    for (int i = 0; i < kStavrinPresetCount; ++i) presets_[i] = other.presets_[i];
    firstPreset_ = other.firstPreset_;
    presetsBuilt_ = other.presetsBuilt_;
}

// The lock machine is assigned in place, so each side keeps its own. Where the two sides have
// different bus interfaces, the object behind the pointer is overwritten, which is seen by every
// controller holding that pointer.
QStavrinController& QStavrinController::operator=(const QStavrinController& other) {
    if (this == &other) return *this;
    QAbstractController::operator=(other);
    // Controllers of one discovery share their bus interface; one without
    // an interface takes the source's.
    if (busInterface_ == nullptr)
        busInterface_ = other.busInterface_;
    else if (other.busInterface_ != nullptr && busInterface_ != other.busInterface_)
        *busInterface_ = *other.busInterface_;
    deviceHandle_ = other.deviceHandle_;
    hostController_ = other.hostController_;
    firstPreset_ = other.firstPreset_;
    presetsBuilt_ = other.presetsBuilt_;
    *lockFsm_ = *other.lockFsm_;
    for (int i = 0; i < kStavrinPresetCount; ++i) presets_[i] = other.presets_[i];
    return *this;
}

QStavrinController::~QStavrinController() = default;

bool QStavrinController::IsValid() const {
    if (!QAbstractController::IsValid() || !hostController_.IsValid()) return false;
    if (lockFsm_ == nullptr || !lockFsm_->IsValid()) return false;
    for (const QCacheRatio& preset : StavrinCacheRatioPresets)
        if (!preset.IsValid()) return false;
    // A built list needs firstPreset_ inside the array and valid entries from there on; earlier
    // entries are outside the list and go unchecked. An unbuilt list needs the value that
    // OnCacheInvalidated restores.
    if (presetsBuilt_) {
        if (firstPreset_ < 0 || firstPreset_ >= kStavrinPresetCount) return false;
        for (int i = firstPreset_; i < kStavrinPresetCount; ++i)
            if (!presets_[i].IsValid()) return false;
        return true;
    }
    return firstPreset_ == kStavrinPresetCount;
}

STRING QStavrinController::GetModelName() const { return SubsystemModelNameAtom().Value(); }

bool QStavrinController::HasHostSlotNumber() const { return hostController_.HasSlotNumber(); }

SlotNumber QStavrinController::GetHostSlotNumber() const { return hostController_.GetSlotNumber(); }

bool QStavrinController::IsCacheStatusUsable() const { return CacheErrorCodeAtom().Value() != kUnusableCacheStatus; }

// The guards prevent a division by zero and, when more is reserved than the total, a wrapped
// unsigned subtraction. A total of 64 with 16 reserved gives 48 * 100 / 64 = 75; fractions are cut
// off.
uint16_t QStavrinController::GetMaxWritePercent() const {
    if (!IsCacheStatusUsable()) return 0;
    const uint32_t total = CacheTotalSizeAtom().Value();
    const uint32_t reserved = CacheReservedSizeAtom().Value();
    if (total == 0 || total < reserved) return 0;
    return uint16_t((total - reserved) * 100 / total);
}

// The list runs from firstPreset_ to the end of the array. With most = 75 the search stops at
// entry 4, (30, 70); 75 > 72 puts (25, 75) into entry 3, and (0, 75) goes into entry 2, the new
// start. With most = 0 only the last entry, (100, 0), remains.
void QStavrinController::BuildCacheRatioPresets() const {
    for (int i = 0; i < kStavrinPresetCount; ++i) presets_[i] = StavrinCacheRatioPresets[i];
    const int32_t most = GetMaxWritePercent();
    int i = kFirstStandardPreset;
    while (i < kLastPreset && most < presets_[i].GetWritePercent()) ++i;
    if (most > presets_[i].GetWritePercent() + kCloseToStandard) {
        --i;
        presets_[i] = QCacheRatio(100 - most, most);
    }
    // Adds the write-only choice, which leaves the reserved part unassigned. With most = 95 the
    // search stops at entry 2, (5, 95) takes entry 1 and this one takes entry 0. At 100 entry 1
    // already is (0, 100), so the index cannot fall below 0.
    if (most != 0 && most != 100) {
        --i;
        presets_[i] = QCacheRatio(0, most);
    }
    firstPreset_ = i;
    presetsBuilt_ = true;
}

void QStavrinController::BuildPresetsIfNeeded() const {
    if (!presetsBuilt_) BuildCacheRatioPresets();
}

// Building has to come first, because firstPreset_ points past the last entry until then. The
// pointer leads into this object, and a rebuild after OnCacheInvalidated changes the entries
// behind it.
const QCacheRatio* QStavrinController::GetCacheRatioPresetsBegin() const {
    BuildPresetsIfNeeded();
    return &presets_[firstPreset_];
}

const QCacheRatio* QStavrinController::GetCacheRatioPresetsEnd() const { return presets_ + kStavrinPresetCount; }

// The first preset's write share equals the maximum, so below 50 an even split would ask for too
// much write cache. A maximum of 30 gives (0, 30), one of 75 gives (50, 50).
QCacheRatio QStavrinController::GetDefaultCacheRatio() const {
    BuildPresetsIfNeeded();
    const QCacheRatio& first = presets_[firstPreset_];
    return first.GetWritePercent() < kDefaultBelow ? first : StavrinDefaultCacheRatio;
}

// Tightens the base verdict only while the cache status is usable. With a total of 64 and 16
// reserved, 48 is writable: (0, 48) and (16, 48) pass, (8, 56) fails for too much write cache, and
// (8, 48) fails because it neither fills the cache nor is write-only.
bool QStavrinController::IsCacheAllocationValid(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const {
    const bool base = QAbstractController::IsCacheAllocationValid(readSize, writeSize, totalSize);
    if (!base || !IsCacheStatusUsable()) return base;
    const uint32_t r = readSize, w = writeSize, t = totalSize;
    const uint32_t reserved = CacheReservedSizeAtom().Value();
    const uint32_t writable = WritableCache(totalSize, uint16_t(reserved));
    const bool fits = r + w <= t && w <= writable;
    const bool wholeOrWriteOnly = r + w == t || (r == 0 && w == writable && reserved != 0 && r + w < t);
    const bool notEmpty = t == 0 || r != 0 || w != 0;
    // Matters when more is reserved than the total: 32 in all, 64 reserved and all 32 for reading
    // passes the other tests but not this one.
    const bool reservedRead = reserved == 0 || r == 0 || r >= reserved;
    const bool someWritable = writable != 0 || (reserved != 0 && r == t);
    return fits && wholeOrWriteOnly && notEmpty && reservedRead && someWritable;
}

// Maps the two largest write allocations back to the first entries of the offered list. With 75 as
// the maximum, 64 in all and 16 reserved, (0, 48) gives (0, 75) and (16, 48) gives (25, 75). With
// a maximum of 91 the second entry is the standard (10, 90), so that is the answer there.
QCacheRatio QStavrinController::ComputeCacheRatio(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const {
    BuildPresetsIfNeeded();
    if (!IsCacheStatusUsable()) return QCacheRatio(100, 0);
    const uint16_t reserved = CacheReservedSizeAtom().Value();
    const uint16_t writable = WritableCache(totalSize, reserved);
    if (readSize == 0 && writeSize == writable && writable != 0) return presets_[firstPreset_];
    // The preset after the first, when the list has one.
    if (writeSize == writable && readSize != 0 && writable != 0 && reserved != 0 &&
        uint32_t(readSize) + writeSize == totalSize && firstPreset_ + 1 < kStavrinPresetCount)
        return presets_[firstPreset_ + 1];
    if (totalSize == 0) return QCacheRatio(100, 0);
    return QAbstractController::ComputeCacheRatio(readSize, writeSize, totalSize);
}

void QStavrinController::OnCacheInvalidated() {
    firstPreset_ = kStavrinPresetCount;
    presetsBuilt_ = false;
}

bool QStavrinController::HasUsableCache() const { return GetMaxWritePercent() != 0; }

QHostControllerPtr QStavrinController::GetHostController() const { return hostController_; }

bool QStavrinController::IsSupportedHardware() const {
    return !IsUnsupportedRevision<SubsystemFirstRevisionAtom>() &&
           !IsUnsupportedRevision<SubsystemSecondRevisionAtom>();
}

// The limit is parsed to a double; a float 2.10f would widen to about 2.0999999. The order is
// numeric, so 2.9 lies above 2.10.
bool QStavrinController::SupportsRedundantControllers() const {
    return FirmwareAsDouble() >= std::atof(kRedundancyFirmware);
}

// This and the next two queries go through the virtual HasMigrationFirmware, so the EL and CL
// classes, which override it with true, pass with any firmware, while this class needs 1.22 or
// later.
bool QStavrinController::IsRaidMigrationAllowedNow() const { return HasMigrationFirmware(); }

bool QStavrinController::IsStripeSizeMigrationAllowedNow() const { return HasMigrationFirmware(); }

bool QStavrinController::IsExtensionAllowedNow() const { return HasMigrationFirmware(); }

bool QStavrinController::IsSspFirmwareTooOld() const { return FirmwareAsSingle() < kSspTooOldBelow; }

bool QStavrinController::IsSspFirmwareTooNew() const { return FirmwareAsSingle() > kSspTooNewAbove; }

bool QStavrinController::IsSameFamily(const QAbstractController* other) const {
    const auto* external = dynamic_cast<const QStavrinController*>(other);
    return external != nullptr && external->GetHostSlotNumber() == GetHostSlotNumber() &&
           external->deviceHandle_ == deviceHandle_ && external->GetKey() == GetKey();
}

// Each derived class overrides this with its own type; the inherited version would cut a derived
// object down to a plain QStavrinController.
std::unique_ptr<QAbstractController> QStavrinController::Clone() const {
    return std::make_unique<QStavrinController>(*this);
}

bool QStavrinController::HasMigrationFirmware() const { return FirmwareAsSingle() >= kMigrationFirmware; }

// Polling may send a command and change the state, while GetLockState only reports the state left
// by the last event.
int QStavrinController::PollLockState() { return lockFsm_->PollLockState(); }
int QStavrinController::GetLockState() { return lockFsm_->GetLockState(); }
void QStavrinController::Lock() { lockFsm_->Lock(); }
void QStavrinController::Reclaim() { lockFsm_->Reclaim(); }
void QStavrinController::Unlock() { lockFsm_->Unlock(); }
void QStavrinController::Renew() { lockFsm_->Renew(); }

uint32_t QStavrinController::GetPciLocation() const {
    return busInterface_ ? uint32_t(busInterface_->DeviceALPA(deviceHandle_)) : kNotLoadedDeviceValue;
}

// QKetterelELController

uint16_t QKetterelELController::GetMaxHostConnections() const { return IsExternal() ? kKetterelHostConnections : 0; }

std::unique_ptr<ControllerRaidTable> QKetterelELController::CreateRaidTable() const {
    return std::make_unique<KetterelELRaidTable>();
}

std::unique_ptr<ControllerRaidTable> QKetterelELController::GetRaidTable() const {
    return std::make_unique<FullySupportedKetterelELRaidTable>();
}

bool QKetterelELController::GetRequiredMigrationFirmware(float& version) const {
    return RequiresFirmwareBelow(kElMigrationFirmware, version);
}

bool QKetterelELController::SupportsHostModes() const { return FirmwareAsSingle() >= kElHostModesFirmware; }

bool QKetterelELController::IsSameFamily(const QAbstractController* other) const {
    return dynamic_cast<const QKetterelELController*>(other) != nullptr && QStavrinController::IsSameFamily(other);
}

std::unique_ptr<QAbstractController> QKetterelELController::Clone() const {
    return std::make_unique<QKetterelELController>(*this);
}

// QKetterelCLController

QKetterelCLController::QKetterelCLController(QBusInterface* bus, const uint16_t& device, const QHostControllerPtr& host)
    : QStavrinController(bus, device, host) {
    // The answer does not matter; without an adapter there is nobody to ask.
    if (bus == nullptr || host.IsEmpty()) return;
    // The reply is dropped after the call. Copies do not run this constructor, so Clone sends no
    // further identify command.
    unsigned char reply[kIdentifyLength] = {};
    bus->IdentifyController(host.GetHandle(), reply);
}

uint16_t QKetterelCLController::GetMaxHostConnections() const { return IsExternal() ? kKetterelHostConnections : 0; }

std::unique_ptr<ControllerRaidTable> QKetterelCLController::CreateRaidTable() const {
    return std::make_unique<KetterelCLRaidTable>();
}

std::unique_ptr<ControllerRaidTable> QKetterelCLController::GetRaidTable() const {
    return std::make_unique<FullySupportedKetterelCLRaidTable>();
}

bool QKetterelCLController::ReadsControllerDriveBitmap() const { return FirmwareAsSingle() >= kClBitmapFirmware; }

bool QKetterelCLController::GetRequiredMigrationFirmware(float& version) const {
    return RequiresFirmwareBelow(kClMigrationFirmware, version);
}

bool QKetterelCLController::SupportsSsp2() const { return !GetHostAdapter().GetWorldWideName().IsEmpty(); }

bool QKetterelCLController::IsSspFirmwareTooOld() const { return FirmwareAsSingle() < kClSspTooOldBelow; }

// Below 1.51 the adapter's name does not matter; from 1.51 on the configuration needs a non-empty
// world-wide name, the same test as in SupportsSsp2.
bool QKetterelCLController::IsConfigurationSupported() const {
    return IsSspFirmwareTooOld() || !GetHostAdapter().GetWorldWideName().IsEmpty();
}

bool QKetterelCLController::IsSameFamily(const QAbstractController* other) const {
    return dynamic_cast<const QKetterelCLController*>(other) != nullptr && QStavrinController::IsSameFamily(other);
}

std::unique_ptr<QAbstractController> QKetterelCLController::Clone() const {
    return std::make_unique<QKetterelCLController>(*this);
}
