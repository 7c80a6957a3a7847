// Typed wrappers over the command library's call table, one per slot the
// controller commands use; each answers a fixed value when not loaded.
#pragma once

#include <cstdint>

#include "commands/binding/QSysInterface.h"

// What the wrappers answer when the library or its table is missing.
inline constexpr IFACERESULT kNotLoadedResult = kNexaResultFailed;
// DeviceSlot, DeviceALPA, DeviceBus and SubsystemID answer 0 without a library. A slot that
// returns 0 looks the same, so a caller that must tell the two apart has to ask IsLoaded() first.
inline constexpr uint32_t kNotLoadedDeviceValue = 0;
// isActive() and RescanSystem() answer false without a library, which a caller cannot tell from a
// false that came out of the slot.
inline constexpr bool kNotLoadedFlag = false;

// Gives callers typed methods in place of raw table slots. The base class finds the library, fills
// the table and registers the host; a wrapper then hands its slot number, its fallback and its
// arguments on, and the slot's result comes back as the wrapper's own. The object holds no state
// beyond the base, so copies share one library and one registration. Buffers stay the caller's,
// and most come as void* without a size, so the caller must know how much room the command needs.
class QBusInterface : public QSysInterface {
public:
    // The base keeps a pointer to host, so the host context must outlive this object and its
    // copies. Loading does not throw on a missing library; IsLoaded() tells whether it worked.
    explicit QBusInterface(QHostContext& host) : QSysInterface(host) {}
    // A copy shares the library, table and host handle of the source and registers nothing anew.
    QBusInterface(const QBusInterface&) = default;
    // Assignment goes through the base, which also copies the right side's host context into the
    // left side's when the two are different objects.
    QBusInterface& operator=(const QBusInterface&) = default;
    ~QBusInterface() override = default;

