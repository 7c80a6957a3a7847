// The task menus over the real chain: the advanced lists of each kind of
// object and the main-menu and assisted lists of copies of the example
// machine and of machines of the tests, the object lists behind them, and
// the flashing of controller firmware from image files that can or cannot
// be trusted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ProbeChainTest.h"
#include "RebuiltController.h"
#include "glue/Focus.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/controller/QScsiController.h"
#include "tasks/AdvancedTaskService.h"
#include "tasks/ControllerTaskService.h"
#include "tasks/FirmwareImage.h"

namespace {

using Lines = std::vector<std::string>;
using Service::Testing::ServiceProbe;

// Drops the brackets of a list such as [83,16] and converts the text between the commas, giving 83
// and 16 in list order. An empty list, [], leaves no text, so the loop does not run and the result
// is empty. The argument must carry both brackets: substr at 1 throws on an empty string, and stoi
// throws on a piece without a number.
std::vector<int> Numbers(const std::string& list) {
    std::vector<int> numbers;
    std::string text = list.substr(1, list.size() - 2);
    for (std::size_t at = 0; !text.empty() && at != std::string::npos;) {
        const std::size_t comma = text.find(',', at);
        // With no further comma the count passed to substr is npos, which takes the rest of the
        // text. The same npos then goes into the position and ends the loop.
        numbers.push_back(std::stoi(text.substr(at, comma == std::string::npos ? comma : comma - at)));
        at = comma == std::string::npos ? comma : comma + 1;
    }
    return numbers;
}

bool Holds(const std::vector<int>& list, int id) { return std::find(list.begin(), list.end(), id) != list.end(); }

// Compares from the back, so {83, 16} matches a list whose last two entries are 83 and then 16.
// The size test has to come first, because std::equal reads as many list entries as the tail has
// and would run off a shorter list.
bool EndsWith(const std::vector<int>& list, const std::vector<int>& tail) {
    return list.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), list.rbegin());
}

// A key of the controller with one more level.
std::string With(const std::string& controllerKey, void (Glue::Focus::*set)(int), int value) {
    // The level is set on a local focus parsed from the key, so the caller's key stays as it was
    // and can serve as the base for several objects. A key returned here can be passed in again to
    // go one level deeper.
    Glue::Focus focus(controllerKey);
    (focus.*set)(value);
    return focus.GetKey();
}

// The helpers are static because the scenarios given to OnController are lambdas without a
// captured fixture. The inherited constructor lets a derived fixture choose its plug-ins.
class TasksChainTest : public ProbeChainTest {
protected:
    using ProbeChainTest::ProbeChainTest;

    // The image key of the discovered controller, from the task service's focus.
    static std::string ControllerKeyOf(ServiceProbe& probe, const std::string& discovered) {
        // The answer is looked up by the same three numbers that were requested, so the request
        // and the lookup text have to be changed together.
        return ValueOf(probe.Run("step A " + discovered + "\nget 16 8 79\n"), "16 8 79");
    }
    // A task list of the advanced service for the focus.
    static std::vector<int> AdvancedList(ServiceProbe& probe, const std::string& focus, int value) {
        const std::string id = std::to_string(value);
        return Numbers(ValueOf(probe.Run("step A " + focus + "\nget 3 1 " + id + "\n"), "3 1 " + id));
    }
};

