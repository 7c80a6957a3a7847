// Texts the main program prints on the console and on the error output.
#pragma once

#include <string_view>

namespace ConsoleText {

inline constexpr std::string_view kProductName = "Sorbix QN";
inline constexpr std::string_view kVersionWord = " version ";

// Printed one per line after the version line; the remote-access checklist follows.
inline constexpr std::string_view kUsageLines[] = {
    "The Sorbix QN (SBX-QN) allows you to configure and manage your storage through a web browser.",
    "Server Mode Usage:",
    "vlmsbxqn [option]",
    "Options: (use one only)",
    "-h, --help                  Show this page.",
    "-v                          Show version information.",
    "-d, --disable-remote        Disable remote connection (default).",
    "-R, --enable-remote         Enable remote connection.",
    "-stop                       Stop the server.",
    "",
    "Scripting Mode Usage:",
    "vlmsbxqn [option] [filename]",
    "Options: (use one only)",
    "-c   Capture configuration to a script file. Default file is sbxcapt.ini.",
    "-i   Input configuration from a script file. Default file is sbxinput.ini.",
    "See SBX-QN documentation for script file syntax.",
    "",
    "Note:",
};

// One string with its own CR LF line ends, closing with an empty line, unlike the usage lines,
// which carry no line ends.
inline constexpr std::string_view kRemoteAccessChecklist =
    "Make sure that you have gone through the following checklist: \r\n"
    "   1. Change the administrator password to something other than\r\n"
    "      the default.\r\n"
    "   2. Only run SBX-QN on servers that are on a local intranet\r\n"
    "      or a secure network.\r\n"
    "   3. Secure the management port (port 2301 or 2381)\r\n"
    "      on your network.\r\n"
    "\r\n";

// No line end here or in the next text; whoever prints them adds it.
inline constexpr std::string_view kRemoteDisabled = "Remote connection disabled!";
inline constexpr std::string_view kRemoteEnabled = "Remote connection enabled!";

// Ends its own line, so a printer that adds another would leave an empty one.
inline constexpr std::string_view kFormatError = "Format error!- Unkown option or too many options.\n";
// CheckRoot prints this, with a line end added, when the effective user is not root.
inline constexpr std::string_view kNotRoot = "You must be the root to use this application";
// Shown when the instance semaphore is busy. The inner line break makes two lines, and
// EnterServerMode adds the last one.
inline constexpr std::string_view kAlreadyRunning =
    "The Sorbix is already running.\nType \"vlmsbxqn -stop\" to stop it.";

}  // namespace ConsoleText
