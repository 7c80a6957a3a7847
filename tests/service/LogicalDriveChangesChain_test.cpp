// The logical-drive deletion, extension and migration services over the real
// chain on copies of the example machine: what they list and answer, what
// their commands change in the image, and what a save writes and a new
// process reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChangeSession.h"
#include "common/ServiceIds.h"
#include "glue/Focus.h"
#include "factory/ServiceFactory.h"
#include "ldrive/LogicalDriveDeleteService.h"
#include "model/node/planning/CreateLogicalDriveAspect.h"
#include "model/node/arrays/QArray.h"
#include "model/node/controller/QScsiController.h"
#include "testing/RecordingReceiver.h"

namespace {

using Service::Testing::ChangeSession;
using Service::Testing::EventsOf;
using Service::Testing::ExpectValues;
using Service::Testing::Join;
using Service::Testing::Lines;
using Service::Testing::SentChangeConfiguration;
using Service::Testing::ValueOf;

// The two numbers of "[a,b]".
std::vector<unsigned long long> Pair(const std::string& list) {
    // Starts behind the opening bracket and stops at the closing one, which the list must have.
    // For "[12,34]" the first number ends at 3, the comma moves the start to 4, the second ends at
    // 6 and the loop stops there. "[]" and an empty text give no numbers.
    std::vector<unsigned long long> values;
    std::size_t at = 1;
    while (at < list.size() && list[at] != ']') {
        std::size_t end = list.find_first_of(",]", at);
        values.push_back(std::stoull(list.substr(at, end - at)));
        at = end + (list[end] == ',' ? 1 : 0);
    }
    return values;
}

// Every test starts from the example machine; one that needs another writes it over this one
// before its first session.
class LogicalDriveChangesChainTest : public ChangeChainTest {
protected:
    void SetUp() override {
        ChangeChainTest::SetUp();
        WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    }
};

TEST_F(LogicalDriveChangesChainTest, DeletionListsBothDrivesAndDeletesTheFocusedThenTheNamedOne) {
    InSession([](ChangeSession& s) {
        // The first number picks the array and the second is the drive's number, so the second
        // drive is number 1 on array 1.
        const std::string ld0 = s.LogicalDrive(0, 0), ld1 = s.LogicalDrive(1, 1);
        const Lines lists = s.Run("step A " + ld1 +
                                  "\nget 25 7 145\nget 25 7 152\nget 25 7 155\nget 25 7 158\n"
                                  "get 25 8 79\n");
        // The step is focused on one drive, yet 25 7 145 lists both drives, while 25 8 79 names
        // the focused one alone.
        ExpectValues(lists, {{"25 7 145", Join({ld0, ld1})},
                             {"25 7 152", "[]"},
                             {"25 7 155", "[]"},
                             {"25 7 158", "[]"},
                             {"25 8 79", ld1}});

        // Keys that name no drive of the controller change nothing.
        for (const std::string& key :
             {s.LogicalDrive(0, 5), s.LogicalDrive(1, 0), s.LogicalDrive(63, 0), s.LogicalDrive(64, 0), s.Array(0),
              std::string("LD0000-"), std::string("garbage")}) {
            // LogicalDrive(1, 0) pairs an existing drive number with the wrong array, so a key has
            // to match in both parts to name a drive.
            SCOPED_TRACE(key);
            const Lines ran = s.Run("step A " + ld1 + "\nset 25 28 8 " + key + "\nget 25 7 145\n");
            // A key that names nothing is still heard once and raises no error; only the unchanged
            // list shows that it had no effect.
            EXPECT_EQ(EventsOf(ran), (Lines{"hook8 28 " + key}));
            EXPECT_EQ(ValueOf(ran, "25 7 145"), Join({ld0, ld1}));
        }

        // The focused drive goes, then the one the key names; the service
        // then names the last drive's array.
        {
            CountedHandle<ControllerImageContext> context = s.Image(ld1);
            ASSERT_NE(context.Get(), nullptr);
            // The service is built directly, not reached through commands, so that its focus and
            // validity can be read between the deletions. The block ends its life and the image
            // handle's before the next step runs.
            Service::LogicalDriveDeleteService service(
                Service::MakeFocusPathArgument(*context.Get(), Glue::Focus(ld1)));
            ASSERT_TRUE(service.IsValid());
            Service::Testing::RecordingReceiver receiver;
            service.DeleteLogicalDrive(receiver);
            EXPECT_EQ(service.GetFocus(), s.Array(1));
            // The drive named here was never the service's focus, yet the focus moves to that
            // drive's array, number 0, once it is gone.
            service.DeleteLogicalDriveAt(ld0, receiver);
            EXPECT_EQ(service.GetFocus(), s.Array(0));
            EXPECT_TRUE(service.IsValid());
            // Without a drive there is nothing more to delete.
            service.DeleteLogicalDrive(receiver);
            // One receiver serves all three calls, so this also covers the last one, which finds
            // no drive.
            EXPECT_TRUE(receiver.events.empty());
        }
        // The step still uses the deleted drive's key; 25 8 79 then answers with the array the
        // drive was on.
        const Lines after = s.Run("step A " + ld1 + "\nget 25 7 145\nget 25 8 79\n");
        EXPECT_EQ(ValueOf(after, "25 7 145"), "[]");
        EXPECT_EQ(ValueOf(after, "25 8 79"), s.Array(1));
        EXPECT_TRUE(s.Save().empty());
    });
    InSession([](ChangeSession& s) {
        // Focuses on the controller because the drives' keys no longer name anything. The empty
        // list can only come from what the first session saved.
        EXPECT_EQ(ValueOf(s.Run("step A " + s.Controller() + "\nget 25 7 145\n"), "25 7 145"), "[]");
    });
}

TEST_F(LogicalDriveChangesChainTest, DeletionThroughCommandsIsSavedAndGoneInANewProcess) {
    InSession([](ChangeSession& s) {
        // Both deletions run in one step: the first takes the focused drive, so the second has to
        // work by its key while the step's own drive is already gone.
        const Lines ran = s.Run("step A " + s.LogicalDrive(1, 1) + "\nset 25 28 1\nset 25 28 8 " +
                                s.LogicalDrive(0, 0) + "\nget 25 7 145\n");
        EXPECT_EQ(EventsOf(ran), (Lines{"hook1 28", "hook8 28 " + s.LogicalDrive(0, 0)}));
        EXPECT_EQ(ValueOf(ran, "25 7 145"), "[]");
        EXPECT_TRUE(s.Save().empty());
    });
    InSession([](ChangeSession& s) {
        EXPECT_EQ(ValueOf(s.Run("step A " + s.Controller() + "\nget 25 7 145\n"), "25 7 145"), "[]");
    });
}

TEST_F(LogicalDriveChangesChainTest, ExtensionGrowsTheDriveKeepsItsDataAndRefusesTooLargeSizes) {
    // One sector is filled before the extension, so that the machine can be searched for the same
    // line after the drive has grown.
    const std::string seeded = "sector = unit=0 lba=1000 data=5345454445440a";
    WriteMachine(ExampleMachineWith(seeded + "\n"));
    // Emptied so that the change looked for after the session was sent by this test.
    ClearJournal();
    InSession([&](ChangeSession& s) {
        const std::string ld0 = s.LogicalDrive(0, 0);
        const Lines before = s.Run("step A " + ld0 +
                                   "\nget 26 3 157\nget 21 4 65\nget 26 2 89\nget 26 2 122\n"
                                   "get 26 2 123\nget 26 8 76\nget 26 8 79\n");
        const std::vector<unsigned long long> choices = Pair(ValueOf(before, "26 3 157"));
        ASSERT_EQ(choices.size(), 2u);
        // The lower end of the choices is the drive's present size, which the later checks use to
        // read the size back.
        EXPECT_EQ(std::to_string(choices[0]), ValueOf(before, "21 4 65"));
        // Makes sure there is room for the growth by 1000000 that is asked for further down.
        EXPECT_GT(choices[1], choices[0] + 1000000);
        EXPECT_EQ(ValueOf(before, "26 2 89"), "179");
        EXPECT_EQ(ValueOf(before, "26 2 122"), "179");
        EXPECT_EQ(ValueOf(before, "26 2 123"), "85");
        EXPECT_EQ(ValueOf(before, "26 8 76"), "");
        EXPECT_EQ(ValueOf(before, "26 8 79"), ld0);

        // Beyond the largest growth, and beyond what the geometry addresses.
        struct Case {
            unsigned long long size;
            int code;  // 0: whatever the array's check found
        };
        // The first size is one more than the largest choice, the second is 8589934592. The ull
        // suffix matters, as a plain int cannot be shifted by 33.
        for (const Case& c : {Case{choices[1] + 1, 0}, Case{1ull << 33, 1068}}) {
            SCOPED_TRACE(c.size);
            const std::string size = std::to_string(c.size);
            const Lines events = EventsOf(s.Run("step A " + ld0 + "\nset 26 54 3 " + size + "\n"));
            // A refused size gives three events, the hook twice and then the error, whereas the
            // accepted size below gives the hook once.
            ASSERT_EQ(events.size(), 3u) << Join(events);
            EXPECT_EQ(events[0], "hook3 54 " + size);
            EXPECT_EQ(events[1], "hook3 54 " + size);
            // rfind with position 0 matches at the start only, so this is a prefix test. The blank
            // after the code below keeps 1068 from matching a longer number.
            EXPECT_EQ(events[2].rfind("error ", 0), 0u);
            if (c.code != 0) {
                EXPECT_EQ(events[2].rfind("error " + std::to_string(c.code) + " ", 0), 0u);
            }
            // Read in a step of its own, so the refused size must have left nothing behind in the
            // image either.
            EXPECT_EQ(ValueOf(s.Run("step A " + ld0 + "\nget 26 3 157\n"), "26 3 157"), ValueOf(before, "26 3 157"));
        }

        const std::string size = std::to_string(choices[0] + 1000000);
        const Lines set = s.Run("step A " + ld0 + "\nset 26 54 3 " + size + "\nget 26 3 157\n");
        EXPECT_EQ(EventsOf(set), (Lines{"hook3 54 " + size}));
        const std::vector<unsigned long long> after = Pair(ValueOf(set, "26 3 157"));
        ASSERT_EQ(after.size(), 2u);
        // The size reached may lie up to 65535 below the one asked for, but never above it.
        EXPECT_GE(after[0], choices[0] + 1000000 - 65535);
        EXPECT_LE(after[0], choices[0] + 1000000);
        // Handed on through Keep and not through a captured variable, since the sessions do not
        // share a process.
        Keep("grown", {std::to_string(after[0])});
        EXPECT_TRUE(s.Save().empty());
    });
    EXPECT_TRUE(SentChangeConfiguration(JournalLines(), 0));
    // The seeded line must stand unchanged in the machine, which shows that growing the drive did
    // not touch its data.
    EXPECT_NE(Machine().find(seeded), std::string::npos);
    const Lines grown = Kept("grown");
    ASSERT_EQ(grown.size(), 1u);
    InSession([&](ChangeSession& s) {
        // Compares with the size actually reached, not the one asked for, as the two may differ.
        EXPECT_EQ(
            std::to_string(Pair(ValueOf(s.Run("step A " + s.LogicalDrive(0, 0) + "\nget 26 3 157\n"), "26 3 157"))[0]),
            grown[0]);
    });
}

TEST_F(LogicalDriveChangesChainTest, AnOlderFirmwareNeedsAnUpgradeToExtendWithoutRestriction) {
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    const std::string firmware = "firmware = \"2.84\"";
    // If the example machine lacked this firmware line, find would give npos and replace would
    // throw, so the test cannot run unnoticed on the unaltered machine.
    machine.replace(machine.find(firmware), firmware.size(), "firmware = \"2.00\"");
    WriteMachine(machine);
    InSession([](ChangeSession& s) {
        const Lines got =
            s.Run("step A " + s.LogicalDrive(0, 0) + "\nget 26 2 89\nget 26 2 122\nget 26 2 123\nget 26 8 76\n");
        // Only 122 and 123 trade their answers against the 2.84 machine, while 89 stays the same.
        // 26 8 76, empty there, now names 2.04, which lies between the two versions.
        EXPECT_EQ(ValueOf(got, "26 2 89"), "179");
        EXPECT_EQ(ValueOf(got, "26 2 122"), "85");
        EXPECT_EQ(ValueOf(got, "26 2 123"), "179");
        EXPECT_EQ(ValueOf(got, "26 8 76"), "2.04");
    });
}

TEST_F(LogicalDriveChangesChainTest, WithoutALogicalDriveTheServicesAnswerNothingAndChangeNothing) {
    InSession([](ChangeSession& s) {
        // Three ways to have no drive: the controller, an array, and a drive number that array 0
        // does not hold.
        for (const std::string& focus : {s.Controller(), s.Array(0), s.LogicalDrive(0, 7)}) {
            SCOPED_TRACE(focus);
            const Lines got = s.Run("step A " + focus +
                                    "\nget 26 3 157\nget 26 2 89\nget 26 8 79\nget 28 1 197\nget 28 2 196\n"
                                    "get 28 4 225\nget 28 7 142\nset 26 54 3 30000000\nset 28 74 3 64\n"
                                    "set 28 60 2 122\n");
            // What comes back depends on the kind of answer: lists are "[]", numbers "0" and texts
            // empty.
            ExpectValues(got, {{"26 3 157", "[]"},
                               {"26 2 89", "0"},
                               {"26 8 79", ""},
                               {"28 1 197", "[]"},
                               {"28 2 196", "0"},
                               {"28 4 225", "0"},
                               {"28 7 142", "[]"}});
            // The three sets are heard once each and no error follows, unlike a refused value on
            // an existing drive.
            EXPECT_EQ(EventsOf(got), (Lines{"hook3 54 30000000", "hook3 74 64", "hook2 60 122"}));
            JError error;
            auto factory = Service::CreateServiceFactory(Glue::User("A"), Glue::Focus(focus), Glue::StateTag(), error);
            for (int id : {ServiceId::kLogicalDriveExtend, ServiceId::kLogicalDriveMigrate}) {
                // The factory hands out a service object even without a drive, so a caller has to
                // ask IsValid instead of expecting no service.
                EXPECT_FALSE(factory->CreateGetService(id, Glue::Focus(focus), error).Get()->IsValid()) << id;
                EXPECT_FALSE(factory->CreateSetService(id, Glue::Focus(focus), error).Get()->IsValid()) << id;
            }
        }
        // Drive 0 must still have its level and its stripe size of 32, although the loop tried to
        // set 122 and 64 under each focus.
        const Lines kept = s.Run("step A " + s.LogicalDrive(0, 0) + "\nget 28 2 196\nget 28 4 225\n");
        EXPECT_EQ(ValueOf(kept, "28 2 196"), "126");
        EXPECT_EQ(ValueOf(kept, "28 4 225"), "32");
    });
}

TEST_F(LogicalDriveChangesChainTest, MigrationOffersAcceptedLevelsTakesOnlyThemAndSavesANewStripeSize) {
    ClearJournal();
    InSession([](ChangeSession& s) {
        const std::string ld0 = s.LogicalDrive(0, 0);
        const Lines got = s.Run("step A " + ld0 +
                                "\nget 28 1 197\nget 28 1 148\nget 28 1 174\nget 28 3 157\nget 28 3 226\n"
                                "get 28 3 140\nget 28 2 147\nget 28 2 124\nget 28 4 156\nget 28 8 79\n");
        // The offered levels include 126, the one the drive already has, as 28 2 196 shows below.
        ExpectValues(got, {{"28 1 197", "[122,126]"},
                           {"28 1 148", "[]"},
                           {"28 1 174", "[]"},
                           {"28 3 157", "[]"},
                           {"28 3 226", "[16,32,64,128]"},
                           {"28 3 140", "[16,32,64,128,256,512]"},
                           {"28 2 147", "35"},
                           {"28 2 124", "85"},
                           {"28 4 156", "20480000"},
                           {"28 8 79", ld0}});

        // The tables leave the drive as it was.
        const Lines tables = s.Run("step A " + ld0 + "\nget 28 7 141\nget 28 7 142\nget 28 2 196\nget 28 4 225\n");
        EXPECT_EQ(ValueOf(tables, "28 7 141"), "[RAID0-256,RAID5-32]");
        // One entry for each level and stripe size: RAID0 with the six sizes of 28 3 140 and RAID5
        // with the four of 28 3 226, ten in all.
        EXPECT_EQ(ValueOf(tables, "28 7 142"),
                  "[RAID0-16,RAID0-32,RAID0-64,RAID0-128,RAID0-256,RAID0-512,RAID5-16,RAID5-32,RAID5-64,RAID5-128]");
        EXPECT_EQ(ValueOf(tables, "28 2 196"), "126");
        EXPECT_EQ(ValueOf(tables, "28 4 225"), "32");

        // A level that is not offered, and a stripe size beyond 16 bits, are
        // reported and change nothing.
        for (const std::string& command : {std::string("set 28 60 2 124"), std::string("set 28 60 2 123"),
                                           std::string("set 28 60 2 0"), std::string("set 28 74 3 65600")}) {
            SCOPED_TRACE(command);
            const Lines ran = s.Run("step A " + ld0 + "\n" + command + "\nget 28 2 196\nget 28 4 225\n");
            const Lines events = EventsOf(ran);
            // Asserted because the error is then read at index 2; the message lists the events if
            // their number differs.
            ASSERT_EQ(events.size(), 3u) << Join(events);
            EXPECT_EQ(events[2].rfind("error ", 0), 0u) << events[2];
            EXPECT_EQ(ValueOf(ran, "28 2 196"), "126");
            EXPECT_EQ(ValueOf(ran, "28 4 225"), "32");
        }
        const Lines striped = s.Run("step A " + ld0 + "\nset 28 74 3 64\nget 28 2 196\nget 28 4 225\n");
        // An accepted size gives the hook once and no error, and the level stays at 126.
        EXPECT_EQ(EventsOf(striped), (Lines{"hook3 74 64"}));
        EXPECT_EQ(ValueOf(striped, "28 2 196"), "126");
        EXPECT_EQ(ValueOf(striped, "28 4 225"), "64");
        EXPECT_TRUE(s.Save().empty());
    });
    EXPECT_TRUE(SentChangeConfiguration(JournalLines(), 0));
    InSession([](ChangeSession& s) {
        // 64 in a new session shows that the stripe size reached the controller and not just the
        // first session's image.
        const Lines got = s.Run("step A " + s.LogicalDrive(0, 0) + "\nget 28 2 196\nget 28 4 225\n");
        EXPECT_EQ(ValueOf(got, "28 2 196"), "126");
        EXPECT_EQ(ValueOf(got, "28 4 225"), "64");
    });
}

TEST_F(LogicalDriveChangesChainTest, ADriveCreatedWithMaximumBootIsReportedSo) {
    InSession([](ChangeSession& s) {
        QScsiController* controller = s.Working();
        ASSERT_NE(controller, nullptr);
        // Declared before the aspect handle and therefore destroyed after it, so the guard covers
        // the whole creation and the save.
        ActiveControllerGuard guard(*controller);
        QArray* array = controller->GetArrays().Get(0);
        ASSERT_NE(array, nullptr);
        AspectHandle<CreateLogicalDriveAspect> handle = array->GetCreateLogicalDriveAspect();
        ASSERT_TRUE(handle->IsValid());
        // Numbers 0 and 1 are taken by the example's drives, so the new one gets 2, the number the
        // next session looks it up by.
        ASSERT_EQ(handle->GetLogicalDriveNumber(), 2);
        handle->EnableMaxBoot();
        handle->SetSize(4000000);
        // The settings are made on the aspect first and then applied together, and the save has to
        // follow to carry the drive into the next session.
        handle->Apply();
        EXPECT_TRUE(s.Save().empty());
    });
    InSession([](ChangeSession& s) {
        EXPECT_EQ(ValueOf(s.Run("step A " + s.LogicalDrive(0, 2) + "\nget 28 2 124\n"), "28 2 124"), "179");
        // Drive 0 lies on the same array and still answers 85, so the answer belongs to the single
        // drive and not to its array.
        EXPECT_EQ(ValueOf(s.Run("step A " + s.LogicalDrive(0, 0) + "\nget 28 2 124\n"), "28 2 124"), "85");
    });
}

}  // namespace
