// Responses: sends, status lines, headers, bodies and rendered pages.
#include "http/HttpResponse.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <strings.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/HttpClient.h"
#include "core/DebugLog.h"
#include "config/ExtensionRegistry.h"
#include "http/HttpFile.h"
#include "http/HttpParser.h"
#include "core/MemoryPool.h"
#include "pages/PageEngine.h"
#include "config/ServerConfigFile.h"
#include "core/WorkingSet.h"
#include "core/ZymoStrings.h"

namespace {

// Size of the buffer for file bodies that are read and sent piece by piece. With HTTP tracing on
// it also caps each sendfile call, so the log gets a line per piece.
constexpr int kSendPiece = 4096;
constexpr int kStatusNotModified = 304;
constexpr int kRequestLogWaitSeconds = 3;
// Bounds the literal text that may stand before a decimal in a format of VlmZymoSendHttpString.
constexpr int kFormatLiteralLimit = 500;

bool IsContentMethod(uint32_t method) {
    return method == kMethodGet || method == kMethodMGet || method == kMethodPost || method == kMethodMPost;
}

// Whether the answer sends its body: a content method's does; the refusal of any other method
// but HEAD sends the status page it announces.
bool SendsBody(const HTTPRequest* request) {
    // For example, a 405 to OPTIONS carries its page, while a 405 to HEAD ends after the headers.
    return IsContentMethod(request->Method) || (request->Status == 405 && request->Method != kMethodHead);
}

// What the open batch of this thread gathered, and for which connection.
struct PendingSend {
    // Points at the request's socket field, not at a copy of the descriptor, so the batch notices
    // when a failed send sets the field to -1.
    int* socket = nullptr;
    ssl_st* tls = nullptr;
    // Number of nested batches open on this thread; 0 means that sends go straight out.
    int depth = 0;
    std::string bytes;
};
// One per thread, so gathering needs no lock. A batch must therefore be opened, filled and closed
// on the same thread.
thread_local PendingSend pending;

// Compares the address of the socket field, so a send to another connection during an open batch
// isn't mixed in. Once the socket is closed nothing more is gathered.
bool Gathering(const int* socket) { return pending.depth > 0 && pending.socket == socket && *socket != -1; }

// Logs a failed send and closes the connection, as every failed send does.
int SendFailed(int* socket, ssl_st* tls, int count, size_t length) {
    int error;
    if (tls != nullptr) {
        // The error is taken before anything is logged or closed, since later calls could replace
        // it.
        error = SSL_get_error(tls, count);
        if (VlmZymoDebugCategoryOn(kDbgSslServer | kDbgSslClient)) {
            VlmZymoDebugPrint("VlmZymoSendHttp[%d]: ssl error %08X\n", *socket, error);
        }
    } else {
        error = OSGetLastError("VlmZymoSendHttp");
    }
    if (*socket != -1) {
        VlmZymoDebugPrint("VlmZymoSendHttp[%d]: error %08X, %d not sent, closing\n", *socket, error,
                          static_cast<int>(length));
        OSCloseSocket(*socket);
        *socket = -1;
    } else {
        VlmZymoDebugPrint("VlmZymoSendHttp[--]: error %08X, %d not sent\n", error, static_cast<int>(length));
    }
    // A failure without an error code is returned as 1, because callers read 0 as success.
    return error != 0 ? error : 1;
}

// Sends the gathered bytes and then data (may be empty) on a plain socket in as few writes as the
// socket takes; with more set, the last piece is marked as followed by more.
int WriteGathered(int* socket, const void* data, size_t length, bool more) {
    size_t head = pending.bytes.size();
    size_t total = head + length;
    size_t done = 0;
    while (done < total) {
        iovec pieces[2];
        int count = 0;
        // After a partial write the loop resumes at done. With 300 gathered bytes, 1000 of data
        // and 500 written, the first piece is left out, inData is 200 and the second piece holds
        // the last 800 bytes.
        if (done < head) pieces[count++] = {pending.bytes.data() + done, head - done};
        size_t inData = done > head ? done - head : 0;
        if (length > inData)
            pieces[count++] = {const_cast<char*>(static_cast<const char*>(data)) + inData, length - inData};
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = static_cast<size_t>(count);
        // MSG_MORE lets the kernel hold back a part-filled packet for the bytes that follow.
        // MSG_NOSIGNAL makes a connection closed by the peer an error here instead of a process
        // signal.
        ssize_t n = ::sendmsg(*socket, &message, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
        if (n < 1) {
            // A signal interrupted the call before anything was written, so the same pieces are
            // tried again.
            if (n < 0 && errno == EINTR) continue;
            // Dropped before the failure is reported, so that the batch's closing flush doesn't
            // find them again.
            pending.bytes.clear();
            return SendFailed(socket, nullptr, static_cast<int>(n), total - done);
        }
        done += static_cast<size_t>(n);
    }
    pending.bytes.clear();
    return 0;
}

// Sends the gathered bytes of the open batch now (they go ahead of a body sent another way).
int FlushPending(int* socket, bool more) {
    // Nothing to send counts as success, so callers may flush without checking first.
    if (!Gathering(socket) || pending.bytes.empty()) return 0;
    if (pending.tls == nullptr) return WriteGathered(socket, nullptr, 0, more);
    std::string bytes;
    // Moves the bytes out before sending, which leaves the batch empty whatever the result. The
    // more hint has no effect on this TLS path.
    bytes.swap(pending.bytes);
    int count = OSSend(*socket, bytes.data(), static_cast<int>(bytes.size()), MSG_NOSIGNAL, pending.tls);
    if (count < 1) return SendFailed(socket, pending.tls, count, bytes.size());
    if (count < static_cast<int>(bytes.size())) {
        VlmZymoDebugPrint("VlmZymoSendHttp[%d]: sent %d of %d\n", *socket, count, static_cast<int>(bytes.size()));
    }
    return 0;
}

// Appends a request-log line when request logging is on.
void WriteRequestLog(HTTPRequest* request, int code) {
    WorkingSet* server = request->Server;
    if (server == nullptr || (server->StateFlags & kStateRequestLogging) == 0 || server->RequestLog == nullptr) return;
    char path[1024];
    std::snprintf(path, sizeof path, "%s/CONFIG.LOG", server->RequestLog);
    // The log is shared with the machine's other agents: its lock is waited for at most 3 seconds.
    int fd = VlmZymoOpenSharedFileWithWait(path, O_APPEND | O_CREAT | O_RDWR, kLockWrite, kSharedFileMode,
                                           kRequestLogWaitSeconds);
    if (fd < 0) return;
    uint32_t address = 0;
    std::memcpy(&address, request->ClientAddress, 4);
    char line[2048];
    int n =
        std::snprintf(line, sizeof line, "%08X[%3d] %3d %s %s:%s %s %s\r\n", OSNtohl(address), request->AcceptedSocket,
                      code, request->Extension != nullptr ? request->Extension->Name : "", request->UserName,
                      request->UserGroup, request->ClientAddressText, RequestLineForLog(request->RequestLine).c_str());
    if (n > 0) {
        // The request line may carry form fields (a GET of the login form): no password reaches the log.
        size_t length = static_cast<size_t>(n < static_cast<int>(sizeof line) ? n : sizeof line - 1);
        RedactSecrets(line, length);
        // A failed log write is ignored: it must not disturb the answer to the client.
        ssize_t ignored = ::write(fd, line, length);
        (void)ignored;
    }
    ::close(fd);
}

}  // namespace

// Also the test for a connection lost on the way: once a failed send has set the socket to -1,
// this turns false and the later steps of a response are skipped.
bool IsHttp1Connection(const HTTPRequest* request) {
    return request != nullptr && request->Socket != -1 && request->MajorVersion == 1;
}

// Gives the client's own minor version only for extensions that take extended methods or "OPTIONS
// *". Any other answer says HTTP/1.0, even to an HTTP/1.1 request.
int ResponseMinorVersion(const HTTPRequest* request) {
    if (request->Extension != nullptr &&
        (request->Extension->Flags & (kExtensionExtendedMethods | kExtensionOptionsStar))) {
        return static_cast<int>(request->MinorVersion);
    }
    return 0;
}

// The send under the strings, headers and buffered bodies. It returns 0 on success and an error
// otherwise; a failed send has closed the socket. An empty send succeeds even without a socket.
int VlmZymoSendHttp(int* socket, ssl_st* tls, const void* data, int length, int* sent) {
    if (sent != nullptr) *sent = 0;
    if (length == 0) return 0;
    if (socket == nullptr || *socket == -1) return 1;
    if (Gathering(socket)) {
        // In a batch the bytes are copied and reported as sent, so the caller may reuse its buffer
        // at once. A real failure shows up only when the batch is flushed.
        pending.bytes.append(static_cast<const char*>(data), static_cast<size_t>(length));
        if (sent != nullptr) *sent = length;
        return 0;
    }
    int count = OSSend(*socket, data, length, MSG_NOSIGNAL, tls);
    if (count < 1) return SendFailed(socket, tls, count, static_cast<size_t>(length));
    if (count < length) VlmZymoDebugPrint("VlmZymoSendHttp[%d]: sent %d of %d\n", *socket, count, length);
    // A short send is logged and still returns 0; the caller has to compare this count with its
    // length.
    if (sent != nullptr) *sent = count;
    return 0;
}

// Only the outermost batch binds the connection and clears the buffer; one opened inside it just
// raises the depth and adds to the same bytes. The request must outlive the batch, which keeps a
// pointer to its socket field.
ResponseBatch::ResponseBatch(HTTPRequest* request) : outermost_(pending.depth == 0) {
    if (outermost_) {
        pending.socket = &request->Socket;
        pending.tls = request->Tls;
        pending.bytes.clear();
    }
    ++pending.depth;
}

ResponseBatch::~ResponseBatch() {
    // Flushing has to come before the depth drops: FlushPending sends only while Gathering holds,
    // and that needs a depth above 0.
    if (outermost_) Flush();
    --pending.depth;
    if (outermost_) pending.socket = nullptr;
}

int ResponseBatch::Flush() {
    if (pending.socket == nullptr) return 0;
    // The connection was closed while the batch was open. Bytes still waiting can't be delivered,
    // so this reports a failure if there were any.
    if (*pending.socket == -1) {
        bool lost = !pending.bytes.empty();
        pending.bytes.clear();
        return lost ? 1 : 0;
    }
    return FlushPending(pending.socket, false);
}

int VlmZymoSendHttpBytes(int* socket, ssl_st* tls, const void* data, int length, int* sent) {
    int local = 0;
    // The local count lets the trace below show the bytes sent even when the caller passes no sent
    // pointer.
    int result = VlmZymoSendHttp(socket, tls, data, length, &local);
    if (sent != nullptr) *sent = local;
    if (VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary)) {
        VlmZymoDebugPrint("VlmZymoSendHttpBytes[%d]: %d bytes sent\n", socket != nullptr ? *socket : -1, local);
    }
    return result;
}

