// The ids that pages, services and tests share: the services of the service
// factory, the page classes of the page table, and the value and command ids
// of the keyword dictionary that more than one file names. Choice ids live
// beside them in ChoiceIds.h.
#pragma once

#include <cstdint>

// The service ids of the factory's creator tables, named after the service.
namespace ServiceId {
// The ids are written out rather than counted, so adding or removing a line moves no other id. No
// service here has the number 0, so an id that was only zero-initialised compares equal to kNone.
inline constexpr std::int32_t kNone = 0;
inline constexpr std::int32_t kReorderLogDrive = 1;
inline constexpr std::int32_t kRVK = 2;
inline constexpr std::int32_t kAdvancedTask = 3;
inline constexpr std::int32_t kArrayCreate = 4;
inline constexpr std::int32_t kArrayDelete = 5;
inline constexpr std::int32_t kArrayExpand = 6;
inline constexpr std::int32_t kAutoConfiguration = 11;
inline constexpr std::int32_t kCommon = 12;
inline constexpr std::int32_t kControllerSave = 14;
inline constexpr std::int32_t kControllerSettings = 15;
inline constexpr std::int32_t kControllerTask = 16;
// The discovery service twice: its focussable side and its error list.
inline constexpr std::int32_t kDiscovery = 17;
// The number differs from kDiscovery because an id picks one entry: asking for 17 and asking for
// 18 are two requests, even though one service stands behind both.
inline constexpr std::int32_t kDiscoveryErrors = 18;
inline constexpr std::int32_t kConcreteError = 19;
inline constexpr std::int32_t kExit = 20;
inline constexpr std::int32_t kFocussableID = 21;
inline constexpr std::int32_t kFocussableSsp = 22;
inline constexpr std::int32_t kConcreteHierarchy = 23;
inline constexpr std::int32_t kLogicalDriveCreate = 24;
inline constexpr std::int32_t kLogicalDriveDelete = 25;
// 27 is skipped here, as are 7 to 10 and 13 further up. Take the number from the constant and
// never from its position in the list.
inline constexpr std::int32_t kLogicalDriveExtend = 26;
inline constexpr std::int32_t kLogicalDriveMigrate = 28;
inline constexpr std::int32_t kNewUnconfiguredChild = 33;
inline constexpr std::int32_t kSwitchConfiguration = 36;
}  // namespace ServiceId

