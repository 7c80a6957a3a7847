// The shared identity object behind a key: one value, made by the key
// generator and kept alive by the reference count that wraps it.
#pragma once

template <class T>
class QIdentity {
public:
    explicit QIdentity(const T& value) : value_(value) {}

    const T& GetValue() const { return value_; }

private:
    T value_;
};
