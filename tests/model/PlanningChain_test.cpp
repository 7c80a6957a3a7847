// The planning aspects of a logical drive on nodes filled from simulated
// controllers through the real chain: what each plans on its private copy of
// the controller, what it leaves in the live one until applied, and the checks
// that say whether a drive may be changed at all.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChainMachine.h"
#include "FamilyChain.h"
#include "Machine.h"
#include "atoms/ControllerFields.h"
#include "model/LocalControllers.h"
#include "model/LogicalDriveReceivers.h"
#include "model/ModifyLogicalDriveAspect.h"
#include "model/QScsiController.h"

namespace {

std::string Drives(int count, uint32_t blocks) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "drive = bus=" + std::to_string(i / 4) + " target=" + std::to_string(i % 4) +
                 " blocks=" + std::to_string(blocks) + "\n";
    return lines;
}

// The first `count` drives as a drive list of a logical line.
std::string Members(int count, int first = 0) {
    std::string list;
    for (int i = first; i < first + count; ++i)
        list += (list.empty() ? "" : ",") + std::to_string(i / 4) + ":" + std::to_string(i % 4);
    return list;
}

std::string Logical(int number, int raid, const std::string& drives, uint64_t size, uint32_t offset = 0,
                    int stripe = 32) {
    return "logical = number=" + std::to_string(number) + " raid=" + std::to_string(raid) + " drives=" + drives +
           " stripe=" + std::to_string(stripe) + " size=" + std::to_string(size) +
           " offset=" + std::to_string(offset) + "\n";
}

// One controller of two buses of four targets with these lines.
std::string MachineOf(const std::string& firmware, const std::string& lines) {
    return "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"" + firmware +
           "\"\nbuses = 2\ntargets = 4\n" + lines;
}

// The machine with drive `index` of its first controller failed after its
// logical drives were laid out.
std::string WithFailedDrive(const std::string& text, int index) {
    std::string error;
    std::optional<vlmsim::Machine> machine = vlmsim::ParseMachine(text, error);
    if (!machine) {
        ADD_FAILURE() << error;
        return text;
    }
    machine->controllers.at(0).drives.at(size_t(index)).failed = true;
    return vlmsim::FormatMachine(*machine);
}

// Receives what a modification aspect tells, in call order.
struct Recorder : LogicalDriveCapabilityReceiver, LogicalDriveParameterReceiver {
    std::vector<std::string> calls;
    void ReceiveAcceleratorAvailable(bool available) override { calls.push_back(Flag("available", available)); }
    void ReceiveSspAvailable(bool available) override { calls.push_back(Flag("ssp", available)); }
    void ReceiveAccelerator(uint8_t enabled) override { calls.push_back("accelerator " + std::to_string(enabled)); }
    bool IsValid() const override { return LogicalDriveCapabilityReceiver::IsValid(); }
    static std::string Flag(const char* name, bool value) { return std::string(name) + (value ? " 1" : " 0"); }
};

class PlanningChainTest : public FamilyChainTest {
protected:
    // A node of family P filled from the machine's first controller as an
    // image reads it: a rebuild, the lock, a rebuild that loads.
    template <class P>
    void OnNode(const std::string& machine, const std::function<void(QScsiController&)>& scenario) {
        WriteMachine(machine);
        InChild([&] {
            QHostContext host;
            QBusInterface bus(host);
            ASSERT_TRUE(bus.IsLoaded());
            const auto handle = static_cast<uint16_t>(OpenController(bus, 0));
            ASSERT_NE(handle, 0);
            {
                QScsiController node(OnePathContext(), bus, handle, P(&bus, handle));
                node.Refresh();
                node.Lock();
                node.Refresh();
                ASSERT_EQ(node.GetLockState(), 0);
                ASSERT_TRUE(node.IsLoaded());
                ClearJournal();
                scenario(node);
            }
            QCurrentCache::Set(nullptr);
        });
    }

