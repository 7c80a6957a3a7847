// Library wrappers: each calls its slot with its arguments narrowed and
// passes the result on; without the library each answers its fixed value.
#include "commands/binding/QBusInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "commands/binding/FakeCallTable.h"

namespace {

// Checks the wrappers against a fake call table and against a missing library. One table of cases
// pairs a wrapper call with the slot number, the argument list and the fallback it should produce,
// and two tests walk that table, once with the fake and once without a library. Wrappers that turn
// the slot's answer round or prepare a buffer have tests of their own further down. The buffer and
// its addresses are shared by the cases, which compare pointers by address and not by what they
// point to.
constexpr NEXA_HANDLE kH = 151;
// Supplies real addresses to pass as pointers. The offsets in use are 0, 1, 4, 8 and 16, so two
// swapped pointer arguments show up as different numbers.
unsigned char g_buffer[64];
// The fake records arguments as 64-bit integers, so the expected pointers are kept in that form
// too. B, B8 and B16 are the same addresses as P, P8 and P16.
const uint64_t B = reinterpret_cast<uintptr_t>(g_buffer);
const uint64_t B8 = reinterpret_cast<uintptr_t>(g_buffer + 8);
const uint64_t B16 = reinterpret_cast<uintptr_t>(g_buffer + 16);
// The pointer forms, used on the calling side of a case.
uint8_t* const P = g_buffer;
uint8_t* const P8 = g_buffer + 8;
uint8_t* const P16 = g_buffer + 16;

// One row of the table: what to call, and what must be seen with and without the library.
struct Case {
    const char* name;
    // Widening the result to int64_t lets wrappers with different return types share one table.
    std::function<int64_t(QBusInterface&)> call;
    // Written as a plain number and not as a slot constant, so a slot that moves in the
    // enumeration makes the case fail instead of moving along with it.
    int slot;
    // The full list in slot order, including arguments the wrapper adds itself, such as the 0 and
    // 1 that tell ReadMnPParameters from WriteMnPParameters on slot 28.
    std::vector<uint64_t> args;
    // 255 for wrappers that return an IFACERESULT, 0 for the device queries.
    int64_t notLoaded;
};

// Built on the first call and then shared by both tests. Values are picked to reveal a parameter
// that is too narrow: block 70000 would come out as 4464 in 16 bits, and the firmware size 100000
// as 34464. isActive, RescanSystem and GetWorldWideName are left out because comparing a passed-on
// result does not describe them.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"IdentifyController", [](QBusInterface& b) { return b.IdentifyController(kH, P); }, 8, {kH, B}, 255},
        {"IdentifyLogicalDrive", [](QBusInterface& b) { return b.IdentifyLogicalDrive(kH, 3, P); }, 7, {kH, 3, B}, 255},
        {"SenseLogDrvStatus", [](QBusInterface& b) { return b.SenseLogDrvStatus(kH, 4, P); }, 9, {kH, 4, B}, 255},
        {"IdentifyPhysicalDrive2",
         [](QBusInterface& b) { return b.IdentifyPhysicalDrive2(kH, 9, P); },
         83,
         {kH, 9, B},
         255},
        {"ReadLogDrv",
         [](QBusInterface& b) { return b.ReadLogDrv(kH, 1, 70000, P, 1024); },
         11,
         {kH, 1, 70000, B, 1024},
         255},
        {"WriteLogDrv", [](QBusInterface& b) { return b.WriteLogDrv(kH, 1, 2, P, 512); }, 12, {kH, 1, 2, B, 512}, 255},
        {"ReadLogDrvInfo", [](QBusInterface& b) { return b.ReadLogDrvInfo(kH, 5, P); }, 110, {kH, 5, B}, 255},
        {"SenseConfiguration", [](QBusInterface& b) { return b.SenseConfiguration(kH, 6, P); }, 13, {kH, 6, B}, 255},
        {"SetConfiguration", [](QBusInterface& b) { return b.SetConfiguration(kH, 6, P); }, 14, {kH, 6, B}, 255},
        {"ChangeConfiguration", [](QBusInterface& b) { return b.ChangeConfiguration(kH, 6, P); }, 15, {kH, 6, B}, 255},
        {"SetControllerParams", [](QBusInterface& b) { return b.SetControllerParams(kH, P); }, 16, {kH, B}, 255},
        {"SenseControllerParams", [](QBusInterface& b) { return b.SenseControllerParams(kH, P); }, 17, {kH, B}, 255},
        {"PassThroughOperation",
         [](QBusInterface& b) { return b.PassThroughOperation(kH, 1, 2, 3, P, 10, P8, 4096, 1, P16); },
         18,
         {kH, 1, 2, 3, B, 10, B8, 4096, 1, B16},
         255},
        {"SetCacheConfiguration", [](QBusInterface& b) { return b.SetCacheConfiguration(kH, P); }, 19, {kH, B}, 255},
        {"SenseCacheStatus", [](QBusInterface& b) { return b.SenseCacheStatus(kH, P); }, 20, {kH, B}, 255},
        {"FlushCache", [](QBusInterface& b) { return b.FlushCache(kH, 0x1234); }, 21, {kH, 0x1234}, 255},
        {"NotifyOnEvent", [](QBusInterface& b) { return b.NotifyOnEvent(kH, P); }, 22, {kH, B}, 255},
        {"CancelEventNotify", [](QBusInterface& b) { return b.CancelEventNotify(kH); }, 23, {kH}, 255},
        {"SenseMnPAttributes",
         [](QBusInterface& b) { return b.SenseMnPAttributes(kH, 1, 2, 0x83, P); },
         24,
         {kH, 1, 2, 0x83, B},
         255},
        {"SetMnPThresholds",
         [](QBusInterface& b) { return b.SetMnPThresholds(kH, 7, 99999); },
         25,
         {kH, 7, 99999},
         255},
        {"SenseMnPThresholds", [](QBusInterface& b) { return b.SenseMnPThresholds(kH, 7, 5); }, 26, {kH, 7, 5}, 255},
        {"SenseMnPViolations", [](QBusInterface& b) { return b.SenseMnPViolations(kH, 8); }, 27, {kH, 8}, 255},
        {"ReadMnPParameters", [](QBusInterface& b) { return b.ReadMnPParameters(kH, 4, P); }, 28, {kH, 4, 0, B}, 255},
        {"WriteMnPParameters", [](QBusInterface& b) { return b.WriteMnPParameters(kH, 4, P); }, 28, {kH, 4, 1, B}, 255},
        {"ReadPhysicalBlock",
         [](QBusInterface& b) { return b.ReadPhysicalBlock(kH, 1, 5, 77, P, 512); },
         29,
         {kH, 1, 5, 77, B, 512},
         255},
        {"WritePhysicalBlock",
         [](QBusInterface& b) { return b.WritePhysicalBlock(kH, 1, 5, 77, P, 512); },
         30,
         {kH, 1, 5, 77, B, 512},
         255},
        {"SetDriveTrayLEDs", [](QBusInterface& b) { return b.SetDriveTrayLEDs(kH, P); }, 50, {kH, B}, 255},
        {"SenseDriveTrayLEDs", [](QBusInterface& b) { return b.SenseDriveTrayLEDs(kH, P); }, 51, {kH, B}, 255},
        {"DeviceSlot", [](QBusInterface& b) { return b.DeviceSlot(kH); }, 40, {kH}, 0},
        {"DeviceALPA", [](QBusInterface& b) { return b.DeviceALPA(kH); }, 66, {kH}, 0},
        {"DeviceBus", [](QBusInterface& b) { return b.DeviceBus(kH); }, 42, {kH}, 0},
        {"SubsystemID", [](QBusInterface& b) { return b.SubsystemID(kH); }, 109, {kH}, 0},
        {"LockManagement", [](QBusInterface& b) { return b.LockManagement(kH, 600, 1, P); }, 59, {kH, 600, 1, B}, 255},
        {"SenseSubsystemInfo", [](QBusInterface& b) { return b.SenseSubsystemInfo(kH, P); }, 47, {kH, B}, 255},
        {"SenseRedControllerParams",
         [](QBusInterface& b) { return b.SenseRedControllerParams(kH, P); },
         85,
         {kH, B},
         255},
        {"SetRedControllerParams", [](QBusInterface& b) { return b.SetRedControllerParams(kH, P); }, 86, {kH, B}, 255},
        {"PassThroughSpecialInquiry",
         [](QBusInterface& b) {
             // The cast only satisfies the parameter type; the case expects the same address back
             // as B16.
             return b.PassThroughSpecialInquiry(kH, 2, P, reinterpret_cast<ESCSIDEVICESTATUS*>(P16));
         },
         87,
         {kH, 2, B, B16},
         255},
        {"SenseExpansionConfiguration",
         [](QBusInterface& b) { return b.SenseExpansionConfiguration(kH, P); },
         88,
         {kH, B},
         255},
        {"SenseSurfaceStatus", [](QBusInterface& b) { return b.SenseSurfaceStatus(kH, P); }, 49, {kH, B}, 255},
        {"BackgroundActivityControl",
         [](QBusInterface& b) { return b.BackgroundActivityControl(kH, 1); },
         89,
         {kH, 1},
         255},
        {"ReportACL",
         [](QBusInterface& b) { return b.ReportACL(kH, 3, P, P8, reinterpret_cast<ACL_ENTRY*>(P16), P + 1); },
         90,
         {kH, 3, B, B8, B16, B + 1},
         255},
        {"ManageACL",
         [](QBusInterface& b) { return b.ManageACL(kH, 3, P, P8, 2, reinterpret_cast<const ACL_ENTRY*>(P16), 1); },
         91,
         {kH, 3, B, B8, 2, B16, 1},
         255},
        {"SSP2ReportACL",
         [](QBusInterface& b) {
             // Four different addresses go in here, so a mix-up among key, count, entries and
             // generation changes the recorded list.
             return b.SSP2ReportACL(kH, P, P8, reinterpret_cast<SSP2_ACLENTRY*>(P16),
                                    reinterpret_cast<uint32_t*>(P + 4));
         },
         99,
         {kH, B, B8, B16, B + 4},
         255},
        {"SSP2ManageACL",
         [](QBusInterface& b) {
             // The count 5 and the generation 42 differ, so the two integers cannot trade places
             // unnoticed.
             return b.SSP2ManageACL(kH, P, P8, 5, reinterpret_cast<const SSP2_ACLENTRY*>(P16), 42);
         },
         100,
         {kH, B, B8, 5, B16, 42},
         255},
        {"SSP2Disable", [](QBusInterface& b) { return b.SSP2Disable(kH, P); }, 101, {kH, B}, 255},
        {"ReadServerNameMapping",
         [](QBusInterface& b) { return b.ReadServerNameMapping(kH, P, 2048); },
         92,
         {kH, B, 2048},
         255},
        {"WriteServerNameMapping",
         [](QBusInterface& b) { return b.WriteServerNameMapping(kH, P, 2048); },
         93,
         {kH, B, 2048},
         255},
        {"GetWorldWideNameList", [](QBusInterface& b) { return b.GetWorldWideNameList(kH, P); }, 94, {kH, B}, 255},
        {"BMICReadLogDrv",
         [](QBusInterface& b) { return b.BMICReadLogDrv(kH, 2, 9, P, 1024); },
         95,
         {kH, 2, 9, B, 1024},
         255},
        {"BMICWriteLogDrv",
         [](QBusInterface& b) { return b.BMICWriteLogDrv(kH, 2, 9, P, 512); },
         96,
         {kH, 2, 9, B, 512},
         255},
        {"RescanSCSIBus", [](QBusInterface& b) { return b.RescanSCSIBus(kH); }, 97, {kH}, 255},
        {"SenseBusParameters",
         [](QBusInterface& b) { return b.SenseBusParameters(kH, 1, 2, P); },
         46,
         {kH, 1, 2, B},
         255},
        {"FlashFirmware", [](QBusInterface& b) { return b.FlashFirmware(kH, P, 100000); }, 102, {kH, B, 100000}, 255},
        {"ReadSwitchConfiguration",
         [](QBusInterface& b) { return b.ReadSwitchConfiguration(kH, P); },
         105,
         {kH, B},
         255},
        {"WriteSwitchConfiguration",
         [](QBusInterface& b) { return b.WriteSwitchConfiguration(kH, P); },
         106,
         {kH, B},
         255},
        {"ReorderLogicalDrives", [](QBusInterface& b) { return b.ReorderLogicalDrives(kH, P); }, 108, {kH, B}, 255},
        {"VendorId", [](QBusInterface& b) { return b.VendorId(kH, P); }, 61, {kH, B}, 255},
        {"ProductId", [](QBusInterface& b) { return b.ProductId(kH, P); }, 62, {kH, B}, 255},
        {"ReportFeatures",
         [](QBusInterface& b) { return b.ReportFeatures(kH, reinterpret_cast<uint32_t*>(P), P8); },
         113,
         {kH, B, B8},
         255},
        {"SCSIInquiry", [](QBusInterface& b) { return b.SCSIInquiry(kH, P); }, 114, {kH, B}, 255},
        {"SetSurfaceDelay", [](QBusInterface& b) { return b.SetSurfaceDelay(kH, P); }, 115, {kH, B}, 255},
        {"ReportHostModes",
         [](QBusInterface& b) {
             // The count is a uint32_t pointer here, where SSP2ReportACL takes a uint8_t pointer.
             return b.ReportHostModes(kH, P, reinterpret_cast<uint32_t*>(P8), reinterpret_cast<HOST_MODE_ENTRY*>(P16),
                                      reinterpret_cast<uint32_t*>(P + 4));
         },
         116,
         {kH, B, B8, B16, B + 4},
         255},
        {"ReportHostAttributes",
         [](QBusInterface& b) {
             // Same argument order as ReportHostModes on the next slot number, 117 after 116, with
             // another entry type.
             return b.ReportHostAttributes(kH, P, reinterpret_cast<uint32_t*>(P8),
                                           reinterpret_cast<HOST_MODE_ATTRIBUTE*>(P16),
                                           reinterpret_cast<uint32_t*>(P + 4));
         },
         117,
         {kH, B, B8, B16, B + 4},
         255},
        {"MaintainHostAttributes",
         [](QBusInterface& b) {
             // 300 does not fit in 8 bits; a count narrowed to uint8_t would be recorded as 44.
             return b.MaintainHostAttributes(kH, P, P8, 300, reinterpret_cast<const HOST_MODE_ATTRIBUTE*>(P16), 7);
         },
         118,
         {kH, B, B8, 300, B16, 7},
         255},
        {"ManageOSRegistration",
         [](QBusInterface& b) { return b.ManageOSRegistration(kH, 4, 1); },
         119,
         {kH, 4, 1},
         255},
    };
    // The vector is static, so the reference stays valid after the return.
    return cases;
}

