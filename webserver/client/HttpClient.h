// The server's HTTP and HTTPS client: one HTTPClient carries one outgoing request, reports its
// progress to a callback, reads the answer within fixed bounds and keeps the cookies of other
// servers in COOKIE.DAT.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/OSLayer.h"
#include "core/HttpRequest.h"

struct WorkingSet;
struct HTTPClient;

// Progress callback: called with the client at every state; its result answers the states that
// ask (0 stops the body, refuses a certificate, keeps the cache file at the final state).
using ZymoClientCallback = int (*)(HTTPClient* client);

inline constexpr uint32_t kHttpClientSize = 190;

enum ClientState : uint32_t {
    kClientCreated = 0,
    kClientRequestLineSent = 1,
    kClientHeadersSent = 2,
    kClientRequestComplete = 3,
    kClientStatusLine = 4,
    kClientHeaderLine = 5,
    kClientBodyBegins = 6,
    kClientBodyAfterError = 7,
    kClientCacheOpened = 8,
    kClientCacheFailed = 9,
    kClientBodyReceived = 10,
    kClientCacheClosed = 11,
    kClientReceiveFailed = 12,
    kClientResponseComplete = 13,
    kClientFinal = 14,
    kClientUrlRefused = 15,
    kClientHeaderAboutToBeSent = 16,
    kClientSendBodyBegins = 17,
    kClientSendBodyEnds = 18,
    kClientConnected = 19,
    kClientTransactionQueued = 21,
    kClientCertificateUnverified = 22,
    kClientCertificateNameDiffers = 23,
    kClientCertificateAccepted = 24,
    kClientLoginRedirect = 25,
    kClientCertificateRefused = 26,
    kClientUrlTooLong = 27,
};

// Flags of a client.
inline constexpr uint32_t kClientNoCookie = 0x1;
inline constexpr uint32_t kClientTransaction = 0x2;
// Set-up flag: no thread of its own; the answer is read on the caller's thread.
inline constexpr uint32_t kClientNoThread = 0x20000000;

inline constexpr uint32_t kClientTlsError = 999;
inline constexpr size_t kMaxClientUrlLength = 1000;
inline constexpr int kClientLoginRequired = 450;

// What a peer can make the client hold or wait for. Past a limit the connection is closed with
// state 12 and the reason in the last error (EMSGSIZE, E2BIG, EFBIG, ETIMEDOUT).
struct ClientLimits {
    uint32_t LineLength = 8192;  // status line and each header line
    uint32_t HeaderCount = 100;
    uint32_t BodyLength = 16u * 1024 * 1024;
    int ReceiveTimeoutSeconds = 15;   // every receive, plain or TLS
    int RequestDeadlineSeconds = 60;  // a whole request, from connect to the last byte
};
// The process's limits (tests lower the times).
ClientLimits& ClientLimitsInUse();

// A completed transaction: {id, callback}.
struct ZymoTransaction {
    ZymoTransaction* Next;
    char* Id;
    ZymoClientCallback Callback;
};

struct HTTPClient {
    uint32_t Size;  // kHttpClientSize
    PoolGroup Group;
    int32_t Socket;  // -1 when closed
    int32_t SocketCopy;
    uint32_t KeepAlive;
    int32_t ErrorCode;
    uint32_t Flags;  // kClientNoCookie, kClientTransaction
    char* FullUrl;
    char* TransactionId;
    uint32_t Address;  // network order
    uint32_t Port;
    char* Method;
    char* Path;
    char* Protocol;
    ZymoHeaderEntry* Headers;  // in order
    ZymoHeaderEntry* CurrentHeader;
    uint32_t State;
    // The answer.
    char* StatusLine;
    char* HeaderLine;
    int32_t Status;
    ZymoHeaderEntry* ResponseHeaders;
    uint32_t ResponseHeaderCount;
    uint32_t ContentLength;
    char* Location;
    char* CacheFileName;
    int32_t CacheFd;  // -2 before the body, -3 after the file was closed
    int32_t LastError;
    char* CacheBuffer;
    uint32_t CacheSize;
    uint32_t CacheLength;
    uint32_t ChunkLength;
    ZymoClientCallback Callback;
    ZymoClientCallback CompletionCallback;
    char* TempFileName;
    void* UserData;
    WorkingSet* Server;
    OSEventSemaphore StartEvent;
    OSEventSemaphore DoneEvent;
    unsigned long Thread;
    uint32_t Tls;
    SSL* TlsObject;
    SSL_CTX* TlsContext;
    // Connection buffer of the answer.
    char* DataInBuffer;
    uint32_t DataInSize;
    uint32_t BytesReceived;
    uint32_t ReadPosition;
    int32_t Root;
    uint32_t SetupFlags;
    time_t Deadline;       // the request ends by then
    uint32_t Faulted;      // 1 once a limit, the deadline or a cut answer ended the read
    HTTPRequest* Request;  // the browser's request a forwarded answer goes to
};

// ---- clients ----------------------------------------------------------------------
HTTPClient* VlmZymoClientCreate(WorkingSet* server, int tls);
// Address 0 is the server's own address, port 0 its own port. A connection to the server itself
// (own address or 127.0.0.1 on its Port) is made only with mayConnectToSelf, which each
// public client call grants for its own connection. Null when not connected (a given client is
// then freed). A TLS handshake completes whatever the certificate: send nothing before
// ClientVerifyCert holds.
HTTPClient* VlmZymoClientConnect(WorkingSet* server, HTTPClient* client, uint32_t address, uint32_t port, int tls,
                                 bool mayConnectToSelf = false);
