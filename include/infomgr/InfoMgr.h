// Exported C interface of the information manager libvlmimgr: object, information,
// set and control codes, status values, the records exchanged and the eleven functions.
// One declaration, shared by libvlmimgr, libNexa and the plug-ins.
#ifndef INFOMGR_INFOMGR_H
#define INFOMGR_INFOMGR_H

#include <cstddef>
#include <cstdint>

// Base types (little-endian, natural alignment).
typedef std::uint8_t IM_BYTE;
typedef std::uint16_t IM_WORD;
typedef std::uint32_t IM_DWORD;
typedef std::int32_t IM_LONG;
typedef void* IM_PVOID;

typedef IM_LONG INFOMGR_STATUS;
typedef IM_DWORD INFOMGR_OBJECT_TYPE;
typedef IM_PVOID INFOMGR_HANDLE;
typedef INFOMGR_HANDLE* PINFOMGR_HANDLE;

// ---------------------------------------------------------------------------
// Object types.
inline constexpr INFOMGR_OBJECT_TYPE kInfoMgrObjectFibreChannel = 1;
inline constexpr INFOMGR_OBJECT_TYPE kInfoMgrObjectHostArray = 2;
inline constexpr INFOMGR_OBJECT_TYPE kInfoMgrObjectHostSCSI = 3;
inline constexpr INFOMGR_OBJECT_TYPE kInfoMgrObjectSystem = 4;
inline constexpr INFOMGR_OBJECT_TYPE kInfoMgrObjectFibreChannelReload = 0x4001;
inline constexpr INFOMGR_OBJECT_TYPE kInfoMgrObjectHostArrayReload = 0x4002;
inline constexpr INFOMGR_OBJECT_TYPE kInfoMgrObjectHostSCSIReload = 0x4003;
inline constexpr INFOMGR_OBJECT_TYPE kInfoMgrObjectHostController = 0x8000;
inline constexpr INFOMGR_OBJECT_TYPE kInfoMgrObjectRemoteController = 0x8001;  // taken as 0x8007
inline constexpr INFOMGR_OBJECT_TYPE kInfoMgrObjectChassis = 0x8002;
inline constexpr INFOMGR_OBJECT_TYPE kInfoMgrObjectLogicalDisk = 0x8003;
inline constexpr INFOMGR_OBJECT_TYPE kInfoMgrObjectPhysicalDisk = 0x8005;
inline constexpr INFOMGR_OBJECT_TYPE kInfoMgrObjectEnvironmentVariable = 0x8006;
inline constexpr INFOMGR_OBJECT_TYPE kInfoMgrObjectRemoteDevice = 0x8007;

// Information types of InfoMgrGetObjectInfo.
inline constexpr IM_LONG kInfoMgrInfoHostDevice = 1;      // INFOMGR_HOST_DEVICE_INFO
inline constexpr IM_LONG kInfoMgrInfoFibreDevice = 2;     // INFOMGR_FIBRE_DEVICE_INFO
inline constexpr IM_LONG kInfoMgrInfoVersion = 3;         // INFOMGR_VERSION_INFO
inline constexpr IM_LONG kInfoMgrInfoScsiAddressing = 4;  // INFOMGR_SCSI_ADDRESSING_INFO
inline constexpr IM_LONG kInfoMgrInfoPresence = 5;        // INFOMGR_PRESENCE_INFO
inline constexpr IM_LONG kInfoMgrInfoRemoteDevice = 6;    // INFOMGR_REMOTE_DEVICE_INFO
inline constexpr IM_LONG kInfoMgrInfoDrive = 7;           // INFOMGR_DRIVE_INFO

// Set types of InfoMgrSetObjectInfo.
inline constexpr IM_LONG kInfoMgrSetRegisterDisk = 0x6001;
inline constexpr IM_LONG kInfoMgrSetDeregisterDisk = 0x6002;

