/*
 * Expansions and changes of RAID level are tried on copies before they reach the live array. The
 * constructor copies the controller that the context names and finds the same array in the copy by
 * number. ExpandWithDrives and Migrate change that copy, while CanMigrate tries a change on a
 * second, short-lived one. Apply looks up the live objects again and carries the drive set, codes
 * and stripe sizes over. The QArray checks at the end ask the live controller and array whether
 * such a change is possible.
 */
#include "model/node/planning/ArrayRaidAndStripeSizeMigrationAspect.h"

#include "atoms/PhysicalDriveFields.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/checks/ControllerTransformationCapabilityAspect.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/families/RaidLevel.h"
#include "values/QError.h"

namespace {

constexpr uint16_t kSlots = kContainerCapacity<QPhysicalDrive>;

// The live controller and array a context names; null when it lacks them.
struct Named {
    QScsiController* controller = nullptr;
    QArray* array = nullptr;

    explicit Named(const ContextCapsule* context) {
        if (context == nullptr) return;
        if (const auto* part = dynamic_cast<const ScsiControllerContext*>(context); part && part->HasController())
            controller = part->GetController();
        if (const auto* part = dynamic_cast<const ArrayContext*>(context)) array = part->GetArray();
    }
    bool Complete() const { return controller != nullptr && array != nullptr; }
};

// Walks the logical drives in label order and stops at the first that fails
// its rule: the transformation rule for a configured drive, the save rule
// for a new one. The failing rule's error is left in `error`.
bool EveryDrivePassesItsRule(QArray& array, QError& error) {
    // The walk looks for a failing drive and the result is negated, so an array without logical
    // drives passes.
    return !AnyLogicalDrive(array, [&error](const QLogicalDrive& drive) {
        return !(drive.IsConfigured() ? drive.PassesTransformationRule(error) : drive.PassesSaveRule(error));
    });
}

// Gives the target array copies of the target controller's own drives at the
// device indexes of the set's data drives, then of its spares.
void ReplaceDriveSet(QScsiController& controller, QArray& array, const QSparePhysicalDriveContainer& set) {
    ActiveControllerGuard guard(controller);
    const QContainer<QPhysicalDrive>& held = controller.GetPhysicalDrives();
    // The set serves as a list of indexes, and the copies come from the target controller; that is
    // how a set planned on the private controller can be replayed on the live one. An index where
    // the controller holds no drive is skipped.
    QSparePhysicalDriveContainer drives;
    for (uint16_t index = 0; index < kSlots; ++index)
        if (set.Get(index) != nullptr)
            if (const QPhysicalDrive* drive = held.Get(index)) drives.Add(*drive);
    // This assignment puts in data drives only, which is why the spares are added after it.
    array.GetDrives() = drives;
    for (uint16_t index = 0; index < kSlots; ++index)
        if (set.GetSpare(index) != nullptr)
            if (const QPhysicalDrive* drive = held.Get(index)) array.GetDrives().AddSpare(*drive);
    // The copies name the controller; the array's own context names the array.
    if (std::unique_ptr<ContextCapsule> context = array.GetContext()) array.ReceiveContext(*context);
    array.ResyncLogicalDrives();
    controller.UpdateDriveRoles();
}

uint16_t DefaultStripeSize(const QScsiController& controller, uint8_t code) {
    const std::unique_ptr<ControllerRaidTable> table = controller.GetRaidTable();
    return table ? table->GetDefaultStripeSize(code) : 0;
}

// The drives of code `from` become `to` with that stripe size.
void ChangeRaidCodes(QArray& array, uint8_t from, uint8_t to, uint16_t stripeSize) {
    // The drive's code is normalised but `from` is compared as given, so callers must pass a
    // normalised code.
    ForEachLogicalDrive(array, [&](QLogicalDrive& drive) {
        if (NormalizeRaidCode(drive.GetRaidCode()) != from) return;
        drive.SetRaidCode(to).SetStripeSize(stripeSize).RefreshAfterChange();
    });
    array.ResyncLogicalDrives();
}

bool Refuse(QError& error, int code) {
    error = QError(code);
    return false;
}

// Runs the check with the controller the context names active and its
// transformation capability; refuses with code 0 when there is none.
template <class F>
bool WithCapability(const ContextCapsule* context, QError& error, F check) {
    const Named live(context);
    if (live.controller == nullptr) return Refuse(error, 0);
    ActiveControllerGuard guard(*live.controller);
    // The handle has to outlive the call of `check`, because `capability` is a bare pointer taken
    // from it.
    const AspectHandle<ControllerTransformationCapabilityAspect> holder =
        live.controller->GetTransformationCapability();
    auto* capability = holder.Get();
    if (capability == nullptr) return Refuse(error, 0);
    return check(*capability, *live.controller);
}

}  // namespace

