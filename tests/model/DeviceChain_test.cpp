// Physical drives, tapes and a switch module over the real chain: drives
// and tapes over a path context that names a simulated controller's cache,
// the switch behind the second controller.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AtomChain.h"
#include "commands/drive/BootBlocks.h"
#include "commands/devices/NexaDeviceSource.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/devices/QTapeDevice.h"
#include "model/devices/Switch.h"
#include "model/devices/TestPathContext.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Targets 0 and 1 on bus 0 lie on either side of 1 GiB: 2097152 blocks of 512 bytes, and one more.
// Targets 1 and 2 differ in the letter case of the model. Target 3 has the maker's model but is
// failed, and the drive on bus 1 has a reserved area without being the maker's.
constexpr const char* kDrives = R"([machine]
driver-version = 2.4.50

[controller 0]
pci = bus=6 devfn=0x00 slot=2
identity = vendor=0x0E11 device=0x0046 class=0x010400 subsystem=0x0E114080 board-id=0x40800E11 bus-type=2
buses = 2
targets = 16
drive = bus=0 target=0 blocks=2097152 model="ACME    ONE GIB"
drive = bus=0 target=1 blocks=2097153 model="TARVEX  BD0366A4C5" reserved=1000 stamp=0
drive = bus=0 target=2 blocks=2097153 model="tarvex  BD0366A4C5"
drive = bus=0 target=3 blocks=2097153 model="TARVEX  BD0366A4C5" reserved=1000 state=failed
drive = bus=1 target=0 blocks=2097152 model="ACME    ONE GIB" reserved=2048
device = bus=1 target=6 type=1 vendor="TARVEX  " product="DAT TAPE" revision="1.0"
)";

// The leading space keeps a key from matching the tail of a longer one, and so a key at the very
// start of the line is not found. The value runs to the next space or the end of the line, and a
// missing key gives an empty text.
std::string Word(const std::string& line, const std::string& key) {
    const auto at = line.find(" " + key + "=");
    if (at == std::string::npos) return {};
    const auto start = at + key.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

// Reads two digits per byte. A single digit left at the end is ignored, and an empty text gives no
// bytes.
Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// A write the journal shows: a BMIC write's command byte, or a SCSI write's
// operation code with its block and data.
struct Write {
    int code;
    uint32_t block;
    Bytes data;
};

std::vector<Write> Writes(const std::vector<std::string>& lines) {
    std::vector<Write> writes;
    // Lines whose command is missing or shorter than six bytes are skipped, and reads match
    // neither branch, so the result holds writes alone, in journal order.
    for (const std::string& line : lines) {
        const Bytes cdb = FromHex(Word(line, "cdb"));
        if (cdb.size() < 6) continue;
        if (cdb[0] == 0x27)
            writes.push_back({cdb[6], 0, FromHex(Word(line, "data"))});
        else if (cdb[0] == 0x2A || cdb[0] == 0x3B)
            writes.push_back(
                {cdb[0], uint32_t(cdb[2]) << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5], FromHex(Word(line, "data"))});
    }
    return writes;
}

// Gives exactly the length asked for, filling with zeros or cutting, so the tests can index fixed
// offsets even if the journal shows fewer bytes.
Bytes Padded(Bytes data, size_t length) {
    data.resize(length, 0);
    return data;
}

Bytes Image(const QBasicBuffer& block) { return Bytes(block.GetData(), block.GetData() + block.GetLength()); }

class DeviceChainTest : public AtomChainTest {
protected:
    void OnController(const std::function<void(QCache&, QBusInterface&)>& body) {
        InChild([&] {
            QHostContext host;
            QBusInterface bus(host);
            ASSERT_TRUE(bus.IsLoaded());
            auto cache = OpenCache(bus, 0);
            ASSERT_NE(cache, nullptr);
            // Opening the cache sends commands of its own. Clearing here leaves the journal with
            // what the body causes.
            ClearJournal();
            body(*cache, bus);
            // Done while the cache still exists, so the current cache does not outlive the object
            // it refers to.
            QCurrentCache::Set(nullptr);
        });
    }
};

