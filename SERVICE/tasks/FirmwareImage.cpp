#include "tasks/FirmwareImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Service {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

bool IsTrusted(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           status.st_size >= 1 && static_cast<unsigned long long>(status.st_size) <= kMaxFirmwareImageSize;
}

}  // namespace

bool ReadFirmwareImage(const std::string& path, std::vector<unsigned char>& image) {
    image.clear();
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return false;
    // Non-blocking, so that a FIFO is answered at once; the checks below are
    // made on the open file, not on its name.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) return false;
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0 || !IsTrusted(status)) return false;

    std::vector<unsigned char> data(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t got = ::read(file.Get(), data.data() + done, data.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    // A file that grew since it was measured is not the file that was checked.
    unsigned char extra = 0;
    if (::read(file.Get(), &extra, 1) != 0) return false;
    image = std::move(data);
    return true;
}

}  // namespace Service
