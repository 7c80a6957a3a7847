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

namespace {

using Args = std::vector<std::string>;

const std::string kErrorTitle = "SBX Configuration Replication Error\n";

std::string ExampleMachine() { return vlm::support::ReadFile(VLM_EXAMPLE_MACHINE); }

// The example machine with one line replaced; the line must be there.
std::string ExampleWith(const std::string& line, const std::string& replacement) {
  std::string machine = ExampleMachine();
  const auto at = machine.find(line);
  EXPECT_NE(at, std::string::npos) << line;
  if (at != std::string::npos) machine.replace(at, line.size(), replacement);
  return machine;
}

// The example machine without the external controller behind controller 1,
// whose image the chain cannot take (see below): a machine that captures clean.
std::string ExampleWithoutExternal() {
  std::string machine = ExampleMachine();
  const auto from = machine.find("[controller 1 remote 0]");
  const auto to = machine.find("[controller 2]");
  EXPECT_TRUE(from != std::string::npos && to != std::string::npos && from < to);
  if (from != std::string::npos && to != std::string::npos) machine.erase(from, to - from);
  return machine;
}

// The example capture without the section of the external controller behind
// controller 1 (reached behind a CISS controller, it has no world-wide name).
std::string CaptureWithoutExternal(std::string capture) {
  const std::string head = "; Controller Specifications\n; Controller Tarvex Fibre Ketterel EL\nController= WWN \n";
  const auto from = capture.find(head);
  const auto to = capture.find("; Controller Specifications", from + head.size());
  EXPECT_TRUE(from != std::string::npos && to != std::string::npos);
  if (from != std::string::npos && to != std::string::npos) capture.erase(from, to - from);
  return capture;
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool Exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

class ScriptingChainTest : public vlm::support::ChainMachineTest {
 protected:
  // Every plug-in the example machine needs: CISS, ida and both Fibre Channel families.
  ScriptingChainTest()
      : ChainMachineTest("scripting-chain", Plugin::kInFolder, {"libvlmcissimgr.so", "libvlmarrimgr.so"}),
        work_("scripting-work") {}

  void SetUp() override {
    ChainMachineTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmemximgr.so"));
    ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmqlsdmimgr.so"));
    ASSERT_TRUE(sandbox_.Error().empty()) << sandbox_.Error();
    ASSERT_TRUE(work_.Made());
    const char* binDir = std::getenv("VLM_BIN_DIR");
    ASSERT_NE(binDir, nullptr) << "VLM_BIN_DIR names the folder of the built program";
    program_ = std::string(binDir) + "/vlmsbxqn";
    WriteMachine(ExampleMachine());
    Export();
  }

  // Runs the program in the working folder; it must end with status 0.
  ChildResult Run(const Args& args) {
    Args argv = {"env", "-C", work_.Path(), program_};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> environment = sandbox_.Environment();
    // Under the sanitizers the program's bare-name opens of the chain do not look beside it.
    environment.push_back("LD_LIBRARY_PATH=" + std::string(std::getenv("VLM_BIN_DIR")));
    ChildResult result = RunChild(argv, environment, std::chrono::seconds(120));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0) << result.err;
    return result;
  }

  // Captures into the working folder's file and returns its text, after a
  // standard ini reader has read it.
  std::string Capture(const std::string& name = "out.ini") {
    Run({"-c", name});
    ExpectStandardReaderReads(In(name));
    return vlm::support::ReadFile(In(name));
  }

  static void ExpectStandardReaderReads(const std::string& path) {
    const ChildResult read = RunChild({"python3", VLM_CAPTURE_READER, path}, {});
    EXPECT_EQ(read.status, 0) << path << ": " << read.out << read.err;
  }

  std::string ErrorFile() const { return vlm::support::ReadFile(In("error.ini")); }
  std::string In(const std::string& name) const { return work_.In(name); }

  // Journal lines of commands that write to a controller, but for the tray
  // lights a request's image blinks.
  std::vector<std::string> ControllerWrites() const {
    std::vector<std::string> writes;
    for (const std::string& line : JournalLinesWith({"dir=write"}))
      if (line.find("cdb=27000000000016") == std::string::npos) writes.push_back(line);
    return writes;
  }

  IpcSandbox sandbox_;
  vlm::support::TempFolder work_;
  std::string program_;
};

TEST_F(ScriptingChainTest, CaptureOfTheExampleMachineIsTheHandWrittenFile) {
  const std::string captured = Capture();
  EXPECT_EQ(captured, vlm::support::ReadFile(VLM_EXAMPLE_CAPTURE));
  EXPECT_FALSE(Exists(In("error.ini")));  // all eight controllers were read
  EXPECT_TRUE(ControllerWrites().empty());
  // The same again: a capture changes nothing it reads.
  EXPECT_EQ(Capture("again.ini"), captured);
}

TEST_F(ScriptingChainTest, CaptureFileNamesAndAMachineWithoutControllers) {
  Run({"-c", "my", "capture.ini"});
  EXPECT_EQ(vlm::support::ReadFile(In("my capture.ini")), vlm::support::ReadFile(VLM_EXAMPLE_CAPTURE));
  ExpectStandardReaderReads(In("my capture.ini"));

  Run({"-c"});
  EXPECT_EQ(vlm::support::ReadFile(In("sbxcapt.ini")), vlm::support::ReadFile(VLM_EXAMPLE_CAPTURE));
  ExpectStandardReaderReads(In("sbxcapt.ini"));

  WriteMachine(ExampleWithoutExternal());
  EXPECT_EQ(Capture("local.ini"), CaptureWithoutExternal(vlm::support::ReadFile(VLM_EXAMPLE_CAPTURE)));
  EXPECT_FALSE(Exists(In("error.ini")));

  WriteMachine("[machine]\ndriver-version = 2.4.50\n");
  EXPECT_EQ(Capture("empty.ini"), "");
  EXPECT_TRUE(Exists(In("empty.ini")));
  EXPECT_FALSE(Exists(In("error.ini")));
}

TEST_F(ScriptingChainTest, FilesThatCannotBeOpenedAreReportedInTheErrorFile) {
  Run({"-i", "/nonexistent"});
  EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: Failure opening input file '/nonexistent'\n");
  Run({"-c", "/nonexistent/x.ini"});
  EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: Failure opening capture file '/nonexistent/x.ini'\n");
  // Without a name the input file is the default one.
  Run({"-i"});
  EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: Failure opening input file 'sbxinput.ini'\n");
}

TEST_F(ScriptingChainTest, InputStructureAndMatchingErrors) {
  const std::string before = Capture("before.ini");
  ClearJournal();
  struct Case {
    const char* name;
    std::string input;
    std::string error;
  };
  const std::string head = "Action= Configure\nMethod= Custom\n";
  const Case cases[] = {
      {"empty file", "", "'Action' command expected"},
      {"Method first", "Method= Custom\nAction= Configure\n", "'Action' command expected"},
      {"comments only", "; Action= Configure\n\n", "'Action' command expected"},
      {"Action alone", "Action= Configure\n", "'Controller' command expected"},
      {"Action and Method alone", head, "'Controller' command expected"},
      {"Array before Controller", head + "Array= A\n", "'Controller' command expected"},
      {"a bracketed header", head + "Controller= Slot 2\n[Section]\n", "'[Section]' is not a supported command"},
      {"an unknown key as written", head + "Controller= Slot 2\nReadCach= 5\n", "'ReadCach' is not a supported command"},
      {"Drive in a controller section", head + "Controller= Slot 2\nDrive= 0:0\n",
       "'Drive' is not a Controller command"},
      {"RAID in an array section", head + "Controller= Slot 2\nArray= A\nRAID= 5\n", "'RAID' is not an Array command"},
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(In("in.ini"), c.input);
    Run({"-i", "in.ini"});
    EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: " + c.error + "\n");
    EXPECT_TRUE(ControllerWrites().empty());
  }
  EXPECT_EQ(Capture("after.ini"), before);
}

TEST_F(ScriptingChainTest, NamesThatDifferOnlyInBlanksAndKeysInAnyCaseMatch) {
  const std::string head = "Action= Configure\n";
  for (const std::string& input : {head + "Controller= Slot2\n", head + "controller= Slot 2\n",
                                  head + "CONTROLLER= \tS lot 2\nmethod= Auto\n"}) {
    SCOPED_TRACE(input);
    WriteText(In("in.ini"), input);
    Run({"-i", "in.ini"});
    const std::string error = ErrorFile();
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
  for (auto at = controller.find("logical ="); at != std::string::npos; at = controller.find("logical =")) {
    controller.erase(at, controller.find('\n', at) + 1 - at);
  }
  return "[machine]\ndriver-version = 2.4.50\n\n" + controller;
}

const std::string kBareInput =
    "Action= Configure\nMethod= Custom\n\nController= Slot 2\nReadCache= 50\nWriteCache= 50\n"
    "RebuildPriority= Low\nExpandPriority= Low\nSurfaceScanDelay= 12\n\n"
    "Array= A\nDrive= 1:0,1:1,1:2\nOnlineSpare= 1:3\n\n"
    "LogicalDrive= 1\nRAID= 5\nSize= 5000\nSectors= 63\nStripeSize= 32\nArrayAccelerator= Enable\n\n"
    "LogicalDrive= 2\nRAID= 0\nSize= Max\nSectors= 32\nStripeSize= 128\nArrayAccelerator= Disable\n\n"
    "Array= B\nDrive= 2:0,2:1\nOnlineSpare= No\n\n"
    "LogicalDrive= 3\nRAID= 1\nSize= 9000\nStripeSize= 16\n";

TEST_F(ScriptingChainTest, AHandWrittenFileConfiguresBareHardwareAndItsCaptureReplays) {
  WriteMachine(BareFirstController());
  WriteText(In("in.ini"), kBareInput);
  Run({"-i", "in.ini"});
  EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
  const std::string first = Capture("c1.ini");
  // What the file asked, sizes in whole megabytes as the drives fitted them.
  EXPECT_EQ(first,
            "Action= Configure\nMethod= Custom\n\n; Controller Specifications\n; Controller Tarvex Tamsk\n"
            "Controller= Slot 2\nReadCache= 50\nWriteCache= 50\nRebuildPriority= Low\nExpandPriority= Low\n"
            "SurfaceScanDelay= 12\n; Unassigned Drives 2:2,2:3\n\n"
            "; Array Specifications\nArray= A\nDrive= 1:0,1:1,1:2\nOnlineSpare= 1:3\n\n"
            "; Logical Drive Specifications\nLogicalDrive= 1\nRAID= 5\nSize= 4996\nSectors= 63\nStripeSize= 32\n"
            "ArrayAccelerator= Enable\n\n"
            "; Logical Drive Specifications\nLogicalDrive= 2\nRAID= 0\nSize= 96700\nSectors= 32\n"
            "StripeSize= 128\nArrayAccelerator= Disable\n\n"
            "; Array Specifications\nArray= B\nDrive= 2:0,2:1\nOnlineSpare= No\n\n"
            "; Logical Drive Specifications\nLogicalDrive= 3\nRAID= 1\nSize= 9000\nSectors= 32\nStripeSize= 16\n"
            "ArrayAccelerator= Enable\n\n");

  WriteMachine(BareFirstController());
  Run({"-i", "c1.ini"});
  EXPECT_FALSE(Exists(In("error.ini"))) << ErrorFile();
  EXPECT_EQ(Capture("c2.ini"), first);
}

TEST_F(ScriptingChainTest, AValidFileOnAMachineWithoutControllersIsAnInternalError) {
  WriteMachine("[machine]\ndriver-version = 2.4.50\n");
  WriteText(In("in.ini"), "Action= Configure\nMethod= Custom\nController= ALL\n");
  Run({"-i", "in.ini"});
  EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: Internal Error\r\n\n");
}

TEST_F(ScriptingChainTest, TheErrorFileIsWrittenOnlyAsARegularFileOfOneLink) {
  vlm::support::TempFolder elsewhere("scripting-elsewhere");
  const std::string victim = elsewhere.In("victim");
  WriteText(victim, "precious\n");
  WriteText(In("in.ini"), "");

  ASSERT_EQ(::symlink(victim.c_str(), In("error.ini").c_str()), 0);
  Run({"-i", "in.ini"});
  EXPECT_EQ(vlm::support::ReadFile(victim), "precious\n");
  ::unlink(In("error.ini").c_str());

  ASSERT_EQ(::link(victim.c_str(), In("error.ini").c_str()), 0);
  Run({"-i", "in.ini"});
  EXPECT_EQ(vlm::support::ReadFile(victim), "precious\n");
  ::unlink(In("error.ini").c_str());

  // A FIFO nobody reads neither blocks the run nor is written.
  ASSERT_EQ(::mkfifo(In("error.ini").c_str(), 0600), 0);
  Run({"-i", "in.ini"});
  ::unlink(In("error.ini").c_str());

  // The default capture file is held to the same rules: message 2039.
  ASSERT_EQ(::symlink(victim.c_str(), In("sbxcapt.ini").c_str()), 0);
  Run({"-c"});
  EXPECT_EQ(vlm::support::ReadFile(victim), "precious\n");
  EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: Failure opening capture file 'sbxcapt.ini'\n");
}

TEST_F(ScriptingChainTest, AControllerLeasedByAnotherHostIsReportedAndTheOthersCapturedUnderOneHeader) {
  WriteMachine(ExampleWith("initiator = 2100001086a1b2c30000000000000000",
                           "initiator = 2100001086a1b2c30000000000000000\n"
                           "lease = holder=\"other-host\" expires=1900000000"));
  EXPECT_EQ(Capture(), CaptureWithoutExternal(vlm::support::ReadFile(VLM_EXAMPLE_CAPTURE)));
  EXPECT_EQ(ErrorFile(), kErrorTitle + "ERROR: Controller is locked by another machine or user\r\n\n");
  EXPECT_TRUE(ControllerWrites().empty());
}

TEST_F(ScriptingChainTest, AStaleErrorFileIsGoneAfterACleanCapture) {
  WriteMachine(ExampleWithoutExternal());
  WriteText(In("in.ini"), "Method= Custom\n");
  Run({"-i", "in.ini"});
  ASSERT_TRUE(Exists(In("error.ini")));
  Capture();
  EXPECT_FALSE(Exists(In("error.ini")));
}

TEST_F(ScriptingChainTest, ABoxNameHoldingControlBytesStaysOneLine) {
  // The box name field holds 24 bytes.
  WriteMachine(ExampleWith("chassis-serial = \"CHS7700-0412\"", "chassis-serial = \"Box\rOnlineSpare= 1:1\x0b\x1b\x7f\""));
  const std::string captured = Capture();
  EXPECT_NE(captured.find("\nRaidArrayId= Box?OnlineSpare= 1:1???\n"), std::string::npos) << captured;
  EXPECT_EQ(captured.find("\nOnlineSpare= 1:1"), std::string::npos);
}

}  // namespace
