// A receiver that implements only the required operations still takes every call.
#include "commands/controller/IControllerIdentityReceiver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The receiver logs what it is given and leaves the optional operations at their defaults. The
// test calls it through a base reference, so virtual dispatch decides which version runs.
class SlotAndLocation : public IControllerIdentityReceiver {
public:
    void ReceiveSlotNumber(const std::string& slot) override { texts.push_back(slot); }
    void ReceivePciLocation(const std::string& a, const std::string& b, const std::string& c) override {
        texts.insert(texts.end(), {a, b, c});
    }
    void ReceiveOther(const std::string& text) override { texts.push_back("other " + text); }

    std::vector<std::string> texts;
};

TEST(IControllerIdentityReceiver, FurtherIdentityTextIsIgnoredUnlessOverridden) {
    SlotAndLocation receiver;
    IControllerIdentityReceiver& base = receiver;
    base.ReceiveSlotNumber("");
    base.ReceivePciLocation("", "", "");
    base.ReceiveIdentityText("50:06:0B:00");
    // One empty text comes from the slot number and three from the PCI location; the further
    // identity text adds none.
    EXPECT_EQ(receiver.texts, (std::vector<std::string>{"", "", "", ""}));
    EXPECT_TRUE(base.IsValid());
}

}  // namespace
