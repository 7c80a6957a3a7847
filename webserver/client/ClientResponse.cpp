// Reading an answer: status line, headers and body, the transaction queue and the renumbered
// extension headers of a forwarded answer.
#include "client/ClientResponse.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/Cookies.h"
#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/ZymoStrings.h"
#include "core/ExtensionControlBlock.h"
#include "core/WorkingSet.h"

namespace {

// Reads one HTTP answer from a client connection, stores its body in a cache file and keeps the
// server's list of transactions. VlmZymoParseHttpClient drives the reading: GetLine cuts lines out
// of the connection buffer, the first goes to ParseHttpStatus, the others to
// ParseHttpResponseHeader, and after the blank line CacheHttpClientContent takes the body.
// Progress goes to the callback through ClientReport, and Faulted with LastError carries a failure
// from one step to the next. The last function copies extension headers of a received answer into
// a browser's answer under new namespace numbers.
constexpr uint32_t kCachePiece = 4096;

// Ends the read over a fault: the connection is closed and the callback sees state 12.
void Fault(HTTPClient* client, int error) {
    // Faulted is what later steps test: it makes CacheHttpClientContent delete a partial file and
    // VlmZymoParseHttpClient return 0. An error of 0 keeps the LastError that the caller has
    // already set.
    client->Faulted = 1;
    if (error != 0) client->LastError = error;
    ClientCloseSocket(client);
    ClientReport(client, kClientReceiveFailed);
}

// Receives more behind the unread bytes (moved to the front first); false when nothing came.
bool ReceiveMore(HTTPClient* client, char** buffer, uint32_t* allocatedSize, uint32_t* bytesReceived,
                 uint32_t* readPosition) {
    if (*readPosition > 0) {
        // The areas can overlap, so memmove is needed. Pointers to earlier lines are worthless
        // after this move; whatever must outlive the next GetLine has to be copied.
        std::memmove(*buffer, *buffer + *readPosition, *bytesReceived - *readPosition);
        *bytesReceived -= *readPosition;
        *readPosition = 0;
    }
    // One byte is held back for the zero byte written after the received data.
    int room = static_cast<int>(*allocatedSize - *bytesReceived - 1);
    if (room <= 0) {
        client->LastError = EMSGSIZE;
        return false;
    }
    int count = ClientReceive(client, *buffer + *bytesReceived, room);
    if (count <= 0) return false;
    *bytesReceived += static_cast<uint32_t>(count);
    (*buffer)[*bytesReceived] = '\0';
    return true;
}

// The next line (its end becomes a zero byte); false with the last error set when none came
// within the line limit.
bool GetLine(HTTPClient* client, char** buffer, uint32_t* allocatedSize, uint32_t* bytesReceived,
             uint32_t* readPosition, char** line, uint32_t* length) {
    const uint32_t limit = ClientLimitsInUse().LineLength;
    // Counted from the read position and not from the buffer start, so it stays right when
    // ReceiveMore moves the unread bytes to the front. Bytes already searched are not searched
    // again.
    uint32_t scanned = 0;
    for (;;) {
        for (uint32_t i = *readPosition + scanned; i < *bytesReceived; ++i) {
            char c = (*buffer)[i];
            // A zero byte ends a line as a newline does, so no returned line has one inside its
            // length.
            if (c != '\n' && c != '\0') continue;
            uint32_t end = i;
            (*buffer)[i] = '\0';
            // The first test keeps an empty line from looking at the byte before its start. For
            // "HTTP/1.1 200 OK\r\n" at position 0 the newline is at 16, end drops to 15, the
            // length is 15 and the next line starts at 17.
            if (c == '\n' && end > *readPosition && (*buffer)[end - 1] == '\r') (*buffer)[--end] = '\0';
            *line = *buffer + *readPosition;
            *length = end - *readPosition;
            *readPosition = i + 1;
            return *length <= limit || (client->LastError = EMSGSIZE, false);
        }
        scanned = *bytesReceived - *readPosition;
        // Stops a line without an end before more is received for it.
        if (scanned > limit) {
            client->LastError = EMSGSIZE;
            return false;
        }
        if (!ReceiveMore(client, buffer, allocatedSize, bytesReceived, readPosition)) {
            // An error already set, such as EMSGSIZE from ReceiveMore for a full buffer, is more
            // exact and is kept.
            if (client->LastError == 0) client->LastError = ECONNRESET;  // closed before the line ended
            return false;
        }
    }
}

// Compares without regard to case and skips the blanks behind the word. A header with nothing
// after its name gives false and leaves rest untouched, so the caller treats it as a header of no
// special meaning.
bool StartsWith(const char* line, const char* word, const char** rest) {
    size_t n = std::strlen(word);
    if (strncasecmp(line, word, n) != 0) return false;
    const char* value = VlmZymoSkipBlanks(line + n);
    if (*value == '\0') return false;
    *rest = value;
    return true;
}

// A decimal number of at most the body limit; false for anything else.
bool BoundedLength(const char* text, uint32_t* value) {
    uint64_t number = 0;
    const char* p = text;
    // At least one digit is required, so an empty text, "+5" and "-5" all fail here.
    if (*p < '0' || *p > '9') return false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        number = number * 10 + static_cast<uint64_t>(*p - '0');
        // Tested after each digit, so a long run of digits ends at the first one that passes the
        // limit.
        if (number > ClientLimitsInUse().BodyLength) return false;
    }
    // Blanks may follow the number, other text may not: "12 " gives 12 and "12x" fails.
    if (*VlmZymoSkipBlanks(p) != '\0') return false;
    *value = static_cast<uint32_t>(number);
    return true;
}

