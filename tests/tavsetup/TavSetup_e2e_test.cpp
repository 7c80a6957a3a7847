// TavSetup run as a program on a private /var/spool/tarvex: its texts byte for byte, its exit
// codes, the files it leaves, its refusals as another user, and how it waits for a file the
// web server holds locked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/TestSpool.h"
#include "zymd/AclFile.h"

// Runs TavSetup as a separate process and checks what it prints, its exit code and the files it
// leaves. RunSetup() gathers one run into an Outcome; Records(), Group() and PasswordHash() then
// take the access list apart, and Tree() snapshots the spool folder so that a test can show
// nothing changed. The tests' shared state is that folder on disk, so table cases call
// FreshSpool() first, then Configure() where a configured server is needed, and take snapshots
// only after both. HoldLockFor() plays a server that keeps a file locked.
extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kWbem = "/var/spool/tarvex/wbem";
const std::string kAcl = kWbem + "/VLMZYMD.ACL";
const std::string kIni = kWbem + "/homepage/vlmzymd.ini";
const std::string kIniEx = kWbem + "/homepage/vlmzymdx.ini";
const std::string kCerts = kWbem + "/certs";

const std::string kChanged = "The specified password was changed successfully!\n";
const std::string kNotChanged = "The specified password was not changed successfully due to application error!\n";
const std::string kConfigured =
    "HTTP Server is already configured, no change were made! If you want to reset the configuration, add '-f' "
    "switch and try again!\n";
const std::string kNotConfigured = "HTTP Server is not configured!\n";
const std::string kBadParameter = "Invalid Parameter for specified switch!\n";
const std::string kVersion = "HTTP Server Configuration Command Line Utility -- Version: 1.0\n";
const std::string kNoPrivilege =
    "WARNING: You do not have the privilege to set configuration!\nAdministrator privilege required!\n";
// Outputs are compared byte for byte, so the spelling in these texts is part of what is expected.
const std::string kAccessChanged = "The setup has changed access succesfully!\n";

// An exitCode of -1 means that the run could not be started or was ended by a signal. The seconds
// are wall time from just before the fork until the child has been waited for.
struct Outcome {
    int exitCode = -1;
    std::string out;
    double seconds = 0;
};

// An unset environment means that the variable is absent, which differs from an empty one. The
// folder is the child's working folder and matters for relative paths among the arguments.
struct Options {
    std::optional<std::string> environment;  // ORBEKWEBSETUP
    bool asNobody = false;
    std::string folder = "/";
};

