// One controller command as a value, with the status of its last execution.
#include "commands/QCommand.h"

#include "commands/QBusInterface.h"

// Keeps the status of a command's last execution and derives from it whether the data is valid;
// SetStatus fetches the extended code first, because Succeeded reads it.
void QCommand::SetStatus(QBusInterface& bus, const int& status) {
    status_ = status;
    extendedStatus_ = 0;
    if (status_ == kStatusExtended) {
        unsigned short lastError = 0;
        if (bus.GetErrorResultCode(lastError)) extendedStatus_ = lastError;
    }
    SetDataValid(Succeeded());
}

// Plain success needs a filled buffer as well; an extended success does not.
bool QCommand::Succeeded() const {
    return (status_ == kStatusSuccess && IsFilled()) ||
           (status_ == kStatusExtended && extendedStatus_ == kExtendedStatusSuccess);
}

bool QCommand::HasOtherStatus() const {
    return status_ != kStatusSuccess && status_ != kStatusNoDevice && status_ != kStatusUnavailable &&
           status_ != kStatusExtended && status_ != kStatusNotLoaded;
}
