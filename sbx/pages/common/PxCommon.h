// The pages whose template needs only the focus tag and the user tag: the
// entry, saving and hand-over steps of the task families, and the scripting
// pages that only run commands.
#pragma once

#include "dialog/Presentation.h"

// FOCUS from the focus service and TAG from the user-tag service; false
// (and nothing written) for any other id.
bool WriteCommonTag(int pageTagId, const ServiceHandle& userTag, const ServiceHandle& focus, OutputCallback& out);

class PxCommon : public Presentation {
public:
    // The common service, then the service of the page's task.
    PxCommon(const ServiceHandle& common, const ServiceHandle& task);
    PxCommon(const PxCommon&) = default;
    ~PxCommon() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ServiceHandle common_;
    ServiceHandle task_;
};
