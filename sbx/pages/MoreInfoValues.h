// The service values the More Information window reads (page-tag ids; the
// formatter of each is fixed by the window's id lists).
#pragma once

namespace MoreInfoValue {
// The numbers are ids that a service looks up, not readings, so changing one here makes the window
// ask for a different value. The entries ascend by id and leave gaps; keeping that order makes a
// doubled id easy to spot.
inline constexpr int kActualWidth = 4;
inline constexpr int kDpsStatus = 5;
inline constexpr int kAlpaPort = 7;
inline constexpr int kArea = 8;
inline constexpr int kArrayCount = 11;
inline constexpr int kArrayId = 13;
inline constexpr int kBatteryPackCount = 28;
inline constexpr int kBatteryStatus = 29;
// The capture page and the box name page read this text only after kHasBoxName has answered yes
// for the same controller.
inline constexpr int kBoxName = 33;
inline constexpr int kBus = 34;
inline constexpr int kBusInterface = 35;
// PxConfigCapture.cpp reads this id as one 16-bit value with the read share in the low byte and
// the write share in the high byte, so an even split arrives as 50 * 256 + 50 = 12850.
inline constexpr int kCacheRatio = 36;
inline constexpr int kCacheStatus = 38;
inline constexpr int kCacheSizesReported = 39;
inline constexpr int kRaidArraySerialNumber = 41;
inline constexpr int kConnectionName = 46;
inline constexpr int kControllerName = 49;
inline constexpr int kVlmProductId = 52;
inline constexpr int kVlmVendorId = 53;
inline constexpr int kCylinder = 55;
inline constexpr int kDomain = 64;
// Counted in sectors, 2048 to the megabyte, where the capture page reads the same id: 204800
// becomes 100.
inline constexpr int kDriveSize = 65;
inline constexpr int kExpandPercentage = 71;
inline constexpr int kExpandPriority = 72;
inline constexpr int kFailedPdrives = 77;
inline constexpr int kFwVer = 80;
inline constexpr int kHasBoxName = 83;
inline constexpr int kHasSlot = 94;
inline constexpr int kHbaAlpaPort = 101;
inline constexpr int kHbaArea = 102;
inline constexpr int kHbaDomain = 103;
inline constexpr int kHbaName = 104;
inline constexpr int kHbaSlot = 105;
inline constexpr int kHbaWwId = 106;
inline constexpr int kHbaWwIdsWithAccess = 108;
inline constexpr int kHead = 110;
inline constexpr int kHwRev = 111;
inline constexpr int kIfAllDrivesAssigned = 112;
inline constexpr int kIfArrayAccPresent = 113;
inline constexpr int kIsExpanding = 119;
inline constexpr int kIsFcal = 120;
inline constexpr int kIsRebuilding = 126;
inline constexpr int kIsRedundant = 127;
inline constexpr int kIsSlotEmbedded = 131;
inline constexpr int kIsSlotUnknown = 132;
inline constexpr int kShowUnusedSpace = 138;
inline constexpr int kLdriveId = 146;
inline constexpr int kLdriveCount = 151;
inline constexpr int kLdriveOsMap = 154;
inline constexpr int kLocation = 172;
inline constexpr int kNegotiatedWidth = 183;
inline constexpr int kPdriveChoices = 187;
inline constexpr int kPdriveCount = 188;
inline constexpr int kPdriveModel = 191;
inline constexpr int kRaid = 196;
inline constexpr int kReadCacheSize = 199;
inline constexpr int kRebuildPercentage = 201;
inline constexpr int kRebuildPriority = 202;
inline constexpr int kRedundancyStatus = 204;
inline constexpr int kRedundantPath = 205;
inline constexpr int kRedundantSlot = 206;
inline constexpr int kRedundantType = 207;
inline constexpr int kScsiId = 210;
inline constexpr int kSectorPerTrack = 211;
inline constexpr int kSerialNumber = 212;
inline constexpr int kSlot = 213;
inline constexpr int kSparePdrives = 219;
inline constexpr int kSspState = 223;
inline constexpr int kStatus = 224;
inline constexpr int kStripe = 225;
inline constexpr int kSurfaceScanDelay = 227;
inline constexpr int kTotalMemorySize = 235;
inline constexpr int kTransferSpeed = 236;
inline constexpr int kUnusedSpaceSize = 248;
inline constexpr int kWriteCacheSize = 250;
}  // namespace MoreInfoValue

// Choice values the rows compare with.
namespace MoreInfoChoice {
// Choice ids are numbered apart from the value ids above and overlap them: 28 is kDisable here but
// kBatteryPackCount there, and 35 is kEnable here but kBusInterface there. The number alone does
// not tell which is meant, so compare a choice only with what a service returns and never pass it
// as the id to read.
inline constexpr int kDisable = 28;
inline constexpr int kEnable = 35;
inline constexpr int kNo = 85;
inline constexpr int kNone = 87;
inline constexpr int kYes = 179;
}  // namespace MoreInfoChoice
