// The commit step over the real chain on simulated machines: an edited copy
// of a controller read as an image reads it, committed against its baseline;
// the commands the simulator recorded, and what a new process reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "AtomChain.h"
#include "Machine.h"
#include "ReorderMachine.h"
#include "atoms/ControllerFields.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "atoms/LogicalDriveStatusFields.h"
#include "atoms/RedundancyAccessFields.h"
#include "glue/Focus.h"
#include "glue/JError.h"
#include "glue/LIFORelease.h"
#include "engine/CommitStep.h"
#include "engine/ControllerImageContext.h"
#include "engine/DiscoveryEngine.h"
#include "engine/ImageStore.h"
#include "engine/Images.h"
#include "model/node/access/AccessControlList.h"
#include "model/node/controller/ContextLookup.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/planning/CreateLogicalDriveAspect.h"
#include "model/node/planning/LogicalDriveExtensionAspect.h"
#include "model/node/access/HostMode.h"
#include "model/parts/LogicalDriveSignature.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"
#include "model/node/controller/ReorderLogDrive.h"
#include "model/node/controller/SysmodelVersionHandler.h"

namespace {

using Images::ConcreteControllerImage;
using Images::ImageManager;

// The images in this document are all requested for this one user, so two requests differ only in
// the focus they name.
const Glue::User kUser("A");

// A controller section of eight drives on two buses; `extra` lines follow.
std::string MachineText(const std::string& extra, const std::string& firmware = "2.84") {
    // The tests name these drives as bus:target, from 0:0 to 1:3. The firmware value is put
    // between quotes as it stands, so it must not hold a quote itself.
    std::string text =
        "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"" + firmware + "\"\nbuses = 2\ntargets = 4\n";
    for (int bus = 0; bus < 2; ++bus)
        for (int target = 0; target < 4; ++target)
            text += "drive = bus=" + std::to_string(bus) + " target=" + std::to_string(target) + " blocks=71132960\n";
    // The extra lines come last, so they fall into the controller section that is still open. A
    // [machine] section with a fault therefore has to be put in front of the returned text, as the
    // fault tests do.
    return text + extra;
}

// What the commit's reader compares of a logical drive.
struct DriveRecord {
    int number = 0;
    unsigned raid = 0;
    unsigned stripe = 0;
    std::vector<uint8_t> geometry;
    unsigned long size = 0, perDrive = 0, offset = 0;
    unsigned long data = 0, spares = 0;
    uint32_t volumeId = 0;
    bool operator==(const DriveRecord&) const = default;
};

// One line of text, so that records cross from a child process in a file.
std::string TextOf(const DriveRecord& r) {
    // The number has to stay the first word: Renumbered replaces the text up to the first space,
    // and one test compares the first eight characters with "0 raid 3". The hex setting sticks to
    // the stream, so the two masks and the volume id are hexadecimal while everything before them
    // is decimal. A mask of 16 reads "10".
    std::ostringstream text;
    text << r.number << " raid " << r.raid << " stripe " << r.stripe << " geometry";
    for (const uint8_t byte : r.geometry) text << ' ' << int(byte);
    text << " size " << r.size << " per drive " << r.perDrive << " offset " << r.offset << " data " << std::hex
         << r.data << " spares " << r.spares << " id " << r.volumeId;
    return text.str();
}

// Most values are read through atoms addressed by drive number and cache, so the record shows what
// the cache holds and not what the drive object was told. The caller must have made the node's
// controller active, as RecordsOf does.
DriveRecord RecordOf(const QLogicalDrive& drive) {
    const uint8_t n = drive.GetNumber();
    QCache* cache = drive.GetCache();
    DriveRecord r;
    r.number = n;
    r.raid = RaidCodeAtom(n, cache).Value();
    r.stripe = StripeSizeAtom(n, cache).Value();
    const DiskGeometry geometry = QLogicalDriveGeometryAtom(n, cache).Value();
    r.geometry.assign(geometry.GetBytes(), geometry.GetBytes() + DiskGeometry::kSize);
    // The controller fills the sizes of a new drive in: until then the
    // drive's own planned sizes stand for them.
    r.size = BlocksOnVolumeAtom(n, cache).Value();
    r.perDrive = BlocksPerDriveAtom(n, cache).Value();
    // A reported size is left alone; just a zero is replaced. That lets the record of a drive
    // added to a working copy be compared with the record a later process reads, when the
    // controller reports a real size.
    if (r.size == 0) r.size = drive.GetSize();
    if (r.perDrive == 0) r.perDrive = drive.GetSizePerDrive();
    r.offset = DataOffsetAtom(n, cache).Value();
    r.data = DataDriveMaskAtom(n, cache).Value();
    r.spares = SpareDriveMaskAtom(n, cache).Value();
    r.volumeId = drive.GetVolumeId();
    return r;
}

// Every logical drive of the node, by number.
std::vector<std::string> RecordsOf(QScsiController& node) {
    // The guard must be alive for the whole walk, because RecordOf reads atoms for each drive it
    // is given.
    ActiveControllerGuard guard(node);
    std::vector<DriveRecord> records;
    // Array slots and drive numbers may have gaps, and Get returns null for a free one, so the
    // full ranges are walked instead of stopping at the first gap. Numbers run from 0 to 31.
    for (uint16_t a = 0; a < kContainerCapacity<QArray>; ++a)
        if (const QArray* array = node.GetArrays().Get(a))
            for (uint16_t l = 0; l < 32; ++l)
                if (const QLogicalDrive* drive = array->GetLogicalDrives().Get(l)) records.push_back(RecordOf(*drive));
    // The walk goes array by array, which need not be number order: if one array holds 0 and 4 and
    // the next holds 3, they are found as 0, 4, 3. The tests index the result and compare whole
    // lists, so it is sorted to 0, 3, 4.
    std::sort(records.begin(), records.end(),
              [](const DriveRecord& a, const DriveRecord& b) { return a.number < b.number; });
    std::vector<std::string> texts;
    for (const DriveRecord& r : records) texts.push_back(TextOf(r));
    return texts;
}

// Gives the fault codes in the order of the node's list. An empty result is how the tests
// recognise a commit without failures, and comparing with a one-element vector also proves that
// nothing further was reported.
std::vector<int> Codes(const QScsiController& node) {
    std::vector<int> codes;
    for (QErrorListIterator it = node.GetFaultIterator(); it.HasCurrent(); ++it)
        codes.push_back(it.Current()->GetCode());
    return codes;
}

// The journal's writes in order: "bmic 51/2" (command/drive), "write 2:0"
// (a sector of logical drive 2, lba 0), "deregister", "rescan".
struct Write {
    // The name carries all that the order checks compare. The data is the block that was sent, and
    // stays empty for "deregister" and "rescan".
    std::string what;
    std::vector<unsigned char> data;
};

// Byte values give two lower-case digits, 0xC0 as "c0" and 1 as "01". The expected names in the
// tests are spelled this way, and HostHex relies on the leading zero for its fixed length.
std::string Hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
}

std::string Word(const std::string& line, const std::string& key) {
    // The space in front keeps a key from matching the tail of a longer one. It also means that a
    // key at the very start of a line is not found.
    const auto at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    // The 2 covers the space and the equals sign. In "x cdb=2a00 y" the match is at 1, so the
    // value starts at 1 + 3 + 2 = 6, the next space is at 10, and four characters are taken.
    const auto start = at + key.size() + 2;
    // For the last word of a line find gives npos; the length is then far too large and substr
    // cuts it at the end of the line.
    return line.substr(start, line.find(' ', start) - start);
}

// Reduces the journal to what changes something, in the order sent. Reads and commands of other
// kinds add no entry. A refused command is listed as well, since its line is in the journal too,
// and the fault tests count on that.
std::vector<Write> WritesOf(const std::vector<std::string>& lines) {
    std::vector<Write> writes;
    for (const std::string& line : lines) {
        const std::string request = Word(line, "request");
        if (request == "CCISS_DEREGDISK") {
            writes.push_back({"deregister", {}});
            continue;
        }
        if (request == "CCISS_REGNEWD") {
            // A run of registrations counts as one rescan, so the expected lists do not depend on
            // how many drives the host is told about. Reads in between do not break the run,
            // because they add nothing to the list; another write does.
            if (writes.empty() || writes.back().what != "rescan") writes.push_back({"rescan", {}});
            continue;
        }
        // The line is parsed on its own, so that the command found can be matched with the further
        // words of that same line, its cdb and lun. A line that is no command gives an empty
        // result and is passed over.
        const std::vector<SentCommand> sent = SentCommands({line});
        if (sent.empty()) continue;
        const SentCommand& c = sent.front();
        if (c.bmic && c.write) {
            // The logical drive of a BMIC block is its byte 1.
            const int unit = std::stoi(Word(line, "cdb").substr(2, 2), nullptr, 16);
            writes.push_back({"bmic " + Hex(c.code) + "/" + std::to_string(unit), c.data});
        } else if (!c.bmic && c.code == 0x2A) {
            const std::string cdb = Word(line, "cdb");
            const std::string lun = Word(line, "lun");
            // In a WRITE(10) the block address is bytes 2 to 5, high byte first, which is
            // hexadecimal characters 4 to 11. A cdb starting "2a0000001388" gives 00001388, block
            // 5000.
            const unsigned long lba = std::stoul(cdb.substr(4, 8), nullptr, 16);
            // A logical drive's LUN carries its number in the first byte.
            const int unit = std::stoi(lun.substr(0, 2), nullptr, 16);
            writes.push_back({"write " + std::to_string(unit) + ":" + std::to_string(lba), c.data});
        }
    }
    return writes;
}

