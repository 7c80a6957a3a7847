// The cciss driver calls of the plug-in: node names, the pass-through of one
// command, and the BMIC and SCSI queries the other requests build on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AdapterTable.h"
#include "CissIoctl.h"
#include "CommandBlocks.h"
#include "DriverAccess.h"
#include "IMCiss.h"
#include "LunList.h"

namespace vlm::ciss {

inline constexpr int kMaxLogicalDriveNodes = 16;

// "/dev/cciss/c%dd0" and "/dev/cciss/c%dd%d".
std::string ControllerNode(int controller);
std::string DriveNode(int controller, int drive);

// Opens a controller node (read-write for requests, read-only for probing).
drv::Node OpenController(int controller, int flags);

// One command through CCISS_PASSTHRU; returns the driver's result and leaves
// the controller's error record in `error`.
int Passthru(int fd, const LunAddr& lun, const CommandBlock& block, int direction, uint16_t timeout, void* buf,
             uint16_t size, ErrorInfo_struct& error);

// A read the plug-in sends by itself: true when the driver call succeeded and
// the controller reported no failure. `buf` is zeroed first.
bool ReadCommand(int fd, const LunAddr& lun, const CommandBlock& block, void* buf, uint16_t size);

// One BMIC command to the host controller, block built by command byte, or the
// caller's 16-byte block. -1 for a refused command or a failed command.
int ciss_passthru_ioctl(int dev_fd, int hc_index, uint8_t cmd, void* buffer, uint16_t buf_size, uint8_t log_unit,
                        uint32_t blk_num, int io_flag, const uint8_t* Cdb);

// INQUIRY of 96 bytes to the LUN address; `inq` is zeroed first.
bool IssueInq(int fd, const LunAddr& lun, InquiryData_t* inq);

// True when the controller at `lun` is the standby one of a redundant pair.
bool IsStandbyCtlr(int fd, const LunAddr& lun);

// REPORT PHYSICAL LUNS to the host controller; 0, or the negative driver
// result (-1 when the controller failed the command).
int IssueReportPhysLun(int fd, ReportLunData_t* data);

// REPORT LOGICAL LUNS to the host controller in its two steps: the length,
// then every entry that fits one pass-through. False when a command failed.
// Callers filter the list by parent before they bound it (BoundLogicalLuns).
bool ReportLogicalLuns(int fd, std::vector<LunAddr>& luns);

// True when the node of `info` holds the logical drive with that volume id. A
// node without a drive reports LUN id 0; a logical drive's LUN id carries its
// addressing mode in the top bits.
inline bool HoldsVolume(const LogvolInfo_struct& info, uint32_t volume) {
    return info.LunID != 0 && (info.LunID & kVolumeIdMask) == volume;
}

// CCISS_GETDRIVVER; false when the call fails.
bool DriverVersionWord(int fd, uint32_t& word);

}  // namespace vlm::ciss
