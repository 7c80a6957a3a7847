// Drive lists, group lists and the split of drives into groups of similar
// capacity.
#include "engine/DriveGrouping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Capacities = std::vector<uint32_t>;

// The maximum has to be set before Split runs, since Split reads it. Device indexes follow the
// input order, not the sorted order. The insertions use EXPECT because an ASSERT cannot return
// from a function with a result.
DriveGrouping GroupingOf(const Capacities& capacities, uint16_t most) {
    DriveGrouping grouping;
    grouping.maxPerGroup = most;
    uint16_t index = 0;
    for (uint32_t capacity : capacities) EXPECT_TRUE(grouping.drives.Insert(DriveRecord{index++, capacity}));
    grouping.Split();
    return grouping;
}

// The groups in list order, each as its capacities.
std::vector<Capacities> GroupsOf(const DriveGrouping& grouping) {
    // The outer order is that of DriveGroupList, by drive count and then by smallest drive, so it
    // need not be the order in which Split made the groups.
    std::vector<Capacities> groups;
    for (uint16_t g = 0; g < grouping.groups.GetCount(); ++g) {
        Capacities capacities;
        const DriveList& drives = grouping.groups[g].drives;
        for (uint16_t i = 0; i < drives.GetCount(); ++i) capacities.push_back(drives[i].capacity);
        groups.push_back(capacities);
    }
    return groups;
}

