// The CISS plug-in through libvlmimgr on the simulated machine: controllers,
// drives and logical drives as the information manager sees them, and the
// driver calls the simulator's journal records for them.
#include "CissChain.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>

namespace vlm::ciss::chain {
namespace {

constexpr uint32_t kPluginVersion = 0x01005201;
// In the command blocks the journal shows, this code is byte 6 and the transfer length follows in
// bytes 7 and 8: 11 0200 is this command with 512 bytes.
constexpr uint8_t kBmicIdentifyController = 0x11;

// One controller on the system board, one behind a bridge card in slot 5.
const std::string kTwoControllers = R"(
[machine]
driver-version = 2.4.50
bridge = bus=0 devfn=0x18 slot=5 secondary=6

[controller 0]
pci = bus=0 devfn=0x20 slot=2
identity = vendor=0x0E11 device=0x0046 class=0x010400 subsystem=0x0E114080 board-id=0x40800E11 bus-type=2
buses = 2
targets = 16
drive = bus=0 target=0 blocks=2000000 model="TARVEX  BD0366A4C5" serial=SER000
drive = bus=0 target=3 blocks=2000000 model="TARVEX  BD0366A4C5" serial=SER003
drive = bus=1 target=2 blocks=2000000 model="TARVEX  BD0366A4C5" serial=SER102
logical = number=0 raid=0 drives=0:0,0:3

[controller 1]
pci = bus=6 devfn=0x00 slot=0
identity = vendor=0x0E11 device=0x0046 class=0x010400 subsystem=0x0E114082 board-id=0x40820E11 bus-type=2
buses = 1
targets = 7
drive = bus=0 target=1 blocks=2000000 model="TARVEX  BD0366A4C5" serial=SER201
)";

// Works on its own copy of the machine, so the shared constants stay unchanged. The text must
// contain the 2.4.50 line: otherwise find returns npos and replace throws std::out_of_range.
std::string WithDriver(std::string machine, const std::string& version) {
    const std::string key = "driver-version = 2.4.50";
    return machine.replace(machine.find(key), key.size(), "driver-version = " + version);
}

// The default length is the size of the record type, which suits requests for exactly one record.
// The length the manager writes back goes to the local parameter and is lost, so tests of the
// length rule call GetObjectInfo themselves.
template <typename Record>
INFOMGR_STATUS Info(const InfoMgrApi& api, INFOMGR_HANDLE h, IM_LONG type, Record& record,
                    IM_DWORD length = sizeof(Record)) {
    return api.GetObjectInfo(h, type, 0, &record, &length);
}

// Compares the whole set of exported names, so a helper that becomes visible by accident fails the
// test just as a renamed entry point does. It needs no simulated machine and therefore no fixture.
TEST(CissPlugin, ExportsOnlyItsEntryPoint) {
    std::set<std::string> names;
    ASSERT_NO_FATAL_FAILURE(support::ReadExportedNames(BinDir() + "/libvlmcissimgr.so", &names));
    EXPECT_EQ(names, std::set<std::string>{"IM_service_request"});
}

// The first controller sits on bus 0 and keeps its own slot 2. The second sits on bus 6 with slot
// 0, and bus 6 is the secondary bus of the bridge in slot 5, so 5 must be reported for it.
TEST_F(CissChainTest, HostControllersCarryTheirPciIdentitySlotAndDriverVersion) {
    WriteMachine(kTwoControllers);
    InChild([](const InfoMgrApi& api) {
        const auto hosts = api.Children(api.OpenHostArray(), kInfoMgrObjectHostController);
        ASSERT_EQ(hosts.size(), 2u);
        struct Expected {
            IM_WORD slot;
            IM_DWORD subsystem;
        };
        const Expected expected[] = {{2, 0x0E114080}, {5, 0x0E114082}};  // the second takes the bridge's slot
        for (size_t i = 0; i < hosts.size(); ++i) {
            SCOPED_TRACE(i);
            INFOMGR_HOST_DEVICE_INFO info{};
            ASSERT_EQ(Info(api, hosts[i], kInfoMgrInfoHostDevice, info), INFOMGR_STATUS_SUCCESS);
            EXPECT_EQ(info.dwBusType, 2u);
            EXPECT_EQ(info.wSlotNumber, expected[i].slot);
            EXPECT_EQ(info.type.pci.wPCIVendorID, 0x0E11);
            EXPECT_EQ(info.type.pci.wPCIDeviceID, 0x0046);
            EXPECT_EQ(info.type.pci.dwPCIClassCode, 0x010400u);
            EXPECT_EQ(info.type.pci.dwPCISubsystemID, expected[i].subsystem);

            INFOMGR_VERSION_INFO version{};
            ASSERT_EQ(Info(api, hosts[i], kInfoMgrInfoVersion, version), INFOMGR_STATUS_SUCCESS);
            EXPECT_EQ(version.dwInfoMgrVersion, 0x01034201u);
            EXPECT_EQ(version.bVersionQualifier, 5);
            EXPECT_EQ(version.dwVersionDetails2, kPluginVersion);
            // Each part of the driver version takes one byte: 2, 4 and 50 become 0x02, 0x04 and
            // 0x32.
            EXPECT_EQ(version.dwVersionDetails3, 0x020432u);  // the driver's 2.4.50

            // Starts at 1, the value for an absent controller, so the 0 expected below must have
            // been written by the call.
            INFOMGR_PRESENCE_INFO presence{1};
            ASSERT_EQ(Info(api, hosts[i], kInfoMgrInfoPresence, presence), INFOMGR_STATUS_SUCCESS);
            EXPECT_EQ(presence.bPresence, 0);
        }
    });
}

// A controller whose identify command fails must stay in the list and answer the presence request
// with success; only the value in the record says that it is absent. Dropping it from the list
// would fail the size check.
TEST_F(CissChainTest, AControllerThatFailsIdentifyIsReportedAbsent) {
    std::string machine = kTwoControllers;
    // Inserting in front of the bridge line puts the fault in the [machine] section. controller=1
    // limits it to the second controller, so the first one serves as the comparison.
    machine.replace(machine.find("bridge ="), 0, "fault = op=bmic:0x11 controller=1 sense=4/0x44/0x00\n");
    WriteMachine(machine);
    InChild([](const InfoMgrApi& api) {
        const auto hosts = api.Children(api.OpenHostArray(), kInfoMgrObjectHostController);
        ASSERT_EQ(hosts.size(), 2u);
        const IM_BYTE presence[] = {0, 1};
        for (size_t i = 0; i < hosts.size(); ++i) {
            SCOPED_TRACE(i);
            // 0xFF is neither of the two expected answers, so a record that was not filled in
            // cannot pass.
            INFOMGR_PRESENCE_INFO info{0xFF};
            ASSERT_EQ(Info(api, hosts[i], kInfoMgrInfoPresence, info), INFOMGR_STATUS_SUCCESS);
            EXPECT_EQ(info.bPresence, presence[i]);
        }
    });
}

// Renumbers the second controller to leave a gap at 1. The scan must go on past the gap, and the
// handle at list index 1 must lead to controller number 2, not to number 1.
TEST_F(CissChainTest, ControllersAfterAMissingNumberAreStillReported) {
    std::string machine = kTwoControllers;
    // 14 is the length of "[controller 1]". The new heading has the same length, and the rest of
    // the section stays as it was.
    machine.replace(machine.find("[controller 1]"), 14, "[controller 2]");
    WriteMachine(machine);
    InChild([](const InfoMgrApi& api) {
        const auto hosts = api.Children(api.OpenHostArray(), kInfoMgrObjectHostController);
        ASSERT_EQ(hosts.size(), 2u);
        // Later requests on the second reach c2.
        INFOMGR_HOST_DEVICE_INFO info{};
        ASSERT_EQ(Info(api, hosts[1], kInfoMgrInfoHostDevice, info), INFOMGR_STATUS_SUCCESS);
        EXPECT_EQ(info.type.pci.dwPCISubsystemID, 0x0E114082u);
        // This controller has one physical drive while controller 0 has three, so the count also
        // tells which of them answered.
        EXPECT_EQ(api.Children(hosts[1], kInfoMgrObjectPhysicalDisk).size(), 1u);
        const BmicResult r = SendBmic(api, hosts[1], kBmicIdentifyController, 0, 0, 512);
        ASSERT_EQ(r.status, INFOMGR_STATUS_SUCCESS);
        EXPECT_EQ(r.data[44], 1) << "bus count of c2";
    });
    // The simulated driver's view confirms it: the identify went to the node of c2. Looking at the
    // answer alone would not show which node was opened.
    EXPECT_FALSE(JournalLinesWith({"node=/dev/cciss/c2d0", "cdb=26000000000011020000000000000000"}).empty());
}

// Calls the plug-in's entry point directly, so the request reaches it without the manager's own
// checks in between. Each refusal must come back as a status, and a null request must be refused
// too.
TEST_F(CissChainTest, EntryRefusesUnservedCodesAndMissingControllers) {
    WriteMachine(kTwoControllers);
    InChild([](const InfoMgrApi& api) {
        ASSERT_NE(api.OpenHostArray(), nullptr);  // the controller table holds c0 and c1
        void* plugin = dlopen((BinDir() + "/libvlmcissimgr.so").c_str(), RTLD_NOW);
        ASSERT_NE(plugin, nullptr);
        const auto serve = reinterpret_cast<PIM_SERVICE_REQUEST>(dlsym(plugin, "IM_service_request"));
        ASSERT_NE(serve, nullptr);
        struct Case {
            const char* name;
            IM_WORD code;
            IM_WORD index;
            bool buffer;
            int expected;
        };
        // Index 5 stands for a place without a controller and 40 for a place outside the table;
        // both must give the same answer, so the index needs a range check before it is used for a
        // lookup.
        const Case cases[] = {
            {"host device info of c0", IM_CMD_GET_HOST_DEVICE_INFO, 0, true, INFOMGR_STATUS_SUCCESS},
            {"no controller at the index", IM_CMD_GET_HOST_DEVICE_INFO, 5, true, INFOMGR_STATUS_NOT_FOUND},
            {"index beyond the table", IM_CMD_GET_HOST_DEVICE_INFO, 40, true, INFOMGR_STATUS_NOT_FOUND},
            {"fibre code", IM_CMD_GET_HOST_FIBRE_INFO, 0, true, INFOMGR_STATUS_INVALID_PARAMETER},
            {"system code", IM_CMD_GET_SYSTEM_VERSION, 0, true, INFOMGR_STATUS_INVALID_PARAMETER},
            {"code above 33", 34, 0, true, INFOMGR_STATUS_INVALID_PARAMETER},
            {"no buffer", IM_CMD_GET_HOST_DEVICE_INFO, 0, false, INFOMGR_STATUS_INVALID_PARAMETER},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            IM_HOST_DEVICE_INFO answer{};
            IM_REQUEST request{};
            request.stDevPath.wHostCtlrIndex = c.index;
            request.stCmdBuf.wCommand = c.code;
            // The length stays set even when the buffer is null, so the refusal in the last case
            // can come only from the pointer.
            request.stCmdBuf.pBuffer = c.buffer ? &answer : nullptr;
            request.stCmdBuf.dwBufferLength = sizeof answer;
            EXPECT_EQ(serve(&request), c.expected);
        }
        EXPECT_EQ(serve(nullptr), INFOMGR_STATUS_INVALID_PARAMETER);
    });
}

// A caller's length that differs from the record size still gets data, with a status that says
// which way it differs. The full record is read first and serves as the reference for the shorter
// and the longer request.
TEST_F(CissChainTest, HostDeviceInfoFollowsTheLengthRule) {
    WriteMachine(kTwoControllers);
    InChild([](const InfoMgrApi& api) {
        const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
        ASSERT_NE(host, nullptr);
        INFOMGR_HOST_DEVICE_INFO full{};
        ASSERT_EQ(Info(api, host, kInfoMgrInfoHostDevice, full), INFOMGR_STATUS_SUCCESS);
        struct Case {
            IM_DWORD length;
            INFOMGR_STATUS status;
            size_t copied;
        };
        // The record is 84 bytes. A length of 10 copies the first 10 and reports truncation; a
        // length of 100 copies the 84 there are and reports that the buffer was larger.
        const Case cases[] = {{10, INFOMGR_STATUS_BUFFER_TRUNCATED, 10}, {100, INFOMGR_STATUS_BUFFER_LARGER, 84}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.length);
            uint8_t buffer[128];
            // The fill value makes a write past the copied part visible: byte 10 in the first case
            // and byte 84 in the second must still be 0xAB.
            std::memset(buffer, 0xAB, sizeof buffer);
            IM_DWORD length = c.length;
            EXPECT_EQ(api.GetObjectInfo(host, kInfoMgrInfoHostDevice, 0, buffer, &length), c.status);
            // The length is not changed to the number of bytes copied, so a caller has to go by
            // the status.
            EXPECT_EQ(length, c.length);
            EXPECT_EQ(std::memcmp(buffer, &full, c.copied), 0);
            EXPECT_EQ(buffer[c.copied], 0xAB) << "nothing beyond the record or the caller's length";
        }
    });
}

