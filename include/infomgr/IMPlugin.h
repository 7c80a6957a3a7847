// Binary interface between libvlmimgr and its device plug-ins: the request a plug-in
// receives (IM_REQUEST), the request codes, the answer and pass-through records and
// the entry point IM_service_request. One declaration, shared by every deliverable.
#ifndef INFOMGR_IMPLUGIN_H
#define INFOMGR_IMPLUGIN_H

#include "infomgr/InfoMgr.h"

// Records that hold a pointer keep the 32-bit field order with the natural layout of
// this 64-bit build (the 32-bit sizes are noted beside them); every other record keeps
// its sizes and offsets exactly. Length words that carry a record size mean sizeof.

// ---------------------------------------------------------------------------
// Request codes (IM_CMDBUF::wCommand).
inline constexpr IM_WORD IM_CMD_ENUM_HOST_CTLR = 1;             // IM_HC_DETAILS
inline constexpr IM_WORD IM_CMD_ENUM_REMOTE_CTLR = 2;           // IM_RC_DETAILS
inline constexpr IM_WORD IM_CMD_ENUM_CHASSIS = 3;               // IM_CH_DETAILS
inline constexpr IM_WORD IM_CMD_ENUM_PHYS_DRIVE = 4;            // IM_PHY_DRV_DETAILS
inline constexpr IM_WORD IM_CMD_ENUM_LOG_DRIVE = 5;             // IM_LOG_DRV_DETAILS
inline constexpr IM_WORD IM_CMD_GET_HOST_DEVICE_INFO = 6;       // IM_HOST_DEVICE_INFO
inline constexpr IM_WORD IM_CMD_GET_HOST_FIBRE_INFO = 7;        // IM_FIBRE_DEVICE_INFO
inline constexpr IM_WORD IM_CMD_GET_REMOTE_FIBRE_INFO = 8;      // IM_FIBRE_DEVICE_INFO
inline constexpr IM_WORD IM_CMD_GET_PRESENCE = 9;               // IM_PRESENCE_INFO
inline constexpr IM_WORD IM_CMD_GET_PHYS_DRIVE_SCSI_ADDR = 10;  // IM_SCSI_ADDR_INFO
inline constexpr IM_WORD IM_CMD_GET_LOG_DRIVE_SCSI_ADDR = 11;   // IM_SCSI_ADDR_INFO
inline constexpr IM_WORD IM_CMD_BMIC_HOST_CTLR = 12;            // IM_PASSTHRU_BUF
inline constexpr IM_WORD IM_CMD_BMIC_REMOTE_CTLR = 13;          // IM_PASSTHRU_BUF
inline constexpr IM_WORD IM_CMD_SCSI_REMOTE_CTLR = 14;          // IM_PASSTHRU_BUF
inline constexpr IM_WORD IM_CMD_SCSI_PHYS_DRIVE = 15;           // IM_PASSTHRU_BUF
inline constexpr IM_WORD IM_CMD_SCSI_LOG_DRIVE = 16;            // IM_PASSTHRU_BUF
inline constexpr IM_WORD IM_CMD_GET_HOST_CTLR_VERSION = 17;     // IM_VER_INFO
inline constexpr IM_WORD IM_CMD_GET_REMOTE_CTLR_VERSION = 18;   // IM_VER_INFO
inline constexpr IM_WORD IM_CMD_GET_CHASSIS_VERSION = 19;       // IM_VER_INFO
inline constexpr IM_WORD IM_CMD_GET_PHYS_DRIVE_VERSION = 20;    // IM_VER_INFO
inline constexpr IM_WORD IM_CMD_GET_LOG_DRIVE_VERSION = 21;     // IM_VER_INFO
inline constexpr IM_WORD IM_CMD_GET_SYSTEM_VERSION = 22;        // IM_VER_INFO, no device path
inline constexpr IM_WORD IM_CMD_GET_ENV_VERSION = 23;           // IM_VER_INFO, no device path
inline constexpr IM_WORD IM_CMD_READ_ENV_VARIABLE = 24;         // IM_EV_DATA, no device path
inline constexpr IM_WORD IM_CMD_WRITE_ENV_VARIABLE = 25;        // IM_EV_DATA, no device path
inline constexpr IM_WORD IM_CMD_DELETE_ENV_VARIABLE = 26;       // IM_EV_DATA, no device path
inline constexpr IM_WORD IM_CMD_ENUM_REMOTE_DEVICE = 27;        // IM_RD_DETAILS
inline constexpr IM_WORD IM_CMD_GET_REMOTE_DEVICE_INFO = 28;    // IM_REMOTE_DEVICE_INFO
inline constexpr IM_WORD IM_CMD_GET_DRIVE_DETAILS = 29;         // IM_DRIVE_DETAILS
inline constexpr IM_WORD IM_CMD_SCSI_HOST_CTLR = 30;            // IM_PASSTHRU_BUF
inline constexpr IM_WORD IM_CMD_REGISTER_NEW_DISK = 31;         // IM_REGNEWDISK
inline constexpr IM_WORD IM_CMD_DEREGISTER_LOG_DRIVE = 32;      // 26 zero bytes (IM_DEREGDISK first)
inline constexpr IM_WORD IM_CMD_REGISTER_LOG_DRIVE = 33;        // 10 zero bytes
inline constexpr IM_WORD IM_CMD_LAST = IM_CMD_REGISTER_LOG_DRIVE;

