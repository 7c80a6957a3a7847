// Detection: the requests it sends, instance numbering, merge of devices found again,
// reload, and the bound on plug-ins that never say "no more".
#include "DeviceManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "testing/Tree.h"

namespace infomgr {
namespace {

using testing::Host;
using testing::Logical;
using testing::Physical;
using testing::Remote;

// One section with one plug-in, which the tests script through Fake(0).
constexpr char kArrayConfig[] = "[kInfoMgrObjectHostArray]\nfake0.so\n";
constexpr char kFCConfig[] = "[kInfoMgrObjectFibreChannel]\nfake0.so\n";

// The part of a request that the tests compare: command, position on the command's own level, and
// parent type. The defaulted comparison lets whole vectors be checked at once.
struct Sent {
    IM_WORD code;
    IM_DWORD index;
    IM_DWORD parentType;
    bool operator==(const Sent&) const = default;
};

// Reduces the plug-in's log to comparable entries. Each command has its own counter in the path,
// so the switch picks the one it enumerates; an unlisted command gets index 0.
std::vector<Sent> SentRequests(const testing::FakePlugin& p) {
    std::vector<Sent> sent;
    for (const testing::LoggedRequest& r : p.log) {
        IM_DWORD index = 0;
        switch (r.code) {
            case IM_CMD_ENUM_HOST_CTLR: index = r.path.wHostCtlrIndex; break;
            case IM_CMD_ENUM_REMOTE_DEVICE:
            case IM_CMD_ENUM_REMOTE_CTLR: index = r.path.dwRemoteDeviceIndex; break;
            case IM_CMD_ENUM_CHASSIS: index = r.path.dwChassisIndex; break;
            case IM_CMD_ENUM_PHYS_DRIVE: index = r.path.dwPhyDrvIndex; break;
            case IM_CMD_ENUM_LOG_DRIVE: index = r.path.dwLogDrvIndex; break;
            default: break;
        }
        sent.push_back({r.code, index, r.path.dwParentType});
    }
    return sent;
}

// GoogleTest finds this by argument-dependent lookup and uses it to print mismatches, with parent
// types in hex as in the expected lists.
void PrintTo(const Sent& s, std::ostream* os) {
    *os << "{" << s.code << ", " << s.index << ", " << std::hex << s.parentType << "}";
}

using DeviceDetection = testing::TreeTest;

// Fixes the exact request order: a remote device's disks come before its next sibling, and the
// host's own disks after all remote devices.
TEST_F(DeviceDetection, HostArrayWalkSendsRequestsDepthFirst) {
    Configure(kArrayConfig);
    Fake(0).hosts = {Host(1, {Remote("RA", {Physical("P1", 1), Physical("P2", 2), Logical(0)}), Physical("P3", 3)})};
    INFOMGR_HANDLE cls = Open(kInfoMgrObjectHostArray);
    ASSERT_NE(cls, nullptr);
    // Codes 1, 27, 4 and 5 ask for hosts, remote devices, physical and logical disks; 0x8007 and
    // 0x8000 are the remote device and the host as parent. Each list ends with one request that
    // finds nothing: two disks behind the remote device take indexes 0, 1 and 2. The last entry
    // still shows 0x8000 because host requests do not reset the parent type.
    const std::vector<Sent> expected = {
        {1, 0, 0},      {27, 0, 0},      {4, 0, 0x8007}, {4, 1, 0x8007}, {4, 2, 0x8007}, {5, 0, 0x8007},
        {5, 1, 0x8007}, {27, 1, 0x8007}, {4, 0, 0x8000}, {4, 1, 0x8000}, {5, 0, 0x8000}, {1, 1, 0x8000},
    };
    EXPECT_EQ(SentRequests(Fake(0)), expected);
    EXPECT_EQ(EnumAll(cls, kInfoMgrObjectPhysicalDisk).size(), 3u);
    INFOMGR_HANDLE hc = Enum(cls, kInfoMgrObjectHostController, 0);
    INFOMGR_HANDLE rd = Enum(hc, kInfoMgrObjectRemoteDevice, 0);
    // The remote device lists just P1 and P2, as P3 hangs directly below the host.
    EXPECT_EQ(EnumAll(rd, kInfoMgrObjectPhysicalDisk).size(), 2u);
    // The controller lists every disk below it, also those behind its remote device.
    EXPECT_EQ(EnumAll(hc, kInfoMgrObjectPhysicalDisk).size(), 3u);
    EXPECT_EQ(EnumAll(hc, kInfoMgrObjectLogicalDisk).size(), 1u);
}

TEST_F(DeviceDetection, FibreChannelKeepsFortySerialBytesAndMergesOnThem) {
    Configure(kFCConfig);
    std::string serial(60, 'S');
    std::string other = serial;
    // Index 50 lies beyond the 40 bytes that are kept, so both disks end up with the same stored
    // serial.
    other[50] = 'X';  // differs after character 40 only
    Fake(0).classType = kInfoMgrObjectFibreChannel;
    Fake(0).hosts = {Host(1, {Remote("W1", {testing::Chassis("C1", {Physical(serial, 4), Physical(other, 4)})})})};
    INFOMGR_HANDLE cls = Open(kInfoMgrObjectFibreChannel);
    std::vector<INFOMGR_HANDLE> disks = EnumAll(cls, kInfoMgrObjectPhysicalDisk);
    ASSERT_EQ(disks.size(), 1u);
    const auto& id = static_cast<CDevice*>(Object(disks[0]))->Identity();
    // Reading the field as a C string also proves that the byte after the fortieth is zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(id.abPDSerialNumber)), std::string(40, 'S'));
}

// A volume seen through two controllers must become one object with two ancestors, not two
// objects.
TEST_F(DeviceDetection, LogicalDiskReportedByTwoControllersIsOneObject) {
    Configure(kArrayConfig);
    Fake(0).hosts = {Host(1, {Logical(0)}), Host(2, {Logical(0)})};
    INFOMGR_HANDLE cls = Open(kInfoMgrObjectHostArray);
    std::vector<INFOMGR_HANDLE> all = EnumAll(cls, kInfoMgrObjectLogicalDisk);
    ASSERT_EQ(all.size(), 1u);
    for (IM_LONG i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        INFOMGR_HANDLE hc = Enum(cls, kInfoMgrObjectHostController, i);
        INFOMGR_HANDLE ld = Enum(hc, kInfoMgrObjectLogicalDisk, 0);
        ASSERT_NE(ld, nullptr);
        // Objects are compared and not handles, since the question is whether both routes lead to
        // the same device.
        EXPECT_EQ(Object(ld), Object(all[0]));
    }
    EXPECT_EQ(Object(all[0])->GetList(kInfoMgrObjectHostController)->size(), 2u);
}

TEST_F(DeviceDetection, PhysicalDiskDifferingOnlyInLunAddressIsTheSameObject) {
    Configure(kArrayConfig);
    testing::FakeNode a = Physical("P", 1), b = Physical("P", 1);
    // One byte of the answer differs between the two disks, so a second object would mean that
    // this address counts towards identity.
    b.answer[251] = 0x99;  // abCtlrLunInfo
    Fake(0).hosts = {Host(1, {a}), Host(2, {b})};
    INFOMGR_HANDLE cls = Open(kInfoMgrObjectHostArray);
    EXPECT_EQ(EnumAll(cls, kInfoMgrObjectPhysicalDisk).size(), 1u);
}

// Objects must survive a reload at the same address and in the same list position, so that handles
// opened earlier keep working.
TEST_F(DeviceDetection, ReloadKeepsKnownObjectsAndHandles) {
    Configure(kArrayConfig);
    Fake(0).hosts = {Host(1, {Physical("P1", 1), Physical("P2", 2)})};
    INFOMGR_HANDLE cls = Open(kInfoMgrObjectHostArray);
    INFOMGR_HANDLE hc = Enum(cls, kInfoMgrObjectHostController, 0);
    INFOMGR_HANDLE p2 = Enum(hc, kInfoMgrObjectPhysicalDisk, 1);
    CInfoMgr* hcObject = Object(hc);

    // P2 is gone, P3 is new.
    Fake(0).hosts = {Host(1, {Physical("P1", 1), Physical("P3", 3)})};
    // No parent is passed, so the whole class is detected again.
    INFOMGR_HANDLE again = Open(kInfoMgrObjectHostArrayReload);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Object(again), Object(cls));
    EXPECT_EQ(Object(Enum(again, kInfoMgrObjectHostController, 0)), hcObject);
    // Lost objects keep their place; the new one follows.
    std::vector<INFOMGR_HANDLE> disks = EnumAll(again, kInfoMgrObjectPhysicalDisk);
    // P1 and the lost P2 keep indexes 0 and 1, and the new P3 is appended at 2.
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(Object(disks[1]), Object(p2));
    // An empty ancestor list is how a lost device shows.
    EXPECT_EQ(Object(p2)->GetList(kInfoMgrObjectHostController)->size(), 0u);
    EXPECT_EQ(Object(disks[0])->GetList(kInfoMgrObjectHostController)->size(), 1u);  // found again

