// Entry point of libvlmarrimgr: checks the request, finds and opens the
// controller it names and dispatches by request code.
#include <fcntl.h>

#include "Requests.h"
#include "Routes.h"

namespace vlm::ida {
namespace {

using Handler = int (*)(const Request&);

// Requests the ida driver has no means for.
int Unsupported(const Request&) { return INFOMGR_STATUS_UNSUPPORTED; }

// Pairs a request code with its handler. One handler may stand behind several codes and then tells
// them apart by reading `wCommand` again, as `ScsiPassthru` does.
struct Route {
    IM_WORD code;
    Handler handler;
};

// A code missing from this table is answered as an invalid parameter. The codes routed to
// `Unsupported` still pass the buffer, index and open checks first, so with an unknown controller
// index they answer not found.
const Route kRoutes[] = {
    {IM_CMD_ENUM_PHYS_DRIVE, EnumPhysicalDrive},
    {IM_CMD_ENUM_LOG_DRIVE, EnumLogicalDrive},
    {IM_CMD_GET_HOST_DEVICE_INFO, GetHostDeviceInfo},
    {IM_CMD_GET_PRESENCE, GetPresence},
    {IM_CMD_GET_PHYS_DRIVE_SCSI_ADDR, GetPhysicalDriveRequest},
    {IM_CMD_GET_LOG_DRIVE_SCSI_ADDR, GetLogicalDriveRequest},
    {IM_CMD_BMIC_HOST_CTLR, BmicPassthru},
    {IM_CMD_SCSI_PHYS_DRIVE, ScsiPassthru},
    {IM_CMD_SCSI_LOG_DRIVE, ScsiPassthru},
    {IM_CMD_GET_HOST_CTLR_VERSION, GetHostControllerVersion},
    {IM_CMD_GET_PHYS_DRIVE_VERSION, GetPhysicalDriveRequest},
    {IM_CMD_GET_LOG_DRIVE_VERSION, GetLogicalDriveRequest},
    {IM_CMD_GET_DRIVE_DETAILS, GetDriveDetails},
    {IM_CMD_SCSI_HOST_CTLR, ScsiPassthru},
    {IM_CMD_REGISTER_NEW_DISK, Unsupported},
    {IM_CMD_DEREGISTER_LOG_DRIVE, Unsupported},
    {IM_CMD_REGISTER_LOG_DRIVE, Unsupported},
};

// The order of the checks decides which status wins when several fail. Enumerating host
// controllers is served before the table look-up because it names no controller and needs no open
// node.
int Serve(IM_REQUEST* im) {
    if (im == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    const IM_WORD code = im->stCmdBuf.wCommand;
    // No remote devices behind an ida controller, whatever else holds.
    if (code == IM_CMD_ENUM_REMOTE_DEVICE) return INFOMGR_STATUS_UNSUPPORTED;
    if (im->stCmdBuf.pBuffer == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    if (code == IM_CMD_ENUM_HOST_CTLR) return EnumHostController(*im);
    const Route* route = ciss::RouteOf(kRoutes, code);
    if (route == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;

    const int index = im->stDevPath.wHostCtlrIndex;
    // The path carries an index into the table kept in the process state, not the ida number.
    // Handlers get both: the index for look-ups in the state, the number for building node names.
    const int controller = IdaProcessState().ControllerAt(index);
    if (controller < 0) return INFOMGR_STATUS_NOT_FOUND;
    drv::Node node = OpenController(controller, O_RDWR);
    if (!node.IsOpen()) return INFOMGR_STATUS_DEVICE_ERROR;
    // `node` lives in this frame and the request only refers to it. A handler may close it early
    // with `Reset`; whatever is still open is closed on return.
    return route->handler(Request{*im, index, controller, node});
}

}  // namespace

IdaState& IdaProcessState() {
    static IdaState state;
    return state;
}

// `version` keeps its old value when the call fails.
bool Version(int fd, DriverVersion& version) {
    uint32_t word = 0;
    if (!DriverVersionWord(fd, word)) return false;
    version = DriverVersion::FromWord(word);
    return true;
}

// A failed driver call does not end the request here: the outcome is handed on in `asked`, with
// the word passed as set by the call or still 0.
int VersionWithDriver(IM_CMDBUF& cmd, int fd) {
    uint32_t word = 0;
    const bool asked = DriverVersionWord(fd, word);
    return ciss::VersionWithDriverWord(cmd, asked, word);
}

}  // namespace vlm::ida

extern "C" __attribute__((visibility("default"))) int IM_service_request(PIM_REQUEST pstRequestbuf) {
    return vlm::ciss::ServeGuarded(vlm::ida::Serve, pstRequestbuf);
}
