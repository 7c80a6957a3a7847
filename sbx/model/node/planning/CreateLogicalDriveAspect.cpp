/*
 * The code plans a new logical drive, or the re-creation of an existing one, on two private copies
 * of the controller. The working copy holds the planned drive; the comparison copy holds the array
 * without it and serves to measure how large it may become. A setter stores its value and runs the
 * update rules, which write it into the planned drive and adjust dependent values, then the notify
 * rules, which pass results and faults to the attached receivers. Apply writes the finished plan
 * into the live array, while CanCreate tests that array before a plan exists.
 */
#include "model/node/planning/CreateLogicalDriveAspect.h"

#include <algorithm>

#include "atoms/ControllerFields.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/planning/FaultReceiver.h"
#include "model/node/access/HostAccess.h"
#include "model/node/planning/LogicalDriveReceivers.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"
#include "values/QError.h"

namespace {

uint32_t Low32(uint64_t value) { return static_cast<uint32_t>(value); }

// The live objects a context names; null members when it lacks them.
struct Named {
    QScsiController* controller = nullptr;
    QArray* array = nullptr;
    QLogicalDrive* drive = nullptr;

    explicit Named(const ContextCapsule* context) {
        if (context == nullptr) return;
        if (const auto* part = dynamic_cast<const ScsiControllerContext*>(context); part && part->HasController())
            controller = part->GetController();
        if (const auto* part = dynamic_cast<const ArrayContext*>(context)) array = part->GetArray();
        if (const auto* part = dynamic_cast<const LogicalDriveContext*>(context)) drive = part->GetLogicalDrive();
    }
};

}  // namespace

using Aspect = CreateLogicalDriveAspect;

// Rows with the same key run from top to bottom, and their order matters: the RAID code and stripe
// size come before the size, because the largest size depends on level, stripe size and geometry.
// Loading all parameters clamps the size and so keeps one that fits, whereas a new level or
// geometry sets it to the maximum. The owner has no write here; Apply stores it.
const Aspect::Rule Aspect::kUpdateRules[16] = {
    {kAllParameters, &Aspect::WriteRaidCode, nullptr},
    {kAllParameters, &Aspect::ValidateStripeSize, nullptr},
    {kAllParameters, &Aspect::RefreshStripeSizes, nullptr},
    {kAllParameters, &Aspect::ClampSize, nullptr},
    {kAllParameters, &Aspect::WriteAccelerator, &Aspect::AcceleratorAvailable},
    {kRaidLevelKey, &Aspect::WriteRaidCode, nullptr},
    {kRaidLevelKey, &Aspect::DefaultStripeSize, nullptr},
    {kRaidLevelKey, &Aspect::RefreshStripeSizes, nullptr},
    {kRaidLevelKey, &Aspect::MaximiseSize, nullptr},
    {kStripeSizeKey, &Aspect::ValidateStripeSize, nullptr},
    {kStripeSizeKey, &Aspect::ClampSize, nullptr},
    {kGeometryKey, &Aspect::WriteGeometryCode, nullptr},
    {kGeometryKey, &Aspect::MaximiseSize, nullptr},
    {kSizeKey, &Aspect::ClampSize, nullptr},
    {kAcceleratorKey, &Aspect::WriteAccelerator, nullptr},
    {kOwnerKey, &Aspect::NoAction, nullptr},
};

