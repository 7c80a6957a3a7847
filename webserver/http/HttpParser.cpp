// The request parser: line reader, request line, header lines and body of one request.
#include "http/HttpParser.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "client/HttpClient.h"
#include "core/DebugLog.h"
#include "http/HttpProcess.h"
#include "http/HttpResponse.h"
#include "core/MemoryPool.h"
#include "core/ServerVariables.h"
#include "core/WorkingSet.h"
#include "core/ZymoStrings.h"
#include "login/Sessions.h"

namespace {

// Reads one request from a plain or TLS connection and passes it on to be answered.
// VlmZymoParseHttp drives it: GetHttpElement cuts lines out of a growing buffer that ReceiveHttp
// fills, ParseHttpMethod takes the first line, ParseHttpHeader each later one, and
// CacheHttpContent moves a body into a private file. All of them work on the same HTTPRequest,
// where the first broken limit is kept in LimitFault and a closed connection shows as Socket -1.
// The request line has to come first, because later steps depend on its method.
constexpr uint32_t kBufferStep = 4096;
constexpr uint32_t kBodyBufferMinimum = 49152;

struct MethodRow {
    const char* word;  // with its blank
    uint32_t number;
};
// The blank is part of the word, so "GETX /" does not pass for GET. Matching is case-blind and the
// first row that fits wins.
constexpr MethodRow kMethodTable[] = {
    {"GET ", kMethodGet},         {"POST ", kMethodPost},  {"HEAD ", kMethodHead},    {"PUT ", kMethodPut},
    {"OPTIONS ", kMethodOptions}, {"M-GET ", kMethodMGet}, {"M-POST ", kMethodMPost},
};

enum HeaderRow {
    kRowContentLength,
    kRowCookie,
    kRowAuthorization,
    kRowContentType,
    kRowIfModifiedSince,
    kRowConnection,
    kRowUserName,
    kRowAccountName,
    kRowFlags,
    kRowServerVersion,
    kRowUserAgent,
    kRowFileRedirect,
    kRowOriginalProtocol,
};
struct HeaderMatch {
    const char* text;
    HeaderRow row;
};
// Each text is compared with the beginning of the header line, colon included. The Authorization
// row also holds its scheme, so a header with another scheme matches no row and is only recorded
// in the header list and ALL_HTTP.
constexpr HeaderMatch kHeaderTable[] = {
    {"Content-length:", kRowContentLength},
    {"Cookie:", kRowCookie},
    {"Authorization: Basic", kRowAuthorization},
    {"Content-type:", kRowContentType},
    {"If-Modified-Since:", kRowIfModifiedSince},
    {"Connection:", kRowConnection},
    {"Tarvex-WBEM-UserName:", kRowUserName},
    {"Tarvex-WBEM-AccountName:", kRowAccountName},
    {"Tarvex-WBEM-Flags:", kRowFlags},
    {"Tarvex-HTTPServerVersion:", kRowServerVersion},
    {"User-Agent:", kRowUserAgent},
    {"File-Redirect:", kRowFileRedirect},
    {"Tarvex-Original-Protocol:", kRowOriginalProtocol},
};

constexpr uint32_t kFileRedirectFlag = 0x80000000u;
constexpr uint32_t kStandardPort = 2301;
constexpr uint64_t kLengthCeiling = 1ull << 40;

bool IsBodyMethod(uint32_t method) { return method == kMethodPost || method == kMethodMPost; }
bool IsQueryMethod(uint32_t method) { return method == kMethodGet || method == kMethodMGet; }

std::string TimeStamp() {
    char text[64];
    time_t now = time(nullptr);
    struct tm parts;
    gmtime_r(&now, &parts);
    strftime(text, sizeof text, "%H:%M:%S\n", &parts);
    return text;
}

// Tells whether the request's time for its request line and headers has run out.
bool HeadersDeadlinePassed(const HTTPRequest* request) {
    // Zero means that no deadline is set, which is how VlmZymoParseHttp leaves the field after a
    // request. The atomic load pairs with the atomic stores made there.
    uint32_t deadline = __atomic_load_n(&request->ReceiveDeadline, __ATOMIC_ACQUIRE);
    return deadline != 0 && time(nullptr) > static_cast<time_t>(deadline);
}

// The time by which a body of the length must be in: the headers' allowance again, and a second
// for every kBodyBytesPerSecond of it.
uint32_t BodyDeadline(uint32_t length) {
    // The length is capped before the division, so the allowance has an upper bound. The division
    // rounds down: a body shorter than kBodyBytesPerSecond gets the headers' allowance alone.
    uint32_t allowance =
        kHeadersDeadlineSeconds + (length > kMaxBodyLength ? kMaxBodyLength : length) / kBodyBytesPerSecond;
    return static_cast<uint32_t>(time(nullptr)) + allowance;
}

// Strict parse of a decimal length; false for anything but digits (leading blanks allowed).
bool ParseLength(const char* text, uint64_t* value) {
    // " 12 " gives 12, while "", "-5", "12a" and "1 2" are refused. The value is written only on
    // success, so the caller's variable stays as it was after a refusal.
    const char* p = VlmZymoSkipBlanks(text);
    if (*p < '0' || *p > '9') return false;
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // With v held at the ceiling after each digit, the next step reaches at most ten times
        // 2^40 plus 9, so the 64-bit value cannot overflow however many digits come.
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v > kLengthCeiling) v = kLengthCeiling;  // any larger length is over the limit alike
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '\0') return false;
    *value = v;
    return true;
}

