/*
 * Runs the capture page against in-memory services and compares its output, line by line, with
 * expected ini text. A Machine holds three KeyedService fakes for values, hierarchy and SSP;
 * Capture builds a page on them, sends it one tag and returns what reached a Lines callback. The
 * page walks the fake tree, moves the focus from key to key and gets its answers from the maps
 * stored under the focused key. The table-driven tests change a few ids in a fresh Machine and
 * patch the matching lines of the shared expected sections.
 */
#include "pages/writers/PxConfigCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/Focussable.h"
#include "base/Hierarchy.h"

namespace {

// The answers for one key, grouped by the getter that reads them. Member order matters, because
// the fixtures fill it by position: ints, quads, percents, texts, lists.
struct Values {
    std::map<int, std::int32_t> ints = {};
    std::map<int, std::uint64_t> quads = {};
    std::map<int, std::uint16_t> percents = {};
    std::map<int, std::string> texts = {};
    std::map<int, std::vector<std::string>> lists = {};
};

// A value service that answers what is set for the key it is focused on,
// and optionally walks a tree of (kind, level, key) nodes.
class KeyedService : public Service::GetService, public Service::Focussable, public Service::Hierarchy {
public:
    explicit KeyedService(std::string focus = "") : focus_(std::move(focus)) {}

    std::map<std::string, Values> items;
    // Reported in this order with the level passed on unchecked, so a fixture has to supply depths
    // and an order that form a real tree.
    std::vector<std::tuple<char, int, std::string>> tree;  // 'C', 'A', 'L', 'D' (array drive), 'U', 'T', 'S'
    // Keeps repeats too, since one test counts how often the array is focused.
    std::vector<std::string> foci;

    bool IsValid() const override { return Service::GetService::IsValid(); }
    void SetFocus(const std::string& key) override {
        foci.push_back(key);
        focus_ = key;
    }
    std::string GetFocusKey() override { return focus_; }
    std::vector<std::int32_t> GetIntList(int) override { return {}; }
    std::int32_t GetInt(int id) override { return Find(Current().ints, id); }
    std::vector<std::uint64_t> GetQuadList(int) override { return {}; }
    std::uint64_t GetQuad(int id) override { return Find(Current().quads, id); }
    std::vector<std::uint16_t> GetPercentList(int) override { return {}; }
    std::uint16_t GetPercent(int id) override { return Find(Current().percents, id); }
    std::vector<std::string> GetStringList(int id) override { return Find(Current().lists, id); }
    std::string GetString(int id) override { return Find(Current().texts, id); }

    void SendHierarchy(Service::HierarchyReceiver& receiver) override {
        for (const auto& [kind, level, key] : tree) {
            switch (kind) {
                case 'C': receiver.ReportController(level, key); break;
                case 'A': receiver.ReportArray(level, key); break;
                case 'L': receiver.ReportLogicalDrive(level, key); break;
                case 'D': receiver.ReportArrayDrive(level, key); break;
                case 'U': receiver.ReportUnassignedDrive(level, key); break;
                case 'T': receiver.ReportTapeDrive(level, key); break;
                // A letter outside the six cases above, 'S' among them, goes out as unused space,
                // so a mistyped kind is not noticed here.
                default: receiver.ReportUnusedSpace(level, key); break;
            }
        }
    }
    bool Contains(std::string, ServiceValue) override { return false; }

private:
    // Looks up without inserting; an id that was not set reads as 0, an empty string or an empty
    // list.
    template <class Map>
    static typename Map::mapped_type Find(const Map& map, int id) {
        const auto it = map.find(id);
        return it == map.end() ? typename Map::mapped_type{} : it->second;
    }
    const Values& Current() const {
        // Static because a reference to it is returned; keys without an item share this empty set.
        static const Values kNone;
        const auto it = items.find(focus_);
        return it == items.end() ? kNone : it->second;
    }
    std::string focus_;
};

class Lines : public OutputCallback {
public:
    std::vector<std::string> lines;
    // One entry per call, so the expected vectors also fix how the page cuts its output into
    // writes.
    void Write(const std::string& text) override { lines.push_back(text); }
    // A clone starts with no lines and its own vector, so text written to it does not reach the
    // original.
    std::unique_ptr<OutputCallback> Clone() const override { return std::make_unique<Lines>(); }
};

constexpr const char* kCtr = "CTR0001-";
constexpr const char* kAry = "CTR0001-ARY0000-";
constexpr const char* kLd = "CTR0001-ARY0000-LD0000-";
// Drive keys extend the controller's key, not the array's, even for drives the array uses.
constexpr const char* kPhy0 = "CTR0001-PHY0000-";
constexpr const char* kPhy1 = "CTR0001-PHY0001-";
constexpr const char* kPhy2 = "CTR0001-PHY0002-";
constexpr const char* kPhy3 = "CTR0001-PHY0003-";
constexpr const char* kHostA = "1000000000000001";
constexpr const char* kHostB = "1000000000000002";

// A controller in slot 3 with one array of two drives, a spare, one logical
// drive, and a drive in no array; no selective storage presentation.
struct Machine {
    // The pointers precede the handles because members are initialised in declaration order.
    // Through them a test can still edit a service that the page sees by its handle.
    KeyedService* values = new KeyedService(kCtr);
    KeyedService* hierarchy = new KeyedService(kCtr);
    KeyedService* ssp = new KeyedService(kCtr);
    ServiceHandle valuesHandle{values};
    ServiceHandle hierarchyHandle{hierarchy};
    ServiceHandle sspHandle{ssp};

