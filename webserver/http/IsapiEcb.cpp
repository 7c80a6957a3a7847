// The extension control block and its callbacks: server variables, client writes and reads, and
// the server-support functions.
#include "http/IsapiEcb.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "client/HttpClient.h"
#include "core/DebugLog.h"
#include "config/ExtensionRegistry.h"
#include "http/HttpFile.h"
#include "core/HttpRequest.h"
#include "http/HttpResponse.h"
#include "pages/PageEngine.h"
#include "login/AccessList.h"
#include "root/RootExtension.h"
#include "config/ServerOptions.h"
#include "http/ConfigurationPass.h"
#include "core/ServerVariables.h"
#include "core/WorkingSet.h"
#include "core/ZymoStrings.h"

namespace {

// Gives an extension its view of a request and carries out what it asks of the server.
// FillIsapiEcb loads the control block with request data and the four callbacks, which later
// receive the same request as their connection. GetServerVariable, WriteClient and ReadClient do
// one job each, while ServerSupportFunction looks its code up in a route table and hands the
// arguments to a handler as a SupportCall. Handlers share state through the request, such as its
// tag table, response buffer and content type, and most return true even when they had nothing to
// do.
struct HseName {
    uint32_t code;
    const char* name;
};
// Names for the trace lines; which codes do something is decided by kSupportRoutes. A name added
// here must fit the 48-byte buffer of ServerSupportFunction, since HseRequestName copies without a
// length. The longest now takes 30 characters and its zero byte.
constexpr HseName kHseRequestNames[] = {
    {1, "HSE_REQ_SEND_URL_REDIRECT_RESP"},
    {2, "HSE_REQ_SEND_URL"},
    {3, "HSE_REQ_SEND_RESPONSE_HEADER"},
    {4, "HSE_REQ_DONE_WITH_SESSION"},
    {1001, "HSE_REQ_MAP_URL_TO_PATH"},
    {1002, "HSE_REQ_GET_SSPI_INFO"},
    {1003, "HSE_APPEND_LOG_PARAMETER"},
    {1004, "HSE_REQ_SEND_URL_EX"},
    {1005, "HSE_REQ_IO_COMPLETION"},
    {1006, "HSE_REQ_TRANSMIT_FILE"},
    {1007, "HSE_REQ_REFRESH_ISAPI_ACL"},
    {2000, "HSE_REQ_SEND_GENERIC_FILE"},
    {2001, "HSE_REQ_SEND_GENERIC_FORM"},
    {2002, "HSE_REQ_ISAPI_REGISTRATION"},
    {2003, "HSE_REQ_ISAPI_DEBUG"},
    {2004, "HSE_REQ_USER_DIRECTORY"},
    {2005, "HSE_REQ_CHECK_SECURITY"},
    {2006, "HSE_REQ_GET_COOKIE"},
    {2007, "HSE_REQ_PARSE_METHOD"},
    {2008, "HSE_REQ_GET_FORM_VALUE"},
    {2009, "HSE_REQ_GET_HTTP_HANDLE"},
    {2010, "HSE_REQ_CACHE_FILE"},
    {2011, "HSE_REQ_SET_CONTENT_TYPE"},
    {2012, "HSE_REQ_ADD_HTTP_HEADER"},
    {2013, "HSE_REQ_SEND_AS_FORM"},
    {2014, "HSE_REQ_PARSE_MULTIFORM"},
    {2015, "HSE_REQ_SEND_BUFFER_FORM"},
    {2016, "HSE_REQ_SET_FORM_TAG"},
    {2017, "HSE_REQ_CONFIGURATION_BASE"},
    {2018, "HSE_REQ_DEFAULT_LANGUAGE"},
    {2019, "HSE_REQ_LANGUAGE"},
    {2020, "HSE_REQ_GET_NAMESPACE"},
};

// Status put into a multipart record when the request is no multipart post, or when no path
// reached the caller although no other error was reported.
constexpr uint32_t kMultipartNotStored = 11;
// A first namespace lies between 10 and 99: the remainder by kNamespaceRange is below 100, and
// values under 10 are drawn again.
constexpr uint16_t kFirstNamespace = 10;
constexpr uint16_t kNamespaceRange = 100;

// The socket number shown in trace lines, with -1 for a null request.
int Connection(const HTTPRequest* request) { return request != nullptr ? request->AcceptedSocket : -1; }

// Copies text into the caller's buffer when it holds the text and its zero byte; the size
// needed goes back through sizeOut either way.
void CopyOut(const std::string& text, void* buffer, uint32_t* size, uint32_t* sizeOut) {
    uint32_t needed = static_cast<uint32_t>(text.size() + 1);
    // The capacity is tested before sizeOut is written because CopyOutText passes the same pointer
    // for both. In the other order the test would compare the needed size with itself and copy
    // into a buffer that is too small.
    if (buffer != nullptr && size != nullptr && *size >= needed) std::memcpy(buffer, text.c_str(), needed);
    if (sizeOut != nullptr) *sizeOut = needed;
}

// Sends a complete 302 header block: status line, Date, Server, an optional cookie and location,
// the caller's extra headers, then the blank line. The extra text goes out as it stands, so its
// lines must bring their own CR LF.
void SendRedirect(HTTPRequest* request, const char* url, const char* extra, uint32_t* size) {
    // Gathers the pieces below into one write when the function returns.
    ResponseBatch batch(request);
    // Keeps the control block's status in step with the 302 that is sent.
    if (request->Ecb != nullptr) request->Ecb->dwHttpStatusCode = 302;
    SendHttpStatus(request, 302);
    int* s = &request->Socket;
    char date[64];
    VlmZymoSendHttpString(s, request->Tls, "Date: %s", VlmZymoHttpDateNow(date, sizeof date));
    VlmZymoSendHttpString(s, request->Tls, "Server: %s/%d.%d", kServerName, static_cast<int>(kServerMajorVersion),
                          static_cast<int>(kServerMinorVersion));
    if (request->SetCookie != nullptr) VlmZymoSendHttpString(s, request->Tls, "Set-Cookie: %s", request->SetCookie);
    if (url != nullptr) {
        // The location may carry request text: it never breaks the header.
        VlmZymoSendHttpString(s, request->Tls, "Location: %s", HeaderSafe(url).c_str());
    }
    if (extra != nullptr) {
        // A missing or zero size means the text ends at its zero byte; any other size is taken as
        // the length. The same variable then carries back the number of bytes sent.
        uint32_t length = size != nullptr && *size != 0 ? *size : static_cast<uint32_t>(std::strlen(extra));
        int sent = 0;
        VlmZymoSendHttp(s, request->Tls, extra, static_cast<int>(length), &sent);
        if (size != nullptr) *size = static_cast<uint32_t>(sent);
    }
    int sent = 0;
    VlmZymoSendHttp(s, request->Tls, "\r\n", 2, &sent);
}

// Sends the status line and the extension's headers. In contrast to SendRedirect, the closing
// blank line is added just when headers is null; otherwise the headers text has to end with it,
// and may carry the start of the body behind it.
void SendResponseHeader(HTTPRequest* request, const char* statusText, const char* headers, uint32_t* size) {
    ResponseBatch batch(request);
    IsapiECB* ecb = request->Ecb;
    // An extension that set no status means success, and the block is updated so that later
    // readers see 200 as well.
    if (ecb != nullptr && ecb->dwHttpStatusCode == 0) ecb->dwHttpStatusCode = 200;
    uint32_t code = ecb != nullptr ? ecb->dwHttpStatusCode : 200;
    int* s = &request->Socket;
    if (statusText != nullptr) {
        // This branch writes the status line without SendHttpStatus, so it marks the response as
        // started itself.
        request->ResponseStarted = 1;
        VlmZymoSendHttpString(s, request->Tls, "HTTP/%d.%d %s", 1, ResponseMinorVersion(request),
                              HeaderSafe(statusText).c_str());
    } else {
        SendHttpStatus(request, static_cast<int>(code));
    }
    // The code comes from the control block and is not read out of statusText. With a block status
    // of 0 and the text "404 Not Found", code is 200 and Date and Server are still sent.
    if (code == 200) {
        char date[64];
        VlmZymoSendHttpString(s, request->Tls, "Date: %s", VlmZymoHttpDateNow(date, sizeof date));
        VlmZymoSendHttpString(s, request->Tls, "Server: %s/%d.%d", kServerName, static_cast<int>(kServerMajorVersion),
                              static_cast<int>(kServerMinorVersion));
    }
    int sent = 0;
    if (headers != nullptr) {
        uint32_t length = size != nullptr && *size != 0 ? *size : static_cast<uint32_t>(std::strlen(headers));
        VlmZymoSendHttp(s, request->Tls, headers, static_cast<int>(length), &sent);
        if (size != nullptr) *size = static_cast<uint32_t>(sent);
    } else {
        VlmZymoSendHttp(s, request->Tls, "\r\n", 2, &sent);
    }
}

// Codes 2000, 2001 and 2013: render (or take) the page file and send it.
bool SendPageFile(HTTPRequest* request, uint32_t code, void* table, uint32_t* size, void* name) {
    IsapiECB* ecb = request->Ecb;
    // The caller's name counts only with a nonzero size; otherwise the page is the path already
    // translated for the request.
    const char* file = size != nullptr && *size != 0 && name != nullptr
                           ? static_cast<const char*>(name)
                           : (ecb != nullptr ? ecb->lpszPathTranslated : nullptr);
    if (file == nullptr) return false;
    if (VlmZymoDebugCategoryOn(kDbgForm | kDbgIsapi)) {
        // Compares pointers, not texts, to tell the caller's name from the default.
        if (file == name) {
            VlmZymoDebugPrint("ServerSupportFunction[%d]: form length %d name %s\n", Connection(request),
                              static_cast<int>(*size), file);
        } else {
            VlmZymoDebugPrint("ServerSupportFunction[%d]: form default %s\n", Connection(request), file);
        }
        const char* what = code == HSE_REQ_SEND_GENERIC_FORM   ? "form"
                           : code == HSE_REQ_SEND_GENERIC_FILE ? "file"
                                                               : "send as form";
        VlmZymoDebugPrint("ServerSupportFunction[%d]: %s %s\n", Connection(request), what, file);
    }
    // The tag table stays on the request after this call, so the caller's rows must live as long
    // as the request may still use them.
    request->TagTable = static_cast<const ZymoTagRow*>(table);
    uint32_t flags = 0;
    // The page has to be rendered before ProcessHttpFile prepares the file for sending, and a
    // failure there ends the call with nothing sent from here.
    VlmZymoProcessHtmlForm(ecb, code, 1, file, request->TagTable, nullptr, &flags, 0);
    if (ProcessHttpFile(request) != 0) return false;
    return SendHttpResponse(request) == 0;
}

// Code 2005: the rights of the request's group for a property of its extension, or of any
// registered extension for a name "<:port><name>/<property>".
uint32_t CheckSecurity(HTTPRequest* request, const char* name) {
    // Zero rights is the answer for a null name and for a property that is not found.
    uint32_t rights = 0;
    if (name == nullptr) return rights;
    const IsapiProperty* found = nullptr;
    if (name[0] != ':') {
        const ZYMOIsapiReference* extension = request->Extension;
        // The property array has no count: an entry with Size 0 ends it. Entries without a name
        // are passed over.
        for (uint32_t i = 0;
             extension != nullptr && extension->Properties != nullptr && extension->Properties[i].Size != 0; ++i) {
            const IsapiProperty& p = extension->Properties[i];
            if (p.Name != nullptr && strcasecmp(p.Name, name) == 0) {
                found = &p;
                break;
            }
        }
    } else if (request->Server != nullptr) {
        // Holds the working set's lock while the extension list is walked; the guard ends with
        // this branch, before the access rights are worked out.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        // The break below leaves just the inner loop, so found is tested here too and stops the
        // walk at the first match.
        for (const ZYMOIsapiReference* e = request->Server->Extensions; e != nullptr && found == nullptr; e = e->Next) {
            for (uint32_t i = 0; e->Properties != nullptr && e->Properties[i].Size != 0; ++i) {
                const IsapiProperty& p = e->Properties[i];
                // With port "80", name "/a" and property "Edit" the text compared is ":80/a/Edit".
                // The comparison ignores case.
                std::string full =
                    std::string(":") + e->HostInetPort + e->Name + "/" + (p.Name != nullptr ? p.Name : "");
                if (strcasecmp(full.c_str(), name) == 0) {
                    found = &p;
                    break;
                }
            }
        }
    }
    if (found != nullptr) {
        VlmZymoGetAccessRights(request, found, &rights);
        if (VlmZymoDebugCategoryOn(kDbgIsapi)) {
            VlmZymoDebugPrint("ServerSupportFunction[%d]: '%s' %08X\n", Connection(request), name, rights);
        }
    }
    return rights;
}

// The server's configured language wins; an empty option or a request without a server falls back
// to the system's.
std::string DefaultLanguage(const HTTPRequest* request) {
    if (request->Server != nullptr && request->Server->Options.DefaultLanguage[0] != '\0') {
        return request->Server->Options.DefaultLanguage;
    }
    return OSDefaultLanguage();
}

}  // namespace

