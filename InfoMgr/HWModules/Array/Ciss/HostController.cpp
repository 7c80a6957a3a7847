// Requests on host controllers and the remote controllers behind them:
// enumeration, PCI identity, presence, version and remote-device details.
#include <algorithm>
#include <cstring>

#include "HostEnumeration.h"
#include "HostRecords.h"
#include "ReadIRQTable.h"
#include "Requests.h"

namespace vlm::ciss {
namespace {

constexpr IM_DWORD kUnknownBusType = 0xFFFFFFFF;
constexpr IM_BYTE kRemoteDeviceBusType = 3;

// Only the PCI value passes through; whatever else the driver reports becomes 0xFFFFFFFF.
IM_DWORD BusTypeOf(BusTypes_type driverBusType) { return driverBusType == kPciBusType ? kPciBusType : kUnknownBusType; }

// The details the driver gives of an open controller node: 0, or the
// request's status.
int Describe(const drv::Node& node, IM_HC_DETAILS& hc) {
    // `hc` is written only after all three reads have worked, so on failure the caller's details
    // are untouched. A failed ioctl and a failed slot look-up return different statuses, which
    // makes the order of the reads visible to the caller.
    cciss_pci_info_struct pci{};
    if (node.Ioctl(CCISS_GETPCIINFO, &pci) < 0) return INFOMGR_STATUS_DEVICE_ERROR;
    CtlrDetails_t details{};
    if (GetSlotAndCtlrDetails(node.Fd(), &details) != 0) return INFOMGR_STATUS_INVALID_PARAMETER;
    BusTypes_type busType = 0;
    if (node.Ioctl(CCISS_GETBUSTYPES, &busType) < 0) return INFOMGR_STATUS_DEVICE_ERROR;
    hc = HostControllerDetails(BusTypeOf(busType), details.SlotNumber, pci.board_id, pci.dev_fn);
    return INFOMGR_STATUS_SUCCESS;
}

}  // namespace

// Hands the process-wide state to the enumeration together with two callbacks, one to open a
// controller node and one to describe it. Describe's status is the request's status, so its codes
// must remain INFOMGR ones.
int EnumHostController(IM_REQUEST& im) {
    return EnumerateHostController(CissProcessState(), im, OpenController, Describe);
}

// Makes the same three reads as Describe, but asks for the bus type before the slot. If both of
// those fail, the status here is the device error, where Describe returns the invalid parameter.
int GetHostDeviceInfo(const Request& r) {
    cciss_pci_info_struct pci{};
    if (r.node.Ioctl(CCISS_GETPCIINFO, &pci) < 0) return INFOMGR_STATUS_DEVICE_ERROR;
    BusTypes_type busType = 0;
    if (r.node.Ioctl(CCISS_GETBUSTYPES, &busType) < 0) return INFOMGR_STATUS_DEVICE_ERROR;
    CtlrDetails_t details{};
    if (GetSlotAndCtlrDetails(r.node.Fd(), &details) != 0) return INFOMGR_STATUS_INVALID_PARAMETER;

    const IM_HOST_DEVICE_INFO info = PciHostDeviceInfo(BusTypeOf(busType), details, SubsystemVendorHalf::kHigh);
    return Answer(r.Cmd(), &info, sizeof info);
}

int GetPresence(const Request& r) {
    ID_CTLR_BUF id;
    const int rc =
        ciss_passthru_ioctl(r.node.Fd(), r.index, kBmicIdentifyController, &id, sizeof id, 0, 0, XFER_READ, nullptr);
    const IM_PRESENCE_INFO presence{IM_BYTE(rc < 0 ? 1 : 0)};
    return Answer(r.Cmd(), &presence, sizeof presence);
}

int GetHostControllerVersion(const Request& r) {
    cciss_pci_info_struct pci{};
    // Nothing read here goes into the answer: the call only makes the request fail with a device
    // error when the driver does not answer it.
    if (r.node.Ioctl(CCISS_GETPCIINFO, &pci) < 0) return INFOMGR_STATUS_DEVICE_ERROR;
    return VersionWithDriver(r.Cmd(), r.node.Fd());
}

// Position 0 builds the controller's list in CissState and later positions only index it, so a
// caller has to start at 0 and count up. With two remote controllers, positions 0 and 1 return
// details and position 2 gets the zero answer that ends the enumeration.
int EnumRemoteDevice(const Request& r) {
    CissState& state = CissProcessState();
    const IM_DWORD position = r.Path().dwRemoteDeviceIndex;
    ReportLunData_t report;
    if (IssueReportPhysLun(r.node.Fd(), &report) != 0) return INFOMGR_STATUS_DEVICE_ERROR;

    std::vector<LunAddr>& remotes = state.remoteControllers[r.controller];
    if (position == 0) {
        // The count and the order of remote controllers are fixed at the start
        // of an enumeration: the candidates that answer as array controllers.
        remotes.clear();
        for (const LunAddr& lun :
             ParseLunList(reinterpret_cast<const uint8_t*>(&report), sizeof report, kMaxPhysicalLuns)) {
            // Tested first, so that no INQUIRY goes to addresses that cannot be remote
            // controllers.
            if (!IsRemoteCandidate(lun)) continue;
            InquiryData_t inq;
            // `inq` is looked at only once the INQUIRY has worked. A controller that fails it is
            // left out until an enumeration starts again at position 0.
            if (IssueInq(r.node.Fd(), lun, &inq) && inq.DeviceType() == kStorageArrayControllerType)
                remotes.push_back(lun);
        }
    }
    if (remotes.empty()) return INFOMGR_STATUS_SUCCESS;
    if (position >= remotes.size()) return ZeroAnswer(r.Cmd());

    const LunAddr& lun = remotes[position];
    SENSE_SUBSYS_INFO_BUF subsystem;
    if (!ReadCommand(r.node.Fd(), lun, BmicQuery(kBmicSenseSubsystemInfo), &subsystem, sizeof subsystem))
        return INFOMGR_STATUS_DEVICE_ERROR;

    IM_RD_DETAILS rd{};
    // The serial text, NUL-terminated when shorter than the field.
    const size_t length = strnlen(reinterpret_cast<const char*>(subsystem.CtlrSerialNo), sizeof subsystem.CtlrSerialNo);
    // `rd` starts zeroed, which supplies the NUL after a shorter serial. One that fills the whole
    // source field is copied without a terminator.
    std::memcpy(rd.abControllerSerialNumber, subsystem.CtlrSerialNo, length);
    std::memcpy(rd.abControllerLUNAddr, lun.data(), lun.size());
    return Answer(r.Cmd(), &rd, sizeof rd);
}

int GetRemoteDeviceInfo(const Request& r) {
    // The address comes from the request's path and not from the list EnumRemoteDevice keeps, so
    // no enumeration has to come first.
    const LunAddr lun = r.ControllerLun();
    InquiryData_t inq;
    IssueInq(r.node.Fd(), lun, &inq);
    SENSE_SUBSYS_INFO_BUF subsystem;
    ReadCommand(r.node.Fd(), lun, BmicQuery(kBmicSenseSubsystemInfo), &subsystem, sizeof subsystem);

    IM_REMOTE_DEVICE_INFO info{};
    info.wDeviceType = inq.DeviceType();
    info.bBusType = kRemoteDeviceBusType;
    // Standard INQUIRY data holds the vendor at byte 8 and the product at byte 16.
    std::memcpy(info.abVendorID, inq.bytes + 8, sizeof info.abVendorID);
    std::memcpy(info.abProductID, inq.bytes + 16, sizeof info.abProductID);
    // The bus is the low six bits of byte 3, so 0x42 gives bus 2; the top two bits are not part of
    // it.
    const IM_BYTE bus = lun[3] & 0x3F;
    info.stScsiAddrInfo = {bus, lun[0], 0};
    info.info.sScsiDev.bPort = bus;
    info.info.sScsiDev.bScsiID = lun[0];
    std::memcpy(info.info.sScsiDev.abSerialNumber, subsystem.CtlrSerialNo, sizeof info.info.sScsiDev.abSerialNumber);
    return Answer(r.Cmd(), &info, sizeof info);
}

}  // namespace vlm::ciss
