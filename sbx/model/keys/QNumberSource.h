// Free-number sources: how many live objects of the active controller hold
// each array or logical-drive number, under the key of the activation that
// took the counts.
#pragma once

#include <cstdint>

#include "values/QSignature.h"

// Answered when every number below the capacity is held.
inline constexpr uint8_t kNoFreeNumber = 238;

class QNumberSource : public QSignature {
public:
    static constexpr int kCounters = 64;

    QNumberSource() = default;
    QNumberSource(const QNumberSource&) = default;
    QNumberSource& operator=(const QNumberSource&) = default;
    ~QNumberSource() override;
    bool IsValid() const override;
    virtual uint8_t Capacity() const = 0;

    // The lowest number nobody holds; kNoFreeNumber when all are held.
    uint8_t FirstFree() const;
    // The same, skipping the numbers whose bits are set in `excluded`.
    uint8_t FirstFree(uint32_t excluded) const;
    // Nobody holds the number, which is below the capacity.
    bool IsFree(uint8_t number) const { return number < Capacity() && counts_[number] == 0; }
    // Both count only under the owner key and below the capacity.
    void Use(uint8_t number, uint64_t key);
    void Release(uint8_t number, uint64_t key);
    // How many numbers below the capacity are held.
    uint16_t CountUsed() const;
    void Reset();
    // The owner key is an activation stamp (ActivationStamp).
    void SetOwner(uint64_t key) { owner_ = key; }
    uint64_t GetOwner() const { return owner_; }

private:
    uint8_t counts_[kCounters] = {};
    uint64_t owner_ = 0;
};

class QArrayNumberSource : public QNumberSource {
public:
    uint8_t Capacity() const override { return 32; }
};

class QLogicalDriveNumberSource : public QNumberSource {
public:
    uint8_t Capacity() const override { return 32; }
};
