// Access-control and host commands: the zero-key retry, keys installed after
// a successful change, generations, empty answers and the name-map compaction.
#include "commands/access/AccessCommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "commands/binding/FakeCallTable.h"
#include "values/CommandTables.h"

namespace {

// Runs access and host commands against a fake call table and checks which slots they call, which
// keys they quote and what they keep afterwards. A test first scripts slot answers, then runs Read
// or Write on the bus, and last compares status, current key and recorded calls. Handlers run
// inside the command's own call, so memory behind a recorded pointer is best copied there. Script
// collects the quoted keys in keys_, which the tests compare in call order.
constexpr unsigned short H = 150;

// Turns a recorded pointer argument back into a key by copying its 8 bytes. The memory behind the
// address must still be alive when this runs.
ManagementKey KeyAt(uint64_t address) {
    ManagementKey key;
    std::memcpy(key.data(), reinterpret_cast<const void*>(address), key.size());
    return key;
}

class AccessCommandsTest : public FakeBusTest {
protected:
    // Drops whatever was recorded while the fixture's members were built, so call lists start
    // empty in the test body.
    void SetUp() override { fake_.ClearCalls(); }
    // The slot answers the results in turn and notes the key it was given.
    void Script(NexaSlot slot, std::deque<int> results, int keyArgument) {
        // The closure owns its copy of the queue and is mutable so it can pop from it. Calling
        // Script again installs a new handler with a full queue.
        fake_.SetHandler(slot, [this, results, keyArgument](const std::vector<uint64_t>& a) mutable {
            keys_.push_back(KeyAt(a[keyArgument]));
            // Once the queue is empty the slot answers 0, so an unexpected extra call looks like
            // success but still shows up as one more entry in keys_.
            const int result = results.empty() ? 0 : results.front();
            if (!results.empty()) results.pop_front();
            return result;
        });
    }
    template <class Command>
    void MakeFilled(Command& command) {
        // The explicit uint8_t makes each Put write a single byte, so offsets 0 to 3 all become 1
        // and the buffer is not empty.
        for (int i = 0; i < 4; ++i) command.SetCursor(i).Put(uint8_t{1});
        command.SetDataValid(true);
    }

    // Grows across scripts and is untouched by ClearCalls, so a test that loops over cases has to
    // clear it itself.
    std::vector<ManagementKey> keys_;
};

TEST_F(AccessCommandsTest, AclReadRetriesARefusedKeyWithTheZeroKey) {
    // The key is argument 2 here, after handle and drive. Result 3 causes the second try; result 6
    // ends it and becomes the status.
    Script(kSlotReportACL, {3, 6}, 2);
    QCmdACL acl(1);
    acl.Read(bus_, H);
    EXPECT_EQ(keys_, (std::vector<ManagementKey>{SystemManagementKey(), kZeroManagementKey}));
    // The zero key stays current although the second answer was also an error, because that error
    // was not another 3.
    EXPECT_EQ(acl.GetCurrentKey(), kZeroManagementKey);
    EXPECT_EQ(acl.GetStatus(), 6);
}

TEST_F(AccessCommandsTest, AReportRefusedWithTheZeroKeyIsMadeWithTheSystemKey) {
    // Another command's manage installed the system key after this one
    // learned the zero key.
    Script(kSlotReportACL, {3, 0}, 2);
    QCmdACL acl(1);
    acl.SetCurrentKey(kZeroManagementKey);
    acl.Read(bus_, H);
    EXPECT_EQ(keys_, (std::vector<ManagementKey>{kZeroManagementKey, SystemManagementKey()}));
    EXPECT_EQ(acl.GetCurrentKey(), SystemManagementKey());
    EXPECT_EQ(acl.GetStatus(), 0);
}

TEST_F(AccessCommandsTest, EmptyAnswersBecomeAZeroedBufferAndSuccess) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QCommand>()> make;
        NexaSlot slot;
        int result;
    };
    // The two name-mapping rows share a slot and differ in result: 4 and 7 must both end as an
    // empty, successful read. Each row overwrites the slot's earlier result.
    const Case cases[] = {
        {"acl no drive", [] { return std::make_unique<QCmdACL>(1); }, kSlotReportACL, 5},
        {"ssp2 empty", [] { return std::make_unique<QCmdSsp2ACL>(); }, kSlotSSP2ReportACL, 7},
        {"host modes empty", [] { return std::make_unique<QCmdReportHostModes>(); }, kSlotReportHostModes, 7},
        {"attributes empty", [] { return std::make_unique<QCmdHostAttributes>(); }, kSlotReportHostAttributes, 7},
        {"names invalid", [] { return std::make_unique<QCmdConnectionNameWWNMapping>(); }, kSlotReadServerNameMapping,
         4},
        {"names empty", [] { return std::make_unique<QCmdConnectionNameWWNMapping>(); }, kSlotReadServerNameMapping, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.SetResult(c.slot, c.result);
        auto command = c.make();
        command->Read(bus_, H);
        EXPECT_EQ(command->GetStatus(), 0);
        EXPECT_TRUE(command->IsDataValid());
        for (int i = 0; i < command->GetLength(); ++i) {
            // Starts at 0xFF so that a Get which leaves the byte alone fails the check instead of
            // passing as a zero.
            uint8_t byte = 0xFF;
            command->SetCursor(i).Get(byte);
            ASSERT_EQ(byte, 0) << i;
        }
    }
}

