// The controller-command slots as the information manager receives them: command
// bytes, sizes, directions, composed detail words, block access, the special inquiry,
// the world-wide-name list, the feature report, the switch configuration and the
// version-1 access lists.
#include <functional>
#include <numeric>

#include "NexaFixture.h"

namespace {

// Drives command slots through NEXA(...) against the scripted manager in fake_ and compares the
// recorded control requests and the converted answers with tables of expected values. A test first
// creates its controller, which also sets object_; Answer() then queues what that object replies,
// and the slot call uses the queued replies up. Sent() expects exactly one recorded request, so
// tests that loop clear fake_->calls before the call under test. Bounds are checked by filling
// output buffers with a marker byte and looking for it just past the last byte the slot may write.
class ControllerCommandsTest : public NexaTest {
protected:
    // The base set-up has to come first because it prepares the fixture that RegisterHost() works
    // on. A failed ASSERT here makes the framework skip the test body, so no test runs without a
    // registered host.
    void SetUp() override {
        NexaTest::SetUp();
        ASSERT_EQ(RegisterHost(), 1);
    }

    // Points object_ at the newly added controller, so a second call redirects later Answer()
    // calls to the newer one.
    NEXA_HANDLE Controller(std::uint32_t interfaceType = kNexaInterfaceCiss) {
        return AddController(object_, interfaceType);
    }

    // The one control request the last slot call made.
    fakeim::Call Sent() {
        // Uses EXPECT because ASSERT cannot be used in a function that returns a value. With no
        // request recorded it hands back an empty Call, so the caller's comparisons fail in the
        // ordinary way instead of calling back() on an empty vector.
        const auto calls = fake_->Controls();
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? fakeim::Call{} : calls.back();
    }

    // Queues one reply on the current controller, so Controller() must have run before. A
    // commandStatus of 0 is success; the tests below use 3 for a failed command, which slots such
    // as ReportFeatures turn into the result 240.
    void Answer(std::vector<std::uint8_t> data, std::uint16_t commandStatus = 0) {
        fakeim::ControlAnswer a;
        a.data = std::move(data);
        a.commandStatus = commandStatus;
        object_->control.push_back(a);
    }

