// The server's ini files: a reader over a text held in memory, the loading of the
// base file and the two homepage files into the options, their writing after a
// change, the [HomePageFiles] list and the [LoginUrls] list.
#pragma once

#include <cstdint>

struct WorkingSet;

inline constexpr uint32_t kIniNameSize = 80;
inline constexpr uint32_t kIniValueSize = 260;

// Where an option was read: the base file, the homepage vlmzymd.ini, vlmzymdx.ini.
inline constexpr int kIniSourceBase = 0;
inline constexpr int kIniSourceHomepage = 1;
inline constexpr int kIniSourceHomepageEx = 2;

// Class of an option key: which homepage file keeps it (0: no table, kept in vlmzymdx.ini).
inline constexpr int kOptionClassNone = 0;
inline constexpr int kOptionClassIni = 1;
inline constexpr int kOptionClassIniEx = 2;
inline constexpr int kOptionClassNever = 3;
int OptionKeyClass(const char* key);

// The whole file as a zero-ended text in the server's pool; null when it cannot be opened.
char* VlmZymoReadIniFile(WorkingSet* server, const char* path);
char* VlmZymoReadOnlyIniFile(WorkingSet* server, const char* path);
// Reads a text from memory into the server's pool (the same as a file would give).
char* VlmZymoCopyIniText(WorkingSet* server, const char* text);

// The next line that is not a comment, its length up to the line end; *position is
// null on the first call and moves behind the line. With headers 0 a section header
// ends the scan (returned with length 0). Null at the end of the text.
const char* GetIniLine(const char* text, const char** position, uint32_t* length, int headers);
// Splits a record into its trimmed name and value; a part longer than its buffer reads empty.
void GetNameValuePair(const char* line, uint32_t length, char* name, uint32_t nameSize, char* value,
                      uint32_t valueSize);
// The position after the first header whose text after "[" begins with section (case-blind).
const char* FindIniSection(const char* text, const char* section);
// The next record of a section (length 0 at its end or when the section is missing).
const char* VlmZymoGetSectionRecord(const char* text, const char* section, const char** position, uint32_t* length,
                                    char* name, uint32_t nameSize, char* value, uint32_t valueSize);

// Dispatches the lines of one text to the readers of the known sections.
void DispatchIniText(WorkingSet* server, const char* text, int source);
void ReadConfigurationLine(WorkingSet* server, const char* line, uint32_t length, int source);
void ReadLoginUrlLine(WorkingSet* server, const char* line, uint32_t length, int source);

void LoadServerIniFiles(WorkingSet* server);
void NormalizeLocalAccessOptions(WorkingSet* server, int saving);
void VlmZymoSaveVlmzymdIniFile(WorkingSet* server);
// Releases the texts of the ini files that the server keeps in memory.
void ReleaseServerIniTexts(WorkingSet* server);

// The next File record of [HomePageFiles] of the base file: its name and switches;
// *length is 0 at the end.
void GetHomePageFile(WorkingSet* server, const char** position, uint32_t* length, char* buffer, uint32_t size,
                     uint32_t* flags);
void VlmZymoCheckHomePageFiles(WorkingSet* server);
