// Validity markers: a one-byte liveness stamp carried by long-lived objects,
// so that a holder of a pointer can ask whether the object is still alive.
#pragma once

// Marker values shared by both marker kinds.
inline constexpr unsigned char kSignatureAlive = 0xA1;
inline constexpr unsigned char kSignatureDestroyed = 0xDD;

// Polymorphic marker: the destructor and IsValid are its virtual operations.
class QSignature {
public:
    QSignature() = default;
    QSignature(const QSignature&) = default;  // copies the marker, dead or alive
    QSignature& operator=(const QSignature&) = default;
    virtual ~QSignature();
    virtual bool IsValid() const;

    unsigned char GetMarker() const { return marker_; }

private:
    unsigned char marker_ = kSignatureAlive;
};

// The same marker for classes that have no virtual table at that level.
class CSignature {
public:
    CSignature() = default;
    CSignature(const CSignature&) = default;
    CSignature& operator=(const CSignature&) = default;
    ~CSignature();
    bool IsValid() const { return marker_ == kSignatureAlive; }

    unsigned char GetMarker() const { return marker_; }

private:
    unsigned char marker_ = kSignatureAlive;
};

// Stores the destroyed marker in a way the compiler cannot drop as a dead
// store at the end of the object's lifetime.
inline void StampDestroyed(unsigned char& marker) {
    *static_cast<volatile unsigned char*>(&marker) = kSignatureDestroyed;
}
