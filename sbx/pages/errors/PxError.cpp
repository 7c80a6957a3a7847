/*
 * Writes the script variables of two error pages, plus the flags for messages and saving. The
 * critical page picks its template while it is constructed, then answers tag 67 with one label,
 * the source page and the override flag. The warnings page answers the same tag with one object
 * per listed error. Both leave other tags to the common writer. The warnings page and the message
 * flags share one lookup by code, so they agree on each message's kind.
 */
#include "pages/errors/PxError.h"

#include <cstdint>

#include "base/ErrorService.h"
#include "dialog/PageText.h"
#include "dialog/PresentationWriter.h"
#include "model/node/checks/ArrayFaultChecker.h"
#include "pages/errors/ErrorTexts.h"
#include "pages/common/PxCommon.h"
#include "pages/common/PxData.h"
#include "common/ChoiceIds.h"
#include "common/ServiceIds.h"

namespace {

constexpr int kErrorInfo = 67;
constexpr int kInternalErrorCode = 516;
constexpr const char* kOperationFailurePage = "OperationFailureError.htm";
constexpr const char* kCriticalPage = "CriticalError.htm";
constexpr const char* kInternalErrorText = "Internal Error: <0>";

}  // namespace

PxErrorCritical::PxErrorCritical(const std::string& sourcePage, Target* target, const JError& error,
                                 const ServiceHandle& common)
    : sourcePage_(sourcePage), error_(error), common_(common) {
    // The code comes from the member, which the initializer list has already set. Without a target
    // the template choice is skipped.
    if (target != nullptr) target->SetPage(PageFor(error_.GetCode()));
}

PxErrorCritical::~PxErrorCritical() = default;

const char* PxErrorCritical::PageFor(int code) {
    return FindCodeText(OperationFailureTexts(), code) != nullptr ? kOperationFailurePage : kCriticalPage;
}

bool PxErrorCritical::IsValid() const { return Presentation::IsValid() && IsValidService(common_); }

void PxErrorCritical::WriteTagId(int pageTagId, OutputCallback& out) {
    // This page has no focus service, so common_ fills both places in the call below.
    if (pageTagId == kErrorInfo)
        WriteErrorInfo(out);
    else
        WriteCommonTag(pageTagId, common_, common_, out);
}

void PxErrorCritical::WriteErrorInfo(OutputCallback& out) {
    const int code = error_.GetCode();
    // The label is sought in the critical table, then among the operation failures, and last under
    // code 516. That row must stay in the critical table, since label is dereferenced with no
    // further test. The request's own code is written even beside the 516 label.
    const CodeTextRow* label = FindCodeText(CriticalErrorTexts(), code);
    if (label == nullptr) label = FindCodeText(OperationFailureTexts(), code);
    if (label == nullptr) label = FindCodeText(CriticalErrorTexts(), kInternalErrorCode);
    PresentationWriter writer(out);
    writer.WriteNamedObject("option", PageText(label->tag), ProgramText(std::to_string(code)));
    // The name came with the request: it is always a literal.
    out.Write(JsAssignString("sourcePage", ServiceText(sourcePage_ + ".htm")));
    out.Write(JsAssignBool("canOverride", false));
    // The later assignment wins in the script, so an overridable code leaves canOverride true.
    if (IsOverridableError(code)) out.Write(JsAssignBool("canOverride", true));
}

PxError::PxError(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& errors,
                 const ServiceHandle& items)
    : common_(common), focus_(focus), errors_(errors), items_(items) {}

PxError::~PxError() = default;

// errors_ and items_ take no part in this test; WriteMessages treats a service that is no error
// list as an empty one.
bool PxError::IsValid() const { return Presentation::IsValid() && IsValidService(common_) && IsValidService(focus_); }

bool PxError::HasErrorText(int code) { return FindErrorText(code) != nullptr; }

ErrorText PxError::GetErrorText(int code) {
    const ErrorTextRow* row = FindErrorText(code);
    return {PageText(row->tag), row->messageType};
}

void PxError::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId == kErrorInfo)
        WriteMessages(out);
    else
        WriteCommonTag(pageTagId, common_, focus_, out);
}

void PxError::WriteMessages(OutputCallback& out) {
    WriteMessageTypeConstants(out);
    PresentationWriter writer(out);
    std::uint16_t n = 0;
    if (auto* list = dynamic_cast<Service::ErrorService*>(errors_.Get())) {
        // Both branches write an object, so the indices have no gaps and n ends as the number of
        // listed errors.
        for (auto it = list->Begin(); it != list->End(); ++it, ++n) {
            const std::string name = JsIndex("option", n);
            const std::string code = std::to_string(it->GetCode());
            // Holds for a code without a text; a known code replaces it with the kind from its
            // row.
            int messageType = MessageType::kError;
            if (HasErrorText(it->GetCode())) {
                const ErrorText text = GetErrorText(it->GetCode());
                writer.WriteNamedItem(text.text, name, it->GetFocusKey(), items_);
                messageType = text.messageType;
            } else {
                writer.WriteNamedObject(name, ProgramText(kInternalErrorText), ProgramText(code));
            }
            // These lines set properties on the object written above, so they must come after it.
            out.Write(JsAssignString(name + ".errorCode", ProgramText(code)));
            out.Write(JsAssignNumber(name + ".messageType", static_cast<std::uint32_t>(messageType)));
        }
    }
    out.Write(JsAssignNumber("numChoices", n));
}

void WriteMessageFlags(const ServiceHandle& errors, OutputCallback& out) {
    // This flag is the service's own value and does not depend on the list walked below.
    out.Write(JsAssignBool("hasStatusMessages", errors.Get()->GetInt(ValueId::kHasError) == Service::Choice::kYes));
    bool error = false, warning = false, info = false;
    if (auto* list = dynamic_cast<Service::ErrorService*>(errors.Get())) {
        for (auto it = list->Begin(); it != list->End(); ++it) {
            const int code = it->GetCode();
            const int kind =
                PxError::HasErrorText(code) ? PxError::GetErrorText(code).messageType : MessageType::kError;
            // Whatever is neither error nor warning counts as info. Two errors and one warning
            // give hasErrors and hasWarnings true, hasInfo false.
            if (kind == MessageType::kError)
                error = true;
            else if (kind == MessageType::kWarning)
                warning = true;
            else
                info = true;
        }
    }
    out.Write(JsAssignBool("hasErrors", error));
    out.Write(JsAssignBool("hasWarnings", warning));
    out.Write(JsAssignBool("hasInfo", info));
}

void WriteSaveFlags(const ServiceHandle& save, OutputCallback& out) {
    out.Write(JsAssignBool("canSave", save.Get()->GetInt(ValueId::kIsSavePossible) == Service::Choice::kYes));
    const bool empty = save.Get()->GetInt(ValueId::kHasEmptyArrays) == Service::Choice::kYes;
    // GetErrorText is called here without asking HasErrorText, so the error table must keep a row
    // for this code.
    out.Write(JsAssignString("emptyArrayText",
                             empty ? PxError::GetErrorText(kFaultArrayWithoutLogicalDrives).text : JsText()));
}
