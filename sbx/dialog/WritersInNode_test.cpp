// Runs what the writers write in node, as the browser would: every item kind,
// an option list and the More Information summaries in one script, under a
// stub LoadString. A hostile box name comes back as its text, HTML-escaped
// in the item's name, and never reaches the page as markup.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <iterator>
#include <string>
#include <vector>

#include "dialog/ChoiceDisplay.h"
#include "dialog/MoreInfoRows.h"
#include "dialog/PageText.h"
#include "dialog/PresentationWriter.h"
#include "glue/SizeTexts.h"
#include "dialog/testing/DialogFakes.h"
#include "dialog/testing/FocusableFake.h"
#include "dialog/testing/NodeRunner.h"

namespace {

using DialogTesting::FocusableFake;
using Lines = std::vector<std::string>;

// Per option its focus key, its kind and its name with the parameters put
// in, then the named strings.
const char* const kPrint = R"(
for (const o of context.option) {
  console.log(o.focusTag + ' ' + o.itemType + ' ' + (o.name ? render(o.name) : o.wwn + ' ' + o.location));
}
for (const name of ['choices', 'rows', 'failed']) console.log(name + ' ' + context[name]);
)";

// Collects the output of all writers in one script, checks the raw lines, then runs the script and
// compares what it prints. The expected lines must stay in the order in which kPrint prints: the
// options first, then the named strings.
TEST(WritersInNode, EveryItemKindRunsAndNamesWhatTheServiceSays) {
    // A missing node fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    ASSERT_EQ(std::system("command -v node >/dev/null 2>&1"), 0) << "node is missing: run scripts/deps";
    // Holds a quote that could end a script string, a tag that could close the script block, and
    // the "<!#" the line checks below look for.
    const std::string hostile = "a\"b</script><!#x>";
    // The plain pointer serves to fill in the answers before the service is wrapped in the handle
    // that the writers get.
    auto* service = new FocusableFake("CTR0001-");
    service->items["CTR0001-"] = {.ints = {{83, 179}, {49, 97}}, .texts = {{33, hostile}}};
    // This entry answers for two items: the array itself and, through its 2048, the unused space
    // written under the same focus key as option[7].
    service->items["CTR0001-ARY0000-"] = {
        .ints = {{224, 88}, {138, 179}}, .quads = {{248, 2048}}, .texts = {{13, "A"}}};
    service->items["CTR0001-ARY0000-LD0001-"] = {
        .ints = {{224, 88}, {196, 126}}, .quads = {{65, 4096}}, .texts = {{146, "2"}}};
    // Neither physical drive has a quad answer, so both names are expected to show the
    // unknown-size string.
    service->items["CTR0001-ARY0000-PHY0005-"] = {.ints = {{224, 42}}, .texts = {{34, "1"}, {210, "5"}}};
    service->items["CTR0001-PHY0006-"] = {.ints = {{224, 42}, {82, 179}}, .texts = {{32, "B 1"}, {30, "7"}}};
    service->items["CTR0001-TAPE0002-"] = {.texts = {{34, "2"}, {210, "3"}}};
    service->items["CTR0001-SWTH0001-"] = {.texts = {{181, "sw"}}};
    service->items["W1"] = {.ints = {{172, 71}}, .texts = {{46, "db 1"}}};
    const ServiceHandle handle(service);

    DialogTesting::ScriptOutput out;
    PresentationWriter writer(out);
    // The array has to exist in the script before the items assign to its elements.
    writer.Emit(JsDeclareArray("option"));
    writer.WriteItem("option[0]", "CTR0001-", handle);
    writer.WriteItem("option[1]", "CTR0001-ARY0000-", handle);
    writer.WriteItem("option[2]", "CTR0001-ARY0000-LD0001-", handle);
    writer.WriteItem("option[3]", "CTR0001-ARY0000-PHY0005-", handle);
    // The caller chooses the kind here: this drive comes out as item type 6, while the one written
    // by WriteItem is type 3.
    writer.WriteUnassignedDriveItem("option[4]", "CTR0001-PHY0006-", handle);
    writer.WriteItem("option[5]", "CTR0001-TAPE0002-", handle);
    writer.WriteItem("option[6]", "CTR0001-SWTH0001-", handle);
    writer.WriteUnusedSpaceItem("option[7]", "CTR0001-ARY0000-", handle);
    // This item gets no name and no item type, so kPrint falls back to its wwn and location and
    // prints "undefined" for the type.
    writer.WriteHostAdapterItem("option[8]", "W1", handle);
    writer.Emit(JsDeclareArray("choiceOption"));
    ChoiceDisplay display(out);
    display.SetOptionName("choiceOption");
    const std::vector<std::int32_t> raid{126, 122};
    // 122 is the current choice and stands second in the list, so element 1 must come out checked.
    display.WriteRaidChoices(60, raid, 122);
    // kPrint reads the results by variable name, so the two fields are joined into one string
    // called "choices".
    writer.Emit(JsAssignExpression("choices", "choiceOption[1].id + ' ' + choiceOption[1].checked"));

    PortRows rows;
    const Lines drives{"CTR0001-ARY0000-PHY0005-", "CTR0001-PHY0006-"};
    WriteDriveLocationRows(rows, drives.begin(), drives.end(), handle);
    // The rows are keyed by port. Only the first drive has a port text, "1", and its row is
    // expected to name just the SCSI id.
    writer.Emit(JsAssignString("rows", rows.at("1")));
    std::vector<JsText> failed;
    WriteFailedDriveRows(std::back_inserter(failed), drives.begin(), drives.end(), handle);
    // Index 1 is the second drive, which is placed by box and bay.
    writer.Emit(JsAssignString("failed", failed.at(1)));

    // Looks at the script as a page would receive it, before node interprets it: no raw markup
    // from the box name, and exactly one line break per line, at its end.
    for (const std::string& line : out.lines) {
        EXPECT_EQ(line.find("<!#"), std::string::npos) << line;
        EXPECT_EQ(line.find("</script"), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    }
    const Lines got = DialogTesting::RunInNode(out.script, kPrint);
    // Sizes are built with FormatSizeText, so the test follows that function's format instead of
    // fixing it. The first line shows the box name whole again, with its quote and angle brackets
    // as HTML entities.
    EXPECT_EQ(got, (Lines{
                       "CTR0001- 0 [PX_TAG_CONTROLLER_NAME_BOX]|[PX_TAG_PCI_TAZMEL]|a&quot;b&lt;/script&gt;&lt;!#x&gt;",
                       "CTR0001-ARY0000- 1 [PX_TAG_ARRAY_NAME]|A",
                       "CTR0001-ARY0000-LD0001- 2 [PX_TAG_LDRIVE_NAME]|2|" + FormatSizeText(4096) + "|[PX_TAG_RAID5]",
                       "CTR0001-ARY0000-PHY0005- 3 [PX_TAG_PDRIVE_NAME]|[PX_TAG_UNKNOWN_SIZE]|"
                       "[PX_TAG_PORT]1[PX_TAG_COLON][PX_TAG_SCSI_ID]5",
                       "CTR0001-PHY0006- 6 [PX_TAG_PDRIVE_NAME_UNASSIGNED]|[PX_TAG_UNKNOWN_SIZE]|"
                       "[PX_TAG_BOX]B 1[PX_TAG_COLON][PX_TAG_BAY]7",
                       "CTR0001-TAPE0002- 5 [PX_TAG_TAPE_DRIVE_NAME]|2|3",
                       "CTR0001-SWTH0001- 7 [PX_TAG_SWITCH_NAME]|sw",
                       "CTR0001-ARY0000- 4 [PX_TAG_UNUSED_SPACE_NAME]|" + FormatSizeText(2048),
                       "W1 undefined W1 [PX_TAG_LOCAL]",
                       "choices RAID0 true",
                       "rows [PX_TAG_SCSI_ID]5, ([PX_TAG_FAILED])<br>",
                       "failed [PX_TAG_BOX]B 1[PX_TAG_COLON][PX_TAG_BAY]7, ([PX_TAG_FAILED])",
                   }))
        << out.script;
}

}  // namespace
