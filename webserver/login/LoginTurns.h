// Login attempts of one client address take turns: one is checked at a time, and an attempt
// that must wait (behind another, or for the delay its address's failures earned) is taken
// from its request thread and held with no pool until its turn, then served again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

struct HTTPRequest;
struct WorkingSet;

// Attempts an address may have waiting, and all addresses together; past these an attempt's
// connection is closed unanswered.
inline constexpr size_t kHeldLoginsPerClient = 32;
inline constexpr size_t kHeldLogins = 256;
// A turn not given back (its connection went away before its check) lapses after this.
inline constexpr time_t kLoginTurnSeconds = 30;

enum class LoginTurn {
    kGo,      // the request holds its address's turn: check it, then EndLoginTurn
    kHeld,    // the connection waits for its turn; the request thread ends without an answer
    kClosed,  // too many attempts wait: the request is not answered
};

// Asks for the turn of the request's address.
LoginTurn TakeLoginTurn(HTTPRequest* request);
// The checked attempt gives the turn back; its outcome is counted under its login name.
void EndLoginTurn(HTTPRequest* request, const char* name, bool succeeded);
// A stopping server's waiting attempts are closed.
void DropHeldLogins(WorkingSet* server);
