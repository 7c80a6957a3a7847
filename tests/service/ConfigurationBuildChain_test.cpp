// Building a configuration through the services over the real chain: an
// array made from chosen drives and a spare in one request step, a logical
// drive planned on it, the save that writes it, and what the array commands
// take and refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AtomChain.h"
#include "ProbeChainTest.h"
#include "common/ServiceIds.h"
#include "glue/Focus.h"
#include "factory/ServiceFactory.h"

namespace {

// The key of a child of the key's object.
std::string WithArray(const std::string& key, int number) {
    Glue::Focus focus(key);
    focus.SetArray(number);
    return focus.GetKey();
}

// Callers pass an array's key, because a logical drive's number counts within its array.
std::string WithLogicalDrive(const std::string& key, int number) {
    Glue::Focus focus(key);
    focus.SetLogicalDrive(number);
    return focus.GetKey();
}

// The rest of the key is kept, so the same drive has one key below the controller and another
// below an array; expected lists must be built from the parent that the service answers with.
std::string WithDrive(const std::string& key, int index) {
    Glue::Focus focus(key);
    focus.SetPhysicalDrive(index);
    return focus.GetKey();
}

// The caller's lines go after the header, so the drives, logical drives and sectors they describe
// belong to controller 0.
std::string Section(const std::string& lines, int buses, int targets) {
    return "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"2.84\"\nbuses = " + std::to_string(buses) +
           "\ntargets = " + std::to_string(targets) + "\n" + lines;
}

// The extra text is appended as it stands and has to bring its own leading blank. Drive(0, 3)
// gives "drive = bus=0 target=3 blocks=71132960" and a line end.
std::string Drive(int bus, int target, const std::string& extra = "") {
    return "drive = bus=" + std::to_string(bus) + " target=" + std::to_string(target) + " blocks=71132960" + extra +
           "\n";
}

// What one step that builds an array leaves.
struct BuiltArray {
    std::string array;              // the new array's key, as service 33 answers it
    std::vector<std::string> data;  // its data drives
    std::string spare;
    std::vector<std::string> left;  // the drives no array took
};

// Tests change the image with one step and read it back with later ones, all in one process. Edits
// last as long as that process; only a save (14 68) lets the next process see them.
class ConfigurationBuildChainTest : public ProbeChainTest {
protected:
    // One step: a transaction that makes an array of the first three free
    // drives and the fourth as its spare, closed by `finish`.
    static BuiltArray BuildArray(Probe& probe, const std::string& key, const std::string& finish = "set 14 36 1") {
        const Lines free = AskList(probe, key, "4 7 186");
        BuiltArray built;
        // Five drives are the least that fill three data places and one spare and still leave
        // something in `left`. A function that returns a value can't use ASSERT, so the failure is
        // recorded and the empty array key makes the callers' own checks fail.
        if (free.size() < 5) {
            ADD_FAILURE() << "too few free drives";
            return built;
        }
        built.data.assign(free.begin(), free.begin() + 3);
        built.spare = free[3];
        built.left.assign(free.begin() + 4, free.end());
        // Order matters: the array (4 24) has to exist before data drives (4 8) and the spare (4
        // 10) can join it, and `finish` has to come last to keep or drop the whole transaction.
        const Lines out = Do(probe, key,
                             "set 14 13 1\nset 4 24 1\nset 4 8 8 " + free[0] + "\nset 4 8 8 " + free[1] +
                                 "\nset 4 8 8 " + free[2] + "\nset 4 10 8 " + free[3] + "\n" + finish);
        for (const std::string& line : out) EXPECT_NE(line.rfind("  error", 0), 0u) << line;
        // Asked in a step of its own, since service 33 looks for the new child when it is made and
        // would not notice one added later in the same step. After an undone transaction the
        // answer is empty.
        built.array = Ask(probe, key, "33 8 79");
        return built;
    }

