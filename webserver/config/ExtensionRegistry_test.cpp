// Tests of the extension registry: list checks, registration, URL lookup, the
// extension file layout and its reload from another agent's file.
#include "config/ExtensionRegistry.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/HttpRequest.h"
#include "core/MemoryPool.h"
#include "config/ServerConfigFile.h"
#include "core/WorkingSet.h"
#include "core/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Exercises the extension registry against real files in a temporary folder. The registry tests
// build one or more Server objects, each a small agent record in a memory pool of its own,
// register records made by Extension() and then check the linked list, the URL and namespace
// lookups or the bytes of the extension file. Two Servers on the same folder play two agents of
// one machine: the owner's registration writes the file named after its id, and the other agent
// reloads that file through the same id. RegistryTest gives each test a fresh folder, so no
// extension file carries over.
uint32_t TestProc(IsapiECB*) { return 1; }
// Shared by the whole process, so a test that checks the number of calls sets it to 0 first.
int versionCalls = 0;
int TestVersion(ZymoVersionInfo* info) {
    ++versionCalls;
    info->Version = 0x10002;
    return 1;
}

// A list ends with an entry of size 0 and its count includes that entry, so one text makes a count
// of 2.
const ZYMOMessage kTwoMessages[] = {{kZymoMessageSize, "ENG", "English text"}, {0, nullptr, nullptr}};
const ZYMOMessage kOtherMessages[] = {{kZymoMessageSize, "jpn", "other"}, {0, nullptr, nullptr}};
// The one property carries a message list of its own, so saving and reloading must follow a list
// nested in a list. The count to pass is again 2, closing entry included.
const IsapiProperty kProperties[] = {
    {kIsapiPropertySize, "/SBX-QN/SBX.HTM", 2, const_cast<ZYMOMessage*>(kTwoMessages), 2, 4},
    {0, nullptr, 0, nullptr, 0, 0},
};

// A server record with what the registry reads, in a pool root of its own.
class Server {
public:
    Server(const std::string& folder, uint32_t port, uint32_t id) {
        // Root 0 with a new group starts a pool. The second allocation passes the same two
        // variables on, so the start record lands beside the working set and one free by root
        // releases both.
        int root = 0;
        PoolGroup group = kNewPoolGroup;
        ws_ = VlmZymoCallocRecord<WorkingSet>(&root, &group, ZYMO_HERE);
        ws_->PoolRoot = static_cast<uint32_t>(root);
        ws_->PoolGroup = group;
        ws_->StartRecord = VlmZymoCallocRecord<ZymoStartupRecord>(&root, &group, ZYMO_HERE);
        ws_->StartRecord->Size = kStartupRecordSize;
        std::snprintf(ws_->StartRecord->ZYMOName, sizeof ws_->StartRecord->ZYMOName, "agent%u", port);
        std::snprintf(ws_->StartRecord->WBEMDirectory, sizeof ws_->StartRecord->WBEMDirectory, "%s", folder.c_str());
        std::strcpy(ws_->StartRecord->ExtensionBase, "/opt/agent");
        std::strcpy(ws_->HostName, "host.example");
        std::strcpy(ws_->SystemName, "host");
        std::strcpy(ws_->DeviceId, "host");
        // Kept in network byte order. Registration builds the redirect path from this address and
        // the port: loopback and 2301 give /Proxy/127_0_0_1/2301.
        ws_->HostNetIp = htonl(INADDR_LOOPBACK);
        ws_->Port = port;
        // The id picks the extension file, so two agents sharing a folder need different ids.
        ws_->ConfigurationId = id;
        // Descriptor 0 is a valid one, so -1 has to say that no file is open; the same goes for
        // the socket below.
        ws_->ConfigurationFile = -1;
        ws_->ListenSocket = -1;
        ws_->Countdown = -1;
    }
    ~Server() {
        // The list must go before the pool: its head is a field of the working set, and the
        // working set itself lives in that pool.
        VlmZymoFreeExtensionList(ws_);
        VlmZymoFreePools(static_cast<int>(ws_->PoolRoot), ZYMO_HERE);
    }
    WorkingSet* get() { return ws_; }
    int Count() {
        int count = 0;
        for (ZYMOIsapiReference* r = ws_->Extensions; r != nullptr; r = r->Next) ++count;
        return count;
    }

private:
    WorkingSet* ws_;
};

