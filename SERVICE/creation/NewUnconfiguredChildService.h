// Where the object a wizard has just made lies: the newest array of the
// focused controller while it has no configured logical drive, or the newest
// logical drive of the focused array while it is not configured.
#pragma once

#include <memory>
#include <string>

#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"
#include "values/QSignature.h"

namespace Service {

class NewUnconfiguredChildService {
public:
    // The answer is found here, once; without a controller it is empty and
    // the service is not valid.
    explicit NewUnconfiguredChildService(std::unique_ptr<ContextCapsule> path);
    NewUnconfiguredChildService(const NewUnconfiguredChildService&) = delete;
    NewUnconfiguredChildService& operator=(const NewUnconfiguredChildService&) = delete;

    bool IsValid() const { return marker_.IsValid() && path_ && path_->IsValid() && hasController_; }

    // "FOCUS".
    std::string GetFocus() { return answer_; }

    const GetServiceMethodTables<NewUnconfiguredChildService>& GetMethodTables() const;

private:
    CSignature marker_;
    std::unique_ptr<ContextCapsule> path_;
    bool hasController_ = false;
    std::string answer_;
};

}  // namespace Service
