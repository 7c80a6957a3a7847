// What the Emulex plug-in keeps between requests: the adapter table, the board
// information, the node snapshot of the remote-controller enumeration and the
// maps of the drive enumerations. One copy per process, as the information
// manager calls one request at a time.
#pragma once

#include <array>
#include <cstdint>

#include "DriveEnumeration.h"
#include "RemoteCommands.h"
#include "infomgr/IMPlugin.h"
#include "lpfc/LpfcDfc.h"

namespace vlm::emulex {

inline constexpr int kMaxAdapters = 32;

struct EmulexState {
    std::array<int, kMaxAdapters> gblAdapterTable;  // host-controller index -> board, or -1
    std::array<BRDINFO, kMaxAdapters> brdInfo{};
    int siTotalRc = 0;
    int slRCIndex = 0;
    std::array<NODEINFO, LPFC_MAX_NODES> nodeInfo{};
    fc::DriveCursors drives;

    EmulexState() { gblAdapterTable.fill(-1); }
};

EmulexState& PluginState();

// The transport of the remote-controller commands: SendScsiCmd on one board.
class LpfcPort : public fc::Transport {
public:
    explicit LpfcPort(int board) : board_(board) {}
    fc::Flavour Kind() const override { return fc::Flavour::kEmulex; }
    bool Send(const uint8_t wwn[8], FCP_CMND& command, void* data, uint32_t length, uint32_t senseLength) override;

private:
    int board_;
};

// The request being served on the board its host-controller index names.
struct Request {
    IM_REQUEST& im;
    int board;

    IM_DEVICEPATH& Path() const { return im.stDevPath; }
    IM_CMDBUF& Cmd() const { return im.stCmdBuf; }
};

int BuildAdapterTable();
int GetVersionInfo(IM_CMDBUF& cmd);
int Check_RC_Presence(int board, const IM_DEVICEPATH& path);
// 0 when the path's drive has its LUN and serial there, else 0x80000007.
int CheckPDPresence(int board, const IM_DEVICEPATH& path);
// 0 with the current number of the path's logical drive, else its status.
int GetLogicalDrvNum(int board, const IM_DEVICEPATH& path, uint32_t signature, uint8_t& number);

int EnumHostController(IM_REQUEST& im);
int EnumRemoteController(const Request& r);
int EnumChassis(const Request& r);
int EnumPhysicalDrive(const Request& r);
int EnumLogicalDrive(const Request& r);
int GetHostDeviceInfo(const Request& r);
int GetHostFibreInfo(const Request& r);
int GetRemoteFibreInfo(const Request& r);
int GetPresence(const Request& r);
int PhysicalDriveRequest(const Request& r);  // codes 10 and 20
int LogicalDriveRequest(const Request& r);   // codes 11 and 21
int ChassisVersion(const Request& r);
int BmicPassthru(const Request& r);
int ScsiPassthru(const Request& r);  // codes 14, 15 and 16

}  // namespace vlm::emulex
