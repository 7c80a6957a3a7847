// User options, IP range sets and the configuration pass.
#include "config/ServerOptions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "core/DebugLog.h"
#include "config/AgentConfiguration.h"
#include "config/ExtensionRegistry.h"
#include "config/IniFiles.h"
#include "core/MemoryPool.h"
#include "core/UniqueName.h"
#include "core/WorkingSet.h"

namespace {

// WordValue accepts beginnings of these words too, so "en" or "T" counts as enabled.
const char* const kEnabledWords[] = {"enabled", "true", "on", "yes"};
const char* const kDisabledWords[] = {"disabled", "false", "off", "no"};

// Tells which word holds an option's bit: the StateFlags of one working set, or the event mask
// shared by the whole process.
enum class FlagTarget { kStateFlags, kEventMask };
// One on/off option. enabledSets gives the bit's sense: when it is false the bit means "off", so
// enabling the option clears the bit and disabling it sets the bit.
struct FlagOption {
    const char* key;
    FlagTarget target;
    uint32_t bit;
    bool enabledSets;
};
// VlmZymoConfigureUserOptions, ResetToDefault and VlmZymoOptionChecked all work from this table,
// so a new row is set, removed on reset and queried without further code. Its default after a
// reset still has to be placed in the two reset masks.
constexpr FlagOption kFlagOptions[] = {
    {"IpSecurity", FlagTarget::kStateFlags, kStateIpSecurityOff, false},
    {"UrlSynchronization", FlagTarget::kStateFlags, kStateUrlSynchronizationOff, false},
    {"RequestLogging", FlagTarget::kStateFlags, kStateRequestLogging, true},
    {"ActiveDiscovery", FlagTarget::kStateFlags, kStateActiveDiscoveryOff, false},
    {"AutoDeleteUsers", FlagTarget::kStateFlags, kStateAutoDeleteUsersOff, false},
    {"KeyExpiration", FlagTarget::kStateFlags, kStateKeyExpirationOff, false},
    {"DiscoveryMaster", FlagTarget::kStateFlags, kStateDiscoveryMasterOff, false},
    {"AnonymousAccess", FlagTarget::kStateFlags, kStateAnonymousAccessOff, false},
    {"AutoDisableServer", FlagTarget::kStateFlags, kStateAutoDisableServer, true},
    {"SleepModeCheck", FlagTarget::kStateFlags, kStateSleepModeCheck, true},
    {"LocalAccessEnabled", FlagTarget::kStateFlags, kStateLocalAccessEnabled, true},
    {"Scheduler", FlagTarget::kStateFlags, kStateSchedulerOff, false},
    {"TargetFileDelete", FlagTarget::kStateFlags, kStateTargetFileDeleteOff, false},
    {"SecureSocketLayer", FlagTarget::kStateFlags, kStateSecureSocketLayerOff, false},
    {"Logging", FlagTarget::kEventMask, kEventLogging, true},
    {"SecurityError", FlagTarget::kEventMask, kEventSecurityError, true},
    {"SecurityInformation", FlagTarget::kEventMask, kEventSecurityInformation, true},
};

// Keys with a value of their own, in the order they are tried.
const char* const kValueKeys[] = {
    "UserExpiration",      "UserExpirationDays", "UserExpirationMinutes",
    "KeyExpirationMins",   "TrustMode",          "QNNameList",
    "ForceBadPostFailure", "DiscoveryInterval",  "ReleaseFreeMemoryMinutes",
    "DefaultLanguage",     "ClientProxy",        "ClientProxySet",
    "ResetToDefault",      "IPRestriction",      "AdministratorIPExclude",
    "OperatorIPExclude",   "UserIPExclude",      "AdministratorIPInclude",
    "OperatorIPInclude",   "UserIPInclude",      "LocalAccessType",
};
const char* const kTrustModes[] = {"TrustByAll", "TrustByName", "TrustByCert"};
// The position encodes the set: index % 3 is the user type and index 3 or higher means include.
// Index 4, "OperatorIPInclude", gives type 1 and include 1. BuildIPRangeSet stores into IPRanges
// by the same rule, so the order must not change.
const char* const kRangeKeys[] = {"AdministratorIPExclude", "OperatorIPExclude", "UserIPExclude",
                                  "AdministratorIPInclude", "OperatorIPInclude", "UserIPInclude"};
const char* const kUserTypeNames[] = {"Administrator", "Operator", "User"};
constexpr size_t kMaxRangeText = 258;
// ResetToDefault keeps these bits as they are and sets those of kResetSetFlags. The two masks
// share no bit, and a bit in neither of them is cleared, so a new flag that must survive a reset
// has to be added here.
constexpr uint32_t kResetKeptFlags =
    0x1 | 0x2 | 0x8 | 0x40 | 0x1000 | 0x10000 | 0x20000 | 0x100000 | 0x400000 | 0x800000 | 0x1000000 | 0x4000000;
// Local administrator access (0x2000) is off until "LocalAccessType=Administrator" says so.
constexpr uint32_t kResetSetFlags = 0x4 | 0x10 | 0x20 | 0x80 | 0x400 | 0x4000 | 0x40000;
constexpr uint32_t kDefaultDiscoveryInterval = 15;

// Process-wide count of configuration passes.

bool Is(const char* key, const char* name) { return OSStrICmp(key, name) == 0; }

// The value is the shorter side: "dis" matches "disabled", but "disabledx" is longer than the word
// and fails.
bool IsPrefixOfWord(const char* value, const char* word) {
    size_t length = std::strlen(value);
    return length <= std::strlen(word) && OSStrNICmp(value, word, length) == 0;
}

// 1 enabled, 0 disabled, -1 neither.
int WordValue(const char* value) {
    // The enabled words are tried first, which decides a value that begins words of both lists:
    // "o" matches "on" before "off" is looked at.
    for (const char* word : kEnabledWords)
        if (IsPrefixOfWord(value, word)) return 1;
    for (const char* word : kDisabledWords)
        if (IsPrefixOfWord(value, word)) return 0;
    return -1;
}

// Both limits are inclusive, and *out stays untouched on failure. sscanf stops at the first
// character that is not part of the number, so "30 days" reads as 30.
bool ReadInteger(const char* value, int low, int high, int* out) {
    int number = 0;
    if (std::sscanf(value, "%d", &number) != 1 || number < low || number > high) return false;
    *out = number;
    return true;
}

PoolGroup ServerGroup(WorkingSet* server) { return server->PoolGroup; }

// Frees the field's old text before storing the new one. The text arrives as a std::string, a copy
// of its own, so a caller may build it from the very field being replaced. With keepEmpty false,
// empty text leaves null, which readers must expect. The callers here hold kCsWorkingSet, because
// the field is briefly left pointing at freed memory.
void SetPoolText(WorkingSet* server, char** field, const std::string& text, bool keepEmpty) {
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = ServerGroup(server);
    if (*field != nullptr) VlmZymoFreeMemory(*field, ZYMO_HERE);
    *field = (text.empty() && !keepEmpty) ? nullptr : VlmZymoStrDup(&root, &group, text.c_str(), ZYMO_HERE);
}

// Replaces the key's item by removing it and appending the new one: setting A to 3 in "A=1;B=2"
// gives "B=2;A=3". The critical section covers the whole read, change and store, so two changes at
// once cannot lose one another.
void StoreOption(WorkingSet* server, const char* key, const char* value) {
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    std::string options = WithoutOptionItem(server->UserOptions != nullptr ? server->UserOptions : "", key);
    // An empty value removes the option from the text instead of storing "key=".
    if (value[0] != '\0') {
        // Removing the last item leaves its separator behind, so one is added only when the text
        // does not already end with it.
        if (!options.empty() && options.back() != ';') options += ';';
        options += std::string(key) + "=" + value;
    }
    SetPoolText(server, &server->UserOptions, options, false);
    VlmZymoDebugCategoryOn(kDbgInformation) &&
        VlmZymoDebugPrint("%s: %s\n", "VlmZymoConfigureUserOptions",
                          server->UserOptions != nullptr ? server->UserOptions : "none");
}

void FreeRangeSet(IPRangeSet* set) {
    IPRangeEntry* entry = set->First;
    while (entry != nullptr) {
        // Next has to be read before the entry is released.
        IPRangeEntry* next = entry->Next;
        VlmZymoFreeMemory(entry, ZYMO_HERE);
        entry = next;
    }
    // Leaves an empty set rather than a dangling list, so the set can be refilled or freed again.
    set->First = nullptr;
    set->Count = 0;
}

// A dotted IPv4 address of four numbers 0 to 255.
bool ParseDotted(const std::string& text, uint8_t out[4]) {
    // Numbers go into out as they are parsed, so after a failure out may hold some new bytes and
    // some old ones. The caller must not use it then.
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
        int number = 0;
        int digits = 0;
        // Stopping after four digits keeps the number from overflowing on long input. Four digits
        // are still refused below, so "255" passes and "0255" does not.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
            number = number * 10 + (text[at++] - '0');
            ++digits;
        }
        if (number > 255 || digits > 3) return false;
        out[part] = static_cast<uint8_t>(number);
        if (part < 3) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
    }
    // Text left over after the fourth number makes the address invalid.
    return at == text.size();
}