    // The array holding logical drive `number`, and the drive.
    static QArray& ArrayOf(QScsiController& node, int number) {
        auto& arrays = node.GetArrays();
        const auto labels = arrays.GetLabels();
        for (uint16_t i = 0; i < labels.GetCount(); ++i) {
            QArray* array = arrays.Get(labels.GetLabel(i));
            if (array != nullptr && array->GetLogicalDrives().Get(uint16_t(number)) != nullptr) return *array;
        }
        ADD_FAILURE() << "no array holds logical drive " << number;
        return *arrays.Get(labels.GetLabel(0));
    }
    static QLogicalDrive& DriveOf(QScsiController& node, int number) {
        return *ArrayOf(node, number).GetLogicalDrives().Get(uint16_t(number));
    }

    // Commands written to the controller since the scenario began.
    std::vector<std::string> Writes() const { return JournalLinesWith({"dir=write"}); }
};

// Modification.

TEST_F(PlanningChainTest, TheAcceleratorIsPlannedOnACopyAndWrittenIntoTheLiveDriveByApply) {
    const std::string drives = Drives(3, 71132960) + Logical(0, 3, Members(3), 4000000);
    struct Case {
        const char* name;
        std::string cache;  // an extra machine line
        uint8_t setting;    // what the aspect starts from
        std::vector<std::string> described;
    };
    const std::vector<Case> cases = {
        {"with a cache", "", 1, {"available 1", "ssp 0"}},
        {"without a cache", StoredLine(0xC1, {{210, {0}}}), 0, {"available 0", "ssp 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnNode<QPciWelkantController>(MachineOf("2.50", drives + c.cache), [&](QScsiController& node) {
            QLogicalDrive& live = DriveOf(node, 0);
            const auto mask = [&] {
                node.Activate();
                return CacheDisableMaskAtom(node.GetCache()).Value();
            };
            const unsigned long before = mask();
            const AspectHandle<ModifyLogicalDriveAspect> aspect = live.GetModifyLogicalDriveAspect();
            ASSERT_TRUE(aspect->IsValid());
            EXPECT_EQ(aspect->GetArrayAccelerator(), c.setting);
            EXPECT_EQ(aspect->GetHostAccess(), nullptr);
            Recorder recorder;
            aspect->Describe(recorder);
            EXPECT_EQ(recorder.calls, c.described);

            aspect->SetArrayAccelerator(0);
            uint8_t planned = 9, held = 9;
            aspect->GetPrivateDrive()->GetArrayAcceleratorEnabled(planned);
            EXPECT_EQ(planned, 0);
            EXPECT_EQ(mask(), before);
            live.GetArrayAcceleratorEnabled(held);
            EXPECT_EQ(held, c.setting);

            aspect->Apply();
            live.GetArrayAcceleratorEnabled(held);
            EXPECT_EQ(held, 0);
            EXPECT_EQ(mask() != before, c.setting == 1);
            // Planning and applying write only the cache; nothing reaches the controller.
            EXPECT_EQ(Writes(), std::vector<std::string>{});
        });
    }
}

TEST_F(PlanningChainTest, ADriveWithAFailedMemberOrOfItsOwnCannotBeModified) {
    struct Case {
        const char* name;
        std::string lines;
        int code;  // 0: allowed
    };
    const std::vector<Case> cases = {
        {"healthy", Drives(3, 71132960) + Logical(0, 3, Members(3), 4000000), 0},
        {"a failed member under RAID 5", Drives(3, 71132960) + Logical(0, 3, Members(3), 4000000), 299},
        {"a failed member under RAID 0", Drives(3, 71132960) + Logical(0, 0, Members(3), 4000000), 299},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string machine = MachineOf("2.50", c.lines);
        OnNode<QPciWelkantController>(c.code == 0 ? machine : WithFailedDrive(machine, 1), [&](QScsiController& node) {
            QError error(7);
            EXPECT_EQ(DriveOf(node, 0).CanModify(error), c.code == 0);
            EXPECT_EQ(error.GetCode(), c.code == 0 ? 7 : c.code);
        });
    }
}

}  // namespace
