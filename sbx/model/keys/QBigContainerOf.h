// Whole model objects by identity key: an ordered map holding each element by
// value under the key it reports (the controllers that discovery finds).
#pragma once

#include <map>

#include "model/keys/DKey.h"
#include "values/QSignature.h"

// T reports its key through GetKey() and has a default constructor (the
// placeholder that At puts under a key not held). The integer forms name the
// same key as the DKey forms; an integer outside 0..0xFFFE names no key.
template <class T>
class QBigContainerOf : public QSignature {
public:
    using Map = std::map<DKey, T>;

    QBigContainerOf() = default;
    QBigContainerOf(const QBigContainerOf&) = default;
    QBigContainerOf& operator=(const QBigContainerOf&) = default;
    ~QBigContainerOf() override { entries_.clear(); }

    bool IsValid() const override { return QSignature::IsValid(); }

    // Replaces any element held under the same key.
    virtual void Add(const T& element) {
        const DKey key = element.GetKey();
        T copy(element);  // before the erase, which may destroy element itself
        entries_.erase(key);
        entries_.emplace(key, copy);
        modified_ = true;
    }
    virtual T GetCopy(int key) const { return GetCopy(DKey::FromInteger(key)); }
    // A key not held gives a default element.
    virtual T GetCopy(const DKey& key) const {
        const T* element = Get(key);
        return element ? T(*element) : T();
    }
    virtual void Remove(const T& element) { Remove(element.GetKey()); }
    virtual void Remove(int key) { Remove(DKey::FromInteger(key)); }
    virtual void Remove(const DKey& key) {
        entries_.erase(key);
        modified_ = true;
    }
    virtual bool Contains(int key) const { return Contains(DKey::FromInteger(key)); }
    virtual bool Contains(const DKey& key) const { return entries_.find(key) != entries_.end(); }
    virtual T* At(int key) { return At(DKey::FromInteger(key)); }
    // Puts a default element under a key not held.
    virtual T* At(const DKey& key) {
        modified_ = true;
        return &entries_.try_emplace(key).first->second;
    }
    virtual const T* Get(int key) const { return Get(DKey::FromInteger(key)); }
    // Null for a key not held.
    virtual const T* Get(const DKey& key) const {
        const auto found = entries_.find(key);
        return found == entries_.end() ? nullptr : &found->second;
    }

    const Map& GetEntries() const { return entries_; }
    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

private:
    Map entries_;
    bool modified_ = true;
};
