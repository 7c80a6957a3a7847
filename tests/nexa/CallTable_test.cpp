// The exported names of libNexa, LoadCallTable's versions and the stub slots' answers.
#include <cstdio>
#include <functional>
#include <set>

#include "NexaFixture.h"

namespace {

// Export name of every slot, in slot order; reserved slots have none.
const char* const kSlotNames[kNexaCallTableSlots] = {"GetEisaId",
                                                     "FindPciId",
                                                     "SetupContext",
                                                     "RegisterHostContext",
                                                     "UnRegisterHostContext",
                                                     "RegisterCtlrContext",
                                                     "UnRegisterCtlrContext",
                                                     "IdentifyLogicalDrive",
                                                     "IdentifyController",
                                                     "SenseLogDrvStatus",
                                                     "IdentifyPhysicalDrive",
                                                     "ReadLogDrv",
                                                     "WriteLogDrv",
                                                     "SenseConfiguration",
                                                     "SetConfiguration",
                                                     "ChangeConfiguration",
                                                     "SetControllerParams",
                                                     "SenseControllerParams",
                                                     "PassThroughOperation",
                                                     "SetCacheConfiguration",
                                                     "SenseCacheStatus",
                                                     "FlushCache",
                                                     "NotifyOnEvent",
                                                     "CancelEventNotify",
                                                     "SenseMnPAttributes",
                                                     "SetMnPThresholds",
                                                     "SenseMnPThresholds",
                                                     "SenseMnPViolations",
                                                     "ManageMnPParameters",
                                                     "ReadPhysicalBlock",
                                                     "WritePhysicalBlock",
                                                     "GetErrorResultCode",
                                                     "GetBootDriveSettings",
                                                     "SetBootDriveSettings",
                                                     "GetLocaleSettings",
                                                     "GetPrimaryOS",
                                                     "GetSystemId",
                                                     "GetSystemRomDate",
                                                     "GetFailSafeSettings",
                                                     "GetControllerOrder",
                                                     "DeviceSlot",
                                                     "DeviceInterface",
                                                     "DeviceBus",
                                                     "MakeHost",
                                                     "GetTarget",
                                                     "FindPciIdX",
                                                     "SenseBusParameters",
                                                     "SenseSubsystemInfo",
                                                     "GetErrorLog",
                                                     "SenseSurfaceStatus",
                                                     "SetDriveTrayLEDs",
                                                     "SenseDriveTrayLEDs",
                                                     "ReadSlotConfiguration",
                                                     "ReadFunctionConfiguration",
                                                     "ReadPhysicalSlot",
                                                     "pCloneFcHostContext",
                                                     "pCloneFcRootWrapper",
                                                     "DeleteFcHostContext",
                                                     "DeleteFcRootWrapper",
                                                     "LockManagement",
                                                     "isActive",
                                                     "VendorId",
                                                     "ProductId",
                                                     "ProductRevisionLevel",
                                                     "StartInactiveDeviceIteration",
                                                     "GetNextInactiveDevice",
                                                     "DeviceALPA",
                                                     "GetFcEventCounter",
                                                     "GetWorldWideName",
                                                     "TurnOffLaser",
                                                     "DropHandled",
                                                     "ResetLoop",
                                                     "CollectBuffer",
                                                     "FreeCollectBuffer",
                                                     "GetFcLinkErrorCounter",
                                                     "GetResidentFCMNGRVersion",
                                                     "GetRemoteFCMNGRVersion",
                                                     "GetNexaVersion",
                                                     "StartCtlrPerfMonitoring",
                                                     "SampleCtlrPerf",
                                                     "StopCtlrPerfMonitoring",
                                                     "GetSystemProductId",
                                                     "IdentifyLogicalDriveExtended",
                                                     "IdentifyPhysicalDrive2",
                                                     "PassThroughFCSCSI3",
                                                     "SenseRedControllerParams",
                                                     "SetRedControllerParams",
                                                     "PassThroughSpecialInquiry",
                                                     "SenseExpansionConfiguration",
                                                     "BackgroundActivityControl",
                                                     "ReportACL",
                                                     "ManageACL",
                                                     "ReadServerNameMapping",
                                                     "WriteServerNameMapping",
                                                     "GetWorldWideNameList",
                                                     "BMICReadLogDrv",
                                                     "BMICWriteLogDrv",
                                                     "RescanSCSIBus",
                                                     "isCISSFCDaughterBoardInstalled",
                                                     "SSP2ReportACL",
                                                     "SSP2ManageACL",
                                                     "SSP2Disable",
                                                     "FlashFirmware",
                                                     "ResetController",
                                                     "isFibreHost",
                                                     "ReadSwitchConfiguration",
                                                     "WriteSwitchConfiguration",
                                                     "RescanSystem",
                                                     "ReorderLogicalDrives",
                                                     "SubsystemID",
                                                     "ReadLogDrvInfo",
                                                     nullptr,
                                                     nullptr,
                                                     "ReportFeatures",
                                                     "SCSIInquiry",
                                                     "SetSurfaceDelay",
                                                     "ReportHostModes",
                                                     "ReportHostAttributes",
                                                     "MaintainHostAttributes",
                                                     "ManageOSRegistration"};

// Runs nm on the library through a shell and gathers the last column of its output, the symbol
// names, in a set. If the pipe cannot be opened, or nm prints nothing usable, the set comes back
// empty. The one caller expects at least two names, so such a run shows up as a failed comparison
// and not as a pass.
std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
    std::set<std::string> names;
    // The -D option reads the dynamic symbol table, which is what dlsym searches, so local symbols
    // of the library do not count. The --defined-only option drops the symbols it imports, such as
    // those from the C library, which would otherwise land in the set as if they were exports.
    const std::string command = "nm -D --defined-only " + library;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        // The widths in the scan format are one below these sizes (63 for 64, 7 for 8, 399 for
        // 400), which leaves room for the terminator. Change a size and its width together.
        char address[64], type[8], name[400];
        // A defined symbol is printed as address, type letter and name, so "0000000000001139 T
        // FlushCache" gives three fields and adds FlushCache. Lines that yield fewer fields are
        // passed over. The type letter is read only to get past it, so data such as crLastError is
        // collected along with functions.
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) names.insert(name);
    }
    // Closes the stream and waits for the shell to end. The exit status is not looked at, because
    // an nm that fails early leaves names out and the comparison in the caller then fails.
    pclose(pipe);
    return names;
}

