// The personalities of the controller families that sit in a slot of the
// host (or on its system board), and the default one the node uses until
// the family is known.
#pragma once

#include <cstdint>
#include <memory>

#include "model/node/families/QAbstractController.h"
#include "model/parts/QCacheRatio.h"
#include "model/keys/SlotNumber.h"

class QBusInterface;

// The cache-ratio choices of a family, one process-wide array each, with
// its default beside it.
struct CacheRatioPresetList {
    const QCacheRatio* begin;
    const QCacheRatio* end;
    const QCacheRatio* defaultRatio;
};

extern const CacheRatioPresetList DremontCacheRatioPresetList;
extern const CacheRatioPresetList OskrinCacheRatioPresetList;
extern const CacheRatioPresetList SulvaneCacheRatioPresetList;
extern const CacheRatioPresetList HalvynCacheRatioPresetList;
extern const CacheRatioPresetList GriselCacheRatioPresetList;
extern const CacheRatioPresetList YothCacheRatioPresetList;

// The write share of writeSize in totalSize snapped to a quarter: 0 below
// 12.5 %, 25 below 37.5 %, 50 below 62.5 %, 75 below 87.5 %, else 100; a
// share on a boundary goes up. An empty total reads all.
QCacheRatio QuarterSnappedCacheRatio(uint16_t writeSize, uint16_t totalSize);

// No family known: no presets, no slot, no location.
class QDefaultController : public QAbstractController {
public:
    QDefaultController() = default;
    QDefaultController(QBusInterface*, const uint16_t&) {}
    QDefaultController(const QDefaultController&) = default;
    QDefaultController& operator=(const QDefaultController&) = default;
    ~QDefaultController() override;

    int GetControllerType() const override { return 0; }
    bool IsExternal() const override { return false; }
    bool HasMinimumFirmware() const override { return false; }
    bool IsFibreAttached() const override { return false; }
    SlotNumber GetHostSlotNumber() const override { return SlotNumber(); }
    const QCacheRatio* GetCacheRatioPresetsBegin() const override { return nullptr; }
    const QCacheRatio* GetCacheRatioPresetsEnd() const override { return nullptr; }
    QCacheRatio GetDefaultCacheRatio() const override { return QCacheRatio(0, 0); }
    QCacheRatio GetFailSafeCacheRatio() const override { return QCacheRatio(0, 0); }
    bool IsSupportedHardware() const override { return true; }
    bool IsSameFamily(const QAbstractController* other) const override;
    std::unique_ptr<QAbstractController> Clone() const override;

    SlotNumber GetSlotNumber() const override { return SlotNumber(); }
    bool HasPciLocation() const override { return false; }
    uint32_t GetPciLocation() const override;
};

// A family in a slot of the host: the slot is asked once at construction
// (0 when the command library is not loaded); the lock state is 2 until
// Lock sets it to 0.
class QLocalController : public QAbstractController {
public:
    ~QLocalController() override;
    // The base test and a lock state of 0 or 2.
    bool IsValid() const override;
    bool IsExternal() const override { return false; }
    bool IsFibreAttached() const override { return false; }
    SlotNumber GetHostSlotNumber() const override { return SlotNumber(); }
    const QCacheRatio* GetCacheRatioPresetsBegin() const override;
    const QCacheRatio* GetCacheRatioPresetsEnd() const override;
    QCacheRatio GetDefaultCacheRatio() const override;
    bool IsSupportedHardware() const override { return true; }
    // The same class, slot and identity key.
    bool IsSameFamily(const QAbstractController* other) const override;

    int PollLockState() override { return lockState_; }
    int GetLockState() override { return lockState_; }
    void Lock() override { lockState_ = 0; }

    SlotNumber GetSlotNumber() const override { return slotNumber_; }
    bool HasPciLocation() const override { return false; }
    uint32_t GetPciLocation() const override;

protected:
    QLocalController(QBusInterface* bus, const uint16_t& device);
    QLocalController(const QLocalController&) = default;
    QLocalController& operator=(const QLocalController&) = default;

