// Code sets: ascending, distinct, and a walk that stops at the end.
#include "values/QCodeSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Collects a set through its own iterator, so the tests compare both content and order, and checks
// the edges: an empty set, a repeated code and a step past the end.
std::vector<unsigned short> Walk(const QCodeSet& set) {
    std::vector<unsigned short> codes;
    for (auto it = set.Begin(); it.HasMore(); it.Next()) codes.push_back(it.GetCode());
    return codes;
}

TEST(QCodeSetTest, InsertKeepsEachCodeOnceInAscendingOrder) {
    QCodeSet set;
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_FALSE(set.Begin().HasMore());
    // 7 comes twice and out of order, and 65535 is the largest code the type holds.
    for (unsigned short code : {7, 3, 7, 65535}) set.Insert(code);
    EXPECT_EQ(set.Size(), 3);
    EXPECT_EQ(Walk(set), (std::vector<unsigned short>{3, 7, 65535}));
}

TEST(QCodeSetTest, NextAtTheEndStaysThereAndInsertAllOfItselfChangesNothing) {
    QCodeSet set;
    set.Insert(1);
    auto it = set.Begin();
    it.Next();
    it.Next();
    EXPECT_FALSE(it.HasMore());
    // InsertAll skips its own set, since std::set::insert must not be given iterators into the set
    // it fills.
    set.InsertAll(set);
    EXPECT_EQ(Walk(set), std::vector<unsigned short>{1});
}

}  // namespace
