/*
 * Turns a logical drive's raw status bytes into faults, words and a rebuild percentage. The status
 * table is the centre: accessibility and the first fault both come from its rows. A drive's fault
 * list then grows in a fixed order, from status to parity to snapshot pairing, with 0 meaning no
 * fault to add.
 */
#include "atoms/LogicalDriveStatusFields.h"

// The order 0, 1, 3, 2 gives 2, the first position that differs. An empty order counts as the
// identity.
int FirstReorderedNumber(const STRUCT& order) {
    for (int i = 0; i < order.GetLength(); ++i)
        if (order.GetData()[i] != i) return i;
    return -1;
}

LogicalDriveStatusRow LogicalDriveStatusRowOf(unsigned char status) {
    // The status code is the index, so a row's position matters and a new one must go at its code.
    // Status 2 is not accessible yet has no fault, so access cannot be judged from the fault
    // alone.
    static const LogicalDriveStatusRow kRows[] = {
        {true, 0, nullptr},
        {false, kFaultLogicalDriveFailed, "FAILED"},
        {false, 0, nullptr},
        {true, 272, "DEGRADED"},
        {true, 776, "QUEUED_FOR_REBUILDING"},
        {true, 778, "REBUILDING"},
        {false, 273, "WRONG_DRIVE_REPLACED"},
        {false, 300, "PHY_DRIVE_MISCONNECTED"},
        {true, 0, nullptr},
        {true, 0, nullptr},
        {true, 777, "EXPANDING"},
        {false, 779, "LOG_DRIVE_NOT_AVAILABLE"},
        {true, 775, "QUEUED_FOR_EXPANSION"},
    };
    // The table covers 0 to 12; a status from 13 up counts as accessible and without fault.
    if (status < sizeof kRows / sizeof kRows[0]) return kRows[status];
    return {true, 0, nullptr};
}

bool IsAccessibleLogicalDriveStatus(unsigned char status) { return LogicalDriveStatusRowOf(status).accessible; }

// The codes have gaps: 131, for one, gives 0, and the caller then adds nothing.
int ReplicaStateFault(unsigned char state) {
    switch (state) {
        case 128: return 306;
        case 129: return 307;
        case 130: return 308;
        case 132: return 309;
        case 140: return 315;
        default: return 0;
    }
}

namespace atom_detail {

std::vector<int> StatusFaultsBeforePairing(unsigned char status, bool parityStatus) {
    std::vector<int> faults;
    const int fault = LogicalDriveStatusRowOf(status).fault;
    if (fault != 0) faults.push_back(fault);
    // Tests the fault, not the status code. Without parity, status 3 gives 272 then 785, while
    // status 1 gives only 271; status 11 (779) is not exempt and also gets 785.
    if (fault != kFaultLogicalDriveFailed && fault != 273 && fault != 300 && !parityStatus)
        faults.push_back(kFaultParityInitializing);
    return faults;
}

}  // namespace atom_detail

std::vector<int> LogicalDriveStatusFaults(uint8_t drive, bool parityStatus, unsigned char volumeType, QCache* cache) {
    const unsigned char status = LogicalDriveStatusAtom(drive, cache).Value();
    // The lambda selects the template overload and delays the pairing read until the volume type
    // calls for it. Passing `cache` here instead would make this function call itself.
    return LogicalDriveStatusFaults(status, parityStatus, volumeType,
                                    [&] { return ReplicaStateAtom(drive, nullptr).Value(); });
}

std::string AccessNameText(const STRUCT& name) {
    constexpr int kNameLength = 24;
    // Bounds the scan by both the buffer and the field, so a name with no NUL yields at most 24
    // characters.
    const int length = name.GetLength() < kNameLength ? name.GetLength() : kNameLength;
    int end = 0;
    while (end < length && name.GetData()[end] != 0) ++end;
    return std::string(reinterpret_cast<const char*>(name.GetData()), end);
}

const char* OsDriveStatusWord(bool configured, unsigned short status) {
    return configured && status == 1 ? "ONLINE" : "UNKNOWN";
}

// The early returns guard the arithmetic: a zero reference would divide by zero, and more left
// than the reference would wrap the unsigned subtraction. With 1000 as reference, 250 left gives
// 75; 1 left gives 99, as the division rounds down.
unsigned RecoveryPercentDone(uint64_t reference, const FreshValue<unsigned long>& left) {
    if (!left.read || left.value == 0 || reference == 0) return 100;
    if (left.value >= reference) return 0;
    return static_cast<unsigned>((reference - left.value) * 100 / reference);
}

// Every atom of these commands, built once so that each field's bounds are checked.
template class QLogicalDriveDataAtom<unsigned char, QCmdSenseLogDrvStatus, 0>;
template class QLogicalDriveDataAtom<unsigned long, QCmdSenseLogDrvStatus, 1>;
template class QLogicalDriveDataAtom<unsigned long, QCmdSenseLogDrvStatus, 421>;
template class QLogicalDriveStructureDataAtom<STRUCT, 16, QCmdSenseLogDrvStatus, 539>;
template class QLogicalDriveDataAtom<unsigned char, QCmdSenseLogDrvStatus, 1001>;
template class QLogicalDriveBitmap<FailedDriveMaskAtom, BigFailedDriveMapAtom>;
template class QLogicalDriveDataAtom<unsigned short, QCmdIdLogDrv, 0>;
template class QLogicalDriveStructureDataAtom<STRUCT, 24, QCmdLogDrvInfo, 0>;
template class QLogicalDriveDataAtom<unsigned short, QCmdLogDrvInfo, 24>;
template class QLogicalDriveStructureDataAtom<STRUCT, 64, QCmdLogDrvMBR, 446>;
// Each partition entry takes 16 bytes with its type at byte 4, so entries 0 to 3 give 450, 466,
// 482 and 498.
template class QLogicalDriveDataAtom<unsigned char, QCmdLogDrvMBR, 450>;
template class QLogicalDriveDataAtom<unsigned char, QCmdLogDrvMBR, 466>;
template class QLogicalDriveDataAtom<unsigned char, QCmdLogDrvMBR, 482>;
template class QLogicalDriveDataAtom<unsigned char, QCmdLogDrvMBR, 498>;
template class QLogicalDriveDataAtom<unsigned short, QCmdLogDrvMBR, 510>;
template class QCachedStructureDataAtom<STRUCT, 512, QCmdLogicalDriveSector, 0>;
template class QLogicalDriveStructureDataAtom<STRUCT, 512, QCmdLogicalDriveSector, 0>;
template class QCachedStructureDataAtom<STRUCT, 32, QCmdReorderLogicalDrives, 0>;
