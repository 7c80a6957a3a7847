// The call table of libNexa and the records the main program and libNexa share:
// host and controller contexts, access-control rows and the fixed answer sizes.
// One declaration for both deliverables; only plain records and C function types.
#ifndef NEXA_NEXACALLTABLE_H
#define NEXA_NEXACALLTABLE_H

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Basic types.

typedef std::uint16_t NEXA_HANDLE;    // controller handle (from 150 up) or host handle
typedef int IFACERESULT;              // result byte of every command, returned as int
typedef std::uint16_t COMMANDRESULT;  // last-error word
typedef std::uint32_t ESCSIDEVICESTATUS;

// Result codes of IFACERESULT.
inline constexpr IFACERESULT kNexaResultSuccess = 0;
inline constexpr IFACERESULT kNexaResultNoDevice = 1;          // information manager found no device or plug-in
inline constexpr IFACERESULT kNexaResultKeyRefused = 3;        // ASC 0x20 / ASCQ 3
inline constexpr IFACERESULT kNexaResultInvalidCommand = 4;    // ASC 0x1D
inline constexpr IFACERESULT kNexaResultNoLogicalDrive = 5;    // ASC 0x25, or no logical-drive handle
inline constexpr IFACERESULT kNexaResultAccessDenied = 6;      // ASC 0x20 / ASCQ 1 or 2
inline constexpr IFACERESULT kNexaResultNoPhysicalDevice = 7;  // ASC 0x3A, sense key 3, or no device handle
inline constexpr IFACERESULT kNexaResultSlotConfig = 129;      // slot-configuration stubs
inline constexpr IFACERESULT kNexaResultExtended = 240;        // reason in the last-error word
inline constexpr IFACERESULT kNexaResultFailed = 255;          // failed, not supported, or not loaded

// Last-error values.
inline constexpr COMMANDRESULT kNexaLastErrorNone = 0;
inline constexpr COMMANDRESULT kNexaLastErrorMinor = 2;  // the main program counts 240 with 2 as success
inline constexpr COMMANDRESULT kNexaLastErrorSevere = 4;
// ReadLogDrvInfo answers success with a zeroed record also when the manager
// could not tell what the nodes hold; this last error says so (0: read).
inline constexpr COMMANDRESULT kNexaLastErrorDriveRecordUnread = kNexaLastErrorSevere;

// Table versions LoadCallTable accepts; the library's own version (slot 77).
inline constexpr int kNexaTableVersion256 = 256;
inline constexpr int kNexaTableVersion512 = 512;
inline constexpr int kNexaVersion = 512;

// SlotType: the link by which a device is reached.
inline constexpr std::uint32_t kNexaSlotEisa = 1;
inline constexpr std::uint32_t kNexaSlotPci = 2;
inline constexpr std::uint32_t kNexaSlotFibre = 3;  // target behind a Fibre Channel host adapter
inline constexpr std::uint32_t kNexaSlotScsi = 4;   // device behind a host-array controller

// InterfaceType.
inline constexpr std::uint32_t kNexaInterfaceBmic = 1;
inline constexpr std::uint32_t kNexaInterfacePciHostArray = 2;
inline constexpr std::uint32_t kNexaInterfaceI2O = 3;
inline constexpr std::uint32_t kNexaInterfaceFibreArray = 4;  // Fibre Channel array controller
inline constexpr std::uint32_t kNexaInterfaceFibreHost = 5;   // Fibre Channel host adapter
inline constexpr std::uint32_t kNexaInterfaceCiss = 6;

// ---------------------------------------------------------------------------
// HostContext: the record passed to slot 3. No pointers: the 272-byte layout holds.

inline constexpr std::uint16_t kHostContextSignature = 0x4348;  // "HC"
inline constexpr std::uint16_t kHostContextVersion = 512;
inline constexpr std::size_t kHostContextTextLength = 128;

struct HostContext {
    std::uint16_t wSignature;   // 0x4348
    std::uint16_t wVersion;     // 512
    std::uint16_t wReserved1;   // zero
    std::uint16_t wRegistered;  // written by RegisterHostContext: 1 host ready, 0 not
    std::uint32_t dwInterfaceId;
    std::uint16_t wReserved2;                  // zero
    char szFirstText[kHostContextTextLength];  // NUL-terminated when shorter than 128
    char szSecondText[kHostContextTextLength];
    std::uint8_t abReserved3[2];
};

static_assert(sizeof(HostContext) == 272);
static_assert(offsetof(HostContext, wRegistered) == 6);
static_assert(offsetof(HostContext, dwInterfaceId) == 8);
static_assert(offsetof(HostContext, wReserved2) == 12);
static_assert(offsetof(HostContext, szFirstText) == 14);
static_assert(offsetof(HostContext, szSecondText) == 142);
static_assert(offsetof(HostContext, abReserved3) == 270);

