/*
 * Tests the forwarding of browser requests to another agent, and the login to and logout from a
 * remote agent, by talking to scripted servers on loopback addresses and checking the exact text
 * they received. In the first half the fixture fills a request, the proxy call sends it, and the
 * peer's recorded requests are compared with what the browser supplied and what the proxy had to
 * add. The answer is checked through a counting reply handler, the browser's end of the connection
 * or the request's tag file. The second half plays an older agent that hands out one cookie with
 * its login page and another after the login. Those tests listen on a fixed port, so they run only
 * when the spool is isolated.
 */
#include "proxy/Proxy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/ScriptedServer.h"
#include "core/TestSpool.h"
#include "http/IsapiEcb.h"
#include "http/RequestTestFixture.h"
#include "core/ServerVariables.h"
#include "login/Sessions.h"

namespace {

// The header lines of a request head with NAME (case-blind), values only.
std::vector<std::string> Values(const std::string& head, const std::string& name) {
    std::vector<std::string> values;
    size_t at = 0;
    // The search starts at the first line break, so the request line itself is never taken for a
    // header. Each pass moves at least past one break, which lets the skipped lines below simply
    // continue.
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        size_t colon = head.find(':', at);
        size_t end = head.find("\r\n", at);
        // At the blank line that ends the head, the next colon, if there is one, lies in the body
        // beyond the line's end, so the line is skipped instead of being read as a name.
        if (colon == std::string::npos || end == std::string::npos || colon > end) continue;
        // The value is taken from two characters after the colon, so headers must be written with
        // exactly one space there, as in "Host: x".
        if (strcasecmp(head.substr(at, colon - at).c_str(), name.c_str()) == 0)
            values.push_back(head.substr(colon + 2, end - colon - 2));
    }
    return values;
}

// What the reply handler saw. A test passes it as the user object, so zero replies means that the
// handler was never called.
struct Relayed {
    int replies = 0;
    int status = 0;
};

int Relay(HTTPClient* client) {
    auto* relayed = static_cast<Relayed*>(ZYMOClientGetUserObject(client));
    ++relayed->replies;
    relayed->status = ZYMOClientStatus(client);
    return 1;
}

// Fixture for forwarding: a server with a known address and version, an HTTP/1.0 request, and a
// session that a test attaches itself when it wants a logged-in user.
class ProxyTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        server_->HostNetIp = OSInetAddr("127.0.0.1");
        server_->MajorVersion = 4;
        server_->MinorVersion = 5;
        server_->BuildVersion = 0;
        request_->MajorVersion = 1;
        request_->MinorVersion = 0;
        std::snprintf(session_.Name, sizeof session_.Name, "%s", "operator");
        // The forwarded token must carry this number; the identity test looks for it as
        // "00000007".
        session_.Slot.Current = 7;
    }
    void TearDown() override {
        // The session is a member of this fixture, so the request must let go of it before the
        // base class tears the request down.
        request_->Session = nullptr;
        RequestTest::TearDown();
    }
    void Header(const char* name, const char* value) {
        VlmZymoAddHeaderToTable(request_, &request_->Headers, name, value);
    }
    // Forwards the request to PEER and gives what it received.
    std::string Forward(ScriptedServer& peer, const char* url) {
        // No client callback is given, only the reply handler, so an answer shows up in relayed_
        // and is not written to the browser. An empty result means that the peer received nothing.
        EXPECT_EQ(VlmZymoProxy(request_, peer.Address(), peer.Port(), url, nullptr, &relayed_, Relay), 0);
        auto requests = peer.Requests();
        return requests.empty() ? std::string() : requests[0];
    }

    ZymoSession session_{};
    Relayed relayed_;
};

