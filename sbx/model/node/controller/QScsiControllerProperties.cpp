// The controller node's properties: personality answers, identity, cache
// sizes and ratio, names, location reports, capability checks and actions.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "atoms/ControllerFields.h"
#include "atoms/DirectDataAtoms.h"
#include "atoms/PhysicalDriveFields.h"
#include "commands/cache/CommandExecutor.h"
#include "commands/controller/ControllerCommands.h"
#include "commands/controller/IControllerIdentityReceiver.h"
#include "commands/cache/QCache.h"
#include "model/devices/QHostController.h"
#include "model/keys/SlotNumber.h"
#include "model/node/controller/ActiveController.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QDriveTrayBlinker.h"
#include "model/node/controller/QScsiController.h"
#include "model/parts/QCacheRatio.h"
#include "model/parts/ValueHolders.h"
#include "values/QError.h"

namespace {

constexpr char kEmbeddedText[] = "Embedded";
constexpr char kUnknownText[] = "Unknown";
// CacheBlocks divides by the same size with a shift of 9, so a change here has to be matched there
// or the reported sizes and block size disagree.
constexpr uint32_t kBlockSize = 512;
// The pending surface-analysis delay that means none was set.
constexpr uint16_t kNoPendingDelay = 31;
// Codes that the capability checks hand back through QError. kFaultNoSsp also steers CanUseSsp,
// which goes on to the second version only when it sees this code.
constexpr int kFaultNoSsp = 1091;
constexpr int kFaultSspFirmwareTooOld = 1097;
constexpr int kFaultSspFirmwareTooNew = 1098;
constexpr int kFaultNoSpareManagement = 1103;
constexpr int kFaultNoLogicalDriveReorder = 1105;
constexpr int kFaultFirmwareCheck = 1117;

// F units of 2^S KiB in 512-byte blocks; sizes of 4 GiB and more saturate
// rather than wrap.
uint32_t CacheBlocks(uint32_t field, uint8_t shift) {
    // Widening to 64 bits before the shift keeps a 16-bit field exact even when it is shifted by
    // 31 and scaled to bytes. The shift counts modulo 32, so 33 acts as 1: field 1 becomes 2 KiB,
    // which is 4 blocks.
    const uint64_t blocks = ((uint64_t(field) << (shift % 32)) * 1024) >> 9;
    // The limit is 2^32 - 1 blocks, just short of 2 TiB. Field 0x8000 with shift 7 is 4 GiB and
    // still comes out exactly, as 8388608 blocks.
    return uint32_t(std::min<uint64_t>(blocks, 0xFFFFFFFFu));
}

uint8_t Flag(bool value) { return value ? 1 : 0; }

// The location packs three byte-wide parts, highest first, and bits 24 and up are dropped.
// 0x00030201 is reported as "3", "2", "1", in decimal text.
void ReportPciLocation(IControllerIdentityReceiver& receiver, uint32_t location) {
    receiver.ReceivePciLocation(std::to_string((location >> 16) & 0xFF), std::to_string((location >> 8) & 0xFF),
                                std::to_string(location & 0xFF));
}

// The slot's bit of the first or second fail-safe mask; both are 0 when the
// library cannot tell.
bool FailSafeBit(QCache* cache, SlotNumber slot, bool second) {
    int masks[2] = {0, 0};
    if (cache) cache->GetFailSafeSettings(masks[0], masks[1]);
    // The cast to unsigned keeps the right shift from smearing a set top bit. The slot counts
    // modulo 32, so slot 33 reads bit 1.
    return (uint32_t(masks[second ? 1 : 0]) >> (slot.GetValue() % 32)) & 1;
}

// Always returns false, so a check can record its code and fail in one expression, including on
// the right of an "or".
bool Refuse(QError& error, int code) {
    error = QError(code);
    return false;
}

}  // namespace

// Personality answers.

QScsiController& QScsiController::GetControllerType(WordValue& out) {
    out.Set(uint16_t(personality_->GetControllerType()));
    return *this;
}

// Each use defines one chainable getter that asks the personality a yes-or-no question and stores
// 1 or 0 in the holder. The two names need not match: GetIdentityFlag reports HasKey.
#define VLM_PERSONALITY_FLAG(Extractor, Operation)                \
    QScsiController& QScsiController::Extractor(ByteValue& out) { \
        out.Set(Flag(personality_->Operation()));                 \
        return *this;                                             \
    }
