// BMIC and SCSI commands to a remote array controller, carried as FCP
// commands to its port world-wide name over an adapter's transport, and the
// tests built on them. One implementation for both Fibre Channel plug-ins; the
// transport says which plug-in's ways apply where the two differ.
#pragma once

#include <cstdint>
#include <optional>

#include "RemoteRecords.h"
#include "fc/Fcp.h"

namespace vlm::fc {

enum class Flavour {
    kEmulex,  // lpfc: data length most significant byte first, logical drive in LUN byte 1
    kQLogic,  // qla2x00: data length in host order, LUN always 0
};

// How an adapter sends one FCP command to a remote port.
class Transport {
public:
    virtual ~Transport() = default;
    virtual Flavour Kind() const = 0;
    // Sends `command` with `length` bytes of `data` to the port `wwn`; `senseLength`
    // is the room for sense the driver is offered. True when the command counts
    // as done for this adapter.
    virtual bool Send(const uint8_t wwn[8], FCP_CMND& command, void* data, uint32_t length, uint32_t senseLength) = 0;
};

// fcpDl in the form the transport's driver reads.
void SetDataLength(FCP_CMND& command, uint32_t length, Flavour flavour);
uint32_t DataLength(const FCP_CMND& command, Flavour flavour);

inline constexpr uint8_t kArrayControllerType = 0x0C;
inline constexpr uint8_t kBigMapFlag = 0x08;

// BMIC drive number of the drive at (bus, target): bus x 16 + target + 0x80
// with big drive maps (8 buses of 16 targets), else bus x 7 + target (a bit of
// the 32-bit map); none for an address the maps cannot hold.
std::optional<uint8_t> DriveNumber(int bus, int target, bool bigMaps);

// Where a logical drive named by its configuration signature was looked for.
enum class LookUp { kFound, kNotFound, kControllerSilent };

class RemoteController {
public:
    RemoteController(Transport& transport, const uint8_t wwn[8]);

    // Each zeroes its answer first; 0 when the transport succeeds, else -1.
    int IdentifyController(ID_CTLR_BUF& answer) const;
    int IdentifyPhysicalDrive(uint8_t drive, ID_PHY_DRV_BUF& answer) const;
    int SenseLogicalDriveStatus(uint8_t logicalDrive, SENSE_LOG_DRV_STATUS_BUF& answer) const;
    int SenseConfiguration(uint8_t logicalDrive, SENSE_CONFIG_BUF& answer) const;
    int IdentifyLogicalDrive(uint8_t logicalDrive, id_log_drv& answer) const;
    int SenseSubsystemInfo(SENSE_SUBSYS_INFO_BUF& answer) const;
    int SenseRedundantControllerParams(SENSE_RED_CTLR_PARAM_BUF& answer) const;
    int Inquiry(InquiryData_t& answer) const;

    // Anything but an array controller, or a device that does not answer INQUIRY.
    bool isSwitch() const;
    // Redundancy on and this controller not the active one (result of the
    // command not examined).
    bool isStandbyController() const;
    // An array controller that answers, without redundancy or the active one.
    bool isActiveController() const;
    // Other devices, and array controllers of the QBX7700 family.
    bool isSupportedRemoteDevice() const;

    // Adds bit n for every logical drive n that answers its status and exists,
    // until `count` were found. The QLogic way clears the map first and stops at
    // once for a count of 0; the Emulex way keeps the caller's bits and, with 0,
    // asks all 32 numbers.
    void GetLogDrvMap(int count, uint32_t& map) const;
    // The current number of the logical drive whose configuration carries the
    // signature. The Emulex way asks identify controller first.
    LookUp FindLogicalDrive(uint32_t signature, uint8_t& number) const;
    // The drive at (bus, target) has this LUN and the 40-byte serial.
    bool PhysicalDrivePresent(int bus, int target, int lun, const uint8_t serial[40]) const;

private:
    int Bmic(uint8_t command, uint8_t logicalDrive, uint8_t driveNumber, void* answer, uint32_t length,
             uint32_t senseLength) const;

    Transport& transport_;
    uint8_t wwn_[8];
};

}  // namespace vlm::fc
