/*
 * Records an array's number, data drive count, spare state and logical drives, and later compares
 * that record with the array to set a flag for each kind of change found. The comparison leaves
 * the recorded values alone and writes just the flags and the set of changed logical drives. Flags
 * add up over several comparisons, while that set is rebuilt by every comparison whose array
 * number matches.
 */
#include "model/node/arrays/QArraySummary.h"

#include <vector>

#include "model/node/arrays/QArray.h"

QArraySummary::QArraySummary() = default;

QArraySummary::QArraySummary(const QArray& array)
    : number_(array.GetNumber()), dataDriveCount_(array.GetDataDriveCount()), hasSpares_(array.HasSpares() ? 1 : 0) {
    const auto& drives = array.GetLogicalDrives();
    const auto& labels = drives.GetLabels();
    for (uint16_t i = 0; i < labels.GetCount(); ++i)
        if (const QLogicalDrive* drive = drives.Get(labels.GetLabel(i)))
            logicalDrives_.Add(QLogicalDriveSummary(*drive));
}

void QArraySummary::MarkRemoved() {
    flags_[kCompared] = 1;
    flags_[kArrayRemoved] = 1;
}

void QArraySummary::Compare(const QArray& array) {
    if (number_ != array.GetNumber()) return;
    flags_[kCompared] = 1;
    const uint16_t count = array.GetDataDriveCount();
    // Counts decide here, not which drives they are: 3 recorded against 4 now sets kDrivesAdded,
    // and kNoDrives needs 0 on both sides.
    if (count > dataDriveCount_)
        flags_[kDrivesAdded] = 1;
    else if (count < dataDriveCount_)
        flags_[kDrivesRemoved] = 1;
    else if (count == 0)
        flags_[kNoDrives] = 1;

    // The drives the snapshot holds and the array no longer does stay in the
    // working copy after the walk.
    Summaries remaining(logicalDrives_);
    std::vector<QLogicalDriveSummary> changed;
    const auto& drives = array.GetLogicalDrives();
    const auto& labels = drives.GetLabels();
    for (uint16_t i = 0; i < labels.GetCount(); ++i) {
        const QLogicalDrive* drive = drives.Get(labels.GetLabel(i));
        if (drive == nullptr) continue;
        QLogicalDriveSummary summary;
        // A drive the snapshot knew is refreshed from its recorded summary, a new one from a
        // default summary.
        if (remaining.Contains(drive->GetNumber())) {
            summary = remaining.GetCopy(drive->GetNumber());
            remaining.RemoveAt(drive->GetNumber());
        }
        summary.Refresh(*drive);
        if (summary.HasStatusBit(QLogicalDriveSummary::kExists)) {
            if (summary.HasStatusBit(QLogicalDriveSummary::kModified)) flags_[kLogicalDriveModified] = 1;
            changed.push_back(summary);
        }
    }
    for (uint16_t number = 0; number < Summaries::kCapacity; ++number) {
        if (!remaining.Contains(number)) continue;
        QLogicalDriveSummary gone = remaining.GetCopy(number);
        gone.MarkDeleted();
        if (gone.HasStatusBit(QLogicalDriveSummary::kExists)) changed.push_back(gone);
    }
    changed_ = Summaries();
    for (const QLogicalDriveSummary& summary : changed) changed_.Add(summary);
    for (const QLogicalDriveSummary& summary : changed)
        if (summary.HasStatusBit(QLogicalDriveSummary::kExists) && summary.HasStatusBit(QLogicalDriveSummary::kDeleted))
            flags_[kLogicalDriveDeleted] = 1;
    // Presence is compared, not number: going from one spare to two sets nothing.
    if (array.HasSpares() != (hasSpares_ != 0)) flags_[kSparesChanged] = 1;
}
