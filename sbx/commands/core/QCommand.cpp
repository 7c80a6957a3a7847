// One controller command as a value, with the status of its last execution.
#include "commands/core/QCommand.h"

#include <algorithm>
#include <cstring>

#include "commands/binding/QBusInterface.h"

void QCommand::SetStatus(QBusInterface& bus, const int& status) {
    status_ = status;
    extendedStatus_ = 0;
    if (status_ == kStatusExtended) {
        unsigned short lastError = 0;
        if (bus.GetErrorResultCode(lastError)) extendedStatus_ = lastError;
    }
    SetDataValid(Succeeded());
}

// An extended status is a failure whatever the last error says: the library
// answers it for commands the controller did not carry out.
bool QCommand::Succeeded() const { return status_ == kStatusSuccess && IsFilled(); }

bool QCommand::HasOtherStatus() const {
    return status_ != kStatusSuccess && status_ != kStatusNoDevice && status_ != kStatusUnavailable &&
           status_ != kStatusExtended && status_ != kStatusNotLoaded;
}

void QCommand::LocalRead(QBusInterface& bus, const QBasicBuffer& block) {
    QBasicBuffer scratch(GetLength());
    std::memcpy(scratch.GetData(), block.GetData(), std::min(scratch.GetLength(), block.GetLength()));
    FinishRead(bus, scratch, kStatusSuccess);
}

void QCommand::FinishRead(QBusInterface& bus, const QBasicBuffer& scratch, int result) {
    SetCursor(0).Put(scratch);
    SetStatus(bus, result);
}

void QCommand::FinishRangeRead(QBusInterface& bus, const QBasicBuffer& scratch, unsigned short offset,
                               unsigned short length, int result) {
    if (int(offset) + int(length) <= GetLength()) {
        const int before = GetCursor();
        SetCursor(offset);
        if (GetCursor() == offset)
            Put(scratch.SubBuffer(offset, length));
        else
            SetCursor(before);
    }
    SetStatus(bus, result);
}

bool QCommand::PrepareWrite(QBusInterface& bus, unsigned short handle, bool readFirst, QBasicBuffer& scratch) {
    if (readFirst && !IsDataValid()) Read(bus, handle);
    SetCursor(0).Get(scratch);
    return scratch.IsFilled();
}
