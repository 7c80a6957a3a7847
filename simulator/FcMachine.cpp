// Reading and writing the Fibre Channel adapters of the machine file.
#include "FcMachine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace vlmsim {
namespace {

// Turns the [adapter N] and [adapter N node M] sections of the machine file into FcAdapter and
// FcNode objects and writes them back with the same keys. ParseFcSection recognises a section and
// checks its numbering, then ParseAdapter or ParseNode goes through the entries, using Attrs to
// check and convert values. Errors share one string in which the first message stays, so parsing
// runs on after a bad entry. Order matters: nodes follow their adapter, and a node's "answers" key
// comes before the keys of the device behind it.
constexpr int kMaxAdapters = 16;
constexpr int kMaxNodes = 511;  // the driver's list of 512 ends with an empty entry
constexpr size_t kMaxFcode = 4096;

std::string Where(const TextEntry& e) { return "line " + std::to_string(e.line) + ": "; }

// Accepts decimal or 0x-prefixed hexadecimal text within lo to hi and leaves `out` alone on
// failure. The base is given explicitly, so "010" is ten and not octal eight. A bare "0x" is read
// as decimal and fails at the x.
bool Number(const std::string& text, int64_t lo, int64_t hi, int64_t& out) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (hex ? 2 : 0);
    // strtoull itself would skip a leading space and accept a sign, turning "-1" into a huge
    // positive number.
    if (*digits == '\0' || *digits == '-' || *digits == '+' || *digits == ' ') return false;
    // strtoull sets errno on overflow but never clears it, so an older error would otherwise be
    // taken for an overflow.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(digits, &end, hex ? 16 : 10);
    // The upper limit is compared unsigned, before the cast, so that a value above the signed
    // range cannot turn negative and slip under it.
    if (errno != 0 || *end != '\0' || v > uint64_t(hi) || int64_t(v) < lo) return false;
    out = int64_t(v);
    return true;
}

// Reads the named attributes of one entry; the first fault goes to `error`.
struct Attrs {
    // Both members are references: the object lives for one entry only, while the error text is
    // shared by all entries of the section.
    const TextEntry& e;
    std::string& error;

    void Fail(const std::string& what) {
        if (error.empty()) error = Where(e) + what;
    }
    // Reports misspelt attributes, which would otherwise go unnoticed because the readers below
    // ignore a name that is absent.
    void Only(std::initializer_list<const char*> names) {
        for (const auto& [name, value] : e.attrs) {
            bool known = false;
            for (const char* n : names) known = known || name == n;
            if (!known) Fail("unknown attribute " + name + " of " + e.key);
        }
        if (!e.words.empty()) Fail(e.key + " takes name=value words only");
    }
    // An absent attribute or a bad number leaves `out` as it was, so the defaults survive. The
    // caller has to choose `hi` to fit the field, because the conversion to T does not check the
    // range itself.
    template <typename T>
    void Num(const char* name, T& out, int64_t lo, int64_t hi) {
        const std::string* text = e.Attr(name);
        int64_t v = 0;
        if (text == nullptr) return;
        if (!Number(*text, lo, hi, v)) return Fail(std::string("bad number for ") + name + ": " + *text);
        out = T(v);
    }
    void Wwn(const char* name, Bytes& out) {
        const std::string* text = e.Attr(name);
        if (text == nullptr) return;
        auto bytes = ParseHex(*text, 8);
        // The digit count is tested as well as the parsed result, so that a name has exactly 16
        // digits.
        if (!bytes || text->size() != 16) return Fail(std::string(name) + " needs 16 hexadecimal digits");
        out = *bytes;
    }
    void Text(const char* name, std::string& out, size_t most) {
        const std::string* text = e.Attr(name);
        if (text == nullptr) return;
        if (text->size() > most)
            return Fail(std::string(name) + " is longer than " + std::to_string(most) + " characters");
        out = *text;
    }
    // For keys that take one bare value. An empty string is returned on failure, with the error
    // already recorded, which is why callers test error.empty() before they judge the word.
    std::string Word() {
        if (e.words.size() != 1 || !e.attrs.empty()) {
            Fail("expected one value for " + e.key);
            return "";
        }
        return e.words[0];
    }
};

