// The Linux services of the set-up functions.
#include "OsSetup.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Gives the set-up functions their file system services: path ids become paths, folders are
// created and protected, and files are locked, written whole and copied. Checks are made on the
// open descriptor where possible, so that the object tested is the one then changed. Functions
// that walk through folders change the working folder of the whole process and rely on
// RestoreCurrentFolder to return. Callers protect the configuration before they lock a file, since
// the protection opens and closes the access list itself.
struct PathText {
    int id;
    const char* text;
};
constexpr PathText kPathTexts[] = {
    {kAclFileId, "/tarvex/wbem/VLMZYMD.ACL"},
    {kBaseFolderId, "/tarvex/wbem"},
    {kSettingsFileId, "/tarvex/wbem/homepage/vlmzymd.ini"},
    {kSettingsFileExId, "/tarvex/wbem/homepage/vlmzymdx.ini"},
    {kCertFolderId, "/tarvex/wbem/certs"},
    {kHomepageFolderId, "/tarvex/wbem/homepage"},
};

}  // namespace

const char* CommonGetString(int id) {
    for (const PathText& path : kPathTexts) {
        if (path.id == id) return path.text;
    }
    return nullptr;
}

// The null test comes first because adding a null pointer to a std::string is undefined.
TavSetupString::TavSetupString(int id)
    : Pvx::String(CommonGetString(id) != nullptr ? std::string("/var/spool") + CommonGetString(id) : std::string()) {}

RestoreCurrentFolder::RestoreCurrentFolder() {
    std::vector<char> buffer(4096);
    // If getcwd fails, for example for a path that does not fit into 4096 bytes, folder_ stays
    // empty and the destructor changes nothing.
    if (getcwd(buffer.data(), buffer.size()) != nullptr) folder_ = buffer.data();
}

RestoreCurrentFolder::~RestoreCurrentFolder() {
    // A destructor cannot report a failure, so the result is dropped; the negation keeps compilers
    // from warning about an unused result.
    if (!folder_.empty()) (void)!chdir(folder_.c_str());
}

bool IsRoot() { return geteuid() == 0; }

int OsHasProperPrivileges() {
    if (IsRoot()) return 0;
    std::fputs("WARNING: You do not have the privilege to set configuration!\n", stdout);
    return 1;
}

bool IsWrite(const char* path) {
    struct stat status {};
    return path != nullptr && stat(path, &status) == 0 && (status.st_mode & S_IWUSR) != 0;
}

bool VerifyFolder(int id) {
    const TavSetupString path(id);
    struct stat status {};
    if (path.Empty()) return false;
    if (stat(path, &status) == 0) return true;
    // Back in the caller's folder afterwards, so that its relative paths still mean the same.
    RestoreCurrentFolder keep;
    const std::string& text = path.str();
    if (text[0] == '/' && chdir("/") != 0) return false;
    std::vector<Pvx::String> parts;
    path.Tokenize(parts, "/");
    // Goes down one component at a time: for "/var/spool/a" it makes and enters "var", then
    // "spool", then "a". EEXIST is the normal case for the upper ones, and chdir then fails if the
    // name is not a folder.
    for (const Pvx::String& part : parts) {
        if (mkdir(part, 0700) != 0 && errno != EEXIST) return false;
        if (chdir(part) != 0) return false;
    }
    return true;
}

void VerifyTavFolders() {
    for (int id : {kBaseFolderId, kCertFolderId, kHomepageFolderId}) VerifyFolder(id);
}

int ProtectFileObject(const char* path) {
    // The mode goes to the file or folder itself: a link planted in its place is refused, and
    // what it points at keeps its mode.
    Pvx::FileIo::File object;
    struct stat status {};
    // A missing object needs no protection and counts as done; a link fails the open because of
    // O_NOFOLLOW.
    if (!object.Open(path, O_RDONLY | kNoLinkFlags)) return errno == ENOENT ? 0 : kSetupModeChangeFailed;
    if (fstat(object.Descriptor(), &status) != 0) return kSetupModeChangeFailed;
    if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) return kSetupModeChangeFailed;
    // An object without the owner-write bit keeps its mode. This leaves a 0400 access list
    // read-only, which WriteAclFile then respects.
    if ((status.st_mode & S_IWUSR) == 0) return 0;
    // The result does not depend on the old group and other bits: a folder of 0755 becomes 0700, a
    // file of 0644 becomes 0600.
    const mode_t mode = S_ISDIR(status.st_mode) ? 0700 : 0600;
    return fchmod(object.Descriptor(), mode) == 0 ? 0 : kSetupModeChangeFailed;
}

