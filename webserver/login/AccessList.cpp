// Access groups, rights and the cached access list.
#include "login/AccessList.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "config/ExtensionRegistry.h"
#include "config/ServerConfigFile.h"
#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/HttpRequest.h"
#include "core/ExtensionControlBlock.h"
#include "core/WorkingSet.h"
#include "login/Sessions.h"

// Each row holds a name, a read level and a write level. A right is given when the group's level
// is at least the property's, so operator (3) reaches 3 but not 4. The last two rows are equal, so
// a session that moves from anonymous to login in progress gains no rights.
const AccessGroup AccessGroupTable[5] = {
    {kGroupAdministrator, 4, 4},   {kGroupOperator, 3, 3},  {kGroupUser, 2, 2},
    {kGroupLoginInProgress, 1, 1}, {kGroupAnonymous, 1, 1},
};

namespace {

// Name and Group get the same text and both hashes stay empty, which means no password. The whole
// array is copied, zero padding included, so no terminator has to be added.
constexpr ZYMDUserGroup BuiltInRecord(const char (&name)[64]) {
    ZYMDUserGroup record{};
    record.Size = kAclRecordSize;
    for (size_t i = 0; i < sizeof record.Name; ++i) record.Name[i] = record.Group[i] = name[i];
    return record;
}
// This is the order of the records in a default file; it differs from the order of
// AccessGroupTable, so an index into one is no index into the other.
constexpr char kNames[5][64] = {"anonymous", "login in progress...", "administrator", "operator", "user"};
constexpr int kAclWaitSeconds = 3;
// O_CREAT makes even a read create a missing file, which then counts as one without a list.
// O_NOFOLLOW makes the open fail when the last part of the path is a link.
constexpr int kAclOpenFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;

// The list is only taken from, and written to, a regular file of root's that neither group nor
// others may write: anyone else could hand the server password hashes of their own.
bool AclFileIsSafe(int fd, const char* path, const char* function) {
    struct stat status {};
    // The open descriptor is examined, not the path, so the file checked is the one read or
    // written afterwards. The mask 022 picks the write bits of group and others: 0620 & 022 leaves
    // 020 and is refused, while 0644 passes. A failed fstat counts as a refusal.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == 0 && (status.st_mode & 022) == 0)
        return true;
    VlmZymoDebugPrint("%s: refused %s, not a file of root's closed to group and others\n", function, path);
    VlmZymoLogEvent(kEventSecurityError, 1,
                    "The access list %s was refused: it must be a file owned by root that group and others cannot "
                    "write.\n",
                    path);
    return false;
}

// Returns a descriptor the caller must close, or -1. The refused flag separates a file that must
// not be used from one that merely could not be opened, such as a busy one: VlmZymoReadACL drops
// its cached list for the first and keeps it for the second.
int OpenAclFile(const char* path, const char* function, bool* refused) {
    *refused = false;
    struct stat before {};
    // lstat looks at a link itself, not at its target. A missing file passes this test, because
    // the open below creates it.
    if (lstat(path, &before) == 0 && !S_ISREG(before.st_mode)) {
        *refused = true;
        VlmZymoDebugPrint("%s: refused %s, not a regular file\n", function, path);
        VlmZymoLogEvent(kEventSecurityError, 1, "The access list %s was refused: it is not a regular file.\n", path);
        return -1;
    }
    int fd = VlmZymoOpenSharedFileWithWait(path, kAclOpenFlags, kLockWrite, kPrivateFileMode, kAclWaitSeconds);
    if (fd < 0) {
        // A link in the file's place is refused like a foreign file; a busy file changes nothing.
        struct stat status {};
        // The path is looked at again because it may have changed between the first lstat and the
        // open.
        if (lstat(path, &status) == 0 && !S_ISREG(status.st_mode)) {
            *refused = true;
            VlmZymoDebugPrint("%s: refused %s, not a regular file\n", function, path);
            VlmZymoLogEvent(kEventSecurityError, 1, "The access list %s was refused: it is not a regular file.\n",
                            path);
        }
        return -1;
    }
    if (!AclFileIsSafe(fd, path, function)) {
        close(fd);
        *refused = true;
        return -1;
    }
    return fd;
}

// read may deliver less than was asked for, so the loop goes on until size is used up. The end of
// the file or an error before that gives false, and the buffer may then be partly filled.
bool ReadAll(int fd, void* buffer, size_t size) {
    auto* at = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t n = read(fd, at, size);
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Like ReadAll, this goes on after a short write; on false, part of the data may already be in the
// file.
bool WriteAll(int fd, const void* data, size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, at, size);
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Every text field ends inside its field, whatever the file held.
void TerminateFields(ZYMDUserGroup* record) {
    // The comparisons and string copies made elsewhere from these fields stop at a zero byte, so
    // this has to run before a record from the file is used as text.
    record->Name[sizeof record->Name - 1] = '\0';
    record->Group[sizeof record->Group - 1] = '\0';
    record->Profile[sizeof record->Profile - 1] = '\0';
    record->PasswordHash[sizeof record->PasswordHash - 1] = '\0';
    record->VerificationHash[sizeof record->VerificationHash - 1] = '\0';
}

// The server takes over the list, which must come from the pool allocator since it is freed here
// later; null just drops the old one. Pointers into the old list end with this call, so the caller
// must hold kCsWorkingSet.
void ReplaceCachedList(WorkingSet* server, ZYMDUserGroup* list) {
    if (server->AccessList != nullptr) VlmZymoFreeMemory(server->AccessList, ZYMO_HERE);
    server->AccessList = list;
}

}  // namespace

// Unlike a cached list, this array has no record of size zero at its end, so its length must come
// from the array and not from CountRecords.
const ZYMDUserGroup DefaultAccessList[5] = {BuiltInRecord(kNames[0]), BuiltInRecord(kNames[1]),
                                            BuiltInRecord(kNames[2]), BuiltInRecord(kNames[3]),
                                            BuiltInRecord(kNames[4])};

// With a null argument the rights are left untouched. Otherwise they start at kRightsValid alone,
// and an empty or unknown group adds nothing. For operator, a property with read level 3 and write
// level 4 gives 0x80000001.
void VlmZymoGetAccessRights(const HTTPRequest* request, const IsapiProperty* property, uint32_t* rights) {
    if (request == nullptr || property == nullptr || rights == nullptr) return;
    *rights = kRightsValid;
    if (request->UserGroup[0] == '\0') return;
    for (const AccessGroup& group : AccessGroupTable) {
        if (strcasecmp(group.Name, request->UserGroup) != 0) continue;
        // A property level of 0 gives the right to nobody. Without that test every group would
        // pass, since each level is at least 0.
        if (property->ReadLevel != 0 && group.ReadLevel >= property->ReadLevel) *rights |= kRightRead;
        if (property->WriteLevel != 0 && group.WriteLevel >= property->WriteLevel) *rights |= kRightWrite;
        return;
    }
}

char* VlmZymoGetAclFileName(const WorkingSet* server, char* buffer) {
    const char* folder = server != nullptr && server->StartRecord != nullptr && server->StartRecord->WBEMDirectory[0]
                             ? server->StartRecord->WBEMDirectory
                             : kDefaultWbemDirectory;
    std::string path = std::string(folder) + "/" + kAclFileName;
    // At most 259 characters are kept, which leaves room for the terminator; a longer path is cut.
    std::snprintf(buffer, 260, "%.259s", path.c_str());
    return buffer;
}

// The result is 0 in every case, so a caller learns the outcome from server->AccessList. The new
// list is built completely before it takes the place of the old one.
int VlmZymoReadACL(WorkingSet* server) {
    const char* name = "VlmZymoReadACL";
    char path[260];
    VlmZymoGetAclFileName(server, path);
    // The section is held during the wait for the file too, so look-ups in the cached list wait
    // along with it.
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    bool refused = false;
    int fd = OpenAclFile(path, name, &refused);
    if (fd < 0) {
        if (refused) ReplaceCachedList(server, nullptr);
        return 0;
    }
    ZYMDUserGroup* list = nullptr;
    bool good = false;
    do {
        struct stat status {};
        fstat(fd, &status);
        // This catches a file that the open has just created as well as one with nothing after its
        // signature. As the status starts zeroed, a failed fstat also ends here.
        if (status.st_size < static_cast<off_t>(kAclSignatureSize) + 1) {
            VlmZymoDebugPrint("%s: creating file\n", name);
            break;
        }
        char signature[kAclSignatureSize];
        if (!ReadAll(fd, signature, sizeof signature) || std::memcmp(signature, kAclSignature, sizeof signature) != 0) {
            VlmZymoDebugPrint("%s: error in signature\n", name);
            break;
        }
        size_t rest = static_cast<size_t>(status.st_size) - kAclSignatureSize;
        // The division drops a part record at the end: one whole record followed by 100 stray
        // bytes counts as one.
        size_t records = rest / kAclRecordSize;
        int root = static_cast<int>(server->PoolRoot);
        // The extra slot holds the record of size zero that ends the list, because a file may be
        // full to its last record.
        list = static_cast<ZYMDUserGroup*>(
            VlmZymoCallocMemory(&root, &server->PoolGroup, records + 1, sizeof(ZYMDUserGroup), ZYMO_HERE));
        if (list == nullptr) {
            VlmZymoDebugPrint("%s: error memory allocation\n", name);
            break;
        }
        // ReadAll succeeds at once for zero bytes, so a file too short for one record needs its
        // own test.
        if (records == 0 || !ReadAll(fd, list, records * sizeof(ZYMDUserGroup))) {
            VlmZymoDebugPrint("%s: error reading file\n", name);
            break;
        }
        // A first record of size zero fails here as well, so a list without records is not cached.
        if (list[0].Size != kAclRecordSize) {
            VlmZymoDebugPrint("%s: error invalid record size\n", name);
            break;
        }
        // The list ends at the first size of zero or at the end of the file. A wrong verification
        // hash is only reported; the record stays in use.
        size_t used = 0;
        for (; used < records && list[used].Size != 0; ++used) {
            TerminateFields(&list[used]);
            if (Md5Text(AclHashInput(list[used])) != AclField(list[used].VerificationHash))
                VlmZymoDebugPrint("%s: error invalid hash\n", name);
        }
        // Clears everything behind the used records, the extra slot included. With 5 records read
        // and 2 used, that is 5 + 1 - 2 = 4 slots. Every walk through the cached list relies on
        // this end.
        std::memset(&list[used], 0, sizeof(ZYMDUserGroup) * (records + 1 - used));
        good = true;
    } while (false);
    if (good) {
        ReplaceCachedList(server, list);
    } else {
        // The server does not own the list yet, so a failed read has to free it here.
        if (list != nullptr) VlmZymoFreeMemory(list, ZYMO_HERE);
        ReplaceCachedList(server, nullptr);
    }
    close(fd);
    return 0;
}

namespace {

// For a writer a refused file and a busy one are the same failure, so the flag goes no further.
int OpenAclFileToWrite(const char* path, const char* function) {
    bool refused = false;
    int fd = OpenAclFile(path, function, &refused);
    if (fd < 0) VlmZymoDebugPrint("%s: cannot open %s\n", function, path);
    return fd;
}

// Writes the signature and the records over the open file, which ends after them, and closes it.
bool WriteAclRecordsAndClose(int fd, const char* path, const char* function, const ZYMDUserGroup* records,
                             size_t count) {
    // The descriptor may stand behind the records that ReadFileRecords has read, so writing must
    // first go back to the start. The chain stops at the first step that fails.
    bool written = lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, kAclSignature, kAclSignatureSize) &&
                   WriteAll(fd, records, count * sizeof(ZYMDUserGroup));
    off_t length = static_cast<off_t>(kAclSignatureSize + count * sizeof(ZYMDUserGroup));
    // A file that was longer would otherwise keep old records behind the new ones. Success is
    // reported only after fsync, since ChangeAccessPassword updates the cache on the strength of
    // it.
    written = written && ftruncate(fd, length) == 0 && fsync(fd) == 0;
    // The descriptor is closed after a failure too, and an error on closing counts as a failed
    // write.
    if (close(fd) != 0) written = false;
    if (!written) VlmZymoDebugPrint("%s: error writing %s\n", function, path);
    return written;
}

bool WriteAclRecords(const char* path, const char* function, const ZYMDUserGroup* records, size_t count) {
    int fd = OpenAclFileToWrite(path, function);
    return fd >= 0 && WriteAclRecordsAndClose(fd, path, function, records, count);
}

// The records the open file holds now, up to a zero size; false when it holds no access list.
bool ReadFileRecords(int fd, std::vector<ZYMDUserGroup>* records) {
    struct stat status {};
    // Room for one whole record is required, which is why element 0 can be looked at below without
    // another test.
    if (fstat(fd, &status) != 0 || status.st_size < static_cast<off_t>(kAclSignatureSize + kAclRecordSize))
        return false;
    char signature[kAclSignatureSize];
    if (lseek(fd, 0, SEEK_SET) != 0 || !ReadAll(fd, signature, sizeof signature) ||
        std::memcmp(signature, kAclSignature, sizeof signature) != 0)
        return false;
    records->assign((static_cast<size_t>(status.st_size) - kAclSignatureSize) / kAclRecordSize, ZYMDUserGroup{});
    if (!ReadAll(fd, records->data(), records->size() * sizeof(ZYMDUserGroup)) || (*records)[0].Size != kAclRecordSize)
        return false;
    // The vector's length gives the number of records, so no end record is kept, unlike in the
    // cached list.
    size_t used = 0;
    while (used < records->size() && (*records)[used].Size != 0) TerminateFields(&(*records)[used++]);
    records->resize(used);
    return true;
}

// Gives every record named target (case-blind) the new hash; false when none is named so.
bool SetRecordHash(ZYMDUserGroup* records, size_t count, const char* target, const std::string& newHash) {
    // The search does not stop at the first match, because several records may share a name or
    // differ only in case.
    bool matched = false;
    for (size_t i = 0; i < count; ++i) {
        ZYMDUserGroup& r = records[i];
        if (strcasecmp(r.Name, target) != 0) continue;
        std::snprintf(r.PasswordHash, sizeof r.PasswordHash, "%s", newHash.c_str());
        // Computed after the new password hash is in place, because AclHashInput takes the record
        // as it stands.
        std::snprintf(r.VerificationHash, sizeof r.VerificationHash, "%s", Md5Text(AclHashInput(r)).c_str());
        matched = true;
    }
    return matched;
}

size_t CountRecords(const ZYMDUserGroup* list) {
    size_t count = 0;
    while (list != nullptr && list[count].Size != 0) ++count;
    return count;
}

}  // namespace

