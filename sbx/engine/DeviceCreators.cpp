// The creator class of every table row, and the owner that fills and empties
// a table's creator slots around one walk.
#include "engine/DeviceCreators.h"

#include "engine/DeviceMatchTables.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/families/QStavrinController.h"

namespace {

// Wraps one controller class in a plain function, so that rows with different classes can share
// one array of CreatorFactory pointers. The pointers it dereferences, bus, controllers and
// context, must be set in the targets.
template <class X>
std::unique_ptr<NexaDeviceSetup> MakeLocal(const CreatorTargets& t) {
    return std::make_unique<LocalControllerCreator<X>>(*t.bus, *t.controllers, *t.context);
}

// Reads just bus and adapters, so a walk of the host adapter table may leave the other targets
// null.
template <class X>
std::unique_ptr<NexaDeviceSetup> MakeAdapter(const CreatorTargets& t) {
    return std::make_unique<LocalHostBusAdapterCreator<X>>(*t.bus, *t.adapters);
}

// Needs hostAdapter besides what MakeLocal needs, since the model object is built behind that
// adapter.
template <class X>
std::unique_ptr<NexaDeviceSetup> MakeRemote(const CreatorTargets& t) {
    return std::make_unique<RemoteControllerCreator<X>>(*t.bus, *t.controllers, *t.hostAdapter, *t.context);
}

// The switch row shares its walk with the remote controller rows, so the targets of that walk need
// both switches and controllers set.
std::unique_ptr<NexaDeviceSetup> MakeSwitch(const CreatorTargets& t) {
    return std::make_unique<RemoteSwitchCreator<Switch>>(*t.bus, *t.switches, *t.hostAdapter, *t.context);
}

using Type = QHostControllerType;

}  // namespace

// Entry i belongs to row i of LocalControllerTable: a PCI device with subsystem 0x0E114080 matches
// row 11 and is built as QPciTamskController. Reorder the two lists together.
const CreatorFactory kLocalControllerCreators[] = {
    MakeLocal<QEisaBrindelController>, MakeLocal<QPciBrindelController>, MakeLocal<QPciBrindel3Controller>,
    MakeLocal<QSulvaneController>,     MakeLocal<QPciGriselController>,  MakeLocal<QPciPruveController>,
    MakeLocal<QPciYothController>,     MakeLocal<QPciTazmelController>,  MakeLocal<QPciWelkantController>,
    MakeLocal<QPciDremontController>,  MakeLocal<QPciOskrinController>,  MakeLocal<QPciTamskController>,
    MakeLocal<QPciPelgranController>,  MakeLocal<QPciHalvynController>,  MakeLocal<QPciQuillmereController>,
    MakeLocal<QPciVostrelController>,
};
// This catches a missing or extra entry, but not two entries swapped.
static_assert(std::size(kLocalControllerCreators) == kLocalControllerRows);

// Rows 3 and 4 differ in the subsystem they match but build the same class. Row 10 takes whatever
// Fibre Channel adapter is found, so a device of row 3 is listed a second time as a generic one.
const CreatorFactory kHostAdapterCreators[] = {
    MakeAdapter<QEisaCorvaleHostController>,
    MakeAdapter<QPciCorvaleHostController>,
    MakeAdapter<QPciLindrumHostController>,
    MakeAdapter<QPciEmulexHostController>,
    MakeAdapter<QPciEmulexHostController>,
    MakeAdapter<QPciCissHostController<Type::kPciCiss7HostController>>,
    MakeAdapter<QPciCissHostController<Type::kPciCiss8HostController>>,
    MakeAdapter<QPciCissHostController<Type::kPciCiss9HostController>>,
    MakeAdapter<QPciCissHostController<Type::kPciCiss11HostController>>,
    MakeAdapter<QPciCissHostController<Type::kPciCiss12HostController>>,
    MakeAdapter<QGenericHostController>,
};
static_assert(std::size(kHostAdapterCreators) == kHostAdapterRows);

// Row 3 is the switch and fills a different list from its neighbours. Several rows share a class
// because they differ only in the product text they match.
const CreatorFactory kRemoteDeviceCreators[] = {
    MakeRemote<QStavrinController>,    MakeRemote<QKetterelELController>,
    MakeRemote<QKetterelELController>, MakeSwitch,
    MakeRemote<QKetterelCLController>, MakeRemote<QKetterelCLController>,
    MakeRemote<QKetterelCLController>, MakeRemote<QKetterelCLController>,
};
static_assert(std::size(kRemoteDeviceCreators) == kRemoteDeviceRows);

// The range is half-open, and factories must hold at least end - first entries, because it is
// indexed by the distance from first.
TableCreators::TableCreators(DeviceMatchRecord* first, DeviceMatchRecord* end, const CreatorFactory* factories,
                             const CreatorTargets& targets)
    : first_(first), end_(end) {
    // Every creator is made before any slot is set, so a failing one leaves
    // no slot pointing at a creator already gone.
    for (DeviceMatchRecord* row = first_; row != end_; ++row) creators_.push_back(factories[row - first_](targets));
    // The slots get plain pointers; creators_ stays the owner.
    for (DeviceMatchRecord* row = first_; row != end_; ++row) row->creator = creators_[size_t(row - first_)].get();
}

// The body runs before creators_ is destroyed, so each slot is emptied while its creator still
// exists.
TableCreators::~TableCreators() {
    for (DeviceMatchRecord* row = first_; row != end_; ++row) row->creator = nullptr;
}
