// The data atoms' chain tests: caches over the simulated controllers and
// what the journal says reached them.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CommandChain.h"
#include "atoms/CachedDataAtoms.h"
#include "commands/cache/QCache.h"

// The bytes of a field's value as they lie in the buffer.
template <class T>
std::string ValueBytes(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    return std::string(reinterpret_cast<const char*>(bytes), kFieldWidth<T>);
}
inline std::string ValueBytes(const STRING& value) { return std::string(value.GetBuffer(), value.GetLength()); }
inline std::string ValueBytes(const STRUCT& value) {
    return std::string(reinterpret_cast<const char*>(value.GetData()), value.GetLength());
}

// One controller command of the journal.
struct SentCommand {
    bool bmic = false;                // a BMIC block, else a SCSI command
    bool write = false;               // a BMIC write
    int code = 0;                     // BMIC command byte, or the SCSI operation code
    int driveNumber = 0;              // byte 2 of a BMIC block
    std::vector<unsigned char> data;  // the bytes written, when shown
};

// The pass-through commands of these journal lines, in order.
std::vector<SentCommand> SentCommands(const std::vector<std::string>& lines);
// How many BMIC blocks of this code (reads or writes) the lines hold.
int CountBmic(const std::vector<std::string>& lines, int code, bool write);

// Each scenario runs in a child process with a cache over each controller of
// the machine it wrote.
class AtomChainTest : public CommandChainTest {
protected:
    // A cache over the index-th simulated controller; null when it cannot be opened.
    static std::unique_ptr<QCache> OpenCache(QBusInterface& bus, int index);
    void WithCaches(const std::string& machine, int controllers,
                    const std::function<void(std::vector<std::unique_ptr<QCache>>&)>& scenario);
};
