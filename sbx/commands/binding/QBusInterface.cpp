// Typed wrappers over the command library's call table.
#include "commands/binding/QBusInterface.h"

#include <algorithm>
#include <cstring>

// Turns slots of the library's call table into typed methods. Most hand their arguments on
// unchanged through Call, together with the function type, the slot number and a value for a
// library that is not loaded. Type and slot must belong together, because the table itself holds
// untyped pointers. isActive and RescanSystem fetch the slot themselves to turn its answer into a
// bool, and GetWorldWideName puts a local buffer in between. Buffers without a size argument must
// already be big enough for what the library writes.
IFACERESULT QBusInterface::IdentifyController(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_IdentifyController>(kSlotIdentifyController, kNotLoadedResult, handle, buffer);
}

// The drive number is one byte, so a larger number is cut down before it gets here: 256 would
// arrive as 0.
IFACERESULT QBusInterface::IdentifyLogicalDrive(NEXA_HANDLE handle, uint8_t drive, void* buffer) {
    return Call<PFN_IdentifyLogicalDrive>(kSlotIdentifyLogicalDrive, kNotLoadedResult, handle, drive, buffer);
}

IFACERESULT QBusInterface::SenseLogDrvStatus(NEXA_HANDLE handle, uint8_t drive, void* buffer) {
    return Call<PFN_SenseLogDrvStatus>(kSlotSenseLogDrvStatus, kNotLoadedResult, handle, drive, buffer);
}

// Has its own slot, separate from the table's IdentifyPhysicalDrive, so the two function types
// must not be mixed.
IFACERESULT QBusInterface::IdentifyPhysicalDrive2(NEXA_HANDLE handle, uint8_t drive, void* buffer) {
    return Call<PFN_IdentifyPhysicalDrive2>(kSlotIdentifyPhysicalDrive2, kNotLoadedResult, handle, drive, buffer);
}

// The size has 16 bits: 65535 is the largest that fits, and 65536 would arrive as 0. Larger
// transfers have to be split by the caller.
IFACERESULT QBusInterface::ReadLogDrv(NEXA_HANDLE handle, uint8_t drive, uint32_t block, void* buffer, uint16_t size) {
    return Call<PFN_ReadLogDrv>(kSlotReadLogDrv, kNotLoadedResult, handle, drive, block, buffer, size);
}

// Has the same argument list as ReadLogDrv, so mixing up the two compiles; the slot alone decides
// the direction.
IFACERESULT QBusInterface::WriteLogDrv(NEXA_HANDLE handle, uint8_t drive, uint32_t block, void* buffer, uint16_t size) {
    return Call<PFN_WriteLogDrv>(kSlotWriteLogDrv, kNotLoadedResult, handle, drive, block, buffer, size);
}

// No size goes along, so the library cannot be told how much room `answer` has.
IFACERESULT QBusInterface::ReadLogDrvInfo(NEXA_HANDLE handle, uint8_t drive, void* answer) {
    return Call<PFN_ReadLogDrvInfo>(kSlotReadLogDrvInfo, kNotLoadedResult, handle, drive, answer);
}

IFACERESULT QBusInterface::SenseConfiguration(NEXA_HANDLE handle, uint8_t drive, void* buffer) {
    return Call<PFN_SenseConfiguration>(kSlotSenseConfiguration, kNotLoadedResult, handle, drive, buffer);
}

// Shares its signature with ChangeConfiguration but uses another slot, so the compiler cannot
// catch one used for the other.
IFACERESULT QBusInterface::SetConfiguration(NEXA_HANDLE handle, uint8_t drive, void* buffer) {
    return Call<PFN_SetConfiguration>(kSlotSetConfiguration, kNotLoadedResult, handle, drive, buffer);
}

IFACERESULT QBusInterface::ChangeConfiguration(NEXA_HANDLE handle, uint8_t drive, void* buffer) {
    return Call<PFN_ChangeConfiguration>(kSlotChangeConfiguration, kNotLoadedResult, handle, drive, buffer);
}

