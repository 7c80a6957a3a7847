// Runs commands against one controller and records their faults.
#include "commands/cache/CommandExecutor.h"

#include "commands/binding/QBusInterface.h"

// Runs commands on one bus and handle, and turns each command's resulting status into a fault
// code. Read skips commands whose data are valid, and ReadRange falls back to a whole read when
// they are not. Each path ends in RecordIfFailed, which adds at most one fault per run.
void CommandExecutor::Read(QCommand& command) {
    if (!command.IsDataValid()) command.Read(*bus_, handle_);
    RecordIfFailed(command);
}

void CommandExecutor::ReadRange(QCommand& command, unsigned short offset, unsigned short length) {
    if (command.IsDataValid())
        command.ReadRange(*bus_, offset, length, handle_);
    else
        command.Read(*bus_, handle_);
    RecordIfFailed(command);
}

void CommandExecutor::WriteIfFilled(QCommand& command) {
    // An unfilled command isn't sent, but its present status is still judged below; a new command
    // therefore yields 517.
    if (command.IsFilled()) command.Write(*bus_, handle_);
    RecordIfFailed(command);
}

void CommandExecutor::Write(QCommand& command) {
    command.Write(*bus_, handle_);
    RecordIfFailed(command);
}

void CommandExecutor::RecordIfFailed(QCommand& command) {
    if (!command.Succeeded()) RecordFault(command);
}

int CommandExecutor::FaultCode(const QCommand& command) {
    if (command.Succeeded()) return 0;
    const int status = command.GetStatus();
    if (status == kStatusNoDevice) return kFaultNoDevice;
    if (command.FailedWithExtendedStatus()) return kFaultCommandFailed;
    // Catches status 0 with too little data written, which the status tests below would let
    // through as no fault.
    if (command.IsEmptyResult()) return kFaultCommandFailed;
    if (status == kStatusNotLoaded) return kFaultLibraryNotLoaded;
    if (status == kStatusUnavailable) return kFaultControllerUnavailable;
    if (status != kStatusSuccess && status != kStatusExtended) return kFaultCommandFailed;
    return 0;
}

void CommandExecutor::RecordFault(QCommand& command) {
    if (const int code = FaultCode(command)) faults_.Add(code);
}
