// A kind-0 load of a simulated CISS controller through the real chain: no
// faults, and each command of the layer reaches the controller once.
#include "CommandChain.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "commands/cache/CommandLoader.h"
#include "commands/cache/QCache.h"

namespace {

// The family of the simulated controller (subsystem 0x0E114080).
constexpr int kSimulatedFamilyType = 14;

class CommandLoadingTest : public CommandChainTest {};

TEST_F(CommandLoadingTest, KindZeroLoadCompletesWithoutFaultsForEveryLogicalDrive) {
    InChild([this] {
        QHostContext host;
        QBusInterface bus(host);
        const NEXA_HANDLE handle = OpenController(bus);
        ASSERT_NE(handle, 0);
        QCache cache(bus, handle, kDefaultCacheBuses, kDefaultCacheTargets, kDefaultCacheLogicalDrives,
                     kDefaultCacheBusEntries, ControllerCommandCapabilityMap().GetCapabilitySet(0, kRevisionZero, {1}));
        QCurrentCache::Set(&cache);
        ClearJournal();  // count from here: registration looked around already
        CommandLoader loader(0, kSimulatedFamilyType, &cache);
        loader.LoadControllerCommands();
        EXPECT_FALSE(loader.HasFaults());
        loader.LoadLogicalDriveCommands();
        EXPECT_FALSE(loader.HasFaults());
        const std::vector<int>& codes = loader.GetLoadedCodes();
        for (int code : {1, 5, 6, 11, 10, 23, 26, 28, 31, 34}) {
            EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
        }
        EXPECT_TRUE(cache.Supports(QCmdSetLogDrvConfig(0)));
        QCurrentCache::Set(nullptr);
    });

    // The command blocks of the layer's pass-through commands, as the journal
    // shows them (32 hexadecimal digits); shorter blocks are the plug-in's own.
    std::map<std::string, int> blocks;
    std::istringstream journal(Journal());
    for (std::string line; std::getline(journal, line);) {
        const auto at = line.find(" cdb=");
        if (at == std::string::npos) continue;
        const std::string cdb = line.substr(at + 5, line.find(' ', at + 5) - at - 5);
        if (cdb.size() == 32) ++blocks[cdb];
    }
    std::map<int, int> perCommand;  // BMIC command byte -> units
    for (const auto& [cdb, count] : blocks) {
        EXPECT_EQ(count, 1) << cdb;
        ++perCommand[std::stoi(cdb.substr(12, 2), nullptr, 16)];
    }
    EXPECT_EQ(perCommand[0x11], 1);   // identify controller
    EXPECT_EQ(perCommand[0x64], 1);   // controller parameters
    EXPECT_EQ(perCommand[0x10], 32);  // identify logical drive
    EXPECT_EQ(perCommand[0x12], 32);  // logical-drive status
    EXPECT_EQ(perCommand[0x50], 32);  // sense configuration
}

}  // namespace