// Takes no drive number; the handle alone says what is addressed.
IFACERESULT QBusInterface::SetControllerParams(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_SetControllerParams>(kSlotSetControllerParams, kNotLoadedResult, handle, buffer);
}

IFACERESULT QBusInterface::SenseControllerParams(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_SenseControllerParams>(kSlotSenseControllerParams, kNotLoadedResult, handle, buffer);
}

// The command block and the data buffer have separate lengths, one byte and 32 bits wide. The
// direction is handed on unchecked, and `result` is an extra output beside the returned code.
IFACERESULT QBusInterface::PassThroughOperation(NEXA_HANDLE handle, uint8_t bus, uint8_t target, uint8_t lun, void* cdb,
                                                uint8_t cdbLength, void* buffer, uint32_t size, uint32_t direction,
                                                void* result) {
    return Call<PFN_PassThroughOperation>(kSlotPassThroughOperation, kNotLoadedResult, handle, bus, target, lun, cdb,
                                          cdbLength, buffer, size, direction, result);
}

IFACERESULT QBusInterface::SetCacheConfiguration(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_SetCacheConfiguration>(kSlotSetCacheConfiguration, kNotLoadedResult, handle, buffer);
}

IFACERESULT QBusInterface::SenseCacheStatus(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_SenseCacheStatus>(kSlotSenseCacheStatus, kNotLoadedResult, handle, buffer);
}

// The value goes through as given, with no range check here.
IFACERESULT QBusInterface::FlushCache(NEXA_HANDLE handle, uint16_t value) {
    return Call<PFN_FlushCache>(kSlotFlushCache, kNotLoadedResult, handle, value);
}

IFACERESULT QBusInterface::NotifyOnEvent(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_NotifyOnEvent>(kSlotNotifyOnEvent, kNotLoadedResult, handle, buffer);
}

// Takes only the handle, so a caller cannot name one particular NotifyOnEvent request to cancel.
IFACERESULT QBusInterface::CancelEventNotify(NEXA_HANDLE handle) {
    return Call<PFN_CancelEventNotify>(kSlotCancelEventNotify, kNotLoadedResult, handle);
}

// The three byte arguments share a type, so the compiler does not notice a changed order.
IFACERESULT QBusInterface::SenseMnPAttributes(NEXA_HANDLE handle, uint8_t a, uint8_t b, uint8_t c, void* buffer) {
    return Call<PFN_SenseMnPAttributes>(kSlotSenseMnPAttributes, kNotLoadedResult, handle, a, b, c, buffer);
}

IFACERESULT QBusInterface::SetMnPThresholds(NEXA_HANDLE handle, uint8_t byte, uint32_t value) {
    return Call<PFN_SetMnPThresholds>(kSlotSetMnPThresholds, kNotLoadedResult, handle, byte, value);
}

IFACERESULT QBusInterface::SenseMnPThresholds(NEXA_HANDLE handle, uint8_t byte, uint32_t value) {
    return Call<PFN_SenseMnPThresholds>(kSlotSenseMnPThresholds, kNotLoadedResult, handle, byte, value);
}

IFACERESULT QBusInterface::SenseMnPViolations(NEXA_HANDLE handle, uint32_t value) {
    return Call<PFN_SenseMnPViolations>(kSlotSenseMnPViolations, kNotLoadedResult, handle, value);
}

// Reading and writing share one slot; the byte 0 after the parameter number selects reading.
IFACERESULT QBusInterface::ReadMnPParameters(NEXA_HANDLE handle, uint8_t parameter, void* buffer) {
    return Call<PFN_ManageMnPParameters>(kSlotManageMnPParameters, kNotLoadedResult, handle, parameter, uint8_t{0},
                                         buffer);
}

// Passes 1 where ReadMnPParameters passes 0. That byte is the whole difference, so a wrong one
// would overwrite parameters instead of reading them.
IFACERESULT QBusInterface::WriteMnPParameters(NEXA_HANDLE handle, uint8_t parameter, void* buffer) {
    return Call<PFN_ManageMnPParameters>(kSlotManageMnPParameters, kNotLoadedResult, handle, parameter, uint8_t{1},
                                         buffer);
}

