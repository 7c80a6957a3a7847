// The error pages of the web dialog: the page that ends a failed request
// with one message, and the warnings page that lists every message of the
// focused controller.
#pragma once

#include <string>

#include "dialog/JsOutput.h"
#include "dialog/Presentation.h"
#include "glue/JError.h"

// The template the browser is sent after a failed request, the message, the
// page to go back to and whether the user may override the failure.
class PxErrorCritical : public Presentation {
public:
    // Points the target (when there is one) at the chosen template.
    PxErrorCritical(const std::string& sourcePage, Target* target, const JError& error, const ServiceHandle& common);
    PxErrorCritical(const PxErrorCritical&) = default;
    ~PxErrorCritical() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

    // "OperationFailureError.htm" for an operation failure, else "CriticalError.htm".
    static const char* PageFor(int code);

private:
    void WriteErrorInfo(OutputCallback& out);

    std::string sourcePage_;
    JError error_;
    ServiceHandle common_;
};

struct ErrorText {
    JsText text;
    int messageType;
};

class PxError : public Presentation {
public:
    // The user tag's service, the focus tag's, the error list and the
    // service that names the objects the messages concern.
    PxError(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& errors,
            const ServiceHandle& items);
    PxError(const PxError&) = default;
    ~PxError() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

    static bool HasErrorText(int code);
    // Only for a code HasErrorText knows.
    static ErrorText GetErrorText(int code);

private:
    void WriteMessages(OutputCallback& out);

    ServiceHandle common_;
    ServiceHandle focus_;
    ServiceHandle errors_;
    ServiceHandle items_;
};

// "hasStatusMessages" from value 86 of the error service, then "hasErrors",
// "hasWarnings" and "hasInfo" from the kinds of its listed codes: a code
// without a text counts as an error, and a service that is no error list as
// an empty list.
void WriteMessageFlags(const ServiceHandle& errors, OutputCallback& out);

// "canSave" from value 130 of the save service, then "emptyArrayText": the
// text of error 1048 when an array of the image holds no logical drive (the
// save would not keep it, and no error list names it), else empty.
void WriteSaveFlags(const ServiceHandle& save, OutputCallback& out);
