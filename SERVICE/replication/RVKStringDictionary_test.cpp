// The scripting dictionary: keyword lookups without regard to case, the
// sections and order of commands, the choice texts, scripting names read
// from a service pointed at each key, list helpers and the message mapping.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/Focussable.h"
#include "base/GetService.h"
#include "common/ChoiceIds.h"
#include "glue/MessageTable.h"
#include "replication/RVKStringDictionary.h"

namespace {

using RVK::RVKStringDictionary;

// The tests use the shared instance. Its lookups change nothing in it, so the order of the tests
// does not matter.
const RVKStringDictionary& Dictionary() { return RVK::ScriptingDictionary(); }

TEST(RVKStringDictionaryTest, LooksUpWordsWithoutRegardToCase) {
    struct Case {
        const char* text;
        int command;
        int choice;
    };
    // 84 and 167 are the miss ids for commands and choices. The near misses matter most: "Control"
    // shows that a prefix is not enough, and " Controller" that blanks are not trimmed.
    // "UNKNOWN_COMMAND" shows that the fallback text does not read back as a command.
    const Case cases[] = {
        {"Controller", 2, 167}, {"controller", 2, 167},   {"CONTROLLER", 2, 167},
        {"Control", 84, 167},   {"raid", 60, 167},        {"Raid", 60, 167},
        {"RAID", 60, 167},      {"1", 84, 123},           {"yes", 84, 179},
        {"none", 84, 87},       {"wwn", 84, 177},         {"slot", 84, 149},
        {"", 84, 167},          {" Controller", 84, 167}, {"UNKNOWN_COMMAND", 84, 167},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Dictionary().GetCommandId(c.text), c.command);
        EXPECT_EQ(Dictionary().GetChoiceId(c.text), c.choice);
        // The result is 243 for every word, because the only page tag row has the same id as a
        // miss.
        EXPECT_EQ(Dictionary().GetPageTagId(c.text), 243);
    }
}

