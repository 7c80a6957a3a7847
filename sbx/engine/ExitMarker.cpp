#include "engine/ExitMarker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace Images {

void TouchExitMarker() {
    const char* path = std::getenv(kExitMarkerVariable);
    if (path == nullptr || path[0] != '/') return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    (void)::futimens(fd, nullptr);
    ::close(fd);
}

}  // namespace Images
