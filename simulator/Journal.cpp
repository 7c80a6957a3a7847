// Appends journal lines.
#include "Journal.h"

#include <fcntl.h>
#include <unistd.h>

namespace vlmsim {

void Journal::Record(const std::string& text) const {
    if (path_.empty()) return;
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return;
    const std::string line = std::to_string(::getpid()) + " " + text + "\n";
    const ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;  // a journal that cannot be written does not fail the driver call
    ::close(fd);
}

}  // namespace vlmsim
