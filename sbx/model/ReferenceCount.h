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
    ReferenceCount(T* object, int uses);
    ReferenceCount(const ReferenceCount&) = delete;
    ReferenceCount& operator=(const ReferenceCount&) = delete;
    ~ReferenceCount() override;

    void AddRef() override;
    void Release() override;
    int Count() const override;

    T* Get() const;
};

// One use of a ReferenceCount; a null holder counts nothing.
class ReferenceHolder {
public:
    ReferenceHolder();
    explicit ReferenceHolder(IReferenceCount* count);
    ReferenceHolder(const ReferenceHolder& other);
    ReferenceHolder& operator=(const ReferenceHolder& other);
    ~ReferenceHolder();

    template <class T>
    T* Get() const;

private:
    IReferenceCount* count_ = nullptr;
};
