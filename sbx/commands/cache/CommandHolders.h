// The storage of a command cache: one holder per cached command code, by
// the unit its command addresses. Keys beyond a holder's capacity are refused
// (null), never stored.
#pragma once

#include <cstdint>
#include <memory>

#include "commands/core/QCommand.h"
#include "commands/buffers/QSparseArray.h"

// Keeps at most one command object per key, built on first request and then handed out again by
// address. Get finds or builds the object, Set finds it the same way and then overwrites its
// value, and Reset only marks it invalid, so pointers given out earlier keep pointing at live
// objects while the holder exists. The controller holder has a single object, the logical drive
// holder an array by drive, and the device and bus holders share a two-level array. The holder
// owns what it returns, and Clone yields a separate holder that the caller owns.
class IControllerCommandHolder {
public:
    virtual QCommand* Get() = 0;
    virtual QCommand* Set(QCommand& command) = 0;
    virtual void Reset() = 0;
    virtual std::unique_ptr<IControllerCommandHolder> Clone() const = 0;
    virtual ~IControllerCommandHolder() = default;
};

class ILogicalDriveCommandHolder {
public:
    virtual QCommand* Get(uint8_t drive) = 0;
    virtual QCommand* Set(QCommand& command) = 0;
    virtual void Reset() = 0;
    virtual std::unique_ptr<ILogicalDriveCommandHolder> Clone() const = 0;
    virtual ~ILogicalDriveCommandHolder() = default;
};

// Bus and target form the key; the drive index serves only to build a new object.
class IPhysicalDriveCommandHolder {
public:
    virtual QCommand* Get(uint8_t bus, uint8_t target, uint8_t driveIndex) = 0;
    virtual QCommand* Set(QCommand& command) = 0;
    virtual void Reset() = 0;
    virtual std::unique_ptr<IPhysicalDriveCommandHolder> Clone() const = 0;
    virtual ~IPhysicalDriveCommandHolder() = default;
};

class INonDiskDeviceCommandHolder {
public:
    virtual QCommand* Get(uint8_t bus, uint8_t target, uint8_t driveIndex) = 0;
    virtual QCommand* Set(QCommand& command) = 0;
    virtual void Reset() = 0;
    virtual std::unique_ptr<INonDiskDeviceCommandHolder> Clone() const = 0;
    virtual ~INonDiskDeviceCommandHolder() = default;
};

class IBusCommandHolder {
public:
    virtual QCommand* Get(uint8_t bus, uint8_t entry) = 0;
    virtual QCommand* Set(QCommand& command) = 0;
    virtual void Reset() = 0;
    virtual std::unique_ptr<IBusCommandHolder> Clone() const = 0;
    virtual ~IBusCommandHolder() = default;
};

// The store of every holder: when `command` is a T, the held object of its key
// (found or built by `heldOf`) takes its value; null for another class or a
// refused key.
template <class T, class HeldOf>
QCommand* StoreCopy(QCommand& command, HeldOf heldOf) {
    // A class derived from T passes this cast too; only its T part is then copied.
    auto* typed = dynamic_cast<T*>(&command);
    if (typed == nullptr) return nullptr;
    auto* held = static_cast<T*>(heldOf(*typed));
    // Assigning the value, not swapping the object, keeps the address stable, so a pointer from an
    // earlier Get sees the new contents, key fields included.
    if (held) *held = *typed;
    return held;
}

template <class T>
class ControllerCommandHolder : public IControllerCommandHolder {
public:
    static std::unique_ptr<IControllerCommandHolder> Create() { return std::make_unique<ControllerCommandHolder>(); }
    ControllerCommandHolder() = default;
    // The unique_ptr member rules out the default copy, so the object is copied in depth. An
    // unused holder gives an unused copy, which builds its own object on its first Get.
    ControllerCommandHolder(const ControllerCommandHolder& other)
        : object_(other.object_ ? std::make_unique<T>(*other.object_) : nullptr) {}

    // Never null: there is no key to refuse, and the object is built on the first call.
    QCommand* Get() override {
        if (!object_) object_ = std::make_unique<T>();
        return object_.get();
    }
    QCommand* Set(QCommand& command) override {
        return StoreCopy<T>(command, [&](const T&) { return Get(); });
    }
    void Reset() override {
        // An object that was never requested is not created just to be marked invalid.
        if (object_) object_->SetDataValid(false);
    }
    std::unique_ptr<IControllerCommandHolder> Clone() const override {
        return std::make_unique<ControllerCommandHolder>(*this);
    }

private:
    std::unique_ptr<T> object_;
};

template <class T>
class LogicalDriveCommandHolder : public ILogicalDriveCommandHolder {
public:
    static std::unique_ptr<ILogicalDriveCommandHolder> Create(uint8_t driveCount) {
        return std::make_unique<LogicalDriveCommandHolder>(driveCount);
    }
    explicit LogicalDriveCommandHolder(uint8_t driveCount) : drives_(driveCount) {}