// Strips blanks and tabs only. Text made up of nothing else gives an empty string, which
// BuildIPRangeSet uses to skip empty list items.
std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

// ---------------------------------------------------------------- option text

size_t FindOptionItem(const std::string& options, const char* key) {
    // Compares the key at the start of each ';'-separated item, ignoring case, and returns the
    // item's offset. The '=' must follow directly, so "UserExpiration" does not match
    // "UserExpirationDays=30", and a key's name inside another item's value is not taken for an
    // item.
    size_t keyLength = std::strlen(key);
    size_t at = 0;
    while (true) {
        // The strict comparison guarantees that the character after the key exists before it is
        // tested.
        if (at + keyLength < options.size() && OSStrNICmp(options.c_str() + at, key, keyLength) == 0 &&
            options[at + keyLength] == '=')
            return at;
        size_t separator = options.find(';', at);
        if (separator == std::string::npos) return std::string::npos;
        // After a trailing ';' this equals the text's size; the key test then fails, the next
        // search finds no separator, and the loop ends.
        at = separator + 1;
    }
}

// Drops the item with the separator after it: without B, "A=1;B=2;C=3" becomes "A=1;C=3". Without
// C it becomes "A=1;B=2;", whose trailing ';' StoreOption allows for. A text without the key comes
// back unchanged.
std::string WithoutOptionItem(const std::string& options, const char* key) {
    size_t at = FindOptionItem(options, key);
    if (at == std::string::npos) return options;
    size_t end = options.find(';', at);
    return options.substr(0, at) + (end == std::string::npos ? std::string() : options.substr(end + 1));
}

