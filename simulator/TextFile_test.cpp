// The machine file's line syntax.
#include "TextFile.h"

#include <gtest/gtest.h>

namespace vlmsim {
namespace {

// Checks the parser on a small text with both word forms, QuoteWord together with the parser, and
// the wording of the syntax errors. The '#' and the two blanks inside the quoted model must
// survive, while the comments behind the header and the drive line must go.
TEST(TextFile, WordsAttributesAndQuotesAreRead) {
    std::string error;
    auto sections = ParseText(
        "top = 1\n[controller 0]  # comment\n"
        "drive = bus=0 model=\"TARVEX  A#B\" plain \"two words\" # tail\n",
        error);
    ASSERT_TRUE(sections) << error;
    ASSERT_EQ(sections->size(), 2u);
    EXPECT_EQ((*sections)[0].entries[0].words, std::vector<std::string>{"1"});
    const TextEntry& drive = (*sections)[1].entries.at(0);
    EXPECT_EQ((*sections)[1].name, "controller 0");
    EXPECT_EQ(*drive.Attr("bus"), "0");
    EXPECT_EQ(*drive.Attr("model"), "TARVEX  A#B");
    EXPECT_EQ(drive.words, (std::vector<std::string>{"plain", "two words"}));
    EXPECT_EQ(drive.line, 3);
}

TEST(TextFile, QuotedWordsReadBackUnchanged) {
    const std::string words[] = {"plain", "", "two  blanks ", "a\"quote", "back\\slash", "key=value", "#hash"};
    for (const std::string& w : words) {
        SCOPED_TRACE(w);
        std::string error;
        // Each word is used once as an attribute value and once as a positional word, since
        // ReadWord takes a different path for each. The empty word needs its quotes to be seen as
        // a positional word at all.
        auto sections = ParseText("k = x=" + QuoteWord(w) + " " + QuoteWord(w) + "\n", error);
        ASSERT_TRUE(sections) << error;
        const TextEntry& e = (*sections)[0].entries.at(0);
        EXPECT_EQ(*e.Attr("x"), w);
        ASSERT_EQ(e.words.size(), 1u);
        EXPECT_EQ(e.words[0], w);
    }
}

TEST(TextFile, SyntaxErrorsNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The third text has two empty lines first, which shows that skipped lines are counted too.
    const Case cases[] = {
        {"a = 1\nb = \"open\n", "line 2: unterminated quote"},
        {"[controller 0\n", "line 1: section header without ']'"},
        {"\n\njust words\n", "line 3: expected 'key = value'"},
        {" = 1\n", "line 1: empty key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(ParseText(c.text, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace vlmsim
