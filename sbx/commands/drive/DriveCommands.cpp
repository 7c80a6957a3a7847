// Logical-drive and physical-drive commands.
#include "commands/drive/DriveCommands.h"

#include <cstring>

#include "commands/drive/BootBlocks.h"
#include "commands/binding/QBusInterface.h"

namespace {

// Carries out the reads and writes of the logical-drive and physical-drive commands. The methods
// wrap a bus call in a lambda, and a shared helper such as CommonRead or CommonWrite runs it with
// the data pointer. Block transfers on logical drives try two paths, while the built-in
// physical-drive blocks are read from the program itself and touch the controller only when
// written. Some result codes that merely report an absent drive are turned into success, and a
// failed deregistration is judged again by querying the drive.
constexpr int kMediumError = 7;    // medium error or no medium
constexpr int kNoDriveHandle = 5;  // no information-manager handle for the logical drive
// The same number as kMediumError but the answer of a different bus call, so the two must not be
// merged.
constexpr int kNoPhysicalDevice = 7;
constexpr uint8_t kMnPAttributeSelector = 1;
constexpr uint8_t kMnPAttributePage = 3;
constexpr uint8_t kMnPFactorySelector = 0;
constexpr uint8_t kMnPWriteToDrive = 0x80;
constexpr uint32_t kFirstBlock = 0;
constexpr uint16_t kDriveStatusOpenedElsewhere = 1;
constexpr unsigned short kLastErrorMinor = 2;

using BlockTransfer = IFACERESULT (QBusInterface::*)(NEXA_HANDLE, uint8_t, uint32_t, void*, uint16_t);

// The SCSI-path transfer of a logical drive's block, repeated through the
// controller's own block command when it fails; only the second result counts then.
int TransferWithFallback(QBusInterface& bus, BlockTransfer scsi, BlockTransfer bmic, unsigned short handle,
                         uint8_t drive, uint32_t block, void* data, uint16_t length) {
    // Both paths use the same buffer, so a repeated read overwrites whatever the failed one left
    // there, and a repeated write sends the same bytes again.
    const int result = (bus.*scsi)(handle, drive, block, data, length);
    return result == kStatusSuccess ? result : (bus.*bmic)(handle, drive, block, data, length);
}

int ReadDriveBlock(QBusInterface& bus, unsigned short handle, uint8_t drive, uint32_t block, void* data,
                   uint16_t length) {
    return TransferWithFallback(bus, &QBusInterface::ReadLogDrv, &QBusInterface::BMICReadLogDrv, handle, drive, block,
                                data, length);
}

// BlockTransfer fits the read and the write members alike, so the compiler would not notice a read
// passed here by mistake.
int WriteDriveBlock(QBusInterface& bus, unsigned short handle, uint8_t drive, uint32_t block, void* data,
                    uint16_t length) {
    return TransferWithFallback(bus, &QBusInterface::WriteLogDrv, &QBusInterface::BMICWriteLogDrv, handle, drive, block,
                                data, length);
}

}  // namespace

void QCmdIdLogDrv::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.IdentifyLogicalDrive(handle, GetLogicalDrive(), data); });
}

// Does not go through CommonRead, because a medium error needs its own treatment: the scratch
// block and the result pass through EmptyAnswerAsZero, with that code listed, before FinishRead
// takes them.
void QCmdLogDrvMBR::Read(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(kLength);
    const int result = ReadDriveBlock(bus, handle, GetLogicalDrive(), kFirstBlock, scratch.GetData(), kLength);
    FinishRead(bus, scratch, EmptyAnswerAsZero(scratch, result, {kMediumError}));
}

void QCmdLogDrvMBR::ReadRange(QBusInterface& bus, unsigned short offset, unsigned short length, unsigned short handle) {
    // The whole block is fetched whatever range is asked for, so `data` must have room for kLength
    // bytes; offset and length matter only to the helper.
    CommonRangeRead(bus, offset, length, [&](void* data) {
        return ReadDriveBlock(bus, handle, GetLogicalDrive(), kFirstBlock, data, kLength);
    });
}

void QCmdLogDrvMBR::Write(QBusInterface& bus, unsigned short handle) {
    CommonWrite(bus, handle, true, [&](void* data) {
        return WriteDriveBlock(bus, handle, GetLogicalDrive(), kFirstBlock, data, kLength);
    });
}