    // The values of a list of gets in one step on the key.
    static Lines Values(Probe& probe, const std::string& key, const Lines& gets) {
        // All gets share one step, which lets a test read the same list twice from one service.
        // Values come back in the order of the gets; lines without " = ", such as "run" and hook
        // lines, are dropped, so callers check the size before indexing.
        std::string script = "step A " + key;
        for (const std::string& get : gets) script += "\nget " + get;
        Lines values;
        for (const std::string& line : probe.Run(script))
            if (const std::size_t at = line.find(" = "); at != std::string::npos) values.push_back(line.substr(at + 3));
        return values;
    }
};

TEST_F(ConfigurationBuildChainTest, AnArrayOfChosenDrivesAndASpareIsMadeInOneStep) {
    InNewProcess([&](Probe& probe, const std::string& key) {
        const BuiltArray built = BuildArray(probe, key);
        // The machine starts without arrays, so the new one takes number 0.
        ASSERT_EQ(built.array, WithArray(key, 0));
        EXPECT_EQ(AskList(probe, built.array, "4 7 189"), built.data);
        EXPECT_EQ(AskList(probe, built.array, "4 7 220"), Lines{built.spare});
        EXPECT_EQ(Ask(probe, built.array, "4 2 135"), "179");
        EXPECT_EQ(Ask(probe, built.array, "4 8 79"), built.array);
        EXPECT_EQ(Ask(probe, key, "14 2 85"), "179");
        // The drives left are free and spare candidates, the spare is neither.
        EXPECT_EQ(AskList(probe, key, "4 7 186"), built.left);
        EXPECT_EQ(AskList(probe, built.array, "4 7 216"), built.left);
        EXPECT_EQ(Ask(probe, key, "21 8 11"), "1");
    });
}

TEST_F(ConfigurationBuildChainTest, AnUndoneStepLeavesNoArray) {
    InNewProcess([&](Probe& probe, const std::string& key) {
        // The same commands as in the other tests, but 14 79 closes the transaction and discards
        // it. All eight drives have to be free again: three data drives, the spare and the four
        // never chosen.
        const BuiltArray built = BuildArray(probe, key, "set 14 79 1");
        EXPECT_EQ(built.array, "");
        EXPECT_EQ(Ask(probe, key, "21 8 11"), "0");
        EXPECT_EQ(Ask(probe, key, "14 2 130"), "85");
        EXPECT_EQ(AskList(probe, key, "4 7 186").size(), 8u);
    });
}

TEST_F(ConfigurationBuildChainTest, ALogicalDriveIsPlannedOnTheArrayAndEditedThroughItsKey) {
    InNewProcess([&](Probe& probe, const std::string& key) {
        const std::string array = BuildArray(probe, key).array;
        ASSERT_FALSE(array.empty());
        // Three data drives allow levels 122 and 126, and the plan starts at 126, RAID 5, with a
        // stripe of 32. Nothing has been created yet: these are answers for the array's key.
        EXPECT_EQ(Values(probe, array, {"24 1 197", "24 2 196", "24 4 225", "24 2 160", "24 8 214", "24 2 129"}),
                  (Lines{"[122,126]", "126", "32", "24", "256", "85"}));
        const Lines sizes = AskList(probe, array, "24 3 157");
        ASSERT_EQ(sizes.size(), 2u);
        EXPECT_EQ(sizes[0], "32640");

        // Setting the level on the array's key is what creates the logical drive; from here on the
        // edits use the drive's own key.
        EXPECT_EQ(Do(probe, array, "set 24 60 2 122"), (Lines{"run 24 60 2 122", "  hook2 60 122"}));
        const std::string drive = Ask(probe, array, "33 8 79");
        ASSERT_EQ(drive, WithLogicalDrive(array, 0));
        const Lines raid0 = Values(probe, drive, {"24 2 196", "24 4 225", "24 4 156", "24 3 157"});
        ASSERT_EQ(raid0.size(), 4u);
        EXPECT_EQ(raid0[0], "122");
        EXPECT_EQ(raid0[1], "256");
        // The list ends in the same maximum that 24 4 156 answers by itself, while its first
        // entry, 32640, does not depend on the level.
        EXPECT_EQ(ItemsOf(raid0[3]), (Lines{"32640", raid0[2]}));
        // RAID 5 on three drives gives up one drive's worth of space to parity and RAID 0 gives up
        // none, so the maximum has to move with the level.
        EXPECT_NE(raid0[2], sizes[1]);

        // A level the maps do not hold is RAID 0.
        Do(probe, drive, "set 24 60 2 124");
        EXPECT_EQ(Ask(probe, drive, "24 2 196"), "122");

        // The tables change nothing, and lists read twice on one service agree.
        const Lines read = Values(probe, drive,
                                  {"24 2 196", "24 4 225", "24 4 156", "24 1 197", "24 3 226", "24 7 144", "24 7 141",
                                   "24 2 196", "24 4 225", "24 4 156", "24 1 197", "24 3 226"});
        ASSERT_EQ(read.size(), 12u);
        // Entries 0 to 4 and 7 to 11 are the same five gets, before and after the two table reads
        // at 5 and 6.
        EXPECT_EQ(Lines(read.begin(), read.begin() + 5), Lines(read.begin() + 7, read.end()));
        EXPECT_EQ(read[6], "[RAID0-256,RAID5-32]");
        EXPECT_NE(read[5], "[]");

        EXPECT_EQ(Do(probe, drive, "set 24 25 1"), (Lines{"run 24 25 1", "  hook1 25"}));
        EXPECT_EQ(Ask(probe, drive, "24 2 121"), "85");

        struct Case {
            const char* command;
            const char* get;
            const char* want;
        };
        // Each row is a value that must be turned down, leaving the earlier answer in place. The
        // stripe 65568 is 65536 + 32: cut to 16 bits it would pass as a valid 32, so the check
        // against 256 catches a lost high part.
        const Case cases[] = {
            {"set 24 69 8 3", "24 8 214", "256"},  {"set 24 69 8 257", "24 8 214", "256"},
            {"set 24 69 8 -5", "24 8 214", "256"}, {"set 24 69 8 0", "24 2 160", "24"},
            {"set 24 69 8 abc", "24 2 160", "24"}, {"set 24 74 3 65568", "24 4 225", "256"},
        };
        // The rows run in order on one drive, so each starts from what the earlier ones left.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.command);
            Do(probe, drive, c.command);
            EXPECT_EQ(Ask(probe, drive, c.get), c.want);
        }
        // Every edit went to the one drive.
        EXPECT_EQ(Ask(probe, key, "21 8 151"), "1");
    });
}

