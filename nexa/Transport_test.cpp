// The return information a failed SCSI command gives its caller.
#include "Transport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace nexa {
namespace {

TEST(FillScsiReturnInfo, ZeroesTheFirstTwoBytesAndCopiesTheSenseFields) {
    std::uint8_t sense[kSenseBufferSize] = {0x70, 0, 0x26, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0x3A, 0x01};
    SCSIRETURNINFO info;
    std::memset(&info, 0xEE, sizeof info);
    fillScsiReturnInfo(&info, sense);
    const std::uint8_t expected[sizeof info] = {0, 0, 0x70, 6, 1, 2, 3, 4, 0x3A, 0x01};
    EXPECT_EQ(std::memcmp(&info, expected, sizeof info), 0);
}

}  // namespace
}  // namespace nexa
