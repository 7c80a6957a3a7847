// The web binding's request handler over in-memory control blocks: the page
// engine of the server is a stand-in that asks every page variable of a
// template in turn, and the dialog engine makes its pages from stand-in
// services that answer the request's focus key.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ApplicationLock.h"
#include "ProcessWideState.h"
#include "WebServerBinding.h"
#include "dialog/testing/DialogFakes.h"
#include "pages/routing/TopDialog.h"

namespace {

using Lines = std::vector<std::string>;

// Support answers 0 for a name missing from the rights map, so this bit is what separates a listed
// path without rights (kListed alone) from a path that is not listed.
constexpr uint32_t kListed = 0x80000000u;
constexpr uint32_t kReadWrite = 0x3u;

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char above 0x7F may have.
std::string UpperText(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// After the "=" come 8 fixed characters, the user and 44 fillers, 56 for a four-character user.
// The user part is what comes back in the page, as "stamp_00B7" for Token("00B7").
std::string Token(const std::string& user) { return "Tarvex-ZYMD=0A0B0C0D" + user + std::string(44, '1'); }

// One request as the server would hand it over, and what the handler did with it.
struct FakeRequest {
    std::string method = "GET";
    std::string pathInfo = "/SBX-QN/SBX.HTM";
    std::string pathTranslated = "/html/SBX.HTM";
    std::string cookies = Token("000A");
    bool hasCookieHeader = true;
    std::string body;
    // A value above the body's size makes the block claim more bytes than it carries.
    uint32_t totalBytes = 0;  // 0: the body's size
    unsigned char address[4] = {127, 0, 0, 1};
    std::map<std::string, uint32_t> rights = {{"GENERIC", kListed | kReadWrite}};
    // The page variables of every template the stand-in page engine sends: (row name, value).
    std::vector<std::pair<std::string, std::string>> variables;
    // Sleeps after each variable, so that other threads get a chance to run while one page is
    // still being sent.
    bool pauseBetweenVariables = false;

    Lines asked;  // names the rights were asked for
    Lines sent;   // "form <path> table|no table" or "text <size>"
    std::string sentText;
    std::string response;  // what the page variables wrote
    // Kept so that a test can check that page text goes out as an argument of "%s" and is never
    // used as the format itself.
    Lines formats;         // the format every emit call got
    int cookieReads = 0;

    IsapiECB ecb{};
    // Owns the text whose address HSE_REQ_GET_FORM_VALUE hands out; it must stay unchanged until
    // the row's handler has returned.
    std::string currentValue;
};

// The callbacks find their request here rather than through their own arguments. It is per thread
// because the parallel test runs eight requests at a time, each with its own record.
thread_local FakeRequest* theRequest = nullptr;

int Emit(IsapiECB*, const char* format, ...) {
    theRequest->formats.push_back(format);
    va_list arguments;
    va_start(arguments, format);
    char buffer[8192];
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length the full text would need, or a negative value on error. An
    // output of 9000 characters therefore appends the 8191 that fit before the terminator, and an
    // error appends nothing.
    theRequest->response.append(buffer, static_cast<std::size_t>(std::max(0, std::min<int>(length, 8191))));
    return length;
}

// Follows the size protocol of the server call: the needed size, terminator included, is reported
// even when the buffer is too small, so the caller can come back with a larger one. Failed
// attempts on the cookie header count as reads too.
int GetVariable(HTTPRequest*, const char* name, void* buffer, uint32_t* size) {
    FakeRequest& r = *theRequest;
    if (std::strcmp(name, "HTTP_COOKIE") != 0 || !r.hasCookieHeader) return 0;
    ++r.cookieReads;
    const uint32_t needed = static_cast<uint32_t>(r.cookies.size() + 1);
    // Must be worked out before *size is overwritten with the needed size, otherwise the
    // comparison would always succeed.
    const bool fits = needed <= *size;
    if (fits) std::memcpy(buffer, r.cookies.c_str(), needed);
    *size = needed;
    return fits ? 1 : 0;
}

// One entry for several requests: the meaning of buffer, size and dataType changes with the code,
// and answers come back through dataType. A code not handled here gets 0.
int Support(HTTPRequest*, uint32_t code, void* buffer, uint32_t* size, void* dataType) {
    FakeRequest& r = *theRequest;
    switch (code) {
        // Succeeds for an unknown name as well; the caller has to read "not listed" from the
        // rights word being 0, not from the return value.
        case HSE_REQ_CHECK_SECURITY: {
            const std::string name = static_cast<const char*>(buffer);
            r.asked.push_back(name);
            const auto it = r.rights.find(name);
            *static_cast<uint32_t*>(dataType) = it == r.rights.end() ? 0 : it->second;
            return 1;
        }
        // Hands out a pointer to the four bytes in the request record, not a copy.
        case HSE_REQ_GET_REMOTE_ADDRESS: *static_cast<const unsigned char**>(dataType) = r.address; return 1;
        case HSE_REQ_GET_FORM_VALUE: *static_cast<const char**>(dataType) = r.currentValue.c_str(); return 1;
        case HSE_REQ_SEND_GENERIC_FORM:
        case HSE_REQ_SEND_BUFFER_FORM: {
            // Here dataType is the input: the path of a form, or the document itself for a buffer.
            // The length comes from *size, so no terminator is relied on.
            const std::string what(static_cast<const char*>(dataType), *size);
            const auto* table = static_cast<const ZymoTagRow*>(buffer);
            if (code == HSE_REQ_SEND_BUFFER_FORM) {
                r.sent.push_back("text " + std::to_string(*size));
                r.sentText = what;
            } else {
                // The login page is expected with "no table": without rows no page variable can
                // run, so no page data goes out with it.
                r.sent.push_back("form " + what + (table != nullptr ? " table" : " no table"));
            }
            // Plays the page engine: variables run in the order the test lists them, and each row
            // of that name is called. The table ends at the row with a null name, and a null table
            // answers nothing.
            for (const auto& [row, value] : r.variables) {
                for (const ZymoTagRow* t = table; t != nullptr && t->Name != nullptr; ++t) {
                    if (row != t->Name) continue;
                    // Set before the handler runs, because the handler asks for the value through
                    // HSE_REQ_GET_FORM_VALUE.
                    r.currentValue = value;
                    t->Handler(&r.ecb, &Emit, 0);
                }
                if (r.pauseBetweenVariables) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            return 1;
        }
        default: return 0;
    }
}

// Fills a fresh control block with pointers into the request, which therefore has to outlive the
// call. The recorded results are not cleared, so a test takes a new FakeRequest for each call.
uint32_t Serve(FakeRequest& r) {
    r.ecb = IsapiECB{};
    r.ecb.cbSize = kIsapiEcbSize;
    r.ecb.lpszMethod = r.method.c_str();
    r.ecb.lpszPathInfo = r.pathInfo.c_str();
    r.ecb.lpszPathTranslated = r.pathTranslated.data();
    // The total is what the client announced, cbAvailable what the block really holds. They are
    // equal unless the test sets totalBytes.
    r.ecb.cbTotalBytes = r.totalBytes != 0 ? r.totalBytes : static_cast<uint32_t>(r.body.size());
    r.ecb.cbAvailable = static_cast<uint32_t>(r.body.size());
    r.ecb.lpbData = reinterpret_cast<unsigned char*>(r.body.data());
    r.ecb.GetServerVariable = &GetVariable;
    r.ecb.ServerSupportFunction = &Support;
    // Has to be set before the handler is entered, since every callback dereferences it.
    theRequest = &r;
    const uint32_t status = WebBinding::HttpExtensionProc(&r.ecb);
    theRequest = nullptr;
    return status;
}

// Services that answer the request's focus key as their focus tag and the
// user as their stamp; one focus key makes every read throw.
class FocusFactory : public Service::ServiceFactory {
public:
    FocusFactory(std::string user, bool throws) : user_(std::move(user)), throws_(throws) {}
    // Both values can be read back from the response: a post of CTR0003- by user 00B7 gives
    // focusTag "CTR0003-" and userTag "stamp_00B7". A page that reached the wrong request would
    // show by its key or its user.
    CountedHandle<Service::GetService> CreateGetService(int, const Glue::Focus& focus, JError&) override {
        auto* service = new DialogTesting::FakeGetService;
        service->texts[79] = focus.GetKey();
        service->texts[232] = "stamp_" + user_;
        // Only the read of the focus text throws; the stamp of the same service still answers.
        if (throws_) service->throwOn = 79;
        return CountedHandle<Service::GetService>(service);
    }
    CountedHandle<Service::SetService> CreateSetService(int, const Glue::Focus&, JError&) override {
        return CountedHandle<Service::SetService>();
    }

private:
    std::string user_;
    bool throws_;
};

// Counts the factories made, that is, the requests that got as far as the dialog engine. It runs
// on through all tests, so a test compares it with an earlier reading. Atomic because the parallel
// test raises it from several threads.
std::atomic<int> processed{0};

class BindingTest : public testing::Test {
protected:
    // The dialog engine, the binding and the remote access flag are process-wide, so each test
    // sets all three. Without the reset, the shutdown test would leave the binding turning away
    // every later request, and without the last line a test that ends with remote access on would
    // affect the next.
    void SetUp() override {
        // Starts from the default seams and replaces only the factory, so the rest of the dialog
        // engine runs as usual.
        DialogSeams seams = DialogSeams::Default();
        seams.makeFactory = [](const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag&,
                               JError&) -> std::unique_ptr<Service::ServiceFactory> {
            ++processed;
            return std::make_unique<FocusFactory>(user.GetName(), focus.GetKey() == "CTR0666-");
        };
        // SetSeams returns the seams in force until now; TearDown puts them back.
        saved_ = TopDialogImpl::Instance().SetSeams(seams);
        WebBinding::ResetForTests();
        TheProcessWideApplicationState().remoteAccessEnabled = false;
    }
    void TearDown() override {
        TopDialogImpl::Instance().SetSeams(saved_);
        WebBinding::ResetForTests();
    }

    // The page name only changes the paths; the body names LB-00 as its source in any case. With
    // the two variables a served request answers two lines, the focus tag and then the user tag.
    static FakeRequest Post(const std::string& focus, const std::string& page = "LB-00") {
        FakeRequest r;
        r.method = "POST";
        r.pathInfo = "/SBX-QN/" + page + ".htm";
        r.pathTranslated = "/html/" + page + ".htm";
        r.body = "SOURCE=LB-00&FOCUS=" + focus;
        r.variables = {{"Request", "FOCUS"}, {"Request", "TAG"}};
        return r;
    }

    DialogSeams saved_;
};

// Each alias has to lead to the rights of the file that is served. The proxy part is dropped only
// when a port follows the address: with "1_2_3_4/5" it goes, with "1_2_3_4" alone it stays in the
// path.
TEST_F(BindingTest, AsksTheRightsOfThePathTheServerServes) {
    struct Case {
        const char* path;
        const char* asked;
    };
    const Case cases[] = {
        {"/SBX-QN/SBX.HTM", "/SBX-QN/SBX.HTM"},
        {"/SBX-QN//SBX.HTM", "/SBX-QN/SBX.HTM"},
        {"/sbx-qn/./sbx.htm", "/SBX-QN/SBX.HTM"},
        {"/SBX-QN/.//./SBX.HTM", "/SBX-QN/SBX.HTM"},
        {"/SBX-QN/Proxy/1_2_3_4/5/SBX.HTM", "/SBX-QN/SBX.HTM"},
        {"/SBX-QN//Proxy/1_2_3_4/5//SBX.HTM", "/SBX-QN/SBX.HTM"},
        {"/SBX-QN/PROXY/1_2_3_4/SBX.HTM", "/SBX-QN/PROXY/1_2_3_4/SBX.HTM"},
        {"/SBX-QN/IMAGES/LINE1.GIF", "/SBX-QN/IMAGES/LINE1.GIF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // AccessPath expects upper case, so the test converts first. Below, the handler gets the
        // path as written and has to do this itself.
        EXPECT_EQ(WebBinding::AccessPath(UpperText(c.path)), c.asked);
        // A listed property without rights: the login page for every alias.
        FakeRequest r;
        r.pathInfo = c.path;
        // GENERIC keeps both rights. If an alias were asked for as spelled, it would count as
        // unlisted, fall back to GENERIC and be served instead of giving the login page.
        r.rights[c.asked] = kListed;
        EXPECT_EQ(Serve(r), 1u);
        ASSERT_FALSE(r.asked.empty());
        EXPECT_EQ(r.asked.front(), c.asked);
        EXPECT_EQ(r.sent, Lines{"form " + WebBinding::HtmlFolder() + "/SBXQNLogin.htm no table"});
        // The decision falls before the cookie header is read.
        EXPECT_EQ(r.cookieReads, 0);
    }
}

// A listed path is judged by its own rights: read only gives the login page although GENERIC has
// both. An unlisted path falls back to GENERIC, where a GET with the read right alone still gets
// the page, but without its data; a POST or HEAD gets the login page.
TEST_F(BindingTest, AccessRulesByMethodAndRights) {
    struct Case {
        const char* name;
        const char* method;
        uint32_t pathRights;  // 0: not listed
        uint32_t genericRights;
        // served means that something other than the login page was sent; pageData means that its
        // variables were answered too.
        bool served;
        bool pageData;
    };
    const Case cases[] = {
        {"listed with both rights", "GET", kListed | kReadWrite, kListed | kReadWrite, true, true},
        {"listed, read only", "GET", kListed | 0x1, kListed | kReadWrite, false, false},
        {"unlisted GET for an administrator", "GET", 0, kListed | kReadWrite, true, true},
        {"unlisted GET for an operator", "GET", 0, kListed | 0x1, true, false},
        {"unlisted POST for an administrator", "POST", 0, kListed | kReadWrite, true, true},
        {"unlisted POST for an operator", "POST", 0, kListed | 0x1, false, false},
        {"unlisted HEAD for an operator", "HEAD", 0, kListed, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives the user a current page, so that a GET has data to show and an empty response can
        // only come from the rights.
        FakeRequest first = Post("CTR0001-");
        ASSERT_EQ(Serve(first), 1u);
        FakeRequest r;
        r.method = c.method;
        r.pathInfo = "/SBX-QN/LB-00.htm";
        r.body = std::string(c.method) == "POST" ? "SOURCE=LB-00&FOCUS=CTR0002-" : "";
        r.rights = {{"GENERIC", c.genericRights}};
        // The key is in upper case although the request says ".htm", because the rights are asked
        // for the upper-case path.
        if (c.pathRights != 0) r.rights["/SBX-QN/LB-00.HTM"] = c.pathRights;
        r.variables = {{"Request", "FOCUS"}};
        // The login page is an answer as well, so the status is 1 in every row and only the form
        // sent tells the cases apart.
        EXPECT_EQ(Serve(r), 1u);
        ASSERT_EQ(r.sent.size(), 1u);
        EXPECT_EQ(r.sent[0].find("SBXQNLogin.htm") == std::string::npos, c.served) << r.sent[0];
        if (!c.served) continue;
        // A POST shows the page it has just made, a GET the one left by the first post.
        const std::string key = std::string(c.method) == "POST" ? "CTR0002-" : "CTR0001-";
        EXPECT_EQ(r.response, c.pageData ? "focusTag = \"" + key + "\";\n" : "");
    }
}

// Every case takes a POST that would be served and changes one thing, so the status 4 is due to
// that change. Nothing may be sent, and the count of factories must not move.
TEST_F(BindingTest, RefusesWhatMustNotReachTheEngine) {
    FakeRequest first = Post("CTR0001-");
    ASSERT_EQ(Serve(first), 1u);
    const int before = processed.load();
    struct Case {
        const char* name;
        void (*change)(FakeRequest&);
    };
    const Case cases[] = {
        {"another machine", [](FakeRequest& r) { r.address[3] = 2; }},
        {"no cookie header", [](FakeRequest& r) { r.hasCookieHeader = false; }},
        {"only other cookies", [](FakeRequest& r) { r.cookies = "a=1; b=" + std::string(400, 'x'); }},
        {"a body the block does not hold", [](FakeRequest& r) { r.totalBytes = 100; }},
        {"a zero byte in the body", [](FakeRequest& r) { r.body[6] = '\0'; }},
        {"the save page of the scripting mode", [](FakeRequest& r) { r.pathInfo = "/SBX-QN/CLI_RVK_SAVE.HTM"; }},
        {"the capture page", [](FakeRequest& r) { r.pathInfo = "/SBX-QN/cli_rvk_capture_config.htm"; }},
        {"a scripting source", [](FakeRequest& r) { r.body = "SOURCE=CLI_RVK_INPUT_CONFIG&FOCUS=CTR0002-"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRequest r = Post("CTR0002-");
        c.change(r);
        EXPECT_EQ(Serve(r), 4u);
        EXPECT_TRUE(r.sent.empty());
        EXPECT_EQ(processed.load(), before);
    }
    // The current page stayed.
    FakeRequest get;
    get.variables = {{"Request", "FOCUS"}};
    ASSERT_EQ(Serve(get), 1u);
    EXPECT_EQ(get.response, "focusTag = \"CTR0001-\";\n");
    // Remote access on: another machine is served.
    TheProcessWideApplicationState().remoteAccessEnabled = true;
    FakeRequest remote;
    remote.address[0] = 10;
    EXPECT_EQ(Serve(remote), 1u);
}

// The header has 683 characters (5 + 600 + 2 + 68 + 8) and needs 684 bytes. The first read is too
// small and reports the size, the second fetches the text, hence two reads. The user in the stamp
// shows that the token was found between the other cookies.
TEST_F(BindingTest, HandsTheEngineOnlyTheSecurityCookieOfALongHeader) {
    FakeRequest r = Post("CTR0003-");
    r.cookies = "pref=" + std::string(600, 'p') + "; " + Token("00B7") + "; tail=1";
    ASSERT_EQ(Serve(r), 1u);
    EXPECT_EQ(r.cookieReads, 2);
    EXPECT_EQ(r.response, "focusTag = \"CTR0003-\";\nuserTag = \"stamp_00B7\";\n");
    for (const std::string& format : r.formats) EXPECT_EQ(format, "%s");
}

TEST_F(BindingTest, SendsTheFrontEndDocumentAndTheApplicationVariables) {
    FakeRequest doc;
    doc.pathInfo = "/SBX-QN/wtksupport.xml";
    doc.pathTranslated = "/html/wtksupport.xml";
    doc.rights["/SBX-QN/WTKSUPPORT.XML"] = kListed | kReadWrite;
    ASSERT_EQ(Serve(doc), 1u);
    const std::string document = WebBinding::FrontEndDocument();
    // The document goes out as a buffer from memory and not as the file named by the translated
    // path; its length is given without a terminator.
    EXPECT_EQ(doc.sent, Lines{"text " + std::to_string(document.size())});
    EXPECT_EQ(doc.sentText, document);
    EXPECT_NE(document.find("\r\n<Version>6.20.9.0</Version>\r\n"), std::string::npos);
    std::size_t lines = 0;
    // Steps over both characters of a line end, so that each pair is counted once.
    for (std::size_t at = 0; (at = document.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 27u);
    // The closing tag has 17 characters and the line end 2, so the last 19 are compared.
    EXPECT_EQ(document.substr(document.size() - 19), "</WTK_ClientZYMO>\r\n");

    struct Case {
        bool remote;
        // Being set is what counts, not the content: the second case sets an empty value and still
        // expects isOnDovetrack to be true.
        const char* marker;  // null: unset
        std::string want;
    };
    const Case cases[] = {
        {false, nullptr, "isLocalOnly = true;\napplicationVersion = \"6.20.9.0\";\nisOnDovetrack = false;\n"},
        {true, "", "isLocalOnly = false;\napplicationVersion = \"6.20.9.0\";\nisOnDovetrack = true;\n"},
        {false, "/tmp/marker", "isLocalOnly = true;\napplicationVersion = \"6.20.9.0\";\nisOnDovetrack = true;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        TheProcessWideApplicationState().remoteAccessEnabled = c.remote;
        if (c.marker != nullptr)
            setenv("MARLOW_SBXQN_EXIT_MARKER_FILE", c.marker, 1);
        else
            unsetenv("MARLOW_SBXQN_EXIT_MARKER_FILE");
        FakeRequest r;
        // Only the row name matters for these three; the answers come in the order of the list.
        r.variables = {{"SecurityAttributes", ""}, {"ApplicationVersion", ""}, {"IsOnDovetrack", ""}};
        ASSERT_EQ(Serve(r), 1u);
        EXPECT_EQ(r.response, c.want);
    }
    // The last case leaves the variable set, and the environment is shared by all tests of the
    // process.
    unsetenv("MARLOW_SBXQN_EXIT_MARKER_FILE");
}

// What the server is given: records and their sizes, entry points and lists.
TEST_F(BindingTest, RegistersTheExtensionWithItsTables) {
    const ZYMOIsapiExtension& record = WebBinding::RegistrationRecord();
    EXPECT_EQ(record.Size, 1084u);
    EXPECT_STREQ(record.Name, "/SBX-QN");
    // Copied into a std::string so that the text is compared and not a pointer.
    EXPECT_EQ(std::string(record.UrlBase), WebBinding::HtmlFolder());
    EXPECT_EQ(record.Flags, 12u);
    EXPECT_TRUE(CheckExtensionLists(&record));
    ASSERT_EQ(record.PropertiesCount, 10u);
    EXPECT_STREQ(record.Properties[2].Name, "GENERIC");
    EXPECT_EQ(record.Properties[2].ReadLevel, 4u);
    // The count of 10 includes the last record, whose Size is 0.
    EXPECT_EQ(record.Properties[9].Size, 0u);
    EXPECT_EQ(record.Description[0].Size, 12u);
    ZymoVersionInfo version{};
    // Called through the record, as the server would reach it.
    EXPECT_EQ(record.GetExtensionVersion(&version), 1);
    EXPECT_EQ(version.Version, 1u);
    EXPECT_STREQ(version.Description, "SBX-QN");
    int rows = 0;
    // The closing row with the null name is not counted; the four before it are Request,
    // SecurityAttributes, ApplicationVersion and IsOnDovetrack.
    for (const ZymoTagRow* row = WebBinding::PageVariableTable(); row->Name != nullptr; ++row) ++rows;
    EXPECT_EQ(rows, 4);

    setenv("SBXQN_BIN_INSTALLATION_DIR", "/opt/sbx/bin/", 1);
    // The folder is joined to the installation directory as it stands, and the ".." is not
    // resolved. An absolute path is left alone, and without the environment variable the relative
    // path remains.
    EXPECT_EQ(WebBinding::HtmlFolder(), "/opt/sbx/bin/../html");
    EXPECT_EQ(WebBinding::AbsolutePath("/etc/x"), "/etc/x");
    unsetenv("SBXQN_BIN_INSTALLATION_DIR");
    EXPECT_EQ(WebBinding::HtmlFolder(), "../html");
}

// A page variable whose service throws ends with what was written; the
// next request is served.
TEST_F(BindingTest, AThrowingServiceEndsItsVariableOnly) {
    FakeRequest r = Post("CTR0666-");
    // The stamp is asked for before and after the focus text that throws. The failing variable
    // adds nothing to the response, and the one after it is still answered.
    r.variables = {{"Request", "TAG"}, {"Request", "FOCUS"}, {"Request", "TAG"}};
    EXPECT_EQ(Serve(r), 1u);
    EXPECT_EQ(r.response, "userTag = \"stamp_000A\";\nuserTag = \"stamp_000A\";\n");
    FakeRequest next = Post("CTR0004-");
    EXPECT_EQ(Serve(next), 1u);
    EXPECT_EQ(next.response, "focusTag = \"CTR0004-\";\nuserTag = \"stamp_000A\";\n");
}

// A GET shows the page of its own user's last post: another user's page
// never, and none for a user whose posts made none.
TEST_F(BindingTest, AGetShowsOnlyThePageOfItsOwnUser) {
    FakeRequest first = Post("CTR0001-", "NU-01");
    first.cookies = Token("00A1");
    ASSERT_EQ(Serve(first), 1u);
    FakeRequest second = Post("CTR0002-", "NU-01");
    second.cookies = Token("00A2");
    ASSERT_EQ(Serve(second), 1u);
    struct Case {
        const char* name;
        const char* user;
        const char* want;
    };
    const Case cases[] = {
        {"the first user's page", "00A1", "focusTag = \"CTR0001-\";\nuserTag = \"stamp_00A1\";\n"},
        {"the second user's page", "00A2", "focusTag = \"CTR0002-\";\nuserTag = \"stamp_00A2\";\n"},
        {"a user who posted nothing gets no page", "00A3", ""},
        {"a cookie without a token gets no page", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRequest get;
        get.pathInfo = "/SBX-QN/NU-01.htm";
        get.pathTranslated = "/html/NU-01.htm";
        // The cookie has the right name but a value too short for a token. Unlike a request
        // without that cookie, which ends with 4, it is served with empty page data.
        get.cookies = std::string(c.user).empty() ? "Tarvex-ZYMD=short" : Token(c.user);
        get.variables = {{"Request", "FOCUS"}, {"Request", "TAG"}};
        EXPECT_EQ(Serve(get), 1u);
        EXPECT_EQ(get.response, c.want);
    }
}

// The first request proves that the binding was serving and leaves a current page, so the 4
// afterwards comes from the shutdown. SetUp of the next test lifts that state again.
TEST_F(BindingTest, AfterShutdownARequestTouchesNothing) {
    FakeRequest first = Post("CTR0001-");
    ASSERT_EQ(Serve(first), 1u);
    ShutdownWebServer();
    const int before = processed.load();
    FakeRequest r = Post("CTR0002-");
    EXPECT_EQ(Serve(r), 4u);
    EXPECT_TRUE(r.sent.empty());
    EXPECT_EQ(processed.load(), before);
}

// Atomic so that the count stays right even if the lock under test lets two threads in at once.
std::atomic<int> holders{0};
std::atomic<bool> twoHolders{false};

// Called with true when the lock is taken and with false when it is released. The incremented
// value is tested in the same step, so a second holder sees 2, and the flag then stays set until
// the test reads it.
void RecordHolder(bool taken) {
    if (taken && ++holders > 1) twoHolders = true;
    if (!taken) --holders;
}

// Eight threads send 50 requests each. Every thread has its own focus key and user, so a line from
// another thread's page makes the response differ from the expected text.
TEST_F(BindingTest, ParallelRequestsGetOnlyTheirOwnPages) {
    const ApplicationLockHook previous = SetApplicationLockHook(&RecordHolder);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it; wrong may be captured by
    // reference because all threads are joined before it goes out of scope.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &wrong] {
            char focus[16];
            std::snprintf(focus, sizeof focus, "CTR%04d-", t + 1);
            char user[8];
            // Gives 00A0 to 00A7, four characters as in the other tokens.
            std::snprintf(user, sizeof user, "%04X", t + 0xA0);
            const std::string want = "focusTag = \"" + std::string(focus) + "\";\nuserTag = \"stamp_" + user +
                                     "\";\nfocusTag = \"" + focus + "\";\n";
            for (int i = 0; i < 50; ++i) {
                FakeRequest r = Post(focus);
                r.cookies = Token(user);
                // The focus is asked for again after the stamp, with pauses between, so a page
                // replaced halfway through a request would show in the last line.
                r.variables = {{"Request", "FOCUS"}, {"Request", "TAG"}, {"Request", "FOCUS"}};
                r.pauseBetweenVariables = true;
                // Failures are only counted here and checked once, after the threads have ended.
                if (Serve(r) != 1u || r.response != want) ++wrong;
            }
        });
    for (std::thread& thread : threads) thread.join();
    // Put back only after the joins, so that the hook sees every use of the lock by the threads.
    SetApplicationLockHook(previous);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(twoHolders.load());
}

}  // namespace