// Sends one command through the manager and looks at both ends: the answer the caller gets and the
// request the driver saw. The controller itself is addressed by a LUN of eight zero bytes.
TEST_F(CissChainTest, BmicIdentifyControllerGoesToTheControllerLunWithTheBmicBlock) {
    WriteMachine(kTwoControllers);
    InChild([](const InfoMgrApi& api) {
        const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
        ASSERT_NE(host, nullptr);
        const BmicResult r = SendBmic(api, host, kBmicIdentifyController, 0, 0, 512);
        ASSERT_EQ(r.status, INFOMGR_STATUS_SUCCESS);
        EXPECT_EQ(r.request.wCommandStatus, 0);
        EXPECT_EQ(r.request.dwIOBufferSize, 512u);
        EXPECT_EQ(r.data[44], 2) << "bus count of the identify answer";
    });
    EXPECT_EQ(JournalLinesWith({"request=CCISS_PASSTHRU", "lun=0000000000000000",
                                "cdb=26000000000011020000000000000000", "dir=read", "len=512"})
                  .size(),
              1u);
}

// Listing the disks makes the plug-in identify each drive, and the drive number it puts into byte
// 2 of the command depends on the targets per bus. The journal is the place where that number can
// be seen.
TEST_F(CissChainTest, PhysicalDrivesAreNumberedWithAndWithoutBigMaps) {
    struct Case {
        const char* name;
        std::string drives;             // machine lines of controller 0
        std::vector<std::string> cdbs;  // identify physical drive per index
    };
    const std::string drive = " blocks=2000000 model=\"TARVEX  BD0366A4C5\" serial=S";
    // With big maps the number is 0x80 + bus x 16 + target, so bus 1 target 2 gives 0x92. With
    // seven targets it is bus x 7 + target without the 0x80, so bus 1 target 0 gives 7.
    const Case cases[] = {
        {"big maps",
         "targets = 16\ndrive = bus=0 target=0" + drive + "00\ndrive = bus=0 target=3" + drive +
             "03\ndrive = bus=1 target=2" + drive + "12\n",
         {"26008000000015020000", "26008300000015020000", "26009200000015020000"}},
        {"seven targets per bus",
         "targets = 7\ndrive = bus=0 target=0" + drive + "00\ndrive = bus=0 target=2" + drive +
             "02\ndrive = bus=1 target=0" + drive + "10\n",
         {"26000000000015020000", "26000200000015020000", "26000700000015020000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine("[machine]\n[controller 0]\npci = bus=0 devfn=0x20 slot=1\nbuses = 2\n" + c.drives);
        // The journal outlives the child process, so the commands of the previous case have to be
        // dropped before this one runs.
        ClearJournal();
        InChild([](const InfoMgrApi& api) {
            const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
            ASSERT_NE(host, nullptr);
            const auto disks = api.Children(host, kInfoMgrObjectPhysicalDisk);
            ASSERT_EQ(disks.size(), 3u);
            for (INFOMGR_HANDLE disk : disks) {
                INFOMGR_SCSI_ADDRESSING_INFO address{};
                EXPECT_EQ(Info(api, disk, kInfoMgrInfoScsiAddressing, address), INFOMGR_STATUS_SUCCESS);
                EXPECT_EQ(address.bLun, 0);
            }
        });
        // The strings cover the first ten bytes of the command, which include the drive number,
        // the code 0x15 and the length 512.
        for (size_t i = 0; i < c.cdbs.size(); ++i) {
            SCOPED_TRACE(c.cdbs[i]);
            EXPECT_FALSE(JournalLinesWith({"cdb=" + c.cdbs[i], "lun=0000000000000000"}).empty());
        }
    }
}

// A host controller with one logical drive, an array controller behind it
// with one of its own, and a remote unit that is no array controller listed first.
const std::string kWithRemotes = R"(
[machine]
driver-version = 2.4.50

[controller 0]
pci = bus=0 devfn=0x20 slot=1
buses = 1
targets = 16
drive = bus=0 target=0 blocks=2000000 model="TARVEX  BD0366A4C5" serial=HOST00
logical = number=0 raid=0 drives=0:0

[controller 0 remote 0]
address = bus=0 target=1
inquiry = vendor="TARVEX  " product="QBX7700 ENCLOSUR" type=0x03
serial = NOTARRAY0001

[controller 0 remote 1]
address = bus=0 target=2
serial = REMOTE000002
buses = 1
targets = 16
drive = bus=0 target=4 blocks=2000000 model="TARVEX  BD0366A4C5" serial=REMO04
drive = bus=0 target=5 blocks=2000000 model="TARVEX  BD0366A4C5" serial=REMO05
logical = number=1 raid=0 drives=0:4
)";

// Of the two remote units only the second has buses, drives and a logical drive. The first one, of
// inquiry type 0x03, must be left out, so the single child is the unit at target 2.
TEST_F(CissChainTest, RemoteControllerIsTheOneThatAnswersAsArrayController) {
    WriteMachine(kWithRemotes);
    InChild([](const InfoMgrApi& api) {
        const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
        ASSERT_NE(host, nullptr);
        const auto remotes = api.Children(host, kInfoMgrObjectRemoteDevice);
        ASSERT_EQ(remotes.size(), 1u);
        INFOMGR_REMOTE_DEVICE_INFO info{};
        ASSERT_EQ(Info(api, remotes[0], kInfoMgrInfoRemoteDevice, info), INFOMGR_STATUS_SUCCESS);
        EXPECT_EQ(info.wDeviceType, 0x0C);
        EXPECT_EQ(info.bBusType, 3);
        // The vendor field has a fixed width of 8 bytes, so the string is built with an explicit
        // length and includes the trailing blanks.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.abVendorID), 8), "TARVEX  ");
        EXPECT_EQ(info.sScsiAddrInfo.bTargetID, 2);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.info.sScsiDev.abSerialNumber), 12), "REMOTE000002");
    });
}

