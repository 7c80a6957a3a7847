// Tests of request processing: routing to the extension, the guards and error pages, the access
// policy with its HTTPS redirect page, the login redirect, languages and the request block.
#include "http/HttpProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "http/HttpResponse.h"
#include "http/IsapiEcb.h"
#include "http/RequestTestFixture.h"
#include "core/ServerVariables.h"
#include "core/ZymoStrings.h"

namespace {

// What the test extension saw of its last call.
struct Seen {
    // Counts the calls of the extension procedures that record here. AskForLogin raises only this
    // field, so the other fields then keep what an earlier call left.
    int calls = 0;
    uint32_t cbSize = 0;
    std::string method;
    std::string query;
    std::string pathTranslated;
};
// Global because an extension procedure gets nothing but its control block. SetUp replaces it, so
// each test counts from 0.
Seen gSeen;

// Copies the control block's texts into strings, so the tests can read them after the request has
// ended, then answers through the block's own ServerSupportFunction as a real extension would.
uint32_t AnswerWithPage(IsapiECB* ecb) {
    ++gSeen.calls;
    gSeen.cbSize = ecb->cbSize;
    gSeen.method = ecb->lpszMethod;
    gSeen.query = ecb->lpszQueryString;
    gSeen.pathTranslated = ecb->lpszPathTranslated;
    const char* page = "extension page";
    // The length excludes the terminator: 14 for "extension page", the same 14 bytes the first
    // test cuts from the end of the response.
    uint32_t length = static_cast<uint32_t>(std::strlen(page));
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_BUFFER_FORM, nullptr, &length, const_cast<char*>(page));
    return kHseStatusSuccess;
}

// Sends nothing itself, so whatever the peer receives after this status is the server's own login
// redirect.
uint32_t AskForLogin(IsapiECB*) {
    ++gSeen.calls;
    return kHseStatusAuthorization;
}

// Extensions that take requests without method; each notes its turn.
std::string gRawTurns;
// Leaves the request unanswered and hands it on; the word it appends is the only trace that it was
// asked.
uint32_t PassToTheNextExtension(IsapiECB*) {
    gRawTurns += "pass ";
    return kHseStatusNextExtension;
}
// Records how many bytes the control block offered, so the test can compare them with the size of
// the raw request.
uint32_t KeepTheConnection(IsapiECB* ecb) {
    gRawTurns += "keep:" + std::to_string(ecb->cbAvailable) + " ";
    return kHseStatusKeepConnection;
}

// Fixture that puts whole requests through the parser and reads the answer at the peer's end. One
// extension, /SBX-QN, stands ready in each test. Tests of the request block use ActivePair
// instead, which builds the active-request list by hand.
class ProcessTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        gSeen = Seen();
        // The serial-by-name flag makes "/SBX-QN" the block key of this extension's requests,
        // which the block key test relies on.
        app_ = AddExtension("/SBX-QN", folder_ + "/app", kExtensionSerialByName, AnswerWithPage);
    }
    // Parses and processes one request sent by the peer; returns what the peer received.
    std::string Exchange(const std::string& text) {
        // A new request for each exchange, because a request with a method ends with its socket
        // closed.
        HTTPRequest* r = NewRequest();
        SendToServer(text, r);
        ::shutdown(PeerOf(r), SHUT_WR);
        // The peer's write side is shut by now, so the parser meets the end of the input after the
        // text. Routing and answering happen inside this call; the test makes no separate call to
        // ProcessHttpRequest.
        VlmZymoParseHttp(r, &r->DataInBuffer, &r->DataInSize, &r->BytesReceived, &r->ReadPosition);
        last_ = r;
        return Received(r);
    }
    // Adds the header that lets a request on the plain port pass; without it the same request gets
    // the HTTPS redirect page. Text in more must consist of whole lines ending in CRLF, because
    // the closing blank line follows it directly.
    static std::string Forwarded(const std::string& requestLine, const std::string& more = "") {
        return requestLine + "\r\nTarvex-HTTPServerVersion: 1\r\n" + more + "\r\n";
    }

    void TearDown() override {
        // The list points into states_, which belongs to this fixture, so it is detached before
        // the base class takes the server down.
        server_->RequestStates = nullptr;
        RequestTest::TearDown();
    }
    // An older and a newer request on the server's active-request list, each with its client record.
    std::pair<HTTPRequest*, HTTPRequest*> ActivePair() {
        HTTPRequest* older = NewRequest();
        HTTPRequest* newer = NewRequest();
        older->Client = &clients_[0];
        newer->Client = &clients_[1];
        // Request and client record point at each other: the block check has to get from a listed
        // request to the URL kept for its client.
        clients_[0].Request = older;
        clients_[1].Request = newer;
        states_[0] = {nullptr, older, "t", 0, 0};
        // The first field links to the next older entry, so the list runs from newer to older and
        // ends at states_[0].
        states_[1] = {&states_[0], newer, "t", 0, 0};
        server_->RequestStates = &states_[1];
        return {older, newer};
    }

    // The /SBX-QN extension of the current test; tests swap its procedure or flags to choose the
    // behaviour they need.
    ZYMOIsapiReference* app_ = nullptr;
    // The request of the latest Exchange, kept for checks on its state after the answer.
    HTTPRequest* last_ = nullptr;
    ZymoClientRecord clients_[2]{};
    ZymoRequestState states_[2]{};
};

