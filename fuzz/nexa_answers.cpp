// libNexa's readers of counted answers, behind a small stand-in information manager whose
// controller answers every command with the input. The first input byte picks the controller's
// interface, the second the count of rows the caller has room for; the rest is the answer.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ControllerRegistry.h"
#include "HandleCache.h"
#include "InfoManager.h"
#include "NexaExports.h"
#include "nexa/NexaCallTable.h"

namespace {

// The answer of every command of the current input.
const uint8_t* gAnswer = nullptr;
size_t gAnswerSize = 0;

// Handles of the stand-in: the controller and its devices, by address.
uint8_t gController;
uint8_t gDevices[4];

void Answer(void* buffer, IM_DWORD size) {
  if (buffer == nullptr) return;
  std::memset(buffer, 0, size);
  std::memcpy(buffer, gAnswer, std::min<size_t>(size, gAnswerSize));
}

INFOMGR_STATUS Open(INFOMGR_HANDLE, INFOMGR_OBJECT_TYPE, PINFOMGR_HANDLE h, IM_PVOID, IM_DWORD*) {
  *h = &gController;
  return INFOMGR_STATUS_SUCCESS;
}
INFOMGR_STATUS InitStatus() { return INFOMGR_STATUS_SUCCESS; }
INFOMGR_STATUS Close(INFOMGR_HANDLE) { return INFOMGR_STATUS_SUCCESS; }
INFOMGR_STATUS Enumerate(INFOMGR_HANDLE parent, INFOMGR_OBJECT_TYPE, IM_LONG index, PINFOMGR_HANDLE child, IM_PVOID,
                         IM_DWORD*) {
  if (parent != &gController || index < 0 || index >= 4) return INFOMGR_STATUS_NO_MORE_OBJECTS;
  *child = &gDevices[index];
  return INFOMGR_STATUS_SUCCESS;
}
INFOMGR_STATUS GetInfo(INFOMGR_HANDLE h, IM_LONG type, IM_LONG, IM_PVOID buffer, IM_DWORD* length) {
  const auto* device = static_cast<const uint8_t*>(h);
  if (type == kInfoMgrInfoScsiAddressing && device >= gDevices && device < gDevices + 4) {
    INFOMGR_SCSI_ADDRESSING_INFO address{0, static_cast<IM_BYTE>(device - gDevices), 0};
    std::memcpy(buffer, &address, std::min<size_t>(*length, sizeof address));
    return INFOMGR_STATUS_SUCCESS;
  }
  Answer(buffer, *length);
  return INFOMGR_STATUS_SUCCESS;
}
INFOMGR_STATUS SetInfo(INFOMGR_HANDLE, IM_LONG, IM_LONG, IM_PVOID, IM_DWORD*) { return INFOMGR_STATUS_SUCCESS; }
// Every command succeeds (a busy or retried one would only wait) and returns the input.
INFOMGR_STATUS Control(INFOMGR_HANDLE, IM_LONG code, IM_DWORD, IM_PVOID request, IM_DWORD*, IM_PVOID, IM_DWORD) {
  if (code == kInfoMgrControlBmic) {
    auto* r = static_cast<INFOMGR_BMIC_REQUEST*>(request);
    Answer(r->pIOBuffer, r->dwIOBufferSize);
    r->bDeviceStatus = 0;
    r->wCommandStatus = 0;
  } else if (code == kInfoMgrControlScsi) {
    auto* r = static_cast<INFOMGR_SCSI_REQUEST*>(request);
    Answer(r->pIOBuffer, r->dwIOBufferSize);
    r->bDeviceStatus = 0;
    r->wCommandStatus = 0;
  }
  return INFOMGR_STATUS_SUCCESS;
}

NEXA_HANDLE Controller(uint32_t interfaceType) {
  static NEXA_HANDLE handles[2] = {};
  nexa::InfoManagerBinding& b = nexa::ProcessInfoManager();
  if (!b.loaded) {
    b.library.Reset(dlopen(nullptr, RTLD_LAZY));  // the program itself stands in
    b.open = Open;
    b.initStatus = InitStatus;
    b.close = Close;
    b.enumerate = Enumerate;
    b.getInfo = GetInfo;
    b.setInfo = SetInfo;
    b.control = Control;
    b.loaded = true;
    for (int i = 0; i < 2; ++i) {
      ControllerContext c{};
      c.dwInterfaceType = i == 0 ? kNexaInterfaceFibreArray : kNexaInterfaceCiss;
      c.hInfoMgr = &gController;
      handles[i] = nexa::ProcessControllerRegistry().Register(c);
    }
  }
  return handles[interfaceType == kNexaInterfaceFibreArray ? 0 : 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const NEXA_HANDLE h = Controller(data[0] & 1 ? kNexaInterfaceFibreArray : kNexaInterfaceCiss);
  const uint8_t rows = data[1];
  gAnswer = data + 2;
  gAnswerSize = size - 2;
  const uint8_t key[8] = {};
  uint32_t generation = 0;

  // Each buffer holds exactly the rows the caller says it has, so an overrun is seen.
  {
    std::vector<SSP2_ACLENTRY> entries(rows);
    uint8_t count = rows;
    SSP2ReportACL(h, key, &count, entries.data(), &generation);
  }
  {
    std::vector<ACL_ENTRY> entries(rows);
    uint8_t count = rows;
    uint8_t enabled = 0;
    ReportACL(h, 0, key, &count, entries.data(), &enabled);
  }
  {
    std::vector<HOST_MODE_ENTRY> entries(rows);
    uint32_t count = rows;
    ReportHostModes(h, key, &count, entries.data(), &generation);
  }
  {
    std::vector<HOST_MODE_ATTRIBUTE> entries(rows);
    uint32_t count = rows;
    ReportHostAttributes(h, key, &count, entries.data(), &generation);
  }
  {
    std::vector<uint8_t> features(kFeatureRowSize * rows);
    uint32_t count = rows;
    ReportFeatures(h, &count, features.data());
  }
  std::vector<uint8_t> list(kWorldWideNameListSize);
  GetWorldWideNameList(h, list.data());
  std::vector<uint8_t> inquiry(kScsiInquiryAnswerSize);
  SCSIInquiry(h, inquiry.data());
  std::vector<uint8_t> special(113);
  ESCSIDEVICESTATUS status{};
  PassThroughSpecialInquiry(h, 0, special.data(), &status);
  std::vector<uint8_t> info(26);
  ReadLogDrvInfo(h, 1, info.data());
  return 0;
}
