// Test double of the command library: recording slots with scripted results.
#include "commands/binding/FakeCallTable.h"

#include <cassert>
#include <cstring>

namespace {

// Fills a call table with plain functions that lead to the one living fake, so code can call slots
// as it would call the library. SlotOf takes a slot's signature apart and picks the matching
// FakeCallTable::Slot, whose address the constructor stores. A called slot turns its arguments
// into 64-bit words and hands them to Record, which logs them and answers from the handler or the
// fixed result. This pointer links those functions to the object, so the fake must outlive every
// call through its table.
FakeCallTable* g_currentFake = nullptr;

// Left undefined, so a slot type that is not a plain function pointer fails to compile.
template <NexaSlot S, class Fn>
struct SlotOf;

template <NexaSlot S, class R, class... A>
struct SlotOf<S, R (*)(A...)> {
    static NexaSlotFunction Get() {
        // Naming the exact pointer type lets the compiler check the function against the slot's
        // signature before the cast below erases it. A caller must cast back to that same type.
        R (*fn)(A...) = &FakeCallTable::Slot<S, R, A...>;
        return reinterpret_cast<NexaSlotFunction>(fn);
    }
};

}  // namespace

// One name yields the slot number and the function type: FAKE_SLOT(VendorId) sets
// table_[kSlotVendorId] from PFN_VendorId, so the two cannot drift apart.
#define FAKE_SLOT(name) table_[kSlot##name] = SlotOf<kSlot##name, PFN_##name>::Get()

FakeCallTable::FakeCallTable() {
    // A second living fake would silently take over the first one's calls.
    assert(g_currentFake == nullptr);
    g_currentFake = this;
    // The table starts zeroed, so a slot without a line here stays null. A new slot needs its own
    // line before a test can record it.
    FAKE_SLOT(GetEisaId);
    FAKE_SLOT(FindPciId);
    FAKE_SLOT(SetupContext);
    FAKE_SLOT(RegisterHostContext);
    FAKE_SLOT(UnRegisterHostContext);
    FAKE_SLOT(RegisterCtlrContext);
    FAKE_SLOT(UnRegisterCtlrContext);
    FAKE_SLOT(IdentifyLogicalDrive);
    FAKE_SLOT(IdentifyController);
    FAKE_SLOT(SenseLogDrvStatus);
    FAKE_SLOT(IdentifyPhysicalDrive);
    FAKE_SLOT(ReadLogDrv);
    FAKE_SLOT(WriteLogDrv);
    FAKE_SLOT(SenseConfiguration);
    FAKE_SLOT(SetConfiguration);
    FAKE_SLOT(ChangeConfiguration);
    FAKE_SLOT(SetControllerParams);
    FAKE_SLOT(SenseControllerParams);
    FAKE_SLOT(PassThroughOperation);
    FAKE_SLOT(SetCacheConfiguration);
    FAKE_SLOT(SenseCacheStatus);
    FAKE_SLOT(FlushCache);
    FAKE_SLOT(NotifyOnEvent);
    FAKE_SLOT(CancelEventNotify);
    FAKE_SLOT(SenseMnPAttributes);
    FAKE_SLOT(SetMnPThresholds);
    FAKE_SLOT(SenseMnPThresholds);
    FAKE_SLOT(SenseMnPViolations);
    FAKE_SLOT(ManageMnPParameters);
    FAKE_SLOT(ReadPhysicalBlock);
    FAKE_SLOT(WritePhysicalBlock);
    FAKE_SLOT(GetErrorResultCode);
    FAKE_SLOT(GetBootDriveSettings);
    FAKE_SLOT(SetBootDriveSettings);
    FAKE_SLOT(GetLocaleSettings);
    FAKE_SLOT(GetPrimaryOS);
    FAKE_SLOT(GetSystemId);
    FAKE_SLOT(GetSystemRomDate);
    FAKE_SLOT(GetFailSafeSettings);
    FAKE_SLOT(GetControllerOrder);
    FAKE_SLOT(DeviceSlot);
    FAKE_SLOT(DeviceInterface);
    FAKE_SLOT(DeviceBus);
    FAKE_SLOT(MakeHost);
    FAKE_SLOT(GetTarget);
    FAKE_SLOT(FindPciIdX);
    FAKE_SLOT(SenseBusParameters);
    FAKE_SLOT(SenseSubsystemInfo);
    FAKE_SLOT(GetErrorLog);
    FAKE_SLOT(SenseSurfaceStatus);
    FAKE_SLOT(SetDriveTrayLEDs);
    FAKE_SLOT(SenseDriveTrayLEDs);
    FAKE_SLOT(ReadSlotConfiguration);
    FAKE_SLOT(ReadFunctionConfiguration);
    FAKE_SLOT(ReadPhysicalSlot);
    FAKE_SLOT(pCloneFcHostContext);
    FAKE_SLOT(pCloneFcRootWrapper);
    FAKE_SLOT(DeleteFcHostContext);
    FAKE_SLOT(DeleteFcRootWrapper);
    FAKE_SLOT(LockManagement);
    FAKE_SLOT(isActive);
    FAKE_SLOT(VendorId);
    FAKE_SLOT(ProductId);
    FAKE_SLOT(ProductRevisionLevel);
    FAKE_SLOT(StartInactiveDeviceIteration);
    FAKE_SLOT(GetNextInactiveDevice);
    FAKE_SLOT(DeviceALPA);
    FAKE_SLOT(GetFcEventCounter);
    FAKE_SLOT(GetWorldWideName);
    FAKE_SLOT(TurnOffLaser);
    FAKE_SLOT(DropHandled);
    FAKE_SLOT(ResetLoop);
    FAKE_SLOT(CollectBuffer);
    FAKE_SLOT(FreeCollectBuffer);
    FAKE_SLOT(GetFcLinkErrorCounter);
    FAKE_SLOT(GetResidentFCMNGRVersion);
    FAKE_SLOT(GetRemoteFCMNGRVersion);
    FAKE_SLOT(GetNexaVersion);
    FAKE_SLOT(StartCtlrPerfMonitoring);
    FAKE_SLOT(SampleCtlrPerf);
    FAKE_SLOT(StopCtlrPerfMonitoring);
    FAKE_SLOT(GetSystemProductId);
    FAKE_SLOT(IdentifyLogicalDriveExtended);
    FAKE_SLOT(IdentifyPhysicalDrive2);
    FAKE_SLOT(PassThroughFCSCSI3);
    FAKE_SLOT(SenseRedControllerParams);
    FAKE_SLOT(SetRedControllerParams);
    FAKE_SLOT(PassThroughSpecialInquiry);
    FAKE_SLOT(SenseExpansionConfiguration);
    FAKE_SLOT(BackgroundActivityControl);
    FAKE_SLOT(ReportACL);
    FAKE_SLOT(ManageACL);
    FAKE_SLOT(ReadServerNameMapping);
    FAKE_SLOT(WriteServerNameMapping);
    FAKE_SLOT(GetWorldWideNameList);
    FAKE_SLOT(BMICReadLogDrv);
    FAKE_SLOT(BMICWriteLogDrv);
    FAKE_SLOT(RescanSCSIBus);
    FAKE_SLOT(isCISSFCDaughterBoardInstalled);
    FAKE_SLOT(SSP2ReportACL);
    FAKE_SLOT(SSP2ManageACL);
    FAKE_SLOT(SSP2Disable);
    FAKE_SLOT(FlashFirmware);
    FAKE_SLOT(ResetController);
    FAKE_SLOT(isFibreHost);
    FAKE_SLOT(ReadSwitchConfiguration);
    FAKE_SLOT(WriteSwitchConfiguration);
    FAKE_SLOT(RescanSystem);
    FAKE_SLOT(ReorderLogicalDrives);
    FAKE_SLOT(SubsystemID);
    FAKE_SLOT(ReadLogDrvInfo);
    FAKE_SLOT(ReportFeatures);
    FAKE_SLOT(SCSIInquiry);
    FAKE_SLOT(SetSurfaceDelay);
    FAKE_SLOT(ReportHostModes);
    FAKE_SLOT(ReportHostAttributes);
    FAKE_SLOT(MaintainHostAttributes);
    FAKE_SLOT(ManageOSRegistration);
}

