// Logical drives on the simulated controllers through the real chain: a new
// drive's number and values, a drive sent and read back by another process,
// the boot-record tests and the signature blocks on seeded sectors.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "AtomChain.h"
#include "ChainMachine.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/arrays/ControllerValue.h"
#include "model/parts/LogicalDriveSignature.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/keys/QNumberSource.h"
#include "model/node/arrays/TestLogicalDriveContext.h"

namespace {

using Caches = std::vector<std::unique_ptr<QCache>>;
// The owner under which the number source counts uses. A test that needs another activation takes
// the next value.
constexpr uint16_t kStamp = 0x1234;
// Value-initialized, so it serves as the zeroed access list for a comparison by bytes.
const ACLEntriesData kNoAccessList{};

// A sector of the machine file: the tag at 0 and a marker byte at 100.
std::string SectorLine(int unit, uint32_t lba, const char* tag, int marker) {
    std::ostringstream line;
    line << "sector = unit=" << unit << " lba=" << lba << " data=";
    char hex[3];
    // The tag must have at least four characters; exactly four are written.
    for (int i = 0; i < 4; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(tag[i]));
        line << hex;
    }
    // Bytes 4 to 99 become 96 zero bytes, or 192 hex digits, which the erase test later expects to
    // find unchanged between tag and marker.
    for (int i = 4; i < 100; ++i) line << "00";
    std::snprintf(hex, sizeof hex, "%02x", marker);
    line << hex << "\n";
    return line.str();
}

// The first sector of a volume: the four partition types and the signature.
std::string BootSectorLine(int unit, unsigned char fourthType) {
    std::ostringstream line;
    line << "sector = unit=" << unit << " lba=0 data=";
    // Writes all 512 bytes, as the signature is in the last two.
    for (int i = 0; i < 512; ++i) {
        unsigned char byte = 0;
        // The partition table starts at byte 446 with entries of 16 bytes, and the type is byte 4
        // of an entry. The fourth entry therefore has its type at 446 + 48 + 4 = 498.
        if (i == 446 + 48 + 4) byte = fourthType;
        if (i == 510) byte = 0x55;
        if (i == 511) byte = 0xAA;
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        line << hex;
    }
    return line.str() + "\n";
}

// SCSI sector commands of the journal: operation code and block address.
struct SectorCommand {
    int code;
    uint32_t lba;
    bool operator==(const SectorCommand&) const = default;
};
std::vector<SectorCommand> SectorCommands(const std::vector<std::string>& lines) {
    std::vector<SectorCommand> commands;
    for (const std::string& line : lines) {
        // Journal lines without a command block are skipped; they cannot hold a sector command.
        const auto at = line.find(" cdb=");
        if (at == std::string::npos) continue;
        // Twenty hex digits are the ten bytes of a READ(10) or WRITE(10) command.
        const std::string cdb = line.substr(at + 5, 20);
        const int code = std::stoi(cdb.substr(0, 2), nullptr, 16);
        // 0x28 is READ(10) and 0x2A is WRITE(10). Other commands have their fields elsewhere and
        // must not reach the address parsing below.
        if (code != 0x28 && code != 0x2A) continue;
        // The block address is in bytes 2 to 5, highest byte first, which are the digits 4 to 11.
        // The digits 00000045 give sector 69.
        commands.push_back({code, static_cast<uint32_t>(std::stoul(cdb.substr(4, 8), nullptr, 16))});
    }
    return commands;
}

// Targets 0 to 2 of bus 0 as the drive's data drives.
void GiveFirstThreeDrives(QLogicalDrive& drive) {
    // The drive supplies the bitmap, so it fits its controller. Set takes the bus and then the
    // target, and nothing reaches the drive until the finished bitmap is handed back.
    QDriveBitmap drives = drive.NewControllerBitmap();
    drives.Set(0, 0);
    drives.Set(0, 1);
    drives.Set(0, 2);
    drive.SetDriveBitmap(drives);
}