TEST_F(ConfigurationBuildChainTest, LaterCommandsOfTheStepEditTheDriveTheFirstOneMade) {
    InNewProcess([&](Probe& probe, const std::string& key) {
        const std::string array = BuildArray(probe, key).array;
        // The step stays on the array's key throughout. The first command makes drive 0, and the
        // other two must find that drive instead of making a second one, which the count of 1
        // below confirms.
        Do(probe, array, "set 24 60 2 122\nset 24 74 3 128\nset 24 25 1");
        EXPECT_EQ(Ask(probe, key, "21 8 151"), "1");
        // The stripe 128 replaces the 256 that RAID 0 starts with.
        EXPECT_EQ(Values(probe, WithLogicalDrive(array, 0), {"24 2 196", "24 4 225"}), (Lines{"122", "128"}));
    });
}

TEST_F(ConfigurationBuildChainTest, SaveWritesTheNewDriveAndANewProcessReadsItBack) {
    // Only the level is sent to the service; the stripe is the default expected for it, and both
    // are compared again after the save.
    struct Case {
        const char* raid;
        const char* stripe;
        bool spareKept;  // a RAID 0 drive keeps no spare map
    };
    for (const Case& c : {Case{"122", "256", false}, Case{"126", "32", true}}) {
        SCOPED_TRACE(c.raid);
        // The scenario runs in another process, so a variable set there would be lost to the test.
        // The size crosses over in this file.
        const std::string kept = Folder() + "/size.txt";
        InNewProcess([&](Probe& probe, const std::string& key) {
            const std::string array = BuildArray(probe, key).array;
            Do(probe, array, std::string("set 24 60 2 ") + c.raid);
            const std::string drive = Ask(probe, array, "33 8 79");
            ASSERT_EQ(drive, WithLogicalDrive(array, 0));
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the process ends. Truncating keeps the first case's size out of the second.
            std::ofstream(kept, std::ios::trunc) << Ask(probe, drive, "21 4 65");
            EXPECT_EQ(Ask(probe, key, "14 2 130"), "179");
            // Emptied just before the save, so the count below sees only the commands that the
            // save sends.
            ClearJournal();
            EXPECT_EQ(Do(probe, key, "set 14 68 1"), (Lines{"run 14 68 1", "  hook1 68"}));
            int created = 0;
            // The conditions form a bool that adds 0 or 1. Exactly one 0x51 write for drive 0 is
            // expected: none would mean nothing was created, two that it was created twice.
            for (const SentCommand& command : SentCommands(JournalLines()))
                created += command.bmic && command.write && command.code == 0x51 && command.driveNumber == 0;
            EXPECT_EQ(created, 1);
            EXPECT_EQ(Ask(probe, key, "14 2 130"), "85");
            // Once written the drive is configured: no new child any more.
            EXPECT_EQ(Ask(probe, key, "33 8 79"), "");
            EXPECT_EQ(Ask(probe, array, "33 8 79"), "");
        });
        const std::string size = vlm::support::ReadFile(kept);
        // An empty size would mean that the first process failed to store one, and the comparison
        // below would then prove nothing.
        ASSERT_FALSE(size.empty());
        InNewProcess([&](Probe& probe, const std::string& key) {
            // The default machine's first four drives went to the array.
            const std::string array = WithArray(key, 0);
            EXPECT_EQ(Values(probe, WithLogicalDrive(array, 0), {"21 2 196", "21 4 225", "21 4 65"}),
                      (Lines{c.raid, c.stripe, size}));
            // These keys are built below the array, unlike the free drives' keys, which are built
            // below the controller.
            EXPECT_EQ(AskList(probe, array, "21 7 187"),
                      (Lines{WithDrive(array, 0), WithDrive(array, 1), WithDrive(array, 2)}));
            EXPECT_EQ(AskList(probe, array, "21 7 219"), c.spareKept ? Lines{WithDrive(array, 3)} : Lines{});
        });
        // The next case starts from the default machine again.
        std::filesystem::remove(MachinePath());
    }
}

