// JavaScript statements of the pages. Service literals are escaped beyond
// backslash and double quote because the server renders extension output
// again as a page template inside a script block: "<!" would run as a server
// tag, "</script>" would end the script, and line breaks would break the line.
#include "dialog/JsOutput.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::string_view kAssign = " = ";
constexpr std::string_view kNewObject = "new Object()";
constexpr std::string_view kNewArray = "new Array()";
constexpr std::string_view kTrue = "true";
constexpr std::string_view kFalse = "false";
constexpr char kQuote = '"';
// The line feed belongs to the statement, so callers can append statements to each other without
// adding a separator.
constexpr std::string_view kStatementEnd = ";\n";
constexpr char kOpenIndex = '[';
constexpr char kCloseIndex = ']';
constexpr char kJoiner = '+';
constexpr std::string_view kBlank = " ";
constexpr std::string_view kNbsp = "&nbsp;";
constexpr std::string_view kLineFeed = "\n";
constexpr std::string_view kLineBreak = "<br>";

// The name is written as it stands, without escaping, so it must already be something JavaScript
// can assign to, such as "option[0]" from JsIndex.
std::string Statement(const std::string& name, std::string_view value) {
    std::string line = name;
    line += kAssign;
    line += value;
    line += kStatementEnd;
    return line;
}

// Only backslash and double quote are escaped. Markup of the program, and a carriage return, pass
// through as they are; line feeds were already replaced when the call comes from JsAssignString.
std::string ProgramLiteral(const std::string& text) {
    std::string literal(1, kQuote);
    for (char c : text) {
        if (c == '\\' || c == kQuote) {
            literal += '\\';
        }
        literal += c;
    }
    literal += kQuote;
    return literal;
}

// The browser gets the text back, line feeds as "<br>", but no "<", ">" or
// line break of it reaches the page as such.
std::string ServiceLiteral(const std::string& text) {
    std::string literal(1, kQuote);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Compared as unsigned: where char is signed, a byte such as 0xE2 would be negative, miss
        // the test for 0xE2 and fall into the branch for control characters.
        unsigned char c = static_cast<unsigned char>(text[i]);
        // E2 80 A8 and E2 80 A9 are the UTF-8 forms of U+2028 and U+2029, which JavaScript counts
        // as line terminators. The length test comes first, so a sequence cut off at the end of
        // the text is not read past its end and its bytes are copied as they are.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            literal += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Skips two of the three bytes; the loop's own step skips the third.
            i += 2;
        } else if (c == '\\' || c == kQuote) {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c == '<') {
            literal += "\\x3C";
        } else if (c == '>') {
            literal += "\\x3E";
        } else if (c == '\n') {
            // A line feed becomes "<br>" in escaped form. This matters for callers such as
            // JsIndexByKey, which hand over the text without replacing line feeds first.
            literal += "\\x3Cbr\\x3E";
        } else if (c == '\r') {
            literal += "\\r";
        } else if (c < 0x20) {
            // Four characters and the terminating null fit. JavaScript needs exactly two digits
            // after "\x", so byte 1 is written as \x01.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            literal += escape;
        } else {
            literal += static_cast<char>(c);
        }
    }
    literal += kQuote;
    return literal;
}

std::string Literal(const JsText& text) {
    return text.IsService() ? ServiceLiteral(text.Text()) : ProgramLiteral(text.Text());
}

// The double quote alone decides: LoadString("X") is written bare, while plain words become a
// literal. An expression without a quote, such as a+b, would be taken for words and needs
// JsAssignExpression.
bool IsExpression(const JsText& text) { return !text.IsService() && text.Text().find(kQuote) != std::string::npos; }

// Works character by character on the source, so the "&" of an entity just added is not escaped
// again.
std::string HtmlEscaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::string ReplaceAll(const std::string& text, std::string_view pattern, std::string_view replacement) {
    // An empty pattern is found at every position without moving forward, so the loop below would
    // not end.
    if (pattern.empty()) {
        return text;
    }
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from)) {
        result.append(text, from, at - from);
        result += replacement;
        // The next search starts behind the match in the source text, not in the result: "aaa"
        // with "a" replaced by "aa" gives six letters and stops.
        from = at + pattern.size();
    }
    result.append(text, from);
    return result;
}

template <class Number>
std::string Decimal(Number number) {
    return std::to_string(number);
}

}  // namespace

