// The machine file: the default machine, and reading and writing the text.
#include "Machine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "ConfigBlock.h"
#include "FcMachine.h"
#include "TextFile.h"

namespace vlmsim {

// Linear search in which the first match wins. The pointer leads into the drives vector, so adding
// a drive afterwards may leave it dangling. ReadDrive asks here before it adds a drive, which
// keeps addresses unique in a machine read from text.
const Drive* Controller::FindDrive(int bus, int target) const {
    for (const Drive& d : drives)
        if (d.bus == bus && d.target == target) return &d;
    return nullptr;
}

// The same search for callers that modify the drive. Changing bus or target through the result
// goes around the duplicate check in ReadDrive.
Drive* Controller::FindDrive(int bus, int target) {
    for (Drive& d : drives)
        if (d.bus == bus && d.target == target) return &d;
    return nullptr;
}

// ReadDevice accepts two devices at one address, and in that case the one listed first in the text
// is found here.
const Device* Controller::FindDevice(int bus, int target) const {
    for (const Device& d : devices)
        if (d.bus == bus && d.target == target) return &d;
    return nullptr;
}

// Builds one controller with eight like drives, two buses of four targets, and no logical drive.
// Whatever is not set here keeps the initial value its type declares.
Machine DefaultMachine() {
    Machine m;
    Controller c;
    c.pci_bus = 6;
    c.pci_devfn = 0;
    c.slot = 2;
    c.serial = "PVX2A0C4D1";
    c.cache_serial = "PVXC00A1B2";
    for (int bus = 0; bus < 2; ++bus)
        for (int target = 0; target < 4; ++target) {
            Drive d;
            d.bus = bus;
            d.target = target;
            d.blocks = 71132960;
            d.model = "TARVEX  BD0366A4C5";
            char serial[16];
            // The last two digits run from 17 to 24, so every drive gets its own serial: bus 1
            // target 2 gives 17 + 4 + 2 = 23 and the text 3KT01223. That is eight characters, well
            // inside the 16 byte buffer.
            std::snprintf(serial, sizeof serial, "3KT0%d%d%02d", bus, target, 17 + 4 * bus + target);
            d.serial = serial;
            d.firmware = "HPB7";
            c.drives.push_back(d);
        }
    m.controllers.push_back(std::move(c));
    return m;
}

namespace {

// Reads the words of one entry, collecting the first error.
class Reader {
public:
    // Both arguments are kept by reference and must outlive the Reader. A parse makes a new Reader
    // for each entry, but they share one error string, so a fault in an early entry is still seen
    // by the later ones.
    Reader(const TextEntry& e, std::string& error) : e_(e), error_(error) {}

    // Only the first fault is kept, because later ones are often consequences of it. Nothing is
    // thrown: reading goes on after a failure, and ParseMachine drops the whole machine at the
    // end. The false result lets a caller fail and return in one statement.
    bool Fail(const std::string& what) {
        if (error_.empty()) error_ = "line " + std::to_string(e_.line) + ": " + what;
        return false;
    }
    // False once anything in the whole parse has failed, not just this entry.
    bool Ok() const { return error_.empty(); }

    // The whole text must be one number, else the result is empty. "0x1F" gives 31, "010" gives 10
    // and "-5" gives -5. A minus sign goes with decimal only: "-0x10" is read in base 10, stops at
    // the x and is refused, as is a bare "0x".
    static std::optional<int64_t> Number(const std::string& text) {
        if (text.empty()) return std::nullopt;
        // Decimal or 0x hex; a leading zero does not mean octal.
        const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        const bool negative = !hex && text[0] == '-';
        const char* digits = text.c_str() + (hex ? 2 : negative ? 1 : 0);
        // strtoull would itself skip a blank and take a sign, so "--5", "+5" or "0x-5" would get
        // through without this test.
        if (*digits == '\0' || *digits == '-' || *digits == '+' || *digits == ' ') return std::nullopt;
        // strtoull sets errno on overflow but does not clear it on success, so an old value would
        // look like a failure here.
        errno = 0;
        char* end = nullptr;
        const unsigned long long v = std::strtoull(digits, &end, hex ? 16 : 10);
        // Stopping before the terminator means trailing characters, as in "12k". The upper limit
        // keeps the conversion to int64_t and the negation in range; as a result the lowest
        // int64_t value cannot be written.
        if (errno != 0 || *end != '\0' || v > uint64_t(INT64_MAX)) return std::nullopt;
        return negative ? -int64_t(v) : int64_t(v);
    }

