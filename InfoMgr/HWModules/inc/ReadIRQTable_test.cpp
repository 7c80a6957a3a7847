// The routing-table matching rules over a scripted machine: direct entries,
// devices behind bridges, function numbers and the failure lines.
#include "ReadIRQTable.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace vlm::pci {
namespace {

struct Device {
    uint16_t vendor;
    uint16_t device;
    uint32_t classCode;
    uint16_t subVendor;
    uint16_t subDevice;
    int secondaryBus = -1;  // a bridge when set
};

class ScriptedSource final : public RoutingSource {
public:
    drv::PciStatus status = drv::PciStatus::kOk;
    std::vector<drv::PciRoute> routes;
    std::map<std::pair<int, int>, Device> devices;

    void AddBridge(int bus, int devfn, int secondary) {
        devices[{bus, devfn}] = Device{0x8086, 0x0001, 0x060400, 0, 0, secondary};
    }

    drv::PciStatus ReadRoutes(std::vector<drv::PciRoute>& out) const override {
        out = routes;
        return status;
    }
    bool ReadConfig(int bus, int devfn, drv::PciConfigHeader& header) const override {
        std::fill(std::begin(header.bytes), std::end(header.bytes), 0xFF);
        auto it = devices.find({bus, devfn});
        if (it == devices.end()) return false;
        const Device& d = it->second;
        auto put16 = [&](int at, uint16_t v) {
            header.bytes[at] = uint8_t(v);
            header.bytes[at + 1] = uint8_t(v >> 8);
        };
        put16(0, d.vendor);
        put16(2, d.device);
        header.bytes[9] = uint8_t(d.classCode);
        header.bytes[10] = uint8_t(d.classCode >> 8);
        header.bytes[11] = uint8_t(d.classCode >> 16);
        header.bytes[25] = d.secondaryBus < 0 ? 0 : uint8_t(d.secondaryBus);
        put16(44, d.subVendor);
        put16(46, d.subDevice);
        return true;
    }
};

const Device kCiss{0x0E11, 0xB060, 0x010400, 0x0E11, 0x4080};
const Device kOther{0x1000, 0x0030, 0x010000, 0x1000, 0x1234};

// A machine with a controller on the system board, one behind a bridge card
// in slot 3, and a second routing entry for the board device.
ScriptedSource Machine() {
    ScriptedSource m;
    m.devices[{0, 0x20}] = kCiss;
    m.AddBridge(0, 0x30, 5);
    m.devices[{5, 0x08}] = kOther;
    m.devices[{5, 0x09}] = kOther;  // function 1 of the same device
    m.routes = {{0, 0x20, 0, 0}, {0, 0x30, 3, 0}, {0, 0x20, 7, 0}};
    return m;
}

struct Case {
    const char* name;
    int bus;
    int devfn;
    int expected;
    uint32_t slot;
    uint16_t vendor;
};

TEST(ReadIRQTable, MatchesDirectlyOrBehindBridgeAndOnlyFunctionZero) {
    const Case cases[] = {
        {"system board device takes slot 0 of its first entry", 0, 0x20, 0, 0, 0x0E11},
        {"device behind a bridge takes the bridge's slot", 5, 0x08, 0, 3, 0x1000},
        {"function 1 behind a bridge is never found", 5, 0x09, -1, 0, 0},
        {"function 1 of a direct entry is never found", 0, 0x21, -1, 0, 0},
        {"absent device", 2, 0x00, -1, 0, 0},
    };
    const ScriptedSource machine = Machine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CtlrDetails_t details{0xAAAA, 1, 2, 3, 4, 5};
        const CtlrDetails_t before = details;
        ASSERT_EQ(FindSlotAndCtlrDetails(machine, c.bus, c.devfn, &details, nullptr), c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(details.SlotNumber, c.slot);
            EXPECT_EQ(details.VendorID, c.vendor);
        } else {
            EXPECT_EQ(0, std::memcmp(&details, &before, sizeof details)) << "record untouched on failure";
        }
    }
}

TEST(ReadIRQTable, ReportsTheWholeIdentityWithRaidClassCode) {
    CtlrDetails_t d{};
    ASSERT_EQ(FindSlotAndCtlrDetails(Machine(), 0, 0x20, &d, nullptr), 0);
    EXPECT_EQ(d.VendorID, 0x0E11);
    EXPECT_EQ(d.DeviceID, 0xB060);
    EXPECT_EQ(d.ClassCode, 0x010400u);
    EXPECT_EQ(d.SubVendorID, 0x0E11);
    EXPECT_EQ(d.SubDeviceID, 0x4080);
}

TEST(ReadIRQTable, LaterEntryOverwritesAMatchBehindABridge) {
    ScriptedSource m = Machine();
    // Bus 5 device 1 is reached through the bridge in slot 3 and then named
    // directly by a later entry with slot 9.
    m.routes.push_back({5, 0x08, 9, 0});
    CtlrDetails_t d{};
    ASSERT_EQ(FindSlotAndCtlrDetails(m, 5, 0x08, &d, nullptr), 0);
    EXPECT_EQ(d.SlotNumber, 9u);

    // A second bridge onto the same bus, later in the table, wins too.
    ScriptedSource two = Machine();
    two.AddBridge(0, 0x40, 5);
    two.routes.push_back({0, 0x40, 6, 0});
    ASSERT_EQ(FindSlotAndCtlrDetails(two, 5, 0x08, &d, nullptr), 0);
    EXPECT_EQ(d.SlotNumber, 6u);
}

std::string Capture(const ScriptedSource& source) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    CtlrDetails_t d{};
    EXPECT_EQ(FindSlotAndCtlrDetails(source, 0, 0x20, &d, out), -1);
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
}

TEST(ReadIRQTable, PrintsTheFailureLinesOfTheLocationForm) {
    struct FailureCase {
        drv::PciStatus status;
        const char* lines;
    };
    const FailureCase cases[] = {
        {drv::PciStatus::kNoAccess, "Unable to open /dev/mem device node \n"},
        {drv::PciStatus::kNoTable,
         "PCIBiosDetect: Could not seek to memory address f0000 !\nCould not detect PCI Bios space in the memory!\n"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.lines);
        ScriptedSource m = Machine();
        m.status = c.status;
        EXPECT_EQ(Capture(m), c.lines);
    }
    // A device that is simply not there fails without a line.
    ScriptedSource empty;
    EXPECT_EQ(Capture(empty), "");
}

TEST(ReadIRQTable, DriverFormFailsWhenTheDriverGivesNoLocation) {
    // A node that is no controller: the location request fails. The real
    // system calls, whatever the caller's shell names as machine.
    unsetenv(VLMSIM_MACHINE_ENV);
    drv::Node node("/dev/null", O_RDONLY);
    ASSERT_TRUE(node.IsOpen());
    for (PciInfoDriver driver : {PciInfoDriver::kCiss, PciInfoDriver::kIda}) {
        CtlrDetails_t d{};
        EXPECT_EQ(GetSlotAndCtlrDetails(node.Fd(), &d, driver), -1);
    }
}

}  // namespace
}  // namespace vlm::pci