ArrayRaidAndStripeSizeMigrationAspect::ArrayRaidAndStripeSizeMigrationAspect(const ContextCapsule& context)
    : context_(context.Clone()) {
    const Named live(context_.Get());
    if (!live.Complete()) return;
    ActiveControllerGuard guard(*live.controller);
    controller_ = std::make_unique<QScsiController>(*live.controller);
    // The array must be looked up in the copy, as live.array belongs to the live controller. If
    // the copy has no such number, array_ stays null and the methods below refuse or do nothing.
    array_ = controller_->GetArrays().Get(live.array->GetNumber());
}

// array_ points into the private controller, so it is cleared before that is freed, and the guard
// lasts until after the reset.
ArrayRaidAndStripeSizeMigrationAspect::~ArrayRaidAndStripeSizeMigrationAspect() {
    array_ = nullptr;
    ActiveControllerGuard guard;
    controller_.reset();
}

void ArrayRaidAndStripeSizeMigrationAspect::ExpandWithDrives(const QSparePhysicalDriveContainer& drives) {
    // A non-null array_ was found in controller_, so this one test covers both dereferences.
    if (array_ == nullptr) return;
    ReplaceDriveSet(*controller_, *array_, drives);
}

// The cheaper tests come first: the level must exist and accept the present number of data drives.
// Then the controller is copied, the change is made in the copy and the logical drives are checked
// there, including those whose code was not `from`.
bool ArrayRaidAndStripeSizeMigrationAspect::CanMigrate(uint8_t from, uint8_t to, QError& error) {
    if (array_ == nullptr) return Refuse(error, 0);
    ActiveControllerGuard guard(*controller_);
    array_->ResyncLogicalDrives();
    const std::unique_ptr<public_RAID::Raid> level = CreateRaidLevel(to);
    if (!level) return Refuse(error, 0);
    if (level->ExceedsMaximumDrives(array_->GetDataDriveCount(), error)) return false;
    QScsiController scratch(*controller_);
    // The guard names controller_, so the scratch copy has to be activated itself. Being declared
    // later, it is destroyed before the guard.
    scratch.Activate();
    QArray* array = scratch.GetArrays().Get(array_->GetNumber());
    if (array == nullptr) return Refuse(error, 0);
    ChangeRaidCodes(*array, from, to, DefaultStripeSize(scratch, to));
    return EveryDrivePassesItsRule(*array, error);
}

// Successive calls build on each other: after a change from one code to another, a second call for
// the first code finds no drive left.
void ArrayRaidAndStripeSizeMigrationAspect::Migrate(uint8_t from, uint8_t to) {
    if (array_ == nullptr) return;
    ActiveControllerGuard guard(*controller_);
    ChangeRaidCodes(*array_, from, to, DefaultStripeSize(*controller_, to));
}

void ArrayRaidAndStripeSizeMigrationAspect::Apply() {
    const Named live(context_.Get());
    if (array_ == nullptr || !live.Complete()) return;
    ActiveControllerGuard guard(*live.controller);
    // The drive set goes first, so the codes and stripe sizes below are written when the array
    // already has its new drives.
    ReplaceDriveSet(*live.controller, *live.array, array_->GetDrives());
    const auto planned = array_->GetLogicalDrives().GetLabels();
    const auto held = live.array->GetLogicalDrives().GetLabels();
    // Drives are paired by position in the two label lists, not by label, and the shorter list
    // ends the loop: with three live and two planned drives, the third live one keeps its code and
    // stripe size.
    for (uint16_t i = 0; i < held.GetCount() && i < planned.GetCount(); ++i) {
        QLogicalDrive* drive = live.array->GetLogicalDrives().Get(held.GetLabel(i));
        const QLogicalDrive* plan = array_->GetLogicalDrives().Get(planned.GetLabel(i));
        if (drive == nullptr || plan == nullptr) continue;
        uint16_t stripe = 0;
        plan->GetStripeSize(stripe);
        drive->SetRaidCode(plan->GetRaidCode()).SetStripeSize(stripe).RefreshAfterChange();
    }
    live.array->ResyncLogicalDrives();
}

