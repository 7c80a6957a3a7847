/*
 * Sorts a controller's healthy drives by capacity and proposes groups of drives of similar size. A
 * collect call fills the drive list, then Split() cuts it into classes and Subdivide() breaks each
 * class into groups for the group list. Both lists stay sorted on insertion, and the splitting
 * relies on the ascending drive order. Collecting adds to what the drive list already holds.
 */
#include "engine/DriveGrouping.h"

#include "atoms/PhysicalDriveFields.h"
#include "model/node/controller/QScsiController.h"

// Ten percent above the capacity, with the fraction cut off: 1005 gives 1105. The cap is tested
// before the cast, because converting a double beyond the 32-bit range is undefined.
uint32_t CapacityLimit(uint32_t capacity) {
    const double limit = static_cast<double>(capacity) * 1.1;
    if (limit > 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(limit);
}

// Drive lists.

bool DriveList::Insert(const DriveRecord& record) {
    if (count_ == kCapacity) return false;
    uint16_t at = count_;
    // Larger records move up one place. The strict comparison keeps drives of equal capacity in
    // the order they were inserted.
    while (at > 0 && records_[at - 1].capacity > record.capacity) {
        records_[at] = records_[at - 1];
        --at;
    }
    records_[at] = record;
    ++count_;
    return true;
}

DriveList DriveList::Slice(uint16_t from, uint16_t to) const {
    DriveList list;
    if (to > count_) to = count_;
    for (uint16_t i = from; i < to; ++i) list.records_[list.count_++] = records_[i];
    return list;
}

DriveList DriveList::Head(uint16_t n) const { return Slice(0, n); }

// Without the check the subtraction would wrap: 3 drives and n = 5 give a start of 65534 and so an
// empty list instead of the whole one.
DriveList DriveList::Tail(uint16_t n) const { return n >= count_ ? *this : Slice(count_ - n, count_); }

bool DriveList::Holds(uint16_t deviceIndex) const {
    for (uint16_t i = 0; i < count_; ++i)
        if (records_[i].deviceIndex == deviceIndex) return true;
    return false;
}

// Group lists.

namespace {

// Smaller groups come first; between equal counts, the lower smallest capacity does.
bool Before(const DriveGroup& a, const DriveGroup& b) {
    if (a.GetCount() != b.GetCount()) return a.GetCount() < b.GetCount();
    return a.GetSmallestCapacity() < b.GetSmallestCapacity();
}

}  // namespace

bool DriveGroupList::Insert(const DriveGroup& group) {
    if (count_ == kCapacity) return false;
    uint16_t at = count_;
    while (at > 0 && Before(group, groups_[at - 1])) {
        groups_[at] = groups_[at - 1];
        --at;
    }
    groups_[at] = group;
    ++count_;
    return true;
}

// Grouping.

void DriveGrouping::CollectHealthy(QScsiController& controller) { Collect(controller, false); }

void DriveGrouping::CollectUnassignedHealthy(QScsiController& controller) { Collect(controller, true); }

void DriveGrouping::Collect(QScsiController& controller, bool unassignedOnly) {
    ActiveControllerGuard guard(controller);
    QCache* cache = controller.GetCache();
    for (uint16_t index = 0; index < kContainerCapacity<QPhysicalDrive>; ++index) {
        const QPhysicalDrive* drive = controller.GetPhysicalDrives().Get(index);
        if (drive == nullptr || !drive->IsHealthy()) continue;
        if (unassignedOnly && (drive->IsArrayMember() || drive->IsSpare())) continue;
        const auto capacity =
            static_cast<uint32_t>(DriveBlockCountAtom(drive->GetBus(), drive->GetTarget(), cache).Value());
        drives.Insert(DriveRecord{drive->GetDeviceIndex(), capacity});
    }
}

void DriveGrouping::Split() {
    const uint16_t count = drives.GetCount();
    // A maximum of 0 is treated as 1, so every class holds at least one drive.
    const uint16_t most = maxPerGroup == 0 ? 1 : maxPerGroup;
    uint16_t start = 0;
    while (start < count) {
        // A class chains each drive within the limit of the one before it,
        // up to the maximum.
        uint16_t end = start + 1;
        while (end < count && end - start < most && drives[end].capacity <= CapacityLimit(drives[end - 1])) ++end;
        Subdivide(start, end);
        start = end;
    }
}

// The limit is strict and measured from the run's first drive, unlike the chained one in Split().
// With a maximum of 3 or more, 100, 110 and 120 form one class, but 110 is not below the limit 110
// of the first drive, so the longest run is 110 and 120, and 100 becomes its own group.
void DriveGrouping::Subdivide(uint16_t from, uint16_t to) {
    if (from >= to) return;
    // The longest run below its first drive's limit; the earliest of equal ones.
    uint16_t bestStart = from;
    uint16_t bestLength = 0;
    for (uint16_t first = from; first < to; ++first) {
        const uint32_t limit = CapacityLimit(drives[first]);
        uint16_t length = 1;
        while (first + length < to && drives[first + length].capacity < limit) ++length;
        if (length > bestLength) {
            bestStart = first;
            bestLength = length;
        }
    }
    const DriveGroup group(drives.Slice(bestStart, bestStart + bestLength));
    // A full list leaves the group out of the proposal.
    if (groups.Insert(group) && group.GetCount() > largestGroup) largestGroup = group.GetCount();
    // The drives on either side of the run are divided the same way. A run has at least one drive,
    // so the ranges shrink and the recursion ends.
    Subdivide(from, bestStart);
    Subdivide(bestStart + bestLength, to);
}
