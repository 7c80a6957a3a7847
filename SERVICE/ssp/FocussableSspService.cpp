// Selective storage presentation: every change goes through a host-access
// object of the focused logical drive into the controller image.
#include "ssp/FocussableSspService.h"

#include <algorithm>

#include "base/LocalCountACLReceiver.h"
#include "common/ChoiceIds.h"
#include "common/LogicalDriveFocusSorter.h"
#include "common/ServiceChecks.h"
#include "common/ServiceMaps.h"
#include "glue/Focus.h"
#include "model/node/access/AccessControlList.h"
#include "model/node/controller/ContextLookup.h"
#include "model/node/access/HostAccess.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "values/QError.h"

namespace Service {
namespace {

using G = GetMembers<FocussableSspService>;
using S = SetMembers<FocussableSspService>;

// The host mode name that SetHostMode takes as a wish to drop the host's own mode; it is compared
// exactly, so another spelling is handled as an ordinary mode name.
constexpr char kDefaultHostMode[] = "Default";

// "SSP_STATE", "HAS_ACCESS", "LOCATION", "STATUS", "HAS_REMOVED_ACCESS",
// "HAS_SSP_SUPPORT", "HAS_SSP_V1", "HAS_SSP_V2", "HAS_HOST_MODE_SUPPORT",
// "IS_DEFAULT_HOST_MODE_POSSIBLE".
constexpr ServiceMethodRow<G::Int> kInts[] = {
    {223, &FocussableSspService::GetSspState},       {81, &FocussableSspService::HasAccess},
    {172, &FocussableSspService::GetLocation},       {224, &FocussableSspService::GetStatus},
    {92, &FocussableSspService::HasRemovedAccess},   {96, &FocussableSspService::HasSspSupport},
    {97, &FocussableSspService::HasSspV1},           {98, &FocussableSspService::HasSspV2},
    {87, &FocussableSspService::HasHostModeSupport}, {244, &FocussableSspService::IsDefaultHostModePossible},
};
// "HBA_WW_IDS", "HBA_WW_IDS_WITH_ACCESS", "SSP_LDRIVE_CHOICES", "POSSIBLE_HOST_MODES".
constexpr ServiceMethodRow<G::StringList> kStringLists[] = {
    {107, &FocussableSspService::GetAdapterIds},
    {108, &FocussableSspService::GetAdapterIdsWithAccess},
    {222, &FocussableSspService::GetSspDriveChoices},
    {194, &FocussableSspService::GetPossibleHostModes},
};
// "FOCUS", "CONN_NAME", "MAX_CONN_NAME_LEN", "CURRENT_HOST_MODE".
constexpr ServiceMethodRow<G::String> kStrings[] = {
    {79, &FocussableSspService::GetFocus},
    {46, &FocussableSspService::GetConnectionName},
    {177, &FocussableSspService::GetMaxConnectionNameLength},
    {54, &FocussableSspService::GetCurrentHostMode},
};
// The row arrays are matched to the table's members by position and by their value type, so an
// empty NoValueRows has to stand wherever this service has no rows of a kind. A new kind of value
// replaces the placeholder at its place rather than being appended.
const GetServiceMethodTables<FocussableSspService> kGetTables{
    NoValueRows{}, kInts, NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{}, kStringLists, kStrings};

// "REMOVE_CONN_NAME".
constexpr ServiceMethodRow<S::Plain> kPlain[] = {{66, &FocussableSspService::RemoveConnectionName}};
// "SSP_STATE".
constexpr ServiceMethodRow<S::Choice> kChoices[] = {{71, &FocussableSspService::SetSspState}};
// "GRANT_ACCESS_TO".
constexpr ServiceMethodRow<S::TextList> kTextLists[] = {{42, &FocussableSspService::GrantAccessTo}};
// "ADD_ACCESS_FOR", "REMOVE_ACCESS_FOR", "HBA_FOCUS", "LDRIVE_FOCUS",
// "CONN_NAME", "HOST_MODE".
constexpr ServiceMethodRow<S::Text> kTexts[] = {
    {7, &FocussableSspService::AddAccessFor},       {65, &FocussableSspService::RemoveAccessFor},
    {43, &FocussableSspService::SetAdapterFocus},   {53, &FocussableSspService::SetDriveFocus},
    {17, &FocussableSspService::SetConnectionName}, {45, &FocussableSspService::SetHostMode},
};
// Positional like the getters' table: each NoCommandRows holds the place of a command kind this
// service does not take.
const SetServiceMethodTables<FocussableSspService> kSetTables{
    kPlain, kChoices, NoCommandRows{}, NoCommandRows{}, NoCommandRows{}, NoCommandRows{}, kTextLists, kTexts};

// A connection name the controller can keep: at most its length, no
// control characters.
bool IsStorableName(const std::string& name) {
    // The length test counts bytes and accepts a name of exactly kConnectionNameLength. An empty
    // name passes both tests, which SetConnectionName relies on to remove a name without setting
    // another.
    if (name.size() > static_cast<std::size_t>(kConnectionNameLength)) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Without the cast, a char above 0x7F is negative where char is signed and would count as
        // a control character. With it, byte 0xE9 is 233 and passes, while 0x1F and 0x7F are
        // refused.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// A focus key names at least one level; a text without letters parses
// without naming any.
bool IsFocusKey(const std::string& text) {
    Glue::Focus focus;
    // Both tests are needed: Parse alone also accepts a text that names no level, and SetFocus
    // would then take a host adapter's text for a drive key.
    return focus.Parse(text) && !focus.GetKey().empty();
}

// The controller active for the length of a test or walk.
template <class Work>
auto WithActive(QScsiController* controller, Work work) {
    // The decltype operand is not evaluated, so a null controller does no harm here. The work must
    // return a value that can be default-constructed, since that value is the answer without a
    // controller: false for a test, an empty list for a walk. Work done for its effect therefore
    // returns true.
    decltype(work(*controller)) result{};
    if (controller == nullptr) return result;
    ActiveControllerGuard guard(*controller);
    // The result is stored while the guard still lives, so the whole of the work runs with the
    // controller active.
    result = work(*controller);
    return result;
}

}  // namespace

// The state stays kNone until a read reports through ReceiveAccessControlEnabled, so GetSspState
// can answer kNone for a drive whose access was not read yet.
FocussableSspService::FocussableSspService(std::unique_ptr<ContextCapsule> path)
    : path_(std::move(path)), sspState_(Choice::kNone) {}

FocussableSspService::~FocussableSspService() = default;

bool FocussableSspService::IsValid() const {
    // A null path is a legal argument of the constructor, so it is tested here before it is asked
    // for its own validity.
    return marker_.IsValid() && Focussable::IsValid() && path_ != nullptr && path_->IsValid();
}

// Controller and Drive look the object up in the path on each call and keep no pointer, so a move
// of the drive focus takes effect with the next call. Both give null without a path.
QScsiController* FocussableSspService::Controller() const { return path_ ? ControllerOf(*path_) : nullptr; }
QLogicalDrive* FocussableSspService::Drive() const { return path_ ? LogicalDriveOf(*path_) : nullptr; }

// Receivers.

void FocussableSspService::ReceiveHostsWithAccess(HostAccessReceiver::HostIterator first,
                                                  HostAccessReceiver::HostIterator last) {
    // The set is replaced, not merged, so hosts of a drive focused earlier drop out. A record
    // pointer from FindAdapter must not be kept across a Refresh for the same reason.
    withAccess_ = HostAdapterAccessSet(first, last);
}

void FocussableSspService::ReceiveAccessControlEnabled(bool enabled) {
    sspState_ = enabled ? Choice::kEnable : Choice::kDisable;
}

void FocussableSspService::ReceiveMaximumNameLength(int characters) { maxNameLength_ = characters; }

void FocussableSspService::ReceiveHostAdapters(HostAccessCapabilityReceiver::HostIterator first,
                                               HostAccessCapabilityReceiver::HostIterator last) {
    // These are the adapters the capability report names; location, login status and connection
    // name are looked up here, while withAccess_ answers who has access.
    known_ = HostAdapterAccessSet(first, last);
}

// Reads the focused drive's access into withAccess_, known_, sspState_ and maxNameLength_ through
// the receiver methods above, and hands back the object for further edits. When it returns null
// those members keep the values of the last successful read, so a caller must test the result
// before it uses any of them.
std::unique_ptr<LogicalDriveHostAccess> FocussableSspService::Refresh() {
    refreshPending_ = false;  // this read is the one a focus move left due
    if (Drive() == nullptr) return nullptr;
    auto access = std::make_unique<LogicalDriveHostAccess>(*path_);
    if (!access->IsValid()) return nullptr;
    // The service is attached as receiver just for this read and detached at once, so the returned
    // object, which callers go on to edit and commit, is not left with the service as its access
    // receiver.
    access->SetAccessReceiver(this);
    access->ClearAccessReceiver(this);
    access->ReportCapabilities(*this);
    return access;
}

const HostAdapterAccessRecord* FocussableSspService::FindAdapter(const HostAdapterAccessSet& set,
                                                                 const std::string& text) {
    // The text must match exactly. The result points into the set that was passed, so it lives no
    // longer than that set's contents; callers search right after Refresh and use the record
    // before the next one.
    for (const HostAdapterAccessRecord& record : set)
        if (record.GetWorldWideNameText() == text) return &record;
    return nullptr;
}

bool FocussableSspService::IsSsp1Usable() const {
    // The Service:: prefix is required: inside the class the plain name finds this member, which
    // takes no argument, and hides the free function that takes the controller.
    return WithActive(Controller(), [](QScsiController& c) { return Service::IsSsp1Usable(c); });
}

bool FocussableSspService::IsSsp2Usable() const {
    return WithActive(Controller(), [](QScsiController& c) { return Service::IsSsp2Usable(c); });
}

// The drives the presentation pages list, in logical-drive order.
std::vector<QLogicalDrive*> FocussableSspService::SspDrives() const {
    // The whole walk, including the feature tests of each drive, runs with the controller active;
    // without a controller the list is empty.
    return WithActive(Controller(), [](QScsiController& controller) {
        std::vector<QLogicalDrive*> drives;
        // The first generation takes precedence: when it is usable, the second is not even asked,
        // and the drives are chosen by the first generation's test below.
        const bool first = Service::IsSsp1Usable(controller);
        if (!first && !Service::IsSsp2Usable(controller)) return drives;
        for (uint16_t a = 0; a < kContainerCapacity<QArray>; ++a) {
            // The containers may have gaps, so each slot up to the capacity is looked at and an
            // empty one is skipped; stopping at the first gap would lose the drives behind it.
            const QArray* array = controller.GetArrays().Get(a);
            if (array == nullptr) continue;
            for (uint16_t d = 0; d < kContainerCapacity<QLogicalDrive>; ++d) {
                QLogicalDrive* drive = array->GetLogicalDrives().Get(d);
                if (drive == nullptr) continue;
                // The test follows the generation: CanUseLogicalDriveFeature for the first,
                // HostAdapterHasAccess for the second.
                if (first ? CanUseLogicalDriveFeature(*drive) : HostAdapterHasAccess(*drive)) drives.push_back(drive);
            }
        }
        // The walk goes array by array, which need not follow the drive numbers. If array 0 holds
        // drives 1 and 3 and array 1 holds drive 2, the walk finds 1, 3, 2 and the sort gives 1,
        // 2, 3.
        std::sort(drives.begin(), drives.end(),
                  [](const QLogicalDrive* a, const QLogicalDrive* b) { return a->GetNumber() < b->GetNumber(); });
        return drives;
    });
}

// Focus.

void FocussableSspService::SetFocus(const std::string& focusKey) {
    // One entry point serves both foci. A text that names a level goes to MoveDriveFocus and is
    // not tried as a host adapter afterwards, even when it names no existing drive.
    if (IsFocusKey(focusKey)) {
        MoveDriveFocus(focusKey);
        return;
    }
    Refresh();
    hostFocus_ = focusKey;
    // Set once: later host foci change hostFocus_, which the host values and commands use, but
    // leave this one, which GetFocusKey returns.
    if (firstHostFocus_.empty()) firstHostFocus_ = focusKey;
}

// This is the host adapter focused first, empty before any was set; the key of the path is what
// GetFocus gives.
std::string FocussableSspService::GetFocusKey() { return firstHostFocus_; }

// A key naming no array or logical drive of the controller leaves the focus.
void FocussableSspService::MoveDriveFocus(const std::string& focusKey) {
    // The focus can be moved just in a path of this type, as its array and logical drive are set
    // through it; the cast gives null for a null path as well as for another type.
    auto* path = dynamic_cast<OnePathContext*>(path_.get());
    QScsiController* controller = Controller();
    Glue::Focus focus;
    // A key that names an array without a logical drive is refused too, so the path is not left
    // with a new array and an old drive.
    if (path == nullptr || controller == nullptr || !focus.Parse(focusKey) || !focus.HasArray() ||
        !focus.HasLogicalDrive())
        return;
    auto& arrays = controller->GetArrays();
    // The index is compared with both bounds before the container sees it, and Contains then rules
    // out an empty slot, so At below is asked for an existing array.
    if (focus.GetArray() < 0 || focus.GetArray() >= kContainerCapacity<QArray> || !arrays.Contains(focus.GetArray()))
        return;
    QArray* array = arrays.At(focus.GetArray());
    auto& drives = array->GetLogicalDrives();
    if (focus.GetLogicalDrive() < 0 || focus.GetLogicalDrive() >= kContainerCapacity<QLogicalDrive> ||
        !drives.Contains(focus.GetLogicalDrive()))
        return;
    // Array and drive are changed together, after both lookups have succeeded; a key that fails at
    // the drive leaves the old pair whole.
    path->ArrayContext::SetArray(array);
    path->LogicalDriveContext::SetLogicalDrive(drives.At(focus.GetLogicalDrive()));
    // The drive's access is read when something asks for it: a walk over the
    // drives that asks only what the controller supports copies nothing.
    refreshPending_ = true;
}

void FocussableSspService::CatchUp() {
    // SetSspState and GetSspState call this because they can take paths that do not refresh. The
    // other users of the read values call Refresh themselves, which also clears the flag.
    if (refreshPending_) Refresh();
}

// Values.

// The first generation's state is each drive's; the second's is the
// controller's, so it answers on a controller focus too.
std::int32_t FocussableSspService::GetSspState() {
    CatchUp();
    if (IsSsp1Usable()) {
        // Without a drive a first-generation controller has no state to give, hence 0 rather than
        // kNone.
        if (Drive() == nullptr) return 0;
        QError scratch;
        // The drive is read anew when the controller allows the feature now; otherwise the state
        // of the last read stands. The reason for a refusal goes into scratch and is dropped.
        if (WithActive(Controller(), [&](QScsiController& c) { return c.CanUseSsp(scratch); })) Refresh();
        return sspState_;
    }
    // Neither generation is usable: a drive focus answers kNone, a controller focus the empty
    // value 0.
    if (!IsSsp2Usable()) return Drive() != nullptr ? Choice::kNone : 0;
    // One counter is shared by all the listed drives, so a report it counts on a single drive is
    // enough for the whole controller to answer kEnable.
    LocalCountACLReceiver count;
    for (QLogicalDrive* drive : SspDrives()) {
        const std::unique_ptr<ContextCapsule> context = drive->GetContext();
        if (!context) continue;
        QError scratch;
        if (!WithActive(Controller(), [&](QScsiController& c) { return c.CanUseSsp(scratch); })) continue;
        // A separate access object with its own receiver is used instead of Refresh, so this walk
        // leaves the sets and the state read for the focused drive untouched.
        LogicalDriveHostAccess access(*context);
        if (!access.IsValid()) continue;
        access.SetAccessReceiver(&count);
        access.ClearAccessReceiver(&count);
    }
    return count.GetCount() > 0 ? Choice::kEnable : Choice::kDisable;
}

std::int32_t FocussableSspService::HasAccess() {
    // The returned object is not needed here, just the read it stands for; null means no usable
    // drive, and the sets would then be those of an earlier read.
    if (!Refresh()) return 0;
    return BoolToYesNo(FindAdapter(withAccess_, hostFocus_) != nullptr);
}

std::int32_t FocussableSspService::GetLocation() {
    if (!Refresh()) return 0;
    // The search goes through known_, not withAccess_, so the location does not depend on the
    // adapter having been granted access. An adapter missing from the set gives kUnknownChoice.
    const HostAdapterAccessRecord* record = FindAdapter(known_, hostFocus_);
    return record ? LocalityToChoice(record->GetState()) : Service::Choice::kUnknownChoice;
}

std::int32_t FocussableSspService::GetStatus() {
    if (!Refresh()) return 0;
    const HostAdapterAccessRecord* record = FindAdapter(known_, hostFocus_);
    // An adapter that is not in the set counts as offline, the same as one that is known but not
    // logged in.
    return record && record->IsLoggedIn() ? Service::Choice::kOnline : Service::Choice::kOffline;
}

std::int32_t FocussableSspService::HasRemovedAccess() {
    QLogicalDrive* focused = Drive();
    const auto removed = [this](QLogicalDrive& drive) {
        return WithActive(Controller(), [&](QScsiController&) {
            const CountedHandle<AccessControlList> list = drive.GetAccessControlList();
            // A drive without an access control list restricts nobody. The handle is held in a
            // local so that the list stays referenced while it is asked.
            return list.Get() != nullptr && list.Get()->RestrictsAccess();
        });
    };
    // The first generation answers for the focused drive alone; the second, further down, answers
    // yes as soon as one listed drive restricts access.
    if (IsSsp1Usable()) return focused != nullptr ? BoolToYesNo(removed(*focused)) : 0;
    if (!IsSsp2Usable()) return focused != nullptr ? Choice::kNo : 0;
    const std::vector<QLogicalDrive*> drives = SspDrives();
    return BoolToYesNo(
        std::any_of(drives.begin(), drives.end(), [&](QLogicalDrive* drive) { return removed(*drive); }));
}

// The generations are the controller's, so they answer on a controller focus too.
std::int32_t FocussableSspService::HasSspSupport() {
    // No controller gives 0, the empty value, which is kept apart from the answer for a controller
    // that supports neither generation.
    if (Controller() == nullptr) return 0;
    return BoolToYesNo(IsSsp1Usable() || IsSsp2Usable());
}

std::int32_t FocussableSspService::HasSspV1() { return Controller() ? BoolToYesNo(IsSsp1Usable()) : 0; }
std::int32_t FocussableSspService::HasSspV2() { return Controller() ? BoolToYesNo(IsSsp2Usable()) : 0; }

std::int32_t FocussableSspService::HasHostModeSupport() {
    // The drive is tested first so that a missing drive gives 0 instead of the answer for an empty
    // mode list.
    if (Drive() == nullptr) return 0;
    return BoolToYesNo(!GetPossibleHostModes().empty());
}

std::int32_t FocussableSspService::IsDefaultHostModePossible() {
    const std::unique_ptr<LogicalDriveHostAccess> access = Refresh();
    if (!access) return 0;
    QErrorList scratch;
    // The default counts as possible when the present mode may be removed and also when the host
    // has none, being at the default already. SetHostMode treats the same two cases, by removing
    // the mode or doing nothing.
    return BoolToYesNo(access->CanRemoveHostMode(hostFocus_, scratch) || access->GetHostMode(hostFocus_).empty());
}

std::vector<std::string> FocussableSspService::GetAdapterIds() {
    std::vector<std::string> ids;
    if (!Refresh()) return ids;
    // The texts listed here are the ones FindAdapter compares with, so any of them can be passed
    // back as a host focus.
    for (const HostAdapterAccessRecord& record : known_) ids.push_back(record.GetWorldWideNameText());
    return ids;
}

std::vector<std::string> FocussableSspService::GetAdapterIdsWithAccess() {
    std::vector<std::string> ids;
    if (!Refresh()) return ids;
    for (const HostAdapterAccessRecord& record : withAccess_) ids.push_back(record.GetWorldWideNameText());
    return ids;
}

// The controller's drives, on a controller focus too.
std::vector<std::string> FocussableSspService::GetSspDriveChoices() {
    std::vector<std::string> keys;
    for (const QLogicalDrive* drive : SspDrives()) keys.push_back(Glue::GetFocusKey(*drive));
    // The keys collected above are put in the sorter's order while the controller is active, and
    // copied out because the sorter ends with the lambda.
    return WithActive(Controller(), [&](QScsiController& controller) {
        const LogicalDriveFocusSorter sorter(controller, keys.cbegin(), keys.cend());
        return std::vector<std::string>(sorter.Begin(), sorter.End());
    });
}

std::vector<std::string> FocussableSspService::GetPossibleHostModes() {
    const std::unique_ptr<LogicalDriveHostAccess> access = Refresh();
    // A null begin means that there are no modes. The strings are copied into the vector, so the
    // answer outlives the access object that owns the range.
    if (!access || access->HostModesBegin() == nullptr) return {};
    return std::vector<std::string>(access->HostModesBegin(), access->HostModesEnd());
}

std::string FocussableSspService::GetFocus() { return path_ ? Glue::GetFocusKey(*path_) : std::string(); }

std::string FocussableSspService::GetConnectionName() {
    if (!Refresh()) return "";
    const HostAdapterAccessRecord* record = FindAdapter(known_, hostFocus_);
    if (record == nullptr || !record->HasName()) return "";
    const std::string name = record->GetName();
    // The name is cut at its first NUL, since a stored name may be padded. For "abc" followed by
    // two NULs, find gives 3 and three characters remain; without a NUL, find gives npos and the
    // minimum is the full size.
    return name.substr(0, std::min(name.find('\0'), name.size()));
}

std::string FocussableSspService::GetMaxConnectionNameLength() {
    // Without a drive the answer is an empty text, not the 0 or older length that maxNameLength_
    // would hold.
    if (!Refresh()) return "";
    return std::to_string(maxNameLength_);
}

std::string FocussableSspService::GetCurrentHostMode() {
    const std::unique_ptr<LogicalDriveHostAccess> access = Refresh();
    return access ? access->GetHostMode(hostFocus_) : std::string();
}

// Commands.

void FocussableSspService::RemoveConnectionName(JErrorReceiver&) {
    const std::unique_ptr<LogicalDriveHostAccess> access = Refresh();
    if (!access) return;
    // The edit is made on the access object and reaches the controller image with Commit; the
    // other commands that use Refresh follow the same order.
    access->RemoveConnectionName(hostFocus_);
    access->Commit();
}

void FocussableSspService::SetSspState(const Option::EnChoice& state, JErrorReceiver&) {
    CatchUp();
    if (Drive() == nullptr) return;
    if (IsSsp1Usable()) {
        const std::unique_ptr<LogicalDriveHostAccess> access = Refresh();
        if (!access) return;
        // A choice other than these two leaves the flag as it was read.
        if (state.id == Choice::kDisable)
            access->ClearAccessFlag();
        else if (state.id == Choice::kEnable)
            access->SetAccessFlag();
        access->Commit();
        return;
    }
    // The second version is enabled by granting access, so only disabling
    // has a command: every listed drive's list is emptied.
    if (!IsSsp2Usable() || state.id != Choice::kDisable) return;
    // The list is complete before anything is revoked, so the walk's tests of access cannot be
    // affected by the changes.
    const std::vector<QLogicalDrive*> drives = SspDrives();
    WithActive(Controller(), [&](QScsiController& controller) {
        for (QLogicalDrive* drive : drives) {
            const CountedHandle<AccessControlList> list = drive->GetAccessControlList();
            if (list.Get() != nullptr) list.Get()->RevokeAll();
        }
        // One PrepareCommit after the loop covers the lists of all drives.
        controller.PrepareCommit();
        return true;
    });
}

void FocussableSspService::GrantAccessTo(const std::vector<std::string>& hosts, JErrorReceiver&) {
    const std::unique_ptr<LogicalDriveHostAccess> access = Refresh();
    if (!access) return;
    // The given list replaces the old one: with access for A and B and a request for B and C, A
    // and B are revoked, then B and C granted. Revoking must come first, or B would lose its new
    // grant. An empty list leaves none of the hosts that were read with access. The single Commit
    // takes the result over as one change.
    for (const HostAdapterAccessRecord& record : withAccess_) access->Revoke(record.GetWorldWideNameText());
    for (const std::string& host : hosts) access->Grant(host);
    access->Commit();
}

void FocussableSspService::AddAccessFor(const std::string& host, JErrorReceiver&) {
    const std::unique_ptr<LogicalDriveHostAccess> access = Refresh();
    if (!access) return;
    // Adds to the hosts that have access, where GrantAccessTo replaces them.
    access->Grant(host);
    access->Commit();
}

void FocussableSspService::RemoveAccessFor(const std::string& host, JErrorReceiver&) {
    const std::unique_ptr<LogicalDriveHostAccess> access = Refresh();
    if (!access) return;
    access->Revoke(host);
    access->Commit();
}

void FocussableSspService::SetAdapterFocus(const std::string& host, JErrorReceiver&) {
    Refresh();
    // The text goes through SetFocus, so the same rule decides here whether it is a host adapter
    // or a key that names a level.
    SetFocus(host);
}

// Unlike SetFocus, this does not fall back to a host focus: a text that is no drive key changes
// nothing.
void FocussableSspService::SetDriveFocus(const std::string& focusKey, JErrorReceiver&) { MoveDriveFocus(focusKey); }

// The old name goes only once the new one is known to fit.
void FocussableSspService::SetConnectionName(const std::string& name, JErrorReceiver&) {
    if (!IsStorableName(name)) return;
    const std::unique_ptr<LogicalDriveHostAccess> access = Refresh();
    if (!access) return;
    access->RemoveConnectionName(hostFocus_);
    // An empty name ends as a plain removal, the same result as RemoveConnectionName.
    if (!name.empty()) access->SetConnectionName(hostFocus_, name);
    access->Commit();
}

void FocussableSspService::SetHostMode(const std::string& hostMode, JErrorReceiver&) {
    const std::unique_ptr<LogicalDriveHostAccess> access = Refresh();
    if (!access) return;
    const bool toDefault = hostMode == kDefaultHostMode;
    // The host has no mode of its own, so it is at the default already and nothing needs to be
    // committed.
    if (toDefault && access->GetHostMode(hostFocus_).empty()) return;
    QErrorList scratch;
    // When removal is refused, the request is not dropped: it goes on below as a mode named
    // "Default", which CanSetHostMode may still accept.
    if (toDefault && access->CanRemoveHostMode(hostFocus_, scratch)) {
        access->RemoveHostMode(hostFocus_);
        access->Commit();
        return;
    }
    QErrorList refusals;
    // The mode is checked before it is set, so a refused one leaves the image as it was; the
    // reasons stay in refusals and are not reported.
    if (!access->CanSetHostMode(hostFocus_, hostMode, refusals)) return;
    access->SetHostMode(hostFocus_, hostMode);
    access->Commit();
}

const GetServiceMethodTables<FocussableSspService>& FocussableSspService::GetMethodTables() const { return kGetTables; }
const SetServiceMethodTables<FocussableSspService>& FocussableSspService::SetMethodTables() const { return kSetTables; }

}  // namespace Service