// Appends one piece to the cache file. False means only that the body limit would be passed; a
// failed write returns true with State at kClientCacheFailed, so callers must look at both.
bool WritePiece(HTTPClient* client, const char* data, uint32_t length) {
    // The sum is made in 64 bits, since two 32-bit lengths could wrap round and slip under the
    // limit.
    if (client->CacheLength + static_cast<uint64_t>(length) > ClientLimitsInUse().BodyLength) {
        client->LastError = EFBIG;
        return false;
    }
    client->ChunkLength = length;
    client->CacheLength += length;
    client->State = kClientBodyReceived;
    // write may take less than it was given, so the rest is offered again until nothing is left.
    while (length > 0) {
        ssize_t written = ::write(client->CacheFd, data, length);
        if (written <= 0) {
            client->LastError = errno;
            client->State = kClientCacheFailed;
            return true;  // the store failed; the callback is told and the body read ends
        }
        data += written;
        length -= static_cast<uint32_t>(written);
    }
    return true;
}

void DeleteCacheFile(HTTPClient* client) {
    if (client->CacheFileName != nullptr && client->CacheFileName[0] != '\0') ::unlink(client->CacheFileName);
}

}  // namespace

void ParseHttpStatus(char* line, uint32_t length, HTTPClient* client) {
    if (length == 0) return;
    VlmZymoDebugCategoryOn(kDbgHttp) && VlmZymoDebugPrint("ParseHttpStatus[%d]: '%s'\n", client->Socket, line);
    VlmZymoFreeAndClear(&client->StatusLine, ZYMO_HERE);
    // The line points into the connection buffer, which the next receive may shift, so the client
    // keeps a copy.
    client->StatusLine = ClientDup(client, line);
    if (strncasecmp(line, "HTTP", 4) != 0) {
        client->Status = 500;
    } else {
        const char* blank = std::strchr(line, ' ');
        int status = 500;
        // The number after the first blank counts: "HTTP/1.1 200 OK" gives 200. A missing number
        // or one outside 100 to 999 becomes 500, as does a line that does not begin with HTTP.
        if (blank == nullptr || std::sscanf(blank + 1, "%d", &status) != 1 || status < 100 || status > 999)
            status = 500;
        client->Status = status;
    }
    ClientReport(client, kClientStatusLine);
}

bool ParseHttpResponseHeader(char* line, uint32_t length, HTTPClient* client) {
    if (length == 0) return true;
    // The header's name only: values may carry tokens (Set-Cookie) or digests.
    VlmZymoDebugCategoryOn(kDbgHttp) && VlmZymoDebugPrint("ParseHttpResponseHeader[%d]: '%.*s'\n", client->Socket,
                                                          static_cast<int>(std::strcspn(line, ":")), line);
    // Checked before the header is added, so with a limit of 50 the fifty-first header fails and
    // the table never grows past 50.
    if (client->ResponseHeaderCount >= ClientLimitsInUse().HeaderCount) {
        client->LastError = E2BIG;
        return false;
    }
    VlmZymoFreeAndClear(&client->HeaderLine, ZYMO_HERE);
    client->HeaderLine = ClientDup(client, line);
    // The table function takes the address of an int root, so it works on a local copy.
    int root = client->Root;
    VlmZymoAddHeaderToTable(&root, &client->Group, &client->ResponseHeaders, nullptr, line);
    ++client->ResponseHeaderCount;
    const char* value = nullptr;
    if (StartsWith(line, "Content-length:", &value)) {
        // The header is already in the table when its length is refused, but the callback does not
        // hear of this line; the caller reports the fault instead.
        if (!BoundedLength(value, &client->ContentLength)) {
            client->LastError = EFBIG;
            return false;
        }
    } else if (StartsWith(line, "Set-Cookie:", &value)) {
        // Stored at once under the client's FullUrl, before the body is read.
        VlmZymoClientManageCookie(client, value);
    } else if (StartsWith(line, "Location:", &value)) {
        VlmZymoFreeAndClear(&client->Location, ZYMO_HERE);
        client->Location = ClientDup(client, value);
    }
    ClientReport(client, kClientHeaderLine);
    return true;
}

