// Fixed-length texts: assignment keeps the target's length, comparison the text.
#include "values/STRING.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Assigns, compares and cuts texts whose fixed lengths differ from their contents, and checks both
// the characters and the zero bytes behind them.
TEST(STRINGTest, AssignmentKeepsTheTargetLength) {
    struct Case {
        std::string source;
        std::string expected;
    };
    const Case cases[] = {
        {std::string(40, 'x'), std::string(8, 'x')},
        {"abcd", "abcd"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Eight filler characters, so anything that assignment fails to clear shows up.
        STRING target("ZZZZZZZZ");
        target = STRING(c.source.c_str());
        EXPECT_EQ(target.GetLength(), 8);
        EXPECT_EQ(std::string(target.GetBuffer()), c.expected);
        EXPECT_TRUE(target.IsValid());
        // The bound is inclusive: index 8 is the terminator behind the eight characters.
        for (int i = int(c.expected.size()); i <= 8; ++i) EXPECT_EQ(target.GetBuffer()[i], '\0');
    }
}

TEST(STRINGTest, EqualTextsCompareEqualWhateverTheirLengths) {
    STRING shortOne("2.50");
    STRING longOne(16);
    // Four characters go into a length of 16, and the rest stays zero.
    longOne = "2.50";
    EXPECT_TRUE(shortOne == longOne);
    EXPECT_TRUE(longOne == "2.50");
    EXPECT_FALSE(longOne == "2.5");
    EXPECT_EQ(longOne.GetTextLength(), 4);
}

TEST(STRINGTest, TailFromAStartAtOrBeyondTheLengthIsEmpty) {
    STRING text("ABCDEF");
    EXPECT_TRUE(text.Tail(2) == "CDEF");
    EXPECT_EQ(text.Tail(2).GetLength(), 4);
    // 6 is the length itself, 7 lies beyond it and -1 before the start.
    for (int start : {6, 7, -1}) {
        SCOPED_TRACE(start);
        EXPECT_EQ(text.Tail(start).GetLength(), 0);
    }
}

TEST(STRINGTest, SetBytesCopiesExactlyTheLengthAndTerminates) {
    STRING text(4);
    // Eight bytes are offered and only the first four are taken.
    text.SetBytes("ABCDEFGH");
    EXPECT_STREQ(text.GetBuffer(), "ABCD");
}

}  // namespace
