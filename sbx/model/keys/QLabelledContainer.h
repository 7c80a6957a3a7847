// A slot container that also remembers the order in which its elements were
// added, and the iterators that walk it in that order, forwards or backwards.
#pragma once

#include <cstdint>
#include <vector>

#include "model/keys/QContainer.h"

// The element numbers of a labelled container in order of addition.
template <uint16_t Capacity>
class LabelList {
public:
    uint16_t GetCount() const { return count_; }
    // The number at a 0-based position, or the capacity past the last label.
    uint16_t GetLabel(uint16_t position) const { return position < count_ ? labels_[position] : Capacity; }
    bool Holds(uint16_t number) const { return Find(number) < count_; }

    // A full list takes nothing more.
    void Append(uint16_t number) {
        if (count_ < Capacity) labels_[count_++] = number;
    }
    // The held numbers given come first, in that order; the others follow in
    // their old order.
    void Reorder(const uint16_t* numbers, uint16_t count) {
        LabelList reordered;
        for (uint16_t i = 0; i < count; ++i)
            if (Holds(numbers[i]) && !reordered.Holds(numbers[i])) reordered.Append(numbers[i]);
        for (uint16_t i = 0; i < count_; ++i)
            if (!reordered.Holds(labels_[i])) reordered.Append(labels_[i]);
        *this = reordered;
    }
    void Remove(uint16_t number) {
        const uint16_t found = Find(number);
        if (found == count_) return;
        for (uint16_t i = found; i + 1 < count_; ++i) labels_[i] = labels_[i + 1];
        --count_;
    }

private:
    uint16_t Find(uint16_t number) const {
        uint16_t i = 0;
        while (i < count_ && labels_[i] != number) ++i;
        return i;
    }

    uint16_t labels_[Capacity] = {};
    uint16_t count_ = 0;
};

// Adding a number already held replaces the element and keeps its label where
// it stands, so every held number stands exactly once in the list.
template <class T, uint16_t Capacity = kContainerCapacity<T>>
class QLabelledContainer : public QContainer<T, Capacity> {
    using Base = QContainer<T, Capacity>;

public:
    QLabelledContainer() = default;
    QLabelledContainer(const QLabelledContainer&) = default;
    QLabelledContainer& operator=(const QLabelledContainer&) = default;
    ~QLabelledContainer() override = default;

    void Add(const T& element) override {
        const long number = ContainerIndex<T>::Of(element);
        if (!Base::InRange(number)) return;
        if (!labels_.Holds(static_cast<uint16_t>(number))) labels_.Append(static_cast<uint16_t>(number));
        Base::Add(element);
    }
    void Remove(const T& element) override {
        const long number = ContainerIndex<T>::Of(element);
        if (Base::InRange(number)) labels_.Remove(static_cast<uint16_t>(number));
        Base::Remove(element);
    }
    void RemoveAt(uint16_t index) override {
        labels_.Remove(index);
        Base::RemoveAt(index);
    }

    const LabelList<Capacity>& GetLabels() const { return labels_; }
    // Sets the order of addition; see LabelList::Reorder.
    void Reorder(const std::vector<uint16_t>& numbers) {
        labels_.Reorder(numbers.data(), static_cast<uint16_t>(numbers.size()));
    }

private:
    LabelList<Capacity> labels_;
};

// The base of the label iterators. Positions count from 1 in the label list;
// the current element comes through the container's At, so it marks the
// container modified.
template <class T, uint16_t Capacity = kContainerCapacity<T>>
class QGenericLabelIterator {
public:
    using Container = QLabelledContainer<T, Capacity>;

    explicit QGenericLabelIterator(Container& container, int32_t position = 0)
        : container_(&container), position_(position) {}
    QGenericLabelIterator(const QGenericLabelIterator&) = default;
    QGenericLabelIterator& operator=(const QGenericLabelIterator&) = default;
    virtual ~QGenericLabelIterator() { container_ = nullptr; }

    // Moves to the next label; the base stays where it is.
    virtual QGenericLabelIterator& Step() { return *this; }

    bool IsValid() const { return position_ != 0 && position_ <= container_->GetLabels().GetCount(); }
    T* Current() const {
        const uint16_t label = container_->GetLabels().GetLabel(static_cast<uint16_t>(position_ - 1));
        return container_->At(label);
    }

protected:
    Container* container_;
    int32_t position_;
};

// From the first label to the last.
template <class T, uint16_t Capacity = kContainerCapacity<T>>
class QLabelIterator : public QGenericLabelIterator<T, Capacity> {
    using Base = QGenericLabelIterator<T, Capacity>;

public:
    explicit QLabelIterator(typename Base::Container& container) : Base(container, 0) { Step(); }
    QLabelIterator(const QLabelIterator&) = default;
    QLabelIterator& operator=(const QLabelIterator&) = default;
    ~QLabelIterator() override = default;

    QLabelIterator& Step() override {
        ++this->position_;
        return *this;
    }
};

// From the last label to the first.
template <class T, uint16_t Capacity = kContainerCapacity<T>>
class QReverseLabelIterator : public QGenericLabelIterator<T, Capacity> {
    using Base = QGenericLabelIterator<T, Capacity>;

public:
    explicit QReverseLabelIterator(typename Base::Container& container)
        : Base(container, container.GetLabels().GetCount() + 1) {
        Step();
    }
    QReverseLabelIterator(const QReverseLabelIterator&) = default;
    QReverseLabelIterator& operator=(const QReverseLabelIterator&) = default;
    ~QReverseLabelIterator() override = default;

    QReverseLabelIterator& Step() override {
        --this->position_;
        return *this;
    }
};
