// Entry point of libvlmemximgr: checks the request, finds the board its
// host-controller index names and dispatches by request code.
#include <cstring>
#include <vector>

#include "Answer.h"
#include "Dfc.h"
#include "EmulexState.h"
#include "Routes.h"

namespace vlm::emulex {
namespace {

// Serves the plug-in's requests: IM_service_request passes them to Serve through ServeGuarded, and
// Serve turns the host-controller index into a board number and calls the handler that kRoutes
// lists for the code. The board numbers come from the adapter table in PluginState, which
// BuildAdapterTable fills after InitDiagEnv has opened the device, so it must have run before a
// board can be found. Handlers reach remote ports through LpfcPort::Send.
constexpr IM_DWORD kPluginVersion = 0x01005201;
constexpr IM_DWORD kDriverInterfaceVersion = 0x01005200;

using Handler = int (*)(const Request&);

struct Route {
    IM_WORD code;
    Handler handler;
};

int Version(const Request& r) { return GetVersionInfo(r.Cmd()); }

const Route kRoutes[] = {
    {IM_CMD_ENUM_REMOTE_CTLR, EnumRemoteController},
    {IM_CMD_ENUM_CHASSIS, EnumChassis},
    {IM_CMD_ENUM_PHYS_DRIVE, EnumPhysicalDrive},
    {IM_CMD_ENUM_LOG_DRIVE, EnumLogicalDrive},
    {IM_CMD_GET_HOST_DEVICE_INFO, GetHostDeviceInfo},
    {IM_CMD_GET_HOST_FIBRE_INFO, GetHostFibreInfo},
    {IM_CMD_GET_REMOTE_FIBRE_INFO, GetRemoteFibreInfo},
    {IM_CMD_GET_PRESENCE, GetPresence},
    {IM_CMD_GET_PHYS_DRIVE_SCSI_ADDR, PhysicalDriveRequest},
    {IM_CMD_GET_LOG_DRIVE_SCSI_ADDR, LogicalDriveRequest},
    {IM_CMD_BMIC_REMOTE_CTLR, BmicPassthru},
    {IM_CMD_SCSI_REMOTE_CTLR, ScsiPassthru},
    {IM_CMD_SCSI_PHYS_DRIVE, ScsiPassthru},
    {IM_CMD_SCSI_LOG_DRIVE, ScsiPassthru},
    {IM_CMD_GET_HOST_CTLR_VERSION, Version},
    {IM_CMD_GET_REMOTE_CTLR_VERSION, Version},
    {IM_CMD_GET_CHASSIS_VERSION, ChassisVersion},
    {IM_CMD_GET_PHYS_DRIVE_VERSION, PhysicalDriveRequest},
    {IM_CMD_GET_LOG_DRIVE_VERSION, LogicalDriveRequest},
};

// An index outside the table gives -1, which Serve answers like a negative entry, with not found.
int BoardAt(int index) { return index >= 0 && index < kMaxAdapters ? PluginState().gblAdapterTable[index] : -1; }

int Serve(IM_REQUEST* im) {
    if (im == nullptr || im->stCmdBuf.pBuffer == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    const IM_WORD code = im->stCmdBuf.wCommand;
    // Handled before the board lookup, because this request does not depend on a board already
    // being in the table.
    if (code == IM_CMD_ENUM_HOST_CTLR) return EnumHostController(*im);
    const int board = BoardAt(im->stDevPath.wHostCtlrIndex);
    if (board < 0) return INFOMGR_STATUS_NOT_FOUND;
    // Tested after the lookup, so an unknown board gives not found even for these codes.
    if (code == IM_CMD_REGISTER_NEW_DISK || code == IM_CMD_DEREGISTER_LOG_DRIVE || code == IM_CMD_REGISTER_LOG_DRIVE)
        return INFOMGR_STATUS_UNSUPPORTED;
    const Route* route = ciss::RouteOf(kRoutes, code);
    if (route == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    return route->handler(Request{*im, board});
}

}  // namespace

EmulexState& PluginState() {
    static EmulexState state;
    return state;
}

int GetVersionInfo(IM_CMDBUF& cmd) {
    const IM_VER_INFO version{kPluginVersion, kDriverInterfaceVersion};
    return ciss::Answer(cmd, &version, sizeof version);
}

int BuildAdapterTable() {
    EmulexState& s = PluginState();
    // brdInfo must hold LPFC_MAX_BOARDS records. A failed open also gives 0 here, and the table
    // then stays as it was.
    const int n = InitDiagEnv(s.brdInfo.data());
    if (n <= 0) return -1;
    for (int i = 0; i < n; ++i) s.gblAdapterTable[i] = i;
    return 0;
}

bool LpfcPort::Send(const uint8_t wwn[8], FCP_CMND& command, void* data, uint32_t length, uint32_t senseLength) {
    // Sense data and the answered length stay local: the caller learns only whether the command
    // went through.
    std::vector<uint8_t> sense(senseLength, 0);
    uint32_t answered = length;
    uint32_t senseRoom = senseLength;
    return SendScsiCmd(board_, wwn, &command, sizeof command, data, &answered, sense.data(), &senseRoom) == 0;
}

}  // namespace vlm::emulex

extern "C" __attribute__((visibility("default"))) int IM_service_request(PIM_REQUEST pstRequestbuf) {
    return vlm::ciss::ServeGuarded(vlm::emulex::Serve, pstRequestbuf);
}
