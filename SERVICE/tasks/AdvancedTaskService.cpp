/*
 * Answers which tasks are open now for the object a path leads to, and sends a firmware image to
 * its controller. The constructor resolves the path once into raw pointers, and the later calls
 * work from these. The list getters run through TasksOf, which tests the pointers, makes the
 * controller active and lets a small builder append task ids in display order. Two static tables
 * tie method numbers to these members, so a caller can reach them by number.
 */
#include "tasks/AdvancedTaskService.h"

#include "base/JErrorReceiver.h"
#include "common/ServiceChecks.h"
#include "glue/Focus.h"
#include "glue/JError.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/devices/QTapeDevice.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QScsiController.h"
#include "values/QError.h"
#include "tasks/FirmwareImage.h"
#include "tasks/TaskIds.h"

namespace Service {
namespace {

using G = GetMembers<AdvancedTaskService>;
using S = SetMembers<AdvancedTaskService>;

// ADVANCED_TASKS, CONTROLLER_TASKS, ARRAY_TASKS, LDRIVE_TASKS, PDRIVE_TASKS, TAPE_TASKS.
constexpr ServiceMethodRow<G::IntList> kIntLists[] = {
    {6, &AdvancedTaskService::GetAdvancedTasks},        {51, &AdvancedTaskService::GetControllerTasks},
    {19, &AdvancedTaskService::GetArrayTasks},          {159, &AdvancedTaskService::GetLogicalDriveTasks},
    {192, &AdvancedTaskService::GetPhysicalDriveTasks}, {234, &AdvancedTaskService::GetTapeTasks},
};
// "FOCUS".
constexpr ServiceMethodRow<G::String> kStrings[] = {{79, &AdvancedTaskService::GetFocus}};
// The place in this list selects the value kind: integer lists come first and strings last, with
// empty rows for the kinds this service lacks. A new getter of another kind replaces the
// placeholder in its own place.
const GetServiceMethodTables<AdvancedTaskService> kGetTables{kIntLists,     NoValueRows{}, NoValueRows{}, NoValueRows{},
                                                             NoValueRows{}, NoValueRows{}, NoValueRows{}, kStrings};

// FLASH_FIRMWARE.
constexpr ServiceMethodRow<S::Text> kTexts[] = {{39, &AdvancedTaskService::FlashFirmware}};
const SetServiceMethodTables<AdvancedTaskService> kSetTables{NoCommandRows{}, NoCommandRows{}, NoCommandRows{},
                                                             NoCommandRows{}, NoCommandRows{}, NoCommandRows{},
                                                             NoCommandRows{}, kTexts};

// Must stay equal to the row number in kTexts, because a failed flash is announced under this
// number.
constexpr int kFlashFirmware = 39;

// Gives null both for a null path and for a path of another context type, since dynamic_cast turns
// either into null. The caller gets a borrowed pointer and must not delete it.
template <class Context, class Object>
Object* Held(const ContextCapsule* path, Object* (Context::*get)() const) {
    const auto* context = dynamic_cast<const Context*>(path);
    return context != nullptr ? (context->*get)() : nullptr;
}

}  // namespace

AdvancedTaskService::AdvancedTaskService(std::unique_ptr<ContextCapsule> path) : path_(std::move(path)) {
    // The parameter has been moved from by now, so all lookups go through path_.
    controller_ = path_.Controller();
    array_ = Held(path_.Path(), &ArrayContext::GetArray);
    logicalDrive_ = Held(path_.Path(), &LogicalDriveContext::GetLogicalDrive);
    physicalDrive_ = Held(path_.Path(), &PhysicalDriveContext::GetPhysicalDrive);
    tapeDevice_ = Held(path_.Path(), &TapeDeviceContext::GetTapeDevice);
}

AdvancedTaskService::~AdvancedTaskService() {
    controller_ = nullptr;
    array_ = nullptr;
    logicalDrive_ = nullptr;
    physicalDrive_ = nullptr;
    tapeDevice_ = nullptr;
}

// A level the path does not have counts as valid, so only objects actually held can fail the test.
// The null test stands before each call because the pointers of missing levels stay null.
bool AdvancedTaskService::IsValid() const {
    return marker_.IsValid() && path_.IsValid() && (array_ == nullptr || array_->IsValid()) &&
           (logicalDrive_ == nullptr || logicalDrive_->IsValid()) &&
           (physicalDrive_ == nullptr || physicalDrive_->IsValid()) &&
           (tapeDevice_ == nullptr || tapeDevice_->IsValid());
}

// The one place that checks for null and activates the controller, so a builder may use the object
// and controller_ without testing them. The guard is made before the activation and lives until
// the function returns, which keeps the whole build inside its scope.
template <class Object, class Build>
std::vector<std::int32_t> AdvancedTaskService::TasksOf(Object* object, Build build) {
    std::vector<std::int32_t> tasks;
    if (controller_ == nullptr || object == nullptr) return tasks;
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    build(*object, tasks);
    return tasks;
}

// Tests from the deepest level up, so a path that sets both array_ and logicalDrive_ gets the
// logical drive's list. With no deeper object it falls back to the controller's list, which is
// empty without a controller. GetFocus must keep the same order, or the key and the list would
// describe different objects.
std::vector<std::int32_t> AdvancedTaskService::GetAdvancedTasks() {
    if (tapeDevice_ != nullptr) return GetTapeTasks();
    if (physicalDrive_ != nullptr) return GetPhysicalDriveTasks();
    if (logicalDrive_ != nullptr) return GetLogicalDriveTasks();
    if (array_ != nullptr) return GetArrayTasks();
    return GetControllerTasks();
}

std::vector<std::int32_t> AdvancedTaskService::GetControllerTasks() {
    return TasksOf(controller_, [](QScsiController& controller, std::vector<std::int32_t>& tasks) {
        if (controller.HasLogicalDrives()) tasks.push_back(Task::kControllerSettings);
        // One drive that passes is enough to offer the task for the whole controller.
        if (AnyLogicalDrive(controller, [](QLogicalDrive& drive) { return CheckLogicalDriveSettings(drive); }))
            tasks.push_back(Task::kLogicalDriveAcceleratorSettings);
        if (CanCreateArrayCheck(controller)) tasks.push_back(Task::kCreateArray);
        if (IsSsp2Usable(controller) &&
            AnyLogicalDrive(controller, [](QLogicalDrive& drive) { return HostAdapterHasAccess(drive); }))
            tasks.push_back(Task::kSsp2Settings);
        // Added without a condition, so the list has at least this entry whenever there is a
        // controller.
        tasks.push_back(Task::kMoreInformation);
        if (CanClearConfigurationCheck(controller)) tasks.push_back(Task::kClearConfiguration);
    });
}

std::vector<std::int32_t> AdvancedTaskService::GetArrayTasks() {
    // A local copy lets the lambda capture the pointer instead of this. It may be null here, but
    // TasksOf runs the lambda only after testing controller_.
    QScsiController* controller = controller_;
    return TasksOf(array_, [controller](QArray& array, std::vector<std::int32_t>& tasks) {
        if (CanCreateLogicalDrive(array)) tasks.push_back(Task::kCreateLogicalDrive);
        if (CanCreateResourceVolume(array)) tasks.push_back(Task::kCreateResourceVolume);
        if (CanExpandArray(array)) tasks.push_back(Task::kExpandArray);
        const bool add = CanAddSpareCheck(SpareAdditionRecord(*controller), array);
        const bool drop = CanManageSpares(array);
        // Takes the reason for a refusal, which is dropped; only the yes or no counts here.
        QError scratch;
        // At most one spare task is listed. With spare management, either ability gives
        // kSpareManagement. Without it adding is tested first, so add and drop both true give
        // kAddSpare alone.
        if (controller->CheckSpareManagement(scratch)) {
            if (add || drop) tasks.push_back(Task::kSpareManagement);
        } else if (add) {
            tasks.push_back(Task::kAddSpare);
        } else if (drop) {
            tasks.push_back(Task::kDropSpare);
        }
        if (CanDeleteArrayCheck(ArrayDeletionRecord{controller}, array)) tasks.push_back(Task::kDeleteArray);
        tasks.push_back(Task::kMoreInformation);
    });
}

std::vector<std::int32_t> AdvancedTaskService::GetLogicalDriveTasks() {
    QScsiController* controller = controller_;
    return TasksOf(logicalDrive_, [controller](QLogicalDrive& drive, std::vector<std::int32_t>& tasks) {
        if (CanMigrateLogicalDrive(drive)) tasks.push_back(Task::kMigrateLogicalDrive);
        if (CanExtendLogicalDrive(drive)) tasks.push_back(Task::kExtendLogicalDrive);
        // Needs both levels: the controller must have the feature usable and this drive must
        // qualify for it.
        if (IsSsp1Usable(*controller) && CanUseLogicalDriveFeature(drive)) tasks.push_back(Task::kSsp1Settings);
        if (CanDeleteLogicalDriveCheck(LogicalDriveDeletionRecord{controller}, drive))
            tasks.push_back(Task::kDeleteLogicalDrive);
        tasks.push_back(Task::kMoreInformation);
    });
}

std::vector<std::int32_t> AdvancedTaskService::GetPhysicalDriveTasks() {
    return TasksOf(physicalDrive_,
                   [](QPhysicalDrive&, std::vector<std::int32_t>& tasks) { tasks.push_back(Task::kMoreInformation); });
}

std::vector<std::int32_t> AdvancedTaskService::GetTapeTasks() {
    return TasksOf(tapeDevice_,
                   [](QTapeDevice&, std::vector<std::int32_t>& tasks) { tasks.push_back(Task::kMoreInformation); });
}

std::string AdvancedTaskService::GetFocus() {
    if (tapeDevice_ != nullptr) return Glue::GetFocusKey(*tapeDevice_);
    if (physicalDrive_ != nullptr) return Glue::GetFocusKey(*physicalDrive_);
    if (logicalDrive_ != nullptr) return Glue::GetFocusKey(*logicalDrive_);
    if (array_ != nullptr) return Glue::GetFocusKey(*array_);
    return path_.FocusKey();
}

// Success is silent: the receiver hears nothing when the fault is 0. A missing controller is
// reported with the same error as an unreadable file, and the null test comes first so that no
// file is read in that case.
void AdvancedTaskService::FlashFirmware(const std::string& path, JErrorReceiver& receiver) {
    std::vector<unsigned char> image;
    if (controller_ == nullptr || !ReadFirmwareImage(path, image)) {
        receiver.ReceiveError(JError(RequestErrorCode::kFirmwareFileUnreadable));
        return;
    }
    int fault = 0;
    {
        // The inner block ends the guard's scope before the receiver is called; only the fault
        // number is carried out of it.
        ActiveControllerGuard guard;
        ApplyManipulator(*controller_, ActivateController);
        fault = controller_->FlashFirmware(image.data(), static_cast<int>(image.size()));
    }
    if (fault == 0) return;
    // The announcement comes before the error, so the receiver knows which command and argument
    // the fault belongs to.
    receiver.AnnounceCommand(kFlashFirmware, path);
    JError error(fault);
    error.SetControllerFocus(Glue::GetFocusKey(*controller_));
    receiver.ReceiveError(error);
}

const GetServiceMethodTables<AdvancedTaskService>& AdvancedTaskService::GetMethodTables() const { return kGetTables; }
const SetServiceMethodTables<AdvancedTaskService>& AdvancedTaskService::SetMethodTables() const { return kSetTables; }

}  // namespace Service
