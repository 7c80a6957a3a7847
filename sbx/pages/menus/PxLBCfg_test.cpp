// The configuration view over a scripted hierarchy: the options of each tree
// with their depth, last flag and highlight, each closed by a line break, the
// count and the save flags after each tree.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "dialog/testing/DialogFakes.h"
#include "dialog/testing/FocusableFake.h"
#include "dialog/testing/HierarchyFake.h"
#include "pages/menus/PxLBCfg.h"
#include "common/ServiceIds.h"
#include "common/ChoiceIds.h"

namespace {

using DialogTesting::FakeGetService;
using DialogTesting::FocusableFake;
using DialogTesting::TreeService;
using Kind = DialogTesting::NodeKind;
using Node = DialogTesting::TreeNode;
using Lines = std::vector<std::string>;

// What a tree wrote of one option, in option order.
struct Option {
    std::string key;
    // Stays -1 when no level was written, so a missing level cannot pass for the controller's
    // depth 0.
    int level = -1;
    std::string isLast, hasHighlight;
    bool closedByLineBreak = false;
    // Compares every field, so one EXPECT_EQ on the vectors checks keys, depths, flags and line
    // breaks together.
    bool operator==(const Option&) const = default;
};

// Lets the test framework print an option in readable form when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Option& o) {
    return os << "{" << o.key << " " << o.level << " " << o.isLast << " " << o.hasHighlight << " "
              << o.closedByLineBreak << "}";
}

// The options of one array name and every statement that is none of theirs.
struct Tree {
    std::vector<Option> options;
    Lines rest;
};

// Goes through the lines once. An object line opens an option, member lines fill the one opened
// last, and the first bare line break after it closes it. Everything else lands in rest, including
// a second line break in a row, so surplus output shows up when a test compares rest.
Tree Parse(const Lines& lines, const std::string& array) {
    // The groups are index, member name and value. "logicalOption[2].level = 2;" gives 2, level
    // and 2, while "logicalOption[2] = new Object();" gives an empty member name, which marks the
    // start of an option.
    const std::regex member("^" + array + R"(\[(\d+)\]\.?([\w.\[\]]*) = (.*);\n$)");
    Tree tree;
    for (const std::string& line : lines) {
        std::smatch m;
        if (line == "\n" && !tree.options.empty() && !tree.options.back().closedByLineBreak) {
            tree.options.back().closedByLineBreak = true;
            continue;
        }
        if (!std::regex_match(line, m, member)) {
            tree.rest.push_back(line);
            continue;
        }
        const std::size_t i = std::stoul(m[1]);
        if (m[2] == "") {
            // Options must be numbered from 0 without gaps: the index of a new one equals the
            // number already opened.
            EXPECT_EQ(i, tree.options.size()) << line;
            tree.options.emplace_back();
            continue;
        }
        // A member may only belong to the option opened last and not yet closed: with three
        // options open so far, only index 2 is accepted. With no option at all the first condition
        // already holds, so back() is not called on an empty vector.
        if (i + 1 != tree.options.size() || tree.options.back().closedByLineBreak) {
            ADD_FAILURE() << "member out of place: " << line;
            continue;
        }
        Option& o = tree.options.back();
        // Cuts the quotes off the value: "A.L0" with its quotes has 6 characters, and the 4 from
        // position 1 are kept.
        if (m[2] == "focusTag") o.key = m[3].str().substr(1, m[3].length() - 2);
        if (m[2] == "level") o.level = std::stoi(m[3]);
        if (m[2] == "isLast") o.isLast = m[3];
        if (m[2] == "hasHighlight") o.hasHighlight = m[3];
    }
    return tree;
}

// What follows the count when the save service has been given no values.
const Lines kNoSave = {"isSavePossible = false;\n", "hasEmptyArrays = false;\n"};

class PxLBCfgTest : public testing::Test {
protected:
    // Makes a new hierarchy and a new page each time, so a test can call it once per case. The
    // common, item and save services stay the same, and values set on them carry over. Text 79 is
    // the focus key that the FOCUS variable answers with.
    void Build(std::vector<Node> nodes) {
        hierarchy_ = new TreeService(std::move(nodes));
        hierarchy_->texts[79] = "CTR0001-";
        page_ = std::make_unique<PxLBCfg>(commonHandle_, ServiceHandle(hierarchy_), itemsHandle_, saveHandle_);
    }
    Lines Write(const std::string& name) {
        DialogTesting::RecordingOutput out;
        page_->WriteTag(name, out);
        return out.lines;
    }

    // The raw pointers let a test set values on services that the handles hold. They must be
    // declared before the handles, because members are initialized in declaration order and the
    // handles are built from them.
    FakeGetService* common_ = new FakeGetService();
    FocusableFake* items_ = new FocusableFake();
    FakeGetService* save_ = new FakeGetService();
    TreeService* hierarchy_ = nullptr;
    // The pages of one test share these.
    ServiceHandle commonHandle_{common_}, itemsHandle_{items_}, saveHandle_{save_};
    std::unique_ptr<PxLBCfg> page_;
};

// A controller with one array of two drives holding two logical drives and
// no free space.
const std::vector<Node> kOneArray = {
    {Kind::Controller, 1, "C"},    {Kind::Array, 2, "A"},           {Kind::ArrayDrive, 3, "A.P0"},
    {Kind::ArrayDrive, 3, "A.P1"}, {Kind::LogicalDrive, 3, "A.L0"}, {Kind::LogicalDrive, 3, "A.L1"},
};

