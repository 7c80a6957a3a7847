// Commands and their executor against a recording call table: the success
// matrix, the faults 515 to 518 and when a library call is made at all.
#include "commands/cache/CommandExecutor.h"

#include <gtest/gtest.h>

#include "commands/binding/FakeCallTable.h"

namespace {

// Reads through slot 8, refreshes a range through slot 13, writes through slot 16.
class ProbeCommand : public QCommand {
public:
    // Its three operations use three different slots, so the recorded slots tell which method the
    // executor chose.
    explicit ProbeCommand(int length = 512) : QCommand(length) {}
    int GetCode() const override { return 1; }
    void Read(QBusInterface& bus, unsigned short handle) override {
        SetStatus(bus, bus.IdentifyController(handle, MutableData()));
    }
    void ReadRange(QBusInterface& bus, unsigned short offset, unsigned short, unsigned short handle) override {
        // Passes the offset on as one byte and ignores the length, so the tests can see that a
        // refresh happened but not how long its range was.
        SetStatus(bus, bus.SenseConfiguration(handle, static_cast<uint8_t>(offset), MutableData()));
    }
    void Write(QBusInterface& bus, unsigned short handle) override {
        SetStatus(bus, bus.SetControllerParams(handle, MutableData()));
    }
};

constexpr unsigned short kHandle = 150;

class CommandExecutorTest : public FakeBusTest {
protected:
    void SetUp() override { fake_.ClearCalls(); }  // forget the host registration
    // The identify slot writes `bytes` zero bytes and answers `result`.
    void ScriptRead(int result, int bytes, unsigned short lastError = 0) {
        // Argument 1 of the identify call is the buffer, counting from 0. The bytes written are
        // zeros, so a read that succeeds must be recognised by how much was written and not by
        // values other than 0.
        fake_.SetFill(kSlotIdentifyController, 1, bytes, 0, result);
        // Scripts the answer to the query for the last error, which the tests expect back as the
        // extended status after result 240.
        fake_.SetResult(kSlotGetErrorResultCode, lastError);
    }
    // Lists the codes in the order they were recorded and keeps repeats, so tests can check the
    // number of faults as well as their kind.
    std::vector<int> Faults() const {
        std::vector<int> codes;
        for (QErrorListIterator it = executor_.GetFaults(); it.HasCurrent(); ++it)
            codes.push_back(it.Current()->GetCode());
        return codes;
    }