TEST_F(ConfigurationBuildChainTest, ASixteenDriveArrayOffersRaid5AndSetsItWithoutTheDriveCountFault) {
    std::string drives;
    for (int target = 0; target < 16; ++target) drives += Drive(0, target);
    // Sixteen drives on bus 0 and one on bus 1 make 17 free drives, so one is still free after the
    // array has taken its sixteen.
    WriteMachine(Section(drives + Drive(1, 0), 2, 16));
    InNewProcess([&](Probe& probe, const std::string& key) {
        const Lines free = AskList(probe, key, "4 7 186");
        ASSERT_EQ(free.size(), 17u);
        // No transaction is opened here; the array and its sixteen drives are made by plain
        // commands of a single step.
        std::string script = "set 4 24 1\n";
        for (int i = 0; i < 16; ++i) script += "set 4 8 8 " + free[i] + "\n";
        Do(probe, key, script);
        const std::string array = WithArray(key, 0);
        ASSERT_EQ(AskList(probe, array, "4 7 189").size(), 16u);
        const Lines tooMany = AskList(probe, array, "24 1 198");
        // List 24 1 198 names 126 for this array, yet the level is accepted: the step shows its
        // hook and no error line, and the drive reads back as 126.
        EXPECT_NE(std::find(tooMany.begin(), tooMany.end(), "126"), tooMany.end());
        EXPECT_EQ(Do(probe, array, "set 24 60 2 126"), (Lines{"run 24 60 2 126", "  hook2 60 126"}));
        EXPECT_EQ(Ask(probe, WithLogicalDrive(array, 0), "24 2 196"), "126");
    });
}

TEST_F(ConfigurationBuildChainTest, With32ArraysInUseNoArrayIsMade) {
    std::string lines;
    for (int n = 0; n < 32; ++n) {
        // Eleven targets are used on each bus, so n = 31 lands on bus 2, target 9. Every drive
        // carries one logical drive of its own, which gives 32 separate arrays.
        lines += Drive(n / 11, n % 11);
        lines += "logical = number=" + std::to_string(n) + " raid=0 drives=" + std::to_string(n / 11) + ":" +
                 std::to_string(n % 11) + " size=2048000\n";
    }
    // The drive at 2:10 stays free, so a lack of drives can't be what stops the 33rd array.
    WriteMachine(Section(lines + Drive(2, 10), 3, 16));
    InNewProcess([&](Probe& probe, const std::string& key) {
        ASSERT_EQ(Ask(probe, key, "21 8 11"), "32");
        // The refused creation reports error 264 with the controller's key. The drive command
        // after it still runs its hook but has no new array to fill and adds no error, and the
        // count stays at 32.
        EXPECT_EQ(Do(probe, key, "set 4 24 1\nset 4 8 8 " + WithDrive(key, 0)),
                  (Lines{"run 4 24 1", "  hook1 24", "  hook1 24", "  error 264 '" + key + "'",
                         "run 4 8 8 " + WithDrive(key, 0), "  hook8 8 " + WithDrive(key, 0)}));
        EXPECT_EQ(Ask(probe, key, "21 8 11"), "32");
        EXPECT_EQ(Ask(probe, WithArray(key, 0), "24 2 121"), "179");
    });
}

