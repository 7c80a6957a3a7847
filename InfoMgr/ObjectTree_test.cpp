// Handles: the storage they keep while children are open, and the values every call refuses.
#include "ObjectTree.h"

#include <gtest/gtest.h>

#include "testing/Tree.h"

namespace infomgr {
namespace {

using testing::Host;

using InfoMgrHandles = testing::TreeTest;

TEST_F(InfoMgrHandles, HandleStorageLastsWhileChildrenAreOpen) {
    Configure("[kInfoMgrObjectHostArray]\nfake0.so\n");
    Fake(0).hosts = {Host(1), Host(2)};
    INFOMGR_HANDLE cls = Open(kInfoMgrObjectHostArray);
    INFOMGR_HANDLE a = Enum(cls, kInfoMgrObjectHostController, 0);
    INFOMGR_HANDLE b = Enum(cls, kInfoMgrObjectHostController, 1);
    EXPECT_EQ(Ctx().Handles().StoredCount(), 3u);
    EXPECT_EQ(Close(cls), 0);
    EXPECT_EQ(Ctx().Handles().StoredCount(), 3u);
    EXPECT_EQ(Ctx().Handles().Find(a)->parent->openChildren, 2);
    EXPECT_EQ(Close(a), 0);
    EXPECT_EQ(Ctx().Handles().StoredCount(), 2u);
    EXPECT_EQ(Close(b), 0);
    EXPECT_EQ(Ctx().Handles().StoredCount(), 0u);
}

TEST_F(InfoMgrHandles, ClosedAncestorsStayStoredWhileADescendantIsOpen) {
    // The class handle first, or the controller handle first: then the class handle has no
    // open child left, but the closed controller handle still refers to it.
    for (bool classFirst : {true, false}) {
        SCOPED_TRACE(classFirst ? "class handle closed first" : "controller handle closed first");
        Configure("[kInfoMgrObjectHostArray]\nfake0.so\n");
        Fake(0).hosts = {Host(1, {testing::Physical("P1", 1)})};
        INFOMGR_HANDLE cls = Open(kInfoMgrObjectHostArray);
        INFOMGR_HANDLE hc = Enum(cls, kInfoMgrObjectHostController, 0);
        INFOMGR_HANDLE pd = Enum(hc, kInfoMgrObjectPhysicalDisk, 0);
        ASSERT_NE(pd, nullptr);
        EXPECT_EQ(Close(classFirst ? cls : hc), 0);
        EXPECT_EQ(Close(classFirst ? hc : cls), 0);
        // The disk's route walks its handle chain up to the class handle.
        EXPECT_EQ(Ctx().Handles().StoredCount(), 3u);
        INFOMGR_VERSION_INFO v{};
        EXPECT_EQ(Get(pd, kInfoMgrInfoVersion, &v, sizeof v), 0);
        EXPECT_EQ(Close(pd), 0);
        EXPECT_EQ(Ctx().Handles().StoredCount(), 0u);
    }
}

TEST_F(InfoMgrHandles, ClosedOrForeignHandlesAreInvalid) {
    Configure("[kInfoMgrObjectHostArray]\nfake0.so\n");
    Fake(0).hosts = {Host(1)};
    INFOMGR_HANDLE cls = Open(kInfoMgrObjectHostArray);
    INFOMGR_HANDLE hc = Enum(cls, kInfoMgrObjectHostController, 0);
    IM_BYTE stranger[64] = {};
    IM_BYTE buffer[84];
    ASSERT_EQ(Close(cls), 0);  // still stored: its child is open
    EXPECT_EQ(Close(cls), INFOMGR_STATUS_INVALID_HANDLE);
    EXPECT_EQ(Get(cls, kInfoMgrInfoVersion, buffer, 20), INFOMGR_STATUS_INVALID_HANDLE);
    EXPECT_EQ(Close(stranger), INFOMGR_STATUS_INVALID_HANDLE);
    EXPECT_EQ(Close(nullptr), INFOMGR_STATUS_INVALID_HANDLE);
    EXPECT_EQ(Get(stranger, kInfoMgrInfoVersion, buffer, 20), INFOMGR_STATUS_INVALID_HANDLE);
    EXPECT_EQ(Close(hc), 0);
    EXPECT_EQ(Close(hc), INFOMGR_STATUS_INVALID_HANDLE);
    EXPECT_EQ(Ctx().Handles().StoredCount(), 0u);
}

// Every call that takes a handle refuses each value that names no open handle alike.
TEST_F(InfoMgrHandles, EveryCallRefusesAValueOfNoOpenHandle) {
    Configure("[kInfoMgrObjectHostArray]\nfake0.so\n");
    Fake(0).hosts = {Host(1, {testing::Physical("P1", 1)}), Host(2)};
    INFOMGR_HANDLE cls = Open(kInfoMgrObjectHostArray);
    INFOMGR_HANDLE parentClosed = Enum(cls, kInfoMgrObjectHostController, 0);
    INFOMGR_HANDLE belowClosed = Enum(parentClosed, kInfoMgrObjectPhysicalDisk, 0);
    ASSERT_EQ(Close(parentClosed), 0);  // stored while its child is open
    INFOMGR_HANDLE released = Enum(cls, kInfoMgrObjectHostController, 1);
    ASSERT_EQ(Close(released), 0);
    INFOMGR_HANDLE reusedOld = Enum(cls, kInfoMgrObjectHostController, 1);
    ASSERT_EQ(Close(reusedOld), 0);
    INFOMGR_HANDLE reusedNew = Enum(cls, kInfoMgrObjectHostController, 1);  // takes the storage reusedOld had
    ASSERT_NE(reusedNew, nullptr);
    IM_BYTE stranger[64] = {};
    struct Case {
        const char* name;
        INFOMGR_HANDLE h;
    } cases[] = {
        {"null", nullptr},
        {"small number", reinterpret_cast<INFOMGR_HANDLE>(0x1)},
        {"foreign address", stranger},
        {"closed, child still open", parentClosed},
        {"closed and released", released},
        {"closed, storage given to a newer handle", reusedOld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IM_BYTE buffer[84] = {};
        IM_DWORD length = sizeof buffer;
        EXPECT_EQ(Get(c.h, kInfoMgrInfoVersion, buffer, sizeof buffer), INFOMGR_STATUS_INVALID_HANDLE);
        EXPECT_EQ(api::SetObjectInfo(Ctx(), c.h, kInfoMgrSetRegisterDisk, 0, buffer, &length),
                  INFOMGR_STATUS_INVALID_HANDLE);
        EXPECT_EQ(api::ControlObject(Ctx(), c.h, kInfoMgrControlBmic, 1, buffer, &length, nullptr, 0),
                  INFOMGR_STATUS_INVALID_HANDLE);
        EXPECT_EQ(api::NotImplementedOnHandle(Ctx(), c.h), INFOMGR_STATUS_INVALID_HANDLE);
        INFOMGR_STATUS st = 0;
        EXPECT_EQ(Enum(c.h, kInfoMgrObjectPhysicalDisk, 0, &st), nullptr);
        EXPECT_EQ(st, INFOMGR_STATUS_INVALID_HANDLE);
        EXPECT_EQ(Close(c.h), INFOMGR_STATUS_INVALID_HANDLE);
    }
    // The handles the refused ones lived beside still answer, and close once.
    INFOMGR_VERSION_INFO v{};
    for (INFOMGR_HANDLE h : {cls, belowClosed, reusedNew}) {
        EXPECT_EQ(Get(h, kInfoMgrInfoVersion, &v, sizeof v), 0);
        EXPECT_EQ(Close(h), 0);
    }
    EXPECT_EQ(Ctx().Handles().StoredCount(), 0u);
}

}  // namespace
}  // namespace infomgr