VLM_PERSONALITY_FLAG(GetIsExternal, IsExternal)
VLM_PERSONALITY_FLAG(GetIsFibreAttached, IsFibreAttached)
VLM_PERSONALITY_FLAG(GetHasHostSlotNumber, HasHostSlotNumber)
VLM_PERSONALITY_FLAG(GetHasUsableCache, HasUsableCache)
VLM_PERSONALITY_FLAG(GetHasIdentifyByte40, HasIdentifyByte40)
VLM_PERSONALITY_FLAG(GetIsSupportedHardware, IsSupportedHardware)
VLM_PERSONALITY_FLAG(GetIsEmbedded, IsEmbedded)
VLM_PERSONALITY_FLAG(GetIsLocationUnknown, IsLocationUnknown)
VLM_PERSONALITY_FLAG(GetUsesCacheForTransformations, UsesCacheForTransformations)
VLM_PERSONALITY_FLAG(GetIsExpansionSupported, IsExpansionSupported)
VLM_PERSONALITY_FLAG(GetIsExpansionAllowedNow, IsExpansionAllowedNow)
VLM_PERSONALITY_FLAG(GetIsRaidMigrationSupported, IsRaidMigrationSupported)
VLM_PERSONALITY_FLAG(GetIsRaidMigrationAllowedNow, IsRaidMigrationAllowedNow)
VLM_PERSONALITY_FLAG(GetIsStripeSizeMigrationSupported, IsStripeSizeMigrationSupported)
VLM_PERSONALITY_FLAG(GetIsStripeSizeMigrationAllowedNow, IsStripeSizeMigrationAllowedNow)
VLM_PERSONALITY_FLAG(GetIsExtensionSupported, IsExtensionSupported)
VLM_PERSONALITY_FLAG(GetIsExtensionAllowedNow, IsExtensionAllowedNow)
VLM_PERSONALITY_FLAG(HasSlotNumber, HasSlotNumber)
VLM_PERSONALITY_FLAG(GetHasPciLocation, HasPciLocation)
VLM_PERSONALITY_FLAG(GetIdentityFlag, HasKey)
#undef VLM_PERSONALITY_FLAG

QScsiController& QScsiController::GetHostSlotNumber(WordValue& out) {
    out.Set(personality_->GetHostSlotNumber().GetValue());
    return *this;
}

uint16_t QScsiController::GetMaxHostConnections() const { return uint16_t(personality_->GetMaxHostConnections()); }
// The name length limit is the same number as the connection limit, so a personality that changes
// one changes both.
uint16_t QScsiController::GetMaxBoxNameLength() const { return GetMaxHostConnections(); }
QHostControllerPtr QScsiController::GetHostController() const { return personality_->GetHostController(); }
const QCacheRatio* QScsiController::GetCacheRatioPresetsBegin() const {
    return personality_->GetCacheRatioPresetsBegin();
}
const QCacheRatio* QScsiController::GetCacheRatioPresetsEnd() const { return personality_->GetCacheRatioPresetsEnd(); }
bool QScsiController::SupportsFeatureReport() const { return personality_->SupportsFeatureReport(); }
// The family's firmware gate, and a controller the library's host-mode
// commands serve (one reached behind a host-array controller is not).
bool QScsiController::SupportsHostModes() const {
    return personality_->SupportsHostModes() && cache_ != nullptr && cache_->IsFibreArrayController();
}
bool QScsiController::GetInformationFlag() const { return personality_->GetInformationFlag(); }
bool QScsiController::GetSpareFlag() const { return personality_->GetSpareFlag(); }
bool QScsiController::GetRequiredMigrationFirmware(float& version) const {
    // Cleared first so the caller has a defined version even if the personality answers false
    // without writing one.
    version = 0;
    return personality_->GetRequiredMigrationFirmware(version);
}

QScsiController& QScsiController::GetIdentifyByte40(ByteValue& out) {
    // The atom is read only for a family that has this byte; the others report 0 without touching
    // it.
    out.Set(personality_->HasIdentifyByte40() ? IdByte40Atom().Value() : 0);
    return *this;
}

