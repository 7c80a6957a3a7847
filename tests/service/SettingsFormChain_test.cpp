// The controller settings forms over the real chain, on every controller of
// the example machine: each list the forms offer holds the current value,
// posting the values as shown changes nothing, and a form that changes one
// field saves that field alone, as a new process reads it back (or is
// refused where a save would not write it).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ProbeChainTest.h"

namespace {

using Lines = std::vector<std::string>;
using Service::Testing::ServiceProbe;

// The settings as the forms show them: each value's probe line prefix and its text.
using Settings = std::map<std::string, std::string>;

// Expand and rebuild priority, cache ratio, box name, surface-scan delay, the
// drives whose accelerator is on.
const char* const kValues[] = {"15 2 72", "15 2 202", "15 6 36", "15 8 33", "15 8 227", "15 7 149"};
// What the forms offer beside them.
const char* const kOffers[] = {"15 1 73", "15 1 203", "15 5 37", "15 7 148", "15 8 175", "21 2 83"};

std::string Gets() {
    std::string script;
    for (const char* value : kValues) script += std::string("get ") + value + "\n";
    return script;
}

// The text after " = " of the last line that starts with the prefix.
std::string ValueIn(const Lines& lines, const std::string& prefix) {
    std::string value = "<none>";
    for (const std::string& line : lines)
        if (line.rfind(prefix + " = ", 0) == 0) value = line.substr(prefix.size() + 3);
    return value;
}

// One line "<prefix> = <value>" each, in the order of the map.
std::string Text(const Settings& settings) {
    std::string text;
    for (const auto& [prefix, value] : settings) text += prefix + " = " + value + "\n";
    return text;
}

Settings Parsed(const std::string& text) {
    Settings settings;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        if (const std::size_t is = line.find(" = "); is != std::string::npos)
            settings[line.substr(0, is)] = line.substr(is + 3);
        at = end + 1;
    }
    return settings;
}

Settings Read(ServiceProbe& probe, const std::string& key, bool offers) {
    std::string script = Gets();
    if (offers)
        for (const char* offer : kOffers) script += std::string("get ") + offer + "\n";
    // The item service answers for the step's controller.
    const Lines lines = probe.Run("step A " + key + "\n" + script);
    Settings settings;
    for (const char* value : kValues) settings[value] = ValueIn(lines, value);
    if (offers)
        for (const char* offer : kOffers) settings[offer] = ValueIn(lines, offer);
    return settings;
}

bool Holds(const std::vector<std::string>& items, const std::string& item) {
    for (const std::string& i : items)
        if (i == item) return true;
    return false;
}

// "r,w" of a packed ratio, read share in the low byte.
std::string RatioArgument(const std::string& packed) {
    const unsigned value = unsigned(std::stoul(packed));
    return std::to_string(value & 0xFF) + "," + std::to_string(value >> 8);
}

// One field a form changes: the command it posts and the value it then shows.
struct Change {
    std::string name;
    std::string command;
    std::string value;
    std::string after;
    // The code the post is refused with, 0 when it is taken; a refused
    // field keeps its value.
    int refused = 0;
};

// A field's first offered item other than its current one; empty when none.
std::string OtherOffered(const Settings& shown, const std::string& offer, const std::string& value) {
    for (const std::string& item : ItemsOf(shown.at(offer)))
        if (item != shown.at(value)) return item;
    return "";
}

// Each field the form can change on this controller, changed alone.
std::vector<Change> ChangesOf(const Settings& shown) {
    std::vector<Change> changes;
    if (const std::string other = OtherOffered(shown, "15 1 73", "15 2 72"); !other.empty())
        changes.push_back({"expand priority", "set 15 38 2 " + other, "15 2 72", other});
    if (const std::string other = OtherOffered(shown, "15 1 203", "15 2 202"); !other.empty())
        changes.push_back({"rebuild priority", "set 15 63 2 " + other, "15 2 202", other});
    if (const std::string other = OtherOffered(shown, "15 5 37", "15 6 36"); !other.empty())
        changes.push_back({"cache ratio", "set 15 16 5 " + RatioArgument(other), "15 6 36", other});
    if (shown.at("21 2 83") == "179") {
        const std::string name = std::string("FORM-BOX").substr(0, std::stoul(shown.at("15 8 175")));
        // Without a logical drive a save would not write it.
        const bool refused = shown.at("15 7 148") == "[]";
        changes.push_back(
            {"box name", "set 15 15 8 " + name, "15 8 33", refused ? shown.at("15 8 33") : name, refused ? 2851 : 0});
    }
    const std::string delay = shown.at("15 8 227") == "7" ? "8" : "7";
    changes.push_back({"surface scan delay", "set 15 75 8 " + delay, "15 8 227", delay});
    const std::vector<std::string> drives = ItemsOf(shown.at("15 7 148"));
    if (!drives.empty()) {
        const std::vector<std::string> on = ItemsOf(shown.at("15 7 149"));
        const bool enabled = Holds(on, drives.front());
        std::string after = "[";
        for (const std::string& key : on)
            if (key != drives.front()) after += (after.size() > 1 ? "," : "") + key;
        if (!enabled) after = shown.at("15 7 149") == "[]" ? "[" + drives.front() : after + "," + drives.front();
        changes.push_back({"accelerator of a logical drive",
                           std::string(enabled ? "set 15 29 8 " : "set 15 34 8 ") + drives.front(), "15 7 149",
                           after + "]"});
    }
    return changes;
}

