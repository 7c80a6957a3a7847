// The atoms of the controller-wide commands: identify controller, cache
// status, controller parameters, subsystem information, expansion
// configuration, surface status and delay, background-task mode and the
// feature report, and the controller's three drive bitmaps.
#pragma once

#include "atoms/CachedDataAtoms.h"
#include "atoms/DirectDataAtoms.h"
#include "atoms/DriveBitmaps.h"
#include "values/CommandTables.h"

// Identify controller.
using IdLogicalDriveCountAtom = QCachedNumericDataAtom<unsigned char, QCmdIdController, 0>;
using IdFirmwareRevisionAtom = QCachedStringDataAtom<STRING, 4, QCmdIdController, 5>;
using IdIdentityByteAtom = QCachedNumericDataAtom<unsigned char, QCmdIdController, 13>;
using IdPresentDriveMaskAtom = QCachedNumericDataAtom<unsigned long, QCmdIdController, 18>;
using IdExternalDriveMaskAtom = QCachedNumericDataAtom<unsigned long, QCmdIdController, 22>;
using IdNonDiskDeviceMaskAtom = QCachedNumericDataAtom<unsigned long, QCmdIdController, 31>;
using IdByte40Atom = QCachedNumericDataAtom<unsigned char, QCmdIdController, 40>;
using IdExtendedTargetsAtom = QCachedNumericDataAtom<unsigned char, QCmdIdController, 41>;  // bit 7
using IdBusCountAtom = QCachedNumericDataAtom<unsigned char, QCmdIdController, 44>;
using IdTargetsPerBusAtom = QCachedNumericDataAtom<unsigned char, QCmdIdController, 53>;
using IdPresentDriveMapAtom = QCachedStructureDataAtom<STRUCT, 16, QCmdIdController, 54>;
using IdExternalDriveMapAtom = QCachedStructureDataAtom<STRUCT, 16, QCmdIdController, 70>;
using IdNonDiskDeviceMapAtom = QCachedStructureDataAtom<STRUCT, 16, QCmdIdController, 86>;
using IdDualParityByteAtom = QCachedNumericDataAtom<unsigned char, QCmdIdController, 116>;
using IdDualParityBlockAtom = QCachedStructureDataAtom<STRUCT, 12, QCmdIdController, 117>;

using PresentDrivesBitmap = QControllerBitmap<IdPresentDriveMaskAtom, IdPresentDriveMapAtom>;
using ExternalDrivesBitmap = QControllerBitmap<IdExternalDriveMaskAtom, IdExternalDriveMapAtom>;
using NonDiskDevicesBitmap = QControllerBitmap<IdNonDiskDeviceMaskAtom, IdNonDiskDeviceMapAtom>;

// Cache status; sizes in units of 2^S kilobytes, S at offset 217.
using CacheDisableMaskAtom = QCachedNumericDataAtom<unsigned long, QCmdSenseCacheStatus, 0>;
using CacheReadSizeAtom = QCachedNumericDataAtom<unsigned short, QCmdSenseCacheStatus, 4>;
using CacheWriteSizeAtom = QCachedNumericDataAtom<unsigned short, QCmdSenseCacheStatus, 6>;
using CacheAllOffAtom = QCachedNumericDataAtom<bool, QCmdSenseCacheStatus, 8>;
using CacheStatusBitsAtom = QCachedNumericDataAtom<unsigned long, QCmdSenseCacheStatus, 32>;
using CacheErrorCodeAtom = QCachedNumericDataAtom<unsigned short, QCmdSenseCacheStatus, 36>;
using CacheTotalSizeAtom = QCachedNumericDataAtom<unsigned short, QCmdSenseCacheStatus, 38>;
using CacheModuleBitCountAtom = QCachedNumericDataAtom<unsigned short, QCmdSenseCacheStatus, 40>;
using CacheModuleBitsAtom = QCachedNumericDataAtom<unsigned short, QCmdSenseCacheStatus, 42>;
using CachePresenceAtom = QCachedNumericDataAtom<unsigned char, QCmdSenseCacheStatus, 210>;
using CacheSizeShiftAtom = QCachedNumericDataAtom<unsigned char, QCmdSenseCacheStatus, 217>;
using CacheReservedSizeAtom = QCachedNumericDataAtom<unsigned short, QCmdSenseCacheStatus, 218>;
using CacheFlagsAtom = QCachedNumericDataAtom<unsigned char, QCmdSenseCacheStatus, 220>;
using CacheSize222Atom = QCachedNumericDataAtom<unsigned short, QCmdSenseCacheStatus, 222>;
using CacheReadPercentAtom = QCachedNumericDataAtom<unsigned char, QCmdSenseCacheStatus, 224>;
using CacheWritePercentAtom = QCachedNumericDataAtom<unsigned char, QCmdSenseCacheStatus, 225>;

