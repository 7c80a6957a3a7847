// One discovery walk: every device an iterator yields over a range of
// device-match rows is offered, when the predicate accepts its handle, to the
// creator of the row it matched.
#pragma once

#include <cstdint>

#include "commands/devices/NexaDeviceIterator.h"

class DiscoveryPredicate {
public:
    virtual ~DiscoveryPredicate();
    virtual bool Accepts(uint16_t handle) const = 0;
};

class DiscoverAll : public DiscoveryPredicate {
public:
    bool Accepts(uint16_t) const override { return true; }
};

// Handle 0 (not registered, or a daughter-board row without the board) is
// passed over.
template <class Iterator>
void WalkDevices(Iterator it, const Iterator& end, const DiscoveryPredicate& predicate) {
    for (; it != end; it.Advance()) {
        const NexaFoundDevice found = *it;
        if (found.GetHandle() != 0 && predicate.Accepts(found.GetHandle())) found.Setup();
    }
}