TEST_F(ProxyTest, ForwardedRequestCarriesOnlyTheProxysIdentity) {
    ScriptedServer peer(ScriptedServer::Answer("HTTP/1.0 200 OK\r\nContent-length: 2\r\n\r\nok"));
    ASSERT_TRUE(peer.Ok());
    request_->Session = &session_;
    VlmZymoPutServerVariable(request_, "REQUEST_METHOD", "", "GET", 1);
    const std::string token = std::string(kTokenName) + std::string(56, 'a');
    // The unrelated cookie in front shows that the proxy replaces just its own token and keeps the
    // rest of the header.
    const std::string cookie = "other=1; " + token;
    Header("Host", "127.0.0.1:2381");
    Header("Cookie", cookie.c_str());
    // A browser's own copies of the proxy's headers, in other spellings too.
    for (const char* name : {"Tarvex-WBEM-UserName", "tarvex-wbem-accountname", "Tarvex-WBEM-Flags",
                             "TARVEX-HTTPSERVERVERSION", "Tarvex-Original-Protocol", "File-Redirect"}) {
        // The value differs from the session's name, so a copy that slipped through would show up
        // as a second or wrong value below.
        Header(name, "administrator");
    }
    std::string sent = Forward(peer, "/ECHOB/x?a=1");
    EXPECT_EQ(sent.rfind("GET /ECHOB/x?a=1 HTTP/1.0\r\n", 0), 0u) << sent;
    EXPECT_EQ(Values(sent, "Host"), std::vector<std::string>{"127.0.0.1:2381"});
    EXPECT_EQ(Values(sent, "Tarvex-WBEM-UserName"), std::vector<std::string>{"operator"});
    // The proxy sets neither this header nor the flags here, so the browser's copies have to
    // vanish without a replacement.
    EXPECT_TRUE(Values(sent, "Tarvex-WBEM-AccountName").empty());
    EXPECT_TRUE(Values(sent, "Tarvex-WBEM-Flags").empty());
    EXPECT_EQ(Values(sent, "File-Redirect"), std::vector<std::string>{"Allowed"});
    EXPECT_EQ(Values(sent, "Tarvex-HTTPServerVersion"), std::vector<std::string>{"0040050001"});
    EXPECT_EQ(Values(sent, "Tarvex-Original-Protocol"), std::vector<std::string>{"HTTP"});
    auto cookies = Values(sent, "Cookie");
    ASSERT_EQ(cookies.size(), 1u);
    ASSERT_EQ(cookies[0].rfind("other=1; Tarvex-ZYMD=", 0), 0u);
    // Nine is the length of "other=1; ", so the offsets that follow count from the start of the
    // token.
    std::string forwarded = cookies[0].substr(9);
    EXPECT_EQ(forwarded.size(), 116u);
    // The four digits at offset 32 are the token's type: 3 for a forwarded request, where the
    // remote login further down expects 2.
    EXPECT_EQ(forwarded.substr(32, 4), "0003");
    EXPECT_EQ(forwarded.substr(68, 8), "00000007") << "the session's current sequence number";
    EXPECT_EQ(relayed_.replies, 1);
    EXPECT_EQ(relayed_.status, 200);
}

TEST_F(ProxyTest, BodyGoesFromTheCacheFileOrFromMemory) {
    ScriptedServer peer(ScriptedServer::Answer("HTTP/1.0 200 OK\r\n\r\n"));
    ASSERT_TRUE(peer.Ok());
    VlmZymoPutServerVariable(request_, "REQUEST_METHOD", "", "POST", 1);
    // The method is set both here and as a server variable, so that the request is a POST
    // whichever of the two is read.
    request_->Method = kMethodPost;
    Header("Content-Length", "7");
    std::string file = folder_ + "/body";
    // The stream is a temporary that closes at the end of this statement, so the seven bytes are
    // on disk before the request is forwarded.
    std::ofstream(file) << "a=1&b=2";
    request_->BodyFile = file.data();
    std::string sent = Forward(peer, "/ECHOB/post");
    // The request only borrowed the string's buffer. With the file gone, the second half has to
    // take its body from memory.
    request_->BodyFile = nullptr;
    EXPECT_EQ(sent.rfind("POST /ECHOB/post HTTP/1.0\r\n", 0), 0u) << sent;
    EXPECT_TRUE(Values(sent, "Tarvex-WBEM-UserName").empty()) << "no session, no user";
    EXPECT_EQ(sent.substr(sent.size() - 7), "a=1&b=2");

    ScriptedServer second(ScriptedServer::Answer("HTTP/1.0 200 OK\r\n\r\n"));
    char body[] = "c=3&d=4";
    request_->Request = body;
    // Seven leaves out the array's closing zero byte and still agrees with the Content-Length
    // header set for the first body.
    request_->RequestLength = 7;
    request_->DataSize = 7;
    sent = Forward(second, "/ECHOB/post");
    request_->Request = nullptr;
    EXPECT_EQ(sent.substr(sent.size() - 7), "c=3&d=4");
}

