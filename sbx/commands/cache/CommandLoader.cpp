// The command loader and its process-wide load table.
#include "commands/cache/CommandLoader.h"

#include <algorithm>
#include <cstdlib>

#include "commands/cache/CommandCapabilities.h"
#include "commands/cache/QCache.h"

namespace {

// Builds a constant table of load records before main, then walks its lists for one controller,
// tries each accepted command on its units and notes the codes that succeeded. A record is
// accepted by family, unit class and CanLoad, which checks the flags and, once code 1 has loaded,
// the firmware revision. Records marked `rev` wait for that load, so LoadControllerCommands has to
// run before the other walks can load them. Codes and flags add up across walks, and each walk
// ends by refreshing the cache's capability set unless the cache has faults.
constexpr int kLogicalDriveNumbers = 32;
constexpr uint32_t kNoFlags = 0;
constexpr unsigned kFirmwareRevisionLength = 4;
constexpr int kFirmwareRevisionOffset = 5;

// Families of a record written as "all", in the table's order.
const int kAllFamilies[] = {2, 3, 4, 7, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

// A revision left out means no limit: {16} takes any revision, {4, "3.14"} takes 3.14 and up, and
// {5, "2.50", "4.00"} takes that range with both ends included.
struct Bound {
    int type;
    const char* minimum = kRevisionZero;
    const char* maximum = kRevisionZero;
};

// The process-wide action instance, owned here and freed at exit.
const std::unique_ptr<QCmdIdCtlrLoadFunctor> g_identifyLoaded = std::make_unique<QCmdIdCtlrLoadFunctor>();

CommandLoadRecord Record(int code, uint32_t flags, const std::vector<Bound>& bounds,
                         QCmdLoadFunctor* afterLoad = nullptr) {
    // Zeroing leaves the unused rows with type 0; they stay out of reach because a search stops at
    // the end row.
    CommandLoadRecord record{};
    record.commandCode = code;
    std::size_t n = 0;
    // n stops at 20 at the latest, which leaves the last of the 21 rows for the end marker; bounds
    // beyond 20 are dropped. The 19 families of All fit, with the marker at index 19.
    for (; n < bounds.size() && n + 1 < kMaxTypeRows; ++n)
        record.rows[n] = {bounds[n].type, bounds[n].minimum, bounds[n].maximum};
    record.rows[n] = {kEndOfTypeRows, nullptr, nullptr};
    record.requiredFlags = flags;
    record.afterLoad = afterLoad;
    return record;
}

// Every family, with the given bounds replacing the plain row of their type.
std::vector<Bound> All(std::initializer_list<Bound> special = {}) {
    std::vector<Bound> bounds;
    for (int type : kAllFamilies) {
        Bound b{type};
        // The default row takes any revision; a matching special row replaces it, the last one
        // winning if a type is given twice. A special type outside kAllFamilies adds no row.
        for (const Bound& s : special)
            if (s.type == type) b = s;
        bounds.push_back(b);
    }
    return bounds;
}

// The sets hold raw pointers into the vectors beside them, so a copy of the table would still
// point into the first one, and changing a vector after construction could leave its set dangling.
struct LoadTable {
    std::vector<CommandLoadRecord> kind0Main, kind0LogicalDrive, kind0PhysicalDrive, kind0Host, kind1Main, kind2Main;
    CommandLoadSet sets[3];

    LoadTable() {
        const uint32_t rev = kFirmwareRevisionKnown;
        // Records used by several kinds are built once and copied into each list; the copies share
        // the same action object.
        const CommandLoadRecord identify = Record(1, kNoFlags, All(), g_identifyLoaded.get());
        const CommandLoadRecord parameters = Record(5, kNoFlags, All());
        // A family without a row here, such as 13, cannot load the command at any revision.
        const CommandLoadRecord redundancy = Record(9, rev, {{4, "3.14"}, {5, "2.18"}, {11}, {16}, {18}});
        const CommandLoadRecord subsystem = Record(4, rev, {{5}, {4, "2.60"}, {10}, {11}, {13}, {16}, {18}});
        const CommandLoadRecord inquiry = Record(20, rev, {{13}, {5}, {16}, {18}});
        // identify stays first: each record is judged just before it is tried, so the flag raised
        // by code 1 already counts for the `rev` records after it in the same walk.
        kind0Main = {
            identify,
            parameters,
            redundancy,
            subsystem,
            Record(2, rev, All({{2, "1.50"}, {3, "1.50"}})),
            Record(6, kNoFlags, All()),
            Record(11, kNoFlags, All()),
            Record(26, kNoFlags, All()),
            Record(28, kNoFlags, All()),
            Record(31, kNoFlags, All()),
            Record(36, kNoFlags, All()),
            Record(40, kNoFlags, All()),
            Record(42, rev, {{9}, {14}, {13, "1.59"}, {15}, {17}, {18, "1.30"}, {19}, {20}}),
            Record(10, rev, {{9, "1.12"}, {12}, {14}, {15}, {19}, {20}}),
            Record(43, rev, {{16}, {18}}),
            Record(15, rev, {{5, "2.50", "4.00"}, {16}, {18, "1.51"}}),
            Record(32, rev, {{5, "2.50", "4.00"}}),
            Record(17, rev, {{16}, {18, "1.51"}}),
            Record(19, rev, {{13}}),
            Record(34, rev, All()),
            inquiry,
            Record(22, rev, {{13, "2.60"}, {18, "1.58"}}),
            Record(23, rev, All()),
        };
        kind0LogicalDrive = {Record(27, kNoFlags, All())};
        kind0PhysicalDrive = {Record(38, kNoFlags, All())};
        // Codes 24 and 25 need both flags, 1 | 2 = 3, so a loader whose flags are only 1 refuses
        // them.
        kind0Host = {
            Record(14, rev, {{5, "2.50", "4.00"}, {16}, {18, "1.51"}}),
            Record(24, rev | kFibreArrayController, {{16, "2.15"}}),
            Record(25, rev | kFibreArrayController, {{16, "2.15"}}),
        };
        kind1Main = {identify};
        kind2Main = {identify, parameters, redundancy, subsystem, Record(13, kNoFlags, All()), inquiry};
        // The sets are filled last because data() and size() are taken here and would be out of
        // date if a vector were assigned afterwards.
        sets[0] = {0,
                   kind0Main.data(),
                   int32_t(kind0Main.size()),
                   kind0LogicalDrive.data(),
                   int32_t(kind0LogicalDrive.size()),
                   kind0PhysicalDrive.data(),
                   int32_t(kind0PhysicalDrive.size()),
                   kind0Host.data(),
                   int32_t(kind0Host.size())};
        // Kinds 1 and 2 have only a main list; walks over their null lists load nothing.
        sets[1] = {1, kind1Main.data(), int32_t(kind1Main.size()), nullptr, 0, nullptr, 0, nullptr, 0};
        sets[2] = {2, kind2Main.data(), int32_t(kind2Main.size()), nullptr, 0, nullptr, 0, nullptr, 0};
    }
};

// Must stay below g_identifyLoaded: globals of one source file are initialized in order of
// definition, and the table copies that pointer.
const LoadTable g_loadTable;

}  // namespace

// The result points into the static table and is not to be freed; an unknown kind gives null.
const CommandLoadSet* FindCommandLoadSet(int kind) {
    for (const CommandLoadSet& set : g_loadTable.sets)
        if (set.kind == kind) return &set;
    return nullptr;
}

const CommandTypeRow* FindTypeRow(const CommandLoadRecord& record, int controllerType) {
    for (const CommandTypeRow& row : record.rows) {
        // The marker is tested first, so the value 21 never matches as a family and the zeroed
        // rows behind it are not read.
        if (row.controllerType == kEndOfTypeRows) break;
        if (row.controllerType == controllerType) return &row;
    }
    return nullptr;
}

void RecordLoaded(const CommandLoadRecord& record, std::vector<int>& loadedCodes, unsigned& flags) {
    if (std::find(loadedCodes.begin(), loadedCodes.end(), record.commandCode) == loadedCodes.end())
        loadedCodes.push_back(record.commandCode);
    if (record.afterLoad) record.afterLoad->Apply(flags);
}

bool CommandRecordPredicate::operator()(const CommandLoadRecord& record) const {
    // The order matters: CanLoad, which fetches the revision, runs only for records that pass the
    // two table tests. The family test is also what refuses a foreign family while the revision is
    // still unknown, since CanLoad does not look at rows then.
    return FindTypeRow(record, controllerType_) != nullptr && unitFilter_(record.commandCode) && (*predicate_)(record);
}

bool ControllerCommandLoadFunctor::IsValid() const {
    return loadedCodes_ != nullptr && flags_ != nullptr && cache_ != nullptr && cache_->IsValid();
}

bool ControllerCommandLoadFunctor::operator()(const CommandLoadRecord& record) {
    bool ok = false;
    // A failed read leaves codes and flags as they were. The pointers are used unchecked, so the
    // caller must have made sure they are set.
    if (!cache_->TryReadController(record.commandCode, ok)) return false;
    RecordLoaded(record, *loadedCodes_, *flags_);
    return true;
}

STRING ReadFirmwareRevision() {
    STRING revision(kFirmwareRevisionLength);
    // The revision comes from the current cache, not from a loader's own, so the loader's cache
    // has to be the current one for the comparison to concern its controller.
    if (QCache* cache = QCurrentCache::Get()) {
        QCmdIdController identify;
        cache->Fetch(identify);
        identify.SetCursor(kFirmwareRevisionOffset).Get(revision);
    }
    return revision;
}

CommandLoader::CommandLoader(int kind, int controllerType, QCache* cache)
    : controllerType_(controllerType), cache_(cache) {
    // An unknown kind leaves all four lists empty, which IsValid reports as false through the null
    // main list.
    if (const CommandLoadSet* set = FindCommandLoadSet(kind)) {
        main_ = {set->mainList, set->mainCount};
        logicalDrive_ = {set->logicalDriveList, set->logicalDriveCount};
        physicalDrive_ = {set->physicalDriveList, set->physicalDriveCount};
        host_ = {set->hostList, set->hostCount};
    }
    if (cache_ != nullptr && cache_->IsFibreArrayController()) flags_ |= kFibreArrayController;
}

bool CommandLoader::IsValid() const {
    // A null logical drive list is accepted because kinds 1 and 2 have none; a list that is
    // present must not be empty.
    return cache_ != nullptr && cache_->IsValid() && main_.records != nullptr && main_.count > 0 &&
           (logicalDrive_.records == nullptr || logicalDrive_.count > 0);
}

bool CommandLoader::CanLoad(const CommandLoadRecord& record) {
    // All required bits must be set, not just one of them.
    if ((record.requiredFlags & flags_) != record.requiredFlags) return false;
    // Until code 1 has loaded there is no revision to compare, so a record without required flags
    // passes here. That is how identify itself gets loaded the first time.
    if (!(flags_ & kFirmwareRevisionKnown)) return true;
    const CommandTypeRow* row = FindTypeRow(record, controllerType_);
    if (row == nullptr) return false;
    const STRING revision = ReadFirmwareRevision();
    // Revisions compare as numbers, and text without a leading number counts as 0. With the bounds
    // 2.50 and 4.00, "2.50" and "4.00" pass while "4.01" fails; a current value of 0 passes only
    // where the minimum is 0.
    const float current = float(std::atof(revision.GetBuffer()));
    const float minimum = float(std::atof(row->minimumRevision ? row->minimumRevision : ""));
    const float maximum = float(std::atof(row->maximumRevision ? row->maximumRevision : ""));
    return minimum <= current && (maximum == 0.0f || current <= maximum);
}

bool CommandLoader::HasFaults() const { return cache_ != nullptr && cache_->HasFaults(); }

void CommandLoader::Loaded(const CommandLoadRecord& record) { RecordLoaded(record, loadedCodes_, flags_); }

template <class TryUnits>
void CommandLoader::Walk(const List& list, CommandRecordPredicate::UnitFilter filter, TryUnits tryUnits) {
    if (cache_ != nullptr && list.records != nullptr) {
        const CommandRecordPredicate accepts(controllerType_, CanLoadCommandPredicateFunctor(this), filter);
        for (int32_t i = 0; i < list.count; ++i) {
            const CommandLoadRecord& record = list.records[i];
            // The code counts as loaded only when every unit of the range answered; one failing
            // unit keeps it out of the loaded codes.
            if (accepts(record) && tryUnits(record.commandCode)) Loaded(record);
        }
    }
    UpdateCapabilities();
}

namespace {

// Runs the probe on every unit in order; stops at the first failure. True
// when at least one unit ran and all succeeded.
template <class Position, class Next, class Probe>
bool EveryUnit(Position position, const Position& last, Next next, Probe probe) {
    // Starting at false makes an empty range a failure, so a command with no unit to address is
    // not recorded as loaded.
    bool result = false;
    // The end is found by equality alone, so stepping from the first position must reach `last`
    // exactly.
    for (; !(position == last); next(position)) {
        result = probe(position);
        if (!result) break;
    }
    return result;
}

}  // namespace

void CommandLoader::WalkControllerList(const List& list) {
    if (cache_ != nullptr && list.records != nullptr) {
        const CommandRecordPredicate accepts(controllerType_, CanLoadCommandPredicateFunctor(this),
                                             &QCommand::IsControllerCode);
        // The functor works on the loader's own flags_, which `accepts` reads through CanLoad, so
        // a flag raised by one record is seen when the next is judged.
        ControllerCommandLoadFunctor load(&loadedCodes_, &flags_, cache_);
        for (int32_t i = 0; i < list.count; ++i)
            if (accepts(list.records[i])) load(list.records[i]);
    }
    UpdateCapabilities();
}

void CommandLoader::LoadControllerCommands() { WalkControllerList(main_); }

// Loads nothing before LoadControllerCommands has loaded code 1, since all host records require
// the known revision.
void CommandLoader::LoadHostCommands() { WalkControllerList(host_); }

void CommandLoader::WalkLogicalDrives(const List& list, DrivePosition first, DrivePosition last) {
    // The filter skips records of other unit classes, so the mixed main list can serve every kind
    // of walk.
    Walk(list, &QCommand::IsLogicalDriveCode, [&](int code) {
        return EveryUnit(
            first, last, [](DrivePosition& p) { ++p; },
            [&](DrivePosition p) {
                bool ok = false;
                return cache_->TryReadLogicalDrive(code, *p, ok);
            });
    });
}

void CommandLoader::WalkPhysicalDrives(const List& list, const BusTargetRange& first, const BusTargetRange& last) {
    Walk(list, &QCommand::IsPhysicalDriveCode, [&](int code) {
        return EveryUnit(
            first, last, [](BusTargetRange& p) { p.Next(); },
            [&](const BusTargetRange& p) {
                bool ok = false;
                return cache_->TryReadPhysicalDrive(code, uint8_t(p.GetBus()), uint8_t(p.GetTarget()), ok);
            });
    });
}

void CommandLoader::LoadLogicalDriveCommands() {
    std::set<uint8_t> drives;
    // Tries the numbers 0 to 31 whether or not such drives exist. The set is local, which is fine
    // because the walk finishes before it goes away.
    for (int d = 0; d < kLogicalDriveNumbers; ++d) drives.insert(uint8_t(d));
    WalkLogicalDrives(main_, drives.cbegin(), drives.cend());
}

// Both positions must come from the same set, which has to stay unchanged during the walk.
void CommandLoader::LoadLogicalDriveListCommands(DrivePosition first, DrivePosition last) {
    WalkLogicalDrives(logicalDrive_, first, last);
}

void CommandLoader::LoadPhysicalDriveCommands(const BusTargetRange& first, const BusTargetRange& last) {
    WalkPhysicalDrives(main_, first, last);
}

void CommandLoader::LoadPhysicalDriveListCommands(const BusTargetRange& first, const BusTargetRange& last) {
    WalkPhysicalDrives(physicalDrive_, first, last);
}

void CommandLoader::LoadNonDiskDeviceCommands(const BusTargetRange& first, const BusTargetRange& last) {
    Walk(main_, &QCommand::IsNonDiskDeviceCode, [&](int code) {
        return EveryUnit(
            first, last, [](BusTargetRange& p) { p.Next(); },
            [&](const BusTargetRange& p) {
                bool ok = false;
                return cache_->TryReadNonDiskDevice(code, uint8_t(p.GetBus()), uint8_t(p.GetTarget()), ok);
            });
    });
}

void CommandLoader::LoadBusCommands(BusEntryPosition first, BusEntryPosition last) {
    // The set of pairs is ordered by bus and then by entry, so all entries of a bus are tried
    // before the next bus.
    Walk(main_, &QCommand::IsBusCode, [&](int code) {
        return EveryUnit(
            first, last, [](BusEntryPosition& p) { ++p; },
            [&](BusEntryPosition p) {
                bool ok = false;
                return cache_->TryReadBus(code, p->first, p->second, ok);
            });
    });
}

void CommandLoader::UpdateCapabilities() {
    // With faults present, the capabilities set earlier stay in place.
    if (cache_ == nullptr || cache_->HasFaults()) return;
    const STRING revision = ReadFirmwareRevision();
    // Worked out from the codes of all walks so far, so the set describes the loader's whole
    // progress and not just the last list.
    const QCommandCapabilitySet set =
        ControllerCommandCapabilityMap().GetCapabilitySet(controllerType_, revision.GetBuffer(), loadedCodes_);
    cache_->SetCapabilities(set);
}
