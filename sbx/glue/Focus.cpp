// Focus keys: the level table, parsing a key and building one, and sending a
// focus's levels to any path receiver.
#include "glue/Focus.h"
#include "glue/TextUtilities.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

namespace Glue {

namespace {

// One row per level, in key order: prefix, level, its test and reader, and
// the receiver's setter of that level.
struct FocusKeyRow {
    std::string_view prefix;
    Focus::Level level;
    bool (Focus::*has)() const;
    int (Focus::*get)() const;
    void (PathReceiver::*set)(int);
};

// The row order must equal the order of Focus::Level, because CutAfter uses the level's number as
// an index here. It also fixes the order of elements in a key and of the calls made by SendPath.
constexpr std::array<FocusKeyRow, 7> kFocusKeyTable{{
    {"DISC", Focus::Level::Discovery, &Focus::HasDiscovery, &Focus::GetDiscovery, &PathReceiver::SetDiscovery},
    {"CTR", Focus::Level::Controller, &Focus::HasController, &Focus::GetController, &PathReceiver::SetController},
    {"ARY", Focus::Level::Array, &Focus::HasArray, &Focus::GetArray, &PathReceiver::SetArray},
    {"LD", Focus::Level::LogicalDrive, &Focus::HasLogicalDrive, &Focus::GetLogicalDrive,
     &PathReceiver::SetLogicalDrive},
    {"PHY", Focus::Level::PhysicalDrive, &Focus::HasPhysicalDrive, &Focus::GetPhysicalDrive,
     &PathReceiver::SetPhysicalDrive},
    {"TAPE", Focus::Level::TapeDevice, &Focus::HasTapeDevice, &Focus::GetTapeDevice, &PathReceiver::SetTapeDevice},
    {"SWTH", Focus::Level::Switch, &Focus::HasSwitch, &Focus::GetSwitch, &PathReceiver::SetSwitch},
}};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Compares the whole prefix and is case-sensitive, so "CTR" finds a row while "ctr" and "CTRX"
// find none.
const FocusKeyRow* FindRow(std::string_view prefix) {
    auto row = std::find_if(kFocusKeyTable.begin(), kFocusKeyTable.end(),
                            [prefix](const FocusKeyRow& r) { return r.prefix == prefix; });
    return row == kFocusKeyTable.end() ? nullptr : &*row;
}

// A digit run as a level value; false when it does not fit a level (so a long
// run can never wrap round to the unset value).
bool ReadLevelValue(std::string_view digits, int& value) {
    // The 64-bit total is checked after every digit, so it never exceeds ten times the int maximum
    // plus 9 and cannot overflow. Leading zeros are harmless: "0005" gives 5.
    std::int64_t result = 0;
    for (char c : digits) {
        result = result * 10 + (c - '0');
        if (result > std::numeric_limits<int>::max()) return false;
    }
    value = static_cast<int>(result);
    return true;
}

// Prefix, the value as an unsigned number at least 4 digits wide, and "-".
void AppendElement(std::string& key, std::string_view prefix, int value) {
    std::string digits = std::to_string(static_cast<std::uint32_t>(value));
    key.append(prefix);
    // Short numbers are padded and long ones kept whole: 3 gives "0003" and 12345 stays "12345".
    if (digits.size() < 4) key.append(4 - digits.size(), '0');
    key.append(digits);
    key.push_back('-');
}

// Walks the rows in order, appending each set level until the stop level
// has been passed.
class KeyBuilder {
public:
    KeyBuilder(const Focus& focus, Focus::Level stop) : focus_(focus), stop_(stop) {}

    void operator()(const FocusKeyRow& row) {
        // The stop test comes after the append, so the stop level itself still gets into the key.
        if ((focus_.*row.has)() && !ended_) AppendElement(key_, row.prefix, (focus_.*row.get)());
        // Ends the key even when the stop level is unset; otherwise deeper levels would slip in.
        // With CTR3 and LD2 set and Array as the stop, the result is "CTR0003-".
        if (row.level == stop_) ended_ = true;
    }

