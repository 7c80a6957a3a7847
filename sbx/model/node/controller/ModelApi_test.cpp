// Compiles every public header of the controller model together and checks
// the default path receiver: each level it does not take is ignored.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "model/node/controller/ControllerInterfaces.h"
#include "model/node/controller/ControllerPointer.h"
#include "model/node/checks/ControllerTransformationCapabilityAspect.h"
#include "model/node/checks/FaultLists.h"
#include "model/node/access/HostAccess.h"
#include "model/devices/PathContext.h"
#include "model/node/families/QAbstractController.h"
#include "model/node/controller/QControllerSummary.h"
#include "model/node/controller/QDriveTrayBlinker.h"
#include "model/devices/QHostController.h"
#include "model/node/controller/QScsiController.h"
#include "model/keys/ReferenceCount.h"
#include "model/parts/WorldWideNameSource.h"

namespace {

// Takes the controller and array levels only, as a focus of those two would.
class ControllerAndArray : public PathReceiver {
public:
    // The level name is stored with the key, so a call that lands in the wrong override shows up
    // as a different string.
    void SetController(int key) override { received.push_back("controller " + std::to_string(key)); }
    void SetArray(int number) override { received.push_back("array " + std::to_string(number)); }
    std::vector<std::string> received;
};

using Setter = void (PathReceiver::*)(int);

// Calls each listed setter once with 7 and compares what the receiver recorded, so a default that
// forwarded to another level would fail its row.
TEST(PathReceiver, DefaultSettersIgnoreTheirLevel) {
    struct Case {
        const char* name;
        Setter setter;
        std::vector<std::string> expected;
    };
    // The two overridden levels expect one entry; an empty list means the call must leave no
    // trace.
    const Case cases[] = {
        {"SetController", &PathReceiver::SetController, {"controller 7"}},
        {"SetDiscovery", &PathReceiver::SetDiscovery, {}},
        {"SetFirstFurtherElement", &PathReceiver::SetFirstFurtherElement, {}},
        {"SetArray", &PathReceiver::SetArray, {"array 7"}},
        {"SetLogicalDrive", &PathReceiver::SetLogicalDrive, {}},
        {"SetPhysicalDrive", &PathReceiver::SetPhysicalDrive, {}},
        {"SetTapeDevice", &PathReceiver::SetTapeDevice, {}},
        {"SetSecondFurtherElement", &PathReceiver::SetSecondFurtherElement, {}},
        {"SetThirdFurtherElement", &PathReceiver::SetThirdFurtherElement, {}},
        {"SetSwitch", &PathReceiver::SetSwitch, {}},
    };
    for (const Case& c : cases) {
        // The rows share the same expectations below, so the trace is what names the failing
        // setter.
        SCOPED_TRACE(c.name);
        // A fresh receiver for each row keeps entries of an earlier row out of the comparison.
        ControllerAndArray receiver;
        // The call goes through the base, yet a pointer to a virtual member still dispatches to
        // the override, so the SetArray row yields "array 7".
        PathReceiver& base = receiver;
        (base.*c.setter)(7);
        EXPECT_EQ(receiver.received, c.expected);
        EXPECT_TRUE(base.IsValid());
    }
}

// The bases later code casts between; dropping one breaks those casts.
static_assert(std::is_base_of_v<QLockable, QScsiController>);
// is_base_of also holds for a private or ambiguous base, so these lines prove the inheritance but
// not that a conversion compiles.
static_assert(std::is_base_of_v<IControllerDriveMap, QScsiController>);
static_assert(std::is_base_of_v<IRedundantStateModifier, QScsiController>);
static_assert(std::is_base_of_v<IRedundantControllerIdentityProvider, QScsiController>);
static_assert(std::is_base_of_v<RedundantControllerDataAccessAspectProvider, QScsiController>);
static_assert(std::is_base_of_v<WorldWideNameSource, QScsiController>);
static_assert(std::is_base_of_v<SwitchSink, QScsiController>);
static_assert(std::is_base_of_v<IIdentity, QAbstractController>);
static_assert(std::is_base_of_v<IKeyReceiver, QAbstractController>);
// ControllerServicesOf finds the node by a dynamic_cast to this base; without it the cast would
// give null and the node would not be asked.
static_assert(std::is_base_of_v<ScsiControllerContext, OnePathContext>);
static_assert(std::is_base_of_v<CacheContext, OnePathContext>);
static_assert(std::is_abstract_v<ContextCapsule> && std::is_abstract_v<QAbstractController>);
// Both must stay concrete: OnePathContext::Clone makes a new context, and
// QControllerSummary::Refresh builds a node as a local copy.
static_assert(!std::is_abstract_v<OnePathContext> && !std::is_abstract_v<QScsiController>);

}  // namespace
