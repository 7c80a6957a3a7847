// The focused-item service over the real chain on copies of the example
// machine: the values of a focused array, logical drive, tape device and
// physical drive, and a logical drive's progress from its status block.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ServiceChainTest.h"
#include "base/Focussable.h"
#include "common/ServiceIds.h"
#include "glue/Focus.h"
#include "glue/LIFORelease.h"
#include "engine/DiscoveryEngine.h"
#include "factory/ServiceFactory.h"

namespace {

using Lines = std::vector<std::string>;

// An empty list gives "[]", which tells it apart from an empty text.
std::string Join(const std::vector<std::string>& keys) {
    std::string text = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) text += (i ? "," : "") + keys[i];
    return text + "]";
}

// Adds one number to the parent's key and keeps those already there, so the result depends on the
// parent it is given.
std::string Child(const std::string& parent, void (Glue::Focus::*set)(int), int number) {
    Glue::Focus focus(parent);
    (focus.*set)(number);
    return focus.GetKey();
}

// The answer of "<kind> <id>" as text; lists as "[a,b]".
std::string Answer(Service::GetService& service, const std::string& get) {
    // Splits at the space: "8 13" asks for the text with id 13. An unknown kind returns its own
    // number as text, so the comparison fails with a readable message.
    const int kind = std::stoi(get.substr(0, get.find(' ')));
    const int id = std::stoi(get.substr(get.find(' ') + 1));
    switch (kind) {
        case 2: return std::to_string(service.GetInt(id));
        case 4: return std::to_string(service.GetQuad(id));
        case 6: return std::to_string(service.GetPercent(id));
        case 7: return Join(service.GetStringList(id));
        case 8: return service.GetString(id);
        default: return "kind " + std::to_string(kind);
    }
}

// Answers are compared as text, so that numbers, lists and strings fit in one table.
struct Value {
    std::string get;  // "<kind> <id>"
    std::string want;
};

class FocusedObjectsChainTest : public ServiceChainTest {
protected:
    // Over the machine given: the values of the object that the key made by
    // `key` from the first controller's image key names.
    // `beforeValues` runs once the step has built its services.
    void ExpectValues(
        const std::string& machine, const std::function<std::string(const std::string&)>& key,
        const std::function<std::vector<Value>(const std::string&)>& values,
        const std::function<void()>& beforeValues = [] {}) {
        // The machine is written before the child runs discovery over it.
        WriteMachine(machine);
        InChild([&] {
            {
                DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
                engine.Discover();
                ASSERT_NE(engine.ControllersBegin(), engine.ControllersEnd());
                const std::string discovered = engine.ControllersBegin()->GetFocus().GetKey();
                JError error;
                const Glue::Focus focus(discovered);
                auto factory = Service::CreateServiceFactory(Glue::User("A"), focus, Glue::StateTag(), error);
                CountedHandle<Service::GetService> handle =
                    factory->CreateGetService(ServiceId::kFocussableID, focus, error);
                auto* focussable = dynamic_cast<Service::Focussable*>(handle.Get());
                ASSERT_NE(focussable, nullptr);
                // This key, not the discovered one, is the base for the keys of the arrays and
                // drives, so it is read before the focus is moved.
                const std::string ctr = focussable->GetFocusKey();
                ASSERT_EQ(ctr.rfind("CTR", 0), 0u) << ctr;

                // The order matters: the focus is set, then the callback may change the machine,
                // and only then are the values asked for. What was read while the services were
                // built is not touched by the callback.
                focussable->SetFocus(key(ctr));
                beforeValues();
                for (const Value& value : values(ctr)) {
                    SCOPED_TRACE(value.get);
                    EXPECT_EQ(Answer(*handle.Get(), value.get), value.want);
                }
            }
            // Runs after the inner block has destroyed the handle and the factory.
            Glue::LIFOReleaser::ReleaseAll();
        });
    }
};

std::string Array(const std::string& ctr, int number) { return Child(ctr, &Glue::Focus::SetArray, number); }
std::string Drive(const std::string& parent, int index) { return Child(parent, &Glue::Focus::SetPhysicalDrive, index); }

