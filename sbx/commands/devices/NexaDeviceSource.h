// The factory of device iterators over one host's command library: discovery
// builds it from the bus interface's call table and host handle.
#pragma once

#include "commands/devices/NexaDeviceIterator.h"

class NexaDeviceSource {
public:
    // A null table (the library is not loaded) makes iterators that are at their end.
    NexaDeviceSource(const NexaSlotFunction* table, NEXA_HANDLE host) : table_(table), host_(host) {}

    NexaLocalDeviceIterator Local(const DeviceMatchRecord* first, const DeviceMatchRecord* end) const;
    NexaLocalDeviceIterator LocalEnd() const;
    NexaRemoteDeviceIterator Remote(NEXA_HANDLE controller, const DeviceMatchRecord* first,
                                    const DeviceMatchRecord* end) const;
    NexaRemoteDeviceIterator RemoteEnd() const;

private:
    const NexaSlotFunction* table_;
    NEXA_HANDLE host_;
};
