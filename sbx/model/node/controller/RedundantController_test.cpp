// Redundant pairs matched by slot numbers, lone controllers and the drives a
// failed redundancy names, over the command layer's fake call table: internal
// controllers with slot numbers, which the simulated machine's external
// controllers lack.
#include "model/node/controller/RedundantController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <vector>

#include "commands/binding/FakeCallTable.h"
#include "model/keys/KeyGenerator.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/controller/QScsiController.h"
#include "model/keys/SlotNumber.h"

namespace {

using Containers = RedundantPairExtractor::Controllers;
using Keys = QCodeSet::Codes;

// Slot matching (bit 0), redundancy (bit 1) and primary (bit 2) of byte 2.
constexpr uint8_t kSlotMatching = 1, kRedundant = 2, kPrimary = 4;

// A default controller personality that also reports a slot number and support for redundancy.
// Clone copies the whole object, slot_ included, so a clone answers with the same slot as its
// source.
class SlotPersonality : public QDefaultController {
public:
    explicit SlotPersonality(uint16_t slot) : slot_(slot) {}
    std::unique_ptr<QAbstractController> Clone() const override { return std::make_unique<SlotPersonality>(*this); }
    bool HasSlotNumber() const override { return true; }
    SlotNumber GetSlotNumber() const override { return SlotNumber(slot_); }
    bool SupportsRedundantControllers() const override { return true; }

private:
    uint16_t slot_;
};

// What the fake answers for one controller when asked for its redundancy parameters. A default one
// has the redundant flag alone: not the primary, no slot matching, status 0 and both identifiers
// left as zeros.
struct Parameters {
    uint8_t byte2 = kRedundant;
    uint8_t status = 0;
    std::vector<uint8_t> identifier;  // at 16
    std::vector<uint8_t> partner;     // at 48
    uint8_t first = 0, second = 0;    // bytes 120 and 121
};

// Plays the bus for hand-made controller nodes. The handlers read parameters_ and flagged_ at the
// moment of the call, so a test shapes the replies by filling these two before the code under test
// asks.
class PairFakeTest : public FakeBusTest {
protected:
    void SetUp() override {
        // The second argument carries the address of the 512-byte reply. It is zeroed first, so
        // whatever is not set here reads as 0. Byte 18 is a bit mask of present drives: 0x03 has
        // bits 0 and 1 set.
        fake_.SetHandler(kSlotIdentifyController, [](const std::vector<uint64_t>& a) -> int64_t {
            auto* r = reinterpret_cast<uint8_t*>(a[1]);
            std::memset(r, 0, 512);
            std::memcpy(r + 5, "2.00", 4);
            r[18] = 0x03;  // drives 0 and 1 of bus 0
            return 0;
        });
        // The first argument is the controller's handle and selects the entry. Looking it up with
        // operator[] creates a default entry for an unknown handle, so such a controller answers
        // as redundant with status 0. An identifier may fill at most the 32 bytes from 16 to 47,
        // since the partner's begins at 48.
        fake_.SetHandler(kSlotSenseRedControllerParams, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* r = reinterpret_cast<uint8_t*>(a[1]);
            std::memset(r, 0, 512);
            const Parameters& p = parameters_[uint16_t(a[0])];
            r[0] = 1;
            r[2] = p.byte2;
            r[3] = p.status;
            std::copy(p.identifier.begin(), p.identifier.end(), r + 16);
            std::copy(p.partner.begin(), p.partner.end(), r + 48);
            r[120] = p.first;
            r[121] = p.second;
            return 0;
        });
        // Here the second argument is the drive's number and the third the reply's address. Bit
        // 0x20 of byte 106 is set just for the drives in flagged_, which is how a test marks a
        // drive as invalid for redundancy.
        fake_.SetHandler(kSlotIdentifyPhysicalDrive2, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* r = reinterpret_cast<uint8_t*>(a[2]);
            std::memset(r, 0, 116);
            r[3] = 0x02;
            r[106] = flagged_.count(int(a[1])) ? 0x20 : 0;
            return 0;
        });
    }
    // The current cache is set through a static call and so outlasts the fixture. It goes back to
    // null after the nodes are destroyed, and the next test does not start with a cache left by
    // this one.
    void TearDown() override {
        nodes_.clear();
        QCurrentCache::Set(nullptr);
    }

    // The parameters are stored before the node is built, so that a query made for this handle
    // from then on finds them. The key goes into the personality first because the node is
    // constructed from it. The returned reference survives later calls: nodes_ holds pointers, and
    // its growth moves those, not the nodes.
    QScsiController& Add(uint16_t handle, uint16_t slot, const Parameters& parameters) {
        parameters_[handle] = parameters;
        SlotPersonality personality(slot);
        keys_.AssignKey(personality);
        nodes_.push_back(std::make_unique<QScsiController>(OnePathContext(), bus_, handle, personality));
        return *nodes_.back();
    }
    // Both containers start with the same nodes. The tests then look at second_, the one from
    // which a paired partner is taken out.
    void Extract() {
        for (const auto& node : nodes_) {
            first_.Add(*node);
            second_.Add(*node);
        }
        extractor_.ExtractAll(first_, second_);
    }
    // Looks for fault 298 on the entry held in second_, found by the node's key, not on the node
    // passed in. A controller that was taken out of second_ has no entry and counts as not
    // uneditable.
    bool Uneditable(const QScsiController& node) const {
        const QScsiController* entry = second_.Get(node.GetKeyValue());
        if (entry == nullptr) return false;
        for (QErrorListIterator it = entry->GetFaultIterator(); it.HasCurrent(); ++it)
            if (it.Current()->GetCode() == 298) return true;
        return false;
    }

    std::map<uint16_t, Parameters> parameters_;
    std::set<int> flagged_;
    KeyGenerator keys_;
    std::vector<std::unique_ptr<QScsiController>> nodes_;
    Containers first_, second_;
    RedundantPairExtractor extractor_;
};