    // An absent attribute leaves `out` as it was, which is how defaults survive, and so does a bad
    // one. The range is tested on the 64-bit value before the cast, and the cast itself checks
    // nothing, so lo and hi must fit T.
    template <typename T>
    void Num(const char* name, T& out, int64_t lo, int64_t hi) {
        const std::string* text = e_.Attr(name);
        if (text == nullptr) return;
        auto v = Number(*text);
        if (!v || *v < lo || *v > hi) {
            Fail(std::string("bad number for ") + name + ": " + *text);
            return;
        }
        out = T(*v);
    }
    // Any text is accepted, and an absent attribute keeps the default.
    void Text(const char* name, std::string& out) {
        if (const std::string* text = e_.Attr(name)) out = *text;
    }
    void Flag(const char* name, bool& out) {
        const std::string* text = e_.Attr(name);
        if (text != nullptr) Bool(*text, out);
    }
    // Only these lower-case spellings count. Anything else is a fault and leaves `out` unchanged.
    void Bool(const std::string& text, bool& out) {
        if (text == "yes" || text == "true" || text == "1")
            out = true;
        else if (text == "no" || text == "false" || text == "0")
            out = false;
        else
            Fail("expected yes or no: " + text);
    }
    // `size` is the length in bytes that the record is to have. On an absent attribute or bad data
    // `out` is not touched, so callers such as ReadSector fill it with zeros first and hold a
    // full-length record either way.
    void Hex(const char* name, Bytes& out, size_t size) {
        const std::string* text = e_.Attr(name);
        if (text == nullptr) return;
        auto bytes = ParseHex(*text, size);
        if (!bytes) {
            Fail(std::string("bad hex data for ") + name);
            return;
        }
        out = std::move(*bytes);
    }
    // The single positional word of "key = word".
    std::string Word() {
        // No word, several words or any attribute beside the word is a fault. The empty string
        // returned then cannot be told from a real value, so callers that go on to interpret the
        // word check Ok() first. Those that store it directly rely on the machine being dropped.
        if (e_.words.size() != 1 || !e_.attrs.empty()) {
            Fail("expected one value for " + e_.key);
            return "";
        }
        return e_.words[0];
    }
    // The counterpart of Num for entries of the form "key = number", with the same rule that lo
    // and hi must fit T.
    template <typename T>
    void WordNum(T& out, int64_t lo, int64_t hi) {
        const std::string w = Word();
        // After an error in an earlier entry this also returns, leaving the default in place even
        // if this word is good. That does no harm, since a parse with an error yields no machine.
        if (!Ok()) return;
        auto v = Number(w);
        if (!v || *v < lo || *v > hi) {
            Fail("bad number for " + e_.key + ": " + w);
            return;
        }
        out = T(*v);
    }
    // The counterpart of Hex for an entry that is a single word. `out` changes only when the word
    // is accepted.
    void WordHex(Bytes& out, size_t size) {
        const std::string w = Word();
        if (!Ok()) return;
        auto bytes = ParseHex(w, size);
        if (!bytes) {
            Fail("bad hex data for " + e_.key);
            return;
        }
        out = std::move(*bytes);
    }
    // Attributes other than `known` are a fault (a typing error would otherwise pass unseen).
    void Only(std::initializer_list<const char*> known) {
        for (const auto& [name, value] : e_.attrs) {
            bool found = false;
            for (const char* k : known) found = found || name == k;
            if (!found) Fail("unknown attribute " + name + " of " + e_.key);
        }
        // Positional words are refused too, so this suits entries made of attributes alone.
        // Entries that are a word or a list of words must not call it.
        if (!e_.words.empty()) Fail("unexpected word " + e_.words[0] + " in " + e_.key);
    }

private:
    const TextEntry& e_;
    std::string& error_;
};

// Packs the three parts into one number, major from bit 16, minor in bits 8 to 15 and sub in bits
// 0 to 7: "2.6.20" becomes 0x020614. `out` is written only on success.
bool ParseVersion(const std::string& text, uint32_t& out) {
    unsigned major = 0, minor = 0, sub = 0;
    char tail = 0;
    // The extra %c catches anything after the third number: "2.6.20x" converts four items and
    // fails, and "2.6" converts only two.
    if (std::sscanf(text.c_str(), "%u.%u.%u%c", &major, &minor, &sub, &tail) != 3) return false;
    // Without these limits a large part would spill into its neighbour's bits, and FormatParts,
    // which takes the number apart with the same shifts, would write another version.
    if (major > 0xFFFF || minor > 0xFF || sub > 0xFF) return false;
    out = major << 16 | minor << 8 | sub;
    return true;
}

// "B:T,B:T,..." with every bus and target inside the range a drive's address has.
bool ParseDriveList(const std::string& text, std::vector<std::pair<int, int>>& out) {
    // Pairs are appended to `out`, so it should start empty, and after a false result it may hold
    // the pairs read so far. "0:1,1:3" gives (0,1) and (1,3). An empty item in the middle has no
    // colon and fails, while a single comma at the end yields no further item and passes.
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto colon = item.find(':');
        if (colon == std::string::npos) return false;
        const auto bus = Reader::Number(item.substr(0, colon));
        const auto target = Reader::Number(item.substr(colon + 1));
        if (!bus || !target || *bus < 0 || *bus > 7 || *target < 0 || *target > 15) return false;
        out.emplace_back(int(*bus), int(*target));
    }
    // Empty text runs the loop zero times, and a logical drive without drives is refused here.
    return !out.empty();
}

// Reads the text that FaultOp writes. It may have changed `f` before it returns false, so the
// fault must not be used then.
bool ParseFaultOp(const std::string& text, Fault& f) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return false;
    const std::string kind = text.substr(0, colon);
    const std::string what = text.substr(colon + 1);
    if (kind == "ioctl") {
        f.op = Fault::Op::kIoctl;
        // The name is taken as it stands, and only an empty one is refused; a misspelt name is not
        // noticed here.
        f.ioctl = what;
        return !what.empty();
    }
    if (kind != "bmic" && kind != "scsi") return false;
    f.op = Fault::Op::kCommand;
    f.bmic = kind == "bmic";
    // The star leaves code at its initial value. FaultOp writes a code below 0 back as the star.
    if (what == "*") return true;
    auto v = Reader::Number(what);
    if (!v || *v < 0 || *v > 255) return false;
    f.code = int(*v);
    return true;
}

// Reads where the fault applies, then the operation, then the one thing that happens. The order of
// the tests matters at the end: actions are counted while they are read, and only the total shows
// whether there were none or several.
void ParseFault(const TextEntry& e, Reader& r, Machine& m) {
    r.Only({"controller", "remote", "adapter", "node", "op", "unit", "sense", "busy", "reservation-conflict",
            "command-status", "errno", "repeat", "times", "delay-ms"});
    Fault f;
    // A selector not given keeps its initial value, and FormatParts leaves out those below 0. None
    // of the selectors can be written as a negative number.
    r.Num("controller", f.controller, 0, 31);
    r.Num("remote", f.remote, 0, 255);
    r.Num("adapter", f.adapter, 0, 15);
    r.Num("node", f.node, 0, 511);
    r.Num("unit", f.unit, 0, 255);
    r.Num("times", f.times, -1, 1000000);
    r.Num("delay-ms", f.delay_ms, 0, 600000);
    const std::string* op = e.Attr("op");
    // Without a valid operation the checks on the action further down have nothing to compare
    // with, so reading stops and no fault is added.
    if (op == nullptr || !ParseFaultOp(*op, f)) {
        r.Fail("fault needs op=bmic:CODE, scsi:CODE or ioctl:NAME");
        return;
    }
    int actions = 0;
    if (const std::string* sense = e.Attr("sense")) {
        ++actions;
        std::vector<int64_t> parts;
        std::stringstream in(*sense);
        // A part that is no number becomes -1, which the range test below refuses along with real
        // values out of range. "3/0x11/0" gives key 3, asc 17 and ascq 0.
        for (std::string part; std::getline(in, part, '/');) parts.push_back(Reader::Number(part).value_or(-1));
        if (parts.size() != 3 || parts[0] < 0 || parts[0] > 15 || parts[1] < 0 || parts[1] > 255 || parts[2] < 0 ||
            parts[2] > 255) {
            r.Fail("sense needs KEY/ASC/ASCQ");
        } else {
            f.key = int(parts[0]);
            f.asc = int(parts[1]);
            f.ascq = int(parts[2]);
        }
        f.action = Fault::Action::kCheck;
    }
    if (const std::string* busy = e.Attr("busy")) {
        ++actions;
        bool on = false;
        r.Bool(*busy, on);
        f.action = Fault::Action::kBusy;
    }
    if (const std::string* conflict = e.Attr("reservation-conflict")) {
        ++actions;
        bool on = false;
        r.Bool(*conflict, on);
        f.action = Fault::Action::kReservationConflict;
    }
    if (e.Attr("command-status") != nullptr) {
        ++actions;
        f.action = Fault::Action::kCommandStatus;
        r.Num("command-status", f.command_status, 1, 0xFFFF);
    }
    if (e.Attr("errno") != nullptr) {
        ++actions;
        f.action = Fault::Action::kIoctlError;
        r.Num("errno", f.error, 1, 4095);
    }
    // A short form for a check condition that comes back a given number of times. The count goes
    // into `times`, replacing a times= read above. repeat=3 is therefore written back by
    // FormatParts as sense=2/0x04/0x01 times=3, which reads in as the same fault.
    if (e.Attr("repeat") != nullptr) {
        // The device asks for the command again: not ready, becoming ready.
        ++actions;
        f.action = Fault::Action::kCheck;
        f.key = 2;
        f.asc = 0x04;
        f.ascq = 0x01;
        r.Num("repeat", f.times, 1, 1000000);
    }
    // An ioctl fault may leave errno out; the error number then keeps its initial value. The
    // action is counted so that the test for exactly one action passes.
    if (f.op == Fault::Op::kIoctl && actions == 0) {
        f.action = Fault::Action::kIoctlError;
        ++actions;
    }
    // Each action read above has overwritten f.action, so with two of them the last would win
    // unnoticed.
    if (actions != 1)
        r.Fail("a fault needs exactly one of sense, busy, reservation-conflict, command-status, errno, repeat");
    // Compares two yes-or-no facts: whether the operation is an ioctl and whether the result is an
    // errno. They must agree, which refuses both op=ioctl with sense= and op=scsi with errno=.
    if ((f.op == Fault::Op::kIoctl) != (f.action == Fault::Action::kIoctlError))
        r.Fail("errno goes with op=ioctl:NAME only");
    // The fault is added even when a check above failed. The error string is set by then, so
    // ParseMachine returns no machine.
    m.faults.push_back(f);
}

