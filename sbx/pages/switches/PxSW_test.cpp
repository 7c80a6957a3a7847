// The switch steps over small services: the switch choice, the tasks by link
// state, the settings with their address arrays, and community strings that
// are never read nor shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "dialog/testing/DialogFakes.h"
#include "dialog/testing/FocusableFake.h"
#include "pages/switches/PxSW.h"
#include "pages/testing/StepFakes.h"

namespace {

using DialogTesting::FakeGetService;
using DialogTesting::FocusableFake;
using PageTesting::Concat;
using PageTesting::Lines;
using PageTesting::Starting;
using PageTesting::StepFake;
using PageTesting::Write;

// The lines expected for task 158 as the first option. Being first also makes it the checked one.
const Lines kConfigTask = {
    "option[0] = new Object();\n",
    "option[0].link = \"javascript: document.beginTransactionForm.submit(); return false;\";\n",
    "option[0].name = LoadString(\"PX_TAG_SW_SBXQN_CONFIG\");\n",
    "option[0].description = LoadString(\"PX_TAG_SW_SBXQN_CONFIG_DESC\");\n",
    "option[0].id = \"UNKNOWN_CHOICE\";\n",
    "option[0].checked = true;\n",
};
// The lines for task 159 in second place, unchecked. Its name is a script expression, written
// unquoted, where the other task has a LoadString call.
const Lines kUtilityTask = {
    "option[1] = new Object();\n",
    "option[1].link = \"javascript: OpenSwitchUtilityWindow( completeIpString ); document.mainMenuForm.submit(); "
    "return false;\";\n",
    "option[1].name = eval(\"message\");\n",
    "option[1].description = LoadString(\"PX_TAG_SW_UTILITY_TEXT_DESC\");\n",
    "option[1].id = \"UNKNOWN_CHOICE\";\n",
    "option[1].checked = false;\n",
};

// Sets up PxSW02 over a common, a focus and a switch service. The raw pointers are declared ahead
// of the handles because members are initialised in declaration order and the handles are built
// from them; page comes last as it copies the handles.
class PxSWTest : public testing::Test {
protected:
    PxSWTest()
        : common_(new FakeGetService("common")),
          switch_(new StepFake),
          common(common_),
          focus(new FakeGetService("focus")),
          values(static_cast<FakeGetService*>(switch_)),
          page(common, focus, values) {
        common_->texts[232] = "1700000000_1";
        switch_->quads[176] = 32;
        // Both community strings are given real texts, so a page that read them would be caught by
        // the output and by the record of ids asked.
        switch_->texts[200] = "public-read";
        switch_->texts[251] = "private-write";
    }

