// End-to-end tests of the request path: a server on its fixed ports with one extension, asked
// with curl (path as is) and with raw sockets for malformed input.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "config/ExtensionRegistry.h"
#include "core/MemoryPool.h"
#include "core/HttpRequest.h"
#include "http/IsapiEcb.h"
#include "core/WorkingSet.h"
#include "pages/PageEngine.h"
#include "config/ServerOptions.h"
#include "http/ZymoServer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The fixture writes below this folder, so the kind of file system mounted on it decides whether
// the tests may run at all.
constexpr const char* kSpool = "/var/spool/tarvex";
constexpr const char* kBase = "/var/spool/tarvex/site";
// A request on the plain port without this header gets the page that points to HTTPS, so Curl adds
// it by default and the raw requests that want the file itself spell it out.
constexpr const char* kAgentHeader = "Tarvex-HTTPServerVersion: 1";

// A failing statfs, for example when the folder does not exist, counts as not isolated, because
// the type is looked at only after the call succeeded.
bool SpoolIsIsolated() {
    constexpr long kTmpfsMagic = 0x01021994;
    struct statfs status {};
    return statfs(kSpool, &status) == 0 && status.f_type == kTmpfsMagic;
}

// A test program started outside its namespaces (as ctest starts it) runs itself again inside
// them, so the server keeps its fixed ports and folders.
const bool gInsideNamespaces = [] {
    // This runs while globals are initialised, before main. The variable marks the second run: if
    // the launcher gives no tmpfs, the program goes on and the tests skip instead of starting
    // itself again without end.
    if (SpoolIsIsolated() || std::getenv("WEBREQUEST_ISOLATED") != nullptr) return true;
    setenv("WEBREQUEST_ISOLATED", "1", 1);
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    // The kernel ends each argument with a zero byte. For "prog\0--x\0" (9 bytes) the first round
    // takes 0 to 4 and moves to 5, the second takes 5 to 8 and moves to 9, which ends the loop
    // with two words.
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\0', at);
        words.push_back(all.substr(at, end - at));
        at = end == std::string::npos ? all.size() : end + 1;
    }
    // The array holds bare pointers into launcher, self and words, so those strings must stay
    // alive and unchanged until execv.
    std::vector<char*> argv;
    std::string launcher = WEBREQUEST_ISOLATED_LAUNCHER;
    // The link gives the full path of the running program, while the first word of the command
    // line may be relative or a bare name. It takes the place of words[0], so the copy below
    // starts at 1 and test filters are kept.
    std::string self = fs::read_symlink("/proc/self/exe");
    argv.push_back(launcher.data());
    argv.push_back(self.data());
    for (size_t i = 1; i < words.size(); ++i) argv.push_back(words[i].data());
    argv.push_back(nullptr);
    // On success this call does not return: the process image is replaced, and the environment
    // with the marker set above goes along.
    execv(launcher.c_str(), argv.data());
    return false;  // the launcher is missing: the tests skip themselves
}();

void WriteFile(const std::string& path, const std::string& text) {
    // Parent folders are made on demand and an existing file is replaced, so each set-up starts
    // from the same contents.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// ---- the test extension ------------------------------------------------------------------

int EchoValue(IsapiECB* ecb, ZymoTagWriter writer, int) {
    char* value = nullptr;
    // The value comes back through the last argument. It starts as null, so a tag without a value
    // is written as "[]", while <!.EchoValue=one> gives "[one]". The brackets let a test tell an
    // expanded tag from copied text.
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_GET_FORM_VALUE, nullptr, nullptr, &value);
    return writer(ecb, "[%s]", value != nullptr ? value : "") >= 0 ? 1 : 0;
}
// The output is itself a tag. The template test expects "[inner]" in its place, so what a handler
// writes must be expanded again.
int WriteTagText(IsapiECB* ecb, ZymoTagWriter writer, int) { return writer(ecb, "%s", "<!.EchoValue=inner>") >= 0; }
// A handler that writes its own tag twice: each expansion doubles the tags left.
int WriteSelfTwice(IsapiECB* ecb, ZymoTagWriter writer, int) { return writer(ecb, "%s", "<!.Double><!.Double>") >= 0; }
// The same, taking its time and counting its calls.
std::atomic<int> gSlowCalls{0};
// The delay stretches the render so that a client can leave in the middle of it. The counter is
// atomic because the test reads it while the server is still calling the handler.
int SlowSelfTwice(IsapiECB* ecb, ZymoTagWriter writer, int) {
    ++gSlowCalls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return writer(ecb, "%s", "<!.SlowDouble><!.SlowDouble>") >= 0;
}

// The row with the empty name and null handler closes the table, so new tags go before it.
const ZymoTagRow kTags[] = {{"EchoValue", EchoValue},
                            {"WriteTag", WriteTagText},
                            {"Double", WriteSelfTwice},
                            {"SlowDouble", SlowSelfTwice},
                            {"", nullptr}};

