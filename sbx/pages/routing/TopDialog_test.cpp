// The dialog engine over a recording factory: which image command runs,
// whether a factory is made and with which stamp, which set services get
// which commands in which order, which get services the page or error page
// is built from, what the output source receives and which step is current.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialog/testing/DialogFakes.h"
#include "pages/routing/TopDialog.h"

namespace {

using DialogTesting::FakeGetService;
using DialogTesting::Log;

// The page creators are plain functions and cannot capture the fixture, so they reach its log
// through this pointer. SetUp sets it and TearDown clears it; outside a test it is null.
Log* theLog = nullptr;

// Joins the services' names with commas, as in 12,11,11, so both order and duplicates show. Each
// handle must hold a FakeGetService, because the cast is not checked.
std::string Names(ServiceIterator first, ServiceIterator last) {
    std::string names;
    for (; first != last; ++first)
        names += (names.empty() ? "" : ",") + static_cast<FakeGetService*>(first->Get())->Name();
    return names;
}

class TestPage : public Presentation {
public:
    explicit TestPage(std::string what) : what(std::move(what)) {}
    ~TestPage() override = default;
    void WriteTagId(int, OutputCallback&) override {}
    std::string what;
};

// A creator row holds a plain function pointer and the call does not pass the page id, so the id
// is built in as a template argument. Logging here, before the sink is set, shows the order of the
// two.
template <int Id>
std::unique_ptr<Presentation> CreateTestPage(ServiceIterator first, ServiceIterator last) {
    const std::string what = "page " + std::to_string(Id) + " " + Names(first, last);
    theLog->push_back(what);
    return std::make_unique<TestPage>(what);
}

// Puts the source name, the error code and the services into the text. A failure with 1052 from
// LB-01 reads error page 21 'LB-01' 1052 12. The Target is left out.
template <int Id>
std::unique_ptr<Presentation> CreateTestErrorPage(const std::string& source, Target*, const JError& error,
                                                  ServiceIterator first, ServiceIterator last) {
    const std::string what = "error page " + std::to_string(Id) + " '" + source + "' " +
                             std::to_string(error.GetCode()) + " " + Names(first, last);
    theLog->push_back(what);
    return std::make_unique<TestPage>(what);
}

// Page ids that are left out here matter too: the requests to LB-03 and CC-00 expect their get
// services but no page, since FindPageCreator finds no row. The array has to outlive the seams,
// which only view it.
const PageCreatorRow kTestCreators[] = {
    {17, 2, &CreateTestPage<17>}, {19, 1, &CreateTestPage<19>}, {26, 3, &CreateTestPage<26>},
    {33, 4, &CreateTestPage<33>}, {38, 4, &CreateTestPage<38>},
};
// The two ids tell the error pages apart: 21 answers the failing .HTM targets in the cases, 20 the
// scripting target.
const ErrorPageCreatorRow kTestErrorCreators[] = {
    {21, &CreateTestErrorPage<21>},
    {20, &CreateTestErrorPage<20>},
};

class RecordingSource : public OutputCallbackSource {
public:
    void SetSink(CountedHandle<OutputCallbackSink> sink) override {
        // The count is 2 here: the handle in DialogStep::Execute and the by-value parameter. It is
        // read before the member takes its copy, which would make it 3.
        theLog->push_back("sink " + static_cast<TestPage*>(sink.Get())->what + " uses " +
                          std::to_string(sink.UseCount()));
        page = sink;
    }
    CountedHandle<OutputCallbackSink> page;
};

// What the recording factory of the next request does.
struct Arrange {
    int imageCheckError = 0;
    std::map<int, int> failures = {};  // command id -> error code
    std::vector<int> emptySets = {};
    std::map<int, int> setErrors = {};  // set service id -> error the factory reports
    // The id of a command that makes the set service throw; the default -1 stands for none.
    int throwOn = -1;
};

// Puts recording seams into the process-wide engine for each test. The engine itself is not
// renewed, so its current step carries over from one test to the next.
class TopDialogTest : public testing::Test {
protected:
    void SetUp() override {
        theLog = &log_;
        DialogSeams seams;
        // Captures the fixture rather than copies of its settings, so a change to setup_ takes
        // effect with the next request. It also means that these seams must be gone before the
        // fixture is.
        seams.makeFactory = [this](const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& stamp,
                                   JError& error) {
            log_.push_back("factory " + user.GetName() + " " + focus.GetKey() + " " + stamp.ToString() +
                           (stamp.GetFlag() ? " flagged" : " unflagged"));
            // The error is set and the factory still returned, the combination in which the engine
            // builds an error page instead of running commands.
            if (setup_.imageCheckError != 0) error = JError(setup_.imageCheckError);
            auto factory = std::make_unique<DialogTesting::RecordingFactory>(&log_);
            factory->failures = setup_.failures;
            factory->emptySets = setup_.emptySets;
            factory->throwOn = setup_.throwOn;
            for (const auto& [id, code] : setup_.setErrors) factory->setErrors[id] = JError(code);
            return std::unique_ptr<Service::ServiceFactory>(std::move(factory));
        };
        // Logs the focus and tag of the request as the image command gets them. The focus is still
        // there even when the factory line that follows shows none.
        seams.runImageCommand = [this](int id, const Glue::User& user, const Glue::Focus& focus,
                                       const Glue::StateTag& tag, JError& error) {
            log_.push_back("image " + std::to_string(id) + " " + user.GetName() + " " + focus.GetKey() + " " +
                           tag.ToString());
            // Being an error on each run, it would turn the expected pages into error pages if the
            // engine let it through.
            error = JError(2564);  // dropped by the engine
        };
        seams.pageCreators = kTestCreators;
        seams.errorPageCreators = kTestErrorCreators;
        saved_ = TopDialogImpl::Instance().SetSeams(seams);
    }
    void TearDown() override {
        // Has to happen while the fixture lives, since the seams in place hold a pointer to it.
        TopDialogImpl::Instance().SetSeams(saved_);
        theLog = nullptr;
    }

