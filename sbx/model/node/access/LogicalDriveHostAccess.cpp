// The host access of one logical drive, edited on a private copy of its
// controller and carried over to a live logical drive.
#include <algorithm>

#include "model/node/access/AccessControlList.h"
#include "model/node/access/ConnectionNameAspect.h"
#include "model/node/planning/FaultReceiver.h"
#include "model/node/access/HostAccess.h"
#include "model/node/access/HostAccessReceivers.h"
#include "model/node/access/HostMode.h"
#include "model/node/controller/ContextLookup.h"
#include "model/devices/PathContext.h"
#include "model/node/controller/QScsiController.h"
#include "model/parts/WorldWideNameSource.h"

namespace {

// A target's settings may hide the drive from a host that could see it.
constexpr int kFaultAccessRestricted = 1096;

}  // namespace

// Without a controller or a logical drive in the context, the constructor stops early and leaves
// copy_ empty; IsValid is then false. Otherwise the access list, host modes and host list are all
// taken from the private copy, so edits stay off the live controller until ApplyTo.
LogicalDriveHostAccess::LogicalDriveHostAccess(const ContextCapsule& logicalDriveContext)
    : context_(logicalDriveContext.Clone()) {
    QScsiController* controller = ControllerOf(*context_);
    const QLogicalDrive* drive = LogicalDriveOf(*context_);
    if (controller == nullptr || drive == nullptr) return;
    ActiveControllerGuard guard(*controller);
    copy_ = std::make_unique<QScsiController>(*controller);
    // The copy has to be active while its parts are set up; the guard above was opened for the
    // original controller.
    copy_->Activate();
    // The drive is looked up again by number in the copy, because the context's drive belongs to
    // the live controller.
    if (const QLogicalDrive* mine = FindLogicalDrive(*copy_, drive->GetNumber()))
        accessList_ = mine->GetAccessControlList();
    if (copy_->SupportsHostModes()) hostModes_.Reset(new HostMode(*copy_));
    const ContextHandle copyContext = copy_->GetContextHandle();
    if (copyContext.Get() != nullptr) hostList_ = std::make_unique<HostAdapterAccessList>(*copyContext.Get());
}

// Everything that came from the copy is released before the copy itself. The explicit order
// matters for hostList_: it is declared before copy_, so default member destruction would drop it
// after the controller its context came from.
LogicalDriveHostAccess::~LogicalDriveHostAccess() {
    accessReceiver_ = nullptr;
    errorReceiver_ = nullptr;
    nameAspect_ = AspectHandle<ConnectionNameAspect>();
    hostModes_.Reset();
    accessList_.Reset();
    hostList_.reset();
    copy_.reset();
}

// Receivers and host modes are optional and are checked only when present. The context, host list,
// copy and access list are required.
bool LogicalDriveHostAccess::IsValid() const {
    return CSignature::IsValid() && context_ && (accessReceiver_ == nullptr || accessReceiver_->IsValid()) &&
           (errorReceiver_ == nullptr || errorReceiver_->IsValid()) && hostList_ && hostList_->IsValid() && copy_ &&
           copy_->IsValid() && accessList_.Get() != nullptr && accessList_.Get()->IsValid() &&
           (hostModes_.Get() == nullptr || hostModes_.Get()->IsValid());
}

// A context without a controller gives false with no error added; a refusal by the controller adds
// its reason.
bool LogicalDriveHostAccess::CanUseSsp(const ContextCapsule& context, QErrorList& errors) {
    QScsiController* controller = ControllerOf(context);
    if (controller == nullptr) return false;
    QError error;
    if (controller->CanUseSsp(error)) return true;
    errors.Add(error);
    return false;
}

WorldWideName LogicalDriveHostAccess::NameOf(const std::string& host) const {
    return copy_ ? HostNameOf(*copy_, host) : WorldWideName();
}

// Passes the faults on one at a time in list order; without a receiver they are dropped.
void LogicalDriveHostAccess::Raise(const QErrorList& errors) const {
    if (errorReceiver_ == nullptr) return;
    for (QErrorListIterator it = errors.GetIterator(); it.HasCurrent(); ++it)
        errorReceiver_->ReceiveFault(*it.Current());
}

// Fetched on first use and then kept, so successive name edits and the final ApplyTo work through
// the same handle.
ConnectionNameAspect* LogicalDriveHostAccess::NameAspect() {
    if (!copy_) return nullptr;
    if (nameAspect_.Get() == nullptr) nameAspect_ = copy_->GetConnectionNameAspect();
    return nameAspect_.Get();
}

// Receivers and reports.

void LogicalDriveHostAccess::SetAccessReceiver(HostAccessReceiver* receiver) {
    accessReceiver_ = receiver;
    ReportFlag();
    ReportHosts();
}

