#include "client/Discovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/HttpClient.h"
#include "client/ScriptedServer.h"
#include "core/MemoryPool.h"
#include "core/TestSpool.h"
#include "http/RequestTestFixture.h"

namespace {

// A field of a packed entry as a value (gtest binds references).
template <typename T>
T Value(T field) {
    // The packed field is read into an ordinary variable first, so the reference gtest takes is to
    // an aligned temporary and not into the packed entry.
    return field;
}

// The per-address arrays hold one element each, so the 0 that the tests pass as address picks that
// element and is not an IP address.
class DiscoveryTest : public RequestTest {
protected:
    // The base fixture runs first because server_ and root_ are used from here on.
    void SetUp() override {
        RequestTest::SetUp();
        // The limits are one object shared by the whole process, so the old values are kept and
        // put back in TearDown; otherwise the short timeout would reach into other tests.
        saved_ = ClientLimitsInUse();
        ClientLimitsInUse().ReceiveTimeoutSeconds = 1;
        // The allocator takes root and group by address, so it is handed local copies and the
        // fixture's own values stay as they are.
        int root = root_;
        PoolGroup group = server_->PoolGroup;
        server_->AddressCount = 1;
        server_->HostNetIp = OSInetAddr("127.0.0.2");
        server_->NotifyFlags = static_cast<uint32_t*>(VlmZymoCallocMemory(&root, &group, 1, 4, ZYMO_HERE));
        server_->DiscoveryTables = static_cast<void**>(VlmZymoCallocMemory(&root, &group, 1, sizeof(void*), ZYMO_HERE));
        server_->ManagementServers =
            static_cast<void**>(VlmZymoCallocMemory(&root, &group, 1, sizeof(void*), ZYMO_HERE));
        // The tests count on this block starting out zeroed: a Kind of 0 marks an entry as unused.
        server_->DiscoveryTables[0] =
            VlmZymoCallocMemory(&root, &group, kDiscoveryEntries, sizeof(DiscoveryEntry), ZYMO_HERE);
        table_ = DiscoveryTableOf(server_, 0);
    }
    void TearDown() override {
        ClientLimitsInUse() = saved_;
        RequestTest::TearDown();
    }
    // Fills one entry as an active member heard just now, with a 60 second interval and the
    // default 5 retries. It has missed nothing, so a test needs to change only the field it is
    // about.
    DiscoveryEntry& Device(int index, const char* id, const char* name) {
        DiscoveryEntry& e = table_[index];
        e.Kind = kDiscoveryMember | 1;
        // Eight hexadecimal digits on purpose: the value turns up unchanged as "1=5A5A0001" in the
        // notification body.
        e.StartTime = 0x5A5A0001;
        e.Interval = 60;
        std::snprintf(e.DeviceId, sizeof e.DeviceId, "%s", id);
        std::snprintf(e.DeviceName, sizeof e.DeviceName, "%s", name);
        e.LastHeard = static_cast<uint32_t>(time(nullptr));
        e.Retries = kDefaultRetries;
        e.State = kDeviceActive;
        return e;
    }
    // Puts an active manager at the head of the list of address 0. The block belongs to the
    // server's pool group, so no test frees it itself.
    ManagementServerEntry* Manager(uint16_t port, const char* data) {
        int root = root_;
        PoolGroup group = server_->PoolGroup;
        auto* m = VlmZymoCallocRecord<ManagementServerEntry>(&root, &group, ZYMO_HERE);
        std::snprintf(m->HostName, sizeof m->HostName, "%s", "manager");
        const uint32_t address = OSInetAddr("127.0.0.2");
        // Copied as the bytes lie in memory, so Address[0] is 127 and Address[3] is 2 whatever the
        // byte order of the machine.
        std::memcpy(m->Address, &address, 4);
        m->Port = port;
        std::snprintf(m->Url, sizeof m->Url, "%s", "/notify");
        m->Flags = kManagementServerActive;
        std::snprintf(m->Data, sizeof m->Data, "%s", data);
        // The old head is linked in before the head is replaced, or the rest of the list would be
        // lost.
        m->Next = static_cast<ManagementServerEntry*>(server_->ManagementServers[0]);
        server_->ManagementServers[0] = m;
        return m;
    }
    // A port nothing listens on.
    static uint16_t ClosedPort() {
        // The port is read while the probe still exists; the probe is destroyed on return, which
        // leaves the port without a listener.
        ScriptedServer probe(ScriptedServer::Answer(""));
        return probe.Port();
    }

