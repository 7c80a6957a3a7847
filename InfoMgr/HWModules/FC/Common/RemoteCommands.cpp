// The remote array-controller commands over an adapter's transport.
#include "RemoteCommands.h"

#include <cstring>
#include <string_view>

namespace vlm::fc {
namespace {

// This is the operation code in CDB byte 0; the BMIC commands below travel in byte 6. kScsiInquiry
// is an operation code too, so its sharing the value 0x12 with kSenseLogicalDriveStatus causes no
// clash.
constexpr uint8_t kBmicRead = 0x26;
constexpr uint8_t kIdentifyLogicalDrive = 0x10;
constexpr uint8_t kIdentifyController = 0x11;
constexpr uint8_t kSenseLogicalDriveStatus = 0x12;
constexpr uint8_t kIdentifyPhysicalDrive = 0x15;
constexpr uint8_t kSenseConfiguration = 0x50;
constexpr uint8_t kSenseSubsystemInfo = 0x66;
constexpr uint8_t kSenseRedundantParams = 0x82;
constexpr uint8_t kScsiInquiry = 0x12;

// The unit status by which the controller says that a number has no logical drive. GetLogDrvMap
// and FindLogicalDrive both test for it, since the status command can succeed for such a number.
constexpr uint8_t kNoLogicalDrive = 2;
constexpr uint8_t kActiveControllerBit = 0x04;
constexpr int kLogicalDriveNumbers = 32;
constexpr std::string_view kSupportedProduct = "QBX7700";

}  // namespace

// A length of 1024 becomes the bytes 00 00 04 00 for Emulex, whatever the host. For QLogic it is
// copied as the host stores it, 00 04 00 00 on a little-endian machine.
void SetDataLength(FCP_CMND& command, uint32_t length, Flavour flavour) {
    if (flavour == Flavour::kEmulex) {
        for (int i = 0; i < 4; ++i) command.fcpDl[i] = uint8_t(length >> (24 - 8 * i));
    } else {
        std::memcpy(command.fcpDl, &length, sizeof length);
    }
}

// The inverse of SetDataLength; it must be given the same flavour, or the bytes are read in the
// wrong order.
uint32_t DataLength(const FCP_CMND& command, Flavour flavour) {
    uint32_t length = 0;
    if (flavour == Flavour::kEmulex) {
        for (int i = 0; i < 4; ++i) length = length << 8 | command.fcpDl[i];
    } else {
        std::memcpy(&length, command.fcpDl, sizeof length);
    }
    return length;
}

std::optional<uint8_t> DriveNumber(int bus, int target, bool bigMaps) {
    if (bus < 0 || target < 0) return std::nullopt;
    if (bigMaps) {
        // The limits keep the result within a byte: bus 7, target 15 gives 112 + 15 + 128 = 255.
        if (bus >= 8 || target >= 16) return std::nullopt;
        return uint8_t(bus * 16 + target + 0x80);
    }
    const int bit = bus * 7 + target;
    // Bus 4, target 3 is bit 31, the last one; target 4 on that bus would be bit 32 and has no
    // number.
    if (bit > 31) return std::nullopt;
    return uint8_t(bit);
}

// The name is copied, but the transport is held by reference and must outlive this object.
RemoteController::RemoteController(Transport& transport, const uint8_t wwn[8]) : transport_(transport) {
    std::memcpy(wwn_, wwn, sizeof wwn_);
}

// Frames one BMIC read for the wrappers below. The length goes into CDB bytes 7 and 8, high byte
// first, and again into the FCP data length in the driver's order. An answer can therefore be no
// longer than 65535 bytes.
int RemoteController::Bmic(uint8_t command, uint8_t logicalDrive, uint8_t driveNumber, void* answer, uint32_t length,
                           uint32_t senseLength) const {
    // Callers that ignore the result rely on this: when the transport fails without writing data,
    // they read zeros and not stack contents.
    std::memset(answer, 0, length);
    FCP_CMND fcp{};
    fcp.fcpCntl3 = FCP_CNTL_READ_DATA;
    // The Emulex way names the logical drive in the LUN as well as in CDB byte 1; for QLogic the
    // LUN stays 0.
    if (transport_.Kind() == Flavour::kEmulex) fcp.fcpLunMsl[1] = logicalDrive;
    fcp.fcpCdb[0] = kBmicRead;
    fcp.fcpCdb[1] = logicalDrive;
    fcp.fcpCdb[5] = driveNumber;
    fcp.fcpCdb[6] = command;
    fcp.fcpCdb[7] = uint8_t(length >> 8);
    fcp.fcpCdb[8] = uint8_t(length);
    SetDataLength(fcp, length, transport_.Kind());
    return transport_.Send(wwn_, fcp, answer, length, senseLength) ? 0 : -1;
}

int RemoteController::IdentifyController(ID_CTLR_BUF& answer) const {
    return Bmic(kIdentifyController, 0, 0, &answer, sizeof answer, 512);
}

int RemoteController::IdentifyPhysicalDrive(uint8_t drive, ID_PHY_DRV_BUF& answer) const {
    return Bmic(kIdentifyPhysicalDrive, 0, drive, &answer, sizeof answer, 512);
}

int RemoteController::SenseLogicalDriveStatus(uint8_t logicalDrive, SENSE_LOG_DRV_STATUS_BUF& answer) const {
    return Bmic(kSenseLogicalDriveStatus, logicalDrive, 0, &answer, sizeof answer, 1024);
}

int RemoteController::SenseConfiguration(uint8_t logicalDrive, SENSE_CONFIG_BUF& answer) const {
    return Bmic(kSenseConfiguration, logicalDrive, 0, &answer, sizeof answer, 512);
}

int RemoteController::IdentifyLogicalDrive(uint8_t logicalDrive, id_log_drv& answer) const {
    return Bmic(kIdentifyLogicalDrive, logicalDrive, 0, &answer, sizeof answer, 512);
}

int RemoteController::SenseSubsystemInfo(SENSE_SUBSYS_INFO_BUF& answer) const {
    return Bmic(kSenseSubsystemInfo, 0, 0, &answer, sizeof answer, 512);
}

int RemoteController::SenseRedundantControllerParams(SENSE_RED_CTLR_PARAM_BUF& answer) const {
    return Bmic(kSenseRedundantParams, 0, 0, &answer, sizeof answer, 128);
}

int RemoteController::Inquiry(InquiryData_t& answer) const {
    std::memset(&answer, 0, sizeof answer);
    FCP_CMND fcp{};
    fcp.fcpCntl3 = FCP_CNTL_READ_DATA;
    fcp.fcpCdb[0] = kScsiInquiry;
    // The allocation length is a single byte here, so the record has to stay below 256 bytes.
    fcp.fcpCdb[4] = sizeof answer;
    SetDataLength(fcp, sizeof answer, transport_.Kind());
    return transport_.Send(wwn_, fcp, &answer, sizeof answer, 128) ? 0 : -1;
}

bool RemoteController::isSwitch() const {
    InquiryData_t inquiry;
    // A failed INQUIRY leaves the zeroed answer, which is no array controller.
    return Inquiry(inquiry) != 0 || inquiry.DeviceType() != kArrayControllerType;
}

bool RemoteController::isStandbyController() const {
    SENSE_RED_CTLR_PARAM_BUF params;
    // The result can be ignored because a failed command that delivers nothing leaves mode 0,
    // which reads as no redundancy and gives false.
    SenseRedundantControllerParams(params);
    return params.mode != 0 && (params.status & kActiveControllerBit) == 0;
}

bool RemoteController::isActiveController() const {
    InquiryData_t inquiry;
    if (Inquiry(inquiry) != 0 || inquiry.DeviceType() != kArrayControllerType) return false;
    SENSE_RED_CTLR_PARAM_BUF params;
    // Here the result must be checked: zeroed parameters have mode 0, and a silent controller
    // would pass for an active one.
    if (SenseRedundantControllerParams(params) != 0) return false;
    return params.mode == 0 || (params.status & kActiveControllerBit) != 0;
}

bool RemoteController::isSupportedRemoteDevice() const {
    InquiryData_t inquiry;
    if (Inquiry(inquiry) != 0) return false;
    // Devices of other types are accepted before their product text is looked at.
    if (inquiry.DeviceType() != kArrayControllerType) return true;
    // The product text runs from byte 16 to the first zero byte of the answer.
    constexpr size_t kProductAt = 16;
    const std::string_view rest(reinterpret_cast<const char*>(inquiry.bytes) + kProductAt,
                                sizeof inquiry.bytes - kProductAt);
    // Without a zero byte find returns npos and substr keeps the whole rest, so the text needs no
    // terminator. The family name may stand anywhere in it.
    const std::string_view product = rest.substr(0, rest.find('\0'));
    return product.find(kSupportedProduct) != std::string_view::npos;
}

// Asks the numbers in ascending order and stops once `count` drives were found. With drives 0 and
// 2 and a count of 2, three commands give the bits 0x5.
void RemoteController::GetLogDrvMap(int count, uint32_t& map) const {
    if (transport_.Kind() == Flavour::kQLogic) {
        map = 0;
        if (count == 0) return;
    }
    int found = 0;
    for (int n = 0; n < kLogicalDriveNumbers; ++n) {
        SENSE_LOG_DRV_STATUS_BUF status;
        // A number whose command fails is passed over like one without a drive, so the map may end
        // with fewer bits than `count`.
        if (SenseLogicalDriveStatus(uint8_t(n), status) == 0 && status.bUnitStatus != kNoLogicalDrive) {
            map |= 1u << n;
            // The count is compared after the increment, so a count of 0 never matches and the
            // Emulex loop runs through all 32 numbers.
            if (++found == count) return;
        }
    }
}

LookUp RemoteController::FindLogicalDrive(uint32_t signature, uint8_t& number) const {
    if (transport_.Kind() == Flavour::kEmulex) {
        // The contents of this answer are not used; the command just tells a silent controller
        // from a signature that is not there.
        ID_CTLR_BUF id;
        if (IdentifyController(id) != 0) return LookUp::kControllerSilent;
    }
    for (int n = 0; n < kLogicalDriveNumbers; ++n) {
        SENSE_CONFIG_BUF config;
        // A number whose configuration cannot be read is skipped, and the search goes on with the
        // next.
        if (SenseConfiguration(uint8_t(n), config) != 0 || config.dwConfig_signature != signature) continue;
        SENSE_LOG_DRV_STATUS_BUF status;
        // The first matching signature decides. If its drive does not exist the search ends here,
        // without trying higher numbers, and `number` keeps the caller's value.
        if (SenseLogicalDriveStatus(uint8_t(n), status) != 0 || status.bUnitStatus == kNoLogicalDrive)
            return LookUp::kNotFound;
        number = uint8_t(n);
        return LookUp::kFound;
    }
    return LookUp::kNotFound;
}

bool RemoteController::PhysicalDrivePresent(int bus, int target, int lun, const uint8_t serial[40]) const {
    ID_CTLR_BUF id;
    if (IdentifyController(id) != 0) return false;
    // The same bus and target give different numbers under the two map layouts, so the flag has to
    // come from this controller's answer.
    const auto number = DriveNumber(bus, target, (id.bController_flags & kBigMapFlag) != 0);
    ID_PHY_DRV_BUF drive;
    if (!number || IdentifyPhysicalDrive(*number, drive) != 0) return false;
    // All bytes of the serial field are compared, padding included, so the caller must pass the
    // serial exactly as the drive reports it.
    return drive.bScsi_lun == lun && std::memcmp(drive.abSerial_number, serial, sizeof drive.abSerial_number) == 0;
}

}  // namespace vlm::fc