// Opcode byte of the 16-byte BMIC command block handed to the plug-ins.
inline constexpr IM_BYTE IM_BMIC_OPCODE_READ = 0x26;
inline constexpr IM_BYTE IM_BMIC_OPCODE_WRITE = 0x27;
inline constexpr IM_BYTE IM_BMIC_CDB_SIZE = 16;
inline constexpr IM_WORD IM_MAX_SENSE_LENGTH = 40;

// ---------------------------------------------------------------------------
// The request. 32-bit sizes: IM_SHAREDLIBRARYINDEX 8, IM_DEVICEPATH 400, IM_CMDBUF 16,
// IM_REQUEST 416; here the pointer pIM_SOIndex moves every later device-path field by 8.

struct IM_SHAREDLIBRARYINDEX {
    IM_DWORD dwDriverIndex;  // always 0
    IM_PVOID pIM_SOIndex;    // entry point of the plug-in that found the object
};

struct IM_DEVICEPATH {
    IM_SHAREDLIBRARYINDEX stSharedLibraryIndex;
    IM_DWORD dwSubSystemID;  // host controller: IM_HC_DETAILS::dwID
    IM_WORD wSlot;           // host controller: wSlotNumber
    IM_WORD wFunctionNumber;
    IM_WORD wNodeNumber;     // host controller: wNSCNodeNumber
    IM_WORD wHostCtlrIndex;  // reduced by the plug-in's base before each call
    IM_WORD wHostAdapterObjectId;
    IM_BYTE abWorldWideName[8];  // Fibre Channel remote device
    IM_DWORD dwRemoteCtlrIndex;
    IM_WORD wRemoteAdapterObjectId;  // Fibre Channel remote device: wDeviceObjectId
    IM_BYTE abChassisSerialNumber[32];
    IM_DWORD dwChassisIndex;
    IM_BYTE abPDSerialNumber[251];
    IM_BYTE bScsiId;
    IM_BYTE bBusNumber;
    IM_BYTE bLun;
    IM_DWORD dwPhyDrvIndex;
    IM_DWORD dwLogicalVolumeNumber;
    IM_DWORD dwLogDrvIndex;
    IM_BYTE abControllerSerialNumber[32];  // host-array remote device
    IM_BYTE abControllerLUNAddr[8];
    IM_BYTE abLogicalVolLUNAddr[8];
    IM_DWORD dwRemoteDeviceIndex;  // kept equal to dwRemoteCtlrIndex
    IM_DWORD dwParentType;         // host-array disk detection: 0x8000 or 0x8007; else 0
};

