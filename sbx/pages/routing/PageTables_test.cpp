// The routing tables as data: the invariants the engine relies on, and the
// look-ups of the table's own cases.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "pages/routing/PageTables.h"
#include "pages/routing/TopDialog.h"

namespace {

// One pass over the page records checks each by itself and notes how many services each page id
// takes. Those counts are then compared with the creator table in both directions, so a page id
// added on one side alone fails here.
TEST(PageTables, KeepTheirInvariants) {
    const auto table = PageTable();
    // Fatal on a mismatch, because the next line reads record 0. Adding or removing a record means
    // changing this count too.
    ASSERT_EQ(table.size(), 172u);
    const PageRecord& empty = table[0];
    EXPECT_STREQ(empty.name, "");
    EXPECT_EQ(PageDescription(empty).GetSetServiceId(), 0);

    std::set<std::string> names;
    std::map<int, int> servicesOfPage;  // page id -> length of its service lists
    for (const PageRecord& record : table) {
        SCOPED_TRACE(record.name);
        // insert reports false for a name already seen. Look-up returns the first match, so a
        // second record of the same name could never be reached.
        EXPECT_TRUE(names.insert(record.name).second) << "twice";
        const PageDescription description(record);
        const std::vector<int> page = description.GetPageServiceIds();
        const std::vector<int> error = description.GetErrorServiceIds();
        // Nothing stands after the first 0 of a list.
        for (std::size_t i = page.size(); i < 6; ++i) EXPECT_EQ(record.pageServices[i], 0);
        // A list such as {12, 0, 21, 0, 0, 0} reads as one service, and the 21 at index 2 then
        // fails the check.
        for (std::size_t i = error.size(); i < 6; ++i) EXPECT_EQ(record.errorServices[i], 0);

        // A page id and a non-empty service list come together: a record has both or neither.
        EXPECT_EQ(!page.empty(), record.pageId != 0);
        if (!page.empty()) {
            const std::string name = record.name;
            EXPECT_EQ(page.front(), name == "CC-00" ? 17 : 12);
            if (name == "CC-00") {
                EXPECT_EQ(page, (std::vector<int>{17, 18}));
            }
            // emplace keeps the count of the first record with this page id, and later ones must
            // match it. Page id 17 is shared by lists {12, 17}, {12, 16} and {12, 14}: different
            // services, but two handles each time, as one creator row serves them all.
            const auto [it, inserted] = servicesOfPage.emplace(record.pageId, static_cast<int>(page.size()));
            EXPECT_EQ(it->second, static_cast<int>(page.size())) << "page id " << record.pageId;
        }
        EXPECT_EQ(error, record.errorPageId != 0 ? std::vector<int>{12} : std::vector<int>{});
        if (record.errorPageId != 0) {
            EXPECT_NE(FindErrorPageCreator(ErrorPageCreatorTable(), record.errorPageId), nullptr);
        }
        // Comparing addresses shows that the look-up returns the table's own element, not an equal
        // record elsewhere.
        EXPECT_EQ(FindPageRecord(record.name), &record);
    }
    for (const char* name : TagFlagPages()) EXPECT_TRUE(names.count(name)) << name;
    EXPECT_EQ(TagFlagPages().size(), 18u);

    // Every page id a record names has one creator row with the same count;
    // only the save page (60) has a row that no record names yet.
    std::vector<int> unnamed;
    for (const PageCreatorRow& row : PageCreatorTable())
        if (servicesOfPage.count(row.pageId) == 0) unnamed.push_back(row.pageId);
    // Fails as well once a record names page 60, so this expectation has to change together with
    // the table.
    EXPECT_EQ(unnamed, std::vector<int>{60});
    for (const auto& [pageId, services] : servicesOfPage) {
        const PageCreatorRow* row = FindPageCreator(PageCreatorTable(), pageId);
        ASSERT_NE(row, nullptr) << "page id " << pageId;
        EXPECT_EQ(row->services, services) << "page id " << pageId;
    }
    ASSERT_NE(FindPageCreator(PageCreatorTable(), 38), nullptr);
    EXPECT_NE(FindPageCreator(PageCreatorTable(), 38)->create, nullptr);

    std::vector<int> imageIds;
    for (const ImageCommandRow& row : ImageCommandTable()) {
        imageIds.push_back(row.commandId);
        EXPECT_NE(row.operation, nullptr);
    }
    EXPECT_EQ(imageIds, (std::vector<int>{47, 48, 46}));
}

TEST(PageTables, FindTheRecordsOfTheirCases) {
    struct Case {
        const char* name;
        bool found;
        int setService;
        std::vector<int> pageServices;
        int pageId;
        int errorPageId;
    };
    // The last two rows differ from "LB-01" only in case or by a trailing space, and must not be
    // found.
    const Case cases[] = {
        {"LB-01", true, 11, {12, 11, 11}, 26, 21},
        {"MOREINFO", true, 0, {12, 14, 21, 22}, 33, 21},
        {"MOREINFOMAIN", true, 0, {12, 14, 21, 22}, 33, 21},
        {"MOREINFODATA", true, 0, {12, 14, 21, 22}, 33, 21},
        {"EXPANSION-PROG", true, 0, {12, 14, 21, 22}, 33, 21},
        {"CRITICALERROR", true, 14, {}, 0, 0},
        {"OPERATIONFAILUREERROR", true, 14, {}, 0, 0},
        {"SBX-EXIT", true, 20, {}, 0, 0},
        {"DATA", true, 0, {12}, 19, 21},
        {"CLI_RVK_INPUT_CONFIG", true, 2, {12, 17}, 17, 20},
        {"AV-CONFIG", true, 14, {12, 23, 21, 14}, 25, 21},
        {"UB-CC-00", true, 0, {12, 16}, 17, 21},
        {"UB-CC-01", true, 15, {12, 16, 21, 15}, 38, 21},
        {"UB-CC-02", true, 14, {12, 14}, 17, 21},
        {"", true, 0, {}, 0, 0},
        {"lb-01", false, 0, {}, 0, 0},
        {"LB-01 ", false, 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PageRecord* record = TopDialogImpl::FindPage(c.name);
        ASSERT_EQ(record != nullptr, c.found);
        // Reached with null only when the case expects no record, since the assertion above ends
        // the test otherwise.
        if (record == nullptr) continue;
        const PageDescription description(*record);
        EXPECT_EQ(description.GetSetServiceId(), c.setService);
        EXPECT_EQ(description.GetPageServiceIds(), c.pageServices);
        EXPECT_EQ(description.GetPageId(), c.pageId);
        EXPECT_EQ(description.GetErrorPageId(), c.errorPageId);
    }
    // The empty name is a real key that yields record 0, not null.
    EXPECT_EQ(TopDialogImpl::FindPage(""), &PageTable()[0]);
}

}  // namespace
