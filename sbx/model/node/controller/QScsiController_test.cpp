// The controller node over a fake command library: activation and its stamps,
// the guard, placeholders, copies and aspects, the path contexts and the port
// ranges measured against a cache's bus count.
#include "model/node/controller/QScsiController.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "atoms/ControllerFields.h"
#include "commands/cache/CommandCapabilities.h"
#include "commands/binding/FakeCallTable.h"
#include "model/node/controller/ActiveController.h"
#include "model/node/access/ConnectionNameAspect.h"
#include "model/node/checks/ControllerTransformationCapabilityAspect.h"
#include "model/node/families/LocalControllers.h"
#include "model/devices/PortRanges.h"
#include "model/node/controller/RedundantController.h"
#include "model/parts/ValueHolders.h"

namespace {

constexpr unsigned short kHandle = 150;

// Records which levels a path reports, in order.
class LevelRecorder : public PathReceiver {
public:
    // The letter gives the level and the number is the key or index passed. Entries stand in call
    // order, so comparing the vector checks the order as well.
    std::vector<std::pair<char, int>> levels;
    void SetController(int key) override { levels.emplace_back('c', key); }
    void SetArray(int number) override { levels.emplace_back('a', number); }
    void SetLogicalDrive(int number) override { levels.emplace_back('l', number); }
    void SetPhysicalDrive(int index) override { levels.emplace_back('p', index); }
    void SetTapeDevice(int index) override { levels.emplace_back('t', index); }
    void SetSwitch(int key) override { levels.emplace_back('s', key); }
};

class NodeTest : public FakeBusTest {
protected:
    void TearDown() override {
        // The nodes go first because destroying one can itself change the current cache; setting
        // it to null afterwards leaves nothing for the next test.
        nodes_.clear();
        QCurrentCache::Set(nullptr);
    }

    // The fixture owns the node. The vector holds pointers, so references handed out earlier stay
    // valid as more nodes are added.
    QScsiController& NewNode() {
        nodes_.push_back(std::make_unique<QScsiController>(OnePathContext(), bus_, kHandle, QDefaultController()));
        return *nodes_.back();
    }
    // For tests that destroy the node themselves before the fixture is torn down.
    std::unique_ptr<QScsiController> MakeNode() {
        return std::make_unique<QScsiController>(OnePathContext(), bus_, kHandle, QDefaultController());
    }
    // Leaves no controller active.
    void DeactivateAll() { MakeNode()->Activate(); }

    // A new array of the node holding new logical drives; the active node
    // stays active.
    static QArray& AddArray(QScsiController& node, int logicalDrives) {
        // The array and its drives draw their numbers from the active node, so this one is made
        // active while they are created. With no node active beforehand, the guard has nothing to
        // restore and this node stays active.
        ActiveControllerGuard guard(node);
        const QArray made = node.NewArray();
        node.GetArrays().Add(made);
        // Fetched from the container by number, since made is a local that ends with this
        // function.
        QArray& array = *node.GetArrays().Get(made.GetNumber());
        for (int i = 0; i < logicalDrives; ++i) array.GetLogicalDrives().Add(array.NewLogicalDrive());
        return array;
    }
    // The numbers the current sources count as used: arrays, logical drives.
    static std::pair<uint16_t, uint16_t> Counted() {
        // Needs an active node: without one both sources are null.
        return {ActiveControllerState::ArraySource()->CountUsed(),
                ActiveControllerState::LogicalDriveSource()->CountUsed()};
    }
    static QScsiController* NamedNode(const QArray& array) {
        const std::unique_ptr<ContextCapsule> context = array.GetContext();
        auto* part = dynamic_cast<ScsiControllerContext*>(context.get());
        // Gives null when the array's context has no controller part. The capsule ends here, but
        // the node it names is owned elsewhere.
        return part ? part->GetController() : nullptr;
    }