// A minimal record that registration accepts; each test then changes just the fields it is about.
ZYMOIsapiExtension Extension(const char* name) {
    ZYMOIsapiExtension extension{};
    extension.Size = kIsapiExtensionSize;
    std::snprintf(extension.Name, sizeof extension.Name, "%s", name);
    // Backslashes and a trailing separator are part of the input: registration must store this as
    // /opt/app/html.
    std::strcpy(extension.UrlBase, "/opt/app\\html\\");
    extension.HttpExtensionProc = TestProc;
    return extension;
}

class RegistryTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/registry.XXXXXX";
        folder_ = mkdtemp(pattern);
    }
    // Runs after the test body, when the Server objects local to it are already destroyed.
    void TearDown() override { fs::remove_all(folder_); }
    std::string folder_;
};

// The closing entry must sit exactly at index count - 1. For the two-entry list, 2 passes, 1 ends
// on a real entry and 3 meets the closing entry too early. A count without a list and a list
// without a count fail as well; only 0 with null is a valid empty list.
TEST(ExtensionLists, CountsIncludeTheClosingEntry) {
    const ZYMOMessage one[] = {{kZymoMessageSize, "ENG", "x"}, {0, nullptr, nullptr}};
    // No closing entry at all, so the check may look at no more than the given count of entries.
    const ZYMOMessage unterminated[] = {{kZymoMessageSize, "ENG", "x"}, {kZymoMessageSize, "ENG", "y"}};
    struct Case {
        uint32_t count;
        const ZYMOMessage* list;
        bool ok;
    } cases[] = {
        {0, nullptr, true},  {2, one, true},  {1, one, false},          {3, one, false},
        {1, nullptr, false}, {0, one, false}, {2, unterminated, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count);
        EXPECT_EQ(CheckMessageList(c.count, c.list), c.ok);
    }
}

TEST(ExtensionLists, MessageCopiesAreDeepAndFreeingEmptiesTheList) {
    int root = 0;
    PoolGroup group = kNewPoolGroup;
    // Passed by address to the free function, which sets it to 0 together with the list pointer.
    uint32_t count = 2;
    ZYMOMessage* copy = VlmZymoCopyZYMOMessage(&root, &group, count, kTwoMessages);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[0].Size, kZymoMessageSize);
    EXPECT_STREQ(copy[0].Content, "English text");
    EXPECT_NE(copy[0].Content, kTwoMessages[0].Content);
    EXPECT_EQ(copy[1].Size, 0u);
    EXPECT_EQ(copy[1].Language, nullptr);  // a missing text stays missing
    EXPECT_EQ(VlmZymoCopyZYMOMessage(&root, &group, 0, nullptr), nullptr);
    VlmZymoFreeZYMOMessage(&count, &copy);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(count, 0u);
    VlmZymoFreeZYMOMessage(&count, &copy);  // an empty list frees nothing
    VlmZymoFreePools(root, ZYMO_HERE);
}