class SettingsFormChainTest : public ProbeChainTest {
protected:
    SettingsFormChainTest() : ProbeChainTest({"libvlmcissimgr.so", "libvlmarrimgr.so"}) {}
    void SetUp() override {
        ProbeChainTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmemximgr.so"));
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmqlsdmimgr.so"));
        WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    }

    // The settings of the index-th controller, and with offers what the forms
    // offer, in a new process.
    Settings Shown(std::size_t index, bool offers) const {
        OnController([&](ServiceProbe& probe, const std::string& key) { Keep(Text(Read(probe, key, offers))); }, index);
        return Parsed(Kept());
    }

    // Posts the lines in one request step, then saves in the next; the post
    // reports the code given (none for 0), the save nothing, and the save
    // service finds something to save or not.
    void PostAndSave(std::size_t index, const std::string& lines, bool expectSave, int refused = 0) const {
        OnController(
            [&](ServiceProbe& probe, const std::string& key) {
                std::vector<int> codes;
                for (const std::string& line : probe.Run("step A " + key + "\n" + lines))
                    if (line.rfind("  error ", 0) == 0) codes.push_back(std::stoi(line.substr(8)));
                EXPECT_EQ(codes, refused ? std::vector<int>{refused} : std::vector<int>{});
                EXPECT_EQ(ValueOf(probe.Run("step A " + key + "\nget 14 2 130\n"), "14 2 130"),
                          expectSave ? "179" : "85");
                const Lines saved = probe.Run("step A " + key + "\nset 14 68 1\n");
                for (const std::string& line : saved) EXPECT_EQ(line.rfind("  error", 0), std::string::npos) << line;
            },
            index);
    }

    // Posts each value as shown, as the assisted wizard's steps do; nothing
    // is written and a new process reads the same values.
    void ExpectShownValuesChangeNothing(std::size_t index, const Settings& shown) const {
        std::string same = "set 15 63 2 " + shown.at("15 2 202") + "\nset 15 16 5 " +
                           RatioArgument(shown.at("15 6 36")) + "\nset 15 75 8 " + shown.at("15 8 227") + "\n";
        if (shown.at("15 1 73") != "[]") same += "set 15 38 2 " + shown.at("15 2 72") + "\n";
        if (shown.at("21 2 83") == "179") same += "set 15 15 8 " + shown.at("15 8 33") + "\n";
        for (const std::string& key : ItemsOf(shown.at("15 7 148")))
            same += (Holds(ItemsOf(shown.at("15 7 149")), key) ? "set 15 34 8 " : "set 15 29 8 ") + key + "\n";
        ClearJournal();
        PostAndSave(index, same, false);
        // Only the tray lights a request's image blinks.
        for (const std::string& line : JournalLinesWith({"dir=write"}))
            EXPECT_NE(line.find("cdb=27000000000016"), std::string::npos) << "written: " << line;
        Settings values = shown;
        for (const char* offer : kOffers) values.erase(offer);
        EXPECT_EQ(Text(Shown(index, false)), Text(values));
    }
};

TEST_F(SettingsFormChainTest, PrioritiesStoredInCodesTheFormsDoNotWriteAreKeptWhenPostedAsShown) {
    // Rebuild priority 128 shows as high, expand priority 100 as low; the
    // forms would write them as 118 and 0.
    WriteMachine(ExampleMachineWith(StoredBlock(0x64, {{14, 128}, {15, 100}})));
    constexpr std::size_t kFirstCiss = 1;
    const Settings shown = Shown(kFirstCiss, true);
    ASSERT_EQ(shown.at("15 2 202"), "55");
    ASSERT_EQ(shown.at("15 2 72"), "73");
    ExpectShownValuesChangeNothing(kFirstCiss, shown);
}

class EveryControllerFormChainTest : public SettingsFormChainTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(EveryControllerFormChainTest, EachListOffersTheCurrentValueAndPostingWhatIsShownChangesNothing) {
    const Settings shown = Shown(GetParam(), true);
    // A one-entry list holds the current value; a longer one holds it among the others.
    EXPECT_TRUE(Holds(ItemsOf(shown.at("15 5 37")), shown.at("15 6 36")))
        << shown.at("15 5 37") << " " << shown.at("15 6 36");
    EXPECT_TRUE(Holds(ItemsOf(shown.at("15 1 203")), shown.at("15 2 202"))) << shown.at("15 1 203");
    if (shown.at("15 1 73") != "[]") {
        EXPECT_TRUE(Holds(ItemsOf(shown.at("15 1 73")), shown.at("15 2 72"))) << shown.at("15 1 73");
    }
    ExpectShownValuesChangeNothing(GetParam(), shown);
}

TEST_P(EveryControllerFormChainTest, AFormThatChangesOneFieldSavesThatFieldAlone) {
    const Settings shown = Shown(GetParam(), true);
    for (const Change& change : ChangesOf(shown)) {
        SCOPED_TRACE(change.name + ": " + change.command);
        WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
        PostAndSave(GetParam(), change.command + "\n", change.refused == 0, change.refused);
        Settings wanted;
        for (const char* value : kValues) wanted[value] = value == change.value ? change.after : shown.at(value);
        EXPECT_EQ(Text(Shown(GetParam(), false)), Text(wanted));
    }
}

// The controllers of the example machine in discovery order: the ida
// controller, the two CISS controllers, the external controllers behind the
// Emulex adapter (active and standby), behind the second CISS controller and
// behind the two QLogic adapters.
INSTANTIATE_TEST_SUITE_P(ExampleMachine, EveryControllerFormChainTest, ::testing::Range<std::size_t>(0, 7));

}  // namespace