TEST(RVKStringDictionaryTest, WritesIdsAsTheirWords) {
    struct Case {
        int id;
        const char* command;
        const char* choice;
    };
    // Commands and choices number their ids separately: 7 is a word in both tables, while 60 is
    // only a command and 123 only a choice. 84 and -1 have no row in either and give both fallback
    // texts.
    const Case cases[] = {
        {0, "Action", "UNKNOWN_CHOICE"},
        {60, "RAID", "UNKNOWN_CHOICE"},
        {84, "UNKNOWN_COMMAND", "UNKNOWN_CHOICE"},
        {123, "UNKNOWN_COMMAND", "1"},
        {124, "UNKNOWN_COMMAND", "1"},
        {127, "UNKNOWN_COMMAND", "DPS"},
        {170, "UNKNOWN_COMMAND", "Unknown"},
        {7, "SSPAdaptersWithAccess", "ALPA"},
        {-1, "UNKNOWN_COMMAND", "UNKNOWN_CHOICE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Dictionary().GetCommandText(c.id), c.command);
        EXPECT_EQ(Dictionary().GetChoiceText(c.id), c.choice);
    }
    EXPECT_EQ(Dictionary().GetPageTagText(243), "UNKNOWN_COMMAND");
    // 31 has no row, yet its text equals that of 243, so only the HasPageTag checks below tell the
    // two apart.
    EXPECT_EQ(Dictionary().GetPageTagText(31), "UNKNOWN_COMMAND");
    EXPECT_TRUE(Dictionary().HasPageTag(243));
    EXPECT_FALSE(Dictionary().HasPageTag(31));
    EXPECT_FALSE(Dictionary().HasCommand(84));
    EXPECT_FALSE(Dictionary().HasChoice(167));
    EXPECT_TRUE(Dictionary().IsValid());
}

TEST(RVKStringDictionaryTest, EveryCommandHasOneSectionAndAnOrder) {
    struct Case {
        const char* keyword;
        bool header, controller, array, logicalDrive;
        int order;
    };
    // OnlineSpare and Raid set two section flags each, since both may also stand in a controller
    // section. The last two rows are extras: a word that is no command, and a second spelling of
    // OnlineSpare. The size check after the loop subtracts these two, so 25 rows stand for 23
    // commands. A new command needs a row here, and a new extra row needs a larger subtraction.
    const Case cases[] = {
        {"Action", true, false, false, false, 3},
        {"Method", true, false, false, false, 4},
        {"Controller", false, true, false, false, 1},
        {"ClearConfigurationWithDataLoss", false, true, false, false, 5},
        {"RebuildPriority", false, true, false, false, 6},
        {"ExpandPriority", false, true, false, false, 7},
        {"ReadCache", false, true, false, false, 8},
        {"WriteCache", false, true, false, false, 9},
        {"SurfaceScanDelay", false, true, false, false, 10},
        {"RaidArrayId", false, true, false, false, 11},
        {"SSPState", false, true, false, false, 12},
        {"Array", false, false, true, false, 101},
        {"Drive", false, false, true, false, 102},
        {"OnlineSpare", false, true, true, false, 103},
        {"LogicalDrive", false, false, false, true, 201},
        {"Sectors", false, false, false, true, 202},
        {"Raid", false, true, false, true, 203},
        {"StripeSize", false, false, false, true, 204},
        {"Size", false, false, false, true, 205},
        {"ArrayAccelerator", false, false, false, true, 206},
        {"ResourceVolumeOwner", false, false, false, true, 207},
        {"LogicalDriveSSPState", false, false, false, true, 208},
        {"SSPAdaptersWithAccess", false, false, false, true, 209},
        {"[Section]", false, false, false, false, 0},
        {"onlinespare", false, true, true, false, 103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(Dictionary().IsHeaderCommand(c.keyword), c.header);
        EXPECT_EQ(Dictionary().IsControllerCommand(c.keyword), c.controller);
        EXPECT_EQ(Dictionary().IsArrayCommand(c.keyword), c.array);
        EXPECT_EQ(Dictionary().IsLogicalDriveCommand(c.keyword), c.logicalDrive);
        EXPECT_EQ(Dictionary().OrderOf(c.keyword), c.order);
    }
    // Every command is in the table above, so every command has a section.
    EXPECT_EQ(RVKStringDictionary::CommandRows().size(), std::size(cases) - 2);
}

TEST(RVKStringDictionaryTest, ChoiceTextsReadBackAsTheirIds) {
    // Only RAID 1 shares its text, with RAID 1+0, which the text gives.
    std::set<std::string> model_texts;
    for (const IdText& row : RVKStringDictionary::ChoiceRows()) {
        SCOPED_TRACE(row.id);
        const std::string text(row.text);
        // Row 124 has the text "1", which row 123 also has and which is found there first. Every
        // other row must come back as itself, so a new choice that repeats an existing text fails
        // here.
        EXPECT_EQ(Dictionary().GetChoiceId(text), row.id == 124 ? 123 : row.id);
        // A comma inside a choice text would be cut in two by SplitList. The other characters are
        // barred from choice texts as well.
        EXPECT_EQ(text.find_first_of(",=;\r\n"), std::string::npos);
        EXPECT_FALSE(text.empty());
    }
    const int model_ids[] = {45, 47, 97, 98, 99, 100, 101, 102, 105, 106, 108, 109, 110, 111, 112, 114, 115, 116, 117};
    for (int id : model_ids) {
        SCOPED_TRACE(id);
        // Needed beside the set below: a single missing id would add the fallback text as one more
        // distinct entry, and the size would still match.
        EXPECT_TRUE(Dictionary().HasChoice(id));
        model_texts.insert(Dictionary().GetChoiceText(id));
    }
    // The set drops repeats, so equal sizes prove that no two of these model ids share a text.
    EXPECT_EQ(model_texts.size(), std::size(model_ids));
}

// A value service with values per focus key: a name read without pointing
// the service at the key reads another object's values.
class KeyedService : public Service::GetService, public Service::Focussable {
public:
    // Values are kept by focus key and then by value id. Reading through operator[] adds a missing
    // entry as 0 or an empty text, so a flag that a case leaves out counts as not yes.
    std::map<std::string, std::map<int, std::int32_t>> ints;
    std::map<std::string, std::map<int, std::string>> texts;
    // Records each SetFocus call in order, so a test can check both the key and the number of
    // calls.
    std::vector<std::string> foci;

    bool IsValid() const override { return true; }
    void SetFocus(const std::string& key) override {
        focus_ = key;
        foci.push_back(key);
    }
    std::string GetFocusKey() override { return focus_; }
    // The list, quad and percent getters return empty or zero values. They exist because the
    // interface requires them, and naming an object does not read them.
    std::vector<std::int32_t> GetIntList(int) override { return {}; }
    std::int32_t GetInt(int id) override { return ints[focus_][id]; }
    std::vector<std::uint64_t> GetQuadList(int) override { return {}; }
    std::uint64_t GetQuad(int) override { return 0; }
    std::vector<std::uint16_t> GetPercentList(int) override { return {}; }
    std::uint16_t GetPercent(int) override { return 0; }
    std::vector<std::string> GetStringList(int) override { return {}; }
    std::string GetString(int id) override { return texts[focus_][id]; }

private:
    // The starting focus is a key that no case fills, so a read made before SetFocus finds nothing
    // instead of passing by luck.
    std::string focus_ = "CTR0009-";
};

TEST(RVKStringDictionaryTest, NamesEachObjectByItsDeepestLevel) {
    struct Case {
        const char* name;
        std::string key;
        std::map<int, std::int32_t> ints;
        std::map<int, std::string> texts;
        std::string scriptName;
    };
    // Most cases get every text at once, so the expected name depends on which texts the key and
    // the flags select, not on which are present.
    const std::map<int, std::string> all_texts = {{252, "500508B200000001"},
                                                  {213, "3"},
                                                  {212, "P1234"},
                                                  {34, "1"},
                                                  {210, "5"},
                                                  {32, "2"},
                                                  {30, "7"},
                                                  {13, "B"},
                                                  {1, "2"}};
    // The first controller cases set all the flags and then take away the leading ones, which
    // proves the order WWN, slot, embedded, serial number. The array and logical drive cases set
    // flag 120 to yes to show that a deeper key outranks it. The "empty texts" case expects an
    // empty name without any fallback word.
    const Case cases[] = {
        {"fibre first",
         "CTR0001-",
         {{120, Service::Choice::kYes},
          {94, Service::Choice::kYes},
          {131, Service::Choice::kYes},
          {93, Service::Choice::kYes}},
         all_texts,
         "WWN 500508B200000001"},
        {"slot before embedded",
         "CTR0001-",
         {{120, Service::Choice::kNo},
          {94, Service::Choice::kYes},
          {131, Service::Choice::kYes},
          {93, Service::Choice::kYes}},
         all_texts,
         "Slot 3"},
        {"embedded is slot 0",
         "CTR0001-",
         {{131, Service::Choice::kYes}, {93, Service::Choice::kYes}},
         all_texts,
         "Slot 0"},
        {"serial number", "CTR0001-", {{93, Service::Choice::kYes}}, all_texts, "SerialNumber P1234"},
        {"nothing known",
         "CTR0001-",
         {{120, Service::Choice::kNo}, {94, Service::Choice::kNo}},
         all_texts,
         "Slot Unknown"},
        {"a discovery key names its controller", "DISC0001-", {{94, Service::Choice::kYes}}, all_texts, "Slot 3"},
        {"array", "CTR0001-ARY0002-", {{120, Service::Choice::kYes}}, all_texts, "B"},
        {"logical drive", "CTR0001-ARY0002-LD0002-", {{120, Service::Choice::kYes}}, all_texts, "2"},
        {"drive on a bus",
         "CTR0001-PHY0004-",
         {{82, Service::Choice::kNo}, {120, Service::Choice::kYes}},
         all_texts,
         "1:5"},
        {"drive in a box", "CTR0001-PHY0004-", {{82, Service::Choice::kYes}}, all_texts, "2:7"},
        {"drive in an array", "CTR0001-ARY0001-PHY0004-", {}, all_texts, "1:5"},
        {"empty texts", "CTR0001-ARY0002-", {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new service for each case keeps the values and recorded foci of one case out of the
        // next.
        KeyedService service;
        service.ints[c.key] = c.ints;
        service.texts[c.key] = c.texts;
        EXPECT_EQ(Dictionary().ScriptName(c.key, service), c.scriptName);
        // Exactly one focus change, to the given key, is expected. This also covers the "empty
        // texts" case, where the name alone could not show that the focus was set.
        EXPECT_EQ(service.foci, std::vector<std::string>{c.key});
    }
}

TEST(RVKStringDictionaryTest, JoinsAndSplitsLists) {
    KeyedService service;
    // 179 is the yes id, so the first drive is named by box and bay as "1:2". The second has no
    // such flag and is named by bus and SCSI id as "0:4". The joined text is right only if the
    // focus moves between the two names.
    service.ints["CTR0001-PHY0001-"][82] = 179;
    service.texts["CTR0001-PHY0001-"] = {{32, "1"}, {30, "2"}};
    service.texts["CTR0001-PHY0002-"] = {{34, "0"}, {210, "4"}};
    EXPECT_EQ(Dictionary().JoinScriptNames({"CTR0001-PHY0001-", "CTR0001-PHY0002-"}, service), "1:2,0:4");
    // With no keys the service is not read at all, and the result is empty.
    EXPECT_EQ(Dictionary().JoinScriptNames({}, service), "");
    EXPECT_EQ(RVKStringDictionary::JoinTexts({"a", "", "b"}), "a,,b");

    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    // Empty pieces are kept at the start, in the middle and at the end, and an empty text gives
    // one piece. Only the outer blanks of a piece go: "x y" keeps its inner one.
    const Case cases[] = {
        {"1:1, 1:2", {"1:1", "1:2"}},  {"", {""}},       {" a ,\tb\t", {"a", "b"}}, {",", {"", ""}},
        {"a,,b,", {"a", "", "b", ""}}, {"x y", {"x y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RVKStringDictionary::SplitList(c.text), c.pieces);
    }
}

TEST(RVKStringDictionaryTest, ComparesTexts) {
    struct Case {
        std::string a, b;
        bool equalIgnoringBlanks, startsWith;
    };
    // The two comparisons differ in what they ignore. "Slot 2" and "Slot2" are equal without
    // blanks, but the prefix check counts the blank. "slot 2" and "Slot 2" differ in the first
    // check and match in the second. A prefix longer than the text, as in "WWN" against "WWN 1",
    // does not match.
    const Case cases[] = {
        {"Slot 2", "Slot2", true, false},
        {"Slot\t2 ", "Slot 2", true, false},
        {"Slot 2 ", "Slot 2", true, true},
        {"slot 2", "Slot 2", false, true},
        {"Slot 9", "Slot 2", false, false},
        {"SerialNumber P1", "serialnumber", false, true},
        {"", "", true, true},
        {"WWN", "WWN 1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + "|" + c.b);
        EXPECT_EQ(RVKStringDictionary::EqualIgnoringBlanks(c.a, c.b), c.equalIgnoringBlanks);
        EXPECT_EQ(RVKStringDictionary::StartsWithIgnoringCase(c.a, c.b), c.startsWith);
    }
}

TEST(RVKStringDictionaryTest, MapsErrorCodesToMessages) {
    struct Case {
        int code;
        int message;
    };
    // The last row holds codes that nothing maps, among them 2816 and 2861, the neighbours just
    // outside the replication range. They catch a range bound that is off by one.
    std::vector<Case> cases = {
        {261, 2032},  {262, 2032},  {268, 2034},  {276, 2032},  {278, 2033},  {279, 2033},  {280, 2033},  {281, 2033},
        {284, 2032},  {290, 2032},  {298, 2032},  {305, 2032},  {516, 2035},  {518, 2032},  {1028, 2032}, {1052, 2054},
        {1053, 2052}, {1055, 2032}, {1065, 2053}, {1066, 2053}, {1075, 2053}, {1091, 2064}, {2563, 2035}, {2564, 2033},
        {2849, 2055}, {2850, 2062}, {2851, 2063}, {2852, 2069}, {2853, 2067}, {2854, 2068}, {2855, 2065}, {2856, 2066},
        {257, 2035},  {0, 2035},    {2816, 2035}, {2861, 2035}, {-1, 2035},
    };
    // The two offset ranges are filled in by loops: 2817 - 817 is 2000 and 2848 - 817 is 2031,
    // while in the next loop 2857 - 787 is 2070 and 2860 - 787 is 2073.
    for (int code = 2817; code <= 2848; ++code) cases.push_back({code, code - 817});
    for (int code = 2857; code <= 2860; ++code) cases.push_back({code, code - 787});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(RVKStringDictionary::MessageIdOf(c.code), c.message);
        // Each message id must also have a text in the message table, so a code cannot map to a
        // blank line.
        EXPECT_FALSE(GetMessageText(c.message).empty());
    }
    // These checks tie ids to wording: 257 takes the fallback 2035, 2819 gives 2002 and 2860 gives
    // 2073. A shifted message table would pass the number checks above but fail here.
    EXPECT_EQ(GetMessageText(RVKStringDictionary::MessageIdOf(257)), "Internal Error");
    EXPECT_EQ(GetMessageText(RVKStringDictionary::MessageIdOf(2819)), "Invalid Controller");
    EXPECT_EQ(GetMessageText(RVKStringDictionary::MessageIdOf(2860)), "Cannot change Resource Volume Owner");
}

}  // namespace
