// The controller's addressing, lock lease, access control and reordering,
// through Execute as the driver front end calls it.
#include "ControllerModel.h"

#include <cstring>

#include <gtest/gtest.h>

#include "ConfigBlock.h"

namespace vlmsim {
namespace {

// Drives the controller model with raw command blocks and compares status, sense and data bytes.
// HostWithRemote builds the fixture, Send wraps a command block and a buffer into a Command, and
// Bmic builds the ten-byte 0x26/0x27 form on top of Send. Three more builders lay out the
// access-control entries, parameter data and command blocks. Each test owns its Controller, so
// tests are independent, but steps inside one test often rely on the key, generation or
// configuration that an earlier step left behind.
constexpr uint8_t kHost[8] = {};

// Returns a host with logical drive 1 and a remote with logical drive 3, each on drive (0, 0). The
// tests spell these numbers out in their LUN bytes, so a change here must be carried into them.
Controller HostWithRemote() {
    Machine m = DefaultMachine();
    Controller host = m.controllers[0];
    Controller remote;
    // Bus 2 and target 5 are what the tests address as {5, 0, 0, 2, ...}: the target in byte 0,
    // the bus in byte 3.
    remote.remote_bus = 2;
    remote.remote_target = 5;
    remote.access_control = 2;
    remote.drives = host.drives;
    // push_back copies the remote, so its logical drive is set below through host.remotes[0]; a
    // change to the local object would no longer reach the host.
    host.remotes.push_back(remote);
    VolumeSpec wanted;
    wanted.drives = {{0, 0}};
    wanted.size = 4096;
    host.volumes[1].config = config::Describe(wanted, host, 1, "host");
    host.remotes[0].volumes[3].config = config::Describe(wanted, host.remotes[0], 3, "remote");
    return host;
}

// The command block is copied whole, so it must fit Command::cdb; the longest one used here has 16
// bytes. The buffer is borrowed, and answers land directly in the caller's Bytes. Without a
// buffer, data and length keep their defaults. The clock value of 1000 is what lease expiries are
// measured against.
Outcome Send(Controller& host, const uint8_t lun[8], std::vector<uint8_t> cdb, Bytes* data = nullptr,
             int direction = kXferNone, int64_t now = 1000) {
    Command command;
    std::memcpy(command.cdb, cdb.data(), cdb.size());
    command.cdb_len = int(cdb.size());
    command.direction = direction;
    if (data != nullptr) {
        command.data = data->data();
        command.length = data->size();
    }
    return Execute(host, lun, command, now, "local");
}

// Puts `details` big-endian into bytes 2 to 5 and the command code into byte 6. Details of 3600
// (0x0E10) become 0, 0, 0x0E, 0x10, and 0x81000000 puts 0x81 into byte 2. Bytes 7 to 9 stay zero;
// the transfer size travels in Command::length.
Outcome Bmic(Controller& host, const uint8_t lun[8], uint8_t code, uint32_t details, Bytes* data, bool write,
             int64_t now = 1000, uint8_t unit = 0) {
    return Send(host, lun,
                {uint8_t(write ? 0x27 : 0x26), unit, uint8_t(details >> 24), uint8_t(details >> 16),
                 uint8_t(details >> 8), uint8_t(details), code, 0, 0, 0},
                data, write ? kXferWrite : kXferRead, now);
}

TEST(ControllerModel, LunAddressesNameTheUnitsOfHostAndRemotes) {
    const Controller host = HostWithRemote();
    using K = Addressee::Kind;
    struct Case {
        const char* name;
        uint8_t lun[8];
        K kind;
        // A remote of -1 means the host itself; -1 in the other columns means that the address has
        // no such part.
        int remote, unit, bus, target;
    };
    // Byte 3 of 0x40 marks a logical drive with its number in byte 0. A physical drive has its
    // target in byte 6 and its bus plus one in byte 7, so {.., 3, 2} is bus 1, target 3. A
    // remote's logical drive adds the remote's index plus one in byte 2 and a 1 in byte 4.
    const Case cases[] = {
        {"host controller", {0, 0, 0, 0, 0, 0, 0, 0}, K::kController, -1, -1, -1, -1},
        {"host logical drive", {1, 0, 0, 0x40, 0, 0, 0, 0}, K::kVolume, -1, 1, -1, -1},
        {"host drive", {0, 0, 0, 0, 0, 0, 3, 2}, K::kDrive, -1, -1, 1, 3},
        {"remote controller", {5, 0, 0, 2, 0, 0, 0, 0}, K::kController, 0, -1, -1, -1},
        {"remote drive", {5, 0, 0, 2, 0, 0, 2, 1}, K::kDrive, 0, -1, 0, 2},
        {"remote logical drive", {3, 0, 1, 0x40, 1, 0, 0, 0}, K::kVolume, 0, 3, -1, -1},
        {"no such remote", {6, 0, 0, 2, 0, 0, 0, 0}, K::kNone, -1, -1, -1, -1},
        {"volume id above 31 on the host", {0x20, 0, 0, 0x40, 0, 0, 0, 0}, K::kNone, -1, -1, -1, -1},
        {"remote volume of another remote", {3, 0, 2, 0x40, 1, 0, 0, 0}, K::kNone, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Addressee a = Resolve(host, c.lun);
        EXPECT_EQ(a.kind, c.kind);
        // For an address that names nothing, only the kind is part of the contract; the -1 columns
        // of those rows are not compared.
        if (a.kind == K::kNone) continue;
        EXPECT_EQ(a.remote, c.remote);
        EXPECT_EQ(a.unit, c.unit);
        EXPECT_EQ(a.bus, c.bus);
        EXPECT_EQ(a.target, c.target);
    }
}

TEST(ControllerModel, LogicalLunListCarriesRemoteVolumesWithTheirMarker) {
    Controller host = HostWithRemote();
    // Room for an 8-byte header and four 8-byte entries, 40 bytes, which is also the length in
    // byte 9 of the command. The 0xEE fill makes bytes that the answer never wrote stand out.
    Bytes list(8 + 8 * 4, 0xEE);
    ASSERT_EQ(Send(host, kHost, {0xC2, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0}, &list, kXferRead).scsi_status, 0);
    // The length counts entries only, without the header: two logical drives of 8 bytes each. The
    // host's own drive comes first, then the remote's, in the same form that Resolve accepts.
    EXPECT_EQ(GetBe32(&list[0]), 16u);
    const Bytes first(list.begin() + 8, list.begin() + 16), second(list.begin() + 16, list.begin() + 24);
    EXPECT_EQ(first, (Bytes{1, 0, 0, 0x40, 0, 0, 0, 0}));
    EXPECT_EQ(second, (Bytes{3, 0, 1, 0x40, 1, 0, 0, 0}));
    EXPECT_EQ(list[24], 0);  // zero-filled past the list
}

// Each row plants a lease and sends one lock request at time 1000, so an expiry of 5000 is still
// running and one of 500 has run out. Details of zero release the lock, other values ask for that
// many seconds. An expired lease of our own answers 2, but an expired lease of another host counts
// as a free lock.
TEST(ControllerModel, LockLeaseAnswersByHolderAndExpiry) {
    // The top bit is combined with the seconds. It changes the answer for our own expired lease
    // from 2 to 1, but does not take the lock from a host whose lease is still running.
    constexpr uint32_t kReclaim = 0x80000000u;
    struct Case {
        const char* name;
        // An empty holder means that the lock is free; "local" is the name under which Send issues
        // its commands.
        std::string holder;
        int64_t expires;
        uint32_t details;
        uint32_t answer;
        std::string holder_after;
    };
    const Case cases[] = {
        {"request on a free lock", "", 0, 3600, 1, "local"},
        {"renewal of our lease", "local", 5000, 3600, 8, "local"},
        {"request after our lease ran out", "local", 500, 3600, 2, "local"},
        {"request while another host holds it", "other", 5000, 3600, 4, "other"},
        {"request after the other host's lease ran out", "other", 500, 3600, 1, "local"},
        {"release of our lease", "local", 5000, 0, 1, ""},
        {"release of a free lock", "", 0, 0, 1, ""},
        {"release of another host's lease", "other", 5000, 0, 4, "other"},
        {"release after our lease ran out", "local", 500, 0, 2, ""},
        {"reclaim after our lease ran out", "local", 500, kReclaim | 3600, 1, "local"},
        {"reclaim while another host holds it", "other", 5000, kReclaim | 3600, 4, "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Controller host = HostWithRemote();
        // Set directly rather than by a request, because a request at time 1000 could not leave a
        // lease that had already expired.
        host.remotes[0].lease = {c.holder, c.expires};
        const uint8_t remote[8] = {5, 0, 0, 2, 0, 0, 0, 0};
        Bytes answer(4, 0xEE);
        const Outcome o = Bmic(host, remote, 0xD4, c.details, &answer, false, 1000);
        // A denied lock is still a completed command: the refusal is in the answer word, not in
        // the command status.
        ASSERT_EQ(o.command_status, 0);
        EXPECT_EQ(GetLe32(answer.data()), c.answer);
        EXPECT_EQ(host.remotes[0].lease.holder, c.holder_after);
    }
    Controller host = HostWithRemote();
    Bytes answer(4, 0);
    EXPECT_EQ(Bmic(host, kHost, 0xD4, 3600, &answer, false).command_status,
              kCmdInvalid);  // host controllers have no lock

    // The same controller reached directly, as behind a Fibre Channel adapter.
    Controller external = HostWithRemote().remotes[0];
    Command command;
    // Bytes 4 and 5 hold 0x0E10, which is 14 x 256 + 16 = 3600. Unlike the helper's commands, this
    // one also states its 4-byte transfer length in bytes 7 and 8.
    const uint8_t cdb[10] = {0x26, 0, 0, 0, 0x0E, 0x10, 0xD4, 0, 4, 0};  // lease 3600 seconds
    std::memcpy(command.cdb, cdb, sizeof cdb);
    command.cdb_len = 10;
    command.direction = kXferRead;
    command.data = answer.data();
    command.length = answer.size();
    ASSERT_EQ(ExecuteShared(external, kHost, command, 1000, "local").command_status, 0);
    EXPECT_EQ(GetLe32(answer.data()), 1u);
    // The expiry is stored as an absolute time, the request's clock plus the seconds asked for,
    // here 4600.
    EXPECT_EQ(external.lease.expires, 1000 + 3600);
}

// A version-2 entry granting `drives`, with an 8-byte name.
Bytes Ssp2Entry(uint8_t name, std::vector<uint8_t> drives) {
    // A fixed part of 32 bytes and 20 bytes for each drive. Two drives give 72 bytes; an empty
    // list gives a bare 32-byte entry.
    Bytes e(32 + 20 * drives.size(), 0);
    // The length leaves out the first four bytes of the entry, so a 72-byte entry says 68.
    PutBe16(&e[2], uint32_t(28 + 20 * drives.size()));
    e[5] = 1;
    PutBe16(&e[6], 24);
    e[8] = 1;
    e[16] = name;
    for (size_t i = 0; i < drives.size(); ++i) {
        // Bytes 4 and 5 of each 20-byte descriptor form the start of the drive's LUN. The second
        // descriptor begins at 52, so its drive number is at 57.
        e[32 + 20 * i + 4] = 0x40;
        e[32 + 20 * i + 5] = drives[i];
    }
    return e;
}

// Lays out the current key at 4, the replacement key at 12, the big-endian generation at 24 and
// the entries from 28 on. Both keys must hold at least 8 bytes, since that many are copied from
// each.
Bytes Ssp2Manage(const Bytes& key, const Bytes& new_key, uint32_t generation, const Bytes& entries) {
    Bytes d(28 + entries.size(), 0);
    std::memcpy(&d[4], key.data(), 8);
    std::memcpy(&d[12], new_key.data(), 8);
    PutBe32(&d[24], generation);
    std::copy(entries.begin(), entries.end(), d.begin() + 28);
    return d;
}

// Places the key in bytes 2 to 9 and a big-endian length in bytes 10 to 13. Reports (0x86) are
// checked against this key; for the manage command (0x87) the tests leave it zero and send the key
// in the parameter data.
std::vector<uint8_t> AccessCdb(uint8_t op, uint8_t action, const Bytes& key, uint32_t length) {
    std::vector<uint8_t> cdb(16, 0);
    cdb[0] = op;
    cdb[1] = action;
    std::memcpy(&cdb[2], key.data(), 8);
    PutBe32(&cdb[10], length);
    return cdb;
}

// Walks one list through a refused read, a first read, a write with a wrong generation, an
// accepted write and a read back. The order matters, because the accepted write changes both the
// key and the generation.
TEST(ControllerModel, ControllerWideAccessListNeedsTheKeyAndTheCurrentGeneration) {
    Controller host = HostWithRemote();
    const uint8_t remote[8] = {5, 0, 0, 2, 0, 0, 0, 0};
    const Bytes zero(8, 0), system{'S', 'Y', 'S', 'T', 'E', 'M', 'K', 'Y'};
    Bytes report(61160, 0);
    // The factory key is zero: another key is refused.
    Outcome refused = Send(host, remote, AccessCdb(0x86, 0, system, 61160), &report, kXferRead);
    // Status 2 is a check condition; bytes 12 and 13 of the sense data are the additional sense
    // code and its qualifier.
    EXPECT_EQ(refused.scsi_status, 2);
    EXPECT_EQ(refused.sense[12], 0x20);
    EXPECT_EQ(refused.sense[13], 0x03);
    ASSERT_EQ(Send(host, remote, AccessCdb(0x86, 0, zero, 61160), &report, kXferRead).scsi_status, 0);
    // The length word counts what follows it. The generation alone takes four bytes, so 4 means
    // that there are no entries.
    EXPECT_EQ(GetBe32(&report[0]), 4u);  // empty
    const uint32_t generation = GetBe32(&report[4]);

    // Two entries back to back, 72 and 32 bytes, so the later report must give a length of 4 + 104
    // = 108.
    Bytes entries = Ssp2Entry(0xA1, {0, 31});
    const Bytes all = Ssp2Entry(0xA2, {});
    entries.insert(entries.end(), all.begin(), all.end());
    // The key is right here and only the generation is off, so the refusal can come from nothing
    // else. It also must leave the list as it was, or the write that follows with the original
    // generation would fail.
    Bytes stale = Ssp2Manage(zero, system, generation + 1, entries);
    EXPECT_EQ(
        Send(host, remote, AccessCdb(0x87, 0, Bytes(8, 0), uint32_t(stale.size())), &stale, kXferWrite).scsi_status, 2);
    Bytes manage = Ssp2Manage(zero, system, generation, entries);
    ASSERT_EQ(
        Send(host, remote, AccessCdb(0x87, 0, Bytes(8, 0), uint32_t(manage.size())), &manage, kXferWrite).scsi_status,
        0);
    // An accepted write installs the replacement key, and from here on reports have to present it.
    EXPECT_EQ(host.remotes[0].key, system);

    // Cleared so that bytes left by the first report cannot satisfy the checks below.
    std::fill(report.begin(), report.end(), 0);
    ASSERT_EQ(Send(host, remote, AccessCdb(0x86, 0, system, 61160), &report, kXferRead).scsi_status, 0);
    EXPECT_EQ(GetBe32(&report[0]), uint32_t(4 + entries.size()));
    // Only the accepted write counted: the refused one did not raise the generation.
    EXPECT_EQ(GetBe32(&report[4]), generation + 1);
    EXPECT_EQ(Bytes(report.begin() + 8, report.begin() + 8 + long(entries.size())), entries);
    // A host controller without the lists answers as for an absent list.
    EXPECT_EQ(Send(host, kHost, AccessCdb(0x86, 0, zero, 61160), &report, kXferRead).sense[12], 0x3A);
}

TEST(ControllerModel, PerDriveAccessListAddsAndRemovesHosts) {
    Controller host = HostWithRemote();
    // The fixture gives access control to the remote only, so the host needs it switched on before
    // its logical drive can have a list.
    host.access_control = 1;
    const uint8_t lun[8] = {1, 0, 0, 0x40, 0, 0, 0, 0};
    const Bytes zero(8, 0), system(8, 0x77);
    // Builds a 20-byte header and one 40-byte entry per host. The header has the current key at 0
    // and the replacement at 8; an entry has its host name from byte 32. The flag in each pair
    // asks for removal when true and addition when false. The replacement is the same key each
    // time, so it stays valid over repeated calls.
    auto manage = [&](const Bytes& key, uint8_t flag, std::vector<std::pair<uint8_t, bool>> hosts) {
        Bytes d(20 + 40 * hosts.size(), 0);
        std::memcpy(&d[0], key.data(), 8);
        std::memcpy(&d[8], system.data(), 8);
        d[17] = flag;
        for (size_t i = 0; i < hosts.size(); ++i) {
            d[20 + 40 * i + 1] = 0x26;
            d[20 + 40 * i + 2] = hosts[i].second ? 1 : 0;
            d[20 + 40 * i + 32] = hosts[i].first;
        }
        return Send(host, lun, AccessCdb(0x87, 1, Bytes(8, 0), uint32_t(d.size())), &d, kXferWrite);
    };
    ASSERT_EQ(manage(zero, 0x81, {{0xA1, false}, {0xA2, false}}).scsi_status, 0);
    EXPECT_EQ(manage(zero, 0x81, {}).sense[13], 0x03);  // the key is now the system's
    // Removing 0xA1 must leave 0xA2 in place, which shows that a write edits the list instead of
    // replacing it.
    ASSERT_EQ(manage(system, 0x81, {{0xA1, true}}).scsi_status, 0);
    Bytes report(2568, 0);
    ASSERT_EQ(Send(host, lun, AccessCdb(0x86, 0, system, 2568), &report, kXferRead).scsi_status, 0);
    EXPECT_EQ(report[1], 1);
    EXPECT_EQ(GetBe16(&report[2]), 1u);
    // Entries start after an 8-byte header and keep the name at offset 32, so the first name byte
    // is at 40.
    EXPECT_EQ(report[8 + 32], 0xA2);
    // An unconfigured drive has no list.
    const uint8_t other[8] = {9, 0, 0, 0x40, 0, 0, 0, 0};
    EXPECT_EQ(Send(host, other, AccessCdb(0x86, 0, system, 2568), &report, kXferRead).sense[12], 0x25);
}

TEST(ControllerModel, HostModesAndAttributesFollowTheManagedEntries) {
    Controller host = HostWithRemote();
    // A reference into the host, not a copy, so external.generation below shows the value after
    // each command. It stays valid only while no remote is added.
    Controller& external = host.remotes[0];
    external.host_modes = {{0, "DEFAULT"}, {2, "LINUX"}};
    const uint8_t remote[8] = {5, 0, 0, 2, 0, 0, 0, 0};
    const Bytes zero(8, 0), system(8, 0x42);
    Bytes modes(2588, 0);
    ASSERT_EQ(Send(host, remote, AccessCdb(0x86, 0x18, zero, 2588), &modes, kXferRead).scsi_status, 0);
    // The length covers four more header bytes and 20 bytes per mode, so two modes give 44 and (44
    // - 4) / 20 = 2. The second record starts at 28, with its number first and its name four bytes
    // on.
    EXPECT_EQ((GetBe32(&modes[0]) - 4) / 20, 2u);
    EXPECT_EQ(modes[8 + 20], 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&modes[8 + 20 + 4]), 5), "LINUX");

    // Sends the same 28-byte header as Ssp2Manage, followed by one 40-byte entry with the mode in
    // its first byte and the host name from its ninth.
    auto maintain = [&](const Bytes& key, uint32_t generation, uint8_t mode) {
        Bytes d(28 + 40, 0);
        std::memcpy(&d[4], key.data(), 8);
        std::memcpy(&d[12], system.data(), 8);
        PutBe32(&d[24], generation);
        d[28] = mode;
        d[28 + 8] = 0x21;  // host name
        return Send(host, remote, AccessCdb(0x87, 0x19, Bytes(8, 0), uint32_t(d.size())), &d, kXferWrite);
    };
    EXPECT_EQ(maintain(zero, external.generation, 7).scsi_status, 2);  // no such mode
    ASSERT_EQ(maintain(zero, external.generation, 2).scsi_status, 0);
    // The key is already the new one and mode 0 exists, which leaves the old generation as the
    // only reason to refuse.
    EXPECT_EQ(maintain(system, external.generation - 1, 0).scsi_status, 2);  // stale generation
    Bytes attributes(5088, 0);
    ASSERT_EQ(Send(host, remote, AccessCdb(0x86, 0x19, system, 5088), &attributes, kXferRead).scsi_status, 0);
    EXPECT_EQ(GetBe32(&attributes[0]), 44u);
    EXPECT_EQ(attributes[8], 2);
    EXPECT_EQ(attributes[8 + 8], 0x21);
}

TEST(ControllerModel, SwitchConfigurationKeepsTheSwitchsOwnLinkState) {
    Controller host = HostWithRemote();
    const uint8_t remote[8] = {5, 0, 0, 2, 0, 0, 0, 0};
    // Bytes 6 to 8 hold the transfer length 0x000160, or 352, the size of the whole configuration
    // block.
    const std::vector<uint8_t> read = {0x3C, 1, 1, 0, 0, 0, 0, 0x01, 0x60, 0};
    const std::vector<uint8_t> write = {0x3B, 1, 1, 0, 0, 0, 0, 0x01, 0x60, 0};
    Bytes buffer(352, 0);
    EXPECT_EQ(Send(host, remote, read, &buffer, kXferRead).sense[12], 0x20);  // no switch module fitted
    host.remotes[0].switch_config = Bytes(352, 0);
    host.remotes[0].switch_config->at(2) = 0x80;  // link up
    Bytes sent(352, 0x11);
    ASSERT_EQ(Send(host, remote, write, &sent, kXferWrite).scsi_status, 0);
    ASSERT_EQ(Send(host, remote, read, &buffer, kXferRead).scsi_status, 0);
    // Bytes 2 and 3 keep the values stored in the switch although 0x11 was sent for them; the
    // bytes checked after them take what was sent.
    EXPECT_EQ(buffer[2], 0x80);
    EXPECT_EQ(buffer[3], 0x00);
    EXPECT_EQ(buffer[4], 0x11);
    EXPECT_EQ(buffer[351], 0x11);
}

TEST(ControllerModel, LogicalDriveStatusFollowsItsFailedDrives) {
    struct Case {
        const char* name;
        // The model's own number for the fault tolerance, not the RAID level: 3 stands for RAID 5
        // and 2 for RAID 1.
        int raid;
        std::vector<std::pair<int, int>> drives;
        std::vector<std::pair<int, int>> failed;
        // 0 is healthy, 3 is degraded but still working, and 1 is failed, when more drives are
        // lost than the level can bear.
        uint8_t status;
    };
    const Case cases[] = {
        {"healthy RAID 5", 3, {{0, 0}, {0, 1}, {0, 2}}, {}, 0},
        {"RAID 5 with one failed drive", 3, {{0, 0}, {0, 1}, {0, 2}}, {{0, 1}}, 3},
        {"RAID 5 with two failed drives", 3, {{0, 0}, {0, 1}, {0, 2}}, {{0, 1}, {0, 2}}, 1},
        {"RAID 0 with one failed drive", 0, {{0, 0}, {1, 0}}, {{1, 0}}, 1},
        {"RAID 1 with one failed drive", 2, {{0, 0}, {1, 0}}, {{0, 0}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Controller host = HostWithRemote();
        VolumeSpec wanted;
        wanted.raid = c.raid;
        wanted.drives = c.drives;
        wanted.size = 8192;
        host.volumes[2].config = config::Describe(wanted, host, 2, "host");
        // Drives fail only after the logical drive was described on them, as a failed drive may
        // stay a member but not become one.
        for (auto [bus, target] : c.failed) host.FindDrive(bus, target)->failed = true;
        Bytes status(1024, 0);
        ASSERT_EQ(Bmic(host, kHost, 0x12, 0, &status, false, 1000, 2).command_status, 0);
        EXPECT_EQ(status[0], c.status);
        for (auto [bus, target] : c.failed) {
            // The failed-drive map holds 16 positions per bus, starting at byte 539. Drive (1, 0)
            // is position 16, so it is bit 0 of byte 541.
            const int p = bus * 16 + target;
            EXPECT_TRUE(status[539 + p / 8] >> (p % 8) & 1) << bus << ":" << target;
        }
    }
}

TEST(ControllerModel, FailedDriveStaysInItsLogicalDriveButJoinsNoOther) {
    Controller host = HostWithRemote();
    VolumeSpec wanted;
    wanted.raid = 3;
    wanted.drives = {{0, 0}, {0, 1}, {0, 2}};
    wanted.size = 8192;
    wanted.offset = 4096;  // after logical drive 1 on drive (0, 0)
    host.volumes[2].config = config::Describe(wanted, host, 2, "host");
    // Makes sure that the starting configuration has space on its drives; otherwise the results
    // below would say nothing about the failed drive.
    ASSERT_NE(GetLe32(&host.volumes[2].config[config::kBlocksPerDrive]), 0u);
    host.FindDrive(0, 1)->failed = true;
    Bytes again = host.volumes[2].config;  // sent back, with a spare, while degraded
    config::PutMapDrives(again, host, {{1, 3}}, true);
    // The same block is refused for unit 0 and accepted for unit 2: what differs is whether the
    // failed drive already belongs to the logical drive being configured.
    EXPECT_EQ(Bmic(host, kHost, 0x51, 0, &again, true).scsi_status, 2);  // unit 0 is a new logical drive
    EXPECT_EQ(Bmic(host, kHost, 0x51, 0, &again, true, 1000, 2).scsi_status, 0);
    EXPECT_EQ(config::MapDrives(host.volumes[2].config, host, true), (std::vector<std::pair<int, int>>{{1, 3}}));
}

TEST(ControllerModel, ReorderMovesLogicalDrivesAndTheirSectors) {
    Controller host = HostWithRemote();
    // Sectors are keyed by logical drive and block, so after the swap this one must be found under
    // {0, 0}.
    host.sectors[{1, 0}] = Bytes(512, 0x61);
    Bytes order(32);
    // Starts from the identity order, so that exchanging the first two entries moves logical drive
    // 1 to 0 and leaves the other positions alone.
    for (int i = 0; i < 32; ++i) order[size_t(i)] = uint8_t(i);
    std::swap(order[0], order[1]);
    const Outcome o = Bmic(host, kHost, 0x56, 0, &order, true);
    ASSERT_EQ(o.scsi_status, 0);
    EXPECT_TRUE(o.changed);
    EXPECT_EQ(host.volumes.count(0), 1u);
    EXPECT_EQ(host.volumes.count(1), 0u);
    EXPECT_EQ(host.sectors.count({0, 0}), 1u);
    Bytes twice(32, 0);  // not a permutation
    EXPECT_EQ(Bmic(host, kHost, 0x56, 0, &twice, true).scsi_status, 2);
}

TEST(ControllerModel, CacheConfigurationIsRefusedBeyondTheCache) {
    Controller host = HostWithRemote();
    Bytes status(512, 0);
    ASSERT_EQ(Bmic(host, kHost, 0xC1, 0, &status, false).command_status, 0);
    const uint32_t total = GetLe16(&status[38]);
    Bytes block = status;
    PutLe16(&block[4], total / 4);
    // Taken as the remainder, not as three quarters, so that the two shares add up to exactly the
    // total even when it does not divide by four.
    PutLe16(&block[6], total - total / 4);
    ASSERT_EQ(Bmic(host, kHost, 0xC0, 0, &block, true).scsi_status, 0);
    Bytes again(512, 0);
    Bmic(host, kHost, 0xC1, 0, &again, false);
    EXPECT_EQ(GetLe16(&again[4]), total / 4);
    // Bytes 6 and 7 still hold the remainder from before, so the sum now exceeds the total and the
    // block must be refused.
    PutLe16(&block[4], total);
    EXPECT_EQ(Bmic(host, kHost, 0xC0, 0, &block, true).scsi_status, 2);
}

TEST(ControllerModel, FeatureReportOrItsAbsence) {
    Controller host = HostWithRemote();
    Bytes report(8760, 0);
    const Outcome none = Bmic(host, kHost, 0x75, 0, &report, false);
    EXPECT_EQ(none.scsi_status, 2);
    EXPECT_EQ(none.sense[2], 2);
    EXPECT_EQ(none.sense[12], 0x3A);  // read by the command library as "no feature report"
    host.features = std::vector<uint16_t>{0x0102, 0x0007};
    ASSERT_EQ(Bmic(host, kHost, 0x75, 0, &report, false).scsi_status, 0);
    // Two records of 44 bytes each, without the four header bytes. The second record starts at 48
    // and has its feature number eight bytes on.
    EXPECT_EQ(GetBe16(&report[0]), 88u);
    EXPECT_EQ(GetBe16(&report[4 + 44 + 8]), 0x0007u);
    EXPECT_EQ(report[4 + 10] & 0x80, 0x80);
}

TEST(ControllerModel, NonDiskDeviceAnswersTheSpecialInquiryAndIsMapped) {
    Controller host = HostWithRemote();
    host.devices.push_back(Device{1, 5, 1, "TARVEX  ", "DAT72 TAPE", "0404"});
    Bytes id(512, 0);
    ASSERT_EQ(Bmic(host, kHost, 0x11, 0, &id, false).scsi_status, 0);
    // Position 21 falls into byte 2 of the map, bit 5, since 21 = 2 x 8 + 5.
    EXPECT_EQ(id[86 + 2], 1 << 5);  // position 1 x 16 + 5 of the non-disk map
    Bytes answer(802, 0);
    // The top byte of the details selects the device: 0x80 + 1 x 16 + 5 = 0x95.
    ASSERT_EQ(Bmic(host, kHost, 0x92, 0x95000000, &answer, false).scsi_status, 0);
    EXPECT_EQ(answer[14], 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&answer[22]), 8), "TARVEX  ");
    // The answer has three sections, 266 bytes apart, each with its data from offset 14. The
    // product name is at offset 16 of standard inquiry data, so in the third section it is at 532
    // + 14 + 16 = 562.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&answer[562]), 10), "DAT72 TAPE");
    for (size_t section : {0u, 266u, 532u}) {
        EXPECT_EQ(answer[section + 4], 0x12);
        EXPECT_EQ(answer[section + 5], 0);
    }
    EXPECT_EQ(Bmic(host, kHost, 0x92, 0x96000000, &answer, false).scsi_status, 2);  // nothing there
}

TEST(ControllerModel, IdentifyReportsTargetsPerBusAndNumbersDrivesSixteenToABus) {
    struct Case {
        int targets;
        uint8_t extended;  // byte 41
        uint8_t reported;  // byte 53
    };
    // Up to 7 targets are reported as 7, and 8 is rounded up to 16; the larger counts tested here
    // are reported as they are. Byte 41 changes between 7 and 8.
    const Case cases[] = {{5, 0x00, 7}, {7, 0x00, 7}, {8, 0x88, 16}, {16, 0x88, 16}, {20, 0x88, 20}, {255, 0x88, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targets);
        Controller host = HostWithRemote();
        host.targets = c.targets;
        host.drives = {Drive{}};
        host.drives[0].bus = 1;
        host.drives[0].target = 0;
        Bytes id(512, 0);
        ASSERT_EQ(Bmic(host, kHost, 0x11, 0, &id, false).scsi_status, 0);
        EXPECT_EQ(id[41], c.extended);
        EXPECT_EQ(id[53], c.reported);
        if (c.extended) {
            // Drive (1, 0) stays at position 16, byte 2 and bit 0 of the map at 54, even when a
            // bus has 20 or 255 targets.
            EXPECT_EQ(id[54 + 2], 1);  // position 1 x 16 + 0, above 16 as well
        }
    }
}

TEST(ControllerModel, IdentifyReportsTheChipCountOrElseTheBusCount) {
    // A chip count of -1 means that none is given and the three buses are reported instead. Zero
    // is a given count and must not fall back.
    const std::pair<int, uint8_t> cases[] = {{-1, 3}, {0, 0}, {5, 5}};
    for (const auto& [chips, reported] : cases) {
        SCOPED_TRACE(chips);
        Controller host = HostWithRemote();
        host.buses = 3;
        host.scsi_chips = chips;
        Bytes id(512, 0);
        ASSERT_EQ(Bmic(host, kHost, 0x11, 0, &id, false).scsi_status, 0);
        EXPECT_EQ(id[44], reported);
    }
}

TEST(ControllerModel, FactoryInitialisationStampsTheDrive) {
    Controller host = HostWithRemote();
    Bytes block(212, 0x20);
    // Drive (0, 1) with extended targets is 0x81; selectors 0 and 0x80 make it a write.
    ASSERT_EQ(Bmic(host, kHost, 0xA0, 0x81008000, &block, true).scsi_status, 0);
    Bytes id(512, 0);
    ASSERT_EQ(Bmic(host, kHost, 0x15, 0x81000000, &id, false).scsi_status, 0);
    // The stamp is read back through a separate identify command for the same drive, which shows
    // that the write changed the drive and not just the answer.
    EXPECT_EQ(id[101], 1);
}

}  // namespace
}  // namespace vlmsim
