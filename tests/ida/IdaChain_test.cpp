// The ida plug-in beside the CISS plug-in through libvlmimgr on the simulated
// machine, its requests sent to it directly where their statuses and records
// matter, and the ida driver calls the simulator's journal records for them.
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "CissChain.h"
#include "ida/IdaIoctl.h"

namespace vlm::ciss::chain {
namespace {

constexpr char kIdaPlugin[] = "libvlmarrimgr.so";

// One CISS controller and one ida controller with logical drives at units 0, 1 and 5.
const std::string kCissAndIda = R"(
[machine]
driver-version = 2.4.50
ida-driver-version = 2.4.30

[controller 0]
pci = bus=0 devfn=0x20 slot=2
identity = vendor=0x0E11 device=0x0046 class=0x010400 subsystem=0x0E114080 board-id=0x40800E11 bus-type=2
buses = 2
targets = 16
drive = bus=0 target=0 blocks=2000000 model="TARVEX  BD0366A4C5" serial=SER000
logical = number=0 raid=0 drives=0:0

[controller 1]
driver = ida
pci = bus=0 devfn=0x28 slot=4
identity = vendor=0x0E11 device=0xB060 class=0x010400 subsystem=0x0E114040 board-id=0x40400E11 bus-type=2
buses = 2
targets = 7
drive = bus=0 target=0 blocks=2000000 model="TARVEX  BD009122C6" serial=IDA000
drive = bus=0 target=1 blocks=2000000 model="TARVEX  BD009122C6" serial=IDA001
drive = bus=0 target=2 blocks=2000000 model="TARVEX  BD009122C6" serial=IDA002
drive = bus=1 target=0 blocks=2000000 model="TARVEX  BD009122C6" serial=IDA100
drive = bus=1 target=1 blocks=2000000 model="TARVEX  BD009122C6" serial=IDA101
drive = bus=1 target=2 blocks=2000000 model="TARVEX  BD009122C6" serial=IDA102
logical = number=0 raid=0 drives=0:0 size=100000
logical = number=1 raid=0 drives=0:1 size=100000
logical = number=5 raid=0 drives=0:2 size=100000
)";

// Two ida controllers and nothing else; the second has a drive the first lacks.
const std::string kTwoIda = R"(
[machine]
ida-driver-version = 2.4.30

[controller 0]
driver = ida
pci = bus=0 devfn=0x20 slot=2
identity = vendor=0x0E11 device=0xB060 class=0x010400 subsystem=0x0E114040 board-id=0x40400E11 bus-type=2
buses = 2
targets = 7
drive = bus=0 target=0 blocks=2000000 model="TARVEX  BD009122C6" serial=IDA000
drive = bus=0 target=1 blocks=2000000 model="TARVEX  BD009122C6" serial=IDA001
drive = bus=0 target=2 blocks=2000000 model="TARVEX  BD009122C6" serial=IDA002
logical = number=0 raid=0 drives=0:0 size=100000
logical = number=1 raid=0 drives=0:1 size=100000
logical = number=2 raid=0 drives=0:2 size=100000

[controller 1]
driver = ida
pci = bus=0 devfn=0x28 slot=3
identity = vendor=0x0E11 device=0xB060 class=0x010400 subsystem=0x0E114040 board-id=0x40400E11 bus-type=2
buses = 2
targets = 7
drive = bus=1 target=3 blocks=2000000 model="TARVEX  BD009122C6" serial=OTHER13
)";

// The text is taken by value, so the shared machine constants stay unchanged. The key must occur
// in it exactly as spelled: otherwise find returns npos and replace throws std::out_of_range.
std::string WithIdaDriver(std::string machine, const std::string& version) {
    const std::string key = "ida-driver-version = 2.4.30";
    return machine.replace(machine.find(key), key.size(), "ida-driver-version = " + version);
}

// Both plug-ins are present, so the information manager can serve a machine with the two kinds of
// controller. Many tests skip the manager and call the ida plug-in through IdaEntry.
class IdaChainTest : public CissChainTest {
protected:
    IdaChainTest() : CissChainTest({"libvlmcissimgr.so", kIdaPlugin}) {}
};

// The ida plug-in's entry point, loaded as the information manager loads it.
PIM_SERVICE_REQUEST IdaEntry() {
    // The library is never closed, so the returned pointer stays good for the life of the child.
    // Null means that either the load or the symbol lookup failed, and callers must check it
    // before use.
    void* plugin = dlopen((BinDir() + "/" + kIdaPlugin).c_str(), RTLD_NOW);
    if (plugin == nullptr) return nullptr;
    return reinterpret_cast<PIM_SERVICE_REQUEST>(dlsym(plugin, "IM_service_request"));
}

// The buffer length comes from the deduced type, so an array must be passed as an array and not as
// a pointer: uint8_t[64] announces 64 bytes. The result is the plug-in's status.
template <typename Record>
int Call(PIM_SERVICE_REQUEST serve, IM_WORD code, Record& answer, IM_DEVICEPATH path = {}) {
    IM_REQUEST request{};
    request.stDevPath = path;
    request.stCmdBuf.wCommand = code;
    request.stCmdBuf.pBuffer = &answer;
    request.stCmdBuf.dwBufferLength = sizeof answer;
    return serve(&request);
}

// Enumerates the ida plug-in's host controllers; how many it reported.
int Enumerate(PIM_SERVICE_REQUEST serve) {
    // Asking has a lasting effect as well as a result: the plug-in answers for a controller only
    // once it has been reported, so tests run this before their other requests. The list ends at a
    // failed status or at a record whose dwID is 0.
    for (IM_WORD i = 0;; ++i) {
        IM_HC_DETAILS hc{};
        IM_DEVICEPATH path{};
        path.wHostCtlrIndex = i;
        if (Call(serve, IM_CMD_ENUM_HOST_CTLR, hc, path) != 0 || hc.dwID == 0) return i;
    }
}