// GoogleTest builds a new fixture for each test, so recorded calls and set results do not leak
// from one test into the next.
class QBusInterfaceTest : public testing::Test {
protected:
    // Outlives the bus objects, which are local to the test bodies. That matters because the last
    // owner of a binding still calls the unregister slot when it goes.
    FakeCallTable fake_;
    QHostContext host_;
};

TEST_F(QBusInterfaceTest, EachWrapperCallsItsSlotWithItsArgumentsAndPassesTheResultOn) {
    // Building the bus already registers the host through the table.
    FakeBusInterface bus(host_, fake_);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Drops the registration and the previous case's call, so the count of one below speaks
        // for this wrapper alone.
        fake_.ClearCalls();
        // 77 fits the narrow result types and is neither 0 nor 255, so a fallback answer cannot
        // pass for the slot's result.
        fake_.SetResult(static_cast<NexaSlot>(c.slot), 77);
        EXPECT_EQ(c.call(bus), 77);
        // A fatal check, because the next lines index the first call and must not run on an empty
        // list.
        ASSERT_EQ(fake_.Calls().size(), 1u);
        EXPECT_EQ(fake_.Calls()[0].slot, c.slot);
        // Comparing whole vectors checks the number, the order and the values of the arguments at
        // once.
        EXPECT_EQ(fake_.Calls()[0].args, c.args);
    }
}

