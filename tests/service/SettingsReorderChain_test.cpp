// The controller settings and the logical-drive reordering over the real
// chain on copies of the example machine and machines of the tests: values
// read from stored command data, changes saved through the save service and read
// back by a new process, and values outside what the pages offer refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AtomChain.h"
#include "ReorderMachine.h"
#include "ProbeChainTest.h"
#include "atoms/ControllerFields.h"
#include "atoms/LogicalDriveStatusFields.h"
#include "glue/LIFORelease.h"
#include "engine/DiscoveryEngine.h"
#include "model/node/controller/QScsiController.h"

namespace {

using Lines = std::vector<std::string>;
using Service::Testing::ServiceProbe;

// The order in which each of the 32 positions holds its own number, the starting point for the
// expected swaps below.
std::vector<int> Identity() {
    std::vector<int> order;
    for (int i = 0; i < 32; ++i) order.push_back(i);
    return order;
}

// The BMIC writes of these journal lines with this command byte.
std::vector<SentCommand> WritesOf(const std::vector<std::string>& lines, int code) {
    // The matches keep their journal order, so a test can check the count first and then look into
    // the bytes of a single write.
    std::vector<SentCommand> writes;
    for (const SentCommand& c : SentCommands(lines))
        if (c.bmic && c.write && c.code == code) writes.push_back(c);
    return writes;
}

// Reads the low byte first: the bytes 0x00, 0x18 give 0x1800, which is 6144. A word that does not
// fit in the data reads as 0, so a short write fails a comparison with a nonzero value instead of
// reading past the end.
unsigned Word16(const std::vector<unsigned char>& data, std::size_t at) {
    return at + 1 < data.size() ? unsigned(data[at] | data[at + 1] << 8) : 0u;
}

// Most tests here follow one pattern: change a value in one step, save in another, check the bytes
// in the journal, then read the value back in a new process. Text passes from the process of
// OnController to the test through Keep and Kept, because variables set inside the lambda do not
// come back.
class SettingsReorderChainTest : public ProbeChainTest {
protected:
    using ProbeChainTest::ProbeChainTest;

    // Whether the save service of a step on the key finds something to save.
    static bool SavePossible(ServiceProbe& probe, const std::string& key) {
        // Other text, including a value line that is not there, counts as nothing to save.
        return ValueOf(probe.Run("step A " + key + "\nget 14 2 130\n"), "14 2 130") == "179";
    }

    // The order stored in the reorder command of the key's working controller.
    static std::vector<int> StoredOrder(const std::string& key) {
        QScsiController* controller = WorkingController(key);
        if (controller == nullptr) return {};
        // Held until the return value is built, so the map is read from the cache and copied into
        // a plain vector under the guard.
        ActiveControllerGuard guard(*controller);
        const STRUCT map = DriveOrderAtom(controller->GetCache()).Value();
        return std::vector<int>(map.begin(), map.end());
    }

    // SAVE in a step on the key; the journal holds only what it sent.
    void Save(ServiceProbe& probe, const std::string& key) const {
        // Clearing first lets WritesOf count the commands of this save alone, without those of
        // discovery or earlier steps. The exact comparison below also rejects an error line, as
        // the hook must be the last thing printed.
        ClearJournal();
        EXPECT_EQ(probe.Run("step A " + key + "\nset 14 68 1\n"),
                  (Lines{"factory concrete 0", "set 14 error 0", "run 14 68 1", "  hook1 68"}));
    }