using CallTableTest = NexaTest;

// Compares whole sets, so the test fails in both directions: when an expected name is missing, and
// when the library exports one more symbol than it should, such as a helper without hidden
// visibility. A function that loses its C linkage fails twice over, since its plain name
// disappears and a mangled one takes its place.
TEST_F(CallTableTest, ExportsExactlyTheEntryPointTheLastErrorAndTheSlotsByPlainName) {
    // These two are exported but occupy no slot, so kSlotNames cannot supply them. A new export
    // outside the table has to be added here.
    std::set<std::string> expected = {"LoadCallTable", "crLastError"};
    for (const char* name : kSlotNames) {
        // The reserved slots have a null name, and building a std::string from a null pointer is
        // undefined, so they must be skipped before the insert.
        if (name != nullptr) expected.insert(name);
    }
    EXPECT_EQ(DefinedDynamicSymbols(NexaLibraryPath()), expected);
}

// Ties the position in the table to the export. Two functions stored in each other's slots would
// leave the set of exported names unchanged, and only this comparison of addresses would notice.
// The order of kSlotNames is therefore part of what is tested: a name inserted in the middle
// shifts the ones after it and makes their slots fail.
TEST_F(CallTableTest, EachSlotHoldsTheFunctionExportedUnderItsName) {
    for (int slot = 0; slot < kNexaCallTableSlots; ++slot) {
        SCOPED_TRACE(slot);
        // Comes before the reserved slots are skipped, so they too must hold a callable function
        // although they have no name. The ASSERT ends the test at the first empty slot, with the
        // slot number in the trace.
        ASSERT_NE(table_[slot], nullptr);
        if (kSlotNames[slot] == nullptr) continue;
        // dlsym returns null for a name the library does not export. The slot is known to be
        // non-null at this point, so a missing export fails the comparison and cannot match by
        // accident.
        EXPECT_EQ(reinterpret_cast<void*>(table_[slot]), dlsym(nexaLib_, kSlotNames[slot])) << kSlotNames[slot];
    }
}