// The URL's parts go separate ways: "/SBX-QN" picks the extension and is replaced by its folder,
// "/page.htm" completes the path, and "a=1" arrives as the query without its question mark.
TEST_F(ProcessTest, ExtensionReceivesItsControlBlockAndAnswers) {
    std::string response = Exchange(Forwarded("GET /SBX-QN/page.htm?a=1 HTTP/1.0"));
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.cbSize, 144u);
    EXPECT_EQ(gSeen.method, "GET");
    EXPECT_EQ(gSeen.query, "a=1");
    EXPECT_EQ(gSeen.pathTranslated, folder_ + "/app/page.htm");
    // The answer is HTTP/1.0 because the extension has neither the extended-methods nor the
    // options-star flag.
    EXPECT_EQ(response.rfind("HTTP/1.0 200 Ok\r\n", 0), 0u);
    EXPECT_EQ(response.substr(response.size() - 14), "extension page");
    EXPECT_EQ(last_->Socket, -1);  // every request with a method ends its connection
}

TEST_F(ProcessTest, BlankLinesBeforeTheRequestLineAreSkipped) {
    // One blank line ends in CRLF and the other in a bare LF, so both endings are covered.
    std::string response = Exchange("\r\n\n" + Forwarded("GET /SBX-QN/page.htm?b=2 HTTP/1.0"));
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.query, "b=2");
    EXPECT_EQ(response.rfind("HTTP/1.0 200 Ok\r\n", 0), 0u);
}

TEST_F(ProcessTest, CimomRequestsGoToTheExtensionOfTheirNamespace) {
    // The last part of the CIMObject namespace, "abc", selects this extension; the URL "/CIMOM"
    // doesn't name it. With no prefix to strip, the whole URL is appended to the folder.
    AddExtension("/abc", folder_ + "/abc", 0, AnswerWithPage);
    Exchange(Forwarded("GET /CIMOM HTTP/1.1", "CIMObject: root/tarvex/abc\r\n"));
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.pathTranslated, folder_ + "/abc/CIMOM");
}

// The requests are forwarded and aimed at a registered extension, so neither the access policy nor
// a missing route can be what refuses them.
TEST_F(ProcessTest, GuardsAnswerWithTheirPagesAndSkipTheExtension) {
    struct Case {
        std::string request;
        const char* statusLine;
        const char* text;
    } cases[] = {
        {Forwarded("GET /SBX-QN/x/../y.htm HTTP/1.0"), "HTTP/1.0 403 Forbidden",
         "Requests are not allowed to access parent"},
        {Forwarded("GET /SBX-QN/" + std::string(300, 'a') + ".htm HTTP/1.0"), "HTTP/1.0 413 Request Uri Too Large",
         "exceeded an internal limit"},
        {Forwarded("HEAD /SBX-QN/page.htm HTTP/1.0"), "HTTP/1.0 405 Method Not Allowed", nullptr},
        {Forwarded("OPTIONS /SBX-QN/page.htm HTTP/1.1"), "HTTP/1.0 510 Not Extended", "Not Extended"},
    };
    for (const Case& c : cases) {
        // Cut to 40 characters, since one of the requests carries a name of 300.
        SCOPED_TRACE(c.request.substr(0, 40));
        std::string response = Exchange(c.request);
        // Searching backwards from position 0 can match only at the start, so this checks a
        // prefix.
        EXPECT_EQ(response.rfind(std::string(c.statusLine) + "\r\n", 0), 0u) << response.substr(0, 80);
        if (c.text != nullptr) {
            EXPECT_NE(response.find(c.text), std::string::npos);
        } else {
            EXPECT_EQ(response.find("</html>"), std::string::npos);  // HEAD: headers only
        }
    }
    EXPECT_EQ(gSeen.calls, 0);
}

