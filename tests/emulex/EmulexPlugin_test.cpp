// The Emulex plug-in's requests on simulated adapters, asked of the plug-in
// as the information manager asks them, each scenario in a fresh process.
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "ChainMachine.h"
#include "infomgr/IMPlugin.h"

namespace {

using vlm::support::ChainMachineTest;

// The placeholders are, in order, the adapter number, its devfn, its slot and the last digit of
// both names.
const char kAdapter[] = R"(
[adapter %d]
pci = bus=0 devfn=%s slot=%d
identity = vendor=0x10DF device=0xF980 class=0x0C0400 subsystem=0x0E11F095
names = node=20000000c9a1b2c%d port=10000000c9a1b2c%d
port-id = 0x010200
)";

// Adapter(1) gives devfn 0x38, slot 5 and a port name ending in c1. The number becomes a single
// digit of the names, so it has to stay below 10.
std::string Adapter(int n) {
    char text[512];
    std::snprintf(text, sizeof text, kAdapter, n, n == 0 ? "0x30" : "0x38", 4 + n, n, n);
    return text;
}

// Adapter 0 with a switch, a standby controller and the active one.
const std::string kPair = Adapter(0) + R"(
[adapter 0 node 0]
node = flag=0x40 state=6 did=0xFFFC01
names = node=100000051e0a0b0c port=200000051e0a0b0c
answers = switch

[adapter 0 node 1]
node = flag=0x40 state=6 did=0x010400 target=1
names = node=500508b200c0ffe0 port=500508b200c0ffe2
answers = controller
redundancy = supported=1 mode=1 status=0
chassis-serial = "CHS-STANDBY"

[adapter 0 node 2]
node = flag=0x40 state=6 did=0x010300 target=0
names = node=500508b200c0ffe0 port=500508b200c0ffe1
answers = controller
redundancy = supported=1 mode=1 status=0x04
chassis-serial = "CHS7700-0107"
buses = 2
targets = 16
drive = bus=0 target=0 blocks=2000000 model="TARVEX  BF0728A4B9" serial="DRV000"
drive = bus=0 target=1 blocks=2000000 model="TARVEX  BF0728A4B9" serial="DRV001"
drive = bus=1 target=0 blocks=2000000 model="TARVEX  BF0728A4B9" serial="DRV100"
logical = number=0 raid=0 drives=0:0
logical = number=1 raid=0 drives=0:1
)";

// These are the port names from the machine text, not the node names. The standby and the active
// controller share one node name, so the last byte of the port name, E2 or E1, is what tells them
// apart.
const uint8_t kSwitch[8] = {0x20, 0, 0, 0x05, 0x1E, 0x0A, 0x0B, 0x0C};
const uint8_t kStandby[8] = {0x50, 0x05, 0x08, 0xB2, 0x00, 0xC0, 0xFF, 0xE2};
const uint8_t kActive[8] = {0x50, 0x05, 0x08, 0xB2, 0x00, 0xC0, 0xFF, 0xE1};

// The library handle is not closed, so the returned function stays callable until the process
// ends.
IM_SERVICE_REQUEST_FUNC* LoadPlugin() {
    void* library = vlm::support::RequireFromBin("libvlmemximgr.so", RTLD_NOW);
    return reinterpret_cast<IM_SERVICE_REQUEST_FUNC*>(dlsym(library, IM_SERVICE_REQUEST_SYMBOL));
}

// One request with its device path and answer buffer.
struct Ask {
    // The request holds a pointer to the storage of answer. A copied Ask would still point to the
    // first one's bytes, and resizing answer after construction could leave the pointer dangling.
    IM_REQUEST im{};
    std::vector<uint8_t> answer;