void LogicalDriveHostAccess::ClearAccessReceiver(HostAccessReceiver* receiver) {
    // Only the receiver currently set can be cleared, so a late call from one already replaced
    // does not disconnect its successor.
    if (accessReceiver_ == receiver) accessReceiver_ = nullptr;
}

void LogicalDriveHostAccess::SetErrorReceiver(ErrorReceiver* receiver) { errorReceiver_ = receiver; }

void LogicalDriveHostAccess::ClearErrorReceiver(ErrorReceiver* receiver) {
    if (errorReceiver_ == receiver) errorReceiver_ = nullptr;
}

void LogicalDriveHostAccess::ReportFlag() {
    AccessControlList* list = accessList_.Get();
    // Lists without a switch send no flag at all, rather than a false one.
    if (accessReceiver_ == nullptr || list == nullptr || !list->HasEnableSwitch()) return;
    accessReceiver_->ReceiveAccessControlEnabled(list->IsEnabled());
}

void LogicalDriveHostAccess::ReportHosts() {
    AccessControlList* list = accessList_.Get();
    if (accessReceiver_ == nullptr || list == nullptr || !hostList_) return;
    HostAdapterAccessSet granted;
    for (const WorldWideName& name : *list) {
        // Names are matched by their formatted text. A granted name with no record in the host
        // list is left out of the report, and the set holds a host once even if it matches
        // repeatedly.
        const std::string text = WorldWideNameSource::FormatWorldWideName(name);
        for (auto record = hostList_->Begin(); record != hostList_->End(); ++record)
            if (record->GetWorldWideNameText() == text) granted.insert(*record);
    }
    // Sent for an empty set too, so the receiver learns that no known host has access any more.
    accessReceiver_->ReceiveHostsWithAccess(granted.begin(), granted.end());
}

void LogicalDriveHostAccess::ReportCapabilities(HostAccessCapabilityReceiver& receiver) {
    if (hostList_) receiver.ReceiveHostAdapters(hostList_->Begin(), hostList_->End());
    if (AccessControlList* list = accessList_.Get()) receiver.ReceiveAccessControlSwitchable(list->HasEnableSwitch());
    // The aspect adds the connection-name limits, which the receiver can take because it extends
    // the connection-name receiver.
    if (ConnectionNameAspect* aspect = NameAspect()) aspect->ReportCapabilities(receiver);
}

// Access.

void LogicalDriveHostAccess::Grant(const std::string& host) {
    AccessControlList* list = accessList_.Get();
    const WorldWideName name = NameOf(host);
    if (list == nullptr || name.IsEmpty()) return;
    QError error;
    if (list->CanGrantAccess(name, error)) {
        list->GrantAccess(name);
        return;
    }
    QErrorList errors;
    errors.Add(error);
    Raise(errors);
}

void LogicalDriveHostAccess::Revoke(const std::string& host) {
    AccessControlList* list = accessList_.Get();
    const WorldWideName name = NameOf(host);
    if (list != nullptr && !name.IsEmpty()) list->RevokeAccess(name);
}

void LogicalDriveHostAccess::RevokeAll() {
    if (AccessControlList* list = accessList_.Get()) list->RevokeAll();
    // Reported even without an access list to edit, though ReportHosts then sends nothing.
    ReportHosts();
}

void LogicalDriveHostAccess::SetAccessFlag() {
    if (AccessControlList* list = accessList_.Get()) list->Enable();
    // The flag goes out before the hosts, the same order as in SetAccessReceiver.
    ReportFlag();
    ReportHosts();
}

void LogicalDriveHostAccess::ClearAccessFlag() {
    if (AccessControlList* list = accessList_.Get()) list->Disable();
    ReportFlag();
    ReportHosts();
}

// Connection names go through the copy's aspect, which the copy then takes
// over, so that the host list shows them.

void LogicalDriveHostAccess::SetConnectionName(const std::string& host, const std::string& name) {
    ConnectionNameAspect* aspect = NameAspect();
    if (aspect == nullptr || NameOf(host).IsEmpty()) return;
    // The aspect borrows the error receiver for this one call, so that it does not keep a pointer
    // its owner may clear later.
    aspect->SetErrorReceiver(errorReceiver_);
    aspect->SetConnectionName(host, name);
    aspect->ClearErrorReceiver(errorReceiver_);
    // The order counts: the copy must hold the new name before the host list is refreshed from it.
    aspect->ApplyTo(*copy_);
    hostList_->Refresh();
}

void LogicalDriveHostAccess::RemoveConnectionName(const std::string& host) {
    ConnectionNameAspect* aspect = NameAspect();
    if (aspect == nullptr || NameOf(host).IsEmpty()) return;
    aspect->RemoveConnectionName(host);
    aspect->ApplyTo(*copy_);
    hostList_->Refresh();
}

