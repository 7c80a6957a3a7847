/*
 * Writes a changed controller configuration to the hardware and keeps the host's view of its
 * volumes in step. Commit compares the controller with a baseline, then sends the drive work in a
 * fixed order: stamps, release and deletion, moved placements, creations, access lists.
 * Controller-wide settings, renumbering and a bus rescan follow. The steps share one Walk: its
 * `stopped` ends the drive work early, its `failed` becomes a single fault at the end. Since
 * commands report through the cache's fault list, the steps empty that list before a command whose
 * outcome they test.
 */
#include "engine/CommitStep.h"

#include <algorithm>
#include <cstring>

#include "atoms/LogicalDriveConfigFields.h"
#include "atoms/LogicalDriveStatusFields.h"
#include "atoms/RedundancyAccessFields.h"
#include "commands/cache/QCache.h"
#include "model/devices/QHostController.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/arrays/QLogicalDriveSummary.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QControllerSummary.h"
#include "model/node/controller/SysmodelVersionHandler.h"
#include "model/parts/EFIDisk.h"
#include "model/parts/LogicalDriveSignature.h"
#include "values/QError.h"

namespace {

// A fault with this code stops the remaining deletions or creations. A different fault marks the
// commit as failed, but by itself does not stop the creations or a plain deletion.
constexpr int kFaultCommandRefused = 517;
constexpr int kRegisterWithOs = 0;
constexpr int kDeregisterFromOs = 1;
// One access byte stands for one logical drive number, 0 to 31, so this is both the length copied
// from a row's drive map and the bound of the number loop in UnregisterHiddenDrives.
constexpr unsigned kAccessBytes = 32;
// Geometry codes whose partition types go with the boot signature.
constexpr uint16_t kTypedGeometryCodes[] = {0x203, 0x204, 0x206};

// Looks only at the faults now in the cache, so it has to be asked before TakeFaults, which clears
// them.
bool HoldsFault(const QCache& cache, int code) {
    for (QErrorListIterator it = cache.GetFaults(); it.HasCurrent(); ++it)
        if (it.Current()->GetCode() == code) return true;
    return false;
}

// The summaries of the record in ascending sort order.
std::vector<QLogicalDriveSummary> SortedSummaries(const QControllerSummary& record) {
    // The container is local, so the summaries are copied out and stay usable after it is gone.
    // Positions that yield null are skipped and do not end the loop.
    QSortedContainer<QLogicalDriveSummary> drives(record.GetChangedLogicalDrives());
    std::vector<QLogicalDriveSummary> sorted;
    for (uint16_t position = 0; position < QSortedContainer<QLogicalDriveSummary>::kCapacity; ++position)
        if (const QLogicalDriveSummary* summary = drives.At(position)) sorted.push_back(*summary);
    return sorted;
}

// Some drive is new, re-created, transformed, deleted or otherwise changed.
bool AnyDriveChanged(const QControllerSummary& record) {
    // Bit 0 of the status does not count as a change: a status of 0x01 masks to 0, while 0x03
    // masks to 0x02 and makes the answer true.
    for (const QLogicalDriveSummary& summary : SortedSummaries(record))
        if ((summary.GetStatus() & 0xFE) != 0) return true;
    return false;
}

// The save makes drive `number` anew (new or re-created), with no node yet.
bool IsMadeAnew(const QControllerSummary& record, int number) {
    // The first summary with this number decides, and a number without a summary gives false. A
    // drive that is merely modified also gives false, because the rescan test in Commit counts new
    // volumes only.
    for (const QLogicalDriveSummary& summary : SortedSummaries(record))
        if (summary.GetNumber() == number)
            return summary.HasStatusBit(QLogicalDriveSummary::kNew) ||
                   summary.HasStatusBit(QLogicalDriveSummary::kRecreate);
    return false;
}

// What the controller offers of selective storage presentation.
struct AccessListSupport {
    bool supported = false;
    bool firstVersion = false;
    bool secondVersion = false;
};

AccessListSupport AccessListSupportOf(QScsiController& controller) {
    // Only the yes or no of each query is kept; the reason for a refusal is dropped, as lacking
    // support is no failure of the commit.
    QError ignored;
    AccessListSupport support;
    support.supported = controller.CanUseSsp(ignored);
    support.firstVersion = controller.CanUseSsp1(ignored);
    support.secondVersion = controller.CanUseSsp2(ignored);
    return support;
}

}  // namespace

