// The share of the pools that connections without a whole request may hold.
#include "http/PendingConnections.h"

#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "core/DebugLog.h"
#include "core/OSLayer.h"
#include "core/HttpRequest.h"
#include "core/WorkingSet.h"

namespace {

struct AddressPending {
    uint32_t address;
    int count;
    HTTPRequest* oldest;  // the one whose deadline comes first
};

uint32_t AddressOf(const HTTPRequest* request) {
    uint32_t address = 0;
    std::memcpy(&address, request->ClientAddress, sizeof address);
    return address;
}

// The connections of the server still sending their requests, by address; the caller holds
// critical section 2.
std::vector<AddressPending> PendingByAddress(const WorkingSet* server, int* total) {
    std::vector<AddressPending> all;
    *total = 0;
    for (const ZymoRequestState* state = server->RequestStates; state != nullptr; state = state->Next) {
        HTTPRequest* request = state->Request;
        if (request == nullptr || request->Socket == -1) continue;
        uint32_t deadline = __atomic_load_n(&request->ReceiveDeadline, __ATOMIC_ACQUIRE);
        if (deadline <= kDeadlineShut) continue;
        ++*total;
        const uint32_t address = AddressOf(request);
        AddressPending* entry = nullptr;
        for (AddressPending& a : all)
            if (a.address == address) entry = &a;
        if (entry == nullptr) entry = &all.emplace_back(AddressPending{address, 0, request});
        ++entry->count;
        if (deadline < __atomic_load_n(&entry->oldest->ReceiveDeadline, __ATOMIC_ACQUIRE)) entry->oldest = request;
    }
    return all;
}

}  // namespace

bool MakeRoomForPending(WorkingSet* server, uint32_t address, bool newcomer) {
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    int total = 0;
    std::vector<AddressPending> all = PendingByAddress(server, &total);
    if (total < kPendingConnections) return true;
    int own = 0;
    const AddressPending* most = nullptr;
    for (const AddressPending& a : all) {
        if (a.address == address) own = a.count;
        if (most == nullptr || a.count > most->count ||
            (a.count == most->count && a.oldest->ReceiveDeadline < most->oldest->ReceiveDeadline))
            most = &a;
    }
    if (most == nullptr || (!newcomer && most->count <= own)) return false;
    HTTPRequest* victim = most->oldest;
    uint32_t deadline = __atomic_load_n(&victim->ReceiveDeadline, __ATOMIC_ACQUIRE);
    // Once only: a request whose deadline was cleared meanwhile has sent it whole.
    if (deadline > kDeadlineShut && __atomic_compare_exchange_n(&victim->ReceiveDeadline, &deadline, kDeadlineShut,
                                                                false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        if (ProcessDebugLogState().debugOn)
            VlmZymoDebugPrint("%s[%d]: %d connections without a whole request, closing the oldest of %s\n",
                              "MakeRoomForPending", victim->AcceptedSocket, total, victim->ClientAddressText);
        // Shut, not closed: the request thread, blocked in its receive, sees the end and closes.
        shutdown(victim->Socket, SHUT_RDWR);
    }
    return true;
}