// One controller section as its entries are read: the controller, and what is
// settled only once all entries are in.
struct ControllerSection {
    // Supplies the entries, and the section name for messages and for config::Describe.
    const TextSection& s;
    // Filled in place over whatever the caller preset; keys that do not occur leave those presets
    // standing.
    Controller& c;
    // Decides which keys are accepted, and a remote controller's described logical drives get no
    // slot by default.
    bool remote;
    std::vector<std::pair<int, VolumeSpec>> described;  // logical drives to lay out, by number
    // Runs parallel to `described`: the same index means the same logical drive, so both must be
    // extended together.
    std::vector<int> described_slots;                   // their slots; -2 = the next free one
    // Runs parallel to c.drives by index. This holds only if the controller comes in without
    // drives, since those would have no line here.
    std::vector<int> drive_lines;                       // the line of each drive
};

using KeyHandler = void (*)(const TextEntry& e, Reader& r, ControllerSection& cs);

// A word that is one of two: `on` sets the flag, `off` clears it.
void ReadEither(Reader& r, const char* on, const char* off, bool& flag, const char* fault) {
    // If Word fails, w is empty and the last branch reports again, but the first message is the
    // one that stays.
    const std::string w = r.Word();
    if (w == on)
        flag = true;
    else if (w == off)
        flag = false;
    else
        r.Fail(fault);
}

// devfn is the usual PCI packing, device number in the upper five bits and function in the lower
// three: 0x21 is device 4, function 1.
void ReadPci(const TextEntry&, Reader& r, ControllerSection& cs) {
    r.Only({"bus", "devfn", "slot"});
    r.Num("bus", cs.c.pci_bus, 0, 255);
    r.Num("devfn", cs.c.pci_devfn, 0, 255);
    r.Num("slot", cs.c.slot, 0, 255);
}

// Without this key the target ParseMachine preset stands. Bus 0 target 0 passes the ranges here
// and is refused by ParseMachine after all sections are read.
void ReadAddress(const TextEntry&, Reader& r, ControllerSection& cs) {
    r.Only({"bus", "target"});
    r.Num("bus", cs.c.remote_bus, 0, 63);
    r.Num("target", cs.c.remote_target, 0, 255);
}

// The upper limits are the widths of the fields: 16 bits for vendor and device, 24 for the class,
// 32 for the subsystem, board id and bus type, and 8 for the last byte.
void ReadIdentity(const TextEntry&, Reader& r, ControllerSection& cs) {
    Controller& c = cs.c;
    r.Only({"vendor", "device", "class", "subsystem", "board-id", "bus-type", "byte"});
    r.Num("vendor", c.vendor, 0, 0xFFFF);
    r.Num("device", c.device, 0, 0xFFFF);
    r.Num("class", c.class_code, 0, 0xFFFFFF);
    r.Num("subsystem", c.subsystem, 0, 0xFFFFFFFF);
    r.Num("board-id", c.board_id, 0, 0xFFFFFFFF);
    r.Num("bus-type", c.bus_type, 0, 0xFFFFFFFF);
    r.Num("byte", c.identity, 0, 255);
}

// The type is limited to 31 because a SCSI inquiry holds the device type in five bits.
void ReadInquiry(const TextEntry&, Reader& r, ControllerSection& cs) {
    r.Only({"vendor", "product", "type"});
    r.Text("vendor", cs.c.inquiry_vendor);
    r.Text("product", cs.c.inquiry_product);
    r.Num("type", cs.c.inquiry_type, 0, 31);
}

void ReadFeatures(const TextEntry& e, Reader& r, ControllerSection& cs) {
    // Three cases are kept apart: no key leaves the default, "none" empties the optional, and a
    // key without words stores an empty list. FormatController writes the last two differently, so
    // the distinction survives a rewrite.
    if (e.words.size() == 1 && e.words[0] == "none") {
        cs.c.features.reset();
        return;
    }
    std::vector<uint16_t> ids;
    for (const std::string& w : e.words) {
        auto v = Reader::Number(w);
        if (!v || *v < 0 || *v > 0xFFFF)
            r.Fail("bad feature id " + w);
        else
            ids.push_back(uint16_t(*v));
    }
    cs.c.features = ids;
}

// The position in the array carries the meaning: 0 supported, 1 mode, 2 status. FormatController
// uses the same indexes.
void ReadRedundancy(const TextEntry&, Reader& r, ControllerSection& cs) {
    r.Only({"supported", "mode", "status"});
    r.Num("supported", cs.c.redundancy[0], 0, 255);
    r.Num("mode", cs.c.redundancy[1], 0, 255);
    r.Num("status", cs.c.redundancy[2], 0, 255);
}

// Reads one physical drive. Whether its address suits the controller is left to CheckDrivePlaces,
// because the buses and targets keys may come later in the section.
void ReadDrive(const TextEntry& e, Reader& r, ControllerSection& cs) {
    r.Only({"bus", "target", "blocks", "block-size", "reserved", "model", "serial", "firmware", "state", "stamp", "box",
            "bay"});
    Drive d;
    r.Num("bus", d.bus, 0, 7);
    r.Num("target", d.target, 0, 15);
    // A drive has a size: one written without it would not read back.
    if (e.Attr("blocks") == nullptr) r.Fail("drive needs blocks=");
    r.Num("blocks", d.blocks, 1, 0xFFFFFFFF);
    // At least 1, since ReadBlock takes the length of a block's data from this value.
    r.Num("block-size", d.block_size, 1, 0xFFFF);
    r.Num("reserved", d.reserved, 0, 0xFFFFFFFF);
    r.Num("stamp", d.stamp, 0, 255);
    r.Num("box", d.box, 0, 255);
    r.Num("bay", d.bay, 0, 255);
    r.Text("model", d.model);
    r.Text("serial", d.serial);
    r.Text("firmware", d.firmware);
    // A drive without a state counts as working, unless its initial value says otherwise.
    if (const std::string* state = e.Attr("state")) {
        if (*state == "failed")
            d.failed = true;
        else if (*state != "ok")
            r.Fail("drive state is ok or failed");
    }
    // This must come before push_back, or the drive would find itself.
    if (cs.c.FindDrive(d.bus, d.target) != nullptr) r.Fail("two drives at one address");
    cs.c.drives.push_back(d);
    // Added for every drive, faulty or not, so that the indexes of drive_lines and c.drives stay
    // in step.
    cs.drive_lines.push_back(e.line);
}

// No attribute is required and no address is checked against other devices or drives.
void ReadDevice(const TextEntry&, Reader& r, ControllerSection& cs) {
    r.Only({"bus", "target", "type", "vendor", "product", "revision"});
    Device d;
    r.Num("bus", d.bus, 0, 7);
    r.Num("target", d.target, 0, 15);
    r.Num("type", d.type, 0, 31);
    r.Text("vendor", d.vendor);
    r.Text("product", d.product);
    r.Text("revision", d.revision);
    cs.c.devices.push_back(d);
}

