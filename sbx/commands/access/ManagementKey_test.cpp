// The management key setting: only a root-owned file closed to others counts.
#include "commands/access/ManagementKey.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Checks key loading with real files in a fresh temporary directory per test. SetUp only prepares
// the path, so a test that writes nothing sees a missing file, while WriteKeyFile sets both
// content and mode. TearDown removes the file before the directory, since rmdir needs it empty.
class ManagementKeyTest : public testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/mgmtkeyXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/key";
    }
    void TearDown() override {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    void WriteKeyFile(const std::string& text, mode_t mode) {
        FILE* f = std::fopen(path_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
        // Sets the mode explicitly, since the one fopen gives depends on the umask.
        ASSERT_EQ(chmod(path_.c_str(), mode), 0);
    }
    std::string dir_, path_;
};

TEST_F(ManagementKeyTest, SettingReplacesTheDefaultOnlyWhenSoundAndPrivate) {
    // New files belong to the effective user, so without root even the sound cases would yield the
    // default.
    if (geteuid() != 0) GTEST_SKIP() << "the setting must be owned by root";
    const ManagementKey custom{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    struct Case {
        const char* name;
        std::string text;
        mode_t mode;
        ManagementKey expected;
    };
    const Case cases[] = {
        {"private", "0123456789abcdef", 0600, custom},
        {"with newline", "0123456789ABCDEF\n", 0400, custom},
        {"readable by others", "0123456789abcdef", 0644, kDefaultManagementKey},
        {"too short", "0123456789abcde", 0600, kDefaultManagementKey},
        {"too long", "0123456789abcdef0", 0600, kDefaultManagementKey},
        {"not hexadecimal", "0123456789abcdeg", 0600, kDefaultManagementKey},
    };
    // The cases rewrite one file. Reopening it after mode 0400 works because the test runs as
    // root.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteKeyFile(c.text, c.mode);
        EXPECT_EQ(LoadManagementKey(path_.c_str()), c.expected);
    }
}

TEST_F(ManagementKeyTest, MissingSettingGivesTheDefault) {
    EXPECT_EQ(LoadManagementKey(path_.c_str()), kDefaultManagementKey);
    EXPECT_NE(kDefaultManagementKey, kZeroManagementKey);
}

}  // namespace
