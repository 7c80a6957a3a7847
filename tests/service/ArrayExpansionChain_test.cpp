// The array expansion service over the real chain: the drives an expansion
// may add and take out again, the migration of RAID 1 logical drives it
// offers and applies, the check at its end, and the expanded array saved and
// read back by a new process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChangeSession.h"
#include "common/ServiceIds.h"
#include "glue/Focus.h"
#include "factory/ServiceFactory.h"
#include "model/node/arrays/QArray.h"
#include "model/node/controller/QScsiController.h"

namespace {

using Service::Testing::ChangeSession;
using Service::Testing::EventsOf;
using Service::Testing::ExpectValues;
using Service::Testing::Join;
using Service::Testing::Lines;
using Service::Testing::SentChangeConfiguration;
using Service::Testing::ValueOf;

// A controller of the family of the first example controller, or another
// one by its subsystem, with these drives and logical drives.
std::string MachineOf(const std::string& lines, const std::string& subsystem = "0x0E114080",
                      const std::string& doubleParity = "no", const std::string& pciClass = "0x010400") {
    // The caller's lines come last so that they fall into the section of controller 0. Subsystem
    // and PCI class choose the controller family, and with it whether arrays can be expanded.
    return "[machine]\n[controller 0]\npci = bus=6 devfn=0x00 slot=2\n"
           "identity = vendor=0x0E11 device=0x0046 class=" +
           pciClass + " subsystem=" + subsystem +
           " board-id=0x40800E11 bus-type=2\nfirmware = \"2.84\"\nbuses = 2\ntargets = 16\n"
           "double-parity = " +
           doubleParity + "\n" + lines;
}

// The drives take targets 0 to count - 1 on bus 0 and are all the same size, so none is ruled out
// as too small. The controller has 16 targets, which limits the count.
std::string Drives(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "drive = bus=0 target=" + std::to_string(i) + " blocks=71132960\n";
    return text;
}

class ArrayExpansionChainTest : public ChangeChainTest {};

TEST_F(ArrayExpansionChainTest, AnExpandedMirrorOffersRaid5AndIsSavedAsRaid5OnThreeDrives) {
    WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    // Has to come before the session, so that the change of configuration looked for at the end is
    // the one this session sent.
    ClearJournal();
    InSession([](ChangeSession& s) {
        const std::string b = s.Array(1);
        const std::string free = s.PhysicalDrive(18);
        // The answers tell the numbers apart: 186 lists the drives that may be added, 189 those
        // added so far, and 79 names the array. Item 125 is 85 for the two-drive mirror, turns to
        // 179 with a third drive, and is 85 again with four in the next test.
        const Lines before =
            s.Run("step A " + b + "\nget 6 7 186\nget 6 7 189\nget 6 2 118\nget 6 2 125\nget 6 8 79\n");
        EXPECT_EQ(ValueOf(before, "6 7 186"), Join({free}));
        EXPECT_EQ(ValueOf(before, "6 7 189"), "[]");
        EXPECT_EQ(ValueOf(before, "6 2 118"), "179");
        EXPECT_EQ(ValueOf(before, "6 2 125"), "85");
        EXPECT_EQ(ValueOf(before, "6 8 79"), b);

        // Drives outside the add choices do not join: the smaller one, the
        // failed one, a member of array A, a key without a drive.
        for (const std::string& key : {s.PhysicalDrive(3), s.PhysicalDrive(19), s.PhysicalDrive(0), s.PhysicalDrive(40),
                                       std::string("garbage")}) {
            SCOPED_TRACE(key);
            const Lines ran = s.Run("step A " + b + "\nset 6 8 8 " + key + "\nget 6 7 189\nget 21 7 187\n");
            // The event comes for a refused key too, so it does not prove that a drive joined;
            // only the list of added drives does.
            EXPECT_EQ(EventsOf(ran), (Lines{"hook8 8 " + key}));
            EXPECT_EQ(ValueOf(ran, "6 7 189"), "[]");
        }

        // The steps of one session build on each other: the drive added here is still there for
        // the steps below, until the save. Setting 35 runs the final check, which passes with
        // three drives because a migration to level 126 is on offer.
        const Lines added = s.Run("step A " + b + "\nset 6 8 8 " + free +
                                  "\nget 6 7 189\nget 6 2 125\nget 6 1 15\nget 6 2 16\nget 6 7 186\nset 6 35 1\n");
        EXPECT_EQ(ValueOf(added, "6 7 189"), Join({free}));
        EXPECT_EQ(ValueOf(added, "6 2 125"), "179");
        EXPECT_EQ(ValueOf(added, "6 1 15"), "[126]");
        EXPECT_EQ(ValueOf(added, "6 2 16"), "126");
        EXPECT_EQ(ValueOf(added, "6 7 186"), "[]");
        EXPECT_EQ(EventsOf(added), (Lines{"hook8 8 " + free, "hook1 35"}));

        // An original drive stays, and so do the logical drives; levels
        // that are not offered change nothing.
        const std::string ld1 = s.LogicalDrive(1, 1);
        // Removal is tried with both forms of key, a drive as a member of the array and a plain
        // physical drive. The levels 122, 124 and 127 are missing from the offered list, [126], so
        // the logical drive stays at 123.
        for (const std::string& command :
             {"set 6 32 8 " + s.Array(1) + "PHY0016-", "set 6 32 8 " + s.PhysicalDrive(17),
              std::string("set 6 11 2 122"), std::string("set 6 11 2 124"), std::string("set 6 11 2 127")}) {
            SCOPED_TRACE(command);
            const Lines ran = s.Run("step A " + b + "\n" + command + "\nget 6 7 189\nget 25 7 145\n");
            EXPECT_EQ(ValueOf(ran, "6 7 189"), Join({free}));
            EXPECT_EQ(ValueOf(ran, "25 7 145"), Join({s.LogicalDrive(0, 0), ld1}));
            EXPECT_EQ(ValueOf(s.Run("step A " + ld1 + "\nget 28 2 196\n"), "28 2 196"), "123");
        }

        const Lines migrated = s.Run("step A " + b + "\nset 6 11 2 126\n");
        EXPECT_EQ(EventsOf(migrated), (Lines{"hook2 11 126"}));
        const Lines drive = s.Run("step A " + ld1 + "\nget 28 2 196\nget 28 4 225\n");
        EXPECT_EQ(ValueOf(drive, "28 2 196"), "126");
        EXPECT_EQ(ValueOf(drive, "28 4 225"), "32");
        EXPECT_TRUE(s.Save().empty());
    });
    // An empty result from Save shows only that nothing was reported; the journal shows that the
    // controller was really sent a new configuration.
    EXPECT_TRUE(SentChangeConfiguration(JournalLines(), 1));
    InSession([](ChangeSession& s) {
        const std::string b = s.Array(1);
        const Lines got = s.Run("step A " + b + "\nget 21 7 187\n");
        // The added drive was named by its own key before the save. Read back, it carries the
        // array's key in front like the two original members.
        EXPECT_EQ(ValueOf(got, "21 7 187"), Join({b + "PHY0016-", b + "PHY0017-", b + "PHY0018-"}));
        EXPECT_EQ(ValueOf(s.Run("step A " + s.LogicalDrive(1, 1) + "\nget 28 2 196\n"), "28 2 196"), "126");
    });
}

// The drives join one at a time to show the limit: with three only 126 is offered, with four 127
// comes first and is also the preselected level. This controller has double parity switched on,
// unlike the default of MachineOf.
TEST_F(ArrayExpansionChainTest, DualParityIsOfferedFirstOnceTheMirrorHasFourDrives) {
    WriteMachine(MachineOf(Drives(4) + "logical = number=0 raid=2 drives=0:0,0:1 stripe=16 size=4000000\n",
                           "0x0E11409A", "yes"));
    InSession([](ChangeSession& s) {
        const std::string a = s.Array(0);
        const Lines one = s.Run("step A " + a + "\nset 6 8 8 " + s.PhysicalDrive(2) + "\nget 6 1 15\nget 6 2 16\n");
        EXPECT_EQ(ValueOf(one, "6 1 15"), "[126]");
        const Lines two = s.Run("step A " + a + "\nset 6 8 8 " + s.PhysicalDrive(3) +
                                "\nget 6 1 15\nget 6 2 16\nget 6 2 125\nset 6 35 1\n");
        EXPECT_EQ(ValueOf(two, "6 1 15"), "[127,126]");
        EXPECT_EQ(ValueOf(two, "6 2 16"), "127");
        EXPECT_EQ(ValueOf(two, "6 2 125"), "85");
        EXPECT_EQ(EventsOf(two), (Lines{"hook8 8 " + s.PhysicalDrive(3), "hook1 35"}));
    });
}

TEST_F(ArrayExpansionChainTest, WhereTheControllerForbidsTheExpansionTheOddMirrorIsReported) {
    // This family does not expand arrays.
    WriteMachine(MachineOf(Drives(3) + "logical = number=0 raid=2 drives=0:0,0:1 stripe=16 size=4000000\n",
                           "0x0E114034", "no", "0x018000"));
    InSession([](ChangeSession& s) {
        const std::string b = s.Array(0);
        // The drive still joins on this family, but no level is offered and the preselected one is
        // 0. The mirror is left with three drives and no way to migrate, so the final check ends
        // in an error.
        const Lines got = s.Run("step A " + b + "\nset 6 8 8 " + s.PhysicalDrive(2) +
                                "\nget 6 7 189\nget 6 1 15\nget 6 2 16\nget 6 2 125\nset 6 35 1\n");
        EXPECT_EQ(ValueOf(got, "6 7 189"), Join({s.PhysicalDrive(2)}));
        EXPECT_EQ(ValueOf(got, "6 1 15"), "[]");
        EXPECT_EQ(ValueOf(got, "6 2 16"), "0");
        EXPECT_EQ(ValueOf(got, "6 2 125"), "179");
        const Lines events = EventsOf(got);
        // Checked before the single events are read, as a shorter list would be indexed past its
        // end. Event 35 comes twice here, against once where the check passes, and the error
        // follows both.
        ASSERT_EQ(events.size(), 4u) << Join(events);
        EXPECT_EQ(events[1], "hook1 35");
        EXPECT_EQ(events[2], "hook1 35");
        // Compares only the beginning, so the text after the error number is free to change.
        EXPECT_EQ(events[3].rfind("error 1052 ", 0), 0u) << events[3];
    });
}

TEST_F(ArrayExpansionChainTest, WithoutAnArrayTheExpansionAnswersNothingAndChangesNothing) {
    WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    InSession([](ChangeSession& s) {
        // One focus is a controller, the other an array that does not exist. Both run in the same
        // session, so a change made under either would show in the drives of array 1 read at the
        // end.
        for (const std::string& focus : {s.Controller(), s.Array(5)}) {
            SCOPED_TRACE(focus);
            const Lines got = s.Run("step A " + focus +
                                    "\nget 6 7 186\nget 6 1 15\nget 6 2 16\nget 6 8 79\n"
                                    "set 6 8 8 " +
                                    s.PhysicalDrive(18) + "\nset 6 11 2 126\nset 6 35 1\n");
            EXPECT_EQ(ValueOf(got, "6 7 186"), "[]");
            EXPECT_EQ(ValueOf(got, "6 1 15"), "[]");
            EXPECT_EQ(ValueOf(got, "6 2 16"), "0");
            EXPECT_EQ(ValueOf(got, "6 8 79"), "");
            // The three events come although nothing is changed, so a listener cannot take them as
            // proof of an effect.
            EXPECT_EQ(EventsOf(got), (Lines{"hook8 8 " + s.PhysicalDrive(18), "hook2 11 126", "hook1 35"}));
            JError error;
            // Creates the service directly, for the same user A as the steps, because the empty
            // answers above do not show whether the service itself counts as valid for this focus.
            auto factory = Service::CreateServiceFactory(Glue::User("A"), Glue::Focus(focus), Glue::StateTag(), error);
            EXPECT_FALSE(
                factory->CreateGetService(ServiceId::kArrayExpand, Glue::Focus(focus), error).Get()->IsValid());
        }
        const Lines kept = s.Run("step A " + s.Array(1) + "\nget 21 7 187\n");
        EXPECT_EQ(ValueOf(kept, "21 7 187"), Join({s.Array(1) + "PHY0016-", s.Array(1) + "PHY0017-"}));
    });
}

}  // namespace
