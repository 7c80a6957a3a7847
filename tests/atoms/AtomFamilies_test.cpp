// The atom families on simulated controllers: which cache they use, failed
// reads, cached, read-through, write-through and sector-direct access, strings,
// bitmaps and bit fields.
#include <cstring>
#include <string>

#include "AtomChain.h"
#include "atoms/ControllerFields.h"

namespace {

using Caches = std::vector<std::unique_ptr<QCache>>;

// Controller 0: extended targets, three drives, one logical drive with a
// written sector 1; controller 1: seven targets per bus.
const char kController0[] = R"(
[controller 0]
pci = bus=6 devfn=0x00 slot=2
firmware = "2.84"
buses = 2
targets = 16
redundancy = supported=1 mode=2 status=2
drive = bus=0 target=0 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT00017" firmware="HPB7"
drive = bus=0 target=1 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT00118" firmware="HPB7"
drive = bus=1 target=2 blocks=71132960 model="TARVEX  BD0366A4C5" serial="3KT00219" firmware="HPB7"
logical = number=0 raid=0 drives=0:0,0:1 stripe=32 size=20480
sector = unit=0 lba=1 data=a1b2c3d4
)";
// The firmware differs from controller 0's 2.84, so a revision read through an atom tells which of
// the two caches it used.
const char kController1[] = R"(
[controller 1]
pci = bus=11 devfn=0x00 slot=4
firmware = "1.66"
buses = 2
targets = 7
drive = bus=0 target=0 blocks=35566480 model="TARVEX  BD0186A4C4" serial="3KT20025" firmware="HPB5"
drive = bus=1 target=3 blocks=35566480 model="TARVEX  BD0186A4C4" serial="3KT20126" firmware="HPB5"
)";
// Controller parameters whose byte 125 has its high bits set.
const char kParameters[] = "stored = command=0x64 unit=0 size=512 data=" /* 125 zero bytes, then 0xf0 */;

// Faults stand directly under [machine], before any controller section. extra0 follows controller
// 0's text so that it still belongs to that section; after kController1 it would belong to the
// other controller.
std::string MachineText(const std::string& faults, const std::string& extra0 = "") {
    return "[machine]\n" + faults + kController0 + extra0 + kController1;
}

// Two hex digits make one byte, so the 250 zeros are bytes 0 to 124 and f0 lands in byte 125, with
// bits 4 to 7 set and bit 0 clear.
std::string StoredParameters() { return std::string(kParameters) + std::string(250, '0') + "f0\n"; }

const char kParameterFault[] = "fault = op=bmic:0x64 controller=0 sense=3/0x11/0x00\n";
// times=1 uses the fault up on the first 0x64 command, so a second fetch of the same block
// succeeds.
const char kParameterFaultOnce[] = "fault = op=bmic:0x64 controller=0 sense=3/0x11/0x00 times=1\n";
// Faults both READ(10), 0x28, and BMIC command 0x20, so a sector read fails whichever of the two
// is sent.
const char kSectorFault[] =
    "fault = op=scsi:0x28 controller=0 sense=3/0x11/0x00\nfault = op=bmic:0x20 controller=0 sense=3/0x11/0x00\n";

using RedundancyModeAtom = QCachedReadThruNumericDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 1>;
using RedundancyActiveAtom = QCachedReadThruBitfieldDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 2, 1, 1>;
using ParameterByte125Atom = QCachedNumericDataAtom<unsigned char, QCmdCtlrParameters, 125>;
using ModelNameBytesAtom = QCachedStructureDataAtom<STRUCT, 32, QCmdCtlrParameters, 82>;
using TrayMapAtom = QWriteThruCachedStructureDataAtom<STRUCT, 256, QCmdBlinkDriveTrayLEDs, 8>;
using CachedTrayMapAtom = QCachedStructureDataAtom<STRUCT, 256, QCmdBlinkDriveTrayLEDs, 8>;
using BusByte265Atom = QCachedNumericDataAtom<unsigned char, QCmdSenseBusParameters, 265>;
using EnclosurePositionAtom = QBusBitfieldDataAtom<unsigned char, QCmdSenseBusParameters, 265, 2, 1>;
using FailedDrivesBitmap = QLogicalDriveBitmap<QLogicalDriveDataAtom<unsigned long, QCmdSenseLogDrvStatus, 1>,
                                               QLogicalDriveStructureDataAtom<STRUCT, 16, QCmdSenseLogDrvStatus, 539>>;