// Adds a header but sends no answer, which leaves the final status line to the server. The call
// number in the header shows which call added it.
uint32_t AddOptionsHeader(IsapiECB* ecb) {
    ++gSeen.calls;
    std::string line = "X-Options: " + std::to_string(gSeen.calls);
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_ADD_HTTP_HEADER, line.data(), nullptr, nullptr);
    return kHseStatusSuccess;
}

TEST_F(ProcessTest, OptionsGetsOneFinalAnswerWithWhatItsExtensionsAdded) {
    // The fixture's own extension lacks the options-star flag, so no extension takes the request
    // yet.
    std::string none = Exchange(Forwarded("OPTIONS * HTTP/1.1"));
    EXPECT_EQ(none.rfind("HTTP/1.0 510 Not Extended\r\n", 0), 0u) << none.substr(0, 80);

    AddExtension("/one", folder_ + "/one", kExtensionOptionsStar, AddOptionsHeader);
    AddExtension("/two", folder_ + "/two", kExtensionOptionsStar | kExtensionExtendedMethods, AddOptionsHeader);
    std::string star = Exchange(Forwarded("OPTIONS * HTTP/1.1"));
    EXPECT_EQ(gSeen.calls, 2);  // every extension that takes "OPTIONS *"
    EXPECT_EQ(star.rfind("HTTP/1.1 200 Ok\r\n", 0), 0u) << star.substr(0, 80);
    EXPECT_NE(star.find("X-Options: 1\r\n"), std::string::npos);
    EXPECT_NE(star.find("X-Options: 2\r\n"), std::string::npos);
    // Starting at position 1 steps over the leading status line; a hit would mean a second one.
    EXPECT_EQ(star.find("HTTP/", 1), std::string::npos);  // one status line only

    // "/two" also has the extended-methods flag, so it takes OPTIONS for its own URLs. It alone is
    // called, which moves the count from 2 to 3.
    std::string page = Exchange(Forwarded("OPTIONS /two/x.htm HTTP/1.1"));
    EXPECT_EQ(gSeen.calls, 3);
    EXPECT_EQ(page.rfind("HTTP/1.1 200 Ok\r\n", 0), 0u) << page.substr(0, 80);
    EXPECT_NE(page.find("X-Options: 3\r\n"), std::string::npos);
    EXPECT_EQ(page.find("HTTP/", 1), std::string::npos);

    // An extension that answers by itself gets no second answer after its own.
    AddExtension("/self", folder_ + "/self", kExtensionExtendedMethods, AnswerWithPage);
    std::string own = Exchange(Forwarded("OPTIONS /self/x.htm HTTP/1.1"));
    EXPECT_EQ(gSeen.calls, 4);
    EXPECT_EQ(own.rfind("HTTP/1.1 200 Ok\r\n", 0), 0u) << own.substr(0, 80);
    EXPECT_EQ(own.find("HTTP/", 1), std::string::npos);
}

// Registration order matters here: raw1 passes, plain lacks the any-method flag, raw2 keeps the
// connection, and raw3 must not get a turn.
TEST_F(ProcessTest, ARequestWithoutMethodGoesFromRawExtensionToRawExtensionUntilOneKeepsIt) {
    gRawTurns.clear();
    AddExtension("/raw1", folder_ + "/raw1", kExtensionAnyMethod, PassToTheNextExtension);
    AddExtension("/plain", folder_ + "/plain", 0, KeepTheConnection);
    AddExtension("/raw2", folder_ + "/raw2", kExtensionAnyMethod, KeepTheConnection);
    AddExtension("/raw3", folder_ + "/raw3", kExtensionAnyMethod, KeepTheConnection);
    const std::string raw = "\x16\x03\x01 not a request line\r\n\r\n";
    // Exchange can't be used, because ForwardFlags has to be set before the parser runs.
    HTTPRequest* r = NewRequest();
    r->ForwardFlags = 1;  // handed on by an agent, as such bytes come: the access policy lets them by
    SendToServer(raw, r);
    ::shutdown(PeerOf(r), SHUT_WR);
    VlmZymoParseHttp(r, &r->DataInBuffer, &r->DataInSize, &r->BytesReceived, &r->ReadPosition);
    std::string response = Received(r);
    // The plain extension and the one after the keeper are never asked; the keeper sees every byte.
    EXPECT_EQ(gRawTurns, "pass keep:" + std::to_string(raw.size()) + " ");
    EXPECT_EQ(gSeen.calls, 0);
    EXPECT_EQ(response, "");
    EXPECT_EQ(r->KeepAlive, 1u);
    EXPECT_NE(r->Socket, -1);  // the connection stays with its request thread
}

