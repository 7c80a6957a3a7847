// Small text operations of the whole configuration program: appends, blank
// trimming, the version text and the search of a constant {id, text} table.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

// One row of a constant table of keywords or messages.
struct IdText {
    int id;
    std::string_view text;
};

// Appends to the string on the left and returns it, so appends chain.
std::string& operator<<(std::string& text, const char* more);
std::string& operator<<(std::string& text, const std::string& more);
std::string& operator<<(std::string& text, unsigned long number);
std::string& operator<<(std::string& text, int number);

// Blank, tab, line feed and carriage return; no other byte.
bool IsBlank(char c);
std::string TrimLeft(const std::string& text);
std::string TrimRight(const std::string& text);
std::string TrimText(const std::string& text);
// Without the blanks and tabs at either end (line ends stay).
std::string TrimBlanksAndTabs(const std::string& text);
// The letters a to z raised; every other byte as it is.
std::string UpperCase(std::string text);
bool IsDecimalDigit(char c);

// The program's version, "6.20.9.0".
std::string GetVersionText();

// The first row of the table whose id is the wanted one, or none.
template <class Row>
constexpr const Row* FindRowById(std::span<const Row> rows, int id) {
    auto found = std::ranges::find(rows, id, &Row::id);
    return found == rows.end() ? nullptr : &*found;
}

// True when every id is greater than the one before it.
constexpr bool IdsStrictlyAscending(std::span<const IdText> rows) {
    return std::ranges::adjacent_find(rows, std::ranges::greater_equal{}, &IdText::id) == rows.end();
}
