// The scripting dictionary's constant tables and lookups: id to text by id,
// text to id upper-cased in ascending id order, so "1" is always RAID 1+0.
#include "replication/RVKStringDictionary.h"

#include <algorithm>
#include <cctype>

#include "base/Focussable.h"
#include "common/ChoiceIds.h"
#include "common/ServiceIds.h"
#include "glue/Focus.h"
#include "glue/HTTPStringDictionary.h"
#include "glue/TextUtilities.h"

namespace RVK {
namespace {

// The misses answer with the web dictionary's ids.
constexpr int kUnknownPageTag = kUnknownPageTagId;
// Lookups signal a miss by returning this id or the next one, never by throwing. The value lies
// outside kCommandRows and every section group, so an unknown word also fails each section check
// and gets order 0.
constexpr int kUnknownCommand = kUnknownCommandId;
constexpr int kUnknownChoice = kUnknownChoiceId;
constexpr std::string_view kUnknownCommandText = "UNKNOWN_COMMAND";
constexpr std::string_view kUnknownChoiceText = "UNKNOWN_CHOICE";

// The only row carries the miss id itself, so GetPageTagId gives the same id for any text.
// HasPageTag is the one call that tells this id from others.
constexpr IdText kPageTagRows[] = {
    {kUnknownPageTag, kUnknownCommandText},
};

// Rows must stay in ascending id order, which the assertions below enforce at compile time. The
// spelling here is what GetCommandText writes out, while reading ignores case.
constexpr IdText kCommandRows[] = {
    {Command::kAction, "Action"},
    {Command::kArray, "Array"},
    {Command::kController, "Controller"},
    {Command::kLogicalDrive, "LogicalDrive"},
    {Command::kMethod, "Method"},
    {Command::kDrive, "Drive"},
    {Command::kSspAdaptersWithAccess, "SSPAdaptersWithAccess"},
    {Command::kRaidArrayId, "RaidArrayId"},
    {Command::kClearConfigurationWithDataLoss, "ClearConfigurationWithDataLoss"},
    {Command::kExpandPriority, "ExpandPriority"},
    {Command::kArrayAccelerator, "ArrayAccelerator"},
    {Command::kSize, "Size"},
    {Command::kSectors, "Sectors"},
    {Command::kRaid, "RAID"},
    {Command::kReadCache, "ReadCache"},
    {Command::kRebuildPriority, "RebuildPriority"},
    {Command::kResourceVolumeOwner, "ResourceVolumeOwner"},
    {Command::kOnlineSpare, "OnlineSpare"},
    {Command::kLogicalDriveSspState, "LogicalDriveSSPState"},
    {Command::kSspState, "SSPState"},
    {Command::kStripeSize, "StripeSize"},
    {Command::kSurfaceScanDelay, "SurfaceScanDelay"},
    {Command::kWriteCache, "WriteCache"},
};

// The model-name rows (45 to 117) name the controller families.
constexpr IdText kChoiceRows[] = {
    {6, "ALL"},
    {7, "ALPA"},
    {9, "Auto"},
    {17, "Configure"},
    {23, "Custom"},
    {28, "Disable"},
    {35, "Enable"},
    {45, "Fibre Stavrin"},
    {47, "Fibre Ketterel EL"},
    {55, "High"},
    {73, "Low"},
    {74, "Max"},
    {75, "32"},
    {76, "63"},
    {77, "Medium"},
    {85, "No"},
    {87, "None"},
    {97, "Tazmel"},
    {98, "Tamsk"},
    {99, "Brindel"},
    {100, "Brindel 2"},
    {101, "Brindel 3"},
    {102, "Pruve"},
    {105, "Welkant"},
    {106, "Pelgran"},
    {108, "Dremont"},
    {109, "Oskrin"},
    {110, "Sulvane"},
    {111, "Halvyn"},
    {112, "Grisel"},
    {114, "Yoth"},
    {115, "Yoth 2"},
    {116, "Quillmere"},
    {117, "Vostrel"},
    {122, "0"},
    {123, "1"},
    {124, "1"},
    {125, "4"},
    {126, "5"},
    {127, "DPS"},
    {129, "Reconfigure"},
    {143, "SerialNumber"},
    {149, "Slot"},
    {170, "Unknown"},
    {177, "WWN"},
    {179, "Yes"},
};

// Strict order also rules out two rows with one id. IdOf depends on row order where texts repeat:
// 123 and 124 both read "1", and the earlier row wins.
static_assert(IdsStrictlyAscending(kPageTagRows));
static_assert(IdsStrictlyAscending(kCommandRows));
static_assert(IdsStrictlyAscending(kChoiceRows));

// The groups hold command ids and may overlap: 60 (RAID) is in both the controller and logical
// drive groups, and 70 (OnlineSpare) in both the controller and array groups. A keyword alone
// therefore does not always fix its section.
constexpr int kHeaderGroup[] = {0, 4};
constexpr int kControllerGroup[] = {2, 15, 18, 38, 60, 61, 63, 70, 73, 75, 80};
constexpr int kArrayGroup[] = {1, 5, 70};
constexpr int kLogicalDriveGroup[] = {3, 7, 52, 54, 57, 60, 69, 72, 74};

struct Order {
    int id;
    int order;
};

// The numbers fall into bands: below 100 for header and controller commands, from 101 for arrays
// and from 201 for logical drives. Commands in two groups have a single place, so OnlineSpare is
// 103 and RAID 203 even in a controller section. No row may use 0, which OrderOf returns for a
// miss. The rows are searched one by one and need no id order.
constexpr Order kOrderRows[] = {
    {Command::kAction, 3},
    {Command::kMethod, 4},
    {Command::kController, 1},
    {Command::kClearConfigurationWithDataLoss, 5},
    {Command::kRebuildPriority, 6},
    {Command::kExpandPriority, 7},
    {Command::kReadCache, 8},
    {Command::kWriteCache, 9},
    {Command::kSurfaceScanDelay, 10},
    {Command::kRaidArrayId, 11},
    {Command::kSspState, 12},
    {Command::kArray, 101},
    {Command::kDrive, 102},
    {Command::kOnlineSpare, 103},
    {Command::kLogicalDrive, 201},
    {Command::kSectors, 202},
    {Command::kRaid, 203},
    {Command::kStripeSize, 204},
    {Command::kSize, 205},
    {Command::kArrayAccelerator, 206},
    {Command::kResourceVolumeOwner, 207},
    {Command::kLogicalDriveSspState, 208},
    {Command::kSspAdaptersWithAccess, 209},
};

struct CodeMessage {
    int code;
    int message;
};

// The model's, the engine's and the dialog engine's codes.
constexpr CodeMessage kMessageRows[] = {
    {261, 2032},  {262, 2032},  {268, 2034},  {276, 2032},  {278, 2033},  {279, 2033},  {280, 2033},  {281, 2033},
    {284, 2032},  {290, 2032},  {298, 2032},  {305, 2032},  {516, 2035},  {518, 2032},  {1028, 2032}, {1052, 2054},
    {1053, 2052}, {1055, 2032}, {1065, 2053}, {1066, 2053}, {1075, 2053}, {1091, 2064}, {2563, 2035}, {2564, 2033},
};

// The replication service's codes, by rule.
constexpr int ReplicationMessage(int code) {
    // This range maps by a fixed offset: 2817 gives 2000, 2836 gives 2019 and 2848 gives 2031.
    // Both ends are included.
    if (code >= 2817 && code <= 2848) return code - 2817 + 2000;
    // These eight codes follow no common offset, so each is listed by itself.
    switch (code) {
        case 2849: return 2055;
        case 2850: return 2062;
        case 2851: return 2063;
        case 2852: return 2069;
        case 2853: return 2067;
        case 2854: return 2068;
        case 2855: return 2065;
        case 2856: return 2066;
        default: break;
    }
    // A second offset range: 2857 gives 2070 and 2860 gives 2073.
    if (code >= 2857 && code <= 2860) return code - 2857 + 2070;
    // Zero means that no rule applies and sends MessageIdOf on to kMessageRows, so no rule may
    // yield 0 as a real message.
    return 0;
}

constexpr std::string_view kNameSeparator = " ";
constexpr std::string_view kDriveSeparator = ":";
constexpr char kListSeparator = ',';

constexpr int kYes = Service::Choice::kYes;

// Copies the row's text into a new string, or the given fallback when the id has no row. A caller
// sees a miss only as that fallback text.
std::string TextOf(std::span<const IdText> rows, int id, std::string_view unknown) {
    const IdText* row = FindRowById(rows, id);
    return std::string(row == nullptr ? unknown : row->text);
}

// The wanted text is upper-cased once and compared whole with each upper-cased row. Blanks are not
// trimmed, so " Controller" is a miss, as is a shortened word such as "Control".
int IdOf(std::span<const IdText> rows, std::string text, int unknown) {
    const std::string wanted = UpperCase(std::move(text));
    for (const IdText& row : rows) {
        if (UpperCase(std::string(row.text)) == wanted) return row.id;
    }
    return unknown;
}

bool InGroup(std::span<const int> group, int id) { return std::ranges::find(group, id) != group.end(); }

// Removes spaces and tabs wherever they stand, inside the text too, so "Slot\t2 " becomes "Slot2".
// Other white space, such as line ends, stays.
std::string WithoutBlanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\t'; });
    return text;
}

}  // namespace

