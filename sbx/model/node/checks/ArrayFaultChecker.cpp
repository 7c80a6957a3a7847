/*
 * Examines one array's data drives, spares and logical drives and adds an error, keyed with the
 * array number, to the caller's list for each inconsistency it finds. CheckArrayConfiguration runs
 * the checks: it first gathers the map of data drives and the smallest healthy size, which later
 * checks take as arguments. It then walks the logical drives, holding their data maps against the
 * first one's and their spare maps against the first that is not empty, and collects their block
 * ranges. The layout check needs those ranges complete, so it follows the walk; capacity comes
 * last.
 */
#include "model/node/checks/ArrayFaultChecker.h"

#include <algorithm>
#include <map>

#include "atoms/PhysicalDriveFields.h"
#include "model/node/arrays/QArray.h"
#include "model/node/checks/LogicalDriveChecker.h"
#include "model/node/checks/LogicalDriveRules.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/families/RaidLevel.h"

namespace {

constexpr uint16_t kDriveSlots = kContainerCapacity<QPhysicalDrive>;

// The rule codes an array reports of its logical drives; other refusals
// (a failed or rebuilding drive, a drive that cannot be transformed) are
// reported elsewhere.
constexpr int kReportedRuleCodes[] = {kFaultNotEnoughSpace,
                                      1050,
                                      1051,
                                      1052,
                                      kFaultInvalidStripeSize,
                                      kFaultGeometryChange,
                                      kFaultOffsetIncrease,
                                      kFaultOffsetDecrease,
                                      1067,
                                      kFaultTransformationMemory,
                                      kFaultMovedDrive,
                                      1100};

template <class F>
void ForEachDataDrive(const QArray& array, F visit) {
    // Slots may be empty, so the index runs over the container's capacity and not over its drive
    // count.
    for (uint16_t index = 0; index < kDriveSlots; ++index)
        if (const QPhysicalDrive* drive = array.GetDrives().Get(index)) visit(*drive);
}

template <class F>
void ForEachSpare(const QArray& array, F visit) {
    for (uint16_t index = 0; index < kDriveSlots; ++index)
        if (const QPhysicalDrive* spare = array.GetDrives().GetSpare(index)) visit(*spare);
}

bool Holds(const QDriveBitmap& map, const QPhysicalDrive& drive) { return map.Test(drive.GetBus(), drive.GetTarget()); }

// Bitmaps of different geometries compare by their drives.
bool SameDrives(const QDriveBitmap& a, const QDriveBitmap& b) { return (a ^ b).IsEmpty(); }

QError WithDrive(int code, const QPhysicalDrive& drive) {
    QError error(code);
    error.AddPhysicalDriveKey(drive.GetDeviceIndex());
    return error;
}

QError WithLogicalDrive(int code, const QLogicalDrive& drive) {
    QError error(code);
    error.AddLogicalDriveKey(drive.GetNumber());
    return error;
}

// The healthy data drive of the array at a bitmap position, or null.
const QPhysicalDrive* HealthyDataDrive(const QArray& array, unsigned bus, unsigned target) {
    const QPhysicalDrive* drive = array.GetDrives().Get(DeviceIndex(bus, target));
    return drive != nullptr && drive->IsHealthy() ? drive : nullptr;
}

}  // namespace

uint32_t TotalBlocksOf(const QPhysicalDrive& drive) {
    return static_cast<uint32_t>(DriveBlockCountAtom(drive.GetBus(), drive.GetTarget(), drive.GetCache()).Value());
}

// Takes the error by value and adds the array number to that copy, so a caller's own error object
// stays without it.
void ArrayFaultChecker::Append(QError error) {
    error.AddArrayKey(arrayNumber_);
    target_->Add(error);
}

void ArrayFaultChecker::CheckHasDrives(const QDriveBitmap& drives) {
    if (drives.IsEmpty()) Append(QError(kFaultArrayWithoutDrives));
}

// Compares counts, then names the drives: with drives 0 and 1 held and 0, 1 and 2 mapped, 2 is
// under 3 and the difference names drive 2. Equal counts end this check even when the drives
// differ, as with {0, 1} and {0, 2}.
void ArrayFaultChecker::CheckDriveCounts(const QDriveBitmap& drives, const QDriveBitmap& firstMap) {
    const unsigned held = drives.Count();
    const unsigned mapped = firstMap.Count();
    if (held == mapped) return;
    const QDriveBitmap differing = drives ^ firstMap;
    QError error(held < mapped ? kFaultFewerArrayDrives : kFaultFewerMappedDrives);
    AddDriveKeys(error, differing);
    Append(error);
}