bool HasDriveToExpandArray(QScsiController& controller, uint16_t number) {
    ActiveControllerGuard guard(controller);
    const QArray* array = controller.GetArrays().Get(number);
    if (array == nullptr) return false;
    QCache* cache = controller.GetCache();
    auto capacity = [cache](const QPhysicalDrive& drive) {
        return static_cast<uint32_t>(DriveBlockCountAtom(drive.GetBus(), drive.GetTarget(), cache).Value());
    };
    // Starts at the top of the 32-bit range so that the first data drive lowers it. Data drives of
    // 1000 and 800 blocks leave 800; a free drive of 800 then qualifies and one of 799 does not.
    uint32_t smallest = 0xFFFFFFFFu;
    for (uint16_t index = 0; index < kSlots; ++index) {
        const QPhysicalDrive* drive = array->GetDrives().Get(index);
        if (drive == nullptr) continue;
        if (!drive->IsHealthy()) return false;
        if (capacity(*drive) < smallest) smallest = capacity(*drive);
    }
    for (uint16_t index = 0; index < kSlots; ++index) {
        const QPhysicalDrive* drive = controller.GetPhysicalDrives().Get(index);
        if (drive != nullptr && drive->IsHealthy() && !drive->IsArrayMember() && !drive->IsSpare() &&
            capacity(*drive) >= smallest)
            return true;
    }
    return false;
}

// The array's checks, with the controller its context names active.

bool QArray::CanChangeRaidOrStripe(QError& error) {
    return WithCapability(context_.get(), error,
                          [&](ControllerTransformationCapabilityAspect& capability, QScsiController&) {
                              // The chain stops at the first refusal, so `error` names the first
                              // obstacle in this order.
                              return capability.CanMigrateRaid(error) && capability.CanMigrateStripeSize(error) &&
                                     EveryDrivePassesItsRule(*this, error);
                          });
}

bool QArray::CanExpandArray(QError& error) {
    return WithCapability(
        context_.get(), error, [&](ControllerTransformationCapabilityAspect& capability, QScsiController& controller) {
            if (!capability.CanExpand(error) || !EveryDrivePassesItsRule(*this, error)) return false;
            bool configured = false;
            ForEachLogicalDrive(
                *this, [&configured](QLogicalDrive& drive) { configured = configured || drive.IsConfigured(); });
            if (!configured) return Refuse(error, kFaultNoConfiguredLogicalDrive);
            // This test ignores health and size, which separates the two refusals: a sole free
            // drive that is too small passes here, and the call below then leads to
            // kFaultNoSuitableDrive.
            bool free = false;
            for (uint16_t index = 0; index < kSlots && !free; ++index)
                if (const QPhysicalDrive* drive = controller.GetPhysicalDrives().Get(index))
                    free = !drive->IsArrayMember() && !drive->IsSpare();
            if (!free) return Refuse(error, kFaultNoFreeDrive);
            if (!HasDriveToExpandArray(controller, number_)) return Refuse(error, kFaultNoSuitableDrive);
            return true;
        });
}

// Each call builds a new aspect from the array's context, which must exist; a plan left in an
// earlier aspect does not carry over.
AspectHandle<ArrayRaidAndStripeSizeMigrationAspect> QArray::GetRaidAndStripeSizeMigrationAspect() {
    auto count = std::make_shared<ReferenceCount<ArrayRaidAndStripeSizeMigrationAspect>>(
        new ArrayRaidAndStripeSizeMigrationAspect(*context_), 0);
    cachedAspect_ = count;
    return AspectHandle<ArrayRaidAndStripeSizeMigrationAspect>(count);
}