void QCmdSenseLogDrvStatus::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.SenseLogDrvStatus(handle, GetLogicalDrive(), data); });
}

void QCmdSenseLogDrvStatus::ReadRange(QBusInterface& bus, unsigned short offset, unsigned short length,
                                      unsigned short handle) {
    CommonRangeRead(bus, offset, length,
                    [&](void* data) { return bus.SenseLogDrvStatus(handle, GetLogicalDrive(), data); });
}

void QCmdLogDrvConfig::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.SenseConfiguration(handle, GetLogicalDrive(), data); });
}

void QCmdChangeLogDrvConfig::Write(QBusInterface& bus, unsigned short handle) {
    CommonWrite(bus, handle, true,
                [&](void* data) { return bus.ChangeConfiguration(handle, GetLogicalDrive(), data); });
}

void QCmdSetLogDrvConfig::Write(QBusInterface& bus, unsigned short handle) {
    CommonWrite(bus, handle, true, [&](void* data) { return bus.SetConfiguration(handle, GetLogicalDrive(), data); });
}

// The same two-path transfer as for the master boot record, but at the command's own sector
// instead of block 0.
void QCmdLogicalDriveSector::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return ReadDriveBlock(bus, handle, GetLogicalDrive(), sector_, data, kLength); });
}

void QCmdLogicalDriveSector::ReadRange(QBusInterface& bus, unsigned short offset, unsigned short length,
                                       unsigned short handle) {
    CommonRangeRead(bus, offset, length,
                    [&](void* data) { return ReadDriveBlock(bus, handle, GetLogicalDrive(), sector_, data, kLength); });
}

void QCmdLogicalDriveSector::Write(QBusInterface& bus, unsigned short handle) {
    CommonWrite(bus, handle, true,
                [&](void* data) { return WriteDriveBlock(bus, handle, GetLogicalDrive(), sector_, data, kLength); });
}

// A drive without an information-manager handle is an accepted answer here: result 5 becomes
// success, and any other code passes unchanged.
void QCmdLogDrvInfo::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) {
        const int result = bus.ReadLogDrvInfo(handle, GetLogicalDrive(), data);
        return result == kNoDriveHandle ? kStatusSuccess : result;
    });
}

void QCmdLogDrvInfo::ReadRange(QBusInterface& bus, unsigned short offset, unsigned short length,
                               unsigned short handle) {
    // Unlike the full read, this passes result 5 on as it is.
    CommonRangeRead(bus, offset, length,
                    [&](void* data) { return bus.ReadLogDrvInfo(handle, GetLogicalDrive(), data); });
}

QCmdManageOSRegistration::QCmdManageOSRegistration(uint8_t drive) : QLogicalDriveCommand(drive) {
    std::memset(MutableData(), 0, kLength);  // so that a status 0 counts as success
}

// Runs the operation and keeps its status, except that a failed deregistration may still be turned
// into success. For that the drive is queried once more, and the answer is weighed differently
// depending on whether the driver can deregister at all.
void QCmdManageOSRegistration::Write(QBusInterface& bus, unsigned short handle) {
    // The status takes the call's own last error before the query below replaces it.
    SetStatus(bus, bus.ManageOSRegistration(handle, GetLogicalDrive(), operation_));
    // The query is made for a failed deregistration only; other operations keep the status they
    // got.
    if (operation_ != kDeregister || Succeeded()) return;
    // A driver that cannot deregister at all answers a lesser error: its node
    // stays whatever happens, so the drive counts as given up when nobody else
    // has it open.
    const bool cannotDeregister = HasExtendedStatus() && GetExtendedStatus() == kLastErrorMinor;
    // Otherwise a failed deregistration counts as done only when a record the
    // system really read says that no node holds the drive any more, or when
    // it knows no such drive; a drive still named, in use or not, or a record
    // it could not read (an old driver, nodes it could not ask), leaves the
    // failure standing.
    unsigned char record[QCmdLogDrvInfo::kLength] = {};
    const int query = bus.ReadLogDrvInfo(handle, GetLogicalDrive(), record);
    unsigned short lastError = kNexaLastErrorNone;
    // The record starts zeroed, so a query that filled in nothing would look just like a drive no
    // longer named. The last error must therefore be readable and report none before the record
    // counts as read.
    const bool read = query == kStatusSuccess && bus.GetErrorResultCode(lastError) && lastError == kNexaLastErrorNone;
    uint16_t status = 0;
    // Copied out bytewise because the field's place in a byte array need not be aligned for a
    // 16-bit load.
    std::memcpy(&status, record + QCmdLogDrvInfo::kStatusOffset, sizeof status);
    // With a driver that cannot deregister, a successful query with status 0 releases the drive,
    // while status 1 does not. With other drivers the status word plays no part: the record must
    // have been read and its first byte must be zero, so a drive still named keeps the failure.
    const bool released =
        cannotDeregister ? query == kStatusSuccess && status != kDriveStatusOpenedElsewhere : read && record[0] == 0;
    // Result 5 means that the system knows no such drive, which is enough by itself. When neither
    // condition holds, the command keeps the status of the failed deregistration, not that of the
    // query.
    if (released || query == kNoDriveHandle) SetStatus(bus, kStatusSuccess);
}