// The index counts the ida plug-in's own controllers, not those of the machine text. In
// kCissAndIda the section [controller 1] is therefore index 0 here.
IM_DEVICEPATH Controller(IM_WORD index) {
    IM_DEVICEPATH path{};
    path.wHostCtlrIndex = index;
    return path;
}

// The path of the position-th physical drive the controller at `index` lists.
IM_DEVICEPATH ListedDrive(PIM_SERVICE_REQUEST serve, IM_WORD index, IM_DWORD position) {
    // The drives before the wanted one are walked too, and the serial and address from each answer
    // go back into the path for the next request. After the last step the path identifies the
    // drive at the given position, in the form the drive requests expect.
    IM_DEVICEPATH path = Controller(index);
    for (IM_DWORD p = 0; p <= position; ++p) {
        IM_PHY_DRV_DETAILS pd{};
        path.dwPhyDrvIndex = p;
        Call(serve, IM_CMD_ENUM_PHYS_DRIVE, pd, path);
        std::memcpy(path.abPDSerialNumber, pd.abPDSerialNumber, sizeof pd.abPDSerialNumber);
        path.bBusNumber = pd.stScsiAddrInfo.bBusNumber;
        path.bScsiId = pd.stScsiAddrInfo.bTargetId;
        path.bLun = pd.stScsiAddrInfo.bLun;
    }
    return path;
}

// Keeps the drive's serial and address and changes the controller alone, which shows whether a
// lookup respects the controller index.
IM_DEVICEPATH WithIndex(IM_DEVICEPATH path, IM_WORD index) {
    path.wHostCtlrIndex = index;
    return path;
}

// The field is cleared first, so a serial shorter than the old one leaves none of its characters
// behind. The new serial must fit the field.
IM_DEVICEPATH WithSerial(IM_DEVICEPATH path, const char* serial) {
    std::memset(path.abPDSerialNumber, 0, sizeof path.abPDSerialNumber);
    std::memcpy(path.abPDSerialNumber, serial, std::strlen(serial));
    return path;
}

// The configuration signatures of the ida controller's logical drives, by index.
std::vector<IM_DWORD> LogicalDrives(PIM_SERVICE_REQUEST serve, IM_WORD controller) {
    // The position in the result is the enumeration index, not the unit: with units 0, 1 and 5,
    // the signature of unit 5 is at position 2. A signature of 0 marks the end, even when the
    // status is success.
    std::vector<IM_DWORD> out;
    for (IM_DWORD i = 0;; ++i) {
        IM_LOG_DRV_DETAILS ld{};
        IM_DEVICEPATH path = Controller(controller);
        path.dwLogDrvIndex = i;
        if (Call(serve, IM_CMD_ENUM_LOG_DRIVE, ld, path) != 0 || ld.dwLogicalVolumeNumber == 0) return out;
        out.push_back(ld.dwLogicalVolumeNumber);
    }
}

// The drive is named by its signature; the index and unit are left at zero. Signatures come from
// LogicalDrives, so that has to run first.
IM_DEVICEPATH LogicalDrive(IM_WORD controller, IM_DWORD signature) {
    IM_DEVICEPATH path = Controller(controller);
    path.dwLogicalVolumeNumber = signature;
    return path;
}

// One pass-through request with its working records and what came back.
struct Passthru {
    // The default direction, 1, goes with commands that bring data back. The tests pass 2 when the
    // buffer is written to the controller and 0 when there is no data.
    explicit Passthru(std::vector<uint8_t> block, IM_BYTE direction = 1) : cdb(std::move(block)), flag(direction) {}

    std::vector<uint8_t> cdb;
    IM_BYTE flag;
    std::vector<uint8_t> data;  // the caller's buffer: `length` bytes used, the rest a guard
    IM_DWORD length = 0;
    // Copied into ret.wSenseInfoLength before the request, where the plug-in reports the length of
    // the sense it returned. After a command that worked, the field still holds this room, so 40
    // there means that no sense came back.
    IM_WORD senseRoom = 40;
    IM_SCSI_RETURN_DATA ret{};
    int status = 0;

    int Send(PIM_SERVICE_REQUEST serve, IM_WORD code, const IM_DEVICEPATH& path) {
        // The buffer grows but never shrinks, so guard bytes a test placed beyond the length
        // survive. With 2064 bytes of data and a length of 2048, the last 16 must come back
        // unchanged.
        if (data.size() < length) data.resize(length, 0);
        IM_ADDL_DATA addl{30, flag, 0};
        ret = {};
        ret.wSenseInfoLength = senseRoom;
        // A command without data gets a null pointer together with a length of 0. The earlier
        // contents of ret were cleared above, so a result cannot be a leftover of the previous
        // Send.
        ret.pBuf = data.empty() ? nullptr : data.data();
        ret.dwBufferLength = length;
        // The sizes are narrowed to one byte, so a command block may have at most 255 bytes; those
        // built here have 6, 10 or 16. The structures are locals, so their addresses are good for
        // this one call.
        IM_PASSTHRU_BUF buffer{cdb.data(), IM_BYTE(cdb.size()), &ret, IM_BYTE(sizeof ret), &addl, IM_BYTE(sizeof addl)};
        IM_REQUEST request{};
        request.stDevPath = path;
        request.stCmdBuf.wCommand = code;
        request.stCmdBuf.pBuffer = &buffer;
        request.stCmdBuf.dwBufferLength = sizeof buffer;
        // The status tells whether the request was carried out, not whether the command worked. A
        // failed or refused command still gives success here and shows its failure in ret.
        return status = serve(&request);
    }
};

