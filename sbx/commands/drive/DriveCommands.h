// Logical-drive and physical-drive commands (codes 26 to 41 except 32).
#pragma once

#include <cstdint>

#include "commands/core/CommandClasses.h"

// Gives the logical-drive and physical-drive commands a class each. The template arguments of the
// base fix the command code and the length of the data block, the constructor takes the address,
// and the macros state which of Read, ReadRange and Write a class overrides. A caller builds a
// command, runs it on a bus with a handle, then looks at its status and data. The configuration
// commands differ in shape: an abstract base reads the block and two subclasses send it.
class QCmdIdLogDrv : public QLogicalDriveCommand<26, 512> {
public:
    using QLogicalDriveCommand::QLogicalDriveCommand;
    SBX_READ_OVERRIDE;
};

// First sector of a logical drive; an unreadable medium reads as an empty sector.
class QCmdLogDrvMBR : public QLogicalDriveCommand<27, 512> {
public:
    using QLogicalDriveCommand::QLogicalDriveCommand;
    SBX_READ_OVERRIDE;
    SBX_RANGE_OVERRIDE;
    SBX_WRITE_OVERRIDE;
};

class QCmdSenseLogDrvStatus : public QLogicalDriveCommand<28, 1024> {
public:
    using QLogicalDriveCommand::QLogicalDriveCommand;
    SBX_READ_OVERRIDE;
    SBX_RANGE_OVERRIDE;
};

// The 512-byte configuration block of a logical drive; sent as a set or a change.
class QCmdLogDrvConfig : public QLogicalDriveCommand<29, 512> {
public:
    using QLogicalDriveCommand::QLogicalDriveCommand;
    SBX_READ_OVERRIDE;
    // Pure, so sending the block needs one of the two subclasses, which settles whether it goes
    // out as a change or as a set.
    void Write(QBusInterface& bus, unsigned short handle) override = 0;
};

class QCmdChangeLogDrvConfig : public QCmdLogDrvConfig {
public:
    static constexpr int kCode = 30;
    explicit QCmdChangeLogDrvConfig(uint8_t drive) : QCmdLogDrvConfig(drive) {}
    // Shares the other command's buffer, drive and status.
    explicit QCmdChangeLogDrvConfig(const QCmdLogDrvConfig& other) : QCmdLogDrvConfig(other) {}
    // The base is instantiated with 29, so without this override the object would report 29.
    int GetCode() const override { return kCode; }
    SBX_WRITE_OVERRIDE;
};

class QCmdSetLogDrvConfig : public QCmdLogDrvConfig {
public:
    static constexpr int kCode = 31;
    explicit QCmdSetLogDrvConfig(uint8_t drive) : QCmdLogDrvConfig(drive) {}
    // Takes the common base, so a block read by a change command can be sent as a set.
    explicit QCmdSetLogDrvConfig(const QCmdLogDrvConfig& other) : QCmdLogDrvConfig(other) {}
    int GetCode() const override { return kCode; }
    SBX_WRITE_OVERRIDE;
};

class QCmdLogicalDriveSector : public QLogicalDriveCommand<33, 512> {
public:
    QCmdLogicalDriveSector(uint8_t drive, uint32_t sector) : QLogicalDriveCommand(drive), sector_(sector) {}
    uint32_t GetSector() const { return sector_; }
    // Changes the address only; the buffered block and its valid state stay as they are.
    void SetSector(uint32_t sector) { sector_ = sector; }
    SBX_READ_OVERRIDE;
    SBX_RANGE_OVERRIDE;
    SBX_WRITE_OVERRIDE;

private:
    uint32_t sector_;
};

// The operating system's name of the drive (24 bytes) and its status at 24.
class QCmdLogDrvInfo : public QLogicalDriveCommand<34, 26> {
public:
    // The status fills the last two bytes: 24 + 2 = 26, the block length.
    static constexpr int kStatusOffset = 24;
    using QLogicalDriveCommand::QLogicalDriveCommand;
    SBX_READ_OVERRIDE;
    SBX_RANGE_OVERRIDE;
};

class QCmdManageOSRegistration : public QLogicalDriveCommand<35, 3> {
public:
    static constexpr int kRegister = 0;
    static constexpr int kDeregister = 1;
    explicit QCmdManageOSRegistration(uint8_t drive);
    int GetOperation() const { return operation_; }
    void SetOperation(int operation) { operation_ = operation; }
    SBX_WRITE_OVERRIDE;

private:
    // A command on which SetOperation was not called registers the drive.
    int operation_ = kRegister;
};

class QCmdIdPhysicalDrive : public QDeviceCommand<36, 116> {
public:
    using QDeviceCommand::QDeviceCommand;
    SBX_READ_OVERRIDE;
};

class QCmdMnPAttributes : public QDeviceCommand<37, 212> {
public:
    using QDeviceCommand::QDeviceCommand;
    SBX_READ_OVERRIDE;
};

class QCmdMnPParameters : public QDeviceCommand<38, 128> {
public:
    using QDeviceCommand::QDeviceCommand;
    SBX_READ_OVERRIDE;
    SBX_WRITE_OVERRIDE;
};

class QCmdPhysDrvFactoryInit : public QDeviceCommand<39, 212> {
public:
    using QDeviceCommand::QDeviceCommand;
    SBX_READ_OVERRIDE;
    SBX_RANGE_OVERRIDE;
    SBX_WRITE_OVERRIDE;
};

// A fresh object already holds a built-in block, so it can be written without a read before it.
class QCmdPhysDrvMBR : public QDeviceCommand<40, 512> {
public:
    using QDeviceCommand::QDeviceCommand;
    SBX_READ_OVERRIDE;
    SBX_RANGE_OVERRIDE;
    SBX_WRITE_OVERRIDE;
};

// Keeps its own address fields because a block number belongs to the address; at 16 bits it
// reaches 65535 at most.
class QCmdPhysDrvBR : public QFixedCommand<41, 512> {
public:
    QCmdPhysDrvBR(uint8_t bus, uint8_t target, uint16_t block) : bus_(bus), target_(target), block_(block) {}
    uint8_t GetBus() const { return bus_; }
    void SetBus(uint8_t bus) { bus_ = bus; }
    uint8_t GetTarget() const { return target_; }
    void SetTarget(uint8_t target) { target_ = target; }
    uint16_t GetBlock() const { return block_; }
    void SetBlock(uint16_t block) { block_ = block; }
    SBX_READ_OVERRIDE;
    SBX_RANGE_OVERRIDE;
    SBX_WRITE_OVERRIDE;

private:
    uint8_t bus_;
    uint8_t target_;
    uint16_t block_;
};