void ReadAccessList(WorkingSet* server) { VlmZymoReadACL(server); }

int WriteACL(WorkingSet* server) {
    char path[260];
    VlmZymoGetAclFileName(server, path);
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    // Without a cached list the built-in groups are written, so this call can also fill a new
    // file.
    const ZYMDUserGroup* list = server->AccessList != nullptr ? server->AccessList : DefaultAccessList;
    size_t count =
        server->AccessList != nullptr ? CountRecords(list) : sizeof DefaultAccessList / sizeof DefaultAccessList[0];
    return WriteAclRecords(path, "WriteACL", list, count) ? 0 : -1;
}

// The steps are: read the file under its lock, change the record in that copy, write it back
// through the same descriptor, then change the cache. When a step fails, the cache keeps the old
// hash.
bool ChangeAccessPassword(WorkingSet* server, const char* target, const std::string& newHash) {
    // An MD5 digest in text form has 32 characters. An empty hash is turned away too, so this call
    // cannot take a password off a record.
    if (server == nullptr || target == nullptr || newHash.size() != 32) return false;
    char path[260];
    VlmZymoGetAclFileName(server, path);
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    // Tested before the open, which would create a missing file.
    if (server->AccessList == nullptr) return false;
    // The file is read again under its lock and only the named record changes in it, so that a
    // change the set-up program wrote meanwhile is kept; a file that holds no list gets the cache.
    int fd = OpenAclFileToWrite(path, "WriteACL");
    if (fd < 0) return false;
    std::vector<ZYMDUserGroup> records;
    if (!ReadFileRecords(fd, &records))
        records.assign(server->AccessList, server->AccessList + CountRecords(server->AccessList));
    // An unknown name leaves the contents of the file as they were. The descriptor is closed here
    // because only the writing function would close it otherwise.
    if (!SetRecordHash(records.data(), records.size(), target, newHash)) {
        close(fd);
        return false;
    }
    if (!WriteAclRecordsAndClose(fd, path, "WriteACL", records.data(), records.size())) return false;
    // The cached list takes the change only once the file holds it; its other records stay as
    // they were read at start.
    SetRecordHash(server->AccessList, CountRecords(server->AccessList), target, newHash);
    return true;
}