std::vector<std::string> Names(const std::vector<Write>& writes) {
    std::vector<std::string> names;
    for (const Write& w : writes) names.push_back(w.what);
    return names;
}

// A 512-byte sector with these bytes at these offsets.
vlmsim::Bytes SectorWith(const std::vector<std::pair<size_t, std::string>>& fields) {
    vlmsim::Bytes sector(512, 0);
    // The fields are laid over zeros in the order given, and each must end within the 512 bytes. A
    // field written as a plain literal ends at its first zero byte; a value with zeros in it has
    // to come as a string of known length, as Le64 makes it.
    for (const auto& [at, bytes] : fields) std::memcpy(sector.data() + at, bytes.data(), bytes.size());
    return sector;
}

std::string Le64(uint64_t value) {
    // The string is given its length of 8 first, so zero bytes are kept as content. The copy takes
    // the machine's own byte order, which is low byte first on x86.
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

// A boot record with partition type 0x83 in each of its four entries.
vlmsim::Bytes BootRecord() {
    // The partition table starts at 446 with entries of 16 bytes, and the type is byte 4 of an
    // entry: 450, 466, 482 and 498. The two bytes at 510 are the boot signature.
    return SectorWith({{450, "\x83"}, {466, "\x83"}, {482, "\x83"}, {498, "\x83"}, {510, "\x55\xAA"}});
}

uint32_t Le32At(const vlmsim::Bytes& bytes, size_t at) {
    // A copy is used because the offset need not be aligned for a 32-bit read. The caller makes
    // sure that four bytes lie at the offset.
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

class CommitChainTest : public AtomChainTest {
protected:
    // In a child: discovery, then the first controller's image as a user
    // takes it (locked and read); the scenario edits its working copy.
    void OnImage(const std::function<void(QScsiController& working, const QScsiController& baseline)>& scenario) {
        // The engine is a single instance of the process, so each call gets its own child and
        // discovers the machine afresh. That is why a second call sees what the commit left on the
        // machine and not what the first one had cached. Changes the scenario makes to the test's
        // own members stay in the child.
        InChild([&] {
            DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
            engine.Discover();
            // Without a controller the iterator below could not be dereferenced.
            ASSERT_NE(engine.ControllersBegin(), engine.ControllersEnd());
            Glue::Focus focus;
            focus.SetDiscovery(engine.ControllersBegin()->GetFocus().GetDiscovery());
            {
                // This block ends the context and the manager before the releaser runs after it.
                // The references handed to the scenario are good just as long, so a scenario must
                // not keep them.
                ImageManager images;
                JError error;
                CountedHandle<ControllerImageContext> context = images.GetImage(kUser, focus, Glue::StateTag(), error);
                ASSERT_EQ(error.GetCode(), 0);
                // The cast gives null for an image of another kind; the assertion then ends the
                // child's work before the scenario is called.
                auto* image = dynamic_cast<ConcreteControllerImage*>(context.Get()->GetImage());
                ASSERT_NE(image, nullptr);
                scenario(*image->GetController(), *image->GetBaseline());
            }
            // Comes after the image has gone, and the current cache is unset last, so that nothing
            // running later in the child finds one still set.
            Glue::LIFOReleaser::ReleaseAll();
            QCurrentCache::Set(nullptr);
        });
    }

    // Commits the edited working copy; the copy afterwards.
    std::vector<int> Commit(QScsiController& working, const QScsiController& baseline) {
        // The order matters. The working copy is prepared first, so that what this adds is part of
        // the copy made next; the journal is cleared after both, so that the writes collected
        // belong to the commit alone.
        working.PrepareCommit();
        QSystemController copy(working);
        ClearJournal();
        // The commit runs on the copy, and the faults are read from the copy too. The working node
        // can still be asked for its records afterwards, which is how the creation test learns
        // what it expects to read back.
        copy.Commit(baseline);
        writes_ = WritesOf(JournalLines());
        return Codes(copy);
    }

    // Keeps what the child process saw for the parent.
    void Keep(const std::vector<std::string>& records) const {
        // Each call replaces what was kept before, and ReadBack calls it too. A test that wants to
        // compare the two must take Kept() into a variable before it calls ReadBack().
        std::ofstream out(Folder() + "/records.txt", std::ios::trunc);
        for (const std::string& line : records) out << line << "\n";
    }
    std::vector<std::string> Kept() const {
        std::vector<std::string> lines;
        std::ifstream in(Folder() + "/records.txt");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // What a new process reads of the controller.
    std::vector<std::string> ReadBack() {
        // The second image is read in a child of its own and its records come back through the
        // file, because the parent has no discovered node to look at.
        OnImage([&](QScsiController& node, const QScsiController&) { Keep(RecordsOf(node)); });
        return Kept();
    }

    // Adds a logical drive behind the array's last one; its number.
    static int AddDrive(QScsiController& node, uint16_t arrayNumber, uint8_t raid, uint32_t size) {
        // Builds the drive through atoms and setters instead of the aspect, so a test can choose
        // array, level and size freely. The commit learns of it just by finding it in the array.
        ActiveControllerGuard guard(node);
        QArray* array = node.GetArrays().Get(arrayNumber);
        // This function returns a value, so the fatal assertions of the test library, which need a
        // void function, cannot be used. It reports the failure and returns -1, which no expected
        // number equals.
        EXPECT_NE(array, nullptr);
        if (array == nullptr) return -1;
        // Becomes the furthest end on the member drives, not the end of the highest number. With
        // one RAID 5 drive of 2000000 blocks over three members, each member gives about 1000000,
        // and the new drive starts there. In an empty array it stays 0.
        uint32_t end = 0;
        for (uint16_t l = 0; l < 32; ++l)
            if (const QLogicalDrive* d = array->GetLogicalDrives().Get(l))
                end = std::max(end, d->GetStartOffset() + d->GetSizePerDrive());
        QLogicalDrive drive = array->NewLogicalDrive();
        const uint8_t n = drive.GetNumber();
        drive.SetDriveBitmap(array->GetDriveBitmap());
        // Members, count and offset are set before the chain below, so that RefreshAfterChange,
        // its last call, finds the full layout in place.
        LogicalDriveDriveCountAtom(n, node.GetCache()) = static_cast<unsigned short>(array->GetDataDriveCount());
        DataOffsetAtom(n, node.GetCache()) = static_cast<unsigned long>(end);
        drive.SetRaidCode(raid).SetRequestedSize(size).RefreshAfterChange();
        // The drive joins the array last, when it is complete. A second call then counts it when
        // looking for the end, which puts two new drives behind each other.
        array->GetLogicalDrives().Add(drive);
        return n;
    }

    // The array holding the logical drive.
    static uint16_t ArrayOf(QScsiController& node, int number) {
        // Tests know drives by number and not by array, so this does not rely on how the engine
        // numbers the arrays of a machine text.
        for (uint16_t a = 0; a < kContainerCapacity<QArray>; ++a)
            if (QArray* array = node.GetArrays().Get(a); array && array->GetLogicalDrives().Contains(uint16_t(number)))
                return a;
        // A non-fatal failure, since the function has to return a number; array 0 is handed back
        // so that the caller can go on.
        ADD_FAILURE() << "no logical drive " << number;
        return 0;
    }

    // Removes the logical drive from its array.
    static void DeleteDrive(QScsiController& node, int number) {
        // Changes the working copy alone. The drive is still in the baseline, and that difference
        // is what makes the commit delete it on the controller.
        for (uint16_t a = 0; a < kContainerCapacity<QArray>; ++a)
            if (QArray* array = node.GetArrays().Get(a);
                array && array->GetLogicalDrives().Contains(uint16_t(number))) {
                array->GetLogicalDrives().RemoveAt(uint16_t(number));
                return;
            }
        ADD_FAILURE() << "no logical drive " << number;
    }

    // The machine of the text, changed by `edit` before it is written.
    void WriteEdited(const std::string& text, const std::function<void(vlmsim::Controller&)>& edit) const {
        // The text is parsed, changed as a structure and written out again. This way a test can
        // set what it does not want to spell out as text, such as single sectors, configuration
        // bytes or how often a volume is held open.
        std::string error;
        std::optional<vlmsim::Machine> machine = vlmsim::ParseMachine(text, error);
        ASSERT_TRUE(machine) << error;
        edit(machine->controllers.at(0));
        WriteMachine(vlmsim::FormatMachine(*machine));
    }

    // How often the last commit wrote that.
    long CountOf(const std::string& name) const {
        // The whole name must match, so "bmic 51/1" does not count "bmic 51/10".
        return std::count_if(writes_.begin(), writes_.end(), [&](const Write& w) { return w.what == name; });
    }

    // Filled by Commit, which runs in the child. The parent's own vector stays empty, so checks of
    // it belong inside the scenario.
    std::vector<Write> writes_;
};

// Sets the floor for the other tests: without a difference even the cache configuration and the
// rescan that go with a new drive are left out.
TEST_F(CommitChainTest, NoChangeWritesNothing) {
    WriteMachine(MachineText("logical = number=0 raid=3 drives=0:0,0:1,0:2 size=2000000\n"));
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        EXPECT_TRUE(Commit(working, baseline).empty());
        EXPECT_TRUE(writes_.empty()) << ::testing::PrintToString(Names(writes_));
    });
}

// Goes the way of a user, through the creation aspect. The records taken from the working copy are
// the expectation for the next process, so the test covers both what was sent and how it is read
// again.
TEST_F(CommitChainTest, ANewRaid5DriveIsCreatedAndReadBack) {
    WriteMachine(MachineText("logical = number=0 raid=3 drives=0:0,0:1,0:2 size=2000000\n"));
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        {
            // The guard and the aspect's handle end with this block, before the commit starts.
            ActiveControllerGuard guard(working);
            QArray* array = working.GetArrays().Get(ArrayOf(working, 0));
            ASSERT_NE(array, nullptr);
            AspectHandle<CreateLogicalDriveAspect> handle = array->GetCreateLogicalDriveAspect();
            CreateLogicalDriveAspect& aspect = *handle.Get();
            ASSERT_TRUE(aspect.IsValid());
            // Number 0 is taken by the drive of the machine text, so 1 is the first free one. The
            // command names checked below depend on it.
            ASSERT_EQ(aspect.GetLogicalDriveNumber(), 1);
            aspect.SetRaid(private_ConcreteRAID::Raid5());
            aspect.SetSize(4000000);
            aspect.Apply();
        }
        EXPECT_TRUE(Commit(working, baseline).empty());
        // The cache configuration: the simulated controller has a cache board.
        EXPECT_EQ(Names(writes_), (std::vector<std::string>{"bmic 51/1", "bmic c0/0", "bmic 63/0", "rescan"}));
        ASSERT_FALSE(writes_.empty());
        ASSERT_GT(writes_[0].data.size(), 82u);
        // The same code 3 that the machine text gives drive 0 as its raid, here coming from
        // Raid5().
        EXPECT_EQ(writes_[0].data[12], 3);
        EXPECT_EQ(writes_[0].data[82], 7);
        Keep(RecordsOf(working));
    });
    // Must be taken before ReadBack, which writes its own records to the same file.
    const std::vector<std::string> written = Kept();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(ReadBack(), written);
}