// An item with nothing after its '=' returns true with an empty value, which differs from a
// missing item; that returns false and leaves *value as it was.
bool OptionItemValue(const std::string& options, const char* key, std::string* value) {
    size_t at = FindOptionItem(options, key);
    if (at == std::string::npos) return false;
    size_t start = at + std::strlen(key) + 1;
    size_t end = options.find(';', start);
    *value = options.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

// ---------------------------------------------------------------- options

int VlmZymoConfigureUserOptions(WorkingSet* server, const char* key, const char* value) {
    const char* name = "VlmZymoConfigureUserOptions";
    // A null argument is refused before any state is touched.
    if (server == nullptr || key == nullptr || value == nullptr) return 0;
    ZymoOptionValues& options = server->Options;
    int number = 0;
    // The branches below apply the value and set this on success. A refused value returns 0 and
    // stays out of UserOptions, so the stored text holds only accepted values.
    bool accepted = false;
    // Both keys set the same field, but the text is stored under the key that was given.
    if (Is(key, "UserExpiration") || Is(key, "UserExpirationDays")) {
        if ((accepted = ReadInteger(value, 1, 365, &number))) options.UserExpirationDays = number;
    } else if (Is(key, "UserExpirationMinutes")) {
        if ((accepted = ReadInteger(value, 1, 1440, &number))) options.UserExpirationMinutes = number;
    } else if (Is(key, "KeyExpirationMins")) {
        if ((accepted = ReadInteger(value, 1, 1440, &number))) options.KeyExpirationMinutes = number;
    } else if (Is(key, "TrustMode")) {
        // The field receives the spelling from the table, whatever the case of the value.
        for (const char* mode : kTrustModes)
            if (std::strlen(value) <= 18 && Is(value, mode)) {
                std::snprintf(options.TrustMode, sizeof options.TrustMode, "%s", mode);
                accepted = true;
            }
    } else if (Is(key, "QNNameList")) {
        if ((accepted = std::strlen(value) <= 258))
            std::snprintf(options.QNNameList, sizeof options.QNNameList, "%s", value);
    } else if (Is(key, "ForceBadPostFailure")) {
        struct stat status {};
        std::string form = std::string(kDefaultWbemDirectory) + "/homepage/debug.frm";
        std::string archive = std::string(kDefaultWbemDirectory) + "/homepage/debug.zip";
        int word = WordValue(value);
        // The option can only be changed while one of the two debug files exists; otherwise even a
        // valid word is refused.
        if (word >= 0 && (OSStat(form.c_str(), &status) == 0 || OSStat(archive.c_str(), &status) == 0)) {
            options.ForceBadPostFailure = static_cast<uint32_t>(word);
            accepted = true;
        }
    } else if (Is(key, "DiscoveryInterval")) {
        if ((accepted = ReadInteger(value, 1, 60, &number))) {
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            // One interval applies to all addresses. Without the array nothing is set, yet the
            // value is accepted and stored.
            for (uint32_t i = 0; i < server->AddressCount && server->DiscoveryIntervals != nullptr; ++i)
                server->DiscoveryIntervals[i] = static_cast<uint32_t>(number);
        }
    } else if (Is(key, "ReleaseFreeMemoryMinutes")) {
        if ((accepted = ReadInteger(value, 1, 1440, &number))) options.ReleaseFreeMemoryMinutes = number;
    } else if (Is(key, "DefaultLanguage")) {
        // An empty value selects the system's language. StoreOption then removes the item, so no
        // language is recorded in the text. At most three characters are kept.
        const char* language = value[0] != '\0' ? value : OSDefaultLanguage();
        std::snprintf(options.DefaultLanguage, sizeof options.DefaultLanguage, "%.3s", language);
        accepted = true;
    } else if (Is(key, "ClientProxy")) {
        // This changes only the configured proxy. The active one is taken from it when
        // ClientProxySet is enabled, so a later change here needs another ClientProxySet to take
        // effect.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        SetPoolText(server, &server->ClientProxy, value, false);
        accepted = true;
    } else if (Is(key, "ClientProxySet")) {
        int word = WordValue(value);
        if ((accepted = word >= 0)) {
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            // Enabling copies ClientProxy into ActiveClientProxy; disabling, or enabling without a
            // configured proxy, leaves the active one null.
            server->ClientProxySet = static_cast<uint8_t>(word);
            SetPoolText(server, &server->ActiveClientProxy,
                        word == 1 && server->ClientProxy != nullptr ? server->ClientProxy : "", false);
        }
    } else if (Is(key, "ResetToDefault")) {
        // Returns before StoreOption, so the reset is not recorded as an option itself. The value
        // is ignored.
        ResetToDefault(server);
        return 1;
    } else if (OSStrNICmp(key, "DiscoveryGroup", 14) == 0 && key[14] >= '0' && key[14] <= '9') {
        // The digits after the 14 letters choose the address: "DiscoveryGroup2" sets entry 2.
        if ((accepted = ReadInteger(value, 0, 255, &number))) {
            int index = std::atoi(key + 14);
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            // An index beyond AddressCount changes no entry, but the option is still accepted and
            // stored.
            if (index >= 0 && static_cast<uint32_t>(index) < server->AddressCount && server->DiscoveryGroups != nullptr)
                server->DiscoveryGroups[index] = static_cast<uint32_t>(number);
        }
    } else if (Is(key, "IPRestriction")) {
        int word = WordValue(value);
        if ((accepted = word >= 0)) {
            server->IPRestriction = static_cast<uint8_t>(word);
            VlmZymoDebugPrint("IP Restricted Logins:   %s\n", word ? "On" : "Off");
        }
    } else if (Is(key, "LocalAccessType")) {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        // A value beginning with "Administrator" sets the flag and other values clear it, so no
        // value is refused here.
        if (OSStrNICmp(value, "Administrator", 13) == 0)
            server->StateFlags |= kStateLocalAdministrator;
        else
            server->StateFlags &= ~kStateLocalAdministrator;
        accepted = true;
    } else {
        bool handled = false;
        // The length decides acceptance, not the result of BuildIPRangeSet: a list without one
        // usable address is still stored and leaves the set empty.
        for (int i = 0; i < kIPRangeSetCount && !handled; ++i)
            if (Is(key, kRangeKeys[i])) {
                handled = true;
                if ((accepted = std::strlen(value) <= kMaxRangeText))
                    BuildIPRangeSet(server, value, i % 3, i >= 3 ? 1 : 0);
            }
        for (const FlagOption& flag : kFlagOptions) {
            // Skips the whole table when a range key has already matched.
            if (handled || !Is(key, flag.key)) continue;
            handled = true;
            int word = WordValue(value);
            if (word < 0) {
                // Leaves accepted false, so neither the flag nor the stored text changes and the
                // caller gets 0.
                VlmZymoDebugPrint("%s: %s '%s'%s\n", name, key, value, " unknown flag set string, ignored");
                break;
            }
            accepted = true;
            // Combines the word with the bit's sense. "RequestLogging=off" gives false == true, so
            // its bit is cleared; "Scheduler=off" gives false == false, so its "off" bit is set.
            bool set = (word == 1) == flag.enabledSets;
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            // The reference lets the same two statements change either word. A change to eventMask
            // affects the whole process, not just this server.
            uint32_t& target =
                flag.target == FlagTarget::kStateFlags ? server->StateFlags : ProcessDebugLogState().eventMask;
            if (set)
                target |= flag.bit;
            else
                target &= ~flag.bit;
        }
        if (!handled) accepted = true;  // any other key is kept unchanged
    }
    if (!accepted) return 0;
    // Reached after the branches have left their critical sections; StoreOption enters
    // kCsWorkingSet itself.
    StoreOption(server, key, value);
    return 1;
}

void ResetToDefault(WorkingSet* server) {
    // Held for the whole reset, so code that enters the same section does not meet half-reset
    // options.
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    // Each bit is kept, set or cleared according to the two masks.
    server->StateFlags = (server->StateFlags & kResetKeptFlags) | kResetSetFlags;
    // Turns on all event categories for the whole process.
    ProcessDebugLogState().eventMask = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < server->AddressCount; ++i) {
        if (server->DiscoveryIntervals != nullptr) server->DiscoveryIntervals[i] = kDefaultDiscoveryInterval;
        if (server->DiscoveryGroups != nullptr) server->DiscoveryGroups[i] = 0;
    }
    server->IPRestriction = 0;
    for (IPRangeSet& set : server->IPRanges) FreeRangeSet(&set);
    SetPoolText(server, &server->ActiveClientProxy, "", false);
    ZymoOptionValues& options = server->Options;
    // Clears the remaining option values first; the lines below then give some of them defaults
    // other than those of an empty ZymoOptionValues.
    options = ZymoOptionValues{};
    options.UserExpirationDays = 30;
    options.KeyExpirationMinutes = 5;
    std::snprintf(options.TrustMode, sizeof options.TrustMode, "%s", "TrustByCert");
    options.ReleaseFreeMemoryMinutes = 30;
    std::snprintf(options.DefaultLanguage, sizeof options.DefaultLanguage, "%.3s", OSDefaultLanguage());
    // The items are removed by key, so options this code merely stored under other names survive
    // the reset.
    std::string text = server->UserOptions != nullptr ? server->UserOptions : "";
    for (const char* key : kValueKeys) text = WithoutOptionItem(text, key);
    for (const FlagOption& flag : kFlagOptions) text = WithoutOptionItem(text, flag.key);
    SetPoolText(server, &server->UserOptions, text, false);
}

