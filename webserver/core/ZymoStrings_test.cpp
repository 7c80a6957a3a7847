// Tests of the server's text helpers: Base64, the case-blind search, the encodings, and the
// escapes that keep request text inert.
#include "core/ZymoStrings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/MemoryPool.h"

namespace {

// Checks the text helpers against exact expected results. The plain helpers run on fixed inputs,
// while the pool copies run as one sequence on a single pointer, where each step starts from the
// text the step before left.
TEST(ZymoBase64, DecodesGroupsAndStopsAtPadding) {
    struct Case {
        const char* text;
        int result;
        const char* decoded;
    } cases[] = {
        {"YWJjZGVmZ2hp", 9, "abcdefghi"},                                     // twelve characters without padding
        {"YWJjZGVmZ2g=", 8, "abcdefgh"},                                      // one padding character
        {"YWJjZGVmZw==", 7, "abcdefg"},   {"YWJjZGVmZ2hpX", 9, "abcdefghi"},  // cut to a multiple of four first
        {"YWJj=mVm", -1, nullptr},                                            // '=' in the first two places of a group
        {"dXNlcjpwYXNz", 9, "user:pass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned char out[64];
        // Three groups of four characters give 3 * 3 = 9 bytes, and each '=' at the end takes one
        // off. The thirteen-character text loses its X first, so it gives nine as well.
        int n = VlmZymoBase64DecodeInPlace(c.text, out, static_cast<int>(std::strlen(c.text)));
        EXPECT_EQ(n, c.result);
        if (c.decoded != nullptr) {
            EXPECT_STREQ(reinterpret_cast<char*>(out), c.decoded);
        }
    }
}

TEST(ZymoFindString, FindsTheFirstOccurrenceAndRefusesEmptyPatterns) {
    const char* text = "aaab";
    // At offset 0 the third character fails (a against b), so the search has to retry from offset
    // 1 instead of skipping what it has already compared.
    EXPECT_EQ(VlmZymoFindString(text, "aab", 0), text + 1);
    // The result points into the searched text and so keeps its capitals.
    EXPECT_STREQ(VlmZymoFindString("xxAAB", "aab", 1), "AAB");
    EXPECT_EQ(VlmZymoFindString("xxAAB", "aab", 0), nullptr);
    EXPECT_EQ(VlmZymoFindString(text, "", 0), nullptr);
    EXPECT_EQ(VlmZymoFindString(nullptr, "a", 0), nullptr);
    EXPECT_EQ(VlmZymoFindString(text, nullptr, 0), nullptr);
}

TEST(ZymoEncodings, FormAndUrlEncodingWriteTheirCharacterSets) {
    // The form encoding escapes twice: '&' becomes %26, whose '%' then becomes %25, giving %2526.
    EXPECT_EQ(FormEncoded("a b&c=d"), "a+b%2526c%253Dd");
    // A space is written as '+', so a literal '+' has to become %2B to stay distinct.
    EXPECT_EQ(UrlEncoded("a b&%=\\;+\r\nz"), "a+b%26%25%3D%5C%3B%2B%0D%0Az");
}

TEST(ZymoEscapes, RequestTextCanFormNoMarkupTagOrHeaderBreak) {
    // Only the '&' of the input is escaped; those that open the written references are not escaped
    // again.
    EXPECT_EQ(HtmlEscaped("<!.Tag>&\"'"), "&lt;!.Tag&gt;&amp;&quot;&#39;");
    struct Case {
        const char* host;
        bool valid;
    } hosts[] = {{"server.example", true}, {"10.1.2.3", true}, {"[::1]", true},        {"my-host_1", true}, {"", false},
                 {"a<b", false},           {"a b", false},     {"evil\"onload", false}};
    for (const Case& c : hosts) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(IsHostText(c.host), c.valid);
    }
    EXPECT_EQ(HeaderSafe("/a\r\nSet-Cookie: x"), "/aSet-Cookie: x");
}

TEST(ZymoPoolStrings, CopiesAppendsAndEncodesInTheGroup) {
    int root = 0;
    PoolGroup group = kNewPoolGroup;
    char* text = nullptr;
    ASSERT_EQ(VlmZymoSetPoolString(&text, "abc", 64, &root, &group, ZYMO_HERE), 1);
    EXPECT_STREQ(text, "abc");
    // Three letters need far less, so the minimum size decides here.
    EXPECT_GE(VlmZymoBlockSize(text), 64u);
    char* same = text;
    VlmZymoSetPoolString(&text, text, 0, &root, &group, ZYMO_HERE);  // its own text is left alone
    EXPECT_EQ(text, same);
    // Appending moves the text to a new block, so the address in same is stale afterwards and is
    // only checked, not read.
    VlmZymoAppendPoolString(&text, "def", &root, &group, ZYMO_HERE);
    EXPECT_STREQ(text, "abcdef");
    EXPECT_EQ(VlmZymoCheckMemory(same, ZYMO_HERE), 0);  // the old block went back to the pool
    VlmZymoAppendFormEncoded(&text, " &", &root, &group, ZYMO_HERE);
    EXPECT_STREQ(text, "abcdef+%2526");
    VlmZymoSetUrlEncoded(&text, "a b;", &root, &group, ZYMO_HERE);
    EXPECT_STREQ(text, "a+b%3B");
    VlmZymoReplacePoolString(&text, "x", &root, &group, ZYMO_HERE);
    EXPECT_STREQ(text, "x");
    char* copy = VlmZymoDuplicatePoolString("copy", &root, &group, ZYMO_HERE);
    EXPECT_STREQ(copy, "copy");
    VlmZymoFreePools(root, ZYMO_HERE);
}

TEST(ZymoHex, BytesAndDigitsConvertBothWays) {
    unsigned char bytes[4] = {};
    int count = 0;
    VlmZymoHexToBytes("0aFF1", bytes, &count);
    // Five digits hold two full pairs; the single 1 left over writes no byte.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(bytes[0], 0x0a);
    EXPECT_EQ(bytes[1], 0xff);
    char* hex = VlmZymoBytesToHex(bytes, 2);
    EXPECT_STREQ(hex, "0aff");
    std::free(hex);
}

}  // namespace
