// Runs commands against one controller through the command library and
// records every failed execution as a fault (515 to 518).
#pragma once

#include "commands/core/QCommand.h"
#include "values/QErrorList.h"

class QBusInterface;

// Fault codes of failed commands.
inline constexpr int kFaultNoDevice = 515;
inline constexpr int kFaultLibraryNotLoaded = 516;
inline constexpr int kFaultCommandFailed = 517;
inline constexpr int kFaultControllerUnavailable = 518;

class CommandExecutor {
public:
    CommandExecutor(QBusInterface& bus, const unsigned short& handle) : bus_(&bus), handle_(handle) {}
    CommandExecutor(const CommandExecutor&) = default;
    CommandExecutor& operator=(const CommandExecutor&) = default;
    virtual ~CommandExecutor() = default;
    virtual bool IsValid() const { return true; }

    // Reads only when the data are not valid.
    void Read(QCommand& command);
    // Refreshes the range when the data are valid, else reads the whole command.
    void ReadRange(QCommand& command, unsigned short offset, unsigned short length);
    // Writes only a filled buffer.
    void WriteIfFilled(QCommand& command);
    void Write(QCommand& command);
    // Appends the fault the command's status calls for; nothing when it succeeded.
    void RecordFault(QCommand& command);

    // Appends a fault that no command execution produced (a refused key).
    void AddFault(int code) { faults_.Add(code); }

    bool HasFaults() const { return faults_.HasErrors(); }
    void ClearFaults() { faults_.Clear(); }
    QErrorListIterator GetFaults() const { return faults_.GetIterator(); }

    QBusInterface& GetBus() const { return *bus_; }
    unsigned short GetHandle() const { return handle_; }

    // The fault code for a command's status; 0 when it succeeded.
    static int FaultCode(const QCommand& command);

private:
    void RecordIfFailed(QCommand& command);

    QErrorList faults_;
    QBusInterface* bus_;
    unsigned short handle_;
};