JsText JsDisplayText(const JsText& text) {
    if (!text.IsService() || text.html_escaped_) {
        return text;
    }
    JsText escaped = ServiceText(HtmlEscaped(text.Text()));
    // The mark makes a second call return the text unchanged; without it "&" would grow to
    // "&amp;amp;" when an escaped text is later passed to JsConcat.
    escaped.html_escaped_ = true;
    return escaped;
}

std::string JsDeclareObject(const std::string& name) { return Statement(name, kNewObject); }

std::string JsDeclareArray(const std::string& name) { return Statement(name, kNewArray); }

std::string JsIndex(const std::string& name, std::uint32_t index) {
    return name + kOpenIndex + Decimal(index) + kCloseIndex;
}

// The key is written as a literal even when it is program text with a double quote in it; such a
// quote is escaped, not taken as the sign of an expression.
std::string JsIndexByKey(const std::string& name, const JsText& key) {
    return name + kOpenIndex + Literal(key) + kCloseIndex;
}

std::string JsAssignString(const std::string& name, const JsText& text) {
    // Line feeds are replaced before the form is chosen, so this also reaches those inside the
    // literals of an expression, such as the "\n" part that ends a drive line. The new JsText
    // drops the HTML-escaped mark, which neither way of writing it reads.
    JsText value(ReplaceAll(text.Text(), kLineFeed, kLineBreak), text.Kind());
    return Statement(name, IsExpression(value) ? value.Text() : Literal(value));
}

std::string JsAssignQuotedNumber(const std::string& name, std::uint32_t number) {
    return Statement(name, kQuote + Decimal(number) + kQuote);
}

std::string JsAssignBool(const std::string& name, int flag) {
    return Statement(name, (flag & 0xFF) != 0 ? kTrue : kFalse);
}

std::string JsAssignNumber(const std::string& name, std::uint32_t number) { return Statement(name, Decimal(number)); }

std::string JsAssignNumber64(const std::string& name, std::uint64_t number) { return Statement(name, Decimal(number)); }

std::string JsAssignParsedNumber(const std::string& name, const std::string& text) {
    // Parsed with 64 bits and then cut to the low 32, so "-1" is written as 4294967295. Text after
    // the digits is ignored: "  42ab" gives 42.
    return JsAssignNumber(name, static_cast<std::uint32_t>(std::strtoll(text.c_str(), nullptr, 10)));
}

std::string JsAssignParsedNumber64(const std::string& name, const std::string& text) {
    return JsAssignNumber64(name, std::strtoull(text.c_str(), nullptr, 10));
}

std::string JsAssignExpression(const std::string& name, const std::string& expression) {
    return Statement(name, expression);
}

JsText JsConcat(const JsText& p1, const JsText& p2, const JsText& p3, const JsText& p4, const JsText& p5,
                const JsText& p6, const JsText& p7, const JsText& p8, const JsText& p9, const JsText& p10,
                const JsText& p11, const JsText& p12) {
    // Pointers avoid copying the parts. Defaulted arguments are temporaries that live until the
    // call's full expression ends, so they are still valid here.
    const std::array<const JsText*, 12> parts = {&p1, &p2, &p3, &p4, &p5, &p6, &p7, &p8, &p9, &p10, &p11, &p12};
    std::string joined;
    for (const JsText* part : parts) {
        // An empty part drops all that follow it, even filled ones; with an empty first part the
        // result is empty.
        if (part->IsEmpty()) {
            break;
        }
        if (!joined.empty()) {
            joined += kJoiner;
        }
        // Service parts are HTML-escaped here unless they already were, then written as literals.
        // Each part written contains a double quote, so a result that is not empty counts as an
        // expression when it is passed to JsConcat or JsAssignString again.
        joined += IsExpression(*part) ? part->Text() : Literal(JsDisplayText(*part));
    }
    return ProgramText(joined);
}

JsText JsReplaceAll(const JsText& text, const std::string& pattern, const std::string& replacement) {
    // Copying the whole object keeps the kind and the HTML-escaped mark, so a text that was
    // escaped before is not escaped again after a replacement.
    JsText result = text;
    result.text_ = ReplaceAll(text.Text(), pattern, replacement);
    return result;
}

JsText JsSpacesToNbsp(const JsText& text) {
    // Escaping must come before the blanks are replaced, or the "&" of each "&nbsp;" would be
    // escaped too. Service text "a b<c" becomes "a&nbsp;b&lt;c".
    return JsReplaceAll(JsDisplayText(text), std::string(kBlank), std::string(kNbsp));
}
