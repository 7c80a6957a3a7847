// The consistency checks of one array as the controller reported it: drive
// sets, drive sizes, spares, spare maps, the layout of the logical drives on
// the disks, the capacity and the rules of each logical drive. Every error
// appended carries the array's number.
#pragma once

#include <cstdint>
#include <vector>

class QArray;
class QDriveBitmap;
class QError;
class QErrorList;
class QLogicalDrive;
class QPhysicalDrive;

// Fault codes of an array's consistency.
inline constexpr int kFaultArrayWithoutDrives = 1031;
inline constexpr int kFaultFewerArrayDrives = 1032;
inline constexpr int kFaultFewerMappedDrives = 1033;
inline constexpr int kFaultDriveSizeSpread = 1034;
inline constexpr int kFaultAddedDriveTooSmall = 1035;
inline constexpr int kFaultSpareIsMappedDrive = 1036;
inline constexpr int kFaultSpareIsArrayDrive = 1037;
inline constexpr int kFaultSpareTooSmall = 1038;
inline constexpr int kFaultSpareMapDiffers = 1039;
inline constexpr int kFaultOrphanSpareMap = 1040;
inline constexpr int kFaultSpareNotMapped = 1041;
inline constexpr int kFaultSparesUnusable = 1042;
inline constexpr int kFaultDataMapDiffers = 1043;
inline constexpr int kFaultLayoutOverlap = 1044;
inline constexpr int kFaultLayoutGap = 1045;
inline constexpr int kFaultUnusedSpace = 1046;
inline constexpr int kFaultArrayWithoutLogicalDrives = 1048;
inline constexpr int kFaultSavedDriveMissing = 1053;

class ArrayFaultChecker {
public:
    // The blocks one logical drive takes on each of its drives.
    struct Range {
        uint32_t start;
        uint32_t sizePerDrive;
        uint8_t logicalDrive;
    };

    ArrayFaultChecker(QErrorList* target, uint8_t arrayNumber) : target_(target), arrayNumber_(arrayNumber) {}

    void CheckHasDrives(const QDriveBitmap& drives);
    void CheckDriveCounts(const QDriveBitmap& drives, const QDriveBitmap& firstMap);
    // Nothing is compared without a healthy data drive.
    void CheckDriveSizeSpread(const QArray& array, uint32_t smallest, bool anyHealthy);
    void CheckAddedDriveSizes(const QArray& array);
    void CheckSpareNotDataDrive(const QPhysicalDrive& spare, const QDriveBitmap& firstMap);
    void CheckSpareNotArrayDrive(const QPhysicalDrive& spare, const QDriveBitmap& drives);
    void CheckSpareSize(const QPhysicalDrive& spare, uint32_t smallest);
    void CheckSpareMap(const QLogicalDrive& drive, const QDriveBitmap& referenceSpares);
    void CheckOrphanSpareMap(const QDriveBitmap& referenceSpares);
    void CheckSpareInMap(const QPhysicalDrive& spare, const QDriveBitmap& referenceSpares);
    void CheckSparesUsable(const QArray& array);
    void CheckDataMap(const QLogicalDrive& drive, const QDriveBitmap& firstMap);
    // Ranges in ascending start, equal starts in insertion order.
    void CheckLayout(const std::vector<Range>& ranges);
    void CheckCapacity(const QArray& array);
    void ReportNoLogicalDrives();
    void CheckSavedMap(const QArray& array, const QDriveBitmap& drives);
    void CheckRaidDriveCounts(const QArray& array);
    void CheckRules(const QArray& array);

private:
    void Append(QError error);

    QErrorList* target_;
    uint8_t arrayNumber_;
};

// Runs every check of the array, in order, into the list.
void CheckArrayConfiguration(const QArray& array, QErrorList& list);

// The blocks a drive reports, read through its own cache.
uint32_t TotalBlocksOf(const QPhysicalDrive& drive);