// ---------------------------------------------------------------------------
// ControllerContext: one device as libNexa and the main program see it.
//
// The 32-bit record is 148 bytes. Three fields hold pointers (the Fibre Channel host
// context, the information-manager handle and the call table); they keep their order
// with the natural 64-bit layout, so from offset 112 on the offsets move and the record
// is 168 bytes. The device area (offsets 40-111) holds no pointer of this build: the
// Fibre Channel root-wrapper reference stays a 32-bit word (this library never makes
// one; its clone hooks answer 0), so every device-area offset is the 32-bit one.

inline constexpr std::uint16_t kControllerContextSignature = 0x4343;  // "CC"
inline constexpr std::uint16_t kControllerContextVersion = 512;
inline constexpr std::uint16_t kNexaUnknownSlot = 0xFF;
inline constexpr std::size_t kControllerDeviceAreaSize = 72;

// Device-area layouts; offsets in the comments are from the start of the context.
struct ControllerPciArea {
    std::uint32_t dwSubsystemId;  // 40
    std::uint16_t wVendorId;      // 44 (read by the main program's PCI match)
    std::uint16_t wDeviceId;      // 46
};

struct ControllerEisaArea {
    std::uint32_t dwBoardId;  // 40
};

struct ControllerFibreHostArea {
    std::uint8_t abReserved[40];
    std::uint8_t abNodeName[8];  // 80
    std::uint8_t abPortName[8];  // 88
};

struct ControllerFibreTargetArea {
    std::uint32_t dwRootWrapper;  // 40: reference kept by the clone hooks; 0 here
    std::uint8_t bDeviceType;     // 44: peripheral device type
    std::uint8_t abVendor[8];     // 45
    std::uint8_t abProduct[16];   // 53
    std::uint8_t abRevision[4];   // 69
    std::uint8_t abReserved1[7];
    std::uint8_t abNodeName[8];  // 80
    std::uint8_t abPortName[8];  // 88
    std::uint8_t abReserved2[3];
    std::uint8_t abInquiry36[4];  // 99: inquiry bytes 36 to 39
};

struct ControllerScsiDeviceArea {
    std::uint8_t bDeviceType;    // 40
    std::uint8_t abVendor[8];    // 41
    std::uint8_t abProduct[16];  // 49
    std::uint8_t abReserved[4];
    std::uint8_t abSerial[32];  // 69
    std::uint8_t bBus;          // 101
    std::uint8_t bTarget;       // 102
    std::uint8_t bLun;          // 103
};

union ControllerDeviceArea {
    std::uint8_t abRaw[kControllerDeviceAreaSize];
    ControllerPciArea pci;
    ControllerEisaArea eisa;
    ControllerFibreHostArea fibreHost;
    ControllerFibreTargetArea fibreTarget;
    ControllerScsiDeviceArea scsi;
};

struct ControllerContext {
    std::uint16_t wSignature;   // 0x4343
    std::uint16_t wVersion;     // 512
    std::uint16_t hController;  // 0 = not registered
    std::uint16_t hHost;
    std::uint16_t wSlot;  // 255 when not set
    std::uint16_t wReserved1;
    std::int32_t lPortAddress;  // 24-bit domain, area, port; -1 when not set
    std::uint32_t dwSlotType;
    std::int32_t lIndex;  // -1 after SetupContext
    std::uint32_t dwInterfaceType;
    std::uint16_t wCounter1;
    std::uint16_t wCounter2;
    std::uint32_t dwReserved2;    // copied
    std::uint32_t dwReserved3;    // 0 after SetupContext
    ControllerDeviceArea device;  // 40
    void* pFcHostContext;         // interface type 5 only; 0 here
    std::uint32_t dwActive;
    std::uint32_t dwHostFlag;      // 1 when MakeHost read the world-wide names
    std::uint32_t dwPortOrParent;  // host's controller handle (Fibre target) or port number (SCSI device)
    std::uint32_t dwRelogin;       // read by the main program; never set by the library
    std::uint32_t dwReserved4;     // copied
    void* hInfoMgr;                // information-manager handle of the device
    std::uint32_t dwReserved5;
    const void* pCallTable;  // the call table this context belongs to
};

