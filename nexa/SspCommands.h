// Selective-storage-presentation and host-mode commands: the 16-byte access-control
// command blocks, and the builders that take their sender as an object.
#ifndef NEXA_SSPCOMMANDS_H
#define NEXA_SSPCOMMANDS_H

#include <cstdint>

#include "nexa/NexaCallTable.h"

namespace nexa {

inline constexpr std::uint8_t kAclReportOpcode = 0x86;
inline constexpr std::uint8_t kAclManageOpcode = 0x87;

struct ACLCDB {
    std::uint8_t bytes[16];
};
static_assert(sizeof(ACLCDB) == 16);

// Block with the operation code, service action (bits 0-4 of byte 1), an optional
// 8-byte key in bytes 2-9 and the length in bytes 10-13, big-endian.
ACLCDB MakeAclCdb(std::uint8_t opcode, std::uint8_t serviceAction, const std::uint8_t* key, std::uint32_t length);

// Sends one access-control block with its data to a controller.
class SSPSendCommand {
public:
    virtual ~SSPSendCommand() = default;
    virtual IFACERESULT operator()(NEXA_HANDLE controller, const ACLCDB& cdb, void* buffer, std::uint16_t length) = 0;
};

// Answer and data sizes.
inline constexpr std::uint32_t kAclV1ReportSize = 8 + kAclV1MaxEntries * 40;  // 2568
inline constexpr std::uint32_t kAclV2ReportSize = 61160;
inline constexpr std::uint32_t kAclV2MaxEntrySize = 672;
inline constexpr std::uint32_t kHostModeReportSize = 2588;
inline constexpr std::uint32_t kHostAttributeReportSize = 5088;

IFACERESULT SSP2ReportACL(NEXA_HANDLE h, const std::uint8_t* key, std::uint8_t* count, SSP2_ACLENTRY* entries,
                          std::uint32_t* generation, SSPSendCommand& send);
IFACERESULT SSP2ManageACL(NEXA_HANDLE h, const std::uint8_t* currentKey, const std::uint8_t* newKey, std::uint8_t count,
                          const SSP2_ACLENTRY* entries, std::uint32_t generation, SSPSendCommand& send);
IFACERESULT SSP2Disable(NEXA_HANDLE h, const std::uint8_t* currentKey, SSPSendCommand& send);
IFACERESULT ReportHostModes(NEXA_HANDLE h, const std::uint8_t* key, std::uint32_t* count, HOST_MODE_ENTRY* entries,
                            std::uint32_t* generation, SSPSendCommand& send);
IFACERESULT ReportHostAttributes(NEXA_HANDLE h, const std::uint8_t* key, std::uint32_t* count,
                                 HOST_MODE_ATTRIBUTE* entries, std::uint32_t* generation, SSPSendCommand& send);
IFACERESULT MaintainHostAttributes(NEXA_HANDLE h, const std::uint8_t* currentKey, const std::uint8_t* newKey,
                                   std::uint32_t count, const HOST_MODE_ATTRIBUTE* entries, std::uint32_t generation,
                                   SSPSendCommand& send);

}  // namespace nexa

#endif  // NEXA_SSPCOMMANDS_H
