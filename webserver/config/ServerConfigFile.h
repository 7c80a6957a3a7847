// The configuration file VLMZYMD.CFG that the agents of one machine share: a
// header with the machine's identity and one record per agent, read, changed and
// written back as one transaction under the file lock and critical section 4.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/OSLayer.h"

struct WorkingSet;

inline constexpr const char* kConfigFileName = "VLMZYMD.CFG";
inline constexpr uint32_t kZymdHeaderSize = 144;
inline constexpr uint32_t kZymoRecordSize = 348;
inline constexpr uint32_t kZymoRecordMark = 0x76001758;
inline constexpr const char* kDeleteRecordName = "DeleteThisRecordFromTheConfiguration";
inline constexpr int kSharedFileWaitSeconds = 3;
inline constexpr uint32_t kConfigStatusRead = 0;
inline constexpr uint32_t kConfigStatusShortRead = 6;
inline constexpr mode_t kConfigFileMode = 0644;

#pragma pack(push, 1)
struct ZYMDHeader {
    uint32_t Size;
    char SystemName[64];
    char DeviceId[64];
    uint32_t LastUser;
    uint32_t Time;
    uint32_t ServerId;
};

struct ZYMORecord {
    uint32_t Size;
    char Name[260];
    uint32_t ConfigurationId;
    uint32_t Port;
    uint32_t Time;
    uint32_t Mark;
    uint32_t MajorVersion;
    uint32_t MinorVersion;
    uint32_t BuildVersion;
    uint32_t Final;
    char RecordText[16];
    uint8_t RecordByte;
    uint8_t Zero[27];
    uint32_t AgentWord1;
    uint32_t AgentWord2;
};
#pragma pack(pop)
static_assert(sizeof(ZYMDHeader) == kZymdHeaderSize);
static_assert(offsetof(ZYMDHeader, DeviceId) == 68);
static_assert(offsetof(ZYMDHeader, LastUser) == 132);
static_assert(offsetof(ZYMDHeader, ServerId) == 140);
static_assert(sizeof(ZYMORecord) == kZymoRecordSize);
static_assert(offsetof(ZYMORecord, ConfigurationId) == 264);
static_assert(offsetof(ZYMORecord, Port) == 268);
static_assert(offsetof(ZYMORecord, Mark) == 276);
static_assert(offsetof(ZYMORecord, RecordText) == 296);
static_assert(offsetof(ZYMORecord, RecordByte) == 312);
static_assert(offsetof(ZYMORecord, AgentWord1) == 340);

// One agent record of the read file; Bytes holds Size bytes (longer records of
// other servers keep their extra bytes).
struct ZymoRecordEntry {
    ZymoRecordEntry* Next;
    uint32_t Size;
    ZYMORecord* Record;
};

// The file as read: status, header and records in file order.
struct ZymoConfiguration {
    uint32_t Status;
    ZYMDHeader* Header;
    ZymoRecordEntry* Records;
    uint32_t Rewritable;  // 0 when a damaged record makes rewriting lose a peer's record
    uint32_t Fresh;       // built here: no file was read
    intptr_t PoolGroup;
};

// Opens a shared file with OSOpenLockedFile, retrying while it is locked, for at
// most seconds; -1 at once for a missing file or one that exists (O_EXCL).
int VlmZymoOpenSharedFileWithWait(const char* path, int flags, int lockType, mode_t mode, int seconds);

// Begins a transaction (critical section 4 and the file lock are held until the
// transaction ends). Returns 0.
int VlmZymoReadConfiguration(WorkingSet* server);
// Writes the file and ends the transaction. Returns 0.
int VlmZymoWriteConfiguration(WorkingSet* server);
void CloseConfiguration(WorkingSet* server, bool deleteCacheFiles = false);
uint32_t VlmZymoNextUser(WorkingSet* server);
int VlmZymoTouchConfiguration(WorkingSet* server, int index);
void VlmZymoMarkRecordForRemoval(WorkingSet* server, const char* name);
int VlmZymoWriteStructure(const void* data, int size, int descriptor, const char* label);
// Releases the in-memory configuration.
void FreeConfiguration(WorkingSet* server);
// Whether the file's header belongs to this server's system (SystemName, case-blind).
bool ConfigurationIsOurs(const WorkingSet* server);