struct IM_CMDBUF {
    IM_WORD wCommand;
    IM_PVOID pBuffer;
    IM_DWORD dwBufferLength;  // the plug-in may set it to the length of its answer
    IM_DWORD dwDriverIndex;   // always 0
};

struct IM_REQUEST {
    IM_DEVICEPATH stDevPath;
    IM_CMDBUF stCmdBuf;
};
typedef IM_REQUEST* PIM_REQUEST;

static_assert(sizeof(IM_SHAREDLIBRARYINDEX) == 16);
static_assert(offsetof(IM_SHAREDLIBRARYINDEX, pIM_SOIndex) == 8);
// Device-path offsets: the 32-bit offset plus 8 for every field after the pointer.
static_assert(offsetof(IM_DEVICEPATH, dwSubSystemID) == 8 + 8);
static_assert(offsetof(IM_DEVICEPATH, wSlot) == 12 + 8);
static_assert(offsetof(IM_DEVICEPATH, wFunctionNumber) == 14 + 8);
static_assert(offsetof(IM_DEVICEPATH, wNodeNumber) == 16 + 8);
static_assert(offsetof(IM_DEVICEPATH, wHostCtlrIndex) == 18 + 8);
static_assert(offsetof(IM_DEVICEPATH, wHostAdapterObjectId) == 20 + 8);
static_assert(offsetof(IM_DEVICEPATH, abWorldWideName) == 22 + 8);
static_assert(offsetof(IM_DEVICEPATH, dwRemoteCtlrIndex) == 32 + 8);
static_assert(offsetof(IM_DEVICEPATH, wRemoteAdapterObjectId) == 36 + 8);
static_assert(offsetof(IM_DEVICEPATH, abChassisSerialNumber) == 38 + 8);
static_assert(offsetof(IM_DEVICEPATH, dwChassisIndex) == 72 + 8);
static_assert(offsetof(IM_DEVICEPATH, abPDSerialNumber) == 76 + 8);
static_assert(offsetof(IM_DEVICEPATH, bScsiId) == 327 + 8);
static_assert(offsetof(IM_DEVICEPATH, bBusNumber) == 328 + 8);
static_assert(offsetof(IM_DEVICEPATH, bLun) == 329 + 8);
static_assert(offsetof(IM_DEVICEPATH, dwPhyDrvIndex) == 332 + 8);
static_assert(offsetof(IM_DEVICEPATH, dwLogicalVolumeNumber) == 336 + 8);
static_assert(offsetof(IM_DEVICEPATH, dwLogDrvIndex) == 340 + 8);
static_assert(offsetof(IM_DEVICEPATH, abControllerSerialNumber) == 344 + 8);
static_assert(offsetof(IM_DEVICEPATH, abControllerLUNAddr) == 376 + 8);
static_assert(offsetof(IM_DEVICEPATH, abLogicalVolLUNAddr) == 384 + 8);
static_assert(offsetof(IM_DEVICEPATH, dwRemoteDeviceIndex) == 392 + 8);
static_assert(offsetof(IM_DEVICEPATH, dwParentType) == 396 + 8);
static_assert(sizeof(IM_DEVICEPATH) == 400 + 8);
static_assert(sizeof(IM_CMDBUF) == 24);
static_assert(offsetof(IM_CMDBUF, pBuffer) == 8);
static_assert(offsetof(IM_CMDBUF, dwBufferLength) == 16);
static_assert(offsetof(IM_CMDBUF, dwDriverIndex) == 20);
static_assert(offsetof(IM_REQUEST, stCmdBuf) == sizeof(IM_DEVICEPATH));
static_assert(sizeof(IM_REQUEST) == 432);

// ---------------------------------------------------------------------------
// Answer records (no pointers: exact sizes and offsets).