// A logical drive written as what it is made of, laid out once the drives are known.
void ReadDescribedLogical(const TextEntry& e, Reader& r, ControllerSection& cs, int number) {
    // Only notes what is wanted. The configuration cannot be made yet, as drives may follow in the
    // section. ReadLogical meanwhile enters the volume without one, and LayOutDescribed fills it
    // in.
    VolumeSpec wanted;
    r.Num("raid", wanted.raid, 0, 255);
    r.Num("stripe", wanted.stripe, 1, 0xFFFF);
    r.Num("size", wanted.size, 0, INT64_MAX);
    r.Num("offset", wanted.offset, 0, 0xFFFFFFFF);
    const std::string* drives = e.Attr("drives");
    if (drives == nullptr || !ParseDriveList(*drives, wanted.drives)) r.Fail("logical needs drives=B:T,B:T,...");
    // A described drive is registered with the driver unless told otherwise.
    int slot = -2;
    // The text can say -1, for no slot, up to the last slot. It cannot say -2, so that value means
    // for certain that no slot was given.
    r.Num("slot", slot, -1, kOsSlots - 1);
    cs.described.emplace_back(number, wanted);
    cs.described_slots.push_back(slot);
}

// Takes two forms: config= with the finished configuration block, or a description by drives and
// RAID level. FormatController writes only the first, so a described logical drive turns into a
// block at the first rewrite.
void ReadLogical(const TextEntry& e, Reader& r, ControllerSection& cs) {
    r.Only({"number", "config", "slot", "opens", "id-bits", "raid", "drives", "stripe", "size", "offset", "status",
            "left"});
    int number = -1;
    r.Num("number", number, 0, kLogicalDriveNumbers - 1);
    // The number has no default. It is still -1 when it is missing or was out of range; in the
    // second case the message from Num stays.
    if (number < 0) {
        r.Fail("logical needs number=0..31");
        return;
    }
    Volume v;
    r.Num("opens", v.opens, 0, 1000);
    r.Num("id-bits", v.id_bits, 0, 0xFFFFFFFF);
    r.Num("status", v.status, 0, 255);
    r.Num("left", v.left, 0, 0xFFFFFFFF);
    if (e.Attr("config") != nullptr) {
        r.Hex("config", v.config, kConfigSize);
        // Only this form sets the slot at once. A described drive gets its slot in
        // LayOutDescribed.
        r.Num("slot", v.slot, -1, kOsSlots - 1);
    } else {
        ReadDescribedLogical(e, r, cs, number);
    }
    // Asked before the assignment, which would otherwise silently replace the earlier logical
    // drive.
    if (cs.c.volumes.count(number) != 0) r.Fail("logical drive " + std::to_string(number) + " twice");
    cs.c.volumes[number] = v;
}

// The data belongs to the pair of command and unit; a second entry for the same pair replaces the
// first.
void ReadStored(const TextEntry&, Reader& r, ControllerSection& cs) {
    r.Only({"command", "unit", "size", "data"});
    // -1 and 0 lie outside the ranges accepted below and so show that command= or size= was
    // missing.
    int command = -1, unit = 0, size = 0;
    r.Num("command", command, 0, 255);
    r.Num("unit", unit, 0, 0x7FFFFFFF);
    r.Num("size", size, 1, 65536);
    Bytes data;
    // size must have been read by now, since it gives the length of the data.
    r.Hex("data", data, size_t(size));
    if (command < 0 || size == 0) r.Fail("stored needs command= and size=");
    // With no data= the result is `size` zero bytes, so a blank record can be written by its size
    // alone.
    cs.c.stored[{command, unit}] = data.empty() ? Bytes(size_t(size), 0) : data;
}

void ReadSector(const TextEntry&, Reader& r, ControllerSection& cs) {
    r.Only({"unit", "lba", "data"});
    int unit = 0;
    uint32_t lba = 0;
    r.Num("unit", unit, 0, kLogicalDriveNumbers - 1);
    r.Num("lba", lba, 0, 0xFFFFFFFF);
    // Zeros stand in for a missing data=. Giving only unit and lba therefore describes a blank
    // sector.
    Bytes data(kSectorSize, 0);
    r.Hex("data", data, kSectorSize);
    cs.c.sectors[{unit, lba}] = data;
}

void ReadBlock(const TextEntry&, Reader& r, ControllerSection& cs) {
    r.Only({"bus", "target", "lba", "data"});
    int bus = 0, target = 0;
    uint32_t lba = 0;
    r.Num("bus", bus, 0, 7);
    r.Num("target", target, 0, 15);
    r.Num("lba", lba, 0, 0xFFFFFFFF);
    // The drive supplies the block size, which is why it must stand before its blocks in the text.
    // FormatController writes them in that order.
    const Drive* d = cs.c.FindDrive(bus, target);
    if (d == nullptr) {
        r.Fail("block of an absent drive (list drives first)");
        return;
    }
    Bytes data(d->block_size, 0);
    r.Hex("data", data, d->block_size);
    cs.c.blocks[{bus, target, lba}] = data;
}

void ReadAccessList(const TextEntry& e, Reader& r, ControllerSection& cs) {
    r.Only({"unit", "enabled", "entries"});
    int unit = 0;
    r.Num("unit", unit, 0, kLogicalDriveNumbers - 1);
    AccessList list;
    r.Flag("enabled", list.enabled);
    if (const std::string* hex = e.Attr("entries")) {
        // 16 bytes are 32 hex digits, so 96 digits make three entries. With another length the
        // error is set and reading goes on, but the loop below takes whole entries only and does
        // not run past the end.
        if (hex->size() % 32 != 0) r.Fail("access-list entries are 16 bytes each");
        auto all = ParseHex(*hex, hex->size() / 2);
        if (!all)
            r.Fail("bad hex data for entries");
        else
            for (size_t i = 0; i + 16 <= all->size(); i += 16)
                list.entries.emplace_back(all->begin() + i, all->begin() + i + 16);
    }
    // Replaces the unit's whole list; entries of two lines for one unit are not merged.
    cs.c.access_lists[unit] = list;
}

void ReadSsp2(const TextEntry& e, Reader& r, ControllerSection& cs) {
    r.Only({"enabled", "entries"});
    r.Flag("enabled", cs.c.ssp2_enabled);
    // Unlike those of an access list, these entries are kept as one run of bytes and not cut up.
    if (const std::string* hex = e.Attr("entries")) {
        auto all = ParseHex(*hex, hex->size() / 2);
        // Halving the digit count rounds down, so an odd number of digits needs its own test.
        if (!all || hex->size() % 2 != 0)
            r.Fail("bad hex data for entries");
        else
            cs.c.ssp2_entries = *all;
    }
}

void ReadHostMode(const TextEntry&, Reader& r, ControllerSection& cs) {
    r.Only({"mode", "name"});
    HostMode h;
    r.Num("mode", h.mode, 0, 255);
    r.Text("name", h.name);
    cs.c.host_modes.push_back(h);
}

// An entry of `size` bytes written as one hex word.
template <size_t size>
Bytes HexRecord(Reader& r) {
    // The record has its full size even if reading fails, so the lists never hold a shorter one.
    // The size is a template argument, fixed at each key: 40, 16 or 352 bytes.
    Bytes b(size, 0);
    r.WordHex(b, size);
    return b;
}

