// Simulated controllers for the family tests.
#include "FamilyChain.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "commands/cache/CommandCapabilities.h"
#include "commands/devices/NexaDeviceSource.h"
#include "commands/binding/QBusInterface.h"

namespace {

// Stores the low byte first, whatever the byte order of the host: 1000, or 0x03E8, becomes e8 03.
// The field is only queued here; StoredLine places it at its offset.
void Put16(std::vector<std::pair<size_t, std::vector<uint8_t>>>& fields, size_t at, uint16_t value) {
    fields.push_back({at, {uint8_t(value), uint8_t(value >> 8)}});
}

// Gives each controller a cache of its own, which is what lets Activate switch between devices.
// The capability set is deliberately empty.
std::unique_ptr<QCache> CacheOver(QBusInterface& bus, NEXA_HANDLE handle) {
    const QCommandCapabilitySet none(QCommandCapabilitySet::Map{});
    return std::make_unique<QCache>(bus, handle, 2, kDefaultCacheTargets, kDefaultCacheLogicalDrives,
                                    kDefaultCacheBusEntries, none);
}

}  // namespace

// The match fields hold wildcards. The record keeps only a pointer to the setup, so the setup has
// to outlive it.
DeviceMatchRecord AnyRemoteRecord(NexaDeviceSetup* setup) {
    DeviceMatchRecord record{};
    record.boardId = kMatchAnyId;
    record.pciClass = kMatchAnyId;
    record.pciVendor = kMatchAnyPciId;
    record.pciDevice = kMatchAnyPciId;
    record.pciSubsystem = kMatchAnyId;
    record.scsiType = kMatchAnyType;
    // Four characters are copied without a terminator; the initialisation above has zeroed the
    // rest.
    std::memcpy(record.inquiryVendor, "FFFF", 4);
    std::memcpy(record.inquiryProduct, "FFFF", 4);
    record.creator = setup;
    return record;
}

std::string RatioText(const QCacheRatio& ratio) {
    return std::to_string(ratio.GetReadPercent()) + "/" + std::to_string(ratio.GetWritePercent());
}

std::vector<std::string> RatioTexts(const std::vector<QCacheRatio>& ratios) {
    std::vector<std::string> texts;
    for (const QCacheRatio& ratio : ratios) texts.push_back(RatioText(ratio));
    return texts;
}

// The begin and end pointers are read as a half-open range and copied at once, so the texts stay
// valid after the personality drops its list.
std::vector<std::string> PresetTexts(const QAbstractController& personality) {
    return RatioTexts(
        std::vector<QCacheRatio>(personality.GetCacheRatioPresetsBegin(), personality.GetCacheRatioPresetsEnd()));
}

// Builds the machine file line for a 512-byte stored answer. Each field has to end within the
// block, and where fields overlap the later one wins.
std::string StoredLine(int command, const std::vector<std::pair<size_t, std::vector<uint8_t>>>& fields) {
    std::vector<uint8_t> block(512, 0);
    size_t used = 0;
    for (const auto& [at, bytes] : fields) {
        for (size_t i = 0; i < bytes.size(); ++i) block[at + i] = bytes[i];
        // Only the bytes up to the end of the furthest field are written out. A two-byte field at
        // 334 gives 336 bytes, with zeros in the gaps; no fields give empty data.
        used = std::max(used, at + bytes.size());
    }
    std::string hex;
    for (size_t i = 0; i < used; ++i) {
        // Room for two hex digits and the terminator.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", block[i]);
        hex += two;
    }
    char head[64];
    std::snprintf(head, sizeof head, "stored = command=0x%02x unit=0 size=512 data=", command);
    return head + hex + "\n";
}