// The page ids of the page table, named after the page class each creates;
// the two error-page ids last.
namespace PageId {
// This has the same value and type as ServiceId::kNone, so the compiler accepts either in place of
// the other. The same holds for the other ids: 17 is kPxCommon here and kDiscovery among the
// services, and only the namespace in the source tells them apart.
inline constexpr std::int32_t kNone = 0;
inline constexpr std::int32_t kPxAMAS01 = 1;
inline constexpr std::int32_t kPxAMAS02 = 2;
inline constexpr std::int32_t kPxAMCA01 = 3;
inline constexpr std::int32_t kPxAMCA02 = 4;
inline constexpr std::int32_t kPxAMCA03 = 5;
inline constexpr std::int32_t kPxAMDA01 = 6;
inline constexpr std::int32_t kPxAMDA02 = 7;
inline constexpr std::int32_t kPxAMEA01 = 8;
inline constexpr std::int32_t kPxAMEA02 = 9;
inline constexpr std::int32_t kPxAMRS01 = 11;
inline constexpr std::int32_t kPxAV00 = 12;
inline constexpr std::int32_t kPxAVCD01 = 13;
inline constexpr std::int32_t kPxAVCS01 = 14;
inline constexpr std::int32_t kPxAVMD01 = 15;
inline constexpr std::int32_t kPxCC00 = 16;
inline constexpr std::int32_t kPxCommon = 17;
inline constexpr std::int32_t kPxConfigCapture = 18;
inline constexpr std::int32_t kPxData = 19;
// 20 and 21 are not free, although the list jumps from 19 to 22 here: the two error pages at the
// end of this namespace hold them. Look there before giving a new page a number.
inline constexpr std::int32_t kPxError = 22;
inline constexpr std::int32_t kPxLBCfg = 25;
inline constexpr std::int32_t kPxLB01 = 26;
inline constexpr std::int32_t kPxLB02 = 27;
inline constexpr std::int32_t kPxLB03 = 28;
inline constexpr std::int32_t kPxLBCC01 = 29;
inline constexpr std::int32_t kPxLBCC02 = 30;
inline constexpr std::int32_t kPxLBCC03 = 31;
inline constexpr std::int32_t kPxMoreInfo = 33;
inline constexpr std::int32_t kPxNU00 = 34;
inline constexpr std::int32_t kPxSW01 = 35;
inline constexpr std::int32_t kPxSW02 = 36;
inline constexpr std::int32_t kPxUB00 = 37;
inline constexpr std::int32_t kPxUBCC01 = 38;
inline constexpr std::int32_t kPxUBCD01 = 39;
inline constexpr std::int32_t kPxUBCD02 = 40;
inline constexpr std::int32_t kPxUBCD03 = 41;
inline constexpr std::int32_t kPxUBCD04 = 42;
inline constexpr std::int32_t kPxUBCD05 = 43;
inline constexpr std::int32_t kPxUBCD06 = 44;
// A page with a letter suffix takes a full number of its own, so numbers and names drift apart:
// kPxUBCD06 is 44, this one 45, and the next group starts at 46. A page id cannot be worked out
// from the digits in its name.
inline constexpr std::int32_t kPxUBCD06A = 45;
inline constexpr std::int32_t kPxUBCS01 = 46;
inline constexpr std::int32_t kPxUBCS02 = 47;
inline constexpr std::int32_t kPxUBCS02A = 48;
inline constexpr std::int32_t kPxUBCS03 = 49;
inline constexpr std::int32_t kPxUBCS04 = 50;
inline constexpr std::int32_t kPxUBDD01 = 51;
inline constexpr std::int32_t kPxUBDD02 = 52;
inline constexpr std::int32_t kPxUBMD01 = 53;
inline constexpr std::int32_t kPxUBMD02 = 54;
inline constexpr std::int32_t kPxUBMD03 = 55;
inline constexpr std::int32_t kPxUBSP01 = 56;
inline constexpr std::int32_t kPxUBSP02 = 57;
inline constexpr std::int32_t kPxUBSP03 = 58;
inline constexpr std::int32_t kPxUBSPV201 = 59;
inline constexpr std::int32_t kPxUBSave = 60;
inline constexpr std::int32_t kPxUBXD01 = 61;
inline constexpr std::int32_t kPxUBXD02 = 62;
// The scripting-mode error page and the web error page.
inline constexpr std::int32_t kPxErrorRVK = 20;
// Together with the line above, this fills the gap between kPxData (19) and kPxError (22). The
// three error pages are separate ids, so a test for kPxError alone does not cover the other two.
inline constexpr std::int32_t kPxErrorCritical = 21;
}  // namespace PageId

