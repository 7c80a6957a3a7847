// The controller node over a fake command library: activation and its stamps,
// the guard, placeholders, copies and aspects, the path contexts and the port
// ranges measured against a cache's bus count.
#include "model/QScsiController.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "atoms/ControllerFields.h"
#include "commands/CommandCapabilities.h"
#include "commands/FakeCallTable.h"
#include "model/ActiveController.h"
#include "model/LocalControllers.h"
#include "model/PortRanges.h"
#include "model/ValueHolders.h"

namespace {

// Every node and cache below is built with this one handle, so the tests tell nodes apart by
// address and by which one is active, not by handle.
constexpr unsigned short kHandle = 150;

// Records which levels a path reports, in order.
class LevelRecorder : public PathReceiver {
public:
    // One entry per setter call, the letter naming the setter. Levels not overridden here, such as
    // discovery, fall to the empty base bodies and leave no entry.
    std::vector<std::pair<char, int>> levels;
    void SetController(int key) override { levels.emplace_back('c', key); }
    void SetArray(int number) override { levels.emplace_back('a', number); }
    void SetLogicalDrive(int number) override { levels.emplace_back('l', number); }
    void SetPhysicalDrive(int index) override { levels.emplace_back('p', index); }
    void SetTapeDevice(int index) override { levels.emplace_back('t', index); }
    void SetSwitch(int key) override { levels.emplace_back('s', key); }
};

// Fixture over the fake bus of its base class. The active node and the current cache are state
// shared by all nodes, so each test sets up who is active before it checks anything.
class NodeTest : public FakeBusTest {
protected:
    // Destroys the nodes while the bus they were built on still exists, then clears the current
    // cache so that no pointer is carried into the next test.
    void TearDown() override {
        nodes_.clear();
        QCurrentCache::Set(nullptr);
    }

    // The vector holds owning pointers, so a returned reference stays good when later calls make
    // the vector grow. The node lives until TearDown.
    QScsiController& NewNode() {
        nodes_.push_back(std::make_unique<QScsiController>(OnePathContext(), bus_, kHandle, QDefaultController()));
        return *nodes_.back();
    }
    // For tests that must destroy a node midway: the caller owns it, and reset() ends its life at
    // a chosen point.
    std::unique_ptr<QScsiController> MakeNode() {
        return std::make_unique<QScsiController>(OnePathContext(), bus_, kHandle, QDefaultController());
    }
    // Leaves no controller active.
    void DeactivateAll() { MakeNode()->Activate(); }

