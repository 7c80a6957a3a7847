// Tests of the request parser: request lines, header rows, date forms, the limits and the body.
#include "http/HttpParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "http/RequestTestFixture.h"
#include "core/ServerVariables.h"
#include "core/ZymoStrings.h"

namespace {

using ParserTest = RequestTest;

TEST_F(ParserTest, RequestLinesGiveMethodUrlQueryAndVersion) {
    struct Case {
        const char* line;
        uint32_t method;
        const char* fullUri;
        const char* query;
        uint32_t requestLength;
        uint32_t major;
        uint32_t minor;
        const char* pathInfo;
    } cases[] = {
        {"get /index.htm HTTP/1.0", kMethodGet, "/index.htm", "", 0, 1, 0, "/index.htm"},
        {"GET /index.htm", kMethodGet, "/index.htm", "", 0, 0, 0, "/index.htm"},
        {"OPTIONS * HTTP/1.1", kMethodOptions, "*", "", 0, 1, 1, "*"},
        {"GET /a/b?x=1&y=2 HTTP/1.1", kMethodGet, "/a/b", "x=1&y=2", 8, 1, 1, "/a/b"},
        {"POST /script/app.dll/path/x HTTP/1.0", kMethodPost, "/path/x", "", 0, 1, 0, "/path/x"},
        {"HEAD /x.htm HTTP/1.0", kMethodHead, "/x.htm", "", 0, 1, 0, ""},
        {"M-POST /cim HTTP/1.1", kMethodMPost, "/cim", "", 0, 1, 1, "/cim"},
        {"FETCH /x HTTP/1.0", kMethodNone, nullptr, "", 0, 1, 0, ""},  // the version, for its 405
        {"FETCH /x", kMethodNone, nullptr, "", 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        HTTPRequest* r = NewRequest();
        ParseLines(r, c.line, {});
        EXPECT_EQ(r->Method, c.method);
        if (c.fullUri != nullptr) {
            ASSERT_NE(r->FullUri, nullptr);
            EXPECT_STREQ(r->FullUri, c.fullUri);
        }
        EXPECT_STREQ(FindServerVariable(r, "QUERY_STRING"), c.query);
        EXPECT_EQ(r->RequestLength, c.requestLength);
        EXPECT_EQ(r->MajorVersion, c.major);
        EXPECT_EQ(r->MinorVersion, c.minor);
        EXPECT_STREQ(FindServerVariable(r, "PATH_INFO"), c.pathInfo);
    }
}

TEST_F(ParserTest, ScriptRequestsKeepTheScriptReference) {
    ParseLines(request_, "POST /script/app.dll/path/x HTTP/1.0", {});
    ASSERT_NE(request_->CGIReference, nullptr);
    EXPECT_STREQ(request_->CGIReference, "/app.dll");
}

TEST_F(ParserTest, IfModifiedSinceFormsAreNormalisedAndMalformedOnesCountAsAbsent) {
    struct Case {
        const char* value;
        const char* normalised;  // null: absent
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 GMT"},
        {"Sun Nov  6 08:49:37 1994", "Sun, 06 Nov 1994 08:49:37 GMT"},
        {"Sunday, 06-Nov-94 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 GMT"},
        {"Thursday, 06-Nov-69 08:49:37 GMT", "Thu, 06 Nov 2069 08:49:37 GMT"},
        {"", nullptr},
        {"Sun", nullptr},
        {"Sun,", nullptr},
        {"Sun Nov  6 08-49-37 1994", nullptr},
        {"Sun Nov", nullptr},
        {"Sunday 06-Nov-94", nullptr},
        {"Sunday, 06/Nov/94 08:49:37 GMT", nullptr},
        {"Sunday,", nullptr},
        {"Sun, garbage", nullptr},
        {"Sun, 06 Nov 1994 08:49:37 GMT trailing", nullptr},  // only whole dates
        {"Sun Nov  6 08:49:37 1994 more", nullptr},
        {"Sunday, 06-Nov-94 08:49:37 GMTx", nullptr},
        {"Sun Nov  6 08:49:37 199", nullptr},        // a three-digit year
        {"Sun, 32 Nov 1994 08:49:37 GMT", nullptr},  // out of range
        {"Sun, 06 Nov 1994 24:00:00 GMT", nullptr},
        {"Sun, 06 Xyz 1994 08:49:37 GMT", nullptr},
        {"Sun Nov 16 08:49:37 1994", "Sun, 16 Nov 1994 08:49:37 GMT"},
        {"sun, 06 nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 GMT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        HTTPRequest* r = NewRequest();
        ParseLines(r, "GET /x HTTP/1.0", {std::string("If-Modified-Since: ") + c.value});
        if (c.normalised == nullptr) {
            EXPECT_EQ(r->IfModifiedSince, nullptr);
        } else {
            ASSERT_NE(r->IfModifiedSince, nullptr);
            EXPECT_STREQ(r->IfModifiedSince, c.normalised);
        }
    }
    EXPECT_FALSE(NormalizeHttpDate(std::string(300, 'x')).has_value());
    // What comes out is accepted again unchanged.
    for (const Case& c : cases) {
        if (c.normalised == nullptr) continue;
        SCOPED_TRACE(c.normalised);
        EXPECT_EQ(NormalizeHttpDate(c.normalised).value_or("<refused>"), c.normalised);
    }
}

TEST_F(ParserTest, HeaderRowsFillTheRequest) {
    ParseLines(request_, "POST /x HTTP/1.1",
               {"Cookie: a=1", "cookie: b=2", "Authorization: Basic dXNlcjpwYXNz", "Content-type: text/plain",
                "Content-length: 12", "Connection: keep-alive", "Tarvex-HTTPServerVersion: 4", "File-Redirect: yes",
                "Tarvex-WBEM-UserName: " + std::string(40, 'u'), "User-Agent: tester", "X-Other: y"});
    EXPECT_STREQ(FindServerVariable(request_, "HTTP_COOKIE"), "a=1\nb=2");
    EXPECT_STREQ(request_->Credentials, "user:pass");
    EXPECT_STREQ(FindServerVariable(request_, "CONTENT_TYPE"), "text/plain");
    EXPECT_STREQ(FindServerVariable(request_, "CONTENT_LENGTH"), " 12");
    EXPECT_EQ(request_->RequestLength, 12u);
    EXPECT_EQ(request_->KeepAlive, 1u);
    EXPECT_EQ(request_->ForwardFlags, 0x80000004u);
    EXPECT_EQ(std::strlen(request_->ForwardedUserName), 32u);
    EXPECT_STREQ(FindServerVariable(request_, "USER_AGENT"), "tester");
    EXPECT_NE(std::strstr(FindServerVariable(request_, "ALL_HTTP"), "HTTP_X_OTHER: y"), nullptr);
    EXPECT_EQ(request_->LimitFault, static_cast<uint32_t>(kLimitNone));

    HTTPRequest* other = NewRequest();
    ParseLines(other, "GET /x HTTP/1.1", {"Connection: Keep-Alive, TE"});
    EXPECT_EQ(other->KeepAlive, 0u);
}

TEST_F(ParserTest, OverLimitHeadersAndBodiesAreRefusedWithTheirStatus) {
    struct Case {
        std::string header;
        int repeat;
        int status;
    } cases[] = {
        {"Content-length: 99999999999", 1, 412},
        {"Content-length: " + std::to_string(kMaxBodyLength + 1), 1, 412},
        {"Content-length: 12abc", 1, 400},
        {"Content-length: -5", 1, 400},
        {"X-Many: 1", static_cast<int>(kMaxHeaderCount) + 1, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        HTTPRequest* r = NewRequest();
        ParseLines(r, "POST /x HTTP/1.0", {});
        for (int i = 0; i < c.repeat; ++i) {
            std::string h = c.header;
            ParseHttpHeader(h.data(), static_cast<uint32_t>(h.size()), r);
        }
        EXPECT_EQ(LimitFaultStatus(r->LimitFault), c.status);
    }
}

TEST_F(ParserTest, LineReaderSplitsLinesAndStopsAtTheLineLimit) {
    SendToServer("first\r\nsecond\nthird\r\n");
    int root = root_;
    char* line = nullptr;
    uint32_t length = 0;
    const char* expected[] = {"first", "second", "third"};
    for (const char* e : expected) {
        ASSERT_EQ(
            GetHttpElement(request_, request_->Socket, nullptr, &root, &request_->PoolGroup, &request_->DataInBuffer,
                           &request_->DataInSize, &request_->BytesReceived, &request_->ReadPosition, &line, &length, 0),
            0);
        EXPECT_STREQ(line, e);
    }
    HTTPRequest* longLine = NewRequest();
    SendToServer(std::string(kMaxRequestLineLength + 100, 'a') + "\r\n", longLine);
    EXPECT_NE(
        GetHttpElement(longLine, longLine->Socket, nullptr, &root, &longLine->PoolGroup, &longLine->DataInBuffer,
                       &longLine->DataInSize, &longLine->BytesReceived, &longLine->ReadPosition, &line, &length, 0),
        0);
    EXPECT_EQ(LimitFaultStatus(longLine->LimitFault), 413);
    EXPECT_LT(longLine->DataInSize, kMaxRequestLineLength + 2 * 4096);
}

TEST_F(ParserTest, PeerThatClosesEndsTheLineReader) {
    SendToServer("GET /x HT");
    ::shutdown(Peer(), SHUT_WR);
    int root = root_;
    char* line = nullptr;
    uint32_t length = 0;
    EXPECT_NE(
        GetHttpElement(request_, request_->Socket, nullptr, &root, &request_->PoolGroup, &request_->DataInBuffer,
                       &request_->DataInSize, &request_->BytesReceived, &request_->ReadPosition, &line, &length, 0),
        0);
    EXPECT_EQ(request_->Socket, -1);
}

TEST_F(ParserTest, LargeBodyIsStoredWholeAndItsFirstPartHeldTerminated) {
    const uint32_t size = 100000;
    std::string body(size, 'b');
    for (uint32_t i = 0; i < size; i += 1000) body[i] = static_cast<char>('0' + (i / 1000) % 10);
    ParseLines(request_, "POST /x HTTP/1.0", {"Content-length: " + std::to_string(size)});
    // Part of the body arrived with the headers.
    request_->DataInBuffer = RequestDup(request_, body.substr(0, 300).c_str(), ZYMO_HERE);
    request_->DataInSize = 301;
    request_->BytesReceived = 300;
    request_->ReadPosition = 0;
    std::thread sender([&] { SendToServer(body.substr(300)); });
    int result = CacheHttpContent(request_, &request_->DataInBuffer, &request_->DataInSize, &request_->BytesReceived,
                                  &request_->ReadPosition);
    sender.join();
    ASSERT_EQ(result, 0);
    ASSERT_NE(request_->BodyFile, nullptr);
    EXPECT_EQ(ReadFile(request_->BodyFile), body);
    EXPECT_EQ(request_->DataSize, 49152u);
    EXPECT_EQ(std::strlen(request_->Request), 49152u);
    EXPECT_EQ(std::string(request_->Request, 49152), body.substr(0, 49152));
    struct stat status;
    ASSERT_EQ(stat(request_->BodyFile, &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

}  // namespace
