// The read-through, write-through and sector-direct atoms of the system,
// built once here so that each field's bounds are checked.
#include "atoms/DirectDataAtoms.h"

// An explicit instantiation compiles the class's member functions for these arguments even when
// nothing calls them.
template class QCachedReadThruNumericDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 1>;
template class QCachedReadThruNumericDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 3>;
// The last three arguments are offset, first bit and width, so these atoms take bits 0, 1 and 2 of
// byte 2 one at a time.
template class QCachedReadThruBitfieldDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 2, 0, 1>;
template class QCachedReadThruBitfieldDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 2, 1, 1>;
template class QCachedReadThruBitfieldDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 2, 2, 1>;
template class QLogicalDriveReadThruDataAtom<unsigned char, QCmdSenseLogDrvStatus, 0>;
template class QLogicalDriveReadThruDataAtom<unsigned long, QCmdSenseLogDrvStatus, 421>;
template class QLogicalDriveReadThruDataAtom<unsigned short, QCmdLogDrvMBR, 510>;
template class QWriteThruCachedStructureDataAtom<STRUCT, 256, QCmdBlinkDriveTrayLEDs, 8>;
// The class asserts this length, offset and command at compile time, so other values for them do
// not build.
template class QLogicalDriveSectorDirectStructureDataAtom<STRUCT, 512, QCmdLogicalDriveSector, 0>;
