// The controller answers the array plug-ins read (BMIC identify, sense and SCSI
// inquiry and LUN lists): little-endian byte layouts, only the used fields named.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vlm::ciss {

inline constexpr size_t kBmicBufferSize = 512;

#pragma pack(push, 1)

// BMIC identify controller (0x11).
struct ID_CTLR_BUF {
    uint8_t bLog_drv_cnt;  // number of logical drives
    uint8_t reserved1[17];
    uint32_t dwDrive_present_bit_map;  // one bit per drive, bus x 7 + target
    uint8_t reserved22[19];
    uint8_t bController_flags;  // 0x08: big drive maps
    uint8_t reserved42[2];
    uint8_t bScsi_chip_count;  // number of SCSI buses
    uint8_t reserved45[9];
    uint16_t wBig_drive_present_map[8];  // one bit per target on each bus
    uint8_t reserved70[442];
};

// BMIC identify physical drive (0x15).
struct ID_PHY_DRV_BUF {
    uint8_t bScsi_bus;
    uint8_t bScsi_id;
    uint8_t reserved2[50];
    uint8_t abSerial_number[40];
    uint8_t reserved92[13];
    uint8_t bScsi_lun;
    uint8_t reserved106[406];
};

// BMIC sense configuration (0x50).
struct SENSE_CONFIG_BUF {
    uint32_t dwConfig_signature;
    uint8_t reserved4[508];
};

// BMIC sense subsystem information (0x66).
struct SENSE_SUBSYS_INFO_BUF {
    uint8_t CtlrSlot;
    uint8_t reserved1[3];
    uint8_t ChasisSerialNo[32];
    uint8_t WWN[8];
    uint8_t CtlrSerialNo[32];
    uint8_t CacheSerialNo[32];
    uint8_t reserved108[404];
};

// BMIC sense redundant controller parameters (0x82).
struct SENSE_RED_CTLR_PARAM_BUF {
    uint8_t mode_supported;
    uint8_t mode;
    uint8_t status;  // 0x04: this controller is not the standby one
    uint8_t reserved3[509];
};

// Standard SCSI INQUIRY data as far as the plug-in asks for it.
struct InquiryData_t {
    uint8_t bytes[96];
    uint8_t DeviceType() const { return bytes[0] & 0x1F; }
};

// REPORT PHYSICAL LUNS answer.
inline constexpr size_t kMaxPhysicalLuns = 1000;
struct ReportLunData_t {
    uint8_t LUNListLength[4];  // bytes, most significant first
    uint8_t reserved[4];
    uint8_t LUN[kMaxPhysicalLuns][8];
};

// REPORT LOGICAL LUNS answer as the plug-in keeps it.
inline constexpr size_t kMaxLogicalLuns = 32;
struct ciss_ReportLogicalLunHdr_t {
    uint8_t LUNListLength[4];  // bytes, most significant first
    uint8_t reserved[4];
};
struct ciss_ReportLogicalLunStruct {
    ciss_ReportLogicalLunHdr_t header;
    uint8_t luns[kMaxLogicalLuns][8];
};

#pragma pack(pop)

static_assert(sizeof(ID_CTLR_BUF) == 512);
static_assert(offsetof(ID_CTLR_BUF, dwDrive_present_bit_map) == 18);
static_assert(offsetof(ID_CTLR_BUF, bController_flags) == 41);
static_assert(offsetof(ID_CTLR_BUF, bScsi_chip_count) == 44);
static_assert(offsetof(ID_CTLR_BUF, wBig_drive_present_map) == 54);
static_assert(sizeof(ID_PHY_DRV_BUF) == 512);
static_assert(offsetof(ID_PHY_DRV_BUF, abSerial_number) == 52);
static_assert(offsetof(ID_PHY_DRV_BUF, bScsi_lun) == 105);
static_assert(sizeof(SENSE_CONFIG_BUF) == 512);
static_assert(sizeof(SENSE_SUBSYS_INFO_BUF) == 512);
static_assert(offsetof(SENSE_SUBSYS_INFO_BUF, ChasisSerialNo) == 4);
static_assert(offsetof(SENSE_SUBSYS_INFO_BUF, WWN) == 36);
static_assert(offsetof(SENSE_SUBSYS_INFO_BUF, CtlrSerialNo) == 44);
static_assert(offsetof(SENSE_SUBSYS_INFO_BUF, CacheSerialNo) == 76);
static_assert(sizeof(SENSE_RED_CTLR_PARAM_BUF) == 512);
static_assert(sizeof(InquiryData_t) == 96);
static_assert(sizeof(ReportLunData_t) == 8008);
static_assert(sizeof(ciss_ReportLogicalLunStruct) == 264);

}  // namespace vlm::ciss
