// Version gates compare (major, minor, sub-minor) in order.
#include "DriverVersion.h"

#include <gtest/gtest.h>

namespace vlm::ciss {
namespace {

// Inverse of FromWord as long as minor and sub-minor stay below 256; 2.4.34 becomes 0x00020422.
constexpr uint32_t Word(uint32_t major, uint32_t minor, uint32_t sub) { return major << 16 | minor << 8 | sub; }

// Each gate is tried at its own version and at the one just below it, so a comparison that is off
// by one fails.
TEST(DriverVersion, GatesPassNewerDriversPartByPart) {
    struct Case {
        uint32_t word;
        bool registerNewDisk, registerByLun, driveDetails;
    };
    // 2.6.0 and 3.0.5 have a sub-minor below every gate's and must still pass, because an earlier
    // part decides. 1.9.99 and 2.3.99 are the reverse: a large sub-minor does not make up for an
    // older major or minor.
    const Case cases[] = {
        {Word(2, 4, 22), false, false, false}, {Word(2, 4, 23), true, false, false},
        {Word(2, 4, 25), true, false, false},  {Word(2, 4, 26), true, false, true},
        {Word(2, 4, 33), true, false, true},   {Word(2, 4, 34), true, true, true},
        {Word(2, 6, 0), true, true, true},  // newer minor, small sub-minor
        {Word(3, 0, 5), true, true, true},  // newer major
        {Word(1, 9, 99), false, false, false}, {Word(2, 3, 99), false, false, false},
    };
    for (const Case& c : cases) {
        const DriverVersion v = DriverVersion::FromWord(c.word);
        SCOPED_TRACE(testing::Message() << v.major << "." << v.minor << "." << v.subMinor);
        EXPECT_EQ(v >= kRegisterNewDiskDriver, c.registerNewDisk);
        EXPECT_EQ(v >= kRegisterByLunDriver, c.registerByLun);
        EXPECT_EQ(v >= kDriveDetailsDriver, c.driveDetails);
    }
}

}  // namespace
}  // namespace vlm::ciss