// HasParameterReceiver guards the actions that use the receiver without a test of their own.
// Maximum sizes are sent after a change of level, stripe size or geometry, but not after a change
// of size, which does not alter them. No rows exist for the accelerator and owner keys, so
// notifying with those sends nothing.
const Aspect::Rule Aspect::kNotifyRules[31] = {
    {kAllParameters, &Aspect::SendRaidLevel, &Aspect::HasParameterReceiver},
    {kAllParameters, &Aspect::SendStripeSizes, &Aspect::HasParameterReceiver},
    {kAllParameters, &Aspect::SendStripeSize, &Aspect::HasParameterReceiver},
    {kAllParameters, &Aspect::SendGeometryCode, &Aspect::HasParameterReceiver},
    {kAllParameters, &Aspect::SendSize, &Aspect::HasParameterReceiver},
    {kAllParameters, &Aspect::SendRawSize, &Aspect::HasParameterReceiver},
    {kAllParameters, &Aspect::SendMaximumSize, &Aspect::HasParameterReceiver},
    {kAllParameters, &Aspect::SendMaximumRawSize, &Aspect::HasParameterReceiver},
    {kAllParameters, &Aspect::SendAccelerator, &Aspect::HasParameterReceiver},
    {kAllParameters, &Aspect::ReportTooManyDrives, &Aspect::HasTooManyDrives},
    {kAllParameters, &Aspect::SendOwner, &Aspect::HasOwnerChoices},
    {kRaidLevelKey, &Aspect::SendStripeSizes, &Aspect::HasParameterReceiver},
    {kRaidLevelKey, &Aspect::SendStripeSize, &Aspect::HasParameterReceiver},
    {kRaidLevelKey, &Aspect::SendSize, &Aspect::HasParameterReceiver},
    {kRaidLevelKey, &Aspect::SendRawSize, &Aspect::HasParameterReceiver},
    {kRaidLevelKey, &Aspect::SendMaximumSize, &Aspect::HasParameterReceiver},
    {kRaidLevelKey, &Aspect::SendMaximumRawSize, &Aspect::HasParameterReceiver},
    {kRaidLevelKey, &Aspect::ReportTooManyDrives, &Aspect::HasTooManyDrives},
    {kStripeSizeKey, &Aspect::SendSize, &Aspect::HasParameterReceiver},
    {kStripeSizeKey, &Aspect::SendRawSize, &Aspect::HasParameterReceiver},
    {kStripeSizeKey, &Aspect::SendMaximumSize, &Aspect::HasParameterReceiver},
    {kStripeSizeKey, &Aspect::SendMaximumRawSize, &Aspect::HasParameterReceiver},
    {kGeometryKey, &Aspect::SendSize, &Aspect::HasParameterReceiver},
    {kGeometryKey, &Aspect::SendRawSize, &Aspect::HasParameterReceiver},
    {kGeometryKey, &Aspect::SendMaximumSize, &Aspect::HasParameterReceiver},
    {kGeometryKey, &Aspect::SendMaximumRawSize, &Aspect::HasParameterReceiver},
    {kSizeKey, &Aspect::ReportNothingFits, &Aspect::IsUsableSizeZero},
    {kSizeKey, &Aspect::ReportSizeNotExact, &Aspect::DoesUsableSizeDiffer},
    {kSizeKey, &Aspect::ReportBeyondGeometryLimit, &Aspect::IsBeyondGeometryLimit},
    {kSizeKey, &Aspect::SendSize, &Aspect::HasParameterReceiver},
    {kSizeKey, &Aspect::SendRawSize, &Aspect::HasParameterReceiver},
};

// Construction.

CreateLogicalDriveAspect::CreateLogicalDriveAspect(const ContextCapsule& context) : context_(context.Clone()) {
    // An early return before the RAID table is read leaves planning members null; HasPlan then
    // fails and the setters do nothing.
    const Named live(context_.get());
    if (live.controller == nullptr || live.array == nullptr) return;
    // A context that names a logical drive asks for its re-creation; without one a new drive is
    // planned. The choice holds for the life of the aspect.
    recreate_ = live.drive != nullptr ? 1 : 0;
    {
        ActiveControllerGuard guard(*live.controller);
        working_ = std::make_unique<QScsiController>(*live.controller);
        workingArray_ = working_->GetArrays().Get(live.array->GetNumber());
        comparison_ = std::make_unique<QScsiController>(*live.controller);
        comparisonArray_ = comparison_->GetArrays().Get(live.array->GetNumber());
    }
    if (workingArray_ == nullptr || comparisonArray_ == nullptr) return;
    if (recreate_) {
        number_ = live.drive->GetNumber();
        ActiveControllerGuard guard(*comparison_);
        // The old drive is taken out of the comparison copy so that the space it occupies counts
        // as available to its successor.
        comparisonArray_->GetLogicalDrives().RemoveAt(number_);
        comparisonArray_->ResyncLogicalDrives();
    } else {
        ActiveControllerGuard guard(*working_);
        const QLogicalDrive drive = workingArray_->NewLogicalDrive();
        number_ = drive.GetNumber();
        // The new drive goes into the working copy but not the comparison copy. Its number is
        // kept, and the lasting pointer is looked up in the container below, because `drive` is a
        // local.
        workingArray_->GetLogicalDrives().Add(drive);
    }
    newDrive_ = workingArray_->GetLogicalDrives().Get(number_);
    if (newDrive_ == nullptr) return;
    raidTable_ = working_->GetRaidTable();
    if (!raidTable_) return;
    // The levels must be listed before the parameters are read, because a new drive takes its
    // level from that list. No receiver is attached yet, so the update rules run without the
    // notify rules.
    BuildLevelList();
    ClearOwnerChoices();
    ReadParameters();
    FireUpdateRules(kAllParameters);
    QError ignored;
    if (CanUseSsp(ignored)) {
        // The access settings belong to the planned drive, so their context is a clone redirected
        // to the working copy. If SSP cannot be used, accessSettings_ stays null, which Apply
        // allows for.
        accessContext_ = context_->Clone();
        if (auto* part = dynamic_cast<ScsiControllerContext*>(accessContext_.get()))
            part->SetController(working_.get());
        if (auto* part = dynamic_cast<ArrayContext*>(accessContext_.get())) part->SetArray(workingArray_);
        if (auto* part = dynamic_cast<LogicalDriveContext*>(accessContext_.get())) part->SetLogicalDrive(newDrive_);
        accessSettings_ = std::make_unique<LogicalDriveHostAccess>(*accessContext_);
    }
}

