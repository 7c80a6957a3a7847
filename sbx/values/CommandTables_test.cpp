// Command table records: comparison by count rows only.
#include "values/CommandTables.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandTablesTest, TablesCompareOnlyTheRowsWithinTheCount) {
    ACLEntriesData a, b;
    a.count = b.count = 2;
    a.rows[0].abNameA[0] = b.rows[0].abNameA[0] = 0x21;
    a.rows[5].bAccess = 1;  // beyond the count
    EXPECT_EQ(a, b);
    b.rows[1].bAccess = 1;
    EXPECT_NE(a, b);
    // Makes the rows identical again, so the count alone causes the next inequality.
    b = a;
    b.count = 3;
    EXPECT_NE(a, b);
}

TEST(CommandTablesTest, CountsAboveTheCapacityCompareOnlyTheRowsThatExist) {
    HostAttributesData a, b;
    // Far above the 127 rows that exist; without the bound in RowCount the comparison would read
    // past both tables.
    a.count = b.count = 0xFFFFFFFF;
    EXPECT_EQ(a.RowCount(), 127u);
    EXPECT_EQ(a, b);
}

TEST(CommandTablesTest, SixtyThreeNameRowsUse2018Bytes) {
    ConnectionNameWWNEntriesMap map;
    const auto* start = reinterpret_cast<const unsigned char*>(&map);
    // One past the last row: 2 count bytes plus 63 rows of 32 bytes give 2018, leaving 30 of the
    // 2048 bytes.
    const auto* afterRows = reinterpret_cast<const unsigned char*>(&map.rows[ConnectionNameWWNEntriesMap::kCapacity]);
    EXPECT_EQ(afterRows - start, 2018);
    map.count = 5;
    map.rows[0].name[0] = 'h';
    EXPECT_EQ(ConnectionNameWWNEntriesMap::Clear(map).count, 0);
    EXPECT_TRUE(map.rows[0].IsEmpty());
}

}  // namespace
