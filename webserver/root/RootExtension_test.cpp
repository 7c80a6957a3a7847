// Tests of the "/" extension in-process: the cross-site refusal, the commands only local agents
// may send, the tag commands' checks of request text, the rights of the commands, exported tags,
// uploads, the management-server registry and the form readers.
#include "root/RootExtension.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "config/ExtensionRegistry.h"
#include "core/ZymoStrings.h"
#include "http/IsapiEcb.h"
#include "http/RequestTestFixture.h"
#include "core/ServerVariables.h"
#include "login/Sessions.h"

namespace {

// A single row with a null text serves as the message table of each property below, so no property
// has a text of its own.
const ZYMOMessage kNoText[] = {{0, nullptr, nullptr}};
// Gives the "/" extension the properties Shutdown, Debug and Purge, whose commands the rights
// tests send. The row with size 0 and a null name closes the list, so new rows go above it.
const IsapiProperty kRootRights[] = {
    {kIsapiPropertySize, "Shutdown", 0, const_cast<ZYMOMessage*>(kNoText), 2, 4},
    {kIsapiPropertySize, "Debug", 0, const_cast<ZYMOMessage*>(kNoText), 2, 4},
    {kIsapiPropertySize, "Purge", 0, const_cast<ZYMOMessage*>(kNoText), 2, 4},
    {0, nullptr, 0, nullptr, 0, 0},
};

// Tag handler that writes a fixed word through the writer it is handed. A negative writer result
// counts as failure and becomes 0.
int WriteSeven(IsapiECB* ecb, ZymoTagWriter writer, int) { return writer(ecb, "%s", "seven") >= 0 ? 1 : 0; }
// The row with an empty name ends the table. A table that holds nothing but that row counts as
// empty, which TagCommandsRenderNoTagOfTheRequest uses to remove an export.
const ZymoTagRow kExported[] = {{"Seven", WriteSeven}, {"", nullptr}};

class RootTest : public RequestTest {
protected:
    // The base set-up has to run first, because the lines after it write into start_ and build
    // paths from folder_, which belong to the base fixture.
    void SetUp() override {
        RequestTest::SetUp();
        std::snprintf(start_->ExtensionBase, sizeof start_->ExtensionBase, "%s/ext", folder_.c_str());
        // The Verify command compares its Name item with this text, so the Verify rows in the
        // tests below depend on its exact spelling, case included.
        std::snprintf(start_->ZYMOName, sizeof start_->ZYMOName, "%s", "RootTest");
        root_extension_ = AddExtension("/", folder_ + "/ext", 0, VlmZymoGenericProxyServer);
        root_extension_->Properties = const_cast<IsapiProperty*>(kRootRights);
        // LookupTag and TranslateTag name this URL base in their paths, and the Purge command
        // names it in its Extension item.
        AddExtension("/ECHO", folder_ + "/ext", 0, VlmZymoGenericProxyServer);
    }

