// The adapter database that every process using the QLogic adapters shares:
// processes calling the exported adapter interface at the same time, and
// files and semaphores that another user could have planted.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QLogicMachine.h"

namespace {

using namespace qltest;

// The "other user" of the planting cases. A file is given to this id and a child switches to it,
// so the program must have the privileges for both.
constexpr uid_t kNobody = 65534;

// The keys of the semaphore sets in this IPC namespace.
std::set<key_t> SemaphoreKeys() {
    // The kernel lists one set per row with the key in the first column. Only sets of the current
    // IPC namespace appear, so those of the rest of the system do not disturb the comparison.
    std::istringstream table(vlm::support::ReadFile("/proc/sysvipc/sem"));
    std::string line;
    std::getline(table, line);  // the heading
    std::set<key_t> keys;
    for (key_t key = 0; std::getline(table, line);)
        if (std::istringstream(line) >> key) keys.insert(key);
    return keys;
}

// Gives each test a written machine and the path of the database that belongs to it. The file and
// the semaphore set are shared state that outlives the processes using them, so TearDown removes
// what a test left; otherwise the next one would not start from nothing.
class AdapterDatabase : public vlm::support::ChainMachineTest {
protected:
    AdapterDatabase() : ChainMachineTest("qlogic-database") {}
    void SetUp() override {
        ASSERT_EQ(kPrivateTmp, "");
        ChainMachineTest::SetUp();
        WriteMachine(kMachine);
        database_ = PlaceOf(*this).path;
    }
    void TearDown() override { ForgetDatabase(*this); }
    // The journal lines for switching event notification off. The open-count test expects none
    // while an opener is left and exactly one after the last close.
    std::vector<std::string> EventsOff() const { return JournalLinesWith({"EXT_CC_REG_AEN", "enable=0"}); }
    // Without IPC_CREAT, semget only looks the key up, so asking does not create the set.
    bool SemaphoreExists() const { return semget(PlaceOf(*this).key, 0, 0) >= 0; }

    std::string database_;
};

// A process that holds adapter "qlogic-qla2300-1" open until told to close it.
class Opener {
public:
    // Forks, and only the parent returns from here. The child runs a fixed script: open the
    // adapter, report 'o' or 'x', wait for a byte, close, report 'c', wait again, exit. The caller
    // must therefore hear the first report before it calls Close().
    explicit Opener(const vlm::support::ChainMachine& machine) {
        if (pipe(up_) != 0 || pipe(down_) != 0) return;
        pid_ = fork();
        // Also taken when fork fails with -1. No process then holds the writing end of up_, so
        // Heard() returns 0 instead of blocking.
        if (pid_ != 0) {
            // Only the child writes up, so a child that dies is heard as an end of file.
            close(up_[1]);
            return;
        }
        close(up_[0]);
        // Without this the child would itself hold a writing end of the pipe it reads from and
        // could not see its end of file.
        close(down_[1]);
        machine.Export();
        Vlmfc vlmfc;
        const VLMFC_HANDLE handle = vlmfc.Open("qlogic-qla2300-1");
        Say(handle != 0 ? 'o' : 'x');
        Wait();
        vlmfc.entries.CloseAdapterHandler(handle);
        Say('c');
        // Stays alive after closing, so the parent reads counts that come from the close call and
        // not from the end of the process.
        Wait();
        // Leaves without running the exit handlers and static destructors of the test program this
        // process is a copy of.
        _exit(0);
    }
    ~Opener() {
        if (pid_ > 0) {
            Say('q');
            waitpid(pid_, nullptr, 0);
        }
    }
    // Blocks until the child reports. 0 stands for an end of file or a read error, which no report
    // uses, so comparing with 'o' or 'c' fails if the child died.
    char Heard() const {
        char c = 0;
        return read(up_[0], &c, 1) == 1 ? c : 0;
    }
    // Has the process close its adapter; true when it did.
    bool Close() const {
        // The child does not look at the byte; its arrival alone ends the wait.
        Say('x');
        return Heard() == 'c';
    }

private:
    // The object exists in both processes after the fork. pid_ is 0 only in the child, which
    // decides whether the byte goes up to the parent or down to the child.
    void Say(char c) const { (void)!write(pid_ == 0 ? up_[1] : down_[1], &c, 1); }
    void Wait() const {
        char c = 0;
        (void)!read(down_[0], &c, 1);
    }