// A nonzero lock state settles the answer before the personality is asked.
bool QScsiController::CanBlinkDriveTrays() { return GetLockState() == 0 && personality_->CanBlinkDriveTrays(); }

// Identity.

QScsiController& QScsiController::GetKeyProperty(WordValue& out) {
    out.Set(GetKeyValue());
    return *this;
}

QScsiController& QScsiController::GetSlotNumber(WordValue& out) {
    out.Set(personality_->GetSlotNumber().GetValue());
    return *this;
}

QScsiController& QScsiController::GetPciLocation(LongValue& out) {
    out.Set(personality_->GetPciLocation());
    return *this;
}

QScsiController& QScsiController::GetStoredIdentifyFlag(ByteValue& out) {
    out.Set(storedIdentifyFlag_);
    return *this;
}

// Cache sizes, in 512-byte blocks.

QScsiController& QScsiController::GetReadCacheSize(LongValue& out) {
    out.Set(CacheBlocks(CacheReadSizeAtom().Value(), CacheSizeShiftAtom().Value()));
    return *this;
}

QScsiController& QScsiController::GetWriteCacheSize(LongValue& out) {
    out.Set(CacheBlocks(CacheWriteSizeAtom().Value(), CacheSizeShiftAtom().Value()));
    return *this;
}

QScsiController& QScsiController::GetTotalCacheSize(LongValue& out) {
    out.Set(CacheBlocks(CacheTotalSizeAtom().Value(), CacheSizeShiftAtom().Value()));
    return *this;
}

QScsiController& QScsiController::GetCacheSize222(LongValue& out) {
    out.Set(CacheBlocks(CacheSize222Atom().Value(), CacheSizeShiftAtom().Value()));
    return *this;
}

QScsiController& QScsiController::GetAvailableCacheSize(LongValue& out) {
    const uint16_t reserved = CacheReservedSizeAtom().Value();
    const uint16_t total = CacheTotalSizeAtom().Value();
    const uint8_t shift = CacheSizeShiftAtom().Value();
    // The subtraction is done in the field's own units, before scaling, and a reserve larger than
    // the total gives 0 instead of a huge wrapped number. Total 100, reserve 40 and shift 0 leave
    // 60 KiB, or 120 blocks.
    out.Set(total < reserved ? 0 : CacheBlocks(uint32_t(total - reserved), shift));
    return *this;
}

QScsiController& QScsiController::GetCacheStatusBit0(ByteValue& out) {
    out.Set(CacheFlagsAtom().Value() & 1);
    return *this;
}

QScsiController& QScsiController::GetCacheStatusBit1Clear(ByteValue& out) {
    // The sense is inverted: the holder gets 1 when bit 1 is clear and 0 when it is set.
    out.Set(Flag((CacheFlagsAtom().Value() & 2) == 0));
    return *this;
}

QScsiController& QScsiController::GetCacheModulePresent(ByteValue& out) {
    const uint8_t modules = CachePresenceAtom().Value();
    // This exit must come before the search for the lowest set bit, which would find nothing in a
    // zero byte and run past the width of the shift.
    if (modules == 0) {
        out.Set(0);
        return *this;
    }
    // The lowest set presence bit says where the run of module bits starts. With presence 4 the
    // start is 2, so module bits 0b1100 shift down to 0b11; a count of 2 then finds both set and
    // answers 1. Module bits 0b0100 would fail on the second.
    int lowest = 0;
    while ((modules & (1u << lowest)) == 0) ++lowest;
    const uint32_t bits = uint32_t(CacheModuleBitsAtom().Value()) >> lowest;
    const uint16_t count = CacheModuleBitCountAtom().Value();
    bool present = true;
    // The run must be unbroken, so the loop ends at the first clear bit. The test against 32 comes
    // before the shift to keep it in range, and makes a count above 32 answer 0. A count of 0
    // checks nothing and answers 1.
    for (uint16_t bit = 0; bit < count && present; ++bit) present = bit < 32 && (bits & (1u << bit)) != 0;
    out.Set(Flag(present));
    return *this;
}