// For example, BmicBlock(0x51, 2, true) gives 27 02 00 00 00 00 51 followed by nine zero bytes.
std::vector<uint8_t> BmicBlock(uint8_t command, uint8_t unit, bool write = false) {
    std::vector<uint8_t> cdb(16, 0);
    cdb[0] = write ? 0x27 : 0x26;
    cdb[1] = unit;
    cdb[6] = command;
    return cdb;
}

// Address and count are stored high byte first: Read10(0, 4) gives 28 00 00 00 00 00 00 00 04 00.
// The count is independent of the length in Passthru, and the read test makes the two disagree.
std::vector<uint8_t> Read10(uint32_t lba, uint16_t blocks, bool write = false) {
    return {uint8_t(write ? 0x2A : 0x28),
            0,
            uint8_t(lba >> 24),
            uint8_t(lba >> 16),
            uint8_t(lba >> 8),
            uint8_t(lba),
            0,
            uint8_t(blocks >> 8),
            uint8_t(blocks),
            0};
}

// An absent text gives lines.size(), which is larger than any real index. Callers therefore test
// presence with "less than size" and the order of two events by comparing their indices.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& part) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(part) != std::string::npos) return i;
    return lines.size();
}

TEST(IdaPlugin, ExportsOnlyItsEntryPoint) {
    std::set<std::string> names;
    // The comparison is of whole sets, so it fails for an additional exported name as well as for
    // a missing entry point.
    ASSERT_NO_FATAL_FAILURE(support::ReadExportedNames(BinDir() + "/" + kIdaPlugin, &names));
    EXPECT_EQ(names, std::set<std::string>{"IM_service_request"});
}

TEST_F(IdaChainTest, BothControllersAppearWithTheirSlotsDrivesAndLogicalDrives) {
    WriteMachine(kCissAndIda);
    InChild([](const InfoMgrApi& api) {
        const auto hosts = api.Children(api.OpenHostArray(), kInfoMgrObjectHostController);
        ASSERT_EQ(hosts.size(), 2u);
        // The expected values follow the order in which the manager lists the controllers: the
        // CISS one in slot 2, then the ida one in slot 4.
        const IM_WORD slots[] = {2, 4};
        const IM_DWORD subsystems[] = {0x0E114080, 0x0E114040};
        for (size_t i = 0; i < hosts.size(); ++i) {
            SCOPED_TRACE(i);
            INFOMGR_HOST_DEVICE_INFO info{};
            IM_DWORD length = sizeof info;
            ASSERT_EQ(api.GetObjectInfo(hosts[i], kInfoMgrInfoHostDevice, 0, &info, &length), INFOMGR_STATUS_SUCCESS);
            EXPECT_EQ(info.dwBusType, 2u);
            EXPECT_EQ(info.wSlotNumber, slots[i]);
            EXPECT_EQ(info.type.pci.dwPCISubsystemID, subsystems[i]);
        }
        INFOMGR_VERSION_INFO version{};
        IM_DWORD length = sizeof version;
        ASSERT_EQ(api.GetObjectInfo(hosts[1], kInfoMgrInfoVersion, 0, &version, &length), INFOMGR_STATUS_SUCCESS);
        // The parts take one byte each: 2 is 0x02, 4 is 0x04 and 30 is 0x1E.
        EXPECT_EQ(version.dwVersionDetails3, 0x02041Eu);  // the ida driver's 2.4.30

        const auto drives = api.Children(hosts[1], kInfoMgrObjectPhysicalDisk);
        std::vector<std::string> addresses;
        for (INFOMGR_HANDLE d : drives) {
            INFOMGR_SCSI_ADDRESSING_INFO a{};
            // The length goes in by address, so it is set anew before each call and does not
            // depend on what the last call left in it.
            length = sizeof a;
            ASSERT_EQ(api.GetObjectInfo(d, kInfoMgrInfoScsiAddressing, 0, &a, &length), INFOMGR_STATUS_SUCCESS);
            addresses.push_back(std::to_string(a.bBus) + ":" + std::to_string(a.bTargetID));
        }
        // The three drives on bus 1 belong to no logical drive and must be listed all the same.
        EXPECT_EQ(addresses, (std::vector<std::string>{"0:0", "0:1", "0:2", "1:0", "1:1", "1:2"}));

        std::vector<int> units;
        for (INFOMGR_HANDLE ld : api.Children(hosts[1], kInfoMgrObjectLogicalDisk)) {
            INFOMGR_SCSI_ADDRESSING_INFO a{};
            length = sizeof a;
            ASSERT_EQ(api.GetObjectInfo(ld, kInfoMgrInfoScsiAddressing, 0, &a, &length), INFOMGR_STATUS_SUCCESS);
            units.push_back(a.bTargetID);
        }
        // The target is the unit number itself, so the third drive shows 5 and not its position,
        // 2.
        EXPECT_EQ(units, (std::vector<int>{0, 1, 5}));

        // Indices 0, 1 and 2 carry the signatures of units 0, 1 and 5; index 3 is a zero answer.
        const PIM_SERVICE_REQUEST serve = IdaEntry();
        ASSERT_NE(serve, nullptr);
        // No Enumerate call is needed here: the manager has already enumerated the controllers in
        // this process, and loading the same library again gives the same instance with its state.
        // The ida controller is hosts[1] to the manager but index 0 to its plug-in.
        const std::vector<IM_DWORD> signatures = LogicalDrives(serve, 0);
        ASSERT_EQ(signatures.size(), 3u);
        const int expectedUnits[] = {0, 1, 5};
        for (size_t i = 0; i < signatures.size(); ++i) {
            SCOPED_TRACE(i);
            // Command 0x50 is sent for the unit itself, and the first four bytes of its answer
            // must equal the enumerated signature. This ties each index to its unit by a second
            // route.
            Passthru sense{BmicBlock(0x50, uint8_t(expectedUnits[i]))};
            sense.length = 512;
            ASSERT_EQ(sense.Send(serve, IM_CMD_BMIC_HOST_CTLR, Controller(0)), INFOMGR_STATUS_SUCCESS);
            IM_DWORD signature;
            std::memcpy(&signature, sense.data.data(), sizeof signature);
            EXPECT_EQ(signatures[i], signature);
        }
        IM_LOG_DRV_DETAILS beyond;
        // The record is filled with 0xEE beforehand, so the zeros found below must have been
        // written by the plug-in and cannot come from initialisation.
        std::memset(&beyond, 0xEE, sizeof beyond);
        IM_DEVICEPATH path = Controller(0);
        path.dwLogDrvIndex = 3;
        EXPECT_EQ(Call(serve, IM_CMD_ENUM_LOG_DRIVE, beyond, path), INFOMGR_STATUS_SUCCESS);
        const IM_LOG_DRV_DETAILS zero{};
        EXPECT_EQ(std::memcmp(&beyond, &zero, sizeof zero), 0);
    });
    // The journal shows units with 0x80 added, so 0x80 is unit 0, as 0x82 and 0x83 are units 2 and
    // 3 in the delete and create tests.
    EXPECT_FALSE(JournalLinesWith({"node=/dev/ida/c0d0", "request=IDAPASSTHRU", "cmd=0x11", "unit=0x80"}).empty());
    EXPECT_TRUE(JournalLinesWith({"open path=/dev/cciss/c1d0", "result=-1"}).size() > 0)
        << "the ida controller has no cciss node";
}

