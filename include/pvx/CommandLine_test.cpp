// Pvx::CommandLine: switches, values, their order and the distinct-switch count.
#include "pvx/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the split at the first colon, the indexed view and the count of distinct switches. One
// test runs a table of command lines, each with its expected pairs and count; the other follows a
// single repeated switch through the ordered view and the map.
struct Split {
    std::string name;
    std::string value;
};

TEST(PvxCommandLine, SplitsEachArgumentAtItsFirstColon) {
    struct Case {
        std::vector<const char*> arguments;  // after the program name
        std::vector<Split> order;
        // Smaller than the number of pairs when a switch repeats: -v -v -q gives three pairs but a
        // count of 2.
        size_t distinct;
    } cases[] = {
        {{"-pA:a:b"}, {{"-pA", "a:b"}}, 1},
        {{"-pA"}, {{"-pA", ""}}, 1},
        {{"-pA:"}, {{"-pA", ""}}, 1},
        {{":x"}, {{"", "x"}}, 1},
        {{"-v", "-v", "-q"}, {{"-v", ""}, {"-v", ""}, {"-q", ""}}, 2},
        {{"-pA", "secret"}, {{"-pA", ""}, {"secret", ""}}, 2},
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        // The constructor starts at index 1, so a filler program name must come first.
        std::vector<const char*> argv{"TavSetup"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(none)");
        Pvx::CommandLine line(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.ArgCount(), c.distinct);
        for (size_t i = 0; i < c.order.size(); ++i) {
            EXPECT_EQ(line[i].first.str(), c.order[i].name);
            EXPECT_EQ(line[i].second.str(), c.order[i].value);
            EXPECT_TRUE(line.Has(c.order[i].name.c_str()));
        }
        // One past the last pair must be empty; with no arguments at all this is index 0.
        EXPECT_TRUE(line[c.order.size()].first.Empty());
        EXPECT_TRUE(line[c.order.size()].second.Empty());
    }
}

TEST(PvxCommandLine, ARepeatedSwitchIsFoundOnce) {
    const char* argv[] = {"TavSetup", "-l:none", "-l:all"};
    Pvx::CommandLine line(3, argv);
    EXPECT_EQ(line.ArgCount(), 1u);
    EXPECT_EQ(line[0].second.str(), "none");  // the walk sees the arguments in order
    EXPECT_FALSE(line.Has("-d"));
}

}  // namespace
