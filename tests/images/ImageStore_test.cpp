// The image store over the real chain on the simulated machine, after a
// discovery: which user gets which image, the page stamps, the external
// controller's lock, undo steps, commits and the drive trays that blink
// while an object is edited.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AtomChain.h"
#include "Machine.h"
#include "glue/Focus.h"
#include "glue/JError.h"
#include "glue/LIFORelease.h"
#include "engine/ControllerImageContext.h"
#include "engine/DiscoveryEngine.h"
#include "engine/ExitMarker.h"
#include "engine/AutoConfigurator.h"
#include "engine/ImageStore.h"
#include "engine/Images.h"
#include "engine/KeyToPathContextConverter.h"
#include "model/devices/DeviceIndex.h"
#include "model/parts/ErrorReceiver.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace {

using Images::ConcreteControllerImage;
using Images::ImageImpl;
using Images::ImageManager;

// The tests tell the two users apart by name through the lock's owner. A default Glue::User()
// stands for a request without a user.
const Glue::User kA("A");
const Glue::User kB("B");

// Every error a receiver is handed, in order.
class ErrorRecorder : public Error::ErrorReceiver {
public:
    ~ErrorRecorder() override = default;
    // Keeps the code alone, so an empty list after a commit or refresh means that nothing was
    // reported.
    void ReceiveError(const JError& error) override { codes.push_back(error.GetCode()); }
    std::vector<int> codes;
};

// Sets the discovery number and nothing else. A test that also needs a controller key, array or
// drive in the focus adds it itself, as the tray test does.
Glue::Focus Disc(int number) {
    Glue::Focus focus;
    focus.SetDiscovery(number);
    return focus;
}

// A request tag; flagged as a page request that starts a stamp.
Glue::StateTag Tag(const std::string& text = "0_0") { return Glue::StateTag(text, true); }

// A test first writes a machine description, then hands its steps to OnStore. Discovery reads
// whatever was written last, so WriteExample or WriteMachine has to come before OnStore.
class ImageStoreTest : public CommandChainTest {
protected:
    void SetUp() override {
        CommandChainTest::SetUp();
        example_ = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
        ASSERT_FALSE(example_.empty());
    }

    // The example machine with more lines in the external controller's section.
    void WriteExample(const std::string& remoteLines = "") const {
        // Works on a copy, so example_ stays as read and a test can call this again with other
        // lines. The insert position is just behind the section's header line, which puts the new
        // lines in that section ahead of those already there.
        std::string machine = example_;
        const std::string remote = "[controller 1 remote 0]\n";
        machine.insert(machine.find(remote) + remote.size(), remoteLines);
        WriteMachine(machine);
    }

    // Runs the scenario in a child after a discovery, with the discovery
    // numbers in key order; the store and the engine are released at its end.
    void OnStore(const std::function<void(ImageManager&, const std::vector<int>&)>& scenario) const {
        InChild([&] {
            DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
            // Discovery has to run before the store is built, because the scenarios name
            // controllers by the numbers it hands out.
            engine.Discover();
            std::vector<int> numbers;
            for (auto key = engine.ControllersBegin(); key != engine.ControllersEnd(); ++key)
                numbers.push_back(key->GetFocus().GetDiscovery());
            // The scenarios index numbers 0 to 2 without checking. By position, 0 is the
            // controller most tests edit, 1 is the second one for switching and 2 is the external
            // one.
            ASSERT_EQ(numbers.size(), 3u);
            {
                // The inner block destroys the manager before ReleaseAll runs. An ASSERT that
                // fails in the scenario returns from the scenario alone, so the final validity
                // check and the release still happen.
                ImageManager images;
                ASSERT_TRUE(images.IsValid());
                scenario(images, numbers);
                EXPECT_TRUE(images.IsValid());
            }
            Glue::LIFOReleaser::ReleaseAll();
        });
    }

    // Returns null when the context carries no image of this type, so callers assert on the
    // result. The pointer owns nothing. Many tests let the context handle die at the end of the
    // statement and go on using the image, which relies on the store keeping it.
    static ConcreteControllerImage* ImageIn(const CountedHandle<ControllerImageContext>& context) {
        return dynamic_cast<ConcreteControllerImage*>(context.Get()->GetImage());
    }

    // The tray-LED maps written, each cut to the duration and 256 drive bytes.
    std::vector<std::vector<unsigned char>> TrayMaps() const {
        std::vector<std::vector<unsigned char>> maps;
        // Reads the whole journal since it was last cleared. A test that wants the maps of one
        // request must call ClearJournal just before it.
        for (const SentCommand& sent : SentCommands(JournalLines()))
            if (sent.bmic && sent.write && sent.code == 0x16) {
                maps.push_back(sent.data);
                // The resize also fills a shorter block with zeros, so every map is 264 bytes long
                // and can be compared as a whole: 8 leading bytes, then one byte per drive index.
                maps.back().resize(8 + 256);
            }
        return maps;
    }

