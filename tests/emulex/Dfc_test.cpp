// The lpfc diagnostic-device operations on the simulated device, in this
// process: what each hands the driver (the journal) and what it makes of the answer.
#include "Dfc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DriverAccess.h"
#include "SeamFixture.h"
#include "fc/Fcp.h"

namespace {

using vlmsim::testing::SeamTest;

// The values come back in the tests below: the flash holds the two bytes 0x11 and 0x22, the single
// node has the address 0x010300, and board 1 is found in mode 2.
const std::string kBoards = R"(
[adapter 0]
pci = bus=3 devfn=0x08 slot=2
names = node=20000000c9000001 port=10000000c9000001
port-id = 0x010200
fcode = 1122

[adapter 0 node 0]
node = flag=0x40 state=6 did=0x010300
names = node=500508b200c0ffe0 port=500508b200c0ffe1
answers = controller

[adapter 1]
pci = bus=3 devfn=0x10 slot=3
mode = 2
)";

class Dfc : public SeamTest {
protected:
    void SetUp() override {
        SeamTest::SetUp();
        WriteMachine(kBoards);
        // InitDiagEnv is given no length, so the array has room for the largest number of boards.
        BRDINFO boards[LPFC_MAX_BOARDS] = {};
        ASSERT_EQ(InitDiagEnv(boards), 2);
        // Taken after InitDiagEnv, so that the lines of the set-up are not counted by the first
        // call of Since.
        journal_ = JournalLines().size();
    }
    // The journal lines since the last call.
    std::vector<std::string> Since() {
        // The whole journal is read each time and the part already seen is cut off, which requires
        // that it only grows. With 5 lines seen and 8 present, three are returned and the mark
        // moves to 8.
        const auto lines = JournalLines();
        std::vector<std::string> out(lines.begin() + long(journal_), lines.end());
        journal_ = lines.size();
        return out;
    }

    size_t journal_ = 0;
};

// Board 1 has "mode = 2" in the machine text and board 0 has no such line, hence the states 2 and
// 1.
TEST_F(Dfc, BoardsThatAnswerAreCountedAndTheirModeRead) {
    EXPECT_EQ(vlm::emulex::BoardState(0), 1);
    EXPECT_EQ(vlm::emulex::BoardState(1), 2) << "bit 31 of a_offmask";
    uint32_t value = 0;
    EXPECT_EQ(ReadCtlReg(2, &value, 0), 9) << "a board without a descriptor";
    // The same call succeeds on board 0, so the error before it comes from the board number and
    // not from the other arguments.
    EXPECT_EQ(ReadCtlReg(0, &value, 0), 0);
}

