// The base answers of the family personality.
#include "model/node/families/QAbstractController.h"

#include <cmath>
#include <cstring>

#include "atoms/ControllerFields.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/keys/DKey.h"
#include "model/keys/KeyGenerator.h"
#include "model/parts/QCacheRatio.h"
#include "model/devices/QHostController.h"
#include "model/keys/QIdentity.h"
#include "model/keys/SlotNumber.h"
#include "values/STRING.h"

namespace {

// Compared as text in HasMinimumFirmware, so it has to keep the digit layout of the revision
// strings it is held against.
constexpr const char* kMinimumFirmware = "1.50";
constexpr uint16_t kExternalHostConnections = 24;
// The value QLocalController also starts its lock state with, so a personality without a lock and
// a local one not yet locked give the same answer.
constexpr int kNoLockCondition = 2;
constexpr unsigned char kDoubleParityBits = 0x07;
constexpr unsigned char kDoubleParityFirst = 0xC0;
constexpr unsigned char kDoubleParityLast = 0xC9;

}  // namespace

// A fresh personality gets a key of its own here. Only this base part exists yet, so a virtual
// call made back on the object runs the version of this class, not that of the family.
QAbstractController::QAbstractController() { KeyGenerator().AssignKey(*this); }

// Does not ask KeyGenerator, which is what lets a clone count as the same controller. The bases
// are named because a hand-written copy constructor would otherwise default-construct them; a new
// field must be added here and in operator=.
QAbstractController::QAbstractController(const QAbstractController& other)
    : QSignature(other), QLockable(other), IIdentity(other), IKeyReceiver(other), key_(other.key_) {}

// The target drops the key it got at construction and takes over that of the source, so afterwards
// both stand for the same controller.
QAbstractController& QAbstractController::operator=(const QAbstractController& other) {
    if (this != &other) {
        QSignature::operator=(other);
        QLockable::operator=(other);
        key_ = other.key_;
    }
    return *this;
}

QAbstractController::~QAbstractController() = default;

// SetKey takes any holder, so the key is checked for its type: a holder without a QIdentity<DKey>
// makes the personality invalid, and GetKey then answers a default DKey.
bool QAbstractController::IsValid() const { return QSignature::IsValid() && key_.Get<QIdentity<DKey>>() != nullptr; }

// A byte-by-byte text comparison, not a numeric one: "1.50" and "1.66" pass, while "1.5" fails
// because it is the shorter string, and so does an empty revision.
bool QAbstractController::HasMinimumFirmware() const {
    const STRING firmware = IdFirmwareRevisionAtom().Value();
    return std::strcmp(kMinimumFirmware, firmware.GetBuffer()) <= 0;
}

STRING QAbstractController::GetModelName() const { return STRING(); }

uint16_t QAbstractController::GetMaxHostConnections() const { return IsExternal() ? kExternalHostConnections : 0; }

bool QAbstractController::HasHostSlotNumber() const { return false; }

QCacheRatio QAbstractController::GetFailSafeCacheRatio() const { return QCacheRatio(100, 0); }

