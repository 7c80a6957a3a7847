// The discovery service and the focused-item service over the real chain on
// copies of the example machine: the discovered controllers and the values
// of the one in focus, discovery run again, the controller values of the
// focused-item service with command data the machine file stores, focus
// keys that name nothing the controller holds, and the dispatch of every
// value id by its kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CommandChain.h"
#include "ServiceChainTest.h"
#include "ServiceProbe.h"
#include "base/ErrorService.h"
#include "base/Focussable.h"
#include "base/Hierarchy.h"
#include "common/ServiceIds.h"
#include "glue/LIFORelease.h"
#include "engine/DiscoveryEngine.h"
#include "factory/ServiceFactory.h"
#include "model/node/controller/QScsiController.h"

namespace {

using Lines = std::vector<std::string>;
using Service::Testing::ServiceProbe;

// Writes keys the way the probe prints a string list, so expected lines can be put together from
// real keys. The comma goes before each item but the first: two keys give "[a,b]" and none gives
// "[]".
std::string Join(const std::vector<std::string>& keys) {
    std::string text = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) text += (i ? "," : "") + keys[i];
    return text + "]";
}

// The services of one request step on the first controller, built directly
// through the factory.
struct DirectServices {
    // The factory is made in the body because its creation reports into error. A caller checks
    // error.GetCode() before relying on the factory.
    explicit DirectServices(const std::string& focusKey) : focus(focusKey) {
        factory = Service::CreateServiceFactory(Glue::User("A"), focus, Glue::StateTag(), error);
    }
    // Reports into the same error object as the constructor and uses the same focus for the
    // service as for the factory.
    CountedHandle<Service::GetService> Get(int serviceId) { return factory->CreateGetService(serviceId, focus, error); }

    // Members are destroyed in reverse order, so the factory goes before the error and the focus
    // it was created with.
    Glue::Focus focus;
    JError error;
    std::unique_ptr<Service::ServiceFactory> factory;
};

// The key the focused-item service of a request on the discovered
// controller is built for: the controller's key in its image.
std::string ImageKeyOf(const std::string& discoveredKey) {
    // Gives an empty string when the service is not focussable. The tests that take their base key
    // from here and assert the "CTR" prefix then stop at once.
    DirectServices services(discoveredKey);
    CountedHandle<Service::GetService> handle = services.Get(ServiceId::kFocussableID);
    auto* focussable = dynamic_cast<Service::Focussable*>(handle.Get());
    return focussable ? focussable->GetFocusKey() : "";
}

// Gives every test the example machine and one finished discovery. A test that needs another
// machine writes it again before calling AfterDiscovery.
class DiscoveryFocusChainTest : public ServiceChainTest {
protected:
    // The base set-up runs first, then the machine file is written.
    void SetUp() override {
        ServiceChainTest::SetUp();
        WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    }

    // Runs the scenario in a child after one discovery, with the focus keys
    // of the discovered controllers in the engine's order.
    void AfterDiscovery(const std::function<void(ServiceProbe&, const std::vector<std::string>&)>& scenario) const {
        // Discovery and the scenario both run inside the child, so the keys are collected there
        // and passed by reference.
        InChild([&] {
            // The context is handed over here; the last test later asks for the instance without
            // one.
            DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
            engine.Discover();
            std::vector<std::string> keys;
            for (auto key = engine.ControllersBegin(); key != engine.ControllersEnd(); ++key)
                keys.push_back(key->GetFocus().GetKey());
            // Scenarios index keys[0] and keys[1] unchecked, so a wrong count has to end the run
            // here. Inside a lambda the assertion returns from the lambda only.
            ASSERT_EQ(keys.size(), 3u);
            {
                // The inner block ends the probe's life before ReleaseAll runs, so the probe gives
                // up what it holds first.
                ServiceProbe probe;
                scenario(probe, keys);
            }
            Glue::LIFOReleaser::ReleaseAll();
        });
    }
};

