// The user cache folders under the configuration base: their purge by age and their removal
// for an extension or for all users.
#pragma once

#include <cstdint>

struct WorkingSet;

// Removes the user cache folders whose files are all older than the age in seconds.
void VlmZymoPurgeUserCache(WorkingSet* server, uint32_t ageSeconds);
// With a name (a single folder name): removes that subfolder of every user cache folder.
// Without one: deletes every file of the WBEM directory and removes the directory.
void VlmZymoDeleteCacheFiles(WorkingSet* server, const char* name);
// Removes every user cache folder ("USER*" of the cache folder) with its files.
void VlmZymoDeleteUserCaches(WorkingSet* server);