// Runs TavSetup with the arguments; its standard output is collected.
Outcome RunSetup(const std::vector<std::string>& arguments, const Options& options = {}) {
    const char* bin = std::getenv("VLM_BIN_DIR");
    const std::string program = std::string(bin != nullptr ? bin : ".") + "/TavSetup";
    std::vector<std::string> words;
    // setpriv comes first in the argument list and runs the program as user and group 65534
    // without extra groups. Switching user this way needs a privileged test process.
    if (options.asNobody) words = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // An inherited value is dropped, so only Options decides whether the program sees the
        // variable. The 14 characters compared include the equals sign, so a longer name with the
        // same start is kept.
        if (std::strncmp(*entry, "ORBEKWEBSETUP=", 14) != 0) environment.emplace_back(*entry);
    }
    if (options.environment) environment.push_back("ORBEKWEBSETUP=" + *options.environment);
    std::vector<char*> argv, envp;
    // These pointers lead into the strings of words and environment, so neither vector may change
    // after this point. Both lists end with a null pointer, as execve requires.
    for (std::string& word : words) argv.push_back(word.data());
    for (std::string& entry : environment) envp.push_back(entry.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // Only standard output goes into the pipe; standard error stays that of the test program.
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        // The statuses 126 and 127 mark a child that never reached the program; no test here
        // expects either.
        if (chdir(options.folder.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent kept this end open, the read loop below would never see the end of the
    // output.
    close(pipeFds[1]);
    Outcome run;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, got);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A missing file reads as an empty string, the same as an empty file. Tree() tells the two apart,
// because it lists paths.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Returns 0 for a path that cannot be examined, so a comparison with an expected mode such as 0600
// also shows that the file exists.
mode_t Mode(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

std::vector<ZYMDUserGroup> Records(const std::string& bytes) {
    std::vector<ZYMDUserGroup> records;
    // Starts behind the signature and takes whole records only; a shorter rest at the end is
    // ignored. The bytes are copied out because a record inside the string need not be aligned for
    // its type.
    for (size_t at = kAclSignatureSize; at + sizeof(ZYMDUserGroup) <= bytes.size(); at += sizeof(ZYMDUserGroup)) {
        ZYMDUserGroup record;
        std::memcpy(&record, bytes.data() + at, sizeof record);
        records.push_back(record);
    }
    return records;
}

// The result points into the caller's vector, which has to outlive it; a temporary vector would
// leave it dangling. It is null when no record has the name.
const ZYMDUserGroup* Group(const std::vector<ZYMDUserGroup>& records, const std::string& name) {
    for (const ZYMDUserGroup& record : records) {
        if (AclField(record.Name) == name) return &record;
    }
    return nullptr;
}

// Reads the list from disk on each call, so it shows the state after the latest run. The text for
// a missing record cannot equal an MD5 text, so a comparison fails with a readable message.
std::string PasswordHash(const std::string& group) {
    const auto records = Records(Read(kAcl));
    const ZYMDUserGroup* record = Group(records, group);
    return record != nullptr ? AclField(record->PasswordHash) : "(no record)";
}

// Every file and folder under the spool folder with its mode and bytes.
std::map<std::string, std::string> Tree() {
    std::map<std::string, std::string> tree;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator("/var/spool/tarvex", ignored)) {
        const std::string path = entry.path().string();
        // The mode is printed in decimal: a file of mode 0600 starts with "384:", and a folder of
        // mode 0700 becomes "448:dir". Times and owners are not recorded, so a rewrite with the
        // same bytes and mode goes unnoticed.
        tree[path] = std::to_string(Mode(path)) + ":" + (entry.is_regular_file() ? Read(path) : std::string("dir"));
    }
    return tree;
}

// Holds a whole-file write lock on a file until the object ends.
class HeldLock {
public:
    // The zeroed start and length cover the file from its first byte to its end, however far it
    // grows. F_SETLK does not wait: a lock that somebody else holds leaves Held() false.
    explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR)) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        held_ = fd_ >= 0 && fcntl(fd_, F_SETLK, &lock) == 0;
    }
    ~HeldLock() { Release(); }
    bool Held() const { return held_; }
    // Closing the descriptor gives up the lock. Setting -1 lets the destructor run after an
    // explicit release without closing a number that may have been reused.
    void Release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool held_ = false;
};

// The lock is held in a child process, as the web server would hold it, for seconds.
pid_t HoldLockFor(const std::string& path, double seconds) {
    // The child reports through this pipe after it has tried the lock, so the caller does not go
    // on before the file is locked. If the child ends without a report, byte stays 0 and the
    // result is -1. A separate process is needed because a process's own record locks do not
    // conflict with each other, and closing any descriptor of the file would drop them.
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        HeldLock lock(path);
        char byte = lock.Held() ? '1' : '0';
        (void)!write(ready[1], &byte, 1);
        // The longest hold used here, 3600 seconds, is 3,600,000,000 microseconds and fits an
        // unsigned 32-bit count, which ends near 4295 seconds.
        usleep(static_cast<useconds_t>(seconds * 1e6));
        // Ends the child without running the HeldLock destructor; the system drops the lock with
        // the process.
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    (void)!read(ready[0], &byte, 1);
    close(ready[0]);
    return byte == '1' ? child : -1;
}

class TavSetupRun : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_ISOLATED_SPOOL(); }
    // Leaves the administrator password "admin", which later cases look for when a change must
    // have been refused. A failed check here ends only this helper, not the test that called it.
    void Configure() { ASSERT_EQ(RunSetup({"-pA:admin"}).exitCode, 6); }
};

