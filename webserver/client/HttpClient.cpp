// The HTTP client: creating, connecting, sending, the client thread, URLs, headers,
// transactions and the accessors callbacks use.
#include "client/HttpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "client/ClientResponse.h"
#include "client/Cookies.h"
#include "core/ExtensionRecords.h"
#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/OSEvents.h"
#include "core/UniqueName.h"
#include "core/ZymoStrings.h"
#include "core/WorkingSet.h"

namespace {

constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in network order
constexpr uint32_t kSendPiece = 4096;

// Tells apart transaction ids made within the same second. It is shared by all clients of the
// process and changes only under the kCsWorkingSet lock.
uint32_t g_transactionCounter = 0;

// Both the address and the port must match: another program on this host, on a different port, is
// not this server.
bool IsSelf(const WorkingSet* server, uint32_t address, uint32_t port) {
    return (address == server->HostNetIp || address == kLoopback) && port == CurrentPort(server);
}

// A timeout of zero would mean waiting forever to the socket layer, so anything below one second
// is raised to one.
void SetSocketTimeout(int socket, int option, int seconds) {
    struct timeval timeout {};
    timeout.tv_sec = seconds > 0 ? seconds : 1;
    OSSetSockOpt(socket, SOL_SOCKET, option, &timeout, sizeof timeout);
}

// Seconds left before the request's deadline (at least 0).
int SecondsLeft(const HTTPClient* client) {
    // The deadline is fixed when the client is created, so it bounds the whole exchange, whereas
    // the receive timeout bounds a single wait. A peer that sends one byte now and then is stopped
    // by this one.
    time_t left = client->Deadline - time(nullptr);
    return left > 0 ? static_cast<int>(left) : 0;
}

// A TCP connection within the receive timeout; -1 and errno when none.
int ConnectWithin(uint32_t address, uint32_t port, int seconds) {
    int fd = OSSocket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int flags = fcntl(fd, F_GETFL, 0);
    // A blocking connect could hang for as long as the system likes. Without blocking it returns
    // EINPROGRESS at once, and the poll below limits the wait.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = address;
    peer.sin_port = OSHtons(static_cast<uint16_t>(port));
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        rc = ::poll(&wait, 1, seconds * 1000);
        if (rc == 1) {
            // A writable socket only means that the attempt is over. Whether it succeeded is in
            // SO_ERROR, and that value is moved to errno for the caller.
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            rc = error == 0 ? 0 : -1;
            errno = error;
        } else {
            rc = -1;
            errno = ETIMEDOUT;
        }
    }
    if (rc != 0) {
        // Closing the socket may overwrite errno, so the reason for the failure is kept across it.
        int error = errno;
        OSCloseSocket(fd);
        errno = error;
        return -1;
    }
    // Back to blocking mode, because the later sends, receives and the TLS handshake rely on the
    // socket timeouts and do not handle "try again".
    fcntl(fd, F_SETFL, flags);
    return fd;
}

// Sends everything or reports failure, going on after a partial send from where it stopped. A
// length of 0 succeeds without touching the socket. On failure some of the data may already have
// gone out.
bool SendAll(HTTPClient* client, const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        if (client->Socket < 0) return false;
        // Cut to 64 KiB so that the length fits the int of OSSend: 150000 bytes go out as 65536,
        // 65536 and 18928 when each piece is taken whole.
        int piece = static_cast<int>(length > 65536 ? 65536 : length);
        int sent = OSSend(client->Socket, p, piece, 0, client->TlsObject);
        if (sent <= 0) {
            // The number comes from the TLS library on a TLS connection and from errno otherwise,
            // so it can be read only together with the kind of connection.
            client->LastError = client->TlsObject != nullptr ? SSL_get_error(client->TlsObject, sent) : errno;
            return false;
        }
        p += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

bool SendText(HTTPClient* client, const std::string& text) { return SendAll(client, text.data(), text.size()); }

// Picks a name in the cache folder and stores it; nothing is created here. When 1000 names in a
// row are taken, TempFileName keeps what it had.
void ChooseTempFile(HTTPClient* client) {
    const WorkingSet* server = client->Server;
    const char* folder = server->ClientCache != nullptr ? server->ClientCache : kDefaultWbemDirectory;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char unique[16];
        MakeUniqueName(unique);
        std::string path = std::string(folder) + "/" + unique + ".tmp";
        struct stat status;
        // lstat looks at a link itself, so even a symbolic link whose target is gone counts as a
        // taken name.
        if (::lstat(path.c_str(), &status) != 0) {
            VlmZymoFreeAndClear(&client->TempFileName, ZYMO_HERE);
            client->TempFileName = ClientDup(client, path.c_str());
            return;
        }
    }
}

// The part of the client proxy option ("host:port"): its address and port.
bool ClientProxyTarget(WorkingSet* server, uint32_t* address, uint32_t* port) {
    // The proxy is used only when the option is switched on and also has a text.
    if (server->ClientProxySet == 0 || server->ActiveClientProxy == nullptr) return false;
    std::string text = server->ActiveClientProxy;
    if (strncasecmp(text.c_str(), "http://", 7) == 0) text = text.substr(7);
    std::string path;
    // The port has no default here. "proxy:8080" is accepted, but "proxy" alone leaves the port at
    // 0 and counts as no proxy.
    return ParseUrlForAddress(text.c_str(), address, port, &path) == 1 && *port != 0;
}

// Lets the parser read the answer into the client's own buffer and counters, then closes the
// socket unless the answer asked to keep it. The loop runs just once. The client itself lives on,
// so status and headers can still be read after the close.
void ReadAnswers(HTTPClient* client) {
    do {
        VlmZymoParseHttpClient(client, &client->DataInBuffer, &client->DataInSize, &client->BytesReceived,
                               &client->ReadPosition);
        if (client->KeepAlive != 0 && client->Socket >= 0) {
            VlmZymoDebugCategoryOn(kDbgClient) &&
                VlmZymoDebugPrint("HTTPClientThread[%d]: keep alive\n", client->Socket);
        } else {
            ClientCloseSocket(client);
        }
    } while (false);
}

