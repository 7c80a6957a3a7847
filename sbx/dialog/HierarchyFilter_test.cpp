/*
 * Feeds small trees through the filter and checks which nodes reach a page, at what depth, and
 * which of them are last under their parent. A fake service reports its nodes to the filter, the
 * filter calls the page's member for each kind that has a callback, and the page records the call.
 * Callbacks are set before Run, and IsLast is asked after it, since its answers come from the
 * latest run. Other tests reuse one filter with new callbacks or give it a service that has no
 * tree to walk.
 */
#include "dialog/HierarchyFilter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialog/testing/DialogFakes.h"
#include "dialog/testing/HierarchyFake.h"

namespace {

using DialogTesting::TreeService;
using Kind = DialogTesting::NodeKind;
using Node = DialogTesting::TreeNode;

// One member serves as the callback for every kind, so the record shows the order and depth of the
// calls across kinds.
struct TreePage {
    std::vector<std::pair<int, std::string>> shown;
    void Show(std::uint16_t depth, std::string key) { shown.emplace_back(depth, std::move(key)); }
};

using Filter = HierarchyFilter<TreePage>;

// Drives inside an array get no callback here, so they are hidden. Clearing first matters when a
// filter is set up again, as a callback left from before would keep its kind visible.
void LogicalTree(Filter& filter) {
    filter.ClearCallbacks();
    filter.SetControllerCallback(&TreePage::Show);
    filter.SetArrayCallback(&TreePage::Show);
    filter.SetLogicalDriveCallback(&TreePage::Show);
    filter.SetUnassignedDriveCallback(&TreePage::Show);
    filter.SetTapeDriveCallback(&TreePage::Show);
    filter.SetUnusedSpaceCallback(&TreePage::Show);
}

// The counterpart that hides logical drives and unused space and shows the drives inside an array
// instead.
void PhysicalTree(Filter& filter) {
    filter.ClearCallbacks();
    filter.SetControllerCallback(&TreePage::Show);
    filter.SetArrayCallback(&TreePage::Show);
    filter.SetArrayDriveCallback(&TreePage::Show);
    filter.SetUnassignedDriveCallback(&TreePage::Show);
    filter.SetTapeDriveCallback(&TreePage::Show);
}

// Controller, a drive in no array, two arrays with a drive and a logical
// drive each (the second also unused space), then a tape.
const std::vector<Node> kTwoArrays = {
    {Kind::Controller, 1, "C"},    {Kind::UnassignedDrive, 2, "U"}, {Kind::Array, 2, "A"},
    {Kind::ArrayDrive, 3, "A.P0"}, {Kind::ArrayDrive, 3, "A.P1"},   {Kind::LogicalDrive, 3, "A.L0"},
    {Kind::Array, 2, "B"},         {Kind::ArrayDrive, 3, "B.P2"},   {Kind::LogicalDrive, 3, "B.L1"},
    {Kind::UnusedSpace, 3, "B"},   {Kind::TapeDrive, 2, "T"},
};

// notLast holds shown objects that have a later sibling as well as objects that were not shown at
// all; IsLast answers false for both.
struct Expected {
    std::vector<std::pair<int, std::string>> shown;
    std::vector<std::pair<int, std::string>> last;
    std::vector<std::pair<int, std::string>> notLast;
};

TEST(HierarchyFilterTest, ShowsTheKindsAskedForWithTheirDepthsAndLastFlags) {
    struct Case {
        const char* name;
        std::vector<Node> tree;
        std::function<void(Filter&)> setUp;
        Expected expected;
    };
    // Without the tape, array B is the final object at depth 1. Its unused space carries the key
    // "B" too, at depth 2, so a key alone would not tell the two apart.
    const std::vector<Node> twoArraysNoTape(kTwoArrays.begin(), kTwoArrays.end() - 1);
    // In the logical tree, array B at depth 1 closes what is open under A: A.L0 is deeper and
    // becomes last, while A has the same depth and is dropped as not last. In the physical tree
    // the hidden A.L0 takes A.P1 off the ancestors, as both have level 3, but A.P1 still counts as
    // last because no shown sibling follows it.
    const Case cases[] = {
        {"logical tree",
         twoArraysNoTape,
         &LogicalTree,
         {{{0, "C"}, {1, "U"}, {1, "A"}, {2, "A.L0"}, {1, "B"}, {2, "B.L1"}, {2, "B"}},
          {{0, "C"}, {1, "B"}, {2, "A.L0"}, {2, "B"}},
          {{1, "U"}, {1, "A"}, {2, "B.L1"}}}},
        {"physical tree: hidden logical drives pop the drives",
         kTwoArrays,
         &PhysicalTree,
         {{{0, "C"}, {1, "U"}, {1, "A"}, {2, "A.P0"}, {2, "A.P1"}, {1, "B"}, {2, "B.P2"}, {1, "T"}},
          {{0, "C"}, {1, "T"}, {2, "A.P1"}, {2, "B.P2"}},
          {{1, "U"}, {1, "A"}, {1, "B"}, {2, "A.P0"}}}},
        {"two arrays with one logical drive each",
         {{Kind::Controller, 1, "C"},
          {Kind::Array, 2, "A"},
          {Kind::ArrayDrive, 3, "A.P0"},
          {Kind::LogicalDrive, 3, "A.L0"},
          {Kind::Array, 2, "B"},
          {Kind::ArrayDrive, 3, "B.P1"},
          {Kind::LogicalDrive, 3, "B.L1"}},
         &LogicalTree,
         {{{0, "C"}, {1, "A"}, {2, "A.L0"}, {1, "B"}, {2, "B.L1"}},
          {{0, "C"}, {1, "B"}, {2, "A.L0"}, {2, "B.L1"}},
          {{1, "A"}}}},
        {"controller alone", {{Kind::Controller, 1, "C"}}, &LogicalTree, {{{0, "C"}}, {{0, "C"}}, {}}},
        {"nothing set shows nothing", kTwoArrays, [](Filter& f) { f.ClearCallbacks(); }, {{}, {}, {{0, "C"}}}},
        {"other is never shown unless set",
         {{Kind::Controller, 1, "C"}, {Kind::Other, 2, "O"}},
         &LogicalTree,
         {{{0, "C"}}, {{0, "C"}}, {{1, "O"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* service = new TreeService(c.tree);
        // The service pointer stays usable for the check of walks below, as the filter's handle
        // holds the object until the end of the loop body.
        Filter filter{ServiceHandle(service)};
        EXPECT_TRUE(filter.IsValid());
        c.setUp(filter);
        TreePage page;
        filter.Run(page);
        // One walk records and one calls the page; both take place even when no callback is set.
        EXPECT_EQ(service->walks, 2);
        EXPECT_EQ(page.shown, c.expected.shown);
        for (const auto& [depth, key] : c.expected.last) EXPECT_TRUE(filter.IsLast(depth, key)) << depth << " " << key;
        for (const auto& [depth, key] : c.expected.notLast)
            EXPECT_FALSE(filter.IsLast(depth, key)) << depth << " " << key;
    }
}

TEST(HierarchyFilterTest, ASecondRunWithOtherCallbacksAnswersAsAFreshFilter) {
    const auto runFresh = [](void (*setUp)(Filter&), TreePage& page) {
        Filter filter{ServiceHandle(new TreeService(kTwoArrays))};
        setUp(filter);
        filter.Run(page);
        std::vector<bool> flags;
        // The flags follow the order of page.shown, so two runs can be compared position by
        // position.
        for (const auto& [depth, key] : page.shown) flags.push_back(filter.IsLast(depth, key));
        return flags;
    };
    TreePage freshLogical, freshPhysical;
    const std::vector<bool> logicalFlags = runFresh(&LogicalTree, freshLogical);
    const std::vector<bool> physicalFlags = runFresh(&PhysicalTree, freshPhysical);

    Filter filter{ServiceHandle(new TreeService(kTwoArrays))};
    TreePage logical, physical;
    LogicalTree(filter);
    filter.Run(logical);
    // Run again on a filter that still holds the first run's results: had any of its last entries
    // survived, the flags below could differ from those of a fresh filter.
    PhysicalTree(filter);
    filter.Run(physical);
    EXPECT_EQ(physical.shown, freshPhysical.shown);
    std::vector<bool> flags;
    for (const auto& [depth, key] : physical.shown) flags.push_back(filter.IsLast(depth, key));
    EXPECT_EQ(flags, physicalFlags);
    EXPECT_EQ(logical.shown, freshLogical.shown);
    // Guards against an empty comparison: the fresh logical run did show objects.
    EXPECT_NE(logicalFlags, std::vector<bool>{});
}

// A service without the hierarchy base is walked as an empty tree.
TEST(HierarchyFilterTest, AServiceThatIsNoHierarchyWalksNothing) {
    Filter filter{ServiceHandle(new DialogTesting::FakeGetService())};
    EXPECT_TRUE(filter.IsValid());
    // With a callback set, an empty page can only mean that nothing was reported. The service is
    // there, so the filter is valid, but the cast to a hierarchy fails and the walk does nothing.
    filter.SetControllerCallback(&TreePage::Show);
    TreePage page;
    filter.Run(page);
    EXPECT_TRUE(page.shown.empty());
    EXPECT_FALSE(filter.IsLast(0, ""));
}

TEST(HierarchyFilterTest, AnEmptyHandleIsNotValidAndWalksNothing) {
    Filter empty{ServiceHandle()};
    EXPECT_FALSE(empty.IsValid());
    empty.SetControllerCallback(&TreePage::Show);
    TreePage page;
    // Run does not ask for IsValid first; the walk finds no hierarchy behind the empty handle and
    // ends without a report.
    empty.Run(page);
    EXPECT_TRUE(page.shown.empty());
}

}  // namespace