// Addresses the device by bus and target, not by a drive number as ReadLogDrv does. The 16-bit
// size limit is the same.
IFACERESULT QBusInterface::ReadPhysicalBlock(NEXA_HANDLE handle, uint8_t bus, uint8_t target, uint32_t block,
                                             void* buffer, uint16_t size) {
    return Call<PFN_ReadPhysicalBlock>(kSlotReadPhysicalBlock, kNotLoadedResult, handle, bus, target, block, buffer,
                                       size);
}

// Mirrors ReadPhysicalBlock argument for argument; only the slot and its type make it a write.
IFACERESULT QBusInterface::WritePhysicalBlock(NEXA_HANDLE handle, uint8_t bus, uint8_t target, uint32_t block,
                                              void* buffer, uint16_t size) {
    return Call<PFN_WritePhysicalBlock>(kSlotWritePhysicalBlock, kNotLoadedResult, handle, bus, target, block, buffer,
                                        size);
}

IFACERESULT QBusInterface::SetDriveTrayLEDs(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_SetDriveTrayLEDs>(kSlotSetDriveTrayLEDs, kNotLoadedResult, handle, buffer);
}

IFACERESULT QBusInterface::SenseDriveTrayLEDs(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_SenseDriveTrayLEDs>(kSlotSenseDriveTrayLEDs, kNotLoadedResult, handle, buffer);
}

// Returns the value itself, not a result code, so a missing library shows only as the reserved
// value. Compare with that constant cast to uint16_t, since the cast may have shortened it.
uint16_t QBusInterface::DeviceSlot(NEXA_HANDLE handle) {
    return Call<PFN_DeviceSlot>(kSlotDeviceSlot, uint16_t(kNotLoadedDeviceValue), handle);
}

// The one device query here with a signed result, so the reserved value is cast to int32_t.
int32_t QBusInterface::DeviceALPA(NEXA_HANDLE handle) {
    return Call<PFN_DeviceALPA>(kSlotDeviceALPA, int32_t(kNotLoadedDeviceValue), handle);
}

// Any number the library gives is passed on, so the caller must check for the reserved value
// before using it as a bus.
uint32_t QBusInterface::DeviceBus(NEXA_HANDLE handle) {
    return Call<PFN_DeviceBus>(kSlotDeviceBus, uint32_t(kNotLoadedDeviceValue), handle);
}

uint32_t QBusInterface::SubsystemID(NEXA_HANDLE handle) {
    return Call<PFN_SubsystemID>(kSlotSubsystemID, uint32_t(kNotLoadedDeviceValue), handle);
}

uint32_t QBusInterface::DeviceInterface(NEXA_HANDLE handle) {
    return Call<PFN_DeviceInterface>(kSlotDeviceInterface, uint32_t(kNotLoadedDeviceValue), handle);
}

// The library's 0 means active, so the answer is inverted: 0 gives true and 1 gives false. Call
// would return the raw number, hence the separate slot lookup.
bool QBusInterface::isActive(NEXA_HANDLE handle) {
    auto slot = Slot<PFN_isActive>(kSlotisActive);
    return slot ? slot(handle) == 0 : kNotLoadedFlag;
}

// The time is signed and goes on unchanged, negative values included.
IFACERESULT QBusInterface::LockManagement(NEXA_HANDLE handle, int32_t seconds, uint8_t flag, void* buffer) {
    return Call<PFN_LockManagement>(kSlotLockManagement, kNotLoadedResult, handle, seconds, flag, buffer);
}

IFACERESULT QBusInterface::SenseSubsystemInfo(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_SenseSubsystemInfo>(kSlotSenseSubsystemInfo, kNotLoadedResult, handle, buffer);
}

