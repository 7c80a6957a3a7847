// Ranges of unsigned 32-bit values, such as the sectors a logical drive
// occupies: [low, high), with a data word in the tagged kinds.
#pragma once

#include <cstdint>

class QRange {
public:
    QRange() = default;
    QRange(uint32_t low, uint32_t high) : low_(low), high_(high) {}
    QRange(const QRange&) = default;
    QRange& operator=(const QRange&) = default;
    virtual ~QRange();

    bool IsValid() const { return high_ >= low_; }
    bool operator==(const QRange& other) const { return low_ == other.low_ && high_ == other.high_; }
    // Orders sorted containers by the low bound only.
    bool operator<(const QRange& other) const { return low_ < other.low_; }
    bool Contains(uint32_t value) const { return low_ <= value && value < high_; }
    bool EndsAt(uint32_t value) const { return high_ == value; }
    uint32_t GetLow() const { return low_; }
    uint32_t GetHigh() const { return high_; }
    uint32_t GetLength() const { return high_ - low_; }

private:
    uint32_t low_ = 4294967295u;
    uint32_t high_ = 4294967295u;
};

class QRangeWithData : public QRange {
public:
    QRangeWithData() = default;
    QRangeWithData(uint32_t low, uint32_t high, uint32_t data) : QRange(low, high), data_(data) {}
    QRangeWithData(const QRangeWithData&) = default;
    QRangeWithData& operator=(const QRangeWithData&) = default;
    ~QRangeWithData() override;

    bool operator==(const QRangeWithData& other) const { return data_ == other.data_ && QRange::operator==(other); }
    uint32_t GetData() const { return data_; }

private:
    uint32_t data_ = 0;
};

// A range whose data word is its granularity.
class QGranularRange : public QRangeWithData {
public:
    QGranularRange() = default;
    QGranularRange(uint32_t low, uint32_t high, uint32_t granularity) : QRangeWithData(low, high, granularity) {}
    QGranularRange(const QGranularRange&) = default;
    QGranularRange& operator=(const QGranularRange&) = default;
    ~QGranularRange() override;

    bool operator==(const QGranularRange& other) const { return QRangeWithData::operator==(other); }
    uint32_t GetGranularity() const { return GetData(); }
};
