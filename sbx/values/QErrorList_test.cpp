// Error lists and their filtering iterator.
#include "values/QErrorList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds short lists from literal codes, walks them through filtered iterators and compares the
// codes that come out. The remaining cases cover codes that have no filter bit, removal, key
// stamping and the independence of copies. Walk takes its iterator by value, so the caller's
// iterator stays where it was.
QErrorList ListOf(std::initializer_list<int> codes) {
    QErrorList list;
    for (int code : codes) list.Add(code);
    return list;
}

std::vector<int> Walk(QErrorListIterator it) {
    std::vector<int> codes;
    for (; it.HasCurrent(); ++it) codes.push_back(it.Current()->GetCode());
    return codes;
}

TEST(QErrorListTest, FiltersDeliverTheAcceptedCodesInOrder) {
    const unsigned short skip[] = {517, 518};
    // Listed in descending order on purpose: the walk must still deliver 290 before 305, because a
    // filter selects and does not sort.
    const unsigned short select[] = {305, 290};
    struct Case {
        const char* name;
        std::initializer_list<int> codes;
        void (*filter)(QErrorListIterator&);
        std::vector<int> expected;
    };
    // The lambdas in the table must capture nothing to convert to the plain function pointer in
    // Case, so they reach the two arrays through static pointers.
    static const unsigned short* skipCodes = skip;
    static const unsigned short* selectCodes = select;
    const Case cases[] = {
        {"none", {290, 298, 305}, [](QErrorListIterator&) {}, {290, 298, 305}},
        {"range 298..298",
         {290, 298, 305, 298},
         [](QErrorListIterator& it) { it.SelectCodeRange(298, 298); },
         {298, 298}},
        {"skip 517 518", {516, 517, 518}, [](QErrorListIterator& it) { it.SkipCodes(skipCodes, 2); }, {516}},
        {"select 305 290", {290, 298, 305}, [](QErrorListIterator& it) { it.SelectCodes(selectCodes, 2); }, {290, 305}},
        {"skip range",
         {515, 516, 517, 518, 519},
         [](QErrorListIterator& it) { it.SkipCodeRange(516, 518); },
         {515, 519}},
        {"range first above last", {290}, [](QErrorListIterator& it) { it.SelectCodeRange(300, 200); }, {}},
        {"later filter replaces earlier",
         {290, 298},
         [](QErrorListIterator& it) {
             it.SelectCodeRange(290, 290);
             // This call clears the bit of 290 that the line before it set, so only 298 is left.
             it.SelectCodeRange(298, 298);
         },
         {298}},
        {"empty list", {}, [](QErrorListIterator& it) { it.SelectCodeRange(0, 1000); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list has to outlive the iterator, which holds positions inside it.
        QErrorList list = ListOf(c.codes);
        QErrorListIterator it = list.GetIterator();
        c.filter(it);
        EXPECT_EQ(Walk(it), c.expected);
    }
}

TEST(QErrorListTest, IsDoneIsTheOppositeOfHasCurrent) {
    QErrorList list = ListOf({515});
    QErrorListIterator it = list.GetIterator();
    EXPECT_FALSE(it.IsDone());
    // Steps off the only error and onto the end position.
    ++it;
    EXPECT_TRUE(it.IsDone());
    EXPECT_FALSE(it.HasCurrent());
}

TEST(QErrorListTest, CodesWithoutAFilterBitFollowTheFilterDefault) {
    // 456 has low byte 200 and 3100 a high byte of 12: neither has a bit.
    QErrorList list = ListOf({456, 515, 3100});
    // An unfiltered iterator accepts codes without a bit as well.
    EXPECT_EQ(Walk(list.GetIterator()), (std::vector<int>{456, 515, 3100}));
    QErrorListIterator selected = list.GetIterator();
    // 456 lies inside 400..600 but has no bit to set, and selecting turned the default to reject.
    // 515 is 0x203, block 2 and low byte 3, so it passes.
    selected.SelectCodeRange(400, 600);
    EXPECT_EQ(Walk(selected), std::vector<int>{515});
}

TEST(QErrorListTest, FilterIgnoresCodesOutsideItsRange) {
    QCodeFilter filter;
    filter.ClearAll();
    filter.Set(456);
    // 12 << 8 is 3072, the first code past the last block.
    filter.Set(12 << 8);
    // Runs through all twelve blocks to show that the two ignored calls set no neighbouring bit.
    for (unsigned short code = 0; code < 0x0C00; ++code) {
        if (QCodeFilter::InRange(code)) {
            ASSERT_TRUE(filter.IsClear(code)) << code;
        }
    }
    // A code without a bit is neither set nor clear.
    EXPECT_FALSE(filter.IsSet(456));
    EXPECT_FALSE(filter.IsClear(456));
}

TEST(QErrorListTest, PostIncrementReturnsThePositionBeforeTheMove) {
    QErrorList list = ListOf({1, 2});
    QErrorListIterator it = list.GetIterator();
    // The copy keeps the old position while the original moves on.
    QErrorListIterator before = it++;
    ASSERT_TRUE(before.HasCurrent());
    EXPECT_EQ(before.Current()->GetCode(), 1);
    EXPECT_EQ(it.Current()->GetCode(), 2);
}

TEST(QErrorListTest, RemoveDeletesEveryErrorOfTheCode) {
    QErrorList list = ListOf({785, 785, 290, 785});
    // The code occurs first, last and twice in a row, so a removal that stopped early or skipped a
    // neighbour would show.
    list.Remove(785);
    EXPECT_EQ(Walk(list.GetIterator()), std::vector<int>{290});
    EXPECT_FALSE(list.Contains(785));
    EXPECT_TRUE(list.Contains(290));
}

TEST(QErrorListTest, AddKeysToAllStampsEveryErrorOnce) {
    QErrorList empty;
    QError keys;
    keys.AddArrayKey(2);
    empty.AddKeysToAll(keys);
    EXPECT_FALSE(empty.HasErrors());

    QErrorList list = ListOf({1, 2, 3});
    list.AddKeysToAll(keys);
    // The second stamping must change nothing, because the keys form a set.
    list.AddKeysToAll(keys);
    for (QErrorListIterator it = list.GetIterator(); it.HasCurrent(); ++it)
        EXPECT_EQ(it.Current()->GetArrayKeys(), QCodeSet::Codes{2});
}

TEST(QErrorListTest, CopiesAreIndependentAndKeepTags) {
    QErrorList list = ListOf({1});
    QErrorList copy(list);
    copy.Add(2);
    EXPECT_EQ(list.Size(), 1u);
    // The copied error carries the tag of its source instead of drawing a new one.
    EXPECT_EQ(copy.GetIterator().Current()->GetTag(), list.GetIterator().Current()->GetTag());
}

}  // namespace