    std::string example_;
};

TEST_F(ImageStoreTest, OneUserHoldsAnImageAndStampsHisPages) {
    WriteExample();
    OnStore([](ImageManager& images, const std::vector<int>& numbers) {
        const Glue::Focus first = Disc(numbers[0]);
        JError error;
        // A default tag takes the lock without starting a stamp, which is why the state tag still
        // reads 0_0 a few lines down. The requests made with Tag() do start one.
        CountedHandle<ControllerImageContext> context = images.GetImage(kA, first, Glue::StateTag(), error);
        ASSERT_EQ(error.GetCode(), 0);
        ConcreteControllerImage* image = ImageIn(context);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->IsValid());
        // Compares the two controllers by value, not the pointers: right after locking, the
        // working copy holds nothing that the baseline does not.
        EXPECT_TRUE(*image->GetBaseline() == *image->GetWorking());
        EXPECT_EQ(image->GetUserLock()->GetOwner().GetName(), "A");
        EXPECT_TRUE(image->IsLockedBy(kA));
        EXPECT_FALSE(image->IsLockedBy(kB));
        EXPECT_EQ(images.GetStateTag(first).ToString(), "0_0");
        // Locking read the controller.
        EXPECT_EQ(image->GetController()->GetArrays().GetCount(), 2u);

        // The other user is refused while A holds it.
        error = JError();
        // A refusal still returns a context that can be dereferenced. It carries no image, and the
        // reason is in the error code.
        context = images.GetImage(kB, first, Tag(), error);
        EXPECT_EQ(error.GetCode(), 2564);
        EXPECT_FALSE(context.Get()->HasImage());

        // A's page request starts the stamp.
        const long before = long(std::time(nullptr));
        // The clock is read on both sides of the request, so the check on the stamp's seconds
        // holds even when a second ticks over in between.
        error = JError();
        images.GetImage(kA, first, Tag(), error);
        const long after = long(std::time(nullptr));
        ASSERT_EQ(error.GetCode(), 0);
        const Glue::StateTag stamp = images.GetStateTag(first);
        EXPECT_EQ(stamp.GetCounter(), 1);
        EXPECT_GE(stamp.GetSeconds(), before);
        EXPECT_LE(stamp.GetSeconds(), after);
        EXPECT_EQ(stamp.ToString(), std::to_string(stamp.GetSeconds()) + "_1");

        // Pages from before the stamp are outdated; the current one passes
        // and leaves the stamp alone.
        struct Case {
            std::string tag;
            int code;
        };
        // Both halves of the tag count. With a stamp of 1000_1, the tags 0_0, 999_1 and 1000_0 are
        // outdated and 1000_1 passes. All four are flagged to start a stamp, yet a running stamp
        // is not replaced, whether the request passes or fails.
        const Case cases[] = {
            {"0_0", 2563},
            {std::to_string(stamp.GetSeconds() - 1) + "_1", 2563},
            {std::to_string(stamp.GetSeconds()) + "_0", 2563},
            {stamp.ToString(), 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.tag);
            error = JError();
            context = images.GetImage(kA, first, Tag(c.tag), error);
            EXPECT_EQ(error.GetCode(), c.code);
            EXPECT_EQ(context.Get()->HasImage(), c.code == 0);
            EXPECT_EQ(images.GetStateTag(first).ToString(), stamp.ToString());
        }

        // A stale stamp, or the other user, releases nothing.
        images.UnlockImage(kA, first, Tag("0_0"), error);
        // The stamp is the current one here, so the user is the sole thing that can stop the
        // release. The line before has it the other way round: the right user with an old stamp.
        images.UnlockImage(kB, first, stamp, error);
        EXPECT_TRUE(image->IsLockedBy(kA));
        EXPECT_EQ(images.GetStateTag(first).ToString(), stamp.ToString());

        // Released with the current stamp, the image is free for B.
        images.UnlockImage(kA, first, stamp, error);
        EXPECT_TRUE(image->GetUserLock()->IsFree());
        // Freeing the image also puts its stamp back to 0_0. That is why B's request with the tag
        // 0_0 is accepted next and not turned away as outdated.
        EXPECT_EQ(images.GetStateTag(first).ToString(), "0_0");
        error = JError();
        context = images.GetImage(kB, first, Tag(), error);
        EXPECT_EQ(error.GetCode(), 0);
        // The store keeps one image per controller and passes it from holder to holder, so B gets
        // the very object A had.
        EXPECT_EQ(ImageIn(context), image);
        EXPECT_TRUE(image->IsLockedBy(kB));
    });
}

