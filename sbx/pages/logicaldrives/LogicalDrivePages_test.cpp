// The pages of deleting, migrating and extending a logical drive over small
// services: which lists they write under which names, what they check, which
// values they read from which handle, and the size range of an extension.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "dialog/PresentationWriter.h"
#include "dialog/testing/DialogFakes.h"
#include "dialog/testing/FocusableFake.h"
#include "pages/common/DataLossList.h"
#include "pages/logicaldrives/PxUBDD.h"
#include "pages/logicaldrives/PxUBMD.h"
#include "pages/logicaldrives/PxUBXD.h"
#include "pages/testing/StepFakes.h"

namespace {

using DialogTesting::FakeGetService;
using DialogTesting::FocusableFake;
using DialogTesting::RecordingOutput;
using PageTesting::Choice;
using PageTesting::Concat;
using PageTesting::Lines;
using PageTesting::StepFake;

// The page's four kinds of service; each page takes those its row names.
struct Services {
    FakeGetService* common = new FakeGetService("common");
    FakeGetService* focus = new FakeGetService("focus");
    FocusableFake* items = new FocusableFake("CTR0001-");
    StepFake* values = new StepFake;
    // The handles are made from the pointers above, so the pointers have to be declared first. As
    // the struct keeps a handle to each fake, a test can still look at a fake after its page is
    // gone.
    ServiceHandle commonHandle{common};
    ServiceHandle focusHandle{focus};
    ServiceHandle itemsHandle{items};
    ServiceHandle valuesHandle{static_cast<FakeGetService*>(values)};