    // up_ carries the child's reports to the parent, down_ the parent's signals to the child.
    int up_[2] = {-1, -1};
    int down_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// Starts two loaders without any order between them, so either may be the one that creates the
// file. The records must come out the same as if a single process had run.
TEST_F(AdapterDatabase, TheFirstProcessCreatesItAndAnotherAtTheSameTimeAddsNoPathTwice) {
    std::vector<pid_t> loaders;
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Export();
            Vlmfc vlmfc;
            // The exit status carries the result, since a failed expectation in the child would
            // not be counted in the parent.
            _exit(vlmfc.entries.LoadLibraryHandler != nullptr && vlmfc.entries.LoadLibraryHandler() == 0 ? 0 : 1);
        }
        loaders.push_back(pid);
    }
    for (pid_t pid : loaders) {
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    struct stat st {};
    ASSERT_EQ(stat(database_.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 65790);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    const auto records = SharedRecords(*this);
    ASSERT_EQ(records.size(), 4u);
    // A fresh database holds the qla2300 path twice, and this is not the duplication the test
    // looks for. Had the second loader added its paths again, the fourth record would not be
    // empty.
    const std::string paths[] = {kQla2200Path, kQla2300Path, kQla2300Path, ""};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].path, paths[i]) << i;
        EXPECT_EQ(records[i].openCount, 0) << i;
    }
    EXPECT_TRUE(SemaphoreExists());
}

// Follows the count of record 1, the adapter that both processes open, through 2, 1 and 0. Waiting
// for each 'o' and 'c' before reading makes sure that the child has finished the step being
// checked.
TEST_F(AdapterDatabase, OpenCountsSpanProcessesAndTheLastCloserSwitchesEventsOff) {
    Opener first(*this);
    ASSERT_EQ(first.Heard(), 'o');
    Opener second(*this);
    ASSERT_EQ(second.Heard(), 'o');
    EXPECT_EQ(SharedRecords(*this)[1].openCount, 2);

    ASSERT_TRUE(first.Close());
    EXPECT_EQ(SharedRecords(*this)[1].openCount, 1);
    EXPECT_TRUE(EventsOff().empty()) << "the other opener still holds the adapter";

    ASSERT_TRUE(second.Close());
    EXPECT_EQ(SharedRecords(*this)[1].openCount, 0);
    EXPECT_EQ(EventsOff().size(), 1u);
    // Each opener switches events on for itself, hence two lines, whereas switching off happens
    // once, when the count reaches 0.
    EXPECT_EQ(JournalLinesWith({"EXT_CC_REG_AEN", "enable=1"}).size(), 2u);
}