// The "/" extension's forwarding: the agent sees the URL with its query and no body, and its
// answer reaches the browser.
TEST_F(ProxyTest, AgentsAnswerReachesTheBrowser) {
    ScriptedServer peer(ScriptedServer::Answer("HTTP/1.0 200 OK\r\nContent-length: 5\r\nX-Agent: b\r\n\r\nhello"));
    ASSERT_TRUE(peer.Ok());
    ParseLines(request_, "GET /ECHOB/x?a=1 HTTP/1.0", {"Accept: */*"});
    IsapiECB ecb{};
    ecb.ConnID = request_;
    char host[] = "127.0.0.2";
    // Success is 1 here, the opposite of VlmZymoProxy, which gives 0 when the request was
    // forwarded.
    ASSERT_EQ(VlmZymoSetupProxy(&ecb, host, peer.Port()), 1);
    ASSERT_EQ(peer.Requests().size(), 1u);
    const std::string sent = peer.Requests()[0];
    EXPECT_EQ(sent.rfind("GET /ECHOB/x?a=1 HTTP/1.0\r\n", 0), 0u) << sent;
    EXPECT_EQ(sent.substr(sent.size() - 4), "\r\n\r\n") << "a query is no body";
    std::string browser = Received();
    EXPECT_EQ(browser.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << browser;
    EXPECT_NE(browser.find("X-Agent: b\r\n"), std::string::npos);
    EXPECT_EQ(browser.substr(browser.size() - 5), "hello");

    int port = 0;
    {
        // The server lives only in this block. Its port number is kept as one where no scripted
        // server listens any more.
        ScriptedServer gone(ScriptedServer::Answer(""));
        port = gone.Port();
    }
    EXPECT_EQ(VlmZymoSetupProxy(&ecb, host, port), 0) << "the caller answers 503";
}

TEST_F(ProxyTest, AgentThatDoesNotAnswerIsReported) {
    int port = 0;
    {
        ScriptedServer gone(ScriptedServer::Answer(""));
        port = gone.Port();
    }
    EXPECT_EQ(VlmZymoProxy(request_, OSInetAddr("127.0.0.2"), port, "/ECHOB/x", nullptr, &relayed_, Relay), 1);
    // A failed connection is reported by the result alone; the reply handler is not called.
    EXPECT_EQ(relayed_.replies, 0);
}

// A tag of an extension another agent serves is asked of that agent; its answer's body is the
// request's tag file.
TEST_F(ProxyTest, RemoteTagsAskTheAgentThatServesTheExtension) {
    // One answer of the agent and what must come of it. The last field is the start of the request
    // the agent should have received, which depends on the tag's value: "?Seven" without one,
    // "?Seven=3" with "3".
    struct Case {
        const char* what;
        std::string answer;
        const char* value;  // the request's current tag value
        bool ran;
        const char* line;
    } cases[] = {
        {"value", "HTTP/1.0 200 OK\r\nContent-length: 12\r\n\r\nremote seven", nullptr, true,
         "GET /Proxy/LookupTag/ECHOB?Seven HTTP/1.0\r\n"},
        {"value with the tag's own", "HTTP/1.0 200 OK\r\n\r\nremote seven", "3", true,
         "GET /Proxy/LookupTag/ECHOB?Seven=3 HTTP/1.0\r\n"},
        {"not found", "HTTP/1.0 404 Not Found\r\nContent-length: 4\r\n\r\nnone", nullptr, false,
         "GET /Proxy/LookupTag/ECHOB?Seven HTTP/1.0\r\n"},
        {"no body", "HTTP/1.0 200 OK\r\nContent-length: 0\r\n\r\n", nullptr, false,
         "GET /Proxy/LookupTag/ECHOB?Seven HTTP/1.0\r\n"},
    };
    // A POST page asks with GET and sends none of its own body.
    VlmZymoPutServerVariable(request_, "REQUEST_METHOD", "", "POST", 1);
    request_->Method = kMethodPost;
    char body[] = "c=3";
    request_->Request = body;
    request_->DataSize = 3;
    IsapiECB ecb{};
    ecb.ConnID = request_;
    uint32_t flags = 0;
    ZYMOIsapiReference* b = AddExtension("/ECHOB", folder_ + "/ext", 0, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer agent(ScriptedServer::Answer(c.answer), "127.0.0.1");
        ASSERT_TRUE(agent.Ok());
        // Every case has a new agent on its own port, so the extension's entry, which holds the
        // port as text, is pointed at it each time.
        std::snprintf(b->HostInetPort, sizeof b->HostInetPort, "%u", agent.Port());
        request_->CurrentTagValue = c.value != nullptr ? const_cast<char*>(c.value) : nullptr;
        // Cleared so that a file name found after the call comes from this case and not from an
        // earlier one.
        request_->TagFileName = nullptr;
        EXPECT_EQ(RunRemoteExtensionTag(&ecb, "/ECHOB", "Seven", &flags, 0), c.ran);
        ASSERT_EQ(agent.Requests().size(), 1u);
        EXPECT_EQ(agent.Requests()[0].rfind(c.line, 0), 0u) << agent.Requests()[0];
        // Nothing follows the blank line, so the page's own "c=3" was not sent along.
        EXPECT_EQ(agent.Requests()[0].substr(agent.Requests()[0].size() - 4), "\r\n\r\n");
        if (c.ran) {
            ASSERT_NE(request_->TagFileName, nullptr);
            EXPECT_EQ(ReadFile(request_->TagFileName), "remote seven");
        }
    }
    request_->CurrentTagValue = nullptr;
    // The body is a local array, and the request outlives it.
    request_->Request = nullptr;
    // Text that would change the request line is not sent.
    ScriptedServer agent(ScriptedServer::Answer(cases[0].answer), "127.0.0.1");
    // A live agent is reachable for these names, so an empty request list shows that they were
    // turned down before sending, not that a connection failed.
    std::snprintf(b->HostInetPort, sizeof b->HostInetPort, "%u", agent.Port());
    // Sent as it stands, the second name would end the request line early and add a header line
    // "X: y"; the others hold a space, a query separator or tag brackets.
    for (const char* name : {"Se ven", "Seven HTTP/1.0\r\nX: y", "a&b", "<!.x>"}) {
        EXPECT_FALSE(RunRemoteExtensionTag(&ecb, "/ECHOB", name, &flags, 0)) << name;
    }
    EXPECT_TRUE(agent.Requests().empty());
}

}  // namespace

