// Selective-storage-presentation commands of libNexa: version-1 lists through the
// logical-drive path, version-2 lists, host modes and host attributes through a sender.
#include "SspCommands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "ControllerRegistry.h"
#include "Discovery.h"
#include "NexaExports.h"
#include "Transport.h"

namespace nexa {
namespace {

// Builds SCSI command blocks and data lists for access control, and unpacks the controller's
// answers into the caller's rows. The two version-1 functions resolve the handle themselves and
// send to one logical drive. The other six exported functions each create a sender on the stack
// and pass it to the function of the same name in nexa, which does the packing and calls the
// sender once. Reports touch the caller's rows only after a successful send; writes start from a
// zeroed block, so fields that are not set go out as zero.
constexpr std::uint8_t kServiceActionMask = 0x1F;
constexpr std::uint8_t kV1ServiceActionManage = 1;
constexpr std::uint8_t kV2ServiceActionManage = 0;
constexpr std::uint8_t kV2ServiceActionDisable = 1;
constexpr std::uint8_t kServiceActionHostModes = 0x18;
constexpr std::uint8_t kServiceActionHostAttributes = 0x19;

// Version-1 lists.
constexpr std::size_t kV1EntriesOffset = 8;
// One stride for both directions: the last field, an 8-byte name at byte 32, ends exactly at 40.
constexpr std::size_t kV1WireEntrySize = 40;
// Entries start at byte 20 in the data sent but at byte 8 in the answer read, so the two offsets
// must not be swapped.
constexpr std::size_t kV1ManageHeaderSize = 20;
// Holds 0x80 plus one of the two values below: 0x81 turns the list on, 0x82 turns it off. Zero is
// never sent.
constexpr std::size_t kV1EnableByte = 17;
constexpr std::uint8_t kV1EnableBase = 0x80;
constexpr std::uint8_t kV1Enable = 1;
constexpr std::uint8_t kV1Disable = 2;

// Version-2 lists.
constexpr std::size_t kV2EntriesOffset = 8;
// The generation takes bytes 24 to 27, so the first entry follows directly at 28.
constexpr std::size_t kV2ManageHeaderSize = 28;
constexpr std::size_t kV2EntryHeaderSize = 32;
constexpr std::size_t kV2SubEntrySize = 20;
// An entry's length field leaves out its own first four bytes: a 32-byte header with no
// sub-entries states 28, and one with two sub-entries states 28 + 2 * 20 = 68.
constexpr std::uint16_t kV2BaseAdditionalLength = 28;
// The answer's length counts the generation word after it, so 4 means a generation and no entries.
constexpr std::uint32_t kV2EmptyAnswerLength = 4;
// Subtracted from the unsigned length in the walk, which therefore first checks that the length is
// larger. Otherwise a short answer would wrap to a huge limit.
constexpr std::uint32_t kV2WalkMargin = 12;
constexpr std::uint8_t kV2SubEntryMark = 0x40;
// Keeps the drive index read from the controller within 0 to 31, whatever the byte holds: 0x25
// becomes 5.
constexpr std::uint8_t kV2DriveMask = 0x1F;
// Taken from the structure itself, so the loop that packs the map follows a change of its size.
constexpr std::size_t kDriveMapSize = sizeof(SSP2_ACLENTRY::abDriveMap);

// Host modes and attributes.
constexpr std::size_t kHostEntriesOffset = 8;
constexpr std::size_t kHostModeWireSize = 20;
constexpr std::size_t kHostAttributeWireSize = 40;
constexpr std::size_t kHostManageHeaderSize = 28;

// Keys and generation in the manage data.
constexpr std::size_t kCurrentKeyOffset = 4;
constexpr std::size_t kNewKeyOffset = 12;
constexpr std::size_t kGenerationOffset = 24;

// The offsets leave eight bytes for each key, 4 to 11 and 12 to 19. A null key is skipped and its
// bytes keep the zeros the caller's block began with. The version-1 list places its keys elsewhere
// and does not use this.
void PutKeys(std::uint8_t* data, const std::uint8_t* currentKey, const std::uint8_t* newKey) {
    if (currentKey != nullptr) std::memcpy(data + kCurrentKeyOffset, currentKey, kNexaKeyLength);
    if (newKey != nullptr) std::memcpy(data + kNewKeyOffset, newKey, kNexaKeyLength);
}

// The header of the version-2 and host-attribute manage data: both keys and the generation.
void PutManageHeader(std::uint8_t* data, const std::uint8_t* currentKey, const std::uint8_t* newKey,
                     std::uint32_t generation) {
    PutKeys(data, currentKey, newKey);
    ConvertValueToLittleEndian(data + kGenerationOffset, 4, generation);
}

// The length word counts the four generation bytes but not itself. For 20-byte rows a length of 44
// gives (44 - 4) / 20 = 2, and 50 still gives 2, as a partial row is dropped. A length under 4 is
// answered first, since the unsigned subtraction would wrap. The capacity bounds what a too large
// length could make the caller read.
std::uint32_t EntriesReported(const std::uint8_t* answer, std::size_t wireSize, std::size_t capacity) {
    const std::uint32_t length = ReadBigEndian32(answer);
    if (length < 4) return 0;
    return static_cast<std::uint32_t>(std::min<std::size_t>((length - 4) / wireSize, capacity));
}

// The two host reports differ in their service action, sizes and entry format.
struct HostReport {
    // Also selects the report in byte 1 of the command block; the opcode is the same for both.
    std::uint8_t serviceAction;
    // Used for the buffer, for the length in the command block and, cut to 16 bits, for the
    // sender, so it must not exceed 65535.
    std::uint32_t answerSize;
    std::uint32_t maxEntries;
    std::size_t wireSize;
};

// Clears the caller's rows (as many as its count, at most the capacity), fills the
// smaller of that count and the entries reported, and takes the generation.
template <class Entry, class Unpack>
IFACERESULT ReportHostRows(NEXA_HANDLE h, const std::uint8_t* key, std::uint32_t* count, Entry* entries,
                           std::uint32_t* generation, SSPSendCommand& send, const HostReport& report, Unpack unpack) {
    if (count == nullptr || entries == nullptr) return kNexaResultFailed;
    // Zeroed beforehand, so an answer that sets no length word reads as no entries.
    std::vector<std::uint8_t> answer(report.answerSize, 0);
    const ACLCDB cdb = MakeAclCdb(kAclReportOpcode, report.serviceAction, key, report.answerSize);
    const IFACERESULT result = send(h, cdb, answer.data(), static_cast<std::uint16_t>(answer.size()));
    // Leaves before the rows, the count or the generation are touched.
    if (result != kNexaResultSuccess) return result;
    std::uint32_t n = std::min(*count, report.maxEntries);
    // Clears by the caller's own count, before n shrinks to the reported one, so rows beyond the
    // last entry do not keep old contents. With a count of 5 and 2 rows reported, five are cleared
    // and two filled.
    std::memset(entries, 0, n * sizeof(Entry));
    n = std::min(n, EntriesReported(answer.data(), report.wireSize, report.maxEntries));
    for (std::uint32_t i = 0; i < n; ++i) unpack(entries[i], answer.data() + kHostEntriesOffset + report.wireSize * i);
    *count = n;
    // The second word of the answer, between the length and the first row at byte 8.
    if (generation != nullptr) *generation = ReadBigEndian32(answer.data() + 4);
    return kNexaResultSuccess;
}

// The sender of the exported slots: the controller itself, interface type 4, no host
// flags; a host-mode sender refuses controllers other than Fibre Channel array ones.
class ControllerSender : public SSPSendCommand {
public:
    // The direction is fixed for the sender's lifetime, so a report and a write need separate
    // senders.
    ControllerSender(std::uint32_t direction, bool fibreArrayOnly)
        : direction_(direction), fibreArrayOnly_(fibreArrayOnly) {}