    std::vector<std::unique_ptr<QScsiController>> nodes_;
};

// Activation and the guard.

TEST_F(NodeTest, ActivatingTheActiveNodeAgainDrawsNoStamp) {
    QScsiController& a = NewNode();
    a.Activate();
    const ActivationStamp stamp = ActiveControllerState::Stamp();
    // Cleared so that the second Activate has something to do. The check below then shows that the
    // cache is set again even though no stamp is drawn.
    QCurrentCache::Set(nullptr);
    a.Activate();
    EXPECT_EQ(ActiveControllerState::Stamp(), stamp);
    EXPECT_EQ(QCurrentCache::Get(), a.GetCache());  // the cache is made current again
    EXPECT_TRUE(a.IsActive());
}

TEST_F(NodeTest, EverySwitchOfTheActiveNodeDrawsAFreshStamp) {
    QScsiController& a = NewNode();
    QScsiController& b = NewNode();
    std::vector<ActivationStamp> stamps;
    // The first node comes round a second time, so the last comparison shows that returning to it
    // draws a new stamp and does not bring back its old one.
    for (QScsiController* node : {&a, &b, &a}) {
        node->Activate();
        stamps.push_back(ActiveControllerState::Stamp());
        EXPECT_EQ(ActiveControllerState::ArrayOwnerKey(), node->GetKeyValue());
        EXPECT_EQ(ActiveControllerState::LogicalDriveOwnerKey(), node->GetKeyValue());
    }
    EXPECT_NE(stamps[0], stamps[1]);
    EXPECT_NE(stamps[1], stamps[2]);
    EXPECT_NE(stamps[0], stamps[2]);
    EXPECT_TRUE(a.IsActive());
    EXPECT_FALSE(b.IsActive());
}

TEST_F(NodeTest, ACopyFrom65536ActivationsAgoLeavesTheActiveNodesNumbersAlone) {
    QScsiController& a = NewNode();
    QScsiController& b = NewNode();
    AddArray(b, 1);
    b.Activate();
    const ActivationStamp old = ActiveControllerState::Stamp();
    // The copy is made while b is active, so it belongs to the activation whose stamp was saved
    // above.
    auto stale = std::make_unique<QArray>(*b.GetArrays().Get(0));
    AddArray(a, 1);
    // A long-running process: a's activation is the 65535th after old, where
    // a 16-bit stamp that skips 0 comes round to old again.
    while (ActiveControllerState::Stamp() < old + 65534) ActiveControllerState::NextStamp();
    // The guard in AddArray gave the place back to b, and the loop only advanced the stamp to old
    // + 65534. Activating a therefore draws exactly old + 65535.
    ASSERT_FALSE(a.IsActive());
    a.Activate();
    EXPECT_EQ(ActiveControllerState::Stamp(), old + 65535);
    // One array with one logical drive, both belonging to a.
    ASSERT_EQ(Counted(), (std::pair<uint16_t, uint16_t>{1, 1}));
    stale.reset();
    // Had the stale copy taken itself for one of a's arrays, its destruction would have given back
    // numbers that a still uses and lowered these counts.
    EXPECT_EQ(Counted(), (std::pair<uint16_t, uint16_t>{1, 1}));
    // So the next drive gets a number of its own.
    EXPECT_EQ(a.GetArrays().Get(0)->NewLogicalDrive().GetNumber(), 1);
}

TEST_F(NodeTest, TheManipulatorFormActivatesAndReturnsTheNode) {
    QScsiController& a = NewNode();
    // The manipulator form has to return the very node it was given, not a copy, so the addresses
    // are compared.
    EXPECT_EQ(&ApplyManipulator(a, ActivateController), &a);
    EXPECT_TRUE(a.IsActive());
}

TEST_F(NodeTest, AGuardRestoresTheNodeActiveAtItsConstruction) {
    QScsiController& a = NewNode();
    QScsiController& b = NewNode();
    a.Activate();
    {
        ActiveControllerGuard guard(b);
        EXPECT_TRUE(b.IsActive());
    }
    EXPECT_TRUE(a.IsActive());
    // The guard has to bring back the cache along with the node, as atoms work through the current
    // cache.
    EXPECT_EQ(QCurrentCache::Get(), a.GetCache());
}

TEST_F(NodeTest, AGuardMadeWithNoActiveNodeRestoresNothing) {
    DeactivateAll();
    QScsiController& b = NewNode();
    { ActiveControllerGuard guard(b); }
    // With no earlier node to go back to, the guarded node simply stays active after the guard
    // ends.
    EXPECT_TRUE(b.IsActive());
}

TEST_F(NodeTest, AGuardWhoseNodeIsDestroyedInItsScopeRestoresNothing) {
    QScsiController& b = NewNode();
    // Made outside the fixture's list so that it can be destroyed inside the guard's scope.
    auto saved = MakeNode();
    saved->Activate();
    {
        ActiveControllerGuard guard(b);
        saved.reset();  // the guard must not touch the freed node
    }
    EXPECT_TRUE(b.IsActive());
}

TEST_F(NodeTest, DestroyingTheActiveNodeLeavesNoActiveNodeAndNoCurrentCache) {
    // A second node that stays alive, so the last check shows that it is not made active when the
    // active one goes.
    QScsiController& a = NewNode();
    auto b = MakeNode();
    b->Activate();
    b.reset();
    EXPECT_EQ(ActiveControllerState::Controller(), nullptr);
    EXPECT_EQ(QCurrentCache::Get(), nullptr);
    EXPECT_EQ(ActiveControllerState::ArraySource(), nullptr);
    EXPECT_EQ(ActiveControllerState::LogicalDriveSource(), nullptr);
    EXPECT_FALSE(a.IsActive());
}

TEST_F(NodeTest, DestroyingANodeWhoseCacheAnAtomMadeCurrentLeavesNoCurrentCache) {
    QScsiController& a = NewNode();
    a.Activate();
    auto b = MakeNode();
    IdBusCountAtom(b->GetCache()).Value();  // makes b's cache current without activating b
    ASSERT_EQ(QCurrentCache::Get(), b->GetCache());
    b.reset();
    // The destructor has to look at the current cache as well as the active node, because here the
    // two belong to different nodes. The current cache becomes null and does not fall back to a's.
    EXPECT_EQ(QCurrentCache::Get(), nullptr);
    a.Activate();
    EXPECT_TRUE(a.IsActive());
}

// Placeholders, copies and aspects.

TEST_F(NodeTest, APlaceholderIsNotValidAndItsCopiesHoldNothing) {
    QScsiController placeholder;
    EXPECT_FALSE(placeholder.IsValid());
    EXPECT_FALSE(placeholder.HasNoFaults());
    QErrorListIterator faults = placeholder.GetFaultIterator();
    ASSERT_TRUE(faults.HasCurrent());
    EXPECT_EQ(faults.Current()->GetCode(), kFaultNeverDiscovered);

    QScsiController copy(placeholder);
    // A copy of a working node, then given an array, so the assignment below has a cache, a
    // context and an array to take away.
    QScsiController assigned = NewNode();
    AddArray(assigned, 1);
    assigned = placeholder;
    for (const QScsiController* node : {&copy, &assigned}) {
        EXPECT_FALSE(node->IsValid());
        EXPECT_EQ(node->GetCache(), nullptr);
        EXPECT_EQ(node->GetContextHandle().Get(), nullptr);
        EXPECT_EQ(node->GetArrays().GetCount(), 0);
    }
    // Asking a placeholder for an aspect gives an empty handle and creates nothing, so the aspect
    // does not count as in use either.
    EXPECT_EQ(placeholder.GetPortAspect().Get(), nullptr);
    EXPECT_FALSE(placeholder.IsPortAspectInUse());
    EXPECT_EQ(placeholder.GetTransformationCapability().Get(), nullptr);
    EXPECT_FALSE(placeholder.IsTransformationCapabilityInUse());

    OnePathContext context;
    context.SetController(&placeholder);
    // A context that names a controller is valid only if that controller is; naming a placeholder
    // is not enough.
    EXPECT_FALSE(context.IsValid());
}

TEST_F(NodeTest, ACopyMadeWhileAnotherNodeIsActiveLeavesThatNodeActive) {
    QScsiController& a = NewNode();
    QScsiController& b = NewNode();
    a.Activate();
    const ActivationStamp stamp = ActiveControllerState::Stamp();
    QScsiController copy(b);
    EXPECT_TRUE(a.IsActive());
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.GetKey(), b.GetKey());
    // The copy has a cache of its own, so destroying either node leaves the other's cache alone.
    EXPECT_NE(copy.GetCache(), b.GetCache());
    ContextHandle handle = copy.GetContextHandle();
    auto* controller = dynamic_cast<ScsiControllerContext*>(handle.Get());
    auto* cache = dynamic_cast<CacheContext*>(handle.Get());
    ASSERT_TRUE(controller && cache);
    // The copied context must name the copy and its cache. Left as it was, it would lead back to
    // the source node.
    EXPECT_EQ(controller->GetController(), &copy);
    EXPECT_EQ(cache->GetCache(), copy.GetCache());
    EXPECT_NE(ActiveControllerState::Stamp(), stamp);  // the copy was activated on the way
}

