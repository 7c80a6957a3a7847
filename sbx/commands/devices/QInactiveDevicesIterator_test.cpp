// The inactive-device walk over the library's two slots.
#include "commands/devices/QInactiveDevicesIterator.h"

#include <gtest/gtest.h>

#include "commands/binding/FakeCallTable.h"

namespace {

// Drives the walk against fake slots, where constructing the iterator already starts the iteration
// and takes the first step. A slot that answers 255 but leaves the status word alone must end the
// walk at once, since the word is preset to a non-zero value.
TEST(QInactiveDevicesIterator, StubSlotsEndTheWalkAtTheFirstStep) {
    FakeCallTable fake;
    fake.SetResult(kSlotStartInactiveDeviceIteration, 255);
    fake.SetResult(kSlotGetNextInactiveDevice, 255);
    QInactiveDevicesIterator it(fake.Table().data());
    EXPECT_TRUE(it.IsValid());
    EXPECT_TRUE(it.IsDone());
    EXPECT_EQ(fake.SlotsCalled(), (std::vector<int>{kSlotStartInactiveDeviceIteration, kSlotGetNextInactiveDevice}));
}

// Answers 1 and 2 report status 0 with slots 0 and 1, and answer 3 reports status 1. The
// constructor takes the first answer, which leaves two steps for the loop.
TEST(QInactiveDevicesIterator, WalkGoesOnWhileTheLibraryReportsStatusZero) {
    FakeCallTable fake;
    int answers = 0;
    fake.SetHandler(kSlotGetNextInactiveDevice, [&answers](const std::vector<uint64_t>& args) -> int64_t {
        auto* context = reinterpret_cast<ControllerContext*>(args[0]);
        EXPECT_EQ(context->wSlot, kNexaUnknownSlot) << "each step starts from the blank context";
        context->wSlot = static_cast<uint16_t>(answers);
        *reinterpret_cast<uint32_t*>(args[1]) = ++answers < 3 ? 0 : 1;
        return 0;
    });
    QInactiveDevicesIterator it(fake.Table().data());
    int steps = 0;
    for (; !it.IsDone() && steps < 10; ++steps) {
        EXPECT_EQ(it.Current()->wSlot, steps);
        it.Advance();
    }
    EXPECT_EQ(steps, 2);
    it.Advance();
    EXPECT_EQ(answers, 3) << "a finished walk asks no more";
}

// With no table the constructor returns early, so no context exists.
TEST(QInactiveDevicesIterator, WithoutALibraryItIsDoneAndInvalid) {
    QInactiveDevicesIterator it(nullptr);
    EXPECT_TRUE(it.IsDone());
    EXPECT_FALSE(it.IsValid());
    EXPECT_EQ(it.Current(), nullptr);
}

}  // namespace