// Value ids (the page tags of the keyword dictionary, and the services' own
// values past them), named after the tag's text where there is one.
namespace ValueId {
// Only ids that more than one file names are listed here, so a number absent from this list, such
// as 2 or 3, may still be in use in the keyword dictionary or in a single service. Check there
// before taking one for a new value.
inline constexpr std::int32_t kLogicalDriveNumber = 1;
inline constexpr std::int32_t kActualWidth = 4;
inline constexpr std::int32_t kDpsStatus = 5;
inline constexpr std::int32_t kAlpaPort = 7;
inline constexpr std::int32_t kArea = 8;
inline constexpr std::int32_t kArrayCount = 11;
inline constexpr std::int32_t kArrayId = 13;
inline constexpr std::int32_t kBatteryPackCount = 28;
inline constexpr std::int32_t kBatteryStatus = 29;
inline constexpr std::int32_t kBay = 30;
inline constexpr std::int32_t kBox = 32;
inline constexpr std::int32_t kBoxName = 33;
inline constexpr std::int32_t kBus = 34;
inline constexpr std::int32_t kBusInterface = 35;
inline constexpr std::int32_t kCacheRatio = 36;
// A list of choices often has the number after the value it belongs to: 36 and 37 here, 72 and 73
// for the expand priority, 196 and 197 for kRaid. That is a habit of the numbering and not a rule,
// so code should name both constants instead of adding one.
inline constexpr std::int32_t kCacheRatioChoices = 37;
inline constexpr std::int32_t kCacheStatus = 38;
inline constexpr std::int32_t kCacheSizesReported = 39;
inline constexpr std::int32_t kRaidArraySerialNumber = 41;
inline constexpr std::int32_t kConfigTasks = 42;
inline constexpr std::int32_t kConnectionName = 46;
inline constexpr std::int32_t kControllerName = 49;
inline constexpr std::int32_t kVlmProductId = 52;
inline constexpr std::int32_t kVlmVendorId = 53;
inline constexpr std::int32_t kCurrentHostMode = 54;
inline constexpr std::int32_t kCylinder = 55;
inline constexpr std::int32_t kDomain = 64;
inline constexpr std::int32_t kDriveSize = 65;
inline constexpr std::int32_t kExpandPercentage = 71;
inline constexpr std::int32_t kExpandPriority = 72;
inline constexpr std::int32_t kExpandPriorityChoices = 73;
inline constexpr std::int32_t kExpansionInfo = 74;
inline constexpr std::int32_t kFailedPdrives = 77;
inline constexpr std::int32_t kFocus = 79;
inline constexpr std::int32_t kFwVer = 80;
inline constexpr std::int32_t kHasAccess = 81;
inline constexpr std::int32_t kLocatedByBox = 82;
inline constexpr std::int32_t kHasBoxName = 83;
// With no page tag behind it, this id cannot be found by looking up a tag's text; code has to use
// the constant.
inline constexpr std::int32_t kHasEmptyArrays = 85;  // no page tag
inline constexpr std::int32_t kHasError = 86;
inline constexpr std::int32_t kHasHostModes = 87;
inline constexpr std::int32_t kHasSerialNumber = 93;
inline constexpr std::int32_t kHasSlot = 94;
inline constexpr std::int32_t kHasSpare = 95;
inline constexpr std::int32_t kHasSwvrSectors = 99;
inline constexpr std::int32_t kHasValidPartition = 100;
inline constexpr std::int32_t kHbaAlpaPort = 101;
inline constexpr std::int32_t kHbaArea = 102;
inline constexpr std::int32_t kHbaDomain = 103;
inline constexpr std::int32_t kHbaName = 104;
inline constexpr std::int32_t kHbaSlot = 105;
inline constexpr std::int32_t kHbaWwId = 106;
// The plural differs from kHbaWwId by one letter and one number (107 against 106), and both are
// plain integers, so a mix-up compiles without a warning.
inline constexpr std::int32_t kHbaWwIds = 107;
inline constexpr std::int32_t kHbaWwIdsWithAccess = 108;
inline constexpr std::int32_t kHead = 110;
inline constexpr std::int32_t kHwRev = 111;
inline constexpr std::int32_t kIfAllDrivesAssigned = 112;
inline constexpr std::int32_t kIfArrayAccPresent = 113;
// Whether the item is configured: the data its clearing would lose.
inline constexpr std::int32_t kIsConfigured = 117;
inline constexpr std::int32_t kIsExpanding = 119;
inline constexpr std::int32_t kIsFcal = 120;
inline constexpr std::int32_t kIsLastLogicalDrive = 121;
inline constexpr std::int32_t kIsMaxBoot = 124;
inline constexpr std::int32_t kIsRebuilding = 126;
inline constexpr std::int32_t kIsRedundant = 127;
inline constexpr std::int32_t kIsResourceVolume = 128;
inline constexpr std::int32_t kIsSavePossible = 130;
inline constexpr std::int32_t kIsSlotEmbedded = 131;
inline constexpr std::int32_t kIsSlotUnknown = 132;
inline constexpr std::int32_t kIsSpare = 134;
inline constexpr std::int32_t kShowUnusedSpace = 138;
inline constexpr std::int32_t kLdriveId = 146;
inline constexpr std::int32_t kLdriveCache = 147;
inline constexpr std::int32_t kLdriveCacheChoices = 148;
// The logical drives whose cache is on.
inline constexpr std::int32_t kCacheEnabledDrives = 149;
inline constexpr std::int32_t kLdriveCount = 151;
inline constexpr std::int32_t kLdriveOsMap = 154;
// No value constant stands at 156, so this list has no partner here that could be reached by
// subtracting one.
inline constexpr std::int32_t kLdriveSizeChoices = 157;
inline constexpr std::int32_t kLogicalDriveKind = 160;
inline constexpr std::int32_t kLocation = 172;
// The related flag kIsMaxBoot is 124, fifty numbers away, another case where value and choices are
// not neighbours.
inline constexpr std::int32_t kMaxBootChoices = 174;
inline constexpr std::int32_t kMaxBoxnameLen = 175;
inline constexpr std::int32_t kMaxConnectionName = 177;
inline constexpr std::int32_t kMoreInfo = 180;
inline constexpr std::int32_t kSwitchName = 181;
inline constexpr std::int32_t kNegotiatedWidth = 183;
inline constexpr std::int32_t kOsStatus = 184;
// The number after this one, 188, is the drive count and the one before it, 186, is not named
// here, so the usual pairing of a value with its choices does not apply.
inline constexpr std::int32_t kPdriveChoices = 187;
inline constexpr std::int32_t kPdriveCount = 188;
inline constexpr std::int32_t kPdriveModel = 191;
inline constexpr std::int32_t kHostModes = 194;
inline constexpr std::int32_t kRaid = 196;
inline constexpr std::int32_t kRaidChoices = 197;
inline constexpr std::int32_t kReadCacheSize = 199;
inline constexpr std::int32_t kRebuildPercentage = 201;
inline constexpr std::int32_t kRebuildPriority = 202;
inline constexpr std::int32_t kRebuildPriorityChoices = 203;
inline constexpr std::int32_t kRedundancyStatus = 204;
inline constexpr std::int32_t kRedundantPath = 205;
inline constexpr std::int32_t kRedundantSlot = 206;
inline constexpr std::int32_t kRedundantType = 207;
inline constexpr std::int32_t kScsiId = 210;
inline constexpr std::int32_t kSectorPerTrack = 211;
inline constexpr std::int32_t kSerialNumber = 212;
inline constexpr std::int32_t kSlot = 213;
inline constexpr std::int32_t kSourceVolume = 214;
inline constexpr std::int32_t kSourceVolumeChoices = 215;
inline constexpr std::int32_t kSparePdrives = 219;
inline constexpr std::int32_t kSspState = 223;
inline constexpr std::int32_t kStatus = 224;
inline constexpr std::int32_t kStripe = 225;
inline constexpr std::int32_t kStripeChoices = 226;
inline constexpr std::int32_t kSurfaceScanDelay = 227;
inline constexpr std::int32_t kTag = 232;
inline constexpr std::int32_t kTotalMemorySize = 235;
inline constexpr std::int32_t kTransferSpeed = 236;
inline constexpr std::int32_t kUnusedSpaceSize = 248;
inline constexpr std::int32_t kWriteCacheSize = 250;
inline constexpr std::int32_t kWorldWideId = 252;
}  // namespace ValueId