// Builds a line from the format, adds CRLF and sends it. It returns 1 on success and 0 on failure,
// the reverse of VlmZymoSendHttp. Only %s, %d and %3d are understood; anything else after a
// percent sign, a second percent included, rejects the line.
int VlmZymoSendHttpString(int* socket, ssl_st* tls, const char* format, ...) {
    int id = socket != nullptr ? *socket : -1;
    if (format == nullptr) {
        VlmZymoDebugPrint("VlmZymoSendHttpString[%d]: The caller's original FormatString was NULL\n", id);
        return 0;
    }
    std::string line;
    va_list values;
    va_start(values, format);
    const char* p = format;
    int literal = 0;
    bool ok = true;
    while (*p != '\0') {
        if (*p != '%') {
            line += *p++;
            ++literal;
            continue;
        }
        if (p[1] == 's') {
            const char* text = va_arg(values, const char*);
            // Neither value can point at text, so the line is given up before it is read.
            if (text == nullptr || text == reinterpret_cast<const char*>(-1)) {
                VlmZymoDebugPrint("VlmZymoSendHttpString[%d]: Failed va_arg() call\n", id);
                ok = false;
                break;
            }
            line += text;
            literal = 0;
            p += 2;
        } else if (p[1] == 'd' || (p[1] == '3' && p[2] == 'd')) {
            // literal counts the plain characters since the last conversion, and 16 are set aside
            // for the number: 483 characters before a decimal pass, 484 are refused.
            if (literal + 16 >= kFormatLiteralLimit) {
                VlmZymoDebugPrint("VlmZymoSendHttpString[%d]: Format String and decimal too big\n", id);
                ok = false;
                break;
            }
            char number[32];
            std::snprintf(number, sizeof number, p[1] == 'd' ? "%d" : "%3d", va_arg(values, int));
            line += number;
            literal = 0;
            p += p[1] == 'd' ? 2 : 3;
        } else {
            VlmZymoDebugPrint("VlmZymoSendHttpString[%d]: Unsupported Format String\n", id);
            ok = false;
            break;
        }
    }
    // The error cases leave the loop by break instead of returning, so va_end runs on those paths
    // too.
    va_end(values);
    // A rejected format sends nothing, so the client doesn't get half a header line.
    if (!ok) return 0;
    line += "\r\n";
    int sent = 0;
    int result = VlmZymoSendHttp(socket, tls, line.data(), static_cast<int>(line.size()), &sent);
    // Success needs the whole line out: a short send returns 0 from VlmZymoSendHttp but still
    // fails here.
    return result == 0 && sent == static_cast<int>(line.size()) ? 1 : 0;
}

