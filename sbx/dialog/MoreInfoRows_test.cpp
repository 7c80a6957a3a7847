// The More Information summaries over a small focusable service: each
// summary as its parts, the filing by port, and where the focus is left.
#include "dialog/MoreInfoRows.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "common/ChoiceIds.h"
#include "glue/SizeTexts.h"
#include "dialog/testing/DialogFakes.h"
#include "dialog/testing/FocusableFake.h"

namespace {

using DialogTesting::FocusableFake;
using DialogTesting::ItemFixture;
using Keys = std::vector<std::string>;

// The key each focusable fake is created with; the drive summaries must bring the service back to
// it, the connection names must not.
const std::string kHome = "CTR0001-ARY0000-LD0001-";
// The page-text calls are spelled out here instead of built with PageTextCall, so a change in that
// call's form shows up as a failing test.
const std::string kBox = "LoadString(\"PX_TAG_BOX\")";
const std::string kColon = "LoadString(\"PX_TAG_COLON\")";
const std::string kBay = "LoadString(\"PX_TAG_BAY\")";
const std::string kScsi = "LoadString(\"PX_TAG_SCSI_ID\")";
const std::string kPort = "LoadString(\"PX_TAG_PORT\")";
// One part that already carries its inner quotes and plus signs: a comma literal, an opening
// parenthesis, the call and a closing parenthesis.
const std::string kFailed = "\", \"+\"(\"+LoadString(\"PX_TAG_FAILED\")+\")\"";

// The plus goes before a part once there is text, so a and b give a+b with none at either end.
std::string Join(const Keys& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "+") + part;
    return text;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Drives by key: box 1 bay 3 failed; SCSI id 5 at port 2 with a size; one
// at port 10; another at port 2; a box drive without a box text.
FocusableFake* MakeService() {
    auto* service = new FocusableFake(kHome);
    // This drive has no size (value 65), and its expected lines end in the failed mark where the
    // others show a size.
    service->items["CTR0001-PHY0001-"] = {.ints = {{82, Service::Choice::kYes}},
                                          .texts = {{32, "1"}, {30, "3"}, {34, "2"}}};
    service->items["CTR0001-PHY0002-"] = {.quads = {{65, 2048}}, .texts = {{210, "5"}, {34, "2"}}};
    // Port 10 against port 2 tells text order from number order: as text, 10 comes first.
    service->items["CTR0001-PHY0003-"] = {.quads = {{65, 4096}}, .texts = {{210, "7"}, {34, "10"}}};
    // Bay 4 is set but the box text 32 is not, so the location stops after the box label and the
    // bay is left out.
    service->items["CTR0001-PHY0004-"] = {
        .ints = {{82, Service::Choice::kYes}}, .quads = {{65, 2048}}, .texts = {{30, "4"}, {34, "2"}}};
    return service;
}

TEST(MoreInfoRows, DriveLocationRowsFileEachLineUnderItsPort) {
    auto* service = MakeService();
    const ServiceHandle handle(service);
    const std::string size2048 = Quoted(", ") + "+" + Quoted(FormatPhysicalDriveSizeText(2048));
    const std::string boxLine = Join({kBox, Quoted("1"), kColon, kBay, Quoted("3"), kFailed, Quoted("\n")});
    const std::string scsiLine = Join({kScsi, Quoted("5"), size2048, Quoted("\n")});
    const std::string noBoxLine = Join({kBox, size2048, Quoted("\n")});
    const std::string port10Line =
        Join({kScsi, Quoted("7"), Quoted(", "), Quoted(FormatPhysicalDriveSizeText(4096)), Quoted("\n")});

    // Text already filed under port 2 must stay in front, which shows that lines are added to a
    // row and do not replace it.
    PortRows rows{{"2", ProgramText("\"x\"")}};
    const Keys first{"CTR0001-PHY0001-"};
    WriteDriveLocationRows(rows, first.begin(), first.end(), handle);
    EXPECT_EQ(rows.at("2").Text(), "\"x\"+" + boxLine);

    rows.clear();
    // Port 10 stands between drives of port 2, so the check shows that a row keeps the order of
    // the keys.
    const Keys keys{"CTR0001-PHY0001-", "CTR0001-PHY0003-", "CTR0001-PHY0002-", "CTR0001-PHY0004-"};
    WriteDriveLocationRows(rows, keys.begin(), keys.end(), handle);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.begin()->first, "10");
    EXPECT_EQ(rows.at("10").Text(), port10Line);
    EXPECT_EQ(rows.at("2").Text(), Join({boxLine, scsiLine, noBoxLine}));
    EXPECT_EQ(service->CurrentFocus(), kHome);

