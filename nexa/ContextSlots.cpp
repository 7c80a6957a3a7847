// Host and controller registration, context set-up, rescans, the presence query and
// the operating-system registration of logical drives.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "ControllerRegistry.h"
#include "HandleCache.h"
#include "InfoManager.h"
#include "NexaExports.h"
#include "Transport.h"

using namespace nexa;

namespace {

constexpr IM_DWORD kRegistrationRecordSize = 10;  // IM_REGNEWDISK, data type 0: rescan
constexpr std::size_t kDriveNameTerminator = 23;
constexpr int kRegisterWithOs = 0;
constexpr int kDeregisterFromOs = 1;
// How soon after a reopen a repeated rescan may leave the classes as they are.
constexpr std::chrono::seconds kRepeatedRescanWindow{1};

}  // namespace

extern "C" {

int RegisterHostContext(HostContext* host) {
    InfoManagerBinding& b = ProcessInfoManager();
    bool ready = false;
    if (LoadInfoMgr() && b.initStatus() == INFOMGR_STATUS_SUCCESS) {
        FlushInfoManagerHandleCache();
        const INFOMGR_STATUS array = OpenArrayClass();
        const INFOMGR_STATUS fibre = OpenFibreClass();
        InfoManagerOpen(kInfoMgrObjectSystem, b.systemClass);  // refused by the manager; kept for symmetry
        ready = array == INFOMGR_STATUS_SUCCESS || fibre == INFOMGR_STATUS_SUCCESS;
    }
    if (host != nullptr) host->wRegistered = ready ? 1 : 0;
    return ready ? 1 : 0;
}

void UnRegisterHostContext(NEXA_HANDLE /*host*/) {
    if (ProcessInfoManager().loaded) ReleaseInfoManager();
}

NEXA_HANDLE RegisterCtlrContext(ControllerContext* context) {
    return context == nullptr ? 0 : ProcessControllerRegistry().Register(*context);
}

void UnRegisterCtlrContext(NEXA_HANDLE controller) { ProcessControllerRegistry().Unregister(controller); }

void SetupContext(NEXA_HANDLE host, ControllerContext* context, int /*deviceKind*/) {
    if (context == nullptr || context->hController != 0) return;
    context->hHost = host;
    context->pFcHostContext = nullptr;
    context->wCounter1 = 0;
    context->wCounter2 = 0;
    context->lIndex = -1;
    context->dwReserved3 = 0;
}

IFACERESULT RescanSCSIBus(NEXA_HANDLE controller) {
    if (!ProcessInfoManager().Usable()) return kNexaResultFailed;
    // The drives are registered before the controller is detected again, so
    // that the detection finds the nodes just made. A rescan of the controller
    // the last reopen was for, soon after it and with nothing sent to the
    // manager since (a save's rescan and the read that follows it), would
    // find what that reopen found: it registers again and reopens nothing.
    // It never does so twice running.
    static std::mutex mutex;
    static NEXA_HANDLE lastController = 0;
    static std::uint64_t callsThen = 0;
    static std::chrono::steady_clock::time_point reopenedAt;
    std::lock_guard<std::mutex> guard(mutex);
    const bool repeated = controller != 0 && controller == lastController && InfoManagerCalls() == callsThen &&
                          std::chrono::steady_clock::now() - reopenedAt < kRepeatedRescanWindow;
    // Only a driver that refused the registration fails the rescan; one
    // without registration, or with nothing to register, does not.
    IFACERESULT result = kNexaResultSuccess;
    const ControllerContext* c = PointerFromCtlrHandle(controller);
    if (c != nullptr) {
        std::uint8_t record[kRegistrationRecordSize] = {};
        IM_DWORD length = kRegistrationRecordSize;
        if (im::SetInfo(c->hInfoMgr, kInfoMgrSetRegisterDisk, record, &length) == INFOMGR_STATUS_DEVICE_ERROR) {
            result = kNexaResultExtended;
            crLastError = kNexaLastErrorSevere;
        }
    }
    if (repeated) {
        lastController = 0;
        return result;
    }
    // Nothing this process sent changed the other controllers: a host-array
    // controller is detected again alone. Any other device reopens both classes.
    if (c == nullptr || ReopenArrayController(c->hInfoMgr) != INFOMGR_STATUS_SUCCESS) {
        OpenArrayClass();
        OpenFibreClass();
    }
    FlushInfoManagerHandleCache();
    lastController = controller;
    callsThen = InfoManagerCalls();
    reopenedAt = std::chrono::steady_clock::now();
    return result;
}

int RescanSystem(void) {
    if (!ProcessInfoManager().Usable()) return 0;
    FlushInfoManagerHandleCache();
    const INFOMGR_STATUS array = OpenArrayClass();
    const INFOMGR_STATUS fibre = OpenFibreClass();
    return array == INFOMGR_STATUS_SUCCESS && fibre == INFOMGR_STATUS_SUCCESS ? 1 : 0;
}

int isActive(NEXA_HANDLE controller) {
    const ControllerContext* c = PointerFromCtlrHandle(controller);
    if (c == nullptr) return 0;
    INFOMGR_PRESENCE_INFO presence{};
    const INFOMGR_STATUS s = im::GetPresence(c->hInfoMgr, presence);
    return s == INFOMGR_STATUS_SUCCESS && presence.bPresence == 0 ? 1 : 0;
}

IFACERESULT ReadLogDrvInfo(NEXA_HANDLE controller, std::uint8_t drive, void* answer) {
    INFOMGR_DRIVE_INFO info{};
    IFACERESULT result = kNexaResultFailed;
    const ControllerContext* c = PointerFromCtlrHandle(controller);
    INFOMGR_HANDLE device = nullptr;
    INFOMGR_STATUS status = INFOMGR_STATUS_SUCCESS;
    if (c == nullptr || !ProcessInfoManager().Usable()) {
        result = kNexaResultFailed;
    } else if (!GetLogicalDriveInfoManagerHandle(c->hInfoMgr, drive, device, status)) {
        result = kNexaResultNoLogicalDrive;
        crLastError = kNexaLastErrorMinor;
    } else {
        const INFOMGR_STATUS s = im::GetInfo(device, kInfoMgrInfoDrive, &info, sizeof info);
        switch (s) {
            case INFOMGR_STATUS_SUCCESS:
                result = kNexaResultSuccess;
                crLastError = kNexaLastErrorNone;
                break;
            // No name to report, not a failure; but the zeroed record was not
            // read, so it cannot say that no node holds the drive.
            case INFOMGR_STATUS_NO_MORE_OBJECTS:
            case INFOMGR_STATUS_UNSUPPORTED:
            case INFOMGR_STATUS_DEVICE_ERROR:
                info = INFOMGR_DRIVE_INFO{};
                result = kNexaResultSuccess;
                crLastError = kNexaLastErrorDriveRecordUnread;
                break;
            case INFOMGR_STATUS_NOT_FOUND:
                result = kNexaResultNoPhysicalDevice;
                crLastError = kNexaLastErrorMinor;
                break;
            default:
                result = kNexaResultExtended;
                crLastError = kNexaLastErrorMinor;
                break;
        }
    }
    info.abDriveAccessName[kDriveNameTerminator] = 0;
    if (answer != nullptr) std::memcpy(answer, &info, sizeof info);
    return result;
}

IFACERESULT ManageOSRegistration(NEXA_HANDLE controller, std::uint8_t drive, int action) {
    IFACERESULT result = kNexaResultExtended;
    const ControllerContext* c = PointerFromCtlrHandle(controller);
    INFOMGR_HANDLE device = nullptr;
    INFOMGR_STATUS status = INFOMGR_STATUS_SUCCESS;
    INFOMGR_STATUS answer = INFOMGR_STATUS_SUCCESS;
    if (c != nullptr && (action == kRegisterWithOs || action == kDeregisterFromOs) &&
        GetLogicalDriveInfoManagerHandle(c->hInfoMgr, drive, device, status)) {
        const IM_LONG type = action == kRegisterWithOs ? kInfoMgrSetRegisterDisk : kInfoMgrSetDeregisterDisk;
        answer = im::SetInfo(device, type, nullptr, nullptr);
        if (answer == INFOMGR_STATUS_SUCCESS) result = kNexaResultSuccess;
    }
    if (result != kNexaResultSuccess) {
        // A driver without deregistration keeps a node per drive whatever holds
        // it: a lesser failure, which leaves the caller to ask who holds the drive.
        const bool severe = action == kDeregisterFromOs && answer != INFOMGR_STATUS_UNSUPPORTED;
        crLastError = severe ? kNexaLastErrorSevere : kNexaLastErrorMinor;
    }
    return result;
}

}  // extern "C"
