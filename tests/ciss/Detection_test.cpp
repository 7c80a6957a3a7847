// Detection with imdump over the benchmark machines: the tree it prints, and
// the driver calls one detection pass makes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>

#include "ChainMachine.h"

namespace vlm::ciss::detection {
namespace {

using support::ChainMachine;

// The machine bench/machine.sh writes; empty when it cannot be run.
std::string BenchMachine(int controllers, int logical) {
    // The source directory is pasted in as a string literal at compile time, so the test finds the
    // script from whatever directory it is started in.
    const std::string command =
        "bash " VLM_SOURCE_DIR "/bench/machine.sh " + std::to_string(controllers) + " " + std::to_string(logical);
    std::string text;
    if (FILE* out = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
        // A script that exits with an error may already have printed part of a machine. Dropping
        // that part gives callers one sign of failure, an empty text, the same as when popen
        // itself fails.
        if (::pclose(out) != 0) text.clear();
    }
    return text;
}

// What imdump prints on the machine; a run that fails fails the calling test.
std::string Imdump(const ChainMachine& machine) {
    const auto outcome = support::RunInChild(
        [&machine] {
            machine.Export();
            const std::string imdump = support::BinDir() + "/imdump";
            ::execl(imdump.c_str(), imdump.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails, since a successful execl never returns. The 127 then
            // fails the exit code check below.
            return 127;
        },
        support::ChildOutput::kCaptured);
    EXPECT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.exitCode, 0);
    return outcome.output;
}

// Sense-configuration commands in the journal, by node, LUN address and unit.
std::map<std::string, int> SenseConfigurationReads(const ChainMachine& machine) {
    // The unit is the second command byte and 50 must be the seventh, with four bytes of any value
    // between them: cdb=26050000000050 counts as unit 05. Nothing anchors the end, so a longer
    // block matches too.
    static const std::regex kSense(
        "(node=\\S+) request=CCISS_PASSTHRU (lun=[0-9a-f]+) cdb=26([0-9a-f]{2})[0-9a-f]{8}50");
    std::map<std::string, int> reads;
    for (const std::string& line : machine.JournalLines()) {
        std::smatch m;
        // Node and LUN address belong to the key because the same unit number on two controllers
        // is two different drives, not a repeated read.
        if (std::regex_search(line, m, kSense)) ++reads[m[1].str() + " " + m[2].str() + " unit " + m[3].str()];
    }
    return reads;
}

TEST(Detection, ImdumpPrintsTheTreeItPrintedBeforeOnEveryBenchmarkMachine) {
    for (int controllers : {1, 2, 4, 8})
        for (int logical : {0, 8, 16, 32}) {
            const std::string name = "c" + std::to_string(controllers) + "-l" + std::to_string(logical);
            SCOPED_TRACE(name);
            ChainMachine machine("ciss-detection");
            // An ASSERT inside Prepare only leaves Prepare. This wrapper stops the test as well,
            // so nothing runs on a half-prepared machine.
            ASSERT_NO_FATAL_FAILURE(machine.Prepare());
            const std::string text = BenchMachine(controllers, logical);
            ASSERT_FALSE(text.empty());
            machine.WriteMachine(text);
            const std::string expected = support::ReadFile(VLM_SOURCE_DIR "/tests/ciss/trees/" + name + ".txt");
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(Imdump(machine), expected);
        }
}

TEST(Detection, OnePassReadsNoLogicalDrivesConfigurationTwice) {
    struct Case {
        const char* name;
        std::string machine;
        size_t drives;  // logical drives the pass reads
    };
    const Case cases[] = {
        {"two controllers of 32 logical drives, half without a node", BenchMachine(2, 32), 64},
        {"logical drives of a host and of a remote controller",
         support::ReadFile(VLM_SOURCE_DIR "/simulator/example-machine.txt"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.machine.empty());
        ChainMachine machine("ciss-detection");
        ASSERT_NO_FATAL_FAILURE(machine.Prepare());
        machine.WriteMachine(c.machine);
        Imdump(machine);
        const auto reads = SenseConfigurationReads(machine);
        // Both checks are needed. With 64 drives, missing one and reading another twice still
        // makes 64 reads, but only 63 keys; the loop below then names the drive that was read
        // twice.
        EXPECT_EQ(reads.size(), c.drives);
        for (const auto& [drive, count] : reads) EXPECT_EQ(count, 1) << drive;
    }
}

}  // namespace
}  // namespace vlm::ciss::detection
