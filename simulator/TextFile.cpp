// Reads and quotes the words of the machine file's lines.
#include "TextFile.h"

namespace vlmsim {
namespace {

// Turns the machine file's text into sections of entries, and quotes single words for writing.
// ParseText takes one line at a time, cuts the comment and the outer blanks, then has ReadWord
// consume the value word by word through a shared position. StripComment and ReadWord must agree
// on quotes and backslashes, or a '#' inside a quoted text would end the line.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Reads one word starting at `pos` (after blanks): either "quoted" or plain up
// to a blank; a plain part may be followed by ="quoted". Returns false on an
// unterminated quote.
bool ReadWord(std::string_view s, size_t& pos, std::string& name, std::string& value, bool& has_value) {
    name.clear();
    value.clear();
    has_value = false;
    auto read_quoted = [&](std::string& out) {
        ++pos;  // opening quote
        while (pos < s.size() && s[pos] != '"') {
            if (s[pos] == '\\' && pos + 1 < s.size()) ++pos;
            out.push_back(s[pos++]);
        }
        if (pos >= s.size()) return false;
        ++pos;  // closing quote
        return true;
    };
    // The caller has skipped the blanks, so `pos` is inside `s` and each call moves it on.
    if (s[pos] == '"') return read_quoted(name);
    while (pos < s.size() && s[pos] != ' ' && s[pos] != '\t' && s[pos] != '=') name.push_back(s[pos++]);
    if (pos < s.size() && s[pos] == '=') {
        has_value = true;
        ++pos;
        if (pos < s.size() && s[pos] == '"') return read_quoted(value);
        while (pos < s.size() && s[pos] != ' ' && s[pos] != '\t') value.push_back(s[pos++]);
    }
    return true;
}

// Strips a comment that starts with '#' outside quotes.
std::string_view StripComment(std::string_view s) {
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        // Skips the escaped character, so \" inside a quoted text does not count as its end.
        if (s[i] == '\\' && quoted) {
            ++i;
        } else if (s[i] == '"') {
            quoted = !quoted;
        } else if (s[i] == '#' && !quoted) {
            return s.substr(0, i);
        }
    }
    return s;
}

}  // namespace

std::optional<std::vector<TextSection>> ParseText(std::string_view text, std::string& error) {
    // Starts with one unnamed section, so entries before the first header have a place and back()
    // below is valid.
    std::vector<TextSection> sections(1);
    int number = 0;
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        line = Trim(StripComment(line));
        if (line.empty()) continue;
        auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(number) + ": " + what;
            return std::nullopt;
        };
        if (line.front() == '[') {
            // A lone '[' fails here too, which keeps the length size() - 2 below from wrapping
            // round.
            if (line.back() != ']') return fail("section header without ']'");
            TextSection section;
            section.name = std::string(Trim(line.substr(1, line.size() - 2)));
            section.line = number;
            sections.push_back(std::move(section));
            continue;
        }
        // The first '=' ends the key; later ones belong to attributes, as in drive = bus=0.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected 'key = value'");
        TextEntry entry;
        entry.key = std::string(Trim(line.substr(0, eq)));
        entry.line = number;
        if (entry.key.empty()) return fail("empty key");
        std::string_view rest = Trim(line.substr(eq + 1));
        size_t pos = 0;
        while (pos < rest.size()) {
            if (rest[pos] == ' ' || rest[pos] == '\t') {
                ++pos;
                continue;
            }
            std::string name, value;
            bool has_value = false;
            if (!ReadWord(rest, pos, name, value, has_value)) return fail("unterminated quote");
            // A repeated attribute keeps its last value, while repeated plain words are all kept
            // in order.
            if (has_value)
                entry.attrs[name] = value;
            else
                entry.words.push_back(name);
        }
        sections.back().entries.push_back(std::move(entry));
    }
    return sections;
}

std::string QuoteWord(std::string_view word) {
    bool plain = !word.empty();
    // Where char is signed, bytes from 0x80 up are negative and so are quoted as well.
    for (char c : word)
        if (c == ' ' || c == '\t' || c == '"' || c == '=' || c == '#' || c == '\\' || c < 0x20) plain = false;
    if (plain) return std::string(word);
    std::string out = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace vlmsim