TEST_F(IdaChainTest, RequestsAreRefusedOrAnsweredWithTheirStatus) {
    WriteMachine(kTwoIda);
    RunScenario([this] {
        const PIM_SERVICE_REQUEST serve = IdaEntry();
        ASSERT_NE(serve, nullptr);
        IM_PRESENCE_INFO presence{};
        IM_RD_DETAILS remote{};
        // These two requests have to precede the enumeration below. Once controller 0 is reported,
        // the same presence request finds it and the NOT_FOUND case is gone.
        EXPECT_EQ(Call(serve, IM_CMD_ENUM_REMOTE_DEVICE, remote), INFOMGR_STATUS_UNSUPPORTED) << "empty table";
        EXPECT_EQ(Call(serve, IM_CMD_GET_PRESENCE, presence), INFOMGR_STATUS_NOT_FOUND) << "before enumeration";
        IM_HC_DETAILS hc{};
        // Index 0 alone is enumerated, and Enumerate is avoided on purpose: the table below needs
        // controller 1 to exist on the machine without having been reported.
        ASSERT_EQ(Call(serve, IM_CMD_ENUM_HOST_CTLR, hc, Controller(0)), INFOMGR_STATUS_SUCCESS);
        EXPECT_EQ(hc.dwID, 0x40400E11u);
        const IM_DEVICEPATH own = ListedDrive(serve, 0, 1);
        EXPECT_EQ(own.bScsiId, 1);
        // The second controller's only drive, as its enumeration would list it.
        IM_DEVICEPATH other = WithIndex(own, 0);
        // The path keeps controller index 0 while bus 1, target 3 and the serial belong to
        // controller 1. A match would mean that the search had gone beyond the controller named in
        // the path.
        other.bBusNumber = 1;
        other.bScsiId = 3;
        other = WithSerial(other, "OTHER13");

        struct Case {
            const char* name;
            IM_WORD code;
            IM_DEVICEPATH path;
            int expected;
        };
        // INFOMGR_STATUS_BUFFER_LARGER is the good outcome in this table: the request was found
        // and answered. The logical drive address request in the next test passes a record of the
        // exact size and gets plain success.
        const Case cases[] = {
            // Answers are records shorter than the 64-byte buffer.
            {"presence of the reported controller", IM_CMD_GET_PRESENCE, Controller(0), INFOMGR_STATUS_BUFFER_LARGER},
            {"presence of a controller not yet reported", IM_CMD_GET_PRESENCE, Controller(1), INFOMGR_STATUS_NOT_FOUND},
            {"no controller at the index", IM_CMD_GET_PRESENCE, Controller(2), INFOMGR_STATUS_NOT_FOUND},
            {"remote devices", IM_CMD_ENUM_REMOTE_DEVICE, Controller(0), INFOMGR_STATUS_UNSUPPORTED},
            {"drive of this controller", IM_CMD_GET_PHYS_DRIVE_SCSI_ADDR, own, INFOMGR_STATUS_BUFFER_LARGER},
            {"drive of the other controller", IM_CMD_GET_PHYS_DRIVE_SCSI_ADDR, other, INFOMGR_STATUS_NOT_FOUND},
            {"drive with another serial", IM_CMD_GET_PHYS_DRIVE_SCSI_ADDR, WithSerial(own, "IDA999"),
             INFOMGR_STATUS_NOT_FOUND},
            {"drive of a controller not yet reported", IM_CMD_GET_PHYS_DRIVE_SCSI_ADDR, WithIndex(own, 1),
             INFOMGR_STATUS_NOT_FOUND},
            {"logical drive not on the controller", IM_CMD_GET_LOG_DRIVE_SCSI_ADDR, LogicalDrive(0, 0x12345678),
             INFOMGR_STATUS_NOT_FOUND},
            {"remote controller", IM_CMD_ENUM_REMOTE_CTLR, Controller(0), INFOMGR_STATUS_INVALID_PARAMETER},
            {"remote BMIC", IM_CMD_BMIC_REMOTE_CTLR, Controller(0), INFOMGR_STATUS_INVALID_PARAMETER},
            {"remote SCSI", IM_CMD_SCSI_REMOTE_CTLR, Controller(0), INFOMGR_STATUS_INVALID_PARAMETER},
            {"remote device information", IM_CMD_GET_REMOTE_DEVICE_INFO, Controller(0),
             INFOMGR_STATUS_INVALID_PARAMETER},
            {"system version", IM_CMD_GET_SYSTEM_VERSION, Controller(0), INFOMGR_STATUS_INVALID_PARAMETER},
            {"code above 33", 34, Controller(0), INFOMGR_STATUS_INVALID_PARAMETER},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            uint8_t answer[64] = {};
            EXPECT_EQ(Call(serve, c.code, answer, c.path), c.expected);
        }

        // The enumeration and the cases above have left lines of their own in the journal;
        // clearing it makes the counts below cover just these three requests.
        ClearJournal();
        for (IM_WORD code : {IM_CMD_REGISTER_NEW_DISK, IM_CMD_DEREGISTER_LOG_DRIVE, IM_CMD_REGISTER_LOG_DRIVE}) {
            SCOPED_TRACE(code);
            uint8_t answer[32] = {};
            EXPECT_EQ(Call(serve, code, answer, Controller(0)), INFOMGR_STATUS_UNSUPPORTED);
        }
        // Each opened and closed the controller node and asked the driver nothing.
        EXPECT_EQ(JournalLinesWith({"open path=/dev/ida/c0d0 flags=0x2"}).size(), 3u);
        EXPECT_EQ(JournalLinesWith({"close fd="}).size(), 3u);
        EXPECT_TRUE(JournalLinesWith({"ioctl"}).empty());
    });
}

