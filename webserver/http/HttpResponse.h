// Responses: the raw send, the line formatter, status lines and texts, headers, the body from a
// buffer or a file, and the page rendered from a template held in the response buffer.
#pragma once

#include <ctime>
#include <string>

#include "core/HttpRequest.h"
#include "core/HttpTexts.h"

// Content kinds of a response.
enum ContentKind : uint32_t {
    kContentUnknown = 0,
    kContentText = 1,
    kContentBinary = 2,
};
inline constexpr int kResultBufferNotText = 232;

// Sends the bytes once. A closed socket (-1) gives 1; a failed send closes the socket (sets it to
// -1) and returns the error; a short send is logged and not repeated.
int VlmZymoSendHttp(int* socket, ssl_st* tls, const void* data, int length, int* sent);
int VlmZymoSendHttpBytes(int* socket, ssl_st* tls, const void* data, int length, int* sent);
// Formats one line ("%s", "%d" and "%3d" only) and sends it with CR LF. 1 when all was sent.
int VlmZymoSendHttpString(int* socket, ssl_st* tls, const char* format, ...);

// Gathers what is sent to the request's connection on this thread while it lives, and sends it
// in one write when the outermost one ends (or with the body, see SendHttpContent). Sends to other
// sockets go out at once.
class ResponseBatch {
public:
    explicit ResponseBatch(HTTPRequest* request);
    ~ResponseBatch();
    ResponseBatch(const ResponseBatch&) = delete;
    ResponseBatch& operator=(const ResponseBatch&) = delete;
    // Sends what was gathered; 0, 1 for a closed socket, or the error of the failed send.
    int Flush();

private:
    bool outermost_;
};

int SendHttpStatus(HTTPRequest* request, int code);
int SendHttpHeaders(HTTPRequest* request);
int SendHttpContent(HTTPRequest* request);
int SendHttpResponse(HTTPRequest* request);
int SendHttpForm(HTTPRequest* request);

// Whether the request speaks HTTP/1.x on an open connection (otherwise nothing is sent to it).
bool IsHttp1Connection(const HTTPRequest* request);
// Version the server answers with: 1.0, or the request's minor version for extensions that echo it.
int ResponseMinorVersion(const HTTPRequest* request);
