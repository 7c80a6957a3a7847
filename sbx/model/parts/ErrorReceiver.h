// The interface of everything that can be handed one request error: the
// service layer's command receiver and the engine's receivers that copy an
// error into a caller's JError.
#pragma once

#include "values/QSignature.h"

class JError;

namespace Error {

class ErrorReceiver : public CSignature {
public:
    ErrorReceiver() = default;
    // Only the marker is copied: a receiver has no other state of its own.
    ErrorReceiver(const ErrorReceiver&) = default;
    ErrorReceiver& operator=(const ErrorReceiver&) = default;
    // Pure, so that every receiver declares its own; the body still runs.
    virtual ~ErrorReceiver() = 0;

    virtual bool IsValid() const { return CSignature::IsValid(); }
    virtual void ReceiveError(const JError& /*error*/) {}
};

inline ErrorReceiver::~ErrorReceiver() = default;

}  // namespace Error
