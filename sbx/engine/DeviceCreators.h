// The creators that turn a device found by a discovery walk into a model
// object: local array controllers, host adapters, external controllers behind
// an adapter and switch modules. Each lives only for the walk of its table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "commands/devices/DeviceMatchRecord.h"
#include "commands/devices/NexaDeviceSetup.h"
#include "model/devices/PathContext.h"
#include "model/devices/QHostController.h"
#include "model/node/controller/QScsiController.h"
#include "model/devices/Switch.h"
#include "values/QSignature.h"

class QBusInterface;

// What discovery keeps: the controllers under the handle they were made for,
// the host adapters and the switch modules in the order found.
using DiscoveredControllers = std::map<uint16_t, QScsiController>;
using HostAdapterList = std::vector<QHostControllerPtr>;
using SwitchList = std::vector<Switch>;

template <class X>
class LocalControllerCreator : public NexaDeviceSetup {
public:
    LocalControllerCreator(QBusInterface& bus, DiscoveredControllers& controllers, const ContextCapsule& context)
        : bus_(&bus), controllers_(&controllers), context_(context.Clone()) {}
    LocalControllerCreator(const LocalControllerCreator&) = delete;
    LocalControllerCreator& operator=(const LocalControllerCreator&) = delete;

    // A handle already discovered is left as it is.
    void Setup(NEXA_HANDLE handle) override {
        if (controllers_->count(handle) != 0) return;
        const uint16_t device = handle;
        const X personality(bus_, device);
        const QScsiController controller(*context_, *bus_, device, personality);
        controllers_->emplace(device, controller);
    }
    bool IsValid() const override { return marker_.IsValid(); }

private:
    CSignature marker_;
    QBusInterface* bus_;                  // not owned
    DiscoveredControllers* controllers_;  // not owned
    std::unique_ptr<ContextCapsule> context_;
};

template <class X>
class LocalHostBusAdapterCreator : public NexaDeviceSetup {
public:
    LocalHostBusAdapterCreator(QBusInterface& bus, HostAdapterList& adapters) : bus_(&bus), adapters_(&adapters) {}
    LocalHostBusAdapterCreator(const LocalHostBusAdapterCreator&) = delete;
    LocalHostBusAdapterCreator& operator=(const LocalHostBusAdapterCreator&) = delete;

    // Every adapter offered is listed, once per row that matched it.
    void Setup(NEXA_HANDLE handle) override {
        const X adapter(bus_, handle);
        adapters_->push_back(QHostControllerPtr(adapter));
    }
    bool IsValid() const override { return marker_.IsValid(); }

private:
    CSignature marker_;
    QBusInterface* bus_;         // not owned
    HostAdapterList* adapters_;  // not owned
};

template <class X>
class RemoteControllerCreator : public NexaDeviceSetup {
public:
    RemoteControllerCreator(QBusInterface& bus, DiscoveredControllers& controllers,
                            const QHostControllerPtr& hostAdapter, const ContextCapsule& context)
        : bus_(&bus), controllers_(&controllers), hostAdapter_(hostAdapter), context_(context.Clone()) {}
    RemoteControllerCreator(const RemoteControllerCreator&) = delete;
    RemoteControllerCreator& operator=(const RemoteControllerCreator&) = delete;

    // As for local controllers; one that is unavailable once built is dropped.
    void Setup(NEXA_HANDLE handle) override {
        if (controllers_->count(handle) != 0) return;
        const uint16_t device = handle;
        const X personality(bus_, device, hostAdapter_);
        const QScsiController controller(*context_, *bus_, device, personality);
        if (!controller.IsUnavailable()) controllers_->emplace(device, controller);
    }
    bool IsValid() const override { return marker_.IsValid(); }

private:
    CSignature marker_;
    QBusInterface* bus_;                  // not owned
    DiscoveredControllers* controllers_;  // not owned
    QHostControllerPtr hostAdapter_;
    std::unique_ptr<ContextCapsule> context_;
};

template <class X>
class RemoteSwitchCreator : public NexaDeviceSetup {
public:
    RemoteSwitchCreator(QBusInterface& bus, SwitchList& switches, const QHostControllerPtr& hostAdapter,
                        const ContextCapsule& context)
        : bus_(&bus), switches_(&switches), hostAdapter_(hostAdapter), context_(context.Clone()) {}
    RemoteSwitchCreator(const RemoteSwitchCreator&) = delete;
    RemoteSwitchCreator& operator=(const RemoteSwitchCreator&) = delete;

    // Every module offered is listed.
    void Setup(NEXA_HANDLE handle) override {
        const X module(*bus_, handle, QHostControllerPtr(hostAdapter_));
        switches_->push_back(module);
    }
    bool IsValid() const override { return marker_.IsValid(); }

private:
    CSignature marker_;
    QBusInterface* bus_;    // not owned
    SwitchList* switches_;  // not owned
    QHostControllerPtr hostAdapter_;
    std::unique_ptr<ContextCapsule> context_;
};

// What the creators of one walk are given.
struct CreatorTargets {
    QBusInterface* bus = nullptr;
    DiscoveredControllers* controllers = nullptr;
    HostAdapterList* adapters = nullptr;
    SwitchList* switches = nullptr;
    const QHostControllerPtr* hostAdapter = nullptr;  // remote walks
    const ContextCapsule* context = nullptr;
};

using CreatorFactory = std::unique_ptr<NexaDeviceSetup> (*)(const CreatorTargets& targets);

// The creator class of each row of the three tables, in row order.
extern const CreatorFactory kLocalControllerCreators[];
extern const CreatorFactory kHostAdapterCreators[];
extern const CreatorFactory kRemoteDeviceCreators[];

// Puts one new creator into each row of a table and, on every exit from the
// walk (an error passing included), deletes them and empties the slots.
class TableCreators {
public:
    TableCreators(DeviceMatchRecord* first, DeviceMatchRecord* end, const CreatorFactory* factories,
                  const CreatorTargets& targets);
    TableCreators(const TableCreators&) = delete;
    TableCreators& operator=(const TableCreators&) = delete;
    ~TableCreators();

private:
    DeviceMatchRecord* first_;
    DeviceMatchRecord* end_;
    std::vector<std::unique_ptr<NexaDeviceSetup>> creators_;
};