// Dependents go before what they rely on: levels_ holds pointers to the levels of raidTable_,
// newDrive_ and the array pointers lie inside the two copies, and the access settings were built
// on accessContext_. The receivers are not owned and are merely forgotten.
CreateLogicalDriveAspect::~CreateLogicalDriveAspect() {
    parameterReceiver_ = nullptr;
    errorReceivers_.clear();
    level_.reset();
    accessSettings_.reset();
    accessContext_.reset();
    levels_.clear();
    stripeSizes_.clear();
    owners_.clear();
    raidTable_.reset();
    newDrive_ = nullptr;
    workingArray_ = nullptr;
    comparisonArray_ = nullptr;
    comparison_.reset();
    working_.reset();
    context_.reset();
}

// Offers a level when the array's drives suit it and a drive with its default stripe size would
// get a size above 0. The entries are not owned and may be used only as long as raidTable_ lives.
void CreateLogicalDriveAspect::BuildLevelList() {
    levels_.clear();
    for (auto it = raidTable_->Begin(); !(it == raidTable_->End()); ++it) {
        const public_RAID::Raid& level = it.GetLevel();
        QError scratch;
        if (!level.CheckArrayDrives(*workingArray_, scratch)) continue;
        if (GetMaximumSize(level, raidTable_->GetDefaultStripeSize(level), geometryCode_) == 0) continue;
        // The receivers only read the levels.
        levels_.push_back(const_cast<public_RAID::Raid*>(&level));
    }
}

// A new drive takes the last level on offer; with none on offer, and for a
// re-created drive whose code has no level, the aspect has no level and
// stays unchanged.
void CreateLogicalDriveAspect::ReadParameters() {
    ActiveControllerGuard guard(*working_);
    level_.reset();
    if (recreate_) {
        level_ = CreateRaidLevel(NormalizeRaidCode(newDrive_->GetRecordedRaidCode()));
        stripeSize_ = newDrive_->GetRecordedStripeSize();
        geometryCode_ = newDrive_->GetGeometryCode();
        size_ = newDrive_->GetSize();
        newDrive_->GetArrayAcceleratorEnabled(accelerator_);
        // The stored owner counts only while its flag is 1; Apply writes the pair by the same
        // rule.
        owner_ = newDrive_->GetOwnerFlag() == 1 ? newDrive_->GetOwner() : kNoOwner;
        return;
    }
    geometryCode_ = kDefaultGeometry;
    owner_ = kNoOwner;
    if (IsAcceleratorAvailable()) accelerator_ = 1;
    if (levels_.empty()) {
        stripeSize_ = 0;
        size_ = 0;
        return;
    }
    // level_ becomes a copy of its own, since the list entry is not owned. The stripe size follows
    // from the level and the size from both, so these three lines cannot change places.
    level_ = levels_.back()->Clone();
    stripeSize_ = raidTable_->GetDefaultStripeSize(*level_);
    size_ = GetMaximumSize(*level_, stripeSize_, kDefaultGeometry);
}

// Validity and measures.

