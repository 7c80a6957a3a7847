// Requests as the browser and the scripting mode make them: the words of a
// form post, the typing of command values, the user of the security cookie
// and the target page of the path.
#include <gtest/gtest.h>

#include <time.h>

#include <string>
#include <vector>

#include "dialog/Request.h"
#include "dialog/testing/DialogFakes.h"

namespace {

using DialogTesting::Log;

// What the command sends to a service: "<id> <kind> <value>".
std::string Describe(const Glue::SetCommand& command) {
    // The service has an empty name, so its log line starts with a blank, which substr(1) drops.
    // "?" stands for a command that did not make exactly one call.
    Log log;
    DialogTesting::RecordingSetService service("", &log);
    DialogTesting::KeepingReceiver receiver;
    command.Apply(service, receiver);
    return log.size() == 1 ? log[0].substr(1) : "?";
}

// Each command is applied to a new service of its own, so the texts stay separate and keep the
// request's order.
std::vector<std::string> Commands(const Glue::Request& request) {
    std::vector<std::string> out;
    for (auto it = request.CommandsBegin(); it != request.CommandsEnd(); ++it) out.push_back(Describe(*it->Get()));
    return out;
}

// A server token of the session: 8 hex digits of the server, 4 of the
// session, then the rest of an ordinary token.
std::string Token(const std::string& user) { return "0A0B0C0D" + user + std::string(44, '7'); }

// The id 9 only has to be one the recording service registers, that is, below 256; what is tested
// is the kind that follows it.
TEST(MakeCommand, TypesTheValueByTheFirstRuleThatMatches) {
    struct Case {
        const char* value;
        const char* want;
    };
    // Many rows sit on the edge between two rules. "100:101" has a part above 100, is no plain
    // number and has no "+", so it ends as text. "1+2" would also do as a list, but the pair is
    // tried first. "12+" has no second run for a pair and becomes a list of one.
    // 18446744073709551615 is the largest 64-bit value, and one more turns the value into text.
    const Case cases[] = {
        {"DEFAULT", "9"},
        {"default", "9 text 'default'"},
        {"RAID5", "9 choice 126"},
        {"100:100", "9 percent 100:100"},
        {"100:101", "9 text '100:101'"},
        {"25/75", "9 percent 25:75"},
        {"1+2", "9 percent 1:2"},
        {"0 7", "9 percent 0:7"},
        {"101-5", "9 text '101-5'"},
        {"5-", "9 text '5-'"},
        {"7", "9 number 7"},
        {"18446744073709551615", "9 number 18446744073709551615"},
        {"18446744073709551616", "9 text '18446744073709551616'"},
        {"1000000000000000000000000", "9 text '1000000000000000000000000'"},
        {"00000000000000000000000000000000000000000025:75", "9 percent 25:75"},
        {"99999999999999999999999:5", "9 text '99999999999999999999999:5'"},
        {"7+8+9", "9 list 7,8,9"},
        {"10+20+300", "9 list 10,20,300"},
        {"12+", "9 list 12"},
        {"5+99999999999999999999999", "9 text '5+99999999999999999999999'"},
        {"7++8", "9 text '7++8'"},
        {"+7", "9 text '+7'"},
        {"", "9 text ''"},
        {"*17", "9 text '17'"},
        {"*", "9 text ''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Describe(*Glue::MakeCommand(9, c.value)), c.want);
    }
}

// The dictionary lookup minds case, so "cache_ratio" is unknown here; a form post finds it only
// because ReadWord upper-cases names first.
TEST(MakeCommandFromText, LooksTheNameUpAndGivesUnknownNamesId84) {
    EXPECT_EQ(Glue::MakeCommandFromText("CACHE_RATIO", "x")->GetId(), 16);
    EXPECT_EQ(Glue::MakeCommandFromText("QQQ", "5")->GetId(), 84);
    EXPECT_EQ(Glue::MakeCommandFromText("cache_ratio", "x")->GetId(), 84);
}

TEST(HTMLRequest, ReadsTheWordsOfAFormPost) {
    struct Case {
        const char* body;
        const char* source;
        const char* focus;
        const char* tag;
        std::vector<std::string> commands;
    };
    // A posted "+" is a blank by the time the value is typed, so "7+8+9" is the text "7 8 9",
    // while "1+2" is still a pair, since any single character may separate one. "%26" is not in
    // the escape table: its "%" ends the word, and "26b" becomes a second command with the unknown
    // id. The two bytes outside ASCII also cut, leaving "N=" and "x".
    const Case cases[] = {
        {"SOURCE=px01&FOCUS=CTR0003-ARY0000-&NEW_FOCUS=&TAG=1000_4&CACHE_RATIO=25:75&NO_COMMAND=x",
         "PX01",
         "CTR0003-ARY0000-",
         "1000_4",
         {"16 percent 25:75"}},
        {"QQQ=5", "", "", "0_0", {"84 number 5"}},
        {"X=a%26b", "", "", "0_0", {"84 text 'a'", "84 text '26b'"}},
        {"N=7+8+9", "", "", "0_0", {"84 text '7 8 9'"}},
        {"N=7%2B8%2B9", "", "", "0_0", {"84 list 7,8,9"}},
        {"N=1+2", "", "", "0_0", {"84 percent 1:2"}},
        {"N=%5C%3A%21%23%28%29%2C%2F%40", "", "", "0_0", {"84 text '\\:!#(),/@'"}},
        {"N=%2Bx+", "", "", "0_0", {"84 text '+x '"}},
        {"N=%5C2B", "", "", "0_0", {"84 text '\\2B'"}},
        {"N=", "", "", "0_0", {"84 text ''"}},
        {"N=a=b", "", "", "0_0", {"84 text 'a=b'"}},
        {"cache_ratio=1:2;source=ub-cc-01", "UB-CC-01", "", "0_0", {"16 percent 1:2"}},
        {"DEFAULT", "", "", "0_0", {"84"}},
        {"&&N=\xC3\xA9x&&", "", "", "0_0", {"84 text ''", "84 text 'x'"}},
        {"SOURCE=A&SOURCE=B&FOCUS=CTR0001-&FOCUS=CTR0002-&TAG=1_1&TAG=2_2", "B", "CTR0002-", "2_2", {}},
        {"N=1&N=2", "", "", "0_0", {"84 number 1", "84 number 2"}},
        {"FOCUS=CTR0001-&NEW_FOCUS=CTR0002-ARY0001-", "", "CTR0002-ARY0001-", "0_0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // With no cookie the user is empty, and the request must still count as valid at the end
        // of the loop.
        const Glue::HTMLRequest request("", "/X.HTM", c.body);
        EXPECT_EQ(request.GetSourcePage(), c.source);
        EXPECT_EQ(request.GetFocus().GetKey(), c.focus);
        EXPECT_EQ(request.GetTag().ToString(), c.tag);
        // The flag is set whether or not a TAG was posted: the constructor starts with it and
        // ReadWord passes true again.
        EXPECT_TRUE(request.GetTag().GetFlag());
        EXPECT_EQ(Commands(request), c.commands);
        EXPECT_TRUE(request.IsValid());
    }
}

TEST(HTMLRequest, TakesTheTargetPageFromTheLastPathElement) {
    struct Case {
        const char* path;
        const char* target;
    };
    // The suffix is looked for only after the last slash, so "/A.HTM/B" gives "B", and only the
    // last ".HTM" goes, so "A.HTM.HTM" keeps one. A path without a name gives an empty page.
    const Case cases[] = {
        {"/UB-CC-01.HTM", "UB-CC-01"},
        {"/SBX/LB-01.HTM", "LB-01"},
        {"/SBX/LB-01", "LB-01"},
        {"/A.HTM/B", "B"},
        {"/x/lb-00.HTM", "LB-00"},
        {"LB-02.HTM", "LB-02"},
        {"/A.HTM.HTM", "A.HTM"},
        {"/", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Glue::HTMLRequest("", c.path, "").GetTargetPage(), c.target);
    }
}

TEST(HTMLRequest, TheUserIsTheSessionOfTheFirstSecurityTokenOnly) {
    struct Case {
        const char* name;
        std::string cookie;
        std::string body;
        const char* user;
    };
    // The short token has 12 good digits but not the 56 characters required. The one with "zz" has
    // the full length, 10 + 46, and fails at its ninth character. Neither may yield a user, and a
    // cookie whose name merely starts the same must not match. The USER rows show that the body
    // can confirm the cookie's user but not set or replace it.
    const Case cases[] = {
        {"another cookie first", "a=0123456789; Tarvex-ZYMD=" + Token("00A3"), "", "00A3"},
        {"the token alone", "Tarvex-ZYMD=" + Token("0001"), "", "0001"},
        {"only other cookies", "a=0123456789ABCDEF; b=" + Token("00A3"), "", ""},
        {"a short token", "Tarvex-ZYMD=0A0B0C0D00A3", "", ""},
        {"a token of other digits", "Tarvex-ZYMD=0A0B0C0Dzz" + std::string(46, '7'), "", ""},
        {"a name that only begins alike", "Tarvex-ZYMDX=" + Token("00A3"), "", ""},
        {"a bad token, then a good one", "Tarvex-ZYMD=x; Tarvex-ZYMD=" + Token("0B00"), "", "0B00"},
        {"no cookie", "", "", ""},
        {"USER equal to it is kept", "Tarvex-ZYMD=" + Token("00A3"), "USER=00A3", "00A3"},
        {"another USER is ignored", "Tarvex-ZYMD=" + Token("00A3"), "USER=0001", "00A3"},
        {"USER without a cookie user", "", "USER=0001", ""},
        {"USER in lower case without a cookie user", "a=b", "user=0001", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Glue::HTMLRequest(c.cookie, "/X.HTM", c.body).GetUser().GetName(), c.user);
    }
}

// The processor time of this thread, which other work on the machine does not stretch.
double ThreadSeconds() {
    // Starts at zero, and the nanoseconds are added as a fraction of a second.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Guards the linear running time of unescaping and word cutting on bodies of about 4 MB.
TEST(HTMLRequest, AHugeBodyOfEscapesParsesQuickly) {
    struct Case {
        const char* name;
        std::string body;
        std::size_t valueSize;
    };
    // The two bodies take the two branches of ReplaceEvery: 4194304 single plus signs are
    // overwritten in place, and 1398101 three-character escapes go through the copying branch.
    // Each escape leaves one character, hence the expected sizes.
    const Case cases[] = {
        {"plus signs", "N=" + std::string(4 << 20, '+'), 4u << 20},
        {"encoded plus signs",
         [] {
             std::string body = "N=";
             for (int i = 0; i < (4 << 20) / 3; ++i) body += "%2B";
             return body;
         }(),
         (4u << 20) / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double start = ThreadSeconds();
        const Glue::HTMLRequest request("", "/X.HTM", c.body);
        // A parse that copies the rest of the body per escape takes many minutes;
        // a sanitized build on a busy machine may take a few seconds.
        EXPECT_LT(ThreadSeconds() - start, 20.0);
        // This must stop the test on failure, because the next line dereferences the first
        // command.
        ASSERT_EQ(request.CommandsEnd() - request.CommandsBegin(), 1);
        // Neither a run of blanks nor a run of plus signs starts with a digit, so the value must
        // have ended as text; the cast gives null for another kind.
        const auto* text = dynamic_cast<const Glue::SetParameterCommand<std::string>*>(request.CommandsBegin()->Get());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetValue().size(), c.valueSize);
    }
}

TEST(CLIRequest, HasTheScriptingUserAClearedFlaggedStampAndTheAddedCommands) {
    Glue::CLIRequest request("CTR0003-", "CLI_RVK_INPUT_CONFIG", "CLI_RVK_SAVE");
    request.AddCommand(16, "25:75");
    // "DEFAULT" makes a command without a value, so it is described below by its id alone.
    request.AddCommand(68, "DEFAULT");
    EXPECT_EQ(request.GetUser().GetName(), "CLI_VLM_SBXQN_USER");
    EXPECT_EQ(request.GetFocus().GetKey(), "CTR0003-");
    EXPECT_EQ(request.GetTag().ToString(), "0_0");
    EXPECT_TRUE(request.GetTag().GetFlag());
    EXPECT_EQ(request.GetSourcePage(), "CLI_RVK_INPUT_CONFIG");
    EXPECT_EQ(request.GetTargetPage(), "CLI_RVK_SAVE");
    EXPECT_EQ(Commands(request), (std::vector<std::string>{"16 percent 25:75", "68"}));
    EXPECT_TRUE(request.IsValid());
}

}  // namespace
