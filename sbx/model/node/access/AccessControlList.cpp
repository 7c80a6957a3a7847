/*
 * Edits the lists that say which hosts may see which logical drives, working on the controller's
 * cached data through atoms. Each edit reads the whole list by value, changes that copy and writes
 * it back while an ActiveControllerGuard is held. In step with that, hosts_ keeps the hosts that
 * have access to the one drive being looked at, and it decides early whether a grant or revoke has
 * anything to do. The recorded lists serve as the baseline: they decide whether a revoked entry
 * must stay in the list, and whether the edits take access away from somebody. The factory at the
 * end picks the list version from what the controller supports.
 */
#include "model/node/access/AccessControlList.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "atoms/RedundancyAccessFields.h"
#include "model/node/controller/ContextLookup.h"
#include "model/devices/PathContext.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace {

// Removes row `index`: the following rows move up, the freed last row is
// zeroed, the count drops by one.
template <class Table>
void RemoveRow(Table& table, std::size_t index) {
    const std::size_t count = table.RowCount();
    // This also catches an empty table, where count - 1 below would wrap around.
    if (index >= count) return;
    for (std::size_t i = index; i + 1 < count; ++i) table.rows[i] = table.rows[i + 1];
    std::memset(static_cast<void*>(&table.rows[count - 1]), 0, sizeof(typename Table::RowType));
    table.count = static_cast<decltype(table.count)>(count - 1);
}

// Version 1 entries name their host by the first 8 bytes.
WorldWideName HostOf(const ACLEntry& entry) { return WorldWideName(entry.abNameA, false); }

// Entries marked for removal are found as well, which is what lets a grant reactivate them instead
// of adding a second row for the host.
std::optional<std::size_t> FindV1(const ACLEntriesData& list, const WorldWideName& host) {
    for (std::size_t i = 0; i < list.RowCount(); ++i)
        if (HostOf(list.rows[i]) == host) return i;
    return std::nullopt;
}

// Copies the host's bytes into a field of `width` bytes, zero-filled.
void PutHost(uint8_t* field, std::size_t width, const WorldWideName& host) {
    // Clearing first leaves zeros behind a name shorter than the field; a longer name is cut to
    // the field's width.
    std::memset(field, 0, width);
    const auto& bytes = host.GetBytes();
    std::memcpy(field, bytes.data(), std::min(width, bytes.size()));
}

// The range test protects the 32-byte map. With no drive selected (33), only entries with the
// all-drives mark pass.
bool MaySee(const SSP2_ACLENTRY& entry, std::size_t drive) {
    return entry.bAllDrives != 0 || (drive < 32 && entry.abDriveMap[drive] == 1);
}

}  // namespace

// The base.

AccessControlList::~AccessControlList() = default;

void AccessControlList::RevokeAll() {
    // RevokeAccess erases from hosts_, so the loop must run over a copy; iterating the member
    // itself would leave the iterator dangling after the first erase.
    const Hosts hosts = hosts_;
    for (const WorldWideName& host : hosts) RevokeAccess(host);
}

// A list tied to one drive has nothing to select; version 2 overrides this.
void AccessControlList::SelectLogicalDrive(uint16_t) {}
AccessControlList::HostIterator AccessControlList::begin() const { return hosts_.begin(); }
AccessControlList::HostIterator AccessControlList::end() const { return hosts_.end(); }
bool AccessControlList::IsValid() const { return CSignature::IsValid(); }

// Version 1.

Ssp1AccessControlList::Ssp1AccessControlList(const ContextCapsule& context)
    : context_(context.Clone()), logicalDrive_(LogicalDriveOf(*context_)) {
    LoadHosts();
}

// The copy owns its own context but shares the drive pointer, so both objects edit the same cached
// list. Their hosts_ sets are separate, and a later edit through one does not show up in the
// other's set.
Ssp1AccessControlList::Ssp1AccessControlList(const Ssp1AccessControlList& other)
    : AccessControlList(other),
      context_(other.context_ ? other.context_->Clone() : nullptr),
      logicalDrive_(other.logicalDrive_) {}

Ssp1AccessControlList::~Ssp1AccessControlList() = default;

