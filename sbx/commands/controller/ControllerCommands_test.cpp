// Controller commands: the common procedures' edge cases, local blocks, the
// feature-report mapping and the lock result.
#include "commands/controller/ControllerCommands.h"

#include <gtest/gtest.h>

#include <cstring>

#include "commands/binding/FakeCallTable.h"

namespace {

// The tests drive controller commands against a fake call table that logs each library call and
// answers with a result or handler set for its slot. A test puts bytes or sets the valid flag,
// runs Read, ReadRange, Write or Send, then checks the calls, the status, the flag and the bytes.
// Buffer bytes can be read back only while the data count as valid, so some tests set that flag
// again after the operation under test.
constexpr unsigned short H = 150;

// The fake passes call arguments as 64-bit words, so a pointer argument is cast back before it is
// filled. The count must fit the buffer the command passed.
int64_t WriteBytes(const std::vector<uint64_t>& args, int argument, int count, unsigned char value, int64_t result) {
    std::memset(reinterpret_cast<void*>(args[argument]), value, count);
    return result;
}

// The value stays 0 when Get copies nothing, so the data must be valid for a 0 to mean a real
// byte. The command's cursor moves.
uint8_t ByteAt(QCommand& command, int offset) {
    uint8_t value = 0;
    command.SetCursor(offset).Get(value);
    return value;
}

class ControllerCommandsTest : public FakeBusTest {
protected:
    // Calls logged before the test body would upset the tests that expect an empty log or exactly
    // one call.
    void SetUp() override { fake_.ClearCalls(); }
};

TEST_F(ControllerCommandsTest, FailedReadStillCopiesTheScratchAndClearsValidity) {
    fake_.SetHandler(kSlotIdentifyController,
                     [](const std::vector<uint64_t>& a) { return WriteBytes(a, 1, 4, 0x11, 240); });
    fake_.SetResult(kSlotGetErrorResultCode, 4);
    QCmdIdController command;
    command.SetDataValid(true);
    // Byte 10 lies outside bytes 0 to 3, which the handler writes. It ends as the scratch's fill
    // byte, not 0x77, because FinishRead puts the whole scratch into the buffer before it looks at
    // the result.
    command.SetCursor(10).Put(uint8_t{0x77});
    command.Read(bus_, H);
    EXPECT_EQ(command.GetStatus(), 240);
    EXPECT_EQ(command.GetExtendedStatus(), 4);
    EXPECT_FALSE(command.IsDataValid());
    command.SetDataValid(true);  // to look at the bytes
    EXPECT_EQ(ByteAt(command, 0), 0x11);
    EXPECT_EQ(ByteAt(command, 10), kBufferFillByte);
}

TEST_F(ControllerCommandsTest, EmptyOperationsChangeNothing) {
    QCmdIdController command;
    command.SetCursor(0).Put(uint32_t{0x01020304});
    command.Write(bus_, H);
    command.ReadRange(bus_, 0, 4, H);
    EXPECT_TRUE(fake_.Calls().empty());
    EXPECT_EQ(command.GetStatus(), 0);
    // The four bytes put above make the buffer count as filled, so a SetStatus call with 0 would
    // have set this flag. False shows that no status was stored.
    EXPECT_FALSE(command.IsDataValid());
    EXPECT_TRUE(command.IsFilled());
}

TEST_F(ControllerCommandsTest, RangeReadCopiesOnlyItsRangeAndNothingBeyondTheBuffer) {
    fake_.SetHandler(kSlotSenseSubsystemInfo,
                     [](const std::vector<uint64_t>& a) { return WriteBytes(a, 1, 512, 0x42, 0); });
    struct Case {
        unsigned short offset, length;
        bool copied;
    };
    // The range must end inside the 512 bytes: 504 + 8 = 512 is copied, 505 + 8 = 513 is not. The
    // library is called and its status stored in both cases.
    for (const Case& c : {Case{4, 8, true}, Case{504, 8, true}, Case{505, 8, false}}) {
        SCOPED_TRACE(c.offset);
        QCmdSenseSubsystemInfo command;
        command.SetDataValid(true);
        fake_.ClearCalls();
        command.ReadRange(bus_, c.offset, c.length, H);
        EXPECT_EQ(fake_.Calls().size(), 1u);
        EXPECT_EQ(command.GetStatus(), 0);
        // Status 0 alone does not make the data valid, as Succeeded() also wants a filled buffer.
        // At offset 505 nothing was put, so the read clears the flag.
        command.SetDataValid(true);
        EXPECT_EQ(ByteAt(command, c.offset), c.copied ? 0x42 : kBufferFillByte);
        EXPECT_EQ(ByteAt(command, c.offset - 1), kBufferFillByte);
    }
}

TEST_F(ControllerCommandsTest, WriteSendsNothingWithoutAFilledValidBuffer) {
    struct Case {
        const char* name;
        bool valid;
        int bytes;
    };
    // In the first case Get copies nothing into the scratch because the data are not valid; in the
    // second, two bytes are too few for the scratch to count as filled. PrepareWrite answers false
    // for both.
    for (const Case& c : {Case{"not valid", false, 16}, Case{"two bytes", true, 2}}) {
        SCOPED_TRACE(c.name);
        QCmdSetCacheConfig command;
        for (int i = 0; i < c.bytes; ++i) command.SetCursor(i).Put(uint8_t{1});
        command.SetDataValid(c.valid);
        fake_.ClearCalls();
        command.Write(bus_, H);
        EXPECT_TRUE(fake_.Calls().empty());
        EXPECT_EQ(command.GetStatus(), 0);
    }
}

// The new command holds no valid data, so PrepareWrite reads first. Result 2 leaves the data
// invalid and the scratch unfilled, and CommonWrite returns before it sends or stores another
// status.
TEST_F(ControllerCommandsTest, ReadFirstWriteWhoseReadFailsSendsNothingAndKeepsTheReadStatus) {
    fake_.SetResult(kSlotSenseControllerParams, 2);
    QCmdCtlrParameters command;
    command.Write(bus_, H);
    EXPECT_EQ(fake_.SlotsCalled(), std::vector<int>{kSlotSenseControllerParams});
    EXPECT_EQ(command.GetStatus(), 2);
}

TEST_F(ControllerCommandsTest, LocalBlocksOfReorderAndSurfaceDelay) {
    QCmdReorderLogicalDrives reorder;
    reorder.Read(bus_, H);
    ASSERT_TRUE(reorder.IsDataValid());
    for (int i = 0; i < 32; ++i) EXPECT_EQ(ByteAt(reorder, i), i);

    QCmdSetSurfaceDelay delay;
    delay.Read(bus_, H);
    ASSERT_TRUE(delay.IsDataValid());
    uint16_t value = 0;
    delay.SetCursor(0).Get(value);
    EXPECT_EQ(value, 31);
    // Bytes 0 and 1 hold the 31 checked above, so the zeros start at 2.
    for (int i = 2; i < 512; ++i) ASSERT_EQ(ByteAt(delay, i), 0) << i;
    EXPECT_TRUE(fake_.Calls().empty());
}

TEST_F(ControllerCommandsTest, FeatureReportAsksFor199RowsAndReadsNoReportAsZeroRows) {
    uint32_t asked = 0;
    fake_.SetHandler(kSlotReportFeatures, [&asked](const std::vector<uint64_t>& a) {
        asked = *reinterpret_cast<uint32_t*>(a[1]);
        EXPECT_EQ(a[2], a[1] + 4);
        return 7;
    });
    QCmdReportFeatures command;
    command.Read(bus_, H);
    EXPECT_EQ(asked, 199u);
    EXPECT_EQ(command.GetStatus(), 0);
    EXPECT_TRUE(command.IsDataValid());
    // Result 7 counts as an empty answer. Even the first four bytes, which carried the 199 into
    // the call, are zero afterwards, since the whole scratch is cleared.
    for (int i = 0; i < 8760; ++i) ASSERT_EQ(ByteAt(command, i), 0) << i;
}

TEST_F(ControllerCommandsTest, LockSendAnswersTheReplyOrNineAfterAFailure) {
    struct Case {
        int result;
        int expected;
    };
    for (const Case& c : {Case{0, 0x1234}, Case{240, 9}, Case{1, 9}, Case{255, 9}}) {
        SCOPED_TRACE(c.result);
        fake_.SetHandler(kSlotLockManagement, [c](const std::vector<uint64_t>& a) {
            const uint32_t reply = 0x1234;
            // The reply is written for failing results too, which shows that the 9 comes from the
            // result and not from a missing reply.
            std::memcpy(reinterpret_cast<void*>(a[3]), &reply, 4);
            return c.result;
        });
        fake_.SetResult(kSlotGetErrorResultCode, 2);
        QCmdLockManagement lock;
        lock.Read(bus_, H);
        lock.SetCursor(0).Put(uint32_t{0x80000258}).SetCursor(4).Put(uint8_t{1});
        EXPECT_EQ(lock.Send(bus_, H), c.expected);
    }
}

TEST_F(ControllerCommandsTest, SetCacheConfigTakesTheSensedBlockOnlyWhenValid) {
    QCmdSenseCacheStatus sensed;
    sensed.SetCursor(0).Put(uint32_t{0x0A0B0C0D});
    QCmdSetCacheConfig fromInvalid(sensed);
    EXPECT_TRUE(fromInvalid.IsDataValid());
    EXPECT_EQ(ByteAt(fromInvalid, 0), kBufferFillByte);
    sensed.SetDataValid(true);
    QCmdSetCacheConfig fromValid(sensed);
    // The lowest byte of 0x0A0B0C0D comes first in little-endian order.
    EXPECT_EQ(ByteAt(fromValid, 0), 0x0D);
    fromValid.SetCursor(0).Put(uint8_t{0});
    EXPECT_EQ(ByteAt(sensed, 0), 0x0D);
}

TEST_F(ControllerCommandsTest, BusParametersAlwaysPassTargetZeroAndFlushNeverSucceeds) {
    QCmdSenseBusParameters bus(3, 5);
    bus.Read(bus_, H);
    ASSERT_EQ(fake_.Calls().size(), 1u);
    EXPECT_EQ(fake_.Calls()[0].args[1], 3u);
    EXPECT_EQ(fake_.Calls()[0].args[2], 0u);

    QCmdFlushCache flush(1);
    flush.Write(bus_, H);
    EXPECT_EQ(flush.GetStatus(), 0);
    // Succeeded() needs a filled buffer besides status 0, and this command's buffer does not count
    // as filled.
    EXPECT_FALSE(flush.Succeeded());
}

// Both commands start on the same bytes; the put into the copy must give it bytes of its own and
// leave the original at 1.
TEST_F(ControllerCommandsTest, CopyOfACommandSharesUntilAPut) {
    QCmdCtlrParameters original;
    original.SetCursor(0).Put(uint8_t{1});
    original.SetDataValid(true);
    QCmdCtlrParameters copy(original);
    copy.SetCursor(0).Put(uint8_t{2});
    EXPECT_EQ(ByteAt(original, 0), 1);
    EXPECT_EQ(ByteAt(copy, 0), 2);
}

}  // namespace
