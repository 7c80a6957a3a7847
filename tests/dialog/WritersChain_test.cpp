// The page writers over the real chain on a copy of the example machine:
// the controller items of the discovered controllers (discovery service) and
// of the first controller (focused-item service), every object of the first
// controller's tree, and the external controller with a box name set through
// the model and its host adapters (selective storage presentation service),
// run in node. The box names carry script and server markup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandChain.h"
#include "base/Focussable.h"
#include "base/Hierarchy.h"
#include "common/ServiceIds.h"
#include "dialog/PresentationWriter.h"
#include "glue/LIFORelease.h"
#include "dialog/testing/NodeRunner.h"
#include "engine/ControllerImageContext.h"
#include "engine/DiscoveryEngine.h"
#include "engine/Images.h"
#include "factory/ServiceFactory.h"
#include "model/node/controller/QScsiController.h"
#include "model/parts/ValueHolders.h"

namespace {

using Lines = std::vector<std::string>;

// The text holds a double quote, a closing script tag and the opening of a server tag, so a single
// name tries each kind of markup at once. The machine file and the expected results below spell
// out the same text in their own escaping, so a change here has to be repeated there.
const std::string kHostile = "a\"b</script><!#x>";

// The example machine with the external controller's chassis name replaced.
std::string MachineWithHostileBoxName() {
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    const std::string line = "chassis-serial = \"CHS7700-0042\"";
    // If the line is absent the machine goes out unchanged, without an error at this point. The
    // controller-item test then reports it, because the escaped name is not found in its output.
    const std::size_t at = machine.find(line);
    // The value stands between quotes in the machine file, so its own quote needs a backslash
    // there, and the C++ literal escapes both characters again: \\\" here is \" in the file and a
    // bare quote in the name.
    if (at != std::string::npos) machine.replace(at, line.size(), "chassis-serial = \"a\\\"b</script><!#x>\"");
    return machine;
}

class WritersChainTest : public CommandChainTest {
protected:
    // Tests that need another machine call WriteMachine again before InChild, which replaces what
    // is written here.
    void SetUp() override {
        CommandChainTest::SetUp();
        WriteMachine(MachineWithHostileBoxName());
    }
};

TEST_F(WritersChainTest, ControllerItemsNameWhatTheMachineFileSays) {
    // The shell returns 0 if it finds node. The assertion stands first because the whole test
    // depends on running the script that the writer produced.
    ASSERT_EQ(std::system("command -v node >/dev/null 2>&1"), 0) << "node is missing: run scripts/deps";
    InChild([] {
        DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
        engine.Discover();
        std::vector<std::string> keys;
        // The keys are copied in discovery order, so position i here is also option[i] in the
        // script and line i of the node output.
        for (auto key = engine.ControllersBegin(); key != engine.ControllersEnd(); ++key)
            keys.push_back(key->GetFocus().GetKey());
        // The focused item is written to option[3] further down, which is the next free index just
        // because three controllers were found.
        ASSERT_EQ(keys.size(), 3u);
        DialogTesting::ScriptOutput out;
        {
            JError error;
            const Glue::Focus first(keys[0]);
            auto factory = Service::CreateServiceFactory(Glue::User("A"), first, Glue::StateTag(), error);
            ASSERT_EQ(error.GetCode(), 0);
            // Discovery is created with the first controller's focus, yet it is asked for the
            // items of all three keys below. The focused service is used for the first controller
            // alone.
            const ServiceHandle discovery = factory->CreateGetService(ServiceId::kDiscovery, first, error);
            const ServiceHandle focused = factory->CreateGetService(ServiceId::kFocussableID, first, error);
            ASSERT_EQ(error.GetCode(), 0);
            ASSERT_NE(AsFocussable(focused), nullptr);
            // The fourth item uses the key that the focused service reports, not keys[0]. The two
            // items must still read the same, as the comparison of got[3] with got[0] demands.
            const std::string imageKey = AsFocussable(focused)->GetFocusKey();

            PresentationWriter writer(out);
            // The array has to exist before the items are assigned to its elements. Its name is
            // fixed by the reader script, which loops over context.option.
            writer.Emit(JsDeclareArray("option"));
            for (std::size_t i = 0; i < keys.size(); ++i)
                writer.WriteControllerItem(JsIndex("option", static_cast<std::uint32_t>(i)), keys[i], discovery);
            // WriteItem takes the place of WriteControllerItem here, so comparing the result with
            // option[0] also shows that both calls give the same controller item.
            writer.WriteItem(JsIndex("option", 3), imageKey, focused);
        }
        // The factory, the service handles and the writer ended with the block above, so the
        // release comes after their last use. The script text survives because out was declared
        // outside that block.
        Glue::LIFOReleaser::ReleaseAll();

        // The script source is searched before it is run, since an HTML parser ends a script
        // element at the first closing tag, even one inside a string literal.
        for (const std::string& line : out.lines) {
            EXPECT_EQ(line.find("<!#"), std::string::npos) << line;
            EXPECT_EQ(line.find("</script"), std::string::npos) << line;
        }
        // One line is printed for each item, in index order. A property that was not set prints as
        // undefined: "0 false 2 undefined" is item type 0, not Fibre, slot 2 and no serial number.
        const Lines got = DialogTesting::RunInNode(
            out.script,
            "for (const o of context.option) console.log(o.itemType + ' ' + o.isFibre + ' ' + o.slot + ' ' +"
            " o.serialnumber + ' ' + render(o.name));\n");
        // Three discovered items and the focused one. The check is fatal because got[0] and got[3]
        // are read next.
        ASSERT_EQ(got.size(), 4u) << out.script;
        // The first controller, by discovery and in its image: slot 2, no serial number shown.
        EXPECT_EQ(got[0], "0 false 2 undefined [PX_TAG_CONTROLLER_NAME_SLOT]|[PX_TAG_PCI_TAMSK]|2");
        EXPECT_EQ(got[3], got[0]);
        // Exactly one is named by its box, whose name comes back as its text, HTML-escaped.
        int boxes = 0;
        // The first controller appears twice in the output, so if it were named by its box the
        // count would be 2 and not 1.
        for (const std::string& line : got)
            if (line.find("[PX_TAG_CONTROLLER_NAME_BOX]") != std::string::npos) {
                ++boxes;
                // The leading bar pins the start of the name: it separates the parts of a rendered
                // name, so nothing may stand between it and the first character of the box name.
                EXPECT_NE(line.find("|a&quot;b&lt;/script&gt;&lt;!#x&gt;"), std::string::npos) << line;
            }
        EXPECT_EQ(boxes, 1) << out.script;
    });
}

// The objects of a controller's tree, in the order sent, with their kind.
class TreeRecorder : public Service::HierarchyReceiver {
public:
    // These values are the recorder's own and differ from the item types in the script:
    // kUnassignedDrive is 4 here while its item prints 6, and kUnusedSpace is 6 here while its
    // item prints 4.
    enum Kind { kController, kArray, kLogicalDrive, kArrayDrive, kUnassignedDrive, kTape, kUnusedSpace };
    struct Node {
        Kind kind;
        std::string key;
    };
    // Each override drops the service value and keeps the key as a string of its own, so the nodes
    // stay usable after the walk has ended.
    void ReportController(ServiceValue, std::string key) override { nodes.push_back({kController, key}); }
    void ReportArray(ServiceValue, std::string key) override { nodes.push_back({kArray, key}); }
    void ReportLogicalDrive(ServiceValue, std::string key) override { nodes.push_back({kLogicalDrive, key}); }
    void ReportArrayDrive(ServiceValue, std::string key) override { nodes.push_back({kArrayDrive, key}); }
    void ReportUnassignedDrive(ServiceValue, std::string key) override { nodes.push_back({kUnassignedDrive, key}); }
    void ReportTapeDrive(ServiceValue, std::string key) override { nodes.push_back({kTape, key}); }
    void ReportUnusedSpace(ServiceValue, std::string key) override { nodes.push_back({kUnusedSpace, key}); }
    std::vector<Node> nodes;
};

// Writes the node's item through the focused-item service.
void WriteNode(PresentationWriter& writer, const std::string& name, const TreeRecorder::Node& node,
               const ServiceHandle& focused) {
    // There is no default branch. A kind without a case would write nothing, and the reader script
    // would meet an undefined element at that index and stop, unless the gap came last.
    switch (node.kind) {
        case TreeRecorder::kController: writer.WriteControllerItem(name, node.key, focused); break;
        case TreeRecorder::kArray: writer.WriteArrayItem(name, node.key, focused); break;
        case TreeRecorder::kLogicalDrive: writer.WriteLogicalDriveItem(name, node.key, focused); break;
        case TreeRecorder::kArrayDrive: writer.WritePhysicalDriveItem(name, node.key, focused); break;
        case TreeRecorder::kUnassignedDrive: writer.WriteUnassignedDriveItem(name, node.key, focused); break;
        case TreeRecorder::kTape: writer.WriteTapeItem(name, node.key, focused); break;
        case TreeRecorder::kUnusedSpace: writer.WriteUnusedSpaceItem(name, node.key, focused); break;
    }
}

TEST_F(WritersChainTest, EveryObjectOfTheFirstControllersTreeRunsInNodeAndNamesWhatTheMachineFileSays) {
    ASSERT_EQ(std::system("command -v node >/dev/null 2>&1"), 0) << "node is missing: run scripts/deps";
    // Replaces the machine from SetUp, because the names expected below are those of the unaltered
    // example.
    WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    InChild([] {
        DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
        engine.Discover();
        ASSERT_NE(engine.ControllersBegin(), engine.ControllersEnd());
        DialogTesting::ScriptOutput out;
        // Declared outside the block since the recorder is gone by the time the output of node is
        // compared with it.
        std::size_t sent = 0;
        {
            JError error;
            const Glue::Focus first = engine.ControllersBegin()->GetFocus();
            auto factory = Service::CreateServiceFactory(Glue::User("A"), first, Glue::StateTag(), error);
            const ServiceHandle tree = factory->CreateGetService(ServiceId::kConcreteHierarchy, first, error);
            const ServiceHandle focused = factory->CreateGetService(ServiceId::kFocussableID, first, error);
            ASSERT_EQ(error.GetCode(), 0);
            // The factory hands out a general service, and the cast yields null if that service
            // cannot send a hierarchy. The pointer is borrowed from tree, which therefore has to
            // stay in scope during the walk.
            auto* hierarchy = dynamic_cast<Service::Hierarchy*>(tree.Get());
            ASSERT_NE(hierarchy, nullptr);
            TreeRecorder recorder;
            // The whole walk is recorded first and written afterwards, so the writer makes no
            // service calls in the middle of the traversal.
            hierarchy->SendHierarchy(recorder);
            sent = recorder.nodes.size();
            PresentationWriter writer(out);
            writer.Emit(JsDeclareArray("option"));
            for (std::size_t i = 0; i < recorder.nodes.size(); ++i)
                WriteNode(writer, JsIndex("option", static_cast<std::uint32_t>(i)), recorder.nodes[i], focused);
        }
        Glue::LIFOReleaser::ReleaseAll();

        const Lines got = DialogTesting::RunInNode(
            out.script, "for (const o of context.option) console.log(o.itemType + ' ' + render(o.name));\n");
        EXPECT_EQ(got.size(), sent) << out.script;
        // Item type, then the name: ports count from 1, SCSI ids are the
        // targets, logical drives count from 1; the failed drive has no size.
        const std::string gb = " <!=/SBX-QN/GB=Message>GB<!/GB>|[PX_TAG_PORT]";
        // The message tags are expected as they stand, because no server resolves them between the
        // writer and node.
        const std::string mb = " <!=/SBX-QN/MB=Message>MB<!/MB>";
        const std::string id = "[PX_TAG_COLON][PX_TAG_SCSI_ID]";
        // The order is that of the tree: controller, unassigned drives, then each array followed
        // by its drives, logical drives and unused space. Sizes are padded on the left to six
        // characters, as in "  36.4" and " 10000". A drive line ending in port 1 and SCSI id 0 is
        // the first drive of array A. The example gives fourteen lines.
        EXPECT_EQ(got, (Lines{
                           "0 [PX_TAG_CONTROLLER_NAME_SLOT]|[PX_TAG_PCI_TAMSK]|2",
                           "6 [PX_TAG_PDRIVE_NAME_UNASSIGNED]|  36.4" + gb + "1" + id + "3",
                           "6 [PX_TAG_PDRIVE_NAME_UNASSIGNED]|  73.4" + gb + "2" + id + "2",
                           "6 [PX_TAG_PDRIVE_NAME_UNASSIGNED]|[PX_TAG_UNKNOWN_SIZE]|[PX_TAG_PORT]2" + id + "3",
                           "1 [PX_TAG_ARRAY_NAME]|A",
                           "3 [PX_TAG_PDRIVE_NAME]|  36.4" + gb + "1" + id + "0",
                           "3 [PX_TAG_PDRIVE_NAME]|  36.4" + gb + "1" + id + "1",
                           "3 [PX_TAG_PDRIVE_NAME]|  36.4" + gb + "1" + id + "2",
                           "2 [PX_TAG_LDRIVE_NAME]|1| 10000" + mb + "|[PX_TAG_RAID5]",
                           "4 [PX_TAG_UNUSED_SPACE_NAME]| 89198" + mb,
                           "1 [PX_TAG_ARRAY_NAME]|B",
                           "3 [PX_TAG_PDRIVE_NAME]|  73.4" + gb + "2" + id + "0",
                           "3 [PX_TAG_PDRIVE_NAME]|  73.4" + gb + "2" + id + "1",
                           "2 [PX_TAG_LDRIVE_NAME]|2| 70001" + mb + "|[PX_TAG_RAID1]",
                       }));
    });
}

// The family of the example's external controller.
constexpr int kExternalFamily = 16;

TEST_F(WritersChainTest, TheExternalControllersBoxNameSetThroughTheModelAndItsHostAdapters) {
    ASSERT_EQ(std::system("command -v node >/dev/null 2>&1"), 0) << "node is missing: run scripts/deps";
    // Firmware 3.02 offers host modes, which the command library reads only on
    // a Fibre Channel fabric: behind a CISS controller the read fails.
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    // The search for the firmware line starts at this section, so that an equal line of an earlier
    // controller is left alone.
    const std::size_t remote = machine.find("[controller 1 remote 0]");
    const std::string firmware = "firmware = \"3.02\"";
    // If the text were missing, replace would get npos as its position and throw, so the test
    // cannot go on silently with the old firmware.
    machine.replace(machine.find(firmware, remote), firmware.size(), "firmware = \"2.10\"");
    WriteMachine(machine);
    InChild([] {
        DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
        engine.Discover();
        // The loop that follows tests for the end before it reads the kind, because the end
        // iterator must not be dereferenced.
        auto external = engine.ControllersBegin();
        while (external != engine.ControllersEnd() && external->GetKind() != kExternalFamily) ++external;
        ASSERT_NE(external, engine.ControllersEnd());
        const Glue::Focus disc = external->GetFocus();
        // A copy of the controller's focus, narrowed to logical drive 0 of array 0. The host
        // adapters are asked for with this focus, while disc keeps addressing the controller as a
        // whole.
        Glue::Focus drive = disc;
        drive.SetArray(0);
        drive.SetLogicalDrive(0);
        DialogTesting::ScriptOutput out;
        std::size_t adapters = 0;
        {
            JError error;
            auto factory = Service::CreateServiceFactory(Glue::User("A"), disc, Glue::StateTag(), error);
            const ServiceHandle focused = factory->CreateGetService(ServiceId::kFocussableID, disc, error);
            ASSERT_EQ(error.GetCode(), 0);
            ASSERT_NE(AsFocussable(focused), nullptr);
            const std::string key = AsFocussable(focused)->GetFocusKey();
            {
                // The inner block closes the image manager and the image handle once the name is
                // set, before the factory for the drive is created.
                Images::ImageManager images;
                const CountedHandle<ControllerImageContext> image =
                    images.GetImage(Glue::User("A"), disc, Glue::StateTag(), error);
                ASSERT_EQ(error.GetCode(), 0);
                // Checked separately from the error code, since the next lines go through GetImage
                // without another test.
                ASSERT_TRUE(image.Get()->HasImage());
                StringValue name;
                name.Set(STRING(kHostile.c_str()));
                // The focused service was created before this change, yet its item must show the
                // new name. It therefore has to read the model that is altered here and not a copy
                // taken earlier.
                image.Get()->GetImage()->GetController()->SetModelName(name);
            }
            auto onDrive = Service::CreateServiceFactory(Glue::User("A"), drive, Glue::StateTag(), error);
            const ServiceHandle ssp = onDrive->CreateGetService(ServiceId::kFocussableSsp, drive, error);
            ASSERT_EQ(error.GetCode(), 0);
            ASSERT_NE(ssp.Get(), nullptr);

            PresentationWriter writer(out);
            writer.Emit(JsDeclareArray("option"));
            writer.WriteControllerItem(JsIndex("option", 0), key, focused);
            // The strings of this list serve as the keys of the adapter items and come back from
            // the script as a.wwn.
            const std::vector<std::string> wwns = ssp.Get()->GetStringList(107);
            adapters = wwns.size();
            // Adapters are written from index 1 on because option[0] is the controller. The reader
            // script skips that element with slice(1).
            for (std::size_t i = 0; i < wwns.size(); ++i)
                writer.WriteHostAdapterItem(JsIndex("option", static_cast<std::uint32_t>(i + 1)), wwns[i], ssp);
        }
        Glue::LIFOReleaser::ReleaseAll();

        // Stricter than in the first test: even a bare "<!" is refused. That works as long as no
        // item written here carries a message tag, such as those in the drive sizes.
        for (const std::string& line : out.lines) {
            EXPECT_EQ(line.find("<!"), std::string::npos) << line;
            EXPECT_EQ(line.find("</script"), std::string::npos) << line;
        }
        const Lines got = DialogTesting::RunInNode(
            out.script,
            "const o = context.option;\n"
            "console.log(o[0].itemType + ' ' + render(o[0].name));\n"
            "for (const a of o.slice(1)) console.log(a.wwn + ' ' + a.hasAccess + ' ' + a.location + ' ' + a.status);\n");
        EXPECT_EQ(adapters, 1u);
        // The name set comes back as its text, HTML-escaped; the logged-in host has no access yet.
        EXPECT_EQ(got,
                  (Lines{"0 [PX_TAG_CONTROLLER_NAME_BOX]|[PX_TAG_FIBRE_KETTEREL_EL]|a&quot;b&lt;/script&gt;&lt;!#x&gt;",
                         "2100001086A1B2C3 false [PX_TAG_REMOTE] [PX_TAG_ONLINE]"}))
            << out.script;
    });
}

}  // namespace