TEST_F(ImageStoreTest, AskingForAnotherControllerWithTheCurrentStampReleasesTheFirst) {
    WriteExample();
    OnStore([](ImageManager& images, const std::vector<int>& numbers) {
        JError error;
        // Tag() starts a stamp on the first controller. The rest of the test depends on it, as
        // this stamp is what later proves that the request comes from A's current page.
        ConcreteControllerImage* first = ImageIn(images.GetImage(kA, Disc(numbers[0]), Tag(), error));
        ASSERT_NE(first, nullptr);
        const Glue::StateTag stamp = images.GetStateTag(Disc(numbers[0]));
        // An older stamp keeps the first hold.
        ConcreteControllerImage* second = ImageIn(images.GetImage(kA, Disc(numbers[1]), Glue::StateTag(), error));
        ASSERT_EQ(error.GetCode(), 0);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(first->IsLockedBy(kA));
        // Frees the second image again, so that the last request has to take it anew and its lock
        // can be credited to that request. The default tag is enough because no stamp was started
        // on this image.
        images.UnlockImage(kA, Disc(numbers[1]), Glue::StateTag(), error);
        ASSERT_FALSE(second->IsLockedBy(kA));

        // The stamp belongs to the first controller while the focus names the second. Since it is
        // current for the image A holds, A is taken to have moved on: the first image is freed,
        // its stamp cleared and the second one locked.
        images.GetImage(kA, Disc(numbers[1]), stamp, error);
        EXPECT_EQ(error.GetCode(), 0);
        EXPECT_TRUE(first->GetUserLock()->IsFree());
        EXPECT_EQ(images.GetStateTag(Disc(numbers[0])).ToString(), "0_0");
        EXPECT_TRUE(second->IsLockedBy(kA));
    });
}

TEST_F(ImageStoreTest, FociThatNameNoImage) {
    WriteExample();
    OnStore([](ImageManager& images, const std::vector<int>& numbers) {
        JError error;
        ConcreteControllerImage* image = ImageIn(images.GetImage(kA, Disc(numbers[0]), Glue::StateTag(), error));
        ASSERT_NE(image, nullptr);
        const int key = image->GetController()->GetKeyValue();
        Glue::Focus byKey;
        byKey.SetController(key);
        Glue::Focus unknownKey;
        // Picks a number that differs from this controller's key: key 1 gives 2, and any other key
        // gives 1.
        unknownKey.SetController(key == 1 ? 2 : 1);
        struct Case {
            const char* name;
            Glue::Focus focus;
            Glue::User user;
            int code;
            bool image;
        };
        // A focus without a discovery number or key is no error, even without a user, so the focus
        // is judged before the user. A focus that names something unknown gives 518. A missing
        // user on a real controller gives 2564, the same code as an image held by someone else.
        const Case cases[] = {
            {"neither DISC nor CTR", Glue::Focus(), kA, 0, false},
            {"neither DISC nor CTR, no user", Glue::Focus(), Glue::User(), 0, false},
            {"a stored controller by its key", byKey, kA, 0, true},
            {"a key no image has", unknownKey, kA, 518, false},
            {"a number discovery never gave", Disc(999), kA, 518, false},
            {"no user", Disc(numbers[0]), Glue::User(), 2564, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            error = JError();
            const CountedHandle<ControllerImageContext> context = images.GetImage(c.user, c.focus, Tag(), error);
            EXPECT_EQ(error.GetCode(), c.code);
            EXPECT_EQ(context.Get()->HasImage(), c.image);
        }
        EXPECT_EQ(images.GetStateTag(Glue::Focus()).ToString(), "0_0");
        // None of the refused requests in the table disturbed the hold that A took at the start.
        EXPECT_TRUE(image->IsLockedBy(kA));
    });
}

TEST_F(ImageStoreTest, ARequestWithoutUserTakesNoLock) {
    WriteExample();
    OnStore([](ImageManager& images, const std::vector<int>& numbers) {
        const Glue::Focus first = Disc(numbers[0]);
        JError error;
        // Taking and freeing the image once leaves it in the store with nobody holding it, which
        // is the state the requests without a user are tried on.
        images.GetImage(kA, first, Glue::StateTag(), error);
        images.UnlockImage(kA, first, Glue::StateTag(), error);
        // Looks the image up directly, since asking the manager for it would lock it.
        ConcreteControllerImage* image = ImageImpl::Instance()->ImageOf(first);
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->GetUserLock()->IsFree());

        error = JError();
        EXPECT_FALSE(images.GetImage(Glue::User(), first, Tag(), error).Get()->HasImage());
        EXPECT_EQ(error.GetCode(), 2564);
        error = JError();
        // Overriding needs a user just as a plain request does, and so cannot be used to get round
        // the refusal above.
        images.OverrideImage(Glue::User(), first, Glue::StateTag(), error);
        EXPECT_EQ(error.GetCode(), 2564);
        images.UnlockImage(Glue::User(), first, Glue::StateTag(), error);
        EXPECT_TRUE(image->GetUserLock()->IsFree());
        EXPECT_EQ(images.GetStateTag(first).ToString(), "0_0");

        error = JError();
        // A real user still gets the image, so the refused requests left neither a hold nor a
        // stamp behind.
        EXPECT_TRUE(images.GetImage(kA, first, Glue::StateTag(), error).Get()->HasImage());
        EXPECT_EQ(error.GetCode(), 0);
        EXPECT_TRUE(image->IsLockedBy(kA));
    });
}

