// The logical-drive and physical-drive fields on the simulated controllers:
// every configuration field at its offset and width, what a sent
// configuration carries, the drive bitmaps written back, a new drive's
// values, the enclosure position, the drive order and the status faults.
#include <cstring>
#include <string>

#include "AtomChain.h"
#include "ChainMachine.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "atoms/LogicalDriveStatusFields.h"
#include "atoms/PhysicalDriveFields.h"

namespace {

using Caches = std::vector<std::unique_ptr<QCache>>;
using ByteString = std::string;

using ::ValueBytes;
// Adds DiskGeometry to the ValueBytes overloads. The using-declaration above is needed because
// this declaration would otherwise hide the global ones, and the tests call ValueBytes for both
// kinds of value.
ByteString ValueBytes(const DiskGeometry& value) {
    return ByteString(reinterpret_cast<const char*>(value.GetBytes()), DiskGeometry::kSize);
}

// The configuration block as the controller answers it, read beside the cache.
ByteString ConfigurationBlock(QCache& cache, uint8_t drive) {
    // The command runs on an executor of the cache and not through an atom, so the result shows
    // what the controller holds even while the cache carries changes not yet sent.
    // SetFieldsReachTheSentConfiguration depends on that difference.
    CommandExecutor executor = cache.GetExecutor();
    QCmdSetLogDrvConfig command(drive);
    executor.Read(command);
    EXPECT_FALSE(executor.HasFaults());
    QBasicBuffer bytes(QCmdSetLogDrvConfig::kLength);
    // Puts the cursor at byte 0 so that the copy covers the block from its start and offsets in
    // the returned string equal offsets in the block.
    command.SetCursor(0).Get(bytes);
    return ByteString(reinterpret_cast<const char*>(bytes.GetData()), QCmdSetLogDrvConfig::kLength);
}

// The block of the last set-configuration (0x51) the journal shows.
ByteString SentConfiguration(const std::vector<std::string>& lines) {
    ByteString block;
    for (SentCommand& sent : SentCommands(lines)) {
        // Only BMIC writes with code 0x51 count. A later match replaces an earlier one, and with
        // no match the block stays empty, which the caller notices by its size check.
        if (!sent.bmic || !sent.write || sent.code != 0x51) continue;
        // Pads a shorter record with zeros and cuts a longer one, so a block that was found has
        // 512 bytes and the fixed offsets the test reads, up to 228, lie inside it.
        sent.data.resize(512, 0);
        block.assign(sent.data.begin(), sent.data.end());
    }
    return block;
}

// Ties a field's place in the configuration block to a function that reads it through its atom.
// Since the function returns bytes, one loop can compare fields of different value types.
struct Field {
    const char* name;
    int offset;
    int width;
    std::function<ByteString(uint8_t)> read;
};

// Fits atoms whose value fills whole bytes at kOffset. The lambda builds the atom anew for each
// read, so a row holds no value from an earlier drive.
template <class Atom>
Field Whole(const char* name) {
    using T = typename Atom::ValueType;
    int width = kFieldWidth<T>;
    // A STRUCT gets its length from its constructor and not from its type, so the width is given
    // by hand; the drive maps read this way are 16 bytes long.
    if constexpr (std::is_same_v<T, STRUCT>) width = 16;
    return {name, Atom::kOffset, width, [](uint8_t drive) { return ValueBytes(Atom(drive, nullptr).Value()); }};
}

// Two rows are written out instead of using Whole: the geometry, a DiskGeometry over the 16 bytes
// at offset 30, and the flag in bit 0 of byte 87, which the test must mask before comparing.
const Field kConfigurationFields[] = {
    Whole<ConfigSignatureAtom>("cfg_sig"),
    Whole<CompatPortAtom>("compat_port"),
    Whole<DataDistributionModeAtom>("data_dist_mode"),
    Whole<ControllerDriveCountAtom>("ctlr_phys_drv"),
    Whole<LogicalDriveDriveCountAtom>("log_unit_phys_drv"),
    Whole<RaidCodeAtom>("RAID code"),
    Whole<RedundantDrivesAtom>("redundant_drvs"),
    Whole<BigBlocksOnVolumeAtom>("big_blks_on_vol"),
    {"drv", 30, 16, [](uint8_t drive) { return ValueBytes(QLogicalDriveGeometryAtom(drive, nullptr).Value()); }},
    Whole<DataDriveMaskAtom>("drv_asgn_map"),
    Whole<StripeSizeAtom>("dist_factor"),
    Whole<SpareDriveMaskAtom>("spare_asgn_map"),
    Whole<GeometryCodeAtom>("os"),
    Whole<ExtraInfoAtom>("extra_info"),
    Whole<DataOffsetAtom>("data_offs"),
    Whole<ParityShiftFactorAtom>("parity_shift_fact"),
    Whole<BlocksOnVolumeAtom>("blks_on_vol"),
    Whole<BlocksPerDriveAtom>("blks_per_drv"),
    Whole<VersionMajorAtom>("sysmodel_version_major"),
    Whole<VersionMinorAtom>("sysmodel_version_minor"),
    Whole<FirstDefaultAtom>("scratch byte 2"),
    Whole<SecondDefaultAtom>("scratch byte 3"),
    Whole<ThirdAndFourthDefaultAtom>("scratch byte 4"),
    {"big_blks_on_vol_valid", 87, 1,
     [](uint8_t drive) { return ValueBytes(BigBlocksValidAtom(drive, nullptr).Value()); }},
    Whole<BigDataDriveMapAtom>("big_drv_map"),
    Whole<BigSpareDriveMapAtom>("big_spare_map"),
    Whole<SnapshotSourceVolumeAtom>("ss_source_vol"),
    Whole<SnapshotVolumeTypeAtom>("ss_vol_type"),
};

using DriveBlockAtom = QLogicalDriveStructureDataAtom<STRUCT, 16, QCmdSetLogDrvConfig, 30>;

// A controller with seven targets per bus and one logical drive.
const char kPlainController[] = R"(
[controller 0]
pci = bus=6 devfn=0x00 slot=2
firmware = "2.84"
buses = 2
targets = 7
drive = bus=0 target=0 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT00017" firmware="HPB7"
drive = bus=0 target=1 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT00118" firmware="HPB7"
drive = bus=1 target=2 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT00219" firmware="HPB7"
logical = number=0 raid=2 drives=0:0,0:1 stripe=32 size=20480
)";

