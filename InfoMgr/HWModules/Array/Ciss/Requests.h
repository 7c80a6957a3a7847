// The request handlers of the CISS plug-in, one per request code, and the
// look-ups they share.
#pragma once

#include <cstddef>

#include "Answer.h"
#include "CissState.h"
#include "VersionInfo.h"
#include "infomgr/IMPlugin.h"

namespace vlm::ciss {

// The request being served on the open node of its host controller.
struct Request {
    IM_REQUEST& im;
    int index;       // host-controller index of the path
    int controller;  // its cciss controller number
    drv::Node& node;

    IM_DEVICEPATH& Path() const { return im.stDevPath; }
    IM_CMDBUF& Cmd() const { return im.stCmdBuf; }
    LunAddr ControllerLun() const { return LunFrom(im.stDevPath.abControllerLUNAddr); }
    bool Reported() const { return CissProcessState().Reported(index); }
};

// Code 17, 20, 21: the version answer with the driver version of `fd`.
int VersionWithDriver(IM_CMDBUF& cmd, int fd);

// Host controller and remote controllers.
int EnumHostController(IM_REQUEST& im);
int GetHostDeviceInfo(const Request& r);
int GetPresence(const Request& r);
int GetHostControllerVersion(const Request& r);
int EnumRemoteDevice(const Request& r);
int GetRemoteDeviceInfo(const Request& r);

// Physical and logical drives.
int EnumPhysicalDrive(const Request& r);
int EnumLogicalDrive(const Request& r);
int GetPhysicalDriveRequest(const Request& r);  // codes 10 and 20
int GetLogicalDriveRequest(const Request& r);   // codes 11 and 21
int GetDriveDetails(const Request& r);

// Pass-through and registration.
int BmicPassthru(const Request& r);  // codes 12 and 13
int ScsiPassthru(const Request& r);  // codes 14, 15, 16 and 30
int RegisterNewDisk(const Request& r);
int DeregisterLogicalDrive(const Request& r);
int RegisterLogicalDrive(const Request& r);

}  // namespace vlm::ciss

namespace vlm::ciss {

// Looks a drive of the path up on one controller: 0 with its BMIC number, or
// the status that says why not.
int CheckPDPresence(int ifd, int hc_no, const IM_DEVICEPATH& stDevPath, uint32_t* pd_no);
int GetLogicalDrvNum(int ifd, int hc_no, const IM_DEVICEPATH& stDevPath, uint32_t* ld_no);
// The same for a request that may change the drive: what the pass read is
// confirmed against the controller first.
int GetLogicalDrvNumToWrite(int ifd, int hc_no, const IM_DEVICEPATH& stDevPath, uint32_t* ld_no);

// The drive's controller: the path's own first, then the controllers after it
// in the controller table while their nodes open.
struct FoundDrive {
    int status = INFOMGR_STATUS_NOT_FOUND;
    int fd = -1;  // the controller the drive was found on
    int controller = -1;
    uint32_t number = 0;  // CheckPDPresence's N x 2^24, or the logical-drive number
    drv::Node owned;      // when that is not the request's own node
};
using DriveLookUp = int (*)(int, int, const IM_DEVICEPATH&, uint32_t*);
FoundDrive SearchControllers(const Request& r, DriveLookUp lookUp);

}  // namespace vlm::ciss
