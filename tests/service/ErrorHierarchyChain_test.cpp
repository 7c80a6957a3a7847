// The error service and the hierarchy service over the real chain: the error
// list of a controller of the example machine and of the default machine,
// the skip lists over errors added to a node read through the chain, and the
// object tree with its last-child answers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConfiguredNode.h"
#include "ServiceChainTest.h"
#include "base/ErrorService.h"
#include "base/Hierarchy.h"
#include "common/ServiceIds.h"
#include "glue/Focus.h"
#include "glue/LIFORelease.h"
#include "engine/DiscoveryEngine.h"
#include "errors/ConcreteErrorService.h"
#include "factory/ServiceFactory.h"
#include "hierarchy/ConcreteHierarchyService.h"
#include "model/node/controller/ActiveController.h"
#include "model/node/arrays/QArray.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "values/QError.h"

namespace {

using Lines = std::vector<std::string>;

// "<code> <focus key>" for each error of the list, in order.
Lines ErrorLines(Service::ErrorService& errors) {
    // An error that names no object leaves its line ending in the space, as in "272 ", so the
    // expected lines must keep that space.
    Lines lines;
    for (auto it = errors.Begin(); it != errors.End(); ++it)
        lines.push_back(std::to_string(it->GetCode()) + " " + it->GetFocusKey());
    return lines;
}

// "<report> <level> <key>" for each node sent.
class TreeRecorder : public Service::HierarchyReceiver {
public:
    // Every report goes through Add into one list, so the order of calls is kept across the
    // different kinds of node.
    void ReportController(ServiceValue level, std::string key) override { Add("controller", level, key); }
    void ReportArray(ServiceValue level, std::string key) override { Add("array", level, key); }
    void ReportLogicalDrive(ServiceValue level, std::string key) override { Add("logical", level, key); }
    void ReportArrayDrive(ServiceValue level, std::string key) override { Add("member", level, key); }
    void ReportUnassignedDrive(ServiceValue level, std::string key) override { Add("unassigned", level, key); }
    void ReportOther(ServiceValue level, std::string key) override { Add("other", level, key); }
    void ReportTapeDrive(ServiceValue level, std::string key) override { Add("tape", level, key); }
    void ReportUnusedSpace(ServiceValue level, std::string key) override { Add("unused", level, key); }

    Lines lines;

private:
    void Add(const char* report, ServiceValue level, const std::string& key) {
        lines.push_back(std::string(report) + " " + std::to_string(level.Get()) + " " + key);
    }
};

// Parses the parent's key, sets one more number through the given member function and writes the
// key out again. The parent's own numbers stay in the result, so a drive under an array and the
// same drive under its controller have different keys.
std::string Child(const std::string& parent, void (Glue::Focus::*set)(int), int number) {
    Glue::Focus focus(parent);
    (focus.*set)(number);
    return focus.GetKey();
}
// The index is 16 times the bus plus the target: target 3 of bus 1 is 19.
std::string Drive(const std::string& controller, int index) {
    return Child(controller, &Glue::Focus::SetPhysicalDrive, index);
}
std::string Array(const std::string& controller, int number) {
    return Child(controller, &Glue::Focus::SetArray, number);
}
// The parent here is an array's key, not the controller's, so calls nest as Logical(Array(ctr, 0),
// 0).
std::string Logical(const std::string& array, int number) {
    return Child(array, &Glue::Focus::SetLogicalDrive, number);
}
std::string Tape(const std::string& controller, int index) {
    return Child(controller, &Glue::Focus::SetTapeDevice, index);
}

// The services of one request step on the first discovered controller.
struct FirstController {
    // Discovery has to run before the controllers are listed. With none found the focus stays as
    // default-constructed, and the factory is still created; the caller checks the error code
    // before using the services.
    FirstController() {
        DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
        engine.Discover();
        if (engine.ControllersBegin() != engine.ControllersEnd()) focus = engine.ControllersBegin()->GetFocus();
        factory = Service::CreateServiceFactory(Glue::User("A"), focus, Glue::StateTag(), error);
    }
    // The callers keep the returned handle in a local while they use the pointers cast from its
    // service.
    CountedHandle<Service::GetService> Get(int serviceId) { return factory->CreateGetService(serviceId, focus, error); }

