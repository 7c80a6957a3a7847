// Tests of the built vlmsbxqn as a child process: console texts and exit
// statuses of the command line, the root check, the single-instance daemon,
// the stop request and its forced clean-up. Every case runs in a private IPC
// namespace, so the semaphores it makes vanish with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "IpcSandbox.h"

namespace {

using Args = std::vector<std::string>;

// Server starts print this line before they are refused, so it is also the whole expected output
// of a refused start.
const std::string kVersionLine = "Sorbix QN version 6.20.9.0\n";
const std::string kChecklist =
    "Make sure that you have gone through the following checklist: \r\n"
    "   1. Change the administrator password to something other than\r\n"
    "      the default.\r\n"
    "   2. Only run SBX-QN on servers that are on a local intranet\r\n"
    "      or a secure network.\r\n"
    "   3. Secure the management port (port 2301 or 2381)\r\n"
    "      on your network.\r\n"
    "\r\n";
// This is built from kVersionLine and kChecklist, which must stay above it: constants at namespace
// scope in one file are initialised in the order they are defined.
const std::string kUsage = kVersionLine +
                           "The Sorbix QN (SBX-QN) allows you to configure and manage your storage through a web "
                           "browser.\n"
                           "Server Mode Usage:\n"
                           "vlmsbxqn [option]\n"
                           "Options: (use one only)\n"
                           "-h, --help                  Show this page.\n"
                           "-v                          Show version information.\n"
                           "-d, --disable-remote        Disable remote connection (default).\n"
                           "-R, --enable-remote         Enable remote connection.\n"
                           "-stop                       Stop the server.\n"
                           "\n"
                           "Scripting Mode Usage:\n"
                           "vlmsbxqn [option] [filename]\n"
                           "Options: (use one only)\n"
                           "-c   Capture configuration to a script file. Default file is sbxcapt.ini.\n"
                           "-i   Input configuration from a script file. Default file is sbxinput.ini.\n"
                           "See SBX-QN documentation for script file syntax.\n"
                           "\n"
                           "Note:\n" +
                           kChecklist + "\n";
// Compared byte for byte with standard error, so spelling and line ends must match the program's.
// The usage that goes with it is expected on standard output.
const std::string kFormatError = "Format error!- Unkown option or too many options.\n\n";
const std::string kNotRoot = "You must be the root to use this application\n";
const std::string kAlreadyRunning = "The Sorbix is already running.\nType \"vlmsbxqn -stop\" to stop it.\n";
const std::string kDisabledStart = kVersionLine + kChecklist + "Remote connection disabled!\n";
const std::string kEnabledStart = kVersionLine + kChecklist + "Remote connection enabled!\n";

// The quotes make an empty argument visible in a failure trace: {""} shows as a pair of quotes,
// while an empty list shows as nothing.
std::string Join(const Args& args) {
    std::string text;
    for (const std::string& a : args) {
        text += "\"" + a + "\" ";
    }
    return text;
}

// Runs the built program inside the sandbox and checks what it leaves behind. Command builds the
// argument list, Run executes it to its end, and StartDaemon and ExpectStopEndsTheDaemon bracket
// the tests that need a live server. A test that starts a daemon should end it through the latter,
// which also checks that no semaphore set remains.
class VlmsbxqnTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sandbox_.Error().empty()) << sandbox_.Error();
        const char* binDir = std::getenv("VLM_BIN_DIR");
        // Building a std::string from a null pointer is undefined, so a missing variable has to
        // end the set-up here.
        ASSERT_NE(binDir, nullptr) << "VLM_BIN_DIR names the folder of the built program";
        program_ = std::string(binDir) + "/vlmsbxqn";
        // A program that is absent or not executable stops the test here, before it can show up as
        // a puzzling exit status.
        ASSERT_EQ(access(program_.c_str(), X_OK), 0) << program_;
    }

    Args Command(const Args& args, bool asRoot = true) const {
        Args argv;
        if (!asRoot) {
            // setpriv switches to the unprivileged ids, drops the supplementary groups and then
            // executes the rest of the list. Command({"-c"}, false) therefore becomes setpriv with
            // its three options, the program path and -c.
            argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        argv.push_back(program_);
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    ChildResult Run(const Args& args, bool asRoot = true) {
        return RunChild(Command(args, asRoot), sandbox_.Environment());
    }

    // Starts the daemon and returns its process id (-1 on failure).
    pid_t StartDaemon() {
        const ChildResult start = Run({"-d"});
        EXPECT_FALSE(start.timedOut);
        EXPECT_EQ(start.status, 0) << start.err;
        // The start command returns only once the daemon runs, so the process list can be read
        // straight after it without polling.
        const std::vector<pid_t> daemons = sandbox_.Processes();
        EXPECT_EQ(daemons.size(), 1u);
        // A result of -1 must never reach kill(), where it addresses every process the caller may
        // signal. Callers therefore assert a positive id first.
        return daemons.size() == 1 ? daemons.front() : -1;
    }

    void ExpectStopEndsTheDaemon() {
        const ChildResult stop = Run({"-stop"});
        EXPECT_FALSE(stop.timedOut);
        EXPECT_EQ(stop.status, 0) << stop.err;
        // The stop command's own exit is not taken as proof that the daemon has gone. The
        // semaphores are counted only after the wait, because a daemon still shutting down could
        // hold some.
        EXPECT_TRUE(sandbox_.WaitUntilEmpty(10000)) << "the daemon still runs";
        EXPECT_EQ(sandbox_.SemaphoreSetCount(), 0);
    }

    // The cases of one table share this sandbox, so each pass of a loop has to leave it without
    // processes or semaphores for the next.
    IpcSandbox sandbox_;
    std::string program_;
};

TEST_F(VlmsbxqnTest, ShortCommandsPrintTheirTextsAndExitStatus) {
    struct Case {
        Args args;
        std::string out;
        std::string err;
        int status;
    };
    // Three outcomes are told apart. Help and version succeed, and -v ignores further words. The
    // options -slot and -wwn print the usage with status 1 but no error text. Anything unknown, or
    // a second option, adds the format error. Case matters: -H and -Stop are unknown although -h
    // and -stop exist.
    const Case cases[] = {
        {{"-v"}, kVersionLine, "", 0},
        {{"-v", "extra", "words"}, kVersionLine, "", 0},
        {{"-h"}, kUsage, "", 0},
        {{"--help"}, kUsage, "", 0},
        {{"-slot"}, kUsage, "", 1},
        {{"-wwn", "1234"}, kUsage, "", 1},
        {{"-H"}, kUsage, kFormatError, 1},
        {{"-c", "a", "-i", "b"}, kUsage, kFormatError, 1},
        {{"-c", "a", "-C", "a"}, kUsage, kFormatError, 1},
        {{"x"}, kUsage, kFormatError, 1},
        {{"x", "-d"}, kUsage, kFormatError, 1},
        {{"-"}, kUsage, kFormatError, 1},
        {{"--stop"}, kUsage, kFormatError, 1},
        {{"-Stop"}, kUsage, kFormatError, 1},
        {{""}, kUsage, kFormatError, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Join(c.args));
        const ChildResult r = Run(c.args);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
    // Checked once after the loop, since a process or semaphore left by any of the commands would
    // still be here.
    EXPECT_TRUE(sandbox_.Processes().empty());
    EXPECT_EQ(sandbox_.SemaphoreSetCount(), 0);
}

TEST_F(VlmsbxqnTest, NonRootUsersAreRefusedAndNoSemaphoreIsMade) {
    struct Case {
        Args args;
        std::string out;
    };
    // A start text in this table only marks a server mode. The check below then expects the
    // version line alone: {"-R"} lists kEnabledStart, yet its output must be just kVersionLine. An
    // empty text means that nothing is printed.
    const Case cases[] = {
        {{}, kDisabledStart},
        {{"-d"}, kDisabledStart},
        {{"-R"}, kEnabledStart},
        {{"-stop"}, ""},
        {{"-c"}, ""},
        {{"-C", "out.ini"}, ""},
        {{"-i"}, ""},
        {{"-I", "in.ini"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Join(c.args));
        const ChildResult r = Run(c.args, false);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kNotRoot);
        // The server modes print the version line before the root check.
        EXPECT_EQ(r.out, c.out.empty() ? "" : kVersionLine);
        // Checked in every pass, so that a leftover is traced to the command that made it.
        EXPECT_TRUE(sandbox_.Processes().empty());
        EXPECT_EQ(sandbox_.SemaphoreSetCount(), 0);
    }
}

TEST_F(VlmsbxqnTest, ServerStartReturnsOnceTheDaemonRunsAndStopEndsIt) {
    struct Case {
        Args args;
        std::string out;
    };
    // No argument behaves as -d does, and a word after the option is ignored.
    const Case cases[] = {
        {{}, kDisabledStart},
        {{"-d"}, kDisabledStart},
        {{"--disable-remote"}, kDisabledStart},
        {{"-R", "ignored"}, kEnabledStart},
        {{"--enable-remote"}, kEnabledStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Join(c.args));
        const ChildResult start = Run(c.args);
        // The command itself has to end while the daemon goes on. If it timed out, the remaining
        // checks would say nothing useful, so the test stops here.
        ASSERT_FALSE(start.timedOut) << "the foreground was not released";
        EXPECT_EQ(start.status, 0);
        EXPECT_EQ(start.out, c.out);
        EXPECT_EQ(start.err, "");
        EXPECT_EQ(sandbox_.Processes().size(), 1u) << "one daemon runs";
        // The daemon must be gone before the next pass, whose start would otherwise be refused as
        // already running.
        ExpectStopEndsTheDaemon();
    }
}

TEST_F(VlmsbxqnTest, DaemonWorksInTheInstallationFolderWithStandardStreamsOnNull) {
    const pid_t daemon = StartDaemon();
    ASSERT_GT(daemon, 0);
    const std::string proc = "/proc/" + std::to_string(daemon);
    char link[4096];
    // The working folder is read from the link that Linux keeps for each process under /proc.
    ssize_t n = readlink((proc + "/cwd").c_str(), link, sizeof link);
    ASSERT_GT(n, 0);
    // readlink does not terminate its result, so the string is built from the returned length.
    EXPECT_EQ(std::string(link, static_cast<size_t>(n)), sandbox_.InstallationDir());
    // Descriptors 0, 1 and 2 are standard input, output and error.
    for (int fd = 0; fd <= 2; ++fd) {
        SCOPED_TRACE("descriptor " + std::to_string(fd));
        n = readlink((proc + "/fd/" + std::to_string(fd)).c_str(), link, sizeof link);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(link, static_cast<size_t>(n)), "/dev/null");
    }
    ExpectStopEndsTheDaemon();
}

TEST_F(VlmsbxqnTest, StartsAndScriptingRunsAreRefusedWhileTheDaemonRuns) {
    ASSERT_GT(StartDaemon(), 0);
    struct Case {
        Args args;
        std::string out;
    };
    // Server modes print the version line before the refusal and scripting modes print nothing.
    // The checklist and the remote connection text must not appear for a refused start.
    const Case cases[] = {
        {{"-d"}, kVersionLine}, {{"-R"}, kVersionLine}, {{}, kVersionLine}, {{"-c"}, ""}, {{"-i", "in.ini"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Join(c.args));
        const ChildResult r = Run(c.args);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, kAlreadyRunning);
    }
    // The refused commands must neither add a second daemon nor take down the first.
    EXPECT_EQ(sandbox_.Processes().size(), 1u) << "the daemon still runs";
    ExpectStopEndsTheDaemon();
}

TEST_F(VlmsbxqnTest, StopWithNothingRunningExitsOneAndLeavesNoSemaphore) {
    // The second round shows that the first stop left nothing behind that would change the answer
    // of the next one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const ChildResult r = Run({"-stop", "ignored"});
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 1);
        // The joined text is empty only when both streams are.
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(sandbox_.SemaphoreSetCount(), 0);
    }
}

