// The steps of the assisted wizards that add a logical drive or a resource
// volume to free space of an array: the free space, RAID level, stripe size,
// maximum boot, size, array accelerator and the resource volume's source.
// Every step but the first reads the new drive's values from its third
// service; a step with nothing to ask tells the script to pass on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pages/express/PxExpress.h"

// Shared with the one-page create form.

// True unless the list offers only NONE.
bool OffersChoice(const std::vector<std::int32_t>& ids);
// "sourceVolumeStringTable": each source volume under its own key, labelled
// as a logical drive.
void WriteSourceVolumeTable(const std::vector<std::string>& sources, OutputCallback& out);

// The free space a new logical drive (or resource volume) can take.
class PxUBCD01 : public Presentation {
public:
    // Common, controller task (the focus), controller task (the lists) and
    // the service that describes each free-space key.
    PxUBCD01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& task,
             const ServiceHandle& items);
    PxUBCD01(const PxUBCD01&) = default;
    ~PxUBCD01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ServiceHandle common_;
    ServiceHandle focus_;
    ServiceHandle task_;
    ServiceHandle items_;
};

// The steps over the common, new-child and logical-drive create services.
class PxUBCDStep : public Presentation {
public:
    PxUBCDStep(const ServiceHandle& common, const ServiceHandle& child, const ServiceHandle& create)
        : services_(common, child, create) {}
    PxUBCDStep(const PxUBCDStep&) = default;
    ~PxUBCDStep() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

protected:
    // The step's own tag; other ids write nothing.
    virtual int StepTag() const = 0;
    virtual void WriteStep(OutputCallback& out) = 0;
    Service::GetService& Values() const { return *services_.values.Get(); }

private:
    StepServices services_;
};

// RAID level, with the levels the array has too many drives for.
class PxUBCD02 : public PxUBCDStep {
public:
    using PxUBCDStep::PxUBCDStep;
    PxUBCD02(const PxUBCD02&) = default;
    ~PxUBCD02() override;

private:
    int StepTag() const override;
    void WriteStep(OutputCallback& out) override;
};

// Stripe size; passes on when none can be chosen.
class PxUBCD03 : public PxUBCDStep {
public:
    using PxUBCDStep::PxUBCDStep;
    PxUBCD03(const PxUBCD03&) = default;
    ~PxUBCD03() override;

private:
    int StepTag() const override;
    void WriteStep(OutputCallback& out) override;
};

// Maximum boot; no list when the only choice is none.
class PxUBCD04 : public PxUBCDStep {
public:
    using PxUBCDStep::PxUBCDStep;
    PxUBCD04(const PxUBCD04&) = default;
    ~PxUBCD04() override;

private:
    int StepTag() const override;
    void WriteStep(OutputCallback& out) override;
};

// Size limits and the current size, in blocks and whole megabytes.
class PxUBCD05 : public PxUBCDStep {
public:
    using PxUBCDStep::PxUBCDStep;
    PxUBCD05(const PxUBCD05&) = default;
    ~PxUBCD05() override;

private:
    int StepTag() const override;
    void WriteStep(OutputCallback& out) override;
};

// Array accelerator; no list when the only choice is none.
class PxUBCD06 : public PxUBCDStep {
public:
    using PxUBCDStep::PxUBCDStep;
    PxUBCD06(const PxUBCD06&) = default;
    ~PxUBCD06() override;

private:
    int StepTag() const override;
    void WriteStep(OutputCallback& out) override;
};

// The source volume of a resource volume; passes on when there is none.
class PxUBCD06A : public PxUBCDStep {
public:
    using PxUBCDStep::PxUBCDStep;
    PxUBCD06A(const PxUBCD06A&) = default;
    ~PxUBCD06A() override;

private:
    int StepTag() const override;
    void WriteStep(OutputCallback& out) override;
};
