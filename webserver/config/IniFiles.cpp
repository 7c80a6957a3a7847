// The server's ini files: reader, loading, saving and the home-page file list.
#include "config/IniFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/HttpClient.h"
#include "config/ExtensionRegistry.h"
#include "config/ServerConfigFile.h"
#include "config/ServerOptions.h"
#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/WorkingSet.h"

namespace {

constexpr uint32_t kDbgIniLines = 0x1000;
constexpr uint32_t kDbgIniOpen = 0x1100;

// Each line starts with a semicolon, so GetIniLine skips this header when a saved file is read
// back.
constexpr const char* kGeneratedHeader =
    "; This is a generated file.  It will be modified each time an\r\n"
    "; ZYMO is started.  Editing changes made to this file will not\r\n"
    "; be reflected until the affected ZYMO's are restarted.  The\r\n"
    "; proper way to make configuration changes is to use the OPTIONS\r\n"
    "; link on the home page.\r\n"
    "\r\n";

// Keys that belong to the home-page file without a suffix. A save writes them there, and a load
// takes them from there or from the base file but ignores them in the "x" file.
const char* const kClassIniKeys[] = {
    "UserExpiration",      "UserExpirationDays", "UserExpirationMinutes",
    "ForceBadPostFailure", "DiscoveryInterval",  "ReleaseFreeMemoryMinutes",
    "DefaultLanguage",     "ClientProxy",        "ClientProxySet",
    "ResetToDefault",      "DiscoveryGroup",     "LocalSecurityAccess",
    "IpSecurity",          "UrlSynchronization", "RequestLogging",
    "ActiveDiscovery",     "AutoDeleteUsers",    "DiscoveryMaster",
    "AnonymousAccess",     "AutoDisableServer",  "SleepModeCheck",
    "Scheduler",           "TargetFileDelete",
};
// Keys written to the "x" home-page file. A key in none of the three lists is treated the same
// way, so a new option needs an entry here only to be explicit.
const char* const kClassIniExKeys[] = {
    "TrustMode",         "QNNameList",          "KeyExpirationMins",      "IPRestriction",     "AdministratorIPExclude",
    "OperatorIPExclude", "UserIPExclude",       "AdministratorIPInclude", "OperatorIPInclude", "UserIPInclude",
    "LocalAccessType",   "KeyExpiration",       "LocalAccessEnabled",     "SecureSocketLayer", "Logging",
    "SecurityError",     "SecurityInformation",
};
// A save writes these to neither file, because their class matches no kind passed to the writer. A
// load still accepts them from the base and "x" files.
const char* const kClassNeverKeys[] = {"More", "ChangePassword", "Default"};

using RecordReader = void (*)(WorkingSet*, const char*, uint32_t, int);
using SectionWriter = void (*)(WorkingSet*, int fd, int kind);

void WriteConfigurationSection(WorkingSet* server, int fd, int kind);

// One known section. The header is stored with its brackets. A null reader makes DispatchIniText
// pass over the section's lines, and a null writer leaves the section out of a save.
struct IniSection {
    const char* header;
    RecordReader reader;
    SectionWriter writer;
};
// HomePageFiles has no reader because GetHomePageFile walks the cached base text on demand. A save
// truncates the home-page files first, so a section without a writer does not survive there.
const IniSection kIniSectionTable[] = {
    {"[HomePageFiles]", nullptr, nullptr},
    {"[LoginUrls]", ReadLoginUrlLine, nullptr},
    {"[DefaultUserGroups]", nullptr, nullptr},
    {"[ManagementServers]", nullptr, nullptr},
    {"[ZYMDConfiguration]", ReadConfigurationLine, WriteConfigurationSection},
};

bool IsIniSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Copies [begin, end) trimmed into buffer; empty when it does not fit.
void CopyTrimmed(const char* begin, const char* end, char* buffer, uint32_t size) {
    while (begin < end && IsIniSpace(*begin)) ++begin;
    while (end > begin && IsIniSpace(end[-1])) --end;
    size_t length = static_cast<size_t>(end - begin);
    if (buffer == nullptr || size == 0) return;
    // Text that is too long becomes empty instead of being cut. One byte is kept for the
    // terminator, so a size of 4 holds at most 3 characters.
    if (length >= size) length = 0;
    std::memcpy(buffer, begin, length);
    buffer[length] = '\0';
}

std::string BaseIniPath(const WorkingSet* server) {
    return std::string(server->StartRecord->ExtensionBase) + "/vlmzymd.ini";
}
// The suffix is "" or "x", giving vlmzymd.ini and vlmzymdx.ini in the same folder.
std::string HomepageIniPath(const WorkingSet* server, const char* suffix) {
    return std::string(server->StartRecord->WBEMDirectory) + "/" + kHomepageFolder + "/vlmzymd" + suffix + ".ini";
}

// Returns a pool copy that the caller owns and releases with FreeText, or null when the file can't
// be opened. The flags contain no O_CREAT in either wrapper, so a file that does not exist ends in
// the null case.
char* ReadWholeFile(WorkingSet* server, const char* path, int flags, const char* name) {
    VlmZymoDebugCategoryOn(kDbgIniOpen) && VlmZymoDebugPrint("%s: open file '%s'\n", name, path);
    std::string text;
    {
        CriticalSectionGuard guard(kCsSharedFiles, ZYMO_HERE);
        int fd = VlmZymoOpenSharedFileWithWait(path, flags, kLockWrite, kConfigFileMode, kSharedFileWaitSeconds);
        if (fd < 0) {
            VlmZymoDebugPrint("%s: error opening '%s'\n", name, path);
            return nullptr;
        }
        char block[4096];
        ssize_t got;
        while ((got = read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(got));
        close(fd);
    }
    // The copy is made after the descriptor is closed and the critical section is left, so neither
    // is held during the allocation.
    return VlmZymoCopyIniText(server, text.c_str());
}

// Takes the address of the pointer so that the slot is cleared too. For the base text, a cleared
// slot is what makes EnsureBaseText read the file again.
void FreeText(char** text) {
    if (*text != nullptr) VlmZymoFreeMemory(*text, ZYMO_HERE);
    *text = nullptr;
}

// Returns a reference to the slot, so assigning to the result stores into the server. Slot 0 holds
// the base text and slot 1 the "x" home-page text; the other home-page text is not cached.
char*& BaseText(WorkingSet* server) { return reinterpret_cast<char*&>(server->IniFiles[0]); }
char*& HomepageText(WorkingSet* server) { return reinterpret_cast<char*&>(server->IniFiles[1]); }

// Reads the base file on first use and then reuses the text. A failed open leaves the slot null,
// so the next call tries again. The server owns the result, so callers must not free it.
const char* EnsureBaseText(WorkingSet* server) {
    if (BaseText(server) == nullptr) BaseText(server) = VlmZymoReadOnlyIniFile(server, BaseIniPath(server).c_str());
    return BaseText(server);
}

// True when the value is a beginning of one of the words, ignoring case: "y", "TRUE" and "o"
// count, while "off" and "1" do not. An empty value also counts.
bool IsEnabledWordPrefix(const std::string& value) {
    for (const char* word : {"enabled", "true", "on", "yes"})
        if (value.size() <= std::strlen(word) && OSStrNICmp(value.c_str(), word, value.size()) == 0) return true;
    return false;
}

// Compared over the name's length, so a shorter name (an empty one too) matches.
bool NameStartsKey(const char* name, const char* key) {
    size_t length = std::strlen(name);
    // The name must be a beginning of the key, not the other way round: "Fi" matches "File", but
    // "File1" does not because it is longer. A line without an equals sign has an empty name and
    // so matches.
    return length <= std::strlen(key) && OSStrNICmp(name, key, length) == 0;
}

// Returns a separate copy, so the text stays usable after SetOptionText frees the stored string. A
// null option string reads as empty.
std::string OptionText(const WorkingSet* server) { return server->UserOptions != nullptr ? server->UserOptions : ""; }

void SetOptionText(WorkingSet* server, const std::string& text) {
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    if (server->UserOptions != nullptr) VlmZymoFreeMemory(server->UserOptions, ZYMO_HERE);
    // Cleared before the empty check, so that setting empty text leaves null and not a pointer to
    // freed memory.
    server->UserOptions = nullptr;
    if (text.empty()) return;
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = server->PoolGroup;
    server->UserOptions = VlmZymoStrDup(&root, &group, text.c_str(), ZYMO_HERE);
}

// A single write may take only part of the text, so the loop continues from the first unwritten
// byte. A result of zero or less counts as failure, and whatever was already written stays in the
// file.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// Writes the options whose class belongs to the file being saved. With
// "Logging=true;Foo=1;More=x", the "x" file gets Logging and Foo, the other file gets just the
// section header, and More is dropped.
void WriteConfigurationSection(WorkingSet* server, int fd, int kind) {
    std::string options = OptionText(server);
    if (options.empty()) return;
    std::string out = "[ZYMDConfiguration]\r\n";
    size_t start = 0;
    while (start < options.size()) {
        size_t end = options.find(';', start);
        std::string item = options.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? options.size() : end + 1;
        // Doubled or trailing semicolons produce empty items.
        if (item.empty()) continue;
        // Without an equals sign, find returns npos and substr takes the whole item as the key.
        std::string key = item.substr(0, item.find('='));
        int keyClass = OptionKeyClass(key.c_str());
        if (keyClass == kind || (kind == kOptionClassIniEx && keyClass == kOptionClassNone)) out += item + "\r\n";
    }
    if (!WriteAll(fd, out)) VlmZymoDebugPrint("WriteConfigurationSection: write failed\n");
}

}  // namespace

// Compares the whole key, ignoring case. Loading and saving both depend on this answer, so moving
// a key to another list changes the file it is written to and the file it is accepted from.
int OptionKeyClass(const char* key) {
    for (const char* name : kClassIniKeys)
        if (OSStrICmp(key, name) == 0) return kOptionClassIni;
    for (const char* name : kClassIniExKeys)
        if (OSStrICmp(key, name) == 0) return kOptionClassIniEx;
    for (const char* name : kClassNeverKeys)
        if (OSStrICmp(key, name) == 0) return kOptionClassNever;
    return kOptionClassNone;
}

char* VlmZymoCopyIniText(WorkingSet* server, const char* text) {
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = server->PoolGroup;
    return VlmZymoStrDup(&root, &group, text, ZYMO_HERE);
}

// Opens for reading and writing, so the process needs write permission even though nothing is
// written here. LoadServerIniFiles uses it for both home-page files.
char* VlmZymoReadIniFile(WorkingSet* server, const char* path) {
    return ReadWholeFile(server, path, O_RDWR, "VlmZymoReadIniFile");
}

char* VlmZymoReadOnlyIniFile(WorkingSet* server, const char* path) {
    return ReadWholeFile(server, path, O_RDONLY, "VlmZymoReadOnlyIniFile");
}

// ---------------------------------------------------------------- reader

const char* GetIniLine(const char* text, const char** position, uint32_t* length, int headers) {
    const bool trace = VlmZymoDebugCategoryOn(kDbgIniLines) != 0;
    // A null position means the start of the text. Afterwards the caller passes the same position
    // back, and each call continues where the last one stopped.
    const char* at = *position != nullptr ? *position : text;
    while (true) {
        while (*at != '\0' && IsIniSpace(*at)) ++at;
        if (*at == '\0') {
            *position = at;
            *length = 0;
            if (trace) VlmZymoDebugPrint("GetIniLine: no line returned\n");
            return nullptr;
        }
        const char* line = at;
        const char* end = line;
        while (*end != '\0' && *end != '\r' && *end != '\n') ++end;
        // Only a semicolon at the start of a line makes a comment; one further along stays part of
        // the line. The next pass skips the line break.
        if (*line == ';') {
            at = end;
            continue;
        }
        // With headers off, a header ends the section: the result is not null but the length is 0.
        // The position stays on the header, so calling again gives the same answer and never runs
        // into the next section.
        if (*line == '[' && !headers) {
            *position = line;
            *length = 0;
            return line;
        }
        *length = static_cast<uint32_t>(end - line);
        *position = end;
        // The line is not terminated at its end but runs on into the rest of the text, so the
        // length must limit what is printed.
        if (trace) VlmZymoDebugPrint("GetIniLine: %d '%*.*s'\n", *length, *length, *length, line);
        return line;
    }
}

void GetNameValuePair(const char* line, uint32_t length, char* name, uint32_t nameSize, char* value,
                      uint32_t valueSize) {
    const char* end = line + length;
    // Splits at the first equals sign, so "Url = /a?b=c" gives "Url" and "/a?b=c". The search is
    // bounded by length because the text continues past this line, and a later line's equals sign
    // must not be found.
    const char* equals = static_cast<const char*>(std::memchr(line, '=', length));
    if (equals == nullptr) {
        // The empty range stores an empty name, and the whole line becomes the value.
        CopyTrimmed(line, line, name, nameSize);
        CopyTrimmed(line, end, value, valueSize);
    } else {
        CopyTrimmed(line, equals, name, nameSize);
        CopyTrimmed(equals + 1, end, value, valueSize);
    }
    VlmZymoDebugCategoryOn(kDbgIniLines) &&
        VlmZymoDebugPrint("GetNameValuePair: name '%s' value '%s'\n", name != nullptr ? name : "",
                          value != nullptr ? value : "");
}

// Takes the name without brackets and returns the position just after the header line, ready for
// GetIniLine. The first matching header wins, and null means no match or no text.
const char* FindIniSection(const char* text, const char* section) {
    const char* position = nullptr;
    uint32_t length = 0;
    size_t sectionLength = std::strlen(section);
    if (text != nullptr) {
        while (const char* line = GetIniLine(text, &position, &length, 1)) {
            // One is taken off the length for the opening bracket, which keeps the comparison
            // inside the line.
            if (line[0] == '[' && length - 1 >= sectionLength && OSStrNICmp(line + 1, section, sectionLength) == 0) {
                VlmZymoDebugCategoryOn(kDbgIniLines) && VlmZymoDebugPrint("FindIniSection: found '%s'\n", section);
                return position;
            }
        }
    }
    VlmZymoDebugPrint("FindIniSection: warning '%s' not found\n", section);
    return nullptr;
}

const char* VlmZymoGetSectionRecord(const char* text, const char* section, const char** position, uint32_t* length,
                                    char* name, uint32_t nameSize, char* value, uint32_t valueSize) {
    *length = 0;
    // Cleared up front so that both read as empty on the returns that never reach
    // GetNameValuePair.
    if (name != nullptr && nameSize > 0) name[0] = '\0';
    if (value != nullptr && valueSize > 0) value[0] = '\0';
    if (text == nullptr) return nullptr;
    // A null position marks the first call of a walk. If the section is missing, the position
    // moves to the end of the text, so this call returns null and later calls do not search again.
    if (*position == nullptr) {
        VlmZymoDebugCategoryOn(kDbgIniLines) && VlmZymoDebugPrint("VlmZymoGetSectionRecord: section '%s'\n", section);
        const char* start = FindIniSection(text, section);
        *position = start != nullptr ? start : text + std::strlen(text);
    }
    const char* line = GetIniLine(text, position, length, 0);
    // Null means the end of the text, and a length of 0 with a line means the next header. Callers
    // that only need to know whether the section is over can test the length for both.
    if (line == nullptr || *length == 0) return line;
    GetNameValuePair(line, *length, name, nameSize, value, valueSize);
    return line;
}

// ---------------------------------------------------------------- loading

void DispatchIniText(WorkingSet* server, const char* text, int source) {
    if (text == nullptr) return;
    // Lines before the first header have no section selected and are dropped.
    const IniSection* selected = nullptr;
    const char* position = nullptr;
    uint32_t length = 0;
    while (const char* line = GetIniLine(text, &position, &length, 1)) {
        if (line[0] == '[') {
            // Reset first, so that lines under an unknown header are not given to the previous
            // section's reader.
            selected = nullptr;
            for (const IniSection& row : kIniSectionTable)
                if (std::strlen(row.header) == length && OSStrNICmp(line, row.header, length) == 0) selected = &row;
            continue;
        }
        // The line is passed with its length and no terminator, so a reader must stay within that
        // length.
        if (selected != nullptr && selected->reader != nullptr) selected->reader(server, line, length, source);
    }
}

void ReadConfigurationLine(WorkingSet* server, const char* line, uint32_t length, int source) {
    char name[kIniNameSize];
    char value[kIniValueSize];
    GetNameValuePair(line, length, name, sizeof name, value, sizeof value);
    if (name[0] == '\0') return;  // no key to keep it under
    int keyClass = OptionKeyClass(name);
    // The base file may set every key, and each home-page file only those a save would not put in
    // the other. RequestLogging is accepted from vlmzymd.ini and ignored in vlmzymdx.ini; Logging
    // is the reverse.
    bool apply = source == kIniSourceBase || (source == kIniSourceHomepage && keyClass == kOptionClassIni) ||
                 (source == kIniSourceHomepageEx && keyClass != kOptionClassIni);
    if (!apply) return;
    if (OSStrICmp(name, "LocalSecurityAccess") == 0 && value[0] == '\0') {
        // Kept even empty: an empty value counts as enabled when the local-access settings are normalized.
        std::string options = WithoutOptionItem(OptionText(server), name);
        // Adds the separator only when something precedes the item, so "A=1" becomes
        // "A=1;LocalSecurityAccess=".
        if (!options.empty() && options.back() != ';') options += ';';
        SetOptionText(server, options + name + "=");
        return;
    }
    VlmZymoConfigureUserOptions(server, name, value);
}

// Adds one address to a semicolon-separated list. The source is ignored, so entries from all the
// files accumulate in load order.
void ReadLoginUrlLine(WorkingSet* server, const char* line, uint32_t length, int) {
    if (length == 0) return;
    char name[kIniNameSize];
    char value[kIniValueSize];
    GetNameValuePair(line, length, name, sizeof name, value, sizeof value);
    if (!NameStartsKey(name, "Url") || value[0] == '\0') return;
    // Held from reading the old list to storing the new one, so that no other holder of this lock
    // sees the freed string or loses an entry in between.
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    std::string list = server->LoginUrls != nullptr ? server->LoginUrls : "";
    if (!list.empty()) list += ';';
    list += value;
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = server->PoolGroup;
    if (server->LoginUrls != nullptr) VlmZymoFreeMemory(server->LoginUrls, ZYMO_HERE);
    server->LoginUrls = VlmZymoStrDup(&root, &group, list.c_str(), ZYMO_HERE);
}

void LoadServerIniFiles(WorkingSet* server) {
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        // ReadLoginUrlLine only appends, so without this a second load would list every address
        // twice.
        if (server->LoginUrls != nullptr) VlmZymoFreeMemory(server->LoginUrls, ZYMO_HERE);
        server->LoginUrls = nullptr;
    }
    // The base file goes first, so its settings are applied before those of the home-page files. A
    // repeated load reuses the cached text until ReleaseServerIniTexts drops it.
    DispatchIniText(server, EnsureBaseText(server), kIniSourceBase);
    // With this flag set, only the base file counts: the home-page files are not read and the
    // local-access options are not normalized.
    if (server->StartRecord->Flags & kStartDeleteOwnRecord) return;
    char* homepage = VlmZymoReadIniFile(server, HomepageIniPath(server, "").c_str());
    DispatchIniText(server, homepage, kIniSourceHomepage);
    FreeText(&homepage);
    FreeText(&HomepageText(server));
    HomepageText(server) = VlmZymoReadIniFile(server, HomepageIniPath(server, "x").c_str());
    DispatchIniText(server, HomepageText(server), kIniSourceHomepageEx);
    // Runs after all the files, because any of them may have changed the local-access options.
    NormalizeLocalAccessOptions(server, 0);
}