TEST_F(QBusInterfaceTest, WithoutTheLibraryEachWrapperAnswersItsValueAndCallsNothing) {
    // The constructor walks past the library rows to the terminator without a match, so nothing is
    // opened and the host is not registered.
    QHostContext unknown(7, "", "");  // no library for this interface id
    QBusInterface bus(unknown);
    EXPECT_FALSE(bus.IsLoaded());
    // The binding does hold a table, but it is withheld as long as it was not filled.
    EXPECT_EQ(bus.GetCallTable(), nullptr);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(bus), c.notLoaded);
    }
    // Here false stands for the missing library and says nothing about the controller.
    EXPECT_FALSE(bus.isActive(kH));
    EXPECT_FALSE(bus.RescanSystem());
    EXPECT_TRUE(fake_.Calls().empty());
}

TEST_F(QBusInterfaceTest, ActivityAndRescanAnswersFollowTheSlotResult) {
    FakeBusInterface bus(host_, fake_);
    // Hides the outer Case inside this test.
    struct Case {
        int64_t slotResult;
        bool inactive;
        bool rescanned;
    };
    // The two wrappers read the same slot result in opposite ways: 0 makes isActive true and
    // RescanSystem false, and 1 does the reverse.
    for (const Case& c : {Case{0, true, false}, Case{1, false, true}}) {
        SCOPED_TRACE(c.slotResult);
        fake_.SetResult(kSlotisActive, c.slotResult);
        fake_.SetResult(kSlotRescanSystem, c.slotResult);
        EXPECT_EQ(bus.isActive(kH), c.inactive);
        EXPECT_EQ(bus.RescanSystem(), c.rescanned);
    }
}

