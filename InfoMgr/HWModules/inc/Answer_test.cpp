// The answer rule: the copy is bounded by the caller's length and the record.
#include "Answer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vlm::ciss {
namespace {

// Both buffers are filled with different patterns, so each byte shows whether it came from the
// record or was left alone.
TEST(Answer, CopiesTheShorterLengthAndSaysWhichWasShorter) {
    struct Case {
        IM_DWORD length;
        int status;
        size_t copied;
    };
    // The lengths lie around the 28 bytes of IM_HC_DETAILS: 20 cuts the record, 30 leaves two
    // bytes unwritten, 28 fits.
    const Case cases[] = {{20, INFOMGR_STATUS_BUFFER_TRUNCATED, 20},
                          {30, INFOMGR_STATUS_BUFFER_LARGER, 28},
                          {28, INFOMGR_STATUS_SUCCESS, 28}};
    IM_HC_DETAILS record{};
    std::memset(&record, 0x5A, sizeof record);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // 64 bytes exceed every length tried, so a copy that ran too far would land in the vector
        // and show as a lost 0xEE.
        std::vector<uint8_t> buffer(64, 0xEE);
        IM_CMDBUF cmd{IM_CMD_ENUM_HOST_CTLR, buffer.data(), c.length, 0};
        EXPECT_EQ(Answer(cmd, &record, sizeof record), c.status);
        for (size_t i = 0; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], i < c.copied ? 0x5A : 0xEE) << i;
    }
}

TEST(Answer, ZeroAnswerClearsTheCallersLength) {
    std::vector<uint8_t> buffer(8, 0xEE);
    // Length 6 in an 8-byte buffer leaves two bytes that must stay 0xEE.
    IM_CMDBUF cmd{IM_CMD_ENUM_HOST_CTLR, buffer.data(), 6, 0};
    EXPECT_EQ(ZeroAnswer(cmd), INFOMGR_STATUS_SUCCESS);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xEE, 0xEE}));
}

}  // namespace
}  // namespace vlm::ciss
