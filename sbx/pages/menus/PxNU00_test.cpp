// The main task menu over small services: the message flags from the error
// list, the tasks in the service's order with their rows, and the variables
// it does not answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/ErrorService.h"
#include "dialog/testing/DialogFakes.h"
#include "pages/menus/PxNU00.h"

namespace {

using DialogTesting::FakeGetService;
using Lines = std::vector<std::string>;

// Is a value service and an error list in one object, because the page takes both from its second
// handle: single values such as the focus key, and the codes that decide the message kinds.
class ErrorListFake : public FakeGetService, public Service::ErrorService {
public:
    Service::JErrorList errors;
    bool IsValid() const override { return FakeGetService::IsValid(); }
    Iterator Begin() override { return errors.begin(); }
    Iterator End() override { return errors.end(); }
};

class TaskFake : public FakeGetService {
public:
    std::vector<std::int32_t> tasks;
    // Answers for list id 42 alone, so a page that asked for its tasks under another id would get
    // an empty menu.
    std::vector<std::int32_t> GetIntList(int id) override { return id == 42 ? tasks : std::vector<std::int32_t>{}; }
};

// Builds the four flag lines in the order the page writes them; the arguments follow the same
// order.
Lines Flags(bool messages, bool errors, bool warnings, bool info) {
    const auto b = [](bool v) { return std::string(v ? "true" : "false"); };
    return {"hasStatusMessages = " + b(messages) + ";\n", "hasErrors = " + b(errors) + ";\n",
            "hasWarnings = " + b(warnings) + ";\n", "hasInfo = " + b(info) + ";\n"};
}

Lines Write(PxNU00& page, const std::string& name) {
    DialogTesting::RecordingOutput out;
    page.WriteTag(name, out);
    return out.lines;
}

// The services of one page, with raw pointers kept so that a test can change them after the page
// is built. They must stand before page, whose handles are made from them in declaration order.
struct Services {
    FakeGetService* common = new FakeGetService();
    ErrorListFake* errors = new ErrorListFake();
    TaskFake* tasks = new TaskFake();
    PxNU00 page{ServiceHandle(common), ServiceHandle(errors), ServiceHandle(tasks)};
};

// Each listed code sets the flag of its kind, and several kinds can be set at once. A code without
// text counts as an error: 1025 with 4242 gives errors and warnings, although 1025 alone is only a
// warning.
TEST(PxNU00Test, WritesTheMessageFlagsFromTheKindsOfTheListedCodes) {
    struct Case {
        const char* name;
        std::vector<int> codes;
        Lines flags;
    };
    // 1025 is a warning, 785 information, 1027 an error; 4242 has no text.
    const Case cases[] = {
        {"empty list", {}, Flags(false, false, false, false)},
        {"a warning and a code without text", {1025, 4242}, Flags(true, true, true, false)},
        {"information alone", {785}, Flags(true, false, false, true)},
        {"error, warning, information", {1027, 1025, 785}, Flags(true, true, true, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Services s;
        for (int code : c.codes) s.errors->errors.emplace_back(code);
        // The first flag comes from this value and not from the list, so it has to be set to
        // match: 179 is yes, and 85 stands for an empty list.
        s.errors->ints[86] = c.codes.empty() ? 85 : 179;
        Lines want = c.flags;
        // No tasks are set here, so the menu ends after the command and a count of zero.
        want.insert(want.end(), {"command = \"NO_COMMAND\";\n", "numChoices = 0;\n"});
        EXPECT_EQ(Write(s.page, "CONFIG_TASKS"), want);
    }
}

TEST(PxNU00Test, WritesTheTasksInTheServicesOrderWithTheirRows) {
    Services s;
    // The ids are deliberately neither ascending nor in table order, so sorting them would change
    // the expected output.
    s.tasks->tasks = {5, 158, 64};
    // An error service without values or codes gives four false flags, which still come before the
    // menu.
    Lines want = Flags(false, false, false, false);
    want.insert(want.end(), {
                                "command = \"NO_COMMAND\";\n",
                                "option[0] = new Object();\n",
                                "option[0].link = \"AV-Mode.htm\";\n",
                                "option[0].name = LoadString(\"PX_TAG_ADVANCED_CONFIG\");\n",
                                "option[0].description = LoadString(\"PX_TAG_ADVANCED_CONFIG_DESC\");\n",
                                "option[0].id = \"UNKNOWN_CHOICE\";\n",
                                "option[0].checked = false;\n",
                                "option[1] = new Object();\n",
                                "option[1].link = \"SW-01.htm\";\n",
                                "option[1].name = LoadString(\"PX_TAG_SWITCH_CONFIG\");\n",
                                "option[1].description = LoadString(\"PX_TAG_SWITCH_CONFIG_DESC\");\n",
                                "option[1].id = \"UNKNOWN_CHOICE\";\n",
                                "option[1].checked = false;\n",
                                "option[2] = new Object();\n",
                                "option[2].link = \"LB-CC00.htm\";\n",
                                "option[2].name = LoadString(\"PX_TAG_EXPRESS_CONFIG\");\n",
                                "option[2].description = LoadString(\"PX_TAG_EXPRESS_CONFIG_DESC\");\n",
                                "option[2].id = \"LB_CONFIGURED\";\n",
                                "option[2].checked = false;\n",
                                "numChoices = 3;\n",
                            });
    EXPECT_EQ(Write(s.page, "CONFIG_TASKS"), want);
}

// The size check together with one lookup per id proves that the table holds exactly these seven
// rows, so a new task needs a new case here.
TEST(PxNU00Test, TheTaskTableHoldsEveryLinkOfTheMenu) {
    struct Case {
        std::int32_t id;
        const char* link;
    };
    const Case cases[] = {{64, "LB-CC00.htm"}, {65, "LB-00.htm"},    {165, "UB-00.htm"}, {5, "AV-Mode.htm"},
                          {158, "SW-01.htm"},  {12, "AV-FF-01.htm"}, {167, ""}};
    const ChoiceTable& table = PxNU00::TaskTable();
    EXPECT_EQ(table.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Stops the test on a missing id, since at() below would throw for it.
        ASSERT_EQ(table.count(c.id), 1u);
        EXPECT_EQ(table.at(c.id).link, c.link);
    }
}

TEST(PxNU00Test, AnswersFocusAndTagAndNothingElse) {
    struct Case {
        const char* name;
        Lines want;
    };
    const Case cases[] = {
        {"FOCUS", {"focusTag = \"CTR0002-\";\n"}},
        {"TAG", {"userTag = \"1700000000_3\";\n"}},
        {"CONFIG_LOGICAL_VIEW", {}},
        {"HAS_DATA_LOSS", {}},
        {"", {}},
    };
    Services s;
    s.common->texts[232] = "1700000000_3";
    s.errors->texts[79] = "CTR0002-";
    // An error is listed, yet none of these variables may write message flags; they belong to the
    // task menu alone.
    s.errors->errors.emplace_back(1027);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Write(s.page, c.name), c.want);
    }
}

// A second handle that is no error list reads as an empty one.
TEST(PxNU00Test, AServiceWithoutAnErrorListGivesNoMessageKinds) {
    // This service says yes to having messages but offers no list of codes. The first flag is
    // therefore true while the three kinds stay false, which shows that the two have separate
    // sources.
    auto* errors = new FakeGetService();
    errors->ints[86] = 179;
    PxNU00 page{ServiceHandle(new FakeGetService()), ServiceHandle(errors), ServiceHandle(new TaskFake())};
    Lines want = Flags(true, false, false, false);
    want.insert(want.end(), {"command = \"NO_COMMAND\";\n", "numChoices = 0;\n"});
    EXPECT_EQ(Write(page, "CONFIG_TASKS"), want);
}

TEST(PxNU00Test, IsValidStopsAtTheFirstBadService) {
    Services s;
    EXPECT_TRUE(s.page.IsValid());
    // Only one service is bad at a time: the error service gets its marker 0xA1 before the task
    // service is spoiled, so each false answer is due to a single service.
    s.errors->SetMarker(0xDD);
    EXPECT_FALSE(s.page.IsValid());
    s.errors->SetMarker(0xA1);
    s.tasks->SetMarker(0xDD);
    EXPECT_FALSE(s.page.IsValid());
    s.tasks->SetMarker(0xA1);
}

}  // namespace