// Replaces one range set by the comma-separated addresses and "low-high" ranges in text. Unusable
// items are reported and skipped, and the result is 1 when at least one entry was stored. Null or
// empty text just empties the set.
int BuildIPRangeSet(WorkingSet* server, const char* text, int userType, int include) {
    const char* name = "BuildIPRangeSet";
    if (userType < 0 || userType > 2) return 0;
    VlmZymoDebugCategoryOn(kDbgSecurity) &&
        VlmZymoDebugPrint("BuildIPRangeSet: %s\nUserType:        %s\nRange Type:      %s\n", text,
                          kUserTypeNames[userType], include ? "Include" : "Exclude");
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    IPRangeSet& set = server->IPRanges[(include ? 3 : 0) + userType];
    FreeRangeSet(&set);
    // Points at the link to fill next, which keeps the entries in the order of the text.
    IPRangeEntry** tail = &set.First;
    std::string all(text != nullptr ? text : "");
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        std::string item = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Moving past size() ends the loop after the last item. A text ending in ',' instead
        // leaves start equal to size(), which gives one more, empty item that the next line skips.
        start = end == std::string::npos ? all.size() + 1 : end + 1;
        if (Trimmed(item).empty()) continue;
        size_t dash = item.find('-');
        uint8_t low[4];
        uint8_t high[4];
        // Without a dash, substr takes the whole item, so a single address goes the same way as
        // the left side of a range.
        if (!ParseDotted(Trimmed(item.substr(0, dash)), low)) {
            VlmZymoDebugPrint("%s: %s\nLeft side of range or single address is scrogged.\n", name, item.c_str());
            continue;
        }
        // A single address is stored as a range whose two ends are equal.
        std::memcpy(high, low, 4);
        if (dash != std::string::npos && !ParseDotted(Trimmed(item.substr(dash + 1)), high)) {
            VlmZymoDebugPrint("%s: %s\nRight side of range is missing or scrogged.\n", name, item.c_str());
            // The failed parse may have overwritten part of high, so it is copied again and the
            // item becomes a single address.
            std::memcpy(high, low, 4);
        }
        int root = static_cast<int>(server->PoolRoot);
        PoolGroup group = server->PoolGroup;
        auto* entry = VlmZymoCallocRecord<IPRangeEntry>(&root, &group, ZYMO_HERE);
        if (entry == nullptr) {
            VlmZymoDebugPrint("%s: %s\nMemory allocation of IPRangeEntry failed.\n", name, item.c_str());
            // Entries stored so far stay in the set, and the rest of the text is dropped.
            break;
        }
        // The bytes are stored most significant first and memcmp compares them as unsigned, so
        // this is numeric order. A range given backwards is swapped, which keeps Low at or below
        // High.
        bool ordered = std::memcmp(low, high, 4) <= 0;
        std::memcpy(entry->Low, ordered ? low : high, 4);
        std::memcpy(entry->High, ordered ? high : low, 4);
        *tail = entry;
        tail = &entry->Next;
        ++set.Count;
    }
    return set.Count != 0 ? 1 : 0;
}

