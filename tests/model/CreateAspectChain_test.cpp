// Planning a logical drive on an array of a controller rebuilt from its
// simulated controller: the defaults, the rules each setter fires, what the
// receivers hear, the warnings, Apply into the live controller and the
// creation check.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommandChain.h"
#include "RebuiltNode.h"
#include "atoms/ControllerFields.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "model/node/planning/CreateLogicalDriveAspect.h"
#include "model/node/planning/FaultReceiver.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/planning/LogicalDriveReceivers.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"

namespace {

using private_ConcreteRAID::Raid0;
using private_ConcreteRAID::Raid5;

// Block counts per drive. RAID 5 over three drives leaves the room of two for data, so the small
// size gives at most about 142 million blocks and the large one about 1.2 billion. Of the two, the
// large one alone gets past the limit of 1052819775 that the size test probes.
constexpr uint32_t kSmallDrive = 71132960;
constexpr uint32_t kLargeDrive = 600000000;

// Targets count up from 0 on bus 0, one line per drive, which is the numbering that Members relies
// on when it names the same drives.
std::string Drives(int count, uint32_t blocks) {
    std::string lines;
    for (int target = 0; target < count; ++target)
        lines += "drive = bus=0 target=" + std::to_string(target) + " blocks=" + std::to_string(blocks) + "\n";
    return lines;
}

// The bus of the next member is part of the separator, so the first one gets "0:" without a comma:
// a count of 3 gives "0:0,0:1,0:2".
std::string Members(int count) {
    std::string list;
    for (int target = 0; target < count; ++target) list += (target ? ",0:" : "0:") + std::to_string(target);
    return list;
}

// One controller with `count` drives on bus 0 and logical drive 0 across all
// of them; size 0 fills the array.
std::string MachineText(int count, uint32_t blocks, uint64_t size, const std::string& extra = "") {
    // The extra text comes last, after the logical drive line, so a line such as kNoCache still
    // falls under controller 0. The logical drive is RAID 0 with stripe 32, which the re-creation
    // test expects to find again.
    return "[machine]\n[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"2.50\"\nbuses = 2\ntargets = 16\n" +
           Drives(count, blocks) + "logical = number=0 raid=0 drives=" + Members(count) +
           " stripe=32 size=" + std::to_string(size) + "\n" + extra;
}

// A controller that reports no cache module (byte 210 of the cache status).
const std::string kNoCache = "stored = command=0xc1 unit=0 size=512 data=00\n";

// The machine with logical drive 0's configuration byte at `offset` replaced.
std::string WithConfigByte(const std::string& text, size_t offset, uint8_t value) {
    // Takes and returns machine text, so calls can be nested to change several bytes, as the
    // re-creation test does. Both lookups use at(), so a machine without logical drive 0 or an
    // offset beyond the block throws instead of writing elsewhere.
    return Edited(text, [&](vlmsim::Controller& c) { c.volumes.at(0).config.at(offset) = value; });
}

// Everything a parameter receiver hears, one text each.
class Heard : public LogicalDriveParameterReceiver {
public:
    void ReceiveRaidLevel(const public_RAID::Raid* level) override {
        // A null level is written down as -1 rather than dereferenced, so a notification without a
        // level would show up in the comparison as "raid -1".
        Add("raid " + std::to_string(level ? level->GetCode() : -1));
    }
    void ReceiveStripeSize(uint16_t stripe) override { Add("stripe " + std::to_string(stripe)); }
    // The whole range becomes one text, so a single comparison covers the number of stripe sizes,
    // their values and their order.
    void ReceiveStripeSizes(StripeIterator first, StripeIterator last) override {
        std::string text = "stripes";
        for (; first != last; ++first) text += " " + std::to_string(*first);
        Add(text);
    }
    void ReceiveGeometry(int code) override { Add("geometry " + std::to_string(code)); }
    void ReceiveSize(uint32_t sectors) override {
        // The number is kept apart and the log gets just the word. Sizes depend on the array's
        // layout, so the tests compare them with what the aspect computes and use the log for the
        // order of calls alone.
        size = sectors;
        Add("size");
    }
    // Records that the 64-bit call arrived and drops its value. The log thereby shows that it
    // follows the 32-bit one.
    void ReceiveSize64(uint64_t) override { Add("raw"); }
    void ReceiveMaximumSize(uint32_t sectors) override {
        maximum = sectors;
        Add("maximum");
    }
    void ReceiveMaximumSize64(uint64_t) override { Add("maximum raw"); }
    void ReceiveAccelerator(uint8_t enabled) override { Add("accelerator " + std::to_string(enabled)); }
    void ReceiveSourceVolume(uint8_t drive) override { Add("owner " + std::to_string(drive)); }