// The lock commands of the external controller, by the lease word the
// controller receives.
constexpr const char* kRelease = "cdb=260000000000d4";
constexpr const char* kRequest = "cdb=260000000e10d4";
constexpr const char* kReclaim = "cdb=260080000e10d4";
// Searched for together with a lease word, so that commands sent to the other controllers do not
// count.
constexpr const char* kRemoteLun = "lun=0400000000000000";

TEST_F(ImageStoreTest, TheExternalControllerIsHeldThroughItsLease) {
    const long now = long(std::time(nullptr));
    // The other host's lease ends 100000 seconds from now, long after the test is over, so it
    // cannot run out between discovery and the request.
    const std::string byOther = "lease = holder=\"other-host\" expires=" + std::to_string(now + 100000) + "\n";
    struct Case {
        const char* name;
        std::string lease;
        int code;       // of the first request
        bool override;  // "IMAGE_OVERRIDE" follows
        bool held;      // A holds it at the end
        size_t reclaims;
    };
    const Case cases[] = {
        {"held by another host", byOther, 280, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteExample(c.lease);
        ClearJournal();
        OnStore([&](ImageManager& images, const std::vector<int>& numbers) {
            const Glue::Focus external = Disc(numbers[2]);
            // Drops the commands that discovery sent, so the first lease command found below
            // belongs to the request.
            ClearJournal();
            JError error;
            const CountedHandle<ControllerImageContext> context = images.GetImage(kA, external, Tag(), error);
            EXPECT_EQ(error.GetCode(), c.code);
            EXPECT_EQ(context.Get()->HasImage(), c.code == 0);
            // A refused request returns no image in its context, so the image is looked up in the
            // store to inspect its lock.
            ConcreteControllerImage* image = ImageImpl::Instance()->ImageOf(external);
            ASSERT_NE(image, nullptr);
            // The user lock and the controller's lease go together: when the lease is refused with
            // 280, A must not be left holding the user lock either.
            EXPECT_EQ(image->GetUserLock()->IsFree(), c.code != 0);
            if (c.override) {
                error = JError();
                images.OverrideImage(kA, external, Glue::StateTag(), error);
                EXPECT_EQ(error.GetCode(), 0);
                EXPECT_EQ(images.GetStateTag(external).ToString(), "0_0");
            }
            EXPECT_EQ(image->IsLockedBy(kA), c.held);
            EXPECT_EQ(image->GetController()->PollLockState() == 0, c.held);
            // The first access asks the lease's state before requesting it.
            std::vector<std::string> sends;
            // Walks the journal in the order of sending and notes which lease word each line
            // carries, so the front of the list is the first lease command of the request.
            for (const std::string& line : JournalLinesWith({kRemoteLun}))
                for (const char* lease : {kRelease, kRequest, kReclaim})
                    if (line.find(lease) != std::string::npos) sends.push_back(lease);
            ASSERT_FALSE(sends.empty());
            EXPECT_EQ(sends.front(), kRelease);
            EXPECT_EQ(JournalLinesWith({kRemoteLun, kReclaim}).size(), c.reclaims);
            if (c.code == 0) {
                EXPECT_GE(JournalLinesWith({kRemoteLun, kRequest}).size(), 1u);
            }
            // Clearing at the very end of the scenario leaves just the commands sent while the
            // store is released. The count after OnStore looks at those.
            ClearJournal();
        });
        // Releasing the store gave up the lease it held.
        EXPECT_EQ(JournalLinesWith({kRemoteLun, kRelease}).size(), c.held ? 1u : 0u);
    }
}

TEST_F(ImageStoreTest, UndoStepsFoldIntoTheWorkingCopyOrAreDropped) {
    WriteExample();
    OnStore([](ImageManager& images, const std::vector<int>& numbers) {
        JError error;
        ConcreteControllerImage* image = ImageIn(images.GetImage(kA, Disc(numbers[0]), Glue::StateTag(), error));
        ASSERT_NE(image, nullptr);
        const uint16_t arrays = image->GetWorking()->GetArrays().GetCount();
        // Asks for the controller on each call instead of keeping a pointer, because GetController
        // gives the copy of the innermost open step, or the working copy when no step is open.
        const auto edit = [image] {
            QScsiController& controller = *image->GetController();
            ActiveControllerGuard guard(controller);
            controller.GetArrays().Add(controller.NewArray());
        };
        // Looks at the working copy, which open steps do not touch. Comparing it with
        // GetController shows at which level an edit sits.
        const auto arraysNow = [image] { return int(image->GetWorking()->GetArrays().GetCount()); };

        // In Normal, accepting or discarding changes nothing.
        image->AcceptStep();
        image->DiscardStep();
        EXPECT_EQ(image->GetStepDepth(), 0u);
        EXPECT_EQ(arraysNow(), arrays);

        // With 2 arrays at the start, the edit makes 3 in the inner step. Accepting that step
        // moves the 3 into the outer one, and discarding the outer one drops them, the accepted
        // inner edit included. The working copy has 2 throughout.
        image->BeginStep();
        image->BeginStep();
        EXPECT_TRUE(image->IsInTransaction());
        EXPECT_EQ(image->GetStepDepth(), 2u);
        edit();
        EXPECT_EQ(int(image->GetController()->GetArrays().GetCount()), arrays + 1);
        image->AcceptStep();
        EXPECT_EQ(image->GetStepDepth(), 1u);
        EXPECT_EQ(int(image->GetController()->GetArrays().GetCount()), arrays + 1);
        image->DiscardStep();
        EXPECT_FALSE(image->IsInTransaction());
        EXPECT_EQ(arraysNow(), arrays);

        // With a single step the edit stays out of the working copy until it is accepted, as there
        // is no outer step to fold into.
        image->BeginStep();
        edit();
        EXPECT_EQ(arraysNow(), arrays);
        image->AcceptStep();
        EXPECT_EQ(arraysNow(), arrays + 1);
        // Accepting the last step changes the working copy, so the engine must still be bound to
        // that copy and ready for use, not to the step's copy.
        EXPECT_EQ(image->GetAutoConfigurator()->GetController(), image->GetWorking());
        EXPECT_TRUE(image->GetAutoConfigurator()->IsInitialised());

        // Revert drops the open steps and the edits.
        image->BeginStep();
        edit();
        image->BeginStep();
        // The array accepted into the working copy earlier goes as well: the count falls from
        // arrays + 1 to arrays. Revert goes back to the baseline, whereas DiscardStep undoes one
        // step.
        image->Revert();
        EXPECT_FALSE(image->IsInTransaction());
        EXPECT_EQ(arraysNow(), arrays);
        EXPECT_TRUE(*image->GetWorking() == *image->GetBaseline());
    });
}

// A freed image goes back to what was read; whoever takes it next reads the
// controller, changed behind the image or not.
TEST_F(ImageStoreTest, AFreedImageDropsItsEditsAndTheNextHolderReadsTheController) {
    WriteExample();
    std::string bare;
    // Copies the description line by line without those that begin with "logical =". The test on
    // npos keeps a last line that has no line end.
    for (size_t at = 0, end; at < example_.size(); at = end + 1) {
        end = example_.find('\n', at);
        if (end == std::string::npos) end = example_.size();
        const std::string line = example_.substr(at, end - at);
        if (line.rfind("logical =", 0) != 0) bare += line + "\n";
    }
    OnStore([this, &bare](ImageManager& images, const std::vector<int>& numbers) {
        const Glue::Focus first = Disc(numbers[0]);
        JError error;
        ConcreteControllerImage* image = ImageIn(images.GetImage(kA, first, Tag(), error));
        ASSERT_NE(image, nullptr);
        const Glue::StateTag stamp = images.GetStateTag(first);
        const auto arraysNow = [image] { return int(image->GetWorking()->GetArrays().GetCount()); };
        const int arrays = arraysNow();
        ASSERT_GT(arrays, 0);
        {
            // No step is open, so this edit lands in the working copy itself. The step begun
            // afterwards is left open on purpose, so that freeing the image has both an edit and a
            // step to drop.
            QScsiController& controller = *image->GetController();
            ActiveControllerGuard guard;
            controller.Activate();
            controller.GetArrays().Add(controller.NewArray());
        }
        image->BeginStep();
        ASSERT_EQ(arraysNow(), arrays + 1);

        // The request with Tag() started a stamp, so the release has to present it. A default tag
        // would be outdated and leave the image locked.
        images.UnlockImage(kA, first, stamp, error);
        ASSERT_TRUE(image->GetUserLock()->IsFree());
        EXPECT_FALSE(image->IsInTransaction());
        EXPECT_EQ(arraysNow(), arrays);
        EXPECT_TRUE(*image->GetWorking() == *image->GetBaseline());

        // The logical drives go while nobody holds the image.
        WriteMachine(bare);
        error = JError();
        ASSERT_EQ(ImageIn(images.GetImage(kB, first, Tag(), error)), image);
        ASSERT_EQ(error.GetCode(), 0);
        EXPECT_EQ(arraysNow(), 0);
        // The baseline has changed too. Going back to what was read for A would have given the old
        // count, so B's lock must have read the controller again.
        EXPECT_EQ(int(image->GetBaseline()->GetArrays().GetCount()), 0);
    });
}

// Every way to the controller that can edit it marks the image, so freeing
// it goes back to the baseline; the ways that only read leave it unmarked,
// and freeing it leaves the working copy as it is.
TEST_F(ImageStoreTest, EveryWayToEditMarksTheImageAndFreeingItDropsTheEdit) {
    using Access = KeyToPathContextConverter::Access;
    const auto addArray = [](QScsiController& controller) {
        ActiveControllerGuard guard(controller);
        controller.GetArrays().Add(controller.NewArray());
    };
    // The controller a path of that access names in the image.
    const auto pathController = [](const CountedHandle<ControllerImageContext>& context, Access access) {
        KeyToPathContextConverter converter(*context.Get(), access);
        Glue::Focus(Glue::GetFocusKey(*context.Get())).SendPath(converter);
        const CountedHandle<ContextCapsule> path = converter.GetContext();
        const auto* part = dynamic_cast<const ScsiControllerContext*>(path.Get());
        return part != nullptr ? part->GetController() : nullptr;
    };
    struct Case {
        const char* name;
        std::function<void(ConcreteControllerImage&, const CountedHandle<ControllerImageContext>&)> access;
        bool edits;
    };
    const Case cases[] = {
        {"the mutable controller", [&](ConcreteControllerImage& image, auto&) { addArray(*image.GetController()); },
         true},
        {"an editing path",
         [&](ConcreteControllerImage&, auto& context) { addArray(*pathController(context, Access::kEdit)); }, true},
        // The engine's proposal goes into the controller it is bound to.
        {"the engine",
         [](ConcreteControllerImage& image, auto&) {
             // GetController of the image is not called in this case, so the mark has to come from
             // the way through the engine.
             AutoConfigurator& engine = *image.GetAutoConfigurator();
             ActiveControllerGuard guard(*engine.GetController());
             engine.SetPolicy(AutoConfigurator::kReconfigure);
             engine.SetRaidType(0);
             engine.BuildProposal();
         },
         true},
        {"a step accepted",
         [&](ConcreteControllerImage& image, auto&) {
             image.BeginStep();
             addArray(*image.GetController());
             image.AcceptStep();
         },
         true},
        {"the reading controller and a reading path",
         [&](ConcreteControllerImage& image, auto& context) {
             // Reading hands out the working copy itself, not a duplicate, so the unmarked state
             // rests on callers who leave it unchanged.
             EXPECT_EQ(image.ReadController(), image.GetWorking());
             QScsiController* controller = pathController(context, Access::kRead);
             ASSERT_NE(controller, nullptr);
             ActiveControllerGuard guard(*controller);
             EXPECT_GT(controller->GetArrays().GetCount(), 0u);
         },
         false},
    };
    WriteExample();
    OnStore([&](ImageManager& images, const std::vector<int>& numbers) {
        const Glue::Focus first = Disc(numbers[0]);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            JError error;
            const CountedHandle<ControllerImageContext> context = images.GetImage(kA, first, Tag(), error);
            ConcreteControllerImage* image = ImageIn(context);
            ASSERT_NE(image, nullptr);
            // Taking the image reads and blinks without marking it.
            EXPECT_FALSE(image->IsEdited());
            // A copy by value, because freeing the image and taking it again may replace what the
            // pointer leads to. The checks after the release need the state from before the
            // access.
            const QScsiController baseline = *image->GetBaseline();
            c.access(*image, context);
            EXPECT_EQ(image->IsEdited(), c.edits);
            // An edit may leave the number of arrays as it was, or show in that number first, so a
            // difference in either comparison counts.
            const bool differs = image->GetWorking()->GetArrays().GetCount() != baseline.GetArrays().GetCount() ||
                                 !(*image->GetWorking() == baseline);
            EXPECT_EQ(differs, c.edits);
            // The stamp is fetched at the moment of release because each request with Tag() starts
            // a new one. Freeing clears it, so the next case begins with an unlocked image and the
            // stamp 0_0.
            images.UnlockImage(kA, first, images.GetStateTag(first), error);
            ASSERT_TRUE(image->GetUserLock()->IsFree());
            EXPECT_FALSE(image->IsEdited());
            EXPECT_TRUE(*image->GetWorking() == *image->GetBaseline());
            EXPECT_EQ(image->GetWorking()->GetArrays().GetCount(), baseline.GetArrays().GetCount());
            EXPECT_EQ(image->GetAutoConfigurator()->GetController(), image->GetWorking());
        }
    });
}

