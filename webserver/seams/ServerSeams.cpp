// Answers of the parts of the server that are not there yet (see ServerSeams.h).
#include "seams/ServerSeams.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cstring>

#include "http/HttpRequest.h"
#include "core/MemoryPool.h"
#include "http/WorkingSet.h"

int VerifyAgentOnPort(WorkingSet*, uint32_t) { return 0; }
int SendProxyReconnect(WorkingSet*) { return 0; }
void StartScheduler(WorkingSet*) {}
void ReadServerIniFiles(WorkingSet*) {}
void WriteGeneratedIniFile(WorkingSet*) {}
void VlmZymoCheckHomePageFiles(WorkingSet*) {}
void AskAgentToResetClientCas(WorkingSet*, const char*) {}
void SetupAgentConfiguration(WorkingSet*) {}
void ReleaseAgentConfiguration(WorkingSet*) {}
void VlmZymoDeleteCacheFiles(WorkingSet*, const char*) {}

void RootExtensionEntryPoints(ZYMOIsapiReference* reference) {
  reference->GetExtensionVersion = nullptr;
  reference->HttpExtensionProc = nullptr;
  reference->TerminateExtension = nullptr;
}

uint32_t VlmZymoGenericProxyServer(IsapiECB*) { return kHseStatusError; }

void CopyHostEntity(WorkingSet* server, const hostent* entry) {
  if (entry == nullptr) return;
  int root = static_cast<int>(server->PoolRoot);
  PoolGroup group = server->PoolGroup;
  uint32_t addresses = 0;
  while (entry->h_addr_list != nullptr && entry->h_addr_list[addresses] != nullptr) ++addresses;
  uint32_t aliases = 0;
  while (entry->h_aliases != nullptr && entry->h_aliases[aliases] != nullptr) ++aliases;
  auto* copy = VlmZymoCallocRecord<hostent>(&root, &group, ZYMO_HERE);
  copy->h_name = VlmZymoStrDup(&root, &group, entry->h_name, ZYMO_HERE);
  copy->h_addrtype = entry->h_addrtype;
  copy->h_length = entry->h_length;
  copy->h_aliases = static_cast<char**>(VlmZymoCallocMemory(&root, &group, aliases + 1, sizeof(char*), ZYMO_HERE));
  for (uint32_t i = 0; i < aliases; ++i) copy->h_aliases[i] = VlmZymoStrDup(&root, &group, entry->h_aliases[i], ZYMO_HERE);
  copy->h_addr_list = static_cast<char**>(VlmZymoCallocMemory(&root, &group, addresses + 1, sizeof(char*), ZYMO_HERE));
  for (uint32_t i = 0; i < addresses; ++i) {
    auto* address = static_cast<char*>(VlmZymoCallocMemory(&root, &group, 1, static_cast<size_t>(entry->h_length), ZYMO_HERE));
    std::memcpy(address, entry->h_addr_list[i], static_cast<size_t>(entry->h_length));
    copy->h_addr_list[i] = address;
  }
  server->HostEntity = copy;
  server->HostAliasCount = aliases;
  server->HostAddressCount = addresses;
  server->HostEntitySize = static_cast<uint32_t>(sizeof(hostent));
}
