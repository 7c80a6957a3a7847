// libNexa over the real information manager, CISS plug-in and simulated machine.
#include "NexaChain.h"

#include <cstring>
#include <string>

namespace {

// Drives libNexa end to end: each test writes a description of a machine, runs its calls in a
// child process and checks the results there. Some tests then look from the parent at the journal
// or at the machine's state, to see what really reached the simulated controllers. Controllers are
// found and registered first, because the commands take the handle that registration returns.
// Tests that need a change halfway read the machine back, edit the text and write it again while
// the libraries stay loaded.
const std::string kTwoControllers = R"(
[machine]
driver-version = 2.4.50

[controller 0]
pci = bus=0 devfn=0x20 slot=2
identity = vendor=0x0E11 device=0x0046 class=0x010400 subsystem=0x0E114080 board-id=0x40800E11 bus-type=2
buses = 2
targets = 16
drive = bus=0 target=0 blocks=2000000 model="TARVEX  BD0366A4C5" serial=SER000
drive = bus=1 target=2 blocks=2000000 model="TARVEX  BD0366A4C5" serial=SER102
logical = number=0 raid=0 drives=0:0

[controller 1]
pci = bus=0 devfn=0x28 slot=3
identity = vendor=0x0E11 device=0x0046 class=0x010400 subsystem=0x0E114082 board-id=0x40820E11 bus-type=2
buses = 1
targets = 7
drive = bus=0 target=1 blocks=2000000 model="TARVEX  BD0366A4C5" serial=SER201
)";

// A host controller with one remote array controller behind it.
const std::string kWithRemote = R"(
[machine]
driver-version = 2.4.50

[controller 0]
pci = bus=0 devfn=0x20 slot=1
buses = 1
targets = 16
drive = bus=0 target=0 blocks=2000000 model="TARVEX  BD0366A4C5" serial=HOST00

[controller 0 remote 0]
address = bus=0 target=2
serial = REMOTE000002
buses = 1
targets = 16
drive = bus=0 target=4 blocks=2000000 model="TARVEX  BD0366A4C5" serial=REMO04
drive = bus=0 target=5 blocks=2000000 model="TARVEX  BD0366A4C5" serial=REMO05
logical = number=0 raid=0 drives=0:4
logical = number=1 raid=0 drives=0:5
)";

// Gives a search the same starting values that RegisterPciController uses, with no controller
// handle, so a handle found afterwards was set by the call.
ControllerContext Blank() {
    ControllerContext c{};
    c.wSlot = kNexaUnknownSlot;
    c.lPortAddress = -1;
    c.dwActive = 1;
    return c;
}

// Takes an explicit length because the identity fields compared here are fixed in size and need
// not end in a zero byte.
std::string Text(const void* p, std::size_t n) { return std::string(static_cast<const char*>(p), n); }

using NexaChain = NexaChainTest;

