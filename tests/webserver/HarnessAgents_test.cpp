// Agents of one machine: harness processes record themselves in VLMZYMD.CFG,
// take distinct ports and extension ids, accept connections and stop in time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/TestSpool.h"
#include "HarnessAgent.h"
#include "core/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using harness_agent::Agent;

// Starts real agents and looks at them from outside: through the files they leave in the spool
// directory, over loopback connections, and by the exit status that Stop() returns. A test waits
// for Started() before it uses an agent's port or id. The agents share port 2301 and one spool, so
// the expected ports and file sizes hold only while no other agent runs there.
constexpr const char* kConfigFile = "/var/spool/tarvex/wbem/VLMZYMD.CFG";

// Gives a connected socket that the caller must close, or -1 when nobody listens; the failed
// socket is closed here, so a caller may retry in a loop.
int Connect(unsigned port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

class AgentsTest : public testing::Test {
protected:
    void SetUp() override { REQUIRE_ISOLATED_SPOOL(); }
};

TEST_F(AgentsTest, TwoAgentsShareTheAgentFileWithTheLastWriterLast) {
    Agent proxy("FirstAgent");
    ASSERT_TRUE(proxy.Started());
    // Started only after the first agent has reported its port, which settles who gets 2301 and
    // whose record comes first.
    Agent agent("SecondAgent");
    ASSERT_TRUE(agent.Started());
    EXPECT_EQ(proxy.port(), 2301u);
    EXPECT_GE(agent.port(), 49400u);
    EXPECT_LE(agent.port(), 49500u);
    EXPECT_NE(proxy.id(), agent.id());

    std::string bytes = ReadFile(kConfigFile);
    // A 144-byte header and one 348-byte record per agent: 144 + 2 * 348 = 840 bytes. Within a
    // record the name is at 4 and the port at 268, so the second agent's port is read at 144 + 348
    // + 268 = 760.
    ASSERT_EQ(bytes.size(), 144u + 2 * 348u);
    EXPECT_EQ(U32At(bytes, 0), 144u);
    EXPECT_EQ(U32At(bytes, 144), 348u);
    EXPECT_STREQ(bytes.c_str() + 144 + 4, "FirstAgent");
    EXPECT_EQ(U32At(bytes, 144 + 268), 2301u);
    EXPECT_STREQ(bytes.c_str() + 144 + 348 + 4, "SecondAgent");
    EXPECT_EQ(U32At(bytes, 144 + 348 + 268), agent.port());
    EXPECT_TRUE(fs::exists("/var/spool/tarvex/wbem/EX" + proxy.id() + ".CFG"));
    EXPECT_TRUE(fs::exists("/var/spool/tarvex/wbem/EX" + agent.id() + ".CFG"));

    for (unsigned port : {proxy.port(), agent.port()}) {
        SCOPED_TRACE(port);
        int fd = Connect(port);
        EXPECT_GE(fd, 0);
        close(fd);
    }
    EXPECT_EQ(agent.Stop(), 0);
    EXPECT_EQ(proxy.Stop(), 0);
}

TEST_F(AgentsTest, ParallelStartsNeverShareAnExtensionId) {
    constexpr int kAgents = 6;
    std::vector<std::unique_ptr<Agent>> agents;
    // All six are launched before the first wait, so their starts overlap; waiting in this loop
    // would run them one after another. The pointers keep each Agent in place, since destroying a
    // copy would stop its process.
    for (int i = 0; i < kAgents; ++i) agents.push_back(std::make_unique<Agent>("Parallel" + std::to_string(i)));
    std::set<std::string> ids;
    std::set<unsigned> ports;
    for (auto& agent : agents) {
        ASSERT_TRUE(agent->Started());
        ids.insert(agent->id());
        ports.insert(agent->port());
    }
    EXPECT_EQ(ids.size(), static_cast<size_t>(kAgents));
    EXPECT_EQ(ports.size(), static_cast<size_t>(kAgents));
    // Which of the six wins 2301 is left open; exactly one must.
    EXPECT_EQ(ports.count(2301), 1u);
    int files = 0;
    for (const auto& entry : fs::directory_iterator("/var/spool/tarvex/wbem"))
        if (entry.path().filename().string().rfind("EX", 0) == 0) ++files;
    EXPECT_EQ(files, kAgents);
    EXPECT_EQ(ReadFile(kConfigFile).size(), 144u + kAgents * 348u);
    for (auto& agent : agents) EXPECT_EQ(agent->Stop(), 0);
}

TEST_F(AgentsTest, ShutdownEndsEveryConnection) {
    Agent agent("Agent");
    ASSERT_TRUE(agent.Started());
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(Connect(agent.port()));
    for (int fd : clients) ASSERT_GE(fd, 0);
    // connect() succeeds as soon as the kernel queues the connection; the pause gives the agent
    // time to accept all three, so that the shutdown meets open connections.
    usleep(200 * 1000);
    EXPECT_EQ(agent.Stop(), 0);
    for (int fd : clients) {
        char byte;
        // 0 is an orderly close and -1 a reset; either ends the connection, and only a received
        // byte fails.
        EXPECT_LE(recv(fd, &byte, 1, 0), 0);
        close(fd);
    }
    EXPECT_EQ(Connect(agent.port()), -1);
}

TEST_F(AgentsTest, TheDummyExtensionAnswersWithWhatItReceived) {
    Agent agent("Agent", {"--option", "AnonymousAccess=enabled"});
    ASSERT_TRUE(agent.Started());
    int fd = Connect(agent.port());
    ASSERT_GE(fd, 0);
    const std::string request =
        "GET /ECHO/page?q=1 HTTP/1.0\r\nHost: 127.0.0.1\r\nTarvex-HTTPServerVersion: 4.5\r\n\r\n";
    ASSERT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string answer;
    char chunk[512];
    // The answer may come in pieces, so this reads until the server closes. If it stays open, the
    // ten-second receive time-out ends the loop and the checks run on what has arrived.
    for (ssize_t got; (got = recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, static_cast<size_t>(got));
    close(fd);
    // rfind from position 0 tests for a prefix without searching the rest.
    EXPECT_EQ(answer.rfind("HTTP/1.0 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("query=q=1\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("path=/ECHO/page\n"), std::string::npos) << answer;
    EXPECT_EQ(agent.Stop(), 0);
}

TEST_F(AgentsTest, AnAgentTakesTheProxyPortWhenTheProxyGoesAway) {
    Agent proxy("FirstAgent");
    ASSERT_TRUE(proxy.Started());
    Agent agent("SecondAgent");
    ASSERT_TRUE(agent.Started());
    ASSERT_EQ(proxy.port(), 2301u);
    EXPECT_EQ(proxy.Stop(), 0);
    // The scheduler sees port 2301 free and moves the agent there within a few ticks.
    auto end = Clock::now() + std::chrono::seconds(5);
    int fd = -1;
    // Stop() has already reaped the proxy, so a successful connection must come from another
    // process. Tries every 100 ms until the five seconds are over.
    while (fd < 0 && Clock::now() < end) {
        fd = Connect(2301);
        if (fd < 0) usleep(100 * 1000);
    }
    EXPECT_GE(fd, 0) << "nobody took port 2301";
    if (fd >= 0) close(fd);
    EXPECT_EQ(agent.Stop(), 0);
}

TEST_F(AgentsTest, AConnectionThatSendsNothingIsClosedByTheScheduler) {
    Agent agent("Agent");
    ASSERT_TRUE(agent.Started());
    int fd = Connect(agent.port());
    ASSERT_GE(fd, 0);
    // Our own limit lies far past the scheduler's: a time-out of ours fails the receive.
    timeval timeout{120, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    auto start = Clock::now();
    char byte;
    // Only an orderly close gives 0; our own time-out or a reset gives -1.
    EXPECT_EQ(recv(fd, &byte, 1, 0), 0);
    // Not before its ten idle seconds.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count(), 9);
    close(fd);
    EXPECT_EQ(agent.Stop(), 0);
}

}  // namespace
