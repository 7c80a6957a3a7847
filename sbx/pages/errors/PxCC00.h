// The controller choice that follows discovery: the errors discovery met and
// the discovered controllers, in discovery order.
#pragma once

#include "dialog/Presentation.h"

class PxCC00 : public Presentation {
public:
    // The discovery service as a value service, then as an error list.
    PxCC00(const ServiceHandle& discovery, const ServiceHandle& errors);
    PxCC00(const PxCC00&) = default;
    ~PxCC00() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    void WriteChoices(OutputCallback& out);

    ServiceHandle discovery_;
    ServiceHandle errors_;
};
