// The controller node filled from its controller: commands loaded group by
// group into the cache, then the physical drives, arrays, logical drives and
// tapes built from them (the way back is QScsiControllerCommit.cpp).
#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "atoms/ControllerFields.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "atoms/LogicalDriveStatusFields.h"
#include "atoms/PhysicalDriveFields.h"
#include "commands/cache/CommandLoader.h"
#include "model/node/checks/ControllerTransformationCapabilityAspect.h"
#include "model/node/controller/ActiveController.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QControllerSummary.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/parts/QCacheRatio.h"

namespace {

constexpr int kRebuildGroup = 0;
constexpr int kFaultCacheAllocation = 287;
constexpr uint8_t kLogicalDriveNumbers = 32;
// One bit per logical drive number, 32 in all, so it has to stay in step with
// kLogicalDriveNumbers.
constexpr uint32_t kAllNumbers = 0xFFFFFFFFu;
constexpr uint8_t kTapeDeviceType = 1;
constexpr uint8_t kNoEnclosurePosition = 255;

// Statuses of a logical drive whose data cannot be read: failed, not
// configured, wrong drive replaced, not connected, not yet available.
bool IsInaccessibleStatus(uint8_t status) {
    return status == 1 || status == 2 || status == 6 || status == 7 || status == 11;
}

// An empty map passes. With a busCount of 2, drives on buses 0 and 1 pass and a single drive on
// bus 2 fails the whole map.
bool AllOnBusesBelow(const QDriveBitmap& drives, unsigned busCount) {
    for (BusTargetRange it = drives.Begin(), end = drives.End(); it.HasMore(end); it.Next())
        if (it.GetBus() >= busCount) return false;
    return true;
}

// The devices of a map on the buses a tape device can sit on.
QDriveBitmap TapeReach(const QDriveBitmap& devices) {
    // Copying and then clearing gives an empty map without needing the node, whose NewDriveBitmap
    // makes one elsewhere.
    QDriveBitmap reach = devices;
    reach.Clear();
    for (BusTargetRange it = devices.Begin(), end = devices.End(); it.HasMore(end); it.Next())
        if (it.GetBus() <= QTapeDevice::kLastBus) reach.Set(it.GetBus(), it.GetTarget());
    return reach;
}

// The configured logical drives: walked until the identify count is reached.
struct ConfiguredDrives {
    // Ascending, because the walk counts upward. BuildArrays forms its groups in this order.
    std::vector<uint8_t> numbers;
    QDriveBitmap assigned;  // data drives and spares
    QDriveBitmap failed;    // named by the status maps
};

ConfiguredDrives FindConfiguredDrives(const QScsiController& node, QCache* cache) {
    ConfiguredDrives found{{}, node.NewDriveBitmap(), node.NewDriveBitmap()};
    const unsigned wanted = IdLogicalDriveCountAtom(cache).Value();
    // With an identify count of 2 and drives 0 and 3 configured, the walk reads 0, 1, 2 and 3 and
    // then stops. If fewer are found than the count promises, it ends after number 31.
    for (uint8_t drive = 0; drive < kLogicalDriveNumbers && found.numbers.size() < wanted; ++drive) {
        if (LogicalDriveDriveCountAtom(drive, cache).Value() == 0) continue;
        const DataDrivesBitmap data(drive, cache);
        // A drive that reports a drive count but has an empty data map is not counted towards the
        // wanted number, so the walk goes on past it.
        if (data.IsEmpty()) continue;
        found.numbers.push_back(drive);
        found.assigned |= data;
        found.assigned |= SpareDrivesBitmap(drive, cache);
        found.failed |= FailedDrivesBitmap(drive, cache);
    }
    return found;
}

// Configured drives first, each part by signed first sector, ties by number.
std::vector<uint16_t> LayoutOrder(const QArray& array) {
    struct Entry {
        bool configured;
        int32_t firstSector;
        uint16_t number;
    };
    std::vector<Entry> entries;
    ForEachLogicalDrive(array, [&entries](const QLogicalDrive& drive) {
        // The offset is cut to 32 bits and then read as signed, so 0xFFFFFFFF becomes -1 and sorts
        // ahead of a drive that starts at sector 0.
        const auto offset = static_cast<uint32_t>(DataOffsetAtom(drive.GetNumber(), drive.GetCache()).Value());
        entries.push_back({drive.IsConfigured(), static_cast<int32_t>(offset), drive.GetNumber()});
    });
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.configured != b.configured) return a.configured;
        if (a.firstSector != b.firstSector) return a.firstSector < b.firstSector;
        return a.number < b.number;
    });
    std::vector<uint16_t> order;
    for (const Entry& entry : entries) order.push_back(entry.number);
    return order;
}

}  // namespace

