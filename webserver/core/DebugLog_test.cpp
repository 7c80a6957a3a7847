// Tests of the debug log: the ring file, the category mask and debug.ini, the
// decision to debug, hex dumps, the event log, file modes and the redaction
// that keeps credentials out of every log.
#include "core/DebugLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/OSLayer.h"
#include "core/StartupRecord.h"
#include "core/TestSpool.h"
#include "core/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Keeps the permission bits together with set-id and sticky and drops the file type, so the result
// compares directly with values such as 0600. A failed stat records a test failure and, as the
// struct starts zeroed, yields 0.
mode_t ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// A fresh debug log writing to a file of its own, console off.
class DebugLogTest : public testing::Test {
protected:
    // The log file is placed in a "log" subfolder that is not made here, so the first write has to
    // create it. The pattern is a writable array because mkdtemp replaces its X characters in
    // place.
    void SetUp() override {
        char pattern[] = "/tmp/debuglog.XXXXXX";
        folder_ = mkdtemp(pattern);
        file_ = folder_ + "/log/debug.bug";
        // The state belongs to the process, not to the fixture, so whatever an earlier test set
        // would otherwise leak in here.
        ProcessDebugLogState() = DebugLogState{};
    }
    void TearDown() override {
        // Reset before the folder goes, so that no file name in the state still points into a
        // removed folder when the next test in this process runs.
        ProcessDebugLogState() = DebugLogState{};
        fs::remove_all(folder_);
    }
    void StartLog() { VlmZymoDebugStart(nullptr, file_.c_str(), -1); }
    std::string Text() { return ReadFile(file_); }

    std::string folder_;
    std::string file_;
};

// The header is a hexadecimal offset: 0x0C sends the text to byte 12, and 0x65 is 101, above the
// limit of 100, so writing restarts at 9. 0x64 is exactly 100 and is still used, so only an offset
// greater than the limit wraps.
TEST_F(DebugLogTest, RingHeaderDecidesWhereTheNextWriteGoes) {
    struct Case {
        std::string header;
        long expectedOffset;  // where "NEW" lands
    } cases[] = {
        {"00000000\n", 9},    // 0: start again
        {"0000000C\n", 12},   // inside the limit: go on there
        {"00000065\n", 9},    // above the limit of 100
        {"", 9},              // new file
        {"00000064\n", 100},  // exactly the limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        fs::remove(file_);
        // With 200 dots behind the 9-byte header, even offset 100 lies inside the existing file,
        // and dots cannot be mistaken for the text searched for.
        if (!c.header.empty()) WriteFile(file_, c.header + std::string(200, '.'));
        WriteRingFile(file_.c_str(), 100, "NEW", 3);
        std::string text = Text();
        EXPECT_EQ(text.find("NEW"), static_cast<size_t>(c.expectedOffset));
        char header[16];
        // The header must name the byte after the text: "NEW" written at 12 leaves 0000000F.
        std::snprintf(header, sizeof header, "%08lX\n", static_cast<unsigned long>(c.expectedOffset + 3));
        EXPECT_EQ(text.substr(0, 9), header);
    }
}

// The limit is checked against the start of a write, not its end. Three lines of 30 bring the
// offset to 9 + 90 = 99, so the next 20 bytes still go there whole and end at 119, which is 0x77.
// Only the write after that finds an offset above 100 and wraps.
TEST_F(DebugLogTest, RingCutsTheFileAfterTheWriteThatPassesTheLimitAndWraps) {
    const std::string line(30, 'a');
    for (int i = 0; i < 3; ++i) WriteRingFile(file_.c_str(), 100, line.data(), line.size());
    EXPECT_EQ(Text().size(), 99u);  // 9 + 90, not yet past the limit
    WriteRingFile(file_.c_str(), 100, "bbbbbbbbbbbbbbbbbbbb", 20);
    EXPECT_EQ(Text().size(), 119u);  // past the limit: cut right after this write
    EXPECT_EQ(Text().substr(0, 9), "00000077\n");
    // Wrapping overwrites in place and does not shorten the file: "ccc" takes bytes 9 to 11, the
    // header becomes 0x0C, and 27 of the first 30 letters stay behind it.
    WriteRingFile(file_.c_str(), 100, "ccc", 3);  // wraps over the oldest text
    std::string text = Text();
    EXPECT_EQ(text.size(), 119u);
    EXPECT_EQ(text.substr(0, 12), "0000000C\nccc");
    EXPECT_EQ(text.substr(12, 27), std::string(27, 'a'));
}