    // The handle is resolved on each call, so a controller that is not registered fails here and
    // nothing is sent. The packing functions rely on this, as they do not look the context up
    // themselves.
    IFACERESULT operator()(NEXA_HANDLE controller, const ACLCDB& cdb, void* buffer, std::uint16_t length) override {
        const ControllerContext* c = PointerFromCtlrHandle(controller);
        if (c == nullptr) return kNexaResultFailed;
        // Tests the context's real interface type; the send below passes the Fibre Channel array
        // type in either case.
        if (fibreArrayOnly_ && c->dwInterfaceType != kNexaInterfaceFibreArray) return kNexaResultFailed;
        return Iface_SendSCSICommandToController(c->hInfoMgr, kNexaInterfaceFibreArray, cdb.bytes, sizeof cdb.bytes,
                                                 buffer, length, 0, direction_, nullptr);
    }

private:
    std::uint32_t direction_;
    bool fibreArrayOnly_;
};

struct ReportACLSendCommand : ControllerSender {
    ReportACLSendCommand() : ControllerSender(kDirectionRead, false) {}
};
struct ManageACLSendCommand : ControllerSender {
    ManageACLSendCommand() : ControllerSender(kDirectionWrite, false) {}
};
struct DisableSSPSendCommand : ControllerSender {
    DisableSSPSendCommand() : ControllerSender(kDirectionWrite, false) {}
};
struct ReportHostModesSendCommand : ControllerSender {
    ReportHostModesSendCommand() : ControllerSender(kDirectionRead, true) {}
};
struct ReportHostAttributesSendCommand : ControllerSender {
    ReportHostAttributesSendCommand() : ControllerSender(kDirectionRead, true) {}
};
struct MaintainHostAttributesSendCommand : ControllerSender {
    MaintainHostAttributesSendCommand() : ControllerSender(kDirectionWrite, true) {}
};

}  // namespace

// Starts from an all-zero block, then sets opcode, service action, key from byte 2 and the data
// length in bytes 10 to 13. A null key leaves its bytes zero: the writing commands pass null
// because their keys travel in the data. The mask keeps the service action in the low five bits of
// byte 1, enough for 0x19.
ACLCDB MakeAclCdb(std::uint8_t opcode, std::uint8_t serviceAction, const std::uint8_t* key, std::uint32_t length) {
    ACLCDB cdb{};
    cdb.bytes[0] = opcode;
    cdb.bytes[1] = serviceAction & kServiceActionMask;
    if (key != nullptr) std::memcpy(cdb.bytes + 2, key, kNexaKeyLength);
    ConvertValueToLittleEndian(cdb.bytes + 10, 4, length);
    return cdb;
}

IFACERESULT SSP2ReportACL(NEXA_HANDLE h, const std::uint8_t* key, std::uint8_t* count, SSP2_ACLENTRY* entries,
                          std::uint32_t* generation, SSPSendCommand& send) {
    if (count == nullptr || entries == nullptr) return kNexaResultFailed;
    std::vector<std::uint8_t> answer(kAclV2ReportSize, 0);
    const ACLCDB cdb = MakeAclCdb(kAclReportOpcode, 0, key, kAclV2ReportSize);
    const IFACERESULT result = send(h, cdb, answer.data(), static_cast<std::uint16_t>(answer.size()));
    if (result != kNexaResultSuccess) return result;
    // The caller's rows, at most the list's capacity: cleared, then filled from the answer.
    const std::size_t capacity = std::min<std::size_t>(*count, kAclV2MaxEntries);
    // The clearing matters beyond unused rows: the walk sets only the drives it finds, and short
    // names fill only part of the name field.
    std::memset(entries, 0, capacity * sizeof(SSP2_ACLENTRY));
    const std::uint32_t length = ReadBigEndian32(answer.data());
    if (generation != nullptr) *generation = ReadBigEndian32(answer.data() + 4);
    // The walk stays inside what the controller says it sent (the length counts the
    // bytes after its own word) and inside the buffer.
    const std::size_t end =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{length} + sizeof(std::uint32_t), answer.size()));
    // On these interfaces the name is 8 bytes at offset 16 of the entry; otherwise it is 16 bytes
    // at offset 8. SSP2ManageACL makes the same choice when it packs.
    const bool shortNames = isFCMInterface(h);
    std::size_t offset = kV2EntriesOffset;
    std::uint8_t walked = 0;
    if (length != kV2EmptyAnswerLength) {
        // Four limits hold at once: the caller's rows, the margin guard, the stated length and a
        // whole entry header inside the valid bytes. For one entry without sub-entries the length
        // is 36 and the end 40: offset 8 passes, as 8 < 24 and 8 + 32 <= 40, and the next offset,
        // 40, stops the walk.
        while (walked < capacity && length > kV2WalkMargin && offset < length - kV2WalkMargin &&
               offset + kV2EntryHeaderSize <= end) {
            const std::uint8_t* wire = answer.data() + offset;
            SSP2_ACLENTRY& e = entries[walked];
            if (shortNames) {
                std::memcpy(e.abName, wire + 16, 8);
            } else {
                std::memcpy(e.abName, wire + 8, 16);
            }
            // Only the value 1 counts as all drives; anything else is reported as 0.
            e.bAllDrives = wire[0] == 1 ? 1 : 0;
            const std::uint16_t additional = ReadBigEndian16(wire + 2);
            // A stated length of 68 gives (68 - 28) / 20 = 2 sub-entries. At 28 or less the result
            // is 0, which avoids an unsigned wrap in the subtraction.
            std::size_t subs =
                additional > kV2BaseAdditionalLength ? (additional - kV2BaseAdditionalLength) / kV2SubEntrySize : 0;
            // Cuts the stated number to what fits before the end. The loop condition has already
            // ensured a full header, so this subtraction cannot go below zero.
            subs = std::min(subs, (end - offset - kV2EntryHeaderSize) / kV2SubEntrySize);
            for (std::size_t s = 0; s < subs; ++s) {
                const std::uint8_t* sub = wire + kV2EntryHeaderSize + kV2SubEntrySize * s;
                e.abDriveMap[sub[5] & kV2DriveMask] = 1;
            }
            // Moves by the sub-entries actually counted, at least 32 bytes each time, so the walk
            // always ends. With two sub-entries the first entry ends at 8 + 32 + 40 = 80.
            offset += kV2EntryHeaderSize + kV2SubEntrySize * subs;
            ++walked;
        }
    }
    *count = walked;
    return kNexaResultSuccess;
}

