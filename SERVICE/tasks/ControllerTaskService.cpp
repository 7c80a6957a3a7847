/*
 * Builds the task menus of a controller and the lists of focus keys a user can choose from for
 * each task. Small finder functions walk the arrays or logical drives and keep the keys that pass
 * a check. Many menu entries ask whether such a list is empty, while the choice getters return the
 * list itself, so an entry and its choices rest on the same check. Apart from the focus, every
 * answer is computed inside path_.WithController, and nothing is cached between calls.
 */
#include "tasks/ControllerTaskService.h"

#include <algorithm>
#include <iterator>

#include "base/FocusKeys.h"
#include "common/LogicalDriveFocusSorter.h"
#include "common/ServiceChecks.h"
#include "glue/Focus.h"
#include "model/devices/Switch.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QScsiController.h"
#include "values/QError.h"
#include "tasks/TaskIds.h"

namespace Service {
namespace {

using G = GetMembers<ControllerTaskService>;
using C = ControllerTaskService;

// CONFIG_TASKS, UB_TASKS, ARRAY_TASKS.
constexpr ServiceMethodRow<G::IntList> kIntLists[] = {
    {42, &C::GetConfigurationTasks}, {237, &C::GetAssistedTasks}, {19, &C::GetArrayTasks}};
// UNUSED_SPACE_CHOICES, RESOURCE_VOLUME_UNUSED_SPACE_CHOICES, DELETE_ARRAY_CHOICES,
// EXPAND_ARRAY_CHOICES, SPARE_ADD_ARRAY_CHOICES, SPARE_DROP_ARRAY_CHOICES,
// SPARE_MANAGEMENT_ARRAY_CHOICES, MIGRATE_LDRIVE_CHOICES, DELETE_LDRIVE_CHOICES,
// SSP_LDRIVE_CHOICES, EXTEND_LDRIVE_CHOICES, CONFIGURABLE_SWITCH_CHOICES.
constexpr ServiceMethodRow<G::StringList> kStringLists[] = {
    {245, &C::GetUnusedSpaceChoices},          {209, &C::GetResourceVolumeUnusedSpaceChoices},
    {57, &C::GetDeleteArrayChoices},           {70, &C::GetExpandArrayChoices},
    {217, &C::GetSpareAddArrayChoices},        {221, &C::GetSpareDropArrayChoices},
    {218, &C::GetSpareManagementArrayChoices}, {178, &C::GetMigrateLogicalDriveChoices},
    {60, &C::GetDeleteLogicalDriveChoices},    {222, &C::GetSspLogicalDriveChoices},
    {75, &C::GetExtendLogicalDriveChoices},    {45, &C::GetConfigurableSwitchChoices},
};
// "FOCUS".
constexpr ServiceMethodRow<G::String> kStrings[] = {{79, &C::GetFocus}};
// String lists take the seventh place and strings the eighth; the empty rows hold the places of
// kinds without a getter here.
const GetServiceMethodTables<ControllerTaskService> kTables{kIntLists,     NoValueRows{}, NoValueRows{}, NoValueRows{},
                                                            NoValueRows{}, NoValueRows{}, kStringLists,  kStrings};

// The keys of the arrays that pass the test, in array-number order.
template <class Test>
FocusKeyList ArrayKeys(QScsiController& controller, Test test) {
    // The walk fixes the order, and the test only leaves keys out, so callers see the arrays in
    // the order ForEachArray visits them.
    FocusKeyList keys;
    ForEachArray(controller, [&](QArray& array) {
        if (test(array)) keys.push_back(Glue::GetFocusKey(array));
    });
    return keys;
}

// The keys of the logical drives that pass the test, by logical-drive number.
template <class Test>
FocusKeyList LogicalDriveKeys(QScsiController& controller, Test test) {
    FocusKeyList keys;
    ForEachLogicalDrive(controller, [&](QLogicalDrive& drive) {
        if (test(drive)) keys.push_back(Glue::GetFocusKey(drive));
    });
    // The walk's own order is not relied on: the sorter orders the collected keys, and its range
    // is copied into a new list while keys and sorter both still exist.
    const LogicalDriveFocusSorter sorter(controller, keys.cbegin(), keys.cend());
    return FocusKeyList(sorter.Begin(), sorter.End());
}

// Only the answer matters; the error filled in on refusal is thrown away.
bool HasSpareManagement(QScsiController& controller) {
    QError scratch;
    return controller.CheckSpareManagement(scratch);
}

FocusKeyList SpareAddArrays(QScsiController& controller) {
    // Built once per walk and shared by all arrays. The lambda may hold it by reference because
    // ArrayKeys finishes before the record goes out of scope.
    const SpareAdditionRecord record(controller);
    return ArrayKeys(controller, [&](QArray& array) { return CanAddSpareCheck(record, array); });
}

FocusKeyList SpareDropArrays(QScsiController& controller) {
    // The check for managing spares is what decides that an array has spares to drop;
    // GetArrayTasks of the advanced service uses it the same way.
    return ArrayKeys(controller, [](QArray& array) { return CanManageSpares(array); });
}

FocusKeyList ExpandArrays(QScsiController& controller) {
    return ArrayKeys(controller, [](QArray& array) { return CanExpandArray(array); });
}

FocusKeyList DeleteArrays(QScsiController& controller) {
    const ArrayDeletionRecord record{&controller};
    return ArrayKeys(controller, [&](QArray& array) { return CanDeleteArrayCheck(record, array); });
}

// Arrays that can gain or lose a spare, each key once. For example, add {B, A} and drop {C, B} are
// sorted to {A, B} and {B, C} and merge to {A, B, C}. Unlike the other array lists, this one ends
// in text order, where "10" stands before "2".
FocusKeyList SpareManagementArrays(QScsiController& controller) {
    FocusKeyList add = SpareAddArrays(controller);
    FocusKeyList drop = SpareDropArrays(controller);
    // The merge takes a key both hold once only when both lists are in text order.
    std::sort(add.begin(), add.end());
    std::sort(drop.begin(), drop.end());
    FocusKeyList both;
    std::set_union(add.begin(), add.end(), drop.begin(), drop.end(), std::back_inserter(both));
    std::sort(both.begin(), both.end());
    return both;
}

FocusKeyList MigrateDrives(QScsiController& controller) {
    return LogicalDriveKeys(controller, [](QLogicalDrive& drive) { return CanMigrateLogicalDrive(drive); });
}

FocusKeyList DeleteDrives(QScsiController& controller) {
    const LogicalDriveDeletionRecord record{&controller};
    return LogicalDriveKeys(controller,
                            [&](QLogicalDrive& drive) { return CanDeleteLogicalDriveCheck(record, drive); });
}

// The first usable feature decides which check the drives must pass, so when SSP1 is usable the
// SSP2 check is not run at all. With neither usable the list is empty and no drive is visited.
FocusKeyList SspDrives(QScsiController& controller) {
    if (IsSsp1Usable(controller))
        return LogicalDriveKeys(controller, [](QLogicalDrive& drive) { return CanUseLogicalDriveFeature(drive); });
    if (IsSsp2Usable(controller))
        return LogicalDriveKeys(controller, [](QLogicalDrive& drive) { return HostAdapterHasAccess(drive); });
    return {};
}

FocusKeyList ExtendDrives(QScsiController& controller) {
    return LogicalDriveKeys(controller, [](QLogicalDrive& drive) { return CanExtendLogicalDrive(drive); });
}

}  // namespace

ControllerTaskService::ControllerTaskService(std::unique_ptr<ContextCapsule> path) : path_(std::move(path)) {}

ControllerTaskService::~ControllerTaskService() = default;

bool ControllerTaskService::IsValid() const { return marker_.IsValid() && path_.IsValid(); }

std::vector<std::int32_t> ControllerTaskService::GetConfigurationTasks() {
    return path_.WithController([](QScsiController& controller) {
        std::vector<std::int32_t> tasks;
        // At most one of the two is listed: the express check decides whether there is an entry,
        // and the configured check decides which.
        if (CanExpressConfigureCheck(controller))
            tasks.push_back(IsConfiguredCheck(controller) ? Task::kConfigured : Task::kUnconfigured);
        // Both ways of configuring need at least one physical drive to work on.
        if (controller.GetPhysicalDrives().GetCount() != 0) {
            tasks.push_back(Task::kAdvancedConfiguration);
            tasks.push_back(Task::kAssistedConfiguration);
        }
        if (controller.SwitchesBegin() != controller.SwitchesEnd()) tasks.push_back(Task::kSwitchConfiguration);
        return tasks;
    });
}

std::vector<std::int32_t> ControllerTaskService::GetAssistedTasks() {
    return path_.WithController([](QScsiController& controller) {
        std::vector<std::int32_t> tasks;
        QError scratch;
        // A controller that fails validation loses all entries of this block, but clearing the
        // configuration is checked outside it. Such a controller can therefore still show
        // kClearConfiguration as its only task.
        if (controller.Validate(scratch)) {
            if (controller.HasLogicalDrives()) tasks.push_back(Task::kControllerSettings);
            // Uses the same check as GetUnusedSpaceChoices. Change both together, or the menu
            // could offer the task with no array to choose.
            if (AnyArray(controller, [](QArray& array) { return CanCreateLogicalDrive(array); }))
                tasks.push_back(Task::kCreateLogicalDrive);
            if (AnyArray(controller, [](QArray& array) { return CanCreateResourceVolume(array); }))
                tasks.push_back(Task::kCreateResourceVolume);
            if (!MigrateDrives(controller).empty()) tasks.push_back(Task::kMigrateLogicalDrive);
            if (!DeleteDrives(controller).empty()) tasks.push_back(Task::kDeleteLogicalDrive);
            // Worked out once because it walks the drives. A non-empty list already means that one
            // of the features is usable; the tests below pick the matching task.
            const bool sspDrives = !SspDrives(controller).empty();
            if (sspDrives && IsSsp1Usable(controller)) tasks.push_back(Task::kSsp1Settings);
            if (sspDrives && IsSsp2Usable(controller)) tasks.push_back(Task::kSsp2Settings);
            if (!ExtendDrives(controller).empty()) tasks.push_back(Task::kExtendLogicalDrive);
        }
        if (CanClearConfigurationCheck(controller)) tasks.push_back(Task::kClearConfiguration);
        return tasks;
    });
}

std::vector<std::int32_t> ControllerTaskService::GetArrayTasks() {
    return path_.WithController([](QScsiController& controller) {
        std::vector<std::int32_t> tasks;
        // Decides two things: which form of array creation is offered, and whether spares get one
        // combined entry or separate ones.
        const bool spareManagement = HasSpareManagement(controller);
        if (CanCreateArrayCheck(controller))
            tasks.push_back(spareManagement ? Task::kCreateArrayWithSpares : Task::kCreateArray);
        if (!ExpandArrays(controller).empty()) tasks.push_back(Task::kExpandArray);
        if (spareManagement) {
            if (!SpareManagementArrays(controller).empty()) tasks.push_back(Task::kSpareManagement);
        } else {
            // These are two independent tests, so both tasks can appear. If one array can take a
            // spare and another can give one up, the menu shows kAddSpare and kDropSpare. The menu
            // for a single array in the advanced service lists just one of them.
            if (!SpareAddArrays(controller).empty()) tasks.push_back(Task::kAddSpare);
            if (!SpareDropArrays(controller).empty()) tasks.push_back(Task::kDropSpare);
        }
        if (!DeleteArrays(controller).empty()) tasks.push_back(Task::kDeleteArray);
        return tasks;
    });
}

std::vector<std::string> ControllerTaskService::GetUnusedSpaceChoices() {
    return path_.WithController([](QScsiController& controller) {
        return ArrayKeys(controller, [](QArray& array) { return CanCreateLogicalDrive(array); });
    });
}

// Must keep the check that GetAssistedTasks uses for kCreateResourceVolume, as the two are written
// out separately.
std::vector<std::string> ControllerTaskService::GetResourceVolumeUnusedSpaceChoices() {
    return path_.WithController([](QScsiController& controller) {
        return ArrayKeys(controller, [](QArray& array) { return CanCreateResourceVolume(array); });
    });
}

// The finders take a controller reference and return a key list, so they can be handed to
// WithController as they are. GetArrayTasks and GetAssistedTasks call the same functions, so a
// changed check reaches menu and choices at once.
std::vector<std::string> ControllerTaskService::GetDeleteArrayChoices() { return path_.WithController(DeleteArrays); }
std::vector<std::string> ControllerTaskService::GetExpandArrayChoices() { return path_.WithController(ExpandArrays); }
std::vector<std::string> ControllerTaskService::GetSpareAddArrayChoices() {
    return path_.WithController(SpareAddArrays);
}
std::vector<std::string> ControllerTaskService::GetSpareDropArrayChoices() {
    return path_.WithController(SpareDropArrays);
}
std::vector<std::string> ControllerTaskService::GetSpareManagementArrayChoices() {
    return path_.WithController(SpareManagementArrays);
}
std::vector<std::string> ControllerTaskService::GetMigrateLogicalDriveChoices() {
    return path_.WithController(MigrateDrives);
}
std::vector<std::string> ControllerTaskService::GetDeleteLogicalDriveChoices() {
    return path_.WithController(DeleteDrives);
}
// The list does not say which feature it was built for; GetAssistedTasks tells that by its SSP
// task.
std::vector<std::string> ControllerTaskService::GetSspLogicalDriveChoices() { return path_.WithController(SspDrives); }
std::vector<std::string> ControllerTaskService::GetExtendLogicalDriveChoices() {
    return path_.WithController(ExtendDrives);
}

// No check filters the switches, so this list has entries exactly when GetConfigurationTasks finds
// a switch and offers kSwitchConfiguration. The keys keep the controller's own switch order.
std::vector<std::string> ControllerTaskService::GetConfigurableSwitchChoices() {
    return path_.WithController([](QScsiController& controller) {
        FocusKeyList keys;
        for (auto at = controller.SwitchesBegin(); at != controller.SwitchesEnd(); ++at)
            keys.push_back(Glue::GetFocusKey(*at));
        return keys;
    });
}

// Asks the path directly instead of going through WithController, since the key needs no walk of
// the model.
std::string ControllerTaskService::GetFocus() { return path_.FocusKey(); }

const GetServiceMethodTables<ControllerTaskService>& ControllerTaskService::GetMethodTables() const { return kTables; }

}  // namespace Service