// Applies the entries in file order, so a repeated key overwrites the earlier value. Keys for both
// driver families are accepted whatever the driver is.
void ParseAdapter(const TextSection& s, FcAdapter& a, std::string& error) {
    bool identity_given = false;
    for (const TextEntry& e : s.entries) {
        Attrs r{e, error};
        if (e.key == "absent") {
            const std::string w = r.Word();
            if (w != "yes" && w != "no" && error.empty()) r.Fail("expected yes or no: " + w);
            a.absent = w == "yes";
        } else if (e.key == "pci") {
            r.Only({"bus", "devfn", "slot"});
            r.Num("bus", a.pci_bus, 0, 255);
            r.Num("devfn", a.pci_devfn, 0, 255);
            r.Num("slot", a.slot, 0, 255);
        } else if (e.key == "identity") {
            r.Only({"vendor", "device", "class", "subsystem"});
            r.Num("vendor", a.vendor, 0, 0xFFFF);
            r.Num("device", a.device, 0, 0xFFFF);
            r.Num("class", a.class_code, 0, 0xFFFFFF);
            r.Num("subsystem", a.subsystem, 0, 0xFFFFFFFF);
            // Remembered because the driver key may come later and would otherwise replace an
            // identity that the section states itself.
            identity_given = true;
        } else if (e.key == "names") {
            r.Only({"node", "port"});
            r.Wwn("node", a.node_wwn);
            r.Wwn("port", a.port_wwn);
        } else if (e.key == "port-id") {
            int64_t v = 0;
            const std::string w = r.Word();
            if (error.empty() && !Number(w, 0, 0xFFFFFF, v)) r.Fail("bad port-id: " + w);
            // On a bad value v is still 0, so the port gets number 0 while the error is reported.
            a.port_id = uint32_t(v);
        } else if (e.key == "mode") {
            const std::string w = r.Word();
            if (error.empty() && w != "1" && w != "2") r.Fail("mode is 1 or 2");
            a.mode = w == "2" ? 2 : 1;
        } else if (e.key == "fcode") {
            const std::string w = r.Word();
            auto bytes = ParseHex(w, w.size() / 2);
            if (error.empty() && (!bytes || bytes->size() > kMaxFcode))
                r.Fail("fcode needs hex data of at most 4096 bytes");
            if (bytes) a.fcode = *bytes;
        } else if (e.key == "driver") {
            const std::string w = r.Word();
            if (error.empty() && w != "lpfc" && w != "qla2x00" && w != "qla2200" && w != "qla2300")
                r.Fail("driver is lpfc, qla2x00, qla2200 or qla2300");
            // After any earlier error the driver stays unchanged, since `w` may be empty or not a
            // known name.
            if (!error.empty()) continue;
            a.driver = w;
            // A QLogic adapter's own identity unless the section gives one (an
            // identity written before the driver may hold the lpfc values).
            if (!a.Lpfc() && !identity_given && a.vendor == 0x10DF && a.device == 0xF980) {
                a.vendor = 0x1077;
                // qla2x00 gives 0x2100, qla2200 gives 0x2200 and the remaining choice, qla2300,
                // gives 0x2300. An identity entry further down still overrides these values.
                a.device = w == "qla2x00" ? 0x2100 : w == "qla2200" ? 0x2200 : 0x2300;
                a.subsystem = 0x10770100;
            }
        } else if (e.key == "host") {
            int64_t v = 0;
            const std::string w = r.Word();
            if (error.empty() && !Number(w, 0, 255, v)) r.Fail("bad host number: " + w);
            a.qla.host = int(v);
        } else if (e.key == "hba") {
            r.Only({"manufacturer", "model", "driver-version", "firmware", "option-rom"});
            r.Text("manufacturer", a.qla.manufacturer, 127);
            r.Text("model", a.qla.model, 127);
            r.Text("driver-version", a.qla.driver_version, 127);
            r.Text("firmware", a.qla.firmware, 127);
            r.Text("option-rom", a.qla.option_rom, 127);
        } else if (e.key == "serial") {
            const std::string w = r.Word();
            auto bytes = ParseHex(w, 4);
            if (error.empty() && (!bytes || w.size() != 8)) r.Fail("serial needs 8 hexadecimal digits");
            if (bytes) a.qla.serial = *bytes;
        } else if (e.key == "hardware") {
            const std::string w = r.Word();
            if (error.empty() && w.size() > 16) r.Fail("hardware is at most 16 characters");
            a.qla.hardware = w.substr(0, 16);
        } else if (e.key == "port") {
            r.Only({"state", "mode", "fc4-supported", "fc4-active", "supported-speed", "speed"});
            r.Num("state", a.qla.port_state, 0, 0xFFFF);
            r.Num("mode", a.qla.port_mode, 0, 0xFFFF);
            r.Num("fc4-supported", a.qla.fc4_supported, 0, 0xFF);
            r.Num("fc4-active", a.qla.fc4_active, 0, 0xFF);
            r.Num("supported-speed", a.qla.supported_speed, 0, 0xFF);
            r.Num("speed", a.qla.speed, 0, 0xFF);
        } else if (e.key == "param") {
            r.Only({"index", "value"});
            // Starts at -1 so that a missing index can be told from index 0. A missing value, in
            // contrast, simply means 0.
            int index = -1;
            uint32_t value = 0;
            r.Num("index", index, 0, 63);
            r.Num("value", value, 0, 0xFFFFFFFF);
            if (index < 0) r.Fail("param needs index=N");
            a.params[index] = value;
        } else {
            r.Fail("unknown key " + e.key);
        }
    }
}

