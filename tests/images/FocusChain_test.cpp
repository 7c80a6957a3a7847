// Foci over images of the simulated machine's controllers, read through the
// real chain: the converter finds each level's object in the image's
// controller, a level that names nothing leaves its part empty, and the focus
// key of every model object leads back to that object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "CommandChain.h"
#include "FamilyChain.h"
#include "ConfigBlock.h"
#include "Machine.h"
#include "commands/devices/NexaDeviceSource.h"
#include "glue/Focus.h"
#include "engine/ControllerImageContext.h"
#include "engine/Images.h"
#include "engine/KeyToPathContextConverter.h"
#include "model/node/controller/ActiveController.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/devices/DeviceIndex.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace {

// An image whose controller is a node the test read.
class NodeImage : public Images::ControllerImage {
public:
    // Borrows the node: the image does not delete it, so the node must outlive the image. Because
    // the step, commit and revert calls do nothing, the converter looks in exactly the controller
    // whose addresses the tests compare.
    explicit NodeImage(QScsiController* controller) : controller_(controller) {}
    QScsiController* GetController() override { return controller_; }
    const QScsiController* ReadController() const override { return controller_; }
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
    // Holds a level name and its number in order of arrival. Comparing the whole vector checks the
    // levels sent, their order and that nothing extra came, so an empty list means that nothing
    // was sent.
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
    // The fields are bare addresses compared by identity, so a different object with equal content
    // does not match. Expected values are written by position, as in {&controller, {}, {}, drive},
    // so reordering the fields would change the meaning of the cases below.
    const void* controller = nullptr;
    const void* array = nullptr;
    const void* logicalDrive = nullptr;
    const void* physicalDrive = nullptr;
    const void* tape = nullptr;
    const void* aSwitch = nullptr;
    // Compares all six parts. An expectation that lists only a controller therefore also demands
    // that the other five are null.
    bool operator==(const Named&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Named.
// Without it a failed comparison would not show which part differs.
void PrintTo(const Named& n, std::ostream* os) {
    *os << "{ctr " << n.controller << ", ary " << n.array << ", ld " << n.logicalDrive << ", phy " << n.physicalDrive
        << ", tape " << n.tape << ", swth " << n.aSwitch << "}";
}

// A null context and a context of another kind both give the all-null result, since the cast
// yields null for either. A caller that must tell these from an empty path has to check the
// context itself.
Named NamedBy(const ContextCapsule* context) {
    const auto* path = dynamic_cast<const OnePathContext*>(context);
    if (path == nullptr) return {};
    return {path->GetController(),    path->GetArray(),      path->GetLogicalDrive(),
            path->GetPhysicalDrive(), path->GetTapeDevice(), path->GetSwitch()};
}

// The context a focus key names over the capsule.
Named Convert(const ContextCapsule& capsule, const std::string& key) {
    // The converter is the receiver of the path: the focus parses the key and sends its levels
    // into it, and only then is the context fetched. Asking for the context before SendPath would
    // miss the levels of the key.
    KeyToPathContextConverter converter(capsule);
    Glue::Focus(key).SendPath(converter);
    // The handle keeps the context alive while NamedBy reads it. The addresses returned are those
    // of model objects, so they can still be compared after the handle is gone.
    const CountedHandle<ContextCapsule> context = converter.GetContext();
    return NamedBy(context.Get());
}

// The trailing dash closes the level, so results can be joined: Key("ARY", 1) + Key("LD", 0) gives
// "ARY1-LD0-". The value is not checked, which lets the tests build numbers that are out of range.
std::string Key(const char* level, long value) { return std::string(level) + std::to_string(value) + "-"; }

// The inquiry texts of the switch module behind the second controller.
constexpr char kSwitchVendor[] = "Tarvex  ";
// Both texts are padded with blanks to the widths of the SCSI inquiry fields, eight characters for
// the vendor and sixteen for the product. The padding takes part in the match in FindRemotes, so
// it must be kept.
constexpr char kSwitchProduct[] = "QBX Fabric Sw 4 ";

// The tape's address is used twice: in the machine text and for the QTapeDevice that OnMachine
// adds. Both must name the same device.
constexpr unsigned kTapeBus = 1;
constexpr unsigned kTapeTarget = 6;
// Drive 1:2 of the first controller is a spare of its second logical drive.
constexpr unsigned kSpareBus = 1;
constexpr unsigned kSpareTarget = 2;
// Counts from zero, so 1 is the second logical drive. It serves both as the index into the parsed
// volumes and as the number looked up in the array's logical drives.
constexpr int kSparedLogicalDrive = 1;

// The example machine with a tape and a spare on the first controller and a
// switch module behind the second one, beside its external controller.
std::string DevicesMachine() {
    // Builds the text in two stages: the tape and the switch module are inserted as text, then the
    // spare is set on the parsed machine and the whole is formatted back. An empty result means
    // failure, which SetUp checks.
    std::string text = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    // The leading newline ties the match to the start of a line, and an insertion at this offset
    // lands before that newline, at the end of the preceding section.
    const auto second = text.find("\n[controller 1]");
    const auto ida = text.find("\n# Node /dev/ida");
    if (second == std::string::npos || ida == std::string::npos) return {};
    // The replacement has the same length as the characters it covers, 4 to 7, so the block keeps
    // its 704 characters.
    std::string config(704, '0');
    config.replace(4, 4, "8000");
    // Both offsets were taken from the unchanged text, so the later place is filled first.
    // Inserting the tape line first would shift this offset by the length of that line. This
    // relies on the ida node standing after the [controller 1] section.
    text.insert(ida,
                "\n[controller 1 remote 1]\naddress = bus=0 target=5\n"
                "inquiry = vendor=\"" +
                    std::string(kSwitchVendor) + "\" product=\"" + kSwitchProduct +
                    "\"\nserial = \"QBXSW4-0042\"\n"
                    "switch = " +
                    config + "\n");
    // Lands just ahead of the second controller's section and so becomes the last line of the
    // section before it, which is how the tape comes to belong to the first controller.
    text.insert(second, "\ndevice = bus=" + std::to_string(kTapeBus) + " target=" + std::to_string(kTapeTarget) +
                            " type=1 vendor=\"TARVEX  \" product=\"DAT TAPE\" revision=\"1.0\"\n");
    std::string error;
    std::optional<vlmsim::Machine> machine = vlmsim::ParseMachine(text, error);
    if (!machine) {
        ADD_FAILURE() << error;
        return {};
    }
    vlmsim::Controller& first = machine->controllers.at(0);
    // The spare is set on the parsed form, where the volume's configuration can be changed as a
    // structure. The at() calls throw if the example machine lacks the controller or the volume.
    vlmsim::config::PutMapDrives(first.volumes.at(kSparedLogicalDrive).config, first,
                                 {{int(kSpareBus), int(kSpareTarget)}}, true);
    return vlmsim::FormatMachine(*machine);
}

// The controllers of one scenario: each read through the chain and given
// its present drives and arrays as the rebuild gives them; the first holds
// the tape, the second the switch module.
struct ReadMachine {
    // The order of the members matters: the bus is built from the host, and destruction runs
    // backwards, so the nodes go first, then the bus, then the host.
    QHostContext host;
    QBusInterface bus{host};
    std::vector<std::unique_ptr<QScsiController>> nodes;
};

// The arrays group the configured logical drives by their data-drive maps.
void AddArrays(QScsiController& node, const ContextCapsule& path) {
    const ControllerRaidTable table;
    // A vector keeps the groups in order of first appearance, so the arrays are added in the order
    // of their lowest logical drive number.
    std::vector<std::pair<QDriveBitmap, QArray::LogicalDrives>> groups;
    // Tries all possible numbers, so gaps between configured drives do no harm. The uint8_t
    // counter needs a capacity of at most 255; with 256 it would wrap to 0 and the loop would not
    // end.
    for (uint8_t number = 0; number < kContainerCapacity<QLogicalDrive>; ++number) {
        const QLogicalDrive drive(path, node.GetKey(), table, number, false, false);
        const QDriveBitmap map = drive.GetDriveBitmap();
        // An empty map marks a number without a configured logical drive.
        if (map.IsEmpty()) continue;
        // Equal maps mean the same array. If drives 0, 1 and 2 had maps A, B and A, the result
        // would be two groups: A with drives 0 and 2, and B with drive 1.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == map; });
        // The iterator returned by insert must be used, since growing the vector invalidates the
        // old one.
        if (group == groups.end()) group = groups.insert(groups.end(), {map, QArray::LogicalDrives()});
        group->second.Add(drive);
    }
    // Runs after the grouping is complete because the QArray constructor is handed the full set of
    // logical drives. It is also handed the node's physical drives, so these must have been added
    // already.
    for (const auto& [map, drives] : groups)
        node.GetArrays().Add(QArray(path, node.GetKey(), map, node.GetPhysicalDrives(), drives, table, false));
}

std::unique_ptr<QScsiController> ReadNode(QBusInterface& bus, NEXA_HANDLE handle) {
    // The node is created on the heap and handed over by unique_ptr, so its address stays the same
    // when the vector of nodes grows. The tests compare that address.
    auto node = std::make_unique<QScsiController>(OnePathContext(), bus, handle, QDefaultController());
    // Lives to the end of the function and so covers the drive reads, the arrays and the
    // distribution of the context.
    ActiveControllerGuard guard(*node);
    const ContextHandle path = node->GetContextHandle();
    const QDriveBitmap present = node->GetPresentDrives();
    // Adds one physical drive for each position set in the bitmap of present drives; the iterator
    // turns the position into bus and target.
    for (BusTargetRange it = present.Begin(), end = present.End(); it.HasMore(end); it.Next()) {
        node->GetPhysicalDrives().Add(QPhysicalDrive(*path.Get(), static_cast<uint8_t>(it.GetBus()),
                                                     static_cast<uint8_t>(it.GetTarget()), node->GetKeyValue(), 0,
                                                     false));
    }
    // Has to follow the loop above, as the arrays are built from the physical drives the node
    // holds by now.
    AddArrays(*node, *path.Get());
    // Comes last, when the drives and arrays are in place in the node.
    node->DistributeContext();
    return node;
}

// The arrays of a node in number order.
std::vector<QArray*> ArraysOf(QScsiController& node) {
    // The pointers refer to elements in the node's container, so they are valid only as long as
    // the node and its arrays are. Empty numbers are skipped.
    std::vector<QArray*> arrays;
    for (uint16_t number = 0; number < kContainerCapacity<QArray>; ++number)
        if (QArray* array = node.GetArrays().Get(number)) arrays.push_back(array);
    return arrays;
}

template <class T, uint16_t Capacity>
std::vector<T*> Held(const QContainer<T, Capacity>& container) {
    // Lists the occupied slots in slot order. The pointers are borrowed from the container, which
    // is what allows callers to compare them with the addresses a context names.
    std::vector<T*> held;
    for (uint16_t slot = 0; slot < Capacity; ++slot)
        if (T* element = container.Get(slot)) held.push_back(element);
    return held;
}

// The example machine's Fibre Channel adapters, and the external
// controllers behind its second controller and those adapters.
constexpr int kAdapters = 4;
// Comes to five, which makes eight nodes together with the three local controllers. The sums at
// the end of the last test have one term for each of these eight.
constexpr size_t kRemoteControllers = 1 + 2 + 1 + 1;

// Registers the index-th Fibre Channel adapter as a host; 0 when none.
NEXA_HANDLE OpenAdapter(QBusInterface& bus, int index) {
    const NexaSlotFunction* table = bus.GetCallTable();
    if (table == nullptr) return 0;
    ControllerContext context;
    // Clears the whole structure first, so that fields not set below start as zero.
    std::memset(&context, 0, sizeof context);
    context.wSlot = kNexaUnknownSlot;
    context.lPortAddress = -1;
    context.dwActive = 1;
    context.pCallTable = table;
    auto find = reinterpret_cast<PFN_FindPciIdX>(table[kSlotFindPciIdX]);
    // 0x0C0400 is the PCI class code of a Fibre Channel controller: class 0x0C, subclass 0x04,
    // interface 0x00. Any result but 1 counts as no such adapter and ends in the handle 0.
    if (find(bus.GetHostHandle(), &context, static_cast<uint8_t>(index), 0x0C0400, 0xFFFFFFFF) != 1) return 0;
    reinterpret_cast<PFN_SetupContext>(table[kSlotSetupContext])(bus.GetHostHandle(), &context, 2);
    // Set after the search and the setup calls have worked on the context and before the
    // registration receives it.
    context.wSignature = kControllerContextSignature;
    return reinterpret_cast<PFN_RegisterCtlrContext>(table[kSlotRegisterCtlrContext])(&context);
}

// Keeps the handles of the devices its row matched.
class Collect : public NexaDeviceSetup {
public:
    // Keeps a reference, so the vector must outlive the collector.
    explicit Collect(std::vector<NEXA_HANDLE>& handles) : handles_(handles) {}
    void Setup(NEXA_HANDLE handle) override { handles_.push_back(handle); }

private:
    std::vector<NEXA_HANDLE>& handles_;
};

// The devices behind a host: array controllers (peripheral type 0x0C) and the others.
struct Remotes {
    std::vector<NEXA_HANDLE> controllers;
    std::vector<NEXA_HANDLE> others;
};

Remotes FindRemotes(QBusInterface& bus, NEXA_HANDLE host) {
    // The two collectors below write straight into the vectors of this result, so it must be
    // declared before them.
    Remotes remotes;
    Collect controllers(remotes.controllers);
    Collect others(remotes.others);
    // A switch module behind a controller answers as an array controller does;
    // its inquiry texts tell it apart.
    DeviceMatchRecord rows[] = {AnyRemoteRecord(&others), AnyRemoteRecord(&controllers), AnyRemoteRecord(&others)};
    // The order of the rows matters. The switch module would also fit the two rows after this one,
    // so its own row has to come first. The copies take the width of the destination fields, which
    // leaves out the terminating zero of the constants.
    std::memcpy(rows[0].inquiryVendor, kSwitchVendor, sizeof rows[0].inquiryVendor);
    std::memcpy(rows[0].inquiryProduct, kSwitchProduct, sizeof rows[0].inquiryProduct);
    rows[1].scsiType = 0x0C;
    NexaDeviceSource source(bus.GetCallTable(), bus.GetHostHandle());
    // Setup on the current match passes the device's handle to the collector named by its row,
    // which fills one of the two lists.
    for (auto it = source.Remote(host, std::begin(rows), std::end(rows)); it != source.RemoteEnd(); it.Advance())
        (*it).Setup();
    return remotes;
}

class FocusChainTest : public CommandChainTest {
protected:
    FocusChainTest() : CommandChainTest({"libvlmcissimgr.so", "libvlmarrimgr.so"}) {}

    void SetUp() override {
        CommandChainTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmemximgr.so"));
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmqlsdmimgr.so"));
        // Prepares the text once for the test; OnMachine writes it out before its child starts.
        machine_ = DevicesMachine();
        ASSERT_FALSE(machine_.empty());
    }

    // Runs the scenario over the example machine's local controllers (two
    // CISS, one ida) and the external controllers behind the second one and
    // behind the Fibre Channel adapters.
    void OnMachine(const std::function<void(ReadMachine&)>& scenario) {
        // Must happen before the child opens any controller, since the scenario is meant to see
        // this machine.
        WriteMachine(machine_);
        InChild([&] {
            ReadMachine machine;
            ASSERT_TRUE(machine.bus.IsLoaded());
            std::vector<NEXA_HANDLE> local;
            for (int index = 0; index < 3; ++index) {
                // The handles are kept beside the nodes because the second one serves again below
                // as a host to search behind.
                local.push_back(OpenController(machine.bus, index));
                ASSERT_NE(local.back(), 0) << "controller " << index;
                machine.nodes.push_back(ReadNode(machine.bus, local.back()));
            }
            // The external controllers behind the second controller and
            // behind the Fibre Channel adapters; the switch module beside them.
            std::vector<NEXA_HANDLE> switches;
            // Fixes the order of the nodes: 0 to 2 are local, then come the controllers behind
            // local[1], then those behind the adapters in index order.
            std::vector<NEXA_HANDLE> hosts = {local[1]};
            for (int index = 0; index < kAdapters; ++index) {
                hosts.push_back(OpenAdapter(machine.bus, index));
                ASSERT_NE(hosts.back(), 0) << "adapter " << index;
            }
            for (const NEXA_HANDLE host : hosts) {
                const Remotes found = FindRemotes(machine.bus, host);
                for (const NEXA_HANDLE controller : found.controllers)
                    machine.nodes.push_back(ReadNode(machine.bus, controller));
                // Other devices are kept only for the second controller; those found behind the
                // adapters are dropped.
                if (host == local[1]) switches = found.others;
            }
            // Expects 3 + 5 = 8 nodes. A switch module mistaken for an array controller would make
            // nine and leave the list of switches empty, so the two checks together confirm the
            // sorting done in FindRemotes.
            ASSERT_EQ(machine.nodes.size(), 3u + kRemoteControllers);
            ASSERT_EQ(switches.size(), 1u);

            QScsiController& first = *machine.nodes[0];
            first.AddTapeDevice(QTapeDevice(kTapeBus, kTapeTarget, *first.GetContextHandle().Get()));
            const Switch module(machine.bus, switches[0], QHostControllerPtr());
            ASSERT_TRUE(module.GetKey().IsValid());  // the simulated module reports no world-wide name
            machine.nodes[1]->AddSwitch(module);
            scenario(machine);
            // An ASSERT that fails inside the scenario returns only from the scenario, so this
            // cleanup still runs. The nodes are destroyed first, while the bus they were read
            // through exists, and the current cache is reset after them.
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
            // The clone points to the same image rather than to a copy of it. Validity does not
            // depend on having an image: the empty capsule's clone must be valid too, and HasImage
            // is what tells the two apart.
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

TEST_F(FocusChainTest, ArrayAndLogicalDriveLevelsNameTheirObjects) {
    OnMachine([](ReadMachine& machine) {
        // Counts the drives visited, so that the test cannot pass by looping over nothing.
        size_t logicalDrives = 0;
        for (const auto& node : machine.nodes) {
            QScsiController& controller = *node;
            const std::string key = Glue::GetFocusKey(controller);
            NodeImage image(&controller);
            const ControllerImageContext capsule(&image);
            for (QArray* array : ArraysOf(controller)) {
                const int a = array->GetNumber();
                for (const QLogicalDrive* drive : Held(array->GetLogicalDrives())) {
                    ++logicalDrives;
                    const int l = drive->GetNumber();
                    struct Case {
                        std::string key;
                        Named named;
                    };
                    // The large numbers probe for truncation. With l = 1, 65536 + l is 65537,
                    // which cut to 16 bits would be 1 again and name the drive by mistake; l + 32
                    // and 64 + a do the same for narrower ranges. When the array level finds
                    // nothing, the logical drive level after it has no array to look in, so only
                    // the controller remains.
                    const Case cases[] = {
                        {key + Key("ARY", a) + Key("LD", l), {&controller, array, drive}},
                        {key + Key("LD", l), {&controller}},  // no array, no logical drive
                        {key + Key("ARY", a) + Key("LD", l + 32), {&controller, array}},
                        {key + Key("ARY", a) + Key("LD", 65536 + l), {&controller, array}},
                        {key + Key("ARY", 65536 + a) + Key("LD", l), {&controller}},
                        {key + Key("ARY", 64 + a), {&controller}},
                    };
                    for (const Case& c : cases) {
                        SCOPED_TRACE(c.key);
                        EXPECT_EQ(Convert(capsule, c.key), c.named);
                    }
                }
            }
        }
        // The sum is 2 + 0 + 3 for the local controllers and four times 1 for the five external
        // ones, the standby having none.
        EXPECT_EQ(logicalDrives, 9u) << "two, none and three local, one behind each controller but the standby";
    });
}

TEST_F(FocusChainTest, AnArraysSpareIsFoundByItsDeviceIndex) {
    OnMachine([](ReadMachine& machine) {
        QScsiController& controller = *machine.nodes[0];
        const std::string key = Glue::GetFocusKey(controller);
        NodeImage image(&controller);
        const ControllerImageContext capsule(&image);
        QArray* spared = nullptr;
        for (QArray* array : ArraysOf(controller))
            if (array->GetLogicalDrives().Contains(kSparedLogicalDrive)) spared = array;
        ASSERT_NE(spared, nullptr);
        // The same index serves as the slot in the drive containers and as the number of the PHY
        // level.
        const int index = DeviceIndex(kSpareBus, kSpareTarget);
        QPhysicalDrive* spare = spared->GetDrives().GetSpare(static_cast<uint16_t>(index));
        ASSERT_NE(spare, nullptr) << "the machine file gives the array its spare";
        // The array holds its spares apart from its data drives: GetSpare finds this one while
        // Contains does not. A converter that looked only among the data drives would leave the
        // part empty.
        ASSERT_FALSE(spared->GetDrives().Contains(static_cast<uint16_t>(index)));
        const QPhysicalDrive* own = controller.GetPhysicalDrives().Get(static_cast<uint16_t>(index));
        ASSERT_NE(own, nullptr);
        // An array from AddArrays has a non-empty map of data drives, so a first element is
        // expected here.
        const QPhysicalDrive* data =
            Held<QPhysicalDrive, kContainerCapacity<QPhysicalDrive>>(spared->GetDrives()).front();
        // Works because the controller has two arrays, numbered 0 and 1: 1 - 0 gives 1 and 1 - 1
        // gives 0. With any other number the lookup is expected to fail the check below.
        const int other = 1 - spared->GetNumber();  // the array without the spare
        QArray* unspared = controller.GetArrays().Get(static_cast<uint16_t>(other));
        ASSERT_NE(unspared, nullptr);
        struct Case {
            std::string key;
            Named named;
        };
        // One PHY number gives different results depending on the level before it. After an ARY
        // level the drive must be a member or spare of that array; without one it is looked up
        // among the controller's own drives.
        const Case cases[] = {
            {key + Key("ARY", spared->GetNumber()) + Key("PHY", index), {&controller, spared, {}, spare}},
            {key + Key("ARY", spared->GetNumber()) + Key("PHY", data->GetDeviceIndex()),
             {&controller, spared, {}, data}},
            {key + Key("ARY", other) + Key("PHY", index), {&controller, unspared}},
            {key + Key("PHY", index), {&controller, {}, {}, own}},  // the controller's own drive
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            EXPECT_EQ(Convert(capsule, c.key), c.named);
        }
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
            // Cut to 16 bits, 65536 would become 0 and could name the drive in slot 0.
            EXPECT_EQ(Convert(capsule, controller + Key("PHY", 65536)), onlyController);
            // The key of another controller does not choose the controller.
            EXPECT_EQ(Convert(capsule, Key("CTR", node->GetKeyValue() + 1)), onlyController);
        }

        // A tape or switch key beyond 16 bits does not wrap onto a present one.
        QScsiController& first = *machine.nodes[0];
        QScsiController& second = *machine.nodes[1];
        // References to the elements inside the nodes, not copies, because the expected values
        // hold their addresses.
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
        // Each key that names its device is set against keys that must not: one raised by 65536,
        // the tape index plus one, and the switch's key sent to the first controller, which has no
        // switch.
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
        // The key comes from a real controller, so the empty results below are due to the capsule
        // and not to the key.
        const std::string key = Glue::GetFocusKey(*machine.nodes[0]) + Key("PHY", 0);
        const ControllerImageContext empty;
        KeyToPathContextConverter overEmpty(empty);
        Glue::Focus(key).SendPath(overEmpty);
        EXPECT_FALSE(overEmpty.IsValid());
        // NamedBy gives the same answer for a null context and for an empty one, so this accepts
        // either.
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
        // Held by pointer so that it can be destroyed before the contexts it handed out are read.
        auto converter = std::make_unique<KeyToPathContextConverter>(capsule);
        // Valid before any level has arrived: the controller comes from the capsule, not from the
        // key.
        EXPECT_TRUE(converter->IsValid());
        Glue::Focus(Glue::GetFocusKey(*drive)).SendPath(*converter);
        const CountedHandle<ContextCapsule> first = converter->GetContext();
        const CountedHandle<ContextCapsule> second = converter->GetContext();
        EXPECT_NE(first.Get(), second.Get());
        // From here on the two contexts must stand on their own; one that still leaned on the
        // converter would fail in the loop below.
        converter.reset();
        for (const ContextCapsule* context : {first.Get(), second.Get()}) {
            EXPECT_TRUE(context->IsValid());
            EXPECT_EQ(NamedBy(context), (Named{&node, {}, {}, drive}));
            EXPECT_EQ(Glue::GetFocusKey(*context), Glue::GetFocusKey(*drive));
        }
        // Changing one copy leaves the other as it was.
        dynamic_cast<OnePathContext&>(*first.Get()).PhysicalDriveContext::SetPhysicalDrive(nullptr);
        // The cast to a reference above throws if the context is of another kind. Only the first
        // copy lost its drive, so the second must still name it.
        EXPECT_EQ(NamedBy(second.Get()), (Named{&node, {}, {}, drive}));
    });
}

TEST_F(FocusChainTest, EveryModelObjectsFocusKeyNamesItAgain) {
    OnMachine([](ReadMachine& machine) {
        // These totals prove that the loops really visited objects, as an empty container would
        // otherwise pass unnoticed.
        size_t drives = 0, arrays = 0, logicalDrives = 0, spares = 0;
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
            // The address is taken from the element the iterator stands on, inside the controller,
            // since that is the object the converter must find.
            for (auto it = controller.TapeDevicesBegin(); it != controller.TapeDevicesEnd(); ++it)
                EXPECT_EQ(Convert(capsule, Glue::GetFocusKey(*it)), (Named{&controller, {}, {}, {}, &*it}));
            for (auto it = controller.SwitchesBegin(); it != controller.SwitchesEnd(); ++it)
                EXPECT_EQ(Convert(capsule, Glue::GetFocusKey(*it)), (Named{&controller, {}, {}, {}, {}, &*it}));
            for (QArray* array : ArraysOf(controller)) {
                ++arrays;
                EXPECT_EQ(Convert(capsule, Glue::GetFocusKey(*array)), (Named{&controller, array}));
                for (const QLogicalDrive* drive : Held(array->GetLogicalDrives())) {
                    ++logicalDrives;
                    EXPECT_EQ(Convert(capsule, Glue::GetFocusKey(*drive)), (Named{&controller, array, drive}));
                }
                // Covers the data drives only; the spares have their own iterators and follow
                // below. Their focus keys must lead back to the array as well as to the drive.
                for (const QPhysicalDrive* drive :
                     Held<QPhysicalDrive, kContainerCapacity<QPhysicalDrive>>(array->GetDrives()))
                    EXPECT_EQ(Convert(capsule, Glue::GetFocusKey(*drive)), (Named{&controller, array, {}, drive}));
                QSparePhysicalDriveContainer& members = array->GetDrives();
                for (auto it = members.SparesBegin(); it != members.SparesEnd(); it++) {
                    ++spares;
                    const QPhysicalDrive* spare = it.Current();
                    EXPECT_EQ(Convert(capsule, Glue::GetFocusKey(*spare)), (Named{&controller, array, {}, spare}));
                }
            }
        }
        // The terms follow the order of the nodes, three local and then five external, and add up
        // to 24 drives. The second controller has a drive but no array, and the sixth has neither.
        EXPECT_EQ(drives, 8u + 1u + 6u + 3u + 3u + 0u + 2u + 1u) << "the drives of the eight controllers";
        EXPECT_EQ(arrays, 2u + 0u + 3u + 1u + 1u + 0u + 1u + 1u);
        EXPECT_EQ(logicalDrives, 2u + 0u + 3u + 1u + 1u + 0u + 1u + 1u);
        // The single spare is the one DevicesMachine sets on the first controller.
        EXPECT_EQ(spares, 1u);
    });
}

}  // namespace