// Leaves the buffer untouched for a code without a row, so the caller has to put a default text
// there first.
void HseRequestName(uint32_t code, char* buffer) {
    if (buffer == nullptr) return;
    for (const HseName& row : kHseRequestNames) {
        if (row.code == code) {
            std::strcpy(buffer, row.name);
            return;
        }
    }
}

// Gives a request its next namespace number. A counter of 0 means none was drawn yet, so the first
// call picks a starting value and later calls count up from it.
uint16_t GetNextNamespace(HTTPRequest* request) {
    if (request->NamespaceCounter == 0) {
        uint16_t value = 0;
        // Repeats until the value has two digits: a sum of 1205 gives 5 and is drawn again, 1247
        // gives 47 and is kept.
        while (value < kFirstNamespace) {
            value = static_cast<uint16_t>(
                (static_cast<unsigned long>(time(nullptr)) + static_cast<unsigned long>(rand())) % kNamespaceRange);
        }
        request->NamespaceCounter = value;
    } else {
        request->NamespaceCounter = static_cast<uint16_t>(request->NamespaceCounter + 1);
        // After 65535 the 16-bit counter wraps to 0, which would read as not drawn yet; it goes on
        // from 10 instead.
        if (request->NamespaceCounter == 0) request->NamespaceCounter = kFirstNamespace;
    }
    return request->NamespaceCounter;
}

