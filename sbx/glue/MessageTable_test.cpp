// The message table: its rows and the empty text of a missing id.
#include "glue/MessageTable.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks the table's shape first and then chosen texts, including ids that have none. The numbers
// agree: 2000 to 2073 spans 74 ids, five of them are unused, and 1013 brings the total to 70.
TEST(MessageTableTest, HoldsSeventyRowsWithUniqueIds) {
    EXPECT_EQ(MessageRows().size(), 70u);
    std::set<int> ids;
    for (const IdText& row : MessageRows()) {
        EXPECT_TRUE(ids.insert(row.id).second) << row.id;
        EXPECT_TRUE(row.id == 1013 || (row.id >= 2000 && row.id <= 2073)) << row.id;
    }
}

// The missing ids sit at the edges: 2057 opens the gap, while 1999 and 2074 lie just outside the
// range. Exact comparison also guards the trailing blanks and the carriage return in 1013.
TEST(MessageTableTest, AnswersTextsByteForByteAndEmptyForMissingIds) {
    struct Case {
        int id;
        const char* expected;
    } cases[] = {
        {2000, "Invalid Action"},
        {2073, "Cannot change Resource Volume Owner"},
        {1013, "HTTP Server failed to start\r\nError Code: %d"},
        {2053, "Too many coinciding expansion,migration, or extension operations"},
        {2036, "Controller: "},
        {2037, "Array: "},
        {2038, "Logical Drive: "},
        {2043, "ERROR: "},
        {2039, "Failure opening capture file '%s'"},
        {2055, "Invalid ClearConfigurationWithDataLoss parameter"},
        {2062, "Controller does not support Raid Array Id"},
        {2056, "More than one section names Controller '%s'"},
        {2057, ""},
        {1999, ""},
        {2074, ""},
        {0, ""},
        {kMessageServerStartFailed, "HTTP Server failed to start\r\nError Code: %d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(GetMessageText(c.id), c.expected);
    }
}

}  // namespace
