// The command side of every service interface: a command is run by command
// id with an argument of one of eight kinds and a receiver for its errors.
#pragma once

#include <string>
#include <vector>

#include "base/RowRegistry.h"
#include "glue/CommandValues.h"
#include "values/QSignature.h"

namespace Service {

class JErrorReceiver;

class SetService : public CSignature {
public:
    SetService() = default;
    SetService(const SetService&) = delete;
    SetService& operator=(const SetService&) = delete;
    virtual ~SetService();

    virtual bool IsValid() const { return HasValidSignature(); }

    // One command operation per argument kind 1 to 8 (no caller uses 6 and 7).
    // Each first announces the command to the receiver's hook of its kind,
    // then runs the row its kind registered for the id, or reports 2561 with
    // no focus key and runs nothing.
    void Set(int commandId, JErrorReceiver& receiver);
    void Set(int commandId, const Option::EnChoice& value, JErrorReceiver& receiver);
    void Set(int commandId, const unsigned long long& value, JErrorReceiver& receiver);
    void Set(int commandId, const std::vector<unsigned long long>& value, JErrorReceiver& receiver);
    void Set(int commandId, const Unit::Percent& value, JErrorReceiver& receiver);
    void Set(int commandId, const unsigned short& value, JErrorReceiver& receiver);
    void Set(int commandId, const std::vector<std::string>& value, JErrorReceiver& receiver);
    void Set(int commandId, const std::string& value, JErrorReceiver& receiver);

    bool HasValidSignature() const { return CSignature::IsValid(); }
    void RegisterRow(int id, int kind, int rowIndex) { rows_.RegisterRow(id, kind, rowIndex); }
    int FindRow(int id, int kind) const { return rows_.FindRow(id, kind); }
    static bool IsRowFound(int rowIndex) { return rowIndex != kRowNotFound; }

private:
    // The dispatch slots, kinds 1 to 6, then 8 before 7.
    virtual void Invoke(int rowIndex, JErrorReceiver& receiver) = 0;
    virtual void Invoke(int rowIndex, const Option::EnChoice& value, JErrorReceiver& receiver) = 0;
    virtual void Invoke(int rowIndex, const unsigned long long& value, JErrorReceiver& receiver) = 0;
    virtual void Invoke(int rowIndex, const std::vector<unsigned long long>& value, JErrorReceiver& receiver) = 0;
    virtual void Invoke(int rowIndex, const Unit::Percent& value, JErrorReceiver& receiver) = 0;
    virtual void Invoke(int rowIndex, const unsigned short& value, JErrorReceiver& receiver) = 0;
    virtual void Invoke(int rowIndex, const std::string& value, JErrorReceiver& receiver) = 0;
    virtual void Invoke(int rowIndex, const std::vector<std::string>& value, JErrorReceiver& receiver) = 0;

    // Steps shared by every kind.
    template <class... Value>
    void Dispatch(int kind, int commandId, JErrorReceiver& receiver, const Value&... value);

    RowRegistry rows_;
};

}  // namespace Service
