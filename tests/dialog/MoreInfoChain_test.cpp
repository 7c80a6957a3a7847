// The More Information window through the dialog engine and the real chain,
// on the example machine with a tape device added to its first controller:
// one request per object (each controller, the first one's array, logical
// drives, drives and tape), each window run in node as the browser would.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "CommandChain.h"
#include "base/Focussable.h"
#include "base/Hierarchy.h"
#include "base/JErrorReceiver.h"
#include "base/SetService.h"
#include "common/ServiceIds.h"
#include "dialog/PresentationWriter.h"
#include "glue/LIFORelease.h"
#include "glue/SizeTexts.h"
#include "dialog/testing/NodeRunner.h"
#include "engine/DiscoveryEngine.h"
#include "engine/Images.h"
#include "factory/ServiceFactory.h"
#include "pages/moreinfo/PxMoreInfo.h"
#include "pages/routing/TopDialog.h"

namespace {

using Lines = std::vector<std::string>;

const char* const kRunner = R"(
for (const name of ['focusTag', 'isFocusValid', 'windowTitle', 'pageTitle', 'isExpanding', 'isRebuilding'])
  if (typeof context[name] !== 'undefined') console.log(name + ': ' + context[name]);
for (const o of context.option.filter((o) => o)) console.log(fill(o.first) + ' = ' + fill(o.second));
if (typeof context.numChoices !== 'undefined') console.log('numChoices: ' + context.numChoices);
)";

const std::string kUser = "000A";
// The external controller's logged-in host of the example machine.
constexpr char kRemoteHost[] = "2100001086A1B2C3";

class Refusals : public Service::JErrorReceiver {
public:
    void OnError(const JError& error) override { codes.push_back(error.GetCode()); }
    std::vector<int> codes;
};

// The example machine with a tape device on the first controller. Its
// external controller behind the second one runs firmware 2.10: the
// example's 3.02 offers host modes, which the command library sends only to
// controllers on a Fibre Channel fabric, so behind a CISS controller it
// would be unreachable.
std::string MachineWithTape() {
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    const std::size_t remote = machine.find("[controller 1 remote 0]");
    const std::string firmware = "firmware = \"3.02\"";
    const std::size_t version = machine.find(firmware, remote == std::string::npos ? 0 : remote);
    if (remote != std::string::npos && version != std::string::npos)
        machine.replace(version, firmware.size(), "firmware = \"2.10\"");
    const std::string after = "serial=\"3KT01324\" firmware=\"HPB8\" state=failed\n";
    const std::size_t at = machine.find(after);
    if (at != std::string::npos)
        machine.insert(at + after.size(),
                       "device = bus=1 target=6 type=1 vendor=\"TARVEX  \" product=\"DAT TAPE\" revision=\"1.0\"\n");
    return machine;
}

// The security cookie of a session of the user.
std::string Cookie() { return "Tarvex-ZYMD=0A0B0C0D" + kUser + std::string(44, '1'); }

class KeepingSource : public OutputCallbackSource {
public:
    void SetSink(CountedHandle<OutputCallbackSink> sink) override { page = sink; }
    CountedHandle<OutputCallbackSink> page;
};

// The page that a request to the template with the focus gets, sent from
// a page of the image's current stamp.
CountedHandle<OutputCallbackSink> Request(const std::string& pageName, const std::string& focus) {
    KeepingSource source;
    const std::string stamp = Images::ImageManager().GetStateTag(Glue::Focus(focus)).ToString();
    TopDialog().Process(std::make_unique<Glue::HTMLRequest>(Cookie(), "/" + pageName + ".HTM",
                                                            "SOURCE=" + pageName + "&FOCUS=" + focus + "&TAG=" + stamp),
                        &source, nullptr);
    return source.page;
}

// The tag's output of that page, run in node.
Lines Window(const std::string& pageName, const std::string& focus, const std::string& tag) {
    CountedHandle<OutputCallbackSink> page = Request(pageName, focus);
    auto* window = dynamic_cast<PxMoreInfo*>(page.Get());
    if (window == nullptr) return {"no More Information page"};
    DialogTesting::ScriptOutput out;
    window->WriteTag(tag, out);
    for (const std::string& line : out.lines)
        if (line.find("<!#") != std::string::npos || line.find("</script") != std::string::npos) return {line};
    return DialogTesting::RunInNode(out.script, kRunner, DialogTesting::kRowsPrologue);
}

