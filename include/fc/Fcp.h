// The FCP command and response records that carry BMIC and SCSI commands to a
// remote array controller behind a Fibre Channel adapter. One declaration,
// shared by both Fibre Channel plug-ins and the simulator.
#ifndef FC_FCP_H
#define FC_FCP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Control byte 3: the direction of the data.
#define FCP_CNTL_WRITE_DATA 1
#define FCP_CNTL_READ_DATA 2

// Bit of the response's status byte 2 (rspStatus2): the sense length is valid.
#define FCP_SNS_LEN_VALID 0x02

#define FCP_RSP_SENSE_SIZE 128

typedef struct FCP_CMND {
    uint8_t fcpLunMsl[4];  // byte 0: addressing and bus; byte 1: target or logical drive
    uint8_t fcpLunLsl[4];  // 0
    uint8_t fcpCntl0;
    uint8_t fcpCntl1;
    uint8_t fcpCntl2;
    uint8_t fcpCntl3;  // FCP_CNTL_READ_DATA or FCP_CNTL_WRITE_DATA
    uint8_t fcpCdb[16];
    // Data length: most significant byte first for the lpfc driver (the wire
    // form), a host-order integer for the QLogic driver.
    uint8_t fcpDl[4];
} FCP_CMND;

typedef struct FCP_RSP {
    uint32_t rspRsvd1;
    uint32_t rspRsvd2;
    uint8_t rspStatus0;
    uint8_t rspStatus1;
    uint8_t rspStatus2;  // flags: FCP_SNS_LEN_VALID
    uint8_t rspStatus3;  // SCSI status
    uint32_t rspResId;   // residual count
    uint32_t rspSnsLen;  // sense length, host order
    uint32_t rspRspLen;  // response-information length
    uint8_t rspInfo0;
    uint8_t rspInfo1;
    uint8_t rspInfo2;
    uint8_t rspInfo3;
    uint32_t rspInfoRsvd;
    uint8_t rspSnsInfo[FCP_RSP_SENSE_SIZE];
} FCP_RSP;

#ifdef __cplusplus
}

static_assert(sizeof(FCP_CMND) == 32);
static_assert(offsetof(FCP_CMND, fcpCntl3) == 11);
static_assert(offsetof(FCP_CMND, fcpCdb) == 12);
static_assert(offsetof(FCP_CMND, fcpDl) == 28);
static_assert(sizeof(FCP_RSP) == 160);
static_assert(offsetof(FCP_RSP, rspStatus2) == 10);
static_assert(offsetof(FCP_RSP, rspStatus3) == 11);
static_assert(offsetof(FCP_RSP, rspResId) == 12);
static_assert(offsetof(FCP_RSP, rspSnsLen) == 16);
static_assert(offsetof(FCP_RSP, rspRspLen) == 20);
static_assert(offsetof(FCP_RSP, rspInfo0) == 24);
static_assert(offsetof(FCP_RSP, rspSnsInfo) == 32);
#endif

#endif  // FC_FCP_H
