// Tests of VLMZYMD.CFG: its layout, the order of the agents' records, port
// take-over, removal, damaged files and the shared-file wait.
#include "config/ServerConfigFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/ExtensionRegistry.h"
#include "core/MemoryPool.h"
#include "core/UniqueName.h"
#include "core/WorkingSet.h"
#include "core/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a test can read the bytes back on its next line. Earlier contents are replaced.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// An agent of the machine as the configuration code sees it.
class Agent {
public:
    // The first allocation gets root and group by address, and the values it leaves there are
    // stored in the working set. The start record goes into the same pool, so the destructor
    // releases both with one call.
    Agent(const std::string& folder, const char* name, uint32_t port, uint32_t id) {
        int root = 0;
        PoolGroup group = kNewPoolGroup;
        server_ = VlmZymoCallocRecord<WorkingSet>(&root, &group, ZYMO_HERE);
        server_->PoolRoot = static_cast<uint32_t>(root);
        server_->PoolGroup = group;
        server_->StartRecord = VlmZymoCallocRecord<ZymoStartupRecord>(&root, &group, ZYMO_HERE);
        server_->StartRecord->Size = kStartupRecordSize;
        std::snprintf(server_->StartRecord->ZYMOName, sizeof server_->StartRecord->ZYMOName, "%s", name);
        std::snprintf(server_->StartRecord->WBEMDirectory, sizeof server_->StartRecord->WBEMDirectory, "%s",
                      folder.c_str());
        std::memcpy(server_->StartRecord->RecordText, "record-text", 11);
        std::strcpy(server_->SystemName, "machine");
        std::strcpy(server_->DeviceId, "machine");
        server_->MajorVersion = 4;
        server_->MinorVersion = 5;
        server_->Final = 1;
        server_->Port = port;
        server_->ConfigurationId = id;
        // -1 stands for no descriptor, because 0 would be a valid one. The missing-file test
        // checks that a finished transaction leaves -1 here again.
        server_->ConfigurationFile = -1;
        server_->ListenSocket = -1;
        char path[1024];
        // Without this file another agent's update would drop this agent's record, as
        // RecordsOfAgentsWithoutExtensionFileAreDropped shows.
        ExtensionFileName(server_, id, path, sizeof path);
        WriteFile(path, "");  // the agent's extension file exists
    }
    ~Agent() { VlmZymoFreePools(static_cast<int>(server_->PoolRoot), ZYMO_HERE); }
    WorkingSet* server() { return server_; }
    // The read takes critical section 4 and the file lock, and the write gives them back, so the
    // two calls belong together.
    void Update() {
        VlmZymoReadConfiguration(server_);
        VlmZymoWriteConfiguration(server_);
    }

private:
    WorkingSet* server_;
};

// Holds a whole-file write lock in a child process, as another agent would, until released.
class LockHolder {
public:
    // The child takes the lock and reports through ready whether it got it. The constructor waits
    // for that byte, so a test starts with the lock already held. The child then blocks on
    // release_ until the parent closes its end.
    explicit LockHolder(const std::string& path) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0) return;
        child_ = fork();
        if (child_ == 0) {
            // The child inherits the write end too. Left open here, it would keep the child's own
            // read from reaching end of file, and the lock would stay held.
            close(release_[1]);
            int fd = OSOpenLockedFile(path.c_str(), O_RDWR, kLockWrite, 0664);
            char byte = fd >= 0 ? 1 : 0;
            if (write(ready[1], &byte, 1) != 1) _exit(2);
            (void)!read(release_[0], &byte, 1);  // until the parent closes its end or ends
            // _exit ends the child without running the exit handlers or flushing the stream
            // buffers it copied from the test process.
            _exit(0);
        }
        close(release_[0]);
        char byte = 0;
        holds_ = read(ready[0], &byte, 1) == 1 && byte == 1;
        close(ready[0]);
        close(ready[1]);
    }
    ~LockHolder() { Release(); }
    bool Holds() const { return holds_; }
    // Closing the write end makes the child's read return, and waitpid returns once the child has
    // ended, so its lock is gone by then. Setting child_ to -1 makes the destructor's call after
    // an explicit release do nothing.
    void Release() {
        if (child_ <= 0) return;
        close(release_[1]);
        waitpid(child_, nullptr, 0);
        child_ = -1;
    }

