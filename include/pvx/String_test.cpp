// Pvx::String: tokenizing and the lent buffer.
#include "pvx/String.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Runs Tokenize over a table of texts, then checks that a lent buffer starts as zeros and reaches
// its string only when it is destroyed.
TEST(PvxString, TokenizeDropsEmptyPiecesAndRunsOfDelimiters) {
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> pieces;
    } cases[] = {
        {",a,,b,", ",", {"a", "b"}},
        {"srv1,srv2", ",", {"srv1", "srv2"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"a b;c", " ;", {"a", "b", "c"}},
        {"whole", "", {"whole"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Pvx::String> list{"kept"};
        Pvx::String(c.text).Tokenize(list, c.delimiters);
        ASSERT_EQ(list.size(), c.pieces.size() + 1);
        EXPECT_EQ(list[0].str(), "kept");  // appended, not replaced
        for (size_t i = 0; i < c.pieces.size(); ++i) EXPECT_EQ(list[i + 1].str(), c.pieces[i]);
    }
}

TEST(PvxString, BufferIsZeroFilledAndBecomesTheStringAtItsEnd) {
    Pvx::String text("old");
    {
        Pvx::String::Buffer buffer(text, 8);
        // The bound includes the extra NUL: for length 8, the nine bytes 0 to 8 are read.
        for (size_t i = 0; i <= buffer.Length(); ++i) EXPECT_EQ(buffer.Data()[i], '\0');
        // No NUL is copied; the zero at byte 3 ends the text.
        std::memcpy(buffer.Data(), "new", 3);
        // The owner keeps its old text until the destructor runs at the closing brace.
        EXPECT_EQ(text.str(), "old");
    }
    EXPECT_EQ(text.str(), "new");
}

}  // namespace