// Sends the status line and, for an error, prepares the page that follows it. It returns 1 when
// the line went out, as VlmZymoSendHttpString does.
int SendHttpStatus(HTTPRequest* request, int code) {
    // Logged before the send, so the request leaves its line even if the client has gone.
    WriteRequestLog(request, code);
    char text[96];
    HttpStatusText(code, text);
    if (VlmZymoDebugCategoryOn(kDbgHttp)) {
        VlmZymoDebugPrint("SendHttpStatus[%d]: \"%s\" %s %s\n", request->AcceptedSocket, text,
                          request->FilePath != nullptr ? request->FilePath : "", HttpDateText(time(nullptr)).c_str());
    }
    request->ResponseStarted = 1;
    int result = VlmZymoSendHttpString(&request->Socket, request->Tls, "HTTP/%d.%d %3d %s", 1,
                                       ResponseMinorVersion(request), code, text);
    // For a 403, say, the server's message page replaces whatever the buffer held, and the type
    // and length are set to match. The later steps then treat it like any text answer. The test
    // uses the request's Status, not the code passed in.
    if (request->Status != 200 && request->Status != kStatusNotModified && request->Method != kMethodOptions) {
        // The page is announced and sent as a rendered text body; "not modified" has no body, and
        // an OPTIONS answer none either.
        RequestSetText(request, &request->ResponseBuffer, VlmZymoServerResponsePage, ZYMO_HERE);
        request->ContentLength = static_cast<uint32_t>(std::strlen(VlmZymoServerResponsePage));
        request->ContentKind = kContentText;
        RequestSetText(request, &request->ContentType, "text/html", ZYMO_HERE);
    }
    return result;
}