    // Null until Controller() has been called; Answer() dereferences it without a check.
    fakeim::Object* object_ = nullptr;
};

TEST_F(ControllerCommandsTest, BmicSlotsSendTheirCommandSizeDirectionUnitAndDetailWord) {
    struct Case {
        const char* name;
        std::uint8_t command;
        IM_DWORD size;
        IM_DWORD direction;
        // The logical drive number travels here and not in the detail word: IdentifyLogicalDrive
        // for drive 3 expects lun 3 and details 0. Slots that address the controller as a whole
        // expect 0.
        std::uint8_t lun;
        // For the BMIC block slots this is the block number, so BMICReadLogDrv(h, 2, 9, ...)
        // expects lun 2 and details 9. A physical drive number is placed in the top byte instead,
        // as in 3 << 24 = 0x03000000.
        IM_DWORD details;
        // Wraps each slot in one signature so that a single loop can drive slots with different
        // parameter lists. The two background-activity entries ignore the buffer because they
        // transfer no data.
        std::function<IFACERESULT(NEXA_HANDLE, std::uint8_t*)> call;
    };
    const IM_DWORD R = 1, W = 2;
    // Some detail words are packed from several arguments. SenseMnPAttributes(1, 2, 3) gives 1 <<
    // 24 | 2 << 16 | 3 << 8 = 0x01020300; with 0x83 as the third argument its top bit turns the
    // request into a write and also stays in the word. SenseBusParameters(2, 7) gives 7 << 8 | 2 =
    // 0x0702. LockManagement maps -1 to 0x7FFFFFFF and puts the flag in bit 31, so 3600 (0xE10)
    // with the flag becomes 0x80000E10.
    const Case cases[] = {
        {"IdentifyLogicalDrive", 0x10, 512, R, 3, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(IdentifyLogicalDrive)(h, 3, b); }},
        {"IdentifyController", 0x11, 512, R, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(IdentifyController)(h, b); }},
        {"SenseLogDrvStatus", 0x12, 1024, R, 4, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SenseLogDrvStatus)(h, 4, b); }},
        {"SenseConfiguration", 0x50, 512, R, 5, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SenseConfiguration)(h, 5, b); }},
        {"SetConfiguration", 0x51, 512, W, 6, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SetConfiguration)(h, 6, b); }},
        {"ChangeConfiguration", 0x54, 512, W, 7, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(ChangeConfiguration)(h, 7, b); }},
        {"SetControllerParams", 0x63, 512, W, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SetControllerParams)(h, b); }},
        {"SenseControllerParams", 0x64, 512, R, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SenseControllerParams)(h, b); }},
        {"SetCacheConfiguration", 0xC0, 512, W, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SetCacheConfiguration)(h, b); }},
        {"SenseCacheStatus", 0xC1, 512, R, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SenseCacheStatus)(h, b); }},
        {"SenseMnPAttributes read", 0xA0, 212, R, 0, 0x01020300,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SenseMnPAttributes)(h, 1, 2, 3, b); }},
        {"SenseMnPAttributes write", 0xA0, 212, W, 0, 0x01028300,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SenseMnPAttributes)(h, 1, 2, 0x83, b); }},
        {"ManageMnPParameters read", 0xA4, 128, R, 0, 0x05000000,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(ManageMnPParameters)(h, 5, 0, b); }},
        {"ManageMnPParameters write", 0xA4, 128, W, 0, 0x05000001,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(ManageMnPParameters)(h, 5, 1, b); }},
        {"SenseBusParameters", 0x65, 512, R, 0, 0x0702,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SenseBusParameters)(h, 2, 7, b); }},
        {"SenseSubsystemInfo", 0x66, 512, R, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SenseSubsystemInfo)(h, b); }},
        {"SenseSurfaceStatus", 0x70, 1536, R, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SenseSurfaceStatus)(h, b); }},
        {"SetDriveTrayLEDs", 0x16, 512, W, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SetDriveTrayLEDs)(h, b); }},
        {"SenseDriveTrayLEDs", 0x17, 512, R, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SenseDriveTrayLEDs)(h, b); }},
        {"LockManagement forever, flagged", 0xD4, 4, R, 0, 0xFFFFFFFF,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(LockManagement)(h, -1, 1, b); }},
        {"LockManagement forever", 0xD4, 4, R, 0, 0x7FFFFFFF,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(LockManagement)(h, -1, 0, b); }},
        {"LockManagement an hour", 0xD4, 4, R, 0, 3600,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(LockManagement)(h, 3600, 0, b); }},
        {"LockManagement an hour, flagged", 0xD4, 4, R, 0, 0x80000E10,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(LockManagement)(h, 3600, 1, b); }},
        {"IdentifyLogicalDriveExtended", 0x18, 68, R, 9, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(IdentifyLogicalDriveExtended)(h, 9, b); }},
        {"IdentifyPhysicalDrive2", 0x15, 116, R, 0, 0x03000000,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(IdentifyPhysicalDrive2)(h, 3, b); }},
        {"SenseRedControllerParams", 0x82, 512, R, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SenseRedControllerParams)(h, b); }},
        {"SetRedControllerParams", 0x81, 512, W, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SetRedControllerParams)(h, b); }},
        {"SenseExpansionConfiguration", 0x59, 40, R, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SenseExpansionConfiguration)(h, b); }},
        {"pause background activity", 0x98, 0, W, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t*) { return NEXA(BackgroundActivityControl)(h, 0); }},
        {"resume background activity", 0x99, 0, W, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t*) { return NEXA(BackgroundActivityControl)(h, 1); }},
        {"ReadServerNameMapping", 0xD7, 2048, R, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(ReadServerNameMapping)(h, b, 2048); }},
        {"WriteServerNameMapping", 0xD6, 100, W, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(WriteServerNameMapping)(h, b, 100); }},
        {"BMICReadLogDrv", 0x20, 1024, R, 2, 9,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(BMICReadLogDrv)(h, 2, 9, b, 1024); }},
        {"BMICWriteLogDrv", 0x30, 512, W, 2, 9,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(BMICWriteLogDrv)(h, 2, 9, b, 512); }},
        {"ReorderLogicalDrives", 0x56, 32, W, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(ReorderLogicalDrives)(h, b); }},
        {"SetSurfaceDelay", 0x60, 512, W, 0, 0,
         [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SetSurfaceDelay)(h, b); }},
    };
    const NEXA_HANDLE h = Controller();
    // Shared by all cases, so it must hold the largest transfer in the table, the 2048 bytes of
    // ReadServerNameMapping.
    std::vector<std::uint8_t> buffer(2048, 0xAA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case would see two recorded requests and Sent() would fail.
        fake_->calls.clear();
        EXPECT_EQ(c.call(h, buffer.data()), 0);
        const fakeim::Call sent = Sent();
        EXPECT_EQ(sent.code, kInfoMgrControlBmic);
        EXPECT_EQ(sent.command, c.command);
        EXPECT_EQ(sent.size, c.size);
        EXPECT_EQ(sent.direction, c.direction);
        EXPECT_EQ(sent.lun, c.lun);
        EXPECT_EQ(sent.details, c.details);
    }
}

