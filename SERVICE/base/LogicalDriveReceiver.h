// Keeps the two array-accelerator answers of a logical drive's modification
// aspect for the service checks: whether the accelerator can be set, and
// whether it is on. Every other answer is dropped.
#pragma once

#include <cstdint>

#include "model/node/planning/LogicalDriveReceivers.h"

class LogicalDriveReceiver final : public LogicalDriveCapabilityReceiver, public LogicalDriveParameterReceiver {
public:
    LogicalDriveReceiver() = default;
    ~LogicalDriveReceiver() override = default;

    bool IsValid() const override {
        return LogicalDriveCapabilityReceiver::IsValid() && LogicalDriveParameterReceiver::IsValid();
    }
    void ReceiveAcceleratorAvailable(bool available) override { acceleratorAvailable_ = available ? 1 : 0; }
    void ReceiveAccelerator(uint8_t enabled) override { accelerator_ = enabled; }

    bool IsAcceleratorAvailable() const { return acceleratorAvailable_ != 0; }
    uint8_t GetAccelerator() const { return accelerator_; }

private:
    int32_t acceleratorAvailable_ = 0;
    uint8_t accelerator_ = 0;
};
