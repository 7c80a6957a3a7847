// The QLogic plug-in's requests on simulated adapters, asked of the plug-in as
// the information manager asks them, each scenario in a fresh process.
#include <dirent.h>

#include <cstring>
#include <string>
#include <vector>

#include "QLogicMachine.h"

namespace {

using namespace qltest;

// Each test gets the simulated machine written anew, and its database and semaphore are removed
// afterwards. Both are found through the machine's path, and a System V semaphore outlives its
// process, so without TearDown open counts could reach a later run on the same path. The tests
// load the library only inside RunScenario.
class QLogicPlugin : public vlm::support::ChainMachineTest {
protected:
    QLogicPlugin() : ChainMachineTest("qlogic-plugin") {}
    void SetUp() override {
        // Comes first because a failure here skips the rest of SetUp and the test body, so no
        // plug-in runs outside the private namespaces. GoogleTest still calls TearDown.
        ASSERT_EQ(kPrivateTmp, "");
        ChainMachineTest::SetUp();
        WriteMachine(kMachine);
    }
    void TearDown() override { ForgetDatabase(*this); }
};

// Asking for host controller 0 makes the plug-in scan its adapters, so tests that need remote
// controllers call this first, and a repeated call is a rescan. A failed assertion returns from
// this helper only; the calling test goes on.
void StartHost(IM_SERVICE_REQUEST_FUNC* plugin) {
    Ask host(IM_CMD_ENUM_HOST_CTLR, sizeof(IM_HC_DETAILS), 0);
    ASSERT_EQ(host.Run(plugin), INFOMGR_STATUS_SUCCESS);
    ASSERT_FALSE(host.AllZero());
}

// The remote controllers of host controller 1 from index 0 on: name and port index.
std::vector<std::pair<std::vector<uint8_t>, int>> RemoteControllers(IM_SERVICE_REQUEST_FUNC* plugin) {
    std::vector<std::pair<std::vector<uint8_t>, int>> found;
    // An all-zero answer marks the end of the list. Ask fills its buffer with 0xEE, so the zeros
    // can only come from the plug-in. The loop asks for eight controllers at most; a machine with
    // more would be cut short without a failure.
    for (IM_DWORD i = 0; i < 8; ++i) {
        Ask ask(IM_CMD_ENUM_REMOTE_CTLR, sizeof(IM_RC_DETAILS));
        ask.im.stDevPath.dwRemoteCtlrIndex = i;
        EXPECT_EQ(ask.Run(plugin), INFOMGR_STATUS_SUCCESS);
        if (ask.AllZero()) break;
        const auto details = ask.As<IM_RC_DETAILS>();
        found.emplace_back(std::vector<uint8_t>(details.abWorldWideName, details.abWorldWideName + 8),
                           details.wDeviceObjectId);
    }
    return found;
}

std::vector<uint8_t> Name(const uint8_t wwn[8]) { return std::vector<uint8_t>(wwn, wwn + 8); }

// The count includes the entries "." and ".." and the descriptor opendir itself uses, so it is
// good only for comparison with another count from this function.
int OpenDescriptors() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++n;
        closedir(dir);
    }
    return n;
}

