// The request handlers of the ida plug-in, one per request code, and the
// look-ups they share.
#pragma once

#include <cstdint>

#include "Answer.h"
#include "DriverVersion.h"
#include "IMCiss.h"
#include "IdaDriver.h"
#include "IdaState.h"
#include "VersionInfo.h"
#include "infomgr/IMPlugin.h"

namespace vlm::ida {

using ciss::Answer;
using ciss::DriverVersion;
using ciss::ID_CTLR_BUF;
using ciss::ID_PHY_DRV_BUF;
using ciss::SENSE_CONFIG_BUF;
using ciss::ZeroAnswer;

// Drive details need a driver of at least 2.4.21.
inline constexpr DriverVersion kDriveDetailsDriver{2, 4, 21};

// The request being served on the open node of its controller.
struct Request {
    IM_REQUEST& im;
    int index;       // host-controller index of the path
    int controller;  // its ida controller number
    drv::Node& node;

    IM_DEVICEPATH& Path() const { return im.stDevPath; }
    IM_CMDBUF& Cmd() const { return im.stCmdBuf; }
    bool Reported() const { return IdaProcessState().Reported(index); }
};

// The version answer with the driver version of `fd` (codes 17, 20, 21).
int VersionWithDriver(IM_CMDBUF& cmd, int fd);
// The driver's version; false when the call fails.
bool Version(int fd, DriverVersion& version);

int EnumHostController(IM_REQUEST& im);
int GetHostDeviceInfo(const Request& r);
int GetHostControllerVersion(const Request& r);
int GetPresence(const Request& r);

int EnumPhysicalDrive(const Request& r);
int EnumLogicalDrive(const Request& r);
int GetPhysicalDriveRequest(const Request& r);  // codes 10 and 20
int GetLogicalDriveRequest(const Request& r);   // codes 11 and 21
int GetDriveDetails(const Request& r);

int BmicPassthru(const Request& r);  // code 12
int ScsiPassthru(const Request& r);  // codes 15, 16 and 30

// The units whose status command answers and says configured, lowest first,
// until `count` were found.
int GetLogDrvMap(int fd, int count, int hc, uint32_t* map);
// The unit of the logical drive whose configuration signature is the path's.
int GetLogicalDrvNum(int fd, int hc, const IM_DEVICEPATH& path, uint32_t* out);
// The BMIC number N of the path's physical drive when it is present with the
// path's LUN and serial number.
int CheckPDPresence(int fd, int hc, const IM_DEVICEPATH& path, uint32_t* pd_no);

}  // namespace vlm::ida