    void Add(const std::string& text) { heard.push_back(text); }
    std::vector<std::string> heard;
    uint32_t size = 0;
    uint32_t maximum = 0;
};

class Faults : public ErrorReceiver {
public:
    // Keeps the codes in order of arrival, duplicates included, so that a warning sent twice fails
    // the tests that compare the whole list.
    void ReceiveFault(const QError& fault) override { codes.push_back(fault.GetCode()); }
    std::vector<int> codes;
};

class Choices : public LogicalDriveCapabilityReceiver {
public:
    void ReceiveRaidLevels(RaidIterator first, RaidIterator last) override {
        // Levels and flags go to separate lists, so the order within each is checked but not the
        // order between the two.
        for (; first != last; ++first) levels.push_back((*first)->GetCode());
    }
    void ReceiveAcceleratorAvailable(bool value) override { flags.push_back("accelerator " + Text(value)); }
    void ReceiveStripeSizeSelectable(bool value) override { flags.push_back("stripe " + Text(value)); }
    void ReceiveMaxBootSelectable(bool value) override { flags.push_back("max boot " + Text(value)); }
    void ReceiveSspAvailable(bool value) override { flags.push_back("ssp " + Text(value)); }
    void ReceiveSourceVolumeSelectable(bool value) override { flags.push_back("owner " + Text(value)); }
    // Leaves a mark without looking at the range. The expected flags of a new drive have no
    // "owners", which shows that this call is not made when owners cannot be selected.
    void ReceiveSourceVolumes(VolumeIterator, VolumeIterator) override { flags.push_back("owners"); }

