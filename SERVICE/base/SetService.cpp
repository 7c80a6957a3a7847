// The command operations: the hook hears the command first, then its row
// runs, or the receiver gets 2561.
#include "base/SetService.h"

#include "base/JErrorReceiver.h"
#include "glue/JError.h"

namespace Service {

SetService::~SetService() = default;

// The kind number selects the registry at run time, while the type of the value selects the
// AnnounceCommand and Invoke overloads at compile time, so each Set must pass a number that
// matches its type. The pack is empty for kind 1 and holds one value for the others.
template <class... Value>
void SetService::Dispatch(int kind, int commandId, JErrorReceiver& receiver, const Value&... value) {
    // The row is looked up before the hook runs, so nothing the hook registers can affect this
    // command.
    const int row = FindRow(commandId, kind);
    receiver.AnnounceCommand(commandId, value...);
    if (IsRowFound(row)) {
        Invoke(row, value..., receiver);
        return;
    }
    // Reached only after the hook has heard the command, so an announcement does not mean that a
    // row ran.
    receiver.ReceiveError(JError(RequestErrorCode::kCommandNotInTable));
}

void SetService::Set(int commandId, JErrorReceiver& receiver) { Dispatch(1, commandId, receiver); }

void SetService::Set(int commandId, const Option::EnChoice& value, JErrorReceiver& receiver) {
    Dispatch(2, commandId, receiver, value);
}

void SetService::Set(int commandId, const unsigned long long& value, JErrorReceiver& receiver) {
    Dispatch(3, commandId, receiver, value);
}

void SetService::Set(int commandId, const std::vector<unsigned long long>& value, JErrorReceiver& receiver) {
    Dispatch(4, commandId, receiver, value);
}

void SetService::Set(int commandId, const Unit::Percent& value, JErrorReceiver& receiver) {
    Dispatch(5, commandId, receiver, value);
}

void SetService::Set(int commandId, const unsigned short& value, JErrorReceiver& receiver) {
    Dispatch(6, commandId, receiver, value);
}

// The list is kind 7 and the single text kind 8; the reversed order of their Invoke declarations
// does not matter, since the overload is chosen by type.
void SetService::Set(int commandId, const std::vector<std::string>& value, JErrorReceiver& receiver) {
    Dispatch(7, commandId, receiver, value);
}

void SetService::Set(int commandId, const std::string& value, JErrorReceiver& receiver) {
    Dispatch(8, commandId, receiver, value);
}

}  // namespace Service