    Glue::Focus focus;
    JError error;
    // Declared last, so it is destroyed before the focus and the error it was created with.
    std::unique_ptr<Service::ServiceFactory> factory;
};

class ErrorHierarchyChainTest : public ServiceChainTest {
protected:
    // Runs the scenario in a child, over the machine given or, with none, the
    // simulator's default machine.
    void OnFirstController(const std::string& machine, const std::function<void(FirstController&)>& scenario) {
        // The machine is written before the child starts, so that the child's discovery finds it.
        if (!machine.empty()) WriteMachine(machine);
        InChild([&] {
            {
                // The inner block destroys the services before ReleaseAll runs. A failed ASSERT
                // inside the scenario returns from the scenario alone, so the release still
                // happens; a failed check of the error code above it leaves the whole child body.
                FirstController services;
                ASSERT_EQ(services.error.GetCode(), 0);
                scenario(services);
            }
            Glue::LIFOReleaser::ReleaseAll();
        });
    }
};

TEST_F(ErrorHierarchyChainTest, TheErrorListRunsControllerDrivesThenArrayByArray) {
    OnFirstController(DegradedMachine(), [](FirstController& services) {
        CountedHandle<Service::GetService> handle = services.Get(ServiceId::kConcreteError);
        ASSERT_NE(handle.Get(), nullptr);
        EXPECT_TRUE(handle.Get()->IsValid());
        auto* errors = dynamic_cast<Service::ErrorService*>(handle.Get());
        ASSERT_NE(errors, nullptr);
        // The handle gives an error service or a hierarchy, not both; the tree test checks the
        // opposite cast.
        EXPECT_EQ(dynamic_cast<Service::Hierarchy*>(handle.Get()), nullptr);
        // The expected keys are built on the key the service answers, which starts with "CTR",
        // rather than on the focus found by discovery.
        const std::string ctr = handle.Get()->GetString(79);
        ASSERT_EQ(ctr.rfind("CTR", 0), 0u) << ctr;
        EXPECT_EQ(handle.Get()->GetInt(86), 179);
        // The degraded drive's own fault names no object.
        EXPECT_EQ(ErrorLines(*errors), (Lines{"274 " + Drive(ctr, 19), "272 "}));
    });
}

TEST_F(ErrorHierarchyChainTest, TheExampleMachinesFailedFreeDriveIsListed) {
    // Its unused drives' 1026 is skipped; the failed one in no logical drive is listed.
    OnFirstController(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE), [](FirstController& services) {
        CountedHandle<Service::GetService> handle = services.Get(ServiceId::kConcreteError);
        auto* errors = dynamic_cast<Service::ErrorService*>(handle.Get());
        ASSERT_NE(errors, nullptr);
        const std::string ctr = handle.Get()->GetString(79);
        ASSERT_EQ(ctr.rfind("CTR", 0), 0u) << ctr;
        // Id 86 answers 179 here, where the list has an entry, and 85 on the default machine,
        // where it is empty.
        EXPECT_EQ(handle.Get()->GetInt(86), 179);
        EXPECT_EQ(ErrorLines(*errors), (Lines{"274 " + Drive(ctr, 19)}));
    });
}

TEST_F(ErrorHierarchyChainTest, TheDefaultMachineHasNoErrorToList) {
    OnFirstController("", [](FirstController& services) {
        CountedHandle<Service::GetService> handle = services.Get(ServiceId::kConcreteError);
        auto* errors = dynamic_cast<Service::ErrorService*>(handle.Get());
        ASSERT_NE(errors, nullptr);
        EXPECT_EQ(handle.Get()->GetInt(86), 85);
        // Equal iterators prove the list empty without reading an element.
        EXPECT_TRUE(errors->Begin() == errors->End());
    });
}

// A node of the first controller read through the chain, with the arrays of
// both logical drives, and services built over a path that names it.
class ConfiguredNodeTest : public ErrorHierarchyChainTest {
protected:
    // Unlike OnFirstController, this gives the scenario the node itself, so that a test can change
    // the model before it builds a service over it.
    void OnNode(const std::function<void(QScsiController&, const OnePathContext&)>& scenario) {
        WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
        InChild([&] {
            QHostContext host;
            QBusInterface bus(host);
            ASSERT_TRUE(bus.IsLoaded());
            const NEXA_HANDLE handle = OpenController(bus, 0);
            ASSERT_NE(handle, 0);
            const auto node = ReadConfiguredNode(bus, handle, {0, 1});
            ASSERT_EQ(node->GetArrays().GetCount(), 2);
            OnePathContext path;
            // The path gets a plain pointer while the node stays owned by this scope, so services
            // built over the path must not outlive the scenario.
            path.SetController(node.get());
            scenario(*node, path);
        });
    }
};

