// The receivers the logical-drive planning aspects answer into: what may be
// chosen for a logical drive, and what its settings currently are. Every
// answer does nothing unless a receiver overrides it. Ranges point into the
// aspect's own containers and are valid only during the call.
#pragma once

#include <cstdint>
#include <set>

#include "values/QSignature.h"

namespace public_RAID {
class Raid;
}

class LogicalDriveCapabilityReceiver : public CSignature {
public:
    using RaidIterator = public_RAID::Raid* const*;
    using VolumeIterator = std::set<uint8_t>::const_iterator;

    LogicalDriveCapabilityReceiver() = default;
    LogicalDriveCapabilityReceiver(const LogicalDriveCapabilityReceiver&) = default;
    LogicalDriveCapabilityReceiver& operator=(const LogicalDriveCapabilityReceiver&) = default;
    virtual ~LogicalDriveCapabilityReceiver() = default;

    virtual bool IsValid() const { return CSignature::IsValid(); }
    virtual void ReceiveRaidLevels(RaidIterator /*first*/, RaidIterator /*last*/) {}
    virtual void ReceiveAcceleratorAvailable(bool /*available*/) {}
    virtual void ReceiveStripeSizeSelectable(bool /*selectable*/) {}
    virtual void ReceiveMaxBootSelectable(bool /*selectable*/) {}
    virtual void ReceiveSspAvailable(bool /*available*/) {}
    virtual void ReceiveSourceVolumeSelectable(bool /*selectable*/) {}
    virtual void ReceiveSourceVolumes(VolumeIterator /*first*/, VolumeIterator /*last*/) {}
};

class LogicalDriveParameterReceiver : public CSignature {
public:
    using StripeIterator = std::set<uint16_t>::const_iterator;

    LogicalDriveParameterReceiver() = default;
    LogicalDriveParameterReceiver(const LogicalDriveParameterReceiver&) = default;
    LogicalDriveParameterReceiver& operator=(const LogicalDriveParameterReceiver&) = default;
    virtual ~LogicalDriveParameterReceiver() = default;

    virtual bool IsValid() const { return CSignature::IsValid(); }
    virtual void ReceiveRaidLevel(const public_RAID::Raid* /*level*/) {}
    virtual void ReceiveStripeSize(uint16_t /*stripe*/) {}
    virtual void ReceiveStripeSizes(StripeIterator /*first*/, StripeIterator /*last*/) {}
    // 0xFD00 the default geometry, 0xFE00 the maximum-boot geometry.
    virtual void ReceiveGeometry(int /*code*/) {}
    virtual void ReceiveSize(uint32_t /*sectors*/) {}
    virtual void ReceiveSize64(uint64_t /*sectors*/) {}
    virtual void ReceiveMaximumSize64(uint64_t /*sectors*/) {}
    virtual void ReceiveMaximumSize(uint32_t /*sectors*/) {}
    virtual void ReceiveAccelerator(uint8_t /*enabled*/) {}
    virtual void ReceiveSourceVolume(uint8_t /*drive*/) {}
};