    FakeGetService* common_;
    StepFake* switch_;
    ServiceHandle common;
    ServiceHandle focus;
    ServiceHandle values;
    PxSW02 page;
};

// Checks the active flag, the option order and the tick of the first task for three link states.
TEST_F(PxSWTest, TheTasksFollowTheLinkState) {
    struct Case {
        const char* label;
        std::int32_t link;
        std::vector<std::int32_t> tasks;
        Lines want;
    };
    // Link state 2 shows that active means equal to 1 and not merely nonzero. With no tasks, the
    // command and the count are still written.
    const Case cases[] = {
        {"link down",
         0,
         {158},
         Concat({{"isActive = false;\n", "command = \"NO_COMMAND\";\n"}, kConfigTask, {"numChoices = 1;\n"}})},
        {"link up",
         1,
         {158, 159},
         Concat({{"isActive = true;\n", "command = \"NO_COMMAND\";\n"},
                 kConfigTask,
                 kUtilityTask,
                 {"numChoices = 2;\n"}})},
        {"no tasks", 2, {}, {"isActive = false;\n", "command = \"NO_COMMAND\";\n", "numChoices = 0;\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The page and its services are shared by all rows, so each row overwrites both values it
        // depends on.
        switch_->ints[171] = c.link;
        switch_->intLists[230] = c.tasks;
        EXPECT_EQ(Write(page, "SWITCH_CONFIGURATION_TASKS"), c.want);
    }
}

// Compares the complete output, so a line added, dropped or moved in the settings fails the test.
TEST_F(PxSWTest, TheSettingsWithTheirAddressesAndNoCommunityString) {
    switch_->ints[171] = 1;
    switch_->texts[213] = "2";
    // A quote, a script end tag, a comment opening and a carriage return in one name; in the
    // expected line each of them is escaped, so the text cannot end the string or the script
    // block.
    switch_->texts[181] = "a\"b</script><!#x>\r";
    // The third part is wider than 32 bits; its low 32 bits are 1, which is what the array must
    // show.
    switch_->quadLists[114] = {192, 168, 0x1000000001ull, 20};
    switch_->quadLists[115] = {192, 168, 1, 254};
    switch_->quadLists[116] = {255, 255, 255, 0};
    const Lines want = {
        "linkState = LoadString(\"PX_TAG_ACTIVE\");\n",
        "switchPosition = new Object();\n",
        "switchPosition.name = new Object();\n",
        "switchPosition.name.text = LoadString(\"PX_TAG_SWITCH_SLOT\");\n",
        "switchPosition.name.parm = new Array();\n",
        "switchPosition.name.parm[0] = \"2\";\n",
        "switchPosition.name.parmLength = 1;\n",
        "switchName = \"a\\\"b\\x3C/script\\x3E\\x3C!#x\\x3E\\r\";\n",
        "maxCommunityString = 32;\n",
        "readCommunityString = \"\";\n",
        "writeCommunityString = \"\";\n",
        "ip_address = new Array();\n",
        "ip_address[0] = \"192\";\n",
        "ip_address[1] = \"168\";\n",
        "ip_address[2] = \"1\";\n",
        "ip_address[3] = \"20\";\n",
        "ip_gateway_address = new Array();\n",
        "ip_gateway_address [0] = \"192\";\n",
        "ip_gateway_address [1] = \"168\";\n",
        "ip_gateway_address [2] = \"1\";\n",
        "ip_gateway_address [3] = \"254\";\n",
        "ip_subnet_mask = new Array();\n",
        "ip_subnet_mask [0] = \"255\";\n",
        "ip_subnet_mask [1] = \"255\";\n",
        "ip_subnet_mask [2] = \"255\";\n",
        "ip_subnet_mask [3] = \"0\";\n",
    };
    EXPECT_EQ(Write(page, "SWITCH_CONFIGURATION"), want);
    // The output alone could hide a read whose result was dropped, so the ids asked are searched
    // as well.
    for (int secret : {200, 251}) EXPECT_EQ(std::count(switch_->asked.begin(), switch_->asked.end(), secret), 0);
}

// Nothing is set here beyond the fixture's values. The missing link state reads as inactive, the
// name as an empty text, and each address as an array without elements.
TEST_F(PxSWTest, ASwitchWithoutValuesGivesTheInactiveTextAndEmptyArrays) {
    const Lines lines = Write(page, "SWITCH_CONFIGURATION");
    EXPECT_EQ(lines.front(), "linkState = LoadString(\"PX_TAG_INACTIVE\");\n");
    EXPECT_EQ(Starting(lines, "switchName"), Lines{"switchName = \"\";\n"});
    EXPECT_EQ(Starting(lines, "readCommunityString"), Lines{"readCommunityString = \"\";\n"});
    EXPECT_EQ(Starting(lines, "ip_"), (Lines{"ip_address = new Array();\n", "ip_gateway_address = new Array();\n",
                                             "ip_subnet_mask = new Array();\n"}));
}

// Builds PxSW01 on services of its own: the task service lists the switch keys and the focusable
// one holds the text of each switch.
TEST_F(PxSWTest, TheSwitchChoiceListsTheControllersSwitchesWithTheFirstChecked) {
    auto* task = new StepFake;
    auto* switches = new FocusableFake("CTR0001-");
    // Text 181 is the switch name, which must turn up as the parameter of the option's name.
    switches->items["CTR0001-SWTH0001-"].texts[181] = "left";
    switches->items["CTR0001-SWTH0002-"].texts[181] = "right";
    PxSW01 choice(common, focus, ServiceHandle(static_cast<FakeGetService*>(task)),
                  ServiceHandle(static_cast<Service::GetService*>(switches)));

    task->textLists[45] = {"CTR0001-SWTH0001-", "CTR0001-SWTH0002-"};
    const Lines lines = Write(choice, "CONFIGURABLE_SWITCH_CHOICES");
    // Picking a switch changes the focus, so the command is NEW_FOCUS and each option carries a
    // focus tag beside its id.
    EXPECT_EQ(lines.front(), "command = \"NEW_FOCUS\";\n");
    EXPECT_EQ(Starting(lines, "option[0].focusTag"), Lines{"option[0].focusTag = \"CTR0001-SWTH0001-\";\n"});
    EXPECT_EQ(Starting(lines, "option[1].name.parm[0]"), Lines{"option[1].name.parm[0] = \"right\";\n"});
    EXPECT_EQ(Starting(lines, "option[0].checked"), Lines{"option[0].checked = true;\n"});
    EXPECT_EQ(Starting(lines, "option[1].checked"), Lines{"option[1].checked = false;\n"});
    EXPECT_EQ(Starting(lines, "option[1].id"), Lines{"option[1].id = \"CTR0001-SWTH0002-\";\n"});
    EXPECT_EQ(lines.back(), "numChoices = 2;\n");

    // The same page is written again with the list emptied, which works because the keys are read
    // on every call.
    task->textLists[45].clear();
    EXPECT_EQ(Write(choice, "CONFIGURABLE_SWITCH_CHOICES"), (Lines{"command = \"NEW_FOCUS\";\n", "numChoices = 0;\n"}));
}

// Gives both pages tags of the other page, an unrelated tag and an empty one, and expects no
// output; the two common tags are checked on the choice page.
TEST_F(PxSWTest, EachPageAnswersOnlyItsOwnTags) {
    auto* task = new StepFake;
    task->textLists[45] = {"CTR0001-SWTH0001-"};
    task->texts[79] = "CTR0001-";
    // The task service sits in the focus position this time, so its text 79 is what FOCUS must
    // show.
    PxSW01 choice(common, ServiceHandle(static_cast<FakeGetService*>(task)), focus, focus);
    struct Case {
        Presentation* page;
        const char* tag;
        Lines want;
    };
    const Case cases[] = {
        {&choice, "SWITCH_CONFIGURATION", {}},
        {&choice, "SWITCH_CONFIGURATION_TASKS", {}},
        {&choice, "FOCUS", {"focusTag = \"CTR0001-\";\n"}},
        {&choice, "TAG", {"userTag = \"1700000000_1\";\n"}},
        {&page, "CONFIGURABLE_SWITCH_CHOICES", {}},
        {&page, "HBA_WW_IDS", {}},
        {&page, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(Write(*c.page, c.tag), c.want);
    }
}

}  // namespace
