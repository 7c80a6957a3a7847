// The More Information window over focusable value services that answer ids
// from maps. Every window runs in node under a LoadString that gives its tag
// back, with each option's "<n...>" placeholders filled from its parameters,
// so the tests read the rows as the browser shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialog/PageText.h"
#include "glue/SizeTexts.h"
#include "dialog/testing/DialogFakes.h"
#include "dialog/testing/FocusableFake.h"
#include "dialog/testing/NodeRunner.h"
#include "pages/moreinfo/PxMoreInfo.h"

namespace {

using DialogTesting::FakeGetService;
using DialogTesting::FocusableFake;
using DialogTesting::ItemFixture;
using Lines = std::vector<std::string>;

// Keys of the items the tests ask for. kDrive0 and kDrive1 sit directly under the controller and
// kDrive2 under the array, so the array window can list kDrive2 as its own drive and take the
// other two as spares.
const std::string kCtr = "CTR0001-";
const std::string kArray = "CTR0001-ARY0000-";
const std::string kLdrive = "CTR0001-ARY0000-LD0001-";
const std::string kDrive0 = "CTR0001-PHY0000-";
const std::string kDrive1 = "CTR0001-PHY0001-";
const std::string kDrive2 = "CTR0001-ARY0000-PHY0002-";
const std::string kTape = "CTR0001-TAPE0002-";

// The page's variables, then one line per option ("label = value"), then numChoices.
const char* const kRunner = R"(
for (const name of ['isFocusValid', 'windowTitle', 'pageTitle', 'islogicalDrive', 'isExpanding', 'isRebuilding',
                    'expansionPercentage', 'rebuildPercentage'])
  if (typeof context[name] !== 'undefined') console.log(name + ': ' + context[name]);
for (const o of context.option.filter((o) => o)) {
  if (o.first.parmLength !== o.second.parmLength) console.log('parameters differ');
  console.log(fill(o.first) + ' = ' + fill(o.second));
}
if (typeof context.numChoices !== 'undefined') console.log('numChoices: ' + context.numChoices);
)";

// Expected sizes come from the shared formatters. The tests therefore check which sector count
// reaches a row and through which formatter, and leave the wording of a size to the formatter.
std::string Size(std::uint64_t sectors) { return FormatSizeText(sectors); }
std::string DriveSize(std::uint64_t sectors) { return FormatPhysicalDriveSizeText(sectors); }

// A controller without accelerator sizes, with three drives on two ports
// (one of size 0), a slot, a hardware revision and an OS map of three elements.
ItemFixture Controller() {
    // The int ids mostly act as switches: 179 reads as yes and brings rows in, while 85 and 87
    // keep the rows of this fixture out. The percent value packs two bytes: 0x3219 is 0x19 = 25
    // for read and 0x32 = 50 for write. The OS map holds pairs of drive number and OS name, so its
    // third element is a drive without a name.
    return {.ints = {{49, 98},
                     {35, 95},
                     {120, 85},
                     {94, 179},
                     {5, 87},
                     {104, 87},
                     {83, 85},
                     {202, 55},
                     {72, 73},
                     {113, 179},
                     {38, 88},
                     {39, 85},
                     {127, 85},
                     {112, 179},
                     {29, 88}},
            .quads = {{235, 131072}},
            .texts = {{213, "2"}, {111, "B"}, {80, "2.84"}, {227, "15"}, {11, "1"}, {151, "2"}, {188, "3"}, {28, "1"}},
            .textLists = {{187, {kDrive0, kDrive1, kDrive2}}, {154, {"0", "C:", "1"}}},
            .percents = {{36, 0x3219}}};
}

// Answers for the three drives the controller lists. Port numbers are texts, and "10" and "2" are
// chosen so that text order and numeric order differ.
void AddDrives(FocusableFake& item) {
    item.items[kDrive0] = {.ints = {{224, 88}, {172, 71}, {4, 176}, {183, 176}, {236, 173}},
                           .quads = {{65, 71132960}},
                           .texts = {{34, "2"}, {210, "0"}, {80, "HPB7"}, {191, "BD0366"}}};
    // No quad 65 is given, so the size reads as 0. The drive lists print this drive as failed
    // where the others show a size.
    item.items[kDrive1] = {.ints = {{224, 42}}, .texts = {{34, "10"}, {210, "1"}}};
    // This drive also answers a box and a bay, and is then named by those ("box 1 : bay 3") in
    // place of a SCSI id.
    item.items[kDrive2] = {.ints = {{82, 179}}, .quads = {{65, 17765308}}, .texts = {{34, "2"}, {32, "1"}, {30, "3"}}};
}

// Holds one page over four fakes. The raw pointers stay reachable after the page is built, so a
// test can change an answer between two writes and see the page read it anew.
class PxMoreInfoTest : public testing::Test {
protected:
    // The page for a request focused on the key.
    void Focus(const std::string& home) {
        item_ = new FocusableFake(home);
        ssp_ = new FocusableFake(home);
        item_->items[kCtr] = Controller();
        AddDrives(*item_);
        common_ = new FakeGetService("common");
        save_ = new FakeGetService("save");
        // The four arguments have the same type, so a swapped pair would still compile. The order
        // is common, save, item, host access.
        page_ = std::make_unique<PxMoreInfo>(ServiceHandle(common_), ServiceHandle(save_), ServiceHandle(item_),
                                             ServiceHandle(ssp_));
    }