// In each case something is in the place of the database or its semaphore that the library must
// not use. The run has to warn, leave the planted thing unchanged and still serve the adapter.
TEST_F(AdapterDatabase, PlantedFilesAndSemaphoresAreLeftAloneAndTheAdaptersStillAnswer) {
    const std::string elsewhere = Folder() + "/precious.txt";
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string watched;  // the file that must stay as it was
    } cases[] = {
        {"link", [&] { ASSERT_EQ(symlink(elsewhere.c_str(), database_.c_str()), 0); }, elsewhere},
        {"file of another user",
         [this] {
             std::ofstream(database_) << "not ours";
             ASSERT_EQ(chown(database_.c_str(), kNobody, kNobody), 0);
         },
         database_},
        {"file that others may write",
         [this] {
             std::ofstream(database_) << "not ours";
             ASSERT_EQ(chmod(database_.c_str(), 0666), 0);
         },
         database_},
        {"semaphore set of another user",
         [this] {
             // Done in a child because giving up the user id cannot be undone in the test process.
             // The group goes first: after setuid the process would no longer be allowed to change
             // it.
             const auto made = vlm::support::RunInChild([this] {
                 if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 1;
                 return semget(PlaceOf(*this).key, 1, IPC_CREAT | 0666) >= 0 ? 0 : 1;
             });
             ASSERT_EQ(made.exitCode, 0);
         },
         database_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the last case planted. A remaining link would make symlink() fail, and
        // writing the next file would go through it into precious.txt.
        ForgetDatabase(*this);
        std::ofstream(elsewhere) << "precious";
        ASSERT_NO_FATAL_FAILURE(c.plant());
        // In the semaphore case there is no file to read, so comparing the two readings proves
        // little there; the lstat after the loop covers that case.
        const std::string before = vlm::support::ReadFile(c.watched);
        const auto outcome = vlm::support::RunInChild(
            [this] {
                Export();
                // The library's warning goes to stderr. Joining it to stdout brings it into the
                // captured output searched below.
                dup2(STDOUT_FILENO, STDERR_FILENO);
                Vlmfc vlmfc;
                const VLMFC_HANDLE handle = vlmfc.Open("qlogic-qla2300-1");
                VLMFC_ADAPTERATTRIBUTES attributes{};
                if (handle == 0 || vlmfc.entries.GetAdapterAttributesHandler(handle, &attributes) != VLMFC_STATUS_OK)
                    return 1;
                vlmfc.entries.CloseAdapterHandler(handle);
                // The attributes start zeroed, so a matching serial number shows that they were
                // really filled in.
                return std::string(attributes.SerialNumber) == "B06630" ? 0 : 1;
            },
            vlm::support::ChildOutput::kCaptured);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        EXPECT_NE(outcome.output.find("libqlsdm: WARNING - "), std::string::npos) << outcome.output;
        EXPECT_EQ(vlm::support::ReadFile(c.watched), before);
        EXPECT_EQ(vlm::support::ReadFile(elsewhere), "precious");
    }
    struct stat st {};
    ASSERT_EQ(lstat(database_.c_str(), &st), -1) << "the planted semaphore keeps the file from being made";
}

// The counterpart to the planted files: this one belongs to the user running the test and is not
// writable by others, so it is accepted, grown from 1000 to 65790 bytes and filled with the paths.
TEST_F(AdapterDatabase, AShortFileOfRootsIsExtendedAndUsed) {
    { std::ofstream(database_) << std::string(1000, '\0'); }
    // Sets the mode explicitly because the one from creation depends on the umask, and a file that
    // others may write would be refused.
    ASSERT_EQ(chmod(database_.c_str(), 0644), 0);
    // The handle is not closed, which is why record 1 still shows an open count of 1 afterwards.
    RunScenario([] {
        Vlmfc vlmfc;
        EXPECT_NE(vlmfc.Open("qlogic-qla2300-1"), 0u);
    });
    struct stat st {};
    ASSERT_EQ(stat(database_.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 65790);
    const auto records = SharedRecords(*this);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].path, kQla2200Path);
    EXPECT_EQ(records[1].path, kQla2300Path);
    EXPECT_EQ(records[1].openCount, 1);
    // Unlike a newly created database, which lists the qla2300 path twice, an existing file
    // receives it once, so the third record stays empty.
    EXPECT_EQ(records[2].path, "") << "merging adds a path once";
}

// A machine text without adapters. Loading still succeeds and reports 0 adapters, and opening
// returns 0, all without leaving anything behind in the file system or the IPC namespace.
TEST_F(AdapterDatabase, WithoutADriverNeitherTheFileNorTheSemaphoreIsTouched) {
    WriteMachine("[machine]\n");
    RunScenario([] {
        Vlmfc vlmfc;
        ASSERT_NE(vlmfc.entries.LoadLibraryHandler, nullptr);
        EXPECT_EQ(vlmfc.entries.LoadLibraryHandler(), uint32_t(VLMFC_STATUS_OK));
        EXPECT_EQ(vlmfc.entries.GetNumberOfAdaptersHandler(), 0u);
        EXPECT_EQ(vlmfc.entries.OpenAdapterHandler("qlogic-qla2300-1"), 0u);
    });
    EXPECT_NE(access(database_.c_str(), F_OK), 0);
    EXPECT_FALSE(SemaphoreExists());
}

