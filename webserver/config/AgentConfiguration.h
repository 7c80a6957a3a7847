// The agents of the machine and the ini files that describe them to the home page,
// the file search service for extensions and the server's two path helpers.
#pragma once

#include <cstdint>

struct WorkingSet;

inline constexpr const char* kNonZymoAgent = "NonZYMO";

// One ini file of an agent and the values of its [AgentConfiguration] section (null when absent).
struct AgentIniFile {
    AgentIniFile* Next;
    char FileName[260];
    char* Name;
    char* Description;
    char* Version;
    char* NavigationFile;
    char* HelpContents;
    char* HelpIndex;
    char* HelpMap;
};

struct AgentRecord {
    AgentRecord* Next;
    char AgentName[260];
    char AgentDirectory[260];
    AgentIniFile* IniFiles;
};

// Rebuilds the list of agents and reads their ini files (kept as the server's AgentConfiguration).
void SetupAgentConfiguration(WorkingSet* server);
void DeleteAgentConfiguration(WorkingSet* server);
// Takes the values of one ini text's [AgentConfiguration] section into the entry.
void ParseIni(WorkingSet* server, AgentIniFile* entry, const char* text);
// The agent list of the last configuration pass.
AgentRecord* AgentConfigurationList(WorkingSet* server);

// ---------------------------------------------------------------- file search

// A caller's list of names to look for.
struct ZYMOFileNode {
    ZYMOFileNode* Next;
    const char* FileName;
    void* Value;
};
// Returns 0 to abandon the search, kSearchUserAbort (first call) to abandon before it starts.
using ZymoSearchCallback = int (*)(WorkingSet* server);

inline constexpr int kSearchRunning = 0;
inline constexpr int kSearchFound = 1;
inline constexpr int kSearchCompleted = 3;
inline constexpr int kSearchUserAbort = 3001;
inline constexpr int kSearchAllRequestsDone = 4002;
inline constexpr int kSearchExitOnShutdown = 4003;

// Looks for the listed names over the whole volume; returns when the search completed or
// the caller abandoned it (the status of the request).
int ZYMOCheckList(WorkingSet* server, ZYMOFileNode* list, ZymoSearchCallback callback, void* value);
// The same walk from another root folder.
int ZYMOCheckListFrom(WorkingSet* server, const char* root, ZYMOFileNode* list, ZymoSearchCallback callback,
                      void* value);

int ZymoSearchStatus(WorkingSet* server);
const ZYMOFileNode* ZymoSearchNode(WorkingSet* server);
void* ZymoSearchNodeValue(WorkingSet* server);
void* ZymoSearchUserValue(WorkingSet* server);

// Fields of the found file: a pointer to a uint32_t for the numbers (0 WriteTime, 1 FileSize,
// 2 Attributes, 12 CheckSum, 14 FileStatus), to a text for the others; null for other kinds.
const void* ZYMOGetFileInfo(WorkingSet* server, int kind);

// Wakes the search thread (a new request, or the server's shutdown).
void VlmZymoSignalSearchThread(WorkingSet* server);
// At shutdown: waits for the search thread to end and frees the search.
void VlmZymoReleaseFileSearch(WorkingSet* server);

// Path helpers: each size is in (buffer size) and out (length needed plus 1); a part that
// does not fit leaves its buffer empty; 1 when every requested part fitted.
int OSSplitPathParts(const char* path, char* drive, uint32_t* driveSize, char* directory, uint32_t* directorySize,
                     char* name, uint32_t* nameSize, char* extension, uint32_t* extensionSize);
int OSMakePathParts(char* buffer, uint32_t* size, const char* drive, const char* directory, const char* name,
                    const char* extension);
