// Small driver of the library binding: builds one bus interface, prints what
// it holds and every wrapper's answer, then lets the interface go.
#include <cstdio>

#include "commands/binding/QBusInterface.h"

namespace {
// A fixed number, not the result of a registration: this program registers no controller before
// using it.
constexpr NEXA_HANDLE kHandle = 150;
}

// Prints plain text for a reader to compare and judges nothing itself, so the exit status is 0
// whatever the wrappers answer. The host is declared outside the inner block and so outlives each
// interface built from it.
int main() {
    QHostContext host;
    {
        QBusInterface bus(host);
        // Shared by all the calls below, each of which may overwrite what the one before left.
        // Only the return values are printed, never the contents.
        unsigned char buffer[8192] = {};
        char text[20];
        uint8_t count = 0;
        uint32_t count32 = 0, generation = 0;
        ESCSIDEVICESTATUS status = 0;
        std::printf("loaded=%d host=%u table=%s\n", bus.IsLoaded(), bus.GetHostHandle(),
                    bus.GetCallTable() ? "yes" : "no");
        struct Answer {
            const char* name;
            long value;
        };
        // Elements of a braced list are evaluated from first to last, so the wrappers are called
        // in the order shown, and all of them have returned before the first answer is printed.
        const Answer answers[] = {
            {"IdentifyController", bus.IdentifyController(kHandle, buffer)},
            {"IdentifyLogicalDrive", bus.IdentifyLogicalDrive(kHandle, 0, buffer)},
            {"SenseLogDrvStatus", bus.SenseLogDrvStatus(kHandle, 0, buffer)},
            {"IdentifyPhysicalDrive2", bus.IdentifyPhysicalDrive2(kHandle, 0, buffer)},
            {"SenseConfiguration", bus.SenseConfiguration(kHandle, 0, buffer)},
            {"SetConfiguration", bus.SetConfiguration(kHandle, 0, buffer)},
            {"SenseControllerParams", bus.SenseControllerParams(kHandle, buffer)},
            {"ReadMnPParameters", bus.ReadMnPParameters(kHandle, 0, buffer)},
            {"ReportACL", bus.ReportACL(kHandle, 0, buffer, &count, nullptr, &count)},
            {"SSP2ReportACL", bus.SSP2ReportACL(kHandle, buffer, &count, nullptr, &generation)},
            {"ReportHostModes", bus.ReportHostModes(kHandle, buffer, &count32, nullptr, &generation)},
            {"PassThroughSpecialInquiry", bus.PassThroughSpecialInquiry(kHandle, 0, buffer, &status)},
            {"ReportFeatures", bus.ReportFeatures(kHandle, &count32, buffer)},
            {"DeviceSlot", bus.DeviceSlot(kHandle)},
            {"DeviceALPA", bus.DeviceALPA(kHandle)},
            {"DeviceBus", long(bus.DeviceBus(kHandle))},
            {"SubsystemID", long(bus.SubsystemID(kHandle))},
            {"VendorId", bus.VendorId(kHandle, buffer)},
            {"ProductId", bus.ProductId(kHandle, buffer)},
            {"GetWorldWideName", bus.GetWorldWideName(kHandle, text, sizeof text)},
            {"isActive", bus.isActive(kHandle)},
            {"RescanSystem", bus.RescanSystem()},
        };
        for (const Answer& a : answers) std::printf("%s=%ld\n", a.name, a.value);
        // Pushes the answers out before the copying and destruction below, so they are not lost in
        // the buffer if one of those steps ends the process.
        std::fflush(stdout);
        // Copies and assignments share the one registration; it ends with the last of them.
        QBusInterface copy(bus);
        // Built from a different host, so that the assignment below has to replace what the
        // interface already holds. At the closing brace the objects go in reverse order: assigned,
        // otherHost, copy and finally bus.
        QHostContext otherHost(0, "", "");
        QBusInterface assigned(otherHost);
        assigned = copy;
    }
    // Printed after the block has closed, so this line in the output shows that every interface
    // was destroyed and control came back.
    std::printf("end\n");
    return 0;
}
