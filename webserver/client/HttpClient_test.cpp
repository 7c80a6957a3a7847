/*
 * Drives the HTTP client against scripted TCP peers and openssl TLS servers, and checks the states
 * it reports, the bytes it sends, its cache and cookie files and its debug log. In most cases a
 * request goes through ZYMOClientGetUrl with Record as callback, which copies the state, status,
 * error and cache file into a Seen that the test compares after the call returns. HttpClientTest
 * sets short limits and puts them back, CookieTest adds helpers that use the cookie store without
 * a connection, and TlsClientTest adds a private hosts file, certificates and a trust list. The
 * client limits and the debug log state are shared by the process, so a test that changes them has
 * to leave them as they were.
 */
#include "client/HttpClient.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/ClientResponse.h"
#include "client/Cookies.h"
#include "client/ScriptedServer.h"
#include "core/DebugLog.h"
#include "core/TestSpool.h"
#include "http/RequestTestFixture.h"
#include "tls/TlsContexts.h"
#include "tls/TrustList.h"

namespace {

// Reads the whole file as bytes, with no newline translation. A file that can't be opened gives an
// empty string, so an empty result alone doesn't prove that the file exists.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the callback saw of one request.
struct Seen {
    // One entry for each callback, in order and with repeats, so both the sequence and the number
    // of reports can be checked.
    std::vector<uint32_t> states;
    int status = 0;
    int error = 0;
    // Stays empty when the client never reaches kClientBodyBegins, for example when the answer
    // breaks off inside its headers.
    std::string cacheFile;
    std::string body;
    mode_t cacheMode = 0;
    // What Record returns at kClientFinal: 1 lets the client delete the cache file, 0 keeps it.
    int finalAnswer = 1;
    std::string cacheName;  // the file the callback names at state 6 (empty: the temporary file)
};

// Callback for most requests here. The user object must be a Seen that outlives the request. Other
// states than the final one are answered with 1.
int Record(HTTPClient* client) {
    auto* seen = static_cast<Seen*>(ZYMOClientGetUserObject(client));
    uint32_t state = ZYMOClientState(client);
    seen->states.push_back(state);
    if (state == kClientBodyBegins) {
        // The cache file is named here and the name is then asked back from the client, so
        // cacheFile holds the path the client really uses.
        ZYMOClientSetCacheFileName(client,
                                   seen->cacheName.empty() ? ZYMOClientTempFileName(client) : seen->cacheName.c_str());
        seen->cacheFile = ZYMOClientCacheFileName(client);
    }
    // The file has to be read at this state: it is closed, so the body is complete, and the final
    // answer may delete it before the test gets control back. If stat fails, body and cacheMode
    // keep their empty values.
    if (state == kClientCacheClosed) {
        struct stat status {};
        if (::stat(seen->cacheFile.c_str(), &status) == 0) {
            seen->cacheMode = status.st_mode & 07777;
            seen->body = Contents(seen->cacheFile);
        }
    }
    // Taken at each state, so the values left after the request are those of the last callback.
    seen->status = ZYMOClientStatus(client);
    seen->error = ZYMOClientError(client);
    return state == kClientFinal ? seen->finalAnswer : 1;
}

// The states without the repeats of 5 and 10 and without those of sending.
std::vector<uint32_t> AnswerStates(const std::vector<uint32_t>& states) {
    // Starts copying at the first status line, then drops a header or body state that equals the
    // one just copied. States 4, 5, 5, 5, 6 become 4, 5, 6. How often a header or body piece is
    // reported depends on the answer and on how the bytes arrive, so the raw list would not
    // compare reliably. A repeat of another state is kept and makes the comparison fail.
    std::vector<uint32_t> out;
    bool answer = false;
    for (uint32_t s : states) {
        if (s == kClientStatusLine) answer = true;
        if (!answer) continue;
        if (!out.empty() && out.back() == s && (s == kClientHeaderLine || s == kClientBodyReceived)) continue;
        out.push_back(s);
    }
    return out;
}

// Base for the client tests. The limits are one object for the whole process, reached by reference
// through ClientLimitsInUse, so SetUp saves a copy and TearDown writes it back even after a failed
// assertion.
class HttpClientTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        saved_ = ClientLimitsInUse();
        // One second keeps the timeout cases short. The silent scripts wait up to four seconds, so
        // the client is the side that gives up first.
        ClientLimitsInUse().ReceiveTimeoutSeconds = 1;
        server_->HostNetIp = OSInetAddr("127.0.0.1");
    }
    void TearDown() override {
        ClientLimitsInUse() = saved_;
        RequestTest::TearDown();
    }
    // The client gets a pointer to the local Seen. That works because the request runs to its end
    // inside ZYMOClientGetUrl and the tests look at the result without any waiting.
    Seen Get(const std::string& url, std::string cacheName = "") {
        Seen seen;
        seen.cacheName = std::move(cacheName);
        ZYMOClientGetUrl(server_, url.c_str(), Record, &seen);
        return seen;
    }
    std::string CookieFile() const { return folder_ + "/" + kCookieFileName; }

    ClientLimits saved_;
};

