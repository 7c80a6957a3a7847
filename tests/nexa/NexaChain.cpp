// The chain harness of the libNexa tests.
#include "NexaChain.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Loads the real libraries inside a child process, fetches the call table, registers a host and
// hands both to the scenario. RegisterPciController then gives a scenario a controller handle
// found by class code.
constexpr std::uint32_t kArrayControllerClass = 0x010400;

}  // namespace

void NexaChainTest::InChild(const std::function<void(NexaLibrary&)>& scenario) {
    RunScenario([&scenario] {
        // libNexa opens the manager by bare name: the manager of bin/ is loaded first.
        vlm::support::RequireFromBin("libvlmimgr.so", RTLD_NOW);
        NexaLibrary nexa;
        void* library = vlm::support::RequireFromBin("libNexa.so", RTLD_NOW | RTLD_LOCAL);
        auto load = reinterpret_cast<PFN_LoadCallTable>(dlsym(library, "LoadCallTable"));
        if (load == nullptr || load(kNexaTableVersion512, nexa.table) != 1) {
            std::fprintf(stderr, "libNexa.so of %s gives no call table: %s\n", vlm::support::BinDir().c_str(),
                         dlerror());
            // Leaves the child at once, without running its exit handlers; codes 2 and 3 tell a
            // missing table from a refused host.
            _exit(2);
        }
        HostContext host{};
        host.wSignature = kHostContextSignature;
        host.wVersion = kHostContextVersion;
        nexa.host = static_cast<NEXA_HANDLE>(CHAIN(RegisterHostContext)(&host));
        if (nexa.host == 0) {
            std::fprintf(stderr, "the host did not register\n");
            _exit(3);
        }
        scenario(nexa);
        // A failed ASSERT in the scenario only returns from its lambda, so the host is still
        // unregistered.
        CHAIN(UnRegisterHostContext)(nexa.host);
    });
}

NEXA_HANDLE RegisterPciController(NexaLibrary& nexa, std::uint8_t index) {
    ControllerContext c{};
    c.wSlot = kNexaUnknownSlot;
    c.lPortAddress = -1;
    c.dwActive = 1;
    if (CHAIN(FindPciIdX)(nexa.host, &c, index, kArrayControllerClass, 0xFFFFFFFF) != 1) return 0;
    // An already registered controller comes back with its handle set; registering it again is
    // skipped.
    if (c.hController != 0) return c.hController;
    CHAIN(SetupContext)(nexa.host, &c, 2);
    c.wSignature = kControllerContextSignature;
    c.wVersion = kControllerContextVersion;
    return CHAIN(RegisterCtlrContext)(&c);
}
