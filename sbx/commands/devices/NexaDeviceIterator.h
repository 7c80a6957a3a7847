// Iterators over the devices the command library can see: local controllers
// (EISA, then PCI) and the devices behind one host controller, each stopping
// on the next device that matches a row of the engine's device-match table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "commands/devices/NexaContext.h"
#include "commands/devices/NexaDeviceXtor.h"
#include "commands/devices/NexaFoundDevice.h"
#include "commands/devices/DeviceMatchRecord.h"

class NexaDeviceIterator {
public:
    virtual ~NexaDeviceIterator();
    virtual bool AtEnd() const;

    // Iterators are equal only when both are at their end.
    bool operator==(const NexaDeviceIterator& other) const { return AtEnd() && other.AtEnd(); }
    bool operator!=(const NexaDeviceIterator& other) const { return !(*this == other); }

    // Registers the device with the library when it has no handle yet; {0, null}
    // at the end and for a controller that lacks its Fibre Channel daughter board.
    NexaFoundDevice operator*();
    void Advance();

protected:
    NexaDeviceIterator();
    // Copies the rows once; subclasses advance onto the first match when built.
    NexaDeviceIterator(NEXA_HANDLE host, const NexaSlotFunction* table, const DeviceMatchRecord* first,
                       const DeviceMatchRecord* end);
    NexaDeviceIterator(const NexaDeviceIterator& other);
    NexaDeviceIterator& operator=(const NexaDeviceIterator& other);

    virtual bool Extract(NexaContext& context, uint8_t& recordIndex) = 0;

    NEXA_HANDLE Host() const { return host_; }
    const NexaSlotFunction* Table() const { return table_; }
    const DeviceMatchRecord* Records() const { return records_ ? records_->data() : nullptr; }
    uint8_t RecordCount() const { return recordCount_; }

private:
    NEXA_HANDLE host_ = 0;
    uint8_t recordCount_ = 0;
    std::shared_ptr<const std::vector<DeviceMatchRecord>> records_;
    const NexaSlotFunction* table_ = nullptr;
    std::unique_ptr<NexaContext> current_;  // null at the end
    uint8_t recordIndex_ = 0;
};

class NexaLocalDeviceIterator : public NexaDeviceIterator {
public:
    NexaLocalDeviceIterator();
    NexaLocalDeviceIterator(NEXA_HANDLE host, const NexaSlotFunction* table, const DeviceMatchRecord* first,
                            const DeviceMatchRecord* end);
    NexaLocalDeviceIterator(const NexaLocalDeviceIterator& other) = default;
    NexaLocalDeviceIterator& operator=(const NexaLocalDeviceIterator& other) = default;
    ~NexaLocalDeviceIterator() override;

protected:
    // EISA first; when that finds nothing more, PCI over the same rows.
    bool Extract(NexaContext& context, uint8_t& recordIndex) override;

private:
    bool pciPhase_ = false;
    NexaXtorOwner xtor_;
};

class NexaRemoteDeviceIterator : public NexaDeviceIterator {
public:
    NexaRemoteDeviceIterator();
    // Walks the devices behind `controller` when the library accepts it as a host.
    NexaRemoteDeviceIterator(NEXA_HANDLE host, const NexaSlotFunction* table, NEXA_HANDLE controller,
                             const DeviceMatchRecord* first, const DeviceMatchRecord* end);
    NexaRemoteDeviceIterator(const NexaRemoteDeviceIterator& other) = default;
    NexaRemoteDeviceIterator& operator=(const NexaRemoteDeviceIterator& other) = default;
    ~NexaRemoteDeviceIterator() override;

protected:
    bool Extract(NexaContext& context, uint8_t& recordIndex) override;

private:
    NexaXtorOwner xtor_;
    NEXA_HANDLE hostController_ = 0;  // 0: the controller cannot host
};

// The devices behind a host controller that the library has not registered yet.
class NexaRemoteNewDeviceIterator : public NexaDeviceIterator {
public:
    NexaRemoteNewDeviceIterator();
    NexaRemoteNewDeviceIterator(NEXA_HANDLE host, const NexaSlotFunction* table, NEXA_HANDLE controller,
                                const DeviceMatchRecord* first, const DeviceMatchRecord* end);
    NexaRemoteNewDeviceIterator(const NexaRemoteNewDeviceIterator& other) = default;
    NexaRemoteNewDeviceIterator& operator=(const NexaRemoteNewDeviceIterator& other) = default;
    ~NexaRemoteNewDeviceIterator() override;

    virtual bool HasHostController() const { return hostController_ != 0; }

protected:
    // For subclasses, which advance once their own Extract is in place.
    NexaRemoteNewDeviceIterator(NEXA_HANDLE host, const NexaSlotFunction* table, NEXA_HANDLE controller,
                                const DeviceMatchRecord* first, const DeviceMatchRecord* end, bool advance);
    bool Extract(NexaContext& context, uint8_t& recordIndex) override;

    NexaXtorOwner xtor_;
    NEXA_HANDLE hostController_ = 0;
};

// The same, and also the registered devices that logged in again; their old
// handling is dropped first.
class NexaRemoteNewAndReloggedDeviceIterator : public NexaRemoteNewDeviceIterator {
public:
    NexaRemoteNewAndReloggedDeviceIterator() = default;
    NexaRemoteNewAndReloggedDeviceIterator(NEXA_HANDLE host, const NexaSlotFunction* table, NEXA_HANDLE controller,
                                           const DeviceMatchRecord* first, const DeviceMatchRecord* end);
    NexaRemoteNewAndReloggedDeviceIterator(const NexaRemoteNewAndReloggedDeviceIterator&) = default;
    NexaRemoteNewAndReloggedDeviceIterator& operator=(const NexaRemoteNewAndReloggedDeviceIterator&) = default;
    ~NexaRemoteNewAndReloggedDeviceIterator() override;

protected:
    bool Extract(NexaContext& context, uint8_t& recordIndex) override;
};
