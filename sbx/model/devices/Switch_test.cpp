// Switch modules over the command layer's fake call table, for what the
// simulated machine never reports for a module: its world-wide name, a failed
// read, and fields filled to their last byte.
#include "model/devices/Switch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/binding/FakeCallTable.h"
#include "model/devices/TestPathContext.h"

namespace {

// Answers the name and configuration reads that building a Switch sends. The handlers look at the
// members when called, so a test changes name_, readable_ or config_ and the next command sees it.
class SwitchFakeTest : public FakeBusTest {
protected:
    void SetUp() override {
        fake_.SetHandler(kSlotGetWorldWideName, [this](const std::vector<uint64_t>& a) -> int64_t {
            std::strcpy(reinterpret_cast<char*>(a[1]), name_.c_str());
            return 0;
        });
        fake_.SetHandler(kSlotReadSwitchConfiguration, [this](const std::vector<uint64_t>& a) -> int64_t {
            // A nonzero result fails the read, with the caller's buffer left unwritten.
            if (!readable_) return 1;
            std::memcpy(reinterpret_cast<void*>(a[1]), config_, sizeof config_);
            return 0;
        });
        std::memset(config_, 0, sizeof config_);
    }

    std::string name_ = "500508b200a1b2cb";
    bool readable_ = true;
    // As long as the whole configuration command, since the handler copies all of it.
    unsigned char config_[352];
};

TEST_F(SwitchFakeTest, PositionValidityAndOrderFromTheWorldWideName) {
    struct Case {
        const char* name;
        const char* position;
        bool valid;
    };
    // The two names differ in their last byte alone. The empty one yields slot 1 like the second,
    // and only IsValid tells them apart.
    const Case cases[] = {
        {"500508b200a1b2cb", "2", true},
        {"500508b200a1b2c3", "1", true},
        {"", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        name_ = c.name;
        const Switch module(bus_, 9, QHostControllerPtr());
        EXPECT_EQ(module.GetSlot(), c.position);
        EXPECT_EQ(module.IsValid(), c.valid);
        EXPECT_EQ(module.GetSide(), 0);
    }
    name_ = "500508b200a1b2c3";
    const Switch low(bus_, 9, QHostControllerPtr());
    name_ = "500508b200a1b2cb";
    const Switch high(bus_, 10, QHostControllerPtr());
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(low == high);
    // Each construction takes a key of its own, while a copy takes over the holder of its source.
    EXPECT_NE(low.GetKey(), high.GetKey());
    const Switch copy(high);
    EXPECT_TRUE(copy == high);
    EXPECT_EQ(copy.GetKey(), high.GetKey()) << "a copy shares the key";

    const Switch empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_TRUE(empty.GetWorldWideName().IsEmpty());
    EXPECT_FALSE(empty.IsModified());
}

TEST_F(SwitchFakeTest, FieldsFilledToTheirEndReadWithinTheirWidth) {
    // The fields lie end to end, at 32 to 287, 288 to 319 and 320 to 351, with no NUL among them.
    // Reading past one would pick up the next field's letter or leave the 352 bytes.
    std::memset(config_ + 32, 'n', 256);
    std::memset(config_ + 288, 'r', 32);
    std::memset(config_ + 320, 'w', 32);
    Switch module(bus_, 9, QHostControllerPtr());
    EXPECT_EQ(module.GetName(), std::string(256, 'n'));
    EXPECT_EQ(module.GetReadCommunity(), std::string(32, 'r'));
    EXPECT_EQ(module.GetWriteCommunity(), std::string(32, 'w'));
}

TEST_F(SwitchFakeTest, ACopyOfAnUnreadSwitchReadsTheModule) {
    // The first switch is built while reads fail, so its configuration holds no valid data.
    readable_ = false;
    const Switch unread(bus_, 9, QHostControllerPtr());
    EXPECT_TRUE(unread.HasFaults());
    readable_ = true;
    config_[32] = 'x';
    // Forgets the failed read, so that the one counted below is the copy's own.
    fake_.ClearCalls();
    Switch copy(unread);
    EXPECT_EQ(fake_.CallsOf(kSlotReadSwitchConfiguration), 1);
    EXPECT_EQ(copy.GetName(), "x");
    EXPECT_FALSE(copy.HasFaults());

    // A context handed to the switch names it; copies name themselves.
    copy.ReceiveContext(DevicePathContext());
    const Switch second(copy);
    // Held by pointer, since a vector of switches would hold copies whose contexts name those
    // copies.
    for (const Switch* module : std::vector<const Switch*>{&copy, &second}) {
        auto context = module->CloneContext();
        auto* part = dynamic_cast<SwitchContext*>(context.get());
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->GetSwitch(), module);
    }
}

}  // namespace
