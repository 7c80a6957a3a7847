// Commands through the real chain on the simulated machine: identify, a
// configuration that round-trips between processes, and an access list
// written under the management key.
#include "CommandChain.h"

#include <cstring>

#include "commands/access/AccessCommands.h"
#include "commands/cache/CommandCapabilities.h"
#include "commands/cache/CommandExecutor.h"
#include "commands/controller/ControllerCommands.h"
#include "commands/drive/DriveCommands.h"
#include "commands/cache/QCache.h"
#include "values/CommandTables.h"
#include "values/STRING.h"

namespace {

// Fields of the configuration block that the test composes.
constexpr int kDriveCountOffset = 10;
constexpr int kRaidOffset = 12;
constexpr int kCylindersOffset = 30;
constexpr int kHeadsOffset = 32;
constexpr int kSectorsOffset = 44;
constexpr int kStripeOffset = 50;
constexpr int kDataOffsetOffset = 66;
constexpr int kVolumeBlocksOffset = 74;
constexpr int kBigDriveMapOffset = 98;
// Cylinders times heads times sectors as ComposeLogicalDrive sets them: 100 * 64 * 32 = 204800
// blocks.
constexpr uint32_t kVolumeBlocks = 100 * 64 * 32;

// Reads one field at a byte offset, with T selecting which Get runs. It moves the command's
// cursor, which is why the command is not const.
template <class T>
T FieldOf(QCommand& command, int offset) {
    T value{};
    command.SetCursor(offset).Get(value);
    return value;
}

// RAID 0 over bus 0 targets 0 and 1 of an extended-target controller.
void ComposeLogicalDrive(QCmdSetLogDrvConfig& config) {
    QBasicBuffer zero(512);
    std::memset(zero.GetData(), 0, 512);
    // The whole block is cleared before any field is set, so nothing from the preceding read
    // survives; clearing later would wipe the fields. The volume size at offset 74 is left at zero
    // on purpose, so that a value found there afterwards must come from the controller.
    config.SetCursor(0).Put(zero);
    config.SetCursor(kDriveCountOffset).Put(uint16_t{2});
    config.SetCursor(kRaidOffset).Put(uint8_t{0});
    config.SetCursor(kCylindersOffset).Put(uint16_t{100});
    config.SetCursor(kHeadsOffset).Put(uint8_t{64});
    config.SetCursor(kSectorsOffset).Put(uint8_t{32});
    config.SetCursor(kStripeOffset).Put(uint16_t{32});
    config.SetCursor(kDataOffsetOffset).Put(uint32_t{0});
    // One bit for each drive: 0x03 has bits 0 and 1 set, for targets 0 and 1, and agrees with the
    // drive count of 2 above.
    config.SetCursor(kBigDriveMapOffset).Put(uint8_t{0x03});
}

class CommandsOnSimulatedMachineTest : public CommandChainTest {};

// The first process writes the configuration and the second reads it with a new host, bus and
// executor. No object is shared between them, so the values checked at the end must have been kept
// by the simulated machine.
TEST_F(CommandsOnSimulatedMachineTest, IdentifyAndAConfigurationRoundTripBetweenProcesses) {
    InChild([] {
        QHostContext host;
        QBusInterface bus(host);
        ASSERT_TRUE(bus.IsLoaded());
        ASSERT_NE(bus.GetHostHandle(), 0);
        const NEXA_HANDLE handle = OpenController(bus);
        ASSERT_NE(handle, 0);
        CommandExecutor executor(bus, handle);

        QCmdIdController identify;
        executor.Read(identify);
        ASSERT_TRUE(identify.Succeeded()) << identify.GetStatus();
        STRING firmware(4);
        // The firmware revision is four characters starting at byte 5 of the identify data, read
        // without a terminator.
        identify.SetCursor(5).Get(firmware);
        EXPECT_TRUE(firmware == "2.84");

        QCmdSetLogDrvConfig config(0);
        // The same command object is read and then written: the read fills its block,
        // ComposeLogicalDrive replaces the contents, and Write sends the result for unit 0.
        executor.Read(config);
        ASSERT_TRUE(config.Succeeded()) << config.GetStatus();
        ComposeLogicalDrive(config);
        executor.Write(config);
        EXPECT_EQ(config.GetStatus(), 0);
        EXPECT_FALSE(executor.HasFaults());
    });
    InChild([] {
        QHostContext host;
        QBusInterface bus(host);
        const NEXA_HANDLE handle = OpenController(bus);
        ASSERT_NE(handle, 0);
        CommandExecutor executor(bus, handle);
        QCmdSetLogDrvConfig config(0);
        executor.Read(config);
        ASSERT_TRUE(config.Succeeded()) << config.GetStatus();
        EXPECT_EQ(FieldOf<uint16_t>(config, kDriveCountOffset), 2);
        EXPECT_EQ(FieldOf<uint8_t>(config, kBigDriveMapOffset), 0x03);
        EXPECT_EQ(FieldOf<uint32_t>(config, kVolumeBlocksOffset), kVolumeBlocks);  // derived by the controller
        // Unit 5 was never configured. Reading it still succeeds, so a drive count of zero, and
        // not a failed status, is what tells an empty unit.
        QCmdSetLogDrvConfig unconfigured(5);
        executor.Read(unconfigured);
        EXPECT_TRUE(unconfigured.Succeeded());
        EXPECT_EQ(FieldOf<uint16_t>(unconfigured, kDriveCountOffset), 0);
    });
}

TEST_F(CommandsOnSimulatedMachineTest, APresentControllerIsAvailableAndAnUnknownHandleIsNot) {
    InChild([] {
        QHostContext host;
        QBusInterface bus(host);
        const NEXA_HANDLE handle = OpenController(bus);
        ASSERT_NE(handle, 0);
        // The library answers 1 for a controller that answers its presence
        // query; the wrapper reports the opposite, "not active".
        EXPECT_FALSE(bus.isActive(handle));
        // An offset of 100 gives a handle that this process never registered.
        EXPECT_TRUE(bus.isActive(NEXA_HANDLE(handle + 100)));

        // The capability set is empty because this test asks only whether the controller is
        // available and loads no commands through the cache.
        const QCommandCapabilitySet none(QCommandCapabilitySet::Map{});
        QCache present(bus, handle, kDefaultCacheBuses, kDefaultCacheTargets, kDefaultCacheLogicalDrives,
                       kDefaultCacheBusEntries, none);
        EXPECT_FALSE(present.IsControllerUnavailable());
        QCache unknown(bus, NEXA_HANDLE(handle + 100), kDefaultCacheBuses, kDefaultCacheTargets,
                       kDefaultCacheLogicalDrives, kDefaultCacheBusEntries, none);
        EXPECT_TRUE(unknown.IsControllerUnavailable());
    });
}

// Four processes run in a fixed order: one makes the default machine, one creates logical drive 0,
// one writes its access list and the last reads the list back. Between the first two, the test
// itself turns access control on in the machine text.
TEST_F(CommandsOnSimulatedMachineTest, AccessListWrittenWithTheKeyReadsBackInTheNextProcess) {
    InChild([] {  // the simulator writes its default machine
        QHostContext host;
        QBusInterface bus(host);
        EXPECT_NE(OpenController(bus), 0);
    });
    // This must follow the first child, since the text to edit exists only after the simulator has
    // written it.
    std::string machine = Machine();
    const std::string off = "access-control = 0";
    const auto at = machine.find(off);
    // Stops here if the setting is absent, because replace would throw on npos.
    ASSERT_NE(at, std::string::npos) << machine;
    machine.replace(at, off.size(), "access-control = 1");
    WriteMachine(machine);

    InChild([] {  // a logical drive to guard; the next process finds it
        QHostContext host;
        QBusInterface bus(host);
        const NEXA_HANDLE handle = OpenController(bus);
        ASSERT_NE(handle, 0);
        CommandExecutor executor(bus, handle);
        QCmdSetLogDrvConfig config(0);
        executor.Read(config);
        ComposeLogicalDrive(config);
        executor.Write(config);
        ASSERT_EQ(config.GetStatus(), 0);
    });
    // Both later processes use this array, one to write the name and the other to compare it, so
    // the two cannot drift apart.
    const uint8_t name[8] = {0x21, 0x00, 0x00, 0xE0, 0x8B, 0x01, 0x02, 0x03};
    InChild([&name] {
        QHostContext host;
        QBusInterface bus(host);
        const NEXA_HANDLE handle = OpenController(bus);
        ASSERT_NE(handle, 0);
        CommandExecutor executor(bus, handle);
        // As with the configuration, the list is read first and the same object is then changed
        // and written back.
        QCmdACL acl(0);
        executor.Read(acl);
        ASSERT_TRUE(acl.Succeeded()) << acl.GetStatus();
        ACLEntriesData list;
        list.count = 1;
        std::memcpy(list.rows[0].abNameA, name, 8);
        std::memcpy(list.rows[0].abNameB, name, 8);
        list.rows[0].bAccess = 0;  // the removal mark: keep this host
        acl.SetCursor(0).Put(list).SetCursor(QCmdACL::kFlagOffset).Put(uint8_t{1});
        executor.Write(acl);
        EXPECT_EQ(acl.GetStatus(), 0);
        // The key is checked after the write, to show that the command ended up holding the
        // management key and did not succeed under some other one.
        EXPECT_EQ(acl.GetCurrentKey(), SystemManagementKey());
    });
    InChild([&name] {
        QHostContext host;
        QBusInterface bus(host);
        const NEXA_HANDLE handle = OpenController(bus);
        ASSERT_NE(handle, 0);
        CommandExecutor executor(bus, handle);
        QCmdACL acl(0);
        executor.Read(acl);
        ASSERT_TRUE(acl.Succeeded()) << acl.GetStatus();
        EXPECT_EQ(acl.GetCurrentKey(), SystemManagementKey());  // accepted at once
        ACLEntriesData list;
        acl.SetCursor(0).Get(list);
        // A fatal check, because row 0 means something only when the list has an entry.
        ASSERT_EQ(list.count, 1);
        EXPECT_EQ(std::memcmp(list.rows[0].abNameA, name, 8), 0);
        EXPECT_EQ(FieldOf<uint8_t>(acl, QCmdACL::kFlagOffset), 1);
    });
}

}  // namespace
