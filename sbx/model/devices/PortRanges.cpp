// The context a supported or unsupported port range keeps.
#include "model/devices/PortRanges.h"

#include "commands/cache/QCache.h"
#include "model/devices/PathContext.h"

HeldPortContext::HeldPortContext(const HeldPortContext& other)
    : context_(other.context_ ? other.context_->Clone() : nullptr) {}

HeldPortContext& HeldPortContext::operator=(const HeldPortContext& other) {
    if (&other != this) context_ = other.context_ ? other.context_->Clone() : nullptr;
    return *this;
}

HeldPortContext::~HeldPortContext() = default;

void HeldPortContext::Take(const ContextCapsule& context) { context_ = context.Clone(); }

uint8_t HeldPortContext::PortCount() const {
    // dynamic_cast on a null pointer yields null, so a range that has received no context, one
    // whose context is not a CacheContext and one without a cache all report 4 ports.
    // SupportedPortsRange then runs from 0 to 4, and UnsupportedPortsRange is empty.
    const auto* part = dynamic_cast<const CacheContext*>(context_.get());
    if (part == nullptr || !part->HasCache()) return kMaxPorts;
    return uint8_t(part->GetCache()->GetBusCount());
}