    static std::string Text(bool value) { return value ? "yes" : "no"; }
    std::vector<int> levels;
    std::vector<std::string> flags;
};

// A search instead of a comparison, for the cases where a size may bring further warnings besides
// the one that is looked for.
bool Holds(const std::vector<int>& codes, int code) {
    for (const int held : codes)
        if (held == code) return true;
    return false;
}

// Every logical drive's configuration block and the cache status, as the
// node's cache holds them.
std::vector<std::vector<uint8_t>> CachedState(QScsiController& node) {
    ActiveControllerGuard guard(node);
    std::vector<std::vector<uint8_t>> blocks;
    // Walks the 32 numbers whether or not a drive uses them, so that a block written under a
    // number that was free before also makes two snapshots differ.
    for (uint8_t number = 0; number < 32; ++number) {
        STRUCT block =
            QLogicalDriveStructureDataAtom<STRUCT, 512, QCmdSetLogDrvConfig, 0>(number, node.GetCache()).Value();
        // Copies the bytes out, so a snapshot taken before Apply keeps the old contents when the
        // cache changes later.
        blocks.emplace_back(block.GetData(), block.GetData() + 512);
    }
    // The cache status goes in as the 33rd block, after the 32 configuration blocks. A change to
    // it counts as a change of the live controller too.
    STRUCT status = QCachedStructureDataAtom<STRUCT, 256, QCmdSenseCacheStatus, 0>(node.GetCache()).Value();
    blocks.emplace_back(status.GetData(), status.GetData() + 256);
    return blocks;
}

class CreateAspectChainTest : public CommandChainTest {
protected:
    // Runs the scenario over the first controller of the machine, rebuilt as
    // an image takes its lock, with its array 0.
    void OnArray(const std::string& machine, const std::function<void(QScsiController&, QArray&)>& scenario) {
        // The machine is written before the child starts, because the child opens the bus and its
        // controller from it.
        WriteMachine(machine);
        InChild([&] {
            QHostContext host;
            QBusInterface bus(host);
            ASSERT_TRUE(bus.IsLoaded());
            // A handle of 0 means that the controller could not be opened, so the check comes
            // before a node is built on it.
            const auto handle = static_cast<unsigned short>(OpenController(bus, 0));
            ASSERT_NE(handle, 0);
            auto node =
                std::make_unique<QScsiController>(OnePathContext(), bus, handle, QPciTamskController(&bus, handle));
            Populate(*node);
            // The scenarios plan on this node and some of them apply the plan, so a lock state
            // other than 0 ends the run here instead of producing misleading failures later.
            ASSERT_EQ(node->GetLockState(), 0);
            QArray* array = node->GetArrays().Get(0);
            ASSERT_NE(array, nullptr);
            // A failed ASSERT inside the scenario returns from the scenario alone, so the two
            // lines after this one still run.
            scenario(*node, *array);
            // The node was built on the bus, so it is destroyed here, while bus and host are still
            // in scope, and the current cache is cleared after that.
            node.reset();
            QCurrentCache::Set(nullptr);
        });
    }
};

// Logical drive 0 takes 2000000 blocks per the machine text and leaves the rest free, so the new
// drive gets number 1. Three drives are offered RAID 0 and RAID 5, and the aspect starts with the
// second.
TEST_F(CreateAspectChainTest, ANewDriveTakesTheLastLevelOnOfferWithItsDefaultsAndTheFullSize) {
    struct Case {
        const char* name;
        std::string extra;
        uint8_t accelerator;
        const char* acceleratorFlag;
    };
    // The cases differ in the cache status alone. Without a cache module the accelerator defaults
    // to 0 instead of 1 and is reported as not available, while the other defaults stay the same.
    const Case cases[] = {
        {"with a cache module", "", 1, "accelerator yes"},
        {"without one", kNoCache, 0, "accelerator no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnArray(MachineText(3, kSmallDrive, 2000000, c.extra), [&c](QScsiController&, QArray& array) {
            AspectHandle<CreateLogicalDriveAspect> handle = array.GetCreateLogicalDriveAspect();
            CreateLogicalDriveAspect& aspect = *handle.Get();
            ASSERT_TRUE(aspect.IsValid());
            EXPECT_FALSE(aspect.IsRecreation());
            EXPECT_EQ(aspect.GetLogicalDriveNumber(), 1);
            ASSERT_NE(aspect.GetRaidLevel(), nullptr);
            EXPECT_EQ(aspect.GetRaidLevel()->GetCode(), kRaid5Code);
            EXPECT_EQ(aspect.GetStripeSize(), 32);
            EXPECT_EQ(aspect.GetGeometryCode(), 0xFD00);
            // The expected size comes from the aspect itself, given the default level, stripe and
            // geometry, so the test repeats no layout arithmetic. The check against 0 keeps the
            // comparisons below from passing as 0 equals 0.
            const uint64_t maximum = aspect.GetMaximumSize(Raid5(), 32, 0xFD00);
            EXPECT_GT(maximum, 0u);
            EXPECT_EQ(aspect.GetRequestedSize(), maximum);
            EXPECT_EQ(aspect.GetPlannedDrive()->GetSize(), maximum);
            EXPECT_EQ(aspect.GetArrayAccelerator(), c.accelerator);

            Choices choices;
            aspect.Describe(choices);
            EXPECT_EQ(choices.levels, (std::vector<int>{kRaid0Code, kRaid5Code}));  // RAID 1 needs an even count
            EXPECT_EQ(choices.flags, (std::vector<std::string>{c.acceleratorFlag, "stripe yes", "max boot yes",
                                                               "ssp no", "owner no"}));

            Heard heard;
            // Attaching replays the present state at once, in a fixed order, so a receiver that
            // joins late needs no separate query. "raid 3" is the code of RAID 5, and 64768 is
            // 0xFD00 in decimal. No owner is sent for this drive.
            aspect.AttachParameterReceiver(&heard);
            EXPECT_EQ(heard.heard, (std::vector<std::string>{"raid 3", "stripes 16 32 64 128", "stripe 32",
                                                             "geometry 64768", "size", "raw", "maximum", "maximum raw",
                                                             "accelerator " + std::to_string(c.accelerator)}));
            EXPECT_EQ(heard.size, maximum);
            EXPECT_EQ(heard.maximum, maximum);
        });
    }
}

