/*
 * Answers which physical drives can join or leave the array in focus, and carries out those
 * changes on the controller's model. Two tables tie request numbers to the methods. The drive
 * lists run through DrivesWhere and the commands that take a drive key through ChangeWithDrive,
 * with the same tests on both sides, so a command accepts a drive only if its list would offer it
 * at that moment. They share path_, which holds the controller and array; each command that
 * changes the model updates it afterwards. Lists and commands activate the controller before they
 * touch its drives or arrays.
 */
#include "arrays/ArrayCreateService.h"

#include "base/ErrorConverter.h"
#include "base/FocusKeys.h"
#include "base/JErrorReceiver.h"
#include "common/ServiceChecks.h"
#include "common/ServiceMaps.h"
#include "glue/Focus.h"
#include "glue/JError.h"
#include "model/node/arrays/QArray.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "values/QError.h"

namespace Service {
namespace {

using G = GetMembers<ArrayCreateService>;
using S = SetMembers<ArrayCreateService>;

// These two numbers are named because each is used twice: in the command table and when a refusal
// announces the command. The two uses must agree.
constexpr int kClearArrayCommand = 19;
constexpr int kDropDriveCommand = 32;

// "IS_SPARE_POSSIBLE".
constexpr ServiceMethodRow<G::Int> kInts[] = {{135, &ArrayCreateService::IsSparePossible}};
// "PDRIVE_ADD_CHOICES", "PDRIVE_DROP_CHOICES", "SPARE_ADD_CHOICES", "SPARE_DROP_CHOICES".
constexpr ServiceMethodRow<G::StringList> kLists[] = {{186, &ArrayCreateService::GetDriveAddChoices},
                                                      {189, &ArrayCreateService::GetDriveDropChoices},
                                                      {216, &ArrayCreateService::GetSpareAddChoices},
                                                      {220, &ArrayCreateService::GetSpareDropChoices}};
// "FOCUS".
constexpr ServiceMethodRow<G::String> kStrings[] = {{79, &ArrayCreateService::GetFocus}};
// The position in the list decides which kind of method a table holds, so the empty tables must
// stay as place holders. The set tables below work the same way.
const GetServiceMethodTables<ArrayCreateService> kGetTables{NoValueRows{}, kInts,         NoValueRows{}, NoValueRows{},
                                                            NoValueRows{}, NoValueRows{}, kLists,        kStrings};

// "CREATE_ARRAY", "CLEAR_ARRAY", "DROP_ALL_SPARES".
constexpr ServiceMethodRow<S::Plain> kPlain[] = {{24, &ArrayCreateService::CreateArray},
                                                 {kClearArrayCommand, &ArrayCreateService::ClearArray},
                                                 {31, &ArrayCreateService::DropAllSpares}};
// "ADD_PDRIVE", "DROP_PDRIVE", "DROP_SPARE", "ADD_SPARE".
constexpr ServiceMethodRow<S::Text> kTexts[] = {{8, &ArrayCreateService::AddDrive},
                                                {kDropDriveCommand, &ArrayCreateService::DropDrive},
                                                {33, &ArrayCreateService::DropSpare},
                                                {10, &ArrayCreateService::AddSpare}};
const SetServiceMethodTables<ArrayCreateService> kSetTables{kPlain,          NoCommandRows{}, NoCommandRows{},
                                                            NoCommandRows{}, NoCommandRows{}, NoCommandRows{},
                                                            NoCommandRows{}, kTexts};

// Looks only at the slot with the drive's device index, so the drive must belong to the same
// controller as the array. Spares are read through GetSpare instead.
bool IsDataDriveOf(const QArray& array, const QPhysicalDrive& drive) {
    return array.GetDrives().Get(drive.GetDeviceIndex()) != nullptr;
}

// Drops every spare smaller than the smallest data drive.
void DropSparesBelowSmallest(QArray& array) {
    // Taken once before the loop: only spares are removed below, so the smallest data drive stays
    // the same.
    const uint32_t smallest = SmallestDataDriveSize(array);
    QSparePhysicalDriveContainer& drives = array.GetDrives();
    for (uint16_t index = 0; index < drives.GetCapacity(); ++index) {
        const QPhysicalDrive* spare = drives.GetSpare(index);
        if (spare == nullptr || IsAtLeastSmallestDataDrive(smallest, *spare)) continue;
        // A copy, so that the argument of RemoveSpare does not refer to the entry being removed.
        // The other removal loops in this code do the same.
        const QPhysicalDrive named(*spare);
        drives.RemoveSpare(named);
    }
}

// Does not activate the controller or update the path; both callers do that around it.
void DropSpares(QArray& array) {
    QSparePhysicalDriveContainer& drives = array.GetDrives();
    for (uint16_t index = 0; index < drives.GetCapacity(); ++index) {
        if (const QPhysicalDrive* spare = drives.GetSpare(index)) {
            const QPhysicalDrive named(*spare);
            drives.RemoveSpare(named);
        }
    }
}

// Dropping data drives from an array whose logical drives the controller
// holds would delete them at save without the deletion services' warnings.
bool RefusedForLogicalDrives(const QArray& array, int command, JErrorReceiver& receiver) {
    // An array that is not configured passes without any message, so a new array can be cleared
    // and changed freely.
    if (!IsConfiguredCheck(array)) return false;
    JError refusal(RequestErrorCode::kCommandNotInTable);
    refusal.SetArrayFocus(Glue::GetFocusKey(array));
    // The command is announced before its error, as CreateArray does too.
    receiver.AnnounceCommand(command);
    receiver.ReceiveError(refusal);
    return true;
}

}  // namespace

ArrayCreateService::ArrayCreateService(std::unique_ptr<ContextCapsule> path) : path_(std::move(path)) {}

// The guard and the activation come before the walk because the test runs on each drive during it.
// Without a valid path the list is empty.
template <class Test>
std::vector<std::string> ArrayCreateService::DrivesWhere(Test test) const {
    if (!IsValid()) return {};
    ActiveControllerGuard guard;
    ActivateController(*path_.controller);
    QContainer<QPhysicalDrive>& drives = path_.controller->GetPhysicalDrives();
    FocusKeyList keys;
    WalkFocusKeys(QContainerIterator<QPhysicalDrive>::Begin(drives), QContainerIterator<QPhysicalDrive>::End(drives),
                  MakeFocusKeyCollector(keys, [&](const QPhysicalDrive* drive) { return test(*drive); }));
    return keys;
}

// Needs no array, so the add list can be filled before CREATE_ARRAY; AddDrive itself still changes
// nothing until there is one.
bool ArrayCreateService::IsDriveAddChoice(const QPhysicalDrive& drive) const {
    return !IsFailedPhysicalDrive(drive) && IsUnassignedPhysicalDrive(drive);
}

// The first checks concern the array alone: if it has too few data drives or a failed one, no
// drive at all is offered. After that, a drive that is already its spare is left out, as it
// belongs to the drop list.
bool ArrayCreateService::IsSpareAddChoice(const QPhysicalDrive& drive) const {
    const QArray* array = path_.array;
    if (array == nullptr || !HasSeveralDataDrives(*array) || HasFailedDataDriveCheck(*array)) return false;
    return !IsSpareOfArray(*array, drive) && IsSpareCandidate(*array, drive);
}

// Yes if there is a spare to add or one to drop. An array with one spare and no further candidates
// still answers yes, so that the spare can be dropped.
std::int32_t ArrayCreateService::IsSparePossible() {
    return BoolToYesNo(!(GetSpareAddChoices().empty() && GetSpareDropChoices().empty()));
}

std::vector<std::string> ArrayCreateService::GetDriveAddChoices() {
    return DrivesWhere([this](const QPhysicalDrive& drive) { return IsDriveAddChoice(drive); });
}

std::vector<std::string> ArrayCreateService::GetDriveDropChoices() {
    // Tested before the walk because the lambda dereferences path_.array for each drive; the spare
    // drop list needs this too.
    if (path_.array == nullptr) return {};
    return DrivesWhere([this](const QPhysicalDrive& drive) { return IsDataDriveOf(*path_.array, drive); });
}

std::vector<std::string> ArrayCreateService::GetSpareAddChoices() {
    if (path_.array == nullptr) return {};
    return DrivesWhere([this](const QPhysicalDrive& drive) { return IsSpareAddChoice(drive); });
}

std::vector<std::string> ArrayCreateService::GetSpareDropChoices() {
    if (path_.array == nullptr) return {};
    return DrivesWhere([this](const QPhysicalDrive& drive) { return IsSpareOfArray(*path_.array, drive); });
}

std::string ArrayCreateService::GetFocus() { return IsValid() ? path_.GetFocusKey() : ""; }

// Adds an empty array and puts it in focus, so that the add commands that follow apply to it. A
// refusal leaves both the model and the path as they were.
void ArrayCreateService::CreateArray(JErrorReceiver& receiver) {
    if (!IsValid()) return;
    QScsiController& controller = *path_.controller;
    ActiveControllerGuard guard;
    ActivateController(controller);
    QError refusal;
    if (!controller.CanCreateArray(refusal)) {
        receiver.AnnounceCommand(24);
        const TypeConversion::ErrorConverter converter(controller, refusal);
        // Only the first of the converted errors is passed on.
        receiver.ReceiveError(*converter.Begin());
        return;
    }
    // The number outlives the block, while the array made in it is only a local value that is
    // handed to Add. The path must point at the controller's own entry, which is therefore looked
    // up by number at the end.
    uint16_t number = 0;
    {
        const QArray array = controller.NewArray();
        number = array.GetNumber();
        controller.GetArrays().Add(array);
    }
    controller.DistributeContextToArrays();
    path_.Update(nullptr);
    path_.array = controller.GetArrays().Get(number);
}

// Empties the array but leaves it in the controller and in focus, unlike DeleteArray of the
// deletion service, which removes it. Data drives go first, then all spares, so no comparison of
// sizes is needed.
void ArrayCreateService::ClearArray(JErrorReceiver& receiver) {
    if (!IsValid() || path_.array == nullptr) return;
    ActiveControllerGuard guard;
    ActivateController(*path_.controller);
    if (RefusedForLogicalDrives(*path_.array, kClearArrayCommand, receiver)) return;
    QSparePhysicalDriveContainer& drives = path_.array->GetDrives();
    for (uint16_t index = 0; index < drives.GetCapacity(); ++index) {
        if (const QPhysicalDrive* drive = drives.Get(index)) {
            const QPhysicalDrive named(*drive);
            drives.Remove(named);
        }
    }
    DropSpares(*path_.array);
    path_.Update(path_.array);
}

// Has no refusal for logical drives, since no data drive is touched.
void ArrayCreateService::DropAllSpares(JErrorReceiver&) {
    if (!IsValid() || path_.array == nullptr) return;
    ActiveControllerGuard guard;
    ActivateController(*path_.controller);
    DropSpares(*path_.array);
    path_.Update(path_.array);
}

// The shared course of the four commands that take a key. A key that names no drive, or a drive
// the test rejects, ends it without a message and without a change. The array is checked first
// because the tests and changes use it.
template <class Test, class Change>
void ArrayCreateService::ChangeWithDrive(const std::string& key, Test test, Change change) {
    if (!IsValid() || path_.array == nullptr) return;
    ActiveControllerGuard guard;
    ActivateController(*path_.controller);
    QPhysicalDrive* drive = path_.DriveOfKey(key);
    if (drive == nullptr || !test(*drive)) return;
    change(path_.array->GetDrives(), *drive);
    path_.Update(path_.array);
}

void ArrayCreateService::AddDrive(const std::string& key, JErrorReceiver&) {
    ChangeWithDrive(
        key, [this](const QPhysicalDrive& drive) { return IsDriveAddChoice(drive); },
        [](QSparePhysicalDriveContainer& drives, const QPhysicalDrive& drive) { drives.Add(drive); });
}

void ArrayCreateService::DropDrive(const std::string& key, JErrorReceiver& receiver) {
    // The refusal comes before the key is looked up, so on a configured array even an unknown key
    // is answered with the error. Without a valid path or an array, ChangeWithDrive returns by
    // itself.
    if (IsValid() && path_.array != nullptr) {
        ActiveControllerGuard guard;
        ActivateController(*path_.controller);
        if (RefusedForLogicalDrives(*path_.array, kDropDriveCommand, receiver)) return;
    }
    ChangeWithDrive(
        key, [this](const QPhysicalDrive& drive) { return IsDataDriveOf(*path_.array, drive); },
        [this](QSparePhysicalDriveContainer& drives, const QPhysicalDrive& drive) {
            drives.Remove(drive);
            // Must follow the removal, so that the smallest size is that of the drives left. With
            // data drives of 300 and 500 and a spare of 400, dropping the 300 raises the smallest
            // to 500 and the spare goes too; dropping the 500 keeps it.
            DropSparesBelowSmallest(*path_.array);
        });
}

void ArrayCreateService::AddSpare(const std::string& key, JErrorReceiver&) {
    ChangeWithDrive(
        key, [this](const QPhysicalDrive& drive) { return IsSpareAddChoice(drive); },
        [](QSparePhysicalDriveContainer& drives, const QPhysicalDrive& drive) { drives.AddSpare(drive); });
}

void ArrayCreateService::DropSpare(const std::string& key, JErrorReceiver&) {
    ChangeWithDrive(
        key, [this](const QPhysicalDrive& drive) { return IsSpareOfArray(*path_.array, drive); },
        [](QSparePhysicalDriveContainer& drives, const QPhysicalDrive& drive) { drives.RemoveSpare(drive); });
}

const GetServiceMethodTables<ArrayCreateService>& ArrayCreateService::GetMethodTables() const { return kGetTables; }

const SetServiceMethodTables<ArrayCreateService>& ArrayCreateService::SetMethodTables() const { return kSetTables; }

}  // namespace Service
