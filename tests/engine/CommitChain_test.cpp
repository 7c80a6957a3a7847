// The commit step over the real chain on simulated machines: an edited copy
// of a controller read as an image reads it, committed against its baseline;
// the commands the simulator recorded, and what a new process reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "AtomChain.h"
#include "atoms/ControllerFields.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "atoms/LogicalDriveStatusFields.h"
#include "atoms/RedundancyAccessFields.h"
#include "dialog/glue/Focus.h"
#include "dialog/glue/JError.h"
#include "dialog/glue/LIFORelease.h"
#include "engine/CommitStep.h"
#include "engine/ControllerImageContext.h"
#include "engine/DiscoveryEngine.h"
#include "engine/ImageStore.h"
#include "engine/Images.h"
#include "model/QArray.h"
#include "model/QLogicalDrive.h"
#include "model/QScsiController.h"

namespace {

using Images::ConcreteControllerImage;
using Images::ImageManager;

const Glue::User kUser("A");

// A controller section of eight drives on two buses; `extra` lines follow.
std::string MachineText(const std::string& extra, const std::string& firmware = "2.84") {
    std::string text = "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"" + firmware +
                       "\"\nbuses = 2\ntargets = 4\n";
    for (int bus = 0; bus < 2; ++bus)
        for (int target = 0; target < 4; ++target)
            text += "drive = bus=" + std::to_string(bus) + " target=" + std::to_string(target) +
                    " blocks=71132960\n";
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
    std::ostringstream text;
    text << r.number << " raid " << r.raid << " stripe " << r.stripe << " geometry";
    for (const uint8_t byte : r.geometry) text << ' ' << int(byte);
    text << " size " << r.size << " per drive " << r.perDrive << " offset " << r.offset << " data " << std::hex
         << r.data << " spares " << r.spares << " id " << r.volumeId;
    return text.str();
}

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
    ActiveControllerGuard guard;
    node.Activate();
    std::vector<DriveRecord> records;
    for (uint16_t a = 0; a < kContainerCapacity<QArray>; ++a)
        if (const QArray* array = node.GetArrays().Get(a))
            for (uint16_t l = 0; l < 32; ++l)
                if (const QLogicalDrive* drive = array->GetLogicalDrives().Get(l)) records.push_back(RecordOf(*drive));
    std::sort(records.begin(), records.end(), [](const DriveRecord& a, const DriveRecord& b) { return a.number < b.number; });
    std::vector<std::string> texts;
    for (const DriveRecord& r : records) texts.push_back(TextOf(r));
    return texts;
}

std::vector<int> Codes(const QScsiController& node) {
    std::vector<int> codes;
    for (QErrorListIterator it = node.GetFaultIterator(); it.HasCurrent(); ++it) codes.push_back(it.Current()->GetCode());
    return codes;
}

// The journal's writes in order: "bmic 51/2" (command/drive), "write 2:0"
// (a sector of logical drive 2, lba 0), "deregister", "rescan".
struct Write {
    std::string what;
    std::vector<unsigned char> data;
};

std::string Hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
}