// Splits the section in two: the keys of the node itself are applied at once, and those of the
// device behind it are collected and parsed together after the loop.
void ParseNode(const TextSection& s, FcNode& n, std::string& error) {
    TextSection device;  // the keys of what answers at the node
    device.name = s.name;
    device.line = s.line;
    bool answers = false;
    for (const TextEntry& e : s.entries) {
        Attrs r{e, error};
        if (e.key == "node") {
            r.Only({"flag", "state", "did", "target", "type", "loop-id"});
            r.Num("flag", n.flag, 0, 0xFFFF);
            r.Num("type", n.port_type, 0, 0xFFFF);
            r.Num("loop-id", n.loop_id, 0, 0xFFFF);
            r.Num("state", n.state, 0, 0xFFFF);
            r.Num("did", n.did, 0, 0xFFFFFF);
            r.Num("target", n.target_id, 0, 0xFFFFFFFF);
        } else if (e.key == "names") {
            r.Only({"node", "port"});
            r.Wwn("node", n.node_wwn);
            r.Wwn("port", n.port_wwn);
        } else if (e.key == "answers") {
            answers = true;
            const std::string w = r.Word();
            if (w == "controller") {
                n.kind = FcNode::Kind::kController;
            } else if (w == "switch") {
                n.kind = FcNode::Kind::kSwitch;
                // Set as soon as the kind is known, so that a later inquiry entry, parsed after
                // the loop, replaces these defaults.
                n.device.inquiry_vendor = "Tarvex  ";
                n.device.inquiry_product = "QBX Fabric Sw 4 ";
                n.device.inquiry_type = 0x03;
            } else if (w == "none") {
                n.kind = FcNode::Kind::kNone;
            } else if (error.empty()) {
                r.Fail("answers is controller, switch or none");
            }
        } else if (!answers) {
            // Which of the remaining keys are allowed depends on the kind of device, so the kind
            // has to be known first.
            r.Fail("answers = controller, switch or none comes before " + e.key);
        } else if (n.kind == FcNode::Kind::kController ||
                   (n.kind == FcNode::Kind::kSwitch && (e.key == "inquiry" || e.key == "switch"))) {
            // A controller passes on every remaining key for ParseControllerKeys to judge, a
            // switch only "inquiry" and "switch", and a node that answers nothing accepts none.
            device.entries.push_back(e);
        } else {
            r.Fail("unknown key " + e.key);
        }
    }
    // The copied entries keep their own line numbers, so messages can still point to the place in
    // the machine file.
    if (error.empty() && !device.entries.empty()) ParseControllerKeys(device, n.device, error);
}

std::string Wwn(const Bytes& b) { return Hex(b); }

std::string Hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

}  // namespace

// Returns whether the section is a Fibre Channel one, not whether it was good: a numbering mistake
// returns true with `error` set, and false leaves the section to the caller.
bool ParseFcSection(const TextSection& s, Machine& m, std::string& error) {
    int number = -1, node = -1;
    char tail = 0;
    const std::string where = "line " + std::to_string(s.line) + ": ";
    // The trailing %c catches text after the number: "adapter 1 node 2x" converts three items
    // instead of two and is not taken for a node.
    if (std::sscanf(s.name.c_str(), "adapter %d node %d%c", &number, &node, &tail) == 2) {
        // The node number must equal the count of nodes read so far, which rules out gaps, repeats
        // and a different order. An absent adapter cannot have nodes.
        if (number < 0 || number >= int(m.adapters.size()) || m.adapters[size_t(number)].absent ||
            node != int(m.adapters[size_t(number)].nodes.size()) || node >= kMaxNodes) {
            error = where + "nodes follow their adapter, numbered from 0";
            return true;
        }
        FcNode n;
        // Defaults go in before ParseNode so that the section's own keys can replace them.
        n.device.inquiry_product = "QBX7700         ";
        n.device.access_control = 2;
        ParseNode(s, n, error);
        m.adapters[size_t(number)].nodes.push_back(std::move(n));
        return true;
    }
    if (std::sscanf(s.name.c_str(), "adapter %d%c", &number, &tail) == 1) {
        // A number below the current count is a repeat or a step back; negative numbers fail the
        // same test.
        if (number < int(m.adapters.size()) || number >= kMaxAdapters) {
            error = where + "adapters are numbered 0 to 15 in rising order";
            return true;
        }
        while (int(m.adapters.size()) < number) m.adapters.emplace_back().absent = true;
        // Skipped numbers have been filled with absent adapters, so an adapter's index always
        // equals its number. A file with only adapters 0 and 3 gets 1 and 2 marked absent.
        ParseAdapter(s, m.adapters.emplace_back(), error);
        return true;
    }
    return false;
}