// ---- remote login against a scripted older agent on 127.0.0.2:2301 ------------------------

namespace {

const std::string kFirstToken = std::string(kTokenName) + std::string(56, '1');
// The fill differs from the first token's, so a test can tell the login's cookie from the one that
// came with the login page.
const std::string kLoginToken = std::string(kTokenName) + std::string(56, '2');

// An agent of version 3.1: the login page gives a cookie, "/proxy/loginresponse" answers with
// the status of the case, "/vlmlogout.htm" sends back to the login page.
ScriptedServer::Script OlderAgent(int loginStatus) {
    // The status is captured by value because the script runs after this function has returned.
    // The space after each path makes the match cover the whole path, without a query.
    return [loginStatus](int fd, const std::string& head) {
        std::string answer;
        if (head.rfind("GET /vlmlogin.htm ", 0) == 0) {
            answer =
                "HTTP/1.0 200 OK\r\nServer: TarvexHTTPServer/3.1\r\nSet-Cookie: " + kFirstToken + "; path=/\r\n\r\n";
        } else if (head.rfind("GET /proxy/loginresponse ", 0) == 0) {
            answer = "HTTP/1.0 " + std::to_string(loginStatus) + " X\r\n";
            // Only a successful login hands out the second cookie; with other statuses the client
            // has no token to return.
            if (loginStatus == 200) answer += "Set-Cookie: " + kLoginToken + "; path=/\r\n";
            answer += "\r\n";
        } else if (head.rfind("GET /vlmlogout.htm ", 0) == 0) {
            answer = "HTTP/1.0 302 Found\r\nLocation: /vlmlogin.htm\r\n\r\n";
        } else {
            answer = "HTTP/1.0 404 Not Found\r\n\r\n";
        }
        ScriptedServer::SendAll(fd, answer);
    };
}

class RemoteLoginTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        if (!SpoolIsIsolated()) GTEST_SKIP() << "run in its own namespaces (harness/isolated.sh)";
        server_->HostNetIp = OSInetAddr("127.0.0.1");
        // The limits are shared by reference, so the old ones are kept here and put back after the
        // test.
        saved_ = ClientLimitsInUse();
        ClientLimitsInUse().ReceiveTimeoutSeconds = 1;
    }
    void TearDown() override {
        ClientLimitsInUse() = saved_;
        RequestTest::TearDown();
    }
    ClientLimits saved_;
};

int Count(const std::vector<std::string>& requests, const std::string& start) {
    int n = 0;
    // Searching backwards from position 0 can match only at the start, so this counts requests
    // that begin with the text.
    for (const std::string& r : requests) n += r.rfind(start, 0) == 0 ? 1 : 0;
    return n;
}