bool CreateLogicalDriveAspect::HasPlan() const {
    // This is enough for the setters to work; IsValid asks for more before Apply goes ahead, such
    // as a non-zero stripe size and a non-empty list of levels.
    return working_ && workingArray_ != nullptr && comparisonArray_ != nullptr && newDrive_ != nullptr && raidTable_ &&
           level_;
}

bool CreateLogicalDriveAspect::IsValid() const {
    if (!CSignature::IsValid() || !context_ || !working_ || !working_->IsValid()) return false;
    if (workingArray_ == nullptr || !workingArray_->IsValid() || newDrive_ == nullptr || !newDrive_->IsValid())
        return false;
    if (!raidTable_ || !raidTable_->IsValid() || levels_.empty() || !level_ || stripeSize_ == 0) return false;
    if (geometryCode_ != kDefaultGeometry && geometryCode_ != kMaxBootGeometry) return false;
    if (!HasUsableStripeSizes()) return false;
    if (parameterReceiver_ != nullptr && !parameterReceiver_->IsValid()) return false;
    return std::all_of(errorReceivers_.begin(), errorReceivers_.end(),
                       [](const ErrorReceiver* receiver) { return receiver->IsValid(); });
}

// Measured on the array without the planned drive, so the plan does not reduce its own limit. The
// callers that build lists read 0 as a combination that does not fit.
uint64_t CreateLogicalDriveAspect::GetMaximumSize(const public_RAID::Raid& level, uint16_t stripeSize,
                                                  uint16_t geometryCode) const {
    if (comparisonArray_ == nullptr) return 0;
    return comparisonArray_->GetMaximumLogicalDriveSize(RaidCodeOf(level), stripeSize, geometryCode);
}

uint64_t CreateLogicalDriveAspect::GetMaximumRawSize(const public_RAID::Raid& level, uint16_t stripeSize,
                                                     uint16_t geometryCode) const {
    if (comparisonArray_ == nullptr) return 0;
    return comparisonArray_->GetMaximumLogicalDriveRawSize(RaidCodeOf(level), stripeSize, geometryCode);
}

bool CreateLogicalDriveAspect::IsAcceleratorAvailable() const {
    if (!working_) return false;
    ActiveControllerGuard guard(*working_);
    return CachePresenceAtom(working_->GetCache()).Value() != 0;
}

bool CreateLogicalDriveAspect::CanUseSsp(QError& error) const {
    const Named live(context_.get());
    if (live.controller == nullptr) return false;
    ActiveControllerGuard guard(*live.controller);
    return live.controller->CanUseSsp(error);
}

void CreateLogicalDriveAspect::CollectUsableStripeSizes(std::set<uint16_t>& sizes, const public_RAID::Raid& level,
                                                        uint16_t geometryCode) const {
    sizes.clear();
    for (const uint16_t size : raidTable_->GetStripeSizes(level))
        if (GetMaximumSize(level, size, geometryCode) != 0) sizes.insert(size);
}

bool CreateLogicalDriveAspect::HasUsableStripeSizes() const {
    // The empty list is refused explicitly, because all_of would accept it.
    if (stripeSizes_.empty() || !level_ || !raidTable_) return false;
    return std::all_of(stripeSizes_.begin(), stripeSizes_.end(), [this](uint16_t size) {
        return raidTable_->IsStripeSizeAllowed(*level_, size) && GetMaximumSize(*level_, size, geometryCode_) != 0;
    });
}

// Max boot is neutral when it changes no level's choice of stripe sizes: usable sizes of {64, 128}
// without it and {64} with it give false. With no levels on offer the answer is true.
bool CreateLogicalDriveAspect::IsMaxBootNeutral() const {
    for (const public_RAID::Raid* level : levels_) {
        std::set<uint16_t> plain;
        std::set<uint16_t> maxBoot;
        CollectUsableStripeSizes(plain, *level, kDefaultGeometry);
        CollectUsableStripeSizes(maxBoot, *level, kMaxBootGeometry);
        if (plain != maxBoot) return false;
    }
    return true;
}

// Rules.

void CreateLogicalDriveAspect::RunRules(const Rule* first, const Rule* last, int32_t key) {
    // Keys must match exactly: kAllParameters is a key of its own, not a wildcard. A guard is
    // evaluated just before its action and so sees what earlier rows changed.
    if (!HasPlan()) return;
    for (const Rule* row = first; row != last; ++row) {
        if (row->key != key) continue;
        if (row->guard != nullptr && !(this->*row->guard)()) continue;
        (this->*row->action)();
    }
}