// The state of one commit: the faults it met and whether the drive work
// stopped. Each test looks only at the faults of the commands since the
// last one: faults seen are taken into `failed` and cleared from the cache.
struct QSystemController::Walk {
    QCache* cache;
    // Held by reference, so the record must outlive the walk; in Commit both are locals and the
    // record is declared first.
    const QControllerSummary& record;
    AccessListSupport access;
    // Set when a release, deletion or creation is refused. The later drive steps and the
    // renumbering test it, whereas the controller-wide settings are still sent.
    bool stopped = false;
    // Sticky: once true nothing resets it, so a fault cleared from the cache early on still fails
    // the commit at its end.
    bool failed = false;
    // Volumes made in this save, which the host has no node for yet.
    int created = 0;

    void TakeFaults() {
        if (!cache->HasFaults()) return;
        failed = true;
        cache->ClearFaults();
    }
};

// LogicalDriveDeletion.

bool LogicalDriveDeletion::Run() { return Release() && Delete(); }

// The result rests on the whole fault list, so a fault left by an earlier command would read as a
// refusal by the host. ReleaseDeletedDrives therefore takes the faults before each call.
bool LogicalDriveDeletion::Release() {
    if (!IsValid()) return false;
    cache_->ManageOSRegistration(static_cast<uint8_t>(number_), kDeregisterFromOs);
    return !cache_->HasFaults();
}

// Gives no result: a fault from registering stays in the cache for the caller to take.
void LogicalDriveDeletion::Restore() {
    if (IsValid()) cache_->ManageOSRegistration(static_cast<uint8_t>(number_), kRegisterWithOs);
}

// Expects the host to have released the volume already, as Run and WriteLogicalDrives arrange. The
// on-disk marks are erased first, because the volume can no longer be written once it is deleted.
bool LogicalDriveDeletion::Delete() {
    if (!IsValid()) return false;
    const auto number = static_cast<uint8_t>(number_);
    // The status is read anew rather than taken from the cache. If it cannot be read, or the
    // volume is not accessible, the three erasing steps are skipped and the deletion itself still
    // goes out.
    const auto status = ReadFresh<FreshLogicalDriveStatusAtom>(number, cache_);
    if (status.read && IsAccessibleLogicalDriveStatus(status.value)) {
        ClearBootRecord();
        EraseSignatureBlocks();
        EraseEfiHeaders();
    }
    LogicalDriveDriveCountAtom count(number, cache_);
    // A configuration with a drive count of 0 is what deletes the volume. The old count is kept
    // and put back after sending, whether or not the command succeeded: with 4 drives the cache
    // holds 4, then 0 while sending, then 4 again.
    const auto drives = static_cast<unsigned short>(count.Value());
    count = static_cast<unsigned short>(0);
    cache_->SendSetLogDrvConfig(number);
    count = drives;
    return !cache_->HasFaults();
}

void LogicalDriveDeletion::ClearBootRecord() {
    const auto number = static_cast<uint8_t>(number_);
    // Value is called for the read it causes, not for its result. If the read failed nothing is
    // sent, since the command below would otherwise write a boot record built on contents that did
    // not come from the volume.
    FreshBootSignatureAtom fresh(number, cache_);
    fresh.Value();
    if (!fresh.TakeValueRead()) return;
    BootSignatureAtom(number, cache_) = kDeletedBootSignature;
    // The partition types are cleared only for the listed codes: 0x203 clears all four, 0x205 is
    // not in the list and leaves them as read. Both cases send the record with the changed
    // signature.
    const auto code = static_cast<uint16_t>(GeometryCodeAtom(number, cache_).Value());
    if (std::find(std::begin(kTypedGeometryCodes), std::end(kTypedGeometryCodes), code) !=
        std::end(kTypedGeometryCodes)) {
        PartitionTypeAtom<0>(number, cache_) = static_cast<unsigned char>(0);
        PartitionTypeAtom<1>(number, cache_) = static_cast<unsigned char>(0);
        PartitionTypeAtom<2>(number, cache_) = static_cast<unsigned char>(0);
        PartitionTypeAtom<3>(number, cache_) = static_cast<unsigned char>(0);
    }
    cache_->SendLogDrvMBR(number);
}

void LogicalDriveDeletion::EraseSignatureBlocks() {
    const LogicalDriveSignature signature(number_, cache_);
    if (signature.IsPresent()) signature.Erase();
}

