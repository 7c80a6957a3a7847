/*
 * Keeps the one installed receiver in an atomic pointer and reports a request's error to it while
 * the page is constructed, before any tag is asked for.
 */
#include "pages/errors/PxErrorRVK.h"

#include <atomic>

namespace {

std::atomic<ScriptingErrorReceiver*> theReceiver{nullptr};

}  // namespace

ScriptingErrorReceiver* InstallScriptingErrorReceiver(ScriptingErrorReceiver* receiver) {
    return theReceiver.exchange(receiver);
}

PxErrorRVK::PxErrorRVK(const std::string& sourcePage, Target*, const JError& error, const ServiceHandle& common)
    : sourcePage_(sourcePage), error_(error), common_(common) {
    // Copying the page does not report again: the defaulted copy constructor never runs this body.
    if (ScriptingErrorReceiver* receiver = theReceiver.load()) receiver->ReportError(error_);
}

PxErrorRVK::~PxErrorRVK() = default;

bool PxErrorRVK::IsValid() const { return Presentation::IsValid() && IsValidService(common_); }

void PxErrorRVK::WriteTagId(int, OutputCallback&) {}
