// The port ranges of a controller: the ports it supports, those it does not,
// and all ports, each measured against the four ports a controller can have.
#pragma once

#include <cstdint>
#include <memory>

#include "model/devices/Ports.h"

inline constexpr uint8_t kMaxPorts = 4;

// A range's own clone of the context it received; copies clone it again.
class HeldPortContext {
public:
    HeldPortContext() = default;
    HeldPortContext(const HeldPortContext& other);
    HeldPortContext& operator=(const HeldPortContext& other);
    ~HeldPortContext();

    void Take(const ContextCapsule& context);
    const ContextCapsule* Get() const { return context_.get(); }
    // The bus count of the context's cache; 4 until a cache is known.
    uint8_t PortCount() const;

private:
    std::unique_ptr<ContextCapsule> context_;
};

// Ports 0 up to the port count.
class SupportedPortsRange : public QPortRange {
public:
    SupportedPortsRange() = default;
    SupportedPortsRange(const SupportedPortsRange&) = default;
    SupportedPortsRange& operator=(const SupportedPortsRange&) = default;
    std::unique_ptr<IPortRange> Clone() const override { return std::make_unique<SupportedPortsRange>(*this); }
    uint8_t First() const override { return 0; }
    uint8_t End() const override { return uint8_t(context_.PortCount() - First()); }
    void ReceiveContext(const ContextCapsule& context) override { context_.Take(context); }
    const ContextCapsule* GetContext() const { return context_.Get(); }

private:
    HeldPortContext context_;
};

// The port count up to 4: empty on a controller of 4 ports.
class UnsupportedPortsRange : public QPortRange {
public:
    UnsupportedPortsRange() = default;
    UnsupportedPortsRange(const UnsupportedPortsRange&) = default;
    UnsupportedPortsRange& operator=(const UnsupportedPortsRange&) = default;
    std::unique_ptr<IPortRange> Clone() const override { return std::make_unique<UnsupportedPortsRange>(*this); }
    uint8_t First() const override { return context_.PortCount(); }
    uint8_t End() const override { return kMaxPorts; }
    void ReceiveContext(const ContextCapsule& context) override { context_.Take(context); }
    const ContextCapsule* GetContext() const { return context_.Get(); }

private:
    HeldPortContext context_;
};

// Ports 0 to 3, whatever the controller; it needs no context.
class AllPortsRange : public QPortRange {
public:
    AllPortsRange() = default;
    AllPortsRange(const AllPortsRange&) = default;
    AllPortsRange& operator=(const AllPortsRange&) = default;
    std::unique_ptr<IPortRange> Clone() const override { return std::make_unique<AllPortsRange>(*this); }
    uint8_t First() const override { return 0; }
    uint8_t End() const override { return kMaxPorts; }
    void ReceiveContext(const ContextCapsule&) override {}
};
