// The steps of the create-logical-drive and create-resource-volume wizards
// over small services: what each variable writes, in which order, when a
// step passes on, and the limits of sizes beyond 32 bits and of empty lists.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialog/testing/DialogFakes.h"
#include "dialog/testing/FocusableFake.h"
#include "pages/logicaldrives/PxUBCD.h"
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

// Maps a page name to its class. The last return takes every name not listed above, so a misspelt
// name in a case would quietly test PxUBCD06A.
std::unique_ptr<Presentation> MakeStep(const std::string& page, const ServiceHandle& common, const ServiceHandle& child,
                                       const ServiceHandle& create) {
    if (page == "PxUBCD02") return std::make_unique<PxUBCD02>(common, child, create);
    if (page == "PxUBCD03") return std::make_unique<PxUBCD03>(common, child, create);
    if (page == "PxUBCD04") return std::make_unique<PxUBCD04>(common, child, create);
    if (page == "PxUBCD05") return std::make_unique<PxUBCD05>(common, child, create);
    if (page == "PxUBCD06") return std::make_unique<PxUBCD06>(common, child, create);
    return std::make_unique<PxUBCD06A>(common, child, create);
}

// One run of one page: what the create service holds, the tag asked for, and the exact lines
// expected. The maps are keyed by the service's numeric value ids. The cases fill the members by
// position, so each unused map needs its own empty braces to keep the later ones in place.
struct StepCase {
    const char* label;
    const char* page;
    const char* tag;
    // An id left out reads as zero or as an empty list; the case without sizes relies on this and
    // expects a current size of 0.
    std::map<int, std::int32_t> ints;
    std::map<int, std::vector<std::int32_t>> intLists;
    std::map<int, std::vector<std::uint64_t>> quadLists;
    std::map<int, std::uint64_t> quads;
    std::map<int, std::vector<std::string>> textLists;
    std::map<int, std::string> texts;
    // The whole output is compared, so an extra line or a changed order fails as surely as a wrong
    // value.
    Lines want;
};

