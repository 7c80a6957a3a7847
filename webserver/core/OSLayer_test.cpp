// Tests of the operating-system layer: semaphores, paths, file searches, locked
// files and their modes, strings, error mapping and the local address list.
#include "core/OSLayer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>
#include <fstream>
#include <string>
#include <thread>

#include "core/OSEvents.h"
#include "core/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Scratch folder of one test. The destructor removes the whole tree, also when an ASSERT leaves
// the test early. Keep it a plain local: a copy would remove the same folder when it ends.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp writes the unique name over the X's, so the pattern must be a writable array. It
        // returns that same array, which is copied into path_ before it goes out of scope.
        char pattern[] = "/tmp/oslayer.XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path_); }
    // Gives a temporary string, so its c_str() lasts only to the end of the full expression. Tests
    // that need the path longer keep it in a std::string.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Keeps the permission, set-id and sticky bits and drops the file type. stat follows links, so a
// link reports its target's mode. A failed stat records a test failure and yields 0 from the
// zeroed status.
mode_t ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next line runs. An existing file is emptied first.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Runs body in a child process and returns its exit status.
template <typename Body>
int InChild(Body body) {
    pid_t child = fork();
    // _exit leaves without running the exit handlers and static destructors inherited from the
    // test process. Only the low 8 bits of the result reach the parent.
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gives -1, which matches neither the 0 nor the 1 that the callers
    // expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OSEventSemaphore, TwoSignalsLetTwoWaitersPassAndAThirdBlocks) {
    int root = 0;
    PoolGroup group = kNewPoolGroup;
    OSEventSemaphore event = OSCreateSemaphoreEvent(&root, &group, ZYMO_HERE);
    ASSERT_NE(event, nullptr);
    // Both signals come before any waiter exists, so they must be counted and kept: the count
    // reaches 2, two waits take it back to 0, and the third blocks.
    OSSignalSemaphoreEvent(event, ZYMO_HERE);
    OSSignalSemaphoreEvent(event, ZYMO_HERE);
    std::atomic<int> passed{0};
    auto waiter = [&] {
        OSWaitForSemaphoreEvent(event, ZYMO_HERE);
        ++passed;
    };
    std::thread a(waiter), b(waiter), c(waiter);
    // Waits at most 12000 * 5 ms = 60 s and stops as soon as two have passed, so a slow machine
    // does not fail the test and a fast one loses no time.
    for (int wait = 0; wait < 12000 && passed < 2; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a third that passed wrongly would show
    EXPECT_EQ(passed.load(), 2);
    OSSignalSemaphoreEvent(event, ZYMO_HERE);  // releases the third
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(passed.load(), 3);
    // Closed only after all three joins, when no thread can still be waiting on it. The call takes
    // the address of the handle so that it can clear it.
    OSCloseSemaphoreEvent(&event, ZYMO_HERE);
    EXPECT_EQ(event, nullptr);
    OSCloseSemaphoreEvent(&event, ZYMO_HERE);  // a cleared handle is left alone
}

TEST(OSThreads, GetAtLeastTheSafeMinimumStack) {
    struct Probe {
        std::atomic<size_t> stack{0};
        std::atomic<bool> done{false};
    } probe;
    auto entry = [](void* raw) {
        auto* p = static_cast<Probe*>(raw);
        pthread_attr_t attributes;
        // Asks for the attributes of the running thread itself, so the test sees the stack it
        // really got and not the size requested.
        pthread_getattr_np(pthread_self(), &attributes);
        size_t size = 0;
        pthread_attr_getstacksize(&attributes, &size);
        // pthread_getattr_np may allocate memory inside the attributes object, which this frees.
        pthread_attr_destroy(&attributes);
        p->stack = size;
        // Set last: once the test sees done it reads the stack size and may return, which ends the
        // life of probe.
        p->done = true;
    };
    // 65536 is below the minimum of 256 * 1024 = 262144, so the thread must get the larger value.
    ASSERT_NE(OSStartThread("probe", entry, 65536, &probe), 0u);
    while (!probe.done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(probe.stack.load(), kMinimumThreadStack);
}

TEST(OSThreads, AReusableThreadRunsTheNextBodyOfItsStackSize) {
    // announced is the marker handed over by the starter, announcedAtStart is what the body found
    // there on entry, and self is the thread's own identifier. Comparing them shows both which
    // thread ran and when the marker arrived.
    struct Probe {
        std::atomic<unsigned long> self{0};
        std::atomic<unsigned long> announced{0};
        std::atomic<unsigned long> announcedAtStart{0};
        std::atomic<bool> done{false};
    };
    OSThreadEntry entry = [](void* argument) {
        auto* p = static_cast<Probe*>(argument);
        // Must be the first step of the body. On a new thread it may still read 0, because the
        // marker is handed over after the thread is made, so the test checks it only for the
        // reused one.
        p->announcedAtStart = p->announced.load();
        p->self = static_cast<unsigned long>(pthread_self());
        p->done = true;
    };
    OSThreadStarted started = [](void* argument, unsigned long marker) {
        static_cast<Probe*>(argument)->announced = marker;
    };
    // Starts one body and returns when its thread has had time to wait again. done is set inside
    // the body, before the thread is back in the waiting state, hence the extra pause after it.
    auto run = [&](Probe* probe, size_t stack) {
        unsigned long marker = OSStartReusableThread("probe", entry, stack, probe, started);
        EXPECT_NE(marker, 0u);
        while (!probe->done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it wait for the next body
        EXPECT_EQ(probe->self.load(), marker);
    };
    // The probes outlive every use: run returns only after the starter's callback and the body
    // have both finished with them.
    Probe first, second, other;
    run(&first, 3 * 65536);
    // Same size as the first run, so the waiting thread must be taken and both bodies must report
    // the same identifier.
    run(&second, 3 * 65536);
    EXPECT_EQ(second.self.load(), first.self.load());
    // A waiting thread learns its marker before its body runs.
    EXPECT_EQ(second.announcedAtStart.load(), second.self.load());
    // The sizes are 196608 and 327680. The first is raised to 262144 and the second stays, so they
    // differ even after the minimum is applied.
    run(&other, 5 * 65536);  // another stack size gets a thread of its own
    EXPECT_NE(other.self.load(), first.self.load());
}

TEST(OSThreads, AReusableThreadKeepsItsRandomGeneratorButNotTheErrorsOfTheLastBody) {
    // A body ends as a request thread does; the next body on the thread finds no error left and
    // the random generator it drew from still there (making one is costly).
    struct Probe {
        std::atomic<unsigned long> self{0};
        std::atomic<const void*> generator{nullptr};
        // Starts at 1 so that the later check for 0 passes only if the body really stored an empty
        // error queue.
        std::atomic<unsigned long> pendingError{1};
        std::atomic<bool> done{false};
    };
    OSThreadEntry entry = [](void* argument) {
        auto* p = static_cast<Probe*>(argument);
        // Read before anything else in the body, so an error seen here can only come from before
        // it. Peeking leaves the queue as it is.
        p->pendingError = ERR_peek_error();
        unsigned char bytes[4];
        RAND_bytes(bytes, sizeof bytes);
        // The address of the calling thread's own public generator. An equal address in the second
        // body means the per-thread state was kept between bodies.
        p->generator = RAND_get0_public(nullptr);
        // Leaves an error on purpose. The OS_ERR_remove_state call after it must clear the error
        // but keep the generator on a reusable thread.
        ERR_raise(ERR_LIB_SSL, ERR_R_INTERNAL_ERROR);
        OS_ERR_remove_state();
        p->self = static_cast<unsigned long>(pthread_self());
        p->done = true;
    };
    Probe first, second;
    for (Probe* probe : {&first, &second}) {
        // Each reuse test has stack sizes of its own (here 9 * 65536), so a thread left waiting by
        // another test cannot take this body.
        EXPECT_NE(OSStartReusableThread("rand", entry, 9 * 65536, probe), 0u);
        while (!probe->done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it wait for the next body
    }
    // The checks below mean something only if one thread ran both bodies, so the test stops here
    // otherwise.
    ASSERT_EQ(second.self.load(), first.self.load());
    EXPECT_EQ(second.pendingError.load(), 0u);
    EXPECT_NE(second.generator.load(), nullptr);
    EXPECT_EQ(second.generator.load(), first.generator.load());
}

// Threads of this process, as the kernel lists them.
size_t ThreadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

TEST(OSThreads, EndingTheWaitingThreadsLeavesNoneAndLaterBodiesStillRun) {
    // Static because the entry must convert to a plain function pointer and so cannot capture. The
    // reset below matters when the test is repeated in one process.
    static std::atomic<int> runs{0};
    runs = 0;
    OSThreadEntry entry = [](void*) {
        unsigned char bytes[4];
        RAND_bytes(bytes, sizeof bytes);  // per-thread TLS library state, as a request thread has
        ++runs;
    };
    ASSERT_TRUE(OSEndWaitingThreads(60000));  // what earlier cases left waiting
    const size_t before = ThreadCount();
    // The number of threads made is not fixed: a later start may reuse a thread whose body has
    // already ended. That is why the test compares counts and does not expect three more.
    for (int i = 0; i < 3; ++i) EXPECT_NE(OSStartReusableThread("wait", entry, 11 * 65536, nullptr), 0u);
    for (int wait = 0; wait < 12000 && runs < 3; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(runs.load(), 3);
    // A thread of an earlier case may end at any time, so only the waiting ones ending is counted.
    const size_t waiting = ThreadCount();

    EXPECT_TRUE(OSEndWaitingThreads(60000));
    size_t after = ThreadCount();
    // OSEndWaitingThreads promises only that the threads have left their TLS library state. The
    // kernel may list them a little longer, so the count is polled until it falls below waiting
    // and is no higher than before.
    for (int wait = 0; wait < 12000 && (after >= waiting || after > before); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        after = ThreadCount();
    }
    EXPECT_LT(after, waiting) << "the threads waited for a next body";
    EXPECT_LE(after, before);
    EXPECT_TRUE(OSEndWaitingThreads(100)) << "nothing left to wait for";

    // Threads are made and reused again afterwards.
    unsigned long first = OSStartReusableThread("again", entry, 11 * 65536, nullptr);
    EXPECT_NE(first, 0u);
    for (int wait = 0; wait < 12000 && runs < 4; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it wait for the next body
    // The pause above lets the first thread go back to waiting. The same marker then proves that
    // reuse works again after an earlier shutdown.
    EXPECT_EQ(OSStartReusableThread("again", entry, 11 * 65536, nullptr), first);
    for (int wait = 0; wait < 12000 && runs < 5; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(runs.load(), 5);
    // Leaves no waiting threads behind for the tests that follow.
    EXPECT_TRUE(OSEndWaitingThreads(60000));
}

TEST(OSThreads, ABurstOfBodiesFromSeveralStartersRunsEachOnce) {
    // Parked threads are handed bodies by four starters at once: none is lost or run twice.
    static std::atomic<int> runs{0};
    static std::atomic<int> seen[400];
    for (auto& s : seen) s = 0;
    runs = 0;
    OSThreadEntry entry = [](void* argument) {
        // The argument is a slot number carried in a pointer and is never dereferenced. Starter 2
        // with i = 37 passes 2 * 100 + 37 = 237, so the four starters fill slots 0 to 399 without
        // overlap.
        ++seen[reinterpret_cast<intptr_t>(argument)];
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Counted after the slot, so when runs reaches 400 every counted body has already marked
        // its slot. One body lost and another run twice would still give 400 here, but slots of 0
        // and 2.
        ++runs;
    };
    std::vector<std::thread> starters;
    for (int s = 0; s < 4; ++s) {
        starters.emplace_back([s, entry] {
            for (intptr_t i = 0; i < 100; ++i) {
                EXPECT_NE(OSStartReusableThread("burst", entry, 7 * 65536, reinterpret_cast<void*>(s * 100 + i)), 0u);
                // A short pause after every tenth start lets bodies end and threads go back to
                // waiting, so both new and waiting threads get used.
                if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    for (auto& t : starters) t.join();
    for (int wait = 0; wait < 6000 && runs < 400; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(runs.load(), 400);
    for (int i = 0; i < 400; ++i) EXPECT_EQ(seen[i].load(), 1) << i;
}

TEST(OSPaths, SplitPathGivesFolderAndName) {
    // The edges: no slash gives the folder ".", a slash only at the start gives an empty folder,
    // and a slash at the end gives an empty name.
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"name", ".", "name"},
        {"/a/b/c", "/a/b", "c"},
        {"/top", "", "top"},
        {"a/", "a", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char folder[64] = {};
        char name[64] = {};
        OSSplitPath(c.path, folder, name);
        EXPECT_STREQ(folder, c.folder);
        EXPECT_STREQ(name, c.name);
    }
    char name[64] = {};
    OSSplitPath("/x/y", nullptr, name);  // no folder buffer: only the name
    EXPECT_STREQ(name, "y");
}

TEST(OSPaths, NormalizePathTurnsBackslashesIntoSlashes) {
    char path[] = "a\\b\\c/d";
    EXPECT_STREQ(OSNormalizePath(path), "a/b/c/d");
}

TEST(OSPaths, MakeFullPathResolvesRelativeParts) {
    TempFolder folder;
    fs::create_directories(folder / "one/two");
    // The current folder belongs to the whole process. It is put back before the TempFolder is
    // removed, and only EXPECT checks stand between, so no early return can skip that.
    fs::path previous = fs::current_path();
    fs::current_path(folder / "one/two");
    // Relative paths start from one/two: "../f" climbs one level to one/f, "../../f" two levels to
    // f in the scratch folder, and an absolute path stays as it is.
    struct Case {
        const char* path;
        std::string expected;
    } cases[] = {
        {"/abs/x", "/abs/x"},      {"./f", folder / "one/two/f"}, {"../f", folder / "one/f"},
        {"../../f", folder / "f"}, {"f", folder / "one/two/f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char buffer[1024];
        EXPECT_EQ(std::string(OSMakeFullPath(buffer, c.path)), c.expected);
    }
    fs::current_path(previous);
}

TEST(OSFileSearch, StarDotStarMatchesEveryEntryNotBeginningWithADot) {
    TempFolder folder;
    // "b" has no dot and must still match "*.*", which an ordinary shell pattern would not do.
    for (const char* name : {"a.txt", "b", "c.bug", ".hidden"}) WriteFile(folder / name, "x");
    OSFindRecord record{};
    long handle = OSFindFirstFile((folder / "*.*").c_str(), &record);
    ASSERT_NE(handle, -1);
    std::set<std::string> found;
    // OSFindFirstFile has already filled the record with the first match, so it is used before the
    // next one is asked for.
    do {
        found.insert(record.name);
        EXPECT_EQ(record.size, 1u);
    } while (OSFindNextFile(handle, &record) == 0);
    OSFindClose(handle);
    EXPECT_EQ(found, (std::set<std::string>{"a.txt", "b", "c.bug"}));
}

TEST(OSFileSearch, PatternSelectsAndMissingFolderGivesMinusOne) {
    TempFolder folder;
    for (const char* name : {"a.bug", "b.bug", "c.txt"}) WriteFile(folder / name, "x");
    OSFindRecord record{};
    long handle = OSFindFirstFile((folder / "*.bug").c_str(), &record);
    ASSERT_NE(handle, -1);
    int count = 0;
    do ++count;
    while (OSFindNextFile(handle, &record) == 0);
    OSFindClose(handle);
    EXPECT_EQ(count, 2);
    // No match and a missing folder both give -1, and neither leaves a handle to close.
    EXPECT_EQ(OSFindFirstFile((folder / "*.none").c_str(), &record), -1);
    EXPECT_EQ(OSFindFirstFile((folder / "missing/*.*").c_str(), &record), -1);
}

TEST(OSFiles, SetFileModeMakesFoldersAndFilesPrivate) {
    TempFolder folder;
    fs::create_directory(folder / "sub");
    WriteFile(folder / "file", "x");
    // Starts from the widest modes, so the private modes found later can only come from
    // OSSetFileMode.
    chmod((folder / "sub").c_str(), 0777);
    chmod((folder / "file").c_str(), 0666);
    // Success is 1 and failure 0 here, unlike the folder calls, which return 0 and -1.
    EXPECT_EQ(OSSetFileMode((folder / "sub").c_str()), 1);
    EXPECT_EQ(OSSetFileMode((folder / "file").c_str()), 1);
    EXPECT_EQ(ModeOf(folder / "sub"), 0700u);
    EXPECT_EQ(ModeOf(folder / "file"), 0600u);
    EXPECT_EQ(OSSetFileMode((folder / "missing").c_str()), 0);
}

TEST(OSFiles, CopyFileCopiesAndAMissingSourceCreatesNothing) {
    TempFolder folder;
    // The create argument is 1, yet a missing source must not leave an empty target behind.
    EXPECT_EQ(OSCopyFile((folder / "missing").c_str(), (folder / "target").c_str(), 1), 0);
    EXPECT_FALSE(fs::exists(folder / "target"));
    WriteFile(folder / "source", "contents");
    // The old text has 25 characters and the new one 8, so a copy that did not shorten the target
    // would leave a visible tail.
    WriteFile(folder / "target", "older and longer contents");
    EXPECT_EQ(OSCopyFile((folder / "source").c_str(), (folder / "target").c_str(), 0), 1);
    EXPECT_EQ(ReadFile(folder / "target"), "contents");
    EXPECT_EQ(OSCopyFileToPath((folder / "source").c_str(), (folder / "new/deeper/copy").c_str()), 1);
    EXPECT_EQ(ReadFile(folder / "new/deeper/copy"), "contents");
}

TEST(OSFolders, MakeDirectoryModesIgnoreTheUmask) {
    TempFolder folder;
    // A umask of 077 would cut 0755 down to 0700, so the shared folder gets its mode only if the
    // layer sets it explicitly. The umask is process-wide and is restored below.
    mode_t previous = umask(077);
    EXPECT_EQ(OSMakeDirectory((folder / "shared").c_str()), 0);
    EXPECT_EQ(OSMakePrivateDirectory((folder / "private").c_str()), 0);
    umask(0);
    EXPECT_EQ(OSMakePrivateDirectory((folder / "private2").c_str()), 0);
    umask(previous);
    EXPECT_EQ(ModeOf(folder / "shared"), 0755u);
    EXPECT_EQ(ModeOf(folder / "private"), 0700u);
    EXPECT_EQ(ModeOf(folder / "private2"), 0700u);
    EXPECT_EQ(OSMakeDirectory((folder / "shared").c_str()), -1);
}

TEST(OSLockedFile, CreatesWithTheCallersModeWhateverTheUmask) {
    TempFolder folder;
    // With umask 077 a plain open would turn 0664 into 0600, and with 0777 it would leave no bits
    // at all. Each case must still end with exactly its own mode.
    struct Case {
        mode_t umaskValue;
        mode_t mode;
    } cases[] = {{077, 0664}, {0, 0600}, {022, 0664}, {0777, 0600}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.umaskValue << " " << c.mode);
        // Each case needs a new name, because the mode applies only to a file the call creates.
        std::string name = "f";
        name += std::to_string(n++);
        std::string path = folder / name;
        mode_t previous = umask(c.umaskValue);
        int fd = OSOpenLockedFile(path.c_str(), O_RDWR | O_CREAT, kLockWrite, c.mode);
        // Restored before the ASSERT, which could otherwise leave the test with the changed umask
        // in force.
        umask(previous);
        ASSERT_GE(fd, 0);
        close(fd);
        EXPECT_EQ(ModeOf(path), c.mode);
    }
}

TEST(OSLockedFile, AWriteNeverGoesThroughALinkAndOnlyARegularFileIsOpened) {
    TempFolder folder;
    const std::string target = folder / "target";
    WriteFile(target, "keep");
    // Differs from the 0644 passed to the calls below, so a change of the target's mode would
    // show.
    chmod(target.c_str(), 0640);
    ASSERT_EQ(symlink(target.c_str(), (folder / "link").c_str()), 0);
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((folder / "folder").c_str(), 0700), 0);
    // A link is accepted only for reading. Opening a fifo for reading normally blocks until a
    // writer comes, so that case also shows that the call returns at once.
    struct Case {
        const char* name;
        int flags;
        bool opened;
    } cases[] = {
        {"link", O_RDWR | O_CREAT, false},    {"link", O_RDWR | O_CREAT | O_TRUNC, false},
        {"link", O_WRONLY | O_APPEND, false}, {"link", O_RDONLY, true},
        {"fifo", O_RDWR | O_CREAT, false},    {"fifo", O_RDONLY, false},
        {"folder", O_RDONLY, false},          {"target", O_RDWR, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << std::hex << c.flags);
        int fd = OSOpenLockedFile((folder / c.name).c_str(), c.flags, kLockNone, 0644);
        EXPECT_EQ(fd >= 0, c.opened);
        if (fd >= 0) close(fd);
        // Checked after every case: an open with O_TRUNC that went through the link would have
        // emptied the target.
        EXPECT_EQ(ReadFile(target), "keep");
        EXPECT_EQ(ModeOf(target), 0640u);
    }
}

TEST(OSLockedFile, NeverChangesTheModeOfAnExistingFileAndHonoursExclusive) {
    TempFolder folder;
    std::string path = folder / "existing";
    WriteFile(path, "keep");
    chmod(path.c_str(), 0640);
    int fd = OSOpenLockedFile(path.c_str(), O_RDWR | O_CREAT, kLockWrite, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(ReadFile(path), "keep");

    // Cleared so that EEXIST below can only come from this call.
    errno = 0;
    EXPECT_EQ(OSOpenLockedFile(path.c_str(), O_RDWR | O_CREAT | O_EXCL, kLockWrite, 0600), -1);
    EXPECT_EQ(errno, EEXIST);

    fd = OSOpenLockedFile(path.c_str(), O_RDWR | O_TRUNC, kLockWrite, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(ReadFile(path), "");
    // Without O_CREAT a missing file is refused and not made.
    EXPECT_EQ(OSOpenLockedFile((folder / "absent").c_str(), O_RDWR, kLockWrite, 0600), -1);
}

TEST(OSLockedFile, ReadOnlyOpensShareTheFileAndKeepWritersOut) {
    TempFolder folder;
    std::string path = folder / "shared";
    WriteFile(path, "data");
    // kLockWrite on a read-only open takes a shared lock, so a second reader gets in and a writer
    // does not.
    int reader = OSOpenLockedFile(path.c_str(), O_RDONLY, kLockWrite, 0664);
    ASSERT_GE(reader, 0);
    // The second open runs in another process, since record locks of one process do not conflict
    // with each other. The child returns 0 when the file opened and 1 when it was refused.
    EXPECT_EQ(InChild([&] { return OSOpenLockedFile(path.c_str(), O_RDONLY, kLockWrite, 0664) >= 0 ? 0 : 1; }), 0);
    EXPECT_EQ(InChild([&] { return OSOpenLockedFile(path.c_str(), O_RDWR, kLockWrite, 0664) >= 0 ? 0 : 1; }), 1);
    close(reader);
    int writer = OSOpenLockedFile(path.c_str(), O_RDWR, kLockWrite, 0664);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(InChild([&] { return OSOpenLockedFile(path.c_str(), O_RDONLY, kLockWrite, 0664) >= 0 ? 0 : 1; }), 1);
    // An open with kLockNone asks for no lock and so succeeds beside the writer: the locks bind
    // only those who ask for them.
    EXPECT_EQ(InChild([&] { return OSOpenLockedFile(path.c_str(), O_RDWR, kLockNone, 0664) >= 0 ? 0 : 1; }), 0);
    close(writer);
}

TEST(OSStrings, StrNICmpComparesCaseBlindAndByLengthWhenOneEnds) {
    // When one text ends inside the first n characters the result is -1 or 1. "Abc" against "abcd"
    // gives -1 with n = 10 but 0 with n = 3, and n = 0 always compares equal.
    struct Case {
        const char* a;
        const char* b;
        size_t n;
        int expected;
    } cases[] = {
        {"Abc", "abcd", 10, -1},       {"Abc", "abcd", 3, 0},   {"abcd", "ABC", 10, 1},
        {"abc", "abd", 10, 'c' - 'd'}, {"same", "SAME", 10, 0}, {"x", "y", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.n);
        EXPECT_EQ(OSStrNICmp(c.a, c.b, c.n), c.expected);
    }
}

TEST(OSStrings, TokenizeSplitsOutsideQuotesAndKeepsTheRestAfterASemicolon) {
    // A maximum of 0 sets no limit, while 2 leaves the rest in the second token, "b c d". Quotes
    // stay in the token, a line end or the character 0x1A ends the text, and after a semicolon
    // separators no longer split.
    struct Case {
        const char* text;
        const char* separators;
        int maximum;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a b  c", " ", 0, {"a", "b", "c"}},
        {"a,\"b,c\",d\r\nignored", ",", 0, {"a", "\"b,c\"", "d"}},
        {"a b;c d e", " ", 0, {"a", "b;c d e"}},
        {"a b c d", " ", 2, {"a", "b c d"}},
        {"x\x1Ay", " ", 0, {"x"}},
        {"", " ", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A writable copy for each case. It must outlive the checks below, which read the tokens
        // after the call.
        std::string text = c.text;
        char* tokens[16] = {};
        int count = OSTokenize(text.data(), tokens, c.separators, c.maximum);
        // Stops on a wrong count, since the loop below indexes the expected tokens with it.
        ASSERT_EQ(count, static_cast<int>(c.tokens.size()));
        for (int i = 0; i < count; ++i) EXPECT_EQ(std::string(tokens[i]), c.tokens[static_cast<size_t>(i)]);
    }
}

TEST(OSStrings, DefaultLanguageFollowsLang) {
    // Both spellings of jp give "jpn"; another language or no LANG at all gives "ENG". The last
    // case leaves LANG unset for the rest of the process.
    struct Case {
        const char* lang;
        const char* expected;
    } cases[] = {{"JP_jp", "jpn"}, {"jp", "jpn"}, {"en_US.UTF-8", "ENG"}, {nullptr, "ENG"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang != nullptr ? c.lang : "unset");
        if (c.lang != nullptr)
            setenv("LANG", c.lang, 1);
        else
            unsetenv("LANG");
        EXPECT_STREQ(OSDefaultLanguage(), c.expected);
    }
}

TEST(OSErrors, LastErrorHidesErrorsNotWorthReporting) {
    struct Case {
        int error;
        int expected;
    } cases[] = {
        {ECONNRESET, 0},         {ENOENT, 0}, {EINVAL, 0}, {EMFILE, 0}, {EPROTO, 0}, {ECONNREFUSED, ECONNREFUSED},
        {EADDRINUSE, EADDRINUSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Set directly before the call, because OSGetLastError reads errno and anything in between
        // could change it.
        errno = c.error;
        EXPECT_EQ(OSGetLastError("test"), c.expected);
    }
    int bad = EBADF;
    int again = EAGAIN;
    EXPECT_EQ(OSReceiveError(&bad), EBADF);
    EXPECT_EQ(OSReceiveError(&again), 0);
    EXPECT_TRUE(OSIsAddressInUse(EADDRINUSE));
    // A bind refused for lack of permission counts as an address in use as well.
    EXPECT_TRUE(OSIsAddressInUse(EACCES));
    EXPECT_FALSE(OSIsAddressInUse(ECONNREFUSED));
    EXPECT_TRUE(OSIsTimeout(ETIMEDOUT));
}

TEST(OSAddresses, LocalListSkipsLoopbackAndHoldsTheOtherAddresses) {
    ifaddrs* all = nullptr;
    ASSERT_EQ(getifaddrs(&all), 0);
    // Gathered straight from the interfaces, independently of the layer. A set, because neither
    // the order nor repeated addresses matter.
    std::set<uint32_t> expected;
    for (ifaddrs* entry = all; entry != nullptr; entry = entry->ifa_next)
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
            uint32_t address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
            if (address != htonl(INADDR_LOOPBACK)) expected.insert(address);
        }
    freeifaddrs(all);

    // Called for its side effect of filling the local address list. The result may be null, which
    // is checked before it is used.
    hostent* entry = OSGetHostByName("localhost");
    std::set<uint32_t> listed;
    for (char** p = OSLocalAddressList(); *p != nullptr; ++p) listed.insert(*reinterpret_cast<uint32_t*>(*p));
    EXPECT_EQ(listed.count(htonl(INADDR_LOOPBACK)), 0u);
    // With more than 14 addresses the list can hold only some of them, so the full comparison is
    // made only when all fit.
    if (expected.size() <= static_cast<size_t>(kMaxLocalAddresses)) {
        EXPECT_EQ(listed, expected);
    }
    hostent* again = OSGetHostByName("localhost");  // once the list is filled, answers stay the resolver's
    if (entry != nullptr && again != nullptr && !listed.empty()) {
        EXPECT_NE(again->h_addr_list, OSLocalAddressList());
    }
}

TEST(OSCriticalSections, InvalidNumbersAreIgnored) {
    // Valid numbers run from 0 to 8, so 9 is the first one past the end and -1 the one before the
    // start.
    OSCriticalSection(9, ZYMO_HERE);
    OSEndCriticalSection(9, ZYMO_HERE);
    OSCriticalSection(-1, ZYMO_HERE);
    OSEndCriticalSection(-1, ZYMO_HERE);
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);  // still usable afterwards
    // There is no value to check: reaching this point without a crash or a deadlock is the result.
    SUCCEED();
}

}  // namespace
