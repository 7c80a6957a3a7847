/*
 * Defines the destructors of the three range classes, all defaulted.
 */
#include "model/QRange.h"

QRange::~QRange() = default;
QRangeWithData::~QRangeWithData() = default;
QGranularRange::~QGranularRange() = default;
