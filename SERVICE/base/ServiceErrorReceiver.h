// Forwards the faults a planning aspect raises to a service's command
// receiver as request errors of the same code, filtered by two code lists.
// It registers with the aspect for its lifetime; the aspect keeps one fault
// receiver, so a later adapter replaces an earlier one, and an earlier one
// leaving does not unregister the later.
#pragma once

#include "glue/JError.h"
#include "model/node/planning/FaultReceiver.h"
#include "values/QError.h"
#include "values/QSignature.h"

template <class Receiver, class Aspect, class CodeIterator>
class ServiceErrorReceiver final : public ErrorReceiver {
public:
    // A fault passes when the include list is empty or holds its code, and
    // the exclude list is empty or lacks it. The lists stay the caller's.
    ServiceErrorReceiver(Receiver& target, Aspect& aspect, CodeIterator includeFirst, CodeIterator includeLast,
                         CodeIterator excludeFirst, CodeIterator excludeLast)
        : aspect_(&aspect),
          target_(&target),
          includeFirst_(includeFirst),
          includeLast_(includeLast),
          excludeFirst_(excludeFirst),
          excludeLast_(excludeLast) {
        aspect_->AttachErrorReceiver(this);
    }
    ServiceErrorReceiver(const ServiceErrorReceiver&) = delete;
    ServiceErrorReceiver& operator=(const ServiceErrorReceiver&) = delete;
    ~ServiceErrorReceiver() override { aspect_->DetachErrorReceiver(this); }

    bool IsValid() const override { return signature_.IsValid() && target_->IsValid(); }

    void ReceiveFault(const QError& fault) override {
        const int code = fault.GetCode();
        if (includeFirst_ != includeLast_ && !Holds(includeFirst_, includeLast_, code)) return;
        if (excludeFirst_ != excludeLast_ && Holds(excludeFirst_, excludeLast_, code)) return;
        target_->ReceiveError(JError(code));
    }

private:
    static bool Holds(CodeIterator first, CodeIterator last, int code) {
        for (; first != last; ++first) {
            if (static_cast<int>(*first) == code) return true;
        }
        return false;
    }

    CSignature signature_;
    Aspect* aspect_;
    Receiver* target_;
    CodeIterator includeFirst_;
    CodeIterator includeLast_;
    CodeIterator excludeFirst_;
    CodeIterator excludeLast_;
};