std::string RVKStringDictionary::GetPageTagText(int id) const { return TextOf(kPageTagRows, id, kUnknownCommandText); }
std::string RVKStringDictionary::GetCommandText(int id) const { return TextOf(kCommandRows, id, kUnknownCommandText); }
std::string RVKStringDictionary::GetChoiceText(int id) const { return TextOf(kChoiceRows, id, kUnknownChoiceText); }
int RVKStringDictionary::GetPageTagId(std::string text) const {
    return IdOf(kPageTagRows, std::move(text), kUnknownPageTag);
}
int RVKStringDictionary::GetCommandId(std::string text) const {
    return IdOf(kCommandRows, std::move(text), kUnknownCommand);
}
int RVKStringDictionary::GetChoiceId(std::string text) const {
    return IdOf(kChoiceRows, std::move(text), kUnknownChoice);
}

bool RVKStringDictionary::HasCommand(int id) const { return FindRowById<IdText>(kCommandRows, id) != nullptr; }
bool RVKStringDictionary::HasChoice(int id) const { return FindRowById<IdText>(kChoiceRows, id) != nullptr; }
bool RVKStringDictionary::HasPageTag(int id) const { return FindRowById<IdText>(kPageTagRows, id) != nullptr; }

// The section checks go through GetCommandId and so ignore case as well. A word that is no command
// resolves to the miss id, which no group holds, and the answer is false.
bool RVKStringDictionary::IsHeaderCommand(std::string keyword) const {
    return InGroup(kHeaderGroup, GetCommandId(std::move(keyword)));
}
bool RVKStringDictionary::IsControllerCommand(std::string keyword) const {
    return InGroup(kControllerGroup, GetCommandId(std::move(keyword)));
}
bool RVKStringDictionary::IsArrayCommand(std::string keyword) const {
    return InGroup(kArrayGroup, GetCommandId(std::move(keyword)));
}
bool RVKStringDictionary::IsLogicalDriveCommand(std::string keyword) const {
    return InGroup(kLogicalDriveGroup, GetCommandId(std::move(keyword)));
}