QScsiController& QScsiController::GetTransformationMemory(LongValue& out) {
    ByteValue module;
    GetCacheModulePresent(module);
    // Three sources in order of preference: the dedicated atom's value doubled, then whatever
    // GetAvailableCacheSize reports, then 0. The second needs a usable cache, a nonzero presence
    // byte and the complete run of module bits found by GetCacheModulePresent.
    if (personality_->UsesCacheForTransformations()) {
        out.Set(uint32_t(TransformationMemoryAtom(cache_.get()).Value()) * 2);
    } else if (personality_->HasUsableCache() && CachePresenceAtom(cache_.get()).Value() != 0 && module.Get() != 0) {
        GetAvailableCacheSize(out);
    } else {
        out.Set(0);
    }
    return *this;
}

QScsiController& QScsiController::GetCacheRatio(QCacheRatio& out) {
    const uint16_t total = CacheTotalSizeAtom().Value();
    // With no cache there is no ratio to compute, so the holder keeps whatever the caller put in
    // it.
    if (total != 0)
        out = personality_->ComputeCacheRatio(CacheReadSizeAtom().Value(), CacheWriteSizeAtom().Value(), total);
    return *this;
}

namespace {

// The read and write amounts of a ratio of the total: read rounded up, write down.
uint16_t ReadAmount(uint16_t total, const QCacheRatio& ratio) {
    // Dividing by 100.0 keeps the fraction for the rounding. A total of 25 at 50/50 is 12.5 each
    // way, giving 13 for read here and 12 for write. Because the two round in opposite directions,
    // whole percentages that add up to 100 always split the total without loss or excess.
    return uint16_t(std::ceil(total * ratio.GetReadPercent() / 100.0));
}
uint16_t WriteAmount(uint16_t total, const QCacheRatio& ratio) {
    return uint16_t(std::floor(total * ratio.GetWritePercent() / 100.0));
}

}  // namespace

QScsiController& QScsiController::SetCacheRatio(const QCacheRatio& ratio) {
    const uint16_t total = CacheTotalSizeAtom().Value();
    // A zero total leaves both stored sizes as they are instead of overwriting them with 0.
    if (total == 0) return *this;
    CacheWriteSizeAtom() = WriteAmount(total, ratio);
    CacheReadSizeAtom() = ReadAmount(total, ratio);
    return *this;
}

// Compares amounts, not percentages, since rounding can keep the stored sizes from giving back the
// exact percentages. Using the same helpers as SetCacheRatio means sizes written from the reset
// ratio compare equal. A zero total counts as holding it, because SetCacheRatio would change
// nothing there.
bool QScsiController::HoldsResetCacheRatio() {
    const uint16_t total = CacheTotalSizeAtom().Value();
    if (total == 0) return true;
    const QCacheRatio reset = ResetRatio();
    return CacheReadSizeAtom().Value() == ReadAmount(total, reset) &&
           CacheWriteSizeAtom().Value() == WriteAmount(total, reset);
}

QScsiController& QScsiController::GetBlockSize(LongValue& out) {
    out.Set(kBlockSize);
    return *this;
}

// Counts over the arrays and drives; the walks go in label order.

QScsiController& QScsiController::GetArrayCount(WordValue& out) {
    out.Set(arrays_.GetCount());
    return *this;
}

QScsiController& QScsiController::GetPhysicalDriveCount(WordValue& out) {
    out.Set(physicalDrives_.GetCount());
    return *this;
}

QScsiController& QScsiController::GetLogicalDriveCount(WordValue& out) {
    uint16_t total = 0;
    ForEachArray(
        *this,
        [&total](const QArray& array) {
            // Starts at 0 so an array that reports nothing adds nothing. The sum is kept in 16
            // bits, like the holder it ends up in.
            uint16_t count = 0;
            array.GetLogicalDriveCount(count);
            total = uint16_t(total + count);
        },
        WalkOrder::kByLabel);
    out.Set(total);
    return *this;
}

bool QScsiController::HasLogicalDrives() const {
    return AnyArray(
        *this, [](const QArray& array) { return array.GetLogicalDrives().GetCount() != 0; }, WalkOrder::kByLabel);
}

QScsiController& QScsiController::GetHasLogicalDrives(ByteValue& out) {
    out.Set(Flag(HasLogicalDrives()));
    return *this;
}