    Machine() {
        // The unused space node carries the array's own key, yet it must not produce a second
        // array section.
        hierarchy->tree = {{'C', 1, kCtr},  {'U', 2, kPhy3}, {'A', 2, kAry}, {'D', 3, kPhy0},
                           {'D', 3, kPhy1}, {'D', 3, kPhy2}, {'L', 3, kLd},  {'S', 3, kAry}};
        // Id 36 packs both cache shares: 0x4B19 has 0x4B = 75 in the high byte for WriteCache and
        // 0x19 = 25 in the low byte for ReadCache.
        values->items[kCtr] = {{{49, 98}, {202, 55}, {72, 77}, {94, 179}, {83, 85}},
                               {},
                               {{36, 0x4B19}},
                               {{213, "3"}, {227, "15"}, {33, "box"}},
                               {{242, {kPhy3}}}};
        // List 187 gives the Drive line and list 219 the spares. With 95 at 179 the spares are
        // printed; with 85 the line reads No.
        values->items[kAry] = {{{95, 179}}, {}, {}, {{13, "A"}}, {{187, {kPhy0, kPhy1}}, {219, {kPhy2}}}};
        // The two quads count 512-byte blocks: 4194304 / 2048 gives Size= 2048 in megabytes, and
        // 128 / 2 gives StripeSize= 64 in kilobytes.
        values->items[kLd] = {
            {{196, 126}, {38, 35}, {160, 0}}, {{65, 4194304}, {225, 128}}, {}, {{1, "1"}, {211, "32"}, {214, "2"}}, {}};
        for (auto [key, bus, id] :
             {std::tuple{kPhy0, "0", "0"}, {kPhy1, "0", "1"}, {kPhy2, "1", "0"}, {kPhy3, "1", "5"}})
            values->items[key] = {{}, {}, {}, {{34, bus}, {210, id}}, {}};
    }