TEST_F(DeviceChainTest, GeometryMakerFlagAndFailedDrives) {
    WriteMachine(kDrives);
    OnController([](QCache& cache, QBusInterface&) {
        const DevicePathContext context(&cache);
        struct Case {
            uint8_t bus, target;
            bool failed;
            int heads, sectors;
            bool maker;
        };
        // Up to 1 GiB a drive counts 64 heads and 32 sectors, and one block more switches it to
        // 255 and 63. A failed drive reports 0 for both and is not taken for the maker's, although
        // its model would match. It still counts as valid.
        const Case cases[] = {
            {0, 0, false, 64, 32, false},   // exactly 1 GiB
            {0, 1, false, 255, 63, true},   // one block more
            {0, 2, false, 255, 63, false},  // the maker's text in lower case
            {0, 3, true, 0, 0, false},
        };
        for (const Case& c : cases) {
            // The casts make the trace print numbers, since a uint8_t would be streamed as a
            // character.
            SCOPED_TRACE(testing::Message() << int(c.bus) << ":" << int(c.target));
            const QPhysicalDrive drive(context, c.bus, c.target, 1, 0, c.failed);
            EXPECT_EQ(drive.GetHeads(), c.heads);
            EXPECT_EQ(drive.GetSectorsPerTrack(), c.sectors);
            EXPECT_EQ(drive.IsMakerDrive(), c.maker);
            EXPECT_EQ(drive.IsFailed(), c.failed);
            EXPECT_TRUE(drive.IsValid());
            EXPECT_FALSE(drive.IsExternal());
        }
    });
}

TEST_F(DeviceChainTest, StampPreparesTheReservedAreaOnce) {
    WriteMachine(kDrives);
    const Bytes mbr = Image(MakeMasterBootRecord()), bootRecord = Image(MakeBootRecord());
    OnController([this](QCache& cache, QBusInterface&) {
        QPhysicalDrive failed(DevicePathContext(&cache), 0, 3, 1, 0, true);
        // Building the drive object may send commands too, so the journal is cleared again and the
        // check after the child covers Stamp alone.
        ClearJournal();
        failed.Stamp();
        EXPECT_TRUE(failed.IsFailed());
    });
    EXPECT_TRUE(JournalLines().empty()) << "nothing sent for a failed drive";

    OnController([](QCache& cache, QBusInterface&) {
        QPhysicalDrive drive(DevicePathContext(&cache), 0, 1, 1, 0, false);
        drive.Stamp();
        EXPECT_FALSE(cache.HasFaults());
    });
    const std::vector<Write> writes = Writes(JournalLines());
    // The order matters as much as the number: the two commands of the factory initialisation come
    // first, then block 0, then the boot record.
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].code, 0xA0);
    EXPECT_EQ(writes[1].code, 0xA4);
    // Each attribute takes two bytes, and the second of attribute n is at 2n + 1: byte 1 for
    // attribute 0, which is monitored, byte 31 for attribute 15 and byte 85 for attribute 42.
    const Bytes mnp = Padded(writes[1].data, 128);
    EXPECT_EQ(mnp[1], 0x80);
    EXPECT_EQ(mnp[2 * 15 + 1], 0x00) << "attribute 15 unmonitored";
    EXPECT_EQ(mnp[2 * 42 + 1], 0x00) << "beyond attribute 41 as read";
    EXPECT_EQ(writes[2].code, 0x2A);
    EXPECT_EQ(writes[2].block, 0u);
    const Bytes block0 = Padded(writes[2].data, 512);
    for (size_t i = 0; i < 512; ++i) {
        // Leaves out bytes 446 to 509, the partition table, which is compared on its own below.
        // The rest, with the two bytes at the end, must equal the prepared master boot record.
        if (i < 446 || i > 509) {
            ASSERT_EQ(block0[i], mbr[i]) << "byte " << i;
        }
    }
    const Bytes entry = {0x00, 0x01, 0x01, 0x00, 0x12, 0xFE, 0x3F, 0x00,
                         0x3F, 0x00, 0x00, 0x00, 0x82, 0x3E, 0x00, 0x00};
    // The table has four entries of 16 bytes from byte 446, so 478 is the third one. The two
    // before it and the one after it must stay zero.
    EXPECT_EQ(Bytes(block0.begin() + 478, block0.begin() + 494), entry);
    EXPECT_EQ(Bytes(block0.begin() + 446, block0.begin() + 478), Bytes(32, 0));
    EXPECT_EQ(Bytes(block0.begin() + 494, block0.begin() + 510), Bytes(16, 0));
    EXPECT_EQ(writes[3].code, 0x2A);
    // The boot record goes one track into the drive: block 63 with 63 sectors per track here, and
    // block 32 on the 64/32 drive further down.
    EXPECT_EQ(writes[3].block, 63u);
    EXPECT_EQ(Padded(writes[3].data, 512), bootRecord);

    // Another process reads the blocks back, and the simulator stamped the drive.
    OnController([&](QCache& cache, QBusInterface& bus) {
        // Read over the bus in a new child, so the bytes come from what the simulator stored and
        // not from a cache of the process that wrote them.
        unsigned char block[512];
        ASSERT_EQ(bus.ReadPhysicalBlock(cache.GetHandle(), 0, 1, 0, block, 512), 0);
        EXPECT_EQ(Bytes(block, block + 512), block0);
        ASSERT_EQ(bus.ReadPhysicalBlock(cache.GetHandle(), 0, 1, 63, block, 512), 0);
        EXPECT_EQ(Bytes(block, block + 512), bootRecord);
        QPhysicalDrive drive(DevicePathContext(&cache), 0, 1, 1, 0, false);
        drive.Stamp();
    });
    const std::vector<Write> again = Writes(JournalLines());
    // The first run marked the drive as stamped, so 0xA0 and 0xA4 are not sent again. The two
    // blocks are still written each time.
    ASSERT_EQ(again.size(), 2u) << "no factory initialisation for a stamped drive";
    EXPECT_EQ(again[0].block, 0u);
    EXPECT_EQ(again[1].block, 63u);

    // A 64/32 drive that is not the maker's: the entry only.
    OnController([](QCache& cache, QBusInterface&) {
        QPhysicalDrive drive(DevicePathContext(&cache), 1, 0, 1, 0, false);
        drive.Stamp();
    });
    const std::vector<Write> small = Writes(JournalLines());
    // Two writes instead of four, as the factory initialisation is left out for a drive that is
    // not the maker's.
    ASSERT_EQ(small.size(), 2u);
    const Bytes smallBlock = Padded(small[0].data, 512);
    EXPECT_EQ(Bytes(smallBlock.begin() + 478, smallBlock.begin() + 494),
              (Bytes{0x00, 0x01, 0x01, 0x00, 0x12, 0x3F, 0x20, 0x00, 0x20, 0x00, 0x00, 0x00, 0xE0, 0x07, 0x00, 0x00}));
    EXPECT_EQ(small[1].block, 32u);
}

