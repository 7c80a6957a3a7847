// BMIC command bytes and the helpers of the controller-command slots.
#ifndef NEXA_CONTROLLERCOMMANDS_H
#define NEXA_CONTROLLERCOMMANDS_H

#include <cstdint>

#include "nexa/NexaCallTable.h"

namespace nexa {

// BMIC command bytes (the controller's protocol).
inline constexpr std::uint8_t ID_LOGDRV = 0x10;
inline constexpr std::uint8_t ID_CONTROLLER = 0x11;
inline constexpr std::uint8_t SENSE_LOGDRV_STATUS = 0x12;
// Unlike the logical drive commands, this one is sent with the drive in the details word, built by
// blockNumberFromDriveNumber.
inline constexpr std::uint8_t ID_PHYSDRV = 0x15;
inline constexpr std::uint8_t SET_DRIVETRAY_LEDS = 0x16;
inline constexpr std::uint8_t SENSE_DRIVETRAY_LEDS = 0x17;
inline constexpr std::uint8_t ID_LOGDRVEXTND = 0x18;
// This and the write below are BMIC commands that take a byte length; SCSI_READ10 and SCSI_WRITE10
// reach a logical drive with a block count instead.
inline constexpr std::uint8_t READ_LOGDRV = 0x20;
inline constexpr std::uint8_t WRITE_LOGDRV = 0x30;
inline constexpr std::uint8_t SENSE_CONFIG = 0x50;
inline constexpr std::uint8_t SET_CONFIG = 0x51;
inline constexpr std::uint8_t CHANGE_CONFIG = 0x54;
inline constexpr std::uint8_t REORDER_LOGICAL_DRIVES = 0x56;
inline constexpr std::uint8_t SENSE_EXPANSION_CONFIGURATION = 0x59;
inline constexpr std::uint8_t SET_SURFACE_DELAY = 0x60;
inline constexpr std::uint8_t SET_CTLR_PARAMS = 0x63;
inline constexpr std::uint8_t SENSE_CTLR_PARAMS = 0x64;
inline constexpr std::uint8_t SENSE_BUS_PARAMS = 0x65;
inline constexpr std::uint8_t SENSE_SUBSYSTEM_INFO = 0x66;
inline constexpr std::uint8_t SENSE_SURFACE_STATUS = 0x70;
inline constexpr std::uint8_t REPORT_FEATURES = 0x75;
inline constexpr std::uint8_t SET_RED_CTLR_PARAMS = 0x81;
inline constexpr std::uint8_t SENSE_RED_CTLR_PARAMS = 0x82;
inline constexpr std::uint8_t PASS_THROUGH_SPECIAL_INQUIRY = 0x92;
// Sent for mode 0 of BackgroundActivityControl, and the next one for mode 1; neither carries data.
inline constexpr std::uint8_t PAUSE_BACKGROUND_ACTIVITY = 0x98;
inline constexpr std::uint8_t RESUME_BACKGROUND_ACTIVITY = 0x99;
// Can be sent in either direction: bit 7 of the third argument of SenseMnPAttributes decides.
inline constexpr std::uint8_t SENSE_MnP_STATUS = 0xA0;
inline constexpr std::uint8_t MnP_PARAM_CONTROL = 0xA4;
inline constexpr std::uint8_t SET_CACHE_CONFIG = 0xC0;
inline constexpr std::uint8_t SENSE_CACHE_STATUS = 0xC1;
inline constexpr std::uint8_t LOCK_MANAGEMENT = 0xD4;
inline constexpr std::uint8_t WRITE_CONNECTION_NAME = 0xD6;
inline constexpr std::uint8_t READ_CONNECTION_NAME = 0xD7;
// Sent twice for one list, first for the count and then for the entries.
inline constexpr std::uint8_t RETURN_LOGGED_IN_DEVICES = 0xD8;

// SCSI operation codes.
inline constexpr std::uint8_t SCSI_TEST_UNIT_READY = 0x00;
inline constexpr std::uint8_t SCSI_INQUIRY = 0x12;
inline constexpr std::uint8_t SCSI_READ = 0x26;
inline constexpr std::uint8_t SCSI_WRITE = 0x27;
inline constexpr std::uint8_t SCSI_READ10 = 0x28;
inline constexpr std::uint8_t SCSI_WRITE10 = 0x2A;
inline constexpr std::uint8_t SCSI_WRITE_BUFFER = 0x3B;
inline constexpr std::uint8_t SCSI_READ_BUFFER = 0x3C;

// Clears bit 7 and keeps the rest: 0x85 becomes 0x05.
inline constexpr std::uint8_t c_bDeviceTypeMask = 0x7F;
inline constexpr std::uint8_t SCSI_DAUGHTERCARD = 1;
// The value isCISSFCDaughterBoardInstalled looks for in the controller's identify data.
inline constexpr std::uint8_t FIBRE_DAUGHTERCARD = 2;

// Details word naming a drive: the number itself on a Fibre Channel array controller,
// else the number in bits 24-31.
std::uint32_t blockNumberFromDriveNumber(NEXA_HANDLE controller, std::uint8_t drive);

// `size` is in bytes and must lie between 512 and 1024; anything else fails without a command
// being sent.
IFACERESULT AccessLogDrv(NEXA_HANDLE controller, std::uint8_t drive, std::uint32_t block, void* buffer,
                         std::uint16_t size, std::uint8_t command, std::uint32_t direction);
// Has the same size limits as AccessLogDrv, but `block` counts from the start of the physical
// device.
IFACERESULT AccessPhysicalBlock(NEXA_HANDLE controller, std::uint8_t bus, std::uint8_t target, std::uint32_t block,
                                void* buffer, std::uint16_t size, std::uint8_t command, std::uint32_t direction);
// Returns the transport's result unchanged, because the wait after a switch write compares it with
// one particular value.
IFACERESULT TestUnitReady(NEXA_HANDLE controller);

}  // namespace nexa

#endif  // NEXA_CONTROLLERCOMMANDS_H
