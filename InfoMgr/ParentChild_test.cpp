// The parent-child, legality and ancestor tables of the three classes.
#include "ParentChild.h"

#include <gtest/gtest.h>

namespace infomgr {
namespace {

// Checks the three kinds of table through fixed cases of class, types and expected answer. The
// legality cases go through the dispatching Validate, so they cover the choice of class as well as
// the row scan. They separate the three outcomes: offered, known but not offered, and no row at
// all. The other tests follow the immediate-child rows step by step and the ancestor switches.
TEST(ParentChild, ValidateTakesTheFirstMatchingRow) {
    struct Case {
        IM_DWORD cls, parent, child;
        INFOMGR_STATUS expected;
    } cases[] = {
        {1, 1, 0x8007, 0},  // first row offers, a later row does not
        {1, 1, 0x8001, 0},  // Fibre Channel takes 0x8001 as 0x8007
        {1, 0x8000, 0x8004, INFOMGR_STATUS_NOT_IMPLEMENTED},
        {1, 0x8002, 0x8007, 0},
        {1, 0x8005, 0x8003, INFOMGR_STATUS_UNSUPPORTED},
        {2, 2, 0x8002, INFOMGR_STATUS_NOT_IMPLEMENTED},
        {2, 2, 0x8007, 0},
        {2, 2, 0x8001, INFOMGR_STATUS_UNSUPPORTED},
        {2, 0x8000, 0x8003, 0},
        {2, 0x8007, 0x8007, INFOMGR_STATUS_NOT_IMPLEMENTED},
        {2, 0x8005, 0x8003, INFOMGR_STATUS_UNSUPPORTED},
        {3, 3, 0x8003, INFOMGR_STATUS_UNSUPPORTED},
        {3, 3, 0x8008, INFOMGR_STATUS_NOT_IMPLEMENTED},
        {3, 0x8000, 0x8005, 0},
    };
    for (const Case& c : cases) {
        // The class number is printed before std::hex takes effect, so it reads as decimal and the
        // two types as hexadecimal, as in the tables.
        SCOPED_TRACE(::testing::Message() << c.cls << " " << std::hex << c.parent << " " << c.child);
        EXPECT_EQ(CParentChild::Validate(c.cls, c.parent, c.child), c.expected);
    }
}

// Each walk feeds the last answer back in. For 0x8003 in the host-array class the parents are
// 0x8007, then 0x8000, then 0. A leaf such as 0x8005 yields 0 at once, from its row with child 0.
TEST(ParentChild, ParentAndChildWalkTheImmediateChildRows) {
    EXPECT_EQ(CParentChild::ArrayParent(0x8003), 0x8007u);
    EXPECT_EQ(CParentChild::ArrayParent(0x8003, 0x8007), 0x8000u);
    EXPECT_EQ(CParentChild::ArrayParent(0x8003, 0x8000), 0u);
    EXPECT_EQ(CParentChild::FCParent(0x8005), 0x8002u);
    EXPECT_EQ(CParentChild::SCSIParent(0x8000), 3u);
    struct Case {
        IM_DWORD cls, parent, after, expected;
    } cases[] = {
        {1, 0x8002, 0, 0x8005}, {1, 0x8002, 0x8005, 0x8003}, {1, 0x8002, 0x8003, 0},      {1, 0x8007, 0, 0x8002},
        {2, 0x8000, 0, 0x8007}, {2, 0x8000, 0x8007, 0x8005}, {2, 0x8000, 0x8005, 0x8003}, {2, 2, 0x8000, 0},
        {2, 0x8005, 0, 0},      {3, 0x8005, 0, 0},           {3, 3, 0, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cls << " " << std::hex << c.parent << " " << c.after);
        EXPECT_EQ(CParentChild::Child(c.cls, c.parent, c.after), c.expected);
    }
}

// The pair 0x8002 above 0x8007 in class 1 is false here although Validate offers it, which keeps
// the two rules apart. Class 4 has no ancestors defined and falls to the default.
TEST(ParentChild, IsParentFollowsTheAncestorRule) {
    struct Case {
        IM_DWORD cls, candidate, child;
        bool expected;
    } cases[] = {
        {1, 1, 0x8000, true},       {1, 0x8000, 0x8000, false}, {1, 0x8007, 0x8002, true},  {1, 0x8002, 0x8005, true},
        {1, 0x8002, 0x8007, false}, {2, 0x8007, 0x8003, true},  {2, 0x8000, 0x8007, true},  {2, 0x8002, 0x8005, false},
        {2, 1, 0x8000, false},      {3, 0x8000, 0x8005, true},  {3, 0x8000, 0x8003, false}, {4, 4, 0x8006, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cls << " " << std::hex << c.candidate << " " << c.child);
        EXPECT_EQ(CParentChild::IsParent(c.cls, c.candidate, c.child), c.expected);
    }
}

}  // namespace
}  // namespace infomgr