// ---------------------------------------------------------------- small services

const char* ZYMOGetSystemName(WorkingSet* server) { return server != nullptr ? server->SystemName : nullptr; }

// Shortens the path in place and reports whether anything was removed: "a/b//" becomes "a/b". A
// path made only of separators becomes empty.
bool VlmZymoStripTrailingSeparators(char* path) {
    size_t length = std::strlen(path);
    bool removed = false;
    while (length > 0 && (path[length - 1] == '/' || path[length - 1] == '\\')) {
        path[--length] = '\0';
        removed = true;
    }
    return removed;
}

void VlmZymoQueueHomePageFile(WorkingSet* server, const char* name, uint32_t length, uint32_t time) {
    // ExamineHomePageFile passes 0 for a target that does not exist, so such a file adds no entry
    // to the list.
    if (time == 0) return;
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = server->PoolGroup;
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    auto* entry = VlmZymoCallocRecord<ZymoHomePageFile>(&root, &group, ZYMO_HERE);
    entry->Name = VlmZymoStrDup(&root, &group, name, ZYMO_HERE);
    entry->Length = length;
    entry->Time = time;
    // New entries go to the front, so the list runs from the latest queued file to the earliest.
    entry->Next = server->NewerFiles;
    server->NewerFiles = entry;
}

