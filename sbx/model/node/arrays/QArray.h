// One array of a controller: the physical drives a group of logical drives
// shares, the spares assigned to it and those logical drives. Arrays are
// values: every copy registers its number with the current array number
// source and holds a context clone that names the copy.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "model/keys/AspectHandle.h"
#include "model/devices/ContextReceiver.h"
#include "model/keys/DKey.h"
#include "model/keys/QLabelledContainer.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/devices/QSparePhysicalDriveContainer.h"
#include "model/keys/ReferenceCount.h"
#include "values/QDriveBitmap.h"
#include "values/QErrorList.h"
#include "values/QSignature.h"

class ArrayRaidAndStripeSizeMigrationAspect;
class ContextCapsule;
class ControllerRaidTable;
class ControllerServices;
class CreateLogicalDriveAspect;
class PortAspect;
class QArrayNumberSource;
class QArraySummary;
class QScsiController;

// Faults an array records while it is read from the controller.
inline constexpr int kFaultSpareMissingOrFailed = 270;
inline constexpr int kFaultDriveOnUnsupportedPort = 300;
inline constexpr int kFaultSpareOnUnsupportedPort = 301;
inline constexpr int kFaultDriveMissing = 516;
// Checks of an array.
inline constexpr int kFaultNoArrayNumber = 264;
inline constexpr int kFaultArrayHasFailedDrive = 299;
inline constexpr int kFaultNotEnoughSpace = 1047;

// Blocks a logical drive may hold without the large-volume flag (255 x 63 x 65535).
inline constexpr uint32_t kLargeVolumeThreshold = 1052819775u;

// The drive set of an array, in slot order.
class IArrayMap {
public:
    virtual QDriveBitmap GetDriveBitmap() const = 0;
    virtual QDriveBitmap NewDriveBitmap() const = 0;
    virtual ~IArrayMap() = default;
};

class QArray : public QSignature, public IArrayMap, public ContextReceiver<QScsiController> {
public:
    using LogicalDrives = QLabelledContainer<QLogicalDrive>;

    // An empty array: no number, context or drives; not valid. What a
    // container answers for a slot it does not hold.
    QArray();
    // A new array: the first free number of the current source.
    QArray(const ContextCapsule& context, DKey controllerKey, const ControllerRaidTable& raidTable, bool largeVolumes);
    // An array of a configuration: the data drives of the bitmap and the
    // spares of the group's first logical drive that has any, taken from the
    // controller's drives; faults found are recorded.
    QArray(const ContextCapsule& context, DKey controllerKey, const QDriveBitmap& dataDrives,
           const QContainer<QPhysicalDrive>& controllerDrives, const LogicalDrives& logicalDrives,
           const ControllerRaidTable& raidTable, bool largeVolumes);
    // Counts the number again under the current source.
    QArray(const QArray& other);
    QArray& operator=(const QArray&) = delete;
    ~QArray() override;
    bool IsValid() const override;

    // Keeps a clone that names this array and hands it to every drive.
    void ReceiveContext(const ContextCapsule& context) override;
    std::unique_ptr<ContextCapsule> GetContext() const;

    // The current array number source, process-wide.
    static void SetNumberSource(QArrayNumberSource* source);
    static void ClearNumberSource();

    // Drive maps and counts.
    QDriveBitmap GetDriveBitmap() const override;
    QDriveBitmap NewDriveBitmap() const override;
    uint16_t GetNumber() const { return number_; }
    const QArray& GetNumber(uint16_t& out) const;
    DKey GetControllerKey() const { return controllerKey_; }
    void SetNumberSourceKey(uint64_t key) { sourceKey_ = key; }
    uint64_t GetNumberSourceKey() const { return sourceKey_; }
    const QArray& GetDataDriveCount(uint16_t& out) const;
    uint16_t GetDataDriveCount() const { return drives_.GetCount(); }
    const QArray& GetLogicalDriveCount(uint16_t& out) const;
    bool HasSpares() const { return drives_.HasSpares(); }
    QSparePhysicalDriveContainer& GetDrives() { return drives_; }
    const QSparePhysicalDriveContainer& GetDrives() const { return drives_; }
    LogicalDrives& GetLogicalDrives() { return logicalDrives_; }
    const LogicalDrives& GetLogicalDrives() const { return logicalDrives_; }

    // Faults.
    QErrorListIterator GetFaults() const { return faults_->GetIterator(); }
    const QErrorList& GetFaultList() const { return *faults_; }
    void AddFault(const QError& fault) { faults_->Add(fault); }
    // Adds the array number to the keys, then every key to each fault of the
    // array and of its data drives and spares.
    void AddFaultKeys(QError keys);

