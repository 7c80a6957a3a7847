// Operating-system layer of the web server: threads, semaphores, the numbered
// critical sections, sockets, host names, files and a few string helpers.
// Every other web server unit reaches the system through these OS* names.
#pragma once

#include <dirent.h>
#include <netdb.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>

// Source tag and line that every pool, lock and semaphore call passes on.
#define ZYMO_HERE __FILE__, __LINE__

// Pool group identity: a pointer-sized value; -1 asks for a new group.
using PoolGroup = intptr_t;
inline constexpr PoolGroup kNewPoolGroup = -1;

// ---- trace -------------------------------------------------------------------------
// The debug log stands above this layer and writes its trace lines: it hands in its
// writers when it is loaded (core/DebugLog.cpp); without them this layer traces nothing.
struct OSTraceWriters {
    uint32_t (*categoryOn)(uint32_t mask);                 // the bits of the mask that are on
    int (*print)(const char* format, va_list values);      // takes critical section 1
    int (*printHeld)(const char* format, va_list values);  // for callers that hold it
};
void OSSetTraceWriters(const OSTraceWriters* writers);

// ---- base folder and fixed names -------------------------------------------------
inline constexpr const char* kDefaultWbemDirectory = "/var/spool/tarvex/wbem";
inline constexpr const char* kConsoleLogName = "console.bug";
// Folders below the base folder.
inline constexpr const char* kIniFolder = "ini";
inline constexpr const char* kCacheFolder = "cache";
inline constexpr const char* kCertsFolder = "certs";
inline constexpr const char* kHomepageFolder = "homepage";
inline constexpr const char* kLogFolder = "log";

// Modes of files and folders the layer creates. Shared files are readable by the
// other agents of the machine, writable by root alone; files that may hold secrets are private.
inline constexpr mode_t kSharedFolderMode = 0755;
inline constexpr mode_t kSharedFileMode = 0644;
inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

// ---- threads ---------------------------------------------------------------------
using OSThreadEntry = void (*)(void* argument);
// The smallest stack a server thread gets: TLS handshakes, the page engine and
// exception unwinding run on these threads.
inline constexpr size_t kMinimumThreadStack = 256 * 1024;

// Starts a detached thread running entry(argument) with the larger of stackSize
// and kMinimumThreadStack. Returns its identifier, 0 when it could not start.
unsigned long OSStartThread(const char* name, OSThreadEntry entry, size_t stackSize, void* argument);
// As OSStartThread, but the body runs on a thread that ended an earlier body of the
// same stack size and waits for the next one, when there is one; such threads end
// after a while without work. The thread's marker goes to `started` (with the argument):
// for a waiting thread before it wakes, for a new one after it is made. It is the
// starter's last touch of the argument, whose body may have run to its end by the return.
using OSThreadStarted = void (*)(void* argument, unsigned long marker);
unsigned long OSStartReusableThread(const char* name, OSThreadEntry entry, size_t stackSize, void* argument,
                                    OSThreadStarted started = nullptr);
// Ends the threads of OSStartReusableThread that wait for a next body, and those that end
// a body meanwhile, and waits at most the given time until every such thread has left its
// TLS library state; false when some had not. For the end of the last server: threads
// left waiting would still hold that state when the process ends.
bool OSEndWaitingThreads(long milliseconds);
[[noreturn]] void OSEndThread(const char* name);
// Releases the TLS library's per-thread state of the calling thread; on a thread of
// OSStartReusableThread only its error queue, the rest when the thread ends.
void OS_ERR_remove_state();

// ---- mutex and event semaphores ---------------------------------------------------
// A counting semaphore: each signal adds one, each wait takes one.
struct MutexSemaphore {
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    int32_t count;
};
using OSEventSemaphore = MutexSemaphore*;

int CreateMutex(MutexSemaphore* semaphore, const char* tag, int line);
int CloseMutexSemaphore(MutexSemaphore* semaphore, const char* tag, int line);
int SignalMutexSemaphore(MutexSemaphore* semaphore, const char* tag, int line);
int WaitForMutexSemaphore(MutexSemaphore* semaphore, const char* tag, int line);

// The event semaphores on an OSEventSemaphore live in pool memory: core/OSEvents.h.

// ---- numbered critical sections ---------------------------------------------------
// Process-wide, non-recursive. Where two are taken: 5 before 2, 6 before 2,
// 2 before 4 and before 8; 0 is innermost (a pool operation may still print).
enum CriticalSectionNumber : int {
    kCsMemoryPools = 0,
    kCsDebugLog = 1,
    kCsWorkingSet = 2,
    kCsSharedFiles = 3,
    kCsConfigFile = 4,
    kCsPortReconfiguration = 5,
    kCsSecurity = 6,
    kCsPageEngine = 7,
    kCsSendForm = 8,
};
inline constexpr int kCriticalSectionCount = 9;

int OSInitializeCriticalSections(const char* tag, int line);
int OSReleaseCriticalSections(const char* tag, int line);
void OSCriticalSection(int number, const char* tag, int line);
void OSEndCriticalSection(int number, const char* tag, int line);

