// The checks of one logical drive's configuration: each violated rule
// appends one error, carrying the drive's number, to the target list.
#pragma once

#include <cstdint>

class QDriveBitmap;
class QError;
class QErrorList;

// Fault codes of a logical drive's configuration.
inline constexpr int kFaultUnknownGeometryCode = 1054;
inline constexpr int kFaultForeignVolumeId = 1056;
inline constexpr int kFaultSizeAboveGeometry = 1057;
inline constexpr int kFaultSizeBelowGeometry = 1058;
inline constexpr int kFaultSparesWithoutRedundancy = 1059;
inline constexpr int kFaultInvalidRaidCode = 1061;
inline constexpr int kFaultNoDataDrives = 1062;

class LogicalDriveChecker {
public:
    LogicalDriveChecker(QErrorList& target, int number) : target_(target), number_(number) {}

    void CheckGeometryCode(uint16_t code);
    void CheckVolumeId(bool configured, uint32_t volumeId);
    void CheckSize(uint32_t size, uint16_t geometryCode);
    void CheckSpares(uint8_t raidCode, const QDriveBitmap& spares);
    void CheckRaidCode(uint8_t raidCode);
    void CheckDataDrives(const QDriveBitmap& drives);
    void CheckMaximumDrives(uint8_t normalisedRaidCode, const QDriveBitmap& drives);

private:
    void Append(int code);

    QErrorList& target_;
    int number_;
};

// Device indexes of the drives of a bitmap, in bitmap order, as physical-drive keys.
void AddDriveKeys(QError& error, const QDriveBitmap& drives);
