// Tests of the port order the agents of a machine try.
#include "http/Listener.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/WorkingSet.h"

namespace {

// The ports VlmZymoChooseNextPort yields until it stops changing the port.
std::vector<uint32_t> PortOrder(uint32_t flags, uint16_t preferred, uint16_t first, uint16_t last, size_t limit) {
    ZymoStartupRecord start{};
    start.Flags = flags;
    start.PreferredPort = preferred;
    start.FirstPort = first;
    start.LastPort = last;
    WorkingSet server{};
    server.StartRecord = &start;
    // Each call goes on from the port the last one left in the same server. The limit ends the
    // loop should the chooser never answer 0.
    std::vector<uint32_t> order;
    while (order.size() < limit && VlmZymoChooseNextPort(&server)) order.push_back(CurrentPort(&server));
    return order;
}

TEST(PortOrder, DefaultsTryTheProxyPortThenTheAgentRange) {
    std::vector<uint32_t> order = PortOrder(kStartTryProxyPortFirst, 0, 0, 0, 500);
    // 102 is 2301 plus the 101 ports from 49400 to 49500, both ends included. The limit of 500
    // lies far above that, so the order must end by itself.
    ASSERT_EQ(order.size(), 102u);
    EXPECT_EQ(order[0], 2301u);
    EXPECT_EQ(order[1], 49400u);
    EXPECT_EQ(order[2], 49401u);
    EXPECT_EQ(order.back(), 49500u);
}

TEST(PortOrder, TheSecondRangeNeverTriesTheProxyPort) {
    std::vector<uint32_t> order = PortOrder(kStartTryProxyPortFirst | kStartSecondAgentRange, 0, 0, 0, 500);
    ASSERT_EQ(order.size(), 100u);
    EXPECT_EQ(order.front(), 49501u);
    EXPECT_EQ(order.back(), 49600u);
}

// With flags 0, a preferred port comes before the range, a preferred port of 0 is skipped, and a
// preferred port without a range stands alone: no default range is added. The limit of 10 exceeds
// the longest list, so a surplus port would show.
TEST(PortOrder, TheRecordsOwnRangeIsTakenAsGiven) {
    struct Case {
        uint16_t preferred, first, last;
        std::vector<uint32_t> order;
    } cases[] = {
        {5000, 6000, 6002, {5000, 6000, 6001, 6002}},
        {0, 7000, 7001, {7000, 7001}},
        {7100, 0, 0, {7100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred);
        EXPECT_EQ(PortOrder(0, c.preferred, c.first, c.last, 10), c.order);
    }
}

TEST(PortOrder, RebindKeepsThePortAndLeaveForbidsIt) {
    ZymoStartupRecord start{};
    WorkingSet server{};
    server.StartRecord = &start;
    // Port carries request bits beside the number. The check on the whole field proves that the
    // choice also clears them.
    server.Port = 49410 | kPortRebind;
    EXPECT_EQ(VlmZymoChooseNextPort(&server), 1);
    EXPECT_EQ(server.Port, 49410u);
    server.Port = 60000 | kPortRebind;  // outside the order: start again
    EXPECT_EQ(VlmZymoChooseNextPort(&server), 1);
    EXPECT_EQ(server.Port, 2301u);
    server.Port = 2301 | kPortLeave;  // the port to leave is not chosen again
    EXPECT_EQ(VlmZymoChooseNextPort(&server), 0);
    EXPECT_EQ(server.Port, 2301u);
}

}  // namespace