// The expected serial numbers follow from the first three bytes in the machine text: the low five
// bits of the first, then the third, then the second. 8186a0ff gives 0x01A086 = 106630; the
// hundred thousands become a letter, 0 = A and 1 = B, and five digits follow: B06630. 01020300
// gives 0x010302 = 66306, so A66306.
TEST_F(QLogicPlugin, HostControllersComeInDriverOrderWithTheirNamesAndSerialNumbers) {
    RunScenario([] {
        IM_SERVICE_REQUEST_FUNC* plugin = LoadPlugin();
        Vlmfc vlmfc;
        struct Case {
            const char* name;
            int slot;
            uint8_t devfn;
            const char* serial;
        } cases[] = {{"qlogic-qla2200-0", 4, 0x30, "A66306"},
                     {"qlogic-qla2300-1", 5, 0x38, "B06630"},
                     {"qlogic-qla2300-2", 6, 0x40, "A00005"}};
        for (IM_WORD index = 0; index < 4; ++index) {
            SCOPED_TRACE(index);
            Ask ask(IM_CMD_ENUM_HOST_CTLR, sizeof(IM_HC_DETAILS), index);
            ASSERT_EQ(ask.Run(plugin), INFOMGR_STATUS_SUCCESS);
            // One index past the last adapter is still a success, with a zeroed answer. The
            // adapter interface differs: it reports the same index as illegal, as checked after
            // the loop.
            if (index == 3) {
                EXPECT_TRUE(ask.AllZero());
                break;
            }
            const Case& c = cases[index];
            const auto details = ask.As<IM_HC_DETAILS>();
            EXPECT_EQ(details.wSlotNumber, c.slot);
            // The field holds the whole devfn byte, not the function alone: 0x38 is device 7,
            // function 0.
            EXPECT_EQ(details.wFunctionNumber, c.devfn);
            EXPECT_EQ(details.dwID, 0x01001077u) << "subsystem id in the high half";
            // Expected of all three adapters, also of index 2, whose port is offline in the
            // machine text. Whether the port is online is told by the presence request instead.
            EXPECT_EQ(details.wState, 1);
            char name[VLMFC_ADAPTER_NAME_SIZE] = {};
            ASSERT_EQ(vlmfc.entries.GetAdapterNameHandler(index, name), VLMFC_STATUS_OK);
            EXPECT_STREQ(name, c.name);

            Ask info(IM_CMD_GET_HOST_DEVICE_INFO, sizeof(IM_HOST_DEVICE_INFO), index);
            ASSERT_EQ(info.Run(plugin), INFOMGR_STATUS_SUCCESS);
            const auto host = info.As<IM_HOST_DEVICE_INFO>();
            EXPECT_EQ(host.type.stPciDevInfo.dwPciClassCode, 0x0C0400u);
            EXPECT_EQ(host.type.stPciDevInfo.wPciVendorID, 0x1077);
            EXPECT_STREQ(reinterpret_cast<const char*>(host.abSerialNumber), c.serial);
        }
        char name[VLMFC_ADAPTER_NAME_SIZE] = {};
        EXPECT_EQ(vlmfc.entries.GetAdapterNameHandler(255, name), VLMFC_STATUS_ERROR_ILLEGAL_INDEX);
        EXPECT_EQ(vlmfc.entries.GetAdapterNameHandler(3, name), VLMFC_STATUS_ERROR_ILLEGAL_INDEX);
    });
}

TEST_F(QLogicPlugin, SwitchesAndQbx7700ControllersAreListedAndOnlyActiveOnesHaveAChassis) {
    RunScenario([] {
        IM_SERVICE_REQUEST_FUNC* plugin = LoadPlugin();
        StartHost(plugin);
        const auto found = RemoteControllers(plugin);
        // The second number is the port's index behind the adapter, which keeps its gaps: the
        // standby controller is the third one found but stays port 3, because port 2 is left out.
        // The enumeration index has no gaps, so the cases below ask for it with index 2.
        const decltype(found) expected = {{Name(kSwitch), 0}, {Name(kSingle), 1}, {Name(kStandby), 3}};
        EXPECT_EQ(found, expected) << "the other product's controller and the silent loop ports are left out";

        struct Case {
            const char* name;
            const uint8_t* wwn;
            IM_DWORD index;
            std::string serial;  // "" = no chassis
        } cases[] = {
            {"switch", kSwitch, 0, ""}, {"without redundancy", kSingle, 1, "CHS-SINGLE"}, {"standby", kStandby, 2, ""}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Ask chassis(IM_CMD_ENUM_CHASSIS, sizeof(IM_CH_DETAILS));
            chassis.Remote(c.wwn, 0);
            chassis.im.stDevPath.dwRemoteCtlrIndex = c.index;
            ASSERT_EQ(chassis.Run(plugin), INFOMGR_STATUS_SUCCESS);
            // Without a serial number this compares zero characters and always holds, so the
            // all-zero check after it is what proves that there is no chassis.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(chassis.answer.data()), c.serial.size()), c.serial);
            if (c.serial.empty()) {
                EXPECT_TRUE(chassis.AllZero());
            }
        }
    });
}

