// The scripted test plug-in.
#include "FakePlugin.h"

#include <algorithm>
#include <cstring>

namespace infomgr::testing {
namespace {

// Plays the part of a device plug-in in tests. The builders make nodes that hold the raw bytes of
// a details record, and Serve follows a request's device path through the tree of hosts to find
// the node to copy out. Each request is logged first, then offered to the hook, and only then
// given the scripted answer. That answer is a node, the version record, pass-through filler or a
// counting byte pattern.
template <typename Record>
std::vector<IM_BYTE> Bytes(const Record& r) {
    const auto* p = reinterpret_cast<const IM_BYTE*>(&r);
    return {p, p + sizeof r};
}

// Pads with zeros and cuts text longer than the field. Text that fills all N bytes leaves no
// terminator.
template <size_t N>
void Fill(IM_BYTE (&to)[N], const std::string& s) {
    std::memset(to, 0, N);
    std::memcpy(to, s.data(), std::min(N, s.size()));
}

// The index counts only nodes of the wanted type, because seen is raised only after the type has
// matched. Among physical, logical, physical, index 1 of the physical type is the third node.
const FakeNode* At(const std::vector<FakeNode>& nodes, IM_DWORD type, IM_DWORD index) {
    IM_DWORD seen = 0;
    for (const FakeNode& n : nodes)
        if (n.type == type && seen++ == index) return &n;
    return nullptr;
}

// Zero means that the code is no enumeration; Serve relies on this to choose its branch. Both
// remote requests map to the one remote type.
IM_DWORD TypeOfCode(IM_WORD code) {
    switch (code) {
        case IM_CMD_ENUM_HOST_CTLR: return kInfoMgrObjectHostController;
        case IM_CMD_ENUM_REMOTE_CTLR:
        case IM_CMD_ENUM_REMOTE_DEVICE: return kInfoMgrObjectRemoteDevice;
        case IM_CMD_ENUM_CHASSIS: return kInfoMgrObjectChassis;
        case IM_CMD_ENUM_PHYS_DRIVE: return kInfoMgrObjectPhysicalDisk;
        case IM_CMD_ENUM_LOG_DRIVE: return kInfoMgrObjectLogicalDisk;
        default: return 0;
    }
}

IM_DWORD IndexOf(const IM_DEVICEPATH& p, IM_DWORD type) {
    switch (type) {
        case kInfoMgrObjectHostController: return p.wHostCtlrIndex;
        case kInfoMgrObjectRemoteDevice: return p.dwRemoteDeviceIndex;
        case kInfoMgrObjectChassis: return p.dwChassisIndex;
        case kInfoMgrObjectPhysicalDisk: return p.dwPhyDrvIndex;
        case kInfoMgrObjectLogicalDisk: return p.dwLogDrvIndex;
        default: return 0;
    }
}

}  // namespace

// The id goes into several fields so that hosts can be told apart by any of them. The slot keeps
// its low 16 bits and the address its low 8, so ids 1 and 257 share an address byte.
FakeNode Host(IM_DWORD id, std::vector<FakeNode> children) {
    IM_HC_DETAILS d{};
    d.dwBusType = 1;
    d.wSlotNumber = static_cast<IM_WORD>(id);
    d.dwID = id;
    d.abControllerLUNAddr[0] = static_cast<IM_BYTE>(id);
    return {kInfoMgrObjectHostController, Bytes(d), std::move(children)};
}

FakeNode Remote(const std::string& name, std::vector<FakeNode> children) {
    IM_RC_DETAILS d{};
    Fill(d.abWorldWideName, name);
    Fill(d.abControllerSerialNumber, name);
    // Names with the same first character get the same object id: "A1" and "A2" both give 65.
    d.wDeviceObjectId = static_cast<IM_WORD>(name.empty() ? 0 : name[0]);
    return {kInfoMgrObjectRemoteDevice, Bytes(d), std::move(children)};
}

FakeNode Chassis(const std::string& serial, std::vector<FakeNode> children) {
    IM_CH_DETAILS d{};
    Fill(d.abChassisSerialNumber, serial);
    return {kInfoMgrObjectChassis, Bytes(d), std::move(children)};
}

FakeNode Physical(const std::string& serial, IM_BYTE target, IM_BYTE bus, IM_BYTE lun) {
    IM_PHY_DRV_DETAILS d{};
    Fill(d.abPDSerialNumber, serial);
    d.abCtlrLunInfo[0] = 0xC0;
    // The record takes the bus first, while the parameters start with the target: target 3 on bus
    // 1 is stored as {1, 3, 0}.
    d.stScsiAddrInfo = {bus, target, lun};
    return {kInfoMgrObjectPhysicalDisk, Bytes(d), {}};
}

FakeNode Logical(IM_DWORD volume) {
    IM_LOG_DRV_DETAILS d{};
    d.dwLogicalVolumeNumber = volume;
    // One is added so that volume 0 still has a non-zero address byte.
    d.abLogicalVolLUNAddr[0] = static_cast<IM_BYTE>(volume + 1);
    return {kInfoMgrObjectLogicalDisk, Bytes(d), {}};
}

// The hook, the log and classType go back to their defaults too, so a test that needs another
// class has to set it after this call.
void FakePlugin::Reset() { *this = FakePlugin(); }

std::vector<IM_WORD> FakePlugin::Codes() const {
    std::vector<IM_WORD> codes;
    for (const LoggedRequest& r : log) codes.push_back(r.code);
    return codes;
}

// Finds the list that the requested device is counted in, or null if a parent on the path does not
// exist. For the host SCSI class everything hangs directly under the host. For the host array
// class drives do too, unless the path names a remote device as parent. In the remaining classes
// drives sit one level deeper, under a chassis of a remote controller.
const std::vector<FakeNode>* FakePlugin::ChildrenFor(const IM_DEVICEPATH& p, IM_WORD code) const {
    if (code == IM_CMD_ENUM_HOST_CTLR) return &hosts;
    const FakeNode* host = At(hosts, kInfoMgrObjectHostController, p.wHostCtlrIndex);
    if (host == nullptr) return nullptr;
    const IM_DWORD type = TypeOfCode(code);
    if (type == kInfoMgrObjectRemoteDevice || classType == kInfoMgrObjectHostSCSI) return &host->children;
    if (classType == kInfoMgrObjectHostArray && p.dwParentType != kInfoMgrObjectRemoteDevice) return &host->children;
    const FakeNode* remote = At(host->children, kInfoMgrObjectRemoteDevice, p.dwRemoteDeviceIndex);
    if (remote == nullptr) return nullptr;
    if (classType == kInfoMgrObjectHostArray || type == kInfoMgrObjectChassis) return &remote->children;
    const FakeNode* chassis = At(remote->children, kInfoMgrObjectChassis, p.dwChassisIndex);
    return chassis == nullptr ? nullptr : &chassis->children;
}

int FakePlugin::Serve(IM_REQUEST* request) {
    IM_CMDBUF& cmd = request->stCmdBuf;
    LoggedRequest entry;
    entry.code = cmd.wCommand;
    entry.path = request->stDevPath;
    entry.length = cmd.dwBufferLength;
    // Only for these codes does the buffer hold a pass-through record; pt must not be followed for
    // others.
    const bool passThrough = (cmd.wCommand >= IM_CMD_BMIC_HOST_CTLR && cmd.wCommand <= IM_CMD_SCSI_LOG_DRIVE) ||
                             cmd.wCommand == IM_CMD_SCSI_HOST_CTLR;
    auto* pt = static_cast<IM_PASSTHRU_BUF*>(cmd.pBuffer);
    if (passThrough) {
        auto* ret = static_cast<IM_SCSI_RETURN_DATA*>(pt->pIoBuffer);
        const auto* cdb = static_cast<const IM_BYTE*>(pt->pCDB);
        if (cdb != nullptr) entry.cdb.assign(cdb, cdb + pt->bCdbSize);
        entry.addl = *static_cast<const IM_ADDL_DATA*>(pt->pAddlIoBuffer);
        // The lengths are taken now because the scripted answer overwrites them in the same
        // record.
        entry.senseRoom = ret->wSenseInfoLength;
        entry.dataLength = ret->dwBufferLength;
        if (ret->pBuf != nullptr)
            entry.data.assign(static_cast<IM_BYTE*>(ret->pBuf), static_cast<IM_BYTE*>(ret->pBuf) + ret->dwBufferLength);
    } else if (cmd.wCommand == IM_CMD_REGISTER_NEW_DISK) {
        entry.buffer.assign(static_cast<IM_BYTE*>(cmd.pBuffer),
                            static_cast<IM_BYTE*>(cmd.pBuffer) + cmd.dwBufferLength);
    }
    log.push_back(entry);
    // The request is in the log by now, even if the hook answers it. An empty answer from the hook
    // falls through to the script.
    if (hook)
        if (std::optional<int> answer = hook(*request)) return *answer;

    const IM_WORD code = cmd.wCommand;
    if (IM_DWORD type = TypeOfCode(code); type != 0) {
        const std::vector<FakeNode>* nodes = ChildrenFor(request->stDevPath, code);
        // A missing parent is an error, while a missing child below is a success with the buffer
        // untouched. The end of a list therefore reads as zeros only if the caller cleared the
        // buffer.
        if (nodes == nullptr) return INFOMGR_STATUS_NOT_FOUND;
        if (const FakeNode* n = At(*nodes, type, IndexOf(request->stDevPath, type)))
            std::memcpy(cmd.pBuffer, n->answer.data(), std::min<size_t>(n->answer.size(), cmd.dwBufferLength));
        return 0;  // zeros: no more
    }
    if (code >= IM_CMD_GET_HOST_CTLR_VERSION && code <= IM_CMD_GET_ENV_VERSION) {
        std::memcpy(cmd.pBuffer, &version, std::min<size_t>(sizeof version, cmd.dwBufferLength));
        return 0;
    }
    if (passThrough) {
        auto* ret = static_cast<IM_SCSI_RETURN_DATA*>(pt->pIoBuffer);
        // The whole array is filled whatever length is reported, so a test can see how many sense
        // bytes the caller takes over.
        std::memset(ret->abSenseInfo, 0x70, sizeof ret->abSenseInfo);
        ret->wSenseInfoLength = senseToReport;
        // This must run before dataToReport replaces the length: a larger reported length would
        // otherwise drive the fill past the end of the buffer.
        if (ret->pBuf != nullptr) std::memset(ret->pBuf, 0x5A, ret->dwBufferLength);
        if (dataToReport) ret->dwBufferLength = *dataToReport;
        ret->bDeviceStatus = deviceStatus;
        ret->wCommandStatus = 0;
        return 0;
    }
    if (code == IM_CMD_REGISTER_NEW_DISK || code == IM_CMD_REGISTER_LOG_DRIVE || code == IM_CMD_DEREGISTER_LOG_DRIVE)
        return 0;
    // Information: recognisable bytes, the request code then counting up.
    auto* b = static_cast<IM_BYTE*>(cmd.pBuffer);
    // The values wrap at 256: a code of 254 would give 254, 255, 0, 1.
    for (IM_DWORD i = 0; i < cmd.dwBufferLength; ++i) b[i] = static_cast<IM_BYTE>(code + i);
    return 0;
}

}  // namespace infomgr::testing