TEST_F(CommitChainTest, DeletedDrivesLoseTheirBootSignatureBlocksAndHeadersHighestFirst) {
    // Drive 1 (code 0x204) lies behind drive 0 (code 0x201) on the same array.
    uint32_t size = 0;
    // Both values are set by the edit, which runs in the parent while the machine is written. The
    // child started later gets them with the rest of the parent's memory.
    uint32_t candidate = 0;
    WriteEdited(MachineText("logical = number=0 raid=3 drives=0:0,0:1,0:2 size=2000000\n"
                            "logical = number=1 raid=3 drives=0:0,0:1,0:2 size=2097152 offset=1000000\n"),
                [&](vlmsim::Controller& c) {
                    // The code is stored low byte first: 0x01 and 0x02 make 0x0201, and 0x04 and
                    // 0x02 below make 0x0204.
                    c.volumes[0].config[62] = 0x01;
                    c.volumes[0].config[63] = 0x02;
                    c.volumes[1].config[62] = 0x04;
                    c.volumes[1].config[63] = 0x02;
                    // The size is taken from the drive's configuration as the simulator holds it
                    // and not from the number in the text, because the sectors below are placed by
                    // it: the first candidate block and the last sector, size - 1.
                    size = Le32At(c.volumes[1].config, 74);
                    candidate = LogicalDriveSignature::SecondaryCandidates(size).at(0);
                    c.sectors[{0, 0}] = BootRecord();
                    c.sectors[{1, 0}] = BootRecord();
                    // Offset 32 of a GPT header holds the block of the other header, here the last
                    // sector, which the commit is expected to overwrite as well. The bytes 0x11 to
                    // 0x44 at offset 100 differ by sector, so the comparison shows that the rest
                    // of each sector survives and that none was written in place of another.
                    c.sectors[{1, 1}] = SectorWith({{0, "EFI PART"}, {32, Le64(size - 1)}, {100, "\x11"}});
                    c.sectors[{1, 2}] = SectorWith({{0, "HBlk"}, {100, "\x22"}});
                    c.sectors[{1, candidate}] = SectorWith({{0, "HBlk"}, {100, "\x33"}});
                    c.sectors[{1, size - 1}] = SectorWith({{0, "EFI PART"}, {100, "\x44"}});
                });
    // The size stays 0 if the machine could not be parsed and the edit never ran; the expected
    // names and sectors below would then mean nothing.
    ASSERT_GT(size, 0u);
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        // Drive 0 is removed first here, yet the commit is expected to begin with drive 1. The
        // order of the edits must not decide the order of the deletions.
        DeleteDrive(working, 0);
        DeleteDrive(working, 1);
        EXPECT_TRUE(Commit(working, baseline).empty());
        const std::string at = std::to_string(candidate), last = std::to_string(size - 1);
        // The host gives both volumes up before the first is touched.
        EXPECT_EQ(Names(writes_), (std::vector<std::string>{"deregister", "deregister", "write 1:0", "write 1:2",
                                                            "write 1:" + at, "write 1:1", "write 1:" + last,
                                                            "bmic 51/1", "write 0:0", "bmic 51/0", "rescan"}));
        // Each sector written as it was but for its tag or signature.
        const std::vector<std::pair<std::string, vlmsim::Bytes>> expected = {
            {"write 1:0", SectorWith({{510, "\xDE\xAD"}})},
            {"write 1:2", SectorWith({{0, "DBlk"}, {100, "\x22"}})},
            {"write 1:" + at, SectorWith({{0, "DBlk"}, {100, "\x33"}})},
            {"write 1:1", SectorWith({{0, "DEADDEAD"}, {32, Le64(size - 1)}, {100, "\x11"}})},
            {"write 1:" + last, SectorWith({{0, "DEADDEAD"}, {100, "\x44"}})},
            {"write 0:0",
             [] {
                 // Unlike the sector expected for drive 1, which holds zeros at the four type
                 // bytes, this one keeps them and differs just in the two signature bytes.
                 vlmsim::Bytes kept = BootRecord();
                 kept[510] = 0xDE;
                 kept[511] = 0xAD;
                 return kept;
             }()},
        };
        for (const auto& [name, bytes] : expected) {
            SCOPED_TRACE(name);
            const auto w = std::find_if(writes_.begin(), writes_.end(), [&](const Write& x) { return x.what == name; });
            ASSERT_NE(w, writes_.end());
            // The data is brought to one full sector before comparing: shorter data is filled up
            // with zeros and longer data is cut.
            vlmsim::Bytes data = w->data;
            data.resize(512, 0);
            EXPECT_EQ(data, bytes);
        }
        // The controller deletes a drive sent with no member drives.
        for (const Write& w : writes_)
            if (w.what.rfind("bmic 51/", 0) == 0) {
                ASSERT_GT(w.data.size(), 11u);
                EXPECT_EQ(w.data[10], 0);
                EXPECT_EQ(w.data[11], 0);
            }
    });
    // Both drives must be gone for a new process too, not just missing from the working copy.
    EXPECT_TRUE(ReadBack().empty());
}

