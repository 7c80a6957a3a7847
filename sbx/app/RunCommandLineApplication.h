// The application object: joins the command line, matches it against the
// option words and runs the one handler it selects; the handler's result is
// the exit status.
#pragma once

#include <string>

class RunCommandLineApplication {
public:
    RunCommandLineApplication() = default;
    RunCommandLineApplication(const RunCommandLineApplication&) = delete;
    RunCommandLineApplication& operator=(const RunCommandLineApplication&) = delete;

    // Joins the arguments after the program name, each followed by one blank.
    virtual int Run(int argc, const char* const* argv);
    virtual int Parse(const std::string& commandLine);
    virtual ~RunCommandLineApplication() = default;

    // Option handlers: each takes its option's argument text.
    virtual int Usage(const std::string& argument);
    virtual int FormatError(const std::string& argument);
    virtual int Stop(const std::string& argument);
    virtual int Version(const std::string& argument);
    virtual int EnableRemote(const std::string& argument);
    virtual int DisableRemote(const std::string& argument);
    virtual int Default(const std::string& argument);
    virtual int Slot(const std::string& argument);
    virtual int Wwn(const std::string& argument);
    virtual int Capture(const std::string& argument);
    virtual int Input(const std::string& argument);

    virtual void SetUserInterfaceMode() = 0;
    virtual bool StartServer() = 0;
    virtual void WaitForStop() = 0;
    virtual void StopServer() = 0;
};
