#pragma once

#include <memory>

#include "model/keys/ReferenceCount.h"

// A handle on an aspect: it shares the wrapper with the object that made it,
// so it stays usable after its owner asks for another aspect or is gone.
template <class T>
class AspectHandle {
public:
    AspectHandle() = default;
    explicit AspectHandle(std::shared_ptr<ReferenceCount<T>> count) : count_(std::move(count)), use_(count_.get()) {}
    AspectHandle(const AspectHandle&) = default;
    // The use is let go while its wrapper is still held.
    AspectHandle& operator=(AspectHandle other) {
        use_ = other.use_;
        count_ = other.count_;
        return *this;
    }
    T* Get() const { return use_.Get<T>(); }
    T* operator->() const { return Get(); }
    int Count() const { return count_ ? count_->Count() : 0; }

private:
    std::shared_ptr<ReferenceCount<T>> count_;  // outlives the use below
    ReferenceHolder use_;
};