// Fills the block with pointers into the request's own data, without copying here, so the block
// must not be used after the request is gone. The status code and translated path, which other
// functions here read, are not set by this one.
void FillIsapiEcb(HTTPRequest* request, IsapiECB* ecb) {
    ecb->cbSize = kIsapiEcbSize;
    ecb->dwVersion = kIsapiEcbVersion;
    ecb->ConnID = request;
    ecb->lpszMethod = FindServerVariable(request, "REQUEST_METHOD");
    ecb->lpszQueryString = FindServerVariable(request, "QUERY_STRING");
    ecb->lpszPathInfo = FindServerVariable(request, "PATH_INFO");
    ecb->lpszContentType = FindServerVariable(request, "CONTENT_TYPE");
    // With a method, the total is what the client announced and the available part is what has
    // been received into memory. For a CONTENT_LENGTH of 10000 and a DataSize of 4000, the
    // extension fetches the other 6000 bytes through ReadClient.
    if (request->Method != kMethodNone) {
        ecb->cbTotalBytes =
            static_cast<uint32_t>(std::strtoul(FindServerVariable(request, "CONTENT_LENGTH"), nullptr, 10));
        ecb->cbAvailable = request->DataSize;
        ecb->lpbData = reinterpret_cast<unsigned char*>(request->Request);
    } else {
        // Without a method the received bytes are the whole input, so both counts agree and
        // nothing is left to read.
        ecb->cbTotalBytes = request->BytesReceived;
        ecb->cbAvailable = request->BytesReceived;
        ecb->lpbData = reinterpret_cast<unsigned char*>(request->DataInBuffer);
    }
    ecb->GetServerVariable = GetServerVariable;
    ecb->WriteClient = WriteClient;
    ecb->ReadClient = ReadClient;
    ecb->ServerSupportFunction = ServerSupportFunction;
}