    QCommand* Get(uint8_t drive) override {
        // Returning early protects stored data: without it, the assignment below would reset the
        // drive's command to a fresh one on every call.
        if (T* held = drives_.Peek(drive)) return held;
        T* slot = drives_.At(drive);
        // The new slot is given a command addressed to its drive. With a count of 32, drives 0 to
        // 31 get a slot and drive 32 gets null.
        if (slot) *slot = T(drive);
        return slot;
    }
    QCommand* Set(QCommand& command) override {
        // The key comes from the command itself, so a command for drive 5 lands in the object that
        // Get(5) returns.
        return StoreCopy<T>(command, [&](const T& typed) { return Get(typed.GetLogicalDrive()); });
    }
    void Reset() override {
        for (auto it = drives_.Begin(); it != drives_.End(); ++it) (*it).SetDataValid(false);
    }
    std::unique_ptr<ILogicalDriveCommandHolder> Clone() const override {
        return std::make_unique<LogicalDriveCommandHolder>(*this);
    }

private:
    QSparseArray<T> drives_;
};

// Commands keyed by two bytes (bus, then target or entry) in nested arrays.
template <class T, class Interface>
class TwoLevelCommandHolder : public Interface {
public:
    TwoLevelCommandHolder(uint8_t busCount, uint8_t innerCount) : buses_(busCount) {
        // Each bus gets its empty inner array up front, so that in Slot a missing inner array can
        // only mean a bus beyond the capacity.
        for (unsigned bus = 0; bus < busCount; ++bus) *buses_.At(bus) = QSparseArray<T>(innerCount);
    }

    void Reset() override {
        for (auto bus = buses_.Begin(); bus != buses_.End(); ++bus)
            for (auto it = (*bus).Begin(); it != (*bus).End(); ++it) (*it).SetDataValid(false);
    }

protected:
    // The held object of (first, second), built by `make` when absent; null
    // for a key beyond the capacities.
    template <class Make>
    T* Slot(uint8_t first, uint8_t second, Make make) {
        // In a holder of 4 buses by 16 targets, key (4, 0) ends here with null, while (0, 16)
        // passes and is refused by the inner At.
        QSparseArray<T>* inner = buses_.Peek(first);
        if (inner == nullptr) return nullptr;
        if (T* held = inner->Peek(second)) return held;
        T* slot = inner->At(second);
        // `make` runs only for a new slot, so arguments it captured have no effect on an object
        // already held.
        if (slot) *slot = make();
        return slot;
    }

private:
    QSparseArray<QSparseArray<T>> buses_;
};

template <class T, class Interface>
class DeviceCommandHolder : public TwoLevelCommandHolder<T, Interface> {
public:
    using TwoLevelCommandHolder<T, Interface>::TwoLevelCommandHolder;

    // The index is no part of the key: after Get(1, 2, 5), a Get(1, 2, 9) returns the same object,
    // still with index 5. Only Set changes it.
    QCommand* Get(uint8_t bus, uint8_t target, uint8_t driveIndex) override {
        return this->Slot(bus, target, [&] { return T(bus, target, driveIndex); });
    }
    QCommand* Set(QCommand& command) override {
        return StoreCopy<T>(
            command, [&](const T& typed) { return Get(typed.GetBus(), typed.GetTarget(), typed.GetDriveIndex()); });
    }
};

template <class T>
class PhysicalDriveCommandHolder : public DeviceCommandHolder<T, IPhysicalDriveCommandHolder> {
public:
    using DeviceCommandHolder<T, IPhysicalDriveCommandHolder>::DeviceCommandHolder;
    static std::unique_ptr<IPhysicalDriveCommandHolder> Create(uint8_t busCount, uint8_t targetCount) {
        return std::make_unique<PhysicalDriveCommandHolder>(busCount, targetCount);
    }
    // Defined in the most derived class because make_unique needs the concrete type to copy; the
    // shared bases could not name it.
    std::unique_ptr<IPhysicalDriveCommandHolder> Clone() const override {
        return std::make_unique<PhysicalDriveCommandHolder>(*this);
    }
};

// Stored exactly like physical drives, but behind an unrelated interface, so one kind of holder
// cannot be passed where the other is expected.
template <class T>
class NonDiskDeviceCommandHolder : public DeviceCommandHolder<T, INonDiskDeviceCommandHolder> {
public:
    using DeviceCommandHolder<T, INonDiskDeviceCommandHolder>::DeviceCommandHolder;
    static std::unique_ptr<INonDiskDeviceCommandHolder> Create(uint8_t busCount, uint8_t targetCount) {
        return std::make_unique<NonDiskDeviceCommandHolder>(busCount, targetCount);
    }
    std::unique_ptr<INonDiskDeviceCommandHolder> Clone() const override {
        return std::make_unique<NonDiskDeviceCommandHolder>(*this);
    }
};

// The entry is the bus command's second key byte, kept as its target.
template <class T>
class BusCommandHolder : public TwoLevelCommandHolder<T, IBusCommandHolder> {
public:
    using TwoLevelCommandHolder<T, IBusCommandHolder>::TwoLevelCommandHolder;
    static std::unique_ptr<IBusCommandHolder> Create(uint8_t busCount, uint8_t entryCount) {
        return std::make_unique<BusCommandHolder>(busCount, entryCount);
    }

    QCommand* Get(uint8_t bus, uint8_t entry) override {
        return this->Slot(bus, entry, [&] { return T(bus, entry); });
    }
    QCommand* Set(QCommand& command) override {
        // Set has to use the same two bytes as Get, so the target read here must be the entry the
        // command was built with.
        return StoreCopy<T>(command, [&](const T& typed) { return Get(typed.GetBus(), typed.GetTarget()); });
    }
    std::unique_ptr<IBusCommandHolder> Clone() const override { return std::make_unique<BusCommandHolder>(*this); }
};