class LogicalDriveChainTest : public AtomChainTest {
protected:
    void SetUp() override {
        AtomChainTest::SetUp();
        example_ = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
        ASSERT_FALSE(example_.empty());
    }
    // The scenario on the machine as the last one left it.
    void Again(const std::function<void(Caches&)>& scenario) {
        // Does not write a machine, so the new process sees what an earlier scenario or the test
        // itself left in the file.
        InChild([&] {
            QHostContext host;
            QBusInterface bus(host);
            Caches caches;
            caches.push_back(OpenCache(bus, 0));
            ASSERT_NE(caches.back(), nullptr);
            // Cleared after the cache is opened, so the journal then holds the scenario's own
            // commands without those of the start-up.
            ClearJournal();
            scenario(caches);
            QCurrentCache::Set(nullptr);
        });
    }
    // The controller's source is current, with these numbers in use.
    static void Activate(QLogicalDriveNumberSource& source, std::initializer_list<int> used) {
        // The owner is set first, as the uses below are entered under the same stamp. The source
        // must outlive its activation because QLogicalDrive keeps a pointer to it, so each test
        // clears that pointer at its end.
        source.SetOwner(kStamp);
        for (int number : used) source.Use(static_cast<uint8_t>(number), kStamp);
        QLogicalDrive::SetNumberSource(&source);
    }
    std::string example_;
    ControllerRaidTable table_;
};

// Builds a drive without giving a number and reads its values back through the atoms of the cache.
// A second group of checks follows RefreshAfterChange, which fills in the volume id and the last
// defaults.
TEST_F(LogicalDriveChainTest, ANewDriveTakesTheFirstFreeNumberAndTheNewValues) {
    WithCaches(example_, 1, [this](Caches& caches) {
        QCache* cache = caches[0].get();
        QLogicalDriveNumberSource source;
        // With 0 and 1 in use the first free number is 2, which the atoms below are then asked
        // about.
        Activate(source, {0, 1});
        // This constructor has no number argument and creates a drive; the one with a number, used
        // in other tests, opens the drive with that number.
        QLogicalDrive drive(LogicalDrivePathContext(cache), DKey(1), table_, false);
        ASSERT_TRUE(drive.IsValid());
        ASSERT_EQ(drive.GetNumber(), 2);
        const uint8_t n = 2;
        EXPECT_EQ(RaidCodeAtom(n, cache).Value(), 0);
        EXPECT_EQ(GeometryCodeAtom(n, cache).Value(), 0xFD00);
        EXPECT_EQ(StripeSizeAtom(n, cache).Value(), table_.GetDefaultStripeSize(0));
        EXPECT_TRUE(DataDrivesBitmap(n, cache).IsEmpty());
        EXPECT_EQ(CompatPortAtom(n, cache).Value(), 2);
        EXPECT_EQ(DataDistributionModeAtom(n, cache).Value(), 2);
        EXPECT_EQ(ParityShiftFactorAtom(n, cache).Value(), 4);
        EXPECT_EQ(BlocksPerDriveAtom(n, cache).Value(), 0ul);
        // The simulated controller has an accelerator: the drive's bit is clear.
        ASSERT_NE(CachePresenceAtom(cache).Value(), 0);
        // Starts at 0 so that the expected 1 must have been written by the getter.
        uint8_t accelerator = 0;
        drive.GetArrayAcceleratorEnabled(accelerator);
        EXPECT_EQ(accelerator, 1);
        // The mask lists drives whose cache is disabled, so a clear bit means enabled. For drive 2
        // the bit tested is 1 << 2 = 4.
        EXPECT_EQ(CacheDisableMaskAtom(cache).Value() & (1ul << n), 0ul);
        EXPECT_TRUE(JournalLinesWith({"cdb=2701"}).empty());  // nothing was written

        drive.RefreshAfterChange();
        // The highest four bits of the volume id must be 0xA; the rest is not fixed by this test.
        EXPECT_EQ(drive.GetVolumeId() >> 28, 0xAu);
        EXPECT_EQ(FirstDefaultAtom(n, cache).Value(), 0);
        EXPECT_EQ(SecondDefaultAtom(n, cache).Value(), 0);
        EXPECT_EQ(ThirdAndFourthDefaultAtom(n, cache).Value(), 0x01);
        QError error;
        EXPECT_TRUE(QLogicalDrive::CanCreateLogicalDrive(error));
        EXPECT_EQ(error.GetCode(), 0);
        // The source is a local object, so the static pointer to it is removed before the scope
        // ends.
        QLogicalDrive::ClearNumberSource();
    });
}

