// Tests of the built-in tags' pieces that pages cannot show alone: the literal escapes, the ring
// file view, the memory dump's limit to pool blocks, the held-URL list and the table's order.
#include "pages/BuiltInTags.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/ZymoStrings.h"
#include "http/RequestTestFixture.h"

namespace {

// Shared sink of the tests: Collect appends to it and nothing empties it by itself, so a test
// clears it before each call whose output it compares.
std::string gText;
int Collect(IsapiECB*, const char* format, ...) __attribute__((format(printf, 2, 3)));
int Collect(IsapiECB*, const char* format, ...) {
    va_list values;
    va_start(values, format);
    va_list copy;
    // The first vsnprintf, which measures the length, uses up the list it is given, so it gets a
    // copy and the original is kept for the real formatting.
    va_copy(copy, values);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<size_t>(n), '\0');
    // The size is given with one more byte because vsnprintf also writes the terminating zero,
    // which lands on the string's own terminator.
    std::vsnprintf(text.data(), text.size() + 1, format, values);
    va_end(values);
    gText += text;
    return n;
}

TEST(BuiltInTagsTest, QuotedLiteralsAndHtmlTextEscapeWhatCouldEndThem) {
    struct Case {
        const char* text;
        const char* js;
        const char* html;
    } cases[] = {
        {"plain", "\"plain\"", "plain"},
        {"a\"b\\c", "\"a\\\"b\\\\c\"", "a&quot;b&#92;c"},
        {"</script><!.StringUserCookie>", "\"\\x3c/script>\\x3c!.StringUserCookie>\"",
         "&lt;/script&gt;&lt;!.StringUserCookie&gt;"},
        {"line\r\nnext", "\"line\\r\\nnext\"", "line\r\nnext"},
        {"'&'", "\"'&'\"", "&#39;&amp;&#39;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsQuoted(c.text), c.js);
        EXPECT_EQ(HtmlText(c.text), c.html);
    }
}

TEST(BuiltInTagsTest, TableHoldsTheRowsInOrder) {
    size_t rows = 0;
    while (BuiltInTagTable[rows].Name[0] != '\0') ++rows;
    EXPECT_EQ(rows, kBuiltInTagCount);
    EXPECT_STREQ(BuiltInTagTable[0].Name, "ObjectIsapiECB");
    // Inserting or moving a row shifts these positions; the sampled rows catch a reordering that
    // leaves the row count as it was.
    EXPECT_STREQ(BuiltInTagTable[24].Name, "StringChecked");
    EXPECT_STREQ(BuiltInTagTable[44].Name, "LogFileInformation");
    EXPECT_STREQ(BuiltInTagTable[56].Name, "ObjectNavigationTag");
}

class RingAndMemoryTest : public RequestTest {};

TEST_F(RingAndMemoryTest, RingFileIsShownFromItsOffsetWithoutThePartialLine) {
    std::string path = folder_ + "/ring.log";
    // Header, then old text after the offset (a partly overwritten line first) and new text before.
    std::string body =
        "new <b>line\nXX"
        "tail of old\nold line\n";
    char header[16];
    // The header is eight hexadecimal digits and a newline, 9 bytes; "new <b>line\nXX" is 14 more.
    // The next write would be at 23, so the header reads 00000017.
    std::snprintf(header, sizeof header, "%08X\n", 9 + 14);
    WriteFile(path, header + body);
    gText.clear();
    WriteRingFileText(nullptr, Collect, path.c_str());
    // From offset 23 comes "tail of old\nold line\n", then the 14 bytes before it. "tail of old"
    // is dropped as the partial line, and the unfinished "XX" stays at the end.
    EXPECT_EQ(gText, "old line\nnew &lt;b&gt;line\nXX");
}

TEST_F(RingAndMemoryTest, MemoryDumpReadsOnlyInsidePoolBlocks) {
    PoolGroup group = kNewPoolGroup;
    auto* block = static_cast<char*>(VlmZymoCallocMemory(&root_, &group, 1, 64, ZYMO_HERE));
    ASSERT_NE(block, nullptr);
    // 16 letters and the 5 characters of "<tag>" without a terminator: the first dump line holds
    // the letters, and the second starts with 3C 74 61.
    std::memcpy(block, "ABCDEFGHIJKLMNOP<tag>", 21);
    struct Case {
        const void* address;
        int size;
        bool dumped;
    } cases[] = {
        {block, 32, true},    {block + 16, 16, true}, {block, 4096, false},  // leaves the block
        {&gText, 16, false},                                                 // not pool memory
        {nullptr, 16, false}, {block, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        gText.clear();
        DumpMemoryRange(nullptr, Collect, c.address, c.size);
        // The heading is written for refused ranges too, so the hex bytes tested next are what
        // tells a dump from a refusal.
        EXPECT_EQ(gText.rfind("Display <b>", 0), 0u);
        EXPECT_EQ(gText.find(": 41 42 43") != std::string::npos || gText.find(": 3C 74 61") != std::string::npos,
                  c.dumped);
    }
    gText.clear();
    DumpMemoryRange(nullptr, Collect, block + 16, 16);
    EXPECT_NE(gText.find("- &lt;tag&gt;"), std::string::npos);
    VlmZymoFreeMemory(block, ZYMO_HERE);
}

TEST_F(RingAndMemoryTest, HeldUrlsAreKeptOnceAndAtMostThirtyTwo) {
    EXPECT_TRUE(AddHoldUrl(server_, "/a.htm"));
    // A URL already held counts as success though nothing is added; the count of 1 below proves
    // that the case was ignored.
    EXPECT_TRUE(AddHoldUrl(server_, "/A.HTM"));
    int count = 0;
    for (ZymoTextEntry* e = server_->HoldUrlList; e != nullptr; e = e->Next) ++count;
    EXPECT_EQ(count, 1);
    // With "/a.htm" already held, "/u0" to "/u30" fill the 32 places, and the other nine calls are
    // refused.
    for (int i = 0; i < 40; ++i) AddHoldUrl(server_, ("/u" + std::to_string(i)).c_str());
    count = 0;
    for (ZymoTextEntry* e = server_->HoldUrlList; e != nullptr; e = e->Next) ++count;
    EXPECT_EQ(count, static_cast<int>(kMaxHoldUrls));
    // New entries go to the head, so "/a.htm" is the last of the 32, and its removal also tests
    // unlinking at the end of the list.
    RemoveHoldUrl(server_, "/A.htm");
    for (ZymoTextEntry* e = server_->HoldUrlList; e != nullptr; e = e->Next) EXPECT_STRNE(e->Text, "/a.htm");
}

}  // namespace
