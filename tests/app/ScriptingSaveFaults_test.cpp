// Scripting mode of the built vlmsbxqn over the real chain with the machine
// file's fault lines under its reads and writes: a save or a capture that did
// not reach the controller says so in "error.ini" and leaves the machine as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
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
const std::string kSaveError = kErrorTitle + "ERROR: Error saving configuration to Controller\r\n\n";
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

std::string WithDriverVersion(std::string machine, const std::string& version) {
    const std::string line = "driver-version = 2.4.50";
    const auto at = machine.find(line);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) machine.replace(at, line.size(), "driver-version = " + version);
    return machine;
}

// The volumes of a machine file's section that no device node holds.
int NodelessVolumes(const std::string& machine, const std::string& section) {
    const auto from = machine.find("[" + section + "]\n");
    if (from == std::string::npos) return -1;
    const auto to = machine.find("\n[", from);
    const std::string text = machine.substr(from, to == std::string::npos ? std::string::npos : to - from);
    int count = 0;
    for (auto at = text.find(" slot=-1 "); at != std::string::npos; at = text.find(" slot=-1 ", at + 1)) ++count;
    return count;
}

std::string WithoutFaults(const std::string& machine) {
    std::string kept;
    for (size_t at = 0; at < machine.size();) {
        const size_t end = std::min(machine.find('\n', at), machine.size() - 1) + 1;
        if (machine.compare(at, 8, "fault = ") != 0) kept += machine.substr(at, end - at);
        at = end;
    }
    return kept;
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
        bool nodesKept = true;
    };
    const Case cases[] = {
        // Nobody can tell which node holds which volume, nor whether one is in use.
        {"the drive nodes cannot be read", ExampleWith({"op=ioctl:CCISS_GETLUNINFO controller=0 errno=5"}, true),
         kSaveError},
        // Without the driver version nobody can tell whether a volume is in use;
        // nor can the unused volume given up first be registered again.
        {"the driver version cannot be read", ExampleWith({"op=ioctl:CCISS_GETDRIVVER controller=0 errno=5"}, true),
         kSaveError, false},
        // A driver this old cannot tell who holds a drive.
        {"a driver without drive details", WithDriverVersion(ExampleWith({}, true), "2.4.25"), kSaveError},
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
        // A volume given up before the refusal gets its node back.
        EXPECT_EQ(NodelessVolumes(Machine(), "controller 0"), c.nodesKept ? 0 : 1);
        EXPECT_EQ(Capture("after.ini"), before);
        EXPECT_NE(SectionOf(before, "Slot 2").find("\nLogicalDrive= 1\n"), std::string::npos);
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
        // The ida controller's return code is all that says it refused.
        {"sense configuration of the ida controller Slot 3 refused", "op=bmic:0x50 controller=2 command-status=4",
         "Slot 3"},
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

const std::string kClearIda =
    "Action= Configure\nMethod= Custom\n\nController= Slot 3\nClearConfigurationWithDataLoss= Yes\n\n"
    "Array= A\nDrive= 2:0,2:1,2:2\n\nLogicalDrive= 1\nRAID= 5\nSize= Max\n";
const std::string kIdaSettings =
    "Action= Configure\nMethod= Custom\n\nController= Slot 3\nReadCache= 100\nWriteCache= 0\n"
    "RebuildPriority= High\nExpandPriority= Low\n";

TEST_F(ScriptingSaveFaultsTest, AWriteTheIdaControllerRefusesFailsTheSaveAndSaysSo) {
    struct Case {
        const char* name;
        std::string input;
        std::string fault;
        std::vector<std::string> kept;  // what the fresh capture still shows of Slot 3
    };
    const std::string raid5 = "\nArray= C\nDrive= 2:0,2:1,2:2\nOnlineSpare= No\n";
    const std::string mirror = "\nArray= B\nDrive= 1:1,1:2\nOnlineSpare= No\n";
    const std::string single = "\nArray= A\nDrive= 1:0\nOnlineSpare= No\n";
    const Case cases[] = {
        // The first deletion of the clear: nothing is deleted nor created, and
        // the volume given up for it gets its node back.
        {"the deletion of the RAID 5 volume busy",
         kClearIda,
         "op=bmic:0x51 controller=2 unit=5 busy=yes times=1",
         {single, mirror, raid5}},
        {"the deletion of a mirror refused",
         kClearIda,
         "op=bmic:0x51 controller=2 unit=1 command-status=4 times=1",
         {single, mirror}},
        {"the cache ratio refused",
         kIdaSettings,
         "op=bmic:0xc0 controller=2 command-status=4 times=1",
         {"\nReadCache= 50\nWriteCache= 50\n"}},
        {"the priorities busy",
         kIdaSettings,
         "op=bmic:0x63 controller=2 busy=yes times=1",
         {"\nRebuildPriority= Medium\nExpandPriority= Medium\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine(ExampleWith({c.fault}));
        Input(c.input);
        EXPECT_EQ(ErrorFile(), kSaveError);
        const std::string after = SectionOf(Capture("after.ini"), "Slot 3");
        for (const std::string& kept : c.kept) EXPECT_NE(after.find(kept), std::string::npos) << kept << after;
        EXPECT_EQ(NodelessVolumes(Machine(), "controller 2"), 0) << "every volume kept has its node";
    }
}

TEST_F(ScriptingSaveFaultsTest, ANewVolumeTheDriverRefusesToRegisterIsReportedAndKept) {
    const std::string create =
        "Action= Configure\nMethod= Custom\n\nController= Slot 2\n\nArray= C\nDrive= 1:3\n\n"
        "LogicalDrive= 3\nRAID= 0\nSize= Max\n";
    const std::string settings = "Action= Configure\nMethod= Custom\n\nController= Slot 2\nRebuildPriority= High\n";
    struct Case {
        const char* name;
        std::string input;
        std::string error;
        std::string shown;  // in the fresh capture's Slot 2 section
        bool unregistered;  // a volume without a node is left
    };
    const Case cases[] = {
        {"a new volume", create, kSaveError, "\nArray= C\nDrive= 1:3\n", true},
        // Nothing new to register: the refusal is the driver's normal answer.
        {"no new volume", settings, "(none)", "\nRebuildPriority= High\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine(ExampleWith({"op=ioctl:CCISS_REGNEWD controller=0 errno=5"}));
        Input(c.input);
        EXPECT_EQ(ErrorFile(), c.error);
        EXPECT_NE(SectionOf(Capture("after.ini"), "Slot 2").find(c.shown), std::string::npos);
        EXPECT_EQ(NodelessVolumes(Machine(), "controller 0"), c.unregistered ? 1 : 0);
    }
}

// Every write an input sends to the ida controller, each once with a fault
// under it: the save either says it failed or ends as the clean run did.
TEST_F(ScriptingSaveFaultsTest, NoFaultUnderAnIdaWriteEndsSilentlyWithAnotherConfiguration) {
    const std::string migrate =
        "Action= Reconfigure\nMethod= Custom\n\nController= Slot 3\n\nArray= B\n\nLogicalDrive= 2\nRAID= 0\n";
    const char* const kinds[] = {"busy=yes", "command-status=4"};
    for (const std::string& input : {kClearIda, migrate}) {
        SCOPED_TRACE(input);
        WriteMachine(ExampleMachine());
        ClearJournal();
        Input(input);
        ASSERT_EQ(ErrorFile(), "(none)");
        std::vector<std::string> faults;
        for (const std::string& line : JournalLinesWith({"node=/dev/ida/c0d", "request=IDAPASSTHRU", " data="})) {
            const auto cmd = line.find(" cmd=0x");
            const auto unit = line.find(" unit=0x");
            ASSERT_NE(cmd, std::string::npos);
            ASSERT_NE(unit, std::string::npos);
            const int number = std::stoi(line.substr(unit + 8, 2), nullptr, 16) & 0x7F;
            for (const char* kind : kinds) {
                const std::string fault = "op=bmic:0x" + line.substr(cmd + 7, 2) +
                                          " controller=2 unit=" + std::to_string(number) + " " + kind + " times=1";
                if (std::find(faults.begin(), faults.end(), fault) == faults.end()) faults.push_back(fault);
            }
        }
        ASSERT_GE(faults.size(), 4u) << "the input writes to the controller";
        const std::string clean = Capture("clean.ini");
        for (const std::string& fault : faults) {
            SCOPED_TRACE(fault);
            WriteMachine(ExampleWith({fault}));
            Input(input);
            const std::string error = ErrorFile();
            WriteMachine(WithoutFaults(Machine()));  // the fresh process reads it without the fault
            if (error == "(none)") {
                EXPECT_EQ(Capture("after.ini"), clean) << "no error.ini and another configuration";
            }
        }
    }
}

}  // namespace
