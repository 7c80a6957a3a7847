// One logical drive (volume) of an array controller. Its configuration lives
// in the controller's command cache and is read and written through atoms
// bound to the drive's number; the drive keeps its identity, its context, a
// size and geometry cache, the summary of how the controller reported it and
// its faults.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "atoms/ControllerFields.h"
#include "atoms/DirectDataAtoms.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "atoms/LogicalDriveStatusFields.h"
#include "atoms/RedundancyAccessFields.h"
#include "model/keys/AspectHandle.h"
#include "model/devices/ContextReceiver.h"
#include "model/keys/CountedHandle.h"
#include "model/keys/DKey.h"
#include "model/node/arrays/QLogicalDriveSummary.h"
#include "values/DiskGeometry.h"
#include "values/QDriveBitmap.h"
#include "values/QError.h"
#include "values/QErrorList.h"
#include "values/QSignature.h"

class AccessControlList;
class ContextCapsule;
class ControllerRaidTable;
class CreateLogicalDriveAspect;
class IReferenceCount;
class LogicalDriveExtensionAspect;
class LogicalDriveRaidAndStripeSizeMigrationAspect;
class ModifyLogicalDriveAspect;
class QArray;
class QCache;
class QLogicalDriveNumberSource;

// Fault codes of a logical drive.
inline constexpr int kFaultNoLogicalDriveNumber = 283;
inline constexpr int kFaultParityNotInitialised = 785;
inline constexpr int kFaultLargeSizeWithoutValue = 789;

// The drive maps of a logical drive, in slot order.
class ILogicalDriveMap {
public:
    virtual QDriveBitmap GetDriveBitmap() const = 0;
    virtual void SetDriveBitmap(const QDriveBitmap& bitmap) = 0;
    virtual QDriveBitmap GetSavedBitmap() const = 0;
    virtual QDriveBitmap GetFailedBitmap() const = 0;
    virtual QDriveBitmap GetSpareBitmap() const = 0;
    virtual void SetSpareBitmap(const QDriveBitmap& bitmap) = 0;
    virtual QDriveBitmap NewControllerBitmap() const = 0;
    virtual ~ILogicalDriveMap() = default;
};

class QLogicalDrive : public QSignature, public ILogicalDriveMap, public ContextReceiver<QArray> {
public:
    // A read-through field of the drive: its value and whether it was read just now.
    template <class Atom>
    class FieldReader {
    public:
        FieldReader(uint8_t number, QCache* cache) : number_(number), cache_(cache) {}
        FreshValue<typename Atom::ValueType> Read() const { return ReadFresh<Atom>(number_, cache_); }

    private:
        uint8_t number_;
        QCache* cache_;
    };

    // An empty drive: no context, no cache and no number (238); a container
    // gives one for an empty slot.
    QLogicalDrive();
    // A new drive: the lowest free number of the current source (238 when
    // none is free) and the configuration of a new drive.
    QLogicalDrive(const ContextCapsule& context, DKey controllerKey, const ControllerRaidTable& raidTable,
                  bool largeVolumes);
    // A drive the controller holds at that number; faults found are recorded.
    QLogicalDrive(const ContextCapsule& context, DKey controllerKey, const ControllerRaidTable& raidTable,
                  uint8_t number, bool largeVolumes, bool inPlaceExtension);
    // Counts the number again under the current source.
    QLogicalDrive(const QLogicalDrive& other);
    QLogicalDrive& operator=(const QLogicalDrive&) = delete;
    ~QLogicalDrive() override;
    bool IsValid() const override;

    // Keeps a clone that names this drive and takes its cache.
    void ReceiveContext(const ContextCapsule& context) override;
    std::unique_ptr<ContextCapsule> GetContext() const;
    static QCache* GetCache(const ContextCapsule& context);
    QCache* GetCache() const { return cache_; }