// True when an earlier Content-length header of the request (the newest entry of the header
// list is the one being parsed) gives another length: the body's end would be a guess.
bool LengthDiffersFromEarlier(const HTTPRequest* request, uint64_t length) {
    // Relies on ParseHttpHeader having appended the current header before it asks; the last entry
    // is therefore left out, or it would only be compared with itself.
    const ZymoHeaderEntry* last = request->Headers;
    while (last != nullptr && last->Next != nullptr) last = last->Next;
    for (const ZymoHeaderEntry* h = request->Headers; h != nullptr && h != last; h = h->Next) {
        // Numbers are compared, not texts: "5" after "05" agrees, "7" after "5" does not.
        uint64_t earlier = 0;
        if (h->Name != nullptr && strcasecmp(h->Name, "Content-length") == 0 && h->Value != nullptr &&
            ParseLength(h->Value, &earlier) && earlier != length)
            return true;
    }
    return false;
}

// The first fault is kept, so the answer names the limit that was broken first and not a
// consequence of it.
void SetLimitFault(HTTPRequest* request, uint32_t fault) {
    if (request->LimitFault == kLimitNone) request->LimitFault = fault;
}

}  // namespace

// Translates a fault into the status sent to the client; a fault without a case gives 0.
int LimitFaultStatus(uint32_t fault) {
    switch (fault) {
        case kLimitLineTooLong: return 413;
        case kLimitBodyTooLarge: return 412;
        case kLimitTooManyHeaders:
        case kLimitBadRequest: return 400;
        default: return 0;
    }
}

// May be called repeatedly: Socket is set to -1 after the close, and a later call returns at once.
// The same -1 tells VlmZymoParseHttp that there is nobody left to answer, which is why the log
// uses AcceptedSocket.
void CloseHTTP(HTTPRequest* request) {
    if (request == nullptr || request->Socket == -1) return;
    OSCloseSocketTls(request->Socket, request->Tls);
    if (VlmZymoDebugCategoryOn(kDbgTiming)) {
        VlmZymoDebugPrint("CloseHTTP[%d]: socket closed %s", request->AcceptedSocket, TimeStamp().c_str());
    }
    request->Socket = -1;
}

// Makes room in the buffer and receives once, at most. Returns 0 when unread bytes are there,
// either new or left over, and nonzero when the parse has to end. The buffer may move when it
// grows, so pointers into it do not outlive a call; callers keep offsets instead.
int ReceiveHttp(HTTPRequest* request, int socket, ssl_st* tls, int* root, PoolGroup* group, char** buffer,
                uint32_t* allocatedSize, uint32_t* bytesReceived, uint32_t* readPosition, uint32_t elementSize) {
    if (*buffer == nullptr) {
        *allocatedSize = 0;
        *bytesReceived = 0;
        *readPosition = 0;
    }
    // One byte is kept back for the closing zero. An empty buffer starts at 4096 and takes up to
    // 4095 bytes; with 4095 received, 4095 + 1 reaches the size and the buffer grows to 8192.
    if (*bytesReceived + 1 >= *allocatedSize) {
        uint32_t step = elementSize != 0 ? elementSize : kBufferStep;
        uint32_t size = *allocatedSize + step;
        char* grown = static_cast<char*>(VlmZymoCallocMemory(root, group, 1, size + 1, ZYMO_HERE));
        // The old buffer and its counters are still untouched here, so a failed allocation loses
        // nothing that was received.
        if (grown == nullptr) return 1;
        if (*buffer != nullptr) {
            std::memcpy(grown, *buffer, *bytesReceived);
            VlmZymoFreeMemory(*buffer, ZYMO_HERE);
        }
        *buffer = grown;
        *allocatedSize = size;
    }
    // Bytes not yet consumed are served before the socket is read. GetHttpElement moves the read
    // position to the end of the data when it really needs more.
    if (*readPosition != *bytesReceived) return 0;
    if (socket == -1) return 1;
    // Checked before each receive, because the socket timeout limits only a single wait: a client
    // sending one byte at a time would otherwise never run into it.
    if (HeadersDeadlinePassed(request)) {
        CloseHTTP(request);
        return 1;
    }
    int room = static_cast<int>(*allocatedSize - *bytesReceived - 1);
    int count = OSReceive(socket, *buffer + *bytesReceived, room, 0, tls);
    if (count > 0) {
        *bytesReceived += static_cast<uint32_t>(count);
        (*buffer)[*bytesReceived] = '\0';
        if (VlmZymoDebugCategoryOn(kDbgSocket)) {
            VlmZymoDebugPrint("ReceiveHttp[%d]: %d bytes\n", request->AcceptedSocket, count);
        }
        return 0;
    }
    if (tls != nullptr) {
        // SSL_get_error needs the result of the very read that failed, and gives the reason that
        // errno would give on a plain socket.
        int error = SSL_get_error(tls, count);
        if (VlmZymoDebugCategoryOn(kDbgSocket | kDbgSslServer) && count == 0) {
            VlmZymoDebugPrint("ReceiveHttp: SSL_bytesReceived=%d\n", count);
        }
        if (error != 0) {
            CloseHTTP(request);
            if (VlmZymoDebugCategoryOn(kDbgSslServer | kDbgSslClient)) {
                VlmZymoDebugPrint("ReceiveHttp(): SSL_read() returns error=%d, SSL_get_error() returns error=%d\n",
                                  count, error);
            }
        }
        // Never 0 on this path, since the caller takes 0 to mean that there are bytes to read.
        return error != 0 ? error : 1;
    }
    if (count == 0 && VlmZymoDebugCategoryOn(kDbgSocket | kDbgSslServer)) {
        VlmZymoDebugPrint("ReceiveHttp: bytesReceived=%d\n", count);
    }
    // Saved ahead of OSGetLastError, so that OSReceiveError judges the error of the receive and
    // not one left by a call in between.
    int savedErrno = errno;
    int result = OSGetLastError("recv");
    // A count of 0 is the peer's orderly close, for which errno says nothing, so it closes the
    // socket whatever OSReceiveError finds.
    if (OSReceiveError(&savedErrno) == 0 || count == 0) CloseHTTP(request);
    // A peer that closed or timed out always ends the parse.
    return result != 0 ? result : 1;
}

