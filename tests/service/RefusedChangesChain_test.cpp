// Commands the services refuse over the real chain on copies of the example
// machine: each reports an error, the image keeps its layout, a save writes
// no configuration, and a new process reads the machine back unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ChangeSession.h"

namespace {

using Service::Testing::ChangeSession;
using Service::Testing::EventsOf;
using Service::Testing::Join;
using Service::Testing::Lines;
using Service::Testing::ValueOf;

// The code of the first error line among the events; 0 when none.
int ErrorCode(const Lines& events) {
    for (const std::string& line : events)
        if (line.rfind("error ", 0) == 0) return std::stoi(line.substr(6));
    return 0;
}

// Whether the journal holds a set-configuration (0x51) or change-configuration
// (0x54) write of the logical drive.
bool WroteLogicalDrive(const Lines& journal, int logicalDrive) {
    return Service::Testing::SentBmicWrite(journal, logicalDrive, {"51", "54"});
}

struct Refusal {
    std::string command;  // a "set" line without "set "; "<drive>" names drive 0:0
    int code;             // 0: any error
};

class RefusedChangesChainTest : public ChangeChainTest {
protected:
    void SetUp() override {
        ChangeChainTest::SetUp();
        WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    }

    // Journal lines of writes to a controller, but for the tray lights a
    // request's image blinks.
    Lines ControllerWrites() const {
        Lines writes;
        for (const std::string& line : JournalLinesWith({"dir=write"}))
            if (line.find("cdb=27000000000016") == std::string::npos) writes.push_back(line);
        return writes;
    }