// Copies one variable, found without regard to case, into the caller's buffer. Both failures
// return 0, but they differ in size: a buffer that is too small gets the needed size back, while
// an unknown name leaves the size as it was.
int GetServerVariable(HTTPRequest* connection, const char* name, void* buffer, uint32_t* size) {
    if (connection == nullptr || name == nullptr || buffer == nullptr || size == nullptr ||
        connection->ServerVariables == nullptr) {
        return 0;
    }
    if (VlmZymoDebugCategoryOn(kDbgIsapiCalls)) {
        VlmZymoDebugPrint("GetServerVariable[%d]: '%s' (%d bytes, %08X)\n", Connection(connection), name,
                          static_cast<int>(*size), 0u);
    }
    for (const ZymoServerVariable* v = connection->ServerVariables; v->Name != nullptr; ++v) {
        // A row with a matching name but no value does not end the search, so a later row of that
        // name can still answer.
        if (strcasecmp(v->Name, name) != 0 || v->Value == nullptr) continue;
        uint32_t length = static_cast<uint32_t>(std::strlen(v->Value));
        // The comparison is strict to leave room for the zero byte: "GET" has length 3 and needs a
        // size of 4.
        bool fits = length < *size;
        if (fits) std::memcpy(buffer, v->Value, length + 1);
        *size = length + 1;
        if (VlmZymoDebugCategoryOn(kDbgIsapi)) {
            // Cookies and credentials stay out of the log; their length is still traced.
            bool secret = strcasecmp(v->Name, "HTTP_COOKIE") == 0 || strcasecmp(v->Name, "HTTP_AUTHORIZATION") == 0;
            VlmZymoDebugPrint("GetServerVariable[%d]: '%s' (%d bytes)\n'%s'\n", Connection(connection), name,
                              static_cast<int>(length), secret ? "" : v->Value);
        }
        return fits ? 1 : 0;
    }
    if (VlmZymoDebugCategoryOn(kDbgIsapi)) {
        VlmZymoDebugPrint("GetServerVariable[%d]: '%s' NOT FOUND\n", Connection(connection), name);
    }
    return 0;
}