void CreateLogicalDriveAspect::FireUpdateRules(int32_t key) {
    RunRules(std::begin(kUpdateRules), std::end(kUpdateRules), key);
}

void CreateLogicalDriveAspect::FireNotifyRules(int32_t key) {
    RunRules(std::begin(kNotifyRules), std::end(kNotifyRules), key);
}

// Common frame of the update actions: with the working controller active, the value is written,
// the drive refreshed and, unless the caller declines, the array resynced.
template <class Write>
void CreateLogicalDriveAspect::WriteIntoDrive(Write write, bool resyncArray) {
    ActiveControllerGuard guard(*working_);
    write(*newDrive_);
    newDrive_->RefreshAfterChange();
    if (resyncArray) workingArray_->ResyncLogicalDrives();
}

void CreateLogicalDriveAspect::WriteRaidCode() {
    WriteIntoDrive([this](QLogicalDrive& drive) { drive.SetRaidCode(RaidCodeOf(*level_)); });
}

// A stripe size that the level does not allow is replaced by the level's default in the field as
// well as in the drive, so stripeSize_ may end up different from what SetStripeSize was given.
void CreateLogicalDriveAspect::ValidateStripeSize() {
    WriteIntoDrive([this](QLogicalDrive& drive) {
        if (!raidTable_->IsStripeSizeAllowed(*level_, stripeSize_))
            stripeSize_ = raidTable_->GetDefaultStripeSize(*level_);
        drive.SetStripeSize(stripeSize_);
    });
}

// Unlike ValidateStripeSize, this drops even a chosen size that the new level would allow.
void CreateLogicalDriveAspect::DefaultStripeSize() {
    WriteIntoDrive([this](QLogicalDrive& drive) {
        stripeSize_ = raidTable_->GetDefaultStripeSize(*level_);
        drive.SetStripeSize(stripeSize_);
    });
}

void CreateLogicalDriveAspect::RefreshStripeSizes() {
    WriteIntoDrive([this](QLogicalDrive&) { CollectUsableStripeSizes(stripeSizes_, *level_, geometryCode_); });
}

// This can only lower the size: with a maximum of 1000, a size of 1500 becomes 1000 and one of 600
// stays. The notify rules that follow see the lowered value.
void CreateLogicalDriveAspect::ClampSize() {
    WriteIntoDrive([this](QLogicalDrive& drive) {
        const uint64_t maximum = GetMaximumSize(*level_, stripeSize_, geometryCode_);
        if (maximum < size_) size_ = maximum;
        drive.SetRequestedSize(Low32(size_));
    });
}

// Moves the size up or down to the maximum, so a size chosen earlier is lost when the level or
// geometry changes.
void CreateLogicalDriveAspect::MaximiseSize() {
    WriteIntoDrive([this](QLogicalDrive& drive) {
        size_ = GetMaximumSize(*level_, stripeSize_, geometryCode_);
        drive.SetRequestedSize(Low32(size_));
    });
}

void CreateLogicalDriveAspect::WriteGeometryCode() {
    WriteIntoDrive([this](QLogicalDrive& drive) { drive.SetGeometryCode(geometryCode_); });
}

void CreateLogicalDriveAspect::WriteAccelerator() {
    WriteIntoDrive([this](QLogicalDrive& drive) { drive.SetArrayAcceleratorEnabled(accelerator_); }, false);
}

// The receiver is given the aspect's own level, which the next change of level replaces, so it
// must not keep the pointer.
void CreateLogicalDriveAspect::SendRaidLevel() { parameterReceiver_->ReceiveRaidLevel(level_.get()); }

void CreateLogicalDriveAspect::SendStripeSizes() {
    parameterReceiver_->ReceiveStripeSizes(stripeSizes_.cbegin(), stripeSizes_.cend());
}

void CreateLogicalDriveAspect::SendStripeSize() { parameterReceiver_->ReceiveStripeSize(stripeSize_); }

void CreateLogicalDriveAspect::SendGeometryCode() { parameterReceiver_->ReceiveGeometry(geometryCode_); }

// Sends the size that the drive reports after its refresh, which may differ from the requested
// size_.
void CreateLogicalDriveAspect::SendSize() { parameterReceiver_->ReceiveSize(newDrive_->GetSize()); }

