/*
 * Steps the mask walk over absent numbers, stopping at 33.
 */
#include "model/parts/LogicalDriveMask.h"

void LogicalDriveMaskIterator::Next() {
    if (position_ > 32) return;
    ++position_;
    while (position_ <= 32 && !mask_->Contains(position_ - 1u)) ++position_;
}