void VlmZymoClientSetupRequest(HTTPClient* client, const char* method, const char* path, const char* protocol,
                               uint32_t flags, ZymoClientCallback callback);
// Sends the request line, headers and body (data, else the file), then reads the answer on the
// caller's thread, or hands it to the client's thread.
int VlmZymoClientSendRequest(HTTPClient* client, const void* data, uint32_t length, const char* file);
void VlmZymoClientFreeResources(HTTPClient* client);
void HTTPClientThread(void* client);

// With a name, a header of that name gets ", " and the value appended; without, the text is
// split at its first ':'.
void VlmZymoClientAddHeader(HTTPClient* client, const char* name, const char* value);
// Always adds an entry (pool memory of root and group).
void VlmZymoAddHeaderToTable(int* root, PoolGroup* group, ZymoHeaderEntry** list, const char* name, const char* value);
// The request's variant: memory of the request's group.
void VlmZymoAddHeaderToTable(HTTPRequest* request, ZymoHeaderEntry** list, const char* name, const char* value);

// One synchronous request; 0, 450 when the answer sent the client to the login page, 1 for a URL
// over 1000 characters.
int ClientProcessUrl(WorkingSet* server, const char* method, const char* url, const char* contentType, const char* file,
                     const void* data, uint32_t length, ZymoClientCallback callback, void* userData,
                     bool mayConnectToSelf = false);
int ZYMOClientGetUrl(WorkingSet* server, const char* url, ZymoClientCallback callback, void* userData);
int ZYMOClientPostUrl(WorkingSet* server, const char* url, const char* contentType, const char* file,
                      ZymoClientCallback callback, void* userData);
int ZYMOClientPostUrlEx(WorkingSet* server, const char* url, const char* contentType, const char* file,
                        const void* data, uint32_t length, ZymoClientCallback callback, void* userData);

// ---- URLs -------------------------------------------------------------------------
// Host text "name[:port][/path]": 1 and the address (network order), port (0 when none) and path,
// else 0 when the name does not resolve (IPv4).
int ParseUrlForAddress(const char* hostText, uint32_t* address, uint32_t* port, std::string* path);
// 1 for "http://", 2 for "https://", 0 for another scheme or nothing after it, -1 when the host
// does not resolve.
int ParseHttpUrl(const char* url, uint32_t* address, uint32_t* port, std::string* path);
bool SplitHttpUrl(const char* url, std::string* host, std::string* path);
// The host of a URL without scheme, port and path.
std::string UrlHostName(const char* url);

// Whether the matched extension of the request lies with another agent: its address and port.
bool VlmZymoClientCheckRedirect(IsapiECB* ecb, uint32_t* address, uint32_t* port);
HTTPClient* VlmZymoClientConnectForRequest(IsapiECB* ecb);

// ---- transactions -----------------------------------------------------------------
void VlmZymoClientBeginTransaction(HTTPClient* client, std::string* id);
void MakeUniqueName(char* buffer);  // eight characters and a zero byte
void AddTransactionToQueue(HTTPClient* client);
void DeleteTransactionFromQueue(WorkingSet* server, const char* id);
bool TransactionQueued(WorkingSet* server, const char* id);
size_t TransactionCount(WorkingSet* server);

// ---- TLS ----------------------------------------------------------------------------
// True when the peer's certificate is valid by the library and its common name is the URL's host.
bool ClientVerifyCert(HTTPClient* client);
std::string ZYMOClientPeerCommonName(HTTPClient* client, size_t maximum);

// ---- accessors for callbacks --------------------------------------------------------
uint32_t ZYMOClientState(HTTPClient* client);
int ZYMOClientStatus(HTTPClient* client);
int ZYMOClientError(HTTPClient* client);
const char* ZYMOClientHeader(HTTPClient* client);  // the last response header line
const char* ZYMOClientCacheFileName(HTTPClient* client);
void ZYMOClientSetCacheFileName(HTTPClient* client, const char* name);
const char* ZYMOClientTempFileName(HTTPClient* client);
uint32_t ZYMOClientContentLength(HTTPClient* client);
uint32_t ZYMOClientCacheLength(HTTPClient* client);
const char* ZYMOClientCacheBuffer(HTTPClient* client);
void* ZYMOClientGetUserObject(HTTPClient* client);
// The header about to be sent (state 16): its name and value; the value may be replaced.
const char* ZYMOClientWhichHeader(HTTPClient* client, const char** value);
void ZYMOClientUpdateHeader(HTTPClient* client, const char* value);
// Raw text to the connection (state 2: further header lines).
int ZYMOClientSendBytes(HTTPClient* client, const void* data, uint32_t length);
void ZYMOClientSetUrl(HTTPClient* client, const char* url);
void ZYMOClientDisableCookie(HTTPClient* client);

// A form value (application/x-www-form-urlencoded): letters, digits and "-._*" as they are,
// blanks as '+', every other byte as %XX.
std::string FormValue(std::string_view text);

// ---- internal to the client room -----------------------------------------------------
// Sets state and calls the callback; the callback's answer (1 without a callback).
int ClientReport(HTTPClient* client, uint32_t state);
char* ClientDup(HTTPClient* client, const char* text);
void ClientCloseSocket(HTTPClient* client);
// One receive within the receive timeout and the request's deadline: the count, or 0 and the
// last error set (0 when the peer closed).
int ClientReceive(HTTPClient* client, char* buffer, int size);