    std::vector<std::unique_ptr<QScsiController>> nodes_;
};

// Activation and the guard.

TEST_F(NodeTest, ActivatingTheActiveNodeAgainDrawsNoStamp) {
    QScsiController& a = NewNode();
    a.Activate();
    const uint16_t stamp = ActiveControllerState::Stamp();
    // Without this the current cache would still be the one from the first activation, and the
    // cache check below would pass even if the second call did nothing.
    QCurrentCache::Set(nullptr);
    a.Activate();
    EXPECT_EQ(ActiveControllerState::Stamp(), stamp);
    EXPECT_EQ(QCurrentCache::Get(), a.GetCache());  // the cache is made current again
    EXPECT_TRUE(a.IsActive());
}

TEST_F(NodeTest, EverySwitchOfTheActiveNodeDrawsAFreshStamp) {
    QScsiController& a = NewNode();
    QScsiController& b = NewNode();
    std::vector<uint16_t> stamps;
    // Coming back to the first node shows that a stamp belongs to an activation and not to a node:
    // its second turn must not bring back its first stamp.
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

TEST_F(NodeTest, AfterStamp65535TheNextActivationGivesStamp1) {
    QScsiController& a = NewNode();
    QScsiController& b = NewNode();
    a.Activate();
    while (ActiveControllerState::Stamp() != 65535) ActiveControllerState::NextStamp();
    // The stamp has 16 bits and stands at its maximum here. The next one drawn must be 1, skipping
    // 0, and the one after it 2.
    b.Activate();
    EXPECT_EQ(ActiveControllerState::Stamp(), 1);
    a.Activate();
    EXPECT_EQ(ActiveControllerState::Stamp(), 2);
}

TEST_F(NodeTest, TheManipulatorFormActivatesAndReturnsTheNode) {
    QScsiController& a = NewNode();
    // Comparing addresses proves that the node itself comes back and not a copy, so manipulators
    // can be chained on it.
    EXPECT_EQ(&ApplyManipulator(a, ActivateController), &a);
    EXPECT_TRUE(a.IsActive());
}

TEST_F(NodeTest, AGuardRestoresTheNodeActiveAtItsConstruction) {
    QScsiController& a = NewNode();
    QScsiController& b = NewNode();
    a.Activate();
    {
        // Remembers a, the node active at this point. Leaving the scope must bring back both the
        // node and its cache, although b was activated in between.
        ActiveControllerGuard guard;
        b.Activate();
        EXPECT_TRUE(b.IsActive());
    }
    EXPECT_TRUE(a.IsActive());
    EXPECT_EQ(QCurrentCache::Get(), a.GetCache());
}

TEST_F(NodeTest, AGuardMadeWithNoActiveNodeRestoresNothing) {
    // Activates a temporary node that dies at the end of the statement, so the guard below finds
    // nothing to remember and b stays active after the scope.
    DeactivateAll();
    QScsiController& b = NewNode();
    {
        ActiveControllerGuard guard;
        b.Activate();
    }
    EXPECT_TRUE(b.IsActive());
}

TEST_F(NodeTest, AGuardWhoseNodeIsDestroyedInItsScopeRestoresNothing) {
    QScsiController& b = NewNode();
    // Held by its own pointer instead of the fixture's list so that it can be freed while the
    // guard still remembers it.
    auto saved = MakeNode();
    saved->Activate();
    {
        ActiveControllerGuard guard;
        // Activated before the saved node dies, so that b is the active node when the guard ends
        // and any wrong restore would show.
        b.Activate();
        saved.reset();  // the guard must not touch the freed node
    }
    EXPECT_TRUE(b.IsActive());
}

TEST_F(NodeTest, DestroyingTheActiveNodeLeavesNoActiveNodeAndNoCurrentCache) {
    QScsiController& a = NewNode();
    auto b = MakeNode();
    b->Activate();
    b.reset();
    EXPECT_EQ(ActiveControllerState::Controller(), nullptr);
    EXPECT_EQ(QCurrentCache::Get(), nullptr);
    EXPECT_EQ(ActiveControllerState::ArraySource(), nullptr);
    EXPECT_EQ(ActiveControllerState::LogicalDriveSource(), nullptr);
    // Another living node does not take over when the active one is destroyed; it has to be
    // activated explicitly.
    EXPECT_FALSE(a.IsActive());
}

TEST_F(NodeTest, DestroyingANodeWhoseCacheAnAtomMadeCurrentLeavesNoCurrentCache) {
    QScsiController& a = NewNode();
    a.Activate();
    auto b = MakeNode();
    IdBusCountAtom(b->GetCache()).Value();  // makes b's cache current without activating b
    ASSERT_EQ(QCurrentCache::Get(), b->GetCache());
    // Here the active node is a but the current cache belongs to b. Destroying b must therefore
    // clear the current cache even though b is not the active node, or the pointer would dangle.
    b.reset();
    EXPECT_EQ(QCurrentCache::Get(), nullptr);
    a.Activate();
    EXPECT_TRUE(a.IsActive());
}

// Placeholders, copies and aspects.

TEST_F(NodeTest, APlaceholderIsNotValidAndItsCopiesHoldNothing) {
    // A default-constructed node is the placeholder: it is not valid and reports the
    // never-discovered fault from the start.
    QScsiController placeholder;
    EXPECT_FALSE(placeholder.IsValid());
    EXPECT_FALSE(placeholder.HasNoFaults());
    QErrorListIterator faults = placeholder.GetFaultIterator();
    ASSERT_TRUE(faults.HasCurrent());
    EXPECT_EQ(faults.Current()->GetCode(), kFaultNeverDiscovered);

    QScsiController copy(placeholder);
    // Begins as a copy of a live node, so the assignment below has to drop a cache and a context
    // that exist, while the copy constructor starts from nothing.
    QScsiController assigned = NewNode();
    assigned = placeholder;
    for (const QScsiController* node : {&copy, &assigned}) {
        EXPECT_FALSE(node->IsValid());
        EXPECT_EQ(node->GetCache(), nullptr);
        EXPECT_EQ(node->GetContextHandle().Get(), nullptr);
    }

    OnePathContext context;
    // A path context is only as valid as the objects it names, so naming a placeholder makes the
    // whole path invalid.
    context.SetController(&placeholder);
    EXPECT_FALSE(context.IsValid());
}

TEST_F(NodeTest, ACopyMadeWhileAnotherNodeIsActiveLeavesThatNodeActive) {
    QScsiController& a = NewNode();
    QScsiController& b = NewNode();
    a.Activate();
    const uint16_t stamp = ActiveControllerState::Stamp();
    // Making the copy activates it for a while and then gives the active role back, so a is active
    // afterwards but under a newer stamp.
    QScsiController copy(b);
    EXPECT_TRUE(a.IsActive());
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.GetKey(), b.GetKey());
    EXPECT_NE(copy.GetCache(), b.GetCache());
    ContextHandle handle = copy.GetContextHandle();
    // The parts are not derived from the capsule, so this is a cast across the whole object at run
    // time. It gives null when the context lacks that part.
    auto* controller = dynamic_cast<ScsiControllerContext*>(handle.Get());
    auto* cache = dynamic_cast<CacheContext*>(handle.Get());
    ASSERT_TRUE(controller && cache);
    // The context must name the copy and its own cache. If it still named b, it would dangle once
    // b is destroyed.
    EXPECT_EQ(controller->GetController(), &copy);
    EXPECT_EQ(cache->GetCache(), copy.GetCache());
    EXPECT_NE(ActiveControllerState::Stamp(), stamp);  // the copy was activated on the way
}

TEST_F(NodeTest, AssigningANodeToItselfChangesNothing) {
    QScsiController& a = NewNode();
    a.Activate();
    const uint16_t stamp = ActiveControllerState::Stamp();
    QCache* cache = a.GetCache();
    QScsiController& self = a;
    // Both the cache pointer and the stamp must survive, so self-assignment may neither rebuild
    // the cache nor activate the node again.
    a = self;
    EXPECT_EQ(a.GetCache(), cache);
    EXPECT_EQ(ActiveControllerState::Stamp(), stamp);
    EXPECT_TRUE(a.IsActive());
}

TEST_F(NodeTest, AssignmentToTheActiveNodeMakesItsNewCacheCurrent) {
    QScsiController& a = NewNode();
    QScsiController& b = NewNode();
    a.Activate();
    QCache* old = a.GetCache();
    // The target gets a cache of its own, neither its former one nor b's, and stays the active
    // node. Its context must go on naming a and not the source.
    a = b;
    EXPECT_NE(a.GetCache(), old);
    EXPECT_NE(a.GetCache(), b.GetCache());
    EXPECT_TRUE(a.IsActive());
    ContextHandle handle = a.GetContextHandle();
    auto* controller = dynamic_cast<ScsiControllerContext*>(handle.Get());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetController(), &a);
}