void CreateLogicalDriveAspect::SendRawSize() {
    uint64_t raw = 0;
    newDrive_->GetRawSize(raw);
    parameterReceiver_->ReceiveSize64(raw);
}

void CreateLogicalDriveAspect::SendMaximumSize() {
    parameterReceiver_->ReceiveMaximumSize(Low32(GetMaximumSize(*level_, stripeSize_, geometryCode_)));
}

void CreateLogicalDriveAspect::SendMaximumRawSize() {
    parameterReceiver_->ReceiveMaximumSize64(GetMaximumRawSize(*level_, stripeSize_, geometryCode_));
}

void CreateLogicalDriveAspect::SendAccelerator() { parameterReceiver_->ReceiveAccelerator(accelerator_); }

void CreateLogicalDriveAspect::SendOwner() {
    // The guard of this row tests the owner choices, not the receiver, so the receiver is tested
    // here.
    if (parameterReceiver_ != nullptr && owner_ != kNoOwner) parameterReceiver_->ReceiveSourceVolume(owner_);
}

// A fault goes to the receiver attached last, not to all of them; with none attached it is
// dropped.
void CreateLogicalDriveAspect::Report(const QError& fault) const {
    if (!errorReceivers_.empty()) errorReceivers_.back()->ReceiveFault(fault);
}

void CreateLogicalDriveAspect::ReportTooManyDrives() {
    QError fault;
    // The guard made the same test with a throwaway error; it is repeated to fill the fault that
    // is reported.
    if (level_->ExceedsMaximumDrives(workingArray_->GetDataDriveCount(), fault)) Report(fault);
}

void CreateLogicalDriveAspect::ReportNothingFits() { Report(QError(QFault::NothingUsable)); }

void CreateLogicalDriveAspect::ReportSizeNotExact() { Report(QError(QFault::SizeNotExact)); }

void CreateLogicalDriveAspect::ReportBeyondGeometryLimit() { Report(QError(QFault::SizeAboveLimit)); }

bool CreateLogicalDriveAspect::HasTooManyDrives() const {
    if (errorReceivers_.empty()) return false;
    QError scratch;
    return level_->ExceedsMaximumDrives(workingArray_->GetDataDriveCount(), scratch);
}

bool CreateLogicalDriveAspect::IsUsableSizeZero() const { return newDrive_->GetSize() == 0; }

// A usable size of 0 is left to IsUsableSizeZero, so the two faults do not come together. For a
// size_ of 1000, a drive of 960 is reported as not exact and one of 1000 is not.
bool CreateLogicalDriveAspect::DoesUsableSizeDiffer() const {
    const uint32_t usable = newDrive_->GetSize();
    return usable != 0 && (usable != size_ || size_ > 0xFFFFFFFFu);
}

// A size equal to the threshold is not reported. ClampSize has already run, so the clamped size is
// judged and not the one asked for.
bool CreateLogicalDriveAspect::IsBeyondGeometryLimit() const { return size_ > kLargeVolumeThreshold; }

// Setters.

void CreateLogicalDriveAspect::SetRaid(const public_RAID::Raid& level) {
    // The setters share this pattern: the update rules run only for a new value, the notify rules
    // in either case, so repeating a value still sends the current state. Levels are compared by
    // code, and the caller's object is cloned.
    if (!HasPlan()) return;
    if (level_->GetCode() != level.GetCode()) {
        level_ = level.Clone();
        FireUpdateRules(kRaidLevelKey);
    }
    FireNotifyRules(kRaidLevelKey);
}

void CreateLogicalDriveAspect::SetStripeSize(uint16_t sectors) {
    if (!HasPlan()) return;
    if (stripeSize_ != sectors) {
        stripeSize_ = sectors;
        FireUpdateRules(kStripeSizeKey);
    }
    FireNotifyRules(kStripeSizeKey);
}

// Any code is accepted here, but one that is neither kDefaultGeometry nor kMaxBootGeometry makes
// IsValid fail, and Apply then does nothing.
void CreateLogicalDriveAspect::SetGeometry(uint16_t code) {
    if (!HasPlan()) return;
    if (geometryCode_ != code) {
        geometryCode_ = code;
        FireUpdateRules(kGeometryKey);
    }
    FireNotifyRules(kGeometryKey);
}