    IM_BYTE addr[3];
    // The lost disk has no ancestor left and answers NOT_FOUND, while P1, found again, answers the
    // same request.
    EXPECT_EQ(Get(p2, kInfoMgrInfoScsiAddressing, addr, 3), INFOMGR_STATUS_NOT_FOUND);
    EXPECT_EQ(Get(disks[0], kInfoMgrInfoScsiAddressing, addr, 3), 0);
    // A handle of a lost device can still be closed normally.
    EXPECT_EQ(Close(p2), 0);
}

TEST_F(DeviceDetection, AReloadBelowAControllerDetectsThatControllerAlone) {
    Configure(kArrayConfig);
    Fake(0).hosts = {Host(1, {Physical("P1", 1)}), Host(2, {Physical("P2", 2), Physical("P3", 3)})};
    INFOMGR_HANDLE cls = Open(kInfoMgrObjectHostArray);
    INFOMGR_HANDLE first = Enum(cls, kInfoMgrObjectHostController, 0);
    INFOMGR_HANDLE second = Enum(cls, kInfoMgrObjectHostController, 1);
    INFOMGR_HANDLE p1 = Enum(first, kInfoMgrObjectPhysicalDisk, 0);
    INFOMGR_HANDLE p3 = Enum(second, kInfoMgrObjectPhysicalDisk, 1);

    // Both controllers changed; only the second is asked.
    Fake(0).hosts = {Host(1, {}), Host(2, {Physical("P2", 2), Physical("P4", 4)})};
    // Drops the requests of the first open, so the log holds those of the reload alone.
    Fake(0).log.clear();
    INFOMGR_HANDLE again = nullptr;
    ASSERT_EQ(api::OpenObject(Ctx(), second, kInfoMgrObjectHostArrayReload, &again, nullptr, nullptr), 0);
    EXPECT_EQ(Object(again), Object(second));
    // No host request (code 1) appears, because the controller is taken as known. The first entry
    // has parent type 0, as the path starts afresh and no disk has been asked for yet.
    const std::vector<Sent> expected = {
        {27, 0, 0}, {4, 0, 0x8000}, {4, 1, 0x8000}, {4, 2, 0x8000}, {5, 0, 0x8000},
    };
    EXPECT_EQ(SentRequests(Fake(0)), expected);
    // The second controller has index 1, and the requests must carry it although no host request
    // was sent to set it.
    for (const testing::LoggedRequest& r : Fake(0).log) EXPECT_EQ(r.path.wHostCtlrIndex, 1);
    std::vector<INFOMGR_HANDLE> disks = EnumAll(second, kInfoMgrObjectPhysicalDisk);
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(Object(disks[1]), Object(p3)) << "a lost disk keeps its place";
    EXPECT_EQ(Object(p3)->GetList(kInfoMgrObjectHostController)->size(), 0u);
    EXPECT_EQ(Object(disks[0])->GetList(kInfoMgrObjectHostController)->size(), 1u);
    // The plug-in no longer reports P1 below the first controller, but that controller was not
    // asked, so P1 keeps its ancestor.
    EXPECT_EQ(Object(p1)->GetList(kInfoMgrObjectHostController)->size(), 1u) << "the other controller is left alone";
    IM_BYTE addr[3];
    EXPECT_EQ(Get(disks[2], kInfoMgrInfoScsiAddressing, addr, 3), 0) << "the new disk answers";

    // Not a reload, another class, a disk, the class object: refused, nothing sent.
    const std::tuple<INFOMGR_HANDLE, INFOMGR_OBJECT_TYPE, INFOMGR_STATUS> refused[] = {
        {second, kInfoMgrObjectHostArray, INFOMGR_STATUS_BAD_ARGUMENT},
        {second, kInfoMgrObjectFibreChannelReload, INFOMGR_STATUS_BAD_ARGUMENT},
        {p1, kInfoMgrObjectHostArrayReload, INFOMGR_STATUS_INVALID_PARAMETER},
        {cls, kInfoMgrObjectHostArrayReload, INFOMGR_STATUS_INVALID_PARAMETER},
    };
    // The first two cases fail in OpenObject: one is no reload, and for the other no Fibre Channel
    // class object is open. The last two get as far as DetectBelow, which refuses them before it
    // sends a request.
    for (const auto& [parent, type, status] : refused) {
        SCOPED_TRACE(type);
        Fake(0).log.clear();
        INFOMGR_HANDLE h = nullptr;
        EXPECT_EQ(api::OpenObject(Ctx(), parent, type, &h, nullptr, nullptr), status);
        EXPECT_EQ(h, nullptr);
        EXPECT_TRUE(Fake(0).log.empty());
    }
}

// Covers two limits of 256: detection stops asking below one parent, and enumeration stops
// answering, even where the stored list is longer.
TEST_F(DeviceDetection, BoundsEachListAt256Positions) {
    Configure(kArrayConfig);
    // Host 0 never says "no more" for physical disks; host 1 has 44 disks of its own.
    std::vector<testing::FakeNode> second;
    // The serials differ, so none of the 44 disks merge and the expected total stays exact.
    for (int i = 0; i < 44; ++i) second.push_back(Physical(std::string("Q").append(std::to_string(i)), 1));
    Fake(0).hosts = {Host(1), Host(2, second)};
    // An empty result leaves the request to the fake's normal handling; a number is returned as
    // the plug-in's status.
    Fake(0).hook = [](IM_REQUEST& r) -> std::optional<int> {
        if (r.stCmdBuf.wCommand != IM_CMD_ENUM_PHYS_DRIVE || r.stDevPath.wHostCtlrIndex != 0) return std::nullopt;
        auto* d = static_cast<IM_PHY_DRV_DETAILS*>(r.stCmdBuf.pBuffer);
        // The index makes each serial unique (E0, E1 and so on). Equal serials would merge into
        // one object and hide the count.
        std::snprintf(reinterpret_cast<char*>(d->abPDSerialNumber), 40, "E%u", r.stDevPath.dwPhyDrvIndex);
        return 0;
    };
    INFOMGR_HANDLE cls = Open(kInfoMgrObjectHostArray);
    INFOMGR_HANDLE hc = Enum(cls, kInfoMgrObjectHostController, 0);
    EXPECT_EQ(EnumAll(hc, kInfoMgrObjectPhysicalDisk).size(), 256u);
    // 256 disks of the first host and 44 of the second make 300 in the class list.
    EXPECT_EQ(Object(cls)->GetList(kInfoMgrObjectPhysicalDisk)->size(), 300u);
    INFOMGR_STATUS st;
    // Index 255 is the last that can be reached, although the list goes on to 299.
    EXPECT_EQ(Enum(cls, kInfoMgrObjectPhysicalDisk, 255, &st) != nullptr, true);
    INFOMGR_HANDLE past = Enum(cls, kInfoMgrObjectPhysicalDisk, 256, &st);
    EXPECT_EQ(st, INFOMGR_STATUS_NO_MORE_OBJECTS);
    EXPECT_EQ(past, nullptr);
}

// A failing host controller request ends the walk; of the cases here, just Fibre Channel with an
// invalid parameter makes the open itself fail.
TEST_F(DeviceDetection, HostControllerFailureEndsTheWalkWithTheClassStatus) {
    // The first plug-in fails with an answer, so the second one's status is final.
    struct Case {
        const char* name;
        INFOMGR_OBJECT_TYPE type;
        int second;
        INFOMGR_STATUS expected;
    } cases[] = {
        {"host array, invalid parameter", kInfoMgrObjectHostArray, -1, 0},
        {"host array, no memory", kInfoMgrObjectHostArray, INFOMGR_STATUS_NO_MEMORY, 0},
        {"fibre channel, invalid parameter", kInfoMgrObjectFibreChannel, -1, INFOMGR_STATUS_INVALID_PARAMETER},
        {"fibre channel, device error", kInfoMgrObjectFibreChannel, INFOMGR_STATUS_DEVICE_ERROR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes outlive a loop pass, so hooks and logs of the previous case are cleared first.
        Fake(0).Reset();
        Fake(1).Reset();
        const std::string section =
            c.type == kInfoMgrObjectHostArray ? "kInfoMgrObjectHostArray" : "kInfoMgrObjectFibreChannel";
        Configure("[" + section + "]\nfake0.so\nfake1.so\n");
        Fake(0).hook = [](IM_REQUEST& r) -> std::optional<int> {
            if (r.stCmdBuf.wCommand != IM_CMD_ENUM_HOST_CTLR) return std::nullopt;
            // The byte written here is what makes this a failure with an answer, so the walk's
            // status comes from the second plug-in.
            static_cast<IM_BYTE*>(r.stCmdBuf.pBuffer)[0] = 1;
            return INFOMGR_STATUS_DEVICE_ERROR;
        };
        Fake(1).hook = [&c](IM_REQUEST& r) -> std::optional<int> {
            if (r.stCmdBuf.wCommand != IM_CMD_ENUM_HOST_CTLR) return std::nullopt;
            return c.second;
        };
        INFOMGR_HANDLE h = nullptr;
        EXPECT_EQ(api::OpenObject(Ctx(), nullptr, c.type, &h, nullptr, nullptr), c.expected);
        // A handle must be returned exactly when the open succeeds; on failure h stays null.
        EXPECT_EQ(h != nullptr, c.expected == 0);
        if (h != nullptr) {
            EXPECT_EQ(Close(h), 0);
        }
    }
}

// The configuration names another class only. The host array still opens, and its enumeration ends
// at once.
TEST_F(DeviceDetection, ClassWithoutPluginsHasNoChildren) {
    Configure("[kInfoMgrObjectFibreChannel]\n");
    INFOMGR_HANDLE cls = Open(kInfoMgrObjectHostArray);
    ASSERT_NE(cls, nullptr);
    INFOMGR_STATUS st;
    EXPECT_EQ(Enum(cls, kInfoMgrObjectHostController, 0, &st), nullptr);
    EXPECT_EQ(st, INFOMGR_STATUS_NO_MORE_OBJECTS);
}

TEST_F(DeviceDetection, HostSCSIKeepsTheWholeSerial) {
    Configure("[kInfoMgrObjectHostSCSI]\nfake0.so\n");
    // The class object is built directly because OpenObject refuses host SCSI, so the
    // initialisation that OpenObject would run has to be requested here, before the constructor
    // looks up the class.
    ASSERT_EQ(api::InitStatus(Ctx()), 0);
    Fake(0).classType = kInfoMgrObjectHostSCSI;
    std::string serial(251, 'Z');
    Fake(0).hosts = {Host(1, {Physical(serial, 2)})};
    CSCSIDeviceManager scsi(Ctx());
    ASSERT_EQ(scsi.IMBX_OpenObject(), 0);
    const auto* disks = scsi.GetList(kInfoMgrObjectPhysicalDisk);
    ASSERT_EQ(disks->size(), 1u);
    const auto& id = static_cast<CDevice*>(disks->front())->Identity();
    // Compares all 251 bytes by length, so the check does not depend on a terminating zero.
    EXPECT_EQ(std::memcmp(id.abPDSerialNumber, serial.data(), 251), 0);
}

}  // namespace
}  // namespace infomgr
