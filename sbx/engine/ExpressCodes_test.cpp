// The express configuration's plan tables at the edges of their count
// classes, and the codes outside them.
#include <gtest/gtest.h>

#include "engine/AutoConfigurator.h"

namespace {

using namespace Express;

TEST(ExpressCodesTest, PlanRowsByCountClass) {
    struct Case {
        unsigned drives;
        int code;
        int plan;
        bool spareFromGroup;
        bool sharedSpare;
    };
    const Case cases[] = {
        // RAID 1 with spare: odd counts keep one drive as spare.
        {0, 3, 0, false, false},
        {1, 3, 1, false, false},
        {2, 3, 2, false, true},
        {3, 3, 2, true, false},
        {4, 3, 2, false, true},
        {13, 3, 2, true, false},
        {14, 3, 2, false, true},
        {15, 3, 2, true, false},
        {16, 3, 2, false, true},
        {31, 3, 2, true, false},
        {40, 3, 2, false, true},
        // RAID 5 with spare.
        {3, 7, 6, false, true},
        {4, 7, 6, true, true},
        {14, 7, 6, true, true},
        {15, 7, 1, true, false},
        {16, 7, 2, false, true},
        {17, 7, 1, true, false},
        // Dual parity with spare.
        {3, 9, 6, false, true},
        {4, 9, 8, false, true},
        {5, 9, 8, true, true},
        {16, 9, 8, true, true},
        // Codes without a spare read the plan but no spare flag.
        {4, 6, 6, false, false},
        {5, 8, 8, false, false},
        {15, 4, 1, false, false},
        {3, 2, 2, false, false},
        // Codes outside 2 to 9 plan RAID 0.
        {4, 0, 1, false, false},
        {4, 1, 1, false, false},
        {4, 10, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drives << " drives, code " << c.code);
        EXPECT_EQ(PlanCode(c.drives, c.code), c.plan);
        EXPECT_EQ(PlanSpareFromGroup(c.drives, c.code), c.spareFromGroup);
        EXPECT_EQ(PlanSharedSpare(c.drives, c.code), c.sharedSpare);
    }
}

TEST(ExpressCodesTest, BestCodesAndTheRaid1SpareTableByCountClass) {
    struct Case {
        unsigned drives;
        int first;
        int second;
        int raid1Spare;
    };
    const Case cases[] = {
        {0, 0, 0, 0},  {1, 1, 1, 1},  {2, 2, 2, 2},  {3, 6, 6, 3},  {4, 8, 7, 2},  {5, 9, 7, 3},
        {14, 9, 7, 2}, {15, 9, 3, 3}, {16, 9, 2, 2}, {33, 9, 3, 3}, {64, 9, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drives);
        const int countClass = CountClass(c.drives);
        EXPECT_EQ(BestCodeChoice(0, countClass), c.first);
        EXPECT_EQ(BestCodeChoice(1, countClass), c.second);
        EXPECT_EQ(Raid1SpareCode(countClass), c.raid1Spare);
    }
}

}  // namespace
