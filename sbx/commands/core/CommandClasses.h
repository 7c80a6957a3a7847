// The shapes every command class shares: a fixed code and length, and the
// unit members of logical-drive, physical-drive, non-disk and bus commands.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "commands/core/QCommand.h"

// The overrides of the command classes, spelled once.
#define SBX_READ_OVERRIDE void Read(QBusInterface& bus, unsigned short handle) override
#define SBX_RANGE_OVERRIDE \
    void ReadRange(QBusInterface& bus, unsigned short offset, unsigned short length, unsigned short handle) override
#define SBX_WRITE_OVERRIDE void Write(QBusInterface& bus, unsigned short handle) override

// A read whose result is one of `emptyResults` found nothing to report: the
// whole scratch buffer becomes zero and the read succeeds.
inline int EmptyAnswerAsZero(QBasicBuffer& scratch, int result, std::initializer_list<int> emptyResults) {
    if (std::find(emptyResults.begin(), emptyResults.end(), result) == emptyResults.end()) return result;
    std::memset(scratch.GetData(), 0, scratch.GetLength());
    return kStatusSuccess;
}

// A command of fixed code and length whose operations do nothing unless the
// class overrides them.
template <int Code, int Length>
class QFixedCommand : public QCommand {
public:
    static constexpr int kCode = Code;
    static constexpr int kLength = Length;

    QFixedCommand() : QCommand(Length) {}
    int GetCode() const override { return Code; }
    void Read(QBusInterface&, unsigned short) override {}
    void ReadRange(QBusInterface&, unsigned short, unsigned short, unsigned short) override {}
    void Write(QBusInterface&, unsigned short) override {}
};

// A command addressed to one logical drive.
template <int Code, int Length>
class QLogicalDriveCommand : public QFixedCommand<Code, Length> {
public:
    explicit QLogicalDriveCommand(uint8_t drive) : drive_(drive) {}
    uint8_t GetLogicalDrive() const { return drive_; }
    void SetLogicalDrive(uint8_t drive) { drive_ = drive; }

private:
    uint8_t drive_;
};

// A command addressed to one device on the controller's buses.
template <int Code, int Length>
class QDeviceCommand : public QFixedCommand<Code, Length> {
public:
    QDeviceCommand(uint8_t bus, uint8_t target, uint8_t driveIndex)
        : bus_(bus), target_(target), driveIndex_(driveIndex) {}
    uint8_t GetBus() const { return bus_; }
    void SetBus(uint8_t bus) { bus_ = bus; }
    uint8_t GetTarget() const { return target_; }
    void SetTarget(uint8_t target) { target_ = target; }
    uint8_t GetDriveIndex() const { return driveIndex_; }
    void SetDriveIndex(uint8_t index) { driveIndex_ = index; }

private:
    uint8_t bus_;
    uint8_t target_;
    uint8_t driveIndex_;
};
