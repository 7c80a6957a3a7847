// Times one identify-controller command through libNexa and the chain below
// it, against the same pass-through sent to the simulated driver directly.
// Usage: vlm_roundtrip BIN_DIR [CALLS]; VLM_SIM_MACHINE names the machine.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/cciss_ioctl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nexa/NexaCallTable.h"
#include "vlmsim/VlmSim.h"

namespace {

// Measures the mean time of one command along two routes. It loads the libraries from BIN_DIR,
// fills a call table from libNexa, registers a host and gets a controller handle, then builds the
// direct pass-through for the simulator. Three loops follow: through libNexa, direct with open and
// close, and the pass-through alone on a descriptor that stays open. Each stage that fails ends
// the program with an exit code from 2 to 8.
constexpr std::uint32_t kArrayControllerClass = 0x010400;

void* Load(const std::string& bin, const char* name, int flags) {
    void* library = dlopen((bin + "/" + name).c_str(), flags);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::exit(2);
    }
    return library;
}

// Gives the mean over all calls, the loop and the call of body included. One failed call ends the
// program, so a mean never contains failures.
template <typename Body>
double MicrosecondsPerCall(int calls, Body body) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        if (!body()) {
            std::fprintf(stderr, "call %d failed\n", i);
            std::exit(3);
        }
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / calls;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BIN_DIR [CALLS]\n", argv[0]);
        return 2;
    }
    const std::string bin = argv[1];
    const int calls = argc > 2 ? std::atoi(argv[2]) : 10000;
    // Text that is not a number gives 0 from atoi and is refused here as well, which also keeps
    // the mean from dividing by zero.
    if (calls <= 0) return 2;

    // libNexa opens the manager by bare name: the one of BIN_DIR is loaded first.
    Load(bin, "libvlmimgr.so", RTLD_NOW | RTLD_GLOBAL);
    void* nexa = Load(bin, "libNexa.so", RTLD_NOW | RTLD_LOCAL);
    NexaSlotFunction table[kNexaCallTableSlots] = {};
    auto load = reinterpret_cast<PFN_LoadCallTable>(dlsym(nexa, "LoadCallTable"));
    if (load == nullptr || load(kNexaTableVersion512, table) != 1) return 4;
// Builds both the slot index and the function type from one name, so the two cannot differ:
// SLOT(FindPciIdX) is table[kSlotFindPciIdX] cast to PFN_FindPciIdX.
#define SLOT(name) (reinterpret_cast<PFN_##name>(table[kSlot##name]))
    HostContext host{};
    host.wSignature = kHostContextSignature;
    host.wVersion = kHostContextVersion;
    const auto hostHandle = static_cast<NEXA_HANDLE>(SLOT(RegisterHostContext)(&host));
    ControllerContext c{};
    c.wSlot = kNexaUnknownSlot;
    c.lPortAddress = -1;
    c.dwActive = 1;
    if (hostHandle == 0 || SLOT(FindPciIdX)(hostHandle, &c, 0, kArrayControllerClass, 0xFFFFFFFF) != 1) return 5;
    NEXA_HANDLE controller = c.hController;
    // A handle of 0 after a successful find means that the controller has yet to be registered, so
    // its context is filled, signed and registered here.
    if (controller == 0) {
        SLOT(SetupContext)(hostHandle, &c, 2);
        c.wSignature = kControllerContextSignature;
        c.wVersion = kControllerContextVersion;
        controller = SLOT(RegisterCtlrContext)(&c);
    }
    if (controller == 0) return 6;

    unsigned char identify[512];
    const auto viaNexa = [&] { return SLOT(IdentifyController)(controller, identify) == 0; };

    // The pass-through the plug-in sends for it.
    void* sim = Load(bin, VLMSIM_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
    // From here on open, ioctl and close in this function mean the simulator's functions and hide
    // the system calls of the same names, so the device path below goes to the simulator. The
    // decltype takes only the type and needs no linking to the simulator.
    auto open = reinterpret_cast<decltype(&VlmSimOpen)>(dlsym(sim, "VlmSimOpen"));
    auto ioctl = reinterpret_cast<decltype(&VlmSimIoctl)>(dlsym(sim, "VlmSimIoctl"));
    auto close = reinterpret_cast<decltype(&VlmSimClose)>(dlsym(sim, "VlmSimClose"));
    if (open == nullptr || ioctl == nullptr || close == nullptr) return 7;
    IOCTL_Command_struct command{};
    command.Request.CDBLen = 16;
    command.Request.Type.Type = TYPE_CMD;
    command.Request.Type.Attribute = ATTR_SIMPLE;
    command.Request.Type.Direction = XFER_READ;
    const unsigned char cdb[16] = {0x26, 0, 0, 0, 0, 0, 0x11, 0x02, 0x00};
    std::memcpy(command.Request.CDB, cdb, sizeof cdb);
    // Both routes fill the same 512-byte buffer.
    command.buf_size = sizeof identify;
    command.buf = identify;
    // The ioctl can succeed while the command itself failed, so the command status has to be 0
    // too.
    const auto passthru = [&](int fd) {
        return ioctl(fd, CCISS_PASSTHRU, &command) == 0 && command.error_info.CommandStatus == 0;
    };
    const auto direct = [&] {
        const int fd = open("/dev/cciss/c0d0", O_RDWR);
        if (fd < 0) return false;
        const bool ok = passthru(fd);
        // close stands first in the condition so that it runs even when the pass-through failed;
        // the other way round, a failure would leave the descriptor open.
        return close(fd) == 0 && ok;
    };
    // Opened once outside the timing, so the third figure holds no open or close.
    const int held = open("/dev/cciss/c0d0", O_RDWR);
    if (held < 0) return 8;
    const auto ioctlOnly = [&] { return passthru(held); };

    // Warm up each path once, then time them interleaved with each other.
    viaNexa();
    direct();
    const double nexaUs = MicrosecondsPerCall(calls, viaNexa);
    const double directUs = MicrosecondsPerCall(calls, direct);
    const double ioctlUs = MicrosecondsPerCall(calls, ioctlOnly);
    close(held);
    // The ratio sets the libNexa route against the direct route with open and close: 30 us against
    // 10 us gives 3.00.
    std::printf(
        "round trip %.2f us, driver alone (open, pass-through, close) %.2f us, ratio %.2f; pass-through alone %.2f us\n",
        nexaUs, directUs, nexaUs / directUs, ioctlUs);
    // Taken down in the reverse order of the set-up, the controller before its host.
    SLOT(UnRegisterCtlrContext)(controller);
    SLOT(UnRegisterHostContext)(hostHandle);
    return 0;
}
