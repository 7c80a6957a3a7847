// The arguments TavSetup takes from ORBEKWEBSETUP.
#include "SetupCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks ParseEV alone, on strings handed to it directly, so the real environment plays no part.
// The table covers text before the marker, doubled, inner and unclosed quotes, empty arguments and
// a missing marker; the second test covers the bound on their number.
TEST(SetupEnvironment, QuotedArgumentsFollowTheMarker) {
    struct Case {
        const char* value;
        bool marked;
        std::vector<std::string> arguments;
    } cases[] = {
        {"ORBEKWEBSETUP_CMDLINE_OPTION \"-q\"", true, {"-q"}},
        {"ignored \"-x\" ORBEKWEBSETUP_CMDLINE_OPTION \"-pA:a\" \"-f\"", true, {"-pA:a", "-f"}},
        {"ORBEKWEBSETUP_CMDLINE_OPTION \"-pA:say \"\"hi\"\"\"", true, {"-pA:say \"hi\""}},
        {"ORBEKWEBSETUP_CMDLINE_OPTION \"-pA:a\"b\" \"-q\"", true, {"-pA:a\"b", "-q"}},
        {"ORBEKWEBSETUP_CMDLINE_OPTION \"\" \"-q\"", true, {"", "-q"}},
        {"ORBEKWEBSETUP_CMDLINE_OPTION \"-pA:open to the end", true, {"-pA:open to the end"}},
        {"ORBEKWEBSETUP_CMDLINE_OPTION", true, {}},
        {"ORBEKWEBSETUP_CMDLINE_OPTION -q", true, {}},
        {"\"-q\"", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A fresh list for each case, because ParseEV appends to what it is given.
        std::vector<std::string> arguments;
        EXPECT_EQ(ParseEV(c.value, arguments), c.marked);
        EXPECT_EQ(arguments, c.arguments);
    }
}

TEST(SetupEnvironment, TakesAtMost35Arguments) {
    std::string value = "ORBEKWEBSETUP_CMDLINE_OPTION";
    // Makes 40 arguments, "-v0" to "-v39"; the 35th, the last one taken, is "-v34".
    for (int i = 0; i < 40; ++i) value += " \"-v" + std::to_string(i) + "\"";
    std::vector<std::string> arguments;
    ASSERT_TRUE(ParseEV(value.c_str(), arguments));
    // Stops the test on a wrong size, so back() is not called on an empty list.
    ASSERT_EQ(arguments.size(), kMaxEnvironmentArguments);
    EXPECT_EQ(arguments.back(), "-v34");
}

}  // namespace
