// Scripting mode of the built vlmsbxqn through the real chain on simulated
// machines: capture files, the input checks and the error file, each run in
// a private IPC namespace with its own lock-file folder and working folder.
// Every capture a case makes is also read by a standard ini reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Runs the built program in capture mode (-c) and input mode (-i) on a simulated machine and
// compares the files it leaves with exact expected text. A typical case writes a machine and an
// input file, runs the program, then reads error.ini, the journal of controller commands and a new
// capture. The machine keeps its state between runs, so a capture after an input run shows what
// was saved. Helpers make machine variants by editing the example's text and cut single controller
// sections out of captures.
const std::string kErrorTitle = "SBX Configuration Replication Error\n";

// The expected error files are compared in full, so the caller appends the lines naming the
// controller, array and logical drive.
std::string GetMessage2019() {
    return "New Logical Drive ID does not match the next available Logical Drive ID: the controller cannot give a new "
           "logical drive this number, which is held already or beyond its logical drive numbers.";
}

std::string ExampleMachine() { return vlm::support::ReadFile(VLM_EXAMPLE_MACHINE); }

// The text with each (from, to) replaced once; every from must be there.
std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
    for (const auto& [from, to] : edits) {
        // Searches from the front of the text as edited so far, so just the first match changes
        // and the order of the edits counts: an earlier edit can make or remove the text that a
        // later one looks for.
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

// The example machine with one line replaced; the line must be there.
std::string ExampleWith(const std::string& line, const std::string& replacement) {
    return Replaced(ExampleMachine(), {{line, replacement}});
}

// The example machine without the external controller behind controller 1,
// whose image the chain cannot take (see below): a machine that captures clean.
std::string ExampleWithoutExternal() {
    std::string machine = ExampleMachine();
    const auto from = machine.find("[controller 1 remote 0]");
    const auto to = machine.find("[controller 2]");
    EXPECT_TRUE(from != std::string::npos && to != std::string::npos && from < to);
    // Cuts up to but not including the next header, so controller 1 itself stays. Skipped when a
    // header is missing, because erase() throws on npos; the check above has recorded the failure
    // by then.
    if (from != std::string::npos && to != std::string::npos) machine.erase(from, to - from);
    return machine;
}

// The example capture without the section of the external controller behind
// controller 1 (reached behind a CISS controller, it has no world-wide name).
std::string CaptureWithoutExternal(std::string capture) {
    const std::string head = "; Controller Specifications\n; Controller Tarvex Fibre Ketterel EL\nController= WWN \n";
    const auto from = capture.find(head);
    // Starts behind the matched head, because the head itself begins with the text searched for
    // and would be found at once.
    const auto to = capture.find("; Controller Specifications", from + head.size());
    EXPECT_TRUE(from != std::string::npos && to != std::string::npos);
    if (from != std::string::npos && to != std::string::npos) capture.erase(from, to - from);
    return capture;
}

// The stream is a temporary, so the file is flushed and closed at the end of the statement, before
// a program run reads it. An existing file is replaced.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// lstat looks at the name itself, so a symbolic link counts as existing even when its target is
// gone.
bool Exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// SetUp puts each case on the example machine; one that needs another calls WriteMachine again
// before its run. The program's results are files in the working folder, whose paths In() gives.
// The journal goes on growing until ClearJournal, so a case that checks for writes clears it
// before the run in question.
class ScriptingChainTest : public ScriptingProgramTest {
protected:
    ScriptingChainTest() : ScriptingProgramTest("scripting-chain", "scripting-work") {}

    void SetUp() override {
        // A fatal failure in the base's SetUp returns only from that function; the macro makes it
        // end this one too, before the steps that build on it.
        ASSERT_NO_FATAL_FAILURE(ScriptingProgramTest::SetUp());
        ASSERT_NE(std::getenv("VLM_BIN_DIR"), nullptr) << "VLM_BIN_DIR names the folder of the built program";
        WriteMachine(ExampleMachine());
        Export();
    }

    // Captures into the working folder's file and returns its text, after a
    // standard ini reader has read it.
    std::string Capture(const std::string& name = "out.ini") {
        // A repeated name replaces the earlier capture, so cases that compare two captures keep
        // the text or use different names.
        Run({"-c", name});
        ExpectStandardReaderReads(In(name));
        return vlm::support::ReadFile(In(name));
    }

    static void ExpectStandardReaderReads(const std::string& path) {
        // The reader is a process of its own, so its verdict is the exit status and its output
        // explains a failure. The empty list leaves the inherited environment as it is.
        const ChildResult read = RunChild({"python3", VLM_CAPTURE_READER, path}, {});
        EXPECT_EQ(read.status, 0) << path << ": " << read.out << read.err;
    }

    std::string ErrorFile() const { return vlm::support::ReadFile(In("error.ini")); }

    // Journal lines of commands that write to a controller, but for the tray
    // lights a request's image blinks.
    std::vector<std::string> ControllerWrites() const {
        std::vector<std::string> writes;
        for (const std::string& line : JournalLinesWith({"dir=write"}))
            if (line.find("cdb=27000000000016") == std::string::npos) writes.push_back(line);
        return writes;
    }

    // Applies the input and expects it refused with the error, with nothing
    // written to a controller and the capture as before.
    void ExpectRefused(const std::string& input, const std::string& error, const std::string& before) {
        // Cleared first so that writes of earlier runs do not count. `before` must be a capture of
        // the machine as it stands, since the machine is not written anew here; refusals can
        // therefore follow one another, each starting from what the last one left.
        ClearJournal();
        WriteText(In("in.ini"), input);
        Run({"-i", "in.ini"});
        // One line end is added behind the message. Messages that name a controller end in \r\n
        // already, so those files end in \r\n\n.
        EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: " + error + "\n");
        EXPECT_EQ(ControllerWrites(), std::vector<std::string>{});
        EXPECT_EQ(Capture("after.ini"), before);
    }

    // Configures the machine from the input file and expects its capture; that
    // capture replayed on the same machine must capture alike.
    void ExpectRoundTrip(const std::string& machine, const std::string& input, const std::string& capture) {
        // Makes two passes from the same starting machine. The first applies the hand-written
        // input and compares its capture with the expected text. Writing the machine again then
        // drops that configuration, so the second pass has to build all of it from c1.ini alone,
        // and a value that the capture shows wrongly can surface as a difference between c1.ini
        // and c2.ini.
        WriteMachine(machine);
        WriteText(In("in.ini"), input);
        Run({"-i", "in.ini"});
        EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
        const std::string first = Capture("c1.ini");
        EXPECT_EQ(first, capture);
        WriteMachine(machine);
        Run({"-i", "c1.ini"});
        EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
        EXPECT_EQ(Capture("c2.ini"), first);
    }
};

TEST_F(ScriptingChainTest, CaptureOfTheExampleMachineIsTheHandWrittenFile) {
    const std::string captured = Capture();
    // Compared byte for byte, so a change in the order, blanks or comments of a capture needs the
    // stored file changed as well.
    EXPECT_EQ(captured, vlm::support::ReadFile(VLM_EXAMPLE_CAPTURE));
    EXPECT_FALSE(Exists(In("error.ini")));  // all eight controllers were read
    EXPECT_TRUE(ControllerWrites().empty());
    // The same again: a capture changes nothing it reads.
    EXPECT_EQ(Capture("again.ini"), captured);
}

TEST_F(ScriptingChainTest, CaptureFileNamesAndAMachineWithoutControllers) {
    // The two arguments behind -c are joined with one blank into a single file name.
    Run({"-c", "my", "capture.ini"});
    EXPECT_EQ(vlm::support::ReadFile(In("my capture.ini")), vlm::support::ReadFile(VLM_EXAMPLE_CAPTURE));
    ExpectStandardReaderReads(In("my capture.ini"));

    // Without a name the capture goes to sbxcapt.ini.
    Run({"-c"});
    EXPECT_EQ(vlm::support::ReadFile(In("sbxcapt.ini")), vlm::support::ReadFile(VLM_EXAMPLE_CAPTURE));
    ExpectStandardReaderReads(In("sbxcapt.ini"));

    // Taking the external controller out of the machine must take just its section out of the
    // capture, with the rest unchanged.
    WriteMachine(ExampleWithoutExternal());
    EXPECT_EQ(Capture("local.ini"), CaptureWithoutExternal(vlm::support::ReadFile(VLM_EXAMPLE_CAPTURE)));
    EXPECT_FALSE(Exists(In("error.ini")));

    // The capture file is made even when there is nothing to put in it, and the run reports no
    // error. An input run on the same machine does end in one, as a later case shows.
    WriteMachine("[machine]\ndriver-version = 2.4.50\n");
    EXPECT_EQ(Capture("empty.ini"), "");
    EXPECT_TRUE(Exists(In("empty.ini")));
    EXPECT_FALSE(Exists(In("error.ini")));
}

TEST_F(ScriptingChainTest, FilesThatCannotBeOpenedAreReportedInTheErrorFile) {
    // The error file is compared in full after each run, so the three steps also show that a run
    // replaces the text of the one before and does not add to it.
    Run({"-i", "/nonexistent"});
    EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: Failure opening input file '/nonexistent'\n");
    Run({"-c", "/nonexistent/x.ini"});
    EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: Failure opening capture file '/nonexistent/x.ini'\n");
    // Without a name the input file is the default one.
    Run({"-i"});
    EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: Failure opening input file 'sbxinput.ini'\n");
}

TEST_F(ScriptingChainTest, InputStructureAndMatchingErrors) {
    // Compared again after the loop: the journal shows that no write was sent, the capture that
    // the configuration is the same.
    const std::string before = Capture("before.ini");
    ClearJournal();
    struct Case {
        const char* name;
        std::string input;
        std::string error;
    };
    // A valid opening, with which a case reaches the checks on controllers and keys. The cases
    // without it test the opening itself: Action must be the first command, comment lines do not
    // count as one, and Method may be missing.
    const std::string head = "Action= Configure\nMethod= Custom\n";
    // Messages quote keys as the input writes them. A second Controller line opens a new section,
    // so it is not a repeated command. Slot 2 and Slot2 name one controller, so giving each a
    // section is an error. The last key is 10 << 20 = 10485760 bytes long, and the message quotes
    // its first 80 followed by three dots.
    const Case cases[] = {
        {"empty file", "", "'Action' command expected"},
        {"Method first", "Method= Custom\nAction= Configure\n", "'Action' command expected"},
        {"comments only", "; Action= Configure\n\n", "'Action' command expected"},
        {"Action alone", "Action= Configure\n", "'Controller' command expected"},
        {"Action and Method alone", head, "'Controller' command expected"},
        {"Array before Controller", head + "Array= A\n", "'Controller' command expected"},
        {"a bracketed header", head + "Controller= Slot 2\n[Section]\n", "'[Section]' is not a supported command"},
        {"an unknown key as written", head + "Controller= Slot 2\nReadCach= 5\n",
         "'ReadCach' is not a supported command"},
        {"Drive in a controller section", head + "Controller= Slot 2\nDrive= 0:0\n",
         "'Drive' is not a Controller command"},
        {"RAID in an array section", head + "Controller= Slot 2\nArray= A\nRAID= 5\n",
         "'RAID' is not an Array command"},
        {"Drive in a logical-drive section", head + "Controller= Slot 2\nLogicalDrive= 1\nDrive= 0:0\n",
         "'Drive' is not a Logical Drive command"},
        {"RAID twice", head + "Controller= Slot 2\nArray= A\nLogicalDrive= 1\nRAID= 5\nRAID= 0\n",
         "More than one 'RAID' command cannot exist in the same section"},
        {"the second of two as written", head + "Controller= Slot 2\nReadCache= 5\nreadcache= 0\n",
         "More than one 'readcache' command cannot exist in the same section"},
        {"Controller twice in a section is two sections", head + "Controller= Slot 9\nController= Slot 2\n",
         "Could not detect Controller 'Slot 9'"},
        {"a slot nobody has", head + "Controller= Slot 9\n", "Could not detect Controller 'Slot 9'"},
        {"names match case and all", head + "Controller= slot 2\n", "Could not detect Controller 'slot 2'"},
        {"a serial number nobody has", head + "Controller= serialnumber X\n",
         "Could not detect Controller 'serialnumber X'"},
        {"a name of no form", head + "Controller= Nowhere\n", "Controller 'Nowhere' is invalid"},
        // Input files need LF line ends: a carriage return stays in the value.
        {"CRLF line ends", "Action= Configure\r\nMethod= Custom\r\nController= Slot 4\r\nReadCache= 50\r\n",
         "Could not detect Controller 'Slot 4\r'"},
        {"one controller in two sections", head + "Controller= Slot 2\nSurfaceScanDelay= 9\n\nController= Slot2\n",
         "More than one section names Controller 'Slot 2'"},
        {"a controller in its own section and under ALL",
         head + "Controller= ALL\nSurfaceScanDelay= 9\n\n"
                "Controller= Slot 4\n",
         "More than one section names Controller 'Slot 4'"},
        {"a 10 MB key is quoted in part", head + "Controller= Slot 2\n" + std::string(10 << 20, 'K') + "= 1\n",
         "'" + std::string(80, 'K') + "...' is not a supported command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(In("in.ini"), c.input);
        Run({"-i", "in.ini"});
        EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: " + c.error + "\n");
        // The journal was cleared only before the loop, so a write fails its own case and the ones
        // after it; the first case reported is the one to look at.
        EXPECT_TRUE(ControllerWrites().empty());
    }
    EXPECT_EQ(Capture("after.ini"), before);
}

TEST_F(ScriptingChainTest, NamesThatDifferOnlyInBlanksAndKeysInAnyCaseMatch) {
    const std::string head = "Action= Configure\n";
    // Blanks and tabs do not count in a controller's name, so all three inputs mean Slot 2. Keys
    // match in any case, but the case of the name counts: the cases above refuse 'slot 2'. The
    // first two inputs have no Method line.
    for (const std::string& input : {head + "Controller= Slot2\n", head + "controller= Slot 2\n",
                                     head + "CONTROLLER= \tS lot 2\nmethod= Auto\n"}) {
        SCOPED_TRACE(input);
        WriteText(In("in.ini"), input);
        Run({"-i", "in.ini"});
        const std::string error = ErrorFile();
        // Only errors about the name are ruled out here; the text is printed so that an unexpected
        // one can be read.
        EXPECT_EQ(error.find("Could not detect"), std::string::npos) << error;
        EXPECT_EQ(error.find("is invalid"), std::string::npos) << error;
        EXPECT_EQ(error.find("Slot information"), std::string::npos) << error;
    }
}

// The example machine's first controller alone and without logical drives.
std::string BareFirstController() {
    std::string machine = ExampleMachine();
    const auto from = machine.find("[controller 0]");
    const auto to = machine.find("[controller 1]");
    EXPECT_TRUE(from != std::string::npos && to != std::string::npos && from < to);
    std::string controller = machine.substr(from, to - from);
    // Searches from the start again after each erase, because the positions behind the cut have
    // moved. The count reaches from the match through its line end, so no empty line is left
    // behind.
    for (auto at = controller.find("logical ="); at != std::string::npos; at = controller.find("logical =")) {
        controller.erase(at, controller.find('\n', at) + 1 - at);
    }
    // Everything before [controller 0] was cut off, so a machine section is put in front again. A
    // later case inserts its fault line behind this header.
    return "[machine]\ndriver-version = 2.4.50\n\n" + controller;
}

// Logical drive 3 names neither Sectors nor ArrayAccelerator, and drives 2:2 and 2:3 are in no
// array. The expected capture below shows what becomes of them: Sectors= 32, ArrayAccelerator=
// Enable, and the two drives listed as unassigned.
const std::string kBareInput =
    "Action= Configure\nMethod= Custom\n\nController= Slot 2\nReadCache= 50\nWriteCache= 50\n"
    "RebuildPriority= Low\nExpandPriority= Low\nSurfaceScanDelay= 12\n\n"
    "Array= A\nDrive= 1:0,1:1,1:2\nOnlineSpare= 1:3\n\n"
    "LogicalDrive= 1\nRAID= 5\nSize= 5000\nSectors= 63\nStripeSize= 32\nArrayAccelerator= Enable\n\n"
    "LogicalDrive= 2\nRAID= 0\nSize= Max\nSectors= 32\nStripeSize= 128\nArrayAccelerator= Disable\n\n"
    "Array= B\nDrive= 2:0,2:1\nOnlineSpare= No\n\n"
    "LogicalDrive= 3\nRAID= 1\nSize= 9000\nStripeSize= 16\n";

// Size= Max comes back in the capture as the number 96697. The replay asks for that number and
// must get the same size again.
TEST_F(ScriptingChainTest, AHandWrittenFileConfiguresBareHardwareAndItsCaptureReplays) {
    // What the file asked, sizes in the megabytes asked.
    ExpectRoundTrip(
        BareFirstController(), kBareInput,
        "Action= Configure\nMethod= Custom\n\n; Controller Specifications\n; Controller Tarvex Tamsk\n"
        "Controller= Slot 2\nReadCache= 50\nWriteCache= 50\nRebuildPriority= Low\nExpandPriority= Low\n"
        "SurfaceScanDelay= 12\n; Unassigned Drives 2:2,2:3\n\n"
        "; Array Specifications\nArray= A\nDrive= 1:0,1:1,1:2\nOnlineSpare= 1:3\n\n"
        "; Logical Drive Specifications\nLogicalDrive= 1\nRAID= 5\nSize= 5000\nSectors= 63\nStripeSize= 32\n"
        "ArrayAccelerator= Enable\n\n"
        "; Logical Drive Specifications\nLogicalDrive= 2\nRAID= 0\nSize= 96697\nSectors= 32\n"
        "StripeSize= 128\nArrayAccelerator= Disable\n\n"
        "; Array Specifications\nArray= B\nDrive= 2:0,2:1\nOnlineSpare= No\n\n"
        "; Logical Drive Specifications\nLogicalDrive= 3\nRAID= 1\nSize= 9000\nSectors= 32\nStripeSize= 16\n"
        "ArrayAccelerator= Enable\n\n");
}

// The section of the named controller in a capture, up to the next controller's.
std::string SectionOf(const std::string& capture, const std::string& controller) {
    // The line ends on both sides keep Slot 2 from matching Slot 21. The section begins at the
    // comment heading before the Controller line, found by searching backwards, and ends before
    // the next heading or with the text. A controller that is absent gives an empty string.
    const auto at = capture.find("\nController= " + controller + "\n");
    if (at == std::string::npos) return "";
    const auto from = capture.rfind("; Controller Specifications", at);
    const auto to = capture.find("; Controller Specifications", at);
    return capture.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

TEST_F(ScriptingChainTest, ControllerSettingsExpansionsAndTheAcceleratorOfExistingDrivesAreSaved) {
    const std::string before = Capture("before.ini");
    // Arrays A and B exist already, and each Drive line lists the old members plus one new drive,
    // which asks for an expansion. Logical drive 1 names just the value that changes. The quotes
    // around the box name belong to the input syntax and do not show in the capture.
    WriteText(In("in.ini"),
              "Action= Reconfigure\nMethod= Custom\n\nController= Slot 2\nReadCache= 75\nWriteCache= 25\n"
              "RebuildPriority= High\nExpandPriority= High\nSurfaceScanDelay= 7\n\n"
              "Array= A\nDrive= 1:0,1:1,1:2,1:3\n\nLogicalDrive= 1\nArrayAccelerator= Disable\n\n"
              // RAID 1 over three drives migrates.
              "Array= B\nDrive= 2:0,2:1,2:2\n\n"
              "Controller= WWN 500508B200F0B001\nRaidArrayId= \"Box 7/a\"\n");
    Run({"-i", "in.ini"});
    EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
    // The old sections are the base of the expected ones. Only the lines that should differ are
    // edited, so an unexpected change elsewhere in a section fails the comparison as well.
    const std::string slot2 = SectionOf(before, "Slot 2");
    const std::string box = SectionOf(before, "WWN 500508B200F0B001");
    const std::string after = Capture("after.ini");
    // Drive 1:3 joins array A and 2:2 joins array B, so the unassigned list 1:3,2:2,2:3 shrinks to
    // 2:3. The RAID 1 drive of array B becomes RAID 5 over three drives, and a stripe size of 64
    // becomes 16. The accelerator edit includes the line before it, which ties it to a drive with
    // a stripe size of 16.
    EXPECT_EQ(
        SectionOf(after, "Slot 2"),
        Replaced(slot2, {{"ReadCache= 50\nWriteCache= 50\nRebuildPriority= Medium\nExpandPriority= Medium\n"
                          "SurfaceScanDelay= 3\n; Unassigned Drives 1:3,2:2,2:3\n",
                          "ReadCache= 75\nWriteCache= 25\nRebuildPriority= High\nExpandPriority= High\n"
                          "SurfaceScanDelay= 7\n; Unassigned Drives 2:3\n"},
                         {"Drive= 1:0,1:1,1:2\n", "Drive= 1:0,1:1,1:2,1:3\n"},
                         {"StripeSize= 16\nArrayAccelerator= Enable\n", "StripeSize= 16\nArrayAccelerator= Disable\n"},
                         {"Drive= 2:0,2:1\n", "Drive= 2:0,2:1,2:2\n"},
                         {"RAID= 1\n", "RAID= 5\n"},
                         {"StripeSize= 64\n", "StripeSize= 16\n"}}));
    EXPECT_EQ(SectionOf(after, "WWN 500508B200F0B001"),
              Replaced(box, {{"RaidArrayId= CHS7700-0412\n", "RaidArrayId= Box 7/a\n"}}));
    // Nothing else changed.
    EXPECT_EQ(Replaced(after, {{SectionOf(after, "Slot 2"), slot2}, {SectionOf(after, "WWN 500508B200F0B001"), box}}),
              before);
}

TEST_F(ScriptingChainTest, AControllerCountingMoreBusesThanTheModelHoldsIsCapturedWithEveryDrive) {
    // The 64 drives of buses 0 to 3, the most the model holds, on controllers
    // whose identify reply counts 5 or 8 buses.
    std::string head = BareFirstController();
    // Cuts everything from the buses line on, so that the bus count, the targets and the drives
    // can be written anew below.
    head.erase(head.find("buses = "));
    std::string drives, listed;
    for (int bus = 0; bus < 4; ++bus)
        for (int target = 0; target < 16; ++target) {
            // The machine file counts buses from 0 and a capture from 1: bus=3 target=15 is listed
            // as 4:15, the last of 4 x 16 = 64 drives.
            drives += "drive = bus=" + std::to_string(bus) + " target=" + std::to_string(target) + " blocks=71132960\n";
            listed += (listed.empty() ? "" : ",") + std::to_string(bus + 1) + ":" + std::to_string(target);
        }
    for (const int buses : {5, 8}) {
        SCOPED_TRACE(buses);
        // Only the bus count differs between the two rounds; the drives stay on buses 0 to 3, so
        // both must give the same list.
        WriteMachine(head + "buses = " + std::to_string(buses) + "\ntargets = 16\n" + drives);
        const std::string capture = Capture("buses.ini");
        EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
        EXPECT_EQ(SectionOf(capture, "Slot 2"),
                  "; Controller Specifications\n; Controller Tarvex Tamsk\nController= Slot 2\nReadCache= 50\n"
                  "WriteCache= 50\nRebuildPriority= Low\nExpandPriority= Low\nSurfaceScanDelay= 3\n"
                  "; Unassigned Drives " +
                      listed + "\n\n");
    }
}

// The configuration block of logical drive `number` as the machine file holds it.
std::string ConfigBlockOf(const std::string& machine, int number) {
    // The blank at the end keeps number 1 from matching number 10. The block must stand on the
    // drive's own line: a config= behind the next line end belongs to something else and counts as
    // none. 8 is the length of " config=" with its leading blank, and the block runs to the next
    // blank or line end.
    const std::string head = "logical = number=" + std::to_string(number) + " ";
    const auto line = machine.find(head);
    if (line == std::string::npos) return "";
    const auto at = machine.find(" config=", line);
    if (at == std::string::npos || at > machine.find('\n', line)) return "";
    const auto from = at + 8;
    return machine.substr(from, machine.find_first_of(" \n", from) - from);
}

// Bit `position` of the 16-byte data-drive map (offset 98) of a configuration block in hex.
bool MapBit(const std::string& block, unsigned position) {
    // A byte takes two hex digits, and the lowest position in a byte is its lowest bit. Position
    // 95 is byte 98 + 11 = 109, at digits 218 and 219, bit 7. A block too short to hold the byte
    // counts as a clear bit.
    const std::size_t at = 2 * (98 + position / 8);
    if (block.size() < at + 2) return false;
    return (std::stoul(block.substr(at, 2), nullptr, 16) >> (position % 8)) & 1u;
}

// The first controller alone on `buses` buses of 16 targets, a drive at
// targets 0 and 15 of each; `all` names them as a capture does, `rest` all
// but the one at target 15 of bus `arrayBus`.
struct WideMachine {
    std::string text, all, rest;
};
// For 8 buses with the array on bus 5 this makes 16 drives, named 1:0,1:15 up to 8:0,8:15, and
// `rest` lacks 6:15. Each list decides on its own comma, because `rest` may skip a name.
WideMachine WideMachineOf(int buses, int arrayBus) {
    std::string head = BareFirstController();
    head.erase(head.find("buses = "));
    WideMachine wide;
    std::string drives;
    for (int bus = 0; bus < buses; ++bus)
        for (const int target : {0, 15}) {
            drives += "drive = bus=" + std::to_string(bus) + " target=" + std::to_string(target) + " blocks=71132960\n";
            const std::string name = std::to_string(bus + 1) + ":" + std::to_string(target);
            wide.all += (wide.all.empty() ? "" : ",") + name;
            if (bus != arrayBus || target != 15) wide.rest += (wide.rest.empty() ? "" : ",") + name;
        }
    wide.text = head + "buses = " + std::to_string(buses) + "\ntargets = 16\n" + drives;
    return wide;
}

// A RAID 0 array A over the drive at target 15 of the bus.
std::string ArrayOnTarget15Of(int bus) {
    // Input files count buses from 1, so bus 5 gives Drive= 6:15.
    return "Action= Configure\nMethod= Custom\n\nController= Slot 2\n\nArray= A\nDrive= " + std::to_string(bus + 1) +
           ":15\n\nLogicalDrive= 1\nRAID= 0\nSize= 5000\n";
}

TEST_F(ScriptingChainTest, DrivesOnEveryBusOfFiveAndEightBusesAreCapturedAndAnArrayOnTheUpperBusesIsSaved) {
    struct Case {
        int buses;
        int arrayBus;  // the array's drive sits on this bus at target 15
    };
    // In the 128-bit map the array's drive has position 79, 95, 127 and 15 in these rounds: bus
    // times 16 plus 15.
    for (const Case c : {Case{5, 4}, Case{8, 5}, Case{8, 7}, Case{8, 0}}) {
        SCOPED_TRACE(testing::Message() << c.buses << " buses, array on bus " << c.arrayBus);
        const WideMachine wide = WideMachineOf(c.buses, c.arrayBus);
        WriteMachine(wide.text);
        const std::string controller =
            "; Controller Specifications\n; Controller Tarvex Tamsk\nController= Slot 2\nReadCache= 50\n"
            "WriteCache= 50\nRebuildPriority= Low\nExpandPriority= Low\nSurfaceScanDelay= 3\n";
        // Compares the whole section while there is no array yet, so each drive has to appear as
        // unassigned.
        EXPECT_EQ(SectionOf(Capture("before.ini"), "Slot 2"), controller + "; Unassigned Drives " + wide.all + "\n\n");

        const std::string member = std::to_string(c.arrayBus + 1) + ":15";
        WriteText(In("in.ini"), ArrayOnTarget15Of(c.arrayBus));
        Run({"-i", "in.ini"});
        EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
        // The controller holds the drive at its position, 16 targets a bus.
        const std::string block = ConfigBlockOf(Machine(), 0);
        // Must end the case: MapBit answers false for an empty block, so the loop would report one
        // missing bit and hide the real cause.
        ASSERT_FALSE(block.empty()) << Machine();
        // Looks at the whole map of 16 bytes, so a drive marked at a second position fails as well
        // as one missing from its own.
        for (unsigned position = 0; position < 128; ++position) {
            SCOPED_TRACE(position);
            EXPECT_EQ(MapBit(block, position), position == unsigned(c.arrayBus) * 16 + 15);
        }
        // A fresh process reads the array back on that drive.
        const std::string after = SectionOf(Capture("after.ini"), "Slot 2");
        // The expected text ends before the logical drive, whose size and defaults are left open
        // here.
        EXPECT_NE(after.find(controller + "; Unassigned Drives " + wide.rest +
                             "\n\n; Array Specifications\nArray= A\nDrive= " + member + "\nOnlineSpare= No\n\n"),
                  std::string::npos)
            << after;
    }
}

TEST_F(ScriptingChainTest, ASaveOfAnArrayOnTheUpperBusesOfEightThatMeetsAFaultSaysSoAndLosesNothing) {
    const std::string saveError =
        kErrorTitle + "ERROR: Error saving configuration to Controller\r\nController: Slot 2\r\n\n";
    struct Case {
        const char* name;
        int arrayBus;       // the array's drive sits on this bus at target 15
        std::string fault;  // a fault line of the machine
        bool reserved;      // that drive has a reserved area, stamped by every save
        std::string error;  // the error file, "" for none
        bool created;
    };
    // Without times= the controller stays busy at each try and the save ends in an error. With
    // times=2 added, two tries fail, the next one is carried out and no error is reported.
    const std::string busy = "op=bmic:0x51 controller=0 busy=yes";
    const std::string stamp = "op=scsi:0x2A controller=0 sense=3/0x0C/0x00 times=1";
    // The error and the outcome are separate columns because they do not go together: when the
    // stamp fails, the save is reported as failed although the array is already on the controller.
    // A controller that stays busy gives the same message with nothing created.
    const Case cases[] = {
        {"set configuration always busy", 5, busy, false, saveError, false},
        {"set configuration always busy", 7, busy, false, saveError, false},
        {"set configuration busy twice, then carried out", 5, busy + " times=2", false, "", true},
        {"set configuration busy twice, then carried out", 7, busy + " times=2", false, "", true},
        {"the stamp of the array's drive fails", 5, stamp, true, saveError, true},
        {"the stamp of the array's drive fails", 7, stamp, true, saveError, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", array on bus " << c.arrayBus);
        const std::string drive = "drive = bus=" + std::to_string(c.arrayBus) + " target=15 ";
        std::string machine = WideMachineOf(8, c.arrayBus).text;
        // The text names bus and target and ends in a blank, so just the line of the array's drive
        // gets a reserved area.
        if (c.reserved) machine = Replaced(machine, {{drive, drive + "reserved=2048 "}});
        WriteMachine(machine);
        const std::string before = Capture("before.ini");
        // The fault is added only after the first capture, so `before` comes from a machine
        // without it. It goes right behind the section header that BareFirstController wrote.
        WriteMachine(Replaced(Machine(), {{"[machine]\n", "[machine]\nfault = " + c.fault + "\n"}}));
        ClearJournal();
        WriteText(In("in.ini"), ArrayOnTarget15Of(c.arrayBus));
        Run({"-i", "in.ini"});
        // Reads the file only if it is there, so a run without an error file compares equal to the
        // expected empty text.
        EXPECT_EQ(Exists(In("error.ini")) ? ErrorFile() : "", c.error);
        if (c.reserved) {
            // The faulted write went to that drive (LUN bytes 6 and 7: target, bus + 1).
            const std::vector<std::string> faulted = JournalLinesWith({"fault=yes", "cdb=2a"});
            // The fault has times=1, so one write fails. The check is fatal because faulted[0] is
            // used next.
            ASSERT_EQ(faulted.size(), 1u);
            // For bus 5 the LUN is 0000000000000f06: 0f is target 15 and 06 is the bus counted
            // from 1.
            EXPECT_NE(faulted[0].find("lun=0000000000000f0" + std::to_string(c.arrayBus + 1)), std::string::npos)
                << faulted[0];
        }
        // A fresh process reads back what the controller holds.
        const std::string after = Capture("after.ini");
        if (!c.created) {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_NE(SectionOf(after, "Slot 2")
                      .find("\n; Array Specifications\nArray= A\nDrive= " + std::to_string(c.arrayBus + 1) +
                            ":15\nOnlineSpare= No\n\n; Logical Drive Specifications\nLogicalDrive= 1\nRAID= 0\n"),
                  std::string::npos)
            << after;
    }
}

TEST_F(ScriptingChainTest, AClearLeavesNoArraysAndWithMethodAutoGivesTheProposalOfBareHardware) {
    WriteText(In("in.ini"),
              "Action= Configure\nMethod= Custom\n\nController= Slot 2\nClearConfigurationWithDataLoss= Yes\n");
    Run({"-i", "in.ini"});
    EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
    // Both priorities are Medium in the example and read Low once no logical drive is left, as on
    // the bare controller. The surface scan delay keeps its 3, and the drives of the former arrays
    // are unassigned again.
    EXPECT_EQ(SectionOf(Capture("cleared.ini"), "Slot 2"),
              "; Controller Specifications\n; Controller Tarvex Tamsk\nController= Slot 2\nReadCache= 50\n"
              "WriteCache= 50\nRebuildPriority= Low\nExpandPriority= Low\nSurfaceScanDelay= 3\n"
              "; Unassigned Drives 1:0,1:1,1:2,1:3,2:0,2:1,2:2,2:3\n\n");

    // Names no array, so Method= Auto leaves the layout to the program. The result on bare
    // hardware serves as the measure for the second half, once it is seen to hold an array.
    const std::string automatic = "Action= Configure\nMethod= Auto\n\nController= Slot 2\n";
    WriteMachine(BareFirstController());
    WriteText(In("in.ini"), automatic);
    Run({"-i", "in.ini"});
    EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
    const std::string proposal = SectionOf(Capture("bare.ini"), "Slot 2");
    EXPECT_NE(proposal.find("\nArray= A\n"), std::string::npos) << proposal;

    WriteMachine(ExampleMachine());
    // The same input with a clear, on the configured machine: the result must equal the one from
    // bare hardware, so nothing of the old arrays may show in the proposal.
    WriteText(In("in.ini"), automatic + "ClearConfigurationWithDataLoss= Yes\n");
    Run({"-i", "in.ini"});
    EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
    EXPECT_EQ(SectionOf(Capture("auto.ini"), "Slot 2"), proposal);
}

TEST_F(ScriptingChainTest, AClearWithOneVolumeInUseDeletesNoneAndSaysSo) {
    // Drive 1 is deleted first; drive 0, in use, refuses only then.
    const std::string inUse = "logical = number=0 raid=3 drives=0:0,0:1,0:2 stripe=32 size=20480000";
    WriteMachine(ExampleWith(inUse, inUse + " opens=1"));
    const std::string before = Capture("before.ini");
    // Kept beside the capture because the machine text is the simulated state itself, while a
    // capture shows only what the program prints of it.
    const std::string machine = Machine();
    ClearJournal();
    WriteText(In("in.ini"),
              "Action= Configure\nMethod= Custom\n\nController= Slot 2\nClearConfigurationWithDataLoss= Yes\n");
    Run({"-i", "in.ini"});
    EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: Error saving configuration to Controller\r\nController: Slot 2\r\n\n");
    // An empty list shows that the refusal came before the first delete, not after drive 1 had
    // already gone.
    EXPECT_EQ(ControllerWrites(), std::vector<std::string>{});
    EXPECT_EQ(Machine(), machine);
    EXPECT_EQ(Capture("after.ini"), before);
}

// The size in megabytes that "Max" gives a RAID 0 logical drive over drive 1:3
// as a third array of controller Slot 2, as its capture shows it.
std::string MaximumOfANewDrive(const std::string& capture) {
    const std::string head = "\nLogicalDrive= 3\nRAID= 0\nSize= ";
    const auto at = capture.find(head);
    EXPECT_NE(at, std::string::npos) << capture;
    // Returns a number all the same, because a caller passes the result to std::stoull, which
    // throws on text without digits. The failure is already recorded.
    if (at == std::string::npos) return "0";
    const auto from = at + head.size();
    return capture.substr(from, capture.find('\n', from) - from);
}

TEST_F(ScriptingChainTest, RefusedItemsSaveNothingAndTheErrorFileSaysWhere) {
    const std::string head = "Action= Configure\nMethod= Custom\n\nController= Slot 2\n";
    const std::string newDrive = head + "\nArray= C\nDrive= 1:3\n\nLogicalDrive= 3\nRAID= 0\n";
    WriteText(In("in.ini"), newDrive + "Size= Max\n");
    Run({"-i", "in.ini"});
    EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
    // The maximum comes from the program's own capture, and the sizes below are counted from it: 5
    // MB more lies within the 8 MB allowed and gives the maximum, 9 MB more is refused.
    const std::uint64_t maximum = std::stoull(MaximumOfANewDrive(Capture("max.ini")));
    // Up to 8 MB over the maximum is taken as the maximum.
    WriteMachine(ExampleMachine());
    WriteText(In("in.ini"), newDrive + "Size= " + std::to_string(maximum + 5) + "\n");
    Run({"-i", "in.ini"});
    EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
    EXPECT_EQ(MaximumOfANewDrive(Capture("plus5.ini")), std::to_string(maximum));

    // Written anew because the run above has saved array C; `before` is the state that each
    // refusal must leave.
    WriteMachine(ExampleMachine());
    const std::string before = Capture("before.ini");
    struct Case {
        const char* name;
        std::string input;
        std::string error;
    };
    const std::string slot2 = "\r\nController: Slot 2\r\n";
    // Two values would look valid if cut short. 356 is 256 + 100, so its low byte alone is 100 and
    // makes a valid ratio with WriteCache= 0. 9223372036854775840 is 2 to the power 63 plus 32, so
    // its low 32 bits alone are the stripe size 32. The delay 07 lies in the range but has a
    // leading zero. The deeper the refused item stands in the file, the more location lines follow
    // the message: controller, array, logical drive.
    const Case cases[] = {
        {"delay 07", head + "SurfaceScanDelay= 07\n", "Invalid Surface Scan Delay" + slot2},
        {"delay 31", head + "SurfaceScanDelay= 31\n", "Invalid Surface Scan Delay" + slot2},
        {"delay 0", head + "SurfaceScanDelay= 0\n", "Invalid Surface Scan Delay" + slot2},
        // The engine applies no item after the first refused one, so the
        // "Drive" that would follow up with "Array not specified" never runs.
        {"an array past the next free one", head + "\nArray= D\nDrive= 1:3\n",
         "New Array ID does not match the next available Array ID" + slot2},
        {"9 MB over the maximum", newDrive + "Size= " + std::to_string(maximum + 9) + "\n",
         "Invalid Size" + slot2 + "Array: C\r\nLogical Drive: 3\r\n"},
        {"a read cache above 100", head + "ReadCache= 356\nWriteCache= 0\n",
         "Invalid Read Cache/Write Cache Ratio" + slot2},
        {"a stripe size that overflows", newDrive + "StripeSize= 9223372036854775840\n",
         "Invalid Stripe Size" + slot2 + "Array: C\r\nLogical Drive: 3\r\n"},
        {"a Raid Array Id with a question mark",
         "Action= Configure\nMethod= Custom\n\nController= WWN 500508B200F0B001\n"
         "RaidArrayId= Box?\n",
         "Invalid Raid Array Id\r\nController: WWN 500508B200F0B001\r\n"},
        {"a Raid Array Id on a local controller", head + "RaidArrayId= Box\n",
         "Controller does not support Raid Array Id" + slot2},
        {"a new array's drive of another array", head + "\nArray= C\nDrive= 1:0\n",
         "Invalid Physical Drive" + slot2 + "Array: C\r\n"},
        {"an existing drive's sectors",
         "Action= Reconfigure\nMethod= Custom\n\nController= Slot 2\n\nArray= A\n\n"
         "LogicalDrive= 1\nSectors= 63\n",
         "Cannot change Logical Drive Sectors" + slot2 + "Array: A\r\nLogical Drive: 1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(c.input, c.error, before);
    }

    // A delay of 30 is taken.
    WriteText(In("in.ini"), head + "SurfaceScanDelay= 30\n");
    Run({"-i", "in.ini"});
    EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
    // With 0 and 31 refused above, this fixes 30 as the highest delay that is taken.
    EXPECT_NE(SectionOf(Capture("30.ini"), "Slot 2").find("\nSurfaceScanDelay= 30\n"), std::string::npos);
}

TEST_F(ScriptingChainTest, SettingsOfAControllerLeftWithoutLogicalDrivesAreRefusedNotDropped) {
    // A save writes the priorities and the cache ratio only beside a logical drive.
    WriteMachine(BareFirstController());
    const std::string before = Capture("before.ini");
    // The inputs below ask for other values than these, so each is a real change. If the start
    // differed, the refusals would prove nothing, hence the fatal check.
    ASSERT_NE(before.find("\nReadCache= 50\nWriteCache= 50\nRebuildPriority= Low\nExpandPriority= Low\n"),
              std::string::npos)
        << before;
    const std::string head = "Action= Configure\nMethod= Custom\n\nController= Slot 2\n";
    const std::string slot2 = "\r\nController: Slot 2\r\n";
    struct Case {
        const char* name;
        std::string input;
        std::string error;
    };
    // The last input also sets a delay, which a save would write even without a logical drive. The
    // refused priority must still keep the whole section from being saved.
    const Case cases[] = {
        {"rebuild priority", head + "RebuildPriority= High\n", "Invalid Rebuild Priority" + slot2},
        {"expand priority", head + "ExpandPriority= Medium\n", "Invalid Expand Priority" + slot2},
        {"cache ratio", head + "ReadCache= 75\nWriteCache= 25\n", "Invalid Read Cache/Write Cache Ratio" + slot2},
        {"beside a delay it would write", head + "SurfaceScanDelay= 9\nRebuildPriority= Medium\n",
         "Invalid Rebuild Priority" + slot2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(c.input, c.error, before);
    }
    // With a logical drive made by the same file the priority is written.
    WriteText(In("in.ini"), head + "RebuildPriority= High\n\nArray= A\nDrive= 1:0\n\nLogicalDrive= 1\nRAID= 0\n");
    // The same priority is taken once the file also makes a logical drive, so what counts is the
    // state the file leads to, not the one it starts from.
    Run({"-i", "in.ini"});
    EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
    EXPECT_NE(SectionOf(Capture("made.ini"), "Slot 2").find("\nRebuildPriority= High\n"), std::string::npos);
}

// A new logical drive takes the number its section names; one that the
// controller cannot give (held, or past its 32) names the drive, and the
// other controllers are still applied.
TEST_F(ScriptingChainTest, ANumberTheControllerCannotGiveNamesTheDriveAndTheOthersAreApplied) {
    const std::string before = Capture("before.ini");
    struct Case {
        const char* name;
        std::string number;
    };
    // Number 2 is held by a logical drive of another array, and 33 is one more than the 32 the
    // controller has.
    const Case cases[] = {{"a number another array holds", "2"}, {"a number past the controller's", "33"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew in each round, because the round before has saved the new delay of Slot 4.
        WriteMachine(ExampleMachine());
        WriteText(In("in.ini"),
                  "Action= Configure\nMethod= Custom\n\nController= Slot 2\n\nArray= C\nDrive= 1:3\n\n"
                  "LogicalDrive= " +
                      c.number +
                      "\nRAID= 0\nSize= 1000\n\n"
                      "Controller= Slot 4\nSurfaceScanDelay= 9\n");
        Run({"-i", "in.ini"});
        EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: " + GetMessage2019() +
                                   "\r\nController: Slot 2\r\nArray: C\r\n"
                                   "Logical Drive: " +
                                   c.number + "\r\n\n");
        const std::string after = Capture("after.ini");
        const std::string slot4 = SectionOf(before, "Slot 4");
        EXPECT_EQ(SectionOf(after, "Slot 4"), Replaced(slot4, {{"SurfaceScanDelay= 3\n", "SurfaceScanDelay= 9\n"}}));
        // Putting the old Slot 4 section back must give the old capture, which shows that Slot 2
        // got neither array C nor its logical drive.
        EXPECT_EQ(Replaced(after, {{SectionOf(after, "Slot 4"), slot4}}), before);
    }

    // A free number past the next one is made, gaps and all.
    WriteMachine(ExampleMachine());
    // Numbers 1 and 2 are taken and 3 would be the next; 7 is made as asked, and 3 to 6 stay free.
    WriteText(In("in.ini"),
              "Action= Configure\nMethod= Custom\n\nController= Slot 2\n\nArray= C\nDrive= 1:3\n\n"
              "LogicalDrive= 7\nRAID= 0\nSize= 1000\n");
    Run({"-i", "in.ini"});
    EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
    EXPECT_NE(SectionOf(Capture("gap.ini"), "Slot 2")
                  .find("\nArray= C\nDrive= 1:3\nOnlineSpare= No\n\n"
                        "; Logical Drive Specifications\nLogicalDrive= 7\nRAID= 0\n"
                        "Size= 1000\n"),
              std::string::npos);
}

TEST_F(ScriptingChainTest, SettingsASaveLeavingNoLogicalDriveWouldDropAreRefused) {
    // The box name goes with the controller parameters, the cache ratio with
    // the cache configuration: a save writes neither without a logical drive.
    const std::string before = Capture("before.ini");
    const std::string head = "Action= Configure\nMethod= Custom\n\n";
    struct Case {
        const char* name;
        std::string input;
        std::string error;
    };
    // Here the clear in the same section is what leaves the controller without logical drives, so
    // the check has to look at the state the whole section would give. The clear itself must not
    // run either: the later capture still shows the old arrays.
    const Case cases[] = {
        {"the box name beside a clear of the external controller",
         head + "Controller= WWN 500508B200C0FFE1\nClearConfigurationWithDataLoss= Yes\nRaidArrayId= NEWBOX\n",
         "Invalid Raid Array Id\r\nController: WWN 500508B200C0FFE1\r\n"},
        {"a cache ratio beside a clear",
         head + "Controller= Slot 2\nClearConfigurationWithDataLoss= Yes\nReadCache= 75\nWriteCache= 25\n",
         "Invalid Read Cache/Write Cache Ratio\r\nController: Slot 2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearJournal();
        WriteText(In("in.ini"), c.input);
        Run({"-i", "in.ini"});
        EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: " + c.error + "\n");
        EXPECT_EQ(ControllerWrites(), std::vector<std::string>{});
        EXPECT_EQ(Capture("after.ini"), before);
    }
}

TEST_F(ScriptingChainTest, OfTwoControllersTheFirstIsSavedAndTheRefusedSecondIsNot) {
    const std::string before = Capture("before.ini");
    // The map applies controllers in key order: the local controller before the external one.
    WriteText(In("in.ini"),
              "Action= Configure\nMethod= Custom\n\nController= WWN 500508B200F0B001\nSurfaceScanDelay= 31\n\n"
              "Controller= Slot 2\nSurfaceScanDelay= 9\n");
    Run({"-i", "in.ini"});
    // Only the external controller is named, because its section alone was refused.
    EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: Invalid Surface Scan Delay\r\nController: WWN 500508B200F0B001\r\n\n");
    const std::string after = Capture("after.ini");
    const std::string slot2 = SectionOf(before, "Slot 2");
    // Slot 2 stands second in the file and is saved all the same, so the refusal of one controller
    // neither prevents nor undoes the save of another.
    EXPECT_EQ(SectionOf(after, "Slot 2"), Replaced(slot2, {{"SurfaceScanDelay= 3\n", "SurfaceScanDelay= 9\n"}}));
    EXPECT_EQ(Replaced(after, {{SectionOf(after, "Slot 2"), slot2}}), before);
}

std::string ScriptingFile(const std::string& name) {
    return vlm::support::ReadFile(std::string(VLM_SCRIPTING_FILES) + "/" + name);
}

// The round-trip machine with the external controller's selective storage
// presentation of the first version: per-drive access lists.
std::string SspVersion1Machine() {
    // The texts span several lines so that each hits the right place: the access-control line is
    // tied to the drive line behind it. Product, firmware and the access-control number change,
    // while serial numbers and drives stay, so both versions run on the same hardware.
    return Replaced(
        ScriptingFile("ssp-machine.txt"),
        {{"product=\"QBX7700         \" type=0x0C\nfirmware = \"3.02\"\nserial = \"QBX7700-0042\"",
          "product=\"ARRAY CONTROLLER\" type=0x0C\nfirmware = \"3.00\"\nserial = \"QBX7700-0042\""},
         {"access-control = 2\ndrive = bus=0 target=0 blocks=143374000 model=\"TARVEX  BF0728A4B9\" serial=\"9XF00031\"",
          "access-control = 1\ndrive = bus=0 target=0 blocks=143374000 model=\"TARVEX  BF0728A4B9\" serial=\"9XF00031\""}});
}

TEST_F(ScriptingChainTest, AHandWrittenFileConfiguresEachBareMachineAndItsCaptureReplays) {
    struct Case {
        const char* name;
        std::string machine;
        std::string input;
        std::string capture;
    };
    // Each case brings a bare machine, an input and the capture expected from it. The last one
    // uses the machine of the case before it, changed by SspVersion1Machine, with an input and a
    // capture of its own.
    const Case cases[] = {
        {"double parity", ScriptingFile("double-parity-machine.txt"), ScriptingFile("double-parity-input.ini"),
         ScriptingFile("double-parity-capture.ini")},
        {"eight controllers", ScriptingFile("eight-controllers-machine.txt"),
         ScriptingFile("eight-controllers-input.ini"), ScriptingFile("eight-controllers-capture.ini")},
        {"selective storage presentation 2", ScriptingFile("ssp-machine.txt"), ScriptingFile("ssp-input.ini"),
         ScriptingFile("ssp-capture.ini")},
        {"selective storage presentation 1", SspVersion1Machine(), ScriptingFile("ssp1-input.ini"),
         ScriptingFile("ssp1-capture.ini")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRoundTrip(c.machine, c.input, c.capture);
    }
}

// The capture without its comment lines.
std::string WithoutComments(const std::string& capture) {
    // Goes line by line and keeps each line together with its line end; a last line without one is
    // kept too. A comment is a line that starts with "; ", such as the list of unassigned drives,
    // so two captures compared this way may differ in those.
    std::string kept;
    std::string::size_type start = 0;
    while (start < capture.size()) {
        const auto stop = capture.find('\n', start);
        const auto end = stop == std::string::npos ? capture.size() : stop + 1;
        if (capture.compare(start, 2, "; ") != 0) kept += capture.substr(start, end - start);
        start = end;
    }
    return kept;
}

// The same hardware with nothing configured: every logical drive taken out.
std::string WithoutLogicalDrives(const std::string& machine) {
    // 9 is the length of "logical =", which is compared at the start of each line. The other lines
    // are copied as they are, so controllers and drives stay in place for a replay.
    std::string bare;
    std::string::size_type start = 0;
    while (start < machine.size()) {
        const auto stop = machine.find('\n', start);
        const auto end = stop == std::string::npos ? machine.size() : stop + 1;
        if (machine.compare(start, 9, "logical =") != 0) bare += machine.substr(start, end - start);
        start = end;
    }
    return bare;
}

// A machine of the benchmark: controllers of 64 drives with logical drives of two each.
std::string BenchMachine(int controllers, int logical) {
    // The script prints the machine text on its standard output. RunChild stops it after its
    // default 30 seconds; on a failure the case goes on with what was printed, with the failure
    // recorded.
    const ChildResult made =
        RunChild({"bash", VLM_BENCH_MACHINE, std::to_string(controllers), std::to_string(logical)}, {});
    EXPECT_EQ(made.status, 0) << made.err;
    return made.out;
}

// The example machine with a logical drive on each local controller that
// holds drives and numbers with gaps, also across the arrays of a controller:
// sizes that are whole megabytes but no whole number of the cylinders that
// the geometry of a new drive gives.
std::string EveryFamilyConfigured() {
    // A logical line belongs to the section it stands in, so each new one is put directly behind a
    // line of the right controller, quoted in full. Number 4 behind number 1 makes the gap, and
    // its drives 0:0,0:1,0:2 are apart from that drive's 1:0,1:1. The second edit adds number 3 on
    // drive 0:0 alone.
    return Replaced(ExampleMachine(),
                    {{"logical = number=1 raid=2 drives=1:0,1:1 stripe=128\n",
                      "logical = number=1 raid=2 drives=1:0,1:1 stripe=128\n"
                      "logical = number=4 raid=3 drives=0:0,0:1,0:2 stripe=32 size=4096000 offset=10240000\n"},
                     {"drive = bus=0 target=0 blocks=35566480 model=\"TARVEX  BD0186A4C4\" serial=\"3KT20025\" "
                      "firmware=\"HPB5\"\n",
                      "drive = bus=0 target=0 blocks=35566480 model=\"TARVEX  BD0186A4C4\" serial=\"3KT20025\" "
                      "firmware=\"HPB5\"\nlogical = number=3 raid=0 drives=0:0 stripe=16 size=3000000\n"}});
}

TEST_F(ScriptingChainTest, ACaptureReplaysOnTheSameHardwareWithoutLogicalDrives) {
    struct Case {
        const char* name;
        std::string machine;
        std::string captureHolds = "";
    };
    // Only the last case sets captureHolds; for the others it is empty, which find() meets at
    // position 0, so that check passes. Without a chassis serial the capture shows an empty
    // RaidArrayId, and the replay must accept the empty value.
    const Case cases[] = {
        {"the example machine", ExampleMachine()},
        {"every family of the example configured", EveryFamilyConfigured()},
        {"one controller of 32 logical drives", BenchMachine(1, 32)},
        {"eight controllers of 8 logical drives", BenchMachine(8, 8)},
        {"an external controller without a chassis serial", ExampleWith("chassis-serial = \"CHS7700-0412\"\n", ""),
         "\nRaidArrayId= \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine(c.machine);
        const std::string first = Capture("first.ini");
        // Fatal because first.ini is the input of the replay below, and a capture with errors
        // would make that comparison worthless.
        ASSERT_FALSE(Exists(In("error.ini"))) << ErrorFile();
        EXPECT_NE(first.find(c.captureHolds), std::string::npos) << first;
        // Replaces the machine with its bare form while first.ini stays in the working folder, so
        // the logical drives can come back only from that file.
        WriteMachine(WithoutLogicalDrives(c.machine));
        Run({"-i", "first.ini"});
        EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
        EXPECT_EQ(WithoutComments(Capture("second.ini")), WithoutComments(first));
    }
}

TEST_F(ScriptingChainTest, AdapterListsOfUnknownAdaptersOrOfDrivesWithoutTheirOwnListChangeNothing) {
    struct Case {
        const char* name;
        std::string machine;
        std::string input;
        std::string capture;
        std::string items;
        std::string error;  // empty: none
    };
    // WWN without a number names the external controller that reports none. Array A and logical
    // drive 2 exist by the time this is applied, so the lines that a case appends act on an
    // existing drive.
    const std::string drive2 =
        "Action= Reconfigure\nMethod= Custom\n\nController= WWN\n\nArray= A\n\nLogicalDrive= 2\n";
    // The two cases leave the same capture for different reasons. The first list is refused with
    // an error that names the drive. The second is taken without an error but has no effect,
    // because the line before it disables the drive's own list.
    const Case cases[] = {
        {"an adapter nobody knows", ScriptingFile("ssp-machine.txt"), ScriptingFile("ssp-input.ini"),
         ScriptingFile("ssp-capture.ini"),
         Replaced(drive2, {{"WWN\n", "WWN\nSSPState= Enable\n"}}) +
             "SSPAdaptersWithAccess= 2100001086A1B2C3,2100001086A1B2C4\n",
         "Invalid SSP Adapter Id\r\nController: WWN \r\nArray: A\r\nLogical Drive: 2\r\n"},
        {"after disabling the drive's own list", SspVersion1Machine(), ScriptingFile("ssp1-input.ini"),
         ScriptingFile("ssp1-capture.ini"),
         drive2 + "LogicalDriveSSPState= Disable\nSSPAdaptersWithAccess= 2100001086A1B2C3\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine(c.machine);
        WriteText(In("in.ini"), c.input);
        Run({"-i", "in.ini"});
        // Must hold before the rest makes sense: the state after the second input is compared with
        // this same capture.
        ASSERT_EQ(Capture("c1.ini"), c.capture);
        ClearJournal();
        WriteText(In("in.ini"), c.items);
        Run({"-i", "in.ini"});
        if (c.error.empty()) {
            EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
        } else {
            EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: " + c.error + "\n");
            // Writes are ruled out only for the refused input; the accepted one is judged by the
            // error file and the capture.
            EXPECT_EQ(ControllerWrites(), std::vector<std::string>{});
        }
        EXPECT_EQ(Capture("after.ini"), c.capture);
    }
}

TEST_F(ScriptingChainTest, AValidFileOnAMachineWithoutControllersIsAnInternalError) {
    WriteMachine("[machine]\ndriver-version = 2.4.50\n");
    // The file has no syntax error to report, and ALL finds no controller. A capture of the same
    // machine succeeds with an empty file, so only the input run treats this as an error.
    WriteText(In("in.ini"), "Action= Configure\nMethod= Custom\nController= ALL\n");
    Run({"-i", "in.ini"});
    EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: Internal Error\r\n\n");
}

TEST_F(ScriptingChainTest, TheErrorFileIsWrittenOnlyAsARegularFileOfOneLink) {
    vlm::support::TempFolder elsewhere("scripting-elsewhere");
    const std::string victim = elsewhere.In("victim");
    WriteText(victim, "precious\n");
    // An empty input fails with the missing Action command, so each run with it has an error to
    // write and would change the victim if it wrote through the link.
    WriteText(In("in.ini"), "");

    ASSERT_EQ(::symlink(victim.c_str(), In("error.ini").c_str()), 0);
    Run({"-i", "in.ini"});
    // The text must be whole: opening the target for writing would already have emptied it.
    EXPECT_EQ(vlm::support::ReadFile(victim), "precious\n");
    ::unlink(In("error.ini").c_str());

    // A hard link is itself a regular file, so only its link count of 2 tells it apart from an
    // ordinary error file.
    ASSERT_EQ(::link(victim.c_str(), In("error.ini").c_str()), 0);
    Run({"-i", "in.ini"});
    EXPECT_EQ(vlm::support::ReadFile(victim), "precious\n");
    ::unlink(In("error.ini").c_str());

    // A FIFO nobody reads neither blocks the run nor is written.
    ASSERT_EQ(::mkfifo(In("error.ini").c_str(), 0600), 0);
    // A plain open of a FIFO for writing waits until somebody reads, so a program that opened it
    // that way would hang here.
    Run({"-i", "in.ini"});
    ::unlink(In("error.ini").c_str());

    // The default capture file is held to the same rules: message 2039.
    ASSERT_EQ(::symlink(victim.c_str(), In("sbxcapt.ini").c_str()), 0);
    Run({"-c"});
    EXPECT_EQ(vlm::support::ReadFile(victim), "precious\n");
    // The FIFO was removed above, so the name error.ini is free and the refused capture file can
    // be reported in a new regular file.
    EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: Failure opening capture file 'sbxcapt.ini'\n");
}

TEST_F(ScriptingChainTest, AControllerLeasedByAnotherHostIsReportedAndTheOthersCapturedUnderOneHeader) {
    // The lease line goes right behind the initiator line and so into the same controller's
    // section.
    WriteMachine(ExampleWith("initiator = 2100001086a1b2c30000000000000000",
                             "initiator = 2100001086a1b2c30000000000000000\n"
                             "lease = holder=\"other-host\" expires=1900000000"));
    // The leased controller is missing from the capture as if it were not there, and the other
    // sections are unchanged. Unlike a removed controller, it leaves an error file.
    EXPECT_EQ(Capture(), CaptureWithoutExternal(vlm::support::ReadFile(VLM_EXAMPLE_CAPTURE)));
    EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: Controller is locked by another machine or user\r\n\n");
    EXPECT_TRUE(ControllerWrites().empty());
}

TEST_F(ScriptingChainTest, AStaleErrorFileIsGoneAfterACleanCapture) {
    WriteMachine(ExampleWithoutExternal());
    // The missing Action line makes this run fail and leave an error file, although the machine
    // itself captures without an error.
    WriteText(In("in.ini"), "Method= Custom\n");
    Run({"-i", "in.ini"});
    // Without this check the case would also pass if no error file had been made in the first
    // place.
    ASSERT_TRUE(Exists(In("error.ini")));
    Capture();
    EXPECT_FALSE(Exists(In("error.ini")));
}

TEST_F(ScriptingChainTest, ABoxNameHoldingControlBytesStaysOneLine) {
    // The box name field holds 24 bytes.
    WriteMachine(
        ExampleWith("chassis-serial = \"CHS7700-0412\"", "chassis-serial = \"Box\rOnlineSpare= 1:1\x0b\x1b\x7f\""));
    // The name takes 3 + 1 + 16 + 3 = 23 bytes, so it fits the field whole. Its four control
    // bytes, the carriage return, 0x0b, 0x1b and 0x7f, each come out as a question mark. Left as
    // it was, the carriage return could pass for a line end and make the rest look like an
    // OnlineSpare command.
    const std::string captured = Capture();
    EXPECT_NE(captured.find("\nRaidArrayId= Box?OnlineSpare= 1:1???\n"), std::string::npos) << captured;
    EXPECT_EQ(captured.find("\nOnlineSpare= 1:1"), std::string::npos);
}

}  // namespace
