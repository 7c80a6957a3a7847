// The command line of TavSetup: where its arguments come from (the command line or the
// environment variable ORBEKWEBSETUP), the walk over its switches, and the result texts
// and exit codes.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kSetupEnvironmentName = "ORBEKWEBSETUP";
inline constexpr const char* kSetupEnvironmentMarker = "ORBEKWEBSETUP_CMDLINE_OPTION";
inline constexpr size_t kMaxEnvironmentArguments = 35;
inline constexpr size_t kMaxServerNamesLength = 255;

// Exit codes, each with its text (none for kExitTrustDone).
enum SetupExitCode : int {
    kExitInvalidFlag = 0,
    kExitNoPrivilege = 1,
    kExitBadParameter = 3,
    kExitConfigured = 4,
    kExitNotConfigured = 5,
    kExitPasswordChanged = 6,
    kExitPasswordNotChanged = 7,
    kExitTrustDone = 10,
    kExitCertNotCopied = 11,
    kExitIniNotUpdated = 12,
    kExitTooManyNames = 14,
    kExitAccessChanged = 20,
};

// Prints the text of an exit code, if it has one.
void DisplayMessage(int exitCode);
// The exit code of a set-up result, its text printed.
int MapLibRcToAppRc(int result);

// The value of ORBEKWEBSETUP, or none.
const char* GetEV();
// The double-quoted arguments after the marker word of value; false when the marker is
// missing. A doubled double quote stands for one; an argument ends at a double quote followed
// by a blank or the end, or runs to the end when never closed; at most 35 are taken.
bool ParseEV(const char* value, std::vector<std::string>& arguments);
// The arguments to run with, the program name first; false with the exit code when there are
// none to run with (after the warning that says why).
bool Redirect(int argc, const char* const* argv, std::vector<std::string>& arguments, int& exitCode);

// The whole program: the exit code.
int RunTavSetup(int argc, const char* const* argv);
