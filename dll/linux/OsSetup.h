// The Linux services of the set-up functions: privilege, the web server's folders and their
// protection, the paths of the path ids, whole-file locks shared with the web server, the
// certificate copy and the working-folder guard.
#pragma once

#include <fcntl.h>

#include <string>

#include "SetupCodes.h"
#include "pvx/FileIo.h"
#include "pvx/String.h"

// Flags of every open of a file the set-up functions write: never through a planted link, and
// never held by a planted FIFO.
inline constexpr int kNoLinkFlags = O_NOFOLLOW | O_NONBLOCK;

// How long a file the web server holds is waited for, as the server itself waits.
inline constexpr int kFileLockWaitSeconds = 3;
inline constexpr const char* kReadOnlyWarning = "WARNING: Can't write to %s because it is READ_ONLY!\n";

// The text of a path id below "/var/spool", or none.
const char* CommonGetString(int id);

// The path of a path id: "/var/spool" and the id's text; empty for an unknown id.
class TavSetupString : public Pvx::String {
public:
    explicit TavSetupString(int id);
};

// Keeps the working folder at construction and changes back to it at destruction.
class RestoreCurrentFolder {
public:
    RestoreCurrentFolder();
    ~RestoreCurrentFolder();
    RestoreCurrentFolder(const RestoreCurrentFolder&) = delete;
    RestoreCurrentFolder& operator=(const RestoreCurrentFolder&) = delete;

private:
    std::string folder_;
};

bool IsRoot();
// 0 for the superuser; otherwise prints the privilege warning and gives 1.
int OsHasProperPrivileges();
// True when the path exists and its owner-write bit is set.
bool IsWrite(const char* path);

// Creates the missing components of the folder of a path id, each with mode 0700.
bool VerifyFolder(int id);
// The base, certificate and homepage folders.
void VerifyTavFolders();
// An existing, owner-writable folder gets mode 0700, a file 0600; 0, or 13 when that fails or
// the path is a link or anything but a folder or a regular file.
int ProtectFileObject(const char* path);
// Verifies the folders, then protects the base folder and the access list; 0 or 13.
int OsProtectConfigurationFiles();

// Takes a whole-file lock on an open file (a read lock when it is open read-only), waiting
// up to kFileLockWaitSeconds while another process holds a conflicting one.
bool OsLockFile(Pvx::FileIo::File& file);
// Opens path for reading and writing, creating it with exactly mode when missing; created
// tells which.
bool OsOpenOrCreate(Pvx::FileIo::File& file, const char* path, mode_t mode, bool& created);
// True when the open file is a regular file (never a FIFO or device, whose reads may not end).
bool OsIsRegularFile(const Pvx::FileIo::File& file);
// Writes all of length bytes at the current position.
bool OsWriteAll(Pvx::FileIo::File& file, const void* bytes, size_t length);

// Copies the bytes of source into target, creating or replacing it (never through a link, only
// a regular file); false with errno set.
bool CopyFile(const char* source, const char* target, bool force);
