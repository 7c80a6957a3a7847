// The ida driver's ioctl interface as the ida plug-in and the simulated ida
// driver share it: request numbers, the pass-through record, the parameter
// block of the controller's SCSI pass-through command and the logical-drive
// information record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vlm::ida {

inline constexpr unsigned long IDAPASSTHRU = 0x28282929;
inline constexpr unsigned long IDADRIVERVERSION = 0x31313232;  // major x 65536 + minor x 256 + sub-minor
inline constexpr unsigned long IDAGETPCIINFO = 0x32323333;
inline constexpr unsigned long IDADEREGDISK = 0x33333434;   // no argument, on a logical-drive node
inline constexpr unsigned long IDAREGNEWDISK = 0x34343535;  // the logical-drive number, by value
inline constexpr unsigned long IDAGETLOGINFO = 0x35353636;

inline constexpr int kMaxScatterGather = 32;
inline constexpr size_t kDataAreaSize = 1024;
// The unit byte carries the unit number with this bit, which marks it valid.
inline constexpr uint8_t kUnitValid = 0x80;

struct IdaScatterGather {
    void* addr;
    uint32_t size;
};

// One controller command. The driver writes the controller's return code into
// `rcode`; data travels in `data` or, by address, in the first entry of `sg`.
struct IdaPassthru {
    uint8_t cmd;
    uint8_t rcode;
    uint8_t unit;
    uint32_t blk;
    uint16_t blk_cnt;
    IdaScatterGather sg[kMaxScatterGather];
    int sg_cnt;
    uint8_t data[kDataAreaSize];
};

// The scatter-gather entries hold addresses: 1296 bytes with 32-bit ones,
// more with 64-bit ones.
static_assert(offsetof(IdaPassthru, cmd) == 0);
static_assert(offsetof(IdaPassthru, rcode) == 1);
static_assert(offsetof(IdaPassthru, unit) == 2);
static_assert(offsetof(IdaPassthru, blk) == 4);
static_assert(offsetof(IdaPassthru, blk_cnt) == 8);
static_assert(sizeof(void*) != 4 || sizeof(IdaPassthru) == 1296);
static_assert(sizeof(void*) != 4 || offsetof(IdaPassthru, sg) == 12);
static_assert(sizeof(void*) != 4 || offsetof(IdaPassthru, sg_cnt) == 268);
static_assert(sizeof(void*) != 4 || offsetof(IdaPassthru, data) == 272);
static_assert(sizeof(void*) != 8 || sizeof(IdaPassthru) == 1560);
static_assert(sizeof(void*) != 8 || offsetof(IdaPassthru, sg) == 16);
static_assert(sizeof(void*) != 8 || offsetof(IdaPassthru, sg_cnt) == 528);
static_assert(sizeof(void*) != 8 || offsetof(IdaPassthru, data) == 532);

#pragma pack(push, 1)
// The parameter block of command 0x91 (SCSI pass-through), in the data area.
struct ScsiParams {
    uint8_t bSCSITargetId;
    uint8_t bSCSIBus;
    uint8_t bSCSILun;
    uint32_t dwTimeOutValue;
    uint32_t dwSCSIFlags;
    uint8_t bDeviceStatusByte;
    uint8_t bMachineError;
    uint8_t bCDBLength;
    uint8_t bSense_err_code;
    uint8_t bSense_key;
    uint32_t dwSense_info;
    uint8_t bSense_code;
    uint8_t bSense_qualifier;
    uint32_t dwResidual_bytes;
    uint8_t abReserved[4];
    uint8_t abCdb[16];
};
#pragma pack(pop)
static_assert(sizeof(ScsiParams) == 46);
static_assert(offsetof(ScsiParams, dwTimeOutValue) == 3);
static_assert(offsetof(ScsiParams, dwSCSIFlags) == 7);
static_assert(offsetof(ScsiParams, bDeviceStatusByte) == 11);
static_assert(offsetof(ScsiParams, bCDBLength) == 13);
static_assert(offsetof(ScsiParams, bSense_key) == 15);
static_assert(offsetof(ScsiParams, dwSense_info) == 16);
static_assert(offsetof(ScsiParams, bSense_code) == 20);
static_assert(offsetof(ScsiParams, dwResidual_bytes) == 22);
static_assert(offsetof(ScsiParams, abReserved) == 26);
static_assert(offsetof(ScsiParams, abCdb) == 30);

// IDAGETLOGINFO: the node's volume id and use.
struct IdaLogInfo {
    uint32_t LogVolID;
    int num_opens;
    int num_parts;
};
static_assert(sizeof(IdaLogInfo) == 12);
static_assert(offsetof(IdaLogInfo, num_opens) == 4);
static_assert(offsetof(IdaLogInfo, num_parts) == 8);

// IDAGETPCIINFO.
struct IdaPciInfo {
    uint8_t bus;
    uint8_t dev_fn;
    uint32_t board_id;
};
static_assert(sizeof(IdaPciInfo) == 8);
static_assert(offsetof(IdaPciInfo, board_id) == 4);

}  // namespace vlm::ida
