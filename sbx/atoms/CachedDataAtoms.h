// Typed accessors of one field of one command buffer, read and written
// through the process-wide current command cache: numbers, bit fields,
// strings and structures, by controller, logical drive, physical drive or bus.
// An atom keeps no cache: every operation uses the cache current when it runs.
// With no current cache an operation reads as an unreadable command does and
// stores nothing.
#pragma once

#include <cstdint>
#include <type_traits>

#include "atoms/BitfieldHelper.h"
#include "commands/cache/QCache.h"
#include "values/STRING.h"
#include "values/STRUCT.h"

// Bytes a field of type T takes in a command buffer: `unsigned long` fields
// are 32 bits wide, whatever the build's `long`.
template <class T>
inline constexpr int kFieldWidth = int(sizeof(T));
template <>
inline constexpr int kFieldWidth<unsigned long> = 4;

namespace atom_detail {

// A fresh command of the class at address 0 (drive 0; bus 0, target 0, index 0).
template <class QCmd>
QCmd CommandAtZero() {
    if constexpr (std::is_default_constructible_v<QCmd>)
        return QCmd();
    else if constexpr (std::is_constructible_v<QCmd, uint8_t>)
        return QCmd(uint8_t{0});
    else if constexpr (std::is_constructible_v<QCmd, uint8_t, uint8_t, uint8_t>)
        return QCmd(0, 0, 0);
    else
        return QCmd(0, 0);  // a bus command, or the sector command at sector 0
}

// A fresh command of a logical drive (the sector command at sector 0).
template <class QCmd>
QCmd LogicalDriveCommand(uint8_t drive) {
    if constexpr (std::is_constructible_v<QCmd, uint8_t>)
        return QCmd(drive);
    else
        return QCmd(drive, 0);
}

// A fresh command of the drive at (bus, target), under the index the current
// cache's controller gives it.
template <class QCmd>
QCmd PhysicalDriveCommand(uint8_t bus, uint8_t target) {
    QCache* cache = QCurrentCache::Get();
    return QCmd(bus, target, cache ? MakeDriveIndex(bus, target, *cache) : uint8_t{0});
}

// The current cache's copy of the command, cursor at the field.
template <class QCmd>
void Fetch(QCmd& command, int offset) {
    if (QCache* cache = QCurrentCache::Get()) {
        if constexpr (std::is_same_v<QCmd, QCmdLogicalDriveSector>)
            cache->Read(command);
        else
            cache->Fetch(command);
    }
    command.SetCursor(offset);
}

template <class QCmd>
void Store(QCmd& command) {
    if (QCache* cache = QCurrentCache::Get()) cache->Store(command);
}

template <class QCmd, class X>
void ReadField(QCmd command, int offset, X& out) {
    Fetch(command, offset);
    command.Get(out);
}

template <class QCmd, class X>
void WriteField(QCmd command, int offset, const X& value) {
    Fetch(command, offset);
    command.Put(value);
    Store(command);
}

// The one-fetch bit field of the drive and bus atoms.
template <class T, class QCmd>
void ReadBits(QCmd command, int offset, unsigned bit, unsigned width, T& out) {
    T byte = 0;
    ReadField(command, offset, byte);
    out = BitfieldHelper<T>().Extract(byte, bit, width);
}

template <class T, class QCmd>
void WriteBits(QCmd command, int offset, unsigned bit, unsigned width, const T& value) {
    T byte = 0;
    Fetch(command, offset);
    command.Get(byte);
    BitfieldHelper<T>().SetBits(byte, value, bit, width);
    command.SetCursor(offset);
    command.Put(byte);
    Store(command);
}

inline void MakeCurrent(QCache* cache) {
    if (cache) QCurrentCache::Set(cache);
}

}  // namespace atom_detail

template <class T, class QCmd, int offset>
class QCachedNumericDataAtom : public QCurrentCache {
    static_assert(offset >= 0 && offset + kFieldWidth<T> <= QCmd::kLength, "the field lies outside its command");

public:
    using ValueType = T;
    using Command = QCmd;
    static constexpr int kOffset = offset;

    // A cache makes it current; without one the current cache stays.
    explicit QCachedNumericDataAtom(QCache* cache = nullptr) { atom_detail::MakeCurrent(cache); }
    // The two priority bytes of the controller parameters are set at once.
    QCachedNumericDataAtom(const T& value, QCache* cache) requires(std::is_same_v<QCmd, QCmdCtlrParameters> &&
                                                                   (offset == 14 || offset == 15)) {
        atom_detail::MakeCurrent(cache);
        Set(value);
    }
    QCachedNumericDataAtom(const QCachedNumericDataAtom&) = default;
    QCachedNumericDataAtom& operator=(const QCachedNumericDataAtom&) = default;