// Needs a non-null logicalDrive_ and an active controller; the callers see to both. The result is
// a copy, so changes to it reach the cache only through WriteCurrent.
ACLEntriesData Ssp1AccessControlList::ReadCurrent() const {
    AccessListAtom atom;
    logicalDrive_->BindDataAtom(atom);
    return atom.Value();
}

void Ssp1AccessControlList::WriteCurrent(const ACLEntriesData& list) const {
    AccessListAtom atom;
    logicalDrive_->BindDataAtom(atom);
    atom = list;
}

void Ssp1AccessControlList::WriteEnabled(bool enabled) const {
    AccessListEnabledAtom atom;
    logicalDrive_->BindDataAtom(atom);
    atom = enabled;
}

// An entry with bAccess 0 grants access and one with 1 is marked for removal, so hosts_ can be
// smaller than the stored list.
void Ssp1AccessControlList::LoadHosts() {
    hosts_.clear();
    if (logicalDrive_ == nullptr) return;
    ActiveControllerGuard active(ControllerOf(*context_));
    const ACLEntriesData list = ReadCurrent();
    for (std::size_t i = 0; i < list.RowCount(); ++i)
        if (list.rows[i].bAccess == 0) hosts_.insert(HostOf(list.rows[i]));
}

bool Ssp1AccessControlList::CanGrantAccess(const WorldWideName& host, QError& error) {
    if (logicalDrive_ == nullptr) return false;
    QScsiController* controller = ControllerOf(*context_);
    ActiveControllerGuard active(controller);
    const ACLEntriesData current = ReadCurrent();
    // A recorded host still has its row even after a revoke, because RevokeAccess only marks it.
    // Granting it again needs no free row, so a full list does not refuse it.
    const bool saved = FindV1(logicalDrive_->GetRecordedAccessList(), host).has_value();
    if ((current.RowCount() >= kAclV1MaxEntries && !saved) || hosts_.size() >= kAclV1MaxHostsPerDrive) {
        error = QError(kFaultAccessListFull);
        return false;
    }
    if (controller == nullptr) return true;
    // Starting the set with the new host makes the union count it exactly once. With 198 other
    // hosts on the controller's drives the size becomes 199 and the grant is refused; if the host
    // is already among those 198, the size stays 198 and it passes.
    Hosts all{host};
    ForEachLogicalDrive(
        *controller,
        [&all](const QLogicalDrive& drive) {
            const CountedHandle<AccessControlList> list = drive.GetAccessControlList();
            if (list.Get() != nullptr) all.insert(list.Get()->begin(), list.Get()->end());
        },
        WalkOrder::kByNumber, WalkOrder::kByNumber);
    if (all.size() > kAclV1MaxHostsPerController) {
        error = QError(kFaultTooManyHosts);
        return false;
    }
    return true;
}

void Ssp1AccessControlList::GrantAccess(const WorldWideName& host) {
    if (logicalDrive_ == nullptr || hosts_.count(host) != 0) return;
    ActiveControllerGuard active(ControllerOf(*context_));
    ACLEntriesData current = ReadCurrent();
    const std::optional<std::size_t> entry = FindV1(current, host);
    if (entry) {
        // An entry the controller keeps (marked for removal) is reactivated.
        current.rows[*entry].bAccess = 0;
    } else {
        // A full list takes no new entry.
        if (current.RowCount() >= kAclV1MaxEntries) return;
        // The free row is the one just past the last, and the count goes up only after it is
        // filled: with 5 rows, rows[5] is written and the count becomes 6. Both name fields get
        // the host, though lookups read only abNameA.
        ACLEntry& row = current.rows[current.RowCount()];
        PutHost(row.abNameA, sizeof row.abNameA, host);
        PutHost(row.abNameB, sizeof row.abNameB, host);
        row.bAccess = 0;
        current.count = static_cast<uint8_t>(current.RowCount() + 1);
    }
    WriteCurrent(current);
    hosts_.insert(host);
}

void Ssp1AccessControlList::RevokeAccess(const WorldWideName& host) {
    if (logicalDrive_ == nullptr || hosts_.count(host) == 0) return;
    ActiveControllerGuard active(ControllerOf(*context_));
    ACLEntriesData current = ReadCurrent();
    const std::optional<std::size_t> entry = FindV1(current, host);
    if (entry) {
        // A recorded entry stays and is marked with 1, so that the controller is told to remove
        // the host. An entry added since then is unknown to the recorded list and can simply be
        // dropped. IsValid relies on this: each recorded host must still have a row.
        if (FindV1(logicalDrive_->GetRecordedAccessList(), host))
            current.rows[*entry].bAccess = 1;
        else
            RemoveRow(current, *entry);
        WriteCurrent(current);
    }
    // Done last because a caller may pass a reference to an element of hosts_, which is gone after
    // the erase.
    hosts_.erase(host);
}