TEST_F(NodeTest, ThePortAspectLivesWhileAHolderUsesIt) {
    QScsiController& a = NewNode();
    ReferenceHolder first = a.GetPortAspect();
    PortAspect* aspect = first.Get<PortAspect>();
    ASSERT_NE(aspect, nullptr);
    // The temporary holder adds a second use and drops it at the end of the statement, leaving
    // only the one held by first.
    EXPECT_EQ(a.GetPortAspect().Get<PortAspect>(), aspect);
    EXPECT_TRUE(a.IsPortAspectInUse());
    // Assigning an empty holder releases the last use, after which the node reports its port
    // aspect as unused.
    first = ReferenceHolder();
    EXPECT_FALSE(a.IsPortAspectInUse());
    ReferenceHolder second = a.GetPortAspect();
    // Only checked for being there: a newly made aspect may land at the address of the deleted
    // one, so comparing pointers would prove nothing.
    EXPECT_NE(second.Get<PortAspect>(), nullptr);
    EXPECT_TRUE(a.IsPortAspectInUse());
}

TEST_F(NodeTest, AnEqualSwitchIsNotAddedButTheContextIsHandedOutAgain) {
    QScsiController& a = NewNode();
    a.AddSwitch(Switch());
    // Equal to the switch added before, so the list must still hold one entry, and that entry's
    // context must name this node.
    a.AddSwitch(Switch());
    ASSERT_EQ(std::distance(a.SwitchesBegin(), a.SwitchesEnd()), 1);
    auto context = a.SwitchesBegin()->CloneContext();
    auto* controller = dynamic_cast<ScsiControllerContext*>(context.get());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetController(), &a);
}

