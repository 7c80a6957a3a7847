// The line format of the machine file: "[section]" headers and "key = words"
// lines whose words may be name=value attributes or "quoted texts".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlmsim {

struct TextEntry {
    std::string key;
    std::vector<std::string> words;            // positional words, unquoted
    std::map<std::string, std::string> attrs;  // name=value words, unquoted
    int line = 0;

    // The attribute, or nullptr.
    const std::string* Attr(const std::string& name) const {
        auto it = attrs.find(name);
        return it == attrs.end() ? nullptr : &it->second;
    }
};

struct TextSection {
    std::string name;  // e.g. "controller 0"; "" before the first header
    std::vector<TextEntry> entries;
    int line = 0;
};

// Parses the whole text; on a syntax error returns nullopt and sets `error`
// to "line N: what".
std::optional<std::vector<TextSection>> ParseText(std::string_view text, std::string& error);

// A word as the parser reads it back: quoted when it holds blanks, quotes,
// '=', '#' or is empty.
std::string QuoteWord(std::string_view word);

}  // namespace vlmsim
