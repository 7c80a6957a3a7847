// Tests of the page template engine: the token reader, the tag kinds, the tag-table look-up,
// request parameters, includes, recursion and the rendered page's place.
#include "pages/PageEngine.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "http/HttpProcess.h"
#include "core/HttpRequest.h"
#include "http/IsapiEcb.h"
#include "http/RequestTestFixture.h"
#include "core/ZymoStrings.h"

namespace {

// The three writers below return nonzero on success: a ZymoTagWriter result below zero counts as a
// failed write.
int WriteFirst(IsapiECB* ecb, ZymoTagWriter writer, int) { return writer(ecb, "%s", "first") >= 0; }
int WriteSecond(IsapiECB* ecb, ZymoTagWriter writer, int) { return writer(ecb, "%s", "second") >= 0; }
// The written text holds a tag itself, so the page shows "[first]" once the engine has rendered
// the handler's output a second time.
int WriteTagText(IsapiECB* ecb, ZymoTagWriter writer, int) { return writer(ecb, "%s", "[<!.StrOne>]") >= 0; }
// Writes its own tag again, so each expansion calls for another one and the nesting limit has to
// end it.
int WriteSelf(IsapiECB* ecb, ZymoTagWriter writer, int) { return writer(ecb, "%s", "<!.Loop>") >= 0; }
// Asks through the ECB for the value of the tag being expanded. The pointer starts as null, so a
// tag without "=value" shows as "(none)"; a value left over from an earlier tag on the page would
// show up here.
int WriteValue(IsapiECB* ecb, ZymoTagWriter writer, int) {
    char* value = nullptr;
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_GET_FORM_VALUE, nullptr, nullptr, &value);
    return writer(ecb, "(%s)", value != nullptr ? value : "none") >= 0;
}

// The order of the rows matters to the tests: "Str" and the empty name both fit several rows, and
// the expected text is that of the first one, "StrOne". The row with the empty name and the null
// handler closes the table.
const ZymoTagRow kTable[] = {
    {"StrOne", WriteFirst}, {"StrTwo", WriteSecond}, {"Nested", WriteTagText},
    {"Loop", WriteSelf},    {"Value", WriteValue},   {"", nullptr},
};

// Gives each test an extension with the name "/" whose files lie in "ext" under the test's folder.
// Render runs one form through the engine, and last_ then leads to the request it used.
class PageEngineTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        // The folder given here is the one Render writes its forms into; the two must stay the
        // same or the engine finds no form.
        extension_ = AddExtension("/", folder_ + "/ext", 0, nullptr);
    }

    // Renders the form text as the page "/page.htm" of a GET request with the given query.
    std::string Render(const std::string& form, const std::string& query = "") {
        // Each call takes a new request, so parameters, tag values and file lists of an earlier
        // page cannot change this one.
        HTTPRequest* r = NewRequest();
        ParseLines(r, "GET /page.htm" + (query.empty() ? "" : "?" + query) + " HTTP/1.0", {});
        r->Extension = extension_;
        AttachEcb(r);
        // The form is stored as "page.frm" while the request asks for "page.htm"; finding the form
        // behind the page name is part of what is tested.
        WriteFile(folder_ + "/ext/page.frm", form);
        std::string requested = folder_ + "/ext/page.htm";
        uint32_t flags = 0;
        EXPECT_EQ(
            VlmZymoProcessHtmlForm(r->Ecb, HSE_REQ_SEND_GENERIC_FORM, 1, requested.c_str(), kTable, nullptr, &flags, 0),
            0);
        // Kept so that a test can look at the request's file lists or end the request after the
        // page was read.
        last_ = r;
        // Without a rendered file there is nothing to read; the text returned instead makes the
        // comparison in the test fail with a readable message.
        if (r->FilePath == nullptr) return "<no page>";
        return ReadFile(r->FilePath);
    }

    ZYMOIsapiReference* extension_ = nullptr;
    HTTPRequest* last_ = nullptr;
};

