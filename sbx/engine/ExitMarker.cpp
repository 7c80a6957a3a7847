#include "engine/ExitMarker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace Images {

void TouchExitMarker() {
    const char* path = std::getenv(kExitMarkerVariable);
    if (path == nullptr || path[0] == '\0') return;
    // Non-blocking: a FIFO without a reader would hold the request for ever.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) return;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) (void)::futimens(fd, nullptr);
    ::close(fd);
}

}  // namespace Images