// Answering 1 lets the handshake go on after a chain error while the library keeps the error for
// SSL_get_verify_result. ClientVerifyCert depends on that, so a TLS client must pass through it
// before it sends anything.
int KeepVerdict(int, X509_STORE_CTX*) { return 1; }

}  // namespace

// One object for the whole process, made on first use and handed out by reference: a change
// applies to every client that reads the limits after it.
ClientLimits& ClientLimitsInUse() {
    static ClientLimits limits;
    return limits;
}

// The copy lives in the client's pool group and goes away with the client, so callers need not
// free it, and must not keep it longer than the client.
char* ClientDup(HTTPClient* client, const char* text) {
    int root = client->Root;
    return VlmZymoStrDup(&root, &client->Group, text, ZYMO_HERE);
}

// The state is stored before the call so that the callback can ask for it with ZYMOClientState.
// Without a callback the answer is 1, which counts as consent: ClientProcessUrl drops a TLS
// connection when the answer to kClientCertificateAccepted is 0.
int ClientReport(HTTPClient* client, uint32_t state) {
    client->State = state;
    return client->Callback != nullptr ? client->Callback(client) : 1;
}

// May be called again at any time: each part is done only while its field is set, and the field is
// cleared afterwards.
void ClientCloseSocket(HTTPClient* client) {
    if (client->TlsObject != nullptr) {
        if (VlmZymoDebugCategoryOn(kDbgSslClient)) {
            VlmZymoDebugPrint("VlmZymoClientFreeResources[%d]: shutting down & freeing SSL object (%lx)\n",
                              client->Socket, reinterpret_cast<unsigned long>(client->TlsObject));
        }
        // The TLS goodbye still has to travel over the socket, so it comes before the close.
        // SSL_free leaves a descriptor given with SSL_set_fd open, which is why the socket is
        // closed separately below.
        SSL_shutdown(client->TlsObject);
        SSL_free(client->TlsObject);
        client->TlsObject = nullptr;
    }
    if (client->Socket >= 0) {
        if (VlmZymoDebugCategoryOn(kDbgClient | kDbgSocket)) {
            VlmZymoDebugPrint("VlmZymoClientFreeResources[%d]: socket closed %s", client->Socket,
                              LocalTimeText().c_str());
        }
        OSCloseSocket(client->Socket);
        client->Socket = -1;
    }
}

// Every client gets a pool group of its own, and the client record lies in it too. Releasing that
// group in VlmZymoClientFreeResources therefore frees the client with all its texts and headers.
HTTPClient* VlmZymoClientCreate(WorkingSet* server, int tls) {
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = kNewPoolGroup;
    auto* client = VlmZymoCallocRecord<HTTPClient>(&root, &group, ZYMO_HERE);
    if (client == nullptr) return nullptr;
    client->Size = kHttpClientSize;
    // The allocation replaced kNewPoolGroup with the number of the new group; it has to be stored
    // for all later allocations and for the release.
    client->Group = group;
    client->Root = root;
    client->Socket = -1;
    client->SocketCopy = -1;
    // Negative values mean that no cache file is open; only a value of 0 or more is ever closed.
    client->CacheFd = -2;
    client->Status = 0;
    client->Server = server;
    client->Tls = tls != 0 ? 1 : 0;
    // May still be null here; VlmZymoClientConnect looks at the server's context again.
    client->TlsContext = tls != 0 ? server->SSL_client_ctx : nullptr;
    client->Protocol = ClientDup(client, "HTTP/1.0");
    // The clock starts now, so connecting and the TLS handshake use up part of the request's time.
    client->Deadline = time(nullptr) + ClientLimitsInUse().RequestDeadlineSeconds;
    return client;
}

