// The controller save service over the real chain: whether there is anything
// to save, the undo steps that bracket a request's edits, and the save that
// commits them and reads the controller again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "AtomChain.h"
#include "ProbeChainTest.h"
#include "common/ServiceIds.h"
#include "engine/ControllerImages.h"
#include "engine/Images.h"
#include "factory/ServiceFactory.h"
#include "model/node/arrays/QArray.h"
#include "model/node/controller/QScsiController.h"

namespace {

// One controller of eight drives with one RAID 5 logical drive on three of them.
std::string OneDriveMachine() {
    std::string text = "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"2.84\"\nbuses = 2\ntargets = 4\n";
    for (int bus = 0; bus < 2; ++bus)
        for (int target = 0; target < 4; ++target)
            text += "drive = bus=" + std::to_string(bus) + " target=" + std::to_string(target) + " blocks=71132960\n";
    return text + "logical = number=0 raid=3 drives=0:0,0:1,0:2 size=2000000\n";
}

void DeleteLogicalDrive(QScsiController& controller) {
    QArray* array = controller.GetArrays().Get(0);
    ASSERT_NE(array, nullptr);
    array->GetLogicalDrives().RemoveAt(0);
    array->ResyncLogicalDrives();
    controller.PrepareCommit();
}

// The logical drives of the image's working copy, as it is: no request takes it.
int WorkingLogicalDrives(const Images::ConcreteControllerImage& image) {
    const QArray* array = image.GetWorking()->GetArrays().Get(0);
    return array != nullptr ? int(array->GetLogicalDrives().GetCount()) : 0;
}

// Frees the key's image as "IMAGE_UNLOCK" does.
void FreeImage(const std::string& key) {
    Images::ImageManager images;
    const Glue::Focus focus(key);
    JError error;
    images.UnlockImage(Glue::User("A"), focus, images.GetStateTag(focus), error);
}

class ControllerSaveChainTest : public ProbeChainTest {};

TEST_F(ControllerSaveChainTest, ASettingAloneCanBeSavedAndIsWritten) {
    WriteMachine(OneDriveMachine());
    const std::string kept = Folder() + "/edited.txt";
    InNewProcess([&](Probe& probe, const std::string& key) {
        EXPECT_EQ(Ask(probe, key, "14 2 130"), "85");
        const std::string before = Ask(probe, key, "21 8 227");
        Edit(key, [](QScsiController& c) { c.SetSurfaceAnalysisDelay(uint16_t(c.GetSurfaceAnalysisDelay() + 70)); });
        const std::string edited = Ask(probe, key, "21 8 227");
        EXPECT_NE(edited, before);
        std::ofstream(kept) << edited;
        EXPECT_EQ(Ask(probe, key, "14 2 130"), "179");
        EXPECT_EQ(Do(probe, key, "set 14 68 1"), (Lines{"run 14 68 1", "  hook1 68"}));
        EXPECT_EQ(Ask(probe, key, "14 2 130"), "85");
    });
    const std::string edited = vlm::support::ReadFile(kept);
    ASSERT_FALSE(edited.empty());
    InNewProcess([&](Probe& probe, const std::string& key) { EXPECT_EQ(Ask(probe, key, "21 8 227"), edited); });
}

TEST_F(ControllerSaveChainTest, UndoStepsBracketTheEditsOfARequest) {
    struct Case {
        const char* name;
        int begins;            // BEGIN_TRANSACTION commands before the edit
        const char* after;     // the save service's commands after it
        std::size_t depth;     // open steps afterwards
        const char* possible;  // IS_SAVE_POSSIBLE afterwards
        const char* drives;    // the logical drives the image then holds
        const char* empty;     // HAS_EMPTY_ARRAYS afterwards
    };
    const Case cases[] = {
        {"undone", 1, "set 14 79 1", 0, "85", "1", "85"},
        {"kept", 1, "set 14 36 1", 0, "179", "0", "179"},
        {"two steps, one kept", 2, "set 14 36 1", 1, "179", "0", "179"},
        {"two steps, both undone", 2, "set 14 79 1\nset 14 79 1", 0, "85", "1", "85"},
        {"reset in a step", 2, "set 14 67 1", 0, "85", "1", "85"},
        {"an end and an undo without a step", 0, "set 14 36 1\nset 14 79 1", 0, "179", "0", "179"},
    };
    WriteMachine(OneDriveMachine());
    InNewProcess([&](Probe& probe, const std::string& key) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::string begins;
            for (int i = 0; i < c.begins; ++i) begins += "set 14 13 1\n";
            Do(probe, key, begins);
            Edit(key, DeleteLogicalDrive);
            // None of them reports anything.
            for (const std::string& line : Do(probe, key, c.after)) EXPECT_NE(line.rfind("  error", 0), 0u) << line;
            EXPECT_EQ(ImageOf(key).GetStepDepth(), c.depth);
            EXPECT_EQ(Ask(probe, key, "14 2 130"), c.possible);
            EXPECT_EQ(Ask(probe, key, "21 8 151"), c.drives);
            EXPECT_EQ(Ask(probe, key, "14 2 85"), c.empty);
            // Back to the unedited copy for the next case.
            Do(probe, key, "set 14 67 1");
            ASSERT_EQ(Ask(probe, key, "21 8 151"), "1");
        }
    });
}