// Sends everything up to the blank line. A result of 0 means success, but also that there was no
// HTTP/1 connection to send on, so SendHttpResponse tests the connection again before the body.
int SendHttpHeaders(HTTPRequest* request) {
    if (!IsHttp1Connection(request)) return 0;
    if (SendHttpStatus(request, request->Status) == 0) return 1;
    // Must stand between the status line and the content headers. SendHttpStatus may just have put
    // an error page into the buffer, and rendering swaps the buffer for a file, which the headers
    // below then have to describe.
    SendHttpForm(request);
    int* s = &request->Socket;
    ssl_st* tls = request->Tls;
    if (request->Status == 401) {
        std::string realm = "Unknown";
        if (request->Server != nullptr) {
            // The realm is copied under the lock and sent after its release, so a slow client
            // can't hold up other users of the working set.
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            if (request->Server->Realm[0] != '\0') realm = request->Server->Realm;
        }
        VlmZymoSendHttpString(s, tls, "WWW-Authenticate: Basic realm=\"%s\"", realm.c_str());
    }
    char date[64];
    VlmZymoSendHttpString(s, tls, "Date: %s", VlmZymoHttpDateNow(date, sizeof date));
    VlmZymoSendHttpString(s, tls, "Server: %s/%d.%d", kServerName, static_cast<int>(kServerMajorVersion),
                          static_cast<int>(kServerMinorVersion));
    if (request->Status != 401 && (request->ResponseBuffer != nullptr || request->FilePath != nullptr)) {
        if (request->ContentType != nullptr) VlmZymoSendHttpString(s, tls, "Content-type: %s", request->ContentType);
        // A length of 0 stands for unknown here, so no header is sent for it.
        if (request->ContentLength != 0) {
            VlmZymoSendHttpString(s, tls, "Content-length: %d", static_cast<int>(request->ContentLength));
        }
        if (request->Status == 200 && request->LastModified != nullptr) {
            VlmZymoSendHttpString(s, tls, "Last-modified: %s", request->LastModified);
        }
    }
    if (request->SetCookie != nullptr) VlmZymoSendHttpString(s, tls, "Set-Cookie: %s", request->SetCookie);
    for (ZymoHeaderEntry* h = request->ExtraHeaders; h != nullptr; h = h->Next) {
        // Entries lacking a name or a value are passed over, since VlmZymoSendHttpString would
        // reject a null text anyway.
        if (h->Name != nullptr && h->Value != nullptr) VlmZymoSendHttpString(s, tls, "%s: %s", h->Name, h->Value);
    }
    int sent = 0;
    // The blank line that ends the headers; its result is the only one after the status line that
    // reaches the caller.
    return VlmZymoSendHttp(s, tls, "\r\n", 2, &sent);
}