// Compares three situations: no focus, each controller in focus in turn, and the list after a
// second discovery.
TEST_F(DiscoveryFocusChainTest, DiscoveryListsTheControllersAndDescribesTheOneInFocus) {
    AfterDiscovery([](ServiceProbe& probe, const std::vector<std::string>& keys) {
        const Lines unfocused =
            probe.Run("step A -\nget 17 7 61\nget 17 7 62\nget 17 8 79\nget 17 2 49\nget 17 8 212\n");
        // Without a focus the controller list is still complete, while the values of a single
        // controller fall back to 0 or an empty string.
        EXPECT_EQ(unfocused, (Lines{"factory concrete 0", "get 17 error 0", "17 7 61 = " + Join(keys), "17 7 62 = []",
                                    "17 8 79 = ", "17 2 49 = 0", "17 8 212 = "}));

        // The probe reports "get 17 error 0" once for the whole step, so the focus line and the
        // reads after it work on one service. The focus line therefore has to come first.
        const Lines first = probe.Run("step A -\nfocus 17 " + keys[0] +
                                      "\nget 17 2 224\nget 17 2 49\nget 17 2 120\nget 17 2 83\nget 17 2 93\n"
                                      "get 17 2 94\nget 17 8 213\nget 17 8 79\n");
        EXPECT_EQ(first,
                  (Lines{"factory concrete 0", "get 17 error 0", "17 2 224 = 88", "17 2 49 = 98", "17 2 120 = 85",
                         "17 2 83 = 85", "17 2 93 = 85", "17 2 94 = 179", "17 8 213 = 2", "17 8 79 = "}));

        // Exactly one of the three is the external controller.
        int external = 0;
        // Each key gets a step of its own, so no focus carries over from one controller to the
        // next.
        for (const std::string& key : keys) {
            SCOPED_TRACE(key);
            const Lines got = probe.Run("step A -\nfocus 17 " + key + "\nget 17 2 83\nget 17 2 93\nget 17 8 33\n");
            // Value 83 tells the external controller apart: it answers 179 there, while the first
            // controller answered 85 above.
            if (ValueOf(got, "17 2 83") != "179") continue;
            ++external;
            EXPECT_EQ(ValueOf(got, "17 2 93"), "179");
            // The name the external controller's parameters carry.
            EXPECT_EQ(ValueOf(got, "17 8 33"), "CHS7700-0042");
        }
        // The count also proves that the checks behind the continue ran; without it, a run in
        // which no controller answered 179 would pass.
        EXPECT_EQ(external, 1);

        // Action 30 repeats the discovery in the same process. The list must come back with the
        // same keys in the same order.
        const Lines again = probe.Run("step A -\nset 17 30 1\nget 17 7 61\n");
        EXPECT_EQ(again, (Lines{"factory concrete 0", "set 17 error 0", "run 17 30 1", "  hook1 30", "get 17 error 0",
                                "17 7 61 = " + Join(keys)}));
    });
}