TEST_F(ImageStoreTest, CommitFoldsTheOpenStepsAndWritesThem) {
    WriteExample();
    OnStore([](ImageManager& images, const std::vector<int>& numbers) {
        JError error;
        ConcreteControllerImage* image = ImageIn(images.GetImage(kA, Disc(numbers[0]), Glue::StateTag(), error));
        ASSERT_NE(image, nullptr);
        // Counts in the working copy and skips array slots that are empty, for which Get returns
        // null.
        const auto logicalDrives = [image] {
            int count = 0;
            for (uint16_t a = 0; a < 64; ++a)
                if (const QArray* array = image->GetWorking()->GetArrays().Get(a))
                    count += array->GetLogicalDrives().GetCount();
            return count;
        };
        const int before = logicalDrives();
        ASSERT_GT(before, 0);

        ErrorRecorder unchanged;
        // With no step open and nothing edited, a commit has to go through without reporting an
        // error.
        image->Commit(unchanged);
        EXPECT_TRUE(unchanged.codes.empty());

        // Two open steps, the inner one drops a logical drive.
        image->BeginStep();
        image->BeginStep();
        {
            QScsiController& controller = *image->GetController();
            ActiveControllerGuard guard(controller);
            // Takes the first array that has logical drives and removes the one with the lowest
            // index. The two breaks leave both loops, so exactly one drive goes and the later
            // checks can expect before - 1.
            for (uint16_t a = 0; a < 64; ++a)
                if (QArray* array = controller.GetArrays().Get(a); array && array->GetLogicalDrives().GetCount()) {
                    for (uint16_t l = 0; l < 32; ++l)
                        if (array->GetLogicalDrives().Contains(l)) {
                            array->GetLogicalDrives().RemoveAt(l);
                            break;
                        }
                    break;
                }
        }
        ErrorRecorder changed;
        // No step is accepted beforehand. The commit itself folds the inner step into the outer
        // one and that into the working copy, so the removal two levels up still takes effect.
        image->Commit(changed);
        EXPECT_FALSE(image->IsInTransaction());
        EXPECT_EQ(logicalDrives(), before - 1);
        EXPECT_TRUE(changed.codes.empty());

        // Saving re-reads the controller, which deleted the drive.
        ErrorRecorder refreshed;
        image->Refresh(refreshed);
        EXPECT_TRUE(refreshed.codes.empty());
        EXPECT_EQ(logicalDrives(), before - 1);
    });
}