TEST_F(HttpClientTest, NotFoundAnswerGoesThroughEveryStateOnce) {
    ScriptedServer peer(ScriptedServer::Answer(
        "HTTP/1.0 404 Not Found\r\nContent-length: 5\r\nServer: peer\r\nX-Other: 1\r\n\r\ngone!"));
    ASSERT_TRUE(peer.Ok());
    Seen seen = Get(peer.Url("/missing"));
    EXPECT_EQ(seen.status, 404);
    // The run begins at the status line (4) and ends with the final state (14). State 12, a failed
    // receive, must be absent, because the body has the announced 5 bytes.
    EXPECT_EQ(AnswerStates(seen.states), (std::vector<uint32_t>{4, 5, 6, 8, 10, 11, 13, 14}));
    // One report for each header line of the answer: Content-length, Server and X-Other.
    // AnswerStates folds these three into one entry, so they are counted on the raw list.
    EXPECT_EQ(std::count(seen.states.begin(), seen.states.end(), kClientHeaderLine), 3);
    EXPECT_EQ(seen.body, "gone!");
    EXPECT_EQ(seen.cacheMode, 0600u);
    EXPECT_FALSE(std::filesystem::exists(seen.cacheFile)) << "the final answer 1 deletes the file";
    // Can be checked straight after Get, since the peer stores a request before it sends the
    // answer.
    ASSERT_EQ(peer.Requests().size(), 1u);
    // A search with rfind from position 0 can only match at the start, so this checks that the
    // request begins with this line.
    EXPECT_EQ(peer.Requests()[0].rfind("GET /missing HTTP/1.0\r\n", 0), 0u);
}

TEST_F(HttpClientTest, FinalAnswerZeroKeepsTheCacheFile) {
    ScriptedServer peer(ScriptedServer::Answer("HTTP/1.0 200 OK\r\nContent-length: 2\r\n\r\nok"));
    Seen seen;
    // Set by hand, as Get has no parameter for it; the file must survive the request so that its
    // content can be read afterwards.
    seen.finalAnswer = 0;
    ZYMOClientGetUrl(server_, peer.Url("/").c_str(), Record, &seen);
    EXPECT_EQ(ReadFile(seen.cacheFile), "ok");
}