TEST_F(CreateAspectChainTest, EachSetterRunsItsUpdateRulesOnAChangeAndNotifiesAlways) {
    const std::vector<std::string> sizesAndMaxima = {"size", "raw", "maximum", "maximum raw"};
    // Setting the current level again still sends the stripe list, the stripe and the sizes. It
    // leaves out the level itself, the geometry and the accelerator, which are sent on attaching.
    const std::vector<std::string> sameLevel = {"stripes 16 32 64 128", "stripe 16", "size", "raw", "maximum",
                                                "maximum raw"};
    // Each case makes one call on an aspect prepared with stripe 16 and size 500000, then names
    // the texts heard and the settings that must result.
    struct Case {
        const char* name;
        std::function<void(CreateLogicalDriveAspect&)> act;
        std::vector<std::string> heard;
        int level;
        uint16_t stripe;
        uint16_t geometry;
        bool maximised;  // else the earlier size of 500000 stays
    };
    // A change of level or geometry moves the size to the new maximum, while a change of stripe
    // keeps 500000. Going to RAID 0 also picks stripe 256. A stripe that RAID 5 refuses does not
    // leave the old one in place: asking for 256 while at 16 ends at 32. The accelerator and owner
    // setters send nothing.
    const Case cases[] = {
        {"the current level again", [](CreateLogicalDriveAspect& a) { a.SetRaid(Raid5()); }, sameLevel, kRaid5Code, 16,
         0xFD00, false},
        {"another level",
         [](CreateLogicalDriveAspect& a) { a.SetRaid(Raid0()); },
         {"stripes 16 32 64 128 256 512", "stripe 256", "size", "raw", "maximum", "maximum raw"},
         kRaid0Code,
         256,
         0xFD00,
         true},
        {"a stripe size the level refuses", [](CreateLogicalDriveAspect& a) { a.SetStripeSize(256); }, sizesAndMaxima,
         kRaid5Code, 32, 0xFD00, false},
        {"a stripe size it allows", [](CreateLogicalDriveAspect& a) { a.SetStripeSize(64); }, sizesAndMaxima,
         kRaid5Code, 64, 0xFD00, false},
        {"maximum boot", [](CreateLogicalDriveAspect& a) { a.EnableMaxBoot(); }, sizesAndMaxima, kRaid5Code, 16, 0xFE00,
         true},
        {"the accelerator",
         [](CreateLogicalDriveAspect& a) { a.SetArrayAccelerator(0); },
         {},
         kRaid5Code,
         16,
         0xFD00,
         false},
        {"an owner", [](CreateLogicalDriveAspect& a) { a.SetOwner(4); }, {}, kRaid5Code, 16, 0xFD00, false},
    };
    OnArray(MachineText(3, kSmallDrive, 2000000), [&cases](QScsiController&, QArray& array) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A new aspect for each case, so no case inherits the settings of the one before.
            // Nothing is applied, which leaves the array the same for the next case.
            AspectHandle<CreateLogicalDriveAspect> handle = array.GetCreateLogicalDriveAspect();
            CreateLogicalDriveAspect& aspect = *handle.Get();
            // Stripe 16 and size 500000 both differ from the defaults of 32 and the maximum, so a
            // rule that falls back to a default becomes visible.
            aspect.SetStripeSize(16);
            aspect.SetSize(500000);
            ASSERT_EQ(aspect.GetRequestedSize(), 500000u);
            Heard heard;
            aspect.AttachParameterReceiver(&heard);
            // Drops the texts replayed on attaching, so that what remains was caused by the call
            // under test.
            heard.heard.clear();
            c.act(aspect);
            EXPECT_EQ(heard.heard, c.heard);
            EXPECT_EQ(aspect.GetRaidLevel()->GetCode(), c.level);
            EXPECT_EQ(aspect.GetStripeSize(), c.stripe);
            EXPECT_EQ(aspect.GetGeometryCode(), c.geometry);
            // Computed after the call and from the resulting settings, since the maximum depends
            // on level, stripe and geometry, and the first and last of these change in some cases.
            const uint64_t maximum = aspect.GetMaximumSize(*aspect.GetRaidLevel(), c.stripe, c.geometry);
            EXPECT_EQ(aspect.GetRequestedSize(), c.maximised ? maximum : 500000u);
            EXPECT_TRUE(aspect.IsValid());
            // The receiver was declared after the handle and so goes out of scope first. It is
            // detached while it still exists.
            aspect.DetachParameterReceiver(&heard);
        }
    });
}