// Both attributes are optional when reading, but FormatController writes the lease only if it has
// a holder.
void ReadLease(const TextEntry&, Reader& r, ControllerSection& cs) {
    r.Only({"holder", "expires"});
    r.Text("holder", cs.c.lease.holder);
    r.Num("expires", cs.c.lease.expires, 0, INT64_MAX);
}

// Which controllers a key belongs to: every one, a host only, a remote only.
enum class KeyOf { kAny, kHost, kRemote };

// The reader is a plain function pointer, so the lambdas in the table below can capture nothing;
// all they need must come through the three arguments.
struct KeyRoute {
    const char* key;
    KeyOf of;
    KeyHandler read;
};

// The keys of a controller section and the reader of each.
constexpr KeyRoute kControllerKeys[] = {
    {"absent", KeyOf::kHost, [](const TextEntry&, Reader& r, ControllerSection& cs) { r.Bool(r.Word(), cs.c.absent); }},
    {"driver", KeyOf::kHost,
     [](const TextEntry&, Reader& r, ControllerSection& cs) {
         ReadEither(r, "ida", "cciss", cs.c.ida, "driver is cciss or ida");
     }},
    {"pci", KeyOf::kHost, ReadPci},
    {"address", KeyOf::kRemote, ReadAddress},
    {"identity", KeyOf::kAny, ReadIdentity},
    {"firmware", KeyOf::kAny, [](const TextEntry&, Reader& r, ControllerSection& cs) { cs.c.firmware = r.Word(); }},
    {"serial", KeyOf::kAny, [](const TextEntry&, Reader& r, ControllerSection& cs) { cs.c.serial = r.Word(); }},
    {"chassis-serial", KeyOf::kAny,
     [](const TextEntry&, Reader& r, ControllerSection& cs) { cs.c.chassis_serial = r.Word(); }},
    {"cache-serial", KeyOf::kAny,
     [](const TextEntry&, Reader& r, ControllerSection& cs) { cs.c.cache_serial = r.Word(); }},
    {"wwn", KeyOf::kAny, [](const TextEntry&, Reader& r, ControllerSection& cs) { r.WordHex(cs.c.wwn, 8); }},
    {"inquiry", KeyOf::kAny, ReadInquiry},
    {"buses", KeyOf::kAny, [](const TextEntry&, Reader& r, ControllerSection& cs) { r.WordNum(cs.c.buses, 1, 8); }},
    {"scsi-chips", KeyOf::kAny,
     [](const TextEntry&, Reader& r, ControllerSection& cs) { r.WordNum(cs.c.scsi_chips, 0, 255); }},
    {"configured-count", KeyOf::kAny,
     [](const TextEntry&, Reader& r, ControllerSection& cs) { r.WordNum(cs.c.configured_count, 0, 255); }},
    {"targets", KeyOf::kAny,
     [](const TextEntry&, Reader& r, ControllerSection& cs) { r.WordNum(cs.c.targets, 1, 255); }},
    {"double-parity", KeyOf::kAny,
     [](const TextEntry&, Reader& r, ControllerSection& cs) { r.Bool(r.Word(), cs.c.double_parity); }},
    {"features", KeyOf::kAny, ReadFeatures},
    {"access-control", KeyOf::kAny,
     [](const TextEntry&, Reader& r, ControllerSection& cs) { r.WordNum(cs.c.access_control, 0, 2); }},
    {"redundancy", KeyOf::kAny, ReadRedundancy},
    {"drive", KeyOf::kAny, ReadDrive},
    {"device", KeyOf::kAny, ReadDevice},
    {"logical", KeyOf::kAny, ReadLogical},
    {"stored", KeyOf::kAny, ReadStored},
    {"sector", KeyOf::kAny, ReadSector},
    {"block", KeyOf::kAny, ReadBlock},
    {"key", KeyOf::kAny, [](const TextEntry&, Reader& r, ControllerSection& cs) { r.WordHex(cs.c.key, 8); }},
    {"generation", KeyOf::kAny,
     [](const TextEntry&, Reader& r, ControllerSection& cs) { r.WordNum(cs.c.generation, 0, 0xFFFFFFFF); }},
    {"access-list", KeyOf::kAny, ReadAccessList},
    {"ssp2", KeyOf::kAny, ReadSsp2},
    {"host-mode", KeyOf::kAny, ReadHostMode},
    {"host-attribute", KeyOf::kAny,
     [](const TextEntry&, Reader& r, ControllerSection& cs) { cs.c.host_attributes.push_back(HexRecord<40>(r)); }},
    {"initiator", KeyOf::kAny,
     [](const TextEntry&, Reader& r, ControllerSection& cs) { cs.c.initiators.push_back(HexRecord<16>(r)); }},
    {"switch", KeyOf::kAny,
     [](const TextEntry&, Reader& r, ControllerSection& cs) { cs.c.switch_config = HexRecord<352>(r); }},
    {"lease", KeyOf::kAny, ReadLease},
    {"background", KeyOf::kAny,
     [](const TextEntry&, Reader& r, ControllerSection& cs) {
         ReadEither(r, "paused", "running", cs.c.background_paused, "background is paused or running");
     }},
    {"surface-delay", KeyOf::kAny,
     [](const TextEntry&, Reader& r, ControllerSection& cs) { r.WordNum(cs.c.surface_delay, 0, 0xFFFF); }},
};

// Returns null both for an unknown key and for one that belongs to the other kind of controller,
// so "pci" in a remote section is reported as an unknown key.
const KeyRoute* FindControllerKey(const std::string& key, bool remote) {
    for (const KeyRoute& route : kControllerKeys)
        if (key == route.key) {
            // Names the kind that does not fit: host keys in a remote section, remote keys in a
            // host section. Keys for any controller match neither and pass.
            if (route.of == (remote ? KeyOf::kHost : KeyOf::kRemote)) return nullptr;
            return &route;
        }
    return nullptr;
}

// Every drive lies inside the buses and targets the controller reports.
void CheckDrivePlaces(const ControllerSection& cs, std::string& error) {
    // Must run after the last entry, since buses and targets may stand below the drives they
    // limit. The drives are compared with the final values, whether those were read or are
    // defaults.
    const Controller& c = cs.c;
    for (const Drive& d : c.drives)
        if (d.bus >= c.buses || d.target >= c.targets) {
            error = error.empty() ? "section [" + cs.s.name + "]: a drive lies outside its buses or targets" : error;
        }
    // Without extended targets identify controller maps drive bus x 7 + target
    // to one of 32 bits: a drive beyond them could not be reported consistently.
    for (size_t i = 0; i < c.drives.size() && error.empty(); ++i) {
        const Drive& d = c.drives[i];
        // Bus 4 target 3 gives 4 x 7 + 3 = 31 and is the last that fits; bus 4 target 4 gives 32
        // and is refused. The loop ends at the first error.
        if (!c.Extended() && d.bus * 7 + d.target >= 32)
            error = "line " + std::to_string(cs.drive_lines[i]) + ": drive at bus " + std::to_string(d.bus) +
                    " target " + std::to_string(d.target) +
                    " lies beyond the 32 drives a controller without extended targets maps";
    }
}