// Follows the count of used numbers through creation, copying and destruction. The blocks matter:
// each one ends the life of its drives before the next check.
TEST_F(LogicalDriveChainTest, NumbersAreCountedPerCopyUnderTheSourcesStamp) {
    WithCaches(example_, 1, [this](Caches& caches) {
        QCache* cache = caches[0].get();
        QLogicalDriveNumberSource source;
        // All 32 numbers, 0 to 31, so that no further drive can get one.
        std::initializer_list<int> all = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                          16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
        Activate(source, all);
        QError error;
        EXPECT_FALSE(QLogicalDrive::CanCreateLogicalDrive(error));
        // The static query reports the lack of a number as code 283 before a drive is made.
        EXPECT_EQ(error.GetCode(), 283);
        {
            QLogicalDrive none(LogicalDrivePathContext(cache), DKey(1), table_, false);
            // A drive can still be constructed with all numbers taken, but it carries 238, which
            // lies outside 0 to 31.
            EXPECT_EQ(none.GetNumber(), 238);
        }
        // Drops the 32 uses entered by hand, so the counts from here on come from drives alone.
        source.Reset();
        {
            // Held by pointer so that the original can be destroyed while its copy lives on.
            auto original =
                std::make_unique<QLogicalDrive>(LogicalDrivePathContext(cache), DKey(1), table_, 1, false, false);
            // The drive was opened with number 1, so 0 remains the first free one although a
            // number is in use.
            EXPECT_EQ(source.FirstFree(), 0);
            EXPECT_EQ(source.CountUsed(), 1);
            QLogicalDrive copy(*original);
            original.reset();
            EXPECT_EQ(source.CountUsed(), 1);  // the copy still holds 1
            EXPECT_TRUE(copy.IsConfigured());
        }
        // Original and copy are both gone, and only now is the number released.
        EXPECT_EQ(source.CountUsed(), 0);
        // A drive made under another activation leaves the counts alone.
        QLogicalDrive stale(LogicalDrivePathContext(cache), DKey(1), table_, 1, false, false);
        // The copy is made and destroyed while the source has a different stamp, so neither event
        // may change the count. Back under the old stamp the single use left is the one held by
        // stale.
        source.SetOwner(kStamp + 1);
        { QLogicalDrive copy(stale); }
        source.SetOwner(kStamp);
        EXPECT_EQ(source.CountUsed(), 1);
        QLogicalDrive::ClearNumberSource();
    });
}