TEST(DriveGroupingTest, CapacityLimitIsATenthMoreTruncatedAndCapped) {
    // Truncation shows at 105: a tenth more is 115.5, and the limit is 115. 0xE8BA2E8B is the
    // largest capacity that needs no cap: 3904515723 × 1.1 is 4294967295.3, which truncates to
    // exactly 2^32 - 1. One block more would pass 32 bits, so the two larger values check the cap.
    const struct {
        uint32_t capacity;
        uint32_t limit;
    } cases[] = {
        {0, 0},
        {10, 11},
        {100, 110},
        {105, 115},
        {71132960, 78246256},
        {0xE8BA2E8Bu, 0xFFFFFFFFu},
        {0xF0000000u, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        EXPECT_EQ(CapacityLimit(c.capacity), c.limit);
    }
}

// Two comparisons are told apart here. Neighbours chain into a class when the next is at most the
// limit of the one before, while a group needs its drives strictly below the limit of its
// smallest. Sorted, 100, 105, 112, 120 is one chain, but 100 has the limit 110, so 112 starts a
// second group, and 120 is below its limit of 123. With 100, 109, 115, 118 the run from 109 (limit
// 119) holds three drives and beats the two from 100, which leaves 100 alone.
TEST(DriveGroupingTest, TheSplitChainsClassesCutsThemAndKeepsTheLongestRuns) {
    const Capacities twenty(20, 1000);
    const struct Case {
        const char* name;
        Capacities capacities;
        uint16_t most;
        std::vector<Capacities> groups;
        uint16_t largest;
    } cases[] = {
        {"no drive", {}, 64, {}, 0},
        {"twenty equal drives, at most 14", twenty, 14, {Capacities(6, 1000), Capacities(14, 1000)}, 14},
        {"twenty equal drives, at most 64", twenty, 64, {twenty}, 20},
        {"110 chains to 100 but is not below its limit", {110, 100}, 64, {{100}, {110}}, 1},
        {"two runs of one chained class", {120, 100, 112, 105}, 64, {{100, 105}, {112, 120}}, 2},
        {"two classes", {100, 200, 205}, 64, {{100}, {200, 205}}, 2},
        {"the earliest of equal runs, then the part after it", {100, 108, 116, 124}, 64, {{100, 108}, {116, 124}}, 2},
        {"the longest run need not start the class", {100, 109, 115, 118}, 64, {{100}, {109, 115, 118}}, 3},
        {"a cut class chains afresh", {100, 100, 100, 109}, 2, {{100, 100}, {100, 109}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DriveGrouping grouping = GroupingOf(c.capacities, c.most);
        EXPECT_EQ(GroupsOf(grouping), c.groups);
        // The largest size is checked apart from the list, because the biggest group stands last
        // there: twenty drives cut at 14 are listed as 6, then 14.
        EXPECT_EQ(grouping.largestGroup, c.largest);
        // Groups made by a split describe free drives, so the fields that describe an existing
        // array must keep their defaults.
        for (uint16_t g = 0; g < grouping.groups.GetCount(); ++g) {
            EXPECT_EQ(grouping.groups[g].arrayNumber, kNewArrayNumber);
            EXPECT_EQ(grouping.groups[g].raidCode, 0);
            EXPECT_FALSE(grouping.groups[g].mirror);
            EXPECT_TRUE(grouping.groups[g].migrations.empty());
        }
    }
}

TEST(DriveGroupingTest, MoreClassesThanTheGroupListHoldsLeaveTheRestOut) {
    Capacities capacities;
    // A step of 1.2 exceeds the 1.1 limit, so no drive chains to the next: 1000 has the limit
    // 1100, and the next drive is 1200. That gives 40 classes for 32 places.
    for (int k = 0; k < 40; ++k) capacities.push_back(static_cast<uint32_t>(std::lround(1000 * std::pow(1.2, k))));
    const DriveGrouping grouping = GroupingOf(capacities, 64);
    ASSERT_EQ(grouping.groups.GetCount(), DriveGroupList::kCapacity);
    for (uint16_t g = 0; g < grouping.groups.GetCount(); ++g) {
        SCOPED_TRACE(g);
        ASSERT_EQ(grouping.groups[g].GetCount(), 1);
        // With one drive in each group the list is ordered by capacity alone, so position g must
        // hold the g-th smallest drive, and the eight largest are the ones left out.
        EXPECT_EQ(grouping.groups[g].GetSmallestCapacity(), capacities[g]);
    }
    EXPECT_EQ(grouping.largestGroup, 1);
}

TEST(DriveGroupingTest, ListsKeepTheirOrderAndRefuseWhenFull) {
    DriveList list;
    for (uint16_t i = 0; i < DriveList::kCapacity; ++i) ASSERT_TRUE(list.Insert(DriveRecord{i, i % 2 ? 100u : 50u}));
    // A capacity of 10 would sort to the front, yet a full list must refuse it rather than push
    // out a larger record.
    EXPECT_FALSE(list.Insert(DriveRecord{99, 10}));
    ASSERT_EQ(list.GetCount(), DriveList::kCapacity);
    EXPECT_FALSE(list.Holds(99));
    // Equal capacities in insertion order: the even indexes, then the odd ones.
    for (uint16_t i = 0; i < 32; ++i) {
        EXPECT_EQ(list[i].deviceIndex, 2 * i);
        EXPECT_EQ(list[32 + i].deviceIndex, 2 * i + 1);
    }
    EXPECT_EQ(list.Smallest().deviceIndex, 0);
    EXPECT_EQ(list.Largest().deviceIndex, 63);
    EXPECT_EQ(list.Head(2).GetCount(), 2);
    EXPECT_EQ(list.Head(2)[1].deviceIndex, 2);
    EXPECT_EQ(list.Tail(1).GetCount(), 1);
    EXPECT_EQ(list.Tail(1)[0].deviceIndex, 63);
    EXPECT_EQ(list.Head(100).GetCount(), DriveList::kCapacity);
    EXPECT_EQ(list.Tail(64).GetCount(), DriveList::kCapacity);

    DriveGroupList groups;
    // The array number serves as a label that shows where each group ended up; the device index
    // plays no part in the order, so it stays 0.
    auto group = [](std::vector<uint32_t> capacities, uint16_t number) {
        DriveList drives;
        for (uint32_t capacity : capacities) drives.Insert(DriveRecord{0, capacity});
        DriveGroup made(drives);
        made.arrayNumber = number;
        return made;
    };
    const std::vector<DriveGroup> made = {group({100, 100}, 1), group({300}, 2), group({50, 50}, 3),
                                          group({100, 100}, 4), group({100, 100, 100}, 5)};
    for (const DriveGroup& g : made) ASSERT_TRUE(groups.Insert(g));
    std::vector<uint16_t> order;
    for (uint16_t i = 0; i < groups.GetCount(); ++i) order.push_back(groups[i].arrayNumber);
    // Group 2 has one drive and comes first. Groups 3, 1 and 4 have two each, with 3 ahead for its
    // smallest drive of 50 and 1 before 4 by insertion. Group 5 has three drives and comes last.
    EXPECT_EQ(order, (std::vector<uint16_t>{2, 3, 1, 4, 5}));
    while (groups.GetCount() < DriveGroupList::kCapacity) ASSERT_TRUE(groups.Insert(made[0]));
    EXPECT_FALSE(groups.Insert(made[4]));
    // The copies of group 1 that filled the list have two drives each, so they all went in ahead
    // of group 5.
    EXPECT_EQ(groups[DriveGroupList::kCapacity - 1].arrayNumber, 5);
}

}  // namespace