// Peers that break the rules or never finish: each ends with state 12 and its reason, within
// the receive timeout, and no completion states follow.
TEST_F(HttpClientTest, PeersPastALimitEndWithStateTwelve) {
    // Up to 100000 lines of 17 bytes, about 1.7 MB of headers that never reach the empty line.
    // SendAll turns false once the client has closed the connection, which ends the loop early.
    auto endless = [](int fd, const std::string&) {
        ScriptedServer::SendAll(fd, "HTTP/1.0 200 OK\r\n");
        for (int i = 0; i < 100000 && ScriptedServer::SendAll(fd, "X-Header: value\r\n"); ++i) {
        }
    };
    // A single line of more than 102400 bytes, so it is the length of one line that is refused
    // here and not the total size of the headers.
    auto longLine = [](int fd, const std::string&) {
        ScriptedServer::SendAll(fd, "HTTP/1.0 200 OK\r\nX-Long: " + std::string(100 * 1024, 'a') + "\r\n\r\n");
    };
    // No Content-length, so the client can only notice the excess while receiving. The cap is set
    // to 1 MiB below: 16 pieces of 64 KiB reach it exactly and the 17th goes past it, long before
    // the 300 pieces are sent.
    auto pastCap = [](int fd, const std::string&) {
        ScriptedServer::SendAll(fd, "HTTP/1.0 200 OK\r\n\r\n");
        std::string piece(64 * 1024, 'b');
        for (int i = 0; i < 300 && ScriptedServer::SendAll(fd, piece); ++i) {
        }
    };
    // Keeps the connection open without an answer. The recv returns when the client closes, or
    // after four seconds at the latest, so the peer's thread can't hang and block its destructor.
    auto silent = [](int fd, const std::string&) {
        char c;
        struct timeval timeout = {4, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        (void)::recv(fd, &c, 1, 0);  // until the client leaves
    };
    // Sends 3 of the 10 announced bytes and then stays connected, so the client must run into its
    // timeout. The case that closes at the same point ends with ECONNRESET instead.
    auto slowBody = [](int fd, const std::string&) {
        ScriptedServer::SendAll(fd, "HTTP/1.0 200 OK\r\nContent-length: 10\r\n\r\nabc");
        char c;
        struct timeval timeout = {4, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        (void)::recv(fd, &c, 1, 0);
    };
    struct Case {
        const char* name;
        ScriptedServer::Script script;
        int error;
    };
    // Both Content-length cases are refused from the header alone. 99999999999 is above the cap
    // and also above what 32 bits hold, and 12abc must not be taken as 12. The two are reported
    // with the same error as a body that really grows too large.
    const Case cases[] = {
        {"endless header stream", endless, E2BIG},
        {"100 KiB header line", longLine, EMSGSIZE},
        {"body past the cap", pastCap, EFBIG},
        {"Content-length past the cap",
         ScriptedServer::Answer("HTTP/1.0 200 OK\r\nContent-length: 99999999999\r\n\r\n"), EFBIG},
        {"Content-length not a number", ScriptedServer::Answer("HTTP/1.0 200 OK\r\nContent-length: 12abc\r\n\r\n"),
         EFBIG},
        {"accepts and sends nothing", silent, ETIMEDOUT},
        {"body stops before its length", slowBody, ETIMEDOUT},
        {"closes before its length", ScriptedServer::Answer("HTTP/1.0 200 OK\r\nContent-length: 10\r\n\r\nabc"),
         ECONNRESET},
        {"closes inside the headers", ScriptedServer::Answer("HTTP/1.0 200 OK\r\nX-Cut: "), ECONNRESET},
    };
    // Small enough for the body case to finish quickly. TearDown puts the previous value back
    // along with the other limits.
    ClientLimitsInUse().BodyLength = 1024 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer peer(c.script);
        ASSERT_TRUE(peer.Ok());
        // The client's own limits end each case; the error says which one.
        Seen seen = Get(peer.Url("/"));
        ASSERT_FALSE(seen.states.empty());
        // Exactly one failure report: none would mean the limit didn't work, and two would mean
        // the client went on after the first.
        EXPECT_EQ(std::count(seen.states.begin(), seen.states.end(), kClientReceiveFailed), 1);
        EXPECT_EQ(std::count(seen.states.begin(), seen.states.end(), kClientResponseComplete), 0);
        EXPECT_EQ(seen.error, c.error);
        // The file has a name only if the body had begun. If so, it must be gone although the
        // request failed and only part of the body came.
        if (!seen.cacheFile.empty()) {
            EXPECT_FALSE(std::filesystem::exists(seen.cacheFile));
        }
        // The peer still answers the next one.
        ScriptedServer next(ScriptedServer::Answer("HTTP/1.0 204 No Content\r\n\r\n"));
        // A fresh peer shows that the failed request left nothing behind that disturbs the next
        // one in this process.
        EXPECT_EQ(Get(next.Url("/")).status, 204);
    }
}

// Unusual answers that must still reach kClientResponseComplete. Without a length, or with length
// 0, the peer's close marks the end of the body, so state 12 is reported although the request
// completes. With a length of 2 or 3 the client stops at that count and state 12 must not appear.
// A status line that isn't HTTP gives status 500, yet its headers and body are read as usual.
TEST_F(HttpClientTest, AnswersThatStillComplete) {
    struct Case {
        const char* name;
        const char* answer;
        int status;
        const char* body;
        bool closedAtEnd;  // a body without length ends with the peer's close (state 12)
    };
    const Case cases[] = {
        {"status line of another protocol", "FTP 200\r\nContent-length: 2\r\n\r\nhi", 500, "hi", false},
        {"body read to the close", "HTTP/1.0 200 OK\r\nX-A: 1\r\n\r\nuntil the end", 200, "until the end", true},
        {"blank lines before the status line; length 0 reads to the close",
         "\r\n\r\nHTTP/1.1 201 Created\r\nContent-length: 0\r\n\r\n", 201, "", true},
        {"bare line feeds", "HTTP/1.0 200 OK\nContent-length: 3\n\nabc", 200, "abc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer peer(ScriptedServer::Answer(c.answer));
        Seen seen = Get(peer.Url("/"));
        EXPECT_EQ(seen.status, c.status);
        EXPECT_EQ(seen.body, c.body);
        EXPECT_EQ(std::count(seen.states.begin(), seen.states.end(), kClientResponseComplete), 1);
        EXPECT_EQ(std::count(seen.states.begin(), seen.states.end(), kClientReceiveFailed), c.closedAtEnd ? 1 : 0);
    }
}

// URLs that end before any connection is made. A URL that can't be used returns 0, while one that
// is too long returns 1, so the return value alone doesn't tell a caller that the request was
// sent.
TEST_F(HttpClientTest, RefusedUrls) {
    struct Case {
        std::string url;
        uint32_t state;
        int result;
    };
    const Case cases[] = {
        {"ftp://127.0.0.2/file", kClientUrlRefused, 0},
        {"http://", kClientUrlRefused, 0},
        {"http://no-such-host.invalid/", kClientUrlRefused, 0},
        {"http://127.0.0.2/" + std::string(1000, 'a'), kClientUrlTooLong, 1},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters, as the last URL has a path of 1000.
        SCOPED_TRACE(c.url.substr(0, 40));
        Seen seen;
        EXPECT_EQ(ZYMOClientGetUrl(server_, c.url.c_str(), Record, &seen), c.result);
        // Compares the whole list: the refusal is the only state reported, without a created or
        // final state around it. A callback that cleans up only at kClientFinal would not run its
        // cleanup for such a URL.
        EXPECT_EQ(seen.states, std::vector<uint32_t>{c.state});
    }
}

TEST_F(HttpClientTest, ConnectingToItselfNeedsTheCallsOwnPermission) {
    ScriptedServer self(ScriptedServer::Answer("HTTP/1.0 200 OK\r\n\r\n"), "127.0.0.1");
    ASSERT_TRUE(self.Ok());
    // Makes the peer's port the server's own, so that address and port both match and the
    // connection counts as one to itself.
    server_->Port = self.Port();
    EXPECT_EQ(VlmZymoClientConnect(server_, nullptr, OSInetAddr("127.0.0.1"), self.Port(), 0), nullptr);
    EXPECT_EQ(VlmZymoClientConnect(server_, nullptr, 0, 0, 0), nullptr) << "own address and port";
    // The last argument grants the permission. The same call without it returned null above, so
    // nothing else can be the cause.
    HTTPClient* client = VlmZymoClientConnect(server_, nullptr, OSInetAddr("127.0.0.1"), self.Port(), 0, true);
    ASSERT_NE(client, nullptr);
    VlmZymoClientFreeResources(client);
    // Public calls grant it, each for its own connection.
    EXPECT_EQ(Get(self.Url("/").replace(7, 9, "127.0.0.1")).status, 200);
    // The public call just before succeeded, and a direct call is still refused, so the permission
    // wasn't kept in the server.
    EXPECT_EQ(VlmZymoClientConnect(server_, nullptr, OSInetAddr("127.0.0.1"), self.Port(), 0), nullptr);
}

// A redirect to the login page is not followed. It is told to the caller twice: as the return
// value and as the last state, in place of the usual final one.
TEST_F(HttpClientTest, LoginRedirectGivesFourHundredFifty) {
    ScriptedServer peer(ScriptedServer::Answer("HTTP/1.0 302 Found\r\nLocation: /vlmlogin.htm?x\r\n\r\n"));
    Seen seen;
    EXPECT_EQ(ZYMOClientGetUrl(server_, peer.Url("/a").c_str(), Record, &seen), kClientLoginRequired);
    EXPECT_EQ(seen.states.back(), kClientLoginRedirect);
}

TEST_F(HttpClientTest, PostSendsTheBodyWithItsLengthAndType) {
    ScriptedServer peer(ScriptedServer::Answer("HTTP/1.0 200 OK\r\n\r\n"));
    Seen seen;
    const char body[] = "a=1&b=2";
    // The length is passed on its own: 7 characters, without the zero byte that ends the array.
    ZYMOClientPostUrlEx(server_, peer.Url("/post").c_str(), "application/x-www-form-urlencoded", nullptr, body, 7,
                        Record, &seen);
    ASSERT_EQ(peer.Requests().size(), 1u);
    const std::string sent = peer.Requests()[0];
    EXPECT_EQ(sent.rfind("POST /post HTTP/1.0\r\n", 0), 0u);
    EXPECT_NE(sent.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    EXPECT_NE(sent.find("Content-Length: 7\r\n"), std::string::npos);
    // The peer stores head and body as one string, so the last 7 bytes are the body. A zero byte
    // sent along with it would shift them and fail here.
    EXPECT_EQ(sent.substr(sent.size() - 7), "a=1&b=2");
}

// Begins the transaction at kClientConnected, before the request is set up, so that its id can go
// out among the headers. The user object is the string that receives the id.
int StartTransaction(HTTPClient* client) {
    if (ZYMOClientState(client) == kClientConnected) {
        auto* id = static_cast<std::string*>(ZYMOClientGetUserObject(client));
        VlmZymoClientBeginTransaction(client, id);
    }
    return 1;
}

TEST_F(HttpClientTest, TransactionIsQueuedOnceWhenItsAnswerComesTwice) {
    ScriptedServer peer(ScriptedServer::Answer("HTTP/1.0 200 OK\r\nContent-length: 0\r\n\r\n"));
    server_->ConfigurationId = 0x1234;
    std::string id;
    // The answer of one transaction, read twice (as a resent answer would be).
    HTTPClient* client = VlmZymoClientCreate(server_, 0);
    client->Callback = StartTransaction;
    client->UserData = &id;
    // Text the client holds is made with ClientDup for that client and not pointed at a local
    // string, here and for the transaction id below.
    client->FullUrl = ClientDup(client, peer.Url("/t").c_str());
    client = VlmZymoClientConnect(server_, client, peer.Address(), peer.Port(), 0);
    ASSERT_NE(client, nullptr);
    // The test takes the steps of a request one by one, so it also reports the state that makes
    // StartTransaction run.
    ClientReport(client, kClientConnected);
    VlmZymoClientSetupRequest(client, "GET", "/t", nullptr, kClientNoThread, nullptr);
    VlmZymoClientSendRequest(client, nullptr, 0, nullptr);
    // Copied into a string of its own, because the client is about to be connected again and its
    // fields may not last through that.
    std::string firstId = client->TransactionId;
    client = VlmZymoClientConnect(server_, client, peer.Address(), peer.Port(), 0);
    ASSERT_NE(client, nullptr);
    // Gives the second round the id of the first, so both answers belong to one transaction and
    // the queue must hold one entry and not two.
    client->TransactionId = ClientDup(client, firstId.c_str());
    VlmZymoClientSetupRequest(client, "GET", "/t", nullptr, kClientNoThread, nullptr);
    VlmZymoClientSendRequest(client, nullptr, 0, nullptr);
    VlmZymoClientFreeResources(client);
    EXPECT_EQ(id.rfind("EX0004HL-", 0), 0u) << id;
    EXPECT_EQ(TransactionCount(server_), 1u);
    EXPECT_TRUE(TransactionQueued(server_, id.c_str()));
    ASSERT_FALSE(peer.Requests().empty());
    EXPECT_NE(peer.Requests()[0].find("Tarvex-WBEM-Transaction-Id: " + id + "\r\n"), std::string::npos);
    EXPECT_NE(peer.Requests()[0].find("Tarvex-WBEM-Transaction-Url: /Proxy/Transaction?Port=2301&Isapi=EX0004HL\r\n"),
              std::string::npos);
    // Leaves the queue empty, and the count below shows that the one entry was all there was.
    DeleteTransactionFromQueue(server_, id.c_str());
    EXPECT_EQ(TransactionCount(server_), 0u);
}

// The peer's namespace number 12 must not clash with numbers already used towards the browser. The
// request's counter stands at 40, so ns=12 becomes ns=41 and the header 12-Man becomes 41-Man.
// Other has no namespace prefix and is left out.
TEST_F(HttpClientTest, NamespaceHeadersReachTheBrowserRenumbered) {
    HTTPClient* client = VlmZymoClientCreate(server_, 0);
    int root = client->Root;
    // The headers are put straight into the client's table, as if an answer had brought them, so
    // no peer is needed.
    for (const char* line : {"Opt: \"http://example/ext\"; ns=12", "12-Man: x", "Other: y"}) {
        VlmZymoAddHeaderToTable(&root, &client->Group, &client->ResponseHeaders, nullptr, line);
    }
    request_->MajorVersion = 1;
    request_->NamespaceCounter = 40;
    AttachEcb(request_);
    VlmZymoAddClientExtensionHeaders(client, request_);
    VlmZymoClientFreeResources(client);
    std::vector<std::string> added;
    for (ZymoHeaderEntry* h = request_->ExtraHeaders; h != nullptr; h = h->Next)
        added.push_back(std::string(h->Name) + ":" + h->Value);
    EXPECT_EQ(added, (std::vector<std::string>{"Opt:\"http://example/ext\"; ns=41", "41-Man:x"}));
}

// ---- cookies ----------------------------------------------------------------------

int NoteCookieHeader(HTTPClient* client) {
    // The headers are offered one at a time at this state. Only the Cookie value is kept, and the
    // string stays empty if none is sent.
    if (ZYMOClientState(client) == kClientHeaderAboutToBeSent) {
        const char* value = nullptr;
        const char* name = ZYMOClientWhichHeader(client, &value);
        if (name != nullptr && std::strcmp(name, "Cookie") == 0)
            *static_cast<std::string*>(ZYMOClientGetUserObject(client)) = value;
    }
    return 1;
}

// Works on the cookie file directly. Each helper makes a client, gives it a URL and frees it, so
// nothing can pass from one call to the next except through the file.
class CookieTest : public HttpClientTest {
protected:
    void Store(const char* url, const char* value) {
        HTTPClient* client = VlmZymoClientCreate(server_, 0);
        ZYMOClientSetUrl(client, url);
        // With a value the call stores the cookie for the client's URL; with null, as in Sent, it
        // looks up the matching cookies and adds the header.
        VlmZymoClientManageCookie(client, value);
        VlmZymoClientFreeResources(client);
    }
    // The Cookie header the client would send for the URL.
    std::string Sent(const char* url) {
        HTTPClient* client = VlmZymoClientCreate(server_, 0);
        ZYMOClientSetUrl(client, url);
        VlmZymoClientManageCookie(client, nullptr);
        // Stays empty if no stored cookie fits the URL, which is how the tests see that nothing
        // would be sent.
        std::string value;
        for (ZymoHeaderEntry* h = client->Headers; h != nullptr; h = h->Next) {
            if (std::strcmp(h->Name, "Cookie") == 0) value = h->Value;
        }
        VlmZymoClientFreeResources(client);
        return value;
    }
    // Reads the file through the same record walk the client has, so a bad record ends the list
    // here as well. The vector travels as the context pointer, since the callback captures
    // nothing.
    std::vector<CookieRecord> Records() {
        std::string bytes = ReadFile(CookieFile());
        std::vector<CookieRecord> records;
        ReadCookieRecords(
            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
            [](void* context, const CookieRecord& r) {
                static_cast<std::vector<CookieRecord>*>(context)->push_back(r);
            },
            &records);
        return records;
    }
};

// Storing the same name for a.example again replaces the first value although the port and path
// differ, while b.example keeps a record of its own: three stores, two records.
TEST_F(CookieTest, SameCookieStoredTwiceForOneHostIsOneRecord) {
    Store("http://a.example:2301/vlmlogin.htm", "Tarvex-ZYMD=first; path=/");
    Store("http://a.example:2381/proxy/ssllogin", "Tarvex-ZYMD=second; path=/");
    Store("http://b.example/", "Tarvex-ZYMD=other; path=/");
    auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Value, "Tarvex-ZYMD=second; path=/");
    // A cookie belongs to the host, whatever the port.
    EXPECT_EQ(Sent("https://A.example:2381/x"), "Tarvex-ZYMD=second");
    struct stat status {};
    ASSERT_EQ(::stat(CookieFile().c_str(), &status), 0);
    // The file holds session cookies, so only its owner may read or write it.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // The work file must not stay behind once the store is done.
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/" + kCookieWorkFileName));
}

// The path attribute limits Name to /x and what lies below it, while Root, stored without one,
// goes to the other page too. Several matches are joined into a single header with a comma and a
// space. Nothing goes to host b, even for the path that matches on host a.
TEST_F(CookieTest, CookieGoesToItsHostAndPathOnly) {
    Store("http://a/x", "Name=v; path=/x");
    Store("http://a/", "Root=r");
    struct Case {
        const char* url;
        const char* sent;
    };
    const Case cases[] = {
        {"http://a/x/y", "Name=v, Root=r"},
        {"http://a/other", "Root=r"},
        {"http://b/x", ""},
        {"http://b/x/y", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Sent(c.url), c.sent);
    }
}

TEST_F(HttpClientTest, TheLogOfAnAnswerCarriesNoToken) {
    const std::string log = folder_ + "/client-answer.bug";  // the case also runs in the isolated whole-program run
    std::remove(log.c_str());
    // Starts from an empty state so that settings of an earlier test can't change what is logged.
    ProcessDebugLogState() = DebugLogState{};
    VlmZymoDebugStart(nullptr, log.c_str(), -1);
    // The HTTP and client categories are switched on, because the check for the token means
    // something only if the headers are really logged.
    ProcessDebugLogState().categoryMask |= kDbgHttp | kDbgHttpSummary | kDbgClient;
    // The token goes out in three forms: in a normal Set-Cookie, under a lower-case name without a
    // space and without its first 12 characters ("Tarvex-ZYMD="), and in the unrelated header
    // X-Echo. Hiding it by one exact header name or by the cookie's name alone would miss one of
    // them.
    const std::string token = "Tarvex-ZYMD=0123ABCD00020000F00D0001" + std::string(32, 'E');
    ScriptedServer peer(ScriptedServer::Answer("HTTP/1.0 200 OK\r\nSet-Cookie: " + token + "; path=/\r\nset-cookie:" +
                                               token.substr(12) + "\r\nX-Echo: " + token + "\r\n\r\n"));
    Get(peer.Url("/answer"));
    // Turns logging off again before the file is read, and keeps it from running on into the next
    // test.
    ProcessDebugLogState() = DebugLogState{};
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Guards the next check: an empty log would also contain no token.
    EXPECT_NE(text.find("Set-Cookie"), std::string::npos) << text;
    // Looks for the first 8 characters only, so a token that was cut short in the log is found
    // too.
    EXPECT_EQ(text.find("0123ABCD"), std::string::npos) << text;
    std::remove(log.c_str());
}

TEST_F(CookieTest, StoredCookiesGoOutWithARequestUnlessNoCookie) {
    ScriptedServer peer(ScriptedServer::Answer("HTTP/1.0 200 OK\r\nSet-Cookie: Tarvex-ZYMD=abc; path=/\r\n\r\n"));
    Get(peer.Url("/first"));
    std::string cookie;
    // The cookie must come from the store, as the first request's client is gone by now and only
    // its answer set the cookie.
    ZYMOClientGetUrl(server_, peer.Url("/second").c_str(), NoteCookieHeader, &cookie);
    EXPECT_EQ(cookie, "Tarvex-ZYMD=abc");
    auto noCookie = [](HTTPClient* client) {
        // Switched off at kClientCreated, which comes before the headers are put together; the
        // peer must then see the NoCookie flag in place of the cookie.
        if (ZYMOClientState(client) == kClientCreated) ZYMOClientDisableCookie(client);
        return 1;
    };
    ZYMOClientGetUrl(server_, peer.Url("/third").c_str(), noCookie, nullptr);
    auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].find("Cookie:"), std::string::npos);
    EXPECT_NE(requests[2].find("Tarvex-WBEM-Flags: NoCookie\r\n"), std::string::npos);
}

