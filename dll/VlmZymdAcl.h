// VlmZymdAcl: the set-up program's reader and writer of the access list VLMZYMD.ACL over the
// process-wide group table UserGroupList. The file stays open and locked from a read to the
// rewrite, so that the web server neither reads a half-written file nor loses a change.
#pragma once

#include "pvx/FileIo.h"
#include "pvx/String.h"
#include "zymd/AclFile.h"

// The built-in groups in file order, ended by an all-zero entry; reading a file and setting
// passwords change it for the rest of the process.
extern ZYMDUserGroup UserGroupList[6];

class VlmZymdAcl {
public:
    enum ReadResult : int { kReadDone = 0, kReadFailed = 1, kReadNoBuffer = 3 };
    enum WriteResult : int { kWriteDone = 0, kWriteRefused = 2 };

    VlmZymdAcl() = default;
    // Reads path; a missing or bad file leaves the table as it is.
    explicit VlmZymdAcl(const char* path) { ReadAclFile(path); }
    // Writes the table back when a password was set and not yet written.
    ~VlmZymdAcl();
    VlmZymdAcl(const VlmZymdAcl&) = delete;
    VlmZymdAcl& operator=(const VlmZymdAcl&) = delete;

    int ReadAclFile(const char* path);
    int WriteAclFile();
    bool SetPassword(const char* groupName, const char* password);
    bool IsPasswordSet(const char* groupName) const;
    static ZYMDUserGroup* FindGroupEntry(const char* groupName);
    bool HasChanged() const { return fChanged; }
    static const char* Signature() { return kAclSignature; }

private:
    bool fChanged = false;
    Pvx::String AclFileSpec;
    Pvx::FileIo::File fFile;   // held from the read to the end of the rewrite
    bool fWritable = false;    // fFile is open for writing and write-locked
    bool fLockMissed = false;  // the file stayed busy: nothing is written
};
