// Agent configuration: the agents' ini files, and the two path helpers.
#include "config/AgentConfiguration.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/ExtensionRegistry.h"
#include "config/IniFiles.h"
#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/WorkingSet.h"

namespace {

// Builds the list of agents with their ini files, and holds helpers that cut a path into parts and
// join it again. SetupAgentConfiguration makes a record for an extension, lets AddIniFiles hang
// the folder's ini files on it, and has ParseIni fill the text fields of the file entries. The new
// list stays private until the end, when it goes into server->AgentConfiguration under
// kCsWorkingSet, so that pointer does not lead to a half-read list. The records and texts come
// from the server's pool, and FreeAgentList gives a whole list back.
constexpr uint32_t kDbgAgentIni = 0x400000;
constexpr uint32_t kAgentNameSize = 80;
constexpr uint32_t kAgentValueSize = 300;

bool Traced() { return VlmZymoDebugCategoryOn(kDbgAgentIni) != 0; }

// The field ends in a zero byte even when the text is cut: a 300-character path keeps its first
// 259 characters in a 260-byte field.
void CopyField(char* field, size_t size, const std::string& text) { std::snprintf(field, size, "%s", text.c_str()); }

// The ".ini" files of a folder, appended to the list in listing order.
void AddIniFiles(WorkingSet* server, const std::string& folder, AgentIniFile** list, const char* tag) {
    std::string pattern = folder + "/*.*";
    if (Traced()) VlmZymoDebugPrint("%s: search for='%s'\n", tag, pattern.c_str());
    // Walks to the last link first, so new files go behind entries the list already holds.
    AgentIniFile** tail = list;
    while (*tail != nullptr) tail = &(*tail)->Next;
    OSFindRecord record{};
    long handle = OSFindFirstFile(pattern.c_str(), &record);
    if (handle == -1) return;
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = server->PoolGroup;
    // A continue in this do loop still evaluates the condition, so a skipped name moves the search
    // on to the next file.
    do {
        const char* dot = std::strchr(record.name, '.');
        // The suffix is compared from the first dot: "UPPER.INI" passes, while "x.y.ini" yields
        // ".y.ini" and is left out.
        if (dot == nullptr || OSStrICmp(dot, ".ini") != 0) continue;
        auto* entry = VlmZymoCallocRecord<AgentIniFile>(&root, &group, ZYMO_HERE);
        CopyField(entry->FileName, sizeof entry->FileName, record.name);
        *tail = entry;
        tail = &entry->Next;
    } while (OSFindNextFile(handle, &record) == 0);
    OSFindClose(handle);
}

// Clears the pointer after freeing, so a field can be refilled or freed a second time.
void FreeValue(char** value) {
    if (*value != nullptr) VlmZymoFreeMemory(*value, ZYMO_HERE);
    *value = nullptr;
}

// Index i must mean the same field here as in kAgentKeys, so both arrays keep one order. The array
// itself is local, but the address returned lies inside entry.
char** EntryValues(AgentIniFile* entry, int index) {
    char** fields[] = {&entry->Name,         &entry->Description, &entry->Version, &entry->NavigationFile,
                       &entry->HelpContents, &entry->HelpIndex,   &entry->HelpMap};
    return fields[index];
}
const char* const kAgentKeys[] = {"Name",         "Description", "Version", "NavigationFile",
                                  "HelpContents", "HelpIndex",   "HelpMap"};

void FreeAgentList(AgentRecord* agent) {
    while (agent != nullptr) {
        // Both Next pointers are read before the memory that holds them is freed.
        AgentRecord* nextAgent = agent->Next;
        AgentIniFile* entry = agent->IniFiles;
        while (entry != nullptr) {
            AgentIniFile* nextEntry = entry->Next;
            for (int i = 0; i < 7; ++i) FreeValue(EntryValues(entry, i));
            VlmZymoFreeMemory(entry, ZYMO_HERE);
            entry = nextEntry;
        }
        VlmZymoFreeMemory(agent, ZYMO_HERE);
        agent = nextAgent;
    }
}

}  // namespace

AgentRecord* AgentConfigurationList(WorkingSet* server) {
    return static_cast<AgentRecord*>(server->AgentConfiguration);
}