    // Zero when the field cannot be read.
    virtual T Value() {
        T value = T();
        Get(value);
        return value;
    }
    // Leaves `out` as it was when the field cannot be read.
    virtual void Get(T& out) { atom_detail::ReadField(atom_detail::CommandAtZero<QCmd>(), offset, out); }
    // Changes the cached command only; nothing reaches the controller.
    virtual void Set(const T& value) { atom_detail::WriteField(atom_detail::CommandAtZero<QCmd>(), offset, value); }

    QCachedNumericDataAtom& operator=(const T& value) {
        Set(value);
        return *this;
    }
    void SetCache(QCache* cache) { QCurrentCache::Set(cache); }
};

template <class T, class QCmd, int offset, int bit, int width>
class QCachedBitfieldDataAtom : public QCachedNumericDataAtom<T, QCmd, offset> {
    using Numeric = QCachedNumericDataAtom<T, QCmd, offset>;

public:
    static constexpr int kBit = bit;
    static constexpr int kWidth = width;

    explicit QCachedBitfieldDataAtom(QCache* cache = nullptr) : Numeric(cache) {}

    // 0 when the byte cannot be read.
    void Get(T& out) override {
        T byte = 0;
        Numeric::Get(byte);
        out = BitfieldHelper<T>().Extract(byte, bit, width);
    }
    // Reads the byte, then writes it back whole with the field replaced.
    void Set(const T& value) override {
        T byte = 0;
        Numeric::Get(byte);
        BitfieldHelper<T>().SetBits(byte, value, bit, width);
        Numeric::Set(byte);
    }
    QCachedBitfieldDataAtom& operator=(const T& value) {
        Numeric::operator=(value);
        return *this;
    }
};

// X is STRING or STRUCT: a block of `len` bytes at the offset.
template <class X, int len, class QCmd, int offset>
class QCachedBlockDataAtom : public QCurrentCache {
    static_assert(std::is_same_v<X, STRING> || std::is_same_v<X, STRUCT>);
    static_assert(len > 0 && offset >= 0 && offset + len <= QCmd::kLength, "the field lies outside its command");

public:
    using ValueType = X;
    using Command = QCmd;
    static constexpr int kOffset = offset;

    explicit QCachedBlockDataAtom(QCache* cache = nullptr) { atom_detail::MakeCurrent(cache); }
    QCachedBlockDataAtom(const QCachedBlockDataAtom&) = default;
    QCachedBlockDataAtom& operator=(const QCachedBlockDataAtom&) = default;
    virtual ~QCachedBlockDataAtom() = default;

    // `len` zero bytes when the field cannot be read.
    virtual X Value() {
        X value(len);
        Get(value);
        return value;
    }
    // As many bytes as `out` holds; `out` stays as it was when they cannot be read.
    virtual void Get(X& out) { atom_detail::ReadField(atom_detail::CommandAtZero<QCmd>(), offset, out); }
    // Writes the value's own length of bytes.
    virtual void Set(X value) { atom_detail::WriteField(atom_detail::CommandAtZero<QCmd>(), offset, value); }

    // Writes exactly `len` bytes: a longer value is cut, a shorter one zero-padded.
    QCachedBlockDataAtom& operator=(const X& value) {
        Set(Normalised(value));
        return *this;
    }
    static X Normalised(const X& value) {
        X fitted(len);
        fitted = value;
        return fitted;
    }
};

template <class S, int len, class QCmd, int offset>
class QCachedStringDataAtom : public QCachedBlockDataAtom<S, len, QCmd, offset> {
    static_assert(std::is_same_v<S, STRING>);
    using Block = QCachedBlockDataAtom<S, len, QCmd, offset>;

public:
    using Block::Block;
    QCachedStringDataAtom& operator=(const S& value) {
        Block::operator=(value);
        return *this;
    }
};

template <class S, int len, class QCmd, int offset>
class QCachedStructureDataAtom : public QCachedBlockDataAtom<S, len, QCmd, offset> {
    static_assert(std::is_same_v<S, STRUCT>);
    using Block = QCachedBlockDataAtom<S, len, QCmd, offset>;

public:
    using Block::Block;
    QCachedStructureDataAtom& operator=(const S& value) {
        Block::operator=(value);
        return *this;
    }
};