TEST_F(PageEngineTest, TagsExpandByKindAndOtherTextIsCopied) {
    struct Case {
        const char* form;
        const char* query;
        const char* page;
    } cases[] = {
        {"a <!.StrOne> b", "", "a first b"},
        {"<!.Str>", "", "first"},                         // a prefix runs the first row that begins with it
        {"<!.strtwo>", "", "second"},                     // case-blind
        {"<!.Unknown>x", "", "x"},                        // nothing for an unmatched handler tag
        {"<!.Value=abc> <!.Value>", "", "(abc) (none)"},  // the tag value and its release
        {"<!.Nested>", "", "[first]"},                    // a handler's tags are expanded
        {"<!^Url>", "Url=a+b%21&x=1", "a b!"},
        {"<!^Url>", "x=1", ""},
        {"<!^Url=dflt>", "x=1", "dflt"},
        {"<!^Url>", "Url=%3C!.StrOne%3E", "&lt;!.StrOne&gt;"},  // a parameter's tag stays inert
        {"<!=Hello>Hi<!/Hello>", "", "Hi"},                     // no translation: the default text
        {"<!-- note -->", "", "<!-- note -->"},
        {"a<!>b", "", "a<!>firstb"},           // an empty name is a prefix of the first row's name
        {"<!.StrOne\n>", "", "<!.StrOne\n>"},  // a tag split over two lines is text
        {"x\\y\tz", "", "x\\y\tz"},
        {"\xff<!.StrOne>\xff", "",
         "\xff"
         "first"
         "\xff"},
    };
    // The form text is added to the trace because all cases share one EXPECT_EQ and a failure
    // would otherwise not tell which form it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(Render(c.form, c.query), c.page);
    }
}

// The first page names "part.htm" and gets the expansion of "part.frm". The second includes
// itself: the inner rendering is replaced by one comment that names the form's path, not the
// page's, while the "x" and "y" around it are kept.
TEST_F(PageEngineTest, IncludesRenderTheNamedFormAndSelfIncludeYieldsOneRecursionComment) {
    WriteFile(folder_ + "/ext/part.frm", "[<!.StrTwo>]");
    EXPECT_EQ(Render("<!#part.htm>"), "[second]");
    std::string page = Render("x<!#page.htm>y");
    std::string comment = "<!-- Error; recursion or other error parsing " + folder_ + "/ext/page.frm -->";
    EXPECT_EQ(page, "x" + comment + "y");
}

// Looks for a part of the recursion comment and not for the whole page, so the test holds whatever
// nesting depth the engine is set to.
TEST_F(PageEngineTest, SelfWritingHandlerEndsAtTheNestingLimit) {
    std::string page = Render("<!.Loop>");
    EXPECT_NE(page.find("recursion or other error"), std::string::npos);
}

// Parameters have to be split before they are decoded: in "a=x%26b%3Dy" the value of "a" is
// "x&b=y", and decoding first would create a parameter "b" that the client did not send.
TEST_F(PageEngineTest, ParametersAreSplitFirstAndDecodedOnceOnEveryLookUp) {
    struct Case {
        const char* query;
        const char* key;
        const char* value;  // null: not found
    } cases[] = {
        {"a=x%26b%3Dy", "b=", nullptr},  // an encoded "&" or "=" does not start a parameter
        {"a=x%26b%3Dy", "a=", "x&b=y"},     {"c=%2541", "c=", "%41"},     // decoded once, however often asked
        {"Url=a+b%21&x=1", "Url=", "a b!"}, {"x=1&X=2&xy=3", "x=", "2"},  // the last of that name, case-blind
        {"n%61me=v", "name=", "v"},                                       // the name is decoded too
        {"x&y=1", "x=", nullptr},           {"x=1\r\ny=2", "x=", "1"},    // a line end ends the value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " " + c.key);
        HTTPRequest* r = NewRequest();
        ParseLines(r, std::string("GET /page.htm?") + c.query + " HTTP/1.0", {});
        AttachEcb(r);
        // The second round repeats the look-up after GetDecodedParameters has run. If decoding
        // changed the stored text, "%2541" would give "%41" at first and "A" the next time.
        for (int round = 0; round < 2; ++round) {
            const char* value = LookupParameter(r->Ecb, c.key);
            if (c.value == nullptr) {
                EXPECT_EQ(value, nullptr);
            } else {
                ASSERT_NE(value, nullptr);
                EXPECT_STREQ(value, c.value);
            }
            GetDecodedParameters(r->Ecb);  // what an extension's parse request does in between
        }
    }
}

