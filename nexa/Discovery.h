// Device discovery and identity: finding PCI controllers and remote devices for the
// caller's contexts, reading back what a registered context holds, and the interface
// predicates.
#ifndef NEXA_DISCOVERY_H
#define NEXA_DISCOVERY_H

#include <cstdint>

#include "infomgr/InfoMgr.h"
#include "nexa/NexaCallTable.h"

namespace nexa {

inline constexpr std::uint8_t UNKNOWN_SLOT = 0xFF;
inline constexpr std::uint32_t GENERIC_FIBRE_HOST_BUS_ADAPTER_CLASS_CODE = 0x0C0400;
inline constexpr std::size_t VENDORSIZE = 8;
inline constexpr std::size_t PRODUCTSIZE = 16;
inline constexpr std::uint32_t kStandardInquirySize = 40;

bool canDiscoverDeviceType(std::uint32_t classCode, std::uint32_t subsystemId);
bool enumeratePCIDevice(INFOMGR_HANDLE classHandle, INFOMGR_OBJECT_TYPE type, ControllerContext* context,
                        std::uint8_t index, std::uint32_t classCode, std::uint32_t subsystemId);
bool isLocalCtlrRegistered(std::uint32_t slotType, std::uint16_t slot, ControllerContext* context);
bool isLocalCtlrPortIDRegistered(std::uint32_t slotType, std::uint32_t portId, ControllerContext* context);
bool hostWorldWideName(INFOMGR_HANDLE handle, std::uint8_t* node, std::uint8_t* port);
std::int32_t currentALPA(INFOMGR_HANDLE handle);
bool isRegistered(const std::uint8_t* node, const std::uint8_t* port, ControllerContext* context);
bool isRegistered(const std::uint8_t* serial, ControllerContext* context, std::uint32_t port);
// Standard INQUIRY of `length` bytes (40 unless a caller needs more) into `answer`.
IFACERESULT SCSIInquiryData(INFOMGR_HANDLE handle, std::uint32_t interfaceType, std::uint8_t* answer,
                            std::uint32_t length = kStandardInquirySize);

// Predicates on a registered controller; false for a handle that names none.
bool isBMICInterface(NEXA_HANDLE h);
bool isPCIInterface(NEXA_HANDLE h);
bool isI2OInterface(NEXA_HANDLE h);
bool isFCMInterface(NEXA_HANDLE h);
bool isHostInterface(NEXA_HANDLE h);
bool isCISSInterface(NEXA_HANDLE h);
bool isCISSFCInterface(NEXA_HANDLE h);
bool isCISSScsiInterface(NEXA_HANDLE h);
bool isHostArrayInterface(NEXA_HANDLE h);
bool isFCMInterfaceType(std::uint32_t interfaceType);
bool isHostArrayInterfaceType(std::uint32_t interfaceType);

}  // namespace nexa

#endif  // NEXA_DISCOVERY_H
