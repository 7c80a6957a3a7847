// The BMIC and SCSI transport of libNexa: one command through the information manager,
// with retries, turned into a result byte and the last-error word.
#ifndef NEXA_TRANSPORT_H
#define NEXA_TRANSPORT_H

#include <cstdint>

#include "infomgr/InfoMgr.h"
#include "nexa/NexaCallTable.h"

// The last-error word of the most recent command, process-wide (read through slot 31).
extern "C" __attribute__((visibility("default"))) COMMANDRESULT crLastError;

namespace nexa {

inline constexpr std::uint32_t COMMAND_TIMEOUT_VALUE = 10000;
inline constexpr int MAX_BMIC_RETRY_TIMES = 60;
inline constexpr int MAX_SCSI_RETRY_TIMES = 60;
// Attempts of a command while the device answers busy, within the ones above:
// a device that stays busy fails the command in seconds, not minutes.
inline constexpr int MAX_BUSY_RETRY_TIMES = 3;
inline constexpr unsigned DELAY_SEC_BETWEEN_RETRIES = 2;
inline constexpr std::uint32_t kSenseBufferSize = 17;

// EIM_COMMAND_DIRECTION
inline constexpr std::uint32_t kDirectionRead = 1;
inline constexpr std::uint32_t kDirectionWrite = 2;

// Host SCSI flags.
inline constexpr std::uint32_t DISABLE_DISCONNECT = 1;
inline constexpr std::uint32_t FORCE_ASYNC_XFER = 2;
inline constexpr std::uint32_t FORCE_XFER_OUT = 4;
// The flags of the SCSI blocks the library's own commands send through a device.
inline constexpr std::uint32_t kHostScsiFlags = FORCE_ASYNC_XFER;

// What a failed SCSI command tells its caller (SCSIRETURNINFO).
struct SCSIRETURNINFO {
    std::uint8_t abZero[2];
    std::uint8_t bResponseCode;
    std::uint8_t bSenseKey;
    std::uint8_t abInformation[4];
    std::uint8_t bAsc;
    std::uint8_t bAscq;
};
static_assert(sizeof(SCSIRETURNINFO) == 10);

// One mapped outcome: result byte, whether to send again, and the severity flag.
struct ParsedStatus {
    IFACERESULT result;
    bool retry;
    bool severe;
};

// The maps of the transport, exposed for their tables of cases.
// Status map: sets crLastError where the map says so and returns the result.
IFACERESULT mapInfoManagerStatusToIfaceResult(INFOMGR_STATUS status);
ParsedStatus ParseScsiStatus(std::uint8_t deviceStatus, const std::uint8_t* sense);
// Device map: sets crLastError and returns the result and retry flag.
ParsedStatus mapInfoManagerBmicOrSCSIResultToIfaceResult(std::uint8_t deviceStatus, std::uint16_t commandStatus,
                                                         const std::uint8_t* sense);
void fillScsiReturnInfo(SCSIRETURNINFO* info, const std::uint8_t* sense);

IFACERESULT Iface_BmicCommand(NEXA_HANDLE controller, std::uint8_t command, std::uint32_t details, std::uint8_t lun,
                              void* buffer, std::uint32_t size, std::uint32_t direction);
IFACERESULT SendScsiCommandToDevice(INFOMGR_HANDLE device, std::uint32_t interfaceType, const void* cdb,
                                    std::uint8_t cdbLength, void* buffer, std::uint32_t size, std::uint32_t flags,
                                    std::uint32_t direction, SCSIRETURNINFO* info);
IFACERESULT Iface_SendSCSICommandToController(INFOMGR_HANDLE controller, std::uint32_t interfaceType, const void* cdb,
                                              std::uint8_t cdbLength, void* buffer, std::uint32_t size,
                                              std::uint32_t flags, std::uint32_t direction, SCSIRETURNINFO* info);
IFACERESULT Iface_SendSCSICommandToPhysicalDevice(INFOMGR_HANDLE controller, std::uint32_t interfaceType,
                                                  std::uint8_t bus, std::uint8_t target, const void* cdb,
                                                  std::uint8_t cdbLength, void* buffer, std::uint32_t size,
                                                  std::uint32_t flags, std::uint32_t direction, SCSIRETURNINFO* info);
IFACERESULT Iface_SendSCSICommandToLogicalDrive(INFOMGR_HANDLE controller, std::uint32_t interfaceType,
                                                std::uint8_t drive, const void* cdb, std::uint8_t cdbLength,
                                                void* buffer, std::uint32_t size, std::uint32_t flags,
                                                std::uint32_t direction, SCSIRETURNINFO* info);

}  // namespace nexa

#endif  // NEXA_TRANSPORT_H