// Control codes of InfoMgrControlObject.
inline constexpr IM_LONG kInfoMgrControlBmic = 0x8001;                 // INFOMGR_BMIC_REQUEST
inline constexpr IM_LONG kInfoMgrControlScsi = 0x8002;                 // INFOMGR_SCSI_REQUEST
inline constexpr IM_LONG kInfoMgrControlEnvironmentVariable = 0x8003;  // direction: 1 read, 2 write, 3 delete

// Direction argument of the BMIC and SCSI control codes (handed to the plug-in as bReadWriteFlag).
inline constexpr IM_DWORD kInfoMgrDirectionRead = 1;   // from the device
inline constexpr IM_DWORD kInfoMgrDirectionWrite = 2;  // to the device

// ---------------------------------------------------------------------------
// Status values; the same values pass between the library and its plug-ins.
inline constexpr INFOMGR_STATUS INFOMGR_STATUS_SUCCESS = 0;
inline constexpr INFOMGR_STATUS INFOMGR_STATUS_BUFFER_TRUNCATED = 1;
inline constexpr INFOMGR_STATUS INFOMGR_STATUS_BUFFER_LARGER = 2;
inline constexpr INFOMGR_STATUS INFOMGR_STATUS_NO_MORE_OBJECTS = 3;
inline constexpr INFOMGR_STATUS INFOMGR_STATUS_NOT_IMPLEMENTED = static_cast<INFOMGR_STATUS>(0x80000000u);
inline constexpr INFOMGR_STATUS INFOMGR_STATUS_NO_MEMORY = static_cast<INFOMGR_STATUS>(0x80000002u);
inline constexpr INFOMGR_STATUS INFOMGR_STATUS_INVALID_PARAMETER = static_cast<INFOMGR_STATUS>(0x80000003u);
inline constexpr INFOMGR_STATUS INFOMGR_STATUS_UNSUPPORTED = static_cast<INFOMGR_STATUS>(0x80000004u);
inline constexpr INFOMGR_STATUS INFOMGR_STATUS_BAD_ARGUMENT = static_cast<INFOMGR_STATUS>(0x80000005u);
inline constexpr INFOMGR_STATUS INFOMGR_STATUS_NOT_FOUND = static_cast<INFOMGR_STATUS>(0x80000007u);
inline constexpr INFOMGR_STATUS INFOMGR_STATUS_INVALID_HANDLE = static_cast<INFOMGR_STATUS>(0x80000008u);
inline constexpr INFOMGR_STATUS INFOMGR_STATUS_DEVICE_ERROR = static_cast<INFOMGR_STATUS>(0x80000009u);
inline constexpr INFOMGR_STATUS INFOMGR_STATUS_NOT_ROOT = static_cast<INFOMGR_STATUS>(0x8000000Au);

// ---------------------------------------------------------------------------
// Information records. None holds a pointer: sizes and offsets are those of every build.

struct INFOMGR_PCI_BUS {
    IM_WORD wPCIVendorID;
    IM_WORD wPCIDeviceID;
    IM_DWORD dwPCIClassCode;
    IM_DWORD dwPCISubsystemID;
};

struct INFOMGR_EISA_BUS {
    IM_DWORD dwEISAID;
};

struct INFOMGR_HOST_DEVICE_INFO {
    IM_DWORD dwBusType;  // says which member of type is filled
    IM_WORD wSlotNumber;
    union {
        INFOMGR_EISA_BUS eisa;
        INFOMGR_PCI_BUS pci;
    } type;
    IM_BYTE abSerialNumber[64];
};

struct INFOMGR_FIBRE_DEVICE_INFO {
    IM_BYTE abNodeName[8];
    IM_BYTE abPortName[8];
    IM_BYTE bRole;
    IM_BYTE bDomain;
    IM_BYTE bArea;
    IM_BYTE bPort;
};

struct INFOMGR_VERSION_INFO {
    IM_DWORD dwInfoMgrVersion;
    IM_BYTE bVersionQualifier;
    IM_DWORD dwVersionDetails1;
    IM_DWORD dwVersionDetails2;
    IM_DWORD dwVersionDetails3;
};