// Extended targets; drives in enclosures, three of them under a RAID 5.
const char kEnclosureController[] = R"(
[controller 0]
pci = bus=6 devfn=0x00 slot=2
firmware = "2.84"
buses = 2
targets = 16
drive = bus=0 target=0 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT00017" firmware="HPB7" box=255 bay=3
drive = bus=0 target=1 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT00118" firmware="HPB7" box=1 bay=5
drive = bus=0 target=2 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT00219" firmware="HPB7" box=1 bay=255
drive = bus=1 target=0 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT01017" firmware="HPB7"
logical = number=0 raid=3 drives=0:1,0:2,1:0 stripe=32 size=204800
)";

class DriveFieldsTest : public AtomChainTest {
protected:
    void SetUp() override {
        AtomChainTest::SetUp();
        example_ = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test here
        // goes on with an empty machine text.
        ASSERT_FALSE(example_.empty());
    }
    std::string example_;
};

// Reads each field in two ways, through its atom and out of the block fetched directly, and
// requires the same bytes. The two logical drives differ in RAID code, stripe size and drive
// count, so an atom that ignored its drive number would be noticed.
TEST_F(DriveFieldsTest, EveryConfigurationFieldReadsTheControllersBytes) {
    WithCaches(example_, 1, [](Caches& caches) {
        for (uint8_t drive : {uint8_t{0}, uint8_t{1}}) {
            SCOPED_TRACE(int(drive));
            const ByteString block = ConfigurationBlock(*caches[0], drive);
            // The described drive reached the block.
            EXPECT_EQ(RaidCodeAtom(drive, nullptr).Value(), drive == 0 ? 3 : 2);
            EXPECT_EQ(StripeSizeAtom(drive, nullptr).Value(), drive == 0 ? 32 : 128);
            EXPECT_NE(BlocksPerDriveAtom(drive, nullptr).Value(), 0ul);
            for (const Field& field : kConfigurationFields) {
                SCOPED_TRACE(field.name);
                ByteString expected = block.substr(field.offset, field.width);
                // The flag is only bit 0 of this byte, so the other bits are masked out of the
                // expected value: a byte of 0x03 would be compared as 1.
                if (field.offset == 87) expected = std::string(1, char(expected[0] & 1));
                EXPECT_EQ(field.read(drive), expected);
            }
            const DataDrivesBitmap data(drive, caches[0].get());
            EXPECT_EQ(data.Count(), drive == 0 ? 3u : 2u);
            // Test takes a bus and a target, so logical drive 0 must contain bus 0 target 0 and
            // logical drive 1 must contain bus 1 target 0.
            EXPECT_TRUE(data.Test(drive, 0));
        }
    });
}