// Result 7 from this call means no drive at that index and is turned into success, so a caller
// cannot tell an empty position by the status.
void QCmdIdPhysicalDrive::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) {
        const int result = bus.IdentifyPhysicalDrive2(handle, GetDriveIndex(), data);
        return result == kNoPhysicalDevice ? kStatusSuccess : result;
    });
}

void QCmdMnPAttributes::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) {
        return bus.SenseMnPAttributes(handle, GetDriveIndex(), kMnPAttributeSelector, kMnPAttributePage, data);
    });
}

void QCmdMnPParameters::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.ReadMnPParameters(handle, GetDriveIndex(), data); });
}

void QCmdMnPParameters::Write(QBusInterface& bus, unsigned short handle) {
    CommonWrite(bus, handle, true, [&](void* data) { return bus.WriteMnPParameters(handle, GetDriveIndex(), data); });
}

// Builds the block in memory and needs no controller, hence the unused handle.
void QCmdPhysDrvFactoryInit::Read(QBusInterface& bus, unsigned short) { LocalRead(bus, MakeFactoryInitBlock()); }

// Offset and length are ignored: the full block is built again for every range.
void QCmdPhysDrvFactoryInit::ReadRange(QBusInterface& bus, unsigned short, unsigned short, unsigned short handle) {
    Read(bus, handle);
}

// Uses the bus call that also reads the attributes. Selector 0 and the value 0x80 in the page
// argument make it write to the drive, so changing either constant changes the direction or the
// target of the transfer.
void QCmdPhysDrvFactoryInit::Write(QBusInterface& bus, unsigned short handle) {
    CommonWrite(bus, handle, true, [&](void* data) {
        return bus.SenseMnPAttributes(handle, GetDriveIndex(), kMnPFactorySelector, kMnPWriteToDrive, data);
    });
}

void QCmdPhysDrvMBR::Read(QBusInterface& bus, unsigned short) { LocalRead(bus, MakeMasterBootRecord()); }

void QCmdPhysDrvMBR::ReadRange(QBusInterface& bus, unsigned short, unsigned short, unsigned short handle) {
    Read(bus, handle);
}

// Addresses the drive by bus and target, not by drive index, and replaces block 0. The block that
// Read builds has an empty partition table, so writing it removes the entries the drive had.
void QCmdPhysDrvMBR::Write(QBusInterface& bus, unsigned short handle) {
    CommonWrite(bus, handle, true, [&](void* data) {
        return bus.WritePhysicalBlock(handle, GetBus(), GetTarget(), kFirstBlock, data, kLength);
    });
}

void QCmdPhysDrvBR::Read(QBusInterface& bus, unsigned short) { LocalRead(bus, MakeBootRecord()); }

void QCmdPhysDrvBR::ReadRange(QBusInterface& bus, unsigned short, unsigned short, unsigned short handle) {
    Read(bus, handle);
}

// Writes at the command's own block number, so unlike the master boot record this one need not
// land on block 0.
void QCmdPhysDrvBR::Write(QBusInterface& bus, unsigned short handle) {
    CommonWrite(bus, handle, true,
                [&](void* data) { return bus.WritePhysicalBlock(handle, bus_, target_, block_, data, kLength); });
}
