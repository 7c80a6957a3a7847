// Entry point of libvlmcissimgr: checks the request, finds and opens the host
// controller it names and dispatches by request code.
#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "Requests.h"
#include "Routes.h"

namespace vlm::ciss {
namespace {

using Handler = int (*)(const Request&);

// One request code and the function that serves it.
struct Route {
    IM_WORD code;
    Handler handler;
    bool registers = false;  // changes the drive nodes the pass's look-ups read
};

// Some handlers serve several codes and have to tell them apart by the code in the request. Host
// controller enumeration is absent because Serve answers it before looking for a controller.
const Route kRoutes[] = {
    {IM_CMD_ENUM_PHYS_DRIVE, EnumPhysicalDrive},
    {IM_CMD_ENUM_LOG_DRIVE, EnumLogicalDrive},
    {IM_CMD_GET_HOST_DEVICE_INFO, GetHostDeviceInfo},
    {IM_CMD_GET_PRESENCE, GetPresence},
    {IM_CMD_GET_PHYS_DRIVE_SCSI_ADDR, GetPhysicalDriveRequest},
    {IM_CMD_GET_LOG_DRIVE_SCSI_ADDR, GetLogicalDriveRequest},
    {IM_CMD_BMIC_HOST_CTLR, BmicPassthru},
    {IM_CMD_BMIC_REMOTE_CTLR, BmicPassthru},
    {IM_CMD_SCSI_REMOTE_CTLR, ScsiPassthru},
    {IM_CMD_SCSI_PHYS_DRIVE, ScsiPassthru},
    {IM_CMD_SCSI_LOG_DRIVE, ScsiPassthru},
    {IM_CMD_GET_HOST_CTLR_VERSION, GetHostControllerVersion},
    {IM_CMD_GET_PHYS_DRIVE_VERSION, GetPhysicalDriveRequest},
    {IM_CMD_GET_LOG_DRIVE_VERSION, GetLogicalDriveRequest},
    {IM_CMD_ENUM_REMOTE_DEVICE, EnumRemoteDevice},
    {IM_CMD_GET_REMOTE_DEVICE_INFO, GetRemoteDeviceInfo},
    {IM_CMD_GET_DRIVE_DETAILS, GetDriveDetails},
    {IM_CMD_SCSI_HOST_CTLR, ScsiPassthru},
    {IM_CMD_REGISTER_NEW_DISK, RegisterNewDisk, true},
    {IM_CMD_DEREGISTER_LOG_DRIVE, DeregisterLogicalDrive, true},
    {IM_CMD_REGISTER_LOG_DRIVE, RegisterLogicalDrive, true},
};

// The checks run from cheap to costly: arguments, request code, controller index, and only then
// the opening of the node.
int Serve(IM_REQUEST* im) {
    if (im == nullptr || im->stCmdBuf.pBuffer == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    const IM_WORD code = im->stCmdBuf.wCommand;
    // Answered before the index is resolved, since this request is how callers learn which
    // controllers exist.
    if (code == IM_CMD_ENUM_HOST_CTLR) return EnumHostController(*im);
    const Route* route = RouteOf(kRoutes, code);
    if (route == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;

    CissState& state = CissProcessState();
    const int index = im->stDevPath.wHostCtlrIndex;
    // Translates the caller's index into the driver's controller number; a negative number means
    // no such controller.
    const int controller = state.ControllerAt(index);
    if (controller < 0) return INFOMGR_STATUS_NOT_FOUND;
    drv::Node node = OpenController(controller, O_RDWR);
    if (!node.IsOpen()) return INFOMGR_STATUS_DEVICE_ERROR;
    const int status = route->handler(Request{*im, index, controller, node});
    // Done whatever the status, so after a failed registration later look-ups do not rely on what
    // was remembered before it.
    if (route->registers) state.pass.ClearAfterChangeOf(controller);
    return status;
}

}  // namespace

// Built on first use and kept for the life of the process, so what one request finds out is there
// for the next.
CissState& CissProcessState() {
    static CissState state;
    return state;
}

int VersionWithDriver(IM_CMDBUF& cmd, int fd) {
    uint32_t word = 0;
    // The result is passed along with the word, since a word of 0 alone would not show whether the
    // driver answered.
    const bool asked = DriverVersionWord(fd, word);
    return VersionWithDriverWord(cmd, asked, word);
}

}  // namespace vlm::ciss

// C linkage and default visibility keep this name findable, because the plug-in is loaded at run
// time and its entry is looked up by name.
extern "C" __attribute__((visibility("default"))) int IM_service_request(PIM_REQUEST pstRequestbuf) {
    return vlm::ciss::ServeGuarded(vlm::ciss::Serve, pstRequestbuf);
}
