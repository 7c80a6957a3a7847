// What dereferencing a device iterator yields: the device's controller handle
// and the setup object of the row it matched.
#pragma once

#include "commands/devices/NexaDeviceSetup.h"

class NexaFoundDevice {
public:
    NexaFoundDevice(NEXA_HANDLE handle, NexaDeviceSetup* setup) : handle_(handle), setup_(setup) {}
    NexaFoundDevice(const NexaFoundDevice&) = default;
    NexaFoundDevice& operator=(const NexaFoundDevice&) = default;

    // 0: nothing usable.
    NEXA_HANDLE GetHandle() const { return handle_; }
    // Hands the device to its setup object, when there is one.
    void Setup() const;

private:
    NEXA_HANDLE handle_;
    NexaDeviceSetup* setup_;
};
