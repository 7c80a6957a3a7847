// The selective storage presentation steps over small services: the drive
// choice, the on/off lists of both generations, the passing-on flag, the
// host-adapter lists of one drive and of every drive, and where the services
// are focused once every drive has been written.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Focussable.h"
#include "glue/Focus.h"
#include "dialog/testing/DialogFakes.h"
#include "dialog/testing/FocusableFake.h"
#include "pages/presentation/PxUBSP.h"
#include "pages/testing/StepFakes.h"

namespace {

using DialogTesting::FakeGetService;
using DialogTesting::FocusableFake;
using PageTesting::Call;
using PageTesting::Lines;
using PageTesting::Starting;
using PageTesting::StepFake;
using PageTesting::Write;

// A key that stops at the controller level. It parses, but it names no logical drive.
constexpr char kController[] = "CTR0001-";
// Keys list their levels from controller through array to logical drive. The first two drives
// share an array and the third is in another.
constexpr char kDrive0[] = "CTR0001-ARY0000-LD0000-";
constexpr char kDrive1[] = "CTR0001-ARY0000-LD0001-";
constexpr char kDrive2[] = "CTR0001-ARY0001-LD0002-";

// The presentation service's two foci: a text that names a level moves the
// drive focus, any other text focuses a host adapter. Lists 107 and 108 are
// those of the focused drive; value 79 is the drive (or controller) focus.
class SspFake : public Service::GetService, public Service::Focussable {
public:
    // Starts with a drive focus but does not record it in driveFoci, so that list holds just what
    // a test caused.
    explicit SspFake(std::string drive) : drive_(std::move(drive)) {}

    struct Drive {
        std::vector<std::string> adapters;
        std::vector<std::string> withAccess;
    };
    // Adapter lists by drive key; the entry used is the one for the current drive focus.
    std::map<std::string, Drive> drives;
    std::vector<std::string> keys;  // list 222
    std::map<int, std::int32_t> ints;
    // Keeps order and repeats, so a test can tell a focus that was moved and put back from one
    // that never moved.
    std::vector<std::string> driveFoci;  // every drive or controller key SetFocus was given

    const std::string& DriveFocus() const { return drive_; }

    bool IsValid() const override { return Focussable::IsValid(); }
    void SetFocus(const std::string& key) override {
        Glue::Focus focus;
        // Adapter names such as A0 are meant to fail this test and fall to the other branch. Were
        // they taken as drive keys, drive_ would change in the middle of a list and the adapter
        // lists would come from an unknown drive.
        if (focus.Parse(key) && !focus.GetKey().empty()) {
            driveFoci.push_back(key);
            drive_ = key;
        } else {
            adapter_ = key;
        }
    }
    // Gives the adapter focus, not the drive focus; tests read the latter through DriveFocus.
    std::string GetFocusKey() override { return adapter_; }