    IFACERESULT IdentifyController(NEXA_HANDLE handle, void* buffer);
    IFACERESULT IdentifyLogicalDrive(NEXA_HANDLE handle, uint8_t drive, void* buffer);
    IFACERESULT SenseLogDrvStatus(NEXA_HANDLE handle, uint8_t drive, void* buffer);
    IFACERESULT IdentifyPhysicalDrive2(NEXA_HANDLE handle, uint8_t drive, void* buffer);
    // The narrow parameter types convert before the wrapper runs: a size of 65536 arrives as 0 and
    // drive 256 as drive 0, so callers must check ranges themselves. The block number keeps 32
    // bits, so 70000 passes whole.
    IFACERESULT ReadLogDrv(NEXA_HANDLE handle, uint8_t drive, uint32_t block, void* buffer, uint16_t size);
    IFACERESULT WriteLogDrv(NEXA_HANDLE handle, uint8_t drive, uint32_t block, void* buffer, uint16_t size);
    IFACERESULT ReadLogDrvInfo(NEXA_HANDLE handle, uint8_t drive, void* answer);
    IFACERESULT SenseConfiguration(NEXA_HANDLE handle, uint8_t drive, void* buffer);
    IFACERESULT SetConfiguration(NEXA_HANDLE handle, uint8_t drive, void* buffer);
    IFACERESULT ChangeConfiguration(NEXA_HANDLE handle, uint8_t drive, void* buffer);
    IFACERESULT SetControllerParams(NEXA_HANDLE handle, void* buffer);
    IFACERESULT SenseControllerParams(NEXA_HANDLE handle, void* buffer);
    IFACERESULT PassThroughOperation(NEXA_HANDLE handle, uint8_t bus, uint8_t target, uint8_t lun, void* cdb,
                                     uint8_t cdbLength, void* buffer, uint32_t size, uint32_t direction, void* result);
    IFACERESULT SetCacheConfiguration(NEXA_HANDLE handle, void* buffer);
    IFACERESULT SenseCacheStatus(NEXA_HANDLE handle, void* buffer);
    IFACERESULT FlushCache(NEXA_HANDLE handle, uint16_t value);
    IFACERESULT NotifyOnEvent(NEXA_HANDLE handle, void* buffer);
    IFACERESULT CancelEventNotify(NEXA_HANDLE handle);
    IFACERESULT SenseMnPAttributes(NEXA_HANDLE handle, uint8_t a, uint8_t b, uint8_t c, void* buffer);
    IFACERESULT SetMnPThresholds(NEXA_HANDLE handle, uint8_t byte, uint32_t value);
    IFACERESULT SenseMnPThresholds(NEXA_HANDLE handle, uint8_t byte, uint32_t value);
    IFACERESULT SenseMnPViolations(NEXA_HANDLE handle, uint32_t value);
    // Shares slot 28 with WriteMnPParameters. An extra argument between parameter and buffer picks
    // the direction, 0 here and 1 for the write, so mixing them up would turn a read into a write.
    IFACERESULT ReadMnPParameters(NEXA_HANDLE handle, uint8_t parameter, void* buffer);
    IFACERESULT WriteMnPParameters(NEXA_HANDLE handle, uint8_t parameter, void* buffer);
    IFACERESULT ReadPhysicalBlock(NEXA_HANDLE handle, uint8_t bus, uint8_t target, uint32_t block, void* buffer,
                                  uint16_t size);
    IFACERESULT WritePhysicalBlock(NEXA_HANDLE handle, uint8_t bus, uint8_t target, uint32_t block, void* buffer,
                                   uint16_t size);
    IFACERESULT SetDriveTrayLEDs(NEXA_HANDLE handle, void* buffer);
    IFACERESULT SenseDriveTrayLEDs(NEXA_HANDLE handle, void* buffer);
    uint16_t DeviceSlot(NEXA_HANDLE handle);
    int32_t DeviceALPA(NEXA_HANDLE handle);
    uint32_t DeviceBus(NEXA_HANDLE handle);
    uint32_t SubsystemID(NEXA_HANDLE handle);
    // The interface type the library registered the controller with; 0 when unknown.
    uint32_t DeviceInterface(NEXA_HANDLE handle);
    // True when the library reports the controller NOT active.
    bool isActive(NEXA_HANDLE handle);
    IFACERESULT LockManagement(NEXA_HANDLE handle, int32_t seconds, uint8_t flag, void* buffer);
    IFACERESULT SenseSubsystemInfo(NEXA_HANDLE handle, void* buffer);
    IFACERESULT SenseRedControllerParams(NEXA_HANDLE handle, void* buffer);
    IFACERESULT SetRedControllerParams(NEXA_HANDLE handle, void* buffer);
    IFACERESULT PassThroughSpecialInquiry(NEXA_HANDLE handle, uint8_t drive, void* answer, ESCSIDEVICESTATUS* status);
    IFACERESULT SenseExpansionConfiguration(NEXA_HANDLE handle, void* buffer);
    IFACERESULT SenseSurfaceStatus(NEXA_HANDLE handle, void* buffer);
    IFACERESULT BackgroundActivityControl(NEXA_HANDLE handle, uint8_t mode);
    IFACERESULT ReportACL(NEXA_HANDLE handle, uint8_t drive, const uint8_t* key, uint8_t* count, ACL_ENTRY* entries,
                          uint8_t* enabled);
    // The count is 8 bits wide, so one call can describe at most 255 entries; 256 would arrive as
    // 0. The current key comes before the new one, and as both have the same type the compiler
    // will not notice a swap.
    IFACERESULT ManageACL(NEXA_HANDLE handle, uint8_t drive, const uint8_t* currentKey, const uint8_t* newKey,
                          uint8_t count, const ACL_ENTRY* entries, uint8_t enable);
    IFACERESULT SSP2ReportACL(NEXA_HANDLE handle, const uint8_t* key, uint8_t* count, SSP2_ACLENTRY* entries,
                              uint32_t* generation);
    // Takes the generation by value, where SSP2ReportACL takes a pointer to it.
    IFACERESULT SSP2ManageACL(NEXA_HANDLE handle, const uint8_t* currentKey, const uint8_t* newKey, uint8_t count,
                              const SSP2_ACLENTRY* entries, uint32_t generation);
    IFACERESULT SSP2Disable(NEXA_HANDLE handle, const uint8_t* key);
    IFACERESULT ReadServerNameMapping(NEXA_HANDLE handle, void* buffer, uint32_t size);
    IFACERESULT WriteServerNameMapping(NEXA_HANDLE handle, void* buffer, uint32_t size);
    IFACERESULT GetWorldWideNameList(NEXA_HANDLE handle, void* buffer);
    IFACERESULT BMICReadLogDrv(NEXA_HANDLE handle, uint8_t drive, uint32_t block, void* buffer, uint16_t size);
    IFACERESULT BMICWriteLogDrv(NEXA_HANDLE handle, uint8_t drive, uint32_t block, void* buffer, uint16_t size);
    IFACERESULT RescanSCSIBus(NEXA_HANDLE handle);
    IFACERESULT SenseBusParameters(NEXA_HANDLE handle, uint8_t a, uint8_t b, void* buffer);
    IFACERESULT FlashFirmware(NEXA_HANDLE handle, const void* buffer, uint32_t size);
    IFACERESULT ReadSwitchConfiguration(NEXA_HANDLE handle, void* buffer);
    IFACERESULT WriteSwitchConfiguration(NEXA_HANDLE handle, void* buffer);
    // Takes no controller handle. A slot result of 0 gives false and 1 gives true.
    bool RescanSystem();
    IFACERESULT ReorderLogicalDrives(NEXA_HANDLE handle, void* buffer);
    IFACERESULT VendorId(NEXA_HANDLE handle, void* answer);
    IFACERESULT ProductId(NEXA_HANDLE handle, void* answer);
    IFACERESULT ReportFeatures(NEXA_HANDLE handle, uint32_t* rowCount, void* rows);
    IFACERESULT SCSIInquiry(NEXA_HANDLE handle, void* answer);
    IFACERESULT SetSurfaceDelay(NEXA_HANDLE handle, void* buffer);
    IFACERESULT ReportHostModes(NEXA_HANDLE handle, const uint8_t* key, uint32_t* count, HOST_MODE_ENTRY* entries,
                                uint32_t* generation);
    IFACERESULT ReportHostAttributes(NEXA_HANDLE handle, const uint8_t* key, uint32_t* count,
                                     HOST_MODE_ATTRIBUTE* entries, uint32_t* generation);
    // Unlike the ACL calls this takes a 32-bit count, so 300 entries pass as 300.
    IFACERESULT MaintainHostAttributes(NEXA_HANDLE handle, const uint8_t* currentKey, const uint8_t* newKey,
                                       uint32_t count, const HOST_MODE_ATTRIBUTE* entries, uint32_t generation);
    IFACERESULT ManageOSRegistration(NEXA_HANDLE handle, uint8_t drive, int action);
    // Clears `length` bytes of `text`, then lets the library write the name.
    IFACERESULT GetWorldWideName(NEXA_HANDLE handle, char* text, unsigned length);

protected:
    // For derived classes that bring a ready table. No library is opened, yet the binding counts
    // as loaded and the host is still registered through the given table.
    QBusInterface(QHostContext& host, const NexaCallTable& table) : QSysInterface(host, table) {}

private:
    // Fn is named by the caller because it cannot be deduced from the arguments. Result, unless
    // named too, follows the type of notLoaded, so the fallback's type also decides how the slot's
    // answer is converted.
    template <class Fn, class Result, class... Args>
    Result Call(NexaSlot slot, Result notLoaded, Args... args) const {
        // Fn must match the signature the library uses for this slot, since the compiler has no
        // way to check one against the other.
        auto fn = Slot<Fn>(slot);
        // The arguments convert to the slot's own parameter types in this call. Without a function
        // they are dropped and the buffers stay untouched.
        return fn ? static_cast<Result>(fn(args...)) : notLoaded;
    }
};