void VlmZymoAddArchive(WorkingSet* server, const char* extensionName, const char* archiveName) {
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = server->PoolGroup;
    // Covers the search and the append together, so two callers cannot both add the same pair.
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    ZymoArchive** tail = &server->Archives;
    // One walk looks for the pair, ignoring case, and also finds the end: when the loop finishes,
    // tail points at the null link where the new entry belongs.
    for (; *tail != nullptr; tail = &(*tail)->Next)
        if (OSStrICmp((*tail)->ExtensionName, extensionName) == 0 && OSStrICmp((*tail)->ArchiveName, archiveName) == 0)
            return;
    auto* entry = VlmZymoCallocRecord<ZymoArchive>(&root, &group, ZYMO_HERE);
    entry->ExtensionName = VlmZymoStrDup(&root, &group, extensionName, ZYMO_HERE);
    entry->ArchiveName = VlmZymoStrDup(&root, &group, archiveName, ZYMO_HERE);
    *tail = entry;
}

// ---------------------------------------------------------------- home-page files

namespace {

// A version mark beyond this many bytes from the start of the file is not found.
constexpr size_t kVersionReadLimit = 8192;
constexpr const char* kVersionMark = "<!DOCVERSION";

// Reads the "<!DOCVERSION" mark's "major.minor"; false when the file cannot be read.
bool ReadDocVersion(const char* path, bool* found, int* major, int* minor) {
    // A locked file can hold up this call for as long as kSharedFileWaitSeconds; a missing one
    // returns at once.
    int fd = VlmZymoOpenSharedFileWithWait(path, O_RDONLY, kLockWrite, 0, kSharedFileWaitSeconds);
    if (fd < 0) return false;
    std::string text(kVersionReadLimit, '\0');
    ssize_t got = read(fd, text.data(), text.size());
    close(fd);
    // An empty file leaves an empty text and so counts as readable but without a version.
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    *found = false;
    size_t at = text.find(kVersionMark);
    if (at == std::string::npos) return true;
    // Reads from the first quote after the mark, so "4.5" gives 4 and 5. With only one number,
    // major may be set although *found is false; callers must look at found first.
    size_t quote = text.find('"', at);
    *found = quote != std::string::npos && std::sscanf(text.c_str() + quote, "\"%d.%d\"", major, minor) == 2;
    return true;
}

}  // namespace