// The remote lists its own two physical drives and one logical drive. The host lists its own
// together with those below it, which gives 1 + 2 = 3 physical and 1 + 1 = 2 logical disks.
TEST_F(CissChainTest, LogicalDrivesAreListedBelowTheControllerThatOwnsThem) {
    WriteMachine(kWithRemotes);
    InChild([](const InfoMgrApi& api) {
        const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
        ASSERT_NE(host, nullptr);
        const INFOMGR_HANDLE remote = api.Child(host, kInfoMgrObjectRemoteDevice, 0);
        ASSERT_NE(remote, nullptr);
        EXPECT_EQ(api.Children(remote, kInfoMgrObjectPhysicalDisk).size(), 2u);
        EXPECT_EQ(api.Children(remote, kInfoMgrObjectLogicalDisk).size(), 1u);
        // The host lists every logical disk below it, its remote's included.
        EXPECT_EQ(api.Children(host, kInfoMgrObjectLogicalDisk).size(), 2u);
        EXPECT_EQ(api.Children(host, kInfoMgrObjectPhysicalDisk).size(), 3u);
    });
    // The remote's drives and its logical drive are asked of the remote, its
    // drive numbers in the last detail byte.
    EXPECT_FALSE(JournalLinesWith({"lun=0200000000000000", "cdb=26000000008415020000"}).empty());
    // For logical drives the number is in byte 1 of the command: 01 for the remote's drive 1 here,
    // 00 for the host's drive 0 in the next line. The LUN tells which of the two controllers was
    // asked.
    EXPECT_FALSE(JournalLinesWith({"lun=0200000000000000", "cdb=26010000000050020000"}).empty());
    EXPECT_FALSE(JournalLinesWith({"lun=0000000000000000", "cdb=26000000000050020000"}).empty());
}

// Covers the three ways to reach a drive behind the remote: the address found when listing, a BMIC
// command sent to the remote, and a SCSI command sent to the disk itself. The journal then shows
// where each command went.
TEST_F(CissChainTest, DrivesBehindARemoteControllerAnswerThroughIt) {
    WriteMachine(kWithRemotes);
    InChild([](const InfoMgrApi& api) {
        const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
        const INFOMGR_HANDLE remote = api.Child(host, kInfoMgrObjectRemoteDevice, 0);
        ASSERT_NE(remote, nullptr);
        const auto disks = api.Children(remote, kInfoMgrObjectPhysicalDisk);
        ASSERT_EQ(disks.size(), 2u);
        const IM_BYTE targets[] = {4, 5};
        for (size_t i = 0; i < disks.size(); ++i) {
            SCOPED_TRACE(i);
            INFOMGR_SCSI_ADDRESSING_INFO address{};
            ASSERT_EQ(Info(api, disks[i], kInfoMgrInfoScsiAddressing, address), INFOMGR_STATUS_SUCCESS);
            EXPECT_EQ(address.bBus, 0);
            EXPECT_EQ(address.bTargetID, targets[i]);
        }
        // Identify physical drive 0x84 as the command library sends it: the
        // drive number in the first detail byte, moved to the last for the remote.
        const BmicResult r = SendBmic(api, remote, 0x15, 0, 0x84000000, 512);
        ASSERT_EQ(r.status, INFOMGR_STATUS_SUCCESS);
        EXPECT_EQ(r.request.wCommandStatus, 0);
        EXPECT_EQ(r.data[1], 4) << "target of the drive identified";
        // A SCSI command to a physical disk goes to the drive's own address.
        const ScsiResult inquiry = SendScsi(api, disks[1], {0x12, 0, 0, 0, 96, 0}, 96);
        ASSERT_EQ(inquiry.status, INFOMGR_STATUS_SUCCESS);
        EXPECT_EQ(inquiry.request.bDeviceStatus, 0);
    });
    // Listing the disks identifies drive 0x84 as well, so the count of one depends on giving the
    // full sixteen-byte command here. Byte 5 carries the drive number although the caller passed
    // it in the first detail byte.
    EXPECT_EQ(JournalLinesWith({"lun=0200000000000000", "cdb=26000000008415020000000000000000"}).size(), 1u);
    // The LUN starts like that of the remote and also carries the drive's target, 05, so the
    // command addresses the disk and not the controller in front of it.
    EXPECT_EQ(JournalLinesWith({"lun=0200000000000501", "cdb=120000006000"}).size(), 1u);
}

