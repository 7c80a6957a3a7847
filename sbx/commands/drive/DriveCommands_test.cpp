// Logical-drive and physical-drive commands: the fallback to the controller's
// block commands, the result mappings and the built-in blocks they send.
#include "commands/drive/DriveCommands.h"

#include <gtest/gtest.h>

#include <cstring>

#include "commands/binding/FakeCallTable.h"

namespace {

// Runs the drive commands against a fake call table and checks which slots they call, with which
// arguments, and how the answers become status, valid flag and data. A test first scripts the
// slots with a result, a fill or a handler, then clears the call log, runs the command on the
// shared bus, and compares. Scripted answers stay in place until replaced, so loops set them again
// for each case. This constant is the handle passed to every command.
constexpr unsigned short H = 150;

// Sets the valid flag for the duration of the read, so that bytes left by a failed command can be
// examined too, and then restores it. The cursor is not put back.
uint8_t ByteAt(QCommand& command, int offset) {
    const bool valid = command.IsDataValid();
    command.SetDataValid(true);
    uint8_t value = 0;
    command.SetCursor(offset).Get(value);
    command.SetDataValid(valid);
    return value;
}

class DriveCommandsTest : public FakeBusTest {
protected:
    // Empties the call log so that tests which count calls start from zero.
    void SetUp() override { fake_.ClearCalls(); }
    // The slot copies the `length` bytes at its argument `argument` into `sent`
    // and answers 0.
    void Capture(NexaSlot slot, int argument, int length, std::vector<unsigned char>& sent) {
        // The handler keeps a reference to `sent`, so the vector must live as long as calls can
        // arrive. Each call replaces the content, which leaves the bytes of the latest one.
        fake_.SetHandler(slot, [=, &sent](const std::vector<uint64_t>& a) {
            const auto* data = reinterpret_cast<const unsigned char*>(a[argument]);
            sent.assign(data, data + length);
            return 0;
        });
    }
};

TEST_F(DriveCommandsTest, SectorReadsFallBackToBlockCommandsAndMapAMediumErrorOnlyForTheFirstSectorRead) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QCommand>()> make;
        bool range;
        int status;
        bool valid;
        uint8_t firstByte;
    };
    const Case cases[] = {
        {"first sector read", [] { return std::make_unique<QCmdLogDrvMBR>(2); }, false, 0, true, 0x00},
        {"first sector range read", [] { return std::make_unique<QCmdLogDrvMBR>(2); }, true, 7, false, 0x33},
        {"any sector read", [] { return std::make_unique<QCmdLogicalDriveSector>(2, 9); }, false, 7, false, 0x33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first call fails with 1, which forces the fallback; the block command then fills 512
        // bytes at its argument 3 with 0x33 but answers 7.
        fake_.SetResult(kSlotReadLogDrv, 1);
        fake_.SetFill(kSlotBMICReadLogDrv, 3, 512, 0x33, 7);
        fake_.ClearCalls();
        auto command = c.make();
        if (c.range) {
            // Starts from valid data, so the expected false proves that the failing range read
            // cleared the flag.
            command->SetDataValid(true);
            command->ReadRange(bus_, 0, 16, H);
        } else {
            command->Read(bus_, H);
        }
        EXPECT_EQ(fake_.SlotsCalled(), (std::vector<int>{kSlotReadLogDrv, kSlotBMICReadLogDrv}));
        EXPECT_EQ(command->GetStatus(), c.status);
        EXPECT_EQ(command->IsDataValid(), c.valid);
        // Only the whole read of the first sector turns the 7 into success, and it then shows
        // zeros in place of the 0x33 that was delivered.
        EXPECT_EQ(ByteAt(*command, 0), c.firstByte);
        // A range read of 16 bytes must leave byte 511 at the buffer's fill value, while a whole
        // read replaces it.
        EXPECT_EQ(ByteAt(*command, 511), c.range ? kBufferFillByte : c.firstByte);
    }
}

