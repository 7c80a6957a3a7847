// Plans the growth of an existing logical drive on a private copy of its
// controller: every candidate size is tried on a further throw-away copy and
// judged by the rules of every logical drive of the array; only Apply writes
// the chosen size into the live drive.
#pragma once

#include <cstdint>
#include <memory>

#include "model/node/planning/PlanningCopy.h"

class ContextCapsule;
class QError;
class QLogicalDrive;
class QScsiController;

inline constexpr int kFaultExtensionOutOfReach = 1068;   // beyond the geometry, or no room to grow
inline constexpr int kWarningBeyondGeometryLimit = 789;  // more than 1052819775 sectors
inline constexpr int kFaultExtensionNeedsNoFirmware = 792;
inline constexpr int kFaultExtensionFirmwareUnknown = 791;
inline constexpr int kFaultExtensionNeedsFirmware = 793;

class LogicalDriveExtensionAspect {
public:
    // The context names the live controller, array and drive; an incomplete
    // one gives an aspect that is not valid and changes nothing.
    explicit LogicalDriveExtensionAspect(const ContextCapsule& context);
    // A fresh working copy of the other's working controller.
    LogicalDriveExtensionAspect(const LogicalDriveExtensionAspect& other);
    LogicalDriveExtensionAspect& operator=(const LogicalDriveExtensionAspect& other);
    ~LogicalDriveExtensionAspect();

    bool IsValid() const;
    // Whether the drive can grow to this size (in sectors, as two halves);
    // a 789 left by an earlier check is cleared first, and 789 comes back as
    // a warning, with the answer true, for a large size on a controller that
    // takes large drives.
    bool CanExtend(uint32_t low, uint32_t high, QError& error);
    bool CheckStoredSize(QError& error);
    // Stores the size and plans it on the working drive.
    void SetNewSize(uint32_t low, uint32_t high);
    uint64_t GetNewSize() const { return newSize_; }
    // Writes the stored size into the live drive; nothing before a size was set.
    void Apply();

    // Of the working drive, in sectors.
    uint64_t GetCurrentSize() const;
    uint64_t GetCurrentRawSize() const;
    // The largest growth: the geometry's headroom or the array's free room,
    // whichever is smaller; and the raw drive space it takes.
    uint64_t GetMaximumExtension() const;
    uint64_t GetMaximumExtensionRawSize() const;
    // True when the drive's owner flag is 1; else false with 792 (the family
    // names no firmware), 791 (it names none by version) or 793 with the
    // version it requires.
    bool CheckFirmwareSupport(QError& error, float& version) const;

    // Whether the drive of the context can grow at all: the controller's
    // capability, the drive's transformation rule, one cylinder more, and
    // some room to grow (1068 without).
    static bool CanExtendLogicalDrive(const ContextCapsule& context, QError& error);

    // The working copies, for inspection.
    const QScsiController* GetWorkingController() const { return working_.controller.get(); }
    QLogicalDrive* GetWorkingDrive() const { return working_.drive; }

private:
    std::unique_ptr<ContextCapsule> context_;
    uint64_t newSize_ = 0;
    ControllerCopy working_;
};