TEST_F(ConfiguredNodeTest, SkippedCodesNeverReachTheListAndTheRestKeepTheGatheringOrder) {
    OnNode([](QScsiController& node, const OnePathContext& path) {
        // The expected keys come from the node's own focus key, as no service has been built yet.
        const std::string controller = Glue::GetFocusKey(node);
        QArray& first = *node.GetArrays().Get(0);
        QArray& second = *node.GetArrays().Get(1);
        // Of these four only 777 reaches the list when the controller itself carries them.
        for (int code : {1025, 1026, 785, 777}) node.AddFault(code);
        // Names the array in the error, so that its line in the list shows which array it came
        // from.
        auto keyed = [](int code, unsigned short array) {
            QError error(code);
            error.AddArrayKey(array);
            return error;
        };
        // The controller's codes are not an array's: 785 of an array is listed.
        for (int code : {1048, 1034, 1046, 785}) second.AddFault(keyed(code, 1));
        // The first array gets its faults after the second, yet its errors are expected first: the
        // list follows the arrays' order, not the order of adding. 1025 is dropped for the
        // controller but listed for an array.
        for (int code : {1046, 1025}) first.AddFault(keyed(code, 0));
        // One error with two drive keys becomes two entries, 516 for drive 3 and 516 for drive 18.
        QError twoDrives(516);
        twoDrives.AddPhysicalDriveKey(3);
        twoDrives.AddPhysicalDriveKey(18);
        first.AddFault(twoDrives);

        // A service takes ownership of its path, so it is given a clone and the caller's path
        // stays usable.
        Service::ConcreteErrorService service(path.Clone());
        EXPECT_TRUE(service.IsValid());
        EXPECT_EQ(service.GetHasError(), 179);
        // Ten single-key faults and one with two keys were added. What remains is 777, 1025, 785
        // and the two entries of 516; 1102 was not added here and stands between the controller's
        // faults and those of the first array.
        EXPECT_EQ(ErrorLines(service),
                  (Lines{"777 ", "1102 " + controller, "1025 " + Array(controller, 0), "516 " + Drive(controller, 3),
                         "516 " + Drive(controller, 18), "785 " + Array(controller, 1)}));
        // Built once: later errors of the model are not in the list.
        node.AddFault(778);
        // Had the list been gathered again, 778 would have made it seven.
        EXPECT_EQ(ErrorLines(service).size(), 6u);
    });
}

TEST_F(ConfiguredNodeTest, APathWithoutAControllerGivesAnEmptyServiceThatIsNotValid) {
    OnNode([](QScsiController&, const OnePathContext&) {
        // A default-constructed path has no controller. Both services must accept it and give
        // empty answers instead of reaching for a node.
        Service::ConcreteErrorService errors(std::make_unique<OnePathContext>());
        EXPECT_FALSE(errors.IsValid());
        EXPECT_EQ(errors.GetHasError(), 85);
        Service::ConcreteHierarchyService tree(std::make_unique<OnePathContext>());
        EXPECT_FALSE(tree.IsValid());
        TreeRecorder recorder;
        tree.SendHierarchy(recorder);
        EXPECT_TRUE(recorder.lines.empty());
        // An empty tree has no last child, so even the empty key is not found.
        EXPECT_FALSE(tree.Contains("", ServiceValue::Controller()));
    });
}

// The tree of the first controller and the last-child answers over it.
struct TreeCase {
    const char* name;
    std::string machine;
    // Adds the tape's line at the end of the expected tree and makes the tape, in place of array
    // B, the last child of the controller.
    bool withTape;
};