void Ssp1AccessControlList::Reset() {
    RevokeAll();
    Disable();
}

int Ssp1AccessControlList::GetEntryCount() {
    if (logicalDrive_ == nullptr) return 0;
    ActiveControllerGuard active(ControllerOf(*context_));
    // Entries marked for removal are counted too, so this may exceed the number of hosts between
    // begin and end.
    return ReadCurrent().count;
}

bool Ssp1AccessControlList::IsEnabled() {
    if (logicalDrive_ == nullptr) return false;
    ActiveControllerGuard active(ControllerOf(*context_));
    AccessListEnabledAtom atom;
    logicalDrive_->BindDataAtom(atom);
    return atom.Value();
}

void Ssp1AccessControlList::Enable() {
    if (logicalDrive_ == nullptr) return;
    ActiveControllerGuard active(ControllerOf(*context_));
    WriteEnabled(true);
}

void Ssp1AccessControlList::Disable() {
    if (logicalDrive_ == nullptr) return;
    ActiveControllerGuard active(ControllerOf(*context_));
    WriteEnabled(false);
}

bool Ssp1AccessControlList::RestrictsAccess() {
    if (logicalDrive_ == nullptr || !logicalDrive_->IsConfigured()) return false;
    const bool enabled = IsEnabled();
    ActiveControllerGuard active(ControllerOf(*context_));
    // Switching access control on counts as a restriction by itself, whatever the list holds,
    // because the recorded state did not limit anyone.
    if (logicalDrive_->GetRecordedAccessFlag() == 0 && enabled) return true;
    if (!enabled) return false;
    // Access control was on before and still is, so only hosts that dropped out matter. Recorded A
    // and B against current A and C gives true because of B; recorded A alone against A and C
    // gives false.
    const ACLEntriesData saved = logicalDrive_->GetRecordedAccessList();
    for (std::size_t i = 0; i < saved.RowCount(); ++i)
        if (hosts_.count(HostOf(saved.rows[i])) == 0) return true;
    return false;
}

bool Ssp1AccessControlList::IsValid() const {
    if (!AccessControlList::IsValid() || !context_ || logicalDrive_ == nullptr) return false;
    ActiveControllerGuard active(ControllerOf(*context_));
    const ACLEntriesData current = ReadCurrent();
    const ACLEntriesData saved = logicalDrive_->GetRecordedAccessList();
    // Besides being a check of its own, this keeps the unsigned subtraction at the end from
    // wrapping.
    if (saved.RowCount() > current.RowCount()) return false;
    for (std::size_t i = 0; i < saved.RowCount(); ++i)
        if (!FindV1(current, HostOf(saved.rows[i]))) return false;
    // Rows beyond the recorded ones must be matched by hosts granted since. Recorded A and B, then
    // B revoked and C granted: B's marked row stays, so there are 3 rows against 2, and C is the
    // one added host, which agrees.
    std::size_t added = 0;
    for (const WorldWideName& host : hosts_)
        if (!FindV1(saved, host)) ++added;
    return current.RowCount() - saved.RowCount() == added;
}

void Ssp1AccessControlList::RemoveLogicalDrives(uint32_t numbers) {
    QScsiController* controller = context_ ? ControllerOf(*context_) : nullptr;
    if (controller == nullptr || numbers == 0) return;
    ActiveControllerGuard active(controller);
    QCache* cache = controller->GetCache();
    // The drives are addressed by number and cache, not through logicalDrive_, which is null on a
    // list made for the controller. Bit n of the mask stands for drive n, so a mask of 5 handles
    // drives 0 and 2.
    for (uint8_t number = 0; number < 32; ++number) {
        if ((numbers & (1u << number)) == 0) continue;
        AccessListAtom entries(number, cache);
        AccessListEnabledAtom flag(number, cache);
        ACLEntriesData list = entries.Value();
        bool changed = false;
        // Marked rather than dropped: the controller removes a host only when told.
        for (std::size_t i = 0; i < list.RowCount(); ++i)
            if (list.rows[i].bAccess != 1) {
                list.rows[i].bAccess = 1;
                changed = true;
            }
        if (changed) entries = list;
        if (flag.Value()) flag = false;
    }
}

