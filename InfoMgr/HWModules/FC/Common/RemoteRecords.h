// The answers of a remote array controller that the Fibre Channel plug-ins
// read: little-endian byte layouts, only the used fields named.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vlm::fc {

#pragma pack(push, 1)

// BMIC identify controller (0x11).
struct ID_CTLR_BUF {
  uint8_t bLog_drv_cnt;
  uint32_t dwConfig_sign;
  uint8_t reserved5[13];
  uint32_t dwDrv_bit_map;  // one bit per drive number, bus x 7 + target
  uint8_t reserved22[19];
  uint8_t bCtrl_flags;     // 0x08: big drive maps
  uint8_t reserved42[2];
  uint8_t bScsi_chip_count;
  uint8_t reserved45[9];
  uint16_t abBig_drv_present_map[8];  // bit t of word b: target t on bus b
  uint8_t reserved70[442];
};

// BMIC identify physical drive (0x15).
struct id_phys_drv {
  uint8_t bBus;
  uint8_t bId;
  uint8_t reserved2[10];
  uint8_t abDrv_model[40];
  uint8_t abDrv_serial_num[40];
  uint8_t reserved92[13];
  uint8_t bSCSI_lun;
  uint8_t reserved106[406];
};

// BMIC identify logical drive (0x10).
struct id_log_drv {
  uint8_t reserved0[26];
  uint32_t dwLog_drv_identifier;
  uint8_t abLog_drv_os_stamp[4];
  uint8_t abLog_drv_label[60];
  uint8_t reserved94[418];
};

// BMIC sense logical drive status (0x12).
struct SENSE_LOG_DRV_STATUS_BUF {
  uint8_t bUnitStatus;  // 2: no logical drive with this number
  uint8_t reserved1[534];
  uint8_t bMediaExchange;
  uint8_t reserved536[488];
};

// BMIC sense configuration (0x50).
struct SENSE_CONFIG_BUF {
  uint32_t dwConfig_signature;
  uint8_t reserved4[508];
};

// BMIC sense subsystem information (0x66).
struct SenseSubSystemInfo {
  uint8_t reserved0[4];
  uint8_t abChassis_serial_no[32];
  uint8_t abWorld_wide_name[8];
  uint8_t reserved44[468];
};

// BMIC sense redundant controller parameters (0x82).
struct SENSE_REDUNDANT_CONTROLLER_PARAMS_BUF {
  uint8_t bRedundantCtrollerModesSupported;
  uint8_t bCurrentRedundancyMode;      // 0: no redundancy
  uint8_t bRedundantControllerStatus;  // 0x04: this controller is the active one
  uint8_t bRedundanctOperationFailureReason;
  uint8_t reserved4[508];
};

// Standard SCSI INQUIRY data.
struct INQUIRY_BUF {
  uint8_t bPeripheral;  // device type in the low 5 bits
  uint8_t reserved1[7];
  uint8_t VendorId[8];
  uint8_t ProductId[16];
  uint8_t ProductRevisionLevel[4];
  uint8_t reserved36[60];
  uint8_t DeviceType() const { return bPeripheral & 0x1F; }
};

#pragma pack(pop)

static_assert(sizeof(ID_CTLR_BUF) == 512);
static_assert(offsetof(ID_CTLR_BUF, dwConfig_sign) == 1);
static_assert(offsetof(ID_CTLR_BUF, dwDrv_bit_map) == 18);
static_assert(offsetof(ID_CTLR_BUF, bCtrl_flags) == 41);
static_assert(offsetof(ID_CTLR_BUF, bScsi_chip_count) == 44);
static_assert(offsetof(ID_CTLR_BUF, abBig_drv_present_map) == 54);
static_assert(sizeof(id_phys_drv) == 512);
static_assert(offsetof(id_phys_drv, abDrv_model) == 12);
static_assert(offsetof(id_phys_drv, abDrv_serial_num) == 52);
static_assert(offsetof(id_phys_drv, bSCSI_lun) == 105);
static_assert(sizeof(id_log_drv) == 512);
static_assert(offsetof(id_log_drv, dwLog_drv_identifier) == 26);
static_assert(offsetof(id_log_drv, abLog_drv_label) == 34);
static_assert(sizeof(SENSE_LOG_DRV_STATUS_BUF) == 1024);
static_assert(offsetof(SENSE_LOG_DRV_STATUS_BUF, bMediaExchange) == 535);
static_assert(sizeof(SENSE_CONFIG_BUF) == 512);
static_assert(sizeof(SenseSubSystemInfo) == 512);
static_assert(offsetof(SenseSubSystemInfo, abChassis_serial_no) == 4);
static_assert(offsetof(SenseSubSystemInfo, abWorld_wide_name) == 36);
static_assert(sizeof(SENSE_REDUNDANT_CONTROLLER_PARAMS_BUF) == 512);
static_assert(sizeof(INQUIRY_BUF) == 96);
static_assert(offsetof(INQUIRY_BUF, VendorId) == 8);
static_assert(offsetof(INQUIRY_BUF, ProductId) == 16);
static_assert(offsetof(INQUIRY_BUF, ProductRevisionLevel) == 32);

}  // namespace vlm::fc