TEST_F(AccessCommandsTest, AclWriteInstallsTheSystemKeyOnlyAfterSuccess) {
    struct Case {
        std::deque<int> results;
        std::vector<ManagementKey> quoted;
        ManagementKey memberAfter;
        int status;
    };
    // Differs from the zero key and the built-in default, so the comparisons can tell which key
    // was quoted.
    const ManagementKey other{9, 9, 9, 9, 9, 9, 9, 9};
    // With {3, 0} the old key is refused, the zero key is accepted and the system key becomes
    // current. With {6} there is no retry. With {3, 3} both are refused and the old key is back in
    // place, not the zero key.
    const Case cases[] = {
        {{3, 0}, {other, kZeroManagementKey}, SystemManagementKey(), 0},
        {{6}, {other}, other, 6},
        {{3, 3}, {other, kZeroManagementKey}, other, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        keys_.clear();
        Script(kSlotManageACL, c.results, 2);
        QCmdACL acl(1);
        acl.SetCurrentKey(other);
        MakeFilled(acl);
        acl.Write(bus_, H);
        EXPECT_EQ(keys_, c.quoted);
        // The address is followed after Write has returned, so the new key must be stored
        // somewhere that outlives the call.
        EXPECT_EQ(KeyAt(fake_.Calls().back().args[3]), SystemManagementKey());  // the new key
        EXPECT_EQ(acl.GetCurrentKey(), c.memberAfter);
        EXPECT_EQ(acl.GetStatus(), c.status);
    }
}

TEST_F(AccessCommandsTest, Ssp2ReadFailureFallsBackToTheZeroKey) {
    fake_.SetResult(kSlotSSP2ReportACL, 240);
    // The last-error query answers 4, which differs from 240, so the status check proves that the
    // report's own result is kept.
    fake_.SetResult(kSlotGetErrorResultCode, 4);
    QCmdSsp2ACL acl;
    acl.Read(bus_, H);
    EXPECT_EQ(acl.GetStatus(), 240);
    EXPECT_EQ(acl.GetCurrentKey(), kZeroManagementKey);
    EXPECT_EQ(fake_.Calls().size(), 2u);  // the report and the last-error query; 240 is not retried
}

TEST_F(AccessCommandsTest, WritesReportFirstAndPassBackTheReportedGeneration) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QCommand>()> make;
        NexaSlot report, manage;
        int generationArgument;
    };
    const Case cases[] = {
        {"ssp2", [] { return std::make_unique<QCmdSsp2ACL>(); }, kSlotSSP2ReportACL, kSlotSSP2ManageACL, 5},
        {"attributes", [] { return std::make_unique<QCmdHostAttributes>(); }, kSlotReportHostAttributes,
         kSlotMaintainHostAttributes, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Argument 4 is the generation pointer in both report calls. The 41 written there must
        // come back by value as argument 5 of the manage call.
        fake_.SetHandler(c.report, [](const std::vector<uint64_t>& a) {
            *reinterpret_cast<uint32_t*>(a[4]) = 41;
            return 0;
        });
        fake_.SetResult(c.manage, 0);
        fake_.ClearCalls();
        auto command = c.make();
        for (int i = 0; i < 4; ++i) command->SetCursor(i).Put(uint8_t{1});
        command->SetDataValid(true);
        command->Write(bus_, H);
        EXPECT_EQ(fake_.SlotsCalled(), (std::vector<int>{c.report, c.manage}));
        EXPECT_EQ(fake_.Calls().back().args[size_t(c.generationArgument)], 41u);
        EXPECT_EQ(command->GetStatus(), 0);

        fake_.SetResult(c.report, 0);
        // A handler takes precedence over a fixed result, so it has to be removed before the 6 set
        // next can take effect.
        fake_.SetHandler(c.report, nullptr);
        fake_.SetResult(c.report, 6);
        fake_.ClearCalls();
        // A fresh command carries over neither the status nor the generation of the successful
        // write.
        auto failing = c.make();
        for (int i = 0; i < 4; ++i) failing->SetCursor(i).Put(uint8_t{1});
        failing->SetDataValid(true);
        failing->Write(bus_, H);
        EXPECT_EQ(fake_.SlotsCalled(), std::vector<int>{c.report});  // no manage after a failed report
        EXPECT_EQ(failing->GetStatus(), 6);
        fake_.SetResult(c.report, 0);
    }
}

