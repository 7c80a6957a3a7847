// The drive and logical-drive enumerations of a remote array controller, as
// both Fibre Channel plug-ins walk them: the maps are taken at index 0 and
// kept for the later indices of the walk.
#pragma once

#include <cstdint>

#include "DriveMap.h"
#include "RemoteCommands.h"
#include "infomgr/IMPlugin.h"

namespace vlm::fc {

struct DriveCursors {
    ciss::DriveMap driveMap;  // taken at drive index 0
    uint8_t sbTotal_log_drv = 0;
    uint32_t sdwLogDrvMap = 0;
};

// Answers the details of drive `index`, or zeroes past the last one.
// `controllerSilent` is the status when identify controller fails at index 0.
int EnumPhysicalDrive(const RemoteController& rc, DriveCursors& cursors, IM_DWORD index, IM_CMDBUF& cmd,
                      int controllerSilent);
// Answers the configuration signature of logical drive `index`, or zeroes past
// the last one. `failed` is the status when the controller does not answer.
int EnumLogicalDrive(const RemoteController& rc, DriveCursors& cursors, IM_DWORD index, IM_CMDBUF& cmd, int failed);

}  // namespace vlm::fc
