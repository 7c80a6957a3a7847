// The array management steps over small services: the add/drop lists of
// drives and spares, the array choices, the expansion's even-count and
// migration variables and the deletion's data-loss lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialog/testing/DialogFakes.h"
#include "dialog/testing/FocusableFake.h"
#include "pages/arrays/AddDropList.h"
#include "pages/arrays/PxArrays.h"
#include "pages/testing/StepFakes.h"

namespace {

using DialogTesting::FakeGetService;
using DialogTesting::FocusableFake;
using DialogTesting::RecordingOutput;
using PageTesting::Choice;
using PageTesting::Concat;
using PageTesting::Lines;
using PageTesting::StepFake;
using Keys = std::vector<std::string>;

// Lets a table row name its page class as text. PxAMCA02 takes no item service and gets its values
// third. A name that matches no branch yields PxAMDA02, so a misspelt row shows up as wrong
// output, not as an error here.
std::unique_ptr<Presentation> MakePage(const std::string& page, const ServiceHandle& common, const ServiceHandle& focus,
                                       const ServiceHandle& item, const ServiceHandle& values) {
    if (page == "PxAMCA01") return std::make_unique<PxAMCA01>(common, focus, item, values);
    if (page == "PxAMCA02") return std::make_unique<PxAMCA02>(common, focus, values);
    if (page == "PxAMCA03") return std::make_unique<PxAMCA03>(common, focus, item, values);
    if (page == "PxAMEA01") return std::make_unique<PxAMEA01>(common, focus, item, values);
    if (page == "PxAMEA02") return std::make_unique<PxAMEA02>(common, focus, item, values);
    if (page == "PxAMAS01") return std::make_unique<PxAMAS01>(common, focus, item, values);
    if (page == "PxAMAS02") return std::make_unique<PxAMAS02>(common, focus, item, values);
    if (page == "PxAMRS01") return std::make_unique<PxAMRS01>(common, focus, item, values);
    if (page == "PxAMDA01") return std::make_unique<PxAMDA01>(common, focus, item, values);
    return std::make_unique<PxAMDA02>(common, focus, item, values);
}

// The statements that are not an item's own: the commands, counts and array
// declarations, and each option's id and checked flag.
Lines Outline(const Lines& lines) {
    Lines kept;
    // A line without '[' is kept whole; an indexed one stays if it sets an id or a checked flag.
    // So "option[0] = new Object();" is dropped while "option[0].id = ..." is kept, and the
    // remaining lines keep their order.
    for (const std::string& line : lines)
        if (line.find('[') == std::string::npos || line.find("].id = ") != std::string::npos ||
            line.find("].checked = ") != std::string::npos)
            kept.push_back(line);
    return kept;
}

// Pads to the four digits of a drive key: 10 becomes "10", gets 4 - 2 = 2 zeros and gives
// "CTR0001-PHY0010-". The size is unsigned, so a number of more than four digits would wrap the
// difference and make the string constructor throw.
std::string Drive(int n) {
    std::string digits = std::to_string(n);
    return "CTR0001-PHY" + std::string(4 - digits.size(), '0') + digits + "-";
}

// The three zeros are fixed, so n must be 0 to 9 for the key to keep four digits: 2 gives
// "CTR0001-ARY0002-".
std::string ArrayKey(int n) { return "CTR0001-ARY000" + std::to_string(n) + "-"; }

// The add/drop lists declare two commands, the offcommand first; Outline keeps the order of lines,
// so the order here counts.
const Lines kDrives = {"offcommand = \"DROP_PDRIVE\";\n", "command = \"ADD_PDRIVE\";\n"};
const Lines kSpares = {"offcommand = \"DROP_SPARE\";\n", "command = \"ADD_SPARE\";\n"};
const Lines kNewFocus = {"command = \"NEW_FOCUS\";\n"};

// The migration options have a count of their own, hence the second parameter: Count(2,
// "migrationNumChoices") gives "migrationNumChoices = 2;".
std::string Count(int n, const std::string& name = "numChoices") { return name + " = " + std::to_string(n) + ";\n"; }

// One row: the page and tag to write, what the values service answers, and what must come out. The
// three maps are keyed by value id; an id left out has no answer set.
struct PageCase {
    const char* label;
    const char* page;
    const char* tag;
    std::map<int, Keys> keys;
    // 179 is taken as yes: for value 135 it gives redirect = false, while 85 and a missing answer
    // give redirect = true.
    std::map<int, std::int32_t> ints;
    std::map<int, std::vector<std::int32_t>> numbers;
    Lines want;  // outline
    // Value ids read from the values service, in this exact order; empty means the tag must not
    // reach the service at all.
    std::vector<int> asked;
};

TEST(ArrayManagementPages, WriteTheirListsAndFlags) {
    const std::string a = ArrayKey(0), b = ArrayKey(1), c = ArrayKey(2);
    // Without migration the command and a count of zero are still declared, so the script finds
    // the variables defined.
    const Lines noMigration = {"isMigrationNecessary = false;\n", "migrationcommand = \"ARRAY_MIGRATION_OPTION\";\n",
                               "migrationNumChoices = 0;\n"};
    // Expected from value 125 = 179, the list 15 = {127, 126} and value 16 = 126: options follow
    // the list's order, and the one equal to value 16 is checked. 126 is second, so option 1 is
    // the checked one.
    const Lines migration =
        Concat({{"isMigrationNecessary = true;\n", "migrationcommand = \"ARRAY_MIGRATION_OPTION\";\n"},
                Choice(0, "RAIDDPS", false, "migrationOption"),
                Choice(1, "RAID5", true, "migrationOption"),
                {Count(2, "migrationNumChoices")}});
    const Lines emptyDataLoss = {
        "dataLossArray = new Array();\n",  "dataLossCommand = \"NO_COMMAND\";\n",  "numDataLossArrays = 0;\n",
        "partitionArray = new Array();\n", "partitionCommand = \"NO_COMMAND\";\n", "numPartitionArrays = 0;\n",
        "SWVRArray = new Array();\n",      "SWVRCommand = \"NO_COMMAND\";\n",      "numSWVRArrays = 0;\n"};
    // In the drive rows 186 lists candidates and 189 the chosen; the spare rows use 216 and 220
    // alike. A chosen key is checked, and a key in both lists appears once: 186 = {3, 1} and 189 =
    // {2, 1} give 1 checked, 2 checked, 3 unchecked. The array lists are not sorted: 221 = {b, a}
    // keeps b first and checks it, while the deletion list checks none. The data-loss row also
    // fills 12, which must stay unread. Rows with a tag foreign to their page expect no output and
    // no read.
    const PageCase cases[] = {
        {"no candidate, two chosen",
         "PxAMCA01",
         "PDRIVE_ADD_CHOICES",
         {{189, {Drive(2), Drive(1)}}},
         {},
         {},
         Concat({kDrives, Choice(0, Drive(1), true), Choice(1, Drive(2), true), {Count(2)}}),
         {186, 189}},
        {"a drive in both lists once",
         "PxAMCA01",
         "PDRIVE_ADD_CHOICES",
         {{186, {Drive(1), Drive(4)}}, {189, {Drive(4)}}},
         {},
         {},
         Concat({kDrives, Choice(0, Drive(1), false), Choice(1, Drive(4), true), {Count(2)}}),
         {186, 189}},
        {"both lists empty", "PxAMCA01", "PDRIVE_ADD_CHOICES", {}, {}, {}, Concat({kDrives, {Count(0)}}), {186, 189}},
        {"lists out of order",
         "PxAMCA01",
         "PDRIVE_ADD_CHOICES",
         {{186, {Drive(3), Drive(1)}}, {189, {Drive(2), Drive(1)}}},
         {},
         {},
         Concat(
             {kDrives, Choice(0, Drive(1), true), Choice(1, Drive(2), true), Choice(2, Drive(3), false), {Count(3)}}),
         {186, 189}},
        {"ten drives in text order",
         "PxAMCA01",
         "PDRIVE_ADD_CHOICES",
         {{186, {Drive(10), Drive(9)}}},
         {},
         {},
         Concat({kDrives, Choice(0, Drive(9), false), Choice(1, Drive(10), false), {Count(2)}}),
         {186, 189}},
        {"spare possible", "PxAMCA02", "IS_SPARE_POSSIBLE", {}, {{135, 179}}, {}, {"redirect = false;\n"}, {135}},
        {"no spare possible", "PxAMCA02", "IS_SPARE_POSSIBLE", {}, {{135, 85}}, {}, {"redirect = true;\n"}, {135}},
        {"spare question unanswered", "PxAMCA02", "IS_SPARE_POSSIBLE", {}, {}, {}, {"redirect = true;\n"}, {135}},
        {"spares of a new array",
         "PxAMCA03",
         "SPARE_ADD_CHOICES",
         {{216, {Drive(5)}}, {220, {Drive(4)}}},
         {},
         {},
         Concat({kSpares, Choice(0, Drive(4), true), Choice(1, Drive(5), false), {Count(2)}}),
         {216, 220}},
        {"no array to expand", "PxAMEA01", "EXPAND_ARRAY_CHOICES", {}, {}, {}, Concat({kNewFocus, {Count(0)}}), {70}},
        {"three arrays, the first chosen",
         "PxAMEA01",
         "EXPAND_ARRAY_CHOICES",
         {{70, {a, b, c}}},
         {},
         {},
         Concat({kNewFocus, Choice(0, a, true), Choice(1, b, false), Choice(2, c, false), {Count(3)}}),
         {70}},
        {"no migration", "PxAMEA02", "ARRAY_MIGRATION_CHOICES", {}, {{16, 0}}, {}, noMigration, {125, 15, 16}},
        {"migration needed",
         "PxAMEA02",
         "ARRAY_MIGRATION_CHOICES",
         {},
         {{125, 179}, {16, 126}},
         {{15, {127, 126}}},
         migration,
         {125, 15, 16}},
        {"an even count",
         "PxAMEA02",
         "PDRIVE_ADD_CHOICES",
         {{186, {Drive(7)}}},
         {{118, 179}},
         {},
         Concat({{"requiresEven = true;\n"}, kDrives, Choice(0, Drive(7), false), {Count(1)}}),
         {118, 186, 189}},
        {"any count",
         "PxAMEA02",
         "PDRIVE_ADD_CHOICES",
         {{186, {Drive(7)}}, {189, {Drive(7)}}},
         {{118, 85}},
         {},
         Concat({{"requiresEven = false;\n"}, kDrives, Choice(0, Drive(7), true), {Count(1)}}),
         {118, 186, 189}},
        {"arrays that take a spare",
         "PxAMAS01",
         "SPARE_ADD_ARRAY_CHOICES",
         {{217, {a, b}}, {218, {c}}},
         {},
         {},
         Concat({kNewFocus, Choice(0, a, true), Choice(1, b, false), {Count(2)}}),
         {217}},
        {"arrays whose spares are managed",
         "PxAMAS01",
         "SPARE_MANAGEMENT_ARRAY_CHOICES",
         {{217, {a, b}}, {218, {c}}},
         {},
         {},
         Concat({kNewFocus, Choice(0, c, true), {Count(1)}}),
         {218}},
        {"every spare assigned",
         "PxAMAS02",
         "SPARE_ADD_CHOICES",
         {{220, {Drive(6), Drive(5)}}},
         {},
         {},
         Concat({kSpares, Choice(0, Drive(5), true), Choice(1, Drive(6), true), {Count(2)}}),
         {216, 220}},
        {"no spare to remove",
         "PxAMRS01",
         "SPARE_DROP_ARRAY_CHOICES",
         {},
         {},
         {},
         Concat({kNewFocus, {Count(0)}}),
         {221}},
        {"arrays with spares",
         "PxAMRS01",
         "SPARE_DROP_ARRAY_CHOICES",
         {{221, {b, a}}},
         {},
         {},
         Concat({kNewFocus, Choice(0, b, true), Choice(1, a, false), {Count(2)}}),
         {221}},
        {"arrays to delete, none chosen",
         "PxAMDA01",
         "DELETE_ARRAY_CHOICES",
         {{57, {a, b}}},
         {},
         {},
         Concat({kNewFocus, Choice(0, a, false), Choice(1, b, false), {Count(2)}}),
         {57}},
        {"one array with data",
         "PxAMDA02",
         "ARRAY_DATA_LOSS_CHOICES",
         {{10, {a}}, {12, {b}}},
         {},
         {},
         {"dataLossArray = new Array();\n", "dataLossCommand = \"NO_COMMAND\";\n",
          "dataLossArray[0].id = \"" + a + "\";\n", "dataLossArray[0].checked = false;\n", "numDataLossArrays = 1;\n",
          "partitionArray = new Array();\n", "partitionCommand = \"NO_COMMAND\";\n", "numPartitionArrays = 0;\n",
          "SWVRArray = new Array();\n", "SWVRCommand = \"NO_COMMAND\";\n", "numSWVRArrays = 0;\n"},
         {10, 17, 18}},
        {"nothing to lose", "PxAMDA02", "ARRAY_DATA_LOSS_CHOICES", {}, {}, {}, emptyDataLoss, {10, 17, 18}},
        // Page tags outside each page's table.
        {"raid tag", "PxAMCA01", "RAID_CHOICES", {{186, {Drive(1)}}}, {}, {}, {}, {}},
        {"spare list elsewhere", "PxAMCA01", "SPARE_ADD_CHOICES", {{216, {Drive(1)}}}, {}, {}, {}, {}},
        {"drive list elsewhere", "PxAMCA03", "PDRIVE_ADD_CHOICES", {{186, {Drive(1)}}}, {}, {}, {}, {}},
        {"spare question elsewhere", "PxAMCA01", "IS_SPARE_POSSIBLE", {}, {{135, 179}}, {}, {}, {}},
        {"migration elsewhere", "PxAMCA02", "ARRAY_MIGRATION_CHOICES", {}, {{125, 179}}, {}, {}, {}},
        {"expand list elsewhere", "PxAMEA02", "EXPAND_ARRAY_CHOICES", {{70, {a}}}, {}, {}, {}, {}},
        {"drive list on the array choice", "PxAMEA01", "PDRIVE_ADD_CHOICES", {{186, {Drive(1)}}}, {}, {}, {}, {}},
        {"drop list elsewhere", "PxAMAS01", "SPARE_DROP_ARRAY_CHOICES", {{221, {a}}}, {}, {}, {}, {}},
        {"add list elsewhere", "PxAMRS01", "SPARE_ADD_ARRAY_CHOICES", {{217, {a}}}, {}, {}, {}, {}},
        {"array choice on the spare list", "PxAMAS02", "SPARE_ADD_ARRAY_CHOICES", {{217, {a}}}, {}, {}, {}, {}},
        {"data loss elsewhere", "PxAMDA01", "ARRAY_DATA_LOSS_CHOICES", {{10, {a}}}, {}, {}, {}, {}},
        {"delete list elsewhere", "PxAMDA02", "DELETE_ARRAY_CHOICES", {{57, {a}}}, {}, {}, {}, {}},
        {"empty tag", "PxAMDA02", "", {}, {}, {}, {}, {}},
    };
    // The row named c hides the key c above. Each row gets new fakes, because reads and asked add
    // up over a fake's life and would carry over.
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Raw pointers are kept beside the handles to fill the fakes and read their records; they
        // stay usable while a handle holds the service.
        auto* common = new StepFake;
        auto* focus = new StepFake;
        auto* values = new StepFake;
        auto* item = new FocusableFake("CTR0001-");
        common->texts[232] = "1700000000_1";
        focus->texts[79] = "CTR0001-ARY0000-";
        values->textLists = c.keys;
        values->ints = c.ints;
        values->intLists = c.numbers;
        const ServiceHandle itemHandle(item);  // kept: PxAMCA02 holds no item service
        const auto page =
            MakePage(c.page, ServiceHandle(common), ServiceHandle(focus), itemHandle, ServiceHandle(values));
        RecordingOutput out;
        page->WriteTag(c.tag, out);
        EXPECT_EQ(Outline(out.lines), c.want);
        // Compares order as well as content, so a page that reads its lists in another order, or
        // twice, fails.
        EXPECT_EQ(values->asked, c.asked);
        // Must come before FOCUS and TAG are written below, since those do read the two services.
        // The list tags draw on the values and item services alone.
        EXPECT_EQ(common->reads + focus->reads, 0);

        RecordingOutput tags;
        page->WriteTag("FOCUS", tags);
        page->WriteTag("TAG", tags);
        EXPECT_EQ(tags.lines, (Lines{"focusTag = \"CTR0001-ARY0000-\";\n", "userTag = \"1700000000_1\";\n"}));
        EXPECT_TRUE(page->IsValid());
    }
}

