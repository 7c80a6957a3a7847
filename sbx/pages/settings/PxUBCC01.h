// The confirmation step of clearing a controller's configuration: tells the
// template whether clearing loses data, and whether the controller reports a
// valid partition or SWVR sectors, so that it can word its warning.
#pragma once

#include "dialog/Presentation.h"

class PxUBCC01 : public Presentation {
public:
    // Common, controller task, focussable id and controller settings services.
    PxUBCC01(const ServiceHandle& common, const ServiceHandle& task, const ServiceHandle& item,
             const ServiceHandle& settings);
    PxUBCC01(const PxUBCC01&) = default;
    ~PxUBCC01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ServiceHandle common_;
    ServiceHandle task_;
    ServiceHandle item_;
    ServiceHandle settings_;
};
