// The split of a controller's cache between reading and writing, in percent.
#pragma once

#include <cstdint>

#include "values/QSignature.h"

class QCacheRatio : public QSignature {
public:
    QCacheRatio() = default;
    QCacheRatio(int32_t readPercent, int32_t writePercent) : read_(readPercent), write_(writePercent) {}
    QCacheRatio(const QCacheRatio&) = default;
    QCacheRatio& operator=(const QCacheRatio&) = default;
    ~QCacheRatio() override;
    // Both shares at least 0 and together at most 100.
    bool IsValid() const override;

    int32_t GetReadPercent() const { return read_; }
    int32_t GetWritePercent() const { return write_; }
    bool operator==(const QCacheRatio& other) const { return read_ == other.read_ && write_ == other.write_; }
    bool operator!=(const QCacheRatio& other) const { return !(*this == other); }

private:
    int32_t read_ = 0;
    int32_t write_ = 0;
};