// Each digit holds five bits: 33 is 1 * 32 + 1 and gives 11, while 31 is the highest single digit,
// written Y. Six digits hold 30 bits, so bit 30 of 0x40000001 drops out and the name equals that
// of id 1.
TEST(ExtensionFiles, NamesCarrySixBase32Digits) {
    WorkingSet server{};
    ZymoStartupRecord start{};
    std::strcpy(start.WBEMDirectory, "/w");
    server.StartRecord = &start;
    struct Case {
        uint32_t id;
        const char* name;
    } cases[] = {
        {1, "/w/EX000001.CFG"}, {33, "/w/EX000011.CFG"}, {31, "/w/EX00000Y.CFG"}, {0x40000001, "/w/EX000001.CFG"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        char path[64];
        ExtensionFileName(&server, c.id, path, sizeof path);
        EXPECT_STREQ(path, c.name);
    }
}

TEST_F(RegistryTest, RegisteringTwiceKeepsOneRecordAndTakesTheNewFields) {
    Server server(folder_, 2301, 1);
    // The name lacks its leading slash here; the stored record must have it, which is also what
    // lets the second registration with the slash find the same record.
    ZYMOIsapiExtension first = Extension("SBX-QN");
    first.DescriptionCount = 2;
    first.Description = const_cast<ZYMOMessage*>(kTwoMessages);
    first.GetExtensionVersion = TestVersion;
    // TestVersion must run exactly once during the registration below.
    versionCalls = 0;
    ASSERT_EQ(ZYMORegisterIsapiExtension(server.get(), &first), kRegisterOk);
    // The pointer is kept across the second registration, so the later checks also show that the
    // record is updated in place and not replaced.
    ZYMOIsapiReference* record = server.get()->Extensions;
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->Name, "/SBX-QN");
    EXPECT_STREQ(record->UrlBase, "/opt/app/html");
    EXPECT_STREQ(record->Redirect, "/Proxy/127_0_0_1/2301");
    EXPECT_STREQ(record->HostInetPort, "2301");
    EXPECT_EQ(record->HttpExtensionProc, TestProc);
    EXPECT_EQ(versionCalls, 1);
    EXPECT_EQ(record->VersionInfo.Version, 0x10002u);
    EXPECT_NE(record->Description, kTwoMessages);  // a deep copy
    EXPECT_STREQ(record->Description[0].Content, "English text");
    EXPECT_EQ(record->ExtensionId[0] != '\0', true);

    ZYMOIsapiExtension second = Extension("/SBX-QN");
    std::strcpy(second.UrlBase, "/opt/app/html/sub");  // the old base begins it: the same place
    std::strcpy(second.File, "");
    // Differs from the first registration, as do the base and the description, so each of these
    // checks fails if an old value survives.
    second.Flags = kExtensionSerialByName;
    second.DescriptionCount = 2;
    second.Description = const_cast<ZYMOMessage*>(kOtherMessages);
    ASSERT_EQ(ZYMORegisterIsapiExtension(server.get(), &second), kRegisterOk);
    EXPECT_EQ(server.Count(), 1);
    EXPECT_STREQ(record->UrlBase, "/opt/app/html/sub");
    EXPECT_EQ(record->Flags, kExtensionSerialByName);
    EXPECT_STREQ(record->Description[0].Language, "jpn");
    EXPECT_EQ(server.get()->Registered, 0u);
}

TEST_F(RegistryTest, RegistrationRefusesBadRecordsAndMismatchedLists) {
    Server server(folder_, 2301, 1);
    ZYMOIsapiExtension extension = Extension("/X");
    // One less than the list holds, so entry 0 stands where the closing entry should be.
    extension.DescriptionCount = 1;
    extension.Description = const_cast<ZYMOMessage*>(kTwoMessages);
    EXPECT_EQ(ZYMORegisterIsapiExtension(server.get(), &extension), kRegisterListMismatch);
    // The description is valid from here on, which leaves the property list without a count as the
    // only reason for the next refusal.
    extension.DescriptionCount = 2;
    extension.PropertiesCount = 0;
    extension.Properties = const_cast<IsapiProperty*>(kProperties);
    EXPECT_EQ(ZYMORegisterIsapiExtension(server.get(), &extension), kRegisterListMismatch);
    // Makes the record valid again, so the call with a null server below is refused for the handle
    // alone.
    extension.Properties = nullptr;
    ZYMOIsapiExtension empty = Extension("");
    ZYMOIsapiExtension sized = Extension("/Y");
    sized.Size = 1083;
    EXPECT_EQ(ZYMORegisterIsapiExtension(server.get(), &empty), kRegisterBadRecord);
    EXPECT_EQ(ZYMORegisterIsapiExtension(server.get(), &sized), kRegisterBadRecord);
    EXPECT_EQ(ZYMORegisterIsapiExtension(nullptr, &extension), kRegisterBadRecord);
    // A refused registration must leave nothing in the list, whichever check stopped it.
    EXPECT_EQ(server.Count(), 0);
}

