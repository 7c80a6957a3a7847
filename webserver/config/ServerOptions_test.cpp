// Tests of the user options and the IP range sets.
#include "config/ServerOptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/WorkingSet.h"

namespace {

// Checks the option parser, the range-set builder and the home-page file queue against a
// WorkingSet that is built from a pool. SetUp makes the pool and puts the options at their
// defaults; a test then calls the function under test and reads the outcome from its return value,
// the record's fields or the option text. The debug log's event mask belongs to the process and
// not to the record, so a test that changes it has to put it back. The version test at the end
// needs no record and works on files in a temporary folder.
class OptionsTest : public testing::Test {
protected:
    void SetUp() override {
        int root = 0;
        PoolGroup group = kNewPoolGroup;
        server_ = VlmZymoCallocRecord<WorkingSet>(&root, &group, ZYMO_HERE);
        // The root that the first allocation leaves in the local variable is kept in the record,
        // because TearDown has nothing else to find the pools by.
        server_->PoolRoot = static_cast<uint32_t>(root);
        server_->PoolGroup = group;
        // The count matches the length of both discovery arrays, 2 elements of 4 bytes each. All
        // three are in place before ResetToDefault runs on the record.
        server_->AddressCount = 2;
        server_->DiscoveryGroups = static_cast<uint32_t*>(VlmZymoCallocMemory(&root, &group, 2, 4, ZYMO_HERE));
        server_->DiscoveryIntervals = static_cast<uint32_t*>(VlmZymoCallocMemory(&root, &group, 2, 4, ZYMO_HERE));
        ResetToDefault(server_);
    }
    // The record lies in the pools that are freed here, so server_ must not be used afterwards.
    void TearDown() override { VlmZymoFreePools(static_cast<int>(server_->PoolRoot), ZYMO_HERE); }
    // A null option text reads as empty, so the tests need not care which of the two a call left
    // behind.
    std::string Options() const { return server_->UserOptions != nullptr ? server_->UserOptions : ""; }