TEST_F(TasksChainTest, TheAdvancedListsOfEachObjectEndWithMoreInformation) {
    // The added device line supplies the tape that the last part of the test takes from the
    // working controller.
    WriteMachine(ExampleMachineWith("device = bus=1 target=6 type=1\n"));
    OnController([](ServiceProbe& probe, const std::string& discovered) {
        const std::string controller = ControllerKeyOf(probe, discovered);
        // With position 0, rfind can match only at the start, so this is a prefix test. The keys
        // below are built on this one, so a wrong key ends the scenario here.
        ASSERT_EQ(controller.rfind("CTR", 0), 0u) << controller;
        // The logical drive key is built on the array key and so carries both levels, while the
        // physical drive hangs directly under the controller.
        const std::string array = With(controller, &Glue::Focus::SetArray, 0);
        const std::string drive = With(array, &Glue::Focus::SetLogicalDrive, 0);
        const std::string failed = With(controller, &Glue::Focus::SetPhysicalDrive, 19);

        const std::vector<int> tasks = AdvancedList(probe, controller, 51);
        EXPECT_TRUE(Holds(tasks, 18));
        EXPECT_TRUE(EndsWith(tasks, {83, 16})) << ::testing::PrintToString(tasks);
        // Asking with 6 must give the same list as asking with the value particular to the kind of
        // object. The array, drive, failed drive and tape are checked in the same way.
        EXPECT_EQ(AdvancedList(probe, controller, 6), tasks);

        const std::vector<int> arrayTasks = AdvancedList(probe, array, 19);
        EXPECT_TRUE(EndsWith(arrayTasks, {83})) << ::testing::PrintToString(arrayTasks);
        EXPECT_EQ(AdvancedList(probe, array, 6), arrayTasks);

        const std::vector<int> driveTasks = AdvancedList(probe, drive, 159);
        EXPECT_TRUE(EndsWith(driveTasks, {83})) << ::testing::PrintToString(driveTasks);
        EXPECT_EQ(AdvancedList(probe, drive, 6), driveTasks);
        // Both lists end with 83, so the checks above would also pass if the drive were answered
        // with the array's list. This comparison rules that out.
        EXPECT_NE(driveTasks, arrayTasks);

        EXPECT_EQ(AdvancedList(probe, failed, 6), std::vector<int>{83});
        EXPECT_EQ(AdvancedList(probe, failed, 192), std::vector<int>{83});
        QScsiController* working = WorkingController(discovered);
        ASSERT_NE(working, nullptr);
        // Dereferencing the begin iterator of an empty range is undefined, so the tape must be
        // known to exist before its key is taken.
        ASSERT_NE(working->TapeDevicesBegin(), working->TapeDevicesEnd());
        const std::string tape = Glue::GetFocusKey(*working->TapeDevicesBegin());
        EXPECT_EQ(AdvancedList(probe, tape, 6), std::vector<int>{83});
        EXPECT_EQ(AdvancedList(probe, tape, 234), std::vector<int>{83});
        EXPECT_EQ(ValueOf(probe.Run("step A " + drive + "\nget 3 8 79\n"), "3 8 79"), drive);
    });
}

TEST_F(TasksChainTest, TheMainMenuOffersBothConfigurationModesOfAControllerWithDrives) {
    WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    OnController([](ServiceProbe& probe, const std::string& discovered) {
        const std::vector<int> modes =
            Numbers(ValueOf(probe.Run("step A " + discovered + "\nget 16 1 42\n"), "16 1 42"));
        EXPECT_TRUE(Holds(modes, 5)) << ::testing::PrintToString(modes);
        EXPECT_TRUE(Holds(modes, 165));
        // 158 is the entry that the list of a controller with a switch ends with in the Fibre
        // Channel test. Here it must be missing, and the matching switch list, request 16 7 45,
        // must be empty.
        EXPECT_FALSE(Holds(modes, 158));
        EXPECT_EQ(ValueOf(probe.Run("step A " + discovered + "\nget 16 7 45\n"), "16 7 45"), "[]");
        // The menu service has no command side.
        EXPECT_EQ(probe.Run("step A " + discovered + "\nset 16 18 1\n")[1], "set 16 error 2562");
    });
}

// The example machine with the Fibre Channel adapters' plug-ins as well.
class FibreTasksChainTest : public TasksChainTest {
protected:
    FibreTasksChainTest() : TasksChainTest({"libvlmcissimgr.so", "libvlmarrimgr.so"}) {}
    void SetUp() override {
        // The base set-up runs before the plug-ins are added. ASSERT_NO_FATAL_FAILURE is needed
        // because a fatal failure inside a called function returns from that function alone, and
        // SetUp would otherwise carry on.
        TasksChainTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmemximgr.so"));
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmqlsdmimgr.so"));
    }
};

// The example machine whose Emulex switch is on the fabric of the external
// controllers behind the same adapter.
std::string SwitchMachine() {
    std::string text = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    const std::string names = "names = node=100000051e0a0b0c port=200000051e0a0b0c";
    const auto at = text.find(names);
    // If the example does not contain these names, the text is returned unchanged and nothing is
    // reported here.
    if (at != std::string::npos) text.replace(at, names.size(), "names = node=500508b200c0ffe0 port=500508b200c0ffe3");
    return text;
}