    // One value of the settings service in a new process.
    std::string ReadBack(const std::string& value, std::size_t index = 0) const {
        // The argument is the kind and the value id without the service: "2 202" runs "get 15 2
        // 202" and returns the text after its " = ". Because a new process reads it, the answer
        // cannot come from memory left by the step that made the change.
        OnController(
            [&](ServiceProbe& probe, const std::string& key) {
                Keep(ValueOf(probe.Run("step A " + key + "\nget 15 " + value + "\n"), "15 " + value));
            },
            index);
        return Kept();
    }
};

TEST_F(SettingsReorderChainTest, StoredPrioritiesReadAsChoicesAndTheBoundsAreFixed) {
    // Byte 14 is the stored rebuild priority and byte 15 the expand priority. The 128 must read as
    // choice 55 and the 100 as choice 73, although neither is a code the forms write.
    WriteMachine(ExampleMachineWith(StoredBlock(0x64, {{14, 128}, {15, 100}})));
    OnController([](ServiceProbe& probe, const std::string& key) {
        EXPECT_EQ(probe.Run("step A " + key +
                            "\nget 15 2 202\nget 15 2 72\nget 15 1 203\nget 15 8 228\nget 15 8 229\nget 15 8 175\n"),
                  (Lines{"factory concrete 0", "get 15 error 0", "15 2 202 = 55", "15 2 72 = 73",
                         "15 1 203 = [55,77,73]", "15 8 228 = 1", "15 8 229 = 30", "15 8 175 = 0"}));
    });
}

TEST_F(SettingsReorderChainTest, ARebuildPriorityIsSavedAndReadBack) {
    WriteMachine(ExampleMachineWith(StoredBlock(0x64, {{14, 128}, {15, 100}})));
    OnController([&](ServiceProbe& probe, const std::string& key) {
        // Loading the stored priorities must not count as a change by itself, even though 128 is
        // not a code that would be written back.
        EXPECT_FALSE(SavePossible(probe, key));
        // The get runs in the same step as the set, so it shows the new choice before anything has
        // been saved.
        const Lines got = probe.Run("step A " + key + "\nset 15 63 2 77\nget 15 2 202\n");
        EXPECT_EQ(got, (Lines{"factory concrete 0", "set 15 error 0", "run 15 63 2 77", "  hook2 63 77",
                              "get 15 error 0", "15 2 202 = 77"}));
        EXPECT_TRUE(SavePossible(probe, key));
        Save(probe, key);
    });
    const std::vector<SentCommand> sent = WritesOf(JournalLines(), 0x63);
    ASSERT_EQ(sent.size(), 1u);
    // At least 16 bytes must have been sent, which makes the index below valid.
    ASSERT_GT(sent[0].data.size(), 15u);
    // Choice 77 goes out as 64 in the same byte 14 that held 128.
    EXPECT_EQ(sent[0].data[14], 64);
    EXPECT_EQ(ReadBack("2 202"), "77");
}

TEST_F(SettingsReorderChainTest, ACacheRatioIsSavedAndReadBackWhileOneAbove100PercentChangesNothing) {
    WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    OnController([&](ServiceProbe& probe, const std::string& key) {
        // 60 and 50 add up to 110 percent, so the old ratio stays. It reads as 12850 because the
        // read share is the low byte and the write share the high one: 50 * 256 + 50.
        EXPECT_EQ(probe.Run("step A " + key + "\nset 15 16 5 60,50\nget 15 6 36\n").back(), "15 6 36 = 12850");
        EXPECT_FALSE(SavePossible(probe, key));
        // 75 percent read and 25 percent write pack to 25 * 256 + 75 = 6475.
        EXPECT_EQ(probe.Run("step A " + key + "\nset 15 16 5 75,25\nget 15 6 36\n").back(), "15 6 36 = 6475");
        Save(probe, key);
    });
    const std::vector<SentCommand> sent = WritesOf(JournalLines(), 0xC0);
    ASSERT_EQ(sent.size(), 1u);
    // The write carries amounts, not percentages: 6144 and 2048 add up to 8192, of which they are
    // 75 and 25 percent.
    EXPECT_EQ(Word16(sent[0].data, 4), 6144u);
    EXPECT_EQ(Word16(sent[0].data, 6), 2048u);
    EXPECT_EQ(ReadBack("6 36"), "6475");
}

TEST_F(SettingsReorderChainTest, ASurfaceDelayInItsBoundsIsSavedAndOthersChangeNothing) {
    WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    OnController([&](ServiceProbe& probe, const std::string& key) {
        const std::string before = ValueOf(probe.Run("step A " + key + "\nget 15 8 227\n"), "15 8 227");
        // 0 and 31 lie just outside the bounds 1 and 30. The large numbers catch arithmetic cut to
        // 16 bits: 65537 would become 1, which is in range, and 6554 times ten is 65540, which
        // would become 4. The value travels as text, so "-1" and "x" reach the service
        // unconverted.
        for (const char* refused : {"0", "31", "-1", "6554", "65537", "x"}) {
            SCOPED_TRACE(refused);
            const Lines got = probe.Run("step A " + key + "\nset 15 75 8 " + refused + "\nget 15 8 227\n");
            EXPECT_EQ(ValueOf(got, "15 8 227"), before);
        }
        EXPECT_FALSE(SavePossible(probe, key));
        EXPECT_EQ(ValueOf(probe.Run("step A " + key + "\nset 15 75 8 4\nget 15 8 227\n"), "15 8 227"), "4");
        Save(probe, key);
    });
    const std::vector<SentCommand> sent = WritesOf(JournalLines(), 0x60);
    ASSERT_EQ(sent.size(), 1u);
    // The delay is stored times ten, so 4 is sent as 40.
    EXPECT_EQ(Word16(sent[0].data, 0), 40u);
    EXPECT_EQ(ReadBack("8 227"), "4");
}

TEST_F(SettingsReorderChainTest, ALocalControllerKeepsItsBoxName) {
    WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    OnController([&](ServiceProbe& probe, const std::string& key) {
        const std::string before = ValueOf(probe.Run("step A " + key + "\nget 15 8 33\n"), "15 8 33");
        // The offered length is 0, so even a three-letter name is too long and must leave the old
        // one in place.
        const Lines got = probe.Run("step A " + key + "\nget 15 8 175\nset 15 15 8 BOX\nget 15 8 33\n");
        EXPECT_EQ(ValueOf(got, "15 8 175"), "0");
        EXPECT_EQ(ValueOf(got, "15 8 33"), before);
        EXPECT_FALSE(SavePossible(probe, key));
    });
}

TEST_F(SettingsReorderChainTest, ALogicalDriveCacheIsSwitchedOffAndOnByItsKey) {
    WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    std::string first, second;
    OnController([&](ServiceProbe& probe, const std::string& key) {
        const Lines lists = probe.Run("step A " + key + "\nget 15 7 148\nget 15 7 149\n");
        const std::string all = ValueOf(lists, "15 7 148");
        // Both caches start switched on, which is what makes the full list the expected answer
        // after each refused key.
        EXPECT_EQ(ValueOf(lists, "15 7 149"), all);
        // The two drives of the first controller, by number.
        const std::size_t comma = all.find(',');
        ASSERT_NE(comma, std::string::npos) << all;
        // Cuts the brackets off a two-entry list. For "[ab,cd]" the comma is at 3, so this takes
        // two characters from 1, "ab", and the next line takes 7 - 3 - 2 = 2 characters from 4,
        // "cd".
        first = all.substr(1, comma - 1);
        second = all.substr(comma + 1, all.size() - comma - 2);
        EXPECT_NE(first.find("LD0000"), std::string::npos);
        Keep(first + " " + second);
        // Four keys that match no drive: a changed drive number, another array without the leading
        // part, the leading part alone, and no key at all. With the empty one the probe line has
        // four words and the command gets an empty string.
        for (const std::string& missing :
             {first.substr(0, first.find("LD")) + "LD0009-", std::string("ARY0007-LD0000-"),
              first.substr(0, first.find("ARY")), std::string("")}) {
            SCOPED_TRACE(missing);
            EXPECT_EQ(ValueOf(probe.Run("step A " + key + "\nset 15 29 8 " + missing + "\nget 15 7 149\n"), "15 7 149"),
                      all);
        }
        EXPECT_EQ(ValueOf(probe.Run("step A " + key + "\nset 15 29 8 " + first + "\nget 15 7 149\n"), "15 7 149"),
                  "[" + second + "]");
        Save(probe, key);
    });
    // The keys the child found.
    const std::string keys = Kept();
    // A space can separate the two keys because a key is a single word in a probe script and so
    // has none inside.
    first = keys.substr(0, keys.find(' '));
    second = keys.substr(keys.find(' ') + 1);
    EXPECT_EQ(ReadBack("7 149"), "[" + second + "]");
    OnController([&](ServiceProbe& probe, const std::string& key) {
        // The first drive is back in front although it was switched on last, so the list does not
        // follow the order of switching.
        EXPECT_EQ(ValueOf(probe.Run("step A " + key + "\nset 15 34 8 " + first + "\nget 15 7 149\n"), "15 7 149"),
                  "[" + first + "," + second + "]");
        // With no drive's cache on, the only ratio offered is the current one.
        const Lines off = probe.Run("step A " + key + "\nset 15 29 8 " + first + "\nset 15 29 8 " + second +
                                    "\nget 15 7 149\nget 15 5 37\n");
        EXPECT_EQ(ValueOf(off, "15 7 149"), "[]");
        EXPECT_EQ(ValueOf(off, "15 5 37"), "[12850]");
    });
}

// One request of the advanced form: another expand priority, then an
// accelerator switched on where every one was off. Both are saved.
TEST_F(SettingsReorderChainTest, AnAcceleratorSwitchedOnAfterAnotherSettingOfTheRequestIsSaved) {
    WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    OnController([&](ServiceProbe& probe, const std::string& key) {
        const std::string all = ValueOf(probe.Run("step A " + key + "\nget 15 7 148\n"), "15 7 148");
        const std::size_t comma = all.find(',');
        ASSERT_NE(comma, std::string::npos) << all;
        const std::string first = all.substr(1, comma - 1), second = all.substr(comma + 1, all.size() - comma - 2);
        Keep(first);
        // Sets up the starting state: both accelerators go off in one step and are saved, so that
        // the request under test begins from an empty list in a new process.
        EXPECT_EQ(ValueOf(probe.Run("step A " + key + "\nset 15 29 8 " + first + "\nset 15 29 8 " + second +
                                    "\nget 15 7 149\n"),
                          "15 7 149"),
                  "[]");
        Save(probe, key);
    });
    const std::string first = Kept();
    // Checked with ASSERT because the rest proves nothing unless every accelerator is off on disk
    // first.
    ASSERT_EQ(ReadBack("7 149"), "[]");
    OnController([&](ServiceProbe& probe, const std::string& key) {
        // The order of the two lines matters to this test: the priority changes first, and the
        // accelerator command must still take effect on the same service object, which the probe
        // keeps for the whole step.
        EXPECT_EQ(ValueOf(probe.Run("step A " + key + "\nset 15 38 2 55\nset 15 34 8 " + first + "\nget 15 7 149\n"),
                          "15 7 149"),
                  "[" + first + "]");
        Save(probe, key);
    });
    // Both values are read back, since a save that kept one of the two changes would pass a check
    // of the other alone.
    EXPECT_EQ(ReadBack("7 149"), "[" + first + "]");
    EXPECT_EQ(ReadBack("2 72"), "55");
}

TEST_F(SettingsReorderChainTest, ClearingRemovesEveryLogicalDriveAndResetsThePriorities) {
    WriteMachine(ExampleMachineWith(StoredBlock(0x64, {{14, 128}, {15, 64}})));
    OnController([&](ServiceProbe& probe, const std::string& key) {
        // The drive list comes from service 1 while service 15 does the clearing, so this also
        // shows that the change reaches another service within the same step, before the save.
        const Lines got = probe.Run("step A " + key + "\nset 15 18 1\nget 15 2 202\nget 15 2 72\nget 1 3 253\n");
        EXPECT_EQ(ValueOf(got, "15 2 202"), "73");
        EXPECT_EQ(ValueOf(got, "15 2 72"), "73");
        EXPECT_EQ(ValueOf(got, "1 3 253"), "[]");
        Save(probe, key);
    });
    OnController([&](ServiceProbe& probe, const std::string& key) {
        const Lines got = probe.Run("step A " + key + "\nget 15 2 202\nget 15 2 72\nget 1 3 253\nget 15 7 148\n");
        EXPECT_EQ(ValueOf(got, "15 2 202"), "73");
        EXPECT_EQ(ValueOf(got, "15 2 72"), "73");
        EXPECT_EQ(ValueOf(got, "1 3 253"), "[]");
        EXPECT_EQ(ValueOf(got, "15 7 148"), "[]");
        // Looks at the model directly: the arrays must be gone as well, not just the logical
        // drives in them.
        EXPECT_EQ(WorkingController(key)->GetArrays().GetCount(), 0);
    });
}

using vlm::support::ReorderMachine;

TEST_F(SettingsReorderChainTest, CompactedDrivesAreRenumberedByTheSave) {
    WriteMachine(ReorderMachine());
    OnController([&](ServiceProbe& probe, const std::string& key) {
        EXPECT_EQ(ValueOf(probe.Run("step A " + key + "\nget 1 3 253\n"), "1 3 253"), "[0,1,3,5]");
        // Compacting reports its hook and no error; the numbers on the controller change with the
        // save that follows.
        EXPECT_EQ(probe.Run("step A " + key + "\nset 1 83 1\n"),
                  (Lines{"factory concrete 0", "set 1 error 0", "run 1 83 1", "  hook1 83"}));
        Save(probe, key);
    });
    const std::vector<SentCommand> sent = WritesOf(JournalLines(), 0x56);
    ASSERT_EQ(sent.size(), 1u);
    // Positions 0 to 3 take the existing drives 0, 1, 3 and 5, and the unused numbers fill the
    // places left over. Swapping 2 with 3 and then 3 with 5 in the identity gives this order; from
    // 6 on each position keeps its own number.
    std::vector<unsigned char> map = {0, 1, 3, 5, 4, 2};
    for (unsigned char i = 6; i < 32; ++i) map.push_back(i);
    std::vector<unsigned char> data = sent[0].data;
    // Compares the 32 map entries whatever the length sent. A shorter write is padded with zeros,
    // which cannot match since the entries after the first are nonzero.
    data.resize(32);
    EXPECT_EQ(data, map);
    OnController([&](ServiceProbe& probe, const std::string& key) {
        EXPECT_EQ(ValueOf(probe.Run("step A " + key + "\nget 1 3 253\n"), "1 3 253"), "[0,1,2,3]");
    });
}

TEST_F(SettingsReorderChainTest, SwapsOutsideThePositionsChangeNothingAndUndoStoresTheIdentity) {
    WriteMachine(ReorderMachine());
    OnController([&](ServiceProbe& probe, const std::string& key) {
        const std::vector<int> before = StoredOrder(key);
        // Positions run from 0 to 31, so 32 is the first one outside. 4294967296 is 2 to the power
        // of 32 and would turn into the valid position 0 if it were cut to 32 bits; kind 4 hands
        // it over in full.
        for (const char* refused : {"", "40,1", "1,32", "4294967296,1"}) {
            SCOPED_TRACE(refused);
            probe.Run("step A " + key + "\nset 1 82 4 " + refused + "\n");
            EXPECT_EQ(StoredOrder(key), before);
        }
        // A single position has no partner to swap with, yet unlike the refused lists it leaves
        // the identity stored.
        probe.Run("step A " + key + "\nset 1 82 4 1\n");
        EXPECT_EQ(StoredOrder(key), Identity());

        // The swaps add up within a step. Of the three positions in the second list the first and
        // the last change places, and position 2 keeps its entry.
        probe.Run("step A " + key + "\nset 1 82 4 3,0\nset 1 82 4 1,2,5\n");
        std::vector<int> swapped = Identity();
        std::swap(swapped[3], swapped[0]);
        std::swap(swapped[1], swapped[5]);
        EXPECT_EQ(StoredOrder(key), swapped);
        // Undo goes back to the identity, dropping both swaps at once.
        probe.Run("step A " + key + "\nset 1 78 1\n");
        EXPECT_EQ(StoredOrder(key), Identity());
        Save(probe, key);
    });
    // With the identity stored there is nothing to renumber, so the save must send no reorder
    // command.
    EXPECT_TRUE(WritesOf(JournalLines(), 0x56).empty());
}

}  // namespace