struct INFOMGR_SCSI_ADDRESSING_INFO {
    IM_BYTE bBus;
    IM_BYTE bTargetID;
    IM_BYTE bLun;
};

struct INFOMGR_PRESENCE_INFO {
    IM_BYTE bPresence;  // 0 present (answered the probe), 1 absent
};

struct INFOMGR_SCSI_BUS_DEVICE_INFO {
    IM_BYTE bPort;
    IM_BYTE bScsiID;
    IM_BYTE abSerialNumber[32];
};

struct INFOMGR_REMOTE_DEVICE_INFO {
    IM_WORD wDeviceType;
    IM_BYTE bBusType;
    IM_BYTE abVendorID[8];
    IM_BYTE abProductID[16];
    INFOMGR_SCSI_ADDRESSING_INFO sScsiAddrInfo;
    union {
        INFOMGR_SCSI_BUS_DEVICE_INFO sScsiDev;
        INFOMGR_FIBRE_DEVICE_INFO sFibreDev;
    } info;
};

struct INFOMGR_DRIVE_INFO {
    IM_BYTE abDriveAccessName[24];  // NUL-terminated device name of the logical disk
    IM_WORD wDriveStatus;
};

static_assert(sizeof(INFOMGR_PCI_BUS) == 12);
static_assert(offsetof(INFOMGR_PCI_BUS, dwPCIClassCode) == 4);
static_assert(offsetof(INFOMGR_PCI_BUS, dwPCISubsystemID) == 8);
static_assert(sizeof(INFOMGR_EISA_BUS) == 4);
static_assert(sizeof(INFOMGR_HOST_DEVICE_INFO) == 84);
static_assert(offsetof(INFOMGR_HOST_DEVICE_INFO, wSlotNumber) == 4);
static_assert(offsetof(INFOMGR_HOST_DEVICE_INFO, type) == 8);
static_assert(offsetof(INFOMGR_HOST_DEVICE_INFO, abSerialNumber) == 20);
static_assert(sizeof(INFOMGR_FIBRE_DEVICE_INFO) == 20);
static_assert(offsetof(INFOMGR_FIBRE_DEVICE_INFO, bRole) == 16);
static_assert(offsetof(INFOMGR_FIBRE_DEVICE_INFO, bPort) == 19);
static_assert(sizeof(INFOMGR_VERSION_INFO) == 20);
static_assert(offsetof(INFOMGR_VERSION_INFO, bVersionQualifier) == 4);
static_assert(offsetof(INFOMGR_VERSION_INFO, dwVersionDetails1) == 8);
static_assert(offsetof(INFOMGR_VERSION_INFO, dwVersionDetails3) == 16);
static_assert(sizeof(INFOMGR_SCSI_ADDRESSING_INFO) == 3);
static_assert(sizeof(INFOMGR_PRESENCE_INFO) == 1);
static_assert(sizeof(INFOMGR_SCSI_BUS_DEVICE_INFO) == 34);
static_assert(sizeof(INFOMGR_REMOTE_DEVICE_INFO) == 64);
static_assert(offsetof(INFOMGR_REMOTE_DEVICE_INFO, bBusType) == 2);
static_assert(offsetof(INFOMGR_REMOTE_DEVICE_INFO, abVendorID) == 3);
static_assert(offsetof(INFOMGR_REMOTE_DEVICE_INFO, abProductID) == 11);
static_assert(offsetof(INFOMGR_REMOTE_DEVICE_INFO, sScsiAddrInfo) == 27);
static_assert(offsetof(INFOMGR_REMOTE_DEVICE_INFO, info) == 30);
static_assert(sizeof(INFOMGR_DRIVE_INFO) == 26);
static_assert(offsetof(INFOMGR_DRIVE_INFO, wDriveStatus) == 24);

// ---------------------------------------------------------------------------
// Request records of the BMIC and SCSI control codes. They hold pointers: the field
// order is the 32-bit one (36 and 40 bytes there), the layout is the natural one of
// this 64-bit build. Length words that callers set to the record size mean sizeof.

