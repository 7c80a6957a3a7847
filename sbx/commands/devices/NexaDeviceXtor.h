// Extractors: the talk with the command library for one kind of device (EISA,
// PCI, the targets behind a host controller), matched against device-match rows.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "commands/devices/NexaContext.h"
#include "commands/devices/DeviceMatchRecord.h"

// The kind of device SetupContext is told about.
inline constexpr int kSetupEisaDevice = 1;
inline constexpr int kSetupPciDevice = 2;
inline constexpr int kSetupFibreTarget = 4;
inline constexpr int kSetupHostArrayDevice = 6;

inline constexpr uint32_t kLastEisaSlot = 15;
inline constexpr uint8_t kLastPciPosition = 254;
// The library may never end a target enumeration; the byte position ends it.
inline constexpr uint8_t kLastTargetPosition = 254;

class NexaDeviceXtor {
public:
    NexaDeviceXtor(NEXA_HANDLE host, const DeviceMatchRecord* records, uint8_t recordCount,
                   const NexaSlotFunction* table);
    NexaDeviceXtor(const NexaDeviceXtor& other);
    NexaDeviceXtor& operator=(const NexaDeviceXtor&) = delete;
    virtual ~NexaDeviceXtor();

    // Fills `context` with the next matching device and names its row.
    virtual bool Next(NexaContext& context, uint8_t& recordIndex) = 0;
    virtual std::unique_ptr<NexaDeviceXtor> Clone() const = 0;

    // The blank context all living extractors share; null when none holds it.
    static const NexaContext* SharedBlankContext();

protected:
    // Overwrites the caller's context with the shared blank one.
    void Blank(NexaContext& context) const;

    NEXA_HANDLE host_;
    const DeviceMatchRecord* records_;
    uint8_t recordCount_;
    const NexaSlotFunction* table_;

private:
    void Attach();
};

class NexaNullDeviceXtor : public NexaDeviceXtor {
public:
    NexaNullDeviceXtor();
    bool Next(NexaContext& context, uint8_t& recordIndex) override;
    std::unique_ptr<NexaDeviceXtor> Clone() const override;
};

// The extractor an iterator owns: copies clone it (a missing one copies as the
// null extractor), so the iterators copy as values.
class NexaXtorOwner {
public:
    NexaXtorOwner() = default;
    NexaXtorOwner(std::unique_ptr<NexaDeviceXtor> xtor) : xtor_(std::move(xtor)) {}
    NexaXtorOwner(const NexaXtorOwner& other);
    NexaXtorOwner& operator=(const NexaXtorOwner& other);
    NexaXtorOwner& operator=(std::unique_ptr<NexaDeviceXtor> xtor) {
        xtor_ = std::move(xtor);
        return *this;
    }

    NexaDeviceXtor* operator->() const { return xtor_.get(); }

private:
    std::unique_ptr<NexaDeviceXtor> xtor_;
};

class NexaEisaDeviceXtor : public NexaDeviceXtor {
public:
    using NexaDeviceXtor::NexaDeviceXtor;
    bool Next(NexaContext& context, uint8_t& recordIndex) override;
    std::unique_ptr<NexaDeviceXtor> Clone() const override;

private:
    uint32_t slot_ = 0;
};

class NexaPciDeviceXtor : public NexaDeviceXtor {
public:
    using NexaDeviceXtor::NexaDeviceXtor;
    bool Next(NexaContext& context, uint8_t& recordIndex) override;
    std::unique_ptr<NexaDeviceXtor> Clone() const override;

    // Whether the controller found for a row's class or subsystem is the row's.
    static bool Matches(const DeviceMatchRecord& record, const ControllerContext& context);

private:
    uint8_t recordPosition_ = 0;
    uint8_t pciPosition_ = 0;
};

class NexaFcDeviceXtor : public NexaDeviceXtor {
public:
    NexaFcDeviceXtor(NEXA_HANDLE host, const DeviceMatchRecord* records, uint8_t recordCount,
                     const NexaSlotFunction* table, NEXA_HANDLE hostController);
    bool Next(NexaContext& context, uint8_t& recordIndex) override;
    std::unique_ptr<NexaDeviceXtor> Clone() const override;

    // Whether a target behind a host controller is the row's device.
    static bool Matches(const DeviceMatchRecord& record, const ControllerContext& context);

private:
    uint8_t targetPosition_ = 0;
    NEXA_HANDLE hostController_;
    bool moreTargets_ = true;
};
