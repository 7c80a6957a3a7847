// Model errors: defaults, equality by code, keys and the instance tags.
#include "values/QError.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks a fresh error's defaults, the numbering of tags over the life of several errors, and how
// keys, equality and order work. The tag cases depend on process-wide counters, so they expect
// that no error is left alive from an earlier test.
TEST(QErrorTest, DefaultErrorHasCodeZeroAndNoKeys) {
    QError error;
    EXPECT_EQ(error.GetCode(), 0);
    EXPECT_TRUE(error.HasCode(0));
    EXPECT_FALSE(error.HasPhysicalDriveKeys() || error.HasLogicalDriveKeys() || error.HasArrayKeys() ||
                 error.HasControllerKeys());
}

TEST(QErrorTest, TagsRestartFromZeroOnceEveryErrorIsGone) {
    ASSERT_EQ(QTag::LiveCount(), 0);
    {
        QError first(5);
        QError copy(first);
        QError second(6);
        EXPECT_EQ(first.GetTag(), 0);
        EXPECT_EQ(copy.GetTag(), 0);
        EXPECT_EQ(second.GetTag(), 1);
        // Assignment takes over the tag too: second goes from 1 to 0.
        second = first;
        EXPECT_EQ(second.GetTag(), 0);
    }
    EXPECT_EQ(QTag::LiveCount(), 0);
    // All three errors are gone by now, so the numbering starts over.
    EXPECT_EQ(QError(9).GetTag(), 0);
}

TEST(QErrorTest, TagValuesWrapAfter65536LiveErrors) {
    // The elements draw their tags in order, and the 65537th finds the 16-bit counter back at 0.
    std::vector<QError> errors(65537);
    EXPECT_EQ(errors[0].GetTag(), 0);
    EXPECT_EQ(errors[65535].GetTag(), 65535);
    EXPECT_EQ(errors[65536].GetTag(), 0);
}

TEST(QErrorTest, ErrorsCompareByCodeOnlyAndOrderByTag) {
    // a is constructed before b and so has the lower tag, although their codes are equal.
    QError a(290), b(290), c(291);
    a.AddArrayKey(1);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(a < b);
}

TEST(QErrorTest, AddKeysUnitesEveryKeySetWithoutDuplicates) {
    QError target(1), keys(2);
    target.AddPhysicalDriveKey(3);
    // Key 3 is in both errors and must appear once in the result.
    keys.AddPhysicalDriveKey(3);
    keys.AddPhysicalDriveKey(17);
    keys.AddLogicalDriveKey(4);
    keys.AddArrayKey(5);
    keys.AddControllerKey(0x1234);
    target.AddKeys(keys);
    EXPECT_EQ(target.GetPhysicalDriveKeys(), (QCodeSet::Codes{3, 17}));
    EXPECT_EQ(target.GetLogicalDriveKeys(), QCodeSet::Codes{4});
    EXPECT_EQ(target.GetArrayKeys(), QCodeSet::Codes{5});
    EXPECT_EQ(target.GetControllerKeys(), QCodeSet::Codes{0x1234});
    EXPECT_EQ(target.GetCode(), 1);
}

}  // namespace
