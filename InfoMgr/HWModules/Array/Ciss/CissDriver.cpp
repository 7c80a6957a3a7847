// cciss driver calls of the plug-in, all through the driver-access seam.
#include "CissDriver.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vlm::ciss {
namespace {

// Node names: "/dev/cciss/c<controller>d<drive>", the controller's own being drive 0.
constexpr const char kNodePrefix[] = "/dev/cciss/c";

// Status bit that, when set, means the controller is not the standby one.
constexpr uint8_t kRedundantModeStandbyClear = 0x04;
// The largest transfer a 16-bit size can express.
constexpr size_t kMaxPassthruBytes = 65535;

// Built by hand: every driver call opens a node, and a formatted print was a
// third of what the open cost.
std::string NodeName(int controller, int drive) {
    std::string name(kNodePrefix);
    name += std::to_string(controller);
    name += 'd';
    name += std::to_string(drive);
    return name;
}

// The whole command block is copied whatever its length; block.length alone says how many bytes
// count. The direction is masked to the two bits its field has.
void FillRequest(RequestBlock_struct& request, const CommandBlock& block, int direction, uint16_t timeout) {
    request.CDBLen = block.length;
    request.Type.Type = TYPE_CMD;
    request.Type.Attribute = ATTR_SIMPLE;
    request.Type.Direction = uint8_t(direction) & 3;
    request.Timeout = timeout;
    std::memcpy(request.CDB, block.cdb.data(), sizeof request.CDB);
}

}  // namespace

std::string ControllerNode(int controller) { return NodeName(controller, 0); }

std::string DriveNode(int controller, int drive) { return NodeName(controller, drive); }

drv::Node OpenController(int controller, int flags) { return drv::Node(ControllerNode(controller).c_str(), flags); }

// Every pass-through command of these functions ends here. The driver result and the controller's
// error record are separate: the call can succeed while the command failed, so callers need both.
int Passthru(int fd, const LunAddr& lun, const CommandBlock& block, int direction, uint16_t timeout, void* buf,
             uint16_t size, ErrorInfo_struct& error) {
    IOCTL_Command_struct command{};
    std::memcpy(command.LUN_info.LunAddrBytes, lun.data(), lun.size());
    FillRequest(command.Request, block, direction, timeout);
    command.buf_size = size;
    command.buf = static_cast<unsigned char*>(buf);
    const int rc = drv::Ioctl(fd, CCISS_PASSTHRU, &command);
    // Copied even when the call failed. The record may then still be all zero, which reads as
    // CMD_SUCCESS, so the driver result has to be checked first.
    error = command.error_info;
    return rc;
}

// Zeroing matters because a data underrun counts as success: bytes the controller did not deliver
// then read as zero instead of old contents.
bool ReadCommand(int fd, const LunAddr& lun, const CommandBlock& block, void* buf, uint16_t size) {
    std::memset(buf, 0, size);
    ErrorInfo_struct error{};
    return CommandSucceeded(Passthru(fd, lun, block, XFER_READ, 0, buf, size, error), error);
}

// With a caller's block, 16 bytes are read from Cdb, and cmd, log_unit and blk_num are ignored.
int ciss_passthru_ioctl(int dev_fd, int /*hc_index*/, uint8_t cmd, void* buffer, uint16_t buf_size, uint8_t log_unit,
                        uint32_t blk_num, int io_flag, const uint8_t* Cdb) {
    CommandBlock block;
    if (Cdb != nullptr) {
        block.length = sizeof block.cdb;
        std::memcpy(block.cdb.data(), Cdb, sizeof block.cdb);
    } else {
        const auto built = BmicBlock(cmd, buf_size, log_unit, blk_num);
        // A command for which no block can be built is refused without a driver call.
        if (!built) return -1;
        block = *built;
    }
    ErrorInfo_struct error{};
    const int rc = Passthru(dev_fd, LunAddr{}, block, io_flag, 0, buffer, buf_size, error);
    // A negative driver result is passed on as it is; -1 replaces it only when the controller
    // failed the command.
    if (rc < 0) return rc;
    return CommandSucceeded(rc, error) ? rc : -1;
}

bool IssueInq(int fd, const LunAddr& lun, InquiryData_t* inq) {
    return ReadCommand(fd, lun, Inquiry(), inq->bytes, sizeof inq->bytes);
}

// Standby needs a non-zero mode and bit 0x04 clear: mode 1 with status 0 is standby, with status 4
// it is not. A failed query also gives false.
bool IsStandbyCtlr(int fd, const LunAddr& lun) {
    SENSE_RED_CTLR_PARAM_BUF params;
    if (!ReadCommand(fd, lun, BmicQuery(kBmicSenseRedundantCtlr), &params, sizeof params)) return false;
    return params.mode != 0 && (params.status & kRedundantModeStandbyClear) == 0;
}

// Uses Passthru directly because ReadCommand would reduce the driver's negative result to false.
int IssueReportPhysLun(int fd, ReportLunData_t* data) {
    std::memset(data, 0, sizeof *data);
    ErrorInfo_struct error{};
    const int rc = Passthru(fd, LunAddr{}, ReportLuns(kReportPhysicalLuns, sizeof *data), XFER_READ, 0, data,
                            uint16_t(sizeof *data), error);
    if (rc < 0) return rc;
    return CommandSucceeded(rc, error) ? 0 : -1;
}

bool ReportLogicalLuns(int fd, std::vector<LunAddr>& luns) {
    // Cleared first, so a failed command leaves an empty list and not an old one.
    luns.clear();
    uint8_t header[8];
    if (!ReadCommand(fd, LunAddr{}, ReportLuns(kReportLogicalLuns, sizeof header), header, sizeof header)) return false;
    // The whole list: the host's own drives and those of remote controllers
    // share it, so bounding it here would hide the ones listed last.
    constexpr size_t kMaxEntries = (kMaxPassthruBytes - 8) / 8;
    // A list of 24 bytes means 3 entries and a second read of 32 bytes with the header. The cap is
    // 8190 entries, or 65528 bytes, which keeps the size below within 16 bits.
    const size_t entries = std::min<size_t>(LunListBytes(header) / 8, kMaxEntries);
    const uint16_t size = uint16_t(8 * entries + 8);
    std::vector<uint8_t> list(size);
    if (!ReadCommand(fd, LunAddr{}, ReportLuns(kReportLogicalLuns, size), list.data(), size)) return false;
    luns = ParseLunList(list.data(), size, entries);
    return true;
}

// The word is left untouched when the call fails.
bool DriverVersionWord(int fd, uint32_t& word) {
    DriverVer_type version = 0;
    if (drv::Ioctl(fd, CCISS_GETDRIVVER, &version) < 0) return false;
    word = version;
    return true;
}

}  // namespace vlm::ciss