namespace atom_detail {

// The addresses of the drive and bus atoms, and the fresh command of each.
class LogicalDriveAddress {
public:
    LogicalDriveAddress() = default;
    explicit LogicalDriveAddress(uint8_t drive) : drive_(drive) {}
    uint8_t GetLogicalDrive() const { return drive_; }
    void SetLogicalDrive(uint8_t drive) { drive_ = drive; }

protected:
    template <class QCmd>
    QCmd Addressed() const {
        return LogicalDriveCommand<QCmd>(drive_);
    }

private:
    uint8_t drive_ = 0;
};

class PhysicalDriveAddress {
public:
    PhysicalDriveAddress() = default;
    PhysicalDriveAddress(uint8_t bus, uint8_t target) : bus_(bus), target_(target) {}
    // Only stores the address; the drive index is made at each access.
    void SetAddress(uint8_t bus, uint8_t target) {
        bus_ = bus;
        target_ = target;
    }
    uint8_t GetBus() const { return bus_; }
    uint8_t GetTarget() const { return target_; }

protected:
    template <class QCmd>
    QCmd Addressed() const {
        return PhysicalDriveCommand<QCmd>(bus_, target_);
    }

private:
    uint8_t bus_ = 0;
    uint8_t target_ = 0;
};

class BusAddress {
public:
    BusAddress() = default;
    BusAddress(uint8_t first, uint8_t second) : first_(first), second_(second) {}

protected:
    template <class QCmd>
    QCmd Addressed() const {
        return QCmd(first_, second_);
    }

private:
    uint8_t first_ = 0;
    uint8_t second_ = 0;
};

// A cached field read and written at the atom's own address.
template <class Base, class Address>
class AddressedField : public Base, public Address {
    using T = typename Base::ValueType;
    using QCmd = typename Base::Command;

public:
    AddressedField() = default;
    template <class... A>
    explicit AddressedField(QCache* cache, A... address) : Base(cache), Address(address...) {}

    void Get(T& out) override { ReadField(this->template Addressed<QCmd>(), Base::kOffset, out); }
    void Set(const T& value) override { WriteField(this->template Addressed<QCmd>(), Base::kOffset, value); }
};

template <class Base, class Address>
class AddressedBlockField : public Base, public Address {
    using X = typename Base::ValueType;
    using QCmd = typename Base::Command;

public:
    AddressedBlockField() = default;
    template <class... A>
    explicit AddressedBlockField(QCache* cache, A... address) : Base(cache), Address(address...) {}

    void Get(X& out) override { ReadField(this->template Addressed<QCmd>(), Base::kOffset, out); }
    void Set(X value) override { WriteField(this->template Addressed<QCmd>(), Base::kOffset, value); }
};

// The drive and bus bit fields fetch their command once, also to set.
template <class Base, class Address>
class AddressedBitfield : public Base, public Address {
    using T = typename Base::ValueType;
    using QCmd = typename Base::Command;

public:
    AddressedBitfield() = default;
    template <class... A>
    explicit AddressedBitfield(QCache* cache, A... address) : Base(cache), Address(address...) {}

    void Get(T& out) override {
        ReadBits(this->template Addressed<QCmd>(), Base::kOffset, Base::kBit, Base::kWidth, out);
    }
    void Set(const T& value) override {
        WriteBits(this->template Addressed<QCmd>(), Base::kOffset, Base::kBit, Base::kWidth, value);
    }
};

}  // namespace atom_detail

template <class T, class QCmd, int offset>
class QLogicalDriveDataAtom
    : public atom_detail::AddressedField<QCachedNumericDataAtom<T, QCmd, offset>, atom_detail::LogicalDriveAddress> {
    using Field =
        atom_detail::AddressedField<QCachedNumericDataAtom<T, QCmd, offset>, atom_detail::LogicalDriveAddress>;

public:
    QLogicalDriveDataAtom() = default;
    QLogicalDriveDataAtom(uint8_t drive, QCache* cache) : Field(cache, drive) {}
    QLogicalDriveDataAtom& operator=(const T& value) {
        this->Set(value);
        return *this;
    }
};

template <class T, class QCmd, int offset, int bit, int width>
class QLogicalDriveBitfieldDataAtom
    : public atom_detail::AddressedBitfield<QCachedBitfieldDataAtom<T, QCmd, offset, bit, width>,
                                            atom_detail::LogicalDriveAddress> {
    using Field = atom_detail::AddressedBitfield<QCachedBitfieldDataAtom<T, QCmd, offset, bit, width>,
                                                 atom_detail::LogicalDriveAddress>;

public:
    QLogicalDriveBitfieldDataAtom() = default;
    QLogicalDriveBitfieldDataAtom(uint8_t drive, QCache* cache) : Field(cache, drive) {}
    QLogicalDriveBitfieldDataAtom& operator=(const T& value) {
        this->Set(value);
        return *this;
    }
};

