// One row of the engine's device-match tables: which device the row stands for
// (EISA board id, PCI identity or SCSI inquiry data) and the setup that takes it.
#pragma once

#include <cstddef>
#include <cstdint>

class NexaDeviceSetup;

// Field values with a meaning of their own.
inline constexpr int32_t kMatchAnyId = -1;                    // board id, class code, subsystem: any / not this bus
inline constexpr int16_t kMatchAnyPciId = -1;                 // PCI vendor or device: any
inline constexpr uint8_t kMatchAnyType = 255;                 // remote rows: any peripheral device type
inline constexpr uint8_t kMatchNeedsFibreDaughterBoard = 13;  // local rows: offer only with the board fitted

inline constexpr size_t kInquiryVendorLength = 8;
inline constexpr size_t kInquiryProductLength = 16;
// A remote row whose vendor and product both begin with this takes any device.
inline constexpr char kInquiryWildcard[] = "FFFF";

struct DeviceMatchRecord {
    int32_t boardId;   // EISA board id
    int32_t pciClass;  // class code to enumerate; -1: no PCI row
    int16_t pciVendor;
    int16_t pciDevice;
    int32_t pciSubsystem;                            // as the library's PCI enumeration reports it
    uint8_t scsiType;                                // remote rows: peripheral device type; local rows: 13 or no effect
    char inquiryVendor[kInquiryVendorLength];        // blank-padded, not terminated
    char inquiryProduct[kInquiryProductLength + 1];  // blank-padded, then a zero byte
    NexaDeviceSetup* creator;                        // set only while the row's table is walked
};

// The engine keeps rows in contiguous tables; the layout is the program's own.
static_assert(offsetof(DeviceMatchRecord, pciVendor) == 8);
static_assert(offsetof(DeviceMatchRecord, pciSubsystem) == 12);
static_assert(offsetof(DeviceMatchRecord, scsiType) == 16);
static_assert(offsetof(DeviceMatchRecord, inquiryVendor) == 17);
static_assert(offsetof(DeviceMatchRecord, inquiryProduct) == 25);
