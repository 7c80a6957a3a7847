/*
 * Runs TouchExitMarker against real files in a temporary folder and checks which paths it creates,
 * touches or leaves alone. The path goes in through the environment variable, and since the
 * function returns nothing, the outcome is read back from the file system. Files that exist
 * beforehand are first dated to the epoch, so a modification time above 0 shows a touch and 0
 * shows none. The variable, the file-creation mask and the current folder belong to the whole
 * process, so they are put back for the tests that follow.
 */
#include "engine/ExitMarker.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class ExitMarkerTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/exit-marker-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        unsetenv(Images::kExitMarkerVariable);
        // rmdir removes only an empty folder, so a test that leaves a file under another name must
        // delete it itself or add the name here. Names that were not used simply fail to be
        // removed.
        for (const char* name : {"marker", "target", "link", "fifo"}) std::remove(In(name).c_str());
        rmdir(folder_.c_str());
    }

    std::string In(const std::string& name) const { return folder_ + "/" + name; }
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    // A missing file also reads as an empty string, so an empty result alone does not prove that
    // the file exists.
    static std::string Read(const std::string& path) {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    }
    static bool Exists(const std::string& path) {
        struct stat info;
        // lstat looks at the link itself, so a dangling link counts as existing.
        return lstat(path.c_str(), &info) == 0;
    }
    // Sets the file's times to the epoch.
    static void Age(const std::string& path) {
        // The first entry is the access time, the second the modification time.
        const struct timespec old[2] = {{0, 0}, {0, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    }
    // Answers -1 for a missing file, which keeps it apart from the 0 of an aged one.
    static time_t ModifiedAt(const std::string& path) {
        struct stat info;
        return stat(path.c_str(), &info) == 0 ? info.st_mtime : -1;
    }

    std::string folder_;
};

TEST_F(ExitMarkerTest, CreatesANewFileForTheOwnerOnly) {
    setenv(Images::kExitMarkerVariable, In("marker").c_str(), 1);
    // With a mask of 0 the permissions found below are exactly those asked for at creation; a
    // usual mask could hide a mode that is too wide.
    const mode_t mask = umask(0);
    Images::TouchExitMarker();
    umask(mask);
    struct stat info;
    ASSERT_EQ(stat(In("marker").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The mask drops the file type but keeps the set-id and sticky bits, so those must be clear
    // too.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 0);
}

TEST_F(ExitMarkerTest, AnExistingFileKeepsItsContentAndGetsANewTime) {
    Write(In("marker"), "kept");
    Age(In("marker"));
    setenv(Images::kExitMarkerVariable, In("marker").c_str(), 1);
    Images::TouchExitMarker();
    EXPECT_EQ(Read(In("marker")), "kept");
    EXPECT_GT(ModifiedAt(In("marker")), 0);
}

TEST_F(ExitMarkerTest, ALinkAtThePathIsNotFollowed) {
    Write(In("target"), "untouched");
    Age(In("target"));
    ASSERT_EQ(symlink(In("target").c_str(), In("link").c_str()), 0);
    setenv(Images::kExitMarkerVariable, In("link").c_str(), 1);
    Images::TouchExitMarker();
    EXPECT_EQ(Read(In("target")), "untouched");
    EXPECT_EQ(ModifiedAt(In("target")), 0);
    // A dangling link creates no target either.
    std::remove(In("target").c_str());
    Images::TouchExitMarker();
    EXPECT_FALSE(Exists(In("target")));
}

TEST_F(ExitMarkerTest, TheWholeValueNamesTheFileFromTheCurrentFolder) {
    struct Case {
        const char* value;  // null: no variable
        const char* created;
    };
    // The trailing blank must survive as part of the name, and an empty value must act like an
    // unset variable.
    const Case cases[] = {
        {"marker", "marker"},
        {"./with blanks ", "with blanks "},
        {"", nullptr},
        {nullptr, nullptr},
    };
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "no variable");
        if (c.value != nullptr)
            setenv(Images::kExitMarkerVariable, c.value, 1);
        else
            unsetenv(Images::kExitMarkerVariable);
        Images::TouchExitMarker();
        if (c.created != nullptr) {
            EXPECT_EQ(Read(In(c.created)), "");
            // The removal proves that the file was there, and it leaves the folder empty for the
            // check below and for the next case.
            EXPECT_EQ(std::remove(In(c.created).c_str()), 0);
        }
        EXPECT_TRUE(std::filesystem::is_empty(folder_)) << "no other file was made";
    }
    // Leaves the folder before TearDown deletes it, so later tests do not run in a folder that is
    // gone.
    ASSERT_EQ(chdir("/"), 0);
}

TEST_F(ExitMarkerTest, AFolderThatCannotHoldTheFileIsIgnored) {
    // Opening with creation makes the file but not its parent folder, so the call fails and must
    // leave nothing behind.
    setenv(Images::kExitMarkerVariable, In("missing/marker").c_str(), 1);
    Images::TouchExitMarker();
    EXPECT_FALSE(Exists(In("missing")));
}

TEST_F(ExitMarkerTest, AFifoAtThePathNeitherBlocksNorIsTouched) {
    ASSERT_EQ(mkfifo(In("fifo").c_str(), 0600), 0);
    setenv(Images::kExitMarkerVariable, In("fifo").c_str(), 1);
    // Without a reader an opening for writing would wait for one.
    Images::TouchExitMarker();
    // With a reader, the FIFO keeps its times.
    const int reader = open(In("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // The open reader lets the non-blocking open for writing succeed, so this second call gets as
    // far as the file type check, which has to spare the FIFO.
    Age(In("fifo"));
    Images::TouchExitMarker();
    EXPECT_EQ(ModifiedAt(In("fifo")), 0);
    close(reader);
    struct stat info;
    ASSERT_EQ(lstat(In("fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