void CreateLogicalDriveAspect::EnableMaxBoot() { SetGeometry(kMaxBootGeometry); }

void CreateLogicalDriveAspect::DisableMaxBoot() { SetGeometry(kDefaultGeometry); }

void CreateLogicalDriveAspect::SetSize(uint64_t sectors) {
    if (!HasPlan()) return;
    if (size_ != sectors) {
        size_ = sectors;
        FireUpdateRules(kSizeKey);
    }
    FireNotifyRules(kSizeKey);
}

void CreateLogicalDriveAspect::SetArrayAccelerator(uint8_t enabled) {
    if (!HasPlan()) return;
    if (accelerator_ != enabled) {
        accelerator_ = enabled;
        FireUpdateRules(kAcceleratorKey);
    }
    FireNotifyRules(kAcceleratorKey);
}

// The choice stays in owner_ until Apply; a receiver learns of it through the kAllParameters rows.
void CreateLogicalDriveAspect::SetOwner(uint8_t owner) {
    if (!HasPlan()) return;
    if (owner_ != owner) {
        owner_ = owner;
        FireUpdateRules(kOwnerKey);
    }
    FireNotifyRules(kOwnerKey);
}

void CreateLogicalDriveAspect::ClearOwner() { SetOwner(kNoOwner); }

void CreateLogicalDriveAspect::Reinitialise() {
    // HasPlan would be too strict here, because level_ may be null and ReadParameters sets it
    // anew. If it is still null afterwards, both rule runs do nothing. The list of levels is not
    // rebuilt.
    if (!working_ || newDrive_ == nullptr || !raidTable_) return;
    ReadParameters();
    FireUpdateRules(kAllParameters);
    FireNotifyRules(kAllParameters);
}

// Receivers.

void CreateLogicalDriveAspect::AttachParameterReceiver(LogicalDriveParameterReceiver* receiver) {
    // There is one parameter receiver at a time: a new one replaces the old and is sent the whole
    // plan at once. It is not owned, so it must be detached before it is destroyed.
    parameterReceiver_ = receiver;
    FireNotifyRules(kAllParameters);
}

void CreateLogicalDriveAspect::DetachParameterReceiver(LogicalDriveParameterReceiver* receiver) {
    if (parameterReceiver_ == receiver) parameterReceiver_ = nullptr;
}

void CreateLogicalDriveAspect::AttachErrorReceiver(ErrorReceiver* receiver) {
    if (receiver == nullptr) return;
    // Removing the receiver first keeps it in the list once and moves it to the end, where Report
    // looks.
    DetachErrorReceiver(receiver);
    errorReceivers_.push_back(receiver);
}

void CreateLogicalDriveAspect::DetachErrorReceiver(ErrorReceiver* receiver) {
    errorReceivers_.erase(std::remove(errorReceivers_.begin(), errorReceivers_.end(), receiver), errorReceivers_.end());
}

void CreateLogicalDriveAspect::Describe(LogicalDriveCapabilityReceiver& receiver) const {
    if (!working_) return;
    ActiveControllerGuard guard(*working_);
    receiver.ReceiveRaidLevels(levels_.data(), levels_.data() + levels_.size());
    receiver.ReceiveAcceleratorAvailable(IsAcceleratorAvailable());
    // The family's create option is whether the stripe size may be chosen.
    receiver.ReceiveStripeSizeSelectable(working_->GetAllowsCreateOptionFlag());
    receiver.ReceiveMaxBootSelectable(IsMaxBootNeutral());
    QError scratch;
    receiver.ReceiveSspAvailable(CanUseSsp(scratch));
    receiver.ReceiveSourceVolumeSelectable(HasOwnerChoices());
    if (HasOwnerChoices()) receiver.ReceiveSourceVolumes(owners_.cbegin(), owners_.cend());
}

// Apply and the creation check.

