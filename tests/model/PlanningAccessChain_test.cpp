// The host access that the modification and creation aspects plan on their
// private controller copies, carried over to the live drive by Apply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AccessChain.h"
#include "model/node/access/AccessControlList.h"
#include "model/node/planning/CreateLogicalDriveAspect.h"
#include "model/node/access/HostAccess.h"
#include "model/node/planning/ModifyLogicalDriveAspect.h"
#include "model/node/families/QStavrinController.h"
#include "model/parts/WorldWideNameSource.h"

namespace {

// Version 2 on a Fibre-attached controller, drives 0 and 1.
std::string SspMachine() { return RemoteMachine("QBX7700         ", "2.10", 2, 8, LogicalLine(0) + LogicalLine(1)); }

std::string HostText(int i) { return WorldWideNameSource::FormatWorldWideName(Host(i)); }

// Comes back empty both when the drive hands out no list and when the list names nobody, so an
// emptiness check cannot tell the two apart.
std::vector<WorldWideName> Granted(QScsiController& node, int drive) {
    const CountedHandle<AccessControlList> list = DriveNumbered(node, drive)->GetAccessControlList();
    if (list.Get() == nullptr) return {};
    return std::vector<WorldWideName>(list.Get()->begin(), list.Get()->end());
}

class PlanningAccessChainTest : public AccessChainTest {};

TEST_F(PlanningAccessChainTest, AModificationCarriesItsHostAccessOverOnlyWhenApplied) {
    WriteMachine(SspMachine());
    OnRemote<QKetterelELController>([](QScsiController& node) {
        // Declared ahead of the aspect built from it, so the capsule is destroyed after the
        // aspect.
        const std::unique_ptr<ContextCapsule> context = DriveNumbered(node, 0)->GetContext();
        ModifyLogicalDriveAspect aspect(*context);
        ASSERT_TRUE(aspect.IsValid());
        ASSERT_NE(aspect.GetHostAccess(), nullptr);
        aspect.GetHostAccess()->Grant(HostText(3));
        EXPECT_TRUE(Granted(node, 0).empty());
        // The plan is read through the controller copy that the host access exposes: Host(3) is
        // already listed there while live drive 0 still grants nothing.
        EXPECT_EQ(Granted(aspect.GetHostAccess()->GetControllerCopy(), 0), (std::vector<WorldWideName>{Host(3)}));
        aspect.Apply();
        EXPECT_EQ(Granted(node, 0), (std::vector<WorldWideName>{Host(3)}));
        // Drive 1 sits on the same controller, so its empty list shows that Apply carries over
        // only the planned drive's access.
        EXPECT_TRUE(Granted(node, 1).empty());
    });
}

TEST_F(PlanningAccessChainTest, ARecreatedDriveTakesThePlannedHostAccess) {
    WriteMachine(SspMachine());
    OnRemote<QKetterelELController>([](QScsiController& node) {
        // Drive 1 already exists in the machine, so the creation aspect plans it anew instead of
        // adding a number.
        AspectHandle<CreateLogicalDriveAspect> aspect = DriveNumbered(node, 1)->GetCreateLogicalDriveAspect();
        ASSERT_NE(aspect.Get(), nullptr);
        ASSERT_TRUE(aspect->IsValid());
        ASSERT_NE(aspect->GetAccessSettings(), nullptr);
        aspect->GetAccessSettings()->Grant(HostText(2));
        // Granting changes only the plan; the live drive gains Host(2) with the Apply below.
        EXPECT_TRUE(Granted(node, 1).empty());
        aspect->Apply();
        EXPECT_EQ(Granted(node, 1), (std::vector<WorldWideName>{Host(2)}));
        EXPECT_TRUE(Granted(node, 0).empty());
    });
}

}  // namespace
