// The express-configuration engine of a controller image: from a policy, the
// highest RAID level wanted, a spare choice and a migration option it
// proposes a whole array configuration and writes it into the controller
// copy it is bound to. Every proposal starts from the snapshot taken when it
// was bound, and asking for choices leaves the current proposal alone.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/DriveGrouping.h"

class QArray;
class QScsiController;

// Configuration codes: 0 none, 1 RAID 0, 2/3 RAID 1, 4/5 RAID 4, 6/7 RAID 5,
// 8/9 dual parity, the odd ones with a spare; 10 stands for "RAID 0 beside
// an array without logical drives".
namespace Express {

int CodeOf(int raidCode, bool spare);
int RaidOf(int code);
int CodeOfRaid(int raidCode);
int SpareVariant(int code);
bool IsSpareCode(int code);
int CountClass(unsigned drives);
// The best-code table's first (row 0) and second (row 1) choice.
int BestCodeChoice(int row, int countClass);
int Raid1SpareCode(int countClass);
int PlanCode(unsigned drives, int code);
bool PlanSpareFromGroup(unsigned drives, int code);
bool PlanSharedSpare(unsigned drives, int code);

}  // namespace Express

class AutoConfigurator {
public:
    enum Policy { kReconfigure = 0, kExpand = 1, kAddArraysAndLogicalDrives = 2, kAddArraysOnly = 3 };
    enum Migration { kNoMigration = 0, kRaid5Only = 1, kDualParityOnly = 2, kMigrateIfNecessary = 3 };

    AutoConfigurator() = default;
    // Bound to the controller, with its snapshot; every option 0.
    explicit AutoConfigurator(QScsiController* controller);
    AutoConfigurator(const AutoConfigurator& other);
    AutoConfigurator& operator=(const AutoConfigurator& other);
    virtual ~AutoConfigurator();

    // Makes the controller the bound one and takes a new snapshot of it; the
    // defaults are to be worked out again.
    void Bind(QScsiController* controller);
    QScsiController* GetController() const { return controller_; }
    bool IsInitialised() const { return initialised_; }
    // Migration, RAID type and spare, spare, policy, in that order.
    void InitialiseDefaults();

    // The choices; none of the setters builds a proposal.
    int GetRaidType() const { return raidType_; }
    void SetRaidType(int raidCode);  // also the spare default of that type
    int GetSpare() const { return spare_; }
    void SetSpare(int spare) { spare_ = spare; }
    int GetPolicy() const { return policy_; }
    void SetPolicy(int policy);  // a change also takes the default migration
    int GetMigration() const { return migration_; }
    void SetMigration(int option) { migration_ = option; }
    void SetDefaultRaidTypeAndSpare();
    void SetDefaultSpare();
    void SetDefaultPolicy();
    void SetDefaultMigration();

    // The RAID codes that can be offered (never RAID 4), whether a spare is
    // the default of the current type, and the policy and migration values
    // offered with their defaults, computed against the snapshot.
    std::vector<int> GetRaidTypeChoices();
    bool IsSpareAvailable();
    std::vector<int> GetPolicyChoices(int& defaultPolicy);
    std::vector<int> GetMigrationChoices(int& defaultOption);

    // Restores the snapshot into the bound controller and writes the
    // proposal of the current choices into it.
    void BuildProposal();
    // Whether a free healthy drive could extend array `number`.
    bool HasDriveForArray(uint16_t number);

private:
    struct Spare {
        bool present = false;
        uint32_t capacity = 0;
        uint16_t deviceIndex = kNewArrayNumber;
    };
    using Migrations = std::set<std::pair<int, int>>;

    bool IsAllowed(int code) const;
    int MaxDrivesForCode(int code) const;
    int BestCode(const DriveGrouping& grouping) const;
    bool IsReachable(int code) const;
    bool SpareDefault(int raidCode) const;
    DriveGrouping Grouping(QScsiController& controller, bool unassignedOnly, int code) const;
    static Spare SpareCandidate(const DriveGrouping& grouping, int code);
    static Spare ExistingSpare(QScsiController& controller);
    int HighestCodeInUse() const;
    int DriveLimit(uint16_t arrayNumber) const;
    DriveGroupList ExistingArrayGroups(QScsiController& controller) const;
    bool TryMigration(const DriveGroup& existing, const DriveGroup& free, int target) const;
    void Distribute(DriveGroup free, DriveGroupList& groups) const;
    int NewArrayCode(const DriveGroupList& groups) const;

    void MakeNewArray(QScsiController& controller, const DriveGroup& group, const Spare& spare, int code) const;
    void FillArray(QScsiController& controller, QArray& array, const DriveList& drives, const Migrations& migrations,
                   int code, uint16_t excluded) const;
    void CreateLogicalDrives(QArray& array, int planCode) const;

    std::unique_ptr<QScsiController> RebuildProposal(int code) const;
    std::unique_ptr<QScsiController> ExpansionProposal() const;
    std::unique_ptr<QScsiController> NewArraysProposal() const;
    // With the migration option given, on the configuration at binding.
    bool IsExpansionPossible();

    int32_t migration_ = 0;
    int32_t raidType_ = 0;
    int32_t spare_ = 0;
    int32_t policy_ = 0;
    QScsiController* controller_ = nullptr;  // not owned
    std::unique_ptr<QScsiController> snapshot_;
    bool initialised_ = false;
};