void ArrayFaultChecker::CheckDriveSizeSpread(const QArray& array, uint32_t smallest, bool anyHealthy) {
    // Without a healthy drive, smallest is still its starting value 0xFFFFFFFF and says nothing
    // about the array.
    if (!anyHealthy) return;
    // The limit is taken in single precision; one beyond 32 bits leaves no
    // drive above it.
    const float limit = 1.1f * static_cast<float>(smallest);
    // Converting a float of 2^32 or more to uint32_t is undefined, so the check ends before the
    // cast. Below that the bound is a tenth above the smallest: with 1000 blocks as the smallest,
    // 1100 pass and 1101 are reported.
    if (!(limit < 4294967296.0f)) return;
    const auto bound = static_cast<uint32_t>(limit);
    QError error(kFaultDriveSizeSpread);
    bool found = false;
    ForEachDataDrive(array, [&](const QPhysicalDrive& drive) {
        if (drive.IsHealthy() && TotalBlocksOf(drive) > bound) {
            error.AddPhysicalDriveKey(drive.GetDeviceIndex());
            found = true;
        }
    });
    if (found) Append(error);
}

void ArrayFaultChecker::CheckAddedDriveSizes(const QArray& array) {
    const QLogicalDrive* first = nullptr;
    ForEachLogicalDrive(array, [&first](const QLogicalDrive& drive) {
        if (first == nullptr && drive.IsConfigured()) first = &drive;
    });
    if (first == nullptr) return;
    const QDriveBitmap old = first->GetSavedBitmap();
    // What the drive uses now but not in its saved map: {0, 1, 2} against {0, 1} leaves {2}. The
    // added drives are then held against the smallest healthy saved one, so beside 1000 and 1200
    // blocks an added drive of 900 is reported and one of 1000 is not.
    const QDriveBitmap added = first->GetDriveBitmap().Minus(old);
    if (added.IsEmpty()) return;
    uint32_t smallest = 0xFFFFFFFFu;
    const BusTargetRange oldEnd = old.End();
    for (BusTargetRange it = old.Begin(); it.HasMore(oldEnd); it.Next())
        if (const QPhysicalDrive* drive = HealthyDataDrive(array, it.GetBus(), it.GetTarget()))
            smallest = std::min(smallest, TotalBlocksOf(*drive));
    QError error(kFaultAddedDriveTooSmall);
    bool found = false;
    const BusTargetRange addedEnd = added.End();
    for (BusTargetRange it = added.Begin(); it.HasMore(addedEnd); it.Next()) {
        const QPhysicalDrive* drive = HealthyDataDrive(array, it.GetBus(), it.GetTarget());
        if (drive != nullptr && TotalBlocksOf(*drive) < smallest) {
            error.AddPhysicalDriveKey(drive->GetDeviceIndex());
            found = true;
        }
    }
    if (found) Append(error);
}

// Tests the spare against the map of the first logical drive, while CheckSpareNotArrayDrive tests
// it against the data drives the array itself holds. The two maps can differ, so a spare may fail
// one check and pass the other.
void ArrayFaultChecker::CheckSpareNotDataDrive(const QPhysicalDrive& spare, const QDriveBitmap& firstMap) {
    if (Holds(firstMap, spare)) Append(WithDrive(kFaultSpareIsMappedDrive, spare));
}

void ArrayFaultChecker::CheckSpareNotArrayDrive(const QPhysicalDrive& spare, const QDriveBitmap& drives) {
    if (Holds(drives, spare)) Append(WithDrive(kFaultSpareIsArrayDrive, spare));
}

void ArrayFaultChecker::CheckSpareSize(const QPhysicalDrive& spare, uint32_t smallest) {
    // A spare as large as the smallest data drive passes; an unhealthy spare is not measured.
    if (spare.IsHealthy() && TotalBlocksOf(spare) < smallest) Append(WithDrive(kFaultSpareTooSmall, spare));
}

void ArrayFaultChecker::CheckSpareMap(const QLogicalDrive& drive, const QDriveBitmap& referenceSpares) {
    const QDriveBitmap spares = drive.GetSpareBitmap();
    // Levels other than RAID 0 must carry the shared spare map. RAID 0 must carry none, so it is
    // reported for having spares at all and not for differing ones.
    if (NormalizeRaidCode(drive.GetRaidCode()) != kRaid0Code) {
        if (!SameDrives(spares, referenceSpares)) Append(WithLogicalDrive(kFaultSpareMapDiffers, drive));
    } else if (!spares.IsEmpty()) {
        Append(WithLogicalDrive(kFaultSparesWithoutRedundancy, drive));
    }
}