    // Gives what this one tag wrote, because the output object is new on each call. The page's row
    // counter is not reset, so a second window on the same page goes on from the last number.
    std::string Script(int tagId) {
        DialogTesting::ScriptOutput out;
        page_->WriteTagId(tagId, out);
        // The first newline found must be the last character. A text of the machine with a line
        // break in it may not split a statement over two lines.
        for (const std::string& line : out.lines) EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        return out.script;
    }
    // Writes the tag and runs the result in node. After a second window on one page the option
    // array starts with gaps, which the runner script filters out before it prints rows.
    Lines Run(int tagId) {
        const std::string script = Script(tagId);
        return DialogTesting::RunInNode(script, kRunner, DialogTesting::kRowsPrologue);
    }
    // Compares the whole printed line. A row with several values is still one line, because its
    // values are parted by "<br>".
    static bool Has(const Lines& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Matches at the start of the line and up to " = ", so a label that merely begins with the
    // same words does not count. Accelerator rows must be given with their three leading blanks.
    static bool HasLabel(const Lines& lines, const std::string& label) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(label + " = ", 0) == 0; });
    }

    // Null until Focus has run, so a test that uses these members calls Focus first.
    FocusableFake* item_ = nullptr;
    FocusableFake* ssp_ = nullptr;
    FakeGetService* common_ = nullptr;
    FakeGetService* save_ = nullptr;
    std::unique_ptr<PxMoreInfo> page_;
};

