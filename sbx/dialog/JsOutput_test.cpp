// Exact statements and expressions of the JavaScript builders.
#include "dialog/JsOutput.h"

#include <gtest/gtest.h>

namespace {

TEST(JsOutputTest, WritesEachStatementAsOneExactLine) {
    // The double quotes inside make this an expression, so it is expected bare after the equals
    // sign and not as a quoted literal.
    const JsText kRaid5 = ProgramText(R"(LoadString("PX_TAG_RAID5"))");
    // The builders run while the table is set up, so got already holds the finished text when the
    // loop compares it. The number rows sit at the edges of the types: 4294967296 is 2^32 and
    // would show as 0 if it were cut to 32 bits, and -1 turned unsigned shows as 4294967295. The
    // flag 0x100 has a zero low byte and so gives false, although the whole value is not zero.
    struct Case {
        const char* what;
        std::string got;
        const char* expected;
    } cases[] = {
        {"object", JsDeclareObject(JsIndex("option", 0)), "option[0] = new Object();\n"},
        {"array", JsDeclareArray("option"), "option = new Array();\n"},
        {"index", JsIndex("option", 3), "option[3]"},
        {"index 0", JsIndex("x", 0), "x[0]"},
        {"key", JsIndexByKey("raidStringTable", ProgramText("RAID5")), R"(raidStringTable["RAID5"])"},
        {"service key", JsIndexByKey("t", ServiceText("a\"b\n")), R"(t["a\"b\x3Cbr\x3E"])"},
        {"true", JsAssignBool("redirect", 1), "redirect = true;\n"},
        {"low byte zero", JsAssignBool("redirect", 0x100), "redirect = false;\n"},
        {"low byte set", JsAssignBool("redirect", -1), "redirect = true;\n"},
        {"number", JsAssignNumber("numChoices", 4), "numChoices = 4;\n"},
        {"largest number", JsAssignNumber("n", 4294967295u), "n = 4294967295;\n"},
        {"signed -1", JsAssignNumber("n", static_cast<std::uint32_t>(-1)), "n = 4294967295;\n"},
        {"quoted number", JsAssignQuotedNumber(JsIndex("ip_address", 0), 10), "ip_address[0] = \"10\";\n"},
        {"parsed", JsAssignParsedNumber("n", "  42ab"), "n = 42;\n"},
        {"parsed letters", JsAssignParsedNumber("n", "ab"), "n = 0;\n"},
        {"parsed negative", JsAssignParsedNumber("n", "-1"), "n = 4294967295;\n"},
        {"64-bit at 2^32", JsAssignNumber64("size", 4294967296ull), "size = 4294967296;\n"},
        {"64-bit", JsAssignNumber64("size", 8589934591ull), "size = 8589934591;\n"},
        {"64-bit small", JsAssignNumber64("size", 7), "size = 7;\n"},
        {"64-bit parsed", JsAssignParsedNumber64("size", " 8589934591MB"), "size = 8589934591;\n"},
        {"expression", JsAssignExpression("o.wwn", "a+b"), "o.wwn = a+b;\n"},
        {"page text", JsAssignString("pageTitle", kRaid5), "pageTitle = LoadString(\"PX_TAG_RAID5\");\n"},
        {"empty", JsAssignString("x", {}), "x = \"\";\n"},
        {"program expression", JsAssignString("x", ProgramText(R"(LoadString("PX_TAG_NONE"))")),
         "x = LoadString(\"PX_TAG_NONE\");\n"},
        {"service quote", JsAssignString("x", ServiceText("a\"b")), "x = \"a\\\"b\";\n"},
        {"program literal", JsAssignString("x", ProgramText("plain words")), "x = \"plain words\";\n"},
        {"program two lines", JsAssignString("x", ProgramText("one\ntwo\r")), "x = \"one<br>two\r\";\n"},
        {"line feed in expression", JsAssignString("x", ProgramText("eval(\"a\nb\")")), "x = eval(\"a<br>b\");\n"},
        {"service line feed", JsAssignString("x", ServiceText("a\nb")), "x = \"a\\x3Cbr\\x3Eb\";\n"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message. The checks are EXPECT, so the remaining rows still
        // run after one fails.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(JsOutputTest, ConcatStopsAtTheFirstEmptyPartAndWritesEachByKind) {
    // These three contain double quotes and are joined as they are, while plain parts such as "1"
    // are expected to gain quotes.
    const JsText kPort = ProgramText(R"(LoadString("PX_TAG_PORT"))");
    const JsText kColon = ProgramText(R"(LoadString("PX_TAG_COLON"))");
    const JsText kScsiId = ProgramText(R"(LoadString("PX_TAG_SCSI_ID"))");
    // The rows with an empty second part also pass a filled third one, to show that joining ends
    // at the gap and does not merely skip it. The twelve-part row fills every parameter, so a part
    // left out or swapped would show. The row with "a&b c" passes in text that is already escaped
    // and expects a single "&amp;".
    struct Case {
        const char* what;
        JsText got;
        const char* expected;
    } cases[] = {
        {"five parts", JsConcat(kPort, ProgramText("1"), kColon, kScsiId, ProgramText("5")),
         R"(LoadString("PX_TAG_PORT")+"1"+LoadString("PX_TAG_COLON")+LoadString("PX_TAG_SCSI_ID")+"5")"},
        {"empty second part", JsConcat(kPort, {}, kColon), R"(LoadString("PX_TAG_PORT"))"},
        {"empty second part of a literal", JsConcat(ProgramText("1"), {}, kColon), R"("1")"},
        {"empty first part", JsConcat({}, kPort), ""},
        {"service display part", JsConcat(kPort, ServiceText("<b>x & y</b>")),
         R"(LoadString("PX_TAG_PORT")+"&lt;b&gt;x &amp; y&lt;/b&gt;")"},
        {"escaped once", JsConcat(JsSpacesToNbsp(ServiceText("a&b c"))), R"("a&amp;b&nbsp;c")"},
        {"all twelve",
         JsConcat(ProgramText("1"), ProgramText("2"), ProgramText("3"), ProgramText("4"), ProgramText("5"),
                  ProgramText("6"), ProgramText("7"), ProgramText("8"), ProgramText("9"), ProgramText("10"),
                  ProgramText("11"), ProgramText("12")),
         R"("1"+"2"+"3"+"4"+"5"+"6"+"7"+"8"+"9"+"10"+"11"+"12")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got.Text(), c.expected);
        // The kind has to be program even when a service part went in. A result marked as service
        // text would be quoted and escaped once more when assigned.
        EXPECT_EQ(c.got.Kind(), TextKind::kProgram);
    }
    // Feeds a joined result into an assignment: its quotes mark it as an expression, so it is
    // written bare and not wrapped in another pair of quotes.
    EXPECT_EQ(JsAssignString("portText", JsConcat(kPort, ProgramText("1"))),
              "portText = LoadString(\"PX_TAG_PORT\")+\"1\";\n");
}

TEST(JsOutputTest, ReplacementsKeepTheKindAndAreNotSearchedAgain) {
    // Two blanks in a row must give two "&nbsp;", one for each. Replacing "a" by "aa" in "aaa" has
    // to end with six letters, because the letters put in are not matched again. A pattern at both
    // ends checks that the text before the first match and after the last one may be empty.
    struct Case {
        const char* what;
        JsText got;
        const char* expected;
        // Expected kind of the result, which has to be that of the input: service text must still
        // be written as a service literal after a replacement.
        TextKind kind;
    } cases[] = {
        {"two blanks", JsSpacesToNbsp(ProgramText("a  b")), "a&nbsp;&nbsp;b", TextKind::kProgram},
        {"no blank", JsSpacesToNbsp(ProgramText("ab")), "ab", TextKind::kProgram},
        {"service escaped first", JsSpacesToNbsp(ServiceText("a b<c")), "a&nbsp;b&lt;c", TextKind::kService},
        {"not searched again", JsReplaceAll(ProgramText("aaa"), "a", "aa"), "aaaaaa", TextKind::kProgram},
        {"pattern at both ends", JsReplaceAll(ServiceText("\nx\n"), "\n", "<br>"), "<br>x<br>", TextKind::kService},
        {"no match", JsReplaceAll(ServiceText("x"), "y", "z"), "x", TextKind::kService},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got.Text(), c.expected);
        // Losing the service kind would let a text with a double quote in it be written as an
        // expression.
        EXPECT_EQ(c.got.Kind(), c.kind);
    }
    // Escaped service text is written as a literal holding the escaped text.
    EXPECT_EQ(JsAssignString("name", JsSpacesToNbsp(ServiceText("a b<c"))), "name = \"a&nbsp;b&lt;c\";\n");
    // The second call finds the mark of the first and leaves the text alone; otherwise the result
    // would be "&amp;amp;".
    EXPECT_EQ(JsDisplayText(JsDisplayText(ServiceText("&"))).Text(), "&amp;");
    // Markup composed by the program has to stay markup, so it is not escaped.
    EXPECT_EQ(JsDisplayText(ProgramText("<br>")).Text(), "<br>");
}

}  // namespace
