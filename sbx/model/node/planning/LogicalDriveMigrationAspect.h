// Plans the move of an existing logical drive to another RAID level or
// stripe size on a private copy of its controller: every candidate is tried
// on a further throw-away copy and judged by the rules of every logical drive
// of the array; only Apply writes the target into the live drive.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "model/node/planning/PlanningCopy.h"
#include "model/node/families/RaidLevel.h"

class ContextCapsule;
class ControllerRaidTable;
class QError;
class QLogicalDrive;
class QScsiController;

class LogicalDriveRaidAndStripeSizeMigrationAspect {
public:
    using StripeSizes = std::set<uint16_t>;
    using Levels = std::vector<std::unique_ptr<public_RAID::Raid>>;

    // Starts from the live drive's level and stripe size. An incomplete
    // context, or a drive without a known level, gives an aspect that is not
    // valid and changes nothing.
    explicit LogicalDriveRaidAndStripeSizeMigrationAspect(const ContextCapsule& context);
    LogicalDriveRaidAndStripeSizeMigrationAspect(const LogicalDriveRaidAndStripeSizeMigrationAspect&) = delete;
    LogicalDriveRaidAndStripeSizeMigrationAspect& operator=(const LogicalDriveRaidAndStripeSizeMigrationAspect&) =
        delete;
    ~LogicalDriveRaidAndStripeSizeMigrationAspect();

    bool IsValid() const;
    // The target's stripe sizes are known and the family allows each.
    bool HasUsableStripeSizes() const;

    // Whether the drive could take this level and stripe size; the error is
    // reset first and holds the failing rule's error.
    bool CheckMigration(const public_RAID::Raid& level, uint16_t stripeSize, QError& error);
    // Some stripe size of the level, in ascending order, passes.
    bool CanMigrateToLevel(const public_RAID::Raid& level, QError& error);
    bool CanMigrateToStripeSize(uint16_t stripeSize, QError& error);
    bool CheckTarget(QError& error);

    // The level with the drive's own stripe size when it is the drive's
    // level, else its default or the first of its sizes that passes.
    void SelectLevel(const public_RAID::Raid& level);
    void SelectStripeSize(uint16_t stripeSize);
    // Stores the target and plans it on the working drive.
    void SetTarget(const public_RAID::Raid& level, uint16_t stripeSize);
    // Writes the target into the live drive.
    void Apply();

    const public_RAID::Raid* GetTargetRaid() const { return target_.get(); }
    uint16_t GetTargetStripeSize() const { return targetStripeSize_; }
    uint16_t GetCurrentStripeSize() const;
    // The offered levels in ascending code, then the drive's own when the
    // controller no longer offers it.
    Levels::const_iterator LevelsBegin() const { return levels_.begin(); }
    Levels::const_iterator LevelsEnd() const { return levels_.end(); }
    StripeSizes::const_iterator StripeSizesBegin() const { return stripeSizes_.begin(); }
    StripeSizes::const_iterator StripeSizesEnd() const { return stripeSizes_.end(); }
    // From the family's table: every level and size of the family.
    StripeSizes GetStripeSizesOf(const public_RAID::Raid& level) const;
    uint16_t GetDefaultStripeSize() const;
    uint16_t GetDefaultStripeSize(const public_RAID::Raid& level) const;

    // Whether the drive of the context may migrate at all: no failed drive
    // in the array (299), no drive of it failed or misplaced (1083), the
    // controller's two capabilities (a 788 refusal tolerated), and the
    // drive's transformation rule.
    static bool CanMigrate(const ContextCapsule& context, QError& error);

    // The working copies, for inspection.
    const QScsiController* GetWorkingController() const { return working_.controller.get(); }
    QLogicalDrive* GetWorkingDrive() const { return working_.drive; }

private:
    void BuildLevelList();
    void RefreshStripeSizes();

    std::unique_ptr<ContextCapsule> context_;
    std::unique_ptr<public_RAID::Raid> target_;
    uint16_t targetStripeSize_ = 0;
    StripeSizes stripeSizes_;
    ControllerCopy working_;
    std::unique_ptr<ControllerRaidTable> familyTable_;
    Levels levels_;
};