// Connects a given client, or a new one when client is null, and returns it ready for sending. On
// every failure the client is freed, including one the caller passed in, so after a null result
// the caller must not touch its old pointer. For TLS the peer has not been judged yet on return;
// that is left to ClientVerifyCert.
HTTPClient* VlmZymoClientConnect(WorkingSet* server, HTTPClient* client, uint32_t address, uint32_t port, int tls,
                                 bool mayConnectToSelf) {
    // Address 0 and port 0 stand for this server's own. A call that leaves both at 0 thus aims at
    // itself and is refused unless mayConnectToSelf is set.
    if (address == 0) address = server->HostNetIp;
    if (port == 0) port = CurrentPort(server);
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&address);
    if (IsSelf(server, address, port) && !mayConnectToSelf) {
        VlmZymoDebugCategoryOn(kDbgClient) &&
            VlmZymoDebugPrint("VlmZymoClientConnect[-]: %d.%d.%d.%d:%u is this server; not connected\n", a[0], a[1],
                              a[2], a[3], port);
        if (client != nullptr) VlmZymoClientFreeResources(client);
        return nullptr;
    }
    if (client == nullptr) client = VlmZymoClientCreate(server, tls);
    if (client == nullptr) return nullptr;
    client->Address = address;
    client->Port = port;
    // A client that is connected again reads a fresh answer.
    client->BytesReceived = 0;
    client->ReadPosition = 0;
    client->Status = 0;
    client->ResponseHeaderCount = 0;
    client->ContentLength = 0;
    client->CacheLength = 0;
    client->CacheFd = -2;
    client->LastError = 0;
    client->Faulted = 0;
    // Each connection gets a new temporary name, so a client used a second time does not go on
    // with the file name of its first answer.
    ChooseTempFile(client);
    const ClientLimits& limits = ClientLimitsInUse();
    // The shorter of the two limits wins: with a receive timeout of 30 seconds and 12 left to the
    // deadline, the connect may take 12. Past the deadline it still gets one second.
    int wait = limits.ReceiveTimeoutSeconds < SecondsLeft(client) ? limits.ReceiveTimeoutSeconds : SecondsLeft(client);
    int fd = ConnectWithin(address, port, wait > 0 ? wait : 1);
    if (fd < 0) {
        // Taken from errno before any other call can change it.
        client->ErrorCode = errno;
        VlmZymoDebugCategoryOn(kDbgClient | kDbgBasic) &&
            VlmZymoDebugPrint("VlmZymoClientConnect[%d]: %d.%d.%d.%d:%u not connected error %08X %s\n", fd, a[0], a[1],
                              a[2], a[3], port, static_cast<unsigned>(client->ErrorCode),
                              std::strerror(client->ErrorCode));
        VlmZymoClientFreeResources(client);
        return nullptr;
    }
    client->Socket = fd;
    client->SocketCopy = fd;
    // Set before the handshake, so that a peer which accepts the connection and then stays silent
    // cannot hold up SSL_connect for good.
    SetSocketTimeout(fd, SO_RCVTIMEO, limits.ReceiveTimeoutSeconds);
    SetSocketTimeout(fd, SO_SNDTIMEO, limits.ReceiveTimeoutSeconds);
    if (client->Tls != 0) {
        // The server's context may have been set up after this client was created.
        if (client->TlsContext == nullptr) client->TlsContext = server->SSL_client_ctx;
        client->TlsObject = client->TlsContext != nullptr ? SSL_new(client->TlsContext) : nullptr;
        if (client->TlsObject == nullptr) {
            client->ErrorCode = static_cast<int32_t>(kClientTlsError);
            VlmZymoClientFreeResources(client);
            return nullptr;
        }
        // Peers that offer nothing newer than TLS 1.1 fail in the handshake.
        SSL_set_min_proto_version(client->TlsObject, TLS1_2_VERSION);
        // The handshake ends with the library's verdict kept; ClientVerifyCert refuses the peer
        // before anything is sent, so the caller learns why.
        SSL_set_verify(client->TlsObject, SSL_VERIFY_PEER, KeepVerdict);
        std::string host = UrlHostName(client->FullUrl);
        // The server name extension carries host names only, so it is left out when the URL has a
        // dotted address. FullUrl must be set before connecting, or no name is sent at all.
        if (!host.empty() && OSInetAddr(host.c_str()) == INADDR_NONE) {
            SSL_set_tlsext_host_name(client->TlsObject, host.c_str());
        }
        SSL_set_fd(client->TlsObject, fd);
        int rc = SSL_connect(client->TlsObject);
        if (rc != 1) {
            client->ErrorCode = SSL_get_error(client->TlsObject, rc);
            client->LastError = client->ErrorCode;
            VlmZymoDebugCategoryOn(kDbgSslClient | kDbgBasic) &&
                VlmZymoDebugPrint("VlmZymoClientConnect[%d]: %d.%d.%d.%d:%u TLS connect failed %d\n", fd, a[0], a[1],
                                  a[2], a[3], port, client->ErrorCode);
            // OpenSSL keeps its error queue per thread, and a leftover entry would confuse a later
            // SSL_get_error on another connection.
            ERR_clear_error();
            VlmZymoClientFreeResources(client);
            return nullptr;
        }
        if (VlmZymoDebugCategoryOn(kDbgSslClient)) {
            const SSL_CIPHER* cipher = SSL_get_current_cipher(client->TlsObject);
            // The session and the cipher are looked up for the debug line only; nothing here
            // decides about the connection.
            unsigned int idLength = 0;
            SSL_SESSION* session = SSL_get_session(client->TlsObject);
            if (session != nullptr) SSL_SESSION_get_id(session, &idLength);
            VlmZymoDebugPrint("VlmZymoClientConnect[%d]: %s session id %u bytes cipher %s\n", fd,
                              SSL_get_version(client->TlsObject), idLength,
                              cipher != nullptr ? SSL_CIPHER_get_name(cipher) : "none");
        }
    }
    return client;
}

// Stores the request line and decides who reads the answer. With kClientNoThread it is the thread
// that calls VlmZymoClientSendRequest; otherwise a client thread is started now and waits for the
// signal that the request is out.
void VlmZymoClientSetupRequest(HTTPClient* client, const char* method, const char* path, const char* protocol,
                               uint32_t flags, ZymoClientCallback callback) {
    VlmZymoFreeAndClear(&client->Method, ZYMO_HERE);
    VlmZymoFreeAndClear(&client->Path, ZYMO_HERE);
    client->Method = ClientDup(client, method);
    client->Path = ClientDup(client, path);
    // A null protocol or callback means keep the present one, so a client set up again needs to
    // name only what changes.
    if (protocol != nullptr) {
        VlmZymoFreeAndClear(&client->Protocol, ZYMO_HERE);
        client->Protocol = ClientDup(client, protocol);
    }
    client->SetupFlags = flags;
    if (callback != nullptr) client->Callback = callback;
    if ((flags & kClientNoThread) == 0 && client->Thread == 0) {
        int root = client->Root;
        // Both events must exist before the thread starts, because waiting for StartEvent is the
        // first thing it does.
        client->StartEvent = OSCreateSemaphoreEvent(&root, &client->Group, ZYMO_HERE);
        client->DoneEvent = OSCreateSemaphoreEvent(&root, &client->Group, ZYMO_HERE);
        {
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            // Counted before the start, since the thread takes itself off the count when it ends
            // and could otherwise do so before it was added.
            ++client->Server->ClientThreads;
        }
        client->Thread =
            OSStartThread("HTTPClientThread", HTTPClientThread,
                          client->Server->StackSize != 0 ? client->Server->StackSize : kDefaultStackSize, client);
        if (client->Thread == 0) {
            // The thread did not start, so its count is taken back and the flag is set.
            // VlmZymoClientSendRequest then reads the answer on the calling thread.
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            --client->Server->ClientThreads;
            client->SetupFlags |= kClientNoThread;
        }
    }
}

