// The answers of a remote array controller that the Fibre Channel plug-ins
// read: the records the array plug-ins share, and the two only these send.
#pragma once

#include <cstddef>
#include <cstdint>

#include "IMCiss.h"

namespace vlm::fc {

using ciss::ID_CTLR_BUF;
using ciss::ID_PHY_DRV_BUF;
using ciss::InquiryData_t;
using ciss::SENSE_CONFIG_BUF;
using ciss::SENSE_RED_CTLR_PARAM_BUF;
using ciss::SENSE_SUBSYS_INFO_BUF;

#pragma pack(push, 1)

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

#pragma pack(pop)

static_assert(sizeof(id_log_drv) == 512);
static_assert(offsetof(id_log_drv, dwLog_drv_identifier) == 26);
static_assert(offsetof(id_log_drv, abLog_drv_label) == 34);
static_assert(sizeof(SENSE_LOG_DRV_STATUS_BUF) == 1024);
static_assert(offsetof(SENSE_LOG_DRV_STATUS_BUF, bMediaExchange) == 535);

}  // namespace vlm::fc
