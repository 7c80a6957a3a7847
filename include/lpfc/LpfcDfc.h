// The lpfc diagnostic device "/dev/lpfcdfc": the command descriptor and its
// argument block, the command codes, and the records the driver fills. One
// declaration, shared by the Emulex plug-in and the simulator.
#ifndef LPFC_LPFCDFC_H
#define LPFC_LPFCDFC_H

#include <stddef.h>
#include <stdint.h>

#define LPFC_DFC_DEVICE "/dev/lpfcdfc"
#define LPFC_MAX_BOARDS 8

// Command codes (dfc_command::c_cmd).
#define C_WRITE_PCI 0x02
#define C_READ_PCI 0x07
#define C_READ_MEM 0x10
#define C_MBOX 0x15
#define C_WRITE_MEM 0x1A
#define C_WRITE_HC 0x1B
#define C_READ_HC 0x1C
#define C_GET_BRDINFO 0x1D
#define C_SET_DIAG 0x1E
#define C_LINKINFO 0x26
#define C_IOINFO 0x27
#define C_NODEINFO 0x28
#define C_GET_CFGPARAM 0x29
#define C_SET_CFGPARAM 0x2A
#define C_CT 0x2E
#define C_WRITE_FCODE 0x2F
#define C_READ_FCODE 0x30
#define C_HBA_ADAPTERATTRIBUTES 0x33
#define C_HBA_PORTATTRIBUTES 0x34
#define C_HBA_PORTSTATISTICS 0x35
#define C_HBA_DISCPORTATTRIBUTES 0x36
#define C_HBA_WWPNPORTATTRIBUTES 0x37
#define C_HBA_INDEXPORTATTRIBUTES 0x38
#define C_HBA_FCPTARGETMAPPING 0x39
#define C_HBA_FCPBINDING 0x3A
#define C_HBA_SETMGMTINFO 0x3B
#define C_HBA_GETMGMTINFO 0x3C
#define C_HBA_RNID 0x3D
#define C_HBA_GETEVENT 0x3E
#define C_SCSI_CMD 0x40
#define C_HBA_REFRESHINFO 0x41
#define C_ELS 0x42
#define C_LOADBALANCE 0x44
#define C_FCP_CMD 0x48

// Board-mode words of C_SET_DIAG (argument a8).
#define DDI_SHOW 0x10     // read the mode; also sets mode 0
#define DDI_ONLINE 0x11   // mode 1
#define DDI_OFFLINE 0x12  // mode 2
#define DDI_BRD_ONLINE 1
#define DDI_BRD_OFFLINE 2

// Flag of a node that answers FCP commands as a target.
#define NODEINFO_FCP_TARGET 0x40

// Data lengths travel as signed 16-bit numbers: this and more cannot be carried.
#define LPFC_MAX_DATA_LENGTH 32768u

