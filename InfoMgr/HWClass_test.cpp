// Configuration section parsing, plug-in loading and the request dispatcher.
#include "HWClass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ConfigFile.h"
#include "testing/TestSupport.h"

namespace infomgr {
namespace {

using testing::FakeEntry;
using testing::FakeLoader;
using testing::TempConfigDir;
using testing::TheFakePlugins;

// The result is one more than the match position, so a match at the very start ("[abc]" gives 1)
// differs from no match (0). In "libx.so\n" the dot is at position 4, which gives 5. Capitals are
// accepted for each character on its own, so ".So" and ".sO" match too. ".s" gives 0 because the
// line ends before the pattern does.
TEST(HWClassParse, MatchesPatternOrItsCapitals) {
    struct Case {
        const char* line;
        const char* pattern;
        int expected;
    } cases[] = {
        {"libx.so\n", ".so", 5}, {"LIBX.SO", ".so", 5}, {"libx.So", ".so", 5}, {"libx.sO", ".so", 5},
        {"libx.sx", ".so", 0},   {"[abc]", "[", 1},     {"  [abc]", "[", 3},   {"libx", ".so", 0},
        {"libx.so", "", 0},      {".s", ".so", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + c.pattern);
        EXPECT_EQ(CHWClass::Parse(c.line, c.pattern), c.expected);
    }
}

// Loading happens inside the CHWClass constructor, so each Load builds a new object and the names
// its loader was asked for are the visible result.
class HWClassConfig : public ::testing::Test {
protected:
    // Loads class from the given file text; returns the names asked of the loader.
    std::vector<std::string> Load(const std::string& text, IM_DWORD classType, CHWClass** out = nullptr) {
        // The file must be in place before the object is built, because the constructor reads it.
        // The name list is emptied first, since table-driven tests call Load many times on one
        // fixture.
        dir_.Write(text);
        asked_.clear();
        hw_ = std::make_unique<CHWClass>(classType, FakeLoader(&asked_));
        if (out != nullptr) *out = hw_.get();
        return asked_;
    }
    // Members are destroyed in reverse order, so the object goes before the name list its loader
    // was given a pointer to.
    TempConfigDir dir_;
    std::vector<std::string> asked_;
    std::unique_ptr<CHWClass> hw_;
};

// A section runs from its header to the next line with a bracket. In the repeated-section case
// "[x]" ends the first section and is used up by that, so the second host array header is still
// seen and its plug-in is added behind the first. The lower-case header fails because Parse
// accepts capitals for small pattern letters, not the reverse. A name runs from the start of the
// line to the first blank or comma, so leading blanks leave an empty name that is not asked for.
TEST_F(HWClassConfig, LoadsTheSectionOfItsClassOnly) {
    struct Case {
        const char* name;
        std::string text;
        IM_DWORD classType;
        std::vector<std::string> asked;
    } cases[] = {
        {"plain",
         "[kInfoMgrObjectHostArray]\nfake0.so\n[kInfoMgrObjectFibreChannel]\nfake1.so\nfake2.so\n",
         2,
         {"fake0.so"}},
        {"second section",
         "[kInfoMgrObjectHostArray]\nfake0.so\n[kInfoMgrObjectFibreChannel]\nfake1.so\nfake2.so\n",
         1,
         {"fake1.so", "fake2.so"}},
        // The line that ends a section is consumed, not taken as the next header.
        {"header consumed",
         "[kInfoMgrObjectFibreChannel]\nfake1.so\n[kInfoMgrObjectHostArray]\nfake0.so\n",
         1,
         {"fake1.so"}},
        {"header after section",
         "[kInfoMgrObjectFibreChannel]\nfake1.so\n[kInfoMgrObjectHostArray]\nfake0.so\n",
         2,
         {"fake0.so"}},
        {"lower-case header", "[kinfomgrobjecthostarray]\nfake0.so\n", 2, {}},
        {"leading blanks name nothing", "[kInfoMgrObjectHostArray]\n  fake0.so\nfake1.so\n", 2, {"fake1.so"}},
        {"capitals kept as written", "[kInfoMgrObjectHostArray]\nFAKE0.SO\n", 2, {"FAKE0.SO"}},
        {"name ends at comma or blank",
         "[kInfoMgrObjectHostArray]\nfake0.so,x\nfake1.so y\n",
         2,
         {"fake0.so", "fake1.so"}},
        {"lines without .so ignored", "[kInfoMgrObjectHostArray]\n# comment\n\nfake0.so\n", 2, {"fake0.so"}},
        {"repeated section adds",
         "[kInfoMgrObjectHostArray]\nfake0.so\n[x]\n[kInfoMgrObjectHostArray]\nfake1.so\n",
         2,
         {"fake0.so", "fake1.so"}},
        {"header text after bracket", "junk[kInfoMgrObjectHostArray] more\nfake0.so\n", 2, {"fake0.so"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.text, c.classType), c.asked);
    }
}

TEST_F(HWClassConfig, ReadsLongLinesInPiecesOf63) {
    // 100 characters: the first piece of 63 holds no ".so"; the second of 37 ends in "fake0.so".
    std::string line = std::string(63, 'x') + std::string(29, 'y') + "fake0.so";
    // 63 + 29 + 8 characters; the split at 63 is only tested as described if the total is right.
    ASSERT_EQ(line.size(), 100u);
    // The name starts where the piece starts, not where the line does, so the 29 letters before
    // "fake0.so" belong to it and the first 63 are lost.
    EXPECT_EQ(Load("[kInfoMgrObjectHostArray]\n" + line + "\n", 2),
              std::vector<std::string>{"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyfake0.so"});
}

// A library that does not open takes no slot, so the limit of 32 counts opened plug-ins and not
// lines of the file.
TEST_F(HWClassConfig, KeepsAtMost32PluginsAndSkipsWhatDoesNotOpen) {
    std::string text = "[kInfoMgrObjectHostArray]\nmissing.so\n";
    for (int i = 0; i < 33; ++i) text += "fake" + std::to_string(i % 2) + ".so\n";
    CHWClass* hw;
    std::vector<std::string> asked = Load(text, 2, &hw);
    EXPECT_EQ(asked.size(), 33u);  // the missing library and 32 fakes; the 33rd fake is not even opened
    EXPECT_EQ(hw->PluginCount(), 32);
    // The first fake lands in slot 0 although it is the second line of the section: the missing
    // library leaves no gap.
    EXPECT_EQ(hw->LibraryNames()[0], "fake0.so");
    EXPECT_EQ(hw->Slots()[0].entry, FakeEntry(0));
    // Slot 31 holds the fake made with i = 31, which is odd and therefore fake1.so.
    EXPECT_EQ(hw->Slots()[31].entry, FakeEntry(1));
}

// Repeated names are not merged. Both slots then hold the same entry address, so a search by entry
// cannot tell them apart.
TEST_F(HWClassConfig, SameLibraryTwiceGivesTwoSlotsWithOneEntry) {
    CHWClass* hw;
    Load("[kInfoMgrObjectHostArray]\nfake0.so\nfake0.so\n", 2, &hw);
    EXPECT_EQ(hw->PluginCount(), 2);
    EXPECT_EQ(hw->Slots()[0].entry, hw->Slots()[1].entry);
    // The name after the last loaded plug-in stays empty.
    EXPECT_EQ(hw->LibraryNames()[2], "");
}

// A library that opens but lacks the entry function still counts as loaded and keeps its place, so
// a filled slot does not guarantee a callable entry.
TEST_F(HWClassConfig, LibraryWithoutEntryKeepsANullSlot) {
    CHWClass* hw;
    Load("[kInfoMgrObjectHostArray]\nnoentry.so\nfake0.so\n", 2, &hw);
    EXPECT_EQ(hw->PluginCount(), 2);
    EXPECT_EQ(hw->Slots()[0].entry, nullptr);
}

// Write permission for the group (0664) or for others (0646) is enough to refuse the whole file:
// no plug-in is loaded and the message is printed. Read permission for them (0644) does no harm.
TEST_F(HWClassConfig, RefusesAFileOthersMayWrite) {
    struct Case {
        mode_t mode;
        int plugins;
    } cases[] = {{0644, 1}, {0600, 1}, {0664, 0}, {0646, 0}};
    for (const Case& c : cases) {
        // The trace prints the mode in decimal, so 0664 shows as 436.
        SCOPED_TRACE(c.mode);
        dir_.Write("[kInfoMgrObjectHostArray]\nfake0.so\n", c.mode);
        ::testing::internal::CaptureStdout();
        // The message is printed during construction, so the object has to be built while standard
        // output is captured.
        CHWClass hw(2, FakeLoader());
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(hw.PluginCount(), c.plugins);
        EXPECT_EQ(out, c.plugins == 0 ? kConfigUntrustedMessage : "");
    }
}

// Nothing is written to the fixture's directory here, so there is no file to open. Construction
// still succeeds and leaves an object with no plug-ins.
TEST_F(HWClassConfig, MissingFilePrintsTheTwoSentences) {
    ::testing::internal::CaptureStdout();
    CHWClass hw(2, FakeLoader());
    // The two literals join into one line: no blank or line break separates the sentences, and
    // only the end has a newline.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Unable to open InfoManager Configuration File (vlmimcfg.fil)."
              "Check if the IM_CFGFILE_PATH Environment Variable is set correctly.\n");
    EXPECT_EQ(hw.PluginCount(), 0);
}

// Dispatcher tests: plug-ins 0 to 2 of one class, scripted through the fakes.
class HWClassDispatcher : public ::testing::Test {
protected:
    // The fakes are shared between tests, so hosts, hooks and logs left by an earlier test must be
    // cleared before they can affect this one.
    void SetUp() override {
        for (auto& p : TheFakePlugins()) p.Reset();
    }
    // The returned reference is valid until the next Load, which replaces the object. Slot numbers
    // follow the order of the names in the text.
    CHWClass& Load(const std::string& plugins) {
        dir_.Write("[kInfoMgrObjectHostArray]\n" + plugins);
        hw_ = std::make_unique<CHWClass>(2, FakeLoader());
        return *hw_;
    }
    // Needs a Load first. The path is the caller's own, because the dispatcher writes the entry of
    // the answering plug-in into it; the details themselves are dropped.
    INFOMGR_STATUS EnumHost(IM_WORD index, IM_DEVICEPATH& path) {
        IM_HC_DETAILS d{};
        IM_DWORD len = sizeof d;
        path.wHostCtlrIndex = index;
        return hw_->ServiceReq(IM_CMD_ENUM_HOST_CTLR, &path, 0, &d, &len);
    }
    TempConfigDir dir_;
    std::unique_ptr<CHWClass> hw_;
};

// Callers count controllers across all plug-ins, while each plug-in counts its own from 0. For
// global index 2, plug-in 0 is asked for 2 and has none, which records base 2; plug-in 1 is asked
// for 2 - 2 = 0 and has none; plug-in 2 is asked for 0 and answers.
TEST_F(HWClassDispatcher, HostControllerWalkReducesIndexByEachPluginsBase) {
    auto& fakes = TheFakePlugins();
    fakes[0].hosts = {testing::Host(10), testing::Host(11)};
    fakes[2].hosts = {testing::Host(30)};
    CHWClass& hw = Load("fake0.so\nfake1.so\nfake2.so\n");  // plug-in 1 has no host controller
    IM_DEVICEPATH path{};
    struct Step {
        IM_WORD index;
        INFOMGR_STATUS status;
        PIM_SERVICE_REQUEST owner;
    } steps[] = {
        {0, 0, FakeEntry(0)}, {1, 0, FakeEntry(0)}, {2, 0, FakeEntry(2)}, {3, INFOMGR_STATUS_NOT_FOUND, nullptr}};
    // The steps build on each other: bases and the current slot found by one enumeration are used
    // by the next, so the indices must rise from 0.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.index);
        // Clearing the path proves that the entry found in it afterwards was written by this step.
        path = {};
        EXPECT_EQ(EnumHost(s.index, path), s.status);
        if (s.owner != nullptr) {
            EXPECT_EQ(path.stSharedLibraryIndex.pIM_SOIndex, reinterpret_cast<void*>(s.owner));
        }
    }
    // Collects the indices as the plug-in received them, after the reduction.
    auto indices = [](const testing::FakePlugin& p) {
        std::vector<IM_WORD> v;
        for (const auto& r : p.log) v.push_back(r.path.wHostCtlrIndex);
        return v;
    };
    // Index 3 is absent: that enumeration starts at the current slot, 2, and does not go back to
    // plug-in 0.
    EXPECT_EQ(indices(fakes[0]), (std::vector<IM_WORD>{0, 1, 2}));
    EXPECT_EQ(indices(fakes[1]), (std::vector<IM_WORD>{0}));  // base of plug-in 0 is 2
    // These are the global indices 2 and 3, each less the base of 2.
    EXPECT_EQ(indices(fakes[2]), (std::vector<IM_WORD>{0, 1}));
    EXPECT_EQ(hw.Slots()[0].base, 2u);
    EXPECT_EQ(hw.Slots()[1].base, 0u);  // answered zeros at reduced index 0
    // A base is the number of controllers up to and including its slot: 2 from below plus the 1 of
    // this plug-in.
    EXPECT_EQ(hw.Slots()[2].base, 3u);