// Uses a different slot from SenseControllerParams despite the equal signature.
IFACERESULT QBusInterface::SenseRedControllerParams(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_SenseRedControllerParams>(kSlotSenseRedControllerParams, kNotLoadedResult, handle, buffer);
}

IFACERESULT QBusInterface::SetRedControllerParams(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_SetRedControllerParams>(kSlotSetRedControllerParams, kNotLoadedResult, handle, buffer);
}

// Has two outputs besides the returned code: the answer and a device status. The code alone does
// not tell what the status holds.
IFACERESULT QBusInterface::PassThroughSpecialInquiry(NEXA_HANDLE handle, uint8_t drive, void* answer,
                                                     ESCSIDEVICESTATUS* status) {
    return Call<PFN_PassThroughSpecialInquiry>(kSlotPassThroughSpecialInquiry, kNotLoadedResult, handle, drive, answer,
                                               status);
}

IFACERESULT QBusInterface::SenseExpansionConfiguration(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_SenseExpansionConfiguration>(kSlotSenseExpansionConfiguration, kNotLoadedResult, handle, buffer);
}

IFACERESULT QBusInterface::SenseSurfaceStatus(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_SenseSurfaceStatus>(kSlotSenseSurfaceStatus, kNotLoadedResult, handle, buffer);
}

// The mode is not checked against known values here.
IFACERESULT QBusInterface::BackgroundActivityControl(NEXA_HANDLE handle, uint8_t mode) {
    return Call<PFN_BackgroundActivityControl>(kSlotBackgroundActivityControl, kNotLoadedResult, handle, mode);
}

// The count works both ways: the ACL command puts its capacity, 64, there before the call.
// `entries` needs room for that many. The key pointer carries no length; a ManagementKey has 8
// bytes.
IFACERESULT QBusInterface::ReportACL(NEXA_HANDLE handle, uint8_t drive, const uint8_t* key, uint8_t* count,
                                     ACL_ENTRY* entries, uint8_t* enabled) {
    return Call<PFN_ReportACL>(kSlotReportACL, kNotLoadedResult, handle, drive, key, count, entries, enabled);
}

// The current key comes before the new one. Both have the same type, so swapping them compiles but
// quotes the wrong key. Count and enable go by value here, by pointer in ReportACL.
IFACERESULT QBusInterface::ManageACL(NEXA_HANDLE handle, uint8_t drive, const uint8_t* currentKey,
                                     const uint8_t* newKey, uint8_t count, const ACL_ENTRY* entries, uint8_t enable) {
    return Call<PFN_ManageACL>(kSlotManageACL, kNotLoadedResult, handle, drive, currentKey, newKey, count, entries,
                               enable);
}

// Has no drive number, so key and count sit one place earlier than in ReportACL. The generation
// written here is what a later SSP2ManageACL passes back.
IFACERESULT QBusInterface::SSP2ReportACL(NEXA_HANDLE handle, const uint8_t* key, uint8_t* count, SSP2_ACLENTRY* entries,
                                         uint32_t* generation) {
    return Call<PFN_SSP2ReportACL>(kSlotSSP2ReportACL, kNotLoadedResult, handle, key, count, entries, generation);
}

// The generation goes by value and comes from a preceding report: if that gave 41, 41 is passed
// here.
IFACERESULT QBusInterface::SSP2ManageACL(NEXA_HANDLE handle, const uint8_t* currentKey, const uint8_t* newKey,
                                         uint8_t count, const SSP2_ACLENTRY* entries, uint32_t generation) {
    return Call<PFN_SSP2ManageACL>(kSlotSSP2ManageACL, kNotLoadedResult, handle, currentKey, newKey, count, entries,
                                   generation);
}

// Takes a single key, the current one; no replacement key can be given with this call.
IFACERESULT QBusInterface::SSP2Disable(NEXA_HANDLE handle, const uint8_t* key) {
    return Call<PFN_SSP2Disable>(kSlotSSP2Disable, kNotLoadedResult, handle, key);
}

