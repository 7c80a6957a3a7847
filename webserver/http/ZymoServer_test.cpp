// Tests of start-up and shutdown through the public interface: the record
// checks, the folder tree, the agent file, connections with a thread each, the
// bounded shutdown, the keep-loaded count and the version checks.
#include "http/ZymoServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <openssl/ssl.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/DebugLog.h"
#include "http/IsapiEcb.h"
#include "http/Listener.h"
#include "config/ServerOptions.h"
#include "core/MemoryPool.h"
#include "core/HttpRequest.h"
#include "core/TestSpool.h"
#include "core/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Keeps the permission bits together with the set-user, set-group and sticky bits. A failed stat
// marks the test as failed but does not stop it; the zeroed status then gives mode 0.
mode_t ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The homepage ini file of the next server to start turns its scheduler off.
void DisableScheduler() {
    // Runs before the server has built its folder tree, and an ofstream does not create missing
    // folders, so the path has to be made here first.
    fs::create_directories("/var/spool/tarvex/wbem/homepage");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a server can start and read it.
    std::ofstream("/var/spool/tarvex/wbem/homepage/vlmzymd.ini") << "[ZYMDConfiguration]\r\nScheduler=disabled\r\n";
}

// Fields not set here stay zero or empty. ExtensionBase ends in a slash on purpose: the folder
// tree test expects the server to hold it as "/tmp".
ZymoStartupRecord Record(const char* name) {
    ZymoStartupRecord start{};
    start.Size = kStartupRecordSize;
    start.Flags = kStartTryProxyPortFirst;
    std::snprintf(start.ZYMOName, sizeof start.ZYMOName, "%s", name);
    std::snprintf(start.ExtensionBase, sizeof start.ExtensionBase, "/tmp/");
    return start;
}

// Returns a connected loopback socket that the caller must close, or -1 when the connection fails.
// Tests also use the -1 to show that nothing listens on a port any more.
int Connect(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Polls every 10 ms and asks once more after the deadline, so the condition runs at least once
// even with a time of 0. The condition may have side effects, such as storing the socket it
// opened.
template <typename Condition>
bool WaitFor(Condition condition, int milliseconds = 60000) {
    auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Servers started through Start are kept in servers_ and shut down in TearDown, also when an
// ASSERT leaves the test early. A test that shuts a server down itself must take it out of the
// list first.
class ServerTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_ISOLATED_SPOOL();
        // This setting is process-wide and has to come before the first start, which would
        // otherwise wait out the start delay.
        ZymoSetStartDelay(0);
    }
    void TearDown() override {
        for (WorkingSet* server : servers_) ZYMOShutdownHTTPServer(server);
    }
    // The record is a copy that ends with this call, so tests must look at server->StartRecord
    // afterwards, not at what they passed in. A failed start is only recorded here; callers check
    // for null before they use the handle.
    WorkingSet* Start(ZymoStartupRecord start) {
        WorkingSet* server = nullptr;
        EXPECT_EQ(ZYMOStartupHTTPServer(&start, &server), kStartOk);
        if (server != nullptr) servers_.push_back(server);
        return server;
    }
    void Stop(WorkingSet* server) {
        // Removed before the shutdown so that TearDown does not shut the same server down a second
        // time.
        std::erase(servers_, server);
        ZYMOShutdownHTTPServer(server);
    }

    std::vector<WorkingSet*> servers_;
};

