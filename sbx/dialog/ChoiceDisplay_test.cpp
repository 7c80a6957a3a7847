// The option lists: whole statement lists for the list forms, and the
// members that a value or the service decides.
#include "dialog/ChoiceDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog/PageText.h"
#include "glue/SizeTexts.h"
#include "dialog/testing/DialogFakes.h"
#include "dialog/testing/FocusableFake.h"

namespace {

using DialogTesting::FocusableFake;
using DialogTesting::RecordingOutput;
using Lines = std::vector<std::string>;

// This is a plain substring test, so the part may stand anywhere in a statement, also right of the
// equals sign. Callers pick it tight enough for the lines they mean: ".name." leaves out an
// assignment to name itself, and "parm[" leaves out parmLength. The kept lines are copies, in the
// order written.
Lines Matching(const Lines& lines, const std::string& part) {
    Lines kept;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept),
                 [&](const std::string& line) { return line.find(part) != std::string::npos; });
    return kept;
}

// Fourteen is one command, six statements for each of the two options, and the count. The full
// list is compared, so a change in the order or spelling of a single statement fails here.
TEST(ChoiceDisplay, RaidChoicesAreTheirFourteenStatements) {
    RecordingOutput out;
    const std::vector<std::int32_t> ids{126, 122};
    // Options follow the order of ids, not their numeric order: 126 becomes option[0] and 122
    // option[1]. The current value is 122, so the checked mark falls on the second option.
    ChoiceDisplay(out).WriteRaidChoices(60, ids, 122);
    EXPECT_EQ(out.lines, (Lines{
                             "command = \"RAID\";\n",
                             "option[0] = new Object();\n",
                             "option[0].link = \"\";\n",
                             "option[0].name = LoadString(\"PX_TAG_RAID5\");\n",
                             "option[0].description = LoadString(\"PX_TAG_RAID5_DESC\");\n",
                             "option[0].id = \"RAID5\";\n",
                             "option[0].checked = false;\n",
                             "option[1] = new Object();\n",
                             "option[1].link = \"\";\n",
                             "option[1].name = LoadString(\"PX_TAG_RAID0\");\n",
                             "option[1].description = LoadString(\"PX_TAG_RAID0_DESC\");\n",
                             "option[1].id = \"RAID0\";\n",
                             "option[1].checked = true;\n",
                             "numChoices = 2;\n",
                         }));
}

TEST(ChoiceDisplay, RaidTableSharesTheRaidOneTexts) {
    const ChoiceTable& table = RaidChoiceTable();
    EXPECT_EQ(table.size(), 7u);
    // at() throws for an id without a row, so each lookup from here on also proves that its row
    // exists.
    EXPECT_EQ(table.at(123).name, table.at(124).name);
    EXPECT_EQ(table.at(123).description, "LoadString(\"PX_TAG_RAID1_DESC\")");
    EXPECT_EQ(table.at(127).name, "LoadString(\"PX_TAG_RAIDDPS\")");
    // Row 167 is in the table but holds no texts, which is not the same as a missing row: the
    // lookup succeeds and gives empty strings.
    EXPECT_TRUE(table.at(167).name.empty() && table.at(167).description.empty() && table.at(167).link.empty());
}