// Hands out the next piece of the connection's data: exactly elementSize bytes when that is above
// 0, otherwise one line without its line end. The piece lies inside the buffer and is valid only
// until the next receive, which may move the buffer. After a failed receive the read position is
// back at the start of the piece.
int GetHttpElement(HTTPRequest* request, int socket, ssl_st* tls, int* root, PoolGroup* group, char** buffer,
                   uint32_t* allocatedSize, uint32_t* bytesReceived, uint32_t* readPosition, char** elementStart,
                   uint32_t* elementLength, uint32_t elementSize) {
    uint32_t start = *readPosition;
    if (elementSize > 0) {
        // Setting the read position to the end of the data makes ReceiveHttp fetch more instead of
        // reporting the bytes already there; the true start is put back afterwards.
        while (*bytesReceived - start < elementSize) {
            *readPosition = *bytesReceived;
            int error = ReceiveHttp(request, socket, tls, root, group, buffer, allocatedSize, bytesReceived,
                                    readPosition, elementSize);
            if (error != 0) {
                *readPosition = start;
                return error;
            }
        }
        *readPosition = start + elementSize;
        *elementStart = *buffer + start;
        *elementLength = elementSize;
        return 0;
    }
    // An offset that survives the receives below: bytes already looked at are not scanned again,
    // and it stays right when the buffer moves.
    uint32_t scan = start;
    for (;;) {
        while (scan < *bytesReceived) {
            char c = (*buffer)[scan];
            // A zero byte ends a line just as a line feed does, so no element handed out holds one
            // inside and the parsers can treat it as a C string.
            if (c == '\n' || c == '\0') {
                uint32_t end = scan;
                (*buffer)[scan] = '\0';
                // For "GET / HTTP/1.0\r\n" at offset 0 the line feed is at 15 and the carriage
                // return at 14: the length is 14 and the next read starts at 16. The check that
                // end is past start keeps it from looking at a byte of the previous line.
                if (c == '\n' && end > start && (*buffer)[end - 1] == '\r') {
                    --end;
                    (*buffer)[end] = '\0';
                }
                *readPosition = scan + 1;
                *elementStart = *buffer + start;
                *elementLength = end - start;
                if (VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary)) {
                    VlmZymoDebugPrint("GetHttpElement[%d]: %u bytes\n", request->AcceptedSocket, *elementLength);
                }
                return 0;
            }
            ++scan;
            // Header lines come under this limit as well as the request line, and a carriage
            // return counts towards it. Without it a line that never ends would make the buffer
            // grow without bound.
            if (scan - start > kMaxRequestLineLength) {
                SetLimitFault(request, kLimitLineTooLong);
                return 1;
            }
        }
        *readPosition = *bytesReceived;
        int error =
            ReceiveHttp(request, socket, tls, root, group, buffer, allocatedSize, bytesReceived, readPosition, 0);
        if (error != 0) {
            *readPosition = start;
            return error;
        }
    }
}

// Cuts the query out of the request line for two paths, so that its values do not reach the debug
// log: "GET /proxy/sso?a=1 HTTP/1.0" becomes "GET /proxy/sso HTTP/1.0". Other lines come back
// whole, and null gives an empty text.
std::string RequestLineForLog(const char* line) {
    std::string text = line != nullptr ? line : "";
    size_t urlStart = text.find(' ');
    if (urlStart == std::string::npos) return text;
    size_t urlEnd = text.find(' ', urlStart + 1);
    size_t mark = text.find('?', urlStart + 1);
    // A question mark behind the URL's end is not a query. When no blank follows the URL, urlEnd
    // is npos, the largest value, and any mark found lies before it.
    if (mark == std::string::npos || mark > urlEnd) return text;
    std::string path = text.substr(urlStart + 1, mark - urlStart - 1);
    if (strcasecmp(path.c_str(), "/PROXY/SSO") != 0 && strcasecmp(path.c_str(), "/PROXY/STE") != 0) return text;
    return text.erase(mark, urlEnd == std::string::npos ? std::string::npos : urlEnd - mark);
}

namespace {

// "HTTP/%d.%d" at the start of what follows the URL gives the request's version.
void ReadVersion(const std::string& rest, HTTPRequest* request) {
    if (strncasecmp(rest.c_str(), "HTTP/", 5) != 0) return;
    unsigned major = 0;
    unsigned minor = 0;
    // Both numbers are required: "HTTP/1.1" sets 1 and 1, while "HTTP/1" leaves the version at
    // 0.0, which VlmZymoParseHttp takes as a request without headers.
    if (std::sscanf(rest.c_str() + 5, "%u.%u", &major, &minor) == 2) {
        request->MajorVersion = major;
        request->MinorVersion = minor;
    }
}

}  // namespace

