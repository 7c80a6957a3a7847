// The controller-command slots: one BMIC command or SCSI block each, with the
// composed detail words, block access, special inquiry, world-wide-name list,
// switch configuration and feature report.
#include "ControllerCommands.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "ControllerRegistry.h"
#include "NexaExports.h"
#include "Transport.h"

namespace nexa {
namespace {

// Divisor that turns a byte count into the block count a READ(10) or WRITE(10) carries: 512 bytes
// give 1 and 1024 give 2.
constexpr std::uint32_t kBlockSize = 512;
constexpr std::uint32_t kMinBlockTransfer = 512;
constexpr std::uint32_t kMaxBlockTransfer = 1024;
constexpr std::uint32_t kIdentifySize = 512;
constexpr std::uint32_t kParameterBlockSize = 512;
constexpr std::uint32_t kLogDrvStatusSize = 1024;
constexpr std::uint32_t kMnPAttributesSize = 212;
constexpr std::uint32_t kMnPParametersSize = 128;
constexpr std::uint32_t kSurfaceStatusSize = 1536;
constexpr std::uint32_t kLockSize = 4;
constexpr std::uint32_t kIdLogDrvExtendedSize = 68;
constexpr std::uint32_t kIdPhysDrvSize = 116;
constexpr std::uint32_t kExpansionConfigSize = 40;
constexpr std::uint32_t kReorderSize = 32;

// Stands for any negative number of seconds. Bit 31 is clear, so the flag below can still be added
// to it.
constexpr std::uint32_t kLockForever = 0x7FFFFFFF;
constexpr std::uint32_t kLockFlagBit = 0x80000000;
// Tested in the third argument of SenseMnPAttributes, where it turns the transfer from a read into
// a write.
constexpr std::uint8_t kMnPWriteBit = 0x80;

// Special inquiry: three 266-byte sections.
constexpr std::uint32_t kSpecialInquirySize = 802;
// The sections start at bytes 0, 266 and 532 of the answer. Together they take 798 of its 802
// bytes.
constexpr std::size_t kSectionSize = 266;
constexpr int kSections = 3;
// Index into the 512-byte answer of IdentifyController, compared there with FIBRE_DAUGHTERCARD.
constexpr std::size_t kDaughterCardByte = 113;

// World-wide-name list.
constexpr std::uint32_t kWwnHeaderSize = 8;
constexpr std::size_t kWwnEntrySize = 16;

// Feature report.
constexpr std::uint32_t kFeatureReportSize = 8760;
constexpr std::size_t kFeatureRowsOffset = 4;
// Whole rows that fit behind the four leading bytes. The division rounds down, so a row cut off by
// the end of the report is not counted.
constexpr std::size_t kFeatureMaxRows = (kFeatureReportSize - kFeatureRowsOffset) / kFeatureRowSize;
// Offset inside one row, not inside the report, of the 16-bit word that ReportFeatures converts to
// host order.
constexpr std::size_t kFeatureWordOffset = 8;

// Switch configuration.
constexpr std::size_t kSwitchWordOffsets[] = {2, 16};
constexpr std::uint8_t kBufferModeData = 1;
constexpr std::uint8_t kSwitchBufferId = 1;
// With the two-second delay below, a switch that stays not ready holds the caller for about 240
// seconds, plus the time the polls themselves take.
constexpr int kReadyPolls = 120;
constexpr unsigned kReadyPollDelaySec = 2;
// The one result of TestUnitReady that keeps WriteSwitchConfiguration polling; success and every
// other failure end the wait.
constexpr IFACERESULT kNotReadyYet = 2;

// Moves the details word and the unit number to the end, so that they can default to zero for
// commands aimed at the controller itself. Logical drive commands put the drive in `lun`;
// IdentifyPhysicalDrive2 and PassThroughSpecialInquiry put it in `details` instead.
IFACERESULT Bmic(NEXA_HANDLE h, std::uint8_t command, void* buffer, std::uint32_t size, std::uint32_t direction,
                 std::uint32_t details = 0, std::uint8_t lun = 0) {
    return Iface_BmicCommand(h, command, details, lun, buffer, size, direction);
}

// One block transfer carries between one and two blocks.
bool IsBlockTransferSize(std::uint16_t size) { return size >= kMinBlockTransfer && size <= kMaxBlockTransfer; }

// READ(10) or WRITE(10) of `size` bytes from `block`.
void FillBlockCdb(std::uint8_t (&cdb)[10], std::uint8_t command, std::uint32_t block, std::uint16_t size) {
    // Bytes 1, 6 and 9 are not written here, so the caller must pass a zeroed array. Bytes 2-5
    // take the block address and bytes 7-8 the length in blocks, not in bytes.
    cdb[0] = command;
    ConvertValueToLittleEndian(cdb + 2, 4, block);
    ConvertValueToLittleEndian(cdb + 7, 2, size / kBlockSize);
}

// Clears an answer buffer before a command, so that bytes the command does not fill read as zero
// instead of as the caller's old data. A null buffer is skipped.
void ZeroFill(void* buffer, std::size_t size) {
    if (buffer != nullptr) std::memset(buffer, 0, size);
}

// Exchanges bytes 2 and 3, and bytes 16 and 17. The exchange is its own inverse, which lets one
// helper serve both the read and the write. The buffer must not be null; both callers check that
// first.
void SwapSwitchWords(void* buffer) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    for (std::size_t off : kSwitchWordOffsets) std::swap(p[off], p[off + 1]);
}

// Both directions share one command layout and differ in opcode and direction only. The whole
// configuration moves in one transfer, so the length in the command block and the length given to
// the transport must stay the same constant.
IFACERESULT SendSwitchBuffer(NEXA_HANDLE h, std::uint8_t opcode, void* buffer, std::uint32_t direction) {
    const ControllerContext* c = PointerFromCtlrHandle(h);
    if (c == nullptr) return kNexaResultFailed;
    // The initialiser zeroes the seven bytes not named, among them the buffer offset in bytes 3-5,
    // so the transfer starts at the beginning of the buffer.
    std::uint8_t cdb[10] = {opcode, kBufferModeData, kSwitchBufferId};
    ConvertValueToLittleEndian(cdb + 6, 3, kSwitchConfigurationSize);
    return Iface_SendSCSICommandToController(c->hInfoMgr, c->dwInterfaceType, cdb, sizeof cdb, buffer,
                                             kSwitchConfigurationSize, kHostScsiFlags, direction, nullptr);
}

// One section of the special inquiry passes when it answered an inquiry-type command
// with good status, or with a check condition that carries no error.
bool SectionPasses(const std::uint8_t* section) {
    // Status 2 is a check condition; sense keys 0 (no sense) and 6 (unit attention) are let
    // through with it. Code 0x12 with status 2 and key 6 passes, while key 5 does not. A section
    // of zeros passes too, since both its status and its code are accepted.
    const std::uint8_t code = section[4], status = section[5], key = section[7];
    const bool statusOk = status == 0 || (status == 2 && (key == 0 || key == 6));
    return statusOk && (code == 0x00 || code == 0x12 || code == 0x22);
}

// Keys 2 (not ready) and 3 (medium error) give 1, every other key gives 2.
ESCSIDEVICESTATUS PassThroughSpecialInquirySCSICheckConditionToDeviceStatus(std::uint8_t key) {
    return key == 2 || key == 3 ? 1 : 2;
}

// The sense key is looked at only under a check condition. Status 2 with key 3 gives 1, status 8
// gives 2 whatever the key byte holds, and a good status with an unexpected command code also
// gives 2.
ESCSIDEVICESTATUS PassThroughSpecialInquirySCSISenseToDeviceStatus(const std::uint8_t* section) {
    if (SectionPasses(section)) return 0;
    return section[5] == 2 ? PassThroughSpecialInquirySCSICheckConditionToDeviceStatus(section[7]) : 2;
}

}  // namespace

