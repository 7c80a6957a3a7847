// A controller's drive geometry, learnt from its command cache, and the
// conversions of drive sets between bitmaps, 32-bit masks and byte maps.
#pragma once

#include <cstdint>

#include "commands/cache/QCache.h"
#include "values/QDriveBitmap.h"
#include "values/STRUCT.h"

class ControllerReference {
public:
    explicit ControllerReference(QCache* cache = nullptr) : cache_(cache) {}
    ControllerReference(const ControllerReference&) = default;
    ControllerReference& operator=(const ControllerReference&) = default;
    ~ControllerReference() { cache_ = nullptr; }

    bool IsValid() const { return cache_ != nullptr && cache_->IsValid(); }
    uint16_t GetBusCount() const { return cache_ ? cache_->GetBusCount() : 0; }
    // These read the identify reply through the referenced cache, which they
    // make current; without a cache the controller counts as plain.
    bool HasExtendedTargets() const;
    // Byte 53 of the identify reply with extended targets, else 7; a byte
    // above what a bitmap holds per bus counts as that many.
    unsigned char GetMaxTargetsPerBus() const;
    // The buses a drive bitmap of the controller spans: all its 16-byte maps
    // reach with extended targets, the 4 of its 32-bit masks without.
    unsigned GetBitmapBusCount() const;
    // An empty bitmap of the controller's geometry.
    QDriveBitmap NewDriveBitmap() const;

    // Position i takes bit i of the mask (i below 32); every further position is cleared.
    static void MaskToBitmap(uint32_t mask, QDriveBitmap& bitmap);
    static void BitmapToMask(const QDriveBitmap& bitmap, uint32_t& mask);
    // Position i takes bit (i mod 8) of byte i / 8; every further position is cleared.
    static void ByteMapToBitmap(const STRUCT& map, QDriveBitmap& bitmap);
    // A map of ceil(size / 8) bytes.
    static void BitmapToByteMap(const QDriveBitmap& bitmap, STRUCT& map);

private:
    QCache* cache_;
};
