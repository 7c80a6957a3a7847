// The focused-item service over the real chain on copies of the example
// machine: the values of a focused array, tape device and physical drive.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ServiceChainTest.h"
#include "ServiceProbe.h"
#include "base/Focussable.h"
#include "dialog/glue/Focus.h"
#include "dialog/glue/LIFORelease.h"
#include "engine/DiscoveryEngine.h"
#include "factory/ServiceFactory.h"

namespace {

using Lines = std::vector<std::string>;
using Service::Testing::ServiceProbe;

std::string Join(const std::vector<std::string>& keys) {
    std::string text = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) text += (i ? "," : "") + keys[i];
    return text + "]";
}

std::string Child(const std::string& parent, void (Glue::Focus::*set)(int), int number) {
    Glue::Focus focus(parent);
    (focus.*set)(number);
    return focus.GetKey();
}

struct Value {
    std::string get;  // "<kind> <id>"
    std::string want;
};

class FocusedObjectsChainTest : public ServiceChainTest {
protected:
    // Over the machine given: the values of the object that the key made by
    // `key` from the first controller's image key names.
    void ExpectValues(const std::string& machine, const std::function<std::string(const std::string&)>& key,
                      const std::function<std::vector<Value>(const std::string&)>& values) {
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
                CountedHandle<Service::GetService> handle = factory->CreateGetService(21, focus, error);
                auto* focussable = dynamic_cast<Service::Focussable*>(handle.Get());
                ASSERT_NE(focussable, nullptr);
                const std::string ctr = focussable->GetFocusKey();
                ASSERT_EQ(ctr.rfind("CTR", 0), 0u) << ctr;

                std::string script = "step A " + discovered + "\nfocus 21 " + key(ctr) + "\n";
                Lines want = {"factory concrete 0", "get 21 error 0"};
                for (const Value& value : values(ctr)) {
                    script += "get 21 " + value.get + "\n";
                    want.push_back("21 " + value.get + " = " + value.want);
                }
                ServiceProbe probe;
                EXPECT_EQ(probe.Run(script), want);
            }
            Glue::LIFOReleaser::ReleaseAll();
        });
    }
};

std::string Array(const std::string& ctr, int number) { return Child(ctr, &Glue::Focus::SetArray, number); }
std::string Drive(const std::string& parent, int index) {
    return Child(parent, &Glue::Focus::SetPhysicalDrive, index);
}

TEST_F(FocusedObjectsChainTest, AnArrayAnswersItsLetterListsFlagsAndUnusedSpace) {
    const std::string example = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    ExpectValues(example, [](const std::string& ctr) { return Array(ctr, 0); },
                 [](const std::string& ctr) -> std::vector<Value> {
                     const std::string a = Array(ctr, 0);
                     return {{"8 13", "A"},    {"8 246", "A"},
                             {"2 90", "179"},  {"8 151", "1"},
                             {"7 187", Join({Drive(a, 0), Drive(a, 1), Drive(a, 2)})},
                             {"7 219", "[]"},  {"2 95", "85"},
                             {"2 138", "179"}, {"2 224", "88"},
                             {"2 117", "179"}, {"4 248", "182678880"}};
                 });
    ExpectValues(example, [](const std::string& ctr) { return Array(ctr, 1); },
                 [](const std::string&) -> std::vector<Value> { return {{"8 13", "B"}, {"8 151", "1"}}; });
    ExpectValues(DegradedMachine(), [](const std::string& ctr) { return Array(ctr, 2); },
                 [](const std::string&) -> std::vector<Value> {
                     return {{"8 13", "C"}, {"2 224", "42"}, {"2 138", "85"}};
                 });
}

TEST_F(FocusedObjectsChainTest, ATapeAnswersItsAddressTextsAndStatusAndNoArrayValue) {
    const std::string machine = ExampleMachineWith(
        "device = bus=1 target=6 type=1 vendor=\"TARVEX  \" product=\"DAT TAPE\" revision=\"1.0\"\n");
    ExpectValues(machine, [](const std::string& ctr) { return Child(ctr, &Glue::Focus::SetTapeDevice, 22); },
                 [](const std::string&) -> std::vector<Value> {
                     return {{"8 34", "2"},   {"8 210", "6"},  {"8 52", "DAT TAPE        "}, {"8 53", "TARVEX  "},
                             {"2 224", "88"}, {"2 90", "85"},  {"2 91", "85"},       {"2 99", "85"},
                             {"2 100", "85"}, {"8 13", ""},    {"8 246", ""},        {"8 151", ""},
                             {"7 187", "[]"}, {"7 219", "[]"}, {"2 95", "0"},        {"2 138", "0"},
                             {"2 117", "0"},  {"4 248", "0"}};
                 });
}

TEST_F(FocusedObjectsChainTest, AFailedDriveAnswersFixedValuesAndAHealthyOneItsIdentity) {
    ExpectValues(DegradedMachine(), [](const std::string& ctr) { return Drive(ctr, 19); },
                 [](const std::string&) -> std::vector<Value> {
                     return {{"8 191", "???"}, {"8 80", "???"},  {"4 65", "0"},    {"2 224", "42"},
                             {"2 172", "167"}, {"2 4", "167"},   {"2 183", "167"}, {"2 236", "167"},
                             {"8 34", "2"},    {"8 210", "3"},   {"2 90", "85"},   {"2 91", "85"},
                             {"2 99", "85"},   {"2 100", "85"}};
                 });
    ExpectValues(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE), [](const std::string& ctr) { return Drive(ctr, 1); },
                 [](const std::string&) -> std::vector<Value> {
                     return {{"8 191", "TARVEX  BD0366A4C5" + std::string(22, ' ')}, {"8 80", "HPB7    "}, {"4 65", "71132960"},
                             {"2 224", "88"},                 {"2 172", "60"},  {"8 34", "1"},
                             {"8 210", "1"},                  {"2 134", "85"}};
                 });
}

}  // namespace
