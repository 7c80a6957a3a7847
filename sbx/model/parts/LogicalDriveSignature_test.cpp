// Where the secondary signature blocks of a drive may lie.
#include "model/parts/LogicalDriveSignature.h"

#include <gtest/gtest.h>

namespace {

TEST(LogicalDriveSignatureTest, SecondaryCandidatesBySize) {
    struct Case {
        uint32_t size;
        std::vector<uint32_t> candidates;
    };
    const Case cases[] = {
        {2097152, {1739, 903, 485, 275, 6759, 3413, 1747, 907, 487, 277, 6787, 3427}},
        // Rounded to 255 x 63 nothing is left: only the 64 x 32 rounding places blocks.
        {4096, {69, 67, 67, 67, 79, 73}},
        // Exactly one 255 x 63 cylinder: both roundings place blocks.
        {16065, {79, 73, 69, 67, 117, 91, 77, 71, 69, 67, 111, 89}},
        // Below both roundings nothing is searched.
        {2047, {}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(LogicalDriveSignature::SecondaryCandidates(c.size), c.candidates);
    }
}

}  // namespace