int CacheHttpClientContent(HTTPClient* client, char** buffer, uint32_t* allocatedSize, uint32_t* bytesReceived,
                           uint32_t* readPosition) {
    (void)allocatedSize;
    if (*buffer == nullptr) return 1;
    // -2 stands for a cache file that was not opened, and -3 is set after closing; the cleanup at
    // the end acts only on values from 0 up.
    client->CacheFd = -2;
    if (client->Callback != nullptr) {
        // A callback that returns 0 declines the body. Faulted stays as it was, so
        // VlmZymoParseHttpClient can still go on to finish the answer.
        if (ClientReport(client, client->LastError != 0 ? kClientBodyAfterError : kClientBodyBegins) == 0) {
            ClientCloseSocket(client);
            return 1;
        }
    }
    if (client->CacheFileName == nullptr || client->CacheFileName[0] == '\0' || client->LastError != 0) {
        ClientCloseSocket(client);
        return 1;
    }
    // The body may hold another agent's session: a private file, made here and never through a link.
    ::unlink(client->CacheFileName);
    // With O_EXCL the open fails if something takes the name again after the unlink, and mode 0600
    // leaves the file to its owner alone.
    client->CacheFd = ::open(client->CacheFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (client->CacheFd < 0) {
        client->LastError = errno;
        client->CacheFd = -2;
        ClientCloseSocket(client);
        return 1;
    }
    ClientReport(client, kClientCacheOpened);
    int root = client->Root;
    client->CacheBuffer = static_cast<char*>(VlmZymoCallocMemory(&root, &client->Group, 1, kCachePiece + 1, ZYMO_HERE));
    client->CacheSize = kCachePiece;
    int result = 0;
    bool reading = client->CacheBuffer != nullptr;
    if (!reading) {
        client->LastError = ENOMEM;
        ClientReport(client, kClientCacheFailed);
        result = 1;
    }
    const uint32_t wanted = client->ContentLength;
    // Without a stated length this stays false, and the body then lasts until the peer closes or
    // the callback stops it.
    auto done = [&] { return wanted != 0 && client->CacheLength >= wanted; };
    // What the connection buffer holds already.
    while (reading && *readPosition < *bytesReceived && !done()) {
        uint32_t piece = *bytesReceived - *readPosition;
        if (piece > kCachePiece) piece = kCachePiece;
        // Never takes more than the stated length. With 5000 wanted and 1000 bytes already in the
        // buffer, this loop stores 1000 and the next one asks for at most 4000, not 4096.
        if (wanted != 0 && piece > wanted - client->CacheLength) piece = wanted - client->CacheLength;
        std::memcpy(client->CacheBuffer, *buffer + *readPosition, piece);
        *readPosition += piece;
        if (!WritePiece(client, client->CacheBuffer, piece)) {
            Fault(client, 0);
            reading = false;
            result = 1;
            break;
        }
        // A callback that returns 0 ends the reading without a fault, so what was stored so far
        // stays in the file. Clearing reading also skips the receive loop below.
        if (ClientReport(client, client->State) == 0 || client->State == kClientCacheFailed) reading = false;
    }
    while (reading && !done()) {
        uint32_t piece = kCachePiece;
        if (wanted != 0 && piece > wanted - client->CacheLength) piece = wanted - client->CacheLength;
        client->State = kClientBodyReceived;
        int count = ClientReceive(client, client->CacheBuffer, static_cast<int>(piece));
        VlmZymoDebugCategoryOn(kDbgHttp) && VlmZymoDebugPrint("CacheHttpClientContent[%d]\n", client->Socket);
        if (count <= 0) {
            // A peer may end a body without a length by closing; anything else cuts the answer short.
            bool cut = wanted != 0 || client->LastError == ETIMEDOUT;
            // Marking the fault here makes the cleanup below delete the incomplete file.
            if (cut) client->Faulted = 1;
            if (cut && client->LastError == 0) client->LastError = ECONNRESET;
            ClientCloseSocket(client);
            // Reported for a normal end by closing as well; Faulted is what tells a cut answer
            // from a finished one.
            ClientReport(client, kClientReceiveFailed);
            if (cut) result = 1;
            break;
        }
        if (!WritePiece(client, client->CacheBuffer, static_cast<uint32_t>(count))) {
            Fault(client, 0);
            result = 1;
            break;
        }
        if (ClientReport(client, client->State) == 0 || client->State == kClientCacheFailed) break;
    }
    if (client->CacheFd >= 0) {
        ::close(client->CacheFd);
        client->CacheFd = -3;
        // A partial body is removed before the callback hears that the cache is closed, so it
        // finds no incomplete file under that name.
        if (client->Faulted != 0) DeleteCacheFile(client);
        ClientReport(client, kClientCacheClosed);
    }
    ClientCloseSocket(client);
    return result;
}

int VlmZymoParseHttpClient(HTTPClient* client, char** buffer, uint32_t* allocatedSize, uint32_t* bytesReceived,
                           uint32_t* readPosition) {
    // Kept in a local for the first and last messages, with an empty text in place of a null URL.
    const char* url = client->FullUrl != nullptr ? client->FullUrl : "";
    VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary) &&
        VlmZymoDebugPrint("VlmZymoParseHttpClient[%d]: begin %s\n", client->Socket, url);
    if (*buffer == nullptr) {
        int root = client->Root;
        // Room for a line of the full limit plus one more piece; the extra byte is for the closing
        // zero.
        uint32_t size = ClientLimitsInUse().LineLength + kCachePiece;
        *buffer = static_cast<char*>(VlmZymoCallocMemory(&root, &client->Group, 1, size + 1, ZYMO_HERE));
        if (*buffer == nullptr) return 0;
        *allocatedSize = size + 1;
        *bytesReceived = 0;
        *readPosition = 0;
    }
    bool headers = false;
    for (;;) {
        char* line = nullptr;
        uint32_t length = 0;
        if (!GetLine(client, buffer, allocatedSize, bytesReceived, readPosition, &line, &length)) {
            Fault(client, 0);
            VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary) &&
                VlmZymoDebugPrint("VlmZymoParseHttpClient[%d]: ended without an answer (%d)\n", client->SocketCopy,
                                  client->LastError);
            return 0;
        }
        if (!headers) {
            // Blank lines before the status line are skipped; after it, the first blank line ends
            // the headers.
            if (length == 0) continue;
            ParseHttpStatus(line, length, client);
            headers = true;
        } else if (length == 0) {
            break;
        } else if (!ParseHttpResponseHeader(line, length, client)) {
            Fault(client, 0);
            return 0;
        }
    }
    // The return value is not used. Faulted alone decides below whether the answer counts as
    // received.
    CacheHttpClientContent(client, buffer, allocatedSize, bytesReceived, readPosition);
    if (client->Faulted != 0) return 0;
    // Only an answer with status 200 puts its transaction id in the queue, and this happens before
    // the callback hears that the response is complete.
    if (client->TransactionId != nullptr && client->Status == 200) {
        AddTransactionToQueue(client);
        ClientReport(client, kClientTransactionQueued);
    }
    ClientReport(client, kClientResponseComplete);
    if (client->CompletionCallback != nullptr) client->CompletionCallback(client);
    // This is the callback's last say on the cache file: a result other than 0 deletes it. The
    // completion callback has run by then and could still read it.
    int remove = ClientReport(client, kClientFinal);
    if (remove != 0) DeleteCacheFile(client);
    VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary) &&
        VlmZymoDebugPrint("VlmZymoParseHttpClient[%d]: done %s\n", client->SocketCopy, url);
    return 1;
}

