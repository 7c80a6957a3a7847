// The service layer's receivers over the model's aspects, on controllers of
// the simulated machine rebuilt through the real chain: what a logical drive
// being created offers and holds, and the faults its plan raises.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RebuiltController.h"
#include "base/LogicalDriveReceiver.h"
#include "base/ServiceErrorReceiver.h"
#include "base/ValueConversions.h"
#include "common/CreationReceivers.h"
#include "model/keys/AspectHandle.h"
#include "model/node/planning/CreateLogicalDriveAspect.h"
#include "model/node/planning/FaultReceiver.h"
#include "model/node/planning/ModifyLogicalDriveAspect.h"
#include "model/node/families/RaidLevel.h"
#include "testing/RecordingReceiver.h"

namespace {

using private_ConcreteRAID::Raid0;
using private_ConcreteRAID::Raid5;
using Service::Testing::RecordingReceiver;
using Adapter = ServiceErrorReceiver<Service::JErrorReceiver, CreateLogicalDriveAspect, const QFault::EnFaultTypes*>;

// The values by which the receivers report RAID 0 and RAID 5 as choices. They are not level
// numbers, so they are compared with GetRaid and GetRaidChoices and never passed to SetRaid, which
// takes the level objects.
constexpr int32_t kRaid0Choice = 122;
constexpr int32_t kRaid5Choice = 126;

// FirstDrives(3) gives 0:0, 0:1 and 0:2, in the form AddArray takes; the machine must have that
// many targets on bus 0, or DriveAt throws.
std::vector<std::pair<unsigned, unsigned>> FirstDrives(unsigned count) {
    std::vector<std::pair<unsigned, unsigned>> drives;
    for (unsigned target = 0; target < count; ++target) drives.emplace_back(0, target);
    return drives;
}

// The set sorts and removes duplicates, so only a list already in that form equals its copy: {16,
// 32} passes, while {32, 16} and {16, 16} fail. An empty list fails too, so a receiver that was
// told nothing cannot pass.
bool EachOnceAscending(const std::vector<uint64_t>& values) {
    const std::set<uint64_t> distinct(values.begin(), values.end());
    return !values.empty() && std::vector<uint64_t>(distinct.begin(), distinct.end()) == values;
}

class ReceiversChainTest : public RebuiltControllerTest {};

TEST_F(ReceiversChainTest, TheCreationReceiversHoldOneAnswerOfEachReport) {
    OnRebuilt("", [](QScsiController& node) {
        QArray& array = AddArray(node, {{0, 0}, {0, 1}, {0, 2}});
        const AspectHandle<CreateLogicalDriveAspect> handle = array.GetCreateLogicalDriveAspect();
        // The reference is taken from the handle, which therefore stays in scope for the whole
        // scenario.
        CreateLogicalDriveAspect& aspect = *handle.Get();
        ASSERT_TRUE(aspect.IsValid());

        Service::ServiceCapabilityReceiver choices;
        // Asked before the first Describe, so these are the answers the receiver starts with.
        EXPECT_EQ(choices.GetMaxBootChoices(), (std::vector<int32_t>{35, 28}));
        EXPECT_EQ(choices.GetAcceleratorChoices(), (std::vector<int32_t>{87}));
        // Describes twice into one receiver. If the second report were appended to the first, the
        // choices would read 122, 126, 122, 126 and the comparison would fail.
        for (int report = 1; report <= 2; ++report) {
            SCOPED_TRACE(report);
            aspect.Describe(choices);
            // RAID 1 takes an even number of drives.
            EXPECT_EQ(choices.GetRaidChoices(), (std::vector<int32_t>{kRaid0Choice, kRaid5Choice}));
        }

        Service::ServiceParameterReceiver parameters;
        // Before it is attached the receiver already answers RAID 0, whereas the aspect turns out
        // to be at RAID 5 below; the change shows that attaching brings the aspect's own values.
        EXPECT_EQ(parameters.GetRaid(), kRaid0Choice);
        EXPECT_EQ(parameters.IsMaxBoot(), 179);
        EXPECT_EQ(parameters.GetSizeChoices().front(), 32640u);

        parameters.AttachTo(aspect);
        EXPECT_EQ(parameters.GetRaid(), kRaid5Choice);
        // Kept as a copy, to be compared after the level has gone to RAID 0 and back.
        const std::vector<uint64_t> raid5Stripes = parameters.GetStripeSizeChoices();
        EXPECT_TRUE(EachOnceAscending(raid5Stripes)) << ::testing::PrintToString(raid5Stripes);
        EXPECT_EQ(parameters.GetSizeChoices().front(), 32640u);
        EXPECT_EQ(parameters.GetSizeChoices().back(), aspect.GetMaximumSize(Raid5(), aspect.GetStripeSize(), 0xFD00));
        parameters.DetachFrom(aspect);

        // The level changes while the receiver is detached, so the RAID 0 answers below can only
        // come from the new attachment.
        aspect.SetRaid(Raid0());
        parameters.AttachTo(aspect);
        EXPECT_EQ(parameters.GetRaid(), kRaid0Choice);
        const std::vector<uint64_t> raid0Stripes = parameters.GetStripeSizeChoices();
        EXPECT_TRUE(EachOnceAscending(raid0Stripes)) << ::testing::PrintToString(raid0Stripes);
        // A level change while attached reports again into the same lists.
        aspect.SetRaid(Raid5());
        // Equality with the earlier copy shows that the RAID 0 stripes were replaced, not added
        // to.
        EXPECT_EQ(parameters.GetStripeSizeChoices(), raid5Stripes);
        aspect.SetRaid(Raid0());
        EXPECT_EQ(parameters.GetStripeSizeChoices(), raid0Stripes);
        parameters.DetachFrom(aspect);

        // A receiver with no past reports serves as the control: if the reused one still held
        // anything from RAID 5, their stripe lists or sizes would differ.
        Service::ServiceParameterReceiver fresh;
        fresh.AttachTo(aspect);
        EXPECT_EQ(fresh.GetStripeSizeChoices(), raid0Stripes);
        EXPECT_EQ(fresh.GetSize(), parameters.GetSize());
        fresh.DetachFrom(aspect);
    });
}

TEST_F(ReceiversChainTest, TheFaultAdapterForwardsWhatItsListsLetThrough) {
    OnRebuilt(MachineWith(Drives(16)), [](QScsiController& node) {
        using namespace QFault;
        QArray& array = AddArray(node, FirstDrives(16));
        const AspectHandle<CreateLogicalDriveAspect> handle = array.GetCreateLogicalDriveAspect();
        CreateLogicalDriveAspect& aspect = *handle.Get();
        ASSERT_TRUE(aspect.IsValid());
        Service::ServiceParameterReceiver parameters;
        // Stays attached through the cases, so the fault adapters work on an aspect that already
        // has another receiver.
        parameters.AttachTo(aspect);

        const EnFaultTypes levels[] = {TooManyDrivesRaid0, TooManyDrivesRaid1, TooManyDrivesRaid4, TooManyDrivesRaid5,
                                       TooManyDrivesRaidAdg};
        const EnFaultTypes notExact[] = {SizeNotExact};
        struct Case {
            const char* name;
            const EnFaultTypes* include;
            size_t includes;
            const EnFaultTypes* exclude;
            size_t excludes;
            std::function<void(CreateLogicalDriveAspect&)> choose;
            std::vector<std::string> forwarded;
        };
        const Case cases[] = {
            {"the too-many levels excluded, RAID 5 chosen",
             nullptr,
             0,
             levels,
             5,
             [](CreateLogicalDriveAspect& a) {
                 // Passing through RAID 0 makes the choice of RAID 5 a real change even if the
                 // aspect already stood at RAID 5.
                 a.SetRaid(Raid0());
                 a.SetRaid(Raid5());
             },
             {}},
            {"only 786, a size that does not fit exactly",
             notExact,
             1,
             nullptr,
             0,
             [](CreateLogicalDriveAspect& a) { a.SetSize(1000001); },
             {"error 786 ''"}},
            {"both lists empty, a size of which nothing is usable",
             nullptr,
             0,
             nullptr,
             0,
             [](CreateLogicalDriveAspect& a) { a.SetSize(1); },
             {"error 787 ''"}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Declared outside the inner block, so that it outlives the adapter and its events can
            // be read once the adapter is gone.
            RecordingReceiver target;
            {
                // The lists are passed as begin and end pointers. For a null list the count is 0,
                // and null plus 0 is a valid empty range. An empty include list lets faults
                // through, as the third case shows, rather than blocking them.
                const Adapter adapter(target, aspect, c.include, c.include + c.includes, c.exclude,
                                      c.exclude + c.excludes);
                c.choose(aspect);
            }
            EXPECT_EQ(target.events, c.forwarded);
            aspect.SetSize(1000001);  // after the adapter left: nothing more
            // The size just set is the one that raises 786 in the second case, so an adapter still
            // connected would have added an event here. It also means that the second case sets a
            // size the aspect was already given, and still expects the fault.
            EXPECT_EQ(target.events, c.forwarded);
        }

        RecordingReceiver firstTarget;
        RecordingReceiver secondTarget;
        // Held by pointer so that it can be destroyed before the second adapter, out of the usual
        // reverse order of locals. Its removal must take out only itself: the fault raised
        // afterwards reaches the second target alone.
        auto first = std::make_unique<Adapter>(firstTarget, aspect, nullptr, nullptr, nullptr, nullptr);
        const Adapter second(secondTarget, aspect, nullptr, nullptr, nullptr, nullptr);
        first.reset();
        aspect.SetSize(1);
        EXPECT_TRUE(firstTarget.events.empty());
        EXPECT_EQ(secondTarget.events, std::vector<std::string>{"error 787 ''"});
        parameters.DetachFrom(aspect);
    });
}

TEST_F(ReceiversChainTest, TheAcceleratorAnswersOfTheModificationAspect) {
    struct Case {
        const char* name;
        std::string machine;
        bool available;
        uint8_t accelerator;
    };
    // The first case stores a reply for the simulator to give, the second takes the example
    // machine as it is; expected are the availability and then the accelerator value.
    const Case cases[] = {
        {"no cache module (byte 210 of the cache status)",
         MachineWith(Drives(3,
                            "logical = number=0 raid=3 drives=0:0,0:1,0:2 stripe=32 size=2048000\n"
                            "stored = command=0xc1 unit=0 size=512 data=00\n")),
         false, 0},
        {"the example machine, its accelerator on", vlm::support::ReadFile(VLM_EXAMPLE_MACHINE), true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnRebuilt(c.machine, [&c](QScsiController& node) {
            const AspectHandle<ModifyLogicalDriveAspect> aspect = LogicalDrive(node, 0).GetModifyLogicalDriveAspect();
            ASSERT_NE(aspect.Get(), nullptr);
            LogicalDriveReceiver receiver;
            aspect->Describe(receiver);
            // The receiver is set and cleared again before it is asked, so the answers checked
            // below must survive its release.
            aspect->SetReceiver(&receiver);
            aspect->ClearReceiver(&receiver);
            EXPECT_EQ(receiver.IsAcceleratorAvailable(), c.available);
            EXPECT_EQ(receiver.GetAccelerator(), c.accelerator);
        });
    }
}

TEST_F(ReceiversChainTest, ALogicalDriveTextIsItsNameUpToTheFirstZero) {
    OnRebuilt(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE), [](QScsiController& node) {
        // Comparing whole strings also catches trailing zero bytes, which would make the text
        // longer than the name.
        EXPECT_EQ(Service::GetLogicalDriveStructureText(LogicalDrive(node, 0)), "/dev/cciss/c0d0");
        EXPECT_EQ(Service::GetLogicalDriveStructureText(LogicalDrive(node, 1)), "/dev/cciss/c0d1");
    });
}

TEST_F(ReceiversChainTest, ChangesSinceTheRebuildAnswerYes) {
    OnRebuilt(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE), [](QScsiController& node) {
        // The node, an array and a logical drive are asked while the rebuild is still unchanged.
        // The new array has to come last, because AddArray alters the node these lines ask about.
        EXPECT_EQ(Service::HasAnyStateOf(node), 85);
        EXPECT_EQ(Service::HasAnyStateOf(ArrayWith(node, 0, 0)), 85);
        EXPECT_EQ(Service::HasAnyStateOf(LogicalDrive(node, 0)), 85);
        EXPECT_EQ(Service::HasAnyStateOf(AddArray(node, {{0, 3}, {1, 2}})), 179);  // new
    });
}

}  // namespace