    // Builds a new page on the same three services, so foci keeps growing over repeated calls.
    std::vector<std::string> Capture(int tag = PxConfigCapture::kCaptureConfig) {
        PxConfigCapture page(ServiceHandle(new KeyedService()), ServiceHandle(new KeyedService()), hierarchyHandle,
                             valuesHandle, sspHandle);
        Lines out;
        page.WriteTagId(tag, out);
        return out.lines;
    }
};

// The SSP test inserts into this list by position, so adding or moving a line here also shifts the
// offset used there.
const std::vector<std::string> kPlainController = {
    "; Controller Specifications",
    "; Controller Tarvex Tamsk",
    "Controller= Slot 3",
    "ReadCache= 25",
    "WriteCache= 75",
    "RebuildPriority= High",
    "ExpandPriority= Medium",
    "SurfaceScanDelay= 15",
    "; Unassigned Drives 1:5",
    "",
};
const std::vector<std::string> kArraySection = {
    "; Array Specifications", "Array= A", "Drive= 0:0,0:1", "OnlineSpare= 1:0", "",
};
const std::vector<std::string> kLogicalDriveSection = {
    "; Logical Drive Specifications",
    "LogicalDrive= 1",
    "RAID= 5",
    "Size= 2048",
    "Sectors= 32",
    "StripeSize= 64",
    "ArrayAccelerator= Enable",
    "",
};

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(PxConfigCaptureTest, TheHeaderIsActionAndMethodAndAnEmptyLine) {
    Machine machine;
    EXPECT_EQ(machine.Capture(PxConfigCapture::kBeginCapture),
              (std::vector<std::string>{"Action= Configure", "Method= Custom", ""}));
}

TEST(PxConfigCaptureTest, OtherTagsWriteNothing) {
    Machine machine;
    // 30 and 41 lie right beside 31 and 40, the two ids that write, so a range check in place of
    // an exact match would fail here.
    for (int tag : {0, 79, 232, 243, 30, 41}) {
        SCOPED_TRACE(tag);
        EXPECT_TRUE(machine.Capture(tag).empty());
    }
}

TEST(PxConfigCaptureTest, SectionsFollowTheWalkWithArrayDrivesAndSparesByScriptName) {
    Machine machine;
    EXPECT_EQ(machine.Capture(), Concat({kPlainController, kArraySection, kLogicalDriveSection}));
    // Each section focuses its item; the array focuses again after naming its drives.
    const auto& foci = machine.values->foci;
    // Stops the test on a short list, because front and back of an empty vector are undefined.
    ASSERT_GE(foci.size(), 2u);
    EXPECT_EQ(foci.front(), kCtr);
    EXPECT_EQ(foci.back(), kLd);
    int arrayFoci = 0;
    for (const std::string& key : foci) arrayFoci += key == kAry;
    // Naming a drive moves the focus of the same service. Without the second focus, array values
    // read afterwards would come from the last drive's key.
    EXPECT_EQ(arrayFoci, 2);
}

TEST(PxConfigCaptureTest, ValueCasesChangeOnlyTheirLines) {
    using Edit = std::function<void(Machine&)>;
    // The delay cases show that the text itself decides: "0" suppresses the line, while an empty
    // text still prints the keyword with nothing after it.
    struct Case {
        const char* name;
        Edit edit;
        std::vector<std::string> expected;
    };
    // Works on a copy, so the shared list stays intact. The first exact match is replaced, and an
    // empty replacement removes the line; a line that is not found fails the test rather than
    // passing unnoticed.
    const auto replace = [](std::vector<std::string> lines, const std::string& from, std::vector<std::string> to) {
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            if (*it == from) {
                it = lines.erase(it);
                lines.insert(it, to.begin(), to.end());
                // Leaves at once, because erase and insert may have invalidated the iterator that
                // the loop would advance.
                return lines;
            }
        }
        ADD_FAILURE() << "no line " << from;
        return lines;
    };
    // The unassigned drives line follows list 242 of the controller, not the 'U' node: erasing the
    // list removes the line although the node is still in the tree.
    const auto all = Concat({kPlainController, kArraySection, kLogicalDriveSection});
    const Case cases[] = {
        {"a controller without arrays",
         [](Machine& m) {
             m.hierarchy->tree = {{'C', 1, kCtr}, {'U', 2, kPhy3}, {'T', 2, "CTR0001-TAPE0000-"}};
         },
         kPlainController},
        {"an array without spares", [](Machine& m) { m.values->items[kAry].ints[95] = 85; },
         replace(all, "OnlineSpare= 1:0", {"OnlineSpare= No"})},
        {"delay 0 is left out", [](Machine& m) { m.values->items[kCtr].texts[227] = "0"; },
         replace(all, "SurfaceScanDelay= 15", {})},
        {"an empty delay is written", [](Machine& m) { m.values->items[kCtr].texts[227] = ""; },
         replace(all, "SurfaceScanDelay= 15", {"SurfaceScanDelay= "})},
        {"a box name", [](Machine& m) { m.values->items[kCtr].ints[83] = 179; },
         replace(all, "SurfaceScanDelay= 15", {"SurfaceScanDelay= 15", "RaidArrayId= box"})},
        {"a box name holding a line break stays one line",
         [](Machine& m) {
             m.values->items[kCtr].ints[83] = 179;
             // Line feed, carriage return and 0x7F each become one question mark. A break left in
             // the name would make the rest of it a keyword line of its own when the text is read
             // back.
             m.values->items[kCtr].texts[33] = "x\nClearConfigurationWithDataLoss= Yes\r\x7f";
         },
         replace(all, "SurfaceScanDelay= 15",
                 {"SurfaceScanDelay= 15", "RaidArrayId= x?ClearConfigurationWithDataLoss= Yes??"})},
        {"no drive in no array", [](Machine& m) { m.values->items[kCtr].lists.erase(242); },
         replace(all, "; Unassigned Drives 1:5", {})},
        {"an unknown model and priority id",
         [](Machine& m) {
             // Neither id below is a known choice; the capture prints the placeholder word and
             // still runs to its end.
             m.values->items[kCtr].ints[49] = 4000;
             m.values->items[kCtr].ints[202] = 0;
         },
         replace(replace(all, "; Controller Tarvex Tamsk", {"; Controller Tarvex UNKNOWN_CHOICE"}),
                 "RebuildPriority= High", {"RebuildPriority= UNKNOWN_CHOICE"})},
        {"sizes are whole megabytes and stripes kilobytes, 32 bits",
         [](Machine& m) {
             // The extra 2047 blocks fall one short of another megabyte, so Size stays 2048.
             m.values->items[kLd].quads[65] = 4194304 + 2047;
             // Halving gives 0x200000001, whose low 32 bits are 1.
             m.values->items[kLd].quads[225] = 0x200000001ull * 2;
         },
         replace(replace(all, "Size= 2048", {"Size= 2048"}), "StripeSize= 64", {"StripeSize= 1"})},
        {"a resource volume names its owner", [](Machine& m) { m.values->items[kLd].ints[160] = 139; },
         replace(all, "ArrayAccelerator= Enable", {"ArrayAccelerator= Enable", "ResourceVolumeOwner= 2"})},
        {"an external controller is named by its world-wide id",
         [](Machine& m) {
             // With 120 at 179 the name comes from text 252; the slot text under 213 is still set
             // but no longer printed.
             m.values->items[kCtr].ints[120] = 179;
             m.values->items[kCtr].texts[252] = "500508B200A1B2C3";
         },
         replace(all, "Controller= Slot 3", {"Controller= WWN 500508B200A1B2C3"})},
        {"an array drive in a box is box:bay",
         [](Machine& m) {
             // Box 2 and bay 9 replace bus 0 and id 1, although those two texts are still set; the
             // neighbouring drive keeps its 0:0 form.
             m.values->items[kPhy1].ints[82] = 179;
             m.values->items[kPhy1].texts[32] = "2";
             m.values->items[kPhy1].texts[30] = "9";
         },
         replace(all, "Drive= 0:0,0:1", {"Drive= 0:0,2:9"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        c.edit(machine);
        EXPECT_EQ(machine.Capture(), c.expected);
    }
}

TEST(PxConfigCaptureTest, SelectivePresentationLines) {
    struct Case {
        const char* name;
        std::function<void(KeyedService&)> edit;
        std::vector<std::string> controllerLines;  // after SurfaceScanDelay
        std::vector<std::string> driveLines;       // after ArrayAccelerator
    };
    // Assigns whole maps, so a case has to make its own changes after this call. The hosts get the
    // same access list as the drive.
    const auto enabled = [](KeyedService& ssp, std::vector<std::string> adapters, std::vector<std::string> access) {
        ssp.items[kCtr].ints = {{98, 179}, {97, 179}, {96, 179}, {223, 35}};
        ssp.items[kLd].ints = {{96, 179}, {97, 179}, {223, 35}};
        ssp.items[kLd].lists = {{107, adapters}, {108, access}};
        // Under id 172, 131 prints as Remote and 71 as Local; under id 224, 92 prints as Online
        // and 93 as Offline.
        ssp.items[kHostA].ints = {{172, 131}, {224, 92}, {223, 35}, {96, 179}};
        ssp.items[kHostA].lists = {{108, access}};
        ssp.items[kHostB].ints = {{172, 71}, {224, 93}, {223, 35}, {96, 179}};
        ssp.items[kHostB].lists = {{108, access}};
    };
    const Case cases[] = {
        {"no SSP", [](KeyedService&) {}, {}, {}},
        {"enabled with nobody",
         [&](KeyedService& ssp) { enabled(ssp, {}, {}); },
         {"SSPState= Enable"},
         {"LogicalDriveSSPState= Enable", "; Available SSP Adapters ", "SSPAdaptersWithAccess= None"}},
        {"two adapters, one with access",
         [&](KeyedService& ssp) {
             enabled(ssp, {kHostA, kHostB}, {kHostA});
         },
         {"SSPState= Enable"},
         {"LogicalDriveSSPState= Enable",
          std::string("; Available SSP Adapters ") + kHostA + " (Remote,Online), " + kHostB + " (Local,Offline)",
          std::string("SSPAdaptersWithAccess= ") + kHostA}},
        {"an adapter of unknown location and state",
         [&](KeyedService& ssp) {
             // The access list names host B although the available list does not, and the page
             // prints it as given without matching the two.
             enabled(ssp, {kHostA}, {kHostA, kHostB});
             ssp.items[kHostA].ints[172] = 0;
             ssp.items[kHostA].ints[224] = 170;
         },
         {"SSPState= Enable"},
         {"LogicalDriveSSPState= Enable", std::string("; Available SSP Adapters ") + kHostA + " (Unknown,Unknown)",
          std::string("SSPAdaptersWithAccess= ") + kHostA + "," + kHostB}},
        {"a drive's lines come from its own focus",
         [&](KeyedService& ssp) {
             enabled(ssp, {kHostA}, {kHostA});
             // The controller drops its own line and host A loses ids 223 and 96. Read under the
             // host's focus both would be 0, so the drive lines that still appear show that the
             // drive's key was in focus.
             ssp.items[kCtr].ints = {{98, 85}};
             ssp.items[kHostA].ints = {{172, 131}, {224, 92}};
         },
         {},
         {"LogicalDriveSSPState= Enable", std::string("; Available SSP Adapters ") + kHostA + " (Remote,Online)",
          std::string("SSPAdaptersWithAccess= ") + kHostA}},
        {"disabled: no access list",
         [&](KeyedService& ssp) {
             enabled(ssp, {kHostA}, {kHostA});
             // 28 instead of 35 turns the state to Disable. The comment of available adapters
             // stays, but the access line goes even though list 108 still names host A.
             ssp.items[kCtr].ints[223] = 28;
             ssp.items[kLd].ints[223] = 28;
             ssp.items[kHostA].ints[223] = 28;
         },
         {"SSPState= Disable"},
         {"LogicalDriveSSPState= Disable", std::string("; Available SSP Adapters ") + kHostA + " (Remote,Online)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        c.edit(*machine.ssp);
        std::vector<std::string> controller = kPlainController;
        // Index 8 lies between SurfaceScanDelay and the unassigned drives comment.
        controller.insert(controller.begin() + 8, c.controllerLines.begin(), c.controllerLines.end());
        std::vector<std::string> drive = kLogicalDriveSection;
        // Index 7 is the blank line that closes the section.
        drive.insert(drive.begin() + 7, c.driveLines.begin(), c.driveLines.end());
        EXPECT_EQ(machine.Capture(), Concat({controller, kArraySection, drive}));
    }
}

TEST(PxConfigCaptureTest, ValidOnlyWithEveryServiceAndAnExceptionDropsTheWriter) {
    Machine machine;
    {
        PxConfigCapture page(ServiceHandle(new KeyedService()), ServiceHandle(new KeyedService()),
                             machine.hierarchyHandle, machine.valuesHandle, machine.sspHandle);
        EXPECT_TRUE(page.IsValid());
    }
    // Only the save service is empty here, and that alone makes the page invalid.
    PxConfigCapture missing(ServiceHandle(new KeyedService()), ServiceHandle(), machine.hierarchyHandle,
                            machine.valuesHandle, machine.sspHandle);
    EXPECT_FALSE(missing.IsValid());

    // A tree whose walk throws part way: what was written stays, and the
    // next tag writes afresh.
    class Throwing : public KeyedService {
    public:
        bool armed = true;
        void SendHierarchy(Service::HierarchyReceiver& receiver) override {
            receiver.ReportController(1, kCtr);
            if (armed) throw std::runtime_error("walk failed");
        }
    };
    auto* tree = new Throwing();
    PxConfigCapture page(ServiceHandle(new KeyedService()), ServiceHandle(new KeyedService()), ServiceHandle(tree),
                         machine.valuesHandle, machine.sspHandle);
    Lines first;
    EXPECT_THROW(page.WriteTagId(PxConfigCapture::kCaptureConfig, first), std::runtime_error);
    // The controller was reported before the throw, yet none of its text reached the output.
    EXPECT_TRUE(first.lines.empty());
    // The same page is used again; a complete controller section shows that nothing of the failed
    // run is left in it.
    tree->armed = false;
    Lines second;
    page.WriteTagId(PxConfigCapture::kCaptureConfig, second);
    EXPECT_EQ(second.lines, kPlainController);
}

}  // namespace