TEST_F(CreateAspectChainTest, SizesAreClampedAndWarnedAbout) {
    struct Case {
        const char* name;
        uint32_t blocks;
        int64_t size;  // below 0: that far above the maximum
        std::vector<int> present;
        std::vector<int> absent;
        bool clamped;
    };
    // 787 stands for a size that leaves nothing usable, 786 for one that does not fit exactly and
    // 789 for one beyond 1052819775. Clamping comes first: 1052819776 on small drives is cut to
    // the maximum and brings no 789. For the limit cases on large drives 786 is in neither list,
    // so the test leaves it open.
    const Case cases[] = {
        {"above the maximum", kSmallDrive, -1000, {}, {786, 787, 789}, true},
        {"nothing usable", kSmallDrive, 1, {787}, {786, 789}, false},
        {"a size that does not fit exactly", kSmallDrive, 1000001, {786}, {787, 789}, false},
        {"one above the geometry limit", kLargeDrive, 1052819776, {789}, {787}, false},
        {"the geometry limit", kLargeDrive, 1052819775, {}, {787, 789}, false},
        {"above it on a smaller array", kSmallDrive, 1052819776, {}, {786, 787, 789}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnArray(MachineText(3, c.blocks, 2000000), [&c](QScsiController&, QArray& array) {
            AspectHandle<CreateLogicalDriveAspect> handle = array.GetCreateLogicalDriveAspect();
            CreateLogicalDriveAspect& aspect = *handle.Get();
            const uint64_t maximum = aspect.GetMaximumSize(Raid5(), 32, 0xFD00);
            // The limit can be reached only if the array offers more than that. With a smaller
            // maximum the request would be clamped and 789 could not appear.
            if (c.blocks == kLargeDrive) {
                ASSERT_GT(maximum, 1052819776u);
            }
            Faults faults;
            aspect.AttachErrorReceiver(&faults);
            // The request starts at the maximum, where clamping to the maximum would look like no
            // change at all. Codes from this step are cleared before the call that counts.
            aspect.SetSize(aspect.GetRequestedSize() - 100000);  // away from the maximum first
            faults.codes.clear();
            // A negative size is taken off as an unsigned value and wraps around: maximum minus
            // uint64_t(-1000) is maximum plus 1000. Other sizes are passed as they are.
            aspect.SetSize(c.size < 0 ? maximum - uint64_t(c.size) : uint64_t(c.size));
            for (const int code : c.present) EXPECT_TRUE(Holds(faults.codes, code)) << code;
            for (const int code : c.absent) EXPECT_FALSE(Holds(faults.codes, code)) << code;
            if (c.clamped) {
                EXPECT_EQ(aspect.GetRequestedSize(), maximum);
            }
            aspect.DetachErrorReceiver(&faults);
        });
    }
}

// RAID 5 stays the default level with 15 drives. The excess is reported as fault 1069 and does not
// keep the level from being chosen.
TEST_F(CreateAspectChainTest, TooManyDrivesForTheLevelIsReportedWhileAReceiverIsAttached) {
    OnArray(MachineText(15, 4000000, 2000000), [](QScsiController&, QArray& array) {
        AspectHandle<CreateLogicalDriveAspect> handle = array.GetCreateLogicalDriveAspect();
        CreateLogicalDriveAspect& aspect = *handle.Get();
        ASSERT_EQ(aspect.GetRaidLevel()->GetCode(), kRaid5Code);
        Heard heard;
        // With no error receiver attached the fault has nowhere to go, and this attach must get by
        // without one. Attaching the same receiver again below, now with an error receiver in
        // place, brings exactly one 1069.
        aspect.AttachParameterReceiver(&heard);  // no error receiver yet
        Faults faults;
        aspect.AttachErrorReceiver(&faults);
        aspect.AttachParameterReceiver(&heard);
        EXPECT_EQ(faults.codes, std::vector<int>{1069});
        faults.codes.clear();
        // RAID 0 accepts the 15 drives and reports nothing. Going back to RAID 5 reports again, so
        // the warning belongs to each choice of the level and is not sent just once per aspect.
        aspect.SetRaid(Raid0());
        EXPECT_EQ(faults.codes, std::vector<int>{});
        aspect.SetRaid(Raid5());
        EXPECT_EQ(faults.codes, std::vector<int>{1069});
        aspect.DetachErrorReceiver(&faults);
    });
}

TEST_F(CreateAspectChainTest, WarningsGoToTheLastErrorReceiverAttachedAndEachLeavesOnItsOwn) {
    OnArray(MachineText(3, kSmallDrive, 2000000), [](QScsiController&, QArray& array) {
        AspectHandle<CreateLogicalDriveAspect> handle = array.GetCreateLogicalDriveAspect();
        CreateLogicalDriveAspect& aspect = *handle.Get();
        // Held by pointer so that each receiver can be destroyed in the middle of the test, which
        // proves that the aspect no longer calls it after it was detached.
        auto first = std::make_unique<Faults>();
        auto second = std::make_unique<Faults>();
        aspect.AttachErrorReceiver(first.get());
        aspect.AttachErrorReceiver(second.get());
        // Sizes 1 to 4 are each too small to use, and each differs from the one before, so every
        // call is a real change that has a 787 to report.
        aspect.SetSize(1);
        EXPECT_EQ(first->codes, std::vector<int>{});
        EXPECT_EQ(second->codes, std::vector<int>{787});
        // Detaching the later receiver makes the earlier one current again, so the next warning
        // reaches the first.
        aspect.DetachErrorReceiver(second.get());
        aspect.SetSize(2);
        EXPECT_EQ(first->codes, std::vector<int>{787});
        aspect.AttachErrorReceiver(second.get());
        // Now the receiver that is not current leaves. The second must stay in place and hear the
        // next warning, although the first is already destroyed by then.
        aspect.DetachErrorReceiver(first.get());
        first.reset();
        aspect.SetSize(3);
        EXPECT_EQ(second->codes, (std::vector<int>{787, 787}));
        aspect.DetachErrorReceiver(second.get());
        second.reset();
        // With no receiver left the warning is dropped and the aspect stays usable.
        aspect.SetSize(4);
        EXPECT_TRUE(aspect.IsValid());
    });
}

TEST_F(CreateAspectChainTest, TheLiveControllerIsUnchangedUntilApplyWritesThePlan) {
    OnArray(MachineText(3, kSmallDrive, 2000000), [](QScsiController& node, QArray& array) {
        // Taken before the aspect exists, so the comparison below also covers what building the
        // plan might write.
        const auto before = CachedState(node);
        AspectHandle<CreateLogicalDriveAspect> handle = array.GetCreateLogicalDriveAspect();
        CreateLogicalDriveAspect& aspect = *handle.Get();
        Heard heard;
        aspect.AttachParameterReceiver(&heard);
        aspect.SetRaid(Raid0());
        aspect.SetStripeSize(64);
        aspect.EnableMaxBoot();
        aspect.SetSize(3000000);
        aspect.SetArrayAccelerator(0);
        aspect.SetOwner(0);
        // After every planning setter has run, the cached blocks still match and the array still
        // lists logical drive 0 alone.
        EXPECT_EQ(CachedState(node), before);
        EXPECT_EQ(array.GetLogicalDrives().GetLabels().GetCount(), 1);

        struct Step {
            const char* name;
            uint64_t size;
        };
        // Applies the same aspect twice. The second round must rewrite drive 1 with the smaller
        // size and not add another, so the count is 2 both times.
        for (const Step& step : {Step{"first apply", 3000000}, Step{"again after a smaller size", 2500000}}) {
            SCOPED_TRACE(step.name);
            aspect.SetSize(step.size);
            aspect.Apply();
            ActiveControllerGuard guard(node);
            EXPECT_EQ(array.GetLogicalDrives().GetLabels().GetCount(), 2);
            const QLogicalDrive* made = array.GetLogicalDrives().Get(1);
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->GetRaidCode(), kRaid0Code);
            uint16_t stripe = 0;
            made->GetStripeSize(stripe);
            EXPECT_EQ(stripe, 64);
            EXPECT_EQ(made->GetGeometryCode(), 0xFE00);
            // Compared with the planned drive and not with the requested number, because a request
            // need not fit the layout exactly, which is what warning 786 is for.
            EXPECT_EQ(made->GetSize(), aspect.GetPlannedDrive()->GetSize());
            // Starts at 9, a value the getter should not yield, so a call that left the variable
            // untouched could not pass for a disabled accelerator.
            uint8_t accelerator = 9;
            made->GetArrayAcceleratorEnabled(accelerator);
            EXPECT_EQ(accelerator, 0);
            // Owner 0 is a real choice. The flag is what tells it from a drive without an owner,
            // so both are checked.
            EXPECT_EQ(made->GetOwnerFlag(), 1);
            EXPECT_EQ(made->GetOwner(), 0);
            EXPECT_NE(CachedState(node), before);
        }
        EXPECT_TRUE(aspect.IsValid());
    });
}