TEST(ChoiceDisplay, ChoiceListsFollowTheirTable) {
    // The rows stand here as 179, 85, 2 so that output in the order 2, 85, 179 shows that the
    // sequence comes from the table and not from this list.
    const ChoiceTable table{{179, {"LoadString(\"PX_TAG_YES\")", "", "x.htm"}},
                            {85, {"LoadString(\"PX_TAG_NO\")", "", ""}},
                            {2, {"LoadString(\"PX_TAG_ADD\")", "LoadString(\"PX_TAG_ADD_DESC\")", ""}}};
    struct Case {
        const char* what;
        // True calls WriteChoiceTable, which takes its options from the table and leaves ids
        // unused; false calls WriteChoiceList with ids.
        bool wholeTable;
        std::vector<std::int32_t> ids;
        std::int32_t current;
        Lines ids_written;  // ".id" statements
        Lines checked;      // ".checked" statements
    };
    // The cases part the things an id may lack. 37 is the id of no written option, so nothing is
    // checked. 129 has no row in the table and still gets an option with its id text. 9999 has no
    // id text either and is written as UNKNOWN_CHOICE.
    const Case cases[] = {
        {"whole table in id order",
         true,
         {},
         85,
         {"option[0].id = \"ADD_NEW_ARRAYS_AND_LDRIVES\";\n", "option[1].id = \"NO\";\n", "option[2].id = \"YES\";\n"},
         {"option[0].checked = false;\n", "option[1].checked = true;\n", "option[2].checked = false;\n"}},
        {"current in no row",
         false,
         {179, 85},
         37,
         {"option[0].id = \"YES\";\n", "option[1].id = \"NO\";\n"},
         {"option[0].checked = false;\n", "option[1].checked = false;\n"}},
        {"listed id without a row",
         false,
         {129, 2},
         2,
         {"option[0].id = \"RECONFIGURE\";\n", "option[1].id = \"ADD_NEW_ARRAYS_AND_LDRIVES\";\n"},
         {"option[0].checked = false;\n", "option[1].checked = true;\n"}},
        {"id without a text",
         false,
         {9999},
         0,
         {"option[0].id = \"UNKNOWN_CHOICE\";\n"},
         {"option[0].checked = false;\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingOutput out;
        ChoiceDisplay display(out);
        if (c.wholeTable)
            display.WriteChoiceTable(23, table, c.current);
        else
            display.WriteChoiceList(23, table, c.ids, c.current);
        EXPECT_EQ(Matching(out.lines, ".id = "), c.ids_written);
        EXPECT_EQ(Matching(out.lines, ".checked"), c.checked);
        // The count is taken from the statements expected, not from c.ids, because the whole-table
        // case writes three options while its ids are empty.
        EXPECT_EQ(out.lines.back(), "numChoices = " + std::to_string(c.ids_written.size()) + ";\n");
    }

    // The texts, which the cases above don't look at: 129 has no row, so its link, name and
    // description are written as empty literals, while its id text is still found.
    RecordingOutput out;
    const std::vector<std::int32_t> ids{129, 2};
    ChoiceDisplay(out).WriteChoiceList(23, table, ids, 0);
    // Index 0 is the command, so option[0] takes indexes 1 to 6; the end at 7 is exclusive.
    EXPECT_EQ(Lines(out.lines.begin() + 1, out.lines.begin() + 7),
              (Lines{"option[0] = new Object();\n", "option[0].link = \"\";\n", "option[0].name = \"\";\n",
                     "option[0].description = \"\";\n", "option[0].id = \"RECONFIGURE\";\n",
                     "option[0].checked = false;\n"}));
    // option[1] starts at index 7 with its new Object line and has its link at 8, which puts the
    // name at 9. It keeps its own text although the option before it had none.
    EXPECT_EQ(out.lines[9], "option[1].name = LoadString(\"PX_TAG_ADD\");\n");
}

// The names are set on the display and hold for its later calls, so one object serves the whole
// test.
TEST(ChoiceDisplay, RenamedVariablesAreUsedByEveryStatement) {
    RecordingOutput out;
    ChoiceDisplay display(out);
    display.SetOptionName("migrationOption");
    display.SetCountName("migrationNumChoices");
    display.SetCommandName("migrationcommand");
    const std::vector<std::int32_t> ids{126};
    display.WriteRaidChoicesWithMaxDrives(60, ids, ids, 126);
    EXPECT_EQ(out.lines.front(), "migrationcommand = \"RAID\";\n");
    // Ten lines come out: the command, six for the option, the count and two about the maximum of
    // drives. The bound stops at index 6, the option's last line, and adding on the left avoids an
    // unsigned wrap on a short list. rfind from position 0 gives 0 only if the line starts with
    // the name.
    for (std::size_t i = 1; i + 3 < out.lines.size(); ++i) EXPECT_EQ(out.lines[i].rfind("migrationOption[0]", 0), 0u);
    // selectedRaidHasMax keeps its name, as none of the three setters reaches it.
    EXPECT_EQ(Lines(out.lines.end() - 3, out.lines.end()),
              (Lines{"migrationNumChoices = 1;\n", "migrationOption[0].isMaxDrives = true;\n",
                     "selectedRaidHasMax = true;\n"}));
    out.lines.clear();
    // These put their prefix before the command name set above, so "migrationcommand" becomes
    // "offmigrationcommand". 99999 has no command text and is written as UNKNOWN_COMMAND.
    display.WriteOffCommand(32);
    display.WriteEditCommand(8);
    display.WriteDeleteCommand(99999);
    EXPECT_EQ(out.lines, (Lines{"offmigrationcommand = \"DROP_PDRIVE\";\n", "editmigrationcommand = \"ADD_PDRIVE\";\n",
                                "deletemigrationcommand = \"UNKNOWN_COMMAND\";\n"}));
}

// The flag of an option and the closing flag answer different questions. With ids 126 and 122 and
// 122 current, a max list of 126 sets the flag of option[0] but leaves selectedRaidHasMax false,
// since that one looks only at the current id.
TEST(ChoiceDisplay, MaxDriveFlagsFollowTheSecondSequence) {
    struct Case {
        std::vector<std::int32_t> max;
        Lines flags;
    };
    const Case cases[] = {
        {{}, {"option[0].isMaxDrives = false;\n", "option[1].isMaxDrives = false;\n", "selectedRaidHasMax = false;\n"}},
        {{122},
         {"option[0].isMaxDrives = false;\n", "option[1].isMaxDrives = true;\n", "selectedRaidHasMax = true;\n"}},
        {{126},
         {"option[0].isMaxDrives = true;\n", "option[1].isMaxDrives = false;\n", "selectedRaidHasMax = false;\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max.size());
        RecordingOutput out;
        const std::vector<std::int32_t> ids{126, 122};
        ChoiceDisplay(out).WriteRaidChoicesWithMaxDrives(60, ids, c.max, 122);
        // The command at 0 and twelve option lines at 1 to 12 put the count at 13. The flags
        // follow it from 14 on, one for each option and then the one for the selection.
        EXPECT_EQ(out.lines[13], "numChoices = 2;\n");
        EXPECT_EQ(Lines(out.lines.begin() + 14, out.lines.end()), c.flags);
    }
}

TEST(ChoiceDisplay, EmptyInputsWriteTheCommandsAndACountOfZero) {
    // The raw pointer is kept to read the fake's record at the end; the handle holds the object,
    // so the test deletes nothing itself.
    auto* service = new FocusableFake;
    const ServiceHandle handle(service);
    const std::vector<std::string> none;
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, which is why the
        // display and the handle come in as parameters.
        void (*write)(ChoiceDisplay&, const ServiceHandle&);
        Lines expected;
    };
    // The order of the command lines belongs to each method's output: WriteAddDropChoices writes
    // offcommand before command, WriteHostAdapterChoices the other way round.
    const Case cases[] = {
        {"raid",
         [](ChoiceDisplay& d, const ServiceHandle&) { d.WriteRaidChoices(60, {}, 0); },
         {"command = \"RAID\";\n", "numChoices = 0;\n"}},
        {"stripe",
         [](ChoiceDisplay& d, const ServiceHandle&) { d.WriteStripeSizeChoices(74, {}, 0); },
         {"command = \"STRIPE\";\n", "numChoices = 0;\n"}},
        {"focus",
         [](ChoiceDisplay& d, const ServiceHandle& h) { d.WriteFocusChoices(28, h, {}, std::string()); },
         {"command = \"DELETE_LDRIVE\";\n", "numChoices = 0;\n"}},
        {"add/drop",
         [](ChoiceDisplay& d, const ServiceHandle& h) { d.WriteAddDropChoices(8, 32, h, {}, {}); },
         {"offcommand = \"DROP_PDRIVE\";\n", "command = \"ADD_PDRIVE\";\n", "numChoices = 0;\n"}},
        {"host adapters",
         [](ChoiceDisplay& d, const ServiceHandle& h) { d.WriteHostAdapterChoices(8, 32, 10, 33, h, {}, {}); },
         {"command = \"ADD_PDRIVE\";\n", "offcommand = \"DROP_PDRIVE\";\n", "editcommand = \"ADD_SPARE\";\n",
          "deletecommand = \"DROP_SPARE\";\n", "numChoices = 0;\n"}},
        {"unused space",
         [](ChoiceDisplay& d, const ServiceHandle& h) { d.WriteUnusedSpaceChoices(8, h, {}, std::string()); },
         {"command = \"ADD_PDRIVE\";\n", "numChoices = 0;\n"}},
        {"ratio",
         [](ChoiceDisplay& d, const ServiceHandle&) { d.WriteCacheRatioChoices(8, {}, 0); },
         {"command = \"ADD_PDRIVE\";\n", "numChoices = 0;\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingOutput out;
        ChoiceDisplay display(out);
        c.write(display, handle);
        EXPECT_EQ(out.lines, c.expected);
    }
    // The cases share one service, so this covers them together: with no keys to visit, even the
    // methods that are handed the service never focus it.
    EXPECT_TRUE(service->foci.empty());
}

TEST(ChoiceDisplay, FocusChoicesWriteEachItemThenItsOptionMembers) {
    auto* service = new FocusableFake("CTR0001-");
    service->items["CTR0001-ARY0000-"].texts[13] = "A";
    service->items["CTR0001-ARY0001-"].texts[13] = "B";
    const ServiceHandle handle(service);
    const std::vector<std::string> keys{"CTR0001-ARY0000-", "CTR0001-ARY0001-"};
    const std::vector<std::string> chosen{"CTR0001-ARY0001-"};
    RecordingOutput out;
    ChoiceDisplay(out).WriteAddDropChoices(8, 32, handle, keys, chosen);
    // Two commands, fourteen statements for each of two options and the count make 31. This is an
    // ASSERT because the iterator ranges below would run past the end of a shorter list.
    ASSERT_EQ(out.lines.size(), 2u + 2 * 14 + 1);
    EXPECT_EQ(Lines(out.lines.begin(), out.lines.begin() + 3),
              (Lines{"offcommand = \"DROP_PDRIVE\";\n", "command = \"ADD_PDRIVE\";\n", "option[0] = new Object();\n"}));
    // option[0] spans indexes 2 to 15, so this is its tail: the last statement of the item's name,
    // then link, description, id and checked. The item's key serves as the option's id.
    EXPECT_EQ(Lines(out.lines.begin() + 11, out.lines.begin() + 16),
              (Lines{"option[0].name.parmLength = 1;\n", "option[0].link = \"\";\n", "option[0].description = \"\";\n",
                     "option[0].id = \"CTR0001-ARY0000-\";\n", "option[0].checked = false;\n"}));
    EXPECT_EQ(Matching(out.lines, ".checked"), (Lines{"option[0].checked = false;\n", "option[1].checked = true;\n"}));
    EXPECT_EQ(out.lines.back(), "numChoices = 2;\n");

    out.lines.clear();
    // Here the selection is a single key instead of a list of keys, and the mark moves to
    // option[0].
    ChoiceDisplay(out).WriteFocusChoices(28, handle, keys, std::string("CTR0001-ARY0000-"));
    EXPECT_EQ(Matching(out.lines, ".checked"), (Lines{"option[0].checked = true;\n", "option[1].checked = false;\n"}));
}

// The key list is not empty, so the missing options come from the service: first one that can't be
// focused, then an empty handle. The command and a count of zero are still written, which leaves
// the page with a defined numChoices.
TEST(ChoiceDisplay, ItemListsOverAServiceThatCannotBeFocusedHaveNoOptions) {
    const ServiceHandle plain(new DialogTesting::FakeGetService);
    const std::vector<std::string> keys{"CTR0001-ARY0000-"};
    RecordingOutput out;
    ChoiceDisplay display(out);
    display.WriteFocusChoices(28, plain, keys, keys);
    display.WriteUnusedSpaceChoices(28, ServiceHandle(), keys, keys[0]);
    EXPECT_EQ(out.lines, (Lines{"command = \"DELETE_LDRIVE\";\n", "numChoices = 0;\n", "command = \"DELETE_LDRIVE\";\n",
                                "numChoices = 0;\n"}));
}

TEST(ChoiceDisplay, UnusedSpaceOptionsNameTheirArray) {
    auto* service = new FocusableFake("CTR0001-");
    service->items["CTR0001-ARY0000-"].texts[13] = "A";
    const ServiceHandle handle(service);
    const std::vector<std::string> keys{"CTR0001-ARY0000-"};
    RecordingOutput out;
    ChoiceDisplay(out).WriteUnusedSpaceChoices(21, handle, keys, keys[0]);
    // The name has two parameters: the text "A" set on the fake, written as a quoted literal, and
    // a size. The fake was given no size, so the text for an unknown size is loaded in its place.
    EXPECT_EQ(
        Matching(out.lines, ".name."),
        (Lines{"option[0].name.text = LoadString(\"PX_TAG_UNUSED_SPACE_NAME_DETAILED\");\n",
               "option[0].name.parm = new Array();\n", "option[0].name.parm[0] = \"A\";\n",
               "option[0].name.parm[1] = LoadString(\"PX_TAG_UNKNOWN_SIZE\");\n", "option[0].name.parmLength = 2;\n"}));
    EXPECT_EQ(Matching(out.lines, ".checked"), (Lines{"option[0].checked = true;\n"}));
    EXPECT_EQ(Matching(out.lines, ".id"), (Lines{"option[0].id = \"CTR0001-ARY0000-\";\n"}));
}

TEST(ChoiceDisplay, HostAdapterOptionsNameThemselvesByTheirMembers) {
    auto* service = new FocusableFake("CTR0001-");
    const ServiceHandle handle(service);
    const std::vector<std::string> wwns{"W0", "W1", "W2"};
    const std::vector<std::string> chosen{"W2"};
    RecordingOutput out;
    ChoiceDisplay(out).WriteHostAdapterChoices(8, 32, 10, 33, handle, wwns, chosen);
    EXPECT_EQ(Lines(out.lines.begin(), out.lines.begin() + 4),
              (Lines{"command = \"ADD_PDRIVE\";\n", "offcommand = \"DROP_PDRIVE\";\n", "editcommand = \"ADD_SPARE\";\n",
                     "deletecommand = \"DROP_SPARE\";\n"}));
    // Matching returns a new vector on each call, so the result is held in a local: both iterators
    // of the tail below must come from the same vector.
    const Lines option2 = Matching(out.lines, "option[2]");
    const Lines tail(option2.end() - 6, option2.end());
    // The right sides are unquoted expressions that the page evaluates, not values known here. The
    // members wwn and connectionName therefore have to be written before these six lines.
    EXPECT_EQ(tail, (Lines{"option[2].name = option[2].wwn;\n", "option[2].link = \"\";\n",
                           "option[2].description = \"\";\n", "option[2].id = option[2].wwn;\n",
                           "option[2].checked = true;\n", "option[2].editText = option[2].connectionName;\n"}));
    // The service is focused once for each name, in the order given; the chosen list adds no focus
    // of its own.
    EXPECT_EQ(service->foci, wwns);
    EXPECT_EQ(out.lines.back(), "numChoices = 3;\n");
}

TEST(ChoiceDisplay, StripeSizesAndRatios) {
    RecordingOutput out;
    // 0x100000080 is 4294967296 + 128, so cutting it to 32 bits gives the same 128 as the other
    // size.
    const std::uint64_t big = 0x100000080ULL;  // above 32 bits, low 32 bits 128
    const std::vector<std::uint64_t> sizes{128, big};
    ChoiceDisplay(out).WriteStripeSizeChoices(74, sizes, big);
    // The expected text comes from FormatSizeText itself, so this checks where the size goes and
    // not how it is formatted.
    EXPECT_EQ(
        Lines(out.lines.begin() + 1, out.lines.begin() + 11),
        (Lines{"option[0] = new Object();\n", "option[0].name = new Object();\n",
               "option[0].name.text = LoadString(\"PX_TAG_STRIPE_SIZE_VALUE\");\n",
               "option[0].name.parm = new Array();\n", "option[0].name.parm[0] = \"" + FormatSizeText(128) + "\";\n",
               "option[0].name.parmLength = 1;\n", "option[0].link = \"\";\n", "option[0].description = \"\";\n",
               "option[0].id = 128;\n", "option[0].checked = false;\n"}));
    // Both ids read 128, because the id carries just the low 32 bits, and it is written as a bare
    // number.
    EXPECT_EQ(Matching(out.lines, ".id"), (Lines{"option[0].id = 128;\n", "option[1].id = 128;\n"}));
    // The mark compares all 64 bits: option[0] stays unchecked although its written id equals that
    // of the current size.
    EXPECT_EQ(Matching(out.lines, ".checked"), (Lines{"option[0].checked = false;\n", "option[1].checked = true;\n"}));

    out.lines.clear();
    // A ratio packs two numbers into 16 bits, the first in the low byte: 25 | (75 << 8) is 19225
    // and is written as "25P75". The uneven pair is what shows the byte order, since 50 and 50
    // would read the same either way.
    const std::vector<std::uint16_t> ratios{50 | (50 << 8), 25 | (75 << 8)};
    ChoiceDisplay(out).WriteCacheRatioChoices(16, ratios, 25 | (75 << 8));
    EXPECT_EQ(Matching(out.lines, "option[0].name.parm["),
              (Lines{"option[0].name.parm[0] = \"50\";\n", "option[0].name.parm[1] = \"50\";\n"}));
    EXPECT_EQ(Matching(out.lines, "option[0].name.text"),
              (Lines{"option[0].name.text = LoadString(\"PX_TAG_ACC_RATIO_VALUE\");\n"}));
    EXPECT_EQ(Matching(out.lines, ".id"), (Lines{"option[0].id = \"50P50\";\n", "option[1].id = \"25P75\";\n"}));
    EXPECT_EQ(Matching(out.lines, ".checked"), (Lines{"option[0].checked = false;\n", "option[1].checked = true;\n"}));
}

}  // namespace