QScsiController& QScsiController::GetHasPartitions(WordValue& out) {
    // The answer for a node without arrays, where the walk below never calls the lambda.
    out.Set(0);
    AnyArray(
        *this,
        [&out](const QArray& array) {
            uint16_t has = 0;
            array.HasPartitions(has);
            // Each visited array overwrites the holder, so the result depends on a true return
            // ending the walk. The array's own nonzero value is passed on here, whereas
            // GetHasSwvrSectors reduces it to 1.
            out.Set(has);
            return has != 0;
        },
        WalkOrder::kByLabel);
    return *this;
}

QScsiController& QScsiController::GetHasSwvrSectors(ByteValue& out) {
    out.Set(0);
    AnyArray(
        *this,
        [&out](const QArray& array) {
            uint8_t has = 0;
            array.HasSwvrSectors(has);
            out.Set(Flag(has != 0));
            return has != 0;
        },
        WalkOrder::kByLabel);
    return *this;
}

QScsiController& QScsiController::GetLogicalDriveSizeChanged(ByteValue& out) {
    // A changed size counts only on a configured drive; the configured test comes first, so other
    // drives are not asked about their size.
    out.Set(Flag(AnyLogicalDrive(
        *this, [](const QLogicalDrive& drive) { return drive.IsConfigured() && drive.IsSizeChanged(); },
        WalkOrder::kByLabel)));
    return *this;
}

// Names and texts.

QScsiController& QScsiController::GetModelName(StringValue& out) {
    out.Set(ModelNameText());
    return *this;
}

QScsiController& QScsiController::SetModelName(const StringValue& name) {
    // Only an external family has its name written to the parameters. For the others the call
    // changes nothing and still returns the node for chaining.
    if (personality_->IsExternal()) {
        STRING stored(32);
        stored = name.Get();
        ParameterModelNameAtom() = stored;
    }
    return *this;
}

QScsiController& QScsiController::GetWorldWideNameText(StringValue& out) {
    out.Set(STRING(WorldWideNameText().c_str()));
    return *this;
}

std::string QScsiController::GetParameterText() {
    const STRUCT text = ParameterTextAtom().Value();
    // One byte longer than the 16 copied, so a field filled to the last byte still ends in a zero.
    // The returned string stops at the first zero, and absent data gives an empty string.
    char buffer[17] = {};
    if (text.GetData() != nullptr) std::memcpy(buffer, text.GetData(), 16);
    return buffer;
}

void QScsiController::SetParameterText(const std::string& text) {
    // The zero fill pads a short text out to the full field. A longer text is cut at 16 bytes with
    // no terminator stored, which GetParameterText makes up for with its extra byte.
    unsigned char bytes[16] = {};
    std::memcpy(bytes, text.data(), std::min<size_t>(text.size(), sizeof bytes));
    ParameterTextAtom() = STRUCT(bytes, sizeof bytes);
}

void QScsiController::DescribeLocation(IControllerIdentityReceiver& receiver) {
    // The first test that holds wins, so a controller with both a slot and a PCI location reports
    // only the slot. When none holds, no location call is made at all.
    if (personality_->HasSlotNumber())
        receiver.ReceiveSlotNumber(std::to_string(personality_->GetSlotNumber().GetValue()));
    else if (personality_->IsLocationUnknown())
        receiver.ReceiveSlotNumber(kUnknownText);
    else if (personality_->IsEmbedded())
        receiver.ReceiveSlotNumber(kEmbeddedText);
    else if (personality_->HasPciLocation())
        ReportPciLocation(receiver, personality_->GetPciLocation());
    // Stands outside the chain above, so an external controller's name is sent in addition to any
    // location.
    if (personality_->IsExternal()) receiver.ReceiveOther(ModelNameText().GetBuffer());
}

// Unlike DescribeLocation, this always makes three calls, slot, PCI location and identity text,
// and sends empty strings for what the adapter lacks. A receiver therefore gets a value for each
// of them.
void QScsiController::DescribeHostLocation(IControllerIdentityReceiver& receiver) {
    const QHostControllerPtr adapter = GetHostController();
    receiver.ReceiveSlotNumber(adapter.HasSlotNumber() ? std::to_string(adapter.GetSlotNumber().GetValue()) : "");
    if (adapter.HasPciLocation())
        ReportPciLocation(receiver, adapter.GetPciLocation());
    else
        receiver.ReceivePciLocation("", "", "");
    receiver.ReceiveIdentityText(WorldWideNameSource::FormatWorldWideName(adapter.GetWorldWideName()));
}