TEST_F(CookieTest, BadRecordsEndTheWalkAndKeepWhatCameBefore) {
    Store("http://a/", "Good=1");
    // A file the client wrote itself serves as the valid start, and each case appends one broken
    // record to it.
    const std::string good = ReadFile(CookieFile());
    // Builds a record: 4 bytes of mark and 4 of length in the machine's own byte order, then the
    // data, which is the URL and the cookie text, each ended by a zero byte. The length is passed
    // separately so that it can disagree with the data.
    auto record = [](uint32_t mark, uint32_t length, const std::string& data) {
        std::string r(8, '\0');
        std::memcpy(r.data(), &mark, 4);
        std::memcpy(r.data() + 4, &length, 4);
        return r + data;
    };
    struct Case {
        const char* name;
        std::string tail;
    };
    const Case cases[] = {
        {"length past the end", record(kCookieMark, 1000, std::string("http://a/\0X=1\0", 14))},
        {"length of 0xFFFFFFFF", record(kCookieMark, 0xFFFFFFFFu, "")},
        {"no second zero byte", record(kCookieMark, 13, std::string("http://a/\0X=1", 13))},
        {"one text only", record(kCookieMark, 10, std::string("http://a/\0", 10))},
        {"bad mark", record(0x12345678, 14, std::string("http://a/\0X=1\0", 14))},
        {"cut header", std::string("<ok>\x05", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(CookieFile(), good + c.tail);
        ::chmod(CookieFile().c_str(), 0600);
        EXPECT_EQ(Sent("http://a/"), "Good=1");
        // Storing rewrites the file from the records that could be read, so the broken tail is
        // gone afterwards and exactly two records remain.
        Store("http://a/", "New=2");
        auto records = Records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].Value, "New=2");
        EXPECT_EQ(records[1].Value, "Good=1");
    }
}