TEST_F(IdaChainTest, LogicalDrivesAreFoundByUnitWithoutUnitsThatAreNotConfigured) {
    WriteMachine(kCissAndIda);
    RunScenario([] {
        const PIM_SERVICE_REQUEST serve = IdaEntry();
        ASSERT_NE(serve, nullptr);
        // The machine has two controllers, but this plug-in reports just the ida one, so the count
        // is 1.
        ASSERT_EQ(Enumerate(serve), 1);
        const std::vector<IM_DWORD> signatures = LogicalDrives(serve, 0);
        ASSERT_EQ(signatures.size(), 3u);
        const int units[] = {0, 1, 5};
        for (size_t i = 0; i < signatures.size(); ++i) {
            SCOPED_TRACE(i);
            IM_SCSI_ADDR_INFO address{};
            ASSERT_EQ(Call(serve, IM_CMD_GET_LOG_DRIVE_SCSI_ADDR, address, LogicalDrive(0, signatures[i])),
                      INFOMGR_STATUS_SUCCESS);
            // The answer must carry the unit and not the index: the signature at position 2 has to
            // give target 5.
            EXPECT_EQ(address.bTargetId, units[i]);
        }
    });
}

TEST_F(IdaChainTest, DriveDetailsNeedDriver2421AndNameTheUnitsNode) {
    struct Case {
        const char* driver;
        bool knownDrive;
        int expected;
        const char* node;
    };
    // 2.4.20 and 2.4.21 stand on either side of the limit. 3.0.5 has a smaller second and third
    // part than 2.4.21, so it would be refused if the parts were compared separately and not in
    // order of weight.
    const Case cases[] = {
        {"2.4.20", true, INFOMGR_STATUS_UNSUPPORTED, ""},
        {"2.4.21", true, INFOMGR_STATUS_SUCCESS, "/dev/ida/c0d2"},
        {"3.0.5", true, INFOMGR_STATUS_SUCCESS, "/dev/ida/c0d2"},
        {"2.4.21", false, INFOMGR_STATUS_NOT_FOUND, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.driver << (c.knownDrive ? " known" : " unknown"));
        // The machine is written before the child starts, so each case meets its own driver
        // version with no plug-in state from the case before.
        WriteMachine(WithIdaDriver(kCissAndIda, c.driver));
        RunScenario([&c] {
            const PIM_SERVICE_REQUEST serve = IdaEntry();
            ASSERT_NE(serve, nullptr);
            ASSERT_EQ(Enumerate(serve), 1);
            const std::vector<IM_DWORD> signatures = LogicalDrives(serve, 0);
            ASSERT_EQ(signatures.size(), 3u);
            // The record starts zeroed, so in the refused cases the empty name and the status of 0
            // show that nothing was filled in.
            IM_DRIVE_DETAILS details{};
            // Unit 5 sits at node 2; another drive's node would carry its own unit.
            const IM_DWORD signature = c.knownDrive ? signatures[2] : 0x0BADF00D;
            EXPECT_EQ(Call(serve, IM_CMD_GET_DRIVE_DETAILS, details, LogicalDrive(0, signature)), c.expected);
            EXPECT_STREQ(reinterpret_cast<const char*>(details.abDriveAccessName), c.node);
            EXPECT_EQ(details.wDriveStatus, 0);
        });
    }
}