// Sends the body from the text buffer if there is one, otherwise from the file. Methods without a
// body and "not modified" answers return 0 at once.
int SendHttpContent(HTTPRequest* request) {
    if (request->Socket == -1 || !SendsBody(request) || request->Status == kStatusNotModified) return 0;
    if (request->ResponseBuffer != nullptr) {
        if (request->ContentKind != kContentText) return kResultBufferNotText;
        int length = static_cast<int>(std::strlen(request->ResponseBuffer));
        if (VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary)) {
            VlmZymoDebugPrint("SendHttpContent[%d]: %d bytes, buffer\n", request->AcceptedSocket, length);
        }
        // On a plain socket the gathered headers and the body leave in one write, without first
        // copying the body into the batch. With TLS the send below appends the body to the
        // gathered bytes.
        if (Gathering(&request->Socket) && request->Tls == nullptr) {
            return WriteGathered(&request->Socket, request->ResponseBuffer, static_cast<size_t>(length), false);
        }
        int sent = 0;
        return VlmZymoSendHttp(&request->Socket, request->Tls, request->ResponseBuffer, length, &sent);
    }
    if (request->FilePath == nullptr) return 0;
    int fd = ::open(request->FilePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat status;
    int result = 0;
    long total = 0;
    if (fstat(fd, &status) == 0) {
        long size = static_cast<long>(status.st_size);
        long offset = request->FileOffset;
        // An offset equal to the size is allowed: nothing remains, nothing is sent and the result
        // stays 0.
        if (offset > size) {
            result = 1;  // nothing of the file lies behind the offset
        } else {
            long remaining = size - offset;
            // sendfile hands file pages to the socket unencrypted, so it serves plain connections
            // only. TLS bodies take the read loop further down.
            if (request->Tls == nullptr) {
                // The headers go out marked as followed by more; the file goes from the page cache.
                result = FlushPending(&request->Socket, remaining > 0);
                off_t at = offset;
                bool traced = VlmZymoDebugCategoryOn(kDbgHttp) != 0;
                while (result == 0 && remaining > 0) {
                    size_t piece = traced && remaining > kSendPiece ? kSendPiece : static_cast<size_t>(remaining);
                    // sendfile advances at and leaves the descriptor's own position alone, which
                    // is why the read loop needs the lseek.
                    ssize_t sent = ::sendfile(request->Socket, fd, &at, piece);
                    if (sent < 0 && errno == EINTR) continue;
                    // Falls back to reading only while nothing has been sent. Leaving with result
                    // 0 and bytes remaining is what starts the loop below.
                    if (sent < 0 && (errno == EINVAL || errno == ENOSYS) && total == 0) break;  // not for this file
                    if (sent < 1) {
                        // A return of 0 means that the file ended before the size measured by
                        // fstat, so the body is shorter than expected and the answer counts as
                        // failed.
                        result =
                            sent == 0 ? 1 : SendFailed(&request->Socket, nullptr, static_cast<int>(sent), remaining);
                        break;
                    }
                    if (traced)
                        VlmZymoDebugPrint("SendHttpContent[%d]: %d bytes, file\n", request->AcceptedSocket,
                                          static_cast<int>(sent));
                    total += sent;
                    remaining -= sent;
                }
                offset = static_cast<long>(at);
            }
            if (remaining > 0) ::lseek(fd, offset, SEEK_SET);
            // The buffer is allocated only if bytes remain and nothing has failed; after a
            // complete sendfile the pointer stays null and the loop is skipped.
            char* piece = remaining > 0 && result == 0
                              ? static_cast<char*>(RequestAlloc(request, kSendPiece, ZYMO_HERE))
                              : nullptr;
            while (piece != nullptr && remaining > 0) {
                // Capped at what remains, so a file that grows meanwhile isn't sent beyond the
                // measured size. 10000 bytes go as 4096, 4096 and 1808.
                ssize_t got = ::read(fd, piece, remaining < kSendPiece ? static_cast<size_t>(remaining) : kSendPiece);
                if (got < 1) {
                    result = errno != 0 ? errno : 1;
                    break;
                }
                int sent = 0;
                // In an open batch this only gathers the piece, so such a body collects in memory
                // until the flush.
                result = VlmZymoSendHttp(&request->Socket, request->Tls, piece, static_cast<int>(got), &sent);
                if (result != 0) break;
                if (VlmZymoDebugCategoryOn(kDbgHttp)) {
                    VlmZymoDebugPrint("SendHttpContent[%d]: %d bytes, file\n", request->AcceptedSocket, sent);
                }
                total += sent;
                remaining -= got;
            }
            if (piece != nullptr) RequestFree(piece, ZYMO_HERE);
        }
    }
    if (VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary)) {
        VlmZymoDebugPrint("SendHttpContent[%d]: %ld total bytes, file\n", request->AcceptedSocket, total);
    }
    ::close(fd);
    return result;
}