// State 0 and any state outside 1 to 4 give code 0. Rebuild and Validate ask only after seeing a
// nonzero state. The codes do not rise with the states: 1 gives 280 but 3 gives 278.
int QScsiController::GetLockStateFault(int lockState) {
    switch (lockState) {
        case 1: return 280;
        case 2: return 279;
        case 3: return 278;
        case 4: return 281;
        default: return 0;
    }
}

void QScsiController::Rebuild() {
    // Dropped first, so a rebuild that stops early, on a locked controller for instance, leaves no
    // summary behind. CloseRebuild makes the new one.
    summary_.reset();
    if (!cache_) return;
    // Makes this node the active one while it is being filled and gives the place back to the
    // previously active node on return.
    ActiveControllerGuard guard(*this);
    cache_->RescanBus();
    LoadRedundancyGroup();
    BackgroundTaskModeAtom mode(cache_.get());
    mode = 1;
    // The write of 1 doubles as the test of whether the controller answers: if its value was not
    // read, the lock check and the whole load are skipped.
    if (!mode.TakeValueRead()) faults_.Add(kFaultControllerUnreachable);

    // Looks at the fault list and not at the read just made, so an unreachable fault recorded
    // earlier also stops the load. Refresh therefore clears the list before calling here.
    if (!faults_.Contains(kFaultControllerUnreachable)) {
        const int lockState = GetLockState();
        // A locked controller gets its lock fault and nothing else: no commands are loaded and
        // CloseRebuild does not run, so the command group is not marked as loaded.
        if (lockState != 0) {
            QError fault(GetLockStateFault(lockState));
            fault.AddControllerKey(GetKeyValue());
            faults_.Add(fault);
        } else {
            // The guard has already activated the node. Doing it again while it is active draws no
            // new stamp but makes its cache the current one again, in case an atom on another
            // cache has changed that.
            Activate();
            CommandLoader loader(kRebuildGroup, personality_->GetControllerType(), cache_.get());
            LoadAndBuild(loader);
            CloseRebuild();
        }
    }
    // Reached for unreachable and locked controllers too; only a node without a cache returns
    // before it.
    for (Switch& aSwitch : switches_) aSwitch.Refresh();
}

