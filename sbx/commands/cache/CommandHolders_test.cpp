// Command holders: objects created once per key, refused keys beyond the
// capacities, resets that keep the objects, and clones that are independent.
#include "commands/cache/CommandHolders.h"

#include <gtest/gtest.h>

#include "commands/controller/ControllerCommands.h"
#include "commands/drive/DriveCommands.h"

namespace {

// Drives each holder through its interface with real command classes, comparing addresses to tell
// one held object from another. Keys at the edge of a capacity, such as drive 32 of 32, are tried
// next to the last accepted ones. Clones are checked by writing to one side and reading the other.
TEST(CommandHoldersTest, LogicalDriveHolderCreatesOneObjectPerDrive) {
    auto holder = LogicalDriveCommandHolder<QCmdIdLogDrv>::Create(32);
    QCommand* five = holder->Get(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(holder->Get(5), five);
    EXPECT_EQ(static_cast<QCmdIdLogDrv*>(five)->GetLogicalDrive(), 5);
    QCommand* six = holder->Get(6);
    EXPECT_NE(six, five);
    EXPECT_EQ(holder->Get(32), nullptr);
    EXPECT_EQ(holder->Get(255), nullptr);
}

TEST(CommandHoldersTest, PhysicalDriveHolderKeysByBusAndTargetAndSetTakesTheIndex) {
    auto holder = PhysicalDriveCommandHolder<QCmdIdPhysicalDrive>::Create(4, 16);
    auto* held = static_cast<QCmdIdPhysicalDrive*>(holder->Get(1, 2, 5));
    // Index 9 finds the object built with index 5, which shows that the index is not part of the
    // key.
    EXPECT_EQ(holder->Get(1, 2, 9), held);
    EXPECT_EQ(held->GetDriveIndex(), 5);
    QCmdIdPhysicalDrive update(1, 2, 9);
    update.SetCursor(0).Put(uint8_t{0x42});
    EXPECT_EQ(holder->Set(update), held);
    // Set copies the whole command, so the index moves from 5 to 9 at the same address.
    EXPECT_EQ(held->GetDriveIndex(), 9);
    // A bus beyond the four the cache was built with is refused, also through Set.
    EXPECT_EQ(holder->Get(4, 0, 0), nullptr);
    QCmdIdPhysicalDrive beyond(7, 0, 0);
    EXPECT_EQ(holder->Set(beyond), nullptr);
    // Targets run from 0 to 15, so 16 is the first one refused.
    EXPECT_EQ(holder->Get(0, 16, 0), nullptr);
}

TEST(CommandHoldersTest, BusHolderHasAnObjectPerBusAndEntry) {
    auto holder = BusCommandHolder<QCmdSenseBusParameters>::Create(4, 32);
    std::set<QCommand*> objects;
    for (uint8_t bus = 0; bus < 4; ++bus)
        for (uint8_t entry = 0; entry < 32; ++entry) objects.insert(holder->Get(bus, entry));
    // 4 buses times 32 entries give 128 different addresses; two keys sharing an object would make
    // the set smaller.
    EXPECT_EQ(objects.size(), 128u);
    EXPECT_FALSE(objects.count(nullptr));
    EXPECT_EQ(static_cast<QCmdSenseBusParameters*>(holder->Get(3, 31))->GetTarget(), 31);
}

TEST(CommandHoldersTest, ResetKeepsTheObjectsAndClearsTheirValidity) {
    auto empty = ControllerCommandHolder<QCmdIdController>::Create();
    // Resetting before any Get covers the holder that has no object yet.
    empty->Reset();
    auto holder = LogicalDriveCommandHolder<QCmdIdLogDrv>::Create(32);
    QCommand* held = holder->Get(0);
    held->SetDataValid(true);
    holder->Reset();
    EXPECT_EQ(holder->Get(0), held);
    EXPECT_FALSE(held->IsDataValid());
}

TEST(CommandHoldersTest, CloneHoldsCopiesOfExactlyTheExistingObjects) {
    auto holder = LogicalDriveCommandHolder<QCmdIdLogDrv>::Create(32);
    holder->Get(0)->SetCursor(0).Put(uint8_t{1});
    holder->Get(5)->SetCursor(0).Put(uint8_t{5});
    auto clone = holder->Clone();
    QCommand* cloned = clone->Get(5);
    EXPECT_NE(cloned, holder->Get(5));
    // The clone's byte becomes 9, so reading 5 from the holder below proves separate storage.
    cloned->SetCursor(0).Put(uint8_t{9});
    cloned->SetDataValid(true);
    holder->Get(5)->SetDataValid(true);
    uint8_t original = 0;
    holder->Get(5)->SetCursor(0).Get(original);
    EXPECT_EQ(original, 5);
    // Destroying the clone must leave the holder's objects usable.
    clone.reset();
    EXPECT_TRUE(holder->Get(0)->IsValid());

    auto unused = ControllerCommandHolder<QCmdFlushCache>::Create();
    auto unusedClone = unused->Clone();
    // The clone of an unused holder starts empty and builds its object here.
    EXPECT_EQ(static_cast<QCmdFlushCache*>(unusedClone->Get())->GetArgument(), 0);
}

TEST(CommandHoldersTest, SetOfAnotherClassIsRefused) {
    auto holder = ControllerCommandHolder<QCmdIdController>::Create();
    QCmdCtlrParameters other;
    EXPECT_EQ(holder->Set(other), nullptr);
}

}  // namespace
