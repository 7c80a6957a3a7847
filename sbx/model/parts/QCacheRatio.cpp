/*
 * Checks that neither cache share is negative and both fit in 100.
 */
#include "model/parts/QCacheRatio.h"

QCacheRatio::~QCacheRatio() = default;

bool QCacheRatio::IsValid() const {
    // The sum is taken in 64 bits, since 0x7FFFFFFF + 1 would overflow int32_t.
    return QSignature::IsValid() && read_ >= 0 && write_ >= 0 && int64_t{read_} + write_ <= 100;
}