// Checks the return value and also what happens to the caller's array: an accepted version fills
// every slot, a refused one leaves every slot as it was.
TEST_F(CallTableTest, AcceptsOnlyVersions256And512ByTheirLow16Bits) {
    struct Case {
        int version;
        int expected;
    };
    // Only the low 16 bits decide: 0x10200 & 0xFFFF is 0x200, which is 512, and 0x10100 gives 256,
    // so both are accepted in spite of the higher bit. 513 is 0x201 and is refused although it
    // contains the bit of 512, which rules out a mere bit test. 1024 shows that a higher number is
    // not taken as a newer compatible version.
    const Case cases[] = {{256, 1}, {512, 1}, {0x10200, 1}, {0x10100, 1}, {513, 0}, {0, 0}, {1024, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Declared inside the loop so that entries filled in by an accepted version cannot be
        // mistaken for those of the next case.
        NexaSlotFunction got[kNexaCallTableSlots];
        // The address of the local array cannot be that of a library function, so a slot still
        // holding it was not written. The value is only compared, never called.
        for (auto& p : got) p = reinterpret_cast<NexaSlotFunction>(&got);  // sentinel
        EXPECT_EQ(load_(c.version, got), c.expected);
        for (int slot = 0; slot < kNexaCallTableSlots; ++slot) {
            // For an accepted version the wanted entry is the one in the fixture's own table, so
            // 256 and 512 must both deliver the same functions in all slots. For a refused one it
            // is the sentinel, which also catches a table that was filled in part before the
            // refusal.
            const NexaSlotFunction want = c.expected ? table_[slot] : reinterpret_cast<NexaSlotFunction>(&got);
            EXPECT_EQ(got[slot], want) << "slot " << slot;
        }
    }
    // The version is a good one here, so the 0 can come only from the null destination, which must
    // be refused without being written to.
    EXPECT_EQ(load_(kNexaTableVersion512, nullptr), 0);
}

// Calls each listed slot with harmless arguments and compares the answer with a constant. Callers
// of the table can tell an unsupported operation only by these values, so a changed constant is a
// change of the interface. A slot that gains a real implementation must leave this list, because
// the check at the end allows no call to the manager.
TEST_F(CallTableTest, SlotsWithoutFunctionAnswerTheirFixedValues) {
    struct Case {
        const char* name;
        // The lambda delays the call until the loop below has set the trace, so a failure names
        // its slot. Returning long gives one type to functions with different result types; 255
        // must arrive as 255, so a result that became a signed byte would turn up as -1 and fail.
        std::function<long()> call;
        long expected;
    };
    // The lambdas capture the context and the buffer by reference, so both must be declared before
    // the cases and live until the loop has run. The slots share them, and nothing checks their
    // contents afterwards.
    ControllerContext context = BlankContext();
    std::uint8_t buffer[64] = {};
    // 150 is the first handle the library gives out, but no controller is registered in this test,
    // so the handle stands for none. The expected answers thus have to come without a controller
    // behind them.
    const NEXA_HANDLE h = 150;
    // The value differs by slot, so a new row needs the answer of its own function. The two Delete
    // functions hand back the handle they were given, which is why they get 151 and 152: an answer
    // of 150 or a fixed number would be noticed. The pCloneFcHostContext row compares its pointer
    // with null inside the lambda, so its 0 means that a null pointer came back. The reserved
    // slots have no export and are called through the table.
    const Case cases[] = {
        {"GetEisaId", [&] { return NEXA(GetEisaId)(1, &context, 0); }, 0},
        {"FindPciId", [&] { return NEXA(FindPciId)(1, &context, 0, 0, 0); }, 0},
        {"IdentifyPhysicalDrive", [&] { return NEXA(IdentifyPhysicalDrive)(h, 0, buffer); }, 255},
        {"PassThroughOperation",
         [&] { return NEXA(PassThroughOperation)(h, 0, 0, 0, buffer, 6, buffer, 0, 1, buffer); }, 255},
        {"FlushCache", [&] { return NEXA(FlushCache)(h, 0); }, 255},
        {"NotifyOnEvent", [&] { return NEXA(NotifyOnEvent)(h, buffer); }, 255},
        {"CancelEventNotify", [&] { return NEXA(CancelEventNotify)(h); }, 255},
        {"SetMnPThresholds", [&] { return NEXA(SetMnPThresholds)(h, 0, 0); }, 255},
        {"SenseMnPThresholds", [&] { return NEXA(SenseMnPThresholds)(h, 0, 0); }, 255},
        {"SenseMnPViolations", [&] { return NEXA(SenseMnPViolations)(h, 0); }, 255},
        {"GetBootDriveSettings", [&] { return NEXA(GetBootDriveSettings)(1, 0); }, 0},
        {"SetBootDriveSettings", [&] { return NEXA(SetBootDriveSettings)(1, 0); }, 0},
        {"GetLocaleSettings", [&] { return NEXA(GetLocaleSettings)(1, 0); }, 0},
        {"GetPrimaryOS", [&] { return NEXA(GetPrimaryOS)(1, 0); }, 0},
        {"GetSystemId", [&] { return NEXA(GetSystemId)(1, 0); }, 0},
        {"GetSystemRomDate", [&] { return NEXA(GetSystemRomDate)(1, 0); }, 0},
        {"GetFailSafeSettings", [&] { return NEXA(GetFailSafeSettings)(1, buffer); }, 0},
        {"GetControllerOrder", [&] { return NEXA(GetControllerOrder)(1, 0); }, 0},
        {"GetErrorLog", [&] { return NEXA(GetErrorLog)(h, buffer); }, 255},
        {"ReadSlotConfiguration", [&] { return NEXA(ReadSlotConfiguration)(h, 0, buffer); }, 129},
        {"ReadFunctionConfiguration", [&] { return NEXA(ReadFunctionConfiguration)(h, 0, buffer); }, 129},
        {"ReadPhysicalSlot", [&] { return NEXA(ReadPhysicalSlot)(h, 0, buffer); }, 129},
        {"pCloneFcHostContext", [&] { return NEXA(pCloneFcHostContext)(h, buffer) != nullptr; }, 0},
        {"pCloneFcRootWrapper", [&] { return NEXA(pCloneFcRootWrapper)(h, 7); }, 0},
        {"DeleteFcHostContext", [&] { return NEXA(DeleteFcHostContext)(151, buffer); }, 151},
        {"DeleteFcRootWrapper", [&] { return NEXA(DeleteFcRootWrapper)(152, 7); }, 152},
        {"StartInactiveDeviceIteration", [&] { return NEXA(StartInactiveDeviceIteration)(&context); }, 255},
        {"GetNextInactiveDevice",
         [&] {
             // The function wants somewhere to put a status, so this row needs a local variable.
             // Only the returned 255 is checked, not what is left in the variable.
             std::uint32_t status = 0;
             return NEXA(GetNextInactiveDevice)(&context, &status);
         },
         255},
        {"GetFcEventCounter", [&] { return NEXA(GetFcEventCounter)(h, buffer); }, 255},
        {"TurnOffLaser", [&] { return NEXA(TurnOffLaser)(h); }, 255},
        {"DropHandled", [&] { return NEXA(DropHandled)(h); }, 255},
        {"ResetLoop", [&] { return NEXA(ResetLoop)(h); }, 255},
        {"CollectBuffer", [&] { return NEXA(CollectBuffer)(h, buffer); }, 255},
        {"FreeCollectBuffer", [&] { return NEXA(FreeCollectBuffer)(h, buffer); }, 255},
        {"GetFcLinkErrorCounter", [&] { return NEXA(GetFcLinkErrorCounter)(h, buffer); }, 255},
        {"GetResidentFCMNGRVersion", [&] { return NEXA(GetResidentFCMNGRVersion)(h, buffer); }, 255},
        {"GetRemoteFCMNGRVersion", [&] { return NEXA(GetRemoteFCMNGRVersion)(h, buffer); }, 255},
        {"GetNexaVersion", [&] { return NEXA(GetNexaVersion)(); }, 512},
        {"StartCtlrPerfMonitoring", [&] { return NEXA(StartCtlrPerfMonitoring)(h); }, 255},
        {"SampleCtlrPerf", [&] { return NEXA(SampleCtlrPerf)(h, buffer); }, 255},
        {"StopCtlrPerfMonitoring", [&] { return NEXA(StopCtlrPerfMonitoring)(h); }, 255},
        {"GetSystemProductId", [&] { return NEXA(GetSystemProductId)(1, buffer); }, 0},
        {"PassThroughFCSCSI3", [&] { return NEXA(PassThroughFCSCSI3)(h, buffer); }, 255},
        {"FlashFirmware", [&] { return NEXA(FlashFirmware)(h, buffer, sizeof buffer); }, 255},
        {"ResetController", [&] { return NEXA(ResetController)(h); }, 0},
        {"isFibreHost", [&] { return NEXA(isFibreHost)(h); }, 0},
        {"reserved 111", [&] { return reinterpret_cast<IFACERESULT (*)()>(table_[kSlotReserved111])(); }, 255},
        {"reserved 112", [&] { return reinterpret_cast<IFACERESULT (*)()>(table_[kSlotReserved112])(); }, 255},
    };
    // The calls run in the order of the list against one loaded library, without a new set-up
    // between them, so no row may depend on state left by another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
    }
    // Looked at once after all the rows, since the fake records calls from the whole test. A
    // failure here does not say which slot was responsible; clearing and checking the record
    // inside the loop would narrow it down.
    EXPECT_TRUE(fake_->calls.empty()) << "a stub reached the information manager";
}

}  // namespace
