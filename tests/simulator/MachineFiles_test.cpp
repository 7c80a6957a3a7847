// What the simulator leaves beside a machine file named by a link, refused as
// a FIFO, or saved by a process killed part-way: detection (imdump) run in a
// fresh process against each.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChainMachine.h"

namespace {

class MachineFilesTest : public vlm::support::ChainMachineTest {
protected:
    MachineFilesTest() : ChainMachineTest("machine-files") {}

    // Runs detection with VLM_SIM_MACHINE naming `machine`; a file size limit
    // of `sizeLimit` bytes (0: none) kills it at the first write beyond it.
    vlm::support::ChildOutcome Detect(const std::string& machine, rlim_t sizeLimit = 0) const {
        const std::string program = vlm::support::BinDir() + "/imdump";
        return vlm::support::RunInChild(
            [&] {
                Export();
                ::dup2(STDOUT_FILENO, STDERR_FILENO);
                ::setenv("VLM_SIM_MACHINE", machine.c_str(), 1);
                ::unsetenv("VLM_SIM_JOURNAL");
                if (sizeLimit != 0) {
                    const rlimit limit{sizeLimit, sizeLimit};
                    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
                }
                ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
                return 4;
            },
            vlm::support::ChildOutput::kCaptured);
    }

    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST_F(MachineFilesTest, ASaveThroughALinkReplacesItsTargetAndLeavesTheLink) {
    const std::string target = Folder() + "/target.txt";
    const std::string link = Folder() + "/link.txt";
    ASSERT_EQ(::symlink("target.txt", link.c_str()), 0);
    const auto outcome = Detect(link);  // no machine yet: the default one is saved
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_TRUE(IsLink(link)) << "the link is still a link";
    EXPECT_NE(vlm::support::ReadFile(target).find("[controller 0]"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(link + ".lock")) << "one lock file, beside the target";
    EXPECT_TRUE(std::filesystem::exists(target + ".lock"));
}

TEST_F(MachineFilesTest, ARefusedFifoGetsNoLockFile) {
    const std::string fifo = Folder() + "/fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const auto outcome = Detect(fifo);
    EXPECT_NE(outcome.output.find(fifo + ": not a regular file"), std::string::npos) << outcome.output;
    EXPECT_FALSE(std::filesystem::exists(fifo + ".lock"));
}

TEST_F(MachineFilesTest, ASaveKilledWhileWritingLeavesNoTemporaryFile) {
    const std::string machine = Folder() + "/killed.txt";
    const std::vector<std::string> before = FolderEntries();
    // The lock file's count (8 bytes) fits; the machine's text does not.
    const auto outcome = Detect(machine, 64);
    EXPECT_EQ(outcome.signal, SIGXFSZ) << outcome.output;
    std::vector<std::string> expected = before;
    expected.push_back("killed.txt.lock");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(), expected) << "no machine file and no temporary file";
}

// The id of a process that ran and is gone.
pid_t GonePid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST_F(MachineFilesTest, TheNextOpenRemovesTheNewFileOfASaveWhoseProcessIsGone) {
    const std::string machine = Folder() + "/m.txt";
    std::ofstream(machine) << vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    const std::string gone = std::to_string(GonePid());
    const std::string running = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool kept;
    };
    const Case cases[] = {
        {"m.txt.tmp." + gone + ".0", false},
        {"m.txt.tmp." + gone + ".17", false},
        {"m.txt.tmp." + running + ".0", true},  // its process may still rename it
        {"other.txt.tmp." + gone + ".0", true},
        {"m.txt.tmp." + gone + ".0.bak", true},
        {"m.txt.tmp.x.0", true},
    };
    for (const Case& c : cases) std::ofstream(Folder() + "/" + c.name) << "[machine]\n";
    const auto outcome = Detect(machine);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::filesystem::exists(Folder() + "/" + c.name), c.kept);
    }
}

}  // namespace
