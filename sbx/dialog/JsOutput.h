// Builders of the JavaScript statements and expressions that pages write: one
// line per statement, program text and text from services kept apart.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

// Program text is what the program composed (a double quote in it makes it an
// expression); service text came from a service and is always a literal.
enum class TextKind { kProgram, kService };

class JsText {
public:
    JsText() = default;  // the empty program text
    JsText(std::string text, TextKind kind) : text_(std::move(text)), kind_(kind) {}

    const std::string& Text() const { return text_; }
    TextKind Kind() const { return kind_; }
    bool IsService() const { return kind_ == TextKind::kService; }
    bool IsEmpty() const { return text_.empty(); }

private:
    friend JsText JsDisplayText(const JsText& text);
    friend JsText JsReplaceAll(const JsText& text, const std::string& pattern, const std::string& replacement);

    std::string text_;
    TextKind kind_ = TextKind::kProgram;
    bool html_escaped_ = false;
};

inline JsText ProgramText(std::string text) { return JsText(std::move(text), TextKind::kProgram); }

inline JsText ServiceText(std::string text) { return JsText(std::move(text), TextKind::kService); }

// Service text HTML-escaped once, fit to become part of a display text, where
// the program adds its own "&nbsp;" and "<br>"; program text unchanged.
JsText JsDisplayText(const JsText& text);

std::string JsDeclareObject(const std::string& name);
std::string JsDeclareArray(const std::string& name);
std::string JsIndex(const std::string& name, std::uint32_t index);
std::string JsIndexByKey(const std::string& name, const JsText& key);

std::string JsAssignString(const std::string& name, const JsText& text);
std::string JsAssignQuotedNumber(const std::string& name, std::uint32_t number);
// True when the low byte of the flag is not zero.
std::string JsAssignBool(const std::string& name, int flag);
std::string JsAssignNumber(const std::string& name, std::uint32_t number);
// Sector counts and megabyte figures, which outgrow 32 bits.
std::string JsAssignNumber64(const std::string& name, std::uint64_t number);
// The leading decimal integer of the text (blanks skipped, a sign allowed), 0 when none.
std::string JsAssignParsedNumber(const std::string& name, const std::string& text);
std::string JsAssignParsedNumber64(const std::string& name, const std::string& text);
std::string JsAssignExpression(const std::string& name, const std::string& expression);

// One expression joining the parts with "+", up to the first empty part; the
// result is program text.
JsText JsConcat(const JsText& p1, const JsText& p2 = {}, const JsText& p3 = {}, const JsText& p4 = {},
                const JsText& p5 = {}, const JsText& p6 = {}, const JsText& p7 = {}, const JsText& p8 = {},
                const JsText& p9 = {}, const JsText& p10 = {}, const JsText& p11 = {}, const JsText& p12 = {});

// Every occurrence of the pattern replaced; replacements are not searched again.
JsText JsReplaceAll(const JsText& text, const std::string& pattern, const std::string& replacement);
JsText JsSpacesToNbsp(const JsText& text);