namespace {

// The example machine with the Fibre Channel adapters' plug-ins as well.
class FibreSettingsChainTest : public SettingsReorderChainTest {
protected:
    FibreSettingsChainTest() : SettingsReorderChainTest({"libvlmcissimgr.so", "libvlmarrimgr.so"}) {}
    void SetUp() override {
        SettingsReorderChainTest::SetUp();
        // The plug-ins are added after the base set-up, and a fatal failure in either call ends
        // SetUp before the machine is written.
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmemximgr.so"));
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmqlsdmimgr.so"));
        WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    }
};

// The active external controller behind the Emulex adapter.
constexpr std::size_t kExternal = 3;

TEST_F(FibreSettingsChainTest, AnExternalControllerTakesABoxNameUpToItsLength) {
    const std::string longest = "BOX-NAME-OF-20-CHARS";
    OnController(
        [&](ServiceProbe& probe, const std::string& key) {
            const Lines before = probe.Run("step A " + key + "\nget 15 8 175\nget 15 8 33\nget 21 2 83\n");
            EXPECT_EQ(ValueOf(before, "21 2 83"), "179");
            // Ties the test name to the offered length: the text has 20 characters, so adding the
            // X makes it exactly one too long.
            ASSERT_EQ(ValueOf(before, "15 8 175"), std::to_string(longest.size()));
            const std::string name = ValueOf(before, "15 8 33");
            EXPECT_EQ(ValueOf(probe.Run("step A " + key + "\nset 15 15 8 " + longest + "X\nget 15 8 33\n"), "15 8 33"),
                      name);
            // The refused name must leave no pending change behind, or the later save could not be
            // credited to the accepted name.
            EXPECT_FALSE(SavePossible(probe, key));
            EXPECT_EQ(ValueOf(probe.Run("step A " + key + "\nset 15 15 8 " + longest + "\nget 15 8 33\n"), "15 8 33"),
                      longest);
            {
                // Reads the stored field itself, not the service's answer. The inner block ends
                // the guard before Save runs its own step.
                QScsiController* working = WorkingController(key);
                ASSERT_NE(working, nullptr);
                ActiveControllerGuard guard(*working);
                const STRING stored = ParameterModelNameAtom(working->GetCache()).Value();
                EXPECT_EQ(std::string(stored.GetBuffer(), std::size_t(stored.GetTextLength())), longest);
            }
            Save(probe, key);
        },
        kExternal);
    // The index is needed here, because ReadBack looks at the first controller by default.
    EXPECT_EQ(ReadBack("8 33", kExternal), longest);
}

}  // namespace