void ArrayFaultChecker::CheckOrphanSpareMap(const QDriveBitmap& referenceSpares) {
    const BusTargetRange end = referenceSpares.End();
    BusTargetRange first = referenceSpares.Begin();
    // An empty map means nothing is orphaned. Otherwise one error names the first mapped position,
    // not each of them.
    if (!first.HasMore(end)) return;
    QError error(kFaultOrphanSpareMap);
    error.AddPhysicalDriveKey(DeviceIndex(first.GetBus(), first.GetTarget()));
    Append(error);
}

void ArrayFaultChecker::CheckSpareInMap(const QPhysicalDrive& spare, const QDriveBitmap& referenceSpares) {
    if (!Holds(referenceSpares, spare)) Append(WithDrive(kFaultSpareNotMapped, spare));
}

void ArrayFaultChecker::CheckSparesUsable(const QArray& array) {
    if (array.GetDataDriveCount() >= 2 || !array.HasSpares()) return;
    QError error(kFaultSparesUnusable);
    ForEachSpare(array, [&error](const QPhysicalDrive& spare) { error.AddPhysicalDriveKey(spare.GetDeviceIndex()); });
    Append(error);
}

void ArrayFaultChecker::CheckDataMap(const QLogicalDrive& drive, const QDriveBitmap& firstMap) {
    if (!SameDrives(drive.GetDriveBitmap(), firstMap)) Append(WithLogicalDrive(kFaultDataMapDiffers, drive));
}

void ArrayFaultChecker::CheckLayout(const std::vector<Range>& ranges) {
    // A lone range must start at the first block; of several, only the
    // joins are looked at.
    if (ranges.size() == 1 && ranges[0].start != 0) {
        QError error(kFaultLayoutGap);
        error.AddLogicalDriveKey(ranges[0].logicalDrive);
        Append(error);
    }
    // Expects the ranges sorted by start, as CheckArrayConfiguration builds them, and compares
    // neighbours. After a range from 0 with 100 blocks, a start of 100 fits, 90 overlaps and 120
    // leaves a gap.
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        const Range& earlier = ranges[i - 1];
        const Range& later = ranges[i];
        // One past the last block, in 64 bits so an empty range stays ordered.
        const uint64_t earlierEnd = uint64_t{earlier.start} + earlier.sizePerDrive;
        const auto keys = [&](int code) {
            QError error(code);
            error.AddLogicalDriveKey(earlier.logicalDrive);
            error.AddLogicalDriveKey(later.logicalDrive);
            Append(error);
        };
        if (earlierEnd > later.start) keys(kFaultLayoutOverlap);
        if (earlierEnd < later.start) keys(kFaultLayoutGap);
    }
}

void ArrayFaultChecker::CheckCapacity(const QArray& array) {
    // One unhealthy data drive calls off the comparison. With no data drives the flag stays true
    // and the sizes are still compared.
    bool allHealthy = true;
    ForEachDataDrive(array,
                     [&allHealthy](const QPhysicalDrive& drive) { allHealthy = allHealthy && drive.IsHealthy(); });
    if (!allHealthy) return;
    const uint64_t capacity = array.GetCapacity();
    const uint64_t used = array.GetUsedSize();
    if (capacity > used) Append(QError(kFaultUnusedSpace));
    if (capacity < used) Append(QError(kFaultNotEnoughSpace));
}

void ArrayFaultChecker::ReportNoLogicalDrives() { Append(QError(kFaultArrayWithoutLogicalDrives)); }

void ArrayFaultChecker::CheckSavedMap(const QArray& array, const QDriveBitmap& drives) {
    const QLogicalDrive* first = FirstLogicalDrive(array);
    if (first == nullptr || !first->IsConfigured()) return;
    // Saved positions that the array does not hold: saved {0, 1, 2} against held {0, 1} reports 2.
    // Drives held beyond the saved map do not count here.
    const QDriveBitmap extra = first->GetSavedBitmap().Minus(drives);
    if (extra.IsEmpty()) return;
    QError error(kFaultSavedDriveMissing);
    AddDriveKeys(error, extra);
    Append(error);
}

void ArrayFaultChecker::CheckRaidDriveCounts(const QArray& array) {
    std::vector<QError> collected;
    ForEachLogicalDrive(array, [&](const QLogicalDrive& drive) {
        const auto level = CreateRaidLevel(NormalizeRaidCode(drive.GetRaidCode()));
        if (!level) return;
        QError error;
        if (!level->ExceedsMaximumDrives(array.GetDataDriveCount(), error)) return;
        const auto same = std::find_if(collected.begin(), collected.end(),
                                       [&error](const QError& held) { return held.GetCode() == error.GetCode(); });
        // One error per code: if logical drives 1 and 4 break the same limit, a single error names
        // both. The errors wait in collected until the walk ends, because Append works on a copy
        // and keys added later would not reach the list.
        if (same != collected.end()) {
            same->AddLogicalDriveKey(drive.GetNumber());
        } else {
            error.AddLogicalDriveKey(drive.GetNumber());
            collected.push_back(error);
        }
    });
    for (const QError& error : collected) Append(error);
}