// The size has 32 bits, unlike the 16 of the block transfers, and covers the whole map rather than
// a row count.
IFACERESULT QBusInterface::ReadServerNameMapping(NEXA_HANDLE handle, void* buffer, uint32_t size) {
    return Call<PFN_ReadServerNameMapping>(kSlotReadServerNameMapping, kNotLoadedResult, handle, buffer, size);
}

// Sends the buffer as it stands, so empty rows must be dropped and the count corrected before the
// call.
IFACERESULT QBusInterface::WriteServerNameMapping(NEXA_HANDLE handle, void* buffer, uint32_t size) {
    return Call<PFN_WriteServerNameMapping>(kSlotWriteServerNameMapping, kNotLoadedResult, handle, buffer, size);
}

// The list has no count or size argument, so the buffer must hold the longest answer.
IFACERESULT QBusInterface::GetWorldWideNameList(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_GetWorldWideNameList>(kSlotGetWorldWideNameList, kNotLoadedResult, handle, buffer);
}

// Looks just like ReadLogDrv to a caller but goes through its own slot, so the choice between them
// is the caller's.
IFACERESULT QBusInterface::BMICReadLogDrv(NEXA_HANDLE handle, uint8_t drive, uint32_t block, void* buffer,
                                          uint16_t size) {
    return Call<PFN_BMICReadLogDrv>(kSlotBMICReadLogDrv, kNotLoadedResult, handle, drive, block, buffer, size);
}

IFACERESULT QBusInterface::BMICWriteLogDrv(NEXA_HANDLE handle, uint8_t drive, uint32_t block, void* buffer,
                                           uint16_t size) {
    return Call<PFN_BMICWriteLogDrv>(kSlotBMICWriteLogDrv, kNotLoadedResult, handle, drive, block, buffer, size);
}

// Limited to what the handle names, while RescanSystem takes no handle at all.
IFACERESULT QBusInterface::RescanSCSIBus(NEXA_HANDLE handle) {
    return Call<PFN_RescanSCSIBus>(kSlotRescanSCSIBus, kNotLoadedResult, handle);
}

IFACERESULT QBusInterface::SenseBusParameters(NEXA_HANDLE handle, uint8_t a, uint8_t b, void* buffer) {
    return Call<PFN_SenseBusParameters>(kSlotSenseBusParameters, kNotLoadedResult, handle, a, b, buffer);
}

// The image is const and its size has 32 bits, so it can be passed in one call even beyond 65535
// bytes.
IFACERESULT QBusInterface::FlashFirmware(NEXA_HANDLE handle, const void* buffer, uint32_t size) {
    return Call<PFN_FlashFirmware>(kSlotFlashFirmware, kNotLoadedResult, handle, buffer, size);
}

IFACERESULT QBusInterface::ReadSwitchConfiguration(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_ReadSwitchConfiguration>(kSlotReadSwitchConfiguration, kNotLoadedResult, handle, buffer);
}

// Same signature as ReadSwitchConfiguration: the buffer must be filled before this call, whereas
// the read fills it.
IFACERESULT QBusInterface::WriteSwitchConfiguration(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_WriteSwitchConfiguration>(kSlotWriteSwitchConfiguration, kNotLoadedResult, handle, buffer);
}

// Here a nonzero answer means true, the reverse of isActive, so the two conversions must not be
// unified.
bool QBusInterface::RescanSystem() {
    auto slot = Slot<PFN_RescanSystem>(kSlotRescanSystem);
    return slot ? slot() != 0 : kNotLoadedFlag;
}

IFACERESULT QBusInterface::ReorderLogicalDrives(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_ReorderLogicalDrives>(kSlotReorderLogicalDrives, kNotLoadedResult, handle, buffer);
}

// Passes no length, so the memory behind `answer` must fit the library's whole text.
IFACERESULT QBusInterface::VendorId(NEXA_HANDLE handle, void* answer) {
    return Call<PFN_VendorId>(kSlotVendorId, kNotLoadedResult, handle, answer);
}

