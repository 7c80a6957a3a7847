// The ida driver calls of the plug-in: node names, one BMIC command in the
// driver's pass-through record, and the version and PCI queries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "DriverAccess.h"
#include "ida/IdaIoctl.h"

namespace vlm::ida {

inline constexpr int kMaxLogicalDriveNodes = 16;
inline constexpr int kMaxUnits = 32;

// BMIC commands the plug-in sends by itself.
inline constexpr uint8_t kBmicIdentifyController = 0x11;
inline constexpr uint8_t kBmicLogicalDriveStatus = 0x12;
inline constexpr uint8_t kBmicIdentifyPhysicalDrive = 0x15;
inline constexpr uint8_t kBmicSenseConfiguration = 0x50;
inline constexpr size_t kBmicSize = 512;
inline constexpr size_t kPhysicalDriveSize = 128;
inline constexpr size_t kStatusSize = 1024;
// The status byte of a logical-drive number that holds no logical drive.
inline constexpr uint8_t kUnitNotConfigured = 2;

// "/dev/ida/c%dd0" and "/dev/ida/c%dd%d".
std::string ControllerNode(int controller);
std::string DriveNode(int controller, int drive);

drv::Node OpenController(int controller, int flags);

// One command with `len` bytes of data in the record's data area, copied back
// into `buf` when the call succeeded; the call's result.
int ida_passthru_ioctl(int fd, int hc, uint8_t cmd, void* buf, size_t len, uint8_t unit, uint32_t blk);

// IDADRIVERVERSION; false when the call fails.
bool DriverVersionWord(int fd, uint32_t& word);

}  // namespace vlm::ida