// The ports differ in the last byte of their address. Loop id 0 turns the driver's 0xAA into 0xEF,
// the arbitrated loop address of that id. Loop id 127 lies past the last loop id, 126, so the
// driver's 0xAB stays, and the fabric port keeps the 0x00 of 0x010300.
TEST_F(QLogicPlugin, LoopPortsGetTheirLoopAddressFabricPortsKeepTheDriversByte) {
    RunScenario([] {
        Vlmfc vlmfc;
        const VLMFC_HANDLE handle = vlmfc.Open("qlogic-qla2300-1");
        ASSERT_NE(handle, 0u);
        struct Case {
            const char* name;
            uint32_t index;
            uint8_t id[4];
        } cases[] = {{"fabric", 1, {0, 0x01, 0x03, 0x00}},
                     {"loop id 0", 4, {0, 0, 0, 0xEF}},
                     {"loop id 127", 5, {0, 0, 0, 0xAB}}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            VLMFC_PORTATTRIBUTES port{};
            ASSERT_EQ(vlmfc.entries.GetDiscoveredPortAttributesHandler(handle, 0, c.index, &port), VLMFC_STATUS_OK);
            EXPECT_EQ(std::vector<uint8_t>(port.PortFcId, port.PortFcId + 4), std::vector<uint8_t>(c.id, c.id + 4));
        }
        VLMFC_PORTATTRIBUTES port{};
        // The adapter has six nodes, 0 to 5, so 6 is the first illegal index. Handle 0 is what
        // Open returns on failure and must be refused as well.
        EXPECT_EQ(vlmfc.entries.GetDiscoveredPortAttributesHandler(handle, 0, 6, &port),
                  VLMFC_STATUS_ERROR_ILLEGAL_INDEX);
        EXPECT_EQ(vlmfc.entries.GetDiscoveredPortAttributesHandler(0, 0, 1, &port), VLMFC_STATUS_ERROR_INVALID_HANDLE);

        ASSERT_EQ(vlmfc.entries.GetAdapterPortAttributesHandler(handle, 0, &port), VLMFC_STATUS_OK);
        EXPECT_EQ(port.PortType, uint32_t(VLMFC_PORTTYPE_NPORT));
        EXPECT_EQ(port.PortState, uint32_t(VLMFC_PORTSTATE_ONLINE));
        // The two bits of fc4-supported=0x03 end up in separate bytes of the type map, one in byte
        // 0 and one in byte 1.
        EXPECT_EQ(port.PortSupportedFc4Types[0], 0x02);
        EXPECT_EQ(port.PortSupportedFc4Types[1], 0x01);
        EXPECT_EQ(port.PortSupportedSpeed, 0u) << "3 is no speed";
        EXPECT_EQ(port.NumberofDiscoveredPorts, 6u);
        // The last part is the SCSI host number from the machine text, 4, not the 1 that ends the
        // adapter's name.
        EXPECT_STREQ(port.OSDeviceName, "/proc/scsi/qla2300/4");
    });
}

// A pass-through with its records.
struct Passthru {
    uint8_t cdb[16] = {};
    IM_SCSI_RETURN_DATA ret{};
    IM_ADDL_DATA addl{};
    IM_PASSTHRU_BUF pass{};
    // The request points at this buffer and at the records above, all inside the object. A copied
    // or moved Passthru would still point into the old one, so build it where it is used.
    std::vector<uint8_t> data;
    Ask ask;