// The active external controller behind the Emulex adapter.
constexpr std::size_t kSwitchedController = 3;

TEST_F(FibreTasksChainTest, AControllerWithASwitchOffersItsConfiguration) {
    WriteMachine(SwitchMachine());
    OnController(
        [](ServiceProbe& probe, const std::string& discovered) {
            // Both requests follow one step, so the menu and the switch list are answered for the
            // same focus.
            const Lines got = probe.Run("step A " + discovered + "\nget 16 1 42\nget 16 7 45\n");
            const std::vector<int> modes = Numbers(ValueOf(got, "16 1 42"));
            EXPECT_TRUE(EndsWith(modes, {158})) << ::testing::PrintToString(modes);
            QScsiController* working = WorkingController(discovered);
            ASSERT_NE(working, nullptr);
            // Builds the expected text in the form of the service's answer: two switches a and b
            // give [a,b]. The comma is added once the text is longer than the opening bracket.
            std::string keys = "[";
            for (auto at = working->SwitchesBegin(); at != working->SwitchesEnd(); ++at)
                keys += (keys.size() > 1 ? "," : "") + Glue::GetFocusKey(*at);
            EXPECT_EQ(ValueOf(got, "16 7 45"), keys + "]");
            // Without a switch both sides of the comparison above would be [], and the test would
            // pass without having shown anything.
            EXPECT_NE(keys, "[");
        },
        kSwitchedController);
}

// A family of the test without spare management.
class WithoutSpareManagement : public QPciOskrinController {
public:
    using QPciOskrinController::QPciOskrinController;
    bool SupportsSpareManagement() const override { return false; }
    // A clone made by the inherited method would be a plain QPciOskrinController and would lose
    // the override of SupportsSpareManagement, so the copy must be made with this type.
    std::unique_ptr<QAbstractController> Clone() const override {
        return std::make_unique<WithoutSpareManagement>(*this);
    }
};

std::unique_ptr<QAbstractController> NoSpareManagement(QBusInterface* bus, uint16_t handle) {
    return std::make_unique<WithoutSpareManagement>(bus, handle);
}

// Two mirrors, 0:0 with 0:1 and 0:2 with 0:3; 0:4 and 0:5 free.
std::string TwoMirrors() {
    return MachineWith(Drives(6,
                              "logical = number=0 raid=2 drives=0:0,0:1 size=2048000\n"
                              "logical = number=1 raid=2 drives=0:2,0:3 size=2048000\n"));
}

std::vector<int> ArrayTasksOf(QArray& array) {
    return Service::AdvancedTaskService(array.GetContext()).GetArrayTasks();
}

// The task service takes ownership of the path it is given, so it gets a clone and the node keeps
// its own handle.
std::unique_ptr<ContextCapsule> PathOf(QScsiController& node) { return node.GetContextHandle().Get()->Clone(); }

class SpareTasksChainTest : public RebuiltControllerTest {
protected:
    // The two mirrors, the second given the spare 0:5.
    void OnSparedMirrors(const std::function<void(QScsiController&, QArray& bare, QArray& spared)>& scenario,
                         const Family& family = nullptr) {
        OnRebuilt(
            TwoMirrors(),
            [&](QScsiController& node) {
                QArray& bare = ArrayWith(node, 0, 0);
                QArray& spared = ArrayWith(node, 0, 2);
                // The arrays are looked up by one of their drives, 0:0 and 0:2. The roles are
                // updated after the spare is added and before the scenario runs, so that the
                // scenario sees 0:5 as a spare.
                AddSpare(node, spared, 0, 5);
                node.UpdateDriveRoles();
                scenario(node, bare, spared);
            },
            family);
    }
};

