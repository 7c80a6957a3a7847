// Reading another server's answer: status line, header lines and body into the client's cache
// file, within the client's limits, and the renumbering of extension headers for the browser.
#pragma once

#include <cstdint>

#include "client/HttpClient.h"

// Reads one answer from the client's connection; the four last arguments are its buffer fields.
// 1 when the answer was complete, else 0 (state 12 and the last error tell why).
int VlmZymoParseHttpClient(HTTPClient* client, char** buffer, uint32_t* allocatedSize, uint32_t* bytesReceived,
                           uint32_t* readPosition);
void ParseHttpStatus(char* line, uint32_t length, HTTPClient* client);
// False when the header breaks a limit (its count, its Content-length).
bool ParseHttpResponseHeader(char* line, uint32_t length, HTTPClient* client);
// Stores the body; 0, or 1 when it could not be stored.
int CacheHttpClientContent(HTTPClient* client, char** buffer, uint32_t* allocatedSize, uint32_t* bytesReceived,
                           uint32_t* readPosition);
// Adds the answer's namespace headers ("ns=") and their members to the browser's answer under the
// browser connection's next namespace numbers.
void VlmZymoAddClientExtensionHeaders(HTTPClient* client, HTTPRequest* request);
