// Answers of the parts of the server that are not there yet (see ServerSeams.h).
#include "seams/ServerSeams.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cstring>

#include "http/HttpRequest.h"
#include "core/MemoryPool.h"
#include "http/WorkingSet.h"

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
