// Logical-drive focus keys of a controller read through the real chain,
// ordered by logical-drive number whatever their arrays.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "CommandChain.h"
#include "ConfiguredNode.h"
#include "common/LogicalDriveFocusSorter.h"
#include "glue/Focus.h"
#include "model/node/controller/ActiveController.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace {

// The example machine with the first controller's logical drives replaced by
// 3, 0 and 2, each on its own drive.
std::string MachineWithDrives302() {
    // The text replaced below must match the example file exactly, both lines with their newlines.
    // EXPECT_NE only records a failed search; replace would then throw std::out_of_range at npos,
    // so the scenario never runs on an unchanged machine.
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    const std::string first =
        "logical = number=0 raid=3 drives=0:0,0:1,0:2 stripe=32 size=20480000\n"
        "logical = number=1 raid=2 drives=1:0,1:1 stripe=128\n";
    const std::size_t at = machine.find(first);
    EXPECT_NE(at, std::string::npos);
    machine.replace(at, first.size(),
                    "logical = number=3 raid=0 drives=0:0 stripe=64\n"
                    "logical = number=0 raid=0 drives=0:1 stripe=64\n"
                    "logical = number=2 raid=0 drives=0:2 stripe=64\n");
    return machine;
}

class LogicalDriveFocusSorterTest : public CommandChainTest {};

TEST_F(LogicalDriveFocusSorterTest, OrdersByNumberAndDropsKeysOfNoDriveOrOfOneAlreadyTaken) {
    WriteMachine(MachineWithDrives302());
    InChild([] {
        QHostContext host;
        QBusInterface bus(host);
        ASSERT_TRUE(bus.IsLoaded());
        const NEXA_HANDLE handle = OpenController(bus, 0);
        ASSERT_NE(handle, 0);
        const auto node = ReadConfiguredNode(bus, handle, {3, 0, 2});
        ASSERT_EQ(node->GetArrays().GetCount(), 3);
        // Indexed by logical-drive number, not by slot: numbers 0, 2 and 3 need four entries, and
        // entry 1 stays empty because the machine has no such drive.
        std::vector<std::string> keyOf(4);
        for (uint16_t slot = 0; slot < 3; ++slot) {
            const QArray* array = node->GetArrays().Get(slot);
            ASSERT_NE(array, nullptr);
            // Each array is asked for the three numbers and Get gives null for those it lacks, so
            // the test needs no assumption about which slot holds which drive.
            for (uint8_t number : {0, 2, 3})
                if (const QLogicalDrive* drive = array->GetLogicalDrives().Get(number))
                    keyOf[number] = Glue::GetFocusKey(*drive);
        }
        // An empty key here would turn the expected lists below into lists of empty strings, so
        // the test stops before using them.
        for (uint8_t number : {0, 2, 3}) ASSERT_FALSE(keyOf[number].empty()) << int(number);
        const std::string controller = Glue::GetFocusKey(*node);

        struct Case {
            const char* name;
            std::vector<std::string> keys;
            std::vector<std::string> want;
        };
        // Keys that should be dropped are made by appending levels to the controller's key.
        // ARY0000 exists but holds no drive 5, and ARY0009 lies beyond the three arrays. Each such
        // case but the one without a logical-drive level also has a real key, which shows that a
        // bad key does not end the sorting.
        const Case cases[] = {
            {"3, 0, 2", {keyOf[3], keyOf[0], keyOf[2]}, {keyOf[0], keyOf[2], keyOf[3]}},
            {"a drive the array lacks", {keyOf[2], controller + "ARY0000-LD0005-", keyOf[0]}, {keyOf[0], keyOf[2]}},
            {"an array the controller lacks", {controller + "ARY0009-LD0000-", keyOf[3]}, {keyOf[3]}},
            {"no logical drive level", {controller + "ARY0000-", controller, "", "bad key"}, {}},
            {"two keys of one drive", {keyOf[2], keyOf[2], keyOf[0]}, {keyOf[0], keyOf[2]}},
            {"none", {}, {}},
        };
        // Taken before the first sorter, since each case must leave the same controller active,
        // whichever keys it dropped.
        QScsiController* before = ActiveControllerState::Controller();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Service::LogicalDriveFocusSorter sorter(*node, c.keys.begin(), c.keys.end());
            EXPECT_EQ(std::vector<std::string>(sorter.Begin(), sorter.End()), c.want);
            EXPECT_EQ(ActiveControllerState::Controller(), before);
        }
    });
}

}  // namespace
