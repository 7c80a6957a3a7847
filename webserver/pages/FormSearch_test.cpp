// Tests of the form search (languages, home-page against extension copies, stale copies, form
// archives), the search table and translations.
#include "pages/FormSearch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/ServerOptions.h"
#include "core/ZymoStrings.h"
#include "http/IsapiEcb.h"
#include "http/RequestTestFixture.h"
#include "pages/PageEngine.h"

namespace {

// Grows with every CollectText call and is shared by the tests, so a test clears it right before
// the search whose table it inspects.
std::string gTableText;
// Declared apart from its definition because GCC does not take the attribute on a definition. With
// it the compiler checks the arguments of direct calls against the format.
int CollectText(IsapiECB*, const char* format, ...) __attribute__((format(printf, 2, 3)));
int CollectText(IsapiECB*, const char* format, ...) {
    va_list values;
    va_start(values, format);
    // A single call adds at most 2047 characters. The result is still the full formatted length,
    // as vsnprintf reports it, so for longer text it exceeds what was collected.
    char buffer[2048];
    int n = std::vsnprintf(buffer, sizeof buffer, format, values);
    va_end(values);
    gTableText += buffer;
    return n;
}

// Gives each test a server with one extension at "/" whose files lie in folder_/ext, beside the
// home-page folder, and registers homepage.zip as an archive name. Tests create files, run Search
// or Translate and compare the choice or the rendered page.
class FormSearchTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        extension_ = AddExtension("/", folder_ + "/ext", 0, nullptr);
        VlmZymoAddArchive(server_, "/", "homepage.zip");
    }

    // Builds a request ready for the search: it is parsed first, then given the extension and
    // language by hand, and gets its control block last.
    HTTPRequest* Request(const char* language) {
        HTTPRequest* r = NewRequest();
        ParseLines(r, "GET /page.htm HTTP/1.0", {});
        r->Extension = extension_;
        r->Language = RequestDup(r, language, ZYMO_HERE);
        AttachEcb(r);
        return r;
    }

    // The file the search chooses for a path of the extension directory.
    std::string Search(const std::string& name, const char* language = "ENG", ZymoTagWriter writer = nullptr) {
        HTTPRequest* r = Request(language);
        char path[kEnginePathSize];
        std::snprintf(path, sizeof path, "%s/ext/%s", folder_.c_str(), name.c_str());
        char relative[kEnginePathSize] = "";
        char base[kEnginePathSize] = "";
        int htm = 0;
        int cached = 0;
        // The null extension leaves the choice to the request, which is why Request sets
        // r->Extension. The path buffer goes in as the mapped path and comes back as the choice.
        EXPECT_EQ(VlmZymoSearchHtmlForm(r->Ecb, nullptr, path, relative, base, &htm, &cached, writer, 0), 0);
        // Kept so that a test can afterwards ask for the cache folder and temporary files of the
        // very request that searched.
        last_ = r;
        std::string chosen = path;
        // Choices below the test folder are returned relative to it, such as "/ext/page.frm".
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        return chosen.rfind(folder_, 0) == 0 ? chosen.substr(folder_.size()) : chosen;
    }

    // Runs zip inside zipwork, so members are stored under their bare names, and files must be
    // written there first. An existing archive would be added to rather than replaced, so tests
    // remove the old one before calling this again. The options select storing ("-0") or
    // compressing ("-9").
    void Zip(const std::string& archive, const char* options, const std::vector<std::string>& members) {
        std::string work = folder_ + "/zipwork";
        std::string command = "cd '" + work + "' && zip -q " + options + " '" + archive + "'";
        for (const std::string& m : members) command += " '" + m + "'";
        std::filesystem::create_directories(std::filesystem::path(archive).parent_path());
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Renders "<!=Name...>default<!/Name>" of a form of the extension directory.
    std::string Translate(const std::string& tag, const char* language = "GER") {
        HTTPRequest* r = Request(language);
        // For "Post=vlmpdmsg" the closing tag must be "Post" alone. Without "=" the find gives
        // npos and the whole tag is the name.
        std::string name = tag.substr(0, tag.find('='));
        WriteFile(folder_ + "/ext/page.frm", "[<!=" + tag + ">default<!/" + name + ">]");
        std::string requested = folder_ + "/ext/page.htm";
        uint32_t flags = 0;
        EXPECT_EQ(VlmZymoProcessHtmlForm(r->Ecb, HSE_REQ_SEND_GENERIC_FORM, 1, requested.c_str(), nullptr, nullptr,
                                         &flags, 0),
                  0);
        return r->FilePath != nullptr ? ReadFile(r->FilePath) : "<no page>";
    }

    ZYMOIsapiReference* extension_ = nullptr;
    HTTPRequest* last_ = nullptr;
};