#ifdef __cplusplus
extern "C" {
#endif

// The argument block. The 32-bit words at 8, 12 and 16 carry pointers for some
// codes, so in this 64-bit build they are 64 bits wide; the order is kept and
// the argument length handed to the driver is sizeof(dfc_arguments).
typedef struct dfc_arguments {
    uint16_t a_board;  // board number
    uint16_t a_zero;   // always 0
    uint16_t a_len4;   // sense length of FCP and SCSI commands
    uint16_t a_len6;   // command or request length, name type, record length
    uint64_t a_arg8;
    uint64_t a_arg12;
    uint64_t a_arg16;
    uint8_t a_reserved[16];
} dfc_arguments;

// The command descriptor handed to the driver (32-bit size 16).
typedef struct dfc_command {
    dfc_arguments* c_args;
    void* c_data;
    uint16_t c_cmd;
    uint16_t c_arglen;  // sizeof(dfc_arguments)
    uint32_t c_datalen;
} dfc_command;

typedef struct BRDINFO {
    uint32_t a_mem_hi;
    uint32_t a_mem_low;
    uint32_t a_flash_hi;
    uint32_t a_flash_low;
    uint32_t a_ctlreg_hi;
    uint32_t a_ctlreg_low;
    uint32_t a_intrlvl;
    uint32_t a_pci;
    uint32_t a_busid;  // PCI bus of the adapter
    uint32_t a_devid;  // PCI device x 8 + function
    uint32_t a_ddi;
    uint32_t a_onmask;
    uint32_t a_offmask;  // bit 31: the board is in mode 2
    uint8_t a_drvrid[16];
    uint8_t a_fwname[32];
} BRDINFO;

typedef struct NODEINFO {
    uint16_t a_flag;
    uint16_t a_state;
    uint32_t a_did;     // Fibre Channel address
    uint8_t a_wwpn[8];  // port world-wide name
    uint8_t a_wwnn[8];  // node world-wide name
    uint32_t a_targetid;
} NODEINFO;

#define LPFC_MAX_NODES 512
#define LPFC_MAX_CFGPARAMS 64

typedef struct LINKINFO {
    uint8_t bytes[168];
} LINKINFO;

typedef struct IOINFO {
    uint8_t bytes[100];
} IOINFO;

typedef struct CFGPARAM {
    char a_string[32];  // parameter name; empty ends the list
    uint32_t a_low;
    uint32_t a_hi;
    uint32_t a_default;
    uint32_t a_current;
    uint16_t a_flag;
    uint16_t a_changestate;
    char a_help[80];
} CFGPARAM;

// Records of the common HBA interface.
typedef uint8_t HBA_WWN[8];

typedef struct HBA_ADAPTERATTRIBUTES {
    char Manufacturer[64];
    char SerialNumber[64];
    char Model[256];
    char ModelDescription[256];
    HBA_WWN NodeWWN;
    char NodeSymbolicName[256];
    char HardwareVersion[256];
    char DriverVersion[256];
    char OptionROMVersion[256];
    char FirmwareVersion[256];
    uint32_t VendorSpecificID;
    uint32_t NumberOfPorts;
    char DriverName[256];
} HBA_ADAPTERATTRIBUTES;

typedef struct HBA_PORTATTRIBUTES {
    HBA_WWN NodeWWN;
    HBA_WWN PortWWN;
    uint32_t PortFcId;
    uint32_t PortType;
    uint32_t PortState;
    uint32_t PortSupportedClassofService;
    uint8_t PortSupportedFc4Types[32];
    uint8_t PortActiveFc4Types[32];
    char PortSymbolicName[256];
    char OSDeviceName[256];
    uint32_t PortSupportedSpeed;
    uint32_t PortSpeed;
    uint32_t PortMaxFrameSize;
    HBA_WWN FabricName;
    uint32_t NumberofDiscoveredPorts;
} HBA_PORTATTRIBUTES;

typedef struct HBA_PORTSTATISTICS {
    int64_t SecondsSinceLastReset;
    int64_t TxFrames;
    int64_t TxWords;
    int64_t RxFrames;
    int64_t RxWords;
    int64_t LIPCount;
    int64_t NOSCount;
    int64_t ErrorFrames;
    int64_t DumpedFrames;
    int64_t LinkFailureCount;
    int64_t LossOfSyncCount;
    int64_t LossOfSignalCount;
    int64_t PrimitiveSeqProtocolErrCount;
    int64_t InvalidTxWordCount;
    int64_t InvalidCRCCount;
} HBA_PORTSTATISTICS;

typedef struct HBA_MGMTINFO {
    HBA_WWN wwn;
    uint32_t unittype;
    uint32_t PortId;
    uint32_t NumberOfAttachedNodes;
    uint16_t IPVersion;
    uint16_t UDPPort;
    uint8_t IPAddress[16];
    uint16_t reserved;
    uint16_t TopologyDiscoveryFlags;
} HBA_MGMTINFO;

// Target-mapping and binding entries pass through unread.
#define HBA_FCPSCSIENTRY_SIZE 300
#define HBA_FCPBINDINGENTRY_SIZE 308

typedef struct HBA_FCPTARGETMAPPING {
    uint32_t NumberOfEntries;
    uint8_t entry[1][HBA_FCPSCSIENTRY_SIZE];
} HBA_FCPTARGETMAPPING;

typedef struct HBA_FCPBINDING {
    uint32_t NumberOfEntries;
    uint8_t entry[1][HBA_FCPBINDINGENTRY_SIZE];
} HBA_FCPBINDING;

typedef struct HBA_EVENTINFO {
    uint32_t EventCode;
    uint8_t Event[16];
} HBA_EVENTINFO;

// Statuses of the HBA-style operations.
#define HBA_STATUS_OK 0
#define HBA_STATUS_ERROR 1
#define HBA_STATUS_ERROR_ILLEGAL_WWN 5
#define HBA_STATUS_ERROR_ILLEGAL_INDEX 6
#define HBA_STATUS_ERROR_MORE_DATA 7
#define HBA_STATUS_ERROR_STALE_DATA 8

#ifdef __cplusplus
}

