// The transport loop as the slots see it: retries, the result byte and the last-error
// word read through slot 31, against faults injected by the scripted manager.
#include "NexaFixture.h"

namespace {

using TransportTest = NexaTest;

// An answer in which the manager's own status keeps its default, so the outcome rests on what the
// device reports. Device(2, Sense(6)) is a check condition with unit attention as its sense key;
// Device(8) is busy and has no sense data.
fakeim::ControlAnswer Device(std::uint8_t deviceStatus, std::vector<std::uint8_t> sense = {},
                             std::uint16_t commandStatus = 0) {
    fakeim::ControlAnswer a;
    a.deviceStatus = deviceStatus;
    a.commandStatus = commandStatus;
    a.sense = std::move(sense);
    return a;
}

// An answer in which the manager itself reports the outcome; the device fields keep their
// defaults.
fakeim::ControlAnswer Manager(INFOMGR_STATUS status) {
    fakeim::ControlAnswer a;
    a.status = status;
    return a;
}

// Sends one command per case and checks three things: the result byte, the last error and how
// often the command went out. Unit attention, "becoming ready" and busy are repeated, the other
// outcomes end at the first attempt. Busy has a limit of three attempts that earlier retries do
// not use up: one unit attention followed by three busy answers makes four attempts before 240 is
// returned.
TEST_F(TransportTest, RetriesOnlyWhatTheDeviceAsksToRepeatAndMapsEveryOutcome) {
    struct Case {
        const char* name;
        // Handed out in order, one for each attempt. A good answer left at the end of a failing
        // case would turn the result into 0 if the loop tried once too often.
        std::vector<fakeim::ControlAnswer> answers;
        IFACERESULT result;
        COMMANDRESULT lastError;
        // Counts the first sending too, so 1 means that nothing was repeated.
        std::size_t attempts;
    };
    const fakeim::ControlAnswer good = Device(0);
    // Device status bytes are written in decimal: 2 is check condition, 4 condition met, 8 busy
    // and 24 (0x18) reservation conflict. For check condition the sense key decides, and for some
    // keys the ASC and ASCQ as well: key 5 with ASC 0x20 gives 3 for ASCQ 3 but 6 for ASCQ 1.
    const Case cases[] = {
        {"unit attention twice, then good", {Device(2, Sense(6)), Device(2, Sense(6)), good}, 0, 0, 3},
        {"logical unit becoming ready", {Device(2, Sense(2, 0x04)), good}, 0, 0, 2},
        {"busy twice, then good", {Device(8), Device(8), good}, 0, 0, 3},
        {"busy until the attempts for busy run out", {Device(8), Device(8), Device(8), good}, 240, 4, 3},
        {"busy after unit attention", {Device(2, Sense(6)), Device(8), Device(8), Device(8)}, 240, 4, 4},
        {"reservation conflict", {Device(24), good}, 240, 4, 1},
        {"condition met", {Device(4)}, 240, 4, 1},
        {"not ready, medium not present", {Device(2, Sense(2, 0x3A))}, 7, 2, 1},
        {"medium error", {Device(2, Sense(3))}, 7, 4, 1},
        {"invalid command", {Device(2, Sense(5, 0x1D))}, 4, 4, 1},
        {"key refused", {Device(2, Sense(5, 0x20, 3))}, 3, 4, 1},
        {"access denied", {Device(2, Sense(5, 0x20, 1))}, 6, 4, 1},
        {"no logical drive", {Device(2, Sense(5, 0x25))}, 5, 4, 1},
        {"recovered error", {Device(2, Sense(1))}, 0, 0, 1},
        {"command status 3", {Device(0, {}, 3)}, 240, 4, 1},
        {"command status 2", {Device(0, {}, 2)}, 0, 0, 1},
        {"manager says buffer larger",
         {[] {
             // Needs both parts set: the device succeeded while the manager returns a status of
             // its own. This status still counts as success, unlike the truncated one in the next
             // case.
             fakeim::ControlAnswer a = Device(0);
             a.status = INFOMGR_STATUS_BUFFER_LARGER;
             return a;
         }()},
         0,
         0,
         1},
        {"manager says truncated", {Manager(INFOMGR_STATUS_BUFFER_TRUNCATED)}, 255, 0, 1},
        {"device error", {Manager(INFOMGR_STATUS_DEVICE_ERROR)}, 240, 4, 1},
        {"invalid handle", {Manager(INFOMGR_STATUS_INVALID_HANDLE)}, 255, 0, 1},
        {"no more objects", {Manager(INFOMGR_STATUS_NO_MORE_OBJECTS)}, 255, 0, 1},
        {"not implemented", {Manager(INFOMGR_STATUS_NOT_IMPLEMENTED)}, 255, 0, 1},
        {"unknown status", {Manager(0x12345)}, 255, 0, 1},
    };
    ASSERT_EQ(RegisterHost(), 1);
    fakeim::Object* controller = nullptr;
    // All cases share this controller, so each has to replace the script and the call record that
    // the case before it left behind.
    const NEXA_HANDLE h = AddController(controller);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failing command first, so that a last error left at 0 by the case shows.
        controller->control.assign({Device(0, {}, 3)});
        std::uint8_t buffer[512];
        NEXA(SenseControllerParams)(h, buffer);
        ASSERT_EQ(LastError(), kNexaLastErrorSevere);

        // Drops the failing command sent above from the record; otherwise each count of attempts
        // would be one too high.
        fake_->calls.clear();
        controller->control.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(NEXA(SenseControllerParams)(h, buffer), c.result);
        EXPECT_EQ(LastError(), c.lastError);
        EXPECT_EQ(fake_->Controls().size(), c.attempts);
    }
}

