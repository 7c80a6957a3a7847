// The replication service over the real chain, through the probe: the rules
// of its items on the example machine's first controller, each scenario one
// service life (one request step).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProbeChainTest.h"

namespace {

class ReplicationServiceChainTest : public ProbeChainTest {};

// The probe's lines for one item: command id and value text.
std::string Item(int command, const std::string& value) {
    // Item(75, "30") gives "set 2 75 8 30" and a line end, so items can be joined with + and run
    // in the order they are joined.
    return "set 2 " + std::to_string(command) + " 8 " + value + "\n";
}

// The codes of the errors among the lines, in order.
std::vector<int> ErrorCodes(const std::vector<std::string>& lines) {
    std::vector<int> codes;
    // The prefix is eight characters long, so stoi starts at the code and stops at the blank after
    // it: "  error 2828 'key'" gives 2828. A run or hook line does not match and is passed over.
    for (const std::string& line : lines)
        if (line.rfind("  error ", 0) == 0) codes.push_back(std::stoi(line.substr(8)));
    return codes;
}

// Each number goes out as the second one of a set line and comes back in the run and hook8 lines:
// 73 returns as "run 2 73 8 Enable".
constexpr int kAction = 0, kMethod = 4, kArray = 1, kDrive = 5, kLogicalDrive = 3, kSize = 54, kReadCache = 61,
              kWriteCache = 80, kSurfaceScanDelay = 75, kSspState = 73, kSectors = 57, kRebuildPriority = 63,
              kExpandPriority = 38, kClear = 18, kAccelerator = 52;

// An empty code list says that no item was refused, not that a setting was made. The order counts
// too: the unknown action's 2817 must come before the method's 2818.
TEST_F(ReplicationServiceChainTest, ItemRulesOnAConfiguredController) {
    struct Case {
        const char* name;
        std::string items;
        std::vector<int> codes;
    };
    // The two prefixes differ only in the action, which decides what may be done with an existing
    // array: naming A gives 2828 after Configure and no code after Reconfigure.
    const std::string custom = Item(kAction, "Configure") + Item(kMethod, "Custom");
    const std::string reconfigure = Item(kAction, "Reconfigure") + Item(kMethod, "Custom");
    // Neighbouring cases fix the limits. A delay of 30 passes, while 31, 0 and 07 give 2857. A
    // read cache of 356 is not judged until a write cache joins it; 60 with 40 adds up to 100 and
    // is still refused, because no preset holds it. Refusing array D with 2827 leaves no current
    // array, so the drive after it gives 2826 as well.
    const Case cases[] = {
        {"a valid action and method", custom, {}},
        {"an unknown action and method", Item(kAction, "Build") + Item(kMethod, "Quick"), {2817, 2818}},
        {"surface scan delay 30", custom + Item(kSurfaceScanDelay, "30"), {}},
        {"surface scan delay 07", custom + Item(kSurfaceScanDelay, "07"), {2857}},
        {"surface scan delay 31", custom + Item(kSurfaceScanDelay, "31"), {2857}},
        {"surface scan delay 0", custom + Item(kSurfaceScanDelay, "0"), {2857}},
        {"a read cache alone sets nothing", custom + Item(kReadCache, "356"), {}},
        {"a read cache above 100 with a write cache",
         custom + Item(kReadCache, "356") + Item(kWriteCache, "0"),
         {2822}},
        {"the current cache ratio changes nothing", custom + Item(kReadCache, "50") + Item(kWriteCache, "50"), {}},
        {"a cache preset", custom + Item(kReadCache, "75") + Item(kWriteCache, "25"), {}},
        {"a ratio no preset holds", custom + Item(kReadCache, "60") + Item(kWriteCache, "40"), {2822}},
        {"a rebuild priority", custom + Item(kRebuildPriority, "High"), {}},
        {"a rebuild priority of no choice", custom + Item(kRebuildPriority, "Fast"), {2823}},
        {"an expand priority of no choice", custom + Item(kExpandPriority, "Fast"), {2824}},
        {"a clear neither yes nor no", custom + Item(kClear, "Maybe"), {2849}},
        {"no clear", custom + Item(kClear, "No"), {}},
        {"an existing drive's accelerator",
         reconfigure + Item(kArray, "A") + Item(kLogicalDrive, "1") + Item(kAccelerator, "Disable"),
         {}},
        {"an existing drive's accelerator of no choice",
         reconfigure + Item(kArray, "A") + Item(kLogicalDrive, "1") + Item(kAccelerator, "Off"),
         {2847}},
        {"an existing array losing a drive", reconfigure + Item(kArray, "A") + Item(kDrive, "1:0,1:1"), {1053}},
        {"an existing array gaining a drive of another array",
         reconfigure + Item(kArray, "A") + Item(kDrive, "1:0,1:1,1:2,2:0"),
         {2832}},
        {"an existing array gaining a free drive",
         reconfigure + Item(kArray, "A") + Item(kDrive, "1:0,1:1,1:2,1:3"),
         {}},
        {"an existing array with Configure", custom + Item(kArray, "A"), {2828}},
        {"an existing array with Reconfigure", reconfigure + Item(kArray, "A"), {}},
        {"an array past the next free one, then its drive",
         custom + Item(kArray, "D") + Item(kDrive, "1:2"),
         {2827, 2826}},
        {"a drive without an array", custom + Item(kDrive, "1:2"), {2826}},
        {"a logical drive without an array", custom + Item(kLogicalDrive, "3"), {2826}},
        {"after the first error the controller items still apply",
         custom + Item(kArray, "A") + Item(kDrive, "1:0,1:1,1:2,2:0") + Item(kSurfaceScanDelay, "07") +
             Item(kSspState, "Enable"),
         {2828, 2857, 1091}},
        {"a new array's drive of another array", custom + Item(kArray, "C") + Item(kDrive, "1:0"), {2832}},
        {"an existing drive's sectors changed",
         reconfigure + Item(kArray, "A") + Item(kLogicalDrive, "1") + Item(kSectors, "63"),
         {2846}},
        {"an existing drive's size unchanged",
         reconfigure + Item(kArray, "A") + Item(kLogicalDrive, "1") + Item(kSize, "10000"),
         {}},
        {"a size too large for a new drive",
         custom + Item(kArray, "C") + Item(kDrive, "1:3") + Item(kLogicalDrive, "3") +
             Item(kSize, "99999999999999999999"),
         {2843}},
    };
    // Written once for all cases: each gets a new process, not a newly written machine.
    WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InNewProcess([&](Probe& probe, const std::string& key) {
            const Lines lines = Do(probe, key, c.items);
            // The codes do not tell which item was refused, so a mismatch prints all the lines.
            EXPECT_EQ(ErrorCodes(lines), c.codes) << ::testing::PrintToString(lines);
        });
    }
}