TEST_F(CookieTest, LeftOverWorkFileAndLinksAreNotFollowed) {
    const std::string outside = folder_ + "/outside";
    WriteFile(outside, "keep");
    // A link under the work file's name: writing through it would overwrite the file outside. The
    // store must still succeed, so the link has to make way for a real file.
    std::filesystem::create_symlink(outside, folder_ + "/" + kCookieWorkFileName);
    Store("http://a/", "A=1");
    EXPECT_EQ(ReadFile(outside), "keep");
    EXPECT_EQ(Records().size(), 1u);
    std::filesystem::remove(CookieFile());
    // Now the cookie file itself is the link. The outside file must stay untouched, and nothing is
    // sent for the host, so the store doesn't go through the link either.
    std::filesystem::create_symlink(outside, CookieFile());
    Store("http://a/", "B=2");
    EXPECT_EQ(ReadFile(outside), "keep");
    EXPECT_EQ(Sent("http://a/"), "");
}

// Spaces around names and values are dropped, attribute names match in any letter case, and the
// comma inside the date doesn't split the value. A name that isn't a known attribute begins a new
// item, and the attributes after it carry its number: Path and secure belong to item 1, EXPIRES
// and domain to item 2. pathx only starts like path, so it becomes item 3.
TEST(ParseCookieTest, AttributesAndItems) {
    CookieAttribute attributes[kMaxCookieAttributes];
    int count = 0;
    ParseCookie(" A = 1 ; Path=/x; secure ; B=2; EXPIRES=Wed, 01 Jan 2031 00:00:00 GMT;domain=d; pathx=3", attributes,
                kMaxCookieAttributes, &count);
    ASSERT_EQ(count, 7);
    struct Expect {
        const char* name;
        const char* value;
        int type;
        int item;
    };
    const Expect expected[] = {{"A", "1", kCookieProper, 1},
                               {"Path", "/x", kCookiePath, 1},
                               {"secure", "", kCookieSecure, 1},
                               {"B", "2", kCookieProper, 2},
                               {"EXPIRES", "Wed, 01 Jan 2031 00:00:00 GMT", kCookieExpires, 2},
                               {"domain", "d", kCookieDomain, 2},
                               {"pathx", "3", kCookieProper, 3}};
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(attributes[i].Name, expected[i].name);
        EXPECT_EQ(attributes[i].Value, expected[i].value);
        EXPECT_EQ(attributes[i].Type, expected[i].type);
        EXPECT_EQ(attributes[i].Item, expected[i].item);
    }
    // The search is bound to one item: domain was given for item 2 and must not be found for item
    // 1.
    EXPECT_EQ(FindCookieAttribute(attributes, count, 2, kCookieDomain), &attributes[5]);
    EXPECT_EQ(FindCookieAttribute(attributes, count, 1, kCookieDomain), nullptr);
    std::string many;
    // 80 pairs for an array of kMaxCookieAttributes entries. The result must be the array's size,
    // so parsing stops there and doesn't write beyond it.
    for (int i = 0; i < 80; ++i) many += "c" + std::to_string(i) + "=v;";
    EXPECT_EQ(ParseCookie(many.c_str(), attributes, kMaxCookieAttributes, &count), kMaxCookieAttributes);
}

