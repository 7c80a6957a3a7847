// A controller's drive geometry and the drive-set conversions.
#include "atoms/ControllerReference.h"

#include <algorithm>

#include "atoms/CachedDataAtoms.h"

namespace {

// Both mask loops stop here: shifting a 32-bit value by 32 or more is undefined, and the mask has
// no bit for a later position.
constexpr unsigned kMaskBits = 32;

// Clears every position from `first` to the end of the bitmap.
void ClearFrom(QDriveBitmap& bitmap, unsigned first) {
    for (unsigned i = first; i < bitmap.GetEndPosition(); ++i) bitmap.SetPosition(i, false);
}

}  // namespace

bool ControllerReference::HasExtendedTargets() const {
    // Answering false here, before an atom is built on a null cache, also steers
    // GetMaxTargetsPerBus and GetBitmapBusCount to their plain values.
    if (cache_ == nullptr) return false;
    return (QCachedNumericDataAtom<unsigned char, QCmdIdController, 41>(cache_).Value() >> 7) != 0;
}

unsigned char ControllerReference::GetMaxTargetsPerBus() const {
    if (!HasExtendedTargets()) return kDefaultTargetsPerBus;
    return BoundTargetsPerBus(QCachedNumericDataAtom<unsigned char, QCmdIdController, 53>(cache_).Value());
}

unsigned ControllerReference::GetBitmapBusCount() const {
    return HasExtendedTargets() ? QDriveBitmap::kMaxBuses : QDriveBitmap::kMaskBuses;
}

QDriveBitmap ControllerReference::NewDriveBitmap() const {
    return QDriveBitmap(GetMaxTargetsPerBus(), GetBitmapBusCount());
}

void ControllerReference::MaskToBitmap(uint32_t mask, QDriveBitmap& bitmap) {
    // With 7 targets on 4 buses this gives 28, so mask bits 28 to 31 are dropped; with 64
    // positions it gives 32 and ClearFrom handles 32 to 63.
    const unsigned n = std::min(bitmap.GetEndPosition(), kMaskBits);
    for (unsigned i = 0; i < n; ++i) bitmap.SetPosition(i, (mask >> i) & 1u);
    ClearFrom(bitmap, n);
}

void ControllerReference::BitmapToMask(const QDriveBitmap& bitmap, uint32_t& mask) {
    mask = 0;
    const unsigned n = std::min(bitmap.GetEndPosition(), kMaskBits);
    for (unsigned i = 0; i < n; ++i)
        if (bitmap.TestPosition(i)) mask |= uint32_t(1) << i;
}

void ControllerReference::ByteMapToBitmap(const STRUCT& map, QDriveBitmap& bitmap) {
    // Bounding by the map's own length keeps i / 8 inside it: 3 bytes fill at most positions 0 to
    // 23.
    const unsigned n = std::min(bitmap.GetEndPosition(), 8u * map.GetLength());
    for (unsigned i = 0; i < n; ++i) bitmap.SetPosition(i, (map.GetData()[i / 8] >> (i % 8)) & 1u);
    ClearFrom(bitmap, n);
}

void ControllerReference::BitmapToByteMap(const QDriveBitmap& bitmap, STRUCT& map) {
    // Rounds up, so 28 positions take 4 bytes. The loop only sets bits and relies on the new
    // STRUCT starting zeroed.
    STRUCT built(static_cast<unsigned short>((bitmap.GetSize() + 7) / 8));
    for (unsigned i = 0; i < bitmap.GetEndPosition(); ++i)
        if (bitmap.TestPosition(i)) built.GetData()[i / 8] |= uint8_t(1u << (i % 8));
    map = built;
}