// One administrator password on an empty tree creates the whole list: the operator and the user,
// who have none yet, receive the same password under their own names.
TEST_F(TavSetupRun, AdministratorPasswordOnAFreshTree) {
    const Outcome run = RunSetup({"-pA:secret"});
    EXPECT_EQ(run.out, kChanged);
    EXPECT_EQ(run.exitCode, 6);
    for (const std::string& folder : {kWbem, kCerts, kWbem + "/homepage"}) EXPECT_EQ(Mode(folder), 0700u) << folder;
    EXPECT_EQ(Mode(kAcl), 0600u);
    const std::string bytes = Read(kAcl);
    // Checked before the loop because it settles how many records follow, and the loop takes its
    // names from a list of five.
    ASSERT_EQ(bytes.size(), 1355u);
    EXPECT_EQ(std::memcmp(bytes.data(), kAclSignature, kAclSignatureSize), 0);
    const auto records = Records(bytes);
    const char* order[] = {"anonymous", "login in progress...", "administrator", "operator", "user"};
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(static_cast<int32_t>(records[i].Size), kAclRecordSize);
        EXPECT_EQ(AclField(records[i].Name), order[i]);
        EXPECT_EQ(AclField(records[i].Group), order[i]);
        EXPECT_EQ(AclField(records[i].PasswordHash).size(), 32u);
        // The verification hash is recomputed from the record's own content, so a field that was
        // changed without a new hash would be noticed.
        EXPECT_EQ(AclField(records[i].VerificationHash), Md5Text(AclHashInput(records[i])));
    }
    EXPECT_EQ(PasswordHash("administrator"), Md5Text("administrator:secret"));
    EXPECT_EQ(PasswordHash("operator"), Md5Text("operator:secret"));
    EXPECT_EQ(PasswordHash("user"), Md5Text("user:secret"));

    // The built-in groups get passwords nobody knows, new on every run.
    const std::string anonymous = PasswordHash("anonymous"), inProgress = PasswordHash("login in progress...");
    // The tree is emptied so that the second run has to create the built-in groups again; the same
    // administrator password then shows that their hashes do not derive from it.
    ASSERT_TRUE(FreshSpool());
    ASSERT_EQ(RunSetup({"-pA:secret"}).exitCode, 6);
    EXPECT_NE(PasswordHash("anonymous"), anonymous);
    EXPECT_NE(PasswordHash("login in progress..."), inProgress);
    EXPECT_NE(anonymous, inProgress);
}

// Steps through the states of one tree, so the order of the runs matters. An operator password
// alone does not count as configured; the administrator's does, and from then on a change needs
// -f.
TEST_F(TavSetupRun, ConfiguredOnlyWithAnAdministratorPasswordAndForcedChangesOnly) {
    Outcome run = RunSetup({"-q"});
    EXPECT_EQ(run.out, kNotConfigured);
    EXPECT_EQ(run.exitCode, 5);
    ASSERT_EQ(RunSetup({"-pO:op"}).exitCode, 6);
    run = RunSetup({"-q"});
    EXPECT_EQ(run.out, kNotConfigured);
    EXPECT_EQ(run.exitCode, 5);

    ASSERT_EQ(RunSetup({"-pA:x"}).exitCode, 6);
    EXPECT_EQ(PasswordHash("operator"), Md5Text("operator:op"));  // kept: it was set
    EXPECT_EQ(PasswordHash("user"), Md5Text("user:x"));
    run = RunSetup({"-q"});
    EXPECT_EQ(run.out, kConfigured);
    EXPECT_EQ(run.exitCode, 4);
    // Refused with the same text and code as the query; the hash check below confirms that the old
    // password x is still in place.
    run = RunSetup({"-pA:y"});
    EXPECT_EQ(run.out, kConfigured);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(PasswordHash("administrator"), Md5Text("administrator:x"));
    run = RunSetup({"-pA:y", "-f"});
    EXPECT_EQ(run.out, kChanged);
    EXPECT_EQ(run.exitCode, 6);
    EXPECT_EQ(PasswordHash("administrator"), Md5Text("administrator:y"));

    // Whole records are compared, not just their password hashes, so a forced change for the
    // operator must leave each byte of the other two alone.
    const auto before = Records(Read(kAcl));
    ASSERT_EQ(RunSetup({"-pO:z", "-f"}).exitCode, 6);
    const auto after = Records(Read(kAcl));
    for (const char* kept : {"administrator", "user"}) {
        SCOPED_TRACE(kept);
        EXPECT_EQ(std::memcmp(Group(before, kept), Group(after, kept), sizeof(ZYMDUserGroup)), 0);
    }
    EXPECT_EQ(PasswordHash("operator"), Md5Text("operator:z"));
}