// Described logical drives are laid out once the drives are known.
void LayOutDescribed(ControllerSection& cs, std::string& error) {
    Controller& c = cs.c;
    // Automatic slots begin after the highest one already set in the volumes: with slots 0 and 3
    // in use the next is 4. Gaps are not filled.
    int next_slot = 0;
    for (const auto& [number, v] : c.volumes)
        if (v.slot >= next_slot) next_slot = v.slot + 1;
    for (size_t i = 0; i < cs.described.size(); ++i) {
        const auto& [number, wanted] = cs.described[i];
        // Finds the volume ReadLogical has entered under this number, with its opens, status and
        // other attributes already set.
        Volume& v = c.volumes[number];
        // The logical drives are laid out in the order of the text, so those done earlier already
        // have their configuration in `c` when the next one is described.
        v.config = config::Describe(wanted, c, number, cs.s.name);
        // Zero blocks per drive in the finished block is the sign that the description could not
        // be met. An earlier error is not overwritten.
        if (GetLe32(&v.config[config::kBlocksPerDrive]) == 0 && error.empty())
            error = "section [" + cs.s.name + "]: logical drive " + std::to_string(number) + " cannot be laid out";
        const int slot = cs.described_slots[i];
        // A slot given in the text is taken as it is, -1 included. Otherwise a host's drive gets
        // the next free number, while a drive of a remote controller, or one for which all slots
        // are used up, gets -1.
        v.slot = slot == -2 ? (cs.remote || next_slot >= kOsSlots ? -1 : next_slot++) : slot;
    }
}

// Reads all entries first and settles afterwards what depends on several of them. It does not stop
// at an error, so the caller must look at `error` before using the controller.
void ParseController(const TextSection& s, Controller& c, bool remote, std::string& error) {
    ControllerSection cs{s, c, remote, {}, {}, {}};
    for (const TextEntry& e : s.entries) {
        Reader r(e, error);
        if (const KeyRoute* route = FindControllerKey(e.key, remote))
            route->read(e, r, cs);
        else
            r.Fail("unknown key " + e.key);
    }
    CheckDrivePlaces(cs, error);
    LayOutDescribed(cs, error);
}

}  // namespace

std::optional<Machine> ParseMachine(const std::string& text, std::string& error) {
    // A message left from an earlier call would count as a failure of this one, because Reader
    // judges success by the string being empty.
    error.clear();
    auto sections = ParseText(text, error);
    if (!sections) return std::nullopt;
    Machine m;
    for (const TextSection& s : *sections) {
        // A section without a name is treated as the machine's own.
        if (s.name.empty() || s.name == "machine") {
            for (const TextEntry& e : s.entries) {
                Reader r(e, error);
                if (e.key == "driver-version") {
                    const std::string w = r.Word();
                    // Skips the version check when Word has already reported a fault.
                    if (r.Ok() && !ParseVersion(w, m.driver_version)) r.Fail("driver-version is MAJOR.MINOR.SUB");
                } else if (e.key == "ida-driver-version") {
                    const std::string w = r.Word();
                    if (r.Ok() && !ParseVersion(w, m.ida_driver_version))
                        r.Fail("ida-driver-version is MAJOR.MINOR.SUB");
                } else if (e.key == "bridge") {
                    r.Only({"bus", "devfn", "slot", "secondary", "vendor", "device"});
                    Bridge b;
                    r.Num("bus", b.bus, 0, 255);
                    r.Num("devfn", b.devfn, 0, 255);
                    r.Num("slot", b.slot, 0, 255);
                    r.Num("secondary", b.secondary, 0, 255);
                    r.Num("vendor", b.vendor, 0, 0xFFFF);
                    r.Num("device", b.device, 0, 0xFFFF);
                    m.bridges.push_back(b);
                } else if (e.key == "fault") {
                    ParseFault(e, r, m);
                } else {
                    r.Fail("unknown key " + e.key);
                }
            }
            // Goes past the error check at the end of the loop body, so a fault in this section is
            // noticed later, at the latest after the loop.
            continue;
        }
        int number = -1, remote = -1;
        char tail = 0;
        // Exactly two conversions means that nothing follows the second number. Anything after it
        // would be stored in `tail` and make three.
        if (std::sscanf(s.name.c_str(), "controller %d remote %d%c", &number, &remote, &tail) == 2) {
            // The host must already be there and not be marked absent, and its remotes come
            // without gaps: after "controller 0 remote 0" only "controller 0 remote 1" is accepted
            // for that host. The range tests come first because the later ones index with the
            // number.
            if (number < 0 || number >= int(m.controllers.size()) || m.controllers[number].absent ||
                remote != int(m.controllers[number].remotes.size())) {
                error = "line " + std::to_string(s.line) + ": remote controllers follow their host, numbered from 0";
                return std::nullopt;
            }
            Controller rc;
            rc.inquiry_product = "QBX7700         ";
            rc.access_control = 2;
            // Remote 0 starts at target 1, remote 1 at target 2 and so on. No default lands on
            // target 0, which at bus 0 is the host itself.
            rc.remote_target = remote + 1;
            ParseController(s, rc, true, error);
            // Remote controllers are told apart by address and by serial number.
            for (const Controller& other : m.controllers[number].remotes) {
                // Also leaves at once if ParseController failed, so its message is not replaced by
                // one about addresses.
                if (!error.empty()) break;
                if (other.remote_bus == rc.remote_bus && other.remote_target == rc.remote_target)
                    error = "line " + std::to_string(s.line) + ": two remote controllers at bus " +
                            std::to_string(rc.remote_bus) + " target " + std::to_string(rc.remote_target);
                else if (other.serial == rc.serial)
                    error = "line " + std::to_string(s.line) + ": two remote controllers with the same serial number" +
                            (rc.serial.empty() ? " (none)" : " " + rc.serial);
            }
            m.controllers[number].remotes.push_back(std::move(rc));
        } else if (std::sscanf(s.name.c_str(), "controller %d%c", &number, &tail) == 1) {
            // A number below the current count is already taken, either by an earlier section or
            // by a place filled in as absent.
            if (number < int(m.controllers.size()) || number >= 32) {
                error = "line " + std::to_string(s.line) + ": controllers are numbered 0 to 31 in rising order";
                return std::nullopt;
            }
            // Numbers left out are controller numbers without a controller.
            while (int(m.controllers.size()) < number) m.controllers.emplace_back().absent = true;
            // The places before it are filled now, so the index equals the number: a first section
            // [controller 2] leaves 0 and 1 absent and puts its controller at 2. The reference for
            // parsing is taken only after this growth, which may move the vector.
            m.controllers.emplace_back();
            ParseController(s, m.controllers.back(), false, error);
        } else if (!ParseFcSection(s, m, error)) {
            // Only a name that ParseFcSection does not accept leads here. Faults inside a section
            // it does accept must come through `error`, tested below.
            error = "line " + std::to_string(s.line) + ": unknown section [" + s.name + "]";
            return std::nullopt;
        }
        if (!error.empty()) return std::nullopt;
    }
    // Needed for a machine section at the end of the text, whose faults the loop does not check.
    if (!error.empty()) return std::nullopt;
    for (const Controller& c : m.controllers)
        for (const Controller& r : c.remotes)
            if (r.remote_target == 0 && r.remote_bus == 0) {
                error = "a remote controller cannot sit at bus 0 target 0 (that address is its host)";
                return std::nullopt;
            }
    return m;
}

