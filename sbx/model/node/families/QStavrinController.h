// The personalities of the array controllers in external enclosures, which
// the host reaches behind one of its host adapters: their cache-ratio
// presets come from the cache status, their location is the loop address
// and their lock is shared with other hosts.
#pragma once

#include <cstdint>
#include <memory>

#include "model/node/families/QAbstractController.h"
#include "model/parts/QCacheRatio.h"
#include "model/devices/QHostController.h"
#include "model/keys/SlotNumber.h"

class QBusInterface;
class QStavrinLockFsm;

inline constexpr int kStavrinPresetCount = 12;

// Entry 0 is a spare for a computed preset; entries 1 to 11 run from
// (0, 100) to (100, 0) in steps of 10.
extern const QCacheRatio StavrinCacheRatioPresets[kStavrinPresetCount];
extern const QCacheRatio StavrinDefaultCacheRatio;

class QStavrinController : public QAbstractController {
public:
    QStavrinController(QBusInterface* bus, const uint16_t& device, const QHostControllerPtr& host);
    QStavrinController(const QStavrinController& other);
    QStavrinController& operator=(const QStavrinController& other);
    ~QStavrinController() override;

    bool IsValid() const override;
    int GetControllerType() const override { return 5; }
    bool IsExternal() const override { return true; }
    STRING GetModelName() const override;
    bool IsFibreAttached() const override { return true; }
    bool HasHostSlotNumber() const override;
    SlotNumber GetHostSlotNumber() const override;
    const QCacheRatio* GetCacheRatioPresetsBegin() const override;
    const QCacheRatio* GetCacheRatioPresetsEnd() const override;
    QCacheRatio GetDefaultCacheRatio() const override;
    bool IsCacheAllocationValid(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const override;
    QCacheRatio ComputeCacheRatio(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const override;
    void OnCacheInvalidated() override;
    bool HasUsableCache() const override;
    QHostControllerPtr GetHostController() const override;
    bool IsSupportedHardware() const override;
    bool AllowsCreateOptionFlag() const override { return true; }
    bool SupportsRedundantControllers() const override;
    bool IsExpansionSupported() const override { return true; }
    bool IsExpansionAllowedNow() const override { return true; }
    bool IsRaidMigrationSupported() const override { return true; }
    bool IsRaidMigrationAllowedNow() const override;
    bool IsStripeSizeMigrationSupported() const override { return true; }
    bool IsStripeSizeMigrationAllowedNow() const override;
    bool IsExtensionSupported() const override { return true; }
    bool IsExtensionAllowedNow() const override;
    bool SupportsSsp1() const override { return true; }
    bool IsSspFirmwareTooOld() const override;
    bool IsSspFirmwareTooNew() const override;
    bool GetSpareFlag() const override { return true; }
    // A controller of this class or a derived one, behind the same host
    // adapter slot, with the same handle and identity key.
    bool IsSameFamily(const QAbstractController* other) const override;
    std::unique_ptr<QAbstractController> Clone() const override;
    // The firmware allows RAID and stripe-size migration and extension.
    virtual bool HasMigrationFirmware() const;

    // QLockable: the shared lock's state machine.
    int PollLockState() override;
    int GetLockState() override;
    void Lock() override;
    void Reclaim() override;
    void Unlock() override;
    void Renew() override;

    // IIdentity: no slot; the location is the device's loop address.
    SlotNumber GetSlotNumber() const override { return SlotNumber(); }
    bool HasPciLocation() const override { return true; }
    uint32_t GetPciLocation() const override;

    // The cache status is not 4.
    bool IsCacheStatusUsable() const;
    // The share of the cache that may hold write data, 0 to 100.
    uint16_t GetMaxWritePercent() const;
    // Fills the presets from the cache status.
    void BuildCacheRatioPresets() const;

protected:
    QBusInterface* GetBusInterface() const { return busInterface_; }
    const QHostControllerPtr& GetHostAdapter() const { return hostController_; }

private:
    void BuildPresetsIfNeeded() const;

    // The list is computed on first use, so the const queries build it.
    mutable QCacheRatio presets_[kStavrinPresetCount];
    mutable int32_t firstPreset_ = kStavrinPresetCount;
    mutable bool presetsBuilt_ = false;
    std::unique_ptr<QStavrinLockFsm> lockFsm_;
    QBusInterface* busInterface_;  // not owned
    uint16_t deviceHandle_;
    QHostControllerPtr hostController_;
};

class QKetterelELController : public QStavrinController {
public:
    QKetterelELController(QBusInterface* bus, const uint16_t& device, const QHostControllerPtr& host)
        : QStavrinController(bus, device, host) {}
    QKetterelELController(const QKetterelELController&) = default;
    QKetterelELController& operator=(const QKetterelELController&) = default;

    int GetControllerType() const override { return 16; }
    uint16_t GetMaxHostConnections() const override;
    std::unique_ptr<ControllerRaidTable> CreateRaidTable() const override;
    std::unique_ptr<ControllerRaidTable> GetRaidTable() const override;
    bool SupportsRedundantControllers() const override { return true; }
    bool GetRequiredMigrationFirmware(float& version) const override;
    bool SupportsSsp1() const override { return false; }
    bool SupportsSsp2() const override { return true; }
    bool IsSspFirmwareTooOld() const override { return false; }
    bool IsSspFirmwareTooNew() const override { return false; }
    bool GetArrayFeatureFlag() const override { return true; }
    bool MapsDrivesAtRebuild() const override { return true; }
    bool SupportsHostModes() const override;
    bool IsSameFamily(const QAbstractController* other) const override;
    std::unique_ptr<QAbstractController> Clone() const override;
    bool HasMigrationFirmware() const override { return true; }
};

// Not Fibre attached; asks its host adapter to identify itself once.
class QKetterelCLController : public QStavrinController {
public:
    QKetterelCLController(QBusInterface* bus, const uint16_t& device, const QHostControllerPtr& host);
    QKetterelCLController(const QKetterelCLController&) = default;
    QKetterelCLController& operator=(const QKetterelCLController&) = default;

    int GetControllerType() const override { return 18; }
    uint16_t GetMaxHostConnections() const override;
    bool IsFibreAttached() const override { return false; }
    std::unique_ptr<ControllerRaidTable> CreateRaidTable() const override;
    std::unique_ptr<ControllerRaidTable> GetRaidTable() const override;
    bool SupportsRedundantControllers() const override { return true; }
    bool ReadsControllerDriveBitmap() const override;
    bool GetRequiredMigrationFirmware(float& version) const override;
    bool SupportsSsp1() const override { return false; }
    // The host adapter has a world-wide name.
    bool SupportsSsp2() const override;
    bool IsSspFirmwareTooOld() const override;
    bool IsSspFirmwareTooNew() const override { return false; }
    bool GetArrayFeatureFlag() const override { return true; }
    bool MapsDrivesAtRebuild() const override { return true; }
    bool IsConfigurationSupported() const override;
    bool IsSameFamily(const QAbstractController* other) const override;
    std::unique_ptr<QAbstractController> Clone() const override;
    bool HasMigrationFirmware() const override { return true; }
};