// Runs each step after the first against filled fakes, both with its own tag and with a tag that
// belongs to another step.
TEST(CreateLogicalDriveSteps, WriteTheirVariables) {
    // The service lists 126, 122, 123 and the page sorts them, so 126 comes last as RAID5 and is
    // checked as the current level. The second list holds 126 and 123, which marks options 1 and 2
    // but not 0; the selected level is among them, so selectedRaidHasMax is true.
    const Lines raid =
        Concat({{"command = \"RAID\";\n"},
                Option(0, Call("PX_TAG_RAID0"), Call("PX_TAG_RAID0_DESC"), "RAID0", false),
                Option(1, Call("PX_TAG_RAID1"), Call("PX_TAG_RAID1_DESC"), "RAID01", false),
                Option(2, Call("PX_TAG_RAID5"), Call("PX_TAG_RAID5_DESC"), "RAID5", true),
                {"numChoices = 3;\n", "option[0].isMaxDrives = false;\n", "option[1].isMaxDrives = true;\n",
                 "option[2].isMaxDrives = true;\n", "selectedRaidHasMax = true;\n"}});
    // Stripe sizes are held in blocks and shown in KB, two blocks to one: ids 32 and 128 read as
    // 16 and 64. The current size is 128, so the second option is checked, and redirect = false
    // closes the output after the list.
    const Lines stripes = {"command = \"STRIPE\";\n",
                           "option[0] = new Object();\n",
                           "option[0].name = new Object();\n",
                           "option[0].name.text = LoadString(\"PX_TAG_STRIPE_SIZE_VALUE\");\n",
                           "option[0].name.parm = new Array();\n",
                           "option[0].name.parm[0] = \"16  <!=/SBX-QN/KB=Message>KB<!/KB>\";\n",
                           "option[0].name.parmLength = 1;\n",
                           "option[0].link = \"\";\n",
                           "option[0].description = \"\";\n",
                           "option[0].id = 32;\n",
                           "option[0].checked = false;\n",
                           "option[1] = new Object();\n",
                           "option[1].name = new Object();\n",
                           "option[1].name.text = LoadString(\"PX_TAG_STRIPE_SIZE_VALUE\");\n",
                           "option[1].name.parm = new Array();\n",
                           "option[1].name.parm[0] = \"64  <!=/SBX-QN/KB=Message>KB<!/KB>\";\n",
                           "option[1].name.parmLength = 1;\n",
                           "option[1].link = \"\";\n",
                           "option[1].description = \"\";\n",
                           "option[1].id = 128;\n",
                           "option[1].checked = true;\n",
                           "numChoices = 2;\n",
                           "redirect = false;\n"};
    // Enable is checked because the service's value is 179, which is not NO. These rows carry
    // descriptions, unlike those of the accelerator.
    const Lines maxBoot =
        Concat({{"hasMaxBoot = true;\n", "command = \"MAX_BOOT\";\n"},
                Option(0, Call("PX_TAG_ENABLE"), Call("PX_TAG_MAX_BOOT_ENABLE_DESC"), "ENABLE", true),
                Option(1, Call("PX_TAG_DISABLE"), Call("PX_TAG_MAX_BOOT_DISABLE_DESC"), "DISABLE", false),
                {"numChoices = 2;\n"}});
    // Exactly one of the two options is checked, so one flag describes both. The empty texts are
    // the descriptions this step does not have.
    const auto cache = [](bool enabled) {
        return Concat({{"hasAccelerator = true;\n", "command = \"LDRIVE_CACHE\";\n"},
                       Option(0, Call("PX_TAG_ENABLE"), "", "ENABLE", enabled),
                       Option(1, Call("PX_TAG_DISABLE"), "", "DISABLE", !enabled),
                       {"numChoices = 2;\n"}});
    };
    // The numbers are passed as text and both units are spelled out, so the expected megabytes do
    // not repeat the division under test. The first line is fixed to false; a case about the last
    // drive replaces it.
    const auto sizes = [](const char* minBlocks, const char* minMb, const char* maxBlocks, const char* maxMb,
                          const char* oldBlocks, const char* currentMb) {
        return Lines{"isLastPossibleLogicalDrive = false;\n",
                     std::string("minSizeBlocks = ") + minBlocks + ";\n",
                     std::string("minSizeMB = ") + minMb + ";\n",
                     std::string("maxSizeBlocks = ") + maxBlocks + ";\n",
                     std::string("maxSizeMB = ") + maxMb + ";\n",
                     std::string("oldSizeBlocks = ") + oldBlocks + ";\n",
                     std::string("currentSizeMB = ") + currentMb + ";\n"};
    };
    // One size of 32640 blocks is both minimum and maximum, and the case sets no current size,
    // hence the two zeros.
    Lines lastDrive = sizes("32640", "15", "32640", "15", "0", "0");
    lastDrive[0] = "isLastPossibleLogicalDrive = true;\n";
    // The service returns "2", "10", "2": the repeat is dropped and the keys come out in text
    // order, where "10" precedes "2". There is no sourceVolume line, although the case gives the
    // service one, because the drive is not a resource volume.
    const Lines sources = {"isResourceVolumePossible = true;\n",
                           "redirect = false;\n",
                           "isResourceVolume = false;\n",
                           "sourceVolumeStringTable = new Array();\n",
                           "sourceVolumeStringTable[\"10\"] = LoadString(\"PX_TAG_LDRIVE\")+\"10\";\n",
                           "sourceVolumeStringTable[\"2\"] = LoadString(\"PX_TAG_LDRIVE\")+\"2\";\n"};
    // Derived from the lines above by position: index 2 is the isResourceVolume line, and the
    // chosen source goes in at index 3, between that flag and the table. Adding a line to the
    // front of sources means moving both indexes.
    Lines resourceVolume = sources;
    resourceVolume[2] = "isResourceVolume = true;\n";
    resourceVolume.insert(resourceVolume.begin() + 3, "sourceVolume = \"2\";\n");

    // In these maps 87 is the NONE choice, 179 is yes, and 139 under 160 is the resource volume
    // kind. The 2 TiB case uses 4294967296 blocks, one more than 32 bits can hold, so a narrowed
    // value would show up as 0. The case without a source volume still sets a kind and a source,
    // to show that neither is written once the page passes on. The cases with a tag from elsewhere
    // mostly put data behind that tag, so a page answering it by mistake would have something to
    // write.
    const StepCase cases[] = {
        {"RAID levels sorted, whatever the service's order",
         "PxUBCD02",
         "RAID_CHOICES",
         {{196, 126}},
         {{197, {126, 122, 123}}, {198, {126, 123}}},
         {},
         {},
         {},
         {},
         raid},
        {"no stripe size", "PxUBCD03", "STRIPE_CHOICES", {}, {}, {}, {{225, 128}}, {}, {}, {"redirect = true;\n"}},
        {"stripe sizes", "PxUBCD03", "STRIPE_CHOICES", {}, {}, {{226, {32, 128}}}, {{225, 128}}, {}, {}, stripes},
        {"max boot only none",
         "PxUBCD04",
         "MAX_BOOT_CHOICES",
         {{124, 179}},
         {{174, {87}}},
         {},
         {},
         {},
         {},
         {"hasMaxBoot = false;\n"}},
        {"max boot empty",
         "PxUBCD04",
         "MAX_BOOT_CHOICES",
         {{124, 179}},
         {},
         {},
         {},
         {},
         {},
         {"hasMaxBoot = true;\n", "command = \"MAX_BOOT\";\n", "numChoices = 0;\n"}},
        {"max boot on", "PxUBCD04", "MAX_BOOT_CHOICES", {{124, 179}}, {{174, {35, 28}}}, {}, {}, {}, {}, maxBoot},
        {"accelerator no",
         "PxUBCD06",
         "LDRIVE_CACHE_CHOICES",
         {{147, 85}},
         {{148, {35, 28}}},
         {},
         {},
         {},
         {},
         cache(false)},
        {"accelerator yes",
         "PxUBCD06",
         "LDRIVE_CACHE_CHOICES",
         {{147, 179}},
         {{148, {35, 28}}},
         {},
         {},
         {},
         {},
         cache(true)},
        {"accelerator only none",
         "PxUBCD06",
         "LDRIVE_CACHE_CHOICES",
         {{147, 179}},
         {{148, {87}}},
         {},
         {},
         {},
         {},
         {"hasAccelerator = false;\n"}},
        {"sizes",
         "PxUBCD05",
         "LDRIVE_SIZE_CHOICES",
         {},
         {},
         {{157, {32640, 409600}}},
         {{156, 204800}},
         {},
         {},
         sizes("32640", "15", "409600", "200", "204800", "100")},
        {"sizes of 2 TiB and more",
         "PxUBCD05",
         "LDRIVE_SIZE_CHOICES",
         {},
         {},
         {{157, {32640, 6442450944ULL}}},
         {{156, 4294967296ULL}},
         {},
         {},
         sizes("32640", "15", "6442450944", "3145728", "4294967296", "2097152")},
        {"no sizes", "PxUBCD05", "LDRIVE_SIZE_CHOICES", {}, {}, {}, {}, {}, {}, sizes("0", "0", "0", "0", "0", "0")},
        {"one size is both limits, last drive",
         "PxUBCD05",
         "LDRIVE_SIZE_CHOICES",
         {{121, 179}},
         {},
         {{157, {32640}}},
         {},
         {},
         {},
         lastDrive},
        {"no source volume",
         "PxUBCD06A",
         "SOURCE_VOLUME_CHOICES",
         {{160, 139}},
         {},
         {},
         {},
         {},
         {{214, "2"}},
         {"isResourceVolumePossible = false;\n", "redirect = true;\n"}},
        {"data volume",
         "PxUBCD06A",
         "SOURCE_VOLUME_CHOICES",
         {{160, 24}},
         {},
         {},
         {},
         {{215, {"2", "10", "2"}}},
         {{214, "2"}},
         sources},
        {"resource volume",
         "PxUBCD06A",
         "SOURCE_VOLUME_CHOICES",
         {{160, 139}},
         {},
         {},
         {},
         {{215, {"2", "10", "2"}}},
         {{214, "2"}},
         resourceVolume},
        // Page tags outside each page's table.
        {"stripe tag elsewhere", "PxUBCD02", "STRIPE_CHOICES", {}, {}, {{226, {32}}}, {}, {}, {}, {}},
        {"RAID tag elsewhere", "PxUBCD03", "RAID_CHOICES", {}, {{197, {122}}}, {}, {}, {}, {}, {}},
        {"cache tag elsewhere", "PxUBCD04", "LDRIVE_CACHE_CHOICES", {}, {{148, {35}}}, {}, {}, {}, {}, {}},
        {"max boot tag elsewhere", "PxUBCD05", "MAX_BOOT_CHOICES", {}, {{174, {35}}}, {}, {}, {}, {}, {}},
        {"size tag elsewhere", "PxUBCD06", "LDRIVE_SIZE_CHOICES", {}, {}, {{157, {32640}}}, {}, {}, {}, {}},
        {"free space tag elsewhere", "PxUBCD06A", "UNUSED_SPACE_CHOICES", {}, {}, {}, {}, {{245, {"ARY1"}}}, {}, {}},
    };
    for (const StepCase& c : cases) {
        // Names the case in each failure message, since all of them share the same assertions.
        SCOPED_TRACE(c.label);
        // The handles take over these fakes, so nothing is deleted here. The raw pointers serve to
        // fill the fakes and to read their counters while the page still holds the handles.
        auto* common = new StepFake;
        auto* child = new StepFake;
        auto* create = new StepFake;
        // Value 232 of the common service is behind TAG and value 79 of the child service is
        // behind FOCUS.
        common->texts[232] = "1700000000_1";
        child->texts[79] = "CTR0001-ARY0001-LD0003-";
        // Only the create service gets the case's data, so a step that read its values from
        // another service would miss them.
        create->ints = c.ints;
        create->intLists = c.intLists;
        create->quadLists = c.quadLists;
        create->quads = c.quads;
        create->textLists = c.textLists;
        create->texts = c.texts;
        const auto page = MakeStep(c.page, ServiceHandle(common), ServiceHandle(child), ServiceHandle(create));
        EXPECT_EQ(Write(*page, c.tag), c.want);
        // This has to come before the FOCUS and TAG checks, which do read these two services. Here
        // it proves that the step's own tag touches neither of them.
        EXPECT_EQ(common->reads + child->reads, 0);
        // The common tags must keep working on each step, whether or not its own tag wrote
        // anything.
        EXPECT_EQ(Write(*page, "FOCUS"), Lines{"focusTag = \"CTR0001-ARY0001-LD0003-\";\n"});
        EXPECT_EQ(Write(*page, "TAG"), Lines{"userTag = \"1700000000_1\";\n"});
        EXPECT_TRUE(page->IsValid());
    }
}

