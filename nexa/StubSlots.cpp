// Slots with nothing behind them on this platform: each answers a fixed value.
#include "NexaExports.h"

namespace {

// The answers of the stub families.
constexpr int kNotSupported = kNexaResultFailed;
// Kept apart from the general failure so that callers of the slot and function readers can tell a
// configuration answer from an unsupported operation.
constexpr int kNoSlotConfiguration = kNexaResultSlotConfig;
constexpr int kNothing = 0;

}  // namespace

extern "C" {

// Parameters are unnamed throughout because no slot reads them: handles are not validated,
// contexts are not touched, and null pointers make no difference.
int GetEisaId(NEXA_HANDLE, ControllerContext*, std::uint32_t) { return kNothing; }
int FindPciId(NEXA_HANDLE, ControllerContext*, std::uint8_t, std::uint32_t, std::uint32_t) { return kNothing; }
IFACERESULT IdentifyPhysicalDrive(NEXA_HANDLE, std::uint8_t, void*) { return kNotSupported; }
// The data buffers are neither read nor written, so after this result a caller's buffer still
// holds its earlier contents.
IFACERESULT PassThroughOperation(NEXA_HANDLE, std::uint8_t, std::uint8_t, std::uint8_t, void*, std::uint8_t, void*,
                                 std::uint32_t, std::uint32_t, void*) {
    return kNotSupported;
}
// Answers failure, so a caller cannot take cached data as written out.
IFACERESULT FlushCache(NEXA_HANDLE, std::uint16_t) { return kNotSupported; }
// No registration is kept, which leaves the cancel slot below with nothing to undo.
IFACERESULT NotifyOnEvent(NEXA_HANDLE, void*) { return kNotSupported; }
IFACERESULT CancelEventNotify(NEXA_HANDLE) { return kNotSupported; }
IFACERESULT SetMnPThresholds(NEXA_HANDLE, std::uint8_t, std::uint32_t) { return kNotSupported; }
IFACERESULT SenseMnPThresholds(NEXA_HANDLE, std::uint8_t, std::uint32_t) { return kNotSupported; }
IFACERESULT SenseMnPViolations(NEXA_HANDLE, std::uint32_t) { return kNotSupported; }
int GetBootDriveSettings(NEXA_HANDLE, std::uint32_t) { return kNothing; }
// The value is dropped, so a later read through the getter still answers 0.
int SetBootDriveSettings(NEXA_HANDLE, std::uint32_t) { return kNothing; }
int GetLocaleSettings(NEXA_HANDLE, std::uint32_t) { return kNothing; }
int GetPrimaryOS(NEXA_HANDLE, std::uint32_t) { return kNothing; }
int GetSystemId(NEXA_HANDLE, std::uint32_t) { return kNothing; }
int GetSystemRomDate(NEXA_HANDLE, std::uint32_t) { return kNothing; }
int GetFailSafeSettings(NEXA_HANDLE, void*) { return kNothing; }
int GetControllerOrder(NEXA_HANDLE, std::uint32_t) { return kNothing; }
IFACERESULT GetErrorLog(NEXA_HANDLE, void*) { return kNotSupported; }
// The output pointer is left unwritten; only the returned code carries information.
int ReadSlotConfiguration(NEXA_HANDLE, std::uint32_t, void*) { return kNoSlotConfiguration; }
int ReadFunctionConfiguration(NEXA_HANDLE, std::uint32_t, void*) { return kNoSlotConfiguration; }
int ReadPhysicalSlot(NEXA_HANDLE, std::uint32_t, void*) { return kNoSlotConfiguration; }
// Nothing is allocated. A null result is the normal answer here, and callers must test for it
// before use.
void* pCloneFcHostContext(NEXA_HANDLE, void*) { return nullptr; }
std::uint32_t pCloneFcRootWrapper(NEXA_HANDLE, std::uint32_t) { return 0; }
// Hands the first argument back, converted to int, and frees nothing; the same holds for
// DeleteFcRootWrapper. The result therefore varies with the handle, unlike the constants
// elsewhere.
int DeleteFcHostContext(NEXA_HANDLE first, void*) { return first; }
int DeleteFcRootWrapper(NEXA_HANDLE first, std::uint32_t) { return first; }
int StartInactiveDeviceIteration(ControllerContext*) { return kNotSupported; }
// Answers failure without storing through the pointer, so a loop must test the result before it
// uses the device value.
int GetNextInactiveDevice(ControllerContext*, std::uint32_t*) { return kNotSupported; }
IFACERESULT GetFcEventCounter(NEXA_HANDLE, void*) { return kNotSupported; }
IFACERESULT TurnOffLaser(NEXA_HANDLE) { return kNotSupported; }
IFACERESULT DropHandled(NEXA_HANDLE) { return kNotSupported; }
IFACERESULT ResetLoop(NEXA_HANDLE) { return kNotSupported; }
IFACERESULT CollectBuffer(NEXA_HANDLE, void*) { return kNotSupported; }
// Releases nothing, in step with CollectBuffer, which hands out no memory.
IFACERESULT FreeCollectBuffer(NEXA_HANDLE, void*) { return kNotSupported; }
IFACERESULT GetFcLinkErrorCounter(NEXA_HANDLE, void*) { return kNotSupported; }
IFACERESULT GetResidentFCMNGRVersion(NEXA_HANDLE, void*) { return kNotSupported; }
IFACERESULT GetRemoteFCMNGRVersion(NEXA_HANDLE, void*) { return kNotSupported; }
IFACERESULT StartCtlrPerfMonitoring(NEXA_HANDLE) { return kNotSupported; }
IFACERESULT SampleCtlrPerf(NEXA_HANDLE, void*) { return kNotSupported; }
IFACERESULT StopCtlrPerfMonitoring(NEXA_HANDLE) { return kNotSupported; }
int GetSystemProductId(NEXA_HANDLE, void*) { return kNothing; }
IFACERESULT PassThroughFCSCSI3(NEXA_HANDLE, void*) { return kNotSupported; }
// No firmware update exists here: never report one as done.
IFACERESULT FlashFirmware(NEXA_HANDLE, const void*, std::uint32_t) { return kNotSupported; }
// Returns 0 without resetting anything; controller state is the same before and after.
int ResetController(NEXA_HANDLE) { return kNothing; }
// Zero reads as false, so every handle is reported as not being a fibre host.
int isFibreHost(NEXA_HANDLE) { return kNothing; }

}  // extern "C"
