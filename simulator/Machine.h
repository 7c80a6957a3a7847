// The simulated machine: controllers with their drives, what the controllers
// keep, the cciss driver's state and the fault injections; read from and
// written to the human-readable machine file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <array>
#include <string_view>
#include <string>
#include <tuple>
#include <vector>

#include "Bytes.h"

namespace vlmsim {

constexpr size_t kConfigSize = 512;
constexpr size_t kSectorSize = 512;
constexpr int kLogicalDriveNumbers = 32;
constexpr int kOsSlots = 16;

struct Drive {
    int bus = 0;
    int target = 0;
    uint32_t blocks = 0;
    uint16_t block_size = 512;
    uint32_t reserved = 0;  // blocks the controller keeps for itself
    std::string model;      // first 8 characters are the inquiry vendor
    std::string serial;
    std::string firmware;
    bool failed = false;
    uint8_t stamp = 0;  // the maker's preparation stamp, set by factory initialisation
    int box = -1;       // enclosure on the bus (255: none); -1 reports the bus number
    int bay = -1;       // bay in the enclosure (255: none); -1 reports the target

    bool operator==(const Drive&) const = default;
};

// A non-disk device on a bus (a tape, for example).
struct Device {
    int bus = 0;
    int target = 0;
    int type = 1;
    std::string vendor;
    std::string product;
    std::string revision;

    bool operator==(const Device&) const = default;
};

// A configured logical drive: the 512-byte configuration block as the
// controller keeps it, and the driver's node slot when registered.
struct Volume {
    Bytes config = Bytes(kConfigSize, 0);
    int slot = -1;         // operating-system node /dev/cciss/c?d<slot>, -1 = none
    int opens = 0;         // openers outside this system (a mounted file system)
    uint32_t id_bits = 0;  // ida driver: high bits its volume id carries above the unit number
    int status = -1;       // the status byte the status block reports; -1: from the failed members
    uint32_t left = 0;     // the blocks still to process the status block reports

    bool operator==(const Volume&) const = default;
};

struct AccessList {  // first-generation list of one logical drive
    bool enabled = false;
    std::vector<Bytes> entries;  // 16 bytes each: name A (8) then name B (8)

    bool operator==(const AccessList&) const = default;
};

struct HostMode {
    int mode = 0;
    std::string name;

    bool operator==(const HostMode&) const = default;
};

struct Lease {
    std::string holder;   // "" = free
    int64_t expires = 0;  // seconds since the epoch

    bool operator==(const Lease&) const = default;
};

struct Controller {
    // A controller number without a controller: its node does not open and it
    // is not on the PCI bus.
    bool absent = false;
    // Behind the ida driver instead of the cciss one: its nodes are
    // /dev/ida/c<n>d<disk>, n counting the ida controllers only.
    bool ida = false;
    // PCI identity (host controllers) and driver answers.
    int pci_bus = 0;
    int pci_devfn = 0;
    int slot = 0;
    uint16_t vendor = 0x0E11;
    uint16_t device = 0x0046;
    uint32_t class_code = 0x010400;
    uint32_t subsystem = 0x0E114080;  // subsystem vendor << 16 | subsystem id
    uint32_t board_id = 0x40800E11;
    uint32_t bus_type = 2;
    // Address of a remote controller in its host's physical LUN list.
    int remote_bus = 0;
    int remote_target = 1;

    std::string firmware = "2.84";
    std::string serial;
    std::string chassis_serial;
    std::string cache_serial;
    Bytes wwn = Bytes(8, 0);
    std::string inquiry_vendor = "TARVEX  ";
    std::string inquiry_product = "VANTRA RAID 640 ";
    int inquiry_type = 0x0C;
    uint8_t identity = 1;
    int buses = 2;
    int scsi_chips = -1;        // identify byte 44; -1: the bus count
    int configured_count = -1;  // identify byte 0; -1: the number of logical drives
    int targets = 16;
    bool double_parity = false;
    std::optional<std::vector<uint16_t>> features;  // none = no feature report
    int access_control = 0;                         // 0 none, 1 per-drive lists, 2 controller-wide lists and host modes
    int redundancy[3] = {0, 0, 0};                  // mode supported, mode, status

    std::vector<Drive> drives;
    std::vector<Device> devices;
    std::map<int, Volume> volumes;  // configured logical drives by number
    std::vector<Controller> remotes;

    // What the controller keeps.
    std::map<std::pair<int, int>, Bytes> stored;             // (command, unit) -> block
    std::map<std::pair<int, uint32_t>, Bytes> sectors;       // (logical drive, sector)
    std::map<std::tuple<int, int, uint32_t>, Bytes> blocks;  // (bus, target, block)
    Bytes key = Bytes(8, 0);                                 // management key
    uint32_t generation = 0;
    std::map<int, AccessList> access_lists;
    bool ssp2_enabled = false;
    Bytes ssp2_entries;  // wire entries as managed
    std::vector<HostMode> host_modes;
    std::vector<Bytes> host_attributes;  // 40-byte wire entries
    std::vector<Bytes> initiators;       // 16-byte names of logged-in hosts
    std::optional<Bytes> switch_config;  // 352 bytes when a switch module is fitted
    Lease lease;
    bool background_paused = false;
    uint16_t surface_delay = 30;  // tenths of a second

    bool Extended() const { return targets > 7; }
    int TargetsPerBus() const { return Extended() ? 16 : 7; }
    const Drive* FindDrive(int bus, int target) const;
    Drive* FindDrive(int bus, int target);
    const Device* FindDevice(int bus, int target) const;