// The name must match in case, while ChangeAccessPassword ignores case; the first match wins. Hash
// and group are copied out under the section, since the next read of the file may free the record.
bool LookUpAccessRecord(WorkingSet* server, const char* name, std::string* hash, std::string* group) {
    if (server == nullptr || name == nullptr) return false;
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    for (const ZYMDUserGroup* r = server->AccessList; r != nullptr && r->Size != 0; ++r) {
        if (std::strcmp(r->Name, name) != 0) continue;
        if (hash != nullptr) *hash = r->PasswordHash;
        if (group != nullptr) *group = r->Group;
        return true;
    }
    return false;
}

// No password is checked here: the hash is handed to the caller, and the session's group has
// already changed by then. An empty result can mean an unknown name or a record without a
// password; LookUpAccessRecord tells the two apart.
std::string VlmZymoGetPasswordHash(HTTPRequest* request, const char* name) {
    if (name == nullptr || name[0] == '\0') name = kGroupAnonymous;
    ZymoSession* session = request != nullptr ? request->Session : nullptr;
    if (session == nullptr) return "";
    std::string hash;
    std::string group;
    if (LookUpAccessRecord(request->Server, name, &hash, &group)) {
        std::snprintf(session->Group, sizeof session->Group, "%.63s", group.c_str());
    } else {
        // Without a record a built-in group's name still stands for its group (the local
        // administrator and single logins name one without proving a password).
        for (const AccessGroup& g : AccessGroupTable)
            if (std::strcmp(g.Name, name) == 0) std::snprintf(session->Group, sizeof session->Group, "%s", g.Name);
    }
    if (VlmZymoDebugCategoryOn(kDbgSecurity))
        VlmZymoDebugPrint("VlmZymoGetPasswordHash[%d]: name '%s' group '%s'\n", request->AcceptedSocket, name,
                          session->Group);
    return hash;
}

// Without a request or session the answer is anonymous, and VlmZymoIsAdministrator says no, so
// both fall back to the lowest standing. This test goes by the session's Name, the other by its
// Group.
bool VlmZymoIsAnonymousUser(const HTTPRequest* request) {
    return request == nullptr || request->Session == nullptr ||
           std::strcmp(request->Session->Name, kGroupAnonymous) == 0;
}

bool VlmZymoIsAdministrator(const HTTPRequest* request) {
    return request != nullptr && request->Session != nullptr &&
           std::strcmp(request->Session->Group, kGroupAdministrator) == 0;
}

// Only an anonymous session can enter this state. A second call returns false, because the name is
// no longer anonymous by then.
bool VlmZymoMarkLoginInProgress(HTTPRequest* request) {
    if (request == nullptr || request->Session == nullptr || std::strcmp(request->Session->Name, kGroupAnonymous) != 0)
        return false;
    CriticalSectionGuard guard(kCsSecurity, ZYMO_HERE);
    std::snprintf(request->Session->Name, sizeof request->Session->Name, "%s", kGroupLoginInProgress);
    std::snprintf(request->Session->Group, sizeof request->Session->Group, "%s", kGroupLoginInProgress);
    return true;
}
