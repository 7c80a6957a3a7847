// Scripting mode of the built vlmsbxqn over the real chain with the machine
// file's fault lines under its reads and writes: a save or a capture that did
// not reach the controller says so in "error.ini" and leaves the machine as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ChainMachine.h"
#include "ChildProcess.h"
#include "IpcSandbox.h"
#include "ScriptingProgramTest.h"

namespace {

using Args = std::vector<std::string>;

const std::string kErrorTitle = "SBX Configuration Replication Error\n";
const std::string kSaveError =
    kErrorTitle + "ERROR: Error saving configuration to Controller\r\nController: Slot 2\r\n\n";
const std::string kReadError = kErrorTitle + "ERROR: Error communicating with Controller\r\n\n";

std::string ExampleMachine() { return vlm::support::ReadFile(VLM_EXAMPLE_MACHINE); }

// The example machine with fault lines and, when `inUse`, its logical drive 0
// of controller 0 ("Slot 2") held open as by a mounted file system.
std::string ExampleWith(const std::vector<std::string>& faults, bool inUse = false) {
    std::string machine = ExampleMachine();
    const std::string head = "[machine]\n";
    std::string lines;
    for (const std::string& fault : faults) lines += "fault = " + fault + "\n";
    machine.insert(machine.find(head) + head.size(), lines);
    if (inUse) {
        const std::string drive = "logical = number=0 raid=3 drives=0:0,0:1,0:2 stripe=32 size=20480000";
        const auto at = machine.find(drive);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) machine.insert(at + drive.size(), " opens=1");
    }
    return machine;
}

bool Exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// The section of the named controller in a capture, up to the next controller's.
std::string SectionOf(const std::string& capture, const std::string& controller) {
    const auto at = capture.find("\nController= " + controller + "\n");
    if (at == std::string::npos) return "";
    const auto from = capture.rfind("; Controller Specifications", at);
    const auto to = capture.find("; Controller Specifications", at);
    return capture.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

std::string Without(std::string text, const std::string& part) {
    const auto at = text.find(part);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.erase(at, part.size());
    return text;
}

class ScriptingSaveFaultsTest : public ScriptingProgramTest {
protected:
    ScriptingSaveFaultsTest() : ScriptingProgramTest("save-faults", "save-faults-work") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScriptingProgramTest::SetUp());
        Export();
    }

    std::string Capture(const std::string& name) {
        Run({"-c", name});
        return vlm::support::ReadFile(In(name));
    }

    void Input(const std::string& text) {
        std::ofstream(In("in.ini"), std::ios::binary) << text;
        Run({"-i", "in.ini"});
    }

    std::string ErrorFile() const {
        return Exists(In("error.ini")) ? vlm::support::ReadFile(In("error.ini")) : "(none)";
    }
    // Set-configuration commands (BMIC 0x51, written) the controllers were sent.
    std::vector<std::string> ConfigurationWrites() const {
        std::vector<std::string> writes;
        for (const std::string& line : JournalLinesWith({"dir=write", " cdb=27"})) {
            const auto at = line.find(" cdb=27");
            if (line.compare(at + 19, 2, "51") == 0) writes.push_back(line);
        }
        return writes;
    }
};

const std::string kClear =
    "Action= Configure\nMethod= Custom\n\nController= Slot 2\nClearConfigurationWithDataLoss= Yes\n";

TEST_F(ScriptingSaveFaultsTest, AVolumeInUseIsNeverDeletedWhenItsDeregistrationFailsOrCannotBeTold) {
    struct Case {
        const char* name;
        std::string machine;
        std::string error;
    };
    const Case cases[] = {
        // Nobody can tell which node holds which volume, nor whether one is in use.
        {"the drive nodes cannot be read", ExampleWith({"op=ioctl:CCISS_GETLUNINFO controller=0 errno=5"}, true),
         kReadError},
        // Without the driver version nobody can tell whether a volume is in use.
        {"the driver version cannot be read", ExampleWith({"op=ioctl:CCISS_GETDRIVVER controller=0 errno=5"}, true),
         kReadError},
        {"the driver fails the deregistration", ExampleWith({"op=ioctl:CCISS_DEREGDISK controller=0 errno=5"}, true),
         kSaveError},
        // Volumes nobody uses keep their nodes too: a failed deregistration stands.
        {"the driver fails the deregistration of unused volumes",
         ExampleWith({"op=ioctl:CCISS_DEREGDISK controller=0 errno=5"}), kSaveError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine(c.machine);
        const std::string before = Capture("before.ini");
        ClearJournal();
        Input(kClear);
        EXPECT_EQ(ErrorFile(), c.error);
        EXPECT_EQ(ConfigurationWrites(), std::vector<std::string>{});
        EXPECT_TRUE(JournalLinesWith({"request=CCISS_DEREGDISK", "result=0"}).empty()) << "every node is kept";
        EXPECT_EQ(Capture("after.ini"), before);
    }
}

TEST_F(ScriptingSaveFaultsTest, ACaptureThatCannotReadAControllerReportsItAndWritesNoHalfSection) {
    struct Case {
        const char* name;
        std::string fault;
        std::string controller;  // its scripting name
    };
    const Case cases[] = {
        {"sense configuration of Slot 2 busy", "op=bmic:0x50 controller=0 busy=yes", "Slot 2"},
        {"identify of the controller behind the QLogic adapter busy", "op=bmic:0x11 adapter=1 node=0 busy=yes",
         "WWN 500508B200E0A001"},
        {"sense configuration of Slot 2 reserved by another initiator",
         "op=bmic:0x50 controller=0 reservation-conflict=yes", "Slot 2"},
    };
    WriteMachine(ExampleMachine());
    const std::string clean = Capture("clean.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine(ExampleWith({c.fault}));
        const std::string captured = Capture("faulted.ini");
        EXPECT_EQ(ErrorFile(), kReadError);
        EXPECT_EQ(captured, Without(clean, SectionOf(clean, c.controller)));
    }
}

TEST_F(ScriptingSaveFaultsTest, ABusyControllerThatNeverCreatedTheArraySaysSoAndOneThatRecoversCreatesIt) {
    const std::string input =
        "Action= Configure\nMethod= Custom\n\nController= Slot 2\n\nArray= C\nDrive= 1:3\n\n"
        "LogicalDrive= 3\nRAID= 0\nSize= Max\n";
    WriteMachine(ExampleMachine());
    const std::string before = Capture("before.ini");
    WriteMachine(ExampleWith({"op=bmic:0x51 controller=0 busy=yes"}));
    Input(input);
    EXPECT_EQ(ErrorFile(), kSaveError);
    EXPECT_EQ(Capture("after.ini"), before);

    // Busy twice, then carried out: the third attempt creates it.
    WriteMachine(ExampleWith({"op=bmic:0x51 controller=0 busy=yes times=2"}));
    Input(input);
    EXPECT_EQ(ErrorFile(), "(none)");
    EXPECT_NE(SectionOf(Capture("created.ini"), "Slot 2").find("\nArray= C\nDrive= 1:3\n"), std::string::npos);

    // A command status the library counts as done comes with the work done.
    WriteMachine(ExampleWith({"op=bmic:0x51 controller=0 command-status=2"}));
    Input(input);
    EXPECT_EQ(ErrorFile(), "(none)");
    EXPECT_NE(SectionOf(Capture("done.ini"), "Slot 2").find("\nArray= C\nDrive= 1:3\n"), std::string::npos);
}

}  // namespace