std::uint32_t blockNumberFromDriveNumber(NEXA_HANDLE controller, std::uint8_t drive) {
    // An unknown handle is not reported here: it takes the shifted form, and the failure is left
    // to the command that uses the word.
    const ControllerContext* c = PointerFromCtlrHandle(controller);
    if (c != nullptr && c->dwInterfaceType == kNexaInterfaceFibreArray) return drive;
    // Widened before the shift, because a byte promotes to a signed int and drive 128 or above
    // would then reach the sign bit. Drive 3 gives 0x03000000.
    return std::uint32_t{drive} << 24;
}

// Goes out as a SCSI command block, unlike BMICReadLogDrv and BMICWriteLogDrv. A size outside the
// limits or an unknown handle fails before anything is sent. `command` and `direction` must agree,
// since neither is derived from the other.
IFACERESULT AccessLogDrv(NEXA_HANDLE controller, std::uint8_t drive, std::uint32_t block, void* buffer,
                         std::uint16_t size, std::uint8_t command, std::uint32_t direction) {
    if (!IsBlockTransferSize(size)) return kNexaResultFailed;
    const ControllerContext* c = PointerFromCtlrHandle(controller);
    if (c == nullptr) return kNexaResultFailed;
    std::uint8_t cdb[10] = {};
    FillBlockCdb(cdb, command, block, size);
    return Iface_SendSCSICommandToLogicalDrive(c->hInfoMgr, c->dwInterfaceType, drive, cdb, sizeof cdb, buffer, size,
                                               kHostScsiFlags, direction, nullptr);
}