struct INFOMGR_BMIC_REQUEST {
    IM_BYTE bCommand;           // in: BMIC command byte
    IM_DWORD dwDetails;         // in: block number or parameter, sent most significant byte first
    IM_BYTE bLUN;               // in: drive or logical-drive number
    IM_PVOID pIOBuffer;         // in/out: data buffer
    IM_DWORD dwIOBufferSize;    // in/out: its size; on return the bytes returned
    IM_DWORD dwTimeoutInSec;    // in
    IM_PVOID pBMICResult;       // out: sense data; may be null
    IM_DWORD dwBMICResultSize;  // in/out: room in pBMICResult; on return the sense bytes stored (<= 40)
    IM_BYTE bDeviceStatus;      // in/out
    IM_WORD wCommandStatus;     // in/out
};

struct INFOMGR_SCSI_REQUEST {
    IM_PVOID pCDB;              // in: command descriptor block
    IM_BYTE bCDBSize;           // in
    IM_PVOID pIOBuffer;         // in/out: data buffer
    IM_DWORD dwIOBufferSize;    // in/out: its size; on return the bytes returned
    IM_DWORD dwHostSCSIFlags;   // in: handed to the plug-in unchanged
    IM_DWORD dwTimeoutInSec;    // in
    IM_BYTE bDeviceStatus;      // in/out: SCSI status
    IM_PVOID pSCSIResult;       // out: sense data; may be null
    IM_DWORD dwSCSIResultSize;  // in/out: room in pSCSIResult; on return the sense bytes stored (<= 40)
    IM_WORD wCommandStatus;     // in/out
};

static_assert(sizeof(void*) == 8, "the shared declarations are those of the 64-bit build");
static_assert(sizeof(INFOMGR_BMIC_REQUEST) == 48);
static_assert(offsetof(INFOMGR_BMIC_REQUEST, dwDetails) == 4);
static_assert(offsetof(INFOMGR_BMIC_REQUEST, bLUN) == 8);
static_assert(offsetof(INFOMGR_BMIC_REQUEST, pIOBuffer) == 16);
static_assert(offsetof(INFOMGR_BMIC_REQUEST, dwIOBufferSize) == 24);
static_assert(offsetof(INFOMGR_BMIC_REQUEST, dwTimeoutInSec) == 28);
static_assert(offsetof(INFOMGR_BMIC_REQUEST, pBMICResult) == 32);
static_assert(offsetof(INFOMGR_BMIC_REQUEST, dwBMICResultSize) == 40);
static_assert(offsetof(INFOMGR_BMIC_REQUEST, bDeviceStatus) == 44);
static_assert(offsetof(INFOMGR_BMIC_REQUEST, wCommandStatus) == 46);
static_assert(sizeof(INFOMGR_SCSI_REQUEST) == 56);
static_assert(offsetof(INFOMGR_SCSI_REQUEST, bCDBSize) == 8);
static_assert(offsetof(INFOMGR_SCSI_REQUEST, pIOBuffer) == 16);
static_assert(offsetof(INFOMGR_SCSI_REQUEST, dwIOBufferSize) == 24);
static_assert(offsetof(INFOMGR_SCSI_REQUEST, dwHostSCSIFlags) == 28);
static_assert(offsetof(INFOMGR_SCSI_REQUEST, dwTimeoutInSec) == 32);
static_assert(offsetof(INFOMGR_SCSI_REQUEST, bDeviceStatus) == 36);
static_assert(offsetof(INFOMGR_SCSI_REQUEST, pSCSIResult) == 40);
static_assert(offsetof(INFOMGR_SCSI_REQUEST, dwSCSIResultSize) == 48);
static_assert(offsetof(INFOMGR_SCSI_REQUEST, wCommandStatus) == 52);

