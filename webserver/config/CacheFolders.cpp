// The user cache folders under the configuration base: their purge by age and their removal
// for an extension or for all users.
#include "config/CacheFolders.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "config/ServerConfigFile.h"
#include "core/DebugLog.h"
#include "core/WorkingSet.h"

namespace {

// Entries of a folder other than "." and ".."; nothing for a folder that cannot be read.
std::vector<std::string> Entries(const std::string& folder) {
    // The names are collected before the folder is closed, so callers can delete entries without
    // disturbing a running readdir.
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    closedir(dir);
    return names;
}

// A real folder, not a link to one.
bool IsFolder(const std::string& path) {
    struct stat status {};
    // lstat looks at the link itself, so a link to a folder is not taken for a folder.
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Removes a folder with everything in it; links are removed, never followed.
void RemoveTree(const std::string& path) {
    for (const std::string& name : Entries(path)) {
        std::string full = path + "/" + name;
        if (IsFolder(full))
            RemoveTree(full);
        else
            unlink(full.c_str());
    }
    // rmdir removes only an empty folder, so it comes last; if an entry could not be removed, the
    // folder stays.
    rmdir(path.c_str());
}

// Whether every entry of the folder was last changed before the limit.
bool AllOlderThan(const std::string& folder, time_t limit) {
    // Looks at the direct entries, not inside subfolders. With a limit of 900, an entry changed at
    // 900 keeps the folder and one at 899 does not. An empty folder, or an entry whose state
    // cannot be read, does not hold it back.
    for (const std::string& name : Entries(folder)) {
        struct stat status {};
        if (lstat((folder + "/" + name).c_str(), &status) == 0 && status.st_mtime >= limit) return false;
    }
    return true;
}

std::string CacheFolder(const WorkingSet* server) {
    return std::string(server->StartRecord->WBEMDirectory) + "/" + kCacheFolder;
}

std::vector<std::string> UserCacheFolders(const WorkingSet* server, const char* pattern) {
    std::vector<std::string> folders;
    const std::string cache = CacheFolder(server);
    // A cache folder that is missing or is a link yields no user folders.
    if (!IsFolder(cache)) return folders;
    for (const std::string& name : Entries(cache))
        if (fnmatch(pattern, name.c_str(), 0) == 0 && IsFolder(cache + "/" + name))
            folders.push_back(cache + "/" + name);
    return folders;
}

// The name is joined to a path that RemoveTree then deletes, so separators, "." and ".." are
// refused to keep the target directly below the user folder.
bool IsSingleFolderName(const char* name) {
    return name[0] != '\0' && std::strpbrk(name, "/\\") == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

}  // namespace

void VlmZymoPurgeUserCache(WorkingSet* server, uint32_t ageSeconds) {
    const time_t limit = time(nullptr) - static_cast<time_t>(ageSeconds);
    // The four question marks ask for exactly four characters after "USER"; the delete functions
    // below take any number.
    std::vector<std::string> folders = UserCacheFolders(server, "USER????");
    // An age of 0 also takes in folders named "cache*" directly in the WBEM directory. The limit
    // is then the current second, so a folder with an entry changed in that second stays.
    if (ageSeconds == 0) {
        const std::string wbem = server->StartRecord->WBEMDirectory;
        for (const std::string& name : Entries(wbem))
            if (fnmatch("cache*", name.c_str(), 0) == 0 && IsFolder(wbem + "/" + name))
                folders.push_back(wbem + "/" + name);
    }
    for (const std::string& folder : folders) {
        if (!AllOlderThan(folder, limit)) continue;
        VlmZymoDebugPrint("%s: %s\n", "VlmZymoPurgeUserCache", folder.c_str());
        RemoveTree(folder);
    }
}

void VlmZymoDeleteCacheFiles(WorkingSet* server, const char* name) {
    if (name == nullptr) {
        const std::string wbem = server->StartRecord->WBEMDirectory;
        // Subfolders are left alone here, so the rmdir below succeeds only when there are none.
        for (const std::string& entry : Entries(wbem))
            if (!IsFolder(wbem + "/" + entry)) unlink((wbem + "/" + entry).c_str());
        rmdir(wbem.c_str());
        return;
    }
    if (!IsSingleFolderName(name)) return;
    for (const std::string& folder : UserCacheFolders(server, "USER*")) {
        const std::string target = folder + "/" + name;
        // A missing subfolder or a link of that name is passed over.
        if (IsFolder(target)) RemoveTree(target);
    }
}

void VlmZymoDeleteUserCaches(WorkingSet* server) {
    for (const std::string& folder : UserCacheFolders(server, "USER*")) RemoveTree(folder);
}