// Keeps the option string and the state flags in step. On a load, LocalSecurityAccess sets the
// flags; on a save, the flags decide. In both cases the options are then rebuilt from the flags.
void NormalizeLocalAccessOptions(WorkingSet* server, int saving) {
    std::string value;
    if (!saving && OptionItemValue(OptionText(server), "LocalSecurityAccess", &value)) {
        {
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            // Enabling sets both bits, but disabling clears only the first and leaves the
            // administrator bit alone. If the option is absent, neither bit changes.
            if (IsEnabledWordPrefix(value))
                server->StateFlags |= kStateLocalAccessEnabled | kStateLocalAdministrator;
            else
                server->StateFlags &= ~kStateLocalAccessEnabled;
        }
    }
    // Removed in every case, and put back below only when both flags are set.
    SetOptionText(server, WithoutOptionItem(OptionText(server), "LocalSecurityAccess"));
    const bool local = (server->StateFlags & kStateLocalAccessEnabled) != 0;
    const bool administrator = (server->StateFlags & kStateLocalAdministrator) != 0;
    if (local && administrator) {
        VlmZymoConfigureUserOptions(server, "LocalSecurityAccess", "true");
        VlmZymoConfigureUserOptions(server, "LocalAccessEnabled", "true");
        // Local access without the administrator bit is written out only on a save. On a load, the
        // access options are left as they were read.
        VlmZymoConfigureUserOptions(server, "LocalAccessType", "Administrator");
    } else if (local && saving) {
        VlmZymoConfigureUserOptions(server, "LocalAccessEnabled", "true");
        VlmZymoConfigureUserOptions(server, "LocalAccessType", "Anonymous");
    } else if (!local && !saving) {
        SetOptionText(server, WithoutOptionItem(OptionText(server), "LocalAccessEnabled"));
    }
    if (saving && (server->StateFlags & kStateAnonymousAccessOff))
        VlmZymoConfigureUserOptions(server, "AnonymousAccess", "false");
}