TEST_F(Dfc, OperationsFrameTheirCommandsAsTheDriverExpects) {
    uint8_t buffer[64] = {};
    // The 7 reappears as a12=0x7 in the WriteCtlReg case: the register value itself is handed
    // over, not its address.
    uint32_t value = 0, written = 7;
    HBA_MGMTINFO mgmt{};
    CFGPARAM params[LPFC_MAX_CFGPARAMS];
    // GetNodeInfo asks for 14336 bytes although it finds one node, so a caller provides the full
    // table however few nodes there are.
    NODEINFO nodes[LPFC_MAX_NODES];
    // Reads and writes with equal arguments differ in datalen: ReadPciCfg at offset 4 for 16 bytes
    // has datalen=16, WritePciCfg has 0 because nothing comes back. Argument order differs too: 3
    // and 4 arrive as a8=0x4 a12=0x3 from SendElsCmd, but as a8=0x3 a12=0x4 from SetLoadBalance.
    struct Case {
        const char* name;
        std::function<int()> call;
        int result;
        // A literal part of the journal line, not a pattern: the star in "a8=*" has to appear in
        // the journal as such.
        std::string journal;
    } cases[] = {
        {"ReadPciCfg", [&] { return ReadPciCfg(0, buffer, 4, 16); }, 0,
         "code=0x7 board=0 datalen=16 len4=0 len6=0 a8=0x4 a12=0x10 a16=0x0"},
        {"WritePciCfg", [&] { return WritePciCfg(0, buffer, 4, 16); }, 0,
         "code=0x2 board=0 datalen=0 len4=0 len6=0 a8=0x4 a12=0x10"},
        {"ReadMem", [&] { return ReadMem(0, buffer, 0x100, 32); }, 0,
         "code=0x10 board=0 datalen=32 len4=0 len6=0 a8=0x100 a12=0x20"},
        {"WriteMem", [&] { return WriteMem(0, buffer, 0x100, 32); }, 0,
         "code=0x1A board=0 datalen=0 len4=0 len6=0 a8=0x100 a12=0x20"},
        {"ReadCtlReg", [&] { return ReadCtlReg(0, &value, 8); }, 0,
         "code=0x1C board=0 datalen=4 len4=0 len6=0 a8=0x8 a12=0x0"},
        {"WriteCtlReg", [&] { return WriteCtlReg(0, &written, 8); }, 0,
         "code=0x1B board=0 datalen=0 len4=0 len6=0 a8=0x8 a12=0x7"},
        {"SetBrdEnv 1", [&] { return SetBrdEnv(0, 1); }, 1, "code=0x1E board=0 datalen=4 len4=0 len6=0 a8=0x11"},
        {"IssueMbox", [&] { return IssueMbox(0, buffer, 16, 32); }, 0,
         "code=0x15 board=0 datalen=32 len4=0 len6=0 a8=* a12=0x20"},
        {"GetNodeInfo", [&] { return GetNodeInfo(0, nodes); }, 1, "code=0x28 board=0 datalen=14336"},
        {"GetCfgParam", [&] { return GetCfgParam(0, params); }, 4, "code=0x29 board=0 datalen=8448"},
        {"SetCfgParam", [&] { return SetCfgParam(0, 1, 16); }, 0,
         "code=0x2A board=0 datalen=0 len4=0 len6=0 a8=0x1 a12=0x10"},
        {"SendElsCmd", [&] { return SendElsCmd(0, 3, 4); }, 0,
         "code=0x42 board=0 datalen=0 len4=0 len6=0 a8=0x4 a12=0x3"},
        {"SetLoadBalance", [&] { return SetLoadBalance(0, 3, 4); }, 0,
         "code=0x44 board=0 datalen=0 len4=0 len6=0 a8=0x3 a12=0x4"},
        {"RefreshInformation", [&] { return RefreshInformation(0); }, 0,
         "code=0x41 board=0 datalen=4 len4=0 len6=0 a8=0x0"},
        {"SetRNIDMgmtInfo", [&] { return SetRNIDMgmtInfo(0, &mgmt); }, 0,
         "code=0x3B board=0 datalen=0 len4=0 len6=44 a8=*"},
        {"GetRNIDMgmtInfo", [&] { return GetRNIDMgmtInfo(0, &mgmt); }, 0, "code=0x3C board=0 datalen=44"},
        {"too long for the driver", [&] { return ReadMem(0, buffer, 0, 32768); }, 22, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
        const auto lines = Since();
        // Needs its own branch, because an empty string is found in any line. The oversized read
        // of 32768 bytes must return 22 and leave no line at all.
        if (c.journal.empty()) {
            EXPECT_TRUE(lines.empty()) << "nothing reaches the driver";
            continue;
        }
        // One operation makes exactly one request. The check is fatal since lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.journal), std::string::npos) << lines[0];
    }
}

// Four bytes are asked for and the flash holds two. The call returns 1, the bytes already read
// stay in the buffer, and the fourth is not requested. Each byte costs one journal line, which
// gives three.
TEST_F(Dfc, FlashReadStopsAtTheFirstByteTheDriverRefuses) {
    uint8_t bytes[4] = {};
    EXPECT_EQ(ReadFcodeFlash(0, bytes, 0, 4), 1);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(Since().size(), 3u) << "two bytes read, the third refused";
}

TEST_F(Dfc, CommonTransportRequestsGoToTheServerTheirRequestNames) {
    // Byte 4 of the request selects the destination: 0xFA goes to 0xFFFFFA and 0xFD to 0xFFFFFD,
    // while 0x20, which has no server of its own here, goes to 0xFFFFFC.
    struct Case {
        uint8_t server;
        const char* did;
    } cases[] = {{0xFA, "a16=0xFFFFFA"}, {0xFD, "a16=0xFFFFFD"}, {0x20, "a16=0xFFFFFC"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.did);
        uint8_t request[16] = {1, 0, 0, 0, c.server};
        uint8_t response[64];
        // Holds the buffer size on entry and the length of the answer on return, so it is set
        // afresh for each case.
        uint32_t length = sizeof response;
        EXPECT_EQ(SendCTPassThru(0, request, sizeof request, response, &length), 0);
        EXPECT_EQ(length, sizeof response);
        const auto lines = Since();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("code=0x2E"), std::string::npos);
        EXPECT_NE(lines[0].find("len6=16"), std::string::npos);
        EXPECT_NE(lines[0].find(c.did), std::string::npos) << lines[0];
    }
}

