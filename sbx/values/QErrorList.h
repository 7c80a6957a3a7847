// Ordered list of model errors and its filtering iterator.
#pragma once

#include <array>
#include <list>
#include <memory>

#include "values/QError.h"

// One bit per code: code >> 8 picks one of 12 blocks, the low byte (below
// 200) the bit inside it. Codes outside that range have no bit.
class QCodeFilter {
public:
    static constexpr int kBlocks = 12;
    static constexpr int kBlockBytes = 26;
    static constexpr int kCodesPerBlock = 200;

    QCodeFilter();
    QCodeFilter(const QCodeFilter& other);
    QCodeFilter& operator=(const QCodeFilter& other);

    void SetAll();
    void ClearAll();
    void Set(unsigned short code);
    void Clear(unsigned short code);
    bool IsSet(unsigned short code) const;
    bool IsClear(unsigned short code) const;
    // Whether the iterator accepts the code: its bit, or for a code that has
    // no bit, whether the filter was last reset to accept everything.
    bool Accepts(int code) const;

    static bool InRange(unsigned short code);

private:
    std::unique_ptr<std::array<unsigned char, kBlocks * kBlockBytes>> bits_;
    bool acceptsUnlisted_ = false;
};

class QErrorList;

class QErrorListIterator {
public:
    using Position = std::list<QError>::const_iterator;

    QErrorListIterator(Position first, Position end);
    QErrorListIterator(const QErrorListIterator&) = default;
    QErrorListIterator& operator=(const QErrorListIterator&) = default;
    ~QErrorListIterator() = default;

    // Skips a rejected current error, then tells whether one is at hand.
    bool HasCurrent();
    bool IsDone() { return !HasCurrent(); }
    const QError* Current() const { return &*current_; }
    QErrorListIterator& operator++();
    QErrorListIterator operator++(int);

    void SelectCodes(const unsigned short* codes, unsigned short count);
    void SkipCodes(const unsigned short* codes, unsigned short count);
    void SelectCodeRange(unsigned short first, unsigned short last);
    void SkipCodeRange(unsigned short first, unsigned short last);

private:
    void Advance();

    Position current_;
    Position end_;
    QCodeFilter filter_;
};

class QErrorList {
public:
    void Add(int code) { errors_.emplace_back(code); }
    void Add(const QError& error) { errors_.push_back(error); }
    void Remove(int code);
    bool Contains(int code) const;
    bool HasErrors() const { return !errors_.empty(); }
    void Clear() { errors_.clear(); }
    QErrorListIterator GetIterator() const { return QErrorListIterator(errors_.begin(), errors_.end()); }
    // Stamps the given error's keys into every error of the list.
    void AddKeysToAll(const QError& keys);
    // One error that carries the keys of every error of the list.
    QError CollectKeys() const;

    std::size_t Size() const { return errors_.size(); }

private:
    std::list<QError> errors_;
};
