// What the rooms below the server ask of it, as the server lent it.
#include "core/ServerCalls.h"

#include <atomic>

namespace {

// Passes calls from lower code up to the server through one shared pointer to a table of
// functions. LendServerCalls publishes the table; each wrapper loads the pointer, checks it and
// the one member it needs, and calls through it. The release store pairs with the acquire loads,
// so a thread that sees the pointer also sees what was written to the table before it was lent.
std::atomic<const ZymoServerCalls*> lentCalls{nullptr};

}  // namespace

void LendServerCalls(const ZymoServerCalls* calls) { lentCalls.store(calls, std::memory_order_release); }

bool ServeHeldConnectionAgain(HeldConnection& held) {
    // One load serves both the checks and the call, so a table lent in between cannot lead to
    // checking one and calling another.
    const ZymoServerCalls* calls = lentCalls.load(std::memory_order_acquire);
    return calls != nullptr && calls->ServeHeldConnection != nullptr && calls->ServeHeldConnection(held);
}

void ReconfigureServer(WorkingSet* server) {
    const ZymoServerCalls* calls = lentCalls.load(std::memory_order_acquire);
    if (calls != nullptr && calls->Reconfigure != nullptr) calls->Reconfigure(server);
}

void RewriteRequestLine(const char* url, HTTPRequest* request) {
    const ZymoServerCalls* calls = lentCalls.load(std::memory_order_acquire);
    if (calls != nullptr && calls->RewriteRequestLine != nullptr) calls->RewriteRequestLine(url, request);
}

int WriteToClient(HTTPRequest* request, const void* buffer, uint32_t* size) {
    const ZymoServerCalls* calls = lentCalls.load(std::memory_order_acquire);
    return calls != nullptr && calls->WriteClient != nullptr ? calls->WriteClient(request, buffer, size, 0) : 0;
}

bool RunQualifiedTag(IsapiECB* ecb, const char* urlBase, const char* name, uint32_t* renderFlags, int argument) {
    const ZymoServerCalls* calls = lentCalls.load(std::memory_order_acquire);
    return calls != nullptr && calls->RunExtensionTag != nullptr &&
           calls->RunExtensionTag(ecb, urlBase, name, renderFlags, argument);
}

// The int answer is dropped and no page path is asked for, so the caller does not learn whether
// the query was applied.
void ApplyObjectQuery(IsapiECB* ecb, const char* query) {
    const ZymoServerCalls* calls = lentCalls.load(std::memory_order_acquire);
    if (calls != nullptr && calls->SetObjectWorkingSet != nullptr) calls->SetObjectWorkingSet(ecb, query, nullptr);
}