TEST_F(ControllerSaveChainTest, SaveFoldsAnOpenStepCommitsAndReadsTheControllerAgain) {
    WriteMachine(OneDriveMachine());
    InNewProcess([&](Probe& probe, const std::string& key) {
        Do(probe, key, "set 14 13 1\nset 14 13 1");
        Edit(key, DeleteLogicalDrive);
        Do(probe, key, "set 14 36 1");
        ASSERT_EQ(ImageOf(key).GetStepDepth(), 1u);
        ClearJournal();
        EXPECT_EQ(Do(probe, key, "set 14 68 1"), (Lines{"run 14 68 1", "  hook1 68"}));
        EXPECT_EQ(ImageOf(key).GetStepDepth(), 0u);
        EXPECT_EQ(CountBmic(JournalLines(), 0x51, true), 1);
        EXPECT_EQ(Ask(probe, key, "14 2 130"), "85");
        EXPECT_EQ(Ask(probe, key, "21 8 151"), "0");
    });
    InNewProcess([&](Probe& probe, const std::string& key) { EXPECT_EQ(Ask(probe, key, "21 8 151"), "0"); });
}

TEST_F(ControllerSaveChainTest, AFailedCommitIsReportedAndTheControllerIsStillReadAgain) {
    WriteMachine("[machine]\nfault = op=bmic:0x51 controller=0 command-status=4 times=1\n\n" + OneDriveMachine());
    InNewProcess([&](Probe& probe, const std::string& key) {
        Edit(key, DeleteLogicalDrive);
        ASSERT_EQ(Ask(probe, key, "21 8 151"), "0");
        EXPECT_EQ(Do(probe, key, "set 14 68 1"), (Lines{"run 14 68 1", "  hook1 68", "  error 268 ''"}));
        // The refresh read the drive the controller kept.
        EXPECT_EQ(Ask(probe, key, "21 8 151"), "1");
        EXPECT_EQ(Ask(probe, key, "14 2 130"), "85");
        // An edit after the failed save is dropped when the image is freed.
        Edit(key, DeleteLogicalDrive);
        FreeImage(key);
        EXPECT_EQ(WorkingLogicalDrives(ImageOf(key)), 1);
        EXPECT_TRUE(*ImageOf(key).GetWorking() == *ImageOf(key).GetBaseline());
    });
}

// What a capture reads through leaves the image unmarked, so freeing it
// copies nothing back; an edit through a service marks it, and freeing an
// image left half-edited goes back to what was read.
TEST_F(ControllerSaveChainTest, ReadingServicesMarkNothingAndAnUnsavedEditIsDroppedWhenTheImageIsFreed) {
    struct Case {
        const char* name;
        const char* step;  // the probe's lines on the controller's key
        bool edits;
        int drives;  // the logical drives of the working copy after the step
    };
    const Case cases[] = {
        {"the capture's services read", "get 23 8 79\nget 21 8 151\nget 21 8 79\nget 22 2 96\nget 14 8 79", false, 1},
        {"the settings form clears the configuration", "set 15 18 1", true, 0},
        {"an undo step is begun", "set 14 13 1", true, 1},
    };
    WriteMachine(OneDriveMachine());
    InNewProcess([&](Probe& probe, const std::string& key) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            FreeImage(key);
            Do(probe, key, c.step);
            Images::ConcreteControllerImage& image = ImageOf(key);
            EXPECT_EQ(image.IsEdited(), c.edits);
            EXPECT_EQ(WorkingLogicalDrives(image), c.drives);
            FreeImage(key);
            ASSERT_TRUE(image.GetUserLock()->IsFree());
            EXPECT_FALSE(image.IsEdited());
            EXPECT_EQ(image.GetStepDepth(), 0u);
            EXPECT_EQ(WorkingLogicalDrives(image), 1);
            EXPECT_TRUE(*image.GetWorking() == *image.GetBaseline());
        }
    });
    InNewProcess([&](Probe& probe, const std::string& key) { EXPECT_EQ(Ask(probe, key, "21 8 151"), "1"); });
}

TEST_F(ControllerSaveChainTest, WithoutAControllerTheServiceIsNotValidAndDoesNothing) {
    WriteMachine(OneDriveMachine());
    InNewProcess([&](Probe& probe, const std::string& key) {
        const Lines lines = probe.Run(
            "step A -\nget 14 2 130\nget 14 2 85\nget 14 8 79\n"
            "set 14 13 1\nset 14 68 1\nset 14 64 1\nset 14 67 1\nset 14 36 1\nset 14 79 1");
        EXPECT_EQ(lines, (Lines{"factory concrete 0", "get 14 error 0", "14 2 130 = 85", "14 2 85 = 85",
                                "14 8 79 = ", "set 14 error 0", "run 14 13 1", "  hook1 13", "run 14 68 1",
                                "  hook1 68", "run 14 64 1", "  hook1 64", "run 14 67 1", "  hook1 67", "run 14 36 1",
                                "  hook1 36", "run 14 79 1", "  hook1 79"}));
        EXPECT_EQ(ImageOf(key).GetStepDepth(), 0u);
        JError error;
        const Glue::Focus none;
        auto factory = Service::CreateServiceFactory(Glue::User("A"), none, Glue::StateTag(), error);
        EXPECT_FALSE(factory->CreateGetService(ServiceId::kControllerSave, none, error).Get()->IsValid());
        EXPECT_FALSE(factory->CreateSetService(ServiceId::kControllerSave, none, error).Get()->IsValid());
    });
}

}  // namespace
