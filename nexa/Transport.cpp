// BMIC and SCSI transport of libNexa.
#include "Transport.h"

#include <unistd.h>

#include <cstring>

#include "ControllerRegistry.h"
#include "HandleCache.h"
#include "InfoManager.h"

// The maps below rewrite this word as attempts finish, so after retries it describes the last
// attempt. An INFOMGR_STATUS_NOT_FOUND leaves the earlier value standing.
COMMANDRESULT crLastError = kNexaLastErrorNone;

namespace nexa {
namespace {

// Sense-data fields (fixed format).
constexpr int kSenseResponseCode = 0;
// The key is only the low four bits of this byte, so readers mask it with 0x0F.
constexpr int kSenseKeyByte = 2;
// First of four bytes, 3 to 6.
constexpr int kSenseInformation = 3;
constexpr int kSenseAsc = 12;
constexpr int kSenseAscq = 13;

// SCSI status bytes.
constexpr std::uint8_t kStatusGood = 0;
constexpr std::uint8_t kStatusCheckCondition = 2;
constexpr std::uint8_t kStatusConditionMet = 4;
constexpr std::uint8_t kStatusBusy = 8;
constexpr std::uint8_t kStatusReservationConflict = 24;

constexpr ParsedStatus kPass{kNexaResultSuccess, false, false};
// The fallback of the maps below: an answer they do not recognise fails at once, without another
// attempt.
constexpr ParsedStatus kFailSevere{kNexaResultExtended, false, true};

// Reached for additional sense code 0x20 alone. Qualifiers 1 to 3 tell refusals of access or key
// apart; others, 0 included, give the general severe failure.
ParsedStatus ParseScsiAdditionalSenseCodeQualifier(std::uint8_t ascq) {
    switch (ascq) {
        case 1:
        case 2: return {kNexaResultAccessDenied, false, true};
        case 3: return {kNexaResultKeyRefused, false, true};
        default: return kFailSevere;
    }
}

ParsedStatus ParseScsiAdditionalSenseCode(std::uint8_t asc, std::uint8_t ascq) {
    switch (asc) {
        case 0x04:  // logical unit not ready
            // The one additional sense code here that asks for a retry, since the unit may become
            // ready between attempts.
            return {kNexaResultExtended, true, true};
        case 0x1D: return {kNexaResultInvalidCommand, false, true};
        case 0x20: return ParseScsiAdditionalSenseCodeQualifier(ascq);
        case 0x25: return {kNexaResultNoLogicalDrive, false, true};
        case 0x3A:  // medium not present
            // Not severe, so the last error becomes kNexaLastErrorMinor while the result still
            // reports a failure.
            return {kNexaResultNoPhysicalDevice, false, false};
        default: return kFailSevere;
    }
}

// Maps the sense key and goes on to the additional codes only for keys 2, 4 and 5. For example,
// key 5 with additional code 0x25 gives kNexaResultNoLogicalDrive, while key 6 is retried whatever
// the additional codes say.
ParsedStatus ParseScsiSenseKey(const std::uint8_t* sense) {
    const std::uint8_t key = sense[kSenseKeyByte] & 0x0F;
    switch (key) {
        case 0:
        // No sense and recovered error both pass, which leaves the verdict to the command status.
        case 1: return kPass;
        case 2:
        case 4:
        case 5: return ParseScsiAdditionalSenseCode(sense[kSenseAsc], sense[kSenseAscq]);
        case 3: return {kNexaResultNoPhysicalDevice, false, true};
        case 6:  // unit attention
            return {kNexaResultExtended, true, true};
        default: return kFailSevere;
    }
}

// Command status 0, 1 and 2 pass; the retry output of the original map is not used.
IFACERESULT ParseCommandStatus(std::uint16_t commandStatus) {
    if (commandStatus <= 2) {
        crLastError = kNexaLastErrorNone;
        return kNexaResultSuccess;
    }
    crLastError = kNexaLastErrorSevere;
    return kNexaResultExtended;
}

// One transport loop over a request record R of control code `code`.
template <typename Request, typename Prepare>
IFACERESULT RunTransport(INFOMGR_HANDLE handle, IM_LONG code, std::uint32_t direction, int attempts, Request& request,
                         std::uint8_t* sense, Prepare prepare, SCSIRETURNINFO* info) {
    // Would be returned as it is if attempts were zero or less; both callers pass 60.
    IFACERESULT result = kNexaResultSuccess;
    bool retry = true;
    // Counts busy answers over the whole command, not just consecutive ones. A device that answers
    // nothing but busy gets three sends with two pauses of 2 seconds between them, then fails.
    int busyAnswers = 0;
    // A retryable answer other than busy can use up all 60 attempts, which adds about two minutes
    // of pauses to the time the commands themselves take.
    while (retry && attempts-- > 0) {
        // Each attempt starts from the caller's request, not the previous answer.
        std::memset(sense, 0, kSenseBufferSize);
        prepare(request);
        const INFOMGR_STATUS status = im::Control(handle, code, direction, &request, sizeof request);
        // INFOMGR_STATUS_BUFFER_LARGER counts as delivered, so the device's own status decides the
        // outcome. Any other status means the control call failed; the device fields are then not
        // consulted and nothing is sent again.
        if (status != INFOMGR_STATUS_SUCCESS && status != INFOMGR_STATUS_BUFFER_LARGER) {
            result = mapInfoManagerStatusToIfaceResult(status);
            retry = false;
        } else {
            const ParsedStatus p =
                mapInfoManagerBmicOrSCSIResultToIfaceResult(request.bDeviceStatus, request.wCommandStatus, sense);
            result = p.result;
            retry = p.retry;
            // A device that stays busy fails the command without a pause after its last answer.
            if (request.bDeviceStatus == kStatusBusy && ++busyAnswers >= MAX_BUSY_RETRY_TIMES) retry = false;
        }
        // Filled on each failed attempt and not cleared by a later success, so a caller must check
        // the result before reading it.
        if (result != kNexaResultSuccess && info != nullptr) fillScsiReturnInfo(info, sense);
        if (retry) sleep(DELAY_SEC_BETWEEN_RETRIES);
    }
    // When the attempts run out, this is the failure mapped from the last answer.
    return result;
}

}  // namespace

// RunTransport comes here only when the control call itself failed. For the statuses under default
// the last error is reset to none, so the returned result alone tells the caller of the failure.
IFACERESULT mapInfoManagerStatusToIfaceResult(INFOMGR_STATUS status) {
    switch (status) {
        case INFOMGR_STATUS_SUCCESS: crLastError = kNexaLastErrorNone; return kNexaResultSuccess;
        case INFOMGR_STATUS_NOT_FOUND: return kNexaResultNoDevice;  // last error as it was
        case INFOMGR_STATUS_DEVICE_ERROR: crLastError = kNexaLastErrorSevere; return kNexaResultExtended;
        default:
            // 1, 2, the listed failures, and also 3, 0x80000000 and unknown values: a
            // status that says nothing of success never counts as one.
            crLastError = kNexaLastErrorNone;
            return kNexaResultFailed;
    }
}

// Sense is read only for device status 1 and check condition, and must then hold at least 14
// bytes, as the qualifier is byte 13.
ParsedStatus ParseScsiStatus(std::uint8_t deviceStatus, const std::uint8_t* sense) {
    switch (deviceStatus) {
        case kStatusGood: return kPass;
        case 1:
        case kStatusCheckCondition: return ParseScsiSenseKey(sense);
        case kStatusConditionMet: return kFailSevere;
        // A command the device did not carry out is never done: busy is asked
        // again as unit attention is, a reservation held by another initiator
        // fails at once.
        case kStatusBusy: return {kNexaResultExtended, true, true};
        case kStatusReservationConflict: return kFailSevere;
        default: return kFailSevere;
    }
}

// Works in two stages: the device status comes first, and the command status counts only if the
// device stage passed. Device status 2 with sense key 6 gives a retry whatever the command status
// is; device status 0 with command status 5 ends as kNexaResultExtended with a severe last error.
ParsedStatus mapInfoManagerBmicOrSCSIResultToIfaceResult(std::uint8_t deviceStatus, std::uint16_t commandStatus,
                                                         const std::uint8_t* sense) {
    ParsedStatus p = ParseScsiStatus(deviceStatus, sense);
    if (p.result != kNexaResultSuccess) {
        crLastError = p.severe ? kNexaLastErrorSevere : kNexaLastErrorMinor;
        return p;
    }
    // Here p is a copy of kPass, so retry stays false and a bad command status is final.
    p.result = ParseCommandStatus(commandStatus);
    return p;
}

// Writes all ten bytes of the structure, so the caller need not clear it first. Both pointers must
// be valid; RunTransport tests info for null before calling.
void fillScsiReturnInfo(SCSIRETURNINFO* info, const std::uint8_t* sense) {
    info->abZero[0] = 0;
    info->abZero[1] = 0;
    info->bResponseCode = sense[kSenseResponseCode];
    info->bSenseKey = sense[kSenseKeyByte] & 0x0F;
    // Copied byte for byte from sense bytes 3 to 6, with no change of byte order.
    std::memcpy(info->abInformation, sense + kSenseInformation, sizeof info->abInformation);
    info->bAsc = sense[kSenseAsc];
    info->bAscq = sense[kSenseAscq];
}

// Takes a library handle and resolves it to the controller's context, unlike the SCSI functions,
// which take information manager handles. The same buffer serves every attempt, so it must stay
// valid until the call returns.
IFACERESULT Iface_BmicCommand(NEXA_HANDLE controller, std::uint8_t command, std::uint32_t details, std::uint8_t lun,
                              void* buffer, std::uint32_t size, std::uint32_t direction) {
    const ControllerContext* context = PointerFromCtlrHandle(controller);
    if (context == nullptr) return kNexaResultFailed;
    // The request points at this local buffer and prepare captures it by reference, so neither may
    // be kept beyond this call.
    std::uint8_t sense[kSenseBufferSize];
    INFOMGR_BMIC_REQUEST request{};
    auto prepare = [&](INFOMGR_BMIC_REQUEST& r) {
        // Also clears the status fields left by the previous attempt, which the assignments below
        // do not touch.
        r = INFOMGR_BMIC_REQUEST{};
        r.bCommand = command;
        r.dwDetails = details;
        r.bLUN = lun;
        r.pIOBuffer = buffer;
        r.dwIOBufferSize = size;
        r.dwTimeoutInSec = COMMAND_TIMEOUT_VALUE;
        r.pBMICResult = sense;
        r.dwBMICResultSize = kSenseBufferSize;
    };
    // No return information is asked for: BMIC callers get the result and the last error, not the
    // sense fields.
    return RunTransport(context->hInfoMgr, kInfoMgrControlBmic, direction, MAX_BMIC_RETRY_TIMES, request, sense,
                        prepare, nullptr);
}

// The common end of the three SCSI entry points below. It expects a handle that already addresses
// the target; info may be null if the caller does not want the sense fields.
IFACERESULT SendScsiCommandToDevice(INFOMGR_HANDLE device, std::uint32_t /*interfaceType*/, const void* cdb,
                                    std::uint8_t cdbLength, void* buffer, std::uint32_t size, std::uint32_t flags,
                                    std::uint32_t direction, SCSIRETURNINFO* info) {
    std::uint8_t sense[kSenseBufferSize];
    INFOMGR_SCSI_REQUEST request{};
    auto prepare = [&](INFOMGR_SCSI_REQUEST& r) {
        r = INFOMGR_SCSI_REQUEST{};
        // The request field is not const, hence the cast; this code does not write through the
        // pointer.
        r.pCDB = const_cast<void*>(cdb);
        r.bCDBSize = cdbLength;
        r.pIOBuffer = buffer;
        r.dwIOBufferSize = size;
        r.dwHostSCSIFlags = flags;
        r.dwTimeoutInSec = COMMAND_TIMEOUT_VALUE;
        r.pSCSIResult = sense;
        r.dwSCSIResultSize = kSenseBufferSize;
    };
    return RunTransport(device, kInfoMgrControlScsi, direction, MAX_SCSI_RETRY_TIMES, request, sense, prepare, info);
}

// The controller's own handle is the target, so no lookup is needed.
IFACERESULT Iface_SendSCSICommandToController(INFOMGR_HANDLE controller, std::uint32_t interfaceType, const void* cdb,
                                              std::uint8_t cdbLength, void* buffer, std::uint32_t size,
                                              std::uint32_t flags, std::uint32_t direction, SCSIRETURNINFO* info) {
    return SendScsiCommandToDevice(controller, interfaceType, cdb, cdbLength, buffer, size, flags, direction, info);
}

// Turns bus and target into a device handle before sending; if the lookup fails, no command is
// sent.
IFACERESULT Iface_SendSCSICommandToPhysicalDevice(INFOMGR_HANDLE controller, std::uint32_t interfaceType,
                                                  std::uint8_t bus, std::uint8_t target, const void* cdb,
                                                  std::uint8_t cdbLength, void* buffer, std::uint32_t size,
                                                  std::uint32_t flags, std::uint32_t direction, SCSIRETURNINFO* info) {
    INFOMGR_HANDLE device = nullptr;
    INFOMGR_STATUS status = INFOMGR_STATUS_SUCCESS;
    if (!GetPhysicalDeviceInfoManagerHandle(controller, bus, target, device, status)) {
        // Running out of objects means that no device matched, which is reported apart from a
        // lookup that failed for another reason.
        return status == INFOMGR_STATUS_NO_MORE_OBJECTS ? kNexaResultNoPhysicalDevice : kNexaResultFailed;
    }
    return SendScsiCommandToDevice(device, interfaceType, cdb, cdbLength, buffer, size, flags, direction, info);
}

// Same path as for a physical device, but looked up by drive number, and a missing drive has its
// own result.
IFACERESULT Iface_SendSCSICommandToLogicalDrive(INFOMGR_HANDLE controller, std::uint32_t interfaceType,
                                                std::uint8_t drive, const void* cdb, std::uint8_t cdbLength,
                                                void* buffer, std::uint32_t size, std::uint32_t flags,
                                                std::uint32_t direction, SCSIRETURNINFO* info) {
    INFOMGR_HANDLE device = nullptr;
    INFOMGR_STATUS status = INFOMGR_STATUS_SUCCESS;
    if (!GetLogicalDriveInfoManagerHandle(controller, drive, device, status)) {
        return status == INFOMGR_STATUS_NO_MORE_OBJECTS ? kNexaResultNoLogicalDrive : kNexaResultFailed;
    }
    return SendScsiCommandToDevice(device, interfaceType, cdb, cdbLength, buffer, size, flags, direction, info);
}

}  // namespace nexa
