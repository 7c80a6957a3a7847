// Reading and writing the access list over the process-wide group table.
#include "VlmZymdAcl.h"

#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Md5Hash.h"
#include "linux/OsSetup.h"
#include "pvx/AutoBuffer.h"

// Keeps the groups in one table shared by the whole process and moves it between memory and the
// locked access list file. ReadAclFile opens, locks and checks the file and copies its valid
// records over the matching entries; SetPassword changes an entry in memory and marks the object
// changed; WriteAclFile rewrites the file from the table, on the descriptor of the read where that
// is writable. The destructor writes a change that is still pending. Lookups stop at the last
// entry, whose Size is 0, so it must stay last and empty.
ZYMDUserGroup UserGroupList[6] = {
    {kAclRecordSize, 0, "anonymous", "anonymous", "", "", ""},
    {kAclRecordSize, 0, "login in progress...", "login in progress...", "", "", ""},
    {kAclRecordSize, 0, "administrator", "administrator", "", "", ""},
    {kAclRecordSize, 0, "operator", "operator", "", "", ""},
    {kAclRecordSize, 0, "user", "user", "", "", ""},
    {},
};

namespace {

// The read-only warning of the access list is printed once per process.
bool ReadOnlyWarningShown = false;

// The end entry is not counted: 6 entries less 1 give the 5 records of a written file.
constexpr size_t kGroupCount = sizeof UserGroupList / sizeof UserGroupList[0] - 1;

}  // namespace

VlmZymdAcl::~VlmZymdAcl() {
    if (fChanged) WriteAclFile();
}

// The pointer leads into the shared table, so a change through it is seen by every VlmZymdAcl of
// the process. The comparison uses the entry's Name, which a read may have replaced with the
// spelling in the file.
ZYMDUserGroup* VlmZymdAcl::FindGroupEntry(const char* groupName) {
    if (groupName == nullptr) return nullptr;
    for (ZYMDUserGroup* entry = UserGroupList; entry->Size != 0; ++entry) {
        if (strcasecmp(AclField(entry->Name).c_str(), groupName) == 0) return entry;
    }
    return nullptr;
}

int VlmZymdAcl::ReadAclFile(const char* path) {
    AclFileSpec = path;
    fFile.Close();
    fWritable = fLockMissed = false;
    // Opened for writing where that is allowed, so that a following write keeps the lock.
    if (fFile.Open(path, O_RDWR | kNoLinkFlags)) {
        // Only a refused permission or a read-only file system leads to the read-only try; other
        // errors, such as a missing file, end the read here.
        fWritable = true;
    } else if (errno != EACCES && errno != EROFS && errno != EPERM) {
        return kReadFailed;
    } else if (!fFile.Open(path, O_RDONLY | kNoLinkFlags)) {
        return kReadFailed;
    }
    if (!OsIsRegularFile(fFile)) {
        fFile.Close();
        fWritable = false;
        return kReadFailed;
    }
    if (!OsLockFile(fFile)) {
        fFile.Close();
        fWritable = false;
        // The table lacks what the busy file holds, so this flag makes WriteAclFile refuse rather
        // than overwrite it.
        fLockMissed = true;
        return kReadFailed;
    }
    const off_t length = fFile.Length();
    if (length == 0 || !fFile.SetOffSet(0)) return kReadFailed;
    // One byte more than the signature, zeroed, so that strcmp finds an end.
    char signature[kAclSignatureSize + 1] = {};
    if (fFile.Read(signature, kAclSignatureSize) < static_cast<ssize_t>(kAclSignatureSize)) return kReadFailed;
    if (std::strcmp(signature, kAclSignature) != 0) return kReadFailed;
    Pvx::AutoBufferTypedT<ZYMDUserGroup> records;
    // Shorter files failed at the signature read, so the subtraction does not go below zero. A
    // file of the signature alone gives 0 and ends with kReadNoBuffer.
    const size_t rest = static_cast<size_t>(length) - kAclSignatureSize;
    if (rest == 0 || !records.AllocateRaw(rest)) return kReadNoBuffer;
    if (fFile.Read(records.Buffer(), rest) < 1) return kReadFailed;
    for (size_t i = 0; i < records.Count(); ++i) {
        const ZYMDUserGroup record = records.At(i);
        if (record.Size != kAclRecordSize) continue;
        // Records are matched by group and not by position, so their order in the file does not
        // matter; if two valid ones name the same group, the later one stays.
        ZYMDUserGroup* entry = FindGroupEntry(AclField(record.Group).c_str());
        if (entry == nullptr) continue;
        if (MD5PasswordVerificationHash(record) == record.VerificationHash) *entry = record;
    }
    return kReadDone;
}

int VlmZymdAcl::WriteAclFile() {
    if (fLockMissed) return kWriteRefused;
    // Reached when the read could not open the file or opened it read-only, and for a second
    // write, since each write closes the file.
    if (!fWritable) {
        bool created = false;
        if (!OsOpenOrCreate(fFile, AclFileSpec, 0600, created) || !OsIsRegularFile(fFile)) return kWriteRefused;
        if (!OsLockFile(fFile)) {
            fFile.Close();
            fLockMissed = true;
            return kWriteRefused;
        }
        fWritable = true;
    }
    struct stat status {};
    if (fstat(fFile.Descriptor(), &status) != 0) return kWriteRefused;
    // The mode bit is looked at separately because the superuser can open even a 0400 file for
    // writing.
    if ((status.st_mode & S_IWUSR) == 0) {
        if (!ReadOnlyWarningShown) {
            ReadOnlyWarningShown = true;
            std::printf(kReadOnlyWarning, AclFileSpec.c_str());
        }
        return kWriteRefused;
    }
    // Cut after the records, so that no tail of a longer older file is read as further groups.
    const off_t end = static_cast<off_t>(kAclSignatureSize + kGroupCount * sizeof(ZYMDUserGroup));
    bool written = fFile.SetOffSet(0) && OsWriteAll(fFile, kAclSignature, kAclSignatureSize);
    for (size_t i = 0; written && i < kGroupCount; ++i)
        written = OsWriteAll(fFile, &UserGroupList[i], sizeof(ZYMDUserGroup));
    written = written && ftruncate(fFile.Descriptor(), end) == 0;
    fWritable = false;
    // Close stands first in the condition so that it also runs after a failed write. On failure
    // fChanged stays set.
    if (!fFile.Close() || !written) return kWriteRefused;
    fChanged = false;
    return kWriteDone;
}

bool VlmZymdAcl::SetPassword(const char* groupName, const char* password) {
    ZYMDUserGroup* entry = FindGroupEntry(groupName);
    if (entry == nullptr) return false;
    MD5PasswordHash(AclField(entry->Name), password).CopyTo(entry->PasswordHash);
    // Computed from the entry after the new password hash is in it; in the reverse order the hash
    // would describe the old record, and the next read could drop it.
    MD5PasswordVerificationHash(*entry).CopyTo(entry->VerificationHash);
    fChanged = true;
    return true;
}

// An unknown group counts as having no password, as does an entry with either hash empty.
bool VlmZymdAcl::IsPasswordSet(const char* groupName) const {
    const ZYMDUserGroup* entry = FindGroupEntry(groupName);
    return entry != nullptr && entry->PasswordHash[0] != '\0' && entry->VerificationHash[0] != '\0';
}
