// The switch configuration steps: the switch module of the focused
// controller to work on, then its link state, slot, name and addresses with
// the tasks open for it.
#pragma once

#include "dialog/ChoiceDisplay.h"
#include "dialog/Presentation.h"
#include "pages/express/PxExpress.h"

class PxSW01 : public Presentation {
public:
    // Common, controller task (focus), controller task (values) and switch configuration services.
    PxSW01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values,
           const ServiceHandle& switches);
    PxSW01(const PxSW01&) = default;
    ~PxSW01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    StepServices services_;
    ServiceHandle switches_;
};

// The community strings are the switch's secrets: the page never reads them
// and writes both as empty texts.
class PxSW02 : public Presentation {
public:
    // Common and twice the switch configuration service.
    PxSW02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values);
    PxSW02(const PxSW02&) = default;
    ~PxSW02() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    void WriteTasks(OutputCallback& out);
    void WriteSettings(OutputCallback& out);

    StepServices services_;
};
