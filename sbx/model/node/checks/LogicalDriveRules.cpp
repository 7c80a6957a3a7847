/*
 * Decides whether an edited logical drive can be saved and whether it can be reached by an online
 * transformation. Both rules first gather controller, array and drive from the context and fail
 * with code 0 if one is missing. The transformation rule then tests the drive's state and
 * geometry, runs the same steps as the save rule, and finally compares old and new stripe widths
 * with the controller's memory. The first failing step ends the check, so the order of the steps
 * decides which error the user sees.
 */
#include "model/node/checks/LogicalDriveRules.h"

#include <numeric>

#include "atoms/ControllerFields.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/controller/ControllerServices.h"
#include "model/devices/PathContext.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"
#include "values/QError.h"

namespace {

// The objects a rule works on; null members when the context lacks them.
struct Subjects {
    const ControllerServices* controller = nullptr;
    const QArray* array = nullptr;
    const QLogicalDrive* drive = nullptr;

    explicit Subjects(const ContextCapsule& context) : controller(ControllerServicesOf(context)) {
        if (const auto* part = dynamic_cast<const ArrayContext*>(&context)) array = part->GetArray();
        if (const auto* part = dynamic_cast<const LogicalDriveContext*>(&context)) drive = part->GetLogicalDrive();
    }
    bool Complete() const { return controller != nullptr && array != nullptr && drive != nullptr; }
};

bool Fail(QError& error, int code) {
    error = QError(code);
    return false;
}

// Without a level the count is 0, which later turns into a zero stripe width.
unsigned DataDrives(const public_RAID::Raid* level, unsigned drives) {
    return level ? level->GetDataDriveCount(drives) : 0;
}

// The extent of a drive: its first and last block.
struct Extent {
    uint64_t first;
    uint64_t last;
};
// The sum is made in 64 bits so that a range near the top of the 32-bit numbers does not wrap.
// Start 100 and size 50 give 100 to 149; size 0 gives a single block, not an end before the start.
Extent ExtentOf(uint32_t start, uint32_t size) { return {start, uint64_t{start} + (size == 0 ? 0 : size - 1)}; }

bool SaveRuleHolds(const Subjects& s, QError& error) {
    const QLogicalDrive& drive = *s.drive;
    const uint8_t code = NormalizeRaidCode(drive.GetRaidCode());
    const auto level = CreateRaidLevel(code);
    const auto recordedLevel = CreateRaidLevel(NormalizeRaidCode(drive.GetRecordedRaidCode()));
    // A code without a level fails on the stripe size: no table lists one.
    if (level) {
        if (drive.IsConfigured()) {
            // An existing drive has to pass the RAID table only when its level differs from the
            // recorded one or the recorded code has no level.
            if ((!recordedLevel || recordedLevel->GetCode() != level->GetCode()) &&
                !s.controller->CheckRaidTable(*level, error))
                return false;
            if (!level->CheckArrayDrives(*s.array, error)) return false;
        } else {
            if (!level->CheckArrayDrives(*s.array, error)) return false;
            if (!s.controller->CheckRaidTable(*level, error)) return false;
        }
    }
    uint16_t stripe = 0;
    drive.GetStripeSize(stripe);
    if (!s.controller->CreateRaidTable()->IsStripeSizeAllowed(code, stripe))
        return Fail(error, kFaultInvalidStripeSize);
    if (s.array->HasDriveFault()) return Fail(error, kFaultArrayHasFailedDrive);
    if (s.array->GetCapacity() < s.array->GetUsedSize()) return Fail(error, kFaultNotEnoughSpace);
    // The remaining steps compare with recorded values, which matter only for a drive that is
    // already configured.
    if (!drive.IsConfigured()) return true;

    const QDriveBitmap current = drive.GetDriveBitmap();
    const QDriveBitmap recorded = drive.GetRecordedDriveBitmap();
    const unsigned currentData = DataDrives(level.get(), current.Count());
    const unsigned recordedData = DataDrives(recordedLevel.get(), recorded.Count());
    const uint32_t start = drive.GetStartOffset();
    const uint32_t recordedStart = drive.GetRecordedStartOffset();
    const Extent now = ExtentOf(start, drive.GetSizePerDrive());
    const Extent before = ExtentOf(recordedStart, drive.GetRecordedSizePerDrive());
    const bool overlap = LogicalDriveSaveRule::ExtentsOverlap(now.first, now.last, before.first, before.last);
    const bool shared = !(current & recorded).IsEmpty();
    // A move is refused only when all four conditions meet. Recorded blocks 0 to 99 on three data
    // drives and new blocks 50 to 124 on four, with a drive in common, give 1065. The same move
    // with an unchanged number of data drives passes. The next test is the mirror case.
    if (start > recordedStart && overlap && currentData > recordedData && shared)
        return Fail(error, kFaultOffsetIncrease);
    if (start < recordedStart && overlap && currentData < recordedData && shared)
        return Fail(error, kFaultOffsetDecrease);
    return true;
}

int DriveStateFault(unsigned char state) {
    switch (state) {
        case 0: return 0;
        case 1: return kFaultNotTransformable;
        case 3: return kFaultMovedDrive;
        default: return kFaultFailedDrive;  // 2, and any state the table lacks
    }
}

}  // namespace