// Sends headers and body as one batch, so that a small answer can leave in a single write instead
// of one per header line.
int SendHttpResponse(HTTPRequest* request) {
    ResponseBatch batch(request);
    int result = SendHttpHeaders(request);
    if (result == 0 && IsHttp1Connection(request)) result = SendHttpContent(request);
    // Flushed here and not left to the destructor, which has no way to report a failure.
    int flushed = batch.Flush();
    // The first failure wins; the result of the flush counts only if the earlier steps succeeded.
    return result != 0 ? result : flushed;
}

// Turns the text in the response buffer into a form file and has it rendered, after which the
// answer comes from FilePath. Without a text buffer it does nothing and returns 0, so answers that
// already have a file pass through.
int SendHttpForm(HTTPRequest* request) {
    if (request->ResponseBuffer == nullptr || request->ContentKind != kContentText) return 0;
    std::string cacheFolder = BuildUserCacheDirectory(request);
    std::string formPath;
    bool named = false;
    const char* mark = VlmZymoFindString(request->ResponseBuffer, "<!.DOCFORM=", 1);
    if (mark != nullptr) {
        // 11 is the length of the mark "<!.DOCFORM=", so name starts right behind the equals sign.
        const char* name = mark + 11;
        const char* end = std::strchr(name, '>');
        // Accepts names of 1 to 8 characters. A longer, empty or unclosed name falls through to a
        // unique one.
        if (end != nullptr && end - name <= 8 && end > name) {
            std::string formName(name, static_cast<size_t>(end - name));
            // A form name is a base name; anything that could leave the folder makes the form unnamed.
            if (formName.find_first_of("/\\.") == std::string::npos) {
                formPath = cacheFolder + formName + ".frm";
                named = true;
            }
        }
    }
    if (!named) {
        // Draws names until one has no file in the folder, so an unnamed form doesn't overwrite
        // another request's.
        for (;;) {
            char unique[16];
            MakeUniqueName(unique);
            formPath = cacheFolder + unique + ".frm";
            struct stat status;
            if (OSStat(formPath.c_str(), &status) != 0) break;
        }
    }
    if (VlmZymoDebugCategoryOn(kDbgForm | kDbgIsapiCalls)) {
        VlmZymoDebugPrint("SendHttpForm[%d]: form %s\n", request->AcceptedSocket, formPath.c_str());
    }
    // A named form has one file in the folder for every request that renders it: the section is
    // taken before the file is written, so no other request's clean-up removes or rewrites it.
    if (named && request->HoldsFormSection == 0) {
        OSCriticalSection(kCsSendForm, ZYMO_HERE);
        // Remembers that this request holds the section: a second named form must not enter it
        // again, and ZymoEndRequest releases it.
        request->HoldsFormSection = 1;
    }
    int fd =
        ::open(formPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kPrivateFileMode);
    if (fd < 0) return 1;
    size_t length = std::strlen(request->ResponseBuffer);
    // A content length shorter than the text limits what is written; 0 means that the whole text
    // counts.
    if (request->ContentLength != 0 && request->ContentLength < length) length = request->ContentLength;
    bool written = ::write(fd, request->ResponseBuffer, length) == static_cast<ssize_t>(length);
    ::close(fd);
    if (!written) return 1;
    // Listed as soon as it is written, so ZymoEndRequest deletes the form file even if rendering
    // fails.
    VlmZymoPushFileName(request, &request->TempFileList, formPath.c_str(), 1);
    // Drops the four characters of ".frm": a form "menu.frm" is rendered as "menu.htm" in the same
    // folder.
    std::string outputPath = formPath.substr(0, formPath.size() - 4) + ".htm";
    RequestSetText(request, &request->FilePath, outputPath.c_str(), ZYMO_HERE);
    RequestFree(request->ResponseBuffer, ZYMO_HERE);
    // With the buffer gone, SendHttpContent goes on to FilePath instead of sending the unrendered
    // text.
    request->ResponseBuffer = nullptr;
    uint32_t flags = 0;
    // The page of the ".htm" name is rendered from the ".frm" form beside it.
    VlmZymoProcessHtmlForm(request->Ecb, HSE_REQ_SEND_GENERIC_FORM, named ? 1 : 0, outputPath.c_str(),
                           request->TagTable, nullptr, &flags, 0);
    // The status line is out already: the rendered page must not turn it into another status.
    int status = request->Status;
    char* ifModifiedSince = request->IfModifiedSince;
    // Hidden during the call, so a conditional request can't have the fresh page judged as not
    // modified. The pointer goes back afterwards, since it still belongs to the request.
    request->IfModifiedSince = nullptr;
    int result = ProcessHttpFile(request);
    request->IfModifiedSince = ifModifiedSince;
    request->Status = status;
    return result;
}
