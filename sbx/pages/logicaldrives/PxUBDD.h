// The steps of deleting a logical drive: the drives that may be deleted, and
// the warning that lists the drives that lose data, hold a partition table
// or hold the SWVR sectors.
#pragma once

#include "dialog/Presentation.h"
#include "pages/common/ListPageServices.h"

class PxUBDD01 : public Presentation {
public:
    PxUBDD01(const ServiceHandle& common, const ServiceHandle& task, const ServiceHandle& items,
             const ServiceHandle& drives);
    PxUBDD01(const PxUBDD01&) = default;
    ~PxUBDD01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ListPageServices services_;
};

class PxUBDD02 : public Presentation {
public:
    PxUBDD02(const ServiceHandle& common, const ServiceHandle& deletion, const ServiceHandle& items,
             const ServiceHandle& lists);
    PxUBDD02(const PxUBDD02&) = default;
    ~PxUBDD02() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ListPageServices services_;
};
