// The base of the services that follow a focus: it can be pointed at an
// object by focus key and tells the key it follows.
#pragma once

#include <string>

#include "values/QSignature.h"

namespace Service {

class Focussable : public CSignature {
public:
    virtual bool IsValid() const { return CSignature::IsValid(); }
    virtual void SetFocus(const std::string& focusKey) = 0;
    virtual std::string GetFocusKey() = 0;
    virtual ~Focussable();
};

}  // namespace Service
