// The express steps, the save page and the assisted task list over small
// services: what each variable writes, when a step passes on, which values
// it reads, and how the error list turns into the message flags.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ErrorService.h"
#include "dialog/testing/DialogFakes.h"
#include "pages/express/PxExpress.h"
#include "pages/menus/PxUB00.h"
#include "common/ServiceIds.h"
#include "common/ChoiceIds.h"

namespace {

using DialogTesting::FakeGetService;
using DialogTesting::RecordingOutput;
using Lines = std::vector<std::string>;

// Also answers lists, keeps the ids it is asked and holds an error list.
class ValuesFake : public FakeGetService, public Service::ErrorService {
public:
    std::map<int, std::vector<std::int32_t>> lists;
    std::vector<JError> errors;
    std::vector<int> asked;

    // The base call's own answer is dropped. It is made so that a list read is counted like any
    // other read: the step test compares reads with the length of asked, and the two would drift
    // apart without it.
    std::vector<std::int32_t> GetIntList(int id) override {
        FakeGetService::GetIntList(id);
        asked.push_back(id);
        const auto it = lists.find(id);
        return it == lists.end() ? std::vector<std::int32_t>{} : it->second;
    }
    // The id is kept before the base call, so a read that the base makes throw still shows in
    // asked. GetIntList does it the other way round and keeps the id only once the base call has
    // returned.
    std::int32_t GetInt(int id) override {
        asked.push_back(id);
        return FakeGetService::GetInt(id);
    }
    bool IsValid() const override { return FakeGetService::IsValid(); }
    Iterator Begin() override { return errors.cbegin(); }
    Iterator End() override { return errors.cend(); }
};

// With two base classes, the cast fixes which one the handle is given. The tests pass a new object
// and never delete it, so a raw pointer kept beside the handle is good only while some handle to
// the fake lives.
ServiceHandle Handle(ValuesFake* fake) { return ServiceHandle(static_cast<FakeGetService*>(fake)); }

Lines Write(Presentation& page, const std::string& name) {
    RecordingOutput out;
    page.WriteTag(name, out);
    return out.lines;
}

// The statements of option i.
Lines Option(int i, const std::string& name, const std::string& description, const std::string& id, bool checked,
             const std::string& link = "") {
    // Builds six statements in the order the pages write them, as whole line lists are compared.
    // Name and description go in bare because they are script expressions: Call("PX_TAG_NO") gives
    // option[0].name = LoadString("PX_TAG_NO"). An empty text has to become a pair of quotes, or
    // the statement would have no right-hand side.
    const std::string o = "option[" + std::to_string(i) + "]";
    return {o + " = new Object();\n",
            o + ".link = \"" + link + "\";\n",
            o + ".name = " + (name.empty() ? "\"\"" : name) + ";\n",
            o + ".description = " + (description.empty() ? "\"\"" : description) + ";\n",
            o + ".id = \"" + id + "\";\n",
            o + ".checked = " + (checked ? "true" : "false") + ";\n"};
}

std::string Call(const std::string& tag) { return "LoadString(\"" + tag + "\")"; }

Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Shared by PxLB03, PxLBCC03 and PxUBSave, which have to write the same lines. YES is the checked
// answer, and the count in the last line has to match the number of options above it.
const Lines kSaveList = Concat({{"command = \"SAVE\";\n"},
                                Option(0, Call("PX_TAG_NO"), Call("PX_TAG_NO_SAVE_DESC"), "NO", false),
                                Option(1, Call("PX_TAG_YES"), Call("PX_TAG_YES_SAVE_DESC"), "YES", true),
                                {"numChoices = 2;\n"}});

struct StepCase {
    const char* label;
    const char* page;  // class under test
    const char* tag;
    std::map<int, std::int32_t> ints;
    std::map<int, std::vector<std::int32_t>> lists;
    Lines want;
    // Ids the third service is asked for, lists and single values together, in reading order. An
    // id that has an answer in ints but is missing here must not be read, as 27 in the first row.
    std::vector<int> asked;
};

// An unknown name ends up as PxUBSave without any message, so a new page needs its own line above
// the last one. The three handles have the same type, so the compiler can't notice a swapped pair.
std::unique_ptr<Presentation> MakeStep(const std::string& page, ValuesFake* common, ValuesFake* focus,
                                       ValuesFake* values) {
    const ServiceHandle a = Handle(common), b = Handle(focus), c = Handle(values);
    if (page == "PxLB01") return std::make_unique<PxLB01>(a, b, c);
    if (page == "PxLB02") return std::make_unique<PxLB02>(a, b, c);
    if (page == "PxLB03") return std::make_unique<PxLB03>(a, b, c);
    if (page == "PxLBCC01") return std::make_unique<PxLBCC01>(a, b, c);
    if (page == "PxLBCC02") return std::make_unique<PxLBCC02>(a, b, c);
    if (page == "PxLBCC03") return std::make_unique<PxLBCC03>(a, b, c);
    return std::make_unique<PxUBSave>(a, b, c);
}

TEST(ExpressSteps, WriteTheirVariablesAndPassOnWithNothingToChoose) {
    const Lines spare = Concat({{"redirect = 0;\n", "command = \"AUTO_CONFIG_SPARE\";\n"},
                                Option(0, Call("PX_TAG_NO"), Call("PX_TAG_NO_SPARE_DESC"), "NO", true),
                                Option(1, Call("PX_TAG_YES"), Call("PX_TAG_YES_SPARE_DESC"), "YES", false),
                                {"numChoices = 2;\n"}});
    // Expected for list 25 of {126, 127} with value 26 at 127: 126 becomes RAID5, 127 becomes
    // RAIDDPS, and the entry equal to value 26 is checked. This page writes no redirect statement,
    // not even for an empty list, where it ends with a count of 0.
    const Lines raid = Concat({{"command = \"AUTO_CONFIG_MAX_RAID\";\n"},
                               Option(0, Call("PX_TAG_RAID5"), Call("PX_TAG_RAID5_DESC"), "RAID5", false),
                               Option(1, Call("PX_TAG_RAIDDPS"), Call("PX_TAG_RAIDDPS_DESC"), "RAIDDPS", true),
                               {"numChoices = 2;\n"}});
    // List 23 of {37, 2} gives EXPAND for 37 and ADD_NEW_ARRAYS_AND_LDRIVES for 2, and value 22 at
    // 2 checks the second. With one entry or none there is nothing to choose: the page writes only
    // redirect = 1 and doesn't read value 22.
    const Lines policy = Concat(
        {{"redirect = 0;\n", "command = \"AUTO_CONFIG_POLICY\";\n"},
         Option(0, Call("PX_TAG_EXPAND_EXISTING_ARRAYS"), Call("PX_TAG_EXPAND_EXISTING_ARRAYS_DESC"), "EXPAND", false),
         Option(1, Call("PX_TAG_CREATE_NEW_ARRAYS"), Call("PX_TAG_CREATE_NEW_ARRAYS_DESC"),
                "ADD_NEW_ARRAYS_AND_LDRIVES", true),
         {"numChoices = 2;\n"}});
    // List 20 is {86, 79}, so 86 is option 0 and 79 is option 1, and value 21 at 79 checks the
    // latter. The options follow the list, not the size of the numbers.
    const Lines migration =
        Concat({{"redirect = 0;\n", "command = \"AUTO_CONFIG_MIGRATION_OPTION\";\n"},
                Option(0, Call("PX_TAG_NO"), Call("PX_TAG_MIGRATE_NO_RAID1_DRIVES_DESC"), "NO_MIGRATION", false),
                Option(1, Call("PX_TAG_YES"), Call("PX_TAG_MIGRATE_RAID1_DRIVES_DESC"), "MIGRATE_IF_NECESSARY", true),
                {"numChoices = 2;\n"}});
    // A policy the page has no row for keeps its place with empty texts.
    const Lines unlisted = Concat({{"redirect = 0;\n", "command = \"AUTO_CONFIG_POLICY\";\n"},
                                   Option(0, "", "", "RECONFIGURE", true),
                                   Option(1, "", "", "ADD_NEW_ARRAYS_NO_LDRIVES", false),
                                   {"numChoices = 2;\n"}});
    // Several of the tag rows at the end hold answers that would fill another page's list, yet
    // expect no lines and no reads. A page has to turn a foreign tag away before it asks a
    // service.
    const StepCase cases[] = {
        {"no spare possible",
         "PxLB02",
         "AUTO_CONFIG_SPARE_CHOICES",
         {{24, 85}, {27, 179}},
         {},
         {"redirect = 1;\n"},
         {24}},
        {"unanswered spare question", "PxLB02", "AUTO_CONFIG_SPARE_CHOICES", {}, {}, {"redirect = 1;\n"}, {24}},
        {"spare possible, none chosen",
         "PxLB02",
         "AUTO_CONFIG_SPARE_CHOICES",
         {{24, 179}, {27, 85}},
         {},
         spare,
         {24, 27}},
        {"no RAID level",
         "PxLB01",
         "AUTO_CONFIG_MAX_RAID_CHOICES",
         {},
         {},
         {"command = \"AUTO_CONFIG_MAX_RAID\";\n", "numChoices = 0;\n"},
         {25, 26}},
        {"RAID 5 and DPS", "PxLB01", "AUTO_CONFIG_MAX_RAID_CHOICES", {{26, 127}}, {{25, {126, 127}}}, raid, {25, 26}},
        {"save", "PxLB03", "IS_SAVE_POSSIBLE", {{130, 85}}, {}, kSaveList, {}},
        {"one policy", "PxLBCC01", "AUTO_CONFIG_POLICY_CHOICES", {{22, 2}}, {{23, {2}}}, {"redirect = 1;\n"}, {23}},
        {"no policy", "PxLBCC01", "AUTO_CONFIG_POLICY_CHOICES", {{22, 2}}, {}, {"redirect = 1;\n"}, {23}},
        {"expand or add", "PxLBCC01", "AUTO_CONFIG_POLICY_CHOICES", {{22, 2}}, {{23, {37, 2}}}, policy, {23, 22}},
        {"policies without rows",
         "PxLBCC01",
         "AUTO_CONFIG_POLICY_CHOICES",
         {{22, 129}},
         {{23, {129, 3}}},
         unlisted,
         {23, 22}},
        {"migration in list order",
         "PxLBCC02",
         "AUTO_CONFIG_MIGRATION_CHOICES",
         {{21, 79}},
         {{20, {86, 79}}},
         migration,
         {20, 21}},
        {"one migration option",
         "PxLBCC02",
         "AUTO_CONFIG_MIGRATION_CHOICES",
         {{21, 86}},
         {{20, {86}}},
         {"redirect = 1;\n"},
         {20}},
        {"save after extending", "PxLBCC03", "IS_SAVE_POSSIBLE", {{130, 85}}, {}, kSaveList, {}},
        {"save page", "PxUBSave", "IS_SAVE_POSSIBLE", {{130, 85}}, {}, kSaveList, {}},
        // Page tags outside each page's table.
        {"other tag", "PxLB01", "RAID_CHOICES", {{26, 127}}, {{25, {126}}}, {}, {}},
        {"spare tag elsewhere", "PxLB01", "AUTO_CONFIG_SPARE_CHOICES", {{24, 179}}, {}, {}, {}},
        {"raid tag elsewhere", "PxLB02", "AUTO_CONFIG_MAX_RAID_CHOICES", {{24, 179}}, {{25, {126}}}, {}, {}},
        {"save tag elsewhere", "PxLB02", "IS_SAVE_POSSIBLE", {{24, 179}}, {}, {}, {}},
        {"policy tag elsewhere", "PxLBCC02", "AUTO_CONFIG_POLICY_CHOICES", {}, {{23, {37, 2}}}, {}, {}},
        {"migration tag elsewhere", "PxLBCC01", "AUTO_CONFIG_MIGRATION_CHOICES", {}, {{20, {86, 79}}}, {}, {}},
        {"data loss tag", "PxLBCC03", "HAS_DATA_LOSS", {}, {}, {}, {}},
        {"empty tag", "PxUBSave", "", {}, {}, {}, {}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto* common = new ValuesFake;
        auto* focus = new ValuesFake;
        auto* values = new ValuesFake;
        common->texts[232] = "1700000000_1";
        focus->texts[79] = "CTR0001-";
        values->ints = c.ints;
        values->lists = c.lists;
        const auto page = MakeStep(c.page, common, focus, values);
        EXPECT_EQ(Write(*page, c.tag), c.want);
        // Compares the order as well as the ids: {23, 22} means that the policy list is read
        // first, and value 22 only when the list has more than one entry.
        EXPECT_EQ(values->asked, c.asked);
        EXPECT_EQ(values->reads, static_cast<int>(c.asked.size()));
        // Has to stand before the FOCUS and TAG writes below, since those take their texts from
        // the focus and common services.
        EXPECT_EQ(common->reads + focus->reads, 0);
        EXPECT_EQ(Write(*page, "FOCUS"), Lines{"focusTag = \"CTR0001-\";\n"});
        EXPECT_EQ(Write(*page, "TAG"), Lines{"userTag = \"1700000000_1\";\n"});
        EXPECT_TRUE(page->IsValid());
    }
}

TEST(ExpressSteps, AFailingReadLeavesTheStepWithWhatWasWritten) {
    auto* values = new ValuesFake;
    values->ints[24] = 179;
    // Value 24 at 179 gets the page past its first read, and the second one, of 27, throws. The
    // empty output shows that both reads come before the first statement: redirect = 0 is not
    // written until the page has what it needs.
    values->throwOn = 27;
    PxLB02 page(Handle(new ValuesFake), Handle(new ValuesFake), Handle(values));
    RecordingOutput out;
    EXPECT_THROW(page.WriteTag("AUTO_CONFIG_SPARE_CHOICES", out), std::runtime_error);
    EXPECT_TRUE(out.lines.empty());
}

TEST(ExpressSteps, IsValidStopsAtTheFirstBadServiceAndTheLastPageReleasesThem) {
    DialogTesting::Log log;
    ServiceHandle first(new FakeGetService("first", &log));
    // Kept as a raw pointer so that the marker can be changed later. The page and its copy hold
    // the only handles to it, so it must not be used after the inner block.
    auto* second = new FakeGetService("second", &log);
    ServiceHandle third(new FakeGetService("third", &log));
    {
        PxLBCC02 page(first, ServiceHandle(second), third);
        const PxLBCC02 copy(page);
        EXPECT_EQ(first.UseCount(), 3);
        EXPECT_TRUE(copy.IsValid());
        EXPECT_EQ(log, (DialogTesting::Log{"valid first", "valid second", "valid third"}));
        log.clear();
        // With this marker the handle of the second service fails its check. Only first is logged:
        // the second fake isn't asked at all, and the third isn't reached.
        second->SetMarker(0xDD);
        EXPECT_FALSE(page.IsValid());
        // Set again before the block ends, so that the pages don't let go of a service that still
        // carries the failing marker.
        second->SetMarker(0xA1);
        EXPECT_EQ(log, (DialogTesting::Log{"valid first"}));
    }
    EXPECT_EQ(first.UseCount(), 1);
    EXPECT_EQ(third.UseCount(), 1);
}

struct TaskListCase {
    const char* label;
    std::vector<std::int32_t> tasks;
    std::vector<std::int32_t> arrayTasks;
    Lines want;
};

class PxUB00Test : public testing::Test {
protected:
    PxUB00Test()
        : common_(new ValuesFake),
          task_(new ValuesFake),
          errors_(new ValuesFake),
          save_(new ValuesFake),
          page_(Handle(common_), Handle(task_), Handle(errors_), Handle(save_)) {
        common_->texts[232] = "1700000000_1";
        task_->texts[79] = "CTR0001-";
    }

    ValuesFake* common_;
    ValuesFake* task_;
    ValuesFake* errors_;
    ValuesFake* save_;
    // Declared last because members are set up in declaration order and the page's handles are
    // made from the four pointers. Moving it up would hand over pointers that are not yet set.
    PxUB00 page_;
};

// Relies on the naming rule that a task's description tag is its name tag plus _DESC:
// PX_TAG_CLEAR_CONFIG is described by PX_TAG_CLEAR_CONFIG_DESC. No task is expected to be checked.
Lines TaskOption(int i, const std::string& tag, const std::string& id, const std::string& link) {
    return Option(i, Call(tag), Call(tag + "_DESC"), id, false, link);
}

TEST_F(PxUB00Test, ListsTheAssistedTasksThenTheArrayTasks) {
    // Numbers run on from the first list to the second: three tasks take 0 to 2, two array tasks
    // take 3 and 4, and the count is 5. Task 18 in both lists gives two options, as nothing drops
    // a repeat.
    const TaskListCase cases[] = {
        {"both lists",
         {21, 27, 16},
         {19, 38},
         Concat({{"command = \"NO_COMMAND\";\n"},
                 TaskOption(0, "PX_TAG_CREATE_LDRIVE", "CREATE_LDRIVE", "UB-CD-00.htm"),
                 TaskOption(1, "PX_TAG_DELETE_LDRIVE", "DELETE_LDRIVE", "UB-DD-00.htm"),
                 TaskOption(2, "PX_TAG_CLEAR_CONFIG", "CLEAR_CONFIG", "UB-CC-00.htm"),
                 TaskOption(3, "PX_TAG_CREATE_ARRAY", "CREATE_ARRAY", "AM-CA-00.htm"),
                 TaskOption(4, "PX_TAG_EXPAND_ARRAY", "EXPAND_ARRAY", "AM-EA-00.htm"),
                 {"numChoices = 5;\n"}})},
        {"nothing offered", {}, {}, {"command = \"NO_COMMAND\";\n", "numChoices = 0;\n"}},
        {"a repeat is kept",
         {18},
         {18},
         Concat({{"command = \"NO_COMMAND\";\n"},
                 TaskOption(0, "PX_TAG_CONTROLLER_SETTINGS", "CONTROLLER_SETTINGS", "UB-CS-00.htm"),
                 TaskOption(1, "PX_TAG_CONTROLLER_SETTINGS", "CONTROLLER_SETTINGS", "UB-CS-00.htm"),
                 {"numChoices = 2;\n"}})},
    };
    for (const TaskListCase& c : cases) {
        SCOPED_TRACE(c.label);
        task_->lists[237] = c.tasks;
        task_->lists[19] = c.arrayTasks;
        EXPECT_EQ(Write(page_, "UB_TASKS"), c.want);
    }
}

struct FlagCase {
    const char* label;
    std::int32_t hasError;
    std::vector<int> codes;
    bool status, errors, warnings, info;
};

TEST_F(PxUB00Test, SortsThePendingMessagesByKind) {
    // 999 has no text; 281 is of kind 2, 287 of kind 1; 258 has a text of kind 0.
    const FlagCase cases[] = {
        {"none", 85, {}, false, false, false, false},
        {"unknown and information", 179, {999, 281}, true, true, false, true},
        {"one warning", 179, {287}, true, false, true, false},
        {"an error with a text", 179, {258}, true, true, false, false},
        {"unanswered value", 0, {287, 281}, false, false, true, true},
    };
    // In the second row 999 sets hasErrors, as a code without a text counts as an error, and 281
    // sets hasInfo. In the last row value 86 is 0, so hasStatusMessages is false although the list
    // still sets hasWarnings and hasInfo.
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.label);
        errors_->ints[86] = c.hasError;
        // The services are shared by the rows, so the previous row's codes would otherwise stay in
        // the list and set flags of their own.
        errors_->errors.clear();
        for (int code : c.codes) errors_->errors.emplace_back(code);
        auto flag = [](const char* name, bool on) { return std::string(name) + (on ? " = true;\n" : " = false;\n"); };
        EXPECT_EQ(Write(page_, "HAS_ERROR"), (Lines{flag("hasStatusMessages", c.status), flag("hasErrors", c.errors),
                                                    flag("hasWarnings", c.warnings), flag("hasInfo", c.info)}));
    }
}