// Holds one numbered critical section for a scope.
class CriticalSectionGuard {
public:
    CriticalSectionGuard(int number, const char* tag, int line) : number_(number), tag_(tag), line_(line) {
        OSCriticalSection(number_, tag_, line_);
    }
    ~CriticalSectionGuard() { OSEndCriticalSection(number_, tag_, line_); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    int number_;
    const char* tag_;
    int line_;
};

// ---- TLS library locks -------------------------------------------------------------
// The TLS library of this build locks itself; the calls stay so that start-up and
// shutdown read as they always did.
void OSCreateSSLCryptoLocks(const char* tag, int line);
void OSReleaseSSLCryptoLocks();
// The locking callback: locks mutex number when bit 1 of mode is set, else unlocks.
void OSCryptoLockingCallback(int mode, int number, const char* file, int line);

// ---- errors ------------------------------------------------------------------------
// Reads errno and logs it; returns 0 for errors not worth reporting, else errno.
int OSGetLastError(const char* function);
// 9 (the connection is dead) for a bad descriptor, else 0 (retry).
int OSReceiveError(const int* error);
bool OSIsAddressInUse(int error);
bool OSIsTimeout(int error);

// ---- sockets and host names ------------------------------------------------------------
int OSSocket(int family, int type, int protocol);
int OSBind(int socket, const sockaddr* address, socklen_t length);  // sets SO_REUSEADDR first
int OSListen(int socket, int backlog);
int OSAccept(int socket, sockaddr* address, socklen_t* length);
int OSConnect(int socket, const sockaddr* address, socklen_t length);
int OSSetSockOpt(int socket, int level, int name, const void* value, socklen_t length);
int OSCloseSocket(int socket);
// Closes a TLS connection before its socket: sends the close_notify once, when the handshake
// finished and no fatal error ended the session. A client keeps such a session to resume it.
void OSCloseSocketTls(int socket, SSL* tls);
int OSReceive(int socket, void* buffer, int size, int flags, SSL* tls);
int OSSend(int socket, const void* data, int length, int flags, SSL* tls);
uint16_t OSHtons(uint16_t value);
uint32_t OSNtohl(uint32_t value);
uint32_t OSInetAddr(const char* dotted);  // INADDR_NONE when not an address
const char* OSInetNtoa(uint32_t networkOrder, char* buffer, size_t size);
hostent* OSGetHostByAddr(const void* address, socklen_t length, int family);
// Resolves a name; the first call also gathers the machine's own IPv4 addresses
// (127.0.0.1 skipped, at most kMaxLocalAddresses) and, from then on until the
// list holds one, puts them in place of the resolver's address list.
hostent* OSGetHostByName(const char* name);
inline constexpr int kMaxLocalAddresses = 14;
// The process-wide local address list (null-terminated), filled by OSGetHostByName.
char** OSLocalAddressList();
int OSGetHostName(char* buffer, size_t size);
void OSGetNodeName(char* buffer, size_t size);
int OSIgnoreBrokenPipes();
// Runs a program (no shell) with its output in buffer (at most size-1 bytes).
int process_linux_cmd(const char* program, char* buffer, int size);

// ---- files and folders -------------------------------------------------------------------
char* OSGetConfigurationBase(char* buffer);
void OSConsoleLog(const char* text);
char* OSNormalizePath(char* path);
void OSSplitPath(const char* path, char* folder, char* name);

struct OSFindRecord {
    uint32_t mode;
    uint32_t changeTime;
    uint32_t accessTime;
    uint32_t writeTime;
    uint32_t size;
    char name[257];
    unsigned long inode;
    long offset;
    unsigned long recordLength;
    char folder[1024];
    char pattern[257];
};
long OSFindFirstFile(const char* pattern, OSFindRecord* record);
int OSFindNextFile(long handle, OSFindRecord* record);
void OSFindClose(long handle);

int OSStat(const char* path, struct stat* status);
long OSFileSize(int descriptor);
long OSTell(int descriptor);
int OSTruncate(int descriptor, long length);
int OSSetFileTimes(const char* path, time_t access, time_t write);

int OSMakeDirectory(const char* path);         // shared folder, mode 0755
int OSMakePrivateDirectory(const char* path);  // secrets only, mode 0700
// Creates the missing folders of a file's path under critical section 3: the
// file's own folder with mode, the folders above it shared.
int OSMakeFolderPath(const char* filePath, mode_t mode);

// Lock types of OSOpenLockedFile.
inline constexpr int kLockWrite = 1;
inline constexpr int kLockNone = 2;
// Opens with the caller's flags and mode (O_EXCL honoured; the mode of an existing
// file is never changed) and takes a whole-file lock without waiting: a write
// lock, or a shared read lock for an O_RDONLY open. An open for writing never follows a
// link, and only a regular file is opened (else -1 with EINVAL). -1 when refused.
int OSOpenLockedFile(const char* path, int flags, int lockType, mode_t mode);

int OSCopyFile(const char* source, const char* target, int create);
int OSCopyFileToPath(const char* source, const char* target);
int OSSetFileMode(const char* path);
char* OSMakeFullPath(char* buffer, const char* path);

// ---- strings, language, time, random ---------------------------------------------------
int OSStrNICmp(const char* a, const char* b, size_t n);
int OSStrICmp(const char* a, const char* b);
int OSTokenize(char* text, char** tokens, const char* separators, int maximum);
const char* OSDefaultLanguage();
void OSSleep(unsigned milliseconds);
time_t OSSeedRandom(const char* text);

// ---- fixed platform answers --------------------------------------------------------
int OSLayerReady();
int OSCreateStartupMutex();
bool OSWaitStartupMutex(int mutex, unsigned milliseconds);
bool OSReleaseStartupMutex(int mutex);
