// The command classes a cache holds, by unit kind: the command table makes a
// holder for each, and only these can be fetched from or stored in a cache.
#pragma once

#include "commands/access/AccessCommands.h"
#include "commands/controller/ControllerCommands.h"
#include "commands/drive/DriveCommands.h"

template <class... T>
struct CommandList {
    // True when a listed class has the command code of U.
    template <class U>
    static constexpr bool Lists() {
        return ((U::kCode == T::kCode) || ...);
    }
};

using HeldControllerCommands =
    CommandList<QCmdIdController, QCmdBlinkDriveTrayLEDs, QCmdLockManagement, QCmdSenseSubsystemInfo,
                QCmdCtlrParameters, QCmdSenseCacheStatus, QCmdSetCacheConfig, QCmdFlushCache,
                QCmdSenseRedCtlrParameters, QCmdSenseExpansionConfiguration, QCmdSenseSurfaceStatus,
                QCmdSetBackgroundTaskMode, QCmdNotifyOnEvent, QCmdConnectionNameWWNMapping, QCmdGetInitiatorList,
                QCmdSsp2ACL, QCmdReorderLogicalDrives, QCmdScsiInquiry, QCmdReportFeatures, QCmdSetSurfaceDelay,
                QCmdReportHostModes, QCmdHostAttributes>;
using HeldLogicalDriveCommands =
    CommandList<QCmdIdLogDrv, QCmdSenseLogDrvStatus, QCmdSetLogDrvConfig, QCmdLogDrvMBR, QCmdACL, QCmdLogDrvInfo>;
using HeldPhysicalDriveCommands =
    CommandList<QCmdIdPhysicalDrive, QCmdMnPAttributes, QCmdMnPParameters, QCmdPhysDrvMBR>;
using HeldNonDiskDeviceCommands = CommandList<QCmdPassThroughSpecialInquiry>;
using HeldBusCommands = CommandList<QCmdSenseBusParameters>;

// A command class that has a holder in every cache.
template <class T>
concept CachedCommand = HeldControllerCommands::Lists<T>() || HeldLogicalDriveCommands::Lists<T>() ||
    HeldPhysicalDriveCommands::Lists<T>() || HeldNonDiskDeviceCommands::Lists<T>() || HeldBusCommands::Lists<T>();