static_assert(sizeof(void*) == 8, "the shared declarations are those of the 64-bit build");
static_assert(sizeof(ControllerPciArea) == 8);
static_assert(sizeof(ControllerFibreHostArea) == 56);
static_assert(offsetof(ControllerFibreTargetArea, bDeviceType) == 4);
static_assert(offsetof(ControllerFibreTargetArea, abVendor) == 5);
static_assert(offsetof(ControllerFibreTargetArea, abProduct) == 13);
static_assert(offsetof(ControllerFibreTargetArea, abRevision) == 29);
static_assert(offsetof(ControllerFibreTargetArea, abNodeName) == 40);
static_assert(offsetof(ControllerFibreTargetArea, abPortName) == 48);
static_assert(offsetof(ControllerFibreTargetArea, abInquiry36) == 59);
static_assert(offsetof(ControllerScsiDeviceArea, abVendor) == 1);
static_assert(offsetof(ControllerScsiDeviceArea, abProduct) == 9);
static_assert(offsetof(ControllerScsiDeviceArea, abSerial) == 29);
static_assert(offsetof(ControllerScsiDeviceArea, bBus) == 61);
static_assert(offsetof(ControllerScsiDeviceArea, bLun) == 63);
static_assert(sizeof(ControllerDeviceArea) == kControllerDeviceAreaSize);
static_assert(offsetof(ControllerContext, hController) == 4);
static_assert(offsetof(ControllerContext, hHost) == 6);
static_assert(offsetof(ControllerContext, wSlot) == 8);
static_assert(offsetof(ControllerContext, lPortAddress) == 12);
static_assert(offsetof(ControllerContext, dwSlotType) == 16);
static_assert(offsetof(ControllerContext, lIndex) == 20);
static_assert(offsetof(ControllerContext, dwInterfaceType) == 24);
static_assert(offsetof(ControllerContext, wCounter1) == 28);
static_assert(offsetof(ControllerContext, dwReserved2) == 32);
static_assert(offsetof(ControllerContext, dwReserved3) == 36);
static_assert(offsetof(ControllerContext, device) == 40);
static_assert(offsetof(ControllerContext, pFcHostContext) == 112);
static_assert(offsetof(ControllerContext, dwActive) == 120);
static_assert(offsetof(ControllerContext, dwHostFlag) == 124);
static_assert(offsetof(ControllerContext, dwPortOrParent) == 128);
static_assert(offsetof(ControllerContext, dwRelogin) == 132);
static_assert(offsetof(ControllerContext, dwReserved4) == 136);
static_assert(offsetof(ControllerContext, hInfoMgr) == 144);
static_assert(offsetof(ControllerContext, dwReserved5) == 152);
static_assert(offsetof(ControllerContext, pCallTable) == 160);
static_assert(sizeof(ControllerContext) == 168);

// ---------------------------------------------------------------------------
// Caller-side records of the selective-storage-presentation and host-mode slots.
// All bytes: no padding, the sizes hold on every build.

inline constexpr std::size_t kNexaKeyLength = 8;  // management identifier key

struct ACL_ENTRY {  // version-1 access entry
    std::uint8_t abNameA[8];
    std::uint8_t abNameB[8];
    std::uint8_t bAccess;  // bit 0: access granted
};

struct SSP2_ACLENTRY {            // version-2 access entry
    std::uint8_t abName[16];      // a Fibre Channel array controller uses the first 8
    std::uint8_t abDriveMap[32];  // byte d = 1 grants logical drive d
    std::uint8_t bAllDrives;      // 1 grants every drive
};

struct HOST_MODE_ENTRY {
    std::uint8_t bMode;
    std::uint8_t abName[16];
};

struct HOST_MODE_ATTRIBUTE {
    std::uint8_t bByte0;
    std::uint8_t bByte1;
    std::uint8_t abName[8];     // 2
    std::uint8_t abName16[16];  // 10
    std::uint8_t abValue[4];    // 26: 32 bits as the controller sent them
    std::uint8_t abFlags[4];    // 30: zero in a report; bit 0 of byte 30 marks a change
};

static_assert(sizeof(ACL_ENTRY) == 17);
static_assert(sizeof(SSP2_ACLENTRY) == 49);
static_assert(offsetof(SSP2_ACLENTRY, bAllDrives) == 48);
static_assert(sizeof(HOST_MODE_ENTRY) == 17);
static_assert(sizeof(HOST_MODE_ATTRIBUTE) == 34);
static_assert(offsetof(HOST_MODE_ATTRIBUTE, abValue) == 26);

// Capacities of the caller's row areas.
inline constexpr std::size_t kAclV1MaxEntries = 64;
inline constexpr std::size_t kAclV2MaxEntries = 91;
inline constexpr std::size_t kHostModeMaxEntries = 129;
inline constexpr std::size_t kHostAttributeMaxEntries = 127;