struct IM_HC_DETAILS {
    IM_DWORD dwBusType;
    IM_WORD wSlotNumber;
    IM_DWORD dwID;
    IM_WORD wFunctionNumber;
    IM_WORD wState;
    IM_WORD wNSCNodeNumber;
    IM_WORD wAdapterObjectId;
    IM_BYTE abControllerLUNAddr[8];
};

struct IM_RC_DETAILS {
    IM_BYTE abWorldWideName[8];
    IM_BYTE bNodeState;
    IM_WORD wDeviceObjectId;
    IM_BYTE abControllerSerialNumber[32];
    IM_BYTE abControllerLUNAddr[8];
};
typedef IM_RC_DETAILS IM_RD_DETAILS;

struct IM_CH_DETAILS {
    IM_BYTE abChassisSerialNumber[32];
};

struct IM_SCSI_ADDR_INFO {
    IM_BYTE bBusNumber;
    IM_BYTE bTargetId;
    IM_BYTE bLun;
};

struct IM_PHY_DRV_DETAILS {
    IM_BYTE abPDSerialNumber[251];
    IM_BYTE abCtlrLunInfo[8];
    IM_SCSI_ADDR_INFO stScsiAddrInfo;
};

struct IM_LOG_DRV_DETAILS {
    IM_DWORD dwLogicalVolumeNumber;
    IM_BYTE abLogicalVolLUNAddr[8];
    IM_BYTE abControllerLUNAddr[8];
};

struct IM_EISA_DEV_INFO {
    IM_DWORD dwEisaId;
};

struct IM_PCI_DEV_INFO {
    IM_WORD wPciVendorID;
    IM_WORD wPciDeviceID;
    IM_DWORD dwPciClassCode;
    IM_DWORD dwPciSubsystemID;
};

struct IM_HOST_DEVICE_INFO {
    IM_DWORD dwBusType;
    IM_WORD wSlotNumber;
    union {
        IM_EISA_DEV_INFO stEisaDevInfo;
        IM_PCI_DEV_INFO stPciDevInfo;
    } type;
    IM_BYTE abSerialNumber[64];
};

struct IM_FIBRE_DEVICE_INFO {
    IM_BYTE abNodeName[8];
    IM_BYTE abPortName[8];
    IM_BYTE bRole;
    IM_BYTE bDomain;
    IM_BYTE bArea;
    IM_BYTE bPort;
};

struct IM_SCSI_BUS_DEVICE_INFO {
    IM_BYTE bPort;
    IM_BYTE bScsiID;
    IM_BYTE abSerialNumber[32];
};

struct IM_REMOTE_DEVICE_INFO {
    IM_WORD wDeviceType;
    IM_BYTE bBusType;
    IM_BYTE abVendorID[8];
    IM_BYTE abProductID[16];
    IM_SCSI_ADDR_INFO stScsiAddrInfo;
    union {
        IM_SCSI_BUS_DEVICE_INFO sScsiDev;
        IM_FIBRE_DEVICE_INFO sFibreDev;
    } info;
};

struct IM_PRESENCE_INFO {
    IM_BYTE bPresence;  // 0 present (the device answered), 1 absent
};

struct IM_DRIVE_DETAILS {
    IM_BYTE abDriveAccessName[24];
    IM_WORD wDriveStatus;
};

struct IM_VER_INFO {
    IM_DWORD dwSOVersion;            // version of the plug-in
    IM_DWORD dwDrvInterfaceVersion;  // version of the driver interface
};

struct IM_REGNEWDISK {
    IM_WORD wDataType;  // which member of type is valid
    union {
        IM_WORD wBmicLun;
        IM_BYTE bLunAddress[8];
    } type;
};

struct IM_DEREGDISK {
    IM_BYTE bReserved;  // the record carries no fields
};

// Holds pointers; 32-bit size 12.
struct IM_EV_DATA {
    IM_PVOID pEvName;     // the name's bytes, not NUL-terminated
    IM_DWORD dwEvLength;  // room in pEvValue; on return the value's length
    IM_PVOID pEvValue;
};