// Both slots must place the drive number the same way for a given interface type: drive 3 is 3 <<
// 24 = 0x03000000 on the first two types and plain 3 on the Fibre Channel array. A controller is
// created per case because the interface type belongs to the controller.
TEST_F(ControllerCommandsTest, DriveNumberIsTheDetailWordItselfOnlyOnAFibreChannelArrayController) {
    struct Case {
        std::uint32_t interfaceType;
        IM_DWORD details;
    };
    for (const Case& c : {Case{kNexaInterfaceCiss, 0x03000000}, Case{kNexaInterfacePciHostArray, 0x03000000},
                          Case{kNexaInterfaceFibreArray, 3}}) {
        SCOPED_TRACE(c.interfaceType);
        const NEXA_HANDLE h = Controller(c.interfaceType);
        std::uint8_t buffer[116];  // the larger of the physical-drive and special-inquiry answers
        ESCSIDEVICESTATUS status = 0;
        fake_->calls.clear();
        NEXA(IdentifyPhysicalDrive2)(h, 3, buffer);
        EXPECT_EQ(Sent().details, c.details);
        fake_->calls.clear();
        NEXA(PassThroughSpecialInquiry)(h, 3, buffer, &status);
        EXPECT_EQ(Sent().details, c.details);
        EXPECT_EQ(Sent().command, 0x92);
        // The request is for 802 bytes while the caller's buffer holds only 116, so the slot has
        // to receive the answer in storage of its own and hand over a condensed form.
        EXPECT_EQ(Sent().size, 802u);
    }
}

// The fake records the buffer contents as they were at the moment of the request, for reads as
// well. That makes the clearing visible: a slot that cleared too late, or not at all, would show
// 0xDD bytes in dataOut.
TEST_F(ControllerCommandsTest, IdentifyAndSenseSlotsClearTheCallersBufferBeforeSending) {
    struct Case {
        const char* name;
        std::function<IFACERESULT(NEXA_HANDLE, std::uint8_t*)> call;
    };
    const Case cases[] = {
        {"IdentifyController", [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(IdentifyController)(h, b); }},
        {"SenseConfiguration", [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SenseConfiguration)(h, 0, b); }},
        {"SenseCacheStatus", [&](NEXA_HANDLE h, std::uint8_t* b) { return NEXA(SenseCacheStatus)(h, b); }},
    };
    const NEXA_HANDLE h = Controller();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> buffer(512, 0xDD);
        fake_->calls.clear();
        c.call(h, buffer.data());
        EXPECT_EQ(Sent().dataOut, std::vector<std::uint8_t>(512, 0));
    }
}

