// The steps of the controller-settings wizard over small services: the
// priority lists and when they pass on, the accelerator list of the logical
// drives, the ratio and the box name of the controller the settings are of.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialog/testing/DialogFakes.h"
#include "dialog/testing/FocusableFake.h"
#include "pages/settings/PxUBCS.h"
#include "pages/testing/StepFakes.h"

namespace {

using DialogTesting::FakeGetService;
using DialogTesting::FocusableFake;
using PageTesting::Call;
using PageTesting::Concat;
using PageTesting::Lines;
using PageTesting::Option;
using PageTesting::StepFake;
using PageTesting::Write;

ServiceHandle Handle(Service::GetService* service) { return ServiceHandle(service); }

// The four pages over one settings service and one item service.
struct Pages {
    // The settings service names another controller, CTR0002-, than the focus service, so a test
    // can tell from the result which of the two a page followed.
    Pages() : common(new StepFake), focus(new StepFake), settings(new StepFake), items(new FocusableFake("CTR0001-")) {
        common->texts[232] = "1700000000_1";
        focus->texts[79] = "CTR0001-";
        settings->texts[79] = "CTR0002-";
    }
    // Each call wraps the raw pointers in new handles, and past the call a service is held just by
    // the handles the page copied. The tests therefore fill the fakes first, call this once per
    // Pages, and afterwards look only at services that their page holds.
    std::unique_ptr<Presentation> Make(const std::string& page) const {
        const ServiceHandle a = Handle(common), b = Handle(focus), c = Handle(settings),
                            d = Handle(static_cast<Service::GetService*>(items));
        if (page == "PxUBCS01") return std::make_unique<PxUBCS01>(a, b, c);
        if (page == "PxUBCS02") return std::make_unique<PxUBCS02>(a, b, c);
        // This page takes the item service third, ahead of settings; PxUBCS04 takes it last.
        if (page == "PxUBCS02A") return std::make_unique<PxUBCS02A>(a, b, d, c);
        if (page == "PxUBCS03") return std::make_unique<PxUBCS03>(a, b, c);
        // The fallback for every other name, so a misspelt page in a table row would run as
        // PxUBCS04.
        return std::make_unique<PxUBCS04>(a, b, c, d);
    }
    StepFake* common;
    StepFake* focus;
    StepFake* settings;
    FocusableFake* items;
};

// One row: the page and tag to write, the values loaded into the settings service, and the exact
// lines expected. Empty maps leave the service without an answer for those ids.
struct SettingsCase {
    const char* label;
    const char* page;
    const char* tag;
    std::map<int, std::int32_t> ints;
    std::map<int, std::vector<std::int32_t>> intLists;
    std::map<int, std::string> texts;
    std::map<int, std::vector<std::uint16_t>> percentLists;
    std::map<int, std::uint16_t> percents;
    std::int32_t hasBoxname;  // value 83 of the controller the settings are of
    Lines want;
};

// Runs each row on services of its own. The tag under test is written first, then the two common
// tags, which each page must answer alike.
TEST(ControllerSettingsSteps, WriteTheirVariables) {
    // The options keep the order of the service's list, 55, 77, 73. The current priority, value
    // 72, is 77, so MEDIUM is the one checked.
    const Lines expand = Concat({{"command = \"EXPAND_PRIORITY\";\n"},
                                 Option(0, Call("PX_TAG_HIGH"), Call("PX_TAG_HIGH_EXPAND_DESC"), "HIGH", false),
                                 Option(1, Call("PX_TAG_MEDIUM"), Call("PX_TAG_MEDIUM_EXPAND_DESC"), "MEDIUM", true),
                                 Option(2, Call("PX_TAG_LOW"), Call("PX_TAG_LOW_EXPAND_DESC"), "LOW", false),
                                 {"numChoices = 3;\n", "redirect = false;\n"}});
    // The list {73, 55, 35} puts LOW ahead of HIGH, which shows that the order comes from the
    // service and not from the table. No redirect line follows the count on this page.
    const Lines rebuild = Concat({{"command = \"REBUILD_PRIORITY\";\n"},
                                  Option(0, Call("PX_TAG_LOW"), Call("PX_TAG_LOW_REBUILD_DESC"), "LOW", true),
                                  Option(1, Call("PX_TAG_HIGH"), Call("PX_TAG_HIGH_REBUILD_DESC"), "HIGH", false),
                                  // A priority without a row keeps its place with empty texts.
                                  Option(2, "", "", "ENABLE", false),
                                  {"numChoices = 3;\n"}});
    // The one ratio offered, 0x4B19, equals the current one in value 36 and is therefore checked.
    // Its two halves appear as separate parameters of the name and joined in the id.
    const Lines ratio = {"command = \"CACHE_RATIO\";\n",
                         "option[0] = new Object();\n",
                         "option[0].name = new Object();\n",
                         "option[0].name.text = LoadString(\"PX_TAG_ACC_RATIO_VALUE\");\n",
                         "option[0].name.parm = new Array();\n",
                         "option[0].name.parm[0] = \"25\";\n",
                         "option[0].name.parm[1] = \"75\";\n",
                         "option[0].name.parmLength = 2;\n",
                         "option[0].link = \"\";\n",
                         "option[0].description = \"\";\n",
                         "option[0].id = \"25P75\";\n",
                         "option[0].checked = true;\n",
                         "numChoices = 1;\n"};
    // Beside the filled lists, the rows cover empty lists, a box name denied (85) or not answered
    // (0), a name with quotes and a script end tag, and tags that belong to another page. The last
    // group loads a value for most of the foreign tags, so an empty result there comes from the
    // tag check and not from a lack of data.
    const SettingsCase cases[] = {
        {"expand priorities",
         "PxUBCS01",
         "EXPAND_PRIORITY_CHOICES",
         {{72, 77}},
         {{73, {55, 77, 73}}},
         {},
         {},
         {},
         0,
         expand},
        {"no expand priority",
         "PxUBCS01",
         "EXPAND_PRIORITY_CHOICES",
         {{72, 77}},
         {},
         {},
         {},
         {},
         0,
         {"redirect = true;\n"}},
        {"rebuild priorities",
         "PxUBCS02",
         "REBUILD_PRIORITY_CHOICES",
         {{202, 73}},
         {{203, {73, 55, 35}}},
         {},
         {},
         {},
         0,
         rebuild},
        {"no rebuild priority",
         "PxUBCS02",
         "REBUILD_PRIORITY_CHOICES",
         {{202, 73}},
         {},
         {},
         {},
         {},
         0,
         {"command = \"REBUILD_PRIORITY\";\n", "numChoices = 0;\n"}},
        {"ratio", "PxUBCS03", "CACHE_RATIO_CHOICES", {}, {}, {}, {{37, {0x4B19}}}, {{36, 0x4B19}}, 0, ratio},
        {"no ratio",
         "PxUBCS03",
         "CACHE_RATIO_CHOICES",
         {},
         {},
         {},
         {},
         {{36, 0x4B19}},
         0,
         {"command = \"CACHE_RATIO\";\n", "numChoices = 0;\n"}},
        {"no box name", "PxUBCS04", "BOXNAME", {}, {}, {{175, "16"}, {33, "RACK"}}, {}, {}, 85, {"redirect = true;\n"}},
        {"box name unanswered", "PxUBCS04", "BOXNAME", {}, {}, {{175, "16"}}, {}, {}, 0, {"redirect = true;\n"}},
        {"box name",
         "PxUBCS04",
         "BOXNAME",
         {},
         {},
         {{175, "16"}, {33, "RACK \"7\"</script>"}},
         {},
         {},
         179,
         {"redirect = false;\n", "maxBoxnameLength = 16;\n", "boxname = \"RACK \\\"7\\\"\\x3C/script\\x3E\";\n"}},
        {"box name without a length",
         "PxUBCS04",
         "BOXNAME",
         {},
         {},
         {},
         {},
         {},
         179,
         {"redirect = false;\n", "maxBoxnameLength = 0;\n", "boxname = \"\";\n"}},
        // Page tags outside each page's table.
        {"rebuild tag elsewhere", "PxUBCS01", "REBUILD_PRIORITY_CHOICES", {}, {{203, {55}}}, {}, {}, {}, 0, {}},
        {"expand tag elsewhere", "PxUBCS02", "EXPAND_PRIORITY_CHOICES", {}, {{73, {55}}}, {}, {}, {}, 0, {}},
        {"box name tag elsewhere", "PxUBCS03", "BOXNAME", {}, {}, {{33, "RACK"}}, {}, {}, 179, {}},
        {"ratio tag elsewhere", "PxUBCS04", "CACHE_RATIO_CHOICES", {}, {}, {}, {{37, {0x4B19}}}, {}, 179, {}},
        {"cache tag elsewhere", "PxUBCS03", "LDRIVE_CACHE_CHOICES", {}, {}, {}, {}, {}, 0, {}},
        {"ratio tag on the cache page", "PxUBCS02A", "CACHE_RATIO_CHOICES", {}, {}, {}, {{37, {0x4B19}}}, {}, 0, {}},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.label);
        // New fakes for every row, so that read counts and values do not carry over.
        Pages pages;
        pages.settings->ints = c.ints;
        pages.settings->intLists = c.intLists;
        // Added one at a time because assigning the whole map would drop text 79, the controller
        // that PxUBCS04 focuses the item service on.
        for (const auto& [id, text] : c.texts) pages.settings->texts[id] = text;
        pages.settings->percentLists = c.percentLists;
        pages.settings->percents = c.percents;
        // Filed under CTR0002-, the settings controller. Zero sets nothing, which gives the
        // unanswered case.
        if (c.hasBoxname != 0) pages.items->items["CTR0002-"].ints[83] = c.hasBoxname;
        const auto page = pages.Make(c.page);
        EXPECT_EQ(Write(*page, c.tag), c.want);
        // Has to stand before the FOCUS and TAG writes, since those do read these two services.
        EXPECT_EQ(pages.common->reads + pages.focus->reads, 0);
        EXPECT_EQ(Write(*page, "FOCUS"), Lines{"focusTag = \"CTR0001-\";\n"});
        EXPECT_EQ(Write(*page, "TAG"), Lines{"userTag = \"1700000000_1\";\n"});
        EXPECT_TRUE(page->IsValid());
    }
}