TEST_F(SpareTasksChainTest, WithoutSpareManagementAnArrayOffersToAddOrToDropASpare) {
    OnSparedMirrors(
        [](QScsiController& node, QArray& bare, QArray& spared) {
            const std::vector<int> bareTasks = ArrayTasksOf(bare);
            EXPECT_TRUE(Holds(bareTasks, 4)) << ::testing::PrintToString(bareTasks);
            EXPECT_FALSE(Holds(bareTasks, 30));
            EXPECT_FALSE(Holds(bareTasks, 154));
            const std::vector<int> sparedTasks = ArrayTasksOf(spared);
            EXPECT_TRUE(Holds(sparedTasks, 30)) << ::testing::PrintToString(sparedTasks);
            EXPECT_FALSE(Holds(sparedTasks, 4));

            Service::ControllerTaskService tasks(PathOf(node));
            // The controller has one array of each kind, so its own list holds both 4 and 30,
            // although neither array offers both.
            const std::vector<int> assisted = tasks.GetArrayTasks();
            EXPECT_TRUE(Holds(assisted, 4)) << ::testing::PrintToString(assisted);
            EXPECT_TRUE(Holds(assisted, 30));
            EXPECT_FALSE(Holds(assisted, 154));
            EXPECT_FALSE(Holds(assisted, 20));
            EXPECT_EQ(tasks.GetSpareAddArrayChoices(), std::vector<std::string>{Glue::GetFocusKey(bare)});
            EXPECT_EQ(tasks.GetSpareDropArrayChoices(), std::vector<std::string>{Glue::GetFocusKey(spared)});
        },
        NoSpareManagement);
}

TEST_F(SpareTasksChainTest, WithSpareManagementAnArrayBothListsHoldIsListedOnceInTextOrder) {
    OnSparedMirrors([](QScsiController& node, QArray& bare, QArray& spared) {
        Service::ControllerTaskService tasks(PathOf(node));
        const std::vector<std::string> add = tasks.GetSpareAddArrayChoices();
        const std::vector<std::string> drop = tasks.GetSpareDropArrayChoices();
        // With spare management the array that already has a spare can still be given another, so
        // it is in the add list as well as in the drop list.
        EXPECT_EQ(add, (std::vector<std::string>{Glue::GetFocusKey(bare), Glue::GetFocusKey(spared)}));
        EXPECT_EQ(drop, std::vector<std::string>{Glue::GetFocusKey(spared)});
        // The add list already contains the one array of the drop list. Sorted as text, it is
        // therefore the union without duplicates; joining the two lists would give three entries
        // instead of two.
        std::vector<std::string> both = add;
        std::sort(both.begin(), both.end());
        EXPECT_EQ(tasks.GetSpareManagementArrayChoices(), both);

        const std::vector<int> assisted = tasks.GetArrayTasks();
        EXPECT_TRUE(Holds(assisted, 154)) << ::testing::PrintToString(assisted);
        EXPECT_FALSE(Holds(assisted, 4));
        EXPECT_FALSE(Holds(assisted, 30));
        EXPECT_TRUE(Holds(ArrayTasksOf(spared), 154));
        EXPECT_TRUE(Holds(ArrayTasksOf(bare), 154));
    });
}

TEST_F(SpareTasksChainTest, AControllerFailingValidationOffersOnlyToClear) {
    OnRebuilt(TwoMirrors(), [](QScsiController& node) {
        Service::ControllerTaskService valid(PathOf(node));
        const std::vector<int> before = valid.GetAssistedTasks();
        EXPECT_TRUE(Holds(before, 18)) << ::testing::PrintToString(before);
        EXPECT_TRUE(EndsWith(before, {16}));
        // A third array over a drive of the first.
        AddArray(node, {{0, 0}, {0, 4}});
        QError error;
        // Drive 0:0 now belongs to two arrays. The assertion makes sure that validation really
        // fails before the tasks are asked for.
        ASSERT_FALSE(node.Validate(error));
        // A second service is made over a new path, so the answer is for the node as it is now and
        // not from the service that was asked before the change.
        Service::ControllerTaskService invalid(PathOf(node));
        EXPECT_EQ(invalid.GetAssistedTasks(), std::vector<int>{16});
    });
}

// Files for the firmware command in the test's folder.
class FlashChainTest : public TasksChainTest {
protected:
    void SetUp() override {
        TasksChainTest::SetUp();
        WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    }