    // A later request on the third plug-in's controller is reduced by the base below it.
    path = {};
    path.stSharedLibraryIndex.pIM_SOIndex = reinterpret_cast<void*>(FakeEntry(2));
    path.wHostCtlrIndex = 2;
    IM_VER_INFO ver{};
    IM_DWORD len = sizeof ver;
    EXPECT_EQ(hw.ServiceReq(IM_CMD_GET_HOST_CTLR_VERSION, &path, 0, &ver, &len), 0);
    // Global index 2 less 2 gives 0. The base used is that of slot 0; the zero in slot 1 is passed
    // over, otherwise the plug-in would have been asked for 2.
    EXPECT_EQ(fakes[2].log.back().path.wHostCtlrIndex, 0);
    EXPECT_EQ(hw.CurrentSlot(), 2u);
}

// Bases are recorded when a plug-in reports the end of its controllers, not when it fails. Both
// cases fail plug-in 0 at global index 2 and differ only in whether the answer buffer was filled,
// which decides if the walk continues to the third plug-in.
TEST_F(HWClassDispatcher, FailingPluginRecordsNoBase) {
    struct Case {
        const char* name;
        bool answerWithFailure;  // the failing plug-in still fills the answer
        std::vector<IM_WORD> secondIndices;
        INFOMGR_STATUS third;  // the enumeration of global index 2
    } cases[] = {
        // The walk goes on; the next plug-in is asked with the index unreduced.
        {"zero answer", false, {2}, 0},
        // The next plug-in is asked once more and its answer is final: the third is never asked.
        {"answer with failure", true, {2}, INFOMGR_STATUS_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& p : TheFakePlugins()) p.Reset();
        auto& fakes = TheFakePlugins();
        fakes[0].hosts = {testing::Host(1), testing::Host(2)};
        // An empty result lets the fake answer from its host list, so indices 0 and 1 succeed; a
        // value becomes the plug-in's status.
        fakes[0].hook = [&](IM_REQUEST& r) -> std::optional<int> {
            if (r.stDevPath.wHostCtlrIndex < 2) return std::nullopt;
            // A few non-zero bytes are enough for the buffer to count as an answer, whatever the
            // status says.
            if (c.answerWithFailure) std::memset(r.stCmdBuf.pBuffer, 1, 4);
            return INFOMGR_STATUS_DEVICE_ERROR;
        };
        fakes[2].hosts = {testing::Host(3)};
        Load("fake0.so\nfake1.so\nfake2.so\n");
        IM_DEVICEPATH path{};
        // Indices 0 and 1 must succeed first, so that index 2 is the first one to leave plug-in 0.
        ASSERT_EQ(EnumHost(0, path), 0);
        ASSERT_EQ(EnumHost(1, path), 0);
        EXPECT_EQ(EnumHost(2, path), c.third);
        std::vector<IM_WORD> second;
        for (const auto& r : fakes[1].log) second.push_back(r.path.wHostCtlrIndex);
        EXPECT_EQ(second, c.secondIndices);
        EXPECT_EQ(hw_->Slots()[0].base, 0u);
        EXPECT_EQ(fakes[2].log.empty(), c.answerWithFailure);
    }
}