IsapiProperty kProperties[] = {
    {kIsapiPropertySize, "GENERIC", 0, nullptr, 4, 4},
    {kIsapiPropertySize, "/TEST/OPEN.HTM", 0, nullptr, 1, 1},
    {0, nullptr, 0, nullptr, 0, 0},
};

// Calls of "/TEST/slow" under way, and the most seen at once.
std::atomic<int> gInFlight{0};
std::atomic<int> gMostInFlight{0};

// The length is checked first because text.size() - n is unsigned and would wrap for a text
// shorter than the suffix, such as "a" against ".htm".
bool EndsWith(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The page is sent with the tag table, so tags inside it are expanded: "buffer <!.EchoValue=q>"
// reaches the client as "buffer [q]". The length goes by pointer and leaves out the closing zero
// byte.
void SendBuffer(IsapiECB* ecb, const std::string& page) {
    uint32_t length = static_cast<uint32_t>(page.size());
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_BUFFER_FORM, const_cast<ZymoTagRow*>(kTags), &length,
                               const_cast<char*>(page.c_str()));
}

// Forms are rendered (2001), "/TEST/asform/" files are always rendered (2013), "/TEST/typed.txt"
// is sent with a content type of its own (2011, 2000), "/TEST/buffer"
// answers with a page buffer (2015) after a content type (2011) and a header (2012),
// "/TEST/rights" shows the rights of two properties (2005); everything else is sent as the file
// the URL maps to (2000); "/TEST/slow" takes its time and counts the calls under way;
// "/TEST/write" writes its bytes itself.
uint32_t TestExtension(IsapiECB* ecb) {
    // The order of the branches matters: exact paths come first, then the asform prefix, then the
    // endings. A path like "/TEST/asform/x.htm" is therefore sent with the as-form code and not as
    // a generic form.
    std::string path = ecb->lpszPathInfo;
    HTTPRequest* c = ecb->ConnID;
    if (path == "/TEST/buffer") {
        // The page buffer sent afterwards is expected to arrive as text/html, so this type must
        // give way while the added header stays. The test of the support codes checks both.
        ecb->ServerSupportFunction(c, HSE_REQ_SET_CONTENT_TYPE, const_cast<char*>("text/plain"), nullptr, nullptr);
        ecb->ServerSupportFunction(c, HSE_REQ_ADD_HTTP_HEADER, const_cast<char*>("X-Echo: seen"), nullptr, nullptr);
        SendBuffer(ecb, std::string("buffer <!.EchoValue=") + ecb->lpszQueryString + ">");
    } else if (path == "/TEST/write") {
        // "bare bytes" is 4 + 1 + 5 = 10 characters. The number must follow the text if that is
        // changed.
        uint32_t size = 10;
        ecb->WriteClient(c, "bare bytes", &size, 0);
    } else if (path == "/TEST/slow") {
        // The increment returns the count with this call included, so a call that runs alone sees
        // 1.
        int now = ++gInFlight;
        int seen = gMostInFlight.load();
        // Raises the maximum without a lock. With now at 2 and seen at 1, if another call stores 3
        // first, the exchange fails and loads 3 into seen; 2 > 3 is false and the larger value
        // stays. A spurious failure only costs one more round.
        while (now > seen && !gMostInFlight.compare_exchange_weak(seen, now)) {
        }
        // Long enough for the five clients of the serial test to overlap here if the server let
        // them in together.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        --gInFlight;
        SendBuffer(ecb, "slow");
    } else if (path == "/TEST/rights") {
        // Both start at zero, so a call that writes no rights shows up as 00000000 in the answer.
        uint32_t generic = 0;
        uint32_t open = 0;
        ecb->ServerSupportFunction(c, HSE_REQ_CHECK_SECURITY, const_cast<char*>("GENERIC"), nullptr, &generic);
        ecb->ServerSupportFunction(c, HSE_REQ_CHECK_SECURITY, const_cast<char*>("/TEST/OPEN.HTM"), nullptr, &open);
        // The text needs 7 + 8 + 1 + 8 = 24 characters and a closing zero byte, well within the
        // 64.
        char text[64];
        std::snprintf(text, sizeof text, "rights %08X %08X", generic, open);
        SendBuffer(ecb, text);
    } else if (path == "/TEST/typed.txt") {
        // The type is set before the file is sent, so that it stands in the headers. Without it a
        // .txt file goes out as text/plain, as a.txt does.
        ecb->ServerSupportFunction(c, HSE_REQ_SET_CONTENT_TYPE, const_cast<char*>("application/x-test"), nullptr,
                                   nullptr);
        ecb->ServerSupportFunction(c, HSE_REQ_SEND_GENERIC_FILE, nullptr, nullptr, nullptr);
    } else if (path.rfind("/TEST/asform/", 0) == 0) {
        ecb->ServerSupportFunction(c, HSE_REQ_SEND_AS_FORM, const_cast<ZymoTagRow*>(kTags), nullptr, nullptr);
    } else if (EndsWith(path, ".htm") || EndsWith(path, "/")) {
        // The URL ending need not be that of the file: "/TEST/tags.htm" is rendered from tags.frm
        // and "/TEST/sub/" from sub/index.frm, while "/TEST/" comes from default.htm.
        ecb->ServerSupportFunction(c, HSE_REQ_SEND_GENERIC_FORM, const_cast<ZymoTagRow*>(kTags), nullptr, nullptr);
    } else {
        ecb->ServerSupportFunction(c, HSE_REQ_SEND_GENERIC_FILE, nullptr, nullptr, nullptr);
    }
    // Reported for every path, whatever the support calls returned, so a test has to judge by the
    // response the client receives.
    return kHseStatusSuccess;
}