// Packs entries of varying length one after another into a block sized for the largest case, so
// the block is usually longer than the part in use. A count of 0 is valid and sends just the
// header.
IFACERESULT SSP2ManageACL(NEXA_HANDLE h, const std::uint8_t* currentKey, const std::uint8_t* newKey, std::uint8_t count,
                          const SSP2_ACLENTRY* entries, std::uint32_t generation, SSPSendCommand& send) {
    // More entries than the controller's list holds would overrun the data block.
    if (count > kAclV2MaxEntries || (count > 0 && entries == nullptr)) return kNexaResultFailed;
    const std::size_t size = count * kAclV2MaxEntrySize + kV2ManageHeaderSize;
    std::vector<std::uint8_t> data(size, 0);
    PutManageHeader(data.data(), currentKey, newKey, generation);
    const bool shortNames = isFCMInterface(h);
    std::size_t offset = kV2ManageHeaderSize;
    for (std::uint8_t i = 0; i < count; ++i) {
        const SSP2_ACLENTRY& e = entries[i];
        std::uint8_t* wire = data.data() + offset;
        std::size_t subs = 0;
        // With all drives granted, the drive map is ignored and no sub-entries are written.
        if (e.bAllDrives == 1) {
            wire[0] = 1;
        } else {
            for (std::size_t d = 0; d < kDriveMapSize; ++d) {
                // A drive is included only when its map byte is exactly 1; other nonzero values
                // are skipped.
                if (e.abDriveMap[d] != 1) continue;
                // The position comes from the number written so far, not from the drive number, so
                // gaps in the map leave no gaps in the data. Drives 0 and 3 fill sub-entries 0 and
                // 1.
                std::uint8_t* sub = wire + kV2EntryHeaderSize + kV2SubEntrySize * subs++;
                sub[4] = kV2SubEntryMark;
                sub[5] = static_cast<std::uint8_t>(d);
                sub[12] = kV2SubEntryMark;
                sub[13] = static_cast<std::uint8_t>(d);
            }
        }
        // Mirrors the arithmetic of SSP2ReportACL: two drives give 28 + 40 = 68.
        ConvertValueToLittleEndian(wire + 2, 2, kV2BaseAdditionalLength + kV2SubEntrySize * subs);
        ConvertValueToLittleEndian(wire + 6, 2, 24);
        if (shortNames) {
            wire[5] = 1;
            wire[8] = 1;
            std::memcpy(wire + 16, e.abName, 8);
        } else {
            wire[4] = 0x80;
            wire[5] = 0;
            std::memcpy(wire + 8, e.abName, 16);
        }
        // The next entry follows directly. After a first entry with two drives it starts at 28 +
        // 32 + 40 = 100.
        offset += kV2EntryHeaderSize + kV2SubEntrySize * subs;
    }
    // The command block states the bytes really filled, which is where the offset now stands,
    // while the sender gets the size of the whole block.
    const ACLCDB cdb =
        MakeAclCdb(kAclManageOpcode, kV2ServiceActionManage, nullptr, static_cast<std::uint32_t>(offset));
    return send(h, cdb, data.data(), static_cast<std::uint16_t>(size));
}