TEST_F(VlmsbxqnTest, ScriptingRunsReleaseTheSingleInstanceSemaphore) {
    // File names may be given or left out, and a further word after the name is accepted.
    const Args cases[] = {{"-c"}, {"-c", "my", "file.ini"}, {"-C", "out.ini"}, {"-i"}, {"-I", "in.ini"}};
    for (const Args& args : cases) {
        SCOPED_TRACE(Join(args));
        const ChildResult r = Run(args);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        // A set left here would make the next run look like a second instance.
        EXPECT_EQ(sandbox_.SemaphoreSetCount(), 0);
    }
    // Free again: a server starts.
    ASSERT_GT(StartDaemon(), 0);
    ExpectStopEndsTheDaemon();
}

TEST_F(VlmsbxqnTest, SimultaneousStartsLetExactlyOneDaemonRun) {
    // Both processes are created before either is waited for, so that their starts can overlap.
    ChildProcess first(Command({"-d"}), sandbox_.Environment());
    ChildProcess second(Command({"-R"}), sandbox_.Environment());
    const ChildResult a = first.Wait(std::chrono::seconds(30));
    const ChildResult b = second.Wait(std::chrono::seconds(30));
    ASSERT_FALSE(a.timedOut || b.timedOut);
    // Either one may win. The winner returns 0 and the loser 1, so the sum is 1 in both orders.
    EXPECT_EQ(a.status + b.status, 1) << "one start is refused";
    // Joining the streams also works in both orders, because the winner writes nothing to standard
    // error.
    EXPECT_EQ(a.err + b.err, kAlreadyRunning);
    EXPECT_EQ(sandbox_.Processes().size(), 1u);
    ExpectStopEndsTheDaemon();
}