// The first process configures drive 0 in its cache and sends it to the controller. The second
// opens the same number and compares what it reads with the values sent.
TEST_F(LogicalDriveChainTest, ASentDriveIsReadBackByAnotherProcess) {
    const std::string machine = R"([machine]
[controller 0]
pci = bus=6 devfn=0x00 slot=2
buses = 2
drive = bus=0 target=0 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT00017" firmware="HPB7"
drive = bus=0 target=1 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT00118" firmware="HPB7"
drive = bus=0 target=2 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT00219" firmware="HPB7"
drive = bus=0 target=3 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT00320" firmware="HPB7"
drive = bus=1 target=0 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT01021" firmware="HPB7"
)";
    // A new level takes the table's default stripe.
    const uint16_t stripe = table_.GetDefaultStripeSize(3);
    WithCaches(machine, 1, [&](Caches& caches) {
        QCache* cache = caches[0].get();
        QLogicalDriveNumberSource source;
        Activate(source, {});
        QLogicalDrive drive(LogicalDrivePathContext(cache), DKey(1), table_, false);
        ASSERT_EQ(drive.GetNumber(), 0);
        // What the array's layout writes.
        GiveFirstThreeDrives(drive);
        // Set by hand, because no array code runs in this test to keep the count in step with the
        // three drives of the bitmap.
        LogicalDriveDriveCountAtom(0, cache) = static_cast<unsigned short>(3);
        // The level comes first, because it brings its default stripe size with it, and the
        // refresh comes last, once all the inputs are set.
        drive.SetRaidCode(3).SetGeometryCode(0xFE00).SetRequestedSize(20000000).RefreshAfterChange();
        uint16_t written = 0;
        drive.GetStripeSize(written);
        EXPECT_EQ(written, stripe);
        cache->SendSetLogDrvConfig(0);
        std::vector<unsigned char> sent;
        // A later match replaces an earlier one, so sent holds the data of the last configuration
        // write. It stays empty if there was none, and the size check below then stops the test.
        for (const SentCommand& command : SentCommands(JournalLines()))
            if (command.bmic && command.write && command.code == 0x51) sent = command.data;
        ASSERT_GE(sent.size(), 46u);
        // The 16 bytes at offsets 30 to 45; the size check above makes sure that the range exists.
        const std::vector<unsigned char> geometry(sent.begin() + 30, sent.begin() + 46);
        EXPECT_EQ(geometry, (std::vector<unsigned char>{0xdc, 0x04, 0xff, 0x00, 0x00, 0xff, 0xff, 0x00, 0x08, 0x00,
                                                        0x00, 0x00, 0xdc, 0x04, 0x3f, 0xfc}));
        QLogicalDrive::ClearNumberSource();
    });
    Again([&](Caches& caches) {
        QLogicalDrive drive(LogicalDrivePathContext(caches[0].get()), DKey(1), table_, 0, false, false);
        EXPECT_TRUE(drive.IsConfigured());
        EXPECT_TRUE(drive.HasNoFaults());
        uint8_t heads = 0, sectors = 0;
        uint16_t cylinders = 0;
        drive.GetHeads(heads).GetSectorsPerTrack(sectors).GetCylinders(cylinders);
        EXPECT_EQ(heads, 255);
        EXPECT_EQ(sectors, 63);
        EXPECT_EQ(cylinders, 1244);
        // The requested 20000000 sectors are cut to whole cylinders of 255 x 63 = 16065 sectors.
        // That makes 1244 cylinders, and 1244 x 16065 = 19984860.
        EXPECT_EQ(drive.GetSize(), 19984860u);
        // Computed from the size and the bitmap that were read back, so the expectation follows
        // the table's default stripe and needs no fixed number.
        EXPECT_EQ(drive.GetSizePerDrive(),
                  QLogicalDrive::ComputeSizePerDrive(3, stripe, 19984860, drive.GetDriveBitmap()));
        EXPECT_FALSE(drive.IsSizeChanged());
        std::list<int> state;
        drive.GetChangeState(state);
        // The list has the single entry 0 for a drive that was read and not modified.
        EXPECT_EQ(state, std::list<int>{0});
    });
}