// The login takes a name and its password up to 253 characters together: the longest password
// that can log in depends on the group's name, and a longer one is refused before any write.
TEST_F(TavSetupRun, PasswordsTheLoginCannotTakeAreRefused) {
    // The limits are 253 less the length of the name: 13 letters of "administrator" leave 240, 8
    // of "operator" leave 245 and 4 of "user" leave 249. Each group is tried at its limit and one
    // above it.
    struct Case {
        const char* switchText;
        const char* group;
        size_t length;
        int exitCode;
    } cases[] = {
        {"-pA:", "administrator", 240, 6}, {"-pA:", "administrator", 241, 3}, {"-pO:", "operator", 245, 6},
        {"-pO:", "operator", 246, 3},      {"-pU:", "user", 249, 6},          {"-pU:", "user", 250, 3},
        {"-pU:", "user", 4000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " " + std::to_string(c.length));
        ASSERT_TRUE(FreshSpool());
        // The administrator cases start from an empty tree, the others from a configured server,
        // where the -f passed below is what lets the change through.
        if (c.group != std::string("administrator")) Configure();
        const auto before = Tree();
        const std::string password(c.length, 'p');
        const Outcome run = RunSetup({c.switchText + password, "-f"});
        EXPECT_EQ(run.exitCode, c.exitCode);
        if (c.exitCode == 3) {
            EXPECT_EQ(run.out, kBadParameter);
            EXPECT_EQ(Tree(), before);
        } else {
            EXPECT_EQ(run.out, kChanged);
            EXPECT_EQ(PasswordHash(c.group), Md5Text(c.group + (":" + password)));
        }
    }
}

TEST_F(TavSetupRun, ALongerOlderAccessListIsCut) {
    Configure();
    std::string bytes = Read(kAcl);
    // The administrator is the third record, after the two built-in groups, hence the offset of
    // two records behind the signature.
    const std::string admin = bytes.substr(kAclSignatureSize + 2 * sizeof(ZYMDUserGroup), sizeof(ZYMDUserGroup));
    // The zeros fill the file up to 2000 bytes exactly. The record sits directly behind the
    // regular ones, where a reader that trusted the file's length would take it for a sixth.
    bytes += admin + std::string(2000 - bytes.size() - admin.size(), '\0');  // a valid record in the tail
    ASSERT_EQ(bytes.size(), 2000u);
    Write(kAcl, bytes);
    ASSERT_EQ(RunSetup({"-pO:x", "-f"}).exitCode, 6);
    EXPECT_EQ(Read(kAcl).size(), 1355u);
}

TEST_F(TavSetupRun, AReadOnlyAccessListIsNotWritten) {
    Configure();
    const std::string before = Read(kAcl);
    // A privileged process can open a file of mode 0400 for writing anyway, so the refusal shows
    // that the program looks at the mode itself.
    ASSERT_EQ(chmod(kAcl.c_str(), 0400), 0);
    const Outcome run = RunSetup({"-pO:x", "-f"});
    EXPECT_EQ(run.out, "WARNING: Can't write to " + kAcl + " because it is READ_ONLY!\n" + kNotChanged);
    EXPECT_EQ(run.exitCode, 7);
    EXPECT_EQ(Read(kAcl), before);
}

