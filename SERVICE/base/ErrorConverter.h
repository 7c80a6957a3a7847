// Turns a model error into the request errors that name the objects it
// concerns, all of one level: its physical drives, else its logical drives,
// else its arrays, else the controller; else one error that names nothing.
#pragma once

#include "base/ErrorService.h"
#include "values/QSignature.h"

class QError;
class QScsiController;

namespace Service::TypeConversion {

class ErrorConverter : public CSignature {
public:
    // Keys that name no object of the controller add nothing.
    ErrorConverter(const QScsiController& controller, const QError& error);
    ~ErrorConverter();

    virtual bool IsValid() const { return CSignature::IsValid(); }
    // Never empty.
    JErrorList::const_iterator Begin() const { return errors_.begin(); }
    JErrorList::const_iterator End() const { return errors_.end(); }

private:
    JErrorList errors_;
};

}  // namespace Service::TypeConversion
