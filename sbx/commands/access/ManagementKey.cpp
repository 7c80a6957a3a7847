// The management identifier key and its root-only setting file.
#include "commands/access/ManagementKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace {

// Owns a descriptor.
struct Descriptor {
    int fd;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
    // A copy would close the same descriptor a second time, perhaps after it had been reused.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // plain char can hold.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

constexpr int kKeyDigits = 16;

}  // namespace

ManagementKey LoadManagementKey(const char* path) {
    Descriptor file(open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.fd < 0) return kDefaultManagementKey;
    struct stat info;
    // Checks the open descriptor, not the path, so the file examined is the one read. Any group or
    // other permission bit rejects it.
    if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != 0 || (info.st_mode & 077) != 0)
        return kDefaultManagementKey;
    // Room for 16 digits, a newline and one byte more: a longer file gives n = 18 and is rejected.
    char text[kKeyDigits + 2] = {};
    const ssize_t n = read(file.fd, text, sizeof text);
    // Exactly 16 digits, optionally followed by one newline.
    if (n < kKeyDigits || (n > kKeyDigits && text[kKeyDigits] != '\n') || n > kKeyDigits + 1)
        return kDefaultManagementKey;
    ManagementKey key{};
    for (int i = 0; i < kKeyDigits; i += 2) {
        const int high = HexValue(text[i]), low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return kDefaultManagementKey;
        // The first digit is the high half: "a7" gives 10 << 4 | 7 = 0xA7.
        key[i / 2] = static_cast<uint8_t>(high << 4 | low);
    }
    return key;
}

const ManagementKey& SystemManagementKey() {
    static const ManagementKey key = LoadManagementKey(kManagementKeyFile);
    return key;
}