TEST_F(DriveCommandsTest, SectorWriteRepeatsThroughTheBlockCommandOnlyAfterAFailure) {
    for (int first : {0, 240}) {
        SCOPED_TRACE(first);
        fake_.SetResult(kSlotWriteLogDrv, first);
        fake_.SetResult(kSlotBMICWriteLogDrv, 0);
        fake_.ClearCalls();
        QCmdLogicalDriveSector sector(1, 77);
        for (int i = 0; i < 4; ++i) sector.SetCursor(i).Put(uint8_t{1});
        sector.SetDataValid(true);
        sector.Write(bus_, H);
        std::vector<int> expected{kSlotWriteLogDrv};
        if (first != 0) expected.push_back(kSlotBMICWriteLogDrv);
        EXPECT_EQ(fake_.SlotsCalled(), expected);
        // The status comes from the last call made: after a first answer of 240, the 0 of the
        // block command replaces it.
        EXPECT_EQ(sector.GetStatus(), 0);
    }
}

TEST_F(DriveCommandsTest, ResultMappingsOfInfoAndPhysicalIdentify) {
    fake_.SetFill(kSlotReadLogDrvInfo, 2, 26, 0, 5);
    QCmdLogDrvInfo info(4);
    info.Read(bus_, H);
    EXPECT_EQ(info.GetStatus(), 0);
    // The same answer of 5 that Read turned into 0 must come through a range read unchanged.
    info.ReadRange(bus_, 0, 4, H);
    EXPECT_EQ(info.GetStatus(), 5);

    fake_.SetFill(kSlotIdentifyPhysicalDrive2, 2, 116, 0x10, 7);
    QCmdIdPhysicalDrive drive(0, 3, 3);
    drive.Read(bus_, H);
    EXPECT_EQ(drive.GetStatus(), 0);
    EXPECT_TRUE(drive.IsDataValid());
}