// Sends the request line, the headers, a blank line and the body, reporting each stage to the
// callback, and then has the answer read. After the first failed send nothing more goes out. The
// result is 0 when everything was sent and 1 otherwise; it says nothing about the HTTP status.
int VlmZymoClientSendRequest(HTTPClient* client, const void* data, uint32_t length, const char* file) {
    std::string line;
    if (client->Method != nullptr && client->Path != nullptr) {
        line = std::string(client->Method) + " " + client->Path + " " +
               (client->Protocol != nullptr ? client->Protocol : "HTTP/1.0");
    } else {
        // Without a method or a path the protocol text alone is the first line.
        line = client->Protocol != nullptr ? client->Protocol : "HTTP/1.0";
    }
    bool sent = SendText(client, line + "\r\n");
    if (sent) ClientReport(client, kClientRequestLineSent);
    for (ZymoHeaderEntry* h = client->Headers; sent && h != nullptr; h = h->Next) {
        if (h->Name == nullptr || h->Value == nullptr) continue;
        // Set only while the headers go out. During the report below the callback can ask for this
        // header with ZYMOClientWhichHeader and replace its value with ZYMOClientUpdateHeader; the
        // line is put together afterwards, so the new value is the one sent.
        client->CurrentHeader = h;
        ClientReport(client, kClientHeaderAboutToBeSent);
        sent = SendText(client, std::string(h->Name) + ": " + h->Value + "\r\n");
    }
    client->CurrentHeader = nullptr;
    // Reported before the blank line that ends the headers, so a callback can still add header
    // lines with ZYMOClientSendBytes at this point.
    if (sent) ClientReport(client, kClientHeadersSent);
    if (sent) sent = SendText(client, "\r\n");
    if (sent && (data != nullptr || file != nullptr)) {
        ClientReport(client, kClientSendBodyBegins);
        // Data in memory wins when a file is given too; the file is then not opened.
        if (data != nullptr) {
            sent = SendAll(client, data, length);
        } else {
            int fd = ::open(file, O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                char piece[kSendPiece];
                ssize_t n;
                // The file is sent in pieces of 4096 bytes, so its size does not matter for
                // memory. The loop ends at the end of the file, on a read error or when a send
                // fails.
                while (sent && (n = ::read(fd, piece, sizeof piece)) > 0)
                    sent = SendAll(client, piece, static_cast<size_t>(n));
                ::close(fd);
            }
        }
        ClientReport(client, kClientSendBodyEnds);
    }
    if (sent) ClientReport(client, kClientRequestComplete);
    if ((client->SetupFlags & kClientNoThread) == 0 && client->Thread != 0) {
        // From this signal on the client belongs to its thread, which frees it when the answer has
        // been read. Neither this function nor its caller may use the pointer after it.
        OSSignalSemaphoreEvent(client->StartEvent, ZYMO_HERE);
    } else {
        // The answer is read even when sending failed, so a reply that the peer gave before it
        // stopped reading is still taken in.
        ReadAnswers(client);
    }
    return sent ? 0 : 1;
}

// Waits until the request is out, reads the answer, frees the client and takes itself off the
// server's count. Callbacks during the answer therefore run on this thread and not on the one that
// sent the request.
void HTTPClientThread(void* argument) {
    auto* client = static_cast<HTTPClient*>(argument);
    OSWaitForSemaphoreEvent(client->StartEvent, ZYMO_HERE);
    ReadAnswers(client);
    OSSignalSemaphoreEvent(client->DoneEvent, ZYMO_HERE);
    // Fetched now, because the client is gone by the time the count is lowered.
    WorkingSet* server = client->Server;
    VlmZymoClientFreeResources(client);
    {
        // Lowered only after the client was freed, so a count of 0 means that no client thread
        // still holds pool memory.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        if (server->ClientThreads > 0) --server->ClientThreads;
    }
    OS_ERR_remove_state();
}

// Ends the life of a client from any stage, connected or not; null is accepted. Whatever lies
// outside the pool, such as the socket, the cache file and the events, has to go first.
void VlmZymoClientFreeResources(HTTPClient* client) {
    if (client == nullptr) return;
    ClientCloseSocket(client);
    if (client->CacheFd >= 0) ::close(client->CacheFd);
    client->CacheFd = -3;
    if (client->StartEvent != nullptr) OSCloseSemaphoreEvent(&client->StartEvent, ZYMO_HERE);
    if (client->DoneEvent != nullptr) OSCloseSemaphoreEvent(&client->DoneEvent, ZYMO_HERE);
    // The client record is itself part of this group, so this must stay the last step and the
    // pointer is dead afterwards.
    VlmZymoReleasePoolGroup(client->Root, client->Group, ZYMO_HERE);
}

// ---- headers ----------------------------------------------------------------------