// Outline drops the item's own statements, so this test looks at the full lines of one option.
TEST(ArrayManagementPages, AnOptionIsTheItemOfItsKey) {
    auto* values = new StepFake;
    auto* item = new FocusableFake("CTR0001-");
    values->textLists[216] = {Drive(2)};
    PxAMAS02 page(ServiceHandle(new StepFake), ServiceHandle(new StepFake), ServiceHandle(item), ServiceHandle(values));
    RecordingOutput out;
    page.WriteTag("SPARE_ADD_CHOICES", out);
    ASSERT_GE(out.lines.size(), 4u);
    // Index 2, because the two spare commands come first.
    EXPECT_EQ(out.lines[2], "option[0] = new Object();\n");
    EXPECT_NE(std::find(out.lines.begin(), out.lines.end(), "option[0].itemType = 3;\n"), out.lines.end());
    // The item service must have been focused on the drive's own key for the option to describe
    // that drive.
    EXPECT_NE(std::find(item->foci.begin(), item->foci.end(), Drive(2)), item->foci.end());
}

TEST(AddDropKeys, EachKeyOnceInTextOrder) {
    struct Case {
        const char* label;
        Keys candidates;
        Keys chosen;
        Keys want;
    };
    // Keys compare by characters: "PHY0010" precedes "PHY009" since '1' is less than '9' at the
    // sixth character. Drive pads to four digits, which is why text order still puts drive 9
    // before drive 10.
    const Case cases[] = {
        {"sorted input", {"A", "C"}, {"B", "C"}, {"A", "B", "C"}},
        {"chosen out of order", {"B"}, {"C", "A", "B"}, {"A", "B", "C"}},
        {"a key twice in one list", {"B", "A", "B"}, {}, {"A", "B"}},
        {"bytes, not numbers", {"PHY0010", "PHY009", "PHY0001"}, {}, {"PHY0001", "PHY0010", "PHY009"}},
        {"both empty", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AddDropKeys(c.candidates, c.chosen), c.want);
    }
}

