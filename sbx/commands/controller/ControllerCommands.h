// Controller, non-disk-device, bus and switch commands (codes 1 to 23 and
// 42 to 44, without the access-control ones).
#pragma once

#include <cstdint>

#include "commands/core/CommandClasses.h"

class QCmdIdController : public QFixedCommand<1, 512> {
public:
    SBX_READ_OVERRIDE;
};

class QCmdBlinkDriveTrayLEDs : public QFixedCommand<2, 512> {
public:
    SBX_READ_OVERRIDE;
    SBX_RANGE_OVERRIDE;
    SBX_WRITE_OVERRIDE;
};

// Request word at offset 0 and flag at offset 4; the reply is the lock result.
class QCmdLockManagement : public QFixedCommand<3, 8> {
public:
    static constexpr int kLockFailed = 9;
    SBX_READ_OVERRIDE;
    SBX_WRITE_OVERRIDE;
    // Writes and answers the lock result: 9 after any failure.
    int Send(QBusInterface& bus, unsigned short handle);

private:
    int lockResult_ = kLockFailed;
};

class QCmdSenseSubsystemInfo : public QFixedCommand<4, 512> {
public:
    SBX_READ_OVERRIDE;
    SBX_RANGE_OVERRIDE;
};

class QCmdCtlrParameters : public QFixedCommand<5, 512> {
public:
    SBX_READ_OVERRIDE;
    SBX_WRITE_OVERRIDE;
};

class QCmdSenseCacheStatus : public QFixedCommand<6, 512> {
public:
    SBX_READ_OVERRIDE;
};

class QCmdSetCacheConfig : public QFixedCommand<7, 512> {
public:
    QCmdSetCacheConfig() = default;
    // A valid command holding the source's first 512 bytes (when the source's data are valid).
    explicit QCmdSetCacheConfig(const QCommand& source);
    SBX_WRITE_OVERRIDE;
};

class QCmdFlushCache : public QFixedCommand<8, 1> {
public:
    explicit QCmdFlushCache(uint16_t argument = 0) : argument_(argument) {}
    uint16_t GetArgument() const { return argument_; }
    SBX_WRITE_OVERRIDE;

private:
    uint16_t argument_;
};

class QCmdSenseRedCtlrParameters : public QFixedCommand<9, 512> {
public:
    SBX_READ_OVERRIDE;
    SBX_RANGE_OVERRIDE;
};

class QCmdSenseExpansionConfiguration : public QFixedCommand<10, 40> {
public:
    SBX_READ_OVERRIDE;
};

class QCmdSenseSurfaceStatus : public QFixedCommand<11, 1536> {
public:
    SBX_READ_OVERRIDE;
};

class QCmdNotifyOnEvent : public QFixedCommand<12, 512> {
public:
    SBX_READ_OVERRIDE;
};

// Byte 0 is the mode handed to the background-activity command.
class QCmdSetBackgroundTaskMode : public QFixedCommand<13, 4> {
public:
    SBX_READ_OVERRIDE;
    SBX_WRITE_OVERRIDE;
};

class QCmdGetInitiatorList : public QFixedCommand<15, 2040> {
public:
    SBX_READ_OVERRIDE;
};

// The one command whose length is its image's.
class QCmdFlashFirmware : public QCommand {
public:
    static constexpr int kCode = 18;
    QCmdFlashFirmware(const void* image, int length);
    int GetCode() const override { return kCode; }
    void Read(QBusInterface&, unsigned short) override {}
    void ReadRange(QBusInterface&, unsigned short, unsigned short, unsigned short) override {}
    SBX_WRITE_OVERRIDE;
};

class QCmdReorderLogicalDrives : public QFixedCommand<19, 32> {
public:
    SBX_READ_OVERRIDE;
    SBX_WRITE_OVERRIDE;
};

class QCmdScsiInquiry : public QFixedCommand<20, 256> {
public:
    SBX_READ_OVERRIDE;
};

class QCmdReportFeatures : public QFixedCommand<22, 8760> {
public:
    static constexpr uint32_t kRowCapacity = 199;
    SBX_READ_OVERRIDE;
};

class QCmdSetSurfaceDelay : public QFixedCommand<23, 512> {
public:
    static constexpr uint16_t kDefaultDelay = 31;
    SBX_READ_OVERRIDE;
    SBX_WRITE_OVERRIDE;
};

// Inquiry fields from offset 0, the device status at 116.
class QCmdPassThroughSpecialInquiry : public QDeviceCommand<42, 120> {
public:
    static constexpr int kStatusOffset = 116;
    using QDeviceCommand::QDeviceCommand;
    SBX_READ_OVERRIDE;
};

class QCmdSenseBusParameters : public QFixedCommand<43, 512> {
public:
    QCmdSenseBusParameters(uint8_t bus, uint8_t target) : bus_(bus), target_(target) {}
    uint8_t GetBus() const { return bus_; }
    void SetBus(uint8_t bus) { bus_ = bus; }
    uint8_t GetTarget() const { return target_; }
    void SetTarget(uint8_t target) { target_ = target; }
    SBX_READ_OVERRIDE;

private:
    uint8_t bus_;
    uint8_t target_;
};

class QCmdSwitchConfiguration : public QFixedCommand<44, 352> {
public:
    SBX_READ_OVERRIDE;
    SBX_WRITE_OVERRIDE;
};
