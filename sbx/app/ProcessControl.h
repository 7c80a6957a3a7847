// Process control of the main program: the root check, turning into a daemon,
// entering server mode and stopping a running instance.
#pragma once

#include <string_view>

#include "Semaphores.h"

namespace ProcessControl {

// Working folder of the daemon.
inline constexpr const char* kInstallationDirVariable = "SBXQN_BIN_INSTALLATION_DIR";

// Exit statuses of the handlers.
inline constexpr int kSuccess = 0;
inline constexpr int kRefused = 1;

// True when the effective user is root; otherwise says so on the error output.
bool CheckRoot();

// Closes descriptors first to last and opens /dev/null on the standard ones
// among them, so that no later file or socket takes a standard descriptor.
void DetachDescriptors(int first, int last);

// Forks twice into a daemon in its own process group; true in the calling
// (foreground) process, false in the daemon.
bool Daemonize(bool ignoreChildSignals);

enum class ServerModeRole {
    kRefused,     // not root, or another instance holds the single-instance semaphore
    kForeground,  // the daemon is serving (or gave up); the caller ends with status 0
    kDaemon,      // the caller now runs the server
};

// The semaphores a server-mode process works with after the fork.
struct ServerModeSemaphores {
    Semaphore::Hold mutex;  // the single-instance semaphore; the daemon removes it
    int frontTrigger = -1;  // the set the foreground waits on until the daemon serves
};

// Takes the single-instance semaphore, prints `message`, forks the daemon and,
// in the foreground, waits until the daemon releases it.
ServerModeRole EnterServerMode(std::string_view message, ServerModeSemaphores& semaphores);

// Lets the waiting foreground process end.
void ReleaseForeground(const ServerModeSemaphores& semaphores);

// The daemon's side of the stop protocol: releases the foreground process, then
// blocks until a stop request.
void WaitForStopRequest(const ServerModeSemaphores& semaphores);

// "-stop": asks a running instance to end and waits until it has; clears the
// semaphores of a dead one when another stop is already waiting.
int StopRunningInstance();

}  // namespace ProcessControl
