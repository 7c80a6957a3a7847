// The interface a planning aspect reports each problem it finds into, while
// the user's choices are being made. The aspect neither stops nor returns an
// error; without a registered receiver the faults are dropped.
#pragma once

#include <cstdint>

#include "values/QSignature.h"

class QError;

class ErrorReceiver : public CSignature {
public:
    ErrorReceiver() = default;
    ErrorReceiver(const ErrorReceiver&) = default;
    ErrorReceiver& operator=(const ErrorReceiver&) = default;
    virtual ~ErrorReceiver() = default;

    virtual bool IsValid() const { return CSignature::IsValid(); }
    virtual void ReceiveFault(const QError& /*fault*/) {}
};

namespace QFault {
// Fault codes as the filters of fault receivers hold them: the integer codes
// of QError. Only the codes that callers name are listed; any code converts.
enum EnFaultTypes : int32_t {
    SizeNotExact = 786,    // the usable size after fitting differs from the request
    NothingUsable = 787,   // nothing fits: usable size 0
    SizeAboveLimit = 789,  // requested size above the addressable limit
    // The array has more drives than the level allows.
    TooManyDrivesRaid5 = 1069,
    TooManyDrivesRaid4 = 1070,
    TooManyDrivesRaid1 = 1071,
    TooManyDrivesRaid0 = 1072,
    TooManyDrivesRaidAdg = 1099,
};
}  // namespace QFault