    // Even with no drives to write, the focus is set back to the home key once, and the rows from
    // before stay.
    service->foci.clear();
    const Keys none;
    WriteDriveLocationRows(rows, none.begin(), none.end(), handle);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(service->foci, Keys{kHome});
}

TEST(MoreInfoRows, FailedDriveRowsLocateByPortAndScsiId) {
    auto* service = MakeService();
    const ServiceHandle handle(service);
    const Keys keys{"CTR0001-PHY0001-", "CTR0001-PHY0002-", "CTR0001-PHY0004-"};
    std::vector<JsText> out{ProgramText("kept")};
    WriteFailedDriveRows(std::back_inserter(out), keys.begin(), keys.end(), handle);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].Text(), "kept");
    EXPECT_EQ(out[1].Text(), Join({kBox, Quoted("1"), kColon, kBay, Quoted("3"), kFailed}));
    // Without a box the port is part of the text, since no row key names it here; there is no
    // closing line break either.
    EXPECT_EQ(out[2].Text(), Join({kPort, Quoted("2"), kColon, kScsi, Quoted("5"), Quoted(", "),
                                   Quoted(FormatPhysicalDriveSizeText(2048))}));
    EXPECT_EQ(out[3].Text(), Join({kBox, Quoted(", "), Quoted(FormatPhysicalDriveSizeText(2048))}));
    EXPECT_EQ(service->CurrentFocus(), kHome);

    service->foci.clear();
    const Keys none;
    WriteFailedDriveRows(std::back_inserter(out), none.begin(), none.end(), handle);
    EXPECT_EQ(out.size(), 4u);
    EXPECT_EQ(service->foci, Keys{kHome});
}

TEST(MoreInfoRows, ConnectionNameRowsQuoteTheNameAndStayOnTheLastAdapter) {
    auto* service = new FocusableFake(kHome);
    service->items["W1"] = {.texts = {{46, ""}}};
    service->items["W2"] = {.texts = {{46, "db host"}}};
    // A name that looks like a page-text call must come out as a quoted literal, not as a call the
    // browser would run.
    service->items["W3"] = {.texts = {{46, "LoadString(\"x\")"}}};
    const ServiceHandle handle(service);
    const Keys wwns{"W1", "W2", "W3"};
    std::vector<JsText> out;
    WriteConnectionNameRows(std::back_inserter(out), wwns.begin(), wwns.end(), handle);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].Text(), Join({Quoted("W1"), Quoted("("), "LoadString(\"PX_TAG_UNKNOWN_CHOICE\")", Quoted(")")}));
    EXPECT_EQ(out[1].Text(), Join({Quoted("W2"), Quoted("("), Quoted("db&nbsp;host"), Quoted(")")}));
    EXPECT_EQ(out[2].Text(), Join({Quoted("W3"), Quoted("("), Quoted("LoadString(&quot;x&quot;)"), Quoted(")")}));
    // The last adapter keeps the focus, and the empty range below must leave it there too.
    EXPECT_EQ(service->CurrentFocus(), "W3");

    const Keys none;
    WriteConnectionNameRows(std::back_inserter(out), none.begin(), none.end(), handle);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(service->CurrentFocus(), "W3");
}

TEST(MoreInfoRows, AServiceThatCannotBeFocusedWritesNoRow) {
    const ServiceHandle plain(new DialogTesting::FakeGetService);
    const Keys keys{"CTR0001-PHY0001-"};
    PortRows rows;
    std::vector<JsText> out;
    // The two ways to have nothing to focus: a service without the focus interface, and an empty
    // handle.
    for (const ServiceHandle& handle : {plain, ServiceHandle()}) {
        WriteDriveLocationRows(rows, keys.begin(), keys.end(), handle);
        WriteFailedDriveRows(std::back_inserter(out), keys.begin(), keys.end(), handle);
        WriteConnectionNameRows(std::back_inserter(out), keys.begin(), keys.end(), handle);
    }
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(out.empty());
}

}  // namespace
