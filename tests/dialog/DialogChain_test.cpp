// The dialog engine over the real chain on the example machine: form posts of
// two users to the clear-configuration warning page of the first discovered
// controller, with the real factory, image store and common service below.
// The factory is watched through a wrapper that writes down every service it
// is asked for; the error pages are stand-ins that write down what they got.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "CommandChain.h"
#include "glue/LIFORelease.h"
#include "dialog/testing/DialogFakes.h"
#include "engine/ControllerImageContext.h"
#include "engine/DiscoveryEngine.h"
#include "engine/Images.h"
#include "model/node/controller/QScsiController.h"
#include "pages/settings/PxUBCC01.h"
#include "pages/routing/TopDialog.h"

namespace {

using DialogTesting::Log;
using Lines = std::vector<std::string>;

Log* theLog = nullptr;

// The real factory of the step, and what it is asked.
class WatchedFactory : public Service::ServiceFactory {
public:
    explicit WatchedFactory(std::unique_ptr<Service::ServiceFactory> factory) : factory_(std::move(factory)) {}

    CountedHandle<Service::GetService> CreateGetService(int id, const Glue::Focus& focus, JError& error) override {
        theLog->push_back("get " + std::to_string(id));
        return factory_->CreateGetService(id, focus, error);
    }
    CountedHandle<Service::SetService> CreateSetService(int id, const Glue::Focus& focus, JError& error) override {
        CountedHandle<Service::SetService> service = factory_->CreateSetService(id, focus, error);
        theLog->push_back("set " + std::to_string(id) + (service.Get() == nullptr ? " empty" : ""));
        return service;
    }

private:
    std::unique_ptr<Service::ServiceFactory> factory_;
};

class ErrorStandIn : public Presentation {
public:
    ~ErrorStandIn() override = default;
    void WriteTagId(int, OutputCallback&) override {}
};

// Writes the error, the source page and what the first service answers as the focus key.
std::unique_ptr<Presentation> CreateErrorStandIn(const std::string& source, Target*, const JError& error,
                                                 ServiceIterator first, ServiceIterator last) {
    theLog->push_back("error page " + std::to_string(error.GetCode()) + " '" + source + "' services " +
                      std::to_string(last - first) + " focus " + first->Get()->GetString(79));
    return std::make_unique<ErrorStandIn>();
}

const ErrorPageCreatorRow kErrorStandIns[] = {{21, &CreateErrorStandIn}, {20, &CreateErrorStandIn}};

class KeepingSource : public OutputCallbackSource {
public:
    void SetSink(CountedHandle<OutputCallbackSink> sink) override { page = sink; }
    CountedHandle<OutputCallbackSink> page;
};

// The security cookie of a session of this server.
std::string Cookie(const std::string& user) { return "other=1; Tarvex-ZYMD=0A0B0C0D" + user + std::string(44, '1'); }

class DialogChainTest : public CommandChainTest {
protected:
    void SetUp() override {
        CommandChainTest::SetUp();
        WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    }

    // Runs the scenario in a child after one discovery, with the engine's
    // factory watched and the DISC key of the first discovered controller.
    void AfterDiscovery(const std::function<void(const std::string&)>& scenario) const {
        InChild([&] {
            DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
            engine.Discover();
            ASSERT_NE(engine.ControllersBegin(), engine.ControllersEnd());
            const std::string first = engine.ControllersBegin()->GetFocus().GetKey();
            DialogSeams seams = DialogSeams::Default();
            const DialogSeams::FactoryMaker real = seams.makeFactory;
            seams.makeFactory = [real](const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& stamp,
                                       JError& error) -> std::unique_ptr<Service::ServiceFactory> {
                auto factory = real(user, focus, stamp, error);
                theLog->push_back("factory " + user.GetName() + " " + std::to_string(error.GetCode()));
                return std::make_unique<WatchedFactory>(std::move(factory));
            };
            seams.errorPageCreators = kErrorStandIns;
            const DialogSeams saved = TopDialogImpl::Instance().SetSeams(seams);
            scenario(first);
            TopDialogImpl::Instance().SetSeams(saved);
            Glue::LIFOReleaser::ReleaseAll();
        });
    }
};

// One form post with a cookie header; answers what the engine asked and keeps the page.
struct Post {
    Post(const std::string& cookie, const std::string& path, const std::string& body) {
        theLog = &log;
        TopDialog().Process(std::make_unique<Glue::HTMLRequest>(cookie, path, body), &source, nullptr);
        theLog = nullptr;
    }
    PxUBCC01* Page() const { return dynamic_cast<PxUBCC01*>(source.page.Get()); }
    Lines Write(const std::string& name) const {
        DialogTesting::RecordingOutput out;
        source.page.Get()->WriteTag(name, out);
        return out.lines;
    }