    // The filling of 0xEE tells bytes that the plug-in left alone from zeros that it wrote.
    Ask(IM_WORD code, size_t size) : answer(size, 0xEE) {
        im.stCmdBuf.wCommand = code;
        im.stCmdBuf.pBuffer = answer.data();
        im.stCmdBuf.dwBufferLength = IM_DWORD(size);
    }
    // Names the remote controller by its port name and its index, and returns the request so that
    // calls can be chained.
    Ask& Remote(const uint8_t wwn[8], IM_DWORD index = 0) {
        std::memcpy(im.stDevPath.abWorldWideName, wwn, 8);
        im.stDevPath.dwRemoteCtlrIndex = index;
        return *this;
    }
    int Run(IM_SERVICE_REQUEST_FUNC* plugin) { return plugin(&im); }
    // An enumeration past the last entry succeeds with an answer of zeros. Because of the 0xEE
    // filling, true here also means that the whole buffer was written.
    bool AllZero() const {
        for (uint8_t b : answer)
            if (b != 0) return false;
        return true;
    }
    // The bytes are copied into a real object of the type, so answer must hold at least sizeof(T)
    // bytes.
    template <typename T>
    T As() const {
        T t;
        std::memcpy(&t, answer.data(), sizeof t);
        return t;
    }
};

// The index is put into both the physical and the logical drive field, and the request code
// decides which one counts. The remote index stays 2 whatever name is given, so the chassis test
// tells its three controllers apart by name alone.
int Enumerate(IM_SERVICE_REQUEST_FUNC* plugin, IM_WORD code, IM_DWORD index, std::vector<uint8_t>* answer,
              const uint8_t* wwn = kActive, size_t size = 262) {
    Ask ask(code, size);
    ask.Remote(wwn, 2);
    ask.im.stDevPath.dwPhyDrvIndex = index;
    ask.im.stDevPath.dwLogDrvIndex = index;
    ask.im.stDevPath.dwChassisIndex = 0;
    const int status = ask.Run(plugin);
    *answer = ask.answer;
    // The answer is handed over whatever the status, so a caller checks the status before relying
    // on the bytes.
    return status;
}

// The remote controllers of adapter 0 from index 0 on: their names.
std::vector<std::vector<uint8_t>> RemoteControllers(IM_SERVICE_REQUEST_FUNC* plugin) {
    std::vector<std::vector<uint8_t>> names;
    // The bound of 8 ends the loop even if a zero answer never comes. The two-controller machine
    // needs four requests: three names, counting the switch, and the zero answer.
    for (IM_DWORD i = 0; i < 8; ++i) {
        Ask ask(IM_CMD_ENUM_REMOTE_CTLR, sizeof(IM_RC_DETAILS));
        ask.im.stDevPath.dwRemoteCtlrIndex = i;
        EXPECT_EQ(ask.Run(plugin), INFOMGR_STATUS_SUCCESS);
        if (ask.AllZero()) break;
        // The name is the first eight bytes of the record.
        names.emplace_back(ask.answer.begin(), ask.answer.begin() + 8);
    }
    return names;
}

// Asks for host controller 0, as a new request has all its indexes at zero. A failed ASSERT leaves
// this function but not the test that called it.
void StartHost(IM_SERVICE_REQUEST_FUNC* plugin) {
    Ask host(IM_CMD_ENUM_HOST_CTLR, sizeof(IM_HC_DETAILS));
    ASSERT_EQ(host.Run(plugin), INFOMGR_STATUS_SUCCESS);
    ASSERT_FALSE(host.AllZero());
}

class EmulexPlugin : public ChainMachineTest {
protected:
    EmulexPlugin() : ChainMachineTest("emulex-plugin") {}
};

