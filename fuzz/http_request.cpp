// A whole request through the request path: sent by the peer of a socket pair, parsed and
// processed, the answer read back.
#include <sys/socket.h>

#include <cstdint>

#include "WebBench.h"
#include "http/HttpParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // What fits the socket's buffer, so that the send never waits for the parser.
    if (size > 65536) return 0;
    WebBench& bench = WebBench::Get();
    WebBench::Connection c = bench.Open();
    if (size > 0 && ::send(c.peer, data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) std::abort();
    ::shutdown(c.peer, SHUT_WR);
    HTTPRequest* r = c.request;
    VlmZymoParseHttp(r, &r->DataInBuffer, &r->DataInSize, &r->BytesReceived, &r->ReadPosition);
    char sink[4096];
    while (::recv(c.peer, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    bench.Close(c);
    return 0;
}
