// Pvx::FileIo::File: one owned file descriptor, closed when the object ends.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace Pvx::FileIo {

class File {
public:
    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes an open descriptor first; true when the file is open afterwards.
    bool Open(const char* path, int flags);
    bool Open(const char* path, int flags, mode_t mode);

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // 0 when not open, else the result of the system call.
    ssize_t Read(void* buffer, size_t length);
    ssize_t Write(const void* buffer, size_t length);
    // The file length; moves the position to the end. 0 when not open.
    off_t Length();
    // Moves to offset from the start.
    bool SetOffSet(off_t offset);
    // True when nothing was open or the close succeeded.
    bool Close();

private:
    int fd_ = -1;
};

}  // namespace Pvx::FileIo