// Returns 1 when target should be replaced: it cannot be read while source can, or source has the
// higher version. Equal versions return newer, the caller's comparison of file times. Otherwise
// the result is 0, also when either readable file lacks a version.
int CheckHomePageVersion(const char* source, const char* target, int newer) {
    const char* name = "CheckHomePageVersion";
    VlmZymoDebugPrint("%s: '%s' to '%s'\n", name, source, target);
    bool sourceFound = false, targetFound = false;
    int sourceMajor = 0, sourceMinor = 0, targetMajor = 0, targetMinor = 0;
    bool sourceRead = false, targetRead = false;
    {
        CriticalSectionGuard guard(kCsSharedFiles, ZYMO_HERE);
        sourceRead = ReadDocVersion(source, &sourceFound, &sourceMajor, &sourceMinor);
        targetRead = ReadDocVersion(target, &targetFound, &targetMajor, &targetMinor);
    }
    int result = 0;
    if (sourceRead && !targetRead) {
        result = 1;
    } else if (sourceRead && sourceFound && targetFound) {
        // Major and minor are compared as separate whole numbers, so 4.10 is higher than 4.5.
        if (targetMajor < sourceMajor || (targetMajor == sourceMajor && targetMinor < sourceMinor))
            result = 1;
        else if (targetMajor == sourceMajor && targetMinor == sourceMinor)
            result = newer;
    }
    VlmZymoDebugPrint("%s: '%s' %snewer version\n", name, source, result ? "" : "not ");
    return result;
}

