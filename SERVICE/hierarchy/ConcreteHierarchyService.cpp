/*
 * Walks one controller's object tree in a fixed order and hands each node, as a level and a focus
 * key, to a receiver. The service takes its controller from the path it owns; without one the walk
 * sends nothing and the focus is empty. LastChildImpl is itself such a receiver: its constructor
 * runs one walk over the service and keeps the nodes that close a branch. Contains builds that
 * index when first asked and then answers from it, so it depends on SendHierarchy reporting a
 * parent before its children.
 */
#include "hierarchy/ConcreteHierarchyService.h"

#include "glue/Focus.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "model/devices/QTapeDevice.h"

namespace Service {
namespace {

using G = GetMembers<ConcreteHierarchyService>;

// "FOCUS".
constexpr ServiceMethodRow<G::String> kStrings[] = {{79, &ConcreteHierarchyService::GetFocus}};
// The position of an argument is its kind: seven empty tables come first, so kStrings is the table
// for kind 8, the one GetString asks.
const GetServiceMethodTables<ConcreteHierarchyService> kTables{
    NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{}, kStrings};

}  // namespace

LastChildImpl::LastChildImpl(Hierarchy& tree) {
    tree.SendHierarchy(*this);
    // No later node comes to end the branches still open, so what is left on the stack is last at
    // its level.
    while (!pending_.empty()) {
        lastChildren_.emplace(pending_.back().level, pending_.back().key);
        pending_.pop_back();
    }
}

LastChildImpl::~LastChildImpl() = default;

// A node ends the pending one of a deeper level (its branch is over) and
// replaces the pending one of its own level (a later sibling).
void LastChildImpl::Receive(const ServiceValue& level, std::string key) {
    // Levels on the stack rise strictly from bottom to top. With levels 1, 2, 3, 3, 2 the second 3
    // replaces the first unrecorded; the final 2 then records that second 3, drops the earlier 2
    // and takes its place.
    while (!pending_.empty() && pending_.back().level >= level.Get()) {
        if (level.Get() < pending_.back().level) lastChildren_.emplace(pending_.back().level, pending_.back().key);
        pending_.pop_back();
    }
    pending_.push_back({level.Get(), std::move(key)});
}

bool LastChildImpl::Contains(const std::string& focusKey, int level) const {
    // A level can hold several last children, one for each parent whose branch ended there, hence
    // a range and not a single entry.
    const auto [first, last] = lastChildren_.equal_range(level);
    for (auto it = first; it != last; ++it)
        if (it->second == focusKey) return true;
    return false;
}

ConcreteHierarchyService::ConcreteHierarchyService(std::unique_ptr<ContextCapsule> path) : path_(std::move(path)) {
    // The cast also gives null for a null path, so controller_ then keeps its null default.
    if (const auto* context = dynamic_cast<const ScsiControllerContext*>(path_.get()))
        controller_ = context->GetController();
}

ConcreteHierarchyService::~ConcreteHierarchyService() {
    lastChildren_.reset();
    controller_ = nullptr;
}

bool ConcreteHierarchyService::IsValid() const {
    return marker_.IsValid() && Hierarchy::IsValid() && path_ && path_->IsValid() && controller_ != nullptr &&
           controller_->IsValid() && (!lastChildren_ || lastChildren_->IsValid());
}

std::string ConcreteHierarchyService::GetFocus() { return controller_ ? Glue::GetFocusKey(*controller_) : ""; }

const GetServiceMethodTables<ConcreteHierarchyService>& ConcreteHierarchyService::GetMethodTables() const {
    return kTables;
}

void ConcreteHierarchyService::SendHierarchy(HierarchyReceiver& receiver) {
    if (controller_ == nullptr) return;
    // Declared before the activation so that its scope covers both that call and the whole walk.
    ActiveControllerGuard guard;
    ApplyManipulator(*controller_, ActivateController);

    receiver.ReportController(ServiceValue::Controller(), Glue::GetFocusKey(*controller_));

    // Drive containers keep no labels of their own: their label order is the
    // slot order, ascending device index, and the spares follow the data drives.
    const QContainer<QPhysicalDrive>& drives = controller_->GetPhysicalDrives();
    for (uint16_t index = 0; index < drives.GetCapacity(); ++index) {
        const QPhysicalDrive* drive = drives.Get(index);
        if (drive != nullptr && !drive->IsArrayMember() && !drive->IsSpare())
            receiver.ReportUnassignedDrive(ServiceValue::UnassignedDrive(), Glue::GetFocusKey(*drive));
    }

    const QScsiController::Arrays& arrays = controller_->GetArrays();
    for (uint16_t slot = 0; slot < arrays.GetCapacity(); ++slot) {
        const QArray* array = arrays.Get(slot);
        if (array == nullptr) continue;
        const std::string arrayKey = Glue::GetFocusKey(*array);
        receiver.ReportArray(ServiceValue::Array(), arrayKey);
        const QSparePhysicalDriveContainer& members = array->GetDrives();
        for (uint16_t index = 0; index < members.GetCapacity(); ++index) {
            const QPhysicalDrive* drive = members.Get(index);
            if (drive != nullptr && (drive->IsArrayMember() || drive->IsSpare()))
                receiver.ReportArrayDrive(ServiceValue::ArrayDrive(), Glue::GetFocusKey(*drive));
        }
        for (uint16_t index = 0; index < members.GetCapacity(); ++index) {
            const QPhysicalDrive* spare = members.GetSpare(index);
            if (spare != nullptr && (spare->IsArrayMember() || spare->IsSpare()))
                receiver.ReportArrayDrive(ServiceValue::ArrayDrive(), Glue::GetFocusKey(*spare));
        }
        const QArray::LogicalDrives& logicalDrives = array->GetLogicalDrives();
        // Logical drives are walked in label order, not slot order; a label without a drive is
        // skipped.
        for (uint16_t i = 0; i < logicalDrives.GetLabels().GetCount(); ++i)
            if (const QLogicalDrive* drive = logicalDrives.Get(logicalDrives.GetLabels().GetLabel(i)))
                receiver.ReportLogicalDrive(ServiceValue::LogicalDrive(), Glue::GetFocusKey(*drive));
        // The marker carries the array's own key, so only the level tells it from the array node.
        if (array->HasDriveFault() || array->HasFreeSpace())
            receiver.ReportUnusedSpace(ServiceValue::ArrayFault(), arrayKey);
    }

    for (auto tape = controller_->TapeDevicesBegin(); tape != controller_->TapeDevicesEnd(); ++tape)
        receiver.ReportTapeDrive(ServiceValue::TapeDrive(), Glue::GetFocusKey(*tape));
}

bool ConcreteHierarchyService::Contains(std::string focusKey, ServiceValue level) {
    // The walk started here does not touch lastChildren_, so it cannot come back into this branch.
    // The index is not rebuilt when the tree changes later.
    if (!lastChildren_) lastChildren_ = std::make_unique<LastChildImpl>(*this);
    return lastChildren_->Contains(focusKey, level.Get());
}

}  // namespace Service
