// Drive bitmaps filled from a controller's maps: a 32-bit mask for plain
// controllers, a 16-byte map with extended targets. They keep their cache
// and build their atoms with it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "atoms/CachedDataAtoms.h"
#include "atoms/ControllerReference.h"
#include "values/QDriveBitmap.h"

namespace atom_detail {

// Sized by the controller's geometry, then filled from the map or the mask.
template <class MaskAtom, class MapAtom, class... Address>
void FillDriveBitmap(QDriveBitmap& bitmap, QCache* cache, Address... address) {
    if (ControllerReference(cache).HasExtendedTargets())
        ControllerReference::ByteMapToBitmap(MapAtom(address..., cache).Value(), bitmap);
    else
        ControllerReference::MaskToBitmap(static_cast<uint32_t>(MaskAtom(address..., cache).Value()), bitmap);
}

}  // namespace atom_detail

template <class MaskAtom, class MapAtom>
class QControllerBitmap : public QDriveBitmap {
public:
    explicit QControllerBitmap(QCache* cache)
        : QDriveBitmap(ControllerReference(cache).NewDriveBitmap()), cache_(cache) {
        atom_detail::FillDriveBitmap<MaskAtom, MapAtom>(*this, cache);
    }
    QControllerBitmap(const QControllerBitmap&) = default;
    QControllerBitmap& operator=(const QControllerBitmap&) = default;
    ~QControllerBitmap() override = default;

    bool IsValid() const override { return QDriveBitmap::IsValid() && cache_ != nullptr && cache_->IsValid(); }

private:
    QCache* cache_;
};

template <class MaskAtom, class MapAtom>
class QLogicalDriveBitmap : public QDriveBitmap {
public:
    static constexpr uint32_t kLastDrive = 31;

    QLogicalDriveBitmap(uint32_t drive, QCache* cache)
        : QDriveBitmap(ControllerReference(cache).NewDriveBitmap()), drive_(drive), cache_(cache) {
        atom_detail::FillDriveBitmap<MaskAtom, MapAtom>(*this, cache, static_cast<uint8_t>(drive));
    }
    QLogicalDriveBitmap(const QLogicalDriveBitmap&) = default;
    QLogicalDriveBitmap& operator=(const QLogicalDriveBitmap&) = default;
    ~QLogicalDriveBitmap() override = default;

    bool IsValid() const override {
        return QDriveBitmap::IsValid() && cache_ != nullptr && cache_->IsValid() && drive_ <= kLastDrive;
    }
    uint32_t GetLogicalDrive() const { return drive_; }

    // Writes the bitmap back into the drive's configuration. With extended
    // targets the 32-bit maps give way to the 16-byte one: the data-drive mask
    // and this bitmap's own mask become 0. Otherwise only the mask is written.
    void Store() requires std::is_same_v<typename MaskAtom::Command, QCmdSetLogDrvConfig> {
        const auto drive = static_cast<uint8_t>(drive_);
        if (ControllerReference(cache_).HasExtendedTargets()) {
            QLogicalDriveDataAtom<unsigned long, QCmdSetLogDrvConfig, 46>(drive, cache_) = 0ul;
            MaskAtom(drive, cache_) = 0ul;
            STRUCT map;
            ControllerReference::BitmapToByteMap(*this, map);
            MapAtom(drive, cache_) = map;
        } else {
            uint32_t mask = 0;
            ControllerReference::BitmapToMask(*this, mask);
            MaskAtom(drive, cache_) = mask;
        }
    }

private:
    uint32_t drive_;
    QCache* cache_;
};
