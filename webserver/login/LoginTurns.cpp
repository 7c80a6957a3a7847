// Turns of login attempts by client address, and the thread that serves the held ones when
// their turn and their wait have come.
#include "login/LoginTurns.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/OSLayer.h"
#include "core/HttpRequest.h"
#include "core/HeldConnection.h"
#include "core/WorkingSet.h"
#include "login/LoginDelay.h"

namespace {

using Clock = std::chrono::steady_clock;

// Lets the login attempts of one client address through one at a time. A request asks with
// TakeLoginTurn and goes on at once, is closed, or has its connection put in its address's queue.
// EndLoginTurn counts the outcome, frees the turn and gives the first queued attempt its due time.
// A serving thread, started when an attempt is queued and none runs, resumes that attempt when it
// is due; the resumed request asks again and is known as the holder by its socket. One Turns
// object, guarded by its lock, is shared by them all.
struct WaitingLogin {
    HeldConnection held;
    bool scheduled = false;  // its turn came; it is served at due
    Clock::time_point due;
};

struct AddressTurn {
    int holder = -1;  // socket of the attempt being checked
    time_t since = 0;
    std::deque<WaitingLogin> waiting;
};

// held must equal the lengths of all queues together: the serving thread runs until it is 0, and
// TakeLoginTurn limits it.
struct Turns {
    std::mutex lock;
    std::condition_variable changed;
    std::map<uint32_t, AddressTurn> addresses;
    size_t held = 0;
    bool serving = false;  // the serving thread runs
};

Turns& ProcessLoginTurns() {
    static Turns turns;
    return turns;
}

uint32_t AddressOf(const HTTPRequest* request) {
    uint32_t address = 0;
    std::memcpy(&address, request->ClientAddress, sizeof address);
    return address;
}

// The wait of the address, logged once when its waits begin.
int WaitOf(uint32_t address) {
    LoginFailures::Wait wait = ProcessLoginFailures().Before(address, time(nullptr));
    if (wait.firstOfRun) {
        char text[16];
        OSInetNtoa(address, text, sizeof text);
        VlmZymoLogEvent(kEventSecurityError, 1, "Login attempts from %s delayed after %d failures\n", text,
                        wait.failures);
    }
    return wait.milliseconds;
}

// With the turn free, the first waiting attempt gets its due time: its wait counts from now,
// after every attempt before it was checked.
void ScheduleNext(Turns& turns, uint32_t address) {
    auto found = turns.addresses.find(address);
    if (found == turns.addresses.end()) return;
    AddressTurn& turn = found->second;
    // An address with no holder and nobody waiting is erased, so the map does not grow with each
    // address seen.
    if (turn.holder == -1 && turn.waiting.empty()) {
        turns.addresses.erase(found);
        return;
    }
    // A first attempt that already has its due time keeps it, so calling this again does not
    // lengthen its wait.
    if (turn.holder != -1 || turn.waiting.front().scheduled) return;
    turn.waiting.front().scheduled = true;
    turn.waiting.front().due = Clock::now() + std::chrono::milliseconds(WaitOf(address));
    turns.changed.notify_all();
}

// Holds the lock except while it sleeps or resumes a connection; each round scans anew, since the
// map may have changed meanwhile.
void ServeWaitingLogins(void*) {
    Turns& turns = ProcessLoginTurns();
    std::unique_lock<std::mutex> guard(turns.lock);
    while (turns.held > 0) {
        const time_t now = time(nullptr);
        uint32_t next = 0;
        bool found = false;
        Clock::time_point earliest = Clock::time_point::max();
        // Collected first and handled after the scan, because ScheduleNext may erase entries of
        // the map being walked.
        std::vector<uint32_t> lapsed;
        for (auto& [address, turn] : turns.addresses) {
            if (turn.holder != -1 && now - turn.since > kLoginTurnSeconds) lapsed.push_back(address);
            if (turn.holder != -1 || turn.waiting.empty() || !turn.waiting.front().scheduled) continue;
            if (turn.waiting.front().due < earliest) {
                earliest = turn.waiting.front().due;
                next = address;
                found = true;
            }
        }
        for (uint32_t address : lapsed) {
            turns.addresses[address].holder = -1;
            ScheduleNext(turns, address);
        }
        // A lapse may have scheduled an attempt due before the one found, so the scan starts over.
        if (!lapsed.empty()) continue;
        if (!found || earliest > Clock::now()) {
            // A lapsed turn is looked for at least once a second.
            turns.changed.wait_until(guard, std::min(earliest, Clock::now() + std::chrono::seconds(1)));
            continue;
        }
        AddressTurn& turn = turns.addresses[next];
        HeldConnection held = std::move(turn.waiting.front().held);
        turn.waiting.pop_front();
        --turns.held;
        // The holder is set before the connection is resumed: TakeLoginTurn must find this socket
        // there when the request asks again, perhaps before ResumeConnection returns.
        turn.holder = held.socket;
        turn.since = now;
        guard.unlock();
        const int socket = held.socket;
        const bool resumed = ResumeConnection(held);
        if (!resumed) CloseHeldConnection(held);
        guard.lock();
        if (!resumed) {
            // The lock was free meanwhile, so the entry is looked up afresh and the turn given
            // back only if this socket still has it.
            auto again = turns.addresses.find(next);
            if (again != turns.addresses.end() && again->second.holder == socket) {
                again->second.holder = -1;
                ScheduleNext(turns, next);
            }
        }
    }
    // Cleared under the lock that TakeLoginTurn holds to read it: a new attempt is either seen by
    // the loop or starts a new thread.
    turns.serving = false;
}

}  // namespace