void ArrayFaultChecker::CheckRules(const QArray& array) {
    ForEachLogicalDrive(array, [this](const QLogicalDrive& drive) {
        QError error;
        // A drive already configured is judged by the rule for transforming it, a new one by the
        // rule for saving it. A refusal whose code is not in kReportedRuleCodes is dropped without
        // an entry.
        const bool holds = drive.IsConfigured() ? drive.PassesTransformationRule(error) : drive.PassesSaveRule(error);
        if (holds || std::find(std::begin(kReportedRuleCodes), std::end(kReportedRuleCodes), error.GetCode()) ==
                         std::end(kReportedRuleCodes))
            return;
        error.AddLogicalDriveKey(drive.GetNumber());
        Append(error);
    });
}

void CheckArrayConfiguration(const QArray& array, QErrorList& list) {
    ArrayFaultChecker checker(&list, static_cast<uint8_t>(array.GetNumber()));

    // The data drives and the smallest healthy one.
    QDriveBitmap drives = array.NewDriveBitmap();
    // The largest value, so a healthy drive can lower it; anyHealthy tells whether there was one.
    uint32_t smallest = 0xFFFFFFFFu;
    bool anyHealthy = false;
    bool anyFailed = false;
    ForEachDataDrive(array, [&](const QPhysicalDrive& drive) {
        drives.Set(drive.GetBus(), drive.GetTarget());
        anyFailed = anyFailed || drive.IsFailed();
        // An unhealthy drive still counts in the map and towards anyFailed, but its size must not
        // lower smallest.
        if (!drive.IsHealthy()) return;
        anyHealthy = true;
        smallest = std::min(smallest, TotalBlocksOf(drive));
    });

    checker.CheckHasDrives(drives);
    checker.CheckDriveSizeSpread(array, smallest, anyHealthy);
    checker.CheckSavedMap(array, drives);
    checker.CheckAddedDriveSizes(array);
    checker.CheckRules(array);
    checker.CheckRaidDriveCounts(array);

    if (array.HasSpares()) {
        ForEachSpare(array, [&](const QPhysicalDrive& spare) {
            checker.CheckSpareNotArrayDrive(spare, drives);
            // One failed data drive calls off the size comparison for the spares, though not the
            // check above.
            if (!anyFailed) checker.CheckSpareSize(spare, smallest);
        });
        checker.CheckSparesUsable(array);
    }

    const QLogicalDrive* first = FirstLogicalDrive(array);
    if (first != nullptr) {
        const QDriveBitmap firstMap = first->GetDriveBitmap();
        checker.CheckDriveCounts(drives, firstMap);
        QDriveBitmap referenceSpares = first->NewControllerBitmap();
        std::vector<ArrayFaultChecker::Range> ranges;
        ForEachLogicalDrive(array, [&](const QLogicalDrive& drive) {
            // The first non-empty spare map becomes the reference, and the drive that supplies it
            // is not compared. Among redundant drives with maps {}, {5}, {5} and {6}, the second
            // sets it, the third matches and the fourth is reported.
            if (referenceSpares.IsEmpty())
                referenceSpares = drive.GetSpareBitmap();
            else
                checker.CheckSpareMap(drive, referenceSpares);
            checker.CheckDataMap(drive, firstMap);
            const ArrayFaultChecker::Range range{drive.GetStartOffset(), drive.GetSizePerDrive(), drive.GetNumber()};
            // After every range of the same start or an earlier one.
            const auto at = std::upper_bound(ranges.begin(), ranges.end(), range,
                                             [](const auto& a, const auto& b) { return a.start < b.start; });
            ranges.insert(at, range);
        });
        // Has to wait for the walk above, since referenceSpares may be set as late as the last
        // logical drive.
        if (array.HasSpares()) {
            ForEachSpare(array, [&](const QPhysicalDrive& spare) {
                checker.CheckSpareInMap(spare, referenceSpares);
                checker.CheckSpareNotDataDrive(spare, firstMap);
            });
        } else {
            checker.CheckOrphanSpareMap(referenceSpares);
        }
        checker.CheckLayout(ranges);
    } else {
        checker.ReportNoLogicalDrives();
    }

    // Outside the branch, so an array without logical drives has its capacity compared too.
    checker.CheckCapacity(array);
}
