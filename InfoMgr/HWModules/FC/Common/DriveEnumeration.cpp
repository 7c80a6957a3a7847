/*
 * Walks the physical and logical drives of a remote controller one index per call and answers the
 * details of the drive found. Index 0 asks the controller what it has and stores that in the
 * caller's cursors; later indices read the cursors, so a walk has to start at 0 and keep the same
 * cursors. An index past the stored count gets a zero answer, which ends the walk.
 */
#include "DriveEnumeration.h"

#include <cstring>

#include "Answer.h"

namespace vlm::fc {

int EnumPhysicalDrive(const RemoteController& rc, DriveCursors& cursors, IM_DWORD index, IM_CMDBUF& cmd,
                      int controllerSilent) {
    if (index == 0) {
        // Dropped before the command, so that a controller that fails to answer does not leave the
        // previous walk's map behind.
        cursors.driveMap = ciss::DriveMap();
        ID_CTLR_BUF id;
        if (rc.IdentifyController(id) != 0) return controllerSilent;
        cursors.driveMap = ciss::DriveMap::FromIdentify(id);
    }
    if (index >= IM_DWORD(cursors.driveMap.Count())) return ciss::ZeroAnswer(cmd);
    const auto number = cursors.driveMap.DriveNumberAt(int(index));
    if (!number) return ciss::ZeroAnswer(cmd);
    ID_PHY_DRV_BUF drive;
    if (rc.IdentifyPhysicalDrive(*number, drive) != 0) return INFOMGR_STATUS_NOT_FOUND;
    IM_PHY_DRV_DETAILS details{};
    std::memcpy(details.abPDSerialNumber, drive.abSerial_number, sizeof drive.abSerial_number);
    details.stScsiAddrInfo = {drive.bScsi_bus, drive.bScsi_id, drive.bScsi_lun};
    return ciss::Answer(cmd, &details, sizeof details);
}

int EnumLogicalDrive(const RemoteController& rc, DriveCursors& cursors, IM_DWORD index, IM_CMDBUF& cmd, int failed) {
    if (index == 0) {
        // The Emulex way of GetLogDrvMap adds bits to the map it is given, so bits of an earlier
        // walk would survive without this reset.
        cursors.sbTotal_log_drv = 0;
        cursors.sdwLogDrvMap = 0;
        ID_CTLR_BUF id;
        if (rc.IdentifyController(id) != 0) return failed;
        cursors.sbTotal_log_drv = id.bLog_drv_cnt;
        rc.GetLogDrvMap(cursors.sbTotal_log_drv, cursors.sdwLogDrvMap);
    }
    if (index >= cursors.sbTotal_log_drv) return ciss::ZeroAnswer(cmd);
    uint8_t number = 0;
    // Finds the set bit with rank `index`; `seen` advances on set bits alone, because && skips the
    // increment for clear ones. With map 0x5, index 1 gives logical drive 2.
    for (int bit = 0, seen = 0; bit < 32; ++bit)
        if ((cursors.sdwLogDrvMap >> bit & 1) != 0 && IM_DWORD(seen++) == index) {
            number = uint8_t(bit);
            break;
        }
    SENSE_CONFIG_BUF config;
    if (rc.SenseConfiguration(number, config) != 0) return failed;
    IM_LOG_DRV_DETAILS details{};
    details.dwLogicalVolumeNumber = config.dwConfig_signature;
    return ciss::Answer(cmd, &details, sizeof details);
}

}  // namespace vlm::fc
