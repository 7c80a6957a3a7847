/*
 * Sorts a controller's arrays by what deleting them would affect, and deletes an array from the
 * controller's model. Each choice list is the same walk, ArraysWhere, with a different test, so
 * one array can appear in several lists. Both delete commands end in DeleteArray, which works on
 * the array held in path_; the one with a key first points path_ at the named array. The lists
 * only inform the caller, as deletion does not consult them.
 */
#include "arrays/ArrayDeleteService.h"

#include "common/ServiceChecks.h"
#include "glue/Focus.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace Service {
namespace {

using G = GetMembers<ArrayDeleteService>;
using S = SetMembers<ArrayDeleteService>;

// "ARRAY_CONFIGURED_CHOICES", "ARRAY_DATA_LOSS_CHOICES", "ARRAY_PARTITION_CHOICES", "ARRAY_SWVR_CHOICES".
constexpr ServiceMethodRow<G::StringList> kLists[] = {{10, &ArrayDeleteService::GetConfiguredChoices},
                                                      {12, &ArrayDeleteService::GetDataLossChoices},
                                                      {17, &ArrayDeleteService::GetPartitionChoices},
                                                      {18, &ArrayDeleteService::GetSwvrChoices}};
// "FOCUS".
constexpr ServiceMethodRow<G::String> kStrings[] = {{79, &ArrayDeleteService::GetFocus}};
const GetServiceMethodTables<ArrayDeleteService> kGetTables{NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{},
                                                            NoValueRows{}, NoValueRows{}, kLists,        kStrings};

// "DELETE_ARRAY" of both kinds.
constexpr ServiceMethodRow<S::Plain> kPlain[] = {{26, &ArrayDeleteService::DeleteArray}};
// The same number can stand in both tables because they are separate: one holds commands without
// an argument, the other those with a text.
constexpr ServiceMethodRow<S::Text> kTexts[] = {{26, &ArrayDeleteService::DeleteNamedArray}};
const SetServiceMethodTables<ArrayDeleteService> kSetTables{kPlain,          NoCommandRows{}, NoCommandRows{},
                                                            NoCommandRows{}, NoCommandRows{}, NoCommandRows{},
                                                            NoCommandRows{}, kTexts};

// True at the first logical drive that passes the check. The loop counts positions, and GetLabel
// turns each into the label under which the drive is stored, so gaps between labels do no harm.
bool HasDataLossDrive(QArray& array) {
    QArray::LogicalDrives& drives = array.GetLogicalDrives();
    for (uint16_t i = 0; i < drives.GetLabels().GetCount(); ++i) {
        QLogicalDrive* drive = drives.Get(drives.GetLabels().GetLabel(i));
        if (drive != nullptr && HasDataLossCheck(*drive)) return true;
    }
    return false;
}

}  // namespace

ArrayDeleteService::ArrayDeleteService(std::unique_ptr<ContextCapsule> path) : path_(std::move(path)) {}

// Walks every possible array number up to the capacity and skips the unused ones, so the keys come
// in order of array number. The controller is active while the tests run. Without a valid path the
// list is empty.
template <class Test>
std::vector<std::string> ArrayDeleteService::ArraysWhere(Test test) const {
    if (!IsValid()) return {};
    ActiveControllerGuard guard;
    ActivateController(*path_.controller);
    QScsiController::Arrays& arrays = path_.controller->GetArrays();
    std::vector<std::string> keys;
    for (uint16_t number = 0; number < arrays.GetCapacity(); ++number) {
        QArray* array = arrays.Get(number);
        if (array != nullptr && test(*array)) keys.push_back(Glue::GetFocusKey(*array));
    }
    return keys;
}

std::vector<std::string> ArrayDeleteService::GetConfiguredChoices() {
    return ArraysWhere([](const QArray& array) { return IsConfiguredCheck(array); });
}

std::vector<std::string> ArrayDeleteService::GetDataLossChoices() { return ArraysWhere(HasDataLossDrive); }

std::vector<std::string> ArrayDeleteService::GetPartitionChoices() {
    return ArraysWhere([](const QArray& array) { return HasValidPartitionCheck(array); });
}

std::vector<std::string> ArrayDeleteService::GetSwvrChoices() {
    return ArraysWhere([](const QArray& array) { return HasSwvrSectorsCheck(array); });
}

std::string ArrayDeleteService::GetFocus() { return IsValid() ? path_.GetFocusKey() : ""; }

void ArrayDeleteService::DeleteArray(JErrorReceiver&) {
    if (!IsValid() || path_.array == nullptr) return;
    ActiveControllerGuard guard;
    ActivateController(*path_.controller);
    // The number is read while the pointer is still good. The path then lets go of the array
    // before RemoveAt, so it does not keep a pointer to a removed entry.
    const uint16_t number = path_.array->GetNumber();
    path_.array = nullptr;
    path_.controller->GetArrays().RemoveAt(number);
    path_.Update(nullptr);
}

// A key that names no array returns before the path is changed, so the array in focus is neither
// deleted nor replaced.
void ArrayDeleteService::DeleteNamedArray(const std::string& key, JErrorReceiver& receiver) {
    if (!IsValid()) return;
    QArray* named = path_.ArrayOfKey(key);
    if (named == nullptr) return;
    path_.array = named;
    DeleteArray(receiver);
}

const GetServiceMethodTables<ArrayDeleteService>& ArrayDeleteService::GetMethodTables() const { return kGetTables; }

const SetServiceMethodTables<ArrayDeleteService>& ArrayDeleteService::SetMethodTables() const { return kSetTables; }

}  // namespace Service