// The names differ only in case, so the second call must neither add an entry nor replace the
// value "pair".
TEST_F(PageEngineTest, FormTagsComeFirstAndKeepTheirFirstValue) {
    HTTPRequest* r = NewRequest();
    SetFormTag(r, &r->FormTagList, "StrOne", "pair");
    SetFormTag(r, &r->FormTagList, "strone", "later");
    ASSERT_NE(r->FormTagList, nullptr);
    EXPECT_EQ(r->FormTagList->Next, nullptr);
    EXPECT_STREQ(r->FormTagList->Value, "pair");
}

// Walks the request's list of temporary files and compares whole paths, so a path spelled in
// another way does not match.
bool OnTempFileList(const HTTPRequest* r, const std::string& path) {
    for (const ZymoFileName* f = r->TempFileList; f != nullptr; f = f->Next)
        if (path == f->Path) return true;
    return false;
}

// The stem ends with a dot and the path with ".htm", which leaves room between them for the part
// that differs from request to request. PORT08FD is the server's port 2301 in four hex digits. The
// user's folder must have mode 0700, so that other system users cannot enter it.
TEST_F(PageEngineTest, RenderedPageLiesInTheUsersCacheFolderAndIsATemporaryFile) {
    Render("page");
    ASSERT_NE(last_->FilePath, nullptr);
    const std::string path = last_->FilePath;
    const std::string stem = folder_ + "/cache/USER0000/PORT08FD/page.";
    EXPECT_EQ(path.substr(0, stem.size()), stem);
    EXPECT_EQ(path.substr(path.size() - 4), ".htm");
    EXPECT_TRUE(OnTempFileList(last_, path));
    struct stat status;
    ASSERT_EQ(stat((folder_ + "/cache/USER0000").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// Requests of one user that render the same page side by side: the end of one leaves the
// other's page to be sent.
TEST_F(PageEngineTest, OneUsersRequestsRenderingOnePageKeepPagesOfTheirOwn) {
    EXPECT_EQ(Render("one"), "one");
    HTTPRequest* first = last_;
    EXPECT_EQ(Render("two"), "two");
    HTTPRequest* second = last_;
    ASSERT_NE(first->FilePath, nullptr);
    ASSERT_NE(second->FilePath, nullptr);
    EXPECT_NE(std::string(first->FilePath), std::string(second->FilePath));
    // Ending the first request removes its temporary files. The second page must still hold "two",
    // which fails as soon as both requests share one file name.
    ZymoEndRequest(first);
    EXPECT_EQ(ReadFile(second->FilePath), "two");
    ZymoEndRequest(second);
    EXPECT_NE(access(second->FilePath, F_OK), 0);
}

// With TargetFileDelete off the last page rendered is kept under the page's own name.
TEST_F(PageEngineTest, KeptPagesStayUnderThePagesOwnName) {
    // With this flag set the pages survive the end of their requests. Both are written to
    // "page.htm" without a part of their own in the name, so the second replaces the first.
    server_->StateFlags |= kStateTargetFileDeleteOff;
    Render("one");
    ZymoEndRequest(last_);
    Render("two");
    ZymoEndRequest(last_);
    EXPECT_EQ(ReadFile(folder_ + "/cache/USER0000/PORT08FD/page.htm"), "two");
}

// No "plain.frm" exists, so FilePath must be the requested file itself and its tag is not
// expanded. The call also shows that the render flags may be null.
TEST_F(PageEngineTest, HtmPagesWithoutAFormAreSentAsTheyStand) {
    HTTPRequest* r = NewRequest();
    ParseLines(r, "GET /plain.htm HTTP/1.0", {});
    r->Extension = extension_;
    AttachEcb(r);
    std::string path = folder_ + "/ext/plain.htm";
    WriteFile(path, "<!.StrOne>");
    EXPECT_EQ(VlmZymoProcessHtmlForm(r->Ecb, HSE_REQ_SEND_GENERIC_FORM, 1, path.c_str(), kTable, nullptr, nullptr, 0),
              0);
    EXPECT_EQ(std::string(r->FilePath), path);
}

// Reads a stream to its end.
std::string ReadAll(ZymoFileStream* stream) {
    std::string text;
    for (int c = StreamGetChar(stream); c != EOF; c = StreamGetChar(stream)) text += static_cast<char>(c);
    return text;
}

// Uses up the file descriptors to make the engine take one from an open reader. The body runs in a
// child process, because the lowered limit would break the tests that follow; the "threadsafe"
// style starts the test program anew for it.
TEST_F(PageEngineTest, StreamsShareFileHandlesByClosingTheOldestReader) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text is longer than two stream buffers of 8192 bytes, so after 100 characters the rest
    // is not in memory. The first stream has to be opened again at its old offset, and the closing
    // 'z' shows that nothing was lost or read twice.
    std::string first(20000, 'a');
    first[19999] = 'z';
    WriteFile(folder_ + "/first.txt", first);
    WriteFile(folder_ + "/second.txt", "second");
    // Exit code 0 stands for three things together: the second file could be opened and read, the
    // first stream had lost its FILE by then, and its remaining text still joined the first 100
    // characters without a gap.
    EXPECT_EXIT(
        {
            HTTPRequest* r = NewRequest();
            ZymoFileStream* a = OpenFileStream(r, (folder_ + "/first.txt").c_str(), "rb");
            std::string head;
            for (int i = 0; i < 100; ++i) head += static_cast<char>(StreamGetChar(a));
            // No descriptor is left for the process.
            int probe = dup(0);
            struct rlimit limit;
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(probe);
            setrlimit(RLIMIT_NOFILE, &limit);
            while (dup(0) >= 0) {
            }
            ZymoFileStream* b = OpenFileStream(r, (folder_ + "/second.txt").c_str(), "rb");
            bool ok = b != nullptr && a->File == nullptr && ReadAll(b) == "second";
            ok = ok && head + ReadAll(a) == first;
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// "/sbx-qn" finds "/SBX-QN", so the look-up is case-blind. "/AGENT" is registered on another port:
// no extension is returned, but its port is still reported.
TEST_F(PageEngineTest, LocalExtensionsAreThoseRegisteredOnThisPort) {
    ZYMOIsapiReference* own = AddExtension("/SBX-QN", folder_, 0, nullptr);
    ZYMOIsapiReference* other = AddExtension("/AGENT", folder_, 0, nullptr);
    // Moves the second extension to another port after it was registered.
    std::snprintf(other->HostInetPort, sizeof other->HostInetPort, "%s", "49400");
    struct Case {
        const char* base;
        ZYMOIsapiReference* found;
        uint32_t port;
        int registered;
    } cases[] = {{"/sbx-qn", own, 2301, 1}, {"/AGENT", nullptr, 49400, 1}, {"/NONE", nullptr, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        uint32_t port = 0;
        // Starts at -1, a value outside the expected 0 and 1, so a look-up that leaves the flag
        // unwritten is noticed.
        int registered = -1;
        EXPECT_EQ(VlmZymoIsLocalExtension(request_, c.base, &port, &registered), c.found);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(registered, c.registered);
    }
}

// The entries are linked by hand, with "first" pointing to "second", and the text has to follow
// that order and not the size of the addresses. A range whose two ends are equal is written as one
// address.
TEST(IPRangeText, RangesShowTheirEndsOnlyWhenWider) {
    IPRangeEntry second{nullptr, {10, 0, 0, 1}, {10, 0, 0, 9}};
    IPRangeEntry first{&second, {192, 168, 1, 4}, {192, 168, 1, 4}};
    IPRangeSet set{&first, 2};
    EXPECT_EQ(FormatIPRangeList(&set), "192.168.1.4;10.0.0.1-10.0.0.9");
    IPRangeSet empty{nullptr, 0};
    EXPECT_EQ(FormatIPRangeList(&empty), "");
}

// The second argument decides about "+": with "+" it becomes a blank, with an empty text it stays.
// Escapes that are cut short or not hexadecimal, such as "100%" and "%zz", are left as they are.
TEST(UrlDecode, DecodesEscapesAndPlusOnlyWhenAsked) {
    struct Case {
        const char* text;
        const char* set;
        const char* decoded;
    } cases[] = {{"a%20b+c", "+", "a b c"}, {"a%20b+c", "", "a b+c"}, {"100%", "+", "100%"}, {"%zz", "+", "%zz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_STREQ(UrlDecodeInPlace(text.data(), c.set), c.decoded);
    }
    // An empty text gives null and not a pointer to the empty buffer, so callers have to check the
    // result before they use it.
    char empty[] = "";
    EXPECT_EQ(UrlDecodeInPlace(empty, "+"), nullptr);
}

}  // namespace