// ---------------------------------------------------------------------------
// The exported functions. Calls must not overlap; the caller serialises them.
extern "C" {

INFOMGR_STATUS InfoMgrInitStatus(void);
// hParent null opens a class; a host controller's handle with its class's
// reload type detects that controller again alone and answers a handle of it.
INFOMGR_STATUS InfoMgrOpenObject(INFOMGR_HANDLE hParent, INFOMGR_OBJECT_TYPE type, PINFOMGR_HANDLE phObject,
                                 IM_PVOID reserved1, IM_DWORD* reserved2);
INFOMGR_STATUS InfoMgrCloseObject(INFOMGR_HANDLE h);
INFOMGR_STATUS InfoMgrEnumObject(INFOMGR_HANDLE hParent, INFOMGR_OBJECT_TYPE childType, IM_LONG index,
                                 PINFOMGR_HANDLE phChild, IM_PVOID reserved1, IM_DWORD* reserved2);
INFOMGR_STATUS InfoMgrGetObjectInfo(INFOMGR_HANDLE h, IM_LONG infoType, IM_LONG flags, IM_PVOID buffer,
                                    IM_DWORD* pLength);
INFOMGR_STATUS InfoMgrSetObjectInfo(INFOMGR_HANDLE h, IM_LONG setType, IM_LONG reserved, IM_PVOID buffer,
                                    IM_DWORD* pLength);
INFOMGR_STATUS InfoMgrControlObject(INFOMGR_HANDLE h, IM_LONG controlCode, IM_DWORD direction, IM_PVOID buffer,
                                    IM_DWORD* pLength, IM_PVOID extra, IM_DWORD extraLength);
INFOMGR_STATUS InfoMgrLockObject(INFOMGR_HANDLE h, IM_PVOID arg, IM_WORD* pWord);
INFOMGR_STATUS InfoMgrUnlockObject(INFOMGR_HANDLE h, IM_PVOID arg, IM_WORD* pWord);
INFOMGR_STATUS InfoMgrRegisterObject(INFOMGR_HANDLE h, IM_LONG code, IM_PVOID arg, IM_DWORD* pDword);
INFOMGR_STATUS InfoMgrUnregisterObject(INFOMGR_HANDLE h);

// Function types for callers that bind the exports with dlsym.
typedef INFOMGR_STATUS (*PFN_InfoMgrInitStatus)(void);
typedef INFOMGR_STATUS (*PFN_InfoMgrOpenObject)(INFOMGR_HANDLE, INFOMGR_OBJECT_TYPE, PINFOMGR_HANDLE, IM_PVOID,
                                                IM_DWORD*);
typedef INFOMGR_STATUS (*PFN_InfoMgrCloseObject)(INFOMGR_HANDLE);
typedef INFOMGR_STATUS (*PFN_InfoMgrEnumObject)(INFOMGR_HANDLE, INFOMGR_OBJECT_TYPE, IM_LONG, PINFOMGR_HANDLE, IM_PVOID,
                                                IM_DWORD*);
typedef INFOMGR_STATUS (*PFN_InfoMgrGetObjectInfo)(INFOMGR_HANDLE, IM_LONG, IM_LONG, IM_PVOID, IM_DWORD*);
typedef INFOMGR_STATUS (*PFN_InfoMgrSetObjectInfo)(INFOMGR_HANDLE, IM_LONG, IM_LONG, IM_PVOID, IM_DWORD*);
typedef INFOMGR_STATUS (*PFN_InfoMgrControlObject)(INFOMGR_HANDLE, IM_LONG, IM_DWORD, IM_PVOID, IM_DWORD*, IM_PVOID,
                                                   IM_DWORD);
typedef INFOMGR_STATUS (*PFN_InfoMgrLockObject)(INFOMGR_HANDLE, IM_PVOID, IM_WORD*);
typedef INFOMGR_STATUS (*PFN_InfoMgrUnlockObject)(INFOMGR_HANDLE, IM_PVOID, IM_WORD*);
typedef INFOMGR_STATUS (*PFN_InfoMgrRegisterObject)(INFOMGR_HANDLE, IM_LONG, IM_PVOID, IM_DWORD*);
typedef INFOMGR_STATUS (*PFN_InfoMgrUnregisterObject)(INFOMGR_HANDLE);

}  // extern "C"

#endif  // INFOMGR_INFOMGR_H