TEST_F(EmulexPlugin, WithoutAnAdapterTheFirstEnumerationIsAZeroAnswerAndSaysSoEachTime) {
    WriteMachine("[machine]\n");
    // The scenario reports through its return value, which arrives as exitCode, and its printed
    // text is captured for the comparison below.
    const auto outcome = vlm::support::RunInChild(
        [this] {
            Export();
            IM_SERVICE_REQUEST_FUNC* plugin = LoadPlugin();
            // Asked twice to show that the failed opening is not remembered: each request tries
            // again and prints its own message.
            for (int i = 0; i < 2; ++i) {
                Ask ask(IM_CMD_ENUM_HOST_CTLR, sizeof(IM_HC_DETAILS));
                if (ask.Run(plugin) != INFOMGR_STATUS_SUCCESS || !ask.AllZero()) return 1;
            }
            return 0;
        },
        vlm::support::ChildOutput::kCaptured);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "Unable to open lpfcdfc driver\nUnable to open lpfcdfc driver\n");
}

TEST_F(EmulexPlugin, TwoAdaptersGiveTwoHostControllersWithTheirPciIdentity) {
    WriteMachine(Adapter(0) + Adapter(1));
    RunScenario([] {
        IM_SERVICE_REQUEST_FUNC* plugin = LoadPlugin();
        // Index 2 is one past the last adapter and must give a zero answer with a success status.
        for (IM_WORD index = 0; index < 3; ++index) {
            SCOPED_TRACE(index);
            Ask ask(IM_CMD_ENUM_HOST_CTLR, sizeof(IM_HC_DETAILS));
            ask.im.stDevPath.wHostCtlrIndex = index;
            ASSERT_EQ(ask.Run(plugin), INFOMGR_STATUS_SUCCESS);
            if (index == 2) {
                EXPECT_TRUE(ask.AllZero());
                continue;
            }
            const auto details = ask.As<IM_HC_DETAILS>();
            EXPECT_EQ(details.dwBusType, 2u);
            // Slots follow the machine text, where adapter n sits in slot 4 + n.
            EXPECT_EQ(details.wSlotNumber, 4 + index);
            EXPECT_EQ(details.dwID, 0x0E11F095u) << "subsystem vendor in the high half";
            EXPECT_EQ(details.wFunctionNumber, index == 0 ? 0x30 : 0x38);
            EXPECT_EQ(details.wState, 1);

            Ask info(IM_CMD_GET_HOST_DEVICE_INFO, sizeof(IM_HOST_DEVICE_INFO));
            info.im.stDevPath.wHostCtlrIndex = index;
            ASSERT_EQ(info.Run(plugin), INFOMGR_STATUS_SUCCESS);
            // The same two subsystem numbers come in two orders: 0x0E11F095 in the enumeration and
            // 0xF0950E11 here, with the 16-bit halves exchanged.
            const auto host = info.As<IM_HOST_DEVICE_INFO>();
            EXPECT_EQ(host.type.stPciDevInfo.dwPciClassCode, 0x0C0400u);
            EXPECT_EQ(host.type.stPciDevInfo.dwPciSubsystemID, 0xF0950E11u) << "subsystem vendor in the low half";
        }
        // Unlike the enumeration, a direct question about an absent host fails with NOT_FOUND
        // instead of returning zeros.
        Ask beyond(IM_CMD_GET_HOST_DEVICE_INFO, sizeof(IM_HOST_DEVICE_INFO));
        beyond.im.stDevPath.wHostCtlrIndex = 2;
        EXPECT_EQ(beyond.Run(plugin), INFOMGR_STATUS_NOT_FOUND);
    });
}

TEST_F(EmulexPlugin, OnlyFlaggedNodesAreRemoteControllers) {
    std::string machine = Adapter(0);
    // The nodes all answer as controllers and are in the same state, so apart from their numbering
    // the flag is the one difference between them.
    const char* flags[] = {"0x00", "0x40", "0x02"};
    for (int n = 0; n < 3; ++n)
        machine += "\n[adapter 0 node " + std::to_string(n) + "]\nnode = flag=" + flags[n] + " state=6 did=0x01030" +
                   std::to_string(n) + "\nnames = node=500508b200c0ff0" + std::to_string(n) + " port=500508b200c0ff1" +
                   std::to_string(n) + "\nanswers = controller\n";
    WriteMachine(machine);
    RunScenario([] {
        IM_SERVICE_REQUEST_FUNC* plugin = LoadPlugin();
        StartHost(plugin);
        const auto names = RemoteControllers(plugin);
        ASSERT_EQ(names.size(), 1u);
        // Node 1, with flag 0x40, is found at index 0. The plug-in's index therefore counts the
        // accepted nodes and not the nodes of the adapter.
        EXPECT_EQ(names[0], (std::vector<uint8_t>{0x50, 0x05, 0x08, 0xB2, 0x00, 0xC0, 0xFF, 0x11}));
    });
}

