// The share of the pools that connections without a whole request may hold: such a connection
// still has its request line, headers or body to send, and a crowd of them must leave room for
// the clients that send their requests at once.
#pragma once

#include <cstdint>

struct WorkingSet;

// Connections that have not sent a whole request yet (their request deadline runs) hold at most
// this many pools of a server, well under the cap at which it refuses connections.
inline constexpr int kPendingConnections = 32;

// Makes room for one more such connection of the client address: when the server's share is
// taken, the oldest of them of the address holding the most is shut (its thread ends on its own).
// A newcomer always gets its place; a connection that waited for its address's share (parked)
// gets one only from an address holding more than its own, else false.
bool MakeRoomForPending(WorkingSet* server, uint32_t address, bool newcomer);
