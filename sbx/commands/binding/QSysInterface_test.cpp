// The library binding: the host record, registration once per binding, and
// copies that share it.
#include "commands/binding/QSysInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/binding/FakeCallTable.h"

namespace {

// Runs the library binding against a fake call table, which answers slot calls with scripted
// results and records them in order. The tests build an interface on the fixture's host and fake,
// then read the log to see which slots were reached and with which arguments. Registration yields
// a handle that later calls pass first, and the end of the last owner passes it back to
// unregister. Inner scopes end the interfaces early, so that the unregister call can be checked
// while the fake still lives.
class QSysInterfaceTest : public testing::Test {
protected:
    FakeCallTable fake_;
    QHostContext host_;
};

TEST_F(QSysInterfaceTest, HostRecordCarriesSignatureVersionIdAndTextsCutAt128) {
    struct Case {
        std::string text;
        std::string field;  // the 128 bytes as stored
    };
    // The stored field is 128 bytes in each case: 4 characters plus 124 zeros, exactly 128
    // characters, or the first 128 of 200.
    const Case cases[] = {
        {"host", std::string("host") + std::string(124, '\0')},
        {std::string(128, 'a'), std::string(128, 'a')},  // no terminator
        {std::string(200, 'b'), std::string(128, 'b')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        HostContext record = QSysInterface::MakeHostRecord(QHostContext(140, c.text, "second"));
        // Raw bytes pin the layout in memory, low byte first, whatever types the record gives its
        // fields.
        const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
        EXPECT_EQ(bytes[0], 0x48);
        EXPECT_EQ(bytes[1], 0x43);
        EXPECT_EQ(bytes[2], 0x00);
        EXPECT_EQ(bytes[3], 0x02);
        EXPECT_EQ(record.dwInterfaceId, 140u);
        // The explicit count of 128 is needed because a full field has no terminator to stop at.
        EXPECT_EQ(std::string(record.szFirstText, 128), c.field);
        EXPECT_STREQ(record.szSecondText, "second");
        EXPECT_EQ(record.wReserved1 | record.wRegistered | record.wReserved2, 0);
        EXPECT_EQ(record.abReserved3[0] | record.abReserved3[1], 0);
    }
}

TEST_F(QSysInterfaceTest, ConstructionRegistersTheHostFirstAndKeepsItsHandle) {
    HostContext seen{};
    // Copies the record during the call, so the checks below don't depend on how long the caller
    // keeps it. The returned 1 becomes the host handle.
    fake_.SetHandler(kSlotRegisterHostContext, [&seen](const std::vector<uint64_t>& args) {
        std::memcpy(&seen, reinterpret_cast<const void*>(args[0]), sizeof seen);
        return 1;
    });
    {
        FakeBusInterface bus(host_, fake_);
        EXPECT_TRUE(bus.IsLoaded());
        EXPECT_EQ(bus.GetHostHandle(), 1);
        ASSERT_FALSE(fake_.Calls().empty());
        EXPECT_EQ(fake_.Calls()[0].slot, kSlotRegisterHostContext);
        EXPECT_EQ(seen.wSignature, kHostContextSignature);
        EXPECT_EQ(seen.dwInterfaceId, kLinuxInterfaceId);
        EXPECT_EQ(fake_.CallsOf(kSlotUnRegisterHostContext), 0);
    }
    ASSERT_EQ(fake_.CallsOf(kSlotUnRegisterHostContext), 1);
    // Unregistering passes one argument, the handle 1 that registration returned.
    EXPECT_EQ(fake_.Calls().back().args, std::vector<uint64_t>{1});
}

TEST_F(QSysInterfaceTest, CopiesAndAssignmentsUnregisterOnceWhenTheLastOwnerGoes) {
    fake_.SetResult(kSlotRegisterHostContext, 1);
    {
        // Held by pointer so that the first owner can be destroyed while the other two still share
        // the binding.
        auto original = std::make_unique<FakeBusInterface>(host_, fake_);
        QBusInterface copy(*original);
        QHostContext otherHost(7, "other", "");  // an interface id with no library
        QBusInterface assigned(otherHost);
        // Assignment also writes through to the host context that `assigned` was built on: id 7
        // and text "other" are replaced by the source's values.
        assigned = *original;
        EXPECT_TRUE(assigned.IsLoaded());
        EXPECT_EQ(otherHost.GetInterfaceId(), kLinuxInterfaceId);  // took the source's host context
        EXPECT_EQ(otherHost.GetFirstText(), "");
        original.reset();
        EXPECT_EQ(fake_.CallsOf(kSlotUnRegisterHostContext), 0);
        EXPECT_TRUE(copy.IsLoaded());
        EXPECT_EQ(fake_.CallsOf(kSlotRegisterHostContext), 1);
    }
    EXPECT_EQ(fake_.CallsOf(kSlotUnRegisterHostContext), 1);
}

TEST_F(QSysInterfaceTest, ErrorResultCodeAndHostQueriesGoThroughTheirSlots) {
    fake_.SetResult(kSlotRegisterHostContext, 1);
    FakeBusInterface bus(host_, fake_);
    fake_.SetResult(kSlotGetErrorResultCode, 4);
    unsigned short lastError = 0;
    EXPECT_TRUE(bus.GetErrorResultCode(lastError));
    EXPECT_EQ(lastError, 4);

    fake_.SetResult(kSlotGetSystemId, 1);
    EXPECT_TRUE(bus.GetSystemId(9));
    // The handle 1 comes first, then the caller's argument 9.
    EXPECT_EQ(fake_.Calls().back().args, (std::vector<uint64_t>{1, 9}));
    EXPECT_FALSE(bus.GetPrimaryOS(0));
}

TEST_F(QSysInterfaceTest, UnknownInterfaceIdOpensNothingPrintsNothingAndStaysUnloaded) {
    QHostContext unknown(0x12345, "", "");
    testing::internal::CaptureStdout();
    QSysInterface sys(unknown);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(sys.IsLoaded());
    EXPECT_EQ(sys.GetHostHandle(), 0);
    // The 7 is a marker: a failed query must leave the output as it was.
    unsigned short out = 7;
    EXPECT_FALSE(sys.GetErrorResultCode(out));
    EXPECT_EQ(out, 7);
    EXPECT_FALSE(sys.GetBootDriveSettings(0));
}

}  // namespace
