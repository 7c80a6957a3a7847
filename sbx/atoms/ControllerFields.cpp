// Every atom of the controller-wide commands, built once here so that each
// field's bounds are checked whether or not a user includes it yet.
#include "atoms/ControllerFields.h"

// Each line compiles the class body with its static_assert, and the members whose constraints
// hold, used or not. A specialization may be explicitly instantiated once per program, so a second
// alias with the same arguments needs no line of its own.
template class QCachedNumericDataAtom<unsigned char, QCmdIdController, 0>;
template class QCachedStringDataAtom<STRING, 4, QCmdIdController, 5>;
template class QCachedNumericDataAtom<unsigned char, QCmdIdController, 13>;
// The bounds check counts 4 bytes for unsigned long even where the build's long has 8, so this
// field covers 18 to 21 and the next starts at 22.
template class QCachedNumericDataAtom<unsigned long, QCmdIdController, 18>;
template class QCachedNumericDataAtom<unsigned long, QCmdIdController, 22>;
template class QCachedNumericDataAtom<unsigned long, QCmdIdController, 31>;
template class QCachedNumericDataAtom<unsigned char, QCmdIdController, 40>;
template class QCachedNumericDataAtom<unsigned char, QCmdIdController, 41>;
template class QCachedNumericDataAtom<unsigned char, QCmdIdController, 44>;
template class QCachedNumericDataAtom<unsigned char, QCmdIdController, 53>;
// The three 16-byte maps abut: 54 to 69, 70 to 85 and 86 to 101. Changing one length or offset
// makes it overlap its neighbour, which the bounds check does not notice.
template class QCachedStructureDataAtom<STRUCT, 16, QCmdIdController, 54>;
template class QCachedStructureDataAtom<STRUCT, 16, QCmdIdController, 70>;
template class QCachedStructureDataAtom<STRUCT, 16, QCmdIdController, 86>;
template class QCachedNumericDataAtom<unsigned char, QCmdIdController, 116>;
template class QCachedStructureDataAtom<STRUCT, 12, QCmdIdController, 117>;
// Pairs a 32-bit mask with a 16-byte map, which has room for 128 bits; both atoms of a pair must
// describe the same set of drives.
template class QControllerBitmap<IdPresentDriveMaskAtom, IdPresentDriveMapAtom>;
template class QControllerBitmap<IdExternalDriveMaskAtom, IdExternalDriveMapAtom>;
template class QControllerBitmap<IdNonDiskDeviceMaskAtom, IdNonDiskDeviceMapAtom>;

template class QCachedNumericDataAtom<unsigned long, QCmdSenseCacheStatus, 0>;
template class QCachedNumericDataAtom<unsigned short, QCmdSenseCacheStatus, 4>;
template class QCachedNumericDataAtom<unsigned short, QCmdSenseCacheStatus, 6>;
template class QCachedNumericDataAtom<bool, QCmdSenseCacheStatus, 8>;
template class QCachedNumericDataAtom<unsigned long, QCmdSenseCacheStatus, 32>;
template class QCachedNumericDataAtom<unsigned short, QCmdSenseCacheStatus, 36>;
template class QCachedNumericDataAtom<unsigned short, QCmdSenseCacheStatus, 38>;
template class QCachedNumericDataAtom<unsigned short, QCmdSenseCacheStatus, 40>;
template class QCachedNumericDataAtom<unsigned short, QCmdSenseCacheStatus, 42>;
template class QCachedNumericDataAtom<unsigned char, QCmdSenseCacheStatus, 210>;
// This byte scales the size fields: with 3 here the unit is 8 kilobytes, so a stored 100 means 800
// kilobytes.
template class QCachedNumericDataAtom<unsigned char, QCmdSenseCacheStatus, 217>;
template class QCachedNumericDataAtom<unsigned short, QCmdSenseCacheStatus, 218>;
template class QCachedNumericDataAtom<unsigned char, QCmdSenseCacheStatus, 220>;
template class QCachedNumericDataAtom<unsigned short, QCmdSenseCacheStatus, 222>;
template class QCachedNumericDataAtom<unsigned char, QCmdSenseCacheStatus, 224>;
template class QCachedNumericDataAtom<unsigned char, QCmdSenseCacheStatus, 225>;

// Offsets 14 and 15 satisfy the requires clause, so the constructor that takes a value is compiled
// for these two. It makes the given cache current before it stores.
template class QCachedNumericDataAtom<unsigned char, QCmdCtlrParameters, 14>;
template class QCachedNumericDataAtom<unsigned char, QCmdCtlrParameters, 15>;
template class QCachedStringDataAtom<STRING, 32, QCmdCtlrParameters, 82>;
// Bit 0 of byte 125, one bit wide: set it to 0 or 1 only, since a larger value is not masked and
// would reach the neighbouring bits.
template class QCachedBitfieldDataAtom<unsigned char, QCmdCtlrParameters, 125, 0, 1>;
template class QCachedStructureDataAtom<STRUCT, 16, QCmdCtlrParameters, 140>;

template class QCachedStringDataAtom<STRING, 32, QCmdSenseSubsystemInfo, 4>;
template class QCachedStringDataAtom<STRING, 32, QCmdSenseSubsystemInfo, 44>;
// Covers 308 to 339, directly before the field at 340. Assignment fits the text to 32 bytes first,
// so it stays within its own field.
template class QCachedStringDataAtom<STRING, 32, QCmdSenseSubsystemInfo, 308>;
template class QCachedStringDataAtom<STRING, 32, QCmdSenseSubsystemInfo, 340>;

// Four one-bit fields share byte 0. Setting one rewrites the whole byte with the others kept: 0x05
// with bit 1 set becomes 0x07.
template class QCachedBitfieldDataAtom<unsigned char, QCmdSenseExpansionConfiguration, 0, 0, 1>;
template class QCachedBitfieldDataAtom<unsigned char, QCmdSenseExpansionConfiguration, 0, 1, 1>;
template class QCachedBitfieldDataAtom<unsigned char, QCmdSenseExpansionConfiguration, 0, 2, 1>;
template class QCachedBitfieldDataAtom<unsigned char, QCmdSenseExpansionConfiguration, 0, 3, 1>;
template class QCachedNumericDataAtom<unsigned long, QCmdSenseExpansionConfiguration, 4>;
template class QCachedStructureDataAtom<STRUCT, 32, QCmdSenseExpansionConfiguration, 8>;

template class QCachedNumericDataAtom<unsigned short, QCmdSenseSurfaceStatus, 100>;
template class QCachedStructureDataAtom<STRUCT, 8, QCmdSenseSurfaceStatus, 230>;
// Ends at byte 1261, so the command's kLength must be at least 1262 for this to build.
template class QCachedStructureDataAtom<STRUCT, 32, QCmdSenseSurfaceStatus, 1230>;
template class QCachedNumericDataAtom<unsigned short, QCmdSetSurfaceDelay, 0>;

template class QCachedNumericDataAtom<unsigned char, QCmdSetBackgroundTaskMode, 0>;
// Same byte as the line above, but sent at once, where the plain atom changes only the cached
// command.
template class QCachedWriteThruNumericDataAtom<unsigned char, QCmdSetBackgroundTaskMode, 0>;

// The field width here is sizeof(ReportFeaturesData), so the build stops if that structure
// outgrows the command.
template class QCachedNumericDataAtom<ReportFeaturesData, QCmdReportFeatures, 0>;