TEST_F(AccessCommandsTest, Ssp2DisableRefusedAndThenAcceptedWithTheZeroKeySucceeds) {
    // The key is argument 1, because this call takes no drive number.
    Script(kSlotSSP2Disable, {3, 0}, 1);
    QCmdSsp2Disable disable;
    disable.Write(bus_, H);
    EXPECT_EQ(keys_, (std::vector<ManagementKey>{SystemManagementKey(), kZeroManagementKey}));
    EXPECT_TRUE(disable.Succeeded());
    EXPECT_EQ(disable.GetCurrentKey(), SystemManagementKey());
}

TEST_F(AccessCommandsTest, NameMappingWriteDropsEmptyRowsAndBoundsTheCount) {
    struct Case {
        const char* name;
        uint16_t count;
        std::vector<int> usedRows;
        uint16_t sentCount;
    };
    // In the first case rows 0 and 2 are sent as rows 0 and 1 with count 2. In the second, 0xFFFF
    // must not be used as a row limit, yet row 62 must still be found.
    const Case cases[] = {
        {"gap closed", 3, {0, 2}, 2},
        {"count beyond the capacity", 0xFFFF, {0, 62}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionNameWWNEntriesMap sent;
        fake_.SetHandler(kSlotWriteServerNameMapping, [&sent](const std::vector<uint64_t>& a) {
            EXPECT_EQ(a[2], 2048u);
            // Copies the map during the call, while the command's buffer is sure to exist. The
            // local `sent` is captured by reference, so the handler is valid for this iteration
            // only.
            std::memcpy(static_cast<void*>(&sent), reinterpret_cast<const void*>(a[1]), 2048);
            return 0;
        });
        ConnectionNameWWNEntriesMap map;
        map.count = c.count;
        for (int row : c.usedRows) {
            // Gives each used row its own content: row 62 gets 'k' (62 % 26 = 10) and identifier
            // byte 62. Row 0 has a zero identifier byte, so its name alone keeps it from being
            // empty.
            map.rows[row].name[0] = static_cast<uint8_t>('a' + row % 26);
            map.rows[row].identifier[15] = static_cast<uint8_t>(row);
        }
        QCmdConnectionNameWWNMapping command;
        command.SetCursor(0).Put(map);
        command.SetDataValid(true);
        command.Write(bus_, H);
        EXPECT_EQ(sent.count, c.sentCount);
        for (std::size_t i = 0; i < c.usedRows.size(); ++i) EXPECT_EQ(sent.rows[i], map.rows[c.usedRows[i]]);
        // The row after the last kept one must be cleared: in the first case row 2 has moved to
        // row 1 and may not remain as a duplicate.
        EXPECT_TRUE(sent.rows[c.usedRows.size()].IsEmpty());
    }
}

TEST_F(AccessCommandsTest, ReportsStartWithTheCapacityInTheCountField) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QCommand>()> make;
        NexaSlot slot;
        int countArgument;
        bool wordCount;
        uint32_t capacity;
    };
    // The count is argument 3 for the first row because a drive number precedes the key; the
    // others have it at 2.
    const Case cases[] = {
        {"acl", [] { return std::make_unique<QCmdACL>(0); }, kSlotReportACL, 3, false, 64},
        {"ssp2", [] { return std::make_unique<QCmdSsp2ACL>(); }, kSlotSSP2ReportACL, 2, false, 91},
        {"modes", [] { return std::make_unique<QCmdReportHostModes>(); }, kSlotReportHostModes, 2, true, 129},
        {"attributes", [] { return std::make_unique<QCmdHostAttributes>(); }, kSlotReportHostAttributes, 2, true, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t seen = 0;
        fake_.SetHandler(c.slot, [&seen, c](const std::vector<uint64_t>& a) {
            // The read must match the width of the count field: four bytes read from a one-byte
            // count would take in its neighbours.
            if (c.wordCount)
                seen = *reinterpret_cast<const uint32_t*>(a[c.countArgument]);
            else
                seen = *reinterpret_cast<const uint8_t*>(a[c.countArgument]);
            return 0;
        });
        c.make()->Read(bus_, H);
        EXPECT_EQ(seen, c.capacity);
    }
}

}  // namespace