void LogicalDriveDeletion::EraseEfiHeaders() {
    const EFIDisk disk(number_, cache_);
    if (disk.HasHeader()) disk.ClearHeaders();
}

// QSystemController.

void QSystemController::Reload() {
    AfterCommit();
    Refresh();
}

void QSystemController::Commit(const QScsiController& baseline) {
    // Declared ahead of the first Activate, so its destructor runs after every switch of the
    // active controller, on the early returns too.
    ActiveControllerGuard guard;
    // Works on a copy, because the baseline is const and activating needs a controller that may
    // change.
    QScsiController base(baseline);
    base.Activate();
    // The record is first built from the baseline and later refreshed with this controller; the
    // change flags tested below are read after that second step.
    QControllerSummary record(base);

    Activate();
    QError error;
    if (!Validate(error)) {
        AddFault(kFaultControllerUnreachable);
        return;
    }
    QCache* cache = GetCache();
    if (cache == nullptr) return;
    record.Refresh(*this);
    // Activated again after the refresh, so that the commands below run with this controller
    // active whatever the refresh did.
    Activate();

    // A setting alone counts as a change; the short path is for a new order
    // with no drive to create, change or delete.
    const bool changed =
        record.GetFlag(QControllerSummary::ConfigurationChanged) || record.GetFlag(QControllerSummary::SettingsChanged);
    // Both halves are needed: a save that reorders the drives and also deletes one must take the
    // full path, or the deletion would never be sent.
    const bool onlyOrder = record.IsOnlyOrderChanged() && !AnyDriveChanged(record);
    Walk walk{cache, record, AccessListSupportOf(*this)};
    // Drops faults left by validation and by the access list queries just made, so that only the
    // commands of this commit can fail it.
    cache->ClearFaults();
    if (changed && !onlyOrder) {
        StampPhysicalDrives(walk);
        WriteLogicalDrives(walk);
        if (SupportsHostModes() && record.GetFlag(QControllerSummary::HostAttributesChanged))
            cache->SendHostAttributes();
        if (record.GetFlag(QControllerSummary::HasLogicalDrives)) {
            if (record.GetFlag(QControllerSummary::CacheRecorded)) cache->SendCacheConfig();
            cache->SendCtlrParameters();
            if (walk.access.supported) cache->SendConnectionNameWWNMapping();
        }
        if (walk.access.supported && walk.access.secondVersion && record.GetFlag(QControllerSummary::AccessListChanged))
            WriteSsp2AccessList(walk);
        if (record.GetFlag(QControllerSummary::SurfaceDelayChanged)) cache->SendSetSurfaceDelay();
        // The drive work used the numbers before renumbering; the map was made
        // for the drives of the whole save and goes only when that came about.
        if (record.GetFlag(QControllerSummary::OrderChanged) && !walk.stopped) cache->SendReorderLogicalDrives();
        // A new volume the host never registered stays out of its sight.
        if (!cache->RescanBus() && walk.created > 0) walk.failed = true;
    } else if (changed) {
        // With nothing but a new order there is no drive work, so neither stamps nor a bus rescan
        // are needed.
        cache->SendReorderLogicalDrives();
    }
    // Collects what the last commands left behind; the settings commands above are not tested one
    // by one.
    walk.TakeFaults();
    if (walk.failed) {
        AddFault(kFaultCommitCommandFailed);
        SpreadFault(QError());
    }
}

void QSystemController::StampPhysicalDrives(Walk& walk) {
    // Each stamp clears the cache's faults first: a failure is taken before the next.
    for (uint16_t index = 0; index < kContainerCapacity<QPhysicalDrive>; ++index) {
        // The index runs over the full capacity because slots may be empty between drives; a null
        // slot is skipped, not taken as the end.
        const QPhysicalDrive* drive = GetPhysicalDrives().Get(index);
        if (drive == nullptr) continue;
        QPhysicalDrive copy(*drive);
        copy.Stamp();
        walk.TakeFaults();
    }
}

