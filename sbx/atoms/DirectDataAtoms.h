// Atoms that go to the controller themselves: read-through atoms read their
// command afresh on every read, write-through atoms send it at once, and the
// sector-direct atom reads and writes one sector of a logical drive beside the
// cache. They report through the value-read flag of their first base.
#pragma once

#include <cstdint>

#include "atoms/CachedDataAtoms.h"

namespace atom_detail {

// Reads the field's bytes afresh into `out` and sets the flag; nothing when
// the cache is unusable before or after the read.
template <class T, class QCmd>
void ReadThrough(QCachedDirectDataAtom& atom, QCmd command, int offset, T& out) {
    if (atom.IsCacheUnusable()) return;
    QCurrentCache::Get()->FetchRange(command, static_cast<unsigned short>(offset), kFieldWidth<T>);
    if (atom.IsCacheUnusable()) return;
    command.SetCursor(offset);
    command.Get(out);
    atom.SetValueRead(true);
}

// Puts the value into a fetched copy and hands it to `send`; the flag tells
// whether it went out without a fault.
template <class QCmd, class X, class Send>
void WriteThrough(QCachedDirectDataAtom& atom, int offset, const X& value, Send send) {
    bool success = false;
    if (!atom.IsCacheUnusable()) {
        QCache& cache = *QCurrentCache::Get();
        QCmd command = CommandAtZero<QCmd>();
        cache.Fetch(command);
        if (!atom.IsCacheUnusable()) {
            command.SetCursor(offset);
            command.Put(value);
            send(cache, command);
            success = !atom.IsCacheUnusable();
        }
    }
    atom.SetValueRead(success);
}

}  // namespace atom_detail

// The value of a read-through field and whether it was read just now; callers
// use the value only when it was.
template <class T>
struct FreshValue {
    T value = T();
    bool read = false;
};

template <class T, class QCmd, int offset>
class QCachedReadThruNumericDataAtom : public QCachedDirectDataAtom, public QCachedNumericDataAtom<T, QCmd, offset> {
public:
    explicit QCachedReadThruNumericDataAtom(QCache* cache = nullptr) : QCachedDirectDataAtom(cache) {}

    virtual void ReadThrough(T& out) {
        atom_detail::ReadThrough(*this, atom_detail::CommandAtZero<QCmd>(), offset, out);
    }
    // Zero unless read from the controller just now.
    T Value() override {
        T value = T();
        ReadThrough(value);
        return value;
    }
};

// Reads afresh even while the cache holds faults, and never sets its flag.
template <class T, class QCmd, int offset, int bit, int width>
class QCachedReadThruBitfieldDataAtom : public QCachedDirectDataAtom,
                                        public QCachedBitfieldDataAtom<T, QCmd, offset, bit, width> {
public:
    explicit QCachedReadThruBitfieldDataAtom(QCache* cache = nullptr) : QCachedDirectDataAtom(cache) {}

    virtual void ReadThrough(T& out) {
        QCmd command = atom_detail::CommandAtZero<QCmd>();
        if (QCache* cache = QCurrentCache::Get()) cache->FetchRange(command, offset, 1);
        command.SetCursor(offset);
        T byte = 0;
        command.Get(byte);
        out = BitfieldHelper<T>().Extract(byte, bit, width);
    }
    T Value() override {
        T value = T();
        ReadThrough(value);
        return value;
    }
};

template <class T, class QCmd, int offset>
class QLogicalDriveReadThruDataAtom : public QCachedDirectDataAtom, public QLogicalDriveDataAtom<T, QCmd, offset> {
    using Drive = QLogicalDriveDataAtom<T, QCmd, offset>;

public:
    QLogicalDriveReadThruDataAtom() : QCachedDirectDataAtom(nullptr) {}
    QLogicalDriveReadThruDataAtom(uint8_t drive, QCache* cache) : QCachedDirectDataAtom(cache), Drive(drive, nullptr) {}

    void ReadThrough(T& out) {
        atom_detail::ReadThrough(*this, atom_detail::LogicalDriveCommand<QCmd>(this->GetLogicalDrive()), offset, out);
    }
    T Value() override {
        T value = T();
        ReadThrough(value);
        return value;
    }
};