TEST(HttpUrlTest, SchemesHostsPortsAndPaths) {
    struct Case {
        const char* url;
        // 1 is http and 2 is https; 0 means the URL can't be used and -1 that its host has no
        // address.
        int scheme;
        const char* address;
        uint32_t port;
        const char* path;
    };
    const Case cases[] = {
        {"http://127.0.0.2:2301/Proxy/Verify?Name=a", 1, "127.0.0.2", 2301, "/Proxy/Verify?Name=a"},
        {"HTTPS://127.0.0.2", 2, "127.0.0.2", 443, "/"},
        {"http://localhost/x", 1, "127.0.0.1", 80, "/x"},
        {"ftp://127.0.0.2/", 0, nullptr, 0, nullptr},
        {"https://", 0, nullptr, 0, nullptr},
        {"http://nowhere.invalid/", -1, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        uint32_t address = 0;
        uint32_t port = 0;
        std::string path;
        ASSERT_EQ(ParseHttpUrl(c.url, &address, &port, &path), c.scheme);
        // The failing cases hold null for address and path, so the comparisons below must not be
        // reached for them.
        if (c.scheme <= 0) continue;
        EXPECT_EQ(address, OSInetAddr(c.address));
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(path, c.path);
    }
    // The port and path are cut off but the letter case stays, so matching a host in any case is
    // not done here.
    EXPECT_EQ(UrlHostName("https://Agent.example:2381/proxy"), "Agent.example");
}

// ---- TLS peers ----------------------------------------------------------------------

// A TLS server of the openssl tool on 127.0.0.2 that prints what it receives, and the name
// the client sent as SNI when it differs from none.
class TlsPeer {
public:
    TlsPeer(const std::string& folder, const std::string& certificate, const std::string& key, bool tls11Only) {
        // Binds a socket to port 0 so that the system picks a free port, reads it back and closes
        // the socket, because the tool has to be told its port and must bind it itself.
        int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
        socklen_t length = sizeof a;
        if (::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
            ::close(probe);
            return;
        }
        ::close(probe);
        port_ = ntohs(a.sin_port);
        // The port in the name keeps the output of the peers in one folder apart.
        output_ = folder + "/peer-" + std::to_string(port_) + ".out";
        std::string accept = "127.0.0.2:" + std::to_string(port_);
        // With -servername the tool prints the host name a client sends, which the test looks for.
        // The option goes with a second certificate and key, and both pairs are the same here, so
        // the client sees one certificate whichever name it sends.
        std::vector<std::string> args = {"openssl",   "s_server", "-accept",     accept,    "-cert",
                                         certificate, "-key",     key,           "-cert2",  certificate,
                                         "-key2",     key,        "-servername", "peerhost"};
        if (tls11Only) {
            // OpenSSL 3 allows TLS 1.1 only at security level 0, so without the cipher option the
            // tool couldn't offer it and the case would fail for the wrong reason.
            for (const char* extra : {"-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"}) args.emplace_back(extra);
        }
        int in[2];
        if (::pipe(in) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            int out = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in[0], 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            // execvp wants writable pointers with a null at the end. They point into args, which
            // stays alive in the child until the program is replaced.
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execvp("openssl", argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        input_ = in[1];  // held open: the tool ends when its input does
        // Waits until the tool has printed ACCEPT, at most 100 times 50 ms, or 5 seconds.
        // Connecting earlier could be refused because nothing listens yet.
        for (int i = 0; i < 100 && Output().find("ACCEPT") == std::string::npos; ++i) ::usleep(50000);
    }
    ~TlsPeer() { Stop(); }
    // False after each early return of the constructor and after a failed fork, and also if the
    // tool never came to listen, for example because openssl isn't installed.
    bool Ok() const { return pid_ > 0 && port_ != 0 && Output().find("ACCEPT") != std::string::npos; }
    uint16_t Port() const { return port_; }
    // Ends the tool and gives everything it printed.
    std::string Stop() {
        // Can be called twice, as the destructor calls it again after a test did. Waiting for the
        // process before reading makes sure that the output is complete.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            // Without this a second call would signal a process id that may by then belong to
            // another process.
            pid_ = -1;
        }
        if (input_ != -1) ::close(input_);
        input_ = -1;
        return Output();
    }

private:
    // Opens the file anew each time, so calls made while the tool runs see what it has printed so
    // far.
    std::string Output() const {
        std::ifstream in(output_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    pid_t pid_ = -1;
    int input_ = -1;
    uint16_t port_ = 0;
    std::string output_;
};

// Peers named through the namespace's own hosts file; the client trusts what the trust list holds.
class TlsClientTest : public HttpClientTest {
protected:
    void SetUp() override {
        HttpClientTest::SetUp();
        // Skipping ends SetUp here, but TearDown still runs, so it has to cope with no mount and
        // no context. The mount below would otherwise change /etc/hosts for more than this test.
        if (!SpoolIsIsolated()) GTEST_SKIP() << "run in its own namespaces (harness/isolated.sh)";
        std::string hosts = folder_ + "/hosts";
        // Two names for one address: otherhost reaches the same peer, whose certificate names
        // peerhost, so only the name check can refuse it.
        std::ofstream(hosts) << "127.0.0.1 localhost\n127.0.0.2 peerhost otherhost\n";
        ASSERT_EQ(::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
        // Set only after the mount succeeded, so that TearDown never unmounts something this test
        // didn't mount.
        mounted_ = true;
        std::filesystem::create_directories(folder_ + "/certs");
        for (const char* name : {"trusted", "stranger"}) {
            // Both certificates carry the common name peerhost, so the stranger differs from the
            // trusted one only by not being in the trust list. The keys are kept out of certs/,
            // one folder up.
            std::string command =
                "openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj /CN=peerhost -keyout " + folder_ +
                "/" + name + ".key -out " + folder_ + "/certs/" + name + ".pem 2>/dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        std::string trusted = folder_ + "/certs/trusted.pem";
        // The list is filled before the client context is made, so the context is set up with the
        // trusted certificate already there.
        ASSERT_EQ(AddToTrustList(server_, trusted.c_str(), true), kTrustAdded);
        InitializeClientSSLContext(server_);
        ASSERT_NE(server_->SSL_client_ctx, nullptr);
    }
    void TearDown() override {
        if (mounted_) ::umount2("/etc/hosts", 0);
        if (server_->SSL_client_ctx != nullptr) SSL_CTX_free(server_->SSL_client_ctx);
        // Cleared after freeing, so no pointer to the freed context stays in the server for the
        // base class's TearDown.
        server_->SSL_client_ctx = nullptr;
        HttpClientTest::TearDown();
    }
    bool mounted_ = false;
};

bool Has(const std::vector<uint32_t>& states, uint32_t state) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

// Checks both sides: the states the client reports and what the peer printed. The first two cases
// finish the handshake and are refused afterwards because of the certificate, while TLS 1.1 fails
// before kClientConnected. In none of the three may the request reach the peer.
TEST_F(TlsClientTest, OnlyATrustedPeerOfTheRightNameGetsTheRequest) {
    struct Case {
        const char* name;
        const char* certificate;  // under certs/, its key beside the folder
        const char* host;
        bool tls11Only;
        // The refusals come after the connection, so connects stays true for them; 0 alone doesn't
        // mean accepted, as the TLS 1.1 case shows.
        uint32_t refusal;  // 22 or 23; 0 when accepted or not connected
        bool connects;
    };
    const Case cases[] = {
        {"outside the trust list", "stranger", "peerhost", false, kClientCertificateUnverified, true},
        {"common name differs", "trusted", "otherhost", false, kClientCertificateNameDiffers, true},
        {"TLS 1.1 only", "trusted", "peerhost", true, 0, false},
        {"trusted and named", "trusted", "peerhost", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsPeer peer(folder_, folder_ + "/certs/" + c.certificate + ".pem", folder_ + "/" + c.certificate + ".key",
                     c.tls11Only);
        ASSERT_TRUE(peer.Ok());
        std::string url = std::string("https://") + c.host + ":" + std::to_string(peer.Port()) + "/x";
        Seen seen = Get(url);
        // Ends the tool before its output is examined, so a request that had arrived would be
        // there to find.
        std::string printed = peer.Stop();
        bool accepted = c.connects && c.refusal == 0;
        EXPECT_EQ(Has(seen.states, kClientConnected), c.connects);
        EXPECT_EQ(Has(seen.states, kClientCertificateAccepted), accepted);
        EXPECT_EQ(Has(seen.states, kClientRequestLineSent), accepted);
        if (c.refusal != 0) {
            EXPECT_TRUE(Has(seen.states, c.refusal));
            // After naming the reason the client must end with the refusal and report nothing
            // more.
            EXPECT_EQ(seen.states.back(), kClientCertificateRefused);
        }
        // The peer's own view: for a refused peer the request line must not appear at all, which
        // the client's states alone couldn't prove.
        EXPECT_EQ(printed.find("GET /x HTTP/1.0") != std::string::npos, accepted) << printed;
        if (accepted) {
            EXPECT_NE(printed.find("Hostname in TLS extension: \"peerhost\""), std::string::npos) << printed;
        }
    }
}

}  // namespace
