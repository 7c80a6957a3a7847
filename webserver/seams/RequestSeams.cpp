// Answers of the later parts of the server while they are absent (see RequestSeams.h).
#include "seams/RequestSeams.h"

bool RunRemoteExtensionTag(IsapiECB*, const char*, const char*, uint32_t*, int) { return false; }
