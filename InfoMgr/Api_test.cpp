// The interface calls: refusals before initialisation, argument checks, handles and
// their open-child counts, and whole trees of both classes read end to end.
#include "Api.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "ConfigFile.h"
#include "DeviceObject.h"
#include "testing/Tree.h"

namespace infomgr {
namespace {

using testing::Chassis;
using testing::Host;
using testing::Logical;
using testing::Physical;
using testing::Remote;

using InfoMgrInterface = testing::TreeTest;

// Checks that certain refusals happen without any initialisation, which the last expectation
// confirms.
TEST_F(InfoMgrInterface, RefusesBeforeInitialisation) {
    Configure("[kInfoMgrObjectHostArray]\nfake0.so\n");
    // An arbitrary non-null marker that is compared but not dereferenced. If it survives the call,
    // the output was not written.
    INFOMGR_HANDLE untouched = reinterpret_cast<INFOMGR_HANDLE>(0x1234);
    for (INFOMGR_OBJECT_TYPE type : {kInfoMgrObjectHostSCSI, kInfoMgrObjectSystem, kInfoMgrObjectHostSCSIReload}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(api::OpenObject(Ctx(), nullptr, type, &untouched, nullptr, nullptr), INFOMGR_STATUS_NOT_IMPLEMENTED);
        EXPECT_EQ(untouched, reinterpret_cast<INFOMGR_HANDLE>(0x1234));
    }
    // Its address serves as a non-null reserved argument; the value plays no part.
    IM_DWORD reserved = 0;
    INFOMGR_HANDLE child = nullptr;
    // The null parent would give INVALID_HANDLE if it were looked up, so BAD_ARGUMENT shows that
    // the argument check comes first.
    EXPECT_EQ(api::EnumObject(Ctx(), nullptr, kInfoMgrObjectHostController, 0, &child, nullptr, &reserved),
              INFOMGR_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(api::EnumObject(Ctx(), nullptr, kInfoMgrObjectHostController, 0, nullptr, nullptr, nullptr),
              INFOMGR_STATUS_BAD_ARGUMENT);
    // This reads the context's stored status. Calling api::InitStatus here would run the
    // initialisation and defeat the test.
    EXPECT_EQ(Ctx().InitStatus(), kStatusNotInitialised);
}

// A failed initialisation is kept: later calls return the same status and print nothing more, even
// after the file appears.
TEST_F(InfoMgrInterface, MissingFileIsReportedOnceAndKept) {
    // A new context replaces the fixture's one, so no earlier initialisation can influence the
    // result.
    ctx_ = std::make_unique<ProcessContext>(testing::FakeLoader());  // no file written
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(api::InitStatus(Ctx()), INFOMGR_STATUS_INVALID_PARAMETER);
    INFOMGR_HANDLE h = nullptr;
    EXPECT_EQ(api::OpenObject(Ctx(), nullptr, kInfoMgrObjectHostArray, &h, nullptr, nullptr),
              INFOMGR_STATUS_INVALID_PARAMETER);
    dir_.Write("[kInfoMgrObjectHostArray]\n");  // too late: the status is never recomputed
    EXPECT_EQ(api::InitStatus(Ctx()), INFOMGR_STATUS_INVALID_PARAMETER);
    // h is still null, yet the initialisation status wins because CloseObject returns it before
    // looking at the handle.
    EXPECT_EQ(api::CloseObject(Ctx(), h), INFOMGR_STATUS_INVALID_PARAMETER);
    // Four calls were made, and the exact comparison allows the message a single time.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), kConfigMissingMessage);
}

TEST_F(InfoMgrInterface, OpenChecksTypeAndArguments) {
    Configure("[kInfoMgrObjectHostArray]\n");
    INFOMGR_HANDLE h = reinterpret_cast<INFOMGR_HANDLE>(0x1);
    IM_DWORD reserved = 0;
    // A host controller is an object type but not a class that can be opened, so it reaches the
    // default case of the type switch.
    EXPECT_EQ(api::OpenObject(Ctx(), nullptr, kInfoMgrObjectHostController, &h, nullptr, nullptr),
              INFOMGR_STATUS_UNSUPPORTED);
    // Any non-null parent will do here, since a parent with a non-reload type is refused whatever
    // it points to.
    EXPECT_EQ(api::OpenObject(Ctx(), &reserved, kInfoMgrObjectHostArray, &h, nullptr, nullptr),
              INFOMGR_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(api::OpenObject(Ctx(), nullptr, kInfoMgrObjectHostArray, &h, nullptr, &reserved),
              INFOMGR_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(api::OpenObject(Ctx(), nullptr, kInfoMgrObjectHostArray, nullptr, nullptr, nullptr),
              INFOMGR_STATUS_BAD_ARGUMENT);
    // A section without plug-ins still opens: the detection finds nothing and ends with success.
    EXPECT_EQ(api::OpenObject(Ctx(), nullptr, kInfoMgrObjectHostArray, &h, nullptr, nullptr), 0);
    EXPECT_NE(h, nullptr);
}

// Separates three outcomes: child types illegal below the class, legal types with no object at the
// index, and objects found.
TEST_F(InfoMgrInterface, EnumerationChecksLegalityAndEnd) {
    Configure("[kInfoMgrObjectHostArray]\nfake0.so\n[kInfoMgrObjectFibreChannel]\nfake1.so\n");
    Fake(0).hosts = {Host(1)};
    Fake(1).classType = kInfoMgrObjectFibreChannel;
    Fake(1).hosts = {Host(2, {Remote("W")})};
    INFOMGR_HANDLE ha = Open(kInfoMgrObjectHostArray);
    INFOMGR_HANDLE fc = Open(kInfoMgrObjectFibreChannel);
    // Each array class has one host, so index 0 succeeds and index 1 is past the end; -1 is
    // answered like the end, not as a bad argument. Remote controllers are legal below Fibre
    // Channel and unsupported below the host array.
    struct Case {
        INFOMGR_HANDLE parent;
        IM_DWORD type;
        IM_LONG index;
        INFOMGR_STATUS status;
    } cases[] = {
        {ha, kInfoMgrObjectHostController, 0, 0},
        {ha, kInfoMgrObjectHostController, 1, INFOMGR_STATUS_NO_MORE_OBJECTS},
        {ha, kInfoMgrObjectHostController, -1, INFOMGR_STATUS_NO_MORE_OBJECTS},
        {ha, kInfoMgrObjectRemoteController, 0, INFOMGR_STATUS_UNSUPPORTED},
        {fc, kInfoMgrObjectRemoteController, 0, 0},
        {ha, kInfoMgrObjectChassis, 0, INFOMGR_STATUS_NOT_IMPLEMENTED},
        {ha, kInfoMgrObjectEnvironmentVariable, 0, INFOMGR_STATUS_UNSUPPORTED},
        {ha, kInfoMgrObjectRemoteDevice, 0, INFOMGR_STATUS_NO_MORE_OBJECTS},  // legal, none known
        {nullptr, kInfoMgrObjectHostController, 0, INFOMGR_STATUS_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.type << " " << c.index);
        // Starts non-null, so a null afterwards proves that the call cleared it.
        INFOMGR_HANDLE child = reinterpret_cast<INFOMGR_HANDLE>(0x1);
        EXPECT_EQ(api::EnumObject(Ctx(), c.parent, c.type, c.index, &child, nullptr, nullptr), c.status);
        // The child must be null exactly when the call failed.
        EXPECT_EQ(child == nullptr, c.status != 0);
        if (child != nullptr) {
            EXPECT_EQ(Close(child), 0);
        }
    }
}

TEST_F(InfoMgrInterface, LockAndRegisterAreNotImplemented) {
    Configure("[kInfoMgrObjectHostArray]\n");
    INFOMGR_HANDLE cls = Open(kInfoMgrObjectHostArray);
    EXPECT_EQ(api::NotImplementedOnHandle(Ctx(), cls), INFOMGR_STATUS_NOT_IMPLEMENTED);
    // The handle is resolved first, so a null one is not hidden behind NOT_IMPLEMENTED.
    EXPECT_EQ(api::NotImplementedOnHandle(Ctx(), nullptr), INFOMGR_STATUS_INVALID_HANDLE);
}

// The version structure is longer than 4 and shorter than 32 bytes, so the two lengths hit the
// truncated and the larger case. The 32-byte buffer has room for both.
TEST_F(InfoMgrInterface, ClassVersionFollowsTheLengthRule) {
    Configure("[kInfoMgrObjectHostArray]\n");
    INFOMGR_HANDLE cls = Open(kInfoMgrObjectHostArray);
    IM_BYTE buffer[32];
    IM_DWORD length = 4;
    EXPECT_EQ(api::GetObjectInfo(Ctx(), cls, kInfoMgrInfoVersion, 0, buffer, &length), INFOMGR_STATUS_BUFFER_TRUNCATED);
    // Set afresh because the call receives the length by pointer.
    length = 32;
    EXPECT_EQ(api::GetObjectInfo(Ctx(), cls, kInfoMgrInfoVersion, 0, buffer, &length), INFOMGR_STATUS_BUFFER_LARGER);
    // The class object looks at the information type before the length, so this is unsupported
    // whatever the buffer size.
    EXPECT_EQ(api::GetObjectInfo(Ctx(), cls, kInfoMgrInfoHostDevice, 0, buffer, &length), INFOMGR_STATUS_UNSUPPORTED);
    EXPECT_EQ(api::SetObjectInfo(Ctx(), cls, kInfoMgrSetRegisterDisk, 0, buffer, &length), INFOMGR_STATUS_UNSUPPORTED);
}

// Walks the whole tree below h: every legal child type, every object, every information
// type each kind answers; closes every handle it opened.
class InfoMgrWholeTree : public testing::TreeTest {
protected:
    // Reads the object itself first, then recurses into its children with one level less. An
    // object reachable through several parents is visited once per route.
    void Walk(INFOMGR_HANDLE h, IM_DWORD classType, int depth) {
        CInfoMgr* object = Object(h);
        // An object without an entry in the kind table is not read, but its children are still
        // walked.
        if (const DeviceKind* kind = FindDeviceKind(classType, object->GetType())) {
            for (const Answer& a : kind->info) {
                IM_BYTE buffer[128] = {};
                // The length matches the answer's size exactly, which is why plain success is
                // expected and not the truncated or larger status.
                IM_DWORD length = a.size;
                EXPECT_EQ(api::GetObjectInfo(Ctx(), h, a.code, 0, buffer, &length), 0) << kind->name << " " << a.code;
                ++answered_[kind->name];
            }
        }
        // An object at depth 0 has been read by now; it is just not enumerated further.
        if (depth == 0) return;
        for (IM_DWORD type : {kInfoMgrObjectHostController, kInfoMgrObjectRemoteDevice, kInfoMgrObjectChassis,
                              kInfoMgrObjectPhysicalDisk, kInfoMgrObjectLogicalDisk}) {
            // A nonzero result means the child type is not legal below this object, so it is
            // skipped and not treated as a failure.
            if (object->IsSupportedEnumeration(type) != 0) continue;
            for (INFOMGR_HANDLE child : EnumAll(h, type)) {
                Walk(child, classType, depth - 1);
                // A child is closed after its whole subtree, so no handle is closed while one
                // opened below it is still open.
                EXPECT_EQ(Close(child), 0);
            }
        }
    }
    // Number of answers read per kind name, added up over both classes.
    std::map<std::string, int> answered_;
};

TEST_F(InfoMgrWholeTree, BothClassesAnswerEveryInformationTypeAndCloseCleanly) {
    Configure("[kInfoMgrObjectHostArray]\nfake0.so\n[kInfoMgrObjectFibreChannel]\nfake1.so\n");
    // This tree supplies the four array kinds, and the Fibre Channel chain below it the other
    // five, which makes the nine names checked at the end.
    Fake(0).hosts = {Host(1, {Remote("RA"), Physical("P1", 1), Physical("P2", 2), Logical(0), Logical(1)})};
    Fake(1).classType = kInfoMgrObjectFibreChannel;
    Fake(1).hosts = {
        Host(2, {Remote("W", {Chassis("C", {Physical("F1", 1), Physical("F2", 2), Logical(0), Logical(1)})})})};
    for (IM_DWORD cls : {kInfoMgrObjectHostArray, kInfoMgrObjectFibreChannel}) {
        INFOMGR_HANDLE h = Open(cls);
        // Depth 3 covers class, host, remote device and chassis. Fibre Channel disks hang one
        // level deeper but are still read, because the ancestors list them directly too.
        Walk(h, cls, 3);
        EXPECT_EQ(Close(h), 0);
    }
    // Both class handles are closed by now, so a remaining entry would be a handle that the walk
    // or the API leaked.
    EXPECT_EQ(Ctx().Handles().StoredCount(), 0u);
    // Each kind was read, through every route the walk took.
    for (const char* kind :
         {"CArrayHostController", "CArrayRemoteDevice", "CArrayPhysicalDisk", "CArrayLogicalDisk", "CFCHostController",
          "CFCRemoteController", "CFCChassis", "CFCPhysicalDisk", "CFCLogicalDisk"})
        EXPECT_GT(answered_[kind], 0) << kind;
}

}  // namespace
}  // namespace infomgr