class TapeTexts : public ITapeDevicePropertyReceiver {
public:
    void ReceiveStatus(int s) override { status = s; }
    void ReceiveRevisionText(const std::string& text) override { revision = text; }
    void ReceiveVendor(const std::string& text) override { vendor = text; }
    void ReceiveProduct(const std::string& text) override { product = text; }
    // Starts at -1, so the status 0 expected below proves that the receiver was called.
    int status = -1;
    std::string revision, vendor, product;
};

TEST_F(DeviceChainTest, TapeReportsItsStatusAndInquiryTexts) {
    WriteMachine(kDrives);
    OnController([](QCache& cache, QBusInterface&) {
        const QTapeDevice tape(1, 6, DevicePathContext(&cache));
        ASSERT_TRUE(tape.IsValidAddress());
        TapeTexts texts;
        tape.ReportProperties(texts);
        EXPECT_EQ(texts.status, 0);
        // The texts arrive at their full inquiry width, 8 characters for the vendor and 16 for the
        // product, with the trailing spaces kept.
        EXPECT_EQ(texts.vendor, "TARVEX  ");
        EXPECT_EQ(texts.product, "DAT TAPE        ");
        EXPECT_NE(texts.revision.find("1.0"), std::string::npos) << texts.revision;
    });
}

// The second controller reaches a switch module in place of a remote controller.
std::string SwitchMachine(const std::string& extra) {
    // 704 hex digits stand for 352 bytes. Digits 4 to 7 are bytes 2 and 3, so the link flag ends
    // up as 0x80 in byte 2, where the blink test finds it again.
    std::string config(704, '0');
    config.replace(4, 4, "8000");  // link active, in the module's byte order
    // The extra text goes in before the first controller, while the machine section is still open.
    // The fault line of the last test is placed there.
    return std::string(R"([machine]
driver-version = 2.4.50
)") + extra +
           R"(
[controller 0]
pci = bus=6 devfn=0x00 slot=2
identity = vendor=0x0E11 device=0x0046 class=0x010400 subsystem=0x0E114080 board-id=0x40800E11 bus-type=2
drive = bus=0 target=0 blocks=71132960

[controller 1]
pci = bus=11 devfn=0x00 slot=4
identity = vendor=0x0E11 device=0x0047 class=0x010400 subsystem=0x0E11409A board-id=0x409A0E11 bus-type=2
drive = bus=0 target=0 blocks=35566480

[controller 1 remote 0]
address = bus=0 target=4
inquiry = vendor="Tarvex  " product="QBX Fabric Sw 4 "
serial = "QBXSW4-0042"
switch = )" +
           config + "\n";
}

