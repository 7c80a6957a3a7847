// A logical drive as the controller reported it when the drive was built,
// and the change bits a refresh against the drive's current state sets.
#pragma once

#include <cstdint>

#include "values/CommandTables.h"
#include "values/QDriveBitmap.h"

class QLogicalDrive;

class QLogicalDriveSummary {
public:
    // Status bits, lowest first.
    enum StatusBit : int {
        kExists = 0,
        kRecreate = 1,
        kNew = 2,
        kTransformed = 3,
        kDeleted = 4,
        kModified = 5,
        kAccessChanged = 6,
        kAcceleratorChanged = 7,
    };
    static constexpr uint16_t kNoDriveNumber = 32;
    static constexpr uint8_t kNoOwner = 186;
    static constexpr uint8_t kNoNumberKey = 186;

    // Not built from a drive: a refresh always finds the drive new.
    QLogicalDriveSummary();
    explicit QLogicalDriveSummary(const QLogicalDrive& drive);
    QLogicalDriveSummary(const QLogicalDriveSummary&) = default;
    QLogicalDriveSummary& operator=(const QLogicalDriveSummary&) = default;
    ~QLogicalDriveSummary() = default;

    // Classifies the drive's current state against the recorded one.
    void Refresh(const QLogicalDrive& drive);
    // Bits 0 and 4 when built from a drive, else none.
    void MarkDeleted();
    void ClearStatus() { status_ = 0; }

    bool operator<(const QLogicalDriveSummary& other) const { return sortValue_ < other.sortValue_; }

    // The container slot: the drive number, 32 for none.
    uint16_t GetNumber() const { return driveNumber_; }
    uint8_t GetStatus() const { return status_; }
    bool HasStatusBit(int bit) const { return (status_ >> bit) & 1; }

    uint32_t GetVolumeId() const { return volumeId_; }
    uint16_t GetPhysicalDriveCount() const { return physicalDriveCount_; }
    uint8_t GetRaidCode() const { return raidCode_; }
    uint8_t GetHeads() const { return heads_; }
    uint8_t GetSectorsPerTrack() const { return sectorsPerTrack_; }
    uint16_t GetCylinders() const { return cylinders_; }
    const QDriveBitmap& GetDriveBitmap() const { return dataDrives_; }
    uint16_t GetStripeSize() const { return stripeSize_; }
    const QDriveBitmap& GetSpareBitmap() const { return spareDrives_; }
    uint16_t GetGeometryCode() const { return geometryCode_; }
    uint32_t GetStartOffset() const { return startOffset_; }
    uint32_t GetSizePerDrive() const { return sizePerDrive_; }
    const ACLEntriesData& GetAccessList() const { return accessList_; }
    uint8_t GetAccessFlag() const { return accessFlag_; }
    uint8_t GetOwnerFlag() const { return ownerFlag_; }
    uint8_t GetOwner() const { return owner_; }
    int32_t GetSortValue() const { return sortValue_; }

private:
    // What a build reads of a drive.
    struct Values;
    static Values Read(const QLogicalDrive& drive);
    void Take(const Values& values);
    bool DiffersFrom(const Values& values) const;
    void Set(int bit) { status_ = static_cast<uint8_t>(status_ | (1u << bit)); }
    void Clear(int bit) { status_ = static_cast<uint8_t>(status_ & ~(1u << bit)); }

    uint8_t number_ = 0;
    uint32_t volumeId_ = 0;
    uint16_t physicalDriveCount_ = 0;
    uint8_t raidCode_ = 0;
    uint8_t heads_ = 0;
    uint8_t sectorsPerTrack_ = 0;
    uint16_t cylinders_ = 0;
    QDriveBitmap dataDrives_{kDefaultTargetsPerBus, QDriveBitmap::kMaskBuses};
    uint16_t stripeSize_ = 0;
    QDriveBitmap spareDrives_{kDefaultTargetsPerBus, QDriveBitmap::kMaskBuses};
    uint16_t geometryCode_ = 0;
    uint32_t startOffset_ = 0;
    uint32_t sizePerDrive_ = 0;
    ACLEntriesData accessList_{};
    uint8_t accessFlag_ = 0;
    uint8_t acceleratorEnabled_ = 0;
    uint8_t ownerFlag_ = 0;
    uint8_t owner_ = kNoOwner;
    uint16_t driveNumber_ = kNoDriveNumber;
    uint8_t numberKey_ = kNoNumberKey;
    int32_t sortValue_ = -1;
    uint8_t builtFromDrive_ = 0;
    uint8_t status_ = 0;
};
