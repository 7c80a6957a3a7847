// The express configuration service over the real chain: what it offers on
// a controller without arrays, the proposal of its settings saved and read
// back by a new process, and a new proposal after every setting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChangeSession.h"
#include "common/ServiceIds.h"
#include "glue/Focus.h"
#include "factory/ServiceFactory.h"

namespace {

using Service::Testing::ChangeSession;
using Service::Testing::EventsOf;
using Service::Testing::ExpectValues;
using Service::Testing::Join;
using Service::Testing::Lines;
using Service::Testing::ValueOf;

class ExpressConfigurationChainTest : public ChangeChainTest {};

// Turns "[37,129]" into ",37,129," and looks for the choice between commas, so that "2" is not
// found inside "129". The list must have its brackets, because substr throws on an empty string.
bool Holds(const std::string& list, const std::string& choice) {
    return ("," + list.substr(1, list.size() - 2) + ",").find("," + choice + ",") != std::string::npos;
}

TEST_F(ExpressConfigurationChainTest, AnExpressProposalIsSavedAndReadBackAsProposed) {
    // The simulator's default machine: eight free drives.
    InSession([this](ChangeSession& s) {
        const std::string ctr = s.Controller();
        // Each get names a service, a kind of value and an id, and its answer comes back as a line
        // like "11 1 23 = ...", which ValueOf looks up by those three numbers.
        const Lines offered = s.Run("step A " + ctr + "\nget 11 1 23\nget 11 1 25\nget 11 1 20\nget 11 8 79\n");
        const std::string policies = ValueOf(offered, "11 1 23");
        EXPECT_TRUE(Holds(policies, "129")) << policies;
        EXPECT_TRUE(Holds(policies, "2")) << policies;
        EXPECT_FALSE(Holds(policies, "37")) << policies;
        EXPECT_FALSE(Holds(ValueOf(offered, "11 1 25"), "125")) << ValueOf(offered, "11 1 25");
        EXPECT_EQ(ValueOf(offered, "11 1 20"), "[]");
        EXPECT_EQ(ValueOf(offered, "11 8 79"), ctr);

        // The two settings are read back under other ids than they are set with: 22 through 26 and
        // 23 through 27.
        const Lines set = s.Run("step A " + ctr + "\nset 11 22 2 126\nset 11 23 2 179\nget 11 2 26\nget 11 2 27\n");
        EXPECT_EQ(EventsOf(set), (Lines{"hook2 22 126", "hook2 23 179"}));
        EXPECT_EQ(ValueOf(set, "11 2 26"), "126");
        EXPECT_EQ(ValueOf(set, "11 2 27"), "179");
        const Lines proposed = s.Layout();
        ASSERT_FALSE(proposed.empty());
        // The spare asked for is in the proposal.
        EXPECT_NE(proposed[0].substr(proposed[0].size() - 7), " spares") << proposed[0];
        // Kept under a name for the second session, which compares its own layout with it.
        Keep("proposed", proposed);
        EXPECT_TRUE(s.Save().empty());
    });
    const Lines proposed = Kept("proposed");
    ASSERT_FALSE(proposed.empty());
    // This session sets nothing before it asks for the layout, so the equal layout has to come
    // from what was saved.
    InSession([&proposed](ChangeSession& s) { EXPECT_EQ(s.Layout(), proposed); });
}

TEST_F(ExpressConfigurationChainTest, EveryExpressSettingRebuildsTheProposal) {
    InSession([](ChangeSession& s) {
        const std::string ctr = s.Controller();
        // Kind 1 carries no value and clears the setting; kind 2 sets one. Cleared, the setting
        // reads as 129 through id 22, and setting 37 again brings 37 back.
        const Lines policy = s.Run("step A " + ctr +
                                   "\nset 11 20 2 37\nget 11 2 22\nset 11 20 1\nget 11 2 22\n"
                                   "set 11 20 2 37\nget 11 2 22\n");
        EXPECT_EQ(EventsOf(policy), (Lines{"hook2 20 37", "hook1 20", "hook2 20 37"}));
        Lines values;
        // The same get is run three times, so every matching line is collected; the prefix is ten
        // characters long.
        for (const std::string& line : policy)
            if (line.rfind("11 2 22 = ", 0) == 0) values.push_back(line.substr(10));
        EXPECT_EQ(values, (Lines{"37", "129", "37"}));

        // The proposal all the cases below must come back to: id 20 cleared and id 22 at 126.
        s.Run("step A " + ctr + "\nset 11 20 1\nset 11 22 2 126\n");
        const Lines proposed = s.Layout();
        ASSERT_FALSE(proposed.empty());
        // An array made meanwhile through the array creation service.
        const std::string createArray = "step A " + ctr + "\nset 4 24 1\n";
        s.Run(createArray);
        // The new array must change the layout, or the comparisons that follow would prove
        // nothing.
        EXPECT_NE(s.Layout(), proposed);
        struct Case {
            const char* command;
        };
        // Each command leaves the settings as they were for the first proposal: 126 is set
        // already, the cleared ones hold no value, and 129 is what a cleared id 20 answers. An
        // equal layout therefore shows a rebuild and not a new choice.
        for (const Case& c :
             {Case{"set 11 22 2 126"}, Case{"set 11 23 1"}, Case{"set 11 21 1"}, Case{"set 11 20 2 129"}}) {
            SCOPED_TRACE(c.command);
            // The case before has restored the proposal, so the array is made again each time.
            s.Run(createArray);
            ASSERT_NE(s.Layout(), proposed);
            s.Run("step A " + ctr + "\n" + c.command + "\n");
            EXPECT_EQ(s.Layout(), proposed);
        }
    });
}

TEST_F(ExpressConfigurationChainTest, AHighestLevelNotOfferedIsRefusedAndKeepsTheProposal) {
    InSession([](ChangeSession& s) {
        const std::string ctr = s.Controller();
        // Clearing the setting first gives the list of levels, the current value and the proposal
        // that a refused choice must leave alone.
        const Lines before = s.Run("step A " + ctr + "\nset 11 22 1\nget 11 1 25\nget 11 2 26\n");
        const std::string offered = ValueOf(before, "11 1 25");
        const Lines proposed = s.Layout();
        ASSERT_FALSE(proposed.empty());
        int refused = 0;
        for (const char* choice : {"122", "123", "124", "125", "126", "127", "0"}) {
            // What is offered depends on the machine, so offered choices are skipped and only the
            // others are tried.
            if (Holds(offered, choice)) continue;
            SCOPED_TRACE(choice);
            ++refused;
            const Lines set = s.Run("step A " + ctr + "\nset 11 22 2 " + choice + "\nget 11 2 26\n");
            const Lines events = EventsOf(set);
            // The hook for the set comes first and the refusal follows it.
            ASSERT_EQ(events.size(), 2u) << Join(events);
            EXPECT_EQ(events[1].rfind("error 1061 ", 0), 0u) << events[1];
            EXPECT_EQ(ValueOf(set, "11 2 26"), ValueOf(before, "11 2 26"));
            EXPECT_EQ(s.Layout(), proposed);
        }
        // At least three of the seven choices must be refused, so the loop cannot pass by skipping
        // them all.
        EXPECT_GE(refused, 3) << offered;
    });
}

TEST_F(ExpressConfigurationChainTest, WithoutAnImageTheExpressServiceAnswersNothing) {
    InSession([](ChangeSession& s) {
        // A dash in place of the key starts a step without an image. Lists then answer "[]",
        // numbers "0" and texts an empty string, and a set still reports its hook but no error.
        const Lines got = s.Run("step A -\nget 11 1 25\nget 11 1 23\nget 11 2 22\nget 11 8 79\nset 11 22 2 126\n");
        EXPECT_EQ(ValueOf(got, "11 1 25"), "[]");
        EXPECT_EQ(ValueOf(got, "11 1 23"), "[]");
        EXPECT_EQ(ValueOf(got, "11 2 22"), "0");
        EXPECT_EQ(ValueOf(got, "11 8 79"), "");
        EXPECT_EQ(EventsOf(got), (Lines{"hook2 22 126"}));
        JError error;
        auto factory = Service::CreateServiceFactory(Glue::User("A"), Glue::Focus(), Glue::StateTag(), error);
        // The handle is a temporary that lives to the end of the full expression, so it still
        // holds the service while IsValid runs.
        EXPECT_FALSE(factory->CreateGetService(ServiceId::kAutoConfiguration, Glue::Focus(), error).Get()->IsValid());
    });
}

}  // namespace