class NoSetup : public NexaDeviceSetup {
public:
    // Does nothing, because the test needs the row's match and not a setup. The row still has to
    // name a creator.
    void Setup(NEXA_HANDLE) override {}
};

class SwitchChainTest : public DeviceChainTest {
protected:
    // Runs body with the switch found behind the second controller.
    void OnSwitch(const std::function<void(Switch&)>& body) {
        InChild([&] {
            QHostContext host;
            QBusInterface bus(host);
            ASSERT_TRUE(bus.IsLoaded());
            const NEXA_HANDLE controller = OpenController(bus, 1);
            ASSERT_NE(controller, 0);
            NexaDeviceSource source(bus.GetCallTable(), bus.GetHostHandle());
            NoSetup setup;
            // One row that matches any device: numeric fields take the wildcard constants, and the
            // text fields hold four F characters, copied without a terminator into the zeroed
            // record.
            DeviceMatchRecord row{};
            row.boardId = kMatchAnyId;
            row.pciClass = kMatchAnyId;
            row.pciVendor = kMatchAnyPciId;
            row.pciDevice = kMatchAnyPciId;
            row.pciSubsystem = kMatchAnyId;
            row.scsiType = kMatchAnyType;
            std::memcpy(row.inquiryVendor, "FFFF", 4);
            std::memcpy(row.inquiryProduct, "FFFF", 4);
            row.creator = &setup;
            // The table is a range of one row. Reaching the end would mean that no module was
            // found behind the controller, so that is checked before the iterator is used.
            auto it = source.Remote(controller, &row, &row + 1);
            ASSERT_TRUE(it != source.RemoteEnd());
            Switch module(bus, (*it).GetHandle(), QHostControllerPtr());
            // Finding the module and building the object cause traffic of their own. Clearing it
            // here lets WriteBuffers count what the body sends.
            ClearJournal();
            body(module);
        });
    }

    // Counts WRITE BUFFER commands, the ones that carry settings to the module. It is called after
    // the child has ended.
    size_t WriteBuffers() const { return JournalLinesWith({"cdb=3b"}).size(); }
};

STRUCT Address(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    const unsigned char bytes[] = {a, b, c, d};
    return STRUCT(bytes, 4);
}

TEST_F(SwitchChainTest, SettingsLinkAndAddressRules) {
    WriteMachine(SwitchMachine(""));
    OnSwitch([](Switch& module) {
        EXPECT_TRUE(module.IsLinkActive());
        EXPECT_FALSE(module.IsModified());
        EXPECT_TRUE(module.GetKey().IsValid());
        struct Case {
            STRUCT address, mask, gateway;
            bool valid;
        };
        // The mask covers the first two bytes, so a gateway starting with 10, 1 shares the network
        // of the address and one starting with 10, 2 does not. A gateway of zeros is accepted as
        // none, while an address of zeros is refused.
        const Case cases[] = {
            {Address(10, 1, 2, 3), Address(255, 255, 0, 0), Address(10, 1, 0, 1), true},
            {Address(10, 1, 2, 3), Address(255, 255, 0, 0), Address(10, 2, 0, 1), false},
            {Address(10, 1, 2, 3), Address(255, 255, 0, 0), Address(0, 0, 0, 0), true},
            {Address(0, 0, 0, 0), Address(255, 255, 0, 0), Address(0, 0, 0, 0), false},
        };
        for (const Case& c : cases) {
            module.SetIpAddress(c.address);
            module.SetSubnetMask(c.mask);
            module.SetGatewayAddress(c.gateway);
            EXPECT_EQ(module.IsIpConfigurationValid(), c.valid);
        }
        // Addresses are brought to four bytes whatever length is passed: six are cut to the first
        // four, and two are filled up with zeros.
        const unsigned char six[] = {1, 2, 3, 4, 5, 6};
        module.SetIpAddress(STRUCT(six, 6));
        EXPECT_EQ(module.GetIpAddress(), Address(1, 2, 3, 4)) << "cut to four bytes";
        module.SetIpAddress(STRUCT(six, 2));
        EXPECT_EQ(module.GetIpAddress(), Address(1, 2, 0, 0)) << "padded with zero";

        module.SetName(std::string(300, 'n'));
        EXPECT_EQ(module.GetName(), std::string(256, 'n'));
        // Follows a name of 256 characters, so a setter that did not clear the rest of the field
        // would leave some of them behind the new text.
        module.SetName("short");
        EXPECT_EQ(module.GetName(), "short") << "padded with NUL";
        module.SetReadCommunity(std::string(40, 'r'));
        EXPECT_EQ(module.GetReadCommunity(), std::string(32, 'r'));
        module.SetWriteCommunity(std::string(40, 'w'));
        EXPECT_EQ(module.GetWriteCommunity(), std::string(32, 'w'));
        EXPECT_TRUE(module.IsModified());

        const Switch copy(module);
        EXPECT_FALSE(Switch(copy).IsModified()) << "a copy holds no pending edits";
        EXPECT_EQ(Switch(copy).GetName(), "");
        // The copy starts without the edits and still compares equal, so pending edits play no
        // part in the comparison.
        EXPECT_TRUE(copy == module);
        module.Revert();
        EXPECT_FALSE(module.IsModified());
    });
    // Setting, copying and reverting stay in memory, so the whole scenario sends no write to the
    // module.
    EXPECT_EQ(WriteBuffers(), 0u);
}