TEST_F(VlmsbxqnTest, SecondStopClearsTheSemaphoresOfAKilledDaemon) {
    const pid_t daemon = StartDaemon();
    ASSERT_GT(daemon, 0);
    // SIGKILL cannot be caught, so the daemon gets no chance to remove its semaphores.
    ASSERT_EQ(kill(daemon, SIGKILL), 0);
    ASSERT_TRUE(sandbox_.WaitUntilEmpty(10000));
    // System V semaphore sets stay in the kernel until they are removed. This count is the
    // baseline for noticing the set that the first stop adds.
    const int leftOver = sandbox_.SemaphoreSetCount();
    EXPECT_GT(leftOver, 0) << "the single-instance semaphore outlives its holder";

    // The first stop registers itself, then waits for an instance that will never end.
    ChildProcess firstStop(Command({"-stop"}), sandbox_.Environment());
    // Polls every 10 ms for at most 10 seconds (10000 / 10 = 1000 sleeps) and ends early once the
    // count rises above the baseline.
    for (int waited = 0; waited < 10000 && sandbox_.SemaphoreSetCount() == leftOver; waited += 10) {
        usleep(10 * 1000);
    }
    ASSERT_GT(sandbox_.SemaphoreSetCount(), leftOver) << "the first stop did not register";
    // The extra 100 ms gives a stop that does not wait the time to exit, so the check below can
    // tell it from one that is really waiting.
    usleep(100 * 1000);
    ASSERT_TRUE(firstStop.Running());

    const ChildResult secondStop = Run({"-stop"});
    EXPECT_FALSE(secondStop.timedOut);
    // The second stop returns 1 because it stopped no live instance. Its clean-up also frees the
    // first stop, which then ends with 0.
    EXPECT_EQ(secondStop.status, 1);
    const ChildResult first = firstStop.Wait(std::chrono::seconds(30));
    EXPECT_FALSE(first.timedOut);
    EXPECT_EQ(first.status, 0);
    // Both the killed daemon's sets and the one added by the first stop must be gone.
    EXPECT_EQ(sandbox_.SemaphoreSetCount(), 0);

    // A semaphore that survived the clean-up would have this start refused as already running.
    ASSERT_GT(StartDaemon(), 0) << "a new start succeeds after the clean-up";
    ExpectStopEndsTheDaemon();
}

