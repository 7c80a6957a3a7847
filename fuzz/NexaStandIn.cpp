// The stand-in information manager of the libNexa targets.
#include "NexaStandIn.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "ControllerRegistry.h"
#include "HandleCache.h"
#include "InfoManager.h"

namespace {

// The answer of every command of the current input.
const uint8_t* gAnswer = nullptr;
// Only the address and size of the input are kept, so the bytes must outlive the commands that
// answer with them.
size_t gAnswerSize = 0;

// Handles of the stand-in: the controller and its devices, by address.
uint8_t gController;
// Only the addresses matter: a device's number is its distance from the start of the array, and
// the content isn't read here.
uint8_t gDevices[4];

void Answer(void* buffer, IM_DWORD size) {
    if (buffer == nullptr) return;
    // The whole buffer is set, so no old bytes remain behind a short input: 3 input bytes in an
    // 8-byte buffer are followed by 5 zeros. A longer input is cut to the buffer.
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
    // Children exist only below the controller, at index 0 to 3; index 4, or a device as parent,
    // ends the enumeration.
    if (parent != &gController || index < 0 || index >= 4) return INFOMGR_STATUS_NO_MORE_OBJECTS;
    *child = &gDevices[index];
    return INFOMGR_STATUS_SUCCESS;
}
INFOMGR_STATUS GetInfo(INFOMGR_HANDLE h, IM_LONG type, IM_LONG, IM_PVOID buffer, IM_DWORD* length) {
    const auto* device = static_cast<const uint8_t*>(h);
    // Device addresses are made up here and not taken from the input, so the four devices stay
    // distinct: &gDevices[2] gets 2 in the second field.
    if (type == kInfoMgrInfoScsiAddressing && device >= gDevices && device < gDevices + 4) {
        INFOMGR_SCSI_ADDRESSING_INFO address{0, static_cast<IM_BYTE>(device - gDevices), 0};
        // Copies no more than the caller's length, so a buffer shorter than the structure isn't
        // overrun.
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
        // Zeroed after the answer is copied, so the input decides the data but not the command's
        // status.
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

}  // namespace

namespace standin {

void SetAnswer(const uint8_t* data, size_t size) {
    gAnswer = data;
    gAnswerSize = size;
}

NEXA_HANDLE Controller(uint32_t interfaceType) {
    // Filled only by the call that does the binding. If the binding were already loaded by other
    // means, both would stay zero, so this function has to be the first to bind.
    static NEXA_HANDLE handles[2] = {};
    nexa::InfoManagerBinding& b = nexa::ProcessInfoManager();
    if (!b.loaded) {
        // dlopen with a null name gives a handle to the running program, so the binding holds a
        // real library handle without loading another file.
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
            // Both contexts share one controller address and differ only in the interface type,
            // which selects the handle returned below.
            ControllerContext c{};
            c.dwInterfaceType = i == 0 ? kNexaInterfaceFibreArray : kNexaInterfaceCiss;
            c.hInfoMgr = &gController;
            handles[i] = nexa::ProcessControllerRegistry().Register(c);
        }
    }
    return handles[interfaceType == kNexaInterfaceFibreArray ? 0 : 1];
}

}  // namespace standin
