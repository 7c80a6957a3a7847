// The external ioctl interface of the qla2x00 driver family: the command
// header, the records the driver fills or reads, the request numbers and the
// statuses. One declaration, shared by the QLogic plug-in and the simulator.
#ifndef QLOGIC_QLEXTIOCTL_H
#define QLOGIC_QLEXTIOCTL_H

#include <stddef.h>
#include <stdint.h>

// The driver's HBA API node, of "qla2x00", "qla2200" or "qla2300".
#define QL_HBAAPI_NODE_FORMAT "/proc/scsi/%s/HbaApiNode"

// Request numbers: read and write, type 0x79, argument size 4.
#define EXT_CC_QUERY 0xC0047900u
#define EXT_CC_REG_AEN 0xC0047902u
#define EXT_CC_GET_AEN 0xC0047903u
#define EXT_CC_SEND_SCSI_PASSTHRU 0xC0047905u
#define EXT_CC_GET_STATISTICS 0xC0047906u
#define EXT_CC_GET_NVRAM 0xC004790Cu
#define EXT_CC_SETINSTANCE 0xC00479FEu
#define EXT_CC_STARTIOCTL 0xC00479FFu

// Subcodes of EXT_CC_QUERY.
#define EXT_SC_QUERY_HBA_NODE 1
#define EXT_SC_QUERY_HBA_PORT 2
#define EXT_SC_QUERY_DISC_PORT 3
#define EXT_SC_QUERY_DISC_TGT 4
#define EXT_SC_QUERY_CHIP 8

// Subcodes of the pass-through and statistics requests.
#define EXT_SC_SEND_FC_SCSI_PASSTHRU 2
#define EXT_SC_QUERY_HBA_STATISTICS 3
#define EXT_SC_QUERY_PORT_STATISTICS 0x70

// Driver statuses (EXT_IOCTL::Status).
#define EXT_STATUS_OK 0
#define EXT_STATUS_ERR 1
#define EXT_STATUS_INVALID_PARAM 6
#define EXT_STATUS_DATA_OVERRUN 7
#define EXT_STATUS_DATA_UNDERRUN 8
#define EXT_STATUS_DEV_NOT_FOUND 9
#define EXT_STATUS_SCSI_STATUS 15  // the SCSI status is in DetailStatus
#define EXT_STATUS_UNSUPPORTED_SUBCODE 20

// Bit of EXT_DISC_PORT::Type: a port reached through the fabric.
#define EXT_DEF_FABRIC_DEV 0x08

// Pass-through destination type and directions.
#define EXT_DEF_DESTTYPE_WWPN 2
#define EXT_DEF_SCSI_PASSTHRU_DATA_IN 1
#define EXT_DEF_SCSI_PASSTHRU_DATA_OUT 2

#define EXT_DEF_NVRAM_SIZE 256
#define EXT_DEF_STATISTICS_SIZE 112

#ifdef __cplusplus
extern "C" {
#endif

// The command header. Its two addresses are 64 bits wide in this build (the
// field order is kept), so it is 80 bytes where the 32-bit interface has 68.
typedef struct EXT_IOCTL {
    uint8_t Signature[4];  // "QLOG"
    uint16_t AddrMode;     // 1
    uint16_t Version;      // 5
    uint16_t SubCode;
    uint16_t Instance;  // instance or record index; STARTIOCTL answers the number of instances
    uint32_t Status;
    uint32_t DetailStatus;
    uint32_t Reserved1;
    uint32_t RequestLen;
    uint32_t ResponseLen;  // room in the answer buffer; the length returned
    uint64_t RequestAdr;
    uint64_t ResponseAdr;
    uint16_t HbaSelect;  // low byte: SCSI host number (SETINSTANCE)
    uint16_t VendorSpecificStatus[11];
    uint32_t VendorSpecificData;
} EXT_IOCTL;

typedef struct EXT_HBA_NODE {
    uint8_t WWNN[8];
    uint8_t Manufacturer[128];
    uint8_t Model[128];
    uint8_t SerialNum[4];
    uint8_t DriverVersion[128];
    uint8_t FWVersion[128];
    uint8_t OptRomVersion[128];
    uint16_t PortCount;
    uint16_t InterfaceType;
    uint32_t Reserved[10];
} EXT_HBA_NODE;

typedef struct EXT_HBA_PORT {
    uint8_t WWPN[8];
    uint8_t Id[4];  // byte 1 domain, byte 2 area, byte 3 port
    uint16_t Type;
    uint16_t State;  // 0 online, 1 offline, 2 link down
    uint16_t Mode;   // 1 N_Port, else loop
    uint16_t DiscPortCount;
    uint16_t DiscPortNameType;
    uint16_t DiscTargetCount;
    uint16_t Bus;
    uint16_t Target;
    uint16_t Lun;
    uint8_t PortSupportedFC4Types;  // bit 0x01 FCP, bit 0x02 IP
    uint8_t PortActiveFC4Types;
    uint8_t FabricName[8];
    uint8_t PortSupportedSpeed;  // 1, 2 or 4 Gbit/s
    uint8_t PortSpeed;
    uint8_t Reserved[14];
} EXT_HBA_PORT;

typedef struct EXT_DISC_PORT {
    uint8_t WWNN[8];
    uint8_t WWPN[8];
    uint8_t Id[4];
    uint16_t Type;  // EXT_DEF_FABRIC_DEV
    uint16_t Status;
    uint16_t Bus;
    uint16_t TargetId;
    uint16_t LocalLoopId;
    uint16_t LoopID;
    uint8_t Reserved[28];
} EXT_DISC_PORT;

typedef struct EXT_DISC_TARGET {
    uint8_t WWNN[8];
    uint8_t WWPN[8];
    uint8_t Id[4];
    uint16_t Type;
    uint16_t Status;
    uint16_t Bus;
    uint16_t TargetId;
    uint16_t LunCount;
    uint16_t Reserved0;
    uint16_t LoopID;
    uint8_t Reserved[26];
} EXT_DISC_TARGET;

typedef struct EXT_CHIP {
    uint16_t VendorId;
    uint16_t DeviceId;
    uint16_t SubVendorId;
    uint16_t SubSystemId;
    uint16_t PciBusNumber;
    uint16_t Reserved0[19];
    uint16_t PciDevFunc;  // device x 8 + function
    uint16_t Reserved[15];
} EXT_CHIP;

typedef struct EXT_FC_SCSI_PASSTHRU {
    uint8_t DestWWN[8];
    uint16_t DestType;  // EXT_DEF_DESTTYPE_WWPN
    uint16_t Lun;
    uint8_t DestPadding[4];
    uint8_t Direction;  // EXT_DEF_SCSI_PASSTHRU_DATA_IN or _OUT
    uint8_t CdbLength;
    uint8_t Cdb[16];
    uint8_t Padding[2];
    uint8_t Reserved[56];
    uint16_t Reserved2;
    uint16_t SenseLength;
    uint8_t SenseData[256];
} EXT_FC_SCSI_PASSTHRU;

typedef struct EXT_REG_AEN {
    uint32_t Enable;  // 1 on, 0 off
    uint32_t Reserved;
} EXT_REG_AEN;

#ifdef __cplusplus
}