int RVKStringDictionary::OrderOf(std::string keyword) const {
    const int id = GetCommandId(std::move(keyword));
    // Searches on the id member through a projection. An unknown keyword arrives here as the miss
    // id, finds no row and ends as 0.
    const auto found = std::ranges::find(kOrderRows, id, &Order::id);
    return found == std::end(kOrderRows) ? 0 : found->order;
}

bool RVKStringDictionary::EqualIgnoringBlanks(std::string a, std::string b) {
    return WithoutBlanks(std::move(a)) == WithoutBlanks(std::move(b));
}

bool RVKStringDictionary::StartsWithIgnoringCase(std::string text, std::string prefix) {
    return UpperCase(std::move(text)).starts_with(UpperCase(std::move(prefix)));
}

std::string RVKStringDictionary::ScriptName(std::string focusKey, Service::GetService& service) const {
    // A service that is not Focussable gives a null cast and is read as it stands. Otherwise the
    // focus must move before the first read below, and it stays on this key after the return, so a
    // caller that needs the former focus has to set it again.
    if (auto* focussable = dynamic_cast<Service::Focussable*>(&service)) focussable->SetFocus(focusKey);
    const Glue::Focus focus(focusKey);
    // Only the exact yes id counts. Any other value, 0 included, is taken as no.
    const auto yes = [&](int id) { return service.GetInt(id) == kYes; };
    const auto named = [&](int word, const std::string& value) {
        return GetChoiceText(word) + std::string(kNameSeparator) + value;
    };
    // The deepest level has to be tested first, because a key such as CTR0001-ARY0001-PHY0004-
    // names an array as well as a drive.
    if (focus.HasPhysicalDrive()) {
        // A drive located by box is written as box:bay, and any other as bus:SCSI id. Both forms
        // look alike, so the text does not show which was used.
        if (yes(ValueId::kLocatedByBox))
            return service.GetString(ValueId::kBox) + std::string(kDriveSeparator) + service.GetString(ValueId::kBay);
        return service.GetString(ValueId::kBus) + std::string(kDriveSeparator) + service.GetString(ValueId::kScsiId);
    }
    // This comes before the array test because a logical drive's key can also contain its array,
    // as in CTR0001-ARY0002-LD0002-.
    if (focus.HasLogicalDrive()) return service.GetString(ValueId::kLogicalDriveNumber);
    if (focus.HasArray()) return service.GetString(ValueId::kArrayId);
    // From here on the key names no drive, logical drive or array, so the controller is named. The
    // first property that holds wins: a Fibre Channel controller that also has a slot is written
    // with its WWN.
    if (yes(ValueId::kIsFcal)) return named(RVK::Choice::kWwn, service.GetString(ValueId::kWorldWideId));
    if (yes(ValueId::kHasSlot)) return named(RVK::Choice::kSlot, service.GetString(ValueId::kSlot));
    // An embedded controller without a slot of its own is written as "Slot 0".
    if (yes(ValueId::kIsSlotEmbedded)) return named(RVK::Choice::kSlot, "0");
    if (yes(ValueId::kHasSerialNumber))
        return named(RVK::Choice::kSerialNumber, service.GetString(ValueId::kSerialNumber));
    // The last resort still gives a well-formed name, "Slot Unknown", which several controllers
    // may share.
    return named(RVK::Choice::kSlot, GetChoiceText(RVK::Choice::kUnknown));
}