TEST_F(PxUB00Test, TellsWhetherTheImageCanBeSavedAndWritesNothingForOtherTags) {
    struct Case {
        int savePossible;
        int emptyArrays;
        Lines want;
    };
    const std::string none = "emptyArrayText = \"\";\n";
    const std::string empty = "emptyArrayText = LoadString(\"PX_TAG_ARRAY_LOG_DRIVES_EMPTY\");\n";
    // Only 179 counts as yes: 85 and 0 alike give canSave = false and the empty text. The two
    // values don't affect each other, so the text about empty arrays appears even when nothing can
    // be saved.
    const Case cases[] = {{179, 85, {"canSave = true;\n", none}},
                          {85, 85, {"canSave = false;\n", none}},
                          {0, 0, {"canSave = false;\n", none}},
                          // An array without a logical drive is not kept by a save.
                          {179, 179, {"canSave = true;\n", empty}},
                          {85, 179, {"canSave = false;\n", empty}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.savePossible);
        SCOPED_TRACE(c.emptyArrays);
        save_->ints[ValueId::kIsSavePossible] = c.savePossible;
        save_->ints[ValueId::kHasEmptyArrays] = c.emptyArrays;
        EXPECT_EQ(Write(page_, "IS_SAVE_POSSIBLE"), c.want);
    }
    EXPECT_EQ(Write(page_, "FOCUS"), Lines{"focusTag = \"CTR0001-\";\n"});
    EXPECT_EQ(Write(page_, "TAG"), Lines{"userTag = \"1700000000_1\";\n"});
    // Taken after the FOCUS and TAG writes, which use the services, so the later comparison sees
    // only what the foreign tags cause.
    const int readsBefore = common_->reads + task_->reads + errors_->reads + save_->reads;
    for (const char* other : {"HAS_DATA_LOSS", "AUTO_CONFIG_SPARE_CHOICES", "UNKNOWN_COMMAND", ""}) {
        SCOPED_TRACE(other);
        EXPECT_TRUE(Write(page_, other).empty());
    }
    EXPECT_EQ(common_->reads + task_->reads + errors_->reads + save_->reads, readsBefore);
}

}  // namespace