TEST_F(NodeTest, AssigningANodeToItselfChangesNothing) {
    QScsiController& a = NewNode();
    a.Activate();
    const ActivationStamp stamp = ActiveControllerState::Stamp();
    QCache* cache = a.GetCache();
    // The assignment goes through a second name for the same node.
    QScsiController& self = a;
    a = self;
    // Assigning a different node replaces the cache, as the next test shows, so an unchanged
    // pointer and stamp mean that nothing was done here.
    EXPECT_EQ(a.GetCache(), cache);
    EXPECT_EQ(ActiveControllerState::Stamp(), stamp);
    EXPECT_TRUE(a.IsActive());
}

TEST_F(NodeTest, AssignmentToTheActiveNodeMakesItsNewCacheCurrent) {
    QScsiController& a = NewNode();
    QScsiController& b = NewNode();
    a.Activate();
    QCache* old = a.GetCache();
    a = b;
    EXPECT_NE(a.GetCache(), old);
    // Neither the old cache nor the source's: the target gets its own and stays the active node
    // throughout.
    EXPECT_NE(a.GetCache(), b.GetCache());
    EXPECT_TRUE(a.IsActive());
    ContextHandle handle = a.GetContextHandle();
    auto* controller = dynamic_cast<ScsiControllerContext*>(handle.Get());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetController(), &a);
}

