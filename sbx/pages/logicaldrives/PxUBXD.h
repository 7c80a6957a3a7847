// The steps of extending a logical drive: the drives that may grow, then the
// chosen drive's size range with the warnings its extension carries.
#pragma once

#include "dialog/Presentation.h"
#include "pages/common/ListPageServices.h"
#include "pages/express/PxExpress.h"

class PxUBXD01 : public Presentation {
public:
    PxUBXD01(const ServiceHandle& common, const ServiceHandle& task, const ServiceHandle& items,
             const ServiceHandle& drives);
    PxUBXD01(const PxUBXD01&) = default;
    ~PxUBXD01() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ListPageServices services_;
};

// Sizes are written in full 64 bits: a drive of 2 TiB or more keeps its limits.
class PxUBXD02 : public Presentation {
public:
    PxUBXD02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& extension);
    PxUBXD02(const PxUBXD02&) = default;
    ~PxUBXD02() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    void WriteSizes(OutputCallback& out);
    void WriteWarnings(OutputCallback& out);

    StepServices services_;
};
