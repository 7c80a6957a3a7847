// The sizes a controller derives for a logical drive.
#include "ConfigBlock.h"

#include <gtest/gtest.h>

namespace vlmsim::config {
namespace {

TEST(ConfigBlock, SizePerDriveIsWholeStripesPerDataDrive) {
    struct Case {
        int raid, stripe;
        uint64_t size;
        int drives;
        uint64_t expected;
    };
    const Case cases[] = {
        {3, 32, 960, 4, 320},                          // RAID 5, three data drives, whole stripes
        {3, 32, 1000, 4, 352},                         // rounded up to the next stripe
        {2, 128, 1000, 2, 1000},                       // RAID 1: one data drive keeps the partial stripe
        {0, 32, 1024, 2, 512},   {5, 16, 320, 6, 80},  // double parity over six: four data drives
        {4, 32, 1000, 3, 352},                         // a code that is no level: every drive counts
        {0, 0, 1000, 2, 0},                            // no stripe size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "raid " << c.raid << " size " << c.size);
        EXPECT_EQ(SizePerDrive(c.raid, uint32_t(c.stripe), c.size, c.drives), c.expected);
    }
}

TEST(ConfigBlock, DataDriveCountRefusesWhatALevelCannotBuild) {
    struct Case {
        int raid, drives, expected;
    };
    const Case cases[] = {{0, 1, 1}, {1, 2, 0}, {1, 3, 2}, {2, 3, 0}, {2, 4, 2},
                          {3, 2, 0}, {3, 5, 4}, {5, 3, 0}, {5, 4, 2}, {6, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "raid " << c.raid << " drives " << c.drives);
        EXPECT_EQ(DataDriveCount(c.raid, c.drives), c.expected);
    }
}

TEST(ConfigBlock, LargeVolumeSizeComesFromTheFlaggedField) {
    Bytes block(kConfigSize, 0);
    block[kCylinders] = 10;
    block[kHeads] = 64;
    block[kSectorsPerTrack] = 32;
    EXPECT_EQ(RequestedSize(block), 10u * 64 * 32);
    PutLe64(&block[kBigBlocks], kGeometryLimit + 1);
    EXPECT_EQ(RequestedSize(block), 10u * 64 * 32);  // flag clear: the geometry counts
    block[kBigValid] = 1;
    EXPECT_EQ(RequestedSize(block), kGeometryLimit + 1);
}

TEST(ConfigBlock, DrivesMapByTheControllersTargetsPerBus) {
    Controller narrow;
    narrow.targets = 7;
    Controller wide;
    wide.targets = 12;
    const std::vector<std::pair<int, int>> drives = {{0, 2}, {1, 3}};
    Bytes a(kConfigSize, 0), b(kConfigSize, 0);
    PutMapDrives(a, narrow, drives, false);
    PutMapDrives(b, wide, drives, true);
    EXPECT_EQ(GetLe32(&a[kDriveMap]), 1u << 2 | 1u << 10);
    EXPECT_EQ(b[kBigSpareMap], 1 << 2);
    EXPECT_EQ(b[kBigSpareMap + 2], 1 << 3);  // position 19
    EXPECT_EQ(MapDrives(a, narrow, false), drives);
    EXPECT_EQ(MapDrives(b, wide, true), drives);
}

}  // namespace
}  // namespace vlmsim::config
