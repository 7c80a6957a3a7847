// A connection taken from its request thread while its request waits (a login's turn), and
// its return to the server.
#include "core/HeldConnection.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>

#include <cstring>
#include <string>

#include "core/HttpRequest.h"
#include "core/OSLayer.h"
#include "core/ServerCalls.h"

bool HoldConnection(HTTPRequest* request, HeldConnection* held) {
    if (request == nullptr || request->Socket == -1 || request->RequestLine == nullptr) return false;
    std::string bytes = std::string(request->RequestLine) + "\r\n";
    for (const ZymoHeaderEntry* h = request->Headers; h != nullptr; h = h->Next)
        bytes += std::string(h->Name != nullptr ? h->Name : "") + ": " + (h->Value != nullptr ? h->Value : "") + "\r\n";
    bytes += "\r\n";
    if (request->RequestLength != 0) {
        // Only a body that was read whole can be sent through again.
        if (request->BodyBuffer == nullptr || request->DataSize != request->RequestLength) return false;
        bytes.append(request->BodyBuffer, request->DataSize);
    }
    held->server = request->Server;
    held->socket = request->Socket;
    held->tls = request->Tls;
    held->client = sockaddr_in{};
    held->client.sin_family = AF_INET;
    std::memcpy(&held->client.sin_addr.s_addr, request->ClientAddress, 4);
    held->client.sin_port = htons(request->ClientPort);
    held->bytes = std::move(bytes);
    // The request thread ends without an answer and without closing what is now held.
    request->Socket = -1;
    request->Tls = nullptr;
    request->KeepAlive = 0;
    return true;
}

bool ResumeConnection(HeldConnection& held) { return ServeHeldConnectionAgain(held); }

void CloseHeldConnection(HeldConnection& held) {
    if (held.socket != -1) OSCloseSocketTls(held.socket, held.tls);
    if (held.tls != nullptr) SSL_free(held.tls);
    held.socket = -1;
    held.tls = nullptr;
}
