// Linux implementation of the web server's operating-system layer.
#include "core/OSLayer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DebugCategories.h"
#include "core/Redaction.h"

// ---------------------------------------------------------------- trace

namespace {

// Gives the server its threads, semaphores, numbered critical sections, TLS library locks, sockets
// and file calls on Linux. Trace output goes through the writers installed here by
// OSSetTraceWriters; until then trace calls do nothing. State shared by the whole process sits in
// function-local statics, made at first use. Reusable threads park between bodies and are handed
// new work by OSStartReusableThread, until they stay idle too long or OSEndWaitingThreads ends
// them. File routines that write open without following a link and accept regular files only.
std::atomic<const OSTraceWriters*> traceWriters{nullptr};

// Returns 0 until writers are installed, so a test of the form TraceOn(...) && Trace(...) skips
// the formatting as well. The acquire load pairs with the release store in OSSetTraceWriters: a
// thread that sees the pointer also sees the table behind it.
uint32_t TraceOn(uint32_t mask) {
    const OSTraceWriters* writers = traceWriters.load(std::memory_order_acquire);
    return writers != nullptr ? writers->categoryOn(mask) : 0;
}

__attribute__((format(printf, 1, 2))) int Trace(const char* format, ...) {
    const OSTraceWriters* writers = traceWriters.load(std::memory_order_acquire);
    if (writers == nullptr) return 0;
    va_list values;
    va_start(values, format);
    int written = writers->print(format, values);
    va_end(values);
    return written;
}

// Without taking critical section 1: the critical sections' own trace, which would take it again.
__attribute__((format(printf, 1, 2))) int TraceHeld(const char* format, ...) {
    const OSTraceWriters* writers = traceWriters.load(std::memory_order_acquire);
    if (writers == nullptr) return 0;
    va_list values;
    va_start(values, format);
    int written = writers->printHeld(format, values);
    va_end(values);
    return written;
}

}  // namespace

// Only the pointer is kept, so the table must stay alive as long as a thread may trace. A null
// pointer switches the trace off.
void OSSetTraceWriters(const OSTraceWriters* writers) { traceWriters.store(writers, std::memory_order_release); }

namespace {

// ---- threads ----

struct ThreadStart {
    OSThreadEntry entry;
    void* argument;
};

// Entry point of the threads started here. It takes over the ThreadStart record that the starter
// released, and frees it when the body returns.
void* RunThread(void* raw) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
    start->entry(start->argument);
    return nullptr;
}

// ---- critical sections: process-wide by design ----

// Made with the first use (a thread-safe static), so that no lock is ever used
// before it exists; OSInitializeCriticalSections makes them again after a release.
// The sections are held for short stretches: a waiter spins a little before it sleeps, which
// spares the hand-off through the kernel.
int InitSectionMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    int rc = pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return rc;
}

// The mutexes and the created flag belong together: a release destroys the mutexes and clears the
// flag, and the next entry into a section sees that and makes them again.
struct ProcessCriticalSections {
    ProcessCriticalSections() {
        for (pthread_mutex_t& mutex : mutexes) InitSectionMutex(&mutex);
    }
    pthread_mutex_t mutexes[kCriticalSectionCount];
    bool created = true;
};
ProcessCriticalSections& ProcessLocks() {
    static ProcessCriticalSections locks;
    return locks;
}

// ---- TLS library locks ----

struct CryptoLocks {
    // While count is 0 the locking callback turns every lock number away, so the count is raised
    // only after the mutexes exist.
    std::unique_ptr<pthread_mutex_t[]> mutexes;
    int count = 0;
};
CryptoLocks& ProcessCryptoLocks() {
    static CryptoLocks locks;
    return locks;
}

// ---- local addresses, filled once per process ----

struct LocalAddressList {
    in_addr addresses[kMaxLocalAddresses] = {};
    // One entry more than there are addresses, for the null that ends the list as in a hostent.
    // The entries point into the addresses array of this same object, so the list must not be
    // copied or moved.
    char* pointers[kMaxLocalAddresses + 1] = {};
    int count = 0;
    bool gathered = false;
};
LocalAddressList& ProcessLocalAddresses() {
    static LocalAddressList list;
    return list;
}

// Gathers the machine's IPv4 addresses from the interface list, 127.0.0.1 excepted.
void GatherLocalAddresses(LocalAddressList& list) {
    // Set before the interfaces are read, so a failed reading also counts as gathered and
    // OSLocalAddressList does not try again on each call.
    list.gathered = true;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return;
    // Converted once to network order, the order in which sin_addr holds its value, so the two can
    // be compared directly.
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    for (ifaddrs* entry = all; entry != nullptr && list.count < kMaxLocalAddresses; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        in_addr address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if (address.s_addr == loopback) continue;
        list.addresses[list.count] = address;
        list.pointers[list.count] = reinterpret_cast<char*>(&list.addresses[list.count]);
        ++list.count;
    }
    list.pointers[list.count] = nullptr;
    freeifaddrs(all);
}

// ---- file searches ----

struct FindSearch {
    DIR* folder;
    char path[1024];
    // Room for a pattern of 256 characters and its terminator; OSFindFirstFile turns longer ones
    // away before it copies.
    char pattern[257];
};