// Writes what ParseFcSection reads, in an order it accepts: each adapter in rising order, directly
// followed by its nodes. Hexadecimal values carry the 0x prefix that Number needs to recognise
// them.
void FormatFcAdapters(std::ostream& out, const Machine& m) {
    for (size_t i = 0; i < m.adapters.size(); ++i) {
        const FcAdapter& a = m.adapters[i];
        out << "\n[adapter " << i << "]\n";
        // Absent adapters are written too, because leaving one out at the end of the list would
        // shorten the list when the file is read again.
        if (a.absent) {
            out << "absent = yes\n";
            continue;
        }
        out << "pci = bus=" << a.pci_bus << " devfn=" << Hex32(uint32_t(a.pci_devfn)) << " slot=" << a.slot << "\n";
        out << "identity = vendor=" << Hex32(a.vendor) << " device=" << Hex32(a.device)
            << " class=" << Hex32(a.class_code) << " subsystem=" << Hex32(a.subsystem) << "\n";
        out << "names = node=" << Wwn(a.node_wwn) << " port=" << Wwn(a.port_wwn) << "\n";
        out << "port-id = " << Hex32(a.port_id) << "\n";
        // Only the settings of the adapter's own driver family are written; values read for the
        // other family are not kept in the file.
        if (a.Lpfc()) {
            out << "mode = " << a.mode << "\n";
            out << "fcode = " << QuoteWord(Hex(a.fcode)) << "\n";
            for (const auto& [index, value] : a.params) out << "param = index=" << index << " value=" << value << "\n";
        } else {
            const QlaAdapter& q = a.qla;
            // The driver comes after the identity, so on reading the identity already counts as
            // given and is not replaced by the driver's default.
            out << "driver = " << a.driver << "\nhost = " << q.host << "\n";
            out << "hba = manufacturer=" << QuoteWord(q.manufacturer) << " model=" << QuoteWord(q.model)
                << " driver-version=" << QuoteWord(q.driver_version) << " firmware=" << QuoteWord(q.firmware)
                << " option-rom=" << QuoteWord(q.option_rom) << "\n";
            out << "serial = " << Hex(q.serial) << "\n";
            if (!q.hardware.empty()) out << "hardware = " << QuoteWord(q.hardware) << "\n";
            out << "port = state=" << q.port_state << " mode=" << q.port_mode
                << " fc4-supported=" << Hex32(uint32_t(q.fc4_supported))
                << " fc4-active=" << Hex32(uint32_t(q.fc4_active)) << " supported-speed=" << q.supported_speed
                << " speed=" << q.speed << "\n";
        }
        for (size_t n = 0; n < a.nodes.size(); ++n) {
            const FcNode& node = a.nodes[n];
            out << "\n[adapter " << i << " node " << n << "]\n";
            out << "node = flag=" << Hex32(node.flag) << " state=" << node.state << " did=" << Hex32(node.did)
                << " target=" << node.target_id << " type=" << Hex32(node.port_type) << " loop-id=" << node.loop_id
                << "\n";
            out << "names = node=" << Wwn(node.node_wwn) << " port=" << Wwn(node.port_wwn) << "\n";
            // The "answers" line is written ahead of the device's keys, as ParseNode refuses them
            // before it.
            switch (node.kind) {
                case FcNode::Kind::kNone: out << "answers = none\n"; break;
                case FcNode::Kind::kSwitch:
                    out << "answers = switch\ninquiry = vendor=" << QuoteWord(node.device.inquiry_vendor)
                        << " product=" << QuoteWord(node.device.inquiry_product)
                        << " type=" << Hex32(uint32_t(node.device.inquiry_type)) << "\n";
                    // The configuration is optional, and without it there is no "switch" line.
                    if (node.device.switch_config)
                        out << "switch = "
                            << QuoteWord(
                                   HexTrimmed(node.device.switch_config->data(), node.device.switch_config->size()))
                            << "\n";
                    break;
                case FcNode::Kind::kController:
                    out << "answers = controller\n";
                    FormatControllerKeys(out, node.device);
                    break;
            }
        }
    }
}

}  // namespace vlmsim