    virtual const CacheRatioPresetList& GetPresetList() const = 0;
    // The base test alone, for the families that do not check the lock state.
    bool IsValidIgnoringLockState() const { return QAbstractController::IsValid(); }

    SlotNumber slotNumber_;
    int32_t lockState_ = 2;
};

// The Brindel families differ only in their type code.
class QBrindelController : public QLocalController {
public:
    ~QBrindelController() override;
    bool IsValid() const override { return IsValidIgnoringLockState(); }
    QCacheRatio ComputeCacheRatio(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const override;
    // A cache of 16 MiB or more needs firmware 1.50.
    bool HasCacheFirmwareConflict() const override;
    bool HasUsableCache() const override { return true; }
    bool CanBlinkDriveTrays() const override;
    bool HasIdentifyByte40() const override;
    bool IsExpansionSupported() const override { return true; }
    bool IsExpansionAllowedNow() const override { return true; }

protected:
    using QLocalController::QLocalController;
    QBrindelController(const QBrindelController&) = default;
    QBrindelController& operator=(const QBrindelController&) = default;
    const CacheRatioPresetList& GetPresetList() const override;
};

class QPciBrindelController : public QBrindelController {
public:
    QPciBrindelController(QBusInterface* bus, const uint16_t& device) : QBrindelController(bus, device) {}
    QPciBrindelController(const QPciBrindelController&) = default;
    QPciBrindelController& operator=(const QPciBrindelController&) = default;
    int GetControllerType() const override { return 3; }
    std::unique_ptr<QAbstractController> Clone() const override;
};

class QEisaBrindelController : public QBrindelController {
public:
    QEisaBrindelController(QBusInterface* bus, const uint16_t& device) : QBrindelController(bus, device) {}
    QEisaBrindelController(const QEisaBrindelController&) = default;
    QEisaBrindelController& operator=(const QEisaBrindelController&) = default;
    int GetControllerType() const override { return 2; }
    std::unique_ptr<QAbstractController> Clone() const override;
};

// Every transformation; migration and extension from firmware 2.7 on.
class QPciBrindel3Controller : public QLocalController {
public:
    QPciBrindel3Controller(QBusInterface* bus, const uint16_t& device) : QLocalController(bus, device) {}
    QPciBrindel3Controller(const QPciBrindel3Controller&) = default;
    QPciBrindel3Controller& operator=(const QPciBrindel3Controller&) = default;
    int GetControllerType() const override { return 4; }
    QCacheRatio ComputeCacheRatio(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const override;
    bool HasUsableCache() const override { return true; }
    bool CanBlinkDriveTrays() const override { return true; }
    bool HasIdentifyByte40() const override { return true; }
    bool AllowsCreateOptionFlag() const override { return true; }
    bool HasParameterBit125() const override;
    bool SupportsRedundantControllers() const override;
    bool IsExpansionSupported() const override { return true; }
    bool IsExpansionAllowedNow() const override { return true; }
    bool IsRaidMigrationSupported() const override { return true; }
    bool IsRaidMigrationAllowedNow() const override;
    bool IsStripeSizeMigrationSupported() const override { return true; }
    bool IsStripeSizeMigrationAllowedNow() const override;
    bool IsExtensionSupported() const override { return true; }
    bool IsExtensionAllowedNow() const override;
    std::unique_ptr<QAbstractController> Clone() const override;

protected:
    const CacheRatioPresetList& GetPresetList() const override;
};

class QPciTazmelController : public QLocalController {
public:
    QPciTazmelController(QBusInterface* bus, const uint16_t& device) : QLocalController(bus, device) {}
    QPciTazmelController(const QPciTazmelController&) = default;
    QPciTazmelController& operator=(const QPciTazmelController&) = default;
    int GetControllerType() const override { return 10; }
    QCacheRatio ComputeCacheRatio(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const override;
    bool HasUsableCache() const override { return true; }
    bool CanBlinkDriveTrays() const override { return true; }
    bool HasIdentifyByte40() const override { return true; }
    bool AllowsCreateOptionFlag() const override { return true; }
    bool HasParameterBit125() const override { return true; }
    bool IsExpansionSupported() const override { return true; }
    bool IsExpansionAllowedNow() const override { return true; }
    bool IsRaidMigrationSupported() const override { return true; }
    bool IsRaidMigrationAllowedNow() const override { return true; }
    bool IsStripeSizeMigrationSupported() const override { return true; }
    bool IsStripeSizeMigrationAllowedNow() const override { return true; }
    bool IsExtensionSupported() const override { return true; }
    bool IsExtensionAllowedNow() const override { return true; }
    std::unique_ptr<QAbstractController> Clone() const override;

protected:
    const CacheRatioPresetList& GetPresetList() const override;
};

// Usable cache while not all of it is reserved; only all-read without.
class QPciTamskController : public QLocalController {
public:
    QPciTamskController(QBusInterface* bus, const uint16_t& device) : QLocalController(bus, device) {}
    QPciTamskController(const QPciTamskController&) = default;
    QPciTamskController& operator=(const QPciTamskController&) = default;
    int GetControllerType() const override { return 14; }
    QCacheRatio ComputeCacheRatio(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const override;
    bool HasUsableCache() const override;
    bool CanBlinkDriveTrays() const override { return true; }
    bool HasIdentifyByte40() const override { return true; }
    bool AllowsCreateOptionFlag() const override { return true; }
    std::unique_ptr<ControllerRaidTable> GetRaidTable() const override;
    bool ReadsControllerDriveBitmap() const override { return true; }
    bool UsesCacheForTransformations() const override { return true; }
    bool IsExpansionSupported() const override { return true; }
    bool IsExpansionAllowedNow() const override { return true; }
    bool IsRaidMigrationSupported() const override { return true; }
    bool IsRaidMigrationAllowedNow() const override { return true; }
    bool IsStripeSizeMigrationSupported() const override { return true; }
    bool IsStripeSizeMigrationAllowedNow() const override { return true; }
    bool IsExtensionSupported() const override { return true; }
    bool IsExtensionAllowedNow() const override { return true; }
    bool GetRequiredMigrationFirmware(float& version) const override;
    bool GetArrayFeatureFlag() const override { return true; }
    bool GetSpareFlag() const override { return true; }
    bool PassesFirmwareCheck() const override;
    std::unique_ptr<QAbstractController> Clone() const override;

protected:
    const CacheRatioPresetList& GetPresetList() const override;
};

// Usable cache when none is reserved; the ratio is the one the controller
// reports.
class QPciQuillmereController : public QLocalController {
public:
    QPciQuillmereController(QBusInterface* bus, const uint16_t& device) : QLocalController(bus, device) {}
    QPciQuillmereController(const QPciQuillmereController&) = default;
    QPciQuillmereController& operator=(const QPciQuillmereController&) = default;
    ~QPciQuillmereController() override;
    int GetControllerType() const override { return 19; }
    QCacheRatio ComputeCacheRatio(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const override;
    bool HasUsableCache() const override;
    bool HasIdentifyByte40() const override { return true; }
    bool AllowsCreateOptionFlag() const override { return true; }
    std::unique_ptr<ControllerRaidTable> CreateRaidTable() const override;
    std::unique_ptr<ControllerRaidTable> GetRaidTable() const override;
    bool ReadsControllerDriveBitmap() const override { return true; }
    bool UsesCacheForTransformations() const override { return true; }
    bool IsExpansionSupported() const override { return true; }
    bool IsExpansionAllowedNow() const override { return true; }
    bool IsRaidMigrationSupported() const override { return true; }
    bool IsRaidMigrationAllowedNow() const override { return true; }
    bool IsStripeSizeMigrationSupported() const override { return true; }
    bool IsStripeSizeMigrationAllowedNow() const override { return true; }
    bool IsExtensionSupported() const override { return true; }
    bool IsExtensionAllowedNow() const override { return true; }
    bool GetRequiredMigrationFirmware(float& version) const override;
    bool GetInformationFlag() const override { return false; }
    bool GetArrayFeatureFlag() const override { return true; }
    bool GetSpareFlag() const override { return true; }
    bool PassesFirmwareCheck() const override { return true; }
    std::unique_ptr<QAbstractController> Clone() const override;

protected:
    const CacheRatioPresetList& GetPresetList() const override;
};

class QPciVostrelController : public QPciQuillmereController {
public:
    QPciVostrelController(QBusInterface* bus, const uint16_t& device) : QPciQuillmereController(bus, device) {}
    QPciVostrelController(const QPciVostrelController&) = default;
    QPciVostrelController& operator=(const QPciVostrelController&) = default;
    int GetControllerType() const override { return 20; }
    std::unique_ptr<QAbstractController> Clone() const override;
};

// Only all-read caching and never enough firmware for the model.
class QPciPruveController : public QLocalController {
public:
    QPciPruveController(QBusInterface* bus, const uint16_t& device) : QLocalController(bus, device) {}
    QPciPruveController(const QPciPruveController&) = default;
    QPciPruveController& operator=(const QPciPruveController&) = default;
    int GetControllerType() const override { return 8; }
    bool HasMinimumFirmware() const override { return false; }
    std::unique_ptr<QAbstractController> Clone() const override;

protected:
    const CacheRatioPresetList& GetPresetList() const override;
};

// Redundant controllers when the redundancy parameters say so.
class QPciWelkantController : public QLocalController {
public:
    QPciWelkantController(QBusInterface* bus, const uint16_t& device) : QLocalController(bus, device) {}
    QPciWelkantController(const QPciWelkantController&) = default;
    QPciWelkantController& operator=(const QPciWelkantController&) = default;
    int GetControllerType() const override { return 11; }
    QCacheRatio ComputeCacheRatio(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const override;
    bool HasUsableCache() const override { return true; }
    bool CanBlinkDriveTrays() const override { return true; }
    bool HasIdentifyByte40() const override { return true; }
    bool AllowsCreateOptionFlag() const override { return true; }
    bool HasParameterBit125() const override { return true; }
    bool SupportsRedundantControllers() const override;
    bool IsExpansionSupported() const override { return true; }
    bool IsExpansionAllowedNow() const override { return true; }
    bool IsRaidMigrationSupported() const override { return true; }
    bool IsRaidMigrationAllowedNow() const override { return true; }
    bool IsStripeSizeMigrationSupported() const override { return true; }
    bool IsStripeSizeMigrationAllowedNow() const override { return true; }
    bool IsExtensionSupported() const override { return true; }
    bool IsExtensionAllowedNow() const override { return true; }
    std::unique_ptr<QAbstractController> Clone() const override;

protected:
    const CacheRatioPresetList& GetPresetList() const override;
};

class QPciPelgranController : public QLocalController {
public:
    QPciPelgranController(QBusInterface* bus, const uint16_t& device) : QLocalController(bus, device) {}
    QPciPelgranController(const QPciPelgranController&) = default;
    QPciPelgranController& operator=(const QPciPelgranController&) = default;
    int GetControllerType() const override { return 15; }
    bool HasIdentifyByte40() const override { return true; }
    bool AllowsCreateOptionFlag() const override { return true; }
    std::unique_ptr<ControllerRaidTable> GetRaidTable() const override;
    bool ReadsControllerDriveBitmap() const override { return true; }
    bool UsesCacheForTransformations() const override { return true; }
    bool IsExpansionSupported() const override { return true; }
    bool IsExpansionAllowedNow() const override { return true; }
    bool IsRaidMigrationSupported() const override { return true; }
    bool IsRaidMigrationAllowedNow() const override { return true; }
    bool IsStripeSizeMigrationSupported() const override { return true; }
    bool IsStripeSizeMigrationAllowedNow() const override { return true; }
    bool IsExtensionSupported() const override { return true; }
    bool IsExtensionAllowedNow() const override { return true; }
    bool GetRequiredMigrationFirmware(float& version) const override;
    bool GetArrayFeatureFlag() const override { return true; }
    bool GetSpareFlag() const override { return true; }
    bool PassesFirmwareCheck() const override;
    std::unique_ptr<QAbstractController> Clone() const override;

protected:
    const CacheRatioPresetList& GetPresetList() const override;
};

// RAID and stripe-size migration from firmware 1.19 on.
class QPciDremontController : public QLocalController {
public:
    QPciDremontController(QBusInterface* bus, const uint16_t& device) : QLocalController(bus, device) {}
    QPciDremontController(const QPciDremontController&) = default;
    QPciDremontController& operator=(const QPciDremontController&) = default;
    int GetControllerType() const override { return 12; }
    bool HasIdentifyByte40() const override { return true; }
    bool AllowsCreateOptionFlag() const override { return true; }
    std::unique_ptr<ControllerRaidTable> GetRaidTable() const override;
    bool UsesCacheForTransformations() const override { return true; }
    bool IsExpansionSupported() const override { return true; }
    bool IsExpansionAllowedNow() const override { return true; }
    bool IsRaidMigrationSupported() const override { return true; }
    bool IsRaidMigrationAllowedNow() const override;
    bool IsStripeSizeMigrationSupported() const override { return true; }
    bool IsStripeSizeMigrationAllowedNow() const override;
    bool IsExtensionSupported() const override { return true; }
    bool IsExtensionAllowedNow() const override { return true; }
    std::unique_ptr<QAbstractController> Clone() const override;

protected:
    const CacheRatioPresetList& GetPresetList() const override { return DremontCacheRatioPresetList; }
};

class QPciOskrinController : public QLocalController {
public:
    QPciOskrinController(QBusInterface* bus, const uint16_t& device) : QLocalController(bus, device) {}
    QPciOskrinController(const QPciOskrinController&) = default;
    QPciOskrinController& operator=(const QPciOskrinController&) = default;
    int GetControllerType() const override { return 13; }
    QCacheRatio ComputeCacheRatio(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const override;
    bool HasUsableCache() const override { return true; }
    bool CanBlinkDriveTrays() const override { return true; }
    bool HasIdentifyByte40() const override { return true; }
    bool AllowsCreateOptionFlag() const override { return true; }
    std::unique_ptr<ControllerRaidTable> CreateRaidTable() const override;
    std::unique_ptr<ControllerRaidTable> GetRaidTable() const override;
    bool HasParameterBit125() const override { return true; }
    bool ReadsControllerDriveBitmap() const override;
    bool IsExpansionSupported() const override { return true; }
    bool IsExpansionAllowedNow() const override { return true; }
    bool IsRaidMigrationSupported() const override { return true; }
    bool IsRaidMigrationAllowedNow() const override { return true; }
    bool IsStripeSizeMigrationSupported() const override { return true; }
    bool IsStripeSizeMigrationAllowedNow() const override { return true; }
    bool IsExtensionSupported() const override { return true; }
    bool IsExtensionAllowedNow() const override { return true; }
    bool GetRequiredMigrationFirmware(float& version) const override;
    bool GetArrayFeatureFlag() const override { return true; }
    bool GetSpareFlag() const override { return true; }
    bool SupportsLogicalDriveReorder() const override { return true; }
    bool SupportsFeatureReport() const override;
    std::unique_ptr<QAbstractController> Clone() const override;

protected:
    const CacheRatioPresetList& GetPresetList() const override { return OskrinCacheRatioPresetList; }
};

// Never enough firmware for the model; every capability at the base.
class QSulvaneController : public QLocalController {
public:
    QSulvaneController(QBusInterface* bus, const uint16_t& device) : QLocalController(bus, device) {}
    QSulvaneController(const QSulvaneController&) = default;
    QSulvaneController& operator=(const QSulvaneController&) = default;
    int GetControllerType() const override { return 6; }
    bool HasMinimumFirmware() const override { return false; }
    std::unique_ptr<QAbstractController> Clone() const override;

protected:
    const CacheRatioPresetList& GetPresetList() const override { return SulvaneCacheRatioPresetList; }
};

class QPciHalvynController : public QLocalController {
public:
    QPciHalvynController(QBusInterface* bus, const uint16_t& device) : QLocalController(bus, device) {}
    QPciHalvynController(const QPciHalvynController&) = default;
    QPciHalvynController& operator=(const QPciHalvynController&) = default;
    int GetControllerType() const override { return 17; }
    QCacheRatio ComputeCacheRatio(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const override;
    bool HasUsableCache() const override { return true; }
    bool HasIdentifyByte40() const override { return true; }
    bool AllowsCreateOptionFlag() const override { return true; }
    std::unique_ptr<ControllerRaidTable> GetRaidTable() const override;
    bool ReadsControllerDriveBitmap() const override { return true; }
    bool IsExpansionSupported() const override { return true; }
    bool IsExpansionAllowedNow() const override { return true; }
    bool IsRaidMigrationSupported() const override { return true; }
    bool IsRaidMigrationAllowedNow() const override { return true; }
    bool IsStripeSizeMigrationSupported() const override { return true; }
    bool IsStripeSizeMigrationAllowedNow() const override { return true; }
    bool IsExtensionSupported() const override { return true; }
    bool IsExtensionAllowedNow() const override { return true; }
    bool GetRequiredMigrationFirmware(float& version) const override;
    bool GetArrayFeatureFlag() const override { return true; }
    bool GetSpareFlag() const override { return true; }
    bool PassesFirmwareCheck() const override;
    std::unique_ptr<QAbstractController> Clone() const override;

protected:
    const CacheRatioPresetList& GetPresetList() const override { return HalvynCacheRatioPresetList; }
};

// Migration and extension from firmware 2.7 on.
class QPciGriselController : public QLocalController {
public:
    QPciGriselController(QBusInterface* bus, const uint16_t& device) : QLocalController(bus, device) {}
    QPciGriselController(const QPciGriselController&) = default;
    QPciGriselController& operator=(const QPciGriselController&) = default;
    int GetControllerType() const override { return 7; }
    QCacheRatio ComputeCacheRatio(uint16_t readSize, uint16_t writeSize, uint16_t totalSize) const override;
    bool HasUsableCache() const override { return true; }
    bool CanBlinkDriveTrays() const override { return true; }
    bool HasIdentifyByte40() const override { return true; }
    bool AllowsCreateOptionFlag() const override { return true; }
    bool HasParameterBit125() const override { return true; }
    bool IsExpansionSupported() const override { return true; }
    bool IsExpansionAllowedNow() const override { return true; }
    bool IsRaidMigrationSupported() const override { return true; }
    bool IsRaidMigrationAllowedNow() const override;
    bool IsStripeSizeMigrationSupported() const override { return true; }
    bool IsStripeSizeMigrationAllowedNow() const override;
    bool IsExtensionSupported() const override { return true; }
    bool IsExtensionAllowedNow() const override;
    std::unique_ptr<QAbstractController> Clone() const override;

protected:
    const CacheRatioPresetList& GetPresetList() const override { return GriselCacheRatioPresetList; }
};

class QPciYothController : public QLocalController {
public:
    QPciYothController(QBusInterface* bus, const uint16_t& device) : QLocalController(bus, device) {}
    QPciYothController(const QPciYothController&) = default;
    QPciYothController& operator=(const QPciYothController&) = default;
    int GetControllerType() const override { return 9; }
    bool HasUsableCache() const override { return false; }
    bool CanBlinkDriveTrays() const override { return true; }
    bool HasIdentifyByte40() const override { return true; }
    bool AllowsCreateOptionFlag() const override { return true; }
    bool ReadsControllerDriveBitmap() const override { return true; }
    bool UsesCacheForTransformations() const override { return true; }
    bool IsExpansionSupported() const override { return true; }
    bool IsExpansionAllowedNow() const override { return true; }
    bool IsRaidMigrationSupported() const override { return true; }
    bool IsRaidMigrationAllowedNow() const override { return true; }
    bool IsStripeSizeMigrationSupported() const override { return true; }
    bool IsStripeSizeMigrationAllowedNow() const override { return true; }
    bool IsExtensionSupported() const override { return true; }
    bool IsExtensionAllowedNow() const override { return true; }
    std::unique_ptr<QAbstractController> Clone() const override;

protected:
    const CacheRatioPresetList& GetPresetList() const override { return YothCacheRatioPresetList; }
};
