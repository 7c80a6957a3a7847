// One controller command as a value: a copy-on-write buffer of its class's
// length and the status of its last execution.
#pragma once

#include "commands/buffers/QBasicBuffer.h"
#include "commands/buffers/QCOWBuffer.h"

class QBusInterface;

// Ranges of the command codes by the unit they address.
inline constexpr int kFirstControllerCode = 1;
inline constexpr int kFirstLogicalDriveCode = 26;
inline constexpr int kFirstPhysicalDriveCode = 36;
inline constexpr int kNonDiskDeviceCode = 42;
inline constexpr int kBusCode = 43;
inline constexpr int kSwitchConfigurationCode = 44;

// The library's results the command layer tells apart.
inline constexpr int kStatusSuccess = 0;
inline constexpr int kStatusNoDevice = 1;
inline constexpr int kStatusUnavailable = 2;
inline constexpr int kStatusExtended = 240;
inline constexpr int kStatusNotLoaded = 255;

class QCommand : public QCOWBuffer {
public:
    explicit QCommand(int length) : QCOWBuffer(length) {}
    QCommand(const QCommand&) = default;
    QCommand& operator=(const QCommand&) = default;
    ~QCommand() override = default;

    virtual int GetCode() const = 0;
    virtual void Read(QBusInterface& bus, unsigned short handle) = 0;
    virtual void ReadRange(QBusInterface& bus, unsigned short offset, unsigned short length, unsigned short handle) = 0;
    virtual void Write(QBusInterface& bus, unsigned short handle) = 0;

    // Stores the result of a library call; fetches the last-error word for
    // 240 and sets the data-valid flag to Succeeded().
    void SetStatus(QBusInterface& bus, const int& status);

    int GetStatus() const { return status_; }
    unsigned short GetExtendedStatus() const { return extendedStatus_; }

    bool Succeeded() const;
    bool HasStatus1() const { return status_ == kStatusNoDevice; }
    bool HasStatus2() const { return status_ == kStatusUnavailable; }
    bool HasExtendedStatus() const { return status_ == kStatusExtended; }
    bool FailedWithExtendedStatus() const { return status_ == kStatusExtended; }
    bool IsLibraryNotLoaded() const { return status_ == kStatusNotLoaded; }
    bool IsEmptyResult() const { return status_ == kStatusSuccess && !IsFilled(); }
    bool HasOtherStatus() const;

    static constexpr bool IsControllerCode(int code) {
        return code >= kFirstControllerCode && code < kFirstLogicalDriveCode;
    }
    static constexpr bool IsLogicalDriveCode(int code) {
        return code >= kFirstLogicalDriveCode && code < kFirstPhysicalDriveCode;
    }
    static constexpr bool IsPhysicalDriveCode(int code) {
        return code >= kFirstPhysicalDriveCode && code < kNonDiskDeviceCode;
    }
    static constexpr bool IsNonDiskDeviceCode(int code) { return code == kNonDiskDeviceCode; }
    static constexpr bool IsBusCode(int code) { return code == kBusCode; }

protected:
    // The shared procedures of the command classes. `call` gets the scratch
    // buffer's data and answers the library's result.

    // Scratch of the full length, the call, then the whole scratch into the
    // buffer whatever the result, then the status.
    template <class Call>
    void CommonRead(QBusInterface& bus, Call call) {
        QBasicBuffer scratch(GetLength());
        FinishRead(bus, scratch, call(scratch.GetData()));
    }
    // The same call; only bytes offset..offset+length-1 reach the buffer, and
    // only when they lie inside it.
    template <class Call>
    void CommonRangeRead(QBusInterface& bus, unsigned short offset, unsigned short length, Call call) {
        QBasicBuffer scratch(GetLength());
        FinishRangeRead(bus, scratch, offset, length, call(scratch.GetData()));
    }
    // Optionally reads first when the data are not valid; sends a copy of the
    // buffer only when the copy is filled, else changes nothing.
    template <class Call>
    void CommonWrite(QBusInterface& bus, unsigned short handle, bool readFirst, Call call) {
        QBasicBuffer scratch(GetLength());
        if (!PrepareWrite(bus, handle, readFirst, scratch)) return;
        SetStatus(bus, call(scratch.GetData()));
    }
    // A block the program composes itself, then status 0.
    void LocalRead(QBusInterface& bus, const QBasicBuffer& block);

    void FinishRead(QBusInterface& bus, const QBasicBuffer& scratch, int result);
    void FinishRangeRead(QBusInterface& bus, const QBasicBuffer& scratch, unsigned short offset, unsigned short length,
                         int result);
    // Fills `scratch` with the buffer (when valid); true when it counts as filled.
    bool PrepareWrite(QBusInterface& bus, unsigned short handle, bool readFirst, QBasicBuffer& scratch);

private:
    int status_ = kStatusSuccess;
    unsigned short extendedStatus_ = 0;
};