void CreateLogicalDriveAspect::Apply() {
    // An invalid plan leaves the live array alone. Otherwise the target is the existing drive
    // named by the context or one newly made in the live array, and the plan's values are written
    // into it one by one; the planned drive itself stays in the working copy.
    if (!IsValid()) return;
    const Named live(context_.get());
    if (live.controller == nullptr || live.array == nullptr) return;
    ActiveControllerGuard guard(*live.controller);
    QArray::LogicalDrives& drives = live.array->GetLogicalDrives();
    QLogicalDrive* target = live.drive;
    if (!recreate_) {
        // A drive that the live array already holds under the planned number, for instance from an
        // earlier Apply, makes way for the new one.
        if (drives.Get(number_) != nullptr) drives.RemoveAt(number_);
        const QLogicalDrive made = live.array->NewLogicalDrive();
        const uint8_t number = made.GetNumber();
        drives.Add(made);
        live.array->ResyncLogicalDrives();
        target = drives.Get(number);
    }
    if (target == nullptr) return;
    live.controller->Activate();
    target->SetRaidCode(RaidCodeOf(*level_));
    target->SetStripeSize(stripeSize_);
    target->SetGeometryCode(geometryCode_);
    target->SetRequestedSize(Low32(size_));
    if (IsAcceleratorAvailable()) {
        // IsAcceleratorAvailable puts its guard on the working copy, so the live controller is
        // activated again before the write.
        live.controller->Activate();
        target->SetArrayAcceleratorEnabled(accelerator_);
    }
    SnapshotVolumeTypeAtom ownerFlag;
    SnapshotSourceVolumeAtom owner;
    // Once bound, the atoms write into the target when a value is assigned to them. Without an
    // owner the flag becomes 0 and the source volume is not written.
    target->BindDataAtom(ownerFlag).BindDataAtom(owner);
    if (owner_ == kNoOwner) {
        ownerFlag = uint8_t{0};
    } else {
        ownerFlag = uint8_t{1};
        owner = owner_;
    }
    target->RefreshAfterChange();
    QError ignored;
    if (live.controller->CanUseSsp(ignored)) {
        // The context must name the target before ApplyTo runs, because the settings were prepared
        // on the planned drive and take their destination from this context.
        if (auto* part = dynamic_cast<LogicalDriveContext*>(context_.get())) part->SetLogicalDrive(target);
        if (accessSettings_ && accessSettings_->IsValid()) accessSettings_->ApplyTo(*context_);
    }
    live.array->ResyncLogicalDrives();
    live.controller->UpdateDriveRoles();
}

// The tests run in the order drive limit, drive fault, free space, and the first failure decides
// the error. A context without a controller or an array is refused as lack of space.
bool CreateLogicalDriveAspect::CanCreate(const ContextCapsule& context, QError& error) {
    const Named live(&context);
    if (live.controller == nullptr || live.array == nullptr) {
        error = QError(kFaultNotEnoughSpace);
        return false;
    }
    ActiveControllerGuard guard(*live.controller);
    if (!live.array->CheckLogicalDriveLimit(error)) return false;
    if (live.array->HasDriveFault()) {
        error = QError(kFaultArrayHasFailedDrive);
        return false;
    }
    if (!live.array->HasFreeSpace()) {
        error = QError(kFaultNotEnoughSpace);
        return false;
    }
    return true;
}

// The owners' getters.

bool QArray::CanCreateNewLogicalDrive(QError& error) const {
    if (!context_) return CreateLogicalDriveAspect::CanCreate(OnePathContext(), error);
    return CreateLogicalDriveAspect::CanCreate(*context_, error);
}

AspectHandle<CreateLogicalDriveAspect> QArray::GetCreateLogicalDriveAspect() {
    std::unique_ptr<ContextCapsule> path = context_ ? context_->Clone() : std::make_unique<OnePathContext>();
    // Clearing the logical drive makes the constructor plan a new drive, even if the array's
    // context names an existing one.
    if (auto* part = dynamic_cast<LogicalDriveContext*>(path.get())) part->SetLogicalDrive(nullptr);
    auto count = std::make_shared<ReferenceCount<CreateLogicalDriveAspect>>(new CreateLogicalDriveAspect(*path), 0);
    cachedAspect_ = count;
    return AspectHandle<CreateLogicalDriveAspect>(count);
}

AspectHandle<CreateLogicalDriveAspect> QLogicalDrive::GetCreateLogicalDriveAspect() {
    // Here a logical drive named by the context is kept, so the aspect plans its re-creation.
    std::unique_ptr<ContextCapsule> path = context_ ? context_->Clone() : std::make_unique<OnePathContext>();
    auto count = std::make_shared<ReferenceCount<CreateLogicalDriveAspect>>(new CreateLogicalDriveAspect(*path), 0);
    cachedAspect_ = count;
    return AspectHandle<CreateLogicalDriveAspect>(count);
}
