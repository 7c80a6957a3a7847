// Host controllers, remote controllers, chassis, drives and logical drives of
// the QLogic adapters, and the information requests about them.
#include <algorithm>
#include <cstring>

#include "Answer.h"
#include "DriveEnumeration.h"
#include "HostRecords.h"
#include "QLogicState.h"
#include "ReadIRQTable.h"
#include "RemoteAnswers.h"

namespace vlm::qlogic {
namespace {

using ciss::Answer;
using ciss::kPciBusType;
using ciss::ZeroAnswer;
using fc::kRoleInitiator;
using fc::kRoleTarget;

constexpr uint8_t kBusTypeFibre = 4;
constexpr uint8_t kFunctionBits = 0x07;

// The low three bits of a PCI device and function number are the function. Clearing them turns
// 0x1A, device 3 function 2, into 0x18, so all functions of one card are looked up as function 0.
bool PciDetails(const VLMFC_ADAPTERATTRIBUTES& a, CtlrDetails_t& details) {
    return GetSlotAndCtlrDetails(a.BusID, a.DevFuncID & ~kFunctionBits, &details) == 0;
}

// Measured against the count of discovered ports that EnumRemoteController stored at index 0, not
// against a new query.
bool BeyondSnapshot(const IM_DEVICEPATH& path) { return path.dwRemoteCtlrIndex >= IM_DWORD(PluginState().siTotalRc); }

// Byte 1 of the identifier is the domain, byte 2 the area, byte 3 the port.
IM_FIBRE_DEVICE_INFO FibreInfo(const VLMFC_PORTATTRIBUTES& port, uint8_t role) {
    return fc::FibreDeviceInfo(port.NodeWWN, port.PortWWN, role, port.PortFcId[1], port.PortFcId[2], port.PortFcId[3]);
}

}  // namespace

// The adapter is already chosen: Serve rebuilds the table for index 0 and gives the zero answer
// for an empty entry. A failure here thus concerns an adapter that exists, and is reported as an
// error instead of the end of the enumeration.
int EnumHostController(const Request& r) {
    VLMFC_ADAPTERATTRIBUTES attributes{};
    if (VLMFC_GetAdapterAttributes(r.handle, &attributes) != VLMFC_STATUS_OK) return INFOMGR_STATUS_DEVICE_ERROR;
    CtlrDetails_t pci{};
    if (!PciDetails(attributes, pci)) return INFOMGR_STATUS_INVALID_PARAMETER;
    const IM_HC_DETAILS details =
        ciss::HostControllerDetails(kPciBusType, pci.SlotNumber, attributes.SubsystemID, attributes.DevFuncID);
    return Answer(r.Cmd(), &details, sizeof details);
}

// Only the port count and a cursor are kept between requests; the attributes of each port are read
// as the cursor reaches it. Requests must start at index 0 and go up in order, because the cursor
// decides which port is answered.
int EnumRemoteController(const Request& r) {
    QLogicState& s = PluginState();
    if (r.Path().dwRemoteCtlrIndex == 0) {
        // Cleared before the query, so that after a failure the later indices get the zero answer
        // instead of walking an old count.
        s.siTotalRc = 0;
        VLMFC_PORTATTRIBUTES port{};
        if (VLMFC_GetAdapterPortAttributes(r.handle, 0, &port) != VLMFC_STATUS_OK) return INFOMGR_STATUS_DEVICE_ERROR;
        s.siTotalRc = int(port.NumberofDiscoveredPorts);
        s.slRCIndex = 0;
    }
    if (BeyondSnapshot(r.Path())) return ZeroAnswer(r.Cmd());
    AdapterPort adapter(r.handle);
    VLMFC_PORTATTRIBUTES port{};
    // Skips ports that cannot be read or are not supported. With four ports of which 1 and 3 are
    // supported, index 0 answers port 1, index 1 answers port 3, and index 2 runs the cursor to 4.
    // Leaving by the break keeps the chosen port's attributes in port for the copy below.
    for (; s.slRCIndex >= 0 && s.slRCIndex < s.siTotalRc; ++s.slRCIndex) {
        if (VLMFC_GetDiscoveredPortAttributes(r.handle, 0, uint32_t(s.slRCIndex), &port) != VLMFC_STATUS_OK) continue;
        if (fc::RemoteController(adapter, port.PortWWN).isSupportedRemoteDevice()) break;
    }
    // Has to precede the copy: when the loop runs out, port may still hold the attributes of a
    // rejected port. The test for a negative cursor covers its initial value of -1.
    if (s.slRCIndex < 0 || s.slRCIndex >= s.siTotalRc) return ZeroAnswer(r.Cmd());
    IM_RC_DETAILS details{};
    std::memcpy(details.abWorldWideName, port.PortWWN, 8);
    details.bNodeState = 1;
    // Must be stored before the cursor moves on. It is the discovered-port index, the same kind of
    // index that GetRemoteFibreInfo and CheckRCPresence look a port up by.
    details.wDeviceObjectId = IM_WORD(s.slRCIndex);
    ++s.slRCIndex;
    return Answer(r.Cmd(), &details, sizeof details);
}

int EnumChassis(const Request& r) {
    AdapterPort port(r.handle);
    const fc::RemoteController rc = r.Remote(port);
    // Standby controllers and other devices have no chassis.
    if (r.Path().dwChassisIndex != 0 || BeyondSnapshot(r.Path()) || !rc.isActiveController())
        return ZeroAnswer(r.Cmd());
    return fc::AnswerChassis(rc, r.Cmd());
}

// Shares s.drives with the logical-drive enumeration, so the cursors belong to the plug-in and not
// to one remote controller.
int EnumPhysicalDrive(const Request& r) {
    QLogicState& s = PluginState();
    if (BeyondSnapshot(r.Path())) return ZeroAnswer(r.Cmd());
    AdapterPort port(r.handle);
    const fc::RemoteController rc = r.Remote(port);
    return fc::EnumPhysicalDrive(rc, s.drives, r.Path().dwPhyDrvIndex, r.Cmd(), -1);
}

int EnumLogicalDrive(const Request& r) {
    QLogicState& s = PluginState();
    if (BeyondSnapshot(r.Path())) return ZeroAnswer(r.Cmd());
    AdapterPort port(r.handle);
    const fc::RemoteController rc = r.Remote(port);
    return fc::EnumLogicalDrive(rc, s.drives, r.Path().dwLogDrvIndex, r.Cmd(), INFOMGR_STATUS_INVALID_PARAMETER);
}

int GetHostDeviceInfo(const Request& r) {
    VLMFC_ADAPTERATTRIBUTES attributes{};
    if (VLMFC_GetAdapterAttributes(r.handle, &attributes) != VLMFC_STATUS_OK) return INFOMGR_STATUS_INVALID_PARAMETER;
    CtlrDetails_t pci{};
    if (!PciDetails(attributes, pci)) return INFOMGR_STATUS_INVALID_PARAMETER;
    IM_HOST_DEVICE_INFO info = ciss::PciHostDeviceInfo(kPciBusType, pci, ciss::SubsystemVendorHalf::kLow);
    // Takes one byte less than the field holds and ends it with a zero, so the serial number is a
    // terminated string even when the source fills the whole field.
    std::memcpy(info.abSerialNumber, attributes.SerialNumber, sizeof info.abSerialNumber - 1);
    info.abSerialNumber[sizeof info.abSerialNumber - 1] = 0;
    return Answer(r.Cmd(), &info, sizeof info);
}

int GetHostFibreInfo(const Request& r) {
    VLMFC_PORTATTRIBUTES port{};
    if (VLMFC_GetAdapterPortAttributes(r.handle, 0, &port) != VLMFC_STATUS_OK) return INFOMGR_STATUS_DEVICE_ERROR;
    const IM_FIBRE_DEVICE_INFO info = FibreInfo(port, kRoleInitiator);
    return Answer(r.Cmd(), &info, sizeof info);
}

// Finds the port by its object ID and not by its name, so the path must carry the index that the
// enumeration gave out.
int GetRemoteFibreInfo(const Request& r) {
    VLMFC_PORTATTRIBUTES port{};
    if (VLMFC_GetDiscoveredPortAttributes(r.handle, 0, r.Path().wRemoteAdapterObjectId, &port) != VLMFC_STATUS_OK)
        return INFOMGR_STATUS_INVALID_PARAMETER;
    const IM_FIBRE_DEVICE_INFO info = FibreInfo(port, kRoleTarget);
    return Answer(r.Cmd(), &info, sizeof info);
}

// The record starts as absent, 1, and a query that succeeds turns it into 0; a failed query is
// thus an answer and not an error. With a name in the path the question is about the remote port,
// with an all-zero name about the adapter's own port, which must also be online.
int GetPresence(const Request& r) {
    IM_PRESENCE_INFO presence{1};
    const uint8_t* wwn = r.Path().abWorldWideName;
    VLMFC_PORTATTRIBUTES port{};
    if (std::any_of(wwn, wwn + 8, [](uint8_t b) { return b != 0; })) {
        if (VLMFC_GetDiscoveredPortAttributes(r.handle, 0, r.Path().wRemoteAdapterObjectId, &port) == VLMFC_STATUS_OK)
            presence.bPresence = 0;
    } else if (VLMFC_GetAdapterPortAttributes(r.handle, 0, &port) == VLMFC_STATUS_OK &&
               port.PortState == VLMFC_PORTSTATE_ONLINE) {
        presence.bPresence = 0;
    }
    return Answer(r.Cmd(), &presence, sizeof presence);
}

// The -1 is no request status; ScsiPassthru turns it into not found.
int CheckPhyDrvPresence(const Request& r) {
    AdapterPort port(r.handle);
    const IM_DEVICEPATH& p = r.Path();
    return r.Remote(port).PhysicalDrivePresent(p.bBusNumber, p.bScsiId, p.bLun, p.abPDSerialNumber) ? 0 : -1;
}

// A drive that is not there and a controller that does not answer both give -1, unlike in the
// Emulex plug-in. The number is only to be used after a 0.
int GetLogDrvNum(const Request& r, uint32_t signature, uint8_t& number) {
    AdapterPort port(r.handle);
    return r.Remote(port).FindLogicalDrive(signature, number) == fc::LookUp::kFound ? 0 : -1;
}

int GetPhysicalDriveAddress(const Request& r) {
    AdapterPort port(r.handle);
    return fc::AnswerDriveAddress(r.Remote(port), r.Path(), r.Cmd());
}

int GetLogicalDriveAddress(const Request& r) {
    uint8_t number = 0;
    if (GetLogDrvNum(r, r.Path().dwLogicalVolumeNumber, number) != 0) return INFOMGR_STATUS_NOT_FOUND;
    // The drive number fills both of the last fields: drive 2 gives 0, 2, 2.
    const IM_SCSI_ADDR_INFO address{0, number, number};
    return Answer(r.Cmd(), &address, sizeof address);
}

// Joins two sources: the port attributes, found by object ID, and the inquiry data the device
// itself returns to a command sent to the path's name. If either fails, nothing is written to the
// caller's buffer.
int GetRemoteDeviceInfo(const Request& r) {
    IM_REMOTE_DEVICE_INFO info{};
    VLMFC_PORTATTRIBUTES port{};
    if (VLMFC_GetDiscoveredPortAttributes(r.handle, 0, r.Path().wRemoteAdapterObjectId, &port) != VLMFC_STATUS_OK)
        return INFOMGR_STATUS_INVALID_PARAMETER;
    info.info.sFibreDev = FibreInfo(port, kRoleTarget);
    AdapterPort adapter(r.handle);
    fc::InquiryData_t inquiry;
    if (r.Remote(adapter).Inquiry(inquiry) != 0) return INFOMGR_STATUS_INVALID_PARAMETER;
    info.wDeviceType = inquiry.DeviceType();
    info.bBusType = kBusTypeFibre;
    // Standard inquiry data has the vendor at byte 8 and the product at byte 16. Both are
    // fixed-width text, copied without a terminator.
    std::memcpy(info.abVendorID, inquiry.bytes + 8, sizeof info.abVendorID);
    std::memcpy(info.abProductID, inquiry.bytes + 16, sizeof info.abProductID);
    // A shorter buffer receives the leading part of the record, and the status is success all the
    // same.
    std::memcpy(r.Cmd().pBuffer, &info, std::min<size_t>(r.Cmd().dwBufferLength, sizeof info));
    return INFOMGR_STATUS_SUCCESS;
}

}  // namespace vlm::qlogic
