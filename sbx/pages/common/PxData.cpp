/*
 * Answers a single tag with a run of script assignments: the user tag, then the item type, status
 * and message type constants, and the server system last.
 */
#include "pages/common/PxData.h"

#include "dialog/JsOutput.h"
#include "dialog/PresentationWriter.h"

void WriteMessageTypeConstants(OutputCallback& out) {
    out.Write(JsAssignNumber("ERROR_MSG", MessageType::kError));
    out.Write(JsAssignNumber("WARNING_MSG", MessageType::kWarning));
    out.Write(JsAssignNumber("INFO_MSG", MessageType::kInformation));
}

PxData::PxData(const ServiceHandle& common) : common_(common) {}

PxData::~PxData() = default;

bool PxData::IsValid() const { return Presentation::IsValid() && IsValidService(common_); }

void PxData::WriteTagId(int pageTagId, OutputCallback& out) {
    // FOCUS is left unanswered too, as the page holds no focus service; the constants go out with
    // TAG alone.
    if (pageTagId != ValueId::kTag) return;
    WriteUserTag(common_, out);
    PresentationWriter writer(out);
    writer.WriteItemTypeConstants();
    writer.WriteStatusConstants();
    WriteMessageTypeConstants(out);
    // The scripts test this name; the value is the same on every platform.
    out.Write(JsAssignString("serverOS", ProgramText("Win32")));
}