// Each stage reads what the stage before it put into the cache, so the order is fixed. An early
// return leaves the fault in the cache, where CloseRebuild finds it and marks the controller
// unreachable.
void QScsiController::LoadAndBuild(CommandLoader& loader) {
    QCache* cache = cache_.get();
    loader.LoadControllerCommands();
    if (cache->HasFaults()) return;
    loader.LoadLogicalDriveCommands();
    if (cache->HasFaults()) return;

    storedIdentifyFlag_ = IdLogicalDriveCountAtom(cache).Value() != 0 ? 1 : 0;
    const ConfiguredDrives configured = FindConfiguredDrives(*this, cache);
    const QDriveBitmap present = GetPresentDrives();
    const bool fits = AllOnBusesBelow(configured.failed, ModelBusCount(IdBusCountAtom(cache).Value(), present));
    // With present drives 0:1 and 0:2 and failed drives 0:2 and 0:5, all on buses the model has,
    // 0:1, 0:2 and 0:5 are loaded. If a failed drive lies on a bus beyond the model's count, every
    // failed drive is left out, present or not, and only 0:1 is loaded.
    const QDriveBitmap toLoad = fits ? present | configured.failed : present.Minus(configured.failed);
    loader.LoadPhysicalDriveCommands(toLoad.Begin(), toLoad.End());
    if (cache->HasFaults()) return;

    // No status map names a drive that no logical drive uses: such a drive
    // is failed when its own identify record gives a failure reason.
    QDriveBitmap failed = configured.failed;
    const QDriveBitmap unused = present.Minus(configured.assigned);
    for (BusTargetRange it = unused.Begin(), end = unused.End(); it.HasMore(end); it.Next()) {
        const auto bus = static_cast<uint8_t>(it.GetBus());
        const auto target = static_cast<uint8_t>(it.GetTarget());
        // Only unused drives are judged this way. For a drive that a logical drive uses, the
        // status maps decide, whatever failure reason its own record holds.
        if (DriveLastFailureAtom(bus, target, cache).Value() != 0) failed.Set(bus, target);
    }
    // Has to come before BuildArrays, which hands the physical drives to each array it makes.
    BuildPhysicalDrives(present, failed, configured.assigned);

    QDriveBitmap stamped = NewDriveBitmap();
    // Failed drives are left out, so their stamps are neither read nor followed by the list
    // commands below.
    const QDriveBitmap healthy = present.Minus(failed);
    for (BusTargetRange it = healthy.Begin(), end = healthy.End(); it.HasMore(end); it.Next()) {
        const auto bus = static_cast<uint8_t>(it.GetBus());
        const auto target = static_cast<uint8_t>(it.GetTarget());
        if (DriveMakerStampAtom(bus, target, cache).Value() != 0) stamped.Set(bus, target);
    }
    if (!stamped.IsEmpty()) loader.LoadPhysicalDriveListCommands(stamped.Begin(), stamped.End());
    // The count includes assigned drives that are missing, so the host commands are loaded even
    // when no drive is present but some are expected.
    if (physicalDrives_.GetCount() != 0) loader.LoadHostCommands();

    std::set<uint8_t> accessible;
    for (uint8_t number : configured.numbers) {
        const FreshValue<unsigned char> status = ReadFresh<FreshLogicalDriveStatusAtom>(number, cache);
        // A status that could not be read counts as inaccessible. This only keeps the drive out of
        // the list commands: BuildArrays still receives every configured number.
        if (status.read && !IsInaccessibleStatus(status.value)) accessible.insert(number);
    }
    loader.LoadLogicalDriveListCommands(accessible.begin(), accessible.end());
    if (cache->HasFaults()) return;

    BuildArrays(configured.numbers);
    ForEachArray(*this, [](QArray& array) { array.GetLogicalDrives().Reorder(LayoutOrder(array)); });
    // A second pass, so that every array already has its final drive order when the first one is
    // resynced.
    ForEachArray(*this, [](QArray& array) { array.ResyncLogicalDrives(); });
    if (cache->HasFaults()) return;

    if (arrays_.GetCount() == 0) {
        ResetCacheRatio();
        RebuildPriorityAtom{cache} = 0;
        ExpandPriorityAtom{cache} = 0;
    }
    // The single all-off flag is turned into the mask with every number's bit set and is then
    // cleared, so the mask alone carries the state from here on.
    if (CacheAllOffAtom(cache).Value()) {
        CacheDisableMaskAtom{cache} = kAllNumbers;
        CacheAllOffAtom{cache} = false;
    }
    DisableAcceleratorsOfFreeNumbers(FreeLogicalDriveNumbers());
    RenewMembershipMarks();

    if (!cache->HasFaults() && personality_->MapsDrivesAtRebuild()) {
        // A set of bus and box pairs, so several drives in one box ask for that box's commands
        // only once.
        std::set<std::pair<uint8_t, uint8_t>> enclosures;
        for (uint16_t slot = 0; slot < kContainerCapacity<QPhysicalDrive>; ++slot) {
            const QPhysicalDrive* drive = physicalDrives_.Get(slot);
            if (drive == nullptr) continue;
            const uint8_t box = DriveBoxAtom(drive->GetBus(), drive->GetTarget(), cache).Value();
            if (box != kNoEnclosurePosition) enclosures.insert({drive->GetBus(), box});
        }
        loader.LoadBusCommands(enclosures.begin(), enclosures.end());
    }
    if (!cache->HasFaults() && personality_->ReadsControllerDriveBitmap()) {
        const QDriveBitmap devices = TapeReach(NonDiskDevicesBitmap(cache));
        loader.LoadNonDiskDeviceCommands(devices.Begin(), devices.End());
        if (!cache->HasFaults()) {
            for (BusTargetRange it = devices.Begin(), end = devices.End(); it.HasMore(end); it.Next()) {
                const auto bus = static_cast<uint8_t>(it.GetBus());
                const auto target = static_cast<uint8_t>(it.GetTarget());
                // Commands are loaded for every device in reach, but only those that report the
                // tape type enter the model.
                if (DevicePeripheralTypeAtom(bus, target, cache).Value() == kTapeDeviceType)
                    AddTapeDevice(QTapeDevice(bus, target, *pathContext_));
            }
        }
    }
    // Still reached when the bus or device commands failed; the earlier failures return before it.
    RecordStatusFaults();
}

