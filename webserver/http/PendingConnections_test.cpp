// Tests of the pools' share of connections without a whole request: which one gives its place
// when the share is taken.
#include "http/PendingConnections.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <vector>

#include "http/RequestTestFixture.h"

namespace {

class PendingTest : public RequestTest {
protected:
    // A connection of the address (its last byte) still sending its request, whose deadline
    // comes at the given time; on the server's list of live requests.
    HTTPRequest* Pending(uint8_t address, uint32_t deadline) {
        HTTPRequest* r = NewRequest();
        r->ClientAddress[3] = address;
        r->ReceiveDeadline = deadline;
        PoolGroup group = server_->PoolGroup;
        auto* state = VlmZymoCallocRecord<ZymoRequestState>(&root_, &group, ZYMO_HERE);
        state->Request = r;
        state->Next = server_->RequestStates;
        server_->RequestStates = state;
        return r;
    }
    // Whether the server shut the connection: its peer reads the end.
    bool Shut(const HTTPRequest* r) {
        char byte = 0;
        return ::recv(PeerOf(r), &byte, 1, MSG_DONTWAIT) == 0;
    }
    uint32_t AddressOf(uint8_t last) const { return 0x7F | static_cast<uint32_t>(last) << 24; }
};

TEST_F(PendingTest, TheOldestOfTheAddressHoldingTheMostGivesItsPlace) {
    struct Case {
        const char* what;
        int crowd;       // connections of 127.0.0.3, deadlines 100, 101, ...
        int other;       // connections of 127.0.0.4, deadlines 50, 51, ...
        uint8_t asking;  // the address that wants a place
        bool newcomer;   // a new connection, else one that waited for its address's share
        bool room;       // the answer
        int shutCrowd;   // index of the crowd's connection shut, -1 for none
    } cases[] = {
        {"under the share", 20, 11, 1, true, true, -1},
        {"a newcomer of another address", 20, 12, 1, true, true, 0},
        {"a newcomer of the crowd itself", 20, 12, 3, true, true, 0},
        {"a waiting one of an address holding fewer", 20, 12, 4, false, true, 0},
        {"a waiting one of the crowd", 20, 12, 3, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->RequestStates = nullptr;
        std::vector<HTTPRequest*> crowd;
        for (int i = 0; i < c.crowd; ++i) crowd.push_back(Pending(3, 100 + static_cast<uint32_t>(i)));
        std::vector<HTTPRequest*> other;
        for (int i = 0; i < c.other; ++i) other.push_back(Pending(4, 50 + static_cast<uint32_t>(i)));
        // Sent whole, or shut already: not counted.
        Pending(5, 0);
        Pending(5, kDeadlineShut);
        EXPECT_EQ(MakeRoomForPending(server_, AddressOf(c.asking), c.newcomer), c.room);
        for (int i = 0; i < c.crowd; ++i) EXPECT_EQ(Shut(crowd[static_cast<size_t>(i)]), i == c.shutCrowd) << i;
        for (HTTPRequest* r : other) EXPECT_FALSE(Shut(r));
        if (c.shutCrowd >= 0) {
            EXPECT_EQ(crowd[static_cast<size_t>(c.shutCrowd)]->ReceiveDeadline, kDeadlineShut);
        }
    }
}

}  // namespace