// A name matches only up to the end of a path segment: /SBX-QN covers /SBX-QN/page.htm, but
// /SBX-QNX is another segment and falls to the root extension, as do URLs that fit no other name.
TEST_F(RegistryTest, UrlsFindTheirExtensionCaseBlindOrTheRoot) {
    Server server(folder_, 2301, 1);
    ZYMOIsapiExtension root = Extension("/");
    ZYMOIsapiExtension app = Extension("/SBX-QN");
    ASSERT_EQ(ZYMORegisterIsapiExtension(server.get(), &root), kRegisterOk);
    ASSERT_EQ(ZYMORegisterIsapiExtension(server.get(), &app), kRegisterOk);
    ASSERT_EQ(server.Count(), 2);
    struct Case {
        const char* url;
        const char* found;
    } cases[] = {
        {"/SBX-QN/page.htm", "/SBX-QN"},
        {"/SBX-QN", "/SBX-QN"},
        {"/sbx-qn/PAGE.HTM", "/SBX-QN"},
        {"/SBX-QNX", "/"},
        {"/index.htm", "/"},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ZYMOIsapiReference* record = FindExtensionByUrl(server.get(), c.url);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->Name, c.found);
    }
}

TEST_F(RegistryTest, TheExtensionFileHasThe32BitLayoutAndReloadsInAnotherAgent) {
    Server owner(folder_, 49400, 5);
    ZYMOIsapiExtension app = Extension("/APP");
    app.DescriptionCount = 2;
    app.Description = const_cast<ZYMOMessage*>(kTwoMessages);
    app.PropertiesCount = 2;
    app.Properties = const_cast<IsapiProperty*>(kProperties);
    ASSERT_EQ(ZYMORegisterIsapiExtension(owner.get(), &app), kRegisterOk);
    char path[1024];
    ExtensionFileName(owner.get(), 5, path, sizeof path);
    std::string bytes = ReadFile(path);
    // Guards the fixed offsets below: 2036 bytes of record plus two message entries of 12 bytes
    // each, so the first text starts at 2060.
    ASSERT_GE(bytes.size(), 2036u + 24u);
    EXPECT_EQ(U32At(bytes, 0), 2036u);
    EXPECT_STREQ(bytes.c_str() + 4, "/APP");
    EXPECT_EQ(U32At(bytes, 1048), 2u);  // DescriptionCount
    // List pointers take four bytes in the file whatever the pointer size of the process; the
    // reader needs only to see that the word is not 0.
    EXPECT_NE(U32At(bytes, 1052), 0u);  // a list is present
    EXPECT_EQ(U32At(bytes, 1056), 2u);  // PropertiesCount
    EXPECT_EQ(U32At(bytes, 1072), 0u);  // no entry points in the file
    EXPECT_STREQ(bytes.c_str() + 1352, "/Proxy/127_0_0_1/49400");
    EXPECT_STREQ(bytes.c_str() + 1736, "host.example");
    EXPECT_STREQ(bytes.c_str() + 2028, "49400");
    EXPECT_EQ(U32At(bytes, 2036), 12u);  // the first message entry
    EXPECT_STREQ(bytes.c_str() + 2036 + 24, "ENG");

    // The agent's port must be bound for another agent to take its extensions.
    int holder = socket(AF_INET, SOCK_STREAM, 0);
    // The address stays zero, which is INADDR_ANY, so the port is taken on every local IPv4
    // address. Binding is enough; the test never listens on it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(49400);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    Server proxy(folder_, 2301, 6);
    // The id names the owner's file and the port the owner's agent, not those of the proxy.
    VlmZymoReloadIsapiExtension(proxy.get(), 5, 49400);
    // Closed before the assertions, which return from the test on failure and would leave the port
    // bound.
    close(holder);
    ASSERT_EQ(proxy.Count(), 1);
    ZYMOIsapiReference* loaded = proxy.get()->Extensions;
    EXPECT_STREQ(loaded->Name, "/APP");
    EXPECT_STREQ(loaded->Redirect, "/Proxy/127_0_0_1/49400");
    EXPECT_STREQ(loaded->HostInetPort, "49400");
    // Entry points are not taken from a file. The record stays unbound until a URL lookup reaches
    // it, so this check has to come before FindExtensionByUrl.
    EXPECT_EQ(loaded->HttpExtensionProc, nullptr);
    ASSERT_EQ(loaded->PropertiesCount, 2u);
    EXPECT_STREQ(loaded->Properties[0].Name, "/SBX-QN/SBX.HTM");
    EXPECT_EQ(loaded->Properties[0].WriteLevel, 4u);
    EXPECT_STREQ(loaded->Properties[0].Description[0].Content, "English text");
    EXPECT_EQ(VlmZymoIsExtensionInFile(proxy.get(), 5, loaded), 1);
    // A URL of that agent is bound to the forwarding entry point.
    ZYMOIsapiReference* found = FindExtensionByUrl(proxy.get(), "/APP/x.htm");
    ASSERT_EQ(found, loaded);
    EXPECT_EQ(found->HttpExtensionProc, VlmZymoGenericProxyServer);
}