// Reads on from where the folder stream stands until a name matches, so the first and the next
// search share it. False means that no further name matched. FNM_PERIOD keeps names with a leading
// dot, "." and ".." among them, out of a pattern such as "*".
bool FillFindRecord(FindSearch* search, OSFindRecord* record) {
    while (dirent* entry = readdir(search->folder)) {
        if (fnmatch(search->pattern, entry->d_name, FNM_PATHNAME | FNM_PERIOD) != 0) continue;
        std::snprintf(record->name, sizeof record->name, "%s", entry->d_name);
        record->inode = entry->d_ino;
        record->offset = entry->d_off;
        record->recordLength = entry->d_reclen;
        // Large enough for the longest parts: a path of 1023 characters, the slash, a name of 255
        // and the terminator make 1280 bytes.
        char full[1300];
        std::snprintf(full, sizeof full, "%s/%s", search->path, entry->d_name);
        struct stat status {};
        if (stat(full, &status) == 0) {
            record->mode = status.st_mode & 0xFFFF;
            record->changeTime = static_cast<uint32_t>(status.st_ctime);
            record->accessTime = static_cast<uint32_t>(status.st_atime);
            record->writeTime = static_cast<uint32_t>(status.st_mtime);
            record->size = static_cast<uint32_t>(status.st_size);
        }
        return true;
    }
    return false;
}

// Descriptor owner for the copy routines.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Asks the open descriptor, not the path, so the answer is about the very object that is read or
// written afterwards.
bool IsRegularFile(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// A write may take fewer bytes than offered, so the loop goes on from the first byte not taken. An
// interrupted call is repeated; any other error gives false, with part of the data possibly
// written.
bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- threads

namespace {

// Starts a detached thread running entry; the trace names shown, the body the caller asked for.
unsigned long StartDetachedThread(const char* name, OSThreadEntry shown, OSThreadEntry entry, size_t stackSize,
                                  void* argument) {
    TraceOn(kDbgThreads) && Trace("OSStartThread '%s' %08lX\n", name, reinterpret_cast<unsigned long>(shown));
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return 0;
    // Requests below the minimum are raised to it, so a stack size of 0 simply means the default
    // of this layer.
    size_t stack = stackSize > kMinimumThreadStack ? stackSize : kMinimumThreadStack;
    pthread_attr_setstacksize(&attributes, stack);
    // Nobody joins these threads: detached, they give back their stack and record by themselves
    // when they end.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto start = std::make_unique<ThreadStart>(ThreadStart{entry, argument});
    pthread_t thread{};
    int rc = pthread_create(&thread, &attributes, RunThread, start.get());
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        Trace("OSStartThread '%s' error %d\n", name, rc);
        return 0;
    }
    // Released only after pthread_create succeeded; on failure the unique_ptr still owns the
    // record and frees it.
    start.release();  // the thread owns it now
    return static_cast<unsigned long>(thread);
}

}  // namespace

unsigned long OSStartThread(const char* name, OSThreadEntry entry, size_t stackSize, void* argument) {
    return StartDetachedThread(name, entry, entry, stackSize, argument);
}

