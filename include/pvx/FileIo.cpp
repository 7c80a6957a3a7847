// The file descriptor of Pvx::FileIo::File.
#include "FileIo.h"

#include <fcntl.h>
#include <unistd.h>

namespace Pvx::FileIo {

// Wraps the POSIX file calls around one descriptor, fd_, where -1 means closed: Open replaces it,
// Close resets it, and the rest test it before calling the system.
bool File::Open(const char* path, int flags) {
    Close();
    fd_ = open(path, flags | O_CLOEXEC);
    return IsOpen();
}

// The mode matters only when the flags let the call create a file, as with O_CREAT.
bool File::Open(const char* path, int flags, mode_t mode) {
    Close();
    fd_ = open(path, flags | O_CLOEXEC, mode);
    return IsOpen();
}

ssize_t File::Read(void* buffer, size_t length) { return IsOpen() ? read(fd_, buffer, length) : 0; }

ssize_t File::Write(const void* buffer, size_t length) { return IsOpen() ? write(fd_, buffer, length) : 0; }

off_t File::Length() {
    if (!IsOpen()) return 0;
    off_t end = lseek(fd_, 0, SEEK_END);
    // A failed seek, as on a pipe, also reads as length 0.
    return end < 0 ? 0 : end;
}

bool File::SetOffSet(off_t offset) { return IsOpen() && lseek(fd_, offset, SEEK_SET) == offset; }

bool File::Close() {
    if (!IsOpen()) return true;
    const int result = close(fd_);
    // Reset even when close fails, so that a later Close cannot hit a reused number.
    fd_ = -1;
    return result == 0;
}

}  // namespace Pvx::FileIo