void VlmZymoAddHeaderToTable(int* root, PoolGroup* group, ZymoHeaderEntry** list, const char* name, const char* value) {
    // With a name, name and value are taken as they are. With a null name, value is a whole header
    // line that is split at its first colon.
    if (list == nullptr || value == nullptr) return;
    std::string headerName;
    std::string headerValue;
    if (name != nullptr) {
        headerName = name;
        headerValue = value;
    } else {
        const char* colon = std::strchr(value, ':');
        // A line without a colon is no header and is left out without a message.
        if (colon == nullptr) return;
        // "Accept: text/html" becomes the name "Accept" and the value "text/html"; blanks after
        // the colon are dropped, and later colons stay in the value.
        headerName.assign(value, static_cast<size_t>(colon - value));
        headerValue = VlmZymoSkipBlanks(colon + 1);
    }
    auto* entry = VlmZymoCallocRecord<ZymoHeaderEntry>(root, group, ZYMO_HERE);
    if (entry == nullptr) return;
    entry->Name = VlmZymoStrDup(root, group, headerName.c_str(), ZYMO_HERE);
    entry->Value = VlmZymoStrDup(root, group, headerValue.c_str(), ZYMO_HERE);
    // Added at the end of the list, so headers are sent in the order in which they were added.
    ZymoHeaderEntry** tail = list;
    while (*tail != nullptr) tail = &(*tail)->Next;
    *tail = entry;
}

void VlmZymoAddHeaderToTable(HTTPRequest* request, ZymoHeaderEntry** list, const char* name, const char* value) {
    if (request == nullptr) return;
    // The entry comes from the request's pool group, so the list must not be used after the
    // request has ended.
    int root = RequestRoot(request);
    PoolGroup group = request->PoolGroup;
    VlmZymoAddHeaderToTable(&root, &group, list, name, value);
}

// Adds a header, or extends one of the same name, compared without regard to case: adding "a" and
// then "b" gives a single header with the value "a, b". A whole line passed with a null name is
// not compared and always becomes an entry of its own.
void VlmZymoClientAddHeader(HTTPClient* client, const char* name, const char* value) {
    if (client == nullptr || value == nullptr) return;
    int root = client->Root;
    if (name != nullptr) {
        for (ZymoHeaderEntry* h = client->Headers; h != nullptr; h = h->Next) {
            if (h->Name != nullptr && strcasecmp(h->Name, name) == 0) {
                // Joined into a separate string first, because the old value is freed on the next
                // line.
                std::string joined = std::string(h->Value != nullptr ? h->Value : "") + ", " + value;
                VlmZymoFreeAndClear(&h->Value, ZYMO_HERE);
                h->Value = VlmZymoStrDup(&root, &client->Group, joined.c_str(), ZYMO_HERE);
                return;
            }
        }
    }
    VlmZymoAddHeaderToTable(&root, &client->Group, &client->Headers, name, value);
}

// ---- URLs -------------------------------------------------------------------------

int ParseUrlForAddress(const char* hostText, uint32_t* address, uint32_t* port, std::string* path) {
    // The text is expected without its scheme, as "host", "host:port" or either with a path. A
    // null text is treated as empty and fails further down, where the host is checked.
    std::string text = hostText != nullptr ? hostText : "";
    size_t slash = text.find('/');
    if (path != nullptr) *path = slash == std::string::npos ? std::string("/") : text.substr(slash);
    std::string host = text.substr(0, slash);
    *port = 0;
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
        unsigned value = 0;
        // A port that is no number or lies above 65535 leaves 0, as if none had been given:
        // "box:8080" gives 8080 and "box:70000" gives 0. What that 0 means is up to the caller.
        if (std::sscanf(host.c_str() + colon + 1, "%u", &value) == 1 && value <= 0xFFFF) *port = value;
        host.resize(colon);
    }
    in_addr dotted{};
    // A dotted address is settled here, without asking the name service, which could block.
    if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
        *address = dotted.s_addr;
        return 1;
    }
    addrinfo hints{};
    // Restricted to IPv4, which is what makes the cast to sockaddr_in below valid. Of several
    // addresses the first is taken.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        VlmZymoDebugCategoryOn(kDbgClient | kDbgBasic) &&
            VlmZymoDebugPrint("ParseUrlForAddress: failed to get host by name for <%s>\n", host.c_str());
        return 0;
    }
    *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return 1;
}

// Gives 1 for http, 2 for https, 0 for a null text, another scheme or nothing after the scheme,
// and -1 when the host does not resolve. The outputs are meaningful only for 1 and 2.
int ParseHttpUrl(const char* url, uint32_t* address, uint32_t* port, std::string* path) {
    if (url == nullptr) return 0;
    int scheme = 0;
    size_t skip = 0;
    if (strncasecmp(url, "http://", 7) == 0) {
        scheme = 1;
        skip = 7;
    } else if (strncasecmp(url, "https://", 8) == 0) {
        scheme = 2;
        skip = 8;
    }
    if (scheme == 0 || url[skip] == '\0') return 0;
    if (ParseUrlForAddress(url + skip, address, port, path) != 1) return -1;
    // Fills in the default port only where the URL gave none that could be used.
    if (*port == 0) *port = scheme == 2 ? 443 : 80;
    return scheme;
}

// Splits only the text and looks nothing up. The host part still has its port, and the path is "/"
// when the URL has none; either output may be null.
bool SplitHttpUrl(const char* url, std::string* host, std::string* path) {
    if (url == nullptr) return false;
    size_t skip = strncasecmp(url, "http://", 7) == 0 ? 7 : strncasecmp(url, "https://", 8) == 0 ? 8 : 0;
    if (skip == 0) return false;
    std::string rest = url + skip;
    size_t slash = rest.find('/');
    if (host != nullptr) *host = rest.substr(0, slash);
    if (path != nullptr) *path = slash == std::string::npos ? std::string("/") : rest.substr(slash);
    return true;
}

std::string UrlHostName(const char* url) {
    std::string host;
    if (!SplitHttpUrl(url, &host, nullptr)) return std::string();
    size_t colon = host.find(':');
    if (colon != std::string::npos) host.resize(colon);
    return host;
}

