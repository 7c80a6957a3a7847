// The Linux services of the set-up functions: paths of the path ids, the permission test,
// the certificate copy and the working-folder guard.
#include "OsSetup.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "TavSetup.h"

namespace {

// Runs the set-up services against the real file system. Each OsSetupTest case gets a fresh folder
// from mkdtemp, works on paths below it, and has it removed with its content afterwards. The path
// ids need no fixture, because only strings are compared there. Read returns a file as raw bytes,
// so a NUL or a line end counts in a comparison; a file that can't be opened reads as an empty
// string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class OsSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/ossetup-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string folder_;
};

TEST(TavSetupPaths, EachIdNamesItsFileBelowTheSpoolFolder) {
    struct Case {
        int id;
        const char* path;
    } cases[] = {
        {kAclFileId, "/var/spool/tarvex/wbem/VLMZYMD.ACL"},
        {kBaseFolderId, "/var/spool/tarvex/wbem"},
        {kSettingsFileId, "/var/spool/tarvex/wbem/homepage/vlmzymd.ini"},
        {kSettingsFileExId, "/var/spool/tarvex/wbem/homepage/vlmzymdx.ini"},
        {kCertFolderId, "/var/spool/tarvex/wbem/certs"},
        {kHomepageFolderId, "/var/spool/tarvex/wbem/homepage"},
        {1000, ""},
        {1007, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(TavSetupString(c.id).str(), c.path);
    }
}

TEST_F(OsSetupTest, IsWriteNeedsAnExistingOwnerWritablePath) {
    const std::string path = folder_ + "/file";
    EXPECT_FALSE(IsWrite(path.c_str()));
    std::ofstream(path) << "x";
    ASSERT_EQ(chmod(path.c_str(), 0400), 0);
    EXPECT_FALSE(IsWrite(path.c_str()));
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_TRUE(IsWrite(path.c_str()));
}

TEST_F(OsSetupTest, CopyFileReplacesTheTargetWithTheSourceBytes) {
    const std::string source = folder_ + "/ca.pem", target = folder_ + "/copy.pem";
    // The length 10 is needed because the literal holds a NUL: without it the string would end
    // after "cert". The source is then 10 + 20000 = 20010 bytes.
    const std::string bytes = std::string("cert\0bytes", 10) + std::string(20000, 'c');
    std::ofstream(source, std::ios::binary) << bytes;
    // The old target is longer than the source, so a copy that didn't cut the file would leave
    // 30000 - 20010 = 9990 old bytes at its end.
    std::ofstream(target) << std::string(30000, 'o');
    ASSERT_TRUE(CopyFile(source.c_str(), target.c_str(), false));
    EXPECT_EQ(Read(target), bytes);

    const std::string missingTarget = folder_ + "/never.pem";
    // Cleared first so that ENOENT below can only come from this call.
    errno = 0;
    EXPECT_FALSE(CopyFile((folder_ + "/missing.pem").c_str(), missingTarget.c_str(), true));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(missingTarget));
    const std::string fifo = folder_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(CopyFile(fifo.c_str(), missingTarget.c_str(), true));  // refused, not waited on
    EXPECT_FALSE(std::filesystem::exists(missingTarget));
}

TEST_F(OsSetupTest, RestoreCurrentFolderChangesBack) {
    const std::filesystem::path before = std::filesystem::current_path();
    {
        // The inner block ends the guard's life before the comparison. The working folder belongs
        // to the whole process, so a folder left changed would also reach later tests.
        RestoreCurrentFolder keep;
        ASSERT_EQ(chdir(folder_.c_str()), 0);
    }
    EXPECT_EQ(std::filesystem::current_path(), before);
}

}  // namespace
