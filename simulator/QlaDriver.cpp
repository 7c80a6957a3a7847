// The external ioctls of the qla2x00 driver family as the QLogic plug-in uses them.
#include "QlaDriver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ControllerModel.h"
#include "LpfcDriver.h"
#include "qlogic/QlExtIoctl.h"

namespace vlmsim {
namespace {

// ParseQlaNode recognises the nodes of these names; an adapter in the machine is matched by
// comparing its driver field with the same spelling.
const char* const kDrivers[] = {"qla2x00", "qla2200", "qla2300"};

// One request on its way through Serve. The header h is the caller's own and is answered in place,
// while extra gathers text for the journal. A request can go wrong in two ways: Fail makes the
// ioctl itself return -1 with an errno, whereas a status in h leaves the ioctl successful and
// tells the caller through the header.
struct Call {
    Machine& m;
    EXT_IOCTL& h;
    int adapter;  // index in the machine
    std::string extra;
    DriverCall out;

    FcAdapter& Adapter() const { return m.adapters[size_t(adapter)]; }
    // The header carries addresses as integers; they are used directly as pointers in this
    // process.
    uint8_t* Response() const { return reinterpret_cast<uint8_t*>(uintptr_t(h.ResponseAdr)); }
    void Fail(int error) {
        out.result = -1;
        out.error = error;
    }
    // The record into the answer buffer; a buffer too small for it is refused.
    void Give(const void* record, size_t size) {
        if (Response() == nullptr) return Fail(EFAULT);
        // ResponseLen is the buffer's capacity on the way in and the number of bytes written on
        // the way out. A refused buffer leaves it as the caller set it.
        if (h.ResponseLen < size) {
            h.Status = EXT_STATUS_INVALID_PARAM;
            return;
        }
        std::memcpy(Response(), record, size);
        h.ResponseLen = uint32_t(size);
        h.Status = EXT_STATUS_OK;
    }
};

std::string RequestName(unsigned long request) {
    switch (request) {
        case EXT_CC_QUERY: return "EXT_CC_QUERY";
        case EXT_CC_REG_AEN: return "EXT_CC_REG_AEN";
        case EXT_CC_GET_AEN: return "EXT_CC_GET_AEN";
        case EXT_CC_SEND_SCSI_PASSTHRU: return "EXT_CC_SEND_SCSI_PASSTHRU";
        case EXT_CC_GET_STATISTICS: return "EXT_CC_GET_STATISTICS";
        case EXT_CC_GET_NVRAM: return "EXT_CC_GET_NVRAM";
        case EXT_CC_SETINSTANCE: return "EXT_CC_SETINSTANCE";
        case EXT_CC_STARTIOCTL: return "EXT_CC_STARTIOCTL";
        default: {
            // Room for 0x, the 16 digits of a 64-bit request and the terminator, 19 characters in
            // all.
            char text[24];
            std::snprintf(text, sizeof text, "0x%lX", request);
            return text;
        }
    }
}

// Zero-fills the field and cuts the text to size - 1, so the result is terminated: 20 characters
// into a field of 16 leave 15 and a zero. The size must be at least 1, or size - 1 wraps.
void Text(uint8_t* out, size_t size, const std::string& text) {
    std::memset(out, 0, size);
    std::memcpy(out, text.data(), std::min(text.size(), size - 1));
}

// Byte 0 reserved, then domain, area and port.
void PutId(uint8_t id[4], uint32_t address) {
    id[0] = 0;
    // Address 0x0102EF becomes the bytes 00 01 02 EF.
    id[1] = uint8_t(address >> 16);
    id[2] = uint8_t(address >> 8);
    id[3] = uint8_t(address);
}

// Instances run from 0 to this count less one. The test for which adapters count must stay the
// same as in QlaAdapterIndex, or a caller would be told of instances that cannot be selected.
int InstanceCount(const Machine& m, const std::string& driver) {
    return int(std::count_if(m.adapters.begin(), m.adapters.end(),
                             [&](const FcAdapter& a) { return !a.absent && a.driver == driver; }));
}

// Each record starts zeroed, so fields not set here read as 0, and goes out through Give, which
// checks the buffer. The name copies take exactly eight bytes and the serial number four, so the
// machine must hold those at full length.
void Query(Call& c) {
    const FcAdapter& a = c.Adapter();
    const QlaAdapter& q = a.qla;
    switch (c.h.SubCode) {
        case EXT_SC_QUERY_HBA_NODE: {
            EXT_HBA_NODE node{};
            std::memcpy(node.WWNN, a.node_wwn.data(), 8);
            Text(node.Manufacturer, sizeof node.Manufacturer, q.manufacturer);
            Text(node.Model, sizeof node.Model, q.model);
            std::memcpy(node.SerialNum, q.serial.data(), 4);
            Text(node.DriverVersion, sizeof node.DriverVersion, q.driver_version);
            Text(node.FWVersion, sizeof node.FWVersion, q.firmware);
            Text(node.OptRomVersion, sizeof node.OptRomVersion, q.option_rom);
            node.PortCount = 1;
            return c.Give(&node, sizeof node);
        }
        case EXT_SC_QUERY_HBA_PORT: {
            EXT_HBA_PORT port{};
            std::memcpy(port.WWPN, a.port_wwn.data(), 8);
            PutId(port.Id, a.port_id);
            port.State = uint16_t(q.port_state);
            port.Mode = uint16_t(q.port_mode);
            // Every node counts both as a port and as a target, and both discovery queries below
            // index the same list, so either count is the bound for their index.
            port.DiscPortCount = uint16_t(a.nodes.size());
            port.DiscTargetCount = uint16_t(a.nodes.size());
            port.PortSupportedFC4Types = uint8_t(q.fc4_supported);
            port.PortActiveFC4Types = uint8_t(q.fc4_active);
            port.PortSupportedSpeed = uint8_t(q.supported_speed);
            port.PortSpeed = uint8_t(q.speed);
            return c.Give(&port, sizeof port);
        }
        case EXT_SC_QUERY_DISC_PORT:
        case EXT_SC_QUERY_DISC_TGT: {
            // Here Instance is an index into the adapter's nodes, not an adapter number as in
            // EXT_CC_SETINSTANCE. It is noted before the range check so that the journal shows a
            // refused index too.
            c.extra += " index=" + std::to_string(c.h.Instance);
            if (c.h.Instance >= a.nodes.size()) {
                c.h.Status = EXT_STATUS_DEV_NOT_FOUND;
                return;
            }
            const FcNode& n = a.nodes[c.h.Instance];
            if (c.h.SubCode == EXT_SC_QUERY_DISC_PORT) {
                EXT_DISC_PORT port{};
                std::memcpy(port.WWNN, n.node_wwn.data(), 8);
                std::memcpy(port.WWPN, n.port_wwn.data(), 8);
                PutId(port.Id, n.did);
                port.Type = n.port_type;
                port.TargetId = uint16_t(n.target_id);
                port.LoopID = n.loop_id;
                return c.Give(&port, sizeof port);
            }
            EXT_DISC_TARGET target{};
            std::memcpy(target.WWNN, n.node_wwn.data(), 8);
            std::memcpy(target.WWPN, n.port_wwn.data(), 8);
            PutId(target.Id, n.did);
            target.Type = n.port_type;
            target.TargetId = uint16_t(n.target_id);
            target.LoopID = n.loop_id;
            return c.Give(&target, sizeof target);
        }
        case EXT_SC_QUERY_CHIP: {
            EXT_CHIP chip{};
            chip.VendorId = a.vendor;
            chip.DeviceId = a.device;
            // The subsystem holds the vendor in its upper half: 0x12345678 gives vendor 0x1234 and
            // system 0x5678.
            chip.SubVendorId = uint16_t(a.subsystem >> 16);
            chip.SubSystemId = uint16_t(a.subsystem);
            chip.PciBusNumber = uint16_t(a.pci_bus);
            chip.PciDevFunc = uint16_t(a.pci_devfn);
            return c.Give(&chip, sizeof chip);
        }
        default: c.h.Status = EXT_STATUS_UNSUPPORTED_SUBCODE;
    }
}

// Sends one SCSI command to the node with the given port name. The request record is also an
// output: the sense data goes back in it, while the data goes through the response buffer of the
// header.
void Passthru(Call& c, int64_t now, const std::string& holder) {
    auto* p = reinterpret_cast<EXT_FC_SCSI_PASSTHRU*>(uintptr_t(c.h.RequestAdr));
    // The length is checked before the first field is read, and a record that is missing or short
    // fails the ioctl itself.
    if (p == nullptr || c.h.RequestLen < sizeof *p) return c.Fail(EFAULT);
    if (c.h.SubCode != EXT_SC_SEND_FC_SCSI_PASSTHRU || p->DestType != EXT_DEF_DESTTYPE_WWPN ||
        p->CdbLength > sizeof p->Cdb) {
        c.h.Status = EXT_STATUS_INVALID_PARAM;
        return;
    }
    const Bytes wwn(p->DestWWN, p->DestWWN + 8);
    // The high byte of Lun comes first: 0x0102 gives lun0 01 and lun1 02.
    const uint8_t lun0 = uint8_t(p->Lun >> 8), lun1 = uint8_t(p->Lun);
    char head[160];
    std::snprintf(head, sizeof head, " wwn=%s lun=%02X%02X cdb=%s dir=%d", Hex(wwn).c_str(), lun0, lun1,
                  Hex(p->Cdb, sizeof p->Cdb).c_str(), p->Direction);
    // Added before the node is looked up, so the journal keeps a command whose target does not
    // exist.
    c.extra += head;
    const int node = FindFcNode(c.Adapter(), wwn);
    if (node < 0) {
        c.h.Status = EXT_STATUS_DEV_NOT_FOUND;
        c.h.ResponseLen = 0;
        return;
    }
    Command command;
    std::memcpy(command.cdb, p->Cdb, sizeof command.cdb);
    // The whole CDB array is handed over; CdbLength serves just for the check above.
    command.cdb_len = sizeof command.cdb;
    command.direction = p->Direction == EXT_DEF_SCSI_PASSTHRU_DATA_IN    ? kXferRead
                        : p->Direction == EXT_DEF_SCSI_PASSTHRU_DATA_OUT ? kXferWrite
                                                                         : kXferNone;
    command.data = c.Response();
    // Without a buffer the length is 0 whatever the header claims, so the command is given no room
    // for data.
    command.length = command.data != nullptr ? c.h.ResponseLen : 0;
    bool changed = false;
    const Outcome o = ExecuteAtNode(c.m, c.adapter, node, lun0, lun1, command, now, holder, changed);
    c.out.changed = c.out.changed || changed;
    // Cleared first, so that a length the caller left in the record is not taken for sense data
    // after a good status.
    p->SenseLength = 0;
    if (o.scsi_status == kScsiGood) {
        c.h.Status = EXT_STATUS_OK;
        c.h.ResponseLen = uint32_t(command.length);
    } else {
        // The ioctl still succeeds; the caller learns of the failure from this status and finds
        // the SCSI status byte in DetailStatus.
        c.h.Status = EXT_STATUS_SCSI_STATUS;
        c.h.DetailStatus = o.scsi_status;
        c.h.ResponseLen = 0;
        // Sense longer than the record's array is cut to fit it.
        p->SenseLength = uint16_t(std::min(o.sense.size(), sizeof p->SenseData));
        if (p->SenseLength > 0) std::memcpy(p->SenseData, o.sense.data(), p->SenseLength);  // busy carries none
    }
    char tail[64];
    std::snprintf(tail, sizeof tail, " scsi=0x%02X sense=%s", o.scsi_status, Hex(o.sense).c_str());
    c.extra += tail;
}

// EXT_CC_STARTIOCTL and EXT_CC_SETINSTANCE are answered in QlaIoctl and do not get here. An
// unknown request fails the ioctl with EINVAL, unlike an unknown query subcode, which just sets a
// status.
void Serve(Call& c, unsigned long request, int64_t now, const std::string& holder) {
    const FcAdapter& a = c.Adapter();
    switch (request) {
        case EXT_CC_QUERY: return Query(c);
        case EXT_CC_REG_AEN: {
            const auto* reg = reinterpret_cast<const EXT_REG_AEN*>(uintptr_t(c.h.RequestAdr));
            if (reg == nullptr || c.h.RequestLen < sizeof *reg) return c.Fail(EFAULT);
            // The registration is written to the journal and not stored; EXT_CC_GET_AEN reports no
            // events whether or not it was enabled.
            c.extra += " enable=" + std::to_string(reg->Enable);
            c.h.Status = EXT_STATUS_OK;
            return;
        }
        case EXT_CC_GET_AEN:
            c.h.ResponseLen = 0;
            c.h.Status = EXT_STATUS_OK;
            return;
        case EXT_CC_SEND_SCSI_PASSTHRU: return Passthru(c, now, holder);
        case EXT_CC_GET_STATISTICS: {
            const uint8_t zeros[EXT_DEF_STATISTICS_SIZE] = {};
            return c.Give(zeros, sizeof zeros);
        }
        case EXT_CC_GET_NVRAM: {
            // The bytes after the four-character mark are zero. The hardware text goes in at 0x70
            // and takes at most 16 bytes, up to 0x80; a text that fills all 16 has no terminator
            // of its own.
            uint8_t nvram[EXT_DEF_NVRAM_SIZE] = {'I', 'S', 'P', ' '};
            std::memcpy(nvram + 0x70, a.qla.hardware.data(), std::min<size_t>(a.qla.hardware.size(), 16));
            return c.Give(nvram, sizeof nvram);
        }
        default: return c.Fail(EINVAL);
    }
}

}  // namespace

// The inverse of QlaNodeName: it builds the node path of each known driver and compares it whole,
// so both follow the same format.
std::optional<std::string> ParseQlaNode(const char* path) {
    if (path == nullptr) return std::nullopt;
    for (const char* driver : kDrivers)
        if (QlaNodeName(driver) == path) return std::string(driver);
    return std::nullopt;
}

std::string QlaNodeName(const std::string& driver) {
    char path[64];
    std::snprintf(path, sizeof path, QL_HBAAPI_NODE_FORMAT, driver.c_str());
    return path;
}

// Turns an instance, counted among the present adapters of one driver, into an index in the
// machine. With adapters qla2300, an absent qla2300, qla2200 and qla2300, instance 1 of qla2300 is
// index 3. The counter must stay last in the condition, since it may advance for matching adapters
// alone. A negative or too large instance gives -1.
int QlaAdapterIndex(const Machine& m, const std::string& driver, int instance) {
    int seen = 0;
    for (size_t i = 0; i < m.adapters.size(); ++i)
        if (!m.adapters[i].absent && m.adapters[i].driver == driver && seen++ == instance) return int(i);
    return -1;
}

int QlaOpenError(const Machine& m, const std::string& driver) {
    return InstanceCount(m, driver) > 0 ? 0 : ENOENT;  // the driver is not loaded
}

// Checks the header, answers the two requests that need no selected adapter, then serves the rest
// on the adapter d.instance selects. That selection lives in the descriptor and carries over from
// one call to the next. Each way out passes through finish, so failed calls get a journal line
// too.
DriverCall QlaIoctl(Machine& m, QlaDescriptor& d, unsigned long request, void* arg, int64_t now,
                    const std::string& holder) {
    DriverCall out;
    std::string text = "ioctl node=" + QlaNodeName(d.driver) + " request=" + RequestName(request);
    auto* h = static_cast<EXT_IOCTL*>(arg);
    auto finish = [&](const Call* c) {
        if (c != nullptr) out = c->out;
        // The header's fields are logged for a successful ioctl; after a failure the line has just
        // the node, request, result and errno, and what the handler put in extra is dropped.
        if (h != nullptr && out.result == 0) {
            text += " subcode=" + std::to_string(h->SubCode) + " instance=" + std::to_string(d.instance) +
                    " reqlen=" + std::to_string(h->RequestLen) + " resplen=" + std::to_string(h->ResponseLen) +
                    (c != nullptr ? c->extra : "") + " status=" + std::to_string(h->Status);
        }
        out.journal = text + " result=" + std::to_string(out.result) +
                      (out.result < 0 ? " errno=" + std::to_string(out.error) : "");
        return out;
    };
    auto fail = [&](int error) {
        out.result = -1;
        out.error = error;
        return finish(nullptr);
    };
    if (h == nullptr) return fail(EFAULT);
    // Checked before the header is written to, so a structure of another kind is left untouched.
    if (std::memcmp(h->Signature, "QLOG", 4) != 0) return fail(EINVAL);
    const int count = InstanceCount(m, d.driver);
    h->Status = EXT_STATUS_OK;
    h->DetailStatus = 0;
    // Answers with the number of instances, which a caller can ask for before it has selected one.
    if (request == EXT_CC_STARTIOCTL) {
        h->Instance = uint16_t(count);
        return finish(nullptr);
    }
    if (request == EXT_CC_SETINSTANCE) {
        const int index = QlaAdapterIndex(m, d.driver, h->Instance);
        if (index < 0) {
            // A failed selection keeps the earlier one. The journal's instance= shows that earlier
            // number, so the refused one is added as select=.
            h->Status = EXT_STATUS_DEV_NOT_FOUND;
            text += " select=" + std::to_string(h->Instance);
            return finish(nullptr);
        }
        d.instance = h->Instance;
        h->HbaSelect = uint16_t(m.adapters[size_t(index)].qla.host);
        return finish(nullptr);
    }
    // Looked up anew on each call, because the machine passed in may no longer have the adapter
    // that was selected.
    const int index = QlaAdapterIndex(m, d.driver, d.instance);
    if (index < 0) return fail(ENODEV);
    Call c{m, *h, index, {}, {}};
    Serve(c, request, now, holder);
    return finish(&c);
}

}  // namespace vlmsim
