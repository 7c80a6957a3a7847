// Tests of the agent configuration, the file search over a fixture folder and the
// path helpers.
#include "config/AgentConfiguration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/ExtensionRegistry.h"
#include "core/MemoryPool.h"
#include "core/TestFiles.h"
#include "core/TestServer.h"
#include "core/WorkingSet.h"

namespace {

namespace fs = std::filesystem;

// Tests the agent list, the file search and the path helpers against real files in a fresh folder.
// The fixture makes a server whose WBEM directory lies in that folder, and Agents turns the
// resulting list into lines that are easy to compare. FileSearchTest adds a small tree and passes
// Collect as the callback, which writes what it is told into a Reports object handed through the
// search as the user value. TearDown sets the shutdown flag before it releases the search, and
// only then frees the configuration and the server.
class AgentConfigurationTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = FreshTestFolder("agents");
        fs::create_directories(folder_ + "/wbem");
        server_ = MakeTestServer(folder_ + "/wbem");
    }
    void TearDown() override {
        // The flag must be up before the release, which waits for the search thread to end; the
        // server may be freed only after that.
        __atomic_or_fetch(&server_->StateFlags, kStateShutdownDone, __ATOMIC_RELEASE);
        VlmZymoReleaseFileSearch(server_);
        DeleteAgentConfiguration(server_);
        FreeTestServer(server_);
        fs::remove_all(folder_);
    }
    // Puts a bare record straight at the end of server_->Extensions without the registry, so just
    // Name and UrlBase are set, the two fields the agent setup reads.
    void AddExtension(const char* name, const std::string& directory) {
        int root = static_cast<int>(server_->PoolRoot);
        PoolGroup group = server_->PoolGroup;
        auto* extension = VlmZymoCallocRecord<ZYMOIsapiReference>(&root, &group, ZYMO_HERE);
        std::snprintf(extension->Name, sizeof extension->Name, "%s", name);
        std::snprintf(extension->UrlBase, sizeof extension->UrlBase, "%s", directory.c_str());
        ZYMOIsapiReference** tail = &server_->Extensions;
        while (*tail != nullptr) tail = &(*tail)->Next;
        *tail = extension;
    }
    // "agent: file name=description" per ini entry, sorted within each agent.
    std::vector<std::string> Agents() {
        std::vector<std::string> out;
        for (AgentRecord* agent = AgentConfigurationList(server_); agent != nullptr; agent = agent->Next) {
            std::vector<std::string> files;
            for (AgentIniFile* entry = agent->IniFiles; entry != nullptr; entry = entry->Next)
                files.push_back(std::string(entry->FileName) + "=" + (entry->Name ? entry->Name : "-") + "/" +
                                (entry->Description ? entry->Description : "-"));
            // A folder listing has no fixed order, so the files are sorted; upper case sorts
            // before lower case, which puts "UPPER.INI" ahead of "agent.ini".
            std::sort(files.begin(), files.end());
            std::string line = agent->AgentName;
            for (const std::string& file : files) line += " " + file;
            out.push_back(line);
        }
        return out;
    }

    std::string folder_;
    WorkingSet* server_ = nullptr;
};

TEST_F(AgentConfigurationTest, AgentsAndTheirIniFiles) {
    const std::string a = folder_ + "/a";
    // "Desc" is a shortened key, the empty Version is passed over and "Zzz" matches no key.
    WriteFile(a + "/agent.ini", "[AgentConfiguration]\nName=Array agent\nDesc = Arrays\nVersion=\nZzz=1\n");
    // The first dot starts ".y.ini", so this file must not show up.
    WriteFile(a + "/x.y.ini", "[AgentConfiguration]\nName=never\n");
    WriteFile(a + "/notes.txt", "");
    // The section [Other] must be ignored; "N" and "name" both mean Name, and the later value
    // stays.
    WriteFile(a + "/UPPER.INI", "[Other]\nName=no\n[AgentConfiguration]\nN=first\nname=second\n");
    AddExtension("/", folder_);
    AddExtension("/A", a);
    // A folder that does not exist still gives an agent, with no files.
    AddExtension("/Missing", folder_ + "/none");
    SetupAgentConfiguration(server_);
    EXPECT_EQ(Agents(), (std::vector<std::string>{"/A UPPER.INI=second/- agent.ini=Array agent/Arrays", "/Missing"}))
        << "no NonZYMO agent without ini files in the ini folder";

    WriteFile(folder_ + "/wbem/ini/loose.ini", "[AgentConfiguration]\nDescription=Loose\n");
    WriteFile(folder_ + "/wbem/ini/readme.txt", "");
    // The second pass must replace the first list, not add to it: two extension agents and the one
    // for loose files make 3.
    SetupAgentConfiguration(server_);
    std::vector<std::string> agents = Agents();
    ASSERT_EQ(agents.size(), 3u);
    EXPECT_EQ(agents[2], "NonZYMO loose.ini=-/Loose");
    AgentRecord* last = AgentConfigurationList(server_)->Next->Next;
    EXPECT_EQ(std::string(last->AgentDirectory), folder_ + "/wbem/ini");
}