void QSystemController::WriteLogicalDrives(Walk& walk) {
    SysmodelVersionHandler(this).ApplyVersionDefaults();
    const std::vector<QLogicalDriveSummary> summaries = SortedSummaries(walk.record);
    std::vector<int> deletions;
    std::vector<bool> recreated;
    // Walks the summaries backwards, so deletions run from the last in sort order to the first:
    // with the first and third marked, the third goes first. A re-created drive is listed here
    // too, as its old volume must go before the new one is made.
    for (auto it = summaries.rbegin(); it != summaries.rend(); ++it) {
        const bool recreate = it->HasStatusBit(QLogicalDriveSummary::kRecreate);
        if (!it->HasStatusBit(QLogicalDriveSummary::kDeleted) && !recreate) continue;
        deletions.push_back(it->GetNumber());
        // Runs parallel to `deletions`: the same index in both vectors means the same drive.
        recreated.push_back(recreate);
    }
    // On a refusal here the released volumes have already been taken back. The loop below then
    // does not run, `done` stays 0, and the Restore after it is skipped.
    if (!ReleaseDeletedDrives(walk, deletions)) walk.stopped = true;
    // On a stop `done` is one past the refused drive, because the loop's increment still runs.
    // With deletions 5, 3, 1 and a refusal at 3, `done` ends as 2 and the range from index 1
    // restores 3 and 1; drive 5 is gone.
    size_t done = 0;
    for (; done < deletions.size() && !walk.stopped; ++done) {
        walk.TakeFaults();
        const bool deleted = LogicalDriveDeletion(walk.cache, deletions[done]).Delete();
        // A drive to create again over a volume that was not deleted is not created.
        if (HoldsFault(*walk.cache, kFaultCommandRefused) || (recreated[done] && !deleted)) walk.stopped = true;
        walk.TakeFaults();
    }
    // The volumes left when a refusal stopped the walk go back to the host
    // (the refused one included: it is still there).
    if (walk.stopped && done > 0)
        Restore(walk, std::vector<int>(deletions.begin() + static_cast<long>(done - 1), deletions.end()));
    // Placements change after the deletions, which may free the room they need, and before the
    // creations, which may use the room they give up.
    if (!walk.stopped) ChangePlacements(walk);
    walk.TakeFaults();
    if (!walk.stopped) CreateLogicalDrives(walk);
    for (const QLogicalDriveSummary& summary : summaries) {
        if (walk.stopped || !walk.access.supported || !walk.access.firstVersion) break;
        if (summary.HasStatusBit(QLogicalDriveSummary::kAccessChanged))
            walk.cache->SendACL(static_cast<uint8_t>(summary.GetNumber()));
    }
}

// Every volume of the save is given up by the host before the first is
// deleted: when one is in use, the others are taken back and none is deleted.
bool QSystemController::ReleaseDeletedDrives(Walk& walk, const std::vector<int>& numbers) {
    // Holds only the drives the host has given up so far. With 5, 3, 1 and a refusal at 3, only 5
    // is registered again: 3 was not released and 1 was not tried.
    std::vector<int> released;
    for (const int number : numbers) {
        walk.TakeFaults();
        if (LogicalDriveDeletion(walk.cache, number).Release()) {
            released.push_back(number);
            continue;
        }
        walk.TakeFaults();
        Restore(walk, released);
        return false;
    }
    walk.TakeFaults();
    return true;
}

// In ascending numbers, as the host registered them at its start, so that
// each is likely to get its old node back.
void QSystemController::Restore(Walk& walk, std::vector<int> numbers) {
    std::sort(numbers.begin(), numbers.end());
    for (const int number : numbers) LogicalDriveDeletion(walk.cache, number).Restore();
    walk.TakeFaults();
}

// Called twice per array, once for every drive and once for the transformed ones. Both lists are
// filled from the same fields, so OrderPlacements can find an entry of the second in the first by
// comparison.
std::vector<DrivePlacement> QSystemController::CollectPlacements(QArray& array, bool transformedOnly) {
    std::vector<DrivePlacement> placements;
    ForEachLogicalDrive(array, [&](QLogicalDrive& drive) {
        if (transformedOnly && !drive.IsTransformed()) return;
        DrivePlacement placement;
        placement.number = drive.GetNumber();
        placement.startOffset = drive.GetStartOffset();
        placement.recordedStartOffset = drive.GetRecordedStartOffset();
        placement.sizePerDrive = drive.GetSizePerDrive();
        placement.recordedSizePerDrive = drive.GetRecordedSizePerDrive();
        placements.push_back(placement);
    });
    return placements;
}

