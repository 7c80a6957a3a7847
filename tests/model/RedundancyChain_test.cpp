// Redundant controller pairs through the real chain: two external
// controllers behind a simulated CISS controller whose `redundancy =` lines
// give bytes 0 to 2 of the parameters, whose serial numbers are their own
// pair identifiers and whose stored parameter blocks give the status and
// the partner's identifier.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FamilyChain.h"
#include "commands/controller/IControllerIdentityReceiver.h"
#include "model/keys/KeyGenerator.h"
#include "model/devices/QHostController.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/QStavrinController.h"
#include "model/node/controller/RedundantController.h"

namespace {

using Containers = RedundantPairExtractor::Controllers;

// What sets one controller of a pair apart from the other. The rest of its section follows from
// its index, so a pair is cross-matched when index 0 names QBX-1 as its partner and index 1 names
// QBX-0.
struct Side {
    uint8_t flags;        // byte 2: bit 1 redundancy, bit 2 primary
    uint8_t status = 0;   // byte 3
    std::string partner;  // the identifier at 48
    std::string name;     // the model name it reports
};

std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The flags are written in decimal, so 0x06 becomes status=6 on the redundancy line. Of the two
// stored blocks, 0x82 carries the status and the partner, and 0x64 carries the name at offset 82,
// which is decimal here.
std::string Remote(int index, const Side& side) {
    std::vector<std::pair<size_t, std::vector<uint8_t>>> fields = {{3, {side.status}}};
    // An empty partner leaves offset 48 out of the stored line altogether instead of storing
    // blanks there.
    if (!side.partner.empty()) fields.push_back({48, Text(side.partner)});
    return "[controller 0 remote " + std::to_string(index) + "]\naddress = bus=0 target=" + std::to_string(index + 1) +
           "\ninquiry = vendor=\"TARVEX  \" product=\"QBX7700         \" type=0x0C\nfirmware = \"2.50\"\n"
           "serial = \"QBX-" +
           std::to_string(index) + "\"\nredundancy = supported=1 mode=1 status=" + std::to_string(side.flags) + "\n" +
           StoredLine(0x82, fields) + StoredLine(0x64, {{82, Text(side.name)}});
}

// The order of the arguments matters: a becomes remote 0 with serial QBX-0 and b becomes remote 1
// with serial QBX-1, and the partner texts have to fit that.
std::string PairMachine(const Side& a, const Side& b) {
    return "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"2.84\"\n" + Remote(0, a) + Remote(1, b);
}

// Keeps only what arrives through ReceiveOther; slot and PCI texts are dropped so that they can't
// mix with the partner's name. Texts are appended, so each query needs a fresh object.
class Names : public IControllerIdentityReceiver {
public:
    void ReceiveSlotNumber(const std::string&) override {}
    void ReceivePciLocation(const std::string&, const std::string&, const std::string&) override {}
    void ReceiveOther(const std::string& text) override { received += text; }
    std::string received;
};

// Callers compare just the first five characters, the length of both ALPHA and BRAVO, so text
// after the name doesn't matter to them.
std::string PartnerOf(const QScsiController& controller) {
    Names names;
    controller.DescribeStoredLocation(names);
    return names.received;
}

// Walks the whole fault list, because a controller may hold other faults before the one asked for.
bool HasFault(const QScsiController& controller, int code) {
    for (QErrorListIterator it = controller.GetFaultIterator(); it.HasCurrent(); ++it)
        if (it.Current()->GetCode() == code) return true;
    return false;
}

class RedundancyChainTest : public FamilyChainTest {
protected:
    // Nodes over the two external controllers, keyed 1 and 2 in their order.
    void OnPair(const Side& a, const Side& b,
                const std::function<void(std::vector<std::unique_ptr<QScsiController>>&)>& scenario) {
        OnRemotes(PairMachine(a, b), 0, 2, [&](RemoteControllers& r) {
            KeyGenerator keys;
            std::vector<std::unique_ptr<QScsiController>> nodes;
            for (size_t i = 0; i < 2; ++i) {
                QStavrinController personality(r.bus, r.handles[i], QHostControllerPtr());
                // The key goes onto the personality before the node is built from it; the tests
                // later find the nodes in the containers by that key.
                keys.AssignKey(personality);
                // Held by pointer, so a node keeps its address when the vector grows.
                nodes.push_back(std::make_unique<QScsiController>(OnePathContext(), *r.bus, r.handles[i], personality));
                // A failure returns from this lambda, so the scenario never runs on a node without
                // redundancy data.
                ASSERT_TRUE(nodes.back()->HasRedundancyData()) << i;
            }
            scenario(nodes);
        });
    }
};

// Flags 0x06 set bits 1 and 2, a primary; 0x02 sets bit 1 alone, a secondary. With the identifiers
// crossed, node 0 must stay and node 1 must be taken out.
TEST_F(RedundancyChainTest, TheSecondaryOfACrossMatchedPairIsKeptAside) {
    const Side primary{0x06, 0, "QBX-1", "ALPHA"};
    const Side secondary{0x02, 0, "QBX-0", "BRAVO"};
    OnPair(primary, secondary, [](std::vector<std::unique_ptr<QScsiController>>& nodes) {
        Containers first, second;
        for (const auto& node : nodes) {
            first.Add(*node);
            second.Add(*node);
        }
        RedundantPairExtractor extractor;
        extractor.ExtractAll(first, second);
        // Read before the checks because this key has to be gone from both containers now and back
        // in them after the second run.
        const uint16_t kept = nodes[1]->GetKeyValue();
        for (Containers* container : {&first, &second}) {
            ASSERT_EQ(container->GetEntries().size(), 1u);
            const QScsiController* stays = container->Get(nodes[0]->GetKeyValue());
            ASSERT_NE(stays, nullptr);
            EXPECT_EQ(PartnerOf(*stays).substr(0, 5), "BRAVO");
            EXPECT_FALSE(HasFault(*stays, 298));
            EXPECT_FALSE(container->Contains(kept));
        }
        // The secondary left two containers but counts once.
        ASSERT_EQ(extractor.GetExtractedCount(), 1u);
        ASSERT_TRUE(extractor.HasPartner(*nodes[0]));
        const QScsiController partner = extractor.GetPartner(*nodes[0]);
        EXPECT_EQ(partner.GetKeyValue(), kept);
        EXPECT_EQ(PartnerOf(partner).substr(0, 5), "ALPHA");

        // The next run starts from every controller again.
        Containers onlySecond;
        Containers none;
        // Both containers go in empty, so the key they hold afterwards can only come from what the
        // extractor kept in the first run.
        extractor.ExtractAll(none, onlySecond);
        EXPECT_EQ(extractor.GetExtractedCount(), 0u);
        ASSERT_TRUE(onlySecond.Contains(kept));
        EXPECT_TRUE(HasFault(*onlySecond.Get(kept), 298));  // alone now, and not the primary
        EXPECT_TRUE(none.Contains(kept));
    });
}

// With both flags alike, nothing tells primary from secondary, so the key decides: of keys 1 and
// 2, key 1 stays in both containers. Unlike the clear pair above, it then carries fault 298.
TEST_F(RedundancyChainTest, EqualPrimaryFlagsMakeTheSmallerKeyAnUneditablePrimary) {
    for (const uint8_t flags : {uint8_t(0x06), uint8_t(0x02)}) {
        SCOPED_TRACE(int(flags));
        OnPair({flags, 0, "QBX-1", "ALPHA"}, {flags, 0, "QBX-0", "BRAVO"},
               [](std::vector<std::unique_ptr<QScsiController>>& nodes) {
                   Containers first, second;
                   for (const auto& node : nodes) {
                       first.Add(*node);
                       second.Add(*node);
                   }
                   RedundantPairExtractor extractor;
                   extractor.ExtractAll(first, second);
                   const uint16_t smaller = std::min(nodes[0]->GetKeyValue(), nodes[1]->GetKeyValue());
                   for (Containers* container : {&first, &second}) {
                       ASSERT_EQ(container->GetEntries().size(), 1u);
                       ASSERT_TRUE(container->Contains(smaller));
                       EXPECT_TRUE(HasFault(*container->Get(smaller), 298));
                   }
               });
    }
}

// Status 0 is no error. In the rows tried, 1 and 7 give 290 plus the status and 8 shares 297 with
// 7, while 10 and 11 give 293 plus the status and 255 shares 304 with 11.
TEST_F(RedundancyChainTest, TheStatusByteNamesTheRedundancyError) {
    struct Case {
        uint8_t status;
        int code;
    };
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 291}, {7, 297}, {8, 297}, {10, 303}, {11, 304}, {255, 304}}) {
        SCOPED_TRACE(int(c.status));
        // Neither side names a partner, and only the first carries the status, so the code found
        // must come from its own byte 3.
        OnPair({0x06, c.status, "", "ALPHA"}, {0x02, 0, "", "BRAVO"},
               [&c](std::vector<std::unique_ptr<QScsiController>>& nodes) {
                   // Starts at 7, so the row for status 0 also shows that the check resets an
                   // error left from before.
                   QError error(7);
                   EXPECT_EQ(RedundantControllerAspect(nodes[0].get()).CheckRedundancy(error), c.code != 0);
                   EXPECT_EQ(error.GetCode(), c.code);
                   const AspectHandle<RedundantControllerAspect> held = nodes[0]->GetRedundantControllerAspect();
                   ASSERT_NE(held.Get(), nullptr);
                   // Bit 2 of the flags makes it the primary, whatever the status byte says.
                   EXPECT_TRUE(held->IsPairPrimary());
               });
    }
}

}  // namespace
