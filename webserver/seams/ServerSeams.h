// Seams between the server's start-up, connection threads and configuration pass
// and the parts of the server that come later. Each answers as the server does
// while that part is absent; the part's own code replaces the function of the
// same name.
#pragma once

#include <openssl/ssl.h>

#include <cstdint>
#include <string>

#include "config/ExtensionRegistry.h"

struct WorkingSet;
struct HTTPRequest;
struct IsapiECB;

// Request path: parses one request of the connection and processes it.
// The request parser fills this seam with
//   int VlmZymoParseHttp(HTTPRequest* request, char** buffer, uint32_t* allocatedSize,
//                        uint32_t* bytesReceived, uint32_t* readPosition);
// called on the connection's own buffer fields (DataInBuffer, DataInSize,
// BytesReceived, ReadPosition). Until then a request is read and the connection closed.
int ServeConnectionRequest(HTTPRequest* request);
