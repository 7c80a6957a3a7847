// A non-owning handle on one controller node, around which the rules about
// the logical drives of the whole controller are grouped: creation, the
// controller-wide warnings and deletion.
#pragma once

#include <cstdint>

class QArray;
class QError;
class QErrorList;
class QLogicalDrive;
class QScsiController;

// Warnings and refusals of the controller's logical-drive rules.
inline constexpr int kFaultLogicalDriveLimit = 782;
inline constexpr int kFaultDualParityNotOffered = 788;
inline constexpr int kFaultOwnerFlagUnsupported = 790;
inline constexpr int kFaultLogicalDriveInUse = 1122;
inline constexpr int kFaultOwnsNewResourceVolume = 1123;
inline constexpr int kFaultNotLastLogicalDrive = 1124;

class ControllerPointer {
public:
    explicit ControllerPointer(QScsiController* controller);
    ~ControllerPointer();
    ControllerPointer(const ControllerPointer&) = delete;
    ControllerPointer& operator=(const ControllerPointer&) = delete;

    // False with 283 and the controller's key when no number is free.
    bool CanCreateLogicalDrive(QError& out);
    // What the controller reports; the caller activates it first.
    uint8_t GetLogicalDriveCount() const;
    bool IsLogicalDriveLimitReached(uint16_t limit) const;

    // Appends the controller-wide warnings; true when it appended any. The
    // caller activates the controller first.
    bool CollectLogicalDriveWarnings(QErrorList& warnings);

    // Each leaves its first finding in out.
    bool IsDeletionBlocked(const QLogicalDrive& drive, QError& out) const;
    bool IsOwnerOfNewResourceVolume(const QLogicalDrive& drive, const QArray& array, QError& out) const;
    bool CanDeleteAllLogicalDrives(QError& out);
    bool CanDeleteArray(const QArray& array, QError& out);
    bool CanDeleteLogicalDrive(const QLogicalDrive& drive, QError& out);

private:
    QScsiController* controller_;
};
