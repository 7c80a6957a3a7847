// The family personality of a controller: what one controller family and its
// firmware can do, asked by the controller node through virtual operations.
#pragma once

#include <cstdint>
#include <memory>

#include "values/QSignature.h"
#include "model/keys/IdentityInterfaces.h"
#include "model/keys/ReferenceCount.h"

class ControllerRaidTable;
class DKey;
class QCacheRatio;
class QHostControllerPtr;
class SlotNumber;
class STRING;

// Lock operations of controllers that several hosts share. The state
// queries answer 0 for no lock condition, else the condition's number.
class QLockable {
public:
    virtual int PollLockState() = 0;  // re-evaluates the state first
    virtual int GetLockState() = 0;
    virtual void Lock() = 0;
    virtual void Reclaim() = 0;
    virtual void Unlock() = 0;
    virtual void Renew() = 0;
    virtual ~QLockable() = default;
    virtual bool IsValid() const = 0;

protected:
    QLockable() = default;
    QLockable(const QLockable&) = default;
    QLockable& operator=(const QLockable&) = default;
};

class QAbstractController : public QSignature, public QLockable, public IIdentity, public IKeyReceiver {
public:
    ~QAbstractController() override;
    bool IsValid() const override;
    virtual int GetControllerType() const = 0;
    virtual bool IsExternal() const = 0;
    virtual bool HasMinimumFirmware() const;
    virtual STRING GetModelName() const;
    virtual uint16_t GetMaxHostConnections() const;
    virtual bool IsFibreAttached() const = 0;
    virtual bool HasHostSlotNumber() const;
    virtual SlotNumber GetHostSlotNumber() const = 0;
    // The cache-ratio choices run from Begin up to End; equal when none.
    virtual const QCacheRatio* GetCacheRatioPresetsBegin() const = 0;
    virtual const QCacheRatio* GetCacheRatioPresetsEnd() const = 0;
    virtual QCacheRatio GetDefaultCacheRatio() const = 0;
    virtual QCacheRatio GetFailSafeCacheRatio() const;
    virtual bool IsCacheAllocationValid(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const;
    virtual QCacheRatio ComputeCacheRatio(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const;
    virtual void OnCacheInvalidated();
    virtual bool HasCacheFirmwareConflict() const;
    virtual bool HasUsableCache() const;
    virtual bool CanBlinkDriveTrays() const;
    virtual bool HasIdentifyByte40() const;
    virtual QHostControllerPtr GetHostController() const;
    virtual bool IsSupportedHardware() const = 0;
    virtual bool IsEmbedded() const;
    virtual bool IsLocationUnknown() const;
    virtual bool AllowsCreateOptionFlag() const;
    virtual std::unique_ptr<ControllerRaidTable> CreateRaidTable() const;
    // The table offered to the user.
    virtual std::unique_ptr<ControllerRaidTable> GetRaidTable() const;
    virtual bool HasParameterBit125() const;
    virtual bool SupportsRedundantControllers() const;
    virtual bool ReadsControllerDriveBitmap() const;
    virtual bool UsesCacheForTransformations() const;
    virtual bool IsExpansionSupported() const;
    virtual bool IsExpansionAllowedNow() const;
    virtual bool IsRaidMigrationSupported() const;
    virtual bool IsRaidMigrationAllowedNow() const;
    virtual bool IsStripeSizeMigrationSupported() const;
    virtual bool IsStripeSizeMigrationAllowedNow() const;
    virtual bool IsExtensionSupported() const;
    virtual bool IsExtensionAllowedNow() const;
    // False, or true with the revision needed (0 when none is known).
    virtual bool GetRequiredMigrationFirmware(float& version) const;
    virtual bool GetInformationFlag() const;
    virtual bool SupportsSsp() const;
    virtual bool SupportsSsp1() const;
    virtual bool SupportsSsp2() const;
    virtual bool IsSspFirmwareTooOld() const;
    virtual bool IsSspFirmwareTooNew() const;
    virtual bool GetArrayFeatureFlag() const;
    virtual bool MapsDrivesAtRebuild() const;
    virtual bool GetSpareFlag() const;
    virtual bool SupportsSpareManagement() const;
    virtual bool SupportsLogicalDriveReorder() const;
    virtual bool SupportsFeatureReport() const;
    virtual bool PassesFirmwareCheck() const;
    virtual bool SupportsHostModes() const;
    virtual bool IsConfigurationSupported() const;
    // Same class and the same controller.
    virtual bool IsSameFamily(const QAbstractController* other) const = 0;
    virtual std::unique_ptr<QAbstractController> Clone() const = 0;

    // QLockable: local families have no lock.
    int PollLockState() override;
    int GetLockState() override;
    void Lock() override;
    void Reclaim() override;
    void Unlock() override;
    void Renew() override;

    // IIdentity: the base rules; slot and PCI location are the family's.
    bool HasSlotNumber() const override;
    bool HasKey() const override;
    DKey GetKey() const override;

    // IKeyReceiver.
    void SetKey(ReferenceHolder key) override;

    bool IsCacheRatioPreset(const QCacheRatio& ratio) const;
    // The identify-controller reply reports dual parity as switched on.
    bool IsDoubleParityShieldEnabled() const;

protected:
    QAbstractController();
    // Copies share the source's identity key.
    QAbstractController(const QAbstractController& other);
    QAbstractController& operator=(const QAbstractController& other);

private:
    ReferenceHolder key_;
};