TEST(PathParts, SplitAndMake) {
    struct Case {
        const char* path;
        const char* drive;
        const char* directory;
        const char* name;
        const char* extension;
    } cases[] = {
        {"/var/spool/file.tar.gz", "", "/var/spool/", "file.tar", ".gz"},
        {"c:\\dir\\sub/name.ext", "c:", "\\dir\\sub/", "name", ".ext"},
        {"//host/share/dir/file", "//host/share", "/dir/", "file", ""},
        {"\\\\host\\share", "\\\\host\\share", "", "", ""},
        {"//host", "//host", "", "", ""},
        {"name", "", "", "name", ""},
        {".profile", "", "", "", ".profile"},
        {"dir.d/", "", "dir.d/", "", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char drive[32], directory[32], name[32], extension[32];
        uint32_t sizes[4] = {32, 32, 32, 32};
        EXPECT_EQ(
            OSSplitPathParts(c.path, drive, &sizes[0], directory, &sizes[1], name, &sizes[2], extension, &sizes[3]), 1);
        EXPECT_STREQ(drive, c.drive);
        EXPECT_STREQ(directory, c.directory);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(extension, c.extension);
        // The size comes back as the length plus the zero byte: "/var/spool/" has 11 characters,
        // so 12 is expected.
        EXPECT_EQ(sizes[1], std::strlen(c.directory) + 1);
        char joined[64];
        uint32_t size = sizeof joined;
        // Joining the four parts must give the original path, which holds because the separators
        // and the dot stay in the parts.
        EXPECT_EQ(OSMakePathParts(joined, &size, drive, directory, name, extension), 1);
        EXPECT_STREQ(joined, c.path);
        EXPECT_EQ(size, std::strlen(c.path) + 1);
    }
    // A part that does not fit is left empty and reported; absent parts are not asked for.
    char name[4];
    uint32_t nameSize = sizeof name;
    // "long" needs 5 bytes and has 4. The other parts have null buffers, so they cannot cause the
    // 0.
    EXPECT_EQ(OSSplitPathParts("/d/long.x", nullptr, nullptr, nullptr, nullptr, name, &nameSize, nullptr, nullptr), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(nameSize, 5u);
    char small[6];
    uint32_t size = sizeof small;
    EXPECT_EQ(OSMakePathParts(small, &size, nullptr, "/d/", "long", ".x"), 0);
    EXPECT_STREQ(small, "/d/");
    // 3 + 4 + 2 characters and the zero byte make 10, although just "/d/" was stored.
    EXPECT_EQ(size, 10u);
}

// Collects what the search reports to its callback.
struct Reports {
    std::mutex lock;
    std::vector<std::string> found;
    std::vector<int> statuses;
    int abortAfter = -1;  // give 0 after this many finds
};
int Collect(WorkingSet* server) {
    // The user value is the Reports object of the calling test, so concurrent callers write to
    // separate ones.
    Reports* reports = static_cast<Reports*>(ZymoSearchUserValue(server));
    std::lock_guard<std::mutex> guard(reports->lock);
    int status = ZymoSearchStatus(server);
    reports->statuses.push_back(status);
    if (status == kSearchFound) {
        reports->found.push_back(static_cast<const char*>(ZYMOGetFileInfo(server, 3)));
        // The files of the tree hold five bytes each, so one size check serves them all.
        EXPECT_EQ(*static_cast<const uint32_t*>(ZYMOGetFileInfo(server, 1)), 5u);
        EXPECT_STREQ(static_cast<const char*>(ZYMOGetFileInfo(server, 4)), "");
        EXPECT_EQ(ZYMOGetFileInfo(server, 15), nullptr);
        // The test for 0 or more keeps the default of -1 from ending a search.
        if (reports->abortAfter >= 0 && static_cast<int>(reports->found.size()) >= reports->abortAfter) return 0;
    }
    return 1;
}

class FileSearchTest : public AgentConfigurationTest {
protected:
    void SetUp() override {
        AgentConfigurationTest::SetUp();
        tree_ = folder_ + "/tree";
        WriteFile(tree_ + "/one/Report.TXT", "12345");
        WriteFile(tree_ + "/one/two/report.txt", "abcde");
        // Two names differ in case from the names the tests ask for, so a match must ignore case
        // and still report the name as stored.
        WriteFile(tree_ + "/three/other.bin", "xxxxx");
        WriteFile(tree_ + "/three/Data.Bin", "yyyyy");
        fs::create_directory_symlink(tree_, tree_ + "/one/loop");  // a link back up never ends a walk
    }
    std::string tree_;
};

TEST_F(FileSearchTest, ReportsEachListedNameOnceWithItsOwnCase) {
    ZYMOFileNode data{nullptr, "data.bin", nullptr};
    ZYMOFileNode report{&data, "REPORT.txt", nullptr};
    Reports reports;
    // Both nodes live on the stack; the call returns after the search has ended, so they last long
    // enough.
    EXPECT_EQ(ZYMOCheckListFrom(server_, tree_.c_str(), &report, Collect, &reports), kSearchCompleted);
    std::sort(reports.found.begin(), reports.found.end());
    EXPECT_EQ(reports.found, (std::vector<std::string>{tree_ + "/one/Report.TXT", tree_ + "/one/two/report.txt",
                                                       tree_ + "/three/Data.Bin"}));
    // The callback hears of the start before the finds and of the completion last.
    EXPECT_EQ(reports.statuses.front(), kSearchRunning);
    EXPECT_EQ(reports.statuses.back(), kSearchCompleted);

    // The thread waits for the next search and serves it.
    Reports again;
    ZYMOFileNode other{nullptr, "other.bin", nullptr};
    EXPECT_EQ(ZYMOCheckListFrom(server_, tree_.c_str(), &other, Collect, &again), kSearchCompleted);
    EXPECT_EQ(again.found, (std::vector<std::string>{tree_ + "/three/other.bin"}));
}

TEST_F(FileSearchTest, CallersCanAbandonTheirSearch) {
    ZYMOFileNode report{nullptr, "report.txt", nullptr};
    // Before the thread runs, the first call of the callback may abandon the search.
    auto beforeStart = [](WorkingSet*) { return kSearchUserAbort; };
    EXPECT_EQ(ZYMOCheckListFrom(server_, tree_.c_str(), &report, beforeStart, nullptr), kSearchUserAbort);
    // An abort at the first call must leave no thread behind.
    EXPECT_EQ(server_->FileSearchThread, 0u);

    Reports reports;
    // Two files match "report.txt"; the 0 returned at the first find must keep the second from
    // being reported.
    reports.abortAfter = 1;
    EXPECT_EQ(ZYMOCheckListFrom(server_, tree_.c_str(), &report, Collect, &reports), kSearchUserAbort);
    EXPECT_EQ(reports.found.size(), 1u);
}

TEST_F(FileSearchTest, ConcurrentCallersEachCompleteAndShutdownEndsTheThread) {
    std::vector<std::thread> callers;
    // The vector gets its full size at once, as Reports holds a mutex and cannot be moved and the
    // threads keep references to the elements.
    std::vector<Reports> reports(4);
    std::atomic<int> completed{0};
    for (Reports& r : reports)
        callers.emplace_back([&, this] {
            ZYMOFileNode node{nullptr, "data.bin", nullptr};
            if (ZYMOCheckListFrom(server_, tree_.c_str(), &node, Collect, &r) == kSearchCompleted) ++completed;
        });
    // The reports are read after the joins, when no caller writes to them.
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(completed.load(), 4);
    for (Reports& r : reports) EXPECT_LE(r.found.size(), 1u);
    __atomic_or_fetch(&server_->StateFlags, kStateShutdownDone, __ATOMIC_RELEASE);
    // TearDown releases the search again, so this also relies on a second release being accepted.
    VlmZymoReleaseFileSearch(server_);
    EXPECT_EQ(server_->FileSearchThread, 0u);
    EXPECT_EQ(server_->FileSearch, nullptr);
}

}  // namespace