bool LogicalDriveSaveRule::ExtentsOverlap(uint64_t ns, uint64_t ne, uint64_t os, uint64_t oe) {
    // The first two terms find a new start or end inside the old range. The third is needed when
    // the new range encloses the old one: 0 to 9 around 3 to 5 has neither end inside.
    return (ns >= os && ns <= oe) || (ne >= os && ne <= oe) || (ns <= os && ne >= oe);
}

bool LogicalDriveSaveRule::Check(const ContextCapsule& context, QError& error) const {
    const Subjects subjects(context);
    if (!subjects.Complete()) return Fail(error, 0);
    // The guard comes after the completeness test because the controller may be null before it,
    // and it lasts until the rule has finished reading.
    ActiveControllerGuard active(subjects.controller);
    return SaveRuleHolds(subjects, error);
}

uint64_t LogicalDriveTransformationRule::CommonMultiple(uint32_t a, uint32_t b) {
    // Dividing first keeps the product within 64 bits: for 48 and 64 the divisor is 16, and 3 * 64
    // is 192. Two zeros would divide by zero.
    return uint64_t{a} / std::gcd(a, b) * b;
}

bool LogicalDriveTransformationRule::Check(const ContextCapsule& context, QError& error) const {
    const Subjects s(context);
    if (!s.Complete()) return Fail(error, 0);
    ActiveControllerGuard active(s.controller);
    const QLogicalDrive& drive = *s.drive;
    if (!drive.IsConfigured()) return Fail(error, kFaultNotTransformable);

    if (s.controller->UsesCacheForTransformations()) {
        const uint8_t number = drive.GetNumber();
        const STRUCT states = TransformationBlocksAtom(drive.GetCache()).Value();
        // A drive number beyond the end of the state block counts as state 0, which is no fault.
        const unsigned char state = number < states.GetLength() ? states.GetData()[number] : 0;
        if (const int fault = DriveStateFault(state)) return Fail(error, fault);
    } else if (!drive.IsAccessible()) {
        return Fail(error, kFaultFailedDrive);
    }
    if (s.array->HasLogicalDriveFaultB()) return Fail(error, kFaultRebuildingDrive);

    uint8_t heads = 0, sectors = 0;
    uint16_t cylinders = 0;
    drive.GetHeads(heads).GetSectorsPerTrack(sectors).GetCylinders(cylinders);
    // Heads and sectors must stay as recorded, while cylinders may grow but not shrink.
    if (heads != drive.GetRecordedHeads() || sectors != drive.GetRecordedSectorsPerTrack() ||
        cylinders < drive.GetRecordedCylinders())
        return Fail(error, kFaultGeometryChange);

    if (!SaveRuleHolds(s, error)) return false;

    uint16_t stripe = 0;
    drive.GetStripeSize(stripe);
    const uint16_t recordedStripe = drive.GetRecordedStripeSize();
    // With an unchanged stripe size the memory test is skipped, even if the number of drives has
    // changed.
    if (stripe == recordedStripe) return true;
    const auto level = CreateRaidLevel(NormalizeRaidCode(drive.GetRaidCode()));
    const auto recordedLevel = CreateRaidLevel(NormalizeRaidCode(drive.GetRecordedRaidCode()));
    const uint32_t widthNow = uint32_t{stripe} * DataDrives(level.get(), drive.GetDriveBitmap().Count());
    const uint32_t widthBefore =
        uint32_t{recordedStripe} * DataDrives(recordedLevel.get(), drive.GetRecordedDriveBitmap().Count());
    // A zero width has no common multiple with the other.
    if (widthNow == 0 || widthBefore == 0) return Fail(error, kFaultTransformationMemory);
    const uint64_t multiple = CommonMultiple(widthBefore, widthNow);
    // The common multiple must fit both the controller's memory and 16 bits. Stripe values 32 and
    // 128 on four data drives give widths 128 and 512, so 512 is needed.
    if (s.controller->GetTransformationMemory() < multiple || multiple > 0xFFFF)
        return Fail(error, kFaultTransformationMemory);
    return true;
}