static_assert(sizeof(IM_HC_DETAILS) == 28);
static_assert(offsetof(IM_HC_DETAILS, wSlotNumber) == 4);
static_assert(offsetof(IM_HC_DETAILS, dwID) == 8);
static_assert(offsetof(IM_HC_DETAILS, wFunctionNumber) == 12);
static_assert(offsetof(IM_HC_DETAILS, wState) == 14);
static_assert(offsetof(IM_HC_DETAILS, wNSCNodeNumber) == 16);
static_assert(offsetof(IM_HC_DETAILS, wAdapterObjectId) == 18);
static_assert(offsetof(IM_HC_DETAILS, abControllerLUNAddr) == 20);
static_assert(sizeof(IM_RC_DETAILS) == 52);
static_assert(offsetof(IM_RC_DETAILS, bNodeState) == 8);
static_assert(offsetof(IM_RC_DETAILS, wDeviceObjectId) == 10);
static_assert(offsetof(IM_RC_DETAILS, abControllerSerialNumber) == 12);
static_assert(offsetof(IM_RC_DETAILS, abControllerLUNAddr) == 44);
static_assert(sizeof(IM_CH_DETAILS) == 32);
static_assert(sizeof(IM_SCSI_ADDR_INFO) == 3);
static_assert(sizeof(IM_PHY_DRV_DETAILS) == 262);
static_assert(offsetof(IM_PHY_DRV_DETAILS, abCtlrLunInfo) == 251);
static_assert(offsetof(IM_PHY_DRV_DETAILS, stScsiAddrInfo) == 259);
static_assert(sizeof(IM_LOG_DRV_DETAILS) == 20);
static_assert(offsetof(IM_LOG_DRV_DETAILS, abLogicalVolLUNAddr) == 4);
static_assert(offsetof(IM_LOG_DRV_DETAILS, abControllerLUNAddr) == 12);
static_assert(sizeof(IM_EISA_DEV_INFO) == 4);
static_assert(sizeof(IM_PCI_DEV_INFO) == 12);
static_assert(offsetof(IM_PCI_DEV_INFO, dwPciClassCode) == 4);
static_assert(offsetof(IM_PCI_DEV_INFO, dwPciSubsystemID) == 8);
static_assert(sizeof(IM_HOST_DEVICE_INFO) == 84);
static_assert(offsetof(IM_HOST_DEVICE_INFO, type) == 8);
static_assert(offsetof(IM_HOST_DEVICE_INFO, abSerialNumber) == 20);
static_assert(sizeof(IM_HOST_DEVICE_INFO) == sizeof(INFOMGR_HOST_DEVICE_INFO));
static_assert(sizeof(IM_FIBRE_DEVICE_INFO) == 20);
static_assert(offsetof(IM_FIBRE_DEVICE_INFO, bRole) == 16);
static_assert(sizeof(IM_FIBRE_DEVICE_INFO) == sizeof(INFOMGR_FIBRE_DEVICE_INFO));
static_assert(sizeof(IM_SCSI_BUS_DEVICE_INFO) == 34);
static_assert(sizeof(IM_REMOTE_DEVICE_INFO) == 64);
static_assert(offsetof(IM_REMOTE_DEVICE_INFO, abVendorID) == 3);
static_assert(offsetof(IM_REMOTE_DEVICE_INFO, abProductID) == 11);
static_assert(offsetof(IM_REMOTE_DEVICE_INFO, stScsiAddrInfo) == 27);
static_assert(offsetof(IM_REMOTE_DEVICE_INFO, info) == 30);
static_assert(sizeof(IM_REMOTE_DEVICE_INFO) == sizeof(INFOMGR_REMOTE_DEVICE_INFO));
static_assert(sizeof(IM_PRESENCE_INFO) == 1);
static_assert(sizeof(IM_DRIVE_DETAILS) == 26);
static_assert(offsetof(IM_DRIVE_DETAILS, wDriveStatus) == 24);
static_assert(sizeof(IM_DRIVE_DETAILS) == sizeof(INFOMGR_DRIVE_INFO));
static_assert(sizeof(IM_VER_INFO) == 8);
static_assert(sizeof(IM_REGNEWDISK) == 10);
static_assert(offsetof(IM_REGNEWDISK, type) == 2);
static_assert(sizeof(IM_DEREGDISK) == 1);
static_assert(sizeof(IM_EV_DATA) == 24);
static_assert(offsetof(IM_EV_DATA, dwEvLength) == 8);
static_assert(offsetof(IM_EV_DATA, pEvValue) == 16);

