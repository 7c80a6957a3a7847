// The summary texts of the More Information rows.
#include "dialog/MoreInfoRows.h"

#include "common/ChoiceIds.h"
#include "common/ServiceIds.h"
#include "dialog/PageText.h"
#include "glue/SizeTexts.h"

namespace MoreInfoDetail {

namespace {

// The location, then ", " and the size text, or "(failed)" for a size of 0.
JsText WithSize(const JsText& location, std::uint64_t size) {
    // The location must not be empty: JsConcat stops at the first empty part, so the size would be
    // lost with it.
    if (size != 0) return JsConcat(location, ProgramText(", "), ProgramText(FormatPhysicalDriveSizeText(size)));
    return JsConcat(location, ProgramText(", "), ProgramText("("), PageText("PX_TAG_FAILED"), ProgramText(")"));
}

}  // namespace

JsText DriveLocationLine(Service::GetService& service) {
    JsText location;
    if (service.GetInt(ValueId::kLocatedByBox) == Service::Choice::kYes)
        location = FormatBoxAndBay(service);
    else
        location = JsConcat(PageText("PX_TAG_SCSI_ID"), ServiceValueText(service, ValueId::kScsiId));
    // The line feed separates drives filed under the same port; JsAssignString later turns it into
    // "<br>".
    return JsConcat(WithSize(location, service.GetQuad(ValueId::kDriveSize)), ProgramText("\n"));
}

std::string DrivePort(Service::GetService& service) { return service.GetString(ValueId::kBus); }

JsText FailedDriveSummary(const ServiceHandle& service) {
    const JsText location = FormatDriveLocation(service);
    // No line feed is added, since each failed drive is an output element of its own.
    return WithSize(location, service.Get()->GetQuad(ValueId::kDriveSize));
}

JsText ConnectionNameSummary(Service::GetService& service, const std::string& wwn) {
    // The name is HTML-escaped here and marked so, which keeps JsConcat from escaping its "&nbsp;"
    // again.
    JsText name = JsSpacesToNbsp(ServiceValueText(service, ValueId::kConnectionName));
    // Without this replacement an empty name would end the joining early and leave the parenthesis
    // open.
    if (name.IsEmpty()) name = PageText("PX_TAG_UNKNOWN_CHOICE");
    return JsConcat(ServiceText(wwn), ProgramText("("), name, ProgramText(")"));
}

}  // namespace MoreInfoDetail