TEST(MoreInfoChoiceTextTest, TableOrderDecidesAndUnknownValuesHaveTheUnknownText) {
    // Pins the size of the choice table, so a row lost or added shows up here even if the cases
    // below still pass.
    EXPECT_EQ(MoreInfoChoiceRowCount(), 136u);
    struct Case {
        std::int32_t value;
        const char* tag;
    };
    // The value 0 matters most: it is what an unanswered choice reads as, so a missing answer
    // prints as unknown. The negative and the very large value must end in the same text and not
    // in a failed lookup.
    const Case cases[] = {{0, "PX_TAG_UNKNOWN_CHOICE"},
                          {167, "PX_TAG_UNKNOWN_CHOICE"},
                          {20, "PX_TAG_CREATE_ARRAY"},
                          {124, "PX_TAG_RAID1"},
                          {25, "PX_TAG_INTERIM_RECOVERY_MODE"},
                          {28, "PX_TAG_DISABLED"},
                          {35, "PX_TAG_ENABLED"},
                          {179, "PX_TAG_YES"},
                          {1, "PX_TAG_UNKNOWN_CHOICE"},
                          {9999, "PX_TAG_UNKNOWN_CHOICE"},
                          {-1, "PX_TAG_UNKNOWN_CHOICE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The result has to be a call that loads the tag in the browser, not the tag as a quoted
        // literal.
        EXPECT_EQ(MoreInfoChoiceText(c.value).Text(), PageTextCall(c.tag));
    }
}

// The separator also follows the last element, so "a" and "b" give a, break, b, break. An empty
// list gives an empty text and no lone separator, which lets a caller put another text in its
// place.
TEST(JoinTextListTest, FollowsEachElementWithTheSeparator) {
    // A newline in a program text is written into the script as "<br>", which is why the expected
    // statements hold no newline of their own before the end.
    const JsText separator = ProgramText("\n");
    EXPECT_TRUE(JoinTextList({}, separator).IsEmpty());
    EXPECT_EQ(JsAssignString("x", JoinTextList({ServiceText("a"), ServiceText("b")}, separator)),
              "x = \"a\"+\"<br>\"+\"b\"+\"<br>\";\n");
    EXPECT_EQ(JsAssignString("x", JoinTextList({PageText("PX_TAG_NONE")}, separator)),
              "x = LoadString(\"PX_TAG_NONE\")+\"<br>\";\n");
}

// ValueText picks the formatter by the id alone. Whole assignment statements are compared, so
// quoting and escaping are checked along with the value.
TEST_F(PxMoreInfoTest, ValueTextsByFormatter) {
    Focus(kCtr);
    ItemFixture& values = item_->items[kCtr];
    values.ints[224] = 88;
    values.texts[80] = "a\"b\\c";
    values.quads[65] = 0;
    values.quads[199] = 4096;
    // The high byte 0x4B is 75 and the low byte 0x19 is 25. The expected "25% " shows that
    // ValueText reads the low byte and drops the high one.
    values.percents[36] = 0x4B19;
    values.textLists[77] = {"a", "b"};
    // The id has an answer, yet the expected text is the one for none. That proves the result
    // comes from the id having no formatter and not from a missing value.
    values.ints[39] = 179;
    struct Case {
        int id;
        std::string statement;
    };
    const Case cases[] = {
        {173, "x = LoadString(\"PX_TAG_NONE\");\n"},
        {39, "x = LoadString(\"PX_TAG_NONE\");\n"},  // in no list
        {224, "x = LoadString(\"PX_TAG_OK\");\n"},
        {4, "x = LoadString(\"PX_TAG_UNKNOWN_CHOICE\");\n"},  // unanswered choice
        {80, "x = \"a\\\"b\\\\c\";\n"},                       // one literal, escaped once
        {213, "x = \"2\";\n"},
        {41, "x = LoadString(\"PX_TAG_NONE\");\n"},  // empty string
        {65, "x = \"0\";\n"},
        {199, "x = \"" + Size(4096) + "\";\n"},
        {36, "x = \"25% \";\n"},
        {77, "x = \"a\"+\"<br>\"+\"b\"+\"<br>\";\n"},
        {219, "x = LoadString(\"PX_TAG_NONE\");\n"},  // empty list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(JsAssignString("x", page_->ValueText(c.id)), c.statement);
    }
}

// A row is left out when none of its ids has a value. For a text that means the empty string; for
// a choice it means 87, while 0 and 85 still count as values.
TEST_F(PxMoreInfoTest, WriteRowIfAnyLeavesOutRowsWithoutAnyValue) {
    struct Case {
        int id;
        std::int32_t choice;
        std::string text;
        bool written;
    };
    const Case cases[] = {
        {105, 0, "", false},  {105, 0, "7", true},
        {104, 87, "", false}, {104, 0, "", true},  // an unanswered choice reads as unknown
        {104, 85, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id * 1000 + c.choice);
        // A new page for each case starts the counter at 0, so the count is 0 or 1 and the row
        // checked below is option[0].
        Focus(kCtr);
        item_->items[kCtr].ints[104] = c.choice;
        item_->items[kCtr].texts[105] = c.text;
        DialogTesting::ScriptOutput out;
        // Tag 0 writes nothing, but the call hands the page the output that the direct row calls
        // below write to, as they take none themselves. The output must outlive those calls.
        page_->WriteTagId(0, out);
        // Five value ids are passed, four of them standing for no value. A written row still has
        // five parameters, since the unused ones are filled with the text for none.
        page_->WriteRowIfAny(ProgramText("L"), ProgramText("<0x>"), c.id, kNoValue, kNoValue, kNoValue, kNoValue);
        EXPECT_EQ(page_->RowCount(), c.written ? 1u : 0u);
        EXPECT_EQ(out.lines.empty(), !c.written);
        if (c.written) {
            EXPECT_EQ(out.lines.back(), "option[0].second.parmLength = 5;\n");
        }
    }
}

// Covers the two ways to write a row and the blank row between them. Both share one counter, which
// also gives the final number.
TEST_F(PxMoreInfoTest, RowsAreNumberedOnAndCountedWithTheirBlankRows) {
    Focus(kCtr);
    DialogTesting::ScriptOutput out;
    page_->WriteTagId(0, out);
    // The parameters end at the first empty text, so "3" is dropped and the row has one parameter.
    // The "<1y>" placeholder stays in the text unfilled.
    page_->WriteRowTexts(ProgramText("a"), ProgramText("<0x><1y>"), ServiceText("1"), {}, ServiceText("3"));
    // A row without arguments is a blank line in the window. It takes number 1 like any other row,
    // so the next row is option[2] and the total is 3.
    page_->WriteRowTexts();
    // With ids in place of texts the length is fixed at five: "2" for id 213, then four times the
    // text for none.
    page_->WriteRow(ProgramText("b"), ProgramText("<0x>"), 213);
    page_->WriteNumChoices();
    // The order of the statements is part of the check: an object or array has to exist before its
    // members are assigned, or the script would stop in the browser. Label and value receive the
    // same parameters.
    EXPECT_EQ(out.lines, (Lines{
                             "option[0] = new Object();\n",
                             "option[0].first = new Object();\n",
                             "option[0].first.text = \"a\";\n",
                             "option[0].first.parm = new Array();\n",
                             "option[0].first.parm[0] = \"1\";\n",
                             "option[0].first.parmLength = 1;\n",
                             "option[0].second = new Object();\n",
                             "option[0].second.text = \"<0x><1y>\";\n",
                             "option[0].second.parm = new Array();\n",
                             "option[0].second.parm[0] = \"1\";\n",
                             "option[0].second.parmLength = 1;\n",
                             "option[1] = new Object();\n",
                             "option[1].first = new Object();\n",
                             "option[1].first.text = \"\";\n",
                             "option[1].first.parm = new Array();\n",
                             "option[1].first.parmLength = 0;\n",
                             "option[1].second = new Object();\n",
                             "option[1].second.text = \"\";\n",
                             "option[1].second.parm = new Array();\n",
                             "option[1].second.parmLength = 0;\n",
                             "option[2] = new Object();\n",
                             "option[2].first = new Object();\n",
                             "option[2].first.text = \"b\";\n",
                             "option[2].first.parm = new Array();\n",
                             "option[2].first.parm[0] = \"2\";\n",
                             "option[2].first.parm[1] = LoadString(\"PX_TAG_NONE\");\n",
                             "option[2].first.parm[2] = LoadString(\"PX_TAG_NONE\");\n",
                             "option[2].first.parm[3] = LoadString(\"PX_TAG_NONE\");\n",
                             "option[2].first.parm[4] = LoadString(\"PX_TAG_NONE\");\n",
                             "option[2].first.parmLength = 5;\n",
                             "option[2].second = new Object();\n",
                             "option[2].second.text = \"<0x>\";\n",
                             "option[2].second.parm = new Array();\n",
                             "option[2].second.parm[0] = \"2\";\n",
                             "option[2].second.parm[1] = LoadString(\"PX_TAG_NONE\");\n",
                             "option[2].second.parm[2] = LoadString(\"PX_TAG_NONE\");\n",
                             "option[2].second.parm[3] = LoadString(\"PX_TAG_NONE\");\n",
                             "option[2].second.parm[4] = LoadString(\"PX_TAG_NONE\");\n",
                             "option[2].second.parmLength = 5;\n",
                             "numChoices = 3;\n",
                         }));
}

// Tag 79 is read from the save service and tag 232 from the common service. Tags the page does not
// know write nothing and do not fail.
TEST_F(PxMoreInfoTest, TagsOtherThanTheWindowsOwn) {
    Focus(kCtr);
    save_->texts[79] = "CTR0001-";
    common_->texts[232] = "1700000000_2";
    EXPECT_EQ(Script(79), "focusTag = \"CTR0001-\";\n");
    EXPECT_EQ(Script(232), "userTag = \"1700000000_2\";\n");
    EXPECT_EQ(Script(84), "");
    EXPECT_EQ(Script(243), "");
}

TEST_F(PxMoreInfoTest, FociWithoutAWindowWriteNothing) {
    // The second key begins with a valid controller key but ends in a kind of item that has no
    // window, so a matching start is not enough. The last key is the case of no focus at all.
    for (const std::string& key : {std::string("DISC0000-"), std::string("CTR0001-SWTH0001-"), std::string()}) {
        SCOPED_TRACE(key);
        Focus(key);
        EXPECT_EQ(Script(180), "");
        EXPECT_EQ(Script(74), "isFocusValid = false;\n");
    }
    // An item service without a focus side: the focus counts as not set.
    auto* plain = new FakeGetService("item");
    // An answer is there to be read, which shows that a value alone does not make up for the
    // missing focus.
    plain->texts[146] = "1";
    PxMoreInfo page(ServiceHandle(new FakeGetService), ServiceHandle(new FakeGetService), ServiceHandle(plain),
                    ServiceHandle(new FakeGetService));
    DialogTesting::ScriptOutput out;
    // Both tags write to the same output, so the single line expected below also proves that the
    // window tag wrote nothing.
    page.WriteTagId(180, out);
    page.WriteTagId(74, out);
    EXPECT_EQ(out.script, "isFocusValid = false;\n");
}

// Kills one service at a time. Without the save service the page remains valid, while any of the
// other three makes it invalid.
TEST_F(PxMoreInfoTest, ValidWithCommonItemAndSspServicesAlone) {
    struct Case {
        int dead;  // 0 common, 1 save, 2 item, 3 ssp, -1 none
        bool valid;
    };
    for (const Case& c : {Case{-1, true}, Case{0, false}, Case{1, true}, Case{2, false}, Case{3, false}}) {
        SCOPED_TRACE(c.dead);
        FakeGetService* services[4] = {new FakeGetService, new FakeGetService, new FakeGetService, new FakeGetService};
        // Has to come before the page is built and asked, so that the page meets the changed
        // marker.
        if (c.dead >= 0) services[c.dead]->SetMarker(0xDD);
        const PxMoreInfo page{ServiceHandle(services[0]), ServiceHandle(services[1]), ServiceHandle(services[2]),
                              ServiceHandle(services[3])};
        EXPECT_EQ(page.IsValid(), c.valid);
        // Put back while the page still holds its handles, so that they are given up at the end of
        // the pass with a normal marker on the service.
        if (c.dead >= 0) services[c.dead]->SetMarker(0xA1);
    }
}

TEST_F(PxMoreInfoTest, ControllerWindow) {
    Focus(kCtr);
    const Lines got = Run(180);
    // The full window, in order. Drives are grouped by port, and port 10 comes before port 2
    // although the controller lists a port 2 drive first, as text order has it. The ratio row
    // splits 0x3219 into 25 for read and 50 for write. The OS map has three elements, so drive 1
    // has no name and prints as unknown. The 27 rows include the three blank ones.
    EXPECT_EQ(got, (Lines{
                       "windowTitle: PX_TAG_MORE_INFO_FOR PX_TAG_PCI_TAMSK",
                       "pageTitle: PX_TAG_PCI_TAMSK",
                       "PX_TAG_CONTROLLER = PX_TAG_PCI_TAMSK",
                       "PX_TAG_BUS_INTERFACE = PX_TAG_PCI_32",
                       "PX_TAG_SLOT_NUMBER = 2",
                       " = ",
                       "PX_TAG_HARDWARE_REVISION = B",
                       "PX_TAG_FIRMWARE_VERSION = 2.84",
                       "PX_TAG_REBUILD_PRIORITY = PX_TAG_HIGH",
                       "PX_TAG_EXPAND_PRIORITY = PX_TAG_LOW",
                       "PX_TAG_SURFACE_SCAN_DELAY = 15PX_TAG_SEC",
                       "PX_TAG_NUMBER_OF_ARRAYS = 1",
                       "PX_TAG_NUMBER_OF_LOGICAL_DRIVES = 2",
                       "PX_TAG_NUMBER_OF_PHYSICAL_DRIVES = 3",
                       "PX_TAG_PDRIVES_OF_PORT10 = PX_TAG_SCSI_ID1, (PX_TAG_FAILED)<br>",
                       "PX_TAG_PDRIVES_OF_PORT2 = PX_TAG_SCSI_ID0, " + DriveSize(71132960) +
                           "<br>PX_TAG_BOX1PX_TAG_COLONPX_TAG_BAY3, " + DriveSize(17765308) + "<br>",
                       "PX_TAG_ALL_PDRIVE_ASSIGNED = PX_TAG_YES",
                       " = ",
                       "PX_TAG_ARRAY_ACCELERATOR = ",
                       "   PX_TAG_PRESENT = PX_TAG_YES",
                       "   PX_TAG_CACHE_STATUS = PX_TAG_OK",
                       "   PX_TAG_ACC_RATIO = 25% PX_TAG_READ/50% PX_TAG_WRITE",
                       "   PX_TAG_MEMORY_ON_CONTROLLER = " + Size(131072) + " ",
                       "   PX_TAG_BATTERY_COUNT = 1",
                       "   PX_TAG_BATTERY_STATUS = PX_TAG_OK",
                       " = ",
                       "PX_LDRIVE_OS_MAP = ",
                       "PX_TAG_LDRIVE0 = C:",
                       "PX_TAG_LDRIVE1 = PX_TAG_UNKNOWN_CHOICE",
                       "numChoices: 27",
                   }));
    EXPECT_EQ(item_->CurrentFocus(), kCtr);
}

// Variants of the controller window: rows that must and must not be there.
TEST_F(PxMoreInfoTest, ControllerRowsByCondition) {
    // The changes are laid over the standard controller. Lines that must be present are compared
    // whole, while absent rows are named by label, so they fail with whatever value they appear.
    struct Case {
        const char* name;
        ItemFixture changes;
        Lines present;
        Lines absentLabels;
    };
    // Several cases settle which condition wins. With 132 and 131 both yes the slot is unknown, so
    // 132 goes before 131, and with 131 alone it is embedded even though 94 says there is a slot.
    // A redundant controller whose fibre answer is 0 gets the path row and not the slot row. A
    // battery count of "0" or "x" is printed but brings no status. An empty scan delay leaves its
    // placeholder in the row, and an empty OS name prints like a missing one.
    const Case cases[] = {
        {"ratio with both bytes 0",
         {.percents = {{36, 0}}},
         {"   PX_TAG_ACC_RATIO = 0% PX_TAG_READ/0% PX_TAG_WRITE"},
         {}},
        {"box name",
         {.ints = {{83, 179}}, .texts = {{33, "Box  1"}, {41, "CHS7"}}},
         {"PX_TAG_RAID_ARRAY_ID = Box&nbsp;&nbsp;1", "PX_TAG_RAID_ARRAY_SERIAL_NUMBER = CHS7"},
         {"PX_TAG_HARDWARE_REVISION"}},
        {"no box name",
         {},
         {"PX_TAG_HARDWARE_REVISION = B"},
         {"PX_TAG_RAID_ARRAY_ID", "PX_TAG_RAID_ARRAY_SERIAL_NUMBER"}},
        {"fibre channel",
         {.ints = {{120, 179}},
          .texts = {{64, "1"}, {8, "2"}, {7, "3"}, {106, "W9"}, {103, "4"}, {102, "5"}, {101, "6"}}},
         {"PX_TAG_ARBITRATED_LOOP_PHYS_ADDRESS = PX_TAG_DOMAIN: 1, PX_TAG_AREA: 2, PX_TAG_PORT: 3",
          "PX_TAG_HBA_ADAPTER_ID = W9", "PX_TAG_HBA_A_L_P_A = PX_TAG_DOMAIN: 4, PX_TAG_AREA: 5, PX_TAG_PORT: 6"},
         {"PX_TAG_SLOT_NUMBER"}},
        {"unknown slot",
         {.ints = {{132, 179}, {131, 179}}},
         {"PX_TAG_SLOT_NUMBER = PX_TAG_UNKNOWN_CHOICE"},
         {"PX_TAG_ARBITRATED_LOOP_PHYS_ADDRESS"}},
        {"embedded", {.ints = {{131, 179}}}, {"PX_TAG_SLOT_NUMBER = PX_TAG_EMBEDDED"}, {}},
        {"no slot at all", {.ints = {{94, 85}}}, {}, {"PX_TAG_SLOT_NUMBER"}},
        {"redundant fibre",
         {.ints = {{127, 179}, {120, 179}, {205, 92}, {204, 88}, {207, 119}}, .texts = {{206, "5"}}},
         {"PX_TAG_REDUNDANT_PATH = PX_TAG_ONLINE", "PX_TAG_REDUNDANCY_STATUS = PX_TAG_OK",
          "PX_TAG_REDUNDANT_TYPE = PX_TAG_PRIMARY"},
         {"PX_TAG_REDUNDANT_SLOT"}},
        {"redundant, not fibre, with a slot",
         {.ints = {{127, 179}}, .texts = {{206, "5"}}},
         {"PX_TAG_REDUNDANT_SLOT = 5", "PX_TAG_REDUNDANCY_STATUS = PX_TAG_UNKNOWN_CHOICE"},
         {"PX_TAG_REDUNDANT_PATH"}},
        {"redundant, not fibre, no slot",
         {.ints = {{127, 179}, {94, 85}}},
         {"PX_TAG_REDUNDANT_TYPE = PX_TAG_UNKNOWN_CHOICE"},
         {"PX_TAG_REDUNDANT_SLOT", "PX_TAG_REDUNDANT_PATH"}},
        {"redundant, fibre unanswered",
         {.ints = {{127, 179}, {120, 0}}},
         {"PX_TAG_REDUNDANT_PATH = PX_TAG_UNKNOWN_CHOICE"},
         {"PX_TAG_REDUNDANT_SLOT"}},
        {"not redundant", {}, {}, {"PX_TAG_REDUNDANCY_STATUS", "PX_TAG_REDUNDANT_TYPE"}},
        {"battery count 0", {.texts = {{28, "0"}}}, {"   PX_TAG_BATTERY_COUNT = 0"}, {"   PX_TAG_BATTERY_STATUS"}},
        {"battery count x", {.texts = {{28, "x"}}}, {"   PX_TAG_BATTERY_COUNT = x"}, {"   PX_TAG_BATTERY_STATUS"}},
        {"cache sizes",
         {.ints = {{39, 179}}, .quads = {{199, 65536}, {250, 0}}},
         {"   PX_TAG_READ_CACHE_SIZE = " + Size(65536) + " ", "   PX_TAG_WRITE_CACHE_SIZE = 0 "},
         {"   PX_TAG_MEMORY_ON_CONTROLLER"}},
        {"DPS status", {.ints = {{5, 88}}}, {"PX_TAG_RAID_DPS_STATUS = PX_TAG_OK"}, {}},
        {"host adapter",
         {.ints = {{104, 103}}, .texts = {{105, "3"}}},
         {"PX_TAG_SSP_HBA = PX_TAG_PCI_EMULEX", "PX_TAG_HBA_SLOT_NUMBER = 3"},
         {}},
        {"no scan delay", {.texts = {{227, ""}}}, {"PX_TAG_SURFACE_SCAN_DELAY = <0surfaceScanDelay>"}, {}},
        {"no drives, no map",
         {.textLists = {{187, {}}, {154, {}}}},
         {},
         {"PX_TAG_PDRIVES_OF_PORT2", "PX_TAG_ALL_PDRIVE_ASSIGNED", "PX_LDRIVE_OS_MAP"}},
        {"map of four",
         {.textLists = {{154, {"0", "C:", "1", ""}}}},
         {"PX_TAG_LDRIVE0 = C:", "PX_TAG_LDRIVE1 = PX_TAG_UNKNOWN_CHOICE"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Focus(kCtr);
        ItemFixture& values = item_->items[kCtr];
        // Merges id by id, so answers the case does not name keep their standard value. A case
        // cannot remove an answer this way and gives an empty text or list instead, as the one
        // without drives does.
        for (const auto& [id, v] : c.changes.ints) values.ints[id] = v;
        for (const auto& [id, v] : c.changes.quads) values.quads[id] = v;
        for (const auto& [id, v] : c.changes.texts) values.texts[id] = v;
        for (const auto& [id, v] : c.changes.textLists) values.textLists[id] = v;
        for (const auto& [id, v] : c.changes.percents) values.percents[id] = v;
        const Lines got = Run(180);
        for (const std::string& line : c.present) EXPECT_TRUE(Has(got, line)) << line;
        for (const std::string& label : c.absentLabels) EXPECT_FALSE(HasLabel(got, label)) << label;
        // The runner prints this line when label and value of a row have different parameter
        // counts.
        EXPECT_FALSE(Has(got, "parameters differ"));
        // The number in the script must agree with the page's own counter, blank rows included,
        // whatever rows the case adds or drops.
        EXPECT_EQ(got.back(), "numChoices: " + std::to_string(page_->RowCount()));
    }
}

TEST_F(PxMoreInfoTest, ArrayWindow) {
    Focus(kArray);
    // Set after Focus, which builds a new item service. The answer 85 for id 138 makes the unused
    // space print as an unknown size, and the drive list names kDrive2 alone.
    item_->items[kArray] = {.ints = {{138, 85}}, .texts = {{13, "A"}, {151, "1"}}, .textLists = {{187, {kDrive2}}}};
    const Lines got = Run(180);
    // Of the controller just the three identifying rows and a blank one are repeated. The ports
    // are built from the array's own drives, so the controller's port 10 does not appear.
    EXPECT_EQ(got, (Lines{
                       "windowTitle: PX_TAG_MORE_INFO_FOR PX_TAG_ARRAY A",
                       "pageTitle: PX_TAG_ARRAY A",
                       "PX_TAG_CONTROLLER = PX_TAG_PCI_TAMSK",
                       "PX_TAG_BUS_INTERFACE = PX_TAG_PCI_32",
                       "PX_TAG_SLOT_NUMBER = 2",
                       " = ",
                       "PX_TAG_ARRAY = A",
                       "PX_TAG_NUMBER_OF_LOGICAL_DRIVES = 1",
                       " = ",
                       "PX_TAG_PDRIVES_OF_PORT2 = PX_TAG_BOX1PX_TAG_COLONPX_TAG_BAY3, " + DriveSize(17765308) + "<br>",
                       "PX_TAG_ONLINE_SPARE_DRIVE = PX_TAG_NONE",
                       "PX_TAG_UNUSED_SPACE_ON_ARRAY = PX_TAG_UNKNOWN_SIZE ",
                       "numChoices: 10",
                   }));
    // Focus moved to the controller and the array for their groups, and
    // back to the request's focus after each.
    EXPECT_EQ(item_->CurrentFocus(), kArray);
    // The controller rows are read in one visit, not with a change of focus for each row.
    EXPECT_EQ(std::count(item_->foci.begin(), item_->foci.end(), kCtr), 1);

    // Spares, one of them failed, and the unused space shown.
    item_->items[kArray].ints[138] = 179;
    // A size of 0 is a real answer once id 138 is yes, and prints as "0" and not as unknown.
    item_->items[kArray].quads[248] = 0;
    // Spares keep the order of this list. They are not grouped by port, so each text has to carry
    // its port as well as its SCSI id.
    item_->items[kArray].textLists[219] = {kDrive1, kDrive0};
    const Lines spares = Run(180);
    EXPECT_TRUE(Has(spares,
                    "PX_TAG_ONLINE_SPARE_DRIVE = PX_TAG_PORT10PX_TAG_COLONPX_TAG_SCSI_ID1, (PX_TAG_FAILED)<br>"
                    "PX_TAG_PORT2PX_TAG_COLONPX_TAG_SCSI_ID0, " +
                        DriveSize(71132960) + "<br>"));
    EXPECT_TRUE(Has(spares, "PX_TAG_UNUSED_SPACE_ON_ARRAY = 0 "));
    EXPECT_EQ(spares.back(), "numChoices: 20");  // numbered on after the first window
    EXPECT_EQ(item_->CurrentFocus(), kArray);
}

TEST_F(PxMoreInfoTest, LogicalDriveWindowRepeatsItsArrayAndShowsHostAccess) {
    Focus(kLdrive);
    // The array names no drives, so its group shrinks to the id, the number of logical drives and
    // a blank row.
    item_->items[kArray] = {.texts = {{13, "A"}, {151, "2"}}};
    // Both percentages have answers although neither expanding (119) nor rebuilding (126) is yes.
    // The window must then write 0 for both, while the progress page below still shows them.
    item_->items[kLdrive] = {.ints = {{196, 126}, {224, 88}, {38, 35}, {119, 85}, {126, 0}},
                             .quads = {{65, 2048000}, {225, 128}},
                             .texts = {{146, "1"}, {110, "255"}, {211, "32"}, {55, "250"}},
                             .textLists = {{77, {kDrive1}}},
                             .percents = {{71, 0x1234}, {201, 0x0507}}};
    // Host access is read from its own service under the same key. The second host has no fixture,
    // so its name prints as unknown.
    ssp_->items[kLdrive] = {.ints = {{223, 35}}, .textLists = {{108, {"W1", "W2"}}}};
    // The name holds a blank and markup on purpose: in the row they have to come out as "&nbsp;"
    // and as entities.
    ssp_->items["W1"] = {.texts = {{46, "db <b>1</b>"}}};
    const Lines got = Run(180);
    EXPECT_EQ(got, (Lines{
                       "windowTitle: PX_TAG_MORE_INFO_FOR PX_TAG_LDRIVE 1",
                       "pageTitle: PX_TAG_LDRIVE 1",
                       "islogicalDrive: true",
                       "isExpanding: false",
                       "isRebuilding: false",
                       "expansionPercentage: 0",
                       "rebuildPercentage: 0",
                       "PX_TAG_CONTROLLER = PX_TAG_PCI_TAMSK",
                       "PX_TAG_BUS_INTERFACE = PX_TAG_PCI_32",
                       "PX_TAG_SLOT_NUMBER = 2",
                       " = ",
                       "PX_TAG_ARRAY = A",
                       "PX_TAG_NUMBER_OF_LOGICAL_DRIVES = 2",
                       " = ",
                       "PX_TAG_LDRIVE = 1",
                       "PX_TAG_SIZE = " + Size(2048000) + " ",
                       "PX_TAG_FAULT_TOLERANCE = PX_TAG_RAID5",
                       "PX_TAG_HEADS = 255",
                       "PX_TAG_SECTORS_PER_TRACK = 32",
                       "PX_TAG_CYLINDERS = 250",
                       "PX_TAG_STRIPE_SIZE = " + Size(128) + " ",
                       "PX_TAG_STATUS = PX_TAG_OK",
                       "PX_TAG_FAILED_PDRIVES = PX_TAG_PORT10PX_TAG_COLONPX_TAG_SCSI_ID1, (PX_TAG_FAILED)<br>",
                       "PX_TAG_ARRAY_ACCELERATOR = PX_TAG_ENABLED",
                       "PX_TAG_SSP_STATUS = PX_TAG_ENABLED",
                       "PX_TAG_HOST_CONTROLLERS_WITH_ACCESS = W1(db&nbsp;&lt;b&gt;1&lt;/b&gt;)<br>"
                       "W2(PX_TAG_UNKNOWN_CHOICE)<br>",
                       "numChoices: 19",
                   }));
    // Each group hands the request's focus back.
    EXPECT_EQ(item_->foci, (Lines{kCtr, kLdrive, kArray, kLdrive, kDrive1, kLdrive}));
    // The host walk leaves the host-access service on the last host.
    EXPECT_EQ(ssp_->foci, (Lines{"W1", "W2"}));

    // The progress page writes the low bytes whatever the flags say.
    ssp_->SetFocus(kLdrive);
    // The low byte of 0x1234 is 0x34 = 52, and that of 0x0507 is 7. The lines follow the runner's
    // list of names, not the order in which the page wrote them.
    EXPECT_EQ(Run(74), (Lines{"isFocusValid: true", "windowTitle: PX_TAG_MORE_INFO_FOR PX_TAG_LDRIVE 1",
                              "pageTitle: PX_TAG_LDRIVE 1", "isExpanding: false", "isRebuilding: false",
                              "expansionPercentage: 52", "rebuildPercentage: 7"}));
    // The raw script shows the page's own order, with both titles at the end. No row and no
    // numChoices is written for this tag.
    EXPECT_EQ(Script(74),
              "isFocusValid = true;\nisExpanding = false;\nisRebuilding = false;\nexpansionPercentage = 52;\n"
              "rebuildPercentage = 7;\nwindowTitle = LoadString(\"PX_TAG_MORE_INFO_FOR\")+\" \"+"
              "LoadString(\"PX_TAG_LDRIVE\")+\" \"+\"1\";\npageTitle = LoadString(\"PX_TAG_LDRIVE\")+\" \"+\"1\";\n");
}

TEST_F(PxMoreInfoTest, LogicalDriveFlagsAndHostAccessStates) {
    struct Case {
        std::int32_t expanding, rebuilding, sspState;
        Lines flags;
        Lines sspRows;
    };
    // A percentage is written when its flag is 179 and is 0 otherwise, so 85 and an unanswered 0
    // both mean no. For host access, 28 (disabled) opens the drive to all hosts, 35 without a host
    // list gives none, 0 prints an unknown status, and 87 drops the rows.
    const Case cases[] = {
        {179,
         85,
         28,
         {"isExpanding: true", "isRebuilding: false", "expansionPercentage: 52", "rebuildPercentage: 0"},
         {"PX_TAG_SSP_STATUS = PX_TAG_DISABLED", "PX_TAG_HOST_CONTROLLERS_WITH_ACCESS = PX_TAG_ALL"}},
        {85,
         179,
         35,
         {"isExpanding: false", "isRebuilding: true", "expansionPercentage: 0", "rebuildPercentage: 7"},
         {"PX_TAG_SSP_STATUS = PX_TAG_ENABLED", "PX_TAG_HOST_CONTROLLERS_WITH_ACCESS = PX_TAG_NONE"}},
        {179,
         179,
         0,
         {"isExpanding: true", "isRebuilding: true", "expansionPercentage: 52", "rebuildPercentage: 7"},
         {"PX_TAG_SSP_STATUS = PX_TAG_UNKNOWN_CHOICE", "PX_TAG_HOST_CONTROLLERS_WITH_ACCESS = PX_TAG_NONE"}},
        {0, 0, 87, {"isExpanding: false", "isRebuilding: false", "expansionPercentage: 0", "rebuildPercentage: 0"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sspState);
        Focus(kLdrive);
        item_->items[kLdrive] = {.ints = {{119, c.expanding}, {126, c.rebuilding}},
                                 .percents = {{71, 0x1234}, {201, 0x0507}}};
        ssp_->items[kLdrive] = {.ints = {{223, c.sspState}}};
        const Lines got = Run(180);
        // Stops here if the window is too short, because the slice below would otherwise run past
        // the end.
        ASSERT_GE(got.size(), 7u);
        EXPECT_EQ(Lines(got.begin() + 3, got.begin() + 7), c.flags);
        for (const std::string& row : c.sspRows) EXPECT_TRUE(Has(got, row)) << row;
        if (c.sspRows.empty()) {
            EXPECT_FALSE(HasLabel(got, "PX_TAG_SSP_STATUS"));
        }
        // Without a list of hosts there is no walk, so the host access service keeps the request's
        // focus.
        EXPECT_EQ(ssp_->CurrentFocus(), kLdrive);
    }
}

TEST_F(PxMoreInfoTest, PhysicalDriveAndTapeWindows) {
    Focus(kDrive0);
    // In its own window the drive is named by port, SCSI id and "local", and the same text serves
    // the titles and the location row. The port rows of the controller leave the port out, as
    // their label gives it.
    EXPECT_EQ(Run(180),
              (Lines{
                  "windowTitle: PX_TAG_MORE_INFO_FOR PX_TAG_PDRIVE_AT PX_TAG_PORT2PX_TAG_COLONPX_TAG_SCSI_ID0, "
                  "PX_TAG_LOCAL",
                  "pageTitle: PX_TAG_PDRIVE_AT PX_TAG_PORT2PX_TAG_COLONPX_TAG_SCSI_ID0, PX_TAG_LOCAL",
                  "PX_TAG_CONTROLLER = PX_TAG_PCI_TAMSK",
                  "PX_TAG_BUS_INTERFACE = PX_TAG_PCI_32",
                  "PX_TAG_SLOT_NUMBER = 2",
                  " = ",
                  "PX_TAG_LOCATION = PX_TAG_PORT2PX_TAG_COLONPX_TAG_SCSI_ID0, PX_TAG_LOCAL",
                  "PX_TAG_SIZE = " + DriveSize(71132960) + " ",
                  "PX_TAG_ACTUAL_WIDTH = PX_TAG_WIDE",
                  "PX_TAG_NEGOTIATED_WIDTH = PX_TAG_WIDE",
                  "PX_TAG_TRANSFER_SPEED = PX_TAG_ULTRA3_SCSI",
                  "PX_TAG_FIRMWARE_VERSION = HPB7",
                  "PX_TAG_MODEL = BD0366",
                  "PX_TAG_STATUS = PX_TAG_OK",
                  "numChoices: 12",
              }));
    EXPECT_EQ(item_->CurrentFocus(), kDrive0);

    // A drive whose size reads 0.
    Focus(kDrive1);
    // Here the size of 0 is printed as a size, unlike in the drive lists, where the same drive
    // shows as failed.
    EXPECT_TRUE(Has(Run(180), "PX_TAG_SIZE = " + DriveSize(0) + " "));

    Focus(kTape);
    // A tape words its location differently from a disk, with a colon and blank after each label,
    // and has rows for serial number, product and vendor but none for size or speed.
    item_->items[kTape] = {.ints = {{224, 92}}, .texts = {{34, "1"}, {210, "6"}, {212, "T1"}, {52, "DAT"}, {53, "TX"}}};
    EXPECT_EQ(Run(180), (Lines{
                            "windowTitle: PX_TAG_MORE_INFO_FOR PX_TAG_TAPE_AT PX_TAG_PORT: 1, PX_TAG_SCSI_ID: 6",
                            "pageTitle: PX_TAG_TAPE_AT PX_TAG_PORT: 1, PX_TAG_SCSI_ID: 6",
                            "PX_TAG_CONTROLLER = PX_TAG_PCI_TAMSK",
                            "PX_TAG_BUS_INTERFACE = PX_TAG_PCI_32",
                            "PX_TAG_SLOT_NUMBER = 2",
                            " = ",
                            "PX_TAG_LOCATION = PX_TAG_PORT: 1, PX_TAG_SCSI_ID: 6",
                            "PX_TAG_SERIAL_NUMBER = T1",
                            "PX_TAG_TARVEX_PRODUCT_ID = DAT",
                            "PX_TAG_TARVEX_VENDOR_ID = TX",
                            "PX_TAG_STATUS = PX_TAG_ONLINE",
                            "numChoices: 9",
                        }));
}

// Texts of the machine holding quotes, backslashes and markup come back as
// their text; nothing of them is taken as script or server markup.
TEST_F(PxMoreInfoTest, HostileTextsStayText) {
    // Combines what could end a string literal, a script block or a server directive: a quote, a
    // backslash, a closing script tag and "<!#".
    const std::string hostile = "<!#/etc/passwd>\"\\</script>";
    Focus(kCtr);
    // Needed so that text 33 gets a row at all; the box name is shown just when id 83 is yes.
    item_->items[kCtr].ints[83] = 179;
    item_->items[kCtr].texts[33] = hostile;
    item_->items[kCtr].texts[80] = hostile;
    const std::string script = Script(180);
    // Checked on the source before it runs, because a browser ends a script block at "</script"
    // even inside a string literal. Correct output from node alone would not show that.
    EXPECT_EQ(script.find("<!#"), std::string::npos);
    EXPECT_EQ(script.find("</script"), std::string::npos);
    const Lines got = DialogTesting::RunInNode(script, kRunner, DialogTesting::kRowsPrologue);
    // After the script has run, the angle brackets and the quote are entities and the backslash is
    // single again, so the window displays the text exactly as the machine gave it.
    EXPECT_TRUE(Has(got, "PX_TAG_RAID_ARRAY_ID = &lt;!#/etc/passwd&gt;&quot;\\&lt;/script&gt;")) << script;
    EXPECT_TRUE(Has(got, "PX_TAG_FIRMWARE_VERSION = &lt;!#/etc/passwd&gt;&quot;\\&lt;/script&gt;")) << script;
}

// A read that throws leaves what was written and the request's focus.
TEST_F(PxMoreInfoTest, AFailingReadLeavesTheRowsWritten) {
    // Fails on id 151, the number of logical drives, and passes other ids on. The controller rows
    // of an array window do not read it, so the failure comes in the array group, after some rows
    // are out.
    class Throwing : public FocusableFake {
    public:
        using FocusableFake::FocusableFake;
        std::string GetString(int id) override {
            if (id == 151) throw std::runtime_error("read failed");
            return FocusableFake::GetString(id);
        }
    };
    auto* item = new Throwing(kArray);
    // The array itself has no fixture. Its id row is still written from an empty answer, and the
    // count after it is the read that fails.
    item->items[kCtr] = Controller();
    PxMoreInfo page(ServiceHandle(new FakeGetService), ServiceHandle(new FakeGetService), ServiceHandle(item),
                    ServiceHandle(new FocusableFake(kArray)));
    DialogTesting::ScriptOutput out;
    // The exception reaches the caller unchanged; the page does not turn it into an empty or
    // unknown value.
    EXPECT_THROW(page.WriteTagId(180, out), std::runtime_error);
    // The controller's four header rows and the array id row stay written;
    // the request's focus is back.
    EXPECT_EQ(page.RowCount(), 5u);
    // The four controller rows are options 0 to 3, so the array id row is option 4. Its text is
    // the bare template, since placeholders are filled in the browser.
    EXPECT_NE(out.script.find("option[4].second.text = \"<0array_id>\";"), std::string::npos) << out.script;
    EXPECT_EQ(item->CurrentFocus(), kArray);
}

}  // namespace
