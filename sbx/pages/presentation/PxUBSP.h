// The selective storage presentation steps: the logical drive to work on,
// presentation on or off (each generation with its own descriptions), and
// which host adapter may see which logical drive under which connection name.
#pragma once

#include "dialog/ChoiceDisplay.h"
#include "dialog/Presentation.h"
#include "pages/express/PxExpress.h"

// The logical drive the next steps work on.
class PxUBSP01 : public Presentation {
public:
    // Common, controller task (focus), controller task (values) and focused item services.
    PxUBSP01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values,
             const ServiceHandle& item);
    PxUBSP01(const PxUBSP01&) = default;
    ~PxUBSP01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    StepServices services_;
    ServiceHandle item_;
};

// Presentation on or off, first generation.
class PxUBSP02 : public Presentation {
public:
    // Common and twice the presentation service.
    PxUBSP02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values);
    PxUBSP02(const PxUBSP02&) = default;
    ~PxUBSP02() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

    // DISABLE and ENABLE with this generation's descriptions.
    static const ChoiceTable& StateTable();

private:
    StepServices services_;
};

// Presentation on or off, second generation.
class PxUBSPV201 : public Presentation {
public:
    PxUBSPV201(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values);
    PxUBSPV201(const PxUBSPV201&) = default;
    ~PxUBSPV201() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

    static const ChoiceTable& StateTable();

private:
    StepServices services_;
};

// Host-adapter access and connection names, of the focused logical drive or
// of every drive the presentation applies to.
class PxUBSP03 : public Presentation {
public:
    // Common, twice the presentation service, and the focused item service.
    PxUBSP03(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values,
             const ServiceHandle& item);
    PxUBSP03(const PxUBSP03&) = default;
    ~PxUBSP03() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    void WriteAllDrives(OutputCallback& out);

    StepServices services_;
    ServiceHandle item_;
};