TEST_F(QBusInterfaceTest, GetWorldWideNameClearsTheWholeBufferFirst) {
    FakeBusInterface bus(host_, fake_);
    // Four bytes longer than the length passed below, to leave room for noticing a write past the
    // end.
    char text[24];
    // Fills the text with a non-zero byte, so zeros found later must have been written by the
    // call.
    std::memset(text, 'x', sizeof text);
    fake_.SetHandler(kSlotGetWorldWideName, [](const std::vector<uint64_t>& args) {
        // Writes two characters and no terminator, so the zeros expected after them have to come
        // from the wrapper.
        std::memcpy(reinterpret_cast<char*>(args[1]), "21", 2);
        return 0;
    });
    bus.GetWorldWideName(kH, text, 20);
    // Compares 20 bytes by length, 2 characters and 18 zeros, where a plain C string comparison
    // would stop at the first zero.
    EXPECT_EQ(std::string(text, 20), std::string("21") + std::string(18, '\0'));
    // Index 20 is the first byte beyond the given length and must keep its fill.
    EXPECT_EQ(text[20], 'x');
    // The library writes into a name buffer of the wrapper's own.
    ASSERT_FALSE(fake_.Calls().empty());
    // Looks at the last call because the list was not cleared after the bus was built, and the
    // registration may come before it.
    EXPECT_EQ(fake_.Calls().back().slot, kSlotGetWorldWideName);
    // The second argument is not compared, since the test cannot know the address of the wrapper's
    // buffer.
    EXPECT_EQ(fake_.Calls().back().args[0], kH);
}

// 0x10005 keeps only its low 16 bits, which leaves 5.
TEST_F(QBusInterfaceTest, DeviceSlotTakesTheSlotResultAs16Bits) {
    FakeBusInterface bus(host_, fake_);
    fake_.SetResult(kSlotDeviceSlot, 0x10005);
    EXPECT_EQ(bus.DeviceSlot(kH), 5);
}

}  // namespace
