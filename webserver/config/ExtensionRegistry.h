// The extension registry: registration records, the list of registered
// extensions, the search for a URL's extension and the extension files that let
// the agents of one machine forward requests to each other.
// The records keep their field order; pointers make them wider on this 64-bit
// build, and Size keeps the values 1084, 2036, 12 and 24 callers compare against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "http/IsapiEcb.h"
#include "core/OSLayer.h"

struct WorkingSet;
struct HTTPRequest;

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

// Public registration: 0 registered, 1 no memory, 2 bad record or handle, 14 lists
// whose counts do not match.
int ZYMORegisterIsapiExtension(WorkingSet* server, const ZYMOIsapiExtension* extension);

bool CheckMessageList(uint32_t count, const ZYMOMessage* list);
bool CheckExtensionLists(const ZYMOIsapiExtension* extension);

// The caller holds critical section 2 for these three.
int VlmZymoRegisterIsapiReference(WorkingSet* server, ZYMOIsapiReference* reference, ZYMOIsapiReference** record);
ZYMOIsapiReference* FindIsapi(WorkingSet* server, ZYMOIsapiReference* key, ZYMOIsapiReference** last, int flags);
void LoadIsapiReference(WorkingSet* server, ZYMOIsapiReference* record, IsapiHttpExtensionProc entry, int changed);

void VlmZymoSaveIsapiExtension(WorkingSet* server);
void VlmZymoReloadIsapiExtension(WorkingSet* server, uint32_t id, int port);
ZYMOIsapiReference* FindExtensionByUrl(WorkingSet* server, const char* url);
// The record of a "/script" request's script, or null when the request names none or the
// server keeps kMaxScriptExtensions already (the request is then answered 404). Script records
// live in memory only: they never go into the extension file.
ZYMOIsapiReference* RegisterScriptExtension(HTTPRequest* request);
inline constexpr size_t kMaxScriptExtensions = 32;
inline bool IsScriptRecord(const ZYMOIsapiReference* record) { return record->Script[0] != '\0'; }
ZYMOIsapiReference* VlmZymoMapCIMOMNamespaceToExtension(HTTPRequest* request);
// Replaces a status entry's texts and values; whether anything changed.
int VlmZymoUpdateExtensionStatus(WorkingSet* server, const char* extensionName, const char* statusName,
                                 uint32_t messageCount, const ZYMOMessage* messages, const uint32_t* condition,
                                 const uint32_t* status);
void DumpIsapiExtension(const ZYMOIsapiExtension* extension, const char* tag, int line);
void DumpIsapiReference(const ZYMOIsapiReference* reference, const char* tag, int line);
int VlmZymoIsExtensionInFile(WorkingSet* server, uint32_t id, const ZYMOIsapiReference* reference);
ZYMOIsapiReference* VlmZymoRemoveExtension(WorkingSet* server, ZYMOIsapiReference* record, int lock);
void VlmZymoFreeExtensionList(WorkingSet* server);

// "%s/EX%s.CFG" with the WBEM folder and the id as six base-32 digits.
void ExtensionFileName(const WorkingSet* server, uint32_t id, char* path, size_t size);

// List helpers: the copies live in the given pool root and group.
// Copies size bytes of a record into pool memory; null when none is left.
void* CopyStructure(int* root, PoolGroup* group, const void* source, size_t size, const char* tag, int line);
// Deep copy of a message list of count entries (closing entry included).
ZYMOMessage* VlmZymoCopyZYMOMessage(int* root, PoolGroup* group, uint32_t count, const ZYMOMessage* list);
// Frees a list made by VlmZymoCopyZYMOMessage; the list becomes null, the count 0.
void VlmZymoFreeZYMOMessage(uint32_t* count, ZYMOMessage** list);

// Replaces every occurrence of one character.
char* VlmZymoReplaceChar(char* text, char from, char to);

// Entry point bound to extensions of other agents (forwarding). Until the proxy
// forwarding lands, ProxyForwardingSeam answers for it: the record stays callable
// and the request is answered as not found.
uint32_t VlmZymoGenericProxyServer(IsapiECB* ecb);