TEST_F(CommitChainTest, AFailedDriveIsDeletedWithoutTouchingItsSectors) {
    WriteEdited(MachineText("logical = number=0 raid=3 drives=0:0,0:1,0:2 size=2000000\n"
                            "logical = number=1 raid=0 drives=1:0 size=2000000\n"),
                [](vlmsim::Controller& c) {
                    // The machine text gives this physical drive to logical drive 1 as its sole
                    // member. As RAID 0 has no redundancy, its failure takes the whole logical
                    // drive down.
                    for (vlmsim::Drive& d : c.drives)
                        if (d.bus == 1 && d.target == 0) d.failed = true;
                    // The sectors hold things the commit would otherwise wipe, so the missing
                    // writes below follow from the drive's state and not from there being nothing
                    // to find.
                    c.sectors[{1, 0}] = BootRecord();
                    c.sectors[{1, 2}] = SectorWith({{0, "HBlk"}});
                });
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        // Makes sure that the logical drive is seen as failed before the deletion is tried.
        // Otherwise the test would be checking the ordinary path.
        ASSERT_EQ(FreshLogicalDriveStatusAtom(1, working.GetCache()).Value(), 1);
        DeleteDrive(working, 1);
        EXPECT_TRUE(Commit(working, baseline).empty());
        // Drive 0 remains here, and the two writes of the cache configuration follow the deletion.
        // The test above leaves no drive behind and expects neither.
        EXPECT_EQ(Names(writes_),
                  (std::vector<std::string>{"deregister", "bmic 51/1", "bmic c0/0", "bmic 63/0", "rescan"}));
        // 0x28 is READ(10): the sectors are not even looked at. The journal still holds just this
        // commit, because Commit cleared it.
        for (const std::string& line : JournalLines()) EXPECT_EQ(line.find("cdb=28"), std::string::npos) << line;
    });
    ASSERT_EQ(ReadBack().size(), 1u);
}

TEST_F(CommitChainTest, AnInvalidCopySendsNothing) {
    WriteMachine(
        MachineText("logical = number=0 raid=3 drives=0:0,0:1,0:2 size=2000000\n"
                    "logical = number=1 raid=3 drives=0:0,0:1,0:2 size=2000000 offset=1000000\n"));
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        // Drive 1 laid over drive 0.
        {
            ActiveControllerGuard guard(working);
            // The literal is an unsigned long, as the offset is elsewhere in these tests. Both
            // drives now start at block 0 of the same three members. No setter or aspect is
            // involved, so nothing refuses the layout before the commit does.
            DataOffsetAtom(1, working.GetCache()) = 0ul;
        }
        // One code and not a single write: the copy is judged before the first command goes out,
        // so even the host keeps its volumes.
        EXPECT_EQ(Commit(working, baseline), std::vector<int>{kFaultControllerUnreachable});
        EXPECT_TRUE(writes_.empty()) << ::testing::PrintToString(Names(writes_));
    });
}

TEST_F(CommitChainTest, ARefusedCreationStopsTheLaterOnesButNotTheControllerWrites) {
    // The fault hits the first 0x51 command and no later one. Had the commit gone on to drive 2,
    // that command would have been accepted and would appear in the list below, so its absence
    // shows that the commit itself stopped.
    WriteMachine("[machine]\nfault = op=bmic:0x51 controller=0 command-status=4 times=1\n" +
                 MachineText("logical = number=0 raid=3 drives=0:0,0:1,0:2 size=2000000\n"));
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        ASSERT_EQ(AddDrive(working, 0, 3, 2000000), 1);
        // The second drive is laid behind the first, as AddDrive counts drives that exist in the
        // working copy alone.
        ASSERT_EQ(AddDrive(working, 0, 3, 2000000), 2);
        EXPECT_EQ(Commit(working, baseline), std::vector<int>{kFaultCommitCommandFailed});
        EXPECT_EQ(Names(writes_), (std::vector<std::string>{"bmic 51/1", "bmic c0/0", "bmic 63/0", "rescan"}));
    });
    EXPECT_EQ(ReadBack().size(), 1u);
}

// The drives' lines of the machine file: their registration with the host included.
std::vector<std::string> LogicalLines(const std::string& machine) {
    // Calling rfind with position 0 can match at the start of the line and nowhere else, so it is
    // a test for a prefix. The tests below use it in the same way on command names.
    std::vector<std::string> lines;
    std::istringstream in(machine);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("logical = ", 0) == 0) lines.push_back(line);
    return lines;
}

TEST_F(CommitChainTest, AVolumeInUseStopsEveryDeletionBeforeTheFirst) {
    struct Case {
        const char* name;
        // An index into the machine's volumes, which equals the logical drive's number here
        // because the text lists 0 and 1 in that order.
        int inUse;
        std::vector<int> deleted;
    };
    // Drive 1 lies behind drive 0 and is deleted first.
    const Case cases[] = {
        {"the only deleted drive in use", 1, {1}},
        {"the second of two in use", 0, {0, 1}},
        {"the first of two in use", 1, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteEdited(MachineText("logical = number=0 raid=3 drives=0:0,0:1,0:2 size=2000000\n"
                                "logical = number=1 raid=3 drives=0:0,0:1,0:2 size=2000000 offset=1000000\n"),
                    [&](vlmsim::Controller& ctl) { ctl.volumes.at(c.inUse).opens = 1; });
        // Read back from the machine file, so that it has the simulator's own form and can be
        // compared line by line with the file after the commit.
        const std::vector<std::string> before = LogicalLines(Machine());
        OnImage([&](QScsiController& working, const QScsiController& baseline) {
            for (const int number : c.deleted) DeleteDrive(working, number);
            EXPECT_EQ(Commit(working, baseline), std::vector<int>{kFaultCommitCommandFailed});
            EXPECT_EQ(CountOf("bmic 51/0") + CountOf("bmic 51/1"), 0);
            // With position 0, npos means that the name does not start with "write ". No sector
            // may have been changed, since the drives stay and their boot records must still work.
            for (const Write& w : writes_) EXPECT_EQ(w.what.rfind("write ", 0), std::string::npos) << w.what;
        });
        EXPECT_EQ(ReadBack().size(), 2u);
        // Covers the host's side as well. In the case "the second of two in use" drive 1 has
        // already been given up when drive 0 is refused, so the lines are equal again only if
        // drive 1 was registered anew.
        EXPECT_EQ(LogicalLines(Machine()), before);
    }
}

TEST_F(CommitChainTest, CreationsGoInArrayOrderAndAfterTheirOwners) {
    struct Case {
        const char* name;
        std::vector<int> arrays;  // per new drive 1, 2: the existing drive whose array takes it
        std::vector<int> owners;  // per new drive: the drive it is a resource volume of, -1 for none
        std::vector<std::string> sent;
        bool fails;
    };
    // In the second case drive 1 belongs to drive 2, so 2 is sent first although its array comes
    // later. In the third each one waits for the other; no order is possible, so neither is sent
    // and the commit reports one failure.
    const std::vector<Case> cases = {
        {"two drives of one array", {0, 0}, {-1, -1}, {"bmic 51/1", "bmic 51/2"}, false},
        {"a resource volume of an array before its owner's", {0, 3}, {2, -1}, {"bmic 51/2", "bmic 51/1"}, false},
        {"two resource volumes owning each other", {0, 3}, {2, 1}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine(
            MachineText("logical = number=0 raid=3 drives=0:0,0:1,0:2 size=2000000\n"
                        "logical = number=3 raid=3 drives=1:0,1:1,1:2 size=2000000\n"));
        OnImage([&](QScsiController& working, const QScsiController& baseline) {
            // Drives 0 and 3 exist, so the new ones get 1 and then 2, which is i + 1. The atoms
            // written below rely on this numbering.
            for (size_t i = 0; i < c.arrays.size(); ++i)
                ASSERT_EQ(AddDrive(working, ArrayOf(working, c.arrays[i]), 3, 1000000), int(i) + 1);
            {
                ActiveControllerGuard guard(working);
                for (size_t i = 0; i < c.owners.size(); ++i) {
                    // A negative owner leaves the drive an ordinary one, with neither snapshot
                    // value touched.
                    if (c.owners[i] < 0) continue;
                    const auto n = static_cast<uint8_t>(i + 1);
                    SnapshotVolumeTypeAtom(n, working.GetCache()) = kSnapshotResourceVolume;
                    SnapshotSourceVolumeAtom(n, working.GetCache()) = static_cast<unsigned char>(c.owners[i]);
                }
            }
            EXPECT_EQ(Commit(working, baseline),
                      c.fails ? std::vector<int>{kFaultCommitCommandFailed} : std::vector<int>{});
            std::vector<std::string> sent;
            for (const std::string& name : Names(writes_))
                if (name.rfind("bmic 51/", 0) == 0) sent.push_back(name);
            EXPECT_EQ(sent, c.sent);
        });
    }
}

TEST_F(CommitChainTest, ASurfaceDelayAloneIsWrittenAndReadBack) {
    WriteMachine(MachineText("logical = number=0 raid=3 drives=0:0,0:1,0:2 size=2000000\n"));
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        // The new value is derived from the current one, so it differs whatever the simulator
        // starts with. A fixed number might equal it, and then nothing would be sent.
        const uint16_t delay = working.GetSurfaceAnalysisDelay();
        {
            ActiveControllerGuard guard(working);
            working.SetSurfaceAnalysisDelay(static_cast<uint16_t>(delay + 7));
        }
        EXPECT_TRUE(Commit(working, baseline).empty());
        EXPECT_EQ(CountOf("bmic 60/0"), 1);
        // A setting of the controller must not cause any drive to be written again.
        EXPECT_EQ(CountBmic(JournalLines(), 0x51, true), 0);
        Keep({std::to_string(delay + 7)});
    });
    const std::vector<std::string> delay = Kept();
    OnImage([&](QScsiController& node, const QScsiController&) {
        ASSERT_EQ(delay.size(), 1u);
        EXPECT_EQ(std::to_string(node.GetSurfaceAnalysisDelay()), delay[0]);
    });
}