// A record one size too long is refused just like a short one, so the size is no mere minimum. The
// third case has the right size and fails on its empty name alone.
TEST_F(ServerTest, BadStartRecordsAreRefused) {
    struct Case {
        const char* name;
        uint32_t size;
        const char* agent;
    } cases[] = {{"short record", 1578, "Agent"}, {"long record", 1580, "Agent"}, {"no name", kStartupRecordSize, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZymoStartupRecord start = Record(c.agent);
        start.Size = c.size;
        // The handle starts as a non-null pointer, so the null check below proves that the refused
        // start cleared it.
        WorkingSet* server = reinterpret_cast<WorkingSet*>(&start);
        EXPECT_EQ(ZYMOStartupHTTPServer(&start, &server), kStartBadRecord);
        EXPECT_EQ(server, nullptr);
    }
    EXPECT_EQ(ZymoInstanceCount(), 0);
    EXPECT_EQ(ZYMOShutdownHTTPServer(nullptr), 0);
}

TEST_F(ServerTest, APortRangeThatIsTakenEndsTheStartWithTheBindError) {
    int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(5555);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    ZymoStartupRecord start = Record("Agent");
    // Without the flag the proxy port is not tried first, and the preferred port and the range all
    // name 5555, so the start has no other port to fall back on.
    start.Flags = 0;
    start.PreferredPort = 5555;
    start.FirstPort = 5555;
    start.LastPort = 5555;
    WorkingSet* server = nullptr;
    // The system error number comes back unchanged, outside the ZymoStartResult values.
    EXPECT_EQ(ZYMOStartupHTTPServer(&start, &server), EADDRINUSE);
    EXPECT_EQ(server, nullptr);
    EXPECT_EQ(ZymoInstanceCount(), 0);
    close(holder);
}

TEST_F(ServerTest, StartBuildsTheFolderTreeAndRecordsTheAgent) {
    // With a usual mask of 022, a folder created with 0777 would also end up as 0755 and pass. A
    // mask of 0 shows the modes the server really asks for. The mask is process-wide, so it is
    // restored before the first ASSERT can leave the test.
    mode_t previous = umask(0);
    WorkingSet* server = Start(Record("MarketingName:Test"));
    umask(previous);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->Size, kWorkingSetSize);
    EXPECT_STREQ(server->Name, "TarvexHTTPServer");
    EXPECT_EQ(CurrentPort(server), kProxyPort);
    EXPECT_NE(server->ListenSocket, -1);
    EXPECT_STREQ(server->StartRecord->WBEMDirectory, "/var/spool/tarvex/wbem");
    EXPECT_STREQ(server->StartRecord->ExtensionBase, "/tmp");
    const std::string base = "/var/spool/tarvex/wbem";
    struct Folder {
        const char* name;
        mode_t mode;
    } folders[] = {{"", 0755}, {"/ini", 0755}, {"/cache", 0700}, {"/certs", 0755}, {"/homepage", 0755}, {"/log", 0700}};
    for (const Folder& folder : folders) {
        SCOPED_TRACE(folder.name);
        EXPECT_EQ(ModeOf(base + folder.name), folder.mode);
    }
    EXPECT_EQ(std::string(ZymoCertificateFolder()), base + "/certs");
    std::string bytes = ReadFile(base + "/VLMZYMD.CFG");
    // The agent file is a 144-byte header followed by 348 bytes for each agent, 492 bytes here.
    // The size is asserted first because the checks below read at fixed offsets.
    ASSERT_EQ(bytes.size(), 144u + 348u);
    EXPECT_EQ(U32At(bytes, 0), 144u);
    // The name sits 4 bytes into the record, at 144 + 4 = 148. The configuration id follows at
    // record offset 264 and the port at 268.
    EXPECT_STREQ(bytes.c_str() + 148, "MarketingName:Test");
    EXPECT_EQ(U32At(bytes, 144 + 264), server->ConfigurationId);
    EXPECT_EQ(U32At(bytes, 144 + 268), kProxyPort);
    char path[1024];
    ExtensionFileName(server, server->ConfigurationId, path, sizeof path);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(ModeOf(path), 0644u);
    // The server's own "/" extension is registered and saved.
    ASSERT_NE(server->Extensions, nullptr);
    EXPECT_STREQ(server->Extensions->Name, "/");
    EXPECT_EQ(server->Extensions->PropertiesCount, 4u);
    EXPECT_EQ(U32At(ReadFile(path), 0), 2036u);
    EXPECT_EQ(server->Registered, 0u);
}

TEST_F(ServerTest, TrailingSeparatorsOfTheFoldersAreDropped) {
    ZymoStartupRecord start = Record("Agent");
    // The literal ends in a backslash and a slash. Both must go, so trimming handles either
    // separator and does not stop after one.
    std::snprintf(start.WBEMDirectory, sizeof start.WBEMDirectory, "/var/spool/tarvex/other\\/");
    WorkingSet* server = Start(start);
    ASSERT_NE(server, nullptr);
    EXPECT_STREQ(server->StartRecord->WBEMDirectory, "/var/spool/tarvex/other");
    EXPECT_TRUE(fs::exists("/var/spool/tarvex/other/VLMZYMD.CFG"));
    EXPECT_TRUE(fs::is_directory("/var/spool/tarvex/other/cache"));
    EXPECT_STREQ(server->ClientCache, "/var/spool/tarvex/other/cache");
}

