// The assisted task list of the focused controller: its tasks with the page
// each task's wizard starts at, whether the image can be saved, and which
// kinds of message are pending.
#pragma once

#include "dialog/Presentation.h"

class PxUB00 : public Presentation {
public:
    // Common, controller task, error and controller save services.
    PxUB00(const ServiceHandle& common, const ServiceHandle& task, const ServiceHandle& errors,
           const ServiceHandle& save);
    PxUB00(const PxUB00&) = default;
    ~PxUB00() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    void WriteTasks(OutputCallback& out);

    ServiceHandle common_;
    ServiceHandle task_;
    ServiceHandle errors_;
    ServiceHandle save_;
};