// Sizes are turned into a block count of 512-byte blocks, so 512 gives 1 and 1024 gives 2 in bytes
// 7-8 of the command block. Bytes 2-5 hold the block address with the high byte first: 0x01020304
// becomes 1, 2, 3, 4. Any size in the table other than these two gives 255 before a request is
// made.
TEST_F(ControllerCommandsTest, BlockAccessSendsReadOrWriteTenOfOneOrTwoBlocksAndRefusesOtherSizes) {
    const NEXA_HANDLE h = Controller();
    // The slots find their disk by its addressing record. Drive number 2 matches the second field
    // of the logical disk, and the pair 1, 4 passed to the physical slots matches the first two
    // fields of the physical disk.
    fakeim::Object& ld = fake_->AddChild(*object_, kInfoMgrObjectLogicalDisk);
    ld.SetInfo(kInfoMgrInfoScsiAddressing, INFOMGR_SCSI_ADDRESSING_INFO{0, 2, 0});
    fakeim::Object& pd = fake_->AddChild(*object_, kInfoMgrObjectPhysicalDisk);
    pd.SetInfo(kInfoMgrInfoScsiAddressing, INFOMGR_SCSI_ADDRESSING_INFO{1, 4, 0});
    struct Case {
        const char* name;
        std::function<IFACERESULT(std::uint8_t*, std::uint16_t)> call;
        std::uint16_t size;
        IFACERESULT result;
        std::vector<std::uint8_t> cdb;  // empty: nothing sent
        // Id of the object the request must reach. SCSI block access goes to the disk itself, not
        // to the controller whose handle the caller passes.
        int object;
        IM_DWORD direction;
    };
    // The opcodes are the standard READ(10), 0x28, and WRITE(10), 0x2A. The last two rows call the
    // BMIC slots, which send no command block when they succeed but share the size rule, so only
    // their refusals are listed here.
    const Case cases[] = {
        {"ReadLogDrv one block",
         [&](std::uint8_t* b, std::uint16_t n) { return NEXA(ReadLogDrv)(h, 2, 0x01020304, b, n); },
         512,
         0,
         {0x28, 0, 1, 2, 3, 4, 0, 0, 1, 0},
         ld.id,
         1},
        {"WriteLogDrv two blocks",
         [&](std::uint8_t* b, std::uint16_t n) { return NEXA(WriteLogDrv)(h, 2, 7, b, n); },
         1024,
         0,
         {0x2A, 0, 0, 0, 0, 7, 0, 0, 2, 0},
         ld.id,
         2},
        {"ReadPhysicalBlock",
         [&](std::uint8_t* b, std::uint16_t n) { return NEXA(ReadPhysicalBlock)(h, 1, 4, 5, b, n); },
         1024,
         0,
         {0x28, 0, 0, 0, 0, 5, 0, 0, 2, 0},
         pd.id,
         1},
        {"WritePhysicalBlock",
         [&](std::uint8_t* b, std::uint16_t n) { return NEXA(WritePhysicalBlock)(h, 1, 4, 5, b, n); },
         512,
         0,
         {0x2A, 0, 0, 0, 0, 5, 0, 0, 1, 0},
         pd.id,
         2},
        {"ReadLogDrv too large",
         [&](std::uint8_t* b, std::uint16_t n) { return NEXA(ReadLogDrv)(h, 2, 0, b, n); },
         1536,
         255,
         {},
         0,
         0},
        {"WritePhysicalBlock too small",
         [&](std::uint8_t* b, std::uint16_t n) { return NEXA(WritePhysicalBlock)(h, 1, 4, 0, b, n); },
         256,
         255,
         {},
         0,
         0},
        {"BMICReadLogDrv too large",
         [&](std::uint8_t* b, std::uint16_t n) { return NEXA(BMICReadLogDrv)(h, 2, 0, b, n); },
         1536,
         255,
         {},
         0,
         0},
        {"BMICWriteLogDrv too small",
         [&](std::uint8_t* b, std::uint16_t n) { return NEXA(BMICWriteLogDrv)(h, 2, 0, b, n); },
         511,
         255,
         {},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Larger than the biggest refused size, 1536, so even a slot that wrongly accepted that
        // size would stay inside the buffer.
        std::vector<std::uint8_t> buffer(2048, 0);
        fake_->calls.clear();
        EXPECT_EQ(c.call(buffer.data(), c.size), c.result);
        const auto sent = fake_->Controls();
        // An empty command block marks a refused call. It has no request to inspect, so the case
        // ends once the absence of any request is confirmed.
        if (c.cdb.empty()) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        // Has to be fatal, since the checks below index sent[0].
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, kInfoMgrControlScsi);
        EXPECT_EQ(sent[0].cdb, c.cdb);
        EXPECT_EQ(sent[0].object, c.object);
        EXPECT_EQ(sent[0].size, c.size);
        EXPECT_EQ(sent[0].flags, 2u);
        EXPECT_EQ(sent[0].direction, c.direction);
    }
}

// An 802-byte special-inquiry answer whose three sections carry the given command
// code, SCSI status and sense key.
std::vector<std::uint8_t> SpecialInquiry(std::initializer_list<std::array<std::uint8_t, 3>> sections) {
    std::vector<std::uint8_t> b(802);
    // Values wrap at 256, so byte 554 holds 42 and byte 284 holds 28. Later writes touch only
    // offsets 4, 5 and 7 of each section, which the condensed answer does not copy.
    std::iota(b.begin(), b.end(), 0);  // every byte tells where it came from
    std::size_t s = 0;
    for (const auto& [code, status, key] : sections) {
        b[266 * s + 4] = code;
        b[266 * s + 5] = status;
        b[266 * s + 7] = key;
        ++s;
    }
    return b;
}

