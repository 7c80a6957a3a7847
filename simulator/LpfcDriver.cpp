// The diagnostic commands of the lpfc driver as the Emulex plug-in uses them.
#include "LpfcDriver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ControllerModel.h"
#include "Faults.h"
#include "fc/Fcp.h"
#include "lpfc/LpfcDfc.h"

namespace vlmsim {
namespace {

// One diagnostic command on its way through the driver. LpfcIoctl checks the request and builds
// this, Serve picks the answer by command code and hands the SCSI commands to Fcp, and both leave
// their result in `out`. The references point at the caller's structures and the live machine, so
// changes to the adapter take effect at once; the adapter list must not be resized while a Call
// exists.
struct Call {
    Machine& m;
    dfc_command& d;
    dfc_arguments& a;
    FcAdapter& adapter;
    DriverCall out;
    std::string extra;  // what the journal adds for FCP commands

    uint8_t* Data() const { return static_cast<uint8_t*>(d.c_data); }
    size_t Length() const { return d.c_datalen; }
    // The answer record into the data buffer, as much as was asked for.
    void Give(const void* record, size_t size) {
        // A null buffer is no error here. A short buffer gets the start of the record and a longer
        // one is cleared behind it: with 4 bytes asked of an 8-byte record, the first 4 are
        // copied.
        if (Data() == nullptr) return;
        const size_t n = std::min(Length(), size);
        std::memcpy(Data(), record, n);
        if (Length() > n) std::memset(Data() + n, 0, Length() - n);
    }
    void Fill() {
        if (Data() != nullptr) std::memset(Data(), 0, Length());
    }
    // Records the errno without ending the command; the callers return right after it. Data
    // already stored for the caller stays there.
    void Fail(int error) {
        out.result = -1;
        out.error = error;
    }
};

// Prints up to 64 bits without leading zeros; 0x, sixteen digits and the terminator fit in the 24
// bytes.
std::string Hex32(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

// Which argument words carry a pointer, per code: a8, a12, a16.
uint8_t PointerArgs(uint16_t code) {
    // The result is a bit mask: 1 for a8, 2 for a12, 4 for a16, so 6 marks the last two. It serves
    // the journal, which prints "*" for a pointer because an address may differ from run to run. A
    // code with a new pointer argument needs an entry here.
    switch (code) {
        case C_MBOX: return 1;
        case C_CT: return 3;
        case C_SCSI_CMD:
        case C_FCP_CMD: return 7;
        case C_HBA_WWPNPORTATTRIBUTES: return 1;
        case C_HBA_RNID: return 3;
        case C_HBA_SETMGMTINFO: return 1;
        case C_HBA_GETEVENT: return 6;
        default: return 0;
    }
}

std::string Arg(uint64_t v, bool pointer) { return pointer ? "*" : Hex32(v); }

HBA_PORTATTRIBUTES PortOf(const Bytes& node, const Bytes& port, uint32_t id, uint32_t discovered) {
    HBA_PORTATTRIBUTES p{};
    // Both names must hold at least 8 bytes, as that many are copied without a check.
    std::memcpy(p.NodeWWN, node.data(), 8);
    std::memcpy(p.PortWWN, port.data(), 8);
    p.PortFcId = id;
    p.PortType = 5;   // N_Port
    p.PortState = 2;  // online
    p.PortSupportedClassofService = 8;
    p.PortSupportedSpeed = 3;
    p.PortSpeed = 2;
    p.PortMaxFrameSize = 2048;
    p.NumberofDiscoveredPorts = discovered;
    return p;
}

// A discovered port reports no discovered ports of its own, hence the zero.
HBA_PORTATTRIBUTES NodePort(const FcNode& n) { return PortOf(n.node_wwn, n.port_wwn, n.did, 0); }

// Both limits are inclusive, and `fallback` is reported as the default and as the current value
// until one has been set.
struct Param {
    const char* name;
    uint32_t low, high, fallback;
};
// The position in this table is the parameter's number in C_SET_CFGPARAM and its key in the
// adapter's `params`, so reordering the entries would attach stored values to other parameters.
const Param kParams[] = {
    {"log-verbose", 0, 0xFFFF, 0}, {"lun-queue-depth", 1, 128, 30}, {"nodev-tmo", 0, 255, 30}, {"topology", 0, 6, 0}};

// Runs one SCSI command at the port whose name the caller supplies. The a8 word points to the
// command, a12 to the sense or response area of `a_len4` bytes, and a16 to a block that holds the
// port name on entry and two result counts on return.
void Fcp(Call& c, int64_t now, const std::string& holder) {
    auto* fcp = reinterpret_cast<FCP_CMND*>(uintptr_t(c.a.a_arg8));
    auto* sense = reinterpret_cast<uint8_t*>(uintptr_t(c.a.a_arg12));
    auto* block = reinterpret_cast<uint8_t*>(uintptr_t(c.a.a_arg16));
    // The response area may be null if its stated length is zero, because every copy into it below
    // is skipped for length zero.
    if (fcp == nullptr || block == nullptr || c.a.a_len6 < sizeof(FCP_CMND) || (sense == nullptr && c.a.a_len4 != 0))
        return c.Fail(EFAULT);
    // The name is copied now because the same 8 bytes are overwritten with the counts at the end.
    const Bytes wwn(block, block + 8);
    char head[160];
    std::snprintf(head, sizeof head, " wwn=%s lun=%s cdb=%s dl=%u", Hex(wwn).c_str(), Hex(fcp->fcpLunMsl, 8).c_str(),
                  Hex(fcp->fcpCdb, 16).c_str(), GetBe32(fcp->fcpDl));
    // Stored before the node lookup, so a command for an unknown port is still described in the
    // journal.
    c.extra = head;
    const int node = FindFcNode(c.adapter, wwn);
    if (node < 0) return c.Fail(ENXIO);

    Command command;
    std::memcpy(command.cdb, fcp->fcpCdb, sizeof command.cdb);
    command.cdb_len = sizeof command.cdb;
    // Any control value other than plain read or plain write, including both at once, counts as no
    // transfer.
    command.direction = fcp->fcpCntl3 == FCP_CNTL_READ_DATA    ? kXferRead
                        : fcp->fcpCntl3 == FCP_CNTL_WRITE_DATA ? kXferWrite
                                                               : kXferNone;
    command.data = c.Data();
    command.length = c.Data() != nullptr ? c.Length() : 0;
    bool changed = false;
    // The first two bytes of the FCP LUN select the unit; ExecuteAtNode translates them into the
    // controller model's addressing.
    const Outcome o =
        ExecuteAtNode(c.m, c.a.a_board, node, fcp->fcpLunMsl[0], fcp->fcpLunMsl[1], command, now, holder, changed);
    c.out.changed = c.out.changed || changed;

    // Reported as all or nothing: a 4096-byte buffer gives 4096 on good status and 0 on any other.
    const uint32_t transferred = o.scsi_status == kScsiGood ? uint32_t(command.length) : 0;
    uint32_t senseLength = 0;
    // C_FCP_CMD returns a whole FCP response with the status and sense inside it, while C_SCSI_CMD
    // returns bare sense bytes. Both are cut to `a_len4`, and the count reported is what was
    // copied: 18 sense bytes into room for 14 report 14.
    if (c.d.c_cmd == C_FCP_CMD) {
        FCP_RSP rsp{};
        rsp.rspStatus3 = o.scsi_status;
        if (!o.sense.empty()) {
            rsp.rspStatus2 = FCP_SNS_LEN_VALID;
            rsp.rspSnsLen = uint32_t(std::min<size_t>(o.sense.size(), sizeof rsp.rspSnsInfo));
            std::memcpy(rsp.rspSnsInfo, o.sense.data(), rsp.rspSnsLen);
        }
        senseLength = std::min<uint32_t>(c.a.a_len4, sizeof rsp);
        if (senseLength != 0) std::memcpy(sense, &rsp, senseLength);
    } else {
        senseLength = uint32_t(std::min<size_t>(c.a.a_len4, o.sense.size()));
        if (senseLength != 0) std::memcpy(sense, o.sense.data(), senseLength);
    }
    PutLe32(block, transferred);
    PutLe32(block + 4, senseLength);
    char tail[64];
    std::snprintf(tail, sizeof tail, " status=0x%02X sense=%s", o.scsi_status, Hex(o.sense).c_str());
    c.extra += tail;
    // The two commands differ in how they report a bad status. C_SCSI_CMD fails with EIO, though
    // its sense and counts are already stored; C_FCP_CMD succeeds and leaves the status to be read
    // from the response.
    if (c.d.c_cmd == C_SCSI_CMD && o.scsi_status != kScsiGood) c.Fail(EIO);
}

void Serve(Call& c, int64_t now, const std::string& holder) {
    FcAdapter& ad = c.adapter;
    const int board = c.a.a_board;
    switch (c.d.c_cmd) {
        case C_GET_BRDINFO: {
            BRDINFO info{};
            info.a_busid = uint32_t(ad.pci_bus);
            info.a_devid = uint32_t(ad.pci_devfn);
            // The device id takes the upper half and the vendor id the lower: device 0x1234 with
            // vendor 0xABCD gives 0x1234ABCD.
            info.a_pci = uint32_t(ad.device) << 16 | ad.vendor;
            // The top bit reports the offline state, which C_SET_DIAG stores as mode 2.
            info.a_offmask = ad.mode == 2 ? 0x80000000u : 0;
            std::snprintf(reinterpret_cast<char*>(info.a_drvrid), sizeof info.a_drvrid, "lpfc");
            std::snprintf(reinterpret_cast<char*>(info.a_fwname), sizeof info.a_fwname, "board %d", board);
            return c.Give(&info, sizeof info);
        }
        case C_SET_DIAG: {
            if (c.a.a_arg8 == DDI_ONLINE || c.a.a_arg8 == DDI_OFFLINE) {
                const int mode = c.a.a_arg8 == DDI_ONLINE ? 1 : 2;
                // Compared before the assignment, so setting the mode already in force does not
                // mark the machine as changed.
                c.out.changed = mode != ad.mode;
                ad.mode = mode;
            } else if (c.a.a_arg8 != DDI_SHOW) {
                return c.Fail(EINVAL);
            }
            // All three accepted arguments answer with the mode now in force, so DDI_SHOW is a
            // plain query.
            const uint32_t answer = uint32_t(ad.mode);
            return c.Give(&answer, sizeof answer);
        }
        case C_READ_PCI: {
            uint8_t header[256] = {};
            FcPciHeader(c.m, ad.pci_bus, ad.pci_devfn, header);
            std::memset(header + VLMSIM_PCI_HEADER_SIZE, 0, sizeof header - VLMSIM_PCI_HEADER_SIZE);
            // The offset is checked before it is subtracted, as a larger one would wrap the
            // remaining size. Offset 44 leaves 212 bytes to give.
            if (c.a.a_arg8 >= sizeof header) return c.Fail(EINVAL);
            return c.Give(header + c.a.a_arg8, sizeof header - size_t(c.a.a_arg8));
        }
        case C_NODEINFO: {
            // Three nodes make four entries. A buffer too short for the list cuts it, and then the
            // end marker may be missing.
            std::vector<NODEINFO> list(ad.nodes.size() + 1, NODEINFO{});  // an all-zero entry ends it
            for (size_t i = 0; i < ad.nodes.size(); ++i) {
                const FcNode& n = ad.nodes[i];
                list[i].a_flag = n.flag;
                list[i].a_state = n.state;
                list[i].a_did = n.did;
                std::memcpy(list[i].a_wwpn, n.port_wwn.data(), 8);
                std::memcpy(list[i].a_wwnn, n.node_wwn.data(), 8);
                list[i].a_targetid = n.target_id;
            }
            return c.Give(list.data(), list.size() * sizeof(NODEINFO));
        }
        case C_GET_CFGPARAM: {
            // One extra zero entry ends this list too, so its length follows the table.
            std::vector<CFGPARAM> list(std::size(kParams) + 1, CFGPARAM{});
            for (size_t i = 0; i < std::size(kParams); ++i) {
                std::snprintf(list[i].a_string, sizeof list[i].a_string, "%s", kParams[i].name);
                list[i].a_low = kParams[i].low;
                list[i].a_hi = kParams[i].high;
                list[i].a_default = kParams[i].fallback;
                const auto it = ad.params.find(int(i));
                list[i].a_current = it != ad.params.end() ? it->second : kParams[i].fallback;
            }
            return c.Give(list.data(), list.size() * sizeof(CFGPARAM));
        }
        case C_SET_CFGPARAM: {
            const uint64_t index = c.a.a_arg8;
            // The index test comes first because the limits are read from the table with it. For
            // parameter 1 the values 1 to 128 pass and 0 is refused.
            if (index >= std::size(kParams) || c.a.a_arg12 < kParams[index].low || c.a.a_arg12 > kParams[index].high)
                return c.Fail(EINVAL);
            ad.params[int(index)] = uint32_t(c.a.a_arg12);
            c.out.changed = true;
            return;
        }
        case C_READ_FCODE:
            // One byte is read per call, at the offset in a8; an offset equal to the image size is
            // already outside it.
            if (c.a.a_arg8 >= ad.fcode.size() || c.Data() == nullptr) return c.Fail(EINVAL);
            return c.Give(&ad.fcode[size_t(c.a.a_arg8)], 1);
        case C_WRITE_FCODE:
            if (c.a.a_arg8 >= ad.fcode.size() || c.Data() == nullptr) return c.Fail(EINVAL);
            ad.fcode[size_t(c.a.a_arg8)] = c.Data()[0];
            c.out.changed = true;
            return;
        case C_HBA_REFRESHINFO: {
            // The new tag is the caller's own plus one, so it always differs from the one passed
            // in.
            const uint32_t tag = uint32_t(c.a.a_arg8 + 1);
            return c.Give(&tag, sizeof tag);
        }
        case C_CT: {
            auto* result = reinterpret_cast<int32_t*>(uintptr_t(c.a.a_arg12));
            if (result == nullptr) return c.Fail(EFAULT);
            // No reply content is modelled: the answer is all zeros, and the a12 result claims the
            // full buffer length.
            c.Fill();
            *result = int32_t(c.Length());
            return;
        }
        case C_HBA_ADAPTERATTRIBUTES: {
            HBA_ADAPTERATTRIBUTES attributes{};
            std::memcpy(attributes.NodeWWN, ad.node_wwn.data(), 8);
            std::snprintf(attributes.DriverName, sizeof attributes.DriverName, "lpfc");
            attributes.NumberOfPorts = 1;
            return c.Give(&attributes, sizeof attributes);
        }
        case C_HBA_PORTATTRIBUTES: {
            // Each adapter has a single port, so index 0 is the one accepted, in line with the
            // port count reported in the adapter attributes.
            if (c.a.a_arg8 != 0) return c.Fail(ERANGE);
            const HBA_PORTATTRIBUTES p = PortOf(ad.node_wwn, ad.port_wwn, ad.port_id, uint32_t(ad.nodes.size()));
            return c.Give(&p, sizeof p);
        }
        case C_HBA_DISCPORTATTRIBUTES:
        case C_HBA_INDEXPORTATTRIBUTES: {
            // Here a8 is the adapter's port and a12 the position in its node list, the same order
            // in which C_NODEINFO lists them.
            if (c.a.a_arg8 != 0 || c.a.a_arg12 >= ad.nodes.size()) return c.Fail(ERANGE);
            const HBA_PORTATTRIBUTES p = NodePort(ad.nodes[size_t(c.a.a_arg12)]);
            return c.Give(&p, sizeof p);
        }
        case C_HBA_WWPNPORTATTRIBUTES: {
            const auto* name = reinterpret_cast<const uint8_t*>(uintptr_t(c.a.a_arg8));
            if (name == nullptr) return c.Fail(EFAULT);
            // The a8 word points to an 8-byte port name, which is compared in full; the first node
            // that matches answers.
            const Bytes wwn(name, name + 8);
            for (const FcNode& n : ad.nodes)
                if (n.port_wwn == wwn) {
                    const HBA_PORTATTRIBUTES p = NodePort(n);
                    return c.Give(&p, sizeof p);
                }
            return c.Fail(ERANGE);
        }
        case C_HBA_PORTSTATISTICS: {
            // Counters since the adapter started; a reset is the caller's baseline.
            HBA_PORTSTATISTICS s{};
            // Filling the record as an array relies on it consisting of 64-bit counters alone.
            // Values depend on position and board, so they repeat from call to call: the third
            // counter of board 2 is 1000 * 3 + 2 = 3002.
            auto* counters = reinterpret_cast<int64_t*>(&s);
            for (size_t i = 0; i < sizeof s / sizeof(int64_t); ++i) counters[i] = int64_t(1000 * (i + 1) + board);
            return c.Give(&s, sizeof s);
        }
        case C_HBA_GETMGMTINFO: {
            HBA_MGMTINFO info{};
            std::memcpy(info.wwn, ad.node_wwn.data(), 8);
            return c.Give(&info, sizeof info);
        }
        case C_HBA_GETEVENT: {
            auto* returned = reinterpret_cast<uint32_t*>(uintptr_t(c.a.a_arg12));
            auto* missed = reinterpret_cast<uint32_t*>(uintptr_t(c.a.a_arg16));
            if (returned == nullptr || missed == nullptr) return c.Fail(EFAULT);
            // No events are ever pending: the buffer is cleared and both counts are zero.
            c.Fill();
            *returned = 0;
            *missed = 0;
            return;
        }
        case C_SCSI_CMD:
        case C_FCP_CMD: return Fcp(c, now, holder);
        // These commands are accepted without being modelled. They succeed with a cleared data
        // buffer, and the write commands among them leave the machine unchanged.
        case C_WRITE_PCI:
        case C_WRITE_MEM:
        case C_WRITE_HC:
        case C_ELS:
        case C_LOADBALANCE:
        case C_HBA_SETMGMTINFO:
        case C_READ_MEM:
        case C_READ_HC:
        case C_MBOX:
        case C_LINKINFO:
        case C_IOINFO:
        case C_HBA_RNID:
        case C_HBA_FCPTARGETMAPPING:
        case C_HBA_FCPBINDING: return c.Fill();
        default: return c.Fail(EINVAL);
    }
}

// True when the bus is the secondary side of a bridge. AddFcRoutes uses it to leave out adapters
// that do not sit directly on a root bus.
bool Behind(const Machine& m, int bus) {
    return std::any_of(m.bridges.begin(), m.bridges.end(), [&](const Bridge& b) { return b.secondary == bus; });
}

// The FCP LUN as the controller model addresses its own units: 0/0 the
// controller, bus + 1 and target a drive, 0x40 and the number a logical drive.
void ModelLun(uint8_t b0, uint8_t b1, uint8_t lun[8]) {
    std::memset(lun, 0, 8);
    // A first byte of zero means the controller whatever the second byte holds. Otherwise 1 and 3
    // give lun[7] = 1 and lun[6] = 3, and 0x40 and 2 give lun[0] = 2 and lun[3] = 0x40.
    if (b0 == 0) return;
    if (b0 == 0x40) {
        lun[0] = b1;
        lun[3] = 0x40;
    } else if (b0 < 0x40) {
        lun[7] = b0;
        lun[6] = b1;
    } else {
        std::memset(lun, 0xFF, 8);  // nothing answers there
    }
}

}  // namespace

int FindFcNode(const FcAdapter& adapter, const Bytes& wwn) {
    // A node without a device behind it is passed over even if its name matches, so Fcp answers
    // ENXIO for it.
    for (size_t i = 0; i < adapter.nodes.size(); ++i)
        if (adapter.nodes[i].port_wwn == wwn && adapter.nodes[i].kind != FcNode::Kind::kNone) return int(i);
    return -1;
}

// Both indexes are used unchecked, so the caller must have validated the adapter and found the
// node. `changed` is only ever raised here, never cleared, and collects changes from the fault
// lookup and from the command.
Outcome ExecuteAtNode(Machine& m, int adapter, int node, uint8_t lun0, uint8_t lun1, Command& command, int64_t now,
                      const std::string& holder, bool& changed) {
    FcNode& n = m.adapters[size_t(adapter)].nodes[size_t(node)];
    Outcome o;
    if (n.kind == FcNode::Kind::kSwitch) {
        // The switch module answers INQUIRY, and READ/WRITE BUFFER when it has a
        // configuration.
        const uint8_t none[8] = {};
        const uint8_t op = command.cdb[0];
        // The LUN asked for plays no part at a switch; its commands run at the all-zero address. A
        // refused opcode does not reach the fault lookup, so it cannot use up a planned fault.
        if (op == 0x12 || (n.device.switch_config && (op == 0x3B || op == 0x3C))) {
            const auto fault = TakeNodeFault(m, adapter, node, Resolve(n.device, none), command, changed);
            o = Answer(fault, [&] { return ExecuteShared(n.device, none, command, now, holder); });
            changed = changed || o.changed;
        } else {
            o = Outcome::Check(sense::kIllegalRequest, sense::kInvalidOpcode, 0);
        }
    } else {
        uint8_t lun[8];
        ModelLun(lun0, lun1, lun);
        const Addressee to = Resolve(n.device, lun);
        const auto fault = TakeNodeFault(m, adapter, node, to, command, changed);
        o = Answer(fault, [&] { return ExecuteShared(n.device, lun, command, now, holder); });
        changed = changed || o.changed;
    }
    // A BMIC command the controller refuses comes back as check condition.
    if (o.command_status != kCmdSuccess && o.scsi_status == kScsiGood)
        o = Outcome::Check(sense::kIllegalRequest, sense::kInvalidOpcode, 0);
    return o;
}

bool IsLpfcDevice(const char* path) { return path != nullptr && std::strcmp(path, LPFC_DFC_DEVICE) == 0; }

int LpfcOpenError(const Machine& m) {
    const bool any =
        std::any_of(m.adapters.begin(), m.adapters.end(), [](const FcAdapter& a) { return !a.absent && a.Lpfc(); });
    return any ? 0 : ENOENT;  // the driver is not loaded
}

DriverCall LpfcIoctl(Machine& m, unsigned long request, void* arg, int64_t now, const std::string& holder) {
    DriverCall out;
    auto* d = static_cast<dfc_command*>(arg);
    std::string text = "ioctl node=" LPFC_DFC_DEVICE " request=" + std::to_string(request);
    // `text` is captured by reference, so a failure is journaled with whatever has been gathered
    // by then: the request number alone for a null argument, the full argument list for later
    // checks.
    auto fail = [&](int error) {
        out.journal = text;
        return Fail(out, error);
    };
    if (d == nullptr || d->c_args == nullptr) return fail(EFAULT);
    dfc_arguments& a = *d->c_args;
    const uint8_t pointers = PointerArgs(d->c_cmd);
    text += " code=" + Hex32(d->c_cmd) + " board=" + std::to_string(a.a_board) +
            " datalen=" + std::to_string(d->c_datalen) + " len4=" + std::to_string(a.a_len4) +
            " len6=" + std::to_string(a.a_len6) + " a8=" + Arg(a.a_arg8, pointers & 1) +
            " a12=" + Arg(a.a_arg12, pointers & 2) + " a16=" + Arg(a.a_arg16, pointers & 4);
    // The ioctl number is the board number and has to agree with the one in the arguments.
    if (request != a.a_board || d->c_arglen != sizeof(dfc_arguments)) return fail(EINVAL);
    // The driver's length is a signed 16-bit number.
    if (d->c_datalen >= LPFC_MAX_DATA_LENGTH) return fail(EINVAL);
    if (d->c_data == nullptr && d->c_datalen != 0) return fail(EFAULT);
    // The bounds are tested before the adapter is indexed, and the order of these conditions must
    // stay so. An adapter of another driver keeps its place in the numbering but answers ENODEV.
    if (a.a_board >= LPFC_MAX_BOARDS || a.a_board >= m.adapters.size() || m.adapters[a.a_board].absent ||
        !m.adapters[a.a_board].Lpfc())
        return fail(ENODEV);
    Call c{m, *d, a, m.adapters[a.a_board], {}, {}};
    Serve(c, now, holder);
    // The whole result is copied first, since it would otherwise overwrite the journal text
    // assembled next.
    out = c.out;
    out.journal = text + c.extra + " result=" + std::to_string(out.result) +
                  (out.result < 0 ? " errno=" + std::to_string(out.error) : "");
    return out;
}

void AddFcRoutes(const Machine& m, std::vector<VlmSimPciRoute>& routes) {
    for (const FcAdapter& a : m.adapters)
        if (!a.absent && !Behind(m, a.pci_bus))
            routes.push_back({uint8_t(a.pci_bus), uint8_t(a.pci_devfn & 0xF8), uint8_t(a.slot), 0});
}

// Builds the configuration header of the adapter at exactly this bus, device and function. If
// there is none it returns false and leaves the buffer untouched. The buffer must reach past
// offset 61, the last byte set.
bool FcPciHeader(const Machine& m, int bus, int devfn, uint8_t header[VLMSIM_PCI_HEADER_SIZE]) {
    for (const FcAdapter& a : m.adapters) {
        if (a.absent || a.pci_bus != bus || a.pci_devfn != devfn) continue;
        std::memset(header, 0, VLMSIM_PCI_HEADER_SIZE);
        PutLe16(&header[0], a.vendor);
        PutLe16(&header[2], a.device);
        PutLe16(&header[4], 0x0147);
        // The 24-bit class code is stored lowest byte first: 0x0C0400 becomes 00, 04, 0C.
        header[9] = uint8_t(a.class_code);
        header[10] = uint8_t(a.class_code >> 8);
        header[11] = uint8_t(a.class_code >> 16);
        // The upper half of `subsystem` is the subsystem vendor id, which precedes the subsystem
        // id in the header.
        PutLe16(&header[44], a.subsystem >> 16);
        PutLe16(&header[46], a.subsystem & 0xFFFF);
        header[61] = 1;
        return true;
    }
    return false;
}

}  // namespace vlmsim