#undef FAKE_SLOT

// Frees the place for the next fixture's fake; a slot called after this trips the assertion in
// Current.
FakeCallTable::~FakeCallTable() { g_currentFake = nullptr; }

FakeCallTable& FakeCallTable::Current() {
    assert(g_currentFake != nullptr);
    return *g_currentFake;
}

// Keeps call order and repeats, so a retried slot appears twice.
std::vector<int> FakeCallTable::SlotsCalled() const {
    std::vector<int> slots;
    for (const Call& call : calls_) slots.push_back(call.slot);
    return slots;
}

int FakeCallTable::CallsOf(NexaSlot slot) const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const Call& call : calls_) n += call.slot == slot;
    return n;
}

// Has no visible effect while the slot has a handler, because Record asks the handler first.
void FakeCallTable::SetResult(NexaSlot slot, int64_t result) { results_[slot] = result; }

// Replaces the earlier handler; passing nullptr removes it and brings the fixed result back.
void FakeCallTable::SetHandler(NexaSlot slot, Handler handler) { handlers_[slot] = std::move(handler); }

void FakeCallTable::SetFill(NexaSlot slot, int argument, int length, unsigned char fill, int64_t result) {
    // Captures by value, since the handler runs long after this method has returned. It also
    // replaces a handler set before.
    SetHandler(slot, [=](const std::vector<uint64_t>& args) {
        std::memset(reinterpret_cast<void*>(args[argument]), fill, length);
        return result;
    });
}

int64_t FakeCallTable::Record(int slot, std::vector<uint64_t> args) {
    // Logs before answering, so a handler already finds its own call as the last entry.
    calls_.push_back({slot, args});
    // The handler gets a reference into the log. It must be done with its arguments before it
    // clears the log or causes another recorded call, which may move the entries.
    if (handlers_[slot]) return handlers_[slot](calls_.back().args);
    return results_[slot];
}
