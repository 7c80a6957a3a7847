// Size texts of logical sizes and drive capacities, and the sector conversions.
#include "glue/SizeTexts.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Joins a number text, padding included, to its unit, so the cases check the blanks and the markup
// exactly.
std::string Text(const char* number, std::string_view unit) { return std::string(number) + std::string(unit); }

// One kilobyte is 2 sectors and one megabyte 2048, and remainders are dropped: 3 sectors give 1
// KB, 4095 give 1 MB. Kilobytes are padded on the right and megabytes on the left to six places; a
// longer number such as 4294967296 widens the text and shows that the count isn't held in 32 bits.
TEST(SizeTextsTest, LogicalSizesUseKilobytesUpTo2048SectorsAndMegabytesAbove) {
    struct Case {
        std::uint64_t sectors;
        std::string expected;
    } cases[] = {
        {0, Text("0   ", kKilobyteUnitText)},
        {1, Text("0   ", kKilobyteUnitText)},
        {2, Text("1   ", kKilobyteUnitText)},
        {3, Text("1   ", kKilobyteUnitText)},
        {2048, Text("1024 ", kKilobyteUnitText)},
        {2049, Text("     1 ", kMegabyteUnitText)},
        {409600, Text("   200 ", kMegabyteUnitText)},
        {4095, Text("     1 ", kMegabyteUnitText)},
        {(1ull << 32) * 2048, Text("4294967296 ", kMegabyteUnitText)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sectors);
        EXPECT_EQ(FormatSizeText(c.sectors), c.expected);
    }
}

// A listed count gives its marketed text without leading blanks, and one sector more or less falls
// back to the computed size. 8380080 * 512 is 4290600960 bytes, which cuts to 4.2 GB where the
// list says 4.3. Gigabytes begin at 1000000000 bytes: 1953125 sectors reach that exactly, 1953124
// stay at 999 MB.
TEST(SizeTextsTest, DriveCapacitiesAreNominalOnlyForExactCountsElseDecimal) {
    struct Case {
        std::uint64_t sectors;
        std::string expected;
    } cases[] = {
        {8380080, Text("4.3 ", kGigabyteUnitText)},     {8380081, Text("   4.2 ", kGigabyteUnitText)},
        {636508, Text("330 ", kMegabyteUnitText)},      {644700, Text("330 ", kMegabyteUnitText)},
        {636509, Text("   325 ", kMegabyteUnitText)},   {1091000, Text("550 ", kMegabyteUnitText)},
        {2042808, Text("1.05 ", kGigabyteUnitText)},    {4110000, Text("2.1 ", kGigabyteUnitText)},
        {17765332, Text("9.1 ", kGigabyteUnitText)},    {0, Text("     0 ", kMegabyteUnitText)},
        {1953125, Text("   1.0 ", kGigabyteUnitText)},  {1953124, Text("   999 ", kMegabyteUnitText)},
        {35564453, Text("  18.2 ", kGigabyteUnitText)}, {19531250000, Text("10000.0 ", kGigabyteUnitText)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sectors);
        EXPECT_EQ(FormatPhysicalDriveSizeText(c.sectors), c.expected);
    }
    // Called directly, the decimal form passes over the marketed sizes, so 8380080 reads 4.2 here
    // and 4.3 through the list.
    EXPECT_EQ(FormatDecimalSize(1953124), Text("   999 ", kMegabyteUnitText));
    EXPECT_EQ(FormatDecimalSize(8380080), Text("   4.2 ", kGigabyteUnitText));
    EXPECT_EQ(NominalDriveSizeText(8380080), Text("4.3 ", kGigabyteUnitText));
    EXPECT_EQ(NominalDriveSizeText(8380079), std::nullopt);
}

// 1.75 KB is 3.5 sectors and gives 3. The upper bound for 100 MB is 100 * 2048 + 2047 = 206847,
// one sector short of 101 MB. NaN and values too large need defined answers because C++ leaves the
// cast of such a double to an integer undefined.
TEST(SizeTextsTest, ConversionsCutTowardZeroAndNegativesGiveZero) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* what;
        std::uint64_t got;
        std::uint64_t expected;
    } cases[] = {
        {"sectors to KB", SectorsToKilobytes(5), 2},
        {"KB", KilobytesToSectors(1.75), 3},
        {"MB", MegabytesToSectors(1.5), 3072},
        {"MB upper bound", MegabytesToSectorsUpperBound(100), 206847},
        {"GB", GigabytesToSectors(2), 4194304},
        {"TB", TerabytesToSectors(0.5), 1073741824},
        {"negative KB", KilobytesToSectors(-1), 0},
        {"negative MB", MegabytesToSectors(-0.5), 0},
        {"negative GB", GigabytesToSectors(-3), 0},
        {"negative TB", TerabytesToSectors(-1e300), 0},
        {"not a number", MegabytesToSectors(std::numeric_limits<double>::quiet_NaN()), 0},
        {"too large", TerabytesToSectors(1e300), kMax},
        {"upper bound of too large", MegabytesToSectorsUpperBound(1e300), kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
    EXPECT_DOUBLE_EQ(SectorsToMegabytes(3072), 1.5);
    EXPECT_DOUBLE_EQ(SectorsToGigabytes(3145728), 1.5);
    EXPECT_DOUBLE_EQ(SectorsToTerabytes(3221225472ull), 1.5);
}

}  // namespace
