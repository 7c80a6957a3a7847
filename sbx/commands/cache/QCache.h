// The per-controller command cache: the latest result of every cached
// command, the executor that reads and sends them, the capability set, and
// the process-wide current cache the data atoms work through.
#pragma once

#include <cstdint>
#include <memory>

#include "commands/access/AccessCommands.h"
#include "commands/cache/CommandCapabilities.h"
#include "commands/cache/CommandExecutor.h"
#include "commands/cache/CommandTable.h"
#include "commands/controller/ControllerCommands.h"
#include "commands/drive/DriveCommands.h"
#include "commands/cache/HeldCommands.h"
#include "values/QSignature.h"
#include "values/QDriveBitmap.h"

class QBusInterface;

// Counts the controller model gives a controller's first cache.
inline constexpr uint16_t kDefaultCacheBuses = 4;
inline constexpr uint16_t kDefaultCacheTargets = 64;
inline constexpr uint16_t kDefaultCacheLogicalDrives = 32;
inline constexpr uint16_t kDefaultCacheBusEntries = 32;

class QCache : public QSignature {
public:
    QCache(QBusInterface& bus, unsigned short handle, uint16_t busCount, uint16_t targetCount,
           uint16_t logicalDriveCount, uint16_t busEntryCount, const ICommandCapabilitySet& capabilities);
    QCache(const QCache& other);
    QCache& operator=(const QCache&) = delete;
    ~QCache() override;
    bool IsValid() const override;

    bool HasFaults() const { return executor_.HasFaults(); }
    QErrorListIterator GetFaults() const { return executor_.GetFaults(); }
    void ClearFaults() { executor_.ClearFaults(); }
    // Clears the faults and marks every held command as needing a fresh read.
    void Invalidate();
    bool IsControllerUnavailable() const;

    void SetCapabilities(const ICommandCapabilitySet& capabilities);
    bool Supports(const QCommand& command) const { return capabilities_->Supports(command); }
    bool SupportsRange(unsigned short first, unsigned short count, const QCommand& command) const {
        return capabilities_->SupportsRange(first, count, command);
    }
    bool SupportsRange(unsigned short a, unsigned short b, unsigned short first, unsigned short count,
                       const QCommand& command) const {
        return capabilities_->SupportsRange(a, b, first, count, command);
    }

    // The edit cycle: fetch the held command into the caller's (reading it
    // when its data are not valid), store a changed copy back, refresh a range.
    // Only a class the cache holds compiles here.
    template <CachedCommand T>
    void Fetch(T& command);
    template <CachedCommand T>
    void Store(T& command);
    template <CachedCommand T>
    void FetchRange(T& command, unsigned short offset, unsigned short length);
    void Store(QCmdLockManagement& command);
    void Read(QCmdLogicalDriveSector& command) { executor_.Read(command); }
    void Store(QCmdLogicalDriveSector&) {}  // sectors are never cached

    // Sends of held commands: only a filled buffer goes to the controller.
    void SendCtlrParameters();
    void SendCacheConfig();
    void SendConnectionNameWWNMapping();
    void SendSsp2ACL();
    void SendReorderLogicalDrives();
    void SendSetSurfaceDelay();
    void SendHostAttributes();
    void SendLogDrvMBR(uint8_t drive);
    void SendChangeLogDrvConfig(uint8_t drive);
    void SendSetLogDrvConfig(uint8_t drive);
    void SendACL(uint8_t drive);
    void SendMnPParameters(uint8_t bus, uint8_t target, uint8_t index);
    void SendPhysDrvMBR(uint8_t bus, uint8_t target);
    int SendLockManagement(QCmdLockManagement& command);
    void StoreAndWrite(QCmdBlinkDriveTrayLEDs& command);
    void Write(QCmdSetBackgroundTaskMode& command) { executor_.Write(command); }

    // Commands that are built, written at once and thrown away.
    void WriteSsp2Disable();
    void WritePhysDrvFactoryInit(uint8_t bus, uint8_t target, uint8_t index);
    void WritePhysDrvBR(uint8_t bus, uint8_t target, unsigned short block);
    // The executor's fault code of the answer; 0 when it succeeded.
    int FlashFirmware(const void* image, int length);
    void ManageOSRegistration(uint8_t drive, int operation);

    // Probes: run the held command when needed; true when it succeeded.
    bool TryReadController(int code, bool& ok);
    bool TryReadLogicalDrive(int code, uint8_t drive, bool& ok);
    bool TryReadPhysicalDrive(int code, uint8_t bus, uint8_t target, bool& ok);
    bool TryReadNonDiskDevice(int code, uint8_t bus, uint8_t target, bool& ok);
    bool TryReadBus(int code, uint8_t bus, uint8_t entry, bool& ok);

