// Ordered set of distinct 16-bit codes; an error keeps the keys of the
// objects it concerns in four of them.
#pragma once

#include <set>

#include "values/QSignature.h"

class QCodeSet : public CSignature {
public:
    using Codes = std::set<unsigned short>;

    // Ascending walk over one set; valid while the set is unchanged.
    class Iterator {
    public:
        Iterator(Codes::const_iterator current, Codes::const_iterator end) : current_(current), end_(end) {}
        bool HasMore() const { return current_ != end_; }
        unsigned short GetCode() const { return *current_; }
        Iterator& Next() {
            if (current_ != end_) ++current_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            Next();
            return before;
        }

    private:
        Codes::const_iterator current_;
        Codes::const_iterator end_;
    };

    bool IsEmpty() const { return codes_.empty(); }
    unsigned short Size() const { return static_cast<unsigned short>(codes_.size()); }
    bool Contains(unsigned short code) const { return codes_.count(code) != 0; }
    void Insert(unsigned short code) { codes_.insert(code); }
    void InsertAll(const QCodeSet& other) {
        if (&other != this) codes_.insert(other.codes_.begin(), other.codes_.end());
    }
    Iterator Begin() const { return Iterator(codes_.begin(), codes_.end()); }
    // {begin, end} for a range-for walk in ascending order.
    const Codes& Range() const { return codes_; }

private:
    Codes codes_;
};