    // Runs each refusal on the key that focusOf picks, expects its error and
    // the layout unchanged, saves, and reads the layout back in a new process.
    void ExpectRefused(std::string (*focusOf)(const ChangeSession&), const std::vector<Refusal>& refusals,
                       int logicalDrive) {
        ClearJournal();
        InSession([&](ChangeSession& s) {
            const Lines before = s.Layout();
            ASSERT_FALSE(before.empty());
            Keep("before", before);
            for (const Refusal& r : refusals) {
                SCOPED_TRACE(r.command);
                std::string command = r.command;
                if (const std::size_t at = command.find("<drive>"); at != std::string::npos)
                    command.replace(at, 7, s.PhysicalDrive(0));
                const Lines events = EventsOf(s.Run("step A " + focusOf(s) + "\nset " + command + "\n"));
                const int code = ErrorCode(events);
                EXPECT_NE(code, 0) << Join(events);
                if (r.code != 0) {
                    EXPECT_EQ(code, r.code) << Join(events);
                }
                EXPECT_EQ(s.Layout(), before);
            }
            EXPECT_TRUE(s.Save().empty());
        });
        EXPECT_FALSE(WroteLogicalDrive(JournalLines(), logicalDrive));
        const Lines before = Kept("before");
        InSession([&](ChangeSession& s) { EXPECT_EQ(s.Layout(), before); });
    }
};

std::string FirstDrive(const ChangeSession& s) { return s.LogicalDrive(0, 0); }

TEST_F(RefusedChangesChainTest, MigrationRefusesAStripeOrLevelItDoesNotOffer) {
    // Offered: RAID 0 and 5 (122, 126), stripes 16 to 128.
    ExpectRefused(FirstDrive,
                  {{"28 74 3 7", 1063},
                   {"28 74 3 256", 1063},
                   {"28 74 3 65600", 1063},
                   {"28 60 2 124", 0},
                   {"28 60 2 125", 0},
                   {"28 60 2 127", 0},
                   {"28 60 2 0", 0}},
                  0);
}

TEST_F(RefusedChangesChainTest, MigrationOfADriveInUseTakesNoStripeItDoesNotOffer) {
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    const std::string drive0 = "stripe=32 size=20480000";
    machine.replace(machine.find(drive0), drive0.size(), drive0 + " opens=1");
    WriteMachine(machine);
    ExpectRefused(FirstDrive, {{"28 74 3 7", 1063}, {"28 74 3 512", 1063}}, 0);
}

TEST_F(RefusedChangesChainTest, ADriveThatCannotMigrateTakesNoStripeAndNoLevel) {
    // Logical drive 2 lies on the failed drive 1:3.
    WriteMachine(DegradedMachine());
    ExpectRefused([](const ChangeSession& s) { return s.LogicalDrive(2, 2); },
                  {{"28 74 3 64", 0}, {"28 74 3 7", 0}, {"28 60 2 122", 0}}, 2);
}

TEST_F(RefusedChangesChainTest, CreationCommandsOnAConfiguredDriveAreRefused) {
    ExpectRefused(FirstDrive,
                  {{"24 54 3 32640", 2561},
                   {"24 60 2 122", 2561},
                   {"24 74 3 64", 2561},
                   {"24 57 2 35", 2561},
                   {"24 52 2 28", 2561},
                   {"24 69 8 1", 2561},
                   {"24 25 1", 2561}},
                  0);
}

TEST_F(RefusedChangesChainTest, DrivesOfAnArrayWithLogicalDrivesAreNotDropped) {
    ExpectRefused([](const ChangeSession& s) { return s.Array(0); }, {{"4 32 8 <drive>", 2561}, {"4 19 1", 2561}}, 0);
}

TEST_F(RefusedChangesChainTest, ExtensionRefusesSizeZero) { ExpectRefused(FirstDrive, {{"26 54 3 0", 0}}, 0); }

// The example machine without the first controller's logical drives.
std::string WithoutLogicalDrives() {
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    const std::size_t end = machine.find("[controller 1]");
    for (std::size_t at = machine.find("logical ="); at < end; at = machine.find("logical =")) {
        machine.erase(at, machine.find('\n', at) + 1 - at);
        if (machine.find("logical =") > machine.find("[controller 1]")) break;
    }
    return machine;
}

// Another priority choice than the one shown.
std::string OtherPriority(const std::string& current) { return current == "55" ? "77" : "55"; }

TEST_F(RefusedChangesChainTest, SettingsOfAControllerWithoutLogicalDrivesAreNeitherOfferedNorTaken) {
    WriteMachine(WithoutLogicalDrives());
    ClearJournal();
    InSession([&](ChangeSession& s) {
        ASSERT_TRUE(s.Layout().size() <= 2u) << Join(s.Layout());
        const std::string ctr = s.Controller();
        const std::string values = "get 15 1 203\nget 15 2 202\nget 15 1 73\nget 15 2 72\nget 15 5 37\nget 15 6 36\n";
        const Lines before = s.Run("step A " + ctr + "\n" + values);
        const std::string rebuild = ValueOf(before, "15 2 202");
        const std::string expand = ValueOf(before, "15 2 72");
        // Only the current value is on offer.
        EXPECT_EQ(ValueOf(before, "15 1 203"), "[" + rebuild + "]");
        const std::string expandChoices = ValueOf(before, "15 1 73");
        EXPECT_TRUE(expandChoices == "[]" || expandChoices == "[" + expand + "]") << expandChoices;
        EXPECT_EQ(ValueOf(before, "15 5 37"), "[" + ValueOf(before, "15 6 36") + "]");
        Keep("before", before);

        struct Case {
            std::string command;
            int code;  // 0: taken without a word
        };
        const std::string ratio = ValueOf(before, "15 6 36");
        const unsigned packed = unsigned(std::stoul(ratio));
        const std::string same = std::to_string(packed & 0xFF) + "," + std::to_string(packed >> 8);
        const std::string other = (packed & 0xFF) == 75 ? "25,75" : "75,25";
        for (const Case& c :
             {Case{"15 63 2 " + OtherPriority(rebuild), 2823}, Case{"15 38 2 " + OtherPriority(expand), 2824},
              Case{"15 16 5 " + other, 2822}, Case{"15 63 2 " + rebuild, 0}, Case{"15 38 2 " + expand, 0},
              Case{"15 16 5 " + same, 0}}) {
            SCOPED_TRACE(c.command);
            const Lines events = EventsOf(s.Run("step A " + ctr + "\nset " + c.command + "\n"));
            EXPECT_EQ(ErrorCode(events), c.code) << Join(events);
            EXPECT_EQ(s.Run("step A " + ctr + "\n" + values), before);
        }
        // Nothing to save.
        EXPECT_EQ(ValueOf(s.Run("step A " + ctr + "\nget 14 2 130\n"), "14 2 130"), "85");
        EXPECT_TRUE(s.Save().empty());
    });
    EXPECT_EQ(ControllerWrites(), Lines{});
    const Lines before = Kept("before");
    InSession([&](ChangeSession& s) {
        EXPECT_EQ(s.Run("step A " + s.Controller() +
                        "\nget 15 1 203\nget 15 2 202\nget 15 1 73\nget 15 2 72\nget 15 5 37\nget 15 6 36\n"),
                  before);
    });
}

TEST_F(RefusedChangesChainTest, ASaveRefusesASettingItWouldDropOnceTheLastLogicalDriveIsGone) {
    // Each setting is taken while the controller holds logical drives, which
    // the same save then deletes; a new process reads the controller unchanged.
    struct Case {
        const char* name;
        std::string value;                                 // the value id of service 15
        std::string (*other)(const std::string& current);  // the command's value from the current one
        std::string command;                               // "<command> <kind>"
        int code;
    };
    const Case cases[] = {
        {"rebuild priority", "2 202", OtherPriority, "63 2", 2823},
        {"cache ratio", "6 36",
         [](const std::string& current) { return std::string(current == "6475" ? "25,75" : "75,25"); }, "16 5", 2822},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
        ClearJournal();
        InSession([&](ChangeSession& s) {
            const std::string ctr = s.Controller();
            Keep("layout", s.Layout());
            const std::string current = ValueOf(s.Run("step A " + ctr + "\nget 15 " + c.value + "\n"), "15 " + c.value);
            Keep("value", {current});
            const Lines set = s.Run("step A " + ctr + "\nset 15 " + c.command + " " + c.other(current) + "\nget 15 " +
                                    c.value + "\n");
            EXPECT_EQ(ErrorCode(EventsOf(set)), 0) << Join(EventsOf(set));
            EXPECT_NE(ValueOf(set, "15 " + c.value), current);
            const Lines deleted = s.Run("step A " + s.LogicalDrive(1, 1) + "\nset 25 28 1\nset 25 28 8 " +
                                        s.LogicalDrive(0, 0) + "\nget 25 7 145\n");
            EXPECT_EQ(ValueOf(deleted, "25 7 145"), "[]");
            EXPECT_EQ(ValueOf(s.Run("step A " + ctr + "\nget 14 2 130\n"), "14 2 130"), "179");
            EXPECT_EQ(s.Save(), (std::vector<int>{c.code}));
        });
        EXPECT_FALSE(WroteLogicalDrive(JournalLines(), 0));
        const Lines layout = Kept("layout");
        const Lines value = Kept("value");
        InSession([&](ChangeSession& s) {
            EXPECT_EQ(s.Layout(), layout);
            EXPECT_EQ(ValueOf(s.Run("step A " + s.Controller() + "\nget 15 " + c.value + "\n"), "15 " + c.value),
                      value.at(0));
        });
    }
}

}  // namespace