TEST_F(NexaChain, FindPciIdXFindsTheSimulatedControllersByClassAndBySubsystem) {
    WriteMachine(kTwoControllers);
    InChild([](NexaLibrary& nexa) {
        struct Case {
            std::uint32_t classCode, subsystem;
            std::uint8_t index;
            int found;
            std::uint16_t slot;
            std::uint32_t foundSubsystem;
        };
        // A subsystem of 0xFFFFFFFF with a class code matches both controllers, and a class code
        // of 0 leaves the choice to the subsystem. The index counts matches, not controllers:
        // 0x0E114082 is controller 1 but is found at index 0, and index 1 finds nothing.
        const Case cases[] = {
            {0x010400, 0xFFFFFFFF, 0, 1, 2, 0x0E114080},
            {0x010400, 0xFFFFFFFF, 1, 1, 3, 0x0E114082},
            {0x010400, 0xFFFFFFFF, 2, 0, 0, 0},
            {0, 0x0E114082, 0, 1, 3, 0x0E114082},
            {0, 0x0E114082, 1, 0, 0, 0},
            {0x0C0400, 0xFFFFFFFF, 0, 0, 0, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.classCode << "/" << c.subsystem << " #" << int(c.index));
            ControllerContext context = Blank();
            ASSERT_EQ(CHAIN(FindPciIdX)(nexa.host, &context, c.index, c.classCode, c.subsystem), c.found);
            // Cases that expect nothing stop here, since their slot and subsystem columns are only
            // fillers.
            if (!c.found) continue;
            EXPECT_EQ(context.dwInterfaceType, kNexaInterfacePciHostArray);
            EXPECT_EQ(context.dwSlotType, kNexaSlotPci);
            EXPECT_EQ(context.wSlot, c.slot);
            EXPECT_EQ(context.device.pci.dwSubsystemId, c.foundSubsystem);
            EXPECT_NE(context.hInfoMgr, nullptr);
            // Finding does not register, so the handle stays 0 until a context is registered.
            EXPECT_EQ(context.hController, 0);
        }

        // Once registered, the controller is found as its registered copy.
        const NEXA_HANDLE h = RegisterPciController(nexa, 1);
        ASSERT_NE(h, 0);
        EXPECT_EQ(CHAIN(DeviceSlot)(h), 3);
        EXPECT_EQ(CHAIN(SubsystemID)(h), 0x0E114082u);
        ControllerContext again = Blank();
        ASSERT_EQ(CHAIN(FindPciIdX)(nexa.host, &again, 1, 0x010400, 0xFFFFFFFF), 1);
        EXPECT_EQ(again.hController, h);
    });
}

// A CISS controller and an older one behind the ida driver.
const std::string kCissAndIda = R"(
[machine]
driver-version = 2.4.50

[controller 0]
pci = bus=0 devfn=0x20 slot=2
buses = 1
targets = 16
drive = bus=0 target=0 blocks=2000000 model="TARVEX  BD0366A4C5" serial=SER000

[controller 1]
driver = ida
pci = bus=0 devfn=0x28 slot=3
identity = vendor=0x0E11 device=0xB060 class=0x010400 subsystem=0x0E114040 board-id=0x40400E11 bus-type=2
buses = 2
targets = 7
drive = bus=0 target=0 blocks=2000000 model="TARVEX  BD009122C6" serial=IDA000
drive = bus=0 target=1 blocks=2000000 model="TARVEX  BD009122C6" serial=IDA001
logical = number=0 raid=0 drives=0:0 size=100000
logical = number=4 raid=0 drives=0:1 size=100000
)";

// Loads a second plug-in beside the CISS one, so that the controller with driver = ida can be
// reached as well.
class NexaIdaChain : public NexaChainTest {
protected:
    NexaIdaChain() : NexaChainTest({"libvlmcissimgr.so", "libvlmarrimgr.so"}) {}
};

TEST_F(NexaIdaChain, TheIdaControllerIsFoundBySubsystemAndAnswersControllerCommands) {
    WriteMachine(kCissAndIda);
    InChild([](NexaLibrary& nexa) {
        ControllerContext context = Blank();
        // Searching by subsystem picks the ida controller at index 0 although it is the second in
        // the machine. RegisterPciController does not fit here, as it searches by class code
        // alone, which both controllers may match.
        ASSERT_EQ(CHAIN(FindPciIdX)(nexa.host, &context, 0, 0, 0x0E114040), 1);
        EXPECT_EQ(context.dwInterfaceType, kNexaInterfacePciHostArray);
        EXPECT_EQ(context.wSlot, 3);
        EXPECT_EQ(context.device.pci.dwSubsystemId, 0x0E114040u);
        CHAIN(SetupContext)(nexa.host, &context, 2);
        context.wSignature = kControllerContextSignature;
        context.wVersion = kControllerContextVersion;
        const NEXA_HANDLE h = CHAIN(RegisterCtlrContext)(&context);
        ASSERT_NE(h, 0);
        std::uint8_t identify[512];
        ASSERT_EQ(CHAIN(IdentifyController)(h, identify), 0);
        EXPECT_EQ(identify[0], 2) << "two logical drives";
        std::uint8_t sector[512];
        // The drives are numbered 0 and 4, so this read shows that the drive number is used and
        // not a position in the list. Number 2 lies in the gap and is refused, although two drives
        // exist.
        EXPECT_EQ(CHAIN(ReadLogDrv)(h, 4, 0, sector, 512), 0) << "logical drive 4 through the ida plug-in";
        EXPECT_EQ(CHAIN(ReadLogDrv)(h, 2, 0, sector, 512), kNexaResultNoLogicalDrive);
    });
    // Checks the path as well as the result: the identify command must have gone out as a
    // pass-through request on the ida node.
    EXPECT_FALSE(JournalLinesWith({"node=/dev/ida/c0d0", "request=IDAPASSTHRU", "cmd=0x11"}).empty());
}