// Below the host controller there is no walk over plug-ins: the one current slot is asked, and an
// empty answer means the end of the list.
TEST_F(HWClassDispatcher, EnumerationBelowHostControllerGoesToCurrentSlotOnce) {
    auto& fakes = TheFakePlugins();
    fakes[0].hosts = {testing::Host(1, {testing::Remote("R1")})};
    Load("fake0.so\n");
    IM_DEVICEPATH path{};
    ASSERT_EQ(EnumHost(0, path), 0);
    IM_RD_DETAILS rd{};
    IM_DWORD len = sizeof rd;
    EXPECT_EQ(hw_->ServiceReq(IM_CMD_ENUM_REMOTE_DEVICE, &path, 0, &rd, &len), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rd.abControllerSerialNumber)), "R1");
    // The controller has one remote device, at index 0, so index 1 is past the end.
    path.dwRemoteDeviceIndex = 1;
    EXPECT_EQ(hw_->ServiceReq(IM_CMD_ENUM_REMOTE_DEVICE, &path, 0, &rd, &len), INFOMGR_STATUS_NOT_FOUND);
    // Legacy statuses are translated for enumerations too: -2 comes back as a bad argument, not as
    // the end of the list.
    fakes[0].hook = [](IM_REQUEST&) { return std::optional<int>(-2); };
    EXPECT_EQ(hw_->ServiceReq(IM_CMD_ENUM_REMOTE_DEVICE, &path, 0, &rd, &len), INFOMGR_STATUS_BAD_ARGUMENT);
}

