// The controller node filled from its simulated controller through the real
// chain: the drives and arrays the rebuild builds, the faults it records, the
// write-back before a commit, Validate and the summary's change flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommandChain.h"
#include "ConfigBlock.h"
#include "FamilyChain.h"
#include "Machine.h"
#include "RebuiltNode.h"
#include "atoms/ControllerFields.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "commands/devices/NexaDeviceSource.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/controller/QControllerSummary.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/QStavrinController.h"

namespace {

using Layout = std::vector<std::vector<int>>;  // per array by number: its logical drives in label order

// Fills targets 0 to count - 1 of a single bus with drives of equal size, so Drives(1, 2) gives
// 1:0 and 1:1.
std::string Drives(int bus, int count) {
    std::string lines;
    for (int target = 0; target < count; ++target)
        lines += "drive = bus=" + std::to_string(bus) + " target=" + std::to_string(target) + " blocks=71132960\n";
    return lines;
}

// A controller of 2 buses of 7 targets: 0:0 to 0:3 and 1:0, 1:1.
std::string MachineText(const std::string& controllerLines, const std::string& machineLines = "") {
    // Machine lines go into the leading section, ahead of the controller; controller lines come
    // last, after the six drives that the tests count.
    return "[machine]\n" + machineLines +
           "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"2.50\"\nbuses = 2\ntargets = 7\n" +
           Drives(0, 4) + Drives(1, 2) + controllerLines;
}

// Level and stripe are fixed, as these tests care about which disks a logical drive uses and where
// it starts. The offset is the first sector that decides its place within an array.
std::string Logical(int number, const char* drives, int size, int offset) {
    return "logical = number=" + std::to_string(number) + " raid=0 drives=" + drives +
           " stripe=32 size=" + std::to_string(size) + " offset=" + std::to_string(offset) + "\n";
}
// The two lists share no disk, so logical drives on them can never fall into one array.
constexpr const char* kFour = "0:0,0:1,0:2,0:3";
constexpr const char* kTwo = "1:0,1:1";

Layout LayoutOf(const QScsiController& node) {
    Layout layout;
    // Tries each number up to the capacity and skips the gaps. The result therefore shows the
    // order of the arrays but not their numbers: arrays 0 and 2 would look like 0 and 1.
    for (uint16_t number = 0; number < kContainerCapacity<QArray>; ++number) {
        const QArray* array = node.GetArrays().Get(number);
        if (array == nullptr) continue;
        std::vector<int> drives;
        // Label order is kept rather than sorted, because it carries the ordering by first sector
        // that the tests check.
        const auto& labels = array->GetLogicalDrives().GetLabels();
        for (uint16_t i = 0; i < labels.GetCount(); ++i) drives.push_back(labels.GetLabel(i));
        layout.push_back(drives);
    }
    return layout;
}

// Keeps order and repeats, so comparing with a single code also proves that nothing else was
// recorded.
std::vector<int> FaultCodes(const QScsiController& node) {
    std::vector<int> codes;
    for (QErrorListIterator it = node.GetFaultIterator(); it.HasCurrent(); ++it)
        codes.push_back(it.Current()->GetCode());
    return codes;
}

// The looser check, for cases where other faults may stand beside the one looked for.
bool HoldsFault(const QScsiController& node, int code) {
    const std::vector<int> codes = FaultCodes(node);
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

std::vector<unsigned short> ControllerKeys(const QError& error) {
    const auto& keys = error.GetControllerKeys();
    return std::vector<unsigned short>(keys.begin(), keys.end());
}

// LocalNode and RemoteNode hand out nodes that have not been filled yet. Each test calls Populate,
// or Refresh and Lock, itself, so that it can also look at the states before loading.
class RebuildChainTest : public CommandChainTest {
protected:
    // The first local controller under a personality of family P.
    template <class P = QPciWelkantController>
    static std::unique_ptr<QScsiController> LocalNode(QBusInterface& bus) {
        // EXPECT is used because the assertion that stops the function needs a void return type;
        // the node is built in any case.
        const auto handle = static_cast<unsigned short>(OpenController(bus, 0));
        EXPECT_NE(handle, 0);
        // The node keeps working on the bus passed in, so callers must let it go before the bus.
        return std::make_unique<QScsiController>(OnePathContext(), bus, handle, P(&bus, handle));
    }

    // The external controller behind the second local one, without a host
    // adapter; null when there is none.
    template <class P>
    static std::unique_ptr<QScsiController> RemoteNode(QBusInterface& bus) {
        const NEXA_HANDLE controller = OpenController(bus, 1);
        NexaDeviceSource source(bus.GetCallTable(), bus.GetHostHandle());
        // The match record points at this setup object, so it has to stay alive while the source
        // is searched.
        NoDeviceSetup setup;
        const DeviceMatchRecord rows[] = {AnyRemoteRecord(&setup)};
        auto it = source.Remote(controller, std::begin(rows), std::end(rows));
        // No handle and no external controller both end in null, which callers have to check
        // before using the node.
        if (controller == 0 || it == source.RemoteEnd()) return nullptr;
        const auto handle = static_cast<uint16_t>((*it).GetHandle());
        return std::make_unique<QScsiController>(OnePathContext(), bus, handle, P(&bus, handle, QHostControllerPtr()));
    }

    // Runs the scenario over the first local controller of the machine.
    template <class P = QPciWelkantController>
    void OnLocal(const std::string& machine, const std::function<void(QBusInterface&, QScsiController&)>& scenario) {
        WriteMachine(machine);
        InChild([&] {
            QHostContext host;
            QBusInterface bus(host);
            ASSERT_TRUE(bus.IsLoaded());
            std::unique_ptr<QScsiController> node = LocalNode<P>(bus);
            scenario(bus, *node);
            // Frees the node while the bus still exists, then leaves no cache set as the current
            // one.
            node.reset();
            QCurrentCache::Set(nullptr);
        });
    }
};

TEST_F(RebuildChainTest, LogicalDrivesGroupIntoArraysByTheirDrivesAndOrderByFirstSector) {
    struct Case {
        const char* name;
        std::string logicalDrives;
        Layout layout;
    };
    // In the first row drive 1 starts at 0 and drive 0 at 2048, giving {1, 0}, while drive 2 has
    // disks of its own and so its own array. In the second, the starts 2048, 0 and 1024 give {1,
    // 2, 0}.
    const Case cases[] = {
        {"two on four disks at 2048 and 0, one on two others",
         Logical(0, kFour, 8192, 2048) + Logical(1, kFour, 8192, 0) + Logical(2, kTwo, 4096, 0),
         {{1, 0}, {2}}},
        {"three on one array at 2048, 0 and 1024",
         Logical(0, kFour, 4096, 2048) + Logical(1, kFour, 4096, 0) + Logical(2, kFour, 4096, 1024),
         {{1, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnLocal(MachineText(c.logicalDrives), [&c](QBusInterface&, QScsiController& node) {
            Populate(node);
            // Printed by name because a fault recorded in the rebuild would explain whatever fails
            // after it.
            EXPECT_EQ(FaultCodes(node), std::vector<int>{}) << "faults";
            EXPECT_EQ(LayoutOf(node), c.layout);
            EXPECT_EQ(node.GetPhysicalDrives().GetCount(), 6);
            EXPECT_TRUE(node.IsLoaded());
            EXPECT_NE(node.GetSummary(), nullptr);
            // A second refresh builds the same again, each number counted once.
            const Layout before = LayoutOf(node);
            node.Refresh();
            EXPECT_EQ(LayoutOf(node), before);
            // Both rows define three logical drives. Counting them again in the second refresh
            // without clearing first would give 6.
            EXPECT_EQ(node.CountLogicalDrivesInUse(), 3);
            WordValue arrays;
            node.GetArrayCount(arrays);
            EXPECT_EQ(arrays.Get(), c.layout.size());
        });
    }
}

TEST_F(RebuildChainTest, ADataDriveMissingFromThePresentMapBecomesAFailedDrive) {
    // Only the disk is taken away; the logical drive still lists 0:3 as a member, which is how the
    // rebuild learns that it is missing.
    const std::string machine = Edited(MachineText(Logical(0, kFour, 8192, 0)), [](vlmsim::Controller& c) {
        c.drives.erase(std::remove_if(c.drives.begin(), c.drives.end(),
                                      [](const vlmsim::Drive& d) { return d.bus == 0 && d.target == 3; }),
                       c.drives.end());
    });
    OnLocal(machine, [](QBusInterface&, QScsiController& node) {
        Populate(node);
        // The present map and the drive container disagree on purpose: 0:3 is absent from the
        // first and still gets an object in the second.
        EXPECT_FALSE(node.GetPresentDrives().Test(0, 3));
        const QPhysicalDrive* missing = node.GetPhysicalDrives().Get(DeviceIndex(0, 3));
        ASSERT_NE(missing, nullptr);
        EXPECT_TRUE(missing->IsFailed());
        // A neighbour in the same logical drive must stay healthy, so the failure is tied to the
        // one missing disk.
        const QPhysicalDrive* present = node.GetPhysicalDrives().Get(DeviceIndex(0, 2));
        ASSERT_NE(present, nullptr);
        EXPECT_FALSE(present->IsFailed());
        // Five present drives and the missing one.
        EXPECT_EQ(node.GetPhysicalDrives().GetCount(), 6);
        EXPECT_EQ(LayoutOf(node), (Layout{{0}}));
    });
}

TEST_F(RebuildChainTest, AFreeDriveThatItsControllerReportsFailedIsAFailedDrive) {
    // No logical drive names 1:1, so only its own identify record tells.
    const std::string machine = Edited(MachineText(Logical(0, kFour, 8192, 0)), [](vlmsim::Controller& c) {
        for (vlmsim::Drive& d : c.drives)
            if (d.bus == 1 && d.target == 1) d.failed = true;
    });
    OnLocal(machine, [](QBusInterface&, QScsiController& node) {
        Populate(node);
        // A failed drive still answers as present, so the map alone cannot reveal the failure.
        EXPECT_TRUE(node.GetPresentDrives().Test(1, 1));
        struct Case {
            int bus, target;
            bool failed;
        };
        // The failed free drive is set against a healthy free one and a healthy member, so neither
        // being free nor sharing the bus can account for the result.
        for (const Case& c : {Case{1, 1, true}, Case{1, 0, false}, Case{0, 0, false}}) {
            SCOPED_TRACE(testing::Message() << c.bus << ":" << c.target);
            const QPhysicalDrive* drive = node.GetPhysicalDrives().Get(DeviceIndex(c.bus, c.target));
            ASSERT_NE(drive, nullptr);
            EXPECT_EQ(drive->IsFailed(), c.failed);
            EXPECT_EQ(drive->GetHeads() == 0, c.failed) << "a failed drive gets no geometry";
        }
        EXPECT_EQ(node.GetPhysicalDrives().GetCount(), 6);
        EXPECT_EQ(LayoutOf(node), (Layout{{0}}));
    });
}

TEST_F(RebuildChainTest, NoConfiguredDriveInTheIdentifyReplyGivesNoArraysAndResetsTheCache) {
    // All cache for reads, both priorities high.
    const std::string cache = StoredLine(0xC1, {{4, {0x00, 0x20}},
                                                {32, {1}},
                                                {38, {0x00, 0x20}},
                                                {40, {1}},
                                                {42, {1}},
                                                {210, {1}},
                                                {217, {4}},
                                                {224, {100, 0}}});
    // Both priorities are stored as 5, the value that the row without a reset must read back.
    const std::string priorities = StoredLine(0x64, {{14, {5, 5}}});
    // The reset field says whether the cache sizes are expected at the family's default split or
    // as stored.
    struct Case {
        const char* name;
        std::string count;
        size_t arrays;
        uint8_t priority;
        bool reset;
    };
    // The logical drive is laid out in both rows. Only the count in the identify reply differs,
    // and with 0 the rebuild builds no array from it.
    const Case cases[] = {
        {"the identify reply counts none", "configured-count = 0\n", 0, 0, true},
        {"the identify reply counts the drive", "", 1, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnLocal(MachineText(c.count + cache + priorities + Logical(0, kFour, 8192, 0)),
                [&c](QBusInterface&, QScsiController& node) {
                    Populate(node);
                    EXPECT_EQ(node.GetArrays().GetCount(), c.arrays);
                    ByteValue stored;
                    node.GetStoredIdentifyFlag(stored);
                    // The flag follows the arrays: 1 when the rebuild found one, 0 when it found
                    // none.
                    EXPECT_EQ(stored.Get(), c.arrays != 0 ? 1 : 0);
                    // The atoms below are given no cache and so read the current one, which this
                    // call makes the node's.
                    node.Activate();
                    EXPECT_EQ(RebuildPriorityAtom().Value(), c.priority);
                    EXPECT_EQ(ExpandPriorityAtom().Value(), c.priority);
                    // Needs neither a bus nor a real handle, as it is asked only for its default
                    // ratio.
                    QPciWelkantController family(nullptr, 0);
                    const QCacheRatio ratio = family.GetDefaultCacheRatio();
                    // The total is 0x2000 = 8192. The write share is rounded down and reads get
                    // the remainder, so the two always add up to the total: a write share of 75
                    // percent, for example, would give 6144 and 2048.
                    const uint16_t writeSize = uint16_t(std::floor(0x2000 * ratio.GetWritePercent() / 100.0));
                    EXPECT_EQ(CacheWriteSizeAtom().Value(), c.reset ? writeSize : 0);
                    // Without a reset the stored values stay: reads have all 8192 and writes none.
                    EXPECT_EQ(CacheReadSizeAtom().Value(), c.reset ? 0x2000 - writeSize : 0x2000);
                });
    }
}

TEST_F(RebuildChainTest, AnUnreachableControllerHolds290UntilItAnswersAgain) {
    const std::string healthy = MachineText(Logical(0, kFour, 8192, 0));
    // Same layout as the healthy machine, plus a fault line that makes the BMIC commands to
    // controller 0 fail.
    const std::string failing =
        MachineText(Logical(0, kFour, 8192, 0), "fault = op=bmic:* controller=0 sense=3/0x11/0x00\n");
    OnLocal(failing, [this, &healthy](QBusInterface&, QScsiController& node) {
        Populate(node);
        EXPECT_TRUE(HoldsFault(node, kFaultControllerUnreachable));
        // With the controller unreachable the rebuild leaves the node empty, without even a
        // summary, instead of partly filled.
        EXPECT_EQ(node.GetPhysicalDrives().GetCount(), 0);
        EXPECT_EQ(node.GetArrays().GetCount(), 0);
        EXPECT_EQ(node.GetSummary(), nullptr);
        QError error;
        // Validate refuses with the fault that the rebuild recorded and adds the key of the
        // controller concerned.
        EXPECT_FALSE(node.Validate(error));
        EXPECT_EQ(error.GetCode(), kFaultControllerUnreachable);
        EXPECT_EQ(ControllerKeys(error), std::vector<unsigned short>{node.GetKeyValue()});

        // The machine is replaced beneath the open bus, so the same node and handle find a
        // controller that answers again.
        WriteMachine(healthy);
        // One refresh is enough both to drop the old fault and to build the array.
        node.Refresh();
        EXPECT_FALSE(HoldsFault(node, kFaultControllerUnreachable)) << ::testing::PrintToString(FaultCodes(node));
        EXPECT_EQ(node.GetArrays().GetCount(), 1);
    });
}

TEST_F(RebuildChainTest, ALockConditionLoadsNothingAndNamesTheController) {
    // The first local rebuild finds the lock state a local family starts with.
    OnLocal(MachineText(Logical(0, kFour, 8192, 0)), [](QBusInterface&, QScsiController& node) {
        // A bare refresh is used because Populate would go on to lock the controller and load it,
        // passing over the state under test.
        node.Refresh();
        // The whole list is compared, so the lock condition has to be the only fault recorded.
        EXPECT_EQ(FaultCodes(node), std::vector<int>{279});
        QErrorListIterator fault = node.GetFaultIterator();
        ASSERT_TRUE(fault.HasCurrent());
        EXPECT_EQ(ControllerKeys(*fault.Current()), std::vector<unsigned short>{node.GetKeyValue()});
        EXPECT_EQ(node.GetPhysicalDrives().GetCount(), 0);
        EXPECT_FALSE(node.IsLoaded());
        QError error;
        EXPECT_FALSE(node.Validate(error));
        EXPECT_EQ(error.GetCode(), 279);
    });

    // An external controller whose lock command fails.
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    ASSERT_FALSE(machine.empty());
    // The 10 is the length of the searched section header with its line end, so the fault becomes
    // the first line of that section. It concerns only the lock command of the external
    // controller.
    machine.insert(machine.find("[machine]\n") + 10, "fault = op=bmic:0xD4 controller=1 remote=0 command-status=4\n");
    WriteMachine(machine);
    InChild([] {
        QHostContext host;
        QBusInterface bus(host);
        ASSERT_TRUE(bus.IsLoaded());
        std::unique_ptr<QScsiController> remote = RemoteNode<QKetterelELController>(bus);
        ASSERT_NE(remote, nullptr);
        QScsiController& node = *remote;
        // Refresh, lock, refresh is the sequence that otherwise loads a node. Since the lock
        // command fails here, the second refresh records 278 and loads nothing.
        node.Refresh();
        node.Lock();
        node.Refresh();
        EXPECT_EQ(FaultCodes(node), std::vector<int>{278});
        QErrorListIterator fault = node.GetFaultIterator();
        ASSERT_TRUE(fault.HasCurrent());
        EXPECT_EQ(ControllerKeys(*fault.Current()), std::vector<unsigned short>{node.GetKeyValue()});
        EXPECT_EQ(node.GetPhysicalDrives().GetCount(), 0);
        EXPECT_EQ(node.GetArrays().GetCount(), 0);
        QCurrentCache::Set(nullptr);
    });
}

TEST_F(RebuildChainTest, TheWriteBackFreesTheNumbersOfRemovedLogicalDrivesInTheCacheOnly) {
    struct Case {
        const char* name;
        std::string logicalDrives;
        bool allOff;
    };
    // The second row adds a logical drive on other disks, which must come through the write-back
    // untouched and keep the cache from being switched off altogether.
    const Case cases[] = {
        {"the only array emptied", Logical(0, kFour, 8192, 0) + Logical(1, kFour, 8192, 2048), true},
        {"another array keeps its drive",
         Logical(0, kFour, 8192, 0) + Logical(1, kFour, 8192, 2048) + Logical(2, kTwo, 4096, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnLocal(MachineText(c.logicalDrives), [this, &c](QBusInterface&, QScsiController& node) {
            Populate(node);
            // The steps below remove 0 and 1 from array 0, so the test stops here if the layout is
            // any other.
            ASSERT_EQ(LayoutOf(node).front(), (std::vector<int>{0, 1}));
            node.Activate();
            QCache* cache = node.GetCache();
            // Kept from before the removal, because a freed number must receive a new signature
            // and not keep the old one.
            const uint32_t before[2] = {uint32_t(ConfigSignatureAtom(0, cache).Value()),
                                        uint32_t(ConfigSignatureAtom(1, cache).Value())};
            QArray* array = node.GetArrays().Get(0);
            ASSERT_NE(array, nullptr);
            // The argument is the logical drive's number, not its position: 1 still means drive 1
            // after 0 is gone.
            array->GetLogicalDrives().RemoveAt(0);
            array->GetLogicalDrives().RemoveAt(1);
            // Cleared right before the call, so that the journal shows the write-back alone.
            ClearJournal();
            node.PrepareCommit();
            // The freed numbers exist only in the cache at this point; no write has gone to the
            // controller yet.
            EXPECT_EQ(JournalLinesWith({"dir=write"}), std::vector<std::string>{});
            node.Activate();
            // A freed number has no drives, no blocks and no offset left.
            for (uint8_t number : {0, 1}) {
                SCOPED_TRACE(int(number));
                EXPECT_EQ(LogicalDriveDriveCountAtom(number, cache).Value(), 0);
                EXPECT_EQ(BlocksPerDriveAtom(number, cache).Value(), 0u);
                EXPECT_EQ(DataOffsetAtom(number, cache).Value(), 0u);
                const auto signature = uint32_t(ConfigSignatureAtom(number, cache).Value());
                // The top four bits of the new signature are 0xA, whatever the lower 28 hold.
                EXPECT_EQ(signature >> 28, 0xAu);
                EXPECT_NE(signature, before[number]);
                // Each number has its own bit in the mask: drive 0 is bit value 1 and drive 1 is
                // bit value 2. A freed number has its bit set.
                EXPECT_NE(uint32_t(CacheDisableMaskAtom().Value()) & (1u << number), 0u);
            }
            // The overall switch goes on only when no logical drive is left on the controller.
            EXPECT_EQ(CacheAllOffAtom().Value(), c.allOff);
            if (!c.allOff) {
                EXPECT_EQ(uint32_t(CacheDisableMaskAtom().Value()) & (1u << 2), 0u);
                // The record of the remaining drive carries the controller's 6 physical drives,
                // not its own two members.
                EXPECT_EQ(ControllerDriveCountAtom(2, cache).Value(), 6);
            }
        });
    }
}

TEST_F(RebuildChainTest, ValidateGivesTheFirstReasonAndAlwaysTheControllerKey) {
    const std::string plain = MachineText(Logical(0, kFour, 8192, 0));
    // Sets the bit directly in the volume's configuration, since the text lines used here do not
    // write it.
    const std::string bigFlag = Edited(plain, [](vlmsim::Controller& c) { c.volumes.at(0).config[87] |= 1; });
    struct Case {
        const char* name;
        std::string machine;
        bool largeVolumes;  // the family has the array feature flag
        std::function<void(QScsiController&)> edit;
        int code;
        std::vector<unsigned short> driveKeys;  // of the error
    };
    // Puts two faults on the node at once and then spreads a physical drive key over them.
    // Validate must report 298 rather than 290, and key 5 must come with it.
    auto both = [](QScsiController& node) {
        node.AddRedundancyFault(0);
        node.AddFault(kFaultControllerUnreachable);
        QError keys;
        keys.AddPhysicalDriveKey(5);
        node.SpreadFault(keys);
    };
    auto none = [](QScsiController&) {};
    // The last two rows use the same machine, so the family's array feature flag alone decides
    // between 305 and success.
    const Case cases[] = {
        {"a valid controller", plain, false, none, 0, {}},
        {"298 before 290", plain, false, both, kFaultRedundancy, {5}},
        {"byte 87 bit 0 without the array feature flag", bigFlag, false, none, 305, {}},
        {"byte 87 bit 0 with the array feature flag", bigFlag, true, none, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scenario = [&c](QBusInterface&, QScsiController& node) {
            Populate(node);
            c.edit(node);
            QError error;
            EXPECT_EQ(node.Validate(error), c.code == 0);
            EXPECT_EQ(error.GetCode(), c.code);
            // Checked in the valid row as well: the key is added even when the result is code 0.
            EXPECT_EQ(ControllerKeys(error), std::vector<unsigned short>{node.GetKeyValue()});
            const auto& keys = error.GetPhysicalDriveKeys();
            EXPECT_EQ(std::vector<unsigned short>(keys.begin(), keys.end()), c.driveKeys);
        };
        // The family is a template argument, so the flag from the table has to become a branch.
        if (c.largeVolumes)
            OnLocal<QPciPelgranController>(c.machine, scenario);
        else
            OnLocal(c.machine, scenario);
    }

    // A family whose configuration is not supported here: no world-wide
    // name on its host adapter.
    WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    InChild([] {
        QHostContext host;
        QBusInterface bus(host);
        ASSERT_TRUE(bus.IsLoaded());
        std::unique_ptr<QScsiController> remote = RemoteNode<QKetterelCLController>(bus);
        ASSERT_NE(remote, nullptr);
        QScsiController& node = *remote;
        // Loads the node first, so that the refusal below concerns the configuration and not a
        // lock condition.
        Populate(node);
        QError error;
        EXPECT_FALSE(node.Validate(error));
        EXPECT_EQ(error.GetCode(), 312);
        EXPECT_EQ(ControllerKeys(error), std::vector<unsigned short>{node.GetKeyValue()});
        QCurrentCache::Set(nullptr);
    });
}

using Flag = QControllerSummary::Flag;
// Relies on the flags being numbered without gaps from 0 and on HostAttributesChanged being the
// last; a flag added behind it would go unseen here.
std::vector<int> FlagsOf(const QControllerSummary& summary) {
    std::vector<int> set;
    for (int flag = 0; flag <= QControllerSummary::HostAttributesChanged; ++flag)
        if (summary.GetFlag(Flag(flag))) set.push_back(flag);
    return set;
}

TEST_F(RebuildChainTest, ARefreshRightAfterTheRebuildFindsTheSameControllerUnchanged) {
    OnLocal(MachineText(Logical(0, kFour, 8192, 0)), [](QBusInterface&, QScsiController& node) {
        Populate(node);
        // Taken from the filled node and then compared with that same node, so there is nothing it
        // could report as changed.
        QControllerSummary summary(node);
        summary.Refresh(node);
        // An exact comparison: these three describe a state, and a flag for any change would make
        // the list longer.
        EXPECT_EQ(FlagsOf(summary),
                  (std::vector<int>{QControllerSummary::SameController, QControllerSummary::CacheRecorded,
                                    QControllerSummary::HasLogicalDrives}));
        EXPECT_FALSE(node.GetConfigurationChanged());
        std::vector<int> reasons;
        node.GetChangeReasons(reasons);
        EXPECT_EQ(reasons, std::vector<int>{});
    });
}

TEST_F(RebuildChainTest, ALogicalDriveDeletedElsewhereShowsOnlyAfterTheCacheIsInvalidated) {
    OnLocal(MachineText(Logical(0, kFour, 8192, 0) + Logical(1, kFour, 8192, 2048)),
            [](QBusInterface&, QScsiController& node) {
                Populate(node);
                // Another process deletes drive 1 on the controller.
                const vlm::support::ChildOutcome other = vlm::support::RunInChild([&node] {
                    // Works on a copy within the child, so the parent's node keeps its own cache
                    // and only the simulated controller is changed.
                    QScsiController second(node);
                    second.Activate();
                    // A drive count of 0 marks the number as unused; sending the configuration of
                    // drive 1 then deletes it on the controller.
                    LogicalDriveDriveCountAtom(1, second.GetCache()) = 0;
                    second.GetCache()->SendSetLogDrvConfig(1);
                    // Faults cannot be asserted across the process boundary, so they travel back
                    // as the exit code checked below.
                    return second.GetCache()->HasFaults() ? 1 : 0;
                });
                ASSERT_TRUE(other.ran);
                ASSERT_EQ(other.exitCode, 0);

                // The node still answers from what it read earlier, so the deletion stays
                // invisible until AfterCommit discards that data.
                EXPECT_FALSE(node.GetLogicalDriveRemoved());
                node.AfterCommit();
                EXPECT_TRUE(node.GetLogicalDriveRemoved());
                EXPECT_TRUE(node.GetConfigurationChanged());
                // A removed drive counts as removed and not also as reconfigured, and the list of
                // reasons below stays empty although the configuration has changed.
                EXPECT_FALSE(node.GetLogicalDriveReconfigured());
                std::vector<int> reasons;
                node.GetChangeReasons(reasons);
                EXPECT_EQ(reasons, std::vector<int>{});
            });
}

TEST_F(RebuildChainTest, OnlyAReorderedTableSetsTheOrderFlag) {
    struct Case {
        const char* name;
        std::vector<uint8_t> order;
        bool changed;
    };
    // The order table has 32 entries. Identity maps each position to itself, and the other table
    // exchanges just the first two.
    std::vector<uint8_t> identity(32), swapped(32);
    for (uint8_t i = 0; i < 32; ++i) identity[i] = swapped[i] = i;
    std::swap(swapped[0], swapped[1]);
    const Case cases[] = {{"identity", identity, false}, {"1, 0, 2, ...", swapped, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnLocal<QPciOskrinController>(
            MachineText(Logical(0, kFour, 8192, 0)), [&c](QBusInterface&, QScsiController& node) {
                Populate(node);
                // The summary must be taken before the table is written; taken afterwards it would
                // record the new order and find no difference.
                QControllerSummary summary(node);
                node.Activate();
                // The identity row goes through the same write, which shows that writing as such
                // is no change, only a different order is.
                DriveOrderAtom() = STRUCT(c.order.data(), 32);
                summary.Refresh(node);
                EXPECT_EQ(summary.GetFlag(QControllerSummary::OrderChanged), c.changed);
                EXPECT_EQ(summary.GetFlag(QControllerSummary::ConfigurationChanged), c.changed);
                // Holds in the swapped row because nothing but the order differs from what the
                // summary recorded.
                EXPECT_EQ(summary.IsOnlyOrderChanged(), c.changed);
            });
    }
}

TEST_F(RebuildChainTest, CopiesCompareEqualUntilOneIsRebuiltAfterALogicalDriveWasCreated) {
    const std::string before = MachineText(Logical(0, kFour, 8192, 0));
    const std::string after = MachineText(Logical(0, kFour, 8192, 0) + Logical(1, kFour, 8192, 2048));
    OnLocal(before, [this, &after](QBusInterface& bus, QScsiController& node) {
        Populate(node);
        // Both copies are made from the filled node, before the machine changes.
        QScsiController first(node), second(node);
        EXPECT_TRUE(first == second);

        WriteMachine(after);
        // Drops the data read earlier, so that the refresh after it reads the new machine. Only
        // the second copy goes through this, and the first keeps the old state.
        second.AfterCommit();
        second.Refresh();
        ASSERT_EQ(LayoutOf(second), (Layout{{0, 1}}));
        // One copy now holds drives 0 and 1 and the other only drive 0; both operators are checked
        // so that they cannot drift apart.
        EXPECT_FALSE(first == second);
        EXPECT_TRUE(first != second);

        // Against another controller the summary finds no change to report.
        const auto otherHandle = static_cast<unsigned short>(OpenController(bus, 0));
        // Opened through a handle of its own and never filled. Its missing arrays would look like
        // removals if the summary did not first see that it faces another controller.
        QScsiController other(OnePathContext(), bus, otherHandle, QPciWelkantController(&bus, otherHandle));
        QControllerSummary summary(node);
        summary.Refresh(other);
        EXPECT_FALSE(summary.GetFlag(QControllerSummary::SameController));
        EXPECT_FALSE(summary.GetFlag(QControllerSummary::ArrayChanged));
        EXPECT_FALSE(summary.GetFlag(QControllerSummary::ArrayRemoved));
    });
}

TEST_F(RebuildChainTest, AssignmentTakesTheSummaryOnlyFromANodeThatMayBeWorkedOn) {
    struct Case {
        const char* name;
        bool refused;  // the source holds a fault Validate refuses
        bool summary;  // the target holds one afterwards
    };
    const Case cases[] = {{"a valid source", false, true}, {"a source holding 298", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnLocal(MachineText(Logical(0, kFour, 8192, 0)), [&c](QBusInterface& bus, QScsiController& node) {
            Populate(node);
            // Added after loading, so the source has a summary and arrays and differs from the
            // valid one only by the fault.
            if (c.refused) node.AddRedundancyFault(0);
            std::unique_ptr<QScsiController> target = LocalNode(bus);
            // The target is fresh and unfilled, so a summary found in it later can only come from
            // the assignment.
            ASSERT_EQ(target->GetSummary(), nullptr);
            *target = node;
            EXPECT_EQ(target->GetSummary() != nullptr, c.summary);
            // The arrays are copied in both rows; the fault holds back only the summary.
            EXPECT_EQ(LayoutOf(*target), (Layout{{0}}));
        });
    }
}

}  // namespace
