/*
 * Checks the MD5 text, the access rights and the reading, refusing, writing and changing of the
 * access list. The first two tests are tables of inputs and expected results that need no server.
 * The others use a fixture that puts bytes into the server's folder, lets the code read or rewrite
 * them, and compares the cached list with the file. They have to run as root, because a file of
 * any other owner is refused and one case gives the file away.
 */
#include "login/AccessList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/ExtensionRegistry.h"
#include "http/RequestTestFixture.h"
#include "login/AclTestRecord.h"
#include "login/Sessions.h"

namespace {

// The lengths from 55 to 65 lie around the edge of MD5's 64-byte block. A text of 55 bytes still
// fits one block with its padding byte and 8-byte length (55 + 1 + 8 = 64), while 56 needs a
// second.
TEST(Md5TextTest, GivesTheDigestsOfTheStandardSuiteInUpperCase) {
    struct Case {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {std::string(55, 'a'), "EF1772B6DFF9A122358552954AD0DF65"},
        {std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"},
        {std::string(63, 'a'), "B06521F39153D618550606BE297466D5"},
        {std::string(64, 'a'), "014842D480B571495A4A0363793F7367"},
        {std::string(65, 'a'), "C743A45E0D2E6A95CB859ADAE0248435"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        char output[kMd5TextSize] = {};
        char* end = VlmZymoMD5Buffer(c.text.c_str(), output);
        EXPECT_STREQ(output, c.digest);
        // The function returns the place behind the 32 digits, where the terminator stands.
        EXPECT_EQ(end, output + 32);
    }
}

// The cases cover a level just missed and just reached, a level of 0, another case of letters, and
// names that are empty, unknown or merely begin with a group's name.
TEST(AccessRightsTest, AddsReadAndWriteWhereTheGroupReachesTheLevel) {
    struct Case {
        const char* group;
        uint32_t read;
        uint32_t write;
        uint32_t rights;
    } cases[] = {
        {"operator", 4, 0, 0x80000000u}, {"operator", 3, 0, 0x80000001u},  {"OPERATOR", 3, 3, 0x80000003u},
        {"", 1, 1, 0x80000000u},         {"guest", 1, 1, 0x80000000u},     {"administrator", 4, 4, 0x80000003u},
        {"user", 2, 4, 0x80000001u},     {"anonymous", 1, 0, 0x80000001u}, {"operatorx", 1, 1, 0x80000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " " + std::to_string(c.read) + "/" + std::to_string(c.write));
        HTTPRequest request{};
        std::snprintf(request.UserGroup, sizeof request.UserGroup, "%s", c.group);
        IsapiProperty property{kIsapiPropertySize, "P", 0, nullptr, c.read, c.write};
        // Starts with stray bits set, so a function that only added bits to the old value would
        // fail.
        uint32_t rights = 7;
        VlmZymoGetAccessRights(&request, &property, &rights);
        EXPECT_EQ(rights, c.rights);
    }
}

// No end record is added, so a file made here ends right after its last record and the reader has
// to supply the end itself.
std::string FileBytes(const std::vector<ZYMDUserGroup>& records) {
    std::string bytes(kAclSignature, kAclSignatureSize);
    bytes.append(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(ZYMDUserGroup));
    return bytes;
}

class AccessListTest : public RequestTest {
protected:
    std::string Path() const { return folder_ + "/" + kAclFileName; }
    // The old file is removed first, so that a link, owner or mode from an earlier case does not
    // carry over. The mode is set after writing, which makes it independent of the umask.
    void Write(const std::string& bytes, mode_t mode = 0600) {
        std::filesystem::remove(Path());
        std::ofstream(Path(), std::ios::binary) << bytes;
        chmod(Path().c_str(), mode);
    }
    // Gives 0 for a missing list and for one whose first record has size zero, so tests that care
    // check the pointer as well.
    size_t Cached() const {
        size_t n = 0;
        while (server_->AccessList != nullptr && server_->AccessList[n].Size != 0) ++n;
        return n;
    }
};

TEST_F(AccessListTest, ReadsOnlyAWellFormedFileAndDropsTheListOnFailure) {
    ZYMDUserGroup badHash = AclTestRecord("operator", "x");
    // Swaps one digit for a different one whatever it was, so the hash is certain to be wrong.
    badHash.VerificationHash[3] = badHash.VerificationHash[3] == '0' ? '1' : '0';
    ZYMDUserGroup badSize = AclTestRecord("user", nullptr);
    badSize.Size = 200;
    std::string wrongSignature = FileBytes({AclTestRecord("user", nullptr)});
    // Only one character of the signature changes, which shows that the comparison runs to its
    // end.
    wrongSignature[23] = '2';
    struct Case {
        const char* name;
        std::string bytes;
        size_t records;  // 0: no list cached
    } cases[] = {
        {"signature only", std::string(kAclSignature, kAclSignatureSize), 0},
        {"signature differs in its last character", wrongSignature, 0},
        {"sixteen records without an end record",
         FileBytes(std::vector<ZYMDUserGroup>(16, AclTestRecord("administrator", "secret"))), 16},
        {"first record of another size", FileBytes({badSize}), 0},
        {"wrong verification hash is still used", FileBytes({AclTestRecord("user", nullptr), badHash}), 2},
        {"a trailing part record is ignored", FileBytes({AclTestRecord("user", nullptr)}) + std::string(100, 'x'), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with one good record in the cache. A count of 0 afterwards therefore
        // shows that the list was dropped, not that it was never there.
        Write(FileBytes({AclTestRecord("anonymous", nullptr)}));
        VlmZymoReadACL(server_);
        ASSERT_EQ(Cached(), 1u);
        Write(c.bytes);
        VlmZymoReadACL(server_);
        EXPECT_EQ(Cached(), c.records);
        // A failed read must leave a null pointer, not an empty list, because WriteACL chooses the
        // default list by that pointer.
        EXPECT_EQ(server_->AccessList == nullptr, c.records == 0);
    }
}

TEST_F(AccessListTest, RefusesAFileOthersCouldHaveWritten) {
    // Every case uses these same good bytes, so only the mode, the owner or the kind of file can
    // cause the refusal.
    std::string good = FileBytes({AclTestRecord("administrator", "secret")});
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
        bool link;
    } cases[] = {
        {"group may write", 0620, 0, false},
        {"others may write", 0602, 0, false},
        {"owned by nobody", 0600, 65534, false},
        {"a link to a good file", 0600, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(good);
        VlmZymoReadACL(server_);
        ASSERT_EQ(Cached(), 1u);
        if (c.link) {
            std::string target = folder_ + "/elsewhere.acl";
            std::ofstream(target, std::ios::binary) << good;
            // The target would be accepted by itself, so the link alone is what gets refused.
            chmod(target.c_str(), 0600);
            std::filesystem::remove(Path());
            std::filesystem::create_symlink(target, Path());
        } else {
            Write(good, c.mode);
            ASSERT_EQ(chown(Path().c_str(), c.owner, 0), 0);
        }
        VlmZymoReadACL(server_);
        EXPECT_EQ(server_->AccessList, nullptr);
        // Writing goes through the same checks, so the default list does not replace a refused
        // file either.
        EXPECT_EQ(WriteACL(server_), -1);
    }
}

TEST_F(AccessListTest, WritesTheDefaultListWhenNoneIsCached) {
    ASSERT_EQ(WriteACL(server_), 0);
    std::ifstream in(Path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The signature and five records, with no end record behind them.
    ASSERT_EQ(bytes.size(), 1355u);
    EXPECT_EQ(std::memcmp(bytes.data(), kAclSignature, kAclSignatureSize), 0);
    const char* order[] = {"anonymous", "login in progress...", "administrator", "operator", "user"};
    for (int i = 0; i < 5; ++i) {
        ZYMDUserGroup r;
        std::memcpy(&r, bytes.data() + kAclSignatureSize + i * sizeof r, sizeof r);
        EXPECT_STREQ(r.Name, order[i]);
        EXPECT_STREQ(r.Group, order[i]);
        EXPECT_EQ(r.PasswordHash[0], '\0');
    }
    struct stat status {};
    ASSERT_EQ(stat(Path().c_str(), &status), 0);
    // The file did not exist before, so these are the permissions it was created with.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // A longer file is cut to the records written.
    Write(FileBytes(std::vector<ZYMDUserGroup>(9, AclTestRecord("user", nullptr))));
    VlmZymoReadACL(server_);
    // A size of zero in the second record ends the list after the first. The write must then cut
    // the file from nine records to one.
    server_->AccessList[1].Size = 0;
    ASSERT_EQ(WriteACL(server_), 0);
    EXPECT_EQ(std::filesystem::file_size(Path()), kAclSignatureSize + sizeof(ZYMDUserGroup));
}

TEST_F(AccessListTest, PasswordHashLookUpIsCaseSensitiveAndMovesTheSessionGroup) {
    // The name differs from the group here, which shows that the look-up goes by Name and the
    // session receives Group. The password hash is still the one built from "operator:op", and the
    // verification hash is made anew after the renaming.
    ZYMDUserGroup op = AclTestRecord("operator", "op");
    std::snprintf(op.Name, sizeof op.Name, "%s", "oscar");
    std::snprintf(op.VerificationHash, sizeof op.VerificationHash, "%s", Md5Text(AclHashInput(op)).c_str());
    Write(FileBytes({AclTestRecord("administrator", "secret"), op}));
    VlmZymoReadACL(server_);
    ASSERT_EQ(VlmZymoUpdateUserToken(request_), 0);  // gives the request a session
    ASSERT_NE(request_->Session, nullptr);
    // The capital letter matches neither a record nor a built-in group's name, so the hash is
    // empty and the session stays anonymous.
    EXPECT_EQ(VlmZymoGetPasswordHash(request_, "Administrator"), "");
    EXPECT_STREQ(request_->Session->Group, "anonymous");
    EXPECT_EQ(VlmZymoGetPasswordHash(request_, "oscar"), Md5Text("operator:op"));
    EXPECT_STREQ(request_->Session->Group, "operator");
    EXPECT_FALSE(VlmZymoIsAdministrator(request_));
    // The same session moves on from operator, so each look-up sets the group anew.
    EXPECT_EQ(VlmZymoGetPasswordHash(request_, "administrator"), Md5Text("administrator:secret"));
    EXPECT_TRUE(VlmZymoIsAdministrator(request_));
}

TEST_F(AccessListTest, APasswordChangeReachesTheListOnlyOnceTheFileHoldsIt) {
    Write(FileBytes({AclTestRecord("administrator", "secret"), AclTestRecord("operator", "old")}));
    VlmZymoReadACL(server_);
    std::string fresh = Md5Text("operator:new");
    // Group write permission makes the open fail, so the change stops before the file or the cache
    // is touched.
    chmod(Path().c_str(), 0620);  // the write is refused
    EXPECT_FALSE(ChangeAccessPassword(server_, "OPERATOR", fresh));
    EXPECT_EQ(std::string(server_->AccessList[1].PasswordHash), Md5Text("operator:old"));
    chmod(Path().c_str(), 0600);
    // The file is acceptable again, so this failure comes from the unknown name alone.
    EXPECT_FALSE(ChangeAccessPassword(server_, "nobody", fresh));
    ASSERT_TRUE(ChangeAccessPassword(server_, "OPERATOR", fresh));
    // Reading again replaces the cache with the file's contents, so the checks below prove what
    // was written and not just what was remembered.
    VlmZymoReadACL(server_);
    ASSERT_EQ(Cached(), 2u);
    EXPECT_EQ(std::string(server_->AccessList[1].PasswordHash), fresh);
    EXPECT_EQ(std::string(server_->AccessList[1].VerificationHash), Md5Text(AclHashInput(server_->AccessList[1])));
}

// The set-up program may rewrite the file while the server runs: a password change keeps what
// the file holds now and changes only its own record; the cache keeps what it read.
TEST_F(AccessListTest, APasswordChangeKeepsWhatTheFileGotMeanwhile) {
    Write(FileBytes(
        {AclTestRecord("administrator", "secret"), AclTestRecord("operator", "old"), AclTestRecord("user", "old")}));
    VlmZymoReadACL(server_);
    const std::string setUp = FileBytes(
        {AclTestRecord("administrator", "secret"), AclTestRecord("operator", "old"), AclTestRecord("user", "live1")});
    // The file changes without a new read, so the cache still holds the old password of user while
    // the file has the new one.
    Write(setUp);
    ASSERT_TRUE(ChangeAccessPassword(server_, "operator", Md5Text("operator:new")));
    std::ifstream in(Path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Comparing all bytes shows that the record of user kept its new hash and that nothing was
    // added or lost.
    EXPECT_EQ(bytes, FileBytes({AclTestRecord("administrator", "secret"), AclTestRecord("operator", "new"),
                                AclTestRecord("user", "live1")}));
    EXPECT_EQ(std::string(server_->AccessList[1].PasswordHash), Md5Text("operator:new"));
    // The cache takes over only the changed record; the other one stays old until the next
    // VlmZymoReadACL.
    EXPECT_EQ(std::string(server_->AccessList[2].PasswordHash), Md5Text("user:old"));
}

}  // namespace