// Read fresh: the atom built from its address, its value and its flag.
template <class Atom>
FreshValue<typename Atom::ValueType> ReadFresh(QCache* cache) {
    Atom atom(cache);
    FreshValue<typename Atom::ValueType> fresh;
    fresh.value = atom.Value();
    fresh.read = atom.TakeValueRead();
    return fresh;
}

template <class Atom>
FreshValue<typename Atom::ValueType> ReadFresh(uint8_t drive, QCache* cache) {
    Atom atom(drive, cache);
    FreshValue<typename Atom::ValueType> fresh;
    fresh.value = atom.Value();
    fresh.read = atom.TakeValueRead();
    return fresh;
}

// Sends the command at once; the cached copy keeps the old value.
template <class T, class QCmd, int offset>
class QCachedWriteThruNumericDataAtom : public QCachedDirectDataAtom, public QCachedNumericDataAtom<T, QCmd, offset> {
public:
    explicit QCachedWriteThruNumericDataAtom(QCache* cache = nullptr) : QCachedDirectDataAtom(cache) {}

    void Set(const T& value) override {
        atom_detail::WriteThrough<QCmd>(*this, offset, value,
                                        [](QCache& cache, QCmd& command) { cache.Write(command); });
    }
    QCachedWriteThruNumericDataAtom& operator=(const T& value) {
        Set(value);
        return *this;
    }
};

// Stores the command in the cache, then sends it at once.
template <class S, int len, class QCmd, int offset>
class QWriteThruCachedStructureDataAtom : public QCachedDirectDataAtom,
                                          public QCachedStructureDataAtom<S, len, QCmd, offset> {
public:
    explicit QWriteThruCachedStructureDataAtom(QCache* cache = nullptr) : QCachedDirectDataAtom(cache) {}
    ~QWriteThruCachedStructureDataAtom() override = default;

    void Set(S value) override {
        atom_detail::WriteThrough<QCmd>(*this, offset, value,
                                        [](QCache& cache, QCmd& command) { cache.StoreAndWrite(command); });
    }
    // Passes the value on as it is.
    QWriteThruCachedStructureDataAtom& operator=(const S& value) {
        Set(value);
        return *this;
    }
};

// One 512-byte sector of a logical drive, read and written through a copy of
// the cache's executor: the cache is neither read nor changed, and the
// sector's faults stay out of it.
template <class S, int len, class QCmd, int offset>
class QLogicalDriveSectorDirectStructureDataAtom : public QCachedDirectDataAtom,
                                                   public QLogicalDriveStructureDataAtom<S, len, QCmd, offset> {
    using Drive = QLogicalDriveStructureDataAtom<S, len, QCmd, offset>;
    static_assert(len == 512 && offset == 0 && std::is_same_v<QCmd, QCmdLogicalDriveSector>);

public:
    QLogicalDriveSectorDirectStructureDataAtom(uint8_t drive, uint32_t sector, QCache* cache = nullptr)
        : QCachedDirectDataAtom(cache), Drive(drive, nullptr), sector_(sector) {}
    ~QLogicalDriveSectorDirectStructureDataAtom() override = default;

    void Get(S& out) override {
        OnSector([&](QCmd& command, CommandExecutor&) {
            command.Get(out);
            return true;
        });
    }
    // Reads the sector first, then writes it with the value in place.
    void Set(S value) override {
        OnSector([&](QCmd& command, CommandExecutor& executor) {
            command.Put(value);
            executor.Write(command);
            return !executor.HasFaults();
        });
    }
    QLogicalDriveSectorDirectStructureDataAtom& operator=(const S& value) {
        Set(Drive::Normalised(value));
        return *this;
    }
    uint32_t GetSector() const { return sector_; }

private:
    // The sector read through a copy of the current cache's executor, cursor
    // at 0, handed to `use` when it was read; the flag takes the outcome.
    template <class Use>
    void OnSector(Use use) {
        bool success = false;
        if (QCache* cache = QCurrentCache::Get()) {
            QCmd command(this->GetLogicalDrive(), sector_);
            CommandExecutor executor = cache->GetExecutor();
            executor.ReadRange(command, 0, len);
            if (!executor.HasFaults()) {
                command.SetCursor(0);
                success = use(command, executor);
            }
        }
        SetValueRead(success);
    }

    uint32_t sector_;
};
