// Host controllers, remote controllers, chassis, drives and logical drives of
// the Emulex adapters, and the information requests about them.
#include <algorithm>
#include <cstring>

#include "Answer.h"
#include "DriveEnumeration.h"
#include "Dfc.h"
#include "EmulexState.h"
#include "HostRecords.h"
#include "ReadIRQTable.h"
#include "RemoteAnswers.h"

namespace vlm::emulex {
namespace {

using ciss::Answer;
using ciss::kPciBusType;
using ciss::ZeroAnswer;
using fc::kRoleInitiator;
using fc::kRoleTarget;

// GetPresence looks for these two a_state values when the path carries no name: one node in either
// state is enough to report the board as present.
constexpr uint16_t kNodeMapped = 4;
constexpr uint16_t kNodeReady = 6;

fc::RemoteController Remote(LpfcPort& port, const IM_DEVICEPATH& path) {
    return fc::RemoteController(port, path.abWorldWideName);
}

// Asks for the slot and subsystem numbers by the bus and device numbers that brdInfo holds for the
// board. The board is used as an index without a check, so it must come from the adapter table. On
// false the details must not be used.
bool PciDetails(int board, CtlrDetails_t& details) {
    const BRDINFO& info = PluginState().brdInfo[size_t(board)];
    return GetSlotAndCtlrDetails(int(info.a_busid), int(info.a_devid), &details) == 0;
}

// The bound is the node count taken when the enumeration last started at index 0. With a count of
// 3, indices 0 to 2 pass and 3 is beyond. The count starts at 0, so before any enumeration each
// index is beyond.
bool BeyondSnapshot(const IM_DEVICEPATH& path) { return path.dwRemoteCtlrIndex >= IM_DWORD(PluginState().siTotalRc); }

// Splits the 24-bit port identifier into its three bytes, highest first: 0x010200 becomes 1, 2 and
// 0.
IM_FIBRE_DEVICE_INFO FibreInfo(const HBA_PORTATTRIBUTES& attributes, uint8_t role) {
    return fc::FibreDeviceInfo(attributes.NodeWWN, attributes.PortWWN, role, uint8_t(attributes.PortFcId >> 16),
                               uint8_t(attributes.PortFcId >> 8), uint8_t(attributes.PortFcId));
}

}  // namespace

// Index 0 rescans the adapters and the other indices only read the table that scan left, so a
// caller has to start at 0. An index without a board gets the zero answer, which ends the
// enumeration.
int EnumHostController(IM_REQUEST& im) {
    EmulexState& s = PluginState();
    IM_CMDBUF& cmd = im.stCmdBuf;
    const int index = im.stDevPath.wHostCtlrIndex;
    if (index == 0) {
        // Entries of an earlier scan go before the new one, so they do not linger when
        // BuildAdapterTable fails.
        s.gblAdapterTable.fill(-1);
        if (BuildAdapterTable() == -1) return ZeroAnswer(cmd);
    }
    // An index of 32 or more never reaches the array and ends the enumeration like an empty entry.
    const int board = index < kMaxAdapters ? s.gblAdapterTable[size_t(index)] : -1;
    if (board < 0) return ZeroAnswer(cmd);
    CtlrDetails_t pci{};
    if (!PciDetails(board, pci)) return INFOMGR_STATUS_INVALID_PARAMETER;
    // The identifier has the subsystem vendor in its high half and the subsystem device in its low
    // half: 0x1111 and 0x2222 give 0x11112222. The cast comes before the shift so that it is done
    // in the wider type.
    const IM_HC_DETAILS details =
        ciss::HostControllerDetails(kPciBusType, pci.SlotNumber, IM_DWORD(pci.SubVendorID) << 16 | pci.SubDeviceID,
                                    IM_WORD(s.brdInfo[size_t(board)].a_devid));
    return Answer(cmd, &details, sizeof details);
}

// The path's index only restarts the walk and bounds it; the node itself is chosen by slRCIndex,
// which moves on with each answer. If node 0 is no target and nodes 1 and 2 are, index 0 answers
// node 1, index 1 answers node 2, and index 2 finds the cursor at 3 and gets the zero answer.
// Indices must therefore be asked for in order, since repeating one yields the next target.
int EnumRemoteController(const Request& r) {
    EmulexState& s = PluginState();
    if (r.Path().dwRemoteCtlrIndex == 0) {
        s.siTotalRc = 0;
        // Emptied before the query so that no name or flag from an earlier board or scan stays
        // behind the new nodes.
        s.nodeInfo.fill(NODEINFO{});
        s.siTotalRc = GetNodeInfo(r.board, s.nodeInfo.data());
        s.slRCIndex = 0;
    }
    if (BeyondSnapshot(r.Path())) return ZeroAnswer(r.Cmd());
    while (s.slRCIndex < s.siTotalRc && (s.nodeInfo[size_t(s.slRCIndex)].a_flag & NODEINFO_FCP_TARGET) == 0)
        ++s.slRCIndex;
    if (s.slRCIndex >= s.siTotalRc) return ZeroAnswer(r.Cmd());
    IM_RC_DETAILS details{};
    std::memcpy(details.abWorldWideName, s.nodeInfo[size_t(s.slRCIndex)].a_wwpn, 8);
    details.bNodeState = 1;
    // Without this step the next request would answer the same node again.
    ++s.slRCIndex;
    return Answer(r.Cmd(), &details, sizeof details);
}

// A remote controller has at most one chassis here, so any index but 0 ends before the controller
// is looked at.
int EnumChassis(const Request& r) {
    if (r.Path().dwChassisIndex != 0) return ZeroAnswer(r.Cmd());
    LpfcPort port(r.board);
    const fc::RemoteController rc = Remote(port, r.Path());
    // Switches and standby controllers have no chassis.
    if (BeyondSnapshot(r.Path()) || rc.isSwitch() || rc.isStandbyController()) return ZeroAnswer(r.Cmd());
    return fc::AnswerChassis(rc, r.Cmd());
}

// Progress through the drives lives in the shared cursors, not in this function. The check here
// concerns the remote controller's index; the drive index is left to the shared routine.
int EnumPhysicalDrive(const Request& r) {
    EmulexState& s = PluginState();
    if (BeyondSnapshot(r.Path())) return ZeroAnswer(r.Cmd());
    LpfcPort port(r.board);
    const fc::RemoteController rc = Remote(port, r.Path());
    return fc::EnumPhysicalDrive(rc, s.drives, r.Path().dwPhyDrvIndex, r.Cmd(), INFOMGR_STATUS_NOT_FOUND);
}

int EnumLogicalDrive(const Request& r) {
    EmulexState& s = PluginState();
    if (BeyondSnapshot(r.Path())) return ZeroAnswer(r.Cmd());
    LpfcPort port(r.board);
    const fc::RemoteController rc = Remote(port, r.Path());
    return fc::EnumLogicalDrive(rc, s.drives, r.Path().dwLogDrvIndex, r.Cmd(), INFOMGR_STATUS_NOT_FOUND);
}

int GetHostDeviceInfo(const Request& r) {
    CtlrDetails_t pci{};
    if (!PciDetails(r.board, pci)) return INFOMGR_STATUS_INVALID_PARAMETER;
    // The opposite halves of the host-controller record's dwID.
    const IM_HOST_DEVICE_INFO info = ciss::PciHostDeviceInfo(kPciBusType, pci, ciss::SubsystemVendorHalf::kLow);
    return Answer(r.Cmd(), &info, sizeof info);
}

int GetHostFibreInfo(const Request& r) {
    HBA_PORTATTRIBUTES attributes{};
    if (GetAdapterPortAttributes(r.board, 0, &attributes) != 0) return INFOMGR_STATUS_DEVICE_ERROR;
    const IM_FIBRE_DEVICE_INFO info = FibreInfo(attributes, kRoleInitiator);
    return Answer(r.Cmd(), &info, sizeof info);
}

// A board that reports no nodes ends as not found before the name is looked up, while a name the
// adapter cannot resolve is a device error.
int GetRemoteFibreInfo(const Request& r) {
    EmulexState& s = PluginState();
    if (GetNodeInfo(r.board, s.nodeInfo.data()) == 0) return INFOMGR_STATUS_NOT_FOUND;
    HBA_PORTATTRIBUTES attributes{};
    if (GetPortAttributesByWWN(r.board, r.Path().abWorldWideName, &attributes) != 0) return INFOMGR_STATUS_DEVICE_ERROR;
    const IM_FIBRE_DEVICE_INFO info = FibreInfo(attributes, kRoleTarget);
    return Answer(r.Cmd(), &info, sizeof info);
}

// Takes a fresh node list and searches all of it by name. The path's index must lie below the new
// count but does not choose the node, so a controller that moved from position 1 to position 0 is
// still found.
int Check_RC_Presence(int board, const IM_DEVICEPATH& path) {
    EmulexState& s = PluginState();
    const int n = GetNodeInfo(board, s.nodeInfo.data());
    if (path.dwRemoteCtlrIndex >= IM_DWORD(n)) return INFOMGR_STATUS_NOT_FOUND;
    for (int i = 0; i < n; ++i) {
        const NODEINFO& node = s.nodeInfo[size_t(i)];
        // The name alone is not enough: a node that has it without the target flag does not count.
        if (std::memcmp(node.a_wwpn, path.abWorldWideName, 8) == 0 && (node.a_flag & NODEINFO_FCP_TARGET) != 0)
            return 0;
    }
    return INFOMGR_STATUS_NOT_FOUND;
}

// The finding travels in the record, where 0 means present and 1 absent, so an absent device does
// not turn into an error status. A path with a name asks about that remote controller; a path
// whose name is all zeros asks about the board itself, judged by the states of its nodes.
int GetPresence(const Request& r) {
    EmulexState& s = PluginState();
    IM_PRESENCE_INFO presence{1};
    const uint8_t* wwn = r.Path().abWorldWideName;
    if (std::any_of(wwn, wwn + 8, [](uint8_t b) { return b != 0; })) {
        presence.bPresence = Check_RC_Presence(r.board, r.Path()) == 0 ? 0 : 1;
    } else {
        const int n = GetNodeInfo(r.board, s.nodeInfo.data());
        for (int i = 0; i < n; ++i)
            if (s.nodeInfo[size_t(i)].a_state == kNodeMapped || s.nodeInfo[size_t(i)].a_state == kNodeReady)
                presence.bPresence = 0;
    }
    return Answer(r.Cmd(), &presence, sizeof presence);
}

int CheckPDPresence(int board, const IM_DEVICEPATH& path) {
    LpfcPort port(board);
    return Remote(port, path).PhysicalDrivePresent(path.bBusNumber, path.bScsiId, path.bLun, path.abPDSerialNumber)
               ? 0
               : INFOMGR_STATUS_NOT_FOUND;
}

// The signature identifies the drive and the number is only its current position, so it is looked
// up again for each request. A controller that does not answer gives a device error, which callers
// can tell from a drive that is not there.
int GetLogicalDrvNum(int board, const IM_DEVICEPATH& path, uint32_t signature, uint8_t& number) {
    LpfcPort port(board);
    switch (Remote(port, path).FindLogicalDrive(signature, number)) {
        case fc::LookUp::kFound: return 0;
        case fc::LookUp::kNotFound: return INFOMGR_STATUS_NOT_FOUND;
        case fc::LookUp::kControllerSilent: break;
    }
    return INFOMGR_STATUS_DEVICE_ERROR;
}

// The presence check comes first for both codes, so even the version request fails when the drive
// is missing or its serial number differs.
int PhysicalDriveRequest(const Request& r) {
    const int present = CheckPDPresence(r.board, r.Path());
    if (present != 0) return present;
    if (r.Cmd().wCommand == IM_CMD_GET_PHYS_DRIVE_VERSION) return GetVersionInfo(r.Cmd());
    LpfcPort port(r.board);
    return fc::AnswerDriveAddress(Remote(port, r.Path()), r.Path(), r.Cmd());
}

int LogicalDriveRequest(const Request& r) {
    uint8_t number = 0;
    const int found = GetLogicalDrvNum(r.board, r.Path(), r.Path().dwLogicalVolumeNumber, number);
    if (found != 0) return found;
    if (r.Cmd().wCommand == IM_CMD_GET_LOG_DRIVE_VERSION) return GetVersionInfo(r.Cmd());
    // A signature that resolves to drive 2 gives 0, 2, 0. The QLogic plug-in repeats the number in
    // the last field.
    const IM_SCSI_ADDR_INFO address{0, number, 0};
    return Answer(r.Cmd(), &address, sizeof address);
}

int ChassisVersion(const Request& r) {
    LpfcPort port(r.board);
    fc::SENSE_SUBSYS_INFO_BUF info;
    if (Remote(port, r.Path()).SenseSubsystemInfo(info) != 0) return INFOMGR_STATUS_NOT_FOUND;
    // All 32 bytes must agree, including whatever fills the field after a shorter serial number.
    if (std::memcmp(info.ChasisSerialNo, r.Path().abChassisSerialNumber, 32) != 0) return INFOMGR_STATUS_NOT_FOUND;
    return GetVersionInfo(r.Cmd());
}

}  // namespace vlm::emulex