// Sends an extension's bytes as they are and returns the count through size. The reserved argument
// must be 0 or 1 and has no further effect than its trace.
int WriteClient(HTTPRequest* connection, const void* buffer, uint32_t* size, uint32_t reserved) {
    if (connection == nullptr || size == nullptr || (reserved != 0 && reserved != 1)) return 0;
    if (VlmZymoDebugCategoryOn(kDbgIsapiCalls)) {
        VlmZymoDebugPrint("WriteClient[%d]: Buffer %08X, BytesToWrite %08X, Reserved %08X\n", Connection(connection),
                          0u, *size, reserved);
    }
    // A request without an HTTP version gets no bytes of an extension, as of the support codes.
    if (!IsHttp1Connection(connection)) {
        *size = 0;
        // Reports success with 0 bytes, so the extension sees no error.
        return 1;
    }
    int sent = 0;
    int result = VlmZymoSendHttp(&connection->Socket, connection->Tls, buffer, static_cast<int>(*size), &sent);
    // The response counts as started once at least one byte went out, even if the send then
    // failed.
    if (sent > 0) connection->ResponseStarted = 1;
    *size = static_cast<uint32_t>(sent);
    if (VlmZymoDebugCategoryOn(kDbgHttp)) {
        VlmZymoDebugPrint("WriteClient[%d]: %d bytes sent\n", Connection(connection), sent);
    }
    // The send reports success as 0, the callback as 1.
    return result == 0 ? 1 : 0;
}

// Reads the next part of the request body from its file. It returns 1 even when opening or reading
// fails: a size of 0 means the end or an error, and LastError tells which error it was. Just a
// null argument gives 0.
int ReadClient(HTTPRequest* connection, void* buffer, uint32_t* size) {
    if (connection == nullptr || buffer == nullptr || size == nullptr) return 0;
    if (VlmZymoDebugCategoryOn(kDbgIsapiCalls)) {
        VlmZymoDebugPrint("ReadClient[%d]: Buffer %08X, BufferSize %08X\n", Connection(connection), 0u, *size);
    }
    if (connection->BodyFile == nullptr) {
        // With no body file there is nothing beyond the bytes in memory; the buffer becomes an
        // empty text if it has room for one byte.
        if (*size > 0) static_cast<char*>(buffer)[0] = '\0';
        *size = 0;
        return 1;
    }
    // The file is opened at the first read and stays open in the request for the following calls.
    // Both 0 and -1 count as not open.
    if (connection->BodyFd <= 0) {
        connection->BodyFd = ::open(connection->BodyFile, O_RDONLY | O_CLOEXEC);
        // Reading starts behind the DataSize bytes the extension already holds through lpbData;
        // starting at 0 would deliver them twice.
        connection->BodyOffset = connection->DataSize;
        if (connection->BodyFd < 0) {
            connection->LastError = errno;
            connection->BodyFd = -1;
            *size = 0;
            return 1;
        }
    }
    // The position is kept in BodyOffset, so it must advance by what was read. With 4000 bytes in
    // memory, a 10000-byte file and a 4096-byte buffer, the reads give 4096, 1904 and then 0.
    ssize_t got = ::pread(connection->BodyFd, buffer, *size, connection->BodyOffset);
    if (got < 0) {
        connection->LastError = errno;
        *size = 0;
        return 1;
    }
    connection->BodyOffset += static_cast<uint32_t>(got);
    *size = static_cast<uint32_t>(got);
    return 1;
}

