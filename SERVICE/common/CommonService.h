// The values every page writes whatever its subject: the actor, the
// request's focus key and the page stamp.
#pragma once

#include <string>

#include "glue/Focus.h"
#include "glue/StateTag.h"
#include "glue/User.h"
#include "interfaces/ServiceMethodTables.h"
#include "values/QSignature.h"

namespace Service {

class CommonService {
public:
    CommonService(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& stamp);
    CommonService(const CommonService&) = delete;
    CommonService& operator=(const CommonService&) = delete;

    bool IsValid() const { return marker_.IsValid(); }

    std::string GetActor() { return ""; }
    std::string GetFocus() { return focus_.GetKey(); }
    std::string GetTag() { return stamp_.ToString(); }

    const GetServiceMethodTables<CommonService>& GetMethodTables() const;

private:
    CSignature marker_;
    Glue::User user_;
    Glue::Focus focus_;
    Glue::StateTag stamp_;
};

}  // namespace Service