static_assert(sizeof(dfc_arguments) == 48, "argument block: 36 bytes with three words widened to 64 bits");
static_assert(offsetof(dfc_arguments, a_len4) == 4);
static_assert(offsetof(dfc_arguments, a_len6) == 6);
static_assert(offsetof(dfc_arguments, a_arg8) == 8);
static_assert(offsetof(dfc_arguments, a_arg12) == 16);
static_assert(offsetof(dfc_arguments, a_arg16) == 24);
static_assert(sizeof(dfc_command) == 24, "descriptor: 16 bytes with two pointers");
static_assert(offsetof(dfc_command, c_cmd) == 16);
static_assert(offsetof(dfc_command, c_arglen) == 18);
static_assert(offsetof(dfc_command, c_datalen) == 20);
static_assert(sizeof(BRDINFO) == 100);
static_assert(offsetof(BRDINFO, a_busid) == 32);
static_assert(offsetof(BRDINFO, a_devid) == 36);
static_assert(offsetof(BRDINFO, a_offmask) == 48);
static_assert(offsetof(BRDINFO, a_drvrid) == 52);
static_assert(offsetof(BRDINFO, a_fwname) == 68);
static_assert(sizeof(NODEINFO) == 28);
static_assert(offsetof(NODEINFO, a_did) == 4);
static_assert(offsetof(NODEINFO, a_wwpn) == 8);
static_assert(offsetof(NODEINFO, a_wwnn) == 16);
static_assert(offsetof(NODEINFO, a_targetid) == 24);
static_assert(sizeof(NODEINFO) * LPFC_MAX_NODES == 0x3800);
static_assert(sizeof(LINKINFO) == 168);
static_assert(sizeof(IOINFO) == 100);
static_assert(sizeof(CFGPARAM) == 132);
static_assert(offsetof(CFGPARAM, a_flag) == 48);
static_assert(offsetof(CFGPARAM, a_help) == 52);
static_assert(sizeof(CFGPARAM) * LPFC_MAX_CFGPARAMS == 0x2100);
static_assert(sizeof(HBA_ADAPTERATTRIBUTES) == 2192);
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, NodeWWN) == 640);
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, VendorSpecificID) == 1928);
static_assert(sizeof(HBA_PORTATTRIBUTES) == 632);
static_assert(offsetof(HBA_PORTATTRIBUTES, PortWWN) == 8);
static_assert(offsetof(HBA_PORTATTRIBUTES, PortFcId) == 16);
static_assert(offsetof(HBA_PORTATTRIBUTES, PortState) == 24);
static_assert(offsetof(HBA_PORTATTRIBUTES, PortSymbolicName) == 96);
static_assert(offsetof(HBA_PORTATTRIBUTES, PortSupportedSpeed) == 608);
static_assert(offsetof(HBA_PORTATTRIBUTES, FabricName) == 620);
static_assert(offsetof(HBA_PORTATTRIBUTES, NumberofDiscoveredPorts) == 628);
static_assert(sizeof(HBA_PORTSTATISTICS) == 120);
static_assert(offsetof(HBA_PORTSTATISTICS, LIPCount) == 40);
static_assert(offsetof(HBA_PORTSTATISTICS, NOSCount) == 48);
static_assert(offsetof(HBA_PORTSTATISTICS, DumpedFrames) == 64);
static_assert(sizeof(HBA_MGMTINFO) == 44);
static_assert(sizeof(HBA_EVENTINFO) == 20);
#endif

#endif  // LPFC_LPFCDFC_H