std::string Word(const std::string& line, const std::string& key) {
    const auto at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const auto start = at + key.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

std::vector<Write> WritesOf(const std::vector<std::string>& lines) {
    std::vector<Write> writes;
    for (const std::string& line : lines) {
        const std::string request = Word(line, "request");
        if (request == "CCISS_DEREGDISK") {
            writes.push_back({"deregister", {}});
            continue;
        }
        if (request == "CCISS_REGNEWD") {
            if (writes.empty() || writes.back().what != "rescan") writes.push_back({"rescan", {}});
            continue;
        }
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

class CommitChainTest : public AtomChainTest {
protected:
    // In a child: discovery, then the first controller's image as a user
    // takes it (locked and read); the scenario edits its working copy.
    void OnImage(const std::function<void(QScsiController& working, const QScsiController& baseline)>& scenario) {
        InChild([&] {
            DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
            engine.Discover();
            ASSERT_NE(engine.ControllersBegin(), engine.ControllersEnd());
            Glue::Focus focus;
            focus.SetDiscovery(engine.ControllersBegin()->GetFocus().GetDiscovery());
            {
                ImageManager images;
                JError error;
                CountedHandle<ControllerImageContext> context = images.GetImage(kUser, focus, Glue::StateTag(), error);
                ASSERT_EQ(error.GetCode(), 0);
                auto* image = dynamic_cast<ConcreteControllerImage*>(context.Get()->GetImage());
                ASSERT_NE(image, nullptr);
                scenario(*image->GetController(), *image->GetBaseline());
            }
            Glue::LIFOReleaser::ReleaseAll();
            QCurrentCache::Set(nullptr);
        });
    }

    // Commits the edited working copy; the copy afterwards.
    std::vector<int> Commit(QScsiController& working, const QScsiController& baseline) {
        working.PrepareCommit();
        QSystemController copy(working);
        ClearJournal();
        copy.Commit(baseline);
        writes_ = WritesOf(JournalLines());
        return Codes(copy);
    }

    // Keeps what the child process saw for the parent.
    void Keep(const std::vector<std::string>& records) const {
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
        OnImage([&](QScsiController& node, const QScsiController&) { Keep(RecordsOf(node)); });
        return Kept();
    }

    // Adds a logical drive behind the array's last one; its number.
    static int AddDrive(QScsiController& node, uint16_t arrayNumber, uint8_t raid, uint32_t size) {
        ActiveControllerGuard guard;
        node.Activate();
        QArray* array = node.GetArrays().Get(arrayNumber);
        EXPECT_NE(array, nullptr);
        if (array == nullptr) return -1;
        uint32_t end = 0;
        for (uint16_t l = 0; l < 32; ++l)
            if (const QLogicalDrive* d = array->GetLogicalDrives().Get(l))
                end = std::max(end, d->GetStartOffset() + d->GetSizePerDrive());
        QLogicalDrive drive = array->NewLogicalDrive();
        const uint8_t n = drive.GetNumber();
        drive.SetDriveBitmap(array->GetDriveBitmap());
        LogicalDriveDriveCountAtom(n, node.GetCache()) = static_cast<unsigned short>(array->GetDataDriveCount());
        DataOffsetAtom(n, node.GetCache()) = static_cast<unsigned long>(end);
        drive.SetRaidCode(raid).SetRequestedSize(size).RefreshAfterChange();
        array->GetLogicalDrives().Add(drive);
        return n;
    }

    // Removes the logical drive from its array.
    static void DeleteDrive(QScsiController& node, int number) {
        for (uint16_t a = 0; a < kContainerCapacity<QArray>; ++a)
            if (QArray* array = node.GetArrays().Get(a); array && array->GetLogicalDrives().Contains(uint16_t(number))) {
                array->GetLogicalDrives().RemoveAt(uint16_t(number));
                return;
            }
        ADD_FAILURE() << "no logical drive " << number;
    }

    std::vector<Write> writes_;
};

TEST_F(CommitChainTest, NoChangeWritesNothing) {
    WriteMachine(MachineText("logical = number=0 raid=3 drives=0:0,0:1,0:2 size=2000000\n"));
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        EXPECT_TRUE(Commit(working, baseline).empty());
        EXPECT_TRUE(writes_.empty()) << ::testing::PrintToString(Names(writes_));
    });
}

TEST_F(CommitChainTest, ANewRaid5DriveIsCreatedAndReadBack) {
    WriteMachine(MachineText("logical = number=0 raid=3 drives=0:0,0:1,0:2 size=2000000\n"));
    OnImage([&](QScsiController& working, const QScsiController& baseline) {
        ASSERT_EQ(AddDrive(working, 0, 3, 4000000), 1);
        EXPECT_TRUE(Commit(working, baseline).empty());
        EXPECT_EQ(Names(writes_), (std::vector<std::string>{"bmic 51/1", "bmic c0/0", "bmic 63/0", "rescan"}));
        ASSERT_FALSE(writes_.empty());
        ASSERT_GT(writes_[0].data.size(), 82u);
        EXPECT_EQ(writes_[0].data[82], 7);
        Keep(RecordsOf(working));
    });
    const std::vector<std::string> written = Kept();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(ReadBack(), written);
}

}  // namespace