    // Identity.
    uint8_t GetNumber() const { return number_; }
    const QLogicalDrive& GetNumber(uint8_t& out) const;
    uint16_t GetKeyValue() const { return controllerKey_.GetValue(); }
    DKey GetKey() const { return controllerKey_; }
    const QLogicalDrive& IsConfigured(uint8_t& out) const;
    bool IsConfigured() const { return configured_ != 0; }
    bool IsSameDrive(const QLogicalDrive& other) const;

    // The current logical-drive number source, process-wide.
    static void SetNumberSource(QLogicalDriveNumberSource* source);
    static void ClearNumberSource();
    void SetNumberSourceStamp(uint64_t stamp) { stamp_ = stamp; }
    // While one lives, new drives and the room for them keep the megabytes
    // of a size: a drive takes a geometry whose cylinders end within the
    // megabyte of the size asked for, where the table's geometry would round
    // it below, and an array offers as much. Scripting input makes again the
    // sizes a capture wrote.
    class ReplicaMode {
    public:
        ReplicaMode();
        ~ReplicaMode();
        ReplicaMode(const ReplicaMode&) = delete;
        ReplicaMode& operator=(const ReplicaMode&) = delete;

    private:
        bool previous_;
    };
    static bool InReplicaMode();
    // While one lives, a new drive takes the requested number when the
    // current source holds it free, else the lowest free one: scripting input
    // makes again the numbers, gaps and all, that a capture wrote.
    class NumberRequest {
    public:
        explicit NumberRequest(uint8_t number);
        ~NumberRequest();
        NumberRequest(const NumberRequest&) = delete;
        NumberRequest& operator=(const NumberRequest&) = delete;

    private:
        uint8_t previous_;
    };
    // The largest size of at most `size` blocks that a geometry of `sectors`
    // per track gives within the megabyte of `size`, with that geometry; 0
    // when none does.
    static uint32_t KeptMegabytesSize(uint32_t size, uint8_t sectors, DiskGeometry* geometry = nullptr);
    // False with 283 when the current source holds 32 numbers.
    static bool CanCreateLogicalDrive(QError& out);
    // Whether the accelerator or host access of this drive may be changed.
    bool CanModify(QError& error) const;
    // A new modification aspect for this drive, replacing the cached one.
    AspectHandle<ModifyLogicalDriveAspect> GetModifyLogicalDriveAspect();
    // Whether this drive can grow, or move to another RAID level or stripe size.
    bool CanExtend(QError& error) const;
    bool CanMigrate(QError& error) const;
    // New extension and migration aspects for this drive, each replacing the cached one.
    AspectHandle<LogicalDriveExtensionAspect> GetExtensionAspect();
    AspectHandle<LogicalDriveRaidAndStripeSizeMigrationAspect> GetMigrationAspect();

    // Faults.
    bool HasNoFaults() const { return !faults_->HasErrors(); }
    QErrorListIterator GetFaults() const { return faults_->GetIterator(); }
    const QErrorList& GetFaultList() const { return *faults_; }
    // The drive's number, then the keys of every fault, into the error.
    void AddFaultKeys(QError& error) const;
    bool HasFault775Or777() const;
    bool HasFault776Or778() const;
    bool HasMigrationBlockingFault() const;

    // Drive maps.
    QDriveBitmap GetDriveBitmap() const override;
    void SetDriveBitmap(const QDriveBitmap& bitmap) override;
    QDriveBitmap GetSavedBitmap() const override;
    QDriveBitmap GetFailedBitmap() const override;
    QDriveBitmap GetSpareBitmap() const override;
    void SetSpareBitmap(const QDriveBitmap& bitmap) override;
    QDriveBitmap NewControllerBitmap() const override;

