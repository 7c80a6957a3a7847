// The system object and environment variables, built directly: the interface refuses them.
#include "SystemObjects.h"

#include <gtest/gtest.h>

#include <cstring>

#include "DeviceObject.h"
#include "Process.h"
#include "testing/Tree.h"

namespace infomgr {
namespace {

// Tests the kernel version word by itself, then the system object and its environment variable
// against the first fake plug-in. The fixture builds a CSystem directly, enumerates its child and
// keeps both handles. The tests send requests through them and look at the plug-in's log to see
// what arrived, or at the caller's buffer to see what came back.
TEST(SystemObjects, KernelVersionWordWeighsDigitsByPosition) {
    struct Case {
        const char* text;
        // The 9 in "000000009" stands at position 8, just past the last one that counts, so the
        // result is 0.
        IM_DWORD expected;
    } cases[] = {{"x1xxxxxx", 16}, {"1", 1}, {"#1 SMP", 16}, {"12", 0x21}, {"000000009", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KernelVersionWord(c.text), c.expected);
    }
}

// Supplies a system handle and an environment-variable handle whose requests both end up in
// Fake(0).
class SystemClass : public testing::TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        // With the fake plug-in listed under the system class, that class has something to serve
        // the requests; the objects below are built only once initialisation has succeeded.
        Configure("[kInfoMgrObjectSystem]\nfake0.so\n");
        ASSERT_EQ(api::InitStatus(Ctx()), 0);
        system_ = Ctx().Handles().Create(nullptr, Ctx().Keep(std::make_unique<CSystem>(Ctx())));
        CInfoMgrHandle* child = nullptr;
        ASSERT_EQ(system_->object->IMBX_EnumObject(system_, kInfoMgrObjectEnvironmentVariable, 0, &child), 0);
        variable_ = child;
    }
    // Sends a control to the variable's handle. The name length leaves out the terminator, and a
    // null name goes with length 0.
    INFOMGR_STATUS Control(IM_DWORD subtype, void* buffer, IM_DWORD* length, const char* name) {
        return api::ControlObject(Ctx(), variable_->value, kInfoMgrControlEnvironmentVariable, subtype, buffer, length,
                                  const_cast<char*>(name),
                                  name == nullptr ? 0 : static_cast<IM_DWORD>(std::strlen(name)));
    }
    CInfoMgrHandle* system_ = nullptr;
    CInfoMgrHandle* variable_ = nullptr;
};

TEST_F(SystemClass, VersionsComeFromPathlessRequests) {
    INFOMGR_VERSION_INFO v{};
    ASSERT_EQ(Get(variable_->value, kInfoMgrInfoVersion, &v, sizeof v), 0);
    EXPECT_EQ(v.dwVersionDetails1, kInfoMgrBuildWord);
    // This is the first word of the fake plug-in's default version record, passed through
    // unchanged.
    EXPECT_EQ(v.dwVersionDetails2, 0x00010002u);
    EXPECT_EQ(Fake(0).log.back().code, IM_CMD_GET_ENV_VERSION);
    ASSERT_EQ(Get(system_->value, kInfoMgrInfoVersion, &v, sizeof v), 0);
    EXPECT_EQ(Fake(0).log.back().code, IM_CMD_GET_SYSTEM_VERSION);
    // The null index pointer shows that the request carried no device path.
    EXPECT_EQ(Fake(0).log.back().path.stSharedLibraryIndex.pIM_SOIndex, nullptr);
    EXPECT_EQ(Get(system_->value, kInfoMgrInfoHostDevice, &v, sizeof v), INFOMGR_STATUS_UNSUPPORTED);
    EXPECT_EQ(system_->object->IsSupportedEnumeration(kInfoMgrObjectHostController), INFOMGR_STATUS_UNSUPPORTED);
    EXPECT_EQ(variable_->object->IsSupportedEnumeration(kInfoMgrObjectEnvironmentVariable),
              INFOMGR_STATUS_NOT_IMPLEMENTED);
}

TEST_F(SystemClass, ReadCopiesTheCallersLengthAndReportsTheValueLength) {
    Fake(0).hook = [](IM_REQUEST& r) -> std::optional<int> {
        auto* ev = static_cast<IM_EV_DATA*>(r.stCmdBuf.pBuffer);
        // Any other command or name is answered with -1, so the success expected below also proves
        // that both reached the plug-in intact.
        if (r.stCmdBuf.wCommand != IM_CMD_READ_ENV_VARIABLE || std::memcmp(ev->pEvName, "BOOT", 4) != 0) return -1;
        std::memcpy(ev->pEvValue, "hello", 5);
        ev->dwEvLength = 5;
        return 0;
    };
    char value[40];
    // The filler is neither zero nor part of the value, so it shows which bytes the read touched.
    std::memset(value, 0xEE, sizeof value);
    IM_DWORD length = 32;
    ASSERT_EQ(Control(1, value, &length, "BOOT"), 0);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::memcmp(value, "hello", 5), 0);
    EXPECT_EQ(value[31], 0);  // 32 bytes were copied
    // Byte 32 lies just past the length of 32 that was passed in and must keep its filler.
    EXPECT_EQ(static_cast<IM_BYTE>(value[32]), 0xEE);
}

TEST_F(SystemClass, ControlChecksSubtypeAndArguments) {
    char value[8] = "x";
    IM_DWORD length = sizeof value;
    EXPECT_EQ(Control(4, value, &length, "N"), INFOMGR_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Control(1, nullptr, &length, "N"), INFOMGR_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(Control(3, nullptr, nullptr, nullptr), INFOMGR_STATUS_BAD_ARGUMENT);
    // None of the three refused calls may get as far as the plug-in.
    EXPECT_TRUE(Fake(0).log.empty());
    EXPECT_EQ(Control(3, nullptr, nullptr, "N"), 0);
    EXPECT_EQ(Fake(0).log.back().code, IM_CMD_DELETE_ENV_VARIABLE);
    // The plug-in's legacy status -2 has to come back translated to BAD_ARGUMENT.
    Fake(0).hook = [](IM_REQUEST&) { return std::optional<int>(-2); };
    EXPECT_EQ(Control(2, value, &length, "N"), INFOMGR_STATUS_BAD_ARGUMENT);
    // The name is null as well, yet UNSUPPORTED is expected: the control code is judged before the
    // arguments.
    EXPECT_EQ(api::ControlObject(Ctx(), variable_->value, kInfoMgrControlBmic, 1, value, &length, nullptr, 0),
              INFOMGR_STATUS_UNSUPPORTED);
}

}  // namespace
}  // namespace infomgr