// ---- clients -------------------------------------------------------------------------------

std::string Run(const std::string& command) {
    // Output is collected by byte count, so zero bytes survive. The exit code of the command is
    // dropped: a curl that fails or cannot start appears as an empty or partial response, which
    // then fails the status check.
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The whole response (status line, headers, body) of curl for a URL path, as another agent.
std::string Curl(const std::string& path, const std::string& options = "", bool asAgent = true) {
    // Without --path-as-is curl would resolve "/x/../" itself and the server would never see the
    // dots. The URL stands in single quotes so that the shell leaves <, > and & alone; a path or
    // header given here must therefore not contain a single quote.
    std::string command = "curl -s -i --max-time 120 --path-as-is " + options;
    if (asAgent) command += std::string(" -H '") + kAgentHeader + "'";
    return Run(command + " 'http://127.0.0.1:2301" + path + "'");
}

// Without a line end the whole text is returned, so an empty response gives an empty status line.
std::string StatusLine(const std::string& response) { return response.substr(0, response.find("\r\n")); }

// Everything after the first blank line. A response without one gives the same empty string as a
// response with an empty body.
std::string Body(const std::string& response) {
    size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? "" : response.substr(end + 4);
}

// The leading line end keeps the match to whole header names, and the name is compared with its
// case. For "X-Echo" the value starts 2 + 6 + 2 = 10 bytes after the match. A missing header and
// an empty one both give an empty string.
std::string Header(const std::string& response, const std::string& name) {
    size_t at = response.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    size_t start = at + name.size() + 4;
    return response.substr(start, response.find("\r\n", start) - start);
}

// Returns a connected socket that the caller must close, or -1 when the connection was refused.
int Connect() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(2301);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends the bytes (stopping quietly when the server closes first) and reads until the server
// closes or the time runs out; returns what came back, and whether the server closed.
std::string SendRaw(const std::string& bytes, int seconds, bool* closed = nullptr) {
    int fd = Connect();
    // The marker equals no status line a test expects. The closed flag is left as it was, so
    // callers start it as false.
    if (fd < 0) return "<no connection>";
    // The limit holds for each recv and starts anew with every piece received, so a slow but
    // steady answer may take longer in total.
    timeval timeout{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // Sending has its own thread because the server may answer and stop reading before it has
    // taken all the bytes. With one thread, a blocked send would keep the answer from being read.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a signal that ends the
    // process.
    std::thread writer([&] {
        size_t at = 0;
        while (at < bytes.size()) {
            ssize_t n = send(fd, bytes.data() + at, std::min<size_t>(65536, bytes.size() - at), MSG_NOSIGNAL);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
    });
    std::string answer;
    char buffer[4096];
    ssize_t n = 0;
    for (;;) {
        n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    // Taken before the calls below can change errno. A result of 0 is an orderly close and an
    // error such as a reset also means the server ended the connection; only a timeout counts as
    // still open.
    const bool timedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    // The shutdown wakes a writer that is still blocked in send, so the join can finish. The
    // descriptor is closed only after the join, otherwise its number could be reused while the
    // writer still sends on it.
    shutdown(fd, SHUT_RDWR);
    writer.join();
    close(fd);
    if (closed != nullptr) *closed = !timedOut;
    return answer;
}

// True once the condition holds, looked at every 200 ms; false when the time ran out first.
template <typename Condition>
bool Eventually(Condition condition, double seconds = 120) {
    // The condition is tried before the clock is looked at, so it runs at least once. A condition
    // that takes long itself can overrun the limit, as the time is checked only between tries.
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (condition()) return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// ---- fixture -------------------------------------------------------------------------------

class RequestPathTest : public testing::Test {
protected:
    void SetUp() override {
        // The skip comes before the first write, so nothing outside an isolated spool is touched.
        // It leaves SetUp at once, with server_ still null.
        if (!SpoolIsIsolated()) GTEST_SKIP() << "run in its own namespaces (webserver/harness/isolated.sh)";
        WriteFile(std::string(kBase) + "/a.txt", "plain text\n");
        WriteFile(std::string(kBase) + "/img.gif", "GIF89a");
        WriteFile(std::string(kBase) + "/typed.txt", "typed\n");
        WriteFile(std::string(kBase) + "/default.htm", "the default page\n");
        WriteFile(std::string(kBase) + "/sub/index.frm", "index of <!.EchoValue=sub>\n");
        WriteFile(std::string(kBase) + "/y.htm", "y page\n");
        WriteFile(std::string(kBase) + "/part.frm", "(included <!.EchoValue=part>)");
        // The letters A to G mark the places between tags, so the rendered text shows which tag
        // produced what.
        WriteFile(std::string(kBase) + "/tags.frm",
                  "A<!.EchoValue=one>B<!#part.frm>C<!^Name>D<!^Missing=dflt>E<!.WriteTag>F<!=Hello>hi<!/Hello>"
                  "G<!.Echo>\n");
        WriteFile(std::string(kBase) + "/asform/raw.txt", "raw <!.EchoValue=rendered>\n");
        // From /var/spool/tarvex/site the four steps up lead to tarvex, spool, var and the root,
        // so the include names the real /etc/passwd. The bracket before the tag shows that the
        // page itself was rendered up to there.
        WriteFile(std::string(kBase) + "/dotdot.frm", "[<!#../../../../etc/passwd>]");
        // This device never comes to an end, so reading it as an include would give an endless
        // page and not just a wrong one.
        WriteFile(std::string(kBase) + "/devzero.frm", "[<!#../../../../dev/zero>]");
        WriteFile(std::string(kBase) + "/absolute.frm", "[<!#/etc/passwd>]");
        WriteFile(std::string(kBase) + "/linked.frm", "[<!#outlink/passwd>]");
        WriteFile(std::string(kBase) + "/twice.frm", "<!.Double>");
        WriteFile(std::string(kBase) + "/slowtwice.frm", "<!.SlowDouble>");
        // Links that leave the served folder, and one that stays in it (left over from an earlier case).
        symlink("/etc", (std::string(kBase) + "/outlink").c_str());
        // When the link is already there, the call fails and leaves it in place, so its result is
        // not looked at and no clean-up is needed between tests.
        symlink("/", (std::string(kBase) + "/rootlink").c_str());
        symlink(kBase, (std::string(kBase) + "/samelink").c_str());
        ZymoSetStartDelay(0);
        ZymoStartupRecord start{};
        start.Size = kStartupRecordSize;
        start.Flags = kStartTryProxyPortFirst;
        std::snprintf(start.ZYMOName, sizeof start.ZYMOName, "%s", "MarketingName:RequestPathTest");
        std::snprintf(start.ExtensionBase, sizeof start.ExtensionBase, "%s", kBase);
        ASSERT_EQ(ZYMOStartupHTTPServer(&start, &server_), kStartOk);
        ASSERT_EQ(VlmZymoConfigureUserOptions(server_, "AnonymousAccess", "enabled"), 1);
        ZYMOIsapiExtension extension{};
        extension.Size = kIsapiExtensionSize;
        std::snprintf(extension.Name, sizeof extension.Name, "%s", "/TEST");
        std::snprintf(extension.UrlBase, sizeof extension.UrlBase, "%s", kBase);
        // Two tests rest on this flag: the one that expects at most one slow call under way, and
        // the one that needs an abandoned render to end before the next request is answered.
        extension.Flags = kExtensionSerialByName;
        // Counts the closing zero row as well as the two named ones, so it must change with
        // kProperties.
        extension.PropertiesCount = 3;
        // The table is a global, so the pointer stays valid for as long as the server runs.
        extension.Properties = kProperties;
        extension.HttpExtensionProc = TestExtension;
        ASSERT_EQ(ZYMORegisterIsapiExtension(server_, &extension), kRegisterOk);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a skip or a failed assertion in SetUp, hence the
        // null check. The shutdown comes after every test because the next one starts a server on
        // the same fixed ports.
        if (server_ != nullptr) ZYMOShutdownHTTPServer(server_);
    }

    WorkingSet* server_ = nullptr;
};

TEST_F(RequestPathTest, StaticFilesComeWithTheirTypesDefaultPagesAndNotModified) {
    struct Case {
        const char* path;
        const char* type;
        const char* body;
    } cases[] = {
        {"/TEST/a.txt", "text/plain", "plain text\n"},
        {"/TEST/img.gif", "image/gif", "GIF89a"},
        {"/TEST/", "text/html", "the default page\n"},
        {"/TEST/sub/", "text/html", "index of [sub]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string response = Curl(c.path);
        EXPECT_EQ(StatusLine(response), "HTTP/1.0 200 Ok");
        EXPECT_EQ(Header(response, "Content-type"), c.type);
        EXPECT_EQ(Body(response), c.body);
        // The length must be that of the body as sent: sub/index.frm has 27 bytes on disk, but its
        // rendered text "index of [sub]" with the newline has 15.
        EXPECT_EQ(Header(response, "Content-length"), std::to_string(std::strlen(c.body)));
    }
    std::string first = Curl("/TEST/a.txt");
    std::string modified = Header(first, "Last-modified");
    // An empty date would make the next request meaningless, so the test stops here.
    ASSERT_FALSE(modified.empty());
    // The server's own date is sent back unchanged, which makes this the case of equal times: that
    // already has to count as not modified.
    std::string again = Curl("/TEST/a.txt", "-H 'If-Modified-Since: " + modified + "'");
    EXPECT_EQ(StatusLine(again), "HTTP/1.0 304 Not Modified");
    EXPECT_EQ(Body(again), "");
    EXPECT_EQ(StatusLine(Curl("/TEST/none.txt")), "HTTP/1.0 404 Not Found");
}

TEST_F(RequestPathTest, RefusalsAnswerWithTheirPages) {
    struct Case {
        std::string path;
        std::string options;
        const char* status;
        // Null where no body can be checked: -I makes curl send a HEAD request, whose response is
        // headers only.
        const char* text;
    } cases[] = {
        {"/TEST/x/../y.htm", "", "HTTP/1.0 403 Forbidden", "Requests are not allowed to access parent directories"},
        {"/TEST/" + std::string(300, 'a') + ".htm", "", "HTTP/1.0 413 Request Uri Too Large",
         "exceeded an internal limit"},
        {"/TEST/a.txt", "-I", "HTTP/1.0 405 Method Not Allowed", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 40));
        std::string response = Curl(c.path, c.options);
        EXPECT_EQ(StatusLine(response), c.status);
        if (c.text != nullptr) {
            EXPECT_NE(Body(response).find(c.text), std::string::npos);
            EXPECT_NE(Body(response).find("Orbek HTTP Server Response"), std::string::npos);
        }
    }
}

TEST_F(RequestPathTest, PlainPortRequestsOfABrowserGetTheHttpsPage) {
    // Leaves out the agent header, so the server must take the client for a browser. The link in
    // the page has to keep both path and query.
    std::string response = Curl("/TEST/a.txt?x=1", "", false);
    EXPECT_EQ(StatusLine(response), "HTTP/1.0 200 Ok");
    EXPECT_NE(response.find("0;URL=https://127.0.0.1:2381/TEST/a.txt?x=1"), std::string::npos);
    EXPECT_NE(response.find("equivalent secure link"), std::string::npos);
    // Host and query are both text the client chooses. "[x]" would show that a tag in the Host
    // header was expanded, and a bare <b> that the query was copied as markup; the check for the
    // escaped form makes sure the query is still shown.
    std::string evil = Curl("/TEST/a.txt?<b>", "-H 'Host: <!.EchoValue=x>'", false);
    EXPECT_EQ(evil.find("[x]"), std::string::npos);
    EXPECT_EQ(evil.find("<b>"), std::string::npos);
    EXPECT_NE(evil.find("&lt;b&gt;"), std::string::npos);
}

TEST_F(RequestPathTest, ExtensionAnswersThroughTheServerSupportCodes) {
    std::string buffer = Curl("/TEST/buffer?q");
    EXPECT_EQ(StatusLine(buffer), "HTTP/1.0 200 Ok");
    EXPECT_EQ(Header(buffer, "X-Echo"), "seen");
    EXPECT_EQ(Header(buffer, "Content-type"), "text/html");
    EXPECT_EQ(Body(buffer), "buffer [q]");

    std::string rights = Curl("/TEST/rights");
    EXPECT_EQ(Body(rights), "rights 80000000 80000003");

    std::string typed = Curl("/TEST/typed.txt");
    EXPECT_EQ(Header(typed, "Content-type"), "application/x-test");
    EXPECT_EQ(Body(typed), "typed\n");

    std::string asForm = Curl("/TEST/asform/raw.txt");
    EXPECT_EQ(Body(asForm), "raw [rendered]\n");
}

TEST_F(RequestPathTest, TemplatesExpandTagsIncludesAndKeepParametersInert) {
    std::string response = Curl("/TEST/tags.htm?Name=%3C!.EchoValue%3Dno%3E");
    EXPECT_EQ(StatusLine(response), "HTTP/1.0 200 Ok");
    // The Name parameter decodes to "<!.EchoValue=no>" and must appear escaped after C rather than
    // as "[no]". Missing has no parameter, so its default "dflt" stands after D; the include after
    // B has its own tag expanded.
    EXPECT_EQ(Body(response), "A[one]B(included [part])C&lt;!.EchoValue=no&gt;DdfltE[inner]FhiG[]\n");
}

TEST_F(RequestPathTest, MalformedInputGetsTheStatusThatNamesItAndOthersAreServed) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* status;
    } cases[] = {
        {"long request line", "GET /" + std::string(100 * 1024, 'a') + " HTTP/1.0\r\n\r\n",
         "HTTP/1.0 413 Request Uri Too Large"},
        {"long header line", "GET /TEST/a.txt HTTP/1.0\r\nX-Long: " + std::string(100 * 1024, 'b') + "\r\n\r\n",
         "HTTP/1.0 413 Request Uri Too Large"},
        {"many headers",
         "GET /TEST/a.txt HTTP/1.0\r\n" +
             [] {
                 // Each of these lines is short, such as "X-Header-0: 1", so the refusal must come
                 // from their number or total and not from the length of one line.
                 std::string h;
                 for (int i = 0; i < 10000; ++i) h += "X-Header-" + std::to_string(i) + ": 1\r\n";
                 return h;
             }() +
             "\r\n",
         "HTTP/1.0 400 Bad Request"},
        {"body over the limit", "POST /TEST/a.txt HTTP/1.0\r\nContent-length: 999999999\r\n\r\nxyz",
         "HTTP/1.0 412 Request Entity Too Large"},
        {"bad If-Modified-Since",
         std::string("GET /TEST/a.txt HTTP/1.0\r\n") + kAgentHeader + "\r\nIf-Modified-Since: Sun Nov\r\n\r\n",
         "HTTP/1.0 200 Ok"},
        {"short If-Modified-Since",
         std::string("GET /TEST/a.txt HTTP/1.0\r\n") + kAgentHeader + "\r\nIf-Modified-Since: x,\r\n\r\n",
         "HTTP/1.0 200 Ok"},
        {"two lengths that differ",
         std::string("POST /TEST/a.txt HTTP/1.0\r\n") + kAgentHeader +
             "\r\nContent-length: 5\r\nContent-length: 50\r\n\r\nhello",
         "HTTP/1.0 400 Bad Request"},
        {"one length twice",
         std::string("POST /TEST/a.txt HTTP/1.0\r\n") + kAgentHeader +
             "\r\nContent-length: 5\r\nContent-length: 5\r\n\r\nhello",
         "HTTP/1.0 200 Ok"},
    };
    // The first four cases carry no agent header, so they must be refused before the server
    // decides whether to show the HTTPS page. The oversized body announces 999999999 bytes and
    // sends 3, so its answer may not wait for the rest. The two malformed dates must be ignored
    // and the file sent in full.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool closed = false;
        std::string answer = SendRaw(c.bytes, 120, &closed);
        EXPECT_TRUE(closed);
        // The refused request is drained a moment before its connection closes, so its answer arrives.
        EXPECT_EQ(StatusLine(answer), c.status);
        // An ordinary request after each case shows that the server still works.
        EXPECT_EQ(StatusLine(Curl("/TEST/a.txt")), "HTTP/1.0 200 Ok");
    }
}

TEST_F(RequestPathTest, ConcurrentRequestsOfOneKeyAndErrorPagesAllComplete) {
    std::vector<std::thread> clients;
    // Sized before the threads start and not resized afterwards, so each thread can write its own
    // element without a lock.
    std::vector<std::string> answers(24);
    for (size_t i = 0; i < answers.size(); ++i) {
        clients.emplace_back([&answers, i] {
            // The remainder by 3 spreads the 24 requests evenly: eight for a missing page, eight
            // for a template and eight for a page buffer.
            answers[i] =
                Curl(i % 3 == 0 ? "/TEST/none.htm" : (i % 3 == 1 ? "/TEST/tags.htm?Name=x" : "/TEST/buffer?b"));
        });
    }
    for (std::thread& t : clients) t.join();
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(StatusLine(answers[i]), i % 3 == 0 ? "HTTP/1.0 404 Not Found" : "HTTP/1.0 200 Ok");
        // The announced length is compared with the bytes received, which would reveal an answer
        // that was cut short or mixed with another.
        EXPECT_EQ(Header(answers[i], "Content-length"), std::to_string(Body(answers[i]).size()));
    }
}

TEST_F(RequestPathTest, RequestsOfAnExtensionThatAsksForItRunOneAtATime) {
    std::vector<std::thread> clients;
    for (int i = 0; i < 5; ++i) clients.emplace_back([] { EXPECT_EQ(Body(Curl("/TEST/slow")), "slow"); });
    for (std::thread& t : clients) t.join();
    // Exactly 1 also proves that the slow branch ran: had no call reached it, the maximum would
    // still be 0.
    EXPECT_EQ(gMostInFlight.load(), 1);
}

TEST_F(RequestPathTest, HalfSentRequestIsClosedWithinTheTimeoutWhileOthersAreServed) {
    int fd = Connect();
    ASSERT_GE(fd, 0);
    // The blank line that ends the headers is missing, so the server has to keep waiting for more.
    std::string part = std::string("GET /TEST/a.txt HTTP/1.0\r\n") + kAgentHeader + "\r\n";
    ASSERT_EQ(send(fd, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
    EXPECT_EQ(StatusLine(Curl("/TEST/a.txt")), "HTTP/1.0 200 Ok");
    // The server closes it; our own limit, well past the server's, would end the wait with an error.
    timeval timeout{8 * kReceiveTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char buffer[256];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    const bool timedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    close(fd);
    // No answer bytes may arrive. Both 0 (closed) and -1 (for example reset) pass here, and the
    // next check rules out that the -1 was only our own limit.
    EXPECT_LE(n, 0);
    EXPECT_FALSE(timedOut);
}

// ---- hostile and unlucky clients --------------------------------------------------------------

// True once an ordinary request is answered (connections may still be ending).
bool Answered() {
    // A curl that gets no answer gives an empty status line, which counts as not yet, so it is
    // tried again.
    return Eventually([] { return StatusLine(Curl("/TEST/a.txt")) == "HTTP/1.0 200 Ok"; });
}

TEST_F(RequestPathTest, ConnectionsThatEndNoLongerCountAgainstThePoolCap) {
    struct Case {
        const char* name;
        int connections;
        const char* sent;  // by each connection before it closes
    } cases[] = {
        {"opened and closed", 80, ""},
        {"slow client", 200, "GET /TEST/a.txt HT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> open;
        for (int i = 0; i < c.connections; ++i) {
            int fd = Connect();
            // A refused connection is passed over; the check below demands that at least 70 were
            // open, so the case still puts a real load on the server.
            if (fd < 0) continue;
            send(fd, c.sent, std::strlen(c.sent), MSG_NOSIGNAL);
            open.push_back(fd);
        }
        EXPECT_GE(open.size(), 70u);
        // Gives the server time to accept the connections, so that closing them ends requests
        // already under way and not just entries in the listening queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (int fd : open) close(fd);
        EXPECT_TRUE(Answered());
        // The count is polled because the server notices closed connections only after a while.
        EXPECT_TRUE(Eventually([this] { return VlmZymoPoolCount(static_cast<int>(server_->PoolRoot)) < 20; }));
    }
}

// Adds up the sizes of the matching files; no match gives 0. The glob record starts zeroed, so it
// can be freed in either case.
long ExtensionFileBytes() {
    glob_t found{};
    long total = 0;
    if (glob("/var/spool/tarvex/wbem/EX*.CFG", 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            struct stat status {};
            if (stat(found.gl_pathv[i], &status) == 0) total += status.st_size;
        }
    }
    globfree(&found);
    return total;
}

// Counts only records with a script name, as the list also holds the extension registered in
// SetUp.
size_t ScriptRecords(WorkingSet* server) {
    size_t count = 0;
    for (ZYMOIsapiReference* r = server->Extensions; r != nullptr; r = r->Next) count += r->Script[0] != '\0';
    return count;
}

TEST_F(RequestPathTest, ScriptUrlsAreKeptInMemoryOnceEachAndBounded) {
    long fileBytes = ExtensionFileBytes();
    // Without a file to measure, the later comparison would be 0 against 0 and prove nothing.
    ASSERT_GT(fileBytes, 0);
    for (int i = 0; i < 2500; ++i) {
        std::string request = "GET /script/s" + std::to_string(i) + ".dll HTTP/1.0\r\n\r\n";
        // SendRaw returns only after the server closed or the time ran out, so the requests run
        // one after the other and connections do not pile up.
        std::string answer = SendRaw(request, 60);
        // The status is checked for i = 0, 500, 1000, 1500 and 2000 only; the other rounds are
        // there to fill the list.
        if (i % 500 == 0) {
            EXPECT_EQ(StatusLine(answer), "HTTP/1.0 404 Not Found") << i;
        }
    }
    // Asks again for the first URL, after 2499 others, to show that the answer is the same however
    // the list was bounded.
    EXPECT_EQ(StatusLine(SendRaw("GET /script/s0.dll HTTP/1.0\r\n\r\n", 60)), "HTTP/1.0 404 Not Found");
    EXPECT_EQ(ExtensionFileBytes(), fileBytes);
    EXPECT_LE(ScriptRecords(server_), kMaxScriptExtensions);
    EXPECT_LT(VlmZymoPoolCount(static_cast<int>(server_->PoolRoot)), 20);
    EXPECT_EQ(StatusLine(Curl("/TEST/a.txt")), "HTTP/1.0 200 Ok");
}

TEST_F(RequestPathTest, AcceptWithoutAFreeDescriptorWaitsInsteadOfSpinning) {
    // The client sockets exist before the descriptors run out; their connections then wait in
    // the listening queue while every accept fails.
    std::vector<int> clients;
    for (int i = 0; i < 2; ++i) clients.push_back(socket(AF_INET, SOCK_STREAM, 0));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. The server
    // runs in this same process, so the limit and the fillers below hit its accept calls too.
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(2301);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the connection from the listening queue, so connect succeeds although
    // the server cannot accept it yet.
    for (int fd : clients) EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    rusage before{};
    // The usage covers all threads of the process. This thread sleeps in between, so the CPU time
    // measured is in effect that of the server.
    getrusage(RUSAGE_SELF, &before);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    for (int fd : fillers) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    double cpu =
        seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime);
    // A loop that retries accept without a pause would use close to one second of CPU in the one
    // second measured.
    EXPECT_LT(cpu, 0.3);
    // The waiting connections are served once descriptors are free again.
    std::string request = std::string("GET /TEST/a.txt HTTP/1.0\r\n") + kAgentHeader + "\r\n\r\n";
    for (int fd : clients) {
        timeval timeout{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        // Zeroed and read one byte short, so the text is always terminated when it is turned into
        // a string.
        char buffer[256] = {};
        ssize_t n = recv(fd, buffer, sizeof buffer - 1, 0);
        EXPECT_GT(n, 0);
        EXPECT_EQ(StatusLine(buffer), "HTTP/1.0 200 Ok");
        close(fd);
    }
}

TEST_F(RequestPathTest, IncludesAndServedFilesStayInsideTheServedFolders) {
    struct Case {
        const char* path;
        const char* status;
        const char* body;  // the body begins with it
    } cases[] = {
        {"/TEST/dotdot.htm", "HTTP/1.0 200 Ok", "[<!-- Error; recursion or other error parsing "},
        {"/TEST/devzero.htm", "HTTP/1.0 200 Ok", "[<!-- Error; recursion or other error parsing "},
        {"/TEST/absolute.htm", "HTTP/1.0 200 Ok", "[<!-- Error; recursion or other error parsing "},
        {"/TEST/linked.htm", "HTTP/1.0 200 Ok", "[<!-- Error; recursion or other error parsing "},
        {"/TEST/rootlink/etc/passwd", "HTTP/1.0 404 Not Found", ""},
        {"/TEST/outlink/passwd", "HTTP/1.0 404 Not Found", ""},
        {"/TEST/samelink/a.txt", "HTTP/1.0 200 Ok", "plain text\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string response = Curl(c.path);
        EXPECT_EQ(StatusLine(response), c.status);
        // Tests that the body begins with the expected text; the empty text of the two 404 cases
        // matches any body.
        EXPECT_EQ(Body(response).rfind(c.body, 0), 0u) << Body(response).substr(0, 200);
        // The passwd file begins with the entry for root, so this text would show that its
        // contents got out. The size limit below does the same for the endless device.
        EXPECT_EQ(response.find("root:"), std::string::npos);
        EXPECT_LT(response.size(), 4096u);
    }
}

TEST_F(RequestPathTest, SelfWritingHandlerEndsWithTheErrorTextWithinThePageLimits) {
    // Unbounded, the page would double its tags 32 times and never end.
    bool closed = false;
    std::string response =
        SendRaw(std::string("GET /TEST/twice.htm HTTP/1.0\r\n") + kAgentHeader + "\r\n\r\n", 300, &closed);
    // The response must end by itself; a render still running after 300 seconds without output
    // would leave this false.
    EXPECT_TRUE(closed);
    EXPECT_EQ(StatusLine(response), "HTTP/1.0 200 Ok");
    EXPECT_NE(Body(response).find("<!-- Error; recursion or other error parsing "), std::string::npos);
    EXPECT_LT(Body(response).size(), kMaxRenderedBytes);
}

TEST_F(RequestPathTest, RenderingStopsWhenTheClientHasGone) {
    // The counter belongs to the whole process, so calls from an earlier run must not count here.
    gSlowCalls = 0;
    int fd = Connect();
    ASSERT_GE(fd, 0);
    std::string request = std::string("GET /TEST/slowtwice.htm HTTP/1.0\r\n") + kAgentHeader + "\r\n\r\n";
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    // The client leaves only after the first handler call, so that the render is known to be under
    // way.
    ASSERT_TRUE(Eventually([] { return gSlowCalls.load() > 0; }));
    close(fd);
    // The render looks for its client every few dozen tags: it ends long before the page's tag
    // limit, which a render that went on would reach only after minutes.
    int settled = -1;
    EXPECT_TRUE(Eventually([&settled] {
        int before = gSlowCalls.load();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        settled = gSlowCalls.load();
        // A call takes about 20 ms, so a render still running would add up to some 50 in this
        // second; an unchanged count means it has stopped.
        return settled == before;
    }));
    EXPECT_LT(settled, static_cast<int>(kMaxRenderedTags) / 4);
    // Requests of the extension run one at a time: the next one is served now.
    EXPECT_EQ(StatusLine(Curl("/TEST/a.txt")), "HTTP/1.0 200 Ok");
}

TEST_F(RequestPathTest, ExtensionBytesGoOnlyToRequestsWithAnHttpVersion) {
    struct Case {
        const char* line;
        bool answered;
    } cases[] = {
        {"GET /TEST/write HTTP/1.0", true},
        {"GET /TEST/write", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Both requests send the same header lines and differ only in the version. For the one
        // without it the test asks only that the extension's bytes are absent, not that the answer
        // is empty.
        std::string answer = SendRaw(std::string(c.line) + "\r\n" + kAgentHeader + "\r\n\r\n", 60);
        EXPECT_EQ(answer.find("bare bytes") != std::string::npos, c.answered) << answer;
    }
}

}  // namespace
