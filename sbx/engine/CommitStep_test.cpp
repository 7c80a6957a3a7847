// The orders the commit step chooses: placement changes over placement
// tables, creations over dependency graphs, and the rows of a version 2
// access list it reads.
#include "engine/CommitStep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// {number, start now, start recorded, size now, size recorded}.
DrivePlacement P(int number, uint32_t start, uint32_t recordedStart, uint32_t size, uint32_t recordedSize) {
    // Argument order follows the struct's fields, each new value ahead of its recorded one; all
    // four are uint32_t, so a swapped pair would compile unnoticed.
    return DrivePlacement{number, start, recordedStart, size, recordedSize};
}

// Each case gives the whole placement table, the drives to move and the order expected. Ends are
// inclusive: start 0 with size 1500 ends at block 1499, so it collides with a neighbour recorded
// at 1000 until that neighbour has moved.
TEST(CommitStepTest, PlacementChangesGoInAnOrderTheNeighboursAllow) {
    struct Case {
        const char* name;
        std::vector<DrivePlacement> all;
        std::vector<int> moved;  // indexes into all
        std::vector<int> order;
    };
    // A at 0 grows from 1000 to 1500 per drive; B moves from 1000 to 2000.
    const DrivePlacement a = P(0, 0, 0, 1500, 1000);
    // With a, this makes the basic dependency: a's new end 1499 passes b's recorded start 1000,
    // while b's new start 2000 clears a's recorded end 999. Hence b goes first although it is
    // listed second.
    const DrivePlacement b = P(1, 2000, 1000, 1000, 1000);
    // The boundary pair differs by one block: size 1001 ends at 1000, equal to the neighbour's
    // recorded start, and passes; size 1002 ends at 1001 and has to wait. In the last case drive 2
    // leaves 2000, which frees drive 1 to end at 2599, which in turn frees drive 0 to end at 1499.
    const std::vector<Case> cases = {
        {"A's new end lies beyond B's old start: B moves first", {a, b}, {0, 1}, {1, 0}},
        {"A cannot fit while B stays: it still goes, last", {a, P(1, 1000, 1000, 1000, 1000)}, {0}, {0}},
        // C fits at once; A goes before it only when its bound passes.
        {"a new last block equal to the neighbour's old start passes",
         {P(0, 0, 0, 1001, 1000), P(1, 1000, 1000, 9, 9), P(2, 5000, 2000, 10, 10)},
         {0, 2},
         {0, 2}},
        {"one block more does not",
         {P(0, 0, 0, 1002, 1000), P(1, 1000, 1000, 9, 9), P(2, 5000, 2000, 10, 10)},
         {0, 2},
         {2, 0}},
        {"B's new start before A's old last block waits for A",
         {P(0, 0, 0, 500, 1000), P(1, 600, 1000, 1000, 1000)},
         {1, 0},
         {0, 1}},
        {"no pass places anything: the rest in their order",
         {P(0, 0, 0, 1500, 1000), P(1, 500, 1000, 2000, 1000), P(2, 3000, 2000, 10, 10)},
         {1, 0},
         {1, 0}},
        {"nothing moved", {a, b}, {}, {}},
        {"three drives, each freed by the one placed before it",
         {P(0, 0, 0, 1500, 1000), P(1, 1600, 1000, 1000, 1000), P(2, 2700, 2000, 1000, 1000)},
         {0, 1, 2},
         {2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DrivePlacement> moved;
        // The order of these indexes matters: it is the order expected back when no drive fits, as
        // in the case that lists {1, 0} and expects {1, 0}.
        for (const int i : c.moved) moved.push_back(c.all[size_t(i)]);
        EXPECT_EQ(QSystemController::OrderPlacements(c.all, moved), c.order);
    }
}

// Checks both results of the ordering: the numbers returned, and the nodes still in the vector
// because their predecessors were never emitted.
TEST(CommitStepTest, CreationsFollowTheirPredecessorsAndCyclesAreLeftOver) {
    struct Case {
        const char* name;
        std::vector<CreationNode> nodes;
        std::vector<int> order;
        std::vector<int> left;
    };
    // In the second case 5 waits for 6, so the first pass emits only 6 and the next one 5. In the
    // last, 10 is not part of the cycle but needs 8, which never comes free, so all three stay.
    const std::vector<Case> cases = {
        {"two drives of one array", {{3, {}}, {4, {3}}}, {3, 4}, {}},
        {"a resource volume listed before its owner", {{5, {6}}, {6, {}}}, {6, 5}, {}},
        {"freed within the same pass", {{1, {}}, {2, {1}}, {3, {2}}}, {1, 2, 3}, {}},
        {"two resource volumes owning each other", {{7, {8}}, {8, {7}}, {9, {}}}, {9}, {7, 8}},
        {"a drive behind a cycle waits too", {{7, {8}}, {8, {7}}, {10, {8}}}, {}, {7, 8, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call removes emitted nodes from the vector it is given, so it works on a copy and
        // the leftovers are read from that copy afterwards.
        std::vector<CreationNode> nodes = c.nodes;
        EXPECT_EQ(QSystemController::OrderCreations(nodes), c.order);
        std::vector<int> left;
        for (const CreationNode& node : nodes) left.push_back(node.number);
        EXPECT_EQ(left, c.left);
    }
}

// The row starts zeroed, so a short name is followed by zero bytes; a name as long as the field or
// longer fills it with no terminator.
SSP2_ACLENTRY Row(const std::string& name, uint8_t access, uint8_t allDrives = 0) {
    SSP2_ACLENTRY row{};
    std::memcpy(row.abName, name.data(), std::min(name.size(), sizeof row.abName));
    std::memset(row.abDriveMap, access, sizeof row.abDriveMap);
    row.bAllDrives = allDrives;
    return row;
}

// The count is set apart from the rows supplied, so a case can claim fewer or more rows than it
// fills. The rows must fit the list's array, as the loop makes no check.
Ssp2ACLEntriesData List(const std::vector<SSP2_ACLENTRY>& rows, uint8_t count) {
    Ssp2ACLEntriesData list;
    for (size_t i = 0; i < rows.size(); ++i) list.rows[i] = rows[i];
    list.count = count;
    return list;
}

TEST(CommitStepTest, TheRowsOfAVersion2List) {
    const std::vector<uint8_t> host = {'H', 'O', 'S', 'T'};
    const Ssp2ACLEntriesData list = List({Row("OTHER", 1), Row("HOSTA", 0, 1), Row("HOSTB", 1)}, 3);
    // Both HOSTA and HOSTB begin with HOST, so this pins the first match. It compares addresses:
    // the result points into the list passed in, not to a copy.
    EXPECT_EQ(QSystemController::FindHostRow(list, host), &list.rows[1]);
    EXPECT_EQ(QSystemController::FindHostRow(list, {}), nullptr);
    EXPECT_EQ(QSystemController::FindHostRow(list, {'N', 'O'}), nullptr);
    // Rows past the count are not looked at.
    EXPECT_EQ(QSystemController::FindHostRow(List({Row("OTHER", 1), Row("HOST", 1)}, 1), host), nullptr);

    struct Case {
        const char* name;
        Ssp2ACLEntriesData list;
        bool everything;
    };
    SSP2_ACLENTRY oneHidden = Row("A", 1);
    // Clears the last of the 32 access bytes, so a check that stopped one byte early would wrongly
    // report a full grant.
    oneHidden.abDriveMap[31] = 0;
    const std::vector<Case> cases = {
        {"no row", List({}, 0), true},
        {"every row all ones", List({Row("A", 1), Row("B", 1)}, 2), true},
        {"one byte hidden", List({Row("A", 1), oneHidden}, 2), false},
        {"the all-drives mark alone is no grant here", List({Row("A", 0, 1)}, 1), false},
        {"a count beyond the list reads its 91 rows", List({Row("A", 1)}, 200), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QSystemController::GrantsEverything(c.list), c.everything);
    }
}

}  // namespace
