// The command table of a cache and its creation tables.
#include "commands/CommandTable.h"

#include "commands/AccessCommands.h"
#include "commands/ControllerCommands.h"
#include "commands/DriveCommands.h"

namespace {

// Files command holders by command code in five maps, one for each way of addressing a command: by
// controller, logical drive, physical drive, non-disk device or bus. Constant tables pair a code
// with the function that builds its holder, and the constructor runs through them once. From then
// on a lookup or a store finds the holder by code and leaves the rest to it; a code without a row
// in that map gives a null pointer. Copies clone the holders, so two tables own separate ones.
struct ControllerRow {
    int code;
    std::unique_ptr<IControllerCommandHolder> (*create)();
};
struct LogicalDriveRow {
    int code;
    std::unique_ptr<ILogicalDriveCommandHolder> (*create)(uint8_t);
};
struct PhysicalDriveRow {
    int code;
    std::unique_ptr<IPhysicalDriveCommandHolder> (*create)(uint8_t, uint8_t);
};
struct NonDiskDeviceRow {
    int code;
    std::unique_ptr<INonDiskDeviceCommandHolder> (*create)(uint8_t, uint8_t);
};
// The two bytes are the bus count and the entries per bus, not a target count as in the two row
// types above.
struct BusRow {
    int code;
    std::unique_ptr<IBusCommandHolder> (*create)(uint8_t, uint8_t);
};

// Code and creator come from the same T, so a row cannot file one command's holder under another's
// code.
template <class T>
constexpr ControllerRow C() {
    return {T::kCode, &ControllerCommandHolder<T>::Create};
}
template <class T>
constexpr LogicalDriveRow L() {
    return {T::kCode, &LogicalDriveCommandHolder<T>::Create};
}

// The codes within one table must differ: emplace keeps the first holder of a code and silently
// drops a later one. The order of the rows has no other effect.
const ControllerRow kControllerRows[] = {
    C<QCmdIdController>(),          C<QCmdBlinkDriveTrayLEDs>(),  C<QCmdLockManagement>(),
    C<QCmdSenseSubsystemInfo>(),    C<QCmdCtlrParameters>(),      C<QCmdSenseCacheStatus>(),
    C<QCmdSetCacheConfig>(),        C<QCmdFlushCache>(),          C<QCmdSenseRedCtlrParameters>(),
    C<QCmdSenseExpansionConfiguration>(), C<QCmdSenseSurfaceStatus>(), C<QCmdSetBackgroundTaskMode>(),
    C<QCmdNotifyOnEvent>(),         C<QCmdConnectionNameWWNMapping>(), C<QCmdGetInitiatorList>(),
    C<QCmdSsp2ACL>(),               C<QCmdReorderLogicalDrives>(), C<QCmdScsiInquiry>(),
    C<QCmdReportFeatures>(),        C<QCmdSetSurfaceDelay>(),     C<QCmdReportHostModes>(),
    C<QCmdHostAttributes>(),
};
const LogicalDriveRow kLogicalDriveRows[] = {
    L<QCmdIdLogDrv>(), L<QCmdSenseLogDrvStatus>(), L<QCmdSetLogDrvConfig>(),
    L<QCmdLogDrvMBR>(), L<QCmdACL>(),              L<QCmdLogDrvInfo>(),
};
// Each row names its command type twice and both must agree, because stores look the holder up by
// the code the command itself reports.
const PhysicalDriveRow kPhysicalDriveRows[] = {
    {QCmdIdPhysicalDrive::kCode, &PhysicalDriveCommandHolder<QCmdIdPhysicalDrive>::Create},
    {QCmdMnPAttributes::kCode, &PhysicalDriveCommandHolder<QCmdMnPAttributes>::Create},
    {QCmdMnPParameters::kCode, &PhysicalDriveCommandHolder<QCmdMnPParameters>::Create},
    {QCmdPhysDrvMBR::kCode, &PhysicalDriveCommandHolder<QCmdPhysDrvMBR>::Create},
};
const NonDiskDeviceRow kNonDiskDeviceRows[] = {
    {QCmdPassThroughSpecialInquiry::kCode, &NonDiskDeviceCommandHolder<QCmdPassThroughSpecialInquiry>::Create},
};
const BusRow kBusRows[] = {
    {QCmdSenseBusParameters::kCode, &BusCommandHolder<QCmdSenseBusParameters>::Create},
};

// Clones one by one because a map of unique_ptr cannot be copied. An empty entry stays empty under
// its code.
template <class I>
std::map<int, std::unique_ptr<I>> CloneMap(const std::map<int, std::unique_ptr<I>>& source) {
    std::map<int, std::unique_ptr<I>> copy;
    for (const auto& [code, holder] : source) copy.emplace(code, holder ? holder->Clone() : nullptr);
    return copy;
}

// Uses find, since operator[] would add an empty holder for an unknown code, which ResetAll would
// then dereference. The map keeps ownership of the result.
template <class Map>
auto* HolderOf(Map& map, int code) {
    const auto it = map.find(code);
    return it == map.end() ? nullptr : it->second.get();
}

// Keeps the low eight bits, as the creators take bytes: 200 stays 200, 256 becomes 0 and 300
// becomes 44.
uint8_t Low(uint16_t count) { return static_cast<uint8_t>(count); }

}  // namespace