TEST_F(SwitchChainTest, CommitWritesOnceAndBlinkLeavesEditsPending) {
    WriteMachine(SwitchMachine(""));
    OnSwitch([](Switch& module) {
        QError error;
        module.Commit(error);
        EXPECT_EQ(error.GetCode(), 0);
    });
    EXPECT_EQ(WriteBuffers(), 0u) << "nothing to commit";

    OnSwitch([](Switch& module) {
        // Two edits, one Commit, and a single write counted below: the changes are sent together
        // as one configuration.
        module.SetName("fabric-a");
        module.SetReadCommunity("public");
        QError error;
        module.Commit(error);
        EXPECT_EQ(error.GetCode(), 0);
        EXPECT_FALSE(module.IsModified());
        EXPECT_FALSE(module.HasFaults());
    });
    EXPECT_EQ(WriteBuffers(), 1u);
    OnSwitch([](Switch& module) {
        EXPECT_EQ(module.GetName(), "fabric-a") << "a new process reads the edits back";
        EXPECT_EQ(module.GetReadCommunity(), "public");
        // An edit that is not committed must survive blinking and must not travel with it,
        // although both use the same kind of write.
        module.SetName("pending");
        module.StartBlinking();
        EXPECT_EQ(module.GetName(), "pending");
        EXPECT_TRUE(module.IsModified());
    });
    const auto writes = Writes(JournalLinesWith({"cdb=3b"}));
    // The one write here belongs to blinking, since finding the module was cleared from the
    // journal and nothing was committed.
    ASSERT_EQ(writes.size(), 1u);
    const Bytes sent = Padded(writes[0].data, 352);
    EXPECT_EQ(sent[16], 0x03);
    EXPECT_EQ(sent[17], 0xE8) << "1000 in the module's byte order";
    // The name in the data is the one stored by the earlier commit, so blinking sends the
    // configuration as it was read and leaves "pending" out.
    EXPECT_EQ(std::string(sent.begin() + 32, sent.begin() + 40), "fabric-a") << "the configuration as read";
    EXPECT_EQ(sent[2], 0x80);
}

TEST_F(SwitchChainTest, AFailedCommitKeepsTheEdits) {
    // Makes the simulator fail operation 0x3B for the module behind controller 1, so reading the
    // settings still works and the commit is what fails.
    WriteMachine(SwitchMachine("fault = op=scsi:0x3B controller=1 remote=0 sense=5/0x24/0x00\n"));
    OnSwitch([](Switch& module) {
        module.SetName("kept");
        QError error;
        module.Commit(error);
        // The failure is reported through the argument and not through the module's own fault
        // list. The edits stay pending, so a caller can commit again or revert.
        EXPECT_EQ(error.GetCode(), kFaultSwitchWrite);
        EXPECT_TRUE(module.IsModified());
        EXPECT_EQ(module.GetName(), "kept");
        EXPECT_FALSE(module.HasFaults());
    });
}

}  // namespace
