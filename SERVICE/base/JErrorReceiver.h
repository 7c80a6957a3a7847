// The receiver every command reports to: it notes that an error came, hands
// the error to its owner, and hears which command is about to run.
#pragma once

#include <string>
#include <vector>

#include "glue/CommandValues.h"
#include "model/parts/ErrorReceiver.h"

class JError;

namespace Service {

class JErrorReceiver : public Error::ErrorReceiver {
public:
    JErrorReceiver() = default;
    ~JErrorReceiver() override;

    // Sets the error flag, then hands the error to OnError.
    void ReceiveError(const JError& error) override;
    // The owner decides what an error means.
    virtual void OnError(const JError& error) = 0;

protected:
    // The command hooks, one per argument kind 1 to 8; each does nothing here.
    virtual void OnCommand(int /*commandId*/) {}
    virtual void OnChoiceCommand(int /*commandId*/, const Option::EnChoice& /*value*/) {}
    virtual void OnNumberCommand(int /*commandId*/, const unsigned long long& /*value*/) {}
    virtual void OnNumberListCommand(int /*commandId*/, const std::vector<unsigned long long>& /*value*/) {}
    virtual void OnPercentCommand(int /*commandId*/, const Unit::Percent& /*value*/) {}
    virtual void OnShortCommand(int /*commandId*/, const unsigned short& /*value*/) {}
    virtual void OnTextListCommand(int /*commandId*/, const std::vector<std::string>& /*value*/) {}
    virtual void OnTextCommand(int /*commandId*/, const std::string& /*value*/) {}

public:
    // True from the first error on.
    bool HasError() const { return hasError_; }

    // The callers of the hooks, by argument kind.
    void AnnounceCommand(int commandId) { OnCommand(commandId); }
    void AnnounceCommand(int commandId, const Option::EnChoice& value) { OnChoiceCommand(commandId, value); }
    void AnnounceCommand(int commandId, const unsigned long long& value) { OnNumberCommand(commandId, value); }
    void AnnounceCommand(int commandId, const std::vector<unsigned long long>& value) {
        OnNumberListCommand(commandId, value);
    }
    void AnnounceCommand(int commandId, const Unit::Percent& value) { OnPercentCommand(commandId, value); }
    void AnnounceCommand(int commandId, const unsigned short& value) { OnShortCommand(commandId, value); }
    void AnnounceCommand(int commandId, const std::vector<std::string>& value) { OnTextListCommand(commandId, value); }
    void AnnounceCommand(int commandId, const std::string& value) { OnTextCommand(commandId, value); }

private:
    bool hasError_ = false;
};

}  // namespace Service