TEST_F(NexaChain, ControllerCommandsReachTheSimulatedControllerThroughEveryLayer) {
    WriteMachine(kTwoControllers);
    InChild([](NexaLibrary& nexa) {
        const NEXA_HANDLE h = RegisterPciController(nexa, 0);
        ASSERT_NE(h, 0);
        std::uint8_t identify[512];
        ASSERT_EQ(CHAIN(IdentifyController)(h, identify), 0);
        EXPECT_EQ(identify[0], 1) << "one logical drive";
        EXPECT_EQ(CHAIN(isActive)(h), 1);
        std::uint8_t sector[512];
        EXPECT_EQ(CHAIN(ReadLogDrv)(h, 0, 0, sector, 512), 0) << "through the logical-drive handle cache";
        // The machine defines only logical drive 0, so 5 must be refused by its number.
        EXPECT_EQ(CHAIN(ReadLogDrv)(h, 5, 0, sector, 512), kNexaResultNoLogicalDrive);
        std::uint8_t inquiry[kScsiInquiryAnswerSize];
        EXPECT_EQ(CHAIN(SCSIInquiry)(h, inquiry), 0);
        std::uint8_t drive[116];
        EXPECT_EQ(CHAIN(IdentifyPhysicalDrive2)(h, 0, drive), 0);
        std::uint8_t parameters[512];
        EXPECT_EQ(CHAIN(SenseControllerParams)(h, parameters), 0);
        std::uint8_t extended[68];
        EXPECT_EQ(CHAIN(IdentifyLogicalDriveExtended)(h, 0, extended), 0);
        // The refused read of drive 5 came earlier; the commands that succeeded after it must
        // leave no error behind.
        EXPECT_EQ(CHAIN(GetErrorResultCode)(), 0);
    });
    // Sense controller parameters is sent by libNexa alone, not by the plug-in's detection.
    EXPECT_EQ(JournalLinesWith({"cdb=26000000000064", "dir=read", "len=512"}).size(), 1u);
}

TEST_F(NexaChain, SwitchConfigurationWrittenInHostOrderReadsBackInHostOrder) {
    std::string machine = kTwoControllers;
    // Link state 0x0102 at offset 2 (the switch's own), port mask 0x0A0B at offset 16.
    std::string config(704, '0');
    // Two hex digits make one byte, so text position is twice the byte offset: offset 2 is at 4
    // and offset 16 at 32. The 704 digits describe 352 bytes.
    config.replace(4, 4, "0102");
    config.replace(32, 4, "0A0B");
    // The line goes in just before the next section heading, which makes it part of controller 0.
    machine.insert(machine.find("[controller 1]"), "switch = " + config + "\n\n");
    WriteMachine(machine);
    InChild([](NexaLibrary& nexa) {
        const NEXA_HANDLE h = RegisterPciController(nexa, 0);
        ASSERT_NE(h, 0);
        std::uint8_t config[kSwitchConfigurationSize];
        ASSERT_EQ(CHAIN(ReadSwitchConfiguration)(h, config), 0);
        std::uint16_t link = 0, mask = 0;
        // The stored bytes are 01 02. Copied unswapped on a little-endian machine they would read
        // as 0x0201, so the expected 0x0102 proves the conversion; memcpy also avoids an unaligned
        // access.
        std::memcpy(&link, config + 2, 2);
        std::memcpy(&mask, config + 16, 2);
        EXPECT_EQ(link, 0x0102);
        EXPECT_EQ(mask, 0x0A0B);
        mask = 0x1234;
        std::memcpy(config + 16, &mask, 2);
        ASSERT_EQ(CHAIN(WriteSwitchConfiguration)(h, config), 0);
        // A fresh buffer keeps the written value from passing as the one read back. If only one
        // direction swapped the bytes, the mask would come back as 0x3412.
        std::uint8_t again[kSwitchConfigurationSize];
        ASSERT_EQ(CHAIN(ReadSwitchConfiguration)(h, again), 0);
        std::memcpy(&mask, again + 16, 2);
        EXPECT_EQ(mask, 0x1234);
    });
}

