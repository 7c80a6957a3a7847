// The express configuration steps: the highest RAID level, the spare and the
// save question of an unconfigured controller, and the policy, migration and
// save question of a configured one. Each reads its own variable from the
// third service; a step with nothing to choose tells the script to pass on.
#pragma once

#include "dialog/ChoiceDisplay.h"
#include "dialog/Presentation.h"

// The three services of a step: the user tag's, the focus tag's and the one
// its own variable reads.
struct StepServices {
    StepServices(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values)
        : common(common), focus(focus), values(values) {}
    bool IsValid() const { return IsValidService(common) && IsValidService(focus) && IsValidService(values); }
    // FOCUS and TAG; false for any other id.
    bool WriteCommonTag(int pageTagId, OutputCallback& out) const;

    ServiceHandle common;
    ServiceHandle focus;
    ServiceHandle values;
};

// NO and YES with their save texts; each save step keeps its own copy.
ChoiceTable MakeSaveChoiceTable();
// The save list, YES checked, no service read.
void WriteSaveChoices(const ChoiceTable& table, OutputCallback& out);

// The highest RAID level the proposal may use.
class PxLB01 : public Presentation {
public:
    PxLB01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values);
    PxLB01(const PxLB01&) = default;
    ~PxLB01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    StepServices services_;
};

// Whether a spare is set aside; passes on when none is possible.
class PxLB02 : public Presentation {
public:
    PxLB02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values);
    PxLB02(const PxLB02&) = default;
    ~PxLB02() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    StepServices services_;
};

// Whether the proposal is saved.
class PxLB03 : public Presentation {
public:
    PxLB03(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values);
    PxLB03(const PxLB03&) = default;
    ~PxLB03() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    StepServices services_;
};

// Expand the arrays or add new ones; passes on with fewer than two policies.
class PxLBCC01 : public Presentation {
public:
    PxLBCC01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values);
    PxLBCC01(const PxLBCC01&) = default;
    ~PxLBCC01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    StepServices services_;
};

// Whether RAID 1 drives may be migrated; passes on with fewer than two options.
class PxLBCC02 : public Presentation {
public:
    PxLBCC02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values);
    PxLBCC02(const PxLBCC02&) = default;
    ~PxLBCC02() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    StepServices services_;
};

// Whether the extended configuration is saved.
class PxLBCC03 : public Presentation {
public:
    PxLBCC03(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values);
    PxLBCC03(const PxLBCC03&) = default;
    ~PxLBCC03() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    StepServices services_;
};

// A save question on its own; its third service is held, not read.
class PxUBSave : public Presentation {
public:
    PxUBSave(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& values);
    PxUBSave(const PxUBSave&) = default;
    ~PxUBSave() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    StepServices services_;
};