// Each case puts a first sector on unit 0 and asks the drive for its signature and its partitions.
// The last one makes the reads fail after a good one, which must give 0 and not the earlier
// answer.
TEST_F(LogicalDriveChainTest, BootRecordAndPartitionsAreReadAfresh) {
    struct Case {
        const char* name;
        std::string extra;  // machine lines of controller 0
        // When set, the machine is replaced by the failing one in the middle of the scenario.
        bool fault;
        uint8_t boot;
        uint16_t partitions;
    };
    const Case cases[] = {
        {"signature, no partition type", BootSectorLine(0, 0), false, 1, 0},
        {"type 0x83 in the fourth entry", BootSectorLine(0, 0x83), false, 1, 1},
        {"no signature", "", false, 0, 0},
        {"the read fails after a good one", BootSectorLine(0, 0x83), true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string machine = example_;
        const auto at = machine.find("[controller 1]");
        // Placed before the next controller's heading, so the lines end up in the section of
        // controller 0.
        machine.insert(at, c.extra + "\n");
        std::string failing = machine;
        // The heading with its newline is 10 characters long and is written again in front of the
        // faults. Two operations get a fault, scsi 0x28 and bmic 0x20, so neither way of reading
        // the sector succeeds.
        failing.replace(failing.find("[machine]\n"), 10,
                        "[machine]\nfault = op=scsi:0x28 controller=0 unit=0 sense=4/0x44/0x00\n"
                        "fault = op=bmic:0x20 controller=0 unit=0 sense=4/0x44/0x00\n");
        WithCaches(machine, 1, [&](Caches& caches) {
            QLogicalDrive drive(LogicalDrivePathContext(caches[0].get()), DKey(1), table_, 0, false, false);
            if (c.fault) {
                // The cached copy holds the signature; the next read fails.
                uint8_t before = 0;
                drive.HasBootSignature(before);
                // Without this the last case could pass even though there had been no good read to
                // forget.
                ASSERT_EQ(before, 1);
                WriteMachine(failing);
            }
            // 9 is not an expected answer, so a getter that leaves its argument untouched is
            // noticed.
            uint8_t boot = 9;
            uint16_t partitions = 9;
            drive.HasBootSignature(boot).HasPartitions(partitions);
            EXPECT_EQ(boot, c.boot);
            EXPECT_EQ(partitions, c.partitions);
            // A new drive is not looked at.
            caches[0]->ClearFaults();
            QLogicalDrive created(LogicalDrivePathContext(caches[0].get()), DKey(1), table_, false);
            uint8_t newBoot = 9, newBlocks = 9;
            uint16_t newPartitions = 9;
            created.HasBootSignature(newBoot).HasPartitions(newPartitions).HasSwvrSectors(newBlocks);
            // All three are unsigned, so the sum is 0 only if each of them is.
            EXPECT_EQ(newBoot + newPartitions + newBlocks, 0);
        });
    }
}

// The example's first controller with two small RAID 0 volumes of 4096
// sectors, at numbers 2 (on drive 0:3) and 3 (on drive 1:2).
std::string SignatureMachine(const std::string& example, const std::string& sectors) {
    std::string machine = example;
    const auto at = machine.find("[controller 1]");
    // The lines go in front of the next controller's heading and so still belong to the first
    // controller.
    machine.insert(at,
                   "logical = number=2 raid=0 drives=0:3 stripe=32 size=4096\n"
                   "logical = number=3 raid=0 drives=1:2 stripe=32 size=4096\n" +
                       sectors + "\n");
    return machine;
}

TEST_F(LogicalDriveChainTest, SignatureBlocksAreFoundAndErased) {
    // 4096 sectors: no 255 x 63 cylinder, so the pairs start at 69, 67, 67, 67, 79, 73.
    struct Case {
        const char* name;
        std::string sectors;
        // The sectors that Erase must write, in this order. An empty list also means that no
        // signature is present beforehand.
        std::vector<uint32_t> erased;
    };
    // A pair is a start sector and the one after it: 69 and 70 form one, and 80 is the second
    // sector of the pair at 79. A sector with DBlk counts as having no signature and is not
    // written again.
    const Case cases[] = {
        {"sector 2 only", SectorLine(2, 1, "XXXX", 1) + SectorLine(2, 2, "HBlk", 2), {2}},
        {"both primary sectors and a secondary pair",
         SectorLine(2, 1, "HBlk", 1) + SectorLine(2, 2, "HBlk", 2) + SectorLine(2, 69, "HBlk", 3) +
             SectorLine(2, 70, "HBlk", 4),
         {1, 2, 69, 70}},
        {"a later granularity once the earlier ones fit", SectorLine(2, 80, "HBlk", 5), {80}},
        {"already erased", SectorLine(2, 2, "DBlk", 6), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WithCaches(SignatureMachine(example_, c.sectors), 1, [&](Caches& caches) {
            QCache* cache = caches[0].get();
            // The start sectors depend on the size of the volume, so the size is confirmed before
            // the rows are relied on.
            ASSERT_EQ(BlocksOnVolumeAtom(2, cache).Value(), 4096ul);
            ClearJournal();
            const LogicalDriveSignature signature(2, cache);
            EXPECT_EQ(signature.IsPresent(), !c.erased.empty());
            signature.Erase();
            std::vector<uint32_t> written;
            // Reads are left out, as only the written addresses show what was erased.
            for (const SectorCommand& command : SectorCommands(JournalLines()))
                if (command.code == 0x2A) written.push_back(command.lba);
            EXPECT_EQ(written, c.erased);
            // Asked of the same object as before, which must therefore look at the sectors again
            // and not repeat its first answer.
            EXPECT_FALSE(signature.IsPresent());
            QLogicalDrive drive(LogicalDrivePathContext(cache), DKey(1), table_, 2, false, false);
            uint8_t blocks = 9;
            drive.HasSwvrSectors(blocks);
            EXPECT_EQ(blocks, 0);
        });
        // Each erased sector carries "DBlk" and kept the rest of its bytes.
        const std::string saved = Machine();
        for (uint32_t lba : c.erased) {
            SCOPED_TRACE(lba);
            const std::string line = "sector = unit=2 lba=" + std::to_string(lba) + " data=44426c6b";
            const auto at = saved.find(line);
            ASSERT_NE(at, std::string::npos);
            // 192 digits are the 96 zero bytes between the tag and the marker.
            EXPECT_EQ(saved.substr(at + line.size(), 192), std::string(192, '0'));
            // The marker at byte 100 is not zero in any row, so a sector overwritten as a whole
            // would show here.
            EXPECT_NE(saved.substr(at + line.size() + 192, 2), "00");
        }
    }
}

TEST_F(LogicalDriveChainTest, AFailedDrivesSectorsAreNeverRead) {
    // The block is written while the drive is healthy; then its only member fails.
    WithCaches(SignatureMachine(example_, ""), 1, [&](Caches& caches) {
        // Sector 2 of drive 3, the second primary place for a signature.
        SectorDirectAtom sector(3, 2, caches[0].get());
        STRUCT data(512);
        std::memcpy(data.GetData(), "HBlk", 4);
        sector = data;
        ASSERT_TRUE(sector.TakeValueRead());
        EXPECT_TRUE(LogicalDriveSignature(3, caches[0].get()).IsPresent());
    });
    std::string saved = Machine();
    // Target 2 of bus 1 is the only member of volume 3, so its failure takes down the whole
    // volume.
    const auto line = saved.find("drive = bus=1 target=2 ");
    ASSERT_NE(line, std::string::npos);
    const auto state = saved.find("state=ok", line);
    // The state has to stand on this drive's own line. If it were found later, or not at all, the
    // position would not be below the end of the line.
    ASSERT_LT(state, saved.find('\n', line));
    // 8 is the length of the text state=ok.
    saved.replace(state, 8, "state=failed");
    WriteMachine(saved);
    Again([&](Caches& caches) {
        QCache* cache = caches[0].get();
        const LogicalDriveSignature signature(3, cache);
        EXPECT_FALSE(signature.IsPresent());
        signature.Erase();
        EXPECT_TRUE(SectorCommands(JournalLines()).empty());
        // One fresh status read each (beside the library's own identify probes).
        EXPECT_EQ(CountBmic(JournalLines(), 0x12, false), 2);
        // Sectors can also be read and written through the BMIC commands 0x20 and 0x30, so these
        // are counted as well as the SCSI ones.
        EXPECT_EQ(CountBmic(JournalLines(), 0x20, false), 0);
        EXPECT_EQ(CountBmic(JournalLines(), 0x30, true), 0);
        // Its drive in the model is not accessible either.
        QLogicalDrive drive(LogicalDrivePathContext(cache), DKey(1), table_, 3, false, false);
        EXPECT_FALSE(drive.IsAccessible());
        EXPECT_TRUE(drive.HasMigrationBlockingFault());
    });
    // The digits 48426c6b spell HBlk, so the signature written in the first scenario is still in
    // place and Erase did not reach it.
    EXPECT_NE(Machine().find("sector = unit=3 lba=2 data=48426c6b"), std::string::npos);
}

// A property of the drive as the controller holds it, and as the drive now says.
template <auto Member>
uint64_t OnController(const QLogicalDrive& drive) {
    // The getter is a template argument, so each property gets a function of its own with the same
    // signature, and a plain pointer can stand in the table. The values are widened to 64 bits to
    // be comparable.
    return ControllerValue<Member>(drive, drive.GetSummary());
}
struct Property {
    const char* name;
    uint64_t (*controller)(const QLogicalDrive&);
    uint64_t (*current)(const QLogicalDrive&);
};
// The test refers to entries by position, 0 for the stripe size and 2 for the RAID code, so new
// entries belong at the end. The lambdas capture nothing and therefore convert to function
// pointers.
const Property kProperties[] = {
    {"stripe size", OnController<&QLogicalDriveSummary::GetStripeSize>,
     [](const QLogicalDrive& d) -> uint64_t { return StripeSizeAtom(d.GetNumber(), d.GetCache()).Value(); }},
    {"size per drive", OnController<&QLogicalDriveSummary::GetSizePerDrive>,
     [](const QLogicalDrive& d) -> uint64_t { return d.GetSizePerDrive(); }},
    {"RAID code", OnController<&QLogicalDriveSummary::GetRaidCode>,
     [](const QLogicalDrive& d) -> uint64_t { return RaidCodeAtom(d.GetNumber(), d.GetCache()).Value(); }},
    {"data_offs", OnController<&QLogicalDriveSummary::GetStartOffset>,
     [](const QLogicalDrive& d) -> uint64_t { return DataOffsetAtom(d.GetNumber(), d.GetCache()).Value(); }},
    {"heads", OnController<&QLogicalDriveSummary::GetHeads>,
     [](const QLogicalDrive& d) -> uint64_t {
         // These getters deliver through an argument, so the value goes through a local variable
         // of the exact type.
         uint8_t heads = 0;
         d.GetHeads(heads);
         return heads;
     }},
    {"sectors per track", OnController<&QLogicalDriveSummary::GetSectorsPerTrack>,
     [](const QLogicalDrive& d) -> uint64_t {
         uint8_t sectors = 0;
         d.GetSectorsPerTrack(sectors);
         return sectors;
     }},
    {"cylinders", OnController<&QLogicalDriveSummary::GetCylinders>,
     [](const QLogicalDrive& d) -> uint64_t {
         uint16_t cylinders = 0;
         d.GetCylinders(cylinders);
         return cylinders;
     }},
};

// Changes every property of the table in the drive's cached configuration.
void ChangeEveryProperty(QLogicalDrive& drive) {
    // The stripe size follows the level, because a new level sets its default stripe and would
    // undo an earlier choice. All values differ from those of the example's first drive, which has
    // level 3 and stripe 32.
    drive.SetRaidCode(5).SetStripeSize(16).SetGeometryCode(0xFE00).SetRequestedSize(20000000);
    // The offset is written straight to the atom in the cache; nothing is sent to the controller.
    DataOffsetAtom(drive.GetNumber(), drive.GetCache()) = 4096ul;
}

// An existing drive is changed in the cache and must still report the controller's old values. A
// created drive has none on the controller, so it must report its current ones.
TEST_F(LogicalDriveChainTest, ControllerValuesAreTheSummarysForADriveOnTheControllerElseTheCurrentOnes) {
    WithCaches(example_, 1, [this](Caches& caches) {
        QCache* cache = caches[0].get();
        QLogicalDriveNumberSource source;
        Activate(source, {0, 1});
        QLogicalDrive existing(LogicalDrivePathContext(cache), DKey(1), table_, 0, false, false);
        ASSERT_TRUE(existing.IsConfigured());
        std::vector<uint64_t> asRead;
        // Taken before the change, as this is what the controller's values are measured against
        // afterwards.
        for (const Property& p : kProperties) asRead.push_back(p.current(existing));
        EXPECT_EQ(asRead[0], 32u);  // the machine file's stripe and level
        EXPECT_EQ(asRead[2], 3u);
        ChangeEveryProperty(existing);
        for (size_t i = 0; i < std::size(kProperties); ++i) {
            SCOPED_TRACE(kProperties[i].name);
            // Proves that the change took hold. Without it the next check would also pass for a
            // property that had never moved.
            EXPECT_NE(kProperties[i].current(existing), asRead[i]);
            EXPECT_EQ(kProperties[i].controller(existing), asRead[i]);
        }

        QLogicalDrive created(LogicalDrivePathContext(cache), DKey(1), table_, false);
        ASSERT_EQ(created.GetNumber(), 2);
        // The size per drive is worked out from the data drives, so a created drive needs some
        // before its properties are compared.
        GiveFirstThreeDrives(created);
        ChangeEveryProperty(created);
        for (const Property& p : kProperties) {
            SCOPED_TRACE(p.name);
            EXPECT_NE(p.current(created), 0u);  // what its default summary holds
            EXPECT_EQ(p.controller(created), p.current(created));
        }

        // Without selective storage presentation both drives answer a zeroed
        // access list, and nothing is read for it.
        ClearJournal();
        for (const QLogicalDrive* drive : {&existing, &created}) {
            const ACLEntriesData list =
                ControllerValue<&QLogicalDriveSummary::GetAccessList>(*drive, drive->GetSummary());
            // Compared byte by byte with the zeroed constant, so each field of the list has to be
            // zero.
            EXPECT_EQ(std::memcmp(&list, &kNoAccessList, sizeof list), 0);
            // The extra parentheses keep the comma between the two arguments inside a single macro
            // argument.
            EXPECT_EQ((ControllerValue<&QLogicalDriveSummary::GetAccessFlag>(*drive, drive->GetSummary())), 0);
        }
        EXPECT_TRUE(JournalLines().empty());
        QLogicalDrive::ClearNumberSource();
    });
}

}  // namespace