namespace {

// What a support code was called with.
struct SupportCall {
    HTTPRequest* request;
    uint32_t code;
    // What the three pointers mean depends on the code: a redirect reads its URL here, while the
    // cookie and cache file codes write a length here.
    void* lpvBuffer;
    // Often used both ways: the buffer's capacity or the text's length on entry, the needed size
    // or the bytes sent on return.
    uint32_t* lpdwSize;
    void* lpdwDataType;
};

// Each handler returns false only when the page or file it was to send failed.
using SupportHandler = bool (*)(const SupportCall& call);

// The extra headers travel in lpdwDataType, the URL in lpvBuffer.
bool SupportRedirect(const SupportCall& call) {
    SendRedirect(call.request, static_cast<const char*>(call.lpvBuffer), static_cast<const char*>(call.lpdwDataType),
                 call.lpdwSize);
    return true;
}

bool SupportResponseHeader(const SupportCall& call) {
    SendResponseHeader(call.request, static_cast<const char*>(call.lpvBuffer),
                       static_cast<const char*>(call.lpdwDataType), call.lpdwSize);
    return true;
}

bool SupportPageFile(const SupportCall& call) {
    return SendPageFile(call.request, call.code, call.lpvBuffer, call.lpdwSize, call.lpdwDataType);
}

bool SupportRegistration(const SupportCall& call) {
    // Configures the whole server, not just the calling extension, and the outcome does not reach
    // the caller.
    if (call.request->Server != nullptr) ConfigureHTTPServer(call.request->Server, 0, nullptr);
    return true;
}

bool SupportDebugFile(const SupportCall& call) {
    // The size serves merely as a sign that a name was given; the name itself is read up to its
    // zero byte.
    if (call.lpdwDataType == nullptr || call.lpdwSize == nullptr || *call.lpdwSize == 0) return true;
    DebugLogState& log = ProcessDebugLogState();
    char fileName[sizeof log.debugFileName];
    // Formatting into a local buffer of the same size cuts a long name to fit and keeps the work
    // under the lock down to one copy.
    std::snprintf(fileName, sizeof fileName, "%s", static_cast<const char*>(call.lpdwDataType));
    {
        // Other threads write to the debug file meanwhile.
        CriticalSectionGuard guard(kCsDebugLog, ZYMO_HERE);
        std::memcpy(log.debugFileName, fileName, sizeof fileName);
    }
    VlmZymoDebugPrint("ServerSupportFunction[%d]: debugFile '%s'\n", Connection(call.request), fileName);
    return true;
}

// Codes 2004 and 2017 to 2019: a text copied out through lpdwDataType, its size through lpdwSize.
bool CopyOutText(const SupportCall& call, const std::string& text, const char* what) {
    // The same variable is capacity on entry and needed size on return. For "en" with a capacity
    // of 2 nothing is copied, the size becomes 3 and the call still succeeds, so the caller must
    // compare the sizes itself.
    CopyOut(text, call.lpdwDataType, call.lpdwSize, call.lpdwSize);
    if (VlmZymoDebugCategoryOn(kDbgIsapi)) {
        VlmZymoDebugPrint("ServerSupportFunction[%d]: %s '%s'\n", Connection(call.request), what, text.c_str());
    }
    return true;
}

bool SupportUserDirectory(const SupportCall& call) {
    // Without a size pointer the call succeeds at once and the directory is not even built.
    return call.lpdwSize == nullptr || CopyOutText(call, BuildUserCacheDirectory(call.request), "dir");
}

bool SupportConfigurationBase(const SupportCall& call) {
    return call.lpdwSize == nullptr || CopyOutText(call, ConfigurationBase(call.request), "base");
}

bool SupportDefaultLanguage(const SupportCall& call) {
    return call.lpdwSize == nullptr || CopyOutText(call, DefaultLanguage(call.request), "defaultLanguage");
}

bool SupportLanguage(const SupportCall& call) {
    // A std::string must not be made from a null pointer, so an unset language becomes an empty
    // text with a needed size of 1.
    const char* language = call.request->Language != nullptr ? call.request->Language : "";
    return call.lpdwSize == nullptr || CopyOutText(call, language, "language");
}

bool SupportCheckSecurity(const SupportCall& call) {
    // The rights are written as a 32-bit value; with nowhere to put them the check is skipped.
    if (call.lpdwDataType != nullptr) {
        *static_cast<uint32_t*>(call.lpdwDataType) =
            CheckSecurity(call.request, static_cast<const char*>(call.lpvBuffer));
    }
    return true;
}

// Codes 2006 and 2010: a value copied out through lpdwDataType, or its size through lpvBuffer.
bool CopyOutValue(const SupportCall& call, const char* value, const char* what, const char* shown) {
    // Unlike CopyOutText, this leaves lpdwSize alone and reports the needed length through
    // lpvBuffer, and only when nothing was copied. For the value "a=b" that length is 4; a missing
    // value gives 0.
    uint32_t* lengthOut = static_cast<uint32_t*>(call.lpvBuffer);
    if (value == nullptr) {
        if (lengthOut != nullptr) *lengthOut = 0;
        return true;
    }
    uint32_t needed = static_cast<uint32_t>(std::strlen(value) + 1);
    if (call.lpdwDataType != nullptr && call.lpdwSize != nullptr && *call.lpdwSize >= needed) {
        std::memcpy(call.lpdwDataType, value, needed);
        if (VlmZymoDebugCategoryOn(kDbgIsapi)) {
            VlmZymoDebugPrint("ServerSupportFunction[%d]: %s '%s'\n", Connection(call.request), what, shown);
        }
    } else if (lengthOut != nullptr) {
        *lengthOut = needed;
    }
    return true;
}

bool SupportCookie(const SupportCall& call) {
    // The cookie's value never reaches the log.
    return CopyOutValue(call, call.request->SetCookie, "cookie", "");
}

bool SupportCacheFile(const SupportCall& call) {
    // The path is the one ReadClient opens, so an extension can read the body file directly.
    return CopyOutValue(call, call.request->BodyFile, "cachefile", call.request->BodyFile);
}

bool SupportParseMethod(const SupportCall& call) {
    char* data = GetDecodedMethodData(call.request->Ecb, static_cast<const char*>(call.lpvBuffer));
    // No trace of the decoded text: a posted body may hold a password.
    if (call.lpdwDataType != nullptr) *static_cast<char**>(call.lpdwDataType) = data;
    return true;
}

bool SupportFormValue(const SupportCall& call) {
    HTTPRequest* request = call.request;
    // Hands out the request's own pointer, which is null when no tag value is current; the text is
    // not copied.
    if (call.lpdwDataType != nullptr) *static_cast<char**>(call.lpdwDataType) = request->CurrentTagValue;
    if (VlmZymoDebugCategoryOn(kDbgIsapi)) {
        VlmZymoDebugPrint("ServerSupportFunction[%d]: value '%s'\n", Connection(request),
                          request->CurrentTagValue != nullptr ? request->CurrentTagValue : "");
    }
    return true;
}

bool SupportHttpHandle(const SupportCall& call) {
    // The handle is the server's working set itself, or null for a request without one.
    if (call.lpdwDataType != nullptr) *static_cast<WorkingSet**>(call.lpdwDataType) = call.request->Server;
    return true;
}

bool SupportContentType(const SupportCall& call) {
    HTTPRequest* request = call.request;
    if (call.lpvBuffer != nullptr)
        RequestSetText(request, &request->ContentType, static_cast<const char*>(call.lpvBuffer), ZYMO_HERE);
    return true;
}

bool SupportAddHeader(const SupportCall& call) {
    HTTPRequest* request = call.request;
    if (call.lpvBuffer != nullptr) {
        // The text is stored as one header line with its line breaks removed, so an extension has
        // to call once for each header.
        VlmZymoAddHeaderToTable(request, &request->ExtraHeaders, nullptr,
                                HeaderSafe(static_cast<const char*>(call.lpvBuffer)).c_str());
    }
    return true;
}

bool SupportMultiform(const SupportCall& call) {
    HTTPRequest* request = call.request;
    // The record goes both ways: flags, field name and target folder are read from it, and the
    // status is written back.
    auto* record = static_cast<ZymoMultipartRecord*>(call.lpvBuffer);
    if (record == nullptr) return true;
    const char* type = request->RequestType != nullptr ? request->RequestType : "";
    const char* boundary = VlmZymoFindString(type, "boundary=", 1);
    // The 20 characters compared include the semicolon, since a boundary has to follow the type.
    if (request->Method != kMethodPost || strncasecmp(type, "multipart/form-data;", 20) != 0 || boundary == nullptr) {
        record->Status = kMultipartNotStored;
        return true;
    }
    std::string stored;
    // The 9 skips "boundary=" and leaves the boundary text itself.
    ProcessMultiFormData(request->Ecb, boundary + 9, record->Flags, record->FieldName, record->TargetFolder,
                         &record->Status, &stored);
    // The size must exceed the path's length to hold the zero byte: a path of 5 characters needs a
    // size of 6.
    if (!stored.empty() && call.lpdwDataType != nullptr && call.lpdwSize != nullptr && *call.lpdwSize > stored.size()) {
        std::memcpy(call.lpdwDataType, stored.c_str(), stored.size() + 1);
        if (VlmZymoDebugCategoryOn(kDbgIsapi)) {
            VlmZymoDebugPrint("ServerSupportFunction[%d]: uploaded '%s'\n", Connection(request), stored.c_str());
        }
    } else if (record->Status == 0) {
        // A status of 0 would read as success although the caller received no path; an error
        // already in the record is kept.
        record->Status = kMultipartNotStored;
    }
    return true;
}

bool SupportBufferForm(const SupportCall& call) {
    HTTPRequest* request = call.request;
    const char* page = static_cast<const char*>(call.lpdwDataType);
    if (page == nullptr) return true;
    // A given size is the length of the page, otherwise the page is measured up to its zero byte.
    uint32_t length = call.lpdwSize != nullptr ? *call.lpdwSize : static_cast<uint32_t>(std::strlen(page));
    request->ContentLength = length;
    request->ContentKind = kContentText;
    request->TagTable = static_cast<const ZymoTagRow*>(call.lpvBuffer);
    // The request owns its response buffer, so the previous one is released before the pointer is
    // replaced.
    RequestFree(request->ResponseBuffer, ZYMO_HERE);
    // Copies no further than the page's zero byte, even when the given length is larger.
    request->ResponseBuffer = RequestDupN(request, page, ::strnlen(page, length), ZYMO_HERE);
    // The server's response page shows the response text the sender set; any other page is
    // that text itself.
    if (std::strcmp(page, VlmZymoServerResponsePage) != 0)
        RequestSetText(request, &request->ResponseText, request->ResponseBuffer, ZYMO_HERE);
    RequestSetText(request, &request->ContentType, "text/html", ZYMO_HERE);
    IsapiECB* ecb = request->Ecb;
    // A block status of 0 or 200 says nothing special, so the status the request already has is
    // kept; any other value replaces it and decides the status line.
    if (ecb != nullptr && ecb->dwHttpStatusCode != 0 && ecb->dwHttpStatusCode != 200) {
        request->Status = static_cast<int32_t>(ecb->dwHttpStatusCode);
    }
    return SendHttpResponse(request) == 0;
}

bool SupportFormTag(const SupportCall& call) {
    HTTPRequest* request = call.request;
    // lpvBuffer is the tag's name and lpdwDataType its value, kept in the request's tag list.
    SetFormTag(request, &request->FormTagList, static_cast<const char*>(call.lpvBuffer),
               static_cast<const char*>(call.lpdwDataType));
    return true;
}

bool SupportNamespace(const SupportCall& call) {
    // The 16-bit counter is written as 32 bits, so the caller must provide a uint32_t. With a null
    // pointer no number is used up.
    if (call.lpdwDataType != nullptr) *static_cast<uint32_t*>(call.lpdwDataType) = GetNextNamespace(call.request);
    return true;
}

bool SupportRemoteAddress(const SupportCall& call) {
    // Gives a pointer to the address bytes inside the request, valid as long as the request is.
    if (call.lpdwDataType != nullptr) *static_cast<const uint8_t**>(call.lpdwDataType) = call.request->ClientAddress;
    return true;
}

struct SupportRoute {
    uint32_t code;
    SupportHandler handler;
};
// Codes without a route (2, 4, 1001 to 1007, any other) are accepted and do nothing.
constexpr SupportRoute kSupportRoutes[] = {
    {HSE_REQ_SEND_URL_REDIRECT_RESP, SupportRedirect},
    {HSE_REQ_SEND_RESPONSE_HEADER, SupportResponseHeader},
    {HSE_REQ_SEND_GENERIC_FILE, SupportPageFile},
    {HSE_REQ_SEND_GENERIC_FORM, SupportPageFile},
    {HSE_REQ_ISAPI_REGISTRATION, SupportRegistration},
    {HSE_REQ_ISAPI_DEBUG, SupportDebugFile},
    {HSE_REQ_USER_DIRECTORY, SupportUserDirectory},
    {HSE_REQ_CHECK_SECURITY, SupportCheckSecurity},
    {HSE_REQ_GET_COOKIE, SupportCookie},
    {HSE_REQ_PARSE_METHOD, SupportParseMethod},
    {HSE_REQ_GET_FORM_VALUE, SupportFormValue},
    {HSE_REQ_GET_HTTP_HANDLE, SupportHttpHandle},
    {HSE_REQ_CACHE_FILE, SupportCacheFile},
    {HSE_REQ_SET_CONTENT_TYPE, SupportContentType},
    {HSE_REQ_ADD_HTTP_HEADER, SupportAddHeader},
    {HSE_REQ_SEND_AS_FORM, SupportPageFile},
    {HSE_REQ_PARSE_MULTIFORM, SupportMultiform},
    {HSE_REQ_SEND_BUFFER_FORM, SupportBufferForm},
    {HSE_REQ_SET_FORM_TAG, SupportFormTag},
    {HSE_REQ_CONFIGURATION_BASE, SupportConfigurationBase},
    {HSE_REQ_DEFAULT_LANGUAGE, SupportDefaultLanguage},
    {HSE_REQ_LANGUAGE, SupportLanguage},
    {HSE_REQ_GET_NAMESPACE, SupportNamespace},
    {HSE_REQ_GET_REMOTE_ADDRESS, SupportRemoteAddress},
};

// A null result means the code has no route, which ServerSupportFunction treats as success.
SupportHandler SupportHandlerOf(uint32_t code) {
    for (const SupportRoute& route : kSupportRoutes) {
        if (route.code == code) return route.handler;
    }
    return nullptr;
}

}  // namespace

