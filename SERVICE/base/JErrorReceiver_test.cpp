// The command receiver: the error flag and the hooks' defaults.
#include "base/JErrorReceiver.h"

#include <gtest/gtest.h>

#include "glue/JError.h"

namespace {

// Overrides nothing but what it must.
class CountingReceiver : public Service::JErrorReceiver {
public:
    ~CountingReceiver() override = default;
    // ReceiveError calls this after it has set the flag; the codes are kept in arrival order, so
    // the test can compare the whole sequence.
    void OnError(const JError& error) override { codes.push_back(error.GetCode()); }
    std::vector<int> codes;
};

TEST(JErrorReceiverTest, TheErrorFlagRisesAtTheFirstErrorAndStays) {
    CountingReceiver receiver;
    EXPECT_FALSE(receiver.HasError());
    // Announcing a command reaches only its hook, not ReceiveError, so the flag must stay down.
    receiver.AnnounceCommand(20);
    EXPECT_FALSE(receiver.HasError());
    receiver.ReceiveError(JError(2561));
    EXPECT_TRUE(receiver.HasError());
    // Code 0 counts as an error like any other: ReceiveError does not look at the code before it
    // sets the flag and calls OnError.
    receiver.ReceiveError(JError(0));
    EXPECT_TRUE(receiver.HasError());
    EXPECT_EQ(receiver.codes, (std::vector<int>{2561, 0}));
}

TEST(JErrorReceiverTest, HooksThatNoneOverridesDoNothing) {
    CountingReceiver receiver;
    receiver.AnnounceCommand(1);
    receiver.AnnounceCommand(2, Option::EnChoice{179});
    receiver.AnnounceCommand(3, 7ull);
    receiver.AnnounceCommand(4, std::vector<unsigned long long>{1, 2});
    receiver.AnnounceCommand(5, Unit::Percent{25, 75});
    // The cast picks the overload: a plain 6 is an int, which converts equally well to unsigned
    // short and unsigned long long, so the call would be ambiguous.
    receiver.AnnounceCommand(6, static_cast<unsigned short>(6));
    receiver.AnnounceCommand(7, std::vector<std::string>{"a"});
    receiver.AnnounceCommand(8, std::string("text"));
    EXPECT_FALSE(receiver.HasError());
    EXPECT_TRUE(receiver.codes.empty());
    EXPECT_TRUE(receiver.IsValid());
}

// A class that overrides no error entry leaves everything as it was.
class SilentReceiver : public Error::ErrorReceiver {
public:
    ~SilentReceiver() override = default;
};

TEST(JErrorReceiverTest, TheBaseErrorEntryIgnoresTheError) {
    SilentReceiver receiver;
    receiver.ReceiveError(JError(300));
    EXPECT_TRUE(receiver.IsValid());
    // A copy taken after an error was reported must pass the validity check as well.
    SilentReceiver copy(receiver);
    EXPECT_TRUE(copy.IsValid());
}

}  // namespace
