// The summaries of the More Information rows whose value is a list: drives
// by port, a list of drives with their sizes, and host adapters with their
// connection names. Each summary is one JavaScript string expression.
#pragma once

#include <map>
#include <string>

#include "base/Focussable.h"
#include "dialog/JsOutput.h"
#include "dialog/Presentation.h"
#include "dialog/PresentationWriter.h"

// Summaries by port text, in byte-wise order ("10" before "2").
using PortRows = std::map<std::string, JsText>;

namespace MoreInfoDetail {
// The summary of the drive the service has in focus: its location, then its size.
JsText DriveLocationLine(Service::GetService& service);
std::string DrivePort(Service::GetService& service);
JsText FailedDriveSummary(const ServiceHandle& service);
// The id, then its connection name in parentheses.
JsText ConnectionNameSummary(Service::GetService& service, const std::string& wwn);

// Makes each key the focus in turn and hands it to the step.
template <class KeyIt, class Step>
void ForEachFocused(Service::Focussable& focus, KeyIt first, KeyIt last, Step step) {
    for (; first != last; ++first) {
        focus.SetFocus(*first);
        step(*first);
    }
}
}  // namespace MoreInfoDetail

// Each drive's line is filed under its port, after the lines already there.
// The service is at its home focus again afterwards. A service that cannot be
// focused leaves the rows as they are.
template <class KeyIt>
void WriteDriveLocationRows(PortRows& rows, KeyIt first, KeyIt last, ServiceHandle service) {
    Service::Focussable* focus = AsFocussable(service);
    if (focus == nullptr) return;
    MoreInfoDetail::ForEachFocused(*focus, first, last, [&](const std::string&) {
        const JsText line = MoreInfoDetail::DriveLocationLine(*service.Get());
        JsText& entry = rows[MoreInfoDetail::DrivePort(*service.Get())];
        entry = entry.IsEmpty() ? line : JsConcat(entry, line);
    });
    focus->SetFocus(focus->GetFocusKey());
}

// One summary per drive, appended in range order; the service is at its home
// focus again afterwards.
template <class Out, class KeyIt>
void WriteFailedDriveRows(Out out, KeyIt first, KeyIt last, ServiceHandle service) {
    Service::Focussable* focus = AsFocussable(service);
    if (focus == nullptr) return;
    MoreInfoDetail::ForEachFocused(*focus, first, last,
                                   [&](const std::string&) { *out++ = MoreInfoDetail::FailedDriveSummary(service); });
    focus->SetFocus(focus->GetFocusKey());
}

// One summary per host adapter, appended in range order; the service stays
// focused on the last adapter.
template <class Out, class KeyIt>
void WriteConnectionNameRows(Out out, KeyIt first, KeyIt last, ServiceHandle service) {
    Service::Focussable* focus = AsFocussable(service);
    if (focus == nullptr) return;
    MoreInfoDetail::ForEachFocused(*focus, first, last, [&](const std::string& wwn) {
        *out++ = MoreInfoDetail::ConnectionNameSummary(*service.Get(), wwn);
    });
}