    Services() {
        common->texts[232] = "7_1";
        focus->texts[79] = "CTR0001-ARY0000-LD0001-";
    }
};

using PageMaker = std::function<std::unique_ptr<Presentation>(Services&)>;

// The list pages in their rows' handle order.
const PageMaker kDD01 = [](Services& s) {
    return std::make_unique<PxUBDD01>(s.commonHandle, s.focusHandle, s.itemsHandle, s.valuesHandle);
};
const PageMaker kDD02 = [](Services& s) {
    return std::make_unique<PxUBDD02>(s.commonHandle, s.focusHandle, s.itemsHandle, s.valuesHandle);
};
const PageMaker kMD01 = [](Services& s) {
    // Values come before items here, unlike in the delete and extend pages. The arguments are
    // handles of one type, so a swapped pair still compiles and shows only in a failing test.
    return std::make_unique<PxUBMD01>(s.commonHandle, s.focusHandle, s.valuesHandle, s.itemsHandle);
};
const PageMaker kMD02 = [](Services& s) {
    return std::make_unique<PxUBMD02>(s.commonHandle, s.focusHandle, s.valuesHandle);
};
const PageMaker kMD03 = [](Services& s) {
    return std::make_unique<PxUBMD03>(s.commonHandle, s.focusHandle, s.valuesHandle);
};
const PageMaker kXD01 = [](Services& s) {
    return std::make_unique<PxUBXD01>(s.commonHandle, s.focusHandle, s.itemsHandle, s.valuesHandle);
};
const PageMaker kXD02 = [](Services& s) {
    return std::make_unique<PxUBXD02>(s.commonHandle, s.focusHandle, s.valuesHandle);
};

// The statements that are not members of an option, and of the options only
// their id and check.
Lines Outline(const Lines& lines) {
    // Matches a line on an array element and captures the member after the dot. option[0].name
    // captures name and is dropped, while option[0].id is kept. option[0] = new Object() captures
    // nothing and is dropped as well. Lines such as partitionDrive = new Array() have no index, so
    // they don't match and stay.
    static const std::regex member(R"(^\w+\[\d+\]\.?(\w*))");
    Lines kept;
    for (const std::string& line : lines) {
        std::smatch m;
        if (!std::regex_search(line, m, member) || m[1] == "id" || m[1] == "checked") kept.push_back(line);
    }
    return kept;
}

// The three names sort as kLd0, kLd1, kLd2. A row that answers {kLd2, kLd0} therefore tells list
// order from sorted order.
const std::string kLd0 = "CTR0001-ARY0000-LD0000-";
const std::string kLd1 = "CTR0001-ARY0000-LD0001-";
const std::string kLd2 = "CTR0001-ARY0001-LD0002-";

// The count is the second argument but the last line: the pages write array, command, count. The
// arguments are all strings, so mixing up count and command still compiles.
Lines EmptyList(const std::string& array, const std::string& count, const std::string& command) {
    return {array + " = new Array();\n", command + " = \"NO_COMMAND\";\n", count + " = 0;\n"};
}

struct Case {
    const char* label;
    PageMaker page;
    const char* tag;
    std::function<void(StepFake&)> answer;
    Lines outline;
    std::vector<int> asked;  // of the value service, in order
};

TEST(LogicalDrivePages, WriteTheirListsAndSizes) {
    // Delete checks no drive, not even a single one, while migrate and extend check the first in
    // their list. An empty list still writes the command and a count of 0.
    const Case cases[] = {
        {"delete: no deletable drive",
         kDD01,
         "DELETE_LDRIVE_CHOICES",
         [](StepFake&) {},
         {"command = \"NEW_FOCUS\";\n", "numChoices = 0;\n"},
         {60}},
        {"delete: one drive is not checked",
         kDD01,
         "DELETE_LDRIVE_CHOICES",
         [](StepFake& v) { v.textLists[60] = {kLd1}; },
         Concat({{"command = \"NEW_FOCUS\";\n"}, Choice(0, kLd1, false), {"numChoices = 1;\n"}}),
         {60}},
        {"delete: two drives in list order",
         kDD01,
         "DELETE_LDRIVE_CHOICES",
         [](StepFake& v) {
             v.textLists[60] = {kLd2, kLd0};
         },
         Concat(
             {{"command = \"NEW_FOCUS\";\n"}, Choice(0, kLd2, false), Choice(1, kLd0, false), {"numChoices = 2;\n"}}),
         {60}},
        {"warning: no partition or SWVR sectors",
         kDD02,
         "LDRIVE_DATA_LOSS_CHOICES",
         [](StepFake& v) {
             // Only list 145 is answered. 155 and 158 are read all the same, and each still writes
             // its array, its command and a count of 0, so the script finds the variables defined.
             v.textLists[145] = {kLd0, kLd1};
         },
         Concat({{"dataLossDrive = new Array();\n", "dataLossCommand = \"NO_COMMAND\";\n"},
                 Choice(0, kLd0, false, "dataLossDrive"),
                 Choice(1, kLd1, false, "dataLossDrive"),
                 {"numDataLossDrives = 2;\n"},
                 EmptyList("partitionDrive", "numPartitionDrives", "partitionCommand"),
                 EmptyList("SWVRDrive", "numSWVRDrives", "SWVRCommand")}),
         {145, 155, 158}},
        {"warning: every list, the tag's own value not read",
         kDD02,
         "LDRIVE_DATA_LOSS_CHOICES",
         [](StepFake& v) {
             v.textLists[145] = {kLd0};
             // Given but not expected: kLd2 shows up in no option, and 152 is missing from the ids
             // asked. The three lists come from 145, 155 and 158.
             v.textLists[152] = {kLd2};
             v.textLists[155] = {kLd1};
             v.textLists[158] = {kLd0, kLd1};
         },
         Concat(
             {{"dataLossDrive = new Array();\n", "dataLossCommand = \"NO_COMMAND\";\n"},
              Choice(0, kLd0, false, "dataLossDrive"),
              {"numDataLossDrives = 1;\n", "partitionDrive = new Array();\n", "partitionCommand = \"NO_COMMAND\";\n"},
              Choice(0, kLd1, false, "partitionDrive"),
              {"numPartitionDrives = 1;\n", "SWVRDrive = new Array();\n", "SWVRCommand = \"NO_COMMAND\";\n"},
              Choice(0, kLd0, false, "SWVRDrive"),
              Choice(1, kLd1, false, "SWVRDrive"),
              {"numSWVRDrives = 2;\n"}}),
         {145, 155, 158}},
        {"warning: nothing answered",
         kDD02,
         "LDRIVE_DATA_LOSS_CHOICES",
         [](StepFake&) {},
         Concat({EmptyList("dataLossDrive", "numDataLossDrives", "dataLossCommand"),
                 EmptyList("partitionDrive", "numPartitionDrives", "partitionCommand"),
                 EmptyList("SWVRDrive", "numSWVRDrives", "SWVRCommand")}),
         {145, 155, 158}},
        {"migrate: one drive is checked",
         kMD01,
         "MIGRATE_LDRIVE_CHOICES",
         [](StepFake& v) { v.textLists[178] = {kLd1}; },
         Concat({{"command = \"NEW_FOCUS\";\n"}, Choice(0, kLd1, true), {"numChoices = 1;\n"}}),
         {178}},
        {"migrate: only the first of two",
         kMD01,
         "MIGRATE_LDRIVE_CHOICES",
         [](StepFake& v) {
             // The check goes by position, not by name: kLd2 is option 0 and checked, although
             // kLd0 sorts before it.
             v.textLists[178] = {kLd2, kLd0};
         },
         Concat({{"command = \"NEW_FOCUS\";\n"}, Choice(0, kLd2, true), Choice(1, kLd0, false), {"numChoices = 2;\n"}}),
         {178}},
        {"migrate: no drive",
         kMD01,
         "MIGRATE_LDRIVE_CHOICES",
         [](StepFake&) {},
         {"command = \"NEW_FOCUS\";\n", "numChoices = 0;\n"},
         {178}},
        {"levels sorted, the current one checked",
         kMD02,
         "RAID_CHOICES",
         [](StepFake& v) {
             // Answered out of order, but written as 123 RAID01, 126 RAID5, 127 RAIDDPS. Value 196
             // is 126, so RAID5 is checked. The list is read before the current level.
             v.intLists[197] = {127, 123, 126};
             v.ints[196] = 126;
         },
         Concat({{"command = \"RAID\";\n"},
                 Choice(0, "RAID01", false),
                 Choice(1, "RAID5", true),
                 Choice(2, "RAIDDPS", false),
                 {"numChoices = 3;\n"}}),
         {197, 196}},
        {"levels: a drive that cannot migrate",
         kMD02,
         "RAID_CHOICES",
         [](StepFake& v) { v.ints[196] = 126; },
         {"command = \"RAID\";\n", "numChoices = 0;\n"},
         {197, 196}},
        {"levels: no current level checks none",
         kMD02,
         "RAID_CHOICES",
         [](StepFake& v) {
             // Value 196 is left unanswered and matches neither 122 nor 126, so no level is
             // checked. There is no fallback to the first one, unlike in the drive lists of
             // migrate and extend.
             v.intLists[197] = {126, 122};
         },
         Concat(
             {{"command = \"RAID\";\n"}, Choice(0, "RAID0", false), Choice(1, "RAID5", false), {"numChoices = 2;\n"}}),
         {197, 196}},
        {"stripes in list order, the current one checked",
         kMD03,
         "STRIPE_CHOICES",
         [](StepFake& v) {
             // Kept as answered, 128, 16, 32, where the levels page sorts. Value 225 is 32, so
             // option 2 is checked. The ids are expected as bare numbers without quotes.
             v.quadLists[226] = {128, 16, 32};
             v.quads[225] = 32;
         },
         {"command = \"STRIPE\";\n", "option[0].id = 128;\n", "option[0].checked = false;\n", "option[1].id = 16;\n",
          "option[1].checked = false;\n", "option[2].id = 32;\n", "option[2].checked = true;\n", "numChoices = 3;\n"},
         {226, 225}},
        {"extend: only the first drive checked",
         kXD01,
         "EXTEND_LDRIVE_CHOICES",
         [](StepFake& v) {
             v.textLists[75] = {kLd0, kLd2};
         },
         Concat({{"command = \"NEW_FOCUS\";\n"}, Choice(0, kLd0, true), Choice(1, kLd2, false), {"numChoices = 2;\n"}}),
         {75}},
        {"extend: no drive",
         kXD01,
         "EXTEND_LDRIVE_CHOICES",
         [](StepFake&) {},
         {"command = \"NEW_FOCUS\";\n", "numChoices = 0;\n"},
         {75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // New services for each row keep the answers and the asked ids of one row out of the next.
        Services s;
        c.answer(*s.values);
        std::unique_ptr<Presentation> page = c.page(s);
        RecordingOutput out;
        page->WriteTag(c.tag, out);
        EXPECT_EQ(Outline(out.lines), c.outline);
        EXPECT_EQ(s.values->asked, c.asked);
        EXPECT_EQ(s.common->reads + s.focus->reads, 0);
    }
}

// Every option of an item list is the item as the writer writes it over the
// describing service, then its empty link and description.
TEST(LogicalDrivePages, DescribeEachDriveThroughTheItemService) {
    struct ListCase {
        const char* label;
        PageMaker page;
        const char* tag;
        // For the warning page this is 155, the second of its three lists, so the item's lines
        // begin in the middle of the output and have to be searched for.
        int valueId;
        const char* option;
    };
    const ListCase cases[] = {
        {"delete", kDD01, "DELETE_LDRIVE_CHOICES", 60, "option"},
        {"warning", kDD02, "LDRIVE_DATA_LOSS_CHOICES", 155, "partitionDrive"},
        {"migrate", kMD01, "MIGRATE_LDRIVE_CHOICES", 178, "option"},
        {"extend", kXD01, "EXTEND_LDRIVE_CHOICES", 75, "option"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.label);
        Services s;
        s.items->items[kLd1].texts[13] = "Drive 2";
        s.values->textLists[c.valueId] = {kLd1};
        RecordingOutput out;
        c.page(s)->WriteTag(c.tag, out);

        // A second set of services with the same item text, so that the expected lines come from a
        // separate run of the writer and the fakes of the page under test are not touched by it.
        Services plain;
        plain.items->items[kLd1].texts[13] = "Drive 2";
        RecordingOutput item;
        // As the expected lines come from the writer itself, a change in how it writes an item
        // moves both sides together. What the test pins down is the option name, the describing
        // service and the two lines that follow.
        PresentationWriter(item).WriteItem(std::string(c.option) + "[0]", kLd1, plain.itemsHandle);
        ASSERT_FALSE(item.lines.empty());
        item.lines.push_back(std::string(c.option) + "[0].link = \"\";\n");
        item.lines.push_back(std::string(c.option) + "[0].description = \"\";\n");
        const auto first = std::find(out.lines.begin(), out.lines.end(), item.lines.front());
        ASSERT_NE(first, out.lines.end());
        // The length is capped at what is left of the output. A page that writes too little then
        // gives a shorter list and a failed comparison instead of iterators past the end.
        EXPECT_EQ(Lines(first, first + std::min<std::ptrdiff_t>(out.lines.end() - first, item.lines.size())),
                  item.lines);
    }
}

TEST(LogicalDrivePages, TheArrayFormHasItsOwnNamesAndValues) {
    Services s;
    s.values->textLists[10] = {"CTR0001-ARY0000-"};
    s.values->textLists[18] = {"CTR0001-ARY0001-"};
    RecordingOutput out;
    // List 10 fills dataLossArray and 18 fills SWVRArray, while 17 is not answered and gives the
    // empty partition list. The drive page reads 145, 155 and 158 for the same three parts.
    WriteDataLossLists(kArrayDataLossLists, s.valuesHandle, s.itemsHandle, out);
    EXPECT_EQ(Outline(out.lines), Concat({{"dataLossArray = new Array();\n", "dataLossCommand = \"NO_COMMAND\";\n"},
                                          Choice(0, "CTR0001-ARY0000-", false, "dataLossArray"),
                                          {"numDataLossArrays = 1;\n"},
                                          EmptyList("partitionArray", "numPartitionArrays", "partitionCommand"),
                                          {"SWVRArray = new Array();\n", "SWVRCommand = \"NO_COMMAND\";\n"},
                                          Choice(0, "CTR0001-ARY0001-", false, "SWVRArray"),
                                          {"numSWVRArrays = 1;\n"}}));
    EXPECT_EQ(s.values->asked, (std::vector<int>{10, 17, 18}));
}

struct SizeCase {
    const char* label;
    std::vector<std::uint64_t> sizes;
    // By value id, 89 raises the general warning, 122 the weak one and 123 the firmware one, each
    // only at 179. The last row's 1, 85 and 178 give false, and so does a missing value.
    std::map<int, std::int32_t> flags;
    // Answered in more rows than it is read: value 76 is asked for only under the firmware
    // warning. The angle brackets in its text are then expected as \x3C and \x3E, so none reaches
    // the script raw.
    std::string firmware;
    std::vector<std::uint64_t> numbers;  // the six size statements
    Lines warnings;
};

TEST(LogicalDrivePages, TheExtensionWritesItsRangeAndWarnings) {
    const Lines kNone{"hasExtensionWarning = false;\n", "isExtensionWarningWeak = false;\n",
                      "isExtensionWarningUpgradeFirmware = false;\n"};
    // Megabytes are blocks divided by 2048, rounded down: 4194304 gives 2048, 3000 gives 1 and
    // 5000 gives 2. The first size is the minimum and also the old size, the second is the
    // maximum. A single size serves as both, and no size gives six zeros.
    const SizeCase cases[] = {
        {"grows by half", {4194304, 6291456}, {}, "", {4194304, 2048, 6291456, 3072, 4194304, 2048}, kNone},
        {"a fraction of a megabyte is dropped", {3000, 5000}, {}, "", {3000, 1, 5000, 2, 3000, 1}, kNone},
        {"above 32 bits",
         {6442450944, 6442450944 + 2048},
         {},
         "",
         {6442450944, 3145728, 6442452992, 3145729, 6442450944, 3145728},
         kNone},
        {"no size", {}, {}, "", {0, 0, 0, 0, 0, 0}, kNone},
        {"one size is both limits", {4096}, {}, "", {4096, 2, 4096, 2, 4096, 2}, kNone},
        {"a third size is not read", {2048, 4096, 1 << 30}, {}, "", {2048, 1, 4096, 2, 2048, 1}, kNone},
        {"weak warning",
         {2048, 4096},
         {{89, 179}, {122, 179}, {123, 85}},
         "2.04",
         {2048, 1, 4096, 2, 2048, 1},
         {"hasExtensionWarning = true;\n", "isExtensionWarningWeak = true;\n",
          "isExtensionWarningUpgradeFirmware = false;\n"}},
        {"firmware warning",
         {2048, 4096},
         {{89, 179}, {123, 179}},
         "2.04 <b>",
         {2048, 1, 4096, 2, 2048, 1},
         {"hasExtensionWarning = true;\n", "isExtensionWarningWeak = false;\n",
          "isExtensionWarningUpgradeFirmware = true;\n", "extensionFirmwareVersion = \"2.04 \\x3Cb\\x3E\";\n"}},
        {"only 179 is a warning",
         {2048, 4096},
         {{89, 1}, {122, 85}, {123, 178}},
         "2.04",
         {2048, 1, 4096, 2, 2048, 1},
         kNone},
    };
    // Has to keep the order of numbers in SizeCase, which is also the order in which the page
    // writes the statements.
    const char* const names[] = {"minSizeBlocks", "minSizeMB",     "maxSizeBlocks",
                                 "maxSizeMB",     "oldSizeBlocks", "currentSizeMB"};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.label);
        Services s;
        s.values->quadLists[157] = c.sizes;
        for (const auto& [id, value] : c.flags) s.values->ints[id] = value;
        s.values->texts[76] = c.firmware;
        RecordingOutput out;
        kXD02(s)->WriteTag("LDRIVE_SIZE_CHOICES", out);
        Lines expected;
        for (int i = 0; i < 6; ++i)
            expected.push_back(std::string(names[i]) + " = " + std::to_string(c.numbers[i]) + ";\n");
        expected.insert(expected.end(), c.warnings.begin(), c.warnings.end());
        EXPECT_EQ(out.lines, expected);
        // Three lines are the plain flags. A fourth is the firmware version, and only then may 76
        // be read, last of all.
        const bool firmware = c.warnings.size() == 4;
        const std::vector<int> asked =
            firmware ? std::vector<int>{157, 89, 122, 123, 76} : std::vector<int>{157, 89, 122, 123};
        EXPECT_EQ(s.values->asked, asked);
    }
}

TEST(LogicalDrivePages, AnswerFocusAndTagAndNothingElse) {
    struct TagCase {
        const char* label;
        PageMaker page;
        // In all but the last row this is a tag that another page of the table answers, so a page
        // that reacts to its neighbour's tag is caught.
        const char* otherPagesTag;
    };
    const TagCase cases[] = {
        {"PxUBDD01", kDD01, "LDRIVE_DATA_LOSS_CHOICES"},
        {"PxUBDD02", kDD02, "DELETE_LDRIVE_CHOICES"},
        {"PxUBMD01", kMD01, "EXTEND_LDRIVE_CHOICES"},
        {"PxUBMD02", kMD02, "STRIPE_CHOICES"},
        {"PxUBMD03", kMD03, "RAID_CHOICES"},
        {"PxUBXD01", kXD01, "MIGRATE_LDRIVE_CHOICES"},
        {"PxUBXD02", kXD02, "HAS_DATA_LOSS"},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.label);
        Services s;
        std::unique_ptr<Presentation> page = c.page(s);
        RecordingOutput out;
        page->WriteTag("FOCUS", out);
        page->WriteTag("TAG", out);
        EXPECT_EQ(out.lines, (Lines{"focusTag = \"CTR0001-ARY0000-LD0001-\";\n", "userTag = \"7_1\";\n"}));
        // Without clearing, the two lines of FOCUS and TAG would make the check for no output
        // fail.
        out.lines.clear();
        page->WriteTag(c.otherPagesTag, out);
        page->WriteTag("NO_SUCH_TAG", out);
        EXPECT_TRUE(out.lines.empty());
        // Silence alone is not enough: a foreign tag must not read a value or set a focus on the
        // item service either.
        EXPECT_TRUE(s.values->asked.empty());
        EXPECT_TRUE(s.items->foci.empty());
    }
}