TEST_F(Dfc, StatisticsCountFromTheLastReset) {
    HBA_PORTSTATISTICS s{};
    ASSERT_EQ(GetPortStatistics(0, 0, &s), 0);
    // Without a count above zero at this point, the zeros after the reset would prove nothing.
    EXPECT_NE(s.TxFrames, 0);
    ASSERT_EQ(ResetStatistics(0), 0);
    ASSERT_EQ(GetPortStatistics(0, 0, &s), 0);
    // The record is read as a row of 64-bit counters. The 15 in the loop has to follow the record
    // if fields are added or change width.
    const auto* counters = reinterpret_cast<const int64_t*>(&s);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(counters[i], 0) << "counter " << i;
}

TEST_F(Dfc, PortAttributesByNameTellAnUnknownName) {
    HBA_PORTATTRIBUTES p{};
    // The port name of the single node in the machine text; the unknown name differs in its last
    // byte alone.
    const uint8_t known[8] = {0x50, 0x05, 0x08, 0xB2, 0x00, 0xC0, 0xFF, 0xE1};
    const uint8_t unknown[8] = {0x50, 0x05, 0x08, 0xB2, 0x00, 0xC0, 0xFF, 0x99};
    ASSERT_EQ(GetPortAttributesByWWN(0, known, &p), HBA_STATUS_OK);
    EXPECT_EQ(p.PortFcId, 0x010300u);
    EXPECT_EQ(GetPortAttributesByWWN(0, unknown, &p), HBA_STATUS_ERROR_ILLEGAL_WWN);
    ASSERT_EQ(GetAdapterPortAttributes(0, 0, &p), 0);
    EXPECT_EQ(p.NumberofDiscoveredPorts, 1u);
    // With one discovered port, index 0 is the sole valid index and 1 is the first to be refused.
    EXPECT_EQ(GetDiscoveredPortAttributes(0, 0, 1, &p), HBA_STATUS_ERROR_ILLEGAL_INDEX);
}