TEST_F(CreateAspectChainTest, ReCreatingADriveMeasuresTheArrayWithoutItAndApplyWritesItsOwner) {
    struct Case {
        const char* name;
        std::function<void(CreateLogicalDriveAspect&)> owner;
        uint8_t flag;
        uint8_t byte130;
    };
    // Clearing the owner resets the flag and leaves the old number 4 in byte 130. Setting owner 7
    // replaces the number and keeps the flag at 1.
    const Case cases[] = {
        {"no owner", [](CreateLogicalDriveAspect& a) { a.ClearOwner(); }, 0, 4},
        {"owner 7", [](CreateLogicalDriveAspect& a) { a.SetOwner(7); }, 1, 7},
    };
    // The drive starts out owned: the inner call sets byte 228 to 1 and the outer one byte 130 to
    // 4, which the aspect below must report as owner 4.
    const std::string machine = WithConfigByte(WithConfigByte(MachineText(3, kSmallDrive, 2000000), 228, 1), 130, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnArray(machine, [&c](QScsiController& node, QArray& array) {
            QLogicalDrive* drive = array.GetLogicalDrives().Get(0);
            ASSERT_NE(drive, nullptr);
            AspectHandle<CreateLogicalDriveAspect> fresh = array.GetCreateLogicalDriveAspect();
            // The room left beside drive 0, measured by a plan for an additional drive. It is the
            // base for the comparison with the re-creation below.
            const uint64_t besideIt = fresh->GetMaximumSize(Raid0(), 32, 0xFD00);
            AspectHandle<CreateLogicalDriveAspect> handle = drive->GetCreateLogicalDriveAspect();
            CreateLogicalDriveAspect& aspect = *handle.Get();
            ASSERT_TRUE(aspect.IsValid());
            EXPECT_TRUE(aspect.IsRecreation());
            EXPECT_EQ(aspect.GetLogicalDriveNumber(), 0);
            EXPECT_EQ(aspect.GetRaidLevel()->GetCode(), kRaid0Code);
            EXPECT_EQ(aspect.GetStripeSize(), 32);
            EXPECT_EQ(aspect.GetRequestedSize(), drive->GetSize());
            EXPECT_EQ(aspect.GetOwner(), 4);
            // A re-creation plans against a copy of the array without the drive, so the blocks
            // that the drive occupies count as free.
            EXPECT_EQ(aspect.GetComparisonArray()->GetLogicalDrives().GetLabels().GetCount(), 0);
            // The maximum must cover the free room plus the drive's own size. Up to 20000 blocks
            // may be missing, which leaves space for rounding to the layout.
            EXPECT_GE(aspect.GetMaximumSize(Raid0(), 32, 0xFD00), besideIt + drive->GetSize() - 20000);

            c.owner(aspect);
            aspect.SetSize(1500000);
            aspect.Apply();
            ActiveControllerGuard guard(node);
            // Apply replaces the drive in place: the count stays at 1, and the pointer fetched
            // before planning shows the new owner and size.
            EXPECT_EQ(array.GetLogicalDrives().GetLabels().GetCount(), 1);
            EXPECT_EQ(drive->GetOwnerFlag(), c.flag);
            EXPECT_EQ(drive->GetOwner(), c.byte130);
            EXPECT_EQ(drive->GetSize(), aspect.GetPlannedDrive()->GetSize());
        });
    }
}