    // A length of 0 still gets a 512-byte buffer, so the data pointer stays usable while the
    // request announces no room. The command block may have 16 bytes at most, the size of cdb.
    Passthru(IM_WORD code, std::vector<uint8_t> block, uint8_t flag, uint32_t length)
        : data(length == 0 ? 512 : length, 0x5A), ask(code, sizeof(IM_PASSTHRU_BUF)) {
        std::memcpy(cdb, block.data(), block.size());
        ret.pBuf = data.data();
        ret.dwBufferLength = length;
        ret.wSenseInfoLength = 40;
        addl.bReadWriteFlag = flag;
        pass = {cdb, uint8_t(block.size()), &ret, sizeof ret, &addl, sizeof addl};
        // The request's buffer carries the pass-through record in, so it is copied last. Later
        // changes to pass no longer reach the plug-in, but changes to cdb, ret and addl do, as the
        // copy points at them.
        std::memcpy(ask.answer.data(), &pass, sizeof pass);
        ask.Remote(kSingle, 1);
    }
};

TEST_F(QLogicPlugin, RequestsAnswerWithTheirStatuses) {
    RunScenario([] {
        IM_SERVICE_REQUEST_FUNC* plugin = LoadPlugin();
        StartHost(plugin);
        RemoteControllers(plugin);
        // The signature of logical drive 1, from the enumeration.
        Ask second(IM_CMD_ENUM_LOG_DRIVE, sizeof(IM_LOG_DRV_DETAILS));
        second.Remote(kSingle, 1).im.stDevPath.dwRemoteCtlrIndex = 1;
        Ask first = second;
        // The copy of second still points at second's answer vector. Without this line the answer
        // for drive 0 would land there and first would stay at 0xEE.
        first.im.stCmdBuf.pBuffer = first.answer.data();
        ASSERT_EQ(first.Run(plugin), INFOMGR_STATUS_SUCCESS);
        second.im.stDevPath.dwLogDrvIndex = 1;
        ASSERT_EQ(second.Run(plugin), INFOMGR_STATUS_SUCCESS);
        const IM_DWORD signature = second.As<IM_LOG_DRV_DETAILS>().dwLogicalVolumeNumber;

        struct Case {
            const char* name;
            IM_WORD code;
            IM_WORD host;
            int status;
            std::vector<uint8_t> answer;  // its first bytes; empty = not looked at
        };
        // Host indexes follow the driver order: 0 is the qla2200 adapter, 1 the qla2300 adapter
        // with the controllers, 2 the offline one, and 3 has no adapter. The drive address 1, 2, 0
        // begins with the bus and target that the loop below puts into each request.
        std::vector<Case> cases = {
            {"presence of an offline port", IM_CMD_GET_PRESENCE, 2, 0, {1}},
            {"presence of an online port", IM_CMD_GET_PRESENCE, 0, 0, {0}},
            {"logical drive as target and LUN", IM_CMD_GET_LOG_DRIVE_SCSI_ADDR, 1, 0, {0, 1, 1}},
            {"drive address", IM_CMD_GET_PHYS_DRIVE_SCSI_ADDR, 1, 0, {1, 2, 0}},
            {"no adapter", IM_CMD_GET_PRESENCE, 3, int(INFOMGR_STATUS_NOT_FOUND), {}},
        };
        for (IM_WORD code : {12, 22, 23, 24, 25, 26, 27, 29, 30, 0, 34})
            cases.push_back({"not served", code, 1, int(INFOMGR_STATUS_INVALID_PARAMETER), {}});
        for (IM_WORD code : {31, 32, 33})
            cases.push_back({"registration", code, 1, int(INFOMGR_STATUS_UNSUPPORTED), {}});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.code));
            Ask ask(c.code, 64, c.host);
            if (c.host == 1) ask.Remote(kSingle, 1);
            ask.im.stDevPath.dwLogicalVolumeNumber = signature;
            ask.im.stDevPath.bBusNumber = 1;
            ask.im.stDevPath.bScsiId = 2;
            // The 64-byte buffer is longer than any of these answers, and the plug-in reports that
            // with a status of its own. A case with status 0 and expected bytes therefore comes
            // back as BUFFER_LARGER, not as SUCCESS.
            EXPECT_EQ(ask.Run(plugin),
                      c.status == 0 && !c.answer.empty() ? int(INFOMGR_STATUS_BUFFER_LARGER) : c.status);
            if (!c.answer.empty()) {
                EXPECT_EQ(std::vector<uint8_t>(ask.answer.begin(), ask.answer.begin() + long(c.answer.size())),
                          c.answer);
            }
        }

        // The vector has four bytes more than the request is told about. They must keep their
        // 0xEE, which shows that the answer is cut at 10 bytes, seven characters into the text
        // that starts at byte 3, and still counts as a success.
        Ask device(IM_CMD_GET_REMOTE_DEVICE_INFO, 10 + 4);
        device.im.stCmdBuf.dwBufferLength = 10;
        device.Remote(kSingle, 1);
        ASSERT_EQ(device.Run(plugin), INFOMGR_STATUS_SUCCESS);
        EXPECT_EQ(device.answer[0], 0x0C) << "an array controller";
        EXPECT_EQ(device.answer[2], 4) << "Fibre Channel";
        EXPECT_EQ(std::string(device.answer.begin() + 3, device.answer.begin() + 10), "TARVEX ");
        EXPECT_EQ(device.answer[10], 0xEE) << "10 bytes copied";

        // The two blocks differ only in byte 6: 0x90 is refused even with a full buffer, while
        // 0x11 is accepted even with a length of 0.
        Passthru cache(IM_CMD_BMIC_REMOTE_CTLR, {0x26, 0, 0, 0, 0, 0, 0x90}, 1, 512);
        EXPECT_EQ(cache.ask.Run(plugin), int(INFOMGR_STATUS_UNSUPPORTED));
        Passthru identify(IM_CMD_BMIC_REMOTE_CTLR, {0x26, 0, 0, 0, 0, 0, 0x11}, 1, 0);
        EXPECT_EQ(identify.ask.Run(plugin), INFOMGR_STATUS_SUCCESS);
    });
}