TEST_F(NodeTest, ThePortAspectLivesWhileAHolderUsesIt) {
    QScsiController& a = NewNode();
    AspectHandle<PortAspect> first = a.GetPortAspect();
    PortAspect* aspect = first.Get();
    ASSERT_NE(aspect, nullptr);
    // While a handle is held, asking again gives the same object and not a second aspect.
    EXPECT_EQ(a.GetPortAspect().Get(), aspect);
    EXPECT_TRUE(a.IsPortAspectInUse());
    // Assigning an empty handle releases the only holder, after which the aspect is no longer in
    // use.
    first = AspectHandle<PortAspect>();
    EXPECT_FALSE(a.IsPortAspectInUse());
    AspectHandle<PortAspect> second = a.GetPortAspect();
    // The node can hand out an aspect again after the earlier one was released. The address is not
    // compared, since a new object may land on the old one's.
    EXPECT_NE(second.Get(), nullptr);
    EXPECT_TRUE(a.IsPortAspectInUse());
}

TEST_F(NodeTest, AHandleOnANodeAspectOutlivesAnAssignmentToTheNodeAndTheNode) {
    // Each case holds one of the node's aspects in a handle, type-erased.
    struct Case {
        const char* name;
        // The five aspects have different handle types, so each is returned as a pointer to const
        // void and the cases can share one loop.
        std::function<std::shared_ptr<const void>(QScsiController&)> hold;
    };
    const auto held = [](auto handle) -> std::shared_ptr<const void> {
        EXPECT_NE(handle.Get(), nullptr);
        // The shared pointer remembers how to destroy the real handle type, so resetting it later
        // runs that handle's own release.
        return std::make_shared<decltype(handle)>(std::move(handle));
    };
    const Case cases[] = {
        {"ports", [&](QScsiController& n) { return held(n.GetPortAspect()); }},
        {"redundant controller", [&](QScsiController& n) { return held(n.GetRedundantControllerAspect()); }},
        {"redundancy data", [&](QScsiController& n) { return held(n.GetRedundancyDataAccess()); }},
        {"transformation capability", [&](QScsiController& n) { return held(n.GetTransformationCapability()); }},
        {"connection names", [&](QScsiController& n) { return held(n.GetConnectionNameAspect()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QScsiController& other = NewNode();
        std::unique_ptr<QScsiController> node = MakeNode();
        std::shared_ptr<const void> handle = c.hold(*node);
        *node = other;
        // Nothing is checked after a release. The test passes if letting go of the handle does not
        // touch an aspect that has already been freed.
        handle.reset();  // the node's assignment let go of the aspect; the handle still held it
        // The second round takes a handle from the assigned node and destroys the node itself
        // first, so the handle is the last holder.
        handle = c.hold(*node);
        node.reset();
        handle.reset();
    }
}

TEST_F(NodeTest, AnEqualSwitchIsNotAddedButTheContextIsHandedOutAgain) {
    QScsiController& a = NewNode();
    // Two default-made switches are equal, so the second call must not add an entry and the count
    // below stays 1.
    a.AddSwitch(Switch());
    a.AddSwitch(Switch());
    ASSERT_EQ(std::distance(a.SwitchesBegin(), a.SwitchesEnd()), 1);
    auto context = a.SwitchesBegin()->CloneContext();
    auto* controller = dynamic_cast<ScsiControllerContext*>(context.get());
    ASSERT_NE(controller, nullptr);
    // The switch's context has to name the node it was added to, whichever of the two calls set
    // it.
    EXPECT_EQ(controller->GetController(), &a);
}

TEST_F(NodeTest, RedundancyFaultsExistForIndex0Only) {
    QScsiController& a = NewNode();
    // Faults the new node already holds are cleared, so the checks below see only what the calls
    // add.
    a.ClearFaults();
    // Indexes above and below 0 are tried, and none of them may leave a fault.
    for (int index : {1, -1, 7}) a.AddRedundancyFault(index);
    EXPECT_TRUE(a.HasNoFaults());
    a.AddRedundancyFault(0);
    QErrorListIterator faults = a.GetFaultIterator();
    ASSERT_TRUE(faults.HasCurrent());
    EXPECT_EQ(faults.Current()->GetCode(), kFaultRedundancy);
}

// Arrays and the numbers they hold.

TEST_F(NodeTest, ANodeActivatedAgainCountsItsOwnArraysAgain) {
    QScsiController& a = NewNode();
    QScsiController& b = NewNode();
    AddArray(a, 2);
    AddArray(a, 1);
    a.Activate();
    // Two arrays, holding 2 + 1 = 3 logical drives.
    EXPECT_EQ(Counted(), std::make_pair(uint16_t{2}, uint16_t{3}));
    b.Activate();
    // The second node has no arrays, so activating it must bring both counts to zero and not carry
    // over the first node's.
    EXPECT_EQ(Counted(), std::make_pair(uint16_t{0}, uint16_t{0}));
    a.Activate();
    EXPECT_EQ(Counted(), std::make_pair(uint16_t{2}, uint16_t{3}));
    EXPECT_EQ(a.CountLogicalDrivesInUse(), 3);
    // Numbers are handed out after the counted ones.
    EXPECT_EQ(AddArray(a, 1).GetNumber(), 2);
}

TEST_F(NodeTest, ACopysArraysCountOnlyWithTheCopyActive) {
    QScsiController& a = NewNode();
    QScsiController& other = NewNode();
    AddArray(a, 2);
    AddArray(a, 1);
    // A third node is active while the copy is made, so any arrays counted on the way would show
    // in its empty counts.
    other.Activate();
    auto copy = std::make_unique<QScsiController>(a);
    EXPECT_TRUE(other.IsActive());
    EXPECT_EQ(Counted(), std::make_pair(uint16_t{0}, uint16_t{0}));
    ASSERT_EQ(copy->GetArrays().GetCount(), 2);
    for (uint16_t number : {0, 1}) {
        SCOPED_TRACE(number);
        const QArray* array = copy->GetArrays().Get(number);
        ASSERT_NE(array, nullptr);
        // The arrays are copied, not shared, and keep their numbers 0 and 1. Each copy must name
        // the new node as its controller.
        EXPECT_NE(array, a.GetArrays().Get(number));
        EXPECT_EQ(NamedNode(*array), copy.get());
        EXPECT_TRUE(array->IsValid());
    }
    copy->Activate();
    // Only now are the copied arrays counted, with the same totals as the source.
    EXPECT_EQ(Counted(), std::make_pair(uint16_t{2}, uint16_t{3}));

    // A copy made and dropped while the source is active leaves its counts.
    a.Activate();
    auto second = std::make_unique<QScsiController>(a);
    EXPECT_TRUE(a.IsActive());
    EXPECT_EQ(Counted(), std::make_pair(uint16_t{2}, uint16_t{3}));
    // Both copies go while the source is active. Their arrays hold the same numbers as the
    // source's, so giving those back would lower its counts.
    second.reset();
    copy.reset();
    EXPECT_EQ(Counted(), std::make_pair(uint16_t{2}, uint16_t{3}));
}

TEST_F(NodeTest, AssignmentCopiesTheArraysAndNamesTheTarget) {
    QScsiController& a = NewNode();
    QScsiController& target = NewNode();
    AddArray(a, 2);
    // The target starts with three arrays and the source has one, so any left over after the
    // assignment would show in its array count.
    AddArray(target, 1);
    AddArray(target, 1);
    AddArray(target, 1);
    a.Activate();
    target = a;
    EXPECT_TRUE(a.IsActive());
    // The active source still counts only its own one array and two logical drives.
    EXPECT_EQ(Counted(), std::make_pair(uint16_t{1}, uint16_t{2}));
    ASSERT_EQ(target.GetArrays().GetCount(), 1);
    EXPECT_EQ(NamedNode(*target.GetArrays().Get(0)), &target);
    target.Activate();
    // The target's three earlier arrays no longer count, only the one it was assigned.
    EXPECT_EQ(Counted(), std::make_pair(uint16_t{1}, uint16_t{2}));
}

TEST_F(NodeTest, CountsOverTheArraysAndDrives) {
    QScsiController& a = NewNode();
    struct Counts {
        uint16_t arrays, physicalDrives, logicalDrives;
        uint8_t hasLogicalDrives, sizeChanged;
    };
    // Reads each count through the value holders. The getters return the node, which is what lets
    // the calls be chained.
    auto counts = [&a] {
        WordValue arrays, physical, logical;
        ByteValue has, changed;
        a.GetArrayCount(arrays).GetPhysicalDriveCount(physical).GetLogicalDriveCount(logical);
        a.GetHasLogicalDrives(has).GetLogicalDriveSizeChanged(changed);
        // The flag in the holder and the direct query must agree at every stage, so this is
        // checked on each reading.
        EXPECT_EQ(has.Get() != 0, a.HasLogicalDrives());
        return Counts{arrays.Get(), physical.Get(), logical.Get(), has.Get(), changed.Get()};
    };
    auto expect = [&](const Counts& want) {
        const Counts got = counts();
        EXPECT_EQ(got.arrays, want.arrays);
        EXPECT_EQ(got.physicalDrives, want.physicalDrives);
        EXPECT_EQ(got.logicalDrives, want.logicalDrives);
        EXPECT_EQ(got.hasLogicalDrives, want.hasLogicalDrives);
        EXPECT_EQ(got.sizeChanged, want.sizeChanged);
    };
    {
        SCOPED_TRACE("no arrays");
        expect({0, 0, 0, 0, 0});
    }
    AddArray(a, 0);
    {
        SCOPED_TRACE("an array without logical drives");
        // An array alone does not set the flag; that takes a logical drive.
        expect({1, 0, 0, 0, 0});
    }
    AddArray(a, 2);
    AddArray(a, 1);
    // Put straight into the container, because AddArray makes no physical drives.
    a.GetPhysicalDrives().Add(QPhysicalDrive(*a.GetContextHandle().Get(), 1, 3, a.GetKeyValue(), 0, true));
    {
        SCOPED_TRACE("three arrays, new logical drives");
        // The arrays hold 0 + 2 + 1 = 3 logical drives. New drives do not count as changed in
        // size.
        expect({3, 1, 3, 1, 0});
    }
}

TEST_F(NodeTest, NoArrayCanBeCreatedOnceThirtyTwoNumbersAreHeld) {
    QScsiController& a = NewNode();
    // 31 of the 32 numbers are taken, which leaves room for exactly one more array.
    for (int i = 0; i < 31; ++i) AddArray(a, 0);
    a.Activate();
    // Starts with a nonzero code so that the check for 0 shows that a successful call resets the
    // error.
    QError error(7);
    EXPECT_TRUE(a.CanCreateArray(error));
    EXPECT_EQ(error.GetCode(), 0);
    // Takes the last number, so the same question is now refused.
    AddArray(a, 0);
    EXPECT_FALSE(a.CanCreateArray(error));
    EXPECT_EQ(error.GetCode(), kFaultNoArrayNumber);
    EXPECT_EQ(error.GetControllerKeys(), (QCodeSet::Codes{a.GetKeyValue()}));
}

TEST_F(NodeTest, ASpreadFaultCarriesTheNodesKeyToEveryFault) {
    QScsiController& a = NewNode();
    a.ClearFaults();
    // One fault is placed at each level: on the node here, on the array below, and on the physical
    // drive through its constructor, where the last argument marks it failed.
    a.AddFault(kFaultRedundancy);
    QArray& array = AddArray(a, 1);
    array.AddFault(QError(kFaultDriveOnUnsupportedPort));
    a.GetPhysicalDrives().Add(QPhysicalDrive(*a.GetContextHandle().Get(), 1, 3, a.GetKeyValue(), 0, true));
    QError error;
    // A key that is already in the spread error, to show that it reaches the node's fault together
    // with the node's own key.
    error.AddLogicalDriveKey(9);
    a.SpreadFault(error);

    // Checks that the list holds exactly one error and returns a pointer into it, so the list has
    // to outlive the result.
    auto only = [](const QErrorList& list) {
        QErrorListIterator it = list.GetIterator();
        EXPECT_TRUE(it.HasCurrent());
        const QError* first = it.Current();
        EXPECT_FALSE((++it).HasCurrent());
        return first;
    };
    const QCodeSet::Codes key{a.GetKeyValue()};
    QErrorListIterator own = a.GetFaultIterator();
    ASSERT_TRUE(own.HasCurrent());
    EXPECT_EQ(own.Current()->GetControllerKeys(), key);
    EXPECT_EQ(own.Current()->GetLogicalDriveKeys(), QCodeSet::Codes{9});

    const QError* arrayFault = only(array.GetFaultList());
    EXPECT_EQ(arrayFault->GetCode(), kFaultDriveOnUnsupportedPort);
    EXPECT_EQ(arrayFault->GetControllerKeys(), key);
    // The array's fault also carries the array's own number, next to the controller key.
    EXPECT_EQ(arrayFault->GetArrayKeys(), QCodeSet::Codes{array.GetNumber()});

    const QError* driveFault = only(a.GetPhysicalDrives().Get(DeviceIndex(1, 3))->GetFaultList());
    EXPECT_EQ(driveFault->GetCode(), kFaultDriveFailed);
    EXPECT_EQ(driveFault->GetControllerKeys(), key);
    EXPECT_EQ(driveFault->GetPhysicalDriveKeys(), QCodeSet::Codes{DeviceIndex(1, 3)});
}

// Path contexts.

TEST_F(NodeTest, PathContexts) {
    QScsiController& a = NewNode();
    // Declared outside the cases and used by reference, so it outlives the context that points to
    // it.
    QTapeDevice tape(2, 5, OnePathContext());
    struct Case {
        const char* name;
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {"a default context is valid", [] { return OnePathContext().IsValid(); }},
        {"a context naming a live node is valid",
         [&] {
             OnePathContext context;
             context.SetController(&a);
             context.SetCache(a.GetCache());
             return context.IsValid();
         }},
        {"a clone names the same objects and changes alone",
         [&] {
             OnePathContext source;
             source.SetController(&a);
             auto clone = source.Clone();
             auto* part = dynamic_cast<ScsiControllerContext*>(clone.get());
             const bool same = part && part->GetController() == &a;
             // Changing the clone must not reach back into the source, which the next line checks
             // by reading the source again.
             part->SetController(nullptr);
             return same && source.GetController() == &a;
         }},
        {"a clone through the cache part is a whole path context",
         [&] {
             OnePathContext source;
             source.SetController(&a);
             source.SetCache(a.GetCache());
             // Cloning is asked for through the cache part alone, yet the result must still be the
             // whole context with its controller.
             const CacheContext& part = source;
             auto clone = part.Clone();
             auto* whole = dynamic_cast<OnePathContext*>(clone.get());
             return whole && whole->GetController() == &a && whole->GetCache() == a.GetCache();
         }},
        {"the path reports the controller, then the tape",
         [&] {
             OnePathContext context;
             // The tape is set before the controller, so the expected order shows that the path is
             // reported from the top down and not in the order of setting.
             context.SetTapeDevice(&tape);
             context.SetController(&a);
             context.SetCache(a.GetCache());
             LevelRecorder recorder;
             context.SendPath(recorder);
             // The tape at bus 2, target 5 is reported as index 2 * 16 + 5 = 37. The cache that
             // was also set adds no level.
             const std::vector<std::pair<char, int>> expected{{'c', a.GetKeyValue()}, {'t', 2 * 16 + 5}};
             return recorder.levels == expected;
         }},
        {"an empty path reports nothing",
         [] {
             LevelRecorder recorder;
             OnePathContext().SendPath(recorder);
             return recorder.levels.empty();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.holds());
    }
}

// Port ranges.

TEST_F(NodeTest, PortRangesFollowTheCachesBusCount) {
    struct Case {
        uint16_t buses;
        uint8_t supportedEnd, unsupportedFirst;
    };
    // The two ranges split ports 0 to 3 at the bus count, with End one past the last port. For 2
    // buses, ports 0 and 1 are supported and 2 and 3 are not; for 4 buses the unsupported range is
    // empty, from 4 to 4.
    for (const Case& c : {Case{2, 2, 2}, Case{4, 4, 4}, Case{1, 1, 1}}) {
        SCOPED_TRACE(c.buses);
        QCache cache(bus_, kHandle, c.buses, uint16_t(c.buses * 7), 32, 32,
                     ControllerCommandCapabilityMap().GetCapabilitySet(0, "0.00", {1}));
        OnePathContext context;
        context.SetCache(&cache);
        SupportedPortsRange supported;
        UnsupportedPortsRange unsupported;
        // The ranges learn the bus count only from the context, so this must come before First and
        // End are asked.
        supported.ReceiveContext(context);
        unsupported.ReceiveContext(context);
        EXPECT_EQ(supported.First(), 0);
        EXPECT_EQ(supported.End(), c.supportedEnd);
        EXPECT_EQ(unsupported.First(), c.unsupportedFirst);
        EXPECT_EQ(unsupported.End(), 4);
    }
}

TEST_F(NodeTest, ACopiedPortRangeHoldsItsOwnContext) {
    QCache cache(bus_, kHandle, 2, 14, 32, 32, ControllerCommandCapabilityMap().GetCapabilitySet(0, "0.00", {1}));
    OnePathContext context;
    context.SetCache(&cache);
    auto original = std::make_unique<SupportedPortsRange>();
    original->ReceiveContext(context);
    std::unique_ptr<IPortRange> clone = original->Clone();
    auto* typed = dynamic_cast<SupportedPortsRange*>(clone.get());
    ASSERT_NE(typed, nullptr);
    // Each range has its own context object, though both contexts lead to the same cache.
    EXPECT_NE(typed->GetContext(), original->GetContext());
    // The original goes first, so the clone must still find the bus count of 2 through its own
    // context.
    original.reset();
    EXPECT_EQ(clone->End(), 2);
}

TEST_F(NodeTest, AllPortsIgnoresTheContext) {
    QCache cache(bus_, kHandle, 2, 14, 32, 32, ControllerCommandCapabilityMap().GetCapabilitySet(0, "0.00", {1}));
    OnePathContext context;
    context.SetCache(&cache);
    AllPortsRange all;
    // The context leads to a cache with only 2 buses, yet this range still runs from 0 to 4, and
    // so does its clone.
    all.ReceiveContext(context);
    EXPECT_EQ(all.First(), 0);
    EXPECT_EQ(all.End(), 4);
    EXPECT_EQ(all.Clone()->End(), 4);
}

}  // namespace
