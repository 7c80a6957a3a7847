// Answers about a remote array controller and its devices that both Fibre
// Channel plug-ins give in the same form: the chassis, a drive's SCSI address
// and the Fibre Channel identity of a port.
#pragma once

#include <cstdint>

#include "RemoteCommands.h"
#include "infomgr/IMPlugin.h"

namespace vlm::fc {

inline constexpr uint8_t kRoleTarget = 1;
inline constexpr uint8_t kRoleInitiator = 2;

// The chassis serial number the controller reports; -1 when it does not answer.
int AnswerChassis(const RemoteController& rc, IM_CMDBUF& cmd);
// The SCSI address the controller gives the drive at the path's bus and
// target; 0x80000007 when the controller or the drive does not answer.
int AnswerDriveAddress(const RemoteController& rc, const IM_DEVICEPATH& path, IM_CMDBUF& cmd);

// A port's names, role and 24-bit identifier (domain, area, port).
IM_FIBRE_DEVICE_INFO FibreDeviceInfo(const uint8_t nodeName[8], const uint8_t portName[8], uint8_t role, uint8_t domain,
                                     uint8_t area, uint8_t port);

}  // namespace vlm::fc
