// The page frame: every page answers the variables of its template by
// writing JavaScript statements into the output callback of each call. A
// page holds one handle per page service of its page-table row, in row
// order, and reads every value anew from them.
#pragma once

#include <string>

#include "common/ChoiceIds.h"
#include "common/ServiceIds.h"
#include "base/GetService.h"
#include "dialog/JsOutput.h"
#include "glue/OutputCallback.h"
#include "model/keys/CountedHandle.h"

class Presentation : public OutputCallbackSink {
public:
    Presentation() = default;
    Presentation(const Presentation&) = default;
    Presentation& operator=(const Presentation&) = default;

    // The variable's name becomes its page-tag id (a name that is none
    // gives the unknown id); then the page writes what it answers for it.
    // Nothing is caught: an exception of a service leaves here, and the
    // statements written before it stay written.
    void WriteTag(const std::string& name, OutputCallback& out) override;
    ~Presentation() override = 0;
    bool IsValid() const override;
    virtual void WriteTagId(int pageTagId, OutputCallback& out) = 0;
};

using ServiceHandle = CountedHandle<Service::GetService>;

// "focusTag": the text value 79 of the handle's service.
void WriteFocusTag(const ServiceHandle& service, OutputCallback& out);
// "userTag": the text value 232 of the handle's service, the page stamp.
void WriteUserTag(const ServiceHandle& service, OutputCallback& out);
// The service's marker, then its own test.
bool IsValidService(const ServiceHandle& service);
// Whether value `valueId` of the service is the choice YES; false for an
// empty handle.
bool IsYes(Service::GetService& service, int valueId);
bool IsYes(const ServiceHandle& service, int valueId);
// Text value `valueId` of the service, as text from the service.
JsText ServiceValueText(Service::GetService& service, int valueId);

// Where a web request's page file goes; error pages may point it at one.
class Target {
public:
    virtual ~Target();
    virtual void SetPage(const std::string& pageFile) = 0;
};