// ---------------------------------------------------------------------------
// Pass-through records of codes 12 to 16 and 30.

// Holds pointers; 32-bit size 24. bIoBufferSize and bAddlIoBufferSize carry
// sizeof(IM_SCSI_RETURN_DATA) and sizeof(IM_ADDL_DATA).
struct IM_PASSTHRU_BUF {
    IM_PVOID pCDB;
    IM_BYTE bCdbSize;
    IM_PVOID pIoBuffer;  // IM_SCSI_RETURN_DATA
    IM_BYTE bIoBufferSize;
    IM_PVOID pAddlIoBuffer;  // IM_ADDL_DATA
    IM_BYTE bAddlIoBufferSize;
};

// Holds a pointer; 32-bit size 56.
struct IM_SCSI_RETURN_DATA {
    IM_BYTE abSenseInfo[40];   // sense data out
    IM_WORD wSenseInfoLength;  // room for sense in; sense length out (<= 40)
    IM_PVOID pBuf;             // data buffer
    IM_DWORD dwBufferLength;   // data length in; bytes returned out
    IM_BYTE bDeviceStatus;
    IM_WORD wCommandStatus;
};

struct IM_ADDL_DATA {
    IM_DWORD dwTimeout;      // seconds
    IM_BYTE bReadWriteFlag;  // 1 read, 2 write
    IM_DWORD dwFlags;        // host SCSI flags
};

static_assert(sizeof(IM_PASSTHRU_BUF) == 48);
static_assert(offsetof(IM_PASSTHRU_BUF, bCdbSize) == 8);
static_assert(offsetof(IM_PASSTHRU_BUF, pIoBuffer) == 16);
static_assert(offsetof(IM_PASSTHRU_BUF, bIoBufferSize) == 24);
static_assert(offsetof(IM_PASSTHRU_BUF, pAddlIoBuffer) == 32);
static_assert(offsetof(IM_PASSTHRU_BUF, bAddlIoBufferSize) == 40);
static_assert(sizeof(IM_SCSI_RETURN_DATA) == 64);
static_assert(offsetof(IM_SCSI_RETURN_DATA, wSenseInfoLength) == 40);
static_assert(offsetof(IM_SCSI_RETURN_DATA, pBuf) == 48);
static_assert(offsetof(IM_SCSI_RETURN_DATA, dwBufferLength) == 56);
static_assert(offsetof(IM_SCSI_RETURN_DATA, bDeviceStatus) == 60);
static_assert(offsetof(IM_SCSI_RETURN_DATA, wCommandStatus) == 62);
static_assert(sizeof(IM_ADDL_DATA) == 12);
static_assert(offsetof(IM_ADDL_DATA, bReadWriteFlag) == 4);
static_assert(offsetof(IM_ADDL_DATA, dwFlags) == 8);

// ---------------------------------------------------------------------------
// The plug-in entry point, exported by every plug-in under this plain name.
inline constexpr const char IM_SERVICE_REQUEST_SYMBOL[] = "IM_service_request";

extern "C" {
typedef int IM_SERVICE_REQUEST_FUNC(PIM_REQUEST pstRequestbuf);
typedef IM_SERVICE_REQUEST_FUNC* PIM_SERVICE_REQUEST;

int IM_service_request(PIM_REQUEST pstRequestbuf);
}

#endif  // INFOMGR_IMPLUGIN_H