    ClientLimits saved_;
    DiscoveryEntry* table_ = nullptr;
};

TEST_F(DiscoveryTest, EntryMissedMoreThanTwiceItsRetriesIsCleared) {
    DiscoveryEntry& old = Device(7, "old", "gone");
    // Twenty minutes at one pass a minute is 20 missed, more than twice the 5 retries (10), so the
    // entry goes. The 6 missed by the other entry lie between 5 and 10.
    old.LastHeard = static_cast<uint32_t>(time(nullptr)) - 20 * 60;
    DiscoveryEntry& late = Device(9, "late", "slow");
    late.LastHeard = static_cast<uint32_t>(time(nullptr)) - 6 * 60;  // 6 missed: offline, kept
    VlmZymoBroadcastAndNotifyServer(server_, nullptr, nullptr, 0, true);
    EXPECT_EQ(Value(table_[7].Kind), 0u);
    // A cleared entry is not all zero: its retry count is set to the default again, ready for the
    // next device at that address.
    EXPECT_EQ(Value(table_[7].Retries), kDefaultRetries);
    EXPECT_EQ(Value(table_[7].LastAged), 0u);
    EXPECT_EQ(Value(table_[9].State), kDeviceOffline);
    EXPECT_NE(Value(table_[9].LastAged), 0u);
}

TEST_F(DiscoveryTest, EmptyTablesChangeNothingAndTheNotifierEndsAtOnce) {
    // A byte copy of all 256 entries, so that a change to any field of any entry shows up in the
    // comparison below.
    std::vector<char> before(reinterpret_cast<char*>(table_), reinterpret_cast<char*>(table_ + kDiscoveryEntries));
    auto began = std::chrono::steady_clock::now();
    VlmZymoBroadcastAndNotifyServer(server_, 0);
    // Well before a request that waits for a notifier would give up.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(kNotifierWaitPolls * 10));
    EXPECT_EQ(std::memcmp(before.data(), table_, before.size()), 0);
    EXPECT_EQ(server_->NotifyFlags[0], 0u);
    EXPECT_EQ(server_->NotifierThread, 0u);
    // The text buffer stays with the server after the notifier has ended, so its size can be
    // checked here.
    ASSERT_NE(server_->NotifyText, nullptr);
    EXPECT_EQ(VlmZymoBlockSize(server_->NotifyText) >= kNotifyBufferSize, true);
}

TEST_F(DiscoveryTest, MasterPostsTheTableToAnApprovedServer) {
    ScriptedServer listener(ScriptedServer::Answer("HTTP/1.0 200 OK\r\nContent-length: 0\r\n\r\n"));
    Device(2, "self&id", "my box");  // the last number of this server's address: it is the master
    Device(5, "other", "");
    ManagementServerEntry* manager = Manager(listener.Port(), "server=approved");
    uint32_t period = 0;
    VlmZymoBroadcastAndNotifyServer(server_, &period, nullptr, 0, true);
    EXPECT_EQ(server_->NotifyFlags[0], kNotifyMaster + 2);
    // The caller's word starts at 0 and ends equal to the 60 second interval that both devices
    // were given.
    EXPECT_EQ(period, 60u);
    auto requests = listener.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("POST /notify HTTP/1.0\r\n", 0), 0u);
    EXPECT_NE(requests[0].find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    const std::string body = requests[0].substr(requests[0].find("\r\n\r\n") + 4);
    // Keys start again at 0 for each device. "self&id" is encoded as self%26id and "my box" as
    // my+box, while the empty name of the second device leaves key 5 out. The address is the
    // server's with the entry's index as last number, so index 5 gives 127.0.0.5.
    EXPECT_EQ(body, "0=self%26id&1=5A5A0001&2=1&3=127.0.0.2&5=my+box&6=1&0=other&1=5A5A0001&2=1&3=127.0.0.5\r\n");
    // The outcome is written back into the manager's own list entry: the HTTP status and the time.
    EXPECT_EQ(manager->Status, 200u);
    EXPECT_NE(manager->Time, 0u);
}

TEST_F(DiscoveryTest, NotMasterNotifiesNobody) {
    ScriptedServer listener(ScriptedServer::Answer("HTTP/1.0 200 OK\r\n\r\n"));
    // Entry 2 stays unused here, so this server is not the master, and even an approved manager
    // hears nothing.
    Device(4, "first", "");  // a master of another address
    Manager(listener.Port(), "server=approved");
    VlmZymoBroadcastAndNotifyServer(server_, 0);
    EXPECT_EQ(server_->NotifyFlags[0], 0u);
    EXPECT_TRUE(listener.Requests().empty());
}

TEST_F(DiscoveryTest, PendingServerThatDoesNotAnswer) {
    struct Case {
        bool autoDisable;
        const char* data;
    };
    // With the automatic disabling on, the "server=" item is taken out of its place and added at
    // the end as disabled, and the other items keep their order. With it off, the text stays as it
    // was.
    const Case cases[] = {
        {true, "a=1;b=2;server=disabled"},
        {false, "a=1;server=pending;b=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoDisable);
        // Drops the manager of the round before, so that only the new one is contacted.
        server_->ManagementServers[0] = nullptr;
        Device(2, "self", "");
        server_->StateFlags = c.autoDisable ? uint32_t{kStateAutoDisableServer} : 0u;
        ManagementServerEntry* manager = Manager(ClosedPort(), "a=1;server=pending;b=2");
        VlmZymoBroadcastAndNotifyServer(server_, 0);
        EXPECT_STREQ(manager->Data, c.data);
        // No HTTP answer came, so there is no status to record.
        EXPECT_EQ(manager->Status, 0u);
    }
}

TEST_F(DiscoveryTest, UnapprovedServerIsNotPosted) {
    ScriptedServer listener(ScriptedServer::Answer("HTTP/1.0 200 OK\r\n\r\n"));
    // This server is the master here, so it is the registration state alone that holds the request
    // back.
    Device(2, "self", "");
    Manager(listener.Port(), "server=disabled");
    VlmZymoBroadcastAndNotifyServer(server_, 0);
    EXPECT_TRUE(listener.Requests().empty());
}

TEST_F(DiscoveryTest, NotifyBodyStopsAtItsBuffer) {
    // Each "&" grows to three characters when encoded, so one device needs at least 60 + 180 = 240
    // bytes. All 256 need over 61440, more than the 48128 of the buffer, which forces the cut.
    for (int i = 0; i < kDiscoveryEntries; ++i) Device(i, std::string(60, 'i').c_str(), std::string(60, '&').c_str());
    std::vector<char> buffer(kNotifyBufferSize);
    size_t length = BuildNotifyBody(server_, 0, 900, buffer.data(), buffer.size());
    // Strictly less, because the zero byte has to fit into the buffer as well.
    EXPECT_LT(length, kNotifyBufferSize);
    const std::string body(buffer.data());
    EXPECT_EQ(body.size(), length);
    // The closing line end is there even when devices had to be left out, and no empty field
    // remains between two separators.
    EXPECT_EQ(body.substr(body.size() - 2), "\r\n");
    EXPECT_EQ(body.find("&&"), std::string::npos);
}

TEST_F(DiscoveryTest, WaitingRequestGivesUpAfterFiveHundredPolls) {
    // No thread stands behind this number, so nothing sets the word back to 0 and the call has to
    // wait out all 500 polls of 10 ms, which is 5 seconds.
    server_->NotifierThread = 77;  // a notifier that never ends
    auto began = std::chrono::steady_clock::now();
    VlmZymoBroadcastAndNotifyServer(server_, 0);
    auto took = std::chrono::steady_clock::now() - began;
    EXPECT_GE(took, std::chrono::milliseconds(kNotifierWaitPolls * 10));
    // Giving up also clears the word, so the next request does not wait for the same notifier
    // again.
    EXPECT_EQ(server_->NotifierThread, 0u);
}

TEST_F(DiscoveryTest, CountdownWord) {
    int32_t countdown = 3;
    VlmZymoBroadcastAndNotifyServer(server_, nullptr, &countdown, 0, true);
    EXPECT_EQ(countdown, 1) << "one less from the request and one from the notifier";
    // A negative word is not counted down, neither by the request nor by the notifier.
    countdown = -1;
    VlmZymoBroadcastAndNotifyServer(server_, nullptr, &countdown, 0, true);
    EXPECT_EQ(countdown, -1);
}

TEST_F(DiscoveryTest, VerifyAgentOnPortAsksTheAgentByName) {
    struct Case {
        const char* answer;
        int result;
    };
    const Case cases[] = {{"HTTP/1.0 200 OK\r\n\r\n", 5}, {"HTTP/1.0 404 Not Found\r\n\r\n", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ScriptedServer agent(ScriptedServer::Answer(c.answer));
        EXPECT_EQ(VerifyAgentOnPort(server_, agent.Port(), "agent b"), c.result);
        ASSERT_EQ(agent.Requests().size(), 1u);
        // The name travels as a form value, so the space in "agent b" arrives as a plus sign.
        EXPECT_EQ(agent.Requests()[0].rfind("GET /Proxy/Verify?Name=agent+b HTTP/1.0\r\n", 0), 0u);
    }
    EXPECT_EQ(VerifyAgentOnPort(server_, ClosedPort(), "x"), 0) << "nothing bound";
}

TEST_F(DiscoveryTest, AgentsAreToldToRebuildTheirClientContext) {
    ScriptedServer agent(ScriptedServer::Answer("HTTP/1.0 200 OK\r\n\r\n"), "127.0.0.1");
    ASSERT_TRUE(agent.Ok());
    const std::string port = std::to_string(agent.Port());
    AskAgentToResetClientCas(server_, port.c_str());
    ASSERT_EQ(agent.Requests().size(), 1u);
    EXPECT_EQ(agent.Requests()[0].rfind("GET /proxy/resetclientcas HTTP/1.0\r\n", 0), 0u) << agent.Requests()[0];
    // A port text that is no number names no agent.
    for (const std::string& bad : {std::string(), port + "/x", "1:" + port})
        AskAgentToResetClientCas(server_, bad.c_str());
    // The count is still the 1 from the good port: the empty text, the one with a path and the one
    // with a colon sent nothing.
    EXPECT_EQ(agent.Requests().size(), 1u);
}

TEST_F(DiscoveryTest, ManagementCertificateIsTheBodyOfAGoodAnswer) {
    // Port 280 of 127.0.0.2 is the management server's: only in namespaces of the test's own.
    if (!SpoolIsIsolated()) GTEST_SKIP() << "run in its own namespaces (harness/isolated.sh)";
    const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    // More than the 4095 bytes a fetch hands back, and the answer that carries it has no
    // Content-length, so the body ends at the close.
    const std::string big(6000, 'c');
    struct Case {
        const char* what;
        std::string answer;
        bool fetched;
        std::string body;
    } cases[] = {
        {"certificate", "HTTP/1.0 200 OK\r\nContent-length: " + std::to_string(pem.size()) + "\r\n\r\n" + pem, true,
         pem},
        {"body to the close, cut to 4095", "HTTP/1.0 200 OK\r\n\r\n" + big, true, big.substr(0, 4095)},
        {"not found", "HTTP/1.0 404 Not Found\r\nContent-length: 4\r\n\r\nnone", false, ""},
        {"empty body", "HTTP/1.0 200 OK\r\nContent-length: 0\r\n\r\n", false, ""},
        {"no answer", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew in each round, so port 280 is given up at the end of the round and can be
        // bound again by the next one.
        ScriptedServer manager(ScriptedServer::Answer(c.answer), "127.0.0.2", 280);
        ASSERT_TRUE(manager.Ok());
        // Filled beforehand to show that a failed fetch empties the string instead of leaving old
        // text in it.
        std::string got = "left over";
        EXPECT_EQ(FetchManagementCertificate(server_, "127.0.0.2", &got), c.fetched);
        EXPECT_EQ(got, c.body);
        ASSERT_EQ(manager.Requests().size(), 1u);
        EXPECT_EQ(manager.Requests()[0].rfind("GET /GetCertificate HTTP/1.0\r\n", 0), 0u);
    }
    // The name is a host: a port, path or query of its own would change where the request goes.
    ScriptedServer manager(ScriptedServer::Answer(cases[0].answer), "127.0.0.2", 280);
    for (const char* name : {"127.0.0.2:280/x?", "127.0.0.2/GetCertificate#", "a@127.0.0.2", ""}) {
        std::string got;
        EXPECT_FALSE(FetchManagementCertificate(server_, name, &got)) << name;
    }
    EXPECT_TRUE(manager.Requests().empty());
    std::error_code ignored;
    std::vector<std::string> left;
    // With the error code passed in, a missing folder gives an empty walk and not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/cache", ignored))
        left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << "the answer's cache file is removed";
}

TEST_F(DiscoveryTest, HostEntryIsCopiedIntoOneBlock) {
    char name[] = "host.example";
    char alias1[] = "host";
    char alias2[] = "h";
    // Both lists end with a null pointer, as hostent requires; the copy finds its counts from
    // that.
    char* aliases[] = {alias1, alias2, nullptr};
    char address1[4] = {10, 0, 0, 1};
    char address2[4] = {127, 0, 0, 2};
    char* addresses[] = {address1, address2, nullptr};
    hostent entry{};
    entry.h_name = name;
    entry.h_aliases = aliases;
    entry.h_addrtype = AF_INET;
    entry.h_length = 4;
    entry.h_addr_list = addresses;
    int root = root_;
    PoolGroup group = server_->PoolGroup;
    hostent* copy = nullptr;
    uint32_t size = 0;
    uint32_t aliasCount = 0;
    uint32_t addressCount = 0;
    ASSERT_EQ(CopyHostEntity(&root, &group, &entry, &copy, &size, &aliasCount, &addressCount), 2);
    EXPECT_EQ(aliasCount, 2u);
    EXPECT_EQ(addressCount, 2u);
    EXPECT_STREQ(copy->h_name, "host.example");
    EXPECT_STREQ(copy->h_aliases[1], "h");
    EXPECT_EQ(copy->h_aliases[2], nullptr);
    EXPECT_EQ(std::memcmp(copy->h_addr_list[1], address2, 4), 0);
    EXPECT_EQ(copy->h_addr_list[2], nullptr);
    const char* begin = reinterpret_cast<const char*>(copy);
    EXPECT_GE(VlmZymoBlockSize(copy), size);
    for (const char* p :
         {copy->h_name, copy->h_aliases[0], copy->h_aliases[1], copy->h_addr_list[0], copy->h_addr_list[1]}) {
        // A pointer that still led to the arrays above would fall outside the block, so this
        // catches texts or addresses that were not copied.
        EXPECT_TRUE(p >= begin && p < begin + size);
    }
}

TEST(DiscoveryHelpers, FormatAddressAndFreeList) {
    char text[32];
    const uint32_t address = OSInetAddr("192.168.1.20");
    EXPECT_STREQ(VlmZymoFormatAddress(text, address, 2301), "192.168.1.20:2301");
    int root = 0;
    PoolGroup group = kNewPoolGroup;
    IPRangeEntry* first = nullptr;
    for (int i = 0; i < 3; ++i) {
        auto* e = VlmZymoCallocRecord<IPRangeEntry>(&root, &group, ZYMO_HERE);
        // Each new entry goes in front, so the list runs from the last one made to the first.
        e->Next = first;
        first = e;
    }
    // Fetched before the list is freed, because first->Next must not be read afterwards.
    IPRangeEntry* second = first->Next;
    VlmZymoFreeList(first);
    // The second entry no longer passes as a live block, which shows that the whole chain was
    // freed and not just its head.
    EXPECT_EQ(VlmZymoCheckMemory(second, ZYMO_HERE), 0);
    VlmZymoFreePools(root, ZYMO_HERE);
}

}  // namespace
