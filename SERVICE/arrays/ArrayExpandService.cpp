/*
 * Lets drives join an array and leave it again, offers RAID migrations for the enlarged array and
 * carries out the chosen one. Requests come in through the two method tables; one about drives or
 * levels ends at once without an array, and otherwise activates the controller under a guard
 * before it looks at the model. The private index lists serve twice, as the choices shown and as
 * the filter a change must pass. Migration choices are tried out on a copy of the controller,
 * while accepted changes go to the service's own array and prepare its controller for commit.
 */
#include "arrays/ArrayExpandService.h"

#include <algorithm>

#include "base/ErrorConverter.h"
#include "base/JErrorReceiver.h"
#include "common/ChoiceIds.h"
#include "common/ServiceChecks.h"
#include "common/ServiceMaps.h"
#include "glue/Focus.h"
#include "model/node/planning/ArrayRaidAndStripeSizeMigrationAspect.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/checks/FaultLists.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"
#include "values/QError.h"
#include "values/QErrorList.h"

namespace Service {
namespace {

using Svc = ArrayExpandService;
using G = GetMembers<Svc>;
using S = SetMembers<Svc>;

constexpr int kEndCommand = 35;  // "END_ADD_PDRIVE"
constexpr int kFaultRaid1DriveCount = 1052;
// The faults that block an expansion; 1052 too when no migration is offered.
constexpr unsigned short kBlockingFaults[] = {1100, 1050, 1051, 1065, 1066, 1075, kFaultRaid1DriveCount};
// The number of codes taken from the front of the list: 6 covers the entries up to 1075 and leaves
// out 1052, the seventh. A new code that blocks in both cases must stand before 1052 and raise
// this number.
constexpr unsigned short kBlockingCountWithMigration = 6;

constexpr uint8_t kRaid1Code = 2;
constexpr uint8_t kRaid5Code = 3;
constexpr uint8_t kDualParityCode = 5;
// Bounds the scans by device index over the controller's and the array's drives; a slot may be
// empty, so each lookup is tested for null.
constexpr uint16_t kSlots = kContainerCapacity<QPhysicalDrive>;

constexpr ServiceMethodRow<G::IntList> kIntLists[] = {{15, &Svc::GetMigrationChoices}};
constexpr ServiceMethodRow<G::Int> kInts[] = {
    {118, &Svc::IsEvenDriveCountRequired},
    {125, &Svc::IsOddDriveCount},
    {16, &Svc::GetMigrationOption},
};
constexpr ServiceMethodRow<G::StringList> kStringLists[] = {
    {186, &Svc::GetAddChoices},
    {189, &Svc::GetDropChoices},
};
// "FOCUS".
constexpr ServiceMethodRow<G::String> kStrings[] = {{79, &Svc::GetFocus}};
// The position of an argument decides the signature its rows are called with, so the fillers keep
// the string lists and strings in the seventh and eighth places.
const GetServiceMethodTables<Svc> kGetTables{kIntLists,     kInts,         NoValueRows{}, NoValueRows{},
                                             NoValueRows{}, NoValueRows{}, kStringLists,  kStrings};

constexpr ServiceMethodRow<S::Plain> kPlain[] = {{kEndCommand, &Svc::EndAddDrives}};
constexpr ServiceMethodRow<S::Choice> kChoices[] = {{11, &Svc::SetMigrationOption}};
// "ADD_PDRIVE", "DROP_PDRIVE".
constexpr ServiceMethodRow<S::Text> kTexts[] = {{8, &Svc::AddDrive}, {32, &Svc::DropDrive}};
const SetServiceMethodTables<Svc> kSetTables{kPlain,          kChoices,        NoCommandRows{}, NoCommandRows{},
                                             NoCommandRows{}, NoCommandRows{}, NoCommandRows{}, kTexts};

// Takes the drive at the index out of the array's data drives; the array may
// be the service's or one of a copy of its controller.
void RemoveDataDrive(QArray& array, QScsiController& controller, uint16_t index) {
    const QPhysicalDrive* held = array.GetDrives().Get(index);
    if (held == nullptr) return;
    // Remove gets a copy as its key, so the argument does not refer to the element being taken out
    // of the container.
    const QPhysicalDrive named(*held);
    array.GetDrives().Remove(named);
    array.ResyncLogicalDrives();
    controller.PrepareCommit();
}

// Gives the array the controller's drive at the index as a data drive.
void AddDataDrive(QArray& array, QScsiController& controller, uint16_t index) {
    const QPhysicalDrive* drive = controller.GetPhysicalDrives().Get(index);
    if (drive == nullptr) return;
    // The drive comes from the controller's own list, which RemoveDataDrive leaves alone, so a
    // drive taken out of the array can be put back by its index.
    array.GetDrives().Add(*drive);
    array.ResyncLogicalDrives();
    controller.PrepareCommit();
}

bool Holds(const std::vector<uint16_t>& indexes, int index) {
    // The sign is tested first because the -1 of IndexOf would become 65535 in the cast.
    return index >= 0 && std::find(indexes.begin(), indexes.end(), uint16_t(index)) != indexes.end();
}

}  // namespace

ArrayExpandService::ArrayExpandService(std::unique_ptr<ContextCapsule> path) : path_(std::move(path)) {
    // ArrayPath drops its array when there is no controller, so a set array_ means that
    // controller_ is set too. The other methods rely on this and test array_ alone.
    if (path_.array != nullptr) {
        controller_ = path_.controller;
        array_ = path_.array;
    }
}

ArrayExpandService::~ArrayExpandService() {
    array_ = nullptr;
    controller_ = nullptr;
}

bool ArrayExpandService::IsValid() const { return path_.IsValid() && array_ != nullptr; }

int ArrayExpandService::IndexOf(const std::string& key) const {
    const QPhysicalDrive* drive = path_.DriveOfKey(key);
    return drive != nullptr ? drive->GetDeviceIndex() : -1;
}

std::vector<uint16_t> ArrayExpandService::AddableDrives() {
    std::vector<uint16_t> indexes;
    // Read from the array as it stands on each call, after any earlier adds and drops, so the
    // limit is not cached.
    const uint32_t smallest = SmallestDataDriveSize(*array_);
    const QContainer<QPhysicalDrive>& drives = controller_->GetPhysicalDrives();
    for (uint16_t index = 0; index < kSlots; ++index) {
        const QPhysicalDrive* drive = drives.Get(index);
        if (drive != nullptr && !IsFailedPhysicalDrive(*drive) && IsUnassignedPhysicalDrive(*drive) &&
            IsAtLeastSmallestDataDrive(smallest, *drive))
            indexes.push_back(index);
    }
    return indexes;
}

std::vector<uint16_t> ArrayExpandService::DroppableDrives() {
    std::vector<uint16_t> indexes;
    // One snapshot serves the whole scan, which is sound because the loop does not change the
    // array.
    const ControllerSnapshotPredicate snapshot(*controller_, array_->GetNumber());
    for (uint16_t index = 0; index < kSlots; ++index)
        if (const QPhysicalDrive* drive = array_->GetDrives().Get(index); drive && !CanDropDriveCheck(snapshot, *drive))
            indexes.push_back(index);
    return indexes;
}

// Finds the levels by trial: the droppable drives leave the copied array, the rest must be
// expandable, and the aspect is then given the real array's full drive set. With drives 0 to 3 in
// the array and 2 and 3 droppable, the copy is cut to 0 and 1 and expanded to all four. The
// service's controller must be active on entry.
std::vector<std::int32_t> ArrayExpandService::MigrationChoices() {
    std::vector<std::int32_t> choices;
    // Taken while the service's controller is still the active one; the copy replaces it below.
    const std::vector<uint16_t> added = DroppableDrives();
    // Made before the copy, so that it gives the active controller back after
    // the copy, active until then, is gone.
    ActiveControllerGuard guard;
    QScsiController copy(*controller_);
    copy.Activate();
    QArray* before = copy.GetArrays().Get(array_->GetNumber());
    if (before == nullptr) return choices;
    for (const uint16_t index : added) RemoveDataDrive(*before, copy, index);
    // Receives the reasons for a refusal, which are dropped; only the yes or no counts here.
    QError scratch;
    if (!before->CanExpandArray(scratch)) return choices;
    AspectHandle<ArrayRaidAndStripeSizeMigrationAspect> aspect = before->GetRaidAndStripeSizeMigrationAspect();
    if (aspect.Get() == nullptr) return choices;
    aspect->ExpandWithDrives(array_->GetDrives());
    const std::unique_ptr<ControllerRaidTable> table = copy.CreateRaidTable();
    // Dual parity needs both the level in the controller's table and the aspect's consent, RAID 5
    // only the latter. The order of the two steps matters, as GetMigrationOption takes the first
    // entry.
    if (table && table->HasLevel(kDualParityCode) && aspect->CanMigrate(kRaid1Code, kDualParityCode, scratch))
        choices.push_back(RaidCodeToChoice(kDualParityCode));
    if (aspect->CanMigrate(kRaid1Code, kRaid5Code, scratch)) choices.push_back(RaidCodeToChoice(kRaid5Code));
    return choices;
}

// Addable drives are not in the array yet, so their keys must come from the controller; droppable
// ones are looked up in the array under the same device index.
std::vector<std::string> ArrayExpandService::KeysOf(const std::vector<uint16_t>& indexes, bool ofArray) {
    std::vector<std::string> keys;
    for (const uint16_t index : indexes) {
        const QPhysicalDrive* drive =
            ofArray ? array_->GetDrives().Get(index) : controller_->GetPhysicalDrives().Get(index);
        if (drive != nullptr) keys.push_back(Glue::GetFocusKey(*drive));
    }
    return keys;
}

std::vector<std::int32_t> ArrayExpandService::GetMigrationChoices() {
    if (array_ == nullptr) return {};
    ActiveControllerGuard guard;
    // The guard is made before this activation so that it can restore the controller that was
    // active before the call. The guard inside MigrationChoices in turn restores this one.
    ApplyManipulator(*controller_, ActivateController);
    return MigrationChoices();
}

// One RAID 1 logical drive is enough for a yes. Codes are normalized before the comparison, so a
// variant that normalizes to 2 counts as well. Without an array the answer is 0, which is neither
// yes nor no.
std::int32_t ArrayExpandService::IsEvenDriveCountRequired() {
    if (array_ == nullptr) return 0;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    const QArray::LogicalDrives& drives = array_->GetLogicalDrives();
    for (uint16_t number = 0; number < drives.GetCapacity(); ++number)
        if (const QLogicalDrive* drive = drives.Get(number);
            drive && NormalizeRaidCode(drive->GetRaidCode()) == kRaid1Code)
            return Choice::kYes;
    return Choice::kNo;
}

std::int32_t ArrayExpandService::IsOddDriveCount() {
    if (array_ == nullptr) return 0;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    // No drives are counted here: the presence of fault 1052 is the answer.
    return BoolToYesNo(BuildArrayFaultList(*array_).Contains(kFaultRaid1DriveCount));
}

std::int32_t ArrayExpandService::GetMigrationOption() {
    const std::vector<std::int32_t> choices = GetMigrationChoices();
    // When both levels are offered this is dual parity. The list is also empty without an array,
    // so 0 covers that case too.
    return choices.empty() ? 0 : choices.front();
}

std::vector<std::string> ArrayExpandService::GetAddChoices() {
    if (array_ == nullptr) return {};
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    return KeysOf(AddableDrives(), false);
}

std::vector<std::string> ArrayExpandService::GetDropChoices() {
    if (array_ == nullptr) return {};
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    return KeysOf(DroppableDrives(), true);
}

std::string ArrayExpandService::GetFocus() { return array_ != nullptr ? path_.GetFocusKey() : ""; }

void ArrayExpandService::EndAddDrives(JErrorReceiver& receiver) {
    if (array_ == nullptr) return;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    // An array whose only fault is 1052 passes when a migration is offered, with six codes
    // selected, and is reported when none is, with all seven.
    const unsigned short count = MigrationChoices().empty() ? static_cast<unsigned short>(std::size(kBlockingFaults))
                                                            : kBlockingCountWithMigration;
    const QErrorList faults = BuildArrayFaultList(*array_);
    QErrorListIterator blocking = faults.GetIterator();
    blocking.SelectCodes(kBlockingFaults, count);
    if (!blocking.HasCurrent()) return;
    receiver.AnnounceCommand(kEndCommand);
    const TypeConversion::ErrorConverter converter(*controller_, *blocking.Current());
    // The converter's list is never empty, so its first entry can be read without a test. A fault
    // that concerns several drives is reported for the first one only.
    receiver.ReceiveError(*converter.Begin());
}

void ArrayExpandService::SetMigrationOption(const Option::EnChoice& choice, JErrorReceiver&) {
    if (array_ == nullptr) return;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    const std::vector<std::int32_t> offered = MigrationChoices();
    // The offer is worked out afresh and checked before the array is touched, so a refused choice
    // leaves it unchanged.
    if (std::find(offered.begin(), offered.end(), choice.id) == offered.end()) return;
    // The aspect starts from the drive set before the expansion.
    const std::vector<uint16_t> added = DroppableDrives();
    for (const uint16_t index : added) RemoveDataDrive(*array_, *controller_, index);
    AspectHandle<ArrayRaidAndStripeSizeMigrationAspect> aspect = array_->GetRaidAndStripeSizeMigrationAspect();
    // The drives go back before the null test below, so a missing aspect still leaves the array
    // with its added drives.
    for (const uint16_t index : added) AddDataDrive(*array_, *controller_, index);
    if (aspect.Get() == nullptr) return;
    aspect->ExpandWithDrives(array_->GetDrives());
    // The source level is RAID 1, the same one the offered choices were tested with.
    aspect->Migrate(kRaid1Code, static_cast<uint8_t>(ChoiceToRaidCode(choice.id)));
    aspect->Apply();
    path_.Update(array_);
}

void ArrayExpandService::AddDrive(const std::string& key, JErrorReceiver&) {
    if (array_ == nullptr) return;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    const int index = IndexOf(key);
    // An unknown key gives -1, which Holds rejects, so the cast sees only an index from the list.
    if (Holds(AddableDrives(), index)) AddDataDrive(*array_, *controller_, static_cast<uint16_t>(index));
}

void ArrayExpandService::DropDrive(const std::string& key, JErrorReceiver&) {
    if (array_ == nullptr) return;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    const int index = IndexOf(key);
    // The key is resolved through the controller's drives, and the resulting device index then
    // selects the drive in the array.
    if (Holds(DroppableDrives(), index)) RemoveDataDrive(*array_, *controller_, static_cast<uint16_t>(index));
}

const GetServiceMethodTables<Svc>& Svc::GetMethodTables() const { return kGetTables; }
const SetServiceMethodTables<Svc>& Svc::SetMethodTables() const { return kSetTables; }

}  // namespace Service