// The data is 12 bytes, which is four leading zeros and the key. The new key must stay null here,
// because PutKeys would write it from byte 12, past the end of the array.
IFACERESULT SSP2Disable(NEXA_HANDLE h, const std::uint8_t* currentKey, SSPSendCommand& send) {
    std::uint8_t data[12] = {};
    PutKeys(data, currentKey, nullptr);
    const ACLCDB cdb = MakeAclCdb(kAclManageOpcode, kV2ServiceActionDisable, nullptr, sizeof data);
    return send(h, cdb, data, sizeof data);
}

IFACERESULT ReportHostModes(NEXA_HANDLE h, const std::uint8_t* key, std::uint32_t* count, HOST_MODE_ENTRY* entries,
                            std::uint32_t* generation, SSPSendCommand& send) {
    const HostReport report{kServiceActionHostModes, kHostModeReportSize, kHostModeMaxEntries, kHostModeWireSize};
    // The unpacker reads the mode from byte 0 and the name from byte 4 of each 20-byte row; the
    // shared function does the bounds and the clearing.
    return ReportHostRows(h, key, count, entries, generation, send, report,
                          [](HOST_MODE_ENTRY& e, const std::uint8_t* wire) {
                              e.bMode = wire[0];
                              std::memcpy(e.abName, wire + 4, sizeof e.abName);
                          });
}