// The database's place follows from VLM_SIM_MACHINE: the machine's path with links resolved and
// ".qlsdm.dat" added, or the fixed file and key when the variable is unset. Each case runs in a
// child, and the semaphore keys before and after it are compared.
TEST_F(AdapterDatabase, EachSimulatedMachineHasItsOwnFileAndKeyAndARealRunTheFixedOnes) {
    const std::string machine = MachinePath();
    const std::string second = Folder() + "/second.txt";
    std::ofstream(second) << kMachine;
    const std::string link = Folder() + "/link.txt";
    // The target is relative and so is resolved in the link's own folder.
    ASSERT_EQ(symlink("machine.txt", link.c_str()), 0);
    struct Case {
        const char* name;
        const char* machine;   // VLM_SIM_MACHINE; null: unset
        std::string database;  // the file the run makes
        // False for the link because the first case has already made that machine's set, so the
        // order of the cases matters.
        bool newSemaphore;
    } cases[] = {
        {"this machine", machine.c_str(), machine + ".qlsdm.dat", true},
        {"another machine", second.c_str(), second + ".qlsdm.dat", true},
        {"this machine through a link", link.c_str(), machine + ".qlsdm.dat", false},
        {"no simulated machine", nullptr, kFixedDatabase, true},
    };
    std::vector<key_t> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<key_t> before = SemaphoreKeys();
        // The process ends with the database open, so its file and semaphore stay.
        const auto outcome = vlm::support::RunInChild(
            [&] {
                Export();
                dup2(STDOUT_FILENO, STDERR_FILENO);
                if (c.machine == nullptr) {
                    // No adapter is found without the simulator: open the database itself.
                    unsetenv("VLM_SIM_MACHINE");
                    int fd = 0;
                    // The result becomes the child's exit code, which must be 0 like that of the
                    // other branch.
                    return vlm::qlogic::qlapi_open_database(&fd);
                }
                setenv("VLM_SIM_MACHINE", c.machine, 1);
                Vlmfc vlmfc;
                return vlmfc.entries.LoadLibraryHandler != nullptr && vlmfc.entries.LoadLibraryHandler() == 0 ? 0 : 1;
            },
            vlm::support::ChildOutput::kCaptured);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        // No warning may appear, so the database was really used and not bypassed as in the
        // planting test.
        EXPECT_EQ(outcome.output, "");
        struct stat st {};
        ASSERT_EQ(stat(c.database.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 65790);
        std::vector<key_t> added;
        for (key_t key : SemaphoreKeys())
            if (before.count(key) == 0) added.push_back(key);
        // Exactly one new key, or none for the link, shows that no further set is made along the
        // way.
        ASSERT_EQ(added.size(), c.newSemaphore ? 1u : 0u);
        if (c.newSemaphore) made.push_back(added[0]);
    }
    EXPECT_FALSE(std::filesystem::exists(link + ".qlsdm.dat")) << "a link names its target's database";
    // Three entries for four cases, as the link adds none: made[0] is this machine, made[1] the
    // other one and made[2] the fixed key.
    ASSERT_EQ(made.size(), 3u);
    EXPECT_NE(made[0], made[1]);
    EXPECT_NE(made[0], kFixedSemaphoreKey);
    EXPECT_NE(made[1], kFixedSemaphoreKey);
    EXPECT_EQ(made[2], kFixedSemaphoreKey);
    // TearDown only forgets the database of the fixture's own machine. The sets of the second
    // machine and of the run without one outlive their processes and have to be removed here, as
    // does the fixed file.
    for (const char* machine : {second.c_str(), static_cast<const char*>(nullptr)}) {
        const int id = semget(vlm::qlogic::DatabasePlaceFor(machine).key, 0, 0);
        if (id >= 0) semctl(id, 0, IPC_RMID);
    }
    unlink(kFixedDatabase);
}

}  // namespace
