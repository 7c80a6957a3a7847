// A path context for tests of arrays and the rules: it names a cache, the
// services that answer for its controller, and the array and drives that
// took it; no controller node.
#pragma once

#include <memory>

#include "model/node/controller/ControllerServices.h"
#include "model/devices/PathContext.h"

class ArrayPathContext : public ContextCapsule,
                         public ArrayContext,
                         public LogicalDriveContext,
                         public PhysicalDriveContext,
                         public CacheContext,
                         public ControllerServicesContext {
public:
    explicit ArrayPathContext(QCache* cache = nullptr, const ControllerServices* services = nullptr) {
        SetCache(cache);
        SetControllerServices(services);
    }
    ArrayPathContext(const ArrayPathContext&) = default;
    std::unique_ptr<ContextCapsule> Clone() const override { return std::make_unique<ArrayPathContext>(*this); }
    bool IsValid() const override {
        return ContextCapsule::IsValid() && ArrayContext::IsValid() && LogicalDriveContext::IsValid() &&
               PhysicalDriveContext::IsValid() && CacheContext::IsValid();
    }
    void SendPath(PathReceiver&) const override {}
};