// Lays the status out at the offsets of the 0xC1 answer. For a total of 1000 with 250 reserved,
// offset 38 holds e8 03 and offset 218 holds fa 00.
std::string CacheStatusLine(const CacheStatus& status) {
    std::vector<std::pair<size_t, std::vector<uint8_t>>> fields;
    Put16(fields, 36, status.status);
    Put16(fields, 38, status.total);
    fields.push_back({210, {1}});
    fields.push_back({217, {status.shift}});
    Put16(fields, 218, status.reserved);
    fields.push_back({224, {status.readPercent, status.writePercent}});
    return StoredLine(0xC1, fields);
}

// The current cache is a plain pointer into this list, which keeps the ownership. An index out of
// range throws.
void LocalControllers::Activate(size_t index) const { QCurrentCache::Set(caches.at(index).get()); }

// A negative slot selects the default of 2 plus the number, so controller 1 gets bus 7 and slot 3.
std::string FamilyChainTest::Controller(int number, const std::string& firmware, const std::string& extra, int slot) {
    return "[controller " + std::to_string(number) + "]\npci = bus=" + std::to_string(6 + number) +
           " devfn=0x00 slot=" + std::to_string(slot < 0 ? 2 + number : slot) + "\nfirmware = \"" + firmware + "\"\n" +
           extra;
}

// Runs the scenario in a child, where a failed assertion leaves the lambda before the scenario
// starts.
void FamilyChainTest::OnLocal(const std::string& machine, size_t count,
                              const std::function<void(LocalControllers&)>& scenario) {
    // The machine file has to be in place before the child creates its bus.
    WriteMachine(machine);
    InChild([&] {
        QHostContext host;
        QBusInterface bus(host);
        ASSERT_TRUE(bus.IsLoaded());
        LocalControllers controllers;
        controllers.bus = &bus;
        for (size_t i = 0; i < count; ++i) {
            const NEXA_HANDLE handle = OpenController(bus, int(i));
            ASSERT_NE(handle, 0) << "controller " << i;
            controllers.handles.push_back(handle);
            controllers.caches.push_back(CacheOver(bus, handle));
        }
        controllers.Activate(0);
        // Discards the commands sent while opening, so the scenario finds only its own in the
        // journal.
        ClearJournal();
        scenario(controllers);
        // Cleared before the caches are destroyed at the end of the scope, so no dangling pointer
        // stays current.
        QCurrentCache::Set(nullptr);
    });
}

void RemoteControllers::Activate(size_t index) const { QCurrentCache::Set(caches.at(index).get()); }

// Like OnLocal, but it opens one host and collects the controllers found behind it.
void FamilyChainTest::OnRemotes(const std::string& machine, int hostIndex, size_t count,
                                const std::function<void(RemoteControllers&)>& scenario) {
    WriteMachine(machine);
    InChild([&] {
        QHostContext context;
        QBusInterface bus(context);
        ASSERT_TRUE(bus.IsLoaded());
        RemoteControllers remotes;
        remotes.bus = &bus;
        // The host comes first because the search for remote devices goes through its handle.
        remotes.host = OpenController(bus, hostIndex);
        ASSERT_NE(remotes.host, 0);
        NexaDeviceSource source(bus.GetCallTable(), bus.GetHostHandle());
        NoDeviceSetup setup;
        const DeviceMatchRecord rows[] = {AnyRemoteRecord(&setup)};
        for (auto it = source.Remote(remotes.host, std::begin(rows), std::end(rows)); it != source.RemoteEnd();
             it.Advance()) {
            const NEXA_HANDLE handle = (*it).GetHandle();
            ASSERT_NE(handle, 0);
            remotes.handles.push_back(handle);
            // Pushed together with the handle, so both lists share one index.
            remotes.caches.push_back(CacheOver(bus, handle));
        }
        // Too many devices fail as well as too few, since callers match cases to handles by index.
        ASSERT_EQ(remotes.handles.size(), count);
        remotes.Activate(0);
        ClearJournal();
        scenario(remotes);
        QCurrentCache::Set(nullptr);
    });
}
