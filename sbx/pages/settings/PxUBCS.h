// The steps of the assisted controller-settings wizard: expand and rebuild
// priority, the accelerator of each logical drive, the accelerator's
// read/write ratio and the controller's box name. The priorities and the
// ratio are read from the third service; a step with nothing to ask tells
// the script to pass on.
#pragma once

#include "pages/express/PxExpress.h"

// Expand priority; passes on when the controller offers none.
class PxUBCS01 : public Presentation {
public:
    PxUBCS01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& settings);
    PxUBCS01(const PxUBCS01&) = default;
    ~PxUBCS01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    StepServices services_;
};

// Rebuild priority, written even when none is offered.
class PxUBCS02 : public Presentation {
public:
    PxUBCS02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& settings);
    PxUBCS02(const PxUBCS02&) = default;
    ~PxUBCS02() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    StepServices services_;
};

// The logical drives whose accelerator can be switched, those with it on
// checked; passes on when there are none.
class PxUBCS02A : public Presentation {
public:
    // Common, settings (the focus), the service that describes each logical
    // drive, settings (the lists).
    PxUBCS02A(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& items,
              const ServiceHandle& settings);
    PxUBCS02A(const PxUBCS02A&) = default;
    ~PxUBCS02A() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ServiceHandle common_;
    ServiceHandle focus_;
    ServiceHandle items_;
    ServiceHandle settings_;
};

// The accelerator's read/write ratio.
class PxUBCS03 : public Presentation {
public:
    PxUBCS03(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& settings);
    PxUBCS03(const PxUBCS03&) = default;
    ~PxUBCS03() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    StepServices services_;
};

// The box name; passes on when the controller has none.
class PxUBCS04 : public Presentation {
public:
    // Common, settings (the focus), settings (the values) and the service
    // focused on the controller to ask whether it has a box name.
    PxUBCS04(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& settings,
             const ServiceHandle& item);
    PxUBCS04(const PxUBCS04&) = default;
    ~PxUBCS04() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ServiceHandle common_;
    ServiceHandle focus_;
    ServiceHandle settings_;
    ServiceHandle item_;
};