    // Point a caller's atom at this drive and make the drive's cache current;
    // nothing is written. Controller-wide atoms need no drive.
    const QLogicalDrive& BindDataAtom(SnapshotSourceVolumeAtom& atom) const;
    const QLogicalDrive& BindDataAtom(SnapshotVolumeTypeAtom& atom) const;
    const QLogicalDrive& BindDataAtom(VersionMajorAtom& atom) const;
    const QLogicalDrive& BindDataAtom(VersionMinorAtom& atom) const;
    const QLogicalDrive& BindDataAtom(LogicalDriveDriveCountAtom& atom) const;
    const QLogicalDrive& BindDataAtom(DataOffsetAtom& atom) const;
    const QLogicalDrive& BindDataAtom(BigBlocksValidAtom& atom) const;
    const QLogicalDrive& BindDataAtom(CachePresenceAtom& atom) const;
    const QLogicalDrive& BindDataAtom(CacheAllOffAtom& atom) const;
    const QLogicalDrive& BindDataAtom(ReplicaStateAtom& atom) const;
    const QLogicalDrive& BindDataAtom(OsDriveStatusAtom& atom) const;
    const QLogicalDrive& BindDataAtom(AccessNameAtom& atom) const;
    const QLogicalDrive& BindDataAtom(AccessListEnabledAtom& atom) const;
    const QLogicalDrive& BindDataAtom(AccessListAtom& atom) const;

    // Configuration fields. Getters fill the holder and return the drive.
    const QLogicalDrive& GetRaidCode(uint8_t& out) const;
    uint8_t GetRaidCode() const;
    // A new level gets the RAID table's default stripe size.
    QLogicalDrive& SetRaidCode(uint8_t code);
    const QLogicalDrive& IsRaid10(uint8_t& out) const;
    bool IsParityInitialised() const;
    const QLogicalDrive& GetStripeSize(uint16_t& out) const;
    QLogicalDrive& SetStripeSize(uint16_t size);
    // 0x501 for code 2 refined by byte 65.
    const QLogicalDrive& GetGeometryCode(uint16_t& out) const;
    uint16_t GetGeometryCode() const;
    // An unknown code is ignored.
    QLogicalDrive& SetGeometryCode(uint16_t code);
    const QLogicalDrive& GetArrayAcceleratorEnabled(uint8_t& out) const;
    QLogicalDrive& SetArrayAcceleratorEnabled(uint8_t enabled);
    const QLogicalDrive& GetVolumeId(uint32_t& out) const;
    uint32_t GetVolumeId() const;
    uint16_t GetPhysicalDriveCount() const;
    uint32_t GetStartOffset() const;
    uint8_t GetOwnerFlag() const;
    uint8_t GetOwner() const;
    // Recomputes what depends on a change; see the source for the steps.
    QLogicalDrive& RefreshAfterChange();

    // Size and geometry, in sectors.
    QLogicalDrive& SetRequestedSize(uint32_t size);
    const QLogicalDrive& GetSize(uint32_t& out) const;
    const QLogicalDrive& GetSizePerDrive(uint32_t& out) const;
    const QLogicalDrive& GetRawSize(uint64_t& out) const;
    uint32_t GetSize() const;
    uint32_t GetSizePerDrive() const;
    const QLogicalDrive& GetHeads(uint8_t& out) const;
    const QLogicalDrive& GetSectorsPerTrack(uint8_t& out) const;
    const QLogicalDrive& GetCylinders(uint16_t& out) const;
    uint64_t GetMaximumSize() const;
    bool IsSizeChanged() const;
    void FitGeometry(uint32_t size) const;
    void KeepMegabytes(uint32_t size) const;
    void RecomputeSizes(uint32_t size) const;
    void WriteSizeFields();
    static uint32_t ComputeSizePerDrive(uint8_t raidCode, uint16_t stripeSize, uint32_t size,
                                        const QDriveBitmap& drives);
    static uint32_t FitSizeForGeometryCode(uint16_t code, uint32_t size);
    static uint64_t ComputeRawSize(uint8_t raidCode, uint16_t stripeSize, uint32_t size, const QDriveBitmap& drives,
                                   uint16_t code);

