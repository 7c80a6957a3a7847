// Shared, reference-counted byte blocks.
#include "commands/buffers/QRefCountBuffer.h"

#include <algorithm>

#include "commands/buffers/QBasicBuffer.h"

// Keeps a byte block alive for as long as it has owners and hands a writer a block of its own. A
// block starts with one reference, and the Release that brings the count to 0 deletes it, so it
// must be created with new and not touched after an owner's last Release.
QRefCountBuffer::QRefCountBuffer(int length) : length_(std::max(length, 0)) { data_ = MakeFilledBlock(length_); }

// The count is not copied: the new block starts at 1.
QRefCountBuffer::QRefCountBuffer(const QRefCountBuffer& other) : QSignature(other), length_(other.length_) {
    data_ = CopyBlock(other.data_.get(), length_);
}

QRefCountBuffer::~QRefCountBuffer() {
    data_.reset();
    length_ = 0;
}

bool QRefCountBuffer::IsValid() const {
    return QSignature::IsValid() && data_ != nullptr && references_ > 0 && length_ > 0;
}

QRefCountBuffer* QRefCountBuffer::Unshare() {
    if (references_ == 1) return this;
    --references_;
    return new QRefCountBuffer(*this);
}

QRefCountBuffer* QRefCountBuffer::AddRef() {
    ++references_;
    return this;
}

void QRefCountBuffer::Release() {
    if (--references_ == 0) delete this;
}

bool QRefCountBuffer::IsFilled() const { return IsBlockFilled(data_.get(), length_); }

QRefCountBuffer* QControlledRefCountBuffer::Unshare() {
    if (GetReferenceCount() == 1) return this;
    // Copies as the controlled type, so the data-valid flag comes along and QCOWBuffer's downcast
    // holds. The count was above 1, so Release can't delete this block.
    auto* copy = new QControlledRefCountBuffer(*this);
    Release();
    return copy;
}