// Version 2.

Ssp2AccessControlList::Ssp2AccessControlList(const ContextCapsule& context)
    : context_(context.Clone()), controller_(ControllerOf(*context_)), logicalDrive_(LogicalDriveOf(*context_)) {
    // Without a drive in the context, selected_ stays at kNoDriveSelected, and GrantAccess and
    // RevokeAccess then do nothing.
    if (logicalDrive_ != nullptr) selected_ = logicalDrive_->GetNumber();
    LoadHosts();
}

Ssp2AccessControlList::Ssp2AccessControlList(const Ssp2AccessControlList& other)
    : AccessControlList(other),
      context_(other.context_ ? other.context_->Clone() : nullptr),
      controller_(other.controller_),
      logicalDrive_(other.logicalDrive_),
      selected_(other.selected_) {}

Ssp2AccessControlList::~Ssp2AccessControlList() = default;

// Fibre-attached controllers use the short name form, others the long one. The controller pointer
// is not tested here, so callers must have done that.
WorldWideName Ssp2AccessControlList::HostOf(const SSP2_ACLENTRY& entry) const {
    return WorldWideName(entry.abName, !controller_->IsFibreAttached());
}

int Ssp2AccessControlList::Find(const Ssp2ACLEntriesData& list, const WorldWideName& host) const {
    for (std::size_t i = 0; i < list.RowCount(); ++i)
        if (HostOf(list.rows[i]) == host) return static_cast<int>(i);
    return -1;
}

// The list covers the whole controller, so hosts_ is a filtered view that holds only for the
// current selected_.
void Ssp2AccessControlList::LoadHosts() {
    hosts_.clear();
    if (controller_ == nullptr) return;
    ActiveControllerGuard active(controller_);
    const Ssp2ACLEntriesData list = Ssp2AccessListAtom().Value();
    for (std::size_t i = 0; i < list.RowCount(); ++i)
        if (MaySee(list.rows[i], selected_)) hosts_.insert(HostOf(list.rows[i]));
}

// Any number is accepted here; one of 32 or more leaves only all-drives hosts visible and blocks
// edits through SelectionIsValid.
void Ssp2AccessControlList::SelectLogicalDrive(uint16_t number) {
    selected_ = number;
    LoadHosts();
}

bool Ssp2AccessControlList::CanGrantAccess(const WorldWideName& host, QError& error) {
    if (controller_ == nullptr) return false;
    ActiveControllerGuard active(controller_);
    const Ssp2ACLEntriesData current = Ssp2AccessListAtom().Value();
    // A host that already has an entry needs only an access byte set, so a full list still takes
    // it.
    if (current.RowCount() < kAclV2MaxEntries || Find(current, host) >= 0) return true;
    error = QError(kFaultTooManyHosts);
    return false;
}

void Ssp2AccessControlList::GrantAccess(const WorldWideName& host) {
    if (controller_ == nullptr || !SelectionIsValid() || hosts_.count(host) != 0) return;
    ActiveControllerGuard active(controller_);
    Ssp2ACLEntriesData current = Ssp2AccessListAtom().Value();
    const int entry = Find(current, host);
    if (entry >= 0) {
        SSP2_ACLENTRY& row = current.rows[entry];
        // An all-drives entry already covers the selected drive, so its map is left alone.
        if (row.bAllDrives == 0) row.abDriveMap[selected_] = 1;
    } else {
        // A full list takes no new entry.
        if (current.RowCount() >= kAclV2MaxEntries) return;
        SSP2_ACLENTRY& row = current.rows[current.RowCount()];
        std::memset(&row, 0, sizeof row);
        // On a fibre-attached controller only the short length is written; the rest of the field
        // stays zero from the memset above.
        PutHost(row.abName, controller_->IsFibreAttached() ? WorldWideName::kShortLength : sizeof row.abName, host);
        row.abDriveMap[selected_] = 1;
        current.count = static_cast<uint8_t>(current.RowCount() + 1);
    }
    Ssp2AccessListAtom() = current;
    hosts_.insert(host);
}