IFACERESULT QBusInterface::ProductId(NEXA_HANDLE handle, void* answer) {
    return Call<PFN_ProductId>(kSlotProductId, kNotLoadedResult, handle, answer);
}

// The row count goes by pointer, so the library can change it; read it again after the call before
// walking the rows.
IFACERESULT QBusInterface::ReportFeatures(NEXA_HANDLE handle, uint32_t* rowCount, void* rows) {
    return Call<PFN_ReportFeatures>(kSlotReportFeatures, kNotLoadedResult, handle, rowCount, rows);
}

IFACERESULT QBusInterface::SCSIInquiry(NEXA_HANDLE handle, void* answer) {
    return Call<PFN_SCSIInquiry>(kSlotSCSIInquiry, kNotLoadedResult, handle, answer);
}

IFACERESULT QBusInterface::SetSurfaceDelay(NEXA_HANDLE handle, void* buffer) {
    return Call<PFN_SetSurfaceDelay>(kSlotSetSurfaceDelay, kNotLoadedResult, handle, buffer);
}

// The count is a 32-bit word, not the byte of the ACL reports, and starts as the capacity, 129 for
// the host modes command. A pointer to a byte-sized count would not do.
IFACERESULT QBusInterface::ReportHostModes(NEXA_HANDLE handle, const uint8_t* key, uint32_t* count,
                                           HOST_MODE_ENTRY* entries, uint32_t* generation) {
    return Call<PFN_ReportHostModes>(kSlotReportHostModes, kNotLoadedResult, handle, key, count, entries, generation);
}

// Works like ReportHostModes with another entry type. Its generation is the one
// MaintainHostAttributes expects.
IFACERESULT QBusInterface::ReportHostAttributes(NEXA_HANDLE handle, const uint8_t* key, uint32_t* count,
                                                HOST_MODE_ATTRIBUTE* entries, uint32_t* generation) {
    return Call<PFN_ReportHostAttributes>(kSlotReportHostAttributes, kNotLoadedResult, handle, key, count, entries,
                                          generation);
}

// Takes the key in force first, then the one to install. The count goes by value, and the
// generation must come from a fresh ReportHostAttributes.
IFACERESULT QBusInterface::MaintainHostAttributes(NEXA_HANDLE handle, const uint8_t* currentKey, const uint8_t* newKey,
                                                  uint32_t count, const HOST_MODE_ATTRIBUTE* entries,
                                                  uint32_t generation) {
    return Call<PFN_MaintainHostAttributes>(kSlotMaintainHostAttributes, kNotLoadedResult, handle, currentKey, newKey,
                                            count, entries, generation);
}

// The action is a plain int that goes on unchecked.
IFACERESULT QBusInterface::ManageOSRegistration(NEXA_HANDLE handle, uint8_t drive, int action) {
    return Call<PFN_ManageOSRegistration>(kSlotManageOSRegistration, kNotLoadedResult, handle, drive, action);
}

// A null `text` is allowed: the library is then called with null and only its result comes back.
IFACERESULT QBusInterface::GetWorldWideName(NEXA_HANDLE handle, char* text, unsigned length) {
    // The library writes the whole name: it lands here, and the caller gets
    // no more than its length, still terminated.
    char name[kWorldWideNameTextSize] = {};
    const IFACERESULT result =
        Call<PFN_GetWorldWideName>(kSlotGetWorldWideName, kNotLoadedResult, handle, text ? name : nullptr);
    // A zero length must stop here: below, n would be 0 and n - 1 would wrap round to an index far
    // outside the buffer.
    if (text && length > 0) {
        // Clears the caller's full length, so bytes beyond the copied part are zero when `text` is
        // longer than the local buffer.
        std::memset(text, 0, length);
        // Bounds the copy by both buffers. With length 8, eight bytes are copied and the last
        // becomes the terminator, leaving up to seven characters.
        const unsigned n = std::min<unsigned>(length, sizeof name);
        std::memcpy(text, name, n);
        text[n - 1] = '\0';
    }
    return result;
}
