// Request errors: comparison, the one focus-key field and the cut keys.
#include "glue/JError.h"

#include <gtest/gtest.h>

namespace {

// Checks the request error as a plain value: a code and one key string, from which the level keys
// are cut on demand. The tests go from the empty default through comparison and the shared setters
// to a table of keys with their expected cuts. Numeric codes stand beside the named constant so
// that its value is pinned too.
TEST(JErrorTest, DefaultIsNoErrorWithEmptyKeys) {
    const JError error;
    EXPECT_TRUE(error.IsValid());
    EXPECT_EQ(error.GetCode(), 0);
    EXPECT_TRUE(error.Is(0));
    EXPECT_FALSE(error.IsError());
    EXPECT_EQ(error.GetFocusKey(), "");
    EXPECT_EQ(error.GetControllerKey(), "");
    EXPECT_EQ(error.GetArrayKey(), "");
    EXPECT_EQ(error.GetLogicalDriveKey(), "");
    EXPECT_EQ(error.GetPhysicalDriveKey(), "");

    const JError outdated(RequestErrorCode::kOutdatedPage);
    EXPECT_TRUE(outdated.IsError());
    EXPECT_TRUE(outdated.Is(2563));
    EXPECT_FALSE(outdated.Is(0));
    EXPECT_EQ(outdated.GetFocusKey(), "");
}

// Two errors with the same code and different keys are unequal, yet neither is less. An ordered
// set using this operator would therefore keep just one of them.
TEST(JErrorTest, EqualityTakesTheKeyButOrderOnlyTheCode) {
    JError a(2564), b(2564);
    a.SetControllerFocus("CTR0001-");
    b.SetControllerFocus("CTR0002-");
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    // The array setter stores a controller key here, and the errors become equal: which setter
    // wrote the key leaves no trace.
    b.SetArrayFocus("CTR0001-");
    EXPECT_EQ(a, b);
    EXPECT_TRUE(JError(2563) < a);
    EXPECT_FALSE(JError(2563) == JError(2564));

    JError copy = a;
    EXPECT_EQ(copy, a);
    copy = copy;
    EXPECT_EQ(copy.GetFocusKey(), "CTR0001-");
}

TEST(JErrorTest, EverySetterWritesTheOneKeyAndTheLastWins) {
    JError error(283);
    error.SetControllerFocus("CTR0001-");
    error.SetLogicalDriveFocus("CTR0001-ARY0000-LD0003-");
    EXPECT_EQ(error.GetFocusKey(), "CTR0001-ARY0000-LD0003-");
    EXPECT_EQ(error.GetControllerKey(), "CTR0001-");
    error.SetPhysicalDriveFocus("CTR0001-PHY0009-");
    EXPECT_EQ(error.GetFocusKey(), "CTR0001-PHY0009-");
    // The setters are virtual, so a caller holding just the context interface writes the same key.
    ErrorContextFocus& context = error;
    context.SetArrayFocus("CTR0001-ARY0002-");
    EXPECT_EQ(error.GetFocusKey(), "CTR0001-ARY0002-");
}

// Cuts come back normalised, with numbers padded to four digits: CTR3-PHY20 gives
// CTR0003-PHY0020-. An unknown segment ends the usable part, so the LD2 after XYZ1 yields no
// logical drive key.
TEST(JErrorTest, CutKeysFollowTheFocusCuts) {
    struct Case {
        const char* key;
        const char* controller;
        const char* array;
        const char* logicalDrive;
        const char* physicalDrive;
    };
    const Case cases[] = {
        {"CTR0003-ARY0001-LD0002-", "CTR0003-", "CTR0003-ARY0001-", "CTR0003-ARY0001-LD0002-", ""},
        {"XYZ12", "", "", "", ""},
        {"CTR3-PHY20", "CTR0003-", "", "", "CTR0003-PHY0020-"},
        {"CTR0003-XYZ1-LD2", "CTR0003-", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        JError error(1);
        error.SetLogicalDriveFocus(c.key);
        EXPECT_EQ(error.GetControllerKey(), c.controller);
        EXPECT_EQ(error.GetArrayKey(), c.array);
        EXPECT_EQ(error.GetLogicalDriveKey(), c.logicalDrive);
        EXPECT_EQ(error.GetPhysicalDriveKey(), c.physicalDrive);
    }
}

}  // namespace