// Finds out whether the request's extension lives on another server. Address and port are filled
// in as soon as they can be parsed, even when the result is false because the target is this
// server itself.
bool VlmZymoClientCheckRedirect(IsapiECB* ecb, uint32_t* address, uint32_t* port) {
    if (ecb == nullptr || ecb->ConnID == nullptr || ecb->ConnID->Extension == nullptr) return false;
    HTTPRequest* request = ecb->ConnID;
    const ZYMOIsapiReference* extension = request->Extension;
    std::string host = extension->HostInetAddress;
    for (char& c : host) {
        if (c == '.') c = '_';
    }
    std::string prefix = "/Proxy/" + host + "/" + extension->HostInetPort + "/";
    VlmZymoDebugCategoryOn(kDbgClient) &&
        VlmZymoDebugPrint("VlmZymoClientCheckRedirect[%d]: redirect? to %s\n", request->AcceptedSocket, prefix.c_str());
    uint8_t bytes[4] = {};
    uint16_t number = 0;
    if (ParseProxyPrefix(prefix.c_str(), bytes, &number) == 0) return false;
    uint32_t target;
    // The four bytes are already in network order in memory, so they are copied as they are and
    // can be compared with HostNetIp.
    std::memcpy(&target, bytes, 4);
    if (address != nullptr) *address = target;
    if (port != nullptr) *port = number;
    const WorkingSet* server = request->Server;
    return server != nullptr && !(target == server->HostNetIp && number == CurrentPort(server));
}

// The connection is plain HTTP. The check has already refused a null block or request, so
// ecb->ConnID can be used without another test.
HTTPClient* VlmZymoClientConnectForRequest(IsapiECB* ecb) {
    uint32_t address = 0;
    uint32_t port = 0;
    if (!VlmZymoClientCheckRedirect(ecb, &address, &port)) return nullptr;
    return VlmZymoClientConnect(ecb->ConnID->Server, nullptr, address, port, 0);
}

// ---- requests ---------------------------------------------------------------------

int ClientProcessUrl(WorkingSet* server, const char* method, const char* url, const char* contentType, const char* file,
                     const void* data, uint32_t length, ZymoClientCallback callback, void* userData,
                     bool mayConnectToSelf) {
    // Runs one complete request on the calling thread: parse the URL, connect, check the peer,
    // send, read the answer and free the client. The caller learns the outcome through the
    // callback, since 0 is returned for a finished request as well as for a failed connection.
    // Whatever the callback wants to keep it must copy, because the client is gone on return.
    if (server == nullptr || url == nullptr) return 0;
    if (std::strlen(url) > kMaxClientUrlLength) {
        // There is no real client yet, so a short-lived one carries the user object and the error
        // to the callback.
        HTTPClient* temporary = VlmZymoClientCreate(server, 0);
        if (temporary != nullptr) {
            temporary->Callback = callback;
            temporary->UserData = userData;
            temporary->ErrorCode = 1;
            ClientReport(temporary, kClientUrlTooLong);
            VlmZymoClientFreeResources(temporary);
        }
        return 1;
    }
    uint32_t address = 0;
    uint32_t port = 0;
    std::string path;
    int scheme = ParseHttpUrl(url, &address, &port, &path);
    if (scheme != 1 && scheme != 2) {
        HTTPClient* temporary = VlmZymoClientCreate(server, 0);
        if (temporary != nullptr) {
            temporary->Callback = callback;
            temporary->UserData = userData;
            // The callback sees 1 for a URL that is not http or https and -1 for a host that could
            // not be resolved.
            temporary->ErrorCode = scheme == 0 ? 1 : scheme;
            ClientReport(temporary, kClientUrlRefused);
            VlmZymoClientFreeResources(temporary);
        }
        return 0;
    }
    const int tls = scheme == 2 ? 1 : 0;
    HTTPClient* client = VlmZymoClientCreate(server, tls);
    if (client == nullptr) return 0;
    // Set before connecting, because the handshake and ClientVerifyCert take the host name from
    // it.
    client->FullUrl = ClientDup(client, url);
    client->Callback = callback;
    client->UserData = userData;
    ClientReport(client, kClientCreated);
    uint32_t proxyAddress = 0;
    uint32_t proxyPort = 0;
    std::string requestPath = path;
    // The proxy is meant for other hosts; requests to loopback or to this host's own address go
    // directly.
    if (address != kLoopback && address != server->HostNetIp && ClientProxyTarget(server, &proxyAddress, &proxyPort)) {
        address = proxyAddress;
        port = proxyPort;
        // A proxy needs the whole URL in the request line, where a direct request carries just the
        // path.
        requestPath = url;
    }
    client = VlmZymoClientConnect(server, client, address, port, tls, mayConnectToSelf);
    // Nothing to free here: a failed connect has already freed the client.
    if (client == nullptr) return 0;
    ClientReport(client, kClientConnected);
    if (tls != 0) {
        // The chain and the name are checked first, and only a certificate that passes is put to
        // the callback, which can still refuse it by returning 0. This happens before the request
        // or any cookie is sent.
        bool accepted = ClientVerifyCert(client) && ClientReport(client, kClientCertificateAccepted) != 0;
        if (!accepted) {
            ClientReport(client, kClientCertificateRefused);
            VlmZymoClientFreeResources(client);
            return 0;
        }
    }
    // Without a thread the answer has been read when the send returns, so Status and Location can
    // be examined below.
    VlmZymoClientSetupRequest(client, method, requestPath.c_str(), "HTTP/1.0", kClientNoThread, nullptr);
    // The callback can set this flag with ZYMOClientDisableCookie during the reports above; after
    // this point it comes too late.
    if ((client->Flags & kClientNoCookie) != 0) {
        VlmZymoClientAddHeader(client, "Tarvex-WBEM-Flags", "NoCookie");
    } else {
        VlmZymoClientManageCookie(client, nullptr);
    }
    if (contentType != nullptr) VlmZymoClientAddHeader(client, "Content-Type", contentType);
    if (data != nullptr) {
        VlmZymoClientAddHeader(client, "Content-Length", std::to_string(length).c_str());
    } else if (file != nullptr) {
        struct stat status;
        // A file that cannot be examined is announced with length 0.
        long size = ::stat(file, &status) == 0 ? static_cast<long>(status.st_size) : 0;
        VlmZymoClientAddHeader(client, "Content-Length", std::to_string(size).c_str());
    }
    VlmZymoClientSendRequest(client, data, length, file);
    int result = 0;
    // The length of 13 covers exactly "/vlmlogin.htm", so a query behind it does not matter. A
    // full URL in Location does not match.
    if (client->Status == 302 && client->Location != nullptr &&
        strncasecmp(client->Location, "/vlmlogin.htm", 13) == 0) {
        VlmZymoDebugCategoryOn(kDbgClient | kDbgBasic) &&
            VlmZymoDebugPrint("ClientProcessUrl: url<%s> - tav login required\n", url);
        ClientReport(client, kClientLoginRedirect);
        result = kClientLoginRequired;
    }
    VlmZymoClientFreeResources(client);
    return result;
}