    Log log;
    KeepingSource source;
};

TEST_F(DialogChainTest, TwoUsersPostToTheClearConfigurationWarning) {
    AfterDiscovery([](const std::string& disc) {
        const std::string body = "SOURCE=UB-CC-00&FOCUS=" + disc;

        // A's first request holds the image and starts its stamp.
        const Post a(Cookie("000A"), "/UB-CC-01.HTM", body + "&TAG=0_0");
        EXPECT_EQ(a.log, (Log{"factory 000A 0", "get 12", "get 16", "get 21", "get 15"}));
        ASSERT_NE(a.Page(), nullptr);
        EXPECT_TRUE(a.Page()->IsValid());
        const Lines tag = a.Write("TAG");
        ASSERT_EQ(tag.size(), 1u);
        std::smatch stamp;
        ASSERT_TRUE(std::regex_match(tag[0], stamp, std::regex("userTag = \"([0-9]+_1)\";\n"))) << tag[0];
        const std::string started = stamp[1];
        EXPECT_EQ(a.Write("FOCUS").size(), 1u);
        const Lines warning = a.Write("HAS_DATA_LOSS");
        ASSERT_EQ(warning.size(), 3u);
        EXPECT_EQ(warning[0].rfind("hasDataLoss = ", 0), 0u);
        EXPECT_EQ(warning[1].rfind("hasPartition = ", 0), 0u);
        EXPECT_EQ(warning[2].rfind("hasSWVRSectors = ", 0), 0u);

        // B finds the image held: no command runs, the error page gets 2564 and the common service.
        const Post b(Cookie("000B"), "/UB-CC-01.HTM",
                     "SOURCE=UB-CC-01&CLEAR=DEFAULT&BEGIN_TRANSACTION=DEFAULT&FOCUS=" + disc + "&TAG=0_0");
        EXPECT_EQ(b.log, (Log{"factory 000B 2564", "get 12", "error page 2564 'UB-CC-01' services 1 focus " + disc}));

        // A's page of an older stamp is refused.
        const Post older(Cookie("000A"), "/UB-CC-01.HTM", body + "&TAG=1_1");
        EXPECT_EQ(older.log,
                  (Log{"factory 000A 2563", "get 12", "error page 2563 'UB-CC-00' services 1 focus " + disc}));

        // A's current stamp still passes.
        const Post again(Cookie("000A"), "/UB-CC-01.HTM", body + "&TAG=" + started);
        EXPECT_EQ(again.log.front(), "factory 000A 0");
        ASSERT_NE(again.Page(), nullptr);
        EXPECT_EQ(again.Write("TAG"), (Lines{"userTag = \"" + started + "\";\n"}));

        // B takes the image over and gets the page; A is then refused.
        const Post taken(Cookie("000B"), "/UB-CC-01.HTM", body + "&IMAGE_OVERRIDE=DEFAULT&TAG=0_0");
        EXPECT_EQ(taken.log.front(), "factory 000B 0");
        ASSERT_NE(taken.Page(), nullptr);
        EXPECT_EQ(taken.Write("TAG").size(), 1u);
        const Post refused(Cookie("000A"), "/UB-CC-01.HTM", body + "&TAG=" + started);
        EXPECT_EQ(refused.log.front(), "factory 000A 2564");
        EXPECT_EQ(refused.Page(), nullptr);

        // Without the security cookie the user is empty, and the image store refuses it.
        const Post anonymous("other=0A0B0C0D000A" + std::string(44, '1'), "/UB-CC-01.HTM", body + "&TAG=0_0");
        EXPECT_EQ(anonymous.log.front(), "factory  2564");
    });
}

// The example machine whose first logical drive holds a partition table: one
// entry of type 0x83 and the boot signature.
std::string MachineWithAPartition() {
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    const std::string sector = "sector = unit=0 lba=0 data=" + std::string(2 * 446, '0') +
                               "80010100"
                               "83FEFFFF"
                               "3F000000"
                               "00100000" +
                               std::string(2 * 48, '0') + "55AA\n";
    machine.insert(machine.find("\n[controller 1]") + 1, sector);
    return machine;
}

// The arrays of the image's working copy, as a page of that stamp sees it; -1 without the image.
int ArraysInImage(const std::string& disc, const std::string& user, const std::string& stamp) {
    Images::ImageManager images;
    JError error;
    const CountedHandle<ControllerImageContext> image =
        images.GetImage(Glue::User(user), Glue::Focus(disc), Glue::StateTag(stamp, false), error);
    if (error.IsError() || !image.Get()->HasImage()) return -1;
    WordValue count;
    image.Get()->GetImage()->GetController()->GetArrayCount(count);
    return count.Get();
}

// The stamp a page's "TAG" writes.
std::string StampOf(const Post& post) {
    const Lines tag = post.Write("TAG");
    std::smatch stamp;
    if (tag.size() != 1 || !std::regex_match(tag[0], stamp, std::regex("userTag = \"([0-9]+_[0-9]+)\";\n"))) return "";
    return stamp[1];
}

TEST_F(DialogChainTest, TheWarningNamesTheControllerAndWhatItsLogicalDrivesHold) {
    WriteMachine(MachineWithAPartition());
    AfterDiscovery([](const std::string& disc) {
        const Post a(Cookie("000A"), "/UB-CC-01.HTM", "SOURCE=UB-CC-00&FOCUS=" + disc + "&TAG=0_0");
        ASSERT_NE(a.Page(), nullptr);
        const Lines focus = a.Write("FOCUS");
        ASSERT_EQ(focus.size(), 1u);
        std::smatch key;
        ASSERT_TRUE(std::regex_match(focus[0], key, std::regex("focusTag = \"(.*)\";\n"))) << focus[0];
        const Glue::Focus controller{std::string(key[1])};
        EXPECT_TRUE(controller.HasController()) << key[1];
        EXPECT_FALSE(controller.HasArray()) << key[1];
        EXPECT_FALSE(controller.HasDiscovery()) << key[1];
        // Clearing loses the configured logical drives and the partition on the first.
        EXPECT_EQ(a.Write("HAS_DATA_LOSS"),
                  (Lines{"hasDataLoss = true;\n", "hasPartition = true;\n", "hasSWVRSectors = false;\n"}));
    });
}

TEST_F(DialogChainTest, ClearingInAStepIsUndoneOrKeptAndNothingIsWrittenBeforeASave) {
    AfterDiscovery([this](const std::string& disc) {
        const Post a(Cookie("000A"), "/UB-CC-01.HTM", "SOURCE=UB-CC-00&FOCUS=" + disc + "&TAG=0_0");
        ASSERT_NE(a.Page(), nullptr);
        const std::string stamp = StampOf(a);
        ASSERT_FALSE(stamp.empty());
        EXPECT_EQ(ArraysInImage(disc, "000A", stamp), 2);
        ClearJournal();

        const std::string clear = "SOURCE=UB-CC-01&CLEAR=DEFAULT&FOCUS=" + disc + "&TAG=" + stamp;
        const Post undone(Cookie("000A"), "/UB-CC-01.HTM",
                          clear + "&BEGIN_TRANSACTION=DEFAULT&UNDO_TRANSACTION=DEFAULT");
        ASSERT_NE(undone.Page(), nullptr) << undone.log.back();
        EXPECT_EQ(ArraysInImage(disc, "000A", StampOf(undone)), 2);

        const Post kept(Cookie("000A"), "/UB-CC-01.HTM", clear + "&BEGIN_TRANSACTION=DEFAULT&END_TRANSACTION=DEFAULT");
        ASSERT_NE(kept.Page(), nullptr) << kept.log.back();
        EXPECT_EQ(ArraysInImage(disc, "000A", StampOf(kept)), 0);

        // Set configuration (BMIC 0x51) goes to the controller only with a save.
        std::vector<std::string> written;
        for (const std::string& line : JournalLinesWith({"request=CCISS_PASSTHRU", "cdb=27"}))
            if (line.substr(line.find("cdb=27") + 16, 2) == "51") written.push_back(line);
        EXPECT_EQ(written, std::vector<std::string>{});
    });
}

}  // namespace