// Capability checks.

bool QScsiController::CanUseSsp1(QError& error) {
    // Cleared first so that success leaves no earlier code in the caller's object.
    error = QError();
    // Support is tested before firmware, so a controller without this version reports kFaultNoSsp
    // and not a firmware complaint. CanUseSsp relies on that order.
    if (!personality_->SupportsSsp1()) return Refuse(error, kFaultNoSsp);
    if (personality_->IsSspFirmwareTooOld()) return Refuse(error, kFaultSspFirmwareTooOld);
    if (personality_->IsSspFirmwareTooNew()) return Refuse(error, kFaultSspFirmwareTooNew);
    return true;
}

bool QScsiController::CanUseSsp2(QError& error) {
    error = QError();
    if (!personality_->SupportsSsp2()) return Refuse(error, kFaultNoSsp);
    if (personality_->IsSspFirmwareTooOld()) return Refuse(error, kFaultSspFirmwareTooOld);
    if (personality_->IsSspFirmwareTooNew()) return Refuse(error, kFaultSspFirmwareTooNew);
    return true;
}

bool QScsiController::CanUseSsp(QError& error) {
    if (CanUseSsp1(error)) return true;
    // A firmware fault of the first version is final, even if the second version is supported.
    // With both supported and the firmware too old, the caller gets 1097 and the second check
    // never runs.
    if (error.GetCode() != kFaultNoSsp) return false;
    QError second;
    const bool usable = CanUseSsp2(second);
    // Replaces the first version's "not supported" code with the second outcome, which is clear on
    // success.
    error = second;
    return usable;
}

bool QScsiController::CheckSpareManagement(QError& error) {
    error = QError();
    // Refuse runs only when the personality says no, so the cleared error survives a yes. The next
    // two checks use the same form.
    return personality_->SupportsSpareManagement() || Refuse(error, kFaultNoSpareManagement);
}

bool QScsiController::CheckLogicalDriveReorder(QError& error) {
    error = QError();
    return personality_->SupportsLogicalDriveReorder() || Refuse(error, kFaultNoLogicalDriveReorder);
}

bool QScsiController::CheckFirmware(QError& error) {
    error = QError();
    return personality_->PassesFirmwareCheck() || Refuse(error, kFaultFirmwareCheck);
}

// Settings and actions.

void QScsiController::SetSurfaceAnalysisDelay(uint16_t seconds) {
    // The atom below is given no cache, so the guard for this controller has to be in place before
    // the write.
    ActiveControllerGuard guard(*this);
    // The delay is stored in tenths of a second: 6 becomes 60. The argument must not exceed 6553
    // for the product to fit in 16 bits.
    PendingSurfaceDelayAtom() = uint16_t(seconds * 10);
}

uint16_t QScsiController::GetSurfaceAnalysisDelay() {
    const uint16_t sensed = uint16_t(SensedSurfaceDelayAtom().Value() / 10);
    const uint16_t pending = PendingSurfaceDelayAtom().Value();
    // A pending delay takes precedence over the sensed one. SetSurfaceAnalysisDelay stores
    // multiples of ten, so what it writes cannot be mistaken for the marker 31. Both values are in
    // tenths and the division drops the remainder, so a pending 60 reads as 6.
    return pending != kNoPendingDelay ? uint16_t(pending / 10) : sensed;
}

void QScsiController::BlinkHealthyDrives(int duration) {
    QDriveTrayBlinker blinker(this);
    // Walks every slot of the container, which may have gaps, hence the null test. Marks only
    // gather in the blinker; the single Blink afterwards sends them together.
    for (uint16_t slot = 0; slot < kContainerCapacity<QPhysicalDrive>; ++slot) {
        const QPhysicalDrive* drive = physicalDrives_.Get(slot);
        if (drive != nullptr && drive->IsHealthy()) blinker.MarkDrive(drive->GetBus(), drive->GetTarget());
    }
    blinker.Blink(duration);
}

void QScsiController::StopBlinking() {
    // Created before the activation so that its scope spans both the switch to this controller and
    // the stop request.
    ActiveControllerGuard guard;
    if (!IsActive()) Activate();
    QDriveTrayBlinker(this).StopAll();
}