TEST_F(RemoteLoginTest, OlderAgentLogsInWithATokenInsteadOfThePassword) {
    ScriptedServer agent(OlderAgent(200), "127.0.0.2", 2301);
    ASSERT_TRUE(agent.Ok());
    char token[200];
    uint32_t length = sizeof token;
    ASSERT_EQ(ZYMORemoteTavLogin(server_, "127.0.0.2", "admin", "se&cr=et", token, &length), kRemoteLoginDone);
    EXPECT_EQ(std::string(token), kLoginToken);
    // On success the length leaves out the zero byte; the call with the small buffer below reports
    // one more, the size needed with it.
    EXPECT_EQ(length, kLoginToken.size());
    auto requests = agent.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string& login = requests[1];
    auto cookies = Values(login, "Cookie");
    ASSERT_EQ(cookies.size(), 1u);
    // The login answers the cookie from the login page with a token made from that cookie, the
    // user and the password, so the first request must come before this one.
    EXPECT_EQ(cookies[0], VlmZymoManufactureSecurityToken(kFirstToken.c_str(), "admin", "se&cr=et"));
    EXPECT_EQ(cookies[0].substr(32, 4), "0002");
    EXPECT_EQ(Values(login, "Tarvex-WBEM-UserName"), std::vector<std::string>{"admin"});
    EXPECT_EQ(login.find("se&cr=et"), std::string::npos) << "the password never crosses the plain connection";

    char small[10];
    // The length is both input and output, so it has to be set again before each call. Ten bytes
    // cannot hold a token with 56 digits after its name.
    length = sizeof small;
    EXPECT_EQ(ZYMORemoteTavLogin(server_, "127.0.0.2", "admin", "secret", small, &length), kRemoteLoginBufferTooSmall);
    EXPECT_EQ(length, kLoginToken.size() + 1);
    EXPECT_EQ(ZYMORemoteTavLogout(server_, "127.0.0.2"), 0);
}

TEST_F(RemoteLoginTest, ResultsOfLoginsThatFail) {
    struct Case {
        const char* name;
        int loginStatus;  // 0: no agent
        const char* userId;
        std::string password;
        int result;
        int attempts;  // loginresponse requests made
    };
    // A 403 is tried three times before the login gives up, while a 400 ends it after one attempt;
    // both give the same result.
    const Case cases[] = {
        {"no user id", 200, "", "secret", kRemoteLoginMissing, 0},
        {"no password", 200, "admin", "", kRemoteLoginMissing, 0},
        {"too long together", 200, "u23456789012345678901234567890123456789012345678901234567890",
         std::string(200, 'p'), kRemoteLoginTooLong, 0},
        {"refused", 403, "admin", "wrong", kRemoteLoginRefused, 3},
        {"bad request stops", 400, "admin", "wrong", kRemoteLoginRefused, 1},
        {"no agent", 0, "admin", "secret", kRemoteLoginNoAnswer, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ScriptedServer> agent;
        // The agent is destroyed at the end of each pass, which frees the fixed address and port
        // for the next case.
        if (c.loginStatus != 0) agent = std::make_unique<ScriptedServer>(OlderAgent(c.loginStatus), "127.0.0.2", 2301);
        char token[200];
        uint32_t length = sizeof token;
        EXPECT_EQ(ZYMORemoteTavLogin(server_, "127.0.0.2", c.userId, c.password.c_str(), token, &length), c.result);
        if (agent == nullptr) continue;
        auto requests = agent->Requests();
        EXPECT_EQ(Count(requests, "GET /proxy/loginresponse "), c.attempts);
        if (c.attempts == 0) {
            // Missing or overlong arguments are caught before any traffic: not even the login page
            // is fetched.
            EXPECT_TRUE(requests.empty());
        }
    }
}

TEST_F(RemoteLoginTest, LoginPageThatDoesNotAnswerGivesFour) {
    ScriptedServer agent(ScriptedServer::Answer("HTTP/1.0 404 Not Found\r\n\r\n"), "127.0.0.2", 2301);
    char token[200];
    uint32_t length = sizeof token;
    // An agent that answers without a login page gives 4, unlike an absent agent, which gives 1
    // above. Logout reports the same 4.
    EXPECT_EQ(ZYMORemoteTavLogin(server_, "127.0.0.2", "admin", "secret", token, &length), kRemoteLoginNoPage);
    EXPECT_EQ(ZYMORemoteTavLogout(server_, "127.0.0.2"), kRemoteLoginNoPage);
}

}  // namespace