    // Sizes, in blocks.
    const QArray& GetCapacity(uint64_t& out) const;
    const QArray& GetUsedSize(uint64_t& out) const;
    const QArray& GetFreeSize(uint64_t& out) const;
    uint64_t GetCapacity() const;
    uint64_t GetUsedSize() const;
    uint32_t GetSmallestDriveSize() const;
    uint32_t GetFreeBlocksPerDrive() const;
    // The blocks one more logical drive of that level and stripe could take
    // on the free room of the data drives, before fitting a geometry.
    uint64_t GetUnfittedFreeSizeFor(uint8_t raidCode, uint16_t stripeSize) const;
    // The largest size one more logical drive can have, before minimum checks.
    uint64_t GetFreeSizeFor(uint8_t raidCode, uint16_t stripeSize, uint16_t geometryCode) const;
    uint64_t GetMaximumLogicalDriveSize(uint8_t raidCode, uint16_t stripeSize, uint16_t geometryCode) const;
    uint64_t GetMaximumLogicalDriveRawSize(uint8_t raidCode, uint16_t stripeSize, uint16_t geometryCode) const;
    const QArray& GetDefaultMaximumSize(uint64_t& out) const;
    bool HasFreeSpace() const;
    static void GetMinimumLogicalDriveSize(uint64_t& out);

    // Logical drives.
    QLogicalDrive NewLogicalDrive() const;
    // False with 283 and the array and controller keys when no number is free.
    bool CheckLogicalDriveLimit(QError& error) const;
    // False with 264 when the current source holds 32 array numbers.
    static bool CanCreateArray(QError& error);
    const QArray& HasPartitions(uint16_t& out) const;
    const QArray& HasSwvrSectors(uint8_t& out) const;

    // The ports the controller supports, over the data drives.
    AspectHandle<PortAspect> GetPortAspect();
    // Plans an expansion and a RAID or stripe-size change on a private copy.
    AspectHandle<ArrayRaidAndStripeSizeMigrationAspect> GetRaidAndStripeSizeMigrationAspect();
    // A plan of one more logical drive on this array, made afresh each time.
    AspectHandle<CreateLogicalDriveAspect> GetCreateLogicalDriveAspect();
    // False with 283, 299 or 1047 when no logical drive can be made here.
    bool CanCreateNewLogicalDrive(QError& error) const;

    // Checks.
    bool HasDriveFault() const;
    bool HasLogicalDriveFaultA() const;  // 775 or 777
    bool HasLogicalDriveFaultB() const;  // 776 or 778
    bool CanReleaseSpares() const;
    // With the controller the context names active: whether the RAID level
    // and stripe size of the logical drives may change, and whether the
    // array may take more drives (1088, 1086, 1087 after the controller's
    // own checks and the logical drives' rules).
    bool CanChangeRaidOrStripe(QError& error);
    bool CanExpandArray(QError& error);

    // 0 same or undecided, 1 drives added, 2 drives taken away, against the
    // first logical drive's recorded map; an empty set stands for the array's.
    int CompareDriveSet(QDriveBitmap drives) const;
    // Makes the logical drives' configuration follow the drive set.
    void ResyncLogicalDrives();
    // Lights the trays of the healthy data drives and spares.
    void BlinkDrives(int seconds) const;
    // The array's keys and those of its faults, drives and logical drives.
    void AddKeysToError(QError& error) const;

    // Snapshot taken at construction and the kinds of change since.
    const QArraySummary* GetSummary() const { return summary_.get(); }
    void GetChangeKinds(std::list<int>& out);

private:
    QArray(const ContextCapsule& context, DKey controllerKey, const ControllerRaidTable& raidTable, bool largeVolumes,
           int);
    void TakeContext(const ContextCapsule& context);
    void HandContextToMembers();
    void RegisterNumber(bool fromSource);
    QCache* GetCache() const;
    void RefreshDriveData() const;
    void RefreshLogicalDriveData() const;
    void CheckDrivePorts();

    QErrorList* faults_ = &faultList_;  // always this array's own list
    QSparePhysicalDriveContainer drives_;
    LogicalDrives logicalDrives_;
    QErrorList faultList_;
    const ControllerServices* controller_ = nullptr;
    mutable QDriveBitmap bitmap_{kDefaultTargetsPerBus, QDriveBitmap::kMaskBuses};
    mutable uint64_t capacity_ = 0;
    mutable uint32_t smallest_ = 0;
    mutable uint32_t freePerDrive_ = 0xFFFFFFFFu;
    mutable uint64_t usedSize_ = 0;
    uint16_t number_ = 0;
    DKey controllerKey_;
    uint64_t sourceKey_ = 0;
    std::unique_ptr<ControllerRaidTable> raidTable_;
    std::unique_ptr<ContextCapsule> context_;
    std::shared_ptr<IReferenceCount> cachedAspect_;
    uint8_t largeVolumes_ = 0;
    std::unique_ptr<QArraySummary> summary_;
};

// Four or more data drives, counted in the bitmap or in the drive container.
bool ArrayHasMoreThanThreeDrives(const QDriveBitmap& drives);
bool ArrayHasMoreThanThreeDrives(const QArray& array);
