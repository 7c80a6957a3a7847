// The command layer over libNexa's real call table: every held command class reads, reads a
// range and writes through LoadCallTable's slots, behind the stand-in information manager
// whose controller answers every command with the input. The first input byte picks the
// controller's interface, the second the command code, the third the unit it addresses, the
// next four the range's offset and length; the rest is the answer.
#include <cstdint>
#include <memory>
#include <vector>

#include "NexaStandIn.h"
#include "RealBus.h"
#include "commands/cache/CommandTable.h"
#include "commands/binding/QBusInterface.h"

namespace {

constexpr int kHighestCode = kSwitchConfigurationCode;
constexpr uint16_t kBuses = 2, kTargets = 16, kLogicalDrives = 32, kBusEntries = 2;

using standin::RealBusInterface;

QCommand* CommandOf(CommandTable& table, int code, uint8_t unit) {
    const uint8_t bus = unit >> 4 & 1, target = unit & 15;
    if (QCommand::IsControllerCode(code)) return table.Controller(code);
    if (QCommand::IsLogicalDriveCode(code)) return table.LogicalDrive(code, unit % kLogicalDrives);
    if (QCommand::IsPhysicalDriveCode(code)) return table.PhysicalDrive(code, bus, target, unit);
    if (QCommand::IsNonDiskDeviceCode(code)) return table.NonDiskDevice(code, bus, target, unit);
    if (QCommand::IsBusCode(code)) return table.Bus(code, bus, unit & 1);
    return nullptr;
}

uint16_t Word(const uint8_t* data) { return static_cast<uint16_t>(data[0] | data[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    static QHostContext host;
    static RealBusInterface bus(host);
    const NEXA_HANDLE h = standin::Controller(data[0] & 1 ? kNexaInterfaceFibreArray : kNexaInterfaceCiss);
    const int code = data[1] % kHighestCode + 1;
    const uint8_t unit = data[2];
    const uint16_t offset = Word(data + 3), length = Word(data + 5);
    standin::SetAnswer(data + 7, size - 7);

    CommandTable table(kBuses, kTargets, kLogicalDrives, kBusEntries);
    QCommand* command = CommandOf(table, code, unit);
    if (command == nullptr) return 0;
    command->Read(bus, h);
    // Every byte of what was read is looked at, so a short or unset buffer is seen.
    std::vector<unsigned char> copy(command->GetLength());
    QBasicBuffer image(command->GetLength());
    command->SetCursor(0).Get(image);
    if (image.GetLength() > 0) std::copy(image.GetData(), image.GetData() + image.GetLength(), copy.begin());
    command->ReadRange(bus, offset, length, h);
    // A write sends what was read back; the access commands report first and count the rows.
    command->Write(bus, h);
    return 0;
}