    WorkingSet* server_ = nullptr;
};

TEST_F(OptionsTest, ValuesOutsideTheirRangeAreNotStored) {
    struct Case {
        const char* key;
        const char* value;
        int accepted;
        const char* stored;
    } cases[] = {
        {"UserExpirationDays", "366", 0, ""},
        {"UserExpirationDays", "365", 1, "UserExpirationDays=365"},
        {"KeyExpirationMins", "0", 0, ""},
        {"DiscoveryInterval", "60", 1, "DiscoveryInterval=60"},
        {"TrustMode", "trustbyname", 1, "TrustMode=trustbyname"},
        {"TrustMode", "TrustNobody", 0, ""},
        {"SomethingElse", "kept", 1, "SomethingElse=kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << "=" << c.value);
        ResetToDefault(server_);
        VlmZymoConfigureUserOptions(server_, "Zzz", "1");  // an unknown key survives the others
        EXPECT_EQ(VlmZymoConfigureUserOptions(server_, c.key, c.value), c.accepted);
        // An accepted 365 gives "Zzz=1;UserExpirationDays=365", while the refused 366 must leave
        // just "Zzz=1".
        std::string expected = std::string("Zzz=1") + (c.stored[0] != '\0' ? ";" : "") + c.stored;
        EXPECT_EQ(Options(), expected);
        // ResetToDefault takes out known keys only, so Zzz and SomethingElse would carry over into
        // the next case without this.
        server_->UserOptions = nullptr;
    }
    EXPECT_EQ(VlmZymoConfigureUserOptions(server_, nullptr, "1"), 0);
    EXPECT_EQ(VlmZymoConfigureUserOptions(server_, "UserExpiration", nullptr), 0);
}

// Two of the three bits mean "off", so their sense is reversed: "yes" for IpSecurity has to clear
// kStateIpSecurityOff, whereas "t" for RequestLogging sets its bit.
TEST_F(OptionsTest, FlagWordsSetOrClearTheirBits) {
    struct Case {
        const char* key;
        const char* value;
        uint32_t bit;
        bool setAfter;
        int accepted;
    } cases[] = {
        {"IpSecurity", "yes", kStateIpSecurityOff, false, 1},
        {"IpSecurity", "maybe", kStateIpSecurityOff, true, 0},
        {"IpSecurity", "OFF", kStateIpSecurityOff, true, 1},
        {"RequestLogging", "t", kStateRequestLogging, true, 1},
        {"RequestLogging", "n", kStateRequestLogging, false, 1},
        {"AnonymousAccess", "enabled", kStateAnonymousAccessOff, false, 1},
        {"AnonymousAccess", "", kStateAnonymousAccessOff, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << "=" << c.value);
        ResetToDefault(server_);
        EXPECT_EQ(VlmZymoConfigureUserOptions(server_, c.key, c.value), c.accepted);
        // For the refused "maybe" the bit is expected to be set, which is the state the reset just
        // before it leaves.
        EXPECT_EQ((server_->StateFlags & c.bit) != 0, c.setAfter);
    }
    ResetToDefault(server_);
    VlmZymoConfigureUserOptions(server_, "IpSecurity", "yes");
    EXPECT_EQ(Options(), "IpSecurity=yes");
    VlmZymoConfigureUserOptions(server_, "IpSecurity", "");  // enabled, and the key leaves the options
    EXPECT_EQ(Options(), "");
    VlmZymoConfigureUserOptions(server_, "SecurityError", "off");
    EXPECT_EQ(ProcessDebugLogState().eventMask & kEventSecurityError, 0u);
    // Besides checking the default, this gives the process-wide mask all its bits back for the
    // tests that run later.
    ResetToDefault(server_);
    EXPECT_EQ(ProcessDebugLogState().eventMask, 0xFFFFFFFFu);
}

TEST_F(OptionsTest, DiscoveryGroupsChangeOnlyAddressesThatExist) {
    EXPECT_EQ(VlmZymoConfigureUserOptions(server_, "DiscoveryGroup1", "9"), 1);
    EXPECT_EQ(server_->DiscoveryGroups[1], 9u);
    // With two addresses the valid indexes are 0 and 1. Index 7 is still accepted and kept in the
    // option text, but no array element may change.
    EXPECT_EQ(VlmZymoConfigureUserOptions(server_, "DiscoveryGroup7", "5"), 1);
    EXPECT_EQ(server_->DiscoveryGroups[0], 0u);
    EXPECT_NE(Options().find("DiscoveryGroup7=5"), std::string::npos);
}

TEST_F(OptionsTest, RangeTextsGiveOrderedEntriesAndSkipBadItems) {
    struct Case {
        const char* text;
        std::vector<std::string> ranges;  // "low-high"
    } cases[] = {
        {"10.0.0.9-10.0.0.1", {"10.0.0.1-10.0.0.9"}},
        {"10.0.0.300", {}},
        {"10.0.0.1-", {"10.0.0.1-10.0.0.1"}},
        {"1.2.3.4, 9.9.9.9-9.9.10.0 ,x", {"1.2.3.4-1.2.3.4", "9.9.9.9-9.9.10.0"}},
        {"2.0.0.0-10.0.0.0", {"2.0.0.0-10.0.0.0"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int nonEmpty = BuildIPRangeSet(server_, c.text, kUserTypeOperator, 1);
        EXPECT_EQ(nonEmpty, c.ranges.empty() ? 0 : 1);
        std::vector<std::string> ranges;
        const IPRangeSet& set = server_->IPRanges[kOperatorInclude];
        for (IPRangeEntry* e = set.First; e != nullptr; e = e->Next) {
            char text[64];
            std::snprintf(text, sizeof text, "%d.%d.%d.%d-%d.%d.%d.%d", e->Low[0], e->Low[1], e->Low[2], e->Low[3],
                          e->High[0], e->High[1], e->High[2], e->High[3]);
            ranges.push_back(text);
        }
        EXPECT_EQ(ranges, c.ranges);
        EXPECT_EQ(set.Count, c.ranges.size());
    }
    // The same builder is reached through an option here, and the entry must land in the user's
    // exclude set.
    EXPECT_EQ(VlmZymoConfigureUserOptions(server_, "UserIPExclude", "192.168.0.1"), 1);
    EXPECT_EQ(server_->IPRanges[kUserExclude].Count, 1u);
}

TEST_F(OptionsTest, HomePageFilesAreQueuedByTheirSwitches) {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/examine.XXXXXX";
    std::string base = mkdtemp(pattern);
    std::filesystem::create_directories(base + "/ext");
    std::filesystem::create_directories(base + "/wbem/homepage");
    ZymoStartupRecord start{};
    std::snprintf(start.ExtensionBase, sizeof start.ExtensionBase, "%s/ext", base.c_str());
    std::snprintf(start.WBEMDirectory, sizeof start.WBEMDirectory, "%s/wbem", base.c_str());
    server_->StartRecord = &start;
    struct Case {
        const char* name;
        bool targetExists;
        bool targetOlder;
        uint32_t switches;
        bool queued;
    } cases[] = {
        {"missing.htm", false, false, kHomePageAlways, false},  // no target time: not queued
        {"older.htm", true, true, kHomePageNewer, true},
        {"newer.htm", true, false, kHomePageNewer, false},
        {"plain.htm", true, true, 0, false},
        {"always.htm", true, false, kHomePageAlways, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the queue makes a non-null pointer after the call mean that this very case
        // queued its file.
        server_->NewerFiles = nullptr;
        std::string source = base + "/ext/" + c.name;
        std::string target = base + "/wbem/homepage/" + c.name;
        std::ofstream(source) << "source";
        if (c.targetExists) {
            std::ofstream(target) << "target";
            // The source was written a moment ago, so an hour either way puts the target clearly
            // before or after it, whatever the file system's time resolution.
            time_t when = time(nullptr) + (c.targetOlder ? -3600 : 3600);
            OSSetFileTimes(target.c_str(), when, when);
        }
        ExamineHomePageFile(server_, c.name, c.switches);
        ASSERT_EQ(server_->NewerFiles != nullptr, c.queued);
        if (c.queued) {
            EXPECT_EQ(std::string(server_->NewerFiles->Name), target);
            EXPECT_EQ(server_->NewerFiles->Length, 6u);
        }
    }
    // The start record is a local of this test, and the server record outlives it until TearDown.
    server_->StartRecord = nullptr;
    std::filesystem::remove_all(base);
}

TEST(HomePageVersion, TheTargetIsReplacedWhenItsVersionIsLower) {
    char pattern[] = "/tmp/homepage.XXXXXX";
    std::string folder = mkdtemp(pattern);
    // The path is returned even when the text is null and no file is written, which is how a case
    // gets a target that cannot be read.
    auto file = [&](const char* name, const char* text) {
        std::string path = folder + "/" + name;
        if (text != nullptr) std::ofstream(path) << text;
        return path;
    };
    struct Case {
        const char* source;
        const char* target;  // null: no target file
        int newer;
        int result;
    } cases[] = {
        {"<!DOCVERSION \"2.1\">", "<!DOCVERSION \"2.0\">", 0, 1},
        {"<!DOCVERSION \"2.1\">", "<!DOCVERSION \"1.9\">", 0, 1},
        {"<!DOCVERSION \"2.1\">", "<!DOCVERSION \"2.1\">", 1, 1},
        {"<!DOCVERSION \"2.1\">", "<!DOCVERSION \"2.1\">", 0, 0},
        {"<!DOCVERSION \"2.1\">", "<!DOCVERSION \"3.0\">", 1, 0},
        {"<!DOCVERSION \"2.1\">", nullptr, 0, 1},
        {"no mark", "<!DOCVERSION \"1.0\">", 1, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " over " << (c.target ? c.target : "nothing"));
        // Numbered names keep the cases apart; with shared names, the case without a target would
        // find the one left by the case before it.
        std::string suffix = std::to_string(n++);
        std::string source = file(("s" + suffix).c_str(), c.source);
        std::string target = file(("t" + suffix).c_str(), c.target);
        // Version 2.1 beats 1.9 because the first number decides before the second. For equal
        // marks the result is the newer argument, and a source without a mark does not replace a
        // marked target even when newer is 1.
        EXPECT_EQ(CheckHomePageVersion(source.c_str(), target.c_str(), c.newer), c.result);
    }
    EXPECT_EQ(CheckHomePageVersion((folder + "/none").c_str(), (folder + "/none2").c_str(), 1), 0);
    std::filesystem::remove_all(folder);
}

}  // namespace