IFACERESULT ReportHostAttributes(NEXA_HANDLE h, const std::uint8_t* key, std::uint32_t* count,
                                 HOST_MODE_ATTRIBUTE* entries, std::uint32_t* generation, SSPSendCommand& send) {
    const HostReport report{kServiceActionHostAttributes, kHostAttributeReportSize, kHostAttributeMaxEntries,
                            kHostAttributeWireSize};
    // Both name forms are copied as they stand, from bytes 8 and 16, with no choice by interface
    // type as in the version-2 lists.
    return ReportHostRows(h, key, count, entries, generation, send, report,
                          [](HOST_MODE_ATTRIBUTE& a, const std::uint8_t* wire) {
                              a.bByte0 = wire[0];
                              a.bByte1 = wire[1];
                              std::memcpy(a.abName, wire + 8, sizeof a.abName);
                              std::memcpy(a.abName16, wire + 16, sizeof a.abName16);
                              std::memcpy(a.abValue, wire + 32, sizeof a.abValue);
                          });
}

// Rows have a fixed size, so row i starts at 28 + 40 * i and the block is exactly full: two rows
// make 108 bytes. The count is checked first, since it sizes the block and the rows read from the
// caller.
IFACERESULT MaintainHostAttributes(NEXA_HANDLE h, const std::uint8_t* currentKey, const std::uint8_t* newKey,
                                   std::uint32_t count, const HOST_MODE_ATTRIBUTE* entries, std::uint32_t generation,
                                   SSPSendCommand& send) {
    if (count > kHostAttributeMaxEntries || (count > 0 && entries == nullptr)) return kNexaResultFailed;
    const std::size_t size = count * kHostAttributeWireSize + kHostManageHeaderSize;
    std::vector<std::uint8_t> data(size, 0);
    PutManageHeader(data.data(), currentKey, newKey, generation);
    for (std::uint32_t i = 0; i < count; ++i) {
        const HOST_MODE_ATTRIBUTE& a = entries[i];
        std::uint8_t* wire = data.data() + kHostManageHeaderSize + kHostAttributeWireSize * i;
        wire[0] = a.bByte0;
        // Only bit 0 of the first flag byte is sent, moved to the top bit: 1 becomes 0x80, 2
        // becomes 0.
        wire[1] = static_cast<std::uint8_t>((a.abFlags[0] & 1) << 7);
        // The two names complete the row. Bytes not written here, such as 2 to 7, stay zero.
        std::memcpy(wire + 8, a.abName, sizeof a.abName);
        std::memcpy(wire + 16, a.abName16, sizeof a.abName16);
    }
    const ACLCDB cdb =
        MakeAclCdb(kAclManageOpcode, kServiceActionHostAttributes, nullptr, static_cast<std::uint32_t>(size));
    return send(h, cdb, data.data(), static_cast<std::uint16_t>(size));
}

}  // namespace nexa