// Command ids of the keyword dictionary, named after the command's text.
namespace CommandId {
// The three transaction commands are 13, 36 and 79, with unrelated commands between them, so a
// range test cannot pick them out; compare with each constant.
inline constexpr std::int32_t kBeginTransaction = 13;
// The name also exists in ValueId, with the number 33. The same goes for kCacheRatio,
// kExpandPriority, kRaid, kRebuildPriority and kStripe, so keep the namespace in front: a
// using-directive for both makes the bare name ambiguous.
inline constexpr std::int32_t kBoxName = 15;
inline constexpr std::int32_t kCacheRatio = 16;
// Turning the cache off and on are two commands, 29 here and 34 below, while the value side has
// the single id ValueId::kLdriveCache. Code that goes from the value to a command must choose
// between the two.
inline constexpr std::int32_t kDisableLdriveCache = 29;
inline constexpr std::int32_t kEnableLdriveCache = 34;
inline constexpr std::int32_t kEndTransaction = 36;
inline constexpr std::int32_t kExpandPriority = 38;
inline constexpr std::int32_t kImageExitClientSession = 46;
inline constexpr std::int32_t kImageUnlock = 47;
inline constexpr std::int32_t kImageOverride = 48;
inline constexpr std::int32_t kNewFocus = 58;
// The empty command is 59 and not 0, unlike kNone of the services and pages. A command id that was
// only zero-initialised does not compare equal to it, so set it explicitly.
inline constexpr std::int32_t kNoCommand = 59;
inline constexpr std::int32_t kRaid = 60;
inline constexpr std::int32_t kRebuildPriority = 63;
inline constexpr std::int32_t kSave = 68;
inline constexpr std::int32_t kStripe = 74;
// 79 is also ValueId::kFocus. A bare number in a log or a test therefore does not say whether a
// value or a command is meant.
inline constexpr std::int32_t kUndoTransaction = 79;
}  // namespace CommandId