TEST_F(EmulexPlugin, OnlyTheActiveControllerHasAChassis) {
    WriteMachine(kPair);
    RunScenario([] {
        IM_SERVICE_REQUEST_FUNC* plugin = LoadPlugin();
        StartHost(plugin);
        // The switch is enumerated as a remote controller too; what it lacks is a chassis.
        ASSERT_EQ(RemoteControllers(plugin).size(), 3u);
        struct Case {
            const char* name;
            const uint8_t* wwn;
            // Empty where a zero answer is expected. The standby controller has a serial in the
            // machine text, and that must not show.
            std::string serial;
        } cases[] = {{"switch", kSwitch, ""}, {"standby", kStandby, ""}, {"active", kActive, "CHS7700-0107"}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<uint8_t> answer;
            ASSERT_EQ(Enumerate(plugin, IM_CMD_ENUM_CHASSIS, 0, &answer, c.wwn, sizeof(IM_CH_DETAILS)), 0);
            EXPECT_EQ(std::string(answer.begin(), answer.begin() + int(c.serial.size())), c.serial);
            // With an empty serial the comparison above holds for any answer, so the zeros are
            // checked here over the full 32 bytes.
            if (c.serial.empty()) {
                EXPECT_EQ(answer, std::vector<uint8_t>(32, 0));
            }
        }
    });
}

