/*
 * Lists the logical drives of one controller by four checks and removes a single drive from the
 * model. The static tables tie ids to members and are handed out by GetMethodTables and
 * SetMethodTables. The constructor takes controller, array and drive from the path, and the later
 * calls work on these three pointers. A deletion by key only looks up the drive, points the
 * members at it and passes on to the plain deletion. A removal leaves drive_ null, so repeating
 * the plain deletion does nothing.
 */
#include "ldrive/LogicalDriveDeleteService.h"

#include "common/ServiceChecks.h"
#include "glue/Focus.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace Service {
namespace {

using Svc = LogicalDriveDeleteService;
using G = GetMembers<Svc>;
using S = SetMembers<Svc>;

constexpr ServiceMethodRow<G::StringList> kStringLists[] = {
    {145, &Svc::GetConfiguredChoices},
    {152, &Svc::GetDataLossChoices},
    {155, &Svc::GetPartitionChoices},
    {158, &Svc::GetSwvrChoices},
};
// "FOCUS".
constexpr ServiceMethodRow<G::String> kStrings[] = {{79, &Svc::GetFocus}};
// The place in the list is the kind, so the string lists must stay seventh and the single strings
// eighth.
const GetServiceMethodTables<Svc> kGetTables{NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{},
                                             NoValueRows{}, NoValueRows{}, kStringLists,  kStrings};

// "DELETE_LDRIVE", without a value and with a focus key.
constexpr ServiceMethodRow<S::Plain> kPlain[] = {{28, &Svc::DeleteLogicalDrive}};
// The same id 28 may stand in two tables because rows are looked up by id and kind together.
constexpr ServiceMethodRow<S::Text> kTexts[] = {{28, &Svc::DeleteLogicalDriveAt}};
const SetServiceMethodTables<Svc> kSetTables{kPlain,          NoCommandRows{}, NoCommandRows{}, NoCommandRows{},
                                             NoCommandRows{}, NoCommandRows{}, NoCommandRows{}, kTexts};

// A level value of a key as a container index; -1 when it has none or names
// no slot.
int SlotOf(bool has, int value, int capacity) { return has && value >= 0 && value < capacity ? value : -1; }

}  // namespace

LogicalDriveDeleteService::LogicalDriveDeleteService(std::unique_ptr<ContextCapsule> path) : path_(std::move(path)) {
    if (const auto* context = dynamic_cast<const ScsiControllerContext*>(path_.get()))
        controller_ = context->GetController();
    if (const auto* context = dynamic_cast<const ArrayContext*>(path_.get()); context && context->HasArray())
        array_ = context->GetArray();
    if (const auto* context = dynamic_cast<const LogicalDriveContext*>(path_.get());
        context && context->HasLogicalDrive())
        drive_ = context->GetLogicalDrive();
}

// The pointers are only cleared, not deleted: the service owns the path and none of the three
// nodes.
LogicalDriveDeleteService::~LogicalDriveDeleteService() {
    drive_ = nullptr;
    array_ = nullptr;
    controller_ = nullptr;
}

// A missing array or drive does not make the service invalid: the lists need only the controller,
// and after a deletion drive_ is null.
bool LogicalDriveDeleteService::IsValid() const {
    return marker_.IsValid() && controller_ != nullptr && controller_->IsValid() &&
           (array_ == nullptr || array_->IsValid()) && (drive_ == nullptr || drive_->IsValid());
}

// The keys come out by array slot, then by drive number within the array. Empty slots are skipped,
// so the predicate gets a real drive.
template <class Predicate>
std::vector<std::string> LogicalDriveDeleteService::Collect(Predicate predicate) {
    std::vector<std::string> keys;
    if (controller_ == nullptr) return keys;
    // The guard is made before the controller is activated and lives until the return, so the
    // checks and the keys are worked out within its scope.
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    const QScsiController::Arrays& arrays = controller_->GetArrays();
    for (uint16_t slot = 0; slot < arrays.GetCapacity(); ++slot) {
        const QArray* array = arrays.Get(slot);
        if (array == nullptr) continue;
        const QArray::LogicalDrives& drives = array->GetLogicalDrives();
        for (uint16_t number = 0; number < drives.GetCapacity(); ++number)
            if (QLogicalDrive* drive = drives.Get(number); drive != nullptr && predicate(*drive))
                keys.push_back(Glue::GetFocusKey(*drive));
    }
    return keys;
}

