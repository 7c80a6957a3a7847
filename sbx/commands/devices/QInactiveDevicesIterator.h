// A walk over the devices the command library reports inactive, built on its
// two inactive-device slots (stubs in this library); nothing in the program uses it.
#pragma once

#include <cstdint>
#include <memory>

#include "commands/devices/NexaContext.h"
#include "values/QSignature.h"

class QInactiveDevicesIterator : public CSignature {
public:
    explicit QInactiveDevicesIterator(const NexaSlotFunction* table);
    QInactiveDevicesIterator(const QInactiveDevicesIterator&) = delete;
    QInactiveDevicesIterator& operator=(const QInactiveDevicesIterator&) = delete;
    virtual ~QInactiveDevicesIterator();
    virtual bool IsValid() const;

    void Advance();
    bool IsDone() const { return done_; }
    // The device the library reported last; null without a library.
    const ControllerContext* Current() const { return current_ ? &current_->Record() : nullptr; }

private:
    bool done_ = true;
    std::unique_ptr<NexaContext> current_;
    std::unique_ptr<NexaContext> blank_;
    const NexaSlotFunction* table_;
};