TEST_F(ServerTest, EveryConnectionGetsARequestThreadAndShutdownEndsThemInTime) {
    DisableScheduler();  // its own probes of the port would add connections
    WorkingSet* server = Start(Record("Agent"));
    ASSERT_NE(server, nullptr);
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(Connect(static_cast<uint16_t>(CurrentPort(server))));
    for (int fd : clients) ASSERT_GE(fd, 0);
    // The server accepts on a thread of its own, so a client can be connected before its request
    // is counted. The atomic load is needed because other threads change the counter.
    EXPECT_TRUE(WaitFor([&] { return __atomic_load_n(&server->ActiveRequests, __ATOMIC_ACQUIRE) == 3; }));
    int records = 0;
    for (ZymoClientRecord* client = server->Connections; client != nullptr; client = client->Next) ++records;
    EXPECT_EQ(records, 3);
    // Copied out before Stop, because the handle must not be read after the shutdown; the pool
    // count needs only this number.
    int root = static_cast<int>(server->PoolRoot);
    Stop(server);  // the clients are still connected; every request thread has ended
    EXPECT_EQ(VlmZymoPoolCount(root), 0);
    for (int fd : clients) {
        char byte;
        EXPECT_EQ(recv(fd, &byte, 1, 0), 0);  // closed by the server
        close(fd);
    }
    EXPECT_EQ(Connect(static_cast<uint16_t>(kProxyPort)), -1);
}

// Both records ask for the proxy port first. The first server gets it, so the second falls through
// to the agent range; swapping the two starts would swap the ports.
TEST_F(ServerTest, ASecondAgentTakesAnAgentPortAndWritesItsRecordLast) {
    WorkingSet* proxy = Start(Record("ProxyAgent"));
    WorkingSet* agent = Start(Record("OtherAgent"));
    ASSERT_NE(proxy, nullptr);
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(CurrentPort(proxy), kProxyPort);
    EXPECT_EQ(CurrentPort(agent), kAgentFirstPort);
    EXPECT_NE(proxy->ConfigurationId, agent->ConfigurationId);
    std::string bytes = ReadFile("/var/spool/tarvex/wbem/VLMZYMD.CFG");
    ASSERT_EQ(bytes.size(), 144u + 2 * 348u);
    EXPECT_STREQ(bytes.c_str() + 148, "ProxyAgent");
    EXPECT_EQ(U32At(bytes, 144 + 268), kProxyPort);
    // The second record starts at 144 + 348 = 492, so its name is at 496 and its port at 492 + 268
    // = 760.
    EXPECT_STREQ(bytes.c_str() + 144 + 348 + 4, "OtherAgent");
    EXPECT_EQ(U32At(bytes, 144 + 348 + 268), kAgentFirstPort);
    EXPECT_EQ(ZymoInstanceCount(), 2);
    int fd = Connect(static_cast<uint16_t>(kAgentFirstPort));
    EXPECT_GE(fd, 0);
    close(fd);
}

TEST_F(ServerTest, APortChangeRebindsWithoutEndingTheAcceptLoop) {
    DisableScheduler();  // on its next tick it would move the agent back to the free proxy port
    WorkingSet* server = Start(Record("Agent"));
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(CurrentPort(server), kProxyPort);
    ReconfigureHttpServer(server);
    // All three conditions are needed: the new port number alone does not show that a socket is
    // open again or that the reconfiguration has finished.
    EXPECT_TRUE(WaitFor([&] {
        return CurrentPort(server) == kAgentFirstPort && server->ListenSocket != -1 &&
               (server->StateFlags & kStateReconfiguring) == 0;
    }));
    EXPECT_EQ(Connect(static_cast<uint16_t>(kProxyPort)), -1);
    int fd = Connect(static_cast<uint16_t>(kAgentFirstPort));
    EXPECT_GE(fd, 0);
    // A connect can succeed from the listen queue alone. Only the rising request count shows that
    // the accept loop still takes connections on the new port.
    EXPECT_TRUE(WaitFor([&] { return __atomic_load_n(&server->ActiveRequests, __ATOMIC_ACQUIRE) == 1; }));
    close(fd);
    EXPECT_NE(server->ConnectionThread, 0u);
    // The extensions follow the port.
    EXPECT_STREQ(server->Extensions->Redirect, "/Proxy/127_0_0_1/49400");
    std::string bytes = ReadFile("/var/spool/tarvex/wbem/VLMZYMD.CFG");
    // The agent's record is still the first one in the file, with its port updated in place at the
    // same offset.
    EXPECT_EQ(U32At(bytes, 144 + 268), kAgentFirstPort);
}