// Compares whole lines and not just codes, because the focus text after each code is what matters
// here.
TEST_F(ReplicationServiceChainTest, AnExistingArrayNamedWithConfigureStaysCurrent) {
    WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    InNewProcess([&](Probe& probe, const std::string& key) {
        // Each error names the current array: A, also after the refusal.
        const Lines lines =
            Do(probe, key,
               Item(kAction, "Configure") + Item(kMethod, "Custom") + Item(kArray, "A") + Item(kSspState, "Enable"));
        // The key of array A is the controller's key with ARY0000- added; error lines print it in
        // quotes.
        const std::string named = "'" + key + "ARY0000-'";
        // An item gives its run line, its hook8 line and then its error, if any. Item 73 still
        // reaches its hook after the 2828, so a refusal does not end the run.
        EXPECT_EQ(lines, (Lines{"run 2 0 8 Configure", "  hook8 0 Configure", "run 2 4 8 Custom", "  hook8 4 Custom",
                                "run 2 1 8 A", "  hook8 1 A", "  error 2828 " + named, "run 2 73 8 Enable",
                                "  hook8 73 Enable", "  error 1091 " + named}));
    });
}

// The policy the automatic configuration took, as the express configuration
// service reads it after the items (choice 37: expand the arrays).
TEST_F(ReplicationServiceChainTest, MethodAutoOnAConfiguredControllerTakesPolicy2UnlessReconfiguring) {
    struct Case {
        const char* name;
        std::string items;
        std::string policy;
    };
    // Leaving the action out gives the same policy as Configure; only Reconfigure leads to 37.
    const Case cases[] = {
        {"before any action", Item(kMethod, "Auto"), "2"},
        {"with Configure", Item(kAction, "Configure") + Item(kMethod, "Auto"), "2"},
        {"with Reconfigure", Item(kAction, "Reconfigure") + Item(kMethod, "Auto"), "37"},
    };
    WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InNewProcess([&](Probe& probe, const std::string& key) {
            // The get goes after the items, so the last line is its answer once they have run.
            const Lines lines = Do(probe, key, c.items + "get 11 2 22\n");
            EXPECT_EQ(ErrorCodes(lines), std::vector<int>{}) << ::testing::PrintToString(lines);
            EXPECT_EQ(lines.back(), "11 2 22 = " + c.policy) << ::testing::PrintToString(lines);
        });
    }
}

// The example's second controller offers the presets, yet its cache keeps
// its own ratio: the pair is refused rather than taken without effect.
TEST_F(ReplicationServiceChainTest, APresetTheCacheDoesNotTakeIsRefused) {
    WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    OnController(
        [&](Probe& probe, const std::string& key) {
            // The pair 75 and 25 passes on the first controller and gives 2822 here. The 1 that
            // ends the OnController call picks the second controller, counted from 0.
            const Lines lines = Do(probe, key,
                                   Item(kAction, "Configure") + Item(kMethod, "Custom") + Item(kReadCache, "75") +
                                       Item(kWriteCache, "25") + "get 21 6 36\n");
            EXPECT_EQ(ErrorCodes(lines), std::vector<int>{2822}) << ::testing::PrintToString(lines);
            // The get follows the refused pair in the same request, so this is the value the
            // refusal left in place.
            EXPECT_EQ(lines.back(), "21 6 36 = 12850");
        },
        1);
}

}  // namespace
