// Shared use counts: an owner wraps an aspect or identity in a ReferenceCount,
// users hold it through ReferenceHolders, and the last release deletes it.
#pragma once

class IReferenceCount {
public:
    virtual ~IReferenceCount() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual int Count() const = 0;
};

template <class T>
class ReferenceCount : public IReferenceCount {
public:
    // Takes ownership of the object; aspects start at 0 uses, identities at 1.
    ReferenceCount(T* object, int uses) : object_(object), uses_(uses) {}
    ReferenceCount(const ReferenceCount&) = delete;
    ReferenceCount& operator=(const ReferenceCount&) = delete;
    ~ReferenceCount() override { DeleteObject(); }

    void AddRef() override { ++uses_; }
    void Release() override {
        if (--uses_ == 0) DeleteObject();
    }
    int Count() const override { return uses_; }

    // Null once the last use has gone.
    T* Get() const { return object_; }

private:
    void DeleteObject() {
        delete object_;
        object_ = nullptr;
    }

    T* object_;
    int uses_;
};

// One use of a ReferenceCount; a null holder counts nothing.
class ReferenceHolder {
public:
    ReferenceHolder() = default;
    explicit ReferenceHolder(IReferenceCount* count) : count_(count) {
        if (count_) count_->AddRef();
    }
    ReferenceHolder(const ReferenceHolder& other) : ReferenceHolder(other.count_) {}
    ReferenceHolder& operator=(const ReferenceHolder& other) {
        // The new use is added first, so assigning a holder of the same count
        // never lets that count reach 0 on the way.
        if (other.count_) other.count_->AddRef();
        if (count_) count_->Release();
        count_ = other.count_;
        return *this;
    }
    ~ReferenceHolder() {
        if (count_) count_->Release();
    }

    // The shared object when the holder holds a count of T that still has it.
    template <class T>
    T* Get() const {
        auto* typed = dynamic_cast<ReferenceCount<T>*>(count_);
        return typed ? typed->Get() : nullptr;
    }

private:
    IReferenceCount* count_ = nullptr;
};
