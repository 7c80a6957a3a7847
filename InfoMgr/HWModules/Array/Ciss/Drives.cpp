// Physical and logical drives of a host controller or of a remote controller
// behind it: enumeration, look-up by path, SCSI address, version and node use.
#include <fcntl.h>

#include <cstring>
#include <optional>
#include <tuple>

#include "DriverVersion.h"
#include "HostRecords.h"
#include "Requests.h"

namespace vlm::ciss {
namespace {

constexpr size_t kSerialLength = 40;

bool BelowRemote(const IM_DEVICEPATH& path) { return path.dwParentType == kParentRemoteDevice; }

// The controller an enumeration below `path` talks to: the remote controller
// for parent 0x8007, else the host controller.
LunAddr TargetOf(const IM_DEVICEPATH& path) {
    return BelowRemote(path) ? LunFrom(path.abControllerLUNAddr) : LunAddr{};
}

bool StandbyRemote(const Request& r) {
    const LunAddr lun = r.ControllerLun();
    return BelowRemote(r.Path()) && IsRemoteCtlr(lun) && IsStandbyCtlr(r.node.Fd(), lun);
}

bool IdentifyController(int fd, const LunAddr& lun, ID_CTLR_BUF& id) {
    return ReadCommand(fd, lun, BmicQuery(kBmicIdentifyController), &id, sizeof id);
}

bool IdentifyPhysicalDrive(int fd, const LunAddr& lun, bool remote, uint8_t drive, ID_PHY_DRV_BUF& pd) {
    return ReadCommand(fd, lun, BmicQuery(kBmicIdentifyPhysicalDrive, 0, DriveNumberDetails(drive, remote)), &pd,
                       sizeof pd);
}

bool SenseConfiguration(int fd, const LunAddr& lun, uint32_t drive, SENSE_CONFIG_BUF& config) {
    return ReadCommand(fd, lun, BmicQuery(kBmicSenseConfiguration, uint8_t(drive)), &config, sizeof config);
}

// A logical drive's configuration signature, read once per pass.
std::optional<uint32_t> Signature(int fd, int controller, const LunAddr& target, uint32_t drive) {
    auto& signatures = CissProcessState().pass.signatures;
    const auto key = std::make_tuple(controller, target, drive);
    if (controller >= 0) {
        const auto it = signatures.find(key);
        if (it != signatures.end()) return it->second;
    }
    SENSE_CONFIG_BUF config;
    if (!SenseConfiguration(fd, target, drive, config)) return std::nullopt;
    if (controller >= 0) signatures.emplace(key, config.dwConfig_signature);
    return config.dwConfig_signature;
}

// The controller's whole logical LUN list, read once per pass; empty when it
// cannot be read.
std::vector<LunAddr> LogicalLunsOf(int fd, int controller) {
    auto& kept = CissProcessState().pass.logicalLuns;
    const bool keeps = controller >= 0 && controller < kMaxControllers;
    if (keeps && kept[size_t(controller)]) return *kept[size_t(controller)];
    std::vector<LunAddr> luns;
    if (ReportLogicalLuns(fd, luns) && keeps) kept[size_t(controller)] = luns;
    return luns;
}

// Whether the controller node opens, learnt once per pass.
bool ControllerOpens(ControllerNodes& nodes, int controller) {
    if (!nodes.opens) nodes.opens = OpenController(controller, O_RDONLY).IsOpen();
    return *nodes.opens;
}

// What drive node `d` of the controller holds, opened once per pass. A node
// that opens but whose LUN cannot be read is not kept, so it is asked again.
DriveNodeEntry::Seen DriveNodeInfo(ControllerNodes& nodes, int controller, int d, LogvolInfo_struct& info) {
    DriveNodeEntry& entry = nodes.drives[size_t(d)];
    if (entry.seen == DriveNodeEntry::Seen::kUnknown) {
        const std::string name = DriveNode(controller, d);
        const drv::Node node(name.c_str(), O_RDONLY);
        if (!node.IsOpen() || node.Fd() == 0) {
            entry.seen = DriveNodeEntry::Seen::kAbsent;
        } else if (node.Ioctl(CCISS_GETLUNINFO, &entry.info) >= 0) {
            entry.seen = DriveNodeEntry::Seen::kHolds;
        } else {
            entry.info = {};
            return DriveNodeEntry::Seen::kUnknown;
        }
    }
    info = entry.info;
    return entry.seen;
}

int VersionOnFoundController(const Request& r, DriveLookUp lookUp) {
    FoundDrive found = SearchControllers(r, lookUp);
    if (found.status != 0) return found.status;
    return VersionWithDriver(r.Cmd(), found.fd);
}

}  // namespace

int CheckPDPresence(int ifd, int /*hc_no*/, const IM_DEVICEPATH& stDevPath, uint32_t* pd_no) {
    const LunAddr lun = LunFrom(stDevPath.abControllerLUNAddr);
    ID_CTLR_BUF id;
    if (!IdentifyController(ifd, lun, id)) return INFOMGR_STATUS_NOT_FOUND;
    const auto drive = DriveMap::FromIdentify(id).PresentDrive(stDevPath.bBusNumber, stDevPath.bScsiId);
    if (!drive) return INFOMGR_STATUS_NOT_FOUND;
    *pd_no = uint32_t(*drive) << 24;
    ID_PHY_DRV_BUF pd;
    if (!IdentifyPhysicalDrive(ifd, lun, IsRemoteCtlr(lun), *drive, pd)) return INFOMGR_STATUS_NOT_FOUND;
    // The same address with another serial number is another drive.
    if (pd.bScsi_lun != stDevPath.bLun || std::memcmp(pd.abSerial_number, stDevPath.abPDSerialNumber, kSerialLength))
        return INFOMGR_STATUS_NOT_FOUND;
    return INFOMGR_STATUS_SUCCESS;
}

namespace {

// A logical drive the path names: its number and where its configuration is read.
struct LogicalMatch {
    uint32_t drive;
    LunAddr target;
};

std::optional<LogicalMatch> MatchSignature(int fd, int controller, const IM_DEVICEPATH& path) {
    const LunAddr remote = LunFrom(path.abControllerLUNAddr);
    for (const LunAddr& lun : LogicalLunsOf(fd, controller)) {
        const uint32_t drive = LogicalDriveNumber(lun);
        const LunAddr target = VolumeId(lun) > 31 ? remote : LunAddr{};
        const auto signature = Signature(fd, controller, target, drive);
        if (signature && *signature == path.dwLogicalVolumeNumber) return LogicalMatch{drive, target};
    }
    return std::nullopt;
}

// Drops what the pass read of one controller's logical drives.
void ForgetLogicalDrives(int controller) {
    PassLookups& pass = CissProcessState().pass;
    if (controller >= 0 && controller < kMaxControllers) pass.logicalLuns[size_t(controller)].reset();
    std::erase_if(pass.signatures, [controller](const auto& kept) { return std::get<0>(kept.first) == controller; });
}

}  // namespace

int GetLogicalDrvNum(int ifd, int hc_no, const IM_DEVICEPATH& stDevPath, uint32_t* ld_no) {
    const auto match = MatchSignature(ifd, CissProcessState().ControllerAt(hc_no), stDevPath);
    if (!match) return INFOMGR_STATUS_NOT_FOUND;
    *ld_no = match->drive;
    return INFOMGR_STATUS_SUCCESS;
}

int GetLogicalDrvNumToWrite(int ifd, int hc_no, const IM_DEVICEPATH& stDevPath, uint32_t* ld_no) {
    const int controller = CissProcessState().ControllerAt(hc_no);
    // Another host sharing the controller may have re-created the drive since
    // the pass read it: the drive found is confirmed by one fresh read.
    if (const auto match = MatchSignature(ifd, controller, stDevPath)) {
        SENSE_CONFIG_BUF config;
        if (SenseConfiguration(ifd, match->target, match->drive, config) &&
            config.dwConfig_signature == stDevPath.dwLogicalVolumeNumber) {
            *ld_no = match->drive;
            return INFOMGR_STATUS_SUCCESS;
        }
    }
    // What the pass read is out of date: the controller is asked again.
    ForgetLogicalDrives(controller);
    return GetLogicalDrvNum(ifd, hc_no, stDevPath, ld_no);
}

FoundDrive SearchControllers(const Request& r, DriveLookUp lookUp) {
    const CissState& state = CissProcessState();
    FoundDrive found;
    found.status = lookUp(r.node.Fd(), r.index, r.Path(), &found.number);
    if (found.status == 0) {
        found.fd = r.node.Fd();
        found.controller = r.controller;
        return found;
    }
    for (int index = r.index + 1; index < kMaxControllers; ++index) {
        const int controller = state.ControllerAt(index);
        if (controller < 0) break;
        drv::Node node = OpenController(controller, O_RDWR);
        if (!node.IsOpen()) break;
        found.status = lookUp(node.Fd(), index, r.Path(), &found.number);
        if (found.status == 0) {
            found.fd = node.Fd();
            found.controller = controller;
            found.owned = std::move(node);
            return found;
        }
    }
    return found;
}

int EnumPhysicalDrive(const Request& r) {
    CissState& state = CissProcessState();
    if (!r.Reported()) return ZeroAnswer(r.Cmd());
    const IM_DEVICEPATH& path = r.Path();
    const LunAddr target = TargetOf(path);
    if (path.dwPhyDrvIndex == 0) {
        if (StandbyRemote(r)) return INFOMGR_STATUS_NOT_FOUND;
        ID_CTLR_BUF id;
        if (!IdentifyController(r.node.Fd(), target, id)) return INFOMGR_STATUS_NOT_FOUND;
        state.driveMap = DriveMap::FromIdentify(id);
    }
    const auto drive = state.driveMap.DriveNumberAt(int(path.dwPhyDrvIndex));
    if (!drive) return ZeroAnswer(r.Cmd());
    ID_PHY_DRV_BUF pd;
    if (!IdentifyPhysicalDrive(r.node.Fd(), target, BelowRemote(path), *drive, pd)) return INFOMGR_STATUS_NOT_FOUND;

    IM_PHY_DRV_DETAILS details{};
    std::memcpy(details.abPDSerialNumber, pd.abSerial_number, kSerialLength);
    std::memcpy(details.abCtlrLunInfo, target.data(), target.size());
    details.stScsiAddrInfo = {pd.bScsi_bus, pd.bScsi_id, pd.bScsi_lun};
    return Answer(r.Cmd(), &details, sizeof details);
}

int EnumLogicalDrive(const Request& r) {
    CissState& state = CissProcessState();
    if (!r.Reported()) return ZeroAnswer(r.Cmd());
    const IM_DEVICEPATH& path = r.Path();
    const LunAddr target = TargetOf(path);
    if (path.dwLogDrvIndex == 0) {
        if (StandbyRemote(r)) return INFOMGR_STATUS_NOT_FOUND;
        std::vector<LunAddr> all;
        if (!ReportLogicalLuns(r.node.Fd(), all)) return INFOMGR_STATUS_NOT_FOUND;
        state.logicalLuns = FilterLogicalLuns(all, path.dwParentType, kMaxLogicalLuns);
        state.pass.logicalLuns[size_t(r.controller)] = std::move(all);
    }
    if (path.dwLogDrvIndex >= state.logicalLuns.size()) return ZeroAnswer(r.Cmd());
    const LunAddr& lun = state.logicalLuns[path.dwLogDrvIndex];
    const auto signature = Signature(r.node.Fd(), r.controller, target, LogicalDriveNumber(lun));
    if (!signature) return INFOMGR_STATUS_NOT_FOUND;

    IM_LOG_DRV_DETAILS details{};
    details.dwLogicalVolumeNumber = *signature;
    std::memcpy(details.abLogicalVolLUNAddr, lun.data(), lun.size());
    std::memcpy(details.abControllerLUNAddr, target.data(), target.size());
    return Answer(r.Cmd(), &details, sizeof details);
}

int GetPhysicalDriveRequest(const Request& r) {
    if (r.Cmd().wCommand == IM_CMD_GET_PHYS_DRIVE_VERSION) return VersionOnFoundController(r, CheckPDPresence);
    FoundDrive found = SearchControllers(r, CheckPDPresence);
    if (found.status != 0) return found.status;
    // A drive behind a remote controller is identified by that controller.
    const LunAddr lun = r.ControllerLun();
    ID_PHY_DRV_BUF pd;
    if (!IdentifyPhysicalDrive(found.fd, lun, IsRemoteCtlr(lun), uint8_t(found.number >> 24), pd))
        return INFOMGR_STATUS_NOT_FOUND;
    const IM_SCSI_ADDR_INFO address{pd.bScsi_bus, pd.bScsi_id, pd.bScsi_lun};
    return Answer(r.Cmd(), &address, sizeof address);
}

int GetLogicalDriveRequest(const Request& r) {
    if (r.Cmd().wCommand == IM_CMD_GET_LOG_DRIVE_VERSION) return VersionOnFoundController(r, GetLogicalDrvNum);
    FoundDrive found = SearchControllers(r, GetLogicalDrvNum);
    if (found.status != 0) return found.status;
    const IM_SCSI_ADDR_INFO address{0, IM_BYTE(found.number), 0};
    return Answer(r.Cmd(), &address, sizeof address);
}

int GetDriveDetails(const Request& r) {
    uint32_t word = 0;
    if (!DriverVersionWord(r.node.Fd(), word)) return INFOMGR_STATUS_DEVICE_ERROR;
    if (DriverVersion::FromWord(word) < kDriveDetailsDriver) return INFOMGR_STATUS_UNSUPPORTED;
    const uint32_t volume = VolumeId(LunFrom(r.Path().abLogicalVolLUNAddr));
    // The controller node is also the node of drive 0: held open here, it
    // would count as another opener of that drive.
    r.node.Reset();

    CissState& state = CissProcessState();
    for (int index = r.index; index < kMaxControllers; ++index) {
        const int controller = state.ControllerAt(index);
        if (controller < 0) break;
        ControllerNodes& nodes = state.pass.nodes[size_t(controller)];
        if (index != r.index && !ControllerOpens(nodes, controller)) break;
        for (int d = 0; d < kMaxLogicalDriveNodes; ++d) {
            LogvolInfo_struct info{};
            const DriveNodeEntry::Seen seen = DriveNodeInfo(nodes, controller, d, info);
            // A node that may hold the drive but cannot say: "no node holds it"
            // would let a drive in use be taken for one nobody uses.
            if (seen == DriveNodeEntry::Seen::kUnknown) return INFOMGR_STATUS_DEVICE_ERROR;
            if (seen == DriveNodeEntry::Seen::kAbsent || !HoldsVolume(info, volume)) continue;
            const std::string name = DriveNode(controller, d);
            const IM_DRIVE_DETAILS details = DriveDetails(name, info.num_opens, info.num_parts);
            return Answer(r.Cmd(), &details, sizeof details);
        }
    }
    return INFOMGR_STATUS_UNSUPPORTED;
}

}  // namespace vlm::ciss
