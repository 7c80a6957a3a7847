// Geometry: the worked fits, the record's bytes, the normalisation of codes
// and the bounds per code.
#include "values/DiskGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks how a size in sectors becomes a fixed-disk record, and which limits each geometry code
// imposes. The tables hold worked sizes: a fit rounds down to whole cylinders and reports the
// usable product, except that a size beyond the rows of a large code is reported whole with 65535
// cylinders. Other tests seed a record with Set, so a refused fit can be told from one that wrote
// something. The last ones check how codes map to the ones that carry rows, and the bounds over
// those rows.
TEST(DiskGeometryTest, FitTakesTheFirstRowThatYieldsAGeometry) {
    struct Case {
        uint32_t size;
        uint16_t code;
        unsigned heads, sectors, cylinders;
        uint32_t usable;
    };
    // With 255 heads and 32 sectors a cylinder holds 8160 sectors, so 20000000 gives 2450 whole
    // cylinders and 2450 x 8160 = 19992000 usable. 600000000 exceeds 8160 x 65535 = 534765600, so
    // 63 sectors are needed: 16065 per cylinder, 37348 cylinders.
    const Case cases[] = {
        {20000000, 0xFD00, 255, 32, 2450, 19992000},
        {600000000, 0xFD00, 255, 63, 37348, 599995620},    // beyond the 32-sector row
        {2000000000, 0xFD00, 255, 63, 65535, 2000000000},  // beyond every row: the whole size
        {20000000, 0xFE00, 255, 63, 1244, 19984860},
        {1000003, 0x0200, 250, 50, 80, 1000000},
        {10000, 0x0200, 250, 40, 1, 10000},
        {2208, 0x0002, 23, 32, 3, 2208},
        {2208, 0x0001, 23, 32, 3, 2208},  // normalised to 0x0002
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " at " << std::hex << c.code);
        DiskGeometry record;
        EXPECT_EQ(record.FitSize(c.size, c.code), c.usable);
        EXPECT_EQ(record.GetHeads(), c.heads);
        EXPECT_EQ(record.GetSectors(), c.sectors);
        EXPECT_EQ(record.GetCylinders(), c.cylinders);
        // The sum is kept wider than a byte and reduced only at the end; the last byte of the
        // record brings it to a multiple of 256.
        unsigned sum = 0;
        for (int i = 0; i < DiskGeometry::kSize; ++i) sum += record.GetBytes()[i];
        EXPECT_EQ(sum % 256, 0u);
    }
}

TEST(DiskGeometryTest, NothingFitsLeavesTheRecordUntouched) {
    struct Case {
        uint32_t size;
        uint16_t code;
    };
    // 2207 is one sector below the minimum 23 x 32 x 3 = 2208 of code 0x0002, 0x0700 has no rows
    // for either a large or a tiny size, and 1 is below the 16320 that 0xFD00 needs.
    for (const Case& c : {Case{2207, 0x0002}, Case{20000000, 0x0700}, Case{1, 0x0700}, Case{1, 0xFD00}}) {
        SCOPED_TRACE(testing::Message() << c.size << " at " << std::hex << c.code);
        DiskGeometry record;
        // A non-zero record is needed here: on a fresh one, a fit that wrongly zeroed the bytes
        // would go unnoticed.
        record.Set(16, 32, 7);
        const std::vector<uint8_t> before(record.GetBytes(), record.GetBytes() + DiskGeometry::kSize);
        EXPECT_EQ(record.FitSize(c.size, c.code), 0u);
        EXPECT_EQ(std::vector<uint8_t>(record.GetBytes(), record.GetBytes() + DiskGeometry::kSize), before);
    }
}

TEST(DiskGeometryTest, RecordBytesOfTheMaxBootFit) {
    DiskGeometry record;
    for (int i = 0; i < DiskGeometry::kSize; ++i) EXPECT_EQ(record.GetBytes()[i], 0) << i;
    record.FitSize(20000000, 0xFE00);
    // 1244 cylinders are 0x04DC, stored low byte first at offsets 0 and 12. The first fifteen
    // bytes add up to 1284, which is 5 x 256 + 4, so the last byte must be 0xFC.
    const std::vector<uint8_t> expected = {0xdc, 0x04, 0xff, 0x00, 0x00, 0xff, 0xff, 0x00,
                                           0x08, 0x00, 0x00, 0x00, 0xdc, 0x04, 0x3f, 0xfc};
    EXPECT_EQ(std::vector<uint8_t>(record.GetBytes(), record.GetBytes() + DiskGeometry::kSize), expected);
    record.Set(8, 32, 0x12345);  // few heads: no control bit; cylinders keep their low 16 bits
    EXPECT_EQ(record.GetBytes()[8], 0);
    EXPECT_EQ(record.GetCylinders(), 0x2345);
}