TEST(ControllerSettingsSteps, TheBoxNameIsAskedOfTheSettingsController) {
    Pages pages;
    // The yes belongs to CTR0001- alone and CTR0002- has no value, so a redirect of true proves
    // that the page moved the focus before asking.
    pages.items->items["CTR0001-"].ints[83] = 179;  // the page's own focus: not asked
    const auto page = pages.Make("PxUBCS04");
    EXPECT_EQ(Write(*page, "BOXNAME"), Lines{"redirect = true;\n"});
    // Exactly one focus change so far, to the controller named by the settings service rather than
    // by the focus service.
    EXPECT_EQ(pages.items->foci, std::vector<std::string>{"CTR0002-"});
    Write(*page, "BOXNAME");
    EXPECT_EQ(pages.items->foci.size(), 2u);  // focused again on every call
}

// The drives that can be switched, those with the accelerator on, and the lines left after
// filtering.
struct CacheCase {
    const char* label;
    std::vector<std::string> keys;
    std::vector<std::string> enabled;
    Lines want;  // the commands, ids, checks and count
};

// Looks at which drives are offered and ticked; the texts that describe a drive are filtered out
// before the comparison.
TEST(ControllerSettingsSteps, AcceleratorListChecksTheDrivesWithItOn) {
    // On this page the redirect line precedes the commands, and the off command precedes the on
    // command.
    const Lines commands = {"redirect = false;\n", "offcommand = \"DISABLE_LDRIVE_CACHE\";\n",
                            "command = \"ENABLE_LDRIVE_CACHE\";\n"};
    // The middle row enables k9, which is not among the keys: it must add no option and must not
    // disturb the tick of k1. The last row enables a drive while none can be switched, and just
    // the redirect is written.
    const CacheCase cases[] = {
        {"three drives, the second on",
         {"k1", "k2", "k3"},
         {"k2"},
         Concat({commands,
                 {"option[0].id = \"k1\";\n", "option[0].checked = false;\n", "option[1].id = \"k2\";\n",
                  "option[1].checked = true;\n", "option[2].id = \"k3\";\n", "option[2].checked = false;\n",
                  "numChoices = 3;\n"}})},
        {"an enabled drive that cannot be switched gives no option",
         {"k1"},
         {"k9", "k1"},
         Concat({commands, {"option[0].id = \"k1\";\n", "option[0].checked = true;\n", "numChoices = 1;\n"}})},
        {"no logical drive", {}, {"k1"}, {"redirect = true;\n"}},
    };
    for (const CacheCase& c : cases) {
        SCOPED_TRACE(c.label);
        Pages pages;
        pages.settings->textLists[148] = c.keys;
        pages.settings->textLists[149] = c.enabled;
        // Each offered drive gets an item of its own whose text 79 is its key.
        for (const std::string& key : c.keys) pages.items->items[key].texts[79] = key;
        const auto page = pages.Make("PxUBCS02A");
        Lines got;
        // Keeps every line that is not about an option, and of the option lines just the id and
        // checked ones.
        for (const std::string& line : Write(*page, "LDRIVE_CACHE_CHOICES"))
            if (!line.starts_with("option[") || line.find("].id =") != std::string::npos ||
                line.find("].checked =") != std::string::npos)
                got.push_back(line);
        EXPECT_EQ(got, c.want);
        // The list of enabled drives is not fetched when no drive can be switched, hence one read
        // instead of two.
        EXPECT_EQ(pages.settings->reads, c.keys.empty() ? 1 : 2);
    }
}

