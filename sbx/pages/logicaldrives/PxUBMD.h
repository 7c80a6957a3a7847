// The steps of migrating a logical drive: the drives that may migrate, then
// the RAID levels and the stripe sizes the chosen one can take.
#pragma once

#include "dialog/Presentation.h"
#include "pages/common/ListPageServices.h"
#include "pages/express/PxExpress.h"

// Unlike the other item lists, the keys come from the third service and the
// fourth describes the items.
class PxUBMD01 : public Presentation {
public:
    PxUBMD01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& task,
             const ServiceHandle& items);
    PxUBMD01(const PxUBMD01&) = default;
    ~PxUBMD01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ListPageServices services_;
};

class PxUBMD02 : public Presentation {
public:
    PxUBMD02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& migration);
    PxUBMD02(const PxUBMD02&) = default;
    ~PxUBMD02() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    StepServices services_;
};

class PxUBMD03 : public Presentation {
public:
    PxUBMD03(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& migration);
    PxUBMD03(const PxUBMD03&) = default;
    ~PxUBMD03() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    StepServices services_;
};