int QScsiController::FlashFirmware(const void* image, int length) {
    // Nothing is sent for a missing image, a length below 1 or an absent cache. The fault returned
    // matters because 0 stands for success; otherwise the cache's own answer is passed through
    // unchanged.
    if (image == nullptr || length < 1 || !cache_) return kFaultCommandFailed;
    return cache_->FlashFirmware(image, length);
}

bool QScsiController::IsFeatureEnabled(uint16_t feature) {
    // Leaving here keeps the report command from being sent to a family that does not support it.
    if (!personality_->SupportsFeatureReport()) return false;
    const ReportFeaturesData report = FeatureReportAtom(cache_.get()).Value();
    for (std::size_t row = 0; row < report.RowCount(); ++row) {
        const uint8_t* bytes = report.rows[row].bytes;
        // Bytes 8 and 9 hold the feature number, low byte first, and the top bit of byte 10 must
        // also be set. Bytes 0x03, 0x01, 0x80 match feature 0x0103. A matching number without that
        // bit does not end the search.
        if (uint16_t(bytes[8] | bytes[9] << 8) == feature && (bytes[10] & 0x80) != 0) return true;
    }
    return false;
}

QScsiController& QScsiController::GetFailSafeFirst(ByteValue& out) {
    // A controller without a slot number has no bit to look up and reports 0.
    out.Set(Flag(personality_->HasSlotNumber() && FailSafeBit(cache_.get(), personality_->GetSlotNumber(), false)));
    return *this;
}

QScsiController& QScsiController::GetFailSafeSecondClear(ByteValue& out) {
    // Without a slot number the holder is left untouched, so the caller must initialise it;
    // GetFailSafeFirst writes 0 in that case. With a slot but no cache the mask is 0, and this
    // inverted answer is 1.
    if (personality_->HasSlotNumber()) out.Set(Flag(!FailSafeBit(cache_.get(), personality_->GetSlotNumber(), true)));
    return *this;
}

QScsiController& QScsiController::GetFailSafeSecond(ByteValue& out) {
    if (personality_->HasSlotNumber()) out.Set(Flag(FailSafeBit(cache_.get(), personality_->GetSlotNumber(), true)));
    return *this;
}

// The drive-tray blinker.

QDriveTrayBlinker::QDriveTrayBlinker(QScsiController* controller) : controller_(controller) {}

bool QDriveTrayBlinker::IsValid() const { return controller_ != nullptr && controller_->IsValid(); }

void QDriveTrayBlinker::MarkDrive(uint8_t bus, uint8_t target) {
    if (controller_ == nullptr || controller_->GetCache() == nullptr) return;
    // The map position depends on the cache as well as on bus and target, which is why a blinker
    // without a cache drops the mark.
    driveMap_[MakeDriveIndex(bus, target, *controller_->GetCache())] = 1;
}

void QDriveTrayBlinker::Blink(int duration) {
    QCache* cache = controller_ != nullptr ? controller_->GetCache() : nullptr;
    if (cache == nullptr) return;
    // The duration is multiplied by ten and written before the map.
    BlinkDurationAtom{cache} = static_cast<unsigned long>(duration * 10);
    // The whole map goes out each time, so it carries the unmarked drives as well as the marked
    // ones.
    BlinkMapAtom{cache} = STRUCT(driveMap_, sizeof driveMap_);
}

void QDriveTrayBlinker::StopAll() {
    // The stop request is a map with no drive marked. Clearing the member also forgets earlier
    // marks, so drives have to be marked again before this object's next Blink.
    std::memset(driveMap_, 0, sizeof driveMap_);
    QCache* cache = controller_ != nullptr ? controller_->GetCache() : nullptr;
    if (cache != nullptr) BlinkMapAtom{cache} = STRUCT(driveMap_, sizeof driveMap_);
}

// A drive's own lights, through the controller its context names.
void QPhysicalDrive::BlinkLeds(int seconds) {
    if (!IsHealthy()) return;
    // The cast gives null both for an empty context and for one of another kind, so a drive not
    // tied to a controller does nothing here.
    const auto* part = dynamic_cast<const ScsiControllerContext*>(context_.get());
    if (part == nullptr || !part->HasController()) return;
    QDriveTrayBlinker blinker(part->GetController());
    blinker.MarkDrive(bus_, target_);
    blinker.Blink(seconds);
}
