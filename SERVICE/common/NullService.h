// The service that answers an id no creator table holds: empty task lists,
// "UNKNOWN_CHOICE" for the unused-space flag, and a "CLEAR" that does nothing.
#pragma once

#include <memory>

#include "base/GetService.h"
#include "base/SetService.h"
#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"
#include "values/QSignature.h"

namespace Service {

class NullService {
public:
    // The context is released at once: the service keeps nothing.
    explicit NullService(std::unique_ptr<ContextCapsule> context);
    NullService(const NullService&) = delete;
    NullService& operator=(const NullService&) = delete;

    bool IsValid() const { return true; }

    std::vector<std::int32_t> EmptyTasks() { return {}; }
    std::int32_t IsUnusedSpace() { return 167; }
    std::vector<std::string> EmptyChoices() { return {}; }
    void Clear(JErrorReceiver&) {}

    const GetServiceMethodTables<NullService>& GetMethodTables() const;
    const SetServiceMethodTables<NullService>& SetMethodTables() const;

private:
    CSignature marker_;
};

// The creators of the null interfaces; each takes the argument over.
Service::GetService* CreateNullGetServiceInterface(std::unique_ptr<ContextCapsule>& argument);
Service::SetService* CreateNullSetServiceInterface(std::unique_ptr<ContextCapsule>& argument);

}  // namespace Service