    // What a call leaves behind: the entry's status code, the bytes sent to the client, and the
    // request itself. The request is still read after Call returns, for instance for its
    // RedirectUrl.
    struct Answer {
        int result;
        std::string response;
        HTTPRequest* request;
    };
    // One request through the extension's entry, as the request path hands it over.
    Answer Call(const std::string& line, std::initializer_list<std::string> headers, const char* body = nullptr,
                const char* address = "127.0.0.1", bool token = false) {
        HTTPRequest* r = NewRequest();
        // The address is read into plain integers and then narrowed, one byte for each part of the
        // dotted text.
        unsigned a[4] = {};
        std::sscanf(address, "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]);
        for (int i = 0; i < 4; ++i) r->ClientAddress[i] = static_cast<uint8_t>(a[i]);
        ParseLines(r, line, headers);
        // A null body leaves the request's body text untouched, which differs from giving it an
        // empty one.
        if (body != nullptr) RequestSetText(r, &r->Request, body, ZYMO_HERE);
        AttachEcb(r);
        r->Status = 200;
        // The lookup needs FullUri, so it has to follow ParseLines.
        r->Extension = FindExtensionByUrl(server_, r->FullUri);
        if (r->Extension == nullptr) r->Extension = root_extension_;  // "/Proxy/..." names no agent here
        // Tests that depend on the caller's rights pass true here, so that the user token is
        // worked out before the entry runs. It stays off by default.
        if (token) VlmZymoUpdateUserToken(r);
        int result = static_cast<int>(VlmZymoGenericProxyServer(r->Ecb));
        ZymoEndRequest(r);  // releases the form section a rendered page holds
        return {result, Received(r), r};
    }

    // Set by SetUp. Call falls back to it when a URL finds no extension.
    ZYMOIsapiReference* root_extension_ = nullptr;
};

TEST_F(RootTest, StateChangingCommandsFromAnotherSiteAreRefused) {
    // The local-administrator rule gives the caller rights without a cookie.
    server_->StateFlags |= kStateLocalAccessEnabled | kStateLocalAdministrator;
    // A marker file: its text is compared again after the whole table has run, so a password
    // command that rewrote the list would show up.
    std::string acl = folder_ + "/VLMZYMD.ACL";
    WriteFile(acl, "list as it was");
    // Rows that leave out the body post the password form. Case has to stay an aggregate, because
    // aggregate initialisation keeps the arrays behind the header lists alive as long as the
    // table. With a constructor they would be gone before the loop.
    struct Case {
        const char* line;
        std::initializer_list<std::string> headers;
        bool refused;
        const char* body = "user=operator&password=x&confpassword=x";
    } cases[] = {
        {"POST /Proxy/SSLPwdChange HTTP/1.0", {"Host: 127.0.0.1:2301", "Origin: https://other.example"}, true},
        {"POST /Proxy/SSLPwdChange HTTP/1.0", {"Host: 127.0.0.1:2301", "Origin: null"}, true},
        {"POST /Proxy/SSLPwdChange HTTP/1.0", {"Host: 127.0.0.1:2301", "Origin: http://127.0.0.1:2381"}, true},
        {"POST /Proxy/SSLPwdChange HTTP/1.0", {"Host: 127.0.0.1:2301", "Origin: https://127.0.0.1:2301"}, true},
        {"GET /Proxy/ShutdownHttp HTTP/1.0", {"Host: 127.0.0.1:2301", "Referer: http://evil.example/page"}, true},
        {"GET /Proxy/ShutdownHttp HTTP/1.0", {"Host: 127.0.0.1:2301", "Sec-Fetch-Site: cross-site"}, true},
        {"GET /Proxy/Purge?User=All HTTP/1.0", {"Host: 127.0.0.1:2301", "Referer: http://127.0.0.1.evil/"}, true},
        {"GET /vlmopts.htm?LoginRequired=no HTTP/1.0",
         {"Host: 127.0.0.1:2301", "Sec-Fetch-Site: cross-site"},
         true,
         nullptr},
        {"GET /vlmlogin.htm?RedirectUrl=/x HTTP/1.0",
         {"Host: 127.0.0.1:2301", "Sec-Fetch-Site: cross-site"},
         false,
         nullptr},
        {"POST /Proxy/SSLPwdChange HTTP/1.0", {"Host: 127.0.0.1:2301", "Origin: http://127.0.0.1:2301"}, false},
        {"POST /Proxy/SSLPwdChange HTTP/1.0",
         {"Host: LOCALHOST:2301", "Referer: http://localhost:2301/vlmlogin.htm"},
         false},
        {"POST /Proxy/SSLPwdChange HTTP/1.0", {"Host: 127.0.0.1:2301", "Sec-Fetch-Site: same-origin"}, false},
        {"POST /Proxy/SSLPwdChange HTTP/1.0", {}, false},
        {"POST /Proxy/SSLPwdChange HTTP/1.0",
         {"Host: 127.0.0.1:2301", "Origin: https://other.example", "Tarvex-HTTPServerVersion: 1"},
         false},
    };
    for (const Case& c : cases) {
        // The second header tells the rows apart, since the first one is the Host line. The size
        // check keeps the row without headers from reading past its empty list.
        SCOPED_TRACE(c.line + std::string(" ") + (c.headers.size() > 1 ? *(c.headers.begin() + 1) : ""));
        Answer a = Call(c.line, c.headers, c.body, "127.0.0.1", true);
        // Compares both ways: a refused row must hold the 403 and an accepted row must not.
        EXPECT_EQ(a.response.find(" 403 ") != std::string::npos, c.refused) << a.response.substr(0, 80);
        if (c.refused) {
            // A 403 page alone would not be enough, because the status code returned here is what
            // asks for the shutdown.
            EXPECT_NE(a.result, kHseStatusShutdownServer);
        }
    }
    EXPECT_EQ(ReadFile(acl), "list as it was");
    EXPECT_EQ(server_->StateFlags & kStateAnonymousAccessOff, 0u);
    // Without any such header the local administrator's shutdown goes ahead.
    Answer shutdown = Call("GET /Proxy/ShutdownHttp HTTP/1.0", {"Host: 127.0.0.1:2301"}, nullptr, "127.0.0.1", true);
    // The counterpart of the refused rows: the same command with the same rights succeeds, so
    // their refusal comes from the added header.
    EXPECT_EQ(shutdown.result, kHseStatusShutdownServer);
}

TEST_F(RootTest, AgentCommandsAnswerOnlyClientsOfThisMachine) {
    struct Case {
        const char* line;
        const char* address;
        int result;
    } cases[] = {
        {"GET /Proxy/Reconnect?Flag=Reselect HTTP/1.0", "127.0.0.3", kHseStatusError},
        {"GET /Proxy/Registration HTTP/1.0", "10.1.2.3", kHseStatusError},
        {"GET /Proxy/Verify?Name=RootTest HTTP/1.0", "127.0.0.3", kHseStatusError},
        {"GET /Proxy/ReloadIniFile HTTP/1.0", "127.0.0.3", kHseStatusError},
        {"GET /Proxy/ResetClientCAs HTTP/1.0", "127.0.0.3", kHseStatusError},
        {"GET /Proxy/LookupTag/ECHO?Seven HTTP/1.0", "127.0.0.3", kHseStatusError},
        {"GET /Proxy/TranslateTag/ECHO?Title HTTP/1.0", "127.0.0.3", kHseStatusError},
        {"GET /Proxy/Reconnect?Version=4.5.0.2 HTTP/1.0", "127.0.0.1", kHseStatusReconfigure},
        {"GET /Proxy/Reconnect HTTP/1.0", "127.0.0.1", kHseStatusReconfigure},
        {"GET /Proxy/Verify?Name=RootTest HTTP/1.0", "127.0.0.1", kHseStatusSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " from " + c.address);
        EXPECT_EQ(Call(c.line, {}, nullptr, c.address).result, c.result);
    }
    EXPECT_EQ(server_->Port, kProxyPort);
    EXPECT_EQ(Call("GET /Proxy/Reconnect?Flag=Reselect HTTP/1.0", {}).result, kHseStatusReconfigure);
    EXPECT_EQ(server_->Port, kProxyPort | kPortLeave);
}

TEST_F(RootTest, StatusOfTheVersionAndVerifyCommands) {
    struct Case {
        const char* line;
        const char* status;
    } cases[] = {
        {"GET /Proxy/Reconnect?Version=4.5.0.1 HTTP/1.0", " 400 "},
        {"GET /Proxy/Reconnect?Version=4.4.9.9 HTTP/1.0", " 400 "},
        {"GET /Proxy/Verify?Name=RootTest HTTP/1.0", " 200 "},
        {"GET /Proxy/Verify?name=RootTest HTTP/1.0", " 200 "},
        {"GET /Proxy/Verify?Name=roottest HTTP/1.0", " 404 "},
        {"GET /Proxy/Verify?Name=RootTestX HTTP/1.0", " 404 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The blanks around the code keep its digits from matching inside a longer number.
        EXPECT_NE(Call(c.line, {}).response.find(c.status), std::string::npos);
    }
}

// Request text that would end up inside a page tag must not be able to close that tag or open
// another. The second row decodes to "Seven><!.StringHttpRequest=UserId", which would do both.
// Markup in the URL base, parent folders in either part and line ends are answered with 400 as
// well.
TEST_F(RootTest, TagCommandsRenderNoTagOfTheRequest) {
    ASSERT_EQ(ZYMOExportHtmlTags(server_, "/ECHO", kExported), 1);
    struct Case {
        const char* line;
        const char* wanted;
    } cases[] = {
        {"GET /Proxy/LookupTag/ECHO?Seven HTTP/1.0", "seven"},
        {"GET /Proxy/LookupTag/ECHO?Seven%3E%3C!.StringHttpRequest=UserId HTTP/1.0", " 400 "},
        {"GET /Proxy/LookupTag/ECHO/../x?Seven HTTP/1.0", " 400 "},
        {"GET /Proxy/LookupTag/EC%3CHO?Seven HTTP/1.0", " 400 "},
        {"GET /Proxy/TranslateTag/ECHO?%3C!.StringHttpRequest=UserId%3E HTTP/1.0", " 400 "},
        {"GET /Proxy/TranslateTag/ECHO?Title=..%2F..%2Fsecret HTTP/1.0", " 400 "},
        {"GET /Proxy/TranslateTag/ECHO?Title%0D%0A HTTP/1.0", " 400 "},
        {"GET /Proxy/TranslateTag/ECHO?Title=vlmpdmsg HTTP/1.0", " 200 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string response = Call(c.line, {}).response;
        EXPECT_NE(response.find(c.wanted), std::string::npos) << response.substr(0, 200);
    }
    // A new table of the same name replaces the old; an empty one removes it.
    const ZymoTagRow other[] = {{"Eight", WriteSeven}, {"", nullptr}};
    // The lower-case base must replace the "/ECHO" table, so URL bases are compared without regard
    // to case.
    EXPECT_EQ(ZYMOExportHtmlTags(server_, "/echo", other), 1);
    // "Eight" has the same handler as "Seven", so the word would appear if the old table were
    // still found. The search is case-sensitive, so a reply that merely repeats the tag name
    // "Seven" does not match.
    EXPECT_EQ(Call("GET /Proxy/LookupTag/ECHO?Seven HTTP/1.0", {}).response.find("seven"), std::string::npos);
    const ZymoTagRow none[] = {{"", nullptr}};
    EXPECT_EQ(ZYMOExportHtmlTags(server_, "/ECHO", none), 0);
    // An empty list also proves that the export under "/echo" did not add a second table beside
    // the first.
    EXPECT_EQ(server_->ExportedTables, nullptr);
}

// No local-administrator flag is set here, so the token gives these callers none of the needed
// rights.
TEST_F(RootTest, CommandsWithARightSendAnonymousCallersToTheLogin) {
    for (const char* line :
         {"GET /Proxy/ShutdownHttp HTTP/1.0", "GET /Proxy/ShutdownProxy HTTP/1.0", "GET /Proxy/Debug HTTP/1.0",
          "GET /Proxy/Purge?User=All HTTP/1.0", "GET /Proxy/Purge?Extension=/ECHO HTTP/1.0"}) {
        SCOPED_TRACE(line);
        Answer a = Call(line, {}, nullptr, "127.0.0.1", true);
        EXPECT_EQ(a.result, kHseStatusAuthorization);
        // The extension reports the missing right through its status code and sends nothing
        // itself. Any bytes here would come in front of the login answer.
        EXPECT_EQ(a.response, "");
    }
    // An absolute URL that names another host is refused with an error, not treated as a missing
    // right.
    EXPECT_EQ(Call("GET http://other/x HTTP/1.0", {}).result, kHseStatusError);
}

// The port below is meant to have no listener, so the agent cannot be reached and the 503 page
// repeats the requested path. That path holds markup, which must arrive escaped.
TEST_F(RootTest, UrlsOfAnotherAgentWithoutAConnectionAnswer503Escaped) {
    ZYMOIsapiReference* other = AddExtension("/OTHER", folder_ + "/ext", 0, VlmZymoGenericProxyServer);
    std::snprintf(other->HostInetPort, sizeof other->HostInetPort, "%u", 49400u);
    Answer a = Call("GET /OTHER/<b>x.htm HTTP/1.0", {});
    EXPECT_NE(a.response.find(" 503 "), std::string::npos);
    EXPECT_NE(a.response.find("&lt;b&gt;x.htm</B> is not responding."), std::string::npos);
    // Checked on its own, because the escaped form being present does not rule out a raw copy
    // elsewhere in the page.
    EXPECT_EQ(a.response.find("<b>x.htm"), std::string::npos);
}

// ---- uploads

class UploadTest : public RootTest {
protected:
    // Feeds a body from memory through StoreMultipartBody with the boundary "XyZ". The lambda
    // holds references to local variables, which is fine because the source is used only during
    // the call. At the end of the body n becomes 0, and it stays 0 if asked again.
    MultipartOutcome Store(const std::string& body, uint32_t flags = 0, const char* field = "file") {
        size_t at = 0;
        ByteSource source = [&](char* buffer, size_t size) {
            size_t n = std::min(size, body.size() - at);
            std::memcpy(buffer, body.data() + at, n);
            at += n;
            return n;
        };
        return StoreMultipartBody(source, "XyZ", flags, field, (folder_ + "/up").c_str(), 0);
    }
    // The line end after the content belongs to the next boundary, so parts can be joined directly
    // and must be followed by another part or "--XyZ--".
    static std::string Part(const std::string& name, const std::string& file, const std::string& content) {
        return "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + file +
               "\"\r\nContent-Type: text/plain\r\n\r\n" + content + "\r\n";
    }
};

// Both kinds of slash separate folders, so only the last component of the client's name reaches
// the disk. A name that ends in a slash, or whose last component is "." or "..", stores nothing
// and keeps status 11.
TEST_F(UploadTest, PartsAreStoredUnderTheBaseNameOfTheClientsFile) {
    struct Case {
        const char* file;
        const char* stored;  // "" when nothing is stored
    } cases[] = {
        {"../../etc/passwd", "passwd"},
        {"C:\\dir\\a.txt", "a.txt"},
        {"b.txt", "b.txt"},
        {"x/..", ""},
        {"dir/", ""},
        {".", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The content has a line end of its own: 20 bytes are written and the last 2 are cut off,
        // so the 18 bytes up to "two" must remain, inner line end included.
        MultipartOutcome o = Store(Part("file", c.file, "line one\r\nline two") + "--XyZ--\r\n");
        if (*c.stored == '\0') {
            EXPECT_EQ(o.Status, 11u);
            EXPECT_EQ(o.StoredCount, 0);
        } else {
            EXPECT_EQ(o.Status, 0u);
            EXPECT_EQ(o.StoredPath, folder_ + "/up/" + c.stored);
            EXPECT_EQ(ReadFile(o.StoredPath), "line one\r\nline two");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/etc"));
}

// Covers the choice of fields, content longer than one read line, and the two flag bits. The field
// "file" is matched as a beginning, so "file1" is stored and "other" is skipped.
TEST_F(UploadTest, OtherFieldsLongLinesAndReadOnlyFiles) {
    // With its line end this makes 5002 bytes, which the reader hands over as pieces of 2048, 2048
    // and 906. They must join without loss.
    std::string big(5000, 'a');
    MultipartOutcome o = Store(Part("other", "skip.txt", "x") + Part("file1", "big.bin", big) + "--XyZ--\r\n");
    EXPECT_EQ(o.StoredCount, 1);
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/up/skip.txt"));
    EXPECT_EQ(ReadFile(folder_ + "/up/big.bin"), big);

    std::string kept = folder_ + "/up/kept.txt";
    WriteFile(kept, "old");
    // Without the owner's write bit the target counts as read-only. It is refused with flags 0 and
    // replaced with flag 1.
    chmod(kept.c_str(), 0444);
    EXPECT_EQ(Store(Part("file", "kept.txt", "new") + "--XyZ--\r\n").Status, 11u);
    EXPECT_EQ(ReadFile(kept), "old");
    EXPECT_EQ(Store(Part("file", "kept.txt", "new") + "--XyZ--\r\n", 1).Status, 0u);
    EXPECT_EQ(ReadFile(kept), "new");
    struct stat status {};
    ASSERT_EQ(stat(kept.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0444u);  // it was read-only before

    // Flag 2 turns a newly made file read-only after it has been written.
    Store(Part("file", "made.txt", "m") + "--XyZ--\r\n", 2);
    ASSERT_EQ(stat((folder_ + "/up/made.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0444u);
}

TEST_F(UploadTest, AnUploadNeverWritesThroughALink) {
    std::string outside = folder_ + "/outside.txt";
    WriteFile(outside, "untouched");
    // The folder has to be made by hand, because the link must be in place before the first
    // upload.
    std::filesystem::create_directories(folder_ + "/up");
    ASSERT_EQ(symlink(outside.c_str(), (folder_ + "/up/link.txt").c_str()), 0);
    EXPECT_EQ(Store(Part("file", "link.txt", "written") + "--XyZ--\r\n").Status, 11u);
    // The status alone would not show whether the link's target had been emptied on the way, so
    // its text is compared too.
    EXPECT_EQ(ReadFile(outside), "untouched");
}

// ---- the management-server registry and the options

TEST_F(RootTest, RegistrationsAddAManagementServerOnce) {
    // inet_addr yields network byte order, so the four bytes in memory are 10, 9, 8, 7, the layout
    // a hostent address list holds.
    in_addr_t own = inet_addr("10.9.8.7");
    hostent host{};
    char* addresses[] = {reinterpret_cast<char*>(&own), nullptr};
    host.h_length = 4;
    host.h_addr_list = addresses;
    server_->HostEntity = &host;
    // One address means one adapter, and so one list head in the array below.
    server_->AddressCount = 1;
    void* lists[1] = {nullptr};
    server_->ManagementServers = lists;
    // The system name and device id start out equal. The first contact replaces the id with
    // "rack7", and the second contact must leave it there.
    std::snprintf(server_->SystemName, sizeof server_->SystemName, "%s", "box");
    std::snprintf(server_->DeviceId, sizeof server_->DeviceId, "%s", "box");
    const char* query = "GET /vlmdev.htm?IPAddress=10.9.8.7&Port=280&HostName=manager&DeviceId=rack7 HTTP/1.0";
    Call(query, {}, nullptr, "10.9.8.1");
    ManagementServerEntry* entry = ManagementServersOf(server_, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->HostName, "manager");
    EXPECT_EQ(entry->Port, 280);
    EXPECT_STREQ(entry->Data, "server=pending");
    EXPECT_EQ(entry->Flags & kManagementServerActive, kManagementServerActive);
    EXPECT_STREQ(server_->DeviceId, "rack7");
    // An old time is planted so that the refresh by the second contact can be seen however quickly
    // it follows.
    entry->Time = 5;
    Call("GET /vlmdev.htm?IPAddress=10.9.8.7&Port=280&HostName=manager&DeviceId=other HTTP/1.0", {}, nullptr,
         "10.9.8.1");
    // No second entry: the repeated contact has to find the first one again.
    EXPECT_EQ(entry->Next, nullptr);
    EXPECT_GT(entry->Time, 5u);
    EXPECT_STREQ(server_->DeviceId, "rack7");  // changed once only

    // A disabled entry becomes pending on its next contact.
    uint8_t address[4] = {10, 9, 8, 1};
    ModifyManagementServer(server_, 0, address, 280, "disabled");
    EXPECT_STREQ(entry->Data, "server=disabled");
    EXPECT_EQ(VlmZymoAddManagementServer(server_, 0, "manager", address, 280, 0), 0);
    EXPECT_STREQ(entry->Data, "server=pending");
    // With one adapter the index 3 is out of range and has to be ignored before the list array is
    // read.
    ModifyManagementServer(server_, 3, address, 280, "lost");  // no such adapter
    // The host entry and the list array are local variables of this test, so the server must let
    // go of them before it returns.
    server_->HostEntity = nullptr;
    server_->ManagementServers = nullptr;
}

// Replacing takes the item out wherever it stands and appends the new one at the end, so
// "a=1;server=unregistered;b=2" becomes "a=1;b=2;server=pending". Reading returns everything after
// "server=" up to the end of the text, later items included, hence "unregistered;b=2".
TEST_F(RootTest, ServerItemsOfTheDataText) {
    struct Case {
        const char* data;
        const char* state;
        const char* replaced;
        const char* registration;
    } cases[] = {
        {"server=pending", "disabled", "server=disabled", "pending"},
        {"a=1;server=unregistered;b=2", "pending", "a=1;b=2;server=pending", "unregistered;b=2"},
        {"a=1;SERVER=x", "y", "a=1;server=y", "x"},
        {"", "pending", "server=pending", ""},
        {"a=1", "pending", "a=1;server=pending", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(ReplaceServerItem(c.data, c.state), c.replaced);
        char buffer[20];
        GetServerRegistration(c.data, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.registration);
    }
    // "pending" does not fit into four bytes, and the result is then empty rather than a cut-off
    // "pen".
    char small[4];
    GetServerRegistration("server=pending", small, sizeof small);
    EXPECT_STREQ(small, "");
}

// An anonymous caller must not switch the login requirement off, so the flag set first has to
// survive the request.
TEST_F(RootTest, OptionItemsNeedTheAdministratorGroup) {
    server_->StateFlags |= kStateAnonymousAccessOff;
    Call("GET /vlmopts.htm?LoginRequired=no HTTP/1.0", {}, nullptr, "127.0.0.1", true);
    EXPECT_NE(server_->StateFlags & kStateAnonymousAccessOff, 0u);
    EXPECT_EQ(Call("GET /vlmopts.htm?Login=yes HTTP/1.0", {}).result, kHseStatusAuthorization);
    // "RedirectUrl=" and 260 letters make 272 characters, above the kLoginQueryLimit of 259, so
    // the query is answered with 400.
    std::string longQuery = "GET /vlmlogin.htm?RedirectUrl=" + std::string(260, 'a') + " HTTP/1.0";
    EXPECT_NE(Call(longQuery, {}).response.find(" 400 "), std::string::npos);
    Answer a = Call("GET /vlmlogin.htm?RedirectUrl=/x&RedirectQueryString=y HTTP/1.0", {});
    // The login page's redirect items are kept on the request, undecorated, for the login form to
    // use.
    EXPECT_STREQ(a.request->RedirectUrl, "/x");
    EXPECT_STREQ(a.request->RedirectQueryString, "y");
}

// A quoted link runs to its closing quote and may hold a blank, as in "/x y". An unquoted one ends
// at the first blank or at ">". Without a link there is no line at all, not an empty "ROOTUrl=".
TEST_F(RootTest, ExtractRootUrlTakesTheFirstLinkOfTheDescription) {
    struct Case {
        const char* description;
        const char* line;
    } cases[] = {
        {"<a href=\"/SBX-QN/index.htm\">Array</a>", "ROOTUrl=/SBX-QN/index.htm\r\n"},
        {"<A HREF= '/x y'>", "ROOTUrl=/x y\r\n"},
        {"<a href=/plain>z</a>", "ROOTUrl=/plain\r\n"},
        {"<a href=/spaced more>", "ROOTUrl=/spaced\r\n"},
        {"no link", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(ExtractRootUrl(c.description), c.line);
    }
}

// ---- the login forms' readers

TEST_F(RootTest, FormFieldsAndLoginTargets) {
    HTTPRequest* r = NewRequest();
    RequestSetText(r, &r->Request, "User=admin&password=a%2Bb&xuser=no&redirecturl=x\r\nmore&empty=", ZYMO_HERE);
    EXPECT_STREQ(GetFormField(r, "user"), "admin");
    // Values come back undecoded, so the "%2B" stays as it was sent.
    EXPECT_STREQ(GetFormField(r, "password"), "a%2Bb");
    // A line end closes the value, just as "&" does.
    EXPECT_STREQ(GetFormField(r, "redirecturl"), "x");
    EXPECT_STREQ(GetFormField(r, "empty"), "");
    EXPECT_STREQ(GetFormField(r, "missing"), "");

    // Several leading slashes must shrink to one, because browsers read "//other.host" as another
    // host; backslashes count as slashes here. "%252F" decodes to "%2F" and then to "/", so
    // encoding twice does not help. Line ends give "/" alone, as they would otherwise split the
    // Location header, and the login and logout pages are replaced by "/" so that a login does not
    // lead back to them.
    struct Case {
        const char* url;
        const char* query;
        const char* target;
    } cases[] = {
        {"SBX-QN/index.htm", "", "/SBX-QN/index.htm"},
        {"VLMLOGIN.HTM", "", "/"},
        {"vlmlogout.htm", "a=1", "/?a=1"},
        {"%2F%2Fother.host/x", "", "/other.host/x"},
        {"%252F%252Fother.host", "", "/other.host"},
        {"\\\\other/x", "", "/other/x"},
        {"x%0D%0ALocation:%20y", "", "/"},
        {"x", "a%3Db", "/x?a=b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(LoginRedirectTarget(c.url, c.query), c.target);
    }
}

TEST_F(RootTest, LoginRestrictionOverTheRangeSets) {
    auto range = [](const char* low, const char* high) {
        auto* r = new IPRangeEntry{};
        std::sscanf(low, "%hhu.%hhu.%hhu.%hhu", &r->Low[0], &r->Low[1], &r->Low[2], &r->Low[3]);
        std::sscanf(high, "%hhu.%hhu.%hhu.%hhu", &r->High[0], &r->High[1], &r->High[2], &r->High[3]);
        return r;
    };
    server_->IPRanges[kAdministratorExclude].First = range("10.0.0.5", "10.0.0.9");
    server_->IPRanges[kOperatorInclude].First = range("10.0.1.0", "10.0.1.255");
    struct Case {
        const char* address;
        const char* user;
        bool restricted;
    } cases[] = {
        {"10.0.0.5", "Administrator", true}, {"10.0.0.9", "anyone", true},   {"10.0.0.10", "administrator", false},
        {"10.0.0.7", "operator", true},      {"10.0.2.1", "OPERATOR", true}, {"10.0.1.200", "operator", false},
        {"10.0.0.7", "user", false},
    };
    HTTPRequest* r = NewRequest();
    // With the switch off, no row may be restricted although the ranges are still in place.
    for (bool on : {false, true}) {
        server_->IPRestriction = on ? 1 : 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.address) + " " + c.user + (on ? " on" : " off"));
            std::sscanf(c.address, "%hhu.%hhu.%hhu.%hhu", &r->ClientAddress[0], &r->ClientAddress[1],
                        &r->ClientAddress[2], &r->ClientAddress[3]);
            EXPECT_EQ(IsLoginRestricted(r, c.user), on && c.restricted);
        }
    }
    // The ranges were allocated by the lambda above. Clearing each pointer after the delete keeps
    // the server from holding freed entries.
    for (IPRangeSet& set : server_->IPRanges) {
        delete set.First;
        set.First = nullptr;
    }
}

// Four numbers are required, so a missing last part, letters, and a number as long as 99999999 are
// all rejected. In log text a control character, 0x7F included, becomes a backslash, "x" and two
// upper-case hex digits.
TEST(RequestText, VersionQueriesAndLogText) {
    uint32_t v[4] = {};
    EXPECT_TRUE(ReadVersionQuery("Version=4.5.0.2", v));
    EXPECT_EQ(v[3], 2u);
    for (const char* bad : {"Version=4.5.0", "Version=a.b.c.d", "Version=4.5.0.", "Version=99999999.1.1.1", ""})
        EXPECT_FALSE(ReadVersionQuery(bad, v)) << bad;
    EXPECT_EQ(LogSafe("a\r\nb\x7f"), "a\\x0D\\x0Ab\\x7F");
}

}  // namespace