namespace {

// A thread of OSStartReusableThread waits here between two bodies. Its starter hands it the
// next body under the park's lock and wakes it after the lock is left, so the woken thread
// does not wait for that lock again.
struct ParkedThread {
    // The record lives on the stack of the parked thread itself. Others may touch it only while
    // that thread is in the waiting list, or after they took it out and before they post wake.
    sem_t wake;
    OSThreadEntry entry = nullptr;
    void* argument = nullptr;
    size_t stackSize = 0;
    unsigned long marker = 0;
};

// One lock guards the list, the count and the flag, so that parking, being taken and closing down
// exclude each other.
struct ThreadPark {
    std::mutex lock;
    std::vector<ParkedThread*> waiting;
    // Threads of OSStartReusableThread that have not yet left their TLS library state.
    int alive = 0;
    // While set, a thread that ends a body ends instead of waiting for the next.
    bool closing = false;
    std::condition_variable ended;
};

// Never destroyed: parked threads may still wait on it while the process ends.
ThreadPark& Park() {
    static ThreadPark* park = new ThreadPark;
    return *park;
}

// With 256 threads waiting already, a thread that ends its body ends too; a parked one gives up
// after 10 seconds without work.
constexpr size_t kMostParkedThreads = 256;
constexpr long kParkedThreadIdleSeconds = 10;

struct ReusableStart {
    OSThreadEntry entry;
    void* argument;
    size_t stackSize;
};

// Waits for the wake signal until the deadline; false when it did not come.
bool AwaitWake(sem_t* wake, const timespec& deadline) {
    for (;;) {
        if (sem_clockwait(wake, CLOCK_MONOTONIC, &deadline) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void AwaitWake(sem_t* wake) {
    while (sem_wait(wake) != 0 && errno == EINTR) {
    }
}

// Set on a thread that runs one body after another: its TLS library state (the random
// generator above all, costly to make) outlives each body and goes when the thread ends.
thread_local bool onReusableThread = false;

// Runs a body, then waits a while for the next one instead of ending.
void RunReusable(void* raw) {
    onReusableThread = true;
    std::unique_ptr<ReusableStart> start(static_cast<ReusableStart*>(raw));
    ParkedThread self;
    sem_init(&self.wake, 0, 0);
    self.stackSize = start->stackSize;
    self.marker = static_cast<unsigned long>(pthread_self());
    OSThreadEntry entry = start->entry;
    void* argument = start->argument;
    // Freed before the first body runs, since the loop may keep this thread alive for a long time.
    start.reset();
    ThreadPark& park = Park();
    while (entry != nullptr) {
        entry(argument);
        {
            // The test and the entry into the list happen under one hold of the lock. Otherwise
            // OSEndWaitingThreads could empty the list in between and this thread would park
            // unnoticed.
            std::lock_guard<std::mutex> hold(park.lock);
            if (park.closing || park.waiting.size() >= kMostParkedThreads) break;
            self.entry = nullptr;
            park.waiting.push_back(&self);
        }
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += kParkedThreadIdleSeconds;
        if (!AwaitWake(&self.wake, deadline)) {
            std::unique_lock<std::mutex> hold(park.lock);
            // At a timeout the list tells who was faster. Still listed means that no starter chose
            // this thread, so it takes itself out and ends. Missing means that work was already
            // assigned, and leaving now would lose that work and destroy the semaphore before the
            // starter posts it.
            auto at = std::find(park.waiting.begin(), park.waiting.end(), &self);
            if (at != park.waiting.end()) {
                park.waiting.erase(at);
                break;
            }
            // Taken as the wait ended: the starter's signal follows.
            hold.unlock();
            AwaitWake(&self.wake);
        }
        entry = self.entry;
        argument = self.argument;
    }
    sem_destroy(&self.wake);
    // The TLS library state goes before alive is lowered, so a caller of OSEndWaitingThreads that
    // sees 0 knows that these threads are done with the library.
    OPENSSL_thread_stop();
    std::lock_guard<std::mutex> hold(park.lock);
    --park.alive;
    park.ended.notify_all();
}

}  // namespace

// Prefers a parked thread with the same stack size and starts a new one when there is none. The
// entry has to return: a body that leaves through OSEndThread skips the bookkeeping at the end of
// RunReusable. The result is the thread's number, or 0 when no thread could be started.
unsigned long OSStartReusableThread(const char* name, OSThreadEntry entry, size_t stackSize, void* argument,
                                    OSThreadStarted started) {
    size_t stack = stackSize > kMinimumThreadStack ? stackSize : kMinimumThreadStack;
    ParkedThread* parked = nullptr;
    {
        ThreadPark& park = Park();
        std::lock_guard<std::mutex> hold(park.lock);
        // Searches from the back, so the thread parked last is used first and those idle the
        // longest can reach their time limit. In the condition i-- > 0 the index is tested before
        // it is lowered, which lets the unsigned counter stop at 0.
        for (size_t i = park.waiting.size(); i-- > 0 && parked == nullptr;) {
            if (park.waiting[i]->stackSize != stack) continue;
            parked = park.waiting[i];
            park.waiting.erase(park.waiting.begin() + static_cast<std::ptrdiff_t>(i));
            parked->entry = entry;
            parked->argument = argument;
        }
    }
    if (parked != nullptr) {
        TraceOn(kDbgThreads) && Trace("OSStartThread '%s' %08lX\n", name, reinterpret_cast<unsigned long>(entry));
        // Copied before the post: once awake, the thread may run its body and end, and its record
        // on the stack would be gone.
        unsigned long marker = parked->marker;
        // Called while the thread still sleeps, so whatever the callback records is in place
        // before the body begins.
        if (started != nullptr) started(argument, marker);
        sem_post(&parked->wake);
        return marker;
    }
    // Stores the raised size, not the requested one, because later searches compare it with a size
    // raised in the same way.
    auto start = std::make_unique<ReusableStart>(ReusableStart{entry, argument, stack});
    ThreadPark& park = Park();
    {
        std::lock_guard<std::mutex> hold(park.lock);
        // Counted before the thread exists. If it counted itself, OSEndWaitingThreads could find 0
        // while a thread was just starting; a failed start takes the count back below.
        ++park.alive;
    }
    unsigned long thread = StartDetachedThread(name, entry, RunReusable, stack, start.get());
    if (thread != 0) {
        start.release();  // the thread owns it now
        if (started != nullptr) started(argument, thread);
    } else {
        std::lock_guard<std::mutex> hold(park.lock);
        --park.alive;
    }
    return thread;
}

// Ends the parked threads and waits up to the given time for all reusable threads to finish. False
// means that some were still alive at the end, for example in a long body.
bool OSEndWaitingThreads(long milliseconds) {
    ThreadPark& park = Park();
    std::unique_lock<std::mutex> hold(park.lock);
    park.closing = true;
    std::vector<ParkedThread*> woken;
    // The swap takes all waiting threads out of the list at once. One whose wait times out now no
    // longer finds itself there and waits for the signal sent below, so its record stays valid
    // until the post.
    woken.swap(park.waiting);
    for (ParkedThread* parked : woken) parked->entry = nullptr;
    hold.unlock();
    for (ParkedThread* parked : woken) sem_post(&parked->wake);
    hold.lock();
    // The wait leaves the lock while it sleeps, which the ending threads need to lower alive. The
    // condition is tested first, so with no thread alive it returns at once.
    const bool ended =
        park.ended.wait_for(hold, std::chrono::milliseconds(milliseconds), [&park] { return park.alive == 0; });
    // Parking is allowed again afterwards, also after a timeout, so the layer can go on starting
    // reusable threads.
    park.closing = false;
    return ended;
}

void OSEndThread(const char* name) {
    TraceOn(kDbgThreads) && Trace("OSEndThread '%s'\n", name);
    pthread_exit(nullptr);
}

// Called when a body is finished with the TLS library. A reusable thread only empties its error
// queue, so the next body does not see old errors; other threads give up their whole library
// state.
void OS_ERR_remove_state() {
    TraceOn(kDbgThreads) &&
        Trace("OS_ERR_remove_state() releasing error state for thread '%d'\n", static_cast<int>(getpid()));
    // A thread that serves the next body keeps the rest until it ends.
    if (onReusableThread)
        ERR_clear_error();
    else
        OPENSSL_thread_stop();
}

// ---------------------------------------------------------------- semaphores

int CreateMutex(MutexSemaphore* semaphore, const char* tag, int line) {
    int rc = pthread_mutex_init(&semaphore->mutex, nullptr);
    if (rc == 0) {
        rc = pthread_cond_init(&semaphore->condition, nullptr);
        // Undoes the first step when the second fails, so a caller that gets an error has nothing
        // to close.
        if (rc != 0) pthread_mutex_destroy(&semaphore->mutex);
    }
    semaphore->count = 0;
    if (rc != 0) Trace("CreateMutex %s#%d error %d\n", tag, line, rc);
    return rc;
}

// No thread may still wait or hold the mutex. Both parts are destroyed even if the first fails,
// and the first error is the one returned.
int CloseMutexSemaphore(MutexSemaphore* semaphore, const char* tag, int line) {
    int rc = pthread_mutex_destroy(&semaphore->mutex);
    int rc2 = pthread_cond_destroy(&semaphore->condition);
    if (rc == 0) rc = rc2;
    if (rc != 0)
        Trace("CloseMutexSemaphore %016lX %s#%d error %d\n", reinterpret_cast<unsigned long>(semaphore), tag, line, rc);
    return rc;
}

int SignalMutexSemaphore(MutexSemaphore* semaphore, const char* tag, int line) {
    unsigned long address = reinterpret_cast<unsigned long>(semaphore);
    int rc = pthread_mutex_lock(&semaphore->mutex);
    if (rc != 0) {
        Trace("SignalMutexSemaphore %016lX %s#%d error %d\n", address, tag, line, rc);
        return rc;
    }
    if (semaphore->count == 0) {
        rc = pthread_cond_signal(&semaphore->condition);
        if (rc != 0) Trace("SignalMutexSemaphore %016lX %s#%d error %d\n", address, tag, line, rc);
    }
    // Raised even when the condition could not be signalled, so a thread that comes to wait later
    // still finds the signal.
    ++semaphore->count;
    int unlock = pthread_mutex_unlock(&semaphore->mutex);
    if (unlock != 0) {
        Trace("OSSignalSemaphoreEvent %016lX %s#%d error %d\n", address, tag, line, unlock);
        return unlock;
    }
    return rc;
}

// Takes one signal from the count and sleeps while there is none. A signal sent before the wait is
// therefore not lost: with a count of 2, two waits pass without sleeping.
int WaitForMutexSemaphore(MutexSemaphore* semaphore, const char* tag, int line) {
    unsigned long address = reinterpret_cast<unsigned long>(semaphore);
    int rc = pthread_mutex_lock(&semaphore->mutex);
    if (rc != 0) {
        Trace("WaitForMutexSemaphore %016lX %s#%d error %d\n", address, tag, line, rc);
        return rc;
    }
    // A loop and not a single test, because a condition wait may return without a signal or after
    // another thread has taken the count.
    while (semaphore->count == 0) {
        rc = pthread_cond_wait(&semaphore->condition, &semaphore->mutex);
        if (rc != 0) {
            Trace("WaitForMutexSemaphore %016lX %s#%d error %d\n", address, tag, line, rc);
            break;
        }
    }
    // After a failed wait the count can still be 0, and lowering it then would make it negative.
    if (semaphore->count > 0) --semaphore->count;
    pthread_mutex_unlock(&semaphore->mutex);
    return rc;
}

// ---------------------------------------------------------------- critical sections

int OSInitializeCriticalSections(const char* tag, int line) {
    ProcessCriticalSections& locks = ProcessLocks();
    bool trace = TraceOn(kDbgThreads) != 0;
    // The first use has already made the mutexes, so the usual call only writes its trace lines.
    // Making a mutex again while it may be held would break the lock.
    if (locks.created) {
        for (int n = 0; n < kCriticalSectionCount && trace; ++n)
            TraceHeld("OSInitializeCriticalSections %d %s#%d\n", n, tag, line);
        return 0;
    }
    for (int n = 0; n < kCriticalSectionCount; ++n) {
        if (trace) TraceHeld("OSInitializeCriticalSections %d %s#%d\n", n, tag, line);
        int rc = InitSectionMutex(&locks.mutexes[n]);
        if (rc != 0) {
            TraceHeld("OSInitializeCriticalSections %d %s#%d errno %d\n", n, tag, line, rc);
            return rc;
        }
    }
    // Set only after all mutexes were made; a failure returns earlier and leaves the sections
    // marked as not created.
    locks.created = true;
    return 0;
}

// To be called when no section is held or waited for. It goes on after an error, so the remaining
// mutexes are destroyed as well, and the last error is returned. A second call finds the flag
// cleared and does nothing.
int OSReleaseCriticalSections(const char* tag, int line) {
    ProcessCriticalSections& locks = ProcessLocks();
    if (!locks.created) return 0;
    bool trace = TraceOn(kDbgThreads) != 0;
    int result = 0;
    for (int n = 0; n < kCriticalSectionCount; ++n) {
        if (trace) TraceHeld("OSReleaseCriticalSections %d %s#%d\n", n, tag, line);
        int rc = pthread_mutex_destroy(&locks.mutexes[n]);
        if (rc != 0) {
            TraceHeld("OSReleaseCriticalSections %d %s#%d errno %d\n", n, tag, line, rc);
            result = rc;
        }
    }
    locks.created = false;
    return result;
}

// Enters a numbered section. An invalid number is traced and locks nothing, and
// OSEndCriticalSection ignores the same numbers, so the pair stays balanced.
void OSCriticalSection(int number, const char* tag, int line) {
    if (number < 0 || number >= kCriticalSectionCount) {
        TraceHeld("OSCriticalSection %d %s#%d invalid\n", number, tag, line);
        return;
    }
    if (!ProcessLocks().created) OSInitializeCriticalSections(tag, line);  // after a release
    // Sections 0 and 1 are left out of this trace: the memory pools use 0, and the ordinary trace
    // takes 1 for itself.
    bool trace = number >= 2 && TraceOn(kDbgThreads) != 0;
    if (trace) TraceHeld("OSCriticalSection %d %s#%d waiting...\n", number, tag, line);
    // The mutex is not recursive: a thread that enters a section it already holds waits for itself
    // forever. This is why some calls have a variant for callers already inside.
    int rc = pthread_mutex_lock(&ProcessLocks().mutexes[number]);
    if (rc != 0) TraceHeld("OSCriticalSection %d %s#%d mutex lock errno %d\n", number, tag, line, rc);
    if (trace) TraceHeld("OSCriticalSection %d %s#%d continue...\n", number, tag, line);
}

void OSEndCriticalSection(int number, const char* tag, int line) {
    if (number < 0 || number >= kCriticalSectionCount) {
        TraceHeld("OSEndCriticalSection %d %s#%d invalid\n", number, tag, line);
        return;
    }
    int rc = pthread_mutex_unlock(&ProcessLocks().mutexes[number]);
    // Written after the unlock, so that the time spent on the trace does not lengthen the section.
    if (number >= 2 && TraceOn(kDbgThreads)) TraceHeld("OSEndCriticalSection %d %s#%d\n", number, tag, line);
    if (rc != 0) TraceHeld("OSEndCriticalSection %d %s#%d mutex unlock errno %d\n", number, tag, line, rc);
}

// ---------------------------------------------------------------- TLS locks

void OSCryptoLockingCallback(int mode, int number, const char*, int) {
    CryptoLocks& locks = ProcessCryptoLocks();
    if (number < 0 || number >= locks.count) return;
    // The lowest bit is the library's lock flag; a mode without it asks for an unlock.
    if (mode & 1)
        pthread_mutex_lock(&locks.mutexes[number]);
    else
        pthread_mutex_unlock(&locks.mutexes[number]);
}

void OSCreateSSLCryptoLocks(const char* tag, int line) {
    CryptoLocks& locks = ProcessCryptoLocks();
    if (locks.mutexes) return;
    int count = CRYPTO_num_locks();
    locks.mutexes = std::make_unique<pthread_mutex_t[]>(count);
    for (int n = 0; n < count; ++n) {
        int rc = InitSectionMutex(&locks.mutexes[n]);
        if (rc != 0) Trace("OSCreateSSLCryptoLocks %d %s#%d errno %d\n", n, tag, line, rc);
    }
    // Raised last, when the mutexes are ready, since the callback trusts this number as its upper
    // limit.
    locks.count = count;
    // A no-op for a library that locks itself.
    CRYPTO_set_locking_callback(OSCryptoLockingCallback);
}

void OSReleaseSSLCryptoLocks() {
    CryptoLocks& locks = ProcessCryptoLocks();
    if (!locks.mutexes) return;
    // The callback is taken away first, so the library cannot ask for a mutex that is being
    // destroyed.
    CRYPTO_set_locking_callback(nullptr);
    for (int n = 0; n < locks.count; ++n) pthread_mutex_destroy(&locks.mutexes[n]);
    locks.mutexes.reset();
    locks.count = 0;
}

// ---------------------------------------------------------------- errors

int OSGetLastError(const char* function) {
    int error = errno;
    TraceOn(kDbgSocket) && Trace("Error: Function '%s' failure(%d)\n", function, error);
    switch (error) {
        case ENOENT:
        case EINVAL:
        case EMFILE:
        case EPROTO:
        case ECONNRESET: TraceOn(kDbgPort) && Trace("Error: Function '%s' failure(%d)\n", function, error); return 0;
        default: return error;
    }
}

int OSReceiveError(const int* error) {
    if (error != nullptr && *error == EBADF) {
        TraceOn(kDbgSocket) && Trace("RECV Error: SocketErrorHandler(%d)\n", *error);
        return EBADF;
    }
    return 0;
}

// EACCES counts as well, so a port that may not be bound is treated like one that is taken.
bool OSIsAddressInUse(int error) { return error == EACCES || error == EADDRINUSE; }
bool OSIsTimeout(int error) { return error == ETIMEDOUT; }

// ---------------------------------------------------------------- sockets

int OSSocket(int family, int type, int protocol) { return socket(family, type, protocol); }

int OSBind(int socket, const sockaddr* address, socklen_t length) {
    int one = 1;
    // Lets a restarted server bind its port while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    return bind(socket, address, length);
}

int OSListen(int socket, int backlog) { return listen(socket, backlog); }
int OSAccept(int socket, sockaddr* address, socklen_t* length) { return accept(socket, address, length); }
int OSConnect(int socket, const sockaddr* address, socklen_t length) { return connect(socket, address, length); }
int OSSetSockOpt(int socket, int level, int name, const void* value, socklen_t length) {
    return setsockopt(socket, level, name, value, length);
}

int OSCloseSocket(int socket) {
    if (socket == -1) return 0;
    // Ends the connection itself, also for a thread blocked in a receive on it; close alone only
    // gives up this descriptor.
    shutdown(socket, SHUT_RDWR);
    if (close(socket) != 0) return OSGetLastError("closesocket");
    return 0;
}

// Sends close_notify only when the handshake is complete and none was sent yet, then closes the
// socket. The SSL object is not freed here and stays with the caller.
void OSCloseSocketTls(int socket, SSL* tls) {
    if (socket != -1 && tls != nullptr && SSL_is_init_finished(tls) &&
        (SSL_get_shutdown(tls) & SSL_SENT_SHUTDOWN) == 0) {
        SSL_shutdown(tls);  // the peer's close_notify is not waited for
        // Errors left in the thread's queue would mislead the error check of the next connection
        // served by this thread.
        ERR_clear_error();
    }
    OSCloseSocket(socket);
}

// With a TLS object the flags are not used and the result is that of SSL_read, so failures have to
// be asked from the TLS library and not from errno. Without one the result is that of recv: 0 at
// the end of the stream, -1 on an error.
int OSReceive(int socket, void* buffer, int size, int flags, SSL* tls) {
    if (tls != nullptr) return SSL_read(tls, buffer, size);
    return static_cast<int>(recv(socket, buffer, static_cast<size_t>(size), flags));
}

int OSSend(int socket, const void* data, int length, int flags, SSL* tls) {
    if (tls != nullptr) return SSL_write(tls, data, length);
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a signal.
    // SSL_write takes no such flag, which is where OSIgnoreBrokenPipes helps.
    return static_cast<int>(send(socket, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL));
}

uint16_t OSHtons(uint16_t value) { return htons(value); }
uint32_t OSNtohl(uint32_t value) { return ntohl(value); }

// The result is in network order. inet_pton wants all four decimal parts, so "10.1" gives
// INADDR_NONE, as null and any other text that is no address do.
uint32_t OSInetAddr(const char* dotted) {
    in_addr address{};
    if (dotted == nullptr || inet_pton(AF_INET, dotted, &address) != 1) return INADDR_NONE;
    return address.s_addr;
}

// The buffer needs 16 bytes for the longest address with its terminator; a smaller one may give
// null.
const char* OSInetNtoa(uint32_t networkOrder, char* buffer, size_t size) {
    in_addr address{};
    address.s_addr = networkOrder;
    return inet_ntop(AF_INET, &address, buffer, static_cast<socklen_t>(size));
}

hostent* OSGetHostByAddr(const void* address, socklen_t length, int family) {
    return gethostbyaddr(address, length, family);
}

hostent* OSGetHostByName(const char* name) {
    hostent* entry = gethostbyname(name);
    LocalAddressList& list = ProcessLocalAddresses();
    if (list.count == 0) {
        GatherLocalAddresses(list);
        if (entry != nullptr && list.count > 0) entry->h_addr_list = list.pointers;
    }
    return entry;
}

char** OSLocalAddressList() {
    LocalAddressList& list = ProcessLocalAddresses();
    if (!list.gathered) GatherLocalAddresses(list);
    return list.pointers;
}

int OSGetHostName(char* buffer, size_t size) { return gethostname(buffer, size); }

void OSGetNodeName(char* buffer, size_t size) {
    if (size == 0) return;
    utsname names{};
    if (uname(&names) != 0) {
        buffer[0] = '\0';
        return;
    }
    std::snprintf(buffer, size, "%s", names.nodename);
}

int OSIgnoreBrokenPipes() { return signal(SIGPIPE, SIG_IGN) == SIG_ERR ? errno : 0; }

// Runs a program without arguments and collects its standard output, at most size - 1 bytes. The
// result 0 means that a child was started and waited for; it says nothing about the child's own
// exit status.
int process_linux_cmd(const char* program, char* buffer, int size) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        std::fputs("process_linux_cmd: pipe() failed! \n", stderr);
        return -1;
    }
    pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::fputs("process_linux_cmd: fork() failed! \n", stderr);
        return -1;
    }
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        char* const arguments[] = {const_cast<char*>(program), nullptr};
        execv(program, arguments);
        std::fputs("process_linux_cmd: child's execv failed!\n", stderr);
        // Leaves without the exit handlers, which belong to the parent and would otherwise run a
        // second time in the child.
        _exit(127);
    }
    // The parent's copy of the write end has to go: while it is open, read would never report the
    // end of the output.
    close(pipeEnds[1]);
    int total = 0;
    // One byte is kept for the terminator: a buffer of 256 takes at most 255 bytes.
    while (size > 1 && total < size - 1) {
        ssize_t got = read(pipeEnds[0], buffer + total, static_cast<size_t>(size - 1 - total));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += static_cast<int>(got);
    }
    if (total > 0) buffer[total] = '\0';
    close(pipeEnds[0]);
    int status = 0;
    // Collects the child so that it does not remain as a zombie, and repeats the wait when a
    // signal interrupts it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