    // A form post of user 00A3 to the page of the path.
    int Post(const std::string& path, const std::string& body) {
        const std::string cookie = "Tarvex-ZYMD=0A0B0C0D00A3" + std::string(44, '1');
        TopDialog dialog;
        // The path gives the target page, the body the source page, the focus and the commands.
        // The null Target is passed through to the error page creators, which ignore it.
        return dialog.Process(std::make_unique<Glue::HTMLRequest>(cookie, path, body), &source_, nullptr);
    }

    Log log_;
    Arrange setup_;
    RecordingSource source_;
    DialogSeams saved_;
};

TEST_F(TopDialogTest, RoutesEachRequestThroughItsPageRecords) {
    struct Case {
        const char* name;
        const char* path;
        const char* body;
        Arrange setup;
        Log want;
        // False when both pages count as empty and the earlier step must stay current; stampFlag
        // is then not checked.
        bool newStep;
        bool stampFlag;
    };
    const std::string focus = "&FOCUS=CTR0001-&TAG=5_2";
    // How to read the logs: factory gives user, focus, tag and flag; set 14 CTR0001- makes set
    // service 14 for that focus; set14 13 runs command 13 on it; get 12 makes a get service. Two
    // spaces in a row after the user mean an empty focus. In the case with transaction commands
    // around the page commands, the request sends END, AUTO_CONFIG_SPARE, BEGIN, UNDO, and the log
    // has 13, 23, 36, 79: begin first, the page command next, then end and undo in the order sent.
    const Case cases[] = {
        {"an empty source and a target not in the table change nothing",
         "/NOPAGE.HTM",
         "BEGIN_TRANSACTION=DEFAULT&SAVE=DEFAULT&FOCUS=CTR0001-",
         {},
         {},
         false,
         false},
        {"a source not in the table runs only the transaction commands",
         "/LB-01.HTM",
         "SOURCE=NOPAGE&SAVE=DEFAULT&END_TRANSACTION=DEFAULT&BEGIN_TRANSACTION=DEFAULT&FOCUS=CTR0001-&TAG=5_2",
         {},
         {"factory 00A3 CTR0001- 5_2 flagged", "set 14 CTR0001-", "set14 13", "set 14 CTR0001-", "set14 36",
          "get 12 CTR0001-", "get 11 CTR0001-", "get 11 CTR0001-", "page 26 12,11,11", "sink page 26 12,11,11 uses 2"},
         true,
         true},
        {"a target of the tag-flag list gets the flag false",
         "/MOREINFO.HTM",
         "SOURCE=MOREINFO&SAVE=DEFAULT&FOCUS=CTR0001-&TAG=5_2",
         {},
         {"factory 00A3 CTR0001- 5_2 unflagged", "get 12 CTR0001-", "get 14 CTR0001-", "get 21 CTR0001-",
          "get 22 CTR0001-", "page 33 12,14,21,22", "sink page 33 12,14,21,22 uses 2"},
         true,
         false},
        {"transaction commands run around the page commands",
         "/LB-01.HTM",
         "SOURCE=LB-00&END_TRANSACTION=DEFAULT&AUTO_CONFIG_SPARE=YES&BEGIN_TRANSACTION=DEFAULT&UNDO_TRANSACTION="
         "DEFAULT&FOCUS=CTR0001-&NEW_FOCUS=CTR0001-ARY0000-&TAG=5_2",
         {},
         {"factory 00A3 CTR0001-ARY0000- 5_2 flagged", "set 14 CTR0001-ARY0000-", "set14 13", "set 11 CTR0001-ARY0000-",
          "set11 23 choice 179", "set 14 CTR0001-ARY0000-", "set14 36", "set14 79", "get 12 CTR0001-ARY0000-",
          "get 11 CTR0001-ARY0000-", "get 11 CTR0001-ARY0000-", "page 26 12,11,11", "sink page 26 12,11,11 uses 2"},
         true,
         true},
        {"an image command to a page-less target still runs the commands, without the image it let go",
         "/SBX-EXIT.HTM",
         "SOURCE=SBX-EXIT&EXIT_CLIENT_SESSION=DEFAULT&IMAGE_UNLOCK=DEFAULT&BEGIN_TRANSACTION=DEFAULT&FOCUS=CTR0001-&TAG=5_2",
         {},
         {"image 47 00A3 CTR0001- 5_2", "factory 00A3  5_2 unflagged", "set 14 ", "set14 13", "set 20 ", "set20 37"},
         true,
         false},
        {"the end of the session on the way to the list does not take the image again",
         "/CC-00.HTM",
         "SOURCE=CC-INIT&IMAGE_EXIT_CLIENT_SESSION=DEFAULT&DISCOVER=DEFAULT&FOCUS=CTR0001-&TAG=5_2",
         {},
         {"image 46 00A3 CTR0001- 5_2", "factory 00A3  5_2 unflagged", "set 17 ", "set17 30", "get 17 ", "get 18 "},
         true,
         false},
        {"an unlock whose target reads the image keeps the focus",
         "/UB-CC-01.HTM",
         "SOURCE=UB-CC-00&IMAGE_UNLOCK=DEFAULT&FOCUS=CTR0001-&TAG=5_2",
         {},
         {"image 47 00A3 CTR0001- 5_2", "factory 00A3 CTR0001- 5_2 flagged", "get 12 CTR0001-", "get 16 CTR0001-",
          "get 21 CTR0001-", "get 15 CTR0001-", "page 38 12,16,21,15", "sink page 38 12,16,21,15 uses 2"},
         true,
         true},
        {"an override keeps the focus",
         "/CC-00.HTM",
         "SOURCE=CC-INIT&IMAGE_OVERRIDE=DEFAULT&FOCUS=CTR0001-&TAG=5_2",
         {},
         {"image 48 00A3 CTR0001- 5_2", "factory 00A3 CTR0001- 5_2 unflagged", "set 17 CTR0001-", "get 17 CTR0001-",
          "get 18 CTR0001-"},
         true,
         false},
        {"no image command and a target without pages does nothing",
         "/CC-INIT.HTM",
         "SOURCE=LB-00&AUTO_CONFIG_SPARE=YES&BEGIN_TRANSACTION=DEFAULT&FOCUS=CTR0001-",
         {},
         {},
         true,
         false},
        {"only the first image command runs",
         "/DATA.HTM",
         "SOURCE=DATA&IMAGE_OVERRIDE=DEFAULT&IMAGE_UNLOCK=DEFAULT&IMAGE_EXIT_CLIENT_SESSION=DEFAULT&FOCUS=CTR0001-&TAG=5_2",
         {},
         {"image 48 00A3 CTR0001- 5_2", "factory 00A3 CTR0001- 5_2 flagged", "get 12 CTR0001-", "page 19 12",
          "sink page 19 12 uses 2"},
         true,
         true},
        {"a failed image check runs no command and builds the error page",
         "/UB-CC-01.HTM",
         "SOURCE=UB-CC-01&CLEAR=DEFAULT&BEGIN_TRANSACTION=DEFAULT&END_TRANSACTION=DEFAULT&FOCUS=CTR0001-&TAG=5_2",
         {.imageCheckError = 2564},
         {"factory 00A3 CTR0001- 5_2 flagged", "get 12 CTR0001-", "error page 21 'UB-CC-01' 2564 12",
          "sink error page 21 'UB-CC-01' 2564 12 uses 2"},
         true,
         true},
        {"the second of three page commands fails",
         "/LB-02.HTM",
         "SOURCE=LB-01&AUTO_CONFIG_SPARE=YES&AUTO_CONFIG_POLICY=EXPAND&AUTO_CONFIG_MAX_RAID=RAID5&"
         "END_TRANSACTION=DEFAULT&FOCUS=CTR0001-&TAG=5_2",
         {.failures = {{20, 1052}}},
         {"factory 00A3 CTR0001- 5_2 flagged", "set 11 CTR0001-", "set11 23 choice 179", "set11 20 choice 37",
          "get 12 CTR0001-", "error page 21 'LB-01' 1052 12", "sink error page 21 'LB-01' 1052 12 uses 2"},
         true,
         true},
        {"a source without a set service runs only the transaction commands",
         "/UB-CC-01.HTM",
         "SOURCE=UB-CC-00&UNDO_TRANSACTION=DEFAULT&CLEAR=DEFAULT&BEGIN_TRANSACTION=DEFAULT&FOCUS=CTR0001-&TAG=5_2",
         {},
         {"factory 00A3 CTR0001- 5_2 flagged", "set 14 CTR0001-", "set14 13", "set 14 CTR0001-", "set14 79",
          "get 12 CTR0001-", "get 16 CTR0001-", "get 21 CTR0001-", "get 15 CTR0001-", "page 38 12,16,21,15",
          "sink page 38 12,16,21,15 uses 2"},
         true,
         true},
        {"the scripting pages answer failures with their own error page",
         "/CLI_RVK_SAVE",
         "SOURCE=CLI_RVK_INPUT_CONFIG&SAVE=DEFAULT&FOCUS=CTR0001-&TAG=5_2",
         {.failures = {{68, 2561}}},
         {"factory 00A3 CTR0001- 5_2 unflagged", "set 2 CTR0001-", "set2 68", "get 12 CTR0001-",
          "error page 20 'CLI_RVK_INPUT_CONFIG' 2561 12", "sink error page 20 'CLI_RVK_INPUT_CONFIG' 2561 12 uses 2"},
         true,
         false},
        {"an empty set-service handle takes no command and its error stays",
         "/UB-CC-01.HTM",
         "SOURCE=UB-CC-01&CLEAR=DEFAULT&END_TRANSACTION=DEFAULT&FOCUS=CTR0001-&TAG=5_2",
         {.emptySets = {15}, .setErrors = {{15, 2562}}},
         {"factory 00A3 CTR0001- 5_2 flagged", "set 15 CTR0001-", "get 12 CTR0001-", "error page 21 'UB-CC-01' 2562 12",
          "sink error page 21 'UB-CC-01' 2562 12 uses 2"},
         true,
         true},
        {"a set service the factory reports still takes its group",
         "/UB-CC-01.HTM",
         "SOURCE=UB-CC-01&CLEAR=DEFAULT&REFRESH=DEFAULT&END_TRANSACTION=DEFAULT&FOCUS=CTR0001-&TAG=5_2",
         {.setErrors = {{15, 2562}}},
         {"factory 00A3 CTR0001- 5_2 flagged", "set 15 CTR0001-", "set15 18", "set15 64", "get 12 CTR0001-",
          "error page 21 'UB-CC-01' 2562 12", "sink error page 21 'UB-CC-01' 2562 12 uses 2"},
         true,
         true},
        {"a page id without a creator row creates no page",
         "/LB-03.HTM",
         "SOURCE=LB-03&FOCUS=CTR0001-&TAG=5_2",
         {},
         {"factory 00A3 CTR0001- 5_2 flagged", "set 14 CTR0001-", "get 12 CTR0001-", "get 14 CTR0001-",
          "get 14 CTR0001-"},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A step that the next request may leave current.
        setup_ = {};
        Post("/LB-00.HTM", "");
        // Process creates the new step before it lets the old one go, so the two do not share an
        // address and comparing pointers tells them apart. Once a new step is current this pointer
        // may dangle and must not be read.
        const DialogStep* before = TopDialogImpl::Instance().GetCurrentStep();
        ASSERT_NE(before, nullptr);
        log_.clear();
        // Set only now, so that the preparing post ran without failures.
        setup_ = c.setup;
        EXPECT_EQ(Post(c.path, c.body), 0);
        EXPECT_EQ(log_, c.want);
        const DialogStep* step = TopDialogImpl::Instance().GetCurrentStep();
        if (!c.newStep) {
            EXPECT_EQ(step, before);
            continue;
        }
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->GetRequest().GetTargetPage(), Glue::TargetPageOfPath(c.path));
        EXPECT_EQ(step->GetStampFlag(), c.stampFlag);
    }
}

// The step takes its source name from the record, not from the request: NOPAGE falls back to the
// empty record and gives an empty name, and lb-00 comes back as LB-00. Error pages are given this
// same name.
TEST_F(TopDialogTest, TheSourceNameOfTheStepIsThatOfTheRecordUsed) {
    Post("/LB-01.HTM", "SOURCE=NOPAGE");
    EXPECT_EQ(TopDialogImpl::Instance().GetCurrentStep()->GetSourcePageName(), "");
    Post("/LB-01.HTM", "SOURCE=lb-00");
    EXPECT_EQ(TopDialogImpl::Instance().GetCurrentStep()->GetSourcePageName(), "LB-00");
}

// current_ is set before the step runs, so a throw leaves the new step in place, and the engine
// needs no repair before the next request.
TEST_F(TopDialogTest, AThrowingSetServiceLeavesTheNewStepCurrentAndTheNextRequestRuns) {
    // 18 is the command that CLEAR becomes, as the set15 18 entry below shows.
    setup_.throwOn = 18;
    EXPECT_THROW(Post("/UB-CC-01.HTM", "SOURCE=UB-CC-01&CLEAR=DEFAULT&FOCUS=CTR0001-&TAG=5_2"), std::runtime_error);
    const DialogStep* step = TopDialogImpl::Instance().GetCurrentStep();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->GetRequest().GetTargetPage(), "UB-CC-01");
    // The throw comes during the page commands, ahead of SetSink, so the source has received
    // nothing.
    EXPECT_EQ(source_.page.Get(), nullptr);