// Fixed sizes of other answers.
inline constexpr std::size_t kSpecialInquiryAnswerSize = 113;  // slot 87
inline constexpr std::size_t kWorldWideNameListSize = 2040;    // slot 94: u32 count, 4 bytes, 16-byte entries
inline constexpr std::size_t kWorldWideNameListMaxEntries = 127;
inline constexpr std::size_t kFeatureRowSize = 44;            // slot 113
inline constexpr std::size_t kScsiInquiryAnswerSize = 56;     // slot 114
inline constexpr std::size_t kSwitchConfigurationSize = 352;  // slots 105, 106
inline constexpr std::size_t kWorldWideNameTextSize = 17;     // slot 68: 16 digits and the terminator
inline constexpr std::size_t kLogDrvInfoSize = 26;            // slot 110: INFOMGR_DRIVE_INFO

// ---------------------------------------------------------------------------
// The call table: 120 slots, in this order. The table holds untyped function pointers;
// a caller converts slot N to its type below before calling it.

inline constexpr int kNexaCallTableSlots = 120;
typedef void (*NexaSlotFunction)(void);

enum NexaSlot {
    kSlotGetEisaId = 0,
    kSlotFindPciId = 1,
    kSlotSetupContext = 2,
    kSlotRegisterHostContext = 3,
    kSlotUnRegisterHostContext = 4,
    kSlotRegisterCtlrContext = 5,
    kSlotUnRegisterCtlrContext = 6,
    kSlotIdentifyLogicalDrive = 7,
    kSlotIdentifyController = 8,
    kSlotSenseLogDrvStatus = 9,
    kSlotIdentifyPhysicalDrive = 10,
    kSlotReadLogDrv = 11,
    kSlotWriteLogDrv = 12,
    kSlotSenseConfiguration = 13,
    kSlotSetConfiguration = 14,
    kSlotChangeConfiguration = 15,
    kSlotSetControllerParams = 16,
    kSlotSenseControllerParams = 17,
    kSlotPassThroughOperation = 18,
    kSlotSetCacheConfiguration = 19,
    kSlotSenseCacheStatus = 20,
    kSlotFlushCache = 21,
    kSlotNotifyOnEvent = 22,
    kSlotCancelEventNotify = 23,
    kSlotSenseMnPAttributes = 24,
    kSlotSetMnPThresholds = 25,
    kSlotSenseMnPThresholds = 26,
    kSlotSenseMnPViolations = 27,
    kSlotManageMnPParameters = 28,
    kSlotReadPhysicalBlock = 29,
    kSlotWritePhysicalBlock = 30,
    kSlotGetErrorResultCode = 31,
    kSlotGetBootDriveSettings = 32,
    kSlotSetBootDriveSettings = 33,
    kSlotGetLocaleSettings = 34,
    kSlotGetPrimaryOS = 35,
    kSlotGetSystemId = 36,
    kSlotGetSystemRomDate = 37,
    kSlotGetFailSafeSettings = 38,
    kSlotGetControllerOrder = 39,
    kSlotDeviceSlot = 40,
    kSlotDeviceInterface = 41,
    kSlotDeviceBus = 42,
    kSlotMakeHost = 43,
    kSlotGetTarget = 44,
    kSlotFindPciIdX = 45,
    kSlotSenseBusParameters = 46,
    kSlotSenseSubsystemInfo = 47,
    kSlotGetErrorLog = 48,
    kSlotSenseSurfaceStatus = 49,
    kSlotSetDriveTrayLEDs = 50,
    kSlotSenseDriveTrayLEDs = 51,
    kSlotReadSlotConfiguration = 52,
    kSlotReadFunctionConfiguration = 53,
    kSlotReadPhysicalSlot = 54,
    kSlotpCloneFcHostContext = 55,
    kSlotpCloneFcRootWrapper = 56,
    kSlotDeleteFcHostContext = 57,
    kSlotDeleteFcRootWrapper = 58,
    kSlotLockManagement = 59,
    kSlotisActive = 60,
    kSlotVendorId = 61,
    kSlotProductId = 62,
    kSlotProductRevisionLevel = 63,
    kSlotStartInactiveDeviceIteration = 64,
    kSlotGetNextInactiveDevice = 65,
    kSlotDeviceALPA = 66,
    kSlotGetFcEventCounter = 67,
    kSlotGetWorldWideName = 68,
    kSlotTurnOffLaser = 69,
    kSlotDropHandled = 70,
    kSlotResetLoop = 71,
    kSlotCollectBuffer = 72,
    kSlotFreeCollectBuffer = 73,
    kSlotGetFcLinkErrorCounter = 74,
    kSlotGetResidentFCMNGRVersion = 75,
    kSlotGetRemoteFCMNGRVersion = 76,
    kSlotGetNexaVersion = 77,
    kSlotStartCtlrPerfMonitoring = 78,
    kSlotSampleCtlrPerf = 79,
    kSlotStopCtlrPerfMonitoring = 80,
    kSlotGetSystemProductId = 81,
    kSlotIdentifyLogicalDriveExtended = 82,
    kSlotIdentifyPhysicalDrive2 = 83,
    kSlotPassThroughFCSCSI3 = 84,
    kSlotSenseRedControllerParams = 85,
    kSlotSetRedControllerParams = 86,
    kSlotPassThroughSpecialInquiry = 87,
    kSlotSenseExpansionConfiguration = 88,
    kSlotBackgroundActivityControl = 89,
    kSlotReportACL = 90,
    kSlotManageACL = 91,
    kSlotReadServerNameMapping = 92,
    kSlotWriteServerNameMapping = 93,
    kSlotGetWorldWideNameList = 94,
    kSlotBMICReadLogDrv = 95,
    kSlotBMICWriteLogDrv = 96,
    kSlotRescanSCSIBus = 97,
    kSlotisCISSFCDaughterBoardInstalled = 98,
    kSlotSSP2ReportACL = 99,
    kSlotSSP2ManageACL = 100,
    kSlotSSP2Disable = 101,
    kSlotFlashFirmware = 102,
    kSlotResetController = 103,
    kSlotisFibreHost = 104,
    kSlotReadSwitchConfiguration = 105,
    kSlotWriteSwitchConfiguration = 106,
    kSlotRescanSystem = 107,
    kSlotReorderLogicalDrives = 108,
    kSlotSubsystemID = 109,
    kSlotReadLogDrvInfo = 110,
    kSlotReserved111 = 111,  // not called
    kSlotReserved112 = 112,  // not called
    kSlotReportFeatures = 113,
    kSlotSCSIInquiry = 114,
    kSlotSetSurfaceDelay = 115,
    kSlotReportHostModes = 116,
    kSlotReportHostAttributes = 117,
    kSlotMaintainHostAttributes = 118,
    kSlotManageOSRegistration = 119,
};

