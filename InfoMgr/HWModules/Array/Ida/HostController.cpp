// Requests on ida controllers: enumeration, PCI identity, presence and version.
#include <fcntl.h>

#include "ReadIRQTable.h"
#include "Requests.h"

namespace vlm::ida {
namespace {

constexpr IM_DWORD kPciBusType = 2;
constexpr IM_WORD kHostControllerActive = 1;

}  // namespace

int BuildAdapterTable() {
  const int found = ciss::FillAdapterTable(IdaProcessState().gblAdapterTable, [](int controller) {
    return OpenController(controller, O_RDONLY).IsOpen();
  });
  return found > 0 ? 0 : -1;
}

int EnumHostController(IM_REQUEST& im) {
  IdaState& state = IdaProcessState();
  IM_CMDBUF& cmd = im.stCmdBuf;
  const int index = im.stDevPath.wHostCtlrIndex;
  if (index == 0) {
    state.Reset();
    if (BuildAdapterTable() != 0) return ZeroAnswer(cmd);
  }
  const int controller = state.ControllerAt(index);
  if (controller < 0) return ZeroAnswer(cmd);

  const drv::Node node = OpenController(controller, O_RDWR);
  if (!node.IsOpen()) return INFOMGR_STATUS_DEVICE_ERROR;
  IdaPciInfo pci{};
  if (node.Ioctl(IDAGETPCIINFO, &pci) < 0) return INFOMGR_STATUS_DEVICE_ERROR;
  CtlrDetails_t details{};
  if (GetSlotAndCtlrDetails(node.Fd(), &details, PciInfoDriver::kIda) != 0) return INFOMGR_STATUS_INVALID_PARAMETER;

  IM_HC_DETAILS hc{};
  hc.dwBusType = kPciBusType;
  hc.wSlotNumber = IM_WORD(details.SlotNumber);
  hc.dwID = pci.board_id;
  hc.wFunctionNumber = pci.dev_fn;
  hc.wState = kHostControllerActive;
  state.AdapterStatus[index] = kAdapterReported;
  return Answer(cmd, &hc, sizeof hc);
}

int GetHostDeviceInfo(const Request& r) {
  IdaPciInfo pci{};
  if (r.node.Ioctl(IDAGETPCIINFO, &pci) < 0) return INFOMGR_STATUS_DEVICE_ERROR;
  CtlrDetails_t details{};
  if (GetSlotAndCtlrDetails(r.node.Fd(), &details, PciInfoDriver::kIda) != 0) return INFOMGR_STATUS_INVALID_PARAMETER;

  IM_HOST_DEVICE_INFO info{};
  info.dwBusType = kPciBusType;
  info.wSlotNumber = IM_WORD(details.SlotNumber);
  info.type.stPciDevInfo.wPciVendorID = details.VendorID;
  info.type.stPciDevInfo.wPciDeviceID = details.DeviceID;
  info.type.stPciDevInfo.dwPciClassCode = details.ClassCode;
  info.type.stPciDevInfo.dwPciSubsystemID = IM_DWORD(details.SubVendorID) << 16 | details.SubDeviceID;
  return Answer(r.Cmd(), &info, sizeof info);
}

int GetHostControllerVersion(const Request& r) {
  IdaPciInfo pci{};
  if (r.node.Ioctl(IDAGETPCIINFO, &pci) < 0) return INFOMGR_STATUS_DEVICE_ERROR;
  return VersionWithDriver(r.Cmd(), r.node.Fd());
}

int GetPresence(const Request& r) {
  if (!r.Reported()) return INFOMGR_STATUS_NOT_FOUND;
  ID_CTLR_BUF id{};
  const int rc = ida_passthru_ioctl(r.node.Fd(), r.index, kBmicIdentifyController, &id, sizeof id, 0, 0);
  const IM_PRESENCE_INFO presence{IM_BYTE(rc < 0 ? 1 : 0)};
  return Answer(r.Cmd(), &presence, sizeof presence);
}

}  // namespace vlm::ida
