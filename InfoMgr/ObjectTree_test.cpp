// Handles and the storage they keep while children are open.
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
    EXPECT_EQ(static_cast<CInfoMgrHandle*>(a)->parent->openChildren, 2);
    EXPECT_EQ(Close(a), 0);
    EXPECT_EQ(Ctx().Handles().StoredCount(), 2u);
    EXPECT_EQ(Close(b), 0);
    EXPECT_EQ(Ctx().Handles().StoredCount(), 0u);
}

TEST_F(InfoMgrHandles, ClosedAncestorsStayStoredWhileADescendantIsOpen) {
    Configure("[kInfoMgrObjectHostArray]\nfake0.so\n");
    Fake(0).hosts = {Host(1, {testing::Physical("P1", 1)})};
    INFOMGR_HANDLE cls = Open(kInfoMgrObjectHostArray);
    INFOMGR_HANDLE hc = Enum(cls, kInfoMgrObjectHostController, 0);
    INFOMGR_HANDLE pd = Enum(hc, kInfoMgrObjectPhysicalDisk, 0);
    ASSERT_NE(pd, nullptr);
    EXPECT_EQ(Close(cls), 0);
    EXPECT_EQ(Close(hc), 0);
    // The disk's route walks its handle chain up to the class handle.
    EXPECT_EQ(Ctx().Handles().StoredCount(), 3u);
    INFOMGR_VERSION_INFO v{};
    EXPECT_EQ(Get(pd, kInfoMgrInfoVersion, &v, sizeof v), 0);
    EXPECT_EQ(Close(pd), 0);
    EXPECT_EQ(Ctx().Handles().StoredCount(), 0u);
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

}  // namespace
}  // namespace infomgr
