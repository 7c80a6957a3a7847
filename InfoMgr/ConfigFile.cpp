// Opening and trust check of vlmimcfg.fil.
#include "ConfigFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace infomgr {
namespace {

FilePtr Refuse(const char* message) {
    std::fputs(message, stdout);
    std::fflush(stdout);
    return nullptr;
}

}  // namespace

FilePtr OpenConfigFile() {
    const char* folder = std::getenv(kConfigPathVariable);
    if (folder == nullptr) return Refuse(kConfigMissingMessage);
    std::string path = std::string(folder) + "/" + kConfigFileName;
    // Without blocking (a FIFO would hold the open for ever) and without
    // following a link; everything is checked on the open descriptor, so the
    // file checked is the file read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Refuse(kConfigMissingMessage);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Refuse(kConfigMissingMessage);
    }
    if (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(fd);
        return Refuse(kConfigUntrustedMessage);
    }
    FilePtr file(fdopen(fd, "r"));
    if (!file) {
        close(fd);
        return Refuse(kConfigMissingMessage);
    }
    return file;
}

}  // namespace infomgr
