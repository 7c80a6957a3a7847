// The model node of one array controller: it owns the controller's command
// cache, drives, arrays, tapes, switches, faults and family personality.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "atoms/ControllerFields.h"
#include "atoms/RedundancyAccessFields.h"
#include "commands/cache/QCache.h"
#include "values/QErrorList.h"
#include "values/STRING.h"
#include "values/QSignature.h"
#include "values/CommandTables.h"
#include "model/node/controller/ActiveController.h"
#include "model/keys/AspectHandle.h"
#include "model/node/controller/ControllerInterfaces.h"
#include "model/node/controller/ControllerServices.h"
#include "model/devices/PathContext.h"
#include "model/node/families/QAbstractController.h"
#include "model/node/arrays/QArray.h"
#include "model/keys/QContainer.h"
#include "model/keys/QLabelledContainer.h"
#include "model/keys/QNumberSource.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/devices/QTapeDevice.h"
#include "model/keys/ReferenceCount.h"
#include "model/devices/Switch.h"
#include "model/parts/ValueHolders.h"
#include "model/parts/WorldWideNameSource.h"

class CommandLoader;
class ConnectionNameTable;
class ControllerRaidTable;
class DKey;
class FaultSink;
class HostAdapterAccessList;
class IControllerIdentityReceiver;
class QBusInterface;
class QScsiController;
class ConnectionNameAspect;
class ControllerTransformationCapabilityAspect;
class PortAspect;
class RedundantControllerAspect;
class QCacheRatio;
class QControllerSummary;
class QHostControllerPtr;
class ReorderLogDrive;

// Faults a node records of itself.
inline constexpr int kFaultControllerUnreachable = 290;
inline constexpr int kFaultRedundancy = 298;
inline constexpr int kFaultNeverDiscovered = 514;

// Model names are reported in 24 characters.
inline constexpr int kModelNameLength = 24;

// What the arrays and rules of a node ask of their controller, answered by
// the node itself; a path context naming the node hands it out.
class NodeControllerServices : public ControllerServices {
public:
    explicit NodeControllerServices(QScsiController* node) : node_(node) {}
    NodeControllerServices(const NodeControllerServices&) = delete;
    NodeControllerServices& operator=(const NodeControllerServices&) = delete;

    bool IsValid() const override;
    std::unique_ptr<ControllerRaidTable> CreateRaidTable() const override;
    std::unique_ptr<ControllerRaidTable> GetRaidTable() const override;
    bool CheckRaidTable(const public_RAID::Raid& level, QError& error) const override;
    bool UsesCacheForTransformations() const override;
    uint32_t GetTransformationMemory() const override;
    bool SupportsLargeLogicalDrives() const override;
    void Activate() const override;  // makes the node's cache current
    QCache* GetCache() const override;

private:
    QScsiController* node_;
};

