// Physical and logical drives of an ida controller: enumeration, look-up by
// path, SCSI address, version and the use of a logical drive's node.
#include <fcntl.h>

#include <cstring>
#include <vector>

#include "HostRecords.h"
#include "Requests.h"

namespace vlm::ida {
namespace {

// Serial numbers are copied and compared as raw bytes of this fixed length, with no regard to a
// terminator.
constexpr size_t kSerialLength = 40;

// The record is cleared first because the pass-through sends its bytes to the driver as well as
// filling it. After a failed call it is still all zero.
bool IdentifyController(int fd, int hc, ID_CTLR_BUF& id) {
    id = ID_CTLR_BUF{};
    return ida_passthru_ioctl(fd, hc, kBmicIdentifyController, &id, sizeof id, 0, 0) == 0;
}

// The drive number travels in the top byte of the block number: drive 3 is sent as 0x03000000,
// with the unit left 0.
bool IdentifyPhysicalDrive(int fd, int hc, uint32_t drive, ID_PHY_DRV_BUF& pd) {
    pd = ID_PHY_DRV_BUF{};
    return ida_passthru_ioctl(fd, hc, kBmicIdentifyPhysicalDrive, &pd, kPhysicalDriveSize, 0, drive << 24) == 0;
}

// Here the unit byte selects the logical drive and the block number stays 0, the reverse of the
// physical-drive command.
bool SenseConfiguration(int fd, int hc, int unit, SENSE_CONFIG_BUF& config) {
    config = SENSE_CONFIG_BUF{};
    return ida_passthru_ioctl(fd, hc, kBmicSenseConfiguration, &config, sizeof config, uint8_t(unit), 0) == 0;
}

// The status command of a unit; the status byte, or -1 when the call fails.
int UnitStatus(int fd, int hc, int unit) {
    std::vector<uint8_t> status(kStatusSize, 0);
    if (ida_passthru_ioctl(fd, hc, kBmicLogicalDriveStatus, status.data(), status.size(), uint8_t(unit), 0) != 0)
        return -1;
    // A status byte is 0 to 255, so it can't be mistaken for the -1 of a failed call.
    return status[0];
}

// The unit of the position-th set bit of the map, lowest first.
int UnitAt(uint32_t map, uint32_t position) {
    // Only set bits use up the position. With map 0b1101 and position 1, unit 0 lowers it to 0,
    // unit 1 is passed over and unit 2 is returned. Too few set bits give -1.
    for (int u = 0; u < kMaxUnits; ++u)
        if ((map >> u & 1) && position-- == 0) return u;
    return -1;
}

}  // namespace

// Sets a bit for each configured unit and stops once `count` are found: with count 2 and units 0
// and 3 configured the map is 0b1001. A unit whose status call fails is skipped like an
// unconfigured one, so the map can hold fewer bits than `count` although the result is success.
int GetLogDrvMap(int fd, int count, int hc, uint32_t* map) {
    *map = 0;
    int found = 0;
    for (int u = 0; u < kMaxUnits && found < count; ++u) {
        const int status = UnitStatus(fd, hc, u);
        if (status < 0 || status == kUnitNotConfigured) continue;
        *map |= 1u << u;
        ++found;
    }
    return INFOMGR_STATUS_SUCCESS;
}

// Finds the unit by its configuration signature, the value EnumLogicalDrive hands out as the
// volume number. The first match decides; `*out` is written only on success.
int GetLogicalDrvNum(int fd, int hc, const IM_DEVICEPATH& path, uint32_t* out) {
    ID_CTLR_BUF id;
    if (!IdentifyController(fd, hc, id)) return INFOMGR_STATUS_DEVICE_ERROR;
    for (int u = 0; u < kMaxUnits; ++u) {
        SENSE_CONFIG_BUF config;
        if (!SenseConfiguration(fd, hc, u, config) || config.dwConfig_signature != path.dwLogicalVolumeNumber) continue;
        // Only a failed status call rejects the matching unit; the value of the status byte is not
        // looked at.
        if (UnitStatus(fd, hc, u) < 0) return INFOMGR_STATUS_NOT_FOUND;
        *out = uint32_t(u);
        return INFOMGR_STATUS_SUCCESS;
    }
    return INFOMGR_STATUS_NOT_FOUND;
}

// `*pd_no` is set before the drive is identified, so callers must go by the status and not by the
// number. Failed commands and a mismatch both end as not found.
int CheckPDPresence(int fd, int hc, const IM_DEVICEPATH& path, uint32_t* pd_no) {
    ID_CTLR_BUF id;
    if (!IdentifyController(fd, hc, id)) return INFOMGR_STATUS_NOT_FOUND;
    const auto drive = DriveMap::FromIdentify(id).PresentDrive(path.bBusNumber, path.bScsiId);
    if (!drive) return INFOMGR_STATUS_NOT_FOUND;
    *pd_no = *drive;
    ID_PHY_DRV_BUF pd;
    if (!IdentifyPhysicalDrive(fd, hc, *drive, pd)) return INFOMGR_STATUS_NOT_FOUND;
    // The same address with another serial number is another drive.
    if (pd.bScsi_lun != path.bLun || std::memcmp(pd.abSerial_number, path.abPDSerialNumber, kSerialLength))
        return INFOMGR_STATUS_NOT_FOUND;
    return INFOMGR_STATUS_SUCCESS;
}

int EnumPhysicalDrive(const Request& r) {
    IdaState& state = IdaProcessState();
    if (!r.Reported()) return ZeroAnswer(r.Cmd());
    const IM_DEVICEPATH& path = r.Path();
    // Index 0 reads the drive map anew and later indexes use the stored one. A caller must
    // therefore start at 0, and finish one controller before starting another, since the state
    // holds a single map.
    if (path.dwPhyDrvIndex == 0) {
        ID_CTLR_BUF id;
        if (!IdentifyController(r.node.Fd(), r.index, id)) return INFOMGR_STATUS_NOT_FOUND;
        state.driveMap = DriveMap::FromIdentify(id);
    }
    const auto drive = state.driveMap.DriveNumberAt(int(path.dwPhyDrvIndex));
    if (!drive) return ZeroAnswer(r.Cmd());
    ID_PHY_DRV_BUF pd;
    // The drive itself is asked at each index. One that no longer answers gives an error, which
    // differs from the zero answer that ends the list.
    if (!IdentifyPhysicalDrive(r.node.Fd(), r.index, *drive, pd)) return INFOMGR_STATUS_NOT_FOUND;

    IM_PHY_DRV_DETAILS details{};
    std::memcpy(details.abPDSerialNumber, pd.abSerial_number, kSerialLength);
    details.stScsiAddrInfo = {pd.bScsi_bus, pd.bScsi_id, pd.bScsi_lun};
    return Answer(r.Cmd(), &details, sizeof details);
}

int EnumLogicalDrive(const Request& r) {
    IdaState& state = IdaProcessState();
    if (!r.Reported()) return ZeroAnswer(r.Cmd());
    const IM_DWORD position = r.Path().dwLogDrvIndex;
    // As with physical drives, index 0 refreshes the stored count and unit map that later indexes
    // rely on.
    if (position == 0) {
        ID_CTLR_BUF id;
        if (!IdentifyController(r.node.Fd(), r.index, id)) return INFOMGR_STATUS_NOT_FOUND;
        state.logicalCount = id.bLog_drv_cnt;
        GetLogDrvMap(r.node.Fd(), state.logicalCount, r.index, &state.logicalMap);
    }
    // The count is checked first, then the map. With a count of 3 and map 0b101, position 2 passes
    // here but UnitAt finds no third bit and returns -1.
    if (position >= IM_DWORD(state.logicalCount)) return ZeroAnswer(r.Cmd());
    // Fewer configured units than the controller counts end the list as well.
    const int unit = UnitAt(state.logicalMap, position);
    if (unit < 0) return ZeroAnswer(r.Cmd());
    SENSE_CONFIG_BUF config;
    if (!SenseConfiguration(r.node.Fd(), r.index, unit, config)) return INFOMGR_STATUS_NOT_FOUND;

    IM_LOG_DRV_DETAILS details{};
    details.dwLogicalVolumeNumber = config.dwConfig_signature;
    return Answer(r.Cmd(), &details, sizeof details);
}

int GetPhysicalDriveRequest(const Request& r) {
    if (!r.Reported()) return INFOMGR_STATUS_NOT_FOUND;
    uint32_t drive = 0;
    // Both commands need the drive to be present, even the version request, whose answer comes
    // from the driver. The look-up returns just the number, so the address needs a second
    // identify.
    const int status = CheckPDPresence(r.node.Fd(), r.index, r.Path(), &drive);
    if (status != 0) return status;
    if (r.Cmd().wCommand == IM_CMD_GET_PHYS_DRIVE_VERSION) return VersionWithDriver(r.Cmd(), r.node.Fd());
    ID_PHY_DRV_BUF pd;
    if (!IdentifyPhysicalDrive(r.node.Fd(), r.index, drive, pd)) return INFOMGR_STATUS_NOT_FOUND;
    const IM_SCSI_ADDR_INFO address{pd.bScsi_bus, pd.bScsi_id, pd.bScsi_lun};
    return Answer(r.Cmd(), &address, sizeof address);
}

int GetLogicalDriveRequest(const Request& r) {
    if (!r.Reported()) return INFOMGR_STATUS_NOT_FOUND;
    uint32_t unit = 0;
    const int status = GetLogicalDrvNum(r.node.Fd(), r.index, r.Path(), &unit);
    if (status != 0) return status;
    if (r.Cmd().wCommand == IM_CMD_GET_LOG_DRIVE_VERSION) return VersionWithDriver(r.Cmd(), r.node.Fd());
    // A logical drive's address is made up from its unit, with bus and LUN zero: unit 2 gives 0,
    // 2, 0.
    const IM_SCSI_ADDR_INFO address{0, IM_BYTE(unit), 0};
    return Answer(r.Cmd(), &address, sizeof address);
}

// The version check and the unit look-up use the request's node, so both must come before it is
// released; nothing after that may use it.
int GetDriveDetails(const Request& r) {
    DriverVersion version;
    if (!Version(r.node.Fd(), version)) return INFOMGR_STATUS_DEVICE_ERROR;
    if (version < kDriveDetailsDriver) return INFOMGR_STATUS_UNSUPPORTED;
    uint32_t unit = 0;
    const int status = GetLogicalDrvNum(r.node.Fd(), r.index, r.Path(), &unit);
    if (status != 0) return status;
    // The controller node is also the node of drive 0: held open here, it
    // would count as another opener of that drive.
    r.node.Reset();

    for (int d = 0; d < kMaxLogicalDriveNodes; ++d) {
        const std::string name = DriveNode(r.controller, d);
        IdaLogInfo info{};
        {
            // The node lives only in this inner scope, so it is gone before DriveDetails gets the
            // name, and no two drive nodes are held at once.
            const drv::Node node(name.c_str(), O_RDONLY);
            // Descriptor 0 is treated like a node that did not open.
            if (!node.IsOpen() || node.Fd() == 0) continue;
            // A node whose identity cannot be read matches nothing.
            if (node.Ioctl(IDAGETLOGINFO, &info) < 0) continue;
        }
        // The driver's volume id decides, not the node number `d`, so the two need not agree.
        if (info.LogVolID != unit) continue;
        const IM_DRIVE_DETAILS details = ciss::DriveDetails(name, info.num_opens, info.num_parts);
        return Answer(r.Cmd(), &details, sizeof details);
    }
    return INFOMGR_STATUS_UNSUPPORTED;
}

}  // namespace vlm::ida