// Copies the values it knows into the entry; a null text, as from a file that could not be read,
// leaves the entry unchanged.
void ParseIni(WorkingSet* server, AgentIniFile* entry, const char* text) {
    if (text == nullptr) return;
    if (Traced()) VlmZymoDebugPrint("ParseIni: Contents of='%s'\n", entry->FileName);
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = server->PoolGroup;
    const char* position = nullptr;
    uint32_t length = 0;
    char name[kAgentNameSize];
    char value[kAgentValueSize];
    // position and length are handed back on each call, so the reader goes on from the record
    // before; a null result or a length of 0 ends the loop.
    while (VlmZymoGetSectionRecord(text, "AgentConfiguration", &position, &length, name, sizeof name, value,
                                   sizeof value) != nullptr &&
           length != 0) {
        // An empty value is passed over, so "Version=" leaves the field as it was.
        if (value[0] == '\0') continue;
        size_t nameLength = std::strlen(name);
        for (int i = 0; i < 7; ++i) {
            // A key may be shortened to its beginning, and the first match in table order wins:
            // "Desc" sets Description, "N" sets Name rather than NavigationFile, and "Help" sets
            // HelpContents.
            if (nameLength > std::strlen(kAgentKeys[i]) || OSStrNICmp(name, kAgentKeys[i], nameLength) != 0) continue;
            char** field = EntryValues(entry, i);
            // A repeated key replaces the earlier value, whose text has to be freed first.
            FreeValue(field);
            *field = VlmZymoStrDup(&root, &group, value, ZYMO_HERE);
            break;
        }
    }
}

void DeleteAgentConfiguration(WorkingSet* server) {
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    FreeAgentList(AgentConfigurationList(server));
    server->AgentConfiguration = nullptr;
}

void SetupAgentConfiguration(WorkingSet* server) {
    DeleteAgentConfiguration(server);
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = server->PoolGroup;
    AgentRecord* list = nullptr;
    AgentRecord** tail = &list;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (ZYMOIsapiReference* extension = server->Extensions; extension != nullptr; extension = extension->Next) {
            // A name of one character, such as "/", has no agent of its own.
            if (std::strlen(extension->Name) <= 1) continue;
            if (Traced()) VlmZymoDebugPrint("SetupAgentConfiguration: isapi->Name='%s'\n", extension->Name);
            auto* agent = VlmZymoCallocRecord<AgentRecord>(&root, &group, ZYMO_HERE);
            CopyField(agent->AgentName, sizeof agent->AgentName, extension->Name);
            CopyField(agent->AgentDirectory, sizeof agent->AgentDirectory, extension->UrlBase);
            *tail = agent;
            tail = &agent->Next;
        }
    }
    // The files are read outside critical section 2: the shared-file section 3 is taken inside.
    for (AgentRecord* agent = list; agent != nullptr; agent = agent->Next) {
        std::string folder = agent->AgentDirectory;
        // The search pattern is built with forward slashes; the change is made on a copy of the
        // directory.
        for (char& c : folder)
            if (c == '\\') c = '/';
        AddIniFiles(server, folder, &agent->IniFiles, "CheckForIniFiles");
    }
    std::string iniFolder = std::string(server->StartRecord->WBEMDirectory) + "/ini";
    AgentIniFile* loose = nullptr;
    AddIniFiles(server, iniFolder, &loose, "CheckIniDirectory");
    // The extra agent exists only when the ini folder gave at least one file.
    if (loose != nullptr) {
        auto* agent = VlmZymoCallocRecord<AgentRecord>(&root, &group, ZYMO_HERE);
        CopyField(agent->AgentName, sizeof agent->AgentName, kNonZymoAgent);
        CopyField(agent->AgentDirectory, sizeof agent->AgentDirectory, iniFolder);
        agent->IniFiles = loose;
        *tail = agent;
    }
    for (AgentRecord* agent = list; agent != nullptr; agent = agent->Next) {
        for (AgentIniFile* entry = agent->IniFiles; entry != nullptr; entry = entry->Next) {
            std::string path = std::string(agent->AgentDirectory) + "/" + entry->FileName;
            if (Traced()) VlmZymoDebugPrint("ReadAllIniFiles: read ini file='%s'\n", path.c_str());
            char* text = VlmZymoReadOnlyIniFile(server, path.c_str());
            ParseIni(server, entry, text);
            // ParseIni has duplicated the values it keeps, so the file text can go at once.
            if (text != nullptr) VlmZymoFreeMemory(text, ZYMO_HERE);
        }
    }
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    // Another pass may have stored its list since the delete at the top, so that one is freed
    // before the pointer is replaced.
    FreeAgentList(AgentConfigurationList(server));
    server->AgentConfiguration = list;
}