void Ssp2AccessControlList::RevokeAccess(const WorldWideName& host) {
    if (controller_ == nullptr || !SelectionIsValid() || hosts_.count(host) == 0) return;
    ActiveControllerGuard active(controller_);
    Ssp2ACLEntriesData current = Ssp2AccessListAtom().Value();
    const int entry = Find(current, host);
    if (entry >= 0) {
        SSP2_ACLENTRY& row = current.rows[entry];
        // The row is shared by the drives, so it may be dropped only when no other drive still
        // depends on it.
        bool seesOthers = row.bAllDrives != 0;
        for (std::size_t d = 0; d < 32 && !seesOthers; ++d)
            if (d != selected_ && row.abDriveMap[d] == 1) seesOthers = true;
        // The row also stays when the host is recorded, even if no access byte is left in it,
        // because IsValid expects to find each recorded host in the current list.
        if (Find(controller_->GetRecordedAccessList(), host) >= 0 || seesOthers) {
            if (row.bAllDrives != 0) {
                // Taking one drive out of an all-drives entry means spelling out the rest. With
                // drives 0, 1 and 2 present and 1 selected, the walk sets bytes 0, 1 and 2, and
                // the line after it clears byte 1. Dropping the mark without the walk would hide
                // the other drives from the host as well.
                row.bAllDrives = 0;
                ForEachLogicalDrive(
                    *controller_,
                    [&row](const QLogicalDrive& drive) {
                        if (drive.GetNumber() < 32) row.abDriveMap[drive.GetNumber()] = 1;
                    },
                    WalkOrder::kByNumber, WalkOrder::kByNumber);
            }
            // Must follow the walk above, which sets the selected drive's byte too.
            row.abDriveMap[selected_] = 0;
        } else {
            RemoveRow(current, std::size_t(entry));
        }
        Ssp2AccessListAtom() = current;
    }
    hosts_.erase(host);
}

// Covers only the selected drive's hosts; there is no enable switch to turn off as in version 1.
void Ssp2AccessControlList::Reset() { RevokeAll(); }

int Ssp2AccessControlList::GetEntryCount() {
    if (controller_ == nullptr) return 0;
    ActiveControllerGuard active(controller_);
    // Counts the entries of the whole controller, not just those that can see the selected drive.
    return Ssp2AccessListAtom().Value().count;
}

// An empty list is unrestricted, and so is one whose remaining entries have blank maps. Here a
// byte other than 0 counts, while MaySee asks for exactly 1.
bool Ssp2AccessControlList::IsUnrestricted(const Ssp2ACLEntriesData& list) {
    for (std::size_t i = 0; i < list.RowCount(); ++i) {
        const SSP2_ACLENTRY& row = list.rows[i];
        if (row.bAllDrives != 0) continue;
        if (std::any_of(std::begin(row.abDriveMap), std::end(row.abDriveMap), [](uint8_t b) { return b != 0; }))
            return false;
    }
    return true;
}

bool Ssp2AccessControlList::RestrictsAccess() {
    if (controller_ == nullptr || !SelectionIsValid()) return false;
    ActiveControllerGuard active(controller_);
    // Looked up by number because SelectLogicalDrive changes selected_ but leaves logicalDrive_ as
    // it was.
    const QLogicalDrive* drive = FindLogicalDrive(*controller_, selected_);
    if (drive == nullptr || !drive->IsConfigured()) return false;
    const Ssp2ACLEntriesData current = Ssp2AccessListAtom().Value();
    const Ssp2ACLEntriesData saved = controller_->GetRecordedAccessList();
    // The order of these two tests matters. An unrestricted current list takes nothing from
    // anyone, whatever was recorded; only after that does an unrestricted recorded list mean that
    // access was open and is now limited.
    if (IsUnrestricted(current)) return false;
    if (IsUnrestricted(saved)) return true;
    for (std::size_t i = 0; i < saved.RowCount(); ++i) {
        const SSP2_ACLENTRY& was = saved.rows[i];
        const int at = Find(current, HostOf(was));
        // The entry is gone, so access is lost only if the recorded entry reached the selected
        // drive.
        if (at < 0) {
            if (MaySee(was, selected_)) return true;
            continue;
        }
        const SSP2_ACLENTRY& now = current.rows[at];
        if (now.bAllDrives != 0) continue;
        // The host loses the drive if it had the all-drives mark or a set byte before and now has
        // neither. A recorded byte of 1 that is now 0 gives true; a byte that was 0 before does
        // not matter.
        if (was.bAllDrives != 0 && now.abDriveMap[selected_] == 0) return true;
        if (was.bAllDrives == 0 && was.abDriveMap[selected_] == 1 && now.abDriveMap[selected_] == 0) return true;
    }
    return false;
}