    // A file of that many bytes (holes beyond the first 4 KiB) with that mode and owner.
    std::string File(const std::string& name, off_t size, mode_t mode = 0644, uid_t owner = 0) const {
        const std::string path = Folder() + "/" + name;
        // The file is created with a narrow mode and gets its real one from fchmod at the end. A
        // mode given to open is cut by the umask, which could take away the write bits that 0646
        // and 0664 are there to test.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0) << path;
        // The ASSERT macros return without a value and cannot be used in a method with a result,
        // so the failure is recorded above and the method returns by hand.
        if (fd < 0) return path;
        std::vector<unsigned char> head(std::size_t(std::min<off_t>(size, 4096)));
        for (std::size_t i = 0; i < head.size(); ++i) head[i] = static_cast<unsigned char>(i * 13 + 5);
        EXPECT_EQ(::write(fd, head.data(), head.size()), ssize_t(head.size()));
        // Growing the file leaves a hole that reads as zeros, so a file at the size limit needs no
        // more than 4 KiB of written data.
        EXPECT_EQ(::ftruncate(fd, size), 0);
        EXPECT_EQ(::fchown(fd, owner, owner), 0);
        EXPECT_EQ(::fchmod(fd, mode), 0);
        ::close(fd);
        return path;
    }

    // What the receiver of the firmware command heard, one line each.
    Lines Flash(const std::string& path) {
        // The result leaves the scenario as text through Keep and is split into lines afterwards.
        // The controller key goes first, so callers find it in heard[0] and the receiver's lines
        // from index 1 on.
        OnController([&](ServiceProbe& probe, const std::string& discovered) {
            const std::string controller = ControllerKeyOf(probe, discovered);
            std::string heard;
            // The receiver's lines are the ones indented by two spaces; the indent is cut off and
            // the other output of the probe is dropped.
            for (const std::string& line : probe.Run("step A " + controller + "\nset 3 39 8 " + path + "\n"))
                if (line.rfind("  ", 0) == 0) heard += line.substr(2) + "\n";
            Keep(controller + "\n" + heard);
        });
        Lines lines;
        const std::string kept = Kept();
        for (std::size_t at = 0; at < kept.size();) {
            const std::size_t end = kept.find('\n', at);
            lines.push_back(kept.substr(at, end - at));
            // A text ending in a newline brings the position to its size and ends the loop, so no
            // empty last line is added.
            at = end == std::string::npos ? end : end + 1;
        }
        return lines;
    }
};

TEST_F(FlashChainTest, AnImageThatCannotBeTrustedIsRefusedAndNothingIsSent) {
    const std::string image = File("image.bin", 4096);
    const std::string link = Folder() + "/link.bin";
    ASSERT_EQ(::symlink(image.c_str(), link.c_str()), 0);
    const std::string fifo = Folder() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each path breaks one condition: it is missing, relative, a folder, a FIFO, a link to a good
    // image, owned by another user, writable by others or by the group, empty, or one byte over
    // the limit.
    const std::string cases[] = {
        Folder() + "/missing.bin",
        "image.bin",
        Folder(),
        fifo,
        link,
        File("other.bin", 4096, 0644, 65534),
        File("open.bin", 4096, 0646),
        File("group.bin", 4096, 0664),
        File("empty.bin", 0),
        File("large.bin", off_t(Service::kMaxFirmwareImageSize) + 1),
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        const Lines heard = Flash(path);
        ASSERT_FALSE(heard.empty());
        // The single hook8 line is followed directly by the error. An image that is accepted gives
        // two such lines, so the missing second one shows that nothing was sent.
        EXPECT_EQ(Lines(heard.begin() + 1, heard.end()), (Lines{"hook8 39 " + path, "error 2565 ''"}));
    }
}

TEST_F(FlashChainTest, ATrustedImageIsSentAndTheLibrarysRefusalIsReported) {
    // The larger size is exactly the limit and must pass, while the refusal test uses the limit
    // plus one. Together they fix the boundary.
    for (const off_t size : {off_t(4096), off_t(Service::kMaxFirmwareImageSize)}) {
        SCOPED_TRACE(size);
        const std::string path = File("firmware.bin", size);
        const Lines heard = Flash(path);
        ASSERT_FALSE(heard.empty());
        // The library has no firmware path on this machine: it answers 255.
        EXPECT_EQ(Lines(heard.begin() + 1, heard.end()),
                  (Lines{"hook8 39 " + path, "hook8 39 " + path, "error 516 '" + heard[0] + "'"}));
    }
    // The command layer does not send a block it cannot tell from an unfilled
    // one; that is reported as a failed command, never as success.
    const std::string tiny = File("tiny.bin", 1);
    const Lines heard = Flash(tiny);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(Lines(heard.begin() + 1, heard.end()),
              (Lines{"hook8 39 " + tiny, "hook8 39 " + tiny, "error 517 '" + heard[0] + "'"}));
}

}  // namespace