    // Values as the controller reported them for a configured drive, the
    // current ones for a new drive.
    uint8_t GetRecordedRaidCode() const;
    uint16_t GetRecordedStripeSize() const;
    uint32_t GetRecordedSizePerDrive() const;
    uint32_t GetRecordedStartOffset() const;
    uint8_t GetRecordedHeads() const;
    uint8_t GetRecordedSectorsPerTrack() const;
    uint16_t GetRecordedCylinders() const;
    ACLEntriesData GetRecordedAccessList() const;
    uint8_t GetRecordedAccessFlag() const;
    QDriveBitmap GetRecordedDriveBitmap() const;
    uint32_t GetRecordedMaximumSize() const;
    const QLogicalDriveSummary& GetSummary() const { return *summary_; }

    // Status and disk content; the disk tests read the controller afresh.
    bool IsAccessible() const;
    const QLogicalDrive& HasBootSignature(uint8_t& out) const;
    const QLogicalDrive& HasPartitions(uint16_t& out) const;
    const QLogicalDrive& HasSwvrSectors(uint8_t& out) const;
    uint32_t GetProgress(bool& fresh) const;

    // Change queries: each refreshes the summary first.
    QLogicalDrive& IsChanged(uint8_t& out);
    QLogicalDrive& NeedsRecreation(uint8_t& out);
    bool IsTransformed();
    // 1 new, 2 changed, 0 unchanged; nothing when the drive exists on neither side.
    QLogicalDrive& GetChangeState(std::list<int>& out);

    // Lights the trays of the data and spare drives that have not failed.
    void IdentifyDrives(int seconds) const;

    // Rules and selective storage presentation.
    bool PassesSaveRule(QError& out) const;
    bool PassesTransformationRule(QError& out) const;
    bool IsSspSupported() const;
    // Empty without selective storage presentation.
    CountedHandle<AccessControlList> GetAccessControlList() const;

    // A plan to create this drive again, made afresh each time.
    AspectHandle<CreateLogicalDriveAspect> GetCreateLogicalDriveAspect();

private:
    QLogicalDrive(const ContextCapsule& context, DKey controllerKey, const ControllerRaidTable& raidTable,
                  uint8_t number, bool largeVolumes, bool inPlaceExtension, int);
    void TakeContext(const ContextCapsule& context);
    void ReadExisting();
    void AddFault(int code);
    // Makes the drive's cache current for the atoms built after it.
    QCache* Current() const;
    template <class Atom>
    void Bind(Atom& atom) const;

    QCache* cache_ = nullptr;
    QErrorList* faults_ = &faultList_;  // always this drive's own list
    FieldReader<FreshBlocksToRecoverAtom> progressReader_;
    FieldReader<FreshBootSignatureAtom> bootSignatureReader_;
    uint8_t number_;
    uint8_t configured_ = 0;
    mutable uint8_t geometryStale_ = 0;
    uint64_t requestedSize_ = 0;
    mutable uint64_t fittedSize_ = 0;
    mutable uint64_t rawSize_ = 0;
    mutable uint64_t sizePerDrive_ = 0;
    mutable uint8_t sizeCacheValid_ = 0;
    mutable DiskGeometry geometry_;
    std::unique_ptr<QLogicalDriveSummary> summary_;
    DKey controllerKey_;
    uint64_t stamp_ = 0;
    QErrorList faultList_;
    std::unique_ptr<ControllerRaidTable> raidTable_;
    std::unique_ptr<ContextCapsule> context_;
    uint8_t largeVolumes_;
    uint8_t inPlaceExtension_;
    // Made under a ReplicaCreation: its geometry keeps the megabytes asked for.
    uint8_t exactSize_ = 0;
    // Shared with the handles given out, so a held handle keeps its aspect.
    std::shared_ptr<IReferenceCount> cachedAspect_;
};
