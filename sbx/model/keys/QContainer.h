// A fixed-capacity slot container of model objects: slot i owns a heap copy
// of the element whose own number is i. With it, the iterator over the
// occupied slots.
#pragma once

#include <cstdint>
#include <memory>

#include "values/QSignature.h"

class QArray;
class QArraySummary;
class QLogicalDrive;
class QLogicalDriveSummary;
class QPhysicalDrive;

// The slot count of a container of each model element.
template <class T>
inline constexpr uint16_t kContainerCapacity = 0;
template <>
inline constexpr uint16_t kContainerCapacity<QArray> = 64;
template <>
inline constexpr uint16_t kContainerCapacity<QPhysicalDrive> = 128;  // 8 buses of 16 targets
template <>
inline constexpr uint16_t kContainerCapacity<QLogicalDrive> = 32;
template <>
inline constexpr uint16_t kContainerCapacity<QArraySummary> = 32;
template <>
inline constexpr uint16_t kContainerCapacity<QLogicalDriveSummary> = 32;

// The slot an element belongs in: its number, or for a physical drive its
// device index.
template <class T>
struct ContainerIndex {
    static long Of(const T& element) { return static_cast<long>(element.GetNumber()); }
};
template <>
struct ContainerIndex<QPhysicalDrive> {
    template <class Drive>
    static long Of(const Drive& drive) {
        return static_cast<long>(drive.GetDeviceIndex());
    }
};

// Numbers at or beyond the capacity are refused by every operation: nothing
// is stored, Contains is false, At and Get are null, GetCopy is a default T.
template <class T, uint16_t Capacity = kContainerCapacity<T>>
class QContainer : public QSignature {
    static_assert(Capacity > 0, "give the element's capacity in kContainerCapacity");

public:
    QContainer() = default;
    QContainer(const QContainer& other) : QSignature(other), count_(other.count_), modified_(other.modified_) {
        for (uint16_t i = 0; i < Capacity; ++i) {
            if (other.slots_[i]) slots_[i] = std::make_unique<T>(*other.slots_[i]);
        }
    }
    QContainer& operator=(const QContainer& other) {
        if (this == &other) return *this;
        QSignature::operator=(other);
        for (uint16_t i = 0; i < Capacity; ++i) {
            // The copy is made before the old element goes.
            slots_[i] = other.slots_[i] ? std::make_unique<T>(*other.slots_[i]) : nullptr;
        }
        count_ = other.count_;
        modified_ = other.modified_;
        return *this;
    }
    ~QContainer() override {
        for (uint16_t i = 0; count_ != 0 && i < Capacity; ++i) {
            if (slots_[i]) {
                slots_[i].reset();
                --count_;
            }
        }
    }

    bool IsValid() const override {
        if (!QSignature::IsValid()) return false;
        uint16_t occupied = 0;
        for (const auto& slot : slots_) occupied += slot ? 1 : 0;
        return occupied == count_;
    }

    // Stores a copy at the element's number, replacing any element there.
    virtual void Add(const T& element) {
        const long index = ContainerIndex<T>::Of(element);
        if (!InRange(index)) return;
        auto copy = std::make_unique<T>(element);
        if (!slots_[index]) ++count_;
        slots_[index] = std::move(copy);
        modified_ = true;
    }
    virtual T GetCopy(uint16_t index) const {
        const T* element = Get(index);
        return element ? T(*element) : T();
    }
    virtual void Remove(const T& element) {
        const long index = ContainerIndex<T>::Of(element);
        if (InRange(index)) {
            QContainer::RemoveAt(static_cast<uint16_t>(index));
        } else {
            modified_ = true;
        }
    }
    virtual void RemoveAt(uint16_t index) {
        if (InRange(index) && slots_[index]) {
            --count_;
            slots_[index].reset();
        }
        modified_ = true;
    }
    virtual bool Contains(uint16_t index) const { return InRange(index) && slots_[index] != nullptr; }
    // Non-constant access: marks the container modified.
    virtual T* At(uint16_t index) {
        modified_ = true;
        return Get(index);
    }

    T* Get(uint16_t index) const { return InRange(index) ? slots_[index].get() : nullptr; }
    uint16_t GetCount() const { return count_; }
    uint16_t GetCapacity() const { return Capacity; }
    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

protected:
    static bool InRange(long index) { return index >= 0 && index < Capacity; }

private:
    std::unique_ptr<T> slots_[Capacity];
    uint16_t count_ = 0;
    // A new container counts as changed, so its owner derives its values on
    // first use.
    bool modified_ = true;
};

// Walks the occupied slots in slot order. Positions count from 1: position p
// stands on slot p - 1, 0 is before the first slot and capacity + 1 the end.
template <class T, uint16_t Capacity = kContainerCapacity<T>>
class QContainerIterator {
public:
    using Container = QContainer<T, Capacity>;

    QContainerIterator(const QContainerIterator&) = default;
    QContainerIterator& operator=(const QContainerIterator&) = default;
    ~QContainerIterator() { container_ = nullptr; }

    static QContainerIterator Begin(Container& container) { return QContainerIterator(container, 0); }
    static QContainerIterator End(Container& container) { return QContainerIterator(container, Capacity); }

    bool operator==(const QContainerIterator& other) const {
        return container_ == other.container_ && position_ == other.position_;
    }
    bool operator!=(const QContainerIterator& other) const { return !(*this == other); }

    QContainerIterator operator++(int) {
        QContainerIterator before = *this;
        Advance();
        return before;
    }

    // Reaches the element through the container's At, so it marks the
    // container modified.
    T* Current() const { return container_->At(static_cast<uint16_t>(position_ - 1)); }
    bool IsValid() const { return position_ <= Capacity; }
    uint16_t GetPosition() const { return position_; }

private:
    QContainerIterator(Container& container, uint16_t position) : container_(&container), position_(position) {
        Advance();
    }

    void Advance() {
        ++position_;
        while (position_ < Capacity + 1 && !container_->Contains(static_cast<uint16_t>(position_ - 1))) ++position_;
    }

    Container* container_;
    uint16_t position_;
};
