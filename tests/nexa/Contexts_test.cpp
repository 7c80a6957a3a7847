// Host and controller registration, the release of the information manager, rescans,
// the presence query and the operating-system registration of logical drives.
#include <chrono>
#include <functional>
#include <thread>

#include "NexaFixture.h"

namespace {

using ContextsTest = NexaTest;

// Puts a logical disk below the controller and gives it a SCSI address whose middle field is the
// target. The tests pass that same number as the logical drive, so a drive added with target 1 is
// read as drive 1. The returned reference lets the caller set further answers on the disk.
fakeim::Object& AddLogicalDrive(fakeim::State& fake, fakeim::Object& controller, std::uint8_t target) {
    fakeim::Object& ld = fake.AddChild(controller, kInfoMgrObjectLogicalDisk);
    ld.SetInfo(kInfoMgrInfoScsiAddressing, INFOMGR_SCSI_ADDRESSING_INFO{0, target, 0});
    return ld;
}

// A freed number is not given out again while the count is still rising: 150 is unregistered, yet
// the next registration gets 152. A caller holding an old handle therefore gets 255 and not some
// other controller.
TEST_F(ContextsTest, HandsOutControllerHandlesFrom150InRegistrationOrderAndNeverReusesOne) {
    ControllerContext a = BlankContext(), b = BlankContext();
    a.wSlot = 3;
    EXPECT_EQ(NEXA(RegisterCtlrContext)(&a), 150);
    EXPECT_EQ(NEXA(RegisterCtlrContext)(&b), 151);
    EXPECT_EQ(a.hController, 150);
    NEXA(UnRegisterCtlrContext)(150);
    EXPECT_EQ(NEXA(DeviceSlot)(150), 255) << "an unregistered handle names no controller";
    EXPECT_EQ(NEXA(RegisterCtlrContext)(&a), 152);
    // The new handle is also written into the context, replacing the 150 from its first
    // registration.
    EXPECT_EQ(a.hController, 152);
    EXPECT_EQ(NEXA(RegisterCtlrContext)(&a), 153) << "the same context registered twice gets two handles";
    EXPECT_EQ(NEXA(DeviceSlot)(152), 3);
    EXPECT_EQ(NEXA(DeviceSlot)(153), 3);
    // 149 lies just below the first handle, so it checks the lower edge of the lookup.
    EXPECT_EQ(NEXA(DeviceSlot)(149), 255);
}

// Handles are 16 bits wide, so a long-lived process runs out of fresh ones and the numbering
// starts again at 150. It must then step over numbers still in use, or two controllers would share
// a handle and commands could go to the wrong one.
TEST_F(ContextsTest, HandlesAfterTheNumberingWrapsSkipEveryLiveRegistration) {
    ControllerContext kept = BlankContext(), passing = BlankContext();
    kept.wSlot = 3;
    ASSERT_EQ(NEXA(RegisterCtlrContext)(&kept), 150);
    ControllerContext second = BlankContext();
    ASSERT_EQ(NEXA(RegisterCtlrContext)(&second), 151);
    // Frees 151 but keeps 150, so that after the wrap the first number tried is taken and the
    // second is free.
    NEXA(UnRegisterCtlrContext)(151);
    // A long-running daemon rediscovering its controllers: register, forget, again.
    for (int handle = 152; handle <= 0xFFFF; ++handle) {
        // Uses up 152 to 65535, one registration at a time. The ASSERT stops at the first wrong
        // handle, which would otherwise repeat for thousands of rounds.
        ASSERT_EQ(NEXA(RegisterCtlrContext)(&passing), handle);
        NEXA(UnRegisterCtlrContext)(passing.hController);
    }
    EXPECT_EQ(NEXA(RegisterCtlrContext)(&passing), 151) << "150 is still registered";
    EXPECT_EQ(NEXA(DeviceSlot)(150), 3);
    // 151 has just been taken and stays registered, so the count moves on to 152.
    EXPECT_EQ(NEXA(RegisterCtlrContext)(&passing), 152);
}

TEST_F(ContextsTest, SetupContextPreparesOnlyAContextWithoutHandle) {
    ControllerContext fresh = BlankContext();
    // Values other than the expected ones, so that the checks below prove the fields were reset
    // and not merely left alone.
    fresh.lIndex = 9;
    fresh.wCounter1 = 4;
    fresh.dwReserved3 = 7;
    NEXA(SetupContext)(5, &fresh, 2);
    EXPECT_EQ(fresh.hHost, 5);
    EXPECT_EQ(fresh.lIndex, -1);
    EXPECT_EQ(fresh.wCounter1, 0);
    EXPECT_EQ(fresh.dwReserved3, 0u);

    ControllerContext registered = BlankContext();
    NEXA(RegisterCtlrContext)(&registered);
    registered.lIndex = 9;
    NEXA(SetupContext)(5, &registered, 2);
    // A context that has a handle is in use, so the call must leave it untouched: the index stays
    // 9 and the host stays 0, not 5.
    EXPECT_EQ(registered.lIndex, 9);
    EXPECT_EQ(registered.hHost, 0);
}

// Each class is opened by its reload type first and by its plain type if that is refused. One open
// class is enough to register the host, while a rescan reports success only if both can be opened.
TEST_F(ContextsTest, HostIsReadyWhenEitherClassOpensAndRescanNeedsBoth) {
    struct Case {
        const char* name;
        INFOMGR_STATUS init;
        INFOMGR_STATUS arrayReload, array, fibreReload, fibre;
        int registered;
        int rescan;
    };
    const INFOMGR_STATUS ok = INFOMGR_STATUS_SUCCESS, no = INFOMGR_STATUS_INVALID_PARAMETER;
    const Case cases[] = {
        {"both classes", ok, ok, ok, ok, ok, 1, 1},    {"plain types after refused reloads", ok, no, ok, no, ok, 1, 1},
        {"host array only", ok, ok, ok, no, no, 1, 0}, {"fibre channel only", ok, no, no, ok, ok, 1, 0},
        {"no class", ok, no, no, no, no, 0, 0},        {"not root", INFOMGR_STATUS_NOT_ROOT, ok, ok, ok, ok, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs the fixture's own steps by hand so that each case starts without the host
        // registered by the one before. The test framework still does its usual tear-down after
        // the last case.
        TearDown();
        SetUp();
        fake_->initStatus = c.init;
        fake_->openStatus = {{kInfoMgrObjectHostArrayReload, c.arrayReload},
                             {kInfoMgrObjectHostArray, c.array},
                             {kInfoMgrObjectFibreChannelReload, c.fibreReload},
                             {kInfoMgrObjectFibreChannel, c.fibre}};
        HostContext host{};
        // 7 is neither of the expected answers, so a field that was not written is noticed for 0
        // as well as for 1.
        host.wRegistered = 7;
        EXPECT_EQ(NEXA(RegisterHostContext)(&host), c.registered);
        EXPECT_EQ(host.wRegistered, c.registered);
        // When the manager refuses to initialise, no object may be opened at all, even though the
        // opens would succeed in this case.
        if (c.init != ok) {
            EXPECT_EQ(fake_->Count("InfoMgrOpenObject"), 0);
        }
        EXPECT_EQ(NEXA(RescanSystem)(), c.rescan);
    }
}

// Two registrations carry the same manager handle here. Closing it once per registration would
// close it twice, which the fake counts as a bad close; skipping it would leave it open.
TEST_F(ContextsTest, UnregisteringClosesEveryHandleOnceAndLeavesNothingThatCallsTheManager) {
    ASSERT_EQ(RegisterHost(), 1);
    fakeim::Object* controller = nullptr;
    const NEXA_HANDLE h = AddController(controller);
    AddLogicalDrive(*fake_, *controller, 0).SetInfo(kInfoMgrInfoDrive, INFOMGR_DRIVE_INFO{}, INFOMGR_STATUS_SUCCESS);
    std::uint8_t info[kLogDrvInfoSize];
    ASSERT_EQ(NEXA(ReadLogDrvInfo)(h, 0, info), kNexaResultSuccess) << "fills the logical-drive cache";
    ControllerContext again = BlankContext();
    again.hInfoMgr = controllerHandle_;
    again.dwInterfaceType = kNexaInterfaceFibreHost;
    const NEXA_HANDLE adapter = NEXA(RegisterCtlrContext)(&again);  // a second copy of the same manager handle

    NEXA(UnRegisterHostContext)(1);
    EXPECT_EQ(fake_->OpenHandles(), 0) << "class, controller and cached drive handles";
    EXPECT_EQ(fake_->badCloses, 0);

    // Taken after the release, so that every call between here and the comparison below must be
    // answered without the manager.
    const std::size_t callsBefore = fake_->calls.size();
    std::uint8_t buffer[512];
    EXPECT_EQ(NEXA(IdentifyController)(h, buffer), 255);
    EXPECT_EQ(NEXA(ReadLogDrv)(h, 0, 0, buffer, 512), 255);
    EXPECT_EQ(NEXA(RescanSystem)(), 0);
    EXPECT_EQ(NEXA(isActive)(h), 0);
    EXPECT_EQ(NEXA(MakeHost)(1, adapter), 1);
    EXPECT_EQ(NEXA(DeviceInterface)(adapter), kNexaInterfaceFibreHost) << "unread names make no host-array host";
    NEXA(UnRegisterHostContext)(1);  // a second time: nothing left to do
    EXPECT_EQ(fake_->calls.size(), callsBefore) << "nothing may call into the released manager";

    // Registers anew to show that the release also emptied the caches. A drive handle left in one
    // would be closed by the flush of this rescan, long after it stopped being valid.
    ASSERT_EQ(RegisterHost(), 1);
    EXPECT_EQ(NEXA(RescanSystem)(), 1);
    EXPECT_EQ(fake_->badCloses, 0) << "a later flush closed a handle of the earlier registration";
}

TEST_F(ContextsTest, ReadLogDrvInfoMapsTheManagerStatusAndAlwaysTerminatesTheName) {
    struct Case {
        INFOMGR_STATUS status;
        IFACERESULT result;
        COMMANDRESULT lastError;  // 0xFFFF: left as it was
        bool named;
    };
    const Case cases[] = {
        {INFOMGR_STATUS_SUCCESS, 0, 0, true},
        // No name, and a last error that says the record was not read.
        {INFOMGR_STATUS_NO_MORE_OBJECTS, 0, 4, false},
        {INFOMGR_STATUS_UNSUPPORTED, 0, 4, false},
        {INFOMGR_STATUS_DEVICE_ERROR, 0, 4, false},
        {INFOMGR_STATUS_NOT_FOUND, 7, 2, false},
        {INFOMGR_STATUS_INVALID_PARAMETER, 240, 2, false},
    };
    ASSERT_EQ(RegisterHost(), 1);
    fakeim::Object* controller = nullptr;
    const NEXA_HANDLE h = AddController(controller);
    fakeim::Object& ld = AddLogicalDrive(*fake_, *controller, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The same record is the fake's answer and the output buffer. It goes into the call full
        // of 'x' with status 5, so the zeros expected after a failure can only come from the
        // library clearing it.
        INFOMGR_DRIVE_INFO answer;
        std::memset(&answer, 'x', sizeof answer);
        answer.wDriveStatus = 5;
        ld.SetInfo(kInfoMgrInfoDrive, answer, c.status);  // 24 bytes of 'x': no terminator of its own
        EXPECT_EQ(NEXA(ReadLogDrvInfo)(h, 1, &answer), c.result);
        if (c.lastError != 0xFFFF) {
            EXPECT_EQ(LastError(), c.lastError);
        }
        // The name has 24 bytes and byte 23 is its last. With 24 times 'x' from the manager, the
        // terminator has to replace the final character.
        EXPECT_EQ(answer.abDriveAccessName[23], 0);
        EXPECT_EQ(answer.abDriveAccessName[0], c.named ? 'x' : 0);
        EXPECT_EQ(answer.wDriveStatus, c.named ? 5 : 0);
    }
    // The only drive has target 1, so drive 2 is not found and the manager is never asked for its
    // record.
    INFOMGR_DRIVE_INFO none;
    EXPECT_EQ(NEXA(ReadLogDrvInfo)(h, 2, &none), kNexaResultNoLogicalDrive);
    EXPECT_EQ(LastError(), kNexaLastErrorMinor);
}

// Action 0 registers and 1 deregisters. Failures return 240 for both, and the last error tells
// them apart: 2 for registering, 4 for deregistering, also when the drive does not exist. An
// unknown action such as 2 fails with 2 and sends nothing.
TEST_F(ContextsTest, ManageOSRegistrationSendsRegisterOrDeregisterAndNothingForOtherActions) {
    struct Case {
        int action;
        bool driveExists;
        INFOMGR_STATUS status;
        IM_LONG sent;  // 0: nothing sent
        IFACERESULT result;
        COMMANDRESULT lastError;
    };
    const Case cases[] = {
        {0, true, INFOMGR_STATUS_SUCCESS, kInfoMgrSetRegisterDisk, 0, 0},
        {1, true, INFOMGR_STATUS_SUCCESS, kInfoMgrSetDeregisterDisk, 0, 0},
        {0, true, INFOMGR_STATUS_DEVICE_ERROR, kInfoMgrSetRegisterDisk, 240, 2},
        {1, true, INFOMGR_STATUS_DEVICE_ERROR, kInfoMgrSetDeregisterDisk, 240, 4},
        {2, true, INFOMGR_STATUS_SUCCESS, 0, 240, 2},
        {1, false, INFOMGR_STATUS_SUCCESS, 0, 240, 4},
    };
    ASSERT_EQ(RegisterHost(), 1);
    fakeim::Object* controller = nullptr;
    const NEXA_HANDLE h = AddController(controller);
    fakeim::Object& ld = AddLogicalDrive(*fake_, *controller, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ld.setStatus = c.status;
        fake_->calls.clear();
        *static_cast<COMMANDRESULT*>(dlsym(nexaLib_, "crLastError")) = 0;
        // Only target 3 was added, so 4 stands for a missing drive.
        EXPECT_EQ(NEXA(ManageOSRegistration)(h, c.driveExists ? 3 : 4, c.action), c.result);
        if (c.result != 0) {
            EXPECT_EQ(LastError(), c.lastError);
        }
        const int sets = fake_->Count("InfoMgrSetObjectInfo");
        // Needed besides the loop below, which would pass without checking anything if no request
        // had been sent.
        EXPECT_EQ(sets, c.sent != 0 ? 1 : 0);
        for (const fakeim::Call& call : fake_->calls) {
            if (call.function == "InfoMgrSetObjectInfo") {
                EXPECT_EQ(call.code, c.sent);
                EXPECT_EQ(call.object, ld.id);
            }
        }
    }
}

// Presence 0 means present. The third case pairs that 0 with a failed query, so the status must be
// checked before the value is believed.
TEST_F(ContextsTest, ControllerIsActiveOnlyWhenThePresenceQueryAnswersPresent) {
    struct Case {
        INFOMGR_STATUS status;
        std::uint8_t presence;
        int active;
    };
    const Case cases[] = {
        {INFOMGR_STATUS_SUCCESS, 0, 1}, {INFOMGR_STATUS_SUCCESS, 1, 0}, {INFOMGR_STATUS_DEVICE_ERROR, 0, 0}};
    ASSERT_EQ(RegisterHost(), 1);
    fakeim::Object* controller = nullptr;
    const NEXA_HANDLE h = AddController(controller);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        controller->SetInfo(kInfoMgrInfoPresence, INFOMGR_PRESENCE_INFO{c.presence}, c.status);
        EXPECT_EQ(NEXA(isActive)(h), c.active);
    }
    EXPECT_EQ(NEXA(isActive)(149), 0);
}

TEST_F(ContextsTest, RescanSCSIBusAsksForNewDisksThenDetectsTheControllerAgainAndFlushesTheCaches) {
    ASSERT_EQ(RegisterHost(), 1);
    fakeim::Object* controller = nullptr;
    const NEXA_HANDLE h = AddController(controller);
    AddLogicalDrive(*fake_, *controller, 0);
    struct Case {
        const char* name;
        INFOMGR_STATUS below;  // the answer to the reload of the controller alone
        // One open is the reload of the controller alone. When that is refused, the two classes
        // follow, which makes three.
        int opens;
    };
    // A device the manager cannot detect alone has both classes reopened.
    const Case cases[] = {{"the controller alone", INFOMGR_STATUS_SUCCESS, 1},
                          {"refused", INFOMGR_STATUS_INVALID_PARAMETER, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_->openBelowStatus = c.below;
        std::uint8_t info[kLogDrvInfoSize];
        // Fills the drive cache again, since the previous case flushed it. It also keeps this
        // rescan from counting as a repeat of the last one, which would open nothing.
        NEXA(ReadLogDrvInfo)(h, 0, info);
        const int openBefore = fake_->OpenHandles();
        fake_->calls.clear();
        EXPECT_EQ(NEXA(RescanSCSIBus)(h), 0);
        EXPECT_EQ(fake_->Count("InfoMgrOpenObject"), c.opens);
        EXPECT_EQ(fake_->OpenHandles(), openBefore - 1) << "the cached drive handle is closed";
        ASSERT_GE(fake_->calls.size(), 2u);
        EXPECT_EQ(fake_->calls[0].function, "InfoMgrSetObjectInfo") << "the detection finds the new nodes";
        EXPECT_EQ(fake_->calls[0].code, kInfoMgrSetRegisterDisk);
        EXPECT_EQ(fake_->calls[0].object, controller->id);
        EXPECT_EQ(fake_->calls[0].dataOut, std::vector<std::uint8_t>(10, 0));
        EXPECT_EQ(fake_->calls[1].function, "InfoMgrOpenObject");
        EXPECT_EQ(fake_->calls[1].object, controller->id) << "the reload names the controller";
        EXPECT_EQ(fake_->calls[1].code, kInfoMgrObjectHostArrayReload);
        EXPECT_EQ(fake_->badCloses, 0);
    }
}

// A repeated rescan may skip the costly reopening only if it names the same controller, follows
// within a short time and no drive was read in between. Asking isActive does not end that state.
// The registration request goes out in every case, so new disks are still announced.
TEST_F(ContextsTest, ARescanRightAfterOneOfTheSameControllerRegistersAgainAndReopensNothing) {
    ASSERT_EQ(RegisterHost(), 1);
    fakeim::Object* controller = nullptr;
    const NEXA_HANDLE h = AddController(controller);
    fakeim::Object* other = nullptr;
    const NEXA_HANDLE o = AddController(other);
    AddLogicalDrive(*fake_, *controller, 0);
    std::uint8_t info[kLogDrvInfoSize];
    const auto isActive = NEXA(isActive);
    const auto readDrive = NEXA(ReadLogDrvInfo);
    struct Case {
        const char* name;
        std::function<void()> between;
        NEXA_HANDLE second;
        int opens;  // of the second rescan
    };
    const Case cases[] = {
        {"nothing between", [] {}, h, 0},
        {"only asked whether it answers", [&] { isActive(h); }, h, 0},
        {"a drive read between", [&] { readDrive(h, 0, info); }, h, 1},
        {"another controller", [] {}, o, 1},
        {"a second later", [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }, h, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NEXA(ReadLogDrvInfo)(h, 0, info);  // no rescan of an earlier case counts
        ASSERT_EQ(NEXA(RescanSCSIBus)(h), 0);
        c.between();
        // Cleared after the step in between, so that only the second rescan is counted.
        fake_->calls.clear();
        EXPECT_EQ(NEXA(RescanSCSIBus)(c.second), 0);
        EXPECT_EQ(fake_->Count("InfoMgrOpenObject"), c.opens);
        EXPECT_EQ(fake_->Count("InfoMgrSetObjectInfo"), 1) << "the registration is always sent";
    }
    // Never twice running.
    NEXA(ReadLogDrvInfo)(h, 0, info);
    // The first rescan reopens, the second is skipped and the third must reopen again. A skipped
    // rescan thus does not excuse the next one, and a caller that rescans without pause still gets
    // a real detection.
    ASSERT_EQ(NEXA(RescanSCSIBus)(h), 0);
    ASSERT_EQ(NEXA(RescanSCSIBus)(h), 0);
    fake_->calls.clear();
    EXPECT_EQ(NEXA(RescanSCSIBus)(h), 0);
    EXPECT_EQ(fake_->Count("InfoMgrOpenObject"), 1);
}

}  // namespace
