// The service values the item writers and the More Information rows read of
// a focused item (page-tag ids; those without a page tag are the services' own).
#pragma once

namespace ItemValue {
inline constexpr int kArrayId = 13;             // text
inline constexpr int kBay = 30;                 // text
inline constexpr int kBox = 32;                 // text
inline constexpr int kBoxName = 33;             // text
inline constexpr int kPort = 34;                // text
inline constexpr int kConnectionName = 46;      // text
inline constexpr int kControllerModel = 49;     // 32-bit choice id
inline constexpr int kCurrentHostMode = 54;     // text
inline constexpr int kDriveSize = 65;           // 64-bit sectors
inline constexpr int kHasAccess = 81;           // yes/no
inline constexpr int kLocatedByBox = 82;        // yes/no
inline constexpr int kHasBoxName = 83;          // yes/no
inline constexpr int kHasHostModes = 87;        // yes/no
inline constexpr int kHasSerialNumber = 93;     // yes/no
inline constexpr int kHasSlot = 94;             // yes/no
inline constexpr int kHasSpare = 95;            // yes/no
inline constexpr int kIsFibre = 120;            // yes/no
inline constexpr int kIsRedundant = 127;        // yes/no
inline constexpr int kIsResourceVolume = 128;   // yes/no
inline constexpr int kIsEmbedded = 131;         // yes/no
inline constexpr int kIsSpare = 134;            // yes/no
inline constexpr int kShowUnusedSize = 138;     // yes/no
inline constexpr int kLogicalDriveNumber = 146; // text
inline constexpr int kLocation = 172;           // 32-bit choice id
inline constexpr int kMaxConnectionName = 177;  // text
inline constexpr int kSwitchName = 181;         // text
inline constexpr int kOsStatus = 184;           // 32-bit
inline constexpr int kHostModes = 194;          // list of texts
inline constexpr int kRaidLevel = 196;          // 32-bit choice id
inline constexpr int kScsiId = 210;             // text
inline constexpr int kSerialNumber = 212;       // text
inline constexpr int kSlot = 213;               // text
inline constexpr int kSourceVolume = 214;       // text
inline constexpr int kStatus = 224;             // 32-bit choice id
inline constexpr int kUnusedSize = 248;         // 64-bit sectors
inline constexpr int kWorldWideId = 252;        // text
}  // namespace ItemValue

// Choice ids the writers compare values with.
namespace ItemChoice {
inline constexpr int kLocal = 71;
inline constexpr int kNormal = 88;
inline constexpr int kOnline = 92;
inline constexpr int kRemote = 131;
}  // namespace ItemChoice
