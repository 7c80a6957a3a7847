// Entry point of libvlmqlsdmimgr: checks the request, finds the adapter its
// host-controller index names and dispatches by request code.
#include <cstring>
#include <new>

#include "Answer.h"
#include "QLogicState.h"
#include "Routes.h"
#include "VersionInfo.h"

namespace vlm::qlogic {
namespace {

using Handler = int (*)(const Request&);

struct Route {
    IM_WORD code;
    Handler handler;
};

// Works from the command buffer alone and asks no device, which is why one handler serves all five
// version codes.
int Version(const Request& r) { return ciss::GetVersionInfo(r.Cmd()); }
// Keeps known but refused codes apart from unknown ones: these get unsupported, while a code
// without a route gets invalid parameter.
int Refused(const Request&) { return INFOMGR_STATUS_UNSUPPORTED; }

const Route kRoutes[] = {
    {IM_CMD_ENUM_HOST_CTLR, EnumHostController},
    {IM_CMD_ENUM_REMOTE_CTLR, EnumRemoteController},
    {IM_CMD_ENUM_CHASSIS, EnumChassis},
    {IM_CMD_ENUM_PHYS_DRIVE, EnumPhysicalDrive},
    {IM_CMD_ENUM_LOG_DRIVE, EnumLogicalDrive},
    {IM_CMD_GET_HOST_DEVICE_INFO, GetHostDeviceInfo},
    {IM_CMD_GET_HOST_FIBRE_INFO, GetHostFibreInfo},
    {IM_CMD_GET_REMOTE_FIBRE_INFO, GetRemoteFibreInfo},
    {IM_CMD_GET_PRESENCE, GetPresence},
    {IM_CMD_GET_PHYS_DRIVE_SCSI_ADDR, GetPhysicalDriveAddress},
    {IM_CMD_GET_LOG_DRIVE_SCSI_ADDR, GetLogicalDriveAddress},
    {IM_CMD_BMIC_REMOTE_CTLR, BmicPassthru},
    {IM_CMD_SCSI_REMOTE_CTLR, ScsiPassthru},
    {IM_CMD_SCSI_PHYS_DRIVE, ScsiPassthru},
    {IM_CMD_SCSI_LOG_DRIVE, ScsiPassthru},
    {IM_CMD_GET_HOST_CTLR_VERSION, Version},
    {IM_CMD_GET_REMOTE_CTLR_VERSION, Version},
    {IM_CMD_GET_CHASSIS_VERSION, Version},
    {IM_CMD_GET_PHYS_DRIVE_VERSION, Version},
    {IM_CMD_GET_LOG_DRIVE_VERSION, Version},
    {IM_CMD_GET_REMOTE_DEVICE_INFO, GetRemoteDeviceInfo},
    {IM_CMD_REGISTER_NEW_DISK, Refused},
    {IM_CMD_DEREGISTER_LOG_DRIVE, Refused},
    {IM_CMD_REGISTER_LOG_DRIVE, Refused},
};

// A request passes three gates before its handler runs: a buffer to answer into, an open adapter
// and a route for its code. The adapter is looked up before the route, so an unknown code for a
// missing adapter is reported as not found.
int Serve(IM_REQUEST* im) {
    if (im == nullptr || im->stCmdBuf.pBuffer == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    const IM_WORD code = im->stCmdBuf.wCommand;
    const int index = im->stDevPath.wHostCtlrIndex;
    // The only place that fills the table. Until a host enumeration has started at index 0 the
    // handles are 0, and other requests end as not found.
    if (code == IM_CMD_ENUM_HOST_CTLR && index == 0 && BuildAdapterTable() == -1) return ciss::ZeroAnswer(im->stCmdBuf);
    const VLMFC_HANDLE handle = GetAdapterHandle(index);
    // For the host enumeration an empty entry is the normal end of the list; for other codes it is
    // an error.
    if (handle == 0) return code == IM_CMD_ENUM_HOST_CTLR ? ciss::ZeroAnswer(im->stCmdBuf) : INFOMGR_STATUS_NOT_FOUND;
    const Route* route = ciss::RouteOf(kRoutes, code);
    if (route == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    return route->handler(Request{*im, handle});
}

}  // namespace

// Built on the first call and kept until the process ends, so handles and cursors last from one
// request to the next.
QLogicState& PluginState() {
    static QLogicState state;
    return state;
}

// Closes the old handles and opens the adapters anew, so handles taken before a rescan are no
// longer valid. It returns -1 only when no adapter is counted, which includes a library that does
// not load. An adapter whose name cannot be read keeps handle 0 and the others keep their
// positions.
int BuildAdapterTable() {
    QLogicState& s = PluginState();
    // The handles of an earlier enumeration go first, so a rescan neither keeps
    // descriptors open nor raises the shared open counts.
    for (ADAPTER_INFO& entry : s.gblAdapterTable) {
        if (entry.handle != 0) VLMFC_CloseAdapter(entry.handle);
        entry.handle = 0;
        entry.attributes.reset();
    }
    uint32_t n = 0;
    if (VLMFC_LoadLibrary() == VLMFC_STATUS_OK) n = VLMFC_GetNumberOfAdapters();
    // Adapters past the table's 32 entries are left out.
    for (uint32_t i = 0; i < n && i < uint32_t(kMaxAdapters); ++i) {
        char name[VLMFC_ADAPTER_NAME_SIZE] = {};
        if (VLMFC_GetAdapterName(i, name) == VLMFC_STATUS_OK) s.gblAdapterTable[i].handle = VLMFC_OpenAdapter(name);
    }
    return n == 0 ? -1 : 0;
}

// An index out of range gives the same 0 as an empty entry, so callers have one value to test.
VLMFC_HANDLE GetAdapterHandle(int index) {
    return index >= 0 && index < kMaxAdapters ? PluginState().gblAdapterTable[size_t(index)].handle : 0;
}

void SaveAdapterAttributes(VLMFC_HANDLE handle, const VLMFC_ADAPTERATTRIBUTES& attributes) {
    for (ADAPTER_INFO& entry : PluginState().gblAdapterTable) {
        if (entry.handle != handle) continue;
        // The entry owns its own copy, and the previous one is freed. If the allocation fails the
        // pointer becomes null, so a reader must be ready for an entry without attributes.
        entry.attributes.reset(new (std::nothrow) VLMFC_ADAPTERATTRIBUTES(attributes));
        return;
    }
}

// Confirms that an index and a name still belong together, as the port at that position may have
// changed since the enumeration.
int CheckRCPresence(VLMFC_HANDLE handle, const uint8_t wwn[8], uint32_t index) {
    VLMFC_PORTATTRIBUTES port{};
    if (VLMFC_GetDiscoveredPortAttributes(handle, 0, index, &port) != VLMFC_STATUS_OK) return -1;
    return std::memcmp(port.PortWWN, wwn, 8) == 0 ? 0 : -1;
}

bool AdapterPort::Send(const uint8_t wwn[8], FCP_CMND& command, void* data, uint32_t length, uint32_t) {
    FCP_RSP response{};
    uint8_t name[8];
    // The call is given a local copy, so the caller's constant name is not handed to it.
    std::memcpy(name, wwn, sizeof name);
    uint32_t answered = length;
    return VLMFC_SendScsiCommand(handle_, name, &command, data, &answered, &response) == VLMFC_STATUS_OK &&
           response.rspStatus3 == 0;
}

}  // namespace vlm::qlogic

// C linkage keeps the name unmangled, and the default visibility exports it, so it can be found by
// name in the library.
extern "C" __attribute__((visibility("default"))) int IM_service_request(PIM_REQUEST pstRequestbuf) {
    return vlm::ciss::ServeGuarded(vlm::qlogic::Serve, pstRequestbuf);
}
