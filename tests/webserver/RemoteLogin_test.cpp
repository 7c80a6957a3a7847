// The server's remote login over TLS: agent A is a harness process on 2301/2381 with TavSetup's
// access list; agent B is the server core started in this program after it, with A's certificate
// in its certificate folder. The machine's name is mapped to 127.0.0.2 in the namespace's own
// hosts file, and A's certificate carries that name.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HarnessAgent.h"
#include "core/DebugLog.h"
#include "core/TestFiles.h"
#include "core/TestSpool.h"
#include "core/StartupRecord.h"
#include "http/ZymoServer.h"
#include "proxy/Proxy.h"

namespace {

namespace fs = std::filesystem;
using harness_agent::Agent;

// Logs in from agent B, running inside this program, to agent A in a process of its own, and
// checks each outcome by return code, by A's request log and by B's debug file. SetUp must keep
// its order: the hosts file and access list come before A, A's certificate before its second
// start, and B last, while A holds port 2301. TearDown undoes as much of this as SetUp reached.
const std::string kWbem = "/var/spool/tarvex/wbem";
const std::string kPassword = "s&e=c+r%t";  // each of these would break an unencoded form body

// Runs a program with its standard output discarded and waits for it. The result is its exit
// status, 127 when it could not be executed, or -1 when a signal ended it.
int RunProgram(const std::vector<std::string>& words) {
    pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Probes by connecting and closing at once, so the server sees a short connection without a
// request.
bool Listening(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return up;
}

// Counts newlines, so an unfinished last line is left out; the test only compares two counts of
// one file.
size_t Lines(const std::string& path) {
    std::string text = ReadFile(path);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class RemoteLoginTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_ISOLATED_SPOOL();
        utsname names{};
        ASSERT_EQ(uname(&names), 0);
        host_ = names.nodename;
        work_ = fs::temp_directory_path() / ("remote-login-" + std::to_string(getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_ / "a");
        fs::create_directories(work_ / "b");
        std::ofstream(work_ / "a" / "vlmlogin.htm") << "login page\n";
        std::ofstream(work_ / "hosts") << "127.0.0.1 localhost\n127.0.0.2 " << host_ << "\n";
        ASSERT_EQ(::mount((work_ / "hosts").c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0)
            << std::strerror(errno);
        // TearDown also runs after a failed SetUp; the flag limits the unmount to a mount that was
        // made.
        mounted_ = true;

        const char* bin = std::getenv("VLM_BIN_DIR");
        const std::string setup = std::string(bin != nullptr ? bin : ".") + "/TavSetup";
        ASSERT_EQ(RunProgram({setup, "-pA:" + kPassword}), 6);

        // A's first start makes its certificate; at its second it builds the agents' CA file with it.
        StartAgentA();
        // An ASSERT inside StartAgentA returns from that method only, so SetUp has to ask whether
        // it failed.
        if (HasFatalFailure()) return;
        // Destroying the Agent stops A and waits for its exit, which frees 2301 for the second
        // start.
        agent_.reset();
        fs::create_directories(kWbem + "/certs");
        fs::copy_file(kWbem + "/cert.pem", kWbem + "/certs/agenta.pem", fs::copy_options::overwrite_existing);
        StartAgentA();
        if (HasFatalFailure()) return;

        ZymoStartupRecord start{};
        start.Size = kStartupRecordSize;
        start.Flags = kStartTryProxyPortFirst;
        std::snprintf(start.ZYMOName, sizeof start.ZYMOName, "%s", "AgentB");
        std::snprintf(start.ExtensionBase, sizeof start.ExtensionBase, "%s", (work_ / "b").c_str());
        ASSERT_EQ(ZYMOStartupHTTPServer(&start, &b_), 0);
        // A already holds 2301, so B has to settle for a port of the upper range.
        ASSERT_EQ(CurrentPort(b_), 49400u);

        debugFile_ = (work_ / "debug.txt").string();
        // Kept so that TearDown can restore the mask; this test then turns on all 32 category
        // bits, which makes the later search for secrets cover as much output as possible.
        saved_ = ProcessDebugLogState().categoryMask;
        VlmZymoDebugStart(nullptr, debugFile_.c_str(), -1);
        ProcessDebugLogState().categoryMask = 0xFFFFFFFFu;
    }
    void TearDown() override {
        if (b_ != nullptr) {
            VlmZymoDebugStop();
            ProcessDebugLogState().categoryMask = saved_;
            ZYMOSignalShutdown(b_);
            ZYMOShutdownHTTPServer(b_);
        }
        agent_.reset();
        if (mounted_) ::umount2("/etc/hosts", 0);
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }
    void StartAgentA() {
        fs::path here = fs::current_path();
        // The child inherits the working directory when the constructor forks, so the old one can
        // be restored as soon as the constructor returns.
        fs::current_path(work_ / "a");  // A's extension base
        agent_ = std::make_unique<Agent>("AgentA", std::vector<std::string>{"--option", "AnonymousAccess=disabled",
                                                                            "--option", "RequestLogging=enabled"});
        fs::current_path(here);
        ASSERT_TRUE(agent_->Started());
        ASSERT_EQ(agent_->port(), 2301u);
        // The start line reports only 2301, so the TLS port is polled separately, 300 times 100 ms
        // or about 30 seconds, with a final probe below.
        for (int i = 0; i < 300 && !Listening(2381); ++i) usleep(100 * 1000);
        ASSERT_TRUE(Listening(2381));
    }
    // On entry length is the size of the token buffer and the call overwrites it, so it must be
    // set again before each login.
    int Login(const std::string& user, const std::string& password, char* token, uint32_t* length) {
        return ZYMORemoteTavLogin(b_, host_.c_str(), user.c_str(), password.c_str(), token, length);
    }

    std::string host_;
    fs::path work_;
    bool mounted_ = false;
    std::unique_ptr<Agent> agent_;
    WorkingSet* b_ = nullptr;
    std::string debugFile_;
    uint32_t saved_ = 0;
};

TEST_F(RemoteLoginTest, LogsInToTheAgentOverTlsAndOut) {
    const std::string requests = kWbem + "/log/CONFIG.LOG";
    char token[256] = {};
    uint32_t length = sizeof token;
    ASSERT_EQ(Login("administrator", kPassword, token, &length), kRemoteLoginDone) << ReadFile(requests);
    const std::string cookie = token;
    EXPECT_EQ(cookie.rfind("Tarvex-ZYMD=", 0), 0u) << cookie;
    EXPECT_EQ(length, cookie.size());
    // The entry in A's log shows that the login really went to A.
    EXPECT_NE(ReadFile(requests).find("POST /proxy/ssllogin"), std::string::npos) << ReadFile(requests);

    length = sizeof token;
    EXPECT_EQ(Login("administrator", "wrong", token, &length), kRemoteLoginRefused);

    // Too long for the login: refused before anything is sent.
    const size_t before = Lines(requests);
    EXPECT_EQ(Login(std::string(60, 'u'), std::string(200, 'p'), token, &length), kRemoteLoginTooLong);
    // An unchanged line count shows that no request reached A.
    EXPECT_EQ(Lines(requests), before);

    char small[10] = {};
    length = sizeof small;
    EXPECT_EQ(Login("administrator", kPassword, small, &length), kRemoteLoginBufferTooSmall);
    EXPECT_GT(length, sizeof small);
    // On success length leaves out the terminating NUL; for a buffer too small it is the size
    // needed, NUL included, hence one more than the cookie.
    EXPECT_EQ(length, cookie.size() + 1);

    EXPECT_EQ(ZYMORemoteTavLogout(b_, host_.c_str()), 0);

    // The log is stopped before its file is read and searched.
    VlmZymoDebugStop();
    const std::string debug = ReadFile(debugFile_);
    // Without this check an empty file would pass the three searches below.
    EXPECT_NE(debug.find("ZYMORemoteTavLogin"), std::string::npos) << "the debug file was written";
    EXPECT_EQ(debug.find(kPassword), std::string::npos);
    EXPECT_EQ(debug.find(FormValue(kPassword)), std::string::npos);
    // The prefix "Tarvex-ZYMD=" has 12 characters, so this looks for the cookie's value alone,
    // which would also be found if logged without its name.
    EXPECT_EQ(debug.find(cookie.substr(12)), std::string::npos);
}

}  // namespace