// With slot bytes 3 and 4, slot 3 gets 4 and slot 4 gets 3; slot 5 is neither of them and gets 0,
// meaning no partner. One nonzero byte anywhere, here at index 2, is enough to make an identifier
// non-empty.
TEST(RedundantPredicate, PartnerSlotsAndEmptyIdentifiers) {
    EXPECT_EQ(RedundantPredicate::PartnerSlotOf(3, 3, 4), 4);
    EXPECT_EQ(RedundantPredicate::PartnerSlotOf(4, 3, 4), 3);
    EXPECT_EQ(RedundantPredicate::PartnerSlotOf(5, 3, 4), 0);
    EXPECT_TRUE(RedundantPredicate::IsEmptyIdentifier(STRUCT(32)));
    const unsigned char one[32] = {0, 0, 1};
    EXPECT_FALSE(RedundantPredicate::IsEmptyIdentifier(STRUCT(one, 32)));
}

// Both partner identifiers stay empty, which leaves the slots to decide. X has slot 3, so the
// bytes 3 and 4 in either order name slot 4, which is Y's. With the bytes 5 and 4, X's slot is not
// among them and no partner slot results. Both sides need the slot flag.
TEST_F(PairFakeTest, WithoutAPartnerIdentifierOnlySlotNumbersMatch) {
    struct Case {
        const char* name;
        uint8_t xByte2, yByte2;
        uint8_t first, second;  // X's slot is 3, Y's 4
        bool paired;
    };
    const uint8_t both = kSlotMatching | kRedundant;
    const std::vector<Case> cases = {
        {"both slot flags, X's partner slot is Y's", both | kPrimary, both, 3, 4, true},
        {"the order of the slot bytes does not matter", both | kPrimary, both, 4, 3, true},
        {"Y's slot flag clear", both | kPrimary, kRedundant, 3, 4, false},
        {"X's slot flag clear", kRedundant | kPrimary, both, 3, 4, false},
        {"X's slot is neither slot byte", both | kPrimary, both, 5, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through all the cases, so nodes, containers and extracted partners of
        // the previous case are dropped here; otherwise they would count in this one.
        nodes_.clear();
        first_ = Containers();
        second_ = Containers();
        extractor_.Reset();
        QScsiController& x = Add(1, 3, {c.xByte2, 0, {'X'}, {}, c.first, c.second});
        QScsiController& y = Add(2, 4, {c.yByte2, 0, {'Y'}, {}, c.first, c.second});
        Extract();
        // Of a pair it is Y, without the primary flag, that leaves second_ and is counted as
        // extracted. X stays in whether paired or not.
        EXPECT_EQ(second_.Contains(y.GetKeyValue()), !c.paired);
        EXPECT_TRUE(second_.Contains(x.GetKeyValue()));
        EXPECT_EQ(extractor_.GetExtractedCount(), c.paired ? 1u : 0u);
    }
}

// Status 3 stands for the lost link in these cases. It makes a primary uneditable when byte 2 is
// 6, but not when it is 7, where the slot flag gives another way to the partner.
TEST_F(PairFakeTest, ALoneControllerIsUneditableUnlessItIsAPrimaryThatCanFindItsPartner) {
    struct Case {
        const char* name;
        uint8_t byte2;
        uint8_t status;
        bool uneditable;
    };
    const std::vector<Case> cases = {
        {"not the primary", kRedundant, 0, true},
        {"a primary", kRedundant | kPrimary, 0, false},
        {"a primary without its link, matching by slots", kRedundant | kPrimary | kSlotMatching, 3, false},
        {"a primary without its link", kRedundant | kPrimary, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nodes_.clear();
        first_ = Containers();
        second_ = Containers();
        QScsiController& x = Add(1, 3, {c.byte2, c.status, {'X'}, {}, 0, 0});
        Extract();
        EXPECT_EQ(Uneditable(x), c.uneditable);
    }
}

// The identifiers name each other crosswise, which would make a pair if the redundant flag were
// set. With byte 2 at 0 they are not paired, and neither gets fault 298 for being alone.
TEST_F(PairFakeTest, ControllersWithoutRedundancyTakeNoPart) {
    QScsiController& x = Add(1, 3, {0, 0, {'X'}, {'Y'}, 0, 0});
    QScsiController& y = Add(2, 4, {0, 0, {'Y'}, {'X'}, 0, 0});
    Extract();
    EXPECT_TRUE(second_.Contains(x.GetKeyValue()) && second_.Contains(y.GetKeyValue()));
    EXPECT_FALSE(Uneditable(x) || Uneditable(y));
    EXPECT_FALSE(extractor_.HasPartner(x));
}

// Both drives carry the flag in the fake's replies, but drive 1 is built with true as its last
// argument and is left out, so the error's drive keys hold 0 alone.
TEST_F(PairFakeTest, AnInvalidDriveForRedundancyNamesTheHealthyDrivesTheControllerFlags) {
    flagged_ = {0, 1};
    QScsiController& node = Add(1, 3, {kRedundant, 9, {'X'}, {}, 0, 0});
    node.Activate();
    const ContextHandle context = node.GetContextHandle();
    node.GetPhysicalDrives().Add(QPhysicalDrive(*context.Get(), 0, 0, node.GetKeyValue(), 0, false));
    node.GetPhysicalDrives().Add(QPhysicalDrive(*context.Get(), 0, 1, node.GetKeyValue(), 0, true));
    QError error;
    EXPECT_TRUE(RedundantControllerAspect(&node).CheckRedundancy(error));
    EXPECT_EQ(error.GetCode(), 302);
    EXPECT_EQ(error.GetPhysicalDriveKeys(), Keys{0});
    EXPECT_EQ(error.GetControllerKeys(), Keys{node.GetKeyValue()});

    // The node's status check keeps it, but never 291.
    node.RecordStatusFaults();
    // The node may record other faults too, so the loop asks whether 302 is among them and does
    // not rely on its place.
    bool recorded = false;
    for (QErrorListIterator it = node.GetFaultIterator(); it.HasCurrent(); ++it)
        recorded |= it.Current()->GetCode() == 302;
    EXPECT_TRUE(recorded);
    parameters_[1].status = 1;
    QScsiController& other = Add(1, 3, {kRedundant, 1, {'X'}, {}, 0, 0});
    other.Activate();
    other.RecordStatusFaults();
    for (QErrorListIterator it = other.GetFaultIterator(); it.HasCurrent(); ++it)
        EXPECT_NE(it.Current()->GetCode(), 291);
}

// Neither controller has the slot flag; they pair because each one's partner identifier is the
// other's own. Pairing them a second time must leave one extracted entry, not two, with Y still
// out of second_. Removing that entry by key then leaves nothing to copy.
TEST_F(PairFakeTest, ExtractPairPutsTheKeptCopyBack) {
    QScsiController& x = Add(1, 3, {kRedundant | kPrimary, 0, {'X'}, {'Y'}, 0, 0});
    QScsiController& y = Add(2, 4, {kRedundant, 0, {'Y'}, {'X'}, 0, 0});
    Extract();
    ASSERT_EQ(extractor_.GetExtractedCount(), 1u);
    ASSERT_FALSE(second_.Contains(y.GetKeyValue()));
    extractor_.ExtractPair(x, y, first_, second_);
    EXPECT_EQ(extractor_.GetExtractedCount(), 1u);  // paired again
    EXPECT_FALSE(second_.Contains(y.GetKeyValue()));
    extractor_.RemoveExtracted(y.GetKeyValue());
    EXPECT_EQ(extractor_.GetExtractedCount(), 0u);
    Containers copies;
    extractor_.CopyExtracted(copies);
    EXPECT_TRUE(copies.GetEntries().empty());
}

}  // namespace
