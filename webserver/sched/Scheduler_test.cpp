// Tests of the user cache purge and deletion, the closing of idle connections and the
// proxy's cleaning of the extension list.
#include "sched/Scheduler.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "config/ExtensionRegistry.h"
#include "core/MemoryPool.h"
#include "core/TestFiles.h"
#include "core/TestServer.h"
#include "core/TestSpool.h"
#include "core/HttpRequest.h"
#include "core/WorkingSet.h"
#include "login/AccessList.h"
#include "login/AclTestRecord.h"

namespace {

namespace fs = std::filesystem;

// Sets both access and modification time back, so that a test needn't wait for files to grow old.
void Age(const std::string& path, int seconds) {
    time_t when = time(nullptr) - seconds;
    OSSetFileTimes(path.c_str(), when, when);
}

// Every test gets a fresh folder with an empty cache and a server of its own rooted there. The
// server is freed before its folder is removed.
class SchedulerTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = FreshTestFolder("sched");
        wbem_ = folder_ + "/wbem";
        fs::create_directories(wbem_ + "/cache");
        server_ = MakeTestServer(wbem_);
    }
    void TearDown() override {
        FreeTestServer(server_);
        fs::remove_all(folder_);
    }
    std::vector<std::string> Tree(const std::string& under) const {
        std::vector<std::string> names;
        // The iterator lists a link to a folder but doesn't go into it, so the tree never shows
        // entries from behind a link. The names are sorted because the order of a directory walk
        // is not fixed.
        for (auto it = fs::recursive_directory_iterator(under); it != fs::recursive_directory_iterator(); ++it)
            names.push_back(fs::relative(it->path(), under).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string folder_;
    std::string wbem_;
    WorkingSet* server_ = nullptr;
};

// USER0001 holds only old entries and must go, links included. USER0002 has one new file, which
// saves the old one beside it too. USER03 is old but doesn't have the form of a cache name.
TEST_F(SchedulerTest, PurgeRemovesOnlyCachesWhoseFilesAreAllOld) {
    const std::string cache = wbem_ + "/cache";
    WriteFile(cache + "/USER0001/a.htm", "old");
    WriteFile(cache + "/USER0002/a.htm", "old");
    WriteFile(cache + "/USER0002/b.htm", "new");
    WriteFile(cache + "/USER03/a.htm", "old");  // not a user cache name
    WriteFile(folder_ + "/outside/keep.txt", "target");
    // Both links lead out of the cache. The purge must remove the links themselves and leave what
    // they point to.
    fs::create_symlink(folder_ + "/outside/keep.txt", cache + "/USER0001/link");
    fs::create_directory_symlink(folder_ + "/outside", cache + "/USER0001/dirlink");
    for (const char* path : {"/USER0001/a.htm", "/USER0002/a.htm", "/USER03/a.htm"}) Age(cache + path, 120);
    for (const char* path : {"/USER0001/link", "/USER0001/dirlink"}) {
        time_t when = time(nullptr) - 120;
        timespec times[2] = {{when, 0}, {when, 0}};
        // AT_SYMLINK_NOFOLLOW ages the link itself; without it the time of the target outside
        // would be changed and the link would still look new.
        utimensat(AT_FDCWD, (cache + path).c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    // Done after everything was put in the folder, because creating an entry renews the folder's
    // own modification time.
    Age(cache + "/USER0001", 120);
    // The entries are 120 seconds old against a limit of 60, far enough apart that a slow run
    // doesn't change the outcome.
    VlmZymoPurgeUserCache(server_, 60);
    EXPECT_EQ(Tree(cache),
              (std::vector<std::string>{"USER0002", "USER0002/a.htm", "USER0002/b.htm", "USER03", "USER03/a.htm"}));
    EXPECT_EQ(Tree(folder_ + "/outside"), (std::vector<std::string>{"keep.txt"}));
}

TEST_F(SchedulerTest, CacheDeletionKeepsTheSettingsAndSecrets) {
    const std::vector<std::string> kept = {"VLMZYMD.ACL", "VLMZYMD.CFG", "cert.pem", "file.pem"};
    // Run before each case, as the case before may have deleted part of the tree. It also puts the
    // settings files back, so each case checks them on its own.
    auto fill = [&] {
        for (const std::string& name : kept) WriteFile(wbem_ + "/" + name, "x");
        WriteFile(wbem_ + "/cache/USERAAAA/SBX/page.htm", "x");
        WriteFile(wbem_ + "/cache/USERAAAA/OTHER/page.htm", "x");
        WriteFile(wbem_ + "/cache/USERBBBB/SBX/page.htm", "x");
    };
    struct Case {
        const char* what;
        const char* name;
        bool allUsers;
        std::vector<std::string> cache;
    } cases[] = {
        {"one extension's folder of every user",
         "SBX",
         false,
         {"USERAAAA", "USERAAAA/OTHER", "USERAAAA/OTHER/page.htm", "USERBBBB"}},
        {"a name with a slash deletes nothing",
         "SBX/..",
         false,
         {"USERAAAA", "USERAAAA/OTHER", "USERAAAA/OTHER/page.htm", "USERAAAA/SBX", "USERAAAA/SBX/page.htm", "USERBBBB",
          "USERBBBB/SBX", "USERBBBB/SBX/page.htm"}},
        {"dot-dot deletes nothing",
         "..",
         false,
         {"USERAAAA", "USERAAAA/OTHER", "USERAAAA/OTHER/page.htm", "USERAAAA/SBX", "USERAAAA/SBX/page.htm", "USERBBBB",
          "USERBBBB/SBX", "USERBBBB/SBX/page.htm"}},
        {"every user cache", nullptr, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill();
        // The last case has a null name, so it must take this branch and never reach
        // VlmZymoDeleteCacheFiles.
        if (c.allUsers)
            VlmZymoDeleteUserCaches(server_);
        else
            VlmZymoDeleteCacheFiles(server_, c.name);
        EXPECT_EQ(Tree(wbem_ + "/cache"), c.cache);
        for (const std::string& name : kept) EXPECT_TRUE(fs::exists(wbem_ + "/" + name)) << name;
    }
}

// The first two cases lie on either side of the 10 second limit. The other two are far beyond it
// and stay open only because of received bytes or a TLS session.
TEST_F(SchedulerTest, IdleConnectionsAreClosedButNotTlsOnes) {
    struct Case {
        const char* what;
        int idleSeconds;
        uint32_t received;
        bool tls;
        bool closed;
    } cases[] = {
        {"silent for 11 seconds", 11, 0, false, true},
        {"silent for 5 seconds", 5, 0, false, false},
        {"has sent something", 30, 3, false, false},
        {"a TLS connection", 30, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int pair[2];
        // pair[0] plays the server's socket and pair[1] the client, so the test can see from the
        // peer's side whether the connection ended.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        HTTPRequest request{};
        request.Socket = pair[0];
        request.BytesReceived = c.received;
        // The code under test only compares Tls with null, so any address that isn't null will do;
        // it is never used as a session.
        request.Tls = c.tls ? reinterpret_cast<ssl_st*>(&request) : nullptr;
        ZymoRequestState state{nullptr, &request, "test", 1, static_cast<uint32_t>(time(nullptr) - c.idleSeconds)};
        server_->RequestStates = &state;
        CloseIdleConnections(server_);
        // The state is a local of this loop. It is taken off the server before it goes out of
        // scope, so that TearDown doesn't meet a dangling pointer.
        server_->RequestStates = nullptr;
        EXPECT_EQ(request.Socket == -1, c.closed);
        char byte;
        if (c.closed) {
            // A recv of 0 is the end of the stream. In this case pair[0] was already closed by the
            // call, which is why only the other branch closes it.
            EXPECT_EQ(recv(pair[1], &byte, 1, 0), 0) << "the peer sees the end";
        } else {
            close(pair[0]);
        }
        close(pair[1]);
        EXPECT_EQ(server_->Blocking, 0u);
    }
}

// An agent that is not the proxy, with nothing but the access list to watch.
void WatchOnlyTheAccessList(WorkingSet* server) {
    server->WBEMPort = 2301;
    server->Port = 49499;
    // Without a listening socket the tick skips both the sleep mode check and the closing of idle
    // connections.
    server->ListenSocket = -1;
    // Registered keeps the tick from sending a request to a proxy. The negative countdown then
    // stays as it is, and cleaning is left to a proxy, which this server isn't.
    server->Registered = 1;
    server->Countdown = -1;
    server->StateFlags |= kStateAutoDeleteUsersOff;
}

// Writes an access list of one record, owner-only.
void WriteAccessList(const std::string& path, const char* name) {
    const ZYMDUserGroup record = AclTestRecord(name, nullptr);
    std::string bytes(kAclSignature, kAclSignatureSize);
    bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // The mode is set each time, so a list written after the case that opened it to the group is
    // owner-only again.
    chmod(path.c_str(), 0600);
}

struct stat StatusOf(const std::string& path) {
    // Zeroed first, so a path that doesn't exist gives times of 0 and not leftovers from the
    // stack.
    struct stat status {};
    stat(path.c_str(), &status);
    return status;
}

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// File times come from a coarse clock: waits until a file changed now gets a change time
// other than the path's.
void WaitForTheFileClockToPass(const std::string& path, const std::string& probe) {
    const timespec then = StatusOf(path).st_ctim;
    do {
        // The probe is written anew on each turn and so gets the clock's present value. Once that
        // differs from the path's change time, a following change to the path will differ too.
        std::ofstream(probe, std::ios::trunc) << "x";
        usleep(1000);
    } while (StatusOf(probe).st_ctim == then);
    fs::remove(probe);
}

TEST_F(SchedulerTest, TheAccessListIsReadAgainWhenItsChangeTimeMoves) {
    WatchOnlyTheAccessList(server_);
    const std::string acl = wbem_ + "/" + kAclFileName;
    // The change keeps the modification time the file had.
    auto underOldTime = [&](const std::function<void()>& change) {
        // Putting the old modification time back proves that the stamp rests on the change time. A
        // program can set the former but not the latter, which moves with this very call.
        const timespec before = StatusOf(acl).st_mtim;
        change();
        const timespec times[2] = {before, before};
        utimensat(AT_FDCWD, acl.c_str(), times, 0);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* cachedAfter;  // null: the list is dropped
    };
    const Case cases[] = {
        {"new records", [&] { WriteAccessList(acl, "operator"); }, "operator"},
        {"a mode that lets the group write", [&] { chmod(acl.c_str(), 0620); }, nullptr},
        {"another file put in its place",
         [&] {
             // The new file gets the old one's modification time before the rename, so the swap
             // can't be told by that time either.
             WriteAccessList(acl + ".new", "user");
             const timespec before = StatusOf(acl).st_mtim;
             const timespec times[2] = {before, before};
             utimensat(AT_FDCWD, (acl + ".new").c_str(), times, 0);
             fs::rename(acl + ".new", acl);
         },
         "user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a list that holds only "administrator", read into the server, so
        // that its disappearance shows that the list was read again.
        WriteAccessList(acl, "administrator");
        VlmZymoReadACL(server_);
        ASSERT_TRUE(LookUpAccessRecord(server_, "administrator", nullptr, nullptr));
        AccessListStamp seen;
        // Tick 0 only notes the stamp, and tick 1 finds it unchanged. Neither reads the list, so
        // the reading checked below is that of tick 2.
        SchedulerTick(server_, 0, &seen);
        SchedulerTick(server_, 1, &seen);
        // Without this wait the change could fall into the same step of the file clock as the
        // first writing; the stamps would be equal and the test would fail by chance.
        WaitForTheFileClockToPass(acl, wbem_ + "/probe");
        underOldTime(c.change);
        SchedulerTick(server_, 2, &seen);
        EXPECT_EQ(LookUpAccessRecord(server_, "administrator", nullptr, nullptr), false);
        if (c.cachedAfter != nullptr)
            EXPECT_TRUE(LookUpAccessRecord(server_, c.cachedAfter, nullptr, nullptr));
        else
            EXPECT_EQ(server_->AccessList, nullptr);
    }
}

// Returns a listening socket, or -1 when the port can't be had; the caller checks this before
// going on.
int Listen(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(SchedulerTest, CleaningTheProxysExtensionList) {
    REQUIRE_ISOLATED_SPOOL();  // binds ports of the agent range in a network of its own
    std::vector<int> listeners;
    // 49403 is left out on purpose: with no listener there, its record becomes the ghost.
    for (uint16_t port : {2301, 49400, 49401, 49402}) listeners.push_back(Listen(port));
    for (int fd : listeners) ASSERT_GE(fd, 0);
    struct Row {
        const char* name;
        const char* port;
    } rows[] = {
        {"/", "2301"},   {"/SBX-QN", "2301"},                   // a "/" with another name stays
        {"/", "49400"},  {"/A", "49400"},                       // the pair of an agent stays
        {"/B", "49401"},                                        // no partner: removed
        {"/", "49402"},  {"/C", "49402"},     {"/D", "49402"},  // a duplicate of another name: removed
        {"/E", "49403"},                                        // nobody on the port: a ghost
    };
    int root = static_cast<int>(server_->PoolRoot);
    PoolGroup group = server_->PoolGroup;
    // Appends through a pointer to the last Next field, so the list keeps the order of the rows.
    // That order decides the result, since of two duplicates the later one is removed.
    ZYMOIsapiReference** tail = &server_->Extensions;
    for (const Row& row : rows) {
        auto* e = VlmZymoCallocRecord<ZYMOIsapiReference>(&root, &group, ZYMO_HERE);
        std::snprintf(e->Name, sizeof e->Name, "%s", row.name);
        std::snprintf(e->HostInetPort, sizeof e->HostInetPort, "%s", row.port);
        *tail = e;
        tail = &e->Next;
    }
    // First "/E" goes as a ghost, then "/D" as a duplicate of "/C", and last "/B", alone on its
    // port. Port 49402 keeps its pair only because "/D" is gone before the records are counted.
    EXPECT_EQ(cleanUpIsapiList(server_), 1);
    std::vector<std::string> left;
    for (ZYMOIsapiReference* e = server_->Extensions; e != nullptr; e = e->Next)
        left.push_back(std::string(e->Name) + "@" + e->HostInetPort);
    EXPECT_EQ(left, (std::vector<std::string>{"/@2301", "/SBX-QN@2301", "/@49400", "/A@49400", "/@49402", "/C@49402"}));
    // A second run over the cleaned list must find nothing, so the cleaning settles at once and
    // doesn't wear the list down tick by tick.
    EXPECT_EQ(cleanUpIsapiList(server_), 0) << "nothing more to remove";
    for (int fd : listeners) close(fd);
}

}  // namespace
