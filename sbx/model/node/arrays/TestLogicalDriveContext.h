// A path context for tests of logical drives: it names a cache and the drive
// that took it, and no controller node.
#pragma once

#include <memory>

#include "model/devices/PathContext.h"

class LogicalDrivePathContext : public ContextCapsule, public LogicalDriveContext, public CacheContext {
public:
    explicit LogicalDrivePathContext(QCache* cache = nullptr) { SetCache(cache); }
    LogicalDrivePathContext(const LogicalDrivePathContext&) = default;
    std::unique_ptr<ContextCapsule> Clone() const override { return std::make_unique<LogicalDrivePathContext>(*this); }
    bool IsValid() const override {
        return ContextCapsule::IsValid() && LogicalDriveContext::IsValid() && CacheContext::IsValid();
    }
    void SendPath(PathReceiver&) const override {}
};
