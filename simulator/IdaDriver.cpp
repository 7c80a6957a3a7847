// The ida driver's ioctls on the simulated machine.
#include "IdaDriver.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ControllerModel.h"
#include "Faults.h"
#include "ida/IdaIoctl.h"

namespace vlmsim {
namespace {

using namespace vlm::ida;

// PassThrough sets three kinds of record apart by these codes: 0x91 brings its own CDB inside the
// data area, the two sector commands take their length from the block count, and any other command
// moves the whole buffer it was given.
constexpr uint8_t kScsiPassthru = 0x91;
constexpr uint8_t kReadSectors = 0x20;
constexpr uint8_t kWriteSectors = 0x30;
// What the driver's caller presets in the return-code byte: 1 sends data.
constexpr uint8_t kPresetWrite = 1;

// The names go into the journal line and are also handed to TakeIoctlFault, so a changed spelling
// affects both.
constexpr NamedRequest kRequests[] = {
    {IDAPASSTHRU, "IDAPASSTHRU"},   {IDADRIVERVERSION, "IDADRIVERVERSION"}, {IDAGETPCIINFO, "IDAGETPCIINFO"},
    {IDADEREGDISK, "IDADEREGDISK"}, {IDAREGNEWDISK, "IDAREGNEWDISK"},       {IDAGETLOGINFO, "IDAGETLOGINFO"},
};

// The mask keeps the value within two digits, so "0x", the digits and the terminator take five of
// the eight bytes.
std::string Hex8(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", v & 0xFF);
    return text;
}

// Finds the volume by the disk number of a device node, not by its logical drive number, which is
// the map key and comes back through `unit`. The result points into the map, so changes through it
// alter the machine itself.
Volume* AtSlot(Controller& c, int slot, int* unit = nullptr) {
    for (auto& [number, v] : c.volumes)
        if (v.slot == slot) {
            if (unit != nullptr) *unit = number;
            return &v;
        }
    return nullptr;
}

// Gives the lowest unused disk number, or -1 when all are taken. Volumes in slots 0, 1 and 3 yield
// 2; a volume with slot -1 occupies nothing.
int FreeSlot(const Controller& c) {
    bool used[kOsSlots] = {};
    for (const auto& [number, v] : c.volumes)
        if (v.slot >= 0 && v.slot < kOsSlots) used[v.slot] = true;
    for (int s = 0; s < kOsSlots; ++s)
        if (!used[s]) return s;
    return -1;
}

// Partition entries of the master boot record in the unit's first sector.
int Partitions(const Controller& c, int unit) {
    auto it = c.sectors.find({unit, 0});
    // Without a stored first sector, or without the 0x55 0xAA signature at its end, the unit
    // counts as having no partitions.
    if (it == c.sectors.end() || it->second[510] != 0x55 || it->second[511] != 0xAA) return 0;
    int parts = 0;
    // The four 16-byte entries start at offset 446, and byte 4 of each is the partition type,
    // where zero means unused. The type of the second entry is thus at 446 + 16 + 4 = 466.
    for (int e = 0; e < 4; ++e) parts += it->second[446 + 16 * e + 4] != 0;
    return parts;
}

// The controller's return code of an outcome: 0 when the command was carried
// out (for 0x91 also when the device answered with a status of its own).
uint8_t ReturnCode(const Outcome& o, bool scsi) {
    if (o.command_status == kCmdSuccess) return o.scsi_status == kScsiGood || scsi ? 0 : 1;
    if (scsi && o.command_status == kCmdTargetStatus) return 0;
    // The code has one byte. A failure whose low byte is zero, such as 0x100, would read as
    // success, so it becomes 1.
    const uint8_t low = uint8_t(o.command_status);
    return low != 0 ? low : 1;
}

void FillSense(ScsiParams& params, const Outcome& o) {
    params.bDeviceStatusByte = o.scsi_status;
    // Bytes up to index 13 are read below. With shorter sense the status is still stored, while
    // the sense fields keep what the caller had in them.
    if (o.sense.size() < 14) return;
    params.bSense_err_code = o.sense[0];
    params.bSense_key = o.sense[2] & 0x0F;
    params.dwSense_info = GetBe32(&o.sense[3]);
    params.bSense_code = o.sense[12];
    params.bSense_qualifier = o.sense[13];
}

// Runs the record's command on controller `index`; false with the errno
// when the driver itself refuses the record.
bool PassThrough(Machine& m, int index, IdaPassthru& io, int64_t now, const std::string& holder, DriverCall& call) {
    // The command runs on a private buffer: the caller's data is copied in for a write and out for
    // a read, and the outcome goes into the record. A command that fails on the device still
    // returns true, with the failure in `rcode`; false is for records refused before anything ran.
    Controller& host = m.controllers[size_t(index)];
    const uint8_t cmd = io.cmd;
    // Without the valid flag the unit bits are ignored and the command goes to unit 0.
    const int unit = (io.unit & kUnitValid) ? io.unit & 0x7F : 0;
    // This byte is input here and output at the end, so it has to be read before the return code
    // replaces it. It alone decides the direction, whatever the command code.
    const bool write = io.rcode == kPresetWrite;
    const bool by_address = io.sg_cnt > 0;
    if (io.sg_cnt < 0 || io.sg_cnt > kMaxScatterGather) {
        call.error = EINVAL;
        return false;
    }
    uint8_t* user = by_address ? static_cast<uint8_t*>(io.sg[0].addr) : nullptr;
    // Data lies either at the caller's address or inside the record itself, and `room` is the
    // limit for whichever applies.
    const size_t room = by_address ? io.sg[0].size : kDataAreaSize;
    if (by_address && room > 0 && user == nullptr) {
        call.error = EFAULT;
        return false;
    }
    call.journal += " cmd=" + Hex8(cmd) + " unit=" + Hex8(io.unit) + " blk=" + std::to_string(io.blk) +
                    " count=" + std::to_string(io.blk_cnt) + " sg=" + std::to_string(by_address ? room : 0);

    Command command;
    uint8_t address[8] = {};
    size_t length = room;
    if (cmd == kScsiPassthru) {
        ScsiParams params;
        // The parameters are copied out of the raw data area and later copied back, which avoids
        // depending on its alignment.
        std::memcpy(&params, io.data, sizeof params);
        if (params.bCDBLength > sizeof params.abCdb) {
            call.error = EINVAL;
            return false;
        }
        std::memcpy(command.cdb, params.abCdb, sizeof params.abCdb);
        command.cdb_len = params.bCDBLength;
        // The parameter block already occupies the record's data area, so a 0x91 command without a
        // scatter-gather entry transfers nothing.
        length = by_address ? room : 0;
        // A drive at the named address gets the command; with none there, the
        // all-zero address is the controller itself.
        const bool controller = params.bSCSIBus == 0 && params.bSCSITargetId == 0 && params.bSCSILun == 0 &&
                                host.FindDrive(0, 0) == nullptr;
        if (!controller) {
            // The bus is stored plus one, which keeps bus 0 apart from the all-zero controller
            // address: bus 0, target 3 becomes bytes 3 and 1.
            address[6] = params.bSCSITargetId;
            address[7] = uint8_t((params.bSCSIBus + 1) & 0x3F);
        }
    } else {
        if (cmd == kReadSectors || cmd == kWriteSectors) {
            // The driver moves the whole blocks: a smaller buffer would be overrun.
            length = size_t(io.blk_cnt) * kSectorSize;
            if (length > room) {
                call.error = EFAULT;
                return false;
            }
        }
        // Other commands are wrapped in a ten-byte CDB: 0x26 reads or 0x27 writes, then unit,
        // big-endian block number, the original command code and the length.
        command.cdb[0] = write ? 0x27 : 0x26;
        command.cdb[1] = uint8_t(unit);
        PutBe32(&command.cdb[2], io.blk);
        command.cdb[6] = cmd;
        // The CDB field has 16 bits, so larger lengths are capped there while `command.length`
        // keeps the full value. With 512-byte sectors, 128 blocks give 65536 bytes and a field of
        // 0xFFFF.
        PutBe16(&command.cdb[7], uint32_t(std::min<size_t>(length, 0xFFFF)));
        command.cdb_len = 10;
    }
    // Zero filling matters for reads: the whole buffer is copied back even if the command failed
    // or filled part of it, and the caller then sees zeros in the rest.
    Bytes buffer(length, 0);
    uint8_t* source = by_address ? user : io.data;
    if (write && length > 0) std::memcpy(buffer.data(), source, length);
    command.direction = length == 0 ? kXferNone : write ? kXferWrite : kXferRead;
    command.data = length > 0 ? buffer.data() : nullptr;
    command.length = length;

    const Addressee to = Resolve(host, address);
    // Looked up before execution because Answer receives both the fault and the way to run the
    // command. Taking a fault may itself change the machine, which is why `changed` is passed and
    // later combined rather than overwritten.
    const auto fault = TakeCommandFault(m, index, to, command, call.changed);
    if (fault) call.journal += " fault=yes";
    const Outcome outcome = Answer(fault, [&] { return Execute(host, address, command, now, holder); });
    call.changed = call.changed || outcome.changed;
    if (!write && length > 0) std::memcpy(source, buffer.data(), length);
    io.rcode = ReturnCode(outcome, cmd == kScsiPassthru);
    if (cmd == kScsiPassthru) {
        ScsiParams params;
        std::memcpy(&params, io.data, sizeof params);
        FillSense(params, outcome);
        std::memcpy(io.data, &params, sizeof params);
    }
    call.journal += " rc=" + Hex8(io.rcode) + " sense=" + Hex(outcome.sense.data(), outcome.sense.size());
    if (write && length > 0) call.journal += " data=" + Hex(source, length);
    return true;
}

}  // namespace

std::optional<IdaNode> ParseIdaNode(const char* path) {
    const auto node = ParseDriveNode(path, "/dev/ida/c", kOsSlots);
    if (!node) return std::nullopt;
    return IdaNode{node->first, node->second};
}

std::string IdaNodeName(const IdaNode& node) {
    return "/dev/ida/c" + std::to_string(node.controller) + "d" + std::to_string(node.disk);
}

int IdaControllerIndex(const Machine& m, int number) {
    int seen = 0;
    for (size_t i = 0; i < m.controllers.size(); ++i) {
        const Controller& c = m.controllers[i];
        if (c.absent || !c.ida) continue;
        // Absent controllers and those of other drivers do not use up a number. With a non-ida
        // controller, an ida one, an absent one and another ida one, number 1 is index 3.
        if (seen++ == number) return int(i);
    }
    return -1;
}

int IdaOpenError(Machine& m, const IdaNode& node, int flags, int process_opens) {
    const int index = IdaControllerIndex(m, node.controller);
    if (index < 0) return ENOENT;
    Volume* v = AtSlot(m.controllers[size_t(index)], node.disk);
    // Node 0 is also the controller's own node: it opens without a logical drive.
    if (v == nullptr) return node.disk == 0 ? 0 : ENXIO;
    // An exclusive open is refused while the volume counts opens of its own or the calling process
    // already holds some.
    if ((flags & O_EXCL) && (v->opens > 0 || process_opens > 0)) return EBUSY;
    return 0;
}

std::string IdaRequestName(unsigned long request) { return NameOf(kRequests, request); }

DriverCall IdaIoctl(Machine& m, const IdaNode& node, int process_opens, unsigned long request, void* arg, int64_t now,
                    const std::string& holder) {
    DriverCall call;
    const std::string name = IdaRequestName(request);
    call.journal = "ioctl node=" + IdaNodeName(node) + " request=" + name;
    auto fail = [&](int error) { return Fail(call, error); };
    const int index = IdaControllerIndex(m, node.controller);
    if (index < 0) return fail(ENODEV);
    // A planned fault comes before the argument check and the request itself, so a faulted call
    // touches neither the argument nor the volumes.
    if (auto fault = TakeIoctlFault(m, index, name, call.changed)) return fail(fault->error);
    // These two requests may pass a null argument: one ignores it, the other carries a unit number
    // in it, and unit 0 looks like a null pointer.
    const bool needs_arg = request != IDADEREGDISK && request != IDAREGNEWDISK;
    if (needs_arg && arg == nullptr) return fail(EFAULT);
    Controller& c = m.controllers[size_t(index)];

    if (request == IDAPASSTHRU) {
        if (!PassThrough(m, index, *static_cast<IdaPassthru*>(arg), now, holder, call)) return fail(call.error);
    } else if (request == IDADRIVERVERSION) {
        *static_cast<uint32_t*>(arg) = m.ida_driver_version;
    } else if (request == IDAGETPCIINFO) {
        auto* info = static_cast<IdaPciInfo*>(arg);
        std::memset(info, 0, sizeof *info);
        info->bus = uint8_t(c.pci_bus);
        info->dev_fn = uint8_t(c.pci_devfn);
        info->board_id = c.board_id;
    } else if (request == IDAGETLOGINFO) {
        int unit = 0;
        const Volume* v = AtSlot(c, node.disk, &unit);
        if (v == nullptr) return fail(ENXIO);
        auto* info = static_cast<IdaLogInfo*>(arg);
        // The logical drive number shares this word with the volume's identifier bits.
        info->LogVolID = uint32_t(unit) | v->id_bits;
        info->num_opens = process_opens + v->opens;
        info->num_parts = Partitions(c, unit);
    } else if (request == IDADEREGDISK) {
        Volume* v = AtSlot(c, node.disk);
        if (v != nullptr) {
            // One open by this process is tolerated, since the ioctl itself arrives on an open
            // node. An empty slot is no error and reports success without a change.
            if (v->opens > 0 || process_opens > 1) return fail(EBUSY);
            // The volume stays in the map without a disk number, so a later IDAREGNEWDISK can find
            // it and give it a slot again.
            v->slot = -1;
            call.changed = true;
        }
    } else if (request == IDAREGNEWDISK) {
        const intptr_t unit = reinterpret_cast<intptr_t>(arg);
        call.journal += " unit=" + std::to_string(unit);
        // The range is checked on the wide value before it is narrowed to int, so a large argument
        // cannot wrap round to an existing drive.
        auto it = unit >= 0 && unit < kLogicalDriveNumbers ? c.volumes.find(int(unit)) : c.volumes.end();
        if (it == c.volumes.end()) return fail(ENXIO);
        // A drive that already has a slot keeps it, and the call succeeds without marking the
        // machine changed.
        if (it->second.slot < 0) {
            const int slot = FreeSlot(c);
            if (slot < 0) return fail(ENOSPC);
            it->second.slot = slot;
            call.changed = true;
        }
    } else {
        return fail(ENOTTY);
    }
    call.journal += " result=0";
    return call;
}

}  // namespace vlmsim
