// Command-line entry of the application object: the option table and the
// dispatch to its handlers.
#include "RunCommandLineApplication.h"

#include "CommandLineParser.h"

namespace {

using Handler = CommandLineParser<RunCommandLineApplication>::Handler;

// Several rows may share one handler, so -h and --help both end in Usage.
struct OptionRow {
    const char* word;  // as written after the "-" marker
    Handler handler;
};

// The parser strips one marker before matching, so a word that itself starts with "-" is a long
// form: "-help" is typed --help, while "stop" is typed -stop and --stop matches no row. Both cases
// of c and i need a row each.
const OptionRow kOptionTable[] = {
    {"-help", &RunCommandLineApplication::Usage},
    {"h", &RunCommandLineApplication::Usage},
    {"v", &RunCommandLineApplication::Version},
    {"-enable-remote", &RunCommandLineApplication::EnableRemote},
    {"R", &RunCommandLineApplication::EnableRemote},
    {"-disable-remote", &RunCommandLineApplication::DisableRemote},
    {"d", &RunCommandLineApplication::DisableRemote},
    {"stop", &RunCommandLineApplication::Stop},
    {"slot", &RunCommandLineApplication::Slot},
    {"wwn", &RunCommandLineApplication::Wwn},
    {"c", &RunCommandLineApplication::Capture},
    {"C", &RunCommandLineApplication::Capture},
    {"i", &RunCommandLineApplication::Input},
    {"I", &RunCommandLineApplication::Input},
    // Reached only through the empty command line.
    {"", &RunCommandLineApplication::Default},
};

constexpr const char* kOptionMarkers = "-";
constexpr const char* kSeparators = " ";
constexpr int kMaximumOptions = 1;
constexpr char kArgumentJoiner = ' ';

}  // namespace

// Argument boundaries are lost here: -c my file.ini and -c "my file.ini" both become "-c my
// file.ini ". Without arguments the line is empty and selects Default.
int RunCommandLineApplication::Run(int argc, const char* const* argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        commandLine += argv[i];
        commandLine += kArgumentJoiner;
    }
    return Parse(commandLine);
}

// The parser is local and filled anew on each call, so no option or match carries over to a later
// one.
int RunCommandLineApplication::Parse(const std::string& commandLine) {
    CommandLineParser<RunCommandLineApplication> parser(commandLine);
    parser.SetMaximumOptions(kMaximumOptions);
    for (const OptionRow& row : kOptionTable) {
        parser.AddOption(row.word, row.handler);
    }
    parser.SetDefaultHandler(&RunCommandLineApplication::Default);
    parser.SetErrorHandler(&RunCommandLineApplication::FormatError);
    // The table holds member function pointers, so the parser needs an object to call them on;
    // through it the virtual calls reach the derived class's overrides.
    parser.SetTarget(this);
    parser.SetOptionMarkers(kOptionMarkers);
    parser.SetSeparators(kSeparators);
    // Must come before Dispatch, because a handler may run the whole server before it returns.
    SetUserInterfaceMode();
    return parser.Dispatch();
}

// These defaults print nothing and return 0, so a derived class that leaves one out ends with a
// success status.
int RunCommandLineApplication::Usage(const std::string&) { return 0; }
int RunCommandLineApplication::FormatError(const std::string&) { return 0; }
int RunCommandLineApplication::Stop(const std::string&) { return 0; }
int RunCommandLineApplication::Version(const std::string&) { return 0; }
int RunCommandLineApplication::EnableRemote(const std::string&) { return 0; }
int RunCommandLineApplication::DisableRemote(const std::string&) { return 0; }
int RunCommandLineApplication::Default(const std::string&) { return 0; }
int RunCommandLineApplication::Slot(const std::string&) { return 0; }
int RunCommandLineApplication::Wwn(const std::string&) { return 0; }
int RunCommandLineApplication::Capture(const std::string&) { return 0; }
int RunCommandLineApplication::Input(const std::string&) { return 0; }