// Like the two POST forms below, it may connect to this server itself, which VlmZymoClientConnect
// refuses by default.
int ZYMOClientGetUrl(WorkingSet* server, const char* url, ZymoClientCallback callback, void* userData) {
    return ClientProcessUrl(server, "GET", url, nullptr, nullptr, nullptr, 0, callback, userData, true);
}

int ZYMOClientPostUrl(WorkingSet* server, const char* url, const char* contentType, const char* file,
                      ZymoClientCallback callback, void* userData) {
    return ClientProcessUrl(server, "POST", url, contentType, file, nullptr, 0, callback, userData, true);
}

int ZYMOClientPostUrlEx(WorkingSet* server, const char* url, const char* contentType, const char* file,
                        const void* data, uint32_t length, ZymoClientCallback callback, void* userData) {
    return ClientProcessUrl(server, "POST", url, contentType, file, data, length, callback, userData, true);
}

// Encodes text as one value of a form or query. Letters, digits and - . _ * stay, a space becomes
// a plus and every other byte a percent code: "a b&c" gives "a+b%26c".
std::string FormValue(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // isalnum is not defined for negative values, and bytes above 127 may be negative as char;
        // the shift below needs the unsigned value as well.
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0 || c == '-' || c == '.' || c == '_' || c == '*') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        }
    }
    return out;
}

// ---- transactions -----------------------------------------------------------------

void MakeUniqueName(char* buffer) {
    // Six characters come from the time and two from a counter, so names made within the same
    // second still differ by their counter part. The buffer must hold those eight characters and
    // the ending zero.
    time_t now = time(nullptr);
    MakeBase32Name(static_cast<uint32_t>(now), 6, buffer);
    MakeBase32Name(NextUniqueNameCounter(), 2, buffer + 6);
}

// Gives the client a fresh transaction id and announces it in two headers. It has to run before
// the request is sent, and once per client: a second call would join the new id to the old header
// value, as VlmZymoClientAddHeader does for equal names.
void VlmZymoClientBeginTransaction(HTTPClient* client, std::string* id) {
    WorkingSet* server = client->Server;
    char configuration[8];
    MakeBase32Name(server->ConfigurationId, 6, configuration);
    uint32_t counter;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        // Raised and read under one hold of the lock, so two threads cannot get the same number.
        counter = ++g_transactionCounter;
    }
    char text[64];
    // The id is made of the configuration name, the time and the counter, the last two as eight
    // hexadecimal digits, so a counter of 26 ends the id in "-0000001A".
    std::snprintf(text, sizeof text, "EX%s-%08X-%08X", configuration, static_cast<unsigned>(time(nullptr)), counter);
    VlmZymoFreeAndClear(&client->TransactionId, ZYMO_HERE);
    client->TransactionId = ClientDup(client, text);
    char url[96];
    std::snprintf(url, sizeof url, "/Proxy/Transaction?Port=%u&Isapi=EX%s", server->WBEMPort, configuration);
    VlmZymoClientAddHeader(client, "Tarvex-WBEM-Transaction-Id", text);
    VlmZymoClientAddHeader(client, "Tarvex-WBEM-Transaction-Url", url);
    client->Flags |= kClientTransaction;
    if (id != nullptr) *id = text;
}

// ---- TLS ----------------------------------------------------------------------------

std::string ZYMOClientPeerCommonName(HTTPClient* client, size_t maximum) {
    // The result is empty when there is no TLS connection, no certificate or no common name in it;
    // callers must treat empty as "unknown".
    if (client == nullptr || client->TlsObject == nullptr) return std::string();
    X509* certificate = SSL_get1_peer_certificate(client->TlsObject);
    if (certificate == nullptr) return std::string();
    char name[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name, sizeof name);
    X509_free(certificate);
    std::string text = name;
    // A maximum of 0 means no further cut; the buffer above already limits the name to 255
    // characters.
    if (maximum > 0 && text.size() > maximum) text.resize(maximum);
    return text;
}