TEST_F(ErrorHierarchyChainTest, TheTreeRunsControllerUnassignedDrivesArraysThenTapes) {
    const TreeCase cases[] = {
        {"the example machine", vlm::support::ReadFile(VLM_EXAMPLE_MACHINE), false},
        {"a tape after the arrays",
         ExampleMachineWith("device = bus=1 target=6 type=1 vendor=\"TARVEX  \" product=\"DAT TAPE\" "
                            "revision=\"1.0\"\n"),
         true},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        OnFirstController(c.machine, [&](FirstController& services) {
            CountedHandle<Service::GetService> handle = services.Get(ServiceId::kConcreteHierarchy);
            ASSERT_NE(handle.Get(), nullptr);
            EXPECT_TRUE(handle.Get()->IsValid());
            auto* tree = dynamic_cast<Service::Hierarchy*>(handle.Get());
            ASSERT_NE(tree, nullptr);
            EXPECT_EQ(dynamic_cast<Service::ErrorService*>(handle.Get()), nullptr);
            const std::string ctr = handle.Get()->GetString(79);
            ASSERT_EQ(ctr.rfind("CTR", 0), 0u) << ctr;
            const std::string a = Array(ctr, 0), b = Array(ctr, 1);
            // The eight drives are each sent once: 3, 18 and 19 as unassigned, 0, 1, 2 under array
            // A and 16, 17 under array B. Members carry their array's key. The unused-space line
            // repeats array A's own key one level deeper, and array B gets no such line.
            Lines want = {"controller 1 " + ctr,
                          "unassigned 2 " + Drive(ctr, 3),
                          "unassigned 2 " + Drive(ctr, 18),
                          "unassigned 2 " + Drive(ctr, 19),
                          "array 2 " + a,
                          "member 3 " + Drive(a, 0),
                          "member 3 " + Drive(a, 1),
                          "member 3 " + Drive(a, 2),
                          "logical 3 " + Logical(a, 0),
                          "unused 3 " + a,
                          "array 2 " + b,
                          "member 3 " + Drive(b, 16),
                          "member 3 " + Drive(b, 17),
                          "logical 3 " + Logical(b, 1)};
            // Bus 1, target 6 gives index 22.
            if (c.withTape) want.push_back("tape 2 " + Tape(ctr, 22));
            TreeRecorder recorder;
            tree->SendHierarchy(recorder);
            EXPECT_EQ(recorder.lines, want);

            // One question to Contains: whether the node with this key, at this level, is the last
            // child of its parent.
            struct Ask {
                std::string key;
                int level;
                bool last;
            };
            // Key and level must both match: the controller is last at level 1 but not at level 2.
            // Array A's key is last at level 3, through its unused-space marker, though the array
            // itself is not last at level 2.
            const Ask asks[] = {
                {ctr, 1, true},
                {ctr, 2, false},
                {Drive(ctr, 19), 2, false},
                {a, 2, false},
                {a, 3, true},  // the unused-space marker ends array A
                {Logical(a, 0), 3, false},
                {Logical(b, 1), 3, true},
                {Drive(b, 17), 3, false},
                {b, 2, !c.withTape},
                {Tape(ctr, 22), 2, c.withTape},
                {Logical(b, 1), 2, false},
            };
            for (const Ask& ask : asks) {
                SCOPED_TRACE(ask.key + " at " + std::to_string(ask.level));
                EXPECT_EQ(tree->Contains(ask.key, ask.level), ask.last);
            }
        });
    }
}