using vlm::support::ReorderMachine;

// The record with another number.
std::string Renumbered(const std::string& record, int number) {
    // The space found is kept with the rest, so "5 raid 3 ..." with number 3 becomes "3 raid 3
    // ...". It works for numbers of more than one digit too.
    return std::to_string(number) + record.substr(record.find(' '));
}

TEST_F(CommitChainTest, ANewOrderAloneSendsOnlyTheMap) {
    WriteMachine(ReorderMachine());
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        // Taken before the new order is applied, so these records carry the old numbers 0, 1, 3
        // and 5.
        Keep(RecordsOf(working));
        const std::shared_ptr<ReorderLogDrive> rule = working.CreateReorderRule(0);
        ASSERT_TRUE(rule);
        // Compact works out an order without gaps, and Apply puts it into the working copy. Both
        // are needed before the commit has something to send.
        rule->Compact();
        rule->Apply();
        EXPECT_TRUE(Commit(working, baseline).empty());
        // The whole list is compared, so a rescan or any drive command would fail the test. It
        // also guarantees the element read below.
        ASSERT_EQ(Names(writes_), std::vector<std::string>{"bmic 56/0"});
        // The position is the new number and the value the old one: position 2 holds 3 and
        // position 3 holds 5, so drives 3 and 5 become 2 and 3. The unused numbers 4 and 2 fill
        // the places after them, so that each number still appears once; from 6 on every number
        // stands for itself.
        std::vector<unsigned char> map = {0, 1, 3, 5, 4, 2};
        for (unsigned char i = 6; i < 32; ++i) map.push_back(i);
        std::vector<unsigned char> sent = writes_[0].data;
        // Cuts the sent block to the 32 entries of the map, since the block itself may be longer.
        sent.resize(32);
        EXPECT_EQ(sent, map);
    });
    const std::vector<std::string> before = Kept();
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(ReadBack(),
              (std::vector<std::string>{before[0], before[1], Renumbered(before[2], 2), Renumbered(before[3], 3)}));
}

TEST_F(CommitChainTest, ANewDriveAfterANewOrderKeepsTheNumberItWasGiven) {
    WriteMachine(ReorderMachine());
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        const std::shared_ptr<ReorderLogDrive> rule = working.CreateReorderRule(0);
        ASSERT_TRUE(rule);
        rule->Compact();
        rule->Apply();
        // Old 3 and 5 become 2 and 3: the first number the new order leaves alone is 4.
        ASSERT_EQ(AddDrive(working, ArrayOf(working, 0), 0, 1000000), 4);
        // The new order is already applied, yet the old drives still stand under 3 and 5 and the
        // new one under 4. The renumbering comes with the commit, which is why the expectation
        // below renumbers the records by hand.
        Keep(RecordsOf(working));
        EXPECT_TRUE(Commit(working, baseline).empty());
        // The new drive is made under its number before the renumbering.
        const std::vector<std::string> names = Names(writes_);
        ASSERT_GE(names.size(), 3u);
        EXPECT_EQ(CountOf("bmic 51/4"), 1);
        // The map goes out behind all drive work and before the rescan, so the host sees the
        // drives under their final numbers. The size check above keeps this index valid.
        EXPECT_EQ(names[names.size() - 2], "bmic 56/0");
        EXPECT_EQ(names.back(), "rescan");
    });
    const std::vector<std::string> before = Kept();
    ASSERT_EQ(before.size(), 5u);  // 0, 1, 3, 4 (new), 5
    // The records are sorted by old number, so old 5 is before[4], behind the new drive at
    // before[3]. After the commit old 5 is number 3 and comes first, while the new drive keeps 4.
    EXPECT_EQ(ReadBack(), (std::vector<std::string>{before[0], before[1], Renumbered(before[2], 2),
                                                    Renumbered(before[4], 3), before[3]}));
}

TEST_F(CommitChainTest, ANewOrderIsNotSentWhenTheDriveWorkStopped) {
    // Drive 1 is held open, so its deletion below cannot go through.
    WriteEdited(ReorderMachine(), [](vlmsim::Controller& c) { c.volumes.at(1).opens = 1; });
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        Keep(RecordsOf(working));
        const std::shared_ptr<ReorderLogDrive> rule = working.CreateReorderRule(0);
        ASSERT_TRUE(rule);
        rule->Compact();
        rule->Apply();
        // The deletion is added after the new order, and both wait for the same commit. The map
        // was worked out for a finished set of drives, so it must not be sent when part of that
        // work is missing.
        DeleteDrive(working, 1);
        EXPECT_EQ(Commit(working, baseline), std::vector<int>{kFaultCommitCommandFailed});
        EXPECT_EQ(CountOf("bmic 56/0"), 0);
        EXPECT_EQ(CountOf("bmic 51/1"), 0);
    });
    const std::vector<std::string> before = Kept();
    ASSERT_EQ(before.size(), 4u);
    // Numbers included, the drives must be as they were before either change.
    EXPECT_EQ(ReadBack(), before);
}

TEST_F(CommitChainTest, AnExtendedDriveIsChangedInPlaceAndKeepsItsData) {
    // The mark lies inside the drive's data, away from its start. It would be gone if the commit
    // had deleted the drive and created it again.
    WriteEdited(MachineText("logical = number=0 raid=3 drives=0:0,0:1,0:2 size=2000000\n"), [](vlmsim::Controller& c) {
        c.sectors[{0, 5000}] = SectorWith({{0, "DATA"}, {200, "\x77"}});
    });
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        {
            ActiveControllerGuard guard(working);
            QLogicalDrive* drive = working.GetArrays().Get(ArrayOf(working, 0))->GetLogicalDrives().Get(0);
            ASSERT_NE(drive, nullptr);
            AspectHandle<LogicalDriveExtensionAspect> aspect = drive->GetExtensionAspect();
            ASSERT_TRUE(aspect->IsValid());
            QError error;
            // The aspect is asked first and names its reason in the error. The test prints that
            // code, so a refusal can be told from a failure of the commit.
            ASSERT_TRUE(aspect->CanExtend(4000000, 0, error)) << error.GetCode();
            aspect->SetNewSize(4000000, 0);
            aspect->Apply();
            EXPECT_TRUE(drive->IsTransformed());
        }
        EXPECT_TRUE(Commit(working, baseline).empty());
        // A change in place is a command of its own. There must be no 0x51 for the drive, which
        // would delete or create it, and the host keeps the volume throughout.
        EXPECT_EQ(CountOf("bmic 54/0"), 1);
        EXPECT_EQ(CountOf("bmic 51/0"), 0);
        EXPECT_EQ(CountOf("deregister"), 0);
    });
    const std::string machine = Machine();
    const auto at = machine.find("sector = unit=0 lba=5000 data=44415441");
    ASSERT_NE(at, std::string::npos);
    // The text searched for is 38 characters long and ends with the data's first four bytes,
    // "DATA" in hexadecimal. Byte 200 lies 196 bytes further at two characters each, so its digits
    // start at 38 + 392 = 430.
    EXPECT_EQ(machine.substr(at + 38 + 2 * 196, 2), "77");
}