TEST_F(TavSetupRun, ArgumentsFromTheCommandLineOrTheEnvironment) {
    const std::string marker = "ORBEKWEBSETUP_CMDLINE_OPTION ";
    // 250 letters and the five characters of ",srv2" make 255, the longest list accepted; the case
    // after it adds one letter.
    const std::string names255 = std::string(250, 'n') + ",srv2";
    // The arguments in the variable are quoted, and a doubled quote stands for one: "-pA:a""b"
    // sets the password a"b. In the case with -v twice and then -q, two distinct switches mean
    // that two arguments are handled, so the version appears twice and the query is not reached.
    // The case with -f in front ends with code 0 and yet changes nothing.
    struct Case {
        const char* what;
        bool configured;
        std::vector<std::string> arguments;
        std::optional<std::string> environment;
        std::string out;
        int exitCode;
        std::optional<std::string> adminPassword = std::nullopt;  // then the administrator's hash is checked
    } cases[] = {
        {"nothing at all",
         false,
         {},
         std::nullopt,
         "WARNING:The environmental variable for Web Setup is not defined, and there is no command line argument "
         "specified either, Setup failed.\n",
         3},
        {"environment", false, {}, marker + "\"-q\"", kNotConfigured, 5},
        {"environment without the marker", false, {}, "\"-q\"", "", 3},
        {"doubled double quote", false, {}, marker + "\"-pA:a\"\"b\"", kChanged, 6, "a\"b"},
        {"both sources",
         false,
         {"-q"},
         marker + "\"-q\"",
         "WARNING:Web Setup can't use your command line arguments because the environmental variable for Web Setup "
         "is already defined. a).If you want to use command line, unset the environmental variable ORBEKWEBSETUP "
         "first. b).If you want to use environmental variable, reset it with all the arguments, then run the Web "
         "Setup.\n",
         3},
        {"password without value", false, {"-pA"}, std::nullopt, kBadParameter, 3},
        {"password with colons", false, {"-pA:a:b:"}, std::nullopt, kChanged, 6, "a:b:"},
        {"force before the action", true, {"-f", "-pA:new"}, std::nullopt, "Invalid flag switch!\n", 0, "admin"},
        {"debug keeps force off", true, {"-pA:new", "-d", "-f"}, std::nullopt, kConfigured, 4, "admin"},
        {"version then query", false, {"-v", "-q"}, std::nullopt, kVersion + kNotConfigured, 5},
        {"two distinct switches walk two arguments", false, {"-v", "-v", "-q"}, std::nullopt, kVersion + kVersion, 0},
        {"access word in capitals", false, {"-l:ANON"}, std::nullopt, kAccessChanged, 20},
        {"unknown access word", false, {"-l:some"}, std::nullopt, kBadParameter, 3},
        {"255 characters of names", false, {"-tS:" + names255}, std::nullopt, "", 10},
        {"256 characters of names",
         false,
         {"-tS:" + names255 + "x"},
         std::nullopt,
         "Too many Server Names Specified!\n",
         14},
        {"trust on a configured server", true, {"-tA"}, std::nullopt, kConfigured, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FreshSpool());
        if (c.configured) Configure();
        const auto before = Tree();
        // Only the first field of Options is given; the run keeps its own user and the root
        // folder.
        const Outcome run = RunSetup(c.arguments, {c.environment});
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.exitCode, c.exitCode);
        if (c.adminPassword) {
            EXPECT_EQ(PasswordHash("administrator"), Md5Text("administrator:" + *c.adminPassword));
        }
        // In this table 6, 10 and 20 are the codes of runs that write. After any other code the
        // tree must equal the snapshot, which also covers the runs that end with 0.
        if (c.exitCode != 6 && c.exitCode != 10 && c.exitCode != 20) {
            EXPECT_EQ(Tree(), before);
        }
    }
}

TEST_F(TavSetupRun, AnotherUserChangesNothing) {
    // Covers the password, access and trust switches, some with -f, so that force is shown not to
    // get past the privilege check.
    const std::vector<std::vector<std::string>> changing = {
        {"-pA:x"},   {"-pO:x", "-f"}, {"-pU:x"},     {"-l:none"},  {"-l:admin", "-f"},
        {"-l:anon"}, {"-l:all"},      {"-tA", "-f"}, {"-tS:srv1"}, {"-tC:/etc/hostname"}};
    // On a configured server the refusal must still be the one about privilege, not the text
    // saying that the server is already configured.
    for (bool configured : {false, true}) {
        ASSERT_TRUE(FreshSpool());
        if (configured) Configure();
        const auto before = Tree();
        for (const auto& arguments : changing) {
            SCOPED_TRACE(arguments[0] + (configured ? " configured" : " fresh"));
            const Outcome run = RunSetup(arguments, {std::nullopt, true});
            EXPECT_EQ(run.out, kNoPrivilege);
            EXPECT_EQ(run.exitCode, 1);
        }
        // Compared once after all ten commands, so a failure here does not say which of them made
        // the change.
        EXPECT_EQ(Tree(), before);
    }
}