// ---------------------------------------------------------------- files and folders

char* OSGetConfigurationBase(char* buffer) {
    std::strcpy(buffer, kDefaultWbemDirectory);
    return buffer;
}

void OSConsoleLog(const char* text) {
    // Worked out at the first write and kept for the life of the process.
    static const std::string path = std::string(kDefaultWbemDirectory) + "/" + kConsoleLogName;
    // O_APPEND puts each write at the current end of the file, also when several processes log.
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the check for a regular file then
    // turns away.
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kSharedFileMode);
    if (fd < 0) return;
    Descriptor owner(fd);
    if (!IsRegularFile(fd)) return;
    // The redaction works in place, so it gets a copy and the caller's text stays unchanged.
    std::string line(text);
    RedactSecrets(line.data(), line.size());
    WriteAll(fd, line.data(), line.size());
}

char* OSNormalizePath(char* path) {
    for (char* p = path; *p != '\0'; ++p)
        if (*p == '\\') *p = '/';
    return path;
}

// Splits at the last slash: "x/y/z" gives "x/y" and "z", "z" alone gives "." and "z", and "/z"
// gives an empty folder and "z". Either target may be null; the others must have room for their
// part.
void OSSplitPath(const char* path, char* folder, char* name) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        if (folder != nullptr) std::strcpy(folder, ".");
        if (name != nullptr) std::strcpy(name, path);
        return;
    }
    if (folder != nullptr) {
        std::memcpy(folder, path, static_cast<size_t>(slash - path));
        folder[slash - path] = '\0';
    }
    if (name != nullptr) std::strcpy(name, slash + 1);
}