extern "C" {

// The one entry point the main program binds by name: copies the 120 slots into
// destination for version 256 or 512 (low 16 bits) and returns 1, else 0.
typedef int (*PFN_LoadCallTable)(int version, NexaSlotFunction* destination);

// Slot types, one per slot (PFN_<export name>). Buffers are the caller's; key arguments
// point to 8 bytes. Slots noted "stub" ignore their arguments.
typedef int (*PFN_GetEisaId)(NEXA_HANDLE host, ControllerContext* context, std::uint32_t position);  // stub 0
typedef int (*PFN_FindPciId)(NEXA_HANDLE host, ControllerContext* context, std::uint8_t index, std::uint32_t classCode,
                             std::uint32_t subsystemId);  // stub 0
typedef void (*PFN_SetupContext)(NEXA_HANDLE host, ControllerContext* context, int deviceKind);
typedef int (*PFN_RegisterHostContext)(HostContext* host);
typedef void (*PFN_UnRegisterHostContext)(NEXA_HANDLE host);
typedef NEXA_HANDLE (*PFN_RegisterCtlrContext)(ControllerContext* context);
typedef void (*PFN_UnRegisterCtlrContext)(NEXA_HANDLE controller);
typedef IFACERESULT (*PFN_IdentifyLogicalDrive)(NEXA_HANDLE, std::uint8_t drive, void* buffer);
typedef IFACERESULT (*PFN_IdentifyController)(NEXA_HANDLE, void* buffer);
typedef IFACERESULT (*PFN_SenseLogDrvStatus)(NEXA_HANDLE, std::uint8_t drive, void* buffer);
typedef IFACERESULT (*PFN_IdentifyPhysicalDrive)(NEXA_HANDLE, std::uint8_t drive, void* buffer);  // stub 255
typedef IFACERESULT (*PFN_ReadLogDrv)(NEXA_HANDLE, std::uint8_t drive, std::uint32_t block, void* buffer,
                                      std::uint16_t size);
typedef IFACERESULT (*PFN_WriteLogDrv)(NEXA_HANDLE, std::uint8_t drive, std::uint32_t block, void* buffer,
                                       std::uint16_t size);
typedef IFACERESULT (*PFN_SenseConfiguration)(NEXA_HANDLE, std::uint8_t drive, void* buffer);
typedef IFACERESULT (*PFN_SetConfiguration)(NEXA_HANDLE, std::uint8_t drive, void* buffer);
typedef IFACERESULT (*PFN_ChangeConfiguration)(NEXA_HANDLE, std::uint8_t drive, void* buffer);
typedef IFACERESULT (*PFN_SetControllerParams)(NEXA_HANDLE, void* buffer);
typedef IFACERESULT (*PFN_SenseControllerParams)(NEXA_HANDLE, void* buffer);
typedef IFACERESULT (*PFN_PassThroughOperation)(NEXA_HANDLE, std::uint8_t bus, std::uint8_t target, std::uint8_t lun,
                                                void* cdb, std::uint8_t cdbLength, void* buffer, std::uint32_t size,
                                                std::uint32_t direction, void* result);  // stub 255
typedef IFACERESULT (*PFN_SetCacheConfiguration)(NEXA_HANDLE, void* buffer);
typedef IFACERESULT (*PFN_SenseCacheStatus)(NEXA_HANDLE, void* buffer);
typedef IFACERESULT (*PFN_FlushCache)(NEXA_HANDLE, std::uint16_t argument);  // stub 255
typedef IFACERESULT (*PFN_NotifyOnEvent)(NEXA_HANDLE, void* buffer);         // stub 255
typedef IFACERESULT (*PFN_CancelEventNotify)(NEXA_HANDLE);                   // stub 255
typedef IFACERESULT (*PFN_SenseMnPAttributes)(NEXA_HANDLE, std::uint8_t a, std::uint8_t b, std::uint8_t c,
                                              void* buffer);
typedef IFACERESULT (*PFN_SetMnPThresholds)(NEXA_HANDLE, std::uint8_t, std::uint32_t);    // stub 255
typedef IFACERESULT (*PFN_SenseMnPThresholds)(NEXA_HANDLE, std::uint8_t, std::uint32_t);  // stub 255
typedef IFACERESULT (*PFN_SenseMnPViolations)(NEXA_HANDLE, std::uint32_t);                // stub 255
typedef IFACERESULT (*PFN_ManageMnPParameters)(NEXA_HANDLE, std::uint8_t parameter, std::uint8_t flag, void* buffer);
typedef IFACERESULT (*PFN_ReadPhysicalBlock)(NEXA_HANDLE, std::uint8_t bus, std::uint8_t target, std::uint32_t block,
                                             void* buffer, std::uint16_t size);
typedef IFACERESULT (*PFN_WritePhysicalBlock)(NEXA_HANDLE, std::uint8_t bus, std::uint8_t target, std::uint32_t block,
                                              void* buffer, std::uint16_t size);
typedef COMMANDRESULT (*PFN_GetErrorResultCode)(void);
typedef int (*PFN_GetBootDriveSettings)(NEXA_HANDLE host, std::uint32_t);  // stub 0
typedef int (*PFN_SetBootDriveSettings)(NEXA_HANDLE host, std::uint32_t);  // stub 0
typedef int (*PFN_GetLocaleSettings)(NEXA_HANDLE host, std::uint32_t);     // stub 0
typedef int (*PFN_GetPrimaryOS)(NEXA_HANDLE host, std::uint32_t);          // stub 0
typedef int (*PFN_GetSystemId)(NEXA_HANDLE host, std::uint32_t);           // stub 0
typedef int (*PFN_GetSystemRomDate)(NEXA_HANDLE host, std::uint32_t);      // stub 0
typedef int (*PFN_GetFailSafeSettings)(NEXA_HANDLE host, void*);           // stub 0
typedef int (*PFN_GetControllerOrder)(NEXA_HANDLE host, std::uint32_t);    // stub 0
typedef std::uint16_t (*PFN_DeviceSlot)(NEXA_HANDLE);                      // 255 when not registered
typedef std::uint32_t (*PFN_DeviceInterface)(NEXA_HANDLE);                 // InterfaceType, 0 when not registered
typedef std::uint32_t (*PFN_DeviceBus)(NEXA_HANDLE);                       // SlotType, 0 when not registered
typedef int (*PFN_MakeHost)(NEXA_HANDLE host, NEXA_HANDLE controller);
typedef int (*PFN_GetTarget)(NEXA_HANDLE host, NEXA_HANDLE controller, ControllerContext* context, std::uint8_t index);
typedef int (*PFN_FindPciIdX)(NEXA_HANDLE host, ControllerContext* context, std::uint8_t index, std::uint32_t classCode,
                              std::uint32_t subsystemId);
typedef IFACERESULT (*PFN_SenseBusParameters)(NEXA_HANDLE, std::uint8_t a, std::uint8_t b, void* buffer);
typedef IFACERESULT (*PFN_SenseSubsystemInfo)(NEXA_HANDLE, void* buffer);
typedef IFACERESULT (*PFN_GetErrorLog)(NEXA_HANDLE, void* buffer);  // stub 255
typedef IFACERESULT (*PFN_SenseSurfaceStatus)(NEXA_HANDLE, void* buffer);
typedef IFACERESULT (*PFN_SetDriveTrayLEDs)(NEXA_HANDLE, void* buffer);
typedef IFACERESULT (*PFN_SenseDriveTrayLEDs)(NEXA_HANDLE, void* buffer);
typedef int (*PFN_ReadSlotConfiguration)(NEXA_HANDLE, std::uint32_t, void*);             // stub 129
typedef int (*PFN_ReadFunctionConfiguration)(NEXA_HANDLE, std::uint32_t, void*);         // stub 129
typedef int (*PFN_ReadPhysicalSlot)(NEXA_HANDLE, std::uint32_t, void*);                  // stub 129
typedef void* (*PFN_pCloneFcHostContext)(NEXA_HANDLE, void* reference);                  // stub 0
typedef std::uint32_t (*PFN_pCloneFcRootWrapper)(NEXA_HANDLE, std::uint32_t reference);  // stub 0
typedef int (*PFN_DeleteFcHostContext)(NEXA_HANDLE, void* reference);                    // stub: first argument
typedef int (*PFN_DeleteFcRootWrapper)(NEXA_HANDLE, std::uint32_t reference);            // stub: first argument
typedef IFACERESULT (*PFN_LockManagement)(NEXA_HANDLE, std::int32_t seconds, std::uint8_t flag, void* buffer);
typedef int (*PFN_isActive)(NEXA_HANDLE);
typedef IFACERESULT (*PFN_VendorId)(NEXA_HANDLE, void* out);                          // 8 bytes
typedef IFACERESULT (*PFN_ProductId)(NEXA_HANDLE, void* out);                         // 16 bytes
typedef IFACERESULT (*PFN_ProductRevisionLevel)(NEXA_HANDLE, void* out);              // 4 bytes
typedef int (*PFN_StartInactiveDeviceIteration)(ControllerContext*);                  // stub 255
typedef int (*PFN_GetNextInactiveDevice)(ControllerContext*, std::uint32_t* status);  // stub 255
typedef std::int32_t (*PFN_DeviceALPA)(NEXA_HANDLE);                                  // -1 when not registered
typedef IFACERESULT (*PFN_GetFcEventCounter)(NEXA_HANDLE, void*);                     // stub 255
typedef IFACERESULT (*PFN_GetWorldWideName)(NEXA_HANDLE, char* text);                 // room for kWorldWideNameTextSize
typedef IFACERESULT (*PFN_TurnOffLaser)(NEXA_HANDLE);                                 // stub 255
typedef IFACERESULT (*PFN_DropHandled)(NEXA_HANDLE);                                  // stub 255
typedef IFACERESULT (*PFN_ResetLoop)(NEXA_HANDLE);                                    // stub 255
typedef IFACERESULT (*PFN_CollectBuffer)(NEXA_HANDLE, void*);                         // stub 255
typedef IFACERESULT (*PFN_FreeCollectBuffer)(NEXA_HANDLE, void*);                     // stub 255
typedef IFACERESULT (*PFN_GetFcLinkErrorCounter)(NEXA_HANDLE, void*);                 // stub 255
typedef IFACERESULT (*PFN_GetResidentFCMNGRVersion)(NEXA_HANDLE, void*);              // stub 255
typedef IFACERESULT (*PFN_GetRemoteFCMNGRVersion)(NEXA_HANDLE, void*);                // stub 255
typedef int (*PFN_GetNexaVersion)(void);
typedef IFACERESULT (*PFN_StartCtlrPerfMonitoring)(NEXA_HANDLE);  // stub 255
typedef IFACERESULT (*PFN_SampleCtlrPerf)(NEXA_HANDLE, void*);    // stub 255
typedef IFACERESULT (*PFN_StopCtlrPerfMonitoring)(NEXA_HANDLE);   // stub 255
typedef int (*PFN_GetSystemProductId)(NEXA_HANDLE host, void*);   // stub 0
typedef IFACERESULT (*PFN_IdentifyLogicalDriveExtended)(NEXA_HANDLE, std::uint8_t drive, void* buffer);
typedef IFACERESULT (*PFN_IdentifyPhysicalDrive2)(NEXA_HANDLE, std::uint8_t drive, void* buffer);
typedef IFACERESULT (*PFN_PassThroughFCSCSI3)(NEXA_HANDLE, void*);  // stub 255
typedef IFACERESULT (*PFN_SenseRedControllerParams)(NEXA_HANDLE, void* buffer);
typedef IFACERESULT (*PFN_SetRedControllerParams)(NEXA_HANDLE, void* buffer);
typedef IFACERESULT (*PFN_PassThroughSpecialInquiry)(NEXA_HANDLE, std::uint8_t drive, void* answer,
                                                     ESCSIDEVICESTATUS* status);  // answer: 113 bytes
typedef IFACERESULT (*PFN_SenseExpansionConfiguration)(NEXA_HANDLE, void* buffer);
typedef IFACERESULT (*PFN_BackgroundActivityControl)(NEXA_HANDLE, std::uint8_t mode);
typedef IFACERESULT (*PFN_ReportACL)(NEXA_HANDLE, std::uint8_t drive, const std::uint8_t* key, std::uint8_t* count,
                                     ACL_ENTRY* entries, std::uint8_t* enabled);
typedef IFACERESULT (*PFN_ManageACL)(NEXA_HANDLE, std::uint8_t drive, const std::uint8_t* currentKey,
                                     const std::uint8_t* newKey, std::uint8_t count, const ACL_ENTRY* entries,
                                     std::uint8_t enable);
typedef IFACERESULT (*PFN_ReadServerNameMapping)(NEXA_HANDLE, void* buffer, std::uint32_t size);
typedef IFACERESULT (*PFN_WriteServerNameMapping)(NEXA_HANDLE, void* buffer, std::uint32_t size);
typedef IFACERESULT (*PFN_GetWorldWideNameList)(NEXA_HANDLE, void* answer);  // kWorldWideNameListSize bytes
typedef IFACERESULT (*PFN_BMICReadLogDrv)(NEXA_HANDLE, std::uint8_t drive, std::uint32_t block, void* buffer,
                                          std::uint16_t size);
typedef IFACERESULT (*PFN_BMICWriteLogDrv)(NEXA_HANDLE, std::uint8_t drive, std::uint32_t block, void* buffer,
                                           std::uint16_t size);
typedef IFACERESULT (*PFN_RescanSCSIBus)(NEXA_HANDLE);
typedef int (*PFN_isCISSFCDaughterBoardInstalled)(NEXA_HANDLE);
typedef IFACERESULT (*PFN_SSP2ReportACL)(NEXA_HANDLE, const std::uint8_t* key, std::uint8_t* count,
                                         SSP2_ACLENTRY* entries, std::uint32_t* generation);
typedef IFACERESULT (*PFN_SSP2ManageACL)(NEXA_HANDLE, const std::uint8_t* currentKey, const std::uint8_t* newKey,
                                         std::uint8_t count, const SSP2_ACLENTRY* entries, std::uint32_t generation);
typedef IFACERESULT (*PFN_SSP2Disable)(NEXA_HANDLE, const std::uint8_t* currentKey);
typedef IFACERESULT (*PFN_FlashFirmware)(NEXA_HANDLE, const void* image, std::uint32_t size);  // 255: not supported
typedef int (*PFN_ResetController)(NEXA_HANDLE);                                               // stub 0
typedef int (*PFN_isFibreHost)(NEXA_HANDLE);                                                   // stub 0
typedef IFACERESULT (*PFN_ReadSwitchConfiguration)(NEXA_HANDLE, void* buffer);                 // 352 bytes
typedef IFACERESULT (*PFN_WriteSwitchConfiguration)(NEXA_HANDLE, void* buffer);                // 352 bytes
typedef int (*PFN_RescanSystem)(void);
typedef IFACERESULT (*PFN_ReorderLogicalDrives)(NEXA_HANDLE, void* buffer);
typedef std::uint32_t (*PFN_SubsystemID)(NEXA_HANDLE);
typedef IFACERESULT (*PFN_ReadLogDrvInfo)(NEXA_HANDLE, std::uint8_t drive, void* answer);     // 26 bytes
typedef IFACERESULT (*PFN_ReportFeatures)(NEXA_HANDLE, std::uint32_t* rowCount, void* rows);  // 44-byte rows
typedef IFACERESULT (*PFN_SCSIInquiry)(NEXA_HANDLE, void* answer);  // kScsiInquiryAnswerSize bytes
typedef IFACERESULT (*PFN_SetSurfaceDelay)(NEXA_HANDLE, void* buffer);
typedef IFACERESULT (*PFN_ReportHostModes)(NEXA_HANDLE, const std::uint8_t* key, std::uint32_t* count,
                                           HOST_MODE_ENTRY* entries, std::uint32_t* generation);
typedef IFACERESULT (*PFN_ReportHostAttributes)(NEXA_HANDLE, const std::uint8_t* key, std::uint32_t* count,
                                                HOST_MODE_ATTRIBUTE* entries, std::uint32_t* generation);
typedef IFACERESULT (*PFN_MaintainHostAttributes)(NEXA_HANDLE, const std::uint8_t* currentKey,
                                                  const std::uint8_t* newKey, std::uint32_t count,
                                                  const HOST_MODE_ATTRIBUTE* entries, std::uint32_t generation);
typedef IFACERESULT (*PFN_ManageOSRegistration)(NEXA_HANDLE, std::uint8_t drive,
                                                int action);  // 0 register, 1 deregister

}  // extern "C"

#endif  // NEXA_NEXACALLTABLE_H
