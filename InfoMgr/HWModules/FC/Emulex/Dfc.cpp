// The lpfc diagnostic-device operations: each zeroes an argument block and a
// descriptor, fills them and hands the descriptor to the driver.
#include "Dfc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "DriverAccess.h"
#include "fc/Fcp.h"

namespace vlm::emulex {
namespace {

// Keeps per-board state for the lpfc diagnostic device and turns operations into driver commands.
// InitDiagEnv must run first: it opens the device and gives each board that answers the shared
// descriptor, without which runcmd returns 9. An operation hands a command code, a data area and a
// lambda to Run, which builds the two blocks on its stack and calls runcmd for the ioctl. The SCSI
// helpers build an FCP_CMND and reach the same Run through SendScsiCmd and SendRemote. Board
// modes, refresh tags and statistics baselines stay in the one DfcState and change what later
// calls send or return.
struct DfcState {
    // -1 marks a board without a descriptor; runcmd refuses it before the driver is reached.
    int fcfd[LPFC_MAX_BOARDS];
    // 0 until InitDiagEnv or SetBrdEnv stores a mode; IssueMbox and SetBrdEnv choose their path by
    // it.
    int dfc_state[LPFC_MAX_BOARDS];
    // The tag of the last successful RefreshInformation, which PortAttributesAt sends along; 0
    // before the first one.
    uint32_t dfc_refresh_timer[LPFC_MAX_BOARDS];
    // Counter values at the last ResetStatistics, subtracted by GetPortStatistics. They start at
    // zero, so until a reset the adapter's own counts come through.
    HBA_PORTSTATISTICS dfc_rststatistics[LPFC_MAX_BOARDS];
    uint32_t EventMissedCount = 0;
    int device = -1;  // the one descriptor every board slot holds
    Sleeper sleeper = [](unsigned seconds) { ::sleep(seconds); };

