// The maker's SCSI inquiry identifiers: the vendor field and the product
// fields by which the maker's controllers, enclosures and drives are known.
#pragma once

#include <cstddef>

namespace maker {

inline constexpr size_t kVendorIdLength = 8;
inline constexpr size_t kProductIdLength = 16;

// Each a terminated text of the field's full width, blank-padded.
inline constexpr char kVendorId[kVendorIdLength + 1] = "TARVEX  ";

inline constexpr char kProductArrayController[kProductIdLength + 1] = "ARRAY CONTROLLER";
inline constexpr char kProductDiskTower6200[kProductIdLength + 1] = "DISK TOWER 6200 ";
inline constexpr char kProductDiskTower6200S[kProductIdLength + 1] = "DISK TOWER 6200S";
inline constexpr char kProductQbx7700[kProductIdLength + 1] = "QBX7700         ";
inline constexpr char kProductQbx7700S[kProductIdLength + 1] = "QBX7700S        ";
inline constexpr char kProductVtK3300[kProductIdLength + 1] = "VT-K3300        ";
inline constexpr char kProductVantraKm[kProductIdLength + 1] = "VANTRA KM       ";

inline constexpr const char* kProductIds[] = {
    kProductArrayController, kProductDiskTower6200, kProductDiskTower6200S, kProductQbx7700,
    kProductQbx7700S,        kProductVtK3300,       kProductVantraKm,
};

}  // namespace maker