// Checks the order of the validity calls, that a page and its copy share the same services, and
// that both let go of them at the end of their block.
TEST(ControllerSettingsSteps, IsValidAsksEveryService) {
    DialogTesting::Log log;
    ServiceHandle common(new FakeGetService("common", &log));
    ServiceHandle focus(new FakeGetService("focus", &log));
    // Kept as a raw pointer so that the marker can be changed later; the page and its copy hold
    // the service through their handles while the block runs.
    auto* settings = new FakeGetService("settings", &log);
    ServiceHandle item(new FakeGetService("item", &log));
    {
        PxUBCS04 page(common, focus, ServiceHandle(settings), item);
        const PxUBCS04 copy(page);
        EXPECT_TRUE(copy.IsValid());
        // The copy was asked, yet the entries come from the fakes given to the first page: copying
        // duplicates handles, not services.
        EXPECT_EQ(log, (DialogTesting::Log{"valid common", "valid focus", "valid settings", "valid item"}));
        settings->SetMarker(0xDD);
        // The marker changed after the copy was made, and the page notices because validity is
        // asked anew each time.
        EXPECT_FALSE(page.IsValid());
        settings->SetMarker(0xA1);
        // The local handle, the page and the copy hold one each.
        EXPECT_EQ(item.UseCount(), 3);
    }
    EXPECT_EQ(item.UseCount(), 1);
}

}  // namespace