// The keys of a controller's objects by kind, in report order.
class KeyCollector : public Service::HierarchyReceiver {
public:
    std::map<std::string, Lines> keys;
    void ReportArray(ServiceValue, std::string key) override { keys["array"].push_back(key); }
    void ReportLogicalDrive(ServiceValue, std::string key) override { keys["ldrive"].push_back(key); }
    void ReportArrayDrive(ServiceValue, std::string key) override { keys["drive"].push_back(key); }
    void ReportUnassignedDrive(ServiceValue, std::string key) override { keys["drive"].push_back(key); }
    void ReportTapeDrive(ServiceValue, std::string key) override { keys["tape"].push_back(key); }
};

struct Controller {
    std::string key;  // of its image
    std::map<std::string, Lines> objects;
    std::map<std::string, std::string> drives;  // by port and SCSI id, "2:3"
};

// Takes the controller's image with a request on its discovery key, then
// reads its key and its objects' keys through the services of that image.
Controller Open(const std::string& discoveryKey) {
    Request("MOREINFO", discoveryKey);
    Controller controller;
    JError error;
    const Glue::Focus discovered(discoveryKey);
    auto factory = Service::CreateServiceFactory(Glue::User(kUser), discovered,
                                                 Images::ImageManager().GetStateTag(discovered), error);
    const ServiceHandle item = factory->CreateGetService(ServiceId::kFocussableID, discovered, error);
    if (AsFocussable(item) == nullptr) return controller;
    controller.key = AsFocussable(item)->GetFocusKey();
    const Glue::Focus focus(controller.key);
    auto own =
        Service::CreateServiceFactory(Glue::User(kUser), focus, Images::ImageManager().GetStateTag(focus), error);
    const ServiceHandle tree = own->CreateGetService(ServiceId::kConcreteHierarchy, focus, error);
    auto* hierarchy = dynamic_cast<Service::Hierarchy*>(tree.Get());
    if (hierarchy == nullptr) return controller;
    KeyCollector collector;
    hierarchy->SendHierarchy(collector);
    controller.objects = collector.keys;
    const ServiceHandle values = own->CreateGetService(ServiceId::kFocussableID, focus, error);
    for (const std::string& drive : controller.objects["drive"]) {
        AsFocussable(values)->SetFocus(drive);
        controller.drives[values.Get()->GetString(34) + ":" + values.Get()->GetString(210)] = drive;
    }
    return controller;
}

bool Has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// With the array plug-in, the ida controller is discovered too.
class MoreInfoChainTest : public CommandChainTest {
protected:
    MoreInfoChainTest() : CommandChainTest({"libvlmcissimgr.so", "libvlmarrimgr.so"}) {}

    void SetUp() override {
        CommandChainTest::SetUp();
        WriteMachine(MachineWithTape());
    }
};

