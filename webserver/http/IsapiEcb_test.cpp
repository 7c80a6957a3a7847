// Tests of the extension control block's callbacks and the server-support codes.
#include "http/IsapiEcb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/DebugLog.h"
#include "http/HttpResponse.h"
#include "login/Sessions.h"
#include "http/RequestTestFixture.h"
#include "core/ServerVariables.h"
#include "core/ZymoStrings.h"

namespace {

// Calls the control block's callbacks straight on requests made from one request line, with no
// extension code loaded. A test prepares a request, calls a callback and checks three things: the
// return value, the words written back through the pointers, and the bytes the client side
// received. The size word goes in as the room or length and may come back changed, so tests set it
// again before reusing it. For ServerSupportFunction the code decides what each of the three
// pointers means.
int WriteWorld(IsapiECB* ecb, ZymoTagWriter writer, int) { return writer(ecb, "%s", "world") >= 0 ? 1 : 0; }

class IsapiEcbTest : public RequestTest {
protected:
    // The line is parsed before the control block is attached, so the block is made for a request
    // whose method, path and query are already known. No header lines are given.
    HTTPRequest* Prepared(const std::string& line) {
        HTTPRequest* r = NewRequest();
        ParseLines(r, line, {});
        AttachEcb(r);
        r->Status = 200;
        return r;
    }
};

TEST_F(IsapiEcbTest, ControlBlockCarriesTheRequest) {
    HTTPRequest* r = Prepared("GET /a/b?x=1 HTTP/1.0");
    // Extensions rely on this layout, so a field added to or removed from the block shows up here
    // as a changed size.
    EXPECT_EQ(r->Ecb->cbSize, 144u);
    EXPECT_EQ(r->Ecb->dwVersion, 0x10000u);
    EXPECT_EQ(r->Ecb->ConnID, r);
    EXPECT_STREQ(r->Ecb->lpszMethod, "GET");
    EXPECT_STREQ(r->Ecb->lpszQueryString, "x=1");
    EXPECT_STREQ(r->Ecb->lpszPathInfo, "/a/b");
    // A request without a content type gives an empty string, not a null pointer, so an extension
    // can compare it directly.
    EXPECT_STREQ(r->Ecb->lpszContentType, "");
}

TEST_F(IsapiEcbTest, ServerVariablesNeedRoomForTheirZeroByte) {
    HTTPRequest* r = Prepared("GET /a?abcdef HTTP/1.0");
    char buffer[16];
    // The value "abcdef" needs 7 bytes with its zero byte. Room for 6 fails and reports 7, while 7
    // succeeds. Names match in either case but only as a whole, so QUERY does not find
    // QUERY_STRING. The names that fail for lack of a value leave the size at 7.
    struct Case {
        const char* name;
        uint32_t size;
        int result;
        uint32_t sizeAfter;
    } cases[] = {
        {"QUERY_STRING", 6, 0, 7}, {"QUERY_STRING", 7, 1, 7}, {"query_string", 7, 1, 7},
        {"NO_SUCH_NAME", 7, 0, 7}, {"REMOTE_USER", 7, 0, 7},  {"QUERY", 7, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.size);
        uint32_t size = c.size;
        EXPECT_EQ(GetServerVariable(r, c.name, buffer, &size), c.result);
        EXPECT_EQ(size, c.sizeAfter);
        if (c.result == 1) {
            EXPECT_STREQ(buffer, "abcdef");
        }
    }
    uint32_t size = 7;
    EXPECT_EQ(GetServerVariable(r, nullptr, buffer, &size), 0);
}

TEST_F(IsapiEcbTest, WriteClientRefusesAnUnknownReservedWord) {
    HTTPRequest* r = Prepared("GET /a HTTP/1.0");
    uint32_t size = 3;
    EXPECT_EQ(WriteClient(r, "abc", &size, 2), 0);
    EXPECT_EQ(Received(r), "");
    size = 3;
    EXPECT_EQ(WriteClient(r, "abc", &size, 0), 1);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(Received(r), "abc");
}

TEST_F(IsapiEcbTest, ReadClientGivesTheRestOfTheBodyThenNothing) {
    HTTPRequest* r = Prepared("POST /a HTTP/1.0");
    std::string path = folder_ + "/body.tmp";
    WriteFile(path, "0123456789");
    RequestSetText(r, &r->BodyFile, path.c_str(), ZYMO_HERE);
    // ReadClient goes on after the bytes already handed over: of the 10 in the file, 4 are skipped
    // and 6 remain, "456789".
    r->DataSize = 4;  // the first four bytes were in lpbData
    char buffer[16] = {};
    uint32_t size = sizeof buffer;
    EXPECT_EQ(ReadClient(r, buffer, &size), 1);
    EXPECT_EQ(std::string(buffer, size), "456789");
    size = sizeof buffer;
    // The end of the body is a success with size 0, so a reading loop must stop on the size and
    // not on the result.
    EXPECT_EQ(ReadClient(r, buffer, &size), 1);
    EXPECT_EQ(size, 0u);
    ::close(r->BodyFd);
    // The descriptor is closed here, so the field is reset to keep the number from being used or
    // closed again.
    r->BodyFd = -1;
    EXPECT_EQ(ReadClient(r, nullptr, &size), 0);
}

TEST_F(IsapiEcbTest, RedirectSendsStatusDateServerLocationAndAnEmptyLine) {
    HTTPRequest* r = Prepared("GET /a HTTP/1.0");
    // The line break inside the target is dropped and the text after it joins the Location value,
    // giving "/nextX-Evil: 1" rather than a header line of its own.
    EXPECT_EQ(ServerSupportFunction(r, HSE_REQ_SEND_URL_REDIRECT_RESP, const_cast<char*>("/next\r\nX-Evil: 1"), nullptr,
                                    nullptr),
              1);
    std::string response = Received(r);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // it stops before the date, which varies.
    EXPECT_EQ(response.rfind("HTTP/1.0 302 Moved Temporarily\r\nDate: ", 0), 0u);
    EXPECT_NE(response.find("\r\nServer: TarvexHTTPServer/4.5\r\nLocation: /nextX-Evil: 1\r\n\r\n"), std::string::npos);
    EXPECT_EQ(response.find("\r\nX-Evil"), std::string::npos);
    EXPECT_EQ(r->Ecb->dwHttpStatusCode, 302u);
}

TEST_F(IsapiEcbTest, CodesWithoutAnEffectSucceedSilently) {
    HTTPRequest* r = Prepared("GET /a HTTP/1.0");
    // All pointers are null, so these codes must return 1 without reading or writing through them.
    for (uint32_t code : {2u, 4u, 1001u, 1007u, 9999u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ServerSupportFunction(r, code, nullptr, nullptr, nullptr), 1);
    }
    EXPECT_EQ(Received(r), "");
    // A request line without a version is in the HTTP/0.9 form, whose answers have no header
    // lines, so the redirect succeeds but sends nothing.
    HTTPRequest* old = Prepared("GET /a");
    EXPECT_EQ(ServerSupportFunction(old, HSE_REQ_SEND_URL_REDIRECT_RESP, const_cast<char*>("/x"), nullptr, nullptr), 1);
    EXPECT_EQ(Received(old), "");
}

TEST_F(IsapiEcbTest, DebugCodeNamesTheDebugFileOnlyWithANameAndItsLength) {
    // The debug log state belongs to the whole process, so the file name is saved here and put
    // back at the end for the tests that follow.
    DebugLogState& log = ProcessDebugLogState();
    std::string saved = log.debugFileName;
    HTTPRequest* r = Prepared("GET /a HTTP/1.0");
    std::string name = folder_ + "/ext.bug";
    uint32_t length = static_cast<uint32_t>(name.size());
    uint32_t none = 0;
    // This code takes the name from the last pointer and its length from the size word; a length
    // of 0 leaves the current name alone.
    EXPECT_EQ(ServerSupportFunction(r, HSE_REQ_ISAPI_DEBUG, nullptr, &none, name.data()), 1);
    EXPECT_EQ(std::string(log.debugFileName), saved);
    EXPECT_EQ(ServerSupportFunction(r, HSE_REQ_ISAPI_DEBUG, nullptr, &length, name.data()), 1);
    EXPECT_EQ(std::string(log.debugFileName), name);
    std::snprintf(log.debugFileName, sizeof log.debugFileName, "%s", saved.c_str());
}

TEST_F(IsapiEcbTest, NamespacesAreConsecutiveFromTenOnwards) {
    HTTPRequest* r = Prepared("GET /a HTTP/1.0");
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t third = 0;
    ServerSupportFunction(r, HSE_REQ_GET_NAMESPACE, nullptr, nullptr, &first);
    ServerSupportFunction(r, HSE_REQ_GET_NAMESPACE, nullptr, nullptr, &second);
    ServerSupportFunction(r, HSE_REQ_GET_NAMESPACE, nullptr, nullptr, &third);
    // Only the lower bound is checked for the first number, so the test does not depend on where
    // the counter stands.
    EXPECT_GE(first, 10u);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, first + 2);
}

