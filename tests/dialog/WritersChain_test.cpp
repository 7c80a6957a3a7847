// The page writers over the real chain on a copy of the example machine:
// the controller items of the discovered controllers (discovery service) and
// of the first controller (focused-item service), run in node. The external
// controller's box name carries script and server markup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandChain.h"
#include "base/Focussable.h"
#include "dialog/PresentationWriter.h"
#include "dialog/glue/LIFORelease.h"
#include "dialog/testing/NodeRunner.h"
#include "engine/DiscoveryEngine.h"
#include "factory/ServiceFactory.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kHostile = "a\"b</script><!#x>";

// The example machine with the external controller's chassis name replaced.
std::string MachineWithHostileBoxName() {
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    const std::string line = "chassis-serial = \"CHS7700-0042\"";
    const std::size_t at = machine.find(line);
    if (at != std::string::npos) machine.replace(at, line.size(), "chassis-serial = \"a\\\"b</script><!#x>\"");
    return machine;
}

class WritersChainTest : public CommandChainTest {
protected:
    void SetUp() override {
        CommandChainTest::SetUp();
        WriteMachine(MachineWithHostileBoxName());
    }
};

TEST_F(WritersChainTest, ControllerItemsNameWhatTheMachineFileSays) {
    ASSERT_EQ(std::system("command -v node >/dev/null 2>&1"), 0) << "node is missing: run scripts/deps";
    InChild([] {
        DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
        engine.Discover();
        std::vector<std::string> keys;
        for (auto key = engine.ControllersBegin(); key != engine.ControllersEnd(); ++key)
            keys.push_back(key->GetFocus().GetKey());
        ASSERT_EQ(keys.size(), 3u);
        DialogTesting::ScriptOutput out;
        {
            JError error;
            const Glue::Focus first(keys[0]);
            auto factory = Service::CreateServiceFactory(Glue::User("A"), first, Glue::StateTag(), error);
            ASSERT_EQ(error.GetCode(), 0);
            const ServiceHandle discovery = factory->CreateGetService(17, first, error);
            const ServiceHandle focused = factory->CreateGetService(21, first, error);
            ASSERT_EQ(error.GetCode(), 0);
            ASSERT_NE(AsFocussable(focused), nullptr);
            const std::string imageKey = AsFocussable(focused)->GetFocusKey();

            PresentationWriter writer(out);
            writer.Emit(JsDeclareArray("option"));
            for (std::size_t i = 0; i < keys.size(); ++i)
                writer.WriteControllerItem(JsIndex("option", static_cast<std::uint32_t>(i)), keys[i], discovery);
            writer.WriteItem(JsIndex("option", 3), imageKey, focused);
        }
        Glue::LIFOReleaser::ReleaseAll();

        for (const std::string& line : out.lines) {
            EXPECT_EQ(line.find("<!#"), std::string::npos) << line;
            EXPECT_EQ(line.find("</script"), std::string::npos) << line;
        }
        const Lines got = DialogTesting::RunInNode(
            out.script,
            "for (const o of context.option) console.log(o.itemType + ' ' + o.isFibre + ' ' + o.slot + ' ' +"
            " o.serialnumber + ' ' + render(o.name));\n");
        ASSERT_EQ(got.size(), 4u) << out.script;
        // The first controller, by discovery and in its image: slot 2, no serial number shown.
        EXPECT_EQ(got[0], "0 false 2 undefined [PX_TAG_CONTROLLER_NAME_SLOT]|[PX_TAG_PCI_TAMSK]|2");
        EXPECT_EQ(got[3], got[0]);
        // Exactly one is named by its box, whose name comes back as its text, HTML-escaped.
        int boxes = 0;
        for (const std::string& line : got)
            if (line.find("[PX_TAG_CONTROLLER_NAME_BOX]") != std::string::npos) {
                ++boxes;
                EXPECT_NE(line.find("|a&quot;b&lt;/script&gt;&lt;!#x&gt;"), std::string::npos) << line;
            }
        EXPECT_EQ(boxes, 1) << out.script;
    });
}

}  // namespace