LoginTurn TakeLoginTurn(HTTPRequest* request) {
    Turns& turns = ProcessLoginTurns();
    const uint32_t address = AddressOf(request);
    const time_t now = time(nullptr);
    std::lock_guard<std::mutex> guard(turns.lock);
    AddressTurn& turn = turns.addresses[address];
    if (turn.holder != -1 && turn.holder == request->Socket) return LoginTurn::kGo;  // served in its turn
    if (turn.holder != -1 && now - turn.since > kLoginTurnSeconds) turn.holder = -1;
    // A turn without a holder is not free while others wait, so a newcomer cannot overtake the
    // queue.
    const bool free = turn.holder == -1 && turn.waiting.empty();
    int wait = 0;
    if (free && (wait = WaitOf(address)) == 0) {
        turn.holder = request->Socket;
        turn.since = now;
        return LoginTurn::kGo;
    }
    WaitingLogin waiting;
    // A stopping server drops what waits under this lock: nothing is held for it afterwards.
    const bool stopping = request->Server == nullptr ||
                          (__atomic_load_n(&request->Server->StateFlags, __ATOMIC_ACQUIRE) & kStateShutdown) != 0;
    // HoldConnection comes last, so the connection is not taken from the request when a limit
    // already refuses it.
    if (stopping || turn.waiting.size() >= kHeldLoginsPerClient || turns.held >= kHeldLogins ||
        !HoldConnection(request, &waiting.held)) {
        if (free) turns.addresses.erase(address);
        return LoginTurn::kClosed;
    }
    // Nobody is ahead, so no EndLoginTurn would schedule this attempt; it gets its due time here.
    if (free) {
        waiting.scheduled = true;
        waiting.due = Clock::now() + std::chrono::milliseconds(wait);
    }
    turn.waiting.push_back(std::move(waiting));
    ++turns.held;
    if (!turns.serving) {
        // The new thread first takes the lock held here, so it does not look at the queue before
        // this call returns.
        turns.serving = OSStartThread("ZYMOLoginTurns", ServeWaitingLogins, kMinimumThreadStack, nullptr) != 0;
        if (!turns.serving) {
            // Nobody would serve it: the attempt is closed, as when too many wait.
            CloseHeldConnection(turn.waiting.back().held);
            turn.waiting.pop_back();
            --turns.held;
            if (free) turns.addresses.erase(address);
            return LoginTurn::kClosed;
        }
    }
    turns.changed.notify_all();
    return LoginTurn::kHeld;
}

void EndLoginTurn(HTTPRequest* request, const char* name, bool succeeded) {
    const uint32_t address = AddressOf(request);
    const std::string login = name != nullptr ? name : "";
    // Counted before the turn is given up, so the wait ScheduleNext works out for the next attempt
    // includes this outcome.
    if (succeeded)
        ProcessLoginFailures().Succeeded(address, login);
    else
        ProcessLoginFailures().Failed(address, login, time(nullptr));
    Turns& turns = ProcessLoginTurns();
    std::lock_guard<std::mutex> guard(turns.lock);
    auto found = turns.addresses.find(address);
    if (found == turns.addresses.end() || found->second.holder != request->Socket) return;
    found->second.holder = -1;
    ScheduleNext(turns, address);
}

void DropHeldLogins(WorkingSet* server) {
    std::vector<HeldConnection> closing;
    {
        Turns& turns = ProcessLoginTurns();
        std::lock_guard<std::mutex> guard(turns.lock);
        std::vector<uint32_t> touched;
        for (auto& [address, turn] : turns.addresses) {
            for (auto w = turn.waiting.begin(); w != turn.waiting.end();) {
                if (w->held.server != server) {
                    ++w;
                    continue;
                }
                closing.push_back(std::move(w->held));
                w = turn.waiting.erase(w);
                --turns.held;
                touched.push_back(address);
            }
        }
        // An address is listed once per attempt removed; a repeated call changes nothing, as the
        // entry is gone, held or already scheduled.
        for (uint32_t address : touched) ScheduleNext(turns, address);
        turns.changed.notify_all();
    }
    // Closed after the lock is released, so other logins do not wait for it.
    for (HeldConnection& held : closing) CloseHeldConnection(held);
}