// Splits the request line into method, URL, query and version and stores them in the request.
// Method stays kMethodNone when the line is empty or the word unknown, which ends the reading in
// VlmZymoParseHttp; the request then still goes to ProcessHttpRequest for its answer.
void ParseHttpMethod(char* line, uint32_t length, HTTPRequest* request) {
    request->Method = kMethodNone;
    request->MajorVersion = 0;
    request->MinorVersion = 0;
    if (line == nullptr || length == 0 || *line == '\0') return;
    if (VlmZymoDebugCategoryOn(kDbgHttp)) {
        VlmZymoDebugPrint("ParseHttpMethod[%d]: '%s'\n", request->AcceptedSocket, RequestLineForLog(line).c_str());
    }
    // Stored before the method is looked up, so a refused request has its line too.
    RequestSetText(request, &request->RequestLine, line, ZYMO_HERE);
    std::string work(line, std::strlen(line));

    const MethodRow* method = nullptr;
    for (const MethodRow& row : kMethodTable) {
        if (strncasecmp(work.c_str(), row.word, std::strlen(row.word)) == 0) {
            method = &row;
            break;
        }
    }
    if (method == nullptr) {
        // An unknown method still says its version, so that its refusal can be answered.
        size_t urlStart = work.find(' ');
        size_t urlEnd = urlStart == std::string::npos ? std::string::npos : work.find(' ', urlStart + 1);
        if (urlEnd != std::string::npos) ReadVersion(work.substr(urlEnd + 1), request);
        return;
    }
    // The word comes from the table without its blank, so "get /" is still entered as "GET".
    std::string word(method->word, std::strlen(method->word) - 1);
    VlmZymoPutServerVariable(request, "REQUEST_METHOD", "", word.c_str(), 1);
    request->Method = method->number;

    size_t urlStart = std::strlen(method->word);
    size_t urlEnd = work.find(' ', urlStart);
    // In "GET /a?x=1 HTTP/1.0" the URL runs from 4 to 10 and the rest is "HTTP/1.0"; below, the
    // URL is cut to "/a" and the query is "x=1". Without a second blank the URL takes all that
    // remains and the version stays 0.
    std::string url = work.substr(urlStart, urlEnd == std::string::npos ? std::string::npos : urlEnd - urlStart);
    std::string rest = urlEnd == std::string::npos ? std::string() : work.substr(urlEnd + 1);

    size_t mark = url.find('?');
    if (mark != std::string::npos) {
        std::string query = url.substr(mark + 1);
        url.resize(mark);
        // For GET and M-GET the query is the request data itself. POST and M-POST get their data
        // from the body, so their query is kept apart in PostQuery; the other methods have it only
        // in QUERY_STRING.
        if (IsQueryMethod(request->Method)) {
            RequestSetText(request, &request->Request, query.c_str(), ZYMO_HERE);
            // Counts the closing zero, so "x=1" gives 4. For a method with a body the same field
            // holds the plain Content-length instead.
            request->RequestLength = static_cast<uint32_t>(query.size() + 1);
        } else if (IsBodyMethod(request->Method)) {
            RequestSetText(request, &request->PostQuery, query.c_str(), ZYMO_HERE);
        }
        VlmZymoPutServerVariable(request, "QUERY_STRING", "", query.c_str(), 1);
    }
    RequestSetText(request, &request->FullUri, url.c_str(), ZYMO_HERE);

    // HEAD and PUT keep the URL as sent: no script part is split off, and PATH_INFO is not set
    // here.
    bool pathMethod = request->Method != kMethodHead && request->Method != kMethodPut;
    if (pathMethod && !url.empty()) {
        if (strncasecmp(url.c_str(), "/script", 7) == 0) {
            std::string script = url.substr(7);
            static constexpr const char* kScriptKinds[] = {".dll", ".exe", ".bat", ".cgi"};
            // Goes from dot to dot until one starts a known kind. "/script/app.dll/info" leaves
            // "/app.dll/info", whose dot is at 4: CGIReference becomes "/app.dll" and the path
            // "/info". In "/v1.2/app.exe" the first dot fits no kind and the second does.
            for (size_t dot = script.find('.'); dot != std::string::npos; dot = script.find('.', dot + 1)) {
                bool found = false;
                for (const char* kind : kScriptKinds) {
                    if (strncasecmp(script.c_str() + dot, kind, 4) == 0) found = true;
                }
                if (found) {
                    RequestSetText(request, &request->CGIReference, script.substr(0, dot + 4).c_str(), ZYMO_HERE);
                    script = script.substr(dot + 4);
                    break;
                }
            }
            // Runs whether or not a kind was found, so the "/script" beginning is dropped from the
            // path in either case.
            RequestSetText(request, &request->FullUri, script.c_str(), ZYMO_HERE);
        }
        ZymoMarkClientActive(request);
        VlmZymoPutServerVariable(request, "PATH_INFO", "", request->FullUri, 1);
    }

    ReadVersion(rest, request);
}

