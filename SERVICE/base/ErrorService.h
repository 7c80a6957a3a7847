// The base of the services that expose a list of request errors.
#pragma once

#include <vector>

#include "glue/JError.h"
#include "values/QSignature.h"

namespace Service {

// An ordered list of request errors.
using JErrorList = std::vector<JError>;

class ErrorService : public CSignature {
public:
    using Iterator = JErrorList::const_iterator;

    virtual bool IsValid() const { return CSignature::IsValid(); }
    // The service's own list; valid while the service lives and the list is
    // not changed.
    virtual Iterator Begin() = 0;
    virtual Iterator End() = 0;
    virtual ~ErrorService();
};

}  // namespace Service