TEST_F(EmulexPlugin, BigDriveMapsNumberDrivesBusByBus) {
    WriteMachine(kPair);
    RunScenario([this] {
        IM_SERVICE_REQUEST_FUNC* plugin = LoadPlugin();
        StartHost(plugin);
        RemoteControllers(plugin);
        // Drops the lines of the set-up, so that the commands counted below come from the drive
        // enumeration alone.
        ClearJournal();
        // Bus, target and unit in the order of the machine text: both drives of bus 0 come before
        // the one on bus 1.
        const IM_SCSI_ADDR_INFO expected[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
        for (IM_DWORD i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            std::vector<uint8_t> answer;
            ASSERT_EQ(Enumerate(plugin, IM_CMD_ENUM_PHYS_DRIVE, i, &answer), 0);
            // Three drives exist, so index 3 is the first one past the end.
            if (i == 3) {
                EXPECT_EQ(answer, std::vector<uint8_t>(262, 0));
                continue;
            }
            IM_PHY_DRV_DETAILS d;
            std::memcpy(&d, answer.data(), sizeof d);
            EXPECT_EQ(d.stScsiAddrInfo.bBusNumber, expected[i].bBusNumber);
            EXPECT_EQ(d.stScsiAddrInfo.bTargetId, expected[i].bTargetId);
            // The serials differ after their first three letters, so the common start is compared,
            // enough to show that the field was filled.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(d.abPDSerialNumber), 3), "DRV");
        }
        // Identify physical drive carries the drive number in CDB byte 5.
        const auto lines = JournalLinesWith({"code=0x40", "cdb=2600000000"});
        std::vector<std::string> numbers;
        for (const std::string& line : lines) {
            // The offset of 14 skips "cdb=" and ten hex digits, that is bytes 0 to 4. The four
            // digits taken are bytes 5 and 6: "8015" means 0x80 in byte 5 and 0x15 in byte 6.
            const std::string bytes56 = line.substr(line.find("cdb=") + 14, 4);
            // The journal filter stops before byte 6, so other commands with the same first bytes
            // are sorted out here.
            if (bytes56.substr(2) == "15") numbers.push_back(bytes56);
        }
        // The numbers fit 0x80 + bus * 16 + target, with 16 targets on a bus: bus 0 target 1 is
        // 0x81 and bus 1 target 0 is 0x90.
        EXPECT_EQ(numbers, (std::vector<std::string>{"8015", "8115", "9015"}));
    });
}

TEST_F(EmulexPlugin, LogicalDriveIsNamedBySignatureAndFoundAgainAfterReordering) {
    WriteMachine(kPair);
    RunScenario([] {
        IM_SERVICE_REQUEST_FUNC* plugin = LoadPlugin();
        StartHost(plugin);
        RemoteControllers(plugin);
        std::vector<uint8_t> first, second, none;
        ASSERT_EQ(Enumerate(plugin, IM_CMD_ENUM_LOG_DRIVE, 0, &first, kActive, sizeof(IM_LOG_DRV_DETAILS)), 0);
        ASSERT_EQ(Enumerate(plugin, IM_CMD_ENUM_LOG_DRIVE, 1, &second, kActive, sizeof(IM_LOG_DRV_DETAILS)), 0);
        // Two logical drives are configured, so the third request must come back as zeros.
        ASSERT_EQ(Enumerate(plugin, IM_CMD_ENUM_LOG_DRIVE, 2, &none, kActive, sizeof(IM_LOG_DRV_DETAILS)), 0);
        EXPECT_EQ(none, std::vector<uint8_t>(sizeof(IM_LOG_DRV_DETAILS), 0));
        IM_DWORD signature = 0;
        // The signature is the first four bytes of the record. It is taken from the second drive,
        // whose target is 1 before the swap.
        std::memcpy(&signature, second.data(), 4);
        ASSERT_NE(signature, 0u);

        // The drive is sought by its signature and no drive index is given. The status is checked
        // with EXPECT because ASSERT cannot be used in a function that returns a value.
        auto targetOf = [&] {
            Ask ask(IM_CMD_GET_LOG_DRIVE_SCSI_ADDR, sizeof(IM_SCSI_ADDR_INFO));
            ask.Remote(kActive, 2);
            ask.im.stDevPath.dwLogicalVolumeNumber = signature;
            EXPECT_EQ(ask.Run(plugin), INFOMGR_STATUS_SUCCESS);
            return ask.answer[1];
        };
        EXPECT_EQ(targetOf(), 1);

        // Swap logical drives 0 and 1 with BMIC reorder.
        uint8_t order[32];
        for (int i = 0; i < 32; ++i) order[i] = uint8_t(i);
        // The list becomes 1, 0, 2, 3 and so on up to 31; the entries after the second keep their
        // place.
        std::swap(order[0], order[1]);
        uint8_t cdb[16] = {IM_BMIC_OPCODE_WRITE, 0, 0, 0, 0, 0, 0x56};
        IM_SCSI_RETURN_DATA ret{};
        ret.pBuf = order;
        ret.dwBufferLength = sizeof order;
        IM_ADDL_DATA addl{};
        // 2 marks data going to the controller; the reads in the pass-through test below use 1.
        addl.bReadWriteFlag = 2;
        IM_PASSTHRU_BUF pass{cdb, 16, &ret, sizeof ret, &addl, sizeof addl};
        Ask bmic(IM_CMD_BMIC_REMOTE_CTLR, sizeof pass);
        // Here the buffer of the request is input: it carries the record whose pointers lead to
        // the command, the return record and the extra data. Those locals have to live until Run
        // has returned.
        std::memcpy(bmic.answer.data(), &pass, sizeof pass);
        bmic.Remote(kActive, 2);
        ASSERT_EQ(bmic.Run(plugin), INFOMGR_STATUS_SUCCESS);
        IM_SCSI_RETURN_DATA back{};
        std::memcpy(&back, &ret, sizeof back);
        // The status of the plug-in says that the request was carried out. Whether the device
        // accepted the command stands in the return record, where 0 is good.
        EXPECT_EQ(back.bDeviceStatus, 0);
        // The same signature now leads to target 0, without the drives being enumerated again in
        // between.
        EXPECT_EQ(targetOf(), 0);
    });
}

}  // namespace