bool QAbstractController::IsCacheAllocationValid(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const {
    // Nothing to allocate fits anywhere, even a total of 0, so this comes before the size checks.
    if (readSize == 0 && writeSize == 0) return true;
    const uint16_t reserved = CacheReservedSizeAtom().Value();
    // The sum is formed in 32 bits: 65535 + 1 gives 65536 and is refused for a total of 100, where
    // a 16-bit sum would wrap to 0 and pass.
    if (uint32_t(readSize) + writeSize > totalSize) return false;
    // A reserved size above the total leaves no room for writing.
    if (reserved > totalSize) return writeSize == 0;
    // The line above has ruled out a reserved size over the total, so the difference cannot wrap.
    // With a total of 100 and 10 to write, 90 reserved leaves 10 and passes, 91 leaves 9 and
    // fails.
    return uint16_t(totalSize - reserved) >= writeSize;
}

// Reading is rounded down and writing up to whole tens, so a small write share never vanishes: 999
// and 1 of 1000 give 90 and 10. When both sizes add up to the total, the percentages add up to
// 100.
QCacheRatio QAbstractController::ComputeCacheRatio(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const {
    if (totalSize == 0) return QCacheRatio();
    const long double total = totalSize;
    // Multiplying before dividing keeps a whole tenth exact, so floor and ceil do not move it to
    // the next step: 300 of 1000 is exactly 3, hence 30.
    const long double read = std::floor(readSize * 10.0L / total) * 10.0L;
    const long double write = std::ceil(writeSize * 10.0L / total) * 10.0L;
    return QCacheRatio(int32_t(read), int32_t(write));
}

void QAbstractController::OnCacheInvalidated() {}

bool QAbstractController::HasCacheFirmwareConflict() const { return false; }

bool QAbstractController::HasUsableCache() const { return false; }

bool QAbstractController::CanBlinkDriveTrays() const { return true; }

bool QAbstractController::HasIdentifyByte40() const { return false; }

QHostControllerPtr QAbstractController::GetHostController() const {
    return QHostControllerPtr(QSystemBoardHostController());
}

bool QAbstractController::IsEmbedded() const { return GetSlotNumber().GetValue() == 0; }

// A PCI location alone is enough to make the place known, even when the slot is none.
bool QAbstractController::IsLocationUnknown() const { return GetSlotNumber().IsNone() && !HasPciLocation(); }

bool QAbstractController::AllowsCreateOptionFlag() const { return false; }

std::unique_ptr<ControllerRaidTable> QAbstractController::CreateRaidTable() const {
    return std::make_unique<ControllerRaidTable>();
}

// Goes through the virtual CreateRaidTable, so a family that overrides only that one changes the
// offered table too. Each call builds a new table, which the caller owns.
std::unique_ptr<ControllerRaidTable> QAbstractController::GetRaidTable() const { return CreateRaidTable(); }

bool QAbstractController::HasParameterBit125() const { return false; }
bool QAbstractController::SupportsRedundantControllers() const { return false; }
bool QAbstractController::ReadsControllerDriveBitmap() const { return false; }
bool QAbstractController::UsesCacheForTransformations() const { return false; }
bool QAbstractController::IsExpansionSupported() const { return false; }
bool QAbstractController::IsExpansionAllowedNow() const { return false; }
bool QAbstractController::IsRaidMigrationSupported() const { return false; }
bool QAbstractController::IsRaidMigrationAllowedNow() const { return false; }
bool QAbstractController::IsStripeSizeMigrationSupported() const { return false; }
bool QAbstractController::IsStripeSizeMigrationAllowedNow() const { return false; }
bool QAbstractController::IsExtensionSupported() const { return false; }
bool QAbstractController::IsExtensionAllowedNow() const { return false; }

bool QAbstractController::GetRequiredMigrationFirmware(float& version) const {
    version = 0.0f;
    return true;
}

bool QAbstractController::GetInformationFlag() const { return true; }
bool QAbstractController::SupportsSsp() const { return SupportsSsp1() || SupportsSsp2(); }
bool QAbstractController::SupportsSsp1() const { return false; }
bool QAbstractController::SupportsSsp2() const { return false; }
bool QAbstractController::IsSspFirmwareTooOld() const { return false; }
bool QAbstractController::IsSspFirmwareTooNew() const { return false; }
bool QAbstractController::GetArrayFeatureFlag() const { return false; }
bool QAbstractController::MapsDrivesAtRebuild() const { return false; }
bool QAbstractController::GetSpareFlag() const { return false; }
bool QAbstractController::SupportsSpareManagement() const { return true; }
bool QAbstractController::SupportsLogicalDriveReorder() const { return false; }
bool QAbstractController::SupportsFeatureReport() const { return false; }
bool QAbstractController::PassesFirmwareCheck() const { return false; }
bool QAbstractController::SupportsHostModes() const { return false; }
bool QAbstractController::IsConfigurationSupported() const { return true; }

int QAbstractController::PollLockState() { return kNoLockCondition; }
int QAbstractController::GetLockState() { return kNoLockCondition; }
void QAbstractController::Lock() {}
void QAbstractController::Reclaim() {}
void QAbstractController::Unlock() {}
void QAbstractController::Renew() {}

// A slot number counts only when nothing else describes the place: slot 3 alone answers true, slot
// 3 with a PCI location false, and slot 0 false because it means embedded.
bool QAbstractController::HasSlotNumber() const { return !(IsLocationUnknown() || HasPciLocation() || IsEmbedded()); }

bool QAbstractController::HasKey() const { return true; }

DKey QAbstractController::GetKey() const {
    const QIdentity<DKey>* identity = key_.Get<QIdentity<DKey>>();
    return identity ? identity->GetValue() : DKey();
}

void QAbstractController::SetKey(ReferenceHolder key) { key_ = key; }

bool QAbstractController::IsCacheRatioPreset(const QCacheRatio& ratio) const {
    // An empty range, including two null pointers, ends the loop at once. The end is asked again
    // on each pass, so both calls must keep pointing into the same array while this runs.
    for (const QCacheRatio* preset = GetCacheRatioPresetsBegin(); preset != GetCacheRatioPresetsEnd(); ++preset)
        if (*preset == ratio) return true;
    return false;
}

bool QAbstractController::IsDoubleParityShieldEnabled() const {
    const unsigned char bits = IdDualParityByteAtom().Value();
    STRUCT block = IdDualParityBlockAtom().Value();
    const unsigned char first = *block[0];
    // Higher bits of the first byte are ignored: 0xFF passes the mask, 0x06 does not. Both ends of
    // the mark range count, so 0xC9 passes and 0xCA fails.
    return (bits & kDoubleParityBits) == kDoubleParityBits && first >= kDoubleParityFirst && first <= kDoubleParityLast;
}