TEST_F(TavSetupRun, TrustedServersByName) {
    Outcome run = RunSetup({"-tS:srv1,srv2", "-f"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exitCode, 10);
    EXPECT_EQ(Read(kIniEx), "[ZYMDConfiguration]\r\nTrustMode=TrustByName\r\nQNNameList=srv1,srv2\r\n");
    EXPECT_EQ(Mode(kIniEx), 0600u);

    ASSERT_TRUE(FreshSpool());
    // The semicolon makes the second name unacceptable. The trust mode is written before the names
    // are checked, so this refusal still leaves a file with the mode and without a name list.
    run = RunSetup({"-tS:srv1,s;rv2"});
    EXPECT_EQ(run.out, kBadParameter);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(Read(kIniEx), "[ZYMDConfiguration]\r\nTrustMode=TrustByName\r\n");

    ASSERT_TRUE(FreshSpool());
    run = RunSetup({"-tA"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exitCode, 10);
    EXPECT_EQ(Read(kIniEx), "[ZYMDConfiguration]\r\nTrustMode=TrustByAll\r\n");
}

TEST_F(TavSetupRun, SettingsGoIntoTheirSectionAndLeaveOtherLines) {
    ASSERT_TRUE(fs::create_directories(kWbem + "/homepage"));
    // The first section is empty and another follows, so a setting appended at the end of the file
    // would land in the wrong section.
    Write(kIni, "[ZYMDConfiguration]\r\n[LoginUrls]\r\nUrl=/vlmlogin.htm\r\n");
    // The value equals the name of a key, so a plain text search for TrustMode would hit the wrong
    // line. The bare line feeds show that the file is rewritten with carriage returns as well.
    Write(kIniEx, "[ZYMDConfiguration]\nQNNameList=TrustMode\n");
    Outcome run = RunSetup({"-l:all", "-f"});
    EXPECT_EQ(run.out, kAccessChanged);
    EXPECT_EQ(run.exitCode, 20);
    EXPECT_EQ(Read(kIni), "[ZYMDConfiguration]\r\nAnonymousAccess=true\r\n[LoginUrls]\r\nUrl=/vlmlogin.htm\r\n");
    run = RunSetup({"-tA", "-f"});
    EXPECT_EQ(run.exitCode, 10);
    EXPECT_EQ(Read(kIniEx), "[ZYMDConfiguration]\r\nQNNameList=TrustMode\r\nTrustMode=TrustByAll\r\n");

    // "none" switches both off and removes what "admin" wrote.
    ASSERT_EQ(RunSetup({"-l:admin"}).exitCode, 20);
    EXPECT_EQ(Read(kIniEx),
              "[ZYMDConfiguration]\r\nQNNameList=TrustMode\r\nTrustMode=TrustByAll\r\nLocalAccessEnabled=true\r\n"
              "LocalAccessType=Administrator\r\n");
    // No -f is needed, as this tree never received an administrator password. LocalAccessType must
    // disappear, while the trust lines written earlier stay.
    ASSERT_EQ(RunSetup({"-l:none"}).exitCode, 20);
    EXPECT_EQ(Read(kIni), "[ZYMDConfiguration]\r\nAnonymousAccess=false\r\n[LoginUrls]\r\nUrl=/vlmlogin.htm\r\n");
    EXPECT_EQ(Read(kIniEx),
              "[ZYMDConfiguration]\r\nQNNameList=TrustMode\r\nTrustMode=TrustByAll\r\nLocalAccessEnabled=false\r\n");
}

TEST_F(TavSetupRun, CertificatesAreCopiedUnderTheirBaseName) {
    char pattern[] = "/tmp/tavsetup-cert-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    Write(folder + "/ca.pem", pem);
    // The relative name is found only because the child runs in the certificate's folder; the copy
    // keeps the base name.
    Outcome run = RunSetup({"-tC:ca.pem", "-f"}, {std::nullopt, false, folder});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exitCode, 10);
    EXPECT_EQ(Read(kCerts + "/ca.pem"), pem);

    ASSERT_TRUE(FreshSpool());
    // The failure comes late: by then the certificate folder exists and the trust mode is written,
    // so the checks below expect an empty folder and a settings file.
    run = RunSetup({"-tC:" + folder + "/missing.pem", "-f"});
    EXPECT_EQ(run.out, "Unable to copy certificate!\n");
    EXPECT_EQ(run.exitCode, 11);
    EXPECT_TRUE(fs::is_empty(kCerts));
    EXPECT_EQ(Read(kIniEx), "[ZYMDConfiguration]\r\nTrustMode=TrustByCert\r\n");
    fs::remove_all(folder);
}

TEST_F(TavSetupRun, ALinkPlantedForAFileItWritesLeavesTheTargetAlone) {
    char pattern[] = "/tmp/tavsetup-link-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string target = folder + "/target";
    const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    Write(folder + "/ca.pem", pem);
    struct Case {
        std::string link;
        std::vector<std::string> arguments;
    };
    // One case for each file the program writes: the access list, both settings files and a
    // certificate copy.
    const Case cases[] = {
        {kAcl, {"-pA:secret", "-f"}},
        {kIni, {"-l:anon", "-f"}},
        {kIniEx, {"-tA", "-f"}},
        {kCerts + "/ca.pem", {"-tC:" + folder + "/ca.pem", "-f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_TRUE(FreshSpool());
        // The password run also creates the homepage and certs folders, without which the link
        // could not be made in them.
        Configure();
        Write(target, "the target\n");
        // The mode differs from the 0600 that the program gives its own files, so a mode change
        // that followed the link would show up below.
        ASSERT_EQ(chmod(target.c_str(), 0644), 0);
        // Removing a path that does not exist is no error, which the certificate case relies on.
        fs::remove(c.link);
        fs::create_symlink(target, c.link);
        const Outcome run = RunSetup(c.arguments);
        // Any exit code is accepted, but not an end by signal. What counts is that the target
        // keeps its bytes and mode and that the link is still a link.
        EXPECT_NE(run.exitCode, -1);
        EXPECT_EQ(Read(target), "the target\n");
        EXPECT_EQ(Mode(target), 0644u);
        EXPECT_TRUE(fs::is_symlink(c.link));
    }
    fs::remove_all(folder);
}

TEST_F(TavSetupRun, WaitsForAFileTheServerHoldsLocked) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> arguments;
        double heldSeconds;
        int exitCode;
        std::string out;
    } cases[] = {
        // Held too long: until the case ends, far past the program's wait of 3 seconds.
        {"access list held briefly", kAcl, {"-pO:y", "-f"}, 1, 6, kChanged},
        {"access list held too long", kAcl, {"-pO:y", "-f"}, 3600, 7, kNotChanged},
        {"settings file held briefly", kIniEx, {"-tA", "-f"}, 1, 10, ""},
        {"settings file held too long", kIniEx, {"-tA", "-f"}, 3600, 12, "Unable to update INI file!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FreshSpool());
        Configure();
        ASSERT_EQ(RunSetup({"-tS:old"}, {}).exitCode, 4);  // configured: nothing written
        // Creates the settings file, so that the cases about it have something to lock, and gives
        // it a content that a successful -tA has to change.
        ASSERT_EQ(RunSetup({"-tS:old", "-f"}).exitCode, 10);
        // Read before the lock is taken, as the state that a run which gives up must leave behind.
        const std::string before = Read(c.file);
        const pid_t holder = HoldLockFor(c.file, c.heldSeconds);
        ASSERT_GT(holder, 0);
        const Outcome run = RunSetup(c.arguments);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.exitCode, c.exitCode);
        if (c.heldSeconds > 3) {
            // The bounds lie a little under the nominal 3 seconds and 1 second, because the
            // holder's time starts shortly before the program does. They show that the program
            // really waited instead of failing or writing at once.
            EXPECT_GT(run.seconds, 2.5);
            EXPECT_EQ(Read(c.file), before);
        } else {
            EXPECT_GT(run.seconds, 0.8);
            EXPECT_NE(Read(c.file), before);
        }
        // Ends a holder that would otherwise sleep for an hour. Waiting for it collects the
        // process and makes sure its lock is gone before the next case.
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
}

}  // namespace