// Array A holds logical drive 0 on 0:0 and 0:1; 0:3, 1:0 and 1:1 are twice
// as large as the other drives; 1:3 may have failed.
std::string TwoArrayMachine(bool failed = false) {
    const std::string large = " blocks=143374000";
    std::string lines;
    for (int bus = 0; bus < 2; ++bus) {
        for (int target = 0; target < 4; ++target) {
            // Counts four targets to a bus: 0:3, 1:0 and 1:1 are 3, 4 and 5, and 1:3 is 7. The
            // drive keys of the tests count sixteen to a bus instead.
            const int index = bus * 4 + target;
            std::string line = "drive = bus=" + std::to_string(bus) + " target=" + std::to_string(target);
            line += index == 3 || index == 4 || index == 5 ? large : " blocks=71132960";
            lines += line + (failed && index == 7 ? " state=failed" : "") + "\n";
        }
    }
    return Section(lines + "logical = number=0 raid=2 drives=0:0,0:1 size=2000000\n", 2, 4);
}

TEST_F(ConfigurationBuildChainTest, TheDriveCommandsTakeOnlyDrivesOfTheirOwnLists) {
    WriteMachine(TwoArrayMachine());
    InNewProcess([&](Probe& probe, const std::string& key) {
        // A drive's index in its key counts 16 targets to a bus even though this machine has four:
        // 1:1 is 17 and 1:3 is 19.
        const auto at = [&](int bus, int target) { return WithDrive(key, bus * 16 + target); };
        const std::string first = WithArray(key, 0);
        const std::string array = WithArray(key, 1);
        EXPECT_EQ(AskList(probe, key, "5 7 10"), Lines{first});
        EXPECT_EQ(AskList(probe, key, "5 7 12"), Lines{});

        // The data drives are one small (0:2) and two large (0:3, 1:0), the spares one large (1:1)
        // and one small (1:2). That mix is what the removal further down depends on. Number 0 is
        // in use, so the new array is number 1.
        Do(probe, key,
           "set 4 24 1\nset 4 8 8 " + at(0, 2) + "\nset 4 8 8 " + at(0, 3) + "\nset 4 8 8 " + at(1, 0) +
               "\nset 4 10 8 " + at(1, 1) + "\nset 4 10 8 " + at(1, 2));
        const Lines data{at(0, 2), at(0, 3), at(1, 0)};
        ASSERT_EQ(AskList(probe, array, "4 7 189"), data);
        ASSERT_EQ(AskList(probe, array, "4 7 220"), (Lines{at(1, 1), at(1, 2)}));
        // A new array without logical drives holds nothing configured.
        EXPECT_EQ(AskList(probe, key, "5 7 10"), Lines{first});

        // Index 60 would be bus 3, target 12, which the machine does not have, and "nonsense" is
        // no key at all. The other entries are real drives asked for in the wrong role.
        const std::string refused[] = {
            "set 4 8 8 " + at(0, 0),  // a data drive of the other array
            "set 4 8 8 " + at(1, 1),  // a spare
            "set 4 8 8 " + WithDrive(key, 60), "set 4 8 8 nonsense",
            "set 4 10 8 " + at(0, 0),          "set 4 10 8 " + at(0, 2),  // its own data drive
            "set 4 32 8 " + at(1, 1),                                     // a spare is no data drive
            "set 4 32 8 " + at(0, 0),          "set 4 33 8 " + at(0, 3),  // a data drive is no spare
        };
        for (const std::string& command : refused) {
            SCOPED_TRACE(command);
            Do(probe, array, command);
            // The refusal is judged by its effect: after each command both lists of the new array
            // and the data drives of the other one have to be unchanged.
            EXPECT_EQ(AskList(probe, array, "4 7 189"), data);
            EXPECT_EQ(AskList(probe, array, "4 7 220"), (Lines{at(1, 1), at(1, 2)}));
            EXPECT_EQ(AskList(probe, first, "4 7 189"), (Lines{at(0, 0), at(0, 1)}));
        }

        // Without its smallest data drive the array keeps only the large spare.
        Do(probe, array, "set 4 32 8 " + at(0, 2));
        EXPECT_EQ(AskList(probe, array, "4 7 189"), (Lines{at(0, 3), at(1, 0)}));
        // With 0:2 gone the smallest data drive has 143374000 blocks. The spare 1:2 has 71132960
        // and could no longer replace one, so it leaves with the removed drive; 1:1 is large
        // enough and stays.
        EXPECT_EQ(AskList(probe, array, "4 7 220"), Lines{at(1, 1)});

        // The other array goes; the service then holds none.
        EXPECT_EQ(Do(probe, array, "set 5 26 8 " + first + "\nset 5 26 1"),
                  (Lines{"run 5 26 8 " + first, "  hook8 26 " + first, "run 5 26 1", "  hook1 26"}));
        EXPECT_EQ(Ask(probe, key, "21 8 11"), "1");
        EXPECT_EQ(AskList(probe, key, "5 7 10"), Lines{});
        // There is no array 9, so naming it must leave the count alone.
        Do(probe, array, "set 5 26 8 " + WithArray(key, 9));
        EXPECT_EQ(Ask(probe, key, "21 8 11"), "1");

        // Takes out all data drives and spares but leaves the array itself in the image, which is
        // why the count below is still 1.
        Do(probe, array, "set 4 19 1");
        EXPECT_EQ(AskList(probe, array, "4 7 189"), Lines{});
        EXPECT_EQ(AskList(probe, array, "4 7 220"), Lines{});
        EXPECT_EQ(Ask(probe, array, "4 2 135"), "85");
        EXPECT_EQ(Ask(probe, key, "21 8 11"), "1");
        EXPECT_EQ(Do(probe, key, "set 14 68 1"), (Lines{"run 14 68 1", "  hook1 68"}));
    });
    // The array without drives was saved without an error but does not come back: a new process
    // finds no array and no logical drive.
    InNewProcess([&](Probe& probe, const std::string& key) {
        EXPECT_EQ(Ask(probe, key, "21 8 151"), "0");
        EXPECT_EQ(Ask(probe, key, "21 8 11"), "0");
    });
}

