// Foci over images of the simulated machine's controllers, read through the
// real chain: the converter finds each level's object in the image's
// controller, a level that names nothing leaves its part empty, and the focus
// key of every model object leads back to that object.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CommandChain.h"
#include "FamilyChain.h"
#include "commands/NexaDeviceSource.h"
#include "dialog/glue/Focus.h"
#include "engine/ControllerImageContext.h"
#include "engine/Images.h"
#include "engine/KeyToPathContextConverter.h"
#include "model/ActiveController.h"
#include "model/LocalControllers.h"
#include "model/QArray.h"
#include "model/QLogicalDrive.h"
#include "model/QScsiController.h"

namespace {

// An image whose controller is a node the test read.
class NodeImage : public Images::ControllerImage {
public:
    explicit NodeImage(QScsiController* controller) : controller_(controller) {}
    QScsiController* GetController() override { return controller_; }
    AutoConfigurator* GetAutoConfigurator() override { return nullptr; }
    void Revert() override {}
    void Refresh(Error::ErrorReceiver&) override {}
    void Commit(Error::ErrorReceiver&) override {}
    void BeginStep() override {}
    void AcceptStep() override {}
    void DiscardStep() override {}

private:
    QScsiController* controller_;
};

// Records every level a path sends, in order.
class LevelRecorder : public PathReceiver {
public:
    std::vector<std::pair<std::string, int>> levels;
    void SetController(int key) override { levels.emplace_back("CTR", key); }
    void SetDiscovery(int index) override { levels.emplace_back("DISC", index); }
    void SetFirstFurtherElement(int value) override { levels.emplace_back("first", value); }
    void SetArray(int number) override { levels.emplace_back("ARY", number); }
    void SetLogicalDrive(int number) override { levels.emplace_back("LD", number); }
    void SetPhysicalDrive(int index) override { levels.emplace_back("PHY", index); }
    void SetTapeDevice(int key) override { levels.emplace_back("TAPE", key); }
    void SetSecondFurtherElement(int value) override { levels.emplace_back("second", value); }
    void SetThirdFurtherElement(int value) override { levels.emplace_back("third", value); }
    void SetSwitch(int key) override { levels.emplace_back("SWTH", key); }
};

// The objects a converted context names; null for an empty part.
struct Named {
    const void* controller = nullptr;
    const void* array = nullptr;
    const void* logicalDrive = nullptr;
    const void* physicalDrive = nullptr;
    const void* tape = nullptr;
    const void* aSwitch = nullptr;
    bool operator==(const Named&) const = default;
};

void PrintTo(const Named& n, std::ostream* os) {
    *os << "{ctr " << n.controller << ", ary " << n.array << ", ld " << n.logicalDrive << ", phy "
        << n.physicalDrive << ", tape " << n.tape << ", swth " << n.aSwitch << "}";
}

Named NamedBy(const ContextCapsule* context) {
    const auto* path = dynamic_cast<const OnePathContext*>(context);
    if (path == nullptr) return {};
    return {path->GetController(), path->GetArray(),     path->GetLogicalDrive(), path->GetPhysicalDrive(),
            path->GetTapeDevice(), path->GetSwitch()};
}

// The context a focus key names over the capsule.
Named Convert(const ContextCapsule& capsule, const std::string& key) {
    KeyToPathContextConverter converter(capsule);
    Glue::Focus(key).SendPath(converter);
    const CountedHandle<ContextCapsule> context = converter.GetContext();
    return NamedBy(context.Get());
}

std::string Key(const char* level, long value) { return std::string(level) + std::to_string(value) + "-"; }

// The example machine with a tape on the first controller and a switch module
// behind the second one, beside its external controller.
std::string DevicesMachine() {
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    const auto second = machine.find("\n[controller 1]");
    if (second == std::string::npos) return {};
    machine.insert(second, "\ndevice = bus=1 target=6 type=1 vendor=\"TARVEX  \" product=\"DAT TAPE\" revision=\"1.0\"\n");
    std::string config(704, '0');
    config.replace(4, 4, "8000");
    const auto ida = machine.find("\n# Node /dev/ida");
    if (ida == std::string::npos) return {};
    machine.insert(ida, "\n[controller 1 remote 1]\naddress = bus=0 target=5\n"
                        "inquiry = vendor=\"Tarvex  \" product=\"QBX Fabric Sw 4 \"\nserial = \"QBXSW4-0042\"\n"
                        "switch = " + config + "\n");
    return machine;
}

constexpr unsigned kTapeBus = 1;
constexpr unsigned kTapeTarget = 6;

// The controllers of one scenario: each read through the chain and given
// its present drives as the rebuild gives them; the first holds the tape,
// the second the switch module.
struct ReadMachine {
    QHostContext host;
    QBusInterface bus{host};
    std::vector<std::unique_ptr<QScsiController>> nodes;
};

std::unique_ptr<QScsiController> ReadNode(QBusInterface& bus, NEXA_HANDLE handle) {
    auto node = std::make_unique<QScsiController>(OnePathContext(), bus, handle, QDefaultController());
    ActiveControllerGuard guard;
    node->Activate();
    const ContextHandle path = node->GetContextHandle();
    const QDriveBitmap present = node->GetPresentDrives();
    for (BusTargetRange it = present.Begin(), end = present.End(); it.HasMore(end); it.Next()) {
        node->GetPhysicalDrives().Add(QPhysicalDrive(*path.Get(), static_cast<uint8_t>(it.GetBus()),
                                                     static_cast<uint8_t>(it.GetTarget()), node->GetKeyValue(), 0,
                                                     false));
    }
    node->DistributeContext();
    return node;
}

class FocusChainTest : public CommandChainTest {
protected:
    void SetUp() override {
        CommandChainTest::SetUp();
        machine_ = DevicesMachine();
        ASSERT_FALSE(machine_.empty());
    }