// Same checks and command block as AccessLogDrv, but the transport is given a bus and target, so
// the block number counts on the physical device and not within a logical drive.
IFACERESULT AccessPhysicalBlock(NEXA_HANDLE controller, std::uint8_t bus, std::uint8_t target, std::uint32_t block,
                                void* buffer, std::uint16_t size, std::uint8_t command, std::uint32_t direction) {
    if (!IsBlockTransferSize(size)) return kNexaResultFailed;
    const ControllerContext* c = PointerFromCtlrHandle(controller);
    if (c == nullptr) return kNexaResultFailed;
    std::uint8_t cdb[10] = {};
    FillBlockCdb(cdb, command, block, size);
    return Iface_SendSCSICommandToPhysicalDevice(c->hInfoMgr, c->dwInterfaceType, bus, target, cdb, sizeof cdb, buffer,
                                                 size, kHostScsiFlags, direction, nullptr);
}

// Carries no data; the direction is only a formality with a null buffer and zero length.
// WriteSwitchConfiguration relies on the exact result value to tell a busy switch from a finished
// one.
IFACERESULT TestUnitReady(NEXA_HANDLE controller) {
    const ControllerContext* c = PointerFromCtlrHandle(controller);
    if (c == nullptr) return kNexaResultFailed;
    std::uint8_t cdb[6] = {SCSI_TEST_UNIT_READY};
    return Iface_SendSCSICommandToController(c->hInfoMgr, c->dwInterfaceType, cdb, sizeof cdb, nullptr, 0,
                                             kHostScsiFlags, kDirectionRead, nullptr);
}

}  // namespace nexa

using namespace nexa;

