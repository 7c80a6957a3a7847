// The logical-drive number mask and its walk.
#include "model/parts/LogicalDriveMask.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<unsigned> Members(const LogicalDriveMask& mask) {
    std::vector<unsigned> members;
    // The iterator's constructor already moves to the first member, so the loop starts without a
    // Next; for an empty mask it is at the end at once.
    for (LogicalDriveMaskIterator it(mask); it.IsValid(); it.Next()) members.push_back(it.Current());
    return members;
}

LogicalDriveMask MaskOf(std::initializer_list<unsigned> numbers) {
    LogicalDriveMask mask;
    for (unsigned n : numbers) mask.Add(n);
    return mask;
}

TEST(LogicalDriveMaskTest, WalksMembersInAscendingOrder) {
    struct Case {
        const char* name;
        LogicalDriveMask mask;
        std::vector<unsigned> members;
    };
    // 0x80000001 sets bits 0 and 31, the lowest and highest drive. The intersection is 0x26 & 0xA4
    // = 0x24, which leaves bits 2 and 5.
    const Case cases[] = {
        {"empty", LogicalDriveMask(), {}},
        {"both ends", LogicalDriveMask(0x80000001u), {0, 31}},
        {"intersection", LogicalDriveMask::Intersect(MaskOf({1, 2, 5}), MaskOf({2, 5, 7})), {2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Members(c.mask), c.members);
        EXPECT_EQ(c.mask.IsEmpty(), c.members.empty());
    }
    // Drive 31 stands at position 32, so one step reaches 33. The mask is a named local because
    // the iterator keeps a pointer to it.
    LogicalDriveMask last(0x80000000u);
    LogicalDriveMaskIterator it(last);
    it.Next();
    EXPECT_FALSE(it.IsValid());
    it.Next();  // past the end stays at the end
    EXPECT_FALSE(it.IsValid());
}

TEST(LogicalDriveMaskTest, ContainsTakesTheNumberModulo32) {
    const LogicalDriveMask mask = MaskOf({3});
    EXPECT_TRUE(mask.Contains(3));
    // 35 % 32 is 3, the member added above.
    EXPECT_TRUE(mask.Contains(35));
    EXPECT_FALSE(mask.Contains(4));
    EXPECT_EQ(LogicalDriveMask::Capacity(), 32u);
}

}  // namespace