TEST_F(ControllerCommandsTest, SpecialInquiryCondensesTheAnswerAndJudgesItsSectionsInOrder) {
    // Each triple is command code, SCSI status, sense key. Status 2 is check condition and 8 is
    // busy; keys 2, 3, 6 and 11 are not ready, medium error, unit attention and aborted command. A
    // unit attention counts as a pass, while code 0x28 is rejected even with status and key both
    // 0.
    const std::array<std::uint8_t, 3> good = {0x12, 0, 0}, attention = {0x00, 2, 6}, notReady = {0x12, 2, 2},
                                      medium = {0x22, 2, 3}, badCode = {0x28, 0, 0}, aborted = {0x12, 2, 11},
                                      busy = {0x12, 8, 0};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> answer;
        ESCSIDEVICESTATUS status;
    };
    // The first section that does not pass decides the result. In the second row the not-ready
    // section gives 1, although the bad code after it would have given 2 on its own.
    const Case cases[] = {
        {"all pass", SpecialInquiry({good, attention, good}), 0},
        {"second not ready, third not looked at", SpecialInquiry({good, notReady, badCode}), 1},
        {"first medium error", SpecialInquiry({medium, good, good}), 1},
        {"unexpected command code", SpecialInquiry({good, good, badCode}), 2},
        {"other sense key", SpecialInquiry({aborted, good, good}), 2},
        {"busy", SpecialInquiry({good, busy, good}), 2},
    };
    const NEXA_HANDLE h = Controller();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(c.answer);
        std::uint8_t out[kSpecialInquiryAnswerSize];
        // 99 is not one of the possible verdicts 0, 1 and 2, so a match below proves that the slot
        // wrote the value.
        ESCSIDEVICESTATUS status = 99;
        ASSERT_EQ(NEXA(PassThroughSpecialInquiry)(h, 0, out, &status), 0);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out[0], c.answer[14] & 0x7F);
        // Each triple is source offset, destination offset and length. The destinations follow one
        // another without gaps from 1 to 112, which together with byte 0 makes 113 bytes. Sources
        // 22 and 554 are the same position, 18 bytes in, of the first and third sections; 284 lies
        // 14 bytes into the second.
        for (auto [from, to, n] :
             {std::array<int, 3>{22, 1, 8}, {30, 9, 16}, {554, 25, 8}, {562, 33, 16}, {284, 49, 64}}) {
            for (int i = 0; i < n; ++i) EXPECT_EQ(out[to + i], c.answer[from + i]) << "answer byte " << to + i;
        }
    }
    // A failed command: the answer is condensed from what came back, the status is not written.
    fakeim::ControlAnswer failed;
    failed.commandStatus = 3;
    // All three sections are good, so judging them would set the status to 0. The 99 that remains
    // shows that the command failure stopped the slot before that step.
    failed.data = SpecialInquiry({good, good, good});
    object_->control.push_back(failed);
    std::uint8_t out[kSpecialInquiryAnswerSize] = {};
    ESCSIDEVICESTATUS status = 99;
    EXPECT_EQ(NEXA(PassThroughSpecialInquiry)(h, 0, out, &status), 240);
    EXPECT_EQ(status, 99u);
    // Source byte 22 holds the value 22, and out started as zeros, so this value can only have
    // come from the returned data.
    EXPECT_EQ(out[1], 22);
}

// Puts the count in the first four bytes, high byte first, and leaves the rest zero: 300 becomes
// 0, 0, 1, 44. The size must be at least 4.
std::vector<std::uint8_t> BigEndianCount(std::uint32_t count, std::size_t size) {
    std::vector<std::uint8_t> b(size, 0);
    b[0] = static_cast<std::uint8_t>(count >> 24);
    b[1] = static_cast<std::uint8_t>(count >> 16);
    b[2] = static_cast<std::uint8_t>(count >> 8);
    b[3] = static_cast<std::uint8_t>(count);
    return b;
}

