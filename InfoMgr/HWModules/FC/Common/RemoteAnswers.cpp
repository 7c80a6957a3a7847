// The remote-controller answers shared by the Fibre Channel plug-ins.
#include "RemoteAnswers.h"

#include <cstring>

#include "Answer.h"

namespace vlm::fc {

int AnswerChassis(const RemoteController& rc, IM_CMDBUF& cmd) {
    SENSE_SUBSYS_INFO_BUF info;
    if (rc.SenseSubsystemInfo(info) != 0) return -1;
    IM_CH_DETAILS details{};
    // The copy is sized by the answer's field, so the controller's field must be at least that
    // long.
    std::memcpy(details.abChassisSerialNumber, info.ChasisSerialNo, sizeof details.abChassisSerialNumber);
    return ciss::Answer(cmd, &details, sizeof details);
}

int AnswerDriveAddress(const RemoteController& rc, const IM_DEVICEPATH& path, IM_CMDBUF& cmd) {
    ID_CTLR_BUF id;
    if (rc.IdentifyController(id) != 0) return INFOMGR_STATUS_NOT_FOUND;
    // The numbering depends on a flag in the controller's answer, hence the identify command
    // first. Bus 1, target 3 is drive 0x93 with big maps and 10 without.
    const auto number = DriveNumber(path.bBusNumber, path.bScsiId, (id.bController_flags & kBigMapFlag) != 0);
    ID_PHY_DRV_BUF drive;
    // An address without a drive number is refused before the optional is read.
    if (!number || rc.IdentifyPhysicalDrive(*number, drive) != 0) return INFOMGR_STATUS_NOT_FOUND;
    // The address comes from the drive's own record, not from the path that was asked about.
    const IM_SCSI_ADDR_INFO address{drive.bScsi_bus, drive.bScsi_id, drive.bScsi_lun};
    return ciss::Answer(cmd, &address, sizeof address);
}

IM_FIBRE_DEVICE_INFO FibreDeviceInfo(const uint8_t nodeName[8], const uint8_t portName[8], uint8_t role, uint8_t domain,
                                     uint8_t area, uint8_t port) {
    // Zeroed first, so a field not set below reads as 0.
    IM_FIBRE_DEVICE_INFO info{};
    std::memcpy(info.abNodeName, nodeName, 8);
    std::memcpy(info.abPortName, portName, 8);
    info.bRole = role;
    info.bDomain = domain;
    info.bArea = area;
    info.bPort = port;
    return info;
}

}  // namespace vlm::fc