bool Ssp2AccessControlList::IsValid() const {
    if (!AccessControlList::IsValid() || !context_ || controller_ == nullptr) return false;
    ActiveControllerGuard active(controller_);
    const Ssp2ACLEntriesData current = Ssp2AccessListAtom().Value();
    const Ssp2ACLEntriesData saved = controller_->GetRecordedAccessList();
    if (saved.RowCount() > current.RowCount()) return false;
    for (std::size_t i = 0; i < saved.RowCount(); ++i)
        if (Find(current, HostOf(saved.rows[i])) < 0) return false;
    std::size_t savedHosts = 0;
    for (const WorldWideName& host : hosts_)
        if (Find(saved, host) >= 0) ++savedHosts;
    // Written as sums so that nothing unsigned can go below zero: visible hosts that are not
    // recorded must not outnumber the added rows. With 4 current rows, 2 recorded ones and 3 hosts
    // of which 1 is recorded, 4 + 1 >= 3 + 2 holds. Equality is not required, since an added row
    // may serve a different drive only.
    return current.RowCount() + savedHosts >= hosts_.size() + saved.RowCount();
}

void Ssp2AccessControlList::RemoveLogicalDrives(uint32_t numbers) {
    if (controller_ == nullptr || numbers == 0) return;
    ActiveControllerGuard active(controller_);
    Ssp2ACLEntriesData current = Ssp2AccessListAtom().Value();
    bool changed = false;
    for (std::size_t i = 0; i < current.RowCount(); ++i)
        for (std::size_t d = 0; d < 32; ++d)
            if ((numbers & (1u << d)) != 0 && current.rows[i].abDriveMap[d] != 0) {
                // Only the byte is cleared; the row stays even if its map is now blank, so the
                // entry count does not change.
                current.rows[i].abDriveMap[d] = 0;
                changed = true;
            }
    if (!changed) return;
    Ssp2AccessListAtom() = current;
    // The selected drive may be among those cleared, which would leave hosts_ out of date.
    LoadHosts();
}

// The factory.

QACLFactory::QACLFactory(const ContextCapsule& context)
    : context_(context.Clone()), controller_(ControllerOf(*context_)) {}

QACLFactory::~QACLFactory() = default;

bool QACLFactory::IsValid() const { return context_ && controller_ != nullptr; }

bool QACLFactory::IsSspSupported() const {
    // The check reports its reason through an argument; only the yes or no matters here.
    QError ignored;
    return controller_ != nullptr && controller_->CanUseSsp(ignored);
}

bool QACLFactory::IsSsp1() const {
    QError ignored;
    return controller_ != nullptr && controller_->CanUseSsp1(ignored);
}

bool QACLFactory::IsSsp2() const {
    QError ignored;
    return controller_ != nullptr && controller_->CanUseSsp2(ignored);
}

// Each call builds a new list with its own context clone. A controller that can use both versions
// gets version 2, and a null controller gets the empty handle, because both checks answer false
// for it.
CountedHandle<AccessControlList> QACLFactory::CreateAccessControlList() const {
    if (IsSsp2()) return CountedHandle<AccessControlList>(new Ssp2AccessControlList(*context_));
    if (IsSsp1()) return CountedHandle<AccessControlList>(new Ssp1AccessControlList(*context_));
    return CountedHandle<AccessControlList>();
}

// The general check and the version check must both pass; a context without a controller yields
// false.
bool IsSsp1Available(const ContextCapsule& context) {
    const QACLFactory factory(context);
    return factory.IsSspSupported() && factory.IsSsp1();
}

bool IsSsp2Available(const ContextCapsule& context) {
    const QACLFactory factory(context);
    return factory.IsSspSupported() && factory.IsSsp2();
}
