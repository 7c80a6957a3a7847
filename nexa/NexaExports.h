// The exported functions of libNexa: LoadCallTable and one function per call-table slot,
// under their plain names. Their types are the slot types of the shared header.
#ifndef NEXA_NEXAEXPORTS_H
#define NEXA_NEXAEXPORTS_H

#include "nexa/NexaCallTable.h"

// Gives the library's entry points C linkage and default visibility, so they can be found by plain
// name even when the rest is built with hidden symbols. Registration turns a context into a
// handle, and most of the functions below take such a handle instead of the context. C linkage
// leaves parameter types out of the symbol, so a signature changed here but not in the shared
// header can still link and then misread its arguments. It also rules out overloads, so a variant
// needs a name of its own.
#define NEXA_EXPORT __attribute__((visibility("default")))

extern "C" {

// The destination comes without a length, so the caller must provide room for as many slots as the
// function writes.
NEXA_EXPORT int LoadCallTable(int version, NexaSlotFunction* destination);

NEXA_EXPORT int GetEisaId(NEXA_HANDLE host, ControllerContext* context, std::uint32_t position);
NEXA_EXPORT int FindPciId(NEXA_HANDLE host, ControllerContext* context, std::uint8_t index, std::uint32_t classCode,
                          std::uint32_t subsystemId);
NEXA_EXPORT void SetupContext(NEXA_HANDLE host, ControllerContext* context, int deviceKind);
NEXA_EXPORT int RegisterHostContext(HostContext* host);
NEXA_EXPORT void UnRegisterHostContext(NEXA_HANDLE host);
// Takes the context by pointer and gives back a handle. The access-list functions resolve their
// handle through PointerFromCtlrHandle and answer kNexaResultFailed when that yields null.
NEXA_EXPORT NEXA_HANDLE RegisterCtlrContext(ControllerContext* context);
NEXA_EXPORT void UnRegisterCtlrContext(NEXA_HANDLE controller);
// The buffer is an untyped pointer with no size beside it, here and in the similar calls below.
// Caller and function must agree on the record's length, since neither the compiler nor the
// signature can check it.
NEXA_EXPORT IFACERESULT IdentifyLogicalDrive(NEXA_HANDLE, std::uint8_t drive, void* buffer);
NEXA_EXPORT IFACERESULT IdentifyController(NEXA_HANDLE, void* buffer);
NEXA_EXPORT IFACERESULT SenseLogDrvStatus(NEXA_HANDLE, std::uint8_t drive, void* buffer);
NEXA_EXPORT IFACERESULT IdentifyPhysicalDrive(NEXA_HANDLE, std::uint8_t drive, void* buffer);
// The block number has 32 bits but the size only 16. A larger size is cut on the way in: 65536
// arrives as 0 and 65537 as 1, so callers must split bigger transfers themselves.
NEXA_EXPORT IFACERESULT ReadLogDrv(NEXA_HANDLE, std::uint8_t drive, std::uint32_t block, void* buffer,
                                   std::uint16_t size);
NEXA_EXPORT IFACERESULT WriteLogDrv(NEXA_HANDLE, std::uint8_t drive, std::uint32_t block, void* buffer,
                                    std::uint16_t size);
NEXA_EXPORT IFACERESULT SenseConfiguration(NEXA_HANDLE, std::uint8_t drive, void* buffer);
NEXA_EXPORT IFACERESULT SetConfiguration(NEXA_HANDLE, std::uint8_t drive, void* buffer);
NEXA_EXPORT IFACERESULT ChangeConfiguration(NEXA_HANDLE, std::uint8_t drive, void* buffer);
NEXA_EXPORT IFACERESULT SetControllerParams(NEXA_HANDLE, void* buffer);
NEXA_EXPORT IFACERESULT SenseControllerParams(NEXA_HANDLE, void* buffer);
// The command block is a bare pointer, so cdbLength is what tells its extent, and as one byte it
// can state at most 255. Unlike the block reads and writes, the data size here has 32 bits.
NEXA_EXPORT IFACERESULT PassThroughOperation(NEXA_HANDLE, std::uint8_t bus, std::uint8_t target, std::uint8_t lun,
                                             void* cdb, std::uint8_t cdbLength, void* buffer, std::uint32_t size,
                                             std::uint32_t direction, void* result);
NEXA_EXPORT IFACERESULT SetCacheConfiguration(NEXA_HANDLE, void* buffer);
NEXA_EXPORT IFACERESULT SenseCacheStatus(NEXA_HANDLE, void* buffer);
NEXA_EXPORT IFACERESULT FlushCache(NEXA_HANDLE, std::uint16_t argument);
NEXA_EXPORT IFACERESULT NotifyOnEvent(NEXA_HANDLE, void* buffer);
NEXA_EXPORT IFACERESULT CancelEventNotify(NEXA_HANDLE);
NEXA_EXPORT IFACERESULT SenseMnPAttributes(NEXA_HANDLE, std::uint8_t a, std::uint8_t b, std::uint8_t c, void* buffer);
NEXA_EXPORT IFACERESULT SetMnPThresholds(NEXA_HANDLE, std::uint8_t, std::uint32_t);
NEXA_EXPORT IFACERESULT SenseMnPThresholds(NEXA_HANDLE, std::uint8_t, std::uint32_t);
NEXA_EXPORT IFACERESULT SenseMnPViolations(NEXA_HANDLE, std::uint32_t);
NEXA_EXPORT IFACERESULT ManageMnPParameters(NEXA_HANDLE, std::uint8_t parameter, std::uint8_t flag, void* buffer);
NEXA_EXPORT IFACERESULT ReadPhysicalBlock(NEXA_HANDLE, std::uint8_t bus, std::uint8_t target, std::uint32_t block,
                                          void* buffer, std::uint16_t size);
NEXA_EXPORT IFACERESULT WritePhysicalBlock(NEXA_HANDLE, std::uint8_t bus, std::uint8_t target, std::uint32_t block,
                                           void* buffer, std::uint16_t size);
// Takes no handle, so a caller cannot say which controller's code it wants.
NEXA_EXPORT COMMANDRESULT GetErrorResultCode(void);
NEXA_EXPORT int GetBootDriveSettings(NEXA_HANDLE host, std::uint32_t);
NEXA_EXPORT int SetBootDriveSettings(NEXA_HANDLE host, std::uint32_t);
NEXA_EXPORT int GetLocaleSettings(NEXA_HANDLE host, std::uint32_t);
NEXA_EXPORT int GetPrimaryOS(NEXA_HANDLE host, std::uint32_t);
NEXA_EXPORT int GetSystemId(NEXA_HANDLE host, std::uint32_t);
NEXA_EXPORT int GetSystemRomDate(NEXA_HANDLE host, std::uint32_t);
NEXA_EXPORT int GetFailSafeSettings(NEXA_HANDLE host, void*);
NEXA_EXPORT int GetControllerOrder(NEXA_HANDLE host, std::uint32_t);
// The returned value is the whole answer, as in the two functions after it. There is no separate
// status to tell a failure from a reading.
NEXA_EXPORT std::uint16_t DeviceSlot(NEXA_HANDLE);
NEXA_EXPORT std::uint32_t DeviceInterface(NEXA_HANDLE);
NEXA_EXPORT std::uint32_t DeviceBus(NEXA_HANDLE);
NEXA_EXPORT int MakeHost(NEXA_HANDLE host, NEXA_HANDLE controller);
NEXA_EXPORT int GetTarget(NEXA_HANDLE host, NEXA_HANDLE controller, ControllerContext* context, std::uint8_t index);
NEXA_EXPORT int FindPciIdX(NEXA_HANDLE host, ControllerContext* context, std::uint8_t index, std::uint32_t classCode,
                           std::uint32_t subsystemId);
NEXA_EXPORT IFACERESULT SenseBusParameters(NEXA_HANDLE, std::uint8_t a, std::uint8_t b, void* buffer);
NEXA_EXPORT IFACERESULT SenseSubsystemInfo(NEXA_HANDLE, void* buffer);
NEXA_EXPORT IFACERESULT GetErrorLog(NEXA_HANDLE, void* buffer);
NEXA_EXPORT IFACERESULT SenseSurfaceStatus(NEXA_HANDLE, void* buffer);
NEXA_EXPORT IFACERESULT SetDriveTrayLEDs(NEXA_HANDLE, void* buffer);
NEXA_EXPORT IFACERESULT SenseDriveTrayLEDs(NEXA_HANDLE, void* buffer);
NEXA_EXPORT int ReadSlotConfiguration(NEXA_HANDLE, std::uint32_t, void*);
NEXA_EXPORT int ReadFunctionConfiguration(NEXA_HANDLE, std::uint32_t, void*);
NEXA_EXPORT int ReadPhysicalSlot(NEXA_HANDLE, std::uint32_t, void*);
// The host-context pair passes its reference as a pointer, the root-wrapper pair as a 32-bit
// number. The two are not interchangeable: in a 64-bit process a pointer does not fit the number.
NEXA_EXPORT void* pCloneFcHostContext(NEXA_HANDLE, void* reference);
NEXA_EXPORT std::uint32_t pCloneFcRootWrapper(NEXA_HANDLE, std::uint32_t reference);
NEXA_EXPORT int DeleteFcHostContext(NEXA_HANDLE, void* reference);
NEXA_EXPORT int DeleteFcRootWrapper(NEXA_HANDLE, std::uint32_t reference);
NEXA_EXPORT IFACERESULT LockManagement(NEXA_HANDLE, std::int32_t seconds, std::uint8_t flag, void* buffer);
NEXA_EXPORT int isActive(NEXA_HANDLE);
NEXA_EXPORT IFACERESULT VendorId(NEXA_HANDLE, void* out);
NEXA_EXPORT IFACERESULT ProductId(NEXA_HANDLE, void* out);
NEXA_EXPORT IFACERESULT ProductRevisionLevel(NEXA_HANDLE, void* out);
// This call and GetNextInactiveDevice take the context itself, not a handle. Neither has a cursor
// argument, so the context is all that ties the steps of one iteration together.
NEXA_EXPORT int StartInactiveDeviceIteration(ControllerContext*);
NEXA_EXPORT int GetNextInactiveDevice(ControllerContext*, std::uint32_t* status);
NEXA_EXPORT std::int32_t DeviceALPA(NEXA_HANDLE);
NEXA_EXPORT IFACERESULT GetFcEventCounter(NEXA_HANDLE, void*);
// The text buffer has no length argument, so the caller must supply enough room for the whole
// name.
NEXA_EXPORT IFACERESULT GetWorldWideName(NEXA_HANDLE, char* text);
NEXA_EXPORT IFACERESULT TurnOffLaser(NEXA_HANDLE);
NEXA_EXPORT IFACERESULT DropHandled(NEXA_HANDLE);
NEXA_EXPORT IFACERESULT ResetLoop(NEXA_HANDLE);
NEXA_EXPORT IFACERESULT CollectBuffer(NEXA_HANDLE, void*);
NEXA_EXPORT IFACERESULT FreeCollectBuffer(NEXA_HANDLE, void*);
NEXA_EXPORT IFACERESULT GetFcLinkErrorCounter(NEXA_HANDLE, void*);
NEXA_EXPORT IFACERESULT GetResidentFCMNGRVersion(NEXA_HANDLE, void*);
NEXA_EXPORT IFACERESULT GetRemoteFCMNGRVersion(NEXA_HANDLE, void*);
NEXA_EXPORT int GetNexaVersion(void);
NEXA_EXPORT IFACERESULT StartCtlrPerfMonitoring(NEXA_HANDLE);
NEXA_EXPORT IFACERESULT SampleCtlrPerf(NEXA_HANDLE, void*);
NEXA_EXPORT IFACERESULT StopCtlrPerfMonitoring(NEXA_HANDLE);
NEXA_EXPORT int GetSystemProductId(NEXA_HANDLE host, void*);
NEXA_EXPORT IFACERESULT IdentifyLogicalDriveExtended(NEXA_HANDLE, std::uint8_t drive, void* buffer);
NEXA_EXPORT IFACERESULT IdentifyPhysicalDrive2(NEXA_HANDLE, std::uint8_t drive, void* buffer);
NEXA_EXPORT IFACERESULT PassThroughFCSCSI3(NEXA_HANDLE, void*);
NEXA_EXPORT IFACERESULT SenseRedControllerParams(NEXA_HANDLE, void* buffer);
NEXA_EXPORT IFACERESULT SetRedControllerParams(NEXA_HANDLE, void* buffer);
NEXA_EXPORT IFACERESULT PassThroughSpecialInquiry(NEXA_HANDLE, std::uint8_t drive, void* answer,
                                                  ESCSIDEVICESTATUS* status);
NEXA_EXPORT IFACERESULT SenseExpansionConfiguration(NEXA_HANDLE, void* buffer);
NEXA_EXPORT IFACERESULT BackgroundActivityControl(NEXA_HANDLE, std::uint8_t mode);
// The count works both ways: on entry the rows the caller has room for, on return the rows filled.
// With room for 10 and 3 entries listed, the spare rows are zeroed, never left as they were. The
// key and the enabled pointer may be null; count and entries may not. After a failure the rows and
// the count are unchanged.
NEXA_EXPORT IFACERESULT ReportACL(NEXA_HANDLE, std::uint8_t drive, const std::uint8_t* key, std::uint8_t* count,
                                  ACL_ENTRY* entries, std::uint8_t* enabled);
// Replaces nothing piecemeal: the entries given are sent as one list. Null entries are accepted
// only with a count of 0, which sends the header alone. Any nonzero enable means on.
NEXA_EXPORT IFACERESULT ManageACL(NEXA_HANDLE, std::uint8_t drive, const std::uint8_t* currentKey,
                                  const std::uint8_t* newKey, std::uint8_t count, const ACL_ENTRY* entries,
                                  std::uint8_t enable);
NEXA_EXPORT IFACERESULT ReadServerNameMapping(NEXA_HANDLE, void* buffer, std::uint32_t size);
NEXA_EXPORT IFACERESULT WriteServerNameMapping(NEXA_HANDLE, void* buffer, std::uint32_t size);
NEXA_EXPORT IFACERESULT GetWorldWideNameList(NEXA_HANDLE, void* answer);
NEXA_EXPORT IFACERESULT BMICReadLogDrv(NEXA_HANDLE, std::uint8_t drive, std::uint32_t block, void* buffer,
                                       std::uint16_t size);
NEXA_EXPORT IFACERESULT BMICWriteLogDrv(NEXA_HANDLE, std::uint8_t drive, std::uint32_t block, void* buffer,
                                        std::uint16_t size);
NEXA_EXPORT IFACERESULT RescanSCSIBus(NEXA_HANDLE);
NEXA_EXPORT int isCISSFCDaughterBoardInstalled(NEXA_HANDLE);
// Uses the count in both directions as ReportACL does, but goes to the controller and not to one
// drive. The generation pointer may be null when the caller does not need it.
NEXA_EXPORT IFACERESULT SSP2ReportACL(NEXA_HANDLE, const std::uint8_t* key, std::uint8_t* count, SSP2_ACLENTRY* entries,
                                      std::uint32_t* generation);
// The generation is copied into the header of the data sent. Either key may be null, which leaves
// its bytes zero.
NEXA_EXPORT IFACERESULT SSP2ManageACL(NEXA_HANDLE, const std::uint8_t* currentKey, const std::uint8_t* newKey,
                                      std::uint8_t count, const SSP2_ACLENTRY* entries, std::uint32_t generation);
// Sends only the current key; there is no entry list and no generation.
NEXA_EXPORT IFACERESULT SSP2Disable(NEXA_HANDLE, const std::uint8_t* currentKey);
NEXA_EXPORT IFACERESULT FlashFirmware(NEXA_HANDLE, const void* image, std::uint32_t size);
NEXA_EXPORT int ResetController(NEXA_HANDLE);
NEXA_EXPORT int isFibreHost(NEXA_HANDLE);
NEXA_EXPORT IFACERESULT ReadSwitchConfiguration(NEXA_HANDLE, void* buffer);
NEXA_EXPORT IFACERESULT WriteSwitchConfiguration(NEXA_HANDLE, void* buffer);
NEXA_EXPORT int RescanSystem(void);
NEXA_EXPORT IFACERESULT ReorderLogicalDrives(NEXA_HANDLE, void* buffer);
NEXA_EXPORT std::uint32_t SubsystemID(NEXA_HANDLE);
NEXA_EXPORT IFACERESULT ReadLogDrvInfo(NEXA_HANDLE, std::uint8_t drive, void* answer);
NEXA_EXPORT IFACERESULT ReportFeatures(NEXA_HANDLE, std::uint32_t* rowCount, void* rows);
NEXA_EXPORT IFACERESULT SCSIInquiry(NEXA_HANDLE, void* answer);
NEXA_EXPORT IFACERESULT SetSurfaceDelay(NEXA_HANDLE, void* buffer);
// The count has 32 bits here, against 8 in the access-list reports, so the two kinds of count
// pointer must not be mixed. A controller whose interface type is not the Fibre Channel array one
// is refused before anything is sent, as in the two functions that follow.
NEXA_EXPORT IFACERESULT ReportHostModes(NEXA_HANDLE, const std::uint8_t* key, std::uint32_t* count,
                                        HOST_MODE_ENTRY* entries, std::uint32_t* generation);
NEXA_EXPORT IFACERESULT ReportHostAttributes(NEXA_HANDLE, const std::uint8_t* key, std::uint32_t* count,
                                             HOST_MODE_ATTRIBUTE* entries, std::uint32_t* generation);
// The only writing call of the host group. It takes attribute rows, whereas host modes can only be
// read through this interface.
NEXA_EXPORT IFACERESULT MaintainHostAttributes(NEXA_HANDLE, const std::uint8_t* currentKey, const std::uint8_t* newKey,
                                               std::uint32_t count, const HOST_MODE_ATTRIBUTE* entries,
                                               std::uint32_t generation);
NEXA_EXPORT IFACERESULT ManageOSRegistration(NEXA_HANDLE, std::uint8_t drive, int action);

}  // extern "C"

#endif  // NEXA_NEXAEXPORTS_H