// ---- transaction queue ---------------------------------------------------------------

void AddTransactionToQueue(HTTPClient* client) {
    WorkingSet* server = client->Server;
    // Held over both the search and the append, so two threads cannot each miss the id and add it
    // twice.
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    // Walks the links and not the entries, so the same assignment appends to an empty list and to
    // a filled one. An id already queued keeps its first entry and callback.
    ZymoTransaction** tail = &server->Transactions;
    for (; *tail != nullptr; tail = &(*tail)->Next) {
        if (std::strcmp((*tail)->Id, client->TransactionId) == 0) return;
    }
    int root = static_cast<int>(server->PoolRoot);
    // The allocations work on local copies of the server's root and group.
    PoolGroup group = server->PoolGroup;
    auto* entry = VlmZymoCallocRecord<ZymoTransaction>(&root, &group, ZYMO_HERE);
    if (entry == nullptr) return;
    entry->Id = VlmZymoStrDup(&root, &group, client->TransactionId, ZYMO_HERE);
    entry->Callback = client->Callback;
    *tail = entry;
    VlmZymoDebugCategoryOn(kDbgClient) &&
        VlmZymoDebugPrint("AddTransactionToQueue[%d]: '%s' added\n", client->SocketCopy, client->TransactionId);
}

void DeleteTransactionFromQueue(WorkingSet* server, const char* id) {
    if (id == nullptr) return;
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    // Holding the address of the link lets the first entry be unhooked in the same way as a later
    // one.
    for (ZymoTransaction** link = &server->Transactions; *link != nullptr; link = &(*link)->Next) {
        if (std::strcmp((*link)->Id, id) != 0) continue;
        ZymoTransaction* entry = *link;
        *link = entry->Next;
        // Printed before the frees, so id may even be the entry's own text.
        VlmZymoDebugCategoryOn(kDbgClient) && VlmZymoDebugPrint("DeleteTransactionFromQueue: '%s'\n", id);
        VlmZymoFreeMemory(entry->Id, ZYMO_HERE);
        VlmZymoFreeMemory(entry, ZYMO_HERE);
        return;
    }
}