// The remote stays visible as a device, but both lists below it are empty, and its two drives drop
// out of the host's list as well: 1 physical disk remains there where the other tests find 3.
TEST_F(CissChainTest, StandbyRemoteControllerListsNoDrives) {
    std::string machine = kWithRemotes;
    // Inserted in front of the serial line, which belongs to the second remote unit, so the
    // setting applies to that unit alone.
    machine.replace(machine.find("serial = REMOTE000002"), 0, "redundancy = supported=1 mode=1 status=0\n");
    WriteMachine(machine);
    InChild([](const InfoMgrApi& api) {
        const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
        const INFOMGR_HANDLE remote = api.Child(host, kInfoMgrObjectRemoteDevice, 0);
        ASSERT_NE(remote, nullptr);
        EXPECT_TRUE(api.Children(remote, kInfoMgrObjectPhysicalDisk).empty());
        EXPECT_TRUE(api.Children(remote, kInfoMgrObjectLogicalDisk).empty());
        EXPECT_EQ(api.Children(host, kInfoMgrObjectPhysicalDisk).size(), 1u);
    });
}

// A handle stands for one particular drive, not for whatever sits at its address. After the drive
// at bus 0 target 3 changes its serial number, the old handle must give NOT_FOUND although a drive
// still answers there.
TEST_F(CissChainTest, AReplacedDriveIsNoLongerFound) {
    WriteMachine(kTwoControllers);
    InChild([this](const InfoMgrApi& api) {
        const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
        // Index 1 is the second drive of controller 0, the one at target 3 with serial SER003; the
        // target check below confirms it.
        const INFOMGR_HANDLE disk = api.Child(host, kInfoMgrObjectPhysicalDisk, 1);
        ASSERT_NE(disk, nullptr);
        INFOMGR_SCSI_ADDRESSING_INFO address{};
        ASSERT_EQ(Info(api, disk, kInfoMgrInfoScsiAddressing, address), INFOMGR_STATUS_SUCCESS);
        EXPECT_EQ(address.bTargetID, 3);
        INFOMGR_VERSION_INFO version{};
        ASSERT_EQ(Info(api, disk, kInfoMgrInfoVersion, version), INFOMGR_STATUS_SUCCESS);
        EXPECT_EQ(version.dwVersionDetails3, 0x020432u);

        // Another drive at the same address.
        std::string machine = kTwoControllers;
        machine.replace(machine.find("serial=SER003"), 13, "serial=NEW003");
        // The machine is rewritten while the child still holds its handles, so the next request
        // has to look at the drive again instead of answering from what was found earlier.
        WriteMachine(machine);
        EXPECT_EQ(Info(api, disk, kInfoMgrInfoScsiAddressing, address), INFOMGR_STATUS_NOT_FOUND);
    });
}

// The target field of the address holds the logical drive number, which is not the list index. The
// remote's disk at index 0 is drive 1, and the host's disk at index 1 is drive 0, so mixing up the
// two gives the wrong value in both cases.
TEST_F(CissChainTest, LogicalDiskAddressCarriesItsDriveNumber) {
    WriteMachine(kWithRemotes);
    InChild([](const InfoMgrApi& api) {
        const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
        const INFOMGR_HANDLE remote = api.Child(host, kInfoMgrObjectRemoteDevice, 0);
        ASSERT_NE(remote, nullptr);
        struct Case {
            INFOMGR_HANDLE disk;
            IM_BYTE drive;
        };
        const Case cases[] = {{api.Child(remote, kInfoMgrObjectLogicalDisk, 0), 1},
                              {api.Child(host, kInfoMgrObjectLogicalDisk, 1), 0}};
        for (const Case& c : cases) {
            SCOPED_TRACE(int(c.drive));
            ASSERT_NE(c.disk, nullptr);
            // All three fields start at 0xFF, so the zeros expected for bus and LUN must come from
            // the call.
            INFOMGR_SCSI_ADDRESSING_INFO address{0xFF, 0xFF, 0xFF};
            ASSERT_EQ(Info(api, c.disk, kInfoMgrInfoScsiAddressing, address), INFOMGR_STATUS_SUCCESS);
            EXPECT_EQ(address.bBus, 0);
            EXPECT_EQ(address.bTargetID, c.drive);
            EXPECT_EQ(address.bLun, 0);
        }
    });
}

