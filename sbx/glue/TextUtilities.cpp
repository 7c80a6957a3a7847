// Appends, trimming and the version text.
#include "glue/TextUtilities.h"

#include <array>

namespace {

// Joined with points by GetVersionText; the element type matches the unsigned long append exactly,
// so no conversion is needed.
constexpr std::array<unsigned long, 4> kVersion = {6, 20, 9, 0};

}  // namespace

std::string& operator<<(std::string& text, const char* more) { return text.append(more); }

std::string& operator<<(std::string& text, const std::string& more) { return text.append(more); }

// With this and the int overload, an argument of another integer type, such as unsigned int, is
// ambiguous and needs a cast.
std::string& operator<<(std::string& text, unsigned long number) { return text.append(std::to_string(number)); }

std::string& operator<<(std::string& text, int number) { return text.append(std::to_string(number)); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// With nothing but blanks the search ends at text.end(), which gives an empty string.
std::string TrimLeft(const std::string& text) {
    auto first = std::ranges::find_if_not(text, IsBlank);
    return std::string(first, text.end());
}

std::string TrimRight(const std::string& text) {
    std::size_t end = text.size();
    // Testing end first keeps text[end - 1] from being read at index 0 - 1 when the text is empty
    // or all blank.
    while (end > 0 && IsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(0, end);
}

std::string TrimText(const std::string& text) { return TrimRight(TrimLeft(text)); }

std::string TrimBlanksAndTabs(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // Must return here, as substr throws for a start past the end. Beyond this point a kept
    // character exists, so the last search succeeds too.
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string UpperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

std::string GetVersionText() {
    std::string text;
    for (unsigned long number : kVersion) {
        // The text is empty only before the first number, so points stand between numbers and
        // never in front.
        if (!text.empty()) {
            text << ".";
        }
        text << number;
    }
    return text;
}