    setup_ = {};
    log_.clear();
    Post("/DATA.HTM", "SOURCE=UB-CC-01&CLEAR=DEFAULT&FOCUS=CTR0001-&TAG=5_2");
    EXPECT_EQ(log_, (Log{"factory 00A3 CTR0001- 5_2 flagged", "set 15 CTR0001-", "set15 18", "get 12 CTR0001-",
                         "page 19 12", "sink page 19 12 uses 2"}));
    // The handles inside Process are gone, so the source is the only holder left.
    EXPECT_EQ(source_.page.UseCount(), 1);
}

TEST_F(TopDialogTest, ErrorsOfTheServiceReceiverReachTheStepLastOneWinning) {
    JError error;
    DialogErrorReceiver receiver(error);
    // HasError is the receiver's own record of what it was given, not a look at the error it
    // writes to.
    EXPECT_FALSE(receiver.HasError());
    JError first(283);
    first.SetControllerFocus("CTR0001-");
    // ReceiveError belongs to the base class and reaches OnError, which assigns the error straight
    // into the variable the receiver was made with.
    receiver.ReceiveError(first);
    EXPECT_EQ(error, first);
    receiver.ReceiveError(JError(2561));
    EXPECT_TRUE(receiver.HasError());
    EXPECT_EQ(error, JError(2561));
}

}  // namespace