TEST_F(FocusedObjectsChainTest, AnArrayAnswersItsLetterListsFlagsAndUnusedSpace) {
    const std::string example = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    ExpectValues(
        example, [](const std::string& ctr) { return Array(ctr, 0); },
        [](const std::string& ctr) -> std::vector<Value> {
            const std::string a = Array(ctr, 0);
            // The letter follows the array's number, 0 giving A and 2 giving C. The drives are
            // listed with the array's key as parent. For the unused space, each drive has 71132960
            // blocks and logical drive 0 takes 10240000 of each, so 60892960 are left on each of
            // three, 182678880 in all.
            return {{"8 13", "A"},
                    {"8 246", "A"},
                    {"2 90", "179"},
                    {"8 151", "1"},
                    {"7 187", Join({Drive(a, 0), Drive(a, 1), Drive(a, 2)})},
                    {"7 219", "[]"},
                    {"2 95", "85"},
                    {"2 138", "179"},
                    {"2 224", "88"},
                    {"2 117", "179"},
                    {"4 248", "182678880"}};
        });
    // The mirror's size per drive is what the controller reports: the whole
    // stripes it fitted, cut to whole cylinders of 255 x 63 (8924 of them).
    constexpr unsigned long long kMirrorFree = 2 * (143374000ull - 8924ull * 255 * 63);
    // 8924 cylinders of 16065 blocks are 143364060, which leaves 9940 blocks on each drive and
    // 19880 on the pair.
    static_assert(kMirrorFree == 19880);
    ExpectValues(
        example, [](const std::string& ctr) { return Array(ctr, 1); },
        [](const std::string&) -> std::vector<Value> {
            return {{"8 13", "B"}, {"8 151", "1"}, {"4 248", std::to_string(kMirrorFree)}};
        });
    ExpectValues(
        DegradedMachine(), [](const std::string& ctr) { return Array(ctr, 2); },
        [](const std::string&) -> std::vector<Value> {
            // Compared with array 0 of the example machine, id 224 changes from 88 to 42 and id
            // 138 from 179 to 85.
            return {{"8 13", "C"}, {"2 224", "42"}, {"2 138", "85"}};
        });
}

TEST_F(FocusedObjectsChainTest, ATapeAnswersItsAddressTextsAndStatusAndNoArrayValue) {
    const std::string machine = ExampleMachineWith(
        "device = bus=1 target=6 type=1 vendor=\"TARVEX  \" product=\"DAT TAPE\" revision=\"1.0\"\n");
    ExpectValues(
        machine, [](const std::string& ctr) { return Child(ctr, &Glue::Focus::SetTapeDevice, 22); },
        [](const std::string&) -> std::vector<Value> {
            // Index 22 is bus 1, target 6: id 34 counts buses from one and answers "2", while id
            // 210 gives the target as it stands. The product text is padded to 16 characters. Ids
            // that belong to arrays answer an empty text, an empty list or 0.
            return {{"8 34", "2"},        {"8 210", "6"},  {"8 52", "DAT TAPE        "},
                    {"8 53", "TARVEX  "}, {"2 224", "88"}, {"2 90", "85"},
                    {"2 91", "85"},       {"2 99", "85"},  {"2 100", "85"},
                    {"8 13", ""},         {"8 246", ""},   {"8 151", ""},
                    {"7 187", "[]"},      {"7 219", "[]"}, {"2 95", "0"},
                    {"2 138", "0"},       {"2 117", "0"},  {"4 248", "0"}};
        });
}

TEST_F(FocusedObjectsChainTest, AFailedDriveAnswersFixedValuesAndAHealthyOneItsIdentity) {
    // 1:3 failed in no logical drive (the example machine), and failed as a member.
    for (const std::string& machine : {vlm::support::ReadFile(VLM_EXAMPLE_MACHINE), DegradedMachine()}) {
        // The text's length serves as a short label for the machine; the whole text would flood
        // the trace.
        SCOPED_TRACE(machine.size());
        ExpectValues(
            machine, [](const std::string& ctr) { return Drive(ctr, 19); },
            [](const std::string&) -> std::vector<Value> {
                // Both kinds of failure must give the same answers. Identity and size are replaced
                // by fixed values, but the address still comes from the index: 19 is bus 1, target
                // 3, answered as "2" and "3".
                return {{"8 191", "???"}, {"8 80", "???"},  {"4 65", "0"},    {"2 224", "42"}, {"2 172", "167"},
                        {"2 4", "167"},   {"2 183", "167"}, {"2 236", "167"}, {"8 34", "2"},   {"8 210", "3"},
                        {"2 90", "85"},   {"2 91", "85"},   {"2 99", "85"},   {"2 100", "85"}};
            });
    }
    ExpectValues(
        vlm::support::ReadFile(VLM_EXAMPLE_MACHINE), [](const std::string& ctr) { return Drive(ctr, 1); },
        [](const std::string&) -> std::vector<Value> {
            // The padded vendor and the product make 18 characters, filled with 22 spaces to 40.
            return {{"8 191", "TARVEX  BD0366A4C5" + std::string(22, ' ')},
                    {"8 80", "HPB7    "},
                    {"4 65", "71132960"},
                    {"2 224", "88"},
                    {"2 172", "60"},
                    {"8 34", "1"},
                    {"8 210", "1"},
                    {"2 134", "85"}};
        });
}

