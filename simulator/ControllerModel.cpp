// Addressing of the controller's units and the BMIC commands of the firmware.
#include "ControllerModel.h"

#include <algorithm>
#include <cstring>

#include "ConfigBlock.h"
#include "ControllerParts.h"

namespace vlmsim {

// Builds 18 bytes of fixed-format sense data and sets both statuses, because the SCSI status and
// sense only count when the command status is kCmdTargetStatus. Check(5, 0x25, 0) gives byte 2 = 5
// and byte 12 = 0x25. A key above 15 is cut to its low four bits.
Outcome Outcome::Check(int key, int asc, int ascq) {
    Outcome o;
    o.scsi_status = kScsiCheckCondition;
    o.command_status = kCmdTargetStatus;
    o.sense.assign(18, 0);
    o.sense[0] = 0x70;
    o.sense[2] = uint8_t(key & 0x0F);
    // Additional sense length: the bytes that follow byte 7, so 18 - 8 = 10. It has to move with
    // the size assigned above.
    o.sense[7] = 10;
    o.sense[12] = uint8_t(asc);
    o.sense[13] = uint8_t(ascq);
    return o;
}

// Writes the address that Resolve takes apart again. Little-endian order puts the mode bits in
// byte 3, where Resolve tests them. Remote 0, unit 3 becomes 03 00 01 40 01 00 00 00, and byte 4
// stays 0 for the host's own units.
void LogicalLun(uint8_t out[8], int remote, int unit) {
    std::memset(out, 0, 8);
    PutLe32(out, LogicalLunValue(remote, unit));
    if (remote >= 0) out[4] = uint8_t(remote + 1);
}

// The upper half of the volume id is the remote index plus one, so 0 there means the host. Remote
// 1, unit 2 gives 0x40020002; remote -1, unit 5 gives 0x40000005. A unit has to fit in 16 bits, or
// it would run into the remote's part.
uint32_t LogicalLunValue(int remote, int unit) {
    const uint32_t volume = remote < 0 ? uint32_t(unit) : uint32_t(remote + 1) << 16 | uint32_t(unit);
    return 0x40000000u | volume;
}

// Tries the address forms in turn: all zero, logical volume, then physical. An address that fits
// none keeps kind kNone, even if a remote was already filled in, so callers must look at kind
// first.
Addressee Resolve(const Controller& host, const uint8_t lun[8]) {
    Addressee a;
    // The all-zero address names the host controller and has to be caught first: in the physical
    // branch below it has neither a remote nor a bus and would end as kNone.
    const bool zero = std::all_of(lun, lun + 8, [](uint8_t b) { return b == 0; });
    if (zero) {
        a.kind = Addressee::Kind::kController;
        return a;
    }
    if ((lun[3] & 0xC0) == 0x40) {  // logical volume addressing
        // Drops the two mode bits and keeps the volume id: bytes 03 00 01 40 give 0x00010003.
        const uint32_t volume = GetLe32(lun) & 0x3FFFFFFF;
        if (lun[4] == 0) {
            // Host units run from 0 to 31. The test also refuses an id that names a remote in its
            // upper half while byte 4 says host.
            if (volume > 31) return a;
            a.kind = Addressee::Kind::kVolume;
            a.unit = int(volume);
            return a;
        }
        const int remote = lun[4] - 1;
        // The remote is given twice, in byte 4 and in the upper half of the volume id, and both
        // must agree. Id 0x00010003 with byte 4 = 1 is remote 0, unit 3. Whether that unit is
        // configured is not checked here.
        if (remote >= int(host.remotes.size()) || int(volume >> 16) != remote + 1 || (volume & 0xFFFF) > 31) return a;
        a.kind = Addressee::Kind::kVolume;
        a.remote = remote;
        a.unit = int(volume & 0xFFFF);
        return a;
    }
    // In the physical form, a non-zero byte among the first four means a remote controller: byte 0
    // is its target and the low six bits of byte 3 its bus. All zero means a drive on the host
    // itself.
    const bool behind = lun[0] != 0 || lun[1] != 0 || lun[2] != 0 || lun[3] != 0;
    if (behind) {
        for (size_t r = 0; r < host.remotes.size(); ++r)
            if (host.remotes[r].remote_target == lun[0] && host.remotes[r].remote_bus == (lun[3] & 0x3F))
                a.remote = int(r);
        if (a.remote < 0) return a;
    }
    // The bus is stored plus one, so that 0 can mean that no drive is named. Byte 7 = 2 and byte 6
    // = 5 address bus 1, target 5, on the host or on the remote found above.
    const int bus_field = lun[7] & 0x3F;
    if (bus_field != 0) {
        a.kind = Addressee::Kind::kDrive;
        a.bus = bus_field - 1;
        a.target = lun[6];
    } else if (behind && lun[6] == 0 && lun[4] == 0 && lun[5] == 0) {
        // Only a matched remote gets here; the host controller has the all-zero form handled at
        // the top.
        a.kind = Addressee::Kind::kController;
    }
    return a;
}

// Returns a pointer into the host or its list of remotes, so it lasts only as long as that list is
// not resized. The index is not checked: the addressee has to come from Resolve on the same host.
Controller* ControllerOf(Controller& host, const Addressee& a) {
    if (a.remote < 0) return &host;
    return &host.remotes[size_t(a.remote)];
}

namespace {

Outcome Dispatch(Controller& host, const uint8_t lun[8], Command& command, int64_t now, const std::string& holder,
                 bool shared) {
    const Addressee a = Resolve(host, lun);
    // BMIC commands are told by opcode, 0x26 to read and 0x27 to write, and need at least ten
    // bytes, since the handlers take their fields from the command bytes after the opcode. A
    // shorter one is passed on as a plain SCSI command.
    const bool is_bmic = command.cdb_len >= 10 && (command.cdb[0] == 0x26 || command.cdb[0] == 0x27);
    switch (a.kind) {
        case Addressee::Kind::kController: {
            Controller& c = *ControllerOf(host, a);
            // A shared controller is its own host here and resolves with remote -1, so the flag is
            // what makes its BMIC handlers treat it like a remote one.
            if (is_bmic) return detail::Bmic(c, shared || a.remote >= 0, command, now, holder);
            return detail::ControllerScsi(host, c, a.remote >= 0, command);
        }
        case Addressee::Kind::kVolume: return detail::VolumeScsi(*ControllerOf(host, a), a.unit, command);
        case Addressee::Kind::kDrive: return detail::DriveScsi(*ControllerOf(host, a), a.bus, a.target, command);
        case Addressee::Kind::kNone: break;
    }
    // An address that names nothing is answered with a check condition, not with an invalid
    // command status.
    return Outcome::Check(sense::kIllegalRequest, sense::kUnitNotSupported, 0);
}

}  // namespace

// The host's own controller counts as local here, so it refuses the lock command and reports its
// slot; its remotes do the opposite.
Outcome Execute(Controller& host, const uint8_t lun[8], Command& command, int64_t now, const std::string& holder) {
    return Dispatch(host, lun, command, now, holder, false);
}

Outcome ExecuteShared(Controller& controller, const uint8_t lun[8], Command& command, int64_t now,
                      const std::string& holder) {
    return Dispatch(controller, lun, command, now, holder, true);
}

namespace detail {

// Fills the whole buffer: a longer record is cut, a shorter one is followed by zeros. A 512-byte
// record sent to a 1024-byte buffer leaves 512 zeros behind it. Without a buffer or with another
// direction nothing is written, and the caller is not told.
void Answer(Command& command, const Bytes& record) {
    if (command.data == nullptr || command.direction != kXferRead) return;
    const size_t n = std::min(command.length, record.size());
    if (n > 0) std::memcpy(command.data, record.data(), n);
    if (command.length > n) std::memset(command.data + n, 0, command.length - n);
}

// The result has exactly the size asked for, with zeros after short data, so handlers can read
// fixed offsets without checking the transfer length. Without data sent it is all zeros, which is
// why handlers ask SendsData first.
Bytes Sent(const Command& command, size_t size) {
    Bytes out(size, 0);
    if (command.data != nullptr && command.direction == kXferWrite && size > 0)
        std::memcpy(out.data(), command.data, std::min(size, command.length));
    return out;
}

namespace {

constexpr size_t kBlock = 512;

// Physical drive named by a BMIC drive number: with extended targets
// (bus x 16 + target) | 0x80, otherwise bus x 7 + target.
std::pair<int, int> DriveAddress(const Controller& c, int number) {
    // Number 0x93 loses its top bit and becomes 19, which is bus 1, target 3. Without extended
    // targets the same place has number 10, as 1 x 7 + 3.
    if (c.Extended()) {
        const int index = number & 0x7F;
        return {index / 16, index % 16};
    }
    return {number / 7, number % 7};
}

// The drive-number byte of a BMIC block: byte 2 from the host, byte 5 when the
// command reached a controller behind a host.
int DriveNumber(const Command& command) { return command.cdb[2] != 0 ? command.cdb[2] : command.cdb[5]; }

bool Configured(const Controller& c, int unit) { return c.volumes.count(unit) != 0; }

// Sets one position in either the 32-bit map at `small` or the 128-bit map at `big`, never in
// both. Bus 1, target 3 is bit 3 of byte big + 2 with extended targets, as 19 = 2 x 8 + 3, and bit
// 10 of the small map otherwise. Positions beyond the map are dropped.
void SetMapBit(uint8_t* record, size_t small, size_t big, const Controller& c, int bus, int target) {
    if (c.Extended()) {
        const int p = bus * 16 + target;
        if (p < 128) record[big + p / 8] |= uint8_t(1 << (p % 8));
    } else {
        const int p = bus * 7 + target;
        if (p < 32) PutLe32(record + small, GetLe32(record + small) | 1u << p);
    }
}

Bytes IdentifyController(const Controller& c) {
    Bytes r(kBlock, 0);
    // A negative configured_count means that none was given, and the logical drives are counted
    // instead. scsi_chips below follows the same rule.
    r[0] = uint8_t(c.configured_count >= 0 ? c.configured_count : int(c.volumes.size()));
    PutText(&r[5], 4, c.firmware);
    r[13] = c.identity;
    for (const Drive& d : c.drives) SetMapBit(r.data(), 18, 54, c, d.bus, d.target);
    for (const Device& d : c.devices) SetMapBit(r.data(), 31, 86, c, d.bus, d.target);
    if (c.Extended()) r[41] = 0x80 | 0x08;
    r[44] = uint8_t(c.scsi_chips >= 0 ? c.scsi_chips : c.buses);
    // Drives are numbered 16 to a bus, but a larger count is reported as given.
    r[53] = uint8_t(c.targets > 16 ? c.targets : c.TargetsPerBus());
    if (c.double_parity) {
        r[116] = 0x07;
        r[117] = 0xC0;
    }
    return r;
}

// Searches the drive maps of the configurations, not the list of drives present, so it also finds
// a member that has been taken out.
bool NamedByLogicalDrive(const Controller& c, int bus, int target) {
    for (const auto& [number, volume] : c.volumes) {
        const auto members = config::MapDrives(volume.config, c, false);
        if (std::find(members.begin(), members.end(), std::make_pair(bus, target)) != members.end()) return true;
    }
    return false;
}

// The status byte of a logical-drive number without a logical drive.
constexpr uint8_t kStatusNotConfigured = 2;
// Where the status block holds the blocks a rebuild or expansion has left.
constexpr size_t kBlocksLeft = 421;

// State of a logical drive from its failed members: 0 ok, 3 degraded (still
// served by its redundancy), 1 failed.
int VolumeState(const Controller& c, const Bytes& config, uint8_t* fail32, uint8_t* fail128) {
    // The members come from the configuration. Bits are only ever added to the failure maps, so
    // the caller has to pass them zeroed.
    const auto members = config::MapDrives(config, c, false);
    int failed = 0;
    for (auto [bus, target] : members) {
        const Drive* d = c.FindDrive(bus, target);
        // A member that is missing counts as failed, just like one that is present but marked
        // failed.
        if (d != nullptr && !d->failed) continue;
        ++failed;
        if (c.Extended()) {
            const int p = bus * 16 + target;
            fail128[p / 8] |= uint8_t(1 << (p % 8));
        } else {
            const int p = bus * 7 + target;
            PutLe32(fail32, GetLe32(fail32) | 1u << p);
        }
    }
    if (failed == 0) return 0;
    const int n = int(members.size());
    const int raid = config[config::kRaidCode];
    // Only the number of failures is weighed, not which members they are. With five members and
    // code 3, one failure gives state 3 and two give state 1; with four members and code 2, two
    // failures are still state 3.
    const int tolerated = raid == 0 ? 0 : raid == 2 ? n / 2 : raid == 5 ? 2 : 1;
    return failed <= tolerated ? 3 : 1;
}

Bytes IdentifyPhysicalDrive(const Drive& d) {
    Bytes r(kBlock, 0);
    r[0] = uint8_t(d.bus);
    r[1] = uint8_t(d.target);
    PutLe16(&r[2], d.block_size);
    PutLe32(&r[4], d.blocks);
    PutLe32(&r[8], d.reserved);
    PutText(&r[12], 40, d.model);
    PutText(&r[52], 40, d.serial);
    PutText(&r[92], 8, d.firmware);
    r[100] = 0x20;  // 16-bit wide
    r[101] = d.stamp;
    r[102] = d.failed ? 0x01 : 0;
    r[103] = 0x04 | 0x08 | 0x40 | 0x80;
    r[105] = 0;
    r[106] = 0x01;
    // Box and bay fall back to bus and target when the drive has none of its own, shown by a
    // negative value.
    r[114] = uint8_t(d.box >= 0 ? d.box : d.bus);
    r[115] = uint8_t(d.bay >= 0 ? d.bay : d.target);
    return r;
}

Bytes DefaultControllerParameters() {
    Bytes r(kBlock, 0);
    r[14] = 64;  // rebuild priority medium
    r[15] = 64;  // expand priority medium
    return r;
}

Bytes DefaultCacheStatus() {
    Bytes r(kBlock, 0);
    PutLe16(&r[4], 4096);   // read cache
    PutLe16(&r[6], 4096);   // write cache
    PutLe32(&r[32], 0x01);  // cache good
    // The default read and write shares, 4096 + 4096, use up this total exactly, so
    // SetCacheConfiguration accepts a larger share for one only if the other shrinks.
    PutLe16(&r[38], 8192);  // total, in units of 2^S kilobytes
    PutLe16(&r[40], 1);
    PutLe16(&r[42], 1);
    r[210] = 1;  // cache present
    r[217] = 4;  // S: 16-kilobyte units
    r[224] = 50;
    r[225] = 50;
    return r;
}

// Returns a reference either into the controller's store or to the fallback. Callers pass a
// temporary as fallback, so the result has to be copied or used within the same statement.
const Bytes& StoredOr(const Controller& c, int command, int unit, const Bytes& fallback) {
    auto it = c.stored.find({command, unit});
    return it == c.stored.end() ? fallback : it->second;
}

Bytes Fit(Bytes b, size_t size) {
    b.resize(size, 0);
    return b;
}

// order[i] is the old number of the logical drive that becomes number i. An order starting 1, 0
// swaps the first two.
Outcome Reorder(Controller& c, const Bytes& order) {
    bool seen[kLogicalDriveNumbers] = {};
    for (int i = 0; i < kLogicalDriveNumbers; ++i) {
        // Each number must occur exactly once; a duplicate would copy one drive twice and lose
        // another. The whole order is checked before anything moves, so a refusal leaves the
        // controller as it was.
        if (order[i] >= kLogicalDriveNumbers || seen[order[i]])
            return Outcome::Check(sense::kIllegalRequest, sense::kInvalidParameter, 0);
        seen[order[i]] = true;
    }
    // The new maps are built aside, because renumbering in place would overwrite drives whose old
    // number is still to be read.
    std::map<int, Volume> volumes;
    std::map<std::pair<int, uint32_t>, Bytes> sectors;
    std::map<int, AccessList> lists;
    for (int i = 0; i < kLogicalDriveNumbers; ++i) {
        const int old = order[i];
        if (auto it = c.volumes.find(old); it != c.volumes.end()) volumes[i] = it->second;
        if (auto it = c.access_lists.find(old); it != c.access_lists.end()) lists[i] = it->second;
        // Sectors are keyed by drive number and sector, so the contents have to follow their drive
        // to its new number.
        for (const auto& [key, data] : c.sectors)
            if (key.first == old) sectors[{i, key.second}] = data;
    }
    Outcome o;
    // An order that leaves each drive in its place succeeds without reporting a change.
    for (int i = 0; i < kLogicalDriveNumbers; ++i) o.changed = o.changed || order[i] != i;
    c.volumes = std::move(volumes);
    c.sectors = std::move(sectors);
    c.access_lists = std::move(lists);
    return o;
}

// Sets, changes or deletes one logical drive. A block with a drive count of 0 deletes, which only
// the set command may do; a change needs a drive that already exists.
Outcome SetConfiguration(Controller& c, int unit, const Bytes& block, bool change) {
    if (unit >= kLogicalDriveNumbers) return Outcome::Check(sense::kIllegalRequest, sense::kInvalidCdbField, 0);
    Outcome o;
    const int count = int(GetLe16(&block[config::kDriveCount]));
    if (count == 0) {
        if (change) return Outcome::Check(sense::kIllegalRequest, sense::kInvalidParameter, 0);
        // Deleting a number that has no logical drive succeeds, but is not reported as a change.
        if (c.volumes.erase(unit) != 0) o.changed = true;
        c.access_lists.erase(unit);
        // The sectors go with the drive; otherwise a new drive under the same number would show
        // the old contents.
        for (auto it = c.sectors.begin(); it != c.sectors.end();)
            it = it->first.first == unit ? c.sectors.erase(it) : std::next(it);
        return o;
    }
    if (change && !Configured(c, unit)) return Outcome::Check(sense::kIllegalRequest, sense::kUnitNotSupported, 0);
    // Derive works on a copy, so a refused block leaves the present configuration untouched.
    Bytes config = block;
    if (!config::Derive(config, c, unit).empty())
        return Outcome::Check(sense::kIllegalRequest, sense::kInvalidParameter, 0);
    // Creates the logical drive if the number is free. For an existing one only the configuration
    // is replaced; its other fields, its sectors and its access list stay.
    c.volumes[unit].config = config;
    o.changed = true;
    return o;
}

Outcome SetCacheConfiguration(Controller& c, const Bytes& block) {
    // Starts from the current status, so the total and the reserved part are the controller's own
    // and not taken from the block sent.
    Bytes status = StoredOr(c, 0xC1, 0, DefaultCacheStatus());
    const uint32_t read = GetLe16(&block[4]);
    const uint32_t write = GetLe16(&block[6]);
    const uint32_t total = GetLe16(&status[38]);
    const uint32_t reserved = GetLe16(&status[218]);
    // Read and write together must fit in the total, and write alone in what the reserve leaves;
    // the min keeps that subtraction from wrapping below 0. With a total of 8192, 6000 + 3000 is
    // refused.
    if (read + write > total || write > total - std::min(total, reserved))
        return Outcome::Check(sense::kIllegalRequest, sense::kInvalidParameter, 0);
    std::memcpy(&status[0], &block[0], 9);  // accelerator mask, sizes, all-off flag
    c.stored[{0xC1, 0}] = status;
    Outcome o;
    o.changed = true;
    return o;
}

Bytes SpecialInquiry(const Device& d) {
    Bytes r(802, 0);
    auto section = [&](size_t at, uint8_t code, const std::string& vendor, const std::string& product) {
        r[at + 4] = code;
        r[at + 14] = uint8_t(d.type);
        PutText(&r[at + 22], 8, vendor);
        PutText(&r[at + 30], 16, product);
        PutText(&r[at + 46], 4, d.revision);
    };
    section(0, 0x12, d.vendor, d.product);
    // The middle section holds one joined text instead of separate fields, so the helper used for
    // the sections at 0 and 532 does not fit it.
    r[266 + 4] = 0x12;
    PutText(&r[266 + 18], 64, d.vendor + " " + d.product + " " + d.revision);
    section(532, 0x12, d.vendor, d.product);
    return r;
}

Bytes SubsystemInformation(const Controller& c, bool remote) {
    // A stored block gives the bytes the fields below leave alone (the
    // revision fields, for example).
    Bytes r = Fit(StoredOr(c, 0x66, 0, Bytes(kBlock, 0)), kBlock);
    // The fields from here on are laid over the stored block and win over it. A remote or shared
    // controller reports slot 0.
    r[0] = uint8_t(remote ? 0 : c.slot);
    PutText(&r[4], 32, c.chassis_serial, '\0');
    std::memcpy(&r[36], c.wwn.data(), 8);
    PutText(&r[44], 32, c.serial, '\0');
    PutText(&r[76], 32, c.cache_serial, '\0');
    return r;
}

Bytes FeatureReport(const std::vector<uint16_t>& ids) {
    Bytes r(8760, 0);
    // (8760 - 4) / 44 allows 199 rows after the four-byte header; further ids are dropped. The
    // header holds the length of the rows in bytes, so three ids give 132.
    const size_t rows = std::min<size_t>(ids.size(), (r.size() - 4) / 44);
    PutBe16(&r[0], uint32_t(rows * 44));
    for (size_t i = 0; i < rows; ++i) {
        uint8_t* row = &r[4 + 44 * i];
        PutBe16(row + 8, ids[i]);
        row[10] = 0x80;  // enabled
    }
    return r;
}

// One BMIC command as its handler sees it.
struct BmicCall {
    Controller& c;
    bool remote;  // the command reached a controller behind a host, or a shared one
    Command& command;
    int64_t now;
    const std::string& holder;
    bool write;  // the block is a write (0x27)
    // Byte 1 of the command, 0 to 255. It may exceed the logical-drive numbers, so handlers look
    // it up or check its range.
    int unit;
    // Bytes 2 to 5, big-endian, with a meaning that depends on the code: the first sector for
    // sector transfers, a bus in the low byte for bus parameters.
    uint32_t details;
    int code;