    // Runs the scenario over the example machine's two CISS controllers and
    // the external controller behind the second one.
    void OnMachine(const std::function<void(ReadMachine&)>& scenario) {
        WriteMachine(machine_);
        InChild([&] {
            ReadMachine machine;
            ASSERT_TRUE(machine.bus.IsLoaded());
            std::vector<NEXA_HANDLE> local;
            for (int index = 0; index < 2; ++index) {
                local.push_back(OpenController(machine.bus, index));
                ASSERT_NE(local.back(), 0) << "controller " << index;
                machine.nodes.push_back(ReadNode(machine.bus, local.back()));
            }
            NexaDeviceSource source(machine.bus.GetCallTable(), machine.bus.GetHostHandle());
            NoDeviceSetup setup;
            const DeviceMatchRecord rows[] = {AnyRemoteRecord(&setup)};
            std::vector<NEXA_HANDLE> remotes;
            for (auto it = source.Remote(local[1], std::begin(rows), std::end(rows)); it != source.RemoteEnd();
                 it.Advance())
                remotes.push_back((*it).GetHandle());
            ASSERT_EQ(remotes.size(), 2u);
            machine.nodes.push_back(ReadNode(machine.bus, remotes[0]));

            QScsiController& first = *machine.nodes[0];
            first.AddTapeDevice(QTapeDevice(kTapeBus, kTapeTarget, *first.GetContextHandle().Get()));
            const Switch module(machine.bus, remotes[1], QHostControllerPtr());
            ASSERT_TRUE(module.GetKey().IsValid());  // the simulated module reports no world-wide name
            machine.nodes[1]->AddSwitch(module);
            scenario(machine);
            machine.nodes.clear();
            QCurrentCache::Set(nullptr);
        });
    }