int ServerSupportFunction(HTTPRequest* connection, uint32_t code, void* lpvBuffer, uint32_t* lpdwSize,
                          void* lpdwDataType) {
    if (connection == nullptr) return 0;
    // Starts empty because a code without a row in the name table leaves it unchanged.
    char name[48] = "";
    HseRequestName(code, name);
    if (VlmZymoDebugCategoryOn(kDbgIsapiCalls)) {
        VlmZymoDebugPrint("ServerSupportFunction[%d] (%u, %p, %p, %p);\n", Connection(connection), code, lpvBuffer,
                          static_cast<void*>(lpdwSize), lpdwDataType);
        VlmZymoDebugPrint("ServerSupportFunction[%d]: %s\n", Connection(connection), name);
    }
    // No handler runs here, so the caller's output variables keep their old contents although the
    // call returns 1.
    if (!IsHttp1Connection(connection)) return 1;
    SupportHandler handler = SupportHandlerOf(code);
    bool ok = handler == nullptr || handler({connection, code, lpvBuffer, lpdwSize, lpdwDataType});
    if (VlmZymoDebugCategoryOn(kDbgIsapi)) {
        VlmZymoDebugPrint("ServerSupportFunction[%d]: %s#%d\n", Connection(connection), name, ok ? 1 : 0);
    }
    return ok ? 1 : 0;
}