// The cases fix the order of preference: the request's language, then ENG, then no language. A
// ".frm" stands in for the requested ".htm", and an extension's form even beats a home-page
// ".htm", while between two forms the home page wins.
TEST_F(FormSearchTest, LanguagesHomePageAndExtensionCopies) {
    struct Case {
        const char* name;
        std::vector<const char*> files;
        const char* language;
        const char* chosen;
    } cases[] = {
        {"only in the request's language",
         {"/ext/GER/page.frm", "/ext/ENG/page.frm", "/ext/page.frm"},
         "GER",
         "/ext/GER/page.frm"},
        {"then ENG", {"/ext/ENG/page.frm", "/ext/page.frm"}, "GER", "/ext/ENG/page.frm"},
        {"then no language", {"/ext/page.frm"}, "GER", "/ext/page.frm"},
        {"ENG request skips other folders", {"/ext/GER/page.frm", "/ext/page.frm"}, "ENG", "/ext/page.frm"},
        {"home-page .htm loses to an extension form", {"/homepage/page.htm", "/ext/page.frm"}, "ENG", "/ext/page.frm"},
        {"home-page form wins", {"/homepage/page.frm", "/ext/page.frm"}, "ENG", "/homepage/page.frm"},
        {"home-page copy alone", {"/homepage/ENG/page.htm"}, "GER", "/homepage/ENG/page.htm"},
        {"nothing: path stays", {}, "ENG", "/ext/page.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are emptied for each case, since a file left over from the previous one
        // could win the search.
        std::filesystem::remove_all(folder_ + "/ext");
        std::filesystem::remove_all(folder_ + "/homepage");
        for (const char* f : c.files) WriteFile(folder_ + f, f);
        EXPECT_EQ(Search("page.htm", c.language), c.chosen);
    }
}

TEST_F(FormSearchTest, HomePageCopyNotChangedSinceStartLosesToTheExtensionCopy) {
    WriteFile(folder_ + "/homepage/style.css", "home");
    WriteFile(folder_ + "/ext/style.css", "own");
    std::string home = folder_ + "/homepage/style.css";
    // The file's time is set to a known value so that the entry queued below can match it exactly.
    struct utimbuf times = {1000000, 1000000};
    ASSERT_EQ(utime(home.c_str(), &times), 0);
    EXPECT_EQ(Search("style.css"), "/homepage/style.css");  // not listed
    // The third argument is the length of the path, not of the file. The time equals the one set
    // above, so the copy counts as unchanged and the extension's file wins from here on.
    VlmZymoQueueHomePageFile(server_, home.c_str(), static_cast<uint32_t>(home.size()), 1000000);
    EXPECT_EQ(Search("style.css"), "/ext/style.css");
    struct utimbuf later = {2000000, 2000000};
    ASSERT_EQ(utime(home.c_str(), &later), 0);  // changed since start-up
    EXPECT_EQ(Search("style.css"), "/homepage/style.css");
}

TEST_F(FormSearchTest, StoredArchiveMembersAreCopiedCompressedOnesEndTheArchive) {
    WriteFile(folder_ + "/zipwork/page.frm", "from the archive <!.Nothing>");
    WriteFile(folder_ + "/zipwork/big.txt", std::string(4000, 'a'));
    Zip(folder_ + "/homepage/homepage.zip", "-0", {"page.frm"});
    std::string chosen = Search("page.htm");
    std::string cache = GetUserPortDirectory(last_);
    // The request was for page.htm, but the archive holds page.frm, so this also covers the change
    // of suffix on members.
    ASSERT_EQ(folder_ + chosen, cache + "/page.frm");
    EXPECT_EQ(ReadFile(folder_ + chosen), "from the archive <!.Nothing>");
    struct stat status;
    ASSERT_EQ(stat((folder_ + chosen).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    bool listed = false;
    // The copy must be entered in the request's list of temporary files as well as lie in the
    // cache folder.
    for (ZymoFileName* f = last_->TempFileList; f != nullptr; f = f->Next) listed |= (folder_ + chosen) == f->Path;
    EXPECT_TRUE(listed);

    std::filesystem::remove(folder_ + "/homepage/homepage.zip");
    // The 4000 equal letters make big.txt a compressed member, and it stands before page.frm. The
    // scan ends there, so page.frm is not reached and the path stays as it was mapped.
    Zip(folder_ + "/homepage/homepage.zip", "-9", {"big.txt", "page.frm"});
    EXPECT_EQ(Search("page.htm"), "/ext/page.htm");

    std::filesystem::remove(folder_ + "/homepage/homepage.zip");
    // The archive lies in the ENG folder while the request asks for GER, so the fallback of
    // languages is shown to hold for archives too.
    Zip(folder_ + "/ext/ENG/homepage.zip", "-0", {"page.frm"});  // the extension's own archive
    EXPECT_EQ(folder_ + Search("page.htm", "GER"), GetUserPortDirectory(last_) + "/page.frm");
}

TEST_F(FormSearchTest, DebugTableShowsEveryCandidateAndEscapesPaths) {
    WriteFile(folder_ + "/ext/page.frm", "x");
    gTableText.clear();
    Search("page.htm", "GER", CollectText);
    EXPECT_NE(gTableText.find("<!=MappedFile>Mapped File:<!/MappedFile>"), std::string::npos);
    // The chosen candidate is the row in bold. The missing GER copy checked next has a plain row.
    EXPECT_NE(gTableText.find("<tr> <td><b>" + folder_ + "/ext/page.frm</b> </td> <td> <b><!=FileFound>Found"),
              std::string::npos);
    EXPECT_NE(gTableText.find("<tr> <td>" + folder_ + "/ext/GER/page.htm </td> <td> <!=FileNotFound>Not Found"),
              std::string::npos);
    EXPECT_NE(gTableText.find("name=Url"), std::string::npos);
    gTableText.clear();
    Search("a<b>.htm", "ENG", CollectText);
    EXPECT_EQ(gTableText.find("<b>.htm"), std::string::npos);
    EXPECT_NE(gTableText.find("a&lt;b&gt;.htm"), std::string::npos);
    gTableText.clear();
    HTTPRequest* r = Request("ENG");
    char path[kEnginePathSize] = "x";
    // In mode -1 only the description is written, so the output pointers may be null and the path
    // need not name a file.
    VlmZymoSearchHtmlForm(r->Ecb, nullptr, path, nullptr, nullptr, nullptr, nullptr, CollectText, -1);
    EXPECT_EQ(gTableText, "</pre>Display the directory search paths for the target of a URL.<pre>");
}

TEST_F(FormSearchTest, TranslationsFromFilesAndArchives) {
    // The text of Hello is "Hallo ", a dropped tag, a space, "x" from the inner section with its
    // tags dropped, and "du". That gives "Hallo  xdu" with two spaces.
    WriteFile(folder_ + "/ext/GER/page.fmg",
              "<!=Other>no<!/Other><!=Hello>Hallo <!.Tag> <!=Other>x<!/Other>du<!/Hello>");
    WriteFile(folder_ + "/homepage/GER/vlmpdmsg.fmg", "<!=Post>Zertifikat geholt.<!/Post>");
    WriteFile(folder_ + "/ext/GER/closed.fmg", "<!/Shut>text<!=Shut>late<!/Shut>");
    // A real file one level up, so that "Post=../x" would print "outside" if the name were
    // followed out of the folder.
    WriteFile(folder_ + "/x.fmg", "<!=Post>outside<!/Post>");
    struct Case {
        const char* tag;
        const char* page;
    } cases[] = {
        {"Hello", "[Hallo  xdu]"},                  // the form's own file; tags of other sections dropped
        {"Post=vlmpdmsg", "[Zertifikat geholt.]"},  // a file named after "="
        {"Post=../x", "[default]"},                 // not a base name: no translation
        {"Post=a/b", "[default]"},
        {"Post=missing", "[default]"},
        {"Absent", "[default]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(Translate(c.tag), c.page);
    }

    // A section closed before it is opened: found, no text.
    HTTPRequest* r = Request("GER");
    // WriteTagOutput needs the tag file open. The form closed.frm is never created: its path only
    // leads to closed.fmg in the language folder.
    ASSERT_EQ(CreateTagFile(r), 0);
    std::string form = folder_ + "/ext/closed.frm";
    EXPECT_EQ(LookUpTranslation(r->Ecb, WriteTagOutput, (folder_ + "/ext").c_str(), form.c_str(), nullptr, "Shut"), 1);
    std::string tagFile = r->TagFileName;
    CloseTagFile(r);
    EXPECT_EQ(ReadFile(tagFile), "");

    // A translation inside the home-page archive of the language folder.
    WriteFile(folder_ + "/zipwork/arch.fmg", "<!=Post>aus dem Archiv<!/Post>");
    // The member is stored uncompressed, since a compressed one would end the scan of the archive.
    Zip(folder_ + "/homepage/GER/homepage.zip", "-0", {"arch.fmg"});
    EXPECT_EQ(Translate("Post=arch"), "[aus dem Archiv]");
}

}  // namespace