namespace {

// width is the least number of digits, not a limit: Hex32(14, 2) gives "0x0E", and a larger value
// is written in full. At most ten characters result, and Reader::Number reads the form back.
std::string Hex32(uint32_t v, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", width, v);
    return text;
}

// Writes the keys that ParseController reads, without a section heading. A key added to one side
// needs its counterpart on the other, or the value is lost at the next rewrite. Drives must stay
// ahead of blocks, since ReadBlock looks up the drive.
void FormatController(std::ostream& out, const Controller& c, bool remote) {
    if (remote)
        out << "address = bus=" << c.remote_bus << " target=" << c.remote_target << "\n";
    else
        out << "pci = bus=" << c.pci_bus << " devfn=" << Hex32(uint32_t(c.pci_devfn), 2) << " slot=" << c.slot << "\n";
    // Only the ida driver is named; no line stands for cciss.
    if (c.ida) out << "driver = ida\n";
    out << "identity = vendor=" << Hex32(c.vendor, 4) << " device=" << Hex32(c.device, 4)
        << " class=" << Hex32(c.class_code, 6) << " subsystem=" << Hex32(c.subsystem, 8)
        << " board-id=" << Hex32(c.board_id, 8) << " bus-type=" << c.bus_type << " byte=" << Hex32(c.identity, 2)
        << "\n";
    out << "firmware = " << QuoteWord(c.firmware) << "\n";
    out << "serial = " << QuoteWord(c.serial) << "\n";
    if (!c.chassis_serial.empty()) out << "chassis-serial = " << QuoteWord(c.chassis_serial) << "\n";
    if (!c.cache_serial.empty()) out << "cache-serial = " << QuoteWord(c.cache_serial) << "\n";
    const std::string wwn = HexTrimmed(c.wwn.data(), c.wwn.size());
    if (!wwn.empty()) out << "wwn = " << wwn << "\n";
    out << "inquiry = vendor=" << QuoteWord(c.inquiry_vendor) << " product=" << QuoteWord(c.inquiry_product)
        << " type=" << Hex32(uint32_t(c.inquiry_type), 2) << "\n";
    out << "buses = " << c.buses << "\n";
    // A value below 0 means not set. It must be left out, as the reader accepts 0 to 255 only and
    // would refuse the text.
    if (c.scsi_chips >= 0) out << "scsi-chips = " << c.scsi_chips << "\n";
    if (c.configured_count >= 0) out << "configured-count = " << c.configured_count << "\n";
    out << "targets = " << c.targets << "\n";
    out << "double-parity = " << (c.double_parity ? "yes" : "no") << "\n";
    out << "features =";
    // "none" stands for an optional without a list. An existing but empty list leaves nothing
    // after the equals sign and reads back as an empty list.
    if (!c.features)
        out << " none";
    else
        for (uint16_t id : *c.features) out << " " << Hex32(id, 4);
    out << "\n";
    out << "access-control = " << c.access_control << "\n";
    out << "redundancy = supported=" << c.redundancy[0] << " mode=" << c.redundancy[1] << " status=" << c.redundancy[2]
        << "\n";
    for (const Drive& d : c.drives) {
        out << "drive = bus=" << d.bus << " target=" << d.target << " blocks=" << d.blocks
            << " block-size=" << d.block_size << " reserved=" << d.reserved << " model=" << QuoteWord(d.model)
            << " serial=" << QuoteWord(d.serial) << " firmware=" << QuoteWord(d.firmware)
            << " state=" << (d.failed ? "failed" : "ok") << " stamp=" << int(d.stamp);
        // Box and bay below 0 mean not set, and ReadDrive would refuse a negative number.
        if (d.box >= 0) out << " box=" << d.box;
        if (d.bay >= 0) out << " bay=" << d.bay;
        out << "\n";
    }
    for (const Device& d : c.devices)
        out << "device = bus=" << d.bus << " target=" << d.target << " type=" << d.type
            << " vendor=" << QuoteWord(d.vendor) << " product=" << QuoteWord(d.product)
            << " revision=" << QuoteWord(d.revision) << "\n";
    for (const auto& [number, v] : c.volumes) {
        out << "logical = number=" << number << " slot=" << v.slot << " opens=" << v.opens;
        if (v.id_bits != 0) out << " id-bits=" << Hex32(v.id_bits, 8);
        if (v.status >= 0) out << " status=" << v.status << " left=" << v.left;
        // Writes the finished configuration in every case, also for a logical drive that was first
        // given as a description.
        out << " config=" << HexTrimmed(v.config.data(), v.config.size()) << "\n";
    }
    // size= gives the full length, which ReadStored needs to know before it can take the data.
    for (const auto& [key, data] : c.stored)
        out << "stored = command=" << Hex32(uint32_t(key.first), 2) << " unit=" << key.second << " size=" << data.size()
            << " data=" << HexTrimmed(data.data(), data.size()) << "\n";
    for (const auto& [key, data] : c.sectors)
        out << "sector = unit=" << key.first << " lba=" << key.second
            << " data=" << HexTrimmed(data.data(), data.size()) << "\n";
    // No length is written, because ReadBlock takes it from the drive at this address.
    for (const auto& [key, data] : c.blocks)
        out << "block = bus=" << std::get<0>(key) << " target=" << std::get<1>(key) << " lba=" << std::get<2>(key)
            << " data=" << HexTrimmed(data.data(), data.size()) << "\n";
    const std::string key = HexTrimmed(c.key.data(), c.key.size());
    if (!key.empty()) out << "key = " << key << "\n";
    if (c.generation != 0) out << "generation = " << c.generation << "\n";
    for (const auto& [unit, list] : c.access_lists) {
        Bytes all;
        // Joins the entries without a separator. ReadAccessList cuts them apart again every 16
        // bytes, so an entry of another length would shift all that follow it.
        for (const Bytes& e : list.entries) all.insert(all.end(), e.begin(), e.end());
        const std::string hex = Hex(all);
        out << "access-list = unit=" << unit << " enabled=" << (list.enabled ? "yes" : "no");
        if (!hex.empty()) out << " entries=" << hex;
        out << "\n";
    }
    if (c.ssp2_enabled || !c.ssp2_entries.empty()) {
        const std::string hex = Hex(c.ssp2_entries);
        out << "ssp2 = enabled=" << (c.ssp2_enabled ? "yes" : "no");
        if (!hex.empty()) out << " entries=" << hex;
        out << "\n";
    }
    for (const HostMode& h : c.host_modes)
        out << "host-mode = mode=" << h.mode << " name=" << QuoteWord(h.name) << "\n";
    // A line stands for one element of the list, so it cannot be dropped when its hex text is
    // empty, as is done for wwn and key. The reader also demands exactly one word.
    for (const Bytes& b : c.host_attributes)
        out << "host-attribute = " << QuoteWord(HexTrimmed(b.data(), b.size())) << "\n";
    for (const Bytes& b : c.initiators) out << "initiator = " << QuoteWord(HexTrimmed(b.data(), b.size())) << "\n";
    if (c.switch_config)
        out << "switch = " << QuoteWord(HexTrimmed(c.switch_config->data(), c.switch_config->size())) << "\n";
    if (!c.lease.holder.empty())
        out << "lease = holder=" << QuoteWord(c.lease.holder) << " expires=" << c.lease.expires << "\n";
    out << "background = " << (c.background_paused ? "paused" : "running") << "\n";
    out << "surface-delay = " << c.surface_delay << "\n";
}

// The reverse of ParseFaultOp: SCSI code 18 becomes "scsi:0x12" and a code below 0 becomes the
// star.
std::string FaultOp(const Fault& f) {
    if (f.op == Fault::Op::kIoctl) return "ioctl:" + f.ioctl;
    return std::string(f.bmic ? "bmic:" : "scsi:") + (f.code < 0 ? "*" : Hex32(uint32_t(f.code), 2));
}

// The sections of controller `i` and of the controllers behind it.
std::string ControllerSections(const Controller& c, size_t i) {
    std::ostringstream out;
    out << "\n[controller " << i << "]\n";
    // The section is written even so, because it keeps the number visible in the text; nothing
    // else about the controller is saved.
    if (c.absent) {
        out << "absent = yes\n";
        return out.str();
    }
    FormatController(out, c, false);
    // Host first, then its remotes numbered from 0 without gaps, the order ParseMachine insists
    // on.
    for (size_t r = 0; r < c.remotes.size(); ++r) {
        out << "\n[controller " << i << " remote " << r << "]\n";
        FormatController(out, c.remotes[r], true);
    }
    return out.str();
}

// The machine's own lines, then a pointer to each controller's text (kept or
// in `fresh`), then the adapters' lines.
void FormatParts(const Machine& m, FormattedControllers* kept, std::string& own, std::vector<std::string>& fresh,
                 std::vector<const std::string*>& texts, std::string& adapterLines) {
    // The results in `texts` are pointers into `kept` or `fresh`. The caller must keep that owner
    // alive and unchanged until it has used them.
    std::ostringstream out;
    out << "# Simulated machine (see simulator/README.md). Rewritten after every\n"
           "# command that changes it; comments are not kept.\n\n[machine]\n";
    // Takes the packed number apart as ParseVersion put it together: 0x020614 is written as
    // 2.6.20.
    out << "driver-version = " << (m.driver_version >> 16) << "." << (m.driver_version >> 8 & 0xFF) << "."
        << (m.driver_version & 0xFF) << "\n";
    // Written only if it differs from a newly made Machine, which is also what supplies the value
    // when the line is missing on reading.
    if (m.ida_driver_version != Machine{}.ida_driver_version)
        out << "ida-driver-version = " << (m.ida_driver_version >> 16) << "." << (m.ida_driver_version >> 8 & 0xFF)
            << "." << (m.ida_driver_version & 0xFF) << "\n";
    for (const Bridge& b : m.bridges)
        out << "bridge = bus=" << b.bus << " devfn=" << Hex32(uint32_t(b.devfn), 2) << " slot=" << b.slot
            << " secondary=" << b.secondary << " vendor=" << Hex32(b.vendor, 4) << " device=" << Hex32(b.device, 4)
            << "\n";
    for (const Fault& f : m.faults) {
        out << "fault = op=" << FaultOp(f);
        if (f.controller >= 0) out << " controller=" << f.controller;
        if (f.remote >= 0) out << " remote=" << f.remote;
        if (f.adapter >= 0) out << " adapter=" << f.adapter;
        if (f.node >= 0) out << " node=" << f.node;
        if (f.unit >= 0) out << " unit=" << f.unit;
        switch (f.action) {
            case Fault::Action::kCheck:
                out << " sense=" << f.key << "/" << Hex32(uint32_t(f.asc), 2) << "/" << Hex32(uint32_t(f.ascq), 2);
                break;
            case Fault::Action::kBusy: out << " busy=yes"; break;
            case Fault::Action::kReservationConflict: out << " reservation-conflict=yes"; break;
            case Fault::Action::kCommandStatus: out << " command-status=" << f.command_status; break;
            case Fault::Action::kIoctlError: out << " errno=" << f.error; break;
        }
        // Written for every fault, so a repeat= or a default count appears as a plain number
        // afterwards.
        out << " times=" << f.times;
        if (f.delay_ms > 0) out << " delay-ms=" << f.delay_ms;
        out << "\n";
    }
    // Neither vector grows while the pointers are taken.
    fresh.reserve(m.controllers.size());
    if (kept != nullptr) kept->sections.resize(m.controllers.size());
    for (size_t i = 0; i < m.controllers.size(); ++i) {
        if (kept == nullptr) {
            texts.push_back(&fresh.emplace_back(ControllerSections(m.controllers[i], i)));
            continue;
        }
        auto& [controller, text] = kept->sections[i];
        // If `only` is set, just that controller is compared with its kept copy. With four
        // controllers and only = 2, the texts of 0, 1 and 3 are reused unseen. Whoever sets it
        // must be sure that no other controller has changed, or old text is returned for it.
        const bool compared = !kept->only || *kept->only == i;
        // Empty text means this place was never formatted, as after the resize above, and forces
        // the work even if the controller is not to be compared. A finished text is not empty,
        // since it holds at least its heading.
        if (text.empty() || (compared && !(controller == m.controllers[i]))) {
            // Copy and text must change together. A new copy with the old text would compare equal
            // next time and hide the change for good.
            controller = m.controllers[i];
            text = ControllerSections(controller, i);
        }
        texts.push_back(&text);
    }
    // The hint is good for one call. The next call compares every controller again unless it is
    // set anew.
    if (kept != nullptr) kept->only.reset();
    std::ostringstream adapters;
    FormatFcAdapters(adapters, m);
    own = out.str();
    adapterLines = adapters.str();
}

// The controllers' texts are joined once, into a string sized for them all.
std::string Format(const Machine& m, FormattedControllers* kept) {
    std::string head, tail;
    // Owns the texts when nothing is kept, and so has to live until they are joined below.
    std::vector<std::string> fresh;
    std::vector<const std::string*> texts;
    FormatParts(m, kept, head, fresh, texts, tail);
    size_t size = head.size() + tail.size();
    for (const std::string* text : texts) size += text->size();
    head.reserve(size);
    for (const std::string* text : texts) head += *text;
    head += tail;
    return head;
}

}  // namespace

