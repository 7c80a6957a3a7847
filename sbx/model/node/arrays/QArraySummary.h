// A snapshot of an array as the model read it: its number, drive count,
// whether it had spares and the summaries of its logical drives; comparing it
// with a later state of the array sets flags for the kinds of change.
#pragma once

#include <cstdint>

#include "model/node/arrays/QLogicalDriveSummary.h"
#include "model/keys/QSortedContainer.h"

class QArray;

class QArraySummary {
public:
    enum Flag : int {
        kCompared = 0,
        kNoDrives = 1,
        kDrivesAdded = 2,
        kDrivesRemoved = 3,
        kArrayRemoved = 4,
        kLogicalDriveDeleted = 6,
        kLogicalDriveModified = 8,
        kSparesChanged = 9,
    };
    static constexpr int kFlags = 10;
    static constexpr uint16_t kNoArray = 32;
    using Summaries = QSortedContainer<QLogicalDriveSummary>;

    QArraySummary();
    explicit QArraySummary(const QArray& array);
    QArraySummary(const QArraySummary&) = default;
    QArraySummary& operator=(const QArraySummary&) = default;
    virtual ~QArraySummary() = default;
    virtual bool IsValid() const { return true; }

    bool operator<(const QArraySummary& other) const { return number_ < other.number_; }

    // Sets the flags of what changed; flags are never cleared.
    void Compare(const QArray& array);
    void MarkRemoved();

    bool IsCompared() const { return flags_[kCompared] != 0; }
    bool HasNoDrives() const { return flags_[kNoDrives] != 0; }
    bool DrivesAdded() const { return flags_[kDrivesAdded] != 0; }
    bool DrivesRemoved() const { return flags_[kDrivesRemoved] != 0; }
    bool IsRemoved() const { return flags_[kArrayRemoved] != 0; }
    bool LogicalDriveDeleted() const { return flags_[kLogicalDriveDeleted] != 0; }
    bool LogicalDriveModified() const { return flags_[kLogicalDriveModified] != 0; }
    bool SparesChanged() const { return flags_[kSparesChanged] != 0; }
    bool HasFlag(int flag) const { return flag >= 0 && flag < kFlags && flags_[flag] != 0; }
    uint16_t GetNumber() const { return number_; }
    uint16_t GetDataDriveCount() const { return dataDriveCount_; }
    const Summaries& GetLogicalDrives() const { return logicalDrives_; }
    // The logical drives that changed or are gone, as the last comparison found them.
    const Summaries& GetChangedLogicalDrives() const { return changed_; }

private:
    uint8_t flags_[kFlags] = {};
    uint16_t number_ = kNoArray;
    uint16_t dataDriveCount_ = 0;
    uint8_t hasSpares_ = 0;
    Summaries logicalDrives_;
    Summaries changed_;
};
