// The pages of advanced mode over small services: the tasks of the selected
// object and its flags, and the tables of the create, settings and migrate
// forms, with levels that come back, short rows and sizes past 32 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/ErrorService.h"
#include "dialog/testing/DialogFakes.h"
#include "dialog/testing/FocusableFake.h"
#include "pages/advanced/PxAdvanced.h"
#include "pages/testing/StepFakes.h"
#include "common/ServiceIds.h"
#include "common/ChoiceIds.h"

namespace {

using DialogTesting::FakeGetService;
using DialogTesting::FocusableFake;
using PageTesting::Concat;
using PageTesting::Lines;
using PageTesting::StepFake;
using PageTesting::Write;

// Also holds an error list.
class ValuesFake : public StepFake, public Service::ErrorService {
public:
    std::vector<JError> errors;

    // Validity comes from the StepFake side, so SetMarker on the fake decides it.
    bool IsValid() const override { return StepFake::IsValid(); }
    Iterator Begin() override { return errors.cbegin(); }
    Iterator End() override { return errors.cend(); }
};

// The class has two bases, and the cast picks the one that serves values for the handle.
ServiceHandle Handle(ValuesFake* fake) { return ServiceHandle(static_cast<FakeGetService*>(fake)); }
ServiceHandle Handle(FocusableFake* fake) { return ServiceHandle(static_cast<Service::GetService*>(fake)); }

// The lines that start with the prefix, and those that do not.
Lines With(const Lines& lines, const std::string& prefix, bool keep = true) {
    Lines kept;
    // rfind with start 0 can match only at the first character, which makes it a prefix test. The
    // lines kept stay in their order, so results can be compared as whole lists.
    for (const std::string& line : lines)
        if ((line.rfind(prefix, 0) == 0) == keep) kept.push_back(line);
    return kept;
}

bool Holds(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HoldsPrefix(const Lines& lines, const std::string& prefix) { return !With(lines, prefix).empty(); }

// The order of the four lines is part of what is checked, as the tests compare the list whole.
Lines Flags(bool messages, bool errors, bool warnings, bool info) {
    const auto b = [](bool v) { return std::string(v ? "true" : "false"); };
    return {"hasStatusMessages = " + b(messages) + ";\n", "hasErrors = " + b(errors) + ";\n",
            "hasWarnings = " + b(warnings) + ";\n", "hasInfo = " + b(info) + ";\n"};
}

// ---- the task page ----

struct TaskPage {
    // The raw pointers let a test change a service after the page is built; the page reaches the
    // same objects through its handles. They are declared before page because members are
    // initialised in declaration order and page's initialiser reads them.
    ValuesFake* common = new ValuesFake();
    ValuesFake* tasks = new ValuesFake();
    ValuesFake* errors = new ValuesFake();
    ValuesFake* save = new ValuesFake();
    // The constructor's key is the focus the fake starts with; WriteDriveInfo, which sets none,
    // reads the values of that key.
    FocusableFake* items = new FocusableFake("CTR0001-");
    PxAV00 page{Handle(common), Handle(tasks), Handle(errors), Handle(save), Handle(items)};
};

// Each case checks two parts of the same output: the item for the selected object, which has to
// come first, and the command, options and count that follow.
TEST(PxAV00Test, WritesTheSelectedObjectAndItsTasksWithTheirRows) {
    struct Case {
        const char* label;
        std::string key;
        std::vector<std::int32_t> ids;
        Lines options;
    };
    // The name is inserted without quotes because it is a LoadString call that the script
    // evaluates, while link and id are string literals.
    const auto option = [](int i, const std::string& link, const std::string& name, const std::string& id) {
        const std::string o = "option[" + std::to_string(i) + "]";
        return Lines{o + " = new Object();\n",     o + ".link = \"" + link + "\";\n", o + ".name = " + name + ";\n",
                     o + ".description = \"\";\n", o + ".id = \"" + id + "\";\n",     o + ".checked = false;\n"};
    };
    // Ids 83, 156 and 157 have rows in the task table but no choice text, so their id comes out as
    // UNKNOWN_CHOICE. The third case lists 26, 21, 30 to show that options follow the list and not
    // the id order.
    const Case cases[] = {
        {"no task", "CTR0001-ARY0000-LD0001-PHY0003-", {}, {"command = \"NO_COMMAND\";\n", "numChoices = 0;\n"}},
        {"tasks without a choice text",
         "CTR0001-",
         {83, 156, 157},
         Concat({{"command = \"NO_COMMAND\";\n"},
                 option(0, "javascript: return OpenMoreInfoWindow('infoForm', focusTag, userTag);",
                        "LoadString(\"PX_TAG_MORE_INFO\")", "UNKNOWN_CHOICE"),
                 option(1, "AV-SP-00.htm", "LoadString(\"PX_TAG_AV_SSP\")", "UNKNOWN_CHOICE"),
                 option(2, "AV-SPV2-00.htm", "LoadString(\"PX_TAG_AV_SSP\")", "UNKNOWN_CHOICE"),
                 {"numChoices = 3;\n"}})},
        {"an array's tasks in the service's order",
         "CTR0001-ARY0000-",
         {26, 21, 30},
         Concat(
             {{"command = \"NO_COMMAND\";\n"},
              option(0, "javascript: return AdvancedDeleteArray();", "LoadString(\"PX_TAG_DELETE\")", "DELETE_ARRAY"),
              option(1, "AV-CD-00.htm", "LoadString(\"PX_TAG_AV_CREATE_LDRIVE\")", "CREATE_LDRIVE"),
              option(2, "javascript: return AdvancedRemoveSpareArray();", "LoadString(\"PX_TAG_AV_REMOVE_SPARE\")",
                     "DROP_SPARE"),
              {"numChoices = 3;\n"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TaskPage s;
        s.tasks->texts[79] = c.key;
        s.tasks->intLists[6] = c.ids;
        const Lines lines = Write(s.page, "ADVANCED_TASKS");
        const Lines item = With(lines, "focusElement");
        // Stops here when lines are missing, since the next two checks index into item.
        ASSERT_GE(item.size(), 2u);
        EXPECT_EQ(item[0], "focusElement = new Object();\n");
        EXPECT_EQ(item[1], "focusElement.focusTag = \"" + c.key + "\";\n");
        EXPECT_EQ(lines[0], item[0]);  // the item comes first
        // Lines without the focusElement prefix have to be exactly the option block, so an extra
        // line fails as well.
        EXPECT_EQ(With(lines, "focusElement", false), c.options);
        // The item service has to be focused on the selected key before anything else is focused.
        EXPECT_EQ(s.items->foci.front(), c.key);
    }
}

// Pins the number of rows, so adding or dropping a task has to be matched here. The samples cover
// a row without a name, a page link and script calls.
TEST(PxAV00Test, TheTaskTableHasTwentyRowsWithEmptyDescriptions) {
    const ChoiceTable& table = PxAV00::TaskTable();
    EXPECT_EQ(table.size(), 20u);
    for (const auto& [id, row] : table) EXPECT_EQ(row.description, "") << id;
    EXPECT_EQ(table.at(167).name, "");
    EXPECT_EQ(table.at(20).link, "AV-CA-SM-00.htm");
    EXPECT_EQ(table.at(16).link, "javascript: return AdvancedClearConfig();");
    EXPECT_EQ(table.at(27).link, "javascript: return AdvancedDeleteLogicalDrive();");
}

// The four flags have separate sources. Value 86 alone drives hasStatusMessages, as the empty list
// with 179 and the information case with 0 show; the codes in the list drive the other three. With
// 1025 being a warning, it is the unknown 4242 that sets hasErrors.
TEST(PxAV00Test, WritesTheMessageFlagsFromTheErrorList) {
    struct Case {
        const char* label;
        std::vector<int> codes;
        int has86;
        Lines want;
    };
    // 1025 is a warning, 785 information; 4242 has no text.
    const Case cases[] = {
        {"a warning and an unknown code", {1025, 4242}, 179, Flags(true, true, true, false)},
        {"empty list, 86 yes", {}, 179, Flags(true, false, false, false)},
        {"empty list, 86 no", {}, 85, Flags(false, false, false, false)},
        {"information", {785}, 0, Flags(false, false, false, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TaskPage s;
        for (int code : c.codes) s.errors->errors.emplace_back(code);
        s.errors->ints[86] = c.has86;
        EXPECT_EQ(Write(s.page, "HAS_ERROR"), c.want);
    }
}

// Only 179 counts as yes. 85 is the stored no, 0 stands for an unset value and 178 is a near miss,
// and the three give false alike.
TEST(PxAV00Test, WritesSaveAndDriveFlagsOnlyForYes) {
    struct Case {
        int value;
        const char* word;
    };
    const Case cases[] = {{179, "true"}, {85, "false"}, {0, "false"}, {178, "false"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TaskPage s;
        s.save->ints[ValueId::kIsSavePossible] = c.value;
        // The four ids are the values behind the four drive flags, stored under the key the item
        // service is focused on.
        for (int id : {117, 90, 100, 99}) s.items->items["CTR0001-"].ints[id] = c.value;
        const std::string w = c.word;
        EXPECT_EQ(Write(s.page, "IS_SAVE_POSSIBLE"), (Lines{"canSave = " + w + ";\n", "emptyArrayText = \"\";\n"}));
        EXPECT_EQ(Write(s.page, "LDRIVE_INFO"),
                  (Lines{"isConfigured = " + w + ";\n", "hasLogicalDrives = " + w + ";\n",
                         "hasPartitions = " + w + ";\n", "hasSWVRSectors = " + w + ";\n"}));
    }
    // Each drive flag reads its own value.
    TaskPage s;
    // With 100 alone set, just hasPartitions may turn true, which catches two flags reading the
    // same value.
    s.items->items["CTR0001-"].ints[100] = 179;
    EXPECT_EQ(Write(s.page, "LDRIVE_INFO"), (Lines{"isConfigured = false;\n", "hasLogicalDrives = false;\n",
                                                   "hasPartitions = true;\n", "hasSWVRSectors = false;\n"}));
}

// FOCUS is answered from the task service and TAG from the common service. The other names, among
// them a tag of the create page and the empty name, write nothing.
TEST(PxAV00Test, AnswersFocusAndTagAndNothingElse) {
    struct Case {
        const char* name;
        Lines want;
    };
    const Case cases[] = {
        {"FOCUS", {"focusTag = \"CTR0001-ARY0000-\";\n"}},
        {"TAG", {"userTag = \"1700000000_2\";\n"}},
        {"NO_SUCH_TAG", {}},
        {"UB_TASKS", {}},
        {"LDRIVE_ADVANCED_SETTINGS", {}},
        {"", {}},
    };
    TaskPage s;
    s.common->texts[232] = "1700000000_2";
    s.tasks->texts[79] = "CTR0001-ARY0000-";
    // Tasks and the save flag are filled in, so silence for the other names does not come from
    // missing values.
    s.tasks->intLists[6] = {21};
    s.save->ints[ValueId::kIsSavePossible] = Service::Choice::kYes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Write(s.page, c.name), c.want);
    }
}

TEST(PxAV00Test, IsValidStopsAtABadService) {
    TaskPage s;
    EXPECT_TRUE(s.page.IsValid());
    // One bad handle is enough: save is the fourth of five, so the earlier ones pass before the
    // check fails.
    s.save->SetMarker(0xDD);
    EXPECT_FALSE(s.page.IsValid());
    // Put back before the fixture ends and the page lets go of its handles.
    s.save->SetMarker(0xA1);
}

// ---- the create page ----

struct CreatePage {
    ValuesFake* common = new ValuesFake();
    ValuesFake* child = new ValuesFake();
    ValuesFake* create = new ValuesFake();
    PxAVCD01 page{Handle(common), Handle(child), Handle(create)};

    // The base case offers RAID0 and RAID5 with RAID5 chosen, and gives both maximum boot (174)
    // and cache (148) the choices DISABLE and ENABLE. No stripe choices are set, so tests that
    // need three-level size rows add list 226.
    CreatePage() {
        create->ints[196] = 126;  // RAID5
        create->intLists[197] = {122, 126};
        create->intLists[174] = {28, 35};
        create->intLists[148] = {28, 35};
    }
    Lines Settings() { return Write(page, "LDRIVE_ADVANCED_SETTINGS"); }
};

TEST(PxAVCD01Test, WritesTheFlagsAndChoicesInOrder) {
    CreatePage s;
    s.create->ints[121] = 179;
    // 85 is no, so maximum boot comes out as DISABLE. The cache value is not set at all, and as it
    // is not no it comes out as ENABLE.
    s.create->ints[124] = 85;
    // The choices only switch the stripe tables on. The table's entries come from list 140, which
    // is why 16 shows up below without being offered.
    s.create->quadLists[226] = {32, 128};
    s.create->quads[225] = 128;
    s.create->quadLists[140] = {16, 32, 128};
    s.create->textLists[141] = {"RAID5-32", "RAID0-128"};
    // 4096 blocks over 2048 give 2 MB and 409600 give 200 MB.
    s.create->textLists[144] = {"RAID5-32-ENABLE-4096-409600"};
    // Compared whole, because order matters: each array is declared before its elements. String
    // tables come out by key text, so "128" stands before "16", while defaultStripeTable keeps the
    // row order.
    const Lines want = {
        "isLastPossibleLogicalDrive = true;\n",
        "hasStripeSize = true;\n",
        "selectedRaid = \"RAID5\";\n",
        "hasMaxBoot = true;\n",
        "selectedMaxBoot = \"DISABLE\";\n",
        "hasAccelerator = true;\n",
        "selectedCache = \"ENABLE\";\n",
        "raidStringTable = new Array();\n",
        "raidStringTable[\"RAID0\"] = LoadString(\"PX_TAG_RAID0\");\n",
        "raidStringTable[\"RAID5\"] = LoadString(\"PX_TAG_RAID5\");\n",
        "selectedStripe = 128;\n",
        "stripeSizeStringTable = new Array();\n",
        "stripeSizeStringTable[\"128\"] = \"64  <!=/SBX-QN/KB=Message>KB<!/KB>\";\n",
        "stripeSizeStringTable[\"16\"] = \"8   <!=/SBX-QN/KB=Message>KB<!/KB>\";\n",
        "stripeSizeStringTable[\"32\"] = \"16  <!=/SBX-QN/KB=Message>KB<!/KB>\";\n",
        "defaultStripeTable = new Array();\n",
        "defaultStripeTable[\"RAID5\"] = \"32\";\n",
        "defaultStripeTable[\"RAID0\"] = \"128\";\n",
        "maxBootStringTable = new Array();\n",
        "maxBootStringTable[\"DISABLE\"] = LoadString(\"PX_TAG_DISABLE\");\n",
        "maxBootStringTable[\"ENABLE\"] = LoadString(\"PX_TAG_ENABLE\");\n",
        "cacheStringTable = new Array();\n",
        "cacheStringTable[\"DISABLE\"] = LoadString(\"PX_TAG_DISABLE\");\n",
        "cacheStringTable[\"ENABLE\"] = LoadString(\"PX_TAG_ENABLE\");\n",
        "sizeTable = new Array();\n",
        "sizeTable[\"RAID5\"] = new Array();\n",
        "sizeTable[\"RAID5\"][\"32\"] = new Array();\n",
        "sizeTable[\"RAID5\"][\"32\"][\"ENABLE\"] = new Array();\n",
        "sizeTable[\"RAID5\"][\"32\"][\"ENABLE\"].minSizeBlocks = 4096;\n",
        "sizeTable[\"RAID5\"][\"32\"][\"ENABLE\"].minSizeMB = 2;\n",
        "sizeTable[\"RAID5\"][\"32\"][\"ENABLE\"].maxSizeBlocks = 409600;\n",
        "sizeTable[\"RAID5\"][\"32\"][\"ENABLE\"].maxSizeMB = 200;\n",
        "isResourceVolumePossible = false;\n",
    };
    EXPECT_EQ(s.Settings(), want);
}

// Just the lone id 87 switches a block off. An empty list and a list that has 87 next to another
// id still count as offered.
TEST(PxAVCD01Test, OffersMaximumBootAndAcceleratorUnlessOnlyNone) {
    struct Case {
        std::vector<std::int32_t> ids;
        bool offered;
    };
    const Case cases[] = {{{87}, false}, {{28, 35}, true}, {{}, true}, {{35}, true}, {{87, 28}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ids));
        CreatePage s;
        s.create->intLists[174] = c.ids;
        s.create->intLists[148] = c.ids;
        const Lines lines = s.Settings();
        const std::string flag = c.offered ? "true;\n" : "false;\n";
        EXPECT_TRUE(Holds(lines, "hasMaxBoot = " + flag));
        EXPECT_TRUE(Holds(lines, "hasAccelerator = " + flag));
        EXPECT_EQ(HoldsPrefix(lines, "maxBootStringTable"), c.offered);
        EXPECT_EQ(HoldsPrefix(lines, "cacheStringTable"), c.offered);
        EXPECT_EQ(HoldsPrefix(lines, "selectedCache"), c.offered);
        // The selected maximum boot setting is written in either case, unlike the selected cache.
        EXPECT_TRUE(HoldsPrefix(lines, "selectedMaxBoot"));
    }
}

// List 226 stays empty while the selected stripe, the sizes and the defaults are filled, so the
// missing tables follow from the flag and not from missing data.
TEST(PxAVCD01Test, WithoutStripeSizesWritesNoStripeTablesAndTwoLevels) {
    CreatePage s;
    s.create->quads[225] = 128;
    s.create->quadLists[140] = {16, 32};
    s.create->textLists[141] = {"RAID5-32"};
    // Rows have no stripe field here, so RAID level and boot setting are the only keys. Division
    // rounds down: 4095 blocks give 1 MB, 2047 give 0 and 2048 give 1.
    s.create->textLists[144] = {"RAID5-ENABLE-4095-2047", "RAID5-DISABLE-2048-4096"};
    const Lines lines = s.Settings();
    EXPECT_TRUE(Holds(lines, "hasStripeSize = false;\n"));
    for (const char* name : {"selectedStripe", "stripeSizeStringTable", "defaultStripeTable"})
        EXPECT_FALSE(HoldsPrefix(lines, name)) << name;
    EXPECT_EQ(With(lines, "sizeTable"), (Lines{
                                            "sizeTable = new Array();\n",
                                            "sizeTable[\"RAID5\"] = new Array();\n",
                                            "sizeTable[\"RAID5\"][\"ENABLE\"] = new Array();\n",
                                            "sizeTable[\"RAID5\"][\"ENABLE\"].minSizeBlocks = 4095;\n",
                                            "sizeTable[\"RAID5\"][\"ENABLE\"].minSizeMB = 1;\n",
                                            "sizeTable[\"RAID5\"][\"ENABLE\"].maxSizeBlocks = 2047;\n",
                                            "sizeTable[\"RAID5\"][\"ENABLE\"].maxSizeMB = 0;\n",
                                            "sizeTable[\"RAID5\"][\"DISABLE\"] = new Array();\n",
                                            "sizeTable[\"RAID5\"][\"DISABLE\"].minSizeBlocks = 2048;\n",
                                            "sizeTable[\"RAID5\"][\"DISABLE\"].minSizeMB = 1;\n",
                                            "sizeTable[\"RAID5\"][\"DISABLE\"].maxSizeBlocks = 4096;\n",
                                            "sizeTable[\"RAID5\"][\"DISABLE\"].maxSizeMB = 2;\n",
                                        }));
}

// The declarations of the size table, by row order.
TEST(PxAVCD01Test, DeclaresEachLevelOnceWhateverTheRowOrder) {
    struct Case {
        const char* label;
        std::vector<std::string> rows;
        Lines declared;  // the "new Array()" lines below sizeTable
        // Assignments of limits; a complete row adds 4, so 2 rows give 8 and 3 give 12.
        std::size_t members;
    };
    const std::string r5 = "sizeTable[\"RAID5\"]", r0 = "sizeTable[\"RAID0\"]";
    const auto decl = [](const std::string& name) { return name + " = new Array();\n"; };
    // In the second case RAID5 returns after RAID0 with stripe 64: the RAID5 level is not declared
    // again, just the 64 below it. In the third, a row of four fields is one short of the five
    // needed and leaves no declaration behind.
    const Case cases[] = {
        {"second row differs only in DISABLE",
         {"RAID5-32-ENABLE-4096-409600", "RAID5-32-DISABLE-4096-409600"},
         {decl(r5), decl(r5 + "[\"32\"]"), decl(r5 + "[\"32\"][\"ENABLE\"]"), decl(r5 + "[\"32\"][\"DISABLE\"]")},
         8},
        {"a level that comes back",
         {"RAID5-32-ENABLE-1-2", "RAID0-32-ENABLE-3-4", "RAID5-64-ENABLE-5-6"},
         {decl(r5), decl(r5 + "[\"32\"]"), decl(r5 + "[\"32\"][\"ENABLE\"]"), decl(r0), decl(r0 + "[\"32\"]"),
          decl(r0 + "[\"32\"][\"ENABLE\"]"), decl(r5 + "[\"64\"]"), decl(r5 + "[\"64\"][\"ENABLE\"]")},
         12},
        {"short rows are skipped",
         {"RAID5-32-ENABLE-4096", "RAID5", "", "RAID0-32-ENABLE-1-2"},
         {decl(r0), decl(r0 + "[\"32\"]"), decl(r0 + "[\"32\"][\"ENABLE\"]")},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CreatePage s;
        // One stripe choice is enough to make the size rows three levels deep.
        s.create->quadLists[226] = {32};
        s.create->textLists[144] = c.rows;
        const Lines table = With(s.Settings(), "sizeTable[");
        Lines declared, members;
        for (const std::string& line : table)
            (line.find(" = new Array();") != std::string::npos ? declared : members).push_back(line);
        EXPECT_EQ(declared, c.declared);
        EXPECT_EQ(members.size(), c.members);
    }
    // Both RAID5 rows keep their entries after RAID0's.
    CreatePage s;
    s.create->quadLists[226] = {32};
    s.create->textLists[144] = {"RAID5-32-ENABLE-1-2", "RAID0-32-ENABLE-3-4", "RAID5-32-DISABLE-5-6"};
    const Lines lines = s.Settings();
    // A second declaration would replace the array in the script and drop the ENABLE limits
    // written before it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "sizeTable[\"RAID5\"] = new Array();\n"), 1);
    EXPECT_TRUE(Holds(lines, "sizeTable[\"RAID5\"][\"32\"][\"ENABLE\"].minSizeBlocks = 1;\n"));
    EXPECT_TRUE(Holds(lines, "sizeTable[\"RAID5\"][\"32\"][\"DISABLE\"].minSizeBlocks = 5;\n"));
}

// Blocks of 512 bytes reach 2 TiB at 4294967296, one past what 32 bits hold. The first two cases
// sit on either side: 4294967295 / 2048 is 2097151 after rounding down, 4294967296 / 2048 is
// 2097152. The last is the largest 64-bit value and gives 2^53 - 1, which a script number still
// holds exactly.
TEST(PxAVCD01Test, SizesOfTwoTebibytesAndMoreDoNotWrap) {
    struct Case {
        const char* blocks;
        const char* megabytes;
    };
    const Case cases[] = {
        {"4294967295", "2097151"},
        {"4294967296", "2097152"},
        {"8589934592", "4194304"},
        {"18446744073709551615", "9007199254740991"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        CreatePage s;
        s.create->textLists[144] = {std::string("RAID0-ENABLE-2048-") + c.blocks};
        const Lines lines = s.Settings();
        EXPECT_TRUE(Holds(lines, std::string("sizeTable[\"RAID0\"][\"ENABLE\"].maxSizeBlocks = ") + c.blocks + ";\n"));
        EXPECT_TRUE(Holds(lines, std::string("sizeTable[\"RAID0\"][\"ENABLE\"].maxSizeMB = ") + c.megabytes + ";\n"));
    }
}

TEST(PxAVCD01Test, SkipsShortDefaultStripeRows) {
    CreatePage s;
    s.create->quadLists[226] = {32};
    // "RAID5" has one field and is skipped, "RAID1-" has an empty second field and is kept, and
    // the third field of the last row is dropped.
    s.create->textLists[141] = {"RAID5", "RAID1-", "RAID0-128-x"};
    EXPECT_EQ(With(s.Settings(), "defaultStripeTable"),
              (Lines{"defaultStripeTable = new Array();\n", "defaultStripeTable[\"RAID1\"] = \"\";\n",
                     "defaultStripeTable[\"RAID0\"] = \"128\";\n"}));
}

TEST(PxAVCD01Test, WritesTheResourceVolumeStepsOnlyWithSourceVolumes) {
    // With no source list the form ends at the flag, so the flag is the last line.
    CreatePage none;
    Lines lines = none.Settings();
    EXPECT_EQ(lines.back(), "isResourceVolumePossible = false;\n");
    for (const char* name : {"logicalDriveTypeStringTable", "sourceVolumeStringTable", "selectedSourceVolume"})
        EXPECT_FALSE(HoldsPrefix(lines, name)) << name;

    CreatePage s;
    // The table is ordered by key text, which puts "10" before "2", while the selected source is
    // the first of this list.
    s.create->textLists[215] = {"2", "10"};
    s.create->intLists[161] = {24, 139};
    lines = s.Settings();
    const auto at = std::find(lines.begin(), lines.end(), "isResourceVolumePossible = true;\n");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(Lines(at + 1, lines.end()),
              (Lines{
                  "logicalDriveTypeStringTable = new Array();\n",
                  "logicalDriveTypeStringTable[\"DATA_VOLUME\"] = LoadString(\"PX_TAG_DATA_VOLUME\");\n",
                  "logicalDriveTypeStringTable[\"RESOURCE_VOLUME\"] = "
                  "LoadString(\"PX_TAG_SNAPSHOT_RESOURCE_VOLUME\");\n",
                  "sourceVolumeStringTable = new Array();\n",
                  "sourceVolumeStringTable[\"10\"] = LoadString(\"PX_TAG_LDRIVE\")+\"10\";\n",
                  "sourceVolumeStringTable[\"2\"] = LoadString(\"PX_TAG_LDRIVE\")+\"2\";\n",
                  "selectedSourceVolume = \"2\";\n",
              }));
}

TEST(PxAVCD01Test, AnUnknownRaidIsWrittenAsUnknownChoiceAndServiceTextStaysLiteral) {
    CreatePage s;
    s.create->ints[196] = 4242;
    s.create->quadLists[226] = {32};
    // The first field holds a quote and the second a closing script tag. Written raw, that tag
    // would end the script element of the page, so it must not appear in the output as it stands.
    s.create->textLists[141] = {"a\"b-</script>"};
    const Lines lines = s.Settings();
    EXPECT_TRUE(Holds(lines, "selectedRaid = \"UNKNOWN_CHOICE\";\n"));
    for (const std::string& line : With(lines, "defaultStripeTable["))
        EXPECT_EQ(line.find("</script>"), std::string::npos) << line;
}

TEST(PxAVCD01Test, AnswersFocusFromTheNewChildServiceAndNothingElse) {
    CreatePage s;
    s.child->texts[79] = "CTR0001-ARY0000-";
    // A different key in the create service shows that the focus tag is taken from the child
    // service.
    s.create->texts[79] = "CTR0009-";
    s.common->texts[232] = "5_1";
    EXPECT_EQ(Write(s.page, "FOCUS"), Lines{"focusTag = \"CTR0001-ARY0000-\";\n"});
    EXPECT_EQ(Write(s.page, "TAG"), Lines{"userTag = \"5_1\";\n"});
    // Tags that other advanced pages answer write nothing on this one.
    EXPECT_EQ(Write(s.page, "CONTROLLER_SETTINGS"), Lines{});
    EXPECT_EQ(Write(s.page, "ADVANCED_TASKS"), Lines{});
    EXPECT_TRUE(s.page.IsValid());
}

// ---- the controller settings page ----

struct SettingsPage {
    ValuesFake* common = new ValuesFake();
    ValuesFake* focus = new ValuesFake();
    ValuesFake* settings = new ValuesFake();
    // Starts on an array while the settings service names the controller, so the page has to move
    // the focus to find the controller's box name flag.
    FocusableFake* items = new FocusableFake("CTR0001-ARY0000-");
    PxAVCS01 page{Handle(common), Handle(focus), Handle(settings), Handle(items)};

    SettingsPage() {
        settings->texts[79] = "CTR0001-";
        // 203 lists the rebuild choices, HIGH and LOW, and 202 holds the current one, LOW. There
        // is no expand list by default.
        settings->intLists[203] = {55, 73};
        settings->ints[202] = 73;
        // Each ratio packs two percentages into one number, the first in the low byte: 0x3219 has
        // 0x19 = 25 and 0x32 = 50, written as 25P50.
        settings->percentLists[37] = {0x3219, 0x1932};  // 25/50, 50/25
        settings->percents[36] = 0x1932;
        settings->texts[227] = "15";
        settings->texts[228] = "1";
        settings->texts[229] = "30";
    }
    Lines Settings() { return Write(page, "CONTROLLER_SETTINGS"); }
};

TEST(PxAVCS01Test, WritesEveryBlockInOrder) {
    SettingsPage s;
    // Ids in the order HIGH, MEDIUM, LOW: the option arrays follow it, while the string table is
    // ordered by key text and puts LOW before MEDIUM.
    s.settings->intLists[73] = {55, 77, 73};
    s.settings->ints[72] = 77;
    // The flag is stored under the controller's key alone.
    s.items->items["CTR0001-"].ints[83] = 179;
    s.settings->texts[175] = "20";
    // Quotes and angle brackets have to arrive escaped, as the expected boxname line shows.
    s.settings->texts[33] = "box \"1\"</script>";
    const Lines lines = s.Settings();
    const Lines want = {
        "hasExpandPriority = true;\n",
        "expandOption = new Array();\n",
        "expandOption[\"HIGH\"] = new Array();\n",
        "expandOption[\"MEDIUM\"] = new Array();\n",
        "expandOption[\"LOW\"] = new Array();\n",
        "expandStringTable = new Array();\n",
        "expandStringTable[\"HIGH\"] = LoadString(\"PX_TAG_HIGH\");\n",
        "expandStringTable[\"LOW\"] = LoadString(\"PX_TAG_LOW\");\n",
        "expandStringTable[\"MEDIUM\"] = LoadString(\"PX_TAG_MEDIUM\");\n",
        "selectedExpandPriority = \"MEDIUM\";\n",
        "rebuildOption = new Array();\n",
        "rebuildOption[\"HIGH\"] = new Array();\n",
        "rebuildOption[\"LOW\"] = new Array();\n",
        "rebuildStringTable = new Array();\n",
        "rebuildStringTable[\"HIGH\"] = LoadString(\"PX_TAG_HIGH\");\n",
        "rebuildStringTable[\"LOW\"] = LoadString(\"PX_TAG_LOW\");\n",
        "selectedRebuildPriority = \"LOW\";\n",
        "ratioOption = new Array();\n",
        "command = \"CACHE_RATIO\";\n",
    };
    // Guards the iterator arithmetic here and, as tail is shorter than want, in the last
    // comparison too.
    ASSERT_GE(lines.size(), want.size());
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
    // The lines between the two fixed blocks are sampled by value, without pinning their order.
    const Lines ratio = With(lines, "ratioOption[");
    EXPECT_TRUE(Holds(ratio, "ratioOption[0].id = \"25P50\";\n"));
    EXPECT_TRUE(Holds(ratio, "ratioOption[1].checked = true;\n"));
    EXPECT_TRUE(Holds(ratio, "ratioOption[0].checked = false;\n"));
    EXPECT_TRUE(Holds(lines, "numRatioOptions = 2;\n"));
    const Lines tail = {
        "hasBoxname = true;\n",
        "maxBoxnameLength = 20;\n",
        "boxname = \"box \\\"1\\\"\\x3C/script\\x3E\";\n",
        "cacheOption = new Array();\n",
        "offcommand = \"DISABLE_LDRIVE_CACHE\";\n",
        "command = \"ENABLE_LDRIVE_CACHE\";\n",
        "numCacheOptions = 0;\n",
        "surfaceScanDelay = 15;\n",
        "minSurfaceScanDelay = 1;\n",
        "maxSurfaceScanDelay = 30;\n",
    };
    EXPECT_EQ(Lines(lines.end() - static_cast<std::ptrdiff_t>(tail.size()), lines.end()), tail);
    // The box name is read with the controller in focus.
    EXPECT_EQ(s.items->foci.front(), "CTR0001-");
}

TEST(PxAVCS01Test, LeavesOutTheExpandAndBoxBlocksWithoutThem) {
    SettingsPage s;
    // The length is available, yet it must stay out because the box name flag is not set.
    s.settings->texts[175] = "20";
    const Lines lines = s.Settings();
    EXPECT_EQ(lines.front(), "hasExpandPriority = false;\n");
    for (const char* name :
         {"expandOption", "expandStringTable", "selectedExpandPriority", "maxBoxnameLength", "boxname"})
        EXPECT_FALSE(HoldsPrefix(lines, name)) << name;
    EXPECT_TRUE(HoldsPrefix(lines, "rebuildOption[\"HIGH\"]"));
    EXPECT_TRUE(Holds(lines, "selectedRebuildPriority = \"LOW\";\n"));
    EXPECT_TRUE(Holds(lines, "hasBoxname = false;\n"));
}

TEST(PxAVCS01Test, ListsTheLogicalDrivesWithTheirAccelerator) {
    struct Case {
        const char* label;
        std::vector<std::string> drives, enabled;
        Lines ids;
    };
    const std::string ld1 = "CTR0001-ARY0000-LD0001-", ld2 = "CTR0001-ARY0000-LD0002-";
    // The options come from the drive list, and the enabled list only decides about checked. In
    // the last case ld2 is enabled but not listed, so it adds no option and ld1 stays unchecked.
    const Case cases[] = {
        {"no logical drive", {}, {}, {"numCacheOptions = 0;\n"}},
        {"one on, one off",
         {ld1, ld2},
         {ld2},
         {"cacheOption[0].id = \"" + ld1 + "\";\n", "cacheOption[0].checked = false;\n",
          "cacheOption[1].id = \"" + ld2 + "\";\n", "cacheOption[1].checked = true;\n", "numCacheOptions = 2;\n"}},
        {"a key only in the enabled list",
         {ld1},
         {ld2},
         {"cacheOption[0].id = \"" + ld1 + "\";\n", "cacheOption[0].checked = false;\n", "numCacheOptions = 1;\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SettingsPage s;
        s.settings->textLists[148] = c.drives;
        s.settings->textLists[149] = c.enabled;
        const Lines lines = s.Settings();
        EXPECT_TRUE(Holds(lines, "cacheOption = new Array();\n"));
        Lines ids;
        // Keeps the id, checked and count lines and leaves captions and other option fields out of
        // the comparison.
        for (const std::string& line : lines)
            if ((line.rfind("cacheOption[", 0) == 0 &&
                 (line.find(".id =") != std::string::npos || line.find(".checked =") != std::string::npos)) ||
                line.rfind("numCacheOptions", 0) == 0)
                ids.push_back(line);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(PxAVCS01Test, AnswersFocusFromTheFirstSettingsServiceAndNothingElse) {
    SettingsPage s;
    // The focus and settings services name different controllers, so the answer shows which of the
    // two was asked.
    s.focus->texts[79] = "CTR0003-";
    EXPECT_EQ(Write(s.page, "FOCUS"), Lines{"focusTag = \"CTR0003-\";\n"});
    EXPECT_EQ(Write(s.page, "LDRIVE_ADVANCED_SETTINGS"), Lines{});
    EXPECT_TRUE(s.page.IsValid());
    s.settings->SetMarker(0xDD);
    EXPECT_FALSE(s.page.IsValid());
    s.settings->SetMarker(0xA1);
}

// ---- the migrate page ----

struct MigratePage {
    // No values are preset, so a test that sets no lists sees empty tables.
    ValuesFake* common = new ValuesFake();
    ValuesFake* focus = new ValuesFake();
    ValuesFake* migrate = new ValuesFake();
    PxAVMD01 page{Handle(common), Handle(focus), Handle(migrate)};
    Lines Settings() { return Write(page, "LDRIVE_ADVANCED_SETTINGS"); }
};

TEST(PxAVMD01Test, WritesTheChoicesAndTheAllowedPairs) {
    MigratePage s;
    s.migrate->ints[196] = 122;
    s.migrate->quads[225] = 128;
    s.migrate->intLists[197] = {122};
    s.migrate->quadLists[140] = {32, 128};
    s.migrate->textLists[141] = {"RAID0-128"};
    // The pairs come from these rows alone: 64 is declared for RAID0 though list 140 does not name
    // it. They keep row order, so 128 comes last, unlike in the size table.
    s.migrate->textLists[142] = {"RAID0-32", "RAID0-64", "RAID0-128"};
    EXPECT_EQ(s.Settings(), (Lines{
                                "selectedRaid = \"RAID0\";\n",
                                "selectedStripe = 128;\n",
                                "raidStringTable = new Array();\n",
                                "raidStringTable[\"RAID0\"] = LoadString(\"PX_TAG_RAID0\");\n",
                                "stripeSizeStringTable = new Array();\n",
                                "stripeSizeStringTable[\"128\"] = \"64  <!=/SBX-QN/KB=Message>KB<!/KB>\";\n",
                                "stripeSizeStringTable[\"32\"] = \"16  <!=/SBX-QN/KB=Message>KB<!/KB>\";\n",
                                "defaultStripeTable = new Array();\n",
                                "defaultStripeTable[\"RAID0\"] = \"128\";\n",
                                "raidStripeTable = new Array();\n",
                                "raidStripeTable[\"RAID0\"] = new Array();\n",
                                "raidStripeTable[\"RAID0\"][\"32\"] = new Array();\n",
                                "raidStripeTable[\"RAID0\"][\"64\"] = new Array();\n",
                                "raidStripeTable[\"RAID0\"][\"128\"] = new Array();\n",
                            }));
}

TEST(PxAVMD01Test, DeclaresALevelThatComesBackOnce) {
    MigratePage s;
    // RAID5 is declared once although it comes back twice. The last row has no stripe and so
    // declares an empty key under it.
    s.migrate->textLists[142] = {"RAID5-32", "RAID0-32", "RAID5-64", "RAID5"};
    EXPECT_EQ(With(s.Settings(), "raidStripeTable"), (Lines{
                                                         "raidStripeTable = new Array();\n",
                                                         "raidStripeTable[\"RAID5\"] = new Array();\n",
                                                         "raidStripeTable[\"RAID5\"][\"32\"] = new Array();\n",
                                                         "raidStripeTable[\"RAID0\"] = new Array();\n",
                                                         "raidStripeTable[\"RAID0\"][\"32\"] = new Array();\n",
                                                         "raidStripeTable[\"RAID5\"][\"64\"] = new Array();\n",
                                                         "raidStripeTable[\"RAID5\"][\"\"] = new Array();\n",
                                                     }));
}

TEST(PxAVMD01Test, WritesTheLowThirtyTwoBitsOfTheStripeAndEmptyTablesWithoutValues) {
    MigratePage s;
    s.migrate->ints[196] = 4242;
    // 2^32 + 64 has 64 in its low 32 bits, the part that is written.
    s.migrate->quads[225] = (std::uint64_t{1} << 32) + 64;
    // The tables are declared even without values, so the script can index them without meeting an
    // undefined variable.
    EXPECT_EQ(s.Settings(), (Lines{"selectedRaid = \"UNKNOWN_CHOICE\";\n", "selectedStripe = 64;\n",
                                   "raidStringTable = new Array();\n", "stripeSizeStringTable = new Array();\n",
                                   "defaultStripeTable = new Array();\n", "raidStripeTable = new Array();\n"}));
    s.focus->texts[79] = "CTR0001-ARY0000-LD0001-";
    EXPECT_EQ(Write(s.page, "FOCUS"), Lines{"focusTag = \"CTR0001-ARY0000-LD0001-\";\n"});
    EXPECT_EQ(Write(s.page, "CONTROLLER_SETTINGS"), Lines{});
}

}  // namespace
