// User options, IP range sets and the home-page files the server copies (the configuration
// pass that applies them is in http/ConfigurationPass.h).
#pragma once

#include <cstdint>
#include <string>

#include "config/ServerConfigFile.h"

struct WorkingSet;

// User types of BuildIPRangeSet.
inline constexpr int kUserTypeAdministrator = 0;
inline constexpr int kUserTypeOperator = 1;
inline constexpr int kUserTypeUser = 2;

// An item of the option text, found by its whole name (at the start or after ';', followed
// by '='): its offset, npos when absent.
size_t FindOptionItem(const std::string& options, const char* key);
// The text without that item (through its ';').
std::string WithoutOptionItem(const std::string& options, const char* key);
// The item's value (up to ';'); false when absent.
bool OptionItemValue(const std::string& options, const char* key, std::string* value);

// Applies one option; 0 when the key or the value is missing or not accepted, else 1.
int VlmZymoConfigureUserOptions(WorkingSet* server, const char* key, const char* value);
// Whether the on/off option of that name (case-blind) is on: 1 or 0, -1 for no such option.
int VlmZymoOptionChecked(const WorkingSet* server, const char* name);
// Sets every option to its default and removes the known keys from UserOptions.
void ResetToDefault(WorkingSet* server);
// Replaces one range set; returns whether the new set is not empty.
int BuildIPRangeSet(WorkingSet* server, const char* text, int userType, int include);

const char* ZYMOGetSystemName(WorkingSet* server);
// Removes every trailing '/' and '\'; whether it removed any.
bool VlmZymoStripTrailingSeparators(char* path);
// Home-page file switches of the [HomePageFiles] entries.
inline constexpr uint32_t kHomePageAlways = 1;
inline constexpr uint32_t kHomePageNewer = 2;
inline constexpr uint32_t kHomePageVersion = 4;
// 1 when the target's version mark is lower than the source's, newer when both
// are equal, 1 when only the source can be read, else 0.
int CheckHomePageVersion(const char* source, const char* target, int newer);
// Queues the files of the extension folder that the pattern names whose copy in
// the homepage folder is to be replaced.
void ExamineHomePageFile(WorkingSet* server, const char* pattern, uint32_t switches);
void VlmZymoQueueHomePageFile(WorkingSet* server, const char* name, uint32_t length, uint32_t time);
void VlmZymoAddArchive(WorkingSet* server, const char* extensionName, const char* archiveName);
