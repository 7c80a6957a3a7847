// Shared, reference-counted byte blocks; the controlled kind also records
// whether its data came back valid from the controller.
#pragma once

#include <memory>

#include "values/QSignature.h"

// Owns itself: the last Release() deletes it. Create with new and hand the
// single reference to an owner (QCOWBuffer is the only one).
class QRefCountBuffer : public QSignature {
public:
    explicit QRefCountBuffer(int length);
    QRefCountBuffer(const QRefCountBuffer& other);  // count 1, private copy of the bytes
    QRefCountBuffer& operator=(const QRefCountBuffer&) = delete;
    ~QRefCountBuffer() override;
    bool IsValid() const override;
    // Returns a block the caller owns alone: this one when it has a single
    // owner, else a copy (the caller's reference to this one is given up).
    virtual QRefCountBuffer* Unshare();

    QRefCountBuffer* AddRef();
    void Release();

    unsigned char* GetData() { return data_.get(); }
    const unsigned char* GetData() const { return data_.get(); }
    int GetLength() const { return length_; }
    int GetReferenceCount() const { return references_; }
    bool IsFilled() const;

private:
    int references_ = 1;
    int length_ = 0;
    std::unique_ptr<unsigned char[]> data_;
};

class QControlledRefCountBuffer : public QRefCountBuffer {
public:
    explicit QControlledRefCountBuffer(int length) : QRefCountBuffer(length) {}
    QControlledRefCountBuffer(const QControlledRefCountBuffer& other) = default;
    ~QControlledRefCountBuffer() override = default;
    QRefCountBuffer* Unshare() override;

    bool IsDataValid() const { return dataValid_ != 0; }
    void SetDataValid(bool valid) { dataValid_ = valid ? 1 : 0; }

private:
    unsigned char dataValid_ = 0;
};
