// Model errors turned into request errors over the example machine's first
// controller, read through the real chain with its drives and the arrays of
// its two logical drives: each error names the objects of one level only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CommandChain.h"
#include "ConfiguredNode.h"
#include "base/ErrorConverter.h"
#include "glue/Focus.h"
#include "model/node/controller/ActiveController.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "values/QError.h"

namespace {

// Builds errors from lists of keys, runs each through an ErrorConverter over a node read from the
// example machine, and compares the focus keys that come out. Keys holds one list per level and
// ErrorNaming copies them into a QError. The cases show physical and logical drives winning over
// arrays, keys the node lacks being passed over, and one error with an empty focus key when no
// object is left. The node must be read first, since the expected keys are taken from its own
// objects.
struct Keys {
    std::vector<unsigned short> physicalDrives, logicalDrives, arrays, controllers;
};

QError ErrorNaming(int code, const Keys& keys) {
    QError error(code);
    for (unsigned short key : keys.physicalDrives) error.AddPhysicalDriveKey(key);
    for (unsigned short key : keys.logicalDrives) error.AddLogicalDriveKey(key);
    for (unsigned short key : keys.arrays) error.AddArrayKey(key);
    for (unsigned short key : keys.controllers) error.AddControllerKey(key);
    return error;
}

class ErrorConverterChainTest : public CommandChainTest {};

TEST_F(ErrorConverterChainTest, AnErrorNamesTheObjectsOfItsFirstLevelThatExist) {
    WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    InChild([] {
        QHostContext host;
        QBusInterface bus(host);
        ASSERT_TRUE(bus.IsLoaded());
        const NEXA_HANDLE handle = OpenController(bus, 0);
        ASSERT_NE(handle, 0);
        const auto node = ReadConfiguredNode(bus, handle, {0, 1});
        ASSERT_EQ(node->GetPhysicalDrives().GetCount(), 8);
        ASSERT_EQ(node->GetArrays().GetCount(), 2);
        const QArray& second = *node->GetArrays().Get(1);
        ASSERT_NE(second.GetLogicalDrives().Get(1), nullptr);

        const unsigned short self = node->GetKeyValue();
        const std::string controller = Glue::GetFocusKey(*node);
        // The result of Get is dereferenced unchecked, so this may be called only with indexes the
        // node holds, such as 3 and 16. The lacking drives 40 and 41 appear in the cases as bare
        // keys instead.
        auto drive = [&](unsigned short index) { return Glue::GetFocusKey(*node->GetPhysicalDrives().Get(index)); };
        const std::string array0 = Glue::GetFocusKey(*node->GetArrays().Get(0));
        const std::string logical1 = Glue::GetFocusKey(*second.GetLogicalDrives().Get(1));
        ASSERT_EQ(Glue::Focus(drive(16)).GetPhysicalDrive(), 16);
        ASSERT_EQ(Glue::Focus(logical1).GetArray(), 1);
        ASSERT_EQ(Glue::Focus(logical1).GetLogicalDrive(), 1);

        struct Case {
            const char* name;
            Keys keys;
            std::vector<std::string> focusKeys;
        };
        // In the first case drives 16 and 3 come out as 3 then 16, so the order is by index and
        // not by insertion, and array 0 is dropped because drives were found. In the third, drive
        // 40 is unknown, so the controller is named.
        const Case cases[] = {
            {"two drives and an array", {{16, 3}, {}, {0}, {}}, {drive(3), drive(16)}},
            {"a logical drive no array holds", {{}, {7}, {}, {}}, {""}},
            {"a drive the controller lacks and the controller", {{40}, {}, {}, {self}}, {controller}},
            {"a logical drive of the second array and an array", {{}, {1}, {0}, {}}, {logical1}},
            {"a lacking drive and a logical drive", {{41}, {1}, {}, {}}, {logical1}},
            {"an array and a lacking one", {{}, {}, {9, 0}, {}}, {array0}},
            {"nothing", {}, {""}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Service::TypeConversion::ErrorConverter converter(*node, ErrorNaming(1040, c.keys));
            // The converter is valid even when the error names nothing.
            EXPECT_TRUE(converter.IsValid());
            std::vector<std::string> focusKeys;
            for (auto it = converter.Begin(); it != converter.End(); ++it) {
                EXPECT_EQ(it->GetCode(), 1040);
                focusKeys.push_back(it->GetFocusKey());
            }
            // Comparing whole lists checks the number of errors and their order too.
            EXPECT_EQ(focusKeys, c.focusKeys);
        }
        QCurrentCache::Set(nullptr);
    });
}

}  // namespace
