// A tape drive on a controller's port: its address and path context; its
// status and inquiry texts are read on request through the context's cache.
#pragma once

#include <memory>
#include <string>

#include "model/devices/ContextReceiver.h"
#include "model/devices/DeviceIndex.h"
#include "values/QSignature.h"

class ContextCapsule;
class QCache;
class QScsiController;

// Takes a tape's properties.
class ITapeDevicePropertyReceiver {
public:
    virtual void ReceiveStatus(int status) = 0;
    virtual void ReceiveRevisionText(const std::string& text) = 0;
    virtual void ReceiveVendor(const std::string& vendor) = 0;
    virtual void ReceiveProduct(const std::string& product) = 0;
    virtual ~ITapeDevicePropertyReceiver() = default;
};

class QTapeDevice : public CSignature, public QPortDevice, public ContextReceiver<QScsiController> {
public:
    static constexpr unsigned kNoBus = 224;
    static constexpr unsigned kNoTarget = 255;
    static constexpr unsigned kLastBus = 3;

    // Bus 224, target 255, no context.
    QTapeDevice();
    // Keeps a clone of the context that names this device.
    QTapeDevice(unsigned bus, unsigned target, const ContextCapsule& context);
    QTapeDevice(const QTapeDevice& other);
    QTapeDevice& operator=(const QTapeDevice& other);
    ~QTapeDevice() override;

    // Without a context only the default address is valid; with one, a bus
    // up to 3 and a target below 16.
    bool IsValidAddress() const override;
    unsigned GetBus() const override { return bus_; }
    unsigned GetTarget() const override { return target_; }
    void ReceiveContext(const ContextCapsule& context) override;

    std::unique_ptr<ContextCapsule> GetContext() const;
    uint16_t GetDeviceIndex() const { return DeviceIndex(bus_, target_); }
    QCache* GetCache() const;

    // By address alone, whatever the controller.
    bool operator==(const QTapeDevice& other) const { return bus_ == other.bus_ && target_ == other.target_; }
    bool operator!=(const QTapeDevice& other) const { return !(*this == other); }
    bool operator<(const QTapeDevice& other) const { return GetDeviceIndex() < other.GetDeviceIndex(); }
    bool operator>(const QTapeDevice& other) const { return GetDeviceIndex() > other.GetDeviceIndex(); }

    // The status first; only for status 0 the revision, product and vendor
    // texts, each when not empty. A status above 3 is passed on as read.
    void ReportProperties(ITapeDevicePropertyReceiver& receiver) const;

private:
    void TakeContext(const ContextCapsule& context);

    unsigned bus_ = kNoBus;
    unsigned target_ = kNoTarget;
    std::unique_ptr<ContextCapsule> context_;
};
