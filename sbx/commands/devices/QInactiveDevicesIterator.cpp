// Starting and advancing the inactive-device walk.
#include "commands/devices/QInactiveDevicesIterator.h"

namespace {

// What the status word holds before the library answers: a library that
// leaves it alone ends the walk instead of repeating it for ever.
inline constexpr uint32_t kNoInactiveDevice = 0xFFFFFFFF;

}  // namespace

QInactiveDevicesIterator::QInactiveDevicesIterator(const NexaSlotFunction* table) : table_(table) {
    if (table_ == nullptr) return;
    current_ = std::make_unique<NexaContext>(table_);
    blank_ = std::make_unique<NexaContext>(table_);
    done_ = false;
    CallSlot<PFN_StartInactiveDeviceIteration>(table_, kSlotStartInactiveDeviceIteration, &current_->Record());
    Advance();
}

QInactiveDevicesIterator::~QInactiveDevicesIterator() = default;

bool QInactiveDevicesIterator::IsValid() const {
    return CSignature::IsValid() && current_ && blank_ && table_ != nullptr;
}

void QInactiveDevicesIterator::Advance() {
    if (done_) return;
    current_ = std::make_unique<NexaContext>(*blank_);
    uint32_t status = kNoInactiveDevice;
    CallSlot<PFN_GetNextInactiveDevice>(table_, kSlotGetNextInactiveDevice, &current_->Record(), &status);
    done_ = status != 0;
}