template <class T, class QCmd, int offset>
class QPhysicalDriveDataAtom
    : public atom_detail::AddressedField<QCachedNumericDataAtom<T, QCmd, offset>, atom_detail::PhysicalDriveAddress> {
    using Field =
        atom_detail::AddressedField<QCachedNumericDataAtom<T, QCmd, offset>, atom_detail::PhysicalDriveAddress>;

public:
    QPhysicalDriveDataAtom() = default;
    QPhysicalDriveDataAtom(uint8_t bus, uint8_t target, QCache* cache) : Field(cache, bus, target) {}
    QPhysicalDriveDataAtom& operator=(const T& value) {
        this->Set(value);
        return *this;
    }
};

template <class T, class QCmd, int offset, int bit, int width>
class QPhysicalDriveBitfieldDataAtom
    : public atom_detail::AddressedBitfield<QCachedBitfieldDataAtom<T, QCmd, offset, bit, width>,
                                            atom_detail::PhysicalDriveAddress> {
    using Field = atom_detail::AddressedBitfield<QCachedBitfieldDataAtom<T, QCmd, offset, bit, width>,
                                                 atom_detail::PhysicalDriveAddress>;

public:
    QPhysicalDriveBitfieldDataAtom() = default;
    QPhysicalDriveBitfieldDataAtom(uint8_t bus, uint8_t target, QCache* cache) : Field(cache, bus, target) {}
    QPhysicalDriveBitfieldDataAtom& operator=(const T& value) {
        this->Set(value);
        return *this;
    }
};

// A bit field of a bus command, addressed by its two key bytes.
template <class T, class QCmd, int offset, int bit, int width>
class QBusBitfieldDataAtom : public atom_detail::AddressedBitfield<QCachedBitfieldDataAtom<T, QCmd, offset, bit, width>,
                                                                   atom_detail::BusAddress> {
    using Field =
        atom_detail::AddressedBitfield<QCachedBitfieldDataAtom<T, QCmd, offset, bit, width>, atom_detail::BusAddress>;

public:
    QBusBitfieldDataAtom() = default;
    QBusBitfieldDataAtom(uint8_t first, uint8_t second, QCache* cache) : Field(cache, first, second) {}
    QBusBitfieldDataAtom& operator=(const T& value) {
        this->Set(value);
        return *this;
    }
};

template <class S, int len, class QCmd, int offset>
class QPhysicalDriveStringDataAtom
    : public atom_detail::AddressedBlockField<QCachedStringDataAtom<S, len, QCmd, offset>,
                                              atom_detail::PhysicalDriveAddress> {
    using Field = atom_detail::AddressedBlockField<QCachedStringDataAtom<S, len, QCmd, offset>,
                                                   atom_detail::PhysicalDriveAddress>;

public:
    QPhysicalDriveStringDataAtom() = default;
    QPhysicalDriveStringDataAtom(uint8_t bus, uint8_t target, QCache* cache) : Field(cache, bus, target) {}
    QPhysicalDriveStringDataAtom(const QPhysicalDriveStringDataAtom&) = default;
    QPhysicalDriveStringDataAtom& operator=(const S& value) {
        this->Set(this->Normalised(value));
        return *this;
    }
};

template <class S, int len, class QCmd, int offset>
class QLogicalDriveStructureDataAtom
    : public atom_detail::AddressedBlockField<QCachedStructureDataAtom<S, len, QCmd, offset>,
                                              atom_detail::LogicalDriveAddress> {
    using Field = atom_detail::AddressedBlockField<QCachedStructureDataAtom<S, len, QCmd, offset>,
                                                   atom_detail::LogicalDriveAddress>;

public:
    QLogicalDriveStructureDataAtom() = default;
    QLogicalDriveStructureDataAtom(uint8_t drive, QCache* cache) : Field(cache, drive) {}
    QLogicalDriveStructureDataAtom& operator=(const S& value) {
        this->Set(this->Normalised(value));
        return *this;
    }
    void SetCache(QCache* cache) { QCurrentCache::Set(cache); }
};

template <class S, int len, class QCmd, int offset>
class QPhysicalDriveStructureDataAtom
    : public atom_detail::AddressedBlockField<QCachedStructureDataAtom<S, len, QCmd, offset>,
                                              atom_detail::PhysicalDriveAddress> {
    using Field = atom_detail::AddressedBlockField<QCachedStructureDataAtom<S, len, QCmd, offset>,
                                                   atom_detail::PhysicalDriveAddress>;

public:
    QPhysicalDriveStructureDataAtom() = default;
    QPhysicalDriveStructureDataAtom(uint8_t bus, uint8_t target, QCache* cache) : Field(cache, bus, target) {}
    QPhysicalDriveStructureDataAtom& operator=(const S& value) {
        this->Set(this->Normalised(value));
        return *this;
    }
};