TEST_F(ErrorHierarchyChainTest, TheTreeListsTheDrivesOfEveryBusOfFiveAndEightBuses) {
    // Targets 0 and 15 of every bus; an array over the last drive of the
    // second bus from the top.
    for (const int buses : {5, 8}) {
        SCOPED_TRACE(buses);
        // Bus 3 of five and bus 6 of eight, so the array's drive has index 63 or 111.
        const int arrayBus = buses - 2;
        std::string machine =
            "[machine]\ndriver-version = 2.4.50\n\n[controller 0]\npci = bus=6 devfn=0x00 slot=2\n"
            "buses = " +
            std::to_string(buses) + "\ntargets = 16\n";
        for (int bus = 0; bus < buses; ++bus)
            for (const int target : {0, 15})
                machine +=
                    "drive = bus=" + std::to_string(bus) + " target=" + std::to_string(target) + " blocks=71132960\n";
        // With size=0 the expected tree has no unused-space line under the array.
        machine += "logical = number=0 raid=0 drives=" + std::to_string(arrayBus) + ":15 stripe=32 size=0\n";
        OnFirstController(machine, [&](FirstController& services) {
            // The ids are plain numbers in this test: 23 has to give a hierarchy and 19, further
            // down, an error service.
            CountedHandle<Service::GetService> handle = services.Get(23);
            auto* tree = dynamic_cast<Service::Hierarchy*>(handle.Get());
            ASSERT_NE(tree, nullptr);
            const std::string ctr = handle.Get()->GetString(79);
            ASSERT_EQ(ctr.rfind("CTR", 0), 0u) << ctr;
            const std::string a = Array(ctr, 0);
            Lines want = {"controller 1 " + ctr};
            // Two drives per bus make 10 or 16 in all. The array's member is left out here because
            // it is sent under the array instead.
            for (int bus = 0; bus < buses; ++bus)
                for (const int target : {0, 15})
                    if (bus != arrayBus || target != 15)
                        want.push_back("unassigned 2 " + Drive(ctr, 16 * bus + target));
            for (const std::string& line :
                 {"array 2 " + a, "member 3 " + Drive(a, 16 * arrayBus + 15), "logical 3 " + Logical(a, 0)})
                want.push_back(line);
            TreeRecorder recorder;
            tree->SendHierarchy(recorder);
            EXPECT_EQ(recorder.lines, want);
            // Every port of the controller is one it supports.
            CountedHandle<Service::GetService> errorHandle = services.Get(19);
            auto* errors = dynamic_cast<Service::ErrorService*>(errorHandle.Get());
            ASSERT_NE(errors, nullptr);
            EXPECT_EQ(ErrorLines(*errors), Lines{});
        });
    }
}

TEST_F(ConfiguredNodeTest, ASpareOfTwoArraysIsSentUnderEachAndTheIndexIsBuiltOnce) {
    OnNode([](QScsiController& node, const OnePathContext& path) {
        const std::string ctr = Glue::GetFocusKey(node);
        // Drives 0, 1, 2, 16 and 17 are marked as members and drive 3 as a spare, which leaves 18
        // and 19 to be sent as unassigned.
        for (uint16_t index : {0, 1, 2, 16, 17}) node.GetPhysicalDrives().Get(index)->SetArrayMember(true);
        QPhysicalDrive& spare = *node.GetPhysicalDrives().Get(3);
        spare.SetSpare(true);
        // The same drive object goes into both arrays, so it has to appear under two parents.
        for (uint16_t number : {0, 1}) node.GetArrays().Get(number)->GetDrives().AddSpare(spare);
        node.DistributeContext();

        Service::ConcreteHierarchyService tree(path.Clone());
        EXPECT_TRUE(tree.IsValid());
        TreeRecorder recorder;
        tree.SendHierarchy(recorder);
        Lines members;
        // A prefix test with rfind keeps the lines about drives and arrays in their order and
        // drops the controller, logical drive and unused-space lines.
        for (const std::string& line : recorder.lines)
            if (line.rfind("member", 0) == 0 || line.rfind("unassigned", 0) == 0 || line.rfind("array", 0) == 0)
                members.push_back(line);
        const std::string a = Array(ctr, 0), b = Array(ctr, 1);
        // Spares follow the members instead of being sorted among them: under array B drive 3
        // comes after 16 and 17.
        EXPECT_EQ(members, (Lines{"unassigned 2 " + Drive(ctr, 18), "unassigned 2 " + Drive(ctr, 19), "array 2 " + a,
                                  "member 3 " + Drive(a, 0), "member 3 " + Drive(a, 1), "member 3 " + Drive(a, 2),
                                  "member 3 " + Drive(a, 3), "array 2 " + b, "member 3 " + Drive(b, 16),
                                  "member 3 " + Drive(b, 17), "member 3 " + Drive(b, 3)}));

        // The first answer builds the index; a tree changed afterwards does not
        // change the answers.
        EXPECT_TRUE(tree.Contains(b, 2));
        // The spare is taken out while its array is still in the node; the array goes next.
        node.GetArrays().Get(1)->GetDrives().RemoveSpare(spare);
        node.GetArrays().Remove(*node.GetArrays().Get(1));
        EXPECT_TRUE(tree.Contains(b, 2));
        // With array B gone, array A would be the controller's last child in a fresh index. The
        // answer false shows that the old index is still used.
        EXPECT_FALSE(tree.Contains(a, 2));
        EXPECT_TRUE(tree.IsValid());
    });
}

}  // namespace