TEST_F(ImageStoreTest, TheTraysOfTheFocusedObjectBlink) {
    // Drive 0:2 of the first logical drive fails once it is laid out.
    std::string parseError;
    std::optional<vlmsim::Machine> machine = vlmsim::ParseMachine(example_, parseError);
    ASSERT_TRUE(machine) << parseError;
    // The failed drive belongs to the logical drive under test, which shows that a drive can be
    // part of the focused object and still stay dark.
    for (vlmsim::Drive& drive : machine->controllers.at(0).drives)
        if (drive.bus == 0 && drive.target == 2) drive.failed = true;
    WriteMachine(vlmsim::FormatMachine(*machine));
    OnStore([this](ImageManager& images, const std::vector<int>& numbers) {
        JError error;
        ConcreteControllerImage* image = ImageIn(images.GetImage(kA, Disc(numbers[0]), Glue::StateTag(), error));
        ASSERT_NE(image, nullptr);
        QScsiController& controller = *image->GetController();
        const int key = controller.GetKeyValue();
        // Array and logical drive of the first logical drive (drives 0:0 to 0:2).
        int array = -1, logicalDrive = -1;
        // The search ends with the first array that holds logical drive number 0. Both results are
        // slot indexes, which is what the focus takes, and need not match the drive's number.
        for (uint16_t a = 0; a < 64 && array < 0; ++a) {
            const QArray* found = controller.GetArrays().Get(a);
            for (uint16_t l = 0; found != nullptr && l < 32; ++l) {
                const QLogicalDrive* drive = found->GetLogicalDrives().Get(l);
                if (drive != nullptr && drive->GetNumber() == 0) array = a, logicalDrive = l;
            }
        }
        ASSERT_GE(array, 0);
        // A value of -1 leaves that part out of the focus. The discovery number and the controller
        // key are set in every focus, so all the cases name the same controller.
        const auto focus = [&](int ary, int ld, int phy) {
            Glue::Focus f = Disc(numbers[0]);
            f.SetController(key);
            if (ary >= 0) f.SetArray(ary);
            if (ld >= 0) f.SetLogicalDrive(ld);
            if (phy >= 0) f.SetPhysicalDrive(phy);
            return f;
        };
        // The healthy drives of the controller, by bus and target.
        std::vector<std::pair<int, int>> healthy;
        for (uint16_t slot = 0; slot < 256; ++slot)
            if (const QPhysicalDrive* drive = controller.GetPhysicalDrives().Get(slot); drive && drive->IsHealthy())
                healthy.push_back({drive->GetBus(), drive->GetTarget()});
        // Confirms that the failure written to the machine reached the image. Otherwise the
        // controller case would expect drive 0:2 to blink and prove nothing.
        ASSERT_EQ(std::count(healthy.begin(), healthy.end(), std::pair{0, 2}), 0);
        struct Case {
            const char* name;
            Glue::Focus focus;
            std::vector<std::pair<int, int>> lit;  // bus and target
        };
        // The first logical drive spans 0:0, 0:1 and 0:2. With 0:2 failed, two trays remain for it
        // and for its array. Focusing a single drive lights that one alone.
        const Case cases[] = {
            {"a logical drive: its healthy data drives", focus(array, logicalDrive, -1), {{0, 0}, {0, 1}}},
            {"its array: the same", focus(array, -1, -1), {{0, 0}, {0, 1}}},
            {"a physical drive", focus(-1, -1, DeviceIndex(1, 1)), {{1, 1}}},
            {"the controller: every healthy drive", focus(-1, -1, -1), healthy},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ClearJournal();
            error = JError();
            // A already holds the image, so this request is not refused and takes no new lock. It
            // still sends a map for the newly focused object.
            images.GetImage(kA, c.focus, Glue::StateTag(), error);
            ASSERT_EQ(error.GetCode(), 0);
            const std::vector<std::vector<unsigned char>> maps = TrayMaps();
            ASSERT_FALSE(maps.empty());
            std::vector<unsigned char> expected(8 + 256, 0);
            // The duration 9000 is 0x2328, written low byte first: 0x28, then 0x23. The other six
            // leading bytes stay zero.
            expected[0] = 9000 & 0xFF;
            expected[1] = 9000 >> 8;
            for (const auto& [bus, target] : c.lit)
                expected[8 + MakeDriveIndex(bus, target, *controller.GetCache())] = 1;
            EXPECT_EQ(maps.back(), expected);
        }
        ClearJournal();
        images.UnlockImage(kA, Disc(numbers[0]), Glue::StateTag(), error);
        const std::vector<std::vector<unsigned char>> maps = TrayMaps();
        // Freeing the image sends one map that turns every tray off. Its leading 8 bytes are left
        // out of the comparison, as just the drive bytes matter here.
        ASSERT_EQ(maps.size(), 1u);
        EXPECT_EQ(std::vector<unsigned char>(maps[0].begin() + 8, maps[0].end()), std::vector<unsigned char>(256, 0));
    });
}