// This status differs from the other manager statuses above: "no more objects", for example, sets
// the last error to 0, while this one must not write it at all. Starting from 0, 2 and 4 in turn
// shows that the value is kept and not set to some constant.
TEST_F(TransportTest, NoSuchDeviceFromTheManagerLeavesTheLastErrorAsItWas) {
    ASSERT_EQ(RegisterHost(), 1);
    fakeim::Object* controller = nullptr;
    const NEXA_HANDLE h = AddController(controller);
    std::uint8_t buffer[512];
    for (COMMANDRESULT before : {kNexaLastErrorNone, kNexaLastErrorMinor, kNexaLastErrorSevere}) {
        SCOPED_TRACE(before);
        // Picks an answer known from the cases above to leave the wanted value: a good one for 0,
        // "medium not present" for 2 and "condition met" for 4.
        controller->control.assign({before == 0 ? Device(0) : before == 2 ? Device(2, Sense(2, 0x3A)) : Device(4)});
        NEXA(SenseControllerParams)(h, buffer);
        ASSERT_EQ(LastError(), before);
        controller->control.assign({Manager(INFOMGR_STATUS_NOT_FOUND)});
        EXPECT_EQ(NEXA(SenseControllerParams)(h, buffer), kNexaResultNoDevice);
        EXPECT_EQ(LastError(), before);
    }
}

TEST_F(TransportTest, BmicRequestCarriesTheCommandTimeoutAndSenseRoom) {
    ASSERT_EQ(RegisterHost(), 1);
    fakeim::Object* controller = nullptr;
    const NEXA_HANDLE h = AddController(controller);
    std::uint8_t buffer[512];
    // No answer is scripted, so this also relies on the manager's default answer being a success,
    // which keeps the record at one call.
    ASSERT_EQ(NEXA(IdentifyLogicalDrive)(h, 4, buffer), 0);
    const auto calls = fake_->Controls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, kInfoMgrControlBmic);
    EXPECT_EQ(calls[0].command, 0x10);
    // The logical drive number passed to the slot travels as the LUN.
    EXPECT_EQ(calls[0].lun, 4);
    EXPECT_EQ(calls[0].size, 512u);
    EXPECT_EQ(calls[0].direction, 1u);
    EXPECT_EQ(calls[0].timeout, 10000u);
    // The same 17 bytes that Sense() builds, enough to reach the ASC and ASCQ at offsets 12 and
    // 13.
    EXPECT_EQ(calls[0].senseRoom, 17u);
    EXPECT_EQ(calls[0].object, controller->id);
}

// No controller is added here, so 149 belongs to no context. The empty record shows that the
// handle is refused before anything reaches the manager.
TEST_F(TransportTest, AnUnregisteredControllerHandleFailsWithoutSending) {
    ASSERT_EQ(RegisterHost(), 1);
    std::uint8_t buffer[512];
    EXPECT_EQ(NEXA(SenseControllerParams)(149, buffer), kNexaResultFailed);
    EXPECT_TRUE(fake_->Controls().empty());
}

}  // namespace