static_assert(sizeof(EXT_IOCTL) == 80, "68 bytes with 32-bit addresses");
static_assert(offsetof(EXT_IOCTL, Instance) == 10);
static_assert(offsetof(EXT_IOCTL, Status) == 12);
static_assert(offsetof(EXT_IOCTL, RequestLen) == 24);
static_assert(offsetof(EXT_IOCTL, ResponseLen) == 28);
static_assert(offsetof(EXT_IOCTL, RequestAdr) == 32);
static_assert(offsetof(EXT_IOCTL, ResponseAdr) == 40);
static_assert(offsetof(EXT_IOCTL, HbaSelect) == 48);
static_assert(offsetof(EXT_IOCTL, VendorSpecificData) == 72);
static_assert(sizeof(EXT_HBA_NODE) == 696);
static_assert(offsetof(EXT_HBA_NODE, Model) == 136);
static_assert(offsetof(EXT_HBA_NODE, SerialNum) == 264);
static_assert(offsetof(EXT_HBA_NODE, DriverVersion) == 268);
static_assert(offsetof(EXT_HBA_NODE, FWVersion) == 396);
static_assert(offsetof(EXT_HBA_NODE, OptRomVersion) == 524);
static_assert(offsetof(EXT_HBA_NODE, PortCount) == 652);
static_assert(sizeof(EXT_HBA_PORT) == 56);
static_assert(offsetof(EXT_HBA_PORT, Id) == 8);
static_assert(offsetof(EXT_HBA_PORT, State) == 14);
static_assert(offsetof(EXT_HBA_PORT, Mode) == 16);
static_assert(offsetof(EXT_HBA_PORT, DiscPortCount) == 18);
static_assert(offsetof(EXT_HBA_PORT, PortSupportedFC4Types) == 30);
static_assert(offsetof(EXT_HBA_PORT, PortActiveFC4Types) == 31);
static_assert(offsetof(EXT_HBA_PORT, PortSupportedSpeed) == 40);
static_assert(offsetof(EXT_HBA_PORT, PortSpeed) == 41);
static_assert(sizeof(EXT_DISC_PORT) == 60);
static_assert(offsetof(EXT_DISC_PORT, Id) == 16);
static_assert(offsetof(EXT_DISC_PORT, Type) == 20);
static_assert(offsetof(EXT_DISC_PORT, LoopID) == 30);
static_assert(sizeof(EXT_DISC_TARGET) == 60);
static_assert(offsetof(EXT_DISC_TARGET, LoopID) == 32);
static_assert(sizeof(EXT_CHIP) == 80);
static_assert(offsetof(EXT_CHIP, PciBusNumber) == 8);
static_assert(offsetof(EXT_CHIP, PciDevFunc) == 48);
static_assert(sizeof(EXT_FC_SCSI_PASSTHRU) == 352);
static_assert(offsetof(EXT_FC_SCSI_PASSTHRU, DestType) == 8);
static_assert(offsetof(EXT_FC_SCSI_PASSTHRU, Lun) == 10);
static_assert(offsetof(EXT_FC_SCSI_PASSTHRU, Direction) == 16);
static_assert(offsetof(EXT_FC_SCSI_PASSTHRU, CdbLength) == 17);
static_assert(offsetof(EXT_FC_SCSI_PASSTHRU, Cdb) == 18);
static_assert(offsetof(EXT_FC_SCSI_PASSTHRU, Reserved) == 36);
static_assert(offsetof(EXT_FC_SCSI_PASSTHRU, SenseLength) == 94);
static_assert(offsetof(EXT_FC_SCSI_PASSTHRU, SenseData) == 96);
static_assert(sizeof(EXT_REG_AEN) == 8);
#endif

#endif  // QLOGIC_QLEXTIOCTL_H