    std::string TakeKey() { return std::move(key_); }

private:
    const Focus& focus_;
    Focus::Level stop_;
    std::string key_;
    bool ended_ = false;
};

void SendRow(const Focus& focus, const FocusKeyRow& row, PathReceiver& receiver) {
    if ((focus.*row.has)()) (receiver.*row.set)((focus.*row.get)());
}

}  // namespace

// The parse result is dropped, so a caller that needs to know whether the key was good must use
// Parse or IsValidFocusKey.
Focus::Focus(const std::string& key) { Parse(key); }

// The levels start out unset through their member initialisers, so sending just the set levels of
// the other focus gives a full copy.
Focus::Focus(const Focus& other) : PathReceiver(other) { other.SendPath(*this); }

Focus& Focus::operator=(const Focus& other) {
    // Needed because ResetLevels would otherwise clear the source before it is read.
    if (this == &other) return *this;
    // SendPath skips unset levels, so without the reset the old ones would survive: assigning CTR5
    // to CTR3-ARY1 would leave ARY1 behind.
    ResetLevels();
    other.SendPath(*this);
    return *this;
}

Focus::~Focus() = default;

bool Focus::IsValid() const { return PathReceiver::IsValid(); }

// Adds to the levels already set rather than clearing them first. Elements may come in any order,
// and a repeated prefix keeps its last value.
bool Focus::Parse(const std::string& key) {
    std::string_view text(key);
    std::size_t at = 0;
    while (at < text.size()) {
        // Anything but a letter between elements is skipped, including dashes, blanks and stray
        // digits, so a text without letters parses as an empty key.
        if (!IsLetter(text[at])) {
            ++at;
            continue;
        }
        // The prefix runs up to the next digit and takes in whatever lies between, so "CTR-0003"
        // yields the prefix "CTR-" and is refused.
        std::size_t digitsAt = at;
        while (digitsAt < text.size() && !IsDecimalDigit(text[digitsAt])) ++digitsAt;
        const FocusKeyRow* row = FindRow(text.substr(at, digitsAt - at));
        if (row == nullptr) return false;
        std::size_t end = digitsAt;
        while (end < text.size() && IsDecimalDigit(text[end])) ++end;
        int value = 0;
        // Checked before the setter runs, so a missing or too large number leaves that level
        // unchanged.
        if (end == digitsAt || !ReadLevelValue(text.substr(digitsAt, end - digitsAt), value)) return false;
        (this->*row->set)(value);
        at = end;
    }
    return true;
}

std::string Focus::GetKey() const { return BuildKey(); }

std::string Focus::BuildKey(Level stop) const {
    // for_each returns the function object it was given, which is how the key collected over the
    // rows gets out.
    return std::for_each(kFocusKeyTable.begin(), kFocusKeyTable.end(), KeyBuilder(*this, stop)).TakeKey();
}

void Focus::SendPath(PathReceiver& receiver) const {
    for (const FocusKeyRow& row : kFocusKeyTable) SendRow(*this, row, receiver);
}

void Focus::SendPathReverse(PathReceiver& receiver) const {
    for (auto row = kFocusKeyTable.rbegin(); row != kFocusKeyTable.rend(); ++row) SendRow(*this, *row, receiver);
}

void Focus::SendDeepestLevel(PathReceiver& receiver) const {
    // Searching the rows backwards makes the first set level found the deepest one.
    auto deepest = std::find_if(kFocusKeyTable.rbegin(), kFocusKeyTable.rend(),
                                [this](const FocusKeyRow& row) { return (this->*row.has)(); });
    if (deepest != kFocusKeyTable.rend()) SendRow(*this, *deepest, receiver);
}

bool Focus::IsValidFocusKey(const std::string& key) { return Focus().Parse(key); }

Focus Focus::CutAfter(Level level) const {
    // Goes through the key text: CTR3-ARY1-LD2 cut after the array builds "CTR0003-ARY0001-" and
    // parses that into a new focus.
    const FocusKeyRow& row = kFocusKeyTable[static_cast<std::size_t>(level)];
    return (this->*row.has)() ? Focus(BuildKey(level)) : Focus();
}

void Focus::ResetLevels() {
    discovery_ = controller_ = array_ = logicalDrive_ = physicalDrive_ = tapeDevice_ = switch_ = kUnset;
}

}  // namespace Glue
