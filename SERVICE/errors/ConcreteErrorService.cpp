/*
 * Collects the errors of a controller into one list at construction and then only hands that list
 * out. Gather walks from the controller through physical drives and arrays to logical drives;
 * except for physical drives, it adds both the faults an object holds and a list built on the
 * spot. Append is the one way into errors_: it leaves out the codes given for that kind of object
 * and expands the rest through ErrorConverter. A new service is needed to see later faults.
 */
#include "errors/ConcreteErrorService.h"

#include <iterator>

#include "base/ErrorConverter.h"
#include "common/ServiceMaps.h"
#include "glue/Focus.h"
#include "model/node/checks/FaultLists.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "values/QErrorList.h"

namespace Service {
namespace {

using G = GetMembers<ConcreteErrorService>;

// "HAS_ERROR", "FOCUS".
constexpr ServiceMethodRow<G::Int> kInts[] = {{86, &ConcreteErrorService::GetHasError}};
constexpr ServiceMethodRow<G::String> kStrings[] = {{79, &ConcreteErrorService::GetFocus}};
const GetServiceMethodTables<ConcreteErrorService> kTables{NoValueRows{}, kInts,         NoValueRows{}, NoValueRows{},
                                                           NoValueRows{}, NoValueRows{}, NoValueRows{}, kStrings};

// Codes left out of the list, by the kind of object whose list is walked.
constexpr unsigned short kControllerSkips[] = {1025, 1026, 785};
constexpr unsigned short kPhysicalDriveSkips[] = {275};
constexpr unsigned short kArraySkips[] = {1048, 1034, 1046};
constexpr unsigned short kLogicalDriveSkips[] = {1056, 1069, 779, 775, 776};

// Taking the array by reference lets N be deduced, so kLogicalDriveSkips gives 5; a plain pointer
// would have lost the length.
template <std::size_t N>
constexpr unsigned short CountOf(const unsigned short (&)[N]) {
    return static_cast<unsigned short>(N);
}

}  // namespace

ConcreteErrorService::ConcreteErrorService(std::unique_ptr<ContextCapsule> path) : path_(std::move(path)) {
    // The controller is borrowed, and path_ keeps the context it came from for the life of the
    // service.
    if (const auto* context = dynamic_cast<const ScsiControllerContext*>(path_.get()))
        controller_ = context->GetController();
    // Gather uses controller_ without a test, so it must not run for a path of another kind.
    if (controller_ != nullptr) Gather();
}

ConcreteErrorService::~ConcreteErrorService() { controller_ = nullptr; }

bool ConcreteErrorService::IsValid() const {
    return marker_.IsValid() && ErrorService::IsValid() && path_ && path_->IsValid() && controller_ != nullptr &&
           controller_->IsValid();
}

// Judges the filtered list: a controller whose only faults have skipped codes, such as 1025,
// answers no.
std::int32_t ConcreteErrorService::GetHasError() { return BoolToYesNo(Begin() != End()); }

std::string ConcreteErrorService::GetFocus() { return controller_ ? Glue::GetFocusKey(*controller_) : ""; }

const GetServiceMethodTables<ConcreteErrorService>& ConcreteErrorService::GetMethodTables() const { return kTables; }

void ConcreteErrorService::Append(QErrorListIterator errors, const unsigned short* skipCodes, unsigned short count) {
    // The iterator is a copy, so skipping and advancing do not affect the caller. The codes must
    // be set before the first HasCurrent, or a skipped code in first place could get through.
    errors.SkipCodes(skipCodes, count);
    for (; errors.HasCurrent(); ++errors) {
        const TypeConversion::ErrorConverter converter(*controller_, *errors.Current());
        // One entry adds as many request errors as the converter holds, copied while the converter
        // still lives.
        errors_.insert(errors_.end(), converter.Begin(), converter.End());
    }
}

void ConcreteErrorService::Gather() {
    // The guard spans the whole walk, since building the fault lists and converting them also
    // happen with this controller active.
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);

    Append(controller_->GetFaultIterator(), kControllerSkips, CountOf(kControllerSkips));
    // Kept in a local so that the list is still alive while Append walks its iterator.
    const QErrorList controllerFaults = BuildControllerFaultList(*controller_);
    Append(controllerFaults.GetIterator(), kControllerSkips, CountOf(kControllerSkips));

    const QContainer<QPhysicalDrive>& drives = controller_->GetPhysicalDrives();
    // The bound is the capacity because positions in between can be empty; Get gives null for
    // those.
    for (uint16_t index = 0; index < drives.GetCapacity(); ++index)
        if (const QPhysicalDrive* drive = drives.Get(index))
            Append(drive->GetFaults(), kPhysicalDriveSkips, CountOf(kPhysicalDriveSkips));

    const QScsiController::Arrays& arrays = controller_->GetArrays();
    for (uint16_t slot = 0; slot < arrays.GetCapacity(); ++slot) {
        const QArray* array = arrays.Get(slot);
        if (array == nullptr) continue;
        Append(array->GetFaults(), kArraySkips, CountOf(kArraySkips));
        const QErrorList arrayFaults = BuildArrayFaultList(*array);
        Append(arrayFaults.GetIterator(), kArraySkips, CountOf(kArraySkips));
        const QArray::LogicalDrives& logicalDrives = array->GetLogicalDrives();
        for (uint16_t i = 0; i < logicalDrives.GetLabels().GetCount(); ++i) {
            // The loop index is a place in the label list, not a drive number: with labels 0 and
            // 2, i = 1 fetches drive 2.
            const QLogicalDrive* drive = logicalDrives.Get(logicalDrives.GetLabels().GetLabel(i));
            if (drive == nullptr) continue;
            Append(drive->GetFaults(), kLogicalDriveSkips, CountOf(kLogicalDriveSkips));
            const QErrorList driveFaults = BuildLogicalDriveFaultList(*drive);
            Append(driveFaults.GetIterator(), kLogicalDriveSkips, CountOf(kLogicalDriveSkips));
        }
    }
}

}  // namespace Service
