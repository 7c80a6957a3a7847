// The presentation writer over a small focusable service with values per
// key: whole statement lists where the order matters, member tables where a
// value decides what is written.
#include "dialog/PresentationWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/ServiceIds.h"
#include "common/ChoiceIds.h"
#include "dialog/PageText.h"
#include "glue/SizeTexts.h"
#include "dialog/testing/DialogFakes.h"
#include "dialog/testing/FocusableFake.h"
#include "common/ChoiceIds.h"

namespace {

using DialogTesting::FocusableFake;
using DialogTesting::ItemFixture;
using DialogTesting::RecordingOutput;
using Lines = std::vector<std::string>;

// Each segment ends in a dash, so a key is its parent's key plus one segment. kArray is therefore
// the exact start of kLogicalDrive and kArrayDrive, while kDrive sits directly under the
// controller with no array segment.
const std::string kController = "CTR0001-";
const std::string kArray = "CTR0001-ARY0000-";
const std::string kLogicalDrive = "CTR0001-ARY0000-LD0001-";
const std::string kArrayDrive = "CTR0001-ARY0000-PHY0003-";
const std::string kDrive = "CTR0001-PHY0003-";

// The quoted size texts of 2048 sectors, as a parameter holds them.
const std::string kSize = "\"" + FormatSizeText(2048) + "\"";
// Physical drives go through a formatter of their own. Drive expectations use this text, and those
// for logical drives and unused space use kSize, though the raw value is 2048 in both.
const std::string kDriveSize = "\"" + FormatPhysicalDriveSizeText(2048) + "\"";

// The lines that start with the prefix.
Lines Starting(const Lines& lines, const std::string& prefix) {
    // Kept lines stay in output order, so comparing the result with a list also checks the order
    // of the statements.
    Lines kept;
    // rfind with position 0 can match at the very start only, so a prefix that turns up later in a
    // line does not count.
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return kept;
}

// The whole statement must match, including its closing semicolon and newline.
bool HasLine(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Members are initialised in the order they are declared: handle takes service and writer takes
// out, so each source has to stay above its user. The raw service pointer is kept beside the
// handle so that a test can fill in items and read the recorded foci.
struct WriterFixture {
    FocusableFake* service = new FocusableFake(kController);
    ServiceHandle handle{service};
    RecordingOutput out;
    PresentationWriter writer{out};

    // Returns a reference, so assigning a braced list replaces the whole set of values for that
    // key, and whatever the list leaves out is unset.
    ItemFixture& Item(const std::string& key) { return service->items[key]; }
};

// Status 88 is answered under id 224 and the name "A" under text id 13. The entire list is
// compared because a page runs the statements in sequence: an object has to exist before its
// members are assigned.
TEST(PresentationWriter, ArrayItemIsItsTenStatements) {
    WriterFixture f;
    f.Item(kArray) = {.ints = {{95, Service::Choice::kNo}, {224, 88}}, .texts = {{13, "A"}}};
    f.writer.WriteArrayItem("option[0]", kArray, f.handle);
    EXPECT_EQ(f.out.lines, (Lines{
                               "option[0] = new Object();\n",
                               "option[0].focusTag = \"CTR0001-ARY0000-\";\n",
                               "option[0].itemType = 1;\n",
                               "option[0].hasSpare = false;\n",
                               "option[0].status = 88;\n",
                               "option[0].name = new Object();\n",
                               "option[0].name.text = LoadString(\"PX_TAG_ARRAY_NAME\");\n",
                               "option[0].name.parm = new Array();\n",
                               "option[0].name.parm[0] = \"A\";\n",
                               "option[0].name.parmLength = 1;\n",
                           }));
    // One focus is enough for an array item; a second entry here would mean the writer moved the
    // service again.
    EXPECT_EQ(f.service->foci, (Lines{kArray}));
}

// Both lists are compared whole, so adding, dropping, renumbering or moving a constant fails here.
TEST(PresentationWriter, ConstantsAreDeclaredInTheirOrder) {
    RecordingOutput out;
    PresentationWriter writer(out);
    writer.WriteStatusConstants();
    EXPECT_EQ(out.lines, (Lines{"NORMAL = 88;\n", "FAILED = 42;\n", "DEGRADED = 25;\n", "REBUILDING = 128;\n",
                                "WRONG_DRIVE_REPLACED = 178;\n", "PHY_DRIVE_MISCONNECTED = 118;\n", "EXPANDING = 39;\n",
                                "LOG_DRIVE_NOT_AVAILABLE = 72;\n", "QUEUED_FOR_EXPANSION = 120;\n",
                                "QUEUED_FOR_REBUILDING = 121;\n", "PARITY_INITIALIZING = 94;\n", "UNKNOWN = 170;\n",
                                "ONLINE = 92;\n"}));
    // The recorder accumulates across calls, so it is emptied to let the next comparison see one
    // call's output.
    out.lines.clear();
    writer.WriteItemTypeConstants();
    EXPECT_EQ(out.lines, (Lines{"CONTROLLER = 0;\n", "ARRAY = 1;\n", "LOGICAL_DRIVE = 2;\n", "PHYSICAL_DRIVE = 3;\n",
                                "UNUSED_SPACE = 4;\n", "TAPE_DRIVE = 5;\n", "UNASSIGNED_DRIVE = 6;\n", "SWITCH = 7;\n",
                                "UNKNOWN = 8;\n"}));
    out.lines.clear();
    // An id with no keyword of its own falls back to UNKNOWN_CHOICE, yet the declaration still
    // carries the number passed in. The call both writes the statement and returns the keyword, so
    // a caller can refer to the constant afterwards.
    EXPECT_EQ(writer.WriteChoiceConstant(9999), "UNKNOWN_CHOICE");
    EXPECT_EQ(out.lines, (Lines{"UNKNOWN_CHOICE = 9999;\n"}));
}

// The array is indexed by keyword, not by id, so ids that share a keyword share one entry.
TEST(PresentationWriter, ChoiceTextArrayIsInKeywordOrderAndKeepsTheFirstText) {
    struct Case {
        std::vector<std::int32_t> ids;
        Lines expected;
    };
    // 126 is passed before 122, but RAID0 is written before RAID5, so input order does not matter.
    // 100 and 115 both fall under UNKNOWN_CHOICE and leave a single entry. 167 and 9999 have no
    // text and still produce an entry, holding an empty literal. An empty id list still declares
    // the array, so a script can index it.
    const Case cases[] = {
        {{126, 122},
         {"t = new Array();\n", "t[\"RAID0\"] = LoadString(\"PX_TAG_RAID0\");\n",
          "t[\"RAID5\"] = LoadString(\"PX_TAG_RAID5\");\n"}},
        {{100, 115}, {"t = new Array();\n", "t[\"UNKNOWN_CHOICE\"] = LoadString(\"PX_TAG_PCI_BRINDEL_DH\");\n"}},
        {{167, 9999}, {"t = new Array();\n", "t[\"UNKNOWN_CHOICE\"] = \"\";\n"}},
        {{}, {"t = new Array();\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ids.size() << " ids");
        RecordingOutput out;
        PresentationWriter(out).WriteChoiceTextArray("t", c.ids);
        EXPECT_EQ(out.lines, c.expected);
    }
}

// The row count is taken before and after the lookups. Asking for an id without a row, such as 167
// or 0, has to give an empty text without inserting one, as a lookup through a map's operator[]
// would.
TEST(PresentationWriter, ChoiceNameTableHoldsItsRowsAndAddsNone) {
    EXPECT_EQ(ChoiceNameRowCount(), 34u);
    EXPECT_EQ(ChoiceNameText(126).Text(), "LoadString(\"PX_TAG_RAID5\")");
    // Two ids may share a text, so a text cannot be turned back into one id.
    EXPECT_EQ(ChoiceNameText(123).Text(), ChoiceNameText(124).Text());
    EXPECT_EQ(ChoiceNameText(139).Text(), "LoadString(\"PX_TAG_SNAPSHOT_RESOURCE_VOLUME\")");
    EXPECT_TRUE(ChoiceNameText(167).IsEmpty());
    EXPECT_TRUE(ChoiceNameText(0).IsEmpty());
    EXPECT_EQ(ChoiceNameRowCount(), 34u);
}

// Parameters are positional, and the first empty one ends the list. With "a", "" and "c", just "a"
// is written and parmLength is 1: "c" is dropped even though it has text, rather than moving up
// into slot 1.
TEST(PresentationWriter, TextMemberStopsAtTheFirstEmptyParameter) {
    RecordingOutput out;
    PresentationWriter writer(out);
    // The two text kinds are written differently: a PageText becomes a LoadString call, and a
    // ProgramText a quoted literal.
    writer.WriteTextMember("x", ".name", PageText("PX_TAG_T"), ProgramText("a"), ProgramText(""), ProgramText("c"));
    EXPECT_EQ(out.lines,
              (Lines{"x.name = new Object();\n", "x.name.text = LoadString(\"PX_TAG_T\");\n",
                     "x.name.parm = new Array();\n", "x.name.parm[0] = \"a\";\n", "x.name.parmLength = 1;\n"}));
}

// The single parameter "v" is written out in full under both first and second, so each half can be
// formatted without the other. A named object without parameters still gets its parm array and a
// parmLength of 0, so script code can read the length unconditionally.
TEST(PresentationWriter, PairAndNamedObjectsShareTheirParameters) {
    RecordingOutput out;
    PresentationWriter writer(out);
    writer.WritePairObject("p", PageText("PX_TAG_L"), PageText("PX_TAG_M"), ServiceText("v"));
    writer.WriteNamedObject("n", PageText("PX_TAG_N"));
    EXPECT_EQ(out.lines,
              (Lines{"p = new Object();\n", "p.first = new Object();\n", "p.first.text = LoadString(\"PX_TAG_L\");\n",
                     "p.first.parm = new Array();\n", "p.first.parm[0] = \"v\";\n", "p.first.parmLength = 1;\n",
                     "p.second = new Object();\n", "p.second.text = LoadString(\"PX_TAG_M\");\n",
                     "p.second.parm = new Array();\n", "p.second.parm[0] = \"v\";\n", "p.second.parmLength = 1;\n",
                     "n = new Object();\n", "n.name = new Object();\n", "n.name.text = LoadString(\"PX_TAG_N\");\n",
                     "n.name.parm = new Array();\n", "n.name.parmLength = 0;\n"}));
}

TEST(PresentationWriter, ServiceParametersAreDisplayTextsAndKeysStayLiteral) {
    WriterFixture f;
    const std::string key = "CTR0001-ARY0000-";
    // The text mixes a quote, a closing script tag and a comment opener, which could each end the
    // literal or the script block if written raw. In a name parameter they come out as HTML
    // entities, because that text is meant for display.
    f.Item(key) = {.texts = {{13, "a\"b</script><!#x>"}}};
    f.writer.WriteArrayItem("o", key, f.handle);
    EXPECT_TRUE(HasLine(f.out.lines, "o.name.parm[0] = \"a&quot;b&lt;/script&gt;&lt;!#x&gt;\";\n"));
    RecordingOutput out;
    // A map entry is script data, not display text. The value's quote gets a backslash instead of
    // an entity, and the angle brackets in the key become \x3C and \x3E, which the script reads
    // back as the same characters.
    PresentationWriter(out).WriteStringMap("m", {{"<k>", ServiceText("v\"")}});
    EXPECT_EQ(out.lines, (Lines{"m = new Array();\n", "m[\"\\x3Ck\\x3E\"] = \"v\\\"\";\n"}));
}

// The last level in the key decides, not the first match: the key ending in LD0001-PHY0003- gives
// item type 3, a drive, although it also names a controller, an array and a logical drive.
TEST(PresentationWriter, WriteItemPicksTheWriterOfTheDeepestLevel) {
    struct Case {
        std::string key;
        Lines itemType;  // the ".itemType" statements written
    };
    const Case cases[] = {
        {"CTR0001-", {"o.itemType = 0;\n"}},
        {"CTR0001-ARY0000-", {"o.itemType = 1;\n"}},
        {"CTR0001-ARY0000-LD0001-", {"o.itemType = 2;\n"}},
        {"CTR0001-ARY0000-LD0001-PHY0003-", {"o.itemType = 3;\n"}},
        {"CTR0001-PHY0003-", {"o.itemType = 3;\n"}},
        {"CTR0001-TAPE0002-", {"o.itemType = 5;\n"}},
        {"CTR0001-SWTH0004-", {"o.itemType = 7;\n"}},
        {"DISC0000-", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // No item values are set, so the choice of writer rests on the key alone.
        WriterFixture f;
        f.writer.WriteItem("o", c.key, f.handle);
        EXPECT_EQ(Starting(f.out.lines, "o.itemType"), c.itemType);
        // For a key with no known level, such as DISC0000- or the empty key, there must be no
        // output whatsoever, not even the object declaration.
        EXPECT_EQ(f.out.lines.empty(), c.itemType.empty());
    }
}

// Flags decide which members appear and which name form is used. In these cases a box name (83)
// wins over both the fibre WWID form and the slot form; a slot (94) gives the slot form, 131 the
// embedded form, and with none of them the name says the slot is unknown.
TEST(PresentationWriter, ControllerMembersAndNameFollowItsKind) {
    struct Case {
        const char* what;
        ItemFixture values;
        Lines members;  // every "o." statement but the declaration, focus tag and name object
        Lines name;     // the ".name.text" and ".name.parm[i]" statements
    };
    // These same texts are given in every case, so a member's absence comes from the flags and not
    // from a missing value.
    const std::map<int, std::string> texts = {{33, "A B"}, {252, "5000"}, {213, "3"}, {212, "SN1"}};
    const std::string model = "LoadString(\"PX_TAG_PCI_TAZMEL\")";
    // isPrimary is written for redundant controllers only, and is true when 207 answers kPrimary.
    // A box name also suppresses the slot member. An embedded controller reports slot "0" but has
    // no slot parameter. In the last case model 5 has no text, so the first parameter is empty and
    // the list ends at once: slot "3" is still written as a member but is missing from the name.
    // The space in "A B" becomes a non-breaking one.
    const Case cases[] = {
        {"fibre with box name",
         {.ints = {{120, Service::Choice::kYes}, {83, Service::Choice::kYes}, {93, Service::Choice::kYes}, {49, 97}},
          .texts = texts},
         {"o.itemType = 0;\n", "o.isFibre = true;\n", "o.isRedundant = false;\n", "o.isEmbedded = false;\n",
          "o.wwn = \"5000\";\n"},
         {"o.name.text = LoadString(\"PX_TAG_CONTROLLER_NAME_BOX\");\n", "o.name.parm[0] = " + model + ";\n",
          "o.name.parm[1] = \"A&nbsp;B\";\n"}},
        {"fibre without box name, the standby of a redundant pair",
         {.ints = {{120, Service::Choice::kYes}, {93, Service::Choice::kYes}, {127, Service::Choice::kYes}, {49, 97}},
          .texts = texts},
         {"o.itemType = 0;\n", "o.isFibre = true;\n", "o.isRedundant = true;\n", "o.isPrimary = false;\n",
          "o.isEmbedded = false;\n", "o.wwn = \"5000\";\n"},
         {"o.name.text = LoadString(\"PX_TAG_CONTROLLER_NAME_WWID\");\n", "o.name.parm[0] = " + model + ";\n",
          "o.name.parm[1] = \"5000\";\n"}},
        {"the active controller of a redundant pair",
         {.ints =
              {{120, Service::Choice::kYes}, {127, Service::Choice::kYes}, {207, Service::Choice::kPrimary}, {49, 97}},
          .texts = texts},
         {"o.itemType = 0;\n", "o.isFibre = true;\n", "o.isRedundant = true;\n", "o.isPrimary = true;\n",
          "o.isEmbedded = false;\n", "o.wwn = \"5000\";\n"},
         {"o.name.text = LoadString(\"PX_TAG_CONTROLLER_NAME_WWID\");\n", "o.name.parm[0] = " + model + ";\n",
          "o.name.parm[1] = \"5000\";\n"}},
        {"box name before slot",
         {.ints = {{83, Service::Choice::kYes}, {94, Service::Choice::kYes}, {49, 97}}, .texts = texts},
         {"o.itemType = 0;\n", "o.isFibre = false;\n", "o.isRedundant = false;\n", "o.isEmbedded = false;\n"},
         {"o.name.text = LoadString(\"PX_TAG_CONTROLLER_NAME_BOX\");\n", "o.name.parm[0] = " + model + ";\n",
          "o.name.parm[1] = \"A&nbsp;B\";\n"}},
        {"numbered slot with serial number",
         {.ints = {{94, Service::Choice::kYes}, {93, Service::Choice::kYes}, {49, 97}}, .texts = texts},
         {"o.itemType = 0;\n", "o.isFibre = false;\n", "o.isRedundant = false;\n", "o.isEmbedded = false;\n",
          "o.slot = \"3\";\n", "o.serialnumber = \"SN1\";\n"},
         {"o.name.text = LoadString(\"PX_TAG_CONTROLLER_NAME_SLOT\");\n", "o.name.parm[0] = " + model + ";\n",
          "o.name.parm[1] = \"3\";\n"}},
        {"embedded",
         {.ints = {{131, Service::Choice::kYes}, {49, 97}}, .texts = texts},
         {"o.itemType = 0;\n", "o.isFibre = false;\n", "o.isRedundant = false;\n", "o.isEmbedded = true;\n",
          "o.slot = \"0\";\n"},
         {"o.name.text = LoadString(\"PX_TAG_CONTROLLER_NAME_EMBEDDED_SLOT\");\n",
          "o.name.parm[0] = " + model + ";\n"}},
        {"no slot, not embedded, no box name",
         {.ints = {{49, 97}}, .texts = texts},
         {"o.itemType = 0;\n", "o.isFibre = false;\n", "o.isRedundant = false;\n", "o.isEmbedded = false;\n"},
         {"o.name.text = LoadString(\"PX_TAG_CONTROLLER_NAME_UNKNOWN_SLOT\");\n", "o.name.parm[0] = " + model + ";\n"}},
        {"model without a name",
         {.ints = {{94, Service::Choice::kYes}, {49, 5}}, .texts = texts},
         {"o.itemType = 0;\n", "o.isFibre = false;\n", "o.isRedundant = false;\n", "o.isEmbedded = false;\n",
          "o.slot = \"3\";\n"},
         {"o.name.text = LoadString(\"PX_TAG_CONTROLLER_NAME_SLOT\");\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriterFixture f;
        f.Item(kController) = c.values;
        f.writer.WriteControllerItem("o", kController, f.handle);
        Lines members;
        // The "o." prefix already leaves out the declaration "o = new Object()"; the condition
        // then removes the focus tag and the name statements, which are compared separately.
        for (const std::string& line : Starting(f.out.lines, "o."))
            if (line.rfind("o.focusTag", 0) != 0 && line.rfind("o.name", 0) != 0) members.push_back(line);
        EXPECT_EQ(members, c.members);
        // The text statement is collected first and the parameters after it, in the same layout as
        // the name column of the table.
        Lines name = Starting(f.out.lines, "o.name.text");
        for (const std::string& line : Starting(f.out.lines, "o.name.parm[")) name.push_back(line);
        EXPECT_EQ(name, c.name);
        // parmLength must close the output, so the name is the last member written and its count
        // follows the parameters it counts.
        EXPECT_EQ(f.out.lines.back().rfind("o.name.parmLength", 0), 0u);
    }
}

TEST(PresentationWriter, DriveItemsNameTheirSizeAndLocation) {
    // A location is several texts joined with + into one script expression, so it fills a single
    // parameter slot however many parts it has.
    const std::string port =
        "LoadString(\"PX_TAG_PORT\")+\"1\"+LoadString(\"PX_TAG_COLON\")+"
        "LoadString(\"PX_TAG_SCSI_ID\")+\"5\"";
    struct Case {
        const char* what;
        bool unassigned;
        ItemFixture values;
        Lines name;  // ".name.text" and the parameters
    };
    // Status 42 replaces the size with the unknown-size text even though 2048 is available, and
    // 134 selects the spare name. When 82 is yes, the location uses box (32) and bay (30) instead
    // of port (34) and SCSI id (210). If the box text is missing, the location stops after its
    // label, and bay "3" is left out.
    const Case cases[] = {
        {"normal drive",
         false,
         {.ints = {{224, 88}}, .quads = {{65, 2048}}, .texts = {{34, "1"}, {210, "5"}}},
         {"o.name.text = LoadString(\"PX_TAG_PDRIVE_NAME\");\n", "o.name.parm[0] = " + kDriveSize + ";\n",
          "o.name.parm[1] = " + port + ";\n"}},
        {"failed drive has no size",
         false,
         {.ints = {{224, 42}, {134, Service::Choice::kYes}}, .quads = {{65, 2048}}, .texts = {{34, "1"}, {210, "5"}}},
         {"o.name.text = LoadString(\"PX_TAG_PDRIVE_NAME_SPARE\");\n",
          "o.name.parm[0] = LoadString(\"PX_TAG_UNKNOWN_SIZE\");\n", "o.name.parm[1] = " + port + ";\n"}},
        {"box and bay without a box text",
         true,
         {.ints = {{224, 88}, {82, Service::Choice::kYes}}, .quads = {{65, 2048}}, .texts = {{30, "3"}}},
         {"o.name.text = LoadString(\"PX_TAG_PDRIVE_NAME_UNASSIGNED\");\n", "o.name.parm[0] = " + kDriveSize + ";\n",
          "o.name.parm[1] = LoadString(\"PX_TAG_BOX\");\n"}},
        {"box and bay",
         true,
         {.ints = {{224, 88}, {82, Service::Choice::kYes}}, .quads = {{65, 2048}}, .texts = {{32, "1"}, {30, "3"}}},
         {"o.name.text = LoadString(\"PX_TAG_PDRIVE_NAME_UNASSIGNED\");\n", "o.name.parm[0] = " + kDriveSize + ";\n",
          "o.name.parm[1] = LoadString(\"PX_TAG_BOX\")+\"1\"+LoadString(\"PX_TAG_COLON\")+"
          "LoadString(\"PX_TAG_BAY\")+\"3\";\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriterFixture f;
        f.Item(kDrive) = c.values;
        // The two writers agree on how size and location are written; they differ in the name
        // text, in the item type, 6 against 3, and in whether isSpare is written.
        if (c.unassigned)
            f.writer.WriteUnassignedDriveItem("o", kDrive, f.handle);
        else
            f.writer.WritePhysicalDriveItem("o", kDrive, f.handle);
        Lines name = Starting(f.out.lines, "o.name.text");
        for (const std::string& line : Starting(f.out.lines, "o.name.parm[")) name.push_back(line);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(Starting(f.out.lines, "o.itemType"),
                  (Lines{c.unassigned ? "o.itemType = 6;\n" : "o.itemType = 3;\n"}));
        // Exactly one isSpare statement is expected for a drive from the physical writer, and none
        // for an unassigned drive.
        EXPECT_EQ(Starting(f.out.lines, "o.isSpare").size(), c.unassigned ? 0u : 1u);
    }
}

TEST(PresentationWriter, LogicalDriveTapeAndSwitchItems) {
    WriterFixture f;
    // The RAID level is answered as choice id 126 and reaches the name through the choice text
    // table, as PX_TAG_RAID5. The size under quad 65 goes through the general formatter here, not
    // the drive one.
    f.Item(kLogicalDrive) = {.ints = {{224, 88}, {184, 7}, {128, Service::Choice::kYes}, {196, 126}},
                             .quads = {{65, 2048}},
                             .texts = {{146, "2"}, {214, "1"}}};
    f.writer.WriteLogicalDriveItem("l", kLogicalDrive, f.handle);
    EXPECT_EQ(
        f.out.lines,
        (Lines{"l = new Object();\n", "l.focusTag = \"CTR0001-ARY0000-LD0001-\";\n", "l.itemType = 2;\n",
               "l.status = 88;\n", "l.osStatus = 7;\n", "l.isResourceVolume = true;\n", "l.sourceVolume = \"1\";\n",
               "l.name = new Object();\n", "l.name.text = LoadString(\"PX_TAG_LDRIVE_NAME\");\n",
               "l.name.parm = new Array();\n", "l.name.parm[0] = \"2\";\n", "l.name.parm[1] = " + kSize + ";\n",
               "l.name.parm[2] = LoadString(\"PX_TAG_RAID5\");\n", "l.name.parmLength = 3;\n"}));
    f.out.lines.clear();
    f.Item("CTR0001-TAPE0002-") = {.texts = {{34, "2"}, {210, "6"}}};
    f.Item("CTR0001-SWTH0004-") = {.texts = {{181, "sw 1"}}};
    // Both items go into one recorder and are told apart by their variable prefixes, "t." and
    // "s.".
    f.writer.WriteTapeItem("t", "CTR0001-TAPE0002-", f.handle);
    f.writer.WriteSwitchItem("s", "CTR0001-SWTH0004-", f.handle);
    EXPECT_EQ(Starting(f.out.lines, "t.name.parm["), (Lines{"t.name.parm[0] = \"2\";\n", "t.name.parm[1] = \"6\";\n"}));
    // The space in "sw 1" stays as it is, unlike the one in a controller's box name.
    EXPECT_EQ(Starting(f.out.lines, "s.name"),
              (Lines{"s.name = new Object();\n", "s.name.text = LoadString(\"PX_TAG_SWITCH_NAME\");\n",
                     "s.name.parm = new Array();\n", "s.name.parm[0] = \"sw 1\";\n", "s.name.parmLength = 1;\n"}));
}

// Unused space has no key of its own: it is written at the array's key but with item type 4. Mode
// 1 names just the size; mode 2 switches to the detailed text and puts the array name first, which
// moves the size to parameter 1.
TEST(PresentationWriter, UnusedSpaceNamesItsArrayInModeTwo) {
    struct Case {
        int mode;
        bool showSize;
        Lines name;
    };
    const Case cases[] = {
        {1, true, {"u.name.text = LoadString(\"PX_TAG_UNUSED_SPACE_NAME\");\n", "u.name.parm[0] = " + kSize + ";\n"}},
        {2,
         true,
         {"u.name.text = LoadString(\"PX_TAG_UNUSED_SPACE_NAME_DETAILED\");\n", "u.name.parm[0] = \"B\";\n",
          "u.name.parm[1] = " + kSize + ";\n"}},
        {1,
         false,
         {"u.name.text = LoadString(\"PX_TAG_UNUSED_SPACE_NAME\");\n",
          "u.name.parm[0] = LoadString(\"PX_TAG_UNKNOWN_SIZE\");\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " size " << c.showSize);
        WriterFixture f;
        // 138 decides whether the size is shown. With kNo the unknown-size text takes its place
        // although quad 248 still holds 2048, so the parameter count does not change.
        f.Item(kArray) = {.ints = {{138, c.showSize ? Service::Choice::kYes : Service::Choice::kNo}},
                          .quads = {{248, 2048}},
                          .texts = {{13, "B"}}};
        // The mode is state kept in the writer, so it has to be set before the item is written.
        f.writer.SetUnusedSpaceNameMode(c.mode);
        f.writer.WriteUnusedSpaceItem("u", kArray, f.handle);
        Lines name = Starting(f.out.lines, "u.name.text");
        for (const std::string& line : Starting(f.out.lines, "u.name.parm[")) name.push_back(line);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(Starting(f.out.lines, "u.itemType"), (Lines{"u.itemType = 4;\n"}));
    }
}

TEST(PresentationWriter, HostAdapterItem) {
    const std::string wwn = "50:06:0B";
    WriterFixture f;
    // Location 131 and status 92 come out as loaded texts, not as the numbers other items write
    // for their status. The maximum name length is answered as text, so it is written as a quoted
    // "16".
    f.Item(wwn) = {.ints = {{87, Service::Choice::kYes}, {81, Service::Choice::kYes}, {172, 131}, {224, 92}},
                   .texts = {{54, "Linux"}, {46, "db 1"}, {177, "16"}},
                   .textLists = {{194, {"Linux", "Windows"}}}};
    f.writer.WriteHostAdapterItem("h", wwn, f.handle);
    EXPECT_EQ(
        f.out.lines,
        (Lines{"h = new Object();\n", "h.focusTag = \"50:06:0B\";\n", "h.wwn = \"50:06:0B\";\n",
               "h.currentHostMode = \"Linux\";\n", "h.hostModes = new Array();\n", "h.hostModes[0] = \"Linux\";\n",
               "h.hostModes[1] = \"Windows\";\n", "h.numHostModeChoices = 2;\n", "h.hasAccess = true;\n",
               "h.location = LoadString(\"PX_TAG_REMOTE\");\n", "h.status = LoadString(\"PX_TAG_ONLINE\");\n",
               "h.connectionName = \"db 1\";\n", "h.maxConnectionNameLength = \"16\";\n"}));

    struct Case {
        std::int32_t location;
        std::int32_t status;
        Lines expected;
    };
    // Status 92 gives the online text, while 0 and 88 both give offline, so even the value
    // declared as NORMAL does not count as online here. Location 0 falls back to the
    // unknown-choice text.
    const Case cases[] = {
        {0,
         0,
         {"h.location = LoadString(\"PX_TAG_UNKNOWN_CHOICE\");\n", "h.status = LoadString(\"PX_TAG_OFFLINE\");\n"}},
        {71, 88, {"h.location = LoadString(\"PX_TAG_LOCAL\");\n", "h.status = LoadString(\"PX_TAG_OFFLINE\");\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        WriterFixture g;
        g.Item(wwn) = {.ints = {{172, c.location}, {224, c.status}}};
        g.writer.WriteHostAdapterItem("h", wwn, g.handle);
        Lines got = Starting(g.out.lines, "h.location");
        // at(0) throws when the status statement is missing, so the test fails cleanly instead of
        // reading past an empty list.
        got.push_back(Starting(g.out.lines, "h.status").at(0));
        EXPECT_EQ(got, c.expected);
        // With no host modes answered, the hostModes array is not even declared.
        EXPECT_TRUE(Starting(g.out.lines, "h.hostModes").empty());
    }
}

// The array name can be read only while the service is focused on the array, so the writer moves
// there and back. For kLogicalDrive the foci are the drive, kArray and the drive again; without
// the return, the size written after the array name would be read at the wrong item.
TEST(PresentationWriter, NamedItemsReadTheArrayNameAtTheArrayFocus) {
    struct Case {
        std::string key;
        Lines name;
        Lines foci;
    };
    const std::string location =
        "LoadString(\"PX_TAG_PORT\")+\"1\"+LoadString(\"PX_TAG_COLON\")+"
        "LoadString(\"PX_TAG_SCSI_ID\")+\"5\"";
    // Parameter order depends on the level: a logical drive gives number, RAID level, array name
    // and size, a physical drive gives size, location and array name. kDrive has no array, so that
    // parameter is missing and the count is 2, though the drive is still focused twice. A
    // controller adds no parameters, and an unknown key is neither focused nor written.
    const Case cases[] = {
        {kLogicalDrive,
         {"n.name.text = LoadString(\"PX_TAG_CAP\");\n", "n.name.parm[0] = \"2\";\n",
          "n.name.parm[1] = LoadString(\"PX_TAG_RAID5\");\n", "n.name.parm[2] = \"A 1\";\n",
          "n.name.parm[3] = " + kSize + ";\n", "n.name.parmLength = 4;\n"},
         {kLogicalDrive, kArray, kLogicalDrive}},
        {kArrayDrive,
         {"n.name.text = LoadString(\"PX_TAG_CAP\");\n", "n.name.parm[0] = " + kDriveSize + ";\n",
          "n.name.parm[1] = " + location + ";\n", "n.name.parm[2] = \"A 1\";\n", "n.name.parmLength = 3;\n"},
         {kArrayDrive, kArray, kArrayDrive}},
        {kDrive,
         {"n.name.text = LoadString(\"PX_TAG_CAP\");\n", "n.name.parm[0] = " + kDriveSize + ";\n",
          "n.name.parm[1] = " + location + ";\n", "n.name.parmLength = 2;\n"},
         {kDrive, kDrive}},
        {kArray,
         {"n.name.text = LoadString(\"PX_TAG_CAP\");\n", "n.name.parm[0] = \"A 1\";\n", "n.name.parmLength = 1;\n"},
         {kArray}},
        {kController, {"n.name.text = LoadString(\"PX_TAG_CAP\");\n", "n.name.parmLength = 0;\n"}, {kController}},
        {"DISC0001-", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        WriterFixture f;
        // The drives answer no array name of their own; a failed drive keeps its size.
        const ItemFixture drive{
            .ints = {{224, 42}, {196, 126}}, .quads = {{65, 2048}}, .texts = {{146, "2"}, {34, "1"}, {210, "5"}}};
        f.Item(kLogicalDrive) = drive;
        f.Item(kArrayDrive) = drive;
        f.Item(kDrive) = drive;
        f.Item(kArray) = {.texts = {{13, "A 1"}}};
        f.writer.WriteNamedItem(PageText("PX_TAG_CAP"), "n", c.key, f.handle);
        Lines name = Starting(f.out.lines, "n.name.text");
        for (const std::string& line : Starting(f.out.lines, "n.name.parm[")) name.push_back(line);
        for (const std::string& line : Starting(f.out.lines, "n.name.parmLength")) name.push_back(line);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(f.service->foci, c.foci);
        // A named item carries a name but no item type, which sets it apart from the output of
        // WriteItem.
        EXPECT_TRUE(Starting(f.out.lines, "n.itemType").empty());
    }
}

// The check has to come before the first statement, otherwise a page would be left with an object
// that has no members.
TEST(PresentationWriter, AServiceThatCannotBeFocusedWritesNoItem) {
    RecordingOutput out;
    PresentationWriter writer(out);
    auto* plain = new DialogTesting::FakeGetService;
    // This service does answer values, which shows that having data is not enough: the writers
    // need one that can be focused.
    plain->ints[120] = Service::Choice::kYes;
    // Covers both ways to fail, a service of the wrong kind and a handle with no service in it.
    const ServiceHandle handles[] = {ServiceHandle(plain), ServiceHandle()};
    for (const ServiceHandle& handle : handles) {
        writer.WriteItem("o", kController, handle);
        writer.WriteNamedItem(PageText("PX_TAG_CAP"), "o", kLogicalDrive, handle);
        writer.WriteHostAdapterItem("o", "50:06", handle);
        writer.WriteUnusedSpaceItem("o", kArray, handle);
        writer.WriteUnassignedDriveItem("o", kDrive, handle);
    }
    EXPECT_TRUE(out.lines.empty());
    EXPECT_TRUE(FormatDriveLocation(ServiceHandle()).IsEmpty());
}

TEST(PresentationWriter, AThrowingServiceLeavesTheStatementsWritten) {
    class Throwing : public FocusableFake {
    public:
        // Only text reads throw. Integer reads still work, so the writer gets as far as the status
        // before it fails.
        std::string GetString(int) override { throw std::runtime_error("read failed"); }
    };
    auto* service = new Throwing;
    const ServiceHandle handle(service);
    RecordingOutput out;
    // Output is not rolled back. The focus tag comes from the key passed in, and the status is 0
    // because no value was set. No name statement appears, so the name text is read before the
    // name object is declared.
    EXPECT_THROW(PresentationWriter(out).WriteArrayItem("a", kArray, handle), std::runtime_error);
    EXPECT_EQ(out.lines, (Lines{"a = new Object();\n", "a.focusTag = \"CTR0001-ARY0000-\";\n", "a.itemType = 1;\n",
                                "a.hasSpare = false;\n", "a.status = 0;\n"}));
}

}  // namespace
