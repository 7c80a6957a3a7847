// What the QLogic plug-in keeps between requests: the adapter table and the
// cursors and maps of the enumerations. One copy per process, as the
// information manager calls one request at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "DriveEnumeration.h"
#include "RemoteCommands.h"
#include "infomgr/IMPlugin.h"
#include "qlogic/Vlmfc.h"

namespace vlm::qlogic {

inline constexpr int kMaxAdapters = 32;

struct ADAPTER_INFO {
    VLMFC_HANDLE handle = 0;  // 0 = none
    std::unique_ptr<VLMFC_ADAPTERATTRIBUTES> attributes;
};

struct QLogicState {
    std::array<ADAPTER_INFO, kMaxAdapters> gblAdapterTable;  // by host-controller index
    int siTotalRc = 0;                                       // discovered ports of the adapter
    int slRCIndex = -1;                                      // cursor over the discovered-port indices
    fc::DriveCursors drives;
};

QLogicState& PluginState();

// The transport of the remote-controller commands: FCP commands on one adapter.
class AdapterPort : public fc::Transport {
public:
    explicit AdapterPort(VLMFC_HANDLE handle) : handle_(handle) {}
    fc::Flavour Kind() const override { return fc::Flavour::kQLogic; }
    // Done when the adapter sent it and the SCSI status is good.
    bool Send(const uint8_t wwn[8], FCP_CMND& command, void* data, uint32_t length, uint32_t senseLength) override;

private:
    VLMFC_HANDLE handle_;
};

// The request being served on the adapter its host-controller index names.
struct Request {
    IM_REQUEST& im;
    VLMFC_HANDLE handle;

    IM_DEVICEPATH& Path() const { return im.stDevPath; }
    IM_CMDBUF& Cmd() const { return im.stCmdBuf; }
    fc::RemoteController Remote(AdapterPort& port) const {
        return fc::RemoteController(port, im.stDevPath.abWorldWideName);
    }
};

int BuildAdapterTable();
VLMFC_HANDLE GetAdapterHandle(int index);
void SaveAdapterAttributes(VLMFC_HANDLE handle, const VLMFC_ADAPTERATTRIBUTES& attributes);
// 0 when discovered port `index` carries the name, else -1.
int CheckRCPresence(VLMFC_HANDLE handle, const uint8_t wwn[8], uint32_t index);
// The current number of the logical drive whose configuration carries the signature.
int GetLogDrvNum(const Request& r, uint32_t signature, uint8_t& number);
int CheckPhyDrvPresence(const Request& r);

int EnumHostController(const Request& r);
int EnumRemoteController(const Request& r);
int EnumChassis(const Request& r);
int EnumPhysicalDrive(const Request& r);
int EnumLogicalDrive(const Request& r);
int GetHostDeviceInfo(const Request& r);
int GetHostFibreInfo(const Request& r);
int GetRemoteFibreInfo(const Request& r);
int GetPresence(const Request& r);
int GetPhysicalDriveAddress(const Request& r);
int GetLogicalDriveAddress(const Request& r);
int GetRemoteDeviceInfo(const Request& r);
int BmicPassthru(const Request& r);
int ScsiPassthru(const Request& r);  // codes 14, 15 and 16

}  // namespace vlm::qlogic