// Property extractors write a caller's value holder and return the node, so
// that several can be chained in one expression.
class QScsiController : public QSignature,
                        public QLockable,
                        public IControllerDriveMap,
                        public IRedundantStateModifier,
                        public IRedundantControllerIdentityProvider,
                        public RedundantControllerDataAccessAspectProvider,
                        public WorldWideNameSource,
                        public SwitchSink {
public:
    using Arrays = QLabelledContainer<QArray>;
    using TapeDeviceIterator = std::vector<QTapeDevice>::const_iterator;
    using SwitchIterator = std::vector<Switch>::const_iterator;

    // The members come in groups by concern; each group's first line names the
    // file that defines it (all in this folder unless it says otherwise).

    // == Construction, copies and comparison (QScsiController.cpp). Copies are
    // deep and share only the identity key. None of them is cheap, and each
    // touches the process-wide state of the active controller
    // (ActiveController.h):
    // - Copying copies every cached command result (the whole command cache),
    //   the path context, the drives, arrays and logical drives and the
    //   summary, and activates the copy for the while: each activation draws
    //   a new activation stamp, and the controller that was active is active
    //   again afterwards (activated anew when it was another one).
    // - Assigning does the same over this node and lets go of its aspects (a
    //   handle held elsewhere keeps its own share). When this node is the
    //   active controller, its number sources are cleared under a new stamp.
    //   The source is then activated to read its lock state and validate it,
    //   which may ask the controller; its summary is taken over only when it
    //   is unlocked and valid.
    // - Comparing, when both nodes are rebuilt and unlocked, refreshes a
    //   summary of this node against a full copy of the other (so it costs a
    //   copy and its activations, and reads the lock state of both).
    // - Destroying the active controller leaves no controller active, no
    //   current cache and no number sources; guards that saved it forget it.
    QScsiController(const ContextCapsule& contextSource, QBusInterface& bus, const unsigned short& handle,
                    const QAbstractController& personality);
    QScsiController();  // a placeholder: not valid, holds fault 514
    QScsiController(const QScsiController& other);
    QScsiController& operator=(const QScsiController& other);
    ~QScsiController() override;
    bool operator==(const QScsiController& other) const;
    bool operator!=(const QScsiController& other) const;
    bool IsValid() const override;

    // == Activation and identity (QScsiController.cpp).
    QScsiController& Activate();
    bool IsActive() const;
    DKey GetKey() const;
    uint16_t GetKeyValue() const;
    uint16_t GetHandle() const;
    QCache* GetCache() const;
    bool HasValidSignature() const;
    ContextHandle GetContextHandle() const;

    // == QLockable, forwarded to the personality with this node active
    // (QScsiController.cpp).
    int PollLockState() override;
    int GetLockState() override;
    void Lock() override;
    void Reclaim() override;
    void Unlock() override;
    void Renew() override;

    // == IControllerDriveMap (QScsiController.cpp).
    QDriveBitmap GetPresentDrives() const override;
    QDriveBitmap GetExternalDrives() const override;
    QDriveBitmap NewDriveBitmap() const override;

    // == Redundant partners, the world-wide name and switches (QScsiController.cpp).
    void RecordAsPartnerOf(QScsiController& other) override;
    void AddRedundancyFault(int index) override;
    void DescribeStoredLocation(IControllerIdentityReceiver& receiver) const override;
    bool HasRedundancyData() const override;
    bool HasRedundancyGroup() const;
    void LoadRedundancyGroup();
    WorldWideName GetWorldWideName() const override;
    void AddSwitch(const Switch& aSwitch) override;
    SwitchIterator SwitchesBegin() const;
    SwitchIterator SwitchesEnd() const;

    // == The owned objects (here and QScsiController.cpp).
    Arrays& GetArrays() { return arrays_; }
    const Arrays& GetArrays() const { return arrays_; }
    QContainer<QPhysicalDrive>& GetPhysicalDrives() { return physicalDrives_; }
    const QContainer<QPhysicalDrive>& GetPhysicalDrives() const { return physicalDrives_; }
    // What a path context naming this node hands its arrays.
    const ControllerServices& GetControllerServices() const { return services_; }
    // The record of the last rebuild, or null.
    const QControllerSummary* GetSummary() const { return summary_.get(); }
    // A new array of this node; it takes the first free number of the
    // current array source.
    QArray NewArray();
    TapeDeviceIterator TapeDevicesBegin() const;
    TapeDeviceIterator TapeDevicesEnd() const;
    // Inserts a copy in address order (nothing when an equal tape is held)
    // and hands the path context to every tape.
    void AddTapeDevice(const QTapeDevice& tape);
    uint16_t CountLogicalDrivesInUse() const;
    // The rebuild's command loading completed.
    bool IsLoaded() const;
    // Hands the path context to every owned object, or to one kind of them.
    void DistributeContext();
    void DistributeContextToArrays();
    void DistributeContextToPhysicalDrives();
    void DistributeContextToTapeDevices();
    void DistributeContextToSwitches();
    // What the node builds for itself.
    ConnectionNameTable CreateConnectionNameTable() const;
    HostAdapterAccessList CreateHostAdapterAccessList() const;

    // == Faults (QScsiController.cpp).
    void AddFault(int code);
    void ClearFaults();
    bool HasNoFaults() const;
    QErrorListIterator GetFaultIterator() const;
    // False with 264 and this node's key when the current array source
    // holds 32 numbers.
    bool CanCreateArray(QError& error);
    // The node's key and the error's keys go to every fault of the node,
    // its arrays and its physical drives.
    void SpreadFault(QError error);

    // == Personality forwarders (QScsiController.cpp).
    std::unique_ptr<ControllerRaidTable> CreateRaidTable() const;
    std::unique_ptr<ControllerRaidTable> GetRaidTable() const;
    bool GetAllowsCreateOptionFlag() const;
    bool GetArrayFeatureFlag() const;
    bool GetMapsDrivesAtRebuild() const;
    bool GetHasParameterBit125() const;
    bool ReadParameterBit125() const;
    QScsiController& GetDoubleParityShieldSupport(ByteValue& out);
    // The bus kind (slot type) the command library reports: 1 EISA, 2 PCI,
    // 3 Fibre Channel, 4 behind a host-array controller, 0 when not loaded.
    uint32_t GetBusKind() const;
    bool IsFibreAttached();

    // == Aspects: made on request, shared while some handle uses them; a
    // handle keeps its aspect's count alive after the node is assigned or gone
    // (QScsiControllerAspects.cpp).
    AspectHandle<RedundantControllerAspect> GetRedundantControllerAspect();
    bool IsRedundantControllerAspectInUse() const;
    AspectHandle<RedundantControllerDataAccessAspect> GetRedundancyDataAccess() override;
    bool IsRedundancyDataAccessInUse() const override;
    AspectHandle<PortAspect> GetPortAspect();
    bool IsPortAspectInUse() const;
    AspectHandle<ControllerTransformationCapabilityAspect> GetTransformationCapability();
    bool IsTransformationCapabilityInUse() const;
    AspectHandle<ConnectionNameAspect> GetConnectionNameAspect();
    bool IsConnectionNameAspectInUse() const;
    bool CanUseConnectionNames(QError& error);

    // == Properties of the personality (QScsiControllerProperties.cpp).
    QScsiController& GetControllerType(WordValue& out);
    QScsiController& GetIsExternal(ByteValue& out);
    QScsiController& GetIsFibreAttached(ByteValue& out);
    QScsiController& GetHasHostSlotNumber(ByteValue& out);
    QScsiController& GetHostSlotNumber(WordValue& out);
    QScsiController& GetHasUsableCache(ByteValue& out);
    QScsiController& GetHasIdentifyByte40(ByteValue& out);
    QScsiController& GetIsSupportedHardware(ByteValue& out);
    QScsiController& GetIsEmbedded(ByteValue& out);
    QScsiController& GetIsLocationUnknown(ByteValue& out);
    QScsiController& GetUsesCacheForTransformations(ByteValue& out);
    QScsiController& GetIsExpansionSupported(ByteValue& out);
    QScsiController& GetIsExpansionAllowedNow(ByteValue& out);
    QScsiController& GetIsRaidMigrationSupported(ByteValue& out);
    QScsiController& GetIsRaidMigrationAllowedNow(ByteValue& out);
    QScsiController& GetIsStripeSizeMigrationSupported(ByteValue& out);
    QScsiController& GetIsStripeSizeMigrationAllowedNow(ByteValue& out);
    QScsiController& GetIsExtensionSupported(ByteValue& out);
    QScsiController& GetIsExtensionAllowedNow(ByteValue& out);
    // The host connections of an external controller (24, 20 for the
    // Ketterel families; 0 for a local one).
    uint16_t GetMaxHostConnections() const;
    // The longest box name the controller keeps: as many characters as it
    // has host connections.
    uint16_t GetMaxBoxNameLength() const;
    QHostControllerPtr GetHostController() const;
    const QCacheRatio* GetCacheRatioPresetsBegin() const;
    const QCacheRatio* GetCacheRatioPresetsEnd() const;
    bool SupportsFeatureReport() const;
    bool SupportsHostModes() const;
    bool GetInformationFlag() const;
    bool GetSpareFlag() const;
    bool GetRequiredMigrationFirmware(float& version) const;
    QScsiController& GetIdentifyByte40(ByteValue& out);
    bool CanBlinkDriveTrays();
    bool IsFeatureEnabled(uint16_t feature);
    QScsiController& GetFailSafeFirst(ByteValue& out);
    QScsiController& GetFailSafeSecondClear(ByteValue& out);
    QScsiController& GetFailSafeSecond(ByteValue& out);

    // == Identity properties (QScsiControllerProperties.cpp).
    QScsiController& GetKeyProperty(WordValue& out);
    QScsiController& HasSlotNumber(ByteValue& out);
    QScsiController& GetSlotNumber(WordValue& out);
    QScsiController& GetHasPciLocation(ByteValue& out);
    QScsiController& GetPciLocation(LongValue& out);
    QScsiController& GetIdentityFlag(ByteValue& out);
    QScsiController& GetStoredIdentifyFlag(ByteValue& out);

    // == Cache status; sizes in 512-byte blocks (QScsiControllerProperties.cpp).
    QScsiController& GetReadCacheSize(LongValue& out);
    QScsiController& GetWriteCacheSize(LongValue& out);
    QScsiController& GetTotalCacheSize(LongValue& out);
    QScsiController& GetCacheSize222(LongValue& out);
    QScsiController& GetAvailableCacheSize(LongValue& out);
    QScsiController& GetCacheStatusBit0(ByteValue& out);
    QScsiController& GetCacheStatusBit1Clear(ByteValue& out);
    QScsiController& GetCacheModulePresent(ByteValue& out);
    QScsiController& GetTransformationMemory(LongValue& out);
    QScsiController& GetCacheRatio(QCacheRatio& out);
    QScsiController& SetCacheRatio(const QCacheRatio& ratio);
    // Whether the read and write amounts are those a clear resets them to.
    bool HoldsResetCacheRatio();
    QScsiController& GetBlockSize(LongValue& out);

    // == Counts over the arrays and drives (QScsiControllerProperties.cpp).
    QScsiController& GetArrayCount(WordValue& out);
    QScsiController& GetPhysicalDriveCount(WordValue& out);
    QScsiController& GetLogicalDriveCount(WordValue& out);
    bool HasLogicalDrives() const;
    QScsiController& GetHasLogicalDrives(ByteValue& out);
    QScsiController& GetHasPartitions(WordValue& out);
    QScsiController& GetHasSwvrSectors(ByteValue& out);
    QScsiController& GetLogicalDriveSizeChanged(ByteValue& out);

    // == Names and texts (QScsiControllerProperties.cpp).
    QScsiController& GetModelName(StringValue& out);
    QScsiController& SetModelName(const StringValue& name);  // external only
    QScsiController& GetWorldWideNameText(StringValue& out);
    static std::string GetParameterText();
    static void SetParameterText(const std::string& text);
    void DescribeLocation(IControllerIdentityReceiver& receiver);
    void DescribeHostLocation(IControllerIdentityReceiver& receiver);

    // == Capability checks: false with the error set when the capability is
    // missing (QScsiControllerProperties.cpp).
    bool CanUseSsp1(QError& error);
    bool CanUseSsp2(QError& error);
    bool CanUseSsp(QError& error);
    bool CheckSpareManagement(QError& error);
    bool CheckLogicalDriveReorder(QError& error);
    bool CheckFirmware(QError& error);

    // == Settings and actions (QScsiControllerProperties.cpp).
    void SetSurfaceAnalysisDelay(uint16_t seconds);
    uint16_t GetSurfaceAnalysisDelay();
    void BlinkHealthyDrives(int duration);
    void StopBlinking();
    // Sends the image at once as one flash-firmware command: 0 when the
    // controller took it, else the fault code of its answer; an empty image
    // is not sent and answers the failed-command fault.
    int FlashFirmware(const void* image, int length);

    // == The process-wide logical-drive defaults (QScsiControllerDefaults.cpp).
    static void SetLogicalDriveDefault1(uint8_t value);
    static void SetLogicalDriveDefault2(uint8_t value);
    static void SetLogicalDriveDefault3(uint8_t value);
    static void SetLogicalDriveDefault4(uint8_t value);
    // The four values the preparation of a logical drive writes into bytes 84 to 86.
    static uint8_t GetLogicalDriveDefault1();
    static uint8_t GetLogicalDriveDefault2();
    static uint8_t GetLogicalDriveDefault3();
    static uint8_t GetLogicalDriveDefault4();

    // == Data-atom properties: the atom is left as it is and read or written by
    // the caller while the node is active (here).
    QScsiController& GetAtomProperty(IdLogicalDriveCountAtom&) { return *this; }
    QScsiController& GetAtomProperty(IdIdentityByteAtom&) { return *this; }
    QScsiController& GetAtomProperty(IdFirmwareRevisionAtom&) { return *this; }
    QScsiController& GetAtomProperty(RebuildPriorityAtom&) { return *this; }
    QScsiController& GetAtomProperty(ExpandPriorityAtom&) { return *this; }
    QScsiController& GetAtomProperty(CacheDisableMaskAtom&) { return *this; }
    QScsiController& GetAtomProperty(CacheStatusBitsAtom&) { return *this; }
    QScsiController& GetAtomProperty(CacheModuleBitCountAtom&) { return *this; }
    QScsiController& GetAtomProperty(CacheModuleBitsAtom&) { return *this; }
    QScsiController& GetAtomProperty(CachePresenceAtom&) { return *this; }
    QScsiController& GetAtomProperty(SubsystemModelNameAtom&) { return *this; }
    QScsiController& GetAtomProperty(SubsystemSerialNumberAtom&) { return *this; }
    QScsiController& GetAtomProperty(ConnectionNamesAtom&) { return *this; }
    QScsiController& GetAtomProperty(Ssp2AccessListAtom&) { return *this; }
    QScsiController& GetAtomProperty(HostAttributesAtom&) { return *this; }
    QScsiController& GetAtomProperty(LoggedInHostsAtom&) { return *this; }
    QScsiController& SetAtomProperty(RebuildPriorityAtom&) { return *this; }
    QScsiController& SetAtomProperty(ExpandPriorityAtom&) { return *this; }

    // == The extractors by holder type, for generic callers (here).
    QScsiController& Get(ControllerTypeValue& out) { return GetControllerType(out); }
    QScsiController& Get(IsExternalValue& out) { return GetIsExternal(out); }
    QScsiController& Get(IsFibreAttachedValue& out) { return GetIsFibreAttached(out); }
    QScsiController& Get(HasHostSlotNumberValue& out) { return GetHasHostSlotNumber(out); }
    QScsiController& Get(HostSlotNumberValue& out) { return GetHostSlotNumber(out); }
    QScsiController& Get(HasUsableCacheValue& out) { return GetHasUsableCache(out); }
    QScsiController& Get(HasIdentifyByte40Value& out) { return GetHasIdentifyByte40(out); }
    QScsiController& Get(IsSupportedHardwareValue& out) { return GetIsSupportedHardware(out); }
    QScsiController& Get(IsEmbeddedValue& out) { return GetIsEmbedded(out); }
    QScsiController& Get(IsLocationUnknownValue& out) { return GetIsLocationUnknown(out); }
    QScsiController& Get(UsesCacheForTransformationsValue& out) { return GetUsesCacheForTransformations(out); }
    QScsiController& Get(IsExpansionSupportedValue& out) { return GetIsExpansionSupported(out); }
    QScsiController& Get(IsExpansionAllowedNowValue& out) { return GetIsExpansionAllowedNow(out); }
    QScsiController& Get(IsRaidMigrationSupportedValue& out) { return GetIsRaidMigrationSupported(out); }
    QScsiController& Get(IsRaidMigrationAllowedNowValue& out) { return GetIsRaidMigrationAllowedNow(out); }
    QScsiController& Get(IsStripeSizeMigrationSupportedValue& out) { return GetIsStripeSizeMigrationSupported(out); }
    QScsiController& Get(IsStripeSizeMigrationAllowedNowValue& out) { return GetIsStripeSizeMigrationAllowedNow(out); }
    QScsiController& Get(IsExtensionSupportedValue& out) { return GetIsExtensionSupported(out); }
    QScsiController& Get(IsExtensionAllowedNowValue& out) { return GetIsExtensionAllowedNow(out); }
    QScsiController& Get(IdentifyByte40Value& out) { return GetIdentifyByte40(out); }
    QScsiController& Get(KeyValue& out) { return GetKeyProperty(out); }
    QScsiController& Get(ControllerKeyValue& out) { return GetKeyProperty(out); }
    QScsiController& Get(HasSlotNumberValue& out) { return HasSlotNumber(out); }
    QScsiController& Get(SlotNumberValue& out) { return GetSlotNumber(out); }
    QScsiController& Get(HasPciLocationValue& out) { return GetHasPciLocation(out); }
    QScsiController& Get(PciLocationValue& out) { return GetPciLocation(out); }
    QScsiController& Get(IdentityFlagValue& out) { return GetIdentityFlag(out); }
    QScsiController& Get(StoredIdentifyFlagValue& out) { return GetStoredIdentifyFlag(out); }
    QScsiController& Get(ReadCacheSizeValue& out) { return GetReadCacheSize(out); }
    QScsiController& Get(WriteCacheSizeValue& out) { return GetWriteCacheSize(out); }
    QScsiController& Get(TotalCacheSizeValue& out) { return GetTotalCacheSize(out); }
    QScsiController& Get(TotalCacheMemoryValue& out) { return GetTotalCacheSize(out); }
    QScsiController& Get(CacheSize222Value& out) { return GetCacheSize222(out); }
    QScsiController& Get(AvailableCacheSizeValue& out) { return GetAvailableCacheSize(out); }
    QScsiController& Get(CacheStatusBit0Value& out) { return GetCacheStatusBit0(out); }
    QScsiController& Get(CacheStatusBit1ClearValue& out) { return GetCacheStatusBit1Clear(out); }
    QScsiController& Get(CacheModulePresentValue& out) { return GetCacheModulePresent(out); }
    QScsiController& Get(TransformationMemoryValue& out) { return GetTransformationMemory(out); }
    QScsiController& Get(QCacheRatio& out) { return GetCacheRatio(out); }
    QScsiController& Get(BlockSizeValue& out) { return GetBlockSize(out); }
    QScsiController& Get(ArrayCountValue& out) { return GetArrayCount(out); }
    QScsiController& Get(PhysicalDriveCountValue& out) { return GetPhysicalDriveCount(out); }
    QScsiController& Get(LogicalDriveCountValue& out) { return GetLogicalDriveCount(out); }
    QScsiController& Get(HasLogicalDrivesValue& out) { return GetHasLogicalDrives(out); }
    QScsiController& Get(HasPartitionsValue& out) { return GetHasPartitions(out); }
    QScsiController& Get(HasSwvrSectorsValue& out) { return GetHasSwvrSectors(out); }
    QScsiController& Get(LogicalDriveSizeChangedValue& out) { return GetLogicalDriveSizeChanged(out); }
    QScsiController& Get(ModelNameValue& out) { return GetModelName(out); }
    QScsiController& Get(WorldWideNameTextValue& out) { return GetWorldWideNameText(out); }
    QScsiController& Get(FailSafeFirstValue& out) { return GetFailSafeFirst(out); }
    QScsiController& Get(FailSafeSecondClearValue& out) { return GetFailSafeSecondClear(out); }
    QScsiController& Get(FailSafeSecondValue& out) { return GetFailSafeSecond(out); }
    QScsiController& Get(DoubleParityShieldSupportValue& out) { return GetDoubleParityShieldSupport(out); }

    // == Changes since the last rebuild; each refreshes the summary first and
    // is false without one (QScsiControllerStatus.cpp).
    bool GetConfigurationChanged();
    bool GetLogicalDriveRemoved();
    bool GetLogicalDriveReconfigured();
    void GetChangeReasons(std::vector<int>& reasons);
    Ssp2ACLEntriesData GetRecordedAccessList() const;

    // == Status: whether the node may be worked on (QScsiControllerStatus.cpp).
    bool IsUsable() const;
    bool NeedsSummaryRefresh();
    bool Validate(QError& error);

    // == Whether the controller can still be reached (QScsiControllerStatus.cpp).
    bool IsUnavailable() const;

    // == The reorder rule and its check (QScsiControllerStatus.cpp).
    std::shared_ptr<ReorderLogDrive> CreateReorderRule(int value);
    bool CheckReorder(QError& error);

    // == Rebuild from the controller (QScsiControllerRebuild.cpp).
    void Rebuild();
    void Refresh();  // empties the node, then rebuilds it
    // The fault of a lock state 1 to 4; 0 for none.
    static int GetLockStateFault(int lockState);
    // Values of loadedCommandGroups.
    static constexpr int kRedundancyGroupLoaded = 1;  // command group 2
    static constexpr int kRebuildGroupLoaded = 2;     // the rebuild's group-0 load

    // == Write-back before a commit, and after it (QScsiControllerCommit.cpp).
    void PrepareCommit();
    void DropConfiguration();
    void ClearConfiguration();
    // Member and spare flags of the drives from the arrays, and fresh volume
    // identifiers for the logical-drive numbers no drive holds.
    void UpdateDriveRoles();
    void AfterCommit();

    // == Status faults the rebuild records, the cache error they map from, and
    // the configuration checks of the array layout, each appending to the sink
    // (../checks/QScsiControllerChecks.cpp).
    void RecordStatusFaults();
    static int GetCacheErrorFault(int cacheError);
    static void CheckNoArrays(FaultSink& sink);
    static void CheckUnusedDrives(FaultSink& sink, const IControllerDriveMap& drives, const QDriveBitmap& usedDrives);
    static void CheckDriveOverlap(FaultSink& sink, const QDriveBitmap& drivesSoFar, const QDriveBitmap& arrayDrives,
                                  int arrayNumber);
    static void CheckSpareOverlap(FaultSink& sink, const QDriveBitmap& spares, const QDriveBitmap& arrayDrives,
                                  int arrayNumber);
    static void CheckLogicalDriveOverlap(FaultSink& sink, uint32_t numbersSoFar, uint32_t arrayNumbers,
                                         int arrayNumber);
    static void CheckLocationKnown(FaultSink& sink, QScsiController& controller);
    static void CheckVersionLimits(FaultSink& sink, QScsiController& controller);

    // == Conditions every transformation check runs
    // (../checks/QScsiControllerConditions.cpp).
    bool CheckFailSafe(QError& error);
    bool CheckNoTransformingDrives(QError& error);
    bool CheckCacheFault259(QError& error);
    bool CheckCacheReady(QError& error);
    static bool HasTransformationMemory(const ContextCapsule& context);

private:
    // == Helpers of construction, activation and the texts (QScsiController.cpp).
    // Replaces the cache; a current cache that goes away is never left behind.
    void ReplaceCache(std::unique_ptr<QCache> cache);
    // Points the path context at this node and its cache.
    void RepointContext();
    // The configured drives' status maps name no bus at or above busCount.
    bool ConfiguredDrivesFit(unsigned busCount) const;
    // The buses the model gives a controller whose identify reply counts
    // `chips`: that count when it is 1 to the buses its drive maps reach (4
    // without extended targets, 8 with); for 0 or more, 2 or as many as the
    // present drives reach.
    static unsigned ModelBusCount(unsigned char chips, const QDriveBitmap& present);
    // The model name normalised to 24 characters.
    STRING ModelNameText() const;
    std::string WorldWideNameText() const;
    // Re-registers every array and logical drive under the current stamp.
    void RegisterNumbers(ActivationStamp stamp);

    // == Steps of the rebuild (QScsiControllerRebuild.cpp).
    void LoadAndBuild(CommandLoader& loader);
    void BuildPhysicalDrives(const QDriveBitmap& present, const QDriveBitmap& failed, const QDriveBitmap& assigned);
    void BuildArrays(const std::vector<uint8_t>& configured);
    void CloseRebuild();
    void ResetCacheRatio();
    // The ratio ResetCacheRatio sets: the fail-safe one or the family's default.
    QCacheRatio ResetRatio();

    // == Steps of the write-back (QScsiControllerCommit.cpp).
    uint32_t FreeLogicalDriveNumbers();
    void DisableAcceleratorsOfFreeNumbers(uint32_t free);
    void RenewMembershipMarks();

    // == The node's state.
    NodeControllerServices services_{this};
    std::unique_ptr<QCache> cache_;
    QContainer<QPhysicalDrive> physicalDrives_;
    Arrays arrays_;
    QErrorList* faultsPointer_;
    QErrorList faults_;
    std::unique_ptr<QAbstractController> personality_;
    uint8_t storedIdentifyFlag_ = 0;
    std::unique_ptr<QControllerSummary> summary_;
    QLogicalDriveNumberSource logicalDriveNumbers_;
    QArrayNumberSource arrayNumbers_;
    std::string partnerPciText_;
    std::string partnerSlotText_;
    std::string partnerNameText_;
    std::unique_ptr<std::set<int>> loadedCommandGroups_;
    // Shared with the handles given out; the node needs only the aspects' declarations.
    std::shared_ptr<ReferenceCount<PortAspect>> portAspect_;
    std::shared_ptr<ReferenceCount<RedundantControllerAspect>> redundantControllerAspect_;
    std::shared_ptr<ReferenceCount<RedundantControllerDataAccessAspect>> redundancyDataAccess_;
    std::shared_ptr<ReferenceCount<ControllerTransformationCapabilityAspect>> transformationCapability_;
    std::shared_ptr<ReferenceCount<ConnectionNameAspect>> connectionNameAspect_;
    std::vector<QTapeDevice> tapeDevices_;  // ascending, no two equal
    std::unique_ptr<ContextCapsule> pathContext_;
    std::vector<Switch> switches_;  // ascending, no two equal
};

// The activation as a free function, for manipulators.
QScsiController& ActivateController(QScsiController& controller);

// The one way to activate a controller for a scope: on scope exit the
// controller that was active at its construction is active again.
class ActiveControllerGuard {
public:
    ActiveControllerGuard();
    // Activates the controller for the scope; a null one changes nothing.
    explicit ActiveControllerGuard(QScsiController& controller);
    explicit ActiveControllerGuard(QScsiController* controller);
    // Makes the services' cache current for the scope (null services change
    // nothing); only the cache that was current comes back, as the active
    // controller is left as it is.
    explicit ActiveControllerGuard(const ControllerServices* services);
    ActiveControllerGuard(const ActiveControllerGuard&) = delete;
    ActiveControllerGuard& operator=(const ActiveControllerGuard&) = delete;
    ~ActiveControllerGuard();

private:
    friend class ActiveControllerState;  // forgets a destroyed node

    QScsiController* saved_;
    QCache* savedCache_ = nullptr;
    bool restoresCacheOnly_ = false;
};

// Calls fn on value and returns its result.
template <class T, class Fn>
decltype(auto) ApplyManipulator(T& value, Fn fn) {
    return fn(value);
}