// Builds the holders of all rows up front, so a code not found later is one without a row.
// Controller holders take no count.
CommandTable::CommandTable(uint16_t busCount, uint16_t targetCount, uint16_t logicalDriveCount,
                           uint16_t busEntryCount) {
    for (const auto& row : kControllerRows) controller_.emplace(row.code, row.create());
    for (const auto& row : kLogicalDriveRows) logicalDrive_.emplace(row.code, row.create(Low(logicalDriveCount)));
    for (const auto& row : kPhysicalDriveRows)
        physicalDrive_.emplace(row.code, row.create(Low(busCount), Low(targetCount)));
    for (const auto& row : kNonDiskDeviceRows)
        nonDiskDevice_.emplace(row.code, row.create(Low(busCount), Low(targetCount)));
    for (const auto& row : kBusRows) bus_.emplace(row.code, row.create(Low(busCount), Low(busEntryCount)));
}

CommandTable::CommandTable(const CommandTable& other)
    : controller_(CloneMap(other.controller_)), logicalDrive_(CloneMap(other.logicalDrive_)),
      physicalDrive_(CloneMap(other.physicalDrive_)), nonDiskDevice_(CloneMap(other.nonDiskDevice_)),
      bus_(CloneMap(other.bus_)) {}

// Empties the maps in the reverse of the order in which the constructor fills them.
CommandTable::~CommandTable() {
    bus_.clear();
    nonDiskDevice_.clear();
    physicalDrive_.clear();
    logicalDrive_.clear();
    controller_.clear();
}

QCommand* CommandTable::Controller(int code) {
    auto* holder = HolderOf(controller_, code);
    return holder ? holder->Get() : nullptr;
}

// The drive number goes to the holder unchecked; only the code is tested here.
QCommand* CommandTable::LogicalDrive(int code, uint8_t drive) {
    auto* holder = HolderOf(logicalDrive_, code);
    return holder ? holder->Get(drive) : nullptr;
}

QCommand* CommandTable::PhysicalDrive(int code, uint8_t bus, uint8_t target, uint8_t index) {
    auto* holder = HolderOf(physicalDrive_, code);
    return holder ? holder->Get(bus, target, index) : nullptr;
}

QCommand* CommandTable::NonDiskDevice(int code, uint8_t bus, uint8_t target, uint8_t index) {
    auto* holder = HolderOf(nonDiskDevice_, code);
    return holder ? holder->Get(bus, target, index) : nullptr;
}

QCommand* CommandTable::Bus(int code, uint8_t bus, uint8_t entry) {
    auto* holder = HolderOf(bus_, code);
    return holder ? holder->Get(bus, entry) : nullptr;
}

// The key is the code the command reports, so a caller cannot file it under another one. Null
// means that no controller row has this code.
QCommand* CommandTable::StoreController(QCommand& command) {
    auto* holder = HolderOf(controller_, command.GetCode());
    return holder ? holder->Set(command) : nullptr;
}

// No drive number is passed, so the holder has only the command itself to tell it where the
// command belongs.
QCommand* CommandTable::StoreLogicalDrive(QCommand& command) {
    auto* holder = HolderOf(logicalDrive_, command.GetCode());
    return holder ? holder->Set(command) : nullptr;
}

QCommand* CommandTable::StorePhysicalDrive(QCommand& command) {
    auto* holder = HolderOf(physicalDrive_, command.GetCode());
    return holder ? holder->Set(command) : nullptr;
}

QCommand* CommandTable::StoreNonDiskDevice(QCommand& command) {
    auto* holder = HolderOf(nonDiskDevice_, command.GetCode());
    return holder ? holder->Set(command) : nullptr;
}

QCommand* CommandTable::StoreBus(QCommand& command) {
    auto* holder = HolderOf(bus_, command.GetCode());
    return holder ? holder->Set(command) : nullptr;
}

// Holders stay in their maps and only their contents are reset. Each one is called without a null
// test, so the creators must deliver a holder for every row.
void CommandTable::ResetAll() {
    for (auto& [code, holder] : controller_) holder->Reset();
    for (auto& [code, holder] : logicalDrive_) holder->Reset();
    for (auto& [code, holder] : physicalDrive_) holder->Reset();
    for (auto& [code, holder] : nonDiskDevice_) holder->Reset();
    for (auto& [code, holder] : bus_) holder->Reset();
}