TEST_F(IdaChainTest, BmicCommandsTravelInTheDriversRecord) {
    struct Case {
        const char* name;
        const char* driver;
        uint8_t command;
        size_t returned;   // bytes of the caller's 2048 that came back
        const char* sent;  // the journal's view of the record
    };
    // The route depends on both command and version. With sg=0 the answer comes in the record's
    // own data area, and 1024 bytes reach the caller; with sg=2048 the driver gets a buffer
    // address and all 2048 arrive. Identify controller uses the data area even on 2.4.30, while
    // surface status changes route between 2.4.21 and 2.4.22.
    const Case cases[] = {
        {"identify controller", "2.4.30", 0x11, 1024, "cmd=0x11 unit=0x80 blk=0 count=0 sg=0"},
        {"surface status by address on a newer driver", "2.4.22", 0x70, 2048,
         "cmd=0x70 unit=0x80 blk=0 count=0 sg=2048"},
        {"surface status in the data area on 2.4.21", "2.4.21", 0x70, 1024, "cmd=0x70 unit=0x80 blk=0 count=0 sg=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine(WithIdaDriver(kCissAndIda, c.driver));
        ClearJournal();
        RunScenario([&c] {
            const PIM_SERVICE_REQUEST serve = IdaEntry();
            ASSERT_NE(serve, nullptr);
            ASSERT_EQ(Enumerate(serve), 1);
            Passthru p{BmicBlock(c.command, 0)};
            // The 16 bytes beyond the announced length are a guard, and the 0xEE filling makes
            // untouched bytes recognisable.
            p.data.assign(2048 + 16, 0xEE);
            p.length = 2048;
            ASSERT_EQ(p.Send(serve, IM_CMD_BMIC_HOST_CTLR, Controller(0)), INFOMGR_STATUS_SUCCESS);
            // A byte must still be 0xEE exactly when its index is at or past the returned count.
            // For 1024, bytes 0 to 1023 must have changed and 1024 to 2063 must not. The loop
            // stops at the first mismatch to keep the output short.
            for (size_t i = 0; i < p.data.size(); ++i)
                if ((p.data[i] == 0xEE) != (i >= c.returned)) {
                    ADD_FAILURE() << "byte " << i;
                    break;
                }
            EXPECT_EQ(p.ret.wSenseInfoLength, 40) << "the caller's room, untouched when the command succeeded";
        });
        // The string covers the whole record as journalled, and a count of 1 also shows that the
        // request was not sent twice or retried by the other route.
        EXPECT_EQ(JournalLinesWith({"request=IDAPASSTHRU", c.sent}).size(), 1u);
    }
}

// The lines go in just before the first controller, which puts them at the end of the [machine]
// section. The text must contain the marker "[controller 0]".
std::string WithFaults(const std::string& machine, const std::string& faults) {
    const size_t at = machine.find("[controller 0]");
    return machine.substr(0, at) + faults + "\n" + machine.substr(at);
}

TEST_F(IdaChainTest, RefusedAndFailedCommandsReturnTheirSense) {
    WriteMachine(kCissAndIda);
    RunScenario([this] {
        const PIM_SERVICE_REQUEST serve = IdaEntry();
        ASSERT_NE(serve, nullptr);
        ASSERT_EQ(Enumerate(serve), 1);
        const std::vector<IM_DWORD> signatures = LogicalDrives(serve, 0);
        ASSERT_EQ(signatures.size(), 3u);
        // The faults are added after enumeration, in the running child. The ioctl fault works
        // once, so an earlier request could use it up before the one it is meant for. Here
        // controller=1 is the number in the machine text, the controller that the plug-in calls
        // index 0.
        WriteMachine(WithFaults(kCissAndIda,
                                "fault = op=bmic:0x64 controller=1 command-status=1\n"
                                "fault = op=ioctl:IDAPASSTHRU controller=1 errno=5 times=1"));

        // The controller refuses: its return code is the one sense byte.
        Passthru failing{{0x00, 0, 0, 0, 0, 0}, 0};
        // The room is larger than the 40 bytes that can be returned, so the result shows the cap:
        // 60 offered, 40 used.
        failing.senseRoom = 60;
        ASSERT_EQ(failing.Send(serve, IM_CMD_SCSI_HOST_CTLR, Controller(0)), INFOMGR_STATUS_SUCCESS);
        EXPECT_EQ(failing.ret.wSenseInfoLength, 40) << "the driver call failed: the parameter block, at most 40 bytes";
        // Neither the failed call nor the refused command counts as done.
        EXPECT_EQ(failing.ret.wCommandStatus, 4);

        Passthru refused{BmicBlock(0x64, 0)};
        refused.length = 512;
        // With 32 bytes of room and one byte of sense, the length must drop to 1. That
        // distinguishes the amount returned from the room offered.
        refused.senseRoom = 32;
        ASSERT_EQ(refused.Send(serve, IM_CMD_BMIC_HOST_CTLR, Controller(0)), INFOMGR_STATUS_SUCCESS);
        EXPECT_EQ(refused.ret.wSenseInfoLength, 1);
        EXPECT_EQ(refused.ret.abSenseInfo[0], 1);
        EXPECT_EQ(refused.ret.wCommandStatus, 4);
        Passthru noRoom{BmicBlock(0x64, 0)};
        noRoom.length = 512;
        // With no room, even the single return code must not be stored, and the length stays 0.
        // The request itself still succeeds.
        noRoom.senseRoom = 0;
        ASSERT_EQ(noRoom.Send(serve, IM_CMD_BMIC_HOST_CTLR, Controller(0)), INFOMGR_STATUS_SUCCESS);
        EXPECT_EQ(noRoom.ret.wSenseInfoLength, 0);

        // The path names a listed drive, and the same request code carries Read10 in the next
        // test, so the refusal concerns the inquiry command and not the drive or the request.
        Passthru inquiry{{0x12, 0, 0, 0, 36, 0}};
        inquiry.length = 36;
        EXPECT_EQ(inquiry.Send(serve, IM_CMD_SCSI_LOG_DRIVE, LogicalDrive(0, signatures[0])),
                  INFOMGR_STATUS_UNSUPPORTED);
    });
}

TEST_F(IdaChainTest, LogicalDriveReadsMoveWholeBlocksAndReturnTheCallersLength) {
    // Sector 4 of unit 0 holds a pattern, so a fifth block shows in the answer.
    WriteMachine(kCissAndIda + "sector = unit=0 lba=4 data=" + std::string(1024, 'a') + "\n");
    struct Case {
        IM_DWORD length;
        const char* sent;
    };
    // The block count follows the caller's length, rounded up to 512-byte blocks, and not the
    // count in the command block, which is 4 in both cases. 2048 bytes make 4 blocks; 2049 make 5
    // blocks, or 2560 bytes moved.
    const Case cases[] = {{2048, "cmd=0x20 unit=0x80 blk=0 count=4 sg=2048"},
                          {2049, "cmd=0x20 unit=0x80 blk=0 count=5 sg=2560"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ClearJournal();
        RunScenario([&c] {
            const PIM_SERVICE_REQUEST serve = IdaEntry();
            ASSERT_NE(serve, nullptr);
            ASSERT_EQ(Enumerate(serve), 1);
            const std::vector<IM_DWORD> signatures = LogicalDrives(serve, 0);
            ASSERT_FALSE(signatures.empty());
            Passthru read{Read10(0, 4)};
            // The 64 guard bytes make the buffer longer than the length, so Send leaves the
            // filling alone.
            read.data.assign(c.length + 64, 0xEE);
            read.length = c.length;
            ASSERT_EQ(read.Send(serve, IM_CMD_SCSI_LOG_DRIVE, LogicalDrive(0, signatures[0])), INFOMGR_STATUS_SUCCESS);
            // Blocks 0 to 3 have no pattern and read as zeros, so a zero here proves that the 0xEE
            // filling was overwritten.
            for (size_t i = 0; i < 2048; ++i) ASSERT_EQ(read.data[i], 0) << i;
            if (c.length > 2048) {
                // The 1024 digits in the machine text are hexadecimal, two to a byte, so sector 4
                // holds 512 bytes of 0xAA. Byte 2048 is the first of them and the last one the
                // caller asked for.
                EXPECT_EQ(read.data[2048], 0xAA) << "the first byte of block 4";
            }
            // For a length of 2049 the driver moves 2560 bytes, while the caller's buffer has
            // 2113. Bytes 2049 to 2112 must stay 0xEE, so the excess of the fifth block must not
            // reach the caller.
            for (size_t i = c.length; i < read.data.size(); ++i) ASSERT_EQ(read.data[i], 0xEE) << i;
        });
        EXPECT_EQ(JournalLinesWith({"request=IDAPASSTHRU", c.sent, "result=0"}).size(), 1u);
    }
}

TEST(IdaDriver, SectorCommandsRefuseABufferSmallerThanTheirBlocks) {
    support::ChainMachine machine("ida-short");
    ASSERT_NO_FATAL_FAILURE(machine.Prepare());
    machine.WriteMachine(kCissAndIda);
    support::ExpectPassesInChild([&machine] {
        machine.Export();
        // RTLD_GLOBAL is required: the lookups below use RTLD_DEFAULT, which does not see symbols
        // of a library loaded with local scope.
        support::PreloadFromBin({"libvlmsim.so"}, RTLD_NOW | RTLD_GLOBAL);
        using OpenFn = int (*)(const char*, int);
        using IoctlFn = int (*)(int, unsigned long, void*);
        // The two variables hide the C library's open and ioctl within this scope, so the calls
        // below go to the simulator and not to the real system.
        const auto open = reinterpret_cast<OpenFn>(dlsym(RTLD_DEFAULT, "VlmSimOpen"));
        const auto ioctl = reinterpret_cast<IoctlFn>(dlsym(RTLD_DEFAULT, "VlmSimIoctl"));
        ASSERT_NE(open, nullptr);
        ASSERT_NE(ioctl, nullptr);
        const int fd = open("/dev/ida/c0d0", 2);
        ASSERT_GE(fd, 0);
        std::vector<uint8_t> buffer(1024, 0);
        vlm::ida::IdaPassthru io{};
        io.cmd = 0x20;
        io.unit = 0x80;
        // Three blocks need 1536 bytes and the buffer has 1024, so the call is refused. Two blocks
        // need exactly 1024 and pass.
        io.blk_cnt = 3;
        io.sg[0] = {buffer.data(), uint32_t(buffer.size())};
        io.sg_cnt = 1;
        EXPECT_EQ(ioctl(fd, vlm::ida::IDAPASSTHRU, &io), -1);
        EXPECT_EQ(errno, EFAULT);
        // The rest of the record is sent again unchanged, so the block count is the sole cause of
        // the different result.
        io.blk_cnt = 2;
        EXPECT_EQ(ioctl(fd, vlm::ida::IDAPASSTHRU, &io), 0);
        // A result of 0 from the call means that the driver accepted the record; the controller's
        // own verdict is in rcode, so both are checked.
        EXPECT_EQ(io.rcode, 0);
    });
}

TEST_F(IdaChainTest, DeletingALogicalDriveDeregistersItsNodeFirstOnDriversNewerThan2419) {
    struct Case {
        const char* driver;
        bool highBits;  // the driver sets bits above the unit in the volume id
        bool deregistered;
    };
    // 2.4.19 and 2.4.20 stand on either side of the limit. The middle case adds high bits to the
    // volume id, so unit 2 is found only if they are left out of the comparison.
    const Case cases[] = {{"2.4.20", false, true}, {"2.4.20", true, true}, {"2.4.19", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.driver << (c.highBits ? " with high bits" : ""));
        std::string machine = WithIdaDriver(kTwoIda, c.driver);
        if (c.highBits) {
            // The line is replaced by itself with the id bits appended. Its text must stay
            // identical to the one in kTwoIda, because a failed find makes replace throw.
            const std::string unit2 = "logical = number=2 raid=0 drives=0:2 size=100000";
            machine.replace(machine.find(unit2), unit2.size(), unit2 + " id-bits=0xC0000000");
        }
        WriteMachine(machine);
        ClearJournal();
        RunScenario([] {
            const PIM_SERVICE_REQUEST serve = IdaEntry();
            ASSERT_NE(serve, nullptr);
            ASSERT_EQ(Enumerate(serve), 2);
            // Send fills the empty buffer with 512 zero bytes, and this blank configuration is
            // what deletes unit 2. In the next test the same command with a filled configuration
            // creates a drive.
            Passthru erase{BmicBlock(0x51, 2, true), 2};
            erase.length = 512;
            ASSERT_EQ(erase.Send(serve, IM_CMD_BMIC_HOST_CTLR, Controller(0)), INFOMGR_STATUS_SUCCESS);
            EXPECT_EQ(erase.ret.wSenseInfoLength, 40) << "the controller took the command";
        });
        const auto lines = JournalLines();
        const size_t command = IndexOf(lines, "cmd=0x51 unit=0x82");
        ASSERT_LT(command, lines.size());
        const size_t deregistered = IndexOf(lines, "request=IDADEREGDISK");
        // On the older driver the index must equal the number of lines, which is how IndexOf
        // reports that no deregistration was journalled.
        if (!c.deregistered) {
            EXPECT_EQ(deregistered, lines.size());
            continue;
        }
        // The command's index was shown above to be within the journal, so this one comparison
        // proves both that the deregistration took place and that it came first.
        ASSERT_LT(deregistered, command);
        // The blank after the name belongs to the search text; without it a node such as c0d20
        // would match as well.
        EXPECT_NE(lines[deregistered].find("node=/dev/ida/c0d2 "), std::string::npos) << lines[deregistered];
        EXPECT_NE(lines[deregistered].find("result=0"), std::string::npos);
    }
}

TEST_F(IdaChainTest, ACreatedLogicalDriveIsRegisteredAndSeenByTheNextProcess) {
    WriteMachine(kTwoIda);
    RunScenario([] {
        const PIM_SERVICE_REQUEST serve = IdaEntry();
        ASSERT_NE(serve, nullptr);
        ASSERT_EQ(Enumerate(serve), 2);
        // Unit 2's drive and layout, freed by deleting unit 2, make unit 3.
        Passthru sense{BmicBlock(0x50, 2)};
        sense.length = 512;
        ASSERT_EQ(sense.Send(serve, IM_CMD_BMIC_HOST_CTLR, Controller(0)), INFOMGR_STATUS_SUCCESS);
        Passthru erase{BmicBlock(0x51, 2, true), 2};
        erase.length = 512;
        ASSERT_EQ(erase.Send(serve, IM_CMD_BMIC_HOST_CTLR, Controller(0)), INFOMGR_STATUS_SUCCESS);
        Passthru create{BmicBlock(0x51, 3, true), 2};
        create.data = sense.data;
        // The signature occupies the first four bytes of the layout. XOR with a non-zero value
        // always changes the byte, so the new drive cannot carry unit 2's signature, by which
        // requests tell the drives apart.
        create.data[0] ^= 0x5A;  // a signature of its own
        create.length = 512;
        ASSERT_EQ(create.Send(serve, IM_CMD_BMIC_HOST_CTLR, Controller(0)), INFOMGR_STATUS_SUCCESS);
        EXPECT_EQ(create.ret.wSenseInfoLength, 40) << "the controller took the command";
    });
    const auto lines = JournalLines();
    const size_t command = IndexOf(lines, "cmd=0x51 unit=0x83");
    const size_t registered = IndexOf(lines, "request=IDAREGNEWDISK unit=3 result=0");
    ASSERT_LT(command, lines.size());
    ASSERT_LT(registered, lines.size());
    // Creation runs in the opposite order to deletion: the controller must have the drive before
    // the driver is told to register it.
    EXPECT_GT(registered, command);

    // The new child has none of the first one's plug-in state, so what it lists must come from the
    // simulated driver and controller.
    RunScenario([] {
        const PIM_SERVICE_REQUEST serve = IdaEntry();
        ASSERT_NE(serve, nullptr);
        ASSERT_EQ(Enumerate(serve), 2);
        const std::vector<IM_DWORD> signatures = LogicalDrives(serve, 0);
        ASSERT_EQ(signatures.size(), 3u);
        std::vector<int> units;
        for (IM_DWORD signature : signatures) {
            IM_SCSI_ADDR_INFO address{};
            ASSERT_EQ(Call(serve, IM_CMD_GET_LOG_DRIVE_SCSI_ADDR, address, LogicalDrive(0, signature)),
                      INFOMGR_STATUS_SUCCESS);
            units.push_back(address.bTargetId);
        }
        // There are three drives as before, but unit 2 has given way to unit 3. The order is again
        // by unit.
        EXPECT_EQ(units, (std::vector<int>{0, 1, 3}));
        IM_DRIVE_DETAILS details{};
        ASSERT_EQ(Call(serve, IM_CMD_GET_DRIVE_DETAILS, details, LogicalDrive(0, signatures[2])),
                  INFOMGR_STATUS_SUCCESS);
        // Unit 3 has taken the node that unit 2 left free, so its name ends in d2: the node number
        // follows the place in the driver's list and not the unit.
        EXPECT_STREQ(reinterpret_cast<const char*>(details.abDriveAccessName), "/dev/ida/c0d2");
    });
}

}  // namespace
}  // namespace vlm::ciss::chain
