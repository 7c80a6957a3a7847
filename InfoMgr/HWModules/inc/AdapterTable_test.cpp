// Controller numbers with gaps still give one index per existing controller.
#include "AdapterTable.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace vlm::ciss {
namespace {

TEST(AdapterTable, ExistingControllersTakeConsecutiveIndices) {
    struct Case {
        const char* name;
        std::set<int> present;
        std::vector<int> indices;  // the table's leading entries
    };
    const Case cases[] = {
        {"c0 and c2 without c1", {0, 2}, {0, 2}},
        {"no c0", {3}, {3}},
        {"none", {}, {}},
        {"the last number", {31}, {31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdapterTable table;
        table.fill(7);
        EXPECT_EQ(FillAdapterTable(table, [&](int n) { return c.present.count(n) != 0; }), int(c.indices.size()));
        for (size_t i = 0; i < table.size(); ++i)
            EXPECT_EQ(table[i], i < c.indices.size() ? c.indices[i] : -1) << "index " << i;
    }
}

}  // namespace
}  // namespace vlm::ciss
