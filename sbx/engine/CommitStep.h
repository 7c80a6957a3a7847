// The commit step: an edited controller copy written to its controller as
// ordered commands against the baseline it was edited from, and the reload
// that re-reads a copy from the hardware.
#pragma once

#include <cstdint>
#include <vector>

#include "model/node/controller/QScsiController.h"
#include "values/CommandTables.h"

class QCache;
class QControllerSummary;

inline constexpr int kFaultCommitCommandFailed = 268;

// Where one logical drive lies on each member drive, now and as the
// controller has it.
struct DrivePlacement {
    int32_t number = 0;
    uint32_t startOffset = 0;
    uint32_t recordedStartOffset = 0;
    uint32_t sizePerDrive = 0;
    uint32_t recordedSizePerDrive = 0;

    // The controller now has the drive where the copy has it.
    void MarkPlaced() {
        recordedStartOffset = startOffset;
        recordedSizePerDrive = sizePerDrive;
    }
    bool operator==(const DrivePlacement&) const = default;
};

// Deletes one logical drive: the host gives the volume up, a readable volume
// loses its boot signature, signature blocks and partition-table headers,
// then the controller deletes it.
class LogicalDriveDeletion {
public:
    LogicalDriveDeletion(QCache* cache, int number) : cache_(cache), number_(number) {}
    bool IsValid() const { return cache_ != nullptr && number_ >= 0 && number_ < 32; }

    // True when none of its commands failed.
    bool Run();
    // The host gives the volume up; true when it did. A volume in use refuses.
    bool Release();
    // Wipes a readable volume's headers and deletes it; the host must have
    // given it up first. True when none of its commands failed.
    bool Delete();
    // The host takes the volume back after a release that led to no deletion.
    void Restore();
    void ClearBootRecord();
    void EraseSignatureBlocks();
    void EraseEfiHeaders();

private:
    QCache* cache_;
    int number_;
};

// A logical drive to create and the drives that must be created before it.
struct CreationNode {
    int number = 0;
    std::vector<int> predecessors;
};

class QSystemController : public QScsiController {
public:
    explicit QSystemController(const QScsiController& controller) : QScsiController(controller) {}
    QSystemController(const QSystemController&) = default;
    QSystemController& operator=(const QScsiController& other) {
        QScsiController::operator=(other);
        return *this;
    }
    ~QSystemController() override = default;
    bool IsValid() const override { return QScsiController::IsValid(); }

    // Re-reads the whole model from the controller.
    void Reload();
    // Writes what differs from the baseline. 290 when this copy is not
    // valid, 268 when a command failed, both in this copy's fault list.
    void Commit(const QScsiController& baseline);

    // The numbers in the order their placement changes can be sent: each
    // next drive's new extent must clear its neighbours' extents as the
    // controller has them. When no drive fits, the rest follow in order.
    static std::vector<int> OrderPlacements(std::vector<DrivePlacement> all, std::vector<DrivePlacement> moved);
    // Emits every node whose predecessors are emitted, pass after pass; the
    // nodes that never become free are left in `nodes`.
    static std::vector<int> OrderCreations(std::vector<CreationNode>& nodes);
    // The first row of the list naming this host (its identifier starts with
    // the name), or null; an empty name names no row.
    static const SSP2_ACLENTRY* FindHostRow(const Ssp2ACLEntriesData& list, const std::vector<uint8_t>& name);
    // Every row grants every drive through its 32 access bytes (also when
    // there is no row).
    static bool GrantsEverything(const Ssp2ACLEntriesData& list);

private:
    struct Walk;

    void StampPhysicalDrives(Walk& walk);
    void WriteLogicalDrives(Walk& walk);
    bool ReleaseDeletedDrives(Walk& walk, const std::vector<int>& numbers);
    void Restore(Walk& walk, std::vector<int> numbers);
    void ChangePlacements(Walk& walk);
    void CreateLogicalDrives(Walk& walk);
    std::vector<CreationNode> BuildCreationGraph(const QControllerSummary& record);
    std::vector<DrivePlacement> CollectPlacements(QArray& array, bool transformedOnly);
    void WriteSsp2AccessList(Walk& walk);
    bool UnregisterHiddenDrives(Walk& walk, const Ssp2ACLEntriesData& list);
};
