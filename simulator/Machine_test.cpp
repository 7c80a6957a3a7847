// Reading and writing the machine file.
#include "Machine.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "ConfigBlock.h"
#include "IdaDriver.h"

namespace vlmsim {
namespace {

// The sizes are asserted before anything is indexed, so a machine with no controller stops the
// test instead of reading past the vector's end.
TEST(Machine, DefaultMachineHasEightHealthyDrivesOnTwoBuses) {
    const Machine m = DefaultMachine();
    ASSERT_EQ(m.controllers.size(), 1u);
    const Controller& c = m.controllers[0];
    EXPECT_EQ(c.class_code, 0x010400u);
    EXPECT_EQ(c.subsystem, 0x0E114080u);
    // The vendor string is eight characters wide with its trailing blanks, the width of the SCSI
    // inquiry vendor field; a trimmed string would not compare equal.
    EXPECT_EQ(c.inquiry_vendor, "TARVEX  ");
    EXPECT_EQ(c.buses, 2);
    ASSERT_EQ(c.drives.size(), 8u);
    for (const Drive& d : c.drives) EXPECT_FALSE(d.failed);
    EXPECT_TRUE(c.volumes.empty());
}

// Fills a machine with values that differ from the default one, writes it, reads it back and
// writes it again. Comparing the two texts finds what the parser loses or alters, but a value the
// writer leaves out is missing from both texts and would pass. The direct checks at the end cover
// that for selected fields, so a new field needs one as well as a value here.
TEST(Machine, WrittenMachineReadsBackUnchanged) {
    Machine m = DefaultMachine();
    Controller& c = m.controllers[0];
    c.drives[2].failed = true;
    c.drives[3].stamp = 1;
    c.drives[3].box = 255;
    c.drives[1].bay = 9;
    // Zeros are set on purpose and checked after the reading: a writer that skipped them as empty
    // would leave the parser to fall back on its defaults.
    c.scsi_chips = 0;
    c.configured_count = 0;
    c.features = std::vector<uint16_t>{0x0001, 0x0203};
    Volume v;
    VolumeSpec wanted;
    wanted.raid = 3;
    wanted.drives = {{0, 0}, {0, 1}, {1, 0}};
    // The layout is computed from the drives and chip count that c has at this moment, so the
    // changes to the controller come first.
    v.config = config::Describe(wanted, c, 5, "controller 0");
    v.slot = 2;
    v.opens = 1;
    c.volumes[5] = v;
    c.stored[{0x64, 0}] = Bytes(512, 7);
    // The shift binds tighter than the or, so the second half of the key is 0x00930180: the drive
    // number above, 0x0180 in the low 16 bits.
    c.stored[{0xA0, 0x93 << 16 | 0x0180}] = Bytes(212, 9);  // M&P data of drive 0x93
    c.sectors[{5, 9}] = Bytes(512, 0x41);
    c.blocks[{1, 3, 77}] = Bytes(512, 0x42);
    c.key = Bytes{1, 2, 3, 4, 5, 6, 7, 8};
    c.generation = 12;
    c.access_lists[5] = AccessList{true, {Bytes(16, 0x33)}};
    Controller r;
    r.remote_bus = 1;
    r.remote_target = 4;
    r.access_control = 2;
    r.ssp2_enabled = true;
    r.ssp2_entries = Bytes(32, 0);
    r.host_modes = {{0, "DEFAULT"}, {3, "TWO WORDS"}};
    r.host_attributes = {Bytes(40, 0x11)};
    r.initiators = {Bytes(16, 0x21)};
    r.switch_config = Bytes(352, 0x5C);
    r.lease = {"other-host", 1900000000};
    r.background_paused = true;
    c.remotes.push_back(r);
    // Growing the vector may move its elements, so the reference c must not be used from here on.
    // The absent controller occupies index 1, which puts the next one at index 2, where the checks
    // look for it.
    m.controllers.emplace_back().absent = true;
    m.controllers.push_back(DefaultMachine().controllers[0]);
    m.controllers.back().ida = true;
    // The top bit is set, so the value does not fit a signed 32-bit int; a parser that read it as
    // one would refuse or change it.
    m.controllers.back().volumes[2].id_bits = 0xC0000000;
    m.ida_driver_version = 0x020414;
    Bridge b;
    b.secondary = 6;
    m.bridges.push_back(b);
    // The three faults cover different forms of the line: f carries sense data and a repeat count,
    // g is matched by ioctl name, and h answers with a reservation conflict and no sense.
    Fault f;
    f.code = 0x11;
    f.key = 3;
    f.asc = 0x11;
    f.times = 2;
    m.faults.push_back(f);
    Fault g;
    g.op = Fault::Op::kIoctl;
    g.ioctl = "CCISS_PASSTHRU";
    g.action = Fault::Action::kIoctlError;
    m.faults.push_back(g);
    Fault h;
    h.code = 0x51;
    h.action = Fault::Action::kReservationConflict;
    m.faults.push_back(h);

    const std::string text = FormatMachine(m);
    std::string error;
    auto back = ParseMachine(text, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(FormatMachine(*back), text);
    EXPECT_EQ(back->controllers[0].scsi_chips, 0);
    EXPECT_EQ(back->controllers[0].configured_count, 0);
    // at() throws when the volume was lost, whereas operator[] would quietly create an empty one
    // and compare that.
    EXPECT_EQ(back->controllers[0].volumes.at(5).config, v.config);
    EXPECT_EQ(back->controllers[0].remotes.at(0).switch_config, r.switch_config);
    EXPECT_TRUE(back->controllers[2].ida);
    EXPECT_EQ(back->controllers[2].volumes.at(2).id_bits, 0xC0000000u);
    EXPECT_EQ(back->ida_driver_version, 0x020414u);
}

// Naming a driver gives the adapter that driver's own vendor and device, and an identity line must
// win over them whether it comes before or after. In the third case a parser that let the driver
// line overwrite the identity would give 0x1077 instead of 0x10DF.
TEST(Machine, AQLogicAdapterKeepsTheIdentityItsSectionGivesInEitherOrder) {
    struct Case {
        const char* name;
        const char* section;
        uint16_t vendor, device;
    };
    const Case cases[] = {
        {"no identity: the driver's own", "[adapter 0]\ndriver = qla2200\n", 0x1077, 0x2200},
        {"identity after the driver", "[adapter 0]\ndriver = qla2300\nidentity = vendor=0x10DF device=0xF980\n", 0x10DF,
         0xF980},
        // The order the machine is written in.
        {"identity before the driver", "[adapter 0]\nidentity = vendor=0x10DF device=0xF980\ndriver = qla2300\n",
         0x10DF, 0xF980},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto m = ParseMachine(std::string("[controller 0]\nabsent = yes\n") + c.section, error);
        ASSERT_TRUE(m) << error;
        EXPECT_EQ(m->adapters.at(0).vendor, c.vendor);
        EXPECT_EQ(m->adapters.at(0).device, c.device);
        // The writer puts the identity first, so this second reading takes the harder order for
        // the first two cases as well.
        const std::string text = FormatMachine(*m);
        auto back = ParseMachine(text, error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(FormatMachine(*back), text);
    }
}

// Logical drive 3 spans both drives and is sized by the smaller: 90000 / 32 gives 2812 whole
// stripes, or 89984 blocks, and 89984 / 2048 gives 43 whole cylinders, or 88064 blocks. Logical
// drive 4 starts at 89984 on the larger drive and ends at 92032, within its 100000 blocks.
TEST(Machine, DescribedLogicalDrivesAreLaidOutAndRegistered) {
    std::string error;
    auto m = ParseMachine(
        "[controller 0]\nbuses = 1\ntargets = 16\n"
        "drive = bus=0 target=0 blocks=100000\ndrive = bus=0 target=1 blocks=90000\n"
        "logical = number=3 raid=2 drives=0:0,0:1 stripe=32\n"
        "logical = number=4 raid=0 drives=0:0 stripe=32 size=2048 offset=89984 slot=-1\n",
        error);
    ASSERT_TRUE(m) << error;
    const Volume& mirror = m->controllers[0].volumes.at(3);
    // The line for number 3 names no slot and gets 0; the -1 that number 4 asks for must survive
    // as it is.
    EXPECT_EQ(mirror.slot, 0);
    EXPECT_EQ(GetLe16(&mirror.config[config::kDriveCount]), 2u);
    // The smaller drive in whole stripes (89984), cut to whole cylinders of 64 x 32.
    EXPECT_EQ(GetLe32(&mirror.config[config::kBlocksPerDrive]), 43u * 64 * 32);
    EXPECT_EQ(m->controllers[0].volumes.at(4).slot, -1);
}

// The same drive and logical lines go into a host, its remote and another host, so the section
// they stand in is the one thing that can make the signatures differ.
TEST(Machine, DescribedSignaturesDifferBetweenControllers) {
    std::string error;
    const std::string drive = "drive = bus=0 target=0 blocks=900000\nlogical = number=0 raid=0 drives=0:0\n";
    auto m = ParseMachine("[controller 0]\n" + drive + "[controller 0 remote 0]\n" + drive + "[controller 2]\n" + drive,
                          error);
    ASSERT_TRUE(m) << error;
    // The file skips number 1, and the parser fills the gap with an absent controller so that
    // index and number stay equal.
    EXPECT_TRUE(m->controllers[1].absent);
    const uint32_t a = GetLe32(&m->controllers[0].volumes.at(0).config[0]);
    const uint32_t b = GetLe32(&m->controllers[0].remotes[0].volumes.at(0).config[0]);
    const uint32_t c = GetLe32(&m->controllers[2].volumes.at(0).config[0]);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
    // The shift leaves the top four bits: a signature such as 0xA1234567 gives 0xA.
    for (uint32_t sig : {a, b, c}) EXPECT_EQ(sig >> 28, 0xAu);
}

TEST(Machine, ExampleMachineFileReads) {
    std::ifstream in(VLMSIM_EXAMPLE_MACHINE);
    std::stringstream text;
    text << in.rdbuf();
    // A file that cannot be opened leaves the text empty, so that shows up here rather than as a
    // parse error.
    ASSERT_FALSE(text.str().empty());
    std::string error;
    auto m = ParseMachine(text.str(), error);
    ASSERT_TRUE(m) << error;
    ASSERT_EQ(m->controllers.size(), 3u);
    EXPECT_EQ(m->controllers[0].volumes.size(), 2u);
    ASSERT_EQ(m->controllers[1].remotes.size(), 1u);
    EXPECT_EQ(m->controllers[1].remotes[0].volumes.size(), 1u);
    const Controller& ida = m->controllers[2];
    EXPECT_TRUE(ida.ida);
    EXPECT_EQ(ida.drives.size(), 6u);
    std::vector<int> units;
    for (const auto& [unit, v] : ida.volumes) units.push_back(unit);
    // The gap between 1 and 5 shows that unit numbers come from the file and are not counted up.
    EXPECT_EQ(units, (std::vector<int>{0, 1, 5}));
    // Ida controllers are counted apart from the others: number 0 among them sits at index 2 of
    // the machine.
    EXPECT_EQ(IdaControllerIndex(*m, 0), 2);
}

// A leading zero does not mean octal, so "08" is 8. A bare 0x, an exponent, a sign, an empty value
// and a leading blank are refused; expected is not looked at for those.
TEST(Machine, NumbersAreDecimalOrHex) {
    struct Case {
        const char* value;
        bool valid;
        int expected;
    };
    const Case cases[] = {{"08", true, 8},   {"0x1F", true, 31}, {"12", true, 12}, {"0x", false, 0},
                          {"1e3", false, 0}, {"-1", false, 0},   {"", false, 0},   {" 3", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string error;
        // The quotes carry the empty value and the leading blank through to the number parser.
        auto m = ParseMachine(std::string("[controller 0]\npci = bus=1 devfn=\"") + c.value + "\"\n", error);
        EXPECT_EQ(bool(m), c.valid) << error;
        if (m) {
            EXPECT_EQ(m->controllers[0].pci_devfn, c.expected);
        }
    }
}

// Each text must be refused with exactly this message. Lines count from 1; a clash between two
// remotes is reported at the second one's section header, while checks that need the whole section
// name the section instead.
TEST(Machine, FaultsInTheFileAreReportedWithTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Two cases sit on a limit. With 7 targets per bus, bus 4 target 3 is drive 4 * 7 + 3 = 31,
    // the last of 32, and target 4 is one too many. Bus 268435456 is 2 to the 28th, which times 16
    // targets wraps to 0 in 32 bits and would pass for drive 0:0 if it were not range-checked
    // first.
    const Case cases[] = {
        {"[controller 0]\ncolour = red\n", "line 2: unknown key colour"},
        {"[controller 0]\nbuses = 9\n", "line 2: bad number for buses: 9"},
        {"[controller 0]\ndrive = bus=0 target=1 size=4\n", "line 2: unknown attribute size of drive"},
        {"[controller 0]\nbuses = 1\ndrive = bus=1 target=0 blocks=9\n",
         "section [controller 0]: a drive lies outside its buses or targets"},
        {"[controller 0]\ntargets = 256\n", "line 2: bad number for targets: 256"},
        {"[controller 1]\n[controller 0]\n", "line 2: controllers are numbered 0 to 31 in rising order"},
        {"[controller 1]\n[controller 0 remote 0]\n", "line 2: remote controllers follow their host, numbered from 0"},
        {"[controller 0]\n[controller 0 remote 0]\naddress = bus=0 target=0\n",
         "a remote controller cannot sit at bus 0 target 0 (that address is its host)"},
        {"[machine]\nfault = op=bmic:0x11\n",
         "line 2: a fault needs exactly one of sense, busy, reservation-conflict, command-status, errno, repeat"},
        {"[machine]\nfault = op=disk:1 busy=yes\n", "line 2: fault needs op=bmic:CODE, scsi:CODE or ioctl:NAME"},
        {"[machine]\ndriver-version = 2.4\n", "line 2: driver-version is MAJOR.MINOR.SUB"},
        {"[machine]\nida-driver-version = 2.4.x\n", "line 2: ida-driver-version is MAJOR.MINOR.SUB"},
        {"[controller 0]\ndriver = scsi\n", "line 2: driver is cciss or ida"},
        {"[controller 0]\ndrive = bus=0 target=0 blocks=100\nlogical = number=0 raid=3 drives=0:0\n",
         "section [controller 0]: logical drive 0 cannot be laid out"},
        {"[disks]\n", "line 1: unknown section [disks]"},
        // Machines the controllers could not answer consistently.
        {"[controller 0]\n[controller 0 remote 0]\naddress = bus=0 target=1\nserial = A\n"
         "[controller 0 remote 1]\naddress = bus=0 target=1\nserial = B\n",
         "line 5: two remote controllers at bus 0 target 1"},
        {"[controller 0]\n[controller 0 remote 0]\n[controller 0 remote 1]\n",
         "line 3: two remote controllers with the same serial number (none)"},
        {"[controller 0]\n[controller 0 remote 0]\nserial = A\n[controller 0 remote 1]\nserial = A\n",
         "line 4: two remote controllers with the same serial number A"},
        {"[controller 0]\nbuses = 8\ntargets = 7\ndrive = bus=4 target=3 blocks=9\ndrive = bus=4 target=4 blocks=9\n",
         "line 5: drive at bus 4 target 4 lies beyond the 32 drives a controller without extended targets maps"},
        {"[controller 0]\ndrive = bus=0 target=0\n", "line 2: drive needs blocks="},
        {"[controller 0]\ndrive = bus=0 target=0 blocks=900000\nlogical = number=0 raid=0 drives=268435456:0\n",
         "line 3: logical needs drives=B:T,B:T,..."},
        {"[controller 0]\ndrive = bus=0 target=0 blocks=900000\nlogical = number=0 raid=0 drives=0:16\n",
         "line 3: logical needs drives=B:T,B:T,..."},
        {"[controller 0]\ndrive = bus=0 target=0 blocks=900000\nlogical = number=0 raid=0 drives=0:0x\n",
         "line 3: logical needs drives=B:T,B:T,..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(ParseMachine(c.text, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace vlmsim
