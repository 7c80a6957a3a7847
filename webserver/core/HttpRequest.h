// The record of one accepted connection and its current request, with the limits that bound
// what a client can make the server hold. The accept loop allocates it zeroed in a pool group
// of its own; the request path fills and answers it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ExtensionControlBlock.h"

struct WorkingSet;
struct ZYMOIsapiReference;
struct ZymoRequestState;  // where the request thread is (connection threads)
struct ZymoClientRecord;  // per-client record of the connection (connection threads)
struct ZymoSession;       // login session (login and tokens)
struct ZymoFileStream;    // buffered file of the page engine
struct ZymoFileName;      // entry of the page engine's file lists
struct ssl_st;

// One {name, value} pair of the request's copy of the server-variable table.
struct ZymoServerVariable {
    const char* Name;
    char* Value;
};
inline constexpr std::size_t kServerVariableCount = 24;

// A header line as name and value (request headers, and headers added to the response).
struct ZymoHeaderEntry {
    ZymoHeaderEntry* Next;
    char* Name;
    char* Value;
};

// A name/value pair set by an extension for the page engine.
struct ZymoFormTag {
    ZymoFormTag* Next;
    char* Name;
    char* Value;
};

// Single-sign-on transfer record: six {name, value} pairs and a closing zero pair.
struct ZymoSsoPair {
    const char* Name;
    char* Value;
};
inline constexpr std::size_t kSsoPairCount = 7;

inline constexpr uint32_t kHttpRequestSize = 462;  // version tag of the record
inline constexpr std::size_t kForwardedNameLength = 32;

// Limits on what one request may make the server hold. Over a limit the request is answered
// with the status that names the case and its connection is closed.
inline constexpr uint32_t kMaxRequestLineLength = 8192;  // request line and each header line
inline constexpr uint32_t kMaxHeaderCount = 100;
inline constexpr uint32_t kMaxHeaderBytes = 64 * 1024;  // request line and headers together
inline constexpr uint32_t kMaxBodyLength = 16u * 1024 * 1024;
inline constexpr int kReceiveTimeoutSeconds = 15;  // every receive on a connection
// From its accept (TLS handshake included), or from the end of the request before it, a
// connection has this long to send a whole request line and headers; the scheduler closes
// it after that, so that trickled headers cannot hold connections for long.
inline constexpr int kHeadersDeadlineSeconds = 10;
// After the headers, the body has the same allowance again and a second for every so many bytes
// of its length; the scheduler closes a connection whose body is not in by then.
inline constexpr uint32_t kBodyBytesPerSecond = 64 * 1024;
// The request deadline of a connection shut for good (its deadline passed, or it gave its place
// to another): long past, and never set again for it.
inline constexpr uint32_t kDeadlineShut = 1;

// ResponseFlags bit: an OPTIONS request was answered already, the server adds no answer of its own.
inline constexpr uint32_t kResponseFlagNoOptionsAnswer = 4;

// Method numbers.
enum HttpMethod : uint32_t {
    kMethodNone = 0,
    kMethodGet = 1,
    kMethodPost = 2,
    kMethodHead = 3,
    kMethodPut = 4,
    kMethodOptions = 5,
    kMethodMGet = 6,
    kMethodMPost = 7,
};

// Why the parser refused a request before it could be processed (0: it did not).
enum HttpLimitFault : uint32_t {
    kLimitNone = 0,
    kLimitLineTooLong = 1,     // 413
    kLimitTooManyHeaders = 2,  // 400
    kLimitBodyTooLarge = 3,    // 412
    kLimitBadRequest = 4,      // 400
};

struct HTTPRequest {
    uint32_t Size;  // kHttpRequestSize
    uint32_t ThreadMarker;
    intptr_t PoolGroup;        // the request's pool group
    int32_t Socket;            // live socket, -1 once closed
    int32_t AcceptedSocket;    // the number as accepted, shown in log lines
    uint8_t ClientAddress[4];  // network order
    uint16_t ClientPort;
    uint32_t KeepAlive;
    ZymoRequestState* State;
    int32_t Error;
    char* DataInBuffer;
    uint32_t DataInSize;
    uint32_t BytesReceived;
    uint32_t ReadPosition;
    char* RequestLine;
    uint32_t Method;
    uint32_t MajorVersion;
    uint32_t MinorVersion;
    char* FullUri;
    char* CGIReference;
    char* TagText1;
    char* TagText2;
    char* RequestType;
    uint32_t RequestLength;
    uint32_t RequestMode;
    char* Request;
    char* MappedUrl;
    char* PostQuery;
    uint32_t ForwardFlags;
    char* IfModifiedSince;
    char* Cookie;
    char* Credentials;
    char ForwardedUserName[kForwardedNameLength + 1];
    char ForwardedAccountName[kForwardedNameLength + 1];
    ZymoServerVariable* ServerVariables;  // kServerVariableCount entries and a null name
    ZymoHeaderEntry* Headers;             // in arrival order
    uint32_t HeaderCount;
    char* FilePath;
    uint32_t FileOffset;
    char* TagFileName;
    ZymoFileStream* TagFileStream;
    char* ContentType;
    uint32_t ContentLength;
    uint32_t ContentKind;
    char* ResponseBuffer;
    const ZymoTagRow* TagTable;
    char* ResponseText;
    char* LastModified;
    char* SetCookie;
    uint32_t ResponseFlags;
    uint32_t UserId;
    char ClientAddressText[64];
    int32_t Status;
    char* CurrentTagValue;
    ZymoHeaderEntry* ExtraHeaders;  // in list order
    char* Language;
    ZymoFileName* FormFileList;
    ZymoFileName* RenderStack;
    ZymoFileName* TempFileList;
    ZymoFormTag* FormTagList;
    WorkingSet* Server;  // the server (the WorkingSet)
    ZYMOIsapiReference* Extension;
    ZymoClientRecord* Client;
    ZymoSession* Session;
    char* BodyFile;
    int32_t BodyFd;
    int32_t LastError;
    uint32_t BodyOffset;
    char* BodyBuffer;
    uint32_t BodyBufferSize;
    uint32_t BodyBytesReceived;
    uint32_t DataSize;
    uint32_t HoldsFormSection;
    uint32_t HoldsSession;  // Session counts this request as under way
    uint16_t NamespaceCounter;
    ssl_st* Tls;  // null on the plain port
    ZymoSsoPair* SsoRecord;
    IsapiECB* Ecb;
    uint32_t LimitFault;       // HttpLimitFault
    uint32_t ReceiveDeadline;  // time by which the request line and headers, then the body, must be in
    uint32_t ResponseStarted;  // 1 once a status line or an extension's bytes were sent
    char UserName[33];         // the request's user and group (login issue)
    char UserGroup[33];
    uint32_t RenderedTags;   // tags expanded for the page being rendered
    uint64_t RenderedBytes;  // bytes the page engine wrote for it
    uint32_t RenderStopped;  // 1 once a render limit was reached or the client went away
    uint32_t SecurityFlags;  // kPasswordChangeNotDone (login/Sessions.h)
    char* RedirectUrl;       // copies of the option pages' redirection data
    char* RedirectQueryString;
};
