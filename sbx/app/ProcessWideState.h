// Process-wide state of the application: chosen on the command line and read
// by the web-server binding while the daemon serves.
#pragma once

inline constexpr int kConsoleUserInterfaceMode = 2;

struct ProcessWideApplicationState {
    bool remoteAccessEnabled = false;
    int userInterfaceMode = kConsoleUserInterfaceMode;
};

// The one state of the process.
ProcessWideApplicationState& TheProcessWideApplicationState();
