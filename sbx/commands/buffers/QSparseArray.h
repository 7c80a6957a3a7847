// Fixed-capacity array of owned elements created on first access; the
// storage of the command holders.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "values/QSignature.h"

// The element an empty slot gets on first access: a command with all key
// bytes 0, or an inner array of capacity 0.
template <class T>
std::unique_ptr<T> MakeZeroKeyElement() {
    if constexpr (std::is_constructible_v<T, uint8_t, uint8_t, uint8_t>)
        return std::make_unique<T>(uint8_t{0}, uint8_t{0}, uint8_t{0});
    else if constexpr (std::is_constructible_v<T, uint8_t, uint8_t>)
        return std::make_unique<T>(uint8_t{0}, uint8_t{0});
    else if constexpr (std::is_constructible_v<T, uint8_t>)
        return std::make_unique<T>(uint8_t{0});
    else
        return std::make_unique<T>();
}

template <class T>
class QSparseArray : public CSignature {
public:
    class Iterator {
    public:
        Iterator(const QSparseArray* array, uint16_t position) : array_(array), position_(position) {}
        bool operator==(const Iterator& other) const = default;
        Iterator& operator++() {
            position_ = array_->NextOccupied(position_ + 1);
            return *this;
        }
        uint16_t GetPosition() const { return position_; }
        T& operator*() const { return *array_->slots_[position_]; }

    private:
        const QSparseArray* array_;
        uint16_t position_;
    };

    explicit QSparseArray(uint16_t capacity) : capacity_(capacity), slots_(MakeSlots(capacity)) {}
    QSparseArray(const QSparseArray& other)
        : CSignature(other), capacity_(other.capacity_), slots_(MakeSlots(capacity_)) {
        CopyElements(other);
    }
    QSparseArray& operator=(const QSparseArray& other) {
        if (this != &other) {
            QSparseArray copy(other);
            capacity_ = copy.capacity_;
            slots_ = std::move(copy.slots_);
            copy.capacity_ = 0;
        }
        return *this;
    }
    ~QSparseArray() {
        for (uint16_t i = 0; i < capacity_; ++i) slots_[i].reset();  // ascending slot order
    }

    uint16_t GetCapacity() const { return capacity_; }
    // The element of slot i, created first when the slot is empty; null for a
    // slot beyond the capacity.
    T* At(unsigned i) {
        if (i >= capacity_) return nullptr;
        if (!slots_[i]) slots_[i] = MakeZeroKeyElement<T>();
        return slots_[i].get();
    }
    // The element of slot i when it exists, else null (never creates one).
    T* Peek(unsigned i) const { return i < capacity_ ? slots_[i].get() : nullptr; }
    Iterator Find(unsigned i) const { return Peek(i) ? Iterator(this, uint16_t(i)) : End(); }
    Iterator Begin() const { return Iterator(this, NextOccupied(0)); }
    Iterator End() const { return Iterator(this, capacity_); }

private:
    static std::unique_ptr<std::unique_ptr<T>[]> MakeSlots(uint16_t capacity) {
        return std::make_unique<std::unique_ptr<T>[]>(capacity);
    } void CopyElements(const QSparseArray& other) {
        for (uint16_t i = 0; i < capacity_; ++i)
            if (other.slots_[i]) slots_[i] = std::make_unique<T>(*other.slots_[i]);
    }
    uint16_t NextOccupied(unsigned from) const {
        for (unsigned i = from; i < capacity_; ++i)
            if (slots_[i]) return uint16_t(i);
        return capacity_;
    }

    uint16_t capacity_;
    std::unique_ptr<std::unique_ptr<T>[]> slots_;
};