void QScsiController::BuildPhysicalDrives(const QDriveBitmap& present, const QDriveBitmap& failed,
                                          const QDriveBitmap& assigned) {
    // The failure reasons were read from the cache after the caller's last check, so faults are
    // looked for again here.
    if (cache_->HasFaults()) return;
    const int locations = personality_->MapsDrivesAtRebuild() ? 1 : 0;
    for (BusTargetRange it = present.Begin(), end = present.End(); it.HasMore(end); it.Next()) {
        const auto bus = static_cast<uint8_t>(it.GetBus());
        const auto target = static_cast<uint8_t>(it.GetTarget());
        physicalDrives_.Add(
            QPhysicalDrive(*pathContext_, bus, target, GetKeyValue(), locations, failed.Test(bus, target)));
    }
    // Assigned drives that are not present are added as failed. With 0:1 and 0:2 assigned and 0:2
    // and 0:3 present, the first loop adds 0:2 and 0:3 and this one adds 0:1.
    const QDriveBitmap missing = assigned.Minus(present);
    for (BusTargetRange it = missing.Begin(), end = missing.End(); it.HasMore(end); it.Next())
        physicalDrives_.Add(QPhysicalDrive(*pathContext_, static_cast<uint8_t>(it.GetBus()),
                                           static_cast<uint8_t>(it.GetTarget()), GetKeyValue(), locations, true));
}

// Logical drives with exactly the same data drives form one array; spares are not compared. If
// drives 0 and 2 use 0:1 and 0:2 while drive 1 uses 0:3, the groups are {0, 2} and {1}, in that
// order.
void QScsiController::BuildArrays(const std::vector<uint8_t>& configured) {
    QCache* cache = cache_.get();
    struct Group {
        QDriveBitmap map;
        QArray::LogicalDrives drives;
    };
    std::vector<Group> groups;
    QError ignored;
    const bool extendable = ControllerTransformationCapabilityAspect(*pathContext_).CanExtend(ignored);
    const bool usesCache = personality_->UsesCacheForTransformations();
    const STRUCT transforming = TransformationBlocksAtom(cache).Value();
    const std::unique_ptr<ControllerRaidTable> driveTable = CreateRaidTable();
    const ControllerRaidTable none;
    for (uint8_t number : configured) {
        const QDriveBitmap map = DataDrivesBitmap(number, cache);
        auto group = std::find_if(groups.begin(), groups.end(), [&map](const Group& g) { return g.map == map; });
        if (group == groups.end()) {
            // Allows 64 arrays in all: with 63 held another group fits, with 64 the fault is added
            // and this logical drive is skipped. Later drives can still join an existing group.
            if (arrays_.GetCount() + groups.size() > 63) {
                AddFault(kFaultNoArrayNumber);
                continue;
            }
            groups.push_back({map, {}});
            // push_back may have moved the groups, so the iterator is taken anew.
            group = groups.end() - 1;
        }
        bool transformable = extendable;
        // A number beyond the end of the block counts as not transforming, which also keeps the
        // read inside the data.
        if (transformable && usesCache && number < transforming.GetLength() && transforming.GetData()[number] != 0)
            transformable = false;
        group->drives.Add(QLogicalDrive(*pathContext_, GetKey(), driveTable ? *driveTable : none, number,
                                        GetArrayFeatureFlag(), transformable));
    }
    const std::unique_ptr<ControllerRaidTable> arrayTable = CreateRaidTable();
    // Arrays are made only once all groups are complete, since each takes its group's logical
    // drives at construction.
    for (const Group& group : groups)
        arrays_.Add(QArray(*pathContext_, GetKey(), group.map, physicalDrives_, group.drives,
                           arrayTable ? *arrayTable : none, GetArrayFeatureFlag()));
}

