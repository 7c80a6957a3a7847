// The device-match record that discovery walks and the setup interface of the
// creators that build a model object for a found device.
#pragma once

#include <cstdint>

// Values of a record that match anything.
inline constexpr int32_t kMatchAny = -1;
inline constexpr uint8_t kMatchAnyType = 255;
// Local records of this type need the controller's Fibre Channel daughter board.
inline constexpr uint8_t kNeedsDaughterBoard = 13;
// Vendor and product texts beginning with this match any remote device.
inline constexpr char kMatchAnyText[] = "FFFF";

inline constexpr int kInquiryVendorLength = 8;
inline constexpr int kInquiryProductLength = 16;

// Builds the model object for a device the iterators found.
class NexaDeviceSetup {
public:
    virtual int Setup(uint16_t controllerHandle) = 0;
    virtual ~NexaDeviceSetup() = default;
    virtual bool IsValid() const { return true; }
};

struct DeviceMatchRecord {
    int32_t boardId;         // EISA board id; -1 for a record that is not for EISA
    int32_t pciClass;        // -1 for a record that is not for PCI
    int16_t pciVendor;       // -1 any
    int16_t pciDevice;       // -1 any
    int32_t pciSubsystem;    // -1 any
    uint8_t scsiType;        // remote: peripheral type, 255 any; local: 13 asks for the daughter board
    char inquiryVendor[kInquiryVendorLength];
    char inquiryProduct[kInquiryProductLength + 1];
    NexaDeviceSetup* creator;  // not owned
};