// Only -1, -2 and -3 are mapped; -4 and the newer status codes reach the caller unchanged.
TEST_F(HWClassDispatcher, TranslatesLegacyStatusesOnly) {
    struct Case {
        int plugin;
        INFOMGR_STATUS expected;
    } cases[] = {{-1, INFOMGR_STATUS_INVALID_PARAMETER},
                 {-2, INFOMGR_STATUS_BAD_ARGUMENT},
                 {-3, INFOMGR_STATUS_BAD_ARGUMENT},
                 {-4, -4},
                 {INFOMGR_STATUS_DEVICE_ERROR, INFOMGR_STATUS_DEVICE_ERROR}};
    Load("fake0.so\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        TheFakePlugins()[0].hook = [&](IM_REQUEST&) { return std::optional<int>(c.plugin); };
        IM_DEVICEPATH path{};
        // Requests other than enumerations go to the plug-in whose entry the path names, so it
        // must be set to a loaded one.
        path.stSharedLibraryIndex.pIM_SOIndex = reinterpret_cast<void*>(FakeEntry(0));
        IM_VER_INFO ver{};
        IM_DWORD len = sizeof ver;
        EXPECT_EQ(hw_->ServiceReq(IM_CMD_GET_PHYS_DRIVE_VERSION, &path, 0, &ver, &len), c.expected);
    }
}