// Controller parameters.
using RebuildPriorityAtom = QCachedNumericDataAtom<unsigned char, QCmdCtlrParameters, 14>;
using ExpandPriorityAtom = QCachedNumericDataAtom<unsigned char, QCmdCtlrParameters, 15>;
using ParameterModelNameAtom = QCachedStringDataAtom<STRING, 32, QCmdCtlrParameters, 82>;
using ParameterBit125Atom = QCachedBitfieldDataAtom<unsigned char, QCmdCtlrParameters, 125, 0, 1>;
using ParameterTextAtom = QCachedStructureDataAtom<STRUCT, 16, QCmdCtlrParameters, 140>;

// Subsystem information.
using SubsystemModelNameAtom = QCachedStringDataAtom<STRING, 32, QCmdSenseSubsystemInfo, 4>;
using SubsystemSerialNumberAtom = QCachedStringDataAtom<STRING, 32, QCmdSenseSubsystemInfo, 44>;
using SubsystemFirstRevisionAtom = QCachedStringDataAtom<STRING, 32, QCmdSenseSubsystemInfo, 308>;
using SubsystemSecondRevisionAtom = QCachedStringDataAtom<STRING, 32, QCmdSenseSubsystemInfo, 340>;

// Expansion configuration: which transformations can run now.
template <int bit>
using ExpansionAbilityAtom = QCachedBitfieldDataAtom<unsigned char, QCmdSenseExpansionConfiguration, 0, bit, 1>;
using CanExpandArrayAtom = ExpansionAbilityAtom<0>;
using CanMigrateStripeSizeAtom = ExpansionAbilityAtom<1>;
using CanMigrateRaidAtom = ExpansionAbilityAtom<2>;
using CanExtendLogicalDriveAtom = ExpansionAbilityAtom<3>;
using TransformationMemoryAtom = QCachedNumericDataAtom<unsigned long, QCmdSenseExpansionConfiguration, 4>;
using TransformationBlocksAtom = QCachedStructureDataAtom<STRUCT, 32, QCmdSenseExpansionConfiguration, 8>;

// Surface analysis.
using SensedSurfaceDelayAtom = QCachedNumericDataAtom<unsigned short, QCmdSenseSurfaceStatus, 100>;
using SurfaceParityStatus8Atom = QCachedStructureDataAtom<STRUCT, 8, QCmdSenseSurfaceStatus, 230>;
using SurfaceParityStatus32Atom = QCachedStructureDataAtom<STRUCT, 32, QCmdSenseSurfaceStatus, 1230>;
using PendingSurfaceDelayAtom = QCachedNumericDataAtom<unsigned short, QCmdSetSurfaceDelay, 0>;

// Background-task mode, sent at once.
using BackgroundTaskModeAtom = QCachedWriteThruNumericDataAtom<unsigned char, QCmdSetBackgroundTaskMode, 0>;

// The feature report, read whole.
using FeatureReportAtom = QCachedNumericDataAtom<ReportFeaturesData, QCmdReportFeatures, 0>;
