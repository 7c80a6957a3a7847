// Loads and saves the machine file under a lock shared by every process.
#include "MachineStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace vlmsim {
namespace {

// An open descriptor, closed on scope exit.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// An exclusive flock on its own open of the lock file (a descriptor inherited
// across fork would share the lock with the parent).
class FileLock {
public:
    explicit FileLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644)) {
        if (fd_.get() < 0) return;
        while (::flock(fd_.get(), LOCK_EX) != 0) {
            if (errno != EINTR) return;
        }
        locked_ = true;
    }
    ~FileLock() {
        if (locked_) ::flock(fd_.get(), LOCK_UN);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Locked() const { return locked_; }
    int Descriptor() const { return fd_.get(); }
    // The count of saves kept in the lock file: an identity of the machine
    // file's content that a reused inode or a coarse time stamp cannot fake.
    // A new lock file starts from an unforeseeable count, so no cache taken
    // before it was made can match.
    uint64_t Saves() const {
        uint64_t saves = 0;
        if (::pread(fd_.get(), &saves, sizeof saves, 0) == ssize_t(sizeof saves)) return saves;
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        saves = uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec) + (uint64_t(::getpid()) << 40);
        SetSaves(saves);
        return saves;
    }
    void SetSaves(uint64_t saves) const {
        if (::pwrite(fd_.get(), &saves, sizeof saves, 0) != ssize_t(sizeof saves)) return;
    }

private:
    Fd fd_;
    bool locked_ = false;
};

