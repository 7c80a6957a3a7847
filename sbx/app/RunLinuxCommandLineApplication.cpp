// Handlers of the Linux application object: what each option prints and the
// process steps it runs.
#include "RunLinuxCommandLineApplication.h"

#include <cstdio>
#include <iostream>

#include "ConsoleTexts.h"
#include "glue/MessageTable.h"
#include "glue/TextUtilities.h"
#include "ProcessControl.h"
#include "ProcessWideState.h"
#include "ScriptingDrivers.h"
#include "WebServerBinding.h"

namespace {

// Counts the terminating zero, so 199 characters of message fit.
constexpr int kStartFailureBufferSize = 200;
// Capture runs without any inherited descriptor; input keeps its standard input.
constexpr int kCaptureFirstDescriptor = 0;
constexpr int kCaptureLastDescriptor = 255;
// Starting at 1 leaves descriptor 0 open, and ending at 2 leaves higher ones as inherited.
constexpr int kInputFirstDescriptor = 1;
constexpr int kInputLastDescriptor = 2;

}  // namespace

int RunLinuxCommandLineApplication::Usage(const std::string&) {
    Version({});
    for (std::string_view line : ConsoleText::kUsageLines) {
        std::cout << line << '\n';
    }
    std::cout << ConsoleText::kRemoteAccessChecklist << '\n';
    return ProcessControl::kSuccess;
}

// The error line goes to the error output and the usage to standard output. The success status of
// Usage is dropped, so the caller sees 1.
int RunLinuxCommandLineApplication::FormatError(const std::string& argument) {
    std::cerr << ConsoleText::kFormatError << '\n';
    Usage(argument);
    return ProcessControl::kRefused;
}

int RunLinuxCommandLineApplication::Stop(const std::string&) { return ProcessControl::StopRunningInstance(); }

int RunLinuxCommandLineApplication::Version(const std::string&) {
    std::cout << ConsoleText::kProductName << ConsoleText::kVersionWord << GetVersionText() << '\n';
    return ProcessControl::kSuccess;
}

// Differs from DisableRemote only in the flag and the line shown; both become a server run.
int RunLinuxCommandLineApplication::EnableRemote(const std::string&) {
    return RunServer(true, ConsoleText::kRemoteEnabled);
}

int RunLinuxCommandLineApplication::DisableRemote(const std::string&) {
    return RunServer(false, ConsoleText::kRemoteDisabled);
}

// Running the program without options therefore starts the server with remote access off.
int RunLinuxCommandLineApplication::Default(const std::string&) { return DisableRemote({}); }

// Slot and Wwn are in the option table but only print the usage and end with status 1, without the
// error line that FormatError adds.
int RunLinuxCommandLineApplication::Slot(const std::string& argument) {
    Usage(argument);
    return ProcessControl::kRefused;
}

int RunLinuxCommandLineApplication::Wwn(const std::string& argument) {
    Usage(argument);
    return ProcessControl::kRefused;
}

int RunLinuxCommandLineApplication::Capture(const std::string& argument) {
    return RunScripting(RunCaptureDriver, argument, kCaptureFirstDescriptor, kCaptureLastDescriptor);
}

int RunLinuxCommandLineApplication::Input(const std::string& argument) {
    return RunScripting(RunInputDriver, argument, kInputFirstDescriptor, kInputLastDescriptor);
}

void RunLinuxCommandLineApplication::SetUserInterfaceMode() {
    TheProcessWideApplicationState().userInterfaceMode = kConsoleUserInterfaceMode;
}

bool RunLinuxCommandLineApplication::StartServer() {
    const int result = StartWebServer();
    if (result == 0) {
        return true;
    }
    char message[kStartFailureBufferSize];
    // The looked-up text is itself the format and result its one argument, so it may hold at most
    // one integer conversion. Longer output is cut to the buffer.
    std::snprintf(message, sizeof message, GetMessageText(kMessageServerStartFailed).c_str(), result);
    std::cerr << message << '\n';
    return false;
}

void RunLinuxCommandLineApplication::WaitForStop() {
    // Set before blocking: WaitForStopRequest releases the foreground process itself, and
    // StopServer must know not to do so again.
    passedWaitForStop_ = true;
    ProcessControl::WaitForStopRequest(serverSemaphores_);
}

// Runs after a stop request and after a failed start alike.
void RunLinuxCommandLineApplication::StopServer() {
    ShutdownWebServer();
    Semaphore::RemoveByName(Semaphore::kStopTrigger);
    if (!passedWaitForStop_) {
        // The foreground process waits until the daemon serves or gives up.
        ProcessControl::ReleaseForeground(serverSemaphores_);
    }
    // Comes last, so that no new instance can take the semaphore while the web server is still
    // shutting down.
    serverSemaphores_.mutex.RemoveNow();
}

// After EnterServerMode two processes return from this function. The foreground ends with 0 even
// if the daemon then fails to start; only the daemon goes on past the switch.
int RunLinuxCommandLineApplication::RunServer(bool remoteAccessEnabled, std::string_view remoteLine) {
    Version({});
    std::string message(ConsoleText::kRemoteAccessChecklist);
    message += remoteLine;
    switch (ProcessControl::EnterServerMode(message, serverSemaphores_)) {
        case ProcessControl::ServerModeRole::kRefused: return ProcessControl::kRefused;
        case ProcessControl::ServerModeRole::kForeground: return ProcessControl::kSuccess;
        case ProcessControl::ServerModeRole::kDaemon: break;
    }
    // Set in the daemon after the fork and before StartServer, as the web-server binding reads it
    // while serving.
    TheProcessWideApplicationState().remoteAccessEnabled = remoteAccessEnabled;
    if (StartServer()) {
        WaitForStop();
    }
    StopServer();
    return ProcessControl::kSuccess;
}

// The driver returns nothing, so the status is 0 once it has run, even if it wrote an error file.
int RunLinuxCommandLineApplication::RunScripting(void (*driver)(const std::string&), const std::string& fileName,
                                                 int first, int last) {
    // Checked first, so that a refused user leaves the semaphore untouched.
    if (!ProcessControl::CheckRoot()) {
        return ProcessControl::kRefused;
    }
    const Semaphore::AcquireResult acquired = Semaphore::TryAcquire(Semaphore::kMutex);
    if (acquired.busy) {
        std::cerr << ConsoleText::kAlreadyRunning << '\n';
        return ProcessControl::kRefused;
    }
    // Removed by identifier at the end: a set under the same name may meanwhile
    // belong to another instance, after a forced clean-up.
    const Semaphore::Hold mutex(acquired.id);
    // Both ranges include 1 and 2, so the refusal messages have to be printed before this; later
    // console output goes to /dev/null.
    ProcessControl::DetachDescriptors(first, last);
    driver(fileName);
    return ProcessControl::kSuccess;
}