TEST_F(ConfigurationBuildChainTest, TheDeletionListsNameTheArraysByWhatTheirDeletionLoses) {
    // Drive 0 of array A has a partition table, drive 1 of array B the first
    // signature block of a software volume layer; array C holds drive 2.
    std::string table(1024, '0');
    // The sector is hex text with two digits to a byte: 1024 digits are 512 bytes, and byte n
    // starts at digit 2n. Byte 510 therefore starts at digit 1020, where the closing 55aa of a
    // partition table belongs.
    table.replace(2 * 450, 2, "83");
    table.replace(2 * 510, 4, "55aa");
    std::string lines;
    for (int target = 0; target < 4; ++target) lines += Drive(0, target);
    lines +=
        "logical = number=0 raid=0 drives=0:0 size=2048000\n"
        "logical = number=1 raid=0 drives=0:1 size=2048000\n"
        "logical = number=2 raid=0 drives=0:2 size=2048000\n"
        "sector = unit=0 lba=0 data=" +
        table +
        "\n"
        "sector = unit=1 lba=1 data=48426c6b\n";
    WriteMachine(Section(lines, 1, 4));
    InNewProcess([&](Probe& probe, const std::string& key) {
        // Array C appears only in the full list, as its drive has no known content. Lists 5 7 17
        // and 5 7 18 pick out the partition table and the volume layer, one array each.
        EXPECT_EQ(Values(probe, key, {"5 7 10", "5 7 12", "5 7 17", "5 7 18"}),
                  (Lines{"[" + WithArray(key, 0) + "," + WithArray(key, 1) + "," + WithArray(key, 2) + "]", "[]",
                         "[" + WithArray(key, 0) + "]", "[" + WithArray(key, 1) + "]"}));
    });
}

