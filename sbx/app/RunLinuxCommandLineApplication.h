// The application object of the Linux program: console texts, server mode as
// a root daemon, stop, and the scripting-mode runs.
#pragma once

#include <string>
#include <string_view>

#include "RunCommandLineApplication.h"
#include "ProcessControl.h"

class RunLinuxCommandLineApplication : public RunCommandLineApplication {
public:
    int Usage(const std::string& argument) override;
    int FormatError(const std::string& argument) override;
    int Stop(const std::string& argument) override;
    int Version(const std::string& argument) override;
    int EnableRemote(const std::string& argument) override;
    int DisableRemote(const std::string& argument) override;
    int Default(const std::string& argument) override;
    int Slot(const std::string& argument) override;
    int Wwn(const std::string& argument) override;
    int Capture(const std::string& argument) override;
    int Input(const std::string& argument) override;

    void SetUserInterfaceMode() override;
    bool StartServer() override;
    void WaitForStop() override;
    void StopServer() override;

private:
    int RunServer(bool remoteAccessEnabled, std::string_view remoteLine);
    // Runs one scripting driver while holding the single-instance semaphore, with
    // descriptors first to last detached.
    int RunScripting(void (*driver)(const std::string&), const std::string& fileName, int first, int last);

    // Taken in server mode; StopServer removes them.
    ProcessControl::ServerModeSemaphores serverSemaphores_;
    bool passedWaitForStop_ = false;
};
