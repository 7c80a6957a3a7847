// Commands of a request: a command id and a typed value that, when applied,
// call the one set operation of a service that takes a value of its type.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "glue/CommandValues.h"
#include "values/QSignature.h"

namespace Service {
class SetService;
class JErrorReceiver;
}  // namespace Service

namespace Glue {

class SetCommand {
public:
    SetCommand() = default;
    SetCommand(const SetCommand&) = default;
    SetCommand& operator=(const SetCommand&) = default;

    // Runs the command on the service; the outcome goes to the receiver.
    virtual void Apply(Service::SetService& service, Service::JErrorReceiver& receiver) const = 0;
    virtual ~SetCommand();
    virtual bool IsValid() const { return signature_.IsValid(); }
    virtual int GetId() const = 0;

private:
    CSignature signature_;
};

class SetNoParametersCommand : public SetCommand {
public:
    explicit SetNoParametersCommand(int id) : id_(id) {}
    void Apply(Service::SetService& service, Service::JErrorReceiver& receiver) const override;
    int GetId() const override { return id_; }

private:
    int id_;
};

// Option::EnChoice, unsigned long long, std::vector<unsigned long long>,
// Unit::Percent or std::string.
template <class Value>
class SetParameterCommand : public SetCommand {
public:
    SetParameterCommand(int id, Value value) : id_(id), value_(std::move(value)) {}
    void Apply(Service::SetService& service, Service::JErrorReceiver& receiver) const override;
    int GetId() const override { return id_; }
    const Value& GetValue() const { return value_; }

private:
    int id_;
    Value value_;
};

extern template class SetParameterCommand<Option::EnChoice>;
extern template class SetParameterCommand<unsigned long long>;
extern template class SetParameterCommand<std::vector<unsigned long long>>;
extern template class SetParameterCommand<Unit::Percent>;
extern template class SetParameterCommand<std::string>;

// The command the value's form calls for, first rule first: "DEFAULT", a
// choice of the keyword dictionary, a percentage pair, a number, a list of
// numbers joined by "+", else a text (a leading "*" dropped).
std::unique_ptr<SetCommand> MakeCommand(int commandId, const std::string& value);
// The same for a command name; a name the dictionary lacks gets the unknown-command id.
std::unique_ptr<SetCommand> MakeCommandFromText(const std::string& name, const std::string& value);

}  // namespace Glue