// Finds an order in which a moved drive does not run into space a neighbour still occupies. Say
// drive 1 at 0 grows from 100 to 150 and drive 2 moves from 100 to 150. Drive 1 does not fit while
// its neighbour is recorded at 100; drive 2 does, since 150 lies past drive 1's recorded end. Once
// drive 2 is marked as placed, drive 1 fits too, and the sequence is 2, 1.
std::vector<int> QSystemController::OrderPlacements(std::vector<DrivePlacement> all,
                                                    std::vector<DrivePlacement> moved) {
    std::vector<int> sequence;
    while (!moved.empty()) {
        bool placed = false;
        for (size_t i = 0; i < moved.size() && !placed; ++i) {
            const auto at = std::find(all.begin(), all.end(), moved[i]);
            if (at == all.end()) continue;
            const DrivePlacement& p = *at;
            bool fits = true;
            // Neighbours are found by position, so `all` must list the drives in their order on
            // the disks. The drive's new extent is compared with the neighbours' recorded ones;
            // the first and last drives have just one neighbour to check.
            if (at != all.begin()) {
                const DrivePlacement& q = *(at - 1);
                fits = p.startOffset >= q.recordedStartOffset + q.recordedSizePerDrive - 1u;
            }
            if (at + 1 != all.end()) {
                const DrivePlacement& s = *(at + 1);
                fits = fits && s.recordedStartOffset >= p.startOffset + p.sizePerDrive - 1u;
            }
            if (!fits) continue;
            sequence.push_back(moved[i].number);
            at->MarkPlaced();
            moved.erase(moved.begin() + static_cast<long>(i));
            placed = true;
        }
        // After each placement the search starts again from the front, as the move may have made
        // room for a drive passed over before. Each round removes one drive or leaves the loop, so
        // it ends.
        if (placed) continue;
        // No drive fits: the rest go in their order.
        for (const DrivePlacement& rest : moved) sequence.push_back(rest.number);
        break;
    }
    return sequence;
}

// Each array is ordered by itself, as drives of different arrays do not compete for the same
// space. The commands go out only after the walk over the arrays is done.
void QSystemController::ChangePlacements(Walk& walk) {
    std::vector<int> sequence;
    ForEachArray(*this, [&](QArray& array) {
        const std::vector<int> numbers =
            OrderPlacements(CollectPlacements(array, false), CollectPlacements(array, true));
        sequence.insert(sequence.end(), numbers.begin(), numbers.end());
    });
    for (const int number : sequence) walk.cache->SendChangeLogDrvConfig(static_cast<uint8_t>(number));
}

std::vector<CreationNode> QSystemController::BuildCreationGraph(const QControllerSummary& record) {
    // One bit per drive number to be created or modified: drives 1 and 3 give 0x0A. Numbers from
    // 32 up are kept out, since shifting a 32-bit value that far is undefined; inSet applies the
    // same bound.
    uint32_t creations = 0;
    for (const QLogicalDriveSummary& summary : SortedSummaries(record))
        if (summary.GetNumber() < 32 && (summary.HasStatusBit(QLogicalDriveSummary::kNew) ||
                                         summary.HasStatusBit(QLogicalDriveSummary::kRecreate) ||
                                         summary.HasStatusBit(QLogicalDriveSummary::kModified)))
            creations |= 1u << summary.GetNumber();
    const auto inSet = [creations](unsigned number) { return number < 32 && ((creations >> number) & 1) != 0; };

    std::vector<CreationNode> nodes;
    ForEachArray(*this, [&](QArray& array) {
        // Starts afresh for each array, so the drives of one array form a chain in their order
        // while separate arrays do not wait for each other.
        int previous = -1;
        ForEachLogicalDrive(array, [&](QLogicalDrive& drive) {
            const uint8_t number = drive.GetNumber();
            if (!inSet(number)) return;
            CreationNode node;
            node.number = number;
            if (previous >= 0) node.predecessors.push_back(previous);
            const auto role = static_cast<unsigned char>(SnapshotVolumeTypeAtom(number, GetCache()).Value());
            const auto owner = static_cast<unsigned char>(SnapshotSourceVolumeAtom(number, GetCache()).Value());
            // A snapshot resource volume waits for its source volume only if this save also writes
            // the source; otherwise there is nothing to wait for, and a predecessor without a node
            // would block it for good.
            if (role == kSnapshotResourceVolume && inSet(owner)) node.predecessors.push_back(owner);
            nodes.push_back(node);
            previous = number;
        });
    });
    return nodes;
}