// The slot sends two requests: an 8-byte header for the count, then the list sized as 8 + 16 *
// count. Two names need 40 bytes; 300 would need 4808, so the size is held at 2040 = 8 + 16 * 127.
// The count handed back is the smallest of the header's count, the list's own count and 127.
TEST_F(ControllerCommandsTest, WorldWideNameListAsksForTheHeaderCountBoundedByTheBuffer) {
    struct Case {
        const char* name;
        std::uint32_t headerCount, listCount;
        IM_DWORD secondSize;
        std::uint32_t answered;
    };
    const Case cases[] = {
        {"two names", 2, 2, 40, 2},
        {"header beyond the buffer", 300, 300, 2040, 127},
        {"list count beyond the header's", 2, 9, 40, 2},
        {"fewer than announced", 3, 1, 56, 1},
    };
    const NEXA_HANDLE h = Controller();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The header must be queued before the list, because the replies are taken in the order of
        // the two requests.
        Answer(BigEndianCount(c.headerCount, 8));
        std::vector<std::uint8_t> list = BigEndianCount(c.listCount, 2040);
        // Gives the first byte of name k the value k, since (8 + 16 * k) / 16 = k. With at most
        // 127 names this cannot be mistaken for the 0xEE marker.
        for (std::size_t i = 8; i < list.size(); ++i) list[i] = static_cast<std::uint8_t>(i / 16);
        Answer(list);
        // Eight bytes longer than the largest list. With 127 names the check past the last one
        // reads index 8 + 16 * 127 = 2040, which has to exist.
        std::vector<std::uint8_t> out(2048, 0xEE);
        fake_->calls.clear();
        ASSERT_EQ(NEXA(GetWorldWideNameList)(h, out.data()), 0);
        const auto sent = fake_->Controls();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].command, 0xD8);
        EXPECT_EQ(sent[0].size, 8u);
        EXPECT_EQ(sent[1].size, c.secondSize);
        std::uint32_t count = 0;
        // Read back in host order although the device sent the high byte first, so this also
        // checks the conversion.
        std::memcpy(&count, out.data(), 4);
        EXPECT_EQ(count, c.answered);
        EXPECT_EQ(out[4], 0xEE) << "bytes 4-7 stay as the caller had them";
        EXPECT_EQ(out[8 + 16 * (c.answered - 1)], list[8 + 16 * (c.answered - 1)]);
        EXPECT_EQ(out[8 + 16 * c.answered], 0xEE) << "nothing past the last name";
    }
    // A failed header leaves the answer untouched and asks nothing more.
    fakeim::ControlAnswer conflict;
    conflict.deviceStatus = 24;  // reservation conflict
    object_->control.push_back(conflict);
    std::vector<std::uint8_t> out(2048, 0xEE);
    fake_->calls.clear();
    // A bad device status gives the same 240 as a bad command status.
    EXPECT_EQ(NEXA(GetWorldWideNameList)(h, out.data()), 240);
    EXPECT_EQ(fake_->Controls().size(), 1u);
    EXPECT_EQ(out[0], 0xEE);
}

// The row count is the smallest of byte count / 44, the caller's capacity and the 199 rows that
// fit the answer. 3 * 44 + 43 = 175 bytes still gives 3 rows, and 0xFFFF would give 1489, so it is
// held at 199.
TEST_F(ControllerCommandsTest, FeatureReportFillsAtMostTheCallersRowsAndTheAnswersRows) {
    struct Case {
        const char* name;
        std::uint16_t byteCount;
        std::uint32_t capacity;
        std::uint32_t rows;
    };
    const Case cases[] = {
        {"fewer reported than room", 3 * 44, 10, 3},
        {"fewer rooms than reported", 5 * 44, 2, 2},
        {"a partial row does not count", 3 * 44 + 43, 10, 3},
        {"a byte count beyond the answer", 0xFFFF, 500, 199},
    };
    const NEXA_HANDLE h = Controller();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 4-byte header and 199 rows of 44 bytes: 4 + 199 * 44 = 8760. The first two bytes carry
        // the byte count, high byte first.
        std::vector<std::uint8_t> report(8760, 0);
        report[0] = static_cast<std::uint8_t>(c.byteCount >> 8);
        report[1] = static_cast<std::uint8_t>(c.byteCount);
        for (std::size_t r = 0; r < 199; ++r) {
            report[4 + 44 * r] = static_cast<std::uint8_t>(r);
            report[4 + 44 * r + 8] = 0x12;
            report[4 + 44 * r + 9] = 0x34;
        }
        Answer(report);
        // Goes in as the number of rows the caller has room for and comes back as the number
        // filled, so it must be set again for every case.
        std::uint32_t count = c.capacity;
        std::vector<std::uint8_t> rows(44 * 500, 0xEE);
        ASSERT_EQ(NEXA(ReportFeatures)(h, &count, rows.data()), 0);
        EXPECT_EQ(count, c.rows);
        for (std::uint32_t r = 0; r < count; ++r) {
            EXPECT_EQ(rows[44 * r], r);
            std::uint16_t word = 0;
            std::memcpy(&word, &rows[44 * r + 8], 2);
            EXPECT_EQ(word, 0x1234) << "row word in host order";
        }
        EXPECT_EQ(rows[44 * count], 0xEE) << "nothing past the last row";
    }
    fakeim::ControlAnswer failed;
    failed.commandStatus = 3;
    object_->control.push_back(failed);
    std::uint32_t count = 4;
    std::uint8_t rows[44 * 4];
    std::memset(rows, 0xEE, sizeof rows);
    EXPECT_EQ(NEXA(ReportFeatures)(h, &count, rows), 240);
    // On failure the capacity stays as passed in; a caller must look at the result before treating
    // the count as rows filled.
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(rows[0], 0xEE);
}

