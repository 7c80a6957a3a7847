/*
 * Turns a browser's form post or a scripted call into the user, focus, stamp, pages and commands
 * of one request. For a post, the user comes from the cookie and the target page from the path
 * before the body is read. The whole body is unescaped first, then cut into words at each byte
 * outside a character table, and ReadWord sorts the words in body order. A repeated field
 * therefore keeps its last value, while repeated commands are all kept.
 */
#include "dialog/Request.h"
#include "glue/TextUtilities.h"

#include <array>
#include <string_view>
#include <utility>

namespace Glue {

namespace {

bool IsUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The server's token: 8 hex digits of the server, 4 of the session, and the
// rest of an ordinary token.
constexpr std::size_t kTokenLength = 56;
constexpr std::size_t kUserOffset = 8;
constexpr std::size_t kUserLength = 4;

// Checks the length and the first 12 characters only; lower-case hex digits fail, and a longer
// value passes.
bool HasTokenForm(const std::string& value) {
    if (value.size() < kTokenLength) return false;
    for (std::size_t i = 0; i < kUserOffset + kUserLength; ++i)
        if (!IsUpperHexDigit(value[i])) return false;
    return true;
}

struct Escape {
    const char* text;
    char character;
};

// The order of the rows matters, because each row runs over the result of the one before. "+" must
// precede "%2B": the other way round, a posted "%2B" would become "+" and then a blank.
constexpr std::array<Escape, 11> kEscapes = {{
    {"%5C", '\\'},
    {"+", ' '},
    {"%3A", ':'},
    {"%21", '!'},
    {"%23", '#'},
    {"%28", '('},
    {"%29", ')'},
    {"%2B", '+'},
    {"%2C", ','},
    {"%2F", '/'},
    {"%40", '@'},
}};

// Every occurrence replaced in one pass; what a replacement inserts is not searched again.
void ReplaceEvery(std::string& text, const std::string& escape, char character) {
    std::size_t at = text.find(escape);
    if (at == std::string::npos) return;
    // A one-character escape keeps the length, so it is overwritten in place.
    if (escape.size() == 1) {
        char* const chars = text.data();
        for (std::size_t i = at, n = text.size(); i < n; ++i)
            if (chars[i] == escape[0]) chars[i] = character;
        return;
    }
    // Copying the stretches between escapes into a second string moves each byte once, so the time
    // grows with the body and not with body times escapes.
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (; at != std::string::npos; at = text.find(escape, from)) {
        out.append(text, from, at - from);
        out.push_back(character);
        from = at + escape.size();
    }
    out.append(text, from, std::string::npos);
    text.swap(out);
}

// Letters, digits and the punctuation a word may hold; every other byte ends a word.
struct WordCharacters {
    bool table[256];
};

constexpr WordCharacters MakeWordCharacters() {
    WordCharacters characters{};
    bool* table = characters.table;
    for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    // "=" belongs to a word so that ReadWord can split it; "%", "&" and ";" are absent and so end
    // one. The cast keeps the index from going negative.
    for (char c : std::string_view("_- \\:.*!#()+@,/=")) table[static_cast<unsigned char>(c)] = true;
    return characters;
}

constexpr WordCharacters kWordCharacters = MakeWordCharacters();

}  // namespace

Request::~Request() = default;

CLIRequest::CLIRequest(const std::string& focusKey, const std::string& sourcePage, const std::string& targetPage)
    : user_(kUser), focus_(focusKey), tag_(true), source_(sourcePage), target_(targetPage) {}

bool CLIRequest::IsValid() const { return Request::IsValid() && user_.IsValid() && focus_.IsValid() && tag_.IsValid(); }

void CLIRequest::AddCommand(int commandId, const std::string& value) {
    const CommandHandle command(MakeCommand(commandId, value).release());
    commands_.push_back(command);
}

std::string UserOfCookieHeader(const std::string& cookieHeader) {
    std::size_t from = 0;
    // A header ending in ";" gives one last empty cookie, which has no "=" and is skipped; after
    // the final cookie, from is size + 1 and the loop ends.
    while (from <= cookieHeader.size()) {
        std::size_t end = cookieHeader.find(';', from);
        if (end == std::string::npos) end = cookieHeader.size();
        const std::string cookie = cookieHeader.substr(from, end - from);
        const std::size_t equals = cookie.find('=');
        if (equals != std::string::npos && TrimBlanksAndTabs(cookie.substr(0, equals)) == HTMLRequest::kCookieName) {
            const std::string value = TrimBlanksAndTabs(cookie.substr(equals + 1));
            // A cookie of the right name but the wrong form does not end the search; a later one
            // may still match.
            if (HasTokenForm(value)) return value.substr(kUserOffset, kUserLength);
        }
        from = end + 1;
    }
    return "";
}

std::string TargetPageOfPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(start);
    const std::size_t htm = name.rfind(".HTM");
    if (htm != std::string::npos) name.resize(htm);
    return UpperCase(name);
}

std::string UnescapeFormBody(const std::string& body) {
    std::string text = body;
    for (const Escape& escape : kEscapes) ReplaceEvery(text, escape.text, escape.character);
    return text;
}

HTMLRequest::HTMLRequest(const std::string& cookieHeader, const std::string& path, const std::string& body)
    : user_(UserOfCookieHeader(cookieHeader)), tag_(true), target_(TargetPageOfPath(path)) {
    const std::string text = UnescapeFormBody(body);
    const char* const chars = text.data();
    const std::size_t size = text.size();
    std::size_t start = 0;
    // The index runs one past the last character so that the end of the text closes the last word
    // too. Empty words, as between "&&", are dropped.
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && kWordCharacters.table[static_cast<unsigned char>(chars[i])]) continue;
        if (i > start) ReadWord(text.substr(start, i - start));
        start = i + 1;
    }
}

void HTMLRequest::ReadWord(const std::string& word) {
    const std::size_t equals = word.find('=');
    const std::string name = UpperCase(word.substr(0, equals));
    // Without "=" the word is both name and value, so a bare "DEFAULT" becomes a command without
    // parameters. Only the first "=" splits: "N=a=b" has the value "a=b".
    const std::string value = equals == std::string::npos ? word : word.substr(equals + 1);
    if (name == "FOCUS") {
        focus_ = Focus(value);
    } else if (name == "NEW_FOCUS") {
        newFocus_ = Focus(value);
    } else if (name == "TAG") {
        tag_ = StateTag(value, true);
    } else if (name == "USER") {
        // The body cannot switch the user; a posted name that differs from the cookie's is
        // ignored.
        if (value == user_.GetName()) user_ = User(value);
    } else if (name == "SOURCE") {
        source_ = UpperCase(value);
    } else if (name != "NO_COMMAND") {
        const CommandHandle command(MakeCommandFromText(name, value).release());
        commands_.push_back(command);
    }
}

bool HTMLRequest::IsValid() const {
    return Request::IsValid() && user_.IsValid() && focus_.IsValid() && tag_.IsValid();
}

Focus HTMLRequest::GetFocus() const { return newFocus_ == Focus() ? focus_ : newFocus_; }

}  // namespace Glue