void ExamineHomePageFile(WorkingSet* server, const char* pattern, uint32_t switches) {
    const char* name = "ExamineHomePageFile";
    const ZymoStartupRecord* start = server->StartRecord;
    std::string sourcePattern = std::string(start->ExtensionBase) + "/" + pattern;
    char folderPart[1024] = {};
    char namePart[1024] = {};
    // Neither part can be longer than the pattern, so this check keeps both buffers large enough
    // for OSSplitPath.
    if (std::strlen(pattern) >= sizeof folderPart) return;
    OSSplitPath(pattern, folderPart, namePart);
    // A folder in the pattern is repeated under the home-page folder, so a file found in a
    // subfolder is compared with its counterpart in the same subfolder.
    std::string relativeFolder = std::strchr(pattern, '/') != nullptr ? std::string(folderPart) + "/" : std::string();
    OSFindRecord record{};
    long handle = OSFindFirstFile(sourcePattern.c_str(), &record);
    if (handle == -1) return;
    do {
        // In a do-while loop, continue goes to the condition, so the next file is still fetched.
        if (S_ISDIR(record.mode)) continue;
        std::string source = std::string(record.folder) + "/" + record.name;
        std::string target =
            std::string(start->WBEMDirectory) + "/" + kHomepageFolder + "/" + relativeFolder + record.name;
        struct stat targetStatus {};
        bool targetExists = OSStat(target.c_str(), &targetStatus) == 0;
        bool queue = !targetExists || (switches & kHomePageAlways);
        if (!queue) {
            bool newer = static_cast<time_t>(record.writeTime) > targetStatus.st_mtime;
            // With kHomePageNewer the file time alone settles it, and neither file is opened. The
            // version check runs only when that left the file undecided, and uses the time just
            // for equal versions.
            if (newer && (switches & kHomePageNewer))
                queue = true;
            else if (switches & kHomePageVersion)
                queue = CheckHomePageVersion(source.c_str(), target.c_str(), newer ? 1 : 0) != 0;
        }
        if (queue) {
            // The size comes from the source file, but the time is that of the existing target.
            VlmZymoQueueHomePageFile(server, target.c_str(), record.size,
                                     targetExists ? static_cast<uint32_t>(targetStatus.st_mtime) : 0);
        } else {
            VlmZymoDebugCategoryOn(kDbgStartup) && VlmZymoDebugPrint("%s: %s exists\n", name, target.c_str());
        }
    } while (OSFindNextFile(handle, &record) == 0);
    OSFindClose(handle);
}

// Reverses the mapping used when an option is set: 1 for enabled, 0 for disabled. With its "off"
// bit set, "Scheduler" gives true == false and so 0. Null arguments, unknown names and options
// that are not flags, such as "TrustMode", give -1, so a caller must not treat the result as a
// plain boolean.
int VlmZymoOptionChecked(const WorkingSet* server, const char* name) {
    if (server == nullptr || name == nullptr) return -1;
    for (const FlagOption& flag : kFlagOptions) {
        if (OSStrICmp(flag.key, name) != 0) continue;
        uint32_t word = flag.target == FlagTarget::kStateFlags ? server->StateFlags : ProcessDebugLogState().eventMask;
        return ((word & flag.bit) != 0) == flag.enabledSets ? 1 : 0;
    }
    return -1;
}
