// Tests of responses: status texts, the line formatter, the response page as the announced body,
// bodies from buffers and files, and requests that get no answer.
#include "http/HttpResponse.h"

#include <gtest/gtest.h>

#include <string>

#include "http/HttpFile.h"
#include "http/IsapiEcb.h"
#include "http/RequestTestFixture.h"
#include "core/ZymoStrings.h"

namespace {

// Checks what responses put on the wire, mostly by sending real requests over a socket and
// comparing the bytes that arrive at the other end. GetRequest builds a parsed request with its
// control block and status 200; a test then sets the status, buffer or file it needs, calls a send
// function and collects the peer's bytes with Received. Body and ContentLength take that text
// apart, so the announced length can be held against the bytes that followed.
class ResponseTest : public RequestTest {
protected:
    // Status starts at 200, so a test for another outcome must overwrite it after this call and
    // before sending.
    HTTPRequest* GetRequest(const std::string& line) {
        HTTPRequest* r = NewRequest();
        ParseLines(r, line, {});
        AttachEcb(r);
        r->Status = 200;
        return r;
    }
    static std::string Body(const std::string& response) {
        // The first blank line ends the headers, so blank lines inside a body stay part of it. The
        // 4 skips both CR LF pairs.
        size_t end = response.find("\r\n\r\n");
        return end == std::string::npos ? "" : response.substr(end + 4);
    }
    static long ContentLength(const std::string& response) {
        size_t at = response.find("Content-length: ");
        // The label is 16 characters long with its colon and space, and stol stops at the CR
        // behind the digits. A missing header gives -1, which cannot be mistaken for an empty
        // body's 0.
        return at == std::string::npos ? -1 : std::stol(response.substr(at + 16));
    }
};

TEST(HttpStatusTexts, TableTextsAndClassTextsForOtherCodes) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {200, "Ok"},
        {404, "Not Found"},
        {412, "Request Entity Too Large"},
        {413, "Request Uri Too Large"},
        {450, "Tav Login Required"},
        {510, "Not Extended"},
        {299, "Status Code Class, Success, Code 299"},
        {799, "Status Code Class, Reserved, Code 799"},
        {42, "Status Code Class, Reserved, Code 42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Composed texts need room that lasts until the comparison, so the buffer belongs to the
        // caller.
        char buffer[96];
        EXPECT_STREQ(HttpStatusText(c.code, buffer), c.text);
    }
}