// Accepts the peer only if it sent a certificate, the chain was verified and the common name
// equals the host of FullUrl. For a bad chain or a wrong name the callback is told which of the
// two it was.
bool ClientVerifyCert(HTTPClient* client) {
    if (client == nullptr || client->TlsObject == nullptr) return false;
    X509* certificate = SSL_get1_peer_certificate(client->TlsObject);
    // Must come before the verdict is read, because OpenSSL reports X509_V_OK when the peer sent
    // no certificate at all.
    if (certificate == nullptr) return false;
    X509_free(certificate);
    long verdict = SSL_get_verify_result(client->TlsObject);
    if (verdict != X509_V_OK) {
        VlmZymoDebugCategoryOn(kDbgSslClient | kDbgBasic) &&
            VlmZymoDebugPrint("ClientVerifyCert[%d]: %s\n", client->Socket, X509_verify_cert_error_string(verdict));
        ClientReport(client, kClientCertificateUnverified);
        return false;
    }
    std::string name = ZYMOClientPeerCommonName(client, 255);
    std::string host = UrlHostName(client->FullUrl);
    // The whole name must match, ignoring case; a wildcard such as "*.example" is compared as
    // plain text and does not match. An empty host is refused first, so it cannot equal an empty
    // name.
    if (host.empty() || name.size() != host.size() || strcasecmp(name.c_str(), host.c_str()) != 0) {
        VlmZymoDebugCategoryOn(kDbgSslClient | kDbgBasic) &&
            VlmZymoDebugPrint("ClientVerifyCert[%d]: certificate of '%s' for host '%s'\n", client->Socket, name.c_str(),
                              host.c_str());
        ClientReport(client, kClientCertificateNameDiffers);
        return false;
    }
    return true;
}

// ---- accessors ----------------------------------------------------------------------

uint32_t ZYMOClientState(HTTPClient* client) { return client->State; }
int ZYMOClientStatus(HTTPClient* client) { return client->Status; }
// The error of the last transfer comes before the one from connecting; 0 means that neither was
// recorded.
int ZYMOClientError(HTTPClient* client) { return client->LastError != 0 ? client->LastError : client->ErrorCode; }
const char* ZYMOClientHeader(HTTPClient* client) { return client->HeaderLine; }
const char* ZYMOClientCacheFileName(HTTPClient* client) { return client->CacheFileName; }
// Null removes the name. The old text is freed before the new one is copied, so the name passed in
// must not be the pointer ZYMOClientCacheFileName returned; the same holds for ZYMOClientSetUrl
// and the URL.
void ZYMOClientSetCacheFileName(HTTPClient* client, const char* name) {
    VlmZymoFreeAndClear(&client->CacheFileName, ZYMO_HERE);
    client->CacheFileName = name != nullptr ? ClientDup(client, name) : nullptr;
}
const char* ZYMOClientTempFileName(HTTPClient* client) { return client->TempFileName; }
uint32_t ZYMOClientContentLength(HTTPClient* client) { return client->ContentLength; }
uint32_t ZYMOClientCacheLength(HTTPClient* client) { return client->CacheLength; }
const char* ZYMOClientCacheBuffer(HTTPClient* client) { return client->CacheBuffer; }
void* ZYMOClientGetUserObject(HTTPClient* client) { return client->UserData; }
// Gives a name only during the report of a header about to be sent, and null at other times; value
// is then left unchanged. The value pointer is no longer valid once ZYMOClientUpdateHeader has
// replaced it.
const char* ZYMOClientWhichHeader(HTTPClient* client, const char** value) {
    if (client->CurrentHeader == nullptr) return nullptr;
    if (value != nullptr) *value = client->CurrentHeader->Value;
    return client->CurrentHeader->Name;
}
// Replaces the value in the client's own list, so the change also stays for a later request sent
// with the same client.
void ZYMOClientUpdateHeader(HTTPClient* client, const char* value) {
    if (client->CurrentHeader == nullptr || value == nullptr) return;
    VlmZymoFreeAndClear(&client->CurrentHeader->Value, ZYMO_HERE);
    client->CurrentHeader->Value = ClientDup(client, value);
}
// Returns the full length or -1, never a partial count; after -1 some bytes may have been sent.
int ZYMOClientSendBytes(HTTPClient* client, const void* data, uint32_t length) {
    return SendAll(client, data, length) ? static_cast<int>(length) : -1;
}
void ZYMOClientSetUrl(HTTPClient* client, const char* url) {
    VlmZymoFreeAndClear(&client->FullUrl, ZYMO_HERE);
    client->FullUrl = url != nullptr ? ClientDup(client, url) : nullptr;
}
void ZYMOClientDisableCookie(HTTPClient* client) { client->Flags |= kClientNoCookie; }

// Returns the number of bytes read, or 0 for an orderly end, a timeout and an error alike.
// LastError tells them apart: it is 0 after an orderly end and ETIMEDOUT when time ran out.
int ClientReceive(HTTPClient* client, char* buffer, int size) {
    if (client->Socket < 0) return 0;
    int left = SecondsLeft(client);
    if (left == 0) {
        client->LastError = ETIMEDOUT;
        return 0;
    }
    const int limit = ClientLimitsInUse().ReceiveTimeoutSeconds;
    // Set again before each read, because the time left shrinks: with a limit of 10 seconds and 3
    // left, this read waits at most 3.
    SetSocketTimeout(client->Socket, SO_RCVTIMEO, left < limit ? left : limit);
    int count = OSReceive(client->Socket, buffer, size, 0, client->TlsObject);
    if (count > 0) return count;
    if (client->TlsObject != nullptr) {
        int error = SSL_get_error(client->TlsObject, count);
        // The peer closed the TLS session properly, so this is the end of the data and not an
        // error.
        client->LastError = error == SSL_ERROR_ZERO_RETURN ? 0 : error;
        // A socket timeout below the TLS layer shows up as a system call error with errno EAGAIN;
        // it is stored as ETIMEDOUT, just as on a plain connection.
        if (error == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK)) client->LastError = ETIMEDOUT;
        ERR_clear_error();
    } else if (count < 0) {
        // errno is copied before the calls below can change it.
        int error = errno;
        client->LastError = error == EAGAIN || error == EWOULDBLOCK ? ETIMEDOUT : error;
        OSGetLastError("recv");
    } else {
        client->LastError = 0;
    }
    return 0;
}
