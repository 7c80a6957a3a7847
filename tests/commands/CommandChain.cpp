// The chain harness of the command layer: the chain preloaded in each scenario's
// process, and the registration of a controller through the call table.
#include "CommandChain.h"

#include <cstring>

namespace {

constexpr uint32_t kArrayControllerClass = 0x010400;
constexpr uint32_t kAnySubsystem = 0xFFFFFFFF;

}  // namespace

void CommandChainTest::InChild(const std::function<void()>& scenario) const {
    RunScenario([&scenario] {
        vlm::support::PreloadChain();
        scenario();
    });
}

NEXA_HANDLE CommandChainTest::OpenController(QBusInterface& bus, int index) {
    const NexaSlotFunction* table = bus.GetCallTable();
    if (table == nullptr) return 0;
    ControllerContext context;
    std::memset(&context, 0, sizeof context);
    context.wSlot = kNexaUnknownSlot;
    context.lPortAddress = -1;
    context.dwActive = 1;
    context.pCallTable = table;
    reinterpret_cast<PFN_SetupContext>(table[kSlotSetupContext])(bus.GetHostHandle(), &context, 0);
    auto find = reinterpret_cast<PFN_FindPciIdX>(table[kSlotFindPciIdX]);
    if (find(bus.GetHostHandle(), &context, static_cast<uint8_t>(index), kArrayControllerClass, kAnySubsystem) != 1)
        return 0;
    return reinterpret_cast<PFN_RegisterCtlrContext>(table[kSlotRegisterCtlrContext])(&context);
}