    bool operator==(const Controller&) const = default;
};

// A PCI-to-PCI bridge in the routing table; controllers on its secondary bus
// take its slot.
struct Bridge {
    int bus = 0;
    int devfn = 0;
    int slot = 0;
    int secondary = 1;
    uint16_t vendor = 0x8086;
    uint16_t device = 0x0330;
};

// A fault injection. Empty matchers match everything.
struct Fault {
    enum class Op { kCommand, kIoctl };
    enum class Action { kCheck, kBusy, kReservationConflict, kCommandStatus, kIoctlError };
    int controller = -1;  // host controller number
    int remote = -1;      // -1 = the host controller itself or anything behind it
    int adapter = -1;     // Fibre Channel adapter (board); such a fault reaches no host controller
    int node = -1;        // node of that adapter's list
    Op op = Op::kCommand;
    int code = -1;      // BMIC command byte or SCSI operation code
    bool bmic = true;   // code is a BMIC command (else a SCSI operation)
    std::string ioctl;  // ioctl name for Op::kIoctl
    int unit = -1;      // logical drive or BMIC unit byte
    Action action = Action::kCheck;
    int key = 0, asc = 0, ascq = 0;
    int command_status = 0;
    int error = 5;   // errno of a failing ioctl (EIO)
    int times = -1;  // -1 = always
    int delay_ms = 0;
};

// One node of an Fibre Channel adapter's node list and what answers there.
struct FcNode {
    enum class Kind { kNone, kController, kSwitch };
    uint16_t flag = 0x40;  // 0x40: an FCP target
    uint16_t state = 6;
    uint32_t did = 0;  // Fibre Channel address
    Bytes node_wwn = Bytes(8, 0);
    Bytes port_wwn = Bytes(8, 0);
    uint32_t target_id = 0;
    uint16_t port_type = 0;  // QLogic discovered port: bit 0x08 a fabric port
    uint16_t loop_id = 0;    // QLogic discovered port: loop identifier
    Kind kind = Kind::kNone;
    Controller device;  // the array controller, or the switch's inquiry identity
};

// What only a QLogic adapter has: the driver's node and port records and
// its NVRAM.
struct QlaAdapter {
    int host = 0;  // SCSI host number
    std::string manufacturer = "QLogic Corporation";
    std::string model = "QLA2340";
    std::string driver_version = "8.00.02";
    std::string firmware = "3.03.19";
    std::string option_rom = "1.47";
    Bytes serial = Bytes(4, 0);  // the node record's 4 serial-number bytes
    std::string hardware;        // NVRAM bytes 0x70 to 0x7F
    int port_state = 0;          // 0 online, 1 offline, 2 link down
    int port_mode = 1;           // 1 N_Port, else loop
    int fc4_supported = 0x01;    // bit 0x01 FCP, bit 0x02 IP
    int fc4_active = 0x01;
    int supported_speed = 2;
    int speed = 2;
};

// A Fibre Channel adapter: board N of the lpfc diagnostic device, or an
// instance of a QLogic driver (the QLogic adapters of one driver are its
// instances in the order of their sections).
struct FcAdapter {
    bool absent = false;          // a board number without an adapter
    std::string driver = "lpfc";  // or "qla2x00", "qla2200", "qla2300"
    int pci_bus = 0;
    int pci_devfn = 0;
    int slot = 0;
    uint16_t vendor = 0x10DF;
    uint16_t device = 0xF980;
    uint32_t class_code = 0x0C0400;
    uint32_t subsystem = 0x0E11F095;  // subsystem vendor << 16 | subsystem id
    Bytes node_wwn = Bytes(8, 0);
    Bytes port_wwn = Bytes(8, 0);
    uint32_t port_id = 0;
    int mode = 1;                    // board mode 1 or 2
    Bytes fcode = Bytes(64, 0xA5);   // the adapter's FCode flash
    std::map<int, uint32_t> params;  // configuration parameters set, by index
    std::vector<FcNode> nodes;       // lpfc: the node list; QLogic: the discovered ports
    QlaAdapter qla;

    bool Lpfc() const { return driver == "lpfc"; }
};

struct Machine {
    uint32_t driver_version = 0x020432;      // 2.4.50
    uint32_t ida_driver_version = 0x02041E;  // 2.4.30
    std::vector<Controller> controllers;
    std::vector<FcAdapter> adapters;
    std::vector<Bridge> bridges;
    std::vector<Fault> faults;
};

// The machine a new user gets: one controller with eight healthy drives on
// two buses.
Machine DefaultMachine();

// Reads the machine file's text; nullopt with `error` on a fault in it.
std::optional<Machine> ParseMachine(const std::string& text, std::string& error);
// Writes the machine in the file's format (what ParseMachine reads back).
std::string FormatMachine(const Machine& machine);

// The text of each controller's sections as last formatted, kept with the
// controller it was made from and reused while the controller is equal.
struct FormattedControllers {
    std::vector<std::pair<Controller, std::string>> sections;
    // When set, the one controller that may differ from its kept copy: the
    // others are taken as equal without comparing them. Cleared by each format.
    std::optional<size_t> only;
};
std::string FormatMachine(const Machine& machine, FormattedControllers& kept);
// The same text in pieces, in order, without joining them: the machine's own
// lines, the kept text of each controller, the adapters. The pieces point into
// `kept` and `own`, and stand until either changes.
std::vector<std::string_view> FormatMachinePieces(const Machine& machine, FormattedControllers& kept,
                                                  std::array<std::string, 2>& own);

// Builds a configuration block from a short description (for machine files
// that describe logical drives by RAID level, drives and size).
struct VolumeSpec {
    int raid = 0;                             // RAID code of the configuration block
    std::vector<std::pair<int, int>> drives;  // (bus, target)
    uint32_t stripe = 32;
    uint64_t size = 0;    // sectors; 0 = as much as fits
    uint32_t offset = 0;  // first sector on each drive
};

}  // namespace vlmsim