TEST_F(MoreInfoChainTest, WindowsHoldTheMachineFilesValues) {
    ASSERT_EQ(std::system("command -v node >/dev/null 2>&1"), 0) << "node is missing: run scripts/deps";
    InChild([] {
        DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
        engine.Discover();
        Lines discovered;
        for (auto key = engine.ControllersBegin(); key != engine.ControllersEnd(); ++key)
            discovered.push_back(key->GetFocus().GetKey());
        ASSERT_EQ(discovered.size(), 4u);

        // A request on a discovery key: its progress page has no logical drive.
        EXPECT_EQ(Window("EXPANSION-PROG", discovered[0], "EXPANSION_INFO"), Lines{"isFocusValid: false"});

        // The first controller of the machine file sits in slot 2; the
        // external controller is the one named by its box.
        Controller first, external;
        Lines firstWindow, externalWindow;
        int boxes = 0;
        for (const std::string& key : discovered) {
            Controller controller = Open(key);
            ASSERT_FALSE(controller.key.empty()) << key;
            const Lines window = Window("MOREINFO", controller.key, "MORE_INFO");
            if (Has(window, "PX_TAG_SLOT_NUMBER = 2")) {
                first = controller;
                firstWindow = window;
            }
            if (std::any_of(window.begin(), window.end(),
                            [](const std::string& line) { return line.rfind("PX_TAG_RAID_ARRAY_ID = ", 0) == 0; })) {
                ++boxes;
                external = controller;
                externalWindow = window;
            }
        }
        EXPECT_EQ(boxes, 1);
        for (const char* row : {"PX_TAG_RAID_ARRAY_ID = CHS7700-0042", "PX_TAG_RAID_ARRAY_SERIAL_NUMBER = CHS7700-0042",
                                "PX_TAG_FIRMWARE_VERSION = 2.10"})
            EXPECT_TRUE(Has(externalWindow, row)) << row << "\n" << Joined(externalWindow);
        EXPECT_FALSE(std::any_of(externalWindow.begin(), externalWindow.end(), [](const std::string& line) {
            return line.rfind("PX_TAG_HARDWARE_REVISION = ", 0) == 0;
        })) << Joined(externalWindow);

        // Host access to the external controller's logical drive, granted in its
        // image to the example's logged-in host with a connection name holding
        // markup: the window lists the host with its name as text.
        ASSERT_FALSE(external.objects["ldrive"].empty());
        const std::string shared = external.objects["ldrive"][0];
        EXPECT_TRUE(
            Has(Window("MOREINFODATA", shared, "MORE_INFO"), "PX_TAG_HOST_CONTROLLERS_WITH_ACCESS = PX_TAG_ALL"));
        {
            JError error;
            const Glue::Focus focus(shared);
            auto factory = Service::CreateServiceFactory(Glue::User(kUser), focus,
                                                         Images::ImageManager().GetStateTag(focus), error);
            const CountedHandle<Service::SetService> ssp =
                factory->CreateSetService(ServiceId::kFocussableSsp, focus, error);
            ASSERT_EQ(error.GetCode(), 0);
            Refusals refusals;
            ssp.Get()->Set(71, Option::EnChoice{35}, refusals);        // SSP_STATE ENABLE
            ssp.Get()->Set(7, std::string(kRemoteHost), refusals);     // ADD_ACCESS_FOR
            ssp.Get()->Set(43, std::string(kRemoteHost), refusals);    // HBA_FOCUS
            ssp.Get()->Set(17, std::string("db <b>1</b>"), refusals);  // CONN_NAME
            EXPECT_EQ(refusals.codes, std::vector<int>{});
        }
        const Lines shown = Window("MOREINFODATA", shared, "MORE_INFO");
        EXPECT_TRUE(Has(shown, "PX_TAG_SSP_STATUS = PX_TAG_ENABLED")) << Joined(shown);
        EXPECT_TRUE(Has(shown, "PX_TAG_HOST_CONTROLLERS_WITH_ACCESS = " + std::string(kRemoteHost) +
                                   "(db&nbsp;&lt;b&gt;1&lt;/b&gt;)<br>"))
            << Joined(shown);

        // Each request below takes the first controller's image again.
        ASSERT_FALSE(first.key.empty());
        for (const char* row : {"windowTitle: PX_TAG_MORE_INFO_FOR PX_TAG_PCI_TAMSK", "PX_TAG_FIRMWARE_VERSION = 2.84",
                                "PX_TAG_NUMBER_OF_ARRAYS = 2", "PX_TAG_NUMBER_OF_LOGICAL_DRIVES = 2",
                                "PX_TAG_NUMBER_OF_PHYSICAL_DRIVES = 8"})
            EXPECT_TRUE(Has(firstWindow, row)) << row << "\n" << Joined(firstWindow);

        ASSERT_EQ(first.objects["array"].size(), 2u);
        const Lines array = Window("MOREINFOMAIN", first.objects["array"][0], "MORE_INFO");
        for (const char* row : {"windowTitle: PX_TAG_MORE_INFO_FOR PX_TAG_ARRAY A", "PX_TAG_ARRAY = A",
                                "PX_TAG_NUMBER_OF_LOGICAL_DRIVES = 1", "PX_TAG_ONLINE_SPARE_DRIVE = PX_TAG_NONE"})
            EXPECT_TRUE(Has(array, row)) << row << "\n" << Joined(array);

        // Logical drive 1 is the machine file's number 0 (RAID 5, 20480000
        // blocks), 2 its number 1 (a mirror of two drives, all that fits).
        ASSERT_EQ(first.objects["ldrive"].size(), 2u);
        const struct {
            const char* number;
            const char* array;
            const char* raid;
            std::string size;
        } drives[] = {{"1", "A", "PX_TAG_RAID5", FormatSizeText(20480000)},
                      {"2", "B", "PX_TAG_RAID1", FormatSizeText(70001ull * 2048)}};
        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(first.objects["ldrive"][i]);
            const Lines ldrive = Window("MOREINFODATA", first.objects["ldrive"][i], "MORE_INFO");
            const std::string title = std::string("PX_TAG_LDRIVE ") + drives[i].number;
            for (const std::string& row :
                 {"windowTitle: PX_TAG_MORE_INFO_FOR " + title, "pageTitle: " + title,
                  std::string("PX_TAG_ARRAY = ") + drives[i].array, std::string("PX_TAG_LDRIVE = ") + drives[i].number,
                  std::string("PX_TAG_FAULT_TOLERANCE = ") + drives[i].raid, "PX_TAG_SIZE = " + drives[i].size + " "})
                EXPECT_TRUE(Has(ldrive, row)) << row << "\n" << Joined(ldrive);
            // The save service, whose focus is the controller, names it.
            EXPECT_EQ(Window("MOREINFODATA", first.objects["ldrive"][i], "FOCUS"), Lines{"focusTag: " + first.key});
            EXPECT_EQ(Window("EXPANSION-PROG", first.objects["ldrive"][i], "EXPANSION_INFO"),
                      (Lines{"isFocusValid: true", "windowTitle: PX_TAG_MORE_INFO_FOR " + title, "pageTitle: " + title,
                             "isExpanding: false", "isRebuilding: false"}));
        }

        // Drive 1:0 of the machine file, and the failed drive 1:3 (port 2).
        ASSERT_EQ(first.drives.count("2:0"), 1u);
        const Lines healthy = Window("MOREINFO", first.drives["2:0"], "MORE_INFO");
        for (const std::string& row :
             {std::string("PX_TAG_LOCATION = PX_TAG_PORT2PX_TAG_COLONPX_TAG_SCSI_ID0, PX_TAG_INTERNAL"),
              "PX_TAG_SIZE = " + FormatPhysicalDriveSizeText(143374000) + " ",
              std::string("PX_TAG_FIRMWARE_VERSION = HPB8    "),
              std::string("PX_TAG_MODEL = TARVEX  BD0726A4C6                      "),
              std::string("PX_TAG_STATUS = PX_TAG_OK")})
            EXPECT_TRUE(Has(healthy, row)) << row << "\n" << Joined(healthy);
        ASSERT_EQ(first.drives.count("2:3"), 1u);
        const Lines failed = Window("MOREINFO", first.drives["2:3"], "MORE_INFO");
        for (const std::string& row :
             {"PX_TAG_SIZE = " + FormatPhysicalDriveSizeText(0) + " ", std::string("PX_TAG_STATUS = PX_TAG_FAILED")})
            EXPECT_TRUE(Has(failed, row)) << row << "\n" << Joined(failed);
        // The controller's list of the port marks it failed.
        const auto port2 = std::find_if(firstWindow.begin(), firstWindow.end(), [](const std::string& line) {
            return line.rfind("PX_TAG_PDRIVES_OF_PORT2 = ", 0) == 0;
        });
        ASSERT_NE(port2, firstWindow.end());
        EXPECT_NE(port2->find("PX_TAG_SCSI_ID3, (PX_TAG_FAILED)<br>"), std::string::npos) << *port2;

        ASSERT_EQ(first.objects["tape"].size(), 1u);
        const Lines tape = Window("MOREINFO", first.objects["tape"][0], "MORE_INFO");
        for (const char* row : {"windowTitle: PX_TAG_MORE_INFO_FOR PX_TAG_TAPE_AT PX_TAG_PORT: 2, PX_TAG_SCSI_ID: 6",
                                "PX_TAG_LOCATION = PX_TAG_PORT: 2, PX_TAG_SCSI_ID: 6",
                                "PX_TAG_TARVEX_PRODUCT_ID = DAT TAPE        ", "PX_TAG_TARVEX_VENDOR_ID = TARVEX  "})
            EXPECT_TRUE(Has(tape, row)) << row << "\n" << Joined(tape);
        Glue::LIFOReleaser::ReleaseAll();
    });
}

}  // namespace
