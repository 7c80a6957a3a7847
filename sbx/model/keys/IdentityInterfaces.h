// The identity interfaces that controllers, host adapters and switch modules
// share: where a piece of hardware sits, and the hand-over of its identity key.
#pragma once

#include <cstdint>

#include "model/keys/ReferenceCount.h"

class DKey;
class SlotNumber;

// Where a piece of hardware sits and which identity key it carries.
class IIdentity {
public:
    virtual bool HasSlotNumber() const = 0;
    virtual SlotNumber GetSlotNumber() const = 0;
    virtual bool HasPciLocation() const = 0;
    virtual uint32_t GetPciLocation() const = 0;
    virtual bool HasKey() const = 0;
    virtual DKey GetKey() const = 0;
    virtual ~IIdentity() = default;

protected:
    IIdentity() = default;
    IIdentity(const IIdentity&) = default;
    IIdentity& operator=(const IIdentity&) = default;
};

// An owner of an identity key; KeyGenerator hands the key over.
class IKeyReceiver {
public:
    virtual ~IKeyReceiver() = default;
    virtual void SetKey(ReferenceHolder key) = 0;

protected:
    IKeyReceiver() = default;
    IKeyReceiver(const IKeyReceiver&) = default;
    IKeyReceiver& operator=(const IKeyReceiver&) = default;
};
