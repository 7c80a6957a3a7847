// The service factory of request steps over the real chain on the example
// machine, through the probe: absent ids get the null service, the common
// service answers the request's focus and stamp, an image held by another
// user or an outdated stamp gives the null factory, and the exit command
// touches the marker file safely.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "CommandChain.h"
#include "ServiceProbe.h"
#include "glue/LIFORelease.h"
#include "engine/DiscoveryEngine.h"

namespace {

using Lines = std::vector<std::string>;
using Service::Testing::ServiceProbe;

// Each test starts from a newly written example machine and does its discovery and request steps
// in child processes.
class ServiceFactoryTest : public CommandChainTest {
protected:
    void SetUp() override {
        CommandChainTest::SetUp();
        WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    }

    // Runs the scenario in a child after one discovery, with the focus key of
    // the first discovered controller.
    void AfterDiscovery(const std::function<void(ServiceProbe&, const std::string&)>& scenario) const {
        InChild([&] {
            DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
            engine.Discover();
            ASSERT_NE(engine.ControllersBegin(), engine.ControllersEnd());
            const std::string first = engine.ControllersBegin()->GetFocus().GetKey();
            {
                // The inner block destroys the probe before the release below runs.
                ServiceProbe probe;
                scenario(probe, first);
            }
            Glue::LIFOReleaser::ReleaseAll();
        });
    }
};

// The text after " = " of the one line that starts with the prefix.
std::string ValueOf(const Lines& lines, const std::string& prefix) {
    // The prefix is matched together with " = ", so 12 8 7 does not find the line of 12 8 79. An
    // empty value can be a real answer, as for 12 8 3, so a missing line is also reported as a
    // failure.
    for (const std::string& line : lines)
        if (line.rfind(prefix + " = ", 0) == 0) return line.substr(prefix.size() + 3);
    ADD_FAILURE() << "no line " << prefix;
    return "";
}

// Get and set ids are looked up apart: 20 is absent for get and 12 for set, though set 20 and get
// 12 are answered in the other tests. The null service still returns values and its runs reach
// their hooks; 18 then passes silently, while 60, 84 and 37 add 2561.
TEST_F(ServiceFactoryTest, AbsentIdsGetTheNullServiceAndError2562) {
    AfterDiscovery([](ServiceProbe& probe, const std::string&) {
        // Consecutive requests for one id share a header line: the four gets of 99 have one, and
        // so do its three sets.
        const Lines want = {
            "factory concrete 0", "get 99 error 2562", "99 2 137 = 167",    "99 1 42 = []", "99 2 4 = 0",
            "99 8 4 = ",          "set 99 error 2562", "run 99 18 1",       "  hook1 18",   "run 99 60 2 126",
            "  hook2 60 126",     "  error 2561 ''",   "run 99 84 1",       "  hook1 84",   "  error 2561 ''",
            "get 20 error 2562",  "20 2 1 = 0",        "set 12 error 2562", "run 12 37 1",  "  hook1 37",
            "  error 2561 ''",
        };
        EXPECT_EQ(probe.Run("step A -\n"
                            "get 99 2 137\nget 99 1 42\nget 99 2 4\nget 99 8 4\n"
                            "set 99 18 1\nset 99 60 2 126\nset 99 84 1\n"
                            "get 20 2 1\nset 12 37 1\n"),
                  want);
    });
}

TEST_F(ServiceFactoryTest, TheCommonServiceAnswersFocusActorAndTheStartedStamp) {
    AfterDiscovery([](ServiceProbe& probe, const std::string& first) {
        // The focus is an array of the controller, so the answer to 79 must be the array's key and
        // not the controller's.
        const std::string focus = first + "ARY0001-";
        const Lines got = probe.Run("step A " + focus + " flagged\nget 12 8 79\nget 12 8 3\nget 12 8 232\n");
        ASSERT_EQ(got.front(), "factory concrete 0");
        EXPECT_EQ(ValueOf(got, "12 8 79"), Glue::Focus(focus).GetKey());
        EXPECT_EQ(ValueOf(got, "12 8 3"), "");
        // The first part of the stamp differs between runs, so only the form is checked, ending in
        // 1 after this first flagged step.
        EXPECT_TRUE(std::regex_match(ValueOf(got, "12 8 232"), std::regex("^[0-9]+_1$"))) << ValueOf(got, "12 8 232");
    });
}

// A must take the image first, because the later steps are judged against it in the same child. B
// is turned away with 2564, an older stamp of A with 2563.
TEST_F(ServiceFactoryTest, AnImageHeldByAnotherUserOrAnOlderStampGivesTheNullFactory) {
    AfterDiscovery([](ServiceProbe& probe, const std::string& first) {
        const Lines held = probe.Run("step A " + first + " flagged\nget 12 8 232\n");
        ASSERT_EQ(held.front(), "factory concrete 0");
        const std::string stamp = ValueOf(held, "12 8 232");

        const Lines other =
            probe.Run("step B " + first + "\nget 12 8 79\nget 99 8 79\nget 3 8 232\nset 20 37 1\nset 99 18 1\n");
        // With the null factory even 99 comes back with error 0, where a concrete one gives 2562.
        // Gets answer with the request's focus and A's stamp; sets are empty, so no hook line
        // follows their run lines.
        const Lines wantOther = {
            "factory null 2564",  "get 12 error 0",       "12 8 79 = " + first, "get 99 error 0",
            "99 8 79 = " + first, "get 3 error 0",        "3 8 232 = " + stamp, "set 20 error 0 empty",
            "run 20 37 1",        "set 99 error 0 empty", "run 99 18 1",
        };
        EXPECT_EQ(other, wantOther);

        // Older pages of A are refused; the image keeps its stamp.
        const std::string seconds = stamp.substr(0, stamp.find('_'));
        // A stamp of 500_1 gives the trials 0_0 and 500_0: a lower first part is refused, and so
        // is an equal one with a lower second part.
        for (const std::string& older : {std::string("0_0"), seconds + "_0"}) {
            SCOPED_TRACE(older);
            // The answer repeats the stamp that was sent, not the one the image holds.
            EXPECT_EQ(probe.Run("stamp " + older + "\nstep A " + first + " flagged\nget 12 8 232\n"),
                      (Lines{"factory null 2563", "get 12 error 0", "12 8 232 = " + older}));
            // Sending the held stamp after each refusal shows that the refused step left the image
            // as it was. Without the flag, the step does not advance the stamp either.
            EXPECT_EQ(probe.Run("stamp " + stamp + "\nstep A " + first + "\nget 12 8 232\n"),
                      (Lines{"factory concrete 0", "get 12 error 0", "12 8 232 = " + stamp}));
        }
    });
}

// The exit command with the marker variable unset or naming a path in a
// temporary folder.
TEST_F(ServiceFactoryTest, TheExitCommandTouchesTheMarkerTheVariableNamesAndFollowsNoLink) {
    const vlm::support::TempFolder folder("svc-exit");
    ASSERT_TRUE(folder.Made());
    struct Case {
        const char* name;
        std::optional<std::string> variable;  // unset without a value
        std::function<void(const std::string& path)> before;
        std::function<void(const std::string& path)> check;
    };
    auto contents = [](const std::string& path) { return vlm::support::ReadFile(path); };
    // Looks at the name itself, so a link counts even if its target is missing.
    auto exists = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    };
    const std::string dir = folder.In("exit");
    ::mkdir(dir.c_str(), 0700);
    const Case cases[] = {
        {"a new file", dir + "/marker", nullptr,
         [&](const std::string& path) {
             struct stat st {};
             ASSERT_EQ(::stat(path.c_str(), &st), 0);
             EXPECT_EQ(st.st_size, 0);
             EXPECT_EQ(st.st_mode & 0777, 0600u);
         }},
        {"a file with content", dir + "/full",
         [](const std::string& path) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
             ASSERT_EQ(::write(fd, "abc", 3), 3);
             // A time far in the past makes a touch visible without waiting for the clock to move
             // on.
             const timespec old[2] = {{1000, 0}, {1000, 0}};
             ::futimens(fd, old);
             ::close(fd);
         },
         [&](const std::string& path) {
             EXPECT_EQ(contents(path), "abc");
             struct stat st {};
             ASSERT_EQ(::stat(path.c_str(), &st), 0);
             EXPECT_GT(st.st_mtime, 1000);
         }},
        {"a planted link", dir + "/link",
         [&](const std::string& path) {
             const std::string target = dir + "/target";
             const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT, 0644);
             ASSERT_EQ(::write(fd, "xyz", 3), 3);
             // The old time and the content belong to the target, so a touch or write that
             // followed the link would show there.
             const timespec old[2] = {{1000, 0}, {1000, 0}};
             ::futimens(fd, old);
             ::close(fd);
             ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
         },
         [&](const std::string& path) {
             struct stat st {};
             ASSERT_EQ(::lstat(path.c_str(), &st), 0);
             EXPECT_TRUE(S_ISLNK(st.st_mode));
             ASSERT_EQ(::stat((dir + "/target").c_str(), &st), 0);
             EXPECT_EQ(st.st_mtime, 1000);
             EXPECT_EQ(contents(dir + "/target"), "xyz");
         }},
        {"a name with blanks", dir + "/two words", nullptr,
         [&](const std::string& path) {
             EXPECT_TRUE(exists(path));
             // A path cut at the blank would have created this file.
             EXPECT_FALSE(exists(dir + "/two"));
         }},
        {"a relative path, from the current folder", std::string("relative-marker"), nullptr,
         [&](const std::string& path) { EXPECT_EQ(contents(path), ""); }},
        {"a missing folder", dir + "/none/marker", nullptr,
         [&](const std::string& path) { EXPECT_FALSE(exists(path)); }},
        {"an empty variable", std::string(""), nullptr, nullptr},
        {"no variable", std::nullopt, nullptr, nullptr},
    };
    auto entries = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            (void)entry;
            ++count;
        }
        return count;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.variable.value_or("");
        if (c.before) c.before(path);
        // Counted after the preparation, so the link and its target do not pass for files the
        // command made. Earlier markers stay in the folder, and only the difference counts.
        const int before = entries();
        InChild([&] {
            // Folder and variable change in the child only, so the next case does not see them.
            // This step is also what puts the relative marker into dir.
            ASSERT_EQ(::chdir(dir.c_str()), 0);
            if (c.variable)
                ::setenv("MARLOW_SBXQN_EXIT_MARKER_FILE", c.variable->c_str(), 1);
            else
                ::unsetenv("MARLOW_SBXQN_EXIT_MARKER_FILE");
            ServiceProbe probe;
            // The same lines are expected in each case, so a missing folder or an unset variable
            // does not show up as an error.
            EXPECT_EQ(probe.Run("step A -\nset 20 37 1\n"),
                      (Lines{"factory concrete 0", "set 20 error 0", "run 20 37 1", "  hook1 37"}));
            Glue::LIFOReleaser::ReleaseAll();
        });
        const bool relative = !path.empty() && path[0] != '/';
        // Chosen by case name, so a case renamed in the table must be renamed here too. An empty
        // path is not relative and creates nothing.
        const bool creates =
            c.name == std::string("a new file") || c.name == std::string("a name with blanks") || relative;
        EXPECT_EQ(entries(), before + (creates ? 1 : 0));
        // The parent did not change its folder, so a relative path is completed with dir before it
        // is looked up.
        if (c.check) c.check(relative ? dir + "/" + path : path);
    }
}

}  // namespace
