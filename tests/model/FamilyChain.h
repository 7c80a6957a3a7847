// The controller families over the real chain: simulated controllers with
// the firmware text and cache status of each case, and caches over them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommandChain.h"
#include "commands/devices/DeviceMatchRecord.h"
#include "commands/devices/NexaDeviceSetup.h"
#include "commands/cache/QCache.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/families/QAbstractController.h"
#include "model/parts/QCacheRatio.h"
#include "model/keys/ReferenceCount.h"

// The cache-status fields the families read, as the controller reports them.
struct CacheStatus {
    uint16_t total = 8192;
    uint16_t reserved = 0;
    uint8_t shift = 4;
    uint16_t status = 0;  // the field at 36
    uint8_t readPercent = 50;
    uint8_t writePercent = 50;
};

// The machine-file line that makes a controller report this cache status.
std::string CacheStatusLine(const CacheStatus& status);
// A `stored` line of a 512-byte block with these bytes at these offsets.
std::string StoredLine(int command, const std::vector<std::pair<size_t, std::vector<uint8_t>>>& fields);

// A device-match row that takes every external controller, and a creator
// that does nothing with it.
class NoDeviceSetup : public NexaDeviceSetup {
public:
    void Setup(NEXA_HANDLE) override {}
};
DeviceMatchRecord AnyRemoteRecord(NexaDeviceSetup* setup);

// Ratios as "read/write" texts, so that a failure shows them.
std::string RatioText(const QCacheRatio& ratio);
std::vector<std::string> PresetTexts(const QAbstractController& personality);
std::vector<std::string> RatioTexts(const std::vector<QCacheRatio>& ratios);
// The RAID codes of a table in its order.
inline std::vector<int> CodesOf(const ControllerRaidTable& table) {
    std::vector<int> codes;
    for (auto it = table.Begin(); !(it == table.End()); ++it) codes.push_back(it.GetCode());
    return codes;
}

// Takes the key a generator hands out, to give it to several personalities.
class KeyTaker : public IKeyReceiver {
public:
    void SetKey(ReferenceHolder key) override { key_ = key; }
    ReferenceHolder key_;
};

// An answer of GetRequiredMigrationFirmware at a firmware revision.
struct MigrationRow {
    const char* firmware;
    bool required;
    float version;
};

// A gate of personality type P and its answer at a firmware revision.
template <class P>
struct GateRow {
    const char* firmware;
    const char* name;
    bool (P::*gate)() const;
    bool expected;
};
#define GATE_OF(P, firmware, op, expected) \
    GateRow<P> { firmware, #op, &P::op, expected }

// The firmware texts of the rows, each once, after `first`: one controller
// a text, in this order.
template <class P>
std::vector<std::string> FirmwareTexts(const std::string& first, const std::vector<GateRow<P>>& gates,
                                       const std::vector<MigrationRow>& migration) {
    std::vector<std::string> texts = {first};
    auto add = [&texts](const std::string& text) {
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    };
    for (const GateRow<P>& row : gates) add(row.firmware);
    for (const MigrationRow& row : migration) add(row.firmware);
    return texts;
}

// Asks each row of the personality built over the controller of the row's
// firmware text, with that controller's cache current.
template <class P>
void CheckGates(const std::vector<std::unique_ptr<P>>& personalities, const std::vector<std::string>& firmwares,
                const std::vector<std::unique_ptr<QCache>>& caches, const std::vector<GateRow<P>>& gates,
                const std::vector<MigrationRow>& migration) {
    auto at = [&](const char* firmware) {
        const size_t index = size_t(std::find(firmwares.begin(), firmwares.end(), firmware) - firmwares.begin());
        QCurrentCache::Set(caches.at(index).get());
        return personalities.at(index).get();
    };
    for (const GateRow<P>& row : gates) {
        SCOPED_TRACE(std::string(row.name) + " at " + row.firmware);
        EXPECT_EQ((at(row.firmware)->*row.gate)(), row.expected);
    }
    for (const MigrationRow& row : migration) {
        SCOPED_TRACE(std::string("migration firmware at ") + row.firmware);
        float version = -1;
        EXPECT_EQ(at(row.firmware)->GetRequiredMigrationFirmware(version), row.required);
        EXPECT_EQ(version, row.version);
    }
}

// The local controllers of one scenario, with a cache over each.
struct LocalControllers {
    QBusInterface* bus = nullptr;
    std::vector<NEXA_HANDLE> handles;
    std::vector<std::unique_ptr<QCache>> caches;
    // Makes the index-th controller's cache the current one.
    void Activate(size_t index) const;
};

// The external controllers behind one CISS controller of a scenario, with
// a cache over each.
struct RemoteControllers {
    QBusInterface* bus = nullptr;
    NEXA_HANDLE host = 0;  // the CISS controller they are behind
    std::vector<NEXA_HANDLE> handles;
    std::vector<std::unique_ptr<QCache>> caches;
    void Activate(size_t index) const;
};

class FamilyChainTest : public CommandChainTest {
protected:
    // A controller section: PCI bus 6 + number, slot `slot`, this firmware.
    static std::string Controller(int number, const std::string& firmware, const std::string& extra = "",
                                  int slot = -1);
    // Writes the machine and runs the scenario in a child over its first
    // `count` controllers, the first one current.
    void OnLocal(const std::string& machine, size_t count, const std::function<void(LocalControllers&)>& scenario);
    // Writes the machine and runs the scenario in a child over the external
    // controllers behind the host-index-th CISS controller, in the order the
    // library finds them; the first one current.
    void OnRemotes(const std::string& machine, int hostIndex, size_t count,
                   const std::function<void(RemoteControllers&)>& scenario);
};