// The remote's logical drive is registered through a handle of the remote controller. Driver
// 2.4.33 must be refused before a registration succeeds, while 2.4.34, the next one up, must see
// exactly one.
TEST_F(CissChainTest, RegisteringTheDrivesOfARemoteControllerPassesTheirLuns) {
    struct Case {
        const char* version;
        INFOMGR_STATUS status;
        size_t registered;
    };
    const Case cases[] = {{"2.4.33", INFOMGR_STATUS_DEVICE_ERROR, 0}, {"2.4.34", INFOMGR_STATUS_SUCCESS, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        WriteMachine(WithDriver(kWithRemotes, c.version));
        ClearJournal();
        InChild([&](const InfoMgrApi& api) {
            const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
            const INFOMGR_HANDLE remote = api.Child(host, kInfoMgrObjectRemoteDevice, 0);
            ASSERT_NE(remote, nullptr);
            IM_REGNEWDISK disk{};
            IM_DWORD length = sizeof disk;
            EXPECT_EQ(api.SetObjectInfo(remote, kInfoMgrSetRegisterDisk, 0, &disk, &length), c.status);
        });
        // Volume 1 of the second remote unit (0x00020001) with logical addressing.
        EXPECT_EQ(JournalLinesWith({"request=CCISS_REGNEWDISK", "value=01000240", "result=0"}).size(), c.registered);
    }
}

TEST_F(CissChainTest, RegisteringALogicalDriveNeedsDriver2434) {
    struct Case {
        const char* version;
        INFOMGR_STATUS status;
        bool registered;
    };
    const Case cases[] = {
        {"2.4.33", INFOMGR_STATUS_DEVICE_ERROR, false},
        {"2.4.34", INFOMGR_STATUS_SUCCESS, true},
        {"3.0.5", INFOMGR_STATUS_SUCCESS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::string machine = WithDriver(kTwoControllers, c.version);
        // slot=-1 describes a logical drive that has no node yet, which is the state that
        // registration is meant to change.
        machine.replace(machine.find("drives=0:0,0:3"), 14, "drives=0:0,0:3 slot=-1");
        WriteMachine(machine);
        ClearJournal();
        InChild([&](const InfoMgrApi& api) {
            const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
            const INFOMGR_HANDLE disk = api.Child(host, kInfoMgrObjectLogicalDisk, 0);
            ASSERT_NE(disk, nullptr);
            EXPECT_EQ(api.SetObjectInfo(disk, kInfoMgrSetRegisterDisk, 0, nullptr, nullptr), c.status);
        });
        // The driver gets the logical drive's LUN value 0x40000000.
        EXPECT_EQ(JournalLinesWith({"request=CCISS_REGNEWDISK", "value=00000040", "result=0"}).size(),
                  c.registered ? 1u : 0u);
    }
}

// Registering on a host controller repeats the driver call until the driver refuses. A refusal
// after at least one success ends the request successfully; a refusal of the first call makes the
// request fail.
TEST_F(CissChainTest, RegisteringNewDisksOfAHostStopsAtTheFirstRefusal) {
    std::string machine = kTwoControllers;
    // 40 is the length of the original logical line. It is replaced by two drives without nodes,
    // so two calls can succeed before the driver refuses.
    machine.replace(machine.find("logical = number=0 raid=0 drives=0:0,0:3"), 40,
                    "logical = number=0 raid=0 drives=0:0 slot=-1\nlogical = number=1 raid=0 drives=0:3 slot=-1");
    WriteMachine(machine);
    InChild([](const InfoMgrApi& api) {
        const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
        ASSERT_NE(host, nullptr);
        struct Case {
            IM_WORD dataType;
            INFOMGR_STATUS status;
        };
        // Once both have nodes, the first call already fails: the request does.
        const Case cases[] = {
            {0, INFOMGR_STATUS_SUCCESS}, {0, INFOMGR_STATUS_DEVICE_ERROR}, {1, INFOMGR_STATUS_BAD_ARGUMENT}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.dataType);
            IM_REGNEWDISK disk{};
            disk.wDataType = c.dataType;
            IM_DWORD length = sizeof disk;
            EXPECT_EQ(api.SetObjectInfo(host, kInfoMgrSetRegisterDisk, 0, &disk, &length), c.status);
        }
    });
    // The blank after REGNEWD keeps lines of CCISS_REGNEWDISK, a different request, out of the
    // result.
    const auto calls = JournalLinesWith({"request=CCISS_REGNEWD "});
    // The first request makes three calls, two successes and a refusal. The second makes one,
    // which is refused, and the third, with data type 1, is rejected without a call: 3 + 1 + 0 =
    // 4. The check is fatal because the lines below index the list.
    ASSERT_EQ(calls.size(), 4u) << "two new drives, then the refusal ends the calls";
    EXPECT_NE(calls[0].find("result=0"), std::string::npos);
    EXPECT_NE(calls[1].find("result=0"), std::string::npos);
    EXPECT_NE(calls[2].find("result=-1"), std::string::npos);
    EXPECT_NE(calls[3].find("result=-1"), std::string::npos);
}

// The loop of driver calls has an upper limit besides the refusal. With seventeen drives waiting
// it must stop after 16 calls and report success although one drive is still without a node.
TEST_F(CissChainTest, RegisteringNewDisksOfAHostCallsTheDriverAtMost16Times) {
    // Seventeen logical drives without a node; the driver has nodes for sixteen.
    std::string logical;
    // Each drive takes 100000 blocks at its own offset, so the seventeen end at block 1700000 and
    // fit on the 2000000 blocks of the physical drive.
    for (int n = 0; n < 17; ++n)
        logical += "logical = number=" + std::to_string(n) +
                   " raid=0 drives=0:0 size=100000 offset=" + std::to_string(n * 100000) + " slot=-1\n";
    std::string machine = kTwoControllers;
    machine.replace(machine.find("logical = number=0 raid=0 drives=0:0,0:3"), 40, logical);
    WriteMachine(machine);
    InChild([](const InfoMgrApi& api) {
        const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
        ASSERT_NE(host, nullptr);
        IM_REGNEWDISK disk{};
        IM_DWORD length = sizeof disk;
        EXPECT_EQ(api.SetObjectInfo(host, kInfoMgrSetRegisterDisk, 0, &disk, &length), INFOMGR_STATUS_SUCCESS);
    });
    const auto calls = JournalLinesWith({"request=CCISS_REGNEWD "});
    EXPECT_EQ(calls.size(), 16u);
    // Sixteen results of 0 show that the limit ended the loop; if a refusal had ended it, one of
    // the sixteen lines would carry result=-1.
    EXPECT_EQ(JournalLinesWith({"request=CCISS_REGNEWD ", "result=0"}).size(), 16u);
}

// The details give the node that carries a logical drive and whether somebody else has it open.
// They depend on the driver version: 2.4.25 gets UNSUPPORTED, while 2.4.50 and 3.0.5 get an
// answer.
TEST_F(CissChainTest, DriveDetailsNameTheNodeAndItsUse) {
    struct Case {
        const char* name;
        const char* version;
        int disk;  // logical disk 0 sits on node d0, disk 1 on d1
        const char* opens;
        INFOMGR_STATUS status;
        const char* node;
        IM_WORD driveStatus;
    };
    // Commands for a controller go through its d0 node, so the plug-in's own use of that node must
    // not make drive 0 look occupied. The opens value of the machine line stands for another
    // program's use of drive 1.
    const Case cases[] = {
        {"drive 0 is not in use while the plug-in asks", "2.4.50", 0, "0", INFOMGR_STATUS_SUCCESS, "/dev/cciss/c0d0",
         0},
        {"not in use", "2.4.50", 1, "0", INFOMGR_STATUS_SUCCESS, "/dev/cciss/c0d1", 0},
        {"opened by another", "2.4.50", 1, "1", INFOMGR_STATUS_SUCCESS, "/dev/cciss/c0d1", 1},
        {"newer driver", "3.0.5", 1, "0", INFOMGR_STATUS_SUCCESS, "/dev/cciss/c0d1", 0},
        {"driver too old", "2.4.25", 1, "0", INFOMGR_STATUS_UNSUPPORTED, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string machine = WithDriver(kTwoControllers, c.version);
        // Both logical drives get fixed slots, so drive 0 is on d0 and drive 1 on d1, and only
        // drive 1 has the opens value that varies from case to case.
        machine.replace(machine.find("logical = number=0 raid=0 drives=0:0,0:3"), 40,
                        std::string("logical = number=0 raid=0 drives=0:0 slot=0\n") +
                            "logical = number=1 raid=0 drives=0:3 slot=1 opens=" + c.opens);
        WriteMachine(machine);
        InChild([&](const InfoMgrApi& api) {
            const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
            const INFOMGR_HANDLE disk = api.Child(host, kInfoMgrObjectLogicalDisk, c.disk);
            ASSERT_NE(disk, nullptr);
            INFOMGR_DRIVE_INFO info{};
            ASSERT_EQ(Info(api, disk, kInfoMgrInfoDrive, info), c.status);
            // After a refusal there is no record to check, so the scenario ends here; the status
            // itself was compared just before.
            if (c.status != INFOMGR_STATUS_SUCCESS) return;
            EXPECT_STREQ(reinterpret_cast<const char*>(info.abDriveAccessName), c.node);
            EXPECT_EQ(info.wDriveStatus, c.driveStatus);
        });
    }
}

// To find the node of a drive the plug-in asks the nodes which drive they hold. If one cannot
// answer, the result must be DEVICE_ERROR, because UNSUPPORTED would claim that the search was
// complete and no node holds the drive.
TEST_F(CissChainTest, DriveDetailsFailWhileANodeCannotSayWhatItHolds) {
    std::string machine = kTwoControllers;
    machine.replace(machine.find("logical = number=0 raid=0 drives=0:0,0:3"), 40,
                    "logical = number=0 raid=0 drives=0:0 slot=0\nlogical = number=1 raid=0 drives=0:3 slot=1 opens=1");
    // times=1 makes only the first of these driver calls fail, so the same request made a second
    // time can succeed.
    machine.replace(machine.find("bridge ="), 0, "fault = op=ioctl:CCISS_GETLUNINFO controller=0 errno=5 times=1\n");
    WriteMachine(machine);
    InChild([&](const InfoMgrApi& api) {
        const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
        const INFOMGR_HANDLE disk = api.Child(host, kInfoMgrObjectLogicalDisk, 1);
        ASSERT_NE(disk, nullptr);
        INFOMGR_DRIVE_INFO info{};
        EXPECT_EQ(Info(api, disk, kInfoMgrInfoDrive, info), INFOMGR_STATUS_DEVICE_ERROR)
            << "never \"no node holds it\"";
        // Success here also shows that the failed search was not remembered as a result.
        ASSERT_EQ(Info(api, disk, kInfoMgrInfoDrive, info), INFOMGR_STATUS_SUCCESS) << "the node is asked again";
        EXPECT_STREQ(reinterpret_cast<const char*>(info.abDriveAccessName), "/dev/cciss/c0d1");
        EXPECT_EQ(info.wDriveStatus, 1);
    });
}

// Drive number 2 is placed in slot 3, so the number and the node differ. Removing the right node
// therefore requires a search for the node that holds the drive; building the name from the number
// would give c0d2.
TEST_F(CissChainTest, DeregisteringALogicalDriveRemovesItsNode) {
    std::string machine = kTwoControllers;
    machine.replace(machine.find("number=0 raid=0 drives=0:0,0:3"), 30, "number=2 raid=0 drives=0:0,0:3 slot=3");
    WriteMachine(machine);
    InChild([](const InfoMgrApi& api) {
        const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
        const INFOMGR_HANDLE disk = api.Child(host, kInfoMgrObjectLogicalDisk, 0);
        ASSERT_NE(disk, nullptr);
        EXPECT_EQ(api.SetObjectInfo(disk, kInfoMgrSetDeregisterDisk, 0, nullptr, nullptr), INFOMGR_STATUS_SUCCESS);
        INFOMGR_DRIVE_INFO info{};
        EXPECT_EQ(Info(api, disk, kInfoMgrInfoDrive, info), INFOMGR_STATUS_UNSUPPORTED) << "no node carries it now";
        // A drive no node carries is left alone without complaint.
        EXPECT_EQ(api.SetObjectInfo(disk, kInfoMgrSetDeregisterDisk, 0, nullptr, nullptr), INFOMGR_STATUS_SUCCESS);
    });
    // The deregistration was requested twice, but only the first request may reach the driver,
    // since no node carried the drive at the second.
    EXPECT_EQ(JournalLinesWith({"node=/dev/cciss/c0d3", "request=CCISS_DEREGDISK", "result=0"}).size(), 1u);
}

// Answers may be kept between requests only until a change goes through the plug-in. Each case
// asks once so that an answer could be remembered, makes the change, and asks again; the old
// answer must not come back.
TEST_F(CissChainTest, LookUpsAnswerAgainAfterAChangeSentThroughThePlugin) {
    std::string machine = kTwoControllers;
    machine.replace(machine.find("number=0 raid=0 drives=0:0,0:3"), 30, "number=0 raid=0 drives=0:0,0:3 slot=3");
    WriteMachine(machine);
    InChild([](const InfoMgrApi& api) {
        struct Case {
            const char* name;
            std::function<INFOMGR_STATUS(INFOMGR_HANDLE disk)> ask;
            std::function<void(INFOMGR_HANDLE host, INFOMGR_HANDLE disk)> change;
        };
        // The order matters because both cases work on the same drive of one machine:
        // deregistering removes the node but leaves the drive, so the second case can still find
        // it and delete it. Its 512 data bytes are zeros, as SendBmic fills them.
        const Case cases[] = {
            {"the node after the drive is deregistered",
             [&](INFOMGR_HANDLE disk) {
                 INFOMGR_DRIVE_INFO info{};
                 return Info(api, disk, kInfoMgrInfoDrive, info);
             },
             [&](INFOMGR_HANDLE, INFOMGR_HANDLE disk) {
                 ASSERT_EQ(api.SetObjectInfo(disk, kInfoMgrSetDeregisterDisk, 0, nullptr, nullptr),
                           INFOMGR_STATUS_SUCCESS);
             }},
            {"the drive number after the drive is deleted",
             [&](INFOMGR_HANDLE disk) {
                 INFOMGR_SCSI_ADDRESSING_INFO address{};
                 return Info(api, disk, kInfoMgrInfoScsiAddressing, address);
             },
             [&](INFOMGR_HANDLE host, INFOMGR_HANDLE) {
                 // A configuration of no drives deletes the logical drive.
                 ASSERT_EQ(SendBmic(api, host, 0x51, 0, 0, 512, kInfoMgrDirectionWrite).status, INFOMGR_STATUS_SUCCESS);
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
            const INFOMGR_HANDLE disk = api.Child(host, kInfoMgrObjectLogicalDisk, 0);
            ASSERT_NE(disk, nullptr);
            ASSERT_EQ(c.ask(disk), INFOMGR_STATUS_SUCCESS);
            // An ASSERT inside the change function returns only from that function, so this
            // wrapper is needed to stop the scenario when the change itself fails.
            ASSERT_NO_FATAL_FAILURE(c.change(host, disk));
            EXPECT_NE(c.ask(disk), INFOMGR_STATUS_SUCCESS);
        }
    });
}

// A check condition is not a failure of the request: the status is SUCCESS and the device status
// is 2. The sense bytes stored are the smaller of the room the caller gives and the 32 the driver
// delivers.
TEST_F(CissChainTest, InjectedSenseComesBackTrimmedToTheDriversSenseBytes) {
    std::string machine = kTwoControllers;
    // The fault answers SCSI command 0x00 with sense key 5, which is expected again in byte 2 of
    // the sense data.
    machine.replace(machine.find("bridge ="), 0, "fault = op=scsi:0x00 controller=0 sense=5/0x24/0x00\n");
    WriteMachine(machine);
    InChild([](const InfoMgrApi& api) {
        const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
        const INFOMGR_HANDLE disk = api.Child(host, kInfoMgrObjectLogicalDisk, 0);
        ASSERT_NE(disk, nullptr);
        struct Case {
            IM_DWORD room;
            IM_DWORD stored;
        };
        // Room for 40 bytes leaves 32 stored, since the driver has no more; room for 10 leaves 10.
        // The size field must report the bytes stored, not the room that was offered.
        const Case cases[] = {{40, 32}, {10, 10}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.room);
            const ScsiResult r = SendScsi(api, disk, {0x00, 0, 0, 0, 0, 0}, 0, 0, c.room);
            ASSERT_EQ(r.status, INFOMGR_STATUS_SUCCESS);
            EXPECT_EQ(r.request.bDeviceStatus, 2) << "check condition";
            EXPECT_EQ(r.request.dwSCSIResultSize, c.stored);
            EXPECT_EQ(r.sense[2], 5);
            EXPECT_EQ(r.sense[c.stored], 0xEE) << "nothing beyond the stored sense";
        }
    });
}

// Command status 4 is turned into 0 for command 0x20 but passed on unchanged for 0x11. The request
// as such succeeds in both cases, so the difference shows only in wCommandStatus.
TEST_F(CissChainTest, SectorCommandsAnsweredInvalidCountAsDone) {
    struct Case {
        uint8_t command;
        IM_WORD commandStatus;
    };
    const Case cases[] = {{0x20, 0}, {0x11, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.command));
        std::string machine = kTwoControllers;
        machine.replace(machine.find("bridge ="), 0,
                        "fault = op=bmic:" + std::to_string(c.command) + " controller=0 command-status=4\n");
        // to_string writes the command in decimal, so 0x20 becomes bmic:32 and 0x11 becomes
        // bmic:17.
        WriteMachine(machine);
        InChild([&](const InfoMgrApi& api) {
            const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
            ASSERT_NE(host, nullptr);
            const BmicResult r = SendBmic(api, host, c.command, 0, 0, 512);
            ASSERT_EQ(r.status, INFOMGR_STATUS_SUCCESS);
            EXPECT_EQ(r.request.wCommandStatus, c.commandStatus);
        });
    }
}

// The size decides which driver request is used: the 512-byte commands of the other tests go out
// as CCISS_PASSTHRU, while this read of 256 x 512 = 131072 bytes must go out as one
// CCISS_BIG_PASSTHRU.
TEST_F(CissChainTest, LargeScsiTransfersUseTheBigPassthru) {
    WriteMachine(kTwoControllers);
    InChild([](const InfoMgrApi& api) {
        const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
        const INFOMGR_HANDLE disk = api.Child(host, kInfoMgrObjectLogicalDisk, 0);
        ASSERT_NE(disk, nullptr);
        // READ(10) of 256 sectors.
        const ScsiResult r = SendScsi(api, disk, {0x28, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, 131072);
        ASSERT_EQ(r.status, INFOMGR_STATUS_SUCCESS);
        EXPECT_EQ(r.request.bDeviceStatus, 0);
        EXPECT_EQ(r.request.dwIOBufferSize, 131072u);
    });
    // The LUN holds the value 0x40000000 of logical drive 0 with its lowest byte first, 00 00 00
    // 40, followed by four zero bytes.
    EXPECT_EQ(JournalLinesWith({"request=CCISS_BIG_PASSTHRU", "lun=0000004000000000", "len=131072"}).size(), 1u);
}

// When the driver call itself fails, the request must end with DEVICE_ERROR. The three cases cover
// the separate paths for BMIC, for SCSI and for large SCSI transfers.
TEST_F(CissChainTest, AFailedDriverCallComesBackAsAFailure) {
    struct Case {
        const char* name;
        const char* fault;  // armed once the objects are found
        int request;        // 0 BMIC identify to the host, 1 INQUIRY to the host, 2 READ(10) of 256 sectors
    };
    // The information manager copies nothing back for a failure status.
    const Case cases[] = {
        {"BMIC pass-through", "op=ioctl:CCISS_PASSTHRU controller=0 errno=5 times=1", 0},
        {"SCSI pass-through", "op=ioctl:CCISS_PASSTHRU controller=0 errno=5 times=1", 1},
        {"big pass-through", "op=ioctl:CCISS_BIG_PASSTHRU controller=0 errno=12 times=1", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine(kTwoControllers);
        ClearJournal();
        InChild([&](const InfoMgrApi& api) {
            const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
            const INFOMGR_HANDLE disk = api.Child(host, kInfoMgrObjectLogicalDisk, 0);
            ASSERT_NE(disk, nullptr);
            // The fault is added only now because it works once: armed before the objects were
            // found, it could have been used up by a command of the listing. The current machine
            // text is extended so that nothing else in it changes.
            std::string machine = Machine();
            // "[machine]" and its line end are 10 characters, so the fault becomes the first line
            // of that section.
            machine.replace(machine.find("[machine]") + 10, 0, std::string("fault = ") + c.fault + "\n");
            WriteMachine(machine);
            INFOMGR_STATUS status = 0;
            if (c.request == 0)
                status = SendBmic(api, host, kBmicIdentifyController, 0, 0, 512).status;
            else if (c.request == 1)
                status = SendScsi(api, host, {0x12, 0, 0, 0, 96, 0}, 96).status;
            else
                status = SendScsi(api, disk, {0x28, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, 131072).status;
            EXPECT_EQ(status, INFOMGR_STATUS_DEVICE_ERROR);
        });
        // One failed line also shows that the plug-in did not try the command again on its own.
        EXPECT_EQ(JournalLinesWith({"request=CCISS_", "result=-1"}).size(), 1u)
            << "the driver saw the call and failed it";
    }
}

// If the driver refuses a registration, the request on the remote controller must fail. That
// differs from the host's list of new disks, where a refusal after a success counts as the normal
// end.
TEST_F(CissChainTest, RegisteringRemoteDrivesFailsWhenTheDriverRefusesOne) {
    std::string machine = WithDriver(kWithRemotes, "2.4.34");
    // 2.4.34 is new enough for registration, so the error comes from the driver call and not from
    // the version check. The fault goes in front of "[controller 0]", which is the end of the
    // [machine] section.
    machine.replace(machine.find("[controller 0]"), 0, "fault = op=ioctl:CCISS_REGNEWDISK controller=0 errno=28\n\n");
    WriteMachine(machine);
    InChild([](const InfoMgrApi& api) {
        const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
        const INFOMGR_HANDLE remote = api.Child(host, kInfoMgrObjectRemoteDevice, 0);
        ASSERT_NE(remote, nullptr);
        IM_REGNEWDISK disk{};
        IM_DWORD length = sizeof disk;
        EXPECT_EQ(api.SetObjectInfo(remote, kInfoMgrSetRegisterDisk, 0, &disk, &length), INFOMGR_STATUS_DEVICE_ERROR);
    });
    EXPECT_EQ(JournalLinesWith({"request=CCISS_REGNEWDISK", "result=-1"}).size(), 1u);
}

// The limits are checked before the driver is called: a transfer must fit into one big
// pass-through, and a command block may have at most 16 bytes. A request beyond them gets
// INVALID_PARAMETER and is not cut or split.
TEST_F(CissChainTest, CommandsTheDriverCannotTakeAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        std::vector<uint8_t> cdb;
        size_t size;
        IM_DWORD direction;
        INFOMGR_STATUS status;
        const char* sent;  // the journal's record of what reached the driver, or null
    };
    // READ(10) and WRITE(10) of n sectors at block 0.
    auto transfer = [](uint8_t opcode, uint16_t sectors) {
        // The sector count is stored with the high byte first in bytes 7 and 8: 7750 is 0x1E46 and
        // becomes 1E 46.
        return std::vector<uint8_t>{opcode, 0, 0, 0, 0, 0, 0, uint8_t(sectors >> 8), uint8_t(sectors), 0};
    };
    std::vector<uint8_t> longBlock(17, 0);
    // 7750 sectors are 7750 x 512 = 3968000 bytes and still pass; 7751 sectors, 3968512 bytes, are
    // refused. The two cases mark the exact border.
    const Case cases[] = {
        {"the largest read one big pass-through holds", transfer(0x28, 7750), 7750 * 512, kInfoMgrDirectionRead,
         INFOMGR_STATUS_SUCCESS, "len=3968000"},
        {"one sector more", transfer(0x28, 7751), 7751 * 512, kInfoMgrDirectionRead, INFOMGR_STATUS_INVALID_PARAMETER,
         nullptr},
        {"a write of 8000 sectors", transfer(0x2A, 8000), 8000 * 512, kInfoMgrDirectionWrite,
         INFOMGR_STATUS_INVALID_PARAMETER, nullptr},
        {"a command block of 17 bytes", longBlock, 0, 0, INFOMGR_STATUS_INVALID_PARAMETER, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine(kTwoControllers);
        InChild([&](const InfoMgrApi& api) {
            const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
            const INFOMGR_HANDLE disk = api.Child(host, kInfoMgrObjectLogicalDisk, 0);
            ASSERT_NE(disk, nullptr);
            // Cleared after the objects were found, so the search below cannot match a command
            // that the listing sent.
            ClearJournal();
            EXPECT_EQ(SendScsi(api, disk, c.cdb, c.size, c.direction).status, c.status);
        });
        // The journal shows the first 16 bytes of a command block.
        std::string block = "cdb=";
        for (size_t i = 0; i < std::min<size_t>(c.cdb.size(), 16); ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", c.cdb[i]);
            block += hex;
        }
        const auto sent = JournalLinesWith({"request=CCISS_", block});
        if (c.sent == nullptr) {
            // The message is evaluated only when the check fails, so front() is called only on a
            // list that has an entry.
            EXPECT_TRUE(sent.empty()) << sent.front();
            // A write that reached the drive would leave a sector line in the machine text, so
            // this confirms the refusal from the side of the stored data.
            EXPECT_EQ(Machine().find("sector ="), std::string::npos) << "nothing written";
        } else {
            EXPECT_EQ(JournalLinesWith({"request=CCISS_BIG_PASSTHRU", c.sent, "result=0"}).size(), 1u);
        }
    }
}

// The caller's length is checked against the size of the request record before a field of it is
// used. A longer length is accepted and the command carried out, but the status then says that the
// buffer was larger.
TEST_F(CissChainTest, AControlRequestShorterThanItsRecordSendsNothing) {
    struct Case {
        const char* name;
        IM_LONG code;
        IM_DWORD length;
        INFOMGR_STATUS status;
    };
    constexpr IM_DWORD kBmic = sizeof(INFOMGR_BMIC_REQUEST), kScsi = sizeof(INFOMGR_SCSI_REQUEST);
    const Case cases[] = {
        {"BMIC, no length", kInfoMgrControlBmic, 0, INFOMGR_STATUS_INVALID_PARAMETER},
        {"BMIC, the command byte alone", kInfoMgrControlBmic, 1, INFOMGR_STATUS_INVALID_PARAMETER},
        {"BMIC, one byte short", kInfoMgrControlBmic, kBmic - 1, INFOMGR_STATUS_INVALID_PARAMETER},
        {"BMIC, the whole record", kInfoMgrControlBmic, kBmic, INFOMGR_STATUS_SUCCESS},
        {"BMIC, more than the record", kInfoMgrControlBmic, kBmic + 4, INFOMGR_STATUS_BUFFER_LARGER},
        {"SCSI, no length", kInfoMgrControlScsi, 0, INFOMGR_STATUS_INVALID_PARAMETER},
        {"SCSI, one byte short", kInfoMgrControlScsi, kScsi - 1, INFOMGR_STATUS_INVALID_PARAMETER},
        {"SCSI, the whole record", kInfoMgrControlScsi, kScsi, INFOMGR_STATUS_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine(kTwoControllers);
        InChild([&](const InfoMgrApi& api) {
            const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
            ASSERT_NE(host, nullptr);
            ClearJournal();
            // A write of controller parameters, and TEST UNIT READY: cut short, the
            // fields that follow would go out as zeros.
            std::vector<uint8_t> data(512, 0x5A);
            std::vector<uint8_t> sense(40, 0);
            uint8_t cdb[6] = {};
            // 64 bytes, so the buffer is longer than the record and the case that claims 4 extra
            // bytes still points at existing memory.
            std::vector<uint8_t> record(64, 0);
            if (c.code == kInfoMgrControlBmic) {
                INFOMGR_BMIC_REQUEST r{};
                r.bCommand = 0x63;
                r.pIOBuffer = data.data();
                r.dwIOBufferSize = IM_DWORD(data.size());
                r.pBMICResult = sense.data();
                r.dwBMICResultSize = IM_DWORD(sense.size());
                std::memcpy(record.data(), &r, sizeof r);
            } else {
                INFOMGR_SCSI_REQUEST r{};
                r.pCDB = cdb;
                r.bCDBSize = sizeof cdb;
                r.pSCSIResult = sense.data();
                r.dwSCSIResultSize = IM_DWORD(sense.size());
                std::memcpy(record.data(), &r, sizeof r);
            }
            // The record is complete in each case and only the length given to the manager varies,
            // so the outcome depends on the length and not on the contents.
            IM_DWORD length = c.length;
            const IM_DWORD direction = c.code == kInfoMgrControlBmic ? kInfoMgrDirectionWrite : 0;
            EXPECT_EQ(api.ControlObject(host, c.code, direction, record.data(), &length, nullptr, 0), c.status);
            EXPECT_EQ(length, c.length);
        });
        // SUCCESS and BUFFER_LARGER both mean that the command went out once; only
        // INVALID_PARAMETER means that nothing was sent.
        const bool sent = c.status != INFOMGR_STATUS_INVALID_PARAMETER;
        EXPECT_EQ(JournalLinesWith({"request=CCISS_PASSTHRU"}).size(), sent ? 1u : 0u);
        if (sent && c.code == kInfoMgrControlBmic) {
            // The data must be the caller's 0x5A bytes, which shows that the buffer pointer was
            // taken from the record intact.
            EXPECT_EQ(JournalLinesWith({"request=CCISS_PASSTHRU", "dir=write", "len=512", "data=5a5a5a"}).size(), 1u);
        }
    }
}

// Node d0 exists here but holds no logical drive, and drive 0 is on d2 or on no node. An empty d0
// must not be taken for the node of drive 0, either when the details are read or when the drive is
// deregistered.
TEST_F(CissChainTest, AnEmptyFirstNodeNeverStandsForLogicalDriveZero) {
    struct Case {
        const char* slot;
        INFOMGR_STATUS details;
        const char* node;  // the node that carries drive 0, or empty
    };
    const Case cases[] = {
        {"2", INFOMGR_STATUS_SUCCESS, "/dev/cciss/c0d2"},
        {"-1", INFOMGR_STATUS_UNSUPPORTED, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        std::string machine = kTwoControllers;
        machine.replace(machine.find("drives=0:0,0:3"), 14, std::string("drives=0:0,0:3 slot=") + c.slot);
        WriteMachine(machine);
        ClearJournal();
        InChild([&](const InfoMgrApi& api) {
            const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
            const INFOMGR_HANDLE disk = api.Child(host, kInfoMgrObjectLogicalDisk, 0);
            ASSERT_NE(disk, nullptr);
            INFOMGR_DRIVE_INFO info{};
            ASSERT_EQ(Info(api, disk, kInfoMgrInfoDrive, info), c.details);
            // In the case without a node the record was zeroed at its declaration, so the empty
            // name shows that the refused request wrote no name into it.
            EXPECT_STREQ(reinterpret_cast<const char*>(info.abDriveAccessName), c.node);
            // Deregistering succeeds in both cases: with a node it removes it, and without one
            // there is nothing to do.
            EXPECT_EQ(api.SetObjectInfo(disk, kInfoMgrSetDeregisterDisk, 0, nullptr, nullptr), INFOMGR_STATUS_SUCCESS);
        });
        // The blank after c0d0 ends the node name, so a longer name that begins the same way would
        // not match.
        EXPECT_TRUE(JournalLinesWith({"node=/dev/cciss/c0d0 ", "request=CCISS_DEREGDISK"}).empty());
        // One deregistration is expected if the case names a node and none if the name is empty.
        EXPECT_EQ(JournalLinesWith({"request=CCISS_DEREGDISK", "result=0"}).size(), *c.node ? 1u : 0u);
        EXPECT_NE(Machine().find("slot=-1"), std::string::npos) << "drive 0 has no node now";
    }
}

// Thirty-two logical drives on the host must not push the remote's drive out of the list: the host
// then shows 32 + 1 = 33, and the remote's drive can still be registered with the LUN it has in
// the smaller setup.
TEST_F(CissChainTest, RemoteLogicalDrivesAreListedBehindThirtyTwoOfTheHost) {
    std::string machine = kWithRemotes;
    std::string host;
    for (int n = 0; n < 32; ++n)
        host += "logical = number=" + std::to_string(n) +
                " raid=0 drives=0:0 size=32768 offset=" + std::to_string(32768 * n) + " slot=-1\n";
    // 37 is the length of the host's logical line with its line end. The remote's own line has
    // number=1, so it does not match and stays in place.
    machine.replace(machine.find("logical = number=0 raid=0 drives=0:0\n"), 37, host);
    WriteMachine(WithDriver(machine, "2.4.34"));
    InChild([](const InfoMgrApi& api) {
        const INFOMGR_HANDLE host = api.Child(api.OpenHostArray(), kInfoMgrObjectHostController, 0);
        const INFOMGR_HANDLE remote = api.Child(host, kInfoMgrObjectRemoteDevice, 0);
        ASSERT_NE(remote, nullptr);
        EXPECT_EQ(api.Children(remote, kInfoMgrObjectLogicalDisk).size(), 1u);
        EXPECT_EQ(api.Children(host, kInfoMgrObjectLogicalDisk).size(), 33u);
        IM_REGNEWDISK disk{};
        IM_DWORD length = sizeof disk;
        EXPECT_EQ(api.SetObjectInfo(remote, kInfoMgrSetRegisterDisk, 0, &disk, &length), INFOMGR_STATUS_SUCCESS);
    });
    EXPECT_EQ(JournalLinesWith({"request=CCISS_REGNEWDISK", "value=01000240", "result=0"}).size(), 1u);
}

// Rewrites the plug-in configuration file with a carriage return before each line feed and checks
// that both controllers are still found. A plug-in name read with the extra character at its end
// would not load, and the list would be empty.
TEST_F(CissChainTest, AConfigurationFileWithCrLfLineEndsLoadsThePlugin) {
    const std::string config = Folder() + "/vlmimcfg.fil";
    std::string text = support::ReadFile(config);
    ASSERT_FALSE(text.empty());
    // After the insertion the line feed has moved to at + 1, so the search goes on at at + 2;
    // starting earlier would find the same line feed again and never end.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file before the child process reads it.
    std::ofstream(config) << text;
    WriteMachine(kTwoControllers);
    InChild([](const InfoMgrApi& api) {
        EXPECT_EQ(api.Children(api.OpenHostArray(), kInfoMgrObjectHostController).size(), 2u);
    });
}

}  // namespace
}  // namespace vlm::ciss::chain