TEST_F(IsapiEcbTest, SecurityCheckGivesTheAnonymousRightsForOwnOrNamedProperties) {
    // The extension record keeps a pointer to this array, so it is static and outlives the test
    // body.
    static IsapiProperty properties[] = {
        {kIsapiPropertySize, "GENERIC", 0, nullptr, 4, 4},
        {kIsapiPropertySize, "/SBX-QN/SBX.HTM", 0, nullptr, 1, 1},
        {0, nullptr, 0, nullptr, 0, 0},
    };
    ZYMOIsapiReference* sbx = AddExtension("/SBX-QN", folder_, 0, nullptr);
    sbx->Properties = properties;
    // The count includes the closing row of zeros.
    sbx->PropertiesCount = 3;
    AddExtension("/", folder_, 0, nullptr);
    HTTPRequest* r = Prepared("GET /SBX-QN/x HTTP/1.0");
    VlmZymoUpdateUserToken(r);
    // With an extension of its own, the request gives just the property name. Without one, the
    // name must carry port and extension: ":2301/SBX-QN//SBX-QN/SBX.HTM" is port 2301, extension
    // /SBX-QN and property "/SBX-QN/SBX.HTM", whose own leading slash makes the double one.
    // Another port or an unknown property gives 0.
    struct Case {
        ZYMOIsapiReference* own;
        const char* name;
        uint32_t rights;
    } cases[] = {
        {sbx, "GENERIC", 0x80000000u},
        {sbx, "generic", 0x80000000u},
        {sbx, "/SBX-QN/SBX.HTM", 0x80000003u},
        {nullptr, "GENERIC", 0u},
        {nullptr, ":2301/SBX-QN/GENERIC", 0x80000000u},
        {nullptr, ":2301/SBX-QN//SBX-QN/SBX.HTM", 0x80000003u},
        {nullptr, ":2302/SBX-QN/GENERIC", 0u},
        {sbx, "NOTTHERE", 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r->Extension = c.own;
        // Starting from 7 shows that a refusal really stores 0. The call returns 1 even then, so
        // callers must look at the rights.
        uint32_t rights = 7;
        EXPECT_EQ(ServerSupportFunction(r, HSE_REQ_CHECK_SECURITY, const_cast<char*>(c.name), nullptr, &rights), 1);
        EXPECT_EQ(rights, c.rights);
    }
}

TEST_F(IsapiEcbTest, FoldersAndLanguagesAreCopiedOnlyWhenTheyFit) {
    HTTPRequest* r = Prepared("GET /a HTTP/1.0");
    RequestSetText(r, &r->Language, "GER", ZYMO_HERE);
    char buffer[8];
    // "GER" takes 4 bytes with its zero byte, so room for 3 is too little and the needed size
    // comes back.
    uint32_t size = 3;
    ServerSupportFunction(r, HSE_REQ_LANGUAGE, nullptr, &size, buffer);
    EXPECT_EQ(size, 4u);
    size = sizeof buffer;
    ServerSupportFunction(r, HSE_REQ_LANGUAGE, nullptr, &size, buffer);
    EXPECT_STREQ(buffer, "GER");
    char base[512];
    size = sizeof base;
    ServerSupportFunction(r, HSE_REQ_CONFIGURATION_BASE, nullptr, &size, base);
    EXPECT_EQ(std::string(base), folder_);
}

TEST_F(IsapiEcbTest, BufferFormIsRenderedWithTheExtensionsTagsAndItsContentType) {
    // The row with the empty name and null function ends the table.
    static const ZymoTagRow table[] = {{"Who", WriteWorld}, {"", nullptr}};
    HTTPRequest* r = Prepared("GET /a HTTP/1.0");
    ServerSupportFunction(r, HSE_REQ_SET_CONTENT_TYPE, const_cast<char*>("text/x-test"), nullptr, nullptr);
    const char* page = "hello <!.Who>";
    uint32_t length = static_cast<uint32_t>(std::strlen(page));
    // Here the first pointer is the tag table and the last one the page; the length leaves out the
    // page's zero byte.
    EXPECT_EQ(ServerSupportFunction(r, HSE_REQ_SEND_BUFFER_FORM, const_cast<ZymoTagRow*>(table), &length,
                                    const_cast<char*>(page)),
              1);
    std::string response = Received(r);
    EXPECT_NE(response.find("Content-type: text/html\r\n"), std::string::npos);
    // The length is that of the rendered text: the 13 characters of the page become 11 once the 7
    // of the tag give way to "world".
    EXPECT_NE(response.find("Content-length: 11\r\n"), std::string::npos);
    EXPECT_EQ(response.substr(response.size() - 11), "hello world");
}

TEST_F(IsapiEcbTest, FormNameOfAPageBufferNeverLeavesTheCacheFolder) {
    HTTPRequest* r = Prepared("GET /a HTTP/1.0");
    const char* page = "<!.DOCFORM=../../x>escape";
    uint32_t length = static_cast<uint32_t>(std::strlen(page));
    // With no tag table the page is still sent, including the text after the form tag.
    ServerSupportFunction(r, HSE_REQ_SEND_BUFFER_FORM, nullptr, &length, const_cast<char*>(page));
    EXPECT_NE(Received(r).find("escape"), std::string::npos);
    // The last part of the name, x, is not used as a file name inside the cache folder either.
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/cache/x.frm"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/cache/x.htm"));
    EXPECT_EQ(r->HoldsFormSection, 0u);  // an unnamed page takes no form section
}

}  // namespace