private:
    pid_t child_ = -1;
    int release_[2] = {-1, -1};
    bool holds_ = false;
};

// How long an open waits for a file another process holds locked, given up after the wait.
std::chrono::steady_clock::duration HeldLockWait() {
    // mkstemp writes the chosen name into this array, so it must be writable and not a pointer to
    // a literal.
    char pattern[] = "/tmp/zymdheld.XXXXXX";
    int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    LockHolder holder(pattern);
    auto start = std::chrono::steady_clock::now();
    int opened = VlmZymoOpenSharedFileWithWait(pattern, O_RDWR, kLockWrite, 0664, kSharedFileWaitSeconds);
    // Taken before Release, so the time the child needs to end is not counted.
    auto waited = std::chrono::steady_clock::now() - start;
    if (opened >= 0) close(opened);
    holder.Release();
    unlink(pattern);
    return waited;
}

class ConfigFileTest : public testing::Test {
protected:
    // mkdtemp puts the new folder's name into the pattern. The agents use that folder as
    // WBEMDirectory, so the configuration and the extension files both lie in it and TearDown
    // removes them together.
    void SetUp() override {
        char pattern[] = "/tmp/zymdcfg.XXXXXX";
        folder_ = mkdtemp(pattern);
        file_ = folder_ + "/VLMZYMD.CFG";
    }
    void TearDown() override { fs::remove_all(folder_); }
    // Finds a record by fixed steps: the name of record 1 is at 144 + 348 + 4 = 496. This holds
    // only while the records before it have the standard size.
    std::string Name(const std::string& bytes, size_t record) { return bytes.c_str() + 144 + record * 348 + 4; }
    // The port of record 1 is at 144 + 348 + 268 = 760, under the same condition.
    uint32_t Port(const std::string& bytes, size_t record) { return U32At(bytes, 144 + record * 348 + 268); }

    std::string folder_;
    std::string file_;
};