// Any pointer into these texts, such as a position from a section walk, is invalid after this
// call.
void ReleaseServerIniTexts(WorkingSet* server) {
    FreeText(&BaseText(server));
    FreeText(&HomepageText(server));
}

// ---------------------------------------------------------------- saving

void VlmZymoSaveVlmzymdIniFile(WorkingSet* server) {
    const char* name = "VlmZymoSaveVlmzymdIniFile";
    {
        // SetOptionText takes kCsWorkingSet while this lock is held. Code holding kCsWorkingSet
        // must therefore not ask for kCsSharedFiles, which includes reading an ini file, or two
        // threads could block each other.
        CriticalSectionGuard guard(kCsSharedFiles, ZYMO_HERE);
        // Must come before the writing, since the section writer takes its items from the option
        // string that this brings up to date.
        NormalizeLocalAccessOptions(server, 1);
        for (int kind : {kOptionClassIni, kOptionClassIniEx}) {
            std::string path = HomepageIniPath(server, kind == kOptionClassIni ? "" : "x");
            VlmZymoDebugPrint("%s: open file '%s'\n", name, path.c_str());
            int fd = VlmZymoOpenSharedFileWithWait(path.c_str(), O_WRONLY | O_CREAT, kLockWrite, kConfigFileMode,
                                                   kSharedFileWaitSeconds);
            if (fd < 0) {
                VlmZymoDebugPrint("%s: error opening '%s'\n", name, path.c_str());
                // A failure on one file does not stop the other from being saved.
                continue;
            }
            // Truncated only once the lock is held, so a reader never sees half a file.
            if (OSTruncate(fd, 0) != 0 || !WriteAll(fd, kGeneratedHeader)) {
                VlmZymoDebugPrint("%s: error writing '%s'\n", name, path.c_str());
            } else {
                for (const IniSection& row : kIniSectionTable)
                    if (row.writer != nullptr) row.writer(server, fd, kind);
            }
            close(fd);
        }
        // The cached texts may no longer match the disk, so they are dropped and the next
        // EnsureBaseText reads the file again.
        ReleaseServerIniTexts(server);
    }
    // Only the server running on WBEMPort notifies the others; elsewhere the save ends here.
    if (CurrentPort(server) != server->WBEMPort) return;
    // Names and addresses are copied under the lock and the requests are sent after it is
    // released, so a slow answer does not hold up the working set and the list may change
    // meanwhile.
    std::vector<std::pair<std::string, std::string>> notices;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (ZYMOIsapiReference* e = server->Extensions; e != nullptr; e = e->Next) {
            if (std::strcmp(e->Name, "/") == 0 || std::strcmp(e->HostInetPort, "2301") == 0) continue;
            char url[96];
            // At most 8 characters of the port are used, so the result has at most 45 characters
            // and fits the buffer.
            std::snprintf(url, sizeof url, "http://127.0.0.1:%.8s/Proxy/ReloadIniFile", e->HostInetPort);
            notices.emplace_back(e->Name, url);
        }
    }
    for (const auto& [agent, url] : notices) {
        VlmZymoDebugPrint("%s: notifying relocated ZYMO %s using url %s\n", name, agent.c_str(), url.c_str());
        ZYMOClientGetUrl(server, url.c_str(), nullptr, nullptr);  // a notice: its answer is not looked at
    }
}

