// What device objects answer: the length rule, refused codes, version answers and the
// retry over routes with the failure of best priority.
#include "DeviceObject.h"

#include <gtest/gtest.h>

#include <cstring>

#include "testing/Tree.h"

namespace infomgr {
namespace {

using testing::Host;
using testing::Logical;
using testing::Physical;
using testing::Remote;

// Drives device objects through the public api calls against a fake plug-in, and judges them by
// the status and bytes that reach the caller as well as by the requests the fake has logged. The
// fixtures set the configuration and the fake's hosts before opening a class object, since opening
// enumerates them, and then clear the log so that later counts cover the call under test. A hook
// replaces the fake's answer with a status, or returns nullopt to leave that answer in place. The
// derived fixture sets up one disk reachable over two controllers, where routes and failure
// priority matter.
class DeviceObjects : public testing::TreeTest {
protected:
    // Host array: one controller with a remote device (one disk, one logical disk) and a disk of its own.
    void OpenArray() {
        Configure("[kInfoMgrObjectHostArray]\nfake0.so\n");
        Fake(0).hosts = {Host(1, {Remote("RA", {Physical("P1", 1), Logical(0)}), Physical("P2", 2), Logical(1)})};
        cls_ = Open(kInfoMgrObjectHostArray);
        hc_ = Enum(cls_, kInfoMgrObjectHostController, 0);
        rd_ = Enum(hc_, kInfoMgrObjectRemoteDevice, 0);
        pd_ = Enum(hc_, kInfoMgrObjectPhysicalDisk, 1);
        ld_ = Enum(hc_, kInfoMgrObjectLogicalDisk, 1);
        // The controller has a single logical disk directly under it, so an entry at index 1
        // exists because its list also takes in the one below the remote device.
        ASSERT_NE(ld_, nullptr);
        Fake(0).log.clear();
    }
    // Takes length by value, so a length written back by the call is lost here; a test that checks
    // it has to call the api directly.
    INFOMGR_STATUS Control(INFOMGR_HANDLE h, IM_LONG code, void* request, IM_DWORD length, IM_DWORD direction = 1) {
        return api::ControlObject(Ctx(), h, code, direction, request, &length, nullptr, 0);
    }
    INFOMGR_HANDLE cls_ = nullptr, hc_ = nullptr, rd_ = nullptr, pd_ = nullptr, ld_ = nullptr;
};

// The record has 84 bytes. A caller length of 10 gets the first 10 and the truncated status, 100
// gets all 84 and the larger status, and 84 leaves the plug-in's status alone.
TEST_F(DeviceObjects, HostDeviceInfoFollowsTheLengthRule) {
    OpenArray();
    struct Case {
        IM_DWORD length;
        INFOMGR_STATUS status;
        IM_DWORD copied;
    } cases[] = {{10, INFOMGR_STATUS_BUFFER_TRUNCATED, 10}, {100, INFOMGR_STATUS_BUFFER_LARGER, 84}, {84, 0, 84}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        IM_BYTE buffer[120];
        // The 0xEE fill marks untouched bytes: for length 10, buffer[9] must hold the answer and
        // buffer[10] still the fill.
        std::memset(buffer, 0xEE, sizeof buffer);
        IM_DWORD length = c.length;
        EXPECT_EQ(api::GetObjectInfo(Ctx(), hc_, kInfoMgrInfoHostDevice, 0, buffer, &length), c.status);
        // The caller's length stays as it was passed, even when fewer bytes were copied.
        EXPECT_EQ(length, c.length);
        // The fake fills its answer with the request code plus the byte's offset, so the last
        // copied byte proves both the right request and the right position.
        EXPECT_EQ(buffer[c.copied - 1], static_cast<IM_BYTE>(IM_CMD_GET_HOST_DEVICE_INFO + c.copied - 1));
        EXPECT_EQ(buffer[c.copied], 0xEE);
        // The plug-in is asked for the full record whatever the caller's length, because
        // truncation happens afterwards.
        EXPECT_EQ(Fake(0).log.back().length, 84u);
    }
}

// The codes 0x11 and 0x92 on either side show that just the two values are refused, not a range. A
// refusal must leave the log empty, while an accepted command sends exactly one request.
TEST_F(DeviceObjects, RefusesBmic90And91BeforeAnyRequest) {
    OpenArray();
    struct Case {
        INFOMGR_HANDLE* h;
        IM_BYTE command;
        INFOMGR_STATUS status;
    } cases[] = {{&hc_, 0x90, INFOMGR_STATUS_UNSUPPORTED},
                 {&hc_, 0x91, INFOMGR_STATUS_UNSUPPORTED},
                 {&rd_, 0x90, INFOMGR_STATUS_UNSUPPORTED},
                 {&rd_, 0x91, INFOMGR_STATUS_UNSUPPORTED},
                 {&hc_, 0x11, 0},
                 {&rd_, 0x92, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(c.command));
        Fake(0).log.clear();
        INFOMGR_BMIC_REQUEST b{};
        b.bCommand = c.command;
        EXPECT_EQ(Control(*c.h, kInfoMgrControlBmic, &b, sizeof b), c.status);
        EXPECT_EQ(Fake(0).log.size(), c.status == 0 ? 1u : 0u);
    }
}

// The remote controller of the fibre class has its own kind row, so the refusal is checked here
// again, along with the request code its accepted commands turn into.
TEST_F(DeviceObjects, FibreRemoteControllerRefusesBmic90AndAnswersOthers) {
    Configure("[kInfoMgrObjectFibreChannel]\nfake0.so\n");
    Fake(0).classType = kInfoMgrObjectFibreChannel;
    Fake(0).hosts = {Host(1, {Remote("W")})};
    INFOMGR_HANDLE rd = Enum(Open(kInfoMgrObjectFibreChannel), kInfoMgrObjectRemoteDevice, 0);
    Fake(0).log.clear();
    INFOMGR_BMIC_REQUEST b{};
    b.bCommand = 0x90;
    EXPECT_EQ(Control(rd, kInfoMgrControlBmic, &b, sizeof b), INFOMGR_STATUS_UNSUPPORTED);
    EXPECT_TRUE(Fake(0).log.empty());
    b.bCommand = 0x11;
    EXPECT_EQ(Control(rd, kInfoMgrControlBmic, &b, sizeof b), 0);
    EXPECT_EQ(Fake(0).log.back().code, IM_CMD_BMIC_REMOTE_CTLR);
}

// A code missing from the kind's table is refused before a request is sent, which the empty log at
// the end confirms for the whole list.
TEST_F(DeviceObjects, UnansweredCodesAreUnsupported) {
    OpenArray();
    IM_BYTE buffer[64] = {};
    IM_DWORD length = sizeof buffer;
    EXPECT_EQ(api::ControlObject(Ctx(), hc_, kInfoMgrControlEnvironmentVariable, 1, buffer, &length, nullptr, 0),
              INFOMGR_STATUS_UNSUPPORTED);
    EXPECT_EQ(Get(hc_, kInfoMgrInfoFibreDevice, buffer, 20), INFOMGR_STATUS_UNSUPPORTED);
    EXPECT_EQ(Get(pd_, kInfoMgrInfoDrive, buffer, 26), INFOMGR_STATUS_UNSUPPORTED);
    EXPECT_EQ(Control(pd_, kInfoMgrControlBmic, buffer, 8), INFOMGR_STATUS_UNSUPPORTED);
    // Logical disks do answer this set type, so support depends on the kind of object and not on
    // the code alone.
    EXPECT_EQ(api::SetObjectInfo(Ctx(), pd_, kInfoMgrSetRegisterDisk, 0, buffer, &length), INFOMGR_STATUS_UNSUPPORTED);
    // Version is a code the disk answers; it is the flags value of 1 that is refused, hence a bad
    // argument and not an unsupported code.
    EXPECT_EQ(api::GetObjectInfo(Ctx(), pd_, kInfoMgrInfoVersion, 1, buffer, &length), INFOMGR_STATUS_BAD_ARGUMENT);
    EXPECT_TRUE(Fake(0).log.empty());
}

// The object fills in the first two fields and the build word itself, and takes the last two
// details from the plug-in. The build word 0x000C1402 reads as month 0x0C = 12, day 0x14 = 20 and
// year 2, with major and minor zero.
TEST_F(DeviceObjects, VersionCarriesBuildWordAndPluginVersions) {
    OpenArray();
    INFOMGR_VERSION_INFO v{};
    ASSERT_EQ(Get(ld_, kInfoMgrInfoVersion, &v, sizeof v), 0);
    EXPECT_EQ(v.dwInfoMgrVersion, 0x01034201u);
    EXPECT_EQ(v.bVersionQualifier, 5);
    EXPECT_EQ(v.dwVersionDetails1, 0x000C1402u);
    EXPECT_EQ(v.dwVersionDetails2, 0x00010002u);
    EXPECT_EQ(v.dwVersionDetails3, 7u);
    EXPECT_EQ(Fake(0).log.back().code, IM_CMD_GET_LOG_DRIVE_VERSION);

    Fake(0).log.clear();
    INFOMGR_VERSION_INFO c{};
    ASSERT_EQ(Get(cls_, kInfoMgrInfoVersion, &c, sizeof c), 0);
    EXPECT_EQ(c.dwInfoMgrVersion, 0x01034201u);
    EXPECT_EQ(c.bVersionQualifier, 5);
    // The OR is zero only when all three details are zero: a class object has no plug-in version
    // to report and sends no request.
    EXPECT_EQ(c.dwVersionDetails1 | c.dwVersionDetails2 | c.dwVersionDetails3, 0u);
    EXPECT_TRUE(Fake(0).log.empty());
}

// Extra caller bytes do not stop a pass-through request; it is sent and the length rule then
// reports the larger buffer. The zeroed record is valid, since null data and command pointers are
// accepted with zero sizes.
TEST_F(DeviceObjects, ScsiPassThroughLongerThanTheRecordSendsTheRecord) {
    OpenArray();
    std::vector<IM_BYTE> caller(sizeof(INFOMGR_SCSI_REQUEST) + 8, 0);
    EXPECT_EQ(Control(pd_, kInfoMgrControlScsi, caller.data(), static_cast<IM_DWORD>(caller.size())),
              INFOMGR_STATUS_BUFFER_LARGER);
    EXPECT_EQ(Fake(0).log.back().code, IM_CMD_SCSI_PHYS_DRIVE);
}

// Bus, target and logical unit are given the distinct values 8, 9 and 7, so a swap of two fields
// anywhere between the path and the caller's record would fail the test.
TEST_F(DeviceObjects, ScsiAddressReachesTheCallerInOrder) {
    Configure("[kInfoMgrObjectFibreChannel]\nfake0.so\n");
    Fake(0).classType = kInfoMgrObjectFibreChannel;
    Fake(0).hosts = {Host(1, {Remote("W", {testing::Chassis("C", {Physical("P", 9, 8, 7)})})})};
    // Answers just the address request and builds it from the path received, which also proves
    // that the path carries the disk's address; other requests keep the fake's answer.
    Fake(0).hook = [](IM_REQUEST& r) -> std::optional<int> {
        if (r.stCmdBuf.wCommand != IM_CMD_GET_PHYS_DRIVE_SCSI_ADDR) return std::nullopt;
        auto* a = static_cast<IM_SCSI_ADDR_INFO*>(r.stCmdBuf.pBuffer);
        *a = {r.stDevPath.bBusNumber, r.stDevPath.bScsiId, r.stDevPath.bLun};
        return 0;
    };
    INFOMGR_HANDLE pd = Enum(Open(kInfoMgrObjectFibreChannel), kInfoMgrObjectPhysicalDisk, 0);
    INFOMGR_SCSI_ADDRESSING_INFO a{};
    ASSERT_EQ(Get(pd, kInfoMgrInfoScsiAddressing, &a, 3), 0);
    EXPECT_EQ(a.bBus, 8);
    EXPECT_EQ(a.bTargetID, 9);
    EXPECT_EQ(a.bLun, 7);
    EXPECT_EQ(Fake(0).log.back().length, 3u);
}

// These set types need neither a buffer nor a length from the caller, because the object supplies
// its own record of 26 or 10 bytes. The hook's status must come back unchanged, as there is no
// caller length to apply the length rule to.
TEST_F(DeviceObjects, LogicalDiskSetTypesSendZeroRecordsWithoutCallerBuffers) {
    OpenArray();
    Fake(0).hook = [](IM_REQUEST&) { return std::optional<int>(INFOMGR_STATUS_BUFFER_LARGER); };
    EXPECT_EQ(api::SetObjectInfo(Ctx(), ld_, kInfoMgrSetDeregisterDisk, 0, nullptr, nullptr),
              INFOMGR_STATUS_BUFFER_LARGER);
    EXPECT_EQ(Fake(0).log.back().code, IM_CMD_DEREGISTER_LOG_DRIVE);
    EXPECT_EQ(Fake(0).log.back().length, 26u);
    EXPECT_EQ(api::SetObjectInfo(Ctx(), ld_, kInfoMgrSetRegisterDisk, 0, nullptr, nullptr),
              INFOMGR_STATUS_BUFFER_LARGER);
    EXPECT_EQ(Fake(0).log.back().code, IM_CMD_REGISTER_LOG_DRIVE);
    EXPECT_EQ(Fake(0).log.back().length, 10u);
}

// The request has the full 10 bytes even though the caller hands over 4, and the rest is zero. The
// value 0x0203 appears as 3, 2 because the low byte comes first in memory.
TEST_F(DeviceObjects, RegisterNewDiskSendsTheCallersRecord) {
    OpenArray();
    IM_REGNEWDISK reg{};
    reg.wDataType = 1;
    reg.type.wBmicLun = 0x0203;
    IM_DWORD length = 4;  // only the first four bytes are taken
    EXPECT_EQ(api::SetObjectInfo(Ctx(), hc_, kInfoMgrSetRegisterDisk, 0, &reg, &length),
              INFOMGR_STATUS_BUFFER_TRUNCATED);
    EXPECT_EQ(Fake(0).log.back().buffer, (std::vector<IM_BYTE>{1, 0, 3, 2, 0, 0, 0, 0, 0, 0}));
    // Unlike the logical disk's set types, this one takes its record from the caller, so a null
    // buffer is an error.
    EXPECT_EQ(api::SetObjectInfo(Ctx(), rd_, kInfoMgrSetRegisterDisk, 0, nullptr, &length),
              INFOMGR_STATUS_BAD_ARGUMENT);
}

class DeviceRoutes : public DeviceObjects {
protected:
    // One disk known through two host-array controllers; every request fails by controller.
    void OpenShared(INFOMGR_STATUS first, INFOMGR_STATUS second) {
        // The priority test calls this once per case, so hosts, hook and log of the previous case
        // must go first.
        Fake(0).Reset();
        Configure("[kInfoMgrObjectHostArray]\nfake0.so\n");
        Fake(0).hosts = {Host(1, {Physical("P", 1)}), Host(2, {Physical("P", 1)})};
        cls_ = Open(kInfoMgrObjectHostArray);
        Fake(0).log.clear();
        // Set after opening, because a hook that fails every request would also fail the
        // enumeration that finds the disk. Index 0 is the first controller's route.
        Fake(0).hook = [first, second](IM_REQUEST& r) -> std::optional<int> {
            return r.stDevPath.wHostCtlrIndex == 0 ? first : second;
        };
    }
    std::vector<IM_WORD> HostIndices() {
        std::vector<IM_WORD> v;
        for (const auto& r : Fake(0).log) v.push_back(r.path.wHostCtlrIndex);
        return v;
    }
};

// Not found wins over a device error in either order, so priority decides and not the sequence of
// routes. A success on the second route hides the first failure, whereas -2 ends the loop after
// one request although the second route would have succeeded.
TEST_F(DeviceRoutes, FailureOfBestPriorityWinsOverAllRoutes) {
    struct Case {
        INFOMGR_STATUS first, second, expected;
        size_t requests;
    } cases[] = {
        {INFOMGR_STATUS_DEVICE_ERROR, INFOMGR_STATUS_NOT_FOUND, INFOMGR_STATUS_NOT_FOUND, 2},
        {INFOMGR_STATUS_NOT_FOUND, INFOMGR_STATUS_DEVICE_ERROR, INFOMGR_STATUS_NOT_FOUND, 2},
        {INFOMGR_STATUS_DEVICE_ERROR, 0, 0, 2},
        {-2, 0, INFOMGR_STATUS_BAD_ARGUMENT, 1},  // returned at once
        {INFOMGR_STATUS_INVALID_PARAMETER, INFOMGR_STATUS_NOT_IMPLEMENTED, INFOMGR_STATUS_NOT_IMPLEMENTED, 2},
        // A status outside the valid set is still a failure.
        {0x1234, 0x1234, 0x1234, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.first << " " << c.second);
        OpenShared(c.first, c.second);
        INFOMGR_HANDLE pd = Enum(cls_, kInfoMgrObjectPhysicalDisk, 0);
        INFOMGR_VERSION_INFO v{};
        EXPECT_EQ(Get(pd, kInfoMgrInfoVersion, &v, sizeof v), c.expected);
        // The log was cleared before Enum, so the count also shows that enumerating the already
        // known disk sends nothing.
        EXPECT_EQ(Fake(0).log.size(), c.requests);
    }
}

// With both routes tried, not found would win; the device error and the single index 0 show that
// the second controller was not asked.
TEST_F(DeviceRoutes, HandleThroughOneControllerHasOnlyThatRoute) {
    OpenShared(INFOMGR_STATUS_DEVICE_ERROR, INFOMGR_STATUS_NOT_FOUND);
    INFOMGR_HANDLE hc = Enum(cls_, kInfoMgrObjectHostController, 0);
    INFOMGR_HANDLE pd = Enum(hc, kInfoMgrObjectPhysicalDisk, 0);
    INFOMGR_VERSION_INFO v{};
    EXPECT_EQ(Get(pd, kInfoMgrInfoVersion, &v, sizeof v), INFOMGR_STATUS_DEVICE_ERROR);
    EXPECT_EQ(HostIndices(), std::vector<IM_WORD>{0});
}

// Handles opened before a reload stay usable after their device has gone. The parent check answers
// for them without a request, except for pass-through on the remote device and for calls on a host
// controller, which has no parent controller to check.
TEST_F(DeviceObjects, LostObjectsAnswerNotFoundExceptRemotePassThrough) {
    OpenArray();
    Fake(0).hosts = {};  // everything is gone, the controller too
    // Opening with the reload type makes the class enumerate again, which is how the objects learn
    // that their devices are gone.
    ASSERT_NE(Open(kInfoMgrObjectHostArrayReload), nullptr);
    Fake(0).log.clear();
    IM_BYTE buffer[84];
    INFOMGR_BMIC_REQUEST b{};
    b.bCommand = 0x11;
    EXPECT_EQ(Get(pd_, kInfoMgrInfoScsiAddressing, buffer, 3), INFOMGR_STATUS_NOT_FOUND);
    EXPECT_EQ(Get(rd_, kInfoMgrInfoPresence, buffer, 1), INFOMGR_STATUS_NOT_FOUND);
    EXPECT_EQ(api::SetObjectInfo(Ctx(), ld_, kInfoMgrSetDeregisterDisk, 0, nullptr, nullptr), INFOMGR_STATUS_NOT_FOUND);
    EXPECT_TRUE(Fake(0).log.empty());
    EXPECT_EQ(Control(rd_, kInfoMgrControlBmic, &b, sizeof b), 0);
    EXPECT_EQ(Fake(0).log.size(), 1u);
    // A vanished host controller is still asked, and the plug-in's answer returned.
    Fake(0).hook = [](IM_REQUEST& r) -> std::optional<int> {
        if (r.stCmdBuf.wCommand == IM_CMD_GET_HOST_DEVICE_INFO) return INFOMGR_STATUS_NOT_FOUND;
        return std::nullopt;
    };
    EXPECT_EQ(Get(hc_, kInfoMgrInfoHostDevice, buffer, 84), INFOMGR_STATUS_NOT_FOUND);
    EXPECT_EQ(Fake(0).log.back().code, IM_CMD_GET_HOST_DEVICE_INFO);
    // Handles of vanished objects must still close without error; the children are closed before
    // the class.
    for (INFOMGR_HANDLE h : {ld_, pd_, rd_, hc_, cls_}) EXPECT_EQ(Close(h), 0);
}

}  // namespace
}  // namespace infomgr