// Starts a search and returns its first match. The handle is the address of the search record,
// which the caller must pass to OSFindClose to free it. With -1 nothing is left open.
long OSFindFirstFile(const char* pattern, OSFindRecord* record) {
    auto search = std::make_unique<FindSearch>();
    char folder[1024];
    char name[1024];
    // Checked before the split, which copies without a limit: either part of a shorter pattern
    // fits its 1024 bytes.
    if (std::strlen(pattern) >= sizeof folder) return -1;
    OSSplitPath(pattern, folder, name);
    // In the DOS manner "*.*" means every file, while fnmatch would want a dot in the name.
    if (std::strcmp(name, "*.*") == 0) std::strcpy(name, "*");
    if (std::strlen(name) >= sizeof search->pattern) return -1;
    std::strcpy(search->path, folder[0] != '\0' ? folder : "/");
    std::strcpy(search->pattern, name);
    std::strcpy(record->folder, search->path);
    std::strcpy(record->pattern, search->pattern);
    search->folder = opendir(search->path);
    if (search->folder == nullptr) return -1;
    if (!FillFindRecord(search.get(), record)) {
        closedir(search->folder);
        return -1;
    }
    return reinterpret_cast<long>(search.release());
}

int OSFindNextFile(long handle, OSFindRecord* record) {
    if (handle < 1) return -1;
    return FillFindRecord(reinterpret_cast<FindSearch*>(handle), record) ? 0 : -1;
}

