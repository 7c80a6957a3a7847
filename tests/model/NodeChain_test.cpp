// The controller node built by discovery over the real chain: the cache it
// ends with, the redundancy group and fault 290, on simulated controllers
// shaped by the machine file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "AtomChain.h"
#include "CommandChain.h"
#include "atoms/ControllerReference.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/controller/QScsiController.h"

namespace {

// A logical drive on 0:0 and 3:0 of a controller with 7 targets a bus: the
// configuration block with its drive count and map, and nothing else.
std::string LogicalDriveOnBus3() {
    // The text is hex, two digits a byte, so the 20 zeros fill bytes 0 to 9 and the 68 further on
    // fill bytes 12 to 45. Lengthening one piece moves everything behind it off its offset.
    std::string block(20, '0');
    block += "0200";                // two drives, at offset 10
    block += std::string(68, '0');  // up to the map at 46
    // Bits count from the low end of each byte: 0x20 in the third byte is bit 16 + 5 = 21, and 21
    // = 3 * 7 + 0. A controller with two buses of 7 targets has only bits 0 to 13, so this drive
    // lies outside it.
    block += "01002000";            // bits 0 (0:0) and 21 (3:0)
    return "logical = number=0 config=" + block + "\n";
}

// The given lines go last, so they stay in the section of controller 0 and may repeat a key. The
// cases with sixteen targets rely on this: their own targets line follows the 7 set here and is
// the one expected to count.
std::string ControllerSection(const std::string& lines) {
    return "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"2.50\"\ntargets = 7\n"
           "drive = bus=0 target=0 blocks=71132960\ndrive = bus=1 target=2 blocks=71132960\n" +
           lines;
}

// A sector of a logical drive in the machine file, from its bytes.
std::string SectorLine(int unit, uint32_t lba, const std::vector<std::pair<int, uint8_t>>& bytes) {
    // 1024 hex digits are the 512 bytes of one sector, zero unless listed.
    std::string data(1024, '0');
    for (const auto& [at, value] : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", value);
        // Byte n sits at digits 2n and 2n + 1, so 510 lands on digits 1020 and 1021. The positions
        // must stay below 512 or the text no longer describes one sector.
        data.replace(size_t(2 * at), 2, hex);
    }
    return "sector = unit=" + std::to_string(unit) + " lba=" + std::to_string(lba) + " data=" + data + "\n";
}
// A first sector whose fourth partition entry has a type, with the boot signature.
std::string PartitionedLine(int unit) { return SectorLine(unit, 0, {{446 + 48 + 4, 0x83}, {510, 0x55}, {511, 0xAA}}); }
// The signature block's tag in its second sector.
std::string SignatureLine(int unit) { return SectorLine(unit, 2, {{0, 'H'}, {1, 'B'}, {2, 'l'}, {3, 'k'}}); }

class NodeChainTest : public CommandChainTest {};

// Each case writes a machine, opens its controller, builds one node and then reads back what
// discovery left: the size of the cache, the redundancy group and the faults.
TEST_F(NodeChainTest, DiscoverySizesTheCacheByTheControllersBusesWhenItLoads) {
    struct Case {
        const char* name;
        std::string machineLines, controllerLines;
        uint16_t buses;        // of the node's cache
        bool redundancyGroup;  // loaded
        bool unreachable;      // fault 290
        // A minimum, because a fault without a times limit goes on firing for as long as the
        // command is sent.
        size_t faultsFired;    // at least, when not 0
        unsigned char targetsPerBus = 7;
    };
    // A drive on bus b needs b + 1 buses: bus 2 gives 3 and bus 5 gives 6, while bus 4 of a
    // seven-target controller would need 5 and is held to 4. The last two cases end with 4 buses
    // and no redundancy group, though their controllers have two.
    const Case cases[] = {
        {"two buses", "", "buses = 2\n", 2, true, false, 0},
        {"three buses", "", "buses = 3\n", 3, true, false, 0},
        {"no chip reported counts as two buses", "", "buses = 2\nscsi-chips = 0\n", 2, true, false, 0},
        {"five chips count as two buses", "", "buses = 4\nscsi-chips = 5\n", 2, true, false, 0},
        // Unless drives lie beyond bus 1: then as many buses as they reach, up to the model's 4.
        {"five chips with a drive on bus 2 count as three buses", "",
         "buses = 5\ndrive = bus=2 target=6 blocks=71132960\n", 3, true, false, 0},
        {"eight chips with a drive on bus 4 count as four buses", "",
         "buses = 8\ndrive = bus=3 target=0 blocks=71132960\ndrive = bus=4 target=0 blocks=71132960\n", 4, true, false,
         0},
        // With extended targets the 16-byte maps reach 8 buses.
        {"five buses of sixteen targets", "", "targets = 16\nbuses = 5\ndrive = bus=4 target=15 blocks=71132960\n", 5,
         true, false, 0, 16},
        {"eight buses of sixteen targets", "", "targets = 16\nbuses = 8\ndrive = bus=7 target=15 blocks=71132960\n", 8,
         true, false, 0, 16},
        {"no chip reported with a drive on bus 5 of sixteen targets", "",
         "targets = 16\nbuses = 8\nscsi-chips = 0\ndrive = bus=5 target=9 blocks=71132960\n", 6, true, false, 0, 16},
        {"the first load faults, the fallback loads", "fault = op=bmic:0x64 controller=0 sense=3/0x11/0x00 times=1\n",
         "buses = 3\n", 3, true, false, 1},
        {"both loads fault", "fault = op=bmic:0x11 controller=0 sense=3/0x11/0x00\n", "buses = 2\n", 4, false, true, 2},
        {"a configured drive names bus 3 of two", "", "buses = 2\n" + LogicalDriveOnBus3(), 4, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault lines belong to the machine section, so they have to come before the
        // controller's header.
        WriteMachine("[machine]\n" + c.machineLines + ControllerSection(c.controllerLines));
        InChild([this, &c] {
            QHostContext host;
            QBusInterface bus(host);
            ASSERT_TRUE(bus.IsLoaded());
            const NEXA_HANDLE handle = OpenController(bus, 0);
            // An ASSERT leaves only the enclosing lambda, which is enough here to keep a zero
            // handle from reaching the node.
            ASSERT_NE(handle, 0);
            const unsigned short handle16 = static_cast<unsigned short>(handle);
            // Loading the bus and opening the controller may already have written to the journal.
            // Clearing it here makes the count of fired faults cover the node's construction
            // alone.
            ClearJournal();
            const QScsiController node(OnePathContext(), bus, handle16, QPciWelkantController(&bus, handle16));
            const size_t fired = JournalLinesWith({"fault=yes"}).size();
            if (c.faultsFired == 0)
                EXPECT_EQ(fired, 0u);
            else
                EXPECT_GE(fired, c.faultsFired);
            // A cache is required even where both loads fault, so code that uses the node need not
            // expect a null one after a failed load.
            ASSERT_NE(node.GetCache(), nullptr);
            EXPECT_EQ(node.GetCache()->GetBusCount(), c.buses);
            // The targets are not compared for the cases ending with 4 buses, which include the
            // two whose load does not succeed.
            if (c.buses != 4) {
                EXPECT_EQ(ControllerReference(node.GetCache()).GetMaxTargetsPerBus(), c.targetsPerBus);
            }
            EXPECT_EQ(node.HasRedundancyGroup(), c.redundancyGroup);
            // Losing the redundancy group does not imply fault 290: the drive naming bus 3 costs
            // the group but leaves the node without faults, whereas two faulted loads do both.
            EXPECT_EQ(!node.HasNoFaults(), c.unreachable);
            if (c.unreachable) {
                QErrorListIterator faults = node.GetFaultIterator();
                ASSERT_TRUE(faults.HasCurrent());
                EXPECT_EQ(faults.Current()->GetCode(), kFaultControllerUnreachable);
            }
            EXPECT_TRUE(node.IsValid());
        });
    }
}

// The partition table lies on the second array's drive and the signature on the first's, so the
// answers hold only if the node looks past the first array and still reports what the first one
// has.
TEST_F(NodeChainTest, WhatTheArraysLogicalDrivesHoldIsAskedInLabelOrder) {
    struct Case {
        const char* name;
        std::string sectors;
        uint16_t partitions;
        uint8_t signatureBlocks;
    };
    const Case cases[] = {
        {"nothing on the drives", "", 0, 0},
        {"a partition table on the second array's drive", PartitionedLine(1), 1, 0},
        {"signature blocks on the first array's drive", SignatureLine(0), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine("[machine]\n" +
                     ControllerSection("buses = 2\nlogical = number=0 raid=0 drives=0:0 stripe=32 size=4096\n"
                                       "logical = number=1 raid=0 drives=1:2 stripe=32 size=4096\n" +
                                       c.sectors));
        InChild([&c] {
            QHostContext host;
            QBusInterface bus(host);
            ASSERT_TRUE(bus.IsLoaded());
            const auto handle = static_cast<unsigned short>(OpenController(bus, 0));
            ASSERT_NE(handle, 0);
            QScsiController node(OnePathContext(), bus, handle, QPciWelkantController(&bus, handle));
            node.Activate();
            const ContextHandle context = node.GetContextHandle();
            const std::unique_ptr<ControllerRaidTable> table = node.CreateRaidTable();
            // One array for each logical drive, as the rebuild groups them.
            for (uint8_t number : {0, 1}) {
                // A fresh group for each pass keeps one logical drive to one array. Declared
                // outside the loop, it would carry drive 0 into the second array.
                QLabelledContainer<QLogicalDrive> group;
                group.Add(QLogicalDrive(*context.Get(), node.GetKey(), *table, number, false, false));
                node.GetArrays().Add(QArray(*context.Get(), node.GetKey(), node.NewDriveBitmap(),
                                            node.GetPhysicalDrives(), group, *table, false));
            }
            WordValue arrays, logicalDrives, partitions;
            ByteValue signatureBlocks, sizeChanged;
            // The getters fill their argument and return the node, which lets them be chained. The
            // values are read only after the calls.
            node.GetArrayCount(arrays).GetLogicalDriveCount(logicalDrives).GetHasPartitions(partitions);
            node.GetHasSwvrSectors(signatureBlocks).GetLogicalDriveSizeChanged(sizeChanged);
            EXPECT_EQ(arrays.Get(), 2);
            EXPECT_EQ(logicalDrives.Get(), 2);
            EXPECT_EQ(partitions.Get(), c.partitions);
            EXPECT_EQ(signatureBlocks.Get(), c.signatureBlocks);
            EXPECT_EQ(sizeChanged.Get(), 0);

            // Each group holds a single drive and is still asked for 1, so 1 names its first
            // entry, not a second. The size requested, 2048, differs from the 4096 in the machine
            // file, and that one difference must turn the answer from 0 to 1.
            node.GetArrays().Get(1)->GetLogicalDrives().Get(1)->SetRequestedSize(2048);
            node.GetLogicalDriveSizeChanged(sizeChanged);
            EXPECT_EQ(sizeChanged.Get(), 1);
        });
    }
}

TEST_F(NodeChainTest, TraysOfTheHealthyDrivesLightAndGoDarkAgain) {
    // The section already has drives at 0:0 and 1:2; 1:4 is added so that the failed drive has a
    // place in the machine too.
    WriteMachine("[machine]\n" + ControllerSection("buses = 2\ndrive = bus=1 target=4 blocks=71132960\n"));
    InChild([this] {
        QHostContext host;
        QBusInterface bus(host);
        ASSERT_TRUE(bus.IsLoaded());
        const auto handle = static_cast<unsigned short>(OpenController(bus, 0));
        ASSERT_NE(handle, 0);
        QScsiController node(OnePathContext(), bus, handle, QPciWelkantController(&bus, handle));
        const ContextHandle context = node.GetContextHandle();
        // The first element spells out its type because the list's type is deduced from it; the
        // braced ones after it convert to that type.
        for (const auto& [driveBus, target, failed] : {std::tuple{0, 0, false}, {1, 2, false}, {1, 4, true}})
            node.GetPhysicalDrives().Add(
                QPhysicalDrive(*context.Get(), uint8_t(driveBus), uint8_t(target), node.GetKeyValue(), 0, failed));
        ClearJournal();
        // The 5 appears in the command as 50 tenths, so the argument is in seconds.
        node.BlinkHealthyDrives(5);
        node.StopBlinking();
        std::vector<std::vector<unsigned char>> maps;
        // Only writes of this one code are kept, in the order sent: the lighting first, then the
        // stop.
        for (const SentCommand& sent : SentCommands(JournalLines()))
            if (sent.bmic && sent.write && sent.code == 0x16) maps.push_back(sent.data);
        // Has to stop the test on failure, since both maps are indexed below.
        ASSERT_EQ(maps.size(), 2u);
        // Vectors of different length never compare equal, so both are brought to 8 bytes of
        // header and 256 of map. Bytes beyond 264 are not checked.
        for (auto& map : maps) map.resize(8 + 256);
        std::vector<unsigned char> lit(8 + 256, 0), dark(8 + 256, 0);
        lit[0] = dark[0] = 50;   // the duration in tenths, kept by the stop
        lit[8 + 0] = 1;          // 0:0
        // The map has one byte per drive at bus * 7 + target, so 1:2 is byte 8 + 9 = 17. The
        // failed 1:4 would be byte 19, which has to stay 0.
        lit[8 + 1 * 7 + 2] = 1;  // 1:2; the failed 1:4 stays dark
        EXPECT_EQ(maps[0], lit);
        EXPECT_EQ(maps[1], dark);
    });
}

}  // namespace