using SectorAtom = QLogicalDriveSectorDirectStructureDataAtom<STRUCT, 512, QCmdLogicalDriveSector, 0>;

// Stops at the first zero byte, whereas Bytes below keeps the full length with its zeros, which
// the padding checks need.
std::string Text(const STRING& s) { return s.GetBuffer(); }
std::string Bytes(const STRUCT& s) { return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()); }

class AtomFamiliesTest : public AtomChainTest {};

TEST_F(AtomFamiliesTest, EdgeCasesOnTheSimulatedControllers) {
    // The body gets the fixture as a parameter because the lambdas in the table capture nothing;
    // through it they reach the journal.
    struct Case {
        const char* name;
        std::string machine;
        std::function<void(AtomFamiliesTest&, Caches&)> run;
    };
    const Case cases[] = {
        {"an atom works on the cache current when it runs, and a cache switches it for later atoms", MachineText(""),
         [](AtomFamiliesTest&, Caches& caches) {
             // Built without a cache, so it looks up the current one at each Value. That is why
             // this one object answers for controller 0, then 1, then 0 again.
             IdFirmwareRevisionAtom unbound;
             EXPECT_EQ(Text(unbound.Value()), "2.84");
             // Passing a cache makes it current, and it stays current after this temporary atom is
             // gone; the following checks rely on that.
             EXPECT_EQ(Text(IdFirmwareRevisionAtom(caches[1].get()).Value()), "1.66");
             EXPECT_EQ(QCurrentCache::Get(), caches[1].get());
             EXPECT_EQ(Text(unbound.Value()), "1.66");
             EXPECT_EQ(IdBusCountAtom().Value(), 2);
             QCurrentCache::Set(caches[0].get());
             EXPECT_EQ(Text(unbound.Value()), "2.84");
         }},
        {"with no current cache an atom reads nothing and writes nothing", MachineText(""),
         [](AtomFamiliesTest& t, Caches& caches) {
             // Loads the block while a cache is still current. The value is compared again at the
             // end, where before + 1 would show if the write below had reached cache 0.
             const unsigned char before = RebuildPriorityAtom().Value();
             t.ClearJournal();
             QCurrentCache::Set(nullptr);
             // 0x5A differs from the 0 that Value returns when nothing is read, so an untouched
             // variable can be told from a zeroed one.
             unsigned char kept = 0x5A;
             RebuildPriorityAtom().Get(kept);
             EXPECT_EQ(kept, 0x5A);
             EXPECT_EQ(RebuildPriorityAtom().Value(), 0);
             EXPECT_EQ(ParameterBit125Atom().Value(), 0);
             STRING name("unchanged");
             ParameterModelNameAtom().Get(name);
             EXPECT_EQ(Text(name), "unchanged");
             EXPECT_EQ(ModelNameBytesAtom().Value(), STRUCT(32));
             RebuildPriorityAtom() = static_cast<unsigned char>(before + 1);
             ParameterBit125Atom() = 1;
             ParameterModelNameAtom() = STRING("NAME");
             QPhysicalDriveDataAtom<unsigned long, QCmdIdPhysicalDrive, 0>(0, 0, nullptr) = 7;
             EXPECT_TRUE(t.JournalLines().empty());
             QCurrentCache::Set(caches[0].get());
             EXPECT_EQ(RebuildPriorityAtom().Value(), before);
         }},
        {"a failed read: Value is 0, Get keeps the variable, a bit field reads 0", MachineText(kParameterFault),
         [](AtomFamiliesTest&, Caches& caches) {
             EXPECT_EQ(RebuildPriorityAtom().Value(), 0);
             unsigned char kept = 0x5A;
             RebuildPriorityAtom().Get(kept);
             EXPECT_EQ(kept, 0x5A);
             // Starts at 7 so that the 0 is visible: after a failed read a bit-field Get
             // overwrites the variable, while the byte Get above left its 0x5A alone.
             unsigned char bit = 7;
             ParameterBit125Atom().Get(bit);
             EXPECT_EQ(bit, 0);
             EXPECT_TRUE(caches[0]->HasFaults());
         }},
        {"a bit-field Set after a failed read stores a byte holding only the new bit",
         MachineText(kParameterFaultOnce, StoredParameters()),
         [](AtomFamiliesTest& t, Caches&) {
             // The fault is spent on reading the byte, which then counts as 0, and 0 with bit 0
             // set is 0x01. The put's own fetch succeeds and brings in the stored block, whose
             // 0xf0 is then overwritten.
             ParameterBit125Atom() = 1;
             EXPECT_EQ(CountBmic(t.JournalLines(), 0x64, false), 2);  // the byte's read, then the put's fetch
             EXPECT_EQ(ParameterByte125Atom().Value(), 0x01);         // not 0xf1: the other bits were not read
         }},
        {"Set then Get returns the new value without reaching the controller", MachineText(""),
         [](AtomFamiliesTest& t, Caches&) {
             // These two reads bring both blocks into the cache before the journal is cleared.
             // Without them the Sets below would have to fetch, and the journal would not stay
             // empty. They also show that the old values differ from the new ones.
             EXPECT_NE(CacheReadSizeAtom().Value(), 1234);
             EXPECT_EQ(ParameterBit125Atom().Value(), 0);
             t.ClearJournal();
             CacheReadSizeAtom() = 1234;
             EXPECT_EQ(CacheReadSizeAtom().Value(), 1234);
             ParameterBit125Atom() = 1;
             EXPECT_EQ(ParameterBit125Atom().Value(), 1);
             EXPECT_TRUE(t.JournalLines().empty());
         }},
        {"the write-through mode is sent at once while the cached copy keeps the old value", MachineText(""),
         [](AtomFamiliesTest& t, Caches& caches) {
             BackgroundTaskModeAtom mode(caches[0].get());
             mode = 1;
             // After a write the flag means that the command was sent. With no current cache it
             // stays false, as a later case checks.
             EXPECT_TRUE(mode.TakeValueRead());
             EXPECT_EQ(CountBmic(t.JournalLines(), 0x99, true), 1);
             EXPECT_EQ(BackgroundTaskModeAtom().Value(), 0);
         }},
        {"the write-through tray map is sent once and held by the cache", MachineText(""),
         [](AtomFamiliesTest& t, Caches&) {
             STRUCT map(256);
             // Bytes 0, 3, 6 and so on up to 255 are set, so a map shifted by one byte or missing
             // its last byte does not compare equal.
             for (int i = 0; i < 256; i += 3) *map[i] = 1;
             TrayMapAtom tray;
             tray = map;
             EXPECT_TRUE(tray.TakeValueRead());
             int sends = 0;
             for (SentCommand& sent : SentCommands(t.JournalLines())) {
                 if (!sent.bmic || sent.code != 0x16) continue;
                 ++sends;
                 // The slice below takes bytes 8 to 263, so journal data shorter than that is
                 // first filled up with zeros.
                 sent.data.resize(512, 0);
                 EXPECT_EQ(std::string(sent.data.begin() + 8, sent.data.begin() + 264), Bytes(map));
             }
             EXPECT_EQ(sends, 1);
             // Reads through the plain cached atom, which covers the same 256 bytes at offset 8,
             // to show that the cache holds the map that was sent.
             EXPECT_EQ(CachedTrayMapAtom().Value(), map);
         }},
        {"strings: operator= writes exactly the field's length, Set the value's own", MachineText(""),
         [](AtomFamiliesTest&, Caches&) {
             // Forty characters are eight more than the field holds, so the assignment has to cut
             // the text at 32.
             const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
             ParameterModelNameAtom() = STRING(forty.c_str());
             EXPECT_EQ(Bytes(ModelNameBytesAtom().Value()), forty.substr(0, 32));
             ParameterModelNameAtom() = STRING("0123456789");
             // Ten characters are followed by 22 zeros, so nothing of the longer name written
             // before remains.
             EXPECT_EQ(Bytes(ModelNameBytesAtom().Value()), "0123456789" + std::string(22, '\0'));
             // Fills all 32 bytes with X to make visible what Set leaves alone: it writes ten
             // characters, and the other 22 bytes keep their X.
             ParameterModelNameAtom() = STRING(std::string(32, 'X').c_str());
             ParameterModelNameAtom().Set(STRING("0123456789"));
             EXPECT_EQ(Bytes(ModelNameBytesAtom().Value()), "0123456789" + std::string(22, 'X'));
         }},
        {"read-through: nothing while the cache holds any fault, then a fresh read once flagged",
         MachineText(kParameterFault),
         [](AtomFamiliesTest& t, Caches& caches) {
             RebuildPriorityAtom().Value();  // an unrelated command fails
             ASSERT_TRUE(caches[0]->HasFaults());
             t.ClearJournal();
             RedundancyModeAtom mode;
             // This 0 is the result of not reading, since the controller's mode is 2. The fault
             // came from command 0x64, yet it also holds back command 0x82.
             EXPECT_EQ(mode.Value(), 0);
             EXPECT_FALSE(mode.TakeValueRead());
             EXPECT_EQ(CountBmic(t.JournalLines(), 0x82, false), 0);
             caches[0]->ClearFaults();
             EXPECT_EQ(mode.Value(), 2);
             EXPECT_TRUE(mode.TakeValueRead());
             // Taking the flag clears it, so one read is reported once, until another Value reads
             // again.
             EXPECT_FALSE(mode.TakeValueRead());
             EXPECT_EQ(mode.Value(), 2);
             // One read for each of the two Value calls since the faults were cleared: a
             // read-through atom does not answer from an earlier reply. The count is taken before
             // ReadFresh, which would add to it.
             EXPECT_EQ(CountBmic(t.JournalLines(), 0x82, false), 2);
             const FreshValue<unsigned char> fresh = ReadFresh<RedundancyModeAtom>(caches[0].get());
             EXPECT_EQ(fresh.value, 2);
             EXPECT_TRUE(fresh.read);
             // The bit field reads afresh but never sets its flag.
             RedundancyActiveAtom active;
             EXPECT_EQ(active.Value(), 1);
             EXPECT_FALSE(active.TakeValueRead());
         }},
        {"a write-through Set with no current cache sends nothing", MachineText(""),
         [](AtomFamiliesTest& t, Caches&) {
             QCurrentCache::Set(nullptr);
             BackgroundTaskModeAtom mode;
             mode = 1;
             // The false flag lets a caller tell a write that was dropped from one that was sent.
             EXPECT_FALSE(mode.TakeValueRead());
             TrayMapAtom tray;
             tray = STRUCT(256);
             EXPECT_FALSE(tray.TakeValueRead());
             EXPECT_TRUE(t.JournalLines().empty());
         }},
        {"bitmaps: 28 positions from the mask, 128 from the map; drive 32 has no valid bitmap", MachineText(""),
         [](AtomFamiliesTest&, Caches& caches) {
             const PresentDrivesBitmap wide(caches[0].get());
             EXPECT_TRUE(wide.IsValid());
             EXPECT_EQ(wide.GetSize(), 128u);
             // With 16 targets per bus a drive's position is bus * 16 + target, so drive 1:2 is
             // bit 18 and drives 0:0 and 0:1 are bits 0 and 1.
             EXPECT_EQ(wide.GetBits(), (uint64_t(1) << 0) | (uint64_t(1) << 1) | (uint64_t(1) << 18));
             const PresentDrivesBitmap narrow(caches[1].get());
             EXPECT_EQ(narrow.GetSize(), 28u);
             // With seven targets per bus, drive 1:3 is bit 1 * 7 + 3 = 10.
             EXPECT_EQ(narrow.GetBits(), (uint64_t(1) << 0) | (uint64_t(1) << 10));
             EXPECT_TRUE(FailedDrivesBitmap(0, caches[0].get()).IsValid());
             EXPECT_FALSE(FailedDrivesBitmap(32, caches[0].get()).IsValid());
         }},
        {"a bus bit field changes only its bit", MachineText(""),
         [](AtomFamiliesTest&, Caches& caches) {
             EXPECT_EQ(EnclosurePositionAtom(0, 0, caches[0].get()).Value(), 1);
             // 0xF0 has bit 2 clear and bits 4 to 7 set. Setting the bit gives 0xF0 | 0x04 = 0xF4
             // and clearing it gives 0xF0 again, so a change to a neighbouring bit would show.
             BusByte265Atom() = 0xF0;
             // A null cache argument leaves the current cache in place, here caches[0].
             EnclosurePositionAtom(0, 0, nullptr) = 1;
             EXPECT_EQ(BusByte265Atom().Value(), 0xF4);
             EnclosurePositionAtom(0, 0, nullptr) = 0;
             EXPECT_EQ(BusByte265Atom().Value(), 0xF0);
         }},
        {"the sector-direct atom reads one sector with one READ(10)", MachineText(""),
         [](AtomFamiliesTest& t, Caches&) {
             // Logical drive 0, sector 1, which the machine text fills with a1b2c3d4.
             SectorAtom sector(0, 1);
             const STRUCT bytes = sector.Value();
             EXPECT_TRUE(sector.TakeValueRead());
             ASSERT_EQ(bytes.GetLength(), 512);
             // The explicit length keeps the zero in the literal, which checks that the first byte
             // after the written data is blank.
             EXPECT_EQ(Bytes(bytes).substr(0, 5), std::string("\xa1\xb2\xc3\xd4\0", 5));
             int reads = 0;
             for (const SentCommand& sent : SentCommands(t.JournalLines())) reads += !sent.bmic && sent.code == 0x28;
             EXPECT_EQ(reads, 1);
         }},
        {"the sector-direct atom writes the whole sector, normalised to 512 bytes", MachineText(""),
         [](AtomFamiliesTest& t, Caches& caches) {
             const unsigned char head[] = {0x55, 0x66, 0x77};
             SectorAtom sector(0, 2);
             // Only three bytes are given, so the atom has to fill the sector up to 512 before
             // sending it.
             sector = STRUCT(head, 3);
             EXPECT_TRUE(sector.TakeValueRead());
             int writes = 0;
             for (const SentCommand& sent : SentCommands(t.JournalLines())) writes += !sent.bmic && sent.code == 0x2A;
             EXPECT_EQ(writes, 1);
             STRUCT expected(512);
             std::memcpy(expected.GetData(), head, 3);
             // A second atom reads the sector back, so the comparison covers what the controller
             // stored rather than what the first atom held.
             EXPECT_EQ(SectorAtom(0, 2).Value(), expected);
             EXPECT_FALSE(caches[0]->HasFaults());
         }},
        {"a failing sector read leaves the cache without faults", MachineText(kSectorFault),
         [](AtomFamiliesTest&, Caches& caches) {
             // Sector 1 has data in this machine, so a blank result can only come from the failed
             // read.
             SectorAtom sector(0, 1);
             EXPECT_EQ(sector.Value(), STRUCT(512));
             EXPECT_FALSE(sector.TakeValueRead());
             // Because no fault stays behind, a failed sector read does not block the read-through
             // atoms, which read nothing while the cache holds one.
             EXPECT_FALSE(caches[0]->HasFaults());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its machine anew and runs in its own child process, so cached values,
        // faults and the current cache do not carry over to the next one.
        WithCaches(c.machine, 2, [&](Caches& caches) { c.run(*this, caches); });
    }
}

}  // namespace