// Service 18 must give the unfocused answers of service 17, yet expose another interface: an error
// list in place of focus and hierarchy.
TEST_F(DiscoveryFocusChainTest, TheErrorFaceAnswersTheSameValuesAndAnEmptyErrorList) {
    AfterDiscovery([](ServiceProbe& probe, const std::vector<std::string>& keys) {
        // The focus line comes last because service 18 refuses it; the probe then prints "not
        // focussable" and no value depends on it.
        const Lines got = probe.Run(
            "step A -\nget 18 7 61\nget 18 7 62\nget 18 8 79\nget 18 2 49\nget 18 8 212\n"
            "focus 18 " +
            keys[0] + "\n");
        EXPECT_EQ(got, (Lines{"factory concrete 0", "get 18 error 0", "18 7 61 = " + Join(keys), "18 7 62 = []",
                              "18 8 79 = ", "18 2 49 = 0", "18 8 212 = ", "not focussable"}));

        // The probe shows text only, so the service is created directly here to look at its
        // interfaces through dynamic_cast.
        JError error;
        auto factory = Service::CreateServiceFactory(Glue::User("A"), Glue::Focus(), Glue::StateTag(), error);
        ASSERT_EQ(error.GetCode(), 0);
        CountedHandle<Service::GetService> errors =
            factory->CreateGetService(ServiceId::kDiscoveryErrors, Glue::Focus(), error);
        ASSERT_NE(errors.Get(), nullptr);
        EXPECT_TRUE(errors.Get()->IsValid());
        auto* face = dynamic_cast<Service::ErrorService*>(errors.Get());
        ASSERT_NE(face, nullptr);
        // Equal begin and end mean an empty range: this discovery left no errors to walk.
        EXPECT_TRUE(face->Begin() == face->End());
        // A null result is what is wanted in both casts: the error face must not pass for a
        // focussable or hierarchical service.
        EXPECT_EQ(dynamic_cast<Service::Focussable*>(errors.Get()), nullptr);
        EXPECT_EQ(dynamic_cast<Service::Hierarchy*>(errors.Get()), nullptr);
        // The counterpart: the plain discovery service can be focused but offers no error list.
        CountedHandle<Service::GetService> focussable =
            factory->CreateGetService(ServiceId::kDiscovery, Glue::Focus(), error);
        EXPECT_EQ(dynamic_cast<Service::ErrorService*>(focussable.Get()), nullptr);
        EXPECT_NE(dynamic_cast<Service::Focussable*>(focussable.Get()), nullptr);
    });
}

// The step is opened with the discovery key, but the drive lists come back as keys below the
// controller's image key, so the expected keys are built from that one.
TEST_F(DiscoveryFocusChainTest, TheFocusedControllerAnswersItsValues) {
    AfterDiscovery([](ServiceProbe& probe, const std::vector<std::string>& keys) {
        const std::string& first = keys[0];
        const std::string built = ImageKeyOf(first);
        // A search from the end limited to position 0 can only match at the start, which makes
        // this a prefix test. An empty key fails it too.
        ASSERT_EQ(built.rfind("CTR", 0), 0u) << built;
        std::vector<std::string> drives, unassigned;
        // A drive's index is its bus times 16 plus its target: 0:3 is 3, 1:2 is 18 and 1:3 is 19.
        // The eight drives therefore sit at 0 to 3 and 16 to 19.
        for (int index : {0, 1, 2, 3, 16, 17, 18, 19}) {
            // Each key starts from a fresh copy of the controller's focus, so no drive level is
            // left over from the previous index.
            Glue::Focus focus(built);
            focus.SetPhysicalDrive(index);
            drives.push_back(focus.GetKey());
            // Neither logical drive uses 0:3, 1:2 or the failed 1:3.
            if (index == 3 || index >= 18) unassigned.push_back(focus.GetKey());
        }
        const Lines got = probe.Run("step A " + first +
                                    "\nget 21 8 11\nget 21 8 151\nget 21 8 188\nget 21 7 187\nget 21 7 242\n"
                                    "get 21 2 112\nget 21 8 80\nget 21 2 35\nget 21 8 213\nget 21 6 36\n"
                                    "get 21 4 199\nget 21 4 250\nget 21 2 29\nget 21 2 113\nget 21 2 49\n"
                                    "get 21 4 65\n");
        // The answers follow the order of the script. The count of 8 under id 188 agrees with the
        // eight keys listed under 187, and 242 holds just the three unassigned ones.
        EXPECT_EQ(got, (Lines{"factory concrete 0", "get 21 error 0", "21 8 11 = 2", "21 8 151 = 2", "21 8 188 = 8",
                              "21 7 187 = " + Join(drives), "21 7 242 = " + Join(unassigned), "21 2 112 = 85",
                              "21 8 80 = 2.84", "21 2 35 = 96", "21 8 213 = 2", "21 6 36 = 12850", "21 4 199 = 131072",
                              "21 4 250 = 131072", "21 2 29 = 88", "21 2 113 = 179", "21 2 49 = 98", "21 4 65 = 0"}));
    });
}

