// Copy-on-write view of a shared command block, with a cursor and typed
// reads and writes at the cursor. Every controller command is one.
#pragma once

#include <cstdint>
#include <type_traits>

#include "commands/buffers/QBasicBuffer.h"
#include "commands/buffers/QRefCountBuffer.h"
#include "values/QSignature.h"

class STRING;
class STRUCT;

// Values of fixed size that Get and Put copy as raw bytes (integers and the
// fixed-size command records). 32-bit fields are uint32_t, never `long`.
template <class T>
concept FixedCommandValue = std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T> && !std::is_pointer_v<T> &&
                            !std::is_same_v<T, bool> && !std::is_same_v<T, unsigned long>;

class QCOWBuffer : public QSignature {
public:
    explicit QCOWBuffer(int length);
    QCOWBuffer(const QCOWBuffer& other);
    QCOWBuffer& operator=(const QCOWBuffer& other);
    ~QCOWBuffer() override;
    bool IsValid() const override;

    int GetLength() const { return shared_ ? shared_->GetLength() : 0; }
    int GetCursor() const { return cursor_; }
    // Moves the cursor when 0 <= offset < GetLength(); else leaves it.
    QCOWBuffer& SetCursor(int offset);

    bool IsDataValid() const { return shared_ && shared_->IsDataValid(); }
    void SetDataValid(bool valid);
    bool IsFilled() const { return shared_ && shared_->IsFilled(); }

    // All-or-nothing: a value that does not fit between the cursor and the
    // end, or a read of data that are not valid, leaves everything unchanged.
    template <FixedCommandValue T>
    QCOWBuffer& Get(T& out) {
        ReadBytes(&out, sizeof(T));
        return *this;
    }
    template <FixedCommandValue T>
    QCOWBuffer& Put(const T& in) {
        WriteBytes(&in, sizeof(T));
        return *this;
    }
    QCOWBuffer& Get(bool& out);
    QCOWBuffer& Put(const bool& in);
    // A command field of type `unsigned long` is 32 bits wide in every build.
    QCOWBuffer& Get(unsigned long& out);
    QCOWBuffer& Put(const unsigned long& in);
    QCOWBuffer& Get(STRING& out);
    QCOWBuffer& Put(const STRING& in);
    QCOWBuffer& Get(STRUCT& out);
    QCOWBuffer& Put(const STRUCT& in);
    QCOWBuffer& Get(QBasicBuffer& out);
    QCOWBuffer& Put(const QBasicBuffer& in);

    // Owners of the block (for tests and diagnostics).
    int GetReferenceCount() const { return shared_ ? shared_->GetReferenceCount() : 0; }

protected:
    // The block for a class's own reads and writes of whole results; Unshare first.
    unsigned char* MutableData();
    const unsigned char* Data() const { return shared_ ? shared_->GetData() : nullptr; }

private:
    bool Fits(int n) const;
    bool ReadBytes(void* out, int n) const;
    bool WriteBytes(const void* in, int n);
    void Unshare();

    QControlledRefCountBuffer* shared_;
    int cursor_ = 0;
};
