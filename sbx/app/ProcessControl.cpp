// Process control of the main program: root check, daemon, server-mode entry
// and the stop request, all coordinated through the named semaphores.
#include "ProcessControl.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "ConsoleTexts.h"

namespace ProcessControl {
namespace {

constexpr int kLastStandardDescriptor = 2;
constexpr int kDaemonLastDescriptor = 255;
constexpr const char* kNullDevice = "/dev/null";

void FlushOutput() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

}  // namespace

bool CheckRoot() {
    if (geteuid() == 0) {
        return true;
    }
    std::cerr << ConsoleText::kNotRoot << '\n';
    return false;
}

void DetachDescriptors(int first, int last) {
    FlushOutput();
    for (int fd = first; fd <= last; ++fd) {
        close(fd);
    }
    for (int fd = first; fd <= last && fd <= kLastStandardDescriptor; ++fd) {
        const int null = open(kNullDevice, O_RDWR);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

bool Daemonize(bool ignoreChildSignals) {
    if (getppid() != 1) {
        signal(SIGTTOU, SIG_IGN);
        signal(SIGTTIN, SIG_IGN);
        signal(SIGTSTP, SIG_IGN);
        // Buffered output must not be written twice by the children.
        FlushOutput();
        // A failed fork is not an error: this process then goes on as the daemon.
        if (fork() > 0) {
            return true;
        }
        setpgrp();
        signal(SIGHUP, SIG_IGN);
        if (fork() > 0) {
            _exit(0);
        }
    }
    DetachDescriptors(0, kDaemonLastDescriptor);
    errno = 0;
    umask(0);
    if (ignoreChildSignals) {
        signal(SIGCHLD, SIG_IGN);
    }
    return false;
}

ServerModeRole EnterServerMode(std::string_view message, ServerModeSemaphores& semaphores) {
    if (!CheckRoot()) {
        return ServerModeRole::kRefused;
    }
    const Semaphore::AcquireResult acquired = Semaphore::TryAcquire(Semaphore::kMutex);
    if (acquired.busy) {
        std::cerr << ConsoleText::kAlreadyRunning << '\n';
        return ServerModeRole::kRefused;
    }
    semaphores.mutex = Semaphore::Hold(acquired.id);
    std::cout << message << '\n';

    // The set is made before the fork and both sides keep its identifier: the
    // daemon may remove it before the foreground gets to wait, and a set looked
    // up after that would be a new one that nobody removes.
    semaphores.frontTrigger = Semaphore::SemaphoreId(Semaphore::kFrontProcessStopTrigger);
    if (Daemonize(true)) {
        semaphores.mutex.HandOn();
        Semaphore::Decrement(semaphores.frontTrigger);
        return ServerModeRole::kForeground;
    }
    if (const char* dir = std::getenv(kInstallationDirVariable); dir != nullptr) {
        if (chdir(dir) != 0) {
            // The daemon still runs; its relative paths then start where it was started.
        }
    }
    return ServerModeRole::kDaemon;
}

void ReleaseForeground(const ServerModeSemaphores& semaphores) { Semaphore::Remove(semaphores.frontTrigger); }

void WaitForStopRequest(const ServerModeSemaphores& semaphores) {
    ReleaseForeground(semaphores);
    Semaphore::Decrement(Semaphore::kStopTrigger);
}

int StopRunningInstance() {
    if (!CheckRoot()) {
        return kRefused;
    }
    const Semaphore::AcquireResult stopping = Semaphore::TryAcquire(Semaphore::kStopProcessRunning);
    // Removed whatever happens below, also when it was left over by another stop.
    const Semaphore::Hold stoppingHold(stopping.id);
    if (stopping.busy) {
        // Another stop is waiting for an instance that does not end: clear all.
        Semaphore::RemoveByName(Semaphore::kStopTrigger);
        Semaphore::RemoveByName(Semaphore::kFrontProcessStopTrigger);
        Semaphore::TryAcquireAndRemove(Semaphore::kMutex);
        return kRefused;
    }
    const Semaphore::AcquireResult mutex = Semaphore::TryAcquire(Semaphore::kMutex);
    if (mutex.id < 0) {
        // No key file: no instance can be running.
        return kRefused;
    }
    if (mutex.busy) {
        Semaphore::Increment(Semaphore::kStopTrigger);
        // The instance removes the set once it has shut down.
        Semaphore::WaitUntilZero(mutex.id);
        return kSuccess;
    }
    // Nothing runs: drop the semaphore this call has just taken.
    Semaphore::Remove(mutex.id);
    return kRefused;
}

}  // namespace ProcessControl
