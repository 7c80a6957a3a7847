// The command table of a cache and its creation tables.
#include "commands/cache/CommandTable.h"

#include <array>

#include "commands/cache/HeldCommands.h"

namespace {

// A creation-table row: a command code and the holder maker of its class,
// which takes the unit counts of the holder's kind.
template <class Holder, class... Counts>
struct Row {
    int code;
    // A plain function pointer, so a row owns nothing; the holder comes into being when the
    // constructor calls it, and the map then owns it.
    std::unique_ptr<Holder> (*create)(Counts...);
};
using ControllerRow = Row<IControllerCommandHolder>;
using LogicalDriveRow = Row<ILogicalDriveCommandHolder, uint8_t>;
using PhysicalDriveRow = Row<IPhysicalDriveCommandHolder, uint8_t, uint8_t>;
using NonDiskDeviceRow = Row<INonDiskDeviceCommandHolder, uint8_t, uint8_t>;
using BusRow = Row<IBusCommandHolder, uint8_t, uint8_t>;

// The rows of one kind, one per listed class.
template <class RowT, template <class> class HolderT, class... T>
constexpr std::array<RowT, sizeof...(T)> RowsOf(CommandList<T...>) {
    // Expands to one row per class of the list, at compile time. The Create function of the holder
    // has to match the row's Counts exactly, or the row does not compile.
    return {RowT{T::kCode, &HolderT<T>::Create}...};
}

// The empty list object serves only to deduce the classes. Adding a class to a list in
// HeldCommands.h is enough to give it a row here and a holder in each new table.
constexpr auto kControllerRows = RowsOf<ControllerRow, ControllerCommandHolder>(HeldControllerCommands{});
constexpr auto kLogicalDriveRows = RowsOf<LogicalDriveRow, LogicalDriveCommandHolder>(HeldLogicalDriveCommands{});
constexpr auto kPhysicalDriveRows = RowsOf<PhysicalDriveRow, PhysicalDriveCommandHolder>(HeldPhysicalDriveCommands{});
constexpr auto kNonDiskDeviceRows = RowsOf<NonDiskDeviceRow, NonDiskDeviceCommandHolder>(HeldNonDiskDeviceCommands{});
constexpr auto kBusRows = RowsOf<BusRow, BusCommandHolder>(HeldBusCommands{});

// Copies the holders themselves, since two tables must not share one. An entry with a null holder
// keeps its code and stays null.
template <class I>
std::map<int, std::unique_ptr<I>> CloneMap(const std::map<int, std::unique_ptr<I>>& source) {
    std::map<int, std::unique_ptr<I>> copy;
    for (const auto& [code, holder] : source) copy.emplace(code, holder ? holder->Clone() : nullptr);
    return copy;
}

template <class Map>
auto* HolderOf(Map& map, int code) {
    // Uses find rather than operator[], which would insert a null holder for an unknown code.
    const auto it = map.find(code);
    return it == map.end() ? nullptr : it->second.get();
}

// The held command of a key in the holder of `code`; null without a holder.
template <class Map, class... Key>
QCommand* HeldCommand(Map& map, int code, Key... key) {
    auto* holder = HolderOf(map, code);
    return holder ? holder->Get(key...) : nullptr;
}

// The lookup goes by the command's own code, so the map has to be the one of the command's kind; a
// code that is not in it gives null.
template <class Map>
QCommand* StoreIn(Map& map, QCommand& command) {
    auto* holder = HolderOf(map, command.GetCode());
    return holder ? holder->Set(command) : nullptr;
}

template <class Map>
void ResetEach(Map& map) {
    for (auto& [code, holder] : map) holder->Reset();
}

// Keeps the low eight bits, the width the holder makers take: 32 stays 32, but 256 becomes 0, so
// counts have to stay within 255.
uint8_t Low(uint16_t count) { return static_cast<uint8_t>(count); }

}  // namespace

// Makes all holders up front, so the set of codes is fixed from here on and later calls only look
// them up. Controller holders take no count, as there is one unit. With 2 buses, 16 targets, 32
// drives and 32 bus entries, a physical-drive holder is made for (2, 16) and a bus holder for (2,
// 32).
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
    : controller_(CloneMap(other.controller_)),
      logicalDrive_(CloneMap(other.logicalDrive_)),
      physicalDrive_(CloneMap(other.physicalDrive_)),
      nonDiskDevice_(CloneMap(other.nonDiskDevice_)),
      bus_(CloneMap(other.bus_)) {}

// Empties the maps in the reverse of their declaration order, the same order in which the members
// would be destroyed.
CommandTable::~CommandTable() {
    bus_.clear();
    nonDiskDevice_.clear();
    physicalDrive_.clear();
    logicalDrive_.clear();
    controller_.clear();
}

QCommand* CommandTable::Controller(int code) { return HeldCommand(controller_, code); }

QCommand* CommandTable::LogicalDrive(int code, uint8_t drive) { return HeldCommand(logicalDrive_, code, drive); }

// The index is passed beside bus and target because it depends on the controller's addressing,
// which the table does not know; the caller works it out first.
QCommand* CommandTable::PhysicalDrive(int code, uint8_t bus, uint8_t target, uint8_t index) {
    return HeldCommand(physicalDrive_, code, bus, target, index);
}

QCommand* CommandTable::NonDiskDevice(int code, uint8_t bus, uint8_t target, uint8_t index) {
    return HeldCommand(nonDiskDevice_, code, bus, target, index);
}

QCommand* CommandTable::Bus(int code, uint8_t bus, uint8_t entry) { return HeldCommand(bus_, code, bus, entry); }

QCommand* CommandTable::StoreController(QCommand& command) { return StoreIn(controller_, command); }

QCommand* CommandTable::StoreLogicalDrive(QCommand& command) { return StoreIn(logicalDrive_, command); }

QCommand* CommandTable::StorePhysicalDrive(QCommand& command) { return StoreIn(physicalDrive_, command); }

QCommand* CommandTable::StoreNonDiskDevice(QCommand& command) { return StoreIn(nonDiskDevice_, command); }

QCommand* CommandTable::StoreBus(QCommand& command) { return StoreIn(bus_, command); }

// Resets the contents of the holders but keeps the holders, so the same codes can be fetched
// afterwards.
void CommandTable::ResetAll() {
    ResetEach(controller_);
    ResetEach(logicalDrive_);
    ResetEach(physicalDrive_);
    ResetEach(nonDiskDevice_);
    ResetEach(bus_);
}