// ---------------------------------------------------------------- path helpers

namespace {

// Stores [begin, begin + length) when it fits; false when it was asked for and did not fit.
bool StorePart(const char* begin, size_t length, char* buffer, uint32_t* size) {
    // A part without a buffer or without a size counts as fitted, which lets callers ask for just
    // some of the parts.
    if (buffer == nullptr || size == nullptr) return true;
    uint32_t room = *size;
    *size = static_cast<uint32_t>(length + 1);
    // The size includes the zero byte: "long" needs 5, so a room of 4 gives an empty buffer, a
    // size of 5 and false.
    if (length + 1 > room) {
        if (room > 0) buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, begin, length);
    buffer[length] = '\0';
    return true;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

int OSSplitPathParts(const char* path, char* drive, uint32_t* driveSize, char* directory, uint32_t* directorySize,
                     char* name, uint32_t* nameSize, char* extension, uint32_t* extensionSize) {
    if (path == nullptr) path = "";
    const size_t total = std::strlen(path);
    size_t driveLength = 0;
    // Both leading separators must be the same character. For an empty path the first test fails,
    // so path[1] is not read.
    if (IsSeparator(path[0]) && path[1] == path[0]) {
        // "//host/share": the host, a separator and the share.
        size_t at = 2;
        while (at < total && !IsSeparator(path[at])) ++at;
        if (at < total) {
            ++at;
            while (at < total && !IsSeparator(path[at])) ++at;
        }
        driveLength = at;
    } else if (const char* colon = std::strchr(path, ':')) {
        driveLength = static_cast<size_t>(colon - path) + 1;
    }
    const char* rest = path + driveLength;
    const char* lastSeparator = nullptr;
    for (const char* at = rest; *at != '\0'; ++at)
        if (IsSeparator(*at)) lastSeparator = at;
    // The directory keeps its last separator, so the parts put together give the path again
    // without adding anything.
    size_t directoryLength = lastSeparator != nullptr ? static_cast<size_t>(lastSeparator - rest) + 1 : 0;
    const char* file = rest + directoryLength;
    // The last dot starts the extension: "file.tar.gz" splits into "file.tar" and ".gz", and
    // ".profile" has an empty name.
    const char* dot = std::strrchr(file, '.');
    size_t nameLength = dot != nullptr ? static_cast<size_t>(dot - file) : std::strlen(file);
    bool fitted = StorePart(path, driveLength, drive, driveSize);
    // StorePart stands before the && so that it still runs, and reports its size, after an earlier
    // part did not fit.
    fitted = StorePart(rest, directoryLength, directory, directorySize) && fitted;
    fitted = StorePart(file, nameLength, name, nameSize) && fitted;
    fitted = StorePart(file + nameLength, std::strlen(file + nameLength), extension, extensionSize) && fitted;
    return fitted ? 1 : 0;
}

int OSMakePathParts(char* buffer, uint32_t* size, const char* drive, const char* directory, const char* name,
                    const char* extension) {
    std::string joined;
    bool fitted = true;
    size_t needed = 0;
    for (const char* part : {drive, directory, name, extension}) {
        if (part == nullptr) continue;
        size_t length = std::strlen(part);
        // Lengths are counted past the first part that does not fit, so the caller learns the full
        // size to provide.
        needed += length;
        // Once one part is refused, the later ones are too. With a size of 6, "/d/" fits, "long"
        // would need 8, and ".x" is left out although it would fit.
        if (fitted && (size == nullptr || joined.size() + length < *size))
            joined += part;
        else
            fitted = false;
    }
    if (buffer != nullptr && (size == nullptr || *size > 0)) std::memcpy(buffer, joined.c_str(), joined.size() + 1);
    if (size != nullptr) *size = static_cast<uint32_t>(needed + 1);
    return fitted ? 1 : 0;
}