TEST_F(CommitChainTest, AFailedStampStillLetsTheDeletionsRun) {
    std::string text = MachineText(
        "logical = number=0 raid=3 drives=0:0,0:1,0:2 size=2000000\n"
        "logical = number=1 raid=3 drives=0:0,0:1,0:2 size=2000000 offset=1000000\n");
    // Drives with a reserved area are stamped; the first stamp's write fails.
    const std::string reserved = "reserved=2048 ";
    // Inserting moves "blocks=" back by the length of the new text, so the next search starts one
    // character past that place. Without the added length it would find the same word again and
    // never end.
    for (size_t at = text.find("blocks="); at != std::string::npos; at = text.find("blocks=", at + reserved.size() + 1))
        text.insert(at, reserved);
    // Just the first sector write fails; the following ones succeed, so the commit could easily
    // lose sight of the failure.
    WriteMachine("[machine]\nfault = op=scsi:0x2A controller=0 sense=3/0x0C/0x00 times=1\n" + text);
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        DeleteDrive(working, 1);
        EXPECT_EQ(Commit(working, baseline), std::vector<int>{kFaultCommitCommandFailed});
        // Later stamps clear the cache's faults: the failure is reported all the same.
        EXPECT_EQ(JournalLinesWith({"fault=yes", "cdb=2a"}).size(), 1u);
        EXPECT_EQ(CountOf("deregister"), 1);
        // A failed stamp differs from a refused drive command: the commit reports it and still
        // carries out the deletion.
        EXPECT_EQ(CountOf("bmic 51/1"), 1);
    });
    EXPECT_EQ(ReadBack().size(), 1u);
}

TEST_F(CommitChainTest, ADriveWhoseDeletionFailedIsNotCreatedAgain) {
    WriteEdited(MachineText("logical = number=0 raid=3 drives=0:0,0:1,0:2 size=2000000\n"),
                [](vlmsim::Controller& c) { c.volumes[0].opens = 1; });
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        {
            // A drive that becomes a resource volume is deleted and made again.
            ActiveControllerGuard guard(working);
            QLogicalDrive* drive = working.GetArrays().Get(ArrayOf(working, 0))->GetLogicalDrives().Get(0);
            ASSERT_NE(drive, nullptr);
            SnapshotVolumeTypeAtom(0, working.GetCache()) = kSnapshotResourceVolume;
            SnapshotSourceVolumeAtom(0, working.GetCache()) = static_cast<unsigned char>(5);
            // Confirms that the edit above asks for a deletion and a new creation. Without that
            // the commit would have no deletion to fail.
            uint8_t recreate = 0;
            drive->NeedsRecreation(recreate);
            ASSERT_EQ(recreate, 1);
        }
        EXPECT_EQ(Commit(working, baseline), std::vector<int>{kFaultCommitCommandFailed});
        // Deleting and creating drive 0 would both appear under this name, so a count of zero
        // rules out either one.
        EXPECT_EQ(CountOf("bmic 51/0"), 0);
        EXPECT_EQ(CountOf("write 0:0"), 0);
    });
    const std::vector<std::string> after = ReadBack();
    ASSERT_EQ(after.size(), 1u);
    // The drive still has its old number and level. The rest of the record is not compared here.
    EXPECT_EQ(after[0].substr(0, 8), "0 raid 3");
}

TEST_F(CommitChainTest, ARefusedDeletionStopsTheRemainingDriveWork) {
    WriteEdited("[machine]\nfault = op=bmic:0x51 controller=0 command-status=4 times=1\n" +
                    MachineText("logical = number=0 raid=3 drives=0:0,0:1,0:2 size=2000000\n"
                                "logical = number=1 raid=3 drives=0:0,0:1,0:2 size=2000000 offset=1000000\n"
                                "logical = number=2 raid=3 drives=1:0,1:1,1:2 size=2000000\n"),
                [](vlmsim::Controller&) {});
    const std::vector<std::string> before = LogicalLines(Machine());
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        // The new drive goes to the array of drive 2, which none of the deletions touches. It must
        // still not be made: a refused deletion stops the drive work of the whole controller.
        ASSERT_EQ(AddDrive(working, ArrayOf(working, 2), 3, 1000000), 3);
        DeleteDrive(working, 0);
        DeleteDrive(working, 1);
        EXPECT_EQ(Commit(working, baseline), std::vector<int>{kFaultCommitCommandFailed});
        // Drive 1 goes first and is refused: drive 0 stays and drive 3 is not created.
        EXPECT_EQ(CountOf("bmic 51/1"), 1);
        // The fault applies once, so a second 0x51 would have been accepted. That none was sent is
        // the commit's own decision.
        EXPECT_EQ(CountOf("bmic 51/0"), 0);
        EXPECT_EQ(CountOf("bmic 51/3"), 0);
        // Both were given up before the first deletion and are taken back.
        EXPECT_EQ(CountOf("deregister"), 2);
        // The registrations of both drives follow one another and are counted as one rescan. The
        // comparison of the machine's lines at the end shows that both are back.
        EXPECT_EQ(CountOf("rescan"), 1);
    });
    EXPECT_EQ(ReadBack().size(), 3u);
    EXPECT_EQ(LogicalLines(Machine()), before);
}

}  // namespace
namespace {

// The SSP commands of the journal's Fibre Channel lines: "report" (0x86) or
// "manage N" (0x87, N its service action: 0 the list, 1 switched off); a
// command the library sends again at once counts once.
std::vector<std::string> AccessCommandsOf(const std::vector<std::string>& lines) {
    std::vector<std::string> commands;
    for (const std::string& line : lines) {
        const std::string cdb = Word(line, "cdb");
        // Lines without a wwn do not belong to Fibre Channel, and a cdb shorter than two bytes has
        // no service action to read.
        if (Word(line, "wwn").empty() || cdb.size() < 4) continue;
        std::string command;
        if (cdb.rfind("86", 0) == 0) command = "report";
        // The second byte is hexadecimal in the journal and decimal in the name, so "8719" becomes
        // "manage 25".
        if (cdb.rfind("87", 0) == 0) command = "manage " + std::to_string(std::stoi(cdb.substr(2, 2), nullptr, 16));
        // Other commands leave the name empty and add nothing, so they do not separate two equal
        // ones either. The sequence report, report, manage 0 gives "report" and "manage 0".
        if (!command.empty() && (commands.empty() || commands.back() != command)) commands.push_back(command);
    }
    return commands;
}

std::string RowText(const SSP2_ACLENTRY& row) {
    std::ostringstream text;
    // The bytes are turned into int because the stream would print a uint8_t as a character.
    for (const uint8_t byte : row.abName) text << std::hex << int(byte) << ' ';
    text << "/";
    for (const uint8_t byte : row.abDriveMap) text << int(byte);
    text << " all " << int(row.bAllDrives);
    return text.str();
}

// The external controllers behind the example machine's Fibre Channel adapters.
class FibreCommitChainTest : public CommandChainTest {
protected:
    FibreCommitChainTest() : CommandChainTest({"libvlmcissimgr.so", "libvlmarrimgr.so"}) {}
    void SetUp() override {
        // The base must be set up before the plugins are added. The wrapper is needed because a
        // fatal failure inside a helper ends just the helper; without it SetUp would go on.
        CommandChainTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmemximgr.so"));
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmqlsdmimgr.so"));
        WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
    }

    // The image of the first controller with the second version of the lists
    // and a logical drive, as a user takes it.
    void OnImage(const std::function<void(QScsiController& working, const QScsiController& baseline)>& scenario) {
        InChild([&] {
            DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
            engine.Discover();
            bool found = false;
            {
                ImageManager images;
                for (auto key = engine.ControllersBegin(); key != engine.ControllersEnd() && !found; ++key) {
                    Glue::Focus focus;
                    focus.SetDiscovery(key->GetFocus().GetDiscovery());
                    JError error;
                    CountedHandle<ControllerImageContext> context =
                        images.GetImage(kUser, focus, Glue::StateTag(), error);
                    auto* image = dynamic_cast<ConcreteControllerImage*>(context.Get()->GetImage());
                    // The error is not checked: a controller that yields no such image is passed
                    // over, and the search goes on with the next one.
                    if (image == nullptr) continue;
                    QScsiController& node = *image->GetController();
                    // Needed for the questions below and still held while the scenario runs, so
                    // the guards inside the scenarios are nested in this one.
                    ActiveControllerGuard guard(node);
                    QError ignored;
                    if (!node.CanUseSsp2(ignored) || !node.HasLogicalDrives()) continue;
                    // Set before the scenario runs, so that a check failing there is not followed
                    // by the message that no controller was found.
                    found = true;
                    scenario(node, *image->GetBaseline());
                }
            }
            // Not a fatal check, so the clean-up below runs in either case.
            EXPECT_TRUE(found) << "no controller with version 2 lists";
            Glue::LIFOReleaser::ReleaseAll();
            QCurrentCache::Set(nullptr);
        });
    }