TEST_F(ImageStoreTest, AnExternalControllerLockedByAnotherHostBlinksNothing) {
    WriteExample("lease = holder=\"other-host\" expires=" + std::to_string(long(std::time(nullptr)) + 100000) + "\n");
    ClearJournal();
    // The journal is not cleared inside the scenario, so the check afterwards covers discovery,
    // the refused request and the release of the store.
    OnStore([](ImageManager& images, const std::vector<int>& numbers) {
        JError error;
        images.GetImage(kA, Disc(numbers[2]), Glue::StateTag(), error);
    });
    EXPECT_TRUE(TrayMaps().empty());
}

TEST_F(ImageStoreTest, EndingASessionReleasesAndTouchesTheMarker) {
    WriteExample();
    const std::string marker = Folder() + "/exit-marker";
    OnStore([&](ImageManager& images, const std::vector<int>& numbers) {
        JError error;
        ConcreteControllerImage* image = ImageIn(images.GetImage(kA, Disc(numbers[0]), Tag(), error));
        ASSERT_NE(image, nullptr);
        const Glue::StateTag stamp = images.GetStateTag(Disc(numbers[0]));
        // Removes a value that may come from the surrounding environment, so the first exit runs
        // without a marker path and shows that the release does not depend on one.
        unsetenv(Images::kExitMarkerVariable);
        images.ExitClientSession(kA, Disc(numbers[0]), stamp, error);
        EXPECT_TRUE(image->GetUserLock()->IsFree());
        EXPECT_TRUE(vlm::support::ReadFile(marker).empty());

        setenv(Images::kExitMarkerVariable, marker.c_str(), 1);
        // There is no user and no focus here, so nothing can be released. The marker is touched
        // all the same.
        images.ExitClientSession(Glue::User(), Glue::Focus(), Glue::StateTag(), error);
        struct stat info;
        ASSERT_EQ(stat(marker.c_str(), &info), 0);
        // The mask keeps the permission bits and drops the file type. The marker must be readable
        // and writable by its owner and by nobody else.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        unsetenv(Images::kExitMarkerVariable);
    });
}

}  // namespace
