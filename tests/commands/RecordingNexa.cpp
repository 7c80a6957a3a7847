// Stand-in command library for the binding tests: hands out a table whose
// registration slots print what they receive; every other slot is empty.
#include <cstdio>
#include <cstring>

#include "nexa/NexaCallTable.h"

namespace {

int RegisterHostContext(HostContext* host) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(host);
    std::printf("slot 3 %02x %02x %02x %02x id %u\n", bytes[0], bytes[1], bytes[2], bytes[3], host->dwInterfaceId);
    return 1;
}

void UnRegisterHostContext(NEXA_HANDLE host) { std::printf("slot 4 %u\n", host); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int LoadCallTable(int version, NexaSlotFunction* destination) {
    if (destination == nullptr || (version & 0xFFFF) != kNexaTableVersion512) return 0;
    std::memset(destination, 0, sizeof(NexaSlotFunction) * kNexaCallTableSlots);
    destination[kSlotRegisterHostContext] = reinterpret_cast<NexaSlotFunction>(&RegisterHostContext);
    destination[kSlotUnRegisterHostContext] = reinterpret_cast<NexaSlotFunction>(&UnRegisterHostContext);
    return 1;
}