TEST_F(DriveCommandsTest, AFailedDeregistrationCountsAsDoneOnlyWhenNoNodeHoldsTheDriveAnyMore) {
    struct Case {
        const char* name;
        int operation;
        int deregistrationError;  // the call's own last error
        int queryResult;
        int queryError;    // the query's last error: 4 when the record could not be read
        const char* node;  // the name the query answers
        uint16_t driveStatus;
        bool done;
    };
    // With error 4, a drive counts as gone when the query succeeds without an error and names no
    // node, or when it answers 5. With error 2 the node name and an unreadable record do not
    // matter: a successful query is enough unless the drive status is 1. A query answering 240
    // never helps, and a failed registration stays failed.
    const Case cases[] = {
        {"a failed registration", 0, 4, 0, 0, "", 0, false},
        {"no node holds the drive", 1, 4, 0, 0, "", 0, true},
        {"the drive record could not be read", 1, 4, 0, 4, "", 0, false},
        {"its node is in use", 1, 4, 0, 0, "/dev/cciss/c0d1", 1, false},
        {"its node is still there, unused", 1, 4, 0, 0, "/dev/cciss/c0d1", 0, false},
        {"its node has partitions", 1, 4, 0, 0, "/dev/cciss/c0d1", 2, false},
        {"no such drive on the controller", 1, 4, 5, 2, "", 0, true},
        {"the query fails", 1, 4, 240, 4, "", 0, false},
        {"the query finds no drive at its address", 1, 4, 7, 2, "", 0, false},
        {"a driver that cannot deregister, drive unused", 1, 2, 0, 0, "/dev/ida/c0d1", 0, true},
        {"a driver that cannot deregister, drive with partitions", 1, 2, 0, 0, "/dev/ida/c0d1", 2, true},
        {"a driver that cannot deregister, drive in use", 1, 2, 0, 0, "/dev/ida/c0d1", 1, false},
        {"a driver that cannot deregister, no record to read", 1, 2, 0, 4, "", 0, true},
        {"a driver that cannot deregister, the query fails", 1, 2, 240, 4, "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.SetResult(kSlotManageOSRegistration, 240);
        int lastError = c.deregistrationError;
        // Both handlers share `lastError`. The query overwrites it, so the command has to fetch
        // the deregistration error before it queries the drive.
        fake_.SetHandler(kSlotGetErrorResultCode, [&](const std::vector<uint64_t>&) { return lastError; });
        fake_.SetHandler(kSlotReadLogDrvInfo, [&](const std::vector<uint64_t>& a) {
            auto* record = reinterpret_cast<unsigned char*>(a[2]);
            // Zeroing the record first also ends the name, since the copy below leaves out the
            // terminator.
            std::memset(record, 0, 26);
            std::memcpy(record, c.node, std::strlen(c.node));
            std::memcpy(record + 24, &c.driveStatus, 2);
            lastError = c.queryError;
            return c.queryResult;
        });
        QCmdManageOSRegistration command(2);
        command.SetOperation(c.operation);
        command.Write(bus_, H);
        EXPECT_EQ(command.Succeeded(), c.done);
        EXPECT_EQ(command.GetStatus(), c.done ? 0 : 240);
    }
    // This handler refers to a variable that ended with the loop, so it is removed before the next
    // command runs.
    fake_.SetHandler(kSlotGetErrorResultCode, nullptr);
    QCmdManageOSRegistration fresh(2);
    fake_.SetResult(kSlotManageOSRegistration, 0);
    fake_.ClearCalls();
    fresh.Write(bus_, H);
    EXPECT_TRUE(fresh.Succeeded());  // the three zero bytes count as a reply
    // A call that succeeds at once needs neither the last error nor the drive query.
    EXPECT_EQ(fake_.SlotsCalled(), std::vector<int>{kSlotManageOSRegistration});
}

TEST_F(DriveCommandsTest, FreshBlockCommandsSendTheirBuiltInBlocks) {
    std::vector<unsigned char> sent;
    Capture(kSlotWritePhysicalBlock, 4, 512, sent);
    QCmdPhysDrvBR br(1, 4, 63);
    br.Write(bus_, H);
    ASSERT_EQ(fake_.Calls().size(), 1u);
    EXPECT_EQ(fake_.Calls()[0].args[3], 63u);
    // The marker sits at bytes 506 to 509; the end iterator is exclusive.
    EXPECT_EQ(std::string(sent.begin() + 506, sent.begin() + 510), "MAPP");

    QCmdPhysDrvMBR mbr(1, 4, 11);
    // Byte 0 lies outside the range 446 to 461 read next, so finding 0xFA there shows that the
    // whole block was rebuilt and not just the range.
    mbr.SetCursor(0).Put(uint8_t{0});  // a range read rebuilds it whole
    mbr.ReadRange(bus_, 446, 16, H);
    EXPECT_EQ(ByteAt(mbr, 0), 0xFA);
    EXPECT_EQ(ByteAt(mbr, 510), 0x55);
    mbr.Write(bus_, H);
    // The write goes to block 0, although the constructor was given 11 as its last argument.
    EXPECT_EQ(fake_.Calls().back().args[3], 0u);
    EXPECT_EQ(sent[511], 0xAA);
}

TEST_F(DriveCommandsTest, FactoryInitWritesItsBlockWithTheWriteSelectors) {
    std::vector<unsigned char> sent;
    Capture(kSlotSenseMnPAttributes, 4, 212, sent);
    QCmdPhysDrvFactoryInit init(0, 1, 1);
    init.Write(bus_, H);
    ASSERT_EQ(fake_.Calls().size(), 1u);
    // One slot serves both directions, so these two arguments are what makes the call a write.
    EXPECT_EQ(fake_.Calls()[0].args[2], 0u);
    EXPECT_EQ(fake_.Calls()[0].args[3], 0x80u);
    // The two bytes straddle a boundary in the block: space padding ends at 79 and zeros follow.
    EXPECT_EQ(sent[79], ' ');
    EXPECT_EQ(sent[80], 0);
}

TEST_F(DriveCommandsTest, ConfigurationCommandsShareTheSensedBlockAndKeepTheirCodes) {
    fake_.SetFill(kSlotSenseConfiguration, 2, 512, 0x21, 0);
    QCmdSetLogDrvConfig set(5);
    set.Read(bus_, H);
    QCmdChangeLogDrvConfig change(set);
    EXPECT_EQ(set.GetCode(), 31);
    EXPECT_EQ(change.GetCode(), 30);
    EXPECT_EQ(change.GetLogicalDrive(), 5);
    // The two commands hold one buffer together, hence a count of 2.
    EXPECT_EQ(change.GetReferenceCount(), 2);
    fake_.ClearCalls();
    change.Write(bus_, H);
    // The shared block goes out through the change call alone, with no second sense call.
    EXPECT_EQ(fake_.SlotsCalled(), std::vector<int>{kSlotChangeConfiguration});
}

}  // namespace
