// The index of a device on a controller's ports (target + 16 x bus), which
// orders drives and tapes and keys a drive in error key sets; and the
// interface of the devices addressed that way.
#pragma once

#include <cstdint>

inline constexpr uint16_t kTargetsPerPort = 16;

constexpr uint16_t DeviceIndex(unsigned bus, unsigned target) {
    return static_cast<uint16_t>(target + kTargetsPerPort * bus);
}

class QPortDevice {
public:
    virtual ~QPortDevice() = default;
    virtual bool IsValidAddress() const = 0;
    virtual unsigned GetBus() const = 0;
    virtual unsigned GetTarget() const = 0;

protected:
    QPortDevice() = default;
    QPortDevice(const QPortDevice&) = default;
    QPortDevice& operator=(const QPortDevice&) = default;
};