// The selection is read only when there is a list to select in.
TEST(CreateLogicalDriveSteps, OnlyNoneReadsNoSelection) {
    auto* create = new StepFake;
    // The list holds NONE alone, so the page writes a false flag and no options.
    create->intLists[174] = {87};
    PxUBCD04 page(ServiceHandle(new StepFake), ServiceHandle(new StepFake), ServiceHandle(create));
    Write(page, "MAX_BOOT_CHOICES");
    // The single read is the list itself. A second one would be the current value, fetched for a
    // list that is not written.
    EXPECT_EQ(create->reads, 1);
}

// One run of the first page; the keys are what the list behind the tag returns.
struct FreeSpaceCase {
    const char* label;
    const char* tag;
    std::vector<std::string> keys;
    Lines want;  // the command, ids, checks and count
};

// Covers both free-space tags and an empty list, which must write a count of 0 and check nothing.
TEST(CreateLogicalDriveSteps, FreeSpaceListsTheKeysWithTheFirstCurrent) {
    const FreeSpaceCase cases[] = {
        {"two arrays",
         "UNUSED_SPACE_CHOICES",
         {"A1", "A2"},
         {"command = \"NEW_FOCUS\";\n", "option[0].id = \"A1\";\n", "option[0].checked = true;\n",
          "option[1].id = \"A2\";\n", "option[1].checked = false;\n", "numChoices = 2;\n"}},
        {"resource volume free space",
         "RESOURCE_VOLUME_UNUSED_SPACE_CHOICES",
         {"A2"},
         {"command = \"NEW_FOCUS\";\n", "option[0].id = \"A2\";\n", "option[0].checked = true;\n",
          "numChoices = 1;\n"}},
        {"no free space chooses no key",
         "UNUSED_SPACE_CHOICES",
         {},
         {"command = \"NEW_FOCUS\";\n", "numChoices = 0;\n"}},
    };
    for (const FreeSpaceCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto* common = new StepFake;
        auto* focus = new StepFake;
        auto* task = new StepFake;
        // Stands for the service that describes each key, so it needs an entry per key, added
        // below.
        auto* items = new FocusableFake("CTR0001-");
        common->texts[232] = "1700000000_1";
        focus->texts[79] = "CTR0001-";
        // Both lists start with the decoy A9, and the next step overwrites just the one the tag
        // should read. A page that read the other list would write A9 and fail, even in the case
        // that expects no options.
        task->textLists[245] = {"A9"};
        task->textLists[209] = {"A9"};
        // One side is made a std::string so that the texts are compared and not the pointers.
        task->textLists[c.tag == std::string("UNUSED_SPACE_CHOICES") ? 245 : 209] = c.keys;
        // Each key's entry reports the key itself as value 79, which lets the expected ids equal
        // the keys.
        for (const std::string& key : c.keys) items->items[key].texts[79] = key;
        PxUBCD01 page(ServiceHandle(common), ServiceHandle(focus), ServiceHandle(task),
                      ServiceHandle(static_cast<Service::GetService*>(items)));
        // Keeps the command, ids, checks and count in their written order and drops the other
        // lines, so names and descriptions of the options are not tested here.
        Lines got;
        for (const std::string& line : Write(page, c.tag))
            if (line.starts_with("command") || line.starts_with("numChoices") ||
                line.find("].id =") != std::string::npos || line.find("].checked =") != std::string::npos)
                got.push_back(line);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(Write(page, "FOCUS"), Lines{"focusTag = \"CTR0001-\";\n"});
        EXPECT_EQ(Write(page, "TAG"), Lines{"userTag = \"1700000000_1\";\n"});
        // A tag of a later step must write nothing on this page.
        EXPECT_TRUE(Write(page, "RAID_CHOICES").empty());
        EXPECT_TRUE(page.IsValid());
    }
}