TEST_F(PxLBCfgTest, WritesEachTreesShownObjectsWithTheirDepthAndLastFlag) {
    struct Case {
        const char* name;
        std::vector<Node> nodes;
        const char* tag;
        const char* array;
        std::vector<Option> options;
        const char* count;
    };
    const Case cases[] = {
        {"controller alone, logical",
         {{Kind::Controller, 1, "C"}},
         "CONFIG_LOGICAL_VIEW",
         "logicalOption",
         {{"C", 0, "true", "false", true}},
         "numLogicalChoices = 1;\n"},
        {"controller alone, physical",
         {{Kind::Controller, 1, "C"}},
         "CONFIG_PHYSICAL_VIEW",
         "physicalOption",
         {{"C", 0, "true", "false", true}},
         "numPhysicalChoices = 1;\n"},
        {"one array, logical",
         kOneArray,
         "CONFIG_LOGICAL_VIEW",
         "logicalOption",
         {{"C", 0, "true", "false", true},
          {"A", 1, "true", "false", true},
          {"A.L0", 2, "false", "false", true},
          {"A.L1", 2, "true", "false", true}},
         "numLogicalChoices = 4;\n"},
        {"one array, physical",
         kOneArray,
         "CONFIG_PHYSICAL_VIEW",
         "physicalOption",
         {{"C", 0, "true", "false", true},
          {"A", 1, "true", "false", true},
          {"A.P0", 2, "false", "false", true},
          {"A.P1", 2, "true", "false", true}},
         "numPhysicalChoices = 4;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.nodes);
        const Tree tree = Parse(Write(c.tag), c.array);
        EXPECT_EQ(tree.options, c.options);
        // Comparing the whole rest shows that the count comes first, the two save flags follow,
        // and nothing else is written.
        Lines rest = {c.count};
        rest.insert(rest.end(), kNoSave.begin(), kNoSave.end());
        EXPECT_EQ(tree.rest, rest);
    }
}

TEST_F(PxLBCfgTest, BothTreesInOneTemplateEachNumberFromZeroAndWriteTheSaveFlags) {
    Build(kOneArray);
    save_->ints[ValueId::kIsSavePossible] = Service::Choice::kYes;
    save_->ints[85] = 179;
    items_->items["A.L1"].ints[91] = 179;
    // Only the yes choice, 179, gives a highlight. The value 1 must still be written as false, as
    // the check on the physical tree's third option shows.
    items_->items["A.P0"].ints[91] = 1;
    const Lines saveFlags = {"isSavePossible = true;\n", "hasEmptyArrays = true;\n"};

    const Tree logical = Parse(Write("CONFIG_LOGICAL_VIEW"), "logicalOption");
    ASSERT_EQ(logical.options.size(), 4u);
    EXPECT_EQ(logical.options[3].hasHighlight, "true");
    EXPECT_EQ(logical.options[2].hasHighlight, "false");
    Lines rest = {"numLogicalChoices = 4;\n"};
    rest.insert(rest.end(), saveFlags.begin(), saveFlags.end());
    EXPECT_EQ(logical.rest, rest);

    // The same page object writes the second tree, so this fails if the count or the callbacks of
    // the first one survive. Parse reports a first index other than 0, and leftover logical drives
    // would make more than four options.
    const Tree physical = Parse(Write("CONFIG_PHYSICAL_VIEW"), "physicalOption");
    ASSERT_EQ(physical.options.size(), 4u);
    EXPECT_EQ(physical.options[0].key, "C");
    EXPECT_EQ(physical.options[2].hasHighlight, "false");
    rest = {"numPhysicalChoices = 4;\n"};
    rest.insert(rest.end(), saveFlags.begin(), saveFlags.end());
    EXPECT_EQ(physical.rest, rest);
}

TEST_F(PxLBCfgTest, AnswersFocusFromTheHierarchyAndTagFromTheCommonService) {
    struct Case {
        const char* name;
        Lines want;
    };
    const Case cases[] = {
        {"FOCUS", {"focusTag = \"CTR0001-\";\n"}},
        {"TAG", {"userTag = \"1700000000_2\";\n"}},
        {"CONFIG_TASKS", {}},
        {"UNKNOWN_COMMAND", {}},
    };
    // The tag comes from the common service and the focus from the hierarchy that Build set up.
    // The other two names write no line at all.
    common_->texts[232] = "1700000000_2";
    Build(kOneArray);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Write(c.name), c.want);
    }
}

// The second handle without the hierarchy base is an empty tree.
TEST_F(PxLBCfgTest, AServiceThatIsNoHierarchyGivesAnEmptyTree) {
    // A plain value service has no nodes to offer. The page stays valid and still writes its
    // count, here 0, and the save flags.
    auto* hierarchy = new FakeGetService();
    page_ = std::make_unique<PxLBCfg>(commonHandle_, ServiceHandle(hierarchy), itemsHandle_, saveHandle_);
    EXPECT_TRUE(page_->IsValid());
    Lines want = {"numLogicalChoices = 0;\n"};
    want.insert(want.end(), kNoSave.begin(), kNoSave.end());
    EXPECT_EQ(Write("CONFIG_LOGICAL_VIEW"), want);
}

TEST_F(PxLBCfgTest, IsValidAsksEveryServiceAndTheFilter) {
    Build(kOneArray);
    EXPECT_TRUE(page_->IsValid());
    // The page was valid just before, so the marker on this one service is what turns the answer
    // to false.
    save_->SetMarker(0xDD);
    EXPECT_FALSE(page_->IsValid());
    save_->SetMarker(0xA1);
}

}  // namespace
