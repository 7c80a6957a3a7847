// The command table of a cache: five maps from command code to holder, one
// per unit kind, filled from static creation tables.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "commands/cache/CommandHolders.h"

class CommandTable {
public:
    CommandTable(uint16_t busCount, uint16_t targetCount, uint16_t logicalDriveCount, uint16_t busEntryCount);
    CommandTable(const CommandTable& other);
    CommandTable& operator=(const CommandTable&) = delete;
    ~CommandTable();

    // The held command of a key, created on first use; null for a code
    // without a holder or a key beyond the holder's capacity.
    QCommand* Controller(int code);
    QCommand* LogicalDrive(int code, uint8_t drive);
    QCommand* PhysicalDrive(int code, uint8_t bus, uint8_t target, uint8_t index);
    QCommand* NonDiskDevice(int code, uint8_t bus, uint8_t target, uint8_t index);
    QCommand* Bus(int code, uint8_t bus, uint8_t entry);

    // The holder of the command's code takes the command's key; null when refused.
    QCommand* StoreController(QCommand& command);
    QCommand* StoreLogicalDrive(QCommand& command);
    QCommand* StorePhysicalDrive(QCommand& command);
    QCommand* StoreNonDiskDevice(QCommand& command);
    QCommand* StoreBus(QCommand& command);

    void ResetAll();

private:
    template <class I>
    using Map = std::map<int, std::unique_ptr<I>>;

    Map<IControllerCommandHolder> controller_;
    Map<ILogicalDriveCommandHolder> logicalDrive_;
    Map<IPhysicalDriveCommandHolder> physicalDrive_;
    Map<INonDiskDeviceCommandHolder> nonDiskDevice_;
    Map<IBusCommandHolder> bus_;
};