// Follows values through three stages: assigned through atoms they land in the cache, the
// controller's own block stays as it was, and SendSetLogDrvConfig then sends the cached block,
// whose bytes are checked at fixed offsets.
TEST_F(DriveFieldsTest, SetFieldsReachTheSentConfiguration) {
    WithCaches(example_, 1, [this](Caches& caches) {
        QCache* cache = caches[0].get();
        const uint8_t drive = 1;
        DiskGeometry geometry = QLogicalDriveGeometryAtom(drive, cache).Value();
        EXPECT_EQ(ValueBytes(geometry), ConfigurationBlock(*cache, drive).substr(30, 16));
        geometry.Set(255, 63, 3000);
        QLogicalDriveGeometryAtom(drive, cache) = geometry;
        // Reads the same 16 bytes through a plain structure atom at offset 30, which shows that
        // the geometry atom wrote into the cached block that other atoms share.
        EXPECT_EQ(ValueBytes(DriveBlockAtom(drive, cache).Value()), ValueBytes(geometry));

        ConfigSignatureAtom(drive, cache) = 0xA1B2C3D4ul;
        GeometryCodeAtom(drive, cache) = static_cast<unsigned short>(0x0203);
        ExtraInfoAtom(drive, cache) = static_cast<unsigned char>(0x47);
        VersionMajorAtom(drive, cache) = static_cast<unsigned char>(4);
        FirstDefaultAtom(drive, cache) = static_cast<unsigned char>(0x11);
        // WithThirdDefault places 5 in the low bits and keeps 0x18, so byte 86 must go out as
        // 0x1D.
        ThirdAndFourthDefaultAtom(drive, cache) = WithThirdDefault(0x18, 5);
        SnapshotSourceVolumeAtom(drive, cache) = static_cast<unsigned char>(0);
        SnapshotVolumeTypeAtom(drive, cache) = kSnapshotSourceVolume;
        BigBlocksValidAtom(drive, cache) = static_cast<unsigned char>(1);
        EXPECT_EQ(ReportedGeometryCode(GeometryCodeAtom(drive, cache).Value(), ExtraInfoAtom(drive, cache).Value()),
                  0x0203);
        // Nothing reached the controller yet.
        EXPECT_NE(ConfigurationBlock(*cache, drive).substr(62, 2), ValueBytes(static_cast<unsigned short>(0x0203)));

        cache->SendSetLogDrvConfig(drive);
        const ByteString sent = SentConfiguration(JournalLines());
        ASSERT_EQ(sent.size(), 512u);
        EXPECT_EQ(sent.substr(0, 4), ValueBytes(0xA1B2C3D4u));
        EXPECT_EQ(sent.substr(30, 16), ValueBytes(geometry));
        EXPECT_EQ(sent.substr(62, 2), ValueBytes(static_cast<unsigned short>(0x0203)));
        EXPECT_EQ(uint8_t(sent[65]), 0x47);
        EXPECT_EQ(uint8_t(sent[82]), 4);
        EXPECT_EQ(uint8_t(sent[84]), 0x11);
        EXPECT_EQ(uint8_t(sent[86]), 0x1D);
        EXPECT_EQ(uint8_t(sent[87]) & 1, 1);
        EXPECT_EQ(uint8_t(sent[228]), 0x80);
        EXPECT_EQ(sent.substr(50, 2),
                  ValueBytes(static_cast<unsigned short>(128)));  // untouched fields go back as read
    });
}