TEST_F(ResponseTest, LineFormatterTakesOnlyItsConversions) {
    // "%3d" pads 7 to three places, giving two spaces before it.
    EXPECT_EQ(VlmZymoSendHttpString(&request_->Socket, nullptr, "A %s %d [%3d]", "x", 12, 7), 1);
    EXPECT_EQ(Received(), "A x 12 [  7]\r\n");
    EXPECT_EQ(VlmZymoSendHttpString(&request_->Socket, nullptr, "B %ld", 5L), 0);
    EXPECT_EQ(VlmZymoSendHttpString(&request_->Socket, nullptr, "C %s", static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(VlmZymoSendHttpString(&request_->Socket, nullptr, nullptr), 0);
    // Nothing arrives from the three refused calls, not even the "B " or "C " in front of the
    // conversion that failed: a line is sent whole or not at all.
    EXPECT_EQ(Received(), "");
}

TEST_F(ResponseTest, ErrorStatusSendsTheResponsePageAsTheBodyItAnnounces) {
    HTTPRequest* r = GetRequest("GET /missing.htm HTTP/1.1");
    r->Status = 404;
    ASSERT_EQ(SendHttpResponse(r), 0);
    std::string response = Received(r);
    // The request came as HTTP/1.1, yet the status line answers with 1.0.
    EXPECT_EQ(response.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u);
    EXPECT_NE(response.find("Content-type: text/html\r\n"), std::string::npos);
    std::string body = Body(response);
    EXPECT_EQ(ContentLength(response), static_cast<long>(body.size()));
    EXPECT_NE(body.find("Orbek HTTP Server Response"), std::string::npos);
    EXPECT_NE(body.find("404 Not Found"), std::string::npos);
    EXPECT_NE(body.find("/missing.htm"), std::string::npos);
    EXPECT_EQ(body.find("<!."), std::string::npos);  // every tag was expanded
}

TEST_F(ResponseTest, RequestLoggingAppendsOneLinePerStatus) {
    server_->StateFlags |= kStateRequestLogging;
    int root = root_;
    server_->RequestLog = VlmZymoStrDup(&root, &server_->PoolGroup, folder_.c_str(), ZYMO_HERE);
    HTTPRequest* r = GetRequest("GET /logged.htm HTTP/1.0");
    r->Status = 404;
    SendHttpStatus(r, 404);
    std::string log = ReadFile(folder_ + "/CONFIG.LOG");
    EXPECT_EQ(log.rfind("7F000001[", 0), 0u) << log;
    EXPECT_NE(log.find("] 404 "), std::string::npos);
    EXPECT_NE(log.find(" 127.0.0.1 GET /logged.htm HTTP/1.0\r\n"), std::string::npos);
}

TEST_F(ResponseTest, UrlInTheResponsePageIsEscaped) {
    // The path holds both markup and a template tag. Escaping turns each "<" into "&lt;", so the
    // tag must come out as plain text and not be expanded while the page is rendered.
    HTTPRequest* r = GetRequest("GET /<script>x<!.StringWorkingSet=WBEMPort> HTTP/1.0");
    r->Status = 404;
    SendHttpResponse(r);
    std::string body = Body(Received(r));
    EXPECT_EQ(body.find("<script>"), std::string::npos);
    EXPECT_NE(body.find("/&lt;script&gt;x&lt;!.StringWorkingSet=WBEMPort&gt;"), std::string::npos);
}

TEST_F(ResponseTest, NotModifiedHasNoBody) {
    std::string path = folder_ + "/page.txt";
    WriteFile(path, "unchanged");
    // The first request exists to learn the file's LastModified text, which the second sends back
    // as If-Modified-Since. Taking it from the server keeps the test independent of the clock and
    // of the date format.
    HTTPRequest* probe = GetRequest("GET /page.txt HTTP/1.0");
    RequestSetText(probe, &probe->FilePath, path.c_str(), ZYMO_HERE);
    ProcessHttpFile(probe);
    HTTPRequest* r = GetRequest("GET /page.txt HTTP/1.0");
    ParseLines(r, "GET /page.txt HTTP/1.0", {std::string("If-Modified-Since: ") + probe->LastModified});
    RequestSetText(r, &r->FilePath, path.c_str(), ZYMO_HERE);
    ProcessHttpFile(r);
    ASSERT_EQ(SendHttpResponse(r), 0);
    std::string response = Received(r);
    EXPECT_EQ(response.rfind("HTTP/1.0 304 Not Modified\r\n", 0), 0u);
    EXPECT_EQ(response.find("Content-length"), std::string::npos);
    EXPECT_EQ(Body(response), "");
    // Without a body the blank line has to be the very end of the response.
    EXPECT_EQ(response.substr(response.size() - 4), "\r\n\r\n");
}

TEST_F(ResponseTest, RequestWithoutVersionGetsNothing) {
    HTTPRequest* r = GetRequest("GET /x.htm");
    r->Status = 404;
    // A request line without a version counts as no HTTP/1.x connection: the call still succeeds,
    // but not a byte goes out.
    EXPECT_EQ(SendHttpResponse(r), 0);
    EXPECT_EQ(Received(r), "");
}

TEST_F(ResponseTest, BuffersAreSentOnlyAsTextAndFilesFromTheirOffset) {
    HTTPRequest* binary = GetRequest("GET /x HTTP/1.0");
    binary->ResponseBuffer = RequestDup(binary, "data", ZYMO_HERE);
    // A buffer is sent as text alone; marked binary, it is refused with its own result code before
    // anything leaves.
    binary->ContentKind = kContentBinary;
    EXPECT_EQ(SendHttpContent(binary), kResultBufferNotText);
    EXPECT_EQ(Received(binary), "");

    std::string path = folder_ + "/file.txt";
    WriteFile(path, "0123456789");
    HTTPRequest* file = GetRequest("GET /file.txt HTTP/1.0");
    RequestSetText(file, &file->FilePath, path.c_str(), ZYMO_HERE);
    // Offset 4 in a ten-byte file leaves the six bytes "456789".
    file->FileOffset = 4;
    EXPECT_EQ(SendHttpContent(file), 0);
    EXPECT_EQ(Received(file), "456789");

    HTTPRequest* beyond = GetRequest("GET /file.txt HTTP/1.0");
    RequestSetText(beyond, &beyond->FilePath, path.c_str(), ZYMO_HERE);
    // Offset 11 lies behind the end of the ten bytes, so the call fails instead of sending an
    // empty body.
    beyond->FileOffset = 11;
    EXPECT_EQ(SendHttpContent(beyond), 1);
    EXPECT_EQ(Received(beyond), "");
}

TEST_F(ResponseTest, HeadersCarryTypeLengthCookieAndExtraHeaders) {
    HTTPRequest* r = GetRequest("GET /x.txt HTTP/1.0");
    r->ResponseBuffer = RequestDup(r, "hello", ZYMO_HERE);
    r->ContentKind = kContentText;
    r->ContentLength = 5;
    RequestSetText(r, &r->ContentType, "text/plain", ZYMO_HERE);
    RequestSetText(r, &r->SetCookie, "a=b", ZYMO_HERE);
    uint32_t ignored = 0;
    // Line breaks inside an added header are dropped, so the two headers passed here arrive joined
    // as one line, "X-One: 1X-Two: 2".
    ServerSupportFunction(r, HSE_REQ_ADD_HTTP_HEADER, const_cast<char*>("X-One: 1\r\nX-Two: 2"), &ignored, nullptr);
    ASSERT_EQ(SendHttpResponse(r), 0);
    std::string response = Received(r);
    EXPECT_EQ(response.rfind("HTTP/1.0 200 Ok\r\n", 0), 0u);
    EXPECT_NE(response.find("Server: TarvexHTTPServer/4.5\r\n"), std::string::npos);
    EXPECT_NE(response.find("Content-length: 5\r\n"), std::string::npos);
    EXPECT_NE(response.find("Set-Cookie: a=b\r\n"), std::string::npos);
    EXPECT_NE(response.find("X-One: 1X-Two: 2\r\n"), std::string::npos);
    EXPECT_EQ(Body(response), "hello");
}

// Status line, headers and body leave in one write, and a file body of several pieces follows
// its headers whole and in order.
TEST_F(ResponseTest, TheAnswerLeavesWithItsBodyInOneWriteAndFilesFollowWhole) {
    HTTPRequest* r = GetRequest("GET /x.txt HTTP/1.0");
    r->ResponseBuffer = RequestDup(r, "hello", ZYMO_HERE);
    r->ContentKind = kContentText;
    r->ContentLength = 5;
    ASSERT_EQ(SendHttpResponse(r), 0);
    char first[4096];
    // One plain read takes the place of Received, which might gather several writes and hide a
    // split. MSG_DONTWAIT makes a missing answer fail the test and not hang it.
    ssize_t n = ::recv(PeerOf(r), first, sizeof first, MSG_DONTWAIT);
    ASSERT_GT(n, 0);
    std::string once(first, static_cast<size_t>(n));
    EXPECT_EQ(once.rfind("HTTP/1.0 200 Ok\r\n", 0), 0u);
    EXPECT_EQ(Body(once), "hello");

    std::string content;
    // Counting up gives "0,1,2,..." until at least 10000 bytes are there. Since the numbers
    // differ, a piece that is lost, repeated or out of order shows up in the comparison.
    for (int i = 0; content.size() < 10000; ++i) content += std::to_string(i) + ",";
    std::string path = folder_ + "/big.txt";
    WriteFile(path, content);
    HTTPRequest* file = GetRequest("GET /big.txt HTTP/1.0");
    RequestSetText(file, &file->FilePath, path.c_str(), ZYMO_HERE);
    ASSERT_EQ(ProcessHttpFile(file), 0);
    ASSERT_EQ(SendHttpResponse(file), 0);
    std::string response = Received(file);
    EXPECT_EQ(ContentLength(response), static_cast<long>(content.size()));
    EXPECT_EQ(Body(response), content);
}

}  // namespace
