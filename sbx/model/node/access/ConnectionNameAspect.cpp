/*
 * Lets the names of a controller's host connections be edited on a private copy of that
 * controller, so the original is left alone until the names are applied. Name changes go into the
 * copy's connection-name table, after which the host list, built on the copy's own context, is
 * refreshed to show them. Applying clears the target's table and fills it from the copy. Without a
 * controller in the context there is no copy, and the editing and applying calls do nothing.
 */
#include "model/node/access/ConnectionNameAspect.h"

#include "model/node/controller/ContextLookup.h"
#include "model/node/planning/FaultReceiver.h"
#include "model/node/access/HostAccessReceivers.h"
#include "model/devices/PathContext.h"
#include "model/node/controller/QScsiController.h"
#include "model/keys/ReferenceCount.h"

ConnectionNameAspect::ConnectionNameAspect(const ContextCapsule& context) : context_(context.Clone()) {
    QScsiController* controller = ControllerOf(*context_);
    if (controller == nullptr) return;
    ActiveControllerGuard guard(*controller);
    copy_ = std::make_unique<QScsiController>(*controller);
    // The list works from the copy's context, so it shows edits made here and not the state of the
    // original.
    const ContextHandle copyContext = copy_->GetContextHandle();
    if (copyContext.Get() != nullptr) hostList_.Reset(new HostAdapterAccessList(*copyContext.Get()));
}

ConnectionNameAspect::~ConnectionNameAspect() {
    errorReceiver_ = nullptr;
    // The list's context comes from the copy, so the list goes first. Left to the implicit order,
    // copy_ would be destroyed before it, being declared later.
    hostList_.Reset();
    copy_.reset();
    context_.reset();
}

bool ConnectionNameAspect::IsValid() const {
    return CSignature::IsValid() && context_ && hostList_.Get() != nullptr && hostList_.Get()->IsValid() && copy_ &&
           copy_->IsValid() && (errorReceiver_ == nullptr || errorReceiver_->IsValid());
}

void ConnectionNameAspect::SetErrorReceiver(ErrorReceiver* receiver) { errorReceiver_ = receiver; }
void ConnectionNameAspect::ClearErrorReceiver(ErrorReceiver* receiver) {
    // A receiver that has since been replaced cannot clear its successor.
    if (errorReceiver_ == receiver) errorReceiver_ = nullptr;
}

// Needs a host list, which is absent when the context had no controller; IsValid tells.
HostAdapterAccessList::Iterator ConnectionNameAspect::HostsBegin() const { return hostList_.Get()->Begin(); }
HostAdapterAccessList::Iterator ConnectionNameAspect::HostsEnd() const { return hostList_.Get()->End(); }

void ConnectionNameAspect::SetConnectionName(const std::string& host, const std::string& name) {
    if (!copy_) return;
    ActiveControllerGuard guard(*copy_);
    ConnectionNameTable table = copy_->CreateConnectionNameTable();
    const WorldWideName key = HostNameOf(*copy_, host);
    // Text that gives no usable name is dropped without a report to the receiver.
    if (key.IsEmpty()) return;
    // Only a new host needs a row. Renaming a known one works even when the table is full.
    if (!table.Contains(key) && table.GetRowCount() >= table.GetCapacity()) {
        if (errorReceiver_ != nullptr) errorReceiver_->ReceiveFault(QError(kFaultConnectionNamesFull));
        return;
    }
    table.SetName(key, name);
    copy_->PrepareCommit();
    if (hostList_.Get() != nullptr) hostList_.Get()->Refresh();
}

void ConnectionNameAspect::RemoveConnectionName(const std::string& host) {
    if (!copy_) return;
    ActiveControllerGuard guard(*copy_);
    const WorldWideName key = HostNameOf(*copy_, host);
    if (key.IsEmpty()) return;
    ConnectionNameTable table = copy_->CreateConnectionNameTable();
    // Blanks the name but keeps the row, so this frees no room for another host.
    table.RemoveName(key);
    copy_->PrepareCommit();
    if (hostList_.Get() != nullptr) hostList_.Get()->Refresh();
}

void ConnectionNameAspect::ReportCapabilities(ConnectionNameCapabilityReceiver& receiver) const {
    receiver.ReceiveMaximumNameLength(kConnectionNameLength);
    receiver.ReceiveMaximumNameCount(kConnectionNameCapacity);
}

void ConnectionNameAspect::ApplyTo(QScsiController& target) {
    if (!copy_) return;
    ActiveControllerGuard guard(*copy_);
    // Read before the target is activated, while the copy is still the active controller.
    const ConnectionNameTable names = copy_->CreateConnectionNameTable();
    target.Activate();
    ConnectionNameTable onTarget = target.CreateConnectionNameTable();
    // Names missing from the copy vanish from the target this way. Rows with an all-zero
    // identifier are not carried over either, so the target may end up with fewer rows than the
    // copy.
    onTarget.RemoveAll();
    for (auto it = names.Begin(); it != names.End(); ++it) onTarget.SetName(it->first, it->second);
    target.PrepareCommit();
}

void ConnectionNameAspect::ApplyToContextController() {
    if (QScsiController* controller = context_ ? ControllerOf(*context_) : nullptr) ApplyTo(*controller);
}

bool ConnectionNameAspect::CanUse(const ContextCapsule& context, QError& error) {
    QScsiController* controller = ControllerOf(context);
    if (controller == nullptr) return false;
    ActiveControllerGuard guard(*controller);
    const bool usable = controller->CanUseSsp(error);
    // Tested only after the first check has passed, so that its own error is not overwritten.
    // Without a controller the result is false and error stays untouched.
    if (usable && controller->GetPhysicalDrives().GetCount() == 0) {
        error = QError(kFaultSspWithoutDrives);
        return false;
    }
    return usable;
}
