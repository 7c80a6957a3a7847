// VlmZymdAcl over files of a test folder: which records a read takes, how a password is
// hashed, and what a write leaves.
#include "VlmZymdAcl.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Builds access list files byte by byte in a temporary folder, reads them through VlmZymdAcl and
// compares the group table and the file left behind. Record makes one record with a matching
// verification hash, and FileBytes puts the signature before a row of records. Because the table
// outlives each test, the fixture first loads a file of five groups without passwords. A record to
// be refused is made valid first and then altered, so that only the altered part can be the
// reason.
ZYMDUserGroup Record(const char* name, const char* group, const char* password = nullptr) {
    ZYMDUserGroup record{};
    record.Size = kAclRecordSize;
    std::strncpy(record.Name, name, sizeof record.Name - 1);
    std::strncpy(record.Group, group, sizeof record.Group - 1);
    if (password != nullptr) {
        const std::string hash = Md5Text(std::string(name) + ":" + password);
        std::memcpy(record.PasswordHash, hash.c_str(), kMd5TextSize);
    }
    const std::string check = Md5Text(AclHashInput(record));
    std::memcpy(record.VerificationHash, check.c_str(), kMd5TextSize);
    return record;
}

// The signature argument must point to at least kAclSignatureSize bytes, as that many are copied
// without looking for an end. Records are appended as they lie in memory, which is the layout
// ReadAclFile expects.
std::string FileBytes(const std::vector<ZYMDUserGroup>& records, const char* signature = kAclSignature) {
    std::string bytes(signature, kAclSignatureSize);
    for (const ZYMDUserGroup& record : records) bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    return bytes;
}

class AclFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A local array and not a literal, because mkdtemp writes the chosen name over the X
        // characters.
        char pattern[] = "/tmp/acl-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/VLMZYMD.ACL";
        // The table is process-wide: start every case from groups without passwords.
        std::vector<ZYMDUserGroup> blank;
        for (const char* group : {"anonymous", "login in progress...", "administrator", "operator", "user"})
            blank.push_back(Record(group, group));
        Write(FileBytes(blank));
        // The blank records carry valid verification hashes, so the read accepts them and their
        // empty password hashes replace those of the test before. Nothing is marked changed, so
        // the destructor does not write.
        VlmZymdAcl reset;
        ASSERT_EQ(reset.ReadAclFile(path_.c_str()), VlmZymdAcl::kReadDone);
        ASSERT_FALSE(reset.IsPasswordSet("administrator"));
    }
    void TearDown() override {
        // With an error code given, a failed removal does not throw out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // The stream is a temporary, so the bytes are flushed and the file is closed by the end of the
    // statement.
    void Write(const std::string& bytes) { std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes; }
    std::string Read() {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string folder_;
    std::string path_;
};

TEST_F(AclFileTest, ReadTakesOnlyValidRecordsOfKnownGroups) {
    ZYMDUserGroup altered = Record("operator", "operator", "op");
    // Picks a character sure to differ from the one there: an 'A' becomes 'B', anything else
    // becomes 'A'. The record no longer matches its own hash.
    altered.VerificationHash[5] = altered.VerificationHash[5] == 'A' ? 'B' : 'A';
    ZYMDUserGroup wrongSize = Record("user", "user", "us");
    wrongSize.Size = 200;
    // The lookup goes by the record's group, ignoring case; its name is kept as stored.
    const ZYMDUserGroup admin = Record("Administrator", "ADMINISTRATOR", "ad");
    // The valid administrator record stands last, behind three refused ones, which shows that a
    // bad record is skipped and does not end the read. The 100 extra bytes check that a tail after
    // the records does no harm.
    Write(FileBytes({altered, wrongSize, Record("guest", "guest", "gu"), admin}) + std::string(100, 'x'));
    VlmZymdAcl acl;
    ASSERT_EQ(acl.ReadAclFile(path_.c_str()), VlmZymdAcl::kReadDone);
    EXPECT_FALSE(acl.IsPasswordSet("operator"));
    EXPECT_FALSE(acl.IsPasswordSet("user"));
    EXPECT_EQ(VlmZymdAcl::FindGroupEntry("guest"), nullptr);
    ASSERT_TRUE(acl.IsPasswordSet("administrator"));
    EXPECT_EQ(AclField(VlmZymdAcl::FindGroupEntry("administrator")->Name), "Administrator");
}

TEST_F(AclFileTest, RefusedFilesLeaveTheTableAsItWas) {
    std::string lastCharacter = FileBytes({Record("administrator", "administrator", "x")});
    // Index 23 is the last of the 24 signature characters. The record behind it is valid and has a
    // password, so a comparison that stopped early would show up in IsPasswordSet.
    lastCharacter[23] = '2';
    struct Case {
        const char* what;
        std::string bytes;
        int result;
    } cases[] = {
        {"signature differs in its last character", lastCharacter, VlmZymdAcl::kReadFailed},
        {"signature alone", std::string(kAclSignature, kAclSignatureSize), VlmZymdAcl::kReadNoBuffer},
        {"short signature", std::string(kAclSignature, 20), VlmZymdAcl::kReadFailed},
        {"empty", "", VlmZymdAcl::kReadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.bytes);
        VlmZymdAcl acl;
        EXPECT_EQ(acl.ReadAclFile(path_.c_str()), c.result);
        EXPECT_FALSE(acl.IsPasswordSet("administrator"));
    }
    // No file exists under this name, so the open fails with an error that does not lead to the
    // read-only try.
    VlmZymdAcl missing;
    EXPECT_EQ(missing.ReadAclFile((folder_ + "/none").c_str()), VlmZymdAcl::kReadFailed);
}

TEST_F(AclFileTest, PasswordHashUsesTheTablesNameWhateverTheCallersCase) {
    // No file is read here: SetPassword works on the shared table alone, filled by the fixture.
    VlmZymdAcl acl;
    ASSERT_TRUE(acl.SetPassword("ADMINISTRATOR", "p"));
    EXPECT_TRUE(acl.HasChanged());
    const ZYMDUserGroup* entry = VlmZymdAcl::FindGroupEntry("administrator");
    // The hash takes the name from the table: a caller's "ADMINISTRATOR" with "p" still hashes
    // "administrator:p".
    EXPECT_EQ(AclField(entry->PasswordHash), Md5Text("administrator:p"));
    EXPECT_EQ(AclField(entry->VerificationHash), Md5Text(AclHashInput(*entry)));
    EXPECT_FALSE(acl.SetPassword("guest", "p"));
}

TEST_F(AclFileTest, WriteCutsALongerFileAfterTheFiveRecords) {
    // These bytes hold no signature, so the read fails and the table stays as the fixture left it.
    // The file is nevertheless open for writing and locked by then, and the destructor rewrites it
    // through that descriptor.
    Write(std::string(2000, 'z'));
    {
        VlmZymdAcl acl(path_.c_str());
        ASSERT_TRUE(acl.SetPassword("user", "u"));
    }  // written by the destructor
    const std::string bytes = Read();
    // The exact size proves the cut: without ftruncate the file would still have 2000 bytes.
    ASSERT_EQ(bytes.size(), kAclSignatureSize + 5 * sizeof(ZYMDUserGroup));
    EXPECT_EQ(std::memcmp(bytes.data(), kAclSignature, kAclSignatureSize), 0);
    VlmZymdAcl again;
    ASSERT_EQ(again.ReadAclFile(path_.c_str()), VlmZymdAcl::kReadDone);
    EXPECT_TRUE(again.IsPasswordSet("user"));
}

TEST_F(AclFileTest, AReadOnlyFileIsLeftAloneWithOneWarning) {
    const std::string before = Read();
    // The expected warning comes only after the file was opened for writing, which mode 0400
    // allows to the superuser alone, so the case has to run as root.
    ASSERT_EQ(chmod(path_.c_str(), 0400), 0);
    testing::internal::CaptureStdout();
    {
        VlmZymdAcl acl(path_.c_str());
        ASSERT_TRUE(acl.SetPassword("operator", "o"));
        EXPECT_EQ(acl.WriteAclFile(), VlmZymdAcl::kWriteRefused);
        EXPECT_TRUE(acl.HasChanged());
        EXPECT_EQ(acl.WriteAclFile(), VlmZymdAcl::kWriteRefused);
    }  // and the destructor's try
    const std::string out = testing::internal::GetCapturedStdout();
    // Three writes are refused, two called here and one by the destructor, yet the text appears
    // once. The flag behind it belongs to the process, so no earlier refusal of this kind may have
    // used up the warning.
    EXPECT_EQ(out, "WARNING: Can't write to " + path_ + " because it is READ_ONLY!\n");
    EXPECT_EQ(Read(), before);
}

}  // namespace
