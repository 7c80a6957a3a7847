// VLMZYMD.CFG: the shared agent file, its transaction and the shared-file open.
#include "config/ServerConfigFile.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "core/DebugLog.h"
#include "config/ExtensionRegistry.h"
#include "core/MemoryPool.h"
#include "config/CacheFolders.h"
#include "core/UniqueName.h"
#include "core/WorkingSet.h"

namespace {

std::string ConfigPath(const WorkingSet* server) {
    return std::string(server->StartRecord->WBEMDirectory) + "/" + kConfigFileName;
}

// Times in the file are 32-bit seconds, so the result is cut to that width.
uint32_t Now() { return static_cast<uint32_t>(time(nullptr)); }

// Reads at explicit offsets, so the file position of the descriptor does not move. A read may
// return less than asked and is continued from there; an interrupted one is repeated. An end of
// file before length bytes counts as a failure.
bool ReadAll(int fd, char* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t got = pread(fd, buffer + done, length - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// Clearing the whole record first means that fields not set here reach the file as zeros. With
// kStartDeleteOwnRecord the record carries kDeleteRecordName, which a later
// VlmZymoWriteConfiguration takes as a mark for removal. The text of the start record is copied
// only on request; for a new file it stays zero.
void FillOwnRecord(const WorkingSet* server, ZYMORecord* record, bool fromStartRecord) {
    std::memset(record, 0, sizeof *record);
    const ZymoStartupRecord* start = server->StartRecord;
    record->Size = kZymoRecordSize;
    const char* name = (start->Flags & kStartDeleteOwnRecord) ? kDeleteRecordName : start->ZYMOName;
    std::snprintf(record->Name, sizeof record->Name, "%s", name);
    record->ConfigurationId = server->ConfigurationId;
    record->Port = CurrentPort(server);
    record->Time = Now();
    record->Mark = kZymoRecordMark;
    record->MajorVersion = server->MajorVersion;
    record->MinorVersion = server->MinorVersion;
    record->BuildVersion = server->BuildVersion;
    record->Final = server->Final;
    if (fromStartRecord) {
        std::memcpy(record->RecordText, start->RecordText, sizeof record->RecordText);
        record->RecordByte = start->RecordByte;
    }
    record->AgentWord1 = server->Times[0];
    record->AgentWord2 = server->Times[1];
}

// Builds the in-memory form of a new file: a header and this agent's record.
ZymoConfiguration* NewConfiguration(WorkingSet* server) {
    // A single allocation holds the configuration, its one entry, the header and the record, in
    // that order, and the pointers below lead into it. Clearing its pool group therefore frees
    // them together, as with a configuration read from a file.
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = kNewPoolGroup;
    size_t total = sizeof(ZymoConfiguration) + sizeof(ZymoRecordEntry) + kZymdHeaderSize + kZymoRecordSize;
    auto* bytes = static_cast<char*>(VlmZymoCallocMemory(&root, &group, 1, total, ZYMO_HERE));
    auto* configuration = reinterpret_cast<ZymoConfiguration*>(bytes);
    auto* entry = reinterpret_cast<ZymoRecordEntry*>(bytes + sizeof(ZymoConfiguration));
    configuration->PoolGroup = group;
    configuration->Status = kConfigStatusRead;
    configuration->Rewritable = 1;
    // Makes VlmZymoWriteConfiguration fill this agent's record without the text of the start
    // record.
    configuration->Fresh = 1;
    configuration->Header = reinterpret_cast<ZYMDHeader*>(bytes + sizeof(ZymoConfiguration) + sizeof(ZymoRecordEntry));
    configuration->Header->Size = kZymdHeaderSize;
    entry->Record = reinterpret_cast<ZYMORecord*>(reinterpret_cast<char*>(configuration->Header) + kZymdHeaderSize);
    entry->Size = kZymoRecordSize;
    FillOwnRecord(server, entry->Record, false);
    configuration->Records = entry;
    return configuration;
}

// Reads the whole file and links its records. A record is taken only when it
// lies wholly inside the file and is at least a record long; one that breaks
// this ends the walk and keeps the file from being rewritten.
ZymoConfiguration* ParseConfiguration(WorkingSet* server, int fd) {
    long length = OSFileSize(fd);
    // A file just created by the open has length 0 and ends here. The null result makes
    // VlmZymoWriteConfiguration build a new configuration and write it to the same descriptor.
    if (length < static_cast<long>(kZymdHeaderSize)) return nullptr;  // no peer record fits
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = kNewPoolGroup;
    auto* configuration = VlmZymoCallocRecord<ZymoConfiguration>(&root, &group, ZYMO_HERE);
    configuration->PoolGroup = group;
    configuration->Rewritable = 1;
    // The group given by the first allocation is passed on, so that FreeConfiguration can release
    // the bytes, the entries and the configuration with one call.
    auto* bytes = static_cast<char*>(VlmZymoCallocMemory(&root, &group, 1, static_cast<size_t>(length), ZYMO_HERE));
    if (!ReadAll(fd, bytes, static_cast<size_t>(length))) {
        // Header stays null in this case, so ConfigurationIsOurs answers false, and the status
        // keeps the write from touching the file.
        configuration->Status = kConfigStatusShortRead;
        return configuration;
    }
    configuration->Header = reinterpret_cast<ZYMDHeader*>(bytes);
    uint32_t headerSize = configuration->Header->Size;
    // A header larger than the known one is accepted: the records begin behind its stated size,
    // and the write puts out that same size, so the additional bytes survive.
    if (headerSize < kZymdHeaderSize || headerSize > static_cast<uint32_t>(length)) {
        configuration->Rewritable = 0;
        return configuration;
    }
    // Points at the link to fill next, which keeps the entries in file order without a special
    // case for the first one.
    ZymoRecordEntry** tail = &configuration->Records;
    // 64 bits keep the sum with a size from the file from wrapping: 1000 plus 4294967295 gives
    // 4294968295 and fails the length check, where 32 bits would give 999 and pass it.
    uint64_t position = headerSize;
    while (position < static_cast<uint64_t>(length)) {
        uint32_t size = 0;
        if (position + sizeof size > static_cast<uint64_t>(length)) {
            configuration->Rewritable = 0;
            break;
        }
        // Copied rather than read through a pointer, since a record may start at an unaligned
        // position.
        std::memcpy(&size, bytes + position, sizeof size);
        // The file stays rewritable here; the next write puts out the records linked so far and
        // cuts off what follows them.
        if (size == 0) break;  // the file ends early
        if (size < kZymoRecordSize || position + size > static_cast<uint64_t>(length)) {
            VlmZymoDebugPrint("VlmZymoReadConfiguration[%dw]: damaged record at %lu size %u\n", server->ListenSocket,
                              static_cast<unsigned long>(position), size);
            configuration->Rewritable = 0;
            break;
        }
        auto* entry = VlmZymoCallocRecord<ZymoRecordEntry>(&root, &group, ZYMO_HERE);
        // The record is not copied. It points into the bytes of the file, so a change made through
        // it is what the next write puts out, and it must not be used after FreeConfiguration.
        entry->Record = reinterpret_cast<ZYMORecord*>(bytes + position);
        entry->Size = size;
        *tail = entry;
        tail = &entry->Next;
        position += size;
    }
    return configuration;
}

// Leaves the critical section that VlmZymoReadConfiguration entered. The descriptor is closed and
// set to -1 before that, so the next thread to enter does not find an old number in it.
void EndTransaction(WorkingSet* server) {
    if (server->ConfigurationFile >= 0) close(server->ConfigurationFile);
    server->ConfigurationFile = -1;
    OSEndCriticalSection(kCsConfigFile, ZYMO_HERE);
}

// Every failure of OSStat counts as absent, not only a missing file.
bool FileExists(const char* path) {
    struct stat status {};
    return OSStat(path, &status) == 0;
}

// Handles a record marked for removal: its extensions' cache folders and its
// extension file go.
void DropMarkedRecord(WorkingSet* server, const ZYMORecord* record) {
    char path[1024];
    ExtensionFileName(server, record->ConfigurationId, path, sizeof path);
    char id[8];
    MakeBase32Name(record->ConfigurationId, 6, id);
    VlmZymoDebugCategoryOn(kDbgBasic | kDbgStartup) &&
        VlmZymoDebugPrint("VlmZymoWriteConfiguration[%dw]: load EX%s '%s'\n", server->ListenSocket, id, record->Name);
    VlmZymoReloadIsapiExtension(server, record->ConfigurationId, -1);
    for (ZYMOIsapiReference* extension = server->Extensions; extension != nullptr; extension = extension->Next) {
        // One leading slash is cut, so "/abc" gives "abc". A name that is empty after that is
        // skipped below, because there is no folder to delete for it.
        const char* name = extension->Name[0] == '/' ? extension->Name + 1 : extension->Name;
        if (std::strcmp(extension->HostInetPort, kRemovedPortText) == 0 && name[0] != '\0')
            VlmZymoDeleteCacheFiles(server, name);
    }
    if (FileExists(path)) unlink(path);
}

}  // namespace

// Tries to open and lock the file every 10 ms until it succeeds or the given seconds are over.
// Errors that waiting cannot change return -1 at once. The time is checked after an attempt, so
// even 0 seconds gives one try.
int VlmZymoOpenSharedFileWithWait(const char* path, int flags, int lockType, mode_t mode, int seconds) {
    std::string normal(path);
    OSNormalizePath(normal.data());
    // The steady clock is not moved by a change of the system time, which could otherwise stretch
    // or cut the wait.
    auto start = std::chrono::steady_clock::now();
    int lastError = 0;
    for (;;) {
        int fd = OSOpenLockedFile(normal.c_str(), flags, lockType, mode);
        if (fd >= 0) return fd;
        // Kept at once, since the debug output below may change errno.
        int error = errno;
        if (error == ENOENT) {
            VlmZymoDebugCategoryOn(kDbgInformation) &&
                VlmZymoDebugPrint("VlmZymoOpenSharedFileWithWait: %s file not found\n", normal.c_str());
            return -1;
        }
        if (error == ELOOP || error == EINVAL) {
            // A link or anything but a regular file in the file's place: waiting does not mend it.
            VlmZymoDebugCategoryOn(kDbgInformation) &&
                VlmZymoDebugPrint("VlmZymoOpenSharedFileWithWait: %s is no regular file\n", normal.c_str());
            return -1;
        }
        if (error == EEXIST) {
            VlmZymoDebugCategoryOn(kDbgInformation) &&
                VlmZymoDebugPrint("VlmZymoOpenSharedFileWithWait: %s file already exists\n", normal.c_str());
            return -1;
        }
        // Reports an error only when it differs from the last one; a file blocked for a second
        // would otherwise give about a hundred equal lines.
        if (error != lastError) {
            VlmZymoDebugCategoryOn(kDbgInformation | kDbgThreads) &&
                VlmZymoDebugPrint("VlmZymoOpenSharedFileWithWait: %s file blocked, error %08X\n", normal.c_str(),
                                  error);
            lastError = error;
        }
        if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds)) {
            // Gives the caller the reason of the last attempt, whatever the calls in between left
            // in errno.
            errno = error;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Clears the whole pool group, so the header, the entries and the records go with the
// configuration. Without a configuration it does nothing, which lets each read begin with it.
void FreeConfiguration(WorkingSet* server) {
    if (server->Configuration == nullptr) return;
    VlmZymoClearPool(static_cast<int>(server->PoolRoot), server->Configuration->PoolGroup, ZYMO_HERE);
    server->Configuration = nullptr;
}

bool ConfigurationIsOurs(const WorkingSet* server) {
    const ZymoConfiguration* configuration = server->Configuration;
    if (configuration == nullptr || configuration->Header == nullptr) return false;
    const ZYMDHeader* header = configuration->Header;
    // The name in the file may fill its field without an ending zero, hence the bounded length.
    // Comparing the lengths first rules out a mere beginning: "HOSTA1" against "HOSTA" fails with
    // 6 against 5, while "hosta" matches.
    size_t length = strnlen(header->SystemName, sizeof header->SystemName);
    return length == std::strlen(server->SystemName) && OSStrNICmp(header->SystemName, server->SystemName, length) == 0;
}

// Opens a transaction and returns with kCsConfigFile still held and the file open under its write
// lock, so nothing can come between reading and writing back. The caller must end it with
// VlmZymoWriteConfiguration or CloseConfiguration. The result is 0 in either case; whether it
// worked shows in ConfigurationFile and Configuration.
int VlmZymoReadConfiguration(WorkingSet* server) {
    OSCriticalSection(kCsConfigFile, ZYMO_HERE);
    FreeConfiguration(server);
    std::string path = ConfigPath(server);
    VlmZymoDebugCategoryOn(kDbgInformation | kDbgThreads) &&
        VlmZymoDebugPrint("VlmZymoReadConfiguration[%dw]: '%s'\n", server->ListenSocket, path.c_str());
    int fd = VlmZymoOpenSharedFileWithWait(path.c_str(), O_RDWR | O_CREAT, kLockWrite, kConfigFileMode,
                                           kSharedFileWaitSeconds);
    server->ConfigurationFile = fd;
    // The critical section stays held on this path as well, so the caller ends the transaction in
    // the same way after a failed open.
    if (fd < 0) return 0;
    VlmZymoDebugCategoryOn(kDbgInformation | kDbgThreads) &&
        VlmZymoDebugPrint("VlmZymoReadConfiguration[%dw]: configuration file opened\n", server->ListenSocket);
    server->Configuration = ParseConfiguration(server, fd);
    return 0;
}

// Writes size bytes at the current file position, or that many zeros when data is null. The result
// only tells whether data was given: 1 if so, 0 for null.
int VlmZymoWriteStructure(const void* data, int size, int descriptor, const char* label) {
    if (size <= 0) {
        VlmZymoDebugCategoryOn(kDbgConfiguration) &&
            VlmZymoDebugPrint("%s\nVlmZymoWriteStructure: ignored size %d\n", label, size);
        return data != nullptr ? 1 : 0;
    }
    // Only reported; the structure is written all the same.
    if (size > 5000) VlmZymoDebugLabel(ZYMO_HERE, "VlmZymoWriteStructure, Size too large\n");
    off_t offset = lseek(descriptor, 0, SEEK_CUR);
    std::string zeros;
    const char* bytes = static_cast<const char*>(data);
    if (bytes == nullptr) {
        zeros.assign(static_cast<size_t>(size), '\0');
        bytes = zeros.data();
        VlmZymoDebugCategoryOn(kDbgConfiguration) &&
            VlmZymoDebugPrint("%s\nVlmZymoWriteStructure[@%p]: <null> count %d\n", label,
                              reinterpret_cast<void*>(offset), size);
    } else {
        VlmZymoDebugCategoryOn(kDbgConfiguration) &&
            VlmZymoDebugPrint("%s\nVlmZymoWriteStructure[@%p]: %p size %d\n", label, reinterpret_cast<void*>(offset),
                              data, size);
    }
    size_t done = 0;
    while (done < static_cast<size_t>(size)) {
        ssize_t written = write(descriptor, bytes + done, static_cast<size_t>(size) - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<size_t>(written);
    }
    return data != nullptr ? 1 : 0;
}

int VlmZymoWriteConfiguration(WorkingSet* server) {
    auto trace = [&](int line) {
        VlmZymoDebugCategoryOn(kDbgConfiguration) &&
            VlmZymoDebugPrint("VlmZymoWriteConfiguration[%dw]: %s#%d\n", server->ListenSocket, __FILE__, line);
    };
    trace(__LINE__);
    const int fd = server->ConfigurationFile;
    // Null means that the file was too short to hold a header or could not be opened. In the
    // second case the new configuration only lives in memory, because the descriptor is negative.
    if (server->Configuration == nullptr) server->Configuration = NewConfiguration(server);
    ZymoConfiguration* configuration = server->Configuration;
    int written = 0;
    // If one of these does not hold, the file keeps its content, but the transaction is still
    // ended below.
    if (configuration->Status == kConfigStatusRead && fd >= 0 && configuration->Rewritable) {
        ZYMDHeader* header = configuration->Header;
        std::snprintf(header->SystemName, sizeof header->SystemName, "%s", server->SystemName);
        std::snprintf(header->DeviceId, sizeof header->DeviceId, "%s", server->DeviceId);
        header->LastUser = server->LastUser;
        header->Time = Now();
        header->ServerId = server->ServerId;
        // The structures are written one after the other from the file position, so it must stand
        // at the start. A dropped record leaves no gap, since the next one moves up.
        lseek(fd, 0, SEEK_SET);
        VlmZymoWriteStructure(header, static_cast<int>(header->Size), fd, "VlmZymoWriteConfiguration : ZYMDHeader");
        const char* ownName = server->StartRecord->ZYMOName;
        for (ZymoRecordEntry* entry = configuration->Records; entry != nullptr; entry = entry->Next) {
            ZYMORecord* record = entry->Record;
            if (OSStrICmp(record->Name, kDeleteRecordName) == 0) {
                DropMarkedRecord(server, record);
                continue;
            }
            // The old copy of this agent's record is left out, because a current one is appended
            // after the loop; writing both would give the agent two records.
            if (OSStrICmp(record->Name, ownName) == 0) continue;  // written last
            ++written;
            // A port can belong to one agent only: a peer's record that still names the port this
            // server now uses is stale and gets 0. A server without a port takes none away.
            if ((record->Port & kPortNumberMask) == CurrentPort(server) && CurrentPort(server) != 0) record->Port = 0;
            VlmZymoDebugCategoryOn(kDbgConfiguration) &&
                VlmZymoDebugPrint("VlmZymoWriteConfiguration[%dw]: zymoRecord->Size %d\n", server->ListenSocket,
                                  static_cast<int>(entry->Size));
            char path[1024];
            ExtensionFileName(server, record->ConfigurationId, path, sizeof path);
            if (!FileExists(path)) {
                VlmZymoDebugPrint(
                    "VlmZymoWriteConfiguration[%dw]: '%s' not found\n                                '%s' removed\n",
                    server->ListenSocket, path, record->Name);
                // Takes back the count from above, as a peer without an extension file is dropped.
                // The count decides at the end how the transaction is closed.
                --written;
                continue;
            }
            VlmZymoWriteStructure(record, static_cast<int>(entry->Size), fd, "VlmZymoWriteConfiguration : ZYMORecord");
        }
        // An agent marked for removal must not write itself back into the file.
        if ((server->StateFlags & kStateRecordMarked) == 0) {
            ZYMORecord own{};
            FillOwnRecord(server, &own, configuration->Fresh == 0);
            ++written;
            VlmZymoWriteStructure(&own, sizeof own, fd, "VlmZymoWriteConfiguration : ZYMORecord (our record)");
        }
        // Dropped records make the new content shorter than the old. Without the cut, the remains
        // at the end would be read as records the next time.
        OSTruncate(fd, OSTell(fd));
    }
    trace(__LINE__);
    // Each of the three branches leaves the critical section exactly once. The cache files go only
    // when no record was written and both removal flags are set.
    if (written > 0) {
        CloseConfiguration(server);
    } else if ((server->StateFlags & kStateRecordMarked) && (server->StateFlags & kStateRemoveByFlag)) {
        CloseConfiguration(server, true);
    } else {
        EndTransaction(server);
    }
    return 0;
}

// Must be called with kCsConfigFile held. The file is closed first, but the cache files are
// deleted before the section is left, so no other thread of this server begins a transaction
// meanwhile.
void CloseConfiguration(WorkingSet* server, bool deleteCacheFiles) {
    if (server->ConfigurationFile >= 0) close(server->ConfigurationFile);
    server->ConfigurationFile = -1;
    if (deleteCacheFiles) VlmZymoDeleteCacheFiles(server, nullptr);
    OSEndCriticalSection(kCsConfigFile, ZYMO_HERE);
}

uint32_t VlmZymoNextUser(WorkingSet* server) {
    // A transaction is already open, so the number comes from memory; the write that ends it
    // stores the raised count in the header. Starting a second one here would replace the
    // configuration in use.
    if (server->ConfigurationFile >= 0) return server->LastUser++;
    // kCsWorkingSet is taken before kCsConfigFile, here and in VlmZymoMarkRecordForRemoval. Keep
    // this order, or two threads could wait for each other.
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    VlmZymoReadConfiguration(server);
    // The count in the file goes ahead of the one in memory: with 41 in the file this call returns
    // 41 and writes 42. A file under another system name is not followed, and the server's own
    // count goes on.
    if (ConfigurationIsOurs(server)) server->LastUser = server->Configuration->Header->LastUser;
    uint32_t user = server->LastUser++;
    VlmZymoWriteConfiguration(server);
    return user;
}

int VlmZymoTouchConfiguration(WorkingSet* server, int index) {
    if (server->ConfigurationFile >= 0) return 0;
    // An index outside the array sets no time, but the file is still rewritten, which renews the
    // time in the header and in this agent's record.
    if (index >= 0 && index < static_cast<int>(sizeof server->Times / sizeof server->Times[0]))
        server->Times[index] = Now();
    VlmZymoReadConfiguration(server);
    VlmZymoWriteConfiguration(server);
    return 0;
}

void VlmZymoMarkRecordForRemoval(WorkingSet* server, const char* name) {
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    VlmZymoReadConfiguration(server);
    if (ConfigurationIsOurs(server)) {
        // The name is changed in the bytes read from the file, and for each matching record, not
        // just the first. The write below then finds kDeleteRecordName and drops them with their
        // extension files.
        for (ZymoRecordEntry* entry = server->Configuration->Records; entry != nullptr; entry = entry->Next)
            if (OSStrICmp(entry->Record->Name, name) == 0)
                std::snprintf(entry->Record->Name, sizeof entry->Record->Name, "%s", kDeleteRecordName);
    }
    // Must be set before the write, which otherwise would append this agent's record again. It is
    // set even when no record matched.
    server->StateFlags |= kStateRecordMarked;
    VlmZymoWriteConfiguration(server);
}
