// The fields of a logical drive's status, identity, operating-system record,
// boot record and sectors, and of the controller's drive order; the status
// and pairing-state tables and the faults a drive gets from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "atoms/CachedDataAtoms.h"
#include "atoms/DirectDataAtoms.h"
#include "atoms/DriveBitmaps.h"
#include "atoms/LogicalDriveConfigFields.h"

// Status (sense_log_drv_stat_t).
using CachedLogicalDriveStatusAtom = QCachedNumericDataAtom<unsigned char, QCmdSenseLogDrvStatus, 0>;
using LogicalDriveStatusAtom = QLogicalDriveDataAtom<unsigned char, QCmdSenseLogDrvStatus, 0>;
using FreshLogicalDriveStatusAtom = QLogicalDriveReadThruDataAtom<unsigned char, QCmdSenseLogDrvStatus, 0>;
using FailedDriveMaskAtom = QLogicalDriveDataAtom<unsigned long, QCmdSenseLogDrvStatus, 1>;  // fail_map
using BlocksToRecoverAtom = QLogicalDriveDataAtom<unsigned long, QCmdSenseLogDrvStatus, 421>;
using FreshBlocksToRecoverAtom = QLogicalDriveReadThruDataAtom<unsigned long, QCmdSenseLogDrvStatus, 421>;
using BigFailedDriveMapAtom = QLogicalDriveStructureDataAtom<STRUCT, 16, QCmdSenseLogDrvStatus, 539>;
using ReplicaStateAtom = QLogicalDriveDataAtom<unsigned char, QCmdSenseLogDrvStatus, 1001>;  // ss_replica_state
using FailedDrivesBitmap = QLogicalDriveBitmap<FailedDriveMaskAtom, BigFailedDriveMapAtom>;

// Identity (id_log_drv_t).
using LogicalDriveBlockSizeAtom = QLogicalDriveDataAtom<unsigned short, QCmdIdLogDrv, 0>;

// The operating system's record of the drive.
using CachedAccessNameAtom = QCachedStructureDataAtom<STRUCT, 24, QCmdLogDrvInfo, 0>;
using AccessNameAtom = QLogicalDriveStructureDataAtom<STRUCT, 24, QCmdLogDrvInfo, 0>;  // abDriveAccessName
using OsDriveStatusAtom = QLogicalDriveDataAtom<unsigned short, QCmdLogDrvInfo, 24>;   // wDriveStatus

// Boot record: the partition table, the type byte of each entry, the signature.
using BootPartitionTableAtom = QLogicalDriveStructureDataAtom<STRUCT, 64, QCmdLogDrvMBR, 446>;
template <int entry>
using PartitionTypeAtom = QLogicalDriveDataAtom<unsigned char, QCmdLogDrvMBR, 446 + 16 * entry + 4>;  // entry 0 to 3
using BootSignatureAtom = QLogicalDriveDataAtom<unsigned short, QCmdLogDrvMBR, 510>;
using FreshBootSignatureAtom = QLogicalDriveReadThruDataAtom<unsigned short, QCmdLogDrvMBR, 510>;
inline constexpr unsigned short kBootSignature = 0xAA55;
inline constexpr unsigned short kDeletedBootSignature = 0xADDE;

// One sector of the drive, read and written at once beside the cache.
using CachedSectorAtom = QCachedStructureDataAtom<STRUCT, 512, QCmdLogicalDriveSector, 0>;
using LogicalDriveSectorAtom = QLogicalDriveStructureDataAtom<STRUCT, 512, QCmdLogicalDriveSector, 0>;
using SectorDirectAtom = QLogicalDriveSectorDirectStructureDataAtom<STRUCT, 512, QCmdLogicalDriveSector, 0>;

// The drive order: byte i holds the old number of the drive to carry number i.
using DriveOrderAtom = QCachedStructureDataAtom<STRUCT, 32, QCmdReorderLogicalDrives, 0>;
// The first number whose byte differs from it; -1 for the identity.
int FirstReorderedNumber(const STRUCT& order);

// The status table.
struct LogicalDriveStatusRow {
    bool accessible;
    int fault;         // 0: none
    const char* word;  // the fault's word, null without a fault
};
LogicalDriveStatusRow LogicalDriveStatusRowOf(unsigned char status);
// False for 1, 2, 6, 7 and 11.
bool IsAccessibleLogicalDriveStatus(unsigned char status);
inline constexpr int kFaultLogicalDriveFailed = 271;
inline constexpr int kFaultParityInitializing = 785;
inline constexpr const char* kParityInitializingWord = "PARITY_INITIALIZING";

// The fault of a snapshot pairing state; 0 for none.
int ReplicaStateFault(unsigned char state);

// The faults of a drive built from the controller, in order: the status's,
// 785 while parity is not initialised (not beside 271, 273 or 300), and the
// pairing state's for a source or resource volume. The pairing state is
// read only for those.
template <class ReadReplicaState>
std::vector<int> LogicalDriveStatusFaults(unsigned char status, bool parityStatus, unsigned char volumeType,
                                          ReadReplicaState readReplicaState);
// The same over the drive's cached status.
std::vector<int> LogicalDriveStatusFaults(uint8_t drive, bool parityStatus, unsigned char volumeType, QCache* cache);

// The access name: the bytes up to the first NUL within the 24.
std::string AccessNameText(const STRUCT& name);
// "ONLINE" for status 1 of a configured drive, else "UNKNOWN".
const char* OsDriveStatusWord(bool configured, unsigned short status);

// Done in percent of a rebuild: 100 when nothing is left or it was not read,
// 0 when more is left than the reference.
unsigned RecoveryPercentDone(uint64_t reference, const FreshValue<unsigned long>& left);

namespace atom_detail {
std::vector<int> StatusFaultsBeforePairing(unsigned char status, bool parityStatus);
}  // namespace atom_detail

template <class ReadReplicaState>
std::vector<int> LogicalDriveStatusFaults(unsigned char status, bool parityStatus, unsigned char volumeType,
                                          ReadReplicaState readReplicaState) {
    std::vector<int> faults = atom_detail::StatusFaultsBeforePairing(status, parityStatus);
    if (HasSnapshotPairing(volumeType))
        if (const int fault = ReplicaStateFault(readReplicaState())) faults.push_back(fault);
    return faults;
}