    void Keep(const std::vector<std::string>& lines) const {
        std::ofstream out(Folder() + "/rows.txt", std::ios::trunc);
        for (const std::string& line : lines) out << line << "\n";
    }
    std::vector<std::string> Kept() const {
        std::vector<std::string> lines;
        std::ifstream in(Folder() + "/rows.txt");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(FibreCommitChainTest, TheSecondVersionListIsWrittenOrSwitchedOff) {
    struct Case {
        const char* name;
        // The rows for this host's adapter name.
        std::function<std::vector<SSP2_ACLENTRY>(const std::vector<uint8_t>&)> rows;
        std::vector<std::string> commands;  // the list's commands of the commit
        bool readBack;                      // the next process reads the rows again
    };
    const auto row = [](const std::vector<uint8_t>& name, uint8_t access, uint8_t all) {
        // The row starts as zeros, so a name shorter than the field is padded, and a longer one is
        // cut to its size. The access value then fills the byte of every drive, 1 to grant and 0
        // to deny.
        SSP2_ACLENTRY r{};
        std::memcpy(r.abName, name.data(), std::min(name.size(), sizeof r.abName));
        std::memset(r.abDriveMap, access, sizeof r.abDriveMap);
        r.bAllDrives = all;
        return r;
    };
    const std::vector<uint8_t> other = {'O', 'T', 'H', 'E', 'R', 'H', 'S', 'T'};
    const std::vector<Case> cases = {
        {"another host granted drive 0",
         [&](const std::vector<uint8_t>& host) {
             SSP2_ACLENTRY granted = row(other, 0, 0);
             granted.abDriveMap[0] = 1;
             return std::vector<SSP2_ACLENTRY>{row(host, 1, 0), granted};
         },
         {"report", "manage 0"},
         true},
        {"every row sees every drive",
         [&](const std::vector<uint8_t>& host) {
             // No row denies anything, so the list restricts nobody. The commit switches it off
             // with "manage 1" instead of writing it, and the next process finds no rows.
             return std::vector<SSP2_ACLENTRY>{row(host, 1, 0), row(other, 1, 0)};
         },
         {"manage 1"},
         false},
        {"this host's row holds only the all-drives mark",
         [&](const std::vector<uint8_t>& host) {
             return std::vector<SSP2_ACLENTRY>{row(host, 0, 1), row(other, 0, 0)};
         },
         {"report", "manage 0"},
         true},
        {"this host without a row",
         [&](const std::vector<uint8_t>&) {
             SSP2_ACLENTRY granted = row(other, 0, 0);
             granted.abDriveMap[0] = 1;
             return std::vector<SSP2_ACLENTRY>{granted};
         },
         {"report", "manage 0"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the example machine again, since the commit of the case before has
        // changed the lists kept in it.
        WriteMachine(vlm::support::ReadFile(VLM_EXAMPLE_MACHINE));
        OnImage([&](QScsiController& working, const QScsiController& baseline) {
            // The rows are built around this name because the cases differ in what the list says
            // about the host that runs the commit.
            const std::vector<uint8_t> host = working.GetHostController().GetWorldWideName().GetBytes();
            ASSERT_FALSE(host.empty());
            Ssp2ACLEntriesData list;
            const std::vector<SSP2_ACLENTRY> rows = c.rows(host);
            for (size_t i = 0; i < rows.size(); ++i) list.rows[i] = rows[i];
            // The count has to match the rows filled in above, as the readers go by it and not by
            // the size of the array.
            list.count = static_cast<uint8_t>(rows.size());
            {
                ActiveControllerGuard guard(working);
                Ssp2AccessListAtom(working.GetCache()) = list;
            }
            // The list is placed in the cache above and goes into this copy without a call of
            // PrepareCommit in between, unlike in the helper Commit.
            QSystemController copy(working);
            ClearJournal();
            copy.Commit(baseline);
            EXPECT_TRUE(Codes(copy).empty());
            EXPECT_EQ(AccessCommandsOf(JournalLines()), c.commands);
            std::vector<std::string> texts;
            for (const SSP2_ACLENTRY& r : rows) texts.push_back(RowText(r));
            Keep(texts);
        });
        const std::vector<std::string> written = Kept();
        OnImage([&](QScsiController& node, const QScsiController&) {
            ActiveControllerGuard guard(node);
            const Ssp2ACLEntriesData list = Ssp2AccessListAtom(node.GetCache()).Value();
            std::vector<std::string> texts;
            for (size_t r = 0; r < list.RowCount(); ++r) texts.push_back(RowText(list.rows[r]));
            if (c.readBack)
                EXPECT_EQ(texts, written);
            else
                EXPECT_TRUE(texts.empty());
        });
    }
}

std::string AttributeText(const HOST_MODE_ATTRIBUTE& a) {
    // Both name fields are taken at their full size, zero bytes included, so padding is compared
    // too. The zeros survive the file, because its lines are split at line ends alone.
    return std::to_string(a.bByte0) + " " + std::string(reinterpret_cast<const char*>(a.abName), sizeof a.abName) +
           " " + std::string(reinterpret_cast<const char*>(a.abName16), sizeof a.abName16);
}

TEST_F(FibreCommitChainTest, ChangedHostAttributesAreWrittenAndReadBack) {
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        ASSERT_TRUE(working.SupportsHostModes());
        std::vector<std::string> texts;
        {
            ActiveControllerGuard guard(working);
            HostAttributesData attributes = HostAttributesAtom(working.GetCache()).Value();
            // The next line uses the row behind the last one, so there must be room for one more.
            ASSERT_LT(attributes.RowCount(), HostAttributesData::kCapacity);
            HOST_MODE_ATTRIBUTE& added = attributes.rows[attributes.RowCount()];
            // Clears whatever the unused row held. The long name has 15 characters, so its
            // sixteenth byte is the zero left from here.
            added = HOST_MODE_ATTRIBUTE{};
            std::memcpy(added.abName, "HOSTA\0\0\0", 8);
            std::memcpy(added.abName16, "HOSTA-LONG-NAME", 15);
            // RowCount still gives the old number at this point. The count is raised after the row
            // is filled, and the loop below then includes the new row.
            attributes.count = static_cast<uint32_t>(attributes.RowCount() + 1);
            HostAttributesAtom(working.GetCache()) = attributes;
            for (size_t r = 0; r < attributes.RowCount(); ++r) texts.push_back(AttributeText(attributes.rows[r]));
        }
        QSystemController copy(working);
        ClearJournal();
        copy.Commit(baseline);
        EXPECT_TRUE(Codes(copy).empty());
        const std::vector<std::string> commands = AccessCommandsOf(JournalLines());
        // Searches for the command instead of comparing the whole list, so other access commands
        // around it do not matter to this test.
        EXPECT_NE(std::find(commands.begin(), commands.end(), "manage 25"), commands.end())
            << ::testing::PrintToString(commands);
        Keep(texts);
    });
    const std::vector<std::string> written = Kept();
    OnImage([&](QScsiController& node, const QScsiController&) {
        ActiveControllerGuard guard(node);
        const HostAttributesData attributes = HostAttributesAtom(node.GetCache()).Value();
        std::vector<std::string> texts;
        for (size_t r = 0; r < attributes.RowCount(); ++r) texts.push_back(AttributeText(attributes.rows[r]));
        EXPECT_EQ(texts, written);
    });
}

// The external controller behind the example machine's second CISS controller:
// reached behind a host-array controller, so without host modes, whatever
// access lists it keeps.
class CissExternalCommitChainTest : public FibreCommitChainTest {
protected:
    // The example machine with that controller's access-control setting and
    // its further lines; another product and firmware when given.
    void WriteExample(int accessControl, const std::string& lines = "", const std::string& product = "",
                      const std::string& firmware = "") const {
        std::string text = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
        const std::string anchor = "logical = number=0 raid=0 drives=0:0,0:1 stripe=64 size=40960000\n";
        // The further lines are put right behind this one, so they belong to the same controller
        // section. If the example no longer holds the line, the test stops here instead of adding
        // them elsewhere.
        const std::size_t at = text.find(anchor);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + anchor.size(), lines);
        std::string error;
        std::optional<vlmsim::Machine> machine = vlmsim::ParseMachine(text, error);
        ASSERT_TRUE(machine) << error;
        ASSERT_EQ(machine->controllers.at(1).remotes.size(), 1u);
        vlmsim::Controller& external = machine->controllers.at(1).remotes.at(0);
        // Together with the check of a single remote this confirms that the intended controller is
        // about to be changed.
        ASSERT_EQ(external.firmware, "3.02");
        external.access_control = accessControl;
        // An empty product or firmware means that the example's own value is kept.
        if (!product.empty()) external.inquiry_product = product;
        if (!firmware.empty()) external.firmware = firmware;
        WriteMachine(vlmsim::FormatMachine(*machine));
    }

    // That controller's image as a user takes it.
    void OnExternal(const std::function<void(QScsiController& working, const QScsiController& baseline)>& scenario) {
        InChild([&] {
            DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
            engine.Discover();
            std::optional<Glue::Focus> found;
            for (auto key = engine.ControllersBegin(); key != engine.ControllersEnd() && !found; ++key) {
                Glue::Focus focus;
                focus.SetDiscovery(key->GetFocus().GetDiscovery());
                // This node just serves to recognise the controller and is gone at the end of each
                // round. The focus alone is kept, and the image is requested with it later.
                std::unique_ptr<QScsiController> node = engine.GetController(focus);
                if (node && node->IsFibreAttached() && !node->GetCache()->IsFibreArrayController()) found = focus;
            }
            ASSERT_TRUE(found) << "no external controller behind a CISS controller";
            {
                ImageManager images;
                JError error;
                CountedHandle<ControllerImageContext> context = images.GetImage(kUser, *found, Glue::StateTag(), error);
                ASSERT_EQ(error.GetCode(), 0);
                auto* image = dynamic_cast<ConcreteControllerImage*>(context.Get()->GetImage());
                ASSERT_NE(image, nullptr);
                // Unlike in the parent class no guard is held here, so a scenario has to make the
                // controller active itself before it reads or sets atoms.
                scenario(*image->GetController(), *image->GetBaseline());
            }
            Glue::LIFOReleaser::ReleaseAll();
            QCurrentCache::Set(nullptr);
        });
    }
};

TEST_F(CissExternalCommitChainTest, ItIsImagedAndANewDriveIsCommittedAndReadBack) {
    struct Case {
        const char* name;
        int accessControl;
    };
    // The three settings run the same steps: none of them gives this controller host modes or may
    // stand in the way of an ordinary creation.
    const std::vector<Case> cases = {{"controller-wide lists", 2}, {"per-drive lists", 1}, {"no access lists", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(WriteExample(c.accessControl));
        OnExternal([&](QScsiController& working, const QScsiController& baseline) {
            EXPECT_TRUE(Codes(working).empty()) << ::testing::PrintToString(Codes(working));
            EXPECT_FALSE(working.SupportsHostModes());
            QError error;
            EXPECT_FALSE(HostMode::CanConfigureHostModes(working, error));
            // The refusal must name its reason, so a caller can tell missing host modes from
            // another failure.
            EXPECT_EQ(error.GetCode(), kFaultNoHostModes);
            {
                ActiveControllerGuard guard(working);
                QArray* array = working.GetArrays().Get(0);
                ASSERT_NE(array, nullptr);
                AspectHandle<CreateLogicalDriveAspect> handle = array->GetCreateLogicalDriveAspect();
                CreateLogicalDriveAspect& aspect = *handle.Get();
                ASSERT_TRUE(aspect.IsValid());
                aspect.SetRaid(private_ConcreteRAID::Raid0());
                aspect.SetSize(4000000);
                aspect.Apply();
            }
            // Done after the aspect has been applied and before the copy is made, so that the copy
            // holds both the new drive and what the preparation adds.
            working.PrepareCommit();
            QSystemController copy(working);
            copy.Commit(baseline);
            EXPECT_TRUE(Codes(copy).empty()) << ::testing::PrintToString(Codes(copy));
            Keep(RecordsOf(working));
        });
        // Read before the next child overwrites the file. ReadBack is no help here: it belongs to
        // another fixture and reads the first controller, not this one.
        const std::vector<std::string> written = Kept();
        EXPECT_EQ(written.size(), 2u);
        OnExternal([&](QScsiController& node, const QScsiController&) {
            EXPECT_TRUE(Codes(node).empty()) << ::testing::PrintToString(Codes(node));
            Keep(RecordsOf(node));
        });
        EXPECT_EQ(Kept(), written);
    }
}

// A host's 8-byte name as hexadecimal text.
std::string HostHex(int i) { return "500508b2007100" + Hex(i); }

// A first-version list: its flag, then each entry's host and mark ("+" may
// see the drive, "-" marked for removal).
std::string DriveListText(QScsiController& node, uint8_t number) {
    // Takes the guard itself, so it can be called between the steps of a scenario. Flag and
    // entries are read from separate atoms, so a list may show as "off" and still name hosts,
    // which is the state the test below looks for.
    ActiveControllerGuard guard(node);
    const ACLEntriesData list = AccessListAtom(number, node.GetCache()).Value();
    std::string text = AccessListEnabledAtom(number, node.GetCache()).Value() ? "on" : "off";
    for (std::size_t r = 0; r < list.RowCount(); ++r) {
        text += " ";
        for (const uint8_t byte : list.rows[r].abNameA) text += Hex(byte);
        text += list.rows[r].bAccess == 0 ? "+" : "-";
    }
    return text;
}

TEST_F(CissExternalCommitChainTest, AFreedNumberKeepsNoHostOfItsPerDriveList) {
    // Logical drive 0 names hosts 1 and 2.
    const std::string lines =
        "logical = number=1 raid=0 drives=1:0 stripe=64 size=40960000\n"
        "access-list = unit=0 enabled=yes entries=" +
        HostHex(1) + HostHex(1) + HostHex(2) + HostHex(2) + "\n";
    // A controller family that keeps the first version only.
    ASSERT_NO_FATAL_FAILURE(WriteExample(1, lines, "ARRAY CONTROLLER", "3.00"));
    OnExternal([&](QScsiController& working, const QScsiController& baseline) {
        // The line names each host twice, and the four names are read as two entries. This fixes
        // the starting state: the list is on and both hosts may see the drive.
        ASSERT_EQ(DriveListText(working, 0), "on " + HostHex(1) + "+ " + HostHex(2) + "+");
        {
            ActiveControllerGuard guard(working);
            bool removed = false;
            for (uint16_t a = 0; a < kContainerCapacity<QArray>; ++a)
                if (QArray* array = working.GetArrays().Get(a); array && array->GetLogicalDrives().Contains(0)) {
                    array->GetLogicalDrives().RemoveAt(0);
                    removed = true;
                }
            ASSERT_TRUE(removed);
        }
        working.PrepareCommit();
        // The controller removes a host only when told: the entries stay, marked.
        EXPECT_EQ(DriveListText(working, 0), "off " + HostHex(1) + "- " + HostHex(2) + "-");
        // Number 2 was never used and has no list. The preparation must not invent entries for it.
        EXPECT_EQ(DriveListText(working, 2), "off");
        QSystemController copy(working);
        copy.Commit(baseline);
        EXPECT_TRUE(Codes(copy).empty()) << ::testing::PrintToString(Codes(copy));
    });
    std::string error;
    const std::optional<vlmsim::Machine> machine = vlmsim::ParseMachine(Machine(), error);
    ASSERT_TRUE(machine) << error;
    // Looks at the simulator's own state after the commit: the controller no longer keeps a list
    // for number 0, so the marked entries did reach it.
    EXPECT_EQ(machine->controllers.at(1).remotes.at(0).access_lists.count(0), 0u);
    OnExternal([&](QScsiController& node, const QScsiController&) {
        EXPECT_EQ(DriveListText(node, 0), "off");
        // New drives take numbers 0 and 2; neither grants an old host.
        ActiveControllerGuard guard(node);
        // The new drives go into the array of logical drive 1, the one left after the removal,
        // whatever array number it has in this process.
        QArray* array = nullptr;
        for (uint16_t a = 0; a < kContainerCapacity<QArray>; ++a)
            if (QArray* candidate = node.GetArrays().Get(a); candidate && candidate->GetLogicalDrives().Contains(1))
                array = candidate;
        ASSERT_NE(array, nullptr);
        // Number 1 is taken, so two creations fill 0, the freed number, and then 2, which has
        // never been used. This puts a reused and a fresh number side by side.
        for (int i = 0; i < 2; ++i) {
            AspectHandle<CreateLogicalDriveAspect> handle = array->GetCreateLogicalDriveAspect();
            CreateLogicalDriveAspect& aspect = *handle.Get();
            ASSERT_TRUE(aspect.IsValid());
            aspect.SetRaid(private_ConcreteRAID::Raid0());
            aspect.SetSize(4000000);
            aspect.Apply();
        }
        for (const int number : {0, 2}) {
            SCOPED_TRACE("new drive " + std::to_string(number));
            QLogicalDrive* drive = FindLogicalDrive(node, number);
            ASSERT_NE(drive, nullptr);
            const CountedHandle<AccessControlList> list = drive->GetAccessControlList();
            ASSERT_NE(list.Get(), nullptr);
            // No entries at all: whoever gets the freed number starts with an empty list, as with
            // a fresh number.
            EXPECT_EQ(list.Get()->begin(), list.Get()->end());
        }
    });
}

}  // namespace
