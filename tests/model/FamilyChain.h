// The controller families over the real chain: simulated controllers with
// the firmware text and cache status of each case, and caches over them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommandChain.h"
#include "commands/QCache.h"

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
    void OnLocal(const std::string& machine, size_t count,
                 const std::function<void(LocalControllers&)>& scenario);
    // Writes the machine and runs the scenario in a child over the external
    // controllers behind the host-index-th CISS controller, in the order the
    // library finds them; the first one current.
    void OnRemotes(const std::string& machine, int hostIndex, size_t count,
                   const std::function<void(RemoteControllers&)>& scenario);
};
