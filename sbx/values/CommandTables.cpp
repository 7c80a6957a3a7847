// The table records of the access-control, connection-name and host-mode commands.
#include "values/CommandTables.h"

// Only the name decides: a row with an identifier but an all-zero name still counts as empty.
bool ConnectionNameWWNEntry::IsEmpty() const {
    for (uint8_t byte : name)
        if (byte != 0) return false;
    return true;
}

bool ConnectionNameWWNEntry::operator==(const ConnectionNameWWNEntry& other) const {
    // Bytes after a terminator count too, so names that read alike but differ in padding are
    // unequal.
    return std::memcmp(name, other.name, sizeof name) == 0 &&
           std::memcmp(identifier, other.identifier, sizeof identifier) == 0;
}

ConnectionNameWWNEntriesMap& ConnectionNameWWNEntriesMap::Clear(ConnectionNameWWNEntriesMap& map) {
    std::memset(static_cast<void*>(&map), 0, sizeof map);
    return map;
}
