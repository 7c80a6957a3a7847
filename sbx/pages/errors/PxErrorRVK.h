// The error page of the scripting pages: it writes nothing and hands the
// request's error, once, to the receiver the scripting run installed.
#pragma once

#include <string>

#include "dialog/Presentation.h"
#include "glue/JError.h"

// Where the errors of a scripting run go. One receiver at a time: the run
// installs its own for its length.
class ScriptingErrorReceiver {
public:
    virtual void ReportError(const JError& error) = 0;

protected:
    ~ScriptingErrorReceiver() = default;
};

// Installs the receiver (null: none, and errors go nowhere) and answers the
// one installed before.
ScriptingErrorReceiver* InstallScriptingErrorReceiver(ScriptingErrorReceiver* receiver);

// Installs a receiver for a scope and puts the previous one back.
class ScopedScriptingErrorReceiver {
public:
    explicit ScopedScriptingErrorReceiver(ScriptingErrorReceiver& receiver)
        : previous_(InstallScriptingErrorReceiver(&receiver)) {}
    ~ScopedScriptingErrorReceiver() { InstallScriptingErrorReceiver(previous_); }
    ScopedScriptingErrorReceiver(const ScopedScriptingErrorReceiver&) = delete;
    ScopedScriptingErrorReceiver& operator=(const ScopedScriptingErrorReceiver&) = delete;

private:
    ScriptingErrorReceiver* previous_;
};

class PxErrorRVK : public Presentation {
public:
    // Reports the error here; the target is not kept and never pointed at a
    // page, so a failed scripting request names none.
    PxErrorRVK(const std::string& sourcePage, Target* target, const JError& error, const ServiceHandle& common);
    PxErrorRVK(const PxErrorRVK&) = default;
    ~PxErrorRVK() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

    const std::string& GetSourcePage() const { return sourcePage_; }
    const JError& GetError() const { return error_; }

private:
    std::string sourcePage_;
    JError error_;
    ServiceHandle common_;
};