using namespace nexa;

namespace {

// Null when the handle has no context; both version-1 functions test for that before using the
// result.
const ControllerContext* Registered(NEXA_HANDLE h) { return PointerFromCtlrHandle(h); }

}  // namespace

extern "C" {

// Reads the list through one logical drive, using the context's own interface type and the host
// SCSI flags, unlike the senders above. The caller's rows stay untouched unless the command
// succeeds.
IFACERESULT ReportACL(NEXA_HANDLE h, std::uint8_t drive, const std::uint8_t* key, std::uint8_t* count,
                      ACL_ENTRY* entries, std::uint8_t* enabled) {
    const ControllerContext* c = Registered(h);
    if (c == nullptr || count == nullptr || entries == nullptr) return kNexaResultFailed;
    std::vector<std::uint8_t> answer(kAclV1ReportSize, 0);
    const ACLCDB cdb = MakeAclCdb(kAclReportOpcode, 0, key, kAclV1ReportSize);
    const IFACERESULT result =
        Iface_SendSCSICommandToLogicalDrive(c->hInfoMgr, c->dwInterfaceType, drive, cdb.bytes, sizeof cdb.bytes,
                                            answer.data(), kAclV1ReportSize, kHostScsiFlags, kDirectionRead, nullptr);
    if (result != kNexaResultSuccess) return result;
    const std::size_t capacity = std::min<std::size_t>(*count, kAclV1MaxEntries);
    std::memset(entries, 0, capacity * sizeof(ACL_ENTRY));
    // The answer states its entries as a number in bytes 2 and 3, not as a length in bytes. It is
    // capped by the caller's room, which came from one byte, so narrowing the result back to one
    // byte loses nothing.
    const std::size_t m = std::min<std::size_t>(ReadBigEndian16(answer.data() + 2), capacity);
    if (enabled != nullptr) *enabled = answer[1] & 1;
    for (std::size_t i = 0; i < m; ++i) {
        const std::uint8_t* wire = answer.data() + kV1EntriesOffset + kV1WireEntrySize * i;
        // The two names lie in reverse order on the wire, A at 32 and B at 24. ManageACL writes
        // them back the same way, so both places must change together.
        std::memcpy(entries[i].abNameA, wire + 32, 8);
        std::memcpy(entries[i].abNameB, wire + 24, 8);
        // The access flag is not taken from the answer. A caller that reads the list and sends it
        // back must set it again, or each entry goes out with 0.
        entries[i].bAccess = 0;
    }
    *count = static_cast<std::uint8_t>(m);
    return kNexaResultSuccess;
}

// The limit check comes before the size is computed, so the block and the entries read stay
// bounded. Two entries make 2 * 40 + 20 = 100 bytes, and a count of 0 sends the 20-byte header
// with the keys and the enable byte.
IFACERESULT ManageACL(NEXA_HANDLE h, std::uint8_t drive, const std::uint8_t* currentKey, const std::uint8_t* newKey,
                      std::uint8_t count, const ACL_ENTRY* entries, std::uint8_t enable) {
    const ControllerContext* c = Registered(h);
    if (c == nullptr || count > kAclV1MaxEntries || (count > 0 && entries == nullptr)) return kNexaResultFailed;
    const std::size_t size = count * kV1WireEntrySize + kV1ManageHeaderSize;
    std::vector<std::uint8_t> data(size, 0);
    // Keys start at bytes 0 and 8 here, not at 4 and 12 as PutKeys places them.
    if (currentKey != nullptr) std::memcpy(data.data(), currentKey, kNexaKeyLength);
    if (newKey != nullptr) std::memcpy(data.data() + 8, newKey, kNexaKeyLength);
    data[kV1EnableByte] = kV1EnableBase + (enable != 0 ? kV1Enable : kV1Disable);
    for (std::uint8_t i = 0; i < count; ++i) {
        std::uint8_t* wire = data.data() + kV1ManageHeaderSize + kV1WireEntrySize * i;
        wire[1] = 0x26;
        // Just the lowest bit goes out: 1 and 3 both send 1, and 2 sends 0.
        wire[2] = entries[i].bAccess & 1;
        wire[10] = 1;
        wire[11] = 0x1C;
        wire[12] = 0x03;
        std::memcpy(wire + 24, entries[i].abNameB, 8);
        std::memcpy(wire + 32, entries[i].abNameA, 8);
    }
    const ACLCDB cdb = MakeAclCdb(kAclManageOpcode, kV1ServiceActionManage, nullptr, static_cast<std::uint32_t>(size));
    return Iface_SendSCSICommandToLogicalDrive(c->hInfoMgr, c->dwInterfaceType, drive, cdb.bytes, sizeof cdb.bytes,
                                               data.data(), static_cast<std::uint32_t>(size), kHostScsiFlags,
                                               kDirectionWrite, nullptr);
}

IFACERESULT SSP2ReportACL(NEXA_HANDLE h, const std::uint8_t* key, std::uint8_t* count, SSP2_ACLENTRY* entries,
                          std::uint32_t* generation) {
    ReportACLSendCommand send;
    // The qualified name picks the function that takes a sender. The sender is a local object, so
    // it must not be kept beyond the call.
    return nexa::SSP2ReportACL(h, key, count, entries, generation, send);
}

IFACERESULT SSP2ManageACL(NEXA_HANDLE h, const std::uint8_t* currentKey, const std::uint8_t* newKey, std::uint8_t count,
                          const SSP2_ACLENTRY* entries, std::uint32_t generation) {
    // Sends in the write direction and accepts any registered controller, whatever its interface
    // type.
    ManageACLSendCommand send;
    return nexa::SSP2ManageACL(h, currentKey, newKey, count, entries, generation, send);
}

IFACERESULT SSP2Disable(NEXA_HANDLE h, const std::uint8_t* currentKey) {
    DisableSSPSendCommand send;
    return nexa::SSP2Disable(h, currentKey, send);
}

IFACERESULT ReportHostModes(NEXA_HANDLE h, const std::uint8_t* key, std::uint32_t* count, HOST_MODE_ENTRY* entries,
                            std::uint32_t* generation) {
    ReportHostModesSendCommand send;
    return nexa::ReportHostModes(h, key, count, entries, generation, send);
}

IFACERESULT ReportHostAttributes(NEXA_HANDLE h, const std::uint8_t* key, std::uint32_t* count,
                                 HOST_MODE_ATTRIBUTE* entries, std::uint32_t* generation) {
    ReportHostAttributesSendCommand send;
    return nexa::ReportHostAttributes(h, key, count, entries, generation, send);
}

IFACERESULT MaintainHostAttributes(NEXA_HANDLE h, const std::uint8_t* currentKey, const std::uint8_t* newKey,
                                   std::uint32_t count, const HOST_MODE_ATTRIBUTE* entries, std::uint32_t generation) {
    // Refuses other than Fibre Channel array controllers, but only when the sender runs, after the
    // count and entries have been checked and the block built.
    MaintainHostAttributesSendCommand send;
    return nexa::MaintainHostAttributes(h, currentKey, newKey, count, entries, generation, send);
}

}  // extern "C"
