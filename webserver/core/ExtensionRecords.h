// The records of an extension's registration: the record an application fills, the registry's
// record of each extension and their messages, properties and states. The records keep their
// field order; pointers make them wider on this 64-bit build, and Size keeps the values 1084,
// 2036, 12 and 24 callers compare against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ExtensionControlBlock.h"

inline constexpr uint32_t kIsapiExtensionSize = 1084;
inline constexpr uint32_t kIsapiReferenceSize = 2036;
inline constexpr uint32_t kZymoMessageSize = 12;
inline constexpr uint32_t kIsapiPropertySize = 24;
inline constexpr uint32_t kIsapiStatusSize = 24;
inline constexpr const char* kRemovedPortText = "-1";

// Extension flags.
enum ExtensionFlag : uint32_t {
    kExtensionAnyMethod = 0x1,
    kExtensionHidden = 0x2,
    kExtensionSerialByName = 0x4,
    kExtensionSerialByUrl = 0x8,
    kExtensionEnglishOnly = 0x10,
    kExtensionExtendedMethods = 0x20,
    kExtensionOptionsStar = 0x40,
    kExtensionCimomDefault = 0x80,
};

// Results of registration.
inline constexpr int kRegisterOk = 0;
inline constexpr int kRegisterNoMemory = 1;
inline constexpr int kRegisterBadRecord = 2;
inline constexpr int kRegisterListMismatch = 14;

struct ZymoVersionInfo {
    uint32_t Version;
    char Description[256];
};
using IsapiGetExtensionVersion = int (*)(ZymoVersionInfo* version);
using IsapiHttpExtensionProc = uint32_t (*)(IsapiECB* ecb);
using IsapiTerminateExtension = int (*)(uint32_t flags);
inline constexpr uint32_t kTerminateMustUnload = 2;

struct ZYMOMessage {
    uint32_t Size;
    const char* Language;
    const char* Content;
};

struct IsapiProperty {
    uint32_t Size;
    const char* Name;
    uint32_t DescriptionCount;
    ZYMOMessage* Description;
    uint32_t ReadLevel;
    uint32_t WriteLevel;
};

struct IsapiStatus {
    uint32_t Size;
    const char* Name;
    uint32_t DescriptionCount;
    ZYMOMessage* Description;
    uint32_t Condition;
    uint32_t Status;
};

// The registration record an application fills.
struct ZYMOIsapiExtension {
    uint32_t Size;
    char Name[260];
    char File[260];
    char Script[260];
    char UrlBase[260];
    uint32_t Flags;
    uint32_t DescriptionCount;
    ZYMOMessage* Description;
    uint32_t PropertiesCount;
    IsapiProperty* Properties;
    uint32_t StatusCount;
    IsapiStatus* Status;
    IsapiGetExtensionVersion GetExtensionVersion;
    IsapiHttpExtensionProc HttpExtensionProc;
    IsapiTerminateExtension TerminateExtension;
};

// The registry's record: the registration record's fields, then the agent's.
struct ZYMOIsapiReference {
    uint32_t Size;
    char Name[260];
    char File[260];
    char Script[260];
    char UrlBase[260];
    uint32_t Flags;
    uint32_t DescriptionCount;
    ZYMOMessage* Description;
    uint32_t PropertiesCount;
    IsapiProperty* Properties;
    uint32_t StatusCount;
    IsapiStatus* Status;
    IsapiGetExtensionVersion GetExtensionVersion;
    IsapiHttpExtensionProc HttpExtensionProc;
    IsapiTerminateExtension TerminateExtension;
    ZYMOIsapiReference* Next;
    void* LibraryHandle;
    ZymoVersionInfo VersionInfo;
    char Redirect[60];
    char DeviceId[64];
    char ExtensionId[260];
    char HostName[260];
    char HostInetAddress[32];
    char HostInetPort[8];
};

// The registration part of the two records has one layout.
static_assert(offsetof(ZYMOIsapiExtension, Name) == 4);
static_assert(offsetof(ZYMOIsapiExtension, Flags) == 1044);
static_assert(offsetof(ZYMOIsapiReference, Flags) == offsetof(ZYMOIsapiExtension, Flags));
static_assert(offsetof(ZYMOIsapiReference, TerminateExtension) == offsetof(ZYMOIsapiExtension, TerminateExtension));
static_assert(offsetof(ZYMOIsapiReference, Next) == sizeof(ZYMOIsapiExtension));
// Their 64-bit sizes; Size still carries the 32-bit values above.
static_assert(sizeof(ZYMOMessage) == 24);
static_assert(sizeof(IsapiProperty) == 40);
static_assert(sizeof(IsapiStatus) == 40);
static_assert(sizeof(ZYMOIsapiExtension) == 1120);
static_assert(sizeof(ZYMOIsapiReference) == 2080);

// Byte layout of the records in an extension file (32-bit pointers).
inline constexpr size_t kFileMessageSize = 12;
inline constexpr size_t kFilePropertySize = 24;
inline constexpr size_t kFileStatusSize = 24;
inline constexpr size_t kFileReferenceSize = 2036;

// The exported tables of the server, in the server's memory.
struct ZymoExportedTable {
    ZymoExportedTable* Next;
    char* Name;
    ZymoTagRow* Rows;  // ends with a row of an empty name
};