namespace {

constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A strict reader of one date form: every piece must stand where the form puts it.
class DateReader {
public:
    // The reader keeps a view and no copy, so the text has to outlive it. A failed piece may leave
    // the position moved on, which is why each date form starts with a reader of its own.
    explicit DateReader(std::string_view text) : text_(text) {}
    bool Done() const { return at_ == text_.size(); }
    bool Text(std::string_view expected) {
        // substr throws when the position is past the end; it does not get there, because each
        // method moves on only over characters it has found to be present.
        if (text_.substr(at_, expected.size()) != expected) return false;
        at_ += expected.size();
        return true;
    }
    // A number of exactly `digits` digits (a leading blank stands for a zero when allowed).
    bool Number(size_t digits, int lowest, int highest, int* out, bool blankPadded = false) {
        if (at_ + digits > text_.size()) return false;
        int value = 0;
        for (size_t i = 0; i < digits; ++i) {
            char c = text_[at_ + i];
            // Only the first place may be blank, and only in a number of several digits: " 6"
            // reads as 6, "6 " is refused.
            if (c == ' ' && blankPadded && i == 0 && digits > 1) continue;
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        at_ += digits;
        *out = value;
        return value >= lowest && value <= highest;
    }
    // A day name, whole or its first three letters; case-blind.
    bool Day(bool whole, int* out) {
        for (int d = 0; d < 7; ++d) {
            size_t n = whole ? std::strlen(kDayNames[d]) : 3;
            if (at_ + n <= text_.size() && strncasecmp(text_.data() + at_, kDayNames[d], n) == 0 &&
                (!whole || at_ + n == text_.size() || text_[at_ + n] == ',')) {
                at_ += n;
                *out = d;
                return true;
            }
        }
        return false;
    }
    // Gives the month counted from 0, which is also its index in kMonthNames.
    bool Month(int* out) {
        for (int m = 0; m < 12; ++m) {
            if (at_ + 3 <= text_.size() && strncasecmp(text_.data() + at_, kMonthNames[m], 3) == 0) {
                at_ += 3;
                *out = m;
                return true;
            }
        }
        return false;
    }
    bool Time(int* hour, int* minute, int* second) {
        // The seconds go up to 60 to admit a leap second.
        return Number(2, 0, 23, hour) && Text(":") && Number(2, 0, 59, minute) && Text(":") && Number(2, 0, 60, second);
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

// Month counts from 0 for January and weekday from 0 for Sunday, both as indexes into the name
// tables; year is the full year once a reader has succeeded.
struct HttpDate {
    int day = 0, month = 0, year = 0, weekday = 0, hour = 0, minute = 0, second = 0;
};

// "Sun, 06 Nov 1994 08:49:37 GMT"
bool ReadRfc1123(std::string_view text, HttpDate* d) {
    DateReader in(text);
    // A full day name fails here: after "Sun" the reader expects ", " but finds "day", and the
    // caller goes on to the next form.
    return in.Day(false, &d->weekday) && in.Text(", ") && in.Number(2, 1, 31, &d->day) && in.Text(" ") &&
           in.Month(&d->month) && in.Text(" ") && in.Number(4, 0, 9999, &d->year) && in.Text(" ") &&
           in.Time(&d->hour, &d->minute, &d->second) && in.Text(" GMT") && in.Done();
}

// "Sunday, 06-Nov-94 08:49:37 GMT"; a year below 70 is of this century.
bool ReadRfc850(std::string_view text, HttpDate* d) {
    DateReader in(text);
    if (!(in.Day(true, &d->weekday) && in.Text(", ") && in.Number(2, 1, 31, &d->day) && in.Text("-") &&
          in.Month(&d->month) && in.Text("-") && in.Number(2, 0, 99, &d->year) && in.Text(" ") &&
          in.Time(&d->hour, &d->minute, &d->second) && in.Text(" GMT") && in.Done()))
        return false;
    // 94 becomes 1994, 69 becomes 2069 and 70 becomes 1970.
    d->year += d->year < 70 ? 2000 : 1900;
    return true;
}

// "Sun Nov  6 08:49:37 1994"
bool ReadAsctime(std::string_view text, HttpDate* d) {
    DateReader in(text);
    return in.Day(false, &d->weekday) && in.Text(" ") && in.Month(&d->month) && in.Text(" ") &&
           in.Number(2, 1, 31, &d->day, true) && in.Text(" ") && in.Time(&d->hour, &d->minute, &d->second) &&
           in.Text(" ") && in.Number(4, 0, 9999, &d->year) && in.Done();
}

}  // namespace

// Only a whole date of one of the three forms counts; it is written in the first form, which
// reads back unchanged.
std::optional<std::string> NormalizeHttpDate(std::string_view value) {
    constexpr size_t kRawLimit = 199;
    if (value.size() > kRawLimit) return std::nullopt;
    HttpDate d;
    // The three attempts share one record. A failed one may leave some fields filled, but each
    // form that succeeds writes all seven, so nothing of it remains.
    if (!ReadRfc1123(value, &d) && !ReadRfc850(value, &d) && !ReadAsctime(value, &d)) return std::nullopt;
    char built[64];
    // Rebuilding from the parsed numbers gives one spelling for all forms: "Sunday, 06-Nov-94
    // 08:49:37 GMT" becomes "Sun, 06 Nov 1994 08:49:37 GMT". ProcessHttpFile needs this, as it
    // compares dates as text.
    std::snprintf(built, sizeof built, "%.3s, %02d %s %04d %02d:%02d:%02d GMT", kDayNames[d.weekday], d.day,
                  kMonthNames[d.month], d.year, d.hour, d.minute, d.second);
    return std::string(built);
}

// Records one header line in ALL_HTTP and in the header list, then acts on it if its beginning is
// in kHeaderTable. Anything that must stop the request is left in LimitFault, which the caller
// checks after each line.
void ParseHttpHeader(char* line, uint32_t length, HTTPRequest* request) {
    if (line == nullptr || length == 0 || *line == '\0') return;
    // Of these headers the log gets only the name before the colon, as their values carry
    // credentials or session tokens.
    bool secret = strncasecmp(line, "Authorization", 13) == 0 || strncasecmp(line, "Cookie", 6) == 0;
    if (VlmZymoDebugCategoryOn(kDbgHttp)) {
        if (secret) {
            VlmZymoDebugPrint("ParseHttpHeader[%d]: '%.*s'\n", request->AcceptedSocket,
                              static_cast<int>(std::strcspn(line, ":")), line);
        } else {
            VlmZymoDebugPrint("ParseHttpHeader[%d]: '%s'\n", request->AcceptedSocket, line);
        }
    }
    // Counted before the comparison: header number kMaxHeaderCount is still taken, and the next
    // one sets the fault without being stored.
    if (++request->HeaderCount > kMaxHeaderCount) {
        SetLimitFault(request, kLimitTooManyHeaders);
        return;
    }
    VlmZymoPutServerVariable(request, "ALL_HTTP", "HTTP_", line, 0);
    const char* colon = std::strchr(line, ':');
    auto* entry = static_cast<ZymoHeaderEntry*>(RequestAlloc(request, sizeof(ZymoHeaderEntry), ZYMO_HERE));
    if (entry != nullptr) {
        // A line without a colon is kept as a name with an empty value.
        size_t nameLength = colon != nullptr ? static_cast<size_t>(colon - line) : std::strlen(line);
        entry->Name = RequestDupN(request, line, nameLength, ZYMO_HERE);
        entry->Value = RequestDup(request, colon != nullptr ? VlmZymoSkipBlanks(colon + 1) : "", ZYMO_HERE);
        // Appended at the end, so the list keeps the order of arrival; LengthDiffersFromEarlier
        // relies on the newest entry being last. Next is not set here, so the end of the list
        // depends on RequestAlloc giving zeroed memory.
        ZymoHeaderEntry** tail = &request->Headers;
        while (*tail != nullptr) tail = &(*tail)->Next;
        *tail = entry;
    }

    for (const HeaderMatch& match : kHeaderTable) {
        size_t n = std::strlen(match.text);
        if (strncasecmp(line, match.text, n) != 0) continue;
        const char* after = line + n;
        // A known header with nothing behind it changes no field of its own; it has only been
        // recorded above.
        if (*after == '\0') return;
        const char* value = VlmZymoSkipBlanks(after);
        switch (match.row) {
            case kRowContentLength: {
                uint64_t bodyLength = 0;
                if (!ParseLength(after, &bodyLength)) {
                    SetLimitFault(request, kLimitBadRequest);
                    return;
                }
                // Two different lengths would leave it open where the body ends and the next
                // request begins, so the request is refused instead of picking one. A repeated
                // equal length is accepted.
                if (LengthDiffersFromEarlier(request, bodyLength)) {
                    SetLimitFault(request, kLimitBadRequest);
                    return;
                }
                if (bodyLength > kMaxBodyLength) {
                    SetLimitFault(request, kLimitBodyTooLarge);
                    return;
                }
                // The limit check above has to come first: ParseLength can return values up to
                // 2^40, which a 32-bit field would cut to a smaller number.
                request->RequestLength = static_cast<uint32_t>(bodyLength);
                if (IsBodyMethod(request->Method)) VlmZymoPutServerVariable(request, "CONTENT_LENGTH", "", after, 1);
                break;
            }
            case kRowCookie:
                // The token check reads the first header that holds a security cookie, the one the
                // extension finds first in HTTP_COOKIE as well.
                if (request->Cookie == nullptr ||
                    (std::strstr(request->Cookie, kTokenName) == nullptr && std::strstr(value, kTokenName) != nullptr))
                    RequestSetText(request, &request->Cookie, value, ZYMO_HERE);
                // Every Cookie header with a value goes in here, including one that
                // request->Cookie does not keep.
                VlmZymoPutServerVariable(request, "HTTP_COOKIE", "", value, 0);
                break;
            case kRowAuthorization: {
                size_t valueLength = std::strlen(value);
                // Base64 turns 4 characters into at most 3 bytes, so a buffer of the text's length
                // plus one has room for the result and a closing zero.
                auto* decoded = static_cast<unsigned char*>(RequestAlloc(request, valueLength + 1, ZYMO_HERE));
                if (decoded == nullptr) break;
                int count = VlmZymoBase64DecodeInPlace(value, decoded, static_cast<int>(valueLength));
                RequestFree(request->Credentials, ZYMO_HERE);
                // The last Authorization header counts: the earlier credentials go even when the
                // new text cannot be decoded, and the request is then left without any.
                request->Credentials = nullptr;
                if (count >= 0) {
                    request->Credentials = reinterpret_cast<char*>(decoded);
                } else {
                    RequestFree(decoded, ZYMO_HERE);
                }
                break;
            }
            case kRowContentType:
                RequestSetText(request, &request->RequestType, value, ZYMO_HERE);
                if (IsBodyMethod(request->Method)) VlmZymoPutServerVariable(request, "CONTENT_TYPE", "", value, 1);
                break;
            case kRowIfModifiedSince: {
                std::optional<std::string> date = NormalizeHttpDate(value);
                // A date in none of the known forms is passed on as null and not as raw text, so
                // that it cannot take part in the comparison in ProcessHttpFile.
                RequestSetText(request, &request->IfModifiedSince, date ? date->c_str() : nullptr, ZYMO_HERE);
                break;
            }
            case kRowConnection:
                // Only the bare value counts, in any case; a list such as "Keep-Alive, TE" does
                // not set the field.
                if (strcasecmp(value, "Keep-Alive") == 0) request->KeepAlive = 1;
                break;
            case kRowUserName:
                // Longer names are cut to 32 characters, or to what the array holds if that is
                // less, and always end in a zero.
                std::snprintf(request->ForwardedUserName, sizeof request->ForwardedUserName, "%.32s", value);
                break;
            case kRowAccountName:
                std::snprintf(request->ForwardedAccountName, sizeof request->ForwardedAccountName, "%.32s", value);
                break;
            case kRowFlags: break;
            case kRowServerVersion:
                // Combined by OR, so bits set by another header stay, whichever comes first. Text
                // that is not a number gives 0 and adds nothing.
                request->ForwardFlags |= static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
                break;
            case kRowUserAgent: VlmZymoPutServerVariable(request, "USER_AGENT", "", value, 0); break;
            case kRowFileRedirect: request->ForwardFlags |= kFileRedirectFlag; break;
            case kRowOriginalProtocol:
                // Only the low 16 bits of Port are compared. On the standard port the header is
                // ignored, and the protocol that VlmZymoParseHttp set from the connection stands.
                if (request->Server != nullptr && (request->Server->Port & 0xFFFF) != kStandardPort) {
                    VlmZymoPutServerVariable(request, "SERVER_PROTOCOL", "", value, 1);
                }
                break;
        }
        return;
    }
}

// Moves a body of RequestLength bytes into a new file, first what the connection buffer already
// holds, then the rest from the socket, and points Request at its beginning in memory. Returns 0
// on success; on failure the reason is in LimitFault or, for file and socket errors, in LastError.
int CacheHttpContent(HTTPRequest* request, char** buffer, uint32_t* allocatedSize, uint32_t* bytesReceived,
                     uint32_t* readPosition) {
    if (request->RequestLength > kMaxBodyLength) {
        SetLimitFault(request, kLimitBodyTooLarge);
        return 1;
    }
    const char* folder = request->Server != nullptr && request->Server->ClientCache != nullptr
                             ? request->Server->ClientCache
                             : kDefaultWbemDirectory;
    char path[1024];
    // Draws names until stat finds no file under one. Another process could still create it before
    // the open, so O_EXCL makes that open fail instead of writing into a foreign file.
    for (;;) {
        char name[16];
        MakeUniqueName(name);
        std::snprintf(path, sizeof path, "%s/%s.tmp", folder, name);
        struct stat status;
        if (OSStat(path, &status) != 0) break;
    }
    RequestSetText(request, &request->BodyFile, path, ZYMO_HERE);
    // Request bodies may carry passwords: private to the server.
    int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
    if (fd < 0) {
        request->LastError = errno;
        return 1;
    }
    // Holds the descriptor only while the file is open; it goes back to -1 after the close, so a
    // number the system may hand out again is not kept.
    request->BodyFd = fd;
    int result = 0;
    uint32_t size = *allocatedSize > kBodyBufferMinimum ? *allocatedSize : kBodyBufferMinimum;
    // The extra byte is for the zero written behind the data at the end.
    request->BodyBuffer = static_cast<char*>(RequestAlloc(request, size + 1, ZYMO_HERE));
    request->BodyBufferSize = size;
    request->BodyBytesReceived = 0;
    if (request->BodyBuffer == nullptr) result = 1;

    // The last receive for the headers often brings the start of the body along. With a
    // RequestLength of 100 and 30 bytes waiting, 30 are written here and 70 are left for the loop.
    // Leaving this out would make the loop wait for bytes that have already arrived.
    if (result == 0 && *readPosition < *bytesReceived) {
        uint32_t have = *bytesReceived - *readPosition;
        if (have > request->RequestLength) have = request->RequestLength;
        if (::write(fd, *buffer + *readPosition, have) != static_cast<ssize_t>(have)) {
            request->LastError = errno;
            result = 1;
        }
        request->BodyBytesReceived = have;
        *readPosition = *bytesReceived;
    }
    while (result == 0 && request->BodyBytesReceived < request->RequestLength) {
        uint32_t want = request->RequestLength - request->BodyBytesReceived;
        // Asks for no more than the body still lacks, so the socket is not read beyond its end,
        // and for no more than the buffer holds.
        if (want > size) want = size;
        int count = OSReceive(request->Socket, request->BodyBuffer, static_cast<int>(want), 0, request->Tls);
        if (count <= 0) {
            request->LastError =
                request->Tls != nullptr ? SSL_get_error(request->Tls, count) : OSGetLastError("OSReceive");
            CloseHTTP(request);
            result = 1;
            break;
        }
        // The buffer is filled from its beginning each time; only the file collects the whole
        // body. A short write counts as a failure, since it would leave a gap.
        if (::write(fd, request->BodyBuffer, static_cast<size_t>(count)) != count) {
            request->LastError = errno;
            result = 1;
            break;
        }
        request->BodyBytesReceived += static_cast<uint32_t>(count);
    }
    if (result == 0) {
        ::lseek(fd, 0, SEEK_SET);
        // Brings back the beginning of the body, at most size bytes. With a buffer of 49152 a body
        // of 100000 gives a DataSize of no more than 49152, less than RequestLength, and the rest
        // is only in BodyFile.
        ssize_t got = ::read(fd, request->BodyBuffer, size);
        uint32_t count = got > 0 ? static_cast<uint32_t>(got) : 0;
        request->BodyBuffer[count] = '\0';
        request->Request = request->BodyBuffer;
        request->DataSize = count;
    }
    ::close(fd);
    request->BodyFd = -1;
    return result;
}

// Reads one request and has it answered. It may be called again for the next request on the same
// connection, so it first resets what the previous one left in the fault, header and cookie
// fields. The result is that of the answering call, or 0 when nothing was answered.
int VlmZymoParseHttp(HTTPRequest* request, char** buffer, uint32_t* allocatedSize, uint32_t* bytesReceived,
                     uint32_t* readPosition) {
    if (VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary)) {
        VlmZymoDebugPrint("VlmZymoParseHttp[%d]: from %d.%d.%d.%d begin %s", request->AcceptedSocket,
                          request->ClientAddress[0], request->ClientAddress[1], request->ClientAddress[2],
                          request->ClientAddress[3], TimeStamp().c_str());
    }
    if (request->Socket != -1) {
        // A client that stops sending mid-request cannot hold the thread.
        struct timeval timeout = {kReceiveTimeoutSeconds, 0};
        // These limit a single receive or send; the deadline set below limits the sum of the
        // receives for the request line and headers.
        OSSetSockOpt(request->Socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        OSSetSockOpt(request->Socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    }
    // The first request keeps the deadline its accept set.
    if (__atomic_load_n(&request->ReceiveDeadline, __ATOMIC_ACQUIRE) == 0)
        __atomic_store_n(&request->ReceiveDeadline, static_cast<uint32_t>(time(nullptr) + kHeadersDeadlineSeconds),
                         __ATOMIC_RELEASE);
    request->LimitFault = kLimitNone;
    request->ResponseStarted = 0;
    // Each request of a kept connection starts with its own headers and server variables.
    request->HeaderCount = 0;
    request->Headers = nullptr;
    request->Cookie = nullptr;
    if (!VlmZymoCopyServerVariables(request)) return 0;
    // Set before any header is read, because a Tarvex-Original-Protocol header may put another
    // value under the same name.
    VlmZymoPutServerVariable(request, "SERVER_PROTOCOL", "", request->Tls != nullptr ? "HTTPS" : "HTTP", 1);

    int root = RequestRoot(request);
    // 1 waits for the request line, 2 reads headers, 3 means the request is complete. Leaving the
    // loop in state 2 means that the headers broke off.
    int state = 1;
    for (;;) {
        char* line = nullptr;
        uint32_t length = 0;
        if (GetHttpElement(request, request->Socket, request->Tls, &root, &request->PoolGroup, buffer, allocatedSize,
                           bytesReceived, readPosition, &line, &length, 0) != 0) {
            break;
        }
        // Empty lines before the request line match neither branch and are skipped; in state 2 an
        // empty line ends the headers.
        if (length > 0) {
            if (state == 1) {
                ParseHttpMethod(line, length, request);
                if (request->Method != kMethodNone) state = 2;
                // A request line without a version is the whole request: no header follows it.
                if (request->Method != kMethodNone && request->MajorVersion == 0) {
                    state = 3;
                    break;
                }
            } else {
                ParseHttpHeader(line, length, request);
                // The position counts from the start of the buffer, so the request line is part of
                // the sum. This catches many long headers that stay below the limits for count and
                // line length.
                if (*readPosition > kMaxHeaderBytes) SetLimitFault(request, kLimitTooManyHeaders);
            }
            if (request->Method == kMethodNone || request->LimitFault != kLimitNone) break;
        } else if (state == 2) {
            // The headers are in: a body has a deadline of its own, by its length.
            const bool body = IsBodyMethod(request->Method) && request->RequestLength != 0;
            __atomic_store_n(&request->ReceiveDeadline, body ? BodyDeadline(request->RequestLength) : 0,
                             __ATOMIC_RELEASE);
            // Only POST and M-POST have a body read; for other methods a Content-length header
            // fetches nothing.
            if (body) {
                CacheHttpContent(request, buffer, allocatedSize, bytesReceived, readPosition);
            }
            state = 3;
            break;
        }
    }
    // Cleared on every way out of the loop, so the answering is not under the receive deadline and
    // the next request sets a new one.
    __atomic_store_n(&request->ReceiveDeadline, 0, __ATOMIC_RELEASE);

    int result = 0;
    // A broken limit goes first: the request was not read to its end, so it gets the limit's
    // status and is not processed.
    if (request->LimitFault != kLimitNone) {
        result = ZymoSendLimitAnswer(request, LimitFaultStatus(request->LimitFault));
    } else if ((state == 1 || state == 3) && request->Socket != -1 && *bytesReceived > 0) {
        // State 1 is let through because an unknown method still deserves a refusal. A connection
        // that sent nothing, was closed, or broke off within its headers gets no answer.
        result = ProcessHttpRequest(request);
        if (VlmZymoDebugCategoryOn(kDbgHttpSummary)) {
            VlmZymoDebugPrint("VlmZymoParseHttp[%d]: ProcessHttpRequest %s", request->AcceptedSocket,
                              TimeStamp().c_str());
        }
    }
    if (VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary)) {
        VlmZymoDebugPrint("VlmZymoParseHttp[%d]: done %s", request->AcceptedSocket, TimeStamp().c_str());
    }
    return result;
}

// Uses the buffer and counters kept in the request itself, so they last beyond this call and bytes
// received but not yet read are not lost with it.
int ServeConnectionRequest(HTTPRequest* request) {
    return VlmZymoParseHttp(request, &request->DataInBuffer, &request->DataInSize, &request->BytesReceived,
                            &request->ReadPosition);
}