extern "C" {

// The caller's buffer must hold 512 bytes. As in the other slots without a size argument, the
// length is fixed here and the caller cannot shorten it.
IFACERESULT IdentifyLogicalDrive(NEXA_HANDLE h, std::uint8_t drive, void* buffer) {
    return Bmic(h, ID_LOGDRV, buffer, kIdentifySize, kDirectionRead, 0, drive);
}

// The buffer is cleared first, so it loses its earlier contents even when the command fails.
IFACERESULT IdentifyController(NEXA_HANDLE h, void* buffer) {
    ZeroFill(buffer, kIdentifySize);
    return Bmic(h, ID_CONTROLLER, buffer, kIdentifySize, kDirectionRead);
}

// Needs a 1024-byte buffer, twice that of IdentifyLogicalDrive.
IFACERESULT SenseLogDrvStatus(NEXA_HANDLE h, std::uint8_t drive, void* buffer) {
    return Bmic(h, SENSE_LOGDRV_STATUS, buffer, kLogDrvStatusSize, kDirectionRead, 0, drive);
}

IFACERESULT ReadLogDrv(NEXA_HANDLE h, std::uint8_t drive, std::uint32_t block, void* buffer, std::uint16_t size) {
    return AccessLogDrv(h, drive, block, buffer, size, SCSI_READ10, kDirectionRead);
}

IFACERESULT WriteLogDrv(NEXA_HANDLE h, std::uint8_t drive, std::uint32_t block, void* buffer, std::uint16_t size) {
    return AccessLogDrv(h, drive, block, buffer, size, SCSI_WRITE10, kDirectionWrite);
}

IFACERESULT SenseConfiguration(NEXA_HANDLE h, std::uint8_t drive, void* buffer) {
    ZeroFill(buffer, kParameterBlockSize);
    return Bmic(h, SENSE_CONFIG, buffer, kParameterBlockSize, kDirectionRead, 0, drive);
}

// Sends the full 512 bytes, the same size SenseConfiguration returns, so the caller must fill the
// whole block and not just the fields it changes.
IFACERESULT SetConfiguration(NEXA_HANDLE h, std::uint8_t drive, void* buffer) {
    return Bmic(h, SET_CONFIG, buffer, kParameterBlockSize, kDirectionWrite, 0, drive);
}

IFACERESULT ChangeConfiguration(NEXA_HANDLE h, std::uint8_t drive, void* buffer) {
    return Bmic(h, CHANGE_CONFIG, buffer, kParameterBlockSize, kDirectionWrite, 0, drive);
}

IFACERESULT SetControllerParams(NEXA_HANDLE h, void* buffer) {
    return Bmic(h, SET_CTLR_PARAMS, buffer, kParameterBlockSize, kDirectionWrite);
}

IFACERESULT SenseControllerParams(NEXA_HANDLE h, void* buffer) {
    return Bmic(h, SENSE_CTLR_PARAMS, buffer, kParameterBlockSize, kDirectionRead);
}

IFACERESULT SetCacheConfiguration(NEXA_HANDLE h, void* buffer) {
    return Bmic(h, SET_CACHE_CONFIG, buffer, kParameterBlockSize, kDirectionWrite);
}

IFACERESULT SenseCacheStatus(NEXA_HANDLE h, void* buffer) {
    ZeroFill(buffer, kParameterBlockSize);
    return Bmic(h, SENSE_CACHE_STATUS, buffer, kParameterBlockSize, kDirectionRead);
}

// The three bytes land in bits 24-31, 16-23 and 8-15, and the low byte stays zero: 1, 2 and 0x83
// give 0x01028300. That last value has bit 7 set, so the 212 bytes are sent from the buffer
// instead of being read into it.
IFACERESULT SenseMnPAttributes(NEXA_HANDLE h, std::uint8_t a, std::uint8_t b, std::uint8_t c, void* buffer) {
    const std::uint32_t details = (std::uint32_t{a} << 24) | (std::uint32_t{b} << 16) | (std::uint32_t{c} << 8);
    return Bmic(h, SENSE_MnP_STATUS, buffer, kMnPAttributesSize, (c & kMnPWriteBit) ? kDirectionWrite : kDirectionRead,
                details);
}

// Any nonzero flag makes this a write, and the flag also travels in the low byte: parameter 5 with
// flag 1 gives 0x05000001.
IFACERESULT ManageMnPParameters(NEXA_HANDLE h, std::uint8_t parameter, std::uint8_t flag, void* buffer) {
    const std::uint32_t details = (std::uint32_t{parameter} << 24) | flag;
    return Bmic(h, MnP_PARAM_CONTROL, buffer, kMnPParametersSize, flag != 0 ? kDirectionWrite : kDirectionRead,
                details);
}

IFACERESULT ReadPhysicalBlock(NEXA_HANDLE h, std::uint8_t bus, std::uint8_t target, std::uint32_t block, void* buffer,
                              std::uint16_t size) {
    return AccessPhysicalBlock(h, bus, target, block, buffer, size, SCSI_READ10, kDirectionRead);
}

IFACERESULT WritePhysicalBlock(NEXA_HANDLE h, std::uint8_t bus, std::uint8_t target, std::uint32_t block, void* buffer,
                               std::uint16_t size) {
    return AccessPhysicalBlock(h, bus, target, block, buffer, size, SCSI_WRITE10, kDirectionWrite);
}

// The second argument goes above the first: a = 1 and b = 2 give 0x0201.
IFACERESULT SenseBusParameters(NEXA_HANDLE h, std::uint8_t a, std::uint8_t b, void* buffer) {
    const std::uint32_t details = (std::uint32_t{b} << 8) | a;
    return Bmic(h, SENSE_BUS_PARAMS, buffer, kParameterBlockSize, kDirectionRead, details);
}

IFACERESULT SenseSubsystemInfo(NEXA_HANDLE h, void* buffer) {
    return Bmic(h, SENSE_SUBSYSTEM_INFO, buffer, kParameterBlockSize, kDirectionRead);
}

IFACERESULT SenseSurfaceStatus(NEXA_HANDLE h, void* buffer) {
    return Bmic(h, SENSE_SURFACE_STATUS, buffer, kSurfaceStatusSize, kDirectionRead);
}

IFACERESULT SetDriveTrayLEDs(NEXA_HANDLE h, void* buffer) {
    return Bmic(h, SET_DRIVETRAY_LEDS, buffer, kParameterBlockSize, kDirectionWrite);
}

IFACERESULT SenseDriveTrayLEDs(NEXA_HANDLE h, void* buffer) {
    return Bmic(h, SENSE_DRIVETRAY_LEDS, buffer, kParameterBlockSize, kDirectionRead);
}

// A negative time becomes the largest 31-bit value, and the flag takes bit 31, which no
// non-negative time can reach. Thirty seconds with the flag give 0x8000001E. Four bytes come back
// in `buffer` whatever the arguments.
IFACERESULT LockManagement(NEXA_HANDLE h, std::int32_t seconds, std::uint8_t flag, void* buffer) {
    std::uint32_t details = seconds < 0 ? kLockForever : static_cast<std::uint32_t>(seconds);
    if (flag != 0) details |= kLockFlagBit;
    return Bmic(h, LOCK_MANAGEMENT, buffer, kLockSize, kDirectionRead, details);
}

IFACERESULT IdentifyLogicalDriveExtended(NEXA_HANDLE h, std::uint8_t drive, void* buffer) {
    return Bmic(h, ID_LOGDRVEXTND, buffer, kIdLogDrvExtendedSize, kDirectionRead, 0, drive);
}

// The drive travels in the details word and not as the unit number, in the form that suits the
// controller type.
IFACERESULT IdentifyPhysicalDrive2(NEXA_HANDLE h, std::uint8_t drive, void* buffer) {
    return Bmic(h, ID_PHYSDRV, buffer, kIdPhysDrvSize, kDirectionRead, blockNumberFromDriveNumber(h, drive));
}

IFACERESULT SenseRedControllerParams(NEXA_HANDLE h, void* buffer) {
    return Bmic(h, SENSE_RED_CTLR_PARAMS, buffer, kParameterBlockSize, kDirectionRead);
}

IFACERESULT SetRedControllerParams(NEXA_HANDLE h, void* buffer) {
    return Bmic(h, SET_RED_CTLR_PARAMS, buffer, kParameterBlockSize, kDirectionWrite);
}

// `answer` and `status` may each be null. A successful result says only that the command ran; the
// state of the device is in `*status`.
IFACERESULT PassThroughSpecialInquiry(NEXA_HANDLE h, std::uint8_t drive, void* answer, ESCSIDEVICESTATUS* status) {
    std::uint8_t buffer[kSpecialInquirySize] = {};
    const IFACERESULT result = Bmic(h, PASS_THROUGH_SPECIAL_INQUIRY, buffer, sizeof buffer, kDirectionRead,
                                    blockNumberFromDriveNumber(h, drive));
    if (answer != nullptr) {
        // Condensed whatever the result, from what the command left in the buffer.
        auto* out = static_cast<std::uint8_t*>(answer);
        // The answer takes 113 bytes. From sections 0 and 2 come 8 and 16 bytes lying 8 and 16
        // bytes past the type byte's position, where standard INQUIRY data keeps vendor and
        // product; section 2 starts at 532, hence 554 and 562. The last 64 bytes come from section
        // 1, at 266 + 18.
        out[0] = buffer[14] & c_bDeviceTypeMask;
        std::memcpy(out + 1, buffer + 22, 8);
        std::memcpy(out + 9, buffer + 30, 16);
        std::memcpy(out + 25, buffer + 554, 8);
        std::memcpy(out + 33, buffer + 562, 16);
        std::memcpy(out + 49, buffer + 284, 64);
    }
    // `*status` is left as it was when the command fails, so the caller must check the result
    // before reading it.
    if (result != kNexaResultSuccess) return result;
    // Stops at the first section that does not pass, so `*status` holds that section's value, or 0
    // when all three pass.
    for (int s = 0; s < kSections; ++s) {
        const ESCSIDEVICESTATUS st = PassThroughSpecialInquirySCSISenseToDeviceStatus(buffer + s * kSectionSize);
        if (status != nullptr) *status = st;
        if (st != 0) break;
    }
    return result;
}

IFACERESULT SenseExpansionConfiguration(NEXA_HANDLE h, void* buffer) {
    return Bmic(h, SENSE_EXPANSION_CONFIGURATION, buffer, kExpansionConfigSize, kDirectionRead);
}

IFACERESULT BackgroundActivityControl(NEXA_HANDLE h, std::uint8_t mode) {
    // Only the two modes have a command byte; nothing else goes to the controller.
    if (mode > 1) return kNexaResultFailed;
    return Bmic(h, mode == 0 ? PAUSE_BACKGROUND_ACTIVITY : RESUME_BACKGROUND_ACTIVITY, nullptr, 0, kDirectionWrite);
}

IFACERESULT ReadServerNameMapping(NEXA_HANDLE h, void* buffer, std::uint32_t size) {
    return Bmic(h, READ_CONNECTION_NAME, buffer, size, kDirectionRead);
}

IFACERESULT WriteServerNameMapping(NEXA_HANDLE h, void* buffer, std::uint32_t size) {
    return Bmic(h, WRITE_CONNECTION_NAME, buffer, size, kDirectionWrite);
}

// Asks twice: the header alone tells how many entries there are, then a second command fetches
// header and entries. Three entries make the second transfer 3 * 16 + 8 = 56 bytes.
IFACERESULT GetWorldWideNameList(NEXA_HANDLE h, void* answer) {
    std::uint8_t header[kWwnHeaderSize] = {};
    IFACERESULT result = Bmic(h, RETURN_LOGGED_IN_DEVICES, header, sizeof header, kDirectionRead);
    if (result != kNexaResultSuccess) return result;
    // The controller's counts are bounded by the list buffer, the second by the first.
    const std::uint32_t asked = std::min<std::uint32_t>(ReadBigEndian32(header), kWorldWideNameListMaxEntries);
    // Must stay large enough for the header and the maximum number of entries, because the bound
    // on `asked` is what keeps the transfer inside it.
    std::uint8_t list[kWorldWideNameListSize] = {};
    result = Bmic(h, RETURN_LOGGED_IN_DEVICES, list, asked * kWwnEntrySize + kWwnHeaderSize, kDirectionRead);
    if (result != kNexaResultSuccess || answer == nullptr) return result;
    // The number can change between the two commands. A larger second count is cut to what was
    // asked for, a smaller one is taken as it is.
    const std::uint32_t count = std::min(ReadBigEndian32(list), asked);
    auto* out = static_cast<std::uint8_t*>(answer);
    // The count is stored in host order; bytes 4-7 of the answer are not written, and the entries
    // follow from byte 8 exactly as received.
    std::memcpy(out, &count, sizeof count);
    std::memcpy(out + kWwnHeaderSize, list + kWwnHeaderSize, count * kWwnEntrySize);
    return result;
}

// Here the block number is the details word and the drive the unit number, and the length stays in
// bytes. The size limits are those of AccessLogDrv.
IFACERESULT BMICReadLogDrv(NEXA_HANDLE h, std::uint8_t drive, std::uint32_t block, void* buffer, std::uint16_t size) {
    if (!IsBlockTransferSize(size)) return kNexaResultFailed;
    return Bmic(h, READ_LOGDRV, buffer, size, kDirectionRead, block, drive);
}

IFACERESULT BMICWriteLogDrv(NEXA_HANDLE h, std::uint8_t drive, std::uint32_t block, void* buffer, std::uint16_t size) {
    if (!IsBlockTransferSize(size)) return kNexaResultFailed;
    return Bmic(h, WRITE_LOGDRV, buffer, size, kDirectionWrite, block, drive);
}

// A failed identify also gives 0, so the caller cannot tell it from a controller without the card.
int isCISSFCDaughterBoardInstalled(NEXA_HANDLE h) {
    std::uint8_t buffer[kIdentifySize] = {};
    return IdentifyController(h, buffer) == kNexaResultSuccess && buffer[kDaughterCardByte] == FIBRE_DAUGHTERCARD;
}

IFACERESULT ReadSwitchConfiguration(NEXA_HANDLE h, void* buffer) {
    if (buffer == nullptr) return kNexaResultFailed;
    const IFACERESULT result = SendSwitchBuffer(h, SCSI_READ_BUFFER, buffer, kDirectionRead);
    // Swapped only after a good read, which gives the caller the two words in host order; after a
    // failure the buffer is not converted.
    if (result == kNexaResultSuccess) SwapSwitchWords(buffer);
    return result;
}

IFACERESULT WriteSwitchConfiguration(NEXA_HANDLE h, void* buffer) {
    if (buffer == nullptr) return kNexaResultFailed;
    SwapSwitchWords(buffer);  // the caller's buffer stays in wire order
    const IFACERESULT result = SendSwitchBuffer(h, SCSI_WRITE_BUFFER, buffer, kDirectionWrite);
    if (result == kNexaResultSuccess) {
        // The wait starts only after an accepted write and ends at the first answer other than not
        // ready. Its outcome is not returned: the function reports the write's success even when
        // the polls run out.
        for (int i = 0; i < kReadyPolls && TestUnitReady(h) == kNotReadyYet; ++i) sleep(kReadyPollDelaySec);
    }
    return result;
}

IFACERESULT ReorderLogicalDrives(NEXA_HANDLE h, void* buffer) {
    return Bmic(h, REORDER_LOGICAL_DRIVES, buffer, kReorderSize, kDirectionWrite);
}

// `*rowCount` is the room in `rows` on entry and the number of rows stored on return. It is
// lowered when the controller reports fewer and never raised, so a full array does not show
// whether there were more.
IFACERESULT ReportFeatures(NEXA_HANDLE h, std::uint32_t* rowCount, void* rows) {
    std::uint8_t report[kFeatureReportSize] = {};
    const IFACERESULT result = Bmic(h, REPORT_FEATURES, report, sizeof report, kDirectionRead);
    // A null pointer still lets the command run and returns its result, but nothing is stored.
    if (result != kNexaResultSuccess || rowCount == nullptr || rows == nullptr) return result;
    // The report opens with the length of its rows in bytes; dividing gives whole rows, and the
    // cap keeps a larger length from reading past the local buffer.
    const std::size_t reported = std::min(ReadBigEndian16(report) / kFeatureRowSize, kFeatureMaxRows);
    if (*rowCount > reported) *rowCount = static_cast<std::uint32_t>(reported);
    auto* out = static_cast<std::uint8_t*>(rows);
    for (std::uint32_t r = 0; r < *rowCount; ++r) {
        std::uint8_t* row = out + kFeatureRowSize * r;
        std::memcpy(row, report + kFeatureRowsOffset + kFeatureRowSize * r, kFeatureRowSize);
        // Converted in the caller's copy, with memcpy because the row may not be aligned for a
        // 16-bit access. The other bytes of the row stay as the controller sent them.
        const std::uint16_t word = ReadBigEndian16(row + kFeatureWordOffset);
        std::memcpy(row + kFeatureWordOffset, &word, sizeof word);
    }
    return kNexaResultSuccess;
}

// Takes a full 512-byte block from the caller, like the other parameter writes.
IFACERESULT SetSurfaceDelay(NEXA_HANDLE h, void* buffer) {
    return Bmic(h, SET_SURFACE_DELAY, buffer, kParameterBlockSize, kDirectionWrite);
}

}  // extern "C"