// Each refusal must end the connection and leave the extension uncalled, whichever limit the
// request breaks.
TEST_F(ProcessTest, LimitsAreAnsweredWithTheStatusThatNamesThem) {
    struct Case {
        std::string request;
        const char* statusLine;
    } cases[] = {
        {"GET /" + std::string(100 * 1024, 'a') + " HTTP/1.0\r\n\r\n", "HTTP/1.0 413 Request Uri Too Large"},
        {"GET /x HTTP/1.0\r\nX-Long: " + std::string(100 * 1024, 'b') + "\r\n\r\n",
         "HTTP/1.0 413 Request Uri Too Large"},
        {"POST /SBX-QN/x HTTP/1.0\r\nContent-length: 999999999\r\n\r\n", "HTTP/1.0 412 Request Entity Too Large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statusLine);
        HTTPRequest* r = NewRequest();
        // A request of 100 KB may not fit into the socket buffers, so it is sent from a second
        // thread while this one parses. The server may close before taking it all; MSG_NOSIGNAL
        // turns that into a failed send instead of a signal that ends the test program.
        std::thread sender([&] { ::send(PeerOf(r), c.request.data(), c.request.size(), MSG_NOSIGNAL); });
        VlmZymoParseHttp(r, &r->DataInBuffer, &r->DataInSize, &r->BytesReceived, &r->ReadPosition);
        std::string response = Received(r);
        // The thread uses c and r by reference, so it must end before this round of the loop does.
        sender.join();
        EXPECT_EQ(response.rfind(std::string(c.statusLine) + "\r\n", 0), 0u) << response.substr(0, 80);
        EXPECT_EQ(r->Socket, -1);
    }
    std::string many = "GET /x HTTP/1.0\r\n";
    // 200 lines of 8 bytes make only 1600 bytes, so the number of headers is what gets refused,
    // not their size.
    for (int i = 0; i < 200; ++i) many += "X-H: 1\r\n";
    EXPECT_EQ(Exchange(many + "\r\n").rfind("HTTP/1.0 400 Bad Request\r\n", 0), 0u);
    std::string large = "GET /x HTTP/1.0\r\n";
    // The reverse case: only 20 headers, each far shorter than the refused 100 KB line, but about
    // 80 KB together.
    for (int i = 0; i < 20; ++i) large += "X-Large: " + std::string(4000, 'c') + "\r\n";
    EXPECT_EQ(Exchange(large + "\r\n").rfind("HTTP/1.0 400 Bad Request\r\n", 0), 0u);
    EXPECT_EQ(gSeen.calls, 0);
}

// The requests carry no forwarding header, so they are answered with the redirect page. The port
// 2301 in a Host header becomes 2381; a missing Host, or one with markup in it, is replaced by the
// server's own name.
TEST_F(ProcessTest, PlainPortRequestsAreSentToHttpsWithEscapedRequestText) {
    struct Case {
        std::string request;
        const char* target;
    } cases[] = {
        {"GET /SBX-QN/page.htm?a=1 HTTP/1.0\r\nHost: server.example:2301\r\n\r\n",
         "https://server.example:2381/SBX-QN/page.htm?a=1"},
        {"GET /SBX-QN/page.htm HTTP/1.0\r\n\r\n", "https://testhost:2381/SBX-QN/page.htm"},
        {"GET /SBX-QN/p.htm?<!.StringWorkingSet=WBEMPort> HTTP/1.0\r\nHost: a<!.x>\r\n\r\n",
         "https://testhost:2381/SBX-QN/p.htm?&lt;!.StringWorkingSet=WBEMPort&gt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        std::string response = Exchange(c.request);
        EXPECT_NE(response.find(std::string("0;URL=") + c.target), std::string::npos) << response;
        EXPECT_NE(response.find("equivalent secure link"), std::string::npos);
        // "<!." opens a tag of the page engine, so request text must not reach the page with it
        // intact.
        EXPECT_EQ(response.find("<!."), std::string::npos);
    }
    EXPECT_EQ(gSeen.calls, 0);
}

// Calls the access check directly. In these rows port 2301 takes forwarded local requests and a
// few open URLs; port 49400 takes local clients only, and refuses a remote one even when
// forwarded.
TEST_F(ProcessTest, AccessPolicyByPortClientAndUrl) {
    struct Case {
        uint32_t port;
        uint8_t client[4];
        bool forwarded;
        const char* url;
        int allowed;
        int result;
    } cases[] = {
        {2301, {10, 9, 9, 9}, false, "/proxy/statusreport", 1, 0},
        {2301, {10, 9, 9, 9}, false, "/index.htm", 0, 4},
        {2301, {127, 0, 0, 1}, true, "/index.htm", 1, 0},
        {2301, {127, 0, 0, 1}, false, "/proxy/LookupTag/x", 1, 0},
        {49400, {127, 0, 0, 1}, true, "/index.htm", 1, 0},
        {49400, {127, 0, 0, 1}, false, "/proxy/verify", 1, 0},
        {49400, {127, 0, 0, 1}, false, "/index.htm", 0, 4},
        {49400, {10, 9, 9, 9}, true, "/index.htm", 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.port << " " << c.url);
        server_->Port = c.port;
        HTTPRequest* r = NewRequest();
        std::memcpy(r->ClientAddress, c.client, 4);
        ParseLines(r, std::string("GET ") + c.url + " HTTP/1.0", {});
        // Set by hand, since the parsed request line comes without the forwarding header.
        r->ForwardFlags = c.forwarded ? 1 : 0;
        AttachEcb(r);
        r->Status = 200;
        int result = 0;
        EXPECT_EQ(VlmZymoRestrictAccess(r, &result), c.allowed);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(ProcessTest, LoginDemandRedirectsToTheLoginPageWithTheEncodedQuery) {
    app_->HttpExtensionProc = AskForLogin;
    std::string response = Exchange(Forwarded("GET /SBX-QN/page.htm?a=1&b=2 HTTP/1.0"));
    EXPECT_EQ(response.rfind("HTTP/1.0 302 Moved Temporarily\r\n", 0), 0u);
    // The query is encoded twice, because it travels as a value inside another query: "=" becomes
    // "%3D" and then "%253D", "&" becomes "%26" and then "%2526".
    EXPECT_NE(response.find(
                  "Location: /vlmlogin.htm?RedirectUrl=/SBX-QN/page.htm&RedirectQueryString=a%253D1%2526b%253D2\r\n"),
              std::string::npos);

    // With anonymous access off, the login demand comes before the extension is called. The POST's
    // redirect names the URL but leaves out its query.
    server_->StateFlags |= kStateAnonymousAccessOff;
    app_->HttpExtensionProc = AnswerWithPage;
    response = Exchange(Forwarded("POST /SBX-QN/page.htm?a=1 HTTP/1.0"));
    EXPECT_NE(response.find("Location: /vlmlogin.htm?RedirectUrl=/SBX-QN/page.htm\r\n"), std::string::npos);
    EXPECT_EQ(gSeen.calls, 1);  // only the first request reached an extension
}

// The first known language wins, so "xx, fr" gives FRE, but English anywhere in the list takes
// precedence: "fr, en-us" gives ENG. Without a known language the result is ENG too.
TEST_F(ProcessTest, LanguageFollowsTheBrowserUnlessTheDefaultIsAmongIt) {
    struct Case {
        const char* accept;
        const char* language;
    } cases[] = {
        {"de-ch, fr;q=0.5", "GER"}, {"xx, fr", "FRE"}, {"fr, en-us", "ENG"}, {"af, zu", "ENG"}, {"", "ENG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accept);
        HTTPRequest* r = NewRequest();
        ParseLines(r, "GET /x HTTP/1.0", {std::string("Accept-Language: ") + c.accept});
        SelectRequestLanguage(r, app_);
        EXPECT_STREQ(r->Language, c.language);
    }
    // The English-only flag overrides the browser's wish, here German.
    ZYMOIsapiReference* english = AddExtension("/EN", folder_, kExtensionEnglishOnly, AnswerWithPage);
    HTTPRequest* r = NewRequest();
    ParseLines(r, "GET /x HTTP/1.0", {"Accept-Language: de"});
    SelectRequestLanguage(r, english);
    EXPECT_STREQ(r->Language, "ENG");
}

TEST_F(ProcessTest, OnlyAnOlderRequestWithAUrlUnderTheKeyBlocks) {
    auto [older, newer] = ActivePair();
    time_t later = time(nullptr) + 600;

    EXPECT_EQ(CheckForActiveRequestBlock(newer, "/SBX-QN", later, 1), 0);  // the older one has no URL yet
    // The URL is in lower case and the key in upper case: the comparison under test ignores case.
    ParseLines(older, "GET /sbx-qn/a.htm HTTP/1.0", {});
    // Copies the URL to the client record; from here on the check can see what the older request
    // is asking for.
    ZymoMarkClientActive(older);
    EXPECT_EQ(CheckForActiveRequestBlock(newer, "/SBX-QN", later, 1), 1);
    EXPECT_EQ(CheckForActiveRequestBlock(newer, "/OTHER", later, 1), 0);
    EXPECT_EQ(CheckForActiveRequestBlock(older, "/SBX-QN", later, 1), 0);              // newer requests never block
    EXPECT_EQ(CheckForActiveRequestBlock(newer, "/SBX-QN", time(nullptr) - 1, 1), 0);  // deadline passed
}

// Holds its first call until released; counts the calls under way.
std::atomic<int> gHeldInFlight{0};
// The largest number of calls ever under way together; 1 at the end proves that the two requests
// ran one after the other.
std::atomic<int> gHeldMost{0};
// Lets the test wait until the first request is really inside the extension before it starts the
// second.
std::atomic<int> gHeldCalls{0};
std::atomic<bool> gHeldRelease{false};
uint32_t HoldFirstCall(IsapiECB* ecb) {
    int now = ++gHeldInFlight;
    int most = gHeldMost.load();
    // A failed exchange reloads most with the current value, so the loop stops once another thread
    // has stored a number at least as large.
    while (now > most && !gHeldMost.compare_exchange_weak(most, now)) {
    }
    // Only the first call waits. A second one let in too early would run straight through and
    // leave gHeldMost at 2.
    if (++gHeldCalls == 1) {
        while (!gHeldRelease.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    --gHeldInFlight;
    return AnswerWithPage(ecb);
}

// List order alone would let the older request pass, as newer ones don't block it. Here the newer
// one is already running under the same key, so the older one must wait all the same.
TEST_F(ProcessTest, ARunningRequestHoldsBackAnOlderOneThatReadItsUrlLater) {
    AddExtension("/HOLD", folder_ + "/hold", kExtensionSerialByName, HoldFirstCall);
    auto [older, newer] = ActivePair();
    auto serve = [](HTTPRequest* r) {
        VlmZymoParseHttp(r, &r->DataInBuffer, &r->DataInSize, &r->BytesReceived, &r->ReadPosition);
    };

    // The newer request runs first, while the older one has not read its request yet.
    SendToServer(Forwarded("GET /HOLD/a.htm HTTP/1.0"), newer);
    ::shutdown(PeerOf(newer), SHUT_WR);
    std::thread first(serve, newer);
    while (gHeldCalls.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SendToServer(Forwarded("GET /HOLD/b.htm HTTP/1.0"), older);
    ::shutdown(PeerOf(older), SHUT_WR);
    std::thread second(serve, older);
    // Twenty poll intervals, 200 milliseconds: long enough for the second request to have entered
    // the extension if nothing held it back.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * kRequestBlockPollMilliseconds));
    EXPECT_EQ(gHeldCalls.load(), 1);
    gHeldRelease = true;
    first.join();
    second.join();
    EXPECT_EQ(gHeldCalls.load(), 2);
    EXPECT_EQ(gHeldMost.load(), 1);
    EXPECT_NE(Received(older).find("extension page"), std::string::npos);
}

// Serial by name gives the extension's name and serial by URL the full URL. With neither flag the
// URL is still the key, until the server's synchronisation is switched off and the key becomes
// empty.
TEST_F(ProcessTest, BlockKeyComesFromTheExtensionFlagsOrUrlSynchronization) {
    HTTPRequest* r = NewRequest();
    ParseLines(r, "GET /SBX-QN/a.htm HTTP/1.0", {});
    r->Extension = app_;
    EXPECT_EQ(RequestBlockKey(r), "/SBX-QN");
    app_->Flags = kExtensionSerialByUrl;
    EXPECT_EQ(RequestBlockKey(r), "/SBX-QN/a.htm");
    app_->Flags = 0;
    EXPECT_EQ(RequestBlockKey(r), "/SBX-QN/a.htm");
    server_->StateFlags |= kStateUrlSynchronizationOff;
    EXPECT_EQ(RequestBlockKey(r), "");
}

}  // namespace
