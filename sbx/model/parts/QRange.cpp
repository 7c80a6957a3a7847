/*
 * Anchors the range classes' virtual destructors in one translation unit.
 */
#include "model/parts/QRange.h"

QRange::~QRange() = default;
QRangeWithData::~QRangeWithData() = default;
QGranularRange::~QGranularRange() = default;
