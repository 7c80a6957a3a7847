// Handing a found device to its setup object.
#include "commands/devices/NexaFoundDevice.h"

void NexaFoundDevice::Setup() const {
    if (setup_ != nullptr) setup_->Setup(handle_);
}