TEST_F(ConfigFileTest, AMissingFileGetsAHeaderAndTheAgentsRecord) {
    // This mask would reduce a plain 0644 create to 0600, so the mode check below proves that the
    // writer gets 0644 in spite of it. The old mask is restored before the first ASSERT, which
    // would leave the test at once on failure.
    mode_t previous = umask(077);
    Agent agent(folder_, "AgentA", 2301, 1);
    agent.Update();
    umask(previous);
    std::string bytes = ReadFile(file_);
    ASSERT_EQ(bytes.size(), 492u);
    EXPECT_EQ(U32At(bytes, 0), 144u);
    EXPECT_STREQ(bytes.c_str() + 4, "machine");
    EXPECT_EQ(U32At(bytes, 144), 348u);
    EXPECT_EQ(Name(bytes, 0), "AgentA");
    EXPECT_EQ(U32At(bytes, 144 + 264), 1u);
    EXPECT_EQ(Port(bytes, 0), 2301u);
    EXPECT_EQ(U32At(bytes, 144 + 276), kZymoRecordMark);
    EXPECT_EQ(U32At(bytes, 144 + 280), 4u);
    EXPECT_EQ(U32At(bytes, 144 + 284), 5u);
    EXPECT_EQ(bytes.substr(144 + 296, 11), std::string(11, '\0'));  // first write on the machine
    struct stat status {};
    ASSERT_EQ(stat(file_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);  // shared with the other agents
    EXPECT_EQ(agent.server()->ConfigurationFile, -1);

    agent.Update();  // a rewrite takes the start record's text
    EXPECT_EQ(ReadFile(file_).substr(144 + 296, 11), "record-text");
}

TEST_F(ConfigFileTest, TheWritingAgentPutsItsOwnRecordLast) {
    Agent a(folder_, "AgentA", 2301, 1);
    Agent b(folder_, "AgentB", 49400, 2);
    a.Update();
    b.Update();
    std::string bytes = ReadFile(file_);
    ASSERT_EQ(bytes.size(), 144u + 2 * 348u);
    EXPECT_EQ(Name(bytes, 0), "AgentA");
    EXPECT_EQ(Name(bytes, 1), "AgentB");
    // The file held A, B. A's second update takes its record out of the old place and appends it,
    // giving B, A; the unchanged size shows that no duplicate is left behind.
    a.Update();
    bytes = ReadFile(file_);
    ASSERT_EQ(bytes.size(), 144u + 2 * 348u);
    EXPECT_EQ(Name(bytes, 0), "AgentB");
    EXPECT_EQ(Port(bytes, 0), 49400u);
    EXPECT_EQ(Name(bytes, 1), "AgentA");
}

TEST_F(ConfigFileTest, TakingOverAPortZeroesTheOtherAgentsPort) {
    Agent a(folder_, "AgentA", 49400, 1);
    Agent b(folder_, "AgentB", 49400, 2);
    a.Update();
    // Both agents want 49400. AgentB writes last and keeps it, while AgentA's record stays in the
    // file with port 0.
    b.Update();
    std::string bytes = ReadFile(file_);
    EXPECT_EQ(Name(bytes, 0), "AgentA");
    EXPECT_EQ(Port(bytes, 0), 0u);
    EXPECT_EQ(Port(bytes, 1), 49400u);
}

TEST_F(ConfigFileTest, RecordsOfAgentsWithoutExtensionFileAreDropped) {
    Agent a(folder_, "AgentA", 2301, 1);
    Agent b(folder_, "AgentB", 49400, 2);
    a.Update();
    char path[1024];
    ExtensionFileName(a.server(), 1, path, sizeof path);
    fs::remove(path);
    b.Update();
    std::string bytes = ReadFile(file_);
    ASSERT_EQ(bytes.size(), 492u);
    EXPECT_EQ(Name(bytes, 0), "AgentB");
}

TEST_F(ConfigFileTest, AMarkedRecordDisappearsWithItsExtensionFile) {
    Agent a(folder_, "AgentA", 2301, 1);
    Agent b(folder_, "AgentB", 49400, 2);
    a.Update();
    b.Update();
    // This call runs a whole transaction itself, so the file read below already shows the result
    // without an Update.
    VlmZymoMarkRecordForRemoval(a.server(), "AgentB");
    char path[1024];
    ExtensionFileName(b.server(), 2, path, sizeof path);
    EXPECT_FALSE(fs::exists(path));
    std::string bytes = ReadFile(file_);
    // AgentA marked a record, so its own is not written again either.
    EXPECT_EQ(bytes.size(), 144u);
}

TEST_F(ConfigFileTest, DroppingAMarkedRecordNeitherCreatesNorWaitsForItsExtensionFile) {
    struct Case {
        const char* name;
        bool fileThere;  // empty when there
    } cases[] = {{"missing", false}, {"empty", true}};
    // Measured once, outside the loop, because it lasts as long as the full wait of about three
    // seconds.
    const auto heldLockWait = HeldLockWait();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a configuration file. The Agent constructors put the empty
        // extension files back, and the "missing" case then deletes AgentB's.
        fs::remove(file_);
        Agent a(folder_, "AgentA", 2301, 1);
        Agent b(folder_, "AgentB", 49400, 2);
        a.Update();
        b.Update();
        char path[1024];
        ExtensionFileName(b.server(), 2, path, sizeof path);
        if (!c.fileThere) fs::remove(path);
        auto start = std::chrono::steady_clock::now();
        VlmZymoMarkRecordForRemoval(a.server(), "AgentB");
        auto took = std::chrono::steady_clock::now() - start;
        // Every agent waits for the lock this transaction holds: a wait for it would last the
        // whole wait for a held lock, measured here on another file.
        EXPECT_LT(took, heldLockWait);
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST_F(ConfigFileTest, DamagedRecordsKeepPeersFromBeingCutOff) {
    Agent a(folder_, "AgentA", 2301, 1);
    Agent peer(folder_, "Peer", 49401, 7);
    peer.Update();
    const std::string good = ReadFile(file_);  // header and the peer's record
    // Copies the peer's good record with another Size field. Above 348 the data is padded to
    // match, so 400 adds 52 X bytes; a smaller size keeps the 348 bytes, so field and data
    // disagree.
    auto record = [&](uint32_t size) {
        std::string bytes = good.substr(144, 348);
        std::memcpy(bytes.data(), &size, 4);
        return bytes + std::string(size > 348 ? size - 348 : 0, 'X');
    };
    // With rewritten false the update must leave the file byte for byte as it was, and sizeAfter
    // is not looked at. Otherwise sizeAfter counts what survives: in the size 0 case the header,
    // the peer and AgentA make 144 + 2 * 348 = 840, and the trailing junk is gone.
    struct Case {
        const char* name;
        std::string contents;
        bool rewritten;
        size_t sizeAfter;
    } cases[] = {
        {"size 0 ends the walk", good + std::string(4, '\0') + "junk", true, 144 + 2 * 348},
        {"record shorter than a record", good.substr(0, 144) + record(100) + std::string(248, 'Z'), false, 0},
        {"record past the end", good.substr(0, 144) + record(348).substr(0, 200), false, 0},
        {"stray bytes after a record", good + "ab", false, 0},
        {"longer record of another version", good.substr(0, 144) + record(400), true, 144 + 400 + 348},
        {"too short for a header", std::string(10, 'h'), true, 492},
        {"empty file", std::string(), true, 492},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(file_, c.contents);
        a.Update();
        std::string after = ReadFile(file_);
        if (!c.rewritten) {
            EXPECT_EQ(after, c.contents);
            continue;
        }
        EXPECT_EQ(after.size(), c.sizeAfter);
        // The agent's own record is the last 348 bytes, and its name follows the 4-byte Size.
        EXPECT_EQ(std::string(after.c_str() + after.size() - 348 + 4), "AgentA");
    }
    // The longer record keeps its extra bytes.
    WriteFile(file_, good.substr(0, 144) + record(400));
    a.Update();
    // The peer's record starts at 144, so the part beyond the known layout starts at 492 and is
    // 400 - 348 = 52 bytes long.
    EXPECT_EQ(ReadFile(file_).substr(144 + 348, 52), std::string(52, 'X'));
}

TEST_F(ConfigFileTest, NextUserCountsAcrossTransactions) {
    Agent a(folder_, "AgentA", 2301, 1);
    a.Update();
    // The call returns the count from before its own increase: 0, then 1, which leaves 2 in the
    // header's LastUser at offset 132.
    EXPECT_EQ(VlmZymoNextUser(a.server()), 0u);
    EXPECT_EQ(VlmZymoNextUser(a.server()), 1u);
    EXPECT_EQ(U32At(ReadFile(file_), 132), 2u);
}

TEST_F(ConfigFileTest, ASharedFileHeldByAnotherProcessIsGivenUpAfterTheWait) {
    WriteFile(file_, "x");
    LockHolder holder(file_);
    ASSERT_TRUE(holder.Holds());
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(VlmZymoOpenSharedFileWithWait(file_.c_str(), O_RDWR, kLockWrite, 0664, 3), -1);
    // The limit lies 100 ms under the three seconds asked for, which leaves room for timer
    // rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
    EXPECT_EQ(VlmZymoOpenSharedFileWithWait((folder_ + "/missing").c_str(), O_RDWR, kLockWrite, 0664, 3), -1);
    holder.Release();
    // Given back, the file opens.
    int fd = VlmZymoOpenSharedFileWithWait(file_.c_str(), O_RDWR, kLockWrite, 0664, 3);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
}

}  // namespace