// Only the two-byte words at offsets 2 and 16 are converted. The length 352 is 0x160, which
// appears as 0x01, 0x60 in bytes 7-8 of both command blocks; 0x3C is READ BUFFER and 0x3B is WRITE
// BUFFER.
TEST_F(ControllerCommandsTest, SwitchConfigurationTravelsWithItsTwoWordsBigEndian) {
    const NEXA_HANDLE h = Controller();
    std::vector<std::uint8_t> wire(352, 0);
    wire[2] = 0x01;
    wire[3] = 0x02;
    wire[16] = 0x0A;
    wire[17] = 0x0B;
    Answer(wire);
    std::uint8_t config[352];
    ASSERT_EQ(NEXA(ReadSwitchConfiguration)(h, config), 0);
    std::uint16_t a = 0, b = 0;
    std::memcpy(&a, config + 2, 2);
    std::memcpy(&b, config + 16, 2);
    EXPECT_EQ(a, 0x0102);
    EXPECT_EQ(b, 0x0A0B);
    const std::vector<std::uint8_t> readBlock = {0x3C, 1, 1, 0, 0, 0, 0, 0x01, 0x60, 0};
    EXPECT_EQ(Sent().cdb, readBlock);
    EXPECT_EQ(Sent().direction, 1u);

    fake_->calls.clear();
    // Sends back the structure just read, with its words in host order. Getting exactly the
    // original wire bytes in dataOut shows that the write undoes the read's conversion. It does so
    // in the caller's own buffer, so the words must be converted again before they are used as
    // numbers.
    ASSERT_EQ(NEXA(WriteSwitchConfiguration)(h, config), 0);
    const auto sent = fake_->Controls();
    ASSERT_EQ(sent.size(), 2u) << "the write, then one test unit ready";
    const std::vector<std::uint8_t> writeBlock = {0x3B, 1, 1, 0, 0, 0, 0, 0x01, 0x60, 0};
    EXPECT_EQ(sent[0].cdb, writeBlock);
    EXPECT_EQ(sent[0].direction, 2u);
    EXPECT_EQ(sent[0].dataOut, wire);
    EXPECT_EQ(sent[1].cdb, std::vector<std::uint8_t>(6, 0));
    EXPECT_EQ(config[2], 0x01) << "the caller's buffer stays in wire order";
    EXPECT_EQ(config[17], 0x0B);
}

// The third case returns the matching value 2 together with a failed command, and the answer must
// still be 0: the byte counts only when the identify succeeded.
TEST_F(ControllerCommandsTest, DaughterBoardIsInstalledWhenIdentifyByte113SaysFibre) {
    struct Case {
        std::uint8_t byte113;
        std::uint16_t commandStatus;
        int installed;
    };
    const NEXA_HANDLE h = Controller();
    for (const Case& c : {Case{2, 0, 1}, Case{1, 0, 0}, Case{2, 3, 0}}) {
        SCOPED_TRACE(c.byte113);
        std::vector<std::uint8_t> identify(512, 0);
        identify[113] = c.byte113;
        Answer(identify, c.commandStatus);
        EXPECT_EQ(NEXA(isCISSFCDaughterBoardInstalled)(h), c.installed);
    }
}

