// Copy-on-write view of a shared command block.
#include "commands/buffers/QCOWBuffer.h"

#include <cstring>

#include "values/STRING.h"
#include "values/STRUCT.h"

// Gives each view a cursor over a reference-counted block that copies share until one of them
// writes. Typed Put and Get calls go through a bounds check at the cursor; a write then takes a
// private block, while a read also needs the block's data-valid flag. Neither moves the cursor, so
// callers set it before each new field. The flag lives in the shared block, so setting it through
// one view shows in all views that share it.
QCOWBuffer::QCOWBuffer(int length) : shared_(new QControlledRefCountBuffer(length)) {}

QCOWBuffer::QCOWBuffer(const QCOWBuffer& other)
    : QSignature(other),
      shared_(static_cast<QControlledRefCountBuffer*>(other.shared_->AddRef())),
      cursor_(other.cursor_) {}

// The old block loses one owner and is deleted if this view was the last. The cursor comes along,
// so it always fits the block it was set on.
QCOWBuffer& QCOWBuffer::operator=(const QCOWBuffer& other) {
    if (this != &other) {
        other.shared_->AddRef();
        shared_->Release();
        shared_ = other.shared_;
        cursor_ = other.cursor_;
        QSignature::operator=(other);
    }
    return *this;
}

QCOWBuffer::~QCOWBuffer() {
    if (shared_) shared_->Release();
    shared_ = nullptr;
    cursor_ = -1;
}

bool QCOWBuffer::IsValid() const {
    return QSignature::IsValid() && shared_ != nullptr && cursor_ >= 0 && cursor_ < GetLength() && shared_->IsValid();
}

QCOWBuffer& QCOWBuffer::SetCursor(int offset) {
    // An offset equal to the length is refused too, so the cursor never rests just past the end.
    if (offset >= 0 && offset < GetLength()) cursor_ = offset;
    return *this;
}

void QCOWBuffer::SetDataValid(bool valid) {
    if (shared_) shared_->SetDataValid(valid);
}

bool QCOWBuffer::Fits(int n) const {
    // The sum is taken in long to keep a large n from overflowing int. In a 512-byte block, 4
    // bytes fit at cursor 508 (end 512) but not at 509 (end 513).
    const long end = long(cursor_) + n;
    return cursor_ >= 0 && n >= 0 && end <= GetLength();
}

bool QCOWBuffer::ReadBytes(void* out, int n) const {
    if (!Fits(n) || !IsDataValid()) return false;
    if (n > 0) std::memcpy(out, shared_->GetData() + cursor_, n);
    return true;
}

bool QCOWBuffer::WriteBytes(const void* in, int n) {
    if (!Fits(n)) return false;
    // Comes after the bounds check, so a refused write makes no copy. The data-valid flag is left
    // alone: a Put on a new block can't be read back until SetDataValid(true).
    Unshare();
    if (n > 0) std::memcpy(shared_->GetData() + cursor_, in, n);
    return true;
}

void QCOWBuffer::Unshare() {
    // The controlled block's Unshare always yields a controlled block.
    shared_ = static_cast<QControlledRefCountBuffer*>(shared_->Unshare());
}

// Use the pointer at once: if this view is copied later, writes through it would reach the shared
// block.
unsigned char* QCOWBuffer::MutableData() {
    Unshare();
    return shared_->GetData();
}

QCOWBuffer& QCOWBuffer::Get(bool& out) {
    unsigned char byte = 0;
    if (ReadBytes(&byte, 1)) out = byte != 0;
    return *this;
}

QCOWBuffer& QCOWBuffer::Put(const bool& in) {
    const unsigned char byte = in ? 1 : 0;
    WriteBytes(&byte, 1);
    return *this;
}

QCOWBuffer& QCOWBuffer::Get(unsigned long& out) {
    uint32_t word = 0;
    if (ReadBytes(&word, sizeof word)) out = word;
    return *this;
}

QCOWBuffer& QCOWBuffer::Put(const unsigned long& in) {
    // Keeps the low 32 bits, so an eight-byte unsigned long doesn't overwrite the next field.
    const uint32_t word = static_cast<uint32_t>(in);
    WriteBytes(&word, sizeof word);
    return *this;
}

QCOWBuffer& QCOWBuffer::Get(STRING& out) {
    // The target's own length decides how many bytes are read, so the caller sizes it beforehand.
    const int n = out.GetLength();
    if (Fits(n) && IsDataValid()) out.SetBytes(shared_->GetData() + cursor_);
    return *this;
}

QCOWBuffer& QCOWBuffer::Put(const STRING& in) {
    WriteBytes(in.GetBuffer(), in.GetLength());
    return *this;
}

QCOWBuffer& QCOWBuffer::Get(STRUCT& out) {
    const int n = out.GetLength();
    if (Fits(n) && IsDataValid()) out = STRUCT(shared_->GetData() + cursor_, static_cast<unsigned short>(n));
    return *this;
}

QCOWBuffer& QCOWBuffer::Put(const STRUCT& in) {
    WriteBytes(in.GetData(), in.GetLength());
    return *this;
}

QCOWBuffer& QCOWBuffer::Get(QBasicBuffer& out) {
    ReadBytes(out.GetData(), out.GetLength());
    return *this;
}

QCOWBuffer& QCOWBuffer::Put(const QBasicBuffer& in) {
    WriteBytes(in.GetData(), in.GetLength());
    return *this;
}