TEST_F(QLogicPlugin, ScsiPassThroughReachesControllerDrivesAndLogicalDrives) {
    RunScenario([this] {
        IM_SERVICE_REQUEST_FUNC* plugin = LoadPlugin();
        StartHost(plugin);
        RemoteControllers(plugin);
        struct Case {
            const char* name;
            IM_WORD code;
            IM_WORD port;
            int status;
            std::string journal;  // "" = nothing reaches the adapter
        } cases[] = {
            {"controller", IM_CMD_SCSI_REMOTE_CTLR, 1, 0, "lun=0000 cdb=12000000600000000000000000000000 dir=1"},
            {"controller named by another port", IM_CMD_SCSI_REMOTE_CTLR, 3, int(INFOMGR_STATUS_NOT_FOUND), ""},
            {"drive, 6-byte block", IM_CMD_SCSI_PHYS_DRIVE, 1, 0, "lun=0202 cdb=12000000600000000000000000000006"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Passthru p(c.code, {0x12, 0, 0, 0, 96, 0}, 1, 96);
            p.ask.im.stDevPath.wRemoteAdapterObjectId = c.port;
            p.ask.im.stDevPath.bBusNumber = 1;
            p.ask.im.stDevPath.bScsiId = 2;
            // The serial number field is 40 bytes padded with spaces, not a terminated string.
            // DRV102 belongs to the drive at bus 1, target 2, so address and serial number name
            // the same drive.
            std::memset(p.ask.im.stDevPath.abPDSerialNumber, ' ', 40);
            std::memcpy(p.ask.im.stDevPath.abPDSerialNumber, "DRV102", 6);
            // Clears what the scan and the earlier cases sent, so that the lines counted below
            // belong to this request alone.
            ClearJournal();
            EXPECT_EQ(p.ask.Run(plugin), c.status);
            const auto fcp = JournalLinesWith({"EXT_CC_SEND_SCSI_PASSTHRU", "cdb=12"});
            if (c.journal.empty()) {
                EXPECT_TRUE(fcp.empty());
                continue;
            }
            ASSERT_EQ(fcp.size(), 1u);
            EXPECT_NE(fcp[0].find(c.journal), std::string::npos) << fcp[0];
            EXPECT_EQ(p.ret.bDeviceStatus, 0);
            EXPECT_EQ(p.ret.dwBufferLength, 96u);
        }
    });
}

TEST_F(QLogicPlugin, FcpCommandsCheckTheirDirectionAndReturnSense) {
    // Replaces the machine from SetUp before the scenario starts. Adapter 0 of the file is
    // qlogic-qla2300-1 in driver order, and its node 1 is the controller addressed below.
    WriteMachine("[machine]\nfault = op=scsi:0x25 adapter=0 node=1 sense=3/0x11/0x00\n" + kMachine);
    RunScenario([this] {
        Vlmfc vlmfc;
        const VLMFC_HANDLE handle = vlmfc.Open("qlogic-qla2300-1");
        ASSERT_NE(handle, 0u);
        uint8_t wwn[8];
        std::memcpy(wwn, kSingle, 8);
        uint8_t data[8] = {};
        FCP_CMD command{};
        command.fcpCdb[0] = 0x25;
        const uint32_t dl = sizeof data;
        std::memcpy(command.fcpDl, &dl, sizeof dl);
        FCP_RSP response{};
        uint32_t length = sizeof data;
        ClearJournal();
        // Eight bytes of data without a direction bit are an argument error, found before anything
        // is sent, as the empty journal shows. The same command passes once the read bit is set.
        EXPECT_EQ(vlmfc.SendScsiCommand(handle, wwn, &command, data, &length, &response),
                  uint32_t(VLMFC_STATUS_ERROR_ARG));
        EXPECT_TRUE(JournalLinesWith({"EXT_CC_SEND_SCSI_PASSTHRU"}).empty());

        command.fcpCntl3 = FCP_CNTL_READ_DATA;
        // The call succeeds although the device reports a check condition; that is told only by
        // the response. Byte 12 of the sense data is the additional sense code, the 0x11 of the
        // fault above. The length goes in as 8 and comes back as 0, as no data arrived.
        ASSERT_EQ(vlmfc.SendScsiCommand(handle, wwn, &command, data, &length, &response), uint32_t(VLMFC_STATUS_OK));
        EXPECT_EQ(response.rspStatus3, 0x02);
        EXPECT_EQ(response.rspStatus2 & FCP_SNS_LEN_VALID, FCP_SNS_LEN_VALID);
        EXPECT_EQ(response.rspSnsLen, 18u);
        EXPECT_EQ(response.rspSnsInfo[12], 0x11);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(JournalLinesWith({"EXT_CC_SEND_SCSI_PASSTHRU", "status=15", "scsi=0x02"}).size(), 1u);
    });
}

TEST_F(QLogicPlugin, RescansCloseTheHandlesOfTheEarlierOne) {
    RunScenario([this] {
        IM_SERVICE_REQUEST_FUNC* plugin = LoadPlugin();
        StartHost(plugin);
        // Taken after the first scan, so the handles that one scan holds are part of the baseline.
        // Nineteen more scans follow; a handle left open by any of them would raise the descriptor
        // count or an open count.
        const int descriptors = OpenDescriptors();
        const auto counts = SharedRecords(*this);
        ASSERT_EQ(counts.size(), 4u);
        EXPECT_EQ(counts[0].openCount, 1);
        EXPECT_EQ(counts[1].openCount, 2) << "both qla2300 adapters count in its first record";
        for (int i = 1; i < 20; ++i) StartHost(plugin);
        EXPECT_EQ(OpenDescriptors(), descriptors);
        const auto after = SharedRecords(*this);
        ASSERT_EQ(after.size(), 4u);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(after[i].openCount, counts[i].openCount) << i;
    });
}

}  // namespace