int OsProtectConfigurationFiles() {
    VerifyTavFolders();
    for (int id : {kBaseFolderId, kAclFileId}) {
        if (int result = ProtectFileObject(TavSetupString(id)); result != 0) return result;
    }
    return 0;
}

bool OsLockFile(Pvx::FileIo::File& file) {
    if (!file.IsOpen()) return false;
    // The lock type must fit the way the file was opened, as fcntl refuses a write lock on a
    // read-only descriptor.
    const int access = fcntl(file.Descriptor(), F_GETFL) & O_ACCMODE;
    struct flock lock {};
    lock.l_type = access == O_RDONLY ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;  // l_start and l_len 0: the whole file
    // The steady clock keeps the wait right when the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kFileLockWaitSeconds);
    for (;;) {
        if (fcntl(file.Descriptor(), F_SETLK, &lock) == 0) return true;
        // EAGAIN and EACCES mean that another process holds the lock, and only these are tried
        // again, every 10 ms. Other errors fail at once.
        if ((errno != EAGAIN && errno != EACCES) || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool OsOpenOrCreate(Pvx::FileIo::File& file, const char* path, mode_t mode, bool& created) {
    created = file.Open(path, O_RDWR | O_CREAT | O_EXCL, mode);
    if (created) return fchmod(file.Descriptor(), mode) == 0;  // exactly mode, whatever the umask
    // Any failure but EEXIST is final. An existing file is opened as it is and keeps its mode.
    return errno == EEXIST && file.Open(path, O_RDWR | kNoLinkFlags);
}

bool OsIsRegularFile(const Pvx::FileIo::File& file) {
    struct stat status {};
    return file.IsOpen() && fstat(file.Descriptor(), &status) == 0 && S_ISREG(status.st_mode);
}

bool OsWriteAll(Pvx::FileIo::File& file, const void* bytes, size_t length) {
    const char* next = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t written = file.Write(next, length);
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure, as the loop might otherwise never end. After 60
        // of 100 bytes it goes on with the remaining 40.
        if (written <= 0) return false;
        next += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool CopyFile(const char* source, const char* target, bool /*force: the copy always replaces*/) {
    Pvx::FileIo::File in;
    if (!in.Open(source, O_RDONLY | O_NONBLOCK)) return false;
    struct stat status {};
    if (fstat(in.Descriptor(), &status) != 0) return false;
    if (!S_ISREG(status.st_mode)) {
        // fstat succeeded and set no error, so errno is given here for the caller that chooses its
        // result code by it.
        errno = EINVAL;
        return false;
    }
    // Emptied only once it is known to be a regular file of its own, not a link or a FIFO.
    Pvx::FileIo::File out;
    // The mode matters only for a new file and never grants more than 0644: a source of 0755 gives
    // 0644, one of 0600 stays 0600, each less the umask.
    if (!out.Open(target, O_WRONLY | O_CREAT | kNoLinkFlags, status.st_mode & 0644)) return false;
    if (!OsIsRegularFile(out)) {
        errno = EINVAL;
        return false;
    }
    if (ftruncate(out.Descriptor(), 0) != 0) return false;
    char buffer[8192];
    for (;;) {
        // A source of 20000 bytes comes in pieces of 8192, 8192 and 3616; the read after them
        // gives 0 and ends the loop.
        const ssize_t got = in.Read(buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        if (!OsWriteAll(out, buffer, static_cast<size_t>(got))) return false;
    }
    // Some file systems report a write error only at close, so its result decides too.
    return out.Close();
}