// Store writes the spares in the form that fits the controller: the byte map when targets are
// extended, the spare mask when there are seven per bus. The fields hold other values beforehand,
// so one that was cleared can be told from one left alone.
TEST_F(DriveFieldsTest, StoringTheSpareDrives) {
    struct Case {
        const char* name;
        std::string machine;
        // The stored drive is bus 1 target 2. With seven targets per bus its position is 1 x 7 + 2
        // = 9, hence bit 9; with extended targets the mask must become 0.
        unsigned long spareMask;  // expected spare_asgn_map
        bool extended;
    };
    const Case cases[] = {
        {"extended targets: both masks 0, the byte map written", example_, 0, true},
        {"seven targets: only the spare mask", "[machine]\n" + std::string(kPlainController), 1ul << 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WithCaches(c.machine, 1, [&](Caches& caches) {
            QCache* cache = caches[0].get();
            const uint8_t drive = 0;
            const unsigned char pattern[16] = {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,
                                               0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5};
            BigSpareDriveMapAtom(drive, cache) = STRUCT(pattern, 16);
            SpareDriveMaskAtom(drive, cache) = 0xFFul;
            const unsigned long dataMask = 0x3;
            DataDriveMaskAtom(drive, cache) = dataMask;
            SpareDrivesBitmap spares(drive, cache);
            // The bitmap starts from the fields patterned above, so without Clear their bits would
            // be stored together with the one drive set here.
            spares.Clear();
            spares.Set(1, 2);
            spares.Store();
            EXPECT_EQ(SpareDriveMaskAtom(drive, cache).Value(), c.spareMask);
            if (c.extended) {
                EXPECT_EQ(DataDriveMaskAtom(drive, cache).Value(), 0ul);
                // Position 18 is 2 x 8 + 2, so it falls in byte 2 as bit 2. The remaining bytes
                // must be zero, which shows that nothing of the 0xA5 pattern survives Store.
                STRUCT map(16);
                *map[2] = 0x04;  // position 1 x 16 + 2
                EXPECT_EQ(BigSpareDriveMapAtom(drive, cache).Value(), map);
            } else {
                EXPECT_EQ(DataDriveMaskAtom(drive, cache).Value(), dataMask);
                EXPECT_EQ(BigSpareDriveMapAtom(drive, cache).Value(), STRUCT(pattern, 16));
            }
            // A second bitmap built from the stored fields must give back the same drive. In the
            // seven-target case the byte map still holds 0xA5, so a count of 1 shows that the mask
            // is read there and the map ignored.
            const SpareDrivesBitmap again(drive, cache);
            EXPECT_EQ(again.Count(), 1u);
            EXPECT_TRUE(again.Test(1, 2));
        });
    }
}

// Two fields get non-zero values first, so the zeros read after WriteNewDriveFields show that it
// resets them. The 32 passed in must come back as the stripe size.
TEST_F(DriveFieldsTest, ANewDriveReadsBackItsValues) {
    WithCaches(example_, 1, [](Caches& caches) {
        QCache* cache = caches[0].get();
        const uint8_t drive = 5;
        RaidCodeAtom(drive, cache) = static_cast<unsigned char>(3);
        BlocksPerDriveAtom(drive, cache) = 1234ul;
        WriteNewDriveFields(drive, 32, cache);
        EXPECT_EQ(RaidCodeAtom(drive, cache).Value(), 0);
        EXPECT_EQ(GeometryCodeAtom(drive, cache).Value(), 0xFD00);
        EXPECT_EQ(StripeSizeAtom(drive, cache).Value(), 32);
        EXPECT_EQ(CompatPortAtom(drive, cache).Value(), 2);
        EXPECT_EQ(DataDistributionModeAtom(drive, cache).Value(), 2);
        EXPECT_EQ(ParityShiftFactorAtom(drive, cache).Value(), 4);
        EXPECT_EQ(BlocksPerDriveAtom(drive, cache).Value(), 0ul);
        EXPECT_TRUE(DataDrivesBitmap(drive, cache).IsEmpty());
        EXPECT_EQ(BigDataDriveMapAtom(drive, cache).Value(), STRUCT(16));
    });
}

// A position is known only if the drive has a box and a bay and its family reports positions. Box
// and bay are handed back as the drive gave them even when the position is not known.
TEST_F(DriveFieldsTest, PhysicalDriveFieldsAndTheEnclosurePosition) {
    struct Case {
        const char* name;
        uint8_t target;
        bool reports;
        unsigned char box, bay;
        bool known;
        int busReads;
    };
    // 255 stands for no box or no bay. No box, or a family that reports no positions, saves the
    // bus-parameter read; a drive with a box but no bay still costs one.
    const Case cases[] = {
        {"no box: no position and no bus-parameter read", 0, true, 255, 3, false, 0},
        {"a box whose bus reports bays", 1, true, 1, 5, true, 1},
        {"a box without a bay", 2, true, 1, 255, false, 1},
        {"a family that reports no positions reads no bus parameters", 1, false, 1, 5, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WithCaches("[machine]\n" + std::string(kEnclosureController), 1, [&](Caches& caches) {
            auto count = BoundPhysicalDriveAtom<DriveBlockCountAtom>(0, c.target);
            EXPECT_EQ(count.Value(), 71132960ul);
            EXPECT_EQ(BoundPhysicalDriveAtom<DriveBlockSizeAtom>(0, c.target).Value(), 512);
            EXPECT_TRUE(IsMakerDriveModel(BoundPhysicalDriveAtom<DriveModelAtom>(0, c.target).Value()));
            EXPECT_STREQ(BoundPhysicalDriveAtom<DriveFirmwareAtom>(0, c.target).Value().GetBuffer(), "HPB7    ");
            // Drops what the atoms above sent, so the count below covers only the commands of
            // EnclosurePositionOf.
            ClearJournal();
            const EnclosurePosition position = EnclosurePositionOf(0, c.target, c.reports, caches[0].get());
            EXPECT_EQ(position.box, c.box);
            EXPECT_EQ(position.bay, c.bay);
            EXPECT_EQ(position.known, c.known);
            EXPECT_EQ(CountBmic(JournalLines(), 0x65, false), c.busReads);
        });
    }
}

TEST_F(DriveFieldsTest, DriveOrderAndStatusFaults) {
    WithCaches("[machine]\n" + std::string(kEnclosureController), 1, [&](Caches& caches) {
        STRUCT identity(32);
        for (int i = 0; i < 32; ++i) *identity[static_cast<unsigned short>(i)] = static_cast<unsigned char>(i);
        EXPECT_EQ(DriveOrderAtom(caches[0].get()).Value(), identity);
        // The identity order, entry i holding i, must come without a command reaching this
        // controller.
        EXPECT_TRUE(JournalLines().empty());

        EXPECT_EQ(LogicalDriveStatusAtom(0, nullptr).Value(), 0);
        // This call and the next differ only in the second argument. With status 0 it decides
        // between no fault at all and the single fault 785.
        EXPECT_TRUE(LogicalDriveStatusFaults(0, true, kDataVolume, caches[0].get()).empty());
        EXPECT_EQ(LogicalDriveStatusFaults(0, false, kDataVolume, caches[0].get()), std::vector<int>{785});
        EXPECT_TRUE(FailedDrivesBitmap(0, caches[0].get()).IsEmpty());
        EXPECT_EQ(LogicalDriveStatusAtom(7, nullptr).Value(), 2);  // no drive at that number
        EXPECT_FALSE(IsAccessibleLogicalDriveStatus(LogicalDriveStatusAtom(7, nullptr).Value()));
    });
}

}  // namespace