TEST_F(NodeTest, RedundancyFaultsExistForIndex0Only) {
    QScsiController& a = NewNode();
    // Clears the list first so that the next check speaks only of the faults added here. The
    // indexes 1, -1 and 7 must be ignored without an error.
    a.ClearFaults();
    for (int index : {1, -1, 7}) a.AddRedundancyFault(index);
    EXPECT_TRUE(a.HasNoFaults());
    a.AddRedundancyFault(0);
    QErrorListIterator faults = a.GetFaultIterator();
    ASSERT_TRUE(faults.HasCurrent());
    EXPECT_EQ(faults.Current()->GetCode(), kFaultRedundancy);
}

// Path contexts.

TEST_F(NodeTest, PathContexts) {
    QScsiController& a = NewNode();
    // Bus 2 and target 5 differ on purpose: the expected key is 2 * 16 + 5 = 37, while swapped
    // values would give 5 * 16 + 2 = 82.
    QTapeDevice tape(2, 5, OnePathContext());
    struct Case {
        const char* name;
        std::function<bool()> holds;
    };
    // Each row pairs a rule with a check that returns whether it holds. The checks capture the
    // node and the tape by reference, so they must run inside this test body.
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
             // Taken before the clone's controller is cleared on the next line; the source must
             // then still name the node, which shows that the two paths share no state.
             const bool same = part && part->GetController() == &a;
             part->SetController(nullptr);
             return same && source.GetController() == &a;
         }},
        {"a clone through the cache part is a whole path context",
         [&] {
             OnePathContext source;
             source.SetController(&a);
             source.SetCache(a.GetCache());
             // Cloning through a reference to one part must still give the whole path, because the
             // path context overrides the Clone of every base.
             const CacheContext& part = source;
             auto clone = part.Clone();
             auto* whole = dynamic_cast<OnePathContext*>(clone.get());
             return whole && whole->GetController() == &a && whole->GetCache() == a.GetCache();
         }},
        {"the path reports the controller, then the tape",
         [&] {
             OnePathContext context;
             // Set before the controller so that the expected order can only come from SendPath
             // and not from the order of the setters. The cache has no level of its own and adds
             // no entry.
             context.SetTapeDevice(&tape);
             context.SetController(&a);
             context.SetCache(a.GetCache());
             LevelRecorder recorder;
             context.SendPath(recorder);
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
    // Ranges are half open, End being one past the last port. With 2 buses the supported ports are
    // 0 and 1 and the unsupported ones 2 and 3.
    struct Case {
        uint16_t buses;
        uint8_t supportedEnd, unsupportedFirst;
    };
    // With 4 buses the unsupported range is empty, since it begins and ends at 4.
    for (const Case& c : {Case{2, 2, 2}, Case{4, 4, 4}, Case{1, 1, 1}}) {
        SCOPED_TRACE(c.buses);
        // The context only points at this cache. It is declared before the context and the ranges,
        // so it outlives them in every pass of the loop.
        QCache cache(bus_, kHandle, c.buses, uint16_t(c.buses * 7), 32, 32,
                     ControllerCommandCapabilityMap().GetCapabilitySet(0, "0.00", {1}));
        OnePathContext context;
        context.SetCache(&cache);
        SupportedPortsRange supported;
        UnsupportedPortsRange unsupported;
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
    // On the heap so that it can be destroyed before the clone is asked for its end.
    auto original = std::make_unique<SupportedPortsRange>();
    original->ReceiveContext(context);
    std::unique_ptr<IPortRange> clone = original->Clone();
    auto* typed = dynamic_cast<SupportedPortsRange*>(clone.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_NE(typed->GetContext(), original->GetContext());
    original.reset();
    // Read after the original is gone: the answer of 2 needs the clone's own context, because a
    // shared one would have been freed with the original.
    EXPECT_EQ(clone->End(), 2);
}

TEST_F(NodeTest, AllPortsIgnoresTheContext) {
    // Has 2 buses, with which a supported range would end at 2. This range must still end at 4,
    // and so must its clone.
    QCache cache(bus_, kHandle, 2, 14, 32, 32, ControllerCommandCapabilityMap().GetCapabilitySet(0, "0.00", {1}));
    OnePathContext context;
    context.SetCache(&cache);
    AllPortsRange all;
    all.ReceiveContext(context);
    EXPECT_EQ(all.First(), 0);
    EXPECT_EQ(all.End(), 4);
    EXPECT_EQ(all.Clone()->End(), 4);
}

}  // namespace
