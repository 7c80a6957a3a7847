// Lists the controller's arrays by what their deletion would lose, and
// deletes one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arrays/ArrayPath.h"
#include "interfaces/ServiceMethodTables.h"

namespace Service {

class ArrayDeleteService {
public:
    // A path without a controller gives a service that is not valid.
    explicit ArrayDeleteService(std::unique_ptr<ContextCapsule> path);
    ArrayDeleteService(const ArrayDeleteService&) = delete;
    ArrayDeleteService& operator=(const ArrayDeleteService&) = delete;

    bool IsValid() const { return path_.IsValid(); }

    // Every array of the controller, in array-number order, that holds a
    // configured logical drive, one whose data would be lost, partitions,
    // or signature sectors of a software volume layer.
    std::vector<std::string> GetConfiguredChoices();
    std::vector<std::string> GetDataLossChoices();
    std::vector<std::string> GetPartitionChoices();
    std::vector<std::string> GetSwvrChoices();
    // "FOCUS".
    std::string GetFocus();

    // "DELETE_ARRAY": the service's array, or the array the key names; the
    // service then holds none. Without such an array nothing changes.
    void DeleteArray(JErrorReceiver& receiver);
    void DeleteNamedArray(const std::string& key, JErrorReceiver& receiver);

    const GetServiceMethodTables<ArrayDeleteService>& GetMethodTables() const;
    const SetServiceMethodTables<ArrayDeleteService>& SetMethodTables() const;

private:
    template <class Test>
    std::vector<std::string> ArraysWhere(Test test) const;

    ArrayPath path_;
};

}  // namespace Service