// Emits a drive once all its predecessors are out, passing over the list until a pass emits
// nothing. If 0 waits for 2 and 2 waits for 1, the first pass over 0, 1, 2 emits 1 and 2, the
// second emits 0. Emitted nodes are erased, so what remains in `nodes` is blocked, which is how
// the caller notices a cycle.
std::vector<int> QSystemController::OrderCreations(std::vector<CreationNode>& nodes) {
    std::vector<int> emitted;
    bool progress = true;
    while (progress && !nodes.empty()) {
        progress = false;
        for (auto it = nodes.begin(); it != nodes.end();) {
            const bool free = std::all_of(it->predecessors.begin(), it->predecessors.end(), [&](int p) {
                return std::find(emitted.begin(), emitted.end(), p) != emitted.end();
            });
            if (!free) {
                ++it;
                continue;
            }
            emitted.push_back(it->number);
            it = nodes.erase(it);
            progress = true;
        }
    }
    return emitted;
}

void QSystemController::CreateLogicalDrives(Walk& walk) {
    std::vector<CreationNode> nodes = BuildCreationGraph(walk.record);
    const std::vector<int> order = OrderCreations(nodes);
    // Drives that wait for each other are never created: the commit fails.
    if (!nodes.empty()) walk.failed = true;
    walk.stopped = false;
    for (const int number : order) {
        if (walk.stopped) break;
        walk.TakeFaults();
        walk.cache->SendSetLogDrvConfig(static_cast<uint8_t>(number));
        if (HoldsFault(*walk.cache, kFaultCommandRefused)) walk.stopped = true;
        // Tested before the next TakeFaults, while the faults are still those of this drive.
        // Commit uses the count to decide whether a failed rescan matters.
        if (!walk.cache->HasFaults() && IsMadeAnew(walk.record, number)) ++walk.created;
    }
    walk.TakeFaults();
}

// An empty list also gives true, since no row denies a drive; the caller then sends the disable
// command in place of a list.
bool QSystemController::GrantsEverything(const Ssp2ACLEntriesData& list) {
    for (size_t row = 0; row < list.RowCount(); ++row)
        for (unsigned d = 0; d < kAccessBytes; ++d)
            if (list.rows[row].abDriveMap[d] != 1) return false;
    return true;
}

// The comparison covers the shorter of the two lengths, so a shorter name matches on the leading
// bytes of a row. The result points into `list` and is valid only as long as that list is.
const SSP2_ACLENTRY* QSystemController::FindHostRow(const Ssp2ACLEntriesData& list, const std::vector<uint8_t>& name) {
    if (name.empty()) return nullptr;
    const size_t length = std::min(name.size(), sizeof(SSP2_ACLENTRY::abName));
    for (size_t row = 0; row < list.RowCount(); ++row)
        if (std::memcmp(list.rows[row].abName, name.data(), length) == 0) return &list.rows[row];
    return nullptr;
}

void QSystemController::WriteSsp2AccessList(Walk& walk) {
    const Ssp2ACLEntriesData list = Ssp2AccessListAtom(walk.cache).Value();
    if (GrantsEverything(list)) {
        walk.cache->WriteSsp2Disable();
        return;
    }
    // The host lets go of the drives it will lose before the controller hides them. If it refuses
    // one, the new list is not sent.
    if (UnregisterHiddenDrives(walk, list)) walk.cache->SendSsp2ACL();
}

bool QSystemController::UnregisterHiddenDrives(Walk& walk, const Ssp2ACLEntriesData& list) {
    // Without a name of its adapter this host cannot find its row: it gives up no drive.
    const std::vector<uint8_t> name = GetHostController().GetWorldWideName().GetBytes();
    if (name.empty()) return true;
    // Starts with no access, so a host that has a name but no row in the list gives up all 32
    // numbers. With a map of 1, 1, 0, 1 and zeros after that, it gives up 2 and 4 to 31.
    uint8_t access[kAccessBytes] = {};
    if (const SSP2_ACLENTRY* row = FindHostRow(list, name)) {
        // The all-drives mark grants every drive whatever the access bytes say.
        if (row->bAllDrives != 0)
            std::fill(std::begin(access), std::end(access), uint8_t(1));
        else
            std::memcpy(access, row->abDriveMap, kAccessBytes);
    }
    // Earlier faults are taken first, as the test in the loop would read them as a refusal by the
    // host.
    walk.TakeFaults();
    for (unsigned number = 0; number < kAccessBytes; ++number) {
        if (access[number] != 0) continue;
        walk.cache->ManageOSRegistration(static_cast<uint8_t>(number), kDeregisterFromOs);
        if (walk.cache->HasFaults()) {
            walk.failed = true;
            return false;
        }
    }
    return true;
}