TEST_F(Dfc, FcpCommandReturnsTheWholeResponseAndBothLengths) {
    const uint8_t wwn[8] = {0x50, 0x05, 0x08, 0xB2, 0x00, 0xC0, 0xFF, 0xE1};
    FCP_CMND fcp{};
    fcp.fcpCntl3 = FCP_CNTL_READ_DATA;
    fcp.fcpCdb[0] = 0x12;
    fcp.fcpCdb[4] = 96;
    // The data length is a four-byte field with the high byte first, so 96 goes into its last
    // byte. It matches the allocation length in byte 4 of the INQUIRY command.
    fcp.fcpDl[3] = 96;
    uint8_t answer[96] = {};
    FCP_RSP rsp{};
    // Both lengths carry the room available into the call and the size received out of it.
    uint32_t length = sizeof answer, rspLength = sizeof rsp;
    ASSERT_EQ(SendFcpCmd(0, wwn, &fcp, sizeof fcp, answer, &length, &rsp, &rspLength), 0);
    EXPECT_EQ(length, 96u);
    EXPECT_EQ(rspLength, sizeof rsp);
    EXPECT_EQ(rsp.rspStatus3, 0);
    // Bytes 8 to 15 of INQUIRY data hold the vendor name, padded with blanks to eight characters.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer + 8), 8), "TARVEX  ");

    fcp.fcpCdb[0] = 0x5A;  // not an operation the controller knows
    // The call still returns 0, because the command was delivered and answered. Its failure shows
    // in the response: status 2, a check condition, with sense data whose key, the low four bits
    // of byte 2, is 5 for an illegal request.
    ASSERT_EQ(SendFcpCmd(0, wwn, &fcp, sizeof fcp, answer, &length, &rsp, &rspLength), 0);
    EXPECT_EQ(rsp.rspStatus3, 2);
    EXPECT_EQ(rsp.rspStatus2 & FCP_SNS_LEN_VALID, FCP_SNS_LEN_VALID);
    EXPECT_EQ(rsp.rspSnsInfo[2] & 0x0F, 5);
    uint8_t sense[32];
    uint32_t senseLength = sizeof sense;
    EXPECT_EQ(SendScsiCmd(0, wwn, &fcp, sizeof fcp, answer, &length, sense, &senseLength), 1)
        << "the plain SCSI command fails on a check condition";
}

TEST_F(Dfc, BoardModeWaitForAnotherUserEndsAfterThirtySeconds) {
    // The sleeper lambda captures nothing, so the counter has to be static for it to be reachable.
    // It is set to 0 separately because a static keeps its value if the test is repeated in the
    // same process.
    static int slept = 0;
    slept = 0;
    vlm::emulex::SetSleeper([](unsigned seconds) { slept += int(seconds); });
    ASSERT_EQ(vlm::emulex::BoardState(0), 1);
    // Board 0 was last read in mode 1; the new machine text puts it into mode 2 without the
    // library having asked for that. The 18 below is the length of the port-id line being
    // replaced.
    std::string machine = kBoards;
    machine.replace(machine.find("port-id = 0x010200"), 18, "port-id = 0x010200\nmode = 2");
    WriteMachine(machine);
    EXPECT_EQ(SetBrdEnv(0, 2), 0);
    // The sum of all the sleeps is compared, so the length of a single step may change freely.
    EXPECT_EQ(slept, int(vlm::emulex::kBoardModeWaitSeconds));
    EXPECT_EQ(SetBrdEnv(1, 2), 2) << "already in mode 2 as last read";
}

// The iterator's own descriptor is counted as well. That does not matter as long as two results
// are compared with each other.
int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST_F(Dfc, RepeatedSetUpKeepsOneDescriptorOfTheDevice) {
    BRDINFO boards[LPFC_MAX_BOARDS] = {};
    // Counted after SetUp, so the descriptor it opened is already included.
    const int before = OpenDescriptors();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(InitDiagEnv(boards), 2);
    EXPECT_EQ(OpenDescriptors(), before);
    int opens = 0, closes = 0;
    for (const std::string& line : Since()) {
        // A match adds 1 and a miss 0. The first close in the loop belongs to the descriptor from
        // SetUp, whose opening is not in these lines, and the last one opened stays open: 20 of
        // each.
        opens += line.find("open path=/dev/lpfcdfc") != std::string::npos;
        closes += line.find(" close fd=") != std::string::npos;
    }
    EXPECT_EQ(opens, 20);
    EXPECT_EQ(closes, 20) << "each earlier descriptor closed first";
}

using DfcWithoutDriver = SeamTest;

// Uses the plain fixture, because the set-up of Dfc insists on finding two boards. The second call
// shows that a failed opening is tried and reported again.
TEST_F(DfcWithoutDriver, NoDeviceGivesNoBoardAndSaysSo) {
    // A machine without adapters has no lpfc driver.
    WriteMachine("[machine]\n");
    BRDINFO boards[LPFC_MAX_BOARDS] = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(InitDiagEnv(boards), 0);
    EXPECT_EQ(InitDiagEnv(boards), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to open lpfcdfc driver\nUnable to open lpfcdfc driver\n");
}

}  // namespace
