// The scripting error report over the real chain on the example machine: an
// error that names a controller, an array or a logical drive carries their
// scripting names, read through the controller's image, into "error.ini".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CommandChain.h"
#include "ScriptingDrivers.h"
#include "glue/LIFORelease.h"
#include "engine/DiscoveryEngine.h"
#include "base/Hierarchy.h"
#include "dialog/Request.h"
#include "glue/MessageTable.h"
#include "factory/ServiceFactory.h"
#include "common/ServiceIds.h"

namespace {

// The keys of the controller, its arrays and its logical drives, in walk order.
class Keys : public Service::HierarchyReceiver {
public:
    // Keys are stored in the order they are reported, and the case table below relies on it:
    // arrays[1] must be array B and logicalDrives[0] must be logical drive 1 on array A.
    std::vector<std::string> controllers, arrays, logicalDrives;
    void ReportController(ServiceValue, std::string key) override { controllers.push_back(key); }
    void ReportArray(ServiceValue, std::string key) override { arrays.push_back(key); }
    void ReportLogicalDrive(ServiceValue, std::string key) override { logicalDrives.push_back(key); }
};

class ScriptingErrorChainTest : public CommandChainTest {
protected:
    void SetUp() override {
        CommandChainTest::SetUp();
        WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    }
};

TEST_F(ScriptingErrorChainTest, AnErrorNamesItsControllerArrayAndLogicalDriveByTheirScriptingNames) {
    const std::string folder = Folder();
    InChild([&] {
        // The reports are read back from this folder by full path, so the change of folder has to
        // come before the first report.
        ASSERT_EQ(::chdir(folder.c_str()), 0);
        DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
        engine.Discover();
        // The first controller is dereferenced on the next line, which would be undefined for an
        // empty range.
        ASSERT_NE(engine.ControllersBegin(), engine.ControllersEnd());
        const Glue::Focus first = engine.ControllersBegin()->GetFocus();
        Keys keys;
        {
            // The error, the factory and the tree end with this block. The strings copied into
            // keys outlast them and serve the cases below.
            JError error;
            const auto factory =
                Service::CreateServiceFactory(Glue::User(Glue::CLIRequest::kUser), first, Glue::StateTag(false), error);
            ASSERT_EQ(error.GetCode(), 0);
            const auto tree = factory->CreateGetService(ServiceId::kConcreteHierarchy, first, error);
            // The cast yields null when the returned service is not a Hierarchy, so it is checked
            // before the walk.
            auto* hierarchy = dynamic_cast<Service::Hierarchy*>(tree.Get());
            ASSERT_NE(hierarchy, nullptr);
            hierarchy->SendHierarchy(keys);
        }
        // These counts guard the fixed indexes in the table: arrays[1] and logicalDrives[1] exist
        // only when two of each were reported.
        ASSERT_EQ(keys.controllers.size(), 1u);
        ASSERT_EQ(keys.arrays.size(), 2u);
        ASSERT_EQ(keys.logicalDrives.size(), 2u);

        struct Case {
            const char* name;
            int code;
            std::string key;
            std::string text;
        };
        // A key brings in the names above it as well: logicalDrives[1] gives Slot 2, array B and
        // logical drive 2. An unmapped code changes only the message and keeps the names, while an
        // unknown key keeps the message and adds no names.
        const Case cases[] = {
            {"a controller", 268, keys.controllers[0],
             "Error saving configuration to Controller\r\nController: Slot 2\r\n"},
            {"an array", 1052, keys.arrays[1],
             "Array requires an odd number of drives\r\nController: Slot 2\r\nArray: B\r\n"},
            {"a logical drive", 2825, keys.logicalDrives[0],
             GetMessageText(2008) + "\r\nController: Slot 2\r\nArray: A\r\nLogical Drive: 1\r\n"},
            {"an unmapped code", 4242, keys.logicalDrives[1],
             "Internal Error\r\nController: Slot 2\r\nArray: B\r\nLogical Drive: 2\r\n"},
            {"a controller nobody has", 268, "CTR9999-", "Error saving configuration to Controller\r\n"},
        };
        // One object makes all the reports, so each report has to replace the text of the one
        // before it.
        RVK::Clonvey clonvey;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            JError error(c.code);
            // Despite its name, this setter is given controller and array keys here too.
            error.SetLogicalDriveFocus(c.key);
            clonvey.ReportError(error);
            // The whole file is compared. Each text ends in CR LF and one more LF follows it.
            EXPECT_EQ(vlm::support::ReadFile(folder + "/error.ini"),
                      "SBX Configuration Replication Error\nERROR: " + c.text + "\n");
        }
        Glue::LIFOReleaser::ReleaseAll();
    });
}

}  // namespace
