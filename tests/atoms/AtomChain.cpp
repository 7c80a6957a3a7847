// Caches over the simulated controllers and the journal's commands.
#include "AtomChain.h"

#include <sstream>

#include "commands/cache/CommandCapabilities.h"

// Turns journal text back into commands that tests can count, and runs a scenario in a child
// process against newly opened caches. WithCaches writes the machine, opens one cache per
// controller, makes the first one current and clears the journal, so that the traffic of opening
// is not counted. SentCommands decodes the cdb and data words of each line, and CountBmic filters
// what it returns.
std::unique_ptr<QCache> AtomChainTest::OpenCache(QBusInterface& bus, int index) {
    const NEXA_HANDLE handle = OpenController(bus, index);
    if (handle == 0) return nullptr;
    const QCommandCapabilitySet none(QCommandCapabilitySet::Map{});
    return std::make_unique<QCache>(bus, handle, 2, kDefaultCacheTargets, kDefaultCacheLogicalDrives,
                                    kDefaultCacheBusEntries, none);
}

namespace {

std::string Word(const std::string& line, const std::string& key) {
    const auto at = line.find(" " + key + "=");
    if (at == std::string::npos) return {};
    const auto start = at + key.size() + 2;
    // For the last word find gives npos, and npos - start still exceeds the rest of the line, so
    // substr stops at the line's end.
    return line.substr(start, line.find(' ', start) - start);
}

std::vector<unsigned char> FromHex(const std::string& hex) {
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

}  // namespace

std::vector<SentCommand> SentCommands(const std::vector<std::string>& lines) {
    std::vector<SentCommand> sent;
    for (const std::string& line : lines) {
        const std::vector<unsigned char> cdb = FromHex(Word(line, "cdb"));
        if (cdb.empty()) continue;
        SentCommand command;
        // A BMIC block carries its command at byte 6: 26 00 00 00 00 00 64 is a read with code
        // 0x64. A shorter block keeps its first byte as code.
        command.bmic = (cdb[0] == 0x26 || cdb[0] == 0x27) && cdb.size() > 6;
        command.write = cdb[0] == 0x27;
        command.code = command.bmic ? cdb[6] : cdb[0];
        command.driveNumber = cdb[2];
        command.data = FromHex(Word(line, "data"));
        sent.push_back(command);
    }
    return sent;
}

int CountBmic(const std::vector<std::string>& lines, int code, bool write) {
    int n = 0;
    for (const SentCommand& command : SentCommands(lines))
        n += command.bmic && command.code == code && command.write == write;
    return n;
}

void AtomChainTest::WithCaches(const std::string& machine, int controllers,
                               const std::function<void(std::vector<std::unique_ptr<QCache>>&)>& scenario) {
    WriteMachine(machine);
    InChild([&] {
        QHostContext host;
        QBusInterface bus(host);
        ASSERT_TRUE(bus.IsLoaded());
        std::vector<std::unique_ptr<QCache>> caches;
        for (int i = 0; i < controllers; ++i) {
            caches.push_back(OpenCache(bus, i));
            ASSERT_NE(caches.back(), nullptr) << "controller " << i;
        }
        QCurrentCache::Set(caches[0].get());
        ClearJournal();
        scenario(caches);
        // The caches die when this lambda returns, so the current pointer is dropped first.
        QCurrentCache::Set(nullptr);
    });
}