// The data block is a 20-byte header followed by 40 bytes per entry. The header holds the current
// eight bytes, then the next eight, and the enable byte at 17; 0 becomes 0x82 while both 1 and 7
// become 0x81.
TEST_F(ControllerCommandsTest, VersionOneAccessListGoesToTheLogicalDriveWithTheEnableByte) {
    const NEXA_HANDLE h = Controller();
    fakeim::Object& ld = fake_->AddChild(*object_, kInfoMgrObjectLogicalDisk);
    ld.SetInfo(kInfoMgrInfoScsiAddressing, INFOMGR_SCSI_ADDRESSING_INFO{0, 1, 0});
    const std::uint8_t current[8] = {1, 1, 1, 1, 1, 1, 1, 1}, next[8] = {2, 2, 2, 2, 2, 2, 2, 2};
    ACL_ENTRY entries[2] = {};
    std::memcpy(entries[0].abNameA, "NAME-A-0", 8);
    std::memcpy(entries[0].abNameB, "NAME-B-0", 8);
    entries[0].bAccess = 1;
    std::memcpy(entries[1].abNameA, "NAME-A-1", 8);
    struct Case {
        std::uint8_t enable;
        std::uint8_t byte17;
    };
    for (const Case& c : {Case{0, 0x82}, Case{1, 0x81}, Case{7, 0x81}}) {
        SCOPED_TRACE(int(c.enable));
        fake_->calls.clear();
        ASSERT_EQ(NEXA(ManageACL)(h, 1, current, next, 2, entries, c.enable), 0);
        const fakeim::Call sent = Sent();
        EXPECT_EQ(sent.object, ld.id);
        EXPECT_EQ(sent.cdb[0], 0x87);
        EXPECT_EQ(sent.cdb[1], 1);
        EXPECT_EQ(sent.cdb[13], 100) << "2 x 40 + 20";
        ASSERT_EQ(sent.dataOut.size(), 100u);
        EXPECT_EQ(std::memcmp(sent.dataOut.data(), current, 8), 0);
        EXPECT_EQ(std::memcmp(sent.dataOut.data() + 8, next, 8), 0);
        EXPECT_EQ(sent.dataOut[17], c.byte17);
        // Start of the first entry. Byte 2 follows bAccess, 1 here and 0 in the second entry at
        // e[40 + 2]. Name B is stored before name A, at 24 and 32, the reverse of the order in
        // which the test fills the structure.
        const std::uint8_t* e = sent.dataOut.data() + 20;
        EXPECT_EQ(e[1], 0x26);
        EXPECT_EQ(e[2], 1);
        EXPECT_EQ(e[10], 1);
        EXPECT_EQ(e[11], 0x1C);
        EXPECT_EQ(e[12], 3);
        EXPECT_EQ(std::memcmp(e + 24, "NAME-B-0", 8), 0);
        EXPECT_EQ(std::memcmp(e + 32, "NAME-A-0", 8), 0);
        EXPECT_EQ(e[40 + 2], 0);
    }
    // One more than the 64 entries allowed. The refusal must come before anything is sent.
    std::vector<ACL_ENTRY> tooMany(65);
    fake_->calls.clear();
    EXPECT_EQ(NEXA(ManageACL)(h, 1, current, next, 65, tooMany.data(), 1), 255);
    EXPECT_TRUE(fake_->Controls().empty());

    // The report reads names back from where the write put them.
    std::vector<std::uint8_t> report(2568, 0);
    report[1] = 1;
    report[3] = 2;
    std::memcpy(&report[8 + 24], "NAME-B-0", 8);
    std::memcpy(&report[8 + 32], "NAME-A-0", 8);
    std::memcpy(&report[48 + 32], "NAME-A-1", 8);
    fakeim::ControlAnswer a;
    a.data = report;
    // Queued on the logical drive directly, since Answer() would give it to the controller and
    // this request goes to the drive.
    ld.control.push_back(a);
    ACL_ENTRY read[64];
    std::memset(read, 0xEE, sizeof read);
    // The count is the caller's capacity on entry and the number of entries on return.
    std::uint8_t count = 64, enabled = 0;
    fake_->calls.clear();
    ASSERT_EQ(NEXA(ReportACL)(h, 1, current, &count, read, &enabled), 0);
    EXPECT_EQ(Sent().cdb[0], 0x86);
    EXPECT_EQ(std::memcmp(Sent().cdb.data() + 2, current, 8), 0);
    EXPECT_EQ(Sent().size, 2568u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(std::memcmp(read[0].abNameA, "NAME-A-0", 8), 0);
    EXPECT_EQ(std::memcmp(read[0].abNameB, "NAME-B-0", 8), 0);
    EXPECT_EQ(std::memcmp(read[1].abNameA, "NAME-A-1", 8), 0);
    EXPECT_EQ(read[2].abNameA[0], 0) << "rows up to the caller's count are cleared";

    // A count beyond the list's 64 entries, from the caller or the controller, stops at 64.
    report[2] = 0x01;  // 258 entries claimed
    a.data = report;
    ld.control.push_back(a);
    std::vector<ACL_ENTRY> many(200);
    std::memset(many.data(), 0xEE, many.size() * sizeof(ACL_ENTRY));
    count = 200;
    ASSERT_EQ(NEXA(ReportACL)(h, 1, current, &count, many.data(), &enabled), 0);
    EXPECT_EQ(count, 64);
    EXPECT_EQ(many[64].abNameA[0], 0xEE);
}

}  // namespace
