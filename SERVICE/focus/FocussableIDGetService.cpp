/*
 * Turns a focus key into pointers to model objects and one matching state object, then passes each
 * value request to that state. Construction takes the controller from the context first and then
 * focuses the context's own key. SetFocus clears the array and drive pointers, goes back to the
 * plain state and lets the key's levels call the setters, each of which replaces the state if it
 * finds its object. A value call goes through Answer, which activates the controller and calls the
 * state's operation of the same name. The tables map numeric value ids to the public service's
 * methods.
 */
#include "focus/FocussableIDGetService.h"

#include "glue/Focus.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "model/devices/QTapeDevice.h"

namespace Service {
namespace {

using Svc = FocussableIDGetService;
using G = GetMembers<Svc>;

// The rows are not sorted by id, as 100 stands before 93, so a lookup must not count on ascending
// order. The row type fixes the result type of the methods listed.
constexpr ServiceMethodRow<G::Int> kInts[] = {
    {4, &Svc::actualWidth},
    {5, &Svc::dpsStatus},
    {29, &Svc::batteryStatus},
    {35, &Svc::busInterface},
    {38, &Svc::cacheStatus},
    {39, &Svc::cacheSizesReported},
    {49, &Svc::controllerName},
    {72, &Svc::expandPriority},
    {82, &Svc::hasBox},
    {83, &Svc::hasBoxname},
    {90, &Svc::hasLdrives},
    {91, &Svc::hasNoticeableChange},
    {100, &Svc::hasValidPartition},
    {93, &Svc::hasRemoteDeviceBus},
    {94, &Svc::hasSlot},
    {95, &Svc::hasSpare},
    {99, &Svc::hasSwvrSectors},
    {104, &Svc::hbaName},
    {112, &Svc::ifAllDrivesAssigned},
    {113, &Svc::ifArrayAccPresent},
    {117, &Svc::isConfigured},
    {119, &Svc::isExpanding},
    {120, &Svc::isFcal},
    {126, &Svc::isRebuilding},
    {127, &Svc::isRedundant},
    {128, &Svc::isResourceVolume},
    {131, &Svc::isSlotEmbedded},
    {132, &Svc::isSlotUnknown},
    {133, &Svc::isSourceVolume},
    {134, &Svc::isSpare},
    {138, &Svc::hasNoFailedPdrive},
    {160, &Svc::ldriveVolumeType},
    {172, &Svc::location},
    {183, &Svc::negotiatedWidth},
    {184, &Svc::osStatus},
    {196, &Svc::raid},
    {202, &Svc::rebuildPriority},
    {204, &Svc::redundancyStatus},
    {205, &Svc::redundantPath},
    {207, &Svc::redundantType},
    {208, &Svc::replicaState},
    {224, &Svc::status},
    {236, &Svc::transferSpeed},
};
constexpr ServiceMethodRow<G::Quad> kQuads[] = {
    {65, &Svc::driveSize},        {199, &Svc::readCacheSize},   {225, &Svc::stripe},
    {235, &Svc::totalMemorySize}, {248, &Svc::unusedSpaceSize}, {250, &Svc::writeCacheSize},
};
// expandPercentage and rebuildPercentage pack two numbers into one value, so whoever reads it must
// split the bytes: 6475 is 75 done and 25 to do.
constexpr ServiceMethodRow<G::Percent> kPercents[] = {
    {36, &Svc::cacheRatio},
    {71, &Svc::expandPercentage},
    {201, &Svc::rebuildPercentage},
};
constexpr ServiceMethodRow<G::StringList> kStringLists[] = {
    {77, &Svc::failedPdrives}, {154, &Svc::ldriveOsMap},       {187, &Svc::pdriveChoices},
    {219, &Svc::sparePdrives}, {242, &Svc::unassignedPdrives},
};
// Two methods stand under two ids each: arrayId under 13 and 246, ldriveId under 1 and 146.
// ldriveNumber has no row, so it cannot be asked for by id.
constexpr ServiceMethodRow<G::String> kStrings[] = {
    {7, &Svc::alpaPort},
    {8, &Svc::area},
    {13, &Svc::arrayId},
    {246, &Svc::arrayId},
    {11, &Svc::arrayCount},
    {28, &Svc::batteryPackCount},
    {30, &Svc::bay},
    {32, &Svc::box},
    {33, &Svc::boxname},
    {34, &Svc::bus},
    {41, &Svc::raidArraySerialNumber},
    {52, &Svc::vlmProductId},
    {53, &Svc::vlmVendorId},
    {55, &Svc::cylinder},
    {64, &Svc::domain},
    {80, &Svc::fwVer},
    {110, &Svc::head},
    {111, &Svc::hwRev},
    {101, &Svc::hbaAlpaPort},
    {102, &Svc::hbaArea},
    {103, &Svc::hbaDomain},
    {105, &Svc::hbaSlot},
    {106, &Svc::hbaWwId},
    {1, &Svc::ldriveId},
    {146, &Svc::ldriveId},
    {151, &Svc::ldriveCount},
    {185, &Svc::slotText},
    {191, &Svc::pdriveModel},
    {188, &Svc::pdriveCount},
    {195, &Svc::slotTextAlt},
    {206, &Svc::redundantSlot},
    {210, &Svc::scsiId},
    {211, &Svc::sectorPerTrack},
    {212, &Svc::serialNumber},
    {213, &Svc::slot},
    {214, &Svc::sourceVolume},
    {227, &Svc::surfaceScanDelay},
    {252, &Svc::wwId},
};
// Adding or dropping a row fails to compile until the count here is changed too. A wrong id or a
// repeated row in place of another passes unnoticed.
static_assert(std::size(kInts) == 43 && std::size(kQuads) == 6 && std::size(kPercents) == 3 &&
              std::size(kStringLists) == 5 && std::size(kStrings) == 38);

// The position in this list decides the kind of value, and the three NoValueRows hold the places
// of kinds this service does not answer.
const GetServiceMethodTables<Svc> kTables{NoValueRows{}, kInts,     NoValueRows{}, kQuads,
                                          NoValueRows{}, kPercents, kStringLists,  kStrings};

// The object in slot n of a model container, when n is a slot and holds one.
template <class Container>
auto* ElementInSlot(Container& container, int n) {
    // The call inside decltype is not evaluated; it only supplies the pointer type that the
    // container hands out.
    decltype(container.At(0)) element = nullptr;
    // The range test must come before the casts to 16 bits, where -1 would become 65535 and 65536
    // would become slot 0.
    if (n >= 0 && n < container.GetCapacity() && container.Contains(static_cast<std::uint16_t>(n)))
        element = container.At(static_cast<std::uint16_t>(n));
    return element;
}

}  // namespace

ServiceState::~ServiceState() = default;

// Gives each operation its base body: 0 for the number kinds, an empty string or an empty list for
// the others.
#define VLM_STATE_OPERATION(Type, name) \
    Type ServiceState::name(const FocussableIDGetServiceImpl&) const { return Type{}; }
VLM_FOCUS_OPERATIONS(VLM_STATE_OPERATION)
#undef VLM_STATE_OPERATION

FocussableIDGetServiceImpl::FocussableIDGetServiceImpl(std::unique_ptr<ContextCapsule> context)
    : context_(std::move(context)) {
    // A null context, or one of another type, makes the cast yield null, so controller_ stays null
    // and Answer returns empty values from then on.
    if (const auto* path = dynamic_cast<const ScsiControllerContext*>(context_.get()))
        controller_ = path->GetController();
    // Must follow the controller assignment, because the level setters do nothing while
    // controller_ is null.
    if (context_) FocussableIDGetServiceImpl::SetFocus(Glue::GetFocusKey(*context_));
}

FocussableIDGetServiceImpl::~FocussableIDGetServiceImpl() = default;

bool FocussableIDGetServiceImpl::IsValid() const {
    return marker_.IsValid() && controller_ != nullptr && controller_->IsValid() &&
           (array_ == nullptr || array_->IsValid()) && (logicalDrive_ == nullptr || logicalDrive_->IsValid()) &&
           (physicalDrive_ == nullptr || physicalDrive_->IsValid()) && state_->IsValid();
}

void FocussableIDGetServiceImpl::SetFocus(const std::string& focusKey) {
    // Cleared before the new path is sent; otherwise a key whose array is not found could have its
    // logical drive looked up in the array focused before.
    array_ = nullptr;
    logicalDrive_ = nullptr;
    physicalDrive_ = nullptr;
    // A key that names nothing this controller holds leaves the plain state.
    state_ = &plain_;
    Glue::Focus(focusKey).SendPath(*this);
}

std::string FocussableIDGetServiceImpl::GetFocusKey() { return context_ ? Glue::GetFocusKey(*context_) : ""; }

// The controller stays the one of the construction, whatever key the level names.
void FocussableIDGetServiceImpl::SetController(int) {
    if (controller_ != nullptr) state_ = &onController_;
}

void FocussableIDGetServiceImpl::SetArray(int number) {
    if (controller_ == nullptr) return;
    if (QArray* array = ElementInSlot(controller_->GetArrays(), number)) {
        array_ = array;
        state_ = &onArray_;
    }
}

void FocussableIDGetServiceImpl::SetLogicalDrive(int number) {
    // Logical drives are numbered within their array, so the array level must have been resolved
    // first. If it was not, the state reached so far stays.
    if (array_ == nullptr) return;
    if (QLogicalDrive* drive = ElementInSlot(array_->GetLogicalDrives(), number)) {
        logicalDrive_ = drive;
        state_ = &onLogicalDrive_;
    }
}

void FocussableIDGetServiceImpl::SetPhysicalDrive(int deviceIndex) {
    // Physical drives are looked up in the controller, so this level works with or without an
    // array in the key.
    if (controller_ == nullptr) return;
    if (QPhysicalDrive* drive = ElementInSlot(controller_->GetPhysicalDrives(), deviceIndex)) {
        physicalDrive_ = drive;
        state_ = &onPhysicalDrive_;
    }
}

void FocussableIDGetServiceImpl::SetTapeDevice(int deviceIndex) {
    if (controller_ == nullptr) return;
    for (auto tape = controller_->TapeDevicesBegin(); tape != controller_->TapeDevicesEnd(); ++tape) {
        // Tapes are searched by their device index instead of being fetched by slot. Without a
        // match the loop ends and the earlier state stays in force.
        if (tape->GetDeviceIndex() != deviceIndex) continue;
        tapeDevice_ = &*tape;
        state_ = &onTape_;
        return;
    }
}

template <class Type>
Type FocussableIDGetServiceImpl::Answer(Type (ServiceState::*operation)(const FocussableIDGetServiceImpl&)
                                            const) const {
    // Has to come first, since the activation below dereferences the controller.
    if (controller_ == nullptr) return Type{};
    // A named local, so that it is still alive while the state's operation runs and is destroyed
    // only after the result has been formed.
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);
    // The member pointer names the operation in ServiceState, but the call is virtual and reaches
    // the override of the state selected by the focus.
    return (state_->*operation)(*this);
}

#define VLM_IMPL_VALUE(Type, name) \
    Type FocussableIDGetServiceImpl::name() { return Answer(&ServiceState::name); }
VLM_FOCUS_OPERATIONS(VLM_IMPL_VALUE)
#undef VLM_IMPL_VALUE

FocussableIDGetService::FocussableIDGetService(std::unique_ptr<ContextCapsule> context)
    : impl_(std::make_unique<FocussableIDGetServiceImpl>(std::move(context))) {}

FocussableIDGetService::~FocussableIDGetService() = default;

bool FocussableIDGetService::IsValid() const { return marker_.IsValid() && impl_->IsValid(); }

const GetServiceMethodTables<FocussableIDGetService>& FocussableIDGetService::GetMethodTables() const {
    return kTables;
}

}  // namespace Service
