// The request parser: reads the request line, the header lines and the body of one request from
// the connection into its HTTPRequest, within the limits of HttpRequest.h, then processes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/HttpRequest.h"
#include "core/OSLayer.h"

// Parses one request from the connection and processes it. Returns the result of the processing,
// or 0 when it was not processed.
int VlmZymoParseHttp(HTTPRequest* request, char** buffer, uint32_t* allocatedSize, uint32_t* bytesReceived,
                     uint32_t* readPosition);
// The same on the connection's own buffer fields (DataInBuffer, DataInSize, BytesReceived,
// ReadPosition): the request path of a connection thread.
int ServeConnectionRequest(HTTPRequest* request);

// Makes room in the buffer and receives more when every received byte has been consumed.
int ReceiveHttp(HTTPRequest* request, int socket, ssl_st* tls, int* root, PoolGroup* group, char** buffer,
                uint32_t* allocatedSize, uint32_t* bytesReceived, uint32_t* readPosition, uint32_t elementSize);

// The next line (element size 0; the line end becomes a zero byte) or the next elementSize bytes.
// A line longer than kMaxRequestLineLength ends with an error and the request's LimitFault set.
int GetHttpElement(HTTPRequest* request, int socket, ssl_st* tls, int* root, PoolGroup* group, char** buffer,
                   uint32_t* allocatedSize, uint32_t* bytesReceived, uint32_t* readPosition, char** elementStart,
                   uint32_t* elementLength, uint32_t elementSize);

// Reads the body of a POST or M-POST into the body file and its first part into memory.
// Returns 0, or 1 on failure (the error number is kept in the request).
int CacheHttpContent(HTTPRequest* request, char** buffer, uint32_t* allocatedSize, uint32_t* bytesReceived,
                     uint32_t* readPosition);

void ParseHttpMethod(char* line, uint32_t length, HTTPRequest* request);
// The request line as logs show it: single-login and secure-task requests without their query
// (its signature is a bearer credential).
std::string RequestLineForLog(const char* line);
void ParseHttpHeader(char* line, uint32_t length, HTTPRequest* request);

// Closes the connection's socket when it is open and marks it closed.
void CloseHTTP(HTTPRequest* request);

// If-Modified-Since in the date form of RFC 1123, from that form, the asctime form or the RFC 850
// form; nothing when the value is malformed (it then counts as absent).
std::optional<std::string> NormalizeHttpDate(std::string_view value);

// Status that answers a request the parser refused over a limit (0 when none).
int LimitFaultStatus(uint32_t fault);
