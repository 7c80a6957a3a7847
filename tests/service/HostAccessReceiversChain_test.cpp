// The host-access receivers over one logical drive's host access on an
// external controller of the second presentation version, read through the
// real chain; and whether selective storage presentation is usable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AccessChain.h"
#include "base/LocalCountACLReceiver.h"
#include "common/ServiceChecks.h"
#include "model/node/access/HostAccess.h"
#include "model/node/access/HostAccessReceivers.h"
#include "model/node/families/QStavrinController.h"
#include "model/parts/WorldWideNameSource.h"

namespace {

// Expected texts are built with the same formatter that serves names elsewhere, so a comparison
// depends on the host bytes and not on a second spelling.
std::string HostText(int i) { return WorldWideNameSource::FormatWorldWideName(Host(i)); }

// Hosts 1 and 3 logged in, host 2 named only; logical drives 0 and 1.
std::string HostsMachine() {
    // Host 3 is written before host 1, while the test expects 1 before 3, so the order heard
    // cannot simply be the order of these lines.
    return RemoteMachine("QBX7700         ", "2.10", 2, 8,
                         LogicalLine(0) + LogicalLine(1) + "initiator = " + HexOf(Host(3).GetBytes()) +
                             "0000000000000000\ninitiator = " + HexOf(Host(1).GetBytes()) + "0000000000000000\n");
}

// Keeps each call as one text in order of arrival, so a test can check which calls came and also
// their sequence.
class Capabilities final : public HostAccessCapabilityReceiver {
public:
    void ReceiveMaximumNameLength(int characters) override { heard.push_back("length " + std::to_string(characters)); }
    void ReceiveMaximumNameCount(int names) override { heard.push_back("count " + std::to_string(names)); }
    void ReceiveHostAdapters(HostIterator first, HostIterator last) override {
        std::string text = "hosts";
        for (; first != last; ++first) text += " " + first->GetWorldWideNameText();
        heard.push_back(text);
    }
    void ReceiveAccessControlSwitchable(bool switchable) override {
        heard.push_back(switchable ? "switchable" : "fixed");
    }
    std::vector<std::string> heard;
};

// Counts calls whatever value they carry, so a count of zero shows that neither state was
// reported.
class Enabled final : public HostAccessReceiver {
public:
    void ReceiveAccessControlEnabled(bool) override { ++calls; }
    int calls = 0;
};

class HostAccessReceiversChainTest : public AccessChainTest {};

TEST_F(HostAccessReceiversChainTest, TheHostAccessOfADriveReportsIntoTheReceivers) {
    WriteMachine(HostsMachine());
    OnRemote<QKetterelELController>([](QScsiController& node) {
        const std::unique_ptr<ContextCapsule> context = DriveNumbered(node, 0)->GetContext();
        LogicalDriveHostAccess access(*context);
        ASSERT_TRUE(access.IsValid());

        // Each receiver is cleared before it is read, and a fresh one serves each round, so the
        // count of 1 after the grant owes nothing to the earlier count of 0.
        LocalCountACLReceiver counted;
        access.SetAccessReceiver(&counted);
        access.ClearAccessReceiver(&counted);
        EXPECT_EQ(counted.GetCount(), 0);

        access.Grant(HostText(1));
        LocalCountACLReceiver granted;
        access.SetAccessReceiver(&granted);
        access.ClearAccessReceiver(&granted);
        EXPECT_EQ(granted.GetCount(), 1);

        Enabled enabled;
        access.SetAccessReceiver(&enabled);
        // The flag is set and cleared while the receiver is still registered; otherwise the
        // expected silence would prove nothing.
        access.SetAccessFlag();
        access.ClearAccessFlag();
        access.ClearAccessReceiver(&enabled);
        EXPECT_EQ(enabled.calls, 0);

        Capabilities capabilities;
        access.ReportCapabilities(capabilities);
        // Asserted, not merely expected, because the entries are then read by index up to 3.
        ASSERT_EQ(capabilities.heard.size(), 4u);
        EXPECT_EQ(capabilities.heard[0], "hosts " + HostText(1) + " " + HostText(3));
        EXPECT_EQ(capabilities.heard[2], "length 16");
        EXPECT_EQ(capabilities.heard[3], "count 63");
    });
}

TEST_F(HostAccessReceiversChainTest, SelectiveStoragePresentationIsUsableByItsVersion) {
    WriteMachine(HostsMachine());
    OnRemote<QKetterelELController>([](QScsiController& node) {
        // The general answer is yes although only one of the two versions is usable, so it must
        // not require both.
        EXPECT_TRUE(Service::IsSspUsable(node));
        EXPECT_TRUE(Service::IsSsp2Usable(node));
        EXPECT_FALSE(Service::IsSsp1Usable(node));
        // This test grants nothing beforehand; the answer comes from the machine as written.
        EXPECT_TRUE(Service::HostAdapterHasAccess(*DriveNumbered(node, 0)));
    });
}

}  // namespace