    std::vector<std::int32_t> GetIntList(int) override { return {}; }
    std::int32_t GetInt(int id) override {
        const auto it = ints.find(id);
        // An id no test has set reads as 0, which matches none of the choice values used here, so
        // flags come out false.
        return it == ints.end() ? 0 : it->second;
    }
    std::vector<std::uint64_t> GetQuadList(int) override { return {}; }
    std::uint64_t GetQuad(int) override { return 0; }
    std::vector<std::uint16_t> GetPercentList(int) override { return {}; }
    std::uint16_t GetPercent(int) override { return 0; }
    std::vector<std::string> GetStringList(int id) override {
        // The drive list does not depend on the focus, unlike the two adapter lists below.
        if (id == 222) return keys;
        // A drive without an entry gets an empty one here, so asking for it gives empty lists and
        // not an error.
        const Drive& drive = drives[drive_];
        if (id == 107) return drive.adapters;
        if (id == 108) return drive.withAccess;
        return {};
    }
    std::string GetString(int id) override {
        if (id == 79) return drive_;
        // The adapter focus is part of the text, so an expected "conn B0" also proves that the
        // service was focused on B0 when the name was read.
        if (id == 46) return "conn " + adapter_;
        return "";
    }

private:
    std::string drive_;
    std::string adapter_;
};

// SspFake has two bases, and the cast picks the one the handle is to hold. The page has to find
// the Focussable side from there by itself.
ServiceHandle Handle(SspFake* fake) { return ServiceHandle(static_cast<Service::GetService*>(fake)); }
ServiceHandle Handle(FocusableFake* fake) { return ServiceHandle(static_cast<Service::GetService*>(fake)); }

std::size_t Count(const Lines& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// The exact lines expected for an on/off list. Both arguments false stands for a state that
// matches neither choice.
Lines StateList(const std::string& generation, bool disableChecked, bool enableChecked) {
    // The description tag is put together from generation and word: SSPV2 with ENABLE gives
    // PX_TAG_SSPV2_ENABLE_DESC. A page using the other generation's table therefore fails the
    // comparison.
    const auto option = [&](int i, const char* word, const char* id, bool checked) {
        const std::string o = "option[" + std::to_string(i) + "]";
        return Lines{o + " = new Object();\n",
                     o + ".link = \"\";\n",
                     o + ".name = " + Call(std::string("PX_TAG_") + word) + ";\n",
                     o + ".description = " + Call("PX_TAG_" + generation + "_" + word + "_DESC") + ";\n",
                     o + ".id = \"" + id + "\";\n",
                     o + ".checked = " + (checked ? "true" : "false") + ";\n"};
    };
    Lines lines{"command = \"SSP_STATE\";\n"};
    for (const Lines& part :
         {option(0, "DISABLE", "DISABLE", disableChecked), option(1, "ENABLE", "ENABLE", enableChecked)})
        lines.insert(lines.end(), part.begin(), part.end());
    lines.push_back("numChoices = 2;\n");
    return lines;
}

// The raw pointers are for setting up and inspecting the fakes; the handles keep them alive. Focus
// and values are two separate fakes here, so a test can see which of them a page moved.
class PxUBSPTest : public testing::Test {
protected:
    PxUBSPTest()
        : common_(new FakeGetService("common")),
          focus_(new SspFake(kDrive0)),
          values_(new SspFake(kDrive0)),
          item_(new FocusableFake(kDrive0)),
          common(common_),
          focus(Handle(focus_)),
          values(Handle(values_)),
          item(Handle(item_)) {
        common_->texts[232] = "1700000000_1";
    }

    // Two drives of the presentation, the page on the first.
    void TwoDrives() {
        // The page's focus fake starts on kDrive0, the first of these keys, so going back to it
        // after kDrive1 is a visible move.
        values_->keys = {kDrive0, kDrive1};
        // B0 is listed and has access, A0 is listed without it, which gives one checked and one
        // unchecked option.
        values_->drives[kDrive0] = {{"A0", "B0"}, {"B0"}};
        values_->drives[kDrive1] = {{"A1"}, {}};
        // Here 87 is a value id, the one behind controllerHasHostMode, and 179 is the yes choice.
        // In the state cases below 87 is a state value instead.
        values_->ints[87] = 179;
        item_->items[kDrive0].texts[146] = "0";
        item_->items[kDrive1].texts[146] = "1";
    }

    FakeGetService* common_;
    SspFake* focus_;
    SspFake* values_;
    FocusableFake* item_;
    // The fixture's shares of the fakes above.
    ServiceHandle common;
    ServiceHandle focus;
    ServiceHandle values;
    ServiceHandle item;
};

// One table drives three page classes through their simple variables. It includes tags that belong
// to another step and tags no step knows, both of which must write nothing.
TEST_F(PxUBSPTest, TheStateAndAccessVariablesOfEachStep) {
    struct Case {
        const char* label;
        const char* tag;
        // The state is 35 for enabled and 28 for disabled; 87 is neither. The removed flag counts
        // as yes at 179, while 85 and 0 both count as no.
        std::int32_t state;
        std::int32_t removed;
        // A function, so the expected lines are built when the case runs.
        std::function<Lines()> want;
    };
    const Case cases[] = {
        {"SSP enabled", "SSP_STATE", 35, 0, [] { return StateList("SSP", false, true); }},
        {"SSP disabled", "SSP_STATE", 28, 0, [] { return StateList("SSP", true, false); }},
        {"SSP none", "SSP_STATE", 87, 0, [] { return StateList("SSP", false, false); }},
        {"V2 enabled", "SSP_STATE", 35, 0, [] { return StateList("SSPV2", false, true); }},
        {"V2 none", "SSP_STATE", 87, 0, [] { return StateList("SSPV2", false, false); }},
        {"access enabled", "SSP_STATE", 35, 0, [] { return Lines{"redirect = false;\n"}; }},
        {"access disabled", "SSP_STATE", 28, 0, [] { return Lines{"redirect = true;\n"}; }},
        {"access none", "SSP_STATE", 87, 0, [] { return Lines{"redirect = true;\n"}; }},
        {"access removed", "HAS_REMOVED_ACCESS", 35, 179, [] { return Lines{"hasRemovedAccess = true;\n"}; }},
        {"access kept", "HAS_REMOVED_ACCESS", 35, 85, [] { return Lines{"hasRemovedAccess = false;\n"}; }},
        {"SSP focus", "FOCUS", 35, 0, [] { return Lines{std::string("focusTag = \"") + kDrive0 + "\";\n"}; }},
        {"V2 tag", "TAG", 35, 0, [] { return Lines{"userTag = \"1700000000_1\";\n"}; }},
        {"SSP removed access", "HAS_REMOVED_ACCESS", 35, 179, [] { return Lines{}; }},
        {"V2 all drives", "HBA_WW_IDS_ALL_LDRIVES", 35, 179, [] { return Lines{}; }},
        {"access unknown", "SSP_LDRIVE_CHOICES", 35, 179, [] { return Lines{}; }},
        {"access bad", "", 35, 179, [] { return Lines{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both values are set anew for every case, because the fakes outlive the loop and would
        // otherwise carry over the previous case's values.
        values_->ints[223] = c.state;
        values_->ints[92] = c.removed;
        const std::string label(c.label);
        std::unique_ptr<Presentation> page;
        // The start of the label picks the page class, so a label is more than a description: "SSP
        // removed access" asks PxUBSP02 for a variable that PxUBSP03 writes, and expects no lines.
        if (label.rfind("SSP", 0) == 0)
            page = std::make_unique<PxUBSP02>(common, focus, values);
        else if (label.rfind("V2", 0) == 0)
            page = std::make_unique<PxUBSPV201>(common, focus, values);
        else
            page = std::make_unique<PxUBSP03>(common, focus, values, item);
        EXPECT_EQ(Write(*page, c.tag), c.want());
    }
}

TEST_F(PxUBSPTest, TheDriveChoiceOffersEveryDriveWithTheFirstChosen) {
    auto* task = new FakeGetService("task");
    auto* lister = new StepFake;
    // The focus service is a plain fake without drives, so the keys in the output can come from
    // the values service alone.
    PxUBSP01 page(common, ServiceHandle(task), ServiceHandle(lister), item);

    lister->textLists[222] = {kDrive0, kDrive1, kDrive2};
    const Lines lines = Write(page, "SSP_LDRIVE_CHOICES");
    ASSERT_FALSE(lines.empty());
    // The list has its own command: choosing a drive changes the focus and does not set a value.
    EXPECT_EQ(lines.front(), "command = \"NEW_FOCUS\";\n");
    EXPECT_EQ(Starting(lines, "option[0].id"), Lines{std::string("option[0].id = \"") + kDrive0 + "\";\n"});
    EXPECT_EQ(Starting(lines, "option[2].id"), Lines{std::string("option[2].id = \"") + kDrive2 + "\";\n"});
    EXPECT_EQ(Count(lines, "option[0].checked = true;\n"), 1u);
    EXPECT_EQ(Count(lines, "option[1].checked = false;\n"), 1u);
    EXPECT_EQ(Count(lines, "option[2].checked = false;\n"), 1u);
    EXPECT_EQ(lines.back(), "numChoices = 3;\n");
    // The item service was focused once on each drive, in list order.
    EXPECT_EQ(item_->foci, (Lines{kDrive0, kDrive1, kDrive2}));

    // The same page object is asked again, so this also shows that it reads the list on each call
    // and does not keep the earlier one.
    lister->textLists[222].clear();
    // With no drives the command and a zero count are still written, so the script has both
    // variables to read.
    EXPECT_EQ(Write(page, "SSP_LDRIVE_CHOICES"), (Lines{"command = \"NEW_FOCUS\";\n", "numChoices = 0;\n"}));
    EXPECT_EQ(Write(page, "HBA_WW_IDS"), Lines{});
}

TEST_F(PxUBSPTest, AnAdapterWithAccessButNotListedGivesNoOption) {
    // C0 has access but is not among the listed adapters. The list below must stop after A0 and
    // B0.
    values_->drives[kDrive0] = {{"A0", "B0"}, {"B0", "C0"}};
    PxUBSP03 page(common, focus, values, item);
    const Lines lines = Write(page, "HBA_WW_IDS");
    // Starting compares from the beginning of the line, so "command" does not also pick up the
    // offcommand, editcommand and deletecommand lines.
    EXPECT_EQ(Starting(lines, "command"), Lines{"command = \"ADD_ACCESS_FOR\";\n"});
    EXPECT_EQ(Starting(lines, "offcommand"), Lines{"offcommand = \"REMOVE_ACCESS_FOR\";\n"});
    EXPECT_EQ(Starting(lines, "editcommand"), Lines{"editcommand = \"CONN_NAME\";\n"});
    EXPECT_EQ(Starting(lines, "deletecommand"), Lines{"deletecommand = \"REMOVE_CONN_NAME\";\n"});
    EXPECT_EQ(Starting(lines, "option[0].wwn"), Lines{"option[0].wwn = \"A0\";\n"});
    EXPECT_EQ(Starting(lines, "option[1].wwn"), Lines{"option[1].wwn = \"B0\";\n"});
    EXPECT_EQ(Starting(lines, "option[0].checked"), Lines{"option[0].checked = false;\n"});
    EXPECT_EQ(Starting(lines, "option[1].checked"), Lines{"option[1].checked = true;\n"});
    EXPECT_EQ(Starting(lines, "option[1].connectionName"), Lines{"option[1].connectionName = \"conn B0\";\n"});
    EXPECT_EQ(Starting(lines, "option[2]"), Lines{});
    EXPECT_EQ(lines.back(), "numChoices = 2;\n");
}

TEST_F(PxUBSPTest, EveryDriveInOnePageThenTheServicesBackOnThePagesDrive) {
    TwoDrives();
    PxUBSP03 page(common, focus, values, item);
    const Lines lines = Write(page, "HBA_WW_IDS_ALL_LDRIVES");

    const std::string e0 = std::string("hbaOptions[\"") + kDrive0 + "\"]";
    const std::string e1 = std::string("hbaOptions[\"") + kDrive1 + "\"]";
    // Stops the test here when there are too few lines, since the next checks index into them.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "hbaOptions = new Array();\n");
    EXPECT_EQ(lines[1], "logicalDrive = new Array();\n");
    EXPECT_EQ(Starting(lines, "logicalDrive["), (Lines{std::string("logicalDrive[0] = \"") + kDrive0 + "\";\n",
                                                       std::string("logicalDrive[1] = \"") + kDrive1 + "\";\n"}));
    EXPECT_EQ(Count(lines, e0 + " = new Array();\n"), 1u);
    EXPECT_EQ(Count(lines, e1 + " = new Array();\n"), 1u);
    // Written for the first drive alone, although the loop visits two; a line for each drive would
    // make this list longer and fail.
    EXPECT_EQ(Starting(lines, "connectionNameFocus"),
              Lines{std::string("connectionNameFocus = \"") + kDrive0 + "\";\n"});
    EXPECT_EQ(Starting(lines, "controllerHasHostMode"), Lines{"controllerHasHostMode = true;\n"});
    EXPECT_EQ(Starting(lines, e0 + ".ldriveId"), Lines{e0 + ".ldriveId = \"0\";\n"});
    EXPECT_EQ(Starting(lines, e1 + ".ldriveId"), Lines{e1 + ".ldriveId = \"1\";\n"});
    EXPECT_EQ(Starting(lines, e0 + ".numChoices"), Lines{e0 + ".numChoices = 2;\n"});
    EXPECT_EQ(Starting(lines, e1 + ".numChoices"), Lines{e1 + ".numChoices = 1;\n"});
    // Option 1 of the first drive is B0, the one adapter with access there.
    EXPECT_EQ(Starting(lines, e0 + "[1].checked"), Lines{e0 + "[1].checked = true;\n"});
    EXPECT_EQ(Starting(lines, e1 + "[0].wwn"), Lines{e1 + "[0].wwn = \"A1\";\n"});
    // No list may fall back to the plain option name, which both drives would share and overwrite.
    EXPECT_EQ(Starting(lines, "option"), Lines{});
    EXPECT_EQ(lines.back(), "numLogicalDrives = 2;\n");

    // Both services describe the page's own drive again, and so does the
    // next variable.
    EXPECT_EQ(values_->DriveFocus(), kDrive0);
    EXPECT_EQ(item_->CurrentFocus(), kDrive0);
    // One focus for each drive and one more to return. The final focus alone would not show that
    // kDrive1 had been visited.
    EXPECT_EQ(values_->driveFoci, (Lines{kDrive0, kDrive1, kDrive0}));
    // Asks for the single-drive list next. Without the return it would show A1, the adapter of
    // kDrive1, and a count of one.
    const Lines own = Write(page, "HBA_WW_IDS");
    EXPECT_EQ(Starting(own, "option[0].wwn"), Lines{"option[0].wwn = \"A0\";\n"});
    EXPECT_EQ(own.back(), "numChoices = 2;\n");
}

TEST_F(PxUBSPTest, AControllerFocusIsNeverSentToThePresentationService) {
    TwoDrives();
    // The controller key sits in the focus service, while the values service still starts on
    // kDrive0.
    auto* controllerFocus = new SspFake(kController);
    PxUBSP03 page(common, Handle(controllerFocus), values, item);
    const Lines lines = Write(page, "HBA_WW_IDS_ALL_LDRIVES");
    EXPECT_EQ(lines.back(), "numLogicalDrives = 2;\n");
    EXPECT_EQ(values_->driveFoci, (Lines{kDrive0, kDrive1}));
    // With no drive to return to, both services stay on the last drive written.
    EXPECT_EQ(values_->DriveFocus(), kDrive1);
    EXPECT_EQ(item_->CurrentFocus(), kDrive1);
    // The page reads its own key from the focus service and does not move that service.
    EXPECT_TRUE(controllerFocus->driveFoci.empty());
}

TEST_F(PxUBSPTest, NoDrivesWriteEmptyArraysAndMoveNoFocus) {
    PxUBSP03 page(common, focus, values, item);
    EXPECT_EQ(Write(page, "HBA_WW_IDS_ALL_LDRIVES"),
              (Lines{"hbaOptions = new Array();\n", "logicalDrive = new Array();\n", "numLogicalDrives = 0;\n"}));
    // An empty list must not even focus the page's own drive, although that key does name a
    // logical drive.
    EXPECT_TRUE(values_->driveFoci.empty());
    EXPECT_TRUE(item_->foci.empty());
}

TEST_F(PxUBSPTest, EachStepStopsAtTheFirstDeadServiceAndReleasesItsHandles) {
    {
        PxUBSP03 access(common, focus, values, item);
        PxUBSP02 state(common, focus, values);
        const PxUBSPV201 first(common, focus, values);
        const PxUBSPV201 copy(first);
        // The fixture holds one share of the common service and the four pages hold one each, the
        // copy included: 1 + 4 = 5.
        EXPECT_EQ(common.UseCount(), 5);
        EXPECT_TRUE(access.IsValid());
        EXPECT_TRUE(copy.IsValid());
        *reinterpret_cast<unsigned char*>(static_cast<CSignature*>(static_cast<Service::GetService*>(item_))) = 0xDD;
        // The item's signature byte has just been overwritten, which makes that service read as
        // dead. The page holding it turns invalid at once, since validity is worked out on each
        // call and not stored.
        EXPECT_FALSE(access.IsValid());
        // PxUBSP02 takes no item service, so the same dead object does not affect it.
        EXPECT_TRUE(state.IsValid());
        *reinterpret_cast<unsigned char*>(static_cast<CSignature*>(static_cast<Service::GetService*>(item_))) = 0xA1;
    }
    // The four pages have gone out of scope and given back their shares; the fixture's own is
    // left.
    EXPECT_EQ(common.UseCount(), 1);
}

}  // namespace
