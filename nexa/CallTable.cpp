// LoadCallTable and the 120-slot table it hands out, with the version slots.
#include <cstring>

#include "NexaExports.h"
#include "Transport.h"

namespace {

// Reserved slots are never called; should one be, it answers "not supported".
IFACERESULT ReservedSlot() { return kNexaResultFailed; }

// Converting through the slot's own type makes a function of the wrong type a
// compile error.
#define NEXA_SLOT(name) reinterpret_cast<NexaSlotFunction>(static_cast<PFN_##name>(&name))
// There is no slot type to check against here, so the cast is direct. Using a real function
// instead of a null pointer means that a stray call gets an answer rather than a crash.
#define NEXA_RESERVED reinterpret_cast<NexaSlotFunction>(&ReservedSlot)

// The position of an entry is its identity for callers, who index the table: slot 0 is GetEisaId,
// slot 31 GetErrorResultCode, slot 119 ManageOSRegistration. Never insert, remove or reorder
// entries. The two reserved ones fill slots 111 and 112 and keep ReportFeatures at 113. An entry
// too many fails to compile, but one too few would compile and leave a null pointer in the last
// slot.
const NexaSlotFunction V0200[kNexaCallTableSlots] = {
    NEXA_SLOT(GetEisaId),
    NEXA_SLOT(FindPciId),
    NEXA_SLOT(SetupContext),
    NEXA_SLOT(RegisterHostContext),
    NEXA_SLOT(UnRegisterHostContext),
    NEXA_SLOT(RegisterCtlrContext),
    NEXA_SLOT(UnRegisterCtlrContext),
    NEXA_SLOT(IdentifyLogicalDrive),
    NEXA_SLOT(IdentifyController),
    NEXA_SLOT(SenseLogDrvStatus),
    NEXA_SLOT(IdentifyPhysicalDrive),
    NEXA_SLOT(ReadLogDrv),
    NEXA_SLOT(WriteLogDrv),
    NEXA_SLOT(SenseConfiguration),
    NEXA_SLOT(SetConfiguration),
    NEXA_SLOT(ChangeConfiguration),
    NEXA_SLOT(SetControllerParams),
    NEXA_SLOT(SenseControllerParams),
    NEXA_SLOT(PassThroughOperation),
    NEXA_SLOT(SetCacheConfiguration),
    NEXA_SLOT(SenseCacheStatus),
    NEXA_SLOT(FlushCache),
    NEXA_SLOT(NotifyOnEvent),
    NEXA_SLOT(CancelEventNotify),
    NEXA_SLOT(SenseMnPAttributes),
    NEXA_SLOT(SetMnPThresholds),
    NEXA_SLOT(SenseMnPThresholds),
    NEXA_SLOT(SenseMnPViolations),
    NEXA_SLOT(ManageMnPParameters),
    NEXA_SLOT(ReadPhysicalBlock),
    NEXA_SLOT(WritePhysicalBlock),
    NEXA_SLOT(GetErrorResultCode),
    NEXA_SLOT(GetBootDriveSettings),
    NEXA_SLOT(SetBootDriveSettings),
    NEXA_SLOT(GetLocaleSettings),
    NEXA_SLOT(GetPrimaryOS),
    NEXA_SLOT(GetSystemId),
    NEXA_SLOT(GetSystemRomDate),
    NEXA_SLOT(GetFailSafeSettings),
    NEXA_SLOT(GetControllerOrder),
    NEXA_SLOT(DeviceSlot),
    NEXA_SLOT(DeviceInterface),
    NEXA_SLOT(DeviceBus),
    NEXA_SLOT(MakeHost),
    NEXA_SLOT(GetTarget),
    NEXA_SLOT(FindPciIdX),
    NEXA_SLOT(SenseBusParameters),
    NEXA_SLOT(SenseSubsystemInfo),
    NEXA_SLOT(GetErrorLog),
    NEXA_SLOT(SenseSurfaceStatus),
    NEXA_SLOT(SetDriveTrayLEDs),
    NEXA_SLOT(SenseDriveTrayLEDs),
    NEXA_SLOT(ReadSlotConfiguration),
    NEXA_SLOT(ReadFunctionConfiguration),
    NEXA_SLOT(ReadPhysicalSlot),
    NEXA_SLOT(pCloneFcHostContext),
    NEXA_SLOT(pCloneFcRootWrapper),
    NEXA_SLOT(DeleteFcHostContext),
    NEXA_SLOT(DeleteFcRootWrapper),
    NEXA_SLOT(LockManagement),
    NEXA_SLOT(isActive),
    NEXA_SLOT(VendorId),
    NEXA_SLOT(ProductId),
    NEXA_SLOT(ProductRevisionLevel),
    NEXA_SLOT(StartInactiveDeviceIteration),
    NEXA_SLOT(GetNextInactiveDevice),
    NEXA_SLOT(DeviceALPA),
    NEXA_SLOT(GetFcEventCounter),
    NEXA_SLOT(GetWorldWideName),
    NEXA_SLOT(TurnOffLaser),
    NEXA_SLOT(DropHandled),
    NEXA_SLOT(ResetLoop),
    NEXA_SLOT(CollectBuffer),
    NEXA_SLOT(FreeCollectBuffer),
    NEXA_SLOT(GetFcLinkErrorCounter),
    NEXA_SLOT(GetResidentFCMNGRVersion),
    NEXA_SLOT(GetRemoteFCMNGRVersion),
    NEXA_SLOT(GetNexaVersion),
    NEXA_SLOT(StartCtlrPerfMonitoring),
    NEXA_SLOT(SampleCtlrPerf),
    NEXA_SLOT(StopCtlrPerfMonitoring),
    NEXA_SLOT(GetSystemProductId),
    NEXA_SLOT(IdentifyLogicalDriveExtended),
    NEXA_SLOT(IdentifyPhysicalDrive2),
    NEXA_SLOT(PassThroughFCSCSI3),
    NEXA_SLOT(SenseRedControllerParams),
    NEXA_SLOT(SetRedControllerParams),
    NEXA_SLOT(PassThroughSpecialInquiry),
    NEXA_SLOT(SenseExpansionConfiguration),
    NEXA_SLOT(BackgroundActivityControl),
    NEXA_SLOT(ReportACL),
    NEXA_SLOT(ManageACL),
    NEXA_SLOT(ReadServerNameMapping),
    NEXA_SLOT(WriteServerNameMapping),
    NEXA_SLOT(GetWorldWideNameList),
    NEXA_SLOT(BMICReadLogDrv),
    NEXA_SLOT(BMICWriteLogDrv),
    NEXA_SLOT(RescanSCSIBus),
    NEXA_SLOT(isCISSFCDaughterBoardInstalled),
    NEXA_SLOT(SSP2ReportACL),
    NEXA_SLOT(SSP2ManageACL),
    NEXA_SLOT(SSP2Disable),
    NEXA_SLOT(FlashFirmware),
    NEXA_SLOT(ResetController),
    NEXA_SLOT(isFibreHost),
    NEXA_SLOT(ReadSwitchConfiguration),
    NEXA_SLOT(WriteSwitchConfiguration),
    NEXA_SLOT(RescanSystem),
    NEXA_SLOT(ReorderLogicalDrives),
    NEXA_SLOT(SubsystemID),
    NEXA_SLOT(ReadLogDrvInfo),
    NEXA_RESERVED,
    NEXA_RESERVED,
    NEXA_SLOT(ReportFeatures),
    NEXA_SLOT(SCSIInquiry),
    NEXA_SLOT(SetSurfaceDelay),
    NEXA_SLOT(ReportHostModes),
    NEXA_SLOT(ReportHostAttributes),
    NEXA_SLOT(MaintainHostAttributes),
    NEXA_SLOT(ManageOSRegistration),
};

// Keeps the low 16 bits of the requested version, so 0x10005 counts as 5 and whatever stands in
// the upper half is ignored.
constexpr unsigned kVersionMask = 0xFFFF;

}  // namespace

extern "C" {

// Gives the caller its own copy of the table and returns 1. With a null destination or an unknown
// version it returns 0 and writes nothing. Both accepted versions receive the same 120 slots, so
// the destination needs room for all of them whichever version is asked for: 960 bytes with 8-byte
// pointers.
int LoadCallTable(int version, NexaSlotFunction* destination) {
    // Masking as unsigned gives a negative version a defined result: -1 becomes 65535. The cast
    // back to int then matches the type of v in the comparisons below.
    const int v = static_cast<int>(static_cast<unsigned>(version) & kVersionMask);
    if (destination == nullptr || (v != kNexaTableVersion256 && v != kNexaTableVersion512)) return 0;
    // V0200 is an array here, not a pointer, so sizeof covers every slot, the reserved ones
    // included.
    std::memcpy(destination, V0200, sizeof V0200);
    return 1;
}

// Reads the shared last result without clearing it, so repeated calls give the same answer until
// some other call sets crLastError.
COMMANDRESULT GetErrorResultCode(void) { return crLastError; }

// This is a separate constant from the table versions that LoadCallTable accepts; changing it does
// not affect which requests are granted.
int GetNexaVersion(void) { return kNexaVersion; }

}  // extern "C"