TEST(DiskGeometryTest, FitKeepingHeadsAndSectors) {
    struct Case {
        const char* name;
        uint32_t size;
        uint16_t code;
        unsigned cylinders;
        uint32_t usable;
    };
    // A cylinder holds 255 x 63 = 16065 sectors, so 1000000 gives 62 cylinders. The third size is
    // one sector more than 1023 cylinders can hold, the most code 0x0200 allows.
    const Case cases[] = {
        {"within the rows", 1000000, 0x0200, 62, 255 * 63 * 62},
        {"beyond a large code", 2000000000, 0xFD00, 65535, 2000000000},
        {"beyond a small code keeps the record", 255 * 63 * 1023 + 1, 0x0200, 500, 255 * 63 * 500},
        {"no rows keeps the record", 1000000, 0x0700, 500, 255 * 63 * 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskGeometry record;
        // The 500 cylinders set here are what the refused cases must still show, and their result
        // is the size of that kept geometry, not 0.
        record.Set(255, 63, 500);
        EXPECT_EQ(record.FitSizeKeepingHeadsAndSectors(c.size, 255, 63, c.code), c.usable);
        EXPECT_EQ(record.GetCylinders(), c.cylinders);
        EXPECT_EQ(record.GetHeads(), 255);
        EXPECT_EQ(record.GetSectors(), 63);
    }
}

TEST(DiskGeometryTest, NormalisationOfCodes) {
    struct Case {
        uint16_t code;
        uint16_t normalized;
    };
    // An odd code can fall back to the even one below it (0x0207 to 0x0206), but the 0x05 and 0x04
    // families have their own targets. The low byte is dropped for 0xFD12 and 0x7F55, and codes
    // without a family end at 0xFF00.
    const Case cases[] = {{0x0001, 0x0002}, {0x0103, 0x0100}, {0x0102, 0x0102}, {0x0207, 0x0206}, {0x0201, 0x0200},
                          {0x0500, 0x0501}, {0x0504, 0x0502}, {0x05FF, 0x0502}, {0x0700, 0xFF00}, {0x8000, 0xFF00},
                          {0xFD12, 0xFD00}, {0x7F00, 0x7F00}, {0x7F55, 0x7F00}, {0x0400, 0x0403}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_EQ(NormalizeGeometryCode(c.code), c.normalized);
    }
}

TEST(DiskGeometryTest, KnownCodesAndTheirFamilies) {
    EXPECT_TRUE(HasGeometryRows(0x0500));  // reached only here: it normalises to 0x0501
    EXPECT_FALSE(HasGeometryRows(0x0001));
    // No row carries 0x0001 itself; it is known because it normalises to 0x0002, which has rows.
    EXPECT_TRUE(IsKnownGeometryCode(0x0001));
    EXPECT_FALSE(IsKnownGeometryCode(0x0700));
    EXPECT_EQ(GetGeometryCodeFamily(0x05FF), 0x0500);
    // The iterator stops at kGeometryRowCount, so a change to the number of rows must be made here
    // as well.
    int rows = 0;
    for (GeometryRowIterator it; it.IsValid(); it.Next()) ++rows;
    EXPECT_EQ(rows, 38);
}

TEST(DiskGeometryTest, BoundsPerCode) {
    struct Case {
        uint16_t code;
        uint32_t maximumSize, minimumSize;
        uint16_t maximumCylinders, minimumCylinders;
    };
    // 1052819775 is 255 x 63 x 65535 and 16434495 is 255 x 63 x 1023. The minimum 16320 is 255 x
    // 32 x 2, and 32130 is 255 x 63 x 2. Without rows the bounds are inverted, the minimum above
    // the maximum, so no size lies between them.
    const Case cases[] = {
        {0x0002, 1052819775, 2208, 65535, 2},   {0x0200, 16434495, 1, 1023, 1},
        {0xFD00, 4294967295u, 16320, 65535, 2}, {0xFE00, 4294967295u, 32130, 65535, 2},
        {0x0700, 0, 4294967295u, 0, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_EQ(GetMaximumGeometrySize(c.code), c.maximumSize);
        EXPECT_EQ(GetMinimumGeometrySize(c.code), c.minimumSize);
        EXPECT_EQ(GetMaximumCylinders(c.code), c.maximumCylinders);
        EXPECT_EQ(GetMinimumCylinders(c.code), c.minimumCylinders);
    }
}

}  // namespace