TEST_F(RegistryTest, ReloadDeletesFilesOfOtherHostsAndSurvivesDamagedFiles) {
    Server owner(folder_, 49400, 5);
    ZYMOIsapiExtension app = Extension("/APP");
    app.PropertiesCount = 2;
    app.Properties = const_cast<IsapiProperty*>(kProperties);
    ASSERT_EQ(ZYMORegisterIsapiExtension(owner.get(), &app), kRegisterOk);
    char path[1024];
    ExtensionFileName(owner.get(), 5, path, sizeof path);
    const std::string good = ReadFile(path);

    // Returns a copy of the good file with one 32-bit word overwritten, so each case carries a
    // single defect.
    auto patched = [&](size_t offset, uint32_t value) {
        std::string bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    // Two outcomes are told apart. A file with a bad count, a missing list, a short tail or a
    // record size of 2000 loads nothing but stays on disk; one whose record size exceeds the file,
    // or whose host name is not this host's, is deleted.
    struct Case {
        const char* name;
        std::string bytes;
        bool deleted;
    } cases[] = {
        {"huge property count", patched(1056, 0x7FFFFFFF), false},
        {"count without list", patched(1060, 0), false},
        {"cut in the middle", good.substr(0, 2036 + 30), false},
        {"wrong record size", patched(0, 2000), false},
        {"longer than the file", patched(0, 5000000), true},
        {"other host",
         [&] {
             std::string b = good;
             // Ten bytes are the nine letters and the terminating zero, so nothing of host.example
             // remains readable behind them.
             std::memcpy(b.data() + 1736, "elsewhere", 10);
             return b;
         }(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, since the case before may have deleted the file. The
        // temporary stream closes at the end of the statement, so the bytes are on disk before the
        // reload.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        Server proxy(folder_, 2301, 6);
        VlmZymoReloadIsapiExtension(proxy.get(), 5, -1);
        EXPECT_EQ(proxy.Count(), 0);
        EXPECT_EQ(!fs::exists(path), c.deleted);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << good;
    Server proxy(folder_, 2301, 6);
    // With port -1 no socket has to be bound for the records to load, unlike in the test above.
    VlmZymoReloadIsapiExtension(proxy.get(), 5, -1);  // a removed agent's extensions
    ASSERT_EQ(proxy.Count(), 1);
    EXPECT_STREQ(proxy.get()->Extensions->HostInetPort, "-1");
}

// The last part of root/tarvex/abc picks the extension /abc, ignoring case and leading blanks. An
// unknown or empty last part, or another namespace in front, goes to the extension flagged as the
// default.
TEST_F(RegistryTest, CimObjectsFindTheirNamespaceOrTheDefaultHandler) {
    Server server(folder_, 2301, 1);
    ZYMOIsapiExtension fallback = Extension("/cimom");
    fallback.Flags = kExtensionCimomDefault;
    ZYMOIsapiExtension abc = Extension("/abc");
    ASSERT_EQ(ZYMORegisterIsapiExtension(server.get(), &fallback), kRegisterOk);
    ASSERT_EQ(ZYMORegisterIsapiExtension(server.get(), &abc), kRegisterOk);
    struct Case {
        const char* value;
        const char* found;
    } cases[] = {
        {"root/tarvex/abc", "/abc"},  {"  ROOT/TARVEX/ABC", "/abc"}, {"root/tarvex/other", "/cimom"},
        {"root/other/abc", "/cimom"}, {"root/tarvex/", "/cimom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Copied into a string because the header entry takes a writable pointer.
        std::string value = c.value;
        char name[] = "cimobject";
        ZymoHeaderEntry header{nullptr, name, value.data()};
        HTTPRequest request{};
        request.Server = server.get();
        request.Headers = &header;
        ZYMOIsapiReference* record = VlmZymoMapCIMOMNamespaceToExtension(&request);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->Name, c.found);
    }
}

TEST_F(RegistryTest, StatusUpdatesChangeOnlyWhatDiffersAndSaveTheFile) {
    Server server(folder_, 2301, 1);
    const IsapiStatus statuses[] = {
        {kIsapiStatusSize, "Health", 2, const_cast<ZYMOMessage*>(kTwoMessages), 1, 2},
        {0, nullptr, 0, nullptr, 0, 0},
    };
    ZYMOIsapiExtension app = Extension("/APP");
    app.StatusCount = 2;
    app.Status = const_cast<IsapiStatus*>(statuses);
    ASSERT_EQ(ZYMORegisterIsapiExtension(server.get(), &app), kRegisterOk);
    const ZYMOMessage newer[] = {{kZymoMessageSize, "eng", "Degraded"}, {0, nullptr, nullptr}};
    uint32_t condition = 1;
    uint32_t status = 5;
    // Same texts and the same condition 1, with no status given, so nothing differs and the result
    // is 0. The names also show that extension and status are found regardless of case.
    EXPECT_EQ(VlmZymoUpdateExtensionStatus(server.get(), "/app", "health", 2, kTwoMessages, &condition, nullptr), 0);
    EXPECT_EQ(VlmZymoUpdateExtensionStatus(server.get(), "/APP", "Health", 2, newer, &condition, &status), 1);
    const IsapiStatus& entry = server.get()->Extensions->Status[0];
    EXPECT_STREQ(entry.Description[0].Content, "Degraded");
    EXPECT_EQ(entry.Status, 5u);
    EXPECT_EQ(VlmZymoUpdateExtensionStatus(server.get(), "/APP", "Missing", 2, newer, &condition, &status), 0);
    char path[1024];
    ExtensionFileName(server.get(), 1, path, sizeof path);
    // The text was not in the registered record, so finding it shows that the update itself
    // rewrote the file.
    EXPECT_NE(ReadFile(path).find("Degraded"), std::string::npos);
}

}  // namespace