TEST(ArrayManagementPages, IsValidStopsAtTheFirstBadServiceAndTheLastPageReleasesThem) {
    DialogTesting::Log log;
    ServiceHandle first(new FakeGetService("first", &log));
    // Kept as a pointer so that its marker can be changed; no handle of the test holds it, so it
    // must not be used once both pages are gone.
    auto* second = new FakeGetService("second", &log);
    ServiceHandle third(new FakeGetService("third", &log));
    ServiceHandle fourth(new FakeGetService("fourth", &log));
    {
        PxAMEA02 page(first, ServiceHandle(second), third, fourth);
        const PxAMEA02 copy(page);
        // One handle here, one in the page and one in the copy.
        EXPECT_EQ(first.UseCount(), 3);
        EXPECT_TRUE(copy.IsValid());
        EXPECT_EQ(log, (DialogTesting::Log{"valid first", "valid second", "valid third", "valid fourth"}));
        log.clear();
        // With this marker the second service fails the check before it logs, and the third and
        // fourth are not asked, so the log holds "valid first" alone.
        second->SetMarker(0xDD);
        EXPECT_FALSE(page.IsValid());
        // The old value goes back before the block ends and the pages release the service.
        second->SetMarker(0xA1);
        EXPECT_EQ(log, (DialogTesting::Log{"valid first"}));
    }
    // Both pages are gone, so the test's own handle is the last one left.
    EXPECT_EQ(first.UseCount(), 1);
    EXPECT_EQ(fourth.UseCount(), 1);
}

}  // namespace