std::vector<std::string> LogicalDriveDeleteService::GetConfiguredChoices() {
    return Collect([](QLogicalDrive& drive) { return IsConfiguredCheck(drive); });
}

std::vector<std::string> LogicalDriveDeleteService::GetDataLossChoices() {
    return Collect([](QLogicalDrive& drive) { return HasDataLossCheck(drive); });
}

std::vector<std::string> LogicalDriveDeleteService::GetPartitionChoices() {
    return Collect([](QLogicalDrive& drive) { return HasValidPartitionCheck(drive); });
}

std::vector<std::string> LogicalDriveDeleteService::GetSwvrChoices() {
    return Collect([](QLogicalDrive& drive) { return HasSwvrSectorsCheck(drive); });
}

std::string LogicalDriveDeleteService::GetFocus() {
    if (drive_ != nullptr) return Glue::GetFocusKey(*drive_);
    if (array_ != nullptr) return Glue::GetFocusKey(*array_);
    return controller_ != nullptr ? Glue::GetFocusKey(*controller_) : "";
}

// Needs all three pointers; with one missing it returns before anything is activated or changed.
void LogicalDriveDeleteService::DeleteLogicalDrive(JErrorReceiver&) {
    if (controller_ == nullptr || array_ == nullptr || drive_ == nullptr) return;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    // A path that names the drive forgets it before the drive goes.
    if (auto* context = dynamic_cast<LogicalDriveContext*>(path_.get());
        context && context->GetLogicalDrive() == drive_)
        context->SetLogicalDrive(nullptr);
    // The number has to be read while drive_ still points at the drive. The member is cleared
    // before the removal, so it does not keep pointing at a drive that is gone.
    const uint8_t number = drive_->GetNumber();
    drive_ = nullptr;
    array_->GetLogicalDrives().RemoveAt(number);
    // The resync follows the removal, and the commit is prepared last, when the array is already
    // in its new state.
    array_->ResyncLogicalDrives();
    controller_->PrepareCommit();
}

// Only the array and logical-drive levels of the key are used, and the search stays within this
// service's controller.
void LogicalDriveDeleteService::DeleteLogicalDriveAt(const std::string& key, JErrorReceiver& receiver) {
    if (controller_ == nullptr) return;
    const Glue::Focus focus(key);
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    const QScsiController::Arrays& arrays = controller_->GetArrays();
    // With a capacity of 3, array 2 gives slot 2, while array 3 or a key without an array gives
    // -1. The sign must be tested before the cast, which would turn -1 into 65535.
    const int arraySlot = SlotOf(focus.HasArray(), focus.GetArray(), arrays.GetCapacity());
    QArray* array = arraySlot < 0 ? nullptr : arrays.Get(static_cast<uint16_t>(arraySlot));
    if (array == nullptr) return;
    const int driveSlot =
        SlotOf(focus.HasLogicalDrive(), focus.GetLogicalDrive(), array->GetLogicalDrives().GetCapacity());
    QLogicalDrive* drive = driveSlot < 0 ? nullptr : array->GetLogicalDrives().Get(static_cast<uint16_t>(driveSlot));
    if (drive == nullptr) return;
    // Set only once both are found, so a key that names nothing leaves the earlier focus alone.
    // Both must change together, because the removal takes the drive's number out of array_.
    // Afterwards GetFocus answers with this array's key.
    array_ = array;
    drive_ = drive;
    DeleteLogicalDrive(receiver);
}

const GetServiceMethodTables<Svc>& Svc::GetMethodTables() const { return kGetTables; }
const SetServiceMethodTables<Svc>& Svc::SetMethodTables() const { return kSetTables; }

}  // namespace Service
