// Seams of the request path to the parts of the server that come later: the tags of other
// agents' extensions. Each answers as the server does while its part is absent; the part's own
// code replaces the function of the same name.
#pragma once

#include <string>

#include "http/HttpRequest.h"

// Tags of an extension of another agent ("/BASE/name"), asked through the HTTP client. False when
// none ran.
bool RunRemoteExtensionTag(IsapiECB* ecb, const char* urlBase, const char* name, uint32_t* renderFlags, int argument);
