// Route levels, positions written into the path and the odometer over alternatives.
#include "Path.h"

#include <gtest/gtest.h>

#include "testing/Tree.h"

namespace infomgr {
namespace {

using testing::Chassis;
using testing::Host;
using testing::Logical;
using testing::Physical;
using testing::Remote;

// Builds small fake device trees, opens handles along chosen chains and checks the routes CPath
// derives from them. The chain of Enum calls matters as much as the tree: each handle passed
// through fixes a level, and each type skipped leaves one free. The tests compare level states,
// written indexes and identity fields, then step through the alternatives. OpenFC prepares the
// Fibre Channel cases, while the host-array case sets up its own configuration.
class RouteLevels : public testing::TreeTest {
protected:
    // The class type and hosts are put into the fake before the class is opened, so the tree is
    // ready when Open runs.
    void OpenFC(std::vector<testing::FakeNode> hosts) {
        Configure("[kInfoMgrObjectFibreChannel]\nfake0.so\n");
        Fake(0).classType = kInfoMgrObjectFibreChannel;
        Fake(0).hosts = std::move(hosts);
        cls_ = Open(kInfoMgrObjectFibreChannel);
    }
    // The result of Find is dereferenced unchecked, so h must be a handle that is still stored.
    const CInfoMgrHandle& H(INFOMGR_HANDLE h) { return *Ctx().Handles().Find(h); }
    INFOMGR_HANDLE cls_ = nullptr;
};

TEST_F(RouteLevels, OdometerTurnsTheFirstFreeLevelFastest) {
    // The disk is behind one remote device seen through two controllers, in two chassis.
    OpenFC({Host(1, {Remote("W", {Chassis("C1", {Physical("P", 1)}), Chassis("C2", {Physical("P", 1)})})}),
            Host(2, {Remote("W", {Chassis("C1", {Physical("P", 1)})})})});
    // Going from the class straight to the remote device, and from there to the disk, skips the
    // controller and the chassis. Those are the two levels left to turn.
    INFOMGR_HANDLE rd = Enum(cls_, kInfoMgrObjectRemoteDevice, 0);
    INFOMGR_HANDLE pd = Enum(rd, kInfoMgrObjectPhysicalDisk, 0);
    ASSERT_NE(pd, nullptr);
    IM_DEVICEPATH path{};
    CPath route(H(pd), path);
    std::vector<LIST_STATE> states;
    for (const DeviceAttribute& l : route.Levels()) states.push_back(l.state);
    // class (fixed), host controller (start), remote device (fixed), chassis (start), the disk (fixed).
    EXPECT_EQ(states, (std::vector<LIST_STATE>{kLevelFixed, kLevelStart, kLevelFixed, kLevelStart, kLevelFixed}));
    struct Route {
        IM_WORD host;
        IM_DWORD chassis;
        bool operator==(const Route&) const = default;
    };
    std::vector<Route> routes{{path.wHostCtlrIndex, path.dwChassisIndex}};
    while (route.NextPath(&path) == 0) routes.push_back({path.wHostCtlrIndex, path.dwChassisIndex});
    // The controller turns first; after {1, 0} it wraps to 0 and carries into the chassis. {1, 1}
    // appears although the second controller was given only C1: the levels are combined from
    // separate lists without asking whether that pair was reported together.
    EXPECT_EQ(routes, (std::vector<Route>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(route.NextPath(nullptr), INFOMGR_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(path.stSharedLibraryIndex.pIM_SOIndex, reinterpret_cast<void*>(testing::FakeEntry(0)));
}

// All five levels are found in the handle chain, so the second controller adds no alternative and
// the first NextPath already reports the end.
TEST_F(RouteLevels, HandleChainFixesEveryLevel) {
    OpenFC({Host(1, {Remote("W", {Chassis("C1", {Physical("P", 1)})})}), Host(2, {Remote("W")})});
    INFOMGR_HANDLE hc = Enum(cls_, kInfoMgrObjectHostController, 0);
    // Chassis are not enumerated below remote devices, but a chassis lists its remote devices.
    INFOMGR_HANDLE ch = Enum(hc, kInfoMgrObjectChassis, 0);
    INFOMGR_HANDLE rd = Enum(ch, kInfoMgrObjectRemoteDevice, 0);
    INFOMGR_HANDLE pd = Enum(rd, kInfoMgrObjectPhysicalDisk, 0);
    ASSERT_NE(pd, nullptr);
    IM_DEVICEPATH path{};
    CPath route(H(pd), path);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(path.abChassisSerialNumber)), "C1");
    EXPECT_EQ(path.bScsiId, 1);
    EXPECT_EQ(route.NextPath(&path), kRoutesExhausted);
}

// Disk 6 is the first in C2 but the second below the remote device, hence index 1. The chassis is
// not in the handle chain; it comes from the front of the disk's own chassis list, and its index 1
// is C2's place below the remote device.
TEST_F(RouteLevels, FibreChannelLogicalDiskCountsAcrossChassisOfItsRemoteDevice) {
    OpenFC({Host(1, {Remote("W", {Chassis("C1", {Logical(5)}), Chassis("C2", {Logical(6)})})})});
    INFOMGR_HANDLE ld = Enum(cls_, kInfoMgrObjectLogicalDisk, 1);
    IM_DEVICEPATH path{};
    CPath route(H(ld), path);
    EXPECT_EQ(path.dwLogicalVolumeNumber, 6u);
    EXPECT_EQ(path.dwLogDrvIndex, 1u);
    EXPECT_EQ(path.dwChassisIndex, 1u);
}

TEST_F(RouteLevels, HostArrayDiskOfTheControllerUsesTheNextParentType) {
    Configure("[kInfoMgrObjectHostArray]\nfake0.so\n");
    Fake(0).hosts = {Host(1, {Remote("R", {Physical("A", 1)}), Physical("B", 2), Physical("C", 3)})};
    INFOMGR_HANDLE cls = Open(kInfoMgrObjectHostArray);
    // The class lists the disks as A, B, C, so index 2 is C, which hangs directly on the
    // controller, and index 0 is A behind R.
    INFOMGR_HANDLE own = Enum(cls, kInfoMgrObjectPhysicalDisk, 2);
    INFOMGR_HANDLE behind = Enum(cls, kInfoMgrObjectPhysicalDisk, 0);
    IM_DEVICEPATH path{};
    CPath ownRoute(H(own), path);
    EXPECT_EQ(path.bScsiId, 3);
    EXPECT_EQ(path.dwPhyDrvIndex, 2u);  // its position among every disk the controller knows
    // The same path is used again: building a route clears it first, so nothing of C's route
    // remains.
    CPath behindRoute(H(behind), path);
    EXPECT_EQ(path.dwPhyDrvIndex, 0u);  // its position below the remote device
    EXPECT_EQ(std::string(reinterpret_cast<char*>(path.abControllerSerialNumber)), "R");
}

}  // namespace
}  // namespace infomgr