// Formats every controller anew, with no state between calls.
std::string FormatMachine(const Machine& m) { return Format(m, nullptr); }

// Gives the same text but formats only controllers whose kept copy differs, and brings `kept` up
// to date. The same object should be passed from call to call for one machine.
std::string FormatMachine(const Machine& m, FormattedControllers& kept) { return Format(m, &kept); }

// Returns the text uncopied, as views in writing order: the machine's own lines, one piece per
// controller, then the adapters' lines. The views lead into `own` and `kept`, so they end with
// either of them and may be invalid after the next call that uses the same `kept`.
std::vector<std::string_view> FormatMachinePieces(const Machine& m, FormattedControllers& kept,
                                                  std::array<std::string, 2>& own) {
    std::vector<std::string> fresh;  // stays empty: every text is kept
    std::vector<const std::string*> texts;
    FormatParts(m, &kept, own[0], fresh, texts, own[1]);
    // Taken only after FormatParts has filled `own`; a view made earlier would show the old
    // string.
    std::vector<std::string_view> pieces{own[0]};
    for (const std::string* text : texts) pieces.emplace_back(*text);
    pieces.emplace_back(own[1]);
    return pieces;
}

// Applies the rules for remote controllers: "address" is accepted, while "absent", "driver" and
// "pci" are unknown keys. `error` is not cleared here, so it should come in empty, and the
// controller should have no drives yet. Other values it holds serve as defaults.
void ParseControllerKeys(const TextSection& s, Controller& c, std::string& error) {
    ParseController(s, c, true, error);
}

// Writes what ParseControllerKeys reads, with the address line in place of the PCI line. The
// caller writes the section heading.
void FormatControllerKeys(std::ostream& out, const Controller& c) { FormatController(out, c, true); }

}  // namespace vlmsim
