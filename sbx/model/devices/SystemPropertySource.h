// What the discovery engine offers the model objects it builds, through the
// system-property part of their path contexts.
#pragma once

class QHostControllerPtr;

class SystemPropertySource {
public:
    using HostAdapterIterator = const QHostControllerPtr*;

    virtual bool IsValid() const = 0;
    // The host adapters discovery found, in the order found.
    virtual HostAdapterIterator HostAdaptersBegin() const = 0;
    virtual HostAdapterIterator HostAdaptersEnd() const = 0;

protected:
    SystemPropertySource() = default;
    SystemPropertySource(const SystemPropertySource&) = default;
    SystemPropertySource& operator=(const SystemPropertySource&) = default;
    ~SystemPropertySource() = default;
};
