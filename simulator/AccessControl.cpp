// Selective storage presentation, host modes and the lock lease of a
// controller, all guarded by the controller's management key.
#include <algorithm>
#include <cstring>

#include "ControllerParts.h"

namespace vlmsim::detail {
namespace {

// Answers the report and manage commands for the per-drive access lists and for the
// controller-wide entries and host attributes. ControllerAccess and VolumeAccess pick the action
// and compare the key before they give out or change a list. The manage commands validate their
// whole input first and then store it; apart from disabling, they also install the new key that
// came with the data. A generation number ties controller-wide edits to the state they were based
// on. LockLease stands apart and decides by holder and time alone.
constexpr uint8_t kReport = 0x86;
constexpr int kAclReport = 0x00, kAclManage = 0x01;     // per logical drive
constexpr int kSsp2Manage = 0x00, kSsp2Disable = 0x01;  // controller-wide
constexpr int kHostModes = 0x18, kHostAttributes = 0x19;
constexpr size_t kV1Entries = 64, kV2Entries = 91, kHostAttributeEntries = 127;

Outcome KeyRefused() { return Outcome::Check(sense::kIllegalRequest, sense::kInvalidOpcode, sense::kKeyRefused); }
Outcome BadParameter() { return Outcome::Check(sense::kIllegalRequest, sense::kInvalidParameter, 0); }
Outcome BadField() { return Outcome::Check(sense::kIllegalRequest, sense::kInvalidCdbField, 0); }

bool KeyMatches(const Controller& c, const uint8_t* key) { return std::memcmp(c.key.data(), key, 8) == 0; }

// For a report this is the room for the answer, for a manage command the size of the data sent.
uint32_t Length(const Command& command) { return GetBe32(&command.cdb[10]); }

// The report answer cut to the allocation length of the block.
Outcome Report(Command& command, Bytes r) {
    // Only the bytes are cut; the count at the start of the answer still tells the full size.
    r.resize(std::min<size_t>(r.size(), Length(command)));
    Answer(command, r);
    return Outcome();
}

// Checks the second-generation entries of a manage command: each is 32 bytes
// plus 20 per granted drive, with its additional length at bytes 2-3.
bool ValidEntries(const uint8_t* p, size_t size) {
    size_t at = 0, count = 0;
    while (at < size) {
        // The fixed part must fit before its length field is read.
        if (at + 32 > size) return false;
        const size_t additional = GetBe16(p + at + 2);
        // The additional length counts from byte 4, so 28 means no granted drive. Two drives give
        // 28 + 40 = 68, an entry of 72 bytes.
        if (additional < 28 || (additional - 28) % 20 != 0 || at + 4 + additional > size) return false;
        for (size_t s = at + 32; s < at + 4 + additional; s += 20)
            if (p[s + 5] > 31) return false;
        at += 4 + additional;
        if (++count > kV2Entries) return false;
    }
    return true;
}

Outcome ManageSsp2(Controller& c, const Bytes& data, uint32_t length) {
    // The header holds the current key at byte 4, the new key at 12 and the generation at 24.
    // Exactly 28 bytes is accepted and leaves an empty entry list.
    if (length < 28) return BadParameter();
    if (!KeyMatches(c, &data[4])) return KeyRefused();
    // The sender must quote the current generation; an edit based on an older report is refused.
    if (GetBe32(&data[24]) != c.generation) return BadParameter();
    if (!ValidEntries(&data[28], length - 28)) return BadParameter();
    c.ssp2_entries.assign(data.begin() + 28, data.begin() + length);
    c.ssp2_enabled = true;
    // From here on, commands must carry the new key.
    std::memcpy(c.key.data(), &data[12], 8);
    ++c.generation;
    Outcome o;
    o.changed = true;
    return o;
}

Outcome MaintainHostAttributes(Controller& c, const Bytes& data, uint32_t length) {
    if (length < 28 || (length - 28) % 40 != 0 || (length - 28) / 40 > kHostAttributeEntries) return BadParameter();
    if (!KeyMatches(c, &data[4])) return KeyRefused();
    if (GetBe32(&data[24]) != c.generation) return BadParameter();
    // All modes are checked before the second loop changes anything, so a bad entry cannot leave
    // earlier ones applied. A controller without a mode list takes any mode.
    for (size_t at = 28; at < length; at += 40) {
        const uint8_t* e = &data[at];
        const bool known_mode = c.host_modes.empty() || std::any_of(c.host_modes.begin(), c.host_modes.end(),
                                                                    [&](const HostMode& m) { return m.mode == e[0]; });
        if (!known_mode) return BadParameter();
    }
    for (size_t at = 28; at < length; at += 40) {
        const uint8_t* e = &data[at];
        // Bytes 8 to 15 identify the host; an entry with all of them zero is passed over.
        if (std::all_of(e + 8, e + 16, [](uint8_t b) { return b == 0; })) continue;
        auto it = std::find_if(c.host_attributes.begin(), c.host_attributes.end(),
                               [&](const Bytes& a) { return std::memcmp(&a[8], e + 8, 8) == 0; });
        // The change flag asks for the host's record to go.
        if ((e[1] & 0x80) != 0) {
            // Removing a host that has no record is not an error.
            if (it != c.host_attributes.end()) c.host_attributes.erase(it);
            continue;
        }
        if (it == c.host_attributes.end()) {
            // A new record starts zeroed, and only byte 0 and bytes 8 to 31 are filled, so the
            // flag byte is not stored.
            c.host_attributes.emplace_back(40, 0);
            it = std::prev(c.host_attributes.end());
            std::memcpy(&(*it)[8], e + 8, 8);
        }
        (*it)[0] = e[0];
        std::memcpy(&(*it)[16], e + 16, 16);
    }
    std::memcpy(c.key.data(), &data[12], 8);
    ++c.generation;
    Outcome o;
    o.changed = true;
    return o;
}

}  // namespace

Outcome ControllerAccess(Controller& c, Command& command) {
    // Controllers without these lists answer as for an absent list.
    if (c.access_control < 2) return Outcome::Check(sense::kNotReady, sense::kMediumNotPresent, 0);
    const int action = command.cdb[1] & 0x1F;
    if (command.cdb[0] == kReport) {
        // Reports carry the key in the command block, manage commands in their data.
        if (!KeyMatches(c, &command.cdb[2])) return KeyRefused();
        Bytes r(8, 0);
        PutBe32(&r[4], c.generation);
        if (action == kSsp2Manage) {
            r.insert(r.end(), c.ssp2_entries.begin(), c.ssp2_entries.end());
            // The count leaves out its own four bytes but includes the generation. Entries of 72
            // bytes give 76 in an answer of 80.
            PutBe32(&r[0], uint32_t(4 + c.ssp2_entries.size()));
        } else if (action == kHostModes) {
            for (const HostMode& m : c.host_modes) {
                Bytes e(20, 0);
                e[0] = uint8_t(m.mode);
                PutText(&e[4], 16, m.name, '\0');
                r.insert(r.end(), e.begin(), e.end());
            }
            PutBe32(&r[0], uint32_t(4 + 20 * c.host_modes.size()));
        } else if (action == kHostAttributes) {
            for (const Bytes& a : c.host_attributes) r.insert(r.end(), a.begin(), a.end());
            PutBe32(&r[0], uint32_t(4 + 40 * c.host_attributes.size()));
        } else {
            return BadField();
        }
        return Report(command, std::move(r));
    }
    const uint32_t length = Length(command);
    // The stated size may not exceed what the command transfers.
    if (length > command.length || command.direction != kXferWrite) return BadField();
    const Bytes data = Sent(command, length);
    switch (action) {
        case kSsp2Manage: return ManageSsp2(c, data, length);
        case kSsp2Disable: {
            // The key ends at byte 11, so 12 bytes are enough. No generation is asked for, but it
            // still rises, which makes edits based on earlier reports stale.
            if (length < 12) return BadParameter();
            if (!KeyMatches(c, &data[4])) return KeyRefused();
            c.ssp2_entries.clear();
            c.ssp2_enabled = false;
            ++c.generation;
            Outcome o;
            o.changed = true;
            return o;
        }
        case kHostAttributes: return MaintainHostAttributes(c, data, length);
        default: return BadField();
    }
}

Outcome VolumeAccess(Controller& c, int unit, Command& command) {
    if (c.access_control < 1) return Outcome::Check(sense::kIllegalRequest, sense::kUnitNotSupported, 0);
    const int action = command.cdb[1] & 0x1F;
    AccessList& list = c.access_lists[unit];
    if (command.cdb[0] == kReport) {
        if (action != kAclReport) return BadField();
        if (!KeyMatches(c, &command.cdb[2])) return KeyRefused();
        Bytes r(8 + 40 * list.entries.size(), 0);
        r[1] = list.enabled ? 1 : 0;
        PutBe16(&r[2], uint32_t(list.entries.size()));
        for (size_t i = 0; i < list.entries.size(); ++i) {
            uint8_t* e = &r[8 + 40 * i];
            e[1] = 0x26;
            e[10] = 1;
            e[11] = 0x1C;
            e[12] = 0x03;
            // The two halves of the stored 16-byte name trade places in the answer; the manage
            // path swaps them the same way when it reads them.
            std::memcpy(e + 24, &list.entries[i][8], 8);
            std::memcpy(e + 32, &list.entries[i][0], 8);
        }
        return Report(command, std::move(r));
    }
    if (action != kAclManage) return BadField();
    const uint32_t length = Length(command);
    // A 20-byte header is followed by 40 bytes per entry, so 60 bytes is one entry and 2580 the
    // largest size.
    if (length > command.length || command.direction != kXferWrite || length < 20 || (length - 20) % 40 != 0 ||
        (length - 20) / 40 > kV1Entries)
        return BadField();
    const Bytes data = Sent(command, length);
    if (!KeyMatches(c, &data[0])) return KeyRefused();
    // The top bit must be set and the low two bits must be 1 to enable or 2 to disable: 0x81
    // enables, 0x82 disables.
    if ((data[17] & 0x80) == 0 || (data[17] & 0x03) == 0 || (data[17] & 0x03) == 3) return BadParameter();
    // Works on a copy, so a refusal further down leaves the list untouched.
    AccessList next = list;
    for (size_t at = 20; at < length; at += 40) {
        Bytes name(16, 0);
        std::memcpy(&name[0], &data[at + 32], 8);
        std::memcpy(&name[8], &data[at + 24], 8);
        auto it = std::find(next.entries.begin(), next.entries.end(), name);
        const bool remove = data[at + 2] & 1;
        // Removing an absent name or adding a present one has no effect.
        if (remove && it != next.entries.end()) next.entries.erase(it);
        if (!remove && it == next.entries.end()) next.entries.push_back(name);
    }
    // The command alone may stay within the limit while the merged list does not: 60 old names and
    // 10 new ones are refused.
    if (next.entries.size() > kV1Entries) return BadParameter();
    next.enabled = (data[17] & 0x03) == 1;
    list = next;
    std::memcpy(c.key.data(), &data[8], 8);
    Outcome o;
    o.changed = true;
    return o;
}

// The top bit of details asks to reclaim and the other 31 bits give the seconds, with 0 meaning
// release. changed is only ever set to true, so the caller must initialize it.
uint32_t LockLease(Controller& c, uint32_t details, int64_t now, const std::string& holder, bool& changed) {
    // Answers: 1 granted or released, 2 the caller's lease ran out, 4 another
    // host holds the lock, 8 the caller holds it already (renewed).
    constexpr uint32_t kGranted = 1, kExpired = 2, kHeldByOther = 4, kRenewed = 8;
    const bool reclaim = details & 0x80000000u;
    const int64_t seconds = details & 0x7FFFFFFF;
    vlmsim::Lease& l = c.lease;
    const bool free = l.holder.empty();
    const bool mine = l.holder == holder;
    // The end itself counts as expired: a lease of 30 seconds granted at 100 still holds at 129
    // and has run out at 130.
    const bool expired = !free && now >= l.expires;
    auto grant = [&]() {
        l.holder = holder;
        l.expires = now + seconds;
        changed = true;
        return kGranted;
    };
    if (seconds == 0) {
        if (free) return kGranted;
        if (!mine && !expired) return kHeldByOther;
        l = vlmsim::Lease();
        changed = true;
        // An expired lease is cleared whoever releases it, but only its own holder is told that it
        // ran out.
        return mine && expired ? kExpired : kGranted;
    }
    // Reclaiming lets a holder restart its own expired lease; it does not take a running one from
    // another host.
    if (reclaim) return free || mine || expired ? grant() : kHeldByOther;
    if (free) return grant();
    if (mine) {
        // The lease stays as it is, so the holder gets this answer again until it reclaims or
        // releases, or another host takes the lock.
        if (expired) return kExpired;
        l.expires = now + seconds;
        changed = true;
        return kRenewed;
    }
    return expired ? grant() : kHeldByOther;
}

}  // namespace vlmsim::detail