TEST_F(CreateAspectChainTest, WithoutALevelTheAspectIsInvalidAndChangesNothing) {
    struct Case {
        const char* name;
        std::string machine;
        bool recreate;
    };
    // Two ways to end up without a level: size 0 gives the whole array to drive 0 and leaves no
    // room, and RAID code 4 in byte 12 matches no level the aspect accepts.
    const Case cases[] = {
        {"a full array", MachineText(3, kSmallDrive, 0), false},
        {"a drive of RAID code 4", WithConfigByte(MachineText(3, kSmallDrive, 2000000), 12, 4), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnArray(c.machine, [&c](QScsiController& node, QArray& array) {
            const auto before = CachedState(node);
            AspectHandle<CreateLogicalDriveAspect> handle =
                c.recreate ? array.GetLogicalDrives().Get(0)->GetCreateLogicalDriveAspect()
                           : array.GetCreateLogicalDriveAspect();
            CreateLogicalDriveAspect& aspect = *handle.Get();
            EXPECT_FALSE(aspect.IsValid());
            EXPECT_EQ(aspect.GetRaidLevel(), nullptr);
            Heard heard;
            Faults faults;
            // Both receivers are attached before the calls, so a notification or warning from any
            // of them would be caught. The aspect is still handed out when invalid, and a caller
            // has to ask IsValid.
            aspect.AttachErrorReceiver(&faults);
            aspect.AttachParameterReceiver(&heard);
            aspect.SetRaid(Raid5());
            aspect.SetStripeSize(16);
            aspect.EnableMaxBoot();
            aspect.SetSize(100000);
            aspect.SetArrayAccelerator(0);
            aspect.Reinitialise();
            Choices choices;
            aspect.Describe(choices);
            aspect.Apply();
            EXPECT_EQ(aspect.GetRaidLevel(), nullptr);
            EXPECT_EQ(heard.heard, std::vector<std::string>{});
            EXPECT_EQ(faults.codes, std::vector<int>{});
            EXPECT_EQ(CachedState(node), before);
            EXPECT_EQ(array.GetLogicalDrives().GetLabels().GetCount(), 1);
            aspect.DetachErrorReceiver(&faults);
        });
    }
}

TEST_F(CreateAspectChainTest, CanCreateRefusesAFullNumberSourceAFailedDriveAndAFullArray) {
    struct Case {
        const char* name;
        std::string machine;
        int extraDrives;  // logical drives added to the image before asking
        int code;
    };
    // Drive 0 is already there, so 30 added drives make 31 in use and leave one number, while 31
    // added make 32 and leave none. The other refusals have their own codes: 299 for a failed
    // member and 1047 for an array without space.
    const Case cases[] = {
        {"room for one more", MachineText(3, kSmallDrive, 2000000), 0, 0},
        {"31 numbers in use", MachineText(3, kSmallDrive, 2000000), 30, 0},
        {"all 32 numbers in use", MachineText(3, kSmallDrive, 2000000), 31, 283},
        {"a failed drive",
         Edited(MachineText(3, kSmallDrive, 2000000), [](vlmsim::Controller& c) { c.drives.at(1).failed = true; }), 0,
         299},
        {"a full array", MachineText(3, kSmallDrive, 0), 0, 1047},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnArray(c.machine, [&c](QScsiController& node, QArray& array) {
            {
                ActiveControllerGuard guard(node);
                // Fills the numbers in the node's image alone. No plan is applied, and the guard
                // is released before the question is asked.
                for (int i = 0; i < c.extraDrives; ++i) array.GetLogicalDrives().Add(array.NewLogicalDrive());
            }
            // Starts with code 5, so a successful check has to reset the error to 0 and cannot
            // pass by leaving it alone.
            QError error(5);
            EXPECT_EQ(array.CanCreateNewLogicalDrive(error), c.code == 0);
            EXPECT_EQ(error.GetCode(), c.code);
            if (c.code == 283) {
                EXPECT_TRUE(error.HasArrayKeys());
                EXPECT_TRUE(error.HasControllerKeys());
            }
        });
    }
}

TEST_F(CreateAspectChainTest, AHandleKeptWhileTheArrayHandsOutAnotherStaysUsable) {
    OnArray(MachineText(3, kSmallDrive, 2000000), [](QScsiController&, QArray& array) {
        AspectHandle<CreateLogicalDriveAspect> first = array.GetCreateLogicalDriveAspect();
        AspectHandle<CreateLogicalDriveAspect> second = array.GetCreateLogicalDriveAspect();
        ASSERT_NE(first.Get(), nullptr);
        ASSERT_NE(first.Get(), second.Get());
        first->SetSize(1000000);
        EXPECT_TRUE(first->IsValid());
        // A count of 1 shows that the array kept no share in the first aspect after handing out
        // the second, so this handle alone keeps it alive.
        EXPECT_EQ(first.Count(), 1);
        // The second aspect still asks for its own default size, so the 1000000 set on the first
        // did not leak into it.
        EXPECT_NE(second->GetRequestedSize(), first->GetRequestedSize());
    });
}

}  // namespace