TEST_F(ConfigurationBuildChainTest, AFailedDriveIsNeitherOfferedNorTaken) {
    WriteMachine(TwoArrayMachine(true));
    InNewProcess([&](Probe& probe, const std::string& key) {
        // Drive 1:3 is index 1 * 16 + 3 = 19.
        const std::string failed = WithDrive(key, 19);
        const Lines free = AskList(probe, key, "4 7 186");
        ASSERT_EQ(std::find(free.begin(), free.end(), failed), free.end());
        const std::string array = WithArray(key, 1);
        // Five drives are free here: eight less the two of array A and the failed one. Two of them
        // are enough to give the new array some content that the refused commands could disturb.
        Do(probe, key, "set 4 24 1\nset 4 8 8 " + free[0] + "\nset 4 8 8 " + free[1]);
        ASSERT_EQ(AskList(probe, array, "4 7 189"), (Lines{free[0], free[1]}));
        const Lines candidates = AskList(probe, array, "4 7 216");
        EXPECT_EQ(std::find(candidates.begin(), candidates.end(), failed), candidates.end());
        // Tried as a data drive and as a spare, since each command checks its own list of
        // candidates.
        Do(probe, array, "set 4 8 8 " + failed + "\nset 4 10 8 " + failed);
        EXPECT_EQ(AskList(probe, array, "4 7 189"), (Lines{free[0], free[1]}));
        EXPECT_EQ(AskList(probe, array, "4 7 220"), Lines{});
    });
}

TEST_F(ConfigurationBuildChainTest, TheNewChildIsFoundOnceWhenTheServiceIsMade) {
    InNewProcess([&](Probe& probe, const std::string& key) {
        // Both gets of the step use one service, which looked for a child before the array existed
        // and keeps that empty answer.
        EXPECT_EQ(Do(probe, key, "get 33 8 79\nset 4 24 1\nget 33 8 79"),
                  (Lines{"33 8 79 = ", "run 4 24 1", "  hook1 24", "33 8 79 = "}));
        // A new step makes a new service, and that one finds the array.
        EXPECT_EQ(Ask(probe, key, "33 8 79"), WithArray(key, 0));
    });
}

TEST_F(ConfigurationBuildChainTest, WithAnEmptyFocusTheServicesAreNotValidAndChangeNothing) {
    WriteMachine(TwoArrayMachine());
    InNewProcess([&](Probe& probe, const std::string& key) {
        const Lines before = Values(probe, key, {"21 8 11", "21 8 151", "4 7 186"});
        // "-" gives the step an empty focus. Lists then answer "[]", texts are empty and numbers
        // are 0, while the set commands still run their hooks and report no error.
        const Lines lines =
            Do(probe, "-",
               "get 4 7 186\nget 4 8 79\nget 5 7 10\nget 24 1 197\nget 24 2 196\nget 24 8 214\n"
               "get 24 3 157\nget 33 8 79\nset 4 24 1\nset 4 8 8 " +
                   WithDrive(key, 2) + "\nset 5 26 8 " + WithArray(key, 0) + "\nset 24 60 2 122\nset 24 25 1");
        EXPECT_EQ(lines, (Lines{"4 7 186 = []", "4 8 79 = ", "5 7 10 = []", "24 1 197 = []", "24 2 196 = 0",
                                "24 8 214 = ", "24 3 157 = []", "33 8 79 = ", "run 4 24 1", "  hook1 24",
                                "run 4 8 8 " + WithDrive(key, 2), "  hook8 8 " + WithDrive(key, 2),
                                "run 5 26 8 " + WithArray(key, 0), "  hook8 26 " + WithArray(key, 0), "run 24 60 2 122",
                                "  hook2 60 122", "run 24 25 1", "  hook1 25"}));
        // Drive 2 is free and array 0 exists, so the same commands could have changed something on
        // a real focus. Equal values show that none of them reached this controller.
        EXPECT_EQ(Values(probe, key, {"21 8 11", "21 8 151", "4 7 186"}), before);
        JError error;
        const Glue::Focus none;
        auto factory = Service::CreateServiceFactory(Glue::User("A"), none, Glue::StateTag(), error);
        // The services are also made directly, to show that creation succeeds and IsValid is what
        // reports the empty focus. The last id is checked as a get service only.
        for (const int id : {ServiceId::kArrayCreate, ServiceId::kArrayDelete, ServiceId::kLogicalDriveCreate,
                             ServiceId::kNewUnconfiguredChild}) {
            SCOPED_TRACE(id);
            EXPECT_FALSE(factory->CreateGetService(id, none, error).Get()->IsValid());
            if (id != ServiceId::kNewUnconfiguredChild) {
                EXPECT_FALSE(factory->CreateSetService(id, none, error).Get()->IsValid());
            }
        }
    });
}

}  // namespace
