// The connection-name table, the host records and the host list of a
// controller, and the node's members that build the table and the list.
#include "model/node/access/HostAccess.h"

#include <algorithm>
#include <cstring>

#include "atoms/RedundancyAccessFields.h"
#include "model/node/access/AccessControlList.h"
#include "model/node/access/HostMode.h"
#include "model/node/controller/ContextLookup.h"
#include "model/devices/PathContext.h"
#include "model/devices/QHostController.h"
#include "model/node/controller/QScsiController.h"
#include "model/parts/WorldWideNameSource.h"

namespace {

bool AllZero(const uint8_t* bytes, std::size_t size) {
    return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

}  // namespace

// The length limit applies only to controllers that are not fibre-attached. Text beyond it gives a
// default name, which callers detect with IsEmpty.
WorldWideName HostNameOf(QScsiController& controller, const std::string& text) {
    const bool fibre = controller.IsFibreAttached();
    if (!fibre && text.size() > WorldWideName::kLongLength) return WorldWideName();
    return WorldWideNameSource::ParseWorldWideName(text.c_str(), !fibre);
}

// The connection-name table.

ConnectionNameTable::ConnectionNameTable(const ContextCapsule& context)
    : context_(context.Clone()), controller_((context_ ? ControllerOf(*context_) : nullptr)) {
    Load();
}

ConnectionNameTable::ConnectionNameTable(const ConnectionNameTable& other)
    : CSignature(other),
      context_(other.context_ ? other.context_->Clone() : nullptr),
      names_(other.names_),
      controller_(other.controller_),
      longNames_(other.longNames_),
      rows_(other.rows_) {}

ConnectionNameTable::~ConnectionNameTable() = default;

bool ConnectionNameTable::IsValid() const {
    return CSignature::IsValid() && context_ && controller_ != nullptr && controller_->IsValid();
}

// Depends on longNames_, so Load has to set that before it reads the first row.
WorldWideName ConnectionNameTable::KeyOf(const uint8_t* identifier) const {
    return WorldWideName(identifier, longNames_);
}

void ConnectionNameTable::Load() {
    names_.clear();
    rows_ = 0;
    if (controller_ == nullptr) return;
    ActiveControllerGuard active(controller_);
    longNames_ = !controller_->IsFibreAttached();
    const ConnectionNameWWNEntriesMap block = ConnectionNamesAtom().Value();
    // Blank rows count here but get no entry in names_: a block of 5 rows with one all-zero
    // identifier gives 5 rows and at most 4 names. Capacity checks must therefore use the row
    // count and not the number of names.
    rows_ = static_cast<int>(block.RowCount());
    for (std::size_t i = 0; i < block.RowCount(); ++i) {
        const ConnectionNameWWNEntry& row = block.rows[i];
        if (AllZero(row.identifier, sizeof row.identifier)) continue;
        // The field is taken at full width, trailing zeros included, so each loaded name has the
        // same length.
        names_[KeyOf(row.identifier)] = std::string(reinterpret_cast<const char*>(row.name), sizeof row.name);
    }
}

void ConnectionNameTable::SetName(const WorldWideName& name, const std::string& connectionName) {
    if (controller_ == nullptr || name.IsEmpty()) return;
    ActiveControllerGuard active(controller_);
    ConnectionNameWWNEntriesMap block = ConnectionNamesAtom().Value();
    // Brings the name to the fixed field length: a longer one is cut, a shorter one is filled up
    // with zeros. The same bytes go into the block and into names_, so both agree with what a
    // later Load would read.
    std::string stored(kConnectionNameLength, '\0');
    std::memcpy(stored.data(), connectionName.data(), std::min(connectionName.size(), stored.size()));
    ConnectionNameWWNEntry* row = nullptr;
    if (Contains(name)) {
        for (std::size_t i = 0; i < block.RowCount() && row == nullptr; ++i)
            if (KeyOf(block.rows[i].identifier) == name) row = &block.rows[i];
    }
    // Reached for a new host, and also when names_ knows the host but the freshly read block has
    // no row for it.
    if (row == nullptr) {
        // Blank rows count: a full block takes no new row.
        if (block.RowCount() >= ConnectionNameWWNEntriesMap::kCapacity) return;
        row = &block.rows[block.RowCount()];
        std::memset(static_cast<void*>(row), 0, sizeof *row);
        const auto& bytes = name.GetBytes();
        std::memcpy(row->identifier, bytes.data(), std::min(bytes.size(), sizeof row->identifier));
        // A short name fills the identifier twice, once in each half. KeyOf still finds it, since
        // it reads the short form from the start of the field.
        if (bytes.size() == WorldWideName::kShortLength)
            std::memcpy(row->identifier + WorldWideName::kShortLength, bytes.data(), WorldWideName::kShortLength);
        block.count = static_cast<uint16_t>(block.RowCount() + 1);
    }
    // Shared by both paths: a known host's row is overwritten in place, a new one gets its name
    // here.
    std::memcpy(row->name, stored.data(), sizeof row->name);
    ConnectionNamesAtom() = block;
    names_[name] = stored;
    rows_ = static_cast<int>(block.RowCount());
}

// Keeps the row and the key and zeroes only the name. Contains therefore still answers true
// afterwards, and a later SetName for this host reuses the row instead of taking a new one.
void ConnectionNameTable::RemoveName(const WorldWideName& name) {
    if (controller_ == nullptr || !Contains(name)) return;
    ActiveControllerGuard active(controller_);
    ConnectionNameWWNEntriesMap block = ConnectionNamesAtom().Value();
    for (std::size_t i = 0; i < block.RowCount(); ++i)
        if (KeyOf(block.rows[i].identifier) == name) {
            std::memset(block.rows[i].name, 0, sizeof block.rows[i].name);
            break;
        }
    ConnectionNamesAtom() = block;
    names_[name] = std::string(kConnectionNameLength, '\0');
}

// Unlike RemoveName, this gives up the rows themselves, so the full capacity is available again.
void ConnectionNameTable::RemoveAll() {
    if (controller_ == nullptr) return;
    ActiveControllerGuard active(controller_);
    ConnectionNameWWNEntriesMap block;
    ConnectionNamesAtom() = ConnectionNameWWNEntriesMap::Clear(block);
    names_.clear();
    rows_ = 0;
}

bool ConnectionNameTable::Contains(const WorldWideName& name) const { return names_.count(name) != 0; }

// An unknown host gives an empty string, while a host whose name was removed gives a full-length
// string of zeros.
std::string ConnectionNameTable::GetName(const WorldWideName& name) const {
    const auto it = names_.find(name);
    return it != names_.end() ? it->second : std::string();
}

// One host.

HostAdapterAccessRecord::HostAdapterAccessRecord(const WorldWideName& name, const std::string& connectionName,
                                                 State state, bool loggedIn, const std::string& hostMode)
    : name_(name), connectionName_(connectionName), loggedIn_(loggedIn ? 1 : 0), state_(state), hostMode_(hostMode) {}

HostAdapterAccessRecord::HostAdapterAccessRecord(const HostAdapterAccessRecord& other) = default;
HostAdapterAccessRecord& HostAdapterAccessRecord::operator=(const HostAdapterAccessRecord& other) = default;
HostAdapterAccessRecord::~HostAdapterAccessRecord() = default;

// Compares the name alone; state, login and host mode play no part in the order.
bool HostAdapterAccessRecord::operator<(const HostAdapterAccessRecord& other) const { return name_ < other.name_; }

std::string HostAdapterAccessRecord::GetWorldWideNameText() const {
    return WorldWideNameSource::FormatWorldWideName(name_);
}

bool HostAdapterAccessRecord::HasName() const { return !connectionName_.empty(); }
std::string HostAdapterAccessRecord::GetName() const { return connectionName_; }
HostAdapterAccessRecord::State HostAdapterAccessRecord::GetState() const { return state_; }
bool HostAdapterAccessRecord::IsLoggedIn() const { return loggedIn_ != 0; }

// The hosts of a controller.

HostAdapterAccessList::HostAdapterAccessList(const ContextCapsule& context) : context_(context.Clone()) { Refresh(); }

// The records are copied as they stand, without a new Refresh, so the copy shows the hosts as of
// the other list's last one.
HostAdapterAccessList::HostAdapterAccessList(const HostAdapterAccessList& other)
    : CSignature(other), context_(other.context_ ? other.context_->Clone() : nullptr), records_(other.records_) {}

HostAdapterAccessList::~HostAdapterAccessList() = default;

bool HostAdapterAccessList::IsValid() const { return CSignature::IsValid() && context_ != nullptr; }

// Rebuilds the records from scratch. Names are first collected in sets, so a host known from
// several sources still yields one record; what each source says about it is then looked up by
// name.
void HostAdapterAccessList::Refresh() {
    records_.clear();
    QScsiController* controller = (context_ ? ControllerOf(*context_) : nullptr);
    if (controller == nullptr) return;
    ActiveControllerGuard active(controller);
    const bool fibre = controller->IsFibreAttached();
    std::set<WorldWideName> local, all, loggedIn;

    // Local adapters can be listed only when the context carries a system source; otherwise no
    // host gets the LocalAdapter state.
    const auto* system = dynamic_cast<const SystemPropertyContext*>(context_.get());
    if (system != nullptr && system->HasSource()) {
        const SystemPropertySource& source = *system->GetSource();
        for (auto adapter = source.HostAdaptersBegin(); adapter != source.HostAdaptersEnd(); ++adapter) {
            // An adapter counts only if its kind of attachment matches the controller's, so a
            // fibre adapter is skipped for a controller that is not fibre-attached.
            if (adapter->IsFibreHostAdapter() != fibre) continue;
            const WorldWideName name = adapter->GetWorldWideName();
            if (!name.IsEmpty()) local.insert(name);
        }
    }
    all.insert(local.begin(), local.end());

    const ConnectionNameTable names(*context_);
    for (auto it = names.Begin(); it != names.End(); ++it) all.insert(it->first);

    ForEachLogicalDrive(
        *controller,
        [&all](const QLogicalDrive& drive) {
            // The handle stays in a local variable so that the list outlives both iterators taken
            // from it.
            const CountedHandle<AccessControlList> list = drive.GetAccessControlList();
            if (list.Get() != nullptr) all.insert(list.Get()->begin(), list.Get()->end());
        },
        WalkOrder::kByNumber, WalkOrder::kByNumber);

    const LoggedInDevices initiators = LoggedInHostsAtom().Value();
    // The stored count is limited to the size of the identifier array before it is used as a loop
    // bound.
    const std::size_t count = std::min<std::size_t>(initiators.count, kWorldWideNameListMaxEntries);
    for (std::size_t i = 0; i < count; ++i) {
        if (AllZero(initiators.identifiers[i], sizeof initiators.identifiers[i])) continue;
        loggedIn.insert(WorldWideName(initiators.identifiers[i], !fibre));
    }
    all.insert(loggedIn.begin(), loggedIn.end());

    std::unique_ptr<HostMode> modes;
    if (controller->SupportsHostModes()) {
        modes = std::make_unique<HostMode>(*controller);
        // Hosts known only through their host mode are listed as well.
        for (auto it = modes->HostsBegin(); it != modes->HostsEnd(); ++it) all.insert(it->first);
    }

    for (const WorldWideName& name : all) {
        if (name.IsEmpty()) continue;
        const bool in = loggedIn.count(name) != 0;
        // Being local takes precedence over being logged in. A local adapter that is also logged
        // in gets LocalAdapter with the login flag set, and a host that is neither, such as one
        // known only from an access list, becomes StoredHost.
        const auto state = local.count(name) != 0 ? HostAdapterAccessRecord::LocalAdapter
                           : in                   ? HostAdapterAccessRecord::LoggedInHost
                                                  : HostAdapterAccessRecord::StoredHost;
        records_.insert(HostAdapterAccessRecord(name, names.GetName(name), state, in,
                                                modes ? modes->GetHostModeName(name) : std::string()));
    }
}
