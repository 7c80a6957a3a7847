// The argument sources, the switch walk and the result texts of TavSetup.
#include "SetupCommand.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TavSetup.h"
#include "pvx/CommandLine.h"

namespace {

// Runs one set-up action per call of the program. Redirect takes the arguments either from argv or
// from the environment and refuses when both are there; RunTavSetup then walks the switches, and
// the first one other than "-v" ends the walk with its exit code. Results of the TavSetup calls go
// through MapLibRcToAppRc, which turns the known ones into exit codes and prints their text by way
// of Show. The tables below hold the texts, the result mapping and the access words.
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr const char* kVersionText = "HTTP Server Configuration Command Line Utility -- Version: %d.%d\n";
// Takes the first place in the list when the arguments come from the environment, so that both
// sources give a list of the same shape.
constexpr const char* kEnvironmentProgramName = "./orbekwebsetup";
constexpr const char* kNoArgumentsWarning =
    "WARNING:The environmental variable for Web Setup is not defined, and there is no command line argument "
    "specified either, Setup failed.\n";
constexpr const char* kBothSourcesWarning =
    "WARNING:Web Setup can't use your command line arguments because the environmental variable for Web Setup "
    "is already defined. a).If you want to use command line, unset the environmental variable ORBEKWEBSETUP "
    "first. b).If you want to use environmental variable, reset it with all the arguments, then run the Web "
    "Setup.\n";

struct MessageRow {
    int exitCode;
    const char* text;
};
// kExitTrustDone has no row, so it ends the program silently. kExitInvalidFlag is 0, the same
// number as a walk that ran to its end, so a plain 0 must be returned without Show or the
// invalid-flag text appears.
constexpr MessageRow kMessages[] = {
    {kExitNoPrivilege, "Administrator privilege required!\n"},
    {kExitBadParameter, "Invalid Parameter for specified switch!\n"},
    {kExitConfigured,
     "HTTP Server is already configured, no change were made! If you want to reset the configuration, add '-f' "
     "switch and try again!\n"},
    {kExitNotConfigured, "HTTP Server is not configured!\n"},
    {kExitPasswordChanged, "The specified password was changed successfully!\n"},
    {kExitPasswordNotChanged, "The specified password was not changed successfully due to application error!\n"},
    {kExitCertNotCopied, "Unable to copy certificate!\n"},
    {kExitIniNotUpdated, "Unable to update INI file!\n"},
    {kExitTooManyNames, "Too many Server Names Specified!\n"},
    {kExitAccessChanged, "The setup has changed access succesfully!\n"},
    {kExitInvalidFlag, "Invalid flag switch!\n"},
};

// Set-up results that become another exit code; the rest stay as they are.
struct MappingRow {
    int result;
    int exitCode;
    bool shown;
};
constexpr MappingRow kMappings[] = {
    {kSetupNoPrivilege, kExitNoPrivilege, true},     {kSetupBadParameter, kExitBadParameter, true},
    {kSetupConfigured, kExitConfigured, true},       {kSetupNotConfigured, kExitNotConfigured, true},
    {kSetupPasswordSet, kExitPasswordChanged, true}, {kSetupPasswordNotWritten, kExitPasswordNotChanged, true},
    {kSetupCertNotCopied, kExitCertNotCopied, true}, {kSetupTrustWriteFailed, kExitIniNotUpdated, true},
};

int Show(int exitCode) {
    DisplayMessage(exitCode);
    return exitCode;
}

// The access word of "-l" as its steps: kind and on.
struct AccessStep {
    int kind;
    bool on;
};
struct AccessWord {
    const char* word;
    AccessStep steps[2];
    int count;
};
// Only the first count steps of a row are used; the empty braces just fill the array. "none" needs
// two steps, as it switches two kinds of access off, while each other word switches one kind on.
constexpr AccessWord kAccessWords[] = {
    {"none", {{kLocalAccess, false}, {kAnonymousAccess, false}}, 2},
    {"admin", {{kLocalAdministratorAccess, true}, {}}, 1},
    {"anon", {{kLocalAccess, true}, {}}, 1},
    {"all", {{kAnonymousAccess, true}, {}}, 1},
};

// With force set, the set-up state is not even asked for.
bool IsConfiguredUnforced(bool force) { return !force && TavSetupIsTavConfigured() == kSetupConfigured; }

int SetAccess(const Pvx::String& word, bool force) {
    // This comes before the word is looked at, so on a configured server without force even an
    // unknown word ends in kExitConfigured.
    if (IsConfiguredUnforced(force)) return Show(kExitConfigured);
    for (const AccessWord& row : kAccessWords) {
        // Case does not matter: "ALL" finds the row "all". An empty word fits no row and ends in
        // kExitBadParameter.
        if (word.Empty() || strcasecmp(word, row.word) != 0) continue;
        for (int i = 0; i < row.count; ++i) {
            const int result = TavSetupEnableAnonymousAccess(row.steps[i].kind, row.steps[i].on);
            // The first step that fails ends the work, and steps already made are not taken back:
            // when the second step of "none" fails, the first has been done.
            if (result != kSetupDone) return MapLibRcToAppRc(result);
        }
        return Show(kExitAccessChanged);
    }
    return Show(kExitBadParameter);
}

int SetTrust(const Pvx::String& name, const Pvx::String& value, bool force) {
    if (IsConfiguredUnforced(force)) return Show(kExitConfigured);
    std::vector<Pvx::String> pieces;
    std::vector<const char*> names;
    // This mode stands for "-tA", which leaves the name list empty and passes a count of 0.
    int mode = kTrustAll;
    if (name == "-tS") {
        // The bound is on the length of the whole list and not on the number of names: 255
        // characters pass, 256 give kExitTooManyNames.
        if (value.Length() > kMaxServerNamesLength) return Show(kExitTooManyNames);
        value.Tokenize(pieces, ",");
        // The pointers lead into pieces, which therefore has to stay alive and unchanged until the
        // call below has returned.
        for (const Pvx::String& piece : pieces) names.push_back(piece);
        mode = kTrustByName;
    } else if (name == "-tC") {
        // A missing value still makes one entry, a null pointer, so the count is 1 in either case.
        names.push_back(value.Empty() ? nullptr : value.c_str());
        mode = kTrustByCert;
    }
    const int exitCode =
        MapLibRcToAppRc(TavSetupSetTrustedQNServers(mode, names.data(), static_cast<int>(names.size()), force));
    // A result of 0 becomes kExitTrustDone, 10, which sets it apart from the 0 of an invalid flag.
    return exitCode == 0 ? kExitTrustDone : exitCode;
}

}  // namespace