// A page is valid while each of its handles is, checked in row order.
TEST(LogicalDrivePages, AreValidOnlyWhileEveryHandleIs) {
    struct ValidCase {
        const char* label;
        // Takes the handles by position, so entry i of the vector is the page's argument i and the
        // length of the log can be compared with the dead position.
        std::function<std::unique_ptr<Presentation>(const std::vector<ServiceHandle>&)> make;
        // Has to equal the number of entries that make uses: a smaller one would index past the
        // end of the vector.
        int handles;
    };
    const ValidCase cases[] = {
        {"PxUBDD01", [](const auto& h) { return std::make_unique<PxUBDD01>(h[0], h[1], h[2], h[3]); }, 4},
        {"PxUBDD02", [](const auto& h) { return std::make_unique<PxUBDD02>(h[0], h[1], h[2], h[3]); }, 4},
        {"PxUBMD01", [](const auto& h) { return std::make_unique<PxUBMD01>(h[0], h[1], h[2], h[3]); }, 4},
        {"PxUBMD02", [](const auto& h) { return std::make_unique<PxUBMD02>(h[0], h[1], h[2]); }, 3},
        {"PxUBMD03", [](const auto& h) { return std::make_unique<PxUBMD03>(h[0], h[1], h[2]); }, 3},
        {"PxUBXD01", [](const auto& h) { return std::make_unique<PxUBXD01>(h[0], h[1], h[2], h[3]); }, 4},
        {"PxUBXD02", [](const auto& h) { return std::make_unique<PxUBXD02>(h[0], h[1], h[2]); }, 3},
    };
    for (const ValidCase& c : cases) {
        // Round -1 leaves the services as they are, and each later round fails one position, so
        // four handles make five rounds.
        for (int dead = -1; dead < c.handles; ++dead) {
            SCOPED_TRACE(std::string(c.label) + " dead handle " + std::to_string(dead));
            DialogTesting::Log log;
            std::vector<FakeGetService*> fakes;
            std::vector<ServiceHandle> handles;
            for (int i = 0; i < c.handles; ++i) {
                fakes.push_back(new FakeGetService(std::to_string(i), &log));
                handles.emplace_back(fakes.back());
            }
            // A handle whose service carries this marker fails without asking the service. With
            // dead at 2 of four handles the log therefore holds two entries, from 0 and 1, and
            // with dead at 0 it holds none.
            if (dead >= 0) fakes[dead]->SetMarker(0xDD);
            const bool valid = c.make(handles)->IsValid();
            EXPECT_EQ(valid, dead < 0);
            // Set again before the handles go out of scope, so that no service is let go with the
            // failing marker on it.
            if (dead >= 0) fakes[dead]->SetMarker(0xA1);
            // The handles after the dead one are not asked.
            EXPECT_EQ(static_cast<int>(log.size()), dead < 0 ? c.handles : dead);
        }
    }
}

}  // namespace