namespace {

TEST_F(EmulexPlugin, RefusedCodesAndLongerBuffersAnswerAsTheRuleSays) {
    WriteMachine(kPair);
    RunScenario([] {
        IM_SERVICE_REQUEST_FUNC* plugin = LoadPlugin();
        StartHost(plugin);
        struct Case {
            IM_WORD code;
            int status;
        };
        std::vector<Case> cases = {{0, int(INFOMGR_STATUS_INVALID_PARAMETER)},
                                   {12, int(INFOMGR_STATUS_INVALID_PARAMETER)},
                                   {34, int(INFOMGR_STATUS_INVALID_PARAMETER)}};
        // Codes 22 to 30 are refused as invalid, but 31 to 33 as unsupported, so a caller can tell
        // the two groups apart.
        for (IM_WORD code = 22; code <= 30; ++code) cases.push_back({code, int(INFOMGR_STATUS_INVALID_PARAMETER)});
        for (IM_WORD code = 31; code <= 33; ++code) cases.push_back({code, int(INFOMGR_STATUS_UNSUPPORTED)});
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code);
            Ask ask(c.code, 64);
            EXPECT_EQ(ask.Run(plugin), c.status);
        }
        // The buffer is four bytes longer than the record. The status reports that, yet the record
        // is delivered all the same.
        Ask version(IM_CMD_GET_HOST_CTLR_VERSION, sizeof(IM_VER_INFO) + 4);
        EXPECT_EQ(version.Run(plugin), INFOMGR_STATUS_BUFFER_LARGER);
        EXPECT_EQ(version.As<IM_VER_INFO>().dwSOVersion, 0x01005201u);
        EXPECT_EQ(version.answer[8], 0xEE) << "only the record is copied";
        // The machine has one adapter, number 0, so host 1 is the first that is not found.
        Ask unknownHost(IM_CMD_GET_HOST_CTLR_VERSION, sizeof(IM_VER_INFO));
        unknownHost.im.stDevPath.wHostCtlrIndex = 1;
        EXPECT_EQ(unknownHost.Run(plugin), INFOMGR_STATUS_NOT_FOUND);
    });
}

// A SCSI pass-through with its records.
struct Passthru {
    uint8_t cdb[16] = {};
    IM_SCSI_RETURN_DATA ret{};
    IM_ADDL_DATA addl{};
    IM_PASSTHRU_BUF pass{};
    std::vector<uint8_t> data;
    Ask ask;

    // length is what the request claims and room is what the buffer really holds, so both can be
    // chosen independently. The block may have at most 16 bytes, because it is copied into cdb
    // without a check.
    Passthru(IM_WORD code, std::vector<uint8_t> block, uint8_t flag, uint32_t length, size_t room)
        : data(room, 0x5A), ask(code, sizeof(IM_PASSTHRU_BUF)) {
        std::memcpy(cdb, block.data(), block.size());
        ret.pBuf = data.empty() ? nullptr : data.data();
        ret.dwBufferLength = length;
        // On entry this is the room for sense data; on return it is the length received.
        ret.wSenseInfoLength = 64;
        addl.bReadWriteFlag = flag;
        pass = {cdb, uint8_t(block.size()), &ret, sizeof ret, &addl, sizeof addl};
        std::memcpy(ask.answer.data(), &pass, sizeof pass);
        ask.Remote(kActive, 2);
    }
};

