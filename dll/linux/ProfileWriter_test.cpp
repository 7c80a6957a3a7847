// The profile writer on files of a test folder: which line is the key's, where a missing key
// goes, and that the rest of the file survives.
#include "ProfileWriter.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

// Runs the writer on one profile file in a folder made for each test. Write puts exact bytes at
// path_, the functions under test change them, and Read returns the exact bytes again, so line
// ends and blank lines are part of what is compared. Mode reads the permission bits for the tests
// of new files. The folder and all in it go away in TearDown, also after a failed check.
class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/profile-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/vlmzymdx.ini";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    void Write(const std::string& text) { std::ofstream(path_, std::ios::binary | std::ios::trunc) << text; }
    std::string Read() {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    mode_t Mode() {
        struct stat status {};
        stat(path_.c_str(), &status);
        // The mask drops the file type bits, so the result compares directly with 0600. The
        // structure starts zeroed, so a missing file reads as mode 0.
        return status.st_mode & 07777;
    }

    std::string folder_;
    std::string path_;
};

TEST_F(ProfileFileTest, SetsAndRemovesOneKeyLine) {
    const std::string section = "[ZYMDConfiguration]\r\n";
    struct Case {
        const char* what;
        std::optional<std::string> before;  // none: no file
        const char* key;
        const char* value;  // none: remove
        std::string after;
    } cases[] = {
        {"new file", std::nullopt, "TrustMode", "TrustByName", section + "TrustMode=TrustByName\r\n"},
        {"new file, key removed", std::nullopt, "LocalAccessType", nullptr, ""},
        {"missing key removed", "[ZYMDConfiguration]\nA=1\n", "TrustMode", nullptr, section + "A=1\r\n"},
        {"line ends become CR LF", "[ZYMDConfiguration]\nTrustMode=TrustByAll\nB=2", "TrustMode", "TrustByName",
         section + "TrustMode=TrustByName\r\nB=2\r\n"},
        {"missing key goes to the end of its section", "[ZYMDConfiguration]\r\nA=1\r\n\r\n[LoginUrls]\r\nUrl=/x\r\n",
         "AnonymousAccess", "true", section + "A=1\r\nAnonymousAccess=true\r\n\r\n[LoginUrls]\r\nUrl=/x\r\n"},
        {"a value naming the key is no key line", "[ZYMDConfiguration]\r\nQNNameList=TrustMode\r\n", "TrustMode",
         "TrustByAll", section + "QNNameList=TrustMode\r\nTrustMode=TrustByAll\r\n"},
        {"a longer name holding the key is no key line", "[ZYMDConfiguration]\r\nxAnonymousAccessy=1\r\n",
         "AnonymousAccess", "false", section + "xAnonymousAccessy=1\r\nAnonymousAccess=false\r\n"},
        {"the name is trimmed and compared without case", "[ZYMDConfiguration]\r\n  trustmode = TrustByAll\r\n",
         "TrustMode", nullptr, section},
        {"another section's key stays", "[ZYMDConfiguration]\r\n[Other]\r\nTrustMode=x\r\n", "TrustMode", "TrustByAll",
         section + "TrustMode=TrustByAll\r\n[Other]\r\nTrustMode=x\r\n"},
        {"missing section appended", "; comment\r\n", "TrustMode", "TrustByAll",
         "; comment\r\n" + section + "TrustMode=TrustByAll\r\n"},
        {"long lines survive", "[ZYMDConfiguration]\r\nLong=" + std::string(1500, 'v') + "\r\n", "TrustMode",
         "TrustByAll", section + "Long=" + std::string(1500, 'v') + "\r\nTrustMode=TrustByAll\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one path; a file left from the case before would turn a "new file" case
        // into an edit.
        std::filesystem::remove(path_);
        if (c.before) Write(*c.before);
        // Success is expected also where there is no key to remove; the file is still rewritten,
        // which turns "A=1\n" into "A=1\r\n".
        EXPECT_EQ(WritePrivateProfileString("ZYMDConfiguration", c.key, c.value, path_.c_str()), 1);
        EXPECT_EQ(Read(), c.after);
        if (!c.before) {
            // Read gives an empty string for a missing file as well as for an empty one, so in the
            // "new file, key removed" case it is the mode that shows a file was created.
            EXPECT_EQ(Mode(), 0600u);
        }
    }
}

TEST_F(ProfileFileTest, ANewFileIsForTheOwnerOnlyWhateverTheMask) {
    // Mask 0 would let a wider creation mode show through. Mask 0277 takes the owner's write bit,
    // 0600 to 0400, so only a mode set after the creation passes.
    for (const mode_t mask : {0000, 0022, 0277}) {
        SCOPED_TRACE(mask);
        const mode_t saved = umask(mask);
        std::filesystem::remove(path_);
        EXPECT_EQ(WriteINIFile({"[ZYMDConfiguration]"}, path_.c_str()), 1);
        EXPECT_EQ(Mode(), 0600u);
        // Removed again so that the second function also creates its file and doesn't edit the
        // first one's.
        std::filesystem::remove(path_);
        EXPECT_EQ(WritePrivateProfileString("ZYMDConfiguration", "A", "1", path_.c_str()), 1);
        EXPECT_EQ(Mode(), 0600u);
        // The mask belongs to the process and must be put back. The checks above are EXPECT, which
        // go on after a failure, so this line is still reached.
        umask(saved);
    }
}

TEST_F(ProfileFileTest, AReadOnlyFileIsLeftAloneWithAWarningEachTime) {
    Write("[ZYMDConfiguration]\nA=1\n");
    ASSERT_EQ(chmod(path_.c_str(), 0400), 0);
    // The warning is printed to standard output, so the capture must start before both calls.
    testing::internal::CaptureStdout();
    EXPECT_EQ(WritePrivateProfileString("ZYMDConfiguration", "A", "2", path_.c_str()), 0);
    EXPECT_EQ(WritePrivateProfileString("ZYMDConfiguration", "A", nullptr, path_.c_str()), 0);
    const std::string warning = "WARNING: Can't write to " + path_ + " because it is READ_ONLY!\n";
    // Setting and removing are both refused, and each prints its own warning.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), warning + warning);
    // The bare LF line ends show that nothing was rewritten, since a rewrite would have made them
    // CR LF.
    EXPECT_EQ(Read(), "[ZYMDConfiguration]\nA=1\n");
}

TEST_F(ProfileFileTest, AMissingFolderOrAFifoFails) {
    // The creation fails here with ENOENT and not EEXIST, so the writer gives up before it looks
    // for an existing file.
    EXPECT_EQ(WritePrivateProfileString("ZYMDConfiguration", "A", "1", (folder_ + "/none/x.ini").c_str()), 0);
    // The fifo makes the exclusive creation fail with EEXIST, which leads to the checks on
    // existing files; those accept regular files only.
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    EXPECT_EQ(WritePrivateProfileString("ZYMDConfiguration", "A", "1", path_.c_str()), 0);
}

}  // namespace