// Writes the pieces one after the other, as one text, in as few calls as it can.
bool WriteAll(int fd, const std::vector<std::string_view>& pieces) {
    std::vector<iovec> rest;
    for (const std::string_view text : pieces)
        if (!text.empty()) rest.push_back({const_cast<char*>(text.data()), text.size()});
    size_t first = 0;
    while (first < rest.size()) {
        const ssize_t n = ::writev(fd, &rest[first], int(std::min<size_t>(rest.size() - first, IOV_MAX)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        for (size_t left = size_t(n); left > 0;) {
            iovec& piece = rest[first];
            const size_t taken = std::min(left, piece.iov_len);
            piece.iov_base = static_cast<char*>(piece.iov_base) + taken;
            piece.iov_len -= taken;
            left -= taken;
            if (piece.iov_len == 0) ++first;
        }
    }
    return true;
}

// The file a machine path names: a link is followed to its target, so that
// saves replace the target and not the link (its lock file sits beside the
// target, shared with processes given the target itself). A dangling link
// names the file it points to.
std::string Followed(const std::string& path) {
    std::string followed = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(followed.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return followed;
        std::string target(size_t(st.st_size) + 1, '\0');
        const ssize_t n = ::readlink(followed.c_str(), target.data(), target.size());
        if (n < 0 || size_t(n) >= target.size()) return followed;
        target.resize(size_t(n));
        const auto slash = followed.rfind('/');
        followed =
            target.front() == '/' || slash == std::string::npos ? target : followed.substr(0, slash + 1) + target;
    }
    return followed;
}

// The process id of a name "<base>.tmp.<pid>.<n>" that a save gives its new
// file before renaming it; 0 for any other name.
pid_t TemporaryOwner(const std::string& name, const std::string& base) {
    const std::string prefix = base + ".tmp.";
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    const char* p = name.c_str() + prefix.size();
    char* end = nullptr;
    const long pid = std::strtol(p, &end, 10);
    if (end == p || *end != '.' || pid <= 0) return 0;
    const char* n = end + 1;
    std::strtol(n, &end, 10);
    return end != n && *end == '\0' ? pid_t(pid) : 0;
}

// Removes the new files of saves whose process was killed between naming the
// file and renaming it. Called under the lock, so no save is under way.
void RemoveStaleTemporaries(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = TemporaryOwner(entry->d_name, base);
        if (owner == 0 || owner == ::getpid()) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

MachineStore::MachineStore(std::string path) : path_(Followed(path)) {}

MachineStore::~MachineStore() {
    if (count_ != nullptr) ::munmap(count_, sizeof *count_);
    if (file_fd_ >= 0) ::close(file_fd_);
}

uint64_t MachineStore::MappedCount() const {
    return std::atomic_ref<uint64_t>(*count_).load(std::memory_order_acquire);
}

void MachineStore::SetMappedCount(uint64_t count) const {
    std::atomic_ref<uint64_t>(*count_).store(count, std::memory_order_release);
}

bool MachineStore::MapCount(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < off_t(sizeof(uint64_t))) return false;
    if (count_ != nullptr && st.st_dev == count_dev_ && st.st_ino == count_ino_) return true;
    if (count_ != nullptr) ::munmap(count_, sizeof *count_);
    count_ = nullptr;
    void* mapped = ::mmap(nullptr, sizeof *count_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) return false;
    count_ = static_cast<uint64_t*>(mapped);
    count_dev_ = st.st_dev;
    count_ino_ = st.st_ino;
    return true;
}

void MachineStore::HoldFile(int fd) {
    if (file_fd_ >= 0) ::close(file_fd_);
    file_fd_ = fd;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        machine_.reset();  // read it again next time
        return;
    }
    mtime_ns_ = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    size_ = st.st_size;
}

bool MachineStore::FileUnchanged() const {
    // The file the kept machine came from is held open: replaced (every save
    // renames a new file over it) it has no links left; edited in place, its
    // time or size moved.
    struct stat st {};
    if (file_fd_ < 0 || ::fstat(file_fd_, &st) != 0 || st.st_nlink == 0) return false;
    const int64_t mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return mtime == mtime_ns_ && st.st_size == size_;
}

bool MachineStore::KeptIsCurrent() const {
    return machine_ && count_ != nullptr && MappedCount() == saves_ && FileUnchanged();
}

bool MachineStore::Transact(const std::function<bool(Machine&)>& work, std::string& error,
                            std::optional<size_t> touched) {
    std::lock_guard<std::mutex> guard(mutex_);
    bool ran = false;
    uint64_t seen = 0;
    if (KeptIsCurrent()) {
        seen = saves_;
        if (!work(*machine_)) return true;
        ran = true;  // a change: saved below, under the lock
    }
    // The kept texts stand for every controller the work left alone only
    // when they were made from the machine it changed.
    formatted_.only = ran && formattedIsKept_ ? touched : std::nullopt;
    // Anything but a regular file is refused before a lock file is made beside it.
    if (struct stat st{}; ::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        machine_.reset();
        error = path_ + ": not a regular file";
        return false;
    }
    FileLock lock(path_ + ".lock");
    if (!lock.Locked()) {
        error = path_ + ".lock: " + std::strerror(errno);
        machine_.reset();
        return false;
    }
    const uint64_t saves = lock.Saves();
    // The change stands when no process saved since the kept machine was read;
    // otherwise it is dropped and made again on the machine the file holds.
    if (ran && (saves != seen || !FileUnchanged())) {
        machine_.reset();
        ran = false;
        formatted_.only.reset();
    }
    if (saves != saves_) machine_.reset();
    saves_ = saves;
    if (!ran) {
        if (!Load(error)) return false;  // may save the default machine
        ran = work(*machine_);
    }
    if (ran) {
        if (!Save(error)) return false;
        ++saves_;
    }
    const bool mapped = MapCount(lock.Descriptor());
    if (saves_ != saves) {
        if (mapped)
            SetMappedCount(saves_);
        else
            lock.SetSaves(saves_);
    }
    if (!mapped && count_ != nullptr) {
        // Without the count every command reads under the lock.
        ::munmap(count_, sizeof *count_);
        count_ = nullptr;
    }
    return true;
}

bool MachineStore::Load(std::string& error) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error = path_ + ": " + std::strerror(errno);
            return false;
        }
        machine_ = DefaultMachine();
        formattedIsKept_ = false;
        formatted_.only.reset();
        if (!Save(error)) return false;
        ++saves_;
        return true;
    }
    if (machine_ && FileUnchanged()) return true;
    RemoveStaleTemporaries(path_);
    // Opened without blocking (a FIFO would hold every driver call) and
    // checked again on the descriptor: only a regular file is a machine.
    Fd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        error = path_ + ": " + std::strerror(errno);
        return false;
    }
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        machine_.reset();
        error = path_ + ": not a regular file";
        return false;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = path_ + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, size_t(n));
    }
    std::string why;
    auto machine = ParseMachine(text, why);
    if (!machine) {
        machine_.reset();
        error = path_ + ": " + why;
        return false;
    }
    machine_ = std::move(*machine);
    formattedIsKept_ = false;
    formatted_.only.reset();
    HoldFile(fd.release());
    return true;
}

bool MachineStore::Save(std::string& error) {
    // The new file is written unnamed in the machine file's folder and named
    // only once it is whole: a process killed while writing leaves nothing.
    const auto slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
    Fd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
    std::array<std::string, 2> own;  // the machine's and the adapters' lines
    if (fd.get() < 0 || ::fchmod(fd.get(), 0644) != 0 ||
        !WriteAll(fd.get(), FormatMachinePieces(*machine_, formatted_, own))) {
        error = folder + ": " + std::strerror(errno);
        machine_.reset();
        return false;
    }
    // A fresh name of our own (never an existing file or link) beside the machine file.
    std::string temporary;
    const std::string written = "/proc/self/fd/" + std::to_string(fd.get());
    for (int attempt = 0; temporary.empty() && attempt < 100; ++attempt) {
        const std::string name = path_ + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(attempt);
        if (::linkat(AT_FDCWD, written.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            temporary = name;
        else if (errno != EEXIST)
            break;
    }
    if (temporary.empty()) {
        error = path_ + ".tmp: " + std::strerror(errno);
        machine_.reset();
        return false;
    }
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        error = path_ + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        machine_.reset();
        return false;
    }
    HoldFile(fd.release());  // the file now named by the path
    formattedIsKept_ = true;
    return true;
}

}  // namespace vlmsim