TEST_F(EmulexPlugin, ScsiPassThroughCapsReadsRefusesLongWritesAndReturnsSense) {
    // The fault line belongs to the [machine] section and so has to come before the first adapter
    // section. It makes command 0x25 fail on node 2, the active controller, with sense key 3 and
    // code 0x11.
    WriteMachine("[machine]\nfault = op=scsi:0x25 adapter=0 node=2 sense=3/0x11/0x00\n" + kPair);
    RunScenario([this] {
        IM_SERVICE_REQUEST_FUNC* plugin = LoadPlugin();
        StartHost(plugin);
        RemoteControllers(plugin);
        // Reads and writes meet the limit of 4096 bytes differently. A read of 10000, or of 0,
        // goes out with dl=4096, while a write of 5000 is refused before it reaches the device. In
        // the drive case the six command bytes are padded with zeros and the last of the 16 bytes
        // holds their number, 06.
        struct Case {
            const char* name;
            IM_WORD code;
            std::vector<uint8_t> cdb;
            uint8_t flag;
            uint32_t length;
            int status;
            std::string journal;  // "" = nothing reaches the device
        } cases[] = {
            {"read of 0", IM_CMD_SCSI_REMOTE_CTLR, {0x12, 0, 0, 0, 96, 0}, 1, 0, 0, "dl=4096"},
            {"read of 10000", IM_CMD_SCSI_REMOTE_CTLR, {0x12, 0, 0, 0, 96, 0}, 1, 10000, 0, "dl=4096"},
            {"write of 5000",
             IM_CMD_SCSI_REMOTE_CTLR,
             {0x3B, 0, 0, 0, 0, 0},
             2,
             5000,
             int(INFOMGR_STATUS_INVALID_PARAMETER),
             ""},
            {"drive, 6-byte block",
             IM_CMD_SCSI_PHYS_DRIVE,
             {0x12, 0, 0, 0, 96, 0},
             1,
             96,
             0,
             "lun=0100000000000000 cdb=12000000600000000000000000000006"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Cleared for each case, so that the one line expected below belongs to this request.
            ClearJournal();
            Passthru p(c.code, c.cdb, c.flag, c.length, 10000);
            // A drive is addressed by bus, id and serial number together. The serial field is 40
            // bytes padded with blanks, without a closing zero, so the blanks go in first and the
            // text over them.
            if (c.code == IM_CMD_SCSI_PHYS_DRIVE) {
                p.ask.im.stDevPath.bBusNumber = 0;
                p.ask.im.stDevPath.bScsiId = 0;
                std::memset(p.ask.im.stDevPath.abPDSerialNumber, ' ', 40);  // as the enumeration named it
                std::memcpy(p.ask.im.stDevPath.abPDSerialNumber, "DRV000", 6);
            }
            EXPECT_EQ(p.ask.Run(plugin), c.status);
            const auto fcp = JournalLinesWith({"code=0x48"});
            if (c.journal.empty()) {
                EXPECT_TRUE(fcp.empty());
                continue;
            }
            ASSERT_EQ(fcp.size(), 1u);
            EXPECT_NE(fcp[0].find(c.journal), std::string::npos) << fcp[0];
        }

        Passthru capacity(IM_CMD_SCSI_REMOTE_CTLR, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 8, 8);
        // The plug-in reports success because the command reached the device. The failure is in
        // the return record, as device status 2, a check condition.
        ASSERT_EQ(capacity.ask.Run(plugin), INFOMGR_STATUS_SUCCESS);
        EXPECT_EQ(capacity.ret.bDeviceStatus, 2);
        EXPECT_GT(capacity.ret.wSenseInfoLength, 0);
        // The length started at 64 and must have been replaced by the size of the sense data
        // received.
        EXPECT_LE(capacity.ret.wSenseInfoLength, 40);
        EXPECT_EQ(capacity.ret.abSenseInfo[2] & 0x0F, 3);
        // Byte 12 of fixed-format sense data is the additional sense code, here the 0x11 from the
        // fault line.
        EXPECT_EQ(capacity.ret.abSenseInfo[12], 0x11);
    });
}

}  // namespace
