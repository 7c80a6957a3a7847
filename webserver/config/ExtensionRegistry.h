// The extension registry: the list of registered extensions, the search for a URL's extension
// and the extension files that let the agents of one machine forward requests to each other.
// Its records are in core/ExtensionRecords.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ExtensionRecords.h"
#include "core/OSLayer.h"

struct WorkingSet;
struct HTTPRequest;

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