// Each case changes the first controller's entry in the machine file and reads back the values
// that depend on it.
TEST_F(DiscoveryFocusChainTest, StoredCommandDataChangesTheControllerValues) {
    struct Case {
        const char* name;
        std::string lines;  // added to the first controller
        std::string script;
        Lines want;
    };
    // The unchanged machine answers 88 for id 29. A battery count of 0 leaves that as it is, while
    // the first two cases turn it into 42. The last case stores a surface delay of 100 and is
    // answered with 10.
    const Case cases[] = {
        {"no accelerator",
         StoredBlock(0xC1, {{210, 0}}),
         "get 21 2 29\nget 21 2 113\n",
         {"21 2 29 = 42", "21 2 113 = 85"}},
        {"more batteries than the status word holds",
         StoredBlock(0xC1, {{210, 0x80}, {40, 0xFF}, {41, 0xFF}, {42, 0xFF}, {43, 0xFF}}),
         "get 21 2 29\n",
         {"21 2 29 = 42"}},
        {"a battery count of 0", StoredBlock(0xC1, {{210, 0x04}}), "get 21 2 29\n", {"21 2 29 = 88"}},
        {"priorities",
         StoredBlock(0x64, {{14, 128}, {15, 100}}),
         "get 21 2 202\nget 21 2 72\n",
         {"21 2 202 = 55", "21 2 72 = 0"}},
        {"surface delay", "surface-delay = 100\n", "get 21 8 227\n", {"21 8 227 = 10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the machine written by SetUp. It must come before AfterDiscovery, whose
        // discovery then reads the changed file.
        WriteMachine(ExampleMachineWith(c.lines));
        AfterDiscovery([&](ServiceProbe& probe, const std::vector<std::string>& keys) {
            // A case names only its own answers; the two lines that open every such step are put
            // in front here.
            Lines want = {"factory concrete 0", "get 21 error 0"};
            want.insert(want.end(), c.want.begin(), c.want.end());
            EXPECT_EQ(probe.Run("step A " + keys[0] + "\n" + c.script), want);
        });
    }
}

TEST_F(DiscoveryFocusChainTest, TheOperatingSystemMapListsEachLogicalDriveByNumberPlusOne) {
    // The pairs arrive as one flat list, number first and device name second: logical drive 0
    // gives "1,/dev/cciss/c0d0".
    AfterDiscovery([](ServiceProbe& probe, const std::vector<std::string>& keys) {
        EXPECT_EQ(ValueOf(probe.Run("step A " + keys[0] + "\nget 21 7 154\n"), "21 7 154"),
                  "[1,/dev/cciss/c0d0,2,/dev/cciss/c0d1]");
    });
}

// A key is followed level by level. If a lower level is absent, the controller stays in focus and
// value 49 is 98; if the controller itself is not reached, it is 0.
TEST_F(DiscoveryFocusChainTest, KeysNamingNothingTheControllerHoldsKeepTheDeepestLevelThatExists) {
    AfterDiscovery([](ServiceProbe& probe, const std::vector<std::string>& keys) {
        const std::string first = ImageKeyOf(keys[0]);
        struct Case {
            const char* name;
            std::string key;
            std::string controllerName;  // 49 afterwards
        };
        // The first five keys begin with a valid controller and fail below it. The last three
        // never name the controller in its image form, so nothing stays in focus.
        const Case cases[] = {
            {"an absent array", first + "ARY0063-", "98"},
            {"an array beyond the container", first + "ARY0064-", "98"},
            {"a logical drive without its array", first + "LD0000-", "98"},
            {"a physical drive beyond the container", first + "PHY0070-", "98"},
            {"a tape no device has", first + "TAPE0005-", "98"},
            {"a key without levels", "", "0"},
            {"a key that does not parse", "XYZ", "0"},
            {"the discovery level alone", keys[0], "0"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The step already opens on the controller, so a 0 afterwards shows that the focus
            // line took that focus away. A lone "-" stands for the empty key in the script.
            EXPECT_EQ(probe.Run("step A " + keys[0] + "\nfocus 21 " + (c.key.empty() ? "-" : c.key) +
                                "\nget 21 2 49\nget 21 8 11\nget 21 4 65\n"),
                      (Lines{"factory concrete 0", "get 21 error 0", "21 2 49 = " + c.controllerName,
                             "21 8 11 = " + std::string(c.controllerName == "0" ? "" : "2"), "21 4 65 = 0"}));
        }
    });
}

// The answer of the id under the kind, as text; "" for an empty answer.
std::string AnswerText(Service::GetService& service, int kind, int id) {
    // A list is reduced to its length, which is enough to tell an answer from none and works for
    // every element type.
    auto list = [](const auto& values) { return values.empty() ? std::string() : std::to_string(values.size()); };
    // Zero counts as no answer, so a real value of 0 cannot be told from a missing one. The
    // callers therefore require empty text only where nothing may answer.
    auto number = [](auto value) { return value == 0 ? std::string() : std::to_string(value); };
    // The kinds are the second number of the probe's "get" lines: odd ones are lists and even ones
    // single values. "get 21 7 187" thus reads a string list and "get 21 8 80" one string.
    switch (kind) {
        case 1: return list(service.GetIntList(id));
        case 2: return number(service.GetInt(id));
        case 3: return list(service.GetQuadList(id));
        case 4: return number(service.GetQuad(id));
        case 5: return list(service.GetPercentList(id));
        case 6: return number(service.GetPercent(id));
        case 7: return list(service.GetStringList(id));
        default: return service.GetString(id);
    }
}

// One service is moved through a chain of focus keys. The values must follow each move, while
// GetFocusKey keeps returning the key it was built with.
TEST_F(DiscoveryFocusChainTest, SetFocusMovesTheStateButNotTheConstructionKey) {
    AfterDiscovery([](ServiceProbe&, const std::vector<std::string>& keys) {
        DirectServices services(keys[0]);
        ASSERT_EQ(services.error.GetCode(), 0);
        CountedHandle<Service::GetService> handle = services.Get(ServiceId::kFocussableID);
        ASSERT_NE(handle.Get(), nullptr);
        EXPECT_TRUE(handle.Get()->IsValid());
        auto* focussable = dynamic_cast<Service::Focussable*>(handle.Get());
        ASSERT_NE(focussable, nullptr);
        const std::string built = focussable->GetFocusKey();
        ASSERT_EQ(built.rfind("CTR", 0), 0u) << built;
        struct Step {
            std::string key;
            std::int32_t controllerName;
            // Stays 0 for steps that do not end on a drive.
            std::uint64_t driveSize = 0;  // of a focused physical or logical drive
        };
        // The steps run in order on the same service, so each also shows that the state before it
        // is gone. Array 0 exists and takes the focus off the controller level, giving 0; array 64
        // and the tape do not exist, so the controller remains and gives 98. The last step returns
        // to the controller after three keys that gave 0.
        const Step steps[] = {
            {built + "ARY0000-LD0000-", 0, 20480000},
            {built, 98},
            {built + "ARY0064-", 98},
            {"", 0},
            {built + "PHY0003-", 0, 71132960},
            {built + "TAPE0001-", 98},
            {built + "ARY0000-", 0},
            {"ARY0000-", 0},
            {keys[0] + "ARY0000-", 0},
            {built, 98},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.key);
            focussable->SetFocus(step.key);
            EXPECT_EQ(handle.Get()->GetInt(49), step.controllerName);
            EXPECT_EQ(handle.Get()->GetQuad(65), step.driveSize);
            // Checked after every step, including those whose key could not be followed.
            EXPECT_EQ(focussable->GetFocusKey(), built);
        }
    });
}

// Checks the value tables of the three services in full: each id under all eight kinds, with a
// different controller active throughout.
TEST_F(DiscoveryFocusChainTest, EveryValueIdAnswersUnderItsOwnKindOnlyAndRestoresTheActiveController) {
    AfterDiscovery([](ServiceProbe&, const std::vector<std::string>& keys) {
        struct Case {
            int serviceId;
            int kind;
            std::vector<int> ids;
        };
        // Services 17 and 18 share the same rows. Kinds 1, 3 and 5 have no row here, so every id
        // must come up empty under them.
        const Case cases[] = {
            {17, 2, {49, 83, 93, 120, 127, 224, 94, 131, 132}},
            {17, 7, {61, 62}},
            {17, 8, {33, 212, 213, 252, 79}},
            {18, 2, {49, 83, 93, 120, 127, 224, 94, 131, 132}},
            {18, 7, {61, 62}},
            {18, 8, {33, 212, 213, 252, 79}},
            {21, 2, {4,   5,   29,  35,  38,  39,  49,  72,  82,  83,  90,  91,  100, 93,  94,
                     95,  99,  104, 112, 113, 117, 119, 120, 126, 127, 128, 131, 132, 133, 134,
                     138, 160, 172, 183, 184, 196, 202, 204, 205, 207, 208, 224, 236}},
            {21, 4, {65, 199, 225, 235, 248, 250}},
            {21, 6, {36, 71, 201}},
            {21, 7, {77, 154, 187, 219, 242}},
            {21, 8, {7,   8,   13,  246, 11, 28,  30,  32,  33,  34,  41,  52,  53,  55,  64,  80,  110, 111, 101,
                     102, 103, 105, 106, 1,  146, 151, 185, 191, 188, 195, 206, 210, 211, 212, 213, 214, 227, 252}},
        };
        DirectServices services(keys[0]);
        ASSERT_EQ(services.error.GetCode(), 0);
        // The handles are stored under the service constants but looked up with the plain numbers
        // of the table, so the two must agree. A number without an entry would make operator[]
        // insert a default-constructed handle.
        std::map<int, CountedHandle<Service::GetService>> handles;
        for (int id : {ServiceId::kDiscovery, ServiceId::kDiscoveryErrors, ServiceId::kFocussableID})
            handles[id] = services.Get(id);
        // The cast to a reference throws if the service is not focussable, where a pointer cast
        // would give null. Service 17 is given its focus explicitly here; service 18 has none to
        // set.
        dynamic_cast<Service::Focussable&>(*handles[17].Get()).SetFocus(keys[0]);

        // Another controller is active before every value.
        std::unique_ptr<QScsiController> other = DiscoveryEngine::Instance().GetController(Glue::Focus(keys[1]));
        ASSERT_NE(other, nullptr);
        // The services were created for keys[0], so answering for it while keys[1] is active shows
        // whether a read puts the active controller back.
        ActivateController(*other);
        for (const Case& c : cases) {
            for (int id : c.ids) {
                SCOPED_TRACE("service " + std::to_string(c.serviceId) + " id " + std::to_string(id));
                Service::GetService& service = *handles[c.serviceId].Get();
                for (int kind = 1; kind <= 8; ++kind) {
                    SCOPED_TRACE(kind);
                    // The row lookup and the getter are checked separately: the row must be found
                    // under the id's own kind and no other.
                    EXPECT_EQ(Service::GetService::IsRowFound(service.FindRow(id, kind)), kind == c.kind);
                    const std::string answer = AnswerText(service, kind, id);
                    if (kind != c.kind) {
                        // Under its own kind an id may well answer 0 or an empty string, so the
                        // text is compared for the other kinds only.
                        EXPECT_EQ(answer, "");
                    }
                    // Checked after each read, so the trace names the exact service, id and kind
                    // that left another controller active.
                    EXPECT_TRUE(other->IsActive());
                }
            }
        }
        // The unknown id is nowhere.
        for (int kind = 1; kind <= 8; ++kind) {
            // Id 243 is in none of the rows above, and each getter has to return its empty value
            // for it.
            for (int id : {ServiceId::kDiscovery, ServiceId::kDiscoveryErrors, ServiceId::kFocussableID})
                EXPECT_EQ(AnswerText(*handles[id].Get(), kind, 243), "");
        }
    });
}

}  // namespace
