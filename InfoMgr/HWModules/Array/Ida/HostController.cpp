// Requests on ida controllers: enumeration, PCI identity, presence and version.
#include "HostEnumeration.h"
#include "HostRecords.h"
#include "ReadIRQTable.h"
#include "Requests.h"

namespace vlm::ida {

using ciss::kPciBusType;

namespace {

// The details the driver gives of an open controller node: 0, or the
// request's status.
int Describe(const drv::Node& node, IM_HC_DETAILS& hc) {
    // Board id and device function come from the driver's PCI record, the slot number from the
    // second look-up. Each failure has its own status, and `hc` is written only when both succeed.
    IdaPciInfo pci{};
    if (node.Ioctl(IDAGETPCIINFO, &pci) < 0) return INFOMGR_STATUS_DEVICE_ERROR;
    CtlrDetails_t details{};
    if (GetSlotAndCtlrDetails(node.Fd(), &details, PciInfoDriver::kIda) != 0) return INFOMGR_STATUS_INVALID_PARAMETER;
    hc = ciss::HostControllerDetails(kPciBusType, details.SlotNumber, pci.board_id, pci.dev_fn);
    return INFOMGR_STATUS_SUCCESS;
}

}  // namespace

int EnumHostController(IM_REQUEST& im) {
    // The walk is shared with the cciss side; this supplies the ida state, the way to open a node
    // and the way to describe it.
    return ciss::EnumerateHostController(IdaProcessState(), im, OpenController, Describe);
}

int GetHostDeviceInfo(const Request& r) {
    // The answer is built from `details` alone; this read only makes a driver that refuses it a
    // device error.
    IdaPciInfo pci{};
    if (r.node.Ioctl(IDAGETPCIINFO, &pci) < 0) return INFOMGR_STATUS_DEVICE_ERROR;
    CtlrDetails_t details{};
    if (GetSlotAndCtlrDetails(r.node.Fd(), &details, PciInfoDriver::kIda) != 0) return INFOMGR_STATUS_INVALID_PARAMETER;

    const IM_HOST_DEVICE_INFO info = ciss::PciHostDeviceInfo(kPciBusType, details, ciss::SubsystemVendorHalf::kHigh);
    return Answer(r.Cmd(), &info, sizeof info);
}

int GetHostControllerVersion(const Request& r) {
    IdaPciInfo pci{};
    // The PCI record is not used in the answer, but the version is given only if the driver can
    // supply it.
    if (r.node.Ioctl(IDAGETPCIINFO, &pci) < 0) return INFOMGR_STATUS_DEVICE_ERROR;
    return VersionWithDriver(r.Cmd(), r.node.Fd());
}

int GetPresence(const Request& r) {
    if (!r.Reported()) return INFOMGR_STATUS_NOT_FOUND;
    ID_CTLR_BUF id{};
    const int rc = ida_passthru_ioctl(r.node.Fd(), r.index, kBmicIdentifyController, &id, sizeof id, 0, 0);
    // A failed identify is an answer, not an error: the request succeeds with 1, or with 0 when
    // the controller replied.
    const IM_PRESENCE_INFO presence{IM_BYTE(rc < 0 ? 1 : 0)};
    return Answer(r.Cmd(), &presence, sizeof presence);
}

}  // namespace vlm::ida
