// Another server's answer as the HTTP client reads it: sent by the peer of a socket pair,
// parsed within the client's limits, its body kept in a cache file and deleted again.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "WebBench.h"
#include "client/ClientResponse.h"
#include "client/HttpClient.h"

namespace {
int NameCacheFile(HTTPClient* client) {
    if (ZYMOClientState(client) == kClientBodyBegins) {
        ZYMOClientSetCacheFileName(client, static_cast<const std::string*>(ZYMOClientGetUserObject(client))->c_str());
    }
    return 1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    WebBench& bench = WebBench::Get();
    static const std::string cacheFile = bench.Folder() + "/cache/answer.tmp";
    ClientLimitsInUse().ReceiveTimeoutSeconds = 1;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    if (size > 0 && ::send(fds[1], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) std::abort();
    ::shutdown(fds[1], SHUT_WR);
    HTTPClient* client = VlmZymoClientCreate(bench.Server(), 0);
    client->Socket = fds[0];
    client->Callback = NameCacheFile;
    client->UserData = const_cast<std::string*>(&cacheFile);
    client->FullUrl = ClientDup(client, "http://127.0.0.2:49400/x");
    VlmZymoParseHttpClient(client, &client->DataInBuffer, &client->DataInSize, &client->BytesReceived,
                           &client->ReadPosition);
    if (client->CacheLength > ClientLimitsInUse().BodyLength) std::abort();
    VlmZymoClientFreeResources(client);
    ::close(fds[1]);
    ::unlink(cacheFile.c_str());
    return 0;
}
