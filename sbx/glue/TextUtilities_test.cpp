// Appends, trimming, the version text and the table search.
#include "glue/TextUtilities.h"

#include <gtest/gtest.h>

namespace {

// The left fold appends the parts in order to the by-value copy: "a", "b", 3 runs as (text << "b")
// << 3 and gives "ab3". It compiles only while each append returns a string reference.
template <class... Parts>
std::string Appended(std::string text, const Parts&... parts) {
    (text << ... << parts);
    return text;
}

TEST(TextUtilitiesTest, AppendsChainFromLeftToRight) {
    struct Case {
        const char* what;
        std::string got;
        const char* expected;
    } cases[] = {
        {"unsigned 0", Appended("n=", 0ul), "n=0"},
        {"int -5", Appended("n=", -5), "n=-5"},
        {"largest int", Appended("", 2147483647), "2147483647"},
        {"unsigned 4294967295", Appended("", 4294967295ul), "4294967295"},
        {"empty string", Appended("left", std::string()), "left"},
        {"empty text", Appended("left", ""), "left"},
        {"text then number", Appended("a", "b", 3), "ab3"},
        {"smallest int", Appended("", -2147483647 - 1), "-2147483648"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
    // Comparing addresses shows that the chain returns the left string itself; equal contents
    // alone would not rule out a copy.
    std::string left = "x";
    EXPECT_EQ(&(left << "y" << 1), &left);
}

// Vertical tab and form feed are the cases that a switch to isspace would break, because it counts
// both as white space.
TEST(TextUtilitiesTest, TrimsOnlyBlankTabLineFeedAndCarriageReturn) {
    struct Case {
        const char* what;
        std::string text;
        const char* left;
        const char* right;
        const char* both;
    } cases[] = {
        {"word among blanks", "  word \t\r\n", "word \t\r\n", "  word", "word"},
        {"inner blank kept", "two words", "two words", "two words", "two words"},
        {"empty", "", "", "", ""},
        {"only blanks", " \t\r\n \n", "", "", ""},
        {"vertical tab kept", "\vword ", "\vword ", "\vword", "\vword"},
        {"form feed kept", " word\f", "word\f", " word\f", "word\f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TrimLeft(c.text), c.left);
        EXPECT_EQ(TrimRight(c.text), c.right);
        EXPECT_EQ(TrimText(c.text), c.both);
    }
    // Runs through every byte value; where char is signed, those from 128 up arrive as negative
    // numbers and must still not be blank.
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(IsBlank(static_cast<char>(c)), c == ' ' || c == '\t' || c == '\n' || c == '\r') << c;
    }
}

// The second call would show a text that kept growing from one call to the next.
TEST(TextUtilitiesTest, VersionIsTheSameOnEveryCall) {
    EXPECT_EQ(GetVersionText(), "6.20.9.0");
    EXPECT_EQ(GetVersionText(), "6.20.9.0");
}

TEST(TextUtilitiesTest, TableSearchTakesTheFirstRowOfTheId) {
    // Id 4 stands twice, so the search must stop at "four" and not reach "again"; the rows need no
    // ascending order.
    constexpr IdText rows[] = {{4, "four"}, {7, "seven"}, {4, "again"}};
    struct Case {
        int id;
        const char* expected;
    } cases[] = {{4, "four"}, {7, "seven"}, {5, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The row type is spelled out because a template can't deduce a span's element type from a
        // plain array.
        const IdText* row = FindRowById<IdText>(rows, c.id);
        if (c.expected == nullptr) {
            EXPECT_EQ(row, nullptr);
        } else {
            // ASSERT_NE leaves the test at once, so a null row is not dereferenced on the next
            // line.
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->text, c.expected);
        }
    }
    // An empty table has its end as its beginning, and the search gives null.
    EXPECT_EQ(FindRowById<IdText>({}, 4), nullptr);
}

}  // namespace