// Written by the test and read by ResultProc while the server handles the request. It is set
// before the request is sent and changed only after the wait for no active requests.
uint32_t extensionResult = 0;
uint32_t ResultProc(IsapiECB*) { return extensionResult; }

// Reads the count under the event's own mutex, since server threads may signal it meanwhile.
// Reading does not consume a signal.
int32_t ShutdownSignals(WorkingSet* server) {
    pthread_mutex_lock(&server->ShutdownEvent->mutex);
    int32_t count = server->ShutdownEvent->count;
    pthread_mutex_unlock(&server->ShutdownEvent->mutex);
    return count;
}

TEST_F(ServerTest, OnTheProxyPortOnlyAProxyShutdownResultSignalsShutdown) {
    WorkingSet* server = Start(Record("Agent"));
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(CurrentPort(server), kProxyPort);
    VlmZymoConfigureUserOptions(server, "AnonymousAccess", "enabled");
    ZYMOIsapiExtension extension{};
    extension.Size = kIsapiExtensionSize;
    std::strcpy(extension.Name, "/RESULT");
    extension.HttpExtensionProc = ResultProc;
    ASSERT_EQ(ZYMORegisterIsapiExtension(server, &extension), kRegisterOk);
    // The signal count is never reset between cases, so the expected numbers are running totals.
    // The proxy shutdown case has to stay last; a case placed after it would start from 1.
    struct Case {
        uint32_t result;
        int32_t signals;
    } cases[] = {{kHseStatusSuccess, 0}, {kHseStatusShutdownServer, 0}, {kHseStatusShutdownProxy, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        extensionResult = c.result;
        int fd = Connect(static_cast<uint16_t>(kProxyPort));
        ASSERT_GE(fd, 0);
        const std::string request = "GET /RESULT/x HTTP/1.0\r\nTarvex-HTTPServerVersion: 4.5\r\n\r\n";
        ASSERT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
        char buffer[512];
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // Discards the response until the server closes the connection. After 5 seconds without
        // data recv returns -1, which ends the loop too, so a silent server cannot hang the test.
        while (recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        close(fd);
        // The count is read only after the request has ended; read earlier, a 0 could merely mean
        // that the signal had not been given yet.
        EXPECT_TRUE(WaitFor([&] { return __atomic_load_n(&server->ActiveRequests, __ATOMIC_ACQUIRE) == 0; }));
        EXPECT_EQ(ShutdownSignals(server), c.signals);
    }
}

TEST_F(ServerTest, AServerHoldingTooManyPoolsClosesNewConnections) {
    DisableScheduler();  // it would release the pools and clear the flag
    WorkingSet* server = Start(Record("Agent"));
    ASSERT_NE(server, nullptr);
    int root = static_cast<int>(server->PoolRoot);
    // The group is set back to kNewPoolGroup on each pass so that each allocation opens another
    // pool. The loop stops at one pool above the cap.
    while (VlmZymoPoolCount(root) < kPoolCapForConnections + 1) {
        PoolGroup group = kNewPoolGroup;
        VlmZymoCallocMemory(&root, &group, 1, 64, ZYMO_HERE);
    }
    int fd = Connect(static_cast<uint16_t>(CurrentPort(server)));
    ASSERT_GE(fd, 0);
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char byte;
    // A time-out would return -1, so 0 proves that the server closed the connection.
    EXPECT_EQ(recv(fd, &byte, 1, 0), 0);  // closed without a response
    close(fd);
    EXPECT_NE(server->StateFlags & kStateTooManyPools, 0u);
    EXPECT_EQ(server->ActiveRequests, 0u);
}

TEST_F(ServerTest, ATlsClientThatNeverHandshakesIsClosedAfterTheReceiveTimeouts) {
    WorkingSet* server = Start(Record("Agent"));
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(CurrentPort(server), kProxyPort);
    // The agent on 2301 runs the TLS listener with its own certificate; this client never handshakes.
    ASSERT_TRUE(WaitFor([&] { return __atomic_load_n(&server->SSLListenerThread, __ATOMIC_ACQUIRE) > 1; }));
    int fd = -1;
    // The condition stores the socket as it tries, so fd holds the successful connection
    // afterwards. Failed tries close their own socket inside Connect.
    ASSERT_TRUE(WaitFor([&] { return (fd = Connect(static_cast<uint16_t>(server->SSLPort))) >= 0; }));
    EXPECT_TRUE(WaitFor([&] { return __atomic_load_n(&server->ActiveRequests, __ATOMIC_ACQUIRE) == 1; }));
    // The TLS accept and the parser's first read each wait one receive timeout.
    timeval timeout{3 * kReceiveTimeoutSeconds, 0};
    // The server needs about two receive timeouts to give up; the third is margin, so that this
    // side does not time out first and return -1.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char byte;
    EXPECT_EQ(recv(fd, &byte, 1, 0), 0);  // closed by the server, not our own time-out
    close(fd);
    EXPECT_TRUE(WaitFor([&] { return __atomic_load_n(&server->ActiveRequests, __ATOMIC_ACQUIRE) == 0; }));
    int root = static_cast<int>(server->PoolRoot);
    Stop(server);                          // stops the TLS listener as well
    EXPECT_EQ(VlmZymoPoolCount(root), 0);  // both accept loops ended before the pools went
}

TEST_F(ServerTest, KeepLoadedShutdownKeepsThePoolsAndRunsOnce) {
    ZYMOBlockUnload();
    WorkingSet* server = Start(Record("Agent"));
    ASSERT_NE(server, nullptr);
    int root = static_cast<int>(server->PoolRoot);
    // Stop would drop the return value, which this test checks, so the server is taken off the
    // list by hand.
    std::erase(servers_, server);
    EXPECT_EQ(ZYMOShutdownHTTPServer(server), 0);
    EXPECT_GT(VlmZymoPoolCount(root), 0);
    // For a handle that was already shut down the result is not a count of live servers: it is
    // non-zero although the instance count below is 0.
    EXPECT_NE(ZYMOShutdownHTTPServer(server), 0);  // already shut down: nothing repeats
    EXPECT_EQ(ZymoInstanceCount(), 0);
    // Switched on by hand so that the check after ZYMOAllowUnload can show that the call turned it
    // off. That call also balances the ZYMOBlockUnload above, which would otherwise carry over
    // into later tests.
    ProcessDebugLogState().debugOn = true;
    ZYMOAllowUnload();
    EXPECT_FALSE(ProcessDebugLogState().debugOn);
    // The shutdown left the pools in place, so the test has to free them itself.
    VlmZymoFreePools(root, ZYMO_HERE);
}

TEST(ServerInterface, VerifyVersionComparesWithTheServedVersion) {
    // Asking for a newer version gives 1 and writes back the served one: 4.6 becomes 4.5. An
    // accepted request keeps the caller's numbers, as 1.1 shows. Names match regardless of case
    // but only as a whole, so the prefix "ZYMORegister" gives 3 like an unknown name.
    struct Case {
        uint32_t major;
        uint32_t minor;
        const char* name;
        int result;
        uint32_t majorAfter;
        uint32_t minorAfter;
    } cases[] = {
        {4, 5, nullptr, 0, 4, 5},
        {4, 6, nullptr, 1, 4, 5},
        {5, 0, "ZYMOStartupHTTPServer", 1, 4, 5},
        {4, 5, "ZYMORegisterArchive", 0, 4, 5},
        {1, 1, "zymoregisterarchive", 0, 1, 1},
        {4, 5, "ZYMOUnknown", 3, 4, 5},
        {4, 5, "ZYMORegister", 3, 4, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " " << (c.name ? c.name : "-"));
        // The call writes through both pointers, so it gets copies and the table stays unchanged.
        uint32_t major = c.major;
        uint32_t minor = c.minor;
        EXPECT_EQ(ZYMOVerifyVersion(&major, &minor, c.name), c.result);
        EXPECT_EQ(major, c.majorAfter);
        EXPECT_EQ(minor, c.minorAfter);
    }
}

TEST(ServerInterface, StackSizesUpTo65536AreIgnored) {
    // One working set serves all the cases, so their order matters: after 65537 has been stored,
    // an ignored size would leave 65537 and not 0x10000. No server is started; only StackSize is
    // set.
    WorkingSet server{};
    server.StackSize = kDefaultStackSize;
    struct Case {
        uint32_t size;
        uint32_t after;
    } cases[] = {{65536, 0x10000}, {1000, 0x10000}, {65537, 65537}, {128000, 128000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ZYMOSetIsapiStackSize(&server, c.size);
        EXPECT_EQ(server.StackSize, c.after);
    }
}

}  // namespace
