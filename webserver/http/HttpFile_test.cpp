// Tests of file serving and URL mapping: MIME types, default pages, too-long paths, the proxy
// prefix and the modification check.
#include "http/HttpFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "http/HttpResponse.h"
#include "http/RequestTestFixture.h"
#include "core/ServerVariables.h"
#include "core/ZymoStrings.h"

namespace {

using FileTest = RequestTest;

// Checks file serving and URL mapping against real files and links in the fixture's folder. The
// table tests run one function over rows of input and expected result, with SCOPED_TRACE naming
// the row that fails. The others fill an HTTPRequest by ParseLines or by setting FilePath, call
// the mapping or ProcessHttpFile, and read the outcome from the request's fields and server
// variables. A fresh request is taken wherever values left by an earlier call could blur the
// result.
TEST(MimeTypeTable, ExtensionsMatchByTheirBeginningCaseBlind) {
    struct Case {
        const char* extension;
        const char* type;  // null: no row
        uint32_t kind;
    } cases[] = {
        {".HTML", "text/html", kContentText},
        {".htm", "text/html", kContentText},
        {".txt", "text/plain", kContentText},
        {".gif", "image/gif", kContentBinary},
        {".pdf", "application/pdf", kContentBinary},
        {".png", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        // ".HTML" already stops at the ".htm" row, since a row needs only to begin the extension;
        // both rows carry the same type, so the order does not show here.
        const MimeRow* row = FindMimeType(c.extension);
        if (c.type == nullptr) {
            EXPECT_EQ(row, nullptr);
        } else {
            ASSERT_NE(row, nullptr);
            EXPECT_STREQ(row->ContentType, c.type);
            EXPECT_EQ(row->Kind, c.kind);
        }
    }
}

// The links cover both directions: in.txt and out.txt sit in the cache folder and lead inside and
// outside, "up" leads to the parent folder, and cachelink is an outside name for the cache folder
// itself.
TEST_F(FileTest, APathIsInsideAServedFolderOnlyWhereItsLinksLeadInside) {
    std::string cache = folder_ + "/cache";
    std::filesystem::create_directories(cache + "/sub");
    std::ofstream(cache + "/a.txt") << "a";
    std::ofstream(folder_ + "/outside.txt") << "o";
    ASSERT_EQ(symlink((cache + "/a.txt").c_str(), (cache + "/in.txt").c_str()), 0);
    ASSERT_EQ(symlink((folder_ + "/outside.txt").c_str(), (cache + "/out.txt").c_str()), 0);
    ASSERT_EQ(symlink(folder_.c_str(), (cache + "/up").c_str()), 0);
    ASSERT_EQ(symlink(cache.c_str(), (folder_ + "/cachelink").c_str()), 0);
    // The real place decides, not the spelling: "sub/../a.txt" stays inside,
    // "sub/../../outside.txt" escapes. A name under the folder that cannot be resolved also counts
    // as escaping, while outside.txt named directly was never under the folder and is kElsewhere.
    struct Case {
        std::string path;
        ServedPlace place;
    } cases[] = {
        {cache + "/a.txt", ServedPlace::kInside},
        {cache + "/./a.txt", ServedPlace::kInside},
        {cache + "/sub/../a.txt", ServedPlace::kInside},
        {cache + "//a.txt", ServedPlace::kInside},
        {cache + "/in.txt", ServedPlace::kInside},
        {cache + "/out.txt", ServedPlace::kEscapes},
        {cache + "/up/outside.txt", ServedPlace::kEscapes},
        {cache + "/sub/../../outside.txt", ServedPlace::kEscapes},
        {cache + "/none.txt", ServedPlace::kEscapes},
        {cache + "/a.txt/none", ServedPlace::kEscapes},
        {folder_ + "/cachelink/a.txt", ServedPlace::kInside},
        {folder_ + "/outside.txt", ServedPlace::kElsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ServedPlaceOf(request_, c.path), c.place);
    }
}

// The result is the length of the prefix, without the slash that follows the port: "/Proxy/" is 7
// characters, "10_1_2_3" 8, the slash 1 and "49400" 5, together 21. Zero means no prefix: three or
// five address parts, a part above 255, or no port.
TEST(ProxyPrefix, ParsesAddressAndPortOfTheAgentPrefix) {
    struct Case {
        const char* url;
        int length;
        uint8_t address[4];
        uint16_t port;
    } cases[] = {
        {"/Proxy/10_1_2_3/49400/x.htm", 21, {10, 1, 2, 3}, 49400},
        {"/proxy/10_1_2_3/49400", 21, {10, 1, 2, 3}, 49400},
        {"/Proxy/10_1_2/49400/x.htm", 0, {}, 0},
        {"/Proxy/10_1_2_3_4/49400/x.htm", 0, {}, 0},
        {"/Proxy/10_1_2_300/49400/x", 0, {}, 0},
        {"/Proxy/10_1_2_3/x.htm", 0, {}, 0},
        {"/index.htm", 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        uint8_t address[4] = {};
        uint16_t port = 0;
        EXPECT_EQ(ParseProxyPrefix(c.url, address, &port), c.length);
        // Address and port are compared only for a match; what a failed parse leaves in them is
        // not part of this test.
        if (c.length != 0) {
            EXPECT_EQ(std::memcmp(address, c.address, 4), 0);
            EXPECT_EQ(port, c.port);
        }
    }
}

TEST_F(FileTest, UrlsMapUnderTheExtensionFolderWithDefaultPages) {
    std::string base = folder_ + "/base";
    std::string app = folder_ + "/app";
    WriteFile(base + "/default.frm", "form");
    WriteFile(base + "/sub/index.htm", "index");
    ZYMOIsapiReference* root = AddExtension("/", base, 0, nullptr);
    ZYMOIsapiReference* sbx = AddExtension("/SBX-QN", app, 0, nullptr);
    // For "/" the mapped URL names the default.frm that exists, while PATH_TRANSLATED keeps
    // default.htm. "/sub/" finds its index.htm, and "/none/", which has no page, still gets the
    // default.htm name without an error. The extension's own prefix and the proxy prefix are both
    // gone from the mapped URL.
    struct Case {
        ZYMOIsapiReference* extension;
        const char* url;
        std::string path;
        const char* mapped;
        int32_t error;
    } cases[] = {
        {root, "/", base + "/default.htm", "/default.frm", 0},
        {root, "/sub/", base + "/sub/index.htm", "/sub/index.htm", 0},
        {root, "/none/", base + "/none/default.htm", "/none/default.htm", 0},
        {sbx, "/SBX-QN/page.htm", app + "/page.htm", "/page.htm", 0},
        {root, "/Proxy/10_1_2_3/49400/x.htm", base + "/x.htm", "/x.htm", 0},
        {root, "/x.htm", base + "/x.htm", "/x.htm", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HTTPRequest* r = NewRequest();
        ParseLines(r, std::string("GET ") + c.url + " HTTP/1.0", {});
        EXPECT_EQ(VlmZymoMapUrlToPath(r, c.extension, nullptr, nullptr), 1);
        EXPECT_EQ(FindServerVariable(r, "PATH_TRANSLATED"), c.path);
        ASSERT_NE(r->MappedUrl, nullptr);
        EXPECT_STREQ(r->MappedUrl, c.mapped);
        EXPECT_EQ(r->Error, c.error);
    }
    // Without an extension there is no folder to map under, so the call reports 0.
    EXPECT_EQ(VlmZymoMapUrlToPath(request_, nullptr, "/x", nullptr), 0);
}

TEST_F(FileTest, TooLongUrlsMapToTheTooLongPageAndOptionsStarToTheFolder) {
    std::string base = folder_ + "/base";
    ZYMOIsapiReference* root = AddExtension("/", base, 0, nullptr);
    // The 300 letters make the URL too long; the request is then mapped to a page of its own and
    // the reason is left in Error.
    ParseLines(request_, "GET /" + std::string(300, 'a') + ".htm HTTP/1.0", {});
    VlmZymoMapUrlToPath(request_, root, nullptr, nullptr);
    EXPECT_EQ(FindServerVariable(request_, "PATH_TRANSLATED"), base + "/toolong.htm");
    EXPECT_EQ(request_->Error, kHseStatusPathTooLong);

    HTTPRequest* options = NewRequest();
    ParseLines(options, "OPTIONS * HTTP/1.1", {});
    VlmZymoMapUrlToPath(options, root, nullptr, nullptr);
    EXPECT_EQ(FindServerVariable(options, "PATH_TRANSLATED"), base + "/*");

    char out[300];
    // The request still holds its too-long URL, so this also shows that a URL given as an argument
    // is used in its place, with the path written to out.
    VlmZymoMapUrlToPath(request_, root, "/given.htm", out);
    EXPECT_EQ(std::string(out), base + "/given.htm");
}

TEST_F(FileTest, FilesGetTypeLengthAndModificationStatus) {
    std::string path = folder_ + "/page.HTML";
    WriteFile(path, "0123456789");
    ParseLines(request_, "GET /page.HTML HTTP/1.0", {});
    RequestSetText(request_, &request_->FilePath, path.c_str(), ZYMO_HERE);
    // ProcessHttpFile leaves Status alone when the file can be sent, so the 200 has to be set
    // first and must still be there afterwards.
    request_->Status = 200;
    ProcessHttpFile(request_);
    EXPECT_EQ(request_->Status, 200);
    EXPECT_STREQ(request_->ContentType, "text/html");
    EXPECT_EQ(request_->ContentKind, static_cast<uint32_t>(kContentText));
    EXPECT_EQ(request_->ContentLength, 10u);
    ASSERT_NE(request_->LastModified, nullptr);
    std::string modified = request_->LastModified;

    HTTPRequest* unchanged = NewRequest();
    // Feeding the file's own Last-Modified back shows that the written date survives the header
    // parser unchanged, which the text comparison for 304 depends on.
    ParseLines(unchanged, "GET /page.HTML HTTP/1.0", {"If-Modified-Since: " + modified});
    RequestSetText(unchanged, &unchanged->FilePath, path.c_str(), ZYMO_HERE);
    unchanged->Status = 200;
    ProcessHttpFile(unchanged);
    EXPECT_EQ(unchanged->Status, 304);
    EXPECT_EQ(unchanged->ContentLength, 0u);

    HTTPRequest* missing = NewRequest();
    std::string gone = folder_ + "/a.png";
    RequestSetText(missing, &missing->FilePath, gone.c_str(), ZYMO_HERE);
    missing->Status = 200;
    ProcessHttpFile(missing);
    EXPECT_EQ(missing->Status, 404);
    // The type is chosen before the file is looked for, so even a 404 has one: .png has no row and
    // falls back to HTML.
    EXPECT_STREQ(missing->ContentType, "text/html");
}

TEST_F(FileTest, UnknownExtensionsAreHtmlOfUnknownKind) {
    std::string path = folder_ + "/a.png";
    WriteFile(path, "png");
    RequestSetText(request_, &request_->FilePath, path.c_str(), ZYMO_HERE);
    // The file exists here, so the kind stays unknown; for a missing file the 404 branch would
    // have set it to text.
    ProcessHttpFile(request_);
    EXPECT_STREQ(request_->ContentType, "text/html");
    EXPECT_EQ(request_->ContentKind, static_cast<uint32_t>(kContentUnknown));
}

}  // namespace
