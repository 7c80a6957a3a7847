// Tests of the ini reader, the loading and saving of the server's ini files and the
// [HomePageFiles] list.
#include "config/IniFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/ExtensionRegistry.h"
#include "config/ServerOptions.h"
#include "core/MemoryPool.h"
#include "core/TestServer.h"
#include "core/WorkingSet.h"
#include "core/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// A server whose base folder and configuration base are folders of its own.
class IniFilesTest : public testing::Test {
protected:
    // The ext folder takes the base ini file and the sources of the homepage files, wbem/homepage
    // takes the two homepage ini files and the copies. Both are created up front because the tests
    // write files straight into them.
    void SetUp() override {
        folder_ = FreshTestFolder("ini");
        fs::create_directories(folder_ + "/ext");
        fs::create_directories(folder_ + "/wbem/homepage");
        server_ = MakeTestServer(folder_ + "/wbem", folder_ + "/ext");
        ResetToDefault(server_);
    }
    // The texts are released through the server, so this has to come before the server itself is
    // freed; the folder goes last, when no server works in it any more.
    void TearDown() override {
        ReleaseServerIniTexts(server_);
        FreeTestServer(server_);
        fs::remove_all(folder_);
    }
    // A null option text reads as an empty string here, so a test can search the result without
    // checking whether anything was configured.
    std::string Options() const { return server_->UserOptions != nullptr ? server_->UserOptions : ""; }
    std::string Base() const { return folder_ + "/ext/vlmzymd.ini"; }
    // The suffix goes between the name and the extension: none gives vlmzymd.ini, "x" gives
    // vlmzymdx.ini.
    std::string Homepage(const char* suffix = "") const { return folder_ + "/wbem/homepage/vlmzymd" + suffix + ".ini"; }
    // Replaces all three files and loads them as a starting server would. A file a case does not
    // need is still written, as an empty text, so nothing of the previous case stays on disk.
    void Load(const std::string& base, const std::string& homepage, const std::string& homepageEx) {
        // Texts kept from an earlier load must go first, or the loader could work on the old text
        // instead of the files written below.
        ReleaseServerIniTexts(server_);
        WriteFile(Base(), base);
        WriteFile(Homepage(), homepage);
        WriteFile(Homepage("x"), homepageEx);
        ResetToDefault(server_);
        // Options set by the case before would otherwise stay in the text and be mistaken for
        // something read from the new files.
        server_->UserOptions = nullptr;
        LoadServerIniFiles(server_);
    }

    std::string folder_;
    WorkingSet* server_ = nullptr;
};

// Blank lines and comment lines are skipped, also an indented comment. Leading blanks of a line
// are cut but trailing ones stay: " a = 1 " followed by a line end comes back as "a = 1 ". Both
// line end forms, with and without the carriage return, are mixed in the text.
TEST(IniReader, LinesCommentsAndHeaders) {
    const char* text = "\r\n  ; a comment\r\n[One]\n a = 1 \r\n\r\n;x\nb=2\n[Two]\nc\n";
    struct Case {
        int headers;
        std::vector<std::string> lines;
    } cases[] = {
        {1, {"[One]", "a = 1 ", "b=2", "[Two]", "c"}}, {0, {""}},  // the first header ends the scan at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        std::vector<std::string> lines;
        const char* position = nullptr;
        uint32_t length = 0;
        while (const char* line = GetIniLine(text, &position, &length, c.headers)) {
            lines.emplace_back(line, length);
            // With headers 0 the scan stops at "[One]" by returning a non-null pointer with length
            // 0, so the null test of the loop does not catch it and the length has to be checked
            // too.
            if (length == 0) break;
        }
        EXPECT_EQ(lines, c.lines);
    }
}