    std::string machine_;
};

TEST_F(FocusChainTest, AnImageContextSendsOnlyItsControllersKey) {
    OnMachine([](ReadMachine& machine) {
        QScsiController& node = *machine.nodes[0];
        NodeImage image(&node);
        const ControllerImageContext held(&image);
        const ControllerImageContext empty;
        struct Case {
            const char* name;
            const ControllerImageContext* context;
            std::vector<std::pair<std::string, int>> levels;
        };
        const Case cases[] = {
            {"with an image", &held, {{"CTR", node.GetKeyValue()}}},
            {"without an image", &empty, {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            LevelRecorder recorder;
            c.context->SendPath(recorder);
            EXPECT_EQ(recorder.levels, c.levels);
            const auto clone = c.context->Clone();
            const auto* copy = dynamic_cast<const ControllerImageContext*>(clone.get());
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->GetImage(), c.context->GetImage());
            EXPECT_TRUE(copy->IsValid());
        }
        EXPECT_TRUE(held.HasImage());
        EXPECT_FALSE(empty.HasImage());
    });
}

TEST_F(FocusChainTest, LevelsThatNameNothingLeaveTheirPartsEmpty) {
    OnMachine([](ReadMachine& machine) {
        for (const auto& node : machine.nodes) {
            const std::string controller = Glue::GetFocusKey(*node);
            SCOPED_TRACE(controller);
            NodeImage image(node.get());
            const ControllerImageContext capsule(&image);
            const Named onlyController{node.get()};
            EXPECT_EQ(Convert(capsule, controller), onlyController);
            EXPECT_EQ(Convert(capsule, controller + Key("PHY", 200)), onlyController) << "beyond the 64 slots";
            EXPECT_EQ(Convert(capsule, controller + Key("PHY", 65536)), onlyController);
            // The key of another controller does not choose the controller.
            EXPECT_EQ(Convert(capsule, Key("CTR", node->GetKeyValue() + 1)), onlyController);
        }

        // A tape or switch key beyond 16 bits does not wrap onto a present one.
        QScsiController& first = *machine.nodes[0];
        QScsiController& second = *machine.nodes[1];
        const QTapeDevice& tape = *first.TapeDevicesBegin();
        const Switch& module = *second.SwitchesBegin();
        NodeImage firstImage(&first);
        NodeImage secondImage(&second);
        const ControllerImageContext firstCapsule(&firstImage);
        const ControllerImageContext secondCapsule(&secondImage);
        struct Case {
            const ContextCapsule* capsule;
            std::string key;
            Named named;
        };
        const std::string firstKey = Glue::GetFocusKey(first);
        const std::string secondKey = Glue::GetFocusKey(second);
        const Case cases[] = {
            {&firstCapsule, firstKey + Key("TAPE", tape.GetDeviceIndex()), {&first, {}, {}, {}, &tape}},
            {&firstCapsule, firstKey + Key("TAPE", 65536 + tape.GetDeviceIndex()), {&first}},
            {&firstCapsule, firstKey + Key("TAPE", tape.GetDeviceIndex() + 1), {&first}},
            {&secondCapsule, secondKey + Key("SWTH", module.GetKey().GetValue()), {&second, {}, {}, {}, {}, &module}},
            {&secondCapsule, secondKey + Key("SWTH", 65536 + module.GetKey().GetValue()), {&second}},
            {&firstCapsule, firstKey + Key("SWTH", module.GetKey().GetValue()), {&first}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            EXPECT_EQ(Convert(*c.capsule, c.key), c.named);
        }
    });
}

TEST_F(FocusChainTest, ACapsuleWithoutAnImageNamesNoController) {
    OnMachine([](ReadMachine& machine) {
        const std::string key = Glue::GetFocusKey(*machine.nodes[0]) + Key("PHY", 0);
        const ControllerImageContext empty;
        KeyToPathContextConverter overEmpty(empty);
        Glue::Focus(key).SendPath(overEmpty);
        EXPECT_FALSE(overEmpty.IsValid());
        EXPECT_EQ(NamedBy(overEmpty.GetContext().Get()), Named{});

        // Another kind of capsule gives no controller either.
        KeyToPathContextConverter overPath(*machine.nodes[0]->GetContextHandle().Get());
        Glue::Focus(key).SendPath(overPath);
        EXPECT_FALSE(overPath.IsValid());
        EXPECT_EQ(NamedBy(overPath.GetContext().Get()), Named{});
    });
}

TEST_F(FocusChainTest, EachContextHandedOutIsAnIndependentCopy) {
    OnMachine([](ReadMachine& machine) {
        QScsiController& node = *machine.nodes[0];
        QPhysicalDrive* drive = node.GetPhysicalDrives().Get(0);
        ASSERT_NE(drive, nullptr);
        NodeImage image(&node);
        const ControllerImageContext capsule(&image);
        auto converter = std::make_unique<KeyToPathContextConverter>(capsule);
        EXPECT_TRUE(converter->IsValid());
        Glue::Focus(Glue::GetFocusKey(*drive)).SendPath(*converter);
        const CountedHandle<ContextCapsule> first = converter->GetContext();
        const CountedHandle<ContextCapsule> second = converter->GetContext();
        EXPECT_NE(first.Get(), second.Get());
        converter.reset();
        for (const ContextCapsule* context : {first.Get(), second.Get()}) {
            EXPECT_TRUE(context->IsValid());
            EXPECT_EQ(NamedBy(context), (Named{&node, {}, {}, drive}));
            EXPECT_EQ(Glue::GetFocusKey(*context), Glue::GetFocusKey(*drive));
        }
        // Changing one copy leaves the other as it was.
        dynamic_cast<OnePathContext&>(*first.Get()).PhysicalDriveContext::SetPhysicalDrive(nullptr);
        EXPECT_EQ(NamedBy(second.Get()), (Named{&node, {}, {}, drive}));
    });
}

TEST_F(FocusChainTest, EveryModelObjectsFocusKeyNamesItAgain) {
    OnMachine([](ReadMachine& machine) {
        size_t drives = 0;
        for (const auto& node : machine.nodes) {
            QScsiController& controller = *node;
            SCOPED_TRACE(Glue::GetFocusKey(controller));
            NodeImage image(&controller);
            const ControllerImageContext capsule(&image);
            EXPECT_EQ(Convert(capsule, Glue::GetFocusKey(controller)), Named{&controller});
            QContainer<QPhysicalDrive>& physical = controller.GetPhysicalDrives();
            for (uint16_t slot = 0; slot < physical.GetCapacity(); ++slot) {
                const QPhysicalDrive* drive = physical.Get(slot);
                if (drive == nullptr) continue;
                ++drives;
                EXPECT_EQ(Convert(capsule, Glue::GetFocusKey(*drive)), (Named{&controller, {}, {}, drive}));
            }
            for (auto it = controller.TapeDevicesBegin(); it != controller.TapeDevicesEnd(); ++it)
                EXPECT_EQ(Convert(capsule, Glue::GetFocusKey(*it)), (Named{&controller, {}, {}, {}, &*it}));
            for (auto it = controller.SwitchesBegin(); it != controller.SwitchesEnd(); ++it)
                EXPECT_EQ(Convert(capsule, Glue::GetFocusKey(*it)), (Named{&controller, {}, {}, {}, {}, &*it}));
        }
        EXPECT_EQ(drives, 8u + 1u + 3u) << "the drives of the three controllers";
    });
}

}  // namespace
