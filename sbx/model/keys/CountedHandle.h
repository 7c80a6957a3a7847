// Shared ownership of one heap object: every copy of a handle shares one use
// count, and the last copy to go deletes the object through its virtual
// destructor. A handle and its copies stay within one thread.
#pragma once

#include <memory>

template <class T>
class CountedHandle {
public:
    // Takes ownership of the object (null allowed); the count starts at 1.
    explicit CountedHandle(T* object = nullptr) : object_(object), count_(NewCount(object)) {}

    CountedHandle(const CountedHandle& other) : object_(other.object_), count_(other.count_) { ++*count_; }

    // Between handles that share a count (and to itself) nothing changes;
    // otherwise the old share is released and the other's taken.
    CountedHandle& operator=(const CountedHandle& other) {
        if (other.count_ == count_) return *this;
        ++*other.count_;
        Release();
        object_ = other.object_;
        count_ = other.count_;
        return *this;
    }

    ~CountedHandle() { Release(); }

    // Lets go of the current share and takes the new object with a fresh count of 1.
    void Reset(T* object = nullptr) {
        int* count = NewCount(object);
        Release();
        object_ = object;
        count_ = count;
    }

    T* Get() const { return object_; }
    int UseCount() const { return *count_; }

private:
    // Deletes the object when the count cannot be made, so nothing leaks.
    static int* NewCount(T* object) {
        std::unique_ptr<T> guard(object);
        int* count = new int(1);
        guard.release();
        return count;
    }

    void Release() {
        if (--*count_ != 0) return;
        delete object_;
        delete count_;
    }

    T* object_;
    int* count_;
};