std::string Logical(const std::string& array, int number) {
    return Child(array, &Glue::Focus::SetLogicalDrive, number);
}

TEST_F(FocusedObjectsChainTest, ALogicalDriveAnswersItsConfigurationStatusAndFailedMembers) {
    ExpectValues(
        vlm::support::ReadFile(VLM_EXAMPLE_MACHINE), [](const std::string& ctr) { return Logical(Array(ctr, 0), 0); },
        [](const std::string&) -> std::vector<Value> {
            // Logical drives are counted from one in id 146, so number 0 answers "1" and number 2,
            // on the degraded machine, "3".
            return {{"8 146", "1"},   {"8 1", "1"},    {"2 196", "126"}, {"4 225", "32"},
                    {"2 117", "179"}, {"2 224", "88"}, {"7 77", "[]"},   {"2 160", "24"},
                    {"2 90", "85"},   {"2 128", "85"}, {"2 133", "85"},  {"4 65", "20480000"}};
        });
    ExpectValues(
        DegradedMachine(), [](const std::string& ctr) { return Logical(Array(ctr, 2), 2); },
        [](const std::string& ctr) -> std::vector<Value> {
            // The failed member is named under the controller, without the array in its key,
            // unlike the member list of an array.
            return {{"8 146", "3"}, {"2 224", "25"}, {"7 77", "[" + Drive(ctr, 19) + "]"}};
        });
}

TEST_F(FocusedObjectsChainTest, ProgressStaysWithinZeroAndAHundred) {
    // Logical drive 0 holds 20480000 blocks, 10240000 on each drive.
    struct Case {
        const char* name;
        std::string left;
        std::string rebuild;  // 201 over the size per drive
        std::string expand;   // 71 over the size
    };
    // Each expected number is the percentage left times 256 plus the percentage done, both rounded
    // down. With 2560000 left, 25 percent of 10240000 remains, so 25 * 256 + 75 = 6475; of
    // 20480000 it is 12.5 percent, so 12 * 256 + 87 = 3159. More left than the total is held at
    // 100 percent left and 0 done, which gives 25600.
    const Case cases[] = {
        {"a quarter of the size per drive left", "2560000", "6475", "3159"},
        {"a quarter of the size left", "5120000", "12850", "6475"},
        {"nothing left", "0", "100", "100"},
        {"more left than either total", "30000000", "25600", "25600"},
        {"exactly the size per drive left", "10240000", "25600", "12850"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
        // Has to match the line in the example machine exactly, because the status is inserted
        // right after it.
        const std::string line = "logical = number=0 raid=3 drives=0:0,0:1,0:2 stripe=32 size=20480000";
        machine.insert(machine.find(line) + line.size(), " status=5 left=" + c.left);
        ExpectValues(
            machine, [](const std::string& ctr) { return Logical(Array(ctr, 0), 0); },
            [&](const std::string&) -> std::vector<Value> {
                return {{"6 201", c.rebuild}, {"6 71", c.expand}};
            });
    }
    // A status read that fails counts as nothing left.
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    const std::string line = "logical = number=0 raid=3 drives=0:0,0:1,0:2 stripe=32 size=20480000";
    // The same amount left gave 6475 and 3159 above, so an answer of 100 for both shows that this
    // value was not read.
    machine.insert(machine.find(line) + line.size(), " status=5 left=2560000");
    ExpectValues(
        machine, [](const std::string& ctr) { return Logical(Array(ctr, 0), 0); },
        [](const std::string&) -> std::vector<Value> {
            return {{"6 201", "100"}, {"6 71", "100"}};
        },
        [this] {
            // The fault goes in as the first entry under "[machine]". It is written only after the
            // step has built its services, so it meets the status read made for the progress.
            std::string failing = Machine();
            failing.insert(failing.find("\n", failing.find("[machine]")) + 1,
                           "fault = op=bmic:0x12 controller=0 unit=0 command-status=3\n");
            WriteMachine(failing);
        });
}

}  // namespace
