// Atoms over a command that another model object holds: no cache is used.
#pragma once

#include <type_traits>

#include "atoms/CachedDataAtoms.h"

// Implemented by an object that holds a command of class QCmd.
template <class QCmd>
class ICommandSource {
public:
    virtual ~ICommandSource() = default;
    virtual bool IsValid() const { return true; }
    // Copies the held command into `out`.
    virtual void GetCommand(QCmd& out) = 0;
    // Replaces the held command by `in`.
    virtual void PutCommand(const QCmd& in) = 0;
};

template <class T, int len, class QCmd, int offset>
class QGenericDataAtom {
    static_assert(offset >= 0 && offset + len <= QCmd::kLength, "the field lies outside its command");

public:
    using ValueType = T;

    explicit QGenericDataAtom(ICommandSource<QCmd>* source) : source_(source) {}
    QGenericDataAtom(const QGenericDataAtom&) = default;
    QGenericDataAtom& operator=(const QGenericDataAtom&) = default;
    virtual ~QGenericDataAtom() { source_ = nullptr; }
    virtual bool IsValid() const { return source_ != nullptr; }

    virtual T Value() {
        T value = Empty();
        Get(value);
        return value;
    }
    virtual void Get(T& out) {
        if (source_ == nullptr) return;
        QCmd command = atom_detail::CommandAtZero<QCmd>();
        source_->GetCommand(command);
        command.SetCursor(offset);
        command.Get(out);
    }
    virtual void Set(const T& value) {
        if (source_ == nullptr) return;
        QCmd command = atom_detail::CommandAtZero<QCmd>();
        source_->GetCommand(command);
        command.SetCursor(offset);
        command.Put(value);
        source_->PutCommand(command);
    }
    QGenericDataAtom& operator=(const T& value) {
        Set(value);
        return *this;
    }

private:
    static T Empty() {
        if constexpr (std::is_same_v<T, STRUCT>)
            return STRUCT(len);
        else
            return T();
    }

    ICommandSource<QCmd>* source_;
};