    DfcState() {
        for (int b = 0; b < LPFC_MAX_BOARDS; ++b) {
            fcfd[b] = -1;
            dfc_state[b] = 0;
            dfc_refresh_timer[b] = 0;
        }
        std::memset(dfc_rststatistics, 0, sizeof dfc_rststatistics);
    }
};

// Built on the first call, so the slots hold -1 before an operation looks at them, whatever the
// order of static initialisation.
DfcState& State() {
    static DfcState state;
    return state;
}

bool ValidBoard(int board) { return board >= 0 && board < LPFC_MAX_BOARDS; }

using Fill = std::function<void(dfc_arguments&)>;

// The command routine. A data length the 16-bit driver field cannot carry
// fails here instead of wrapping.
int Run(int board, uint16_t code, void* data, int64_t length, const Fill& fill = nullptr) {
    // The length arrives in 64 bits so that a negative or oversized value is still visible here,
    // before the cast to uint32_t below.
    if (length < 0 || length >= int64_t(LPFC_MAX_DATA_LENGTH)) return EINVAL;
    dfc_arguments args{};
    dfc_command descriptor{};
    args.a_board = uint16_t(board);
    // The fill runs even for a board that is refused below, so a lambda must not index per-board
    // state with an unchecked number.
    if (fill) fill(args);
    // Both blocks live in this stack frame: the pointers are good only until runcmd returns.
    descriptor.c_args = &args;
    descriptor.c_data = data;
    descriptor.c_cmd = code;
    descriptor.c_arglen = sizeof args;
    descriptor.c_datalen = uint32_t(length);
    // Tests the int and not its 16-bit copy: board 65536 would be 0 in a_board and reach another
    // adapter.
    if (!ValidBoard(board)) return 9;
    return runcmd(&descriptor);
}

// Pointers travel as 64-bit numbers in the same argument fields as plain values.
uint64_t Ptr(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

int OkOrOne(int rc) { return rc == 0 ? 0 : 1; }

// A command to the remote port: the name goes in, the answer and sense
// lengths come back in the same 8-byte block.
int SendRemote(uint16_t code, int board, const uint8_t* wwn, void* command, int commandLength, void* response,
               uint32_t* responseLength, void* sense, uint32_t* senseLength) {
    if (wwn == nullptr || responseLength == nullptr || senseLength == nullptr) return 1;
    // These two lengths are narrowed to 16 bits in the argument block, so they are bounded here;
    // Run bounds the response length.
    if (*senseLength >= LPFC_MAX_DATA_LENGTH || commandLength < 0 || commandLength >= int(LPFC_MAX_DATA_LENGTH))
        return 1;
    // A copy, because the driver overwrites the block and the caller's name must stay intact.
    uint8_t block[8];
    std::memcpy(block, wwn, sizeof block);
    const int rc = Run(board, code, response, *responseLength, [&](dfc_arguments& a) {
        a.a_len4 = uint16_t(*senseLength);
        a.a_len6 = uint16_t(commandLength);
        a.a_arg8 = Ptr(command);
        a.a_arg12 = Ptr(sense);
        a.a_arg16 = Ptr(block);
    });
    if (rc != 0) return 1;
    // Bytes 0 to 3 hold the response length and 4 to 7 the sense length, in host byte order. After
    // a failure the caller's lengths are left as they were.
    std::memcpy(responseLength, block, 4);
    std::memcpy(senseLength, block + 4, 4);
    return 0;
}

// Writes the low `bytes` bytes of the value, highest first: 0x12345678 in 4 bytes gives 12 34 56
// 78. SCSI fields need this order whatever the host uses.
void PutBe(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = uint8_t(value >> (8 * (bytes - 1 - i)));
}

// An FCP command for the SCSI operations over SendScsiCmd.
FCP_CMND ScsiFcp(const uint8_t* lun, uint8_t control, uint32_t responseLength) {
    FCP_CMND fcp{};
    // Without a LUN the zeroes stay, which addresses LUN 0.
    if (lun != nullptr) {
        std::memcpy(fcp.fcpLunMsl, lun, 4);
        std::memcpy(fcp.fcpLunLsl, lun + 4, 4);
    }
    fcp.fcpCntl3 = control;
    PutBe(fcp.fcpDl, responseLength, 4);
    return fcp;
}

int SendScsiBlock(int board, const uint8_t* wwn, FCP_CMND& fcp, void* response, uint32_t* responseLength, void* sense,
                  uint32_t* senseLength) {
    return SendScsiCmd(board, wwn, &fcp, sizeof fcp, response, responseLength, sense, senseLength);
}

int ReadWrite(int board, const uint8_t* wwn, uint16_t lun, uint32_t lba, bool write, void* response,
              uint32_t* responseLength, void* sense, uint32_t* senseLength) {
    if (responseLength == nullptr) return 1;
    // The 16-bit LUN fills the first two bytes, high byte first, and the other six stay zero:
    // 0x0102 becomes 01 02 00 00 00 00 00 00.
    uint8_t lunBytes[8] = {uint8_t(lun >> 8), uint8_t(lun)};
    FCP_CMND fcp = ScsiFcp(lunBytes, write ? FCP_CNTL_WRITE_DATA : FCP_CNTL_READ_DATA, *responseLength);
    // 0x2A is WRITE(10) and 0x28 is READ(10). The block address takes CDB bytes 2 to 5 and the
    // block count bytes 7 and 8; the count assumes 512-byte blocks, so 4096 bytes give 8.
    fcp.fcpCdb[0] = write ? 0x2A : 0x28;
    PutBe(&fcp.fcpCdb[2], lba, 4);
    PutBe(&fcp.fcpCdb[7], *responseLength / 512, 2);
    return SendScsiBlock(board, wwn, fcp, response, responseLength, sense, senseLength);
}

// A per-byte flash transfer: 0 when all bytes went, 1 at the first failure.
int FlashBytes(int board, uint16_t code, uint8_t* buffer, uint32_t offset, int count, bool read) {
    // One driver call per byte: offset 0x100 and count 3 touch 0x100, 0x101 and 0x102. After a
    // failure the earlier bytes have already gone, and a count of 0 makes no call and returns 0.
    for (int i = 0; i < count; ++i) {
        const int rc = Run(board, code, buffer + i, read ? 1 : 0, [&](dfc_arguments& a) {
            a.a_arg8 = offset + uint32_t(i);
            a.a_arg12 = 1;
        });
        if (rc != 0) return 1;
    }
    return 0;
}

int PortAttributesAt(uint16_t code, int board, int port, int index, HBA_PORTATTRIBUTES* attributes) {
    // Guarded here because Run checks the board only after this lookup has been made.
    const uint32_t tag = ValidBoard(board) ? State().dfc_refresh_timer[board] : 0;
    const int rc = Run(board, code, attributes, sizeof *attributes, [&](dfc_arguments& a) {
        a.a_arg8 = uint32_t(port);
        a.a_arg12 = uint32_t(index);
        a.a_arg16 = tag;
    });
    // Run gives the same 22 for each failed driver call, so errno has to tell a bad index from
    // other failures. A call placed in between could overwrite it.
    if (rc != 0) return errno == ERANGE ? HBA_STATUS_ERROR_ILLEGAL_INDEX : HBA_STATUS_ERROR;
    // The call can succeed and still bring no usable record: an FC ID of all ones is reported as
    // stale data, and RefreshInformation is what fetches a new tag.
    return attributes->PortFcId == 0xFFFFFFFF ? HBA_STATUS_ERROR_STALE_DATA : HBA_STATUS_OK;
}

int EntryList(uint16_t code, int board, void* list, uint32_t entries, uint32_t entrySize) {
    // Multiplied in 64 bits, so a huge entry count fails Run's length check instead of wrapping to
    // a small size.
    const int rc = Run(board, code, list, int64_t(entries) * entrySize, [&](dfc_arguments& a) { a.a_arg8 = entries; });
    if (rc != 0) return errno == ERANGE ? HBA_STATUS_ERROR_MORE_DATA : HBA_STATUS_ERROR;
    return HBA_STATUS_OK;
}

// Reads the board mode: true with the answer.
bool ReadMode(int board, uint32_t& answer) {
    answer = 0;
    return Run(board, C_SET_DIAG, &answer, 4, [](dfc_arguments& a) { a.a_arg8 = DDI_SHOW; }) == 0;
}

}  // namespace

int BoardState(int board) { return ValidBoard(board) ? State().dfc_state[board] : 0; }

void SetSleeper(Sleeper sleeper) { State().sleeper = sleeper; }

}  // namespace vlm::emulex

using namespace vlm::emulex;

extern "C" {

int runcmd(dfc_command* descriptor) {
    if (descriptor == nullptr || descriptor->c_args == nullptr) return 9;
    const int board = descriptor->c_args->a_board;
    // Checked again although Run has done so, because runcmd is exported and can receive a
    // descriptor built elsewhere.
    const int fd = board < LPFC_MAX_BOARDS ? State().fcfd[board] : -1;
    if (fd < 0) return 9;
    // The ioctl request number is the board number; the operation itself is told by c_cmd inside
    // the descriptor.
    if (vlm::drv::Ioctl(fd, unsigned(board), descriptor) != 0) return 22;
    return 0;
}

// `boards` needs room for LPFC_MAX_BOARDS records, since each board's answer goes into the record
// of its own number.
int InitDiagEnv(BRDINFO* boards) {
    DfcState& s = State();
    // One descriptor serves every board: the one of an earlier call goes first.
    if (s.device >= 0) vlm::drv::Close(s.device);
    s.device = -1;
    // Cleared before the open, so that after a failed open the boards are refused with 9 and the
    // closed descriptor is not used again.
    for (int b = 0; b < LPFC_MAX_BOARDS; ++b) s.fcfd[b] = -1;
    const int fd = vlm::drv::Open(LPFC_DFC_DEVICE, O_RDWR);
    if (fd < 0) {
        std::printf("Unable to open lpfcdfc driver\n");
        std::fflush(stdout);
        return 0;
    }
    s.device = fd;
    int count = 0;
    for (int b = 0; b < LPFC_MAX_BOARDS; ++b) {
        // runcmd looks for the descriptor in this slot, so it must be set before the query; a
        // board that does not answer loses it again below.
        s.fcfd[b] = fd;
        if (Run(b, C_GET_BRDINFO, &boards[b], sizeof(BRDINFO)) == 0) {
            // The top bit of a_offmask means offline. This is the mode IssueMbox and SetBrdEnv go
            // by until SetBrdEnv stores another.
            s.dfc_state[b] = (boards[b].a_offmask & 0x80000000u) != 0 ? DDI_BRD_OFFLINE : DDI_BRD_ONLINE;
            ++count;
        } else {
            s.fcfd[b] = -1;
        }
    }
    return count;
}

int FreeDiagEnv(void) { return 0; }

// The count goes out twice: as the data length that Run checks, and in a_arg12. ReadMem does the
// same.
int ReadPciCfg(int board, void* buffer, uint32_t offset, uint32_t count) {
    return Run(board, C_READ_PCI, buffer, count, [&](dfc_arguments& a) {
        a.a_arg8 = offset;
        a.a_arg12 = count;
    });
}

// For a write the data length is 0 and the count travels in a_arg12 alone, as in WriteMem.
int WritePciCfg(int board, void* buffer, uint32_t offset, uint32_t count) {
    return Run(board, C_WRITE_PCI, buffer, 0, [&](dfc_arguments& a) {
        a.a_arg8 = offset;
        a.a_arg12 = count;
    });
}

int ReadMem(int board, void* buffer, uint32_t offset, uint32_t count) {
    return Run(board, C_READ_MEM, buffer, count, [&](dfc_arguments& a) {
        a.a_arg8 = offset;
        a.a_arg12 = count;
    });
}

int WriteMem(int board, void* buffer, uint32_t offset, uint32_t count) {
    return Run(board, C_WRITE_MEM, buffer, 0, [&](dfc_arguments& a) {
        a.a_arg8 = offset;
        a.a_arg12 = count;
    });
}

int ReadCtlReg(int board, uint32_t* value, uint32_t offset) {
    return Run(board, C_READ_HC, value, 4, [&](dfc_arguments& a) { a.a_arg8 = offset; });
}

int WriteCtlReg(int board, uint32_t* value, uint32_t offset) {
    // The lambda copies the value itself into a_arg12, so a null pointer has to be stopped before
    // Run.
    if (value == nullptr) return 1;
    return Run(board, C_WRITE_HC, value, 0, [&](dfc_arguments& a) {
        a.a_arg8 = offset;
        a.a_arg12 = *value;
    });
}

// Goes through board 0, so that board must have answered InitDiagEnv; otherwise the result is 0.
uint32_t SetDiagEnv(uint32_t flag) {
    uint32_t answer = 0;
    if (Run(0, C_SET_DIAG, &answer, 4, [&](dfc_arguments& a) { a.a_arg8 = flag; }) != 0) return 0;
    return answer;
}

// Returns the mode the driver reports, or 0 for a bad board, an unknown mode, a failed command or
// a wait that ran out. The answer is stored rather than the requested mode, so a query with mode 0
// also updates the stored state.
int SetBrdEnv(int board, int mode) {
    if (!ValidBoard(board)) return 0;
    DfcState& s = State();
    if (mode == DDI_BRD_OFFLINE) {
        uint32_t answer = 0;
        if (!ReadMode(board, answer)) return 0;
        // The board is already offline by our own record, so the request is met. Without this
        // return the loop below would wait for a mode this plug-in itself holds.
        if (s.dfc_state[board] == DDI_BRD_OFFLINE && answer == DDI_BRD_OFFLINE) return DDI_BRD_OFFLINE;
        // Another user has the board in mode 2: wait for it, but not for ever.
        for (unsigned waited = 0; answer == DDI_BRD_OFFLINE; ++waited) {
            // With the limit at 30, a board that stays offline costs 30 one-second sleeps and 31
            // reads, then gives 0 with the stored mode unchanged.
            if (waited == kBoardModeWaitSeconds) return 0;
            s.sleeper(1);
            if (!ReadMode(board, answer)) return 0;
        }
    }
    uint32_t word = 0;
    switch (mode) {
        case DDI_BRD_ONLINE: word = DDI_ONLINE; break;
        case 0: word = DDI_SHOW; break;
        case DDI_BRD_OFFLINE: word = DDI_OFFLINE; break;
        default: return 0;
    }
    uint32_t answer = 0;
    if (Run(board, C_SET_DIAG, &answer, 4, [&](dfc_arguments& a) { a.a_arg8 = word; }) != 0) return 0;
    s.dfc_state[board] = int(answer);
    return int(answer);
}

int IssueMbox(int board, void* mailbox, int inLength, int outLength) {
    if (mailbox == nullptr) return 1;
    auto* bytes = static_cast<uint8_t*>(mailbox);
    // These bytes bring the mailbox status back; clearing them keeps an old value from being taken
    // for a failure below.
    bytes[2] = bytes[3] = 0;
    // A board whose stored mode is online gets 0x20 here; the caller's inLength counts only
    // otherwise.
    const int in = ValidBoard(board) && State().dfc_state[board] == DDI_BRD_ONLINE ? 0x20 : inLength;
    const int rc = Run(board, C_MBOX, mailbox, outLength, [&](dfc_arguments& a) {
        a.a_arg8 = Ptr(mailbox);
        a.a_arg12 = uint32_t(in);
    });
    // Tested before rc, so a non-zero status gives -1 even when the driver call failed too.
    if (bytes[2] != 0 || bytes[3] != 0) return -1;
    return rc;
}

int GetCTInfo(int board, uint32_t did, void* request, int requestLength, void* response, int responseLength) {
    // This length goes into the 16-bit a_len6, which Run does not check.
    if (requestLength < 0 || requestLength >= int(LPFC_MAX_DATA_LENGTH)) return -4;
    // The driver reports through this variable; starting at -4 makes a call that leaves it
    // untouched count as failed. SendCTPassThru takes a positive value as the response length.
    int32_t result = -4;
    const int rc = Run(board, C_CT, response, responseLength, [&](dfc_arguments& a) {
        a.a_len6 = uint16_t(requestLength);
        a.a_arg8 = Ptr(request);
        a.a_arg12 = Ptr(&result);
        a.a_arg16 = did;
    });
    return rc == 0 ? result : -4;
}

int GetLinkInfo(int board, LINKINFO* info) { return OkOrOne(Run(board, C_LINKINFO, info, sizeof *info)); }

int GetIOinfo(int board, IOINFO* info) { return OkOrOne(Run(board, C_IOINFO, info, sizeof *info)); }

int GetNodeInfo(int board, NODEINFO* nodes) {
    if (nodes == nullptr) return 0;
    // No count comes back, so the list ends at the first record whose flag, state and DID are all
    // 0. Zeroing first makes that end certain: three filled records give 3.
    std::memset(nodes, 0, sizeof(NODEINFO) * LPFC_MAX_NODES);
    if (Run(board, C_NODEINFO, nodes, sizeof(NODEINFO) * LPFC_MAX_NODES) != 0) return 0;
    int n = 0;
    while (n < LPFC_MAX_NODES && (nodes[n].a_flag != 0 || nodes[n].a_state != 0 || nodes[n].a_did != 0)) ++n;
    return n;
}

int GetCfgParam(int board, CFGPARAM* params) {
    if (params == nullptr) return 0;
    // Zeroed for the same reason as the nodes: the first empty name ends the list, and a full
    // table gives LPFC_MAX_CFGPARAMS.
    std::memset(params, 0, sizeof(CFGPARAM) * LPFC_MAX_CFGPARAMS);
    if (Run(board, C_GET_CFGPARAM, params, sizeof(CFGPARAM) * LPFC_MAX_CFGPARAMS) != 0) return 0;
    int n = 0;
    while (n < LPFC_MAX_CFGPARAMS && params[n].a_string[0] != '\0') ++n;
    return n;
}

int SetCfgParam(int board, int index, uint32_t value) {
    return OkOrOne(Run(board, C_SET_CFGPARAM, nullptr, 0, [&](dfc_arguments& a) {
        a.a_arg8 = uint32_t(index);
        a.a_arg12 = value;
    }));
}

int ReadFcodeFlash(int board, uint8_t* buffer, uint32_t offset, int count) {
    return FlashBytes(board, C_READ_FCODE, buffer, offset, count, true);
}

int WriteFcodeFlash(int board, uint8_t* buffer, uint32_t offset, int count) {
    return FlashBytes(board, C_WRITE_FCODE, buffer, offset, count, false);
}

int SendElsCmd(int board, uint32_t x, uint32_t y) {
    return OkOrOne(Run(board, C_ELS, nullptr, 0, [&](dfc_arguments& a) {
        // y goes first and x second, the reverse of SetLoadBalance.
        a.a_arg8 = y;
        a.a_arg12 = x;
    }));
}

int SendScsiCmd(int board, const uint8_t* wwn, void* command, int commandLength, void* response,
                uint32_t* responseLength, void* sense, uint32_t* senseLength) {
    return SendRemote(C_SCSI_CMD, board, wwn, command, commandLength, response, responseLength, sense, senseLength);
}

int SendFcpCmd(int board, const uint8_t* wwn, void* command, int commandLength, void* response,
               uint32_t* responseLength, void* sense, uint32_t* senseLength) {
    return SendRemote(C_FCP_CMD, board, wwn, command, commandLength, response, responseLength, sense, senseLength);
}

int SendScsiRead(int board, const uint8_t* wwn, uint16_t lun, uint32_t lba, void* response, uint32_t* responseLength,
                 void* sense, uint32_t* senseLength) {
    return ReadWrite(board, wwn, lun, lba, false, response, responseLength, sense, senseLength);
}

int SendScsiWrite(int board, const uint8_t* wwn, uint16_t lun, uint32_t lba, void* response, uint32_t* responseLength,
                  void* sense, uint32_t* senseLength) {
    return ReadWrite(board, wwn, lun, lba, true, response, responseLength, sense, senseLength);
}

int SetLoadBalance(int board, uint32_t x, uint32_t y) {
    return OkOrOne(Run(board, C_LOADBALANCE, nullptr, 0, [&](dfc_arguments& a) {
        a.a_arg8 = x;
        a.a_arg12 = y;
    }));
}

int RefreshInformation(int board) {
    if (!ValidBoard(board)) return 1;
    uint32_t answer = 0;
    // The old tag goes out and the driver's answer replaces it, but only on success;
    // PortAttributesAt then sends the new one.
    const uint32_t tag = State().dfc_refresh_timer[board];
    if (Run(board, C_HBA_REFRESHINFO, &answer, 4, [&](dfc_arguments& a) { a.a_arg8 = tag; }) != 0) return 1;
    State().dfc_refresh_timer[board] = answer;
    return 0;
}

int GetAdapterAttributes(int board, HBA_ADAPTERATTRIBUTES* attributes) {
    return OkOrOne(Run(board, C_HBA_ADAPTERATTRIBUTES, attributes, sizeof *attributes));
}

int GetAdapterPortAttributes(int board, int port, HBA_PORTATTRIBUTES* attributes) {
    return OkOrOne(Run(board, C_HBA_PORTATTRIBUTES, attributes, sizeof *attributes,
                       [&](dfc_arguments& a) { a.a_arg8 = uint32_t(port); }));
}

int GetPortStatistics(int board, int port, HBA_PORTSTATISTICS* statistics) {
    if (!ValidBoard(board) || statistics == nullptr) return 1;
    if (Run(board, C_HBA_PORTSTATISTICS, statistics, sizeof *statistics,
            [&](dfc_arguments& a) { a.a_arg8 = uint32_t(port); }) != 0)
        return 1;
    // Port -1 skips the subtraction. Turning -1 into 0 in the baseline lets a counter that is not
    // kept still read as -1 later, since -1 minus 0 is -1.
    if (port == -1) {
        // A baseline: counters the adapter does not keep read as all bits set.
        for (int64_t* counter : {&statistics->DumpedFrames, &statistics->LIPCount, &statistics->NOSCount})
            if (*counter == -1) *counter = 0;
        return 0;
    }
    // Both records are walked as arrays of 64-bit counters, which holds only while the structure
    // has no other kind of field. A baseline of 100 and a count of 130 give 30; subtracting
    // unsigned avoids signed overflow.
    const auto* base = reinterpret_cast<const int64_t*>(&State().dfc_rststatistics[board]);
    auto* counters = reinterpret_cast<int64_t*>(statistics);
    for (size_t i = 0; i < sizeof *statistics / sizeof(int64_t); ++i)
        counters[i] = int64_t(uint64_t(counters[i]) - uint64_t(base[i]));
    return 0;
}

int GetDiscoveredPortAttributes(int board, int port, int index, HBA_PORTATTRIBUTES* attributes) {
    return PortAttributesAt(C_HBA_DISCPORTATTRIBUTES, board, port, index, attributes);
}

int GetPortAttributesByWWN(int board, const uint8_t* wwn, HBA_PORTATTRIBUTES* attributes) {
    const int rc = Run(board, C_HBA_WWPNPORTATTRIBUTES, attributes, sizeof *attributes,
                       [&](dfc_arguments& a) { a.a_arg8 = Ptr(wwn); });
    // errno is read as in PortAttributesAt, but here ERANGE stands for an unknown port name.
    if (rc != 0) return errno == ERANGE ? HBA_STATUS_ERROR_ILLEGAL_WWN : HBA_STATUS_ERROR;
    return HBA_STATUS_OK;
}

int GetPortAttributesByIndex(int board, int port, int index, HBA_PORTATTRIBUTES* attributes) {
    return PortAttributesAt(C_HBA_INDEXPORTATTRIBUTES, board, port, index, attributes);
}

int ResetStatistics(int board) {
    if (!ValidBoard(board)) return 1;
    // Port -1 keeps the old baseline from being subtracted from the new one.
    return GetPortStatistics(board, -1, &State().dfc_rststatistics[board]);
}

int SendRNID(int board, const uint8_t* wwn, int nameType, void* response, uint32_t* responseLength) {
    if (responseLength == nullptr) return 1;
    // The driver writes the answered length into this local, so the caller's value changes only on
    // success.
    uint32_t length = *responseLength;
    const int rc = Run(board, C_HBA_RNID, response, *responseLength, [&](dfc_arguments& a) {
        a.a_len6 = uint16_t(nameType);
        a.a_arg8 = Ptr(wwn);
        a.a_arg12 = Ptr(&length);
    });
    if (rc != 0) return 1;
    *responseLength = length;
    return 0;
}

int SetRNIDMgmtInfo(int board, HBA_MGMTINFO* info) {
    return OkOrOne(Run(board, C_HBA_SETMGMTINFO, info, 0, [&](dfc_arguments& a) {
        // The data length is 0 for a set, so the size goes in a_len6.
        a.a_len6 = sizeof *info;
        a.a_arg8 = Ptr(info);
    }));
}

int GetRNIDMgmtInfo(int board, HBA_MGMTINFO* info) {
    return OkOrOne(Run(board, C_HBA_GETMGMTINFO, info, sizeof *info));
}

int GetFcpTargetMapping(int board, HBA_FCPTARGETMAPPING* mapping) {
    if (mapping == nullptr) return HBA_STATUS_ERROR;
    // NumberOfEntries is read before the call and sizes the transfer, so the caller must set it to
    // the entries it has room for.
    return EntryList(C_HBA_FCPTARGETMAPPING, board, mapping, mapping->NumberOfEntries, HBA_FCPSCSIENTRY_SIZE);
}

int GetFcpPersistentBinding(int board, HBA_FCPBINDING* binding) {
    if (binding == nullptr) return HBA_STATUS_ERROR;
    return EntryList(C_HBA_FCPBINDING, board, binding, binding->NumberOfEntries, HBA_FCPBINDINGENTRY_SIZE);
}

int SendCTPassThru(int board, void* request, int requestLength, void* response, uint32_t* responseLength) {
    // Five bytes is the shortest request that contains byte 4, read next.
    if (request == nullptr || responseLength == nullptr || requestLength < 5) return 1;
    const uint8_t server = static_cast<const uint8_t*>(request)[4];
    // A type of 0xFA to 0xFD goes to the well-known address ending in that byte, so 0xFA gives
    // 0xFFFFFA; the others go to the directory server at 0xFFFFFC.
    const uint32_t did = server >= 0xFA && server <= 0xFD ? 0xFFFF00u | server : 0xFFFFFCu;
    const int r = GetCTInfo(board, did, request, requestLength, response, int(*responseLength));
    // An empty answer counts as a failure, like GetCTInfo's negative codes.
    if (r <= 0) return 1;
    *responseLength = uint32_t(r);
    return 0;
}

int GetEventBuffer(int board, HBA_EVENTINFO* events, uint32_t* count) {
    // Cleared first, so a failed call leaves 0 and not the number of an earlier one.
    State().EventMissedCount = 0;
    if (count == nullptr) return 1;
    uint32_t returned = *count;
    uint32_t missed = 0;
    const int rc = Run(board, C_HBA_GETEVENT, events, int64_t(*count) * sizeof(HBA_EVENTINFO), [&](dfc_arguments& a) {
        a.a_arg8 = *count;
        a.a_arg12 = Ptr(&returned);
        a.a_arg16 = Ptr(&missed);
    });
    if (rc != 0) return 1;
    State().EventMissedCount = missed;
    *count = returned;
    return 0;
}

int SendReportLUNs(int board, const uint8_t* wwn, void* response, uint32_t* responseLength, void* sense,
                   uint32_t* senseLength) {
    if (responseLength == nullptr) return 1;
    FCP_CMND fcp = ScsiFcp(nullptr, FCP_CNTL_READ_DATA, *responseLength);
    // 0xA0 is REPORT LUNS, with its allocation length in CDB bytes 6 to 9.
    fcp.fcpCdb[0] = 0xA0;
    PutBe(&fcp.fcpCdb[6], *responseLength, 4);
    return SendScsiBlock(board, wwn, fcp, response, responseLength, sense, senseLength);
}

int SendReadCapacity(int board, const uint8_t* wwn, const uint8_t* lun, void* response, uint32_t* responseLength,
                     void* sense, uint32_t* senseLength) {
    if (responseLength == nullptr) return 1;
    FCP_CMND fcp = ScsiFcp(lun, FCP_CNTL_READ_DATA, *responseLength);
    // READ CAPACITY(10) has no length field in its CDB; the response size is told by fcpDl alone.
    fcp.fcpCdb[0] = 0x25;
    return SendScsiBlock(board, wwn, fcp, response, responseLength, sense, senseLength);
}

int SendScsiInquiry(int board, const uint8_t* wwn, const uint8_t* lun, int evpd, int pageCode, void* response,
                    uint32_t* responseLength, void* sense, uint32_t* senseLength) {
    if (responseLength == nullptr) return 1;
    FCP_CMND fcp = ScsiFcp(lun, FCP_CNTL_READ_DATA, *responseLength);
    fcp.fcpCdb[0] = 0x12;
    fcp.fcpCdb[1] = uint8_t(evpd);
    // The standard allows a page code only together with EVPD, so without it byte 2 stays 0.
    if (evpd != 0) fcp.fcpCdb[2] = uint8_t(pageCode);
    fcp.fcpCdb[4] = uint8_t(*responseLength);
    return SendScsiBlock(board, wwn, fcp, response, responseLength, sense, senseLength);
}

}  // extern "C"
