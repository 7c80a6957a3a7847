// The ports (buses 0 to 3) of a controller, computed from a container of
// physical drives: predicates over drives, the drives of one port, ranges of
// ports and the aspect that walks the ports of a range.
#pragma once

#include <cstdint>
#include <memory>

#include "model/devices/ContextReceiver.h"
#include "model/keys/QContainer.h"
#include "model/devices/QPhysicalDrive.h"

class ContextCapsule;
class PortAspect;

using PhysicalDrives = QContainer<QPhysicalDrive>;

class PortPredicate {
public:
    virtual std::unique_ptr<PortPredicate> Clone() const = 0;
    virtual bool Test(const QPhysicalDrive& drive) const = 0;
    virtual ~PortPredicate() = default;
};

// Accepts the drives on one port.
class SpecificPortPredicate : public PortPredicate {
public:
    explicit SpecificPortPredicate(uint32_t port) : port_(port) {}
    std::unique_ptr<PortPredicate> Clone() const override { return std::make_unique<SpecificPortPredicate>(*this); }
    bool Test(const QPhysicalDrive& drive) const override { return drive.GetBus() == port_; }

private:
    uint32_t port_;
};

// Accepts no drive.
class NullPortPredicate : public PortPredicate {
public:
    std::unique_ptr<PortPredicate> Clone() const override { return std::make_unique<NullPortPredicate>(); }
    bool Test(const QPhysicalDrive&) const override { return false; }
};

// Owns a clone of a predicate.
class PortPredicateHolder {
public:
    explicit PortPredicateHolder(const PortPredicate& predicate) : predicate_(predicate.Clone()) {}
    PortPredicateHolder(const PortPredicateHolder& other) : predicate_(other.predicate_->Clone()) {}
    PortPredicateHolder& operator=(const PortPredicateHolder& other) {
        if (this != &other) predicate_ = other.predicate_->Clone();
        return *this;
    }
    ~PortPredicateHolder() = default;
    bool Test(const QPhysicalDrive& drive) const { return predicate_->Test(drive); }

private:
    std::unique_ptr<PortPredicate> predicate_;
};

// The drives of a container that a predicate accepts, in slot order.
class PortDriveIterator {
public:
    PortDriveIterator(PhysicalDrives& drives, const PortPredicate& predicate);
    PortDriveIterator(const PortDriveIterator&) = default;
    PortDriveIterator& operator=(const PortDriveIterator&) = default;

    // Equal when both are at their end, else when they stand on the same slot
    // of the same container.
    bool operator==(const PortDriveIterator& other) const;
    bool operator!=(const PortDriveIterator& other) const { return !(*this == other); }
    PortDriveIterator& operator++();
    bool IsAtEnd() const { return !position_.IsValid(); }
    // Reaches the drive through the container's At, which marks it modified.
    QPhysicalDrive* operator*() const { return position_.Current(); }

private:
    void SkipRejected();

    PortPredicateHolder predicate_;
    PhysicalDrives* drives_;
    QContainerIterator<QPhysicalDrive> position_;
};

// One port over its owner's drives.
class QPort {
public:
    QPort(uint32_t number, PhysicalDrives& drives) : number_(number), drives_(&drives) {}
    // The own container of a copy starts empty.
    QPort(const QPort& other) : number_(other.number_), drives_(other.drives_) {}
    QPort& operator=(const QPort& other) {
        number_ = other.number_;
        drives_ = other.drives_;
        return *this;
    }
    virtual ~QPort() = default;
    // The owner's container is set and valid, and the own one valid and empty.
    virtual bool IsValid() const;

    uint32_t GetNumber() const { return number_; }
    PortDriveIterator Begin() const;
    PortDriveIterator End() const;
    bool HasDrives() const { return Begin() != End(); }

protected:
    uint32_t number_;
    PhysicalDrives* drives_;
    // Always empty: the end iterator walks it.
    mutable PhysicalDrives none_;
};

class IPortRange {
public:
    virtual ~IPortRange() = default;
    virtual bool IsValid() const { return true; }
    virtual std::unique_ptr<IPortRange> Clone() const = 0;
    virtual uint8_t First() const = 0;
    virtual uint8_t End() const = 0;  // one past the last port

protected:
    IPortRange() = default;
    IPortRange(const IPortRange&) = default;
    IPortRange& operator=(const IPortRange&) = default;
};

// Base of the controller model's ranges: they may keep what they need of the
// aspect's context.
class QPortRange : public IPortRange, public ContextReceiver<PortAspect> {
protected:
    QPortRange() = default;
    QPortRange(const QPortRange&) : IPortRange(), ContextReceiver<PortAspect>() {}
    QPortRange& operator=(const QPortRange&) { return *this; }
};

// A position among the ports of a range.
class PortIterator {
public:
    PortIterator(PhysicalDrives* drives, uint8_t current, uint8_t end)
        : drives_(drives), end_(end), current_(current) {}
    PortIterator& operator++() {
        ++current_;
        return *this;
    }
    PortIterator operator++(int) {
        PortIterator before = *this;
        ++current_;
        return before;
    }
    bool operator==(const PortIterator& other) const {
        return current_ == other.current_ && end_ == other.end_ && drives_ == other.drives_;
    }
    bool operator!=(const PortIterator& other) const { return !(*this == other); }
    QPort operator*() const { return QPort(current_, *drives_); }
    bool IsValid() const { return drives_ != nullptr && drives_->IsValid() && current_ <= end_; }

private:
    PhysicalDrives* drives_;
    uint8_t end_;
    uint8_t current_;
};

// The ports of a range over an owner's drives.
class PortAspect {
public:
    // Clones the context, takes the range and hands it the clone.
    PortAspect(const ContextCapsule& context, PhysicalDrives& drives, std::unique_ptr<IPortRange> range);
    PortAspect(const PortAspect& other);
    PortAspect& operator=(const PortAspect& other);
    virtual ~PortAspect();
    virtual bool IsValid() const;

    void SetRange(std::unique_ptr<IPortRange> range);
    // A range whose first port lies past its end yields no ports.
    PortIterator Begin() const {
        const uint8_t first = range_->First(), end = range_->End();
        return PortIterator(drives_, first <= end ? first : end, end);
    }
    PortIterator End() const { return PortIterator(drives_, range_->End(), range_->End()); }
    uint8_t GetEndPort() const { return range_->End(); }

    // The first port of the range that carries drives; End() when none does.
    PortIterator FirstPortWithDrives() const;
    // Whether the drive sits on a port of the range.
    bool IsOnPortOfRange(const QPhysicalDrive& drive) const;

private:
    void HandContextToRange();

    std::unique_ptr<ContextCapsule> context_;
    PhysicalDrives* drives_;
    std::unique_ptr<IPortRange> range_;
};