    // Direct questions to the command library.
    unsigned short GetHandle() const { return handle_; }
    uint16_t GetBusCount() const { return busCount_; }
    uint32_t GetDeviceBus() const;
    uint32_t GetSubsystemID() const;
    // The library reaches the controller as a Fibre Channel array controller,
    // the only kind its host-mode commands serve.
    bool IsFibreArrayController() const;
    int GetWorldWideName(void* buffer, int length) const;
    void GetFailSafeSettings(int& first, int& second) const;
    // Has the host register the controller's new drives and look again;
    // false when the driver refused the registration.
    bool RescanBus() const;
    // A copy of the executor with an empty fault list.
    CommandExecutor GetExecutor() const;

    // How this controller numbers its drives (from its identify reply).
    DriveAddressing GetDriveAddressing();

private:
    template <class T>
    QCommand* Lookup(const T& command);
    QCommand* Held(QCommand* held);
    bool Probe(QCommand* held, bool& ok);
    void Send(QCommand* held);

    CommandExecutor executor_;
    unsigned short handle_;
    QBusInterface* bus_;
    uint16_t busCount_;
    uint16_t targetCount_;
    uint16_t logicalDriveCount_;
    uint16_t busEntryCount_;
    std::unique_ptr<CommandTable> table_;
    std::unique_ptr<ICommandCapabilitySet> capabilities_;
};

// The drive index of (bus, target) on the cache's controller.
unsigned char MakeDriveIndex(unsigned bus, unsigned target, QCache& cache);

// The current cache through which every data atom works: one pointer for the
// whole process, switched by the controller model's activation.
class QCurrentCache {
public:
    static QCache* Get() { return s_processCurrentCache; }
    static void Set(QCache* cache) { s_processCurrentCache = cache; }

private:
    static QCache* s_processCurrentCache;
};

// Base of the data atoms that go to the controller themselves.
class QCachedDirectDataAtom {
public:
    explicit QCachedDirectDataAtom(QCache* cache) {
        if (cache) QCurrentCache::Set(cache);
    }
    virtual ~QCachedDirectDataAtom() = default;
    virtual bool IsCacheValid() const;

    // No current cache, or it has faults, or its controller is unavailable.
    bool IsCacheUnusable() const;
    void SetValueRead(bool read) { valueRead_ = read ? 1 : 0; }
    bool TakeValueRead() {
        const bool read = valueRead_ != 0;
        valueRead_ = 0;
        return read;
    }

private:
    [[maybe_unused]] QCurrentCache current_;  // the atom's view of the current cache, kept for its layout
    unsigned char valueRead_ = 0;
};

template <class T>
QCommand* QCache::Lookup(const T& command) {
    constexpr int code = T::kCode;
    if constexpr (QCommand::IsControllerCode(code))
        return table_->Controller(code);
    else if constexpr (QCommand::IsLogicalDriveCode(code))
        return table_->LogicalDrive(code, command.GetLogicalDrive());
    else if constexpr (QCommand::IsPhysicalDriveCode(code))
        return table_->PhysicalDrive(code, command.GetBus(), command.GetTarget(), command.GetDriveIndex());
    else if constexpr (QCommand::IsNonDiskDeviceCode(code))
        return table_->NonDiskDevice(code, command.GetBus(), command.GetTarget(), command.GetDriveIndex());
    else
        return table_->Bus(code, command.GetBus(), command.GetTarget());
}

template <CachedCommand T>
void QCache::Fetch(T& command) {
    QCommand* held = Held(Lookup(command));
    if (held == nullptr) return;
    executor_.Read(*held);
    if (auto* typed = dynamic_cast<T*>(held)) command = *typed;
}

template <CachedCommand T>
void QCache::Store(T& command) {
    constexpr int code = T::kCode;
    QCommand* stored;
    if constexpr (QCommand::IsControllerCode(code))
        stored = table_->StoreController(command);
    else if constexpr (QCommand::IsLogicalDriveCode(code))
        stored = table_->StoreLogicalDrive(command);
    else if constexpr (QCommand::IsPhysicalDriveCode(code))
        stored = table_->StorePhysicalDrive(command);
    else if constexpr (QCommand::IsNonDiskDeviceCode(code))
        stored = table_->StoreNonDiskDevice(command);
    else
        stored = table_->StoreBus(command);
    Held(stored);
}

template <CachedCommand T>
void QCache::FetchRange(T& command, unsigned short offset, unsigned short length) {
    executor_.ReadRange(command, offset, length);
    Store(command);
}