    // The base fixture is constructed first, so bus_ exists by now. Each test gets its own
    // executor and starts without faults.
    CommandExecutor executor_{bus_, kHandle};
};

TEST_F(CommandExecutorTest, StatusOfTheReadDecidesSuccessValidityAndFault) {
    struct Case {
        const char* name;
        int result;
        int bytesWritten;
        unsigned short lastError;
        bool succeeded;
        std::vector<int> faults;
    };
    // Status 0 alone isn't success: 3 written bytes pass, while 2 or none give 517. In the other
    // direction, 16 written bytes don't help a status other than 0. Status 240 gives 517 whichever
    // last error is scripted.
    const Case cases[] = {
        {"success with data", 0, 3, 0, true, {}},
        {"success without data", 0, 0, 0, false, {517}},
        {"success with two bytes", 0, 2, 0, false, {517}},
        {"extended with last error 2", 240, 16, 2, false, {517}},
        {"extended with last error 4", 240, 16, 4, false, {517}},
        {"no device", 1, 16, 0, false, {515}},
        {"unavailable", 2, 16, 0, false, {518}},
        {"not loaded", 255, 16, 0, false, {516}},
        {"other status", 7, 16, 0, false, {517}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptRead(c.result, c.bytesWritten, c.lastError);
        // The executor is shared by all cases, so faults of the case before would show up in this
        // one's list.
        executor_.ClearFaults();
        // Needs to be new in each case: a command left valid by the first case would make Read
        // skip the call.
        ProbeCommand command;
        executor_.Read(command);
        EXPECT_EQ(command.GetStatus(), c.result);
        EXPECT_EQ(command.Succeeded(), c.succeeded);
        EXPECT_EQ(command.IsDataValid(), c.succeeded);
        EXPECT_EQ(Faults(), c.faults);
        EXPECT_EQ(command.GetExtendedStatus(), c.result == 240 ? c.lastError : 0);
    }
}

TEST_F(CommandExecutorTest, StatusPredicatesNameOneStatusEach) {
    struct Case {
        int result;
        int bytes;
        bool status1, status2, extended, notLoaded, empty, other;
    };
    // At most one flag is set per row, and none for status 0 with 3 bytes. An empty result belongs
    // to status 0 only: status 1 with no bytes isn't one.
    const Case cases[] = {
        {0, 0, false, false, false, false, true, false},   {0, 3, false, false, false, false, false, false},
        {1, 0, true, false, false, false, false, false},   {2, 0, false, true, false, false, false, false},
        {240, 0, false, false, true, false, false, false}, {255, 0, false, false, false, true, false, false},
        {7, 0, false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // The last error is 4 in every row, so the extended predicates must go by status 240 and
        // not by that number.
        ScriptRead(c.result, c.bytes, 4);
        ProbeCommand command;
        executor_.Read(command);
        EXPECT_EQ(command.HasStatus1(), c.status1);
        EXPECT_EQ(command.HasStatus2(), c.status2);
        EXPECT_EQ(command.HasExtendedStatus(), c.extended);
        EXPECT_EQ(command.FailedWithExtendedStatus(), c.extended);
        EXPECT_EQ(command.IsLibraryNotLoaded(), c.notLoaded);
        EXPECT_EQ(command.IsEmptyResult(), c.empty);
        EXPECT_EQ(command.HasOtherStatus(), c.other);
    }
}

// This starting state is what makes WriteIfFilled record 517 for a command that was never run.
TEST_F(CommandExecutorTest, NewCommandIsAnEmptyResultThatNeverSucceeded) {
    ProbeCommand command;
    EXPECT_FALSE(command.Succeeded());
    EXPECT_TRUE(command.IsEmptyResult());
}

TEST_F(CommandExecutorTest, ReadOfValidDataCallsNothingAndAFailedReadIsRetried) {
    ScriptRead(0, 8);
    ProbeCommand command;
    executor_.Read(command);
    executor_.Read(command);
    // Two reads but one call: the second finds valid data and leaves the bus alone.
    EXPECT_EQ(fake_.CallsOf(kSlotIdentifyController), 1);
    EXPECT_FALSE(executor_.HasFaults());

    ScriptRead(2, 0);
    // A second command is needed, as the first holds valid data and would never reach the newly
    // scripted failure.
    ProbeCommand failing;
    executor_.Read(failing);
    executor_.Read(failing);
    // The count runs on from the first half: 1 call there and 2 here. Each failed try also adds
    // its own 518.
    EXPECT_EQ(fake_.CallsOf(kSlotIdentifyController), 3);
    EXPECT_EQ(Faults(), (std::vector<int>{518, 518}));
}

TEST_F(CommandExecutorTest, ReadRangeRefreshesValidDataAndReadsInvalidDataWhole) {
    ScriptRead(0, 8);
    fake_.SetResult(kSlotSenseConfiguration, 0);
    ProbeCommand command;
    // The command holds no data yet, so the range is ignored and the identify slot is called for
    // the whole buffer. That read makes the data valid for the second call.
    executor_.ReadRange(command, 4, 2);
    EXPECT_EQ(fake_.SlotsCalled(), std::vector<int>{kSlotIdentifyController});
    // Without this the second list would still begin with the identify call.
    fake_.ClearCalls();
    executor_.ReadRange(command, 4, 2);
    EXPECT_EQ(fake_.SlotsCalled(), std::vector<int>{kSlotSenseConfiguration});
}

TEST_F(CommandExecutorTest, WriteIfFilledSendsNothingForAnUnfilledCommandAndRecords517) {
    ProbeCommand command;
    executor_.WriteIfFilled(command);
    EXPECT_TRUE(fake_.Calls().empty());
    // No call was made, so this fault can only come from the status the command had from the
    // start.
    EXPECT_EQ(Faults(), std::vector<int>{517});

    executor_.ClearFaults();
    // Storing a value is enough to make the command count as filled; no read is needed first.
    command.SetCursor(0).Put(uint32_t{0x01020304});
    executor_.WriteIfFilled(command);
    EXPECT_EQ(fake_.SlotsCalled(), std::vector<int>{kSlotSetControllerParams});
}

TEST_F(CommandExecutorTest, WriteAlwaysSendsAndRecordsItsFault) {
    fake_.SetResult(kSlotSetControllerParams, 1);
    ProbeCommand command;
    // The command is unfilled, which WriteIfFilled would hold back; Write sends it all the same.
    executor_.Write(command);
    ASSERT_EQ(fake_.Calls().size(), 1u);
    EXPECT_EQ(fake_.Calls()[0].args[0], kHandle);
    EXPECT_EQ(Faults(), std::vector<int>{515});
}

TEST_F(CommandExecutorTest, CopyMadeBeforeTheReadKeepsOldBytesStatusAndFlag) {
    ScriptRead(0, 8);
    ProbeCommand command;
    // The copy has to be made before the read: the test is about a later change to the original
    // not reaching it.
    ProbeCommand before(command);
    executor_.Read(command);
    EXPECT_TRUE(command.IsDataValid());
    EXPECT_FALSE(before.IsDataValid());
    EXPECT_FALSE(before.IsFilled());
    // A count of 1 shows that the copy no longer shares its buffer with the command that was read.
    EXPECT_EQ(before.GetReferenceCount(), 1);
}

TEST_F(CommandExecutorTest, CopiedExecutorSharesTheInterfaceAndCopiesTheFaults) {
    ScriptRead(255, 0);
    ProbeCommand command;
    executor_.Read(command);
    CommandExecutor copy(executor_);
    // Clears the copy's list only. The original must still hold its fault from status 255, or the
    // two would share one list.
    copy.ClearFaults();
    EXPECT_TRUE(executor_.HasFaults());
    EXPECT_EQ(&copy.GetBus(), &executor_.GetBus());
    EXPECT_EQ(copy.GetHandle(), kHandle);
}

TEST(QCommandTest, CodePredicatesSplitTheCodesByUnit) {
    struct Case {
        int code;
        bool controller, logical, physical, nonDisk, bus;
    };
    // Tests both ends of each range: 1 to 25 controller, 26 to 35 logical drive, 36 to 41 physical
    // drive, then 42 and 43 alone. 0 and 44 belong to no group.
    const Case cases[] = {
        {0, false, false, false, false, false}, {1, true, false, false, false, false},
        {25, true, false, false, false, false}, {26, false, true, false, false, false},
        {35, false, true, false, false, false}, {36, false, false, true, false, false},
        {41, false, false, true, false, false}, {42, false, false, false, true, false},
        {43, false, false, false, false, true}, {44, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(QCommand::IsControllerCode(c.code), c.controller);
        EXPECT_EQ(QCommand::IsLogicalDriveCode(c.code), c.logical);
        EXPECT_EQ(QCommand::IsPhysicalDriveCode(c.code), c.physical);
        EXPECT_EQ(QCommand::IsNonDiskDeviceCode(c.code), c.nonDisk);
        EXPECT_EQ(QCommand::IsBusCode(c.code), c.bus);
    }
}

}  // namespace
