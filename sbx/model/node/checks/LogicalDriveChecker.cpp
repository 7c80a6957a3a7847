/*
 * Tests single rules of a logical drive on values handed in by the caller and adds an error to the
 * caller's list for each rule broken. The checks share only that list and the drive's number, so
 * they can run in any order, which decides just the order of the errors. Append builds the plain
 * errors; checks that also name drives or take their code from a RAID level build their own.
 */
#include "model/node/checks/LogicalDriveChecker.h"

#include "model/devices/DeviceIndex.h"
#include "model/node/families/RaidLevel.h"
#include "values/DiskGeometry.h"
#include "values/QDriveBitmap.h"
#include "values/QErrorList.h"

namespace {

// The class of identifiers this program makes for new drives.
constexpr uint32_t kMadeVolumeIdClass = 0xA;
// Closes the geometry table's lists; a drive that reports it has no geometry.
constexpr uint16_t kGeometryListEnd = 0x7F00;

}  // namespace

void AddDriveKeys(QError& error, const QDriveBitmap& drives) {
    const BusTargetRange end = drives.End();
    for (BusTargetRange it = drives.Begin(); it.HasMore(end); it.Next())
        error.AddPhysicalDriveKey(DeviceIndex(it.GetBus(), it.GetTarget()));
}

void LogicalDriveChecker::Append(int code) {
    QError error(code);
    error.AddLogicalDriveKey(static_cast<unsigned short>(number_));
    target_.Add(error);
}

void LogicalDriveChecker::CheckGeometryCode(uint16_t code) {
    if (code == kGeometryListEnd || !IsKnownGeometryCode(code)) Append(kFaultUnknownGeometryCode);
}

void LogicalDriveChecker::CheckVolumeId(bool configured, uint32_t volumeId) {
    // The class is the top four bits: 0xA2345678 >> 28 is 0xA and passes. A configured drive keeps
    // whatever identifier it has.
    if (!configured && (volumeId >> 28) != kMadeVolumeIdClass) Append(kFaultForeignVolumeId);
}

void LogicalDriveChecker::CheckSize(uint32_t size, uint16_t geometryCode) {
    if (size > GetMaximumGeometrySize(geometryCode)) Append(kFaultSizeAboveGeometry);
    if (size < GetMinimumGeometrySize(geometryCode)) Append(kFaultSizeBelowGeometry);
}

void LogicalDriveChecker::CheckSpares(uint8_t raidCode, const QDriveBitmap& spares) {
    // Spares are a fault only for RAID 0, which has no redundancy to rebuild from.
    if (raidCode != kRaid0Code || spares.IsEmpty()) return;
    QError error(kFaultSparesWithoutRedundancy);
    AddDriveKeys(error, spares);
    error.AddLogicalDriveKey(static_cast<unsigned short>(number_));
    target_.Add(error);
}

void LogicalDriveChecker::CheckRaidCode(uint8_t raidCode) {
    // Codes 0 to 3 pass, and from 4 upwards only the double parity code does.
    if (raidCode >= 4 && raidCode != kDoubleParityShieldCode) Append(kFaultInvalidRaidCode);
}

void LogicalDriveChecker::CheckDataDrives(const QDriveBitmap& drives) {
    if (drives.IsEmpty()) Append(kFaultNoDataDrives);
}

void LogicalDriveChecker::CheckMaximumDrives(uint8_t normalisedRaidCode, const QDriveBitmap& drives) {
    const auto level = CreateRaidLevel(normalisedRaidCode);
    if (!level) return;
    QError error;
    // The level fills in the error with its own code; only the drive's number is added here.
    if (!level->ExceedsMaximumDrives(drives.Count(), error)) return;
    error.AddLogicalDriveKey(static_cast<unsigned short>(number_));
    target_.Add(error);
}