TEST_F(DebugLogTest, RingFileAndItsFolderAreCreatedPrivateAndTheFoldersAboveShared) {
    // With no umask the modes seen are those the code asks for; a usual umask could hide a file or
    // folder created too open.
    mode_t previous = umask(0);
    WriteRingFile(file_.c_str(), 100, "x", 1);
    std::string deeper = folder_ + "/a/b/cache/debug.bug";
    WriteRingFile(deeper.c_str(), 100, "x", 1);
    // The umask is process-wide, so it is restored before the checks.
    umask(previous);
    EXPECT_EQ(ModeOf(file_), 0600u);
    EXPECT_EQ(ModeOf(folder_ + "/log"), 0700u);
    EXPECT_EQ(ModeOf(folder_ + "/a"), 0755u);
    EXPECT_EQ(ModeOf(folder_ + "/a/b"), 0755u);
    EXPECT_EQ(ModeOf(folder_ + "/a/b/cache"), 0700u);
}

// A mask of several categories counts as on when at least one of its bits is on: basic with socket
// prints although socket is off, while port with socket does not.
TEST_F(DebugLogTest, LinesAreWrittenOnlyForCategoriesThatAreOn) {
    StartLog();
    struct Case {
        uint32_t mask;
        const char* text;
        bool written;
    } cases[] = {
        {kDbgBasic, "basic line", true},
        {kDbgPort | kDbgSocket, "port line", false},
        {kDbgBasic | kDbgSocket, "either line", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The print functions take no mask, so the category check is a separate call in front, and
        // the short circuit skips the print when it returns 0.
        VlmZymoDebugCategoryOn(c.mask) && VlmZymoDebugPrint("%s\n", c.text);
        EXPECT_EQ(Text().find(c.text) != std::string::npos, c.written);
    }
    VlmZymoDebugStop();
    // Printed without the category check, so it is the print function itself that must drop the
    // line once the log is stopped.
    VlmZymoDebugPrint("after stop\n");
    EXPECT_EQ(Text().find("after stop"), std::string::npos);
}

TEST_F(DebugLogTest, ThreadTracesOfRecreatingAMissingFileDoNotRecurse) {
    // Making the missing file's folder takes a critical section, which "threads" traces.
    StartLog();
    // Added to the mask rather than replacing it, so that the lock trace is live while the folder
    // is being made.
    ProcessDebugLogState().categoryMask |= kDbgThreads;
    struct Case {
        const char* name;
        bool (*print)();
    } cases[] = {
        {"locked", [] { return VlmZymoDebugPrint("%s\n", "locked line") > 0; }},
        {"unlocked", [] { return VlmZymoDebugPrintUnlocked("%s\n", "unlocked line") > 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the folder as well as the file forces each print to recreate both; without a
        // guard the lock trace would print into the still missing file and start over.
        fs::remove_all(folder_ + "/log");
        EXPECT_TRUE(c.print());
        EXPECT_NE(Text().find(std::string(c.name) + " line"), std::string::npos);
    }
}

// A line flips a category, so "basic", on by default, leaves a mask of 0. A line may be a
// shortened name in either case with trailing blanks: "mem" begins both memory and memorysummary,
// and the first in table order, memory, wins. An unknown word changes nothing.
TEST_F(DebugLogTest, DebugIniLinesToggleTheFirstCategoryTheyBegin) {
    REQUIRE_ISOLATED_SPOOL();
    struct Case {
        const char* line;
        uint32_t maskAfter;
    } cases[] = {
        {"basic", 0},
        {"memorysummary", kDbgBasic | kDbgMemorySummary},
        {"mem", kDbgBasic | kDbgMemory},
        {"MEMORY   ", kDbgBasic | kDbgMemory},
        {"SSL_S", kDbgBasic | kDbgSslServer},
        {"nothing-like-this", kDbgBasic},
        {"", kDbgBasic},
    };
    // This is a fixed path outside the fixture's folder, so TearDown does not clean it; the test
    // removes the file itself.
    std::string ini = std::string(kDefaultWbemDirectory) + "/homepage/debug.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Needed in each round because toggles add up: the next line would otherwise start from
        // the mask the last one left.
        ProcessDebugLogState() = DebugLogState{};
        WriteFile(ini, std::string(c.line) + "\n");
        EXPECT_TRUE(VlmZymoRunDebugIni());
        EXPECT_EQ(ProcessDebugLogState().categoryMask, c.maskAfter);
    }
    ProcessDebugLogState() = DebugLogState{};
    WriteFile(ini, "enableprinteroutput\nbasic\nbasic\n");
    EXPECT_TRUE(VlmZymoRunDebugIni());
    EXPECT_TRUE(ProcessDebugLogState().printerOn);
    EXPECT_EQ(ProcessDebugLogState().categoryMask, kDbgBasic);  // toggled twice
    fs::remove(ini);
    EXPECT_FALSE(VlmZymoRunDebugIni());
}

// Neither a record without options nor a null record may start the log. The cache folder must stay
// absent too, so this relies on other tests leaving none in the default folder.
TEST_F(DebugLogTest, NoDebugFormAndNoOptionsMakeNoDebugFile) {
    REQUIRE_ISOLATED_SPOOL();
    ZymoStartupRecord start{};
    start.Size = kStartupRecordSize;
    VlmZymoOpenDebugFile(&start);
    VlmZymoOpenDebugFile(nullptr);
    EXPECT_FALSE(ProcessDebugLogState().debugOn);
    EXPECT_FALSE(fs::exists(std::string(kDefaultWbemDirectory) + "/cache"));
    EXPECT_STREQ(start.DebugOptions, "");
}

// Either trigger is enough alone. The form file without options also fills DebugOptions with
// "<i>", while options already given are kept as they are.
TEST_F(DebugLogTest, DebugFormOrOptionsStartAPrivateDebugFileInTheCache) {
    REQUIRE_ISOLATED_SPOOL();
    struct Case {
        bool form;
        const char* options;
        const char* optionsAfter;
    } cases[] = {{true, "", "<i>"}, {false, "<i>", "<i>"}};
    std::string cache = std::string(kDefaultWbemDirectory) + "/cache";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ProcessDebugLogState() = DebugLogState{};
        // Clears the form file of the first case; left in place, it could start the log in the
        // second case, which must succeed through its options alone.
        fs::remove_all(kDefaultWbemDirectory);
        if (c.form) WriteFile(std::string(kDefaultWbemDirectory) + "/homepage/debug.frm", "form");
        ZymoStartupRecord start{};
        start.Size = kStartupRecordSize;
        std::strcpy(start.DebugOptions, c.options);
        VlmZymoOpenDebugFile(&start);
        EXPECT_STREQ(start.DebugOptions, c.optionsAfter);
        EXPECT_TRUE(ProcessDebugLogState().debugOn);
        EXPECT_FALSE(ProcessDebugLogState().consoleOn);
        std::string name = ProcessDebugLogState().debugFileName;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(name.rfind(cache + "/", 0), 0u);
        EXPECT_EQ(fs::path(name).filename().string().size(), 12u);  // eight characters and ".bug"
        EXPECT_EQ(ModeOf(name), 0600u);
        EXPECT_EQ(ModeOf(cache), 0700u);
        EXPECT_NE(ReadFile(name).find("Debug Started"), std::string::npos);
    }
    fs::remove_all(kDefaultWbemDirectory);
}

// With a limit of 32, the 256 bytes come out as the first row of 16, one "..." line and the last
// two rows, from E0. That is 48 bytes, so the limit is not the exact number of bytes shown.
TEST_F(DebugLogTest, HexDumpLimitKeepsTheEdgesOfALongDump) {
    StartLog();
    std::vector<unsigned char> bytes(256);
    // Each byte equals its own offset, so a row's content also proves its label: row F0 has to
    // begin with F0 F1.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
    ProcessDebugLogState().hexDumpLimit = 32;
    VlmZymoHexDump("dump", bytes.data(), static_cast<int>(bytes.size()));
    std::string text = Text();
    EXPECT_NE(text.find("dump (256 bytes)\n"), std::string::npos);
    EXPECT_NE(text.find("00000000: 00 01 02"), std::string::npos);
    EXPECT_EQ(text.find("00000010:"), std::string::npos);
    EXPECT_NE(text.find("\n...\n"), std::string::npos);
    // First and last match are the same, so the gap is marked just once.
    EXPECT_EQ(text.find("\n...\n"), text.rfind("\n...\n"));
    EXPECT_EQ(text.find("000000D0:"), std::string::npos);
    EXPECT_NE(text.find("000000E0:"), std::string::npos);
    EXPECT_NE(text.find("000000F0: F0 F1"), std::string::npos);
}

// Each case names a value that must vanish and a piece that must survive, which also pins where a
// value ends: "password=hunter2&next=1" loses its value up to the "&" and keeps "next=1". The last
// case guards against redacting too much: "tokens 3" is a count, and its placeholder secret is
// simply text that does not occur.
TEST_F(DebugLogTest, NoLineCarriesACredential) {
    StartLog();
    struct Case {
        const char* line;
        const char* secret;
        const char* kept;
    } cases[] = {
        {"Authorization: Basic dXNlcjpzZWNyZXQ=\r\n", "dXNlcjpzZWNyZXQ=", "Authorization:"},
        {"Proxy-Authorization: Basic c2VjcmV0Mg==\n", "c2VjcmV0Mg==", "Proxy-Authorization"},
        {"Cookie: Tarvex-ZYMD=ABCDEF0123; other=1\r\n", "ABCDEF0123", "Cookie:"},
        {"cookie:session=zzz", "zzz", "cookie:"},
        {"Set-Cookie: Tarvex-ZYMD=FEDCBA98; path=/\r\n", "FEDCBA98", "Set-Cookie:"},
        {"token Tarvex-ZYMD=0A1B2C; next\n", "0A1B2C", "; next"},
        {"VlmZymoPutServerVariable[5]: HTTP_COOKIE = token77\n", "token77", "HTTP_COOKIE"},
        {"HTTP_AUTHORIZATION=Basic Zm9vOmJhcg==\n", "Zm9vOmJhcg==", "HTTP_AUTHORIZATION"},
        {"login user=admin&password=hunter2&next=1\n", "hunter2", "next=1"},
        {"ChangePassword: pwd=oldpass passwd=newpass\n", "oldpass", "ChangePassword"},
        {"passwd=newpass2\n", "newpass2", "passwd="},
        {"group admin PasswordHash=0C38CA5DD955BBDA level 4\n", "0C38CA5DD955BBDA", "level 4"},
        {"CheckToken[3]: token: 9A8B7C6D5E, user 2\n", "9A8B7C6D5E", "user 2"},
        {"digest=F00DFACE expected\n", "F00DFACE", "expected"},
        {"tokens 3 sessions 2\n", "@@none@@", "tokens 3 sessions 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        VlmZymoDebugPrint("%s", c.line);
        // The unlocked print is a second way into the file and has to redact as well; the file
        // keeps growing, so the search covers both lines.
        VlmZymoDebugPrintUnlocked("%s", c.line);
        std::string text = Text();
        EXPECT_EQ(text.find(c.secret), std::string::npos);
        EXPECT_NE(text.find(c.kept), std::string::npos);
    }
}

// In rows of 16 bytes, "Authorization: B" fills the second row and "asic QUJDRA==" falls in the
// third. Redacting finished rows could not link the value to its header name, and would miss the
// hex column, so the bytes have to be redacted before they are laid out.
TEST_F(DebugLogTest, HexDumpsOfReceivedRequestsCarryNoCredential) {
    StartLog();
    const std::string request =
        "GET / HTTP/1.1\r\nAuthorization: Basic QUJDRA==\r\nCookie: Tarvex-ZYMD=9F8E\r\nHost: h\r\n\r\n";
    VlmZymoHexDump("received", request.data(), static_cast<int>(request.size()));
    std::string text = Text();
    EXPECT_EQ(text.find("QUJDRA"), std::string::npos);
    EXPECT_EQ(text.find("51 55 4A 44"), std::string::npos);  // "QUJD" in hex
    EXPECT_EQ(text.find("9F8E"), std::string::npos);
    EXPECT_EQ(text.find("39 46 38 45"), std::string::npos);  // "9F8E" in hex
    EXPECT_NE(text.find("GET / HTTP/1.1"), std::string::npos);
}

// The log is not started here: events go to their own file whether or not debugging is on.
TEST_F(DebugLogTest, EventLogWritesKindsOfTheMaskWithoutCredentials) {
    std::string log = folder_ + "/log/VLMZYMD.LOG";
    std::snprintf(ProcessDebugLogState().eventLogName, sizeof ProcessDebugLogState().eventLogName, "%s", log.c_str());
    // The secret arrives through an argument, so redaction has to act on the formatted text, not
    // on the format string.
    VlmZymoLogEvent(kEventSecurityError, 1, "bad login %s\n", "password=letmein");
    std::string text = ReadFile(log);
    EXPECT_NE(text.find("\nSECURITY ERROR   Severity=1   "), std::string::npos);
    EXPECT_NE(text.find("bad login password="), std::string::npos);
    EXPECT_EQ(text.find("letmein"), std::string::npos);
    EXPECT_EQ(ModeOf(log), 0600u);

    // Logging is on, but the bit of this kind is missing, so the event is dropped.
    ProcessDebugLogState().eventMask = kEventLogging | kEventSecurityError;
    VlmZymoLogEvent(kEventSecurityInformation, 2, "info\n");
    EXPECT_EQ(ReadFile(log).find("SECURITY INFORMATION"), std::string::npos);
    ProcessDebugLogState().eventMask = kEventSecurityInformation;  // logging itself off
    VlmZymoLogEvent(kEventSecurityInformation, 2, "info\n");
    EXPECT_EQ(ReadFile(log).find("SECURITY INFORMATION"), std::string::npos);
}

// Category values are combined into a new mask: 1 and 16 give 0x11, and the default basic bit is
// gone. Without a category field the mask stays as it was, so "category=0" is what switches
// everything off.
TEST_F(DebugLogTest, DebugFormInputReplacesTheMaskAndSetsTheLimit) {
    struct Case {
        const char* query;
        uint32_t mask;
        int limit;
    } cases[] = {
        {"category=1&category=16&DebugByteLimit=64", 0x11, 64},
        {"DebugByteLimit=8", kDbgBasic, 8},
        {"category=0", 0, 0},
        {"", kDbgBasic, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        ProcessDebugLogState() = DebugLogState{};
        VlmZymoDebugFormInput(c.query);
        EXPECT_EQ(ProcessDebugLogState().categoryMask, c.mask);
        EXPECT_EQ(ProcessDebugLogState().hexDumpLimit, c.limit);
    }
    StartLog();
    // Makes sure the file exists, so that its absence after "reset file" proves the deletion.
    VlmZymoDebugPrint("x\n");
    ASSERT_TRUE(fs::exists(file_));
    VlmZymoDebugFormInput("DebugInput=reset file");
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(DebugLogTest, DebugFormShowsEveryCategoryAndItsState) {
    std::string page;
    // A lambda without captures converts to the plain function pointer the form expects, so the
    // page string travels through the context pointer.
    VlmZymoDebugForm([](void* context, const char* text) { *static_cast<std::string*>(context) += text; }, &page);
    EXPECT_NE(page.find("<input type=checkbox name=category value=512 checked>basic\r\n"), std::string::npos);
    EXPECT_NE(page.find("<input type=checkbox name=category value=1>memory\r\n"), std::string::npos);
    // The highest bit, 2 to the power of 31, has to be printed as unsigned; as a signed int it
    // would appear negative.
    EXPECT_NE(page.find("value=2147483648>SSO_STE\r\n"), std::string::npos);
    EXPECT_NE(page.find("name=DebugByteLimit size=5 value=0>"), std::string::npos);
}

TEST_F(DebugLogTest, OldDebugFilesAreRemovedAndNewOnesKept) {
    std::string cache = folder_ + "/cache";
    WriteFile(cache + "/OLD.bug", "x");
    WriteFile(cache + "/NEW.bug", "x");
    WriteFile(cache + "/OLD.txt", "x");
    // Eight hours are 28800 seconds, so this is one second past the age limit.
    time_t old = time(nullptr) - 28801;
    OSSetFileTimes((cache + "/OLD.bug").c_str(), old, old);
    // Just as old as the removed file, so only its extension can save it.
    OSSetFileTimes((cache + "/OLD.txt").c_str(), old, old);
    DeleteOldDebugFiles(folder_.c_str());
    EXPECT_FALSE(fs::exists(cache + "/OLD.bug"));
    EXPECT_TRUE(fs::exists(cache + "/NEW.bug"));
    EXPECT_TRUE(fs::exists(cache + "/OLD.txt"));
}

TEST_F(DebugLogTest, ConsoleMenuEndsAtTheEndOfInput) {
    StartLog();
    FILE* previous = stdin;
    // The null device reports end of input on the first read, so a menu that ignored it would loop
    // forever. Assigning to stdin works with glibc but is not portable C.
    stdin = std::fopen("/dev/null", "r");
    // Set by hand so that the final check shows the menu itself switching the console off.
    ProcessDebugLogState().consoleOn = true;
    VlmZymoDebugConsole();
    std::fclose(stdin);
    stdin = previous;
    EXPECT_FALSE(ProcessDebugLogState().consoleOn);
}

}  // namespace