    // Answers a read with the record.
    Outcome Reads(const Bytes& record) const {
        // The outcome is a success even when Answer had no buffer to fill.
        Answer(command, record);
        return {};
    }
    // The command is a write that carries data.
    bool SendsData() const { return write && command.direction == kXferWrite && command.data != nullptr; }
    // Keeps the `size` bytes sent where a later read finds them.
    Outcome Keep(int stored_command, int stored_unit, size_t size) {
        if (!SendsData()) return Outcome::Invalid();
        // Stored at full size whatever was sent, so later reads can rely on the length. Sending
        // the same bytes again still counts as a change.
        c.stored[{stored_command, stored_unit}] = Sent(command, size);
        Outcome o;
        o.changed = true;
        return o;
    }
};

using BmicHandler = Outcome (*)(BmicCall& b);

Outcome IdentifyLogicalDrive(BmicCall& b) {
    Bytes r(kBlock, 0);
    // A number without a logical drive is answered with zeros, not with an error.
    if (auto it = b.c.volumes.find(b.unit); it != b.c.volumes.end()) {
        PutLe16(&r[0], kSectorSize);
        PutLe32(&r[2], GetLe32(&it->second.config[config::kBlocksOnVolume]));
        r[6] = it->second.config[config::kRaidCode];
    }
    return b.Reads(r);
}

Outcome SenseLogicalDriveStatus(BmicCall& b) {
    Bytes r(1024, 0);
    if (auto it = b.c.volumes.find(b.unit); it != b.c.volumes.end()) {
        // VolumeState also fills the failure maps at bytes 1 and 539 of the record. They stay as
        // derived even when the line below replaces the status byte.
        r[0] = uint8_t(VolumeState(b.c, it->second.config, &r[1], &r[539]));
        // A status the machine file gives stands over the derived one.
        if (it->second.status >= 0) r[0] = uint8_t(it->second.status);
        PutLe32(&r[kBlocksLeft], it->second.left);
    } else
        r[0] = kStatusNotConfigured;
    return b.Reads(r);
}

Outcome IdentifyPhysical(BmicCall& b) {
    auto [bus, target] = DriveAddress(b.c, DriveNumber(b.command));
    const Drive* d = b.c.FindDrive(bus, target);
    // A position a logical drive still names answers without a geometry.
    if (d == nullptr && NamedByLogicalDrive(b.c, bus, target)) return b.Reads(Bytes(kBlock, 0));
    if (d == nullptr) return Outcome::Check(sense::kIllegalRequest, sense::kUnitNotSupported, 0);
    return b.Reads(IdentifyPhysicalDrive(*d));
}

// Logical-drive sectors through the controller's own commands: 0x20 reads, 0x30 writes.
Outcome LogicalDriveSectors(BmicCall& b) {
    const bool writes = b.code == 0x30;
    // The code and the opcode both state the direction and have to agree: 0x30 only with 0x27,
    // 0x20 only with 0x26.
    if (writes != b.write) return Outcome::Invalid();
    // The sector count comes from the transfer length. A rest shorter than a sector is left out,
    // and less than one sector is refused.
    const uint32_t count = uint32_t(b.command.length / kSectorSize);
    if (count == 0) return Outcome::Check(sense::kIllegalRequest, sense::kInvalidCdbField, 0);
    if (writes && b.command.direction != kXferWrite) return Outcome::Invalid();
    return VolumeSectors(b.c, b.unit, b.details, count, b.command, writes);
}

Outcome SenseConfiguration(BmicCall& b) {
    auto it = b.c.volumes.find(b.unit);
    // An empty number reads as an all-zero block, whose drive count of 0 is what SetConfiguration
    // takes as no logical drive.
    return b.Reads(it == b.c.volumes.end() ? Bytes(kConfigSize, 0) : it->second.config);
}

// 0x51 sets a configuration, 0x54 changes one.
Outcome SetOrChangeConfiguration(BmicCall& b) {
    if (!b.SendsData()) return Outcome::Invalid();
    return SetConfiguration(b.c, b.unit, Sent(b.command, kConfigSize), b.code == 0x54);
}

Outcome ReorderLogicalDrives(BmicCall& b) {
    if (!b.SendsData()) return Outcome::Invalid();
    return Reorder(b.c, Sent(b.command, 32));
}

Outcome SenseExpansionConfiguration(BmicCall& b) {
    Bytes r(40, 0);
    r[0] = 0x0F;
    PutLe32(&r[4], 0x10000);
    return b.Reads(r);
}

Outcome SetSurfaceDelay(BmicCall& b) {
    if (!b.SendsData()) return Outcome::Invalid();
    Outcome o;
    const uint32_t delay = GetLe16(Sent(b.command, 2).data());
    // The value 31 succeeds but leaves the delay as it is, as does the delay already set.
    if (delay != 31 && delay != b.c.surface_delay) {
        b.c.surface_delay = uint16_t(delay);
        o.changed = true;
    }
    return o;
}

Outcome SenseBusParameters(BmicCall& b) {
    Bytes r(kBlock, 0);
    r[265] = 0x04;  // enclosures report bay positions
    if (int(b.details & 0xFF) >= b.c.buses) return Outcome::Check(sense::kIllegalRequest, sense::kInvalidCdbField, 0);
    return b.Reads(r);
}

Outcome SenseSurfaceStatus(BmicCall& b) {
    Bytes r(1536, 0);
    PutLe16(&r[100], b.c.surface_delay);
    for (int i = 0; i < 8; ++i) r[230 + i] = 1;
    for (int i = 0; i < 32; ++i) r[1230 + i] = 1;
    return b.Reads(r);
}

Outcome ReportFeatures(BmicCall& b) {
    // No feature list at all is answered as not ready; a list that is present but empty gives a
    // report with zero rows.
    if (!b.c.features) return Outcome::Check(sense::kNotReady, sense::kMediumNotPresent, 0);
    return b.Reads(FeatureReport(*b.c.features));
}

Outcome SenseRedundantController(BmicCall& b) {
    // The block kept by command 0x81 supplies the rest of the record, but bytes 0 to 2 and the
    // serial come from the controller, so a write cannot alter them.
    Bytes r = Fit(StoredOr(b.c, 0x82, 0, Bytes(kBlock, 0)), kBlock);
    r[0] = uint8_t(b.c.redundancy[0]);
    r[1] = uint8_t(b.c.redundancy[1]);
    r[2] = uint8_t(b.c.redundancy[2]);
    PutText(&r[16], 32, b.c.serial, '\0');
    return b.Reads(r);
}

// Pass-through special inquiry of a non-disk device.
Outcome DeviceInquiry(BmicCall& b) {
    auto [bus, target] = DriveAddress(b.c, DriveNumber(b.command));
    const Device* d = b.c.FindDevice(bus, target);
    if (d == nullptr) return Outcome::Check(sense::kIllegalRequest, sense::kUnitNotSupported, 0);
    return b.Reads(SpecialInquiry(*d));
}

// 0x98 pauses background activity, 0x99 resumes it.
Outcome PauseOrResumeBackground(BmicCall& b) {
    Outcome o;
    // Pausing twice or resuming what already runs succeeds without reporting a change.
    if (b.c.background_paused != (b.code == 0x98)) {
        b.c.background_paused = b.code == 0x98;
        o.changed = true;
    }
    return o;
}

// Monitoring and performance attributes; a write is the factory initialisation.
Outcome MonitoringAttributes(BmicCall& b) {
    const uint8_t* cdb = b.command.cdb;
    const int number = cdb[2];
    auto [bus, target] = DriveAddress(b.c, number);
    Drive* d = b.c.FindDrive(bus, target);
    if (d == nullptr) return Outcome::Check(sense::kIllegalRequest, sense::kUnitNotSupported, 0);
    const int selectors = cdb[3] << 8 | cdb[4];
    // Bit 0x80 of byte 4 decides between answering and storing, not the opcode alone.
    if (!(cdb[4] & 0x80)) return b.Reads(StoredOr(b.c, 0xA0, number << 16 | selectors, Bytes(212, 0)));
    if (!b.SendsData()) return Outcome::Invalid();
    // Set only after the data check, so a refused write leaves the drive unmarked.
    // IdentifyPhysicalDrive reports the value in byte 101.
    d->stamp = 1;
    return b.Keep(0xA0, number << 16 | selectors, 212);
}

Outcome MonitoringParameters(BmicCall& b) {
    const int number = b.command.cdb[2];
    auto [bus, target] = DriveAddress(b.c, number);
    if (b.c.FindDrive(bus, target) == nullptr)
        return Outcome::Check(sense::kIllegalRequest, sense::kUnitNotSupported, 0);
    // A non-zero byte 5 asks to store; Keep still refuses it unless the command is a write with
    // data.
    if (b.command.cdb[5] != 0) return b.Keep(0xA4, number, 128);
    return b.Reads(StoredOr(b.c, 0xA4, number, Bytes(128, 0)));
}

Outcome SetCache(BmicCall& b) {
    if (!b.SendsData()) return Outcome::Invalid();
    return SetCacheConfiguration(b.c, Sent(b.command, kBlock));
}

// Lock management of a shared controller.
Outcome Lock(BmicCall& b) {
    // The lock exists only where several hosts can meet: on a remote controller or one reached
    // through ExecuteShared.
    if (!b.remote) return Outcome::Invalid();
    Outcome o;
    Bytes r(4, 0);
    PutLe32(r.data(), LockLease(b.c, b.details, b.now, b.holder, o.changed));
    Answer(b.command, r);
    return o;
}

// Connection names, kept also without access lists.
Outcome WriteConnectionNames(BmicCall& b) {
    if (!b.SendsData()) return Outcome::Invalid();
    Bytes names = Sent(b.command, 2048);
    // Checked before storing, so a refused block leaves the earlier names in place.
    if (GetLe16(names.data()) > 63) return Outcome::Check(sense::kIllegalRequest, sense::kInvalidParameter, 0);
    b.c.stored[{0xD7, 0}] = names;
    Outcome o;
    o.changed = true;
    return o;
}

// Hosts logged in: a fact of the host ports, also without access lists.
Outcome HostsLoggedIn(BmicCall& b) {
    // An eight-byte header and 16 bytes for each host. The limit of 127 keeps the record at 8 + 16
    // x 127 = 2040 bytes; two hosts give 40.
    const size_t n = std::min<size_t>(b.c.initiators.size(), 127);
    Bytes r(8 + 16 * n, 0);
    PutBe32(&r[0], uint32_t(n));
    for (size_t i = 0; i < n; ++i) std::memcpy(&r[8 + 16 * i], b.c.initiators[i].data(), 16);
    return b.Reads(r);
}

// Pairs a code with a plain function pointer, so a lambda in the table below must not capture;
// whatever it needs has to come through the BmicCall.
struct BmicRoute {
    int code;
    BmicHandler handle;
};

// The BMIC commands the firmware answers; any other code is invalid.
constexpr BmicRoute kBmicCommands[] = {
    {0x10, IdentifyLogicalDrive},
    {0x11, [](BmicCall& b) { return b.Reads(IdentifyController(b.c)); }},
    {0x12, SenseLogicalDriveStatus},
    {0x15, IdentifyPhysical},
    {0x16, [](BmicCall& b) { return b.Keep(0x17, 0, kBlock); }},  // set drive-tray LEDs
    {0x17, [](BmicCall& b) { return b.Reads(StoredOr(b.c, 0x17, 0, Bytes(kBlock, 0))); }},
    // Identify logical drive, extended: no field of it is kept.
    {0x18, [](BmicCall& b) { return b.Reads(Bytes(68, 0)); }},
    {0x20, LogicalDriveSectors},
    {0x30, LogicalDriveSectors},
    {0x50, SenseConfiguration},
    {0x51, SetOrChangeConfiguration},
    {0x54, SetOrChangeConfiguration},
    {0x56, ReorderLogicalDrives},
    {0x59, SenseExpansionConfiguration},
    {0x60, SetSurfaceDelay},
    // Set controller / redundant-controller parameters: kept as sent.
    {0x63, [](BmicCall& b) { return b.Keep(0x64, 0, kBlock); }},
    {0x81, [](BmicCall& b) { return b.Keep(0x82, 0, kBlock); }},
    {0x64, [](BmicCall& b) { return b.Reads(StoredOr(b.c, 0x64, 0, DefaultControllerParameters())); }},
    {0x65, SenseBusParameters},
    {0x66, [](BmicCall& b) { return b.Reads(SubsystemInformation(b.c, b.remote)); }},
    {0x70, SenseSurfaceStatus},
    {0x75, ReportFeatures},
    {0x82, SenseRedundantController},
    {0x92, DeviceInquiry},
    {0x98, PauseOrResumeBackground},
    {0x99, PauseOrResumeBackground},
    {0xA0, MonitoringAttributes},
    {0xA4, MonitoringParameters},
    {0xC0, SetCache},
    {0xC1, [](BmicCall& b) { return b.Reads(StoredOr(b.c, 0xC1, 0, DefaultCacheStatus())); }},
    {0xD4, Lock},
    {0xD6, WriteConnectionNames},
    {0xD7, [](BmicCall& b) { return b.Reads(StoredOr(b.c, 0xD7, 0, Bytes(2048, 0))); }},
    {0xD8, HostsLoggedIn},
};

}  // namespace

// Moves whole sectors between the buffer and a sparse store: a sector without an entry reads as
// zeros. All checks come before the first sector, so a refused transfer changes neither the buffer
// nor the store.
Outcome VolumeSectors(Controller& c, int unit, uint64_t lba, uint32_t count, Command& command, bool write) {
    auto it = c.volumes.find(unit);
    if (it == c.volumes.end()) return Outcome::Check(sense::kIllegalRequest, sense::kUnitNotSupported, 0);
    // Multiplied in 64 bits, so that a large count cannot wrap round and pass the length check.
    if (uint64_t(count) * kSectorSize > command.length || command.data == nullptr)
        return Outcome::Check(sense::kIllegalRequest, sense::kInvalidCdbField, 0);
    const uint64_t size = config::RequestedSize(it->second.config);
    // The range may end exactly at the size: on 100 sectors, two from sector 98 pass and two from
    // 99 are refused.
    if (lba + count > size) return Outcome::Check(sense::kIllegalRequest, sense::kLbaOutOfRange, 0);
    Outcome o;
    for (uint32_t i = 0; i < count; ++i) {
        const std::pair<int, uint32_t> key{unit, uint32_t(lba + i)};
        uint8_t* p = command.data + size_t(i) * kSectorSize;
        if (write) {
            const bool zero = std::all_of(p, p + kSectorSize, [](uint8_t b) { return b == 0; });
            // Zero sectors are erased instead of stored, which reads back the same and keeps the
            // store to sectors with contents.
            if (zero)
                c.sectors.erase(key);
            else
                c.sectors[key] = Bytes(p, p + kSectorSize);
            o.changed = true;
        } else {
            auto s = c.sectors.find(key);
            if (s == c.sectors.end())
                std::memset(p, 0, kSectorSize);
            else
                std::memcpy(p, s->second.data(), kSectorSize);
        }
    }
    return o;
}

Outcome Bmic(Controller& c, bool remote, Command& command, int64_t now, const std::string& holder) {
    const uint8_t* cdb = command.cdb;
    // The values are given in the order of BmicCall's fields, so the two have to be changed
    // together. The code that selects the handler is byte 6.
    BmicCall b{c, remote, command, now, holder, cdb[0] == 0x27, cdb[1], GetBe32(&cdb[2]), cdb[6]};
    for (const BmicRoute& route : kBmicCommands)
        if (route.code == b.code) return route.handle(b);
    return Outcome::Invalid();
}

}  // namespace detail
}  // namespace vlmsim
