// What a device walk hands each device it found: the engine's creators derive
// from this and build the model object for the device's controller handle.
#pragma once

#include "nexa/NexaCallTable.h"

class NexaDeviceSetup {
public:
    NexaDeviceSetup() = default;
    NexaDeviceSetup(const NexaDeviceSetup&) = default;
    NexaDeviceSetup& operator=(const NexaDeviceSetup&) = default;

    virtual void Setup(NEXA_HANDLE handle) = 0;
    virtual ~NexaDeviceSetup();
    virtual bool IsValid() const;
};