bool TransactionQueued(WorkingSet* server, const char* id) {
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    for (ZymoTransaction* t = server->Transactions; t != nullptr; t = t->Next) {
        // Here id must not be null, unlike in DeleteTransactionFromQueue. The answer holds only
        // for the moment of the call, since the lock is released on return.
        if (std::strcmp(t->Id, id) == 0) return true;
    }
    return false;
}

size_t TransactionCount(WorkingSet* server) {
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    size_t count = 0;
    for (ZymoTransaction* t = server->Transactions; t != nullptr; t = t->Next) ++count;
    return count;
}

// ---- extension headers -----------------------------------------------------------------

void VlmZymoAddClientExtensionHeaders(HTTPClient* client, HTTPRequest* request) {
    // The headers go in as the extension's own, through the support function of its control block.
    if (client == nullptr || request == nullptr || request->Ecb == nullptr) return;
    const IsapiServerSupportFunction support = request->Ecb->ServerSupportFunction;
    // Each header whose value has "ns=" gets a fresh number, and the headers that carry its old
    // number follow with it. With 42 as the new number, a value ending in "ns=16" ends in "ns=42",
    // and a later header "16-Mode" with value "x" goes out as "42-Mode:x".
    for (ZymoHeaderEntry* h = client->ResponseHeaders; h != nullptr; h = h->Next) {
        if (h->Name == nullptr || h->Value == nullptr) continue;
        const char* ns = std::strstr(h->Value, "ns=");
        if (ns == nullptr) continue;
        // All text after "ns=" is taken as the old number.
        std::string old = ns + 3;
        if (old.empty()) continue;
        uint32_t number = 0;
        support(request, HSE_REQ_GET_NAMESPACE, nullptr, nullptr, &number);
        VlmZymoDebugCategoryOn(kDbgHttp | kDbgHttpSummary) &&
            VlmZymoDebugPrint("VlmZymoAddClientExtensionHeaders:New NameSpace-%u\n", number);
        std::string value(h->Value, static_cast<size_t>(ns - h->Value));
        std::string line = std::string(h->Name) + ":" + value + "ns=" + std::to_string(number);
        VlmZymoDebugCategoryOn(kDbgHttp) &&
            VlmZymoDebugPrint("VlmZymoAddClientExtensionHeaders:Header - %s\n", line.c_str());
        support(request, HSE_REQ_ADD_HTTP_HEADER, line.data(), nullptr, nullptr);
        // The search starts behind the declaring header, so member headers must come after it in
        // the table.
        for (ZymoHeaderEntry* member = h->Next; member != nullptr; member = member->Next) {
            if (member->Name == nullptr || std::strstr(member->Name, old.c_str()) == nullptr) continue;
            // The text from the dash on is kept, dash included, and the new number takes the place
            // of what stood before it.
            const char* dash = std::strchr(member->Name, '-');
            if (dash == nullptr) continue;
            std::string renumbered =
                std::to_string(number) + dash + ":" + (member->Value != nullptr ? member->Value : "");
            VlmZymoDebugCategoryOn(kDbgHttp) &&
                VlmZymoDebugPrint("VlmZymoAddClientExtensionHeaders:Header- %s\n", renumbered.c_str());
            support(request, HSE_REQ_ADD_HTTP_HEADER, renumbered.data(), nullptr, nullptr);
        }
    }
}