TEST_F(NexaChain, InjectedFaultsComeBackAsResultAndLastError) {
    struct Case {
        const char* fault;
        IFACERESULT result;
        COMMANDRESULT lastError;
    };
    // Two busy answers are absorbed and the command still gives 0, while busy without a limit ends
    // in result 240 with last error 4. A command status of 3 gives the same pair, and sense data
    // gives its own, 7 and 2.
    const Case cases[] = {
        {"fault = controller=0 op=bmic:0x64 repeat=1", 0, 0},
        {"fault = controller=0 op=bmic:0x64 busy=yes times=2", 0, 0},
        {"fault = controller=0 op=bmic:0x64 busy=yes", 240, 4},
        {"fault = controller=0 op=bmic:0x64 command-status=3", 240, 4},
        {"fault = controller=0 op=bmic:0x64 sense=2/0x3A/0", 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        std::string machine = kTwoControllers;
        // Placing the fault before driver-version puts it in the machine section. Every case
        // starts from a clean copy of the text and a new child, so no fault or last error carries
        // over.
        machine.insert(machine.find("driver-version"), std::string(c.fault) + "\n");
        WriteMachine(machine);
        InChild([&](NexaLibrary& nexa) {
            const NEXA_HANDLE h = RegisterPciController(nexa, 0);
            ASSERT_NE(h, 0);
            std::uint8_t parameters[512];
            EXPECT_EQ(CHAIN(SenseControllerParams)(h, parameters), c.result);
            // The last error is read straight after the command, before another call could replace
            // it.
            EXPECT_EQ(CHAIN(GetErrorResultCode)(), c.lastError);
        });
    }
}

TEST_F(NexaChain, AFailedDriverCallFailsTheCommandInsteadOfAnsweringZeros) {
    WriteMachine(kTwoControllers);
    InChild([this](NexaLibrary& nexa) {
        const NEXA_HANDLE h = RegisterPciController(nexa, 0);
        ASSERT_NE(h, 0);
        std::string machine = Machine();
        // The fault is added only after registration, so that finding the controller cannot use it
        // up. The 10 skips the nine characters of the heading and its line break.
        machine.insert(machine.find("[machine]") + 10,
                       "fault = op=ioctl:CCISS_PASSTHRU controller=0 errno=5 times=1\n");
        WriteMachine(machine);
        std::uint8_t identify[512];
        EXPECT_NE(CHAIN(IdentifyController)(h, identify), 0);
        // The same call succeeds now, which shows that the failure came from the injected fault
        // and was not remembered.
        ASSERT_EQ(CHAIN(IdentifyController)(h, identify), 0) << "the fault fired once";
        EXPECT_EQ(identify[0], 1) << "one logical drive";
    });
    // Exactly one failed request in the journal means that the error was reported at once and the
    // driver call was not seen failing again.
    EXPECT_EQ(JournalLinesWith({"request=CCISS_PASSTHRU", "result=-1 errno=5"}).size(), 1u);
}

TEST_F(NexaChain, AWriteNeverLandsOnAVolumeReCreatedSinceItWasFound) {
    std::string machine = kTwoControllers;
    // The 36 is the length of the replaced line, which is put back with a second logical drive
    // below it on the disk at bus 1, target 2.
    machine.replace(machine.find("logical = number=0 raid=0 drives=0:0"), 36,
                    "logical = number=0 raid=0 drives=0:0\nlogical = number=1 raid=0 drives=1:2");
    WriteMachine(machine);
    InChild([this](NexaLibrary& nexa) {
        const NEXA_HANDLE h = RegisterPciController(nexa, 0);
        ASSERT_NE(h, 0);
        std::uint8_t sector[512];
        // This read makes libNexa find drive 1 before it is replaced; without it, the later write
        // would meet the new volume as a first find.
        ASSERT_EQ(CHAIN(ReadLogDrv)(h, 1, 0, sector, 512), 0) << "logical drive 1 found and read";
        std::memset(sector, 0xA5, sizeof sector);
        ASSERT_EQ(CHAIN(WriteLogDrv)(h, 0, 7, sector, 512), 0) << "a write to a drive nobody changed";
        // Another host sharing the controller deletes logical drive 1 and creates
        // another in its place: a new configuration signature.
        std::string changed = Machine();
        // The space after the number keeps the search from stopping at a drive such as 10. The
        // search needs the text read back from the machine, because the description above has no
        // config field.
        const auto line = changed.find("logical = number=1 ");
        ASSERT_NE(line, std::string::npos);
        const auto signature = changed.find("config=", line) + 7;
        // If the signature already had this value, the replacement would change nothing and the
        // test would prove nothing.
        ASSERT_NE(changed.compare(signature, 8, "0badf00d"), 0);
        changed.replace(signature, 8, "0badf00d");
        WriteMachine(changed);
        EXPECT_NE(CHAIN(WriteLogDrv)(h, 1, 7, sector, 512), 0) << "the drive found is gone";
        // Block 8 differs from the block 7 written earlier, so the two writes to drive 0 can be
        // told apart in the final state.
        EXPECT_EQ(CHAIN(WriteLogDrv)(h, 0, 8, sector, 512), 0) << "drive 0 is still the one found";
    });
    // Read in the parent after the child has ended, so it shows what the controller kept and not
    // only what the calls answered.
    const std::string after = Machine();
    EXPECT_NE(after.find("sector = unit=0 lba=7 "), std::string::npos);
    EXPECT_NE(after.find("sector = unit=0 lba=8 "), std::string::npos);
    EXPECT_EQ(after.find("sector = unit=1 "), std::string::npos) << "nothing written to the new volume";
}

TEST_F(NexaChain, MakeHostAndGetTargetFindTheRemoteControllerWithItsInquiryIdentity) {
    WriteMachine(kWithRemote);
    InChild([](NexaLibrary& nexa) {
        const NEXA_HANDLE host = RegisterPciController(nexa, 0);
        ASSERT_NE(host, 0);
        EXPECT_EQ(CHAIN(MakeHost)(nexa.host, host), 1);
        EXPECT_EQ(CHAIN(DeviceInterface)(host), kNexaInterfaceCiss) << "no Fibre Channel names: a host-array host";
        EXPECT_EQ(CHAIN(DeviceALPA)(host), -1);

        ControllerContext target = Blank();
        ASSERT_EQ(CHAIN(GetTarget)(nexa.host, host, &target, 0), 1);
        EXPECT_EQ(target.dwInterfaceType, kNexaInterfaceCiss);
        EXPECT_EQ(target.dwSlotType, kNexaSlotScsi);
        EXPECT_EQ(Text(target.device.scsi.abVendor, 8), "TARVEX  ");
        EXPECT_EQ(Text(target.device.scsi.abProduct, 7), "QBX7700");
        EXPECT_EQ(Text(target.device.scsi.abSerial, 12), "REMOTE000002");
        EXPECT_EQ(target.device.scsi.bTarget, 2);
        ControllerContext none = Blank();
        // One remote is defined, so index 1 is past the end and gives 0.
        EXPECT_EQ(CHAIN(GetTarget)(nexa.host, host, &none, 1), 0);

        CHAIN(SetupContext)(nexa.host, &target, 6);
        const NEXA_HANDLE remote = CHAIN(RegisterCtlrContext)(&target);
        // These buffers have exactly the field sizes and no room for a terminator, which is why
        // they are compared through Text.
        char vendor[8], product[16];
        ASSERT_EQ(CHAIN(VendorId)(remote, vendor), 0);
        ASSERT_EQ(CHAIN(ProductId)(remote, product), 0);
        EXPECT_EQ(Text(vendor, 8), "TARVEX  ");
        EXPECT_EQ(Text(product, 7), "QBX7700");
        std::uint8_t inquiry[kScsiInquiryAnswerSize];
        ASSERT_EQ(CHAIN(SCSIInquiry)(remote, inquiry), 0);
        // In standard SCSI inquiry data the vendor field starts at byte 8 and is eight bytes long.
        EXPECT_EQ(Text(inquiry + 8, 8), "TARVEX  ");
        std::uint8_t identify[512];
        EXPECT_EQ(CHAIN(IdentifyController)(remote, identify), 0);
        // The host controller has no logical drive of its own, so a count of 2 shows that the
        // command was answered by the remote one.
        EXPECT_EQ(identify[0], 2) << "the remote's own two logical drives";

        ControllerContext again = Blank();
        // Index 0 is asked for again with a blank context, so the handle can only come from the
        // earlier registration.
        ASSERT_EQ(CHAIN(GetTarget)(nexa.host, host, &again, 0), 1);
        EXPECT_EQ(again.hController, remote) << "a registered device comes back as its registered copy";
    });
}

TEST_F(NexaChain, AccessListWrittenWithTheManagementKeyReadsBackWithItsGenerationCountedUp) {
    WriteMachine(kWithRemote);
    InChild([](NexaLibrary& nexa) {
        const NEXA_HANDLE host = RegisterPciController(nexa, 0);
        ASSERT_NE(host, 0);
        CHAIN(MakeHost)(nexa.host, host);
        ControllerContext target = Blank();
        ASSERT_EQ(CHAIN(GetTarget)(nexa.host, host, &target, 0), 1);
        const NEXA_HANDLE remote = CHAIN(RegisterCtlrContext)(&target);

        const std::uint8_t zero[8] = {};
        const std::uint8_t key[8] = {'M', 'G', 'M', 'T', 'K', 'E', 'Y', '1'};
        SSP2_ACLENTRY rows[kAclV2MaxEntries] = {};
        // The count goes in as the room in rows and comes out as the number of entries, so it has
        // to be set again before a later report.
        std::uint8_t count = kAclV2MaxEntries;
        std::uint32_t generation = 0;
        ASSERT_EQ(CHAIN(SSP2ReportACL)(remote, zero, &count, rows, &generation), 0);
        EXPECT_EQ(count, 0);
        // Kept because the later report overwrites generation, and the check needs the value from
        // before the write.
        const std::uint32_t before = generation;

        SSP2_ACLENTRY written[2] = {};
        // Each name is exactly 16 characters long, so the copy leaves out the terminator of the
        // literal.
        std::memcpy(written[0].abName, "HOST-A-PORT-NAME", 16);
        written[0].abDriveMap[0] = 1;
        written[0].abDriveMap[1] = 1;
        std::memcpy(written[1].abName, "HOST-B-PORT-NAME", 16);
        // The rows cover both ways to grant access: the first names drives 0 and 1 in its map, the
        // second sets the flag for all drives and leaves its map empty.
        written[1].bAllDrives = 1;
        // The call passes the key in force, the key to replace it, and the generation just read.
        ASSERT_EQ(CHAIN(SSP2ManageACL)(remote, zero, key, 2, written, generation), 0);
        EXPECT_EQ(CHAIN(SSP2ReportACL)(remote, zero, &count, rows, &generation), kNexaResultKeyRefused)
            << "the old key no longer opens the list";

        // The first report left the count at 0, which would now offer no room for the two entries.
        count = kAclV2MaxEntries;
        ASSERT_EQ(CHAIN(SSP2ReportACL)(remote, key, &count, rows, &generation), 0);
        EXPECT_EQ(generation, before + 1);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(Text(rows[0].abName, 16), "HOST-A-PORT-NAME");
        EXPECT_EQ(rows[0].abDriveMap[0], 1);
        EXPECT_EQ(rows[0].abDriveMap[1], 1);
        // The entry after the two granted ones must still be 0, so the map came back without
        // spilling over.
        EXPECT_EQ(rows[0].abDriveMap[2], 0);
        EXPECT_EQ(rows[0].bAllDrives, 0);
        EXPECT_EQ(Text(rows[1].abName, 16), "HOST-B-PORT-NAME");
        EXPECT_EQ(rows[1].bAllDrives, 1);
    });
}

}  // namespace