// Only the first equals sign splits, so "a=b=c" gives "a" and "b=c"; a line without one is all
// value. The long cases stand on both sides of the limit: 79 characters and the ending zero fill
// the 80 bytes of the name, 80 characters do not fit and give an empty name, not a shortened one.
// The value turns at 259 and 260 in the same way.
TEST(IniReader, NameValuePairs) {
    const std::string name79(79, 'n');
    const std::string name80(80, 'n');
    struct Case {
        std::string line;
        const char* name;
        std::string value;
    } cases[] = {
        {"  Url = /vlmlogin.htm \t", "Url", "/vlmlogin.htm"},
        {"a=b=c", "a", "b=c"},
        {"no equals here", "", "no equals here"},
        {"empty=", "empty", ""},
        {name79 + "=v", name79.c_str(), "v"},
        {name80 + "=v", "", "v"},  // longer than its buffer: empty
        {"v=" + std::string(260, 'x'), "v", ""},
        {"v=" + std::string(259, 'x'), "v", std::string(259, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        char name[kIniNameSize];
        char value[kIniValueSize];
        GetNameValuePair(c.line.c_str(), static_cast<uint32_t>(c.line.size()), name, sizeof name, value, sizeof value);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(value, c.value);
    }
}

// The section is asked for in mixed case and stands in the text in lower case, so the match must
// ignore case. The comment between the two records is passed over, and "[Next]" ends the section
// before y=1 is reached.
TEST(IniReader, SectionRecordsEndAtTheNextHeader) {
    const char* text = "[Other]\nx=0\n[agentconfiguration]\nName=A\n;c\nDesc = B\n[Next]\ny=1\n";
    std::vector<std::string> records;
    const char* position = nullptr;
    uint32_t length = 0;
    char name[kIniNameSize];
    char value[kIniValueSize];
    // Two ends are possible: null for a missing section, and a non-null result with length 0 when
    // the section is over. A caller has to test both before it uses name and value.
    while (VlmZymoGetSectionRecord(text, "AgentConfiguration", &position, &length, name, sizeof name, value,
                                   sizeof value) != nullptr &&
           length != 0)
        records.push_back(std::string(name) + "|" + value);
    EXPECT_EQ(records, (std::vector<std::string>{"Name|A", "Desc|B"}));
    position = nullptr;
    EXPECT_EQ(VlmZymoGetSectionRecord(text, "Missing", &position, &length, name, sizeof name, value, sizeof value),
              nullptr);
    EXPECT_EQ(length, 0u);
    // The same position is passed again without a reset: asking once more after a miss must give
    // null again and not start reading somewhere in the text.
    EXPECT_EQ(VlmZymoGetSectionRecord(text, "Missing", &position, &length, name, sizeof name, value, sizeof value),
              nullptr);
}

// TrustMode is a class-2 key, so it counts in the base file and in vlmzymdx.ini but is passed over
// in vlmzymd.ini. A result of TrustByCert means that nothing was applied, since it is the value
// the reset leaves. The last cases show that only a header known exactly opens a section, and that
// an unknown header closes the one before.
TEST_F(IniFilesTest, LoadingAppliesEachFileItsOwnClasses) {
    struct Case {
        const char* what;
        std::string base, homepage, homepageEx;
        const char* trustMode;
    } cases[] = {
        {"vlmzymd.ini cannot set a class-2 key", "", "[ZYMDConfiguration]\nTrustMode=TrustByAll\n", "", "TrustByCert"},
        {"vlmzymdx.ini can", "", "", "[ZYMDConfiguration]\r\nTrustMode=TrustByName\r\n", "TrustByName"},
        {"the base file sets any class and the homepage files override it",
         "[ZYMDConfiguration]\nTrustMode=TrustByAll\n", "", "", "TrustByAll"},
        {"records of an unknown section after the known one are ignored", "", "",
         "[ZYMDConfiguration]\nTrustMode=TrustByName\n[Unknown]\nTrustMode=TrustByAll\n", "TrustByName"},
        {"a header with trailing blanks selects no section", "", "", "[ZYMDConfiguration]  \nTrustMode=TrustByName\n",
         "TrustByCert"},
        {"records before the first header are ignored", "", "", "TrustMode=TrustByName\n", "TrustByCert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(c.base, c.homepage, c.homepageEx);
        EXPECT_STREQ(server_->Options.TrustMode, c.trustMode);
    }
    // Both files carry the key with different values, so the result tells which one was taken: 9
    // from vlmzymd.ini, while the 8 that is read from the other file is ignored.
    Load("", "[ZYMDConfiguration]\nUserExpirationDays=9\n", "[ZYMDConfiguration]\nUserExpirationDays=8\n");
    EXPECT_EQ(server_->Options.UserExpirationDays, 9) << "a class-1 key only from vlmzymd.ini";
}

// LocalSecurityAccess stands in vlmzymd.ini and the two newer keys in vlmzymdx.ini. The second
// case sets them against each other: "off" wins over LocalAccessEnabled=true, yet the
// administrator flag still follows LocalAccessType, so the two state flags are checked
// independently.
TEST_F(IniFilesTest, LocalAccessSettings) {
    struct Case {
        const char* what;
        std::string homepage, homepageEx;
        bool local, administrator;
    } cases[] = {
        {"an empty LocalSecurityAccess turns local administrator access on",
         "[ZYMDConfiguration]\nLocalSecurityAccess=\n", "", true, true},
        {"LocalSecurityAccess=off turns local access off", "[ZYMDConfiguration]\nLocalSecurityAccess=off\n",
         "[ZYMDConfiguration]\nLocalAccessEnabled=true\nLocalAccessType=Administrator\n", false, true},
        {"an absent LocalAccessType is no administrator access", "", "[ZYMDConfiguration]\nLocalAccessEnabled=true\n",
         true, false},
        {"set up as administrator", "", "[ZYMDConfiguration]\nLocalAccessEnabled=true\nLocalAccessType=Administrator\n",
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load("", c.homepage, c.homepageEx);
        EXPECT_EQ((server_->StateFlags & kStateLocalAccessEnabled) != 0, c.local);
        EXPECT_EQ((server_->StateFlags & kStateLocalAdministrator) != 0, c.administrator);
        // Turning the access off must also take the item out of the option text, not only clear
        // the flag; here the text had received LocalAccessEnabled=true from vlmzymdx.ini.
        if (!c.local) {
            EXPECT_EQ(FindOptionItem(Options(), "LocalAccessEnabled"), std::string::npos);
        }
    }
}

// Only records named Url count, in either case, and several are joined with a semicolon in file
// order. The second load must not keep /vlmlogin.htm from the first.
TEST_F(IniFilesTest, LoginUrls) {
    Load("[LoginUrls]\nUrl = /vlmlogin.htm\nOther=/no\n", "", "");
    EXPECT_STREQ(server_->LoginUrls, "/vlmlogin.htm");
    Load("[LoginUrls]\nUrl=/a\nurl=/b\n", "", "");
    EXPECT_STREQ(server_->LoginUrls, "/a;/b") << "a load replaces the list";
}

// Each key goes by its class: RequestLogging and UserExpirationDays to vlmzymd.ini, TrustMode and
// Logging to vlmzymdx.ini. MadeUpKey is in no table and is kept in vlmzymdx.ini, while More is
// written to neither. AnonymousAccess=false was not configured above, so the save can add items of
// its own.
TEST_F(IniFilesTest, SavingWritesEachKeyToItsFile) {
    server_->UserOptions = nullptr;
    for (auto [key, value] : std::vector<std::pair<const char*, const char*>>{{"TrustMode", "TrustByName"},
                                                                              {"RequestLogging", "true"},
                                                                              {"Logging", "false"},
                                                                              {"UserExpirationDays", "12"},
                                                                              {"More", "x"},
                                                                              {"MadeUpKey", "kept"}})
        VlmZymoConfigureUserOptions(server_, key, value);
    VlmZymoSaveVlmzymdIniFile(server_);
    const std::string header =
        "; This is a generated file.  It will be modified each time an\r\n; ZYMO is started.  Editing changes made "
        "to this file will not\r\n; be reflected until the affected ZYMO's are restarted.  The\r\n; proper way to "
        "make configuration changes is to use the OPTIONS\r\n; link on the home page.\r\n\r\n";
    std::string ini = ReadFile(Homepage());
    std::string iniEx = ReadFile(Homepage("x"));
    EXPECT_EQ(
        ini,
        header + "[ZYMDConfiguration]\r\nRequestLogging=true\r\nUserExpirationDays=12\r\nAnonymousAccess=false\r\n");
    EXPECT_EQ(iniEx.substr(0, header.size()), header);
    // The line ends around each searched text make it match a whole line. Without them
    // "Logging=false" would also be found inside a RequestLogging line.
    EXPECT_NE(iniEx.find("\r\nTrustMode=TrustByName\r\n"), std::string::npos);
    EXPECT_NE(iniEx.find("\r\nLogging=false\r\n"), std::string::npos);
    EXPECT_NE(iniEx.find("\r\nMadeUpKey=kept\r\n"), std::string::npos);
    EXPECT_EQ(iniEx.find("More="), std::string::npos);
    EXPECT_EQ(ini.find("More="), std::string::npos);

    // What was saved loads back to the same settings.
    ReleaseServerIniTexts(server_);
    // Everything in memory is put back first, so that the values checked below can only have come
    // from the two saved files.
    ResetToDefault(server_);
    server_->UserOptions = nullptr;
    LoadServerIniFiles(server_);
    EXPECT_STREQ(server_->Options.TrustMode, "TrustByName");
    EXPECT_EQ(server_->Options.UserExpirationDays, 12);
    EXPECT_NE(server_->StateFlags & kStateRequestLogging, 0u);
}

// The keys are chosen so that one name is the end or the beginning of another: Logging in
// RequestLogging, UserExpiration in UserExpirationDays. A plain text search would overwrite the
// wrong item, and the joined text below would then lose one.
TEST_F(IniFilesTest, OptionItemsAreFoundByTheirWholeName) {
    server_->UserOptions = nullptr;
    VlmZymoConfigureUserOptions(server_, "RequestLogging", "true");
    VlmZymoConfigureUserOptions(server_, "Logging", "true");
    VlmZymoConfigureUserOptions(server_, "UserExpirationDays", "3");
    VlmZymoConfigureUserOptions(server_, "UserExpiration", "4");
    VlmZymoConfigureUserOptions(server_, "KeyExpirationMins", "7");
    VlmZymoConfigureUserOptions(server_, "KeyExpiration", "true");
    EXPECT_EQ(Options(),
              "RequestLogging=true;Logging=true;UserExpirationDays=3;UserExpiration=4;KeyExpirationMins=7;"
              "KeyExpiration=true");
    NormalizeLocalAccessOptions(server_, 0);
    EXPECT_NE(FindOptionItem(Options(), "RequestLogging"), std::string::npos);
    // "ALogging=1" takes positions 0 to 9 and the semicolon position 10, so the item starts at 11;
    // a search by text alone would stop at 1. Removing the last item leaves the semicolon before
    // it in place.
    EXPECT_EQ(FindOptionItem("ALogging=1;Logging=2", "Logging"), 11u);
    EXPECT_EQ(WithoutOptionItem("Logging=1;RequestLogging=2", "RequestLogging"), "Logging=1;");
}

TEST_F(IniFilesTest, AnEmptyOptionTextWritesNoSection) {
    server_->UserOptions = nullptr;
    // Both flags are cleared because a save can write items that were never configured, as
    // AnonymousAccess=false in the test above; with one of them the text would not be empty and
    // the section header would be written.
    server_->StateFlags &= ~(kStateLocalAccessEnabled | kStateAnonymousAccessOff);
    VlmZymoSaveVlmzymdIniFile(server_);
    EXPECT_EQ(ReadFile(Homepage()).find("[ZYMDConfiguration]"), std::string::npos);
}

// Blanks around the name and the switches are cut, several switches are joined with "&", and a
// shortened one in lower case such as "usealw" still counts. A record under another key than File
// is returned as well, but its value stays whole and its flags are 0. The header "[Next]" ends the
// list.
TEST_F(IniFilesTest, HomePageFileRecords) {
    WriteFile(Base(),
              "[HomePageFiles]\nFile = a.htm ; CopyNewer\nfile=b.htm;CopyAlways & UseVersion\n"
              "File=c.htm\nOther=d.htm;CopyNewer\nFile=e.htm;  usealw\n[Next]\nFile=x.htm;CopyNewer\n");
    struct Entry {
        std::string name;
        uint32_t flags;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;
    const char* position = nullptr;
    uint32_t length = 0;
    char file[kIniValueSize];
    uint32_t flags = 0;
    while (true) {
        GetHomePageFile(server_, &position, &length, file, sizeof file, &flags);
        // The function has no result of its own; length 0 is the only sign of the end, and the
        // buffer must not be used then.
        if (length == 0) break;
        entries.push_back({file, flags});
    }
    std::vector<Entry> expected = {{"a.htm", kHomePageNewer},
                                   {"b.htm", kHomePageAlways | kHomePageVersion},
                                   {"c.htm", 0},
                                   {"d.htm;CopyNewer", 0},
                                   {"e.htm", kHomePageAlways}};
    EXPECT_TRUE(entries == expected);
}

// Each file stands for one rule. newer.htm and plain.htm have the same ages, so only the switch
// tells them apart; older.htm has the switch but an older source and stays out. version.htm has
// the older source too and is still queued, because 1.3 in the source is compared with 1.2 in the
// copy.
TEST_F(IniFilesTest, HomePageCopiesAreQueuedByTheirSwitches) {
    WriteFile(Base(),
              "[HomePageFiles]\nFile=newer.htm;CopyNewer\nFile=always.htm;CopyAlways\n"
              "File=version.htm;CopyVersion\nFile=plain.htm\nFile=older.htm;CopyNewer\n");
    for (const char* name : {"newer.htm", "always.htm", "plain.htm", "older.htm"}) {
        WriteFile(folder_ + "/ext/" + name, "source");
        WriteFile(folder_ + "/wbem/homepage/" + name, "copy");
    }
    WriteFile(folder_ + "/ext/version.htm", "<!DOCVERSION \"1.3\">");
    WriteFile(folder_ + "/wbem/homepage/version.htm", "<!DOCVERSION \"1.2\">");
    // The times are set explicitly, 100 seconds apart, because files written one after the other
    // could carry equal times and leave the comparison undecided.
    auto age = [&](const std::string& path, time_t when) { OSSetFileTimes(path.c_str(), when, when); };
    const time_t now = time(nullptr);
    for (const char* name : {"newer.htm", "plain.htm"}) {
        age(folder_ + "/ext/" + name, now);
        age(folder_ + "/wbem/homepage/" + name, now - 100);
    }
    age(folder_ + "/ext/older.htm", now - 100);
    age(folder_ + "/wbem/homepage/older.htm", now);
    age(folder_ + "/ext/version.htm", now - 100);
    age(folder_ + "/wbem/homepage/version.htm", now);
    VlmZymoCheckHomePageFiles(server_);
    std::vector<std::string> queued;
    for (ZymoHomePageFile* entry = server_->NewerFiles; entry != nullptr; entry = entry->Next)
        queued.push_back(fs::path(entry->Name).filename().string());
    // Sorting makes the check independent of the order in which the entries are linked.
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, (std::vector<std::string>{"always.htm", "newer.htm", "version.htm"}));
}

}  // namespace