TEST_F(VlmsbxqnTest, MissingKeyFilesRefuseTheStartAsAlreadyRunning) {
    // Without the key files, a start and a capture are refused with the same text as when a daemon
    // runs, although none does. A stop exits 1 as well.
    sandbox_.RemoveKeyFiles();
    const ChildResult start = Run({"-d"});
    EXPECT_FALSE(start.timedOut);
    EXPECT_EQ(start.status, 1);
    EXPECT_EQ(start.err, kAlreadyRunning);
    const ChildResult capture = Run({"-c"});
    EXPECT_EQ(capture.status, 1);
    EXPECT_EQ(capture.err, kAlreadyRunning);
    const ChildResult stop = Run({"-stop"});
    EXPECT_FALSE(stop.timedOut);
    EXPECT_EQ(stop.status, 1);
    EXPECT_TRUE(sandbox_.Processes().empty());
    EXPECT_EQ(sandbox_.SemaphoreSetCount(), 0);
}

TEST_F(VlmsbxqnTest, WithoutTheLockFileFolderNoKeyFileIsFoundInTheWorkingFolder) {
    // Run in the folder that holds the key files, with the variable unset.
    const Args command = {"env", "-u", "SBXQN_LOCK_FILES_DIR", "-C", sandbox_.LockDir(), program_};
    struct Case {
        Args args;
        std::string out;
    };
    const Case cases[] = {{{"-d"}, kVersionLine}, {{"-c"}, ""}, {{"-i"}, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Join(c.args));
        // Each case extends its own copy, so arguments do not pile up in the shared command.
        Args argv = command;
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ChildResult r = RunChild(argv, {});
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, kAlreadyRunning);
        EXPECT_TRUE(sandbox_.Processes().empty());
        EXPECT_EQ(sandbox_.SemaphoreSetCount(), 0);
    }
}

TEST_F(VlmsbxqnTest, StopWithoutTheSingleInstanceKeyFileExitsOne) {
    // Without that key file no instance can hold the semaphore, so none was stopped.
    sandbox_.RemoveKeyFile("VLMSBX_MUTEX");
    // Only one key file is removed here, so the stop has to give up quietly while the others are
    // still present.
    const ChildResult stop = Run({"-stop"});
    EXPECT_FALSE(stop.timedOut);
    EXPECT_EQ(stop.status, 1);
    EXPECT_EQ(stop.out + stop.err, "");
    EXPECT_EQ(sandbox_.SemaphoreSetCount(), 0);
}

}  // namespace