void QScsiController::CloseRebuild() {
    // Taken once, before the cache size reads further down, so both branches on it agree.
    const bool failed = cache_->HasFaults();
    if (failed)
        faults_.Add(kFaultControllerUnreachable);
    else
        loadedCommandGroups_->insert(kRebuildGroupLoaded);
    // A missing drive empties the model just as an unreachable controller does, although its
    // commands were loaded.
    if (faults_.Contains(kFaultControllerUnreachable) || faults_.Contains(kFaultDriveMissing)) {
        DropConfiguration();
        for (uint16_t slot = 0; slot < kContainerCapacity<QPhysicalDrive>; ++slot) physicalDrives_.RemoveAt(slot);
    }
    // Decided by the cache alone, so after a missing-drive fault a summary is still made, of the
    // node as emptied above.
    if (!failed) {
        summary_ = std::make_unique<QControllerSummary>(*this);
        const uint16_t readSize = CacheReadSizeAtom(cache_.get()).Value();
        const uint16_t writeSize = CacheWriteSizeAtom(cache_.get()).Value();
        const uint16_t totalSize = CacheTotalSizeAtom(cache_.get()).Value();
        if (!personality_->IsCacheAllocationValid(readSize, writeSize, totalSize)) {
            ResetCacheRatio();
            AddFault(kFaultCacheAllocation);
        }
    }
    // Comes last, so the faults added above receive the controller's key too.
    SpreadFault(QError());
}

// A nonzero fail-safe value selects the personality's fail-safe ratio instead of its default one.
QCacheRatio QScsiController::ResetRatio() {
    ByteValue failSafe;
    GetFailSafeFirst(failSafe);
    return failSafe.Get() != 0 ? personality_->GetFailSafeCacheRatio() : personality_->GetDefaultCacheRatio();
}

void QScsiController::ResetCacheRatio() { SetCacheRatio(ResetRatio()); }

void QScsiController::Refresh() {
    {
        // Arrays and logical drives are counted by the active node, so this node has to be active
        // while they are removed. The block ends the guard before Rebuild sets up its own.
        ActiveControllerGuard guard(*this);
        // The labels are collected first because RemoveAt changes the container being walked.
        const LabelList<kContainerCapacity<QArray>> labels = arrays_.GetLabels();
        for (uint16_t i = 0; i < labels.GetCount(); ++i) arrays_.RemoveAt(labels.GetLabel(i));
        for (uint16_t slot = 0; slot < kContainerCapacity<QPhysicalDrive>; ++slot) physicalDrives_.RemoveAt(slot);
        tapeDevices_.clear();
    }
    faults_.Clear();
    partnerPciText_.clear();
    partnerSlotText_.clear();
    partnerNameText_.clear();
    // Faults left in the cache would make LoadAndBuild return at its first check.
    if (cache_) cache_->ClearFaults();
    loadedCommandGroups_->clear();
    Rebuild();
}
