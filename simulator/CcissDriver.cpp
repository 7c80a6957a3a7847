// The cciss driver's ioctls on the simulated machine.
#include "CcissDriver.h"

#include <fcntl.h>
#include <linux/cciss_ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ConfigBlock.h"
#include "ControllerModel.h"
#include "Faults.h"
#include "Journal.h"

namespace vlmsim {
namespace {

// Answers cciss ioctls from the machine model, with errno results and journal text in a
// DriverCall. CcissIoctl checks the node, asks for an injected fault, checks the argument and then
// branches on the request. Both pass-through requests meet in PassThrough, which runs the command
// on a private buffer and fills the caller's error record. A volume's slot field is the link
// between a node's disk number and its logical drive: register requests set it, deregister sets it
// to -1, and the lookups search for it.
constexpr size_t kMaxKmallocSize = 128000;  // the driver's limit of one big pass-through chunk
// Together with the chunk size this bounds a big pass-through: at most 32 chunks of 128000 bytes,
// or 4096000 bytes.
constexpr size_t kMaxSgEntries = 32;

// These names go into the journal and are also handed to TakeIoctlFault, so a changed spelling
// affects both.
constexpr NamedRequest kRequests[] = {
    {CCISS_GETPCIINFO, "CCISS_GETPCIINFO"},     {CCISS_GETBUSTYPES, "CCISS_GETBUSTYPES"},
    {CCISS_GETDRIVVER, "CCISS_GETDRIVVER"},     {CCISS_PASSTHRU, "CCISS_PASSTHRU"},
    {CCISS_BIG_PASSTHRU, "CCISS_BIG_PASSTHRU"}, {CCISS_GETLUNINFO, "CCISS_GETLUNINFO"},
    {CCISS_DEREGDISK, "CCISS_DEREGDISK"},       {CCISS_REGNEWDISK, "CCISS_REGNEWDISK"},
    {CCISS_REGNEWD, "CCISS_REGNEWD"},
};

const char* DirectionName(int direction) {
    switch (direction) {
        case kXferNone: return "none";
        case kXferWrite: return "write";
        case kXferRead: return "read";
        default: return "reserved";
    }
}

// Every logical drive of a host controller and its remotes, with its LUN value.
struct VolumeRef {
    // Stays null when a lookup finds no volume, so callers test it before using lun.
    Volume* volume = nullptr;
    uint32_t lun = 0;
};

// The pointers lead into the controller's own containers, so a change made through them changes
// the machine. Index -1 stands for the host itself, 0 and up for its remotes.
std::vector<VolumeRef> Volumes(Controller& host) {
    std::vector<VolumeRef> out;
    for (auto& [unit, v] : host.volumes) out.push_back({&v, LogicalLunValue(-1, unit)});
    for (size_t r = 0; r < host.remotes.size(); ++r)
        for (auto& [unit, v] : host.remotes[r].volumes) out.push_back({&v, LogicalLunValue(int(r), unit)});
    return out;
}

// Every open and most calls look a slot up: the volumes are walked in place,
// with no list built.
VolumeRef AtSlot(Controller& host, int slot) {
    for (auto& [unit, v] : host.volumes)
        if (v.slot == slot) return {&v, LogicalLunValue(-1, unit)};
    for (size_t r = 0; r < host.remotes.size(); ++r)
        for (auto& [unit, v] : host.remotes[r].volumes)
            if (v.slot == slot) return {&v, LogicalLunValue(int(r), unit)};
    return {};
}

// Host and remote volumes share one range of slots, so both are marked before the lowest free one
// is picked. Returns -1 when all are taken.
int FreeSlot(Controller& host) {
    bool used[kOsSlots] = {};
    const auto mark = [&used](const Volume& v) {
        // A volume without a node has slot -1, which must not index the array.
        if (v.slot >= 0 && v.slot < kOsSlots) used[v.slot] = true;
    };
    for (const auto& [unit, v] : host.volumes) mark(v);
    for (const auto& remote : host.remotes)
        for (const auto& [unit, v] : remote.volumes) mark(v);
    for (int s = 0; s < kOsSlots; ++s)
        if (!used[s]) return s;
    return -1;
}

// Partitions in the master boot record of a logical drive's first sector.
int Partitions(const Controller& host, uint32_t lun) {
    // The top two bits are not part of the volume number. 0x40020003 gives 0x20003: remote index 2
    // - 1 = 1, unit 3. Values up to 31 are units of the host itself.
    const uint32_t volume = lun & 0x3FFFFFFF;
    const Controller* c = &host;
    int unit = int(volume);
    if (volume > 31) {
        // For values from 32 to 0xFFFF the shift gives 0 and the subtraction wraps to a huge
        // index, which the range check below turns into "no partitions".
        const size_t r = (volume >> 16) - 1;
        if (r >= host.remotes.size()) return 0;
        c = &host.remotes[r];
        unit = int(volume & 0xFFFF);
    }
    auto it = c->sectors.find({unit, 0});
    if (it == c->sectors.end()) return 0;
    const Bytes& mbr = it->second;
    // Without the boot record signature in the last two bytes of the sector, the table is not
    // read.
    if (mbr[510] != 0x55 || mbr[511] != 0xAA) return 0;
    int parts = 0;
    // Byte 4 of each 16-byte table entry is the partition type, and zero marks an unused entry.
    // The second entry's type is at 446 + 16 + 4 = 466.
    for (int e = 0; e < 4; ++e) parts += mbr[446 + 16 * e + 4] != 0;
    return parts;
}

// Runs a pass-through command and fills the driver's error record.
DriverCall PassThrough(Machine& m, int controller, LUNAddr_struct& lun, RequestBlock_struct& request,
                       ErrorInfo_struct& error, uint8_t* user, size_t size, int64_t now, const std::string& holder,
                       std::string* journal) {
    DriverCall call;
    Controller& host = m.controllers[size_t(controller)];
    Command command;
    command.cdb_len = request.CDBLen;
    // Copies the full CDB array whatever its length. Callers have already refused a CDBLen above
    // 16, so cdb_len stays within it.
    std::memcpy(command.cdb, request.CDB, sizeof command.cdb);
    command.direction = request.Type.Direction;
    // The command works on this zeroed copy, so the caller's memory changes only in the copy-back
    // for reads, and bytes a read command leaves unfilled arrive as zero.
    Bytes buffer(size, 0);
    if (command.direction == kXferWrite && size > 0) std::memcpy(buffer.data(), user, size);
    command.data = size > 0 ? buffer.data() : nullptr;
    command.length = size;

    uint8_t address[8];
    std::memcpy(address, &lun, 8);
    const Addressee to = Resolve(host, address);
    // The fault is chosen before the command runs, and call.changed may already be set here, which
    // is why the outcome's flag is ORed in below and not assigned.
    const auto fault = TakeCommandFault(m, controller, to, command, call.changed);
    if (fault && journal != nullptr) *journal += " fault=yes";
    // Execute is passed as a callable, so Answer decides with the fault in hand whether the
    // command runs.
    const Outcome outcome = Answer(fault, [&] { return Execute(host, address, command, now, holder); });
    call.changed = call.changed || outcome.changed;

    std::memset(&error, 0, sizeof error);
    // A command that fails on the controller is reported through this record, not as an errno: the
    // ioctl itself still succeeds.
    error.ScsiStatus = outcome.scsi_status;
    error.CommandStatus = outcome.command_status;
    // The record holds SENSEINFOBYTES at most, so longer sense data is cut here, while the journal
    // gets all of it.
    error.SenseLen = uint8_t(std::min<size_t>(outcome.sense.size(), SENSEINFOBYTES));
    if (error.SenseLen > 0) std::memcpy(error.SenseInfo, outcome.sense.data(), error.SenseLen);
    // Copied back whatever the status says, and for the full size.
    if (command.direction == kXferRead && size > 0) std::memcpy(user, buffer.data(), size);

    // Everything the caller can observe is done by now, so turning the journal off does not change
    // the result.
    if (journal == nullptr) return call;
    char status[96];
    std::snprintf(status, sizeof status, " scsi=0x%02x status=0x%04x", outcome.scsi_status, outcome.command_status);
    *journal += std::string(" lun=") + Hex(address, 8) +
                " cdb=" + Hex(command.cdb, size_t(std::min(16, int(command.cdb_len)))) +
                " dir=" + DirectionName(command.direction) + " len=" + std::to_string(size) + status +
                " sense=" + Hex(outcome.sense.data(), outcome.sense.size());
    // The user buffer still holds what was sent, because data is copied back for reads alone.
    if (command.direction == kXferWrite && size > 0) *journal += " data=" + Hex(user, size);
    return call;
}

}  // namespace

std::optional<CcissNode> ParseCcissNode(const char* path) {
    const auto node = ParseDriveNode(path, "/dev/cciss/c", kOsSlots);
    if (!node) return std::nullopt;
    return CcissNode{node->first, node->second};
}

// Builds the form that ParseCcissNode reads: controller 1, disk 3 gives "/dev/cciss/c1d3".
std::string CcissNodeName(const CcissNode& node) {
    return "/dev/cciss/c" + std::to_string(node.controller) + "d" + std::to_string(node.disk);
}

int CcissOpenError(Machine& m, const CcissNode& node, int flags, int process_opens) {
    // An ida controller's number has no cciss node.
    if (node.controller >= int(m.controllers.size()) || m.controllers[size_t(node.controller)].absent ||
        m.controllers[size_t(node.controller)].ida)
        return ENOENT;
    Controller& host = m.controllers[size_t(node.controller)];
    const VolumeRef ref = AtSlot(host, node.disk);
    // Node 0 is also the controller's own node: it opens without a logical drive.
    if (ref.volume == nullptr) return node.disk == 0 ? 0 : ENXIO;
    // An exclusive open is refused when anyone has the volume open, whether counted on the volume
    // or by this process.
    if ((flags & O_EXCL) && (ref.volume->opens > 0 || process_opens > 0)) return EBUSY;
    return 0;
}

std::string CcissRequestName(unsigned long request) { return NameOf(kRequests, request); }

DriverCall CcissIoctl(Machine& m, const CcissNode& node, int process_opens, unsigned long request, void* arg,
                      int64_t now, const std::string& holder, bool journaled) {
    DriverCall call;
    const std::string name = CcissRequestName(request);
    if (journaled) call.journal = "ioctl node=" + CcissNodeName(node) + " request=" + name;
    std::string* journal = journaled ? &call.journal : nullptr;
    auto fail = [&](int error) { return Fail(call, error); };
    // Must come before anything indexes m.controllers with the node's number.
    if (node.controller >= int(m.controllers.size()) || m.controllers[size_t(node.controller)].absent ||
        m.controllers[size_t(node.controller)].ida)
        return fail(ENODEV);
    // Comes before the argument check, so an injected error also answers a call with a null
    // argument.
    if (auto fault = TakeIoctlFault(m, node.controller, name, call.changed)) return fail(fault->error);
    // These two requests act on the node or controller alone and ignore arg.
    const bool needs_arg = request != CCISS_DEREGDISK && request != CCISS_REGNEWD;
    if (needs_arg && arg == nullptr) return fail(EFAULT);
    Controller& host = m.controllers[size_t(node.controller)];

    if (request == CCISS_GETPCIINFO) {
        auto* info = static_cast<cciss_pci_info_struct*>(arg);
        std::memset(info, 0, sizeof *info);
        info->bus = uint8_t(host.pci_bus);
        info->dev_fn = uint8_t(host.pci_devfn);
        info->board_id = host.board_id;
    } else if (request == CCISS_GETBUSTYPES) {
        *static_cast<BusTypes_type*>(arg) = host.bus_type;
    } else if (request == CCISS_GETDRIVVER) {
        *static_cast<DriverVer_type*>(arg) = m.driver_version;
    } else if (request == CCISS_PASSTHRU) {
        auto* io = static_cast<IOCTL_Command_struct*>(arg);
        // PassThrough copies and prints the CDB on the strength of this limit.
        if (io->Request.CDBLen > 16) return fail(EINVAL);
        // An empty buffer is accepted only when the command declares no transfer.
        if (io->buf_size < 1 && io->Request.Type.Direction != XFER_NONE) return fail(EINVAL);
        if (io->buf_size > 0 && io->buf == nullptr) return fail(EFAULT);
        // Only the changed flag is taken from the inner call, since the journal text was appended
        // through the pointer.
        DriverCall inner = PassThrough(m, node.controller, io->LUN_info, io->Request, io->error_info, io->buf,
                                       io->buf_size, now, holder, journal);
        call.changed = call.changed || inner.changed;
    } else if (request == CCISS_BIG_PASSTHRU) {
        auto* io = static_cast<BIG_IOCTL_Command_struct*>(arg);
        if (io->Request.CDBLen > 16) return fail(EINVAL);
        if (io->buf_size < 1 && io->Request.Type.Direction != XFER_NONE) return fail(EINVAL);
        if (io->malloc_size > kMaxKmallocSize) return fail(EINVAL);
        // The buffer must fit in 32 chunks of the caller's chosen size: malloc_size 4096 allows up
        // to 131072 bytes. A zero malloc_size therefore allows only an empty buffer.
        if (io->buf_size > size_t(io->malloc_size) * kMaxSgEntries) return fail(EINVAL);
        if (io->buf_size > 0 && io->buf == nullptr) return fail(EFAULT);
        DriverCall inner = PassThrough(m, node.controller, io->LUN_info, io->Request, io->error_info, io->buf,
                                       io->buf_size, now, holder, journal);
        call.changed = call.changed || inner.changed;
    } else if (request == CCISS_GETLUNINFO) {
        auto* info = static_cast<LogvolInfo_struct*>(arg);
        std::memset(info, 0, sizeof *info);
        const VolumeRef ref = AtSlot(host, node.disk);
        // A node without a logical drive reports just this process's opens, with LUN and partition
        // count left zero.
        info->num_opens = process_opens;
        if (ref.volume != nullptr) {
            info->LunID = ref.lun;
            info->num_opens += ref.volume->opens;
            info->num_parts = Partitions(host, ref.lun);
        }
    } else if (request == CCISS_DEREGDISK) {
        const VolumeRef ref = AtSlot(host, node.disk);
        if (ref.volume != nullptr) {
            // The caller's own descriptor is included in process_opens, so one is allowed and a
            // second one makes the node busy.
            if (ref.volume->opens > 0 || process_opens > 1) return fail(EBUSY);
            // Only the link to the node is cut; the volume and its data stay, and a later register
            // request can give it a slot again. Deregistering an empty node succeeds without a
            // change.
            ref.volume->slot = -1;
            call.changed = true;
        }
    } else if (request == CCISS_REGNEWDISK) {
        // The driver reads the first 4 bytes: the logical LUN value.
        uint32_t value = 0;
        std::memcpy(&value, arg, sizeof value);
        VolumeRef found;
        // The top two bits are masked off on both sides, so the caller may pass the LUN value with
        // or without them.
        for (const VolumeRef& ref : Volumes(host))
            if ((ref.lun & 0x3FFFFFFF) == (value & 0x3FFFFFFF)) found = ref;
        if (found.volume == nullptr) return fail(ENXIO);
        // A volume that already has a node keeps its slot, and the request succeeds with nothing
        // changed.
        if (found.volume->slot < 0) {
            const int slot = FreeSlot(host);
            if (slot < 0) return fail(ENOSPC);
            found.volume->slot = slot;
            call.changed = true;
        }
        if (journaled) call.journal += " value=" + Hex(reinterpret_cast<const uint8_t*>(&value), 4);
    } else if (request == CCISS_REGNEWD) {
        // Registers the next logical drive of the host controller that has no node.
        Volume* next = nullptr;
        // Takes the first volume without a slot in container order. Remote volumes are not
        // considered here; they are registered by LUN value with CCISS_REGNEWDISK.
        for (auto& [unit, v] : host.volumes)
            if (v.slot < 0) {
                next = &v;
                break;
            }
        if (next == nullptr) return fail(ENXIO);
        const int slot = FreeSlot(host);
        if (slot < 0) return fail(ENOSPC);
        next->slot = slot;
        call.changed = true;
    } else {
        return fail(ENOTTY);
    }
    // Reached by successful requests only, as each refusal has returned through fail.
    if (journaled) call.journal += " result=0";
    return call;
}

}  // namespace vlmsim