void DisplayMessage(int exitCode) {
    for (const MessageRow& row : kMessages) {
        if (row.exitCode == exitCode) {
            std::fputs(row.text, stdout);
            return;
        }
    }
}

int MapLibRcToAppRc(int result) {
    for (const MappingRow& row : kMappings) {
        if (row.result == result) return Show(row.exitCode);
    }
    // A result without a row is passed on as the exit code, with nothing printed.
    return result;
}

// A variable that is set but empty gives a pointer to an empty string, not null, so Redirect
// counts it as defined.
const char* GetEV() { return std::getenv(kSetupEnvironmentName); }

bool ParseEV(const char* value, std::vector<std::string>& arguments) {
    const char* next = value != nullptr ? std::strstr(value, kSetupEnvironmentMarker) : nullptr;
    if (next == nullptr) return false;
    next += std::strlen(kSetupEnvironmentMarker);
    // The bound counts what the list already holds: Redirect puts the program name in first, which
    // leaves room for 34. Text between arguments is skipped up to the next double quote, so an
    // unquoted -q yields nothing.
    while (arguments.size() < kMaxEnvironmentArguments && (next = std::strchr(next, '"')) != nullptr) {
        ++next;
        std::string argument;
        while (*next != '\0') {
            // The doubled quote has to be tested before the closing one. In "say ""hi""" the last
            // three quotes are read as a pair, which adds one quote, and then a single one at the
            // end of the text, which closes the argument.
            if (*next == '"' && next[1] == '"') {
                argument += '"';
                next += 2;
            } else if (*next == '"' && (next[1] == ' ' || next[1] == '\0')) {
                ++next;
                break;
            } else {
                // A single quote mark followed by anything else lands here and is kept, so "a"b"
                // gives a"b.
                argument += *next++;
            }
        }
        arguments.push_back(std::move(argument));
    }
    return true;
}

bool Redirect(int argc, const char* const* argv, std::vector<std::string>& arguments, int& exitCode) {
    const char* value = GetEV();
    // Set ahead of the checks so that each return of false below carries it; after true the caller
    // does not read it.
    exitCode = kExitBadParameter;
    if (argc > 1) {
        if (value != nullptr) {
            std::fputs(kBothSourcesWarning, stdout);
            return false;
        }
        arguments.assign(argv, argv + argc);
        return true;
    }
    if (value == nullptr) {
        std::fputs(kNoArgumentsWarning, stdout);
        return false;
    }
    arguments.assign(1, kEnvironmentProgramName);
    return ParseEV(value, arguments);
}

int RunTavSetup(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    int exitCode = 0;
    if (!Redirect(argc, argv, arguments, exitCode)) return exitCode;
    std::vector<const char*> words;
    // The words point into the strings of arguments, which must not change while the command line
    // is in use.
    for (const std::string& argument : arguments) words.push_back(argument.c_str());
    const Pvx::CommandLine line(static_cast<int>(words.size()), words.data());
    // "-d" switches nothing on, but keeps "-f" from forcing.
    const bool debug = line.Has("-d");
    // Looked up over the whole line before the walk, so "-f" also counts when it stands after the
    // switch it is meant for.
    const bool force = !debug && line.Has("-f");
    for (size_t i = 0; i < line.ArgCount(); ++i) {
        const auto [name, value] = line[i];
        if (name == "-pA" || name == "-pO" || name == "-pU") {
            if (value.Empty()) return Show(kExitBadParameter);
            if (IsConfiguredUnforced(force)) return Show(kExitConfigured);
            // The third character of the switch picks the login group: "-pA" passes 'A'.
            return MapLibRcToAppRc(TavSetupSetPassword(name.str()[2], value));
        }
        if (name == "-v") {
            std::printf(kVersionText, kVersionMajor, kVersionMinor);
            // The only switch that lets the walk go on: "-v -q" prints the version and then
            // answers the query.
            continue;
        }
        if (name == "-q") return MapLibRcToAppRc(TavSetupIsTavConfigured());
        if (name == "-l") return SetAccess(value, force);
        if (name == "-tA" || name == "-tS" || name == "-tC") return SetTrust(name, value, force);
        return Show(kExitInvalidFlag);
    }
    return 0;
}