void OSFindClose(long handle) {
    if (handle < 1) return;
    std::unique_ptr<FindSearch> search(reinterpret_cast<FindSearch*>(handle));
    closedir(search->folder);
}

int OSStat(const char* path, struct stat* status) { return stat(path, status) == 0 ? 0 : -1; }

long OSFileSize(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return -1;
    return static_cast<long>(status.st_size);
}

// Moving by 0 bytes from the current place changes nothing and returns the position.
long OSTell(int descriptor) { return static_cast<long>(lseek(descriptor, 0, SEEK_CUR)); }
int OSTruncate(int descriptor, long length) { return ftruncate(descriptor, length); }

int OSSetFileTimes(const char* path, time_t access, time_t write) {
    utimbuf times{access, write};
    return utime(path, &times);
}

namespace {
// On failure errno is still that of mkdir; OSMakeFolderPath relies on it to tell an existing
// folder from a real error.
int MakeFolderWithMode(const char* path, mode_t mode) {
    if (mkdir(path, mode) != 0) return -1;
    // The process's file-creation mask must not narrow it; the mode goes to the folder made
    // here, never to what a link put in its place points at.
    Descriptor folder(open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() >= 0) fchmod(folder.get(), mode);
    return 0;
}
}  // namespace

int OSMakeDirectory(const char* path) { return MakeFolderWithMode(path, kSharedFolderMode); }
int OSMakePrivateDirectory(const char* path) { return MakeFolderWithMode(path, kPrivateFolderMode); }