// ---------------------------------------------------------------- home-page files

void GetHomePageFile(WorkingSet* server, const char** position, uint32_t* length, char* buffer, uint32_t size,
                     uint32_t* flags) {
    *flags = 0;
    if (size > 0) buffer[0] = '\0';
    char name[kIniNameSize];
    char value[kIniValueSize];
    const char* text = EnsureBaseText(server);
    if (text == nullptr) {
        *length = 0;
        return;
    }
    VlmZymoGetSectionRecord(text, "HomePageFiles", position, length, name, sizeof name, value, sizeof value);
    // Covers both the end of the text and the start of the next section, and tells the caller that
    // the list is finished.
    if (*length == 0) return;
    std::string file = value;
    std::string options;
    // Reads "File=index.htm;UseNewer&CopyVersion" as the file index.htm with the newer and version
    // flags. Under any other name, the whole value is the file name, semicolon included.
    if (NameStartsKey(name, "File")) {
        size_t semicolon = file.find(';');
        if (semicolon != std::string::npos) {
            options = file.substr(semicolon + 1);
            file.erase(semicolon);
        }
        while (!file.empty() && IsIniSpace(file.back())) file.pop_back();
    }
    size_t start = 0;
    while (start < options.size()) {
        size_t end = options.find('&', start);
        std::string option = options.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? options.size() : end + 1;
        size_t first = option.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        const char* word = option.c_str() + first;
        // Only the beginning of the word is compared, so "CopyAlways" matches "CopyAlw". The Copy
        // and Use forms set the same flag, several flags can be combined, and unknown words are
        // ignored.
        auto begins = [word](const char* prefix) { return OSStrNICmp(word, prefix, std::strlen(prefix)) == 0; };
        if (begins("CopyNewer") || begins("UseNewer"))
            *flags |= kHomePageNewer;
        else if (begins("CopyAlw") || begins("UseAlw"))
            *flags |= kHomePageAlways;
        else if (begins("CopyVersion") || begins("UseVersion"))
            *flags |= kHomePageVersion;
    }
    // A name that does not fit leaves the buffer empty, as set at the start, while the length
    // stays nonzero so the caller can go on to the next entry.
    if (file.size() < size) std::memcpy(buffer, file.c_str(), file.size() + 1);
}

void VlmZymoCheckHomePageFiles(WorkingSet* server) {
    // The position points into the cached base text between calls, so that text must not be
    // released until the walk is over.
    const char* position = nullptr;
    uint32_t length = 0;
    char file[kIniValueSize];
    uint32_t flags = 0;
    while (true) {
        GetHomePageFile(server, &position, &length, file, sizeof file, &flags);
        // The length ends the loop, not an empty name, because an entry without a usable name may
        // be followed by more.
        if (length == 0) break;
        if (file[0] != '\0') ExamineHomePageFile(server, file, flags);
    }
}
