// A path context for tests of the objects below a controller: it names a
// cache and the drive, tape or switch that took it, and no controller node.
#pragma once

#include <memory>

#include "model/devices/PathContext.h"

class DevicePathContext : public ContextCapsule,
                          public PhysicalDriveContext,
                          public CacheContext,
                          public TapeDeviceContext,
                          public SwitchContext {
public:
    explicit DevicePathContext(QCache* cache = nullptr) { SetCache(cache); }
    DevicePathContext(const DevicePathContext&) = default;
    std::unique_ptr<ContextCapsule> Clone() const override { return std::make_unique<DevicePathContext>(*this); }
    bool IsValid() const override {
        return ContextCapsule::IsValid() && PhysicalDriveContext::IsValid() && CacheContext::IsValid() &&
               TapeDeviceContext::IsValid() && SwitchContext::IsValid();
    }
    void SendPath(PathReceiver&) const override {}
};