std::string RVKStringDictionary::JoinScriptNames(std::vector<std::string> focusKeys,
                                                 Service::GetService& service) const {
    std::vector<std::string> names;
    names.reserve(focusKeys.size());
    // Each ScriptName call moves the service's focus, so the service is left on the last key. An
    // empty list leaves the focus alone and gives an empty text.
    for (std::string& key : focusKeys) names.push_back(ScriptName(std::move(key), service));
    return JoinTexts(std::move(names));
}

std::string RVKStringDictionary::JoinTexts(std::vector<std::string> texts) {
    std::string joined;
    for (std::size_t n = 0; n < texts.size(); ++n) {
        // The separator goes before every text but the first, so empty texts keep their place:
        // "a", "" and "b" give "a,,b".
        if (n > 0) joined += kListSeparator;
        joined += texts[n];
    }
    return joined;
}

// The result has at least one piece: an empty text gives one empty piece, not an empty list.
// "a,,b," gives "a", "", "b" and "".
std::vector<std::string> RVKStringDictionary::SplitList(std::string text) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    while (true) {
        const std::string::size_type stop = text.find(kListSeparator, start);
        pieces.push_back(
            TrimBlanksAndTabs(text.substr(start, stop == std::string::npos ? std::string::npos : stop - start)));
        // The last piece is added before this check, so the text after the final comma is kept
        // even when it is empty.
        if (stop == std::string::npos) return pieces;
        start = stop + 1;
    }
}

int RVKStringDictionary::MessageIdOf(int errorCode) {
    // The rules are tried first and the table second. A code known to neither gets the internal
    // error message, so the result is always a usable message id.
    if (const int message = ReplicationMessage(errorCode); message != 0) return message;
    const auto found = std::ranges::find(kMessageRows, errorCode, &CodeMessage::code);
    return found == std::end(kMessageRows) ? kInternalErrorMessage : found->message;
}

// The spans point into constant tables that live as long as the process, so callers may keep them.
std::span<const IdText> RVKStringDictionary::CommandRows() { return kCommandRows; }
std::span<const IdText> RVKStringDictionary::ChoiceRows() { return kChoiceRows; }

const RVKStringDictionary& ScriptingDictionary() {
    // Built on the first call, which C++ makes safe across threads. The class has no data members,
    // so sharing one object shares no changing state.
    static const RVKStringDictionary dictionary;
    return dictionary;
}

}  // namespace RVK
