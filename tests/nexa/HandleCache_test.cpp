// The physical-device and logical-drive handle caches behind the block-access slots.
#include "NexaFixture.h"

namespace {

using HandleCacheTest = NexaTest;

// Checks how block reads find a device by bus and target, using the fake manager's call record and
// its count of open handles. AddDisk hangs a disk below a controller and scripts the address that
// the cache reads while it is filled. The tests then read a block, which fills the cache on first
// use, and compare the number of enumeration calls and open handles with what one fill should
// cost.
fakeim::Object& AddDisk(fakeim::State& fake, fakeim::Object& controller, INFOMGR_OBJECT_TYPE type, std::uint8_t bus,
                        std::uint8_t target) {
    fakeim::Object& d = fake.AddChild(controller, type);
    d.SetInfo(kInfoMgrInfoScsiAddressing, INFOMGR_SCSI_ADDRESSING_INFO{bus, target, 0});
    return d;
}

int EnumCalls(const fakeim::State& fake) { return fake.Count("InfoMgrEnumObject"); }

TEST_F(HandleCacheTest, SendsToTheDeviceAtTheAddressAndTheLaterOfTwoWithOneAddressWins) {
    ASSERT_EQ(RegisterHost(), 1);
    fakeim::Object* controller = nullptr;
    const NEXA_HANDLE h = AddController(controller);
    // The first two disks share address 1/2 and the third has 2/1, so swapping bus and target
    // would also send a read to the wrong object.
    AddDisk(*fake_, *controller, kInfoMgrObjectPhysicalDisk, 1, 2);
    fakeim::Object& later = AddDisk(*fake_, *controller, kInfoMgrObjectPhysicalDisk, 1, 2);
    fakeim::Object& other = AddDisk(*fake_, *controller, kInfoMgrObjectPhysicalDisk, 2, 1);
    const int openBefore = fake_->OpenHandles();
    std::uint8_t block[512];
    EXPECT_EQ(NEXA(ReadPhysicalBlock)(h, 1, 2, 7, block, 512), 0);
    EXPECT_EQ(NEXA(ReadPhysicalBlock)(h, 2, 1, 7, block, 512), 0);
    const auto controls = fake_->Controls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].object, later.id);
    EXPECT_EQ(controls[1].object, other.id);
    // Three handles come from the enumeration and one is closed when its address is taken over,
    // which leaves two more than before.
    EXPECT_EQ(fake_->OpenHandles(), openBefore + 2) << "the replaced handle is closed";
    EXPECT_EQ(EnumCalls(*fake_), 4) << "three disks and the end, once";
}

TEST_F(HandleCacheTest, AControllerWithoutDevicesIsFilledOnceAndAnswersNoSuchDevice) {
    ASSERT_EQ(RegisterHost(), 1);
    fakeim::Object* controller = nullptr;
    const NEXA_HANDLE h = AddController(controller);
    std::uint8_t block[512];
    EXPECT_EQ(NEXA(ReadPhysicalBlock)(h, 0, 0, 0, block, 512), kNexaResultNoPhysicalDevice);
    EXPECT_EQ(NEXA(ReadPhysicalBlock)(h, 0, 1, 0, block, 512), kNexaResultNoPhysicalDevice);
    EXPECT_EQ(NEXA(ReadLogDrv)(h, 0, 0, block, 512), kNexaResultNoLogicalDrive);
    // The second physical read adds no call, so an empty cache counts as filled; the logical read
    // adds one for its own cache.
    EXPECT_EQ(EnumCalls(*fake_), 2) << "one enumeration per cache";
    EXPECT_TRUE(fake_->Controls().empty());
}

TEST_F(HandleCacheTest, FillEndsOnAnInvalidControllerHandleAndAfterIndex255) {
    ASSERT_EQ(RegisterHost(), 1);
    ControllerContext lost = BlankContext();  // no manager handle: every index is invalid
    const NEXA_HANDLE h = NEXA(RegisterCtlrContext)(&lost);
    std::uint8_t block[512];
    EXPECT_EQ(NEXA(ReadLogDrv)(h, 0, 0, block, 512), kNexaResultNoLogicalDrive);
    EXPECT_EQ(EnumCalls(*fake_), 1);

    fakeim::Object* controller = nullptr;
    const NEXA_HANDLE refusing = AddController(controller);
    controller->enumStatus = INFOMGR_STATUS_UNSUPPORTED;  // skipped at every index
    // Drops the call made for the lost context, so that the count below covers the refusing
    // controller alone.
    fake_->calls.clear();
    EXPECT_EQ(NEXA(ReadLogDrv)(refusing, 0, 0, block, 512), kNexaResultNoLogicalDrive);
    // Indexes 0 to 255 make 256 calls, because this status does not end the fill the way an
    // invalid handle does.
    EXPECT_EQ(EnumCalls(*fake_), 256);
    EXPECT_EQ(fake_->calls.back().index, 255);
}

TEST_F(HandleCacheTest, ADiskWithoutReadableAddressIsNotCachedAndItsHandleIsClosed) {
    ASSERT_EQ(RegisterHost(), 1);
    fakeim::Object* controller = nullptr;
    const NEXA_HANDLE h = AddController(controller);
    fakeim::Object& ld = fake_->AddChild(*controller, kInfoMgrObjectLogicalDisk);
    ld.FailInfo(kInfoMgrInfoScsiAddressing, INFOMGR_STATUS_DEVICE_ERROR);
    const int openBefore = fake_->OpenHandles();
    std::uint8_t block[512];
    EXPECT_EQ(NEXA(ReadLogDrv)(h, 0, 0, block, 512), kNexaResultNoLogicalDrive);
    // Enumerating the disk opened a handle, so an unchanged count proves it was closed once its
    // address could not be read.
    EXPECT_EQ(fake_->OpenHandles(), openBefore);
}

}  // namespace
