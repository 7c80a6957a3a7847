// Tests of the user options and the IP range sets.
#include "ServerOptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "MemoryPool.h"
#include "WorkingSet.h"

namespace {

// Exercises the option setter and the IP range builder against a working set built by hand in its
// own memory pool. Each test begins from the defaults that ResetToDefault leaves, passes key and
// value texts to VlmZymoConfigureUserOptions or range texts to BuildIPRangeSet, then looks at the
// result code, the stored options text and the fields that changed. The tables hold one case per
// row, and SCOPED_TRACE names the row that failed.
class OptionsTest : public testing::Test {
 protected:
  void SetUp() override {
    int root = 0;
    PoolGroup group = kNewPoolGroup;
    server_ = VlmZymoCallocRecord<WorkingSet>(&root, &group, ZYMO_HERE);
    // TearDown frees the pool by this root number, so it must be copied from the local variable
    // into the record.
    server_->PoolRoot = static_cast<uint32_t>(root);
    server_->PoolGroup = group;
    // Two addresses give the valid indexes 0 and 1; both arrays below need one 4-byte element for
    // each of them.
    server_->AddressCount = 2;
    server_->DiscoveryGroups = static_cast<uint32_t*>(VlmZymoCallocMemory(&root, &group, 2, 4, ZYMO_HERE));
    server_->DiscoveryIntervals = static_cast<uint32_t*>(VlmZymoCallocMemory(&root, &group, 2, 4, ZYMO_HERE));
    ResetToDefault(server_);
  }
  // The record lies in the pool being freed, so server_ must not be used after this call.
  void TearDown() override { VlmZymoFreePools(static_cast<int>(server_->PoolRoot), ZYMO_HERE); }
  std::string Options() const { return server_->UserOptions != nullptr ? server_->UserOptions : ""; }

  WorkingSet* server_ = nullptr;
};

// The rows sit on the edges of the ranges: 365 days is taken and 366 is refused. A refused value
// must leave the options text as it was, so that row still expects only "Zzz=1", while the
// accepted one expects "Zzz=1;UserExpirationDays=365".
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
    std::string expected = std::string("Zzz=1") + (c.stored[0] != '\0' ? ";" : "") + c.stored;
    EXPECT_EQ(Options(), expected);
    // Without this, the next row could start with the text of this one.
    server_->UserOptions = nullptr;
  }
  EXPECT_EQ(VlmZymoConfigureUserOptions(server_, nullptr, "1"), 0);
  EXPECT_EQ(VlmZymoConfigureUserOptions(server_, "UserExpiration", nullptr), 0);
}

// Two of the three bits mean "off", so "yes" for IpSecurity clears its bit while "t" for
// RequestLogging sets one. The "maybe" row is refused and shows the default, which has the bit
// set.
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
    EXPECT_EQ((server_->StateFlags & c.bit) != 0, c.setAfter);
  }
  ResetToDefault(server_);
  VlmZymoConfigureUserOptions(server_, "IpSecurity", "yes");
  EXPECT_EQ(Options(), "IpSecurity=yes");
  VlmZymoConfigureUserOptions(server_, "IpSecurity", "");  // enabled, and the key leaves the options
  EXPECT_EQ(Options(), "");
  VlmZymoConfigureUserOptions(server_, "SecurityError", "off");
  EXPECT_EQ(ProcessDebugLogState().eventMask & kEventSecurityError, 0u);
  // The event mask is not part of server_, so this reset also keeps the cleared bit from reaching
  // later tests.
  ResetToDefault(server_);
  EXPECT_EQ(ProcessDebugLogState().eventMask, 0xFFFFFFFFu);
}

TEST_F(OptionsTest, DiscoveryGroupsChangeOnlyAddressesThatExist) {
  EXPECT_EQ(VlmZymoConfigureUserOptions(server_, "DiscoveryGroup1", "9"), 1);
  EXPECT_EQ(server_->DiscoveryGroups[1], 9u);
  // Address 7 does not exist: the key is accepted and kept in the options text, but no group
  // changes.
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
    // No reset happens between rows, so the exact match also shows that each build replaces the
    // ranges of the row before.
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
  EXPECT_EQ(VlmZymoConfigureUserOptions(server_, "UserIPExclude", "192.168.0.1"), 1);
  EXPECT_EQ(server_->IPRanges[kUserExclude].Count, 1u);
}

}  // namespace
