// Every command code against a recording call table: class, kind, buffer
// length, and the slots and arguments that Read, ReadRange and Write call.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "commands/access/AccessCommands.h"
#include "commands/controller/ControllerCommands.h"
#include "commands/drive/DriveCommands.h"
#include "commands/binding/FakeCallTable.h"

namespace {

// Checks each command class listed in AllCodes against the fake call table, which records slot
// numbers and arguments instead of reaching a controller. A row of AllCodes gives a code, its
// kind, its buffer length, a factory and the calls expected from Read, ReadRange and Write. The
// single test walks these rows, builds a new command for each step, and lets ExpectCalls compare
// the recorded calls and then clear them. A new command class is covered by adding a row.
constexpr unsigned short H = 160;        // controller handle
// Stands in an expected argument list for an address that can't be known beforehand. ExpectCalls
// then asks only for a value other than 0, so this number can't be expected as a plain argument.
constexpr uint64_t kPtr = ~uint64_t{0};  // any pointer

enum class Kind { Controller, LogicalDrive, PhysicalDrive, NonDisk, Bus, None };

// Returns the first predicate that holds, and None when all five refuse the code, as for 44.
Kind KindOf(int code) {
    if (QCommand::IsControllerCode(code)) return Kind::Controller;
    if (QCommand::IsLogicalDriveCode(code)) return Kind::LogicalDrive;
    if (QCommand::IsPhysicalDriveCode(code)) return Kind::PhysicalDrive;
    if (QCommand::IsNonDiskDeviceCode(code)) return Kind::NonDisk;
    if (QCommand::IsBusCode(code)) return Kind::Bus;
    return Kind::None;
}

struct Expected {
    int slot;
    std::vector<uint64_t> args;
};
using Calls = std::vector<Expected>;

struct Case {
    int code;
    Kind kind;
    int length;
    // Makes a new command on each call, so data or status left by one step can't change what the
    // next one sends.
    std::function<std::unique_ptr<QCommand>()> make;
    Calls read;
    Calls range;  // ReadRange(offset 4, length 8)
    Calls write;  // on a valid buffer whose first 8 bytes are 1..8
};

// The arguments are captured by value and used again for every command made. Rows spell out types
// such as uint8_t{3} because A is deduced from them and passed on to the constructor as it is.
template <class T, class... A>
std::function<std::unique_ptr<QCommand>()> Make(A... args) {
    return [=] { return std::make_unique<T>(args...); };
}

// Has static storage, so the pointer captured by the code 18 row stays valid for as long as the
// factory exists. Its size of 16 is also that row's buffer length and last argument.
const unsigned char kImage[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// An empty call list means that the method must not call the library at all. The order within a
// list counts: Write of codes 17 and 25 first calls the slot that Read uses and then the one that
// sends.
std::vector<Case> AllCodes() {
    const auto C = Kind::Controller, L = Kind::LogicalDrive, P = Kind::PhysicalDrive;
    // Both follow from the bytes the Write step stores: 1, 2, 3, 4 read as a little-endian 32-bit
    // number give 0x04030201, and the fifth byte is 5.
    const uint64_t kRequest = 0x04030201, kFlag = 5;
    // Where ReadRange makes a call, it is the same call as Read's: code 27 still asks for all 512
    // bytes although the range is offset 4, length 8. Some values come from the constructor and
    // not from the buffer, such as 0x0102 for code 8, block 70000 for code 33, and 6 for code 41,
    // which shares slot 30 with code 40. Code 13 expects 1, the first byte alone, although its
    // buffer holds 4.
    return {
        {1, C, 512, Make<QCmdIdController>(), {{8, {H, kPtr}}}, {}, {}},
        {2, C, 512, Make<QCmdBlinkDriveTrayLEDs>(), {{51, {H, kPtr}}}, {{51, {H, kPtr}}}, {{50, {H, kPtr}}}},
        {3, C, 8, Make<QCmdLockManagement>(), {}, {}, {{59, {H, kRequest, kFlag, kPtr}}}},
        {4, C, 512, Make<QCmdSenseSubsystemInfo>(), {{47, {H, kPtr}}}, {{47, {H, kPtr}}}, {}},
        {5, C, 512, Make<QCmdCtlrParameters>(), {{17, {H, kPtr}}}, {}, {{16, {H, kPtr}}}},
        {6, C, 512, Make<QCmdSenseCacheStatus>(), {{20, {H, kPtr}}}, {}, {}},
        {7, C, 512, Make<QCmdSetCacheConfig>(), {}, {}, {{19, {H, kPtr}}}},
        {8, C, 1, Make<QCmdFlushCache>(uint16_t{0x0102}), {}, {}, {{21, {H, 0x0102}}}},
        {9, C, 512, Make<QCmdSenseRedCtlrParameters>(), {{85, {H, kPtr}}}, {{85, {H, kPtr}}}, {}},
        {10, C, 40, Make<QCmdSenseExpansionConfiguration>(), {{88, {H, kPtr}}}, {}, {}},
        {11, C, 1536, Make<QCmdSenseSurfaceStatus>(), {{49, {H, kPtr}}}, {}, {}},
        {12, C, 512, Make<QCmdNotifyOnEvent>(), {{22, {H, kPtr}}}, {}, {}},
        {13, C, 4, Make<QCmdSetBackgroundTaskMode>(), {}, {}, {{89, {H, 1}}}},
        {14, C, 2048, Make<QCmdConnectionNameWWNMapping>(), {{92, {H, kPtr, 2048}}}, {}, {{93, {H, kPtr, 2048}}}},
        {15, C, 2040, Make<QCmdGetInitiatorList>(), {{94, {H, kPtr}}}, {}, {}},
        {16, C, 3, Make<QCmdSsp2Disable>(), {}, {}, {{101, {H, kPtr}}}},
        {17,
         C,
         4460,
         Make<QCmdSsp2ACL>(),
         {{99, {H, kPtr, kPtr, kPtr, kPtr}}},
         {},
         {{99, {H, kPtr, kPtr, kPtr, kPtr}}, {100, {H, kPtr, kPtr, 1, kPtr, 0}}}},
        {18, C, 16, Make<QCmdFlashFirmware>(static_cast<const void*>(kImage), 16), {}, {}, {{102, {H, kPtr, 16}}}},
        {19, C, 32, Make<QCmdReorderLogicalDrives>(), {}, {}, {{108, {H, kPtr}}}},
        {20, C, 256, Make<QCmdScsiInquiry>(), {{114, {H, kPtr}}}, {}, {}},
        {22, C, 8760, Make<QCmdReportFeatures>(), {{113, {H, kPtr, kPtr}}}, {}, {}},
        {23, C, 512, Make<QCmdSetSurfaceDelay>(), {}, {}, {{115, {H, kPtr}}}},
        {24, C, 2197, Make<QCmdReportHostModes>(), {{116, {H, kPtr, kPtr, kPtr, kPtr}}}, {}, {}},
        {25,
         C,
         4322,
         Make<QCmdHostAttributes>(),
         {{117, {H, kPtr, kPtr, kPtr, kPtr}}},
         {},
         {{117, {H, kPtr, kPtr, kPtr, kPtr}}, {118, {H, kPtr, kPtr, 127, kPtr, 0}}}},
        {26, L, 512, Make<QCmdIdLogDrv>(uint8_t{3}), {{7, {H, 3, kPtr}}}, {}, {}},
        {27,
         L,
         512,
         Make<QCmdLogDrvMBR>(uint8_t{3}),
         {{11, {H, 3, 0, kPtr, 512}}},
         {{11, {H, 3, 0, kPtr, 512}}},
         {{12, {H, 3, 0, kPtr, 512}}}},
        {28, L, 1024, Make<QCmdSenseLogDrvStatus>(uint8_t{3}), {{9, {H, 3, kPtr}}}, {{9, {H, 3, kPtr}}}, {}},
        {30, L, 512, Make<QCmdChangeLogDrvConfig>(uint8_t{3}), {{13, {H, 3, kPtr}}}, {}, {{15, {H, 3, kPtr}}}},
        {31, L, 512, Make<QCmdSetLogDrvConfig>(uint8_t{3}), {{13, {H, 3, kPtr}}}, {}, {{14, {H, 3, kPtr}}}},
        {32,
         L,
         1090,
         Make<QCmdACL>(uint8_t{3}),
         {{90, {H, 3, kPtr, kPtr, kPtr, kPtr}}},
         {},
         {{91, {H, 3, kPtr, kPtr, 1, kPtr, 0xDD}}}},
        {33,
         L,
         512,
         Make<QCmdLogicalDriveSector>(uint8_t{3}, uint32_t{70000}),
         {{11, {H, 3, 70000, kPtr, 512}}},
         {{11, {H, 3, 70000, kPtr, 512}}},
         {{12, {H, 3, 70000, kPtr, 512}}}},
        {34, L, 26, Make<QCmdLogDrvInfo>(uint8_t{3}), {{110, {H, 3, kPtr}}}, {{110, {H, 3, kPtr}}}, {}},
        {35, L, 3, Make<QCmdManageOSRegistration>(uint8_t{3}), {}, {}, {{119, {H, 3, 0}}}},
        {36, P, 116, Make<QCmdIdPhysicalDrive>(uint8_t{1}, uint8_t{2}, uint8_t{9}), {{83, {H, 9, kPtr}}}, {}, {}},
        {37, P, 212, Make<QCmdMnPAttributes>(uint8_t{1}, uint8_t{2}, uint8_t{9}), {{24, {H, 9, 1, 3, kPtr}}}, {}, {}},
        {38,
         P,
         128,
         Make<QCmdMnPParameters>(uint8_t{1}, uint8_t{2}, uint8_t{9}),
         {{28, {H, 9, 0, kPtr}}},
         {},
         {{28, {H, 9, 1, kPtr}}}},
        {39,
         P,
         212,
         Make<QCmdPhysDrvFactoryInit>(uint8_t{1}, uint8_t{2}, uint8_t{9}),
         {},
         {},
         {{24, {H, 9, 0, 0x80, kPtr}}}},
        {40, P, 512, Make<QCmdPhysDrvMBR>(uint8_t{1}, uint8_t{2}, uint8_t{9}), {}, {}, {{30, {H, 1, 2, 0, kPtr, 512}}}},
        {41, P, 512, Make<QCmdPhysDrvBR>(uint8_t{1}, uint8_t{2}, uint16_t{6}), {}, {}, {{30, {H, 1, 2, 6, kPtr, 512}}}},
        {42,
         Kind::NonDisk,
         120,
         Make<QCmdPassThroughSpecialInquiry>(uint8_t{1}, uint8_t{2}, uint8_t{9}),
         {{87, {H, 9, kPtr, kPtr}}},
         {},
         {}},
        {43, Kind::Bus, 512, Make<QCmdSenseBusParameters>(uint8_t{2}, uint8_t{5}), {{46, {H, 2, 0, kPtr}}}, {}, {}},
        {44, Kind::None, 352, Make<QCmdSwitchConfiguration>(), {{105, {H, kPtr}}}, {}, {{106, {H, kPtr}}}},
    };
}

class CommandClassesTest : public FakeBusTest {
protected:
    void ExpectCalls(const Calls& expected) {
        const auto& calls = fake_.Calls();
        // Stops before the loop, which indexes both lists by the same number. The message prints
        // the slots really called, so a missing or extra call can be told from the output.
        ASSERT_EQ(calls.size(), expected.size()) << testing::PrintToString(fake_.SlotsCalled());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(calls[i].slot, expected[i].slot);
            // The argument counts must agree before the inner loop reads expected[i].args by the
            // recorded index.
            ASSERT_EQ(calls[i].args.size(), expected[i].args.size());
            for (std::size_t a = 0; a < calls[i].args.size(); ++a) {
                if (expected[i].args[a] == kPtr)
                    EXPECT_NE(calls[i].args[a], 0u) << "argument " << a;
                else
                    EXPECT_EQ(calls[i].args[a], expected[i].args[a]) << "argument " << a;
            }
        }
        // The fake keeps adding to one list, so the next step would otherwise see these calls as
        // its own.
        fake_.ClearCalls();
    }
};

TEST_F(CommandClassesTest, EveryCodeHasItsClassKindLengthAndLibraryCalls) {
    // Drops what the fixture recorded before the test body; otherwise the first comparison would
    // count those calls too.
    fake_.ClearCalls();
    for (const Case& c : AllCodes()) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        // Used only for the getters; each step below makes its own command.
        std::unique_ptr<QCommand> command = c.make();
        EXPECT_EQ(command->GetCode(), c.code);
        EXPECT_EQ(KindOf(command->GetCode()), c.kind);
        EXPECT_EQ(command->GetLength(), c.length);

        {
            SCOPED_TRACE("Read");
            // The temporary command is destroyed at the end of this statement, before the
            // comparison. Recorded pointers may therefore be tested against 0 but never followed.
            c.make()->Read(bus_, H);
            ExpectCalls(c.read);
        }
        {
            SCOPED_TRACE("ReadRange");
            // Runs on a command that has read nothing, so the expected calls are those of
            // ReadRange itself, without the choice that CommandExecutor makes between a range and
            // a whole read.
            c.make()->ReadRange(bus_, 4, 8, H);
            ExpectCalls(c.range);
        }
        {
            SCOPED_TRACE("Write");
            std::unique_ptr<QCommand> valid = c.make();
            // Some buffers are shorter than 8 bytes: code 8 has 1, code 16 has 3 and code 13 has
            // 4. The limit keeps the cursor inside them.
            for (int i = 0; i < std::min(8, valid->GetLength()); ++i)
                valid->SetCursor(i).Put(static_cast<uint8_t>(i + 1));
            // Storing bytes is one thing and marking them valid another; the Write lists are
            // stated for a buffer that has both.
            valid->SetDataValid(true);
            valid->Write(bus_, H);
            ExpectCalls(c.write);
        }
    }
}

}  // namespace
