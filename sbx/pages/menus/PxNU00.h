// The main task menu of one controller: whether the controller reports error,
// warning or information messages, and the ways to go on, each a link to the
// first page of its wizard.
#pragma once

#include "dialog/ChoiceDisplay.h"
#include "dialog/Presentation.h"

class PxNU00 : public Presentation {
public:
    // Common, error and controller task services.
    PxNU00(const ServiceHandle& common, const ServiceHandle& errors, const ServiceHandle& tasks);
    PxNU00(const PxNU00&) = default;
    ~PxNU00() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

    // Every task a menu may list, by choice id.
    static const ChoiceTable& TaskTable();

private:
    void WriteTasks(OutputCallback& out);

    ServiceHandle common_;
    ServiceHandle errors_;
    ServiceHandle tasks_;
};
