// A 32-slot container that keeps the numbers of its elements in the order of
// the elements' less-than, and the iterator that walks it in that order.
#pragma once

#include <cstdint>

#include "model/keys/QContainer.h"

inline constexpr int16_t kUnusedOrderEntry = 0x7FFF;

// At takes a sorted position (from 0); every other operation an element number.
// Adding a number already held replaces the element and moves its entry to
// the element's new place, so the order list never holds a number twice.
template <class T>
class QSortedContainer : public QContainer<T, 32> {
    using Base = QContainer<T, 32>;

public:
    static constexpr uint16_t kCapacity = 32;

    QSortedContainer() {
        for (auto& entry : order_) entry = kUnusedOrderEntry;
    }
    QSortedContainer(const QSortedContainer&) = default;
    QSortedContainer& operator=(const QSortedContainer&) = default;
    ~QSortedContainer() override {
        for (uint16_t i = 0; i < UsedEntries(); ++i) order_[i] = kUnusedOrderEntry;
    }

    // Placed behind every element it does not sort before, so equal elements
    // keep the order in which they came.
    void Add(const T& element) override {
        const long index = ContainerIndex<T>::Of(element);
        if (!Base::InRange(index)) return;
        const auto number = static_cast<uint16_t>(index);
        if (Base::Contains(number)) DropEntry(PositionOf(number));
        uint16_t position = UsedEntries();
        while (position > 0 && element < *Base::Get(static_cast<uint16_t>(order_[position - 1]))) {
            order_[position] = order_[position - 1];
            --position;
        }
        order_[position] = static_cast<int16_t>(number);
        Base::Add(element);
    }
    T GetCopy(uint16_t number) const override { return Base::GetCopy(number); }
    void Remove(const T& element) override {
        const long index = ContainerIndex<T>::Of(element);
        if (Base::InRange(index)) RemoveAt(static_cast<uint16_t>(index));
    }
    // A number not held changes nothing.
    void RemoveAt(uint16_t number) override {
        if (!Base::Contains(number)) return;
        DropEntry(PositionOf(number));
        Base::RemoveAt(number);
    }
    // The element at a sorted position.
    T* At(uint16_t position) override {
        const int16_t number = position < kCapacity ? order_[position] : kUnusedOrderEntry;
        return Base::At(static_cast<uint16_t>(number));
    }

    // The sorted position of a number, or 32 when it is not held.
    uint16_t PositionOf(uint16_t number) const {
        if (!Base::Contains(number)) return kCapacity;
        for (uint16_t i = 0; i < kCapacity; ++i) {
            if (order_[i] == static_cast<int16_t>(number)) return i;
        }
        return kCapacity;
    }
    // The number at a sorted position, 0x7FFF where none is.
    int16_t GetOrderEntry(uint16_t position) const {
        return position < kCapacity ? order_[position] : kUnusedOrderEntry;
    }

private:
    uint16_t UsedEntries() const {
        uint16_t used = 0;
        while (used < kCapacity && order_[used] != kUnusedOrderEntry) ++used;
        return used;
    }
    void DropEntry(uint16_t position) {
        if (position >= kCapacity) return;
        for (uint16_t i = position; i + 1 < kCapacity; ++i) order_[i] = order_[i + 1];
        order_[kCapacity - 1] = kUnusedOrderEntry;
    }

    int16_t order_[kCapacity];
};

// Walks a sorted container in ascending order, positions counted from 1 as
// for the plain iterator; elements come through the sorted At.
template <class T>
class QSortedContainerIterator {
public:
    static constexpr uint16_t kCapacity = QSortedContainer<T>::kCapacity;

    explicit QSortedContainerIterator(QSortedContainer<T>& container) : container_(&container), position_(0) {
        Advance();
    }
    QSortedContainerIterator(const QSortedContainerIterator&) = default;
    QSortedContainerIterator& operator=(const QSortedContainerIterator&) = default;
    ~QSortedContainerIterator() { container_ = nullptr; }

    void Advance() {
        ++position_;
        while (position_ < kCapacity + 1 && container_->GetOrderEntry(position_ - 1) == kUnusedOrderEntry) ++position_;
    }
    QSortedContainerIterator operator++(int) {
        QSortedContainerIterator before = *this;
        Advance();
        return before;
    }
    bool IsValid() const { return position_ <= kCapacity; }
    T* Current() const { return container_->At(static_cast<uint16_t>(position_ - 1)); }

private:
    QSortedContainer<T>* container_;
    uint16_t position_;
};