// Makes the folders that lead to a file, not the last part itself: for "/a/b/c.txt" it looks at
// "/a" and then "/a/b". The search for slashes begins at 1, so a leading slash does not give an
// empty name.
int OSMakeFolderPath(const char* filePath, mode_t mode) {
    std::string path(filePath);
    CriticalSectionGuard guard(kCsSharedFiles, ZYMO_HERE);
    const size_t last = path.rfind('/');
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        struct stat status {};
        if (stat(folder.c_str(), &status) == 0) continue;
        // Only the file's own folder gets the caller's mode; the folders above are shared.
        if (MakeFolderWithMode(folder.c_str(), slash == last ? mode : kSharedFolderMode) != 0 && errno != EEXIST)
            return -1;
    }
    return 0;
}

// Opens a regular file and, when asked, locks it; returns the descriptor or -1. Write access is
// widened to read and write. The kind of lock follows from the access, a shared one for reading
// and an exclusive one for writing.
int OSOpenLockedFile(const char* path, int flags, int lockType, mode_t mode) {
    const bool readOnly = (flags & O_ACCMODE) == O_RDONLY;
    const int access = readOnly ? O_RDONLY : O_RDWR;
    // A write never goes through a planted link; O_NONBLOCK keeps a planted FIFO from holding the open.
    const int keep = (flags & (O_TRUNC | O_APPEND | O_NOFOLLOW)) | (readOnly ? 0 : O_NOFOLLOW) | O_NONBLOCK;
    int fd = -1;
    bool created = false;
    if ((flags & O_CREAT) != 0 && !readOnly) {
        // Create exclusively first so that only a file made here gets the mode.
        fd = open(path, access | keep | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            created = true;
        } else if (errno == EEXIST && (flags & O_EXCL) == 0) {
            // The file was there already, so it is opened without O_CREAT and keeps its mode. With
            // O_EXCL from the caller this step is left out and the open fails.
            fd = open(path, access | keep | O_CLOEXEC);
        }
    } else {
        fd = open(path, access | keep | O_CLOEXEC);
    }
    if (fd < 0) return -1;
    if (!IsRegularFile(fd)) {
        close(fd);
        // Set after the close, which could overwrite it.
        errno = EINVAL;
        return -1;
    }
    // The flag was needed for the open only; later reads and writes should behave as on any other
    // file.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (created) fchmod(fd, mode);  // exactly the caller's mode, whatever the umask
    if (lockType != kLockNone) {
        struct flock lock {};
        lock.l_type = readOnly ? F_RDLCK : F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        // A length of 0 reaches to the end of the file, however far it grows later.
        lock.l_len = 0;
        // F_SETLK does not wait: when another process holds a conflicting lock, the call fails at
        // once and the caller gets -1. Such locks work between processes, not between the threads
        // of one.
        if (fcntl(fd, F_SETLK, &lock) != 0) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

int OSCopyFile(const char* source, const char* target, int create) {
    Descriptor in(open(source, O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return 0;
    (void)create;  // the target is created when absent either way
    Descriptor out(open(target, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kSharedFileMode));
    // The target is emptied only after it has proved to be a regular file, which O_TRUNC in the
    // open could not ensure.
    if (out.get() < 0 || !IsRegularFile(out.get()) || ftruncate(out.get(), 0) != 0) return 0;
    char buffer[8192];
    for (;;) {
        ssize_t got = read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return 0;
        if (got == 0) break;
        if (!WriteAll(out.get(), buffer, static_cast<size_t>(got))) return 0;
    }
    return 1;
}

int OSCopyFileToPath(const char* source, const char* target) {
    // The result is not looked at, because a folder that could not be made shows up as a failed
    // open of the target.
    OSMakeFolderPath(target, kSharedFolderMode);
    return OSCopyFile(source, target, 0);
}

// Gives a folder or a regular file its private mode; 1 on success, 0 for anything else. Type and
// mode change both go through one descriptor, so they concern the same object.
int OSSetFileMode(const char* path) {
    // The mode goes to the file or folder itself, never through a link.
    Descriptor object(open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (object.get() < 0 || fstat(object.get(), &status) != 0) return 0;
    if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) return 0;
    mode_t mode = S_ISDIR(status.st_mode) ? kPrivateFolderMode : kPrivateFileMode;
    return fchmod(object.get(), mode) == 0 ? 1 : 0;
}

// Joins a relative path to the working directory: in "/srv/web", "./a" gives "/srv/web/a" and
// "../logs/a" gives "/srv/logs/a". Only leading "./" and "../" parts are resolved; "a/../b" is
// joined as it stands. The buffer must have room for the result.
char* OSMakeFullPath(char* buffer, const char* path) {
    if (path[0] == '/') {
        std::strcpy(buffer, path);
        return buffer;
    }
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr) current[0] = '\0';
    std::string folder(current);
    const char* rest = path;
    if (std::strncmp(rest, "./", 2) == 0) rest += 2;
    while (std::strncmp(rest, "../", 3) == 0) {
        size_t slash = folder.rfind('/');
        // Cuts the last folder off; with nothing left to cut the text becomes empty, so extra
        // "../" parts end at the root.
        folder.erase(slash == std::string::npos ? 0 : slash);
        rest += 3;
    }
    std::sprintf(buffer, "%s/%s", folder.c_str(), rest);
    return buffer;
}

// ---------------------------------------------------------------- strings

int OSStrNICmp(const char* a, const char* b, size_t n) {
    size_t i = 0;
    for (; i < n; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            if (ca == 0 || cb == 0) break;  // one string ended
            return ca - cb;
        }
        if (ca == 0) return 0;
    }
    if (i < n) return static_cast<int>(std::strlen(a)) - static_cast<int>(std::strlen(b));
    return 0;
}

int OSStrICmp(const char* a, const char* b) { return strcasecmp(a, b); }

// Cuts the text in place and stores pointers into it, so the tokens live as long as the text.
// Quotes stay in the token and protect separators. A maximum of 0 sets no limit, so the array must
// be large enough for all tokens. Spaces before a token are skipped, but with "," as separator
// "a,,b" gives "a", "" and "b".
int OSTokenize(char* text, char** tokens, const char* separators, int maximum) {
    // Only the first line counts: the text ends at the first CR, LF or 0x1A.
    text[std::strcspn(text, "\x1A\r\n")] = '\0';
    int count = 0;
    char* p = text;
    bool wholeRest = false;
    while (*p != '\0') {
        while (*p == ' ') ++p;
        if (*p == '\0') break;
        tokens[count++] = p;
        // The last token allowed keeps the uncut rest: "a b c" with a maximum of 2 gives "a" and
        // "b c".
        if (wholeRest || (maximum > 0 && count == maximum)) break;
        bool quoted = false;
        while (*p != '\0') {
            if (*p == '"') {
                quoted = !quoted;
            } else if (!quoted && *p == ';') {
                // A semicolon outside quotes stops the cutting, and the current token runs to the
                // end: "a b;c d" cut at spaces gives "a" and "b;c d".
                wholeRest = true;
            } else if (!quoted && !wholeRest && std::strchr(separators, *p) != nullptr) {
                break;
            }
            ++p;
        }
        if (*p == '\0') break;
        *p++ = '\0';
    }
    return count;
}

const char* OSDefaultLanguage() {
    const char* lang = std::getenv("LANG");
    return (lang != nullptr && OSStrNICmp(lang, "jp", 2) == 0) ? "jpn" : "ENG";
}

void OSSleep(unsigned milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000u); }

// Builds a seed of 12 bytes of time, the same 12 bytes rotated, and up to 128 - 24 = 104 bytes of
// the caller's text, then mixes it into the TLS library's generator. Returns the time in seconds
// that was used.
time_t OSSeedRandom(const char* text) {
    timeval now{};
    gettimeofday(&now, nullptr);
    unsigned char seed[128] = {};
    uint32_t stamp[3] = {static_cast<uint32_t>(now.tv_sec), static_cast<uint32_t>(now.tv_usec / 1000),
                         static_cast<uint32_t>(now.tv_sec ^ now.tv_usec)};
    std::memcpy(seed, stamp, 12);
    int shift = static_cast<int>((now.tv_usec / 1000) % 12);
    // At 125 ms the shift is 125 % 12 = 5, so byte 12 repeats byte 5 and byte 19 repeats byte 0.
    // The index stays below 12, so only the finished first part is read.
    for (int i = 0; i < 12; ++i) seed[12 + i] = seed[(i + shift) % 12];
    size_t length = 24;
    if (text != nullptr) {
        size_t extra = std::min(std::strlen(text), sizeof seed - length);
        std::memcpy(seed + length, text, extra);
        length += extra;
    }
    RAND_seed(seed, static_cast<int>(length));
    return now.tv_sec;
}

// ---------------------------------------------------------------- fixed answers

int OSLayerReady() { return 1; }

// No mutex stands behind this and the next two functions: they report success for any handle and
// do not keep two processes apart.
int OSCreateStartupMutex() { return 0; }
bool OSWaitStartupMutex(int, unsigned) { return true; }
bool OSReleaseStartupMutex(int) { return true; }
