// Tests of the application object's option table: which handler each command
// line reaches, with which argument text, and that the interface mode is set first.
#include "RunCommandLineApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every handler call as "Name:argument"; each handler returns its own status.
class RecordingApplication : public RunCommandLineApplication {
public:
    // Holds the calls in the order they arrive, which lets the test check the sequence as well as
    // the names.
    std::vector<std::string> calls;

    // The statuses 3 to 13 differ from each other and from the 0 of the base handlers, so the
    // value Run returns shows whose result came through.
    int Usage(const std::string& a) override { return Record("Usage", a, 3); }
    int FormatError(const std::string& a) override { return Record("FormatError", a, 4); }
    int Stop(const std::string& a) override { return Record("Stop", a, 5); }
    int Version(const std::string& a) override { return Record("Version", a, 6); }
    int EnableRemote(const std::string& a) override { return Record("EnableRemote", a, 7); }
    int DisableRemote(const std::string& a) override { return Record("DisableRemote", a, 8); }
    int Default(const std::string& a) override { return Record("Default", a, 9); }
    int Slot(const std::string& a) override { return Record("Slot", a, 10); }
    int Wwn(const std::string& a) override { return Record("Wwn", a, 11); }
    int Capture(const std::string& a) override { return Record("Capture", a, 12); }
    int Input(const std::string& a) override { return Record("Input", a, 13); }

    // Recorded without a colon or argument, unlike the handlers, since it takes none.
    void SetUserInterfaceMode() override { calls.push_back("SetUserInterfaceMode"); }
    // The server steps are pure virtual in the base and are defined here only so that the class
    // can be instantiated.
    bool StartServer() override { return false; }
    void WaitForStop() override {}
    void StopServer() override {}

private:
    // Keeps the colon for an empty argument too, so "Default:" means the handler was called with
    // empty text.
    int Record(const char* name, const std::string& argument, int status) {
        calls.push_back(std::string(name) + ":" + argument);
        return status;
    }
};

// Goes through Run, not Parse, so the joining of the arguments is tested together with the option
// table.
TEST(RunCommandLineApplication, EachCommandLineReachesOneHandlerWithItsArgument) {
    struct Case {
        std::vector<const char*> args;  // after the program name
        std::string call;
        int status;
    };
    // The expected texts show where the joining blank goes: "-slot 2 " hands Slot just "2", while
    // FormatError receives its line with the blank at the end. They also show that -c given twice
    // keeps its first argument, whereas two different option words such as -i -I are refused.
    const Case cases[] = {
        {{}, "Default:", 9},
        {{"-h"}, "Usage:", 3},
        {{"--help"}, "Usage:", 3},
        {{"-v", "extra"}, "Version:extra", 6},
        {{"-R"}, "EnableRemote:", 7},
        {{"--enable-remote"}, "EnableRemote:", 7},
        {{"-d"}, "DisableRemote:", 8},
        {{"--disable-remote"}, "DisableRemote:", 8},
        {{"-stop"}, "Stop:", 5},
        {{"-slot", "2"}, "Slot:2", 10},
        {{"-wwn"}, "Wwn:", 11},
        {{"-c"}, "Capture:", 12},
        {{"-C", "out.ini"}, "Capture:out.ini", 12},
        {{"-c", "my", "file.ini"}, "Capture:my file.ini", 12},
        {{"-c", "my file.ini"}, "Capture:my file.ini", 12},
        {{"-c", "first.ini", "-c", "second.ini"}, "Capture:first.ini", 12},
        {{"-i"}, "Input:", 13},
        {{"-I", "in.ini"}, "Input:in.ini", 13},
        // Format errors get the whole joined line.
        {{"-H"}, "FormatError:-H ", 4},
        {{""}, "FormatError: ", 4},
        {{"-c", "a", "-i", "b"}, "FormatError:-c a -i b ", 4},
        {{"-i", "-I"}, "FormatError:-i -I ", 4},
        {{"out.ini"}, "FormatError:out.ini ", 4},
        {{"--stop"}, "FormatError:--stop ", 4},
    };
    for (const Case& c : cases) {
        // Run skips index 0, so a program name has to stand there; the first case thus runs with
        // an argument count of 1.
        std::vector<const char*> argv = {"vlmsbxqn"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.call);
        // A new object for each case starts with an empty record; a shared one would carry the
        // calls of earlier cases along.
        RecordingApplication application;
        EXPECT_EQ(application.Run(static_cast<int>(argv.size()), argv.data()), c.status);
        // Comparing the whole record also fails on a second handler call, or on a mode that is set
        // late or not at all.
        EXPECT_EQ(application.calls, (std::vector<std::string>{"SetUserInterfaceMode", c.call}));
    }
}

}  // namespace