// Host modes.

std::string LogicalDriveHostAccess::GetHostMode(const std::string& host) const {
    const WorldWideName name = NameOf(host);
    return hostModes_.Get() != nullptr && !name.IsEmpty() ? hostModes_.Get()->GetHostModeName(name) : std::string();
}

// False without a new error means that the controller could be configured, but there is no host
// mode table or the text gives no name.
bool LogicalDriveHostAccess::CanSetHostMode(const std::string& host, const std::string&, QErrorList& errors) {
    if (!copy_) return false;
    QError error;
    bool allowed = HostMode::CanConfigureHostModes(*copy_, error);
    const WorldWideName name = NameOf(host);
    // The table is asked only once the controller itself has passed, so error still holds the
    // first refusal.
    if (allowed && hostModes_.Get() != nullptr && !name.IsEmpty()) allowed = hostModes_.Get()->CanAddHost(name, error);
    if (!allowed) errors.Add(error);
    return allowed && hostModes_.Get() != nullptr && !name.IsEmpty();
}

void LogicalDriveHostAccess::SetHostMode(const std::string& host, const std::string& hostMode) {
    const WorldWideName name = NameOf(host);
    if (hostModes_.Get() == nullptr || name.IsEmpty()) return;
    // HostMode saves into the copy's working data, which is why the host list is refreshed only
    // afterwards.
    hostModes_.Get()->SetHostMode(name, hostMode);
    hostList_->Refresh();
}

bool LogicalDriveHostAccess::CanRemoveHostMode(const std::string& host, QErrorList& errors) {
    const WorldWideName name = NameOf(host);
    if (hostModes_.Get() == nullptr || name.IsEmpty()) return false;
    QError error;
    if (hostModes_.Get()->CanRemoveHost(name, error)) return true;
    errors.Add(error);
    return false;
}

void LogicalDriveHostAccess::RemoveHostMode(const std::string& host) {
    const WorldWideName name = NameOf(host);
    if (hostModes_.Get() == nullptr || name.IsEmpty()) return;
    // Marks the host's record in the copy; the live controller sees the mark once ApplyTo copies
    // the attributes.
    hostModes_.Get()->RemoveHost(name);
    hostList_->Refresh();
}

const std::string* LogicalDriveHostAccess::HostModesBegin() const {
    // Points straight into the mode name vector, so the range lasts only while hostModes_ lives
    // and its table is not loaded again.
    return hostModes_.Get() != nullptr ? hostModes_.Get()->GetModeNames().data() : nullptr;
}

const std::string* LogicalDriveHostAccess::HostModesEnd() const {
    if (hostModes_.Get() == nullptr) return nullptr;
    const HostMode::ModeNames& names = hostModes_.Get()->GetModeNames();
    return names.data() + names.size();
}

// Carrying the settings over.

void LogicalDriveHostAccess::ApplyTo(const ContextCapsule& target) {
    QScsiController* controller = ControllerOf(target);
    QLogicalDrive* drive = LogicalDriveOf(target);
    AccessControlList* mine = accessList_.Get();
    if (controller == nullptr || drive == nullptr || mine == nullptr) return;
    ActiveControllerGuard guard(*controller);
    const CountedHandle<AccessControlList> theirs = drive->GetAccessControlList();
    AccessControlList* list = theirs.Get();
    if (list == nullptr) return;
    // Emptied first so that hosts revoked in the copy lose access here too. If the copy grants A
    // and B and the target had B and C, the target ends with A and B.
    list->RevokeAll();
    for (const WorldWideName& name : *mine) list->GrantAccess(name);
    // Without a switch on the edited list there is no setting to carry, and the target's own state
    // stays.
    if (mine->HasEnableSwitch()) {
        if (mine->IsEnabled())
            list->Enable();
        else
            list->Disable();
    }
    drive->RefreshAfterChange();
    controller->PrepareCommit();
    if (ConnectionNameAspect* aspect = NameAspect()) aspect->ApplyTo(*controller);
    // Copies the whole attribute block, removal marks included, and prepares the target's commit
    // itself.
    if (hostModes_.Get() != nullptr) hostModes_.Get()->CopyTo(*controller);
    // Asked of the target's list after grants and switch are in place. The fault is a notice only:
    // the settings have already been carried over and are not undone.
    if (list->RestrictsAccess()) {
        QErrorList errors;
        errors.Add(kFaultAccessRestricted);
        Raise(errors);
    }
}

// Applies the edits to the logical drive this object was built from, through the context cloned in
// the constructor.
void LogicalDriveHostAccess::Commit() {
    if (context_) ApplyTo(*context_);
}
