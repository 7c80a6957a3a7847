// Answers of the parts of the server that are not there yet (see ServerSeams.h).
#include "seams/ServerSeams.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cstring>

#include "http/HttpRequest.h"
#include "core/MemoryPool.h"
#include "http/WorkingSet.h"

void AskAgentToResetClientCas(WorkingSet*, const char*) {}

bool FetchManagementCertificate(IsapiECB*, const char*, std::string*) { return false; }
