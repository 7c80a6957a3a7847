/*
 * Writes the text of simulated machines and opens the external controller in them for a test node.
 * RemoteMachine and FabricMachine place the same controller, described by ControllerLines, behind
 * a CISS controller or behind a Fibre Channel adapter. RemoteHandle opens that host, looks for the
 * devices behind it and returns the handle of the first, or 0 when the host or the device is not
 * found. The node built on the handle is then filled by Populate.
 */
#include "AccessChain.h"

#include <cstdio>
#include <cstring>

#include "FamilyChain.h"
#include "commands/devices/NexaDeviceSource.h"
#include "model/node/controller/ContextLookup.h"

namespace {
// Equals the class in the identity line of FabricMachine. OpenAdapter finds the simulated adapter
// by it, so the two have to change together.
constexpr uint32_t kFibreAdapterClass = 0x0C0400;
}  // namespace

WorldWideName Host(int i) {
    // The number fills the last two bytes, high byte first: 400 is 0x0190 and ends in 01 90. Names
    // are distinct for 0 to 65535 and repeat beyond that.
    const uint8_t bytes[8] = {0x50, 0x05, 0x08, 0xB2, 0x00, 0x71, uint8_t(i >> 8), uint8_t(i)};
    return WorldWideName(bytes, false);
}

std::string HexOf(const std::vector<uint8_t>& bytes) {
    std::string text;
    char pair[3];
    for (const uint8_t b : bytes) {
        // Two digits for each byte, so 0x05 gives "05" and the length stays twice the number of
        // bytes. The third character of the buffer is the terminating null.
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

namespace {

std::string ControllerLines(const std::string& product, const std::string& firmware, int access, int drives,
                            const std::string& lines) {
    std::string text =
        "inquiry = vendor=\"TARVEX  \" product=\"" + product + "\" type=0x0C\nfirmware = \"" + firmware +
        "\"\nserial = \"EXT-0001\"\nbuses = 2\ntargets = 16\naccess-control = " + std::to_string(access) + "\n";
    // Drive 9 becomes bus 1, target 1. With two buses declared above, 16 drives is the most this
    // numbering can place.
    for (int i = 0; i < drives; ++i)
        text += "drive = bus=" + std::to_string(i / 8) + " target=" + std::to_string(i % 8) + " blocks=71132960\n";
    return text + lines;
}

constexpr char kCiss[] = "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nfirmware = \"2.84\"\n\n";

}  // namespace

std::string RemoteMachine(const std::string& product, const std::string& firmware, int access, int drives,
                          const std::string& lines) {
    return std::string(kCiss) + "[controller 0 remote 0]\naddress = bus=0 target=4\nwwn = 500508b200a1b2c3\n" +
           ControllerLines(product, firmware, access, drives, lines);
}

std::string FabricMachine(const std::string& product, const std::string& firmware, int access, int drives,
                          const std::string& lines) {
    return std::string(kCiss) +
           "[adapter 0]\npci = bus=14 devfn=0x08 slot=6\n"
           "identity = vendor=0x10DF device=0xF980 class=0x0C0400 subsystem=0x0E11F095\n"
           "names = node=20000000c9a1b2c3 port=10000000c9a1b2c3\nport-id = 0x010200\nmode = 1\n\n"
           "[adapter 0 node 0]\nnode = flag=0x40 state=6 did=0x010300 target=0\n"
           "names = node=500508b200c0ffe0 port=500508b200c0ffe1\nanswers = controller\n" +
           ControllerLines(product, firmware, access, drives, lines);
}

std::string LogicalLine(int number) {
    // Uses the same bus and target arithmetic as ControllerLines, so the machine needs more than
    // `number` physical drives.
    return "logical = number=" + std::to_string(number) + " raid=0 drives=" + std::to_string(number / 8) + ":" +
           std::to_string(number % 8) + " stripe=16 size=2048000\n";
}

QLogicalDrive* DriveNumbered(QScsiController& node, int number) { return FindLogicalDrive(node, number); }

uint32_t GenerationOf(const std::string& machine) {
    // The leading line break ties the key to the start of a line. The whole pattern is 14
    // characters long, which is the offset used to reach the digits.
    const std::size_t at = machine.find("\ngeneration = ");
    return at == std::string::npos ? 0 : uint32_t(std::stoul(machine.substr(at + 14)));
}

// The node is still locked on return, so a scenario works on it in that state.
void AccessChainTest::Populate(QScsiController& node) {
    node.Refresh();
    node.Lock();
    node.Refresh();
}

uint16_t AccessChainTest::RemoteHandle(QBusInterface& bus, bool fabric) {
    const NEXA_HANDLE host = fabric ? OpenAdapter(bus) : OpenController(bus, 0);
    if (host == 0) return 0;
    NexaDeviceSource source(bus.GetCallTable(), bus.GetHostHandle());
    NoDeviceSetup setup;
    const DeviceMatchRecord rows[] = {AnyRemoteRecord(&setup)};
    auto it = source.Remote(host, std::begin(rows), std::end(rows));
    return it == source.RemoteEnd() ? 0 : static_cast<uint16_t>((*it).GetHandle());
}

NEXA_HANDLE AccessChainTest::OpenAdapter(QBusInterface& bus) {
    const NexaSlotFunction* table = bus.GetCallTable();
    if (table == nullptr) return 0;
    ControllerContext context;
    std::memset(&context, 0, sizeof context);
    // No slot or port is known yet. The search below goes by class alone and fills in the adapter
    // it finds.
    context.wSlot = kNexaUnknownSlot;
    context.lPortAddress = -1;
    context.dwActive = 1;
    context.pCallTable = table;
    auto find = reinterpret_cast<PFN_FindPciIdX>(table[kSlotFindPciIdX]);
    // Index 0 asks for the first adapter of the class; an answer other than 1 means there is none
    // to open.
    if (find(bus.GetHostHandle(), &context, 0, kFibreAdapterClass, 0xFFFFFFFF) != 1) return 0;
    reinterpret_cast<PFN_SetupContext>(table[kSlotSetupContext])(bus.GetHostHandle(), &context, 2);
    // Set after the setup call and before registration, so the context is complete when it is
    // handed over.
    context.wSignature = kControllerContextSignature;
    return reinterpret_cast<PFN_RegisterCtlrContext>(table[kSlotRegisterCtlrContext])(&context);
}
