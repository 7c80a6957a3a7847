// SCSI commands of the controller itself, of its logical drives and of its
// physical drives.
#include <algorithm>
#include <array>
#include <cstring>

#include "ConfigBlock.h"
#include "ControllerParts.h"

namespace vlmsim::detail {
namespace {

// Answers SCSI command blocks sent to a controller, a logical volume or a physical drive. Each of
// the three entry points switches on the opcode in cdb[0] and returns an Outcome, which is a check
// condition when the block is refused. Replies are built in full in a byte buffer, cut to the
// length the block allows and handed to Answer. Work that alters the machine sets
// Outcome::changed, and access and volume sector commands are passed on to other functions.
constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kReadCapacity = 0x25;
constexpr uint8_t kRead10 = 0x28;
constexpr uint8_t kWrite10 = 0x2A;
constexpr uint8_t kWriteBuffer = 0x3B;
constexpr uint8_t kReadBuffer = 0x3C;
constexpr uint8_t kReportAccess = 0x86;
constexpr uint8_t kManageAccess = 0x87;
constexpr uint8_t kReportLogicalLuns = 0xC2;
constexpr uint8_t kReportPhysicalLuns = 0xC3;
constexpr size_t kInquirySize = 96;
constexpr size_t kSwitchSize = 352;

Outcome InvalidOpcode() { return Outcome::Check(sense::kIllegalRequest, sense::kInvalidOpcode, 0); }

// Standard INQUIRY data, cut to the allocation length of the block.
Outcome Inquiry(Command& command, int type, const std::string& vendor, const std::string& product,
                const std::string& revision) {
    // Bit 0 of byte 1 asks for vital product data pages; only standard data is offered, so such a
    // request fails.
    if (command.cdb[1] & 0x01) return Outcome::Check(sense::kIllegalRequest, sense::kInvalidCdbField, 0);
    Bytes r(kInquirySize, 0);
    r[0] = uint8_t(type & 0x1F);
    r[2] = 0x05;
    r[3] = 0x02;
    // The additional length counts the bytes after byte 4, 96 - 5 = 91, and stays 91 even when the
    // reply is cut below.
    r[4] = uint8_t(kInquirySize - 5);
    r[7] = 0x02;
    PutText(&r[8], 8, vendor);
    PutText(&r[16], 16, product);
    PutText(&r[32], 4, revision);
    // Big-endian allocation length: bytes 0x00 0x24 allow 36 bytes. The minimum keeps a larger
    // allocation from growing the reply past 96.
    const size_t allocation = size_t(command.cdb[3]) << 8 | command.cdb[4];
    r.resize(std::min(allocation, r.size()));
    Answer(command, r);
    return Outcome();
}

// The reply is an 8-byte header, whose first four bytes hold the list length, then 8 bytes per
// address. Three addresses give a length of 24 and a reply of 32 bytes; entries past the first
// 1000 are dropped.
Outcome ReportLuns(Command& command, const std::vector<std::array<uint8_t, 8>>& luns) {
    const size_t n = std::min<size_t>(luns.size(), 1000);
    Bytes r(8 + 8 * n, 0);
    PutBe32(&r[0], uint32_t(8 * n));
    for (size_t i = 0; i < n; ++i) std::memcpy(&r[8 + 8 * i], luns[i].data(), 8);
    // Cutting comes after the length field is filled, so a caller that allows only 8 bytes still
    // learns how long the list is.
    r.resize(std::min<size_t>(r.size(), GetBe32(&command.cdb[6])));
    Answer(command, r);
    return Outcome();
}

std::vector<std::array<uint8_t, 8>> LogicalLuns(const Controller& host) {
    std::vector<std::array<uint8_t, 8>> luns;
    for (const auto& [unit, volume] : host.volumes) {
        std::array<uint8_t, 8> lun{};
        LogicalLun(lun.data(), -1, unit);
        luns.push_back(lun);
    }
    // A volume of a remote controller is addressed by that controller's position in host.remotes,
    // so reordering the remotes changes the addresses.
    for (size_t r = 0; r < host.remotes.size(); ++r)
        for (const auto& [unit, volume] : host.remotes[r].volumes) {
            std::array<uint8_t, 8> lun{};
            LogicalLun(lun.data(), int(r), unit);
            luns.push_back(lun);
        }
    return luns;
}

std::vector<std::array<uint8_t, 8>> PhysicalLuns(const Controller& host) {
    std::vector<std::pair<int, int>> addresses;
    for (const Drive& d : host.drives) addresses.emplace_back(d.bus, d.target);
    for (const Device& d : host.devices) addresses.emplace_back(d.bus, d.target);
    // Drives and other devices are merged and sorted by bus, then target, so the order in which
    // the machine holds them does not show.
    std::sort(addresses.begin(), addresses.end());
    std::vector<std::array<uint8_t, 8>> luns;
    for (auto [bus, target] : addresses) {
        std::array<uint8_t, 8> lun{};
        lun[6] = uint8_t(target);
        // The bus is stored plus one in the low six bits: bus 0, target 5 ends in the bytes 05 01.
        lun[7] = uint8_t((bus + 1) & 0x3F);
        luns.push_back(lun);
    }
    for (const Controller& r : host.remotes) {
        std::array<uint8_t, 8> lun{};
        // Remote controllers follow the sorted devices and use bytes 0 and 3 instead, with the bus
        // not raised by one.
        lun[0] = uint8_t(r.remote_target);
        lun[3] = uint8_t(r.remote_bus & 0x3F);
        luns.push_back(lun);
    }
    return luns;
}

// The switch configuration: READ BUFFER / WRITE BUFFER, mode 1, buffer 1, offset 0.
Outcome SwitchBuffer(Controller& c, Command& command) {
    if (!c.switch_config) return InvalidOpcode();
    const uint8_t* cdb = command.cdb;
    const uint32_t offset = uint32_t(cdb[3]) << 16 | uint32_t(cdb[4]) << 8 | cdb[5];
    // Both fields are 24-bit big-endian. The bytes 00 01 60 make 352, the longest transfer
    // accepted.
    const uint32_t length = uint32_t(cdb[6]) << 16 | uint32_t(cdb[7]) << 8 | cdb[8];
    if ((cdb[1] & 0x07) != 1 || cdb[2] != 1 || offset != 0 || length > kSwitchSize)
        return Outcome::Check(sense::kIllegalRequest, sense::kInvalidCdbField, 0);
    Outcome o;
    if (cdb[0] == kReadBuffer) {
        // The reply is resized as a copy, so a short read does not truncate the kept
        // configuration.
        Bytes r = *c.switch_config;
        r.resize(length);
        Answer(command, r);
        return o;
    }
    if (command.direction != kXferWrite) return Outcome::Check(sense::kIllegalRequest, sense::kInvalidCdbField, 0);
    Bytes sent = Sent(command, length);
    Bytes& kept = *c.switch_config;
    // The link state at offset 2 is the switch's own; everything else is taken.
    const uint8_t link[2] = {kept[2], kept[3]};
    // A write shorter than the configuration replaces only its first bytes and leaves the rest as
    // they were.
    if (length > 0) std::memcpy(kept.data(), sent.data(), length);
    kept[2] = link[0];
    kept[3] = link[1];
    o.changed = true;
    return o;
}

// Widened to 64 bits so that adding a block count to the highest 32-bit address cannot wrap.
uint64_t Lba10(const uint8_t* cdb) { return GetBe32(&cdb[2]); }
uint32_t Count10(const uint8_t* cdb) { return GetBe16(&cdb[7]); }

Outcome ReadCapacity(Command& command, uint64_t blocks, uint32_t block_size) {
    Bytes r(8, 0);
    // The field holds the last block address, not the count: 1000 blocks report 999. Zero blocks
    // report 0 instead of wrapping, and larger sizes stop at 0xFFFFFFFF.
    PutBe32(&r[0], uint32_t(std::min<uint64_t>(blocks == 0 ? 0 : blocks - 1, 0xFFFFFFFFu)));
    PutBe32(&r[4], block_size);
    Answer(command, r);
    return Outcome();
}

}  // namespace

// Identity, switch buffer and access state come from c. The address lists come from host unless
// the command is for a remote controller, which lists its own.
Outcome ControllerScsi(Controller& host, Controller& c, bool remote, Command& command) {
    switch (command.cdb[0]) {
        case kTestUnitReady: return Outcome();
        case kInquiry: return Inquiry(command, c.inquiry_type, c.inquiry_vendor, c.inquiry_product, c.firmware);
        case kReportLogicalLuns: return ReportLuns(command, remote ? LogicalLuns(c) : LogicalLuns(host));
        case kReportPhysicalLuns: return ReportLuns(command, remote ? PhysicalLuns(c) : PhysicalLuns(host));
        case kReadBuffer:
        case kWriteBuffer: return SwitchBuffer(c, command);
        case kReportAccess:
        case kManageAccess: return ControllerAccess(c, command);
        default: return InvalidOpcode();
    }
}

Outcome VolumeScsi(Controller& c, int unit, Command& command) {
    auto it = c.volumes.find(unit);
    if (it == c.volumes.end()) return Outcome::Check(sense::kIllegalRequest, sense::kUnitNotSupported, 0);
    const uint8_t* cdb = command.cdb;
    switch (cdb[0]) {
        case kTestUnitReady: return Outcome();
        case kInquiry: return Inquiry(command, 0x00, c.inquiry_vendor, "LOGICAL VOLUME", c.firmware);
        case kReadCapacity: return ReadCapacity(command, config::RequestedSize(it->second.config), kSectorSize);
        case kRead10:
        case kWrite10: return VolumeSectors(c, unit, Lba10(cdb), Count10(cdb), command, cdb[0] == kWrite10);
        case kReportAccess:
        case kManageAccess: return VolumeAccess(c, unit, command);
        default: return InvalidOpcode();
    }
}

Outcome DriveScsi(Controller& c, int bus, int target, Command& command) {
    Drive* d = c.FindDrive(bus, target);
    if (d == nullptr) return Outcome::Check(sense::kIllegalRequest, sense::kUnitNotSupported, 0);
    const uint8_t* cdb = command.cdb;
    if (d->failed && cdb[0] != kInquiry) return Outcome::Check(4, 0x3E, 0x01);  // logical unit failure
    switch (cdb[0]) {
        case kTestUnitReady: return Outcome();
        case kInquiry: {
            // The first 8 characters of the model are the vendor and the rest the product:
            // "ABCDEFGHIJ" gives "ABCDEFGH" and "IJ". A shorter model leaves the product empty.
            const std::string vendor = d->model.substr(0, std::min<size_t>(8, d->model.size()));
            const std::string product = d->model.size() > 8 ? d->model.substr(8) : "";
            return Inquiry(command, 0x00, vendor, product, d->firmware);
        }
        case kReadCapacity: return ReadCapacity(command, d->blocks, d->block_size);
        case kRead10:
        case kWrite10: {
            const uint64_t lba = Lba10(cdb);
            const uint32_t count = Count10(cdb);
            // Both checks run before any block is touched, so a refused write changes nothing.
            if (uint64_t(count) * d->block_size > command.length || command.data == nullptr)
                return Outcome::Check(sense::kIllegalRequest, sense::kInvalidCdbField, 0);
            // The end may equal the size: on 1000 blocks, address 999 with count 1 passes and with
            // count 2 fails.
            if (lba + count > d->blocks) return Outcome::Check(sense::kIllegalRequest, sense::kLbaOutOfRange, 0);
            Outcome o;
            for (uint32_t i = 0; i < count; ++i) {
                const std::tuple<int, int, uint32_t> key{bus, target, uint32_t(lba + i)};
                uint8_t* p = command.data + size_t(i) * d->block_size;
                if (cdb[0] == kWrite10) {
                    // A missing block reads as zeros, so writing zeros erases the entry instead of
                    // storing it.
                    if (std::all_of(p, p + d->block_size, [](uint8_t b) { return b == 0; }))
                        c.blocks.erase(key);
                    else
                        c.blocks[key] = Bytes(p, p + d->block_size);
                    o.changed = true;
                } else if (auto s = c.blocks.find(key); s != c.blocks.end()) {
                    // Copies a whole block, so a drive's block size must not change while it has
                    // stored blocks.
                    std::memcpy(p, s->second.data(), d->block_size);
                } else {
                    std::memset(p, 0, d->block_size);
                }
            }
            return o;
        }
        default: return InvalidOpcode();
    }
}

}  // namespace vlmsim::detail