TEST_F(HWClassDispatcher, RefusesMissingArgumentsAndUnknownPlugins) {
    Load("fake0.so\n");
    IM_DEVICEPATH path{};
    IM_VER_INFO ver{};
    IM_DWORD len = sizeof ver;
    // The path and the buffer are both required; either one being null gives the same status as an
    // unknown plug-in.
    EXPECT_EQ(hw_->ServiceReq(IM_CMD_GET_HOST_CTLR_VERSION, nullptr, 0, &ver, &len), INFOMGR_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(hw_->ServiceReq(IM_CMD_GET_HOST_CTLR_VERSION, &path, 0, nullptr, &len), INFOMGR_STATUS_INVALID_PARAMETER);
    // No slot holds the entry named by the path (a plug-in no longer in the file).
    path.stSharedLibraryIndex.pIM_SOIndex = reinterpret_cast<void*>(FakeEntry(3));
    EXPECT_EQ(hw_->ServiceReq(IM_CMD_GET_HOST_CTLR_VERSION, &path, 0, &ver, &len), INFOMGR_STATUS_INVALID_PARAMETER);
    // Codes outside 1 to 33 send nothing.
    EXPECT_EQ(hw_->ServiceReq(34, &path, 0, &ver, &len), 0);
    EXPECT_TRUE(TheFakePlugins()[0].log.empty());
}

// Adds a loaded plug-in and a path that already names its entry, so each test only has to build
// its own request record.
class HWClassPassThrough : public HWClassDispatcher {
protected:
    void SetUp() override {
        // The fakes are reset before the plug-in is loaded, so its log starts empty.
        HWClassDispatcher::SetUp();
        Load("fake0.so\n");
        path_.stSharedLibraryIndex.pIM_SOIndex = reinterpret_cast<void*>(FakeEntry(0));
    }
    IM_DEVICEPATH path_{};
};

// The block is opcode, LUN, the details with the highest byte first (0x12345678 becomes 12 34 56
// 78), then the BMIC command in byte 6 and zeros. Direction 1 selects opcode 0x26; 2 and 0 both
// select 0x27.
TEST_F(HWClassPassThrough, BmicBecomesA16ByteCommandBlock) {
    struct Case {
        IM_DWORD direction;
        IM_BYTE opcode;
    } cases[] = {{1, 0x26}, {2, 0x27}, {0, 0x27}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        // Filled anew for each case because the plug-in overwrites it.
        IM_BYTE data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        INFOMGR_BMIC_REQUEST b{};
        b.bCommand = 0x11;
        b.bLUN = 5;
        b.dwDetails = 0x12345678;
        b.pIOBuffer = data;
        b.dwIOBufferSize = sizeof data;
        b.dwTimeoutInSec = 30;
        IM_DWORD len = sizeof b;
        ASSERT_EQ(hw_->ServiceReq(IM_CMD_BMIC_HOST_CTLR, &path_, c.direction, &b, &len), 0);
        const testing::LoggedRequest& r = TheFakePlugins()[0].log.back();
        EXPECT_EQ(r.cdb, (std::vector<IM_BYTE>{c.opcode, 5, 0x12, 0x34, 0x56, 0x78, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        // The direction itself is passed on unchanged, so 0 stays 0 although it shares its opcode
        // with 2.
        EXPECT_EQ(r.addl.bReadWriteFlag, static_cast<IM_BYTE>(c.direction));
        EXPECT_EQ(r.addl.dwTimeout, 30u);
        // The plug-in receives the dispatcher's own pass-through record, not the caller's, and the
        // length describes that record.
        EXPECT_EQ(r.length, sizeof(IM_PASSTHRU_BUF));
        // The log holds the data as sent, before the plug-in changed it.
        EXPECT_EQ(r.data, (std::vector<IM_BYTE>{1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(data[0], 0x5A);  // the plug-in's data came back
        EXPECT_EQ(b.dwIOBufferSize, 8u);
    }
}

// Sense bytes copied back are the least of what the plug-in reports, 40, and the caller's room: 60
// reported with room 64 gives 40, and 30 with room 8 gives 8. Data is limited by the caller's
// buffer: 1000 reported for 16 bytes gives 16, while 4 gives 4.
TEST_F(HWClassPassThrough, CopiesBackNoMoreThanTheCallerHandedOver) {
    struct Case {
        const char* name;
        IM_WORD senseReported;
        IM_DWORD senseRoom;
        std::optional<IM_DWORD> dataReported;
        IM_DWORD expectedSense;
        IM_DWORD expectedData;
    } cases[] = {
        {"sense capped at 40", 60, 64, std::nullopt, 40, 16},
        {"sense capped by room", 30, 8, std::nullopt, 8, 16},
        {"data capped by buffer", 0, 64, 1000, 0, 16},
        {"short data", 0, 64, 4, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fake = TheFakePlugins()[0];
        fake.senseToReport = c.senseReported;
        fake.dataToReport = c.dataReported;
        // Guard bytes after each buffer show any write past what was handed over.
        std::vector<IM_BYTE> sense(c.senseRoom + 8, 0xEE), data(16 + 8, 0xEE);
        IM_BYTE cdb[6] = {0x12, 0, 0, 0, 36, 0};
        INFOMGR_SCSI_REQUEST s{};
        s.pCDB = cdb;
        s.bCDBSize = sizeof cdb;
        s.pIOBuffer = data.data();
        // Only the first 16 of the 24 bytes are handed over; the other 8 are the guard.
        s.dwIOBufferSize = 16;
        s.pSCSIResult = sense.data();
        s.dwSCSIResultSize = c.senseRoom;
        s.dwHostSCSIFlags = 0x77;
        IM_DWORD len = sizeof s;
        ASSERT_EQ(hw_->ServiceReq(IM_CMD_SCSI_PHYS_DRIVE, &path_, 1, &s, &len), 0);
        // Both sizes work in two directions: room on the way in, bytes delivered on the way out.
        EXPECT_EQ(s.dwSCSIResultSize, c.expectedSense);
        EXPECT_EQ(s.dwIOBufferSize, c.expectedData);
        for (size_t i = c.senseRoom; i < sense.size(); ++i) EXPECT_EQ(sense[i], 0xEE) << i;
        for (size_t i = 16; i < data.size(); ++i) EXPECT_EQ(data[i], 0xEE) << i;
        const testing::LoggedRequest& r = fake.log.back();
        EXPECT_EQ(r.cdb, (std::vector<IM_BYTE>(cdb, cdb + 6)));
        EXPECT_EQ(r.addl.dwFlags, 0x77u);
        // The plug-in is told the caller's full room; the limit of 40 applies only when copying
        // back.
        EXPECT_EQ(r.senseRoom, c.senseRoom);
    }
}

// A length with a null data pointer is refused before anything is sent, so the log stays empty.
TEST_F(HWClassPassThrough, DataLengthWithoutBufferIsABadArgument) {
    INFOMGR_SCSI_REQUEST s{};
    s.dwIOBufferSize = 4;
    IM_DWORD len = sizeof s;
    EXPECT_EQ(hw_->ServiceReq(IM_CMD_SCSI_LOG_DRIVE, &path_, 1, &s, &len), INFOMGR_STATUS_BAD_ARGUMENT);
    EXPECT_TRUE(TheFakePlugins()[0].log.empty());
}

// The length a plug-in writes back is not used as the copy size on its own: 200 claimed still
// copies 10 bytes.
TEST_F(HWClassPassThrough, RegisterCopiesBackAtMostTheTenBytesOfTheRecord) {
    TheFakePlugins()[0].hook = [](IM_REQUEST& r) {
        std::memset(r.stCmdBuf.pBuffer, 0x42, 10);
        r.stCmdBuf.dwBufferLength = 200;  // claims more than the record holds
        return std::optional<int>(0);
    };
    IM_BYTE caller[16];
    // The six bytes beyond the record keep this pattern unless the copy runs too far.
    std::memset(caller, 0xEE, sizeof caller);
    caller[0] = 1;
    IM_DWORD len = 10;
    ASSERT_EQ(hw_->ServiceReq(IM_CMD_REGISTER_NEW_DISK, &path_, 0, caller, &len), 0);
    // Byte 9 is the last of the record and must be copied; byte 10 is the first beyond it and must
    // not be.
    EXPECT_EQ(caller[9], 0x42);
    EXPECT_EQ(caller[10], 0xEE);
}

}  // namespace
}  // namespace infomgr