// Follows the handle counts through a page, its copy and a second kind of page, and checks the
// order in which services are asked.
TEST(CreateLogicalDriveSteps, IsValidAsksEveryServiceAndTheLastPageReleasesThem) {
    // All the fakes write to one log, so the order across services can be seen. It is declared
    // first and therefore outlives the handles to the fakes that point to it.
    DialogTesting::Log log;
    ServiceHandle common(new FakeGetService("common", &log));
    ServiceHandle focus(new FakeGetService("focus", &log));
    ServiceHandle task(new FakeGetService("task", &log));
    // No handle outside the block keeps this service, so the raw pointer is used only while the
    // pages in the block live.
    auto* items = new FakeGetService("items", &log);
    {
        PxUBCD01 page(common, focus, task, ServiceHandle(items));
        const PxUBCD01 copy(page);
        // The local handle, the page and its copy each count once: copying a page shares its
        // services and does not clone them.
        EXPECT_EQ(common.UseCount(), 3);
        EXPECT_TRUE(copy.IsValid());
        // The order is that of the page's members. The log holds nothing else, so neither building
        // nor copying a page asks a service for its validity.
        EXPECT_EQ(log, (DialogTesting::Log{"valid common", "valid focus", "valid task", "valid items"}));
        // Only the last service asked is made invalid, so the page can fail only if it really
        // reaches that one. The marker is set back afterwards.
        items->SetMarker(0xDD);
        EXPECT_FALSE(page.IsValid());
        items->SetMarker(0xA1);
        const PxUBCD05 step(common, focus, task);
        // The step adds one more holder of the same service to the three above.
        EXPECT_EQ(common.UseCount(), 4);
    }
    // When the block ends each page gives its share back, leaving just the local handle.
    EXPECT_EQ(common.UseCount(), 1);
    EXPECT_EQ(task.UseCount(), 1);
}

}  // namespace
